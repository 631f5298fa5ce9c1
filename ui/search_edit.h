// The search-and-edit window: finds an article by the start of its name,
// edits or withdraws it, and holds the stock section (CONFIRMAR, VER E/S).
#pragma once

#include "store/stock_db.h"
#include "ui/article_lookup.h"
#include "ui/stock_movements.h"

#include <QObject>
#include <QString>
#include <optional>

class AppStore;
class QLineEdit;
class QListView;
class QTextEdit;
class QWidget;
class ModeloNombres;

// Opens a new window of this kind and returns it.
QWidget* buscar(AppStore& app);

class VentanaBusqueda : public QObject {
    Q_OBJECT
public:
    // Builds the window's widgets; the window owns this object.
    VentanaBusqueda(AppStore& app, QWidget* ventana);

    void actualizar_lista_opciones();
    void seleccionar_opcion();
    void buscar_articulo_edicion();
    void Actualizar_art();
    void dar_baja_art();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    QString busqueda() const;

    AppStore& app_;
    QLineEdit* box_buscar = nullptr;
    QListView* lista_opciones = nullptr;
    ModeloNombres* opciones_ = nullptr;
    QTextEdit* box_familia = nullptr;
    QTextEdit* box_uds = nullptr;
    QTextEdit* box_nombre = nullptr;
    QTextEdit* box_precio = nullptr;
    QTextEdit* box_nombre_es = nullptr;
    SeccionStock stock_;
};
