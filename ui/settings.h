// The settings window: deleting all articles or the whole database file,
// and the CSV import and article export.
#pragma once

#include "ui/principal.h"

#include <optional>

class VentanaAjustes : public VentanaHija {
    Q_OBJECT
public:
    explicit VentanaAjustes(Principal& principal);

    void borrar_todos_art();
    void borrar_BData();
    void importacion_csv();
    void exportacion_csv();

private:
    // The safety copy taken before an action that deletes or rewrites data:
    // the line the info panel adds after the action's own text (empty when
    // there was nothing to lose); none, and the panel says why, when the copy
    // could not be made, and then the action must not run.
    std::optional<QString> copia_previa();
};
