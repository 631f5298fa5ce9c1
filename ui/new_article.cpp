#include "ui/new_article.h"

QWidget* articulo(AppStore&) { return nullptr; }
