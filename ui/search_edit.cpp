#include "ui/search_edit.h"

QWidget* buscar(AppStore&) { return nullptr; }
