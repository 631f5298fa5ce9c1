#pragma once

class AppStore;
class QWidget;

// Opens a new window of this kind and returns it.
QWidget* buscar(AppStore& app);
