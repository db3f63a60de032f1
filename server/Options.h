#pragma once
// Command line of zumoserver.
#include "server/Faults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zumoserver {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 47810;
    std::string dataDir;  // empty: $XDG_DATA_HOME/zumoserver
    std::string database; // a postgresql:// address; empty: SQLite in the data folder
    bool demo = false;
    bool demoLarge = false;
    std::string demoEmail = "demo@zumo.test";
    std::string demoPassword = "zumo-demo";
    int64_t sessionIdleSeconds = int64_t(30) * 24 * 60 * 60;
    std::string certFile;
    std::string keyFile;
    int threads = 2;
    bool control = false;
    int64_t maxUploadBytes = int64_t(64) << 30;
    int maxCopiesPerUser = 8;
    int maxConnections = 8192;
    int64_t minBodyRate = 1024; // bytes per second of an upload body, 0: no minimum
    FaultSettings faults;
    bool help = false;
    bool version = false;
};

// Parses the arguments (without the program name); nullopt with `error` set on a mistake.
std::optional<ServerOptions> parseOptions(const std::vector<std::string>& args, std::string& error);

std::string helpText();

// The default data folder: $XDG_DATA_HOME/zumoserver, else ~/.local/share/zumoserver.
std::string defaultDataDir();

} // namespace zumoserver
