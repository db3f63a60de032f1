// Signing in and out against the local service, and against answers it would never give.
#include "E2EFixture.h"
#include "TestCert.h"
#include "client/WebRequest.h"

#include <QDir>
#include <QFileInfo>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace zumotest {
namespace {

class SignIn : public E2ETest {};

// Signs in with the demo account's password and checks that the client ends up enabled, with a
// token, the demo email and a screen name, and with its cache in a new folder below the base cache
// folder.
TEST_F(SignIn, WithPasswordCreatesThePrivateUserCache) {
    auto fs = NewClient();
    const QString base = fs->CacheDirectory();
    ASSERT_TRUE(fs->SignIn(Server().demoEmail(), Server().demoPassword()));
    EXPECT_TRUE(fs->Enabled());
    EXPECT_FALSE(fs->Valtoken().isEmpty());
    EXPECT_EQ(fs->Email(), Server().demoEmail());
    EXPECT_FALSE(fs->ScreenName().isEmpty());
    EXPECT_TRUE(fs->CacheDirectory().startsWith(base + "/"));
    const QFileInfo cache(fs->CacheDirectory());
    EXPECT_TRUE(cache.isDir());
    // In Qt's permission flags, 0x0077 covers the group and other read, write and execute bits, so
    // the user cache must be open to its owner only.
    EXPECT_EQ(int(cache.permissions() & 0x0077), 0);
    // Signing in again is refused while signed in.
    EXPECT_FALSE(fs->SignIn(Server().demoEmail(), Server().demoPassword()));
    // A token sign-in is refused the same way as a second password sign-in while the client is
    // signed in.
    EXPECT_FALSE(fs->SignIn(fs->Valtoken()));
}

// Covers a wrong password, an unknown email, an empty password, an empty email, a malformed token
// and a blank token; none of them may enable the client or leave a token behind.
TEST_F(SignIn, FailuresLeaveTheClientSignedOut) {
    auto fs = NewClient();
    EXPECT_FALSE(fs->SignIn(Server().demoEmail(), "wrong password"));
    EXPECT_FALSE(fs->SignIn("nobody@zumo.test", Server().demoPassword()));
    EXPECT_FALSE(fs->SignIn(Server().demoEmail(), ""));
    EXPECT_FALSE(fs->SignIn("", Server().demoPassword()));
    EXPECT_FALSE(fs->SignIn("not-a-token"));
    EXPECT_FALSE(fs->SignIn("   "));
    EXPECT_FALSE(fs->Enabled());
    EXPECT_TRUE(fs->Valtoken().isEmpty());
}

TEST_F(SignIn, WithAKeptTokenAndSignOut) {
    QString token;
    QString userCache;
    {
        auto first = SignedInClient();
        token = first->Valtoken();
        userCache = first->CacheDirectory();
    }
    auto fs = NewClient();
    ASSERT_TRUE(fs->SignIn(token));
    EXPECT_EQ(fs->Valtoken(), token);
    EXPECT_EQ(fs->Email(), Server().demoEmail());
    EXPECT_EQ(fs->CacheDirectory(), userCache);

    // The marker makes the cache folder non-empty, so the check after sign-out shows that the
    // folder is removed together with its contents.
    QFile marker(userCache + "/marker");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    ASSERT_TRUE(fs->SignOut());
    EXPECT_FALSE(fs->Enabled());
    EXPECT_FALSE(QFileInfo::exists(userCache));
    EXPECT_EQ(fs->Email(), Server().demoEmail()); // kept after sign-out
    // A second sign-out fails because the client is already signed out.
    EXPECT_FALSE(fs->SignOut());
}

// While the service answers every request with 503, the sign-in fails. Once the faults are
// cleared, the same client signs in, so the failed attempt left no state in the way.
TEST_F(SignIn, ServiceThatStopsAnsweringFailsTheSignIn) {
    auto fs = NewClient();
    ZumoServerProcess::Faults faults;
    faults.status = 503;
    ASSERT_TRUE(Server().setFaults(faults));
    EXPECT_FALSE(fs->SignIn(Server().demoEmail(), Server().demoPassword()));
    Server().clearFaults();
    EXPECT_TRUE(fs->SignIn(Server().demoEmail(), Server().demoPassword()));
}

// A service of our own making, for answers the real one never gives.
class OddService : public ::testing::Test {
protected:
    // Makes a self-signed certificate and serves the two sign-in endpoints over TLS on a free
    // loopback port. It then writes an ini file that points the client at that port and trusts
    // this certificate.
    void SetUp() override {
        ASSERT_TRUE(MakeSelfSignedCert(dir.filePath("c.pem"), dir.filePath("k.pem")));
        server =
            std::make_unique<httplib::SSLServer>(dir.filePath("c.pem").toLocal8Bit().constData(),
                                                 dir.filePath("k.pem").toLocal8Bit().constData());
        server->Get("/svc/api/loginUser", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(Answer(loginAnswer), "application/json");
        });
        server->Get("/svc/api/getUser", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(Answer(userAnswer), "application/json");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        // Waits until the listener is running, so the first request from a test cannot arrive
        // before the server accepts connections.
        while (!server->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QFile ini(dir.filePath("z.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QString("[Network]\nDefaultHost=127.0.0.1:%1\nCAFile=%2\nFullSSL=1\n"
                          "CacheFolderType=2\nSelectCacheFolder=%3\n")
                      .arg(port)
                      .arg(dir.filePath("c.pem"), dir.path())
                      .toUtf8());
    }
    // The server is stopped before the join because listen_after_bind blocks its thread until
    // then.
    void TearDown() override {
        server->stop();
        thread.join();
        SetExtraCAFile(QString());
    }
    QTemporaryDir dir;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    // The server's threads read the answers while the test sets them.
    std::string Answer(const std::string& AText) {
        std::lock_guard lock(answerMutex);
        return AText;
    }
    void SetAnswer(std::string& AText, const char* AValue) {
        std::lock_guard lock(answerMutex);
        AText = AValue;
    }
    std::mutex answerMutex;
    std::string loginAnswer, userAnswer;
};

// The answers are a blank token, a missing token, a non-JSON body and a JSON array. Each is tried
// on a fresh client, so one failure cannot affect the next attempt.
TEST_F(OddService, BlankOrMissingTokenAndNonJsonAnswersFail) {
    for (const char* answer : {R"({"valtoken":"   ","user":{"email":"a@b"}})", R"({"user":{}})",
                               "not json", R"(["valtoken"])"}) {
        SetAnswer(loginAnswer, answer);
        TZumoFileSystem4 fs(dir.filePath("z.ini"));
        EXPECT_FALSE(fs.SignIn("a@b", "pw")) << answer;
        EXPECT_FALSE(fs.Enabled());
    }
    SetAnswer(loginAnswer, R"({"valtoken":"  tok  ","user":{"email":"a@b","screenname":"A"}})");
    TZumoFileSystem4 fs(dir.filePath("z.ini"));
    ASSERT_TRUE(fs.SignIn("a@b", "pw"));
    // The token is accepted with its surrounding spaces trimmed: "  tok  " becomes "tok".
    EXPECT_EQ(fs.Valtoken(), "tok");
    EXPECT_EQ(fs.ScreenName(), "A");
}

// A token sign-in reads the user from getUser, and an answer without an email fails the sign-in.
// The same client then succeeds once the answer has an email.
TEST_F(OddService, TokenSignInNeedsTheUsersEmail) {
    SetAnswer(userAnswer, R"({"user":{"screenname":"No Mail"}})");
    TZumoFileSystem4 fs(dir.filePath("z.ini"));
    EXPECT_FALSE(fs.SignIn("tok"));
    EXPECT_EQ(fs.ScreenName(), "No Mail"); // taken even though the sign-in fails
    SetAnswer(userAnswer, R"({"user":{"email":"a@b","screenname":"A"}})");
    EXPECT_TRUE(fs.SignIn("tok"));
    EXPECT_EQ(fs.Valtoken(), "tok");
}

} // namespace
} // namespace zumotest
