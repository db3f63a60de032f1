// What the processes on one PostgreSQL store share beyond the tree: the record of failed
// sign-ins, and the copies under way with their progress, who runs them and whether someone
// asked them to stop.
#include "server/PgStore.h"

namespace zumoserver {

namespace {

// State value of a copy under way. Every query here selects running copies by it, and only
// finishJob and failSilentJobs move a copy out of it.
constexpr int64_t kRunning = 0;
// A finished or failed copy stays readable for one hour after its finished_ms. The next finishJob
// by any process then deletes it.
constexpr int64_t kKeepFinishedMs = 60 * 60 * 1000;
// A process row not seen for a day is dropped by failSilentJobs. This keeps the table from growing
// with every owner that ever ran.
constexpr int64_t kForgetProcessesMs = 24 * 60 * 60 * 1000;
// The key space of the advisory locks that count a user's copies (the other is the schema's).
constexpr int kCopyLocks = 2;

} // namespace

// A success clears this address's record together with every record older than the window, and
// returns 0. A failure returns the running count. For example, with windowMs 60000 and a last
// failure 90 s ago, the count starts again at 1.
int PgStore::noteSignIn(const std::string& address, bool succeeded, int64_t windowMs) {
    const int64_t now = nowMs();
    auto conn = pool_.acquire();
    if (succeeded) {
        conn->run("DELETE FROM login_failures WHERE address = $1 OR last_ms < $2",
                  {address, now - windowMs});
        return 0;
    }
    // A record older than the window starts again from one.
    return static_cast<int>(
        conn->run("INSERT INTO login_failures (address, failures, last_ms) VALUES ($1, 1, $2) "
                  "ON CONFLICT (address) DO UPDATE SET failures = CASE WHEN "
                  "login_failures.last_ms < $3 THEN 1 ELSE login_failures.failures + 1 END, "
                  "last_ms = $2 RETURNING failures",
                  {address, now, now - windowMs})
            .integer(0, 0));
}

// Returns 0 when the user already has perUser or more running copies, so a perUser of 0 or less
// always refuses. Otherwise it returns the number the insert gives back. It also marks the owner
// as seen now, so failSilentJobs does not treat the new copy as silent.
int64_t PgStore::recordJob(const std::string& id, int64_t userId, int64_t totalSize,
                           const std::string& owner, int perUser) {
    const int64_t now = nowMs();
    return pool_.transact(PgIsolation::ReadCommitted, [&](PgConnection& conn) -> int64_t {
        // The count and the insert one user at a time, so that two processes cannot both
        // take the last place.
        conn.run("SELECT pg_advisory_xact_lock($1, ($2::bigint % 2147483647)::integer)",
                 {kCopyLocks, userId});
        // The transaction-scoped lock is held until commit. Under read-committed, a competing
        // process's insert is committed before its lock is released, so this count sees it. User
        // ids that differ by 2147483647 share a lock, which only makes them wait for each other.
        const int64_t running =
            conn.run("SELECT COUNT(*) FROM copy_jobs WHERE user_id = $1 AND state = $2",
                     {userId, kRunning})
                .integer(0, 0);
        if (running >= perUser)
            return 0;
        conn.run("INSERT INTO processes (owner, seen_ms) VALUES ($1, $2) ON CONFLICT (owner) DO "
                 "UPDATE SET seen_ms = excluded.seen_ms",
                 {owner, now});
        return conn
            .run("INSERT INTO copy_jobs (id, user_id, owner, state, total_size) VALUES ($1, $2, "
                 "$3, $4, $5) RETURNING number",
                 {id, userId, owner, kRunning, totalSize})
            .integer(0, 0);
    });
}

// Acts as the owner's heartbeat and progress report, and returns the running copies of this owner
// that someone asked to stop. The pairs are split into two parallel arrays so that unnest joins
// each id with its size by position.
std::vector<std::string>
PgStore::syncJobs(const std::string& owner,
                  const std::vector<std::pair<std::string, int64_t>>& copied) {
    const int64_t now = nowMs();
    std::vector<std::string> ids;
    std::vector<int64_t> sizes;
    for (const auto& [id, size] : copied) {
        ids.push_back(id);
        sizes.push_back(size);
    }
    return pool_.transact(PgIsolation::ReadCommitted, [&](PgConnection& conn) {
        conn.run("INSERT INTO processes (owner, seen_ms) VALUES ($1, $2) ON CONFLICT (owner) DO "
                 "UPDATE SET seen_ms = excluded.seen_ms",
                 {owner, now});
        // Only running rows take new progress, so a late report cannot overwrite the size that
        // finishJob recorded.
        if (!ids.empty())
            conn.run("UPDATE copy_jobs SET copied_size = u.copied FROM unnest($1::text[], "
                     "$2::bigint[]) AS u(id, copied) WHERE copy_jobs.id = u.id AND state = $3",
                     {pgArray(ids), pgArray(sizes), kRunning});
        const auto r = conn.run("SELECT id FROM copy_jobs WHERE owner = $1 AND state = $2 AND "
                                "cancel_requested",
                                {owner, kRunning});
        std::vector<std::string> cancelled;
        for (int row = 0; row < r.rows(); ++row)
            cancelled.push_back(r.text(row, 0));
        return cancelled;
    });
}

// Besides closing this copy, prunes every user's copies that finished more than kKeepFinishedMs
// ago.
void PgStore::finishJob(const std::string& id, int state, int64_t copiedSize) {
    const int64_t now = nowMs();
    auto conn = pool_.acquire();
    // Only a running copy: one that another process already failed stays failed.
    conn->run("UPDATE copy_jobs SET state = $2, copied_size = $3, finished_ms = $4 WHERE id = $1 "
              "AND state = $5",
              {id, state, copiedSize, now, kRunning});
    conn->run("DELETE FROM copy_jobs WHERE state <> $1 AND finished_ms < $2",
              {kRunning, now - kKeepFinishedMs});
}

// The user_id filter makes another user's copy read as absent, the same as an unknown id.
std::optional<Store::JobRow> PgStore::jobRow(int64_t userId, const std::string& id) {
    auto conn = pool_.acquire();
    const auto r = conn->run("SELECT state, total_size, copied_size FROM copy_jobs WHERE id = $1 "
                             "AND user_id = $2",
                             {id, userId});
    if (r.empty())
        return std::nullopt;
    return JobRow{static_cast<int>(r.integer(0, 0)), r.integer(0, 1), r.integer(0, 2)};
}

// Sets the flag whatever the state and returns the state found. Only a running copy's owner sees
// the flag, at its next syncJobs. Returns nullopt when the id is not this user's.
std::optional<int> PgStore::cancelJob(int64_t userId, const std::string& id) {
    auto conn = pool_.acquire();
    const auto r = conn->run("UPDATE copy_jobs SET cancel_requested = true WHERE id = $1 AND "
                             "user_id = $2 RETURNING state",
                             {id, userId});
    if (r.empty())
        return std::nullopt;
    return static_cast<int>(r.integer(0, 0));
}

// Fails running copies whose owner has no process row seen at or after silentSinceMs, including
// owners whose row was already forgotten. Returns how many were failed. The forgetting runs after
// the update, within the same call.
int PgStore::failSilentJobs(int64_t silentSinceMs, int failedState) {
    const int64_t now = nowMs();
    auto conn = pool_.acquire();
    const auto r = conn->run("UPDATE copy_jobs SET state = $2, finished_ms = $3 WHERE state = $4 "
                             "AND owner NOT IN (SELECT owner FROM processes WHERE seen_ms >= $1)",
                             {silentSinceMs, failedState, now, kRunning});
    conn->run("DELETE FROM processes WHERE seen_ms < $1", {now - kForgetProcessesMs});
    return static_cast<int>(r.affected());
}

} // namespace zumoserver
