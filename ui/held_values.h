// Values the main window holds for the whole run; fields of child windows
// bind to them, so a reopened window shows what was last typed and two
// windows bound to one value share it.
#pragma once

#include <QObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;

class TextoRetenido : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& valor() const { return valor_; }
    void fijar(const QString& v);

signals:
    void cambiado(const QString& v);

private:
    QString valor_;
};

class MarcaRetenida : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool valor() const { return valor_; }
    void fijar(bool v);

signals:
    void cambiado(bool v);

private:
    bool valor_ = false;
};

// The ten values the main window holds for the whole run, each named after
// what is bound to it.
struct ValoresRetenidos {
    TextoRetenido sfamilia;
    TextoRetenido suds;
    TextoRetenido nombre;
    TextoRetenido cantidad;
    TextoRetenido precio;
    TextoRetenido fbaja;  // the withdrawal date of new articles: nothing ever sets it
    TextoRetenido nombre_fam;
    TextoRetenido nombre_art_buscar;
    MarcaRetenida check_presentar;
    MarcaRetenida check_ordenar;
};

// The field shows the value now and every later change; every edit of the
// field is written into the value at once.
void vincular(QLineEdit* campo, TextoRetenido& valor);
void vincular(QComboBox* desplegable, TextoRetenido& valor);
void vincular(QCheckBox* casilla, MarcaRetenida& valor);
