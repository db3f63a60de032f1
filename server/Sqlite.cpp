#include "server/Sqlite.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zumoserver {

namespace {
[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw SqliteError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK)
        fail(db_, "prepare");
}

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* kept, bool* inUse)
    : db_(db), stmt_(kept), inUse_(inUse) {
    *inUse_ = true;
}

SqliteStatement::~SqliteStatement() {
    if (!inUse_) {
        sqlite3_finalize(stmt_);
        return;
    }
    // Ends a read that stopped early, too: a reset statement holds no transaction open.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *inUse_ = false;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view value) {
    if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, const void* data, int size) {
    if (sqlite3_bind_blob(stmt_, index, data, size, SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(db_, "step");
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t SqliteStatement::columnInt(int index) const {
    return sqlite3_column_int64(stmt_, index);
}

std::string SqliteStatement::columnText(int index) const {
    const auto* text = sqlite3_column_text(stmt_, index);
    const int size = sqlite3_column_bytes(stmt_, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
                : std::string();
}

bool SqliteStatement::columnIsNull(int index) const {
    return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

namespace {

// The database holds password hashes and every file name: readable by its owner only, whatever
// the umask. SQLite gives its -wal and -shm files the mode of the database file when it makes
// them; ones left by an older build are narrowed here.
void makePrivate(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // sqlite3_open_v2 reports the problem
    ::fchmod(fd, 0600);
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        ::chmod((path + suffix).c_str(), 0600);
}

} // namespace

SqliteDatabase::SqliteDatabase(const std::string& path) {
    makePrivate(path);
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError("open " + path + ": " + message);
    }
    setBusyTimeout(kBusyTimeoutMs);
}

SqliteDatabase::~SqliteDatabase() {
    for (auto& [sql, kept] : kept_)
        sqlite3_finalize(kept.stmt);
    sqlite3_close(db_);
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) {
    auto found = kept_.find(std::string(sql));
    if (found == kept_.end()) {
        if (kept_.size() >= kKeptLimit)
            return SqliteStatement(db_, sql);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail(db_, "prepare");
        found = kept_.emplace(std::string(sql), Kept{stmt, false}).first;
    }
    // The same text again while the first is still open (a nested walk): a statement of its own.
    if (found->second.inUse)
        return SqliteStatement(db_, sql);
    return SqliteStatement(db_, found->second.stmt, &found->second.inUse);
}

void SqliteDatabase::execScript(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw SqliteError("exec: " + message);
    }
}

int64_t SqliteDatabase::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int SqliteDatabase::changes() const {
    return sqlite3_changes(db_);
}

int64_t SqliteDatabase::totalChanges() const {
    return sqlite3_total_changes64(db_);
}

int64_t SqliteDatabase::dataVersion() {
    auto st = prepare("PRAGMA data_version");
    if (!st.step())
        throw SqliteError("data_version returned no row");
    return st.columnInt(0);
}

bool SqliteDatabase::walHeader(unsigned char (&out)[kWalHeaderSize]) {
    if (!file_ &&
        (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file_) != SQLITE_OK ||
         !file_))
        return false;
    const sqlite3_io_methods* methods = file_->pMethods;
    if (!methods || methods->iVersion < 2 || !methods->xShmMap)
        return false;
    // The index's first region, mapped already once the database has been read in WAL mode
    // (then this only hands out the address); 32 KiB is the size SQLite maps it in.
    void volatile* region = nullptr;
    if (methods->xShmMap(file_, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region)
        return false;
    // A writer puts the second copy of the header in place, then the first: the first copy
    // changes only once the commit is whole. A copy caught while it is being written differs
    // from the one before as well, so it too reads as a change.
    std::memcpy(out, const_cast<const void*>(region), kWalHeaderSize);
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

uint32_t SqliteDatabase::walCommits(const unsigned char (&header)[kWalHeaderSize]) {
    // The index's header: a version and an unused word, then the count, in the machine's order.
    uint32_t commits = 0;
    std::memcpy(&commits, header + 8, sizeof commits);
    return commits;
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) {
    db_.prepare("BEGIN IMMEDIATE").run();
}

SqliteTransaction::~SqliteTransaction() {
    if (!done_) {
        try {
            db_.execScript("ROLLBACK");
        } catch (...) {
        }
    }
}

void SqliteTransaction::commit() {
    db_.prepare("COMMIT").run();
    done_ = true;
}

} // namespace zumoserver
