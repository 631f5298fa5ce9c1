// Every window: its title, where it stands, its size, that it cannot be
// resized, and that a child window belongs to the main window.
#include "tests/ui/search_fixture.h"

#include <QToolButton>

namespace {

using test_support::BusquedaTest;

struct CasoVentana {
    const char* caso;
    // The toolbar button that opens it; none for the main window, and
    // "VER E/S" for the history, which the search window opens.
    const char* boton;
    const char* titulo;
    QRect geometria;
    friend void PrintTo(const CasoVentana& c, std::ostream* os) { *os << c.caso; }
};

class Ventanas : public BusquedaTest, public ::testing::WithParamInterface<CasoVentana> {
protected:
    QWidget* abrir_ventana(const CasoVentana& c) {
        if (c.boton == nullptr) return app.get();
        if (std::string(c.boton) == "VER E/S") {
            alta("Bebidas", "Agua", "4", "L", "1.2");
            QWidget* busqueda = abrir();
            buscar_texto(busqueda, "Agua");
            pulsar(busqueda, "VER E/S");
        } else {
            QTest::mouseClick(hijo<QToolButton>(app.get(), (std::string("boton_") + c.boton).c_str()), Qt::LeftButton);
        }
        return ventana_titulada(c.titulo);
    }
};

TEST_P(Ventanas, StandAtTheirPlaceWithTheirSizeAndCannotBeResized) {
    const CasoVentana& c = GetParam();
    QWidget* v = abrir_ventana(c);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), c.titulo);
    EXPECT_EQ(QRect(v->pos(), v->size()), c.geometria);
    EXPECT_EQ(v->minimumSize(), c.geometria.size());
    EXPECT_EQ(v->maximumSize(), c.geometria.size());
    if (v != app.get()) {
        EXPECT_EQ(v->parentWidget(), app.get());
        EXPECT_TRUE(v->isWindow());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Todas, Ventanas,
    ::testing::Values(
        CasoVentana{"Principal", nullptr, "Tarvello 1.6.02 ", QRect(150, 20, 1280, 840)},
        CasoVentana{"Familias", "FAMILIA", "Alta nuevo familia", QRect(400, 100, 800, 600)},
        CasoVentana{"Articulo", "ARTÍCULO", "Alta nuevo artículo", QRect(400, 100, 800, 600)},
        CasoVentana{"Busqueda", "BUSCAR", "Búsqueda y edicición de artículo", QRect(400, 100, 800, 600)},
        CasoVentana{"Historial", "VER E/S", "Entradas y Salidas de stock por artículo", QRect(400, 100, 1000, 600)},
        CasoVentana{"Informes", "INFORMES", "Informes de entradas y salidas de articulos", QRect(300, 100, 1000, 700)},
        CasoVentana{"Ajustes", "AJUSTES", "Ajustes", QRect(400, 100, 800, 600)},
        CasoVentana{"Soporte", "SOPORTE", "Soporte", QRect(400, 100, 800, 600)}),
    [](const auto& info) { return std::string(info.param.caso); });

}  // namespace
