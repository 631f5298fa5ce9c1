// SELECCIONAR's dialog: the database the program works on, a file or a
// PostgreSQL server, checked on the database thread before it is taken and
// remembered for the user's next start (the toolkit's settings, never a
// password).
#pragma once

#include "store/stock_db.h"
#include "ui/principal.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QTextEdit;

class DialogoBaseDatos : public QDialog {
    Q_OBJECT
public:
    // Opens on the database in use now.
    DialogoBaseDatos(QWidget* padre, Principal& principal);

    // The file dialog of EXAMINAR, which fills in the file's field.
    void examinar();
    // Takes the database of the fields once it answers; else says why here
    // and nothing changes.
    void aceptar();

private:
    // The fields of the kind not chosen are greyed.
    void mostrar_tipo();
    store::Resultado<store::Destino> elegido() const;
    void decir(const QString& texto);

    Principal& principal_;
    QRadioButton* opcion_archivo_ = nullptr;
    QRadioButton* opcion_servidor_ = nullptr;
    QLineEdit* archivo_ = nullptr;
    QWidget* examinar_ = nullptr;
    QLineEdit* equipo_ = nullptr;
    QLineEdit* puerto_ = nullptr;
    QLineEdit* base_ = nullptr;
    QLineEdit* usuario_ = nullptr;
    QCheckBox* cifrada_ = nullptr;
    QTextEdit* estado_ = nullptr;
    // The settings of the URI that the fields do not show, kept as they were.
    std::vector<std::pair<std::string, std::string>> otras_;
};

// The database a run starts on: the one the command line names (--bd), else
// the one chosen with SELECCIONAR in an earlier run, else stockdb.db.
// Whether it is the one remembered.
bool fijar_base_de_inicio(const std::optional<store::Destino>& de_la_orden);
// A file chosen in an earlier run and gone since (a folder not mounted yet)
// is not made anew, empty: the run then works on stockdb.db, and the line
// returned, for the info panel, says why. Otherwise nothing changes and the
// line is empty.
QString dejar_archivo_perdido();
