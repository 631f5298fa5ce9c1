/*
 * Keeps each field and its held value equal in both directions through signals. An edit reaches
 * fijar, which stores it and emits cambiado to the bound fields, the edited one included;
 * comparing before acting is what ends that circle.
 */
#include "ui/held_values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

void TextoRetenido::fijar(const QString& v) {
    if (v == valor_) return;
    valor_ = v;
    emit cambiado(valor_);
}

void MarcaRetenida::fijar(bool v) {
    if (v == valor_) return;
    valor_ = v;
    emit cambiado(valor_);
}

void vincular(QLineEdit* campo, TextoRetenido& valor) {
    campo->setText(valor.valor());
    QObject::connect(campo, &QLineEdit::textChanged, &valor, &TextoRetenido::fijar);
    // Only a real change is written back, so the cursor stays where the user types.
    QObject::connect(&valor, &TextoRetenido::cambiado, campo, [campo](const QString& v) {
        if (campo->text() != v) campo->setText(v);
    });
}

void vincular(QComboBox* desplegable, TextoRetenido& valor) {
    // A list that cannot be typed in takes only a text among its entries, so they must be added
    // before binding.
    desplegable->setCurrentText(valor.valor());
    QObject::connect(desplegable, &QComboBox::currentTextChanged, &valor, &TextoRetenido::fijar);
    QObject::connect(&valor, &TextoRetenido::cambiado, desplegable, [desplegable](const QString& v) {
        if (desplegable->currentText() != v) desplegable->setCurrentText(v);
    });
}

void vincular(QCheckBox* casilla, MarcaRetenida& valor) {
    casilla->setChecked(valor.valor());
    QObject::connect(casilla, &QCheckBox::toggled, &valor, &MarcaRetenida::fijar);
    // setChecked emits nothing when the state is already the same, so no comparison is needed.
    QObject::connect(&valor, &MarcaRetenida::cambiado, casilla, &QCheckBox::setChecked);
}
