// Accounts and sessions of the PostgreSQL store: every process sees a session as soon as it
// is opened, and its expiry is the database's.
#include "server/PgStore.h"
#include "server/Secrets.h"

namespace zumoserver {

namespace {

// Expects id, email and screen name in columns 0 to 2; every query here that reads a user selects
// them first and in that order.
User readUser(const PgResult& r, int row) {
    return User{r.integer(row, 0), r.text(row, 1), r.text(row, 2)};
}

} // namespace

int64_t PgStore::upsertUser(const std::string& email, const std::string& password,
                            const std::string& screenName) {
    // The stored hash is read in its own block so the connection goes back to the pool before the
    // slow hash work below.
    std::string stored;
    int64_t id = 0;
    {
        auto conn = pool_.acquire();
        const auto r =
            conn->run("SELECT id, password_hash FROM users WHERE email = $1", {lowerAscii(email)});
        if (!r.empty()) {
            id = r.integer(0, 0);
            stored = r.text(0, 1);
        }
    }
    // False for an unknown e-mail, since no stored hash was read, so a new account always goes on
    // to the insert.
    const bool same = !stored.empty() && verifyPassword(password, stored);
    // Same password with a current hash: nothing to write, and the existing id is returned.
    if (same && !needsRehash(stored))
        return id;
    const std::string hash = hashPassword(password);
    return pool_.transact(PgIsolation::ReadCommitted, [&](PgConnection& conn) {
        // For an existing e-mail only the hash is replaced; the screen name given here is used
        // only when the row is new.
        const auto r =
            conn.run("INSERT INTO users (email, screenname, password_hash) VALUES ($1, $2, $3) "
                     "ON CONFLICT (email) DO UPDATE SET password_hash = excluded.password_hash "
                     "RETURNING id",
                     {lowerAscii(email), screenName, hash});
        const int64_t user = r.integer(0, 0);
        // A new password shuts out whoever signed in with the old one.
        if (!same)
            conn.run("DELETE FROM sessions WHERE user_id = $1", {user});
        return user;
    });
}

std::optional<User> PgStore::findUserByEmail(const std::string& email) {
    auto conn = pool_.acquire();
    const auto r =
        conn->run("SELECT id, email, screenname FROM users WHERE email = $1", {lowerAscii(email)});
    if (r.empty())
        return std::nullopt;
    return readUser(r, 0);
}

std::optional<std::pair<std::string, User>> PgStore::login(const std::string& email,
                                                           const std::string& password) {
    User user;
    std::string stored;
    {
        auto conn = pool_.acquire();
        const auto r =
            conn->run("SELECT id, email, screenname, password_hash FROM users WHERE email = $1",
                      {lowerAscii(email)});
        if (!r.empty()) {
            user = readUser(r, 0);
            stored = r.text(0, 3);
        }
    }
    // The slow hash runs without a connection, and also for unknown accounts so that the
    // answer time does not tell which e-mail addresses exist.
    static const std::string unknownAccount = hashPassword("");
    // The comma operator runs the check against the hash of an empty password, drops its result
    // and yields false.
    const bool ok = stored.empty() ? (verifyPassword(password, unknownAccount), false)
                                   : verifyPassword(password, stored);
    if (!ok)
        return std::nullopt;
    // An empty string here means no rehash is needed, and the update inside the transaction is
    // skipped.
    const std::string rehashed = needsRehash(stored) ? hashPassword(password) : std::string();
    const std::string token = randomHex(32);
    const int64_t now = nowMs();
    pool_.transact(PgIsolation::ReadCommitted, [&](PgConnection& conn) {
        if (!rehashed.empty())
            conn.run("UPDATE users SET password_hash = $1 WHERE id = $2 AND password_hash = $3",
                     {rehashed, user.id, stored});
        // Each sign-in also clears idle sessions of every user, not only this one.
        conn.run("DELETE FROM sessions WHERE last_used < $1", {now - sessionIdleMs_});
        // Only the SHA-256 of the token is kept; the raw token goes only to the caller.
        conn.run("INSERT INTO sessions (token_hash, user_id, created, last_used) VALUES "
                 "($1, $2, $3, $3)",
                 {sha256Hex(token), user.id, now});
    });
    return std::make_pair(token, user);
}

bool PgStore::useSession(PgConnection& conn, const std::string& tokenHash, int64_t lastUsed,
                         int64_t now) {
    // Ended deletes the row and refuses; Touch moves last_used forward; Live writes nothing.
    switch (sessionUse(lastUsed, now, sessionIdleMs_)) {
    case SessionUse::Ended:
        conn.run("DELETE FROM sessions WHERE token_hash = $1", {tokenHash});
        return false;
    case SessionUse::Touch:
        // The later time wins when processes touch it together.
        conn.run("UPDATE sessions SET last_used = GREATEST(last_used, $1) WHERE token_hash = $2",
                 {now, tokenHash});
        return true;
    case SessionUse::Live:
        return true;
    }
    // Reached only if sessionUse returns a value outside the three cases.
    return true;
}

std::optional<User> PgStore::userForToken(const std::string& token) {
    if (token.empty())
        return std::nullopt;
    const std::string hash = sha256Hex(token);
    const int64_t now = nowMs();
    auto conn = pool_.acquire();
    const auto r = conn->run("SELECT u.id, u.email, u.screenname, s.last_used FROM sessions s "
                             "JOIN users u ON u.id = s.user_id WHERE s.token_hash = $1",
                             {hash});
    // last_used is read from column 3; the session check may delete or touch the row before the
    // user is returned.
    if (r.empty() || !useSession(*conn, hash, r.integer(0, 3), now))
        return std::nullopt;
    return readUser(r, 0);
}

Store::ContentRow PgStore::contentRow(const std::string& token, const std::string& deviceId,
                                      const std::string& serviceId, int64_t itemId) {
    if (token.empty())
        return {};
    const std::string hash = sha256Hex(token);
    const int64_t now = nowMs();
    auto conn = pool_.acquire();
    // One statement rather than one for each part: each is a round trip to the database.
    const auto r = conn->run(
        "SELECT u.id, u.email, u.screenname, s.last_used, "
        "v.id, v.device_id, v.name, v.type, v.onlan, v.capacity, "
        "i.id, i.service_id, i.parent_id, i.name, i.is_dir, i.size, i.ctime, i.mtime, i.origtime, "
        "i.pictures FROM sessions s JOIN users u ON u.id = s.user_id "
        "LEFT JOIN devices d ON d.id = $2 AND d.user_id = u.id "
        "LEFT JOIN services v ON v.id = $3 AND v.device_id = d.id "
        "LEFT JOIN items i ON i.id = $4 AND i.service_id = v.id "
        "WHERE s.token_hash = $1",
        {hash, deviceId, serviceId, itemId});
    ContentRow found;
    // An unknown token or an ended session gives a ContentRow with no user, service or item set.
    if (r.empty() || !useSession(*conn, hash, r.integer(0, 3), now))
        return found;
    found.user = readUser(r, 0);
    // Column 4 is null when the device is not this user's or the service is not on that device;
    // the item is then null too, since its join needs the service.
    if (!r.isNull(0, 4))
        found.service = readService(r, 0, 4);
    if (!r.isNull(0, 10))
        found.item = readItem(r, 0, 10);
    return found;
}

} // namespace zumoserver
