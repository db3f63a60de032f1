#pragma once
// Thin RAII wrapper over SQLite: one connection, prepared statements only.
#include <cstdint>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zumoserver {

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Binds by 1-based index; returns *this so binds can be chained.
    SqliteStatement& bind(int index, std::string_view value);
    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    SqliteStatement& bindBlob(int index, const void* data, int size);

    // Steps once: true while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    int64_t columnInt(int index) const;
    std::string columnText(int index) const;
    bool columnIsNull(int index) const;

private:
    friend class SqliteDatabase;
    // A statement the database keeps: reset and handed back at the end instead of finalised.
    SqliteStatement(sqlite3* db, sqlite3_stmt* kept, bool* inUse);

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool* inUse_ = nullptr; // the keeper's flag, for a kept statement
};

class SqliteDatabase {
public:
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;
    void setBusyTimeout(int ms) { sqlite3_busy_timeout(db_, ms); }

    // Executes fixed SQL text (schema, pragmas, transaction control); never user input.
    void execScript(const char* sql);
    // A statement of fixed SQL text. The compiled form of each text is kept for the next use:
    // compiling costs more than running the small lookups of a request.
    SqliteStatement prepare(std::string_view sql);
    int64_t lastInsertId() const;
    int changes() const;
    // Rows changed by every statement since the database was opened.
    int64_t totalChanges() const;
    // A number that differs whenever another connection (of any process) has committed since
    // the last call; this connection's own writes leave it.
    int64_t dataVersion();
    // The header of the write-ahead log's index as every connection sees it: it changes with
    // every commit. What the database compares itself to find another connection's commits,
    // read without a transaction (no lock, no system call). False when the database has no
    // such index mapped (not in WAL mode, or not read yet).
    static constexpr size_t kWalHeaderSize = 48;
    bool walHeader(unsigned char (&out)[kWalHeaderSize]);
    // The header's count of commits: each commit that writes to the log adds one, and nothing
    // else changes it (a checkpoint, or the log starting over, leaves it).
    static uint32_t walCommits(const unsigned char (&header)[kWalHeaderSize]);

private:
    struct Kept {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false; // a statement of that text is open now (then a new one is made)
    };
    static constexpr size_t kKeptLimit = 128;

    sqlite3* db_ = nullptr;
    sqlite3_file* file_ = nullptr;               // the main database file, once asked for
    std::unordered_map<std::string, Kept> kept_; // by SQL text; like the connection, one user
};

// Begins a transaction and rolls it back unless commit() was called.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    void commit();

private:
    SqliteDatabase& db_;
    bool done_ = false;
};

} // namespace zumoserver
