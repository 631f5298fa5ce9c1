/*
 * Exercises the settings window: deleting all articles or the whole database, importing and
 * exporting CSV, choosing a database and making a backup. SettingsTest opens the window from the
 * main toolbar, and each test presses a button there, then compares the info panel, the main
 * article table and the stored rows. Deletions first leave a copy in the folder copias, whose name
 * the info panel repeats. Long work runs behind a progress dialog, which Progresos watches through
 * an application-wide event filter. The backup tests work in two steps, first opening the save
 * dialog and then accepting it and waiting for the info panel to change.
 */
#include "tests/support/engines.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/query.h"
#include "tests/support/real_faults.h"

#include "store/backup.h"
#include "store/csv_exchange.h"
#include "store/stock_db.h"
#include "ui/messages.h"
#include "ui/settings.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using test_support::contenido;
using test_support::GuiTest;
using test_support::llega_a;
namespace fs = std::filesystem;

// What the store's insert functions return on success. They report by text, so a test compares
// with it to be sure its data went in.
const std::string GUARDADO = "Datos guardados correctamente";

class SettingsTest : public GuiTest {
protected:
    void SetUp() override {
        // The base class has to run first: it provides the main window that the next line looks
        // for the button in.
        GuiTest::SetUp();
        hijo<QToolButton>(app.get(), "boton_AJUSTES")->click();
        ventana = ventana_titulada("Ajustes");
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests can use ventana
        // without checking it for null.
        ASSERT_NE(ventana, nullptr);
    }

    void articulo(const std::string& familia, const std::string& nombre) {
        // Each article gets a stock of 5 and a price of 0.5, handed over as texts. Only family and
        // name vary, and ids follow the order of the calls.
        ASSERT_EQ(store::insertar_datos_art({familia, nombre, std::string("5"), std::string("Ud"), std::string("0.5"),
                                             std::string("01-01-24"), std::string()}),
                  GUARDADO);
    }
    void pulsar(const QString& texto) {
        QPushButton* b = boton(ventana, texto);
        // A fatal assertion leaves only this helper, not the test that called it. The test goes on
        // and usually fails on its next check.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    int filas_tabla() const { return app->tabla().modelo().rowCount(); }
    QStringList ids_tabla() const {
        QStringList ids;
        // Column 0 holds the id. The list follows the rows as displayed, so it checks their order
        // as well as their number.
        for (int r = 0; r < filas_tabla(); ++r) ids << app->tabla().modelo().texto(r, 0);
        return ids;
    }
    // One value of a raw query, with its stored type: "integer:3", "null:".
    static std::string consulta(const char* sql) {
        // Qualified because the member function of the same name hides the one in test_support.
        // Only the first column of the first row is used, so a query should be written to give a
        // single value.
        const store::Rows filas = test_support::consulta(sql);
        if (filas.empty()) return "no row";
        const store::Value& v = filas[0][0];
        // The chain relies on its order: once null, text and real are ruled out, an integer is
        // what is left. Having the type in front tells the number 3 from the text "3", and "null:"
        // from an empty text, "text:".
        const char* tipo = store::es_nulo(v)                   ? "null"
                           : store::es_texto(v)                ? "text"
                           : std::holds_alternative<double>(v) ? "real"
                                                               : "integer";
        return std::string(tipo) + ":" + store::texto_valor(v);
    }

    // The line the info panel adds after an action that took the one safety
    // copy there is: "\nCopia de seguridad: copias/stockdb-….db".
    static QString linea_copia() {
        // The path is relative, so it is looked up in the working directory of the test.
        std::vector<fs::path> copias;
        for (const auto& e : fs::directory_iterator("copias")) copias.push_back(e.path().filename());
        // With two copies there would be no telling which one the panel means, as a directory is
        // listed in no fixed order. A test can therefore use this only after exactly one action
        // that made a copy.
        EXPECT_EQ(copias.size(), 1u);
        return copias.empty() ? QString() : "\nCopia de seguridad: copias/" + QString::fromStdString(copias[0]);
    }

    QWidget* ventana = nullptr;
};

TEST_F(SettingsTest, WindowTitleGeometryAndGroups) {
    auto* base = hijo<QWidget>(ventana, "grupo_base_datos");
    auto* csv = hijo<QWidget>(ventana, "grupo_importacion_exportacion");
    EXPECT_EQ(base->geometry(), QRect(80, 80, 640, 210));
    EXPECT_EQ(csv->geometry(), QRect(80, 320, 640, 150));
    // The caption font stays with the caption: buttons keep the default font.
    EXPECT_EQ(base->font().family(), "Arial");
    EXPECT_TRUE(base->font().bold());
    // Qt passes a parent's font on to its children, so the bold Arial of the group would reach the
    // button unless the window prevents it.
    EXPECT_EQ(boton(ventana, "BORRAR")->font(), QApplication::font());
    EXPECT_EQ(boton(ventana, "BORRAR")->pos(), QPoint(370, 100));
    EXPECT_EQ(boton(ventana, "BORRAR")->palette().color(QPalette::ButtonText), estilo::ROJO);
    // Stays false when no label has this text, so a missing caption fails the test in the same way
    // as a wrong colour or size.
    bool rojo_negrita = false;
    for (auto* l : base->findChildren<QLabel*>())
        if (l->text() == "Borrar Base de Datos")
            rojo_negrita = l->font().bold() && l->font().pointSize() == 10 &&
                           l->palette().color(QPalette::WindowText) == estilo::ROJO;
    EXPECT_TRUE(rojo_negrita);
}

// SELECCIONAR and BACKUP are no longer to come: their rows say what they do
// in black, as the rows above BORRAR did, and each opens its dialog.
TEST_F(SettingsTest, SelectAndBackupOpenTheirDialogs) {
    // Picking labels by colour leaves out the red ones that belong to the deletions. The black
    // ones must be exactly these two, in this order.
    QStringList rotulos;
    for (auto* l : hijo<QWidget>(ventana, "grupo_base_datos")->findChildren<QLabel*>())
        if (l->palette().color(QPalette::WindowText) == estilo::NEGRO) rotulos << l->text();
    EXPECT_EQ(rotulos, (QStringList{"Seleccionar Base de Datos", "Copia de seguridad de la Base de datos"}));
    for (const auto& [texto, dialogo] : {std::pair{"SELECCIONAR", "dialogo_base_datos"}, {"BACKUP", "dialogo_copia"}}) {
        QPushButton* b = boton(ventana, texto);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isEnabled()) << texto;
        EXPECT_EQ(b->palette().color(QPalette::ButtonText), estilo::NEGRO) << texto;
        QTest::mouseClick(b, Qt::LeftButton);
        auto* abierto = ventana->findChild<QDialog*>(dialogo);
        ASSERT_NE(abierto, nullptr) << texto;
        EXPECT_TRUE(abierto->isVisible()) << texto;
        // Closed before the next round, so the second dialog is opened with the first out of the
        // way.
        abierto->close();
    }
}

TEST_F(SettingsTest, DeleteAllWithNoArticleReportsSuccess) {
    pulsar("BORRAR");
    // The text is compared whole, so it also shows that no safety copy is announced when there was
    // nothing to delete.
    EXPECT_EQ(info(), "Articulos borrados con éxito");
    EXPECT_EQ(filas_tabla(), 0);
}

TEST_F(SettingsTest, DeleteAllRestartsNumberingKeepsFamiliesAndDetachesMovements) {
    ASSERT_EQ(store::insertar_datos_fam({std::string("Bebidas")}), GUARDADO);
    articulo("Bebidas", "Agua");
    articulo("Bebidas", "Zumo");
    // The movement belongs to article 2, Zumo. The row itself has to survive the deletion, without
    // its article.
    guardar_movimiento(
        {std::int64_t{2}, 5.0, std::string("3"), std::string("0"), std::string("1"), std::string("02-01-24")});
    // The articles went straight into the store, so the main table has to be told to load them.
    // Without this it would be empty from the start, and the check after BORRAR would prove
    // nothing.
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    ASSERT_EQ(filas_tabla(), 2);

    pulsar("BORRAR");

    EXPECT_EQ(info(), "Articulos borrados con éxito" + linea_copia());
    EXPECT_EQ(filas_tabla(), 0);
    EXPECT_EQ(consulta("SELECT count(*) FROM Articulos"), "integer:0");
    EXPECT_EQ(consulta("SELECT Nombre FROM Familia"), "text:Bebidas");
    EXPECT_EQ(consulta("SELECT count(*) FROM EntSal"), "integer:1");
    // The movement is still counted above but points to no article, so history is kept without a
    // reference to a row that is gone.
    EXPECT_EQ(consulta("SELECT id_articulo FROM EntSal"), "null:");

    articulo("Frutas", "Manzana");
    // Numbering starts again at 1. That makes the detaching matter: a movement that still said
    // article 2 would attach itself to whichever new article got that id.
    EXPECT_EQ(consulta("SELECT id FROM Articulos WHERE Nombre = 'Manzana'"), "integer:1");
    // The new article 1 does not inherit the movements of the old one.
    const auto ninguno = [](const store::Statement&) { ADD_FAILURE() << "a movement was inherited"; };
    // consulta_ES hands each movement to the callback and returns how many there were. The
    // callback fails the test if it is called at all, and the zero confirms it.
    EXPECT_EQ(store::consulta_ES(std::int64_t{1}, ninguno), std::size_t{0});
    EXPECT_EQ(store::consulta_ES(std::int64_t{2}, ninguno), std::size_t{0});
}

// Counts the shows of a progress dialog, and the paints of any widget while
// it is shown and `durante` holds.
struct Progresos : QObject {
    // The condition is a function because it is asked again at each paint: whether a paint counts
    // depends on how far the work has got at that moment.
    explicit Progresos(std::function<bool()> durante) : durante_(std::move(durante)) {}
    int mostrados = 0, pintadas = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        // Installed on the application, the filter sees the events of all its objects, so the type
        // is checked by the cast before the object is treated as a progress dialog.
        if (e->type() == QEvent::Show && qobject_cast<QProgressDialog*>(o)) {
            ++mostrados;
            dialogo_ = static_cast<QProgressDialog*>(o);
        }
        // The order of the conditions matters: the pointer is tested before it is used, and
        // durante_ is called last, only for paints under a visible dialog.
        if (e->type() == QEvent::Paint && dialogo_ && dialogo_->isVisible() && durante_()) ++pintadas;
        // Returning false lets the event go on to its receiver. With true the filter would swallow
        // it, and nothing would be shown or painted.
        return false;
    }

private:
    std::function<bool()> durante_;
    // A QPointer turns null when the dialog is destroyed, so paints that come later do not reach
    // through a dangling pointer.
    QPointer<QProgressDialog> dialogo_;
};

// A million articles with no movement: the engine empties the table at once,
// in one instruction that lasts long. The dialog shows, and the windows
// paint after the safety copy is in place and before the result is told: while
// the table is emptied. Nothing is left half done.
TEST_F(SettingsTest, DeletingAMillionArticlesShowsTheProgressAndKeepsPainting) {
    // A fast machine empties the table in less than the half second.
    DialogoProgreso::fijar_demora(std::chrono::milliseconds(0));
    {
        store::Database db;
        // One recursive statement makes the million rows in the engine itself, far quicker than as
        // many calls. They have no movement, so none has to be detached.
        db.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
            "INSERT INTO Articulos (id, Nombre, Stock) SELECT i, 'Articulo ' || i, i FROM n");
    }
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    const QString antes = info();
    Progresos progresos([&] {
        // The checks run in this order because is_empty() throws for a folder that does not exist,
        // and the first entry may only be read if there is one.
        const bool copiada = fs::exists("copias") && !fs::is_empty("copias") &&
                             fs::directory_iterator("copias")->path().filename().string().starts_with("stockdb-");
        // An unchanged info panel means that the result has not been told yet. Together with the
        // copy being in place, this narrows the counted paints to the time of the deletion itself.
        return copiada && info() == antes;
    });
    qApp->installEventFilter(&progresos);
    pulsar("BORRAR");
    // Removed as soon as the button's work is over, so paints made by the checks below do not
    // count.
    qApp->removeEventFilter(&progresos);

    EXPECT_EQ(info(), "Articulos borrados con éxito" + linea_copia());
    EXPECT_EQ(consulta("SELECT count(*) FROM Articulos"), "integer:0");
    // SQLite gives the next article the stored number plus one, so zero here means that numbering
    // restarts at 1.
    EXPECT_EQ(consulta("SELECT seq FROM sqlite_sequence WHERE name = 'Articulos'"), "integer:0");
    EXPECT_EQ(progresos.mostrados, 1);
    EXPECT_GT(progresos.pintadas, 0);
    // The dialog must be destroyed and not merely hidden, or each long action would leave another
    // one behind in the window.
    EXPECT_TRUE(ventana->findChildren<QProgressDialog*>().isEmpty());
}

TEST_F(SettingsTest, DeleteDatabaseTwiceThenDeleteAllFailing) {
    articulo("Bebidas", "Agua");
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));

    pulsar("BORRAR BD");
    EXPECT_EQ(info(),
              "Base de datos stockdb.db borrada con exito. \n"
              "Reinicie la aplicacion para que se apliquen los cambios." +
                  linea_copia());
    EXPECT_FALSE(fs::exists(store::ARCHIVO_BD));
    // The main table still shows the article although its file is gone: deleting the database does
    // not touch what is displayed, which is why the message asks for a restart.
    EXPECT_EQ(ids_tabla(), QStringList{"1"});

    // The file no longer exists, so the second attempt has to report a failure and again leave the
    // table alone.
    pulsar("BORRAR BD");
    EXPECT_TRUE(info().startsWith("No se ha podido borrar la base de datos")) << info().toStdString();
    EXPECT_EQ(ids_tabla(), QStringList{"1"});

    // Without the file there is no table to delete from; the table is emptied all the same.
    pulsar("BORRAR");
    EXPECT_TRUE(info().startsWith("No se han podido borrar los artículos")) << info().toStdString();
    // The table cannot be filled again after this failure, as there is nothing left to read from.
    // In AFailedDeleteAllShowsTheArticlesAgain the file can still be read, and the articles come
    // back.
    EXPECT_EQ(filas_tabla(), 0);
}

// BORRAR empties the table first; when it then fails, nothing was deleted
// and the table shows the articles again.
TEST_F(SettingsTest, AFailedDeleteAllShowsTheArticlesAgain) {
    articulo("Bebidas", "Agua");
    articulo("Bebidas", "Zumo");
    ASSERT_TRUE(app->insertar_datos_tabla(ModeloArticulos::Orden::NuevosPrimero));
    {
        // Lives only as long as the block, so the file is read-only while BORRAR runs and no
        // longer when the results are checked.
        test_support::SoloLectura solo_lectura(store::ARCHIVO_BD);
        pulsar("BORRAR");
    }
    EXPECT_EQ(info(), "No se han podido borrar los artículos: la base de datos es de solo lectura");
    // Both articles are back, newest first. The message names the reason and has no line about a
    // safety copy.
    EXPECT_EQ(ids_tabla(), (QStringList{"2", "1"}));
    EXPECT_EQ(consulta("SELECT count(*) FROM Articulos"), "integer:2");
}

struct CasoImportacion {
    // Used for the test's name as well as for messages, so it may contain only letters, digits and
    // underscores and must be different in each case.
    const char* nombre;
    std::string contenido;
    const char* inicio_info;  // what the info panel starts with
    QStringList ids;          // the article table afterwards, newest first
};
void PrintTo(const CasoImportacion& caso, std::ostream* os) { *os << caso.nombre; }

class ImportTest : public SettingsTest, public ::testing::WithParamInterface<CasoImportacion> {};

TEST_P(ImportTest, ShowsTheResultAndRefreshesTheTable) {
    const CasoImportacion& caso = GetParam();
    // An article that was there before the import. It must survive in each case, and its name
    // serves to provoke the clash in NameAlreadyStored.
    articulo("Limpieza", "Lejía");  // id 1
    test_support::write_file(store::ARCHIVO_IMPORTACION, caso.contenido);

    pulsar("IMPORTAR");

    EXPECT_TRUE(info().startsWith(caso.inicio_info)) << info().toStdString();
    // In the failing cases only id 1 remains: the first line of the file is valid on its own, but
    // it must not stay when the second one fails.
    EXPECT_EQ(ids_tabla(), caso.ids);
    EXPECT_TRUE(ventana->findChildren<QProgressDialog*>().isEmpty());
}

// Articles keep the ids of the file, so 7 and 3 join the stored 1. A ninth field with content, the
// "x", is an error, while empty ones are accepted and a line of nothing but commas adds no
// article. In NameAlreadyStored the second line repeats Lejía, and Agua from the first line is
// dropped with it.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportTest,
    ::testing::Values(
        CasoImportacion{"Good",
                        "7,Bebidas,Agua,5,Ud,0.5,01-01-24\r\n3,Frutas,\"Pera, conferencia\",2,Kg,1.5,02-01-24\r\n",
                        "Datos importados correctamente",
                        {"7", "3", "1"}},
        CasoImportacion{"NinthField",
                        "7,Bebidas,Agua,5,Ud,0.5,01-01-24\r\n3,Frutas,Pera,2,Kg,1.5,02-01-24,,x\r\n",
                        "Error 13: ",
                        {"1"}},
        // LibreOffice writes them for an invisible cell past column H.
        CasoImportacion{"EmptyNinthField",
                        "7,Bebidas,Agua,5,Ud,0.5,01-01-24,,\r\n3,Frutas,Pera,2,Kg,1.5,02-01-24,,\r\n,,,,,,,,\r\n",
                        "Datos importados correctamente",
                        {"7", "3", "1"}},
        CasoImportacion{"NameAlreadyStored",
                        "7,Bebidas,Agua,5,Ud,0.5,01-01-24\r\n8,Limpieza,Lejía,1,L,1,02-01-24\r\n",
                        "Error 13: ",
                        {"1"}}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(SettingsTest, FailedImportNamesTheLineAndStoresNothing) {
    // The second line has three fields only. The first is complete, so an import that stored line
    // by line would leave Agua behind.
    test_support::write_file(store::ARCHIVO_IMPORTACION, "7,Bebidas,Agua,5,Ud,0.5,01-01-24\n3,Frutas,Pera\n");
    pulsar("IMPORTAR");
    EXPECT_TRUE(info().startsWith("Error 13: ")) << info().toStdString();
    EXPECT_TRUE(info().contains("2")) << info().toStdString();
    EXPECT_TRUE(info().endsWith(" Se ha producido un error al volcar la importacion"));
    EXPECT_EQ(consulta("SELECT count(*) FROM Articulos"), "integer:0");
    // Families are checked too, since the import would have brought in Bebidas with the first
    // line. Undoing just the articles would not be enough.
    EXPECT_EQ(consulta("SELECT count(*) FROM Familia"), "integer:0");
}

TEST_F(SettingsTest, ExportWritesEveryArticleSilently) {
    articulo("Bebidas", "Agua");
    articulo("Frutas", "Pera, conferencia");
    const QString antes = info();

    pulsar("EXPORTAR");

    // An article without notes ends in a comma, its empty eighth field. The name with a comma is
    // quoted, lines end in CR LF, and the stock entered as "5" is written as the number 5.0.
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_EXPORTACION),
              "1,Bebidas,Agua,5.0,Ud,0.5,01-01-24,\r\n2,Frutas,\"Pera, conferencia\",5.0,Ud,0.5,01-01-24,\r\n");
    // Success is silent: the info panel changes only when the export fails.
    EXPECT_EQ(info(), antes);
    EXPECT_TRUE(ventana->findChildren<QProgressDialog*>().isEmpty());
}

TEST_F(SettingsTest, FailedExportSaysSo) {
    articulo("Bebidas", "Agua");
    // A directory where the file should be: the export cannot write it.
    fs::create_directory(store::ARCHIVO_EXPORTACION);

    pulsar("EXPORTAR");

    EXPECT_TRUE(info().startsWith("No se ha podido exportar: ")) << info().toStdString();
    // The obstacle is still a directory, so the failed export neither removed nor replaced it.
    EXPECT_TRUE(fs::is_directory(store::ARCHIVO_EXPORTACION));
}

// ---- BACKUP ----------------------------------------------------------------

class CopiaTest : public SettingsTest {
protected:
    // BACKUP's save dialog, open over the settings window.
    QFileDialog* backup() {
        pulsar("BACKUP");
        // The dialog is a child of the settings window and is found by its object name. If it is
        // missing, null is returned after the failed check, so callers test for that before using
        // it.
        auto* d = ventana->findChild<QFileDialog*>("dialogo_copia");
        EXPECT_TRUE(d && d->isVisible());
        return d;
    }
    // Saves where the dialog says, and waits for the info panel to tell it.
    void guardar(QDialog* d, const QString& antes) {
        // accept() only starts the copy, which finishes while events are processed. The caller
        // must read antes beforehand, as the wait ends when the info panel differs from it. A
        // message equal to the old one would look like no answer.
        d->accept();
        EXPECT_TRUE(llega_a([&] { return info() != antes; }, true));
    }
};

class CopiaEnCadaMotor : public CopiaTest, public ::testing::WithParamInterface<test_support::Motor> {};

// The database in use, a file or a server's, goes to the file chosen, by
// default a dated name in copias/, as an SQLite database with every row.
TEST_P(CopiaEnCadaMotor, WritesTheDatabaseInUseToTheFileChosen) {
    // Puts the engine of this case in place for the rest of the test. The tables are then created
    // explicitly, because the database is a different one from that of the fixture.
    test_support::BaseDePrueba base(GetParam());
    ASSERT_TRUE(store::crear_tablas());
    ASSERT_EQ(store::insertar_datos_fam({std::string("Bebidas")}), GUARDADO);
    ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Agua", "5", "L", "0.5", "05-03-25", ""}), GUARDADO);
    // A stock that is no number is stored as text. The copy has to keep it so, and not turn it
    // into a zero or a null.
    ASSERT_EQ(store::insertar_datos_art({"Bebidas", "Zumo", "abc", "L", "1.5", "05-03-25", ""}), GUARDADO);
    // Adds 2 to the 5 in stock, so article 1 stands at 7.0 and one movement is recorded.
    ASSERT_TRUE(
        store::entradas_stock(std::int64_t{1}, std::string("2"), std::int64_t{0}, std::string("0.4"), "06-03-25"));
    const QString antes = info();

    // The proposed name carries the time at which the dialog was opened. Taking the clock before
    // and after gives two limits, so the test holds even if a second passes in between.
    const std::time_t desde = std::time(nullptr);
    QFileDialog* d = backup();
    const std::time_t hasta = std::time(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    // Qt marks the shortcut letter of a button with "&", which is no part of the visible word and
    // is removed for the comparison.
    EXPECT_EQ(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->text().remove('&'), "Guardar");
    ASSERT_EQ(d->selectedFiles().size(), 1);
    const QFileInfo propuesto(d->selectedFiles()[0]);
    // canonical() resolves symbolic links. A temporary folder is often reached through one, and
    // the same place would otherwise be spelled in two ways.
    EXPECT_EQ(propuesto.absolutePath(), QString::fromStdString((fs::canonical(dir.path()) / "copias").string()));
    // The names are compared as texts, which works as long as text order and time order agree in
    // them.
    EXPECT_GE(propuesto.fileName().toStdString(), store::nombre_de_copia(desde));
    EXPECT_LE(propuesto.fileName().toStdString(), store::nombre_de_copia(hasta));
    guardar(d, antes);

    EXPECT_EQ(info(), "Copia de seguridad guardada en " + propuesto.absoluteFilePath());
    // The rows of Familia, Articulos and EntSal, and then the numbering. The movement holds 5.0,
    // the stock before it, and 2.0, the amount added. The last line matters for going on with the
    // copy: new articles continue after 2.
    EXPECT_EQ(contenido(propuesto.absoluteFilePath().toStdString()),
              "1|Bebidas|\n"
              "1|Bebidas|Agua|7.0|L|0.5|05-03-25||\n"
              "2|Bebidas|Zumo|abc|L|1.5|05-03-25||\n"
              "1|1|5.0|2.0|0.0|0.4|06-03-25|\n"
              "Articulos|2|\nEntSal|1|\nFamilia|1|\n");
    store::Database copia(propuesto.absoluteFilePath().toStdString(), store::Database::Apertura::Existente);
    // The printed contents cannot tell a number from a text that looks like one, so the stored
    // types are asked for separately.
    store::Statement tipos(copia, "SELECT typeof(Stock) || ' ' || typeof(PVP) FROM Articulos ORDER BY id");
    std::vector<std::string> vistos;
    while (tipos.step()) vistos.emplace_back(tipos.text(0));
    EXPECT_EQ(vistos, (std::vector<std::string>{"real real", "text real"}));
}

INSTANTIATE_TEST_SUITE_P(Motores, CopiaEnCadaMotor, test_support::AMBOS_MOTORES, test_support::nombre_motor);

// Another program holds the database: the copy waits for it on the database
// thread, behind the progress dialog, which says why, and then goes ahead.
TEST_F(CopiaTest, WaitsForAnotherProgramsLockBehindTheProgressDialog) {
    DialogoProgreso::fijar_demora(std::chrono::milliseconds(0));
    // The whole wait: a loaded machine may release the lock late.
    store::fijar_limite_espera(std::chrono::milliseconds(5000));
    articulo("Bebidas", "Agua");
    const QString antes = info();
    QFileDialog* d = backup();
    ASSERT_NE(d, nullptr);
    // Taken only now, with the article stored and the dialog open. Earlier, the lock would have
    // held up the test's own insert instead of the copy.
    auto bloqueo = std::make_unique<test_support::BloqueoAjeno>();
    // Fires from the event loop that runs while guardar() waits. It also shows that the window
    // stays responsive: if the wait blocked this thread, the lock would never be released in time.
    QTimer::singleShot(300, [&] { bloqueo.reset(); });
    QStringList dichos;
    QTimer leer;
    // The label changes while the dialog is open, so it is read every 20 ms and each new text kept
    // once. Reading it only at the end would miss what was said during the wait.
    QObject::connect(&leer, &QTimer::timeout, [&] {
        for (auto* p : ventana->findChildren<QProgressDialog*>())
            if (p->isVisible() && !dichos.contains(p->labelText())) dichos << p->labelText();
    });
    leer.start(20);
    // The condition is always true, as this test needs only the number of dialogs shown and not
    // the paints.
    Progresos progresos([] { return true; });
    qApp->installEventFilter(&progresos);
    guardar(d, antes);
    qApp->removeEventFilter(&progresos);
    EXPECT_TRUE(info().startsWith("Copia de seguridad guardada en ")) << info().toStdString();
    EXPECT_EQ(progresos.mostrados, 1);
    EXPECT_TRUE(dichos.contains("Copiando la base de datos…\n" + mensajes::ESPERANDO))
        << dichos.join('|').toStdString();
}

TEST_F(CopiaTest, ACancelledSaveDialogDoesNothing) {
    articulo("Bebidas", "Agua");
    const QString antes = info();
    QFileDialog* d = backup();
    ASSERT_NE(d, nullptr);
    d->reject();
    // Gives a copy started by mistake the time to show itself. Without the pause the checks would
    // pass before it had done anything.
    QTest::qWait(100);
    EXPECT_EQ(info(), antes);
    // The folder has to exist by now, since is_empty() throws for a missing path, but no file may
    // be in it.
    EXPECT_TRUE(fs::is_empty("copias"));
}

struct DestinoImposible {
    const char* nombre;
    // Makes the fault for the test's life; the file to save to.
    std::function<std::shared_ptr<void>(const fs::path& aqui)> preparar;
    // Relative to the test's folder and inside the directory that preparar makes unusable.
    const char* archivo;
    const char* motivo;  // after the path
};
void PrintTo(const DestinoImposible& c, std::ostream* os) { *os << c.nombre; }

class CopiaImposible : public CopiaTest, public ::testing::WithParamInterface<DestinoImposible> {};

TEST_P(CopiaImposible, SaysWhyAndLeavesNoFile) {
    articulo("Bebidas", "Agua");
    const fs::path aqui = fs::canonical(dir.path());
    // Held until the test ends, as releasing it takes the fault away. A shared_ptr<void> still
    // destroys the real object behind it, so cases with different types of fault share one
    // signature.
    const std::shared_ptr<void> fallo = GetParam().preparar(aqui);
    const QString antes = info();
    QFileDialog* d = backup();
    ASSERT_NE(d, nullptr);
    const fs::path destino = aqui / GetParam().archivo;
    // Overrides the proposed name in copias/, which can be written to, with the place where saving
    // must fail.
    d->selectFile(QString::fromStdString(destino.string()));
    guardar(d, antes);
    EXPECT_EQ(info(), "No se ha podido hacer la copia de seguridad: no se puede escribir " +
                          QString::fromStdString(destino.string()) + ": " + GetParam().motivo);
    EXPECT_FALSE(fs::exists(destino));
    // Counts what is in the folder, so a partial or temporary file under any name is noticed. The
    // full disk keeps the one file that fills it, and the read-only folder must be empty.
    EXPECT_EQ(std::distance(fs::directory_iterator(destino.parent_path()), fs::directory_iterator()),
              destino.parent_path().filename() == "lleno" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CopiaImposible,
    ::testing::Values(DestinoImposible{"AReadOnlyFolder",
                                       [](const fs::path& aqui) -> std::shared_ptr<void> {
                                           // The folder is made first, while its parent can be
                                           // written to, and only then turned read-only.
                                           fs::create_directory(aqui / "solo");
                                           return std::make_shared<test_support::SoloLectura>(aqui / "solo");
                                       },
                                       "solo/copia.db", "el disco es de solo lectura"},
                      DestinoImposible{"AFullDisk",
                                       [](const fs::path& aqui) -> std::shared_ptr<void> {
                                           // The small disk has to be in place before it is
                                           // filled, and it is returned so that it outlives this
                                           // function and stays full during the copy.
                                           auto disco = std::make_shared<test_support::DiscoPequeno>(aqui / "lleno");
                                           test_support::llenar_disco(aqui / "lleno");
                                           return disco;
                                       },
                                       "lleno/copia.db", "el disco está lleno"}),
    [](const auto& info) { return std::string(info.param.nombre); });

}  // namespace
