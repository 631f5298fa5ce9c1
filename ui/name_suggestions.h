// The suggestion list's names: those of the articles whose name begins with
// the search text, in ascending id. The list shows ten; the model holds the
// names read so far and reads more as the list is scrolled to them. A search
// that must look at many rows to find them reads in slices between events,
// so a key stroke never waits for the whole table: names found later are
// added as rows (rowsInserted).
#pragma once

#include <QAbstractListModel>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {
class BusquedaNombres;
class Error;
}

class ModeloNombres : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ModeloNombres(QObject* parent = nullptr);
    ~ModeloNombres() override;

    // Empties the list and starts reading the names that begin with
    // `busqueda`; false when the look-up failed.
    bool recargar(const QString& busqueda);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // Reads towards objetivo_ names for one slice of time and, when it is
    // not there yet, goes on after the pending events; false on failure.
    bool leer();
    // After a failure: another program holding the database is waited for
    // as the store waits, without holding the window's thread: the read is
    // tried again a moment later, and the wait told. True while it waits.
    bool esperar_o_fallar(const store::Error& e);
    void fin_de_espera();

    QString texto_;                                     // what the list is of
    std::unique_ptr<store::BusquedaNombres> busqueda_;  // null until opened, and once failed
    std::string textos_;                                // every name, one after the other
    std::vector<std::size_t> fines_;                    // where each name ends in textos_
    std::size_t objetivo_ = 0;
    QTimer seguir_;
    QTimer reintento_;
    std::optional<std::chrono::steady_clock::time_point> fin_espera_;  // while it waits
};
