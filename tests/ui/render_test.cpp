// What the windows draw: text boxes exactly as tall as their lines, the clock
// inside its panel, the toolbar's active colour and the history's notice
// inside its window. Measured on the widgets and on their pictures.
#include "tests/ui/search_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QLabel>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

namespace {

using test_support::BusquedaTest;

// The margin around the text inside a box's frame.
constexpr int MARGEN = 2;
// A value longer than every box, without blanks but a few.
const QString LARGO = QString("0.30000000000000004 € ").repeated(40);

class RenderTest : public BusquedaTest {
protected:
    // Opens every window with text boxes, the history with its totals.
    void ventanas() {
        alta("Conservas", "Pepinillos", "3", "Ud", "0.1");
        guardar_movimiento({std::int64_t{1}, 3.0, 1.0, 0.0, 0.1, std::string("02-12-24")});
        app->retenidos().nombre_art_buscar.fijar("Pepinillos");
        QWidget* busqueda = abrir();
        pulsar(busqueda, "VER E/S");
        QWidget* historial = ventana_titulada("Entradas y Salidas de stock por artículo");
        EXPECT_NE(historial, nullptr);
        app->informes();
        app->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    }

    // Writes into a text box of either kind and gives its first line, laid out.
    static QTextLine primera_linea(QAbstractScrollArea* caja, const QString& texto) {
        if (auto* larga = qobject_cast<CajaTextoLargo*>(caja)) {
            larga->escribir(texto);
            return larga->disposicion(0).lineAt(0);
        }
        auto* corta = static_cast<QTextEdit*>(caja);
        estilo::escribir(corta, texto);
        corta->document()->size();  // lays the document out
        return corta->document()->firstBlock().layout()->lineAt(0);
    }
};

struct CasoCaja {
    const char* nombre;
    int caracteres;
    int lineas;
};

const CasoCaja CAJAS[] = {
    {"lblinfodown", 147, 4},
    {"box_familia", 23, 1},
    {"box_uds", 23, 1},
    {"box_nombre", 23, 1},
    {"box_precio", 23, 1},
    {"box_nombre_es", 17, 1},
    {"box_cantidad_es", 10, 2},
    {"lblmostrar_buscado", 87, 4},
    {"box_stock_inicial", 10, 1},
    {"box_entradas_totales", 10, 1},
    {"box_salidas_totales", 10, 1},
    {"box_stock_actual", 10, 1},
    {"box_stock_total_entradas", 10, 1},
    {"box_importe_stock_inicial", 10, 1},
    {"box_importe_entradas", 10, 1},
    {"box_importe_salidas", 10, 1},
    {"box_importe_total_entradas", 10, 1},
    {"box_cantidad_total", 10, 1},
    {"box_entradas_total", 10, 1},
    {"box_salidas_total", 10, 1},
};

TEST_F(RenderTest, EveryTextBoxIsItsLinesTallAndCutsALongValueAtACharacter) {
    ventanas();
    // The child windows belong to the main window: all their boxes are its descendants.
    QList<QAbstractScrollArea*> cajas;
    for (auto* w : app->findChildren<QAbstractScrollArea*>())
        if (qobject_cast<QTextEdit*>(w) || qobject_cast<CajaTextoLargo*>(w)) cajas.append(w);
    EXPECT_EQ(cajas.size(), std::ssize(CAJAS));
    for (const CasoCaja& caso : CAJAS) {
        SCOPED_TRACE(caso.nombre);
        auto encontrada = std::find_if(cajas.begin(), cajas.end(),
                                       [&](QAbstractScrollArea* c) { return c->objectName() == caso.nombre; });
        ASSERT_NE(encontrada, cajas.end());
        QAbstractScrollArea* caja = *encontrada;
        caja->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(caja->window()));

        const int interlineado = QFontMetrics(caja->font()).lineSpacing();
        const QTextLine primera = primera_linea(caja, LARGO);
        EXPECT_EQ(primera.height(), interlineado);
        EXPECT_EQ(caja->height(), caso.lineas * interlineado + 2 * (caja->frameWidth() + MARGEN));
        EXPECT_EQ(caja->viewport()->height(), caso.lineas * interlineado);

        // The first line ends inside the number, not after "0.": at least
        // as many characters as the box is wide in digits.
        EXPECT_GE(primera.textLength(), caso.caracteres);

        // Below the last whole line only the box's own colour: nothing of the next line.
        const QImage imagen = caja->grab().toImage();
        const QColor fondo = caja->palette().color(QPalette::Base);
        const int desde = caja->frameWidth() + MARGEN + caso.lineas * interlineado;
        for (int y = desde; y < caja->height() - caja->frameWidth(); ++y)
            for (int x = caja->frameWidth(); x < caja->width() - caja->frameWidth(); ++x)
                ASSERT_EQ(imagen.pixelColor(x, y), fondo) << "at " << x << ", " << y;
    }
}

TEST_F(RenderTest, ClockTextsStayInsideThePanelBorderCentredInItsHeight) {
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    QWidget* reloj = hijo<QWidget>(app.get(), "frame_fecha_hora");
    ASSERT_EQ(reloj->size(), QSize(235, 32));
    const QImage imagen = reloj->grab().toImage();
    const QRect dentro = reloj->contentsRect();
    ASSERT_EQ(dentro, QRect(1, 1, 233, 30));

    // The 1-pixel border keeps its own colours all round.
    for (int x = 0; x < 235; ++x)
        for (int y : {0, 31}) ASSERT_NE(imagen.pixelColor(x, y), estilo::AZUL_CLARO) << x << ", " << y;
    for (int y = 0; y < 32; ++y)
        for (int x : {0, 234}) ASSERT_NE(imagen.pixelColor(x, y), estilo::AZUL_CLARO) << x << ", " << y;

    // The digits' ink: clear of the border by a pixel, as far from the top as from the bottom.
    QRect tinta;
    for (int y = dentro.top(); y <= dentro.bottom(); ++y)
        for (int x = dentro.left(); x <= dentro.right(); ++x)
            if (imagen.pixelColor(x, y) != estilo::AZUL_CLARO) tinta |= QRect(x, y, 1, 1);
    ASSERT_FALSE(tinta.isEmpty());
    EXPECT_LT(tinta.right(), dentro.right());
    EXPECT_NEAR(tinta.top() - dentro.top(), dentro.bottom() - tinta.bottom(), 1);
    // More than the top half.
    EXPECT_GT(tinta.height(), dentro.height() / 2);
    for (const char* nombre : {"lbl_hora", "lbl_fecha"})
        EXPECT_TRUE(dentro.contains(hijo<QLabel>(reloj, nombre)->geometry())) << nombre;
    // The largest size: one point more and the date would not fit its place.
    QLabel* fecha = hijo<QLabel>(reloj, "lbl_fecha");
    QFont mayor = fecha->font();
    mayor.setPointSize(mayor.pointSize() + 1);
    EXPECT_GT(QFontMetrics(mayor).horizontalAdvance(fecha->text()), fecha->width()) << fecha->font().pointSize();
}

TEST_F(RenderTest, ToolbarButtonsAreLightBlueWhileHoveredOrPressed) {
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    QCursor::setPos(app->mapToGlobal(QPoint(640, 400)));
    for (auto* b : app->findChildren<QToolButton*>()) {
        SCOPED_TRACE(b->text().toStdString());
        // Beside the image, above the caption: the button's background.
        const auto fondo = [b] { return b->grab().toImage().pixelColor(3, 30); };
        b->setAttribute(Qt::WA_UnderMouse, false);
        EXPECT_NE(fondo(), estilo::AZUL_CLARO);
        b->setAttribute(Qt::WA_UnderMouse, true);
        EXPECT_EQ(fondo(), estilo::AZUL_CLARO);
        b->setAttribute(Qt::WA_UnderMouse, false);
        b->setDown(true);
        EXPECT_EQ(fondo(), estilo::AZUL_CLARO);
        b->setDown(false);
    }
}

struct CasoAviso {
    const char* caso;
    QString nombre;
    friend void PrintTo(const CasoAviso& c, std::ostream* os) { *os << c.caso; }
};

class AvisoLargo : public RenderTest, public ::testing::WithParamInterface<CasoAviso> {};

TEST_P(AvisoLargo, StaysInsideTheHistoryWindow) {
    alta("Especias", GetParam().nombre.toUtf8().constData(), "1", "Ud", "2");
    app->retenidos().nombre_art_buscar.fijar(GetParam().nombre);
    pulsar(abrir(), "VER E/S");
    QWidget* h = ventana_titulada("Entradas y Salidas de stock por artículo");
    ASSERT_NE(h, nullptr);
    QLabel* aviso = hijo<QLabel>(h, "lbl_sin_historial");
    ASSERT_NE(aviso, nullptr);
    EXPECT_TRUE(aviso->text().startsWith("No se puede mostrar el historial: el artículo «"));
    EXPECT_TRUE(aviso->text().endsWith("» no tiene movimientos"));
    EXPECT_TRUE(h->rect().contains(aviso->geometry()));
    // Every line the label draws fits its width.
    const QRect dibujado =
        aviso->fontMetrics().boundingRect(QRect(0, 0, aviso->width(), 10000), Qt::TextWordWrap, aviso->text());
    EXPECT_LE(dibujado.width(), aviso->width());
    EXPECT_LE(dibujado.height(), aviso->height());
}

INSTANTIATE_TEST_SUITE_P(
    Nombres, AvisoLargo,
    ::testing::Values(CasoAviso{"ConBlancos", QString("Pimentón de la Vera ahumado dulce ").repeated(6)},
                      CasoAviso{"SinBlancos", QString("Pimentón_de_la_Vera_ahumado_dulce_").repeated(6)}),
    [](const auto& info) { return std::string(info.param.caso); });

}  // namespace
