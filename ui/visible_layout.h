// A document layout that lays out only the paragraphs painted, hit or asked
// for, so that a text box holding megabytes of text costs what it shows:
// the other paragraphs keep an estimated height until they come into view,
// and only the last few laid out keep their lines. Plain text in one font,
// wrapped as the document's default text option says; no frames, tables or
// images.
#pragma once

#include <QAbstractTextDocumentLayout>
#include <deque>
#include <vector>

class DisposicionVisible : public QAbstractTextDocumentLayout {
public:
    explicit DisposicionVisible(QTextDocument* documento);

    void draw(QPainter* pintor, const PaintContext& contexto) override;
    int hitTest(const QPointF& punto, Qt::HitTestAccuracy precision) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* marco) const override;
    QRectF blockBoundingRect(const QTextBlock& bloque) const override;

protected:
    void documentChanged(int desde, int quitados, int anadidos) override;

private:
    qreal ancho() const;
    // Lays the paragraph out if it is not, keeping its height.
    void disponer(const QTextBlock& bloque) const;
    // The paragraph at that height, the last one below the end.
    QTextBlock bloque_en(qreal y) const;
    qreal arriba(int bloque) const;
    // A paragraph's height from its length, as if every character were of
    // the font's average width.
    qreal estimada(const QTextBlock& bloque) const;
    qreal& altura(const QTextBlock& bloque) const;

    // Per paragraph number: its height, exact once laid out.
    mutable std::vector<qreal> alturas_;
    // Heights summed up to each paragraph, valid up to `sumadas_`.
    mutable std::vector<qreal> sumas_;
    mutable std::size_t sumadas_ = 0;
    // The paragraphs with their lines kept, oldest first.
    mutable std::deque<int> dispuestos_;
    mutable bool cambio_pendiente_ = false;
    // The width the heights were measured at.
    qreal ancho_ = 0;
};
