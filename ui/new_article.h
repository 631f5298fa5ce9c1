// The New-article window: registers an article with today's date.
#pragma once

#include "ui/principal.h"

class QComboBox;
class QLineEdit;

class VentanaNuevoArticulo : public VentanaHija {
    Q_OBJECT
public:
    explicit VentanaNuevoArticulo(Principal& principal);

    // GUARDAR: stores the article, refreshes the article table, shows the
    // result and clears every field but the unit.
    void guardar_art();

private:
    QComboBox* desplegable_familia_ = nullptr;
    QLineEdit* campo_nombre_ = nullptr;
    QLineEdit* campo_cantidad_ = nullptr;
    QComboBox* desplegable_uds_ = nullptr;
    QLineEdit* campo_precio_ = nullptr;
};
