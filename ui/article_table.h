// The main window's article table. It shows twenty rows of what may be a
// million articles, so the model fetches only the rows the view asks for, a
// page at a time, and keeps the pages it used last. A refresh reads one page;
// the number of articles is counted only when the view goes past it. Every
// read runs on the database thread (ui/worker.h): the refresh and the sort as
// the actions they belong to, the other pages and the count as reads the
// view shows when they come, blank until then. The view keeps a record per
// row, so a million rows are handed to it a slice at a time, between events.
#pragma once

#include "store/result.h"
#include "ui/worker.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace store {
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
    // A cell as shown; empty while its row is being read.
    QString texto(int fila, int columna) const;
    // Whether rows past those in the view are still to be counted or handed to it.
    bool por_contar() const { return !contadas_ || filas_ < total_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows past the first page exist until they are counted.
    bool canFetchMore(const QModelIndex& parent) const override;
    // Asks for the count; the rows are there once it comes.
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A page or the count could not be read; its diagnostic is on standard output.
    void no_leidos(const store::Fallo& fallo);
    // Every article is a row of the view now.
    void contadas();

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

    struct Cuenta;
    void limpiar();
    // The ids in ascending order of the column's shown text, into `ordenados`; on the database thread.
    static store::Resultado<void> ids_ordenados(Columna columna, const std::function<void(std::size_t leidas)>& leidas,
                                                std::vector<std::int64_t>& ordenados);
    // The row at this position, or null while its page is being read.
    const Fila* fila(int fila) const;
    // The ids of a page of a sort: its order read backwards when descending.
    static std::vector<std::int64_t> ids_de_pagina(const std::vector<std::int64_t>& ordenados, bool descendente,
                                                   int pagina);
    // These articles' rows, an empty one for an id no longer there; on the database thread.
    static store::Resultado<std::vector<Fila>> leer_con_id(const std::vector<std::int64_t>& ids);
    // Asks the database thread for a page; it shows once read.
    void pedir_pagina(int pagina) const;
    std::function<store::Resultado<std::vector<Fila>>()> lector_en_orden_de_id(int pagina) const;
    void llegada(int pagina, store::Resultado<std::vector<Fila>> leida);
    // Hands the view the next slice of the rows there are; the rest after the next events.
    void crecer();
    static Fila fila_de(const store::Statement& st);

    store::Sentido sentido_;
    // After a sort, the ids in ascending order of the sort's key.
    std::vector<std::int64_t> ordenados_;
    bool descendente_ = false;
    int filas_ = 0;         // the rows the view has
    int total_ = 0;         // the rows there are: filas_ once they are all handed to the view
    bool contadas_ = true;  // total_ is every article, not just the first page
    QTimer tanda_;
    mutable std::map<int, Pagina> paginas_;
    mutable std::uint64_t usos_ = 0;
    // The view asks for rows through data(), a const function: the pages it
    // asks for and the reads that bring them.
    mutable std::set<int> pedidas_;
    mutable trabajo::Lecturas lecturas_;
    bool contando_ = false;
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
    bool al_final_ = false;             // Ctrl+End waits for the count
};
