// Accounts and sessions of the store: password hashes, session tokens and their expiry.
#include "server/Secrets.h"
#include "server/SqliteStore.h"

#include <algorithm>

namespace zumoserver {

// Databases made before sessions expired have no "last used" time: they count from now.
void SqliteStore::migrateSessions() {
    std::lock_guard lock(mutex_);
    auto columns = db_.prepare("SELECT 1 FROM pragma_table_info('sessions') WHERE name = "
                               "'last_used'");
    if (!columns.step())
        db_.execScript("ALTER TABLE sessions ADD COLUMN last_used INTEGER NOT NULL DEFAULT 0");
    // The added column fills old rows with 0, and this turns each 0 into now: a row migrated at
    // 1,000,000 ms ends sessionIdleMs_ after that. It runs on every call, so a row still at 0 is
    // always caught.
    db_.prepare("UPDATE sessions SET last_used = ?1 WHERE last_used = 0").bind(1, nowMs()).run();
}

int64_t SqliteStore::upsertUser(const std::string& email, const std::string& password,
                                const std::string& screenName) {
    // The stored hash is read under the lock, which is then let go so the slow verify and hash do
    // not block other calls; the write takes it again.
    std::string stored;
    int64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        auto st = db_.prepare("SELECT id, password_hash FROM users WHERE email = ?1");
        st.bind(1, lowerAscii(email));
        if (st.step()) {
            id = st.columnInt(0);
            stored = st.columnText(1);
        }
    }
    // An empty hash means no such user, so a new user always gets a write.
    const bool same = !stored.empty() && verifyPassword(password, stored);
    if (same && !needsRehash(stored))
        return id;
    const std::string hash = hashPassword(password);
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    // On an existing email only password_hash changes, so the screen name passed in is kept only
    // for a new user; RETURNING gives the id either way.
    auto st =
        db_.prepare("INSERT INTO users (email, screenname, password_hash) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT(email) DO UPDATE SET password_hash = excluded.password_hash "
                    "RETURNING id");
    st.bind(1, lowerAscii(email)).bind(2, screenName).bind(3, hash);
    if (!st.step())
        throw SqliteError("upsert user returned no id");
    id = st.columnInt(0);
    st.reset();
    // A new password shuts out whoever signed in with the old one.
    if (!same)
        db_.prepare("DELETE FROM sessions WHERE user_id = ?1").bind(1, id).run();
    // The user write and the session delete commit together; when only the hash format changed,
    // the password is the same and sessions stay.
    tx.commit();
    return id;
}

std::optional<User> SqliteStore::findUserByEmail(const std::string& email) {
    std::lock_guard lock(mutex_);
    auto st = db_.prepare("SELECT id, email, screenname FROM users WHERE email = ?1");
    st.bind(1, lowerAscii(email));
    if (!st.step())
        return std::nullopt;
    return User{st.columnInt(0), st.columnText(1), st.columnText(2)};
}

std::optional<std::pair<std::string, User>> SqliteStore::login(const std::string& email,
                                                               const std::string& password) {
    // Like upsertUser, it reads under the lock, verifies without it, and writes under it again.
    User user;
    std::string stored;
    {
        std::lock_guard lock(mutex_);
        auto st =
            db_.prepare("SELECT id, email, screenname, password_hash FROM users WHERE email = ?1");
        st.bind(1, lowerAscii(email));
        if (st.step()) {
            user = User{st.columnInt(0), st.columnText(1), st.columnText(2)};
            stored = st.columnText(3);
        }
    }
    // The slow hash runs without the lock, and also for unknown accounts so that the answer
    // time does not tell which e-mail addresses exist.
    static const std::string unknownAccount = hashPassword("");
    // The comma drops the result of the dummy verify, so an unknown account is always refused
    // after the same work.
    const bool ok = stored.empty() ? (verifyPassword(password, unknownAccount), false)
                                   : verifyPassword(password, stored);
    if (!ok)
        return std::nullopt;
    const std::string rehashed = needsRehash(stored) ? hashPassword(password) : std::string();
    const std::string token = randomHex(32);
    const int64_t now = nowMs();
    std::lock_guard lock(mutex_);
    if (!rehashed.empty())
        db_.prepare("UPDATE users SET password_hash = ?1 WHERE id = ?2 AND password_hash = ?3")
            .bind(1, rehashed)
            .bind(2, user.id)
            .bind(3, stored)
            .run();
    // Idle sessions are pruned at each login: with now at 10,000,000 and sessionIdleMs_ at
    // 3,600,000, rows last used before 6,400,000 go.
    db_.prepare("DELETE FROM sessions WHERE last_used < ?1").bind(1, now - sessionIdleMs_).run();
    auto st = db_.prepare("INSERT INTO sessions (token_hash, user_id, created, last_used) VALUES "
                          "(?1, ?2, ?3, ?3)");
    // Only the SHA-256 of the token is kept; the plain token goes back to the caller alone.
    // created and last_used both take now.
    st.bind(1, sha256Hex(token)).bind(2, user.id).bind(3, now).run();
    return std::make_pair(token, user);
}

std::optional<SqliteStore::Session> SqliteStore::sessionLocked(const std::string& tokenHash) {
    // The join leaves out a session whose user row is gone.
    auto st = db_.prepare("SELECT u.id, u.email, u.screenname, s.last_used FROM sessions s JOIN "
                          "users u ON u.id = s.user_id WHERE s.token_hash = ?1");
    st.bind(1, tokenHash);
    if (!st.step())
        return std::nullopt;
    return Session{User{st.columnInt(0), st.columnText(1), st.columnText(2)}, st.columnInt(3)};
}

bool SqliteStore::useSessionLocked(const std::string& tokenHash, const Session& session,
                                   int64_t now) {
    // Ended deletes the row, Touch writes now as the last use, Live writes nothing.
    switch (sessionUse(session, now)) {
    case SessionUse::Ended:
        db_.prepare("DELETE FROM sessions WHERE token_hash = ?1").bind(1, tokenHash).run();
        return false;
    case SessionUse::Touch:
        db_.prepare("UPDATE sessions SET last_used = ?1 WHERE token_hash = ?2")
            .bind(1, now)
            .bind(2, tokenHash)
            .run();
        return true;
    case SessionUse::Live:
        return true;
    }
    return true;
}

std::optional<User> SqliteStore::userForToken(const std::string& token) {
    if (token.empty())
        return std::nullopt;
    const std::string hash = sha256Hex(token);
    // The time is taken before waiting for the lock.
    const int64_t now = nowMs();
    std::lock_guard lock(mutex_);
    auto session = sessionLocked(hash);
    if (!session || !useSessionLocked(hash, *session, now))
        return std::nullopt;
    return session->user;
}

SqliteStore::ContentRow SqliteStore::contentRow(const std::string& token,
                                                const std::string& deviceId,
                                                const std::string& serviceId, int64_t itemId) {
    if (token.empty())
        return {};
    const std::string hash = sha256Hex(token);
    const int64_t now = nowMs();
    std::lock_guard lock(mutex_);
    auto found = contentRowLocked(hash, deviceId, serviceId, itemId);
    // With no session found, the row goes back as contentRowLocked gave it; a found session that
    // has ended gives an empty row.
    if (found.session && !useSessionLocked(hash, *found.session, now))
        return {};
    return found.row;
}

} // namespace zumoserver
