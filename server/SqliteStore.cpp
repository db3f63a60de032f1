/*
 * Keeps devices, services and items in one SQLite connection, used only under mutex_: most public
 * methods lock it and call *Locked helpers that assume it is held. Reads are answered where
 * possible from caches (memory_ for access, items and bodies, usage_ for used space, listings_ for
 * folder listings), each tagged with the Version it was read at. stateLocked reads the current
 * Version from the write-ahead log's index header or else from data_version and this connection's
 * change count, so a commit leaves older entries unmatched. The quick* methods run between
 * beginQuickRead and endQuickRead, wait for no lock and throw WouldWait instead.
 */
#include "server/SqliteStore.h"

#include "server/Secrets.h"

#include <algorithm>
#include <unordered_map>

namespace zumoserver {

namespace {

// WAL mode lets readers work beside one writer and provides the shared index header that
// stateLocked reads. Every statement is IF NOT EXISTS, so running the script at each start leaves
// an existing database as it is. A parent_id of 0 needs no row, because requireFolderLocked
// accepts it as a folder, and rows with a negative one are what detachedRoots lists. items_by_name
// makes a name unique within one folder of one service, and items_listing matches the listing
// order.
const char* const kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    screenname TEXT NOT NULL,
    password_hash TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    token_hash TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    created INTEGER NOT NULL,
    last_used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS devices (
    id TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    version TEXT NOT NULL,
    type TEXT NOT NULL,
    position INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS services (
    id TEXT PRIMARY KEY,
    device_id TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    onlan INTEGER NOT NULL,
    capacity INTEGER NOT NULL,
    position INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    service_id TEXT NOT NULL,
    parent_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    is_dir INTEGER NOT NULL,
    size INTEGER NOT NULL DEFAULT 0,
    ctime INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    origtime INTEGER NOT NULL,
    pictures INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS items_by_name ON items(service_id, parent_id, name);
CREATE INDEX IF NOT EXISTS items_listing ON items(service_id, parent_id, is_dir DESC, name);
)sql";

// readItem depends on this order: every SELECT built with it must keep it, and
// searchContentRowLocked repeats it from column 10.
const char* const kItemColumns =
    "id, service_id, parent_id, name, is_dir, size, ctime, mtime, origtime, pictures";

// The item in the columns of kItemColumns from column `first` on.
Item readItem(const SqliteStatement& st, int first = 0) {
    Item item;
    item.id = st.columnInt(first);
    item.serviceId = st.columnText(first + 1);
    item.parentId = st.columnInt(first + 2);
    item.name = st.columnText(first + 3);
    // Stored as integers; any non-zero value reads as true.
    item.isDir = st.columnInt(first + 4) != 0;
    item.size = st.columnInt(first + 5);
    item.ctime = st.columnInt(first + 6);
    item.mtime = st.columnInt(first + 7);
    item.origtime = st.columnInt(first + 8);
    item.hasPictures = st.columnInt(first + 9) != 0;
    return item;
}

// ?3 is the showHidden flag. Bound to 1 it passes every row; bound to 0 it passes only names not
// starting with a dot. An empty name passes as well, since its first character is empty. Each
// statement that appends this filter binds ?3 this way.
const char* const kHiddenFilter = " AND (?3 OR substr(name, 1, 1) <> '.')";

} // namespace

// The schema runs first, so its tables exist when migrateSessions runs; a failure throws
// SqliteError out of the constructor.
SqliteStore::SqliteStore(const std::string& databasePath, int64_t sessionIdleMs)
    : db_(databasePath), sessionIdleMs_(sessionIdleMs) {
    db_.execScript(kSchema);
    migrateSessions();
}

std::string SqliteStore::createDevice(int64_t userId, const std::string& name,
                                      const std::string& version, const std::string& type) {
    // The id needs nothing from the database, so it is made before the lock is taken. If it
    // clashes with an existing id, the primary key fails and run() throws SqliteError.
    const std::string id = randomHex(8);
    std::lock_guard lock(mutex_);
    // The position is the number of devices the user already had, so a new device comes last in
    // listDevices' order; ?2 is bound once and used twice.
    auto st = db_.prepare("INSERT INTO devices (id, user_id, name, version, type, position) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, "
                          "(SELECT COUNT(*) FROM devices WHERE user_id = ?2))");
    st.bind(1, id).bind(2, userId).bind(3, name).bind(4, version).bind(5, type).run();
    return id;
}

std::string SqliteStore::createService(const std::string& deviceId, const std::string& name,
                                       const std::string& type, bool onLan, int64_t capacity) {
    const std::string id = randomHex(8);
    std::lock_guard lock(mutex_);
    // Positions count per device, the same way device positions count per user.
    auto st = db_.prepare("INSERT INTO services (id, device_id, name, type, onlan, capacity, "
                          "position) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                          "(SELECT COUNT(*) FROM services WHERE device_id = ?2))");
    st.bind(1, id).bind(2, deviceId).bind(3, name).bind(4, type).bind(5, onLan ? 1 : 0);
    st.bind(6, capacity).run();
    return id;
}

std::vector<Device> SqliteStore::listDevices(int64_t userId) {
    std::lock_guard lock(mutex_);
    std::vector<Device> devices;
    // Each device's index in `devices`, by id, so that services from the second query land under
    // their own device.
    std::unordered_map<std::string, size_t> index;
    auto st = db_.prepare("SELECT id, name, version, type FROM devices WHERE user_id = ?1 "
                          "ORDER BY position, id");
    st.bind(1, userId);
    while (st.step()) {
        index[st.columnText(0)] = devices.size();
        devices.push_back(
            Device{st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3), {}});
    }
    // A single query covers the services of all the user's devices. Filtering this global
    // position-then-id order down to one device keeps that device's services in their own position
    // order.
    auto sv = db_.prepare("SELECT s.id, s.device_id, s.name, s.type, s.onlan, s.capacity FROM "
                          "services s JOIN devices d ON d.id = s.device_id WHERE d.user_id = ?1 "
                          "ORDER BY s.position, s.id");
    sv.bind(1, userId);
    while (sv.step()) {
        Service service{sv.columnText(0), sv.columnText(1),     sv.columnText(2),
                        sv.columnText(3), sv.columnInt(4) != 0, sv.columnInt(5)};
        auto it = index.find(service.deviceId);
        if (it != index.end())
            devices[it->second].services.push_back(std::move(service));
    }
    return devices;
}

std::optional<Service> SqliteStore::serviceOf(int64_t userId, const std::string& deviceId,
                                              const std::string& serviceId) {
    std::lock_guard lock(mutex_);
    return serviceOfLocked(userId, deviceId, serviceId);
}

std::optional<Service> SqliteStore::serviceOfLocked(int64_t userId, const std::string& deviceId,
                                                    const std::string& serviceId) {
    // A service is found only when it belongs to this device and the device belongs to this user;
    // any other pairing gives nullopt, exactly as a missing service does.
    auto st = db_.prepare("SELECT s.id, s.device_id, s.name, s.type, s.onlan, s.capacity FROM "
                          "services s JOIN devices d ON d.id = s.device_id "
                          "WHERE s.id = ?1 AND d.id = ?2 AND d.user_id = ?3");
    st.bind(1, serviceId).bind(2, deviceId).bind(3, userId);
    if (!st.step())
        return std::nullopt;
    return Service{st.columnText(0), st.columnText(1),     st.columnText(2),
                   st.columnText(3), st.columnInt(4) != 0, st.columnInt(5)};
}

int64_t SqliteStore::usedSpace(const std::string& serviceId) {
    std::lock_guard lock(mutex_);
    // The usage_ value is used while its Version matches the database's. Otherwise the items are
    // summed, and the sum is kept under the Version taken before the query.
    if (auto known = knownUsedSpaceLocked(serviceId, stateLocked()))
        return *known;
    const Version version = stateLocked();
    // COALESCE makes a service without items count 0 rather than NULL.
    auto st = db_.prepare("SELECT COALESCE(SUM(size), 0) FROM items WHERE service_id = ?1");
    st.bind(1, serviceId);
    const int64_t used = st.step() ? st.columnInt(0) : 0;
    usage_[serviceId] = Usage{version, used};
    return used;
}

// Used when the log's index header cannot be read. data_version does not move for this
// connection's own commits, so totalChanges is added to make those count as well.
SqliteStore::Version SqliteStore::stateByDataVersionLocked() {
    // A quick read asks once: its few reads come close together and write nothing.
    if (quickVersion_)
        return *quickVersion_;
    Version version;
    version.dataVersion = db_.dataVersion();
    version.own = db_.totalChanges();
    // Inside a quick read the version stays until endQuickRead clears quickVersion_; outside one,
    // every call asks again.
    if (inQuickRead_)
        quickVersion_ = version;
    return version;
}

// Taken inside a write transaction just before its commit: the log's commit count when the index
// header is readable, otherwise data_version. carryMemoryOverLocked compares the state after the
// commit against this mark.
SqliteStore::CommitMark SqliteStore::commitMarkLocked() {
    CommitMark mark;
    unsigned char header[SqliteDatabase::kWalHeaderSize];
    if (db_.walHeader(header))
        mark.walCommits = SqliteDatabase::walCommits(header);
    else
        mark.dataVersion = db_.dataVersion();
    return mark;
}

// Returns the Version after this connection's commit and moves memory_ to it. It returns nullopt
// only on the log path, when the count shows that some other commit may have come between.
std::optional<SqliteStore::Version> SqliteStore::carryMemoryOverLocked(const CommitMark& before) {
    Version now;
    if (before.walCommits) {
        // Every commit that writes counts one in the header: one more than before this
        // connection's commit is that commit alone. (Asking the data version instead took a
        // read transaction, two more lock calls.)
        unsigned char header[SqliteDatabase::kWalHeaderSize];
        // Example: a mark of 41 followed by a header reading 42 carries over; 43 means a second
        // commit, so nothing is carried. The uint32_t cast keeps the wrap from 4294967295 to 0
        // consistent.
        if (!db_.walHeader(header) ||
            SqliteDatabase::walCommits(header) != uint32_t(*before.walCommits + 1))
            return std::nullopt;
        std::copy(std::begin(header), std::end(header), now.walHeader.begin());
    } else {
        now.dataVersion = before.dataVersion; // which this connection's commits leave
    }
    // own is the change count after the commit, matching what stateLocked would read next.
    now.own = db_.totalChanges();
    memory_.carryOver(now);
    return now;
}

// Uses the whole index header, not only its commit count, together with this connection's change
// count; when no header is mapped it falls back to data_version.
SqliteStore::Version SqliteStore::stateLocked() {
    Version version;
    unsigned char header[SqliteDatabase::kWalHeaderSize];
    if (!db_.walHeader(header))
        return stateByDataVersionLocked();
    std::copy(std::begin(header), std::end(header), version.walHeader.begin());
    version.own = db_.totalChanges();
    return version;
}

// A known used space counts only when it was stored under exactly this Version.
std::optional<int64_t> SqliteStore::knownUsedSpaceLocked(const std::string& serviceId,
                                                         const Version& version) {
    const auto found = usage_.find(serviceId);
    if (found == usage_.end() || !(found->second.version == version))
        return std::nullopt;
    return found->second.used;
}

// The service is matched as well, so an id belonging to another service gives nullopt.
std::optional<Item> SqliteStore::getItemLocked(const std::string& serviceId, int64_t id) {
    auto st = db_.prepare(std::string("SELECT ") + kItemColumns +
                          " FROM items WHERE id = ?1 AND service_id = ?2");
    st.bind(1, id).bind(2, serviceId);
    if (!st.step())
        return std::nullopt;
    return readItem(st);
}

std::optional<Item> SqliteStore::getItem(const std::string& serviceId, int64_t id) {
    std::lock_guard lock(mutex_);
    // memory_ is synced with the current Version before it is asked. On a miss the row is read
    // from the database but not kept.
    memory_.sync(stateLocked());
    if (const auto* kept = memory_.item(serviceId, id))
        return kept->item;
    return getItemLocked(serviceId, id);
}

// try_lock gives false instead of blocking while another thread holds the store. A busy timeout of
// 0 makes SQLite fail at once with SqliteError when another connection holds a lock; the quick
// methods turn that into WouldWait.
bool SqliteStore::beginQuickRead() {
    if (!mutex_.try_lock())
        return false;
    db_.setBusyTimeout(0);
    inQuickRead_ = true;
    return true;
}

// Must follow each beginQuickRead that returned true. The Version kept for the quick read is
// cleared and the 5 second wait restored before unlocking, so the next quick read asks afresh.
void SqliteStore::endQuickRead() {
    inQuickRead_ = false;
    quickVersion_.reset();
    db_.setBusyTimeout(SqliteDatabase::kBusyTimeoutMs);
    mutex_.unlock();
}

SqliteStore::SessionRow SqliteStore::contentRowLocked(const std::string& tokenHash,
                                                      const std::string& deviceId,
                                                      const std::string& serviceId,
                                                      int64_t itemId) {
    // Needs mutex_ held. memory_ remembers the user and service found for each token hash, device
    // and service, so a repeated content request runs no join.
    memory_.sync(stateLocked());
    const ContentMemory::Access* access = memory_.access(tokenHash, deviceId, serviceId);
    if (!access) {
        SessionRow found = searchContentRowLocked(tokenHash, deviceId, serviceId, itemId);
        // Access is kept only when both the session and the service were found, so a miss is
        // searched again the next time.
        if (found.session && found.row.service)
            memory_.keepAccess(tokenHash, deviceId,
                               {found.session->user, found.session->lastUsed, *found.row.service});
        if (found.row.item)
            memory_.keepItem(*found.row.item);
        // readAt records memory_'s generation at the read; keepBody compares it before keeping a
        // body.
        found.row.readAt = memory_.generation();
        return found;
    }
    SessionRow found;
    found.session = Session{access->user, access->lastUsed};
    found.row.user = access->user;
    found.row.service = access->service;
    found.row.readAt = memory_.generation();
    if (const auto* kept = memory_.item(serviceId, itemId)) {
        found.row.item = kept->item;
        found.row.body = kept->body;
    } else {
        // Only memory supplies a body; an item read from the database comes without one.
        found.row.item = getItemLocked(serviceId, itemId);
        if (found.row.item)
            memory_.keepItem(*found.row.item);
    }
    return found;
}

SqliteStore::SessionRow SqliteStore::searchContentRowLocked(const std::string& tokenHash,
                                                            const std::string& deviceId,
                                                            const std::string& serviceId,
                                                            int64_t itemId) {
    // One statement rather than one for each part: a content request makes this lookup
    // alone, and each statement costs more to start than to run.
    auto st = db_.prepare(
        "SELECT u.id, u.email, u.screenname, s.last_used, "
        "v.id, v.device_id, v.name, v.type, v.onlan, v.capacity, "
        "i.id, i.service_id, i.parent_id, i.name, i.is_dir, i.size, i.ctime, i.mtime, i.origtime, "
        "i.pictures FROM sessions s JOIN users u ON u.id = s.user_id "
        "LEFT JOIN devices d ON d.id = ?2 AND d.user_id = u.id "
        "LEFT JOIN services v ON v.id = ?3 AND v.device_id = d.id "
        "LEFT JOIN items i ON i.id = ?4 AND i.service_id = v.id "
        "WHERE s.token_hash = ?1");
    st.bind(1, tokenHash).bind(2, deviceId).bind(3, serviceId).bind(4, itemId);
    SessionRow found;
    // No row means no session has this token hash: the empty SessionRow then holds neither a
    // session nor a user.
    if (!st.step())
        return found;
    found.session =
        Session{User{st.columnInt(0), st.columnText(1), st.columnText(2)}, st.columnInt(3)};
    found.row.user = found.session->user;
    // The LEFT JOINs keep the row even when nothing else matches. A NULL service id means the
    // device is not the user's or the service is not the device's; a NULL item id means the
    // service has no such item.
    if (!st.columnIsNull(4))
        found.row.service = Service{st.columnText(4), st.columnText(5),     st.columnText(6),
                                    st.columnText(7), st.columnInt(8) != 0, st.columnInt(9)};
    if (!st.columnIsNull(10))
        found.row.item = readItem(st, 10);
    return found;
}

SqliteStore::ContentRow SqliteStore::quickContentRow(const std::string& token,
                                                     const std::string& deviceId,
                                                     const std::string& serviceId, int64_t itemId) {
    // Needs a successful beginQuickRead, since the locked helpers are called here without locking.
    // An empty token returns an empty row and runs no query; other tokens are hashed first because
    // sessions keep only hashes.
    if (token.empty())
        return {};
    try {
        auto found = contentRowLocked(sha256Hex(token), deviceId, serviceId, itemId);
        // A session that sessionUse does not find Live at the current time is not decided here;
        // the waiting path handles it.
        if (found.session && sessionUse(*found.session, nowMs()) != SessionUse::Live)
            throw WouldWait{};
        return found.row;
    } catch (const SqliteError&) { // busy; a real failure shows again the waiting way
        throw WouldWait{};
    }
}

void SqliteStore::keepBody(const std::string& serviceId, int64_t itemId, uint64_t readAt,
                           std::shared_ptr<const std::string> body) {
    // Takes the quick lock itself and gives up at once when the store is busy.
    if (!beginQuickRead())
        return;
    try {
        memory_.sync(stateLocked());
        // The body is kept only while the generation is still readAt. Example: a row read at 7
        // with the generation now 8 keeps no body, because memory_ has moved on since the read.
        if (memory_.generation() == readAt)
            memory_.keepBody(serviceId, itemId, std::move(body));
    } catch (...) { // busy, or no memory: the body is read from its file next time
    }
    endQuickRead();
}

// Answers only from a usage_ value kept under the current Version. A miss or a busy database
// throws WouldWait, because summing the items could wait on a lock.
int64_t SqliteStore::quickUsedSpace(const std::string& serviceId) {
    try {
        if (auto known = knownUsedSpaceLocked(serviceId, stateLocked()))
            return *known;
    } catch (const SqliteError&) { // busy
    }
    throw WouldWait{};
}

// True only when memory_ holds the item as a file of exactly this size; a busy database or an
// unkept item gives false, never an exception.
bool SqliteStore::quickContentUnchanged(const std::string& serviceId, int64_t id, int64_t size) {
    try {
        memory_.sync(stateLocked());
    } catch (const SqliteError&) { // busy
        return false;
    }
    const auto* kept = memory_.item(serviceId, id);
    return kept && !kept->item.isDir && kept->item.size == size;
}

// An mtime of -1 leaves the item's time out of the comparison. The item comes back when the upload
// leaves it as it was; anything else, or a busy database, throws WouldWait.
Item SqliteStore::quickKeepContent(const std::string& serviceId, int64_t id, int64_t size) {
    try {
        if (auto same = unchangedContentLocked(serviceId, id, size, -1))
            return *same;
    } catch (const SqliteError&) { // busy
    }
    throw WouldWait{};
}

std::optional<Item> SqliteStore::findChildLocked(const std::string& serviceId, int64_t parentId,
                                                 const std::string& name) {
    // Because of items_by_name, at most one row can match.
    auto st = db_.prepare(std::string("SELECT ") + kItemColumns +
                          " FROM items WHERE service_id = ?1 AND parent_id = ?2 AND name = ?3");
    st.bind(1, serviceId).bind(2, parentId).bind(3, name);
    if (!st.step())
        return std::nullopt;
    return readItem(st);
}

std::optional<Item> SqliteStore::findChild(const std::string& serviceId, int64_t parentId,
                                           const std::string& name) {
    std::lock_guard lock(mutex_);
    return findChildLocked(serviceId, parentId, name);
}

int64_t SqliteStore::countChildrenLocked(const std::string& serviceId, int64_t parentId,
                                         bool showHidden) {
    // Uses the same hidden filter as listChildrenLocked, so a total always agrees with the pages.
    auto st = db_.prepare(std::string("SELECT COUNT(*) FROM items WHERE service_id = ?1 AND "
                                      "parent_id = ?2") +
                          kHiddenFilter);
    st.bind(1, serviceId).bind(2, parentId).bind(3, showHidden ? 1 : 0);
    return st.step() ? st.columnInt(0) : 0;
}

std::vector<Item> SqliteStore::listChildrenLocked(const std::string& serviceId, int64_t parentId,
                                                  bool showHidden, int64_t limit, int64_t offset) {
    // Folders come first, then names in order, matching items_listing. Limit and offset go to ?4
    // and ?5, after the filter's ?3.
    auto st = db_.prepare(std::string("SELECT ") + kItemColumns +
                          " FROM items WHERE service_id = ?1 AND parent_id = ?2" + kHiddenFilter +
                          " ORDER BY is_dir DESC, name LIMIT ?4 OFFSET ?5");
    st.bind(1, serviceId).bind(2, parentId).bind(3, showHidden ? 1 : 0).bind(4, limit);
    st.bind(5, offset);
    std::vector<Item> items;
    while (st.step())
        items.push_back(readItem(st));
    return items;
}

// A folder of at most pageSize items is read straight for page 0 and not kept. A larger one is
// read whole once and kept in listings_, newest first, matched by service, parent, hidden flag and
// Version.
SqliteStore::Page SqliteStore::listPage(const std::string& serviceId, int64_t parentId,
                                        bool showHidden, int64_t pageSize, int64_t page) {
    constexpr size_t kKeptListings = 4;
    std::lock_guard lock(mutex_);
    const Version version = stateLocked();
    auto slice = [&](const std::vector<Item>& all) {
        const auto total = static_cast<int64_t>(all.size());
        // Pages past the end are empty; the offset is bounded so it cannot overflow.
        const int64_t first = page > total / pageSize ? total : page * pageSize;
        // Example: with total 25 and pageSize 10, page 2 gives first 20 and last 25, five items;
        // page 3 has 3 > 2, so first is 25 and the page is empty.
        const int64_t last = std::min(total, first + pageSize);
        return Page{total, std::vector<Item>(all.begin() + first, all.begin() + last)};
    };
    for (const Listing& l : listings_)
        if (l.version == version && l.parentId == parentId && l.showHidden == showHidden &&
            l.serviceId == serviceId)
            return slice(l.items);

    const int64_t total = countChildrenLocked(serviceId, parentId, showHidden);
    // With a single page, every page after 0 comes back empty but still reports the total.
    if (total <= pageSize) {
        Page result{total, {}};
        if (page == 0)
            result.items = listChildrenLocked(serviceId, parentId, showHidden, pageSize, 0);
        return result;
    }
    Listing listing{serviceId, parentId, showHidden, version,
                    listChildrenLocked(serviceId, parentId, showHidden, total, 0)};
    Page result = slice(listing.items);
    listings_.push_front(std::move(listing));
    // The least recently read listing is dropped once more than four are held.
    if (listings_.size() > kKeptListings)
        listings_.pop_back();
    return result;
}

// 0 passes without a row. Any other id must be an existing folder of this service, or ApiError 404
// or 400 is thrown.
void SqliteStore::requireFolderLocked(const std::string& serviceId, int64_t folderId) {
    if (folderId == 0)
        return;
    auto folder = getItemLocked(serviceId, folderId);
    if (!folder)
        throw ApiError(404, "not_found", "no such folder");
    if (!folder->isDir)
        throw ApiError(400, "not_a_folder", "the parent is not a folder");
}

bool SqliteStore::isSameOrAncestorLocked(const std::string& serviceId, int64_t ancestor,
                                         int64_t id) {
    // Ids of 0 or below start no chain, so the answer for them is false.
    if (id <= 0)
        return false;
    // The walk up the parent chain as one query: UNION drops ids already seen, so the walk ends
    // on any chain, however deep, and even on a loop that should never have formed.
    auto st = db_.prepare("WITH RECURSIVE up(id) AS (SELECT ?2 UNION SELECT i.parent_id FROM "
                          "items i JOIN up ON i.id = up.id WHERE i.service_id = ?1 AND "
                          "i.parent_id > 0) SELECT 1 FROM up WHERE id = ?3 LIMIT 1");
    // Example: with ancestor 5 and id 9, where 9's parent is 7 and 7's parent is 5, up holds 9, 7,
    // 5 and the answer is true. The walk stops at a parent of 0 or below.
    st.bind(1, serviceId).bind(2, id).bind(3, ancestor);
    return st.step();
}

Item SqliteStore::createItemLocked(const std::string& serviceId, int64_t parentId,
                                   const std::string& name, bool isDir, int64_t ctime,
                                   int64_t mtime, int64_t origtime) {
    // Parent and name are checked before the insert, so the caller gets an ApiError rather than
    // the unique index's SqliteError.
    requireFolderLocked(serviceId, parentId);
    if (findChildLocked(serviceId, parentId, name))
        throw ApiError(409, "name_exists", "an item of that name exists in the folder");
    auto st = db_.prepare("INSERT INTO items (service_id, parent_id, name, is_dir, size, ctime, "
                          "mtime, origtime) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?7)");
    st.bind(1, serviceId).bind(2, parentId).bind(3, name).bind(4, isDir ? 1 : 0);
    st.bind(5, ctime).bind(6, mtime).bind(7, origtime).run();
    // Built from the inputs instead of read back: size 0 and no pictures are what the insert
    // wrote.
    return Item{db_.lastInsertId(), serviceId, parentId, name, isDir, 0, ctime, mtime,
                origtime,           false};
}

Item SqliteStore::createItem(const std::string& serviceId, int64_t parentId,
                             const std::string& name, bool isDir, int64_t ctime, int64_t mtime,
                             int64_t origtime) {
    std::lock_guard lock(mutex_);
    return createItemLocked(serviceId, parentId, name, isDir, ctime, mtime, origtime);
}

Item SqliteStore::moveItem(const std::string& serviceId, int64_t id, int64_t newParentId,
                           const std::string& newName) {
    std::lock_guard lock(mutex_);
    auto item = getItemLocked(serviceId, id);
    // An item with a negative parent, the kind detachedRoots lists, is treated as missing.
    if (!item || item->parentId < 0)
        throw ApiError(404, "not_found", "no such item");
    // Nothing is written when the parent and name are already these.
    if (item->parentId == newParentId && item->name == newName)
        return *item;
    requireFolderLocked(serviceId, newParentId);
    // The walk starts from the new parent, so the move is refused when that parent is the item
    // itself or lies anywhere below it.
    if (isSameOrAncestorLocked(serviceId, id, newParentId))
        throw ApiError(400, "into_itself", "a folder cannot move into itself");
    if (auto other = findChildLocked(serviceId, newParentId, newName); other && other->id != id)
        throw ApiError(409, "name_exists", "an item of that name exists in the folder");
    auto st = db_.prepare("UPDATE items SET parent_id = ?1, name = ?2 WHERE id = ?3");
    st.bind(1, newParentId).bind(2, newName).bind(3, id).run();
    item->parentId = newParentId;
    item->name = newName;
    return *item;
}

void SqliteStore::walkSubtreeLocked(
    const std::string& serviceId, int64_t id,
    const std::function<void(int64_t id, bool isDir, int64_t size)>& visit) {
    // visit gets the root first and the rest breadth-first; a missing root visits nothing, and a
    // file root visits only itself.
    auto root = db_.prepare("SELECT is_dir, size FROM items WHERE id = ?1 AND service_id = ?2");
    root.bind(1, id).bind(2, serviceId);
    if (!root.step())
        return;
    const bool rootIsDir = root.columnInt(0) != 0;
    visit(id, rootIsDir, root.columnInt(1));
    if (!rootIsDir)
        return;
    // Breadth-first, so every folder comes before its contents. Every row has one parent, so only
    // the root can be met again (through a loop back to it, which a damaged tree may hold):
    // skipping it takes every id once and keeps the walk finite.
    std::deque<int64_t> folders{id};
    auto children =
        db_.prepare("SELECT id, is_dir, size FROM items WHERE service_id = ?1 AND parent_id = ?2");
    while (!folders.empty()) {
        // One statement serves every folder: reset clears the previous folder's bindings and
        // position before the next bind.
        children.reset();
        children.bind(1, serviceId).bind(2, folders.front());
        folders.pop_front();
        while (children.step()) {
            const int64_t child = children.columnInt(0);
            const bool isDir = children.columnInt(1) != 0;
            if (child == id)
                continue;
            visit(child, isDir, children.columnInt(2));
            if (isDir)
                folders.push_back(child);
        }
    }
}

SqliteStore::SubtreeIds SqliteStore::subtreeIds(const std::string& serviceId, int64_t id) {
    std::lock_guard lock(mutex_);
    SubtreeIds result;
    // Example: a folder holding files of 3 and 4 bytes gives the folder's id, then both files'
    // ids, and fileBytes 7; a missing id gives no ids and 0.
    walkSubtreeLocked(serviceId, id, [&](int64_t item, bool isDir, int64_t size) {
        result.ids.push_back(item);
        result.fileBytes += isDir ? 0 : size;
    });
    return result;
}

// Opens no transaction of its own; both callers hold one, so the deletes land together or not at
// all. Only the files' ids are returned.
std::vector<int64_t> SqliteStore::removeTreeLocked(const std::string& serviceId, int64_t id) {
    std::vector<int64_t> all;
    std::vector<int64_t> files;
    // Every id is gathered before the first delete, so the walk reads the tree unchanged.
    walkSubtreeLocked(serviceId, id, [&](int64_t item, bool isDir, int64_t) {
        all.push_back(item);
        if (!isDir)
            files.push_back(item);
    });
    auto del = db_.prepare("DELETE FROM items WHERE id = ?1");
    for (const int64_t item : all) {
        del.reset();
        del.bind(1, item).run();
    }
    return files;
}

std::vector<int64_t> SqliteStore::removeTree(const std::string& serviceId, int64_t id) {
    std::lock_guard lock(mutex_);
    // A throw part way skips commit, and the transaction's destructor rolls back every delete made
    // so far.
    SqliteTransaction tx(db_);
    auto files = removeTreeLocked(serviceId, id);
    tx.commit();
    return files;
}

bool SqliteStore::hasChildren(const std::string& serviceId, int64_t id) {
    std::lock_guard lock(mutex_);
    // There is no name filter here, so hidden items count too.
    auto st = db_.prepare("SELECT 1 FROM items WHERE service_id = ?1 AND parent_id = ?2 LIMIT 1");
    st.bind(1, serviceId).bind(2, id);
    return st.step();
}

bool SqliteStore::isSameOrAncestor(const std::string& serviceId, int64_t ancestor, int64_t id) {
    std::lock_guard lock(mutex_);
    return isSameOrAncestorLocked(serviceId, ancestor, id);
}

std::optional<Item> SqliteStore::updateContent(const std::string& serviceId, int64_t id,
                                               int64_t size, int64_t mtime) {
    std::lock_guard lock(mutex_);
    // An upload that changes nothing kept in memory writes nothing and takes no write lock.
    if (auto same = unchangedContentLocked(serviceId, id, size, mtime))
        return same;
    SqliteTransaction tx(db_);
    // What content requests keep, and the used space known, are brought up to now (no other
    // connection commits while this transaction writes) and carried over this commit: the used
    // space changes by the difference in size.
    const Version current = stateLocked();
    memory_.sync(current);
    const auto* kept = memory_.item(serviceId, id);
    auto item = kept ? std::optional<Item>(kept->item) : getItemLocked(serviceId, id);
    // A folder or a missing item returns before any write; the uncommitted transaction then rolls
    // back empty.
    if (!item || item->isDir)
        return std::nullopt;
    const auto used = knownUsedSpaceLocked(serviceId, current);
    // Taken after BEGIN IMMEDIATE, so only this connection's commit can fall between the mark and
    // the reading after it.
    const CommitMark before = commitMarkLocked();
    const int64_t oldSize = item->size;
    item->size = size;
    if (mtime >= 0) // a negative time keeps the one the item has
        item->mtime = mtime;
    auto st = db_.prepare("UPDATE items SET size = ?1, mtime = ?2 WHERE id = ?3");
    st.bind(1, size).bind(2, item->mtime).bind(3, id).run();
    tx.commit();
    // The item as now written, its body unknown, and the rest as it was: a stream of small
    // uploads would otherwise make every next request look everything up again.
    memory_.dropItem(serviceId, id);
    const auto now = carryMemoryOverLocked(before);
    if (now)
        memory_.keepItem(*item);
    if (used && now)
        usage_[serviceId] = Usage{*now, *used + size - oldSize};
    return item;
}

std::optional<Item> SqliteStore::unchangedContentLocked(const std::string& serviceId, int64_t id,
                                                        int64_t size, int64_t mtime) {
    const Version current = stateLocked();
    memory_.sync(current);
    // Only memory_ is consulted: an item not kept there counts as changed, and the caller writes
    // it. A negative mtime is not compared.
    const auto* kept = memory_.item(serviceId, id);
    if (!kept || kept->item.isDir || kept->item.size != size ||
        (mtime >= 0 && mtime != kept->item.mtime))
        return std::nullopt;
    // No column changes, so nothing is written and nothing waits for the database's locks. The
    // body kept in memory is the old one, though, and so may be one read before now: the row
    // stays, without a body, and bodies read at an earlier generation are not kept any more.
    const Item item = kept->item;
    memory_.dropItem(serviceId, id);
    memory_.carryOver(current);
    memory_.keepItem(item);
    return item;
}

void SqliteStore::setPictures(const std::string& serviceId, int64_t id, bool hasPictures) {
    std::lock_guard lock(mutex_);
    // When no row matches both id and service, nothing changes and no error is raised.
    auto st = db_.prepare("UPDATE items SET pictures = ?1 WHERE id = ?2 AND service_id = ?3");
    st.bind(1, hasPictures ? 1 : 0).bind(2, id).bind(3, serviceId).run();
}

std::optional<std::vector<SqliteStore::CopiedItem>>
SqliteStore::insertDetachedCopy(const std::string& serviceId, const std::vector<int64_t>& ids,
                                const std::string& dstServiceId, int64_t detachedParent) {
    // ids must start with the copy's root and list every folder before its contents, as subtreeIds
    // gives them. Every row goes into dstServiceId within one transaction.
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    auto read = db_.prepare(std::string("SELECT ") + kItemColumns +
                            " FROM items WHERE id = ?1 AND service_id = ?2");
    auto insert =
        db_.prepare("INSERT INTO items (service_id, parent_id, name, is_dir, size, ctime, "
                    "mtime, origtime, pictures) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // Maps each old folder id to the id of its copy; only folders are ever looked up as parents.
    std::unordered_map<int64_t, int64_t> newFolderIds; // only folders are parents
    std::vector<CopiedItem> copied;
    copied.reserve(ids.size());
    for (const int64_t id : ids) {
        read.reset();
        read.bind(1, id).bind(2, serviceId);
        // Both nullopt returns leave tx uncommitted, so no part of the copy remains.
        if (!read.step())
            return std::nullopt; // deleted since the copy was started
        const Item item = readItem(read);
        int64_t parent = detachedParent;
        // Only the first item, the root, goes under detachedParent. Every later item needs its
        // parent folder among those already copied.
        if (!copied.empty()) {
            const auto folder = newFolderIds.find(item.parentId);
            if (folder == newFolderIds.end())
                return std::nullopt; // moved away since the copy was started
            parent = folder->second;
        }
        insert.reset();
        insert.bind(1, dstServiceId).bind(2, parent).bind(3, item.name);
        insert.bind(4, item.isDir ? 1 : 0).bind(5, item.size).bind(6, item.ctime);
        insert.bind(7, item.mtime).bind(8, item.origtime).bind(9, item.hasPictures ? 1 : 0).run();
        const int64_t newId = db_.lastInsertId();
        if (item.isDir)
            newFolderIds.emplace(item.id, newId);
        // Example: for ids 10 (a folder) then 11 (a file in 10), 10 is inserted under
        // detachedParent as, say, 50, and 11 goes under 50.
        copied.push_back({item.id, newId, item.size, item.mtime, item.isDir, item.hasPictures});
    }
    tx.commit();
    return copied;
}

std::vector<int64_t> SqliteStore::attachCopy(const std::string& serviceId, int64_t rootId,
                                             int64_t dstParentId) {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    auto root = getItemLocked(serviceId, rootId);
    // The root may sit under any parent, negative ones included. An item of the same name already
    // in the destination is removed with its whole subtree, its file ids are returned, and all of
    // it commits together.
    if (!root)
        throw ApiError(404, "not_found", "the copy vanished");
    requireFolderLocked(serviceId, dstParentId);
    std::vector<int64_t> removed;
    if (auto existing = findChildLocked(serviceId, dstParentId, root->name))
        removed = removeTreeLocked(serviceId, existing->id);
    auto st = db_.prepare("UPDATE items SET parent_id = ?1 WHERE id = ?2");
    st.bind(1, dstParentId).bind(2, rootId).run();
    tx.commit();
    return removed;
}

std::vector<Store::DetachedRoot> SqliteStore::detachedRoots() {
    std::lock_guard lock(mutex_);
    // Covers every service, each root with the negative parent it holds.
    auto st = db_.prepare("SELECT service_id, id, parent_id FROM items WHERE parent_id < 0");
    std::vector<DetachedRoot> roots;
    while (st.step())
        roots.push_back({st.columnText(0), st.columnInt(1), st.columnInt(2)});
    return roots;
}

std::vector<int64_t> SqliteStore::insertFiles(const std::string& serviceId, int64_t parentId,
                                              const std::vector<NewFile>& files) {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    // ?5 is used three times, so ctime, mtime and origtime all take the file's time. A name
    // already in the folder fails items_by_name and the whole batch rolls back; ids come back in
    // the order of files.
    auto st = db_.prepare("INSERT INTO items (service_id, parent_id, name, is_dir, size, ctime, "
                          "mtime, origtime) VALUES (?1, ?2, ?3, 0, ?4, ?5, ?5, ?5)");
    std::vector<int64_t> ids;
    ids.reserve(files.size());
    for (const NewFile& file : files) {
        st.reset();
        st.bind(1, serviceId).bind(2, parentId).bind(3, file.name).bind(4, file.size);
        st.bind(5, file.time).run();
        ids.push_back(db_.lastInsertId());
    }
    tx.commit();
    return ids;
}

} // namespace zumoserver
