// The movement history window: every movement of one article with its stock
// totals and values, computed once when the window opens.
#pragma once

#include "ui/principal.h"

class VentanaES : public VentanaHija {
    Q_OBJECT
public:
    // Builds the window for the article that the search text finds.
    VentanaES(Principal& principal, const QString& busqueda);
};
