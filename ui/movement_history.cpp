/*
 * Does all its work in the constructor: finds the article, reads its movements through a
 * CalculoHistorial, then fills the table and the result boxes. When there is nothing to show, a
 * notice under the title takes their place and construction stops there. A cancelled reading
 * leaves neither, just the flag behind cancelada(), which the caller has to check before showing
 * the window.
 */
#include "ui/movement_history.h"

#include "store/movements.h"
#include "ui/messages.h"
#include "ui/movement_table.h"
#include "ui/progress_dialog.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QLabel>
#include <QTextEdit>
#include <variant>

namespace {

// How wide the notice may be: from where it starts to the right edge of the
// table's panel.
constexpr int ANCHO_AVISO = 630;

// The notice wraps between words; a word wider than a whole line (a long name
// without blanks) is cut in its middle, so the notice stays in the window.
QString partir_palabras_largas(const QString& texto, const QFontMetrics& medida) {
    // Splitting keeps empty pieces, so a run of several blanks comes back unchanged from the join.
    QStringList palabras = texto.split(' ');
    for (QString& p : palabras)
        if (medida.horizontalAdvance(p) > ANCHO_AVISO) p = medida.elidedText(p, Qt::ElideMiddle, ANCHO_AVISO);
    return palabras.join(' ');
}

// Why there is no history to show, to follow the window's notice.
QString sin_historial(store::SinHistorial motivo, const QString& nombre) {
    // Any reason other than SinMovimientos gets the second text, so a new one would need its own
    // branch here.
    if (motivo == store::SinHistorial::SinMovimientos) return "el artículo «" + nombre + "» no tiene movimientos";
    return "ningún movimiento del artículo «" + nombre + "» tiene entrada ni salida";
}

}  // namespace

VentanaES::VentanaES(Principal& principal, const QString& busqueda)
    : VentanaHija(principal, "Entradas y Salidas de stock por artículo", 1000, 600, 400, 100) {
    using namespace estilo;
    namespace art = store::art;
    setObjectName("ventana_es");
    etiqueta(this, "ENTRADAS Y SALIDAS POR ARTÍCULO", 320, 30);
    // The label is made empty first because its own font is needed to measure the words; the text
    // must be in place before the height for the wrapped lines is asked for.
    const auto avisar = [this](const QString& motivo) {
        QLabel* aviso = etiqueta(this, QString(), 320, 60);
        aviso->setObjectName("lbl_sin_historial");
        aviso->setWordWrap(true);
        aviso->setText(partir_palabras_largas("No se puede mostrar el historial: " + motivo, aviso->fontMetrics()));
        aviso->resize(ANCHO_AVISO, aviso->heightForWidth(ANCHO_AVISO));
    };

    // Holds either the reason there is no article or the article's row; articulo below refers into
    // it, so it has to live as long as that reference is used.
    auto buscado = mensajes::articulo_buscado(busqueda);
    if (auto* motivo = std::get_if<QString>(&buscado)) {
        avisar(*motivo);
        return;
    }
    const store::Row& articulo = std::get<store::Row>(buscado);

    store::CalculoHistorial calculo;
    store::PackedRows listadas;
    store::Row movimiento;
    store::Resultado<std::size_t> leidos = std::size_t{0};
    {
        DialogoProgreso dialogo(principal_.ventana(), "Leyendo los movimientos…", DialogoProgreso::Cancelar::Si);
        leidos = trabajo::esperar([&] {
            return store::consulta_ES(articulo[art::ID], [&](const store::Statement& st) {
                st.leer_fila(movimiento);
                // Each row read goes through the calculation, but it is listed only if anadir says
                // so.
                if (calculo.anadir(movimiento)) listadas.push_back(movimiento);
            });
        });
    }
    // A cancelled reading is a failure too, so it is tested before the general case, which would
    // put a notice in the window instead.
    if (!leidos && leidos.fallo().causa == store::Causa::Interrumpida) {
        principal_.mostrar_info(mensajes::CANCELADO);
        cancelada_ = true;
        return;
    }
    // The rows read before the failure are dropped: no table is made for a partial history.
    if (!leidos) {
        avisar("no se han podido leer los movimientos: " + mensajes::motivo(leidos.fallo()));
        return;
    }
    const auto totales = calculo.totales();
    const QString nombre = mensajes::texto(articulo[art::NOMBRE]);
    // This check and the next must come before std::get, which throws if the variant holds
    // anything but Totales.
    if (auto* motivo = std::get_if<store::SinHistorial>(&totales)) {
        avisar(sin_historial(*motivo, nombre));
        return;
    }
    if (auto* dato = std::get_if<store::NoNumerico>(&totales)) {
        avisar(mensajes::no_es_numero(*dato));
        return;
    }
    const store::Totales& t = std::get<store::Totales>(totales);

    // Made only now, so that a window with a notice has no empty table in it.
    ModeloMovimientos* modelo = tabla_movimientos(this, 90, "tablaes", "Movimientos del artículo");
    const QString en_unidades = " " + mensajes::texto(articulo[art::UNIDADES]);
    const QString en_euros = " €";
    struct Resultado {
        const char* nombre;
        QString etiqueta;
        int x, y;
        double valor;
        // A reference to one of the two strings above, which therefore have to outlive the array.
        const QString& sufijo;
    };
    // Quantities with the article's unit stand at y = 440 and amounts in euros at y = 510, under
    // the quantity they belong to; the current stock at x = 500 has no amount below it.
    const Resultado resultados[] = {
        {"box_stock_inicial", "Stock inicial: ", 50, 440, t.stock_inicial, en_unidades},
        {"box_entradas_totales", "Entradas totales: ", 200, 440, t.entradas_totales, en_unidades},
        {"box_salidas_totales", "Salidas totales: ", 350, 440, t.salidas_totales, en_unidades},
        {"box_stock_actual", "Stock actual: ", 500, 440, t.stock_actual, en_unidades},
        {"box_stock_total_entradas", "Stock total entradas:", 660, 440, t.stock_total_entradas, en_unidades},
        {"box_importe_stock_inicial", "Importe stock inicial: ", 50, 510, t.importe_stock_inicial, en_euros},
        {"box_importe_entradas", "Importe entradas: ", 200, 510, t.importe_entradas, en_euros},
        {"box_importe_salidas", "Importe salidas: ", 350, 510, t.importe_salidas, en_euros},
        {"box_importe_total_entradas", "Importe total entradas:", 660, 510, t.importe_total_entradas, en_euros},
    };
    for (const Resultado& r : resultados) {
        // The box goes 2 px to the right of its label and 30 px below: the label at (50, 440) has
        // its box at (52, 470).
        QTextEdit* caja = caja_texto(etiqueta(this, r.etiqueta, r.x, r.y), r.nombre, r.x + 2, r.y + 30, 10, 1);
        escribir(caja, QString::fromStdString(store::texto_real(r.valor)) + r.sufijo);
    }

    // insertar_datos_tabla_es: oldest movement at the top.
    modelo->mostrar(articulo, std::move(listadas));
}
