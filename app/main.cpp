// The program's entry: everything from the command line on is the start-up of the ui library.
#include "client/HeapArenas.h"
#include "ui/Startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    ShareOneHeapAmongThreads();
    QApplication app(argc, argv);
    return ZumoviewerMain(QApplication::arguments().mid(1));
}
