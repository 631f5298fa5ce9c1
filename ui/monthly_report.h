// The monthly report window: the movements of one article, the reported
// article, in the months ticked, and the export of all its movements.
#pragma once

#include "store/stock_db.h"
#include "ui/principal.h"

#include <array>
#include <optional>
#include <vector>

class ModeloMovimientos;
class QCheckBox;
class QTextEdit;

class VentanaInformes : public VentanaHija {
    Q_OBJECT
public:
    explicit VentanaInformes(Principal& principal);

    void buscar_movimientos();
    void exportacion_csv_movimientos();
    // The reported article for the search text, its stock written into
    // box_cantidad_total; none when no article matches or the search failed
    // (the info panel says why then).
    std::optional<store::Row> buscar_articulo_edicion();
    // The numbers (1 to 12) of the ticked months, ascending.
    std::vector<int> check_meses() const;

private:
    std::array<QCheckBox*, 12> meses_{};
    ModeloMovimientos* modelo_ = nullptr;
    QTextEdit* box_cantidad_total = nullptr;
    QTextEdit* box_entradas_total = nullptr;
    QTextEdit* box_salidas_total = nullptr;
};
