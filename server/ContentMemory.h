#pragma once
// What content requests found in the store, kept while the store stays as it was: a small file
// fetched again and again then costs no database search. The owner tells the store's state on
// every use (`sync`), and everything is forgotten when it differs, so a change made by this
// process or any other is never answered from here. Not thread-safe: the store's lock guards it.
#include "server/Model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace zumoserver {

class ContentMemory {
public:
    // A state of the database: what tells other connections' commits (the header of the
    // write-ahead log's index, else the database's data version) and this connection's count
    // of changed rows.
    struct Version {
        std::array<unsigned char, 48> walHeader{};
        int64_t dataVersion = -1;
        int64_t own = -1;
        bool operator==(const Version&) const = default;
    };

    // What a session may reach on one service of one of its user's devices.
    struct Access {
        User user;
        int64_t lastUsed = 0;
        Service service;
    };

    // Forgets everything unless the store is still at `version`.
    void sync(const Version& version);

    const Access* access(const std::string& tokenHash, const std::string& deviceId,
                         const std::string& serviceId) const;
    void keepAccess(const std::string& tokenHash, const std::string& deviceId, Access access);

    const Item* item(const std::string& serviceId, int64_t id) const;
    void keepItem(const Item& item);

private:
    // Only rows that exist are kept (their keys are real ids, not what a request made up), and
    // only so many: past that the memory starts again.
    static constexpr size_t kLimit = 4096;
    static std::string accessKey(const std::string& tokenHash, const std::string& deviceId,
                                 const std::string& serviceId);
    static std::string itemKey(const std::string& serviceId, int64_t id);

    Version version_;
    std::unordered_map<std::string, Access> access_;
    std::unordered_map<std::string, Item> items_;
};

} // namespace zumoserver
