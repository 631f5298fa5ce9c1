// The main window's article table: every article, refilled whole from one
// query. Rows are held compactly (typed cells, texts in one buffer) so that
// 100,000 articles refill fast; the view asks only for the rows it shows.
#pragma once

#include "store/result.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {
class Statement;
}

class ModeloArticulos : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum class Orden { NuevosPrimero, AntiguosPrimero };
    // Fails when the query failed; the table is empty then.
    store::Resultado<void> recargar(Orden orden);
    void vaciar();
    // Sorts by (shown text of the column, insertion rank), by character code.
    void ordenar(int columna, bool descendente);
    QString texto(int fila, int columna) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Celda {
        enum Tipo : std::uint8_t { Nulo, Entero, Real, Texto } tipo = Nulo;
        union {
            std::int64_t entero;
            double real;
            struct {
                std::uint32_t inicio, largo;
            } texto;
        };
    };
    static constexpr int COLUMNAS = 8;

    void anadir_fila(const store::Statement& st);
    const Celda& celda(std::size_t fila_datos, int columna) const { return celdas_[fila_datos * COLUMNAS + columna]; }
    std::string texto_celda(const Celda& c) const;
    bool id_par(std::size_t fila_datos) const;

    std::vector<Celda> celdas_;         // COLUMNAS per row, in query order (ascending id)
    std::string textos_;                // every text cell, one after the other
    std::vector<std::uint32_t> orden_;  // shown row -> row in query order
};

class TablaArticulos : public QTableView {
    Q_OBJECT
public:
    explicit TablaArticulos(QWidget* panel);

    // The columns, left to right.
    enum class Columna { Id, Familia, Nombre, Cantidad, Unidades, Precio, Alta, Baja };

    // Refills from the database; fails when the query failed.
    store::Resultado<void> insertar_datos_tabla(ModeloArticulos::Orden valor_check);
    void vaciar() { modelo_.vaciar(); }
    // Sorts by a column and arms the FAMILIA heading for the opposite direction.
    void sortby(Columna columna, bool descendente);
    ModeloArticulos& modelo() { return modelo_; }

private:
    ModeloArticulos modelo_;
    bool familia_descendente_ = false;  // direction of the next click on FAMILIA
};
