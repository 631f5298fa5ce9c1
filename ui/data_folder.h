// Where the program finds the files installed with it.
#pragma once

#include <QString>

// The folder of this name in the working directory when there is one (the
// program run from its source tree), else the one installed with the
// program, found from the program's own location; with a closing slash.
QString carpeta_datos(const QString& nombre);
