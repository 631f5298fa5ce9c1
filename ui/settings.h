// The settings window: the database to work on and a copy of it, deleting
// all articles or the whole database file, and the CSV import and article
// export.
#pragma once

#include "store/result.h"
#include "ui/principal.h"

#include <functional>
#include <optional>
#include <string>

class VentanaAjustes : public VentanaHija {
    Q_OBJECT
public:
    explicit VentanaAjustes(Principal& principal);

    // SELECCIONAR: the dialog that chooses the database.
    void seleccionar_base();
    // BACKUP: a copy of the database in use to a file chosen in a save dialog.
    void copia_de_seguridad();
    void borrar_todos_art();
    void borrar_BData();
    void importacion_csv();
    void exportacion_csv();

private:
    // Writes the copy BACKUP asked for; the info panel says where, or why not.
    void copiar_en(const QString& ruta);
    // The safety copy taken before an action that deletes or rewrites data:
    // its path, or none inside when there was nothing to lose; none at all,
    // and the panel says why, when the copy could not be made, and then the
    // action must not run.
    std::optional<std::optional<std::string>> copia_previa();
    // The action's outcome, and the lines the info panel adds after its text.
    struct Hecho {
        store::Resultado<std::string> resultado;
        QString lineas;
    };
    // Runs the action on the database thread, then keeps its copy among the
    // others when it went ahead, and removes it when it did not: the database
    // is then as it was, and no older copy is pushed out for nothing.
    Hecho con_copia(const std::optional<std::string>& copia,
                    const std::function<store::Resultado<std::string>()>& accion);
    // Shows the text, with the article table refilled from the database first.
    void mostrar_y_refrescar(const QString& texto);
};
