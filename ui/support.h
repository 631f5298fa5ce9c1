#pragma once

class AppStore;
class QWidget;

// Opens a new window of this kind and returns it.
QWidget* soporte(AppStore& app);
