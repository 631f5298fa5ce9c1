/*
 * Shows and edits a text of many megabytes by laying out a few pieces of it at a time. The text is
 * one block of UTF-8 cut into pieces of some KB, whose heights are estimated until they are laid
 * out. Cursor, anchor and undo steps are byte offsets, while the selection calls and the
 * accessibility side count in UTF-16 units; tables per piece convert between the two. Edits by
 * key, menu or input method pass through teclear, which records them for undo, and then
 * reemplazar, which changes the text and mends the tables; undo and redo call reemplazar directly.
 */
#include "ui/long_text_box.h"

#include "store/text_encoding.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// A piece is cut after the first blank this many bytes on, or at a character
// when none comes within as many again.
constexpr std::size_t TROZO = 4096;
// Pieces kept laid out at most, the last used: more than the box ever shows.
constexpr std::size_t DISPUESTOS = 32;

// UTF-16 from UTF-8, every reader of the box's text through here so that
// positions agree; `desplazamientos` gets, for each UTF-16 unit and the end,
// its byte offset.
QString decodificar(std::string_view bytes, std::vector<int>* desplazamientos = nullptr) {
    QString texto;
    // Enough for any input: a sequence of one to three bytes gives one unit, four bytes give two
    // and an invalid byte gives one, so units do not outnumber bytes.
    texto.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        const int desde = static_cast<int>(i);
        char32_t codigo = static_cast<unsigned char>(bytes[i]);
        // ASCII, the common case, without decoding; each byte of an invalid
        // sequence reads as one U+FFFD.
        const std::size_t largo = codigo < 0x80 ? 1 : store::leer_utf8(bytes.substr(i), codigo);
        if (largo == 0) {
            texto += QChar(QChar::ReplacementCharacter);
            i += 1;
        } else {
            // A character beyond 16 bits takes two units, and both get the offset of its first
            // byte. For a, U+1F600 and b the offsets are 0, 1, 1, 5 and, for the end, 6, so an
            // index is turned into a byte by plain lookup.
            if (codigo >= 0x10000) {
                texto += QChar(QChar::highSurrogate(codigo));
                texto += QChar(QChar::lowSurrogate(codigo));
                if (desplazamientos) desplazamientos->push_back(desde);
            } else {
                texto += QChar(static_cast<char16_t>(codigo));
            }
            i += largo;
        }
        if (desplazamientos) desplazamientos->push_back(desde);
    }
    if (desplazamientos) desplazamientos->push_back(static_cast<int>(bytes.size()));
    return texto;
}

// What Copiar and Cortar put on the clipboard: the selected part of the
// box's text, shared with the box until its next edit (which copies first),
// and made into UTF-16 only when a program asks for the text. Copying or
// converting a result of 80 MB at the key press would keep the window from
// answering for seconds.
class TextoCopiado : public QMimeData {
public:
    TextoCopiado(std::shared_ptr<const TextoLargo> texto, std::size_t desde, std::size_t hasta)
        : texto_(std::move(texto)), desde_(desde), hasta_(hasta) {}
    QStringList formats() const override { return {TEXTO_PLANO}; }
    bool hasFormat(const QString& formato) const override { return formato == TEXTO_PLANO; }

protected:
    QVariant retrieveData(const QString& formato, QMetaType tipo) const override {
        if (formato != TEXTO_PLANO) return {};
        const std::string_view vista = texto_->vista().substr(desde_, hasta_ - desde_);
        const QByteArrayView bytes(vista.data(), static_cast<qsizetype>(vista.size()));
        // Valid UTF-8 goes as it is to whoever asks for bytes (another
        // program, through the platform's clipboard); the library's own
        // conversion gives the same text as the box's for it, several times faster.
        const bool valido = bytes.isValidUtf8();
        if (valido && tipo.id() == QMetaType::QByteArray) return bytes.toByteArray();
        if (!convertido_) convertido_ = valido ? QString::fromUtf8(bytes) : decodificar(vista);
        return *convertido_;
    }

private:
    static inline const QString TEXTO_PLANO = "text/plain";
    // Shared ownership keeps the copied text alive after the box takes another text or is
    // destroyed; reemplazar sees the second owner and edits a copy.
    std::shared_ptr<const TextoLargo> texto_;
    std::size_t desde_, hasta_;
    mutable std::optional<QString> convertido_;
};

// Counts what decodificar would produce, without building it. Both must treat bytes alike, or
// positions and laid-out text would drift apart: an invalid byte counts as one unit and is stepped
// over alone, four bytes count as two units.
qsizetype unidades(std::string_view bytes) {
    qsizetype n = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {  // the common case, without decoding
            ++n;
            ++i;
            continue;
        }
        char32_t codigo;
        const std::size_t largo = store::leer_utf8(bytes.substr(i), codigo);
        n += largo == 4 ? 2 : 1;
        i += std::max<std::size_t>(largo, 1);
    }
    return n;
}

// Ctrl+Y as well as the platform's own keys for redo.
bool es_rehacer(const QKeyEvent* e) {
    return e->matches(QKeySequence::Redo) || e->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
}

// A text of the toolkit's own menus of every field, in the language it speaks,
// with its keys after a tab as it writes them.
QString palabras_qt(const char* texto, QKeySequence::StandardKey tecla = QKeySequence::UnknownKey) {
    QString dicho = QCoreApplication::translate("QLineEdit", texto);
    if (tecla != QKeySequence::UnknownKey) dicho += u'\t' + QKeySequence(tecla).toString(QKeySequence::NativeText);
    return dicho;
}

// Where the pieces of bytes [desde, hasta) of the text begin after `desde`.
void cortes(std::string_view texto, std::size_t desde, std::size_t hasta, std::vector<std::size_t>& salida) {
    // Cutting goes on while more than 8192 bytes are left. Even with the blank on the last byte
    // searched, the cut is at 4096 + 4095 + 1 = 8192, short of the end, so no empty piece results.
    // 10000 bytes without blanks make pieces of 4096 and 5904.
    while (hasta - desde > 2 * TROZO) {
        std::size_t corte = desde + TROZO;
        const std::size_t blanco = texto.substr(corte, TROZO).find(' ');
        if (blanco != std::string_view::npos) {
            corte += blanco + 1;
        } else {
            // Back to where a character starts: at most three bytes continue one.
            for (int i = 0; i < 3 && store::es_continuacion_utf8(static_cast<unsigned char>(texto[corte])); ++i)
                --corte;
        }
        salida.push_back(corte);
        desde = corte;
    }
}

}  // namespace

namespace {
QAccessibleInterface* fabrica_acceso(const QString& clase, QObject* objeto);
}  // namespace

// A piece made ready for drawing, with the table that ties layout indexes to bytes. It knows its
// piece by number, so it goes stale when pieces are renumbered or the text changes.
struct CajaTextoLargo::Dispuesto {
    int trozo;
    QTextLayout lineas;
    std::vector<int> bytes;  // per UTF-16 unit of the piece and its end
};

CajaTextoLargo::CajaTextoLargo(QWidget* padre, int margen) : QAbstractScrollArea(padre) {
    setViewportMargins(margen, margen, margen, margen);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The static has the factory installed once, however many boxes are created; the comma gives
    // the void call a value to initialise it with.
    static const bool acceso = (QAccessible::installFactory(fabrica_acceso), true);
    Q_UNUSED(acceso);
    // Even an empty text gets one piece, starting at 0, which the searches by byte and by height
    // count on.
    rehacer_trozos();
}

CajaTextoLargo::~CajaTextoLargo() = default;

void CajaTextoLargo::escribir(const QString& texto) {
    const QByteArray bytes = texto.toUtf8();
    escribir(TextoLargo(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

void CajaTextoLargo::escribir(TextoLargo texto) {
    const qsizetype largo_antes = QAccessible::isActive() ? longitud() : 0;
    const std::size_t cursor_antes = cursor_;
    // A new object, not a change to the old one, which the clipboard may still share.
    texto_ = std::make_shared<TextoLargo>(std::move(texto));
    ancla_ = cursor_ = 0;
    x_vertical_ = -1;
    // The undo steps hold byte offsets into the old text and mean nothing in the new one.
    hechas_.clear();
    deshechas_.clear();
    tecleando_ = false;
    rehacer_trozos();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    avisar_texto_nuevo(largo_antes);
    avisar_seleccion(cursor_antes, cursor_antes);
}

void CajaTextoLargo::avisar_texto_nuevo(qsizetype largo_antes) {
    if (!QAccessible::isActive()) return;
    // As the toolkit's own boxes do: the old text's length in blanks, then the
    // new text; in slices, so that a long text is not one message of its
    // whole size on the accessibility bus.
    constexpr qsizetype TRAMO = qsizetype{1} << 16;
    // Removed from position 0 each time, since what remains moves down: 150000 units go as 65536,
    // 65536 and 18928.
    for (qsizetype quedan = largo_antes; quedan > 0; quedan -= TRAMO) {
        QAccessibleTextRemoveEvent quitado(this, 0, QString(std::min(quedan, TRAMO), u' '));
        QAccessible::updateAccessibility(&quitado);
    }
    const qsizetype largo = longitud();
    for (qsizetype desde = 0; desde < largo;) {
        // A character outside the 16-bit range stays whole: the slice may end a unit early.
        const QString tramo = parte(desde, std::min(largo, desde + TRAMO));
        QAccessibleTextInsertEvent puesto(this, static_cast<int>(desde), tramo);
        QAccessible::updateAccessibility(&puesto);
        desde += tramo.size();
    }
}

void CajaTextoLargo::avisar_seleccion(std::size_t ancla_antes, std::size_t cursor_antes) {
    if (!QAccessible::isActive()) return;
    const bool habia = ancla_antes != cursor_antes, hay = ancla_ != cursor_;
    // The ends are compared in order, so turning a selection round (anchor 2, cursor 5 to anchor
    // 5, cursor 2) is told as a cursor move and not as a new selection.
    if ((habia || hay) && std::minmax(ancla_antes, cursor_antes) != std::minmax(ancla_, cursor_)) {
        const int a = static_cast<int>(ancla()), c = static_cast<int>(cursor());
        // No selection is told as the toolkit's line edit tells it: -1, -1.
        QAccessibleTextSelectionEvent seleccion(this, hay ? std::min(a, c) : -1, hay ? std::max(a, c) : -1);
        seleccion.setCursorPosition(c);
        QAccessible::updateAccessibility(&seleccion);
    }
    if (cursor_antes != cursor_) {
        QAccessibleTextCursorEvent movido(this, static_cast<int>(cursor()));
        QAccessible::updateAccessibility(&movido);
    }
}

// Starts the tables over for a new text or width. The order matters: estimar reads the piece
// starts and ancho_, and alturas_ must already have its size. Layouts and unit counts are dropped
// here and made again when asked for.
void CajaTextoLargo::rehacer_trozos() {
    inicios_.assign(1, 0);
    cortes(texto_->vista(), 0, texto_->size(), inicios_);
    ancho_ = ancho();
    alturas_.resize(inicios_.size());
    estimar(0, trozos());
    dispuestos_.clear();
    unidades_.clear();
    alturas_cambiadas(0);
}

std::size_t CajaTextoLargo::fin(int trozo) const { return trozo + 1 < trozos() ? inicio(trozo + 1) : texto_->size(); }

// A byte on a boundary belongs to the piece that begins there, and the text's end to the last
// piece. With starts 0, 4100 and 8300, byte 4099 is in piece 0 and byte 4100 in piece 1.
int CajaTextoLargo::trozo_en_byte(std::size_t byte) const {
    return static_cast<int>(std::upper_bound(inicios_.begin(), inicios_.end(), byte) - inicios_.begin()) - 1;
}

int CajaTextoLargo::interlineado() const { return QFontMetrics(font()).lineSpacing(); }

qreal CajaTextoLargo::ancho() const { return std::max(1, viewport()->width()); }

void CajaTextoLargo::estimar(int desde, int hasta) {
    // The font measured once for all of them: there may be tens of thousands.
    const qreal por_byte = QFontMetricsF(font()).averageCharWidth() / ancho_;
    const int alto = interlineado();
    for (int k = desde; k < hasta; ++k) {
        // Bytes stand in for characters: 4096 bytes at 7 pixels in a width of 700 give 40.96, so
        // 41 lines. Characters of several bytes push the guess up, and typed line breaks are not
        // counted; disponer sets the exact height.
        const qreal lineas = std::ceil(static_cast<qreal>(fin(k) - inicio(k)) * por_byte);
        alturas_[static_cast<std::size_t>(k)] = std::max<qreal>(1, lineas) * alto;
    }
}

// sumas_[k] is the top of piece k, the sum of the heights before it, so a new height for piece
// desde leaves the entries up to sumas_[desde] good. The first entry survives, as arriba needs one
// to build on.
void CajaTextoLargo::alturas_cambiadas(int desde) const {
    sumas_.resize(std::min(sumas_.size(), static_cast<std::size_t>(desde) + 1));
}

qreal CajaTextoLargo::arriba(int trozo) const {
    while (sumas_.size() <= static_cast<std::size_t>(trozo))
        sumas_.push_back(sumas_.back() + alturas_[sumas_.size() - 1]);
    return sumas_[static_cast<std::size_t>(trozo)];
}

int CajaTextoLargo::trozo_en_altura(qreal y) const {
    // Fills in the missing sums, which the search below needs. The last one, the total height, is
    // left out of the search, so a y past the end gives the last piece. With tops 0 and 300, y 299
    // is in piece 0 and y 300 in piece 1.
    arriba(trozos());
    const auto despues = std::upper_bound(sumas_.begin(), sumas_.end() - 1, y);
    return std::clamp(static_cast<int>(despues - sumas_.begin()) - 1, 0, trozos() - 1);
}

// Lays a piece out when it is first asked for and keeps it for later calls. The reference must not
// be held across a call for another piece, because laying that one out may drop this one.
const CajaTextoLargo::Dispuesto& CajaTextoLargo::disponer(int trozo) const {
    for (auto it = dispuestos_.begin(); it != dispuestos_.end(); ++it)
        if ((*it)->trozo == trozo) return **it;
    auto d = std::make_unique<Dispuesto>();
    d->trozo = trozo;
    // The byte table is made before the line breaks are swapped below; the swap is one unit for
    // one, so indexes still agree.
    QString texto = decodificar(texto_->vista().substr(inicio(trozo), fin(trozo) - inicio(trozo)), &d->bytes);
    // A line break typed in the text breaks the line without ending the piece.
    texto.replace(QChar('\n'), QChar(QChar::LineSeparator));
    d->lineas.setText(texto);
    d->lineas.setFont(font());
    QTextOption opcion;
    opcion.setWrapMode(QTextOption::WrapAnywhere);
    d->lineas.setTextOption(opcion);
    d->lineas.beginLayout();
    const int alto = interlineado();
    int n = 0;
    for (QTextLine linea = d->lineas.createLine(); linea.isValid(); linea = d->lineas.createLine(), ++n) {
        linea.setLeadingIncluded(true);
        linea.setLineWidth(ancho_);
        // Lines are placed at whole multiples of one height, even where another font supplies a
        // missing letter; byte_en relies on this to find a line by division.
        linea.setPosition(QPointF(0, n * alto));
    }
    d->lineas.endLayout();
    qreal& altura = alturas_[static_cast<std::size_t>(trozo)];
    if (const qreal exacta = std::max(1, n) * alto; exacta != altura) {
        altura = exacta;
        alturas_cambiadas(trozo + 1);
    }
    dispuestos_.push_back(std::move(d));
    if (dispuestos_.size() > DISPUESTOS) dispuestos_.pop_front();
    return *dispuestos_.back();
}

const QTextLayout& CajaTextoLargo::disposicion(int trozo) const { return disponer(trozo).lineas; }

// The byte must lie in the piece or at its end. Both halves of a pair share an offset and the
// search gives the first; with offsets 0, 1, 1, 5, 6, byte 5 gives index 3. A byte inside a
// character gives the index after it.
int CajaTextoLargo::indice(const Dispuesto& d, std::size_t byte) const {
    const int local = static_cast<int>(byte - inicio(d.trozo));
    return static_cast<int>(std::lower_bound(d.bytes.begin(), d.bytes.end(), local) - d.bytes.begin());
}

std::size_t CajaTextoLargo::byte(const Dispuesto& d, int indice) const {
    return inicio(d.trozo) + static_cast<std::size_t>(d.bytes[static_cast<std::size_t>(indice)]);
}

qsizetype CajaTextoLargo::longitud() const { return unidades_hasta(texto_->size()); }

qsizetype CajaTextoLargo::unidades_hasta(std::size_t b) const {
    // The first call after a change counts the whole text, piece by piece; later ones count at
    // most one piece. unidades_[k] is the number of units before piece k, and the last entry is
    // the total.
    if (unidades_.empty()) {
        unidades_.reserve(inicios_.size() + 1);
        unidades_.push_back(0);
        for (int k = 0; k < trozos(); ++k)
            unidades_.push_back(unidades_.back() + unidades(texto_->vista().substr(inicio(k), fin(k) - inicio(k))));
    }
    const int k = trozo_en_byte(b);
    return unidades_[static_cast<std::size_t>(k)] + unidades(texto_->vista().substr(inicio(k), b - inicio(k)));
}

std::size_t CajaTextoLargo::bytes_de(qsizetype posicion) const {
    // Called for its effect alone: it fills unidades_, which the next lines read.
    unidades_hasta(0);
    posicion = std::clamp<qsizetype>(posicion, 0, unidades_.back());
    // The total is itself an entry, so a position at the end would land one past the last piece;
    // min brings it back. With entries 0, 4000 and 7900, position 7900 gives piece 1, unit 3900.
    const int k = std::min(
        trozos() - 1,
        static_cast<int>(std::upper_bound(unidades_.begin(), unidades_.end(), posicion) - unidades_.begin()) - 1);
    const Dispuesto& d = disponer(k);
    return byte(d, static_cast<int>(posicion - unidades_[static_cast<std::size_t>(k)]));
}

QString CajaTextoLargo::parte_bytes(std::size_t desde, std::size_t hasta) const {
    QString texto;
    // Piece by piece, as they are shown.
    for (int k = trozo_en_byte(desde); k < trozos() && inicio(k) < hasta; ++k) {
        const std::size_t a = std::max(desde, inicio(k)), b = std::min(hasta, fin(k));
        texto += decodificar(texto_->vista().substr(a, b - a));
    }
    return texto;
}

QString CajaTextoLargo::parte(qsizetype desde, qsizetype hasta) const {
    return parte_bytes(bytes_de(desde), bytes_de(hasta));
}

// Measured from the top of the whole text, not of the viewport; en_vista takes the scrolling off.
// A byte on a piece boundary gives the start of the later piece.
QPointF CajaTextoLargo::punto(std::size_t b) const {
    const Dispuesto& d = disponer(trozo_en_byte(b));
    const int i = indice(d, b);
    const QTextLine linea = d.lineas.lineForTextPosition(i);
    return {linea.cursorToX(i), arriba(d.trozo) + linea.y()};
}

std::size_t CajaTextoLargo::byte_en(QPointF p) const {
    if (p.y() < 0) return 0;
    if (p.y() >= total()) return texto_->size();
    const Dispuesto& d = disponer(trozo_en_altura(p.y()));
    const qreal y = p.y() - arriba(d.trozo);
    // Division finds the line because lines share one height; the clamp keeps a y at the piece's
    // lower edge on its last line.
    const int n = std::clamp(static_cast<int>(y / interlineado()), 0, d.lineas.lineCount() - 1);
    return byte(d, d.lineas.lineAt(n).xToCursor(p.x()));
}

QRectF CajaTextoLargo::en_vista(std::size_t b) const {
    const QPointF p = punto(b);
    return {p.x(), p.y() - verticalScrollBar()->value(), 1, static_cast<qreal>(interlineado())};
}

QRectF CajaTextoLargo::rectangulo(qsizetype posicion) const { return en_vista(bytes_de(posicion)); }

qsizetype CajaTextoLargo::posicion_en(QPointF p) const {
    return unidades_hasta(byte_en(p + QPointF(0, verticalScrollBar()->value())));
}

void CajaTextoLargo::actualizar_barra() {
    QScrollBar* barra = verticalScrollBar();
    const int alto = viewport()->height();
    // The bar counts pixels: 5000 of text in a viewport of 400 give a range of 0 to 4600, and a
    // text that fits gives 0 to 0.
    barra->setRange(0, std::max(0, static_cast<int>(std::ceil(total())) - alto));
    barra->setPageStep(alto);
    barra->setSingleStep(interlineado());
}

void CajaTextoLargo::asegurar_visible(std::size_t b) {
    const QPointF p = punto(b);
    // punto may have laid the piece out and changed its height, so the bar's range is renewed
    // before it is moved: setValue cuts a value to the range in force.
    actualizar_barra();
    QScrollBar* barra = verticalScrollBar();
    if (p.y() < barra->value())
        barra->setValue(static_cast<int>(p.y()));
    else if (p.y() + interlineado() > barra->value() + viewport()->height())
        barra->setValue(static_cast<int>(p.y()) + interlineado() - viewport()->height());
}

void CajaTextoLargo::paintEvent(QPaintEvent*) {
    QPainter pintor(viewport());
    pintor.setPen(palette().color(QPalette::Text));
    const qreal arriba_vista = verticalScrollBar()->value();
    const qreal alto = viewport()->height();
    const std::size_t sel_desde = std::min(ancla_, cursor_), sel_hasta = std::max(ancla_, cursor_);
    for (int k = trozo_en_altura(arriba_vista); k < trozos() && arriba(k) < arriba_vista + alto; ++k) {
        const Dispuesto& d = disponer(k);
        const QPointF origen(0, arriba(k) - arriba_vista);
        QList<QTextLayout::FormatRange> seleccion;
        if (sel_desde < fin(k) && sel_hasta > inicio(k)) {
            QTextLayout::FormatRange tramo;
            tramo.start = indice(d, std::max(sel_desde, inicio(k)));
            tramo.length = indice(d, std::min(sel_hasta, fin(k))) - tramo.start;
            tramo.format.setBackground(palette().brush(QPalette::Highlight));
            tramo.format.setForeground(palette().brush(QPalette::HighlightedText));
            seleccion.append(tramo);
        }
        d.lineas.draw(&pintor, origen, seleccion);
        // At a boundary the cursor belongs to the later piece, so it is drawn once; the last piece
        // also takes the text's end, where no later piece begins.
        const bool cursor_aqui = cursor_ >= inicio(k) && (cursor_ < fin(k) || k == trozos() - 1);
        if (hasFocus() && cursor_aqui) d.lineas.drawCursor(&pintor, origen, indice(d, cursor_));
    }
    // Laying out the pieces just painted may have made the text taller or shorter.
    actualizar_barra();
}

void CajaTextoLargo::resizeEvent(QResizeEvent* evento) {
    QAbstractScrollArea::resizeEvent(evento);
    if (ancho() != ancho_) rehacer_trozos();
    actualizar_barra();
}

void CajaTextoLargo::scrollContentsBy(int, int) { viewport()->update(); }

void CajaTextoLargo::seleccionar(qsizetype ancla, qsizetype cursor) {
    const std::size_t ancla_antes = ancla_, cursor_antes = cursor_;
    ancla_ = bytes_de(ancla);
    cursor_ = bytes_de(cursor);
    tecleando_ = false;
    asegurar_visible(cursor_);
    viewport()->update();
    avisar_seleccion(ancla_antes, cursor_antes);
}

void CajaTextoLargo::seleccionar_todo() {
    const std::size_t ancla_antes = ancla_, cursor_antes = cursor_;
    ancla_ = 0;
    cursor_ = texto_->size();
    tecleando_ = false;
    viewport()->update();
    avisar_seleccion(ancla_antes, cursor_antes);
}

void CajaTextoLargo::copiar() const {
    const std::size_t desde = std::min(ancla_, cursor_), hasta = std::max(ancla_, cursor_);
    // With nothing selected the clipboard keeps what it had. Otherwise the clipboard takes
    // ownership of the new object.
    if (desde != hasta) QGuiApplication::clipboard()->setMimeData(new TextoCopiado(texto_, desde, hasta));
}

void CajaTextoLargo::insertar(const QString& texto) {
    teclear(std::min(ancla_, cursor_), std::max(ancla_, cursor_), texto);
}

void CajaTextoLargo::teclear(std::size_t desde, std::size_t hasta, const QString& texto) {
    const QByteArray bytes = texto.toUtf8();
    const std::string_view puesto(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Leaves before recordar, which would empty the redo list for an edit that changes nothing,
    // such as Backspace at the start of the text.
    if (desde == hasta && puesto.empty()) return;
    recordar({desde, std::string(texto_->vista().substr(desde, hasta - desde)), std::string(puesto)});
    reemplazar(desde, hasta, puesto);
}

void CajaTextoLargo::recordar(Edicion e) {
    // The undone steps hold offsets into a text that this edit alters, so they can no longer be
    // applied.
    deshechas_.clear();
    // Edits join while nothing has come between them: a typed at byte 10 and b at byte 11 become
    // one step that adds ab at 10. Backspace from 12 removes byte 11, then byte 10, and the second
    // joins the first because 10 + 1 = 11. Moving the cursor, selecting or undoing clears
    // tecleando_, so the next edit starts a new step.
    if (tecleando_ && !hechas_.empty()) {
        Edicion& ultima = hechas_.back();
        // Characters typed on from where the last ones ended, or erased back
        // (Backspace) or on (Delete) from where the last erasure was.
        if (e.quitado.empty() && ultima.quitado.empty() && e.desde == ultima.desde + ultima.puesto.size()) {
            ultima.puesto += e.puesto;
            return;
        }
        if (e.puesto.empty() && ultima.puesto.empty() && e.desde + e.quitado.size() == ultima.desde) {
            ultima.desde = e.desde;
            ultima.quitado.insert(0, e.quitado);
            return;
        }
        if (e.puesto.empty() && ultima.puesto.empty() && e.desde == ultima.desde) {
            ultima.quitado += e.quitado;
            return;
        }
    }
    hechas_.push_back(std::move(e));
    tecleando_ = true;
}

void CajaTextoLargo::deshacer() { aplicar(hechas_, deshechas_, true); }

void CajaTextoLargo::rehacer() { aplicar(deshechas_, hechas_, false); }

// Takes the last step of one list, applies it and puts it on the other. For a step at byte 10 that
// replaced ab by xyz, undo puts ab over the bytes from 10 up to 13, and redo puts xyz over those
// from 10 up to 12. It calls reemplazar and not teclear, so the step is not recorded again.
void CajaTextoLargo::aplicar(std::vector<Edicion>& desde, std::vector<Edicion>& hacia, bool atras) {
    if (desde.empty()) return;
    Edicion e = std::move(desde.back());
    desde.pop_back();
    const std::string& ahora = atras ? e.puesto : e.quitado;
    const std::string& antes = atras ? e.quitado : e.puesto;
    reemplazar(e.desde, e.desde + ahora.size(), antes);
    // What came back is selected after an undo, as it was before the step.
    if (atras) {
        // reemplazar left the cursor at the end of the restored text, so moving the anchor to its
        // start selects it; a step that had removed nothing leaves no selection.
        const std::size_t cursor_antes = cursor_;
        ancla_ = e.desde;
        avisar_seleccion(cursor_antes, cursor_antes);
    }
    hacia.push_back(std::move(e));
    tecleando_ = false;
}

// Changes the text and mends the piece tables around the change instead of building them again.
// The range must lie within the text, and its pieces are looked up first, while the starts still
// describe the text. Recording the step for undo is left to the callers.
void CajaTextoLargo::reemplazar(std::size_t desde, std::size_t hasta, std::string_view nuevo) {
    const int primero = trozo_en_byte(desde), ultimo = trozo_en_byte(hasta);
    // What a screen reader is told of the change, while the text is as before.
    const bool acceso = QAccessible::isActive();
    const qsizetype posicion = acceso ? unidades_hasta(desde) : 0;
    const QString quitado = acceso ? parte_bytes(desde, hasta) : QString();
    const std::size_t ancla_antes = ancla_, cursor_antes = cursor_;
    // The clipboard may still hold this text: it keeps it as it was.
    if (texto_.use_count() > 1) texto_ = std::make_shared<TextoLargo>(texto_->vista());
    texto_->reemplazar(desde, hasta, nuevo);
    // The pieces the change touched become the first of them; those after it move.
    const auto quitar = [&](int desde_k, int hasta_k) {
        inicios_.erase(inicios_.begin() + desde_k, inicios_.begin() + hasta_k);
        alturas_.erase(alturas_.begin() + desde_k, alturas_.begin() + hasta_k);
    };
    // The first piece now reaches from its own start to the end of the last one touched.
    quitar(primero + 1, ultimo + 1);
    // Starts after the change shift by the difference: 100 bytes replaced by 3 turn a start of
    // 8300 into 8203. Adding before subtracting keeps the unsigned sum from passing below zero.
    for (std::size_t k = static_cast<std::size_t>(primero) + 1; k < inicios_.size(); ++k)
        inicios_[k] = inicios_[k] + nuevo.size() - (hasta - desde);
    // Equal starts would mean a first piece with no bytes; it then takes over the next one, so a
    // byte has just one piece.
    if (primero + 1 < trozos() && inicio(primero) == inicio(primero + 1)) quitar(primero + 1, primero + 2);
    std::vector<std::size_t> nuevos;
    // A large paste leaves the first piece too long, so it is cut again; up to 8192 bytes it stays
    // whole.
    cortes(texto_->vista(), inicio(primero), fin(primero), nuevos);
    inicios_.insert(inicios_.begin() + primero + 1, nuevos.begin(), nuevos.end());
    alturas_.insert(alturas_.begin() + primero + 1, nuevos.size(), 0);
    estimar(primero, primero + 1 + static_cast<int>(nuevos.size()));
    // All layouts go, not just those of the touched pieces, because the pieces after the change
    // may have new numbers.
    dispuestos_.clear();
    unidades_.clear();
    alturas_cambiadas(primero);
    ancla_ = cursor_ = desde + nuevo.size();
    x_vertical_ = -1;
    asegurar_visible(cursor_);
    viewport()->update();
    if (acceso) {
        QAccessibleTextUpdateEvent cambio(this, static_cast<int>(posicion), quitado,
                                          parte_bytes(desde, desde + nuevo.size()));
        QAccessible::updateAccessibility(&cambio);
        avisar_seleccion(ancla_antes, cursor_antes);
    }
}

std::size_t CajaTextoLargo::siguiente(std::size_t b) const {
    const Dispuesto& d = disponer(trozo_en_byte(b));
    const int i = indice(d, b);
    // At a piece's end the byte already belongs to the next piece, so the end of a layout is met
    // just at the end of the text, where b itself is returned.
    return i < d.lineas.text().size() ? byte(d, d.lineas.nextCursorPosition(i)) : b;
}

std::size_t CajaTextoLargo::anterior(std::size_t b) const {
    const int k = trozo_en_byte(b);
    if (b == inicio(k)) {
        if (k == 0) return 0;
        const Dispuesto& d = disponer(k - 1);
        return byte(d, d.lineas.previousCursorPosition(static_cast<int>(d.lineas.text().size())));
    }
    const Dispuesto& d = disponer(k);
    return byte(d, d.lineas.previousCursorPosition(indice(d, b)));
}

std::size_t CajaTextoLargo::linea_vecina(std::size_t b, int sentido) {
    const QPointF p = punto(b);
    if (x_vertical_ < 0) x_vertical_ = p.x();
    const qreal y = p.y() + sentido * interlineado();
    if (y < 0) return 0;
    if (y >= total()) return texto_->size();
    return byte_en(QPointF(x_vertical_, y));
}

std::size_t CajaTextoLargo::extremo_linea(std::size_t b, bool final) const {
    const Dispuesto& d = disponer(trozo_en_byte(b));
    const QTextLine linea = d.lineas.lineForTextPosition(indice(d, b));
    if (!final) return byte(d, linea.textStart());
    int i = linea.textStart() + linea.textLength();
    // A wrapped line ends before the character that begins the next one.
    if (linea.lineNumber() + 1 < d.lineas.lineCount()) i = d.lineas.previousCursorPosition(i);
    return byte(d, std::max(i, linea.textStart()));
}

std::size_t CajaTextoLargo::palabra_vecina(std::size_t b, int sentido) const {
    const int k = trozo_en_byte(b);
    if (sentido > 0) {
        const Dispuesto& d = disponer(k);
        const int i = indice(d, b);
        // The search ends with the piece, so a long word that a cut has split takes more than one
        // move.
        return i < d.lineas.text().size() ? byte(d, d.lineas.nextCursorPosition(i, QTextLayout::SkipWords)) : b;
    }
    // At a piece's start the word before lies in the piece before.
    if (b == inicio(k)) {
        if (k == 0) return b;
        const Dispuesto& d = disponer(k - 1);
        return byte(d,
                    d.lineas.previousCursorPosition(static_cast<int>(d.lineas.text().size()), QTextLayout::SkipWords));
    }
    const Dispuesto& d = disponer(k);
    return byte(d, d.lineas.previousCursorPosition(indice(d, b), QTextLayout::SkipWords));
}

std::pair<qsizetype, qsizetype> CajaTextoLargo::limites(qsizetype posicion,
                                                        QTextBoundaryFinder::BoundaryType tipo) const {
    const int k = trozo_de(posicion);
    const QTextLayout& lineas = disposicion(k);
    const qsizetype base = primera_posicion(k);
    const qsizetype largo = lineas.text().size();
    const qsizetype i = std::clamp<qsizetype>(posicion - base, 0, largo);
    QTextBoundaryFinder buscador(tipo, lineas.text());
    buscador.setPosition(i);
    // A position on a boundary starts the range there; otherwise the range begins at the boundary
    // before. In uno dos by words, position 5 gives 4 to 7, and position 3 gives the blank, 3 to
    // 4.
    const qsizetype a = buscador.isAtBoundary() ? buscador.position() : buscador.toPreviousBoundary();
    buscador.setPosition(i);
    const qsizetype b = buscador.toNextBoundary();
    return {base + std::max<qsizetype>(a, 0), base + (b < 0 ? largo : b)};
}

void CajaTextoLargo::mover(std::size_t destino, bool seleccion) {
    const std::size_t ancla_antes = ancla_, cursor_antes = cursor_;
    cursor_ = destino;
    if (!seleccion) ancla_ = destino;
    tecleando_ = false;
    asegurar_visible(cursor_);
    viewport()->update();
    avisar_seleccion(ancla_antes, cursor_antes);
}

bool CajaTextoLargo::event(QEvent* evento) {
    // The box's own keys come to it before any shortcut of the window.
    if (evento->type() == QEvent::ShortcutOverride) {
        auto* tecla = static_cast<QKeyEvent*>(evento);
        for (auto estandar : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::SelectAll,
                              QKeySequence::Delete, QKeySequence::Undo, QKeySequence::Redo,
                              QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument})
            if (tecla->matches(estandar) || es_rehacer(tecla)) {
                // Once accepted, the key is sent on by Qt as an ordinary key press, which
                // keyPressEvent handles.
                evento->accept();
                return true;
            }
    }
    return QAbstractScrollArea::event(evento);
}

void CajaTextoLargo::keyPressEvent(QKeyEvent* e) {
    const qreal pagina = viewport()->height();
    struct Movimiento {
        QKeySequence::StandardKey mover, extender;
        std::function<std::size_t()> destino;
        bool vertical = false;  // keeps the column the last Up or Down kept
    };
    using K = QKeySequence;
    // The targets are functions so that just the matched key's is worked out, as some of them lay
    // pieces out. The table is searched before the editing keys below.
    const Movimiento movimientos[] = {
        {K::MoveToNextChar, K::SelectNextChar, [&] { return siguiente(cursor_); }},
        {K::MoveToPreviousChar, K::SelectPreviousChar, [&] { return anterior(cursor_); }},
        {K::MoveToNextLine, K::SelectNextLine, [&] { return linea_vecina(cursor_, 1); }, true},
        {K::MoveToPreviousLine, K::SelectPreviousLine, [&] { return linea_vecina(cursor_, -1); }, true},
        {K::MoveToStartOfLine, K::SelectStartOfLine, [&] { return extremo_linea(cursor_, false); }},
        {K::MoveToEndOfLine, K::SelectEndOfLine, [&] { return extremo_linea(cursor_, true); }},
        {K::MoveToNextWord, K::SelectNextWord, [&] { return palabra_vecina(cursor_, 1); }},
        {K::MoveToPreviousWord, K::SelectPreviousWord, [&] { return palabra_vecina(cursor_, -1); }},
        {K::MoveToStartOfDocument, K::SelectStartOfDocument, [] { return std::size_t{0}; }},
        {K::MoveToEndOfDocument, K::SelectEndOfDocument, [&] { return texto_->size(); }},
        {K::MoveToNextPage, K::SelectNextPage, [&] { return byte_en(punto(cursor_) + QPointF(0, pagina)); }},
        {K::MoveToPreviousPage, K::SelectPreviousPage, [&] { return byte_en(punto(cursor_) - QPointF(0, pagina)); }},
    };
    for (const Movimiento& m : movimientos) {
        const bool extender = e->matches(m.extender);
        if (!extender && !e->matches(m.mover)) continue;
        if (!m.vertical) x_vertical_ = -1;
        return mover(m.destino(), extender);
    }
    x_vertical_ = -1;
    if (e->matches(QKeySequence::Undo)) return deshacer();
    if (es_rehacer(e)) return rehacer();
    if (e->matches(QKeySequence::SelectAll)) return seleccionar_todo();
    if (e->matches(QKeySequence::Copy)) return copiar();
    if (e->matches(QKeySequence::Cut)) {
        copiar();
        return insertar({});
    }
    if (e->matches(QKeySequence::Paste)) return insertar(QGuiApplication::clipboard()->text());
    // With a selection both keys erase it; otherwise they erase one cursor step, which can be
    // several bytes. At the start for Backspace, or the end for Delete, the step is empty and
    // teclear does nothing.
    if (e->matches(QKeySequence::Delete) || e->key() == Qt::Key_Backspace) {
        if (ancla_ != cursor_) return insertar({});
        const std::size_t otro = e->key() == Qt::Key_Backspace ? anterior(cursor_) : siguiente(cursor_);
        return teclear(std::min(otro, cursor_), std::max(otro, cursor_), {});
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return insertar(QStringLiteral("\n"));
    const QString tecleado = e->text();
    if (!tecleado.isEmpty() && tecleado.front().isPrint() && !(e->modifiers() & Qt::ControlModifier))
        return insertar(tecleado);
    QAbstractScrollArea::keyPressEvent(e);
}

void CajaTextoLargo::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
    x_vertical_ = -1;
    const std::size_t b = byte_en(e->position() + QPointF(0, verticalScrollBar()->value()));
    // A press soon after a double click and close to it is the third click, which selects the
    // line. The timer is then invalidated, so a fourth press counts as a single one.
    if (desde_doble_.isValid() && desde_doble_.elapsed() < QApplication::doubleClickInterval() &&
        (e->position().toPoint() - donde_doble_).manhattanLength() < QApplication::startDragDistance()) {
        desde_doble_.invalidate();
        mover(extremo_linea(b, false), false);
        return mover(extremo_linea(b, true), true);
    }
    mover(b, e->modifiers() & Qt::ShiftModifier);
}

void CajaTextoLargo::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(e);
    const auto [desde, hasta] = limites(posicion_en(e->position()), QTextBoundaryFinder::Word);
    seleccionar(desde, hasta);
    desde_doble_.start();
    donde_doble_ = e->position().toPoint();
}

void CajaTextoLargo::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(e);
    // The anchor stays where the press put it. Past the upper or lower edge of the viewport, mover
    // also scrolls to keep the cursor in view.
    mover(byte_en(e->position() + QPointF(0, verticalScrollBar()->value())), true);
}

QMenu* CajaTextoLargo::menu_contextual() {
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool seleccion = ancla_ != cursor_;
    menu->addAction(palabras_qt("&Undo", QKeySequence::Undo), this, [this] { deshacer(); })
        ->setEnabled(!hechas_.empty());
    menu->addAction(palabras_qt("&Redo", QKeySequence::Redo), this, [this] { rehacer(); })
        ->setEnabled(!deshechas_.empty());
    menu->addSeparator();
    menu->addAction(palabras_qt("Cu&t", QKeySequence::Cut), this,
                    [this] {
                        copiar();
                        insertar({});
                    })
        ->setEnabled(seleccion);
    menu->addAction(palabras_qt("&Copy", QKeySequence::Copy), this, [this] { copiar(); })->setEnabled(seleccion);
    menu->addAction(palabras_qt("&Paste", QKeySequence::Paste), this,
                    [this] { insertar(QGuiApplication::clipboard()->text()); })
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu->addAction(palabras_qt("Delete"), this, [this] { insertar({}); })->setEnabled(seleccion);
    menu->addSeparator();
    menu->addAction(palabras_qt("Select All", QKeySequence::SelectAll), this, [this] { seleccionar_todo(); })
        ->setEnabled(!texto_->empty());
    return menu;
}

void CajaTextoLargo::contextMenuEvent(QContextMenuEvent* e) { menu_contextual()->popup(e->globalPos()); }

void CajaTextoLargo::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
}

void CajaTextoLargo::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

void CajaTextoLargo::inputMethodEvent(QInputMethodEvent* e) {
    if (!e->commitString().isEmpty()) insertar(e->commitString());
    e->accept();
}

// The cursor's rectangle is shifted by the viewport's place, because en_vista counts from the
// viewport while Qt asks in the widget's coordinates.
QVariant CajaTextoLargo::inputMethodQuery(Qt::InputMethodQuery consulta) const {
    if (consulta == Qt::ImEnabled) return true;
    // From the cursor's bytes: no count of the whole text's characters after each key.
    if (consulta == Qt::ImCursorRectangle) return en_vista(cursor_).translated(viewport()->pos());
    return QAbstractScrollArea::inputMethodQuery(consulta);
}

namespace {

// What a screen reader reads of the box: its name, and its text through
// the text interface, a piece at a time.
class AccesoCajaLarga : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit AccesoCajaLarga(QWidget* w) : QAccessibleWidget(w, QAccessible::EditableText) {}

    // Qt finds the text interfaces through this call. The casts matter: with several bases the
    // pointer differs from one interface to another, and a void pointer cannot correct it
    // afterwards.
    void* interface_cast(QAccessible::InterfaceType tipo) override {
        if (tipo == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (tipo == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(tipo);
    }
    QAccessible::State state() const override {
        QAccessible::State estado = QAccessibleWidget::state();
        estado.editable = estado.multiLine = estado.selectableText = true;
        return estado;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? caja()->texto() : QAccessibleWidget::text(t);
    }

    // The index is ignored, as the box has one selection at most; without one the range is given
    // as 0, 0.
    void selection(int, int* desde, int* hasta) const override {
        *desde = static_cast<int>(std::min(caja()->ancla(), caja()->cursor()));
        *hasta = static_cast<int>(std::max(caja()->ancla(), caja()->cursor()));
        if (*desde == *hasta) *desde = *hasta = 0;
    }
    int selectionCount() const override { return caja()->ancla() != caja()->cursor() ? 1 : 0; }
    void addSelection(int desde, int hasta) override { caja()->seleccionar(desde, hasta); }
    void removeSelection(int) override { caja()->seleccionar(caja()->cursor(), caja()->cursor()); }
    void setSelection(int, int desde, int hasta) override { caja()->seleccionar(desde, hasta); }
    int cursorPosition() const override { return static_cast<int>(caja()->cursor()); }
    void setCursorPosition(int posicion) override { caja()->seleccionar(posicion, posicion); }
    QString text(int desde, int hasta) const override { return caja()->parte(desde, hasta); }
    int characterCount() const override { return static_cast<int>(caja()->longitud()); }
    QRect characterRect(int posicion) const override {
        const QRectF r = caja()->rectangulo(posicion);
        return QRect(caja()->viewport()->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    int offsetAtPoint(const QPoint& punto) const override {
        return static_cast<int>(caja()->posicion_en(caja()->viewport()->mapFromGlobal(punto)));
    }
    void scrollToSubstring(int desde, int) override { caja()->mostrar(desde); }
    QString attributes(int posicion, int* desde, int* hasta) const override {
        *desde = 0;
        *hasta = characterCount();
        Q_UNUSED(posicion);
        return {};
    }
    QString textAtOffset(int posicion, QAccessible::TextBoundaryType tipo, int* desde, int* hasta) const override {
        tramo(posicion, tipo, desde, hasta);
        return text(*desde, *hasta);
    }
    QString textBeforeOffset(int posicion, QAccessible::TextBoundaryType tipo, int* desde, int* hasta) const override {
        // Finds the unit around the position first, then the one that holds the position just
        // before its start. In uno dos by words, position 5 gives 4 to 7, and then position 3
        // gives the blank at 3 to 4.
        tramo(posicion, tipo, desde, hasta);
        if (*desde == 0) {
            *hasta = 0;
            return {};
        }
        tramo(*desde - 1, tipo, desde, hasta);
        return text(*desde, *hasta);
    }
    QString textAfterOffset(int posicion, QAccessible::TextBoundaryType tipo, int* desde, int* hasta) const override {
        tramo(posicion, tipo, desde, hasta);
        if (*hasta >= characterCount()) {
            *desde = *hasta;
            return {};
        }
        tramo(*hasta, tipo, desde, hasta);
        return text(*desde, *hasta);
    }

    void deleteText(int desde, int hasta) override { replaceText(desde, hasta, {}); }
    void insertText(int posicion, const QString& texto) override { replaceText(posicion, posicion, texto); }
    void replaceText(int desde, int hasta, const QString& texto) override {
        // Selecting first ends any run of typing, so this becomes an undo step of its own, as an
        // edit by the user would.
        caja()->seleccionar(desde, hasta);
        caja()->insertar(texto);
    }

private:
    CajaTextoLargo* caja() const { return static_cast<CajaTextoLargo*>(widget()); }

    // The character, word, sentence, line or piece around a position; the
    // whole text for no boundary.
    void tramo(int posicion, QAccessible::TextBoundaryType tipo, int* desde, int* hasta) const {
        const int total = characterCount();
        posicion = std::clamp(posicion, 0, total);
        if (tipo == QAccessible::NoBoundary) {
            *desde = 0;
            *hasta = total;
            return;
        }
        // Lines, words and sentences are looked for inside one piece, so a sentence that runs
        // across a piece's end is given in two parts.
        const int k = caja()->trozo_de(posicion);
        const QTextLayout& lineas = caja()->disposicion(k);
        const int base = static_cast<int>(caja()->primera_posicion(k));
        const int i = posicion - base;
        const int largo = static_cast<int>(lineas.text().size());
        int a = 0, b = largo;
        if (tipo == QAccessible::LineBoundary) {
            const QTextLine linea = lineas.lineForTextPosition(std::min(i, largo));
            a = linea.textStart();
            b = a + linea.textLength();
        } else if (tipo == QAccessible::CharBoundary) {
            a = std::min(i, largo);
            b = lineas.nextCursorPosition(a);
        } else if (tipo != QAccessible::ParagraphBoundary) {
            // limites answers in positions of the whole text; base is taken off here because it is
            // added below for the other cases too.
            const auto [desde_tramo, hasta_tramo] =
                caja()->limites(posicion, tipo == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                            : QTextBoundaryFinder::Sentence);
            a = static_cast<int>(desde_tramo) - base;
            b = static_cast<int>(hasta_tramo) - base;
        }
        *desde = base + a;
        *hasta = base + b;
    }
};

QAccessibleInterface* fabrica_acceso(const QString& clase, QObject* objeto) {
    // Qt asks the installed factories by class name, and a null answer lets it go on to others.
    if (clase == QLatin1String("CajaTextoLargo") && objeto->isWidgetType())
        return new AccesoCajaLarga(static_cast<QWidget*>(objeto));
    return nullptr;
}

}  // namespace
