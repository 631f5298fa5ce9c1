/*
 * Shows where to get support, opens the manual and explains the import file's format. The
 * constructor places everything at fixed positions and connects the two buttons; nothing else is
 * kept in the window. AYUDA goes straight to the store function, while ABRIR goes through
 * abrir_manual, which checks the file first and reports a missing one in the main window.
 */
#include "ui/support.h"

#include "store/stock_db.h"
#include "ui/data_folder.h"
#include "ui/styles.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

// Users prepare their file from this text, so a change to the accepted name, separator or column
// order has to be made here too. The label breaks lines just where the text does.
const QString INSTRUCCIONES =
    "El archivo deberá tener el nombre: 'dbstock_import.csv' y su formato no debería contener lineas en blanco.\n"
    "Se utilizará una fila donde irán todos los valores dentro de una sola columna.\n"
    "El formato de los campos de la fila estará separado por comas (',') y será el siguiente:\n"
    "id, Familia, Nombre articulo, Cantidad, Unidades, Precio, Fecha de Alta, Fecha de Baja";

}  // namespace

VentanaSoporte::VentanaSoporte(Principal& principal) : VentanaHija(principal, "Soporte", 800, 600, 400, 100) {
    setObjectName("ventana_soporte");
    QWidget* ventana = this;

    estilo::etiqueta(ventana, "SOPORTE", 350, 30);
    estilo::linea_horizontal(ventana, 50, 70, 700);

    estilo::etiqueta(ventana, "Contactar con soporte en " + QString(store::WEB_FABRICANTE), 80, 180)
        ->setObjectName("lbl_contacto");
    QObject::connect(estilo::boton(ventana, "AYUDA", 450, 180), &QPushButton::clicked, ventana,
                     [] { store::urlweb(); });

    estilo::etiqueta(ventana, "Manual de ayuda del programa", 80, 260);
    // With the window as receiver, the connection ends when the window is destroyed.
    QObject::connect(estilo::boton(ventana, "ABRIR", 450, 260), &QPushButton::clicked, this,
                     &VentanaSoporte::abrir_manual);

    QLabel* encabezado = estilo::etiqueta(ventana, "Instrucciones para importar desde Excel/CSV:", 80, 340);
    encabezado->setObjectName("lbl_instrucciones_titulo");
    QLabel* instrucciones = estilo::etiqueta(ventana, INSTRUCCIONES, 80, 360);
    instrucciones->setObjectName("lbl_instrucciones");
    for (QLabel* l : {encabezado, instrucciones}) l->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    foco_en_la_ventana();
}

void VentanaSoporte::abrir_manual() {
    // The file name is appended as it stands, so the folder has to come with its closing
    // separator.
    const QFileInfo manual(carpeta_datos("manual") + "index.html");
    // Also false when a folder bears that name.
    if (!manual.isFile())
        return principal_.mostrar_info("No se encuentra el manual de ayuda: " + manual.absoluteFilePath());
    store::abrir_web(QUrl::fromLocalFile(manual.absoluteFilePath()).toString().toStdString());
}
