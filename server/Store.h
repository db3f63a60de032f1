#pragma once
// Accounts, sessions, devices, services and the item tree: what every kind of store keeps.
// Every method is safe to call from any thread.
#include "server/Model.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zumoserver {

class Store {
public:
    static constexpr int64_t kDefaultSessionIdleMs = int64_t(30) * 24 * 60 * 60 * 1000;

    virtual ~Store() = default;

    // Accounts and sessions. Setting a password other than the account's ends the account's
    // sessions; setting the same one again keeps them.
    virtual int64_t upsertUser(const std::string& email, const std::string& password,
                               const std::string& screenName) = 0;
    virtual std::optional<User> findUserByEmail(const std::string& email) = 0;
    // Checks the password and opens a session; the token is returned once and stored hashed.
    // A password stored with an older, weaker hash is stored anew.
    virtual std::optional<std::pair<std::string, User>> login(const std::string& email,
                                                              const std::string& password) = 0;
    // The user of a session that is still live; using it keeps it live.
    virtual std::optional<User> userForToken(const std::string& token) = 0;

    // What a content address names, read in one go: the user of the session (as
    // userForToken), the service when it is on that user's device, the item when it is in
    // that service.
    struct ContentRow {
        std::optional<User> user;
        std::optional<Service> service;
        std::optional<Item> item;
        // The item's body when the store keeps it, and the state of the store the row was read
        // at (0 from a store that keeps no bodies), for keepBody().
        std::shared_ptr<const std::string> body;
        uint64_t readAt = 0;
    };
    virtual ContentRow contentRow(const std::string& token, const std::string& deviceId,
                                  const std::string& serviceId, int64_t itemId) = 0;

    // Keeps the small body of an item, read from its file after a content row read at `readAt`,
    // for the next content rows; not when the store changed since (a new body is recorded in the
    // store once it is in place), nor when the store is busy: the caller does not wait.
    virtual void keepBody(const std::string& /*serviceId*/, int64_t /*itemId*/, uint64_t /*readAt*/,
                          std::shared_ptr<const std::string> /*body*/) {}

    // Holds the store for a few reads by a thread that must not wait for it (a network
    // thread): empty when the store cannot answer at once now (another thread holds it, or it
    // is a remote one). A read that would have to write or wait throws WouldWait; the caller
    // then takes the waiting way.
    struct WouldWait {};
    class QuickRead {
    public:
        QuickRead(const QuickRead&) = delete;
        QuickRead& operator=(const QuickRead&) = delete;
        ~QuickRead() {
            if (store_)
                store_->endQuickRead();
        }
        explicit operator bool() const { return store_ != nullptr; }
        ContentRow contentRow(const std::string& token, const std::string& deviceId,
                              const std::string& serviceId, int64_t itemId) {
            return store_->quickContentRow(token, deviceId, serviceId, itemId);
        }
        // When known without a walk.
        int64_t usedSpace(const std::string& serviceId) {
            return store_->quickUsedSpace(serviceId);
        }
        // Whether a new whole body of `size` would leave the item's row as it is now (then
        // keepContent() records it without writing).
        bool contentUnchanged(const std::string& serviceId, int64_t id, int64_t size) {
            return store_->quickContentUnchanged(serviceId, id, size);
        }
        // Records a new whole body of the size the item has (as updateContent with the item's
        // time kept), when that writes nothing; throws WouldWait when it would have to.
        Item keepContent(const std::string& serviceId, int64_t id, int64_t size) {
            return store_->quickKeepContent(serviceId, id, size);
        }

    private:
        friend class Store;
        explicit QuickRead(Store* store) : store_(store) {}
        Store* store_;
    };
    QuickRead tryQuickRead() { return QuickRead(beginQuickRead() ? this : nullptr); }

    // Devices and services.
    virtual std::string createDevice(int64_t userId, const std::string& name,
                                     const std::string& version, const std::string& type) = 0;
    virtual std::string createService(const std::string& deviceId, const std::string& name,
                                      const std::string& type, bool onLan, int64_t capacity) = 0;
    virtual std::vector<Device> listDevices(int64_t userId) = 0;
    // The service when it exists, belongs to that device and the device to that user.
    virtual std::optional<Service> serviceOf(int64_t userId, const std::string& deviceId,
                                             const std::string& serviceId) = 0;
    // The sizes of a service's items added up.
    virtual int64_t usedSpace(const std::string& serviceId) = 0;

    // Items.
    virtual std::optional<Item> getItem(const std::string& serviceId, int64_t id) = 0;
    virtual std::optional<Item> findChild(const std::string& serviceId, int64_t parentId,
                                          const std::string& name) = 0;
    struct Page {
        int64_t total = 0;
        std::vector<Item> items;
    };
    // Page `page` (from 0) of a folder's listing, folders first, then by name.
    virtual Page listPage(const std::string& serviceId, int64_t parentId, bool showHidden,
                          int64_t pageSize, int64_t page) = 0;
    // Throws ApiError 404/400 when the parent is not a folder, 409 when the name is taken.
    virtual Item createItem(const std::string& serviceId, int64_t parentId, const std::string& name,
                            bool isDir, int64_t ctime, int64_t mtime, int64_t origtime) = 0;
    // Renames and/or moves within one service; refuses a folder moving into itself.
    virtual Item moveItem(const std::string& serviceId, int64_t id, int64_t newParentId,
                          const std::string& newName) = 0;
    // Removes an item and everything below it; returns the ids of the removed files.
    virtual std::vector<int64_t> removeTree(const std::string& serviceId, int64_t id) = 0;
    virtual bool hasChildren(const std::string& serviceId, int64_t id) = 0;
    // True when `ancestor` is `id` itself or one of its parent folders.
    virtual bool isSameOrAncestor(const std::string& serviceId, int64_t ancestor, int64_t id) = 0;
    // Records a new body and returns the item as it is then; none when the item is gone
    // meanwhile. A negative `mtime` keeps the item's.
    virtual std::optional<Item> updateContent(const std::string& serviceId, int64_t id,
                                              int64_t size, int64_t mtime) = 0;
    virtual void setPictures(const std::string& serviceId, int64_t id, bool hasPictures) = 0;

    // Many files in one folder at once, in one transaction (names not checked: the caller's
    // are new). Returns their ids in order.
    struct NewFile {
        std::string name;
        int64_t size = 0;
        int64_t time = 0; // ctime, mtime and origtime
    };
    virtual std::vector<int64_t> insertFiles(const std::string& serviceId, int64_t parentId,
                                             const std::vector<NewFile>& files) = 0;

    struct SubtreeIds {
        std::vector<int64_t> ids; // every folder before its contents
        int64_t fileBytes = 0;    // the sizes of its files added up
    };
    // The ids of an item and of everything below it; no ids when the item does not exist.
    virtual SubtreeIds subtreeIds(const std::string& serviceId, int64_t id) = 0;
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
    virtual std::optional<std::vector<CopiedItem>>
    insertDetachedCopy(const std::string& serviceId, const std::vector<int64_t>& ids,
                       const std::string& dstServiceId, int64_t detachedParent) = 0;
    // Puts a finished copy in place: removes an item of the same name there (its file ids are
    // returned for deletion) and attaches the detached root under the destination folder.
    virtual std::vector<int64_t> attachCopy(const std::string& serviceId, int64_t rootId,
                                            int64_t dstParentId) = 0;
    // Detached copy roots that no running copy owns (left by an interrupted or failed one),
    // with their services and detached parents.
    struct DetachedRoot {
        std::string serviceId;
        int64_t id = 0;
        int64_t parentId = 0;
    };
    virtual std::vector<DetachedRoot> detachedRoots() = 0;

    // Puts items that no walk from the top reaches (a loop in the parent chain, a missing
    // parent) back at the top level under a free name; one line of report for each group.
    virtual std::vector<std::string> repairTree() = 0;

    // What several processes of the service on one store share beyond the tree. A store of one
    // process leaves these defaults (which keep nothing): its process keeps that state in memory.
    virtual bool shared() const { return false; }

    // Records a failed sign-in from `address` (a success clears its record); returns the
    // address's failures, counted by every process, within the last `windowMs`.
    virtual int noteSignIn(const std::string& /*address*/, bool /*succeeded*/,
                           int64_t /*windowMs*/) {
        return 0;
    }

    // Copies in the background, by progress id. States are the copy's own numbers, running 0.
    struct JobRow {
        int state = 0;
        int64_t totalSize = 0;
        int64_t copiedSize = 0;
    };
    // Records a copy that process `owner` runs; its number (unique in the store: its detached
    // root hangs under minus that), or 0 when the user has `perUser` copies running already.
    virtual int64_t recordJob(const std::string& /*id*/, int64_t /*userId*/, int64_t /*totalSize*/,
                              const std::string& /*owner*/, int /*perUser*/) {
        return 0;
    }
    // Tells that `owner` lives and how far its running copies (id, bytes copied) are; returns
    // the ids of its copies that were asked to stop through another process.
    virtual std::vector<std::string>
    syncJobs(const std::string& /*owner*/,
             const std::vector<std::pair<std::string, int64_t>>& /*copied*/) {
        return {};
    }
    // Records how a running copy ended.
    virtual void finishJob(const std::string& /*id*/, int /*state*/, int64_t /*copiedSize*/) {}
    virtual std::optional<JobRow> jobRow(int64_t /*userId*/, const std::string& /*id*/) {
        return std::nullopt;
    }
    // Asks a copy to stop, whichever process runs it; the state it had then.
    virtual std::optional<int> cancelJob(int64_t /*userId*/, const std::string& /*id*/) {
        return std::nullopt;
    }
    // Ends with `failedState` the running copies of processes not heard from since
    // `silentSinceMs` (they died); how many.
    virtual int failSilentJobs(int64_t /*silentSinceMs*/, int /*failedState*/) { return 0; }

protected:
    // What using a session last used at `lastUsed` asks of the store at `now`: sessions are
    // written now and then rather than on every request.
    enum class SessionUse { Live, Touch, Ended };
    static SessionUse sessionUse(int64_t lastUsed, int64_t now, int64_t idleMs);
    // E-mail addresses are kept and looked up in lower case.
    static std::string lowerAscii(std::string text);

    // The quick way of reading; a store without one keeps these defaults.
    virtual bool beginQuickRead() { return false; }
    virtual void endQuickRead() {}
    virtual ContentRow quickContentRow(const std::string&, const std::string&, const std::string&,
                                       int64_t) {
        throw WouldWait{};
    }
    virtual int64_t quickUsedSpace(const std::string&) { throw WouldWait{}; }
    virtual bool quickContentUnchanged(const std::string&, int64_t, int64_t) { return false; }
    virtual Item quickKeepContent(const std::string&, int64_t, int64_t) { throw WouldWait{}; }
};

// The store that `database` names: a "postgresql://" address, or empty for the SQLite file in
// the data folder.
std::unique_ptr<Store> openStore(const std::string& database, const std::string& dataDir,
                                 int64_t sessionIdleMs);

} // namespace zumoserver
