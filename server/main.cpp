// zumoserver: the local storage service.
#include "server/Options.h"
#include "server/Server.h"

#include <QCoreApplication>
#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = zumoserver::parseOptions(args, error);
    if (!options) {
        std::cerr << "zumoserver: " << error << "\n\n" << zumoserver::helpText();
        return 2;
    }
    if (options->help) {
        std::cout << zumoserver::helpText();
        return 0;
    }
    if (options->version) {
        std::cout << "zumoserver " << ZUMO_VERSION << std::endl;
        return 0;
    }
    // Qt's image plugins (JPEG) are found through the application object.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    zumoserver::Server server(std::move(*options));
    if (!server.prepare(error)) {
        std::cerr << "zumoserver: " << error << std::endl;
        return 1;
    }
    return server.run();
}
