// Real faults met by every action of the windows: the info panel and the
// numbered diagnostics on standard output say why in Spanish, never in the
// engine's or the system's English.
#include "tests/ui/search_fixture.h"

#include "store/csv_exchange.h"
#include "tests/support/real_faults.h"

#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::BusquedaTest;

// Crosses a table of faults with a table of actions and runs one test for each pair that the fault
// lists. A test stores some data, moves the program to another folder if the fault asks for it,
// opens the action's window, and only then sets the fault up and presses the button. It then
// checks the info panel, or standard output for an action that reports nowhere else, for the
// Spanish reason. The order matters: windows are opened and filled while the database still works,
// so it is the pressed button that meets the fault.
class FailureReasonsTest;

// One row of the action table. When `preparar` returns null there is no window to press in, and
// the test restarts the program instead, leaving `boton` unused.
struct Accion {
    const char* nombre;
    // Opens the action's window and fills it in, before the fault.
    std::function<QWidget*(FailureReasonsTest&)> preparar;
    QString boton;
    // How the info panel's text may begin; none for an action that tells its
    // failure on standard output only.
    QStringList prefijos;
};

// One row of the fault table. `provocar` and `lugar` return an owner of unspecified type, whose
// destructor undoes the fault or the place; null means there is nothing to undo.
struct Falta {
    const char* nombre;
    // Sets the fault up; what it returns keeps it until the end.
    std::function<std::shared_ptr<void>(FailureReasonsTest&)> provocar;
    // Words that must tell it.
    QString motivo;
    // Names are matched exactly against `Accion::nombre`. A misspelt one gives no error, its case
    // is just never generated.
    std::set<std::string> acciones;
    // Moves the work, before the windows open, to where the fault can happen.
    std::function<std::shared_ptr<void>(FailureReasonsTest&)> lugar = {};
};

struct Caso {
    Falta falta;
    Accion accion;
};

// GoogleTest finds this by its name and prints the pair instead of the raw bytes of the parameter.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.falta.nombre << " " << c.accion.nombre; }

class FailureReasonsTest : public BusquedaTest, public testing::WithParamInterface<Caso> {
public:
    QWidget* settings() {
        hijo<QToolButton>(app.get(), "boton_AJUSTES")->click();
        return ventana_titulada("Ajustes");
    }
    // `entrada` goes into the stock entry box: CONFIRMAR passes "5" to have a movement to
    // register, the others leave it empty.
    QWidget* search_with(const char* entrada) {
        QWidget* v = abrir();
        buscar_texto(v, "Agua");
        campo(v, "box_entrada_es")->setText(entrada);
        // The suggestion list's names too are read before the fault.
        EXPECT_TRUE(test_support::lecturas_hechas());
        return v;
    }
    QWidget* new_article() {
        QWidget* v = app->articulo();
        hijo<QLineEdit>(v, "campo_nombre")->setText("Zumo");
        hijo<QLineEdit>(v, "campo_cantidad")->setText("3");
        hijo<QLineEdit>(v, "campo_precio")->setText("2.5");
        return v;
    }
    // The article name is set before the button opens the window.
    QWidget* report() {
        app->retenidos().nombre_art_buscar.fijar("Agua");
        hijo<QToolButton>(app.get(), "boton_INFORMES")->click();
        return ventana_titulada("Informes de entradas y salidas de articulos");
    }
    void restart() { reiniciar(); }
    // Starts the program afresh in `carpeta`, with the data it had.
    void move_to(const fs::path& carpeta) {
        // The program is closed before its database file is copied. The file names and `carpeta`
        // may be relative, so the working folder changes only after the copies; the restart then
        // opens the copied database. `copy_file` throws if the source is absent, so the import
        // file must be written before this is called.
        app.reset();
        fs::copy_file(store::ARCHIVO_BD, carpeta / store::ARCHIVO_BD);
        fs::copy_file(store::ARCHIVO_IMPORTACION, carpeta / store::ARCHIVO_IMPORTACION);
        test_support::copy_images(carpeta);
        fs::current_path(carpeta);
        reiniciar();
    }
};

const QString BLOQUEADA = store::TEXTO_BLOQUEADA;
// Shared by the three actions that may stop at their backup, before touching any data.
const QString SIN_COPIA = "No se ha hecho nada: no se ha podido guardar la copia de seguridad: ";

// Several prefixes mean that the fault may stop the action at different steps. BORRAR, for
// example, may fail at its backup or at the deletion itself, and either beginning is accepted.
const std::vector<Accion>& acciones() {
    static const std::vector<Accion> a = {
        {"GUARDAR", &FailureReasonsTest::new_article, "GUARDAR", {"Artículo "}},
        {"MODIFICAR",
         [](FailureReasonsTest& t) { return t.search_with(""); },
         "MODIFICAR",
         {"Error al actualizar el artículo: "}},
        {"CONFIRMAR",
         [](FailureReasonsTest& t) { return t.search_with("5"); },
         "CONFIRMAR",
         {"No se ha registrado el movimiento: "}},
        {"DAR_DE_BAJA",
         [](FailureReasonsTest& t) { return t.search_with(""); },
         "DAR DE BAJA",
         {"Error al borrar el artículo: "}},
        {"BUSCAR", [](FailureReasonsTest& t) { return t.search_with(""); }, "BUSCAR", {}},
        {"IMPORTAR", &FailureReasonsTest::settings, "IMPORTAR", {SIN_COPIA, "Error 13: "}},
        {"EXPORTAR", &FailureReasonsTest::settings, "EXPORTAR", {"No se ha podido exportar: "}},
        {"BORRAR", &FailureReasonsTest::settings, "BORRAR", {SIN_COPIA, "No se han podido borrar los artículos: "}},
        {"BORRAR_BD",
         &FailureReasonsTest::settings,
         "BORRAR BD",
         {SIN_COPIA, "No se ha podido borrar la base de datos: "}},
        {"EXPORTAR_MOVIMIENTOS",
         &FailureReasonsTest::report,
         "EXPORTAR (Excel)",
         {"No se ha podido exportar: ", "No se ha podido buscar el artículo: "}},
        // No button: the program started afresh on the fault.
        {"ARRANQUE", [](FailureReasonsTest&) { return static_cast<QWidget*>(nullptr); }, "", {"Bienvenido a "}},
    };
    return a;
}

std::shared_ptr<void> en_bucle(std::initializer_list<const char*> archivos) {
    for (const char* archivo : archivos) {
        // Frees the name for the link. An absent file is no error here, so files that have not
        // been written yet can be listed too.
        fs::remove(archivo);
        test_support::bucle_de_enlaces(archivo);
    }
    return nullptr;
}

const std::vector<Falta>& faltas() {
    static const std::vector<Falta> f = {
        {"ReadOnlyFile",
         [](FailureReasonsTest&) { return std::make_shared<test_support::SoloLectura>(store::ARCHIVO_BD); },
         "la base de datos es de solo lectura",
         {"GUARDAR", "MODIFICAR", "CONFIRMAR", "DAR_DE_BAJA", "IMPORTAR", "BORRAR"}},
        {"ReadOnlyFolder",
         [](FailureReasonsTest&) {
             return std::make_shared<test_support::SoloLectura>(fs::current_path(), store::ARCHIVO_BD);
         },
         "el disco es de solo lectura",
         {"GUARDAR", "MODIFICAR", "CONFIRMAR", "DAR_DE_BAJA", "IMPORTAR", "EXPORTAR", "BORRAR", "BORRAR_BD",
          "EXPORTAR_MOVIMIENTOS"}},
        {"FullDisk",
         [](FailureReasonsTest&) {
             // By now `lugar` has made the small disk the working folder, so that disk is the one
             // filled.
             test_support::llenar_disco(fs::current_path());
             return std::shared_ptr<void>();
         },
         "lleno",
         {"GUARDAR", "MODIFICAR", "CONFIRMAR", "DAR_DE_BAJA", "IMPORTAR", "EXPORTAR", "BORRAR", "BORRAR_BD",
          "EXPORTAR_MOVIMIENTOS"},
         [](FailureReasonsTest& t) -> std::shared_ptr<void> {
             // The disk must exist before `move_to` copies into it, and the returned pointer keeps
             // it until the test body ends.
             auto disco = std::make_shared<test_support::DiscoPequeno>("disco", "4m");
             t.move_to("disco");
             return disco;
         }},
        {"NotADatabase",
         [](FailureReasonsTest&) {
             // SQLite recognises its files by their header, which a run of 'x' lacks.
             test_support::write_file(store::ARCHIVO_BD, std::string(4096, 'x'));
             return std::shared_ptr<void>();
         },
         "no es una base de datos",
         {"GUARDAR", "MODIFICAR", "CONFIRMAR", "DAR_DE_BAJA", "BUSCAR", "IMPORTAR", "EXPORTAR", "BORRAR", "BORRAR_BD",
          "EXPORTAR_MOVIMIENTOS", "ARRANQUE"}},
        {"MissingTable",
         [](FailureReasonsTest&) {
             test_support::ejecutar("DROP TABLE Articulos");
             return std::shared_ptr<void>();
         },
         "no existe la tabla Articulos",
         {"MODIFICAR", "CONFIRMAR", "DAR_DE_BAJA", "BUSCAR", "EXPORTAR", "BORRAR", "EXPORTAR_MOVIMIENTOS"}},
        {"Locked",
         [](FailureReasonsTest&) { return std::make_shared<test_support::BloqueoAjeno>(); },
         BLOQUEADA,
         {"GUARDAR", "MODIFICAR", "CONFIRMAR", "DAR_DE_BAJA", "BUSCAR", "IMPORTAR", "EXPORTAR", "BORRAR", "BORRAR_BD",
          "EXPORTAR_MOVIMIENTOS", "ARRANQUE"}},
        {"LinkLoop",
         [](FailureReasonsTest&) {
             return en_bucle({store::ARCHIVO_BD, store::ARCHIVO_IMPORTACION, store::ARCHIVO_EXPORTACION,
                              store::ARCHIVO_MOVIMIENTOS});
         },
         "hay un bucle de enlaces simbólicos",
         {"GUARDAR", "MODIFICAR", "CONFIRMAR", "DAR_DE_BAJA", "BUSCAR", "IMPORTAR", "EXPORTAR", "BORRAR", "BORRAR_BD",
          "EXPORTAR_MOVIMIENTOS", "ARRANQUE"}},
    };
    return f;
}

// Keeps the order of both tables. BUSCAR, for example, is listed by NotADatabase, MissingTable,
// Locked and LinkLoop, so it yields four cases.
std::vector<Caso> casos() {
    std::vector<Caso> c;
    for (const Falta& falta : faltas())
        for (const Accion& accion : acciones())
            if (falta.acciones.count(accion.nombre)) c.push_back({falta, accion});
    return c;
}

TEST_P(FailureReasonsTest, IsToldInSpanish) {
    const Caso& caso = GetParam();
    alta("Bebidas", "Agua", "4", "L", "1.2");
    guardar_movimiento({std::int64_t{1}, 0.0, 4.0, 0.0, 1.2, "02-12-24"});
    test_support::write_file(store::ARCHIVO_IMPORTACION, "2,Bebidas,Zumo,3,L,2.5,02-12-24\r\n");
    // Calling an empty `std::function` would throw, hence the check. Being declared before
    // `falta`, this is destroyed after it, so the fault is undone while its place still exists.
    const std::shared_ptr<void> lugar = caso.falta.lugar ? caso.falta.lugar(*this) : nullptr;
    QWidget* ventana = caso.accion.preparar(*this);
    if (ventana) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana));
    }
    const std::shared_ptr<void> falta = caso.falta.provocar(*this);

    // Text left from opening the window would end the wait below at once and be taken for the
    // action's result.
    app->mostrar_info("");
    testing::internal::CaptureStdout();
    if (ventana)
        pulsar(ventana, caso.accion.boton);
    else
        restart();
    // The wait's result is dropped because the checks below fail with the panel's text if nothing
    // came. Actions without prefixes skip it, as their panel must stay empty.
    if (!caso.accion.prefijos.isEmpty()) (void)QTest::qWaitFor([&] { return !info().isEmpty(); }, 5000);
    const std::string salida = testing::internal::GetCapturedStdout();
    const QString panel = info();

    // The helper's result is compared with an empty string, so any English it reports shows up in
    // the failure message.
    EXPECT_EQ(test_support::texto_en_ingles(panel.toStdString()), "") << panel.toStdString();
    EXPECT_EQ(test_support::texto_en_ingles(salida), "") << salida;
    if (caso.accion.prefijos.isEmpty()) {
        EXPECT_EQ(panel, "");
        EXPECT_TRUE(QString::fromStdString(salida).contains(caso.falta.motivo)) << salida;
    } else {
        EXPECT_TRUE(std::any_of(caso.accion.prefijos.begin(), caso.accion.prefijos.end(), [&](const QString& p) {
            return panel.startsWith(p);
        })) << panel.toStdString();
        EXPECT_TRUE(panel.contains(caso.falta.motivo)) << panel.toStdString();
        // Two separators in a row would mean that an empty reason was joined into the message.
        EXPECT_FALSE(panel.contains(": : ")) << panel.toStdString();
    }
}

// Gives names such as Locked_BORRAR_BD. GoogleTest wants them unique and made of letters, digits
// and underscores, so `nombre` has no spaces where `boton` may.
INSTANTIATE_TEST_SUITE_P(Casos, FailureReasonsTest, testing::ValuesIn(casos()), [](const auto& info) {
    return std::string(info.param.falta.nombre) + "_" + info.param.accion.nombre;
});

}  // namespace
