#include "ui/families.h"

QWidget* familia(AppStore&) { return nullptr; }
