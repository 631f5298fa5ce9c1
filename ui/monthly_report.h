#pragma once

#include "store/stock_db.h"

#include <QObject>
#include <array>
#include <optional>
#include <vector>

class AppStore;
class ModeloFilas;
class QCheckBox;
class QTextEdit;
class QWidget;

// Opens a new window of this kind and returns it.
QWidget* informes(AppStore& app);

// The movements of one article, the reported article, in the months ticked.
// Lives as long as its window.
class VentanaInformes : public QObject {
    Q_OBJECT
public:
    explicit VentanaInformes(AppStore& app);
    QWidget* ventana() const { return ventana_; }

    void buscar_movimientos();
    void exportacion_csv_movimientos();
    // The reported article for the search text, its stock written into
    // box_cantidad_total; nothing when no article matches or the search failed.
    std::optional<store::Row> buscar_articulo_edicion();
    // The numbers (1 to 12) of the ticked months, ascending.
    std::vector<int> check_meses() const;

private:
    AppStore& app_;
    QWidget* ventana_;
    std::array<QCheckBox*, 12> meses_{};
    ModeloFilas* modelo_ = nullptr;
    QTextEdit* box_cantidad_total = nullptr;
    QTextEdit* box_entradas_total = nullptr;
    QTextEdit* box_salidas_total = nullptr;
};
