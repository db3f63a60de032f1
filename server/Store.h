#pragma once
// Accounts, sessions, devices, services and the item tree, kept in SQLite.
// Every method is safe to call from any thread (one connection behind a mutex).
#include "server/Model.h"
#include "server/Sqlite.h"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zumoserver {

class Store {
public:
    static constexpr int64_t kDefaultSessionIdleMs = int64_t(30) * 24 * 60 * 60 * 1000;

    // A session ends when it has not been used for `sessionIdleMs`.
    explicit Store(const std::string& databasePath, int64_t sessionIdleMs = kDefaultSessionIdleMs);

    // Accounts and sessions (StoreAccounts.cpp). Setting a password other than the account's
    // ends the account's sessions; setting the same one again keeps them.
    int64_t upsertUser(const std::string& email, const std::string& password,
                       const std::string& screenName);
    std::optional<User> findUserByEmail(const std::string& email);
    // Checks the password and opens a session; the token is returned once and stored hashed.
    // A password stored with an older, weaker hash is stored anew.
    std::optional<std::pair<std::string, User>> login(const std::string& email,
                                                      const std::string& password);
    // The user of a session that is still live; using it keeps it live.
    std::optional<User> userForToken(const std::string& token);

    // What a content address names, read in one go: the user of the session (as
    // userForToken), the service when it is on that user's device, the item when it is in
    // that service.
    struct ContentRow {
        std::optional<User> user;
        std::optional<Service> service;
        std::optional<Item> item;
    };
    ContentRow contentRow(const std::string& token, const std::string& deviceId,
                          const std::string& serviceId, int64_t itemId);

    // Holds the store for a few reads by a thread that must not wait for it (a network
    // thread): empty when another thread holds the store now. A read that would have to write
    // or wait for another process throws WouldWait; the caller then takes the waiting way.
    class QuickRead {
    public:
        QuickRead(const QuickRead&) = delete;
        QuickRead& operator=(const QuickRead&) = delete;
        ~QuickRead();
        explicit operator bool() const { return lock_.owns_lock(); }
        ContentRow contentRow(const std::string& token, const std::string& deviceId,
                              const std::string& serviceId, int64_t itemId);
        int64_t usedSpace(const std::string& serviceId); // when known without a walk

    private:
        friend class Store;
        explicit QuickRead(Store& store);
        Store& store_;
        std::unique_lock<std::mutex> lock_;
    };
    struct WouldWait {};
    QuickRead tryQuickRead() { return QuickRead(*this); }

    // Devices and services.
    std::string createDevice(int64_t userId, const std::string& name, const std::string& version,
                             const std::string& type);
    std::string createService(const std::string& deviceId, const std::string& name,
                              const std::string& type, bool onLan, int64_t capacity);
    std::vector<Device> listDevices(int64_t userId);
    // The service when it exists, belongs to that device and the device to that user.
    std::optional<Service> serviceOf(int64_t userId, const std::string& deviceId,
                                     const std::string& serviceId);
    // The sizes of a service's items added up (kept between changes: adding them up takes a
    // walk over all of them).
    int64_t usedSpace(const std::string& serviceId);

    // Items.
    std::optional<Item> getItem(const std::string& serviceId, int64_t id);
    std::optional<Item> findChild(const std::string& serviceId, int64_t parentId,
                                  const std::string& name);
    struct Page {
        int64_t total = 0;
        std::vector<Item> items;
    };
    // Page `page` (from 0) of a folder's listing, folders first, then by name. A folder larger
    // than one page is listed once and its later pages come from that list until anything in
    // the store changes, so paging through a big folder does not re-read it for every page.
    Page listPage(const std::string& serviceId, int64_t parentId, bool showHidden, int64_t pageSize,
                  int64_t page);
    // Throws ApiError 404/400 when the parent is not a folder, 409 when the name is taken.
    Item createItem(const std::string& serviceId, int64_t parentId, const std::string& name,
                    bool isDir, int64_t ctime, int64_t mtime, int64_t origtime);
    // Renames and/or moves within one service; refuses a folder moving into itself.
    Item moveItem(const std::string& serviceId, int64_t id, int64_t newParentId,
                  const std::string& newName);
    // Removes an item and everything below it; returns the ids of the removed files.
    std::vector<int64_t> removeTree(const std::string& serviceId, int64_t id);
    bool hasChildren(const std::string& serviceId, int64_t id);
    // True when `ancestor` is `id` itself or one of its parent folders.
    bool isSameOrAncestor(const std::string& serviceId, int64_t ancestor, int64_t id);
    // Records a new body and returns the item as it is then; none when the item is gone
    // meanwhile.
    std::optional<Item> updateContent(const std::string& serviceId, int64_t id, int64_t size,
                                      int64_t mtime);
    void setPictures(const std::string& serviceId, int64_t id, bool hasPictures);

    struct SubtreeIds {
        std::vector<int64_t> ids; // every folder before its contents
        int64_t fileBytes = 0;    // the sizes of its files added up
    };
    // The ids of an item and of everything below it; no ids when the item does not exist.
    SubtreeIds subtreeIds(const std::string& serviceId, int64_t id);
    // What a copy in progress needs of one item it inserted.
    struct CopiedItem {
        int64_t sourceId = 0;
        int64_t newId = 0;
        int64_t size = 0;
        int64_t mtime = 0;
        bool isDir = false;
        bool hasPictures = false;
    };
    // Inserts a copy of the items `ids` of `serviceId` (a subtree as subtreeIds() lists it) into
    // `dstServiceId`, reading their rows now, with its root detached under `detachedParent`
    // (negative); one record per item in the same order. Inserts nothing and returns nullopt when
    // the source changed meanwhile (an item deleted, or moved away from the folders copied).
    std::optional<std::vector<CopiedItem>> insertDetachedCopy(const std::string& serviceId,
                                                              const std::vector<int64_t>& ids,
                                                              const std::string& dstServiceId,
                                                              int64_t detachedParent);
    // Puts a finished copy in place: removes an item of the same name there (its file ids are
    // returned for deletion) and attaches the detached root under the destination folder.
    std::vector<int64_t> attachCopy(const std::string& serviceId, int64_t rootId,
                                    int64_t dstParentId);
    // Ids of detached copy roots left by an interrupted run, with their services.
    std::vector<std::pair<std::string, int64_t>> detachedRoots();

    // Puts items that no walk from the top reaches (a loop in the parent chain, a missing
    // parent) back at the top level under a free name; one line of report for each group.
    std::vector<std::string> repairTree();

    // Runs `fn` inside one transaction with the lock held (bulk inserts).
    void bulk(const std::function<void(SqliteDatabase&)>& fn);

private:
    void migrateSessions();
    struct Session {
        User user;
        int64_t lastUsed = 0;
    };
    std::optional<Session> sessionLocked(const std::string& tokenHash);
    // What using a session now asks of the store.
    enum class SessionUse { Live, Touch, Ended };
    SessionUse sessionUse(const Session& session, int64_t now) const;
    // Records the use of a session; false when it had ended (it is gone then).
    bool useSessionLocked(const std::string& tokenHash, const Session& session, int64_t now);
    struct SessionRow {
        std::optional<Session> session;
        ContentRow row;
    };
    SessionRow contentRowLocked(const std::string& tokenHash, const std::string& deviceId,
                                const std::string& serviceId, int64_t itemId);
    std::optional<Service> serviceOfLocked(int64_t userId, const std::string& deviceId,
                                           const std::string& serviceId);
    // A service's used space as last added up, when nothing has changed since.
    std::optional<int64_t> knownUsedSpaceLocked(const std::string& serviceId);
    Item createItemLocked(const std::string& serviceId, int64_t parentId, const std::string& name,
                          bool isDir, int64_t ctime, int64_t mtime, int64_t origtime);
    std::optional<Item> getItemLocked(const std::string& serviceId, int64_t id);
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
        int64_t changes = -1; // the database's change count when it was made
        std::vector<Item> items;
    };

    std::mutex mutex_;
    SqliteDatabase db_;
    const int64_t sessionIdleMs_;
    std::deque<Listing> listings_; // newest first, a few at most

    struct Usage {
        int64_t changes = -1; // the database's change count when it was right
        int64_t used = 0;
    };
    std::unordered_map<std::string, Usage> usage_; // by service
};

} // namespace zumoserver
