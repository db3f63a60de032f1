#pragma once
// Thin wrapper over libpq: connections that keep their prepared statements, a bounded pool of
// them, and transactions that are tried again when PostgreSQL reports a conflict.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace zumoserver {

class PgError : public std::runtime_error {
public:
    PgError(const std::string& message, std::string sqlState)
        : std::runtime_error(message), sqlState_(std::move(sqlState)) {}
    const std::string& sqlState() const { return sqlState_; }
    // A serialization failure or deadlock: the transaction may succeed when run again.
    bool isConflict() const { return sqlState_ == "40001" || sqlState_ == "40P01"; }
    bool isUniqueViolation() const { return sqlState_ == "23505"; }

private:
    std::string sqlState_;
};

// One value bound to a statement: text, an integer, a truth value or NULL, always sent as text.
class PgParam {
public:
    PgParam(std::string_view text) : value_(text) {}
    PgParam(const std::string& text) : value_(text) {}
    PgParam(const char* text) : value_(text) {}
    PgParam(int64_t number) : value_(std::to_string(number)) {}
    PgParam(int number) : value_(std::to_string(number)) {}
    PgParam(bool truth) : value_(truth ? "t" : "f") {}
    static PgParam null() { return PgParam(std::nullopt); }
    const char* data() const { return value_ ? value_->c_str() : nullptr; }

private:
    explicit PgParam(std::nullopt_t) {}
    std::optional<std::string> value_;
};

// An array literal for a parameter of array type ("{...}"): every element quoted, so any text
// goes through as it is.
std::string pgArray(const std::vector<std::string>& values);
std::string pgArray(const std::vector<int64_t>& values);

class PgResult {
public:
    explicit PgResult(pg_result* result) : result_(result) {}
    ~PgResult();
    PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PgResult& operator=(PgResult&&) = delete;

    int rows() const;
    bool empty() const { return rows() == 0; }
    std::string text(int row, int column) const;
    int64_t integer(int row, int column) const;
    bool truth(int row, int column) const;
    bool isNull(int row, int column) const;
    int64_t affected() const; // rows changed by an INSERT, UPDATE or DELETE

private:
    pg_result* result_;
};

class PgConnection {
public:
    explicit PgConnection(const std::string& address);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs a statement of fixed SQL text with its parameters bound ($1, $2, ...). Each text is
    // prepared on first use and kept for the next.
    PgResult run(const std::string& sql, std::initializer_list<PgParam> params = {});
    PgResult run(const std::string& sql, const std::vector<PgParam>& params);
    // Fixed SQL text without parameters (schema, transaction control); never user input.
    void script(const char* sql);
    // False once the server is gone; reset() connects again.
    bool healthy() const;
    void reset();

private:
    pg_conn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_; // SQL text to statement name
};

// How much a transaction must be kept apart from others.
enum class PgIsolation { ReadCommitted, RepeatableRead, Serializable };

class PgPool {
public:
    // At most `size` connections, made as they are first needed.
    PgPool(std::string address, size_t size);
    ~PgPool();

    class Lease {
    public:
        Lease(PgPool& pool, std::unique_ptr<PgConnection> conn)
            : pool_(&pool), conn_(std::move(conn)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        PgConnection* operator->() { return conn_.get(); }
        PgConnection& operator*() { return *conn_; }

    private:
        PgPool* pool_;
        std::unique_ptr<PgConnection> conn_;
    };
    Lease acquire();

    // Runs `work` in one transaction, again from the start (a few times, after a short random
    // pause) when it conflicts with another one; rolled back when it throws.
    template <class Work> auto transact(PgIsolation isolation, Work work) {
        using Result = decltype(work(std::declval<PgConnection&>()));
        if constexpr (std::is_void_v<Result>) {
            transactRaw(isolation, [&](PgConnection& conn) { work(conn); });
        } else {
            std::optional<Result> result;
            transactRaw(isolation, [&](PgConnection& conn) { result.emplace(work(conn)); });
            return std::move(*result);
        }
    }

private:
    void transactRaw(PgIsolation isolation, const std::function<void(PgConnection&)>& work);
    void giveBack(std::unique_ptr<PgConnection> conn);

    const std::string address_;
    const size_t size_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    size_t made_ = 0;
};

} // namespace zumoserver
