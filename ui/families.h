// The Families window: creates families and deletes the one selected.
#pragma once

#include <QObject>
#include <QStringList>
#include <QStringListModel>
#include <optional>

class AppStore;
class QLineEdit;
class QListView;
class QWidget;

// The Family name list as texts, in the order the families were added; no
// value when the query failed.
std::optional<QStringList> nombres_familias();

// Builds one window and lives as long as it does.
class VentanaFamilias : public QObject {
    Q_OBJECT
public:
    explicit VentanaFamilias(AppStore& app);
    QWidget* ventana() const { return ventana_; }

    // GUARDAR: stores the typed name, shows the result, clears the field and
    // refreshes the list.
    void guardar_fam();
    // BORRAR: deletes the topmost selected family and refreshes the list.
    void borrar_fam();

private:
    // Rereads the families into this window's list; throws when the query failed.
    void refrescar_lista();
    // Name of the topmost selected entry; throws std::out_of_range when none is.
    QString familia_seleccionada() const;

    AppStore& app_;
    QWidget* ventana_ = nullptr;
    QLineEdit* campo_nombre_fam_ = nullptr;
    QListView* lblfam_muestra_ = nullptr;
    QStringListModel* familias_ = new QStringListModel(this);
};

// Opens a new window of this kind and returns it.
QWidget* familia(AppStore& app);
