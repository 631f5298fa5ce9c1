#include "ui/settings.h"

QWidget* ajustes(AppStore&) { return nullptr; }
