/*
 * Implements the Store on PostgreSQL, through a PgPool of at most 16 connections. The constructor
 * brings the schema up to date. After that, each operation either borrows one connection for a
 * single statement or runs inside pool_.transact. It uses Serializable where a check and the write
 * that depends on it must hold together: creating, moving, removing and attaching items. The
 * helpers whose names end in On take a connection that is already inside a transaction, so several
 * reads and writes share it. A server-side copy goes in two stages: insertDetachedCopy writes the
 * copied rows below a negative parent, and attachCopy later links the copy's root into its
 * destination folder.
 */
#include "server/PgStore.h"

#include "server/Secrets.h"
#include "server/TreeRepair.h"

#include <algorithm>
#include <unordered_map>

namespace zumoserver {

namespace {

// Each step of the schema, in order; a database records how many it has taken. Names sort
// by their bytes (as in SQLite), whatever the database's own collation.
const char* const kSchemaSteps[] = {
    R"sql(
CREATE TABLE users (
    id BIGSERIAL PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    screenname TEXT NOT NULL,
    password_hash TEXT NOT NULL
);
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    user_id BIGINT NOT NULL,
    created BIGINT NOT NULL,
    last_used BIGINT NOT NULL
);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE devices (
    id TEXT PRIMARY KEY,
    user_id BIGINT NOT NULL,
    name TEXT NOT NULL,
    version TEXT NOT NULL,
    type TEXT NOT NULL,
    position BIGINT NOT NULL
);
CREATE INDEX devices_by_user ON devices(user_id);
CREATE TABLE services (
    id TEXT PRIMARY KEY,
    device_id TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    onlan BOOLEAN NOT NULL,
    capacity BIGINT NOT NULL,
    position BIGINT NOT NULL
);
CREATE INDEX services_by_device ON services(device_id);
CREATE TABLE items (
    id BIGSERIAL PRIMARY KEY,
    service_id TEXT NOT NULL,
    parent_id BIGINT NOT NULL,
    name TEXT COLLATE "C" NOT NULL,
    is_dir BOOLEAN NOT NULL,
    size BIGINT NOT NULL DEFAULT 0,
    ctime BIGINT NOT NULL,
    mtime BIGINT NOT NULL,
    origtime BIGINT NOT NULL,
    pictures BOOLEAN NOT NULL DEFAULT false
);
CREATE UNIQUE INDEX items_by_name ON items(service_id, parent_id, name);
CREATE INDEX items_listing ON items(service_id, parent_id, is_dir DESC, name);
CREATE INDEX items_detached ON items(parent_id) WHERE parent_id < 0;
)sql",
    R"sql(
CREATE TABLE login_failures (
    address TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    last_ms BIGINT NOT NULL
);
CREATE TABLE processes (
    owner TEXT PRIMARY KEY,
    seen_ms BIGINT NOT NULL
);
CREATE TABLE copy_jobs (
    id TEXT PRIMARY KEY,
    number BIGSERIAL UNIQUE,
    user_id BIGINT NOT NULL,
    owner TEXT NOT NULL,
    state INTEGER NOT NULL,
    total_size BIGINT NOT NULL,
    copied_size BIGINT NOT NULL DEFAULT 0,
    cancel_requested BOOLEAN NOT NULL DEFAULT false,
    finished_ms BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX copy_jobs_running ON copy_jobs(user_id) WHERE state = 0;
)sql",
};

// Any number, the same in every process: taken while the schema is made or upgraded.
constexpr int64_t kSchemaLock = 0x7a756d6f;

// readItem reads these columns at offsets 0 to 9, so the two must change together. listPage adds a
// window count after them, at column 10.
const std::string kItemColumns =
    "id, service_id, parent_id, name, is_dir, size, ctime, mtime, origtime, pictures";

} // namespace

// `first` is the column where the item's ten columns begin, so an item can be read from a row that
// has other columns before it.
Item PgStore::readItem(const PgResult& r, int row, int first) {
    Item item;
    item.id = r.integer(row, first);
    item.serviceId = r.text(row, first + 1);
    item.parentId = r.integer(row, first + 2);
    item.name = r.text(row, first + 3);
    item.isDir = r.truth(row, first + 4);
    item.size = r.integer(row, first + 5);
    item.ctime = r.integer(row, first + 6);
    item.mtime = r.integer(row, first + 7);
    item.origtime = r.integer(row, first + 8);
    item.hasPictures = r.truth(row, first + 9);
    return item;
}

// Reads six columns, in Service's field order: id, deviceId, name, type, onLan, capacity.
Service PgStore::readService(const PgResult& r, int row, int first) {
    return Service{r.text(row, first),     r.text(row, first + 1),  r.text(row, first + 2),
                   r.text(row, first + 3), r.truth(row, first + 4), r.integer(row, first + 5)};
}

namespace {

// Treats $3 as the show-hidden flag. When it is true every name passes; otherwise names beginning
// with '.' are left out. Every statement that uses this filter must bind that flag as its third
// parameter.
const char* const kHiddenFilter = " AND ($3 OR substr(name, 1, 1) <> '.')";

// The ids of new rows go in as arrays: one statement for many rows.
std::string boolArray(const std::vector<bool>& values) {
    // Writes each value as t or f, which need no quoting; pgArray has no overload for
    // vector<bool>.
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i)
        out += std::string(i ? "," : "") + (values[i] ? "t" : "f");
    return out + "}";
}

// The same error is used for a clash found by a check and for a unique-index violation caused by a
// concurrent insert, so the caller gets 409 in both cases.
ApiError nameTaken() {
    return ApiError(409, "name_exists", "an item of that name exists in the folder");
}

} // namespace

// The schema is brought up to date before the store serves any call. A database made by a newer
// version throws here.
PgStore::PgStore(const std::string& address, int64_t sessionIdleMs)
    : pool_(address, 16), sessionIdleMs_(sessionIdleMs) {
    migrate();
}

// zumo_schema holds one row: the number of steps already taken. Steps run from that number on, so
// a database at step 1 gets only step 2. pg_advisory_xact_lock holds the lock until the
// transaction commits.
void PgStore::migrate() {
    const auto steps = static_cast<int64_t>(std::size(kSchemaSteps));
    pool_.transact(PgIsolation::ReadCommitted, [&](PgConnection& conn) {
        // One process at a time: several may start together on a new database.
        conn.run("SELECT pg_advisory_xact_lock($1)", {kSchemaLock});
        conn.script("CREATE TABLE IF NOT EXISTS zumo_schema (steps INTEGER NOT NULL)");
        const auto found = conn.run("SELECT steps FROM zumo_schema");
        // No row means a new table, with no steps taken yet.
        const int64_t taken = found.empty() ? 0 : found.integer(0, 0);
        if (taken > steps)
            throw PgError("the database was made by a newer zumoserver", {});
        for (int64_t step = taken; step < steps; ++step)
            conn.script(kSchemaSteps[step]);
        // The row is inserted the first time and updated only when steps were added.
        if (found.empty())
            conn.run("INSERT INTO zumo_schema (steps) VALUES ($1)", {steps});
        else if (taken < steps)
            conn.run("UPDATE zumo_schema SET steps = $1", {steps});
    });
}

// position is the number of the user's devices at insert time, so the new device sorts last. Under
// Serializable, two concurrent inserts cannot both commit with the same count; one conflicts and
// is run again.
std::string PgStore::createDevice(int64_t userId, const std::string& name,
                                  const std::string& version, const std::string& type) {
    const std::string id = randomHex(8);
    pool_.transact(PgIsolation::Serializable, [&](PgConnection& conn) {
        conn.run("INSERT INTO devices (id, user_id, name, version, type, position) VALUES ($1, "
                 "$2, $3, $4, $5, (SELECT COUNT(*) FROM devices WHERE user_id = $2))",
                 {id, userId, name, version, type});
    });
    return id;
}

std::string PgStore::createService(const std::string& deviceId, const std::string& name,
                                   const std::string& type, bool onLan, int64_t capacity) {
    const std::string id = randomHex(8);
    pool_.transact(PgIsolation::Serializable, [&](PgConnection& conn) {
        conn.run("INSERT INTO services (id, device_id, name, type, onlan, capacity, position) "
                 "VALUES ($1, $2, $3, $4, $5, $6, "
                 "(SELECT COUNT(*) FROM services WHERE device_id = $2))",
                 {id, deviceId, name, type, onLan, capacity});
    });
    return id;
}

// Both queries run in one RepeatableRead snapshot, so the services read match the devices read.
// Each service is attached to its device through the index map, by device id.
std::vector<Device> PgStore::listDevices(int64_t userId) {
    return pool_.transact(PgIsolation::RepeatableRead, [&](PgConnection& conn) {
        std::vector<Device> devices;
        std::unordered_map<std::string, size_t> index;
        const auto d = conn.run("SELECT id, name, version, type FROM devices WHERE user_id = $1 "
                                "ORDER BY position, id",
                                {userId});
        for (int row = 0; row < d.rows(); ++row) {
            index[d.text(row, 0)] = devices.size();
            devices.push_back(
                Device{d.text(row, 0), d.text(row, 1), d.text(row, 2), d.text(row, 3), {}});
        }
        const auto s = conn.run("SELECT s.id, s.device_id, s.name, s.type, s.onlan, s.capacity "
                                "FROM services s JOIN devices d ON d.id = s.device_id WHERE "
                                "d.user_id = $1 ORDER BY s.position, s.id",
                                {userId});
        for (int row = 0; row < s.rows(); ++row) {
            Service service = readService(s, row);
            auto it = index.find(service.deviceId);
            if (it != index.end())
                devices[it->second].services.push_back(std::move(service));
        }
        return devices;
    });
}

// A service is found only when it belongs to the given device and that device belongs to the user.
// Any mismatch gives nullopt rather than an error.
std::optional<Service> PgStore::serviceOf(int64_t userId, const std::string& deviceId,
                                          const std::string& serviceId) {
    auto conn = pool_.acquire();
    const auto r = conn->run("SELECT s.id, s.device_id, s.name, s.type, s.onlan, s.capacity FROM "
                             "services s JOIN devices d ON d.id = s.device_id "
                             "WHERE s.id = $1 AND d.id = $2 AND d.user_id = $3",
                             {serviceId, deviceId, userId});
    if (r.empty())
        return std::nullopt;
    return readService(r, 0);
}

// COALESCE turns the NULL sum of a service with no items into 0. The sum covers every row of the
// service, folders included.
int64_t PgStore::usedSpace(const std::string& serviceId) {
    auto conn = pool_.acquire();
    return conn->run("SELECT COALESCE(SUM(size), 0) FROM items WHERE service_id = $1", {serviceId})
        .integer(0, 0);
}

// Matching the service as well as the id keeps an item of another service from being found by its
// id.
std::optional<Item> PgStore::getItemOn(PgConnection& conn, const std::string& serviceId,
                                       int64_t id) {
    const auto r =
        conn.run("SELECT " + kItemColumns + " FROM items WHERE id = $1 AND service_id = $2",
                 {id, serviceId});
    if (r.empty())
        return std::nullopt;
    return readItem(r, 0);
}

std::optional<Item> PgStore::getItem(const std::string& serviceId, int64_t id) {
    auto conn = pool_.acquire();
    return getItemOn(*conn, serviceId, id);
}

std::optional<Item> PgStore::findChildOn(PgConnection& conn, const std::string& serviceId,
                                         int64_t parentId, const std::string& name) {
    const auto r = conn.run("SELECT " + kItemColumns +
                                " FROM items WHERE service_id = $1 AND parent_id = $2 AND "
                                "name = $3",
                            {serviceId, parentId, name});
    if (r.empty())
        return std::nullopt;
    return readItem(r, 0);
}

std::optional<Item> PgStore::findChild(const std::string& serviceId, int64_t parentId,
                                       const std::string& name) {
    auto conn = pool_.acquire();
    return findChildOn(*conn, serviceId, parentId, name);
}

Store::Page PgStore::listPage(const std::string& serviceId, int64_t parentId, bool showHidden,
                              int64_t pageSize, int64_t page) {
    auto conn = pool_.acquire();
    // The page and the count in one statement; the offset is bounded so it cannot overflow.
    const int64_t offset = std::min(page, INT64_MAX / std::max<int64_t>(pageSize, 1)) * pageSize;
    // Folders come first (is_dir DESC), then names in byte order, because of the "C" collation on
    // the column.
    const auto r = conn->run("SELECT " + kItemColumns +
                                 ", COUNT(*) OVER () FROM items WHERE service_id = $1 AND "
                                 "parent_id = $2" +
                                 kHiddenFilter + " ORDER BY is_dir DESC, name LIMIT $4 OFFSET $5",
                             {serviceId, parentId, showHidden, pageSize, offset});
    Page result;
    if (r.empty()) { // past the end, or an empty folder
        result.total = conn->run("SELECT COUNT(*) FROM items WHERE service_id = $1 AND "
                                 "parent_id = $2" +
                                     std::string(kHiddenFilter),
                                 {serviceId, parentId, showHidden})
                           .integer(0, 0);
        return result;
    }
    // COUNT(*) OVER () counts the rows before LIMIT and OFFSET are applied, and holds the same
    // total on every row.
    result.total = r.integer(0, 10);
    result.items.reserve(static_cast<size_t>(r.rows()));
    for (int row = 0; row < r.rows(); ++row)
        result.items.push_back(readItem(r, row));
    return result;
}

// Folder 0 is the top level and has no row, so it always passes.
void PgStore::requireFolderOn(PgConnection& conn, const std::string& serviceId, int64_t folderId) {
    if (folderId == 0)
        return;
    auto folder = getItemOn(conn, serviceId, folderId);
    if (!folder)
        throw ApiError(404, "not_found", "no such folder");
    if (!folder->isDir)
        throw ApiError(400, "not_a_folder", "the parent is not a folder");
}

// Walks up from `id` through its parents, following only positive parents, and answers whether
// `ancestor` is `id` itself or lies on that path. For example, when folder 5 is moved into its
// child 9, the walk from 9 meets 5. An id of 0 or less is never below anything.
bool PgStore::isSameOrAncestorOn(PgConnection& conn, const std::string& serviceId, int64_t ancestor,
                                 int64_t id) {
    if (id <= 0)
        return false;
    // UNION drops ids already seen, so the walk ends even on a loop.
    return !conn.run("WITH RECURSIVE up(id) AS (SELECT $2::bigint UNION SELECT i.parent_id FROM "
                     "items i JOIN up ON i.id = up.id WHERE i.service_id = $1 AND "
                     "i.parent_id > 0) SELECT 1 FROM up WHERE id = $3 LIMIT 1",
                     {serviceId, id, ancestor})
                .empty();
}

bool PgStore::isSameOrAncestor(const std::string& serviceId, int64_t ancestor, int64_t id) {
    auto conn = pool_.acquire();
    return isSameOrAncestorOn(*conn, serviceId, ancestor, id);
}

// The check before the insert gives a plain 409. The unique index items_by_name catches a name
// inserted by another process between the check and the commit.
Item PgStore::createItem(const std::string& serviceId, int64_t parentId, const std::string& name,
                         bool isDir, int64_t ctime, int64_t mtime, int64_t origtime) {
    try {
        // Serializable: the parent checked here must still be a folder when this commits.
        return pool_.transact(PgIsolation::Serializable, [&](PgConnection& conn) {
            requireFolderOn(conn, serviceId, parentId);
            if (findChildOn(conn, serviceId, parentId, name))
                throw nameTaken();
            const auto r = conn.run("INSERT INTO items (service_id, parent_id, name, is_dir, "
                                    "size, ctime, mtime, origtime) VALUES ($1, $2, $3, $4, 0, "
                                    "$5, $6, $7) RETURNING id",
                                    {serviceId, parentId, name, isDir, ctime, mtime, origtime});
            return Item{r.integer(0, 0), serviceId, parentId, name, isDir, 0,
                        ctime,           mtime,     origtime, false};
        });
    } catch (const PgError& e) {
        if (e.isUniqueViolation()) // made by another process meanwhile
            throw nameTaken();
        throw;
    }
}

Item PgStore::moveItem(const std::string& serviceId, int64_t id, int64_t newParentId,
                       const std::string& newName) {
    try {
        // Serializable: two moves that each pass the check alone could make a loop together.
        return pool_.transact(PgIsolation::Serializable, [&](PgConnection& conn) {
            auto item = getItemOn(conn, serviceId, id);
            // The root of a detached copy, whose parent is negative, counts as not found.
            if (!item || item->parentId < 0)
                throw ApiError(404, "not_found", "no such item");
            // Moving to the same parent under the same name returns at once, without any checks.
            if (item->parentId == newParentId && item->name == newName)
                return *item;
            requireFolderOn(conn, serviceId, newParentId);
            // Refuses to move a folder into itself or into a folder below it.
            if (isSameOrAncestorOn(conn, serviceId, id, newParentId))
                throw ApiError(400, "into_itself", "a folder cannot move into itself");
            if (auto other = findChildOn(conn, serviceId, newParentId, newName);
                other && other->id != id)
                throw nameTaken();
            conn.run("UPDATE items SET parent_id = $1, name = $2 WHERE id = $3",
                     {newParentId, newName, id});
            item->parentId = newParentId;
            item->name = newName;
            return *item;
        });
    } catch (const PgError& e) {
        if (e.isUniqueViolation())
            throw nameTaken();
        throw;
    }
}

// Collects the item and everything below it through parent links, deletes them all in one
// statement, and returns the ids of the removed files, leaving folders out. UNION keeps a loop
// from being walked forever. An id that is not in the service gives an empty list.
std::vector<int64_t> PgStore::removeTreeOn(PgConnection& conn, const std::string& serviceId,
                                           int64_t id) {
    const auto r = conn.run("WITH RECURSIVE sub(id) AS (SELECT id FROM items WHERE id = $2 AND "
                            "service_id = $1 UNION SELECT i.id FROM items i JOIN sub ON "
                            "i.parent_id = sub.id WHERE i.service_id = $1) DELETE FROM items "
                            "WHERE id IN (SELECT id FROM sub) RETURNING id, is_dir",
                            {serviceId, id});
    std::vector<int64_t> files;
    for (int row = 0; row < r.rows(); ++row)
        if (!r.truth(row, 1))
            files.push_back(r.integer(row, 0));
    return files;
}

std::vector<int64_t> PgStore::removeTree(const std::string& serviceId, int64_t id) {
    // Serializable: nothing may be put into the tree while it goes.
    return pool_.transact(PgIsolation::Serializable,
                          [&](PgConnection& conn) { return removeTreeOn(conn, serviceId, id); });
}

bool PgStore::hasChildren(const std::string& serviceId, int64_t id) {
    auto conn = pool_.acquire();
    return !conn->run("SELECT 1 FROM items WHERE service_id = $1 AND parent_id = $2 LIMIT 1",
                      {serviceId, id})
                .empty();
}

// A negative mtime keeps the stored time. Folders, and items of another service, are not matched,
// so the result is nullopt. The ::bigint cast gives $2 a type where the server could not infer
// one.
std::optional<Item> PgStore::updateContent(const std::string& serviceId, int64_t id, int64_t size,
                                           int64_t mtime) {
    auto conn = pool_.acquire();
    const auto r =
        conn->run("UPDATE items SET size = $1, mtime = CASE WHEN $2::bigint >= 0 THEN $2 ELSE "
                  "mtime END WHERE id = $3 AND service_id = $4 AND NOT is_dir "
                  "RETURNING " +
                      kItemColumns,
                  {size, mtime, id, serviceId});
    if (r.empty())
        return std::nullopt;
    return readItem(r, 0);
}

void PgStore::setPictures(const std::string& serviceId, int64_t id, bool hasPictures) {
    auto conn = pool_.acquire();
    conn->run("UPDATE items SET pictures = $1 WHERE id = $2 AND service_id = $3",
              {hasPictures, id, serviceId});
}

// Draws `count` values from the items sequence in one query, so rows can be inserted with ids
// known beforehand. A count of 0 gives no ids.
std::vector<int64_t> PgStore::newItemIds(PgConnection& conn, size_t count) {
    const auto r = conn.run("SELECT nextval('items_id_seq') FROM generate_series(1, $1)",
                            {static_cast<int64_t>(count)});
    std::vector<int64_t> ids;
    ids.reserve(count);
    for (int row = 0; row < r.rows(); ++row)
        ids.push_back(r.integer(row, 0));
    return ids;
}

// All files go in one INSERT over unnest of parallel arrays, built in the order of `files`, so
// ids[i] is the id of files[i]. Each file's one time serves as ctime, mtime and origtime. A name
// that is already taken violates items_by_name, and the whole batch fails with a PgError.
std::vector<int64_t> PgStore::insertFiles(const std::string& serviceId, int64_t parentId,
                                          const std::vector<NewFile>& files) {
    return pool_.transact(PgIsolation::ReadCommitted, [&](PgConnection& conn) {
        std::vector<int64_t> ids = newItemIds(conn, files.size());
        std::vector<std::string> names;
        std::vector<int64_t> sizes, times;
        for (const NewFile& file : files) {
            names.push_back(file.name);
            sizes.push_back(file.size);
            times.push_back(file.time);
        }
        conn.run(
            "INSERT INTO items (id, service_id, parent_id, name, is_dir, size, ctime, "
            "mtime, origtime) SELECT u.id, $1, $2, u.name, false, u.size, u.t, u.t, u.t "
            "FROM unnest($3::bigint[], $4::text[], $5::bigint[], $6::bigint[]) "
            "AS u(id, name, size, t)",
            {serviceId, parentId, pgArray(ids), pgArray(names), pgArray(sizes), pgArray(times)});
        return ids;
    });
}

Store::SubtreeIds PgStore::subtreeIds(const std::string& serviceId, int64_t id) {
    auto conn = pool_.acquire();
    // Level by level, so every folder comes before its contents. Every row has one parent, so
    // only the root can be met again (through a loop back to it, which a damaged tree may
    // hold): leaving it out below the top keeps the walk finite.
    const auto r = conn->run(
        "WITH RECURSIVE sub(id, is_dir, size, depth) AS (SELECT id, is_dir, size, 0 FROM items "
        "WHERE id = $2 AND service_id = $1 UNION ALL SELECT i.id, i.is_dir, i.size, sub.depth + 1 "
        "FROM items i JOIN sub ON i.parent_id = sub.id WHERE sub.is_dir AND i.service_id = $1 AND "
        "i.id <> $2) SELECT id, is_dir, size FROM sub ORDER BY depth",
        {serviceId, id});
    // fileBytes adds up file sizes only; folders add 0. For example, a folder holding files of 10
    // and 20 bytes gives its own id first, then the two file ids, and 30 bytes.
    SubtreeIds result;
    result.ids.reserve(static_cast<size_t>(r.rows()));
    for (int row = 0; row < r.rows(); ++row) {
        result.ids.push_back(r.integer(row, 0));
        result.fileBytes += r.truth(row, 1) ? 0 : r.integer(row, 2);
    }
    return result;
}

// `ids` must list each folder before its contents, as subtreeIds gives them. The first id is the
// root and goes below detachedParent. Every later item finds its parent's new id in newFolderIds,
// which is filled in as folders are met. newIds lines up with `ids`, one new id for each entry.
std::optional<std::vector<Store::CopiedItem>>
PgStore::insertDetachedCopy(const std::string& serviceId, const std::vector<int64_t>& ids,
                            const std::string& dstServiceId, int64_t detachedParent) {
    // One snapshot of the source: what is copied is the tree as it was at one moment.
    return pool_.transact(
        PgIsolation::RepeatableRead,
        [&](PgConnection& conn) -> std::optional<std::vector<CopiedItem>> {
            const auto r = conn.run("SELECT " + kItemColumns +
                                        " FROM items WHERE service_id = $1 AND id = ANY($2)",
                                    {serviceId, pgArray(ids)});
            std::unordered_map<int64_t, Item> rows;
            for (int row = 0; row < r.rows(); ++row) {
                Item item = readItem(r, row);
                rows.emplace(item.id, std::move(item));
            }
            const std::vector<int64_t> newIds = newItemIds(conn, ids.size());
            std::unordered_map<int64_t, int64_t> newFolderIds; // only folders are parents
            std::vector<CopiedItem> copied;
            copied.reserve(ids.size());
            std::vector<int64_t> parents, sizes, ctimes, mtimes, origtimes;
            std::vector<std::string> names;
            std::vector<bool> dirs, pictures;
            for (const int64_t id : ids) {
                const auto found = rows.find(id);
                // Nothing has been inserted when this returns nullopt. The transaction still
                // commits, holding only reads and sequence draws.
                if (found == rows.end())
                    return std::nullopt; // deleted since the copy was started
                const Item& item = found->second;
                int64_t parent = detachedParent;
                if (!copied.empty()) {
                    const auto folder = newFolderIds.find(item.parentId);
                    if (folder == newFolderIds.end())
                        return std::nullopt; // moved away since the copy was started
                    parent = folder->second;
                }
                const int64_t newId = newIds[copied.size()];
                if (item.isDir)
                    newFolderIds.emplace(item.id, newId);
                copied.push_back(
                    {item.id, newId, item.size, item.mtime, item.isDir, item.hasPictures});
                parents.push_back(parent);
                names.push_back(item.name);
                dirs.push_back(item.isDir);
                sizes.push_back(item.size);
                ctimes.push_back(item.ctime);
                mtimes.push_back(item.mtime);
                origtimes.push_back(item.origtime);
                pictures.push_back(item.hasPictures);
            }
            // The copied rows link only to one another and to the negative parent, so no listing
            // of a real folder shows them until attachCopy moves the root.
            conn.run("INSERT INTO items (id, service_id, parent_id, name, is_dir, size, ctime, "
                     "mtime, origtime, pictures) SELECT u.id, $1, u.parent, u.name, u.dir, "
                     "u.size, u.ctime, u.mtime, u.origtime, u.pictures FROM unnest($2::bigint[], "
                     "$3::bigint[], $4::text[], $5::boolean[], $6::bigint[], $7::bigint[], "
                     "$8::bigint[], $9::bigint[], $10::boolean[]) AS u(id, parent, name, dir, "
                     "size, ctime, mtime, origtime, pictures)",
                     {dstServiceId, pgArray(newIds), pgArray(parents), pgArray(names),
                      boolArray(dirs), pgArray(sizes), pgArray(ctimes), pgArray(mtimes),
                      pgArray(origtimes), boolArray(pictures)});
            return copied;
        });
}

// An item with the root's name already in the destination is removed, together with everything
// below it, and the copy takes its place; the ids of the removed files are returned. All of this
// happens in one Serializable transaction, so the swap is seen whole or not at all.
std::vector<int64_t> PgStore::attachCopy(const std::string& serviceId, int64_t rootId,
                                         int64_t dstParentId) {
    return pool_.transact(PgIsolation::Serializable, [&](PgConnection& conn) {
        auto root = getItemOn(conn, serviceId, rootId);
        if (!root)
            throw ApiError(404, "not_found", "the copy vanished");
        requireFolderOn(conn, serviceId, dstParentId);
        std::vector<int64_t> removed;
        if (auto existing = findChildOn(conn, serviceId, dstParentId, root->name))
            removed = removeTreeOn(conn, serviceId, existing->id);
        conn.run("UPDATE items SET parent_id = $1 WHERE id = $2", {dstParentId, rootId});
        return removed;
    });
}

std::vector<Store::DetachedRoot> PgStore::detachedRoots() {
    auto conn = pool_.acquire();
    // Not those of copies still running in some process.
    const auto r = conn->run("SELECT service_id, id, parent_id FROM items i WHERE parent_id < 0 "
                             "AND NOT EXISTS (SELECT 1 FROM copy_jobs j WHERE j.number = "
                             "-i.parent_id AND j.state = 0)");
    std::vector<DetachedRoot> roots;
    for (int row = 0; row < r.rows(); ++row)
        roots.push_back({r.text(row, 0), r.integer(row, 1), r.integer(row, 2)});
    return roots;
}

// An item is reachable when, within its service, parent links lead up to a row whose parent is 0
// or negative. Anything else is a stray, such as an item in a cycle or one whose parent no longer
// exists. Each id returned by strayGroupTops is moved to the top level, and the strays below it
// still hang from it.
std::vector<std::string> PgStore::repairTree() {
    return pool_.transact(PgIsolation::Serializable, [&](PgConnection& conn) {
        const auto r = conn.run(
            "WITH RECURSIVE reached(id, service_id) AS (SELECT id, service_id FROM items WHERE "
            "parent_id <= 0 UNION SELECT i.id, i.service_id FROM items i JOIN reached r ON "
            "i.service_id = r.service_id AND i.parent_id = r.id) SELECT id, service_id, "
            "parent_id, name FROM items WHERE id NOT IN (SELECT id FROM reached)");
        std::unordered_map<int64_t, StrayItem> strays;
        for (int row = 0; row < r.rows(); ++row)
            strays[r.integer(row, 0)] =
                StrayItem{r.text(row, 1), r.integer(row, 2), r.text(row, 3)};
        std::vector<std::string> report;
        for (int64_t id : strayGroupTops(strays)) {
            const StrayItem& item = strays.at(id);
            std::string name;
            // name starts out empty, so the first pass always sets it to recoveredName(..., 0). n
            // then counts up until the name is free at the top level.
            for (int n = 0; name.empty() || findChildOn(conn, item.serviceId, 0, name); ++n)
                name = recoveredName(item.name, n);
            conn.run("UPDATE items SET parent_id = 0, name = $1 WHERE id = $2", {name, id});
            report.push_back(repairReport(id, item.serviceId, name));
        }
        return report;
    });
}

} // namespace zumoserver
