// zumo: the command-line companion of the program, on the same settings and client.
#include "cli/lib/ZumoCli.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TCliConsole console;
    return RunZumoCli(app.arguments().mid(1), console);
}
