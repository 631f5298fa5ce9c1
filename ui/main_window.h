// The main window: toolbar, clock, article table, info panel and the values
// that the child windows' fields are bound to.
#pragma once

#include "tarvello_config.h"
#include "ui/article_table.h"
#include "ui/held_values.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QTextEdit;
class QToolButton;

inline const QString VERSION = QString(tarvello::VERSION) + " ";
inline const QString TITULO = "Tarvello " + VERSION;
// The maker's web site and the licence's legal text.
inline const QString WEB_FABRICANTE = "www.tarvello.example";
inline const QString URL_LICENCIA = "https://creativecommons.org/licenses/by-nc-nd/4.0/legalcode";

class AppStore : public QWidget {
    Q_OBJECT
public:
    // Builds the whole main window; throws std::runtime_error naming an image
    // file that is missing or cannot be read.
    AppStore();

    // Deletes everything in the info panel and writes the message at its start.
    void mostrar_info(const QString& mensaje);
    // Refills the article table; false when the query failed.
    bool insertar_datos_tabla(ModeloArticulos::Orden valor_check);

    // Held values.
    TextoRetenido* sfamilia = new TextoRetenido(this);
    TextoRetenido* suds = new TextoRetenido(this);
    TextoRetenido* nombre = new TextoRetenido(this);
    TextoRetenido* cantidad = new TextoRetenido(this);
    TextoRetenido* precio = new TextoRetenido(this);
    TextoRetenido* fbaja = new TextoRetenido(this);
    TextoRetenido* nombre_fam = new TextoRetenido(this);
    TextoRetenido* nombre_art_buscar = new TextoRetenido(this);
    MarcaRetenida* check_presentar = new MarcaRetenida(this);
    MarcaRetenida* check_ordenar = new MarcaRetenida(this);

    TablaArticulos* tabla = nullptr;
    QTextEdit* lblinfodown = nullptr;

    // Asks the system's browser to open the address; the outcome is not looked at.
    static void callback(const QString& url);

private:
    void frame_fecha_hora();
    void actualizar_frame_fecha_hora();
    QToolButton* boton_imagen(const QString& texto, const QString& imagen, int x);
    void check_valor_present();
    void check_valor_ordenar();

    QLabel* lbl_hora_ = nullptr;
    QLabel* lbl_fecha_ = nullptr;
};

// The program's entry: builds the main window and runs until it is closed.
int mainapp(int argc, char** argv);
