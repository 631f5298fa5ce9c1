// The support window: where to get support, the help manual, and how to
// write the import file.
#pragma once

#include "ui/principal.h"

class VentanaSoporte : public VentanaHija {
    Q_OBJECT
public:
    explicit VentanaSoporte(Principal& principal);

    // Opens the help manual in the browser; says so when it is not there.
    void abrir_manual();
};
