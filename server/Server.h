#pragma once
// The whole service: storage, API, copies, the listener and its threads.
#include "server/Options.h"

#include <memory>
#include <string>

namespace zumoserver {

class Server {
public:
    explicit Server(ServerOptions options);
    ~Server();

    // Prepares the data folder, certificate, database and demo data. False with `error` set
    // when the service cannot start.
    bool prepare(std::string& error);
    // Binds, prints the listening line and serves until SIGINT/SIGTERM. Returns the exit code.
    int run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zumoserver
