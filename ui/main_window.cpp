#include "ui/main_window.h"

#include "store/catalogo.h"
#include "store/stock_db.h"
#include "ui/data_folder.h"
#include "ui/database_dialog.h"
#include "ui/families.h"
#include "ui/language.h"
#include "ui/messages.h"
#include "ui/monthly_report.h"
#include "ui/new_article.h"
#include "ui/password_dialog.h"
#include "ui/progress_dialog.h"
#include "ui/search_edit.h"
#include "ui/settings.h"
#include "ui/styles.h"
#include "ui/support.h"
#include "ui/worker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace {

const QString EN_USO = "Base de datos en uso: ";

// The tables made where they are missing, and whether the indexes are; on
// the database thread.
struct Inicio {
    store::Resultado<void> tablas;
    bool faltan_indices = false;
};
Inicio preparar_tablas() {
    Inicio i{store::crear_tablas()};
    if (i.tablas) i.faltan_indices = store::faltan_indices().valor_o(false);
    return i;
}

QPixmap cargar_imagen(const QString& archivo) {
    const QString ruta = carpeta_datos("imagenes") + archivo;
    QPixmap imagen;
    if (!imagen.load(ruta)) throw std::runtime_error(("No se puede leer la imagen " + ruta).toStdString());
    return imagen;
}

// A label that opens a web address when pressed with the left button, or
// with Enter or Space once Tab has reached it.
class Enlace : public QLabel {
public:
    Enlace(QWidget* padre, QString url) : QLabel(padre), url_(std::move(url)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) AppStore::callback(url_);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter && e->key() != Qt::Key_Space)
            return QLabel::keyPressEvent(e);
        AppStore::callback(url_);
    }
    // The focus shows as the style draws it around a focused control.
    void paintEvent(QPaintEvent* e) override {
        QLabel::paintEvent(e);
        if (!hasFocus()) return;
        QStylePainter pintor(this);
        QStyleOptionFocusRect marco;
        marco.initFrom(this);
        pintor.drawPrimitive(QStyle::PE_FrameFocusRect, marco);
    }

private:
    QString url_;
};

}  // namespace

AppStore::AppStore() {
    setObjectName("AppStore");
    setWindowTitle(TITULO);
    setFixedSize(1280, 840);
    move(150, 20);
    setWindowIcon(QIcon(cargar_imagen("stock-_2__1.ico")));
    preparar_ventana(this, false);

    // While another program holds the database the windows keep painting and
    // the info panel says why nothing happens; what it showed comes back after.
    trabajo::fijar_aviso_espera([this, antes = QString()](bool esperando) mutable {
        if (!lblinfodown_) return;
        if (!esperando) {
            if (lblinfodown_->toPlainText() == mensajes::ESPERANDO) mostrar_info(antes);
            return;
        }
        if (lblinfodown_->toPlainText() != mensajes::ESPERANDO) {
            antes = lblinfodown_->toPlainText();
            mostrar_info(mensajes::ESPERANDO);
        }
    });
    const Inicio inicio = trabajo::esperar(preparar_tablas);
    const store::Resultado<void>& tablas = inicio.tablas;

    frame_fecha_hora();
    QTimer::singleShot(1000, this, &AppStore::actualizar_frame_fecha_hora);

    auto* titulo = estilo::etiqueta(this, TITULO, 990, 30);
    titulo->setFont(estilo::fuente("calibri", 20, true));
    titulo->adjustSize();

    connect(boton_imagen("FAMILIA", "familias.png", 50), &QToolButton::clicked, this, &AppStore::familia);
    connect(boton_imagen("ARTÍCULO", "articulo_nuevo.png", 150), &QToolButton::clicked, this, &AppStore::articulo);
    connect(boton_imagen("BUSCAR", "buscar.png", 250), &QToolButton::clicked, this, &AppStore::buscar);
    connect(boton_imagen("INFORMES", "informes.png", 350), &QToolButton::clicked, this, &AppStore::informes);
    connect(boton_imagen("AJUSTES", "ajustes.png", 450), &QToolButton::clicked, this, &AppStore::ajustes);
    connect(boton_imagen("SOPORTE", "web.png", 550), &QToolButton::clicked, this, &AppStore::soporte);

    auto* casilla_presentar = new QCheckBox("Más antiguos primero", this);
    casilla_presentar->setObjectName("check_presentar");
    casilla_presentar->move(50, 610);
    auto* casilla_ordenar = new QCheckBox("Ordenar por Familia", this);
    casilla_ordenar->setObjectName("check_ordenar");
    casilla_ordenar->move(250, 610);
    for (QCheckBox* c : {casilla_presentar, casilla_ordenar}) {
        estilo::fijar_color_texto(c, estilo::NEGRO);
        c->adjustSize();
    }
    vincular(casilla_presentar, retenidos_.check_presentar);
    vincular(casilla_ordenar, retenidos_.check_ordenar);
    connect(casilla_presentar, &QCheckBox::toggled, this, &AppStore::check_valor_present);
    connect(casilla_ordenar, &QCheckBox::toggled, this, &AppStore::check_valor_ordenar);

    auto* panel_tabla = estilo::panel(this, 50, 120, 1180, 475, 1, estilo::GRIS_CLARO);
    estilo::fijar_estilo_encabezados();
    tabla_ = new TablaArticulos(panel_tabla);
    connect(&tabla_->modelo(), &ModeloArticulos::no_leidos, this,
            [this](const store::Fallo& fallo) { mostrar_info(mensajes::NO_LEIDOS + mensajes::motivo(fallo)); });
    tabla_->sortby(ModeloArticulos::Columna::Familia, true);  // sorts nothing yet; arms FAMILIA for ascending
    // A database another program holds is not waited for a second time: the
    // table fills at the next action that refreshes it. A file of an earlier
    // version gets its indexes once the window shows: its first page, read by
    // id, needs none.
    store::Resultado<void> leida =
        tablas || !tablas.fallo().bloqueada() ? insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero) : tablas;
    if (inicio.faltan_indices) QTimer::singleShot(0, this, &AppStore::preparar_indices);

    lblinfodown_ = estilo::caja_texto(this, "lblinfodown", "Información", 50, 670, 147, 4);
    QString bienvenida = "Bienvenido a " + TITULO +
                         "\nPara soporte o reporte de fallos, visitar: " + QString(store::WEB_FABRICANTE) +
                         " o usar el botón de Soporte. Gracias.";
    if (const store::Destino bd = store::destino(); bd != store::Destino{})
        bienvenida += "\n" + EN_USO + QString::fromStdString(bd.texto);
    // Start-up goes on with an empty table, but says why it is empty.
    if (!leida) bienvenida += "\n" + mensajes::NO_LEIDOS + mensajes::motivo(leida.fallo());
    mostrar_info(bienvenida);

    auto* insignia = new Enlace(this, URL_LICENCIA);
    insignia->setObjectName("insignia_licencia");
    insignia->setAccessibleName("Licencia Creative Commons BY-NC-ND");
    insignia->setPixmap(cargar_imagen("by-nc-nd-eu-102.png"));
    insignia->move(1150, 790);
    insignia->adjustSize();

    QString anio = "20" + QString::fromStdString(store::fecha()).right(2);
    auto* aviso = new Enlace(this, "https://" + QString(store::WEB_FABRICANTE));
    aviso->setObjectName("aviso");
    aviso->setText("© " + anio + " Tarvello · " + QString(store::WEB_FABRICANTE) + " · Licencia CC BY-NC-ND 4.0");
    estilo::fijar_color_texto(aviso, estilo::AZUL);
    aviso->move(350, 790);
    aviso->adjustSize();
}

AppStore::~AppStore() { (void)trabajo::fijar_aviso_espera({}); }

void AppStore::preparar_indices() {
    {
        // The indexes that make the name search and the history fast; without
        // them every read gives the same rows, only slower, so a failure
        // (its diagnostic on standard output) only leaves them for a later start.
        DialogoProgreso dialogo(this, "Preparando la base de datos…");
        (void)trabajo::esperar([] { return store::crear_indices(); });
    }
    refrescar_o_avisar();
}

void AppStore::refrescar_o_avisar() {
    if (store::Resultado<void> leida = refrescar_tabla(); !leida)
        anadir_info(mensajes::NO_LEIDOS + mensajes::motivo(leida.fallo()));
}

void AppStore::usar_base_datos(const store::Destino& destino) {
    const Inicio inicio = trabajo::esperar([&destino] {
        store::fijar_destino(destino);
        return preparar_tablas();
    });
    mostrar_info(EN_USO + QString::fromStdString(destino.texto));
    if (!inicio.tablas) {
        // The rows shown are another database's.
        vaciar_tabla();
        return anadir_info(mensajes::NO_LEIDOS + mensajes::motivo(inicio.tablas.fallo()));
    }
    if (inicio.faltan_indices) return preparar_indices();
    refrescar_o_avisar();
}

void AppStore::anadir_info(const QString& linea) { mostrar_info(lblinfodown_->toPlainText() + "\n" + linea); }

template <class V>
QWidget* AppStore::abrir() {
    auto* ventana = new V(*this);
    ventana->show();
    return ventana;
}

QWidget* AppStore::familia() { return abrir<VentanaFamilias>(); }
QWidget* AppStore::articulo() { return abrir<VentanaNuevoArticulo>(); }
QWidget* AppStore::buscar() { return abrir<VentanaBusqueda>(); }
QWidget* AppStore::informes() { return abrir<VentanaInformes>(); }
QWidget* AppStore::ajustes() { return abrir<VentanaAjustes>(); }
QWidget* AppStore::soporte() { return abrir<VentanaSoporte>(); }

void AppStore::mostrar_info(const QString& mensaje) { estilo::escribir(lblinfodown_, mensaje); }

store::Resultado<void> AppStore::insertar_datos_tabla(ModeloArticulos::Orden valor_check) {
    return tabla_->insertar_datos_tabla(valor_check);
}

store::Resultado<void> AppStore::refrescar_tabla() {
    return insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero);
}

void AppStore::vaciar_tabla() { tabla_->vaciar(); }

void AppStore::callback(const QString& url) { store::abrir_web(url.toStdString()); }

namespace {

// A clock text and its place in the panel. DSEG7 digits are all one width, so
// the text of eights is as wide as every time or date.
struct SitioReloj {
    QLabel* etiqueta;
    QRect sitio;
    QString ochos;

    // Whether the ink of the text stays inside its place.
    bool cabe(const QFont& f) const {
        QRect tinta = QFontMetrics(f).tightBoundingRect(ochos);
        return tinta.right() < sitio.width() && tinta.height() <= sitio.height();
    }
    // The label fills its place and the ink of its digits stands in its middle.
    void colocar(const QFont& f) const {
        etiqueta->setFont(f);
        QFontMetrics medida(f);
        QRect tinta = medida.tightBoundingRect(ochos);  // measured from the baseline
        etiqueta->setContentsMargins(0, (sitio.height() - tinta.height()) / 2 - medida.ascent() - tinta.top(), 0, 0);
        etiqueta->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        etiqueta->setGeometry(sitio);
        estilo::fijar_fondo(etiqueta, estilo::AZUL_CLARO);
    }
};

}  // namespace

void AppStore::frame_fecha_hora() {
    auto* reloj = estilo::panel(this, 995, 70, 235, 32, 1, estilo::AZUL_CLARO);
    reloj->setObjectName("frame_fecha_hora");
    lbl_hora_ = new QLabel(reloj);
    lbl_hora_->setObjectName("lbl_hora");
    lbl_fecha_ = new QLabel(reloj);
    lbl_fecha_->setObjectName("lbl_fecha");
    // The time at 30, 1 up to the date at 130, 1, the date up to the border.
    const QRect dentro = reloj->contentsRect();
    const SitioReloj sitios[] = {{lbl_hora_, QRect(30, 1, 100, dentro.height()), "88:88:88"},
                                 {lbl_fecha_, QRect(130, 1, dentro.right() + 1 - 130, dentro.height()), "88-88-88"}};
    // The largest size at which both fit.
    QFont fuente;
    for (int puntos = dentro.height(); puntos > 0; --puntos) {
        fuente = estilo::fuente("digital-7", puntos);
        if (std::all_of(std::begin(sitios), std::end(sitios), [&](const SitioReloj& s) { return s.cabe(fuente); }))
            break;
    }
    for (const SitioReloj& s : sitios) s.colocar(fuente);
    lbl_hora_->setText(QString::fromStdString(store::hora()));
    lbl_fecha_->setText(QString::fromStdString(store::fecha()));
}

void AppStore::actualizar_frame_fecha_hora() {
    lbl_hora_->setText(QString::fromStdString(store::hora()));
    lbl_fecha_->setText(QString::fromStdString(store::fecha()));
    QTimer::singleShot(1000, this, &AppStore::actualizar_frame_fecha_hora);
}

QToolButton* AppStore::boton_imagen(const QString& texto, const QString& imagen, int x) {
    auto* b = new QToolButton(this);
    b->setObjectName("boton_" + texto);
    b->setText(texto);
    b->setIcon(QIcon(cargar_imagen(imagen)));
    b->setIconSize(QSize(40, 40));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont fuente = estilo::fuente("calibri", 11);
    // INFORMES is as wide as the button at this size; a touch tighter it fits whole.
    fuente.setLetterSpacing(QFont::PercentageSpacing, 94);
    b->setFont(fuente);
    b->setGeometry(x, 20, 65, 65);
    b->setAutoRaise(false);
    // The active background is drawn flat: a background alone is only a tint
    // of the style's gradient. The border keeps the button's outline.
    b->setStyleSheet(
        "QToolButton { color: black; padding: 0px; } QToolButton:hover, QToolButton:pressed { background: #ADD8E6;"
        " border: 1px solid palette(dark); border-radius: 2px; }");
    return b;
}

void AppStore::check_valor_present() {
    mostrar_si_falla(insertar_datos_tabla(retenidos_.check_presentar.valor() ? ModeloArticulos::Orden::AntiguosPrimero
                                                                             : ModeloArticulos::Orden::NuevosPrimero));
}

void AppStore::check_valor_ordenar() {
    if (retenidos_.check_ordenar.valor())
        tabla_->sortby(ModeloArticulos::Columna::Familia, true);
    else
        mostrar_si_falla(insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
}

void AppStore::mostrar_si_falla(const store::Resultado<void>& refresco) {
    if (!refresco) mostrar_info(mensajes::NO_LEIDOS + mensajes::motivo(refresco.fallo()));
}

int mainapp(int argc, char** argv, bool base_recordada) {
    QApplication aplicacion(argc, argv);
    idioma::poner_espanol();
    estilo::registrar_fuentes();
    store::fijar_navegador(
        [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); });
    // A server's password that libpq does not find is asked for before the
    // window, and then whenever a new server asks for one.
    store::fijar_pedir_contrasena(pedir_contrasena);
    if (const store::Destino bd = store::destino(); bd.es_servidor()) (void)store::comprobar_destino(bd);
    const QString perdido = base_recordada ? dejar_archivo_perdido() : QString();
    try {
        AppStore ventana;
        if (!perdido.isEmpty()) ventana.anadir_info(perdido);
        ventana.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        QMessageBox::critical(nullptr, TITULO + "- error de inicio", QString::fromStdString(e.what()));
        return 1;
    }
}
