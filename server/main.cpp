// zumoserver: the local storage service.
#include "server/Options.h"
#include "server/Server.h"

#include <QCoreApplication>
#include <csignal>
#include <iostream>
#include <malloc.h>

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // Large blocks (the lists of a big copy or listing) get mappings of their own, which go back
    // to the system when freed. Left to itself, glibc raises this threshold as such blocks are
    // freed and keeps later ones in heaps that stay as large as they once were.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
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
