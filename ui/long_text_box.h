// A writable text box for a text of any length, such as every article a
// search found: the text is kept as UTF-8 and only the pieces painted, hit
// or asked for are laid out, so what the box costs follows what it shows,
// not the length of its text. The text is cut into pieces of about 4 KB
// after a blank; each piece begins a line. Positions taken and given are in
// UTF-16 code units, as in a QString of the whole text.
#pragma once

#include "ui/long_text.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QTextBoundaryFinder>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QTextLayout;

class CajaTextoLargo : public QAbstractScrollArea {
    Q_OBJECT
public:
    // `margen`: blank pixels between the frame and the text.
    CajaTextoLargo(QWidget* padre, int margen);
    ~CajaTextoLargo() override;

    void escribir(const QString& texto);
    void escribir(TextoLargo texto);

    QString texto() const { return parte(0, longitud()); }
    qsizetype longitud() const;
    QString parte(qsizetype desde, qsizetype hasta) const;

    // The selection runs from the anchor to the cursor; an empty one is the cursor alone.
    qsizetype ancla() const { return unidades_hasta(ancla_); }
    qsizetype cursor() const { return unidades_hasta(cursor_); }
    void seleccionar(qsizetype ancla, qsizetype cursor);
    void seleccionar_todo();
    void copiar() const;
    // Puts the text in place of the selection, as typing does.
    void insertar(const QString& texto);
    // Typing since the last text written, step by step back and forth again;
    // characters typed one after another are one step.
    void deshacer();
    void rehacer();

    // The menu of the right button, with the toolkit's own words for every
    // field's menu: undo, redo, cut, copy, paste, delete, select all.
    QMenu* menu_contextual();

    int trozos() const { return static_cast<int>(inicios_.size()); }
    // How many pieces are laid out now.
    int trozos_dispuestos() const { return static_cast<int>(dispuestos_.size()); }
    // The piece's lines, laid out if they were not; the piece holding a position.
    const QTextLayout& disposicion(int trozo) const;
    int trozo_de(qsizetype posicion) const { return trozo_en_byte(bytes_de(posicion)); }
    qsizetype primera_posicion(int trozo) const { return unidades_hasta(inicio(trozo)); }
    // A position's place in the viewport (top of its line), and the position at a place.
    QRectF rectangulo(qsizetype posicion) const;
    qsizetype posicion_en(QPointF punto) const;
    void mostrar(qsizetype posicion) { asegurar_visible(bytes_de(posicion)); }
    // The word (or sentence) around a position: where it starts and ends.
    std::pair<qsizetype, qsizetype> limites(qsizetype posicion, QTextBoundaryFinder::BoundaryType tipo) const;

protected:
    bool event(QEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseMoveEvent(QMouseEvent* evento) override;
    void mouseDoubleClickEvent(QMouseEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;
    void focusInEvent(QFocusEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;
    void inputMethodEvent(QInputMethodEvent* evento) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery consulta) const override;

private:
    struct Dispuesto;
    // One step of typing: the bytes at `desde` that were there and those put instead.
    struct Edicion {
        std::size_t desde;
        std::string quitado, puesto;
    };

    std::size_t inicio(int trozo) const { return inicios_[static_cast<std::size_t>(trozo)]; }
    std::size_t fin(int trozo) const;
    int trozo_en_byte(std::size_t byte) const;
    int trozo_en_altura(qreal y) const;
    qreal arriba(int trozo) const;
    qreal total() const { return arriba(trozos()); }
    // Heights of the pieces [desde, hasta) from their lengths, as if every
    // byte were a character of the font's average width.
    void estimar(int desde, int hasta);
    const Dispuesto& disponer(int trozo) const;
    // Within its piece: the UTF-16 index of a byte offset, and back.
    int indice(const Dispuesto& d, std::size_t byte) const;
    std::size_t byte(const Dispuesto& d, int indice) const;
    qsizetype unidades_hasta(std::size_t byte) const;
    std::size_t bytes_de(qsizetype posicion) const;
    QString parte_bytes(std::size_t desde, std::size_t hasta) const;
    // Where a byte shows, in the whole text's coordinates, and the byte at a point of them.
    QPointF punto(std::size_t byte) const;
    std::size_t byte_en(QPointF punto) const;
    // Where a byte shows in the viewport, a line tall.
    QRectF en_vista(std::size_t byte) const;

    void rehacer_trozos();
    void alturas_cambiadas(int desde) const;
    void actualizar_barra();
    void asegurar_visible(std::size_t byte);
    void mover(std::size_t destino, bool seleccion);
    std::size_t siguiente(std::size_t byte) const;
    std::size_t anterior(std::size_t byte) const;
    std::size_t linea_vecina(std::size_t byte, int sentido);
    std::size_t extremo_linea(std::size_t byte, bool final) const;
    std::size_t palabra_vecina(std::size_t byte, int sentido) const;
    // Puts the text in place of the bytes [desde, hasta) as one step of typing.
    void teclear(std::size_t desde, std::size_t hasta, const QString& texto);
    void reemplazar(std::size_t desde, std::size_t hasta, std::string_view por);
    void recordar(Edicion edicion);
    void aplicar(std::vector<Edicion>& desde, std::vector<Edicion>& hacia, bool atras);
    // Tells a screen reader that the cursor or the selection moved, when one listens.
    void avisar_seleccion(std::size_t ancla_antes, std::size_t cursor_antes);
    void avisar_texto_nuevo(qsizetype largo_antes);
    int interlineado() const;
    qreal ancho() const;

    // Shared with what Copiar put on the clipboard, until the next edit.
    std::shared_ptr<TextoLargo> texto_ = std::make_shared<TextoLargo>();
    std::vector<std::size_t> inicios_{0};
    mutable std::vector<qreal> alturas_;
    mutable std::vector<qreal> sumas_{0};      // sumas_[i]: the heights of pieces before i, valid up to sumas_.size()
    mutable std::vector<qsizetype> unidades_;  // the same for UTF-16 lengths; empty until asked for
    mutable std::deque<std::unique_ptr<Dispuesto>> dispuestos_;
    std::size_t ancla_ = 0;
    std::size_t cursor_ = 0;
    qreal x_vertical_ = -1;  // the column kept by Up and Down
    qreal ancho_ = 0;
    std::vector<Edicion> hechas_, deshechas_;
    bool tecleando_ = false;  // the last step may take the next typed characters
    // A press soon after a double click, where it was, is a triple click.
    QElapsedTimer desde_doble_;
    QPoint donde_doble_;
};
