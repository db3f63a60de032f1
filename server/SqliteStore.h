#pragma once
// The store in one SQLite file: the default, for one machine. One connection behind a mutex.
#include "server/ContentMemory.h"
#include "server/Sqlite.h"
#include "server/Store.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zumoserver {

class SqliteStore final : public Store {
public:
    // A session ends when it has not been used for `sessionIdleMs`.
    explicit SqliteStore(const std::string& databasePath,
                         int64_t sessionIdleMs = kDefaultSessionIdleMs);

    // Accounts and sessions (SqliteStoreAccounts.cpp).
    int64_t upsertUser(const std::string& email, const std::string& password,
                       const std::string& screenName) override;
    std::optional<User> findUserByEmail(const std::string& email) override;
    std::optional<std::pair<std::string, User>> login(const std::string& email,
                                                      const std::string& password) override;
    std::optional<User> userForToken(const std::string& token) override;
    ContentRow contentRow(const std::string& token, const std::string& deviceId,
                          const std::string& serviceId, int64_t itemId) override;
    void keepBody(const std::string& serviceId, int64_t itemId, uint64_t readAt,
                  std::shared_ptr<const std::string> body) override;

    std::string createDevice(int64_t userId, const std::string& name, const std::string& version,
                             const std::string& type) override;
    std::string createService(const std::string& deviceId, const std::string& name,
                              const std::string& type, bool onLan, int64_t capacity) override;
    std::vector<Device> listDevices(int64_t userId) override;
    std::optional<Service> serviceOf(int64_t userId, const std::string& deviceId,
                                     const std::string& serviceId) override;
    // Kept between changes: adding the sizes up takes a walk over all items.
    int64_t usedSpace(const std::string& serviceId) override;

    std::optional<Item> getItem(const std::string& serviceId, int64_t id) override;
    std::optional<Item> findChild(const std::string& serviceId, int64_t parentId,
                                  const std::string& name) override;
    // A folder larger than one page is listed once and its later pages come from that list
    // until anything in the store changes, so paging through a big folder does not re-read it
    // for every page.
    Page listPage(const std::string& serviceId, int64_t parentId, bool showHidden, int64_t pageSize,
                  int64_t page) override;
    Item createItem(const std::string& serviceId, int64_t parentId, const std::string& name,
                    bool isDir, int64_t ctime, int64_t mtime, int64_t origtime) override;
    Item moveItem(const std::string& serviceId, int64_t id, int64_t newParentId,
                  const std::string& newName) override;
    std::vector<int64_t> removeTree(const std::string& serviceId, int64_t id) override;
    bool hasChildren(const std::string& serviceId, int64_t id) override;
    bool isSameOrAncestor(const std::string& serviceId, int64_t ancestor, int64_t id) override;
    std::optional<Item> updateContent(const std::string& serviceId, int64_t id, int64_t size,
                                      int64_t mtime) override;
    void setPictures(const std::string& serviceId, int64_t id, bool hasPictures) override;
    std::vector<int64_t> insertFiles(const std::string& serviceId, int64_t parentId,
                                     const std::vector<NewFile>& files) override;

    SubtreeIds subtreeIds(const std::string& serviceId, int64_t id) override;
    std::optional<std::vector<CopiedItem>> insertDetachedCopy(const std::string& serviceId,
                                                              const std::vector<int64_t>& ids,
                                                              const std::string& dstServiceId,
                                                              int64_t detachedParent) override;
    std::vector<int64_t> attachCopy(const std::string& serviceId, int64_t rootId,
                                    int64_t dstParentId) override;
    std::vector<DetachedRoot> detachedRoots() override;
    std::vector<std::string> repairTree() override;

protected:
    // Another process writing to the database (a tool, a test) would make a read wait for it:
    // a quick read gives up at once instead.
    bool beginQuickRead() override;
    void endQuickRead() override;
    ContentRow quickContentRow(const std::string& token, const std::string& deviceId,
                               const std::string& serviceId, int64_t itemId) override;
    int64_t quickUsedSpace(const std::string& serviceId) override;
    bool quickContentUnchanged(const std::string& serviceId, int64_t id, int64_t size) override;
    Item quickKeepContent(const std::string& serviceId, int64_t id, int64_t size) override;

private:
    void migrateSessions();
    struct Session {
        User user;
        int64_t lastUsed = 0;
    };
    std::optional<Session> sessionLocked(const std::string& tokenHash);
    SessionUse sessionUse(const Session& session, int64_t now) const {
        return Store::sessionUse(session.lastUsed, now, sessionIdleMs_);
    }
    // Records the use of a session; false when it had ended (it is gone then).
    bool useSessionLocked(const std::string& tokenHash, const Session& session, int64_t now);
    struct SessionRow {
        std::optional<Session> session;
        ContentRow row;
    };
    // Answered from memory_ while the database has not changed since.
    SessionRow contentRowLocked(const std::string& tokenHash, const std::string& deviceId,
                                const std::string& serviceId, int64_t itemId);
    SessionRow searchContentRowLocked(const std::string& tokenHash, const std::string& deviceId,
                                      const std::string& serviceId, int64_t itemId);
    // The database's state now, as this process and every other one left it: by the
    // write-ahead log's header (no lock, no system call) when there is one, else by the data
    // version and this connection's count of changes.
    using Version = ContentMemory::Version;
    Version stateLocked();
    Version stateByDataVersionLocked();
    // What tells, after this connection's commit, whether another connection committed after
    // it: taken inside the write transaction, where no other connection commits.
    struct CommitMark {
        std::optional<uint32_t> walCommits; // the write-ahead log's count of commits
        int64_t dataVersion = -1;           // without such a log
    };
    CommitMark commitMarkLocked();
    // After this connection's commit of a write transaction marked `before`, with what it
    // changed dropped from memory_: memory_ goes on from the state now, which is returned,
    // unless another connection committed meanwhile.
    std::optional<Version> carryMemoryOverLocked(const CommitMark& before);
    std::optional<Service> serviceOfLocked(int64_t userId, const std::string& deviceId,
                                           const std::string& serviceId);
    // A service's used space as last added up, when nothing has changed since `version`.
    std::optional<int64_t> knownUsedSpaceLocked(const std::string& serviceId,
                                                const Version& version);
    Item createItemLocked(const std::string& serviceId, int64_t parentId, const std::string& name,
                          bool isDir, int64_t ctime, int64_t mtime, int64_t origtime);
    std::optional<Item> getItemLocked(const std::string& serviceId, int64_t id);
    // The item when a new body of `size` (and `mtime`, when not negative) would change nothing
    // in its row as kept in memory now; the body kept with it is dropped then.
    std::optional<Item> unchangedContentLocked(const std::string& serviceId, int64_t id,
                                               int64_t size, int64_t mtime);
    std::optional<Item> findChildLocked(const std::string& serviceId, int64_t parentId,
                                        const std::string& name);
    std::string freeTopLevelNameLocked(const std::string& serviceId, const std::string& name);
    void requireFolderLocked(const std::string& serviceId, int64_t folderId);
    bool isSameOrAncestorLocked(const std::string& serviceId, int64_t ancestor, int64_t id);
    // Visits an item and everything below it, every folder before its contents, each once.
    void walkSubtreeLocked(const std::string& serviceId, int64_t id,
                           const std::function<void(int64_t id, bool isDir, int64_t size)>& visit);
    std::vector<int64_t> removeTreeLocked(const std::string& serviceId, int64_t id);

    int64_t countChildrenLocked(const std::string& serviceId, int64_t parentId, bool showHidden);
    std::vector<Item> listChildrenLocked(const std::string& serviceId, int64_t parentId,
                                         bool showHidden, int64_t limit, int64_t offset);

    struct Listing {
        std::string serviceId;
        int64_t parentId = 0;
        bool showHidden = false;
        Version version; // the database's when it was made
        std::vector<Item> items;
    };

    std::mutex mutex_;
    SqliteDatabase db_;
    const int64_t sessionIdleMs_;
    std::deque<Listing> listings_; // newest first, a few at most
    ContentMemory memory_;
    bool inQuickRead_ = false;
    std::optional<Version> quickVersion_; // asked during the quick read under way

    struct Usage {
        Version version; // the database's when it was right
        int64_t used = 0;
    };
    std::unordered_map<std::string, Usage> usage_; // by service
};

} // namespace zumoserver
