// Colours, fonts and the small builders every window places its widgets with.
// Sizes given in characters and lines are measured on the widget's own font.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>
#include <vector>

class CajaTextoLargo;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTableView;
class QTextEdit;
class QWidget;

namespace estilo {

inline const QColor AZUL_CLARO{0xAD, 0xD8, 0xE6};  // "light blue"
inline const QColor GRIS_CLARO{0xD3, 0xD3, 0xD3};  // "light grey", "light gray"
inline const QColor GRIS{0xBE, 0xBE, 0xBE};        // "gray"
inline const QColor BLANCO{Qt::white};
inline const QColor NEGRO{Qt::black};
inline const QColor ROJO{Qt::red};
inline const QColor AZUL{Qt::blue};

// Maps "calibri", "digital-7" and "Arial" to the free fonts installed here.
void registrar_fuentes();
QFont fuente(const QString& familia, int puntos, bool negrita = false);
// The default family at the given size, bold: group captions and headings.
QFont fuente_por_defecto(int puntos, bool negrita);
// The heading style shared by every table view, set once for the program.
void fijar_estilo_encabezados();

void fijar_fondo(QWidget* w, const QColor& color);
void fijar_color_texto(QWidget* w, const QColor& color);

QLabel* etiqueta(QWidget* padre, const QString& texto, int x, int y);
// The label names the widget: a screen reader announces the label's text
// (without its surrounding blanks), whatever the widget holds, and the label
// points at the widget as its buddy.
void rotular(QLabel* etiqueta, QWidget* w);
// Fields, list boxes and text boxes go beside their label, in the label's
// parent, and are named by it. Those without a visible label take a
// description to be announced by instead.
QLineEdit* campo(QLabel* etiqueta, const char* nombre, int x, int y, int caracteres);
QPushButton* boton(QWidget* padre, const QString& texto, int x, int y, int caracteres = 19);
// A list box showing `lineas` entries of one text line each, without scroll
// bars. Uniform item sizes keep refills and repaints fast on long lists.
QListView* lista(QWidget* padre, const char* nombre, const QString& descripcion, int x, int y, int caracteres,
                 int lineas);
QListView* lista(QLabel* etiqueta, const char* nombre, int x, int y, int caracteres, int lineas);
// A text box exactly `lineas` lines tall inside its frame, wrapping at any
// character, so that a long value shows its start cut at a character and
// never half a line. Tab moves on to the next widget; in a box one line tall
// Enter does too, and the value never gets a line break.
QTextEdit* caja_texto(QWidget* padre, const char* nombre, const QString& descripcion, int x, int y, int caracteres,
                      int lineas);
QTextEdit* caja_texto(QLabel* etiqueta, const char* nombre, int x, int y, int caracteres, int lineas);
// The same for a text of any length: the box lays out only the lines it shows.
CajaTextoLargo* caja_texto_larga(QWidget* padre, const char* nombre, const QString& descripcion, int x, int y,
                                 int caracteres, int lineas);
QFrame* linea_horizontal(QWidget* padre, int x, int y, int largo, int grosor = 2);
QFrame* linea_vertical(QWidget* padre, int x, int y, int largo, int grosor = 2);
QGroupBox* grupo(QWidget* padre, const QString& titulo, int x, int y, int ancho, int alto);
// The inside of a group box, below its caption: widgets placed "in" the group
// box go here, measured from its top-left corner, and keep the default font
// instead of the caption's. Call after the caption's font is set.
QWidget* interior(QGroupBox* grupo);
// A panel with a sunken border of the given width and a background colour.
QFrame* panel(QWidget* padre, int x, int y, int ancho, int alto, int borde, const QColor& fondo);

// Qt's own file dialog, not the desktop's: its texts are those of the
// program's Spanish translation. Opened at `ruta` (a folder, or a file in
// it), it asks with `titulo`, lists what `filtro` says, and is deleted once
// closed.
QFileDialog* dialogo_archivo(QWidget* padre, const char* nombre, const QString& titulo, const QString& ruta,
                             const QString& filtro);

// Writes into a text box as a handler does: lift read-only, clear, write,
// restore read-only; centred when asked.
void escribir(QTextEdit* caja, const QString& texto, bool centrado = false);

// One column of a table view: heading and width in pixels.
struct Columna {
    QString encabezado;
    int ancho;
};
// Headings only, given widths, rows of fixed height, no scroll bars (wheel
// and arrow keys still scroll), `filas` rows visible. Tab and Shift+Tab leave
// the table for the next or previous widget; Home and End go to the first and
// last row.
void configurar_tabla(QTableView* tabla, const std::vector<Columna>& columnas, int filas);
// The "gray" row style (background gray, white text) for rows of even id.
QVariant estilo_fila(int role, bool par);

}  // namespace estilo
