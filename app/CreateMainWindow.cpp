// The application's factory, called by the program entry to build its main window.
#include "app/MainWindow.h"
#include "ui/WinMain.h"

tamsa::Frame* createMainWindow() { return new zarnok::MainWindow(); }
