// The main window's article table. It shows twenty rows of what may be a
// million articles, so the model fetches only the rows the view asks for, a
// page at a time, and keeps the pages it used last. A refresh reads one page;
// the number of articles is counted only when the view goes past it. The
// refresh, the count and the sort run on the database thread (ui/worker.h).
#pragma once

#include "store/result.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace store {
class Database;
class Statement;
enum class Sentido : std::uint8_t;
}  // namespace store

class ModeloArticulos : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModeloArticulos(QObject* parent = nullptr);
    ~ModeloArticulos() override;

    enum class Orden { NuevosPrimero, AntiguosPrimero };
    // The columns, left to right: the fields of an article row.
    enum class Columna { Id, Familia, Nombre, Cantidad, Unidades, Precio, Alta, Baja };

    // Shows the articles from the database by id in the given order; fails
    // when the query failed, the table empty then.
    store::Resultado<void> recargar(Orden orden);
    void vaciar();
    // Sorts the rows by (shown text of the column, insertion rank), by
    // character code, reading every row of the last refresh once; `leidas`
    // is told how many rows have been read so far.
    void ordenar(Columna columna, bool descendente, const std::function<void(std::size_t leidas)>& leidas);
    QString texto(int fila, int columna) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows past the first page exist until they are counted.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    static constexpr int COLUMNAS = 8;
    struct Fila {
        std::int64_t id = 0;
        std::array<QString, COLUMNAS> celdas;
    };
    struct Pagina {
        std::vector<Fila> filas;
        std::uint64_t uso = 0;  // when it was last asked for
    };

    void limpiar();
    static std::unique_ptr<store::Database> abrir_paginas();
    // The ids in ascending order of the column's shown text; on the database thread.
    static std::vector<std::int64_t> ids_ordenados(Columna columna,
                                                   const std::function<void(std::size_t leidas)>& leidas);
    const Fila* fila(int fila) const;
    std::vector<Fila> leer_pagina(int pagina) const;
    std::vector<Fila> leer_en_orden_de_id(int pagina) const;
    static Fila fila_de(const store::Statement& st);

    // The connection the pages past the first are read from, on the window's
    // thread only; the refresh, the count and the sort open their own on the
    // database thread.
    std::unique_ptr<store::Database> bd_;
    store::Sentido sentido_;
    // After a sort, the ids in ascending order of the sort's key.
    std::vector<std::int64_t> ordenados_;
    bool descendente_ = false;
    int filas_ = 0;
    bool contadas_ = true;  // filas_ is every article, not just the first page
    mutable std::map<int, Pagina> paginas_;
    mutable std::uint64_t usos_ = 0;
};

class TablaArticulos : public QTableView {
    Q_OBJECT
public:
    explicit TablaArticulos(QWidget* panel);

    // Refills from the database; fails when the query failed.
    store::Resultado<void> insertar_datos_tabla(ModeloArticulos::Orden valor_check);
    void vaciar() { modelo_.vaciar(); }
    // Sorts by a column, showing its progress when it lasts, and arms that
    // column's heading for the opposite direction.
    void sortby(ModeloArticulos::Columna columna, bool descendente);
    ModeloArticulos& modelo() { return modelo_; }

protected:
    QModelIndex moveCursor(CursorAction accion, Qt::KeyboardModifiers teclas) override;
    // Typing in the table does not look for a row: it would read every article.
    void keyboardSearch(const QString&) override {}

private:
    ModeloArticulos modelo_;
    bool familia_descendente_ = false;  // direction of the next click on FAMILIA
};
