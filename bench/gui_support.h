// Pieces shared by the benchmarks that drive the real windows on the
// realistic data set.
#pragma once

#include "bench/dataset.h"
#include "store/stock_db.h"
#include "tests/support/temp_dir.h"
#include "ui/worker.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// A button of a window by its text; the benchmark stops when there is none.
inline QPushButton* boton(QWidget* ventana, const QString& texto) {
    for (auto* b : ventana->findChildren<QPushButton*>())
        if (b->text() == texto) return b;
    std::fprintf(stderr, "no button %s\n", texto.toUtf8().constData());
    std::exit(1);
}

// The name of an article of the working directory's database.
inline std::string nombre_de(std::int64_t id) {
    store::Database db;
    store::Statement st(db, "SELECT Nombre FROM Articulos WHERE id = ?");
    st.bind_all({id});
    st.step();
    return std::string(st.text(0));
}

// Runs the events until every read the windows asked for has been shown,
// then paints `vista`, whose paint may ask for more rows, until it asks for none.
inline void hasta_leidas(QWidget* vista) {
    do {
        while (trabajo::lecturas_pendientes() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        vista->repaint();
    } while (trabajo::lecturas_pendientes() > 0);
}

// Gives the working folder the program's images and the data set of this
// many articles as its database.
inline void trabajar_en(const test_support::TempWorkDir& carpeta, int articulos) {
    test_support::copy_images(carpeta.path());
    copiar_conjunto(articulos);
}

}  // namespace bench
