#pragma once
// The store in PostgreSQL: for several processes of the service, on one or more machines,
// sharing one database (and one data folder for the bodies). Nothing is kept in a process's
// memory that another process could change; each change of several statements is one
// transaction, kept apart from others as much as it needs and run again on a conflict.
#include "server/Pg.h"
#include "server/Store.h"

namespace zumoserver {

class PgStore final : public Store {
public:
    // `address` is a libpq connection address (postgresql://...). Makes or upgrades the schema.
    PgStore(const std::string& address, int64_t sessionIdleMs = kDefaultSessionIdleMs);

    // Accounts and sessions (PgStoreAccounts.cpp).
    int64_t upsertUser(const std::string& email, const std::string& password,
                       const std::string& screenName) override;
    std::optional<User> findUserByEmail(const std::string& email) override;
    std::optional<std::pair<std::string, User>> login(const std::string& email,
                                                      const std::string& password) override;
    std::optional<User> userForToken(const std::string& token) override;
    ContentRow contentRow(const std::string& token, const std::string& deviceId,
                          const std::string& serviceId, int64_t itemId) override;

    std::string createDevice(int64_t userId, const std::string& name, const std::string& version,
                             const std::string& type) override;
    std::string createService(const std::string& deviceId, const std::string& name,
                              const std::string& type, bool onLan, int64_t capacity) override;
    std::vector<Device> listDevices(int64_t userId) override;
    std::optional<Service> serviceOf(int64_t userId, const std::string& deviceId,
                                     const std::string& serviceId) override;
    int64_t usedSpace(const std::string& serviceId) override;

    std::optional<Item> getItem(const std::string& serviceId, int64_t id) override;
    std::optional<Item> findChild(const std::string& serviceId, int64_t parentId,
                                  const std::string& name) override;
    // Each page is read from the database by itself, so that any process can serve any page.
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

    // Shared state (PgStoreShared.cpp).
    bool shared() const override { return true; }
    int noteSignIn(const std::string& address, bool succeeded, int64_t windowMs) override;
    int64_t recordJob(const std::string& id, int64_t userId, int64_t totalSize,
                      const std::string& owner, int perUser) override;
    std::vector<std::string>
    syncJobs(const std::string& owner,
             const std::vector<std::pair<std::string, int64_t>>& copied) override;
    void finishJob(const std::string& id, int state, int64_t copiedSize) override;
    std::optional<JobRow> jobRow(int64_t userId, const std::string& id) override;
    std::optional<int> cancelJob(int64_t userId, const std::string& id) override;
    int failSilentJobs(int64_t silentSinceMs, int failedState) override;

private:
    void migrate();
    // Records the use of a session; false when it had ended (it is gone then).
    bool useSession(PgConnection& conn, const std::string& tokenHash, int64_t lastUsed,
                    int64_t now);
    std::optional<Item> getItemOn(PgConnection& conn, const std::string& serviceId, int64_t id);
    std::optional<Item> findChildOn(PgConnection& conn, const std::string& serviceId,
                                    int64_t parentId, const std::string& name);
    void requireFolderOn(PgConnection& conn, const std::string& serviceId, int64_t folderId);
    bool isSameOrAncestorOn(PgConnection& conn, const std::string& serviceId, int64_t ancestor,
                            int64_t id);
    std::vector<int64_t> removeTreeOn(PgConnection& conn, const std::string& serviceId, int64_t id);
    // The item or service in the columns of a result from column `first` on.
    static Item readItem(const PgResult& r, int row, int first = 0);
    static Service readService(const PgResult& r, int row, int first = 0);
    // `count` fresh item ids.
    std::vector<int64_t> newItemIds(PgConnection& conn, size_t count);

    PgPool pool_;
    const int64_t sessionIdleMs_;
};

} // namespace zumoserver
