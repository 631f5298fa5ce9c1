#include "ui/monthly_report.h"

#include "store/csv_exchange.h"
#include "ui/article_lookup.h"
#include "ui/held_values.h"
#include "ui/main_window.h"
#include "ui/progress_dialog.h"
#include "ui/rows_model.h"
#include "ui/styles.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <algorithm>
#include <charconv>

namespace {

const std::array<const char*, 12> NOMBRES_MESES = {"enero",      "febrero", "marzo",     "abril",
                                                   "mayo",       "junio",   "julio",     "agosto",
                                                   "septiembre", "octubre", "noviembre", "diciembre"};

const std::vector<estilo::Columna> COLUMNAS = {
    {"Nº", 50},  {"id_art", 50},   {"FAMILIA", 110}, {"NOMBRE", 250}, {"CANTIDAD", 75},
    {"UDs", 35}, {"ENTRADAS", 75}, {"SALIDAS", 75},  {"PRECIO", 55},  {"FECHA", 75},
};

// The month of a date text dd-mm-yy: its 4th and 5th characters as a whole
// number (spaces around and a sign allowed); nothing when they are no number.
std::optional<int> mes_de(const store::Value& fecha) {
    const auto* texto = std::get_if<std::string>(&fecha);
    if (!texto || texto->size() < 5) return std::nullopt;
    std::string_view digitos = std::string_view(*texto).substr(3, 2);
    while (!digitos.empty() && digitos.front() == ' ') digitos.remove_prefix(1);
    while (!digitos.empty() && digitos.back() == ' ') digitos.remove_suffix(1);
    if (!digitos.empty() && digitos.front() == '+') digitos.remove_prefix(1);
    int mes = 0;
    auto [fin, error] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), mes);
    if (digitos.empty() || error != std::errc() || fin != digitos.data() + digitos.size()) return std::nullopt;
    return mes;
}

// Adds a stored quantity to a sum that starts as the integer 0; nothing when
// the quantity is no number (a text or no value).
std::optional<store::Value> sumar(const store::Value& suma, const store::Value& cantidad) {
    if (store::es_texto(cantidad) || store::es_nulo(cantidad)) return std::nullopt;
    const auto* a = std::get_if<std::int64_t>(&suma);
    const auto* b = std::get_if<std::int64_t>(&cantidad);
    if (a && b) return store::Value(*a + *b);
    return store::Value(*store::como_real(suma) + *store::como_real(cantidad));
}

}  // namespace

VentanaInformes::VentanaInformes(AppStore& app)
    : app_(app),
      ventana_(estilo::ventana_hija(&app, "Informes de entradas y salidas de articulos", 1000, 700, 300, 100)) {
    setParent(ventana_);
    ventana_->setObjectName("ventana_informes");

    estilo::etiqueta(ventana_, "INFORMES DE ENTRADAS Y SALIDAS DE ARTICULO POR MESES", 300, 20);
    estilo::etiqueta(ventana_, "Nombre", 50, 70);
    QLineEdit* box_buscar = estilo::campo(ventana_, "box_buscar", "Nombre", 120, 70, 23);
    vincular(box_buscar, app_.nombre_art_buscar);
    box_buscar->setFocus();

    QPushButton* buscar = estilo::boton(ventana_, "BUSCAR", 120, 110);
    connect(buscar, &QPushButton::clicked, this, &VentanaInformes::buscar_movimientos);
    QPushButton* exportar = estilo::boton(ventana_, "EXPORTAR (Excel)", 120, 210);
    // Drawn highlighted from the start; it works like any other button.
    exportar->setDefault(true);
    connect(exportar, &QPushButton::clicked, this, &VentanaInformes::exportacion_csv_movimientos);

    QGroupBox* grupo_totales = estilo::grupo(ventana_, "TOTALES ARTICULO BUSCADO", 290, 60, 320, 180);
    grupo_totales->setObjectName("grupo_totales");
    QWidget* totales = estilo::interior(grupo_totales);
    const auto caja_total = [totales](const char* nombre, const QString& etiqueta, int y) {
        estilo::etiqueta(totales, etiqueta, 10, y);
        return estilo::caja_texto(totales, nombre, etiqueta.trimmed().chopped(1), 110, y, 10, 1);
    };
    box_cantidad_total = caja_total("box_cantidad_total", "Cantidad total: ", 40);
    box_entradas_total = caja_total("box_entradas_total", "Entradas totales: ", 80);
    box_salidas_total = caja_total("box_salidas_total", "Salidas totales: ", 120);

    QGroupBox* grupo_meses = estilo::grupo(ventana_, "SELECCCIONAR MESES:", 630, 60, 320, 180);
    grupo_meses->setObjectName("grupo_meses");
    estilo::fijar_fondo(grupo_meses, estilo::GRIS_CLARO);
    QWidget* meses = estilo::interior(grupo_meses);
    for (int i = 0; i < 12; ++i) {
        QString nombre = NOMBRES_MESES[i];
        auto* casilla = new QCheckBox(nombre.left(1).toUpper() + nombre.mid(1), meses);
        casilla->setObjectName(nombre);
        casilla->move(10 + 100 * (i % 3), 10 + 35 * (i / 3));
        estilo::fijar_color_texto(casilla, estilo::NEGRO);
        estilo::fijar_fondo(casilla, estilo::GRIS_CLARO);
        casilla->adjustSize();
        meses_[i] = casilla;
    }

    auto* panel = estilo::panel(ventana_, 50, 260, 900, 340, 1, estilo::GRIS_CLARO);
    auto* tablain = new QTableView(panel);
    tablain->setObjectName("tablain");
    tablain->setAccessibleName("Movimientos del artículo en los meses marcados");
    QStringList encabezados;
    for (const estilo::Columna& c : COLUMNAS) encabezados << c.encabezado;
    modelo_ = new ModeloFilas(encabezados, tablain);
    tablain->setModel(modelo_);
    estilo::configurar_tabla(tablain, COLUMNAS, 13);
    tablain->move(23, 23);
}

std::optional<store::Row> VentanaInformes::buscar_articulo_edicion() {
    std::optional<store::Row> articulo = articulo_buscado(app_.nombre_art_buscar->valor());
    if (!articulo) return std::nullopt;
    estilo::escribir(box_cantidad_total, texto((*articulo)[art::STOCK]));
    return *articulo;
}

std::vector<int> VentanaInformes::check_meses() const {
    std::vector<int> marcados;
    for (int i = 0; i < 12; ++i)
        if (meses_[i]->isChecked()) marcados.push_back(i + 1);
    return marcados;
}

void VentanaInformes::buscar_movimientos() {
    const std::optional<store::Row> articulo = buscar_articulo_edicion();
    if (!articulo) return;
    const std::vector<int> meses = check_meses();
    const std::optional<store::Rows> movimientos = store::consulta_ES((*articulo)[art::ID]);
    modelo_->vaciar();
    if (!movimientos) return;

    store::Value entradas = std::int64_t{0};
    store::Value salidas = std::int64_t{0};
    for (const store::Row& m : *movimientos) {
        const std::optional<int> mes = mes_de(m[mov::FECHA]);
        // An unreadable date stops the report here, as does a quantity that
        // is no number below: the sums keep what they showed.
        if (!mes) return;
        if (std::find(meses.begin(), meses.end(), *mes) == meses.end()) continue;
        modelo_->anadir({m[mov::ID], m[mov::ARTICULO], (*articulo)[art::FAMILIA], (*articulo)[art::NOMBRE],
                         m[mov::CANTIDAD], (*articulo)[art::UNIDADES], m[mov::ENTRADA], m[mov::SALIDA], m[mov::PRECIO],
                         m[mov::FECHA]});
        std::optional<store::Value> nueva_entrada = sumar(entradas, m[mov::ENTRADA]);
        if (!nueva_entrada) return;
        std::optional<store::Value> nueva_salida = sumar(salidas, m[mov::SALIDA]);
        if (!nueva_salida) return;
        entradas = *nueva_entrada;
        salidas = *nueva_salida;
    }
    estilo::escribir(box_entradas_total, texto(entradas));
    estilo::escribir(box_salidas_total, texto(salidas));
}

void VentanaInformes::exportacion_csv_movimientos() {
    const std::optional<store::Row> articulo = buscar_articulo_edicion();
    if (!articulo) return;
    DialogoProgreso dialogo(ventana_, "Exportando movimientos…");
    if (store::Fallo fallo = store::exportar_movimientos((*articulo)[art::ID], dialogo.progreso()))
        app_.mostrar_info(NO_EXPORTADO + QString::fromStdString(*fallo));
}

QWidget* informes(AppStore& app) {
    auto* ventana = (new VentanaInformes(app))->ventana();
    ventana->show();
    return ventana;
}
