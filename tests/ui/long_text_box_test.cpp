// The text box for texts of any length: what it holds is exactly what was
// written, edited or typed, piece boundaries included; the keyboard, the
// mouse and a screen reader reach every part of it; only what shows is laid
// out.
#include "tests/support/gui_fixture.h"

#include "ui/long_text.h"
#include "ui/long_text_box.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTextLayout>
#include <memory>
#include <ostream>
#include <string>

namespace {

// Rows of varied width with accents, a character outside the 16-bit range and
// line breaks, long enough for many pieces.
QString largo(int filas) {
    // The accented letters take one QString position but two UTF-8 bytes, and the tomato takes two
    // positions and four bytes, so confusing bytes with positions shows up as shifted text. The
    // line break and tomato come with rows 0, 97, 194 and so on; the run of ñ grows from 0 to 12
    // letters and starts over.
    QString texto;
    for (int i = 0; i < filas; ++i)
        texto += QString("{%1 {Jamón ibérico %2} 3.5 Ud}%3 ")
                     .arg(i)
                     .arg(QString("ñ").repeated(i % 13))
                     .arg(i % 97 == 0 ? QString::fromUtf8("\n\xF0\x9F\x8D\x85") : QString());
    return texto;
}

// Puts one box in a shown window of fixed size, so that laying out, focus and mouse positions work
// as they do for a user.
class CajaTest : public test_support::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ventana = std::make_unique<QWidget>();
        ventana->resize(700, 200);
        caja = new CajaTextoLargo(ventana.get(), 2);
        caja->setObjectName("caja");
        caja->setAccessibleName("Resultado");
        caja->setGeometry(10, 10, 600, 80);
        // Without a bar that comes and goes, the width for the lines stays the same whatever the
        // length of the text.
        caja->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ventana->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ventana.get()));
    }

    // Owns the box through Qt's parent link, so caja is a plain pointer that must not be deleted
    // separately.
    std::unique_ptr<QWidget> ventana;
    CajaTextoLargo* caja = nullptr;
};

TEST(TextoLargo, GrowsPastLargePagesAndReplacesInPlace) {
    std::string esperado;
    TextoLargo t;
    // Each round adds the number's digits and nine more bytes, 2,888,890 bytes in all, which
    // passes the two mebibytes asserted below.
    for (int i = 0; i < 200000; ++i) {
        const std::string trozo = std::to_string(i) + " ñandú ";
        t += trozo;
        esperado += trozo;
    }
    ASSERT_GT(t.size(), std::size_t{2} << 20);
    EXPECT_EQ(t.vista(), esperado);
    // reemplazar takes a start and an end, std::string::replace a start and a count: 5 to 50000 is
    // a count of 49995.
    t.reemplazar(5, 50000, "X");
    esperado.replace(5, 49995, "X");
    // Three bytes at the very end give way to 100000, so the text has to grow during a replacement
    // too.
    t.reemplazar(t.size() - 3, t.size(), std::string(100000, 'y'));
    esperado.replace(esperado.size() - 3, 3, std::string(100000, 'y'));
    EXPECT_EQ(t.vista(), esperado);
    // Moving must leave the source empty, and the contents must arrive whole.
    TextoLargo movido = std::move(t);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(movido.vista(), esperado);
}

TEST_F(CajaTest, HoldsExactlyWhatWasWrittenAndGivesAnyPartOfIt) {
    const QString texto = largo(3000);
    caja->escribir(texto);
    ASSERT_GT(caja->trozos(), 20);
    EXPECT_EQ(caja->texto(), texto);
    EXPECT_EQ(caja->longitud(), texto.size());
    // Parts inside a piece, across several, from the start and to the end.
    for (auto [desde, hasta] : {std::pair<qsizetype, qsizetype>{0, 10},
                                {4000, 4200},
                                {3990, 30000},
                                {texto.size() - 5000, texto.size()},
                                {0, texto.size()},
                                {77, 77}})
        EXPECT_EQ(caja->parte(desde, hasta), texto.mid(desde, hasta - desde)) << desde << ".." << hasta;

    // Bytes that are not UTF-8 read as one replacement mark each, however they are asked for.
    TextoLargo roto(std::string_view("a\xC3(b\xFF\xF0\x9F\x8D"));
    caja->escribir(std::move(roto));
    const QString leido = caja->texto();
    EXPECT_EQ(leido, QString("a\uFFFD(b\uFFFD\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(caja->longitud(), leido.size());
    EXPECT_EQ(caja->parte(3, 6), leido.mid(3, 3));

    // UTF-8's shape with a value the standard forbids: an overlong form, an
    // encoded surrogate, a code past U+10FFFF; a mark for each byte, as the import refuses them.
    caja->escribir(TextoLargo(std::string_view("\xC0\xAF|\xE0\x80\xAF|\xED\xA0\x80|\xF4\x90\x80\x80")));
    EXPECT_EQ(caja->texto(), QString("\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(caja->longitud(), 15);

    // Bytes that only ever continue a character, longer than a piece: cut anyway.
    caja->escribir(TextoLargo(std::string(20000, '\x80')));
    EXPECT_GT(caja->trozos(), 1);
    EXPECT_EQ(caja->texto(), QString(20000, QChar(QChar::ReplacementCharacter)));
}

struct CasoEdicion {
    const char* caso;
    qsizetype desde, hasta;  // the selection replaced in the text of largo(3000); -1 for its end
    QString por;
};

void PrintTo(const CasoEdicion& c, std::ostream* os) { *os << c.caso; }

class Edicion : public CajaTest, public ::testing::WithParamInterface<CasoEdicion> {};

// Expected text is built with plain QString operations and compared whole, then in windows of 3000
// characters that start 2999 apart. Their starts fall at varying places in the pieces, so wrong
// piece lengths after the edit would shift some window.
TEST_P(Edicion, ReplacesTheSelectionAndKeepsEveryOtherCharacter) {
    const QString texto = largo(3000);
    caja->escribir(texto);
    const CasoEdicion& c = GetParam();
    // Turns -1 into the end of the text, whose length the case table cannot know.
    const qsizetype desde = c.desde < 0 ? texto.size() : c.desde, hasta = c.hasta < 0 ? texto.size() : c.hasta;
    caja->seleccionar(desde, hasta);
    caja->insertar(c.por);
    const QString esperado = texto.left(desde) + c.por + texto.mid(hasta);
    EXPECT_EQ(caja->texto(), esperado);
    EXPECT_EQ(caja->longitud(), esperado.size());
    // The cursor ends after the inserted text with nothing selected: AcrossManyPieces puts one
    // character at 1000, so both ends are at 1001.
    EXPECT_EQ(caja->cursor(), desde + c.por.size());
    EXPECT_EQ(caja->ancla(), caja->cursor());
    // The pieces still tell every part right after the change.
    for (qsizetype p = 0; p + 3000 < esperado.size(); p += 2999)
        ASSERT_EQ(caja->parte(p, p + 3000), esperado.mid(p, 3000)) << p;
}

// Edits range from inside one piece to the whole text. LongerThanTwoPieces swaps a single
// character for 20000, so one piece has to be divided; the last case leaves an empty text.
INSTANTIATE_TEST_SUITE_P(Casos, Edicion,
                         ::testing::Values(CasoEdicion{"InsideAPiece", 100, 100, "ñu"},
                                           CasoEdicion{"DeleteInsideAPiece", 100, 140, ""},
                                           CasoEdicion{"AcrossManyPieces", 1000, 60000, "→"},
                                           CasoEdicion{"DeleteAcrossPieces", 2000, 50000, ""},
                                           CasoEdicion{"LongerThanTwoPieces", 500, 501, QString("abc ").repeated(5000)},
                                           CasoEdicion{"AtTheEnd", -1, -1, "fin"},
                                           CasoEdicion{"Everything", 0, -1, "x"},
                                           CasoEdicion{"EverythingAway", 0, -1, ""}),
                         [](const auto& info) { return std::string(info.param.caso); });

struct CasoCorte {
    const char* caso;
    QString texto;
    bool tras_blanco;  // every cut falls after a blank
};

void PrintTo(const CasoCorte& c, std::ostream* os) { *os << c.caso; }

class Corte : public CajaTest, public ::testing::WithParamInterface<CasoCorte> {
protected:
    // The lines a piece draws, as text.
    QStringList lineas(int trozo) const {
        const QTextLayout& l = caja->disposicion(trozo);
        QStringList dibujadas;
        for (int i = 0; i < l.lineCount(); ++i)
            dibujadas << l.text().mid(l.lineAt(i).textStart(), l.lineAt(i).textLength());
        return dibujadas;
    }
};

// Where a piece begins a line is drawn: after a blank, which stays at the
// end of the line before, or, with no blank near, between two characters.
TEST_P(Corte, EachPieceBeginsItsFirstLineWithTheCharacterAfterTheCut) {
    const CasoCorte& c = GetParam();
    caja->escribir(c.texto);
    ASSERT_GT(caja->trozos(), 3);
    EXPECT_EQ(caja->texto(), c.texto);
    for (int k = 1; k < caja->trozos(); ++k) {
        const qsizetype p = caja->primera_posicion(k);
        const QString antes = lineas(k - 1).back(), primera = lineas(k).front();
        ASSERT_FALSE(primera.isEmpty()) << k;
        EXPECT_EQ(primera, QString(c.texto.mid(p, primera.size())).replace('\n', QChar::LineSeparator)) << k;
        EXPECT_NE(primera.front(), QChar(' ')) << "piece " << k << ": " << primera.left(20).toStdString();
        EXPECT_NE(primera.front(), QChar(QChar::ReplacementCharacter)) << k;
        EXPECT_FALSE(primera.front().isLowSurrogate()) << k;
        if (c.tras_blanco) {
            EXPECT_TRUE(antes.endsWith(' ')) << "piece " << k - 1 << ": " << antes.right(20).toStdString();
        }
    }
}

// Runs without blanks of characters of 2, 3 and 4 bytes, starting 1 to 3
// bytes into the text, so that 4 KB on falls inside a character.
QString sin_blancos(const char* antes, const char* caracter, int veces) {
    return QString(antes) + QString::fromUtf8(caracter).repeated(veces);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Corte,
    ::testing::Values(CasoCorte{"Filas", largo(3000), true}, CasoCorte{"DosBytes", sin_blancos("x", "ñ", 20000), false},
                      CasoCorte{"TresBytes", sin_blancos("xy", "€", 12000), false},
                      CasoCorte{"CuatroBytesTrasUno", sin_blancos("x", "\xF0\x9F\x8D\x85", 8000), false},
                      CasoCorte{"CuatroBytesTrasDos", sin_blancos("xy", "\xF0\x9F\x8D\x85", 8000), false},
                      CasoCorte{"CuatroBytesTrasTres", sin_blancos("xyz", "\xF0\x9F\x8D\x85", 8000), false},
                      CasoCorte{"BlancosLejanos", (QString("ñ").repeated(5000) + " ").repeated(6), false}),
    [](const auto& info) { return std::string(info.param.caso); });

TEST_F(CajaTest, TheKeyboardMovesSelectsCopiesCutsAndTypes) {
    const QString texto = largo(3000);
    caja->escribir(texto);
    caja->setFocus();
    // Right and Left over the place where one piece ends and the next begins.
    const int k = caja->trozo_de(20000);
    // The first position of the next piece: the character before it belongs to piece k, the one at
    // it to piece k + 1.
    const qsizetype borde = caja->primera_posicion(k + 1);
    // From one position before the boundary, two steps to the right must land one after it. A
    // boundary counted twice, once for each piece, would leave the cursor at borde.
    caja->seleccionar(borde - 1, borde - 1);
    QTest::keyClick(caja, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(caja, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(caja->cursor(), borde + 1);
    QTest::keyClick(caja, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), texto.mid(borde - 1, 2));
    // With text selected, Left moves one step from the cursor. If the first press jumped to the
    // start of the selection, the second would end at borde - 2.
    QTest::keyClick(caja, Qt::Key_Left);
    QTest::keyClick(caja, Qt::Key_Left);
    EXPECT_EQ(caja->cursor(), borde - 1);

    // Down goes to the next line and back Up to the same place.
    caja->seleccionar(50, 50);
    QTest::keyClick(caja, Qt::Key_Down);
    const qsizetype abajo = caja->cursor();
    // Loose bounds, because how many characters fit on a line depends on the font.
    EXPECT_GT(abajo, 60);
    EXPECT_LT(abajo, 200);
    QTest::keyClick(caja, Qt::Key_Up);
    EXPECT_EQ(caja->cursor(), 50);

    // Ctrl+End shows the end; the box has laid out only what it showed on the way.
    QTest::keyClick(caja, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(caja->cursor(), texto.size());
    // Painted at once instead of at the next event, so the place of the end and the count of
    // laid-out pieces are those of the finished view.
    caja->repaint();
    const QRectF fin = caja->rectangulo(texto.size());
    EXPECT_GE(fin.top(), 0);
    EXPECT_LE(fin.bottom(), caja->viewport()->height());
    // The jump passes over the middle of the text; laying all of it out on the way would exceed
    // this limit.
    EXPECT_LE(caja->trozos_dispuestos(), 32);
    QTest::keyClick(caja, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(caja->cursor(), 0);
    EXPECT_EQ(caja->verticalScrollBar()->value(), 0);

    // Typing, Backspace at the start of a piece, Delete, cut and paste.
    caja->seleccionar(borde, borde);
    // Takes the last character of the piece before, which leaves the cursor at borde - 1 for the
    // typing.
    QTest::keyClick(caja, Qt::Key_Backspace);
    QString esperado = texto.left(borde - 1) + texto.mid(borde);
    teclear(caja, "Añadido");
    esperado.insert(borde - 1, "Añadido");
    QTest::keyClick(caja, Qt::Key_Delete);
    // The typed word has seven letters, so Delete acts seven positions on, on the character that
    // used to open the next piece.
    esperado.remove(borde - 1 + 7, 1);
    EXPECT_EQ(caja->texto(), esperado);
    caja->seleccionar(10, 20);
    QTest::keyClick(caja, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), esperado.mid(10, 10));
    esperado.remove(10, 10);
    // Pasting at the end keeps the expected text simple: the ten characters cut before, then the
    // line break from Return.
    QTest::keyClick(caja, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(caja, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(caja, Qt::Key_Return);
    esperado += QGuiApplication::clipboard()->text() + "\n";
    EXPECT_EQ(caja->texto(), esperado);

    QTest::keyClick(caja, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(caja, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), esperado);

    // Tab moves on to the next widget and writes nothing.
    auto* siguiente = new QLineEdit(ventana.get());
    // A hidden widget cannot take the focus, so the neighbour is placed and shown before Tab is
    // pressed.
    siguiente->setGeometry(10, 100, 100, 20);
    siguiente->show();
    caja->setFocus();
    QTest::keyClick(caja, Qt::Key_Tab);
    EXPECT_TRUE(siguiente->hasFocus());
    EXPECT_EQ(caja->texto(), esperado);

    // Without blanks a piece ends between two letters of two bytes each.
    const QString sin_blancos = QString("ñ").repeated(10000);
    // 10000 letters are 20000 bytes, more than a piece holds, and an odd cut would split a letter
    // in two.
    caja->escribir(sin_blancos);
    ASSERT_GT(caja->trozos(), 1);
    const qsizetype corte = caja->primera_posicion(1);
    caja->seleccionar(corte, corte);
    QTest::keyClick(caja, Qt::Key_Left);
    EXPECT_EQ(caja->cursor(), corte - 1);
    QTest::keyClick(caja, Qt::Key_Backspace);
    // All letters are alike, so this shows that a whole letter went, not one byte of it.
    EXPECT_EQ(caja->texto(), sin_blancos.left(sin_blancos.size() - 1));
}

TEST_F(CajaTest, TheRightButtonsMenuCutsCopiesPastesAndSelectsAll) {
    caja->escribir("uno dos tres");
    const auto accion = [&](const QString& texto) -> QAction* {
        QMenu* menu = caja->menu_contextual();
        for (QAction* a : menu->actions())
            if (a->text().section(u'\t', 0, 0).remove(u'&') == texto) return a;
        ADD_FAILURE() << texto.toStdString();
        return nullptr;
    };
    caja->seleccionar(4, 4);
    EXPECT_FALSE(accion("Copiar")->isEnabled());
    EXPECT_FALSE(accion("Cortar")->isEnabled());
    caja->seleccionar(4, 8);
    accion("Cortar")->trigger();
    EXPECT_EQ(caja->texto(), "uno tres");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "dos ");
    caja->seleccionar(8, 8);
    accion("Pegar")->trigger();
    EXPECT_EQ(caja->texto(), "uno tresdos ");
    accion("Seleccionar todo")->trigger();
    accion("Copiar")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "uno tresdos ");
}

TEST_F(CajaTest, TheMousePlacesTheCursorAndDragsASelection) {
    caja->escribir(largo(200));
    const QPoint primera(30, 5), segunda(200, 40);
    QTest::mousePress(caja->viewport(), Qt::LeftButton, {}, primera);
    // Built by hand to say that the left button is held during the move; without it the event
    // would be mere hovering and select nothing.
    QMouseEvent arrastre(QEvent::MouseMove, segunda, caja->viewport()->mapToGlobal(segunda), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caja->viewport(), &arrastre);
    QTest::mouseRelease(caja->viewport(), Qt::LeftButton, {}, segunda);
    // Compared with what the box itself finds at each point, so the test does not depend on the
    // font.
    EXPECT_EQ(caja->ancla(), caja->posicion_en(primera));
    EXPECT_EQ(caja->cursor(), caja->posicion_en(segunda));
    EXPECT_GT(caja->cursor(), caja->ancla() + 60);  // two lines on
    // A point at the left edge of the same height must lie on the same line as the cursor.
    EXPECT_EQ(caja->rectangulo(caja->cursor()).top(), caja->rectangulo(caja->posicion_en({5, 40})).top());
}

TEST_F(CajaTest, AScreenReaderReadsItsNameTextLinesAndSelection) {
    const QString texto = largo(3000);
    caja->escribir(texto);
    // Qt keeps and frees this interface, so the test must not delete it.
    QAccessibleInterface* acceso = QAccessible::queryAccessibleInterface(caja);
    ASSERT_NE(acceso, nullptr);
    EXPECT_EQ(acceso->role(), QAccessible::EditableText);
    EXPECT_EQ(acceso->text(QAccessible::Name), "Resultado");
    EXPECT_TRUE(acceso->state().editable);
    QAccessibleTextInterface* leer = acceso->textInterface();
    ASSERT_NE(leer, nullptr);
    EXPECT_EQ(leer->characterCount(), texto.size());
    // The interface takes an end, mid() a length: 5000 to 5100 is 100 characters.
    EXPECT_EQ(leer->text(5000, 5100), texto.mid(5000, 100));

    // The line around an offset far into the text is the line the box shows there.
    const int k = caja->trozo_de(90000);
    // A piece's layout counts from its own start, so base is taken off to ask it for a line and
    // added again to compare with offsets in the whole text.
    const int base = static_cast<int>(caja->primera_posicion(k));
    const QTextLine linea = caja->disposicion(k).lineForTextPosition(90000 - base);
    int desde = -1, hasta = -1;
    const QString leida = leer->textAtOffset(90000, QAccessible::LineBoundary, &desde, &hasta);
    EXPECT_EQ(desde, base + linea.textStart());
    EXPECT_EQ(hasta, base + linea.textStart() + linea.textLength());
    EXPECT_EQ(leida, texto.mid(desde, hasta - desde));
    const QString siguiente = leer->textAfterOffset(90000, QAccessible::LineBoundary, &desde, &hasta);
    // The following line begins just where this one ends; a gap or overlap would make a reader
    // skip or repeat characters.
    EXPECT_EQ(desde, base + linea.textStart() + linea.textLength());
    EXPECT_EQ(siguiente, texto.mid(desde, hasta - desde));
    EXPECT_EQ(leer->textAtOffset(90000, QAccessible::CharBoundary, &desde, &hasta), texto.mid(90000, 1));

    leer->setSelection(0, 100, 250);
    EXPECT_EQ(leer->selectionCount(), 1);
    leer->selection(0, &desde, &hasta);
    EXPECT_EQ(desde, 100);
    EXPECT_EQ(hasta, 250);
    // Six letters replace 150 characters through the accessible interface, and the box itself must
    // show the change.
    acceso->editableTextInterface()->replaceText(100, 250, "cambio");
    EXPECT_EQ(caja->texto(), texto.left(100) + "cambio" + texto.mid(250));
}

struct CasoPalabra {
    const char* caso;
    int desde;
    Qt::Key tecla;
    Qt::KeyboardModifiers mas;
    int ancla, cursor;
};

class PorPalabras : public CajaTest, public ::testing::WithParamInterface<CasoPalabra> {};

TEST_P(PorPalabras, CtrlArrowsMoveAndSelectByWords) {
    caja->escribir("uno dos  tres");
    caja->setFocus();
    caja->seleccionar(GetParam().desde, GetParam().desde);
    QTest::keyClick(caja, GetParam().tecla, Qt::ControlModifier | GetParam().mas);
    EXPECT_EQ(caja->ancla(), GetParam().ancla);
    EXPECT_EQ(caja->cursor(), GetParam().cursor);
}

INSTANTIATE_TEST_SUITE_P(Teclas, PorPalabras,
                         ::testing::Values(CasoPalabra{"DelPrincipio", 0, Qt::Key_Right, {}, 4, 4},
                                           CasoPalabra{"DesdeDentro", 5, Qt::Key_Right, {}, 9, 9},
                                           CasoPalabra{"AlFinal", 10, Qt::Key_Right, {}, 13, 13},
                                           CasoPalabra{"AtrasDentro", 11, Qt::Key_Left, {}, 9, 9},
                                           CasoPalabra{"AtrasTrasBlancos", 9, Qt::Key_Left, {}, 4, 4},
                                           CasoPalabra{"AtrasAlPrincipio", 2, Qt::Key_Left, {}, 0, 0},
                                           CasoPalabra{"Seleccionando", 4, Qt::Key_Right, Qt::ShiftModifier, 4, 9}),
                         [](const auto& info) { return std::string(info.param.caso); });

TEST_F(CajaTest, CtrlArrowsCrossTheEndOfAPieceAsInsideOne) {
    const QString texto = largo(3000);
    caja->escribir(texto);
    caja->setFocus();
    const auto palabra = [&](qsizetype desde, Qt::Key k) {
        caja->seleccionar(desde, desde);
        QTest::keyClick(caja, k, Qt::ControlModifier);
        return caja->cursor();
    };
    // A piece begins after a blank: its first word begins with it.
    const qsizetype borde = caja->primera_posicion(caja->trozo_de(20000) + 1);
    const qsizetype atras = palabra(borde, Qt::Key_Left);
    const qsizetype adelante = palabra(atras, Qt::Key_Right);
    EXPECT_LT(atras, borde - 1);
    EXPECT_EQ(adelante, borde);
    // The same words in one piece.
    const qsizetype inicio = borde - 40;
    caja->escribir(texto.mid(inicio, 80));
    ASSERT_EQ(caja->trozos(), 1);
    EXPECT_EQ(palabra(40, Qt::Key_Left), atras - inicio);
    EXPECT_EQ(palabra(atras - inicio, Qt::Key_Right), 40);
}

TEST_F(CajaTest, DoubleClickSelectsAWordAndTripleClickALine) {
    caja->escribir(largo(200));
    const QPoint punto = caja->rectangulo(caja->primera_posicion(0) + 5).center().toPoint() + QPoint(1, 0);
    const qsizetype en = caja->posicion_en(punto);
    QTest::mouseDClick(caja->viewport(), Qt::LeftButton, {}, punto);
    const auto [desde, hasta] = caja->limites(en, QTextBoundaryFinder::Word);
    EXPECT_LT(desde, hasta);
    EXPECT_EQ(caja->ancla(), desde);
    EXPECT_EQ(caja->cursor(), hasta);
    EXPECT_EQ(caja->parte(desde, hasta).trimmed(), caja->parte(desde, hasta));

    // The first line ends at the line break after the first article.
    QTest::mouseClick(caja->viewport(), Qt::LeftButton, {}, punto);
    EXPECT_EQ(caja->ancla(), 0);
    EXPECT_EQ(caja->cursor(), caja->texto().indexOf(u'\n'));
    // A click later is a click again.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(caja->viewport(), Qt::LeftButton, {}, punto);
    EXPECT_EQ(caja->ancla(), caja->cursor());
}

TEST_F(CajaTest, CtrlZUndoesTypingAndCtrlYRedoesIt) {
    caja->escribir("uno dos");
    caja->setFocus();
    caja->seleccionar(7, 7);
    teclear(caja, " tres");
    caja->seleccionar(0, 4);
    QTest::keyClick(caja, Qt::Key_Delete);
    QTest::keyClick(caja, Qt::Key_Backspace);
    EXPECT_EQ(caja->texto(), "dos tres");

    QTest::keyClick(caja, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(caja->texto(), "uno dos tres");
    EXPECT_EQ(caja->parte(caja->ancla(), caja->cursor()), "uno ");
    QTest::keyClick(caja, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(caja->texto(), "uno dos");
    QTest::keyClick(caja, Qt::Key_Z, Qt::ControlModifier);  // nothing more to undo
    EXPECT_EQ(caja->texto(), "uno dos");
    QTest::keyClick(caja, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(caja->texto(), "uno dos tres");
    QTest::keyClick(caja, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(caja->texto(), "dos tres");

    // Typing after an undo forgets what could be redone; a text written anew forgets all.
    QTest::keyClick(caja, Qt::Key_Z, Qt::ControlModifier);
    caja->seleccionar(3, 3);
    teclear(caja, "!");
    QTest::keyClick(caja, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(caja->texto(), "uno! dos tres");
    caja->escribir("nuevo");
    QTest::keyClick(caja, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(caja->texto(), "nuevo");
}

}  // namespace
