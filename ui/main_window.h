// The main window: toolbar, clock, article table, info panel and the values
// that the child windows' fields are bound to.
#pragma once

#include "tarvello_config.h"
#include "ui/article_table.h"
#include "ui/held_values.h"
#include "ui/principal.h"

#include <QWidget>

class QLabel;
class QTextEdit;
class QToolButton;

inline const QString VERSION = QString(tarvello::VERSION) + " ";
inline const QString TITULO = "Tarvello " + VERSION;
// The licence's legal text.
inline const QString URL_LICENCIA = "https://creativecommons.org/licenses/by-nc-nd/4.0/legalcode";

class AppStore : public QWidget, public Principal {
    Q_OBJECT
public:
    // Builds the whole main window; throws std::runtime_error naming an image
    // file that is missing or cannot be read.
    AppStore();
    ~AppStore() override;

    // The toolbar's buttons: each opens a new window of its kind.
    QWidget* familia();
    QWidget* articulo();
    QWidget* buscar();
    QWidget* informes();
    QWidget* ajustes();
    QWidget* soporte();

    // Refills the article table; fails when the query failed.
    store::Resultado<void> insertar_datos_tabla(ModeloArticulos::Orden valor_check);
    TablaArticulos& tabla() { return *tabla_; }

    void mostrar_info(const QString& mensaje) override;
    store::Resultado<void> refrescar_tabla() override;
    void vaciar_tabla() override;
    void usar_base_datos(const store::Destino& destino) override;
    // Adds a line to what the info panel shows.
    void anadir_info(const QString& linea);
    ValoresRetenidos& retenidos() override { return retenidos_; }
    QWidget* ventana() override { return this; }

    // Asks the system's browser to open the address; the outcome is not looked at.
    static void callback(const QString& url);

private:
    template <class V>
    QWidget* abrir();
    // On a file of an earlier version, once the window shows: builds the
    // indexes behind the progress dialog, then refreshes the table.
    void preparar_indices();
    // Refills the article table; the info panel adds why it could not.
    void refrescar_o_avisar();
    void frame_fecha_hora();
    void actualizar_frame_fecha_hora();
    QToolButton* boton_imagen(const QString& texto, const QString& imagen, int x);
    void check_valor_present();
    void check_valor_ordenar();
    // A refresh of the check boxes has no message of its own but its failure.
    void mostrar_si_falla(const store::Resultado<void>& refresco);

    ValoresRetenidos retenidos_;
    TablaArticulos* tabla_ = nullptr;
    QTextEdit* lblinfodown_ = nullptr;
    QLabel* lbl_hora_ = nullptr;
    QLabel* lbl_fecha_ = nullptr;
};

// The program's entry: builds the main window and runs until it is closed.
// `base_recordada`: the run works on the database chosen in an earlier run.
int mainapp(int argc, char** argv, bool base_recordada);
