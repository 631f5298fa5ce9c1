// The user's input while the program is busy with one action.
#pragma once

class QWidget;

// While one lives, every click, key and close the user makes is dropped:
// queued, it would start a second action once the first is over.
class EntradaDescartada {
public:
    EntradaDescartada();
    ~EntradaDescartada();
    EntradaDescartada(const EntradaDescartada&) = delete;
    EntradaDescartada& operator=(const EntradaDescartada&) = delete;
};

// Input to this widget and its children still reaches them (a progress
// dialog's Cancelar); null for none. Returns the widget it replaces.
QWidget* permitir_entrada(QWidget* ventana);
