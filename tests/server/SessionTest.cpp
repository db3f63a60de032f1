// Sessions end: after a time without use, and when the account gets another password.
// Passwords are stored with a current hash, and the demo password need not be on the command
// line.
#include "ServerTestSupport.h"

#include "server/Sqlite.h"

#include <QFile>
#include <openssl/evp.h>

namespace servertest {
namespace {

class SessionTest : public KeptDataTest {
protected:
    static int userStatus(const std::string& token) {
        return httpGet(api("getUser", "valtoken=" + token)).status;
    }
    // The status of a content GET of the file `id` with the session `token`.
    static int contentStatus(const std::string& token, const std::string& id) {
        return httpGet(base() + "/svc/files/" + token + "/" + deviceId_ + "/" + serviceId_ + "/" +
                       id)
            .status;
    }
    // Moves the last use of every session `ms` into the past.
    static void ageSessions(int64_t ms) {
        zumoserver::SqliteDatabase db(databasePath());
        db.prepare("UPDATE sessions SET last_used = last_used - ?1").bind(1, ms).run();
    }
    static std::string storedHash() {
        zumoserver::SqliteDatabase db(databasePath());
        auto st = db.prepare("SELECT password_hash FROM users WHERE email = 'demo@zumo.test'");
        return st.step() ? st.columnText(0) : std::string();
    }
    // A hash as an older build stored it: PBKDF2-HMAC-SHA256 with 120,000 iterations.
    static std::string oldHash(const std::string& password) {
        const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        unsigned char hash[32];
        PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt,
                          120000, EVP_sha256(), sizeof hash, hash);
        auto hex = [](const unsigned char* data, size_t size) {
            return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))
                .toHex()
                .toStdString();
        };
        return "pbkdf2-sha256$120000$" + hex(salt, sizeof salt) + "$" + hex(hash, sizeof hash);
    }
};

TEST_F(SessionTest, UnusedSessionEnds) {
    struct Case {
        QStringList args;
        int64_t idleMs; // the setting
    };
    const Case cases[] = {{{}, int64_t(30) * 24 * 3600 * 1000}, {{"--session-idle", "60"}, 60000}};
    for (const Case& c : cases) {
        restart({.args = c.args});
        const std::string readme = childId("0", "Readme.txt");
        // Time passes by moving the last use back (the running server shares the database).
        ageSessions(c.idleMs - 5000);
        EXPECT_EQ(userStatus(token_), 200);
        ageSessions(c.idleMs - 5000); // counted from the use just now: still live
        EXPECT_EQ(userStatus(token_), 200);
        ageSessions(c.idleMs - 5000); // a content request is a use as well
        EXPECT_EQ(contentStatus(token_, readme), 200);
        ageSessions(c.idleMs - 5000);
        EXPECT_EQ(userStatus(token_), 200);
        ageSessions(c.idleMs + 1000);
        EXPECT_EQ(contentStatus(token_, readme), 401);
        EXPECT_EQ(userStatus(token_), 401);
        ageSessions(-c.idleMs); // an ended session stays ended
        EXPECT_EQ(userStatus(token_), 401);
        EXPECT_EQ(login("zumo-demo").status, 200);
    }
}

TEST_F(SessionTest, AnotherPasswordEndsTheSessionsTheSameOneKeepsThem) {
    restart();
    const std::string first = token_;
    const QTemporaryDir secrets;
    const QString file = secrets.filePath(QStringLiteral("password"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("second pass\n");
    }
    restart({.args = {"--demo-password-file", file}, .password = "second pass"});
    EXPECT_EQ(userStatus(first), 401);
    EXPECT_EQ(login("zumo-demo").status, 401);
    const std::string second = token_;
    restart({.environment = {"ZUMO_DEMO_PASSWORD=second pass"}, .password = "second pass"});
    EXPECT_EQ(userStatus(second), 200);
    restart(); // the default password again
    EXPECT_EQ(userStatus(second), 401);
}

TEST_F(SessionTest, WeakHashIsMadeAnewAtTheNextLogin) {
    server().stop();
    {
        zumoserver::SqliteDatabase db(databasePath());
        db.prepare("UPDATE users SET password_hash = ?1 WHERE email = 'demo@zumo.test'")
            .bind(1, oldHash("zumo-demo"))
            .run();
    }
    restart({.demo = false}); // signs in with the old hash
    server().stop();
    EXPECT_EQ(storedHash().rfind("pbkdf2-sha256$600000$", 0), 0u) << storedHash();
    restart({.demo = false});
    EXPECT_EQ(userStatus(token_), 200);
}

} // namespace
} // namespace servertest
