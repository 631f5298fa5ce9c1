// The suggestion list's names: those of the articles whose name begins with
// the search text, in ascending id. The list shows ten; the model holds the
// names read so far and reads more as the list is scrolled to them. The
// names are read on the database thread (ui/worker.h), in slices: a key
// stroke only asks, the list shows the names of the text before until the
// first ones of the new text come (modelReset), and names found later are
// added as rows (rowsInserted). A newer text drops the reads of the older.
#pragma once

#include "store/result.h"
#include "ui/worker.h"

#include <QAbstractListModel>
#include <memory>
#include <string>
#include <vector>

namespace store {
class BusquedaNombres;
}

class ModeloNombres : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ModeloNombres(QObject* parent = nullptr);
    ~ModeloNombres() override;

    // Starts reading the names that begin with `busqueda`.
    void recargar(const QString& busqueda);
    // Reads no more: the names shown stay as they are.
    void detener();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // One slice of the search, read on the database thread.
    struct Tramo;

signals:
    // The names could not be read; the diagnostic is on standard output.
    void no_leidos(const store::Fallo& fallo);

private:
    // Asks for the next slice, towards objetivo_ names, unless one is on its way.
    void leer();
    void llegada(Tramo tramo);

    // Used on the database thread only, by one read at a time.
    std::shared_ptr<store::BusquedaNombres> busqueda_;
    bool primera_ = false;  // the first slice of the search has not come: the names are the text before's
    bool leyendo_ = false;
    bool terminada_ = true;
    std::string textos_;              // every name, one after the other
    std::vector<std::size_t> fines_;  // where each name ends in textos_
    std::size_t objetivo_ = 0;
    trabajo::Lecturas lecturas_;
};
