/*
 * Holds what every kind of store shares: the current time in milliseconds, the rule for when a
 * session use must be written back, lower-casing of e-mail addresses, and `openStore`, which picks
 * the store from the configured database string.
 */
#include "server/Store.h"

#include "server/PgStore.h"
#include "server/SqliteStore.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zumoserver {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Store::SessionUse Store::sessionUse(int64_t lastUsed, int64_t now, int64_t idleMs) {
    const int64_t idle = now - lastUsed;
    if (idle > idleMs)
        return SessionUse::Ended;
    // A use is written back once the session has been idle longer than a tenth of the limit,
    // capped at one minute; with the default 30 days, min(259200000, 60000) gives 60000, so a busy
    // session is written at most once a minute.
    if (idle > std::min<int64_t>(idleMs / 10, 60000))
        return SessionUse::Touch;
    return SessionUse::Live;
}

std::string Store::lowerAscii(std::string text) {
    // Passing each byte through unsigned char keeps bytes above 127 a valid argument for
    // std::tolower.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::unique_ptr<Store> openStore(const std::string& database, const std::string& dataDir,
                                 int64_t sessionIdleMs) {
    // rfind at position 0 tests for a prefix only.
    if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0)
        return std::make_unique<PgStore>(database, sessionIdleMs);
    if (!database.empty())
        throw std::runtime_error("unknown kind of database: " + database);
    return std::make_unique<SqliteStore>(dataDir + "/zumoserver.db", sessionIdleMs);
}

} // namespace zumoserver
