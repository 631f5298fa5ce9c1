// Every action's database work runs on the database thread: while it waits
// for another program's lock or reads a large file, the window's thread goes
// on painting and running timers, drops the user's clicks, and a long read
// can be stopped with Cancelar, changing nothing.
#include "tests/ui/search_fixture.h"

#include "store/catalogo.h"
#include "store/csv_exchange.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QProgressDialog>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <functional>

namespace {

using test_support::BusquedaTest;
using test_support::consulta_texto;
using test_support::ejecutar;
using test_support::Latido;
namespace fs = std::filesystem;

// Another program's connection, holding the database from construction.
class OtroPrograma {
public:
    OtroPrograma() { db_.exec("BEGIN EXCLUSIVE"); }
    ~OtroPrograma() { db_.exec("ROLLBACK"); }

private:
    store::Database db_;
};

// The progress dialog on screen now, if any.
QProgressDialog* dialogo_visible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

class DatabaseThreadTest : public BusquedaTest {
protected:
    void SetUp() override {
        BusquedaTest::SetUp();
        ASSERT_EQ(store::insertar_datos_fam({std::string("Bebidas")}), "Datos guardados correctamente");
        alta("Bebidas", "Agua", "4", "L", "1.2");
        ASSERT_TRUE(app->refrescar_tabla());
    }

    QWidget* ajustes() {
        QWidget* v = app->ajustes();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        return v;
    }
    QWidget* informes() {
        QWidget* v = app->informes();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        return v;
    }
    QWidget* busqueda_de_agua() {
        QWidget* v = abrir();
        buscar_texto(v, "Agua");
        return v;
    }
};

// ---- Painting while the work waits ---------------------------------------------

struct Accion {
    const char* caso;
    // Opens what the action needs and does it, the way the user would.
    std::function<void(DatabaseThreadTest&)> hacer;
};
void PrintTo(const Accion& a, std::ostream* os) { *os << a.caso; }

class EveryAction : public DatabaseThreadTest, public ::testing::WithParamInterface<Accion> {
public:
    using DatabaseThreadTest::ajustes;
    using DatabaseThreadTest::app;
    using DatabaseThreadTest::busqueda_de_agua;
    using DatabaseThreadTest::informes;
    using DatabaseThreadTest::pulsar;
};

// The action meets a lock held for the whole wait: a timer on the window's
// thread keeps ticking all along, which it could not if the wait were there.
TEST_P(EveryAction, WaitsOnTheDatabaseThreadWhileTheWindowKeepsTicking) {
    store::fijar_limite_espera(std::chrono::milliseconds(800));
    OtroPrograma otro;
    Latido latido;
    GetParam().hacer(*this);
    EXPECT_GE(latido.veces, 10);
}

const auto clic_en = [](QWidget* (EveryAction::*abrir)(), const char* boton) {
    return [abrir, boton](DatabaseThreadTest& t) {
        auto& e = static_cast<EveryAction&>(t);
        e.pulsar((e.*abrir)(), boton);
    };
};

INSTANTIATE_TEST_SUITE_P(
    Acciones, EveryAction,
    ::testing::Values(Accion{"GuardarArticulo",
                             [](DatabaseThreadTest& t) {
                                 auto& e = static_cast<EveryAction&>(t);
                                 QWidget* v = e.app->articulo();
                                 v->findChild<QLineEdit*>("campo_nombre")->setText("Leche");
                                 e.pulsar(v, "GUARDAR");
                             }},
                      Accion{"GuardarFamilia",
                             [](DatabaseThreadTest& t) {
                                 auto& e = static_cast<EveryAction&>(t);
                                 QWidget* v = e.app->familia();
                                 v->findChild<QLineEdit*>("campo_nombre_fam")->setText("Frutas");
                                 e.pulsar(v, "GUARDAR");
                             }},
                      Accion{"Buscar", clic_en(&EveryAction::busqueda_de_agua, "BUSCAR")},
                      Accion{"Modificar", clic_en(&EveryAction::busqueda_de_agua, "MODIFICAR")},
                      Accion{"DarDeBaja", clic_en(&EveryAction::busqueda_de_agua, "DAR DE BAJA")},
                      Accion{"Confirmar", clic_en(&EveryAction::busqueda_de_agua, "CONFIRMAR")},
                      Accion{"VerES", clic_en(&EveryAction::busqueda_de_agua, "VER E/S")},
                      Accion{"Informe", clic_en(&EveryAction::informes, "BUSCAR")},
                      Accion{"ExportarMovimientos", clic_en(&EveryAction::informes, "EXPORTAR (Excel)")},
                      Accion{"Importar", clic_en(&EveryAction::ajustes, "IMPORTAR")},
                      Accion{"Exportar", clic_en(&EveryAction::ajustes, "EXPORTAR")},
                      Accion{"Borrar", clic_en(&EveryAction::ajustes, "BORRAR")},
                      Accion{"BorrarBD", clic_en(&EveryAction::ajustes, "BORRAR BD")},
                      Accion{"Refrescar",
                             [](DatabaseThreadTest& t) {
                                 static_cast<EveryAction&>(t).app->findChild<QCheckBox*>("check_presentar")->click();
                             }},
                      Accion{"OrdenarPorFamilia",
                             [](DatabaseThreadTest& t) {
                                 QHeaderView* cabecera = static_cast<EveryAction&>(t).app->tabla().horizontalHeader();
                                 QTest::mouseClick(cabecera->viewport(), Qt::LeftButton, {},
                                                   QPoint(cabecera->sectionViewportPosition(1) + 5, 5));
                             }}),
    [](const auto& info) { return std::string(info.param.caso); });

// ---- The wait in the progress dialog ---------------------------------------------

struct Destructiva {
    const char* caso;
    const char* boton;
    const char* texto;
};
void PrintTo(const Destructiva& d, std::ostream* os) { *os << d.caso; }

class DestructiveAction : public DatabaseThreadTest, public ::testing::WithParamInterface<Destructiva> {};

// The dialog says why nothing moves while the lock is held; once the wait is
// over the info panel has the action's own result, not the notice.
TEST_P(DestructiveAction, ItsDialogSaysItWaitsForTheDatabaseAndTheNoticeGoes) {
    store::fijar_limite_espera(std::chrono::milliseconds(1500));
    QWidget* v = ajustes();
    QStringList vistos;
    QTimer mirar;
    QObject::connect(&mirar, &QTimer::timeout, [&] {
        if (QProgressDialog* d = dialogo_visible(); d && !vistos.contains(d->labelText())) vistos << d->labelText();
    });
    mirar.start(50);
    {
        OtroPrograma otro;
        pulsar(v, GetParam().boton);
    }
    EXPECT_TRUE(vistos.contains(QString(GetParam().texto) + "\n" + mensajes::ESPERANDO))
        << vistos.join(" | ").toStdString();
    EXPECT_TRUE(info().startsWith("No se ha hecho nada: no se ha podido guardar la copia de seguridad: "))
        << info().toStdString();
    EXPECT_EQ(consulta_texto("SELECT count(*) FROM Articulos"), "1");
}

INSTANTIATE_TEST_SUITE_P(Acciones, DestructiveAction,
                         ::testing::Values(Destructiva{"Importar", "IMPORTAR", "Importando artículos…"},
                                           Destructiva{"Borrar", "BORRAR", "Borrando artículos…"},
                                           Destructiva{"BorrarBD", "BORRAR BD", "Borrando la base de datos…"}),
                         [](const auto& info) { return std::string(info.param.caso); });

// ---- Cancelar ---------------------------------------------------------------------

// Presses Cancelar in the progress dialog once it shows, after a click on the
// toolbar that must be dropped; `pulsado` tells that it happened. Both clicks
// go through their windows, as the window system gives the user's.
class Cancelador {
public:
    Cancelador(QWidget* barra) {
        QObject::connect(&reloj_, &QTimer::timeout, [this, barra] {
            QProgressDialog* d = dialogo_visible();
            if (!d) return;
            reloj_.stop();
            pulsar(barra->findChild<QToolButton*>("boton_FAMILIA"));
            pulsar(d->findChild<QPushButton*>("boton_cancelar"));
            pulsado = true;
        });
        reloj_.start(20);
    }
    bool pulsado = false;

private:
    static void pulsar(QWidget* w) {
        QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
    }
    QTimer reloj_;
};

struct Cancelable {
    const char* caso;
    std::function<QWidget*(DatabaseThreadTest&)> abrir;
    const char* boton;
};
void PrintTo(const Cancelable& c, std::ostream* os) { *os << c.caso; }

class CancelWhileWaiting : public DatabaseThreadTest, public ::testing::WithParamInterface<Cancelable> {
public:
    using DatabaseThreadTest::ajustes;
    using DatabaseThreadTest::busqueda_de_agua;
};

// A read waiting for another program's lock stops at Cancelar, long before
// the wait would run out: the old export stays, no temporary is left, and
// the info panel says so.
TEST_P(CancelWhileWaiting, StopsTheReadAndChangesNothing) {
    store::fijar_limite_espera(std::chrono::milliseconds(60000));
    test_support::write_file(store::ARCHIVO_EXPORTACION, "antes\n");
    QWidget* v = GetParam().abrir(*this);
    Cancelador cancelador(app.get());
    {
        OtroPrograma otro;
        pulsar(v, GetParam().boton);
    }
    EXPECT_TRUE(cancelador.pulsado);
    EXPECT_EQ(info(), mensajes::CANCELADO);
    EXPECT_EQ(ventana_titulada("Alta nuevo familia"), nullptr);
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_EXPORTACION), "antes\n");
    for (const auto& entrada : fs::directory_iterator(dir.path()))
        EXPECT_NE(entrada.path().extension(), ".tmp") << entrada.path();
}

INSTANTIATE_TEST_SUITE_P(Lecturas, CancelWhileWaiting,
                         ::testing::Values(Cancelable{"Exportar",
                                                      [](DatabaseThreadTest& t) {
                                                          return static_cast<CancelWhileWaiting&>(t).ajustes();
                                                      },
                                                      "EXPORTAR"},
                                           Cancelable{"Buscar",
                                                      [](DatabaseThreadTest& t) {
                                                          return static_cast<CancelWhileWaiting&>(t).busqueda_de_agua();
                                                      },
                                                      "BUSCAR"}),
                         [](const auto& info) { return std::string(info.param.caso); });

// A long history: a fast machine reads it in less than the half second
// before the dialog shows, so here the dialog shows at once.
class CancelALongRead : public DatabaseThreadTest, public ::testing::WithParamInterface<Cancelable> {
public:
    using DatabaseThreadTest::busqueda_de_agua;
    using DatabaseThreadTest::informes;

protected:
    void SetUp() override {
        DatabaseThreadTest::SetUp();
        DialogoProgreso::fijar_demora(std::chrono::milliseconds(0));
        ejecutar(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
            "INSERT INTO EntSal (id_articulo, Cantidad, Entrada, Salida, Precio, Fecha) "
            "SELECT 1, i, 1, 0, 1.5, '03-02-24' FROM n");
    }
};

TEST_P(CancelALongRead, StopsItShowsNothingAndSaysSo) {
    test_support::write_file(store::ARCHIVO_MOVIMIENTOS, "antes\n");
    QWidget* v = GetParam().abrir(*this);
    const int ventanas = static_cast<int>(QApplication::topLevelWidgets().size());
    Cancelador cancelador(app.get());
    pulsar(v, GetParam().boton);
    EXPECT_TRUE(cancelador.pulsado);
    EXPECT_EQ(info(), mensajes::CANCELADO);
    EXPECT_EQ(ventana_titulada("Entradas y Salidas de stock por artículo"), nullptr);
    EXPECT_EQ(ventana_titulada("Alta nuevo familia"), nullptr);
    EXPECT_LE(static_cast<int>(QApplication::topLevelWidgets().size()), ventanas);
    EXPECT_EQ(test_support::read_file(store::ARCHIVO_MOVIMIENTOS), "antes\n");
    for (const auto& entrada : fs::directory_iterator(dir.path()))
        EXPECT_NE(entrada.path().extension(), ".tmp") << entrada.path();
}

INSTANTIATE_TEST_SUITE_P(
    Lecturas, CancelALongRead,
    ::testing::Values(
        Cancelable{"VerES", [](DatabaseThreadTest& t) { return static_cast<CancelALongRead&>(t).busqueda_de_agua(); },
                   "VER E/S"},
        Cancelable{"Informe", [](DatabaseThreadTest& t) { return static_cast<CancelALongRead&>(t).informes(); },
                   "BUSCAR"},
        Cancelable{"ExportarMovimientos",
                   [](DatabaseThreadTest& t) { return static_cast<CancelALongRead&>(t).informes(); },
                   "EXPORTAR (Excel)"}),
    [](const auto& info) { return std::string(info.param.caso); });

// ---- The first start on a file of an earlier version ----------------------------

// The window is built and shows the first page without the indexes; they
// are built once its event loop runs, behind the progress dialog.
TEST_F(DatabaseThreadTest, AFileWithoutTheIndexesGetsThemAfterTheWindowIsUp) {
    const char* indices =
        "SELECT count(*) FROM sqlite_master WHERE name IN ('Articulos_Nombre_nocase', 'EntSal_id_articulo')";
    app.reset();
    ejecutar("DROP INDEX Articulos_Nombre_nocase; DROP INDEX EntSal_id_articulo");
    app = std::make_unique<AppStore>();
    EXPECT_EQ(consulta_texto(indices), "0");
    EXPECT_EQ(app->tabla().modelo().texto(0, 2), "Agua");
    app->show();
    EXPECT_TRUE(test_support::llega_a([&] { return consulta_texto(indices); }, std::string("2")));
    EXPECT_TRUE(test_support::llega_a([&] { return app->tabla().modelo().texto(0, 2); }, QString("Agua")));
}

}  // namespace
