// The settings window: deleting all articles or the whole database file,
// and the CSV import and article export.
#pragma once

#include "ui/principal.h"

class VentanaAjustes : public VentanaHija {
    Q_OBJECT
public:
    explicit VentanaAjustes(Principal& principal);

    void borrar_todos_art();
    void borrar_BData();
    void importacion_csv();
    void exportacion_csv();
};
