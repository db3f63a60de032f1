#pragma once
// What content requests found in the store, kept while the store stays as it was: a small file
// fetched again and again then costs no database search. The owner tells the store's state on
// every use (`sync`), and everything is forgotten when it differs, so a change made by this
// process or any other is never answered from here. Not thread-safe: the store's lock guards it.
#include "server/Model.h"

#include <array>
#include <cstdint>
#include <memory>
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
    // Counts the times the memory started again or was carried over a change: what was read
    // at one count is still current while the count stays.
    uint64_t generation() const { return generation_; }
    // After this process changed the store to `version` and dropped what it changed, the rest
    // is still right: kept, but bodies read before cannot be kept any more.
    void carryOver(const Version& version);
    void dropItem(const std::string& serviceId, int64_t id);

    const Access* access(const std::string& tokenHash, const std::string& deviceId,
                         const std::string& serviceId) const;
    void keepAccess(const std::string& tokenHash, const std::string& deviceId, Access access);

    // A file's row and, when kept, its small body.
    struct KeptItem {
        Item item;
        std::shared_ptr<const std::string> body;
    };
    const KeptItem* item(const std::string& serviceId, int64_t id) const;
    void keepItem(const Item& item);
    // Keeps the body of an item kept now, when it is small and there is room.
    void keepBody(const std::string& serviceId, int64_t id,
                  std::shared_ptr<const std::string> body);
    static constexpr size_t kBodyLimit = 16 * 1024;

private:
    // Only rows that exist are kept (their keys are real ids, not what a request made up), and
    // only so many: past that the memory starts again.
    static constexpr size_t kLimit = 4096;
    static constexpr size_t kBodyBytesLimit = size_t(16) << 20;
    static std::string accessKey(const std::string& tokenHash, const std::string& deviceId,
                                 const std::string& serviceId);
    static std::string itemKey(const std::string& serviceId, int64_t id);

    void clearItems();

    Version version_;
    uint64_t generation_ = 0;
    std::unordered_map<std::string, Access> access_;
    std::unordered_map<std::string, KeptItem> items_;
    size_t bodyBytes_ = 0;
};

} // namespace zumoserver
