/*
 * Builds the report window and runs its two actions. Both begin with buscar_articulo_edicion,
 * which looks the article up by the retained search text and writes its stock; without an article
 * they end there. The search then passes the article's movements one by one to a CalculoInforme
 * made from the ticked months, and gives the rows to be shown to the table's model before it
 * writes the two sums. The export hands over the article's id alone, so the ticks don't affect it.
 */
#include "ui/monthly_report.h"

#include "store/csv_exchange.h"
#include "store/movements.h"
#include "ui/messages.h"
#include "ui/movement_table.h"
#include "ui/progress_dialog.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The position is the month number less one, so the order must stay; the lower-case text also
// becomes the tick box's object name.
const std::array<const char*, 12> NOMBRES_MESES = {"enero",      "febrero", "marzo",     "abril",
                                                   "mayo",       "junio",   "julio",     "agosto",
                                                   "septiembre", "octubre", "noviembre", "diciembre"};

}  // namespace

VentanaInformes::VentanaInformes(Principal& principal)
    : VentanaHija(principal, "Informes de entradas y salidas de articulos", 1000, 700, 300, 100) {
    setObjectName("ventana_informes");

    estilo::etiqueta(this, "INFORMES DE ENTRADAS Y SALIDAS DE ARTICULO POR MESES", 300, 20);
    QLineEdit* box_buscar = estilo::campo(estilo::etiqueta(this, "Nombre", 50, 70), "box_buscar", 120, 70, 23);
    // The search reads the retained value and not this box, so this link is what carries the typed
    // text to it.
    vincular(box_buscar, principal_.retenidos().nombre_art_buscar);
    box_buscar->setFocus();

    QPushButton* buscar = estilo::boton(this, "BUSCAR", 120, 110);
    connect(buscar, &QPushButton::clicked, this, &VentanaInformes::buscar_movimientos);
    QPushButton* exportar = estilo::boton(this, "EXPORTAR (Excel)", 120, 210);
    // Drawn highlighted from the start; it works like any other button.
    exportar->setDefault(true);
    connect(exportar, &QPushButton::clicked, this, &VentanaInformes::exportacion_csv_movimientos);

    QGroupBox* grupo_totales = estilo::grupo(this, "TOTALES ARTICULO BUSCADO", 290, 60, 320, 180);
    grupo_totales->setObjectName("grupo_totales");
    QWidget* totales = estilo::interior(grupo_totales);
    const auto caja_total = [totales](const char* nombre, const QString& etiqueta, int y) {
        return estilo::caja_texto(estilo::etiqueta(totales, etiqueta, 10, y), nombre, 110, y, 10, 1);
    };
    box_cantidad_total = caja_total("box_cantidad_total", "Cantidad total: ", 40);
    box_entradas_total = caja_total("box_entradas_total", "Entradas totales: ", 80);
    box_salidas_total = caja_total("box_salidas_total", "Salidas totales: ", 120);

    QGroupBox* grupo_meses = estilo::grupo(this, "SELECCCIONAR MESES:", 630, 60, 320, 180);
    grupo_meses->setObjectName("grupo_meses");
    estilo::fijar_fondo(grupo_meses, estilo::GRIS_CLARO);
    QWidget* meses = estilo::interior(grupo_meses);
    for (int i = 0; i < 12; ++i) {
        QString nombre = NOMBRES_MESES[i];
        auto* casilla = new QCheckBox(nombre.left(1).toUpper() + nombre.mid(1), meses);
        casilla->setObjectName(nombre);
        // Three columns of four rows, filled from left to right: mayo, i = 4, goes to column 1,
        // row 1, at (110, 45).
        casilla->move(10 + 100 * (i % 3), 10 + 35 * (i / 3));
        estilo::fijar_color_texto(casilla, estilo::NEGRO);
        estilo::fijar_fondo(casilla, estilo::GRIS_CLARO);
        casilla->adjustSize();
        meses_[i] = casilla;
    }

    modelo_ = tabla_movimientos(this, 260, "tablain", "Movimientos del artículo en los meses marcados");
}

std::optional<store::Row> VentanaInformes::buscar_articulo_edicion() {
    // The text is taken before the work is handed over, so the lambda holds its own string.
    auto articulo = trabajo::esperar([texto = principal_.retenidos().nombre_art_buscar.valor().toStdString()] {
        return store::buscar_articulo(texto);
    });
    // No article is no message, as before; a database that fails says so.
    if (!articulo) {
        principal_.mostrar_info("No se ha podido buscar el artículo: " + mensajes::motivo(articulo.fallo()));
        return std::nullopt;
    }
    // Two layers: the outer one tells whether the query worked, the inner one whether an article
    // matched, hence the double dereference below.
    if (!*articulo) return std::nullopt;
    estilo::escribir(box_cantidad_total, mensajes::texto((**articulo)[store::art::STOCK]));
    return std::move(*articulo);
}

std::vector<int> VentanaInformes::check_meses() const {
    std::vector<int> marcados;
    // Marzo and mayo ticked give {3, 5}; nothing ticked gives an empty list.
    for (int i = 0; i < 12; ++i)
        if (meses_[i]->isChecked()) marcados.push_back(i + 1);
    return marcados;
}

void VentanaInformes::buscar_movimientos() {
    const std::optional<store::Row> articulo = buscar_articulo_edicion();
    if (!articulo) return;
    store::CalculoInforme informe(check_meses());
    store::PackedRows mostrados;
    store::Row movimiento;
    store::Resultado<std::size_t> leidos = std::size_t{0};
    {
        // The inner block ends the dialog before a message or the table is shown; leidos, informe
        // and mostrados are declared outside it because they are used afterwards.
        DialogoProgreso dialogo(this, "Leyendo los movimientos…", DialogoProgreso::Cancelar::Si);
        leidos = trabajo::esperar([&] {
            return store::consulta_ES((*articulo)[store::art::ID], [&](const store::Statement& st) {
                st.leer_fila(movimiento);
                // The callback returns nothing, so MostrarYParar keeps its row but doesn't end the
                // query from here; what later rows give is up to informe.
                const auto paso = informe.anadir(movimiento);
                if (paso == store::CalculoInforme::Paso::Mostrar || paso == store::CalculoInforme::Paso::MostrarYParar)
                    mostrados.push_back(movimiento);
            });
        });
    }
    // Returning before the model is touched leaves the table and both sums as they were.
    if (!leidos && leidos.fallo().causa == store::Causa::Interrumpida)
        return principal_.mostrar_info(mensajes::CANCELADO);
    // After any other failure the rows read before it are still shown.
    modelo_->mostrar(*articulo, std::move(mostrados));
    // A failed query, an unreadable date or a quantity that is no number
    // stop the report: the sums keep what they showed.
    const auto sumas = informe.sumas();
    if (!leidos || !sumas) return;
    estilo::escribir(box_entradas_total, mensajes::texto(sumas->first));
    estilo::escribir(box_salidas_total, mensajes::texto(sumas->second));
}

void VentanaInformes::exportacion_csv_movimientos() {
    const std::optional<store::Row> articulo = buscar_articulo_edicion();
    if (!articulo) return;
    // Must outlive the work below, which reports through the progress taken from it.
    DialogoProgreso dialogo(this, "Exportando movimientos…", DialogoProgreso::Cancelar::Si);
    const store::Resultado<void> exportado =
        trabajo::esperar([id = (*articulo)[store::art::ID], progreso = dialogo.progreso()] {
            return store::exportar_movimientos(id, progreso);
        });
    if (!exportado) principal_.mostrar_info(mensajes::fracaso(NO_EXPORTADO, exportado.fallo()));
}
