#include "ui/monthly_report.h"

QWidget* informes(AppStore&) { return nullptr; }
