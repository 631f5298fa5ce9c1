// The support window: where to get support, and how to write the import file.
#pragma once

#include "ui/principal.h"

class VentanaSoporte : public VentanaHija {
    Q_OBJECT
public:
    explicit VentanaSoporte(Principal& principal);
};
