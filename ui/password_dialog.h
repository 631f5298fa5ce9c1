// The password of a server when libpq finds none (no ~/.pgpass line, no
// service file): asked in a small window, kept by the store in memory for the
// run, never written anywhere.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLineEdit;

class DialogoContrasena : public QDialog {
    Q_OBJECT
public:
    DialogoContrasena(QWidget* padre, const QString& uri);
    QString contrasena() const;

private:
    QLineEdit* campo_ = nullptr;
};

// What the store calls when libpq asks for a password (store::fijar_pedir_contrasena):
// the dialog, on the window's thread whichever thread asks, or nothing when
// the user gives up.
std::optional<std::string> pedir_contrasena(const std::string& uri);
