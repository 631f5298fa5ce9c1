#include "ui/movement_history.h"

#include "ui/article_lookup.h"
#include "ui/main_window.h"
#include "ui/rows_model.h"
#include "ui/styles.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTextEdit>
#include <cstdio>
#include <cstdlib>
#include <variant>
#include <vector>

namespace {

const std::vector<estilo::Columna> COLUMNAS_ES = {
    {"Nº", 50},  {"id_art", 50},   {"FAMILIA", 110}, {"NOMBRE", 250}, {"CANTIDAD", 75},
    {"UDs", 35}, {"ENTRADAS", 75}, {"SALIDAS", 75},  {"PRECIO", 55},  {"FECHA", 75},
};
constexpr int FILAS_VISIBLES = 13;

struct Totales {
    double stock_inicial = 0;
    double entradas_totales = 0;
    double salidas_totales = 0;
    double stock_actual = 0;
    double stock_total_entradas = 0;
    double importe_stock_inicial = 0;
    double importe_entradas = 0;
    double importe_salidas = 0;
    double importe_total_entradas = 0;
};

struct Historial {
    store::Rows filas;  // history rows, ten values each
    Totales totales;
    QString unidades;
};

// The history, or why there is none.
using Calculo = std::variant<Historial, QString>;

bool es_cero(const store::Value& v) { return !store::es_texto(v) && store::como_real(v) == 0.0; }
bool es_texto_vacio(const store::Value& v) { return v == store::Value(std::string()); }
// A missing quantity or price counts as 0.
std::optional<double> real_o_cero(const store::Value& v) { return store::es_nulo(v) ? 0.0 : store::como_real(v); }

// Half to even on the exact value of the double: printf expands it exactly,
// where x * 1000 would round first (0.0025 is a little above the tie).
double redondear_3(double x) {
    int largo = std::snprintf(nullptr, 0, "%.3f", x);
    std::vector<char> cifras(static_cast<std::size_t>(largo) + 1);
    std::snprintf(cifras.data(), cifras.size(), "%.3f", x);
    return std::strtod(cifras.data(), nullptr);
}

QString no_es_numero(const QString& que, const store::Row& movimiento, std::size_t campo) {
    return que + " «" + texto(movimiento[campo]) + "» del movimiento " + texto(movimiento[mov::ID]) +
           " no es un número";
}

Calculo calcular(const store::Row& articulo, const store::Rows& movimientos) {
    Historial h;
    store::Rows listados;
    for (const store::Row& m : movimientos) {
        const store::Value& antes = m[mov::CANTIDAD];
        bool stock_antes = !store::es_nulo(antes) && !es_cero(antes) && !es_texto_vacio(antes);
        if (stock_antes || !store::es_nulo(m[mov::ENTRADA])) listados.push_back(m);
    }

    double importe_entradas = 0, importe_salidas = 0;
    std::optional<double> primer_precio;
    for (const store::Row& m : listados) {
        if (es_cero(m[mov::ENTRADA]) && es_cero(m[mov::SALIDA])) continue;
        auto e = real_o_cero(m[mov::ENTRADA]);
        if (!e) return no_es_numero("la entrada", m, mov::ENTRADA);
        auto p = es_texto_vacio(m[mov::PRECIO]) ? 0.0 : real_o_cero(m[mov::PRECIO]);  // no price typed
        if (!p) return no_es_numero("el precio", m, mov::PRECIO);
        auto s = real_o_cero(m[mov::SALIDA]);
        if (!s) return no_es_numero("la salida", m, mov::SALIDA);
        importe_entradas += *e * *p;
        importe_salidas += *s * *p;
        h.totales.entradas_totales += *e;
        h.totales.salidas_totales += *s;
        if (!primer_precio) primer_precio = *p;
    }

    QString nombre = texto(articulo[art::NOMBRE]);
    if (movimientos.empty()) return "el artículo «" + nombre + "» no tiene movimientos";
    auto stock_inicial = store::como_real(movimientos.front()[mov::CANTIDAD]);
    if (!stock_inicial) return no_es_numero("el stock anterior", movimientos.front(), mov::CANTIDAD);
    if (!primer_precio) return "ningún movimiento del artículo «" + nombre + "» tiene entrada ni salida";

    h.unidades = texto(articulo[art::UNIDADES]);
    Totales& t = h.totales;
    t.stock_inicial = *stock_inicial;
    t.importe_stock_inicial = *stock_inicial * *primer_precio;
    t.importe_entradas = redondear_3(importe_entradas - t.importe_stock_inicial);
    t.importe_salidas = redondear_3(importe_salidas);
    t.stock_actual = (t.entradas_totales - t.salidas_totales) + t.stock_inicial;
    t.stock_total_entradas = t.stock_inicial + t.entradas_totales;
    t.importe_total_entradas = redondear_3(importe_entradas);

    for (const store::Row& m : listados)
        h.filas.push_back({m[mov::ID], m[mov::ARTICULO], articulo[art::FAMILIA], articulo[art::NOMBRE],
                           m[mov::CANTIDAD], articulo[art::UNIDADES], m[mov::ENTRADA], m[mov::SALIDA], m[mov::PRECIO],
                           m[mov::FECHA]});
    return h;
}

Calculo historial(const QString& busqueda) {
    auto articulo = articulo_buscado(busqueda);
    if (!articulo) return sin_articulo(busqueda);
    auto movimientos = store::consulta_ES((*articulo)[art::ID]);
    if (!movimientos) return QString("no se han podido leer los movimientos en la base de datos");
    return calcular(*articulo, *movimientos);
}

}  // namespace

QWidget* verES(AppStore& app, const QString& busqueda) {
    QWidget* ventana = estilo::ventana_hija(&app, "Entradas y Salidas de stock por artículo", 1000, 600, 400, 100);
    ventana->setObjectName("ventana_es");
    new VentanaES(ventana, busqueda);
    ventana->show();
    return ventana;
}

VentanaES::VentanaES(QWidget* ventana, const QString& busqueda) : QObject(ventana) {
    using namespace estilo;
    etiqueta(ventana, "ENTRADAS Y SALIDAS POR ARTÍCULO", 320, 30);

    Calculo calculo = historial(busqueda);
    if (auto* motivo = std::get_if<QString>(&calculo)) {
        QLabel* aviso = etiqueta(ventana, "No se puede mostrar el historial: " + *motivo, 320, 60);
        aviso->setObjectName("lbl_sin_historial");
        return;
    }
    const Historial& h = std::get<Historial>(calculo);

    QFrame* marco = panel(ventana, 50, 90, 900, 340, 1, GRIS_CLARO);
    auto* tablaes = new QTableView(marco);
    tablaes->setObjectName("tablaes");
    tablaes->setAccessibleName("Movimientos del artículo");
    QStringList encabezados;
    for (const Columna& c : COLUMNAS_ES) encabezados << c.encabezado;
    modelo_ = new ModeloFilas(encabezados, this);
    tablaes->setModel(modelo_);
    configurar_tabla(tablaes, COLUMNAS_ES, FILAS_VISIBLES);
    tablaes->horizontalHeader()->setSectionsClickable(false);
    tablaes->move(23, 23);

    const Totales& t = h.totales;
    const QString en_unidades = " " + h.unidades;
    const QString en_euros = " €";
    struct Resultado {
        const char* nombre;
        QString etiqueta;
        int x, y;
        double valor;
        const QString& sufijo;
    };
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
        etiqueta(ventana, r.etiqueta, r.x, r.y);
        QTextEdit* caja = caja_texto(ventana, r.nombre, r.etiqueta.trimmed(), r.x + 2, r.y + 30, 10, 1);
        escribir(caja, QString::fromStdString(store::texto_real(r.valor)) + r.sufijo);
    }

    insertar_datos_tabla_es(h.filas);
}

void VentanaES::insertar_datos_tabla_es(const store::Rows& filas) {
    for (const store::Row& fila : filas) modelo_->anadir(fila);
}
