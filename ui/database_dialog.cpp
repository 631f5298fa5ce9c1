/*
 * Lets the user choose between a database file and a PostgreSQL server, and settles which database
 * the program starts on. The dialog fills its fields from the current destination; ACEPTAR turns
 * them back into one, tests it, saves its text in the settings and hands it to principal_, in that
 * order. fijar_base_de_inicio reads the same saved text back, and dejar_archivo_perdido falls back
 * to the default destination when the chosen file is not there.
 */
#include "ui/database_dialog.h"

#include "ui/messages.h"
#include "ui/styles.h"
#include "ui/worker.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTextEdit>
#include <filesystem>

namespace {

const QString NO_SE_PUEDE = "No se puede usar esta base de datos: ";
// Written by aceptar and read by fijar_base_de_inicio; under another key the user's saved choice
// would no longer be found.
const char* const CLAVE = "base_de_datos";

// ~/.config/Tarvello/tarvello.conf, whatever the application object says:
// the command line reads it before there is one.
QSettings ajustes() { return QSettings("Tarvello", "tarvello"); }

QLineEdit* campo(QWidget* padre, const char* rotulo, const char* nombre, int y, int caracteres) {
    return estilo::campo(estilo::etiqueta(padre, rotulo, 60, y + 3), nombre, 170, y, caracteres);
}

QString texto(const std::string& t) { return QString::fromStdString(t); }
std::string texto(const QLineEdit* campo) { return campo->text().trimmed().toStdString(); }

}  // namespace

DialogoBaseDatos::DialogoBaseDatos(QWidget* padre, Principal& principal) : QDialog(padre), principal_(principal) {
    setObjectName("dialogo_base_datos");
    setWindowTitle("Seleccionar base de datos");
    // The dialog frees itself once closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(560, 400);
    move(520, 200);
    preparar_ventana(this, true);

    opcion_archivo_ = new QRadioButton("Archivo de base de datos", this);
    opcion_archivo_->setObjectName("opcion_archivo");
    opcion_archivo_->move(30, 20);
    archivo_ = campo(this, "Archivo", "campo_archivo", 52, 32);
    auto* examinar = estilo::boton(this, "EXAMINAR", 440, 50, 9);
    examinar_ = examinar;

    opcion_servidor_ = new QRadioButton("Servidor PostgreSQL", this);
    opcion_servidor_->setObjectName("opcion_servidor");
    opcion_servidor_->move(30, 100);
    equipo_ = campo(this, "Equipo", "campo_equipo", 132, 32);
    puerto_ = campo(this, "Puerto", "campo_puerto", 167, 6);
    base_ = campo(this, "Base de datos", "campo_base", 202, 32);
    usuario_ = campo(this, "Usuario", "campo_usuario", 237, 32);
    cifrada_ = new QCheckBox("Exigir conexión cifrada", this);
    cifrada_->setObjectName("casilla_cifrada");
    cifrada_->move(170, 272);
    for (QWidget* w : std::initializer_list<QWidget*>{opcion_archivo_, opcion_servidor_, cifrada_}) w->adjustSize();

    // The reason's words kept whole; a long path in it cut at any character.
    estado_ = estilo::caja_texto(this, "caja_estado", "Comprobación de la base de datos", 30, 300, 62, 3);
    estado_->setReadOnly(true);
    estado_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    auto* aceptar = estilo::boton(this, "ACEPTAR", 300, 362, 10);
    auto* cancelar = estilo::boton(this, "CANCELAR", 430, 362, 10);
    // No button acts on Enter unless it has the focus, as in every window.
    for (QPushButton* b : {examinar, aceptar, cancelar}) b->setAutoDefault(false);
    connect(examinar, &QPushButton::clicked, this, &DialogoBaseDatos::examinar);
    connect(aceptar, &QPushButton::clicked, this, &DialogoBaseDatos::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // One connection covers both buttons: they share a parent, so checking either one unchecks the
    // other and toggles this one.
    connect(opcion_archivo_, &QRadioButton::toggled, this, &DialogoBaseDatos::mostrar_tipo);

    const store::Destino actual = store::destino();
    // Stays for a file destination and for a server saved without a port.
    puerto_->setText("5432");
    if (const std::optional<store::DatosServidor> servidor = actual.datos_servidor()) {
        equipo_->setText(texto(servidor->equipo));
        if (!servidor->puerto.empty()) puerto_->setText(texto(servidor->puerto));
        base_->setText(texto(servidor->base));
        usuario_->setText(texto(servidor->usuario));
        cifrada_->setChecked(servidor->cifrada);
        // Has no field in the dialog; elegido passes it on unchanged, or accepting would lose it.
        otras_ = servidor->otras;
        opcion_servidor_->setChecked(true);
    } else {
        archivo_->setText(QFileInfo(texto(actual.texto)).absoluteFilePath());
        opcion_archivo_->setChecked(true);
    }
    // Needed for a server: checking its button leaves opcion_archivo_ unchecked as it was, so
    // toggled does not fire and the file fields would stay enabled.
    mostrar_tipo();
    // Choosing a kind changes nothing until ACEPTAR.
    (opcion_archivo_->isChecked() ? opcion_archivo_ : opcion_servidor_)->setFocus();
}

void DialogoBaseDatos::mostrar_tipo() {
    const bool archivo = opcion_archivo_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{archivo_, examinar_}) w->setEnabled(archivo);
    for (QWidget* w : std::initializer_list<QWidget*>{equipo_, puerto_, base_, usuario_, cifrada_})
        w->setEnabled(!archivo);
}

void DialogoBaseDatos::examinar() {
    QFileDialog* dialogo = estilo::dialogo_archivo(
        this, "dialogo_elegir_archivo", "Elegir el archivo de la base de datos",
        QFileInfo(archivo_->text()).absolutePath(), "Bases de datos (*.db *.sqlite *.sqlite3);;Todos los archivos (*)");
    dialogo->setFileMode(QFileDialog::ExistingFile);
    connect(dialogo, &QFileDialog::fileSelected, this, [this](const QString& ruta) {
        archivo_->setText(ruta);
        opcion_archivo_->setChecked(true);
    });
    // Returns at once; the lambda above runs only if a file is picked, so cancelling leaves both
    // path and kind as they were.
    dialogo->open();
}

store::Resultado<store::Destino> DialogoBaseDatos::elegido() const {
    if (opcion_servidor_->isChecked())
        return store::Destino::de_servidor(
            {texto(equipo_), texto(puerto_), texto(base_), texto(usuario_), cifrada_->isChecked(), otras_});
    if (archivo_->text().trimmed().isEmpty()) return store::Fallo{"falta el archivo de la base de datos"};
    // An absolute path still names the same file when the program next starts from another folder.
    return store::Destino{store::Destino::Motor::Archivo,
                          QFileInfo(archivo_->text().trimmed()).absoluteFilePath().toStdString()};
}

void DialogoBaseDatos::decir(const QString& texto) { estilo::escribir(estado_, texto); }

void DialogoBaseDatos::aceptar() {
    const store::Resultado<store::Destino> destino = elegido();
    if (!destino) return decir(NO_SE_PUEDE + mensajes::motivo(destino.fallo()));
    // A server that does not answer takes its few seconds there, while the windows paint.
    decir("Comprobando la base de datos…");
    // Tested before anything is saved or switched: on failure the dialog stays open with the
    // reason, and the saved choice is unchanged. The lambda holds its own copy of the destination.
    const store::Resultado<void> comprobado = trabajo::esperar([d = *destino] { return store::comprobar_destino(d); });
    if (!comprobado) return decir(NO_SE_PUEDE + mensajes::motivo(comprobado.fallo()));
    ajustes().setValue(CLAVE, texto(destino->texto));
    principal_.usar_base_datos(*destino);
    accept();
}

// True only when the remembered text was read as a destination; false when the command line chose,
// or when the default took its place.
bool fijar_base_de_inicio(const std::optional<store::Destino>& de_la_orden) {
    if (de_la_orden) {
        store::fijar_destino(*de_la_orden);
        return false;
    }
    const QString recordada = ajustes().value(CLAVE).toString();
    store::Resultado<store::Destino> destino = store::Destino::de_texto(recordada.toStdString());
    store::fijar_destino(destino ? *destino : store::Destino{});
    return static_cast<bool>(destino);
}

// Gives empty text when nothing changed. The settings are not touched, so the remembered choice is
// still there at the next start.
QString dejar_archivo_perdido() {
    // A copy, so the message can still name the old path after the destination is replaced.
    const store::Destino elegido = store::destino();
    if (elegido.es_servidor()) return {};
    const bool esta = trabajo::esperar([&] {
        std::error_code ec;
        // With an error code, exists gives false instead of throwing, so a path that cannot be
        // examined counts as lost too.
        return std::filesystem::exists(elegido.texto, ec);
    });
    if (esta) return {};
    store::fijar_destino({});
    return "No se encuentra la base de datos elegida en Ajustes, " + texto(elegido.texto) + ": se trabaja en " +
           store::ARCHIVO_BD;
}
