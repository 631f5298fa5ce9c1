#include "ui/main_window.h"

#include "store/catalogo.h"
#include "store/stock_db.h"
#include "ui/families.h"
#include "ui/monthly_report.h"
#include "ui/new_article.h"
#include "ui/search_edit.h"
#include "ui/settings.h"
#include "ui/styles.h"
#include "ui/support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <iostream>
#include <stdexcept>

namespace {

const QString CARPETA_IMAGENES = "imagenes/";

QPixmap cargar_imagen(const QString& archivo) {
    QPixmap imagen;
    if (!imagen.load(CARPETA_IMAGENES + archivo))
        throw std::runtime_error(("No se puede leer la imagen " + CARPETA_IMAGENES + archivo).toStdString());
    return imagen;
}

// A label that opens a web address when pressed with the left button.
class Enlace : public QLabel {
public:
    Enlace(QWidget* padre, QString url) : QLabel(padre), url_(std::move(url)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) AppStore::callback(url_);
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

    store::crear_tablas();
    store::crear_indices();

    frame_fecha_hora();
    QTimer::singleShot(1000, this, &AppStore::actualizar_frame_fecha_hora);

    auto* titulo = estilo::etiqueta(this, TITULO, 990, 30);
    titulo->setFont(estilo::fuente("calibri", 20, true));
    titulo->adjustSize();

    connect(boton_imagen("FAMILIA", "familias.png", 50), &QToolButton::clicked, this, [this] { familia(*this); });
    connect(boton_imagen("ARTÍCULO", "articulo_nuevo.png", 150), &QToolButton::clicked, this,
            [this] { articulo(*this); });
    connect(boton_imagen("BUSCAR", "buscar.png", 250), &QToolButton::clicked, this, [this] { buscar(*this); });
    connect(boton_imagen("INFORMES", "informes.png", 350), &QToolButton::clicked, this, [this] { informes(*this); });
    connect(boton_imagen("AJUSTES", "ajustes.png", 450), &QToolButton::clicked, this, [this] { ajustes(*this); });
    connect(boton_imagen("SOPORTE", "web.png", 550), &QToolButton::clicked, this, [this] { soporte(*this); });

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
    vincular(casilla_presentar, check_presentar);
    vincular(casilla_ordenar, check_ordenar);
    connect(casilla_presentar, &QCheckBox::toggled, this, &AppStore::check_valor_present);
    connect(casilla_ordenar, &QCheckBox::toggled, this, &AppStore::check_valor_ordenar);

    auto* panel_tabla = estilo::panel(this, 50, 120, 1180, 475, 1, estilo::GRIS_CLARO);
    estilo::fijar_estilo_encabezados();
    tabla = new TablaArticulos(panel_tabla);
    tabla->sortby(ModeloArticulos::Columna::Familia, true);  // sorts nothing yet; arms FAMILIA for ascending
    bool tabla_leida = insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero);

    lblinfodown = estilo::caja_texto(this, "lblinfodown", "Información", 50, 670, 147, 4);
    QString bienvenida = "Bienvenido a " + TITULO + "\nPara soporte o reporte de fallos, visitar: " + WEB_FABRICANTE +
                         " o usar el botón de Soporte. Gracias.";
    // Start-up goes on with an empty table, but says why it is empty.
    if (!tabla_leida) bienvenida += "\nNo se han podido leer los artículos de la base de datos.";
    mostrar_info(bienvenida);

    auto* insignia = new Enlace(this, URL_LICENCIA);
    insignia->setObjectName("insignia_licencia");
    insignia->setAccessibleName("Licencia Creative Commons BY-NC-ND");
    insignia->setPixmap(cargar_imagen("by-nc-nd-eu-102.png"));
    insignia->move(1150, 790);
    insignia->adjustSize();

    QString anio = "20" + QString::fromStdString(store::fecha()).right(2);
    auto* aviso = new Enlace(this, "https://" + WEB_FABRICANTE);
    aviso->setObjectName("aviso");
    aviso->setText("© " + anio + " Tarvello · " + WEB_FABRICANTE + " · Licencia CC BY-NC-ND 4.0");
    estilo::fijar_color_texto(aviso, estilo::AZUL);
    aviso->move(350, 790);
    aviso->adjustSize();
}

void AppStore::mostrar_info(const QString& mensaje) { estilo::escribir(lblinfodown, mensaje); }

bool AppStore::insertar_datos_tabla(ModeloArticulos::Orden valor_check) {
    return tabla->insertar_datos_tabla(valor_check);
}

void AppStore::callback(const QString& url) { store::abrir_web(url.toStdString()); }

void AppStore::frame_fecha_hora() {
    auto* reloj = estilo::panel(this, 995, 70, 235, 32, 1, estilo::AZUL_CLARO);
    reloj->setObjectName("frame_fecha_hora");
    lbl_hora_ = new QLabel(reloj);
    lbl_hora_->setObjectName("lbl_hora");
    lbl_fecha_ = new QLabel(reloj);
    lbl_fecha_->setObjectName("lbl_fecha");
    lbl_hora_->move(30, 1);
    lbl_fecha_->move(130, 1);
    for (QLabel* l : {lbl_hora_, lbl_fecha_}) {
        l->setFont(estilo::fuente("digital-7", 12));
        estilo::fijar_fondo(l, estilo::AZUL_CLARO);
    }
    lbl_hora_->setText(QString::fromStdString(store::hora()));
    lbl_fecha_->setText(QString::fromStdString(store::fecha()));
    lbl_hora_->adjustSize();
    lbl_fecha_->adjustSize();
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
    b->setStyleSheet(
        "QToolButton { color: black; padding: 0px; } QToolButton:hover, QToolButton:pressed { background: #ADD8E6; }");
    return b;
}

void AppStore::check_valor_present() {
    insertar_datos_tabla(check_presentar->valor() ? ModeloArticulos::Orden::AntiguosPrimero
                                                  : ModeloArticulos::Orden::NuevosPrimero);
}

void AppStore::check_valor_ordenar() {
    if (check_ordenar->valor())
        tabla->sortby(ModeloArticulos::Columna::Familia, true);
    else
        insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero);
}

int mainapp(int argc, char** argv) {
    QApplication aplicacion(argc, argv);
    estilo::registrar_fuentes();
    store::fijar_navegador(
        [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); });
    try {
        AppStore ventana;
        ventana.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        QMessageBox::critical(nullptr, TITULO + "- error de inicio", QString::fromStdString(e.what()));
        return 1;
    }
}
