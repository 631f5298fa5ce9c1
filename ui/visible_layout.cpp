/*
 * Keeps one height per paragraph, guessed from its length at first and replaced by the measured
 * one when disponer lays the paragraph out. Running sums of those heights turn a paragraph number
 * into a vertical position and, by binary search, a position back into a paragraph. Painting, hit
 * testing and bounding rectangles all go through disponer before they use a paragraph's lines. A
 * corrected height makes the later sums stale, and they are rebuilt on the next request.
 */
#include "ui/visible_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Lines kept of this many paragraphs at most: more than a box ever shows.
constexpr std::size_t DISPUESTOS = 32;

}  // namespace

DisposicionVisible::DisposicionVisible(QTextDocument* documento) : QAbstractTextDocumentLayout(documento) {
    // ancho_ is still 0 and ancho() is at least 1, so this first call sees a new width and
    // estimates every paragraph.
    documentChanged(0, 0, documento->characterCount());
}

// The floor of 1 keeps the division in estimada valid while the page has no width yet.
qreal DisposicionVisible::ancho() const { return std::max<qreal>(1, document()->pageSize().width()); }

void DisposicionVisible::documentChanged(int desde, int /*quitados*/, int anadidos) {
    QTextDocument* doc = document();
    for (int n : dispuestos_)
        if (QTextBlock b = doc->findBlockByNumber(n); b.isValid()) b.layout()->clearLayout();
    dispuestos_.clear();
    // A paragraph outside the change keeps its height; a new width changes all.
    const int total = doc->blockCount();
    const int primero = doc->findBlock(desde).blockNumber();
    const int ultimo = doc->findBlock(desde + anadidos).blockNumber();
    const int viejos = static_cast<int>(alturas_.size());
    // The last changed paragraph by its old number. Splitting paragraph 2 of 5 gives total 6,
    // primero 2, ultimo 3 and so 2 here: heights 0 and 1 stay, old 3 and 4 move to 4 and 5, and
    // the new 2 and 3 are estimated.
    const int viejo_ultimo = ultimo - (total - viejos);
    const bool todo = ancho() != ancho_ || primero < 0 || ultimo < 0 || primero > viejos ||
                      viejo_ultimo < primero - 1 || viejo_ultimo >= viejos;
    std::vector<qreal> alturas(static_cast<std::size_t>(total), -1);
    if (!todo) {
        std::copy_n(alturas_.begin(), primero, alturas.begin());
        std::copy(alturas_.begin() + viejo_ultimo + 1, alturas_.end(), alturas.begin() + ultimo + 1);
    }
    ancho_ = ancho();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (qreal& h = alturas[static_cast<std::size_t>(b.blockNumber())]; h < 0) h = estimada(b);
    alturas_ = std::move(alturas);
    sumas_.assign(alturas_.size() + 1, 0);
    sumadas_ = 0;
    // documentSize reads the heights and sums, so both must be replaced before this signal goes
    // out.
    emit documentSizeChanged(documentSize());
    emit update(QRectF(0, 0, 1e9, 1e9));
}

qreal DisposicionVisible::estimada(const QTextBlock& bloque) const {
    const QFontMetricsF metrica(document()->defaultFont());
    // The length includes the paragraph separator, so an empty paragraph still counts one line. A
    // length of 250 at 6 pixels each in a width of 300 gives 5 lines.
    const qreal lineas = std::ceil(bloque.length() * metrica.averageCharWidth() / ancho());
    return std::max<qreal>(1, lineas) * metrica.lineSpacing();
}

qreal& DisposicionVisible::altura(const QTextBlock& bloque) const {
    // Asked for in the middle of a change, before documentChanged tells of it.
    const auto n = static_cast<std::size_t>(bloque.blockNumber());
    // sumas_ must stay one entry longer than alturas_. The reference returned below holds only
    // until alturas_ is next resized.
    if (n >= alturas_.size()) {
        sumadas_ = std::min(sumadas_, alturas_.size());
        alturas_.resize(n + 1, estimada(bloque));
        sumas_.resize(n + 2, 0);
    }
    return alturas_[n];
}

qreal DisposicionVisible::arriba(int bloque) const {
    // Sums are extended only as far as asked. Heights 15, 30 and 15 give 0, 15, 45, 60, so
    // paragraph 2 starts at 45, and asking for number 3 gives the total height.
    for (; sumadas_ < static_cast<std::size_t>(bloque) + 1 && sumadas_ < alturas_.size(); ++sumadas_)
        sumas_[sumadas_ + 1] = sumas_[sumadas_] + alturas_[sumadas_];
    return sumas_[static_cast<std::size_t>(bloque)];
}

QSizeF DisposicionVisible::documentSize() const { return {ancho(), arriba(static_cast<int>(alturas_.size()))}; }

QRectF DisposicionVisible::frameBoundingRect(QTextFrame*) const { return {QPointF(0, 0), documentSize()}; }

QTextBlock DisposicionVisible::bloque_en(qreal y) const {
    arriba(static_cast<int>(alturas_.size()));
    // Finds the first paragraph whose bottom lies below y, so the search needs all the sums filled
    // in. With bottoms at 15, 45 and 60, y = 20 gives paragraph 1, y = 15 also gives 1, and y =
    // 100 is held to the last, 2.
    const auto despues = std::upper_bound(sumas_.begin() + 1, sumas_.end(), y);
    const int n = static_cast<int>(std::min(despues - sumas_.begin() - 1, std::ssize(alturas_) - 1));
    return document()->findBlockByNumber(std::max(n, 0));
}

void DisposicionVisible::disponer(const QTextBlock& bloque) const {
    qreal& h = altura(bloque);
    QTextLayout* capas = bloque.layout();
    if (capas->lineCount() > 0) return;
    capas->setTextOption(document()->defaultTextOption());
    qreal y = 0;
    capas->beginLayout();
    for (QTextLine linea = capas->createLine(); linea.isValid(); linea = capas->createLine()) {
        // Leading counts in the measured height, as it does in the line spacing that estimada
        // uses.
        linea.setLeadingIncluded(true);
        linea.setLineWidth(ancho());
        linea.setPosition(QPointF(0, y));
        y += linea.height();
    }
    capas->endLayout();
    const int n = bloque.blockNumber();
    dispuestos_.push_back(n);
    // The oldest paragraph gives up its lines but keeps its measured height in alturas_.
    if (dispuestos_.size() > DISPUESTOS) {
        if (QTextBlock viejo = document()->findBlockByNumber(dispuestos_.front()); viejo.isValid() && viejo != bloque)
            viejo.layout()->clearLayout();
        dispuestos_.pop_front();
    }
    if (h == y) return;
    h = y;
    // The top of this paragraph is still right; only the sums after it depend on the new height.
    sumadas_ = std::min(sumadas_, static_cast<std::size_t>(n));
    // Told once the work that laid it out is over.
    if (std::exchange(cambio_pendiente_, true)) return;
    QMetaObject::invokeMethod(
        const_cast<DisposicionVisible*>(this),
        [this] {
            cambio_pendiente_ = false;
            emit const_cast<DisposicionVisible*>(this)->documentSizeChanged(documentSize());
        },
        Qt::QueuedConnection);
}

QRectF DisposicionVisible::blockBoundingRect(const QTextBlock& bloque) const {
    if (!bloque.isValid()) return {};
    // Laying out comes first so that the height returned is the measured one, not the estimate.
    disponer(bloque);
    const qreal h = altura(bloque);
    return {0, arriba(bloque.blockNumber()), ancho(), h};
}

int DisposicionVisible::hitTest(const QPointF& punto, Qt::HitTestAccuracy) const {
    const QTextBlock bloque = bloque_en(punto.y());
    disponer(bloque);
    const QTextLayout* capas = bloque.layout();
    const qreal y = punto.y() - arriba(bloque.blockNumber());
    QTextLine linea = capas->lineAt(0);
    // Stops at the last line starting at or above the point, so a point below the text falls on
    // the last line.
    for (int i = 1; i < capas->lineCount() && capas->lineAt(i).y() <= y; ++i) linea = capas->lineAt(i);
    return bloque.position() + linea.xToCursor(punto.x());
}

void DisposicionVisible::draw(QPainter* pintor, const PaintContext& contexto) {
    const QRectF zona = contexto.clip.isValid() ? contexto.clip : QRectF(QPointF(0, 0), documentSize());
    const int ancho_cursor = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
    pintor->setPen(contexto.palette.color(QPalette::Text));
    QTextBlock bloque = bloque_en(zona.top());
    for (qreal y = arriba(bloque.blockNumber()); bloque.isValid() && y < zona.bottom(); bloque = bloque.next()) {
        disponer(bloque);
        const int desde = bloque.position(), hasta = desde + bloque.length();
        QList<QTextLayout::FormatRange> marcas;
        for (const Selection& s : contexto.selections) {
            // The selection is cut to this paragraph and made relative to it: for a paragraph from
            // 100 to 150, a selection from 120 to 180 becomes start 20, length 30.
            const int inicio = std::max(s.cursor.selectionStart(), desde);
            const int fin = std::min(s.cursor.selectionEnd(), hasta);
            if (fin > inicio) marcas.append({inicio - desde, fin - inicio, s.format});
        }
        bloque.layout()->draw(pintor, QPointF(0, y), marcas, zona);
        // The end is excluded because that position starts the next paragraph; a cursor position
        // of -1 matches none, so no cursor is drawn.
        if (contexto.cursorPosition >= desde && contexto.cursorPosition < hasta)
            bloque.layout()->drawCursor(pintor, QPointF(0, y), contexto.cursorPosition - desde, ancho_cursor);
        y += altura(bloque);
    }
}
