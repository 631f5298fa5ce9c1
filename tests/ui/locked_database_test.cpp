// Another program holding the database: every action waits for it once,
// keeps the windows painted while it waits, and then says why it stopped.
#include "tests/ui/search_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <chrono>

namespace {

using test_support::BusquedaTest;
using test_support::consulta_texto;

const QString BLOQUEADA = "La base de datos está bloqueada por otro programa; inténtelo de nuevo";
const QString ESPERANDO = "Esperando a la base de datos: la está usando otro programa…";

// Another program's connection, holding the database from construction.
class OtroPrograma {
public:
    // EXCLUSIVE keeps readers out too; IMMEDIATE only other writers.
    explicit OtroPrograma(const char* bloqueo) { db_.exec(bloqueo); }
    ~OtroPrograma() { soltar(); }
    void soltar() {
        if (sujeta_) db_.exec("ROLLBACK");
        sujeta_ = false;
    }

private:
    store::Database db_;
    bool sujeta_ = true;
};

// Counts the paint events a widget gets and keeps the texts the info panel
// showed while it was painted.
class Pintadas : public QObject {
public:
    explicit Pintadas(QTextEdit* panel) : panel_(panel) { panel->viewport()->installEventFilter(this); }
    int veces = 0;
    QStringList textos;

protected:
    bool eventFilter(QObject*, QEvent* evento) override {
        if (evento->type() == QEvent::Paint) {
            ++veces;
            if (textos.isEmpty() || textos.back() != panel_->toPlainText()) textos << panel_->toPlainText();
        }
        return false;
    }

private:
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

TEST_F(LockedDatabaseTest, StartUpShowsTheWindowSaysWhyAndTheTableFillsLater) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    app.reset();
    OtroPrograma otro("BEGIN EXCLUSIVE");
    app = std::make_unique<AppStore>();
    EXPECT_TRUE(info().endsWith("\nNo se han podido leer los artículos de la base de datos: " + BLOQUEADA))
        << info().toStdString();
    EXPECT_EQ(app->tabla().modelo().rowCount(), 0);
    otro.soltar();
    hijo<QCheckBox>(app.get(), "check_presentar")->click();
    EXPECT_EQ(app->tabla().modelo().rowCount(), 1);
}

struct CasoBloqueo {
    const char* caso;
    const char* boton;
    QString mensaje;
};
void PrintTo(const CasoBloqueo& c, std::ostream* os) { *os << c.caso; }

class AnotherWriter : public LockedDatabaseTest, public ::testing::WithParamInterface<CasoBloqueo> {};

// Another program writing: the search still works, the write says why not.
TEST_P(AnotherWriter, TheActionStoresNothingAndSaysTheDatabaseIsLocked) {
    alta("Bebidas", "Agua", "4", "L", "1.2");
    QWidget* v = abrir();
    buscar_texto(v, "Agua");
    pulsar(v, "BUSCAR");
    reescribir(caja(v, "box_nombre"), "Agua con gas");
    campo(v, "box_entrada_es")->setText("5");
    const std::string antes = consulta_texto("SELECT * FROM Articulos");
    OtroPrograma otro("BEGIN IMMEDIATE");
    pulsar(v, GetParam().boton);
    otro.soltar();
    EXPECT_EQ(info(), GetParam().mensaje);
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
