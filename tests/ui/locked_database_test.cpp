// Another program holding the database: every action waits for it once,
// keeps the windows painted while it waits, and then says why it stopped.
#include "tests/ui/search_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <thread>

namespace {

using test_support::BusquedaTest;
using test_support::consulta_texto;

// The tests put the action's own words before this reason, so a change of wording here reaches
// every expected message below.
const QString BLOQUEADA = "La base de datos está bloqueada por otro programa; inténtelo de nuevo";
const QString ESPERANDO = "Esperando a la base de datos: la está usando otro programa…";

// Another program's connection, holding the database from construction.
class OtroPrograma {
public:
    // EXCLUSIVE keeps readers out too; IMMEDIATE only other writers.
    explicit OtroPrograma(const char* bloqueo) { db_.exec(bloqueo); }
    // Lets go of the lock even when a failed assertion leaves the test early; after an explicit
    // soltar() it does nothing.
    ~OtroPrograma() { soltar(); }
    void soltar() {
        // SQLite reports an error for a ROLLBACK with no open transaction, so the flag lets only
        // the first call send one.
        if (sujeta_) db_.exec("ROLLBACK");
        sujeta_ = false;
    }

private:
    // A connection of its own: SQLite locks work between connections, so one shared with the
    // window would not block it.
    store::Database db_;
    bool sujeta_ = true;
};

// Counts the paint events a widget gets and keeps the texts the info panel
// showed while it was painted.
class Pintadas : public QObject {
public:
    // A QTextEdit is a scroll area whose contents are painted on its viewport, so the filter has
    // to sit there and not on the panel.
    explicit Pintadas(QTextEdit* panel) : panel_(panel) { panel->viewport()->installEventFilter(this); }
    int veces = 0;
    QStringList textos;

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() == QEvent::Paint) {
            ++veces;
            // Only changes of text are kept: many repaints with the same message add a single
            // entry.
            if (textos.isEmpty() || textos.back() != panel_->toPlainText()) textos << panel_->toPlainText();
        }
        // False lets the event go on to the viewport; true would swallow the paint and leave the
        // panel undrawn.
        return false;
    }

private:
    // Not owned; the panel belongs to the window.
    QTextEdit* panel_;
};

class LockedDatabaseTest : public BusquedaTest {
protected:
    QTextEdit* panel() { return hijo<QTextEdit>(app.get(), "lblinfodown"); }
};

TEST_F(LockedDatabaseTest, GuardarWaitsOnceKeepsPaintingAndSaysTheDatabaseIsLocked) {
    store::fijar_limite_espera(std::chrono::milliseconds(1500));
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    QWidget* v = app->articulo();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    hijo<QLineEdit>(v, "campo_nombre")->setText("Agua");
    Pintadas pintadas(panel());

    OtroPrograma otro("BEGIN EXCLUSIVE");
    const auto inicio = std::chrono::steady_clock::now();
    QTest::mouseClick(boton(v, "GUARDAR"), Qt::LeftButton);
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    otro.soltar();

    // Once: a second wait would take it past 3 s.
    EXPECT_GE(segundos, 1.4);
    EXPECT_LE(segundos, 2.9);
    EXPECT_TRUE(pintadas.textos.contains(ESPERANDO)) << pintadas.textos.join(" | ").toStdString();
    EXPECT_EQ(info(), "Artículo no guardado: " + BLOQUEADA);
    // What was typed stays, to try again.
    EXPECT_EQ(hijo<QLineEdit>(v, "campo_nombre")->text(), "Agua");
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM Articulos"), "0");
}

TEST_F(LockedDatabaseTest, ClicksMadeDuringTheWaitAreDropped) {
    QWidget* v = app->articulo();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    hijo<QLineEdit>(v, "campo_nombre")->setText("Agua");
    OtroPrograma otro("BEGIN EXCLUSIVE");
    // A press on the toolbar while GUARDAR waits must not open anything.
    bool pulsado = false;
    // The click on GUARDAR returns only when the action is over, so the second press has to come
    // from a timer that fires inside the wait. pulsado then proves that events were handled
    // meanwhile and that the press was really made.
    QTimer::singleShot(100, app.get(), [&] {
        QTest::mouseClick(hijo<QToolButton>(app.get(), "boton_FAMILIA"), Qt::LeftButton);
        pulsado = true;
    });
    QTest::mouseClick(boton(v, "GUARDAR"), Qt::LeftButton);
    otro.soltar();
    EXPECT_TRUE(pulsado);
    EXPECT_EQ(ventana_titulada("Alta nuevo familia"), nullptr);
    EXPECT_EQ(info(), "Artículo no guardado: " + BLOQUEADA);
}

// The article is stored before the lock is taken, so the empty table comes from the failed read
// and the single row afterwards from a new one.
TEST_F(LockedDatabaseTest, StartUpShowsTheWindowSaysWhyAndTheTableFillsLater) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    app.reset();
    OtroPrograma otro("BEGIN EXCLUSIVE");
    app = std::make_unique<AppStore>();
    EXPECT_TRUE(info().endsWith("\nNo se han podido leer los artículos de la base de datos: " + BLOQUEADA))
        << info().toStdString();
    EXPECT_EQ(app->tabla().modelo().rowCount(), 0);
    otro.soltar();
    // Ticking the box reloads the table, which is how the user gets the rows once the lock is
    // gone.
    hijo<QCheckBox>(app.get(), "check_presentar")->click();
    EXPECT_EQ(app->tabla().modelo().rowCount(), 1);
}

struct CasoBloqueo {
    const char* caso;
    const char* boton;
    QString mensaje;
};
void PrintTo(const CasoBloqueo& c, std::ostream* os) { *os << c.caso; }

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class AnotherWriter : public LockedDatabaseTest, public ::testing::WithParamInterface<CasoBloqueo> {};

// Another program writing: the search still works, the write says why not.
TEST_P(AnotherWriter, TheActionStoresNothingAndSaysTheDatabaseIsLocked) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    QWidget* v = abrir();
    buscar_texto(v, "Agua");
    pulsar(v, "BUSCAR");
    // A new name and an incoming quantity are both filled in, so one preparation gives MODIFICAR
    // and CONFIRMAR something to write.
    reescribir(caja(v, "box_nombre"), "Agua con gas");
    campo(v, "box_entrada_es")->setText("5");
    const std::string antes = consulta_texto("SELECT * FROM Articulos");
    // IMMEDIATE lets others read, so the article is still found and only the write meets the lock.
    OtroPrograma otro("BEGIN IMMEDIATE");
    pulsar(v, GetParam().boton);
    otro.soltar();
    EXPECT_EQ(info(), GetParam().mensaje);
    // Comparing the whole row and the empty EntSal table shows that no part of the action was
    // stored.
    EXPECT_EQ(consulta_texto("SELECT * FROM Articulos"), antes);
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM EntSal"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, AnotherWriter,
    ::testing::Values(CasoBloqueo{"Confirmar", "CONFIRMAR", "No se ha registrado el movimiento: " + BLOQUEADA},
                      CasoBloqueo{"Modificar", "MODIFICAR", "Error al actualizar el artículo: " + BLOQUEADA},
                      CasoBloqueo{"DarDeBaja", "DAR DE BAJA", "Error al borrar el artículo: " + BLOQUEADA}),
    [](const auto& info) { return std::string(info.param.caso); });

enum class Accion { Buscar, ListaDeNombres, Presentar, Confirmar };

struct CasoEsperaBreve {
    const char* caso;
    const char* bloqueo;
    Accion accion;
    QString resultado;  // what the action shows once it is done
    QString info;       // the info panel then; empty for what it showed before
};
void PrintTo(const CasoEsperaBreve& c, std::ostream* os) { *os << c.caso; }

class ABriefLock : public LockedDatabaseTest, public ::testing::WithParamInterface<CasoEsperaBreve> {
protected:
    // What the action shows of its own: the boxes, the list or the table.
    QString resultado(QWidget* v) {
        switch (GetParam().accion) {
            case Accion::Buscar:
                return texto(v, "box_nombre");
            case Accion::ListaDeNombres: {
                auto* lista = hijo<QListView>(v, "lista_opciones");
                QStringList nombres;
                for (int r = 0; lista->isVisible() && r < lista->model()->rowCount(); ++r)
                    nombres << lista->model()->index(r, 0).data().toString();
                return nombres.join("|");
            }
            case Accion::Presentar:
                return app->tabla().model()->index(0, 2).data().toString();
            case Accion::Confirmar:
                return texto(v, "box_cantidad_es");
        }
        return {};
    }
};

// Another program holds the database for a moment: the action waits, says
// so, and once it has the database the info panel is back to normal.
TEST_P(ABriefLock, TheNoticeGoesOnceTheActionHasTheDatabase) {
    const CasoEsperaBreve& c = GetParam();
    // The program's own wait, so that a slow machine still gets the lock in time.
    store::fijar_limite_espera(std::chrono::milliseconds(5000));
    alta("Bebidas", "Agua", "4", "L", "1.2");
    alta("Frutas", "Agrio", "1", "Kg", "2");
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    QWidget* v = abrir();
    buscar_texto(v, c.accion == Accion::ListaDeNombres ? "Ag" : "Agua");
    campo(v, "box_entrada_es")->setText("5");
    ASSERT_NE(resultado(v), c.resultado);
    const QString antes = info();
    Pintadas pintadas(panel());

    OtroPrograma otro(c.bloqueo);
    QTimer::singleShot(300, app.get(), [&] { otro.soltar(); });
    switch (c.accion) {
        case Accion::Buscar:
            pulsar(v, "BUSCAR");
            break;
        case Accion::ListaDeNombres:
            teclear(campo(v, "box_buscar"), "r");
            break;
        case Accion::Presentar:
            hijo<QCheckBox>(app.get(), "check_presentar")->click();
            break;
        case Accion::Confirmar:
            pulsar(v, "CONFIRMAR");
            break;
    }
    EXPECT_TRUE(test_support::llega_a([&] { return resultado(v); }, c.resultado));
    EXPECT_TRUE(test_support::llega_a([&] { return info(); }, c.info.isEmpty() ? antes : c.info));
    // It did wait: the notice was painted meanwhile.
    EXPECT_TRUE(pintadas.textos.contains(ESPERANDO)) << pintadas.textos.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ABriefLock,
    ::testing::Values(CasoEsperaBreve{"Buscar", "BEGIN EXCLUSIVE", Accion::Buscar, "Agua", {}},
                      CasoEsperaBreve{"ListaDeNombres", "BEGIN EXCLUSIVE", Accion::ListaDeNombres, "Agrio", {}},
                      CasoEsperaBreve{"Presentar", "BEGIN EXCLUSIVE", Accion::Presentar, "Agua", {}},
                      CasoEsperaBreve{"Confirmar", "BEGIN IMMEDIATE", Accion::Confirmar, "9.0",
                                      "El artículo ha sido actualizado con éxito"}),
    [](const auto& info) { return std::string(info.param.caso); });

// Another program keeping everyone out: even the look-up says why.
TEST_F(LockedDatabaseTest, ALookUpThatMeetsTheLockSaysSoNotThatNothingMatches) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    QWidget* v = abrir();
    buscar_texto(v, "Agua");
    OtroPrograma otro("BEGIN EXCLUSIVE");
    pulsar(v, "MODIFICAR");
    EXPECT_EQ(info(), "Error al actualizar el artículo: no se ha podido buscar el artículo: " + BLOQUEADA);
    pulsar(v, "CONFIRMAR");
    EXPECT_EQ(info(), "No se ha registrado el movimiento: no se ha podido buscar el artículo: " + BLOQUEADA);
}

}  // namespace

namespace {

// ---- Reads the windows do not wait for -----------------------------------------

using test_support::lecturas_hechas;
using test_support::llega_a;

enum class Lectura { Cuenta, Pagina, Nombres };

class ReadsWhileLocked : public LockedDatabaseTest {
protected:
    void SetUp() override {
        LockedDatabaseTest::SetUp();
        // Articles 1 to 200, named artN: newest first, row r shows article 200 - r.
        test_support::ejecutar(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO Articulos (id, id_familia, Nombre) SELECT i, 'Bebidas', 'art' || i FROM n");
        ASSERT_TRUE(app->refrescar_tabla());
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    }
    ModeloArticulos& modelo() { return app->tabla().modelo(); }
    static QListView* lista(QWidget* v) { return hijo<QListView>(v, "lista_opciones"); }
    // The names the list holds, joined by "|".
    static QString nombres(QWidget* v) {
        QStringList n;
        for (int r = 0; r < lista(v)->model()->rowCount(); ++r) n << lista(v)->model()->index(r, 0).data().toString();
        return n.join("|");
    }
    // Starts a read of the kind, as the user would. The page is the second:
    // the count brings the last two with it.
    void pedir(Lectura lectura, QWidget* busqueda) {
        switch (lectura) {
            case Lectura::Cuenta:
                app->tabla().setFocus();
                QTest::keyClick(&app->tabla(), Qt::Key_End, Qt::ControlModifier);
                break;
            case Lectura::Pagina:
                app->tabla().scrollTo(modelo().index(100, 0), QAbstractItemView::PositionAtTop);
                (void)modelo().texto(100, 2);
                break;
            case Lectura::Nombres:
                teclear(campo(busqueda, "box_buscar"), "art1");
                break;
        }
    }
    // Counts the rows past the first page, before another program comes.
    void contar() {
        modelo().fetchMore({});
        ASSERT_TRUE(lecturas_hechas());
        ASSERT_EQ(modelo().rowCount(), 200);
    }
};

// A page of the table and the suggestion list's names wait for another
// program on the database thread: meanwhile the window's timers run, the
// wait is told, every key typed is taken at once, and blanks stand where
// the rows and names will be; once the lock goes both fill.
TEST_F(ReadsWhileLocked, TheWindowPaintsAndTakesTypingWhileAPageAndTheNamesWait) {
    store::fijar_limite_espera(std::chrono::milliseconds(5000));
    contar();
    QWidget* v = abrir();
    const QString antes = info();
    Pintadas pintadas(panel());
    {
        OtroPrograma otro("BEGIN EXCLUSIVE");
        test_support::Latido latido;
        pedir(Lectura::Pagina, v);
        QElapsedTimer tecleo;
        tecleo.start();
        pedir(Lectura::Nombres, v);
        EXPECT_LT(tecleo.elapsed(), 1000);
        EXPECT_EQ(campo(v, "box_buscar")->text(), "art1");
        QTest::qWait(800);
        EXPECT_GE(latido.veces, 10);
        EXPECT_TRUE(pintadas.textos.contains(ESPERANDO)) << pintadas.textos.join(" | ").toStdString();
        EXPECT_EQ(modelo().texto(100, 2), "");
        EXPECT_FALSE(lista(v)->isVisible());
    }
    EXPECT_TRUE(llega_a([&] { return modelo().texto(100, 2); }, QString("art100")));
    EXPECT_TRUE(llega_a([&] { return lista(v)->isVisible(); }, true));
    EXPECT_TRUE(nombres(v).startsWith("art1|art10|art11|")) << nombres(v).toStdString();
    EXPECT_TRUE(llega_a([&] { return info(); }, antes));
}

// Ctrl+End while another program holds the database: the rows are counted
// once it lets go, the cursor goes to the last article, and the view paints
// the rows there; a page scrolled to while the lock is held is painted blank
// and then with its rows once they come.
TEST_F(ReadsWhileLocked, TheTableFillsOnceTheLockGoes) {
    store::fijar_limite_espera(std::chrono::milliseconds(5000));
    TablaArticulos& tabla = app->tabla();
    // What the top and the bottom row of the view showed at its last paint.
    struct AlPintar : QObject {
        TablaArticulos& tabla;
        QString arriba, abajo;
        explicit AlPintar(TablaArticulos& t) : tabla(t) { t.viewport()->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                arriba = tabla.modelo().texto(tabla.rowAt(0), 2);
                abajo = tabla.modelo().texto(tabla.rowAt(tabla.viewport()->height() - 1), 2);
            }
            return false;
        }
    } pintada(tabla);
    // The last row as the count comes: read with it, so never painted blank.
    QString al_contar = "no contadas";
    QObject::connect(&modelo(), &ModeloArticulos::contadas, [&] { al_contar = modelo().texto(199, 2); });
    {
        OtroPrograma otro("BEGIN EXCLUSIVE");
        pedir(Lectura::Cuenta, nullptr);
        QTest::qWait(300);
        EXPECT_EQ(modelo().rowCount(), 64);
        EXPECT_LT(tabla.currentIndex().row(), 64);
    }
    EXPECT_TRUE(llega_a([&] { return modelo().rowCount(); }, 200));
    EXPECT_TRUE(llega_a([&] { return tabla.currentIndex().row(); }, 199));
    EXPECT_TRUE(llega_a([&] { return pintada.abajo; }, QString("art1")));
    EXPECT_EQ(al_contar, "art1");

    // Rows 64 to 127, of articles 136 to 73, were not read with the last ones.
    {
        OtroPrograma otro("BEGIN EXCLUSIVE");
        tabla.scrollTo(modelo().index(100, 0), QAbstractItemView::PositionAtTop);
        QTest::qWait(300);
        EXPECT_EQ(tabla.rowAt(0), 100);
        EXPECT_EQ(pintada.arriba, "");
    }
    EXPECT_TRUE(llega_a([&] { return pintada.arriba; }, QString("art100")));
}

struct CasoLectura {
    const char* caso;
    Lectura lectura;
};
void PrintTo(const CasoLectura& c, std::ostream* os) { *os << c.caso; }

class AReadWhoseWaitRunsOut : public ReadsWhileLocked, public ::testing::WithParamInterface<CasoLectura> {};

// The info panel says why, and nothing stands where the rows or names would
// be: the rows stay blank or uncounted, the list hidden.
TEST_P(AReadWhoseWaitRunsOut, SaysWhyAndShowsNothingInItsPlace) {
    const Lectura lectura = GetParam().lectura;
    if (lectura == Lectura::Pagina) contar();
    QWidget* v = lectura == Lectura::Nombres ? abrir() : nullptr;
    {
        OtroPrograma otro("BEGIN EXCLUSIVE");
        pedir(lectura, v);
        EXPECT_TRUE(
            llega_a([&] { return info(); }, "No se han podido leer los artículos de la base de datos: " + BLOQUEADA));
    }
    ASSERT_TRUE(lecturas_hechas());
    switch (lectura) {
        case Lectura::Cuenta:
            EXPECT_EQ(modelo().rowCount(), 64);
            break;
        case Lectura::Pagina:
            EXPECT_EQ(modelo().texto(100, 2), "");
            break;
        case Lectura::Nombres:
            EXPECT_FALSE(lista(v)->isVisible());
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Lecturas, AReadWhoseWaitRunsOut,
                         ::testing::Values(CasoLectura{"Cuenta", Lectura::Cuenta},
                                           CasoLectura{"Pagina", Lectura::Pagina},
                                           CasoLectura{"Nombres", Lectura::Nombres}),
                         [](const auto& info) { return std::string(info.param.caso); });

class AnActionGoesFirst : public ReadsWhileLocked, public ::testing::WithParamInterface<CasoLectura> {};

// An action goes before the reads: it stops the one waiting for another
// program, so that the action itself waits once, and the read it stopped
// runs again after it and fills the table or the list, with nothing said of
// the stop.
TEST_P(AnActionGoesFirst, AndTheReadItStoppedFillsAfterIt) {
    store::fijar_limite_espera(std::chrono::milliseconds(2000));
    const Lectura lectura = GetParam().lectura;
    if (lectura == Lectura::Pagina) contar();
    QWidget* v = abrir();
    const QString antes = info();
    double segundos = 0;
    {
        OtroPrograma otro("BEGIN EXCLUSIVE");
        pedir(lectura, v);
        QTest::qWait(300);
        const auto inicio = std::chrono::steady_clock::now();
        pulsar(v, "BUSCAR");
        segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    }
    // Behind the read it would have waited 1.7 s more.
    EXPECT_LT(segundos, 3.0);
    switch (lectura) {
        case Lectura::Cuenta:
            EXPECT_TRUE(llega_a([&] { return app->tabla().currentIndex().row(); }, 199));
            break;
        case Lectura::Pagina:
            EXPECT_TRUE(llega_a([&] { return modelo().texto(100, 2); }, QString("art100")));
            break;
        case Lectura::Nombres:
            EXPECT_TRUE(llega_a([&] { return lista(v)->isVisible(); }, true));
            EXPECT_TRUE(nombres(v).startsWith("art1|art10|art11|")) << nombres(v).toStdString();
            break;
    }
    EXPECT_TRUE(lecturas_hechas());
    EXPECT_EQ(info(), antes);
}

INSTANTIATE_TEST_SUITE_P(Lecturas, AnActionGoesFirst,
                         ::testing::Values(CasoLectura{"Cuenta", Lectura::Cuenta},
                                           CasoLectura{"Pagina", Lectura::Pagina},
                                           CasoLectura{"Nombres", Lectura::Nombres}),
                         [](const auto& info) { return std::string(info.param.caso); });

// A read that a newer text superseded never shows, whether it had read its
// names already or still waited for another program: the list for "Agu"
// never comes after the one for "Agua".
TEST_F(ReadsWhileLocked, ASupersededSuggestionReadNeverShows) {
    store::fijar_limite_espera(std::chrono::milliseconds(5000));
    alta("Varios", "Agujas", "1", "Ud", "1");
    alta("Bebidas", "Agua", "1", "L", "1");
    QWidget* v = abrir();
    QStringList vistas;
    const auto anotar = [&] { vistas << nombres(v); };
    QObject::connect(lista(v)->model(), &QAbstractItemModel::modelReset, anotar);
    QObject::connect(lista(v)->model(), &QAbstractItemModel::rowsInserted, anotar);

    // Read, and not yet shown, when the next key comes: the window's thread
    // is kept busy for a moment, as a slow paint would keep it.
    teclear(campo(v, "box_buscar"), "Agu");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    teclear(campo(v, "box_buscar"), "a");
    ASSERT_TRUE(lecturas_hechas());
    EXPECT_EQ(vistas, QStringList({"Agua"}));

    // Still waiting for another program when the next key comes.
    vistas.clear();
    {
        OtroPrograma otro("BEGIN EXCLUSIVE");
        buscar_texto(v, "Agu");
        QTest::qWait(200);
        teclear(campo(v, "box_buscar"), "a");
    }
    ASSERT_TRUE(lecturas_hechas());
    EXPECT_EQ(vistas, QStringList({"Agua"}));
    EXPECT_TRUE(lista(v)->isVisible());
}

// A newer text stops the read of the older one that waits for another
// program: its own wait starts at once, and runs out one wait after the last
// key, not after the older read's wait as well.
TEST_F(ReadsWhileLocked, ANewerTextStopsTheReadThatWaits) {
    store::fijar_limite_espera(std::chrono::milliseconds(2000));
    QWidget* v = abrir();
    OtroPrograma otro("BEGIN EXCLUSIVE");
    teclear(campo(v, "box_buscar"), "Agu");
    QTest::qWait(200);
    teclear(campo(v, "box_buscar"), "a");
    const auto inicio = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        llega_a([&] { return info(); }, "No se han podido leer los artículos de la base de datos: " + BLOQUEADA, 8000));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count(), 3.0);
}

// A list closed with Escape stays closed when the names asked for before come.
TEST_F(ReadsWhileLocked, AListClosedWithEscapeStaysClosedWhenItsNamesCome) {
    store::fijar_limite_espera(std::chrono::milliseconds(5000));
    QWidget* v = abrir();
    pedir(Lectura::Nombres, v);
    ASSERT_TRUE(lecturas_hechas());
    ASSERT_TRUE(lista(v)->isVisible());
    {
        OtroPrograma otro("BEGIN EXCLUSIVE");
        teclear(campo(v, "box_buscar"), "5");
        QTest::keyClick(campo(v, "box_buscar"), Qt::Key_Escape);
        EXPECT_FALSE(lista(v)->isVisible());
    }
    ASSERT_TRUE(lecturas_hechas());
    EXPECT_FALSE(lista(v)->isVisible());
    EXPECT_EQ(campo(v, "box_buscar")->text(), "art15");
}

}  // namespace
