#include "ui/password_dialog.h"

#include "ui/busy_input.h"
#include "ui/principal.h"
#include "ui/styles.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <limits>
#include <utility>
#include <vector>

DialogoContrasena::DialogoContrasena(QWidget* padre, const QString& uri) : QDialog(padre) {
    setObjectName("dialogo_contrasena");
    setWindowTitle("Contraseña de la base de datos");
    setFixedSize(520, 170);
    move(580, 300);
    preparar_ventana(this, true);

    QLabel* servidor = estilo::etiqueta(this, "Contraseña de la base de datos\n" + uri, 20, 20);
    servidor->setObjectName("lbl_servidor");
    servidor->setFixedWidth(480);
    servidor->setWordWrap(true);
    campo_ = estilo::campo(estilo::etiqueta(this, "Contraseña", 20, 83), "campo_contrasena", 120, 80, 30);
    campo_->setEchoMode(QLineEdit::Password);
    campo_->setFocus();
    QPushButton* aceptar = estilo::boton(this, "ACEPTAR", 250, 125, 10);
    QPushButton* cancelar = estilo::boton(this, "CANCELAR", 380, 125, 10);
    // Enter goes as in every window: from the field to ACEPTAR, which it presses.
    for (QPushButton* b : {aceptar, cancelar}) b->setAutoDefault(false);
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

QString DialogoContrasena::contrasena() const { return campo_->text(); }

namespace {

std::optional<std::string> preguntar(const std::string& uri) {
    // A progress dialog that would show meanwhile, modal, would take the
    // input from this one: it waits until the answer is given.
    std::vector<std::pair<QPointer<QProgressDialog>, int>> en_espera;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* progreso = qobject_cast<QProgressDialog*>(w); progreso && !progreso->isVisible()) {
            en_espera.emplace_back(progreso, progreso->minimumDuration());
            progreso->setMinimumDuration(std::numeric_limits<int>::max());
        }
    // Over whatever window is modal now, so that this one takes the input.
    DialogoContrasena dialogo(QApplication::activeModalWidget(), QString::fromStdString(uri));
    // An action waiting for the answer drops every other input meanwhile.
    QWidget* antes = permitir_entrada(&dialogo);
    const bool dada = dialogo.exec() == QDialog::Accepted;
    permitir_entrada(antes);
    for (const auto& [progreso, demora] : en_espera)
        if (progreso) progreso->setMinimumDuration(demora);
    if (!dada) return std::nullopt;
    return dialogo.contrasena().toStdString();
}

}  // namespace

std::optional<std::string> pedir_contrasena(const std::string& uri) {
    if (QThread::currentThread() == qApp->thread()) return preguntar(uri);
    // The database thread waits for the answer while the window's thread,
    // which only waits for it through its event loop, shows the dialog.
    std::optional<std::string> dada;
    QMetaObject::invokeMethod(
        qApp, [&] { dada = preguntar(uri); }, Qt::BlockingQueuedConnection);
    return dada;
}
