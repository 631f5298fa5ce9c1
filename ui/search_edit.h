// The search-and-edit window: finds an article by the start of its name,
// edits or withdraws it, and holds the stock section (CONFIRMAR, VER E/S).
#pragma once

#include "ui/principal.h"

class CajaTextoLargo;
class QLineEdit;
class QListView;
class QTextEdit;
class ModeloNombres;

class VentanaBusqueda : public VentanaHija {
    Q_OBJECT
public:
    explicit VentanaBusqueda(Principal& principal);

    void actualizar_lista_opciones();
    void seleccionar_opcion();
    void buscar_articulo_edicion();
    void Actualizar_art();
    void dar_baja_art();
    // The stock section: records one movement of the article found and sets
    // its stock to match (stock_movements.cpp).
    void confirmar();
    // Opens the movement history of the article found.
    void verES();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    QString busqueda() const;
    // The search field or its list holds the window's focus.
    bool foco_en_busqueda() const;
    // Hides the suggestion list until the next key stroke in the search field.
    void cerrar_lista();

    QLineEdit* box_buscar = nullptr;
    QListView* lista_opciones = nullptr;
    ModeloNombres* opciones_ = nullptr;
    QTextEdit* box_familia = nullptr;
    QTextEdit* box_uds = nullptr;
    QTextEdit* box_nombre = nullptr;
    QTextEdit* box_precio = nullptr;
    QTextEdit* box_nombre_es = nullptr;
    QLineEdit* box_entrada_es = nullptr;
    QLineEdit* box_salida_es = nullptr;
    QLineEdit* box_precio_es = nullptr;
    QTextEdit* box_cantidad_es = nullptr;
    CajaTextoLargo* lblmostrar_buscado = nullptr;
    bool cerrada_con_escape_ = false;
};
