// The movement history window: every movement of one article with its stock
// totals and values, computed once when the window opens.
#pragma once

#include "ui/principal.h"
#include "ui/progress_dialog.h"
#include "ui/worker.h"

class VentanaES : public VentanaHija {
    Q_OBJECT
public:
    // Builds the window for the article that the search text finds.
    VentanaES(Principal& principal, const QString& busqueda);
    // The user stopped the reading: the window is not to be shown.
    bool cancelada() const { return cancelada_; }

private:
    bool cancelada_ = false;
};
