/*
 * Resolves the name on each call; cleanPath drops a trailing slash, so one is added after it.
 */
#include "ui/data_folder.h"

#include "tarvello_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString carpeta_datos(const QString& nombre) {
    if (QFileInfo(nombre).isDir()) return nombre + "/";
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/" + tarvello::DATOS_INSTALADOS + "/" + nombre) +
           "/";
}
