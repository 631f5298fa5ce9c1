// SELECCIONAR and BACKUP in the settings window: the database the program
// works on, chosen, checked on the database thread and remembered for the
// next start; and a copy of the database in use where the user says.
#include "tests/support/engines.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/real_faults.h"

#include "store/motivos.h"
#include "ui/database_dialog.h"
#include "ui/password_dialog.h"
#include "ui/worker.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using test_support::contenido;
using test_support::GuiTest;
using test_support::llega_a;
using Motor = test_support::Motor;

const std::string GUARDADO = "Datos guardados correctamente";
const QString NO_SE_PUEDE = "No se puede usar esta base de datos: ";

QString texto(const fs::path& ruta) { return QString::fromStdString(ruta.string()); }

// An environment variable set for the object's life.
class Entorno {
public:
    Entorno(const char* nombre, const std::string& valor) : nombre_(nombre) { ::setenv(nombre, valor.c_str(), 1); }
    ~Entorno() { ::unsetenv(nombre_); }
    Entorno(const Entorno&) = delete;
    Entorno& operator=(const Entorno&) = delete;

private:
    const char* nombre_;
};

// The test server's fields, as a shop owner would type them: its socket's
// folder, its port, the database and the role.
store::DatosServidor servidor_de_pruebas() {
    store::DatosServidor d =
        store::Destino{store::Destino::Motor::Servidor, test_support::uri_pruebas()}.datos_servidor().value_or(
            store::DatosServidor{});
    if (d.puerto.empty()) d.puerto = "5432";
    return d;
}

// The schema a test database of the server lives in: the search path its URI sets.
std::string opciones_de(const test_support::BaseDePrueba& base) {
    const store::DatosServidor datos = base.destino().datos_servidor().value_or(store::DatosServidor{});
    for (const auto& [clave, valor] : datos.otras)
        if (clave == "options") return valor;
    return {};
}

class SeleccionarTest : public GuiTest {
public:
    using GuiTest::boton;
    using GuiTest::hijo;

    static void escribir(QDialog* d, const char* campo, const QString& valor) {
        hijo<QLineEdit>(d, campo)->setText(valor);
    }
    static void elegir_servidor(QDialog* d, const store::DatosServidor& s) {
        hijo<QRadioButton>(d, "opcion_servidor")->click();
        escribir(d, "campo_equipo", QString::fromStdString(s.equipo));
        escribir(d, "campo_puerto", QString::fromStdString(s.puerto));
        escribir(d, "campo_base", QString::fromStdString(s.base));
        escribir(d, "campo_usuario", QString::fromStdString(s.usuario));
        hijo<QCheckBox>(d, "casilla_cifrada")->setChecked(s.cifrada);
    }

protected:
    void SetUp() override {
        GuiTest::SetUp();
        hijo<QToolButton>(app.get(), "boton_AJUSTES")->click();
        ajustes = ventana_titulada("Ajustes");
        ASSERT_NE(ajustes, nullptr);
    }

    // SELECCIONAR's dialog, open over the settings window.
    QDialog* seleccionar() {
        QTest::mouseClick(boton(ajustes, "SELECCIONAR"), Qt::LeftButton);
        // One that was closed may not be deleted yet.
        for (auto* d : ajustes->findChildren<QDialog*>("dialogo_base_datos"))
            if (d->isVisible()) return d;
        ADD_FAILURE() << "SELECCIONAR opened no dialog";
        return nullptr;
    }
    static QString estado(QDialog* d) { return hijo<QTextEdit>(d, "caja_estado")->toPlainText(); }
    static void aceptar(QDialog* d) { QTest::mouseClick(boton(d, "ACEPTAR"), Qt::LeftButton); }

    // A database file of its own holding one article.
    fs::path otra_base(const char* archivo, const std::string& articulo) {
        const fs::path ruta = dir.path() / archivo;
        const store::Destino antes = store::destino();
        store::fijar_destino({store::Destino::Motor::Archivo, ruta.string()});
        EXPECT_TRUE(store::crear_tablas());
        EXPECT_EQ(store::insertar_datos_art({"Bebidas", articulo, "5", "L", "1", "05-03-25", ""}), GUARDADO);
        store::fijar_destino(antes);
        return ruta;
    }
    QStringList nombres_tabla() const {
        QStringList nombres;
        for (int r = 0; r < app->tabla().modelo().rowCount(); ++r) nombres << app->tabla().modelo().texto(r, 2);
        return nombres;
    }
    fs::path archivo_ajustes() const { return dir.path() / "Tarvello" / "tarvello.conf"; }

    QWidget* ajustes = nullptr;
};

TEST_F(SeleccionarTest, OpensOnTheDatabaseInUseWithTheFocusOnItsKindWhereEnterDoesNothing) {
    QDialog* d = seleccionar();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Seleccionar base de datos");
    EXPECT_EQ(QRect(d->pos(), d->size()), QRect(520, 200, 560, 400));
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    auto* archivo = hijo<QRadioButton>(d, "opcion_archivo");
    EXPECT_TRUE(archivo->isChecked());
    EXPECT_EQ(hijo<QLineEdit>(d, "campo_archivo")->text(), texto(fs::canonical(dir.path()) / "stockdb.db"));
    EXPECT_EQ(hijo<QLineEdit>(d, "campo_puerto")->text(), "5432");
    for (const char* campo : {"campo_equipo", "campo_puerto", "campo_base", "campo_usuario"})
        EXPECT_FALSE(hijo<QLineEdit>(d, campo)->isEnabled()) << campo;
    EXPECT_EQ(d->focusWidget(), archivo);

    d->show();
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    QTest::keyClick(d->windowHandle(), Qt::Key_Return);
    QTest::keyClick(d->windowHandle(), Qt::Key_Enter);
    QTest::qWait(50);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(estado(d), "");
    EXPECT_EQ(store::destino(), store::Destino{});
    EXPECT_FALSE(fs::exists(archivo_ajustes()));
    // Choosing the other kind only opens its fields.
    hijo<QRadioButton>(d, "opcion_servidor")->click();
    EXPECT_TRUE(hijo<QLineEdit>(d, "campo_equipo")->isEnabled());
    EXPECT_FALSE(hijo<QLineEdit>(d, "campo_archivo")->isEnabled());
    EXPECT_EQ(store::destino(), store::Destino{});
}

TEST_F(SeleccionarTest, TakesAFileChosenInTheFileDialogAndWorksOnItFromThen) {
    const fs::path otra = otra_base("otra.db", "Agua de otra");
    QDialog* d = seleccionar();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(boton(d, "EXAMINAR"), Qt::LeftButton);
    auto* archivos = d->findChild<QFileDialog*>("dialogo_elegir_archivo");
    ASSERT_NE(archivos, nullptr);
    // Qt's own dialog, in the program's Spanish, not the desktop's.
    EXPECT_TRUE(archivos->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(archivos->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(archivos->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->text().remove('&'), "Abrir");
    archivos->selectFile(texto(otra));
    static_cast<QDialog*>(archivos)->accept();
    EXPECT_EQ(hijo<QLineEdit>(d, "campo_archivo")->text(), texto(otra));

    QPointer<QDialog> abierto = d;
    aceptar(d);
    EXPECT_TRUE(llega_a([&] { return abierto.isNull() || !abierto->isVisible(); }, true));
    EXPECT_EQ(info(), "Base de datos en uso: " + texto(otra));
    EXPECT_EQ(nombres_tabla(), QStringList{"Agua de otra"});
    EXPECT_EQ(store::destino(), (store::Destino{store::Destino::Motor::Archivo, otra.string()}));
    // The next action works on it.
    EXPECT_EQ(store::insertar_datos_art({"Bebidas", "Zumo", "1", "L", "2", "05-03-25", ""}), GUARDADO);
    EXPECT_TRUE(contenido(otra).find("Zumo") != std::string::npos);
    EXPECT_TRUE(contenido(dir.path() / "stockdb.db").find("Zumo") == std::string::npos);
}

// An empty database file gets the program's tables, as stockdb.db does at start-up.
TEST_F(SeleccionarTest, AnEmptyDatabaseFileGetsTheProgramsTables) {
    ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Agua", "5", "L", "1", "05-03-25", ""}), GUARDADO);
    ASSERT_TRUE(app->refrescar_tabla());
    test_support::write_file("vacia.db", "");
    QDialog* d = seleccionar();
    ASSERT_NE(d, nullptr);
    escribir(d, "campo_archivo", "vacia.db");
    aceptar(d);
    EXPECT_EQ(info(), "Base de datos en uso: " + texto(dir.path() / "vacia.db"));
    EXPECT_EQ(nombres_tabla(), QStringList{});
    EXPECT_EQ(test_support::consulta_texto("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              "Articulos|EntSal|Familia|sqlite_sequence");
}

TEST_F(SeleccionarTest, TakesAServerAndWorksOnItFromThen) {
    test_support::BaseDePrueba base(Motor::Servidor);
    ASSERT_TRUE(store::crear_tablas());
    ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Agua del servidor", "5", "L", "1", "05-03-25", ""}), GUARDADO);
    store::fijar_destino({});
    // The test's own schema on the test server, through libpq's environment:
    // the dialog has no field for it.
    Entorno esquema("PGOPTIONS", opciones_de(base));
    const store::DatosServidor s = servidor_de_pruebas();

    QDialog* d = seleccionar();
    ASSERT_NE(d, nullptr);
    elegir_servidor(d, s);
    aceptar(d);
    const QString uri =
        QString::fromStdString("postgresql://tarvello@/tarvello?host=" + s.equipo + "&port=" + s.puerto);
    EXPECT_EQ(info(), "Base de datos en uso: " + uri);
    EXPECT_EQ(nombres_tabla(), QStringList{"Agua del servidor"});
    EXPECT_EQ(store::destino(), (store::Destino{store::Destino::Motor::Servidor, uri.toStdString()}));

    // Opened again, it shows the server in use.
    d = seleccionar();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(hijo<QRadioButton>(d, "opcion_servidor")->isChecked());
    EXPECT_EQ(hijo<QLineEdit>(d, "campo_equipo")->text().toStdString(), s.equipo);
    EXPECT_EQ(hijo<QLineEdit>(d, "campo_puerto")->text().toStdString(), s.puerto);
    EXPECT_EQ(hijo<QLineEdit>(d, "campo_base")->text(), "tarvello");
    EXPECT_EQ(hijo<QLineEdit>(d, "campo_usuario")->text(), "tarvello");
    EXPECT_FALSE(hijo<QCheckBox>(d, "casilla_cifrada")->isChecked());
    QTest::mouseClick(boton(d, "CANCELAR"), Qt::LeftButton);
    EXPECT_EQ(store::destino().texto, uri.toStdString());
}

// Fills the dialog in; what it returns, a fault, lives as long as the test.
using Rellenar = std::function<std::shared_ptr<void>(QDialog*)>;

Rellenar archivo(const QString& ruta) {
    return [ruta](QDialog* d) -> std::shared_ptr<void> {
        SeleccionarTest::escribir(d, "campo_archivo", ruta);
        return nullptr;
    };
}

Rellenar servidor(const store::DatosServidor& datos) {
    return [datos](QDialog* d) -> std::shared_ptr<void> {
        SeleccionarTest::elegir_servidor(d, datos);
        return nullptr;
    };
}

struct Rechazo {
    const char* nombre;
    Rellenar rellenar;
    // What the dialog says after NO_SE_PUEDE; the folder is the test's working folder.
    std::function<QString(const fs::path&)> motivo;
};
void PrintTo(const Rechazo& r, std::ostream* os) { *os << r.nombre; }

class SeleccionRechazada : public SeleccionarTest, public ::testing::WithParamInterface<Rechazo> {};

// The dialog says why in Spanish and stays open; the database in use, the
// window and what the next start reads stay as they were.
TEST_P(SeleccionRechazada, SaysWhyAndChangesNothing) {
    ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Agua", "5", "L", "1", "05-03-25", ""}), GUARDADO);
    ASSERT_TRUE(app->refrescar_tabla());
    test_support::write_file("texto.db", "Esto no es una base de datos, sino una lista de la compra.\n");
    fs::create_directory("carpeta");
    const QString antes = info();
    QDialog* d = seleccionar();
    ASSERT_NE(d, nullptr);
    const std::shared_ptr<void> fallo = GetParam().rellenar(d);
    aceptar(d);
    EXPECT_EQ(estado(d), NO_SE_PUEDE + GetParam().motivo(fs::canonical(dir.path())));
    // Whole in its box: no line of it is cut off.
    auto* caja = hijo<QTextEdit>(d, "caja_estado");
    EXPECT_LE(caja->document()->size().height(), caja->viewport()->height());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(store::destino(), store::Destino{});
    EXPECT_EQ(info(), antes);
    EXPECT_EQ(nombres_tabla(), QStringList{"Agua"});
    EXPECT_FALSE(fs::exists(archivo_ajustes()));
    EXPECT_FALSE(fs::exists("falta.db"));
}

QString sin_servidor(const char* motivo) { return QString(store::TEXTO_SIN_SERVIDOR) + motivo; }

INSTANTIATE_TEST_SUITE_P(
    Casos, SeleccionRechazada,
    ::testing::Values(
        Rechazo{"NotADatabase", archivo("texto.db"),
                [](const fs::path&) { return QString("el archivo no es una base de datos"); }},
        Rechazo{"AMissingFile", archivo("falta.db"),
                [](const fs::path& aqui) { return "no existe " + texto(aqui / "falta.db"); }},
        Rechazo{"AFolder", archivo("carpeta"),
                [](const fs::path& aqui) { return texto(aqui / "carpeta") + " es una carpeta"; }},
        Rechazo{"NoFile", archivo("  "),
                [](const fs::path&) { return QString("falta el archivo de la base de datos"); }},
        Rechazo{"APortThatIsNoPort", servidor({"servidor.tienda", "70000", "tienda", "caja", false, {}}),
                [](const fs::path&) { return QString("el puerto debe ser un número entre 1 y 65535"); }},
        Rechazo{"NoServerThere", servidor({"/no/hay/servidor", "5432", "tarvello", "tarvello", false, {}}),
                [](const fs::path&) { return sin_servidor("el servidor no está en marcha o no acepta conexiones"); }},
        Rechazo{
            "EncryptionAskedOfAServerWithout",
            [](QDialog* d) -> std::shared_ptr<void> {
                auto sin_cifrado = std::make_shared<test_support::ServidorSinCifrado>();
                SeleccionarTest::elegir_servidor(
                    d, {"127.0.0.1", std::to_string(sin_cifrado->puerto()), "tarvello", "tarvello", true, {}});
                return sin_cifrado;
            },
            [](const fs::path&) { return sin_servidor("el servidor no admite conexiones cifradas y se han pedido"); }}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Counts the paints of any widget while `durante` holds.
struct Pinturas : QObject {
    explicit Pinturas(std::function<bool()> durante) : durante_(std::move(durante)) {}
    int vistas = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && durante_()) ++vistas;
        return false;
    }

private:
    std::function<bool()> durante_;
};

// A server whose machine hangs: the check gives up within libpq's 5 s, while
// the windows go on painting, and nothing changes.
TEST_F(SeleccionarTest, AServerThatDoesNotAnswerIsRefusedWithinSixSecondsWhileTheWindowsPaint) {
    test_support::ServidorMudo mudo;
    QDialog* d = seleccionar();
    ASSERT_NE(d, nullptr);
    elegir_servidor(d, {"127.0.0.1", std::to_string(mudo.puerto()), "tarvello", "tarvello", false, {}});
    Pinturas pinturas([&] { return estado(d) == "Comprobando la base de datos…"; });
    QTimer repintar;
    QObject::connect(&repintar, &QTimer::timeout, [&] { app->update(); });
    repintar.start(50);
    qApp->installEventFilter(&pinturas);
    const auto inicio = std::chrono::steady_clock::now();
    aceptar(d);
    const auto tardado = std::chrono::steady_clock::now() - inicio;
    qApp->removeEventFilter(&pinturas);
    EXPECT_LT(tardado, std::chrono::seconds(7));
    EXPECT_EQ(estado(d), NO_SE_PUEDE + sin_servidor("se ha agotado el tiempo de espera"));
    EXPECT_GT(pinturas.vistas, 10);
    EXPECT_EQ(store::destino(), store::Destino{});
    EXPECT_FALSE(fs::exists(archivo_ajustes()));
}

// What a next start reads: --bd when given, else the choice, else stockdb.db.
TEST_F(SeleccionarTest, TheChoiceIsTheNextStartsUnlessTheCommandLineNamesAnother) {
    const fs::path otra = otra_base("otra.db", "Agua de otra");
    QDialog* d = seleccionar();
    ASSERT_NE(d, nullptr);
    escribir(d, "campo_archivo", "otra.db");
    aceptar(d);
    ASSERT_EQ(store::destino().texto, otra.string());

    // A new run starts on the default until it reads what was chosen.
    app.reset();
    store::fijar_destino({});
    EXPECT_TRUE(fijar_base_de_inicio(std::nullopt));
    reiniciar();
    EXPECT_TRUE(info().endsWith("Gracias.\nBase de datos en uso: " + texto(otra))) << info().toStdString();
    EXPECT_EQ(nombres_tabla(), QStringList{"Agua de otra"});

    const fs::path orden = otra_base("orden.db", "Agua de la orden");
    app.reset();
    EXPECT_FALSE(fijar_base_de_inicio(store::Destino{store::Destino::Motor::Archivo, orden.string()}));
    reiniciar();
    EXPECT_TRUE(info().endsWith("Gracias.\nBase de datos en uso: " + texto(orden))) << info().toStdString();
    EXPECT_EQ(nombres_tabla(), QStringList{"Agua de la orden"});
    // The command line's database is for its run only.
    EXPECT_TRUE(fijar_base_de_inicio(std::nullopt));
    EXPECT_EQ(store::destino().texto, otra.string());
}

// The chosen file on a disk not mounted yet: the program does not make an
// empty database in its place, and says what it works on instead.
TEST_F(SeleccionarTest, AChosenFileThatIsGoneIsNotMadeAnewAndTheWindowSaysSo) {
    const fs::path otra = otra_base("otra.db", "Agua de otra");
    QDialog* d = seleccionar();
    ASSERT_NE(d, nullptr);
    escribir(d, "campo_archivo", texto(otra));
    aceptar(d);
    fs::remove(otra);
    store::fijar_destino({});
    EXPECT_TRUE(fijar_base_de_inicio(std::nullopt));
    EXPECT_EQ(dejar_archivo_perdido(),
              "No se encuentra la base de datos elegida en Ajustes, " + texto(otra) + ": se trabaja en stockdb.db");
    EXPECT_EQ(store::destino(), store::Destino{});
    EXPECT_FALSE(fs::exists(otra));
    // A file that is there changes nothing.
    store::fijar_destino({store::Destino::Motor::Archivo, (dir.path() / "stockdb.db").string()});
    EXPECT_EQ(dejar_archivo_perdido(), "");
    EXPECT_EQ(store::destino().texto, (dir.path() / "stockdb.db").string());
}

// Answers the password dialog when it shows, as the user would, `demora`
// after: types the password and presses ACEPTAR. A dialog that does not
// close for that is hidden all the same five seconds later, so that the
// test fails rather than hangs.
class Respuesta : public QObject {
public:
    explicit Respuesta(QString contrasena, std::chrono::milliseconds demora = {})
        : contrasena_(std::move(contrasena)), demora_(demora) {
        QObject::connect(&reloj_, &QTimer::timeout, this, [this] { mirar(); });
        reloj_.start(20);
    }
    int preguntas = 0;
    QString titulo, texto, nombre_campo;

private:
    void mirar() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialogo = qobject_cast<DialogoContrasena*>(w);
            if (!dialogo || !dialogo->isVisible()) continue;
            const auto ahora = std::chrono::steady_clock::now();
            if (dialogo != visto_) {
                visto_ = dialogo;
                visto_en_ = ahora;
                respondido_ = false;
                ++preguntas;
                titulo = dialogo->windowTitle();
                texto = dialogo->findChild<QLabel*>("lbl_servidor")->text();
                nombre_campo = dialogo->findChild<QLineEdit*>("campo_contrasena")->accessibleName();
                EXPECT_EQ(dialogo->findChild<QLineEdit*>("campo_contrasena")->echoMode(), QLineEdit::Password);
            }
            if (ahora - visto_en_ > demora_ + std::chrono::seconds(5)) dialogo->hide();
            if (respondido_ || ahora - visto_en_ < demora_) return;
            respondido_ = true;
            // Through the dialog's window, as the window system gives the user's input.
            for (const QChar c : contrasena_) QTest::keyClick(dialogo->windowHandle(), c.toLatin1());
            QPushButton* aceptar = SeleccionarTest::boton(dialogo, "ACEPTAR");
            QTest::mouseClick(dialogo->windowHandle(), Qt::LeftButton, {},
                              aceptar->mapTo(dialogo, aceptar->rect().center()));
            return;
        }
        visto_ = nullptr;
    }

    QString contrasena_;
    std::chrono::milliseconds demora_;
    QTimer reloj_;
    QPointer<QDialog> visto_;
    std::chrono::steady_clock::time_point visto_en_;
    bool respondido_ = false;
};

// A server's role that libpq finds no password for (the test server's
// tarvello_clave, whose password is "clave"), with rights on the test's schema.
class ConContrasena : public SeleccionarTest {
protected:
    void SetUp() override {
        SeleccionarTest::SetUp();
        // Made once the window works on its file: its tables are for tarvello_clave to make.
        base = std::make_unique<test_support::BaseDePrueba>(Motor::Servidor);
        const std::string opciones = opciones_de(*base);
        base->servidor("GRANT USAGE, CREATE ON SCHEMA " + opciones.substr(opciones.find('=') + 1) +
                       " TO tarvello_clave");
        store::fijar_destino({});
        esquema = std::make_unique<Entorno>("PGOPTIONS", opciones);
        sin_archivo = std::make_unique<Entorno>("PGPASSFILE", (dir.path() / "ninguno").string());
        store::fijar_pedir_contrasena(pedir_contrasena);
        servidor = servidor_de_pruebas();
        servidor.usuario = "tarvello_clave";
        uri = QString::fromStdString("postgresql://tarvello_clave@/tarvello?host=" + servidor.equipo +
                                     "&port=" + servidor.puerto);
    }
    void TearDown() override {
        store::fijar_pedir_contrasena({});
        SeleccionarTest::TearDown();
    }

    std::unique_ptr<test_support::BaseDePrueba> base;
    std::unique_ptr<Entorno> esquema, sin_archivo;
    store::DatosServidor servidor;
    QString uri;
};

// The check asks for the password on the window's thread, and the store
// keeps it for the run; nothing writes it.
TEST_F(ConContrasena, IsAskedInADialogKeptForTheRunAndNeverWritten) {
    QDialog* d = seleccionar();
    ASSERT_NE(d, nullptr);
    elegir_servidor(d, servidor);
    {
        Respuesta mala("otra");
        aceptar(d);
        EXPECT_EQ(mala.preguntas, 1);
        EXPECT_EQ(mala.titulo, "Contraseña de la base de datos");
        EXPECT_EQ(mala.texto, "Contraseña de la base de datos\n" + uri);
        EXPECT_EQ(mala.nombre_campo, "Contraseña");
    }
    EXPECT_EQ(estado(d), NO_SE_PUEDE + sin_servidor("el usuario o la contraseña no son válidos"));
    EXPECT_EQ(store::destino(), store::Destino{});
    {
        Respuesta buena("clave");
        aceptar(d);
        EXPECT_EQ(buena.preguntas, 1);
        EXPECT_EQ(info(), "Base de datos en uso: " + uri);
        // Another connection, the table's, asks nothing more.
        EXPECT_TRUE(app->refrescar_tabla());
        EXPECT_EQ(buena.preguntas, 1);
    }
    EXPECT_EQ(store::destino().texto, uri.toStdString());
    const std::string recordado = test_support::read_file(archivo_ajustes());
    EXPECT_NE(recordado.find("tarvello_clave@"), std::string::npos) << recordado;
    for (const char* contrasena : {"password", "=clave", ":clave"})
        EXPECT_EQ(recordado.find(contrasena), std::string::npos) << recordado;
}

// Asked in the middle of an action, the password dialog keeps the input
// while the action's progress dialog, modal, would show over it.
TEST_F(ConContrasena, AskedDuringAnActionKeepsTheInputOverItsProgressDialog) {
    DialogoProgreso::fijar_demora(std::chrono::milliseconds(100));
    const store::Destino destino = *store::Destino::de_servidor(servidor);
    Respuesta respuesta("clave", std::chrono::milliseconds(600));
    store::Resultado<void> comprobado;
    {
        DialogoProgreso progreso(app.get(), "Comprobando…");
        comprobado = trabajo::esperar([&] { return store::comprobar_destino(destino); });
    }
    EXPECT_TRUE(comprobado) << comprobado.fallo().mensaje;
    EXPECT_EQ(respuesta.preguntas, 1);
}

}  // namespace
