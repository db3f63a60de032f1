#pragma once
// Thin RAII wrapper over SQLite: one connection, prepared statements only.
#include <cstdint>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <string_view>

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
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDatabase {
public:
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Executes fixed SQL text (schema, pragmas, transaction control); never user input.
    void execScript(const char* sql);
    SqliteStatement prepare(std::string_view sql) { return SqliteStatement(db_, sql); }
    int64_t lastInsertId() const;
    int changes() const;
    // Rows changed by every statement since the database was opened.
    int64_t totalChanges() const;

private:
    sqlite3* db_ = nullptr;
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
