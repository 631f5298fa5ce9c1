// The Families window: creates families and deletes the one selected.
#pragma once

#include "store/result.h"
#include "ui/principal.h"

#include <QStringList>
#include <optional>

class QLineEdit;
class QListView;
class QStringListModel;

// The Family name list as texts, in the order the families were added.
store::Resultado<QStringList> nombres_familias();

class VentanaFamilias : public VentanaHija {
    Q_OBJECT
public:
    explicit VentanaFamilias(Principal& principal);

    // GUARDAR: stores the typed name, shows the result, clears the field and
    // refreshes the list.
    void guardar_fam();
    // BORRAR: deletes the topmost selected family and refreshes the list.
    void borrar_fam();

private:
    // Rereads the families into this window's list; why not, to follow a
    // message's prefix, when the query failed.
    std::optional<QString> refrescar_lista();
    // Name of the topmost selected entry; none when nothing is selected.
    std::optional<QString> familia_seleccionada() const;

    QLineEdit* campo_nombre_fam_ = nullptr;
    QListView* lblfam_muestra_ = nullptr;
    QStringListModel* familias_ = nullptr;
};
