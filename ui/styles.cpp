/*
 * Builds Qt widgets at fixed pixel positions and gives them their fonts, colours and behaviour,
 * without layout managers. A builder makes its widget a child of the given parent, or of the
 * label's parent, so Qt deletes it along with that parent. Sizes in characters and lines are
 * turned into pixels once, from the font the widget has at that moment, so a later font change
 * does not resize it. Lists and text boxes pass through a shared private builder, and then take
 * their accessible name from a label or a description.
 */
#include "ui/styles.h"

#include "ui/long_text_box.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <vector>

namespace estilo {

namespace {

// Pixels. Row height, heading height and total table height all derive from it, so the visible
// area stays a whole number of rows when it changes.
constexpr int ALTO_FILA = 20;

// Measures with the digit 0: if that is 7 pixels wide, 10 characters give 70. In a proportional
// font wider letters fit fewer and narrow ones more.
int ancho_caracteres(const QWidget* w, int caracteres) {
    return QFontMetrics(w->font()).horizontalAdvance(QLatin1Char('0')) * caracteres;
}

}  // namespace

// Qt consults a substitution only when the requested family is not installed, so a real Arial
// still wins. Call it before fonts of these families are first used.
void registrar_fuentes() {
    QFont::insertSubstitution("calibri", "Carlito");
    QFont::insertSubstitution("digital-7", "DSEG7 Classic");
    QFont::insertSubstitution("Arial", "Liberation Sans");
}

QFont fuente(const QString& familia, int puntos, bool negrita) {
    QFont f(familia, puntos);
    f.setBold(negrita);
    return f;
}

// Works on a copy of the application font, so the program's default stays as it is.
QFont fuente_por_defecto(int puntos, bool negrita) {
    QFont f = QApplication::font();
    f.setPointSize(puntos);
    f.setBold(negrita);
    return f;
}

// Setting the application's style sheet replaces the whole previous one, so further program-wide
// rules have to be added to this string rather than set by another call.
void fijar_estilo_encabezados() {
    qApp->setStyleSheet(
        "QHeaderView::section { background-color: #BEBEBE; color: black; font-weight: bold;"
        " font-size: 9pt; border: 1px solid #A0A0A0; padding: 2px; }");
}

// Widgets paint their background from different palette roles: plain ones and labels from Window,
// text boxes and lists from Base, buttons from Button. Setting all three lets one call serve them
// all. Without the automatic fill, a label or plain child widget would stay transparent.
void fijar_fondo(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Button, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The text counterpart of the three roles above: WindowText for labels, ButtonText for buttons,
// Text for fields and lists. The line builder also relies on WindowText to colour a plain line.
void fijar_color_texto(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

// No layout sizes the label, so it is fitted to its text here; a longer text set later is cut
// unless the size is adjusted again.
QLabel* etiqueta(QWidget* padre, const QString& texto, int x, int y) {
    auto* l = new QLabel(texto, padre);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// The name is copied from the label now; changing the label's text later does not change what is
// announced.
void rotular(QLabel* etiqueta, QWidget* w) {
    etiqueta->setBuddy(w);
    w->setAccessibleName(etiqueta->text().trimmed());
}

// The label must already have a parent, since the field is created in it and x and y are measured
// from there. With a digit 7 pixels wide, 10 characters make a field of 78 pixels.
QLineEdit* campo(QLabel* etiqueta, const char* nombre, int x, int y, int caracteres) {
    auto* c = new QLineEdit(etiqueta->parentWidget());
    c->setObjectName(nombre);
    rotular(etiqueta, c);
    c->move(x, y);
    c->resize(ancho_caracteres(c, caracteres) + 8, c->sizeHint().height());
    return c;
}

QPushButton* boton(QWidget* padre, const QString& texto, int x, int y, int caracteres) {
    auto* b = new QPushButton(texto, padre);
    b->move(x, y);
    // With a digit 7 pixels wide and a font 16 pixels high, the default 19 characters give a
    // button of 145 by 30 pixels.
    b->resize(ancho_caracteres(b, caracteres) + 12, QFontMetrics(b->font()).height() + 14);
    return b;
}

namespace {

QListView* nueva_lista(QWidget* padre, const char* nombre, int x, int y, int caracteres, int lineas) {
    auto* l = new QListView(padre);
    l->setObjectName(nombre);
    l->setUniformItemSizes(true);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frame takes space on both sides, so it is added to the text area: 10 lines of 15 pixels
    // with a frame of 1 make 152 pixels of height.
    int marco = 2 * l->frameWidth();
    l->setGeometry(x, y, ancho_caracteres(l, caracteres) + marco + 8,
                   QFontMetrics(l->font()).lineSpacing() * lineas + marco);
    return l;
}

// A text box whose viewport holds whole lines only: the document has no
// margin of its own, so no part of the line below the last one shows in it.
// The margin lies around the viewport, painted in the box's colour.
// A box one line tall holds a one-line value: Enter is left to the window,
// which moves on to the next field, and a pasted line break becomes a blank.
class Caja : public QTextEdit {
public:
    Caja(QWidget* padre, int margen, bool una_linea) : QTextEdit(padre), una_linea_(una_linea) {
        document()->setDocumentMargin(0);
        setViewportMargins(margen, margen, margen, margen);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // An ignored key event is passed on by Qt to the parent widget, which is how Enter reaches
        // the window.
        if (una_linea_ && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) return e->ignore();
        QTextEdit::keyPressEvent(e);
    }
    // Pastes and drops both arrive here, while text set by the program does not. The two-character
    // break comes first in the pattern, so a Windows line end becomes one blank and not two.
    void insertFromMimeData(const QMimeData* datos) override {
        if (!una_linea_ || !datos->hasText()) return QTextEdit::insertFromMimeData(datos);
        static const QRegularExpression saltos("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]");
        insertPlainText(datos->text().replace(saltos, " "));
    }

private:
    bool una_linea_;
};

// Used both for the viewport margins and for the box's height; the two must agree or the last line
// would be cut.
constexpr int MARGEN = 2;

// A box `lineas` lines tall inside its frame and the margin, as wide as the characters.
template <class C>
C* medida(C* c, int x, int y, int caracteres, int lineas) {
    // With a frame of 1 and the margin of 2 this is 6, so 3 lines of 15 pixels make a box 51
    // pixels tall.
    const int marco = 2 * (c->frameWidth() + MARGEN);
    c->setGeometry(x, y, ancho_caracteres(c, caracteres) + 10, QFontMetrics(c->font()).lineSpacing() * lineas + marco);
    return c;
}

QTextEdit* nueva_caja(QWidget* padre, const char* nombre, int x, int y, int caracteres, int lineas) {
    auto* c = new Caja(padre, MARGEN, lineas == 1);
    c->setObjectName(nombre);
    c->setAcceptRichText(false);
    c->setTabChangesFocus(true);
    c->setWordWrapMode(QTextOption::WrapAnywhere);
    c->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return medida(c, x, y, caracteres, lineas);
}

}  // namespace

namespace {

// Returns the pointer with its own type, so a builder can name the widget and return it in one
// expression without a cast.
template <class W>
W* descrito(W* w, const QString& descripcion) {
    w->setAccessibleName(descripcion);
    return w;
}

template <class W>
W* rotulado(QLabel* etiqueta, W* w) {
    rotular(etiqueta, w);
    return w;
}

}  // namespace

QListView* lista(QWidget* padre, const char* nombre, const QString& descripcion, int x, int y, int caracteres,
                 int lineas) {
    return descrito(nueva_lista(padre, nombre, x, y, caracteres, lineas), descripcion);
}

QListView* lista(QLabel* etiqueta, const char* nombre, int x, int y, int caracteres, int lineas) {
    return rotulado(etiqueta, nueva_lista(etiqueta->parentWidget(), nombre, x, y, caracteres, lineas));
}

QTextEdit* caja_texto(QWidget* padre, const char* nombre, const QString& descripcion, int x, int y, int caracteres,
                      int lineas) {
    return descrito(nueva_caja(padre, nombre, x, y, caracteres, lineas), descripcion);
}

CajaTextoLargo* caja_texto_larga(QWidget* padre, const char* nombre, const QString& descripcion, int x, int y,
                                 int caracteres, int lineas) {
    auto* c = new CajaTextoLargo(padre, MARGEN);
    c->setObjectName(nombre);
    c->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return descrito(medida(c, x, y, caracteres, lineas), descripcion);
}

QTextEdit* caja_texto(QLabel* etiqueta, const char* nombre, int x, int y, int caracteres, int lineas) {
    return rotulado(etiqueta, nueva_caja(etiqueta->parentWidget(), nombre, x, y, caracteres, lineas));
}

namespace {

QFrame* linea(QWidget* padre, QFrame::Shape forma, int x, int y, int ancho, int alto) {
    auto* l = new QFrame(padre);
    l->setFrameShape(forma);
    l->setGeometry(x, y, ancho, alto);
    if (std::min(ancho, alto) < 2) {
        // A sunken line one pixel wide would show only its light half.
        l->setFrameShadow(QFrame::Plain);
        // A plain line is drawn in the WindowText colour, so the palette's dark shade is put
        // there.
        fijar_color_texto(l, l->palette().color(QPalette::Dark));
    } else {
        l->setFrameShadow(QFrame::Sunken);
    }
    return l;
}

}  // namespace

QFrame* linea_horizontal(QWidget* padre, int x, int y, int largo, int grosor) {
    return linea(padre, QFrame::HLine, x, y, largo, grosor);
}

// The thickness of a vertical line is its width, hence the swapped order of the last two
// arguments.
QFrame* linea_vertical(QWidget* padre, int x, int y, int largo, int grosor) {
    return linea(padre, QFrame::VLine, x, y, grosor, largo);
}

QGroupBox* grupo(QWidget* padre, const QString& titulo, int x, int y, int ancho, int alto) {
    auto* g = new QGroupBox(titulo, padre);
    g->setFont(fuente_por_defecto(9, true));
    g->setGeometry(x, y, ancho, alto);
    return g;
}

QWidget* interior(QGroupBox* grupo) {
    auto* w = new QWidget(grupo);
    // The area is read once, so the inner widget does not follow a later resize of the group box.
    w->setGeometry(grupo->contentsRect());
    QFont normal = QApplication::font();
    // Every property marked as set, or the caption's would still be inherited.
    normal.setResolveMask(QFont::AllPropertiesResolved);
    w->setFont(normal);
    return w;
}

QFrame* panel(QWidget* padre, int x, int y, int ancho, int alto, int borde, const QColor& fondo) {
    auto* p = new QFrame(padre);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setLineWidth(borde);
    p->setGeometry(x, y, ancho, alto);
    fijar_fondo(p, fondo);
    return p;
}

// The dialog is returned without being shown: the caller connects its signals and opens it, and
// must not use the pointer once it has closed.
QFileDialog* dialogo_archivo(QWidget* padre, const char* nombre, const QString& titulo, const QString& ruta,
                             const QString& filtro) {
    auto* d = new QFileDialog(padre, titulo, ruta, filtro);
    d->setObjectName(nombre);
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setAttribute(Qt::WA_DeleteOnClose);
    return d;
}

void escribir(QTextEdit* caja, const QString& texto, bool centrado) {
    bool solo_lectura = caja->isReadOnly();
    caja->setReadOnly(false);
    caja->setPlainText(texto);
    if (centrado) {
        // A separate cursor leaves the box's own caret and selection alone. Alignment belongs to
        // the paragraphs, so it is merged after the text is in, over all of them, and keeps their
        // other formatting.
        QTextCursor c(caja->document());
        c.select(QTextCursor::Document);
        QTextBlockFormat f;
        f.setAlignment(Qt::AlignCenter);
        c.mergeBlockFormat(f);
    }
    caja->setReadOnly(solo_lectura);
}

namespace {

// Home and End of a table view go to its first and last row, in the column
// of the current cell.
class TeclasTabla : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning false leaves the key to the table, as happens with any modifier held; returning
    // true consumes it, even in an empty table. The cast to a table view holds because the filter
    // is installed only by configurar_tabla.
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (evento->type() != QEvent::KeyPress) return false;
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (tecla->modifiers() != Qt::NoModifier || (tecla->key() != Qt::Key_Home && tecla->key() != Qt::Key_End))
            return false;
        auto* tabla = static_cast<QTableView*>(objeto);
        const int filas = tabla->model() ? tabla->model()->rowCount() : 0;
        if (filas == 0) return true;
        // With 200 rows End goes to row 199. Without a current cell the column is -1, which is
        // raised to 0 to get a valid index.
        const QModelIndex destino = tabla->model()->index(tecla->key() == Qt::Key_Home ? 0 : filas - 1,
                                                          std::max(tabla->currentIndex().column(), 0));
        tabla->setCurrentIndex(destino);
        tabla->scrollTo(destino);
        return true;
    }
};

}  // namespace

// The table needs its model set first: without one the heading has no columns, and the widths
// given here would be lost.
void configurar_tabla(QTableView* tabla, const std::vector<Columna>& columnas, int filas) {
    tabla->setTabKeyNavigation(false);
    // The table is the filter's parent, so the filter lives exactly as long as it is needed.
    tabla->installEventFilter(new TeclasTabla(tabla));
    tabla->verticalHeader()->hide();
    tabla->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tabla->verticalHeader()->setDefaultSectionSize(ALTO_FILA);
    tabla->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabla->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setWordWrap(false);
    tabla->setShowGrid(false);
    QHeaderView* cabecera = tabla->horizontalHeader();
    cabecera->setHighlightSections(false);
    cabecera->setSectionResizeMode(QHeaderView::Fixed);
    cabecera->setFixedHeight(ALTO_FILA + 4);
    int ancho = 0;
    for (std::size_t i = 0; i < columnas.size(); ++i) {
        tabla->setColumnWidth(static_cast<int>(i), columnas[i].ancho);
        ancho += columnas[i].ancho;
    }
    int marco = 2 * tabla->frameWidth();
    // The heading's height must be fixed before it is read here. Columns of 50 and 200, a frame of
    // 1 and 10 rows give 252 pixels by 24 + 200 + 2 = 226.
    tabla->resize(ancho + marco, cabecera->height() + filas * ALTO_FILA + marco);
}

// Answers for one role at a time; an empty value leaves the view to its default look, which is
// what odd rows and other roles get.
QVariant estilo_fila(int role, bool par) {
    if (!par) return {};
    if (role == Qt::BackgroundRole) return GRIS;
    if (role == Qt::ForegroundRole) return BLANCO;
    return {};
}

}  // namespace estilo
