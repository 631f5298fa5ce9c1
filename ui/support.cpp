#include "ui/support.h"

QWidget* soporte(AppStore&) { return nullptr; }
