/*
 * Implements the libpq wrapper. Result accessors read every value in its text form. A connection
 * prepares each distinct SQL text once, under a name it generates. The pool opens connections
 * lazily, up to its size, and hands them out as leases; a Lease puts its connection back into the
 * pool when destroyed and wakes one waiter. transactRaw takes a lease for each attempt and wraps
 * the work in BEGIN and COMMIT. It rolls back on any exception and runs the work again only when
 * PostgreSQL reports a conflict, up to 30 attempts in all.
 */
#include "server/Pg.h"

#include <chrono>
#include <cstdlib>
#include <libpq-fe.h>
#include <random>
#include <thread>

namespace zumoserver {

namespace {

// libpq messages end in a newline; trimming it keeps a message on one line. A null connection
// means PQconnectdb could not allocate one.
std::string connectionError(pg_conn* conn) {
    std::string message = conn ? PQerrorMessage(conn) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

// "CREATE ... IF NOT EXISTS" and the like report notices: nothing the log needs.
void ignoreNotice(void*, const char*) {}

// Escapes '"' and '\' with a backslash and wraps the element in double quotes, so commas, braces
// and spaces stay inside the element. For example, a"b becomes "a\"b".
std::string quoted(std::string_view value) {
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

// An empty vector gives "{}", the empty array.
std::string pgArray(const std::vector<std::string>& values) {
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + quoted(values[i]);
    return out + "}";
}

// Integers need no quoting in an array literal.
std::string pgArray(const std::vector<int64_t>& values) {
    std::string out = "{";
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + std::to_string(values[i]);
    return out + "}";
}

PgResult::~PgResult() {
    PQclear(result_);
}

int PgResult::rows() const {
    return PQntuples(result_);
}

std::string PgResult::text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<size_t>(PQgetlength(result_, row, column)));
}

// Parses the text form with strtoll. A NULL column reads as 0, because PQgetvalue gives an empty
// string for it.
int64_t PgResult::integer(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}

// PostgreSQL sends booleans in text form as 't' or 'f'.
bool PgResult::truth(int row, int column) const {
    return PQgetvalue(result_, row, column)[0] == 't';
}

bool PgResult::isNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}

// PQcmdTuples gives an empty string for a command with no row count, which reads as 0.
int64_t PgResult::affected() const {
    return std::strtoll(PQcmdTuples(result_), nullptr, 10);
}

// On failure the connection is freed before the throw, because no destructor runs for an object
// whose constructor throws. The empty SQLSTATE makes isConflict false, so a failed connect is
// never retried as a conflict.
PgConnection::PgConnection(const std::string& address) : conn_(PQconnectdb(address.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = connectionError(conn_);
        PQfinish(conn_);
        throw PgError("cannot connect to the database: " + message, {});
    }
    PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

bool PgConnection::healthy() const {
    return PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::reset() {
    PQreset(conn_);
    prepared_.clear(); // a new server session knows none of them
}

namespace {

// Takes ownership of `raw` first, so the result is cleared even when this throws. A null `raw`
// carries no message of its own, so the message comes from the connection instead.
PgResult checked(pg_conn* conn, pg_result* raw, const char* what) {
    PgResult result(raw);
    const auto status = PQresultStatus(raw);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = raw ? PQresultErrorMessage(raw) : connectionError(conn);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    throw PgError(std::string(what) + ": " + message, state ? state : "");
}

} // namespace

PgResult PgConnection::run(const std::string& sql, std::initializer_list<PgParam> params) {
    return run(sql, std::vector<PgParam>(params));
}

// Statement names are "z" followed by the map's size at the time, which keeps them distinct within
// one server session. When PQprepare fails, checked throws before the map changes, so the text is
// prepared again on its next use. Null lengths and formats send every parameter as text.
PgResult PgConnection::run(const std::string& sql, const std::vector<PgParam>& params) {
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        const std::string name = "z" + std::to_string(prepared_.size());
        checked(
            conn_,
            PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(params.size()), nullptr),
            "prepare");
        found = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& param : params)
        values.push_back(param.data());
    return checked(conn_,
                   PQexecPrepared(conn_, found->second.c_str(), static_cast<int>(values.size()),
                                  values.data(), nullptr, nullptr, 0),
                   "statement");
}

void PgConnection::script(const char* sql) {
    checked(conn_, PQexec(conn_, sql), "statement");
}

PgPool::PgPool(std::string address, size_t size) : address_(std::move(address)), size_(size) {
    // The first connection is made now, so that a wrong address is reported at start.
    idle_.push_back(std::make_unique<PgConnection>(address_));
    made_ = 1;
}

PgPool::~PgPool() = default;

PgPool::Lease::~Lease() {
    if (conn_)
        pool_->giveBack(std::move(conn_));
}

// Waits while every allowed connection exists and none is idle. A new connection is counted in
// made_ before the lock is released, so concurrent callers cannot exceed size_. If connecting
// throws, the count is given back and one waiter is woken to try in its place.
PgPool::Lease PgPool::acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !idle_.empty() || made_ < size_; });
    std::unique_ptr<PgConnection> conn;
    if (!idle_.empty()) {
        conn = std::move(idle_.back());
        idle_.pop_back();
    } else {
        ++made_;
        lock.unlock();
        try {
            conn = std::make_unique<PgConnection>(address_);
        } catch (...) {
            std::lock_guard again(mutex_);
            --made_;
            freed_.notify_one();
            throw;
        }
    }
    // A connection the server dropped (a restart) is made again rather than failing every
    // request that gets it.
    if (!conn->healthy())
        conn->reset();
    return Lease(*this, std::move(conn));
}

// Notifies after the lock is released, so the woken thread does not block on it straight away.
void PgPool::giveBack(std::unique_ptr<PgConnection> conn) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(conn));
    }
    freed_.notify_one();
}

// begin[] is indexed by the enum's value, so its order must match PgIsolation: ReadCommitted,
// RepeatableRead, Serializable.
void PgPool::transactRaw(PgIsolation isolation, const std::function<void(PgConnection&)>& work) {
    static const char* const begin[] = {"BEGIN", "BEGIN ISOLATION LEVEL REPEATABLE READ",
                                        "BEGIN ISOLATION LEVEL SERIALIZABLE"};
    constexpr int kAttempts = 30;
    thread_local std::minstd_rand random(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        auto conn = acquire();
        try {
            conn->script(begin[static_cast<int>(isolation)]);
            work(*conn);
            conn->script("COMMIT");
            return;
        } catch (const PgError& e) {
            try {
                conn->script("ROLLBACK");
            } catch (...) {
            }
            // Only serialization failures and deadlocks are retried, and only before the last
            // attempt. A ROLLBACK that fails is swallowed, so the caller sees the original error.
            // Any other exception falls to the handler below and is rethrown at once.
            if (!e.isConflict() || attempt == kAttempts)
                throw;
        } catch (...) {
            try {
                conn->script("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
        // Apart by a random pause, so that the two sides of a conflict do not meet again.
        const int spread = 1 << std::min(attempt, 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % spread));
    }
}

} // namespace zumoserver
