/*
 * Opens the support window from the toolbar and checks its texts, its layout and what its two
 * buttons open. A recording function stands in for the browser, so an opened address ends up in a
 * list that the tests compare. SetUp leaves the window open, and each test works on it from there.
 */
#include "tests/support/gui_fixture.h"

#include "store/stock_db.h"
#include "ui/support.h"

#include <QLabel>
#include <QToolButton>
#include <filesystem>

namespace {

using test_support::GuiTest;

class SupportTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The lambda captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        store::fijar_navegador([this](const std::string& url) { abiertas.push_back(url); });
        hijo<QToolButton>(app.get(), "boton_SOPORTE")->click();
        ventana = ventana_titulada("Soporte");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // ventana without checking it.
        ASSERT_NE(ventana, nullptr);
    }
    void TearDown() override {
        store::fijar_navegador({});
        GuiTest::TearDown();
    }

    // Matches the whole text exactly. A miss records a failure but does not stop the test, and
    // returns null, so callers assert on the result before using it.
    QLabel* etiqueta(const QString& texto) const {
        for (auto* l : ventana->findChildren<QLabel*>())
            if (l->text() == texto) return l;
        ADD_FAILURE() << "no label " << texto.toStdString();
        return nullptr;
    }

    QWidget* ventana = nullptr;
    // Addresses in the order they were opened. GoogleTest builds a new fixture for each test, so
    // the list starts empty.
    std::vector<std::string> abiertas;
};

TEST_F(SupportTest, ShowsContactAndImportInstructions) {
    ASSERT_NE(etiqueta("SOPORTE"), nullptr);
    EXPECT_EQ(etiqueta("SOPORTE")->pos(), QPoint(350, 30));
    ASSERT_NE(etiqueta("Contactar con soporte en www.tarvello.example"), nullptr);
    EXPECT_EQ(etiqueta("Contactar con soporte en www.tarvello.example")->pos(), QPoint(80, 180));
    ASSERT_NE(etiqueta("Manual de ayuda del programa"), nullptr);

    auto* titulo = hijo<QLabel>(ventana, "lbl_instrucciones_titulo");
    auto* instrucciones = hijo<QLabel>(ventana, "lbl_instrucciones");
    EXPECT_EQ(titulo->text(), "Instrucciones para importar desde Excel/CSV:");
    EXPECT_EQ(instrucciones->text(),
              "El archivo deberá tener el nombre: 'dbstock_import.csv' y su formato no debería contener lineas en "
              "blanco.\n"
              "Se utilizará una fila donde irán todos los valores dentro de una sola columna.\n"
              "El formato de los campos de la fila estará separado por comas (',') y será el siguiente:\n"
              "id, Familia, Nombre articulo, Cantidad, Unidades, Precio, Fecha de Alta, Fecha de Baja");
    // Under one another, from the heading's left edge.
    EXPECT_EQ(titulo->pos(), QPoint(80, 340));
    EXPECT_EQ(instrucciones->pos(), QPoint(80, 360));
    for (QLabel* l : {titulo, instrucciones}) EXPECT_TRUE(l->alignment() & Qt::AlignLeft);
    // The text has four lines, so a label no taller than three would cut it off.
    EXPECT_GT(instrucciones->height(), 3 * instrucciones->fontMetrics().height());
}

TEST_F(SupportTest, HelpOpensTheContactPageAtEveryPress) {
    QPushButton* ayuda = boton(ventana, "AYUDA");
    ASSERT_NE(ayuda, nullptr);
    EXPECT_EQ(ayuda->pos(), QPoint(450, 180));
    QTest::mouseClick(ayuda, Qt::LeftButton);
    QTest::mouseClick(ayuda, Qt::LeftButton);
    // Two equal entries are expected, one for each click.
    EXPECT_EQ(abiertas, std::vector<std::string>(2, store::URL_CONTACTO));
}

TEST_F(SupportTest, OpenShowsTheHelpManualOfTheWorkingDirectoryInTheBrowser) {
    // The manual is copied when the window is already open, so ABRIR has to find it at the time of
    // the press.
    test_support::copy_manual(dir.path());
    QPushButton* abrir = boton(ventana, "ABRIR");
    ASSERT_NE(abrir, nullptr);
    EXPECT_EQ(abrir->pos(), QPoint(450, 260));
    EXPECT_TRUE(abrir->isEnabled());
    QTest::mouseClick(abrir, Qt::LeftButton);
    // canonical resolves symbolic links and needs an existing path. The expected address is
    // therefore the real location, even if the temporary directory is reached through a link.
    const std::string manual = (std::filesystem::canonical(dir.path()) / "manual" / "index.html").string();
    EXPECT_EQ(abiertas, std::vector<std::string>({"file://" + manual}));
}

TEST_F(SupportTest, OpenSaysWhereTheManualShouldBeWhenItIsMissing) {
    // No manual is copied here, so the press must give a message and open nothing.
    QTest::mouseClick(boton(ventana, "ABRIR"), Qt::LeftButton);
    EXPECT_TRUE(abiertas.empty());
    // Neither in the working directory nor installed beside the test program.
    EXPECT_TRUE(info().startsWith("No se encuentra el manual de ayuda: /")) << info().toStdString();
    // Just the start and end of the path are compared, because the part between them depends on
    // where the program is located.
    EXPECT_TRUE(info().endsWith("/share/tarvello/manual/index.html")) << info().toStdString();
}

}  // namespace
