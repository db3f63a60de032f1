// Web API calls against real HTTP and HTTPS servers on loopback.
#include "TestCert.h"
#include "client/HttpFailure.h"
#include "client/WebRequest.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <openssl/ssl.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// A server on a free loopback port, running on its own thread for the life of the object.
template <typename Server> class Running {
public:
    template <typename... Args>
    explicit Running(Args&&... args) : server(std::forward<Args>(args)...) {}
    void Start(const char* AHost = "127.0.0.1") {
        port = server.bind_to_any_port(AHost);
        thread = std::thread([this] { server.listen_after_bind(); });
        // stop() before the listener runs would be lost and leave the thread running.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Running() {
        server.stop();
        if (thread.joinable())
            thread.join();
    }
    QString Url(const char* path, const char* scheme = "http") const {
        return QString("%1://127.0.0.1:%2%3").arg(scheme).arg(port).arg(path);
    }
    Server server;
    int port = 0;
    std::thread thread;
};

// An HTTPS server with the certificate and key of these PEM files.
class RunningTls : public Running<httplib::SSLServer> {
public:
    RunningTls(const QString& ACert, const QString& AKey)
        : Running(ACert.toLocal8Bit().constData(), AKey.toLocal8Bit().constData()) {}
};

class HttpGetTest : public ::testing::Test {
protected:
    void SetUp() override {
        http.server.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            lastTarget = req.target;
            lastAgent = req.get_header_value("User-Agent");
            res.set_content("{\"ok\":\"caf\xc3\xa9\"}", "application/json");
        });
        // A request sent through a proxy names the whole URL.
        http.server.Get("http://service.invalid/echo",
                        [](const httplib::Request&, httplib::Response& res) {
                            res.set_content("{\"proxied\":1}", "application/json");
                        });
        http.server.Get("/port", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            ports.insert(req.remote_port);
            res.set_content("{}", "application/json");
        });
        http.server.Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("caf\xe9", "text/plain; charset=ISO-8859-1");
        });
        http.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{\"error\":\"nope\"}", "application/json");
        });
        http.server.Get("/busy", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content("{\"error\":\"busy\",\"message\":\"too many\\nat once\"}",
                            "application/json");
        });
        http.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/echo?from=moved");
        });
        http.server.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
        // An answer without end.
        http.server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json",
                                             [](size_t, httplib::DataSink& sink) {
                                                 static const std::string block(1 << 16, ' ');
                                                 return sink.write(block.data(), block.size());
                                             });
        });
        // An answer that trickles: one byte every 100 ms, 20 seconds in all.
        http.server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/json", [](size_t AOffset, httplib::DataSink& sink) {
                    if (AOffset >= 200) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return sink.write(" ", 1);
                });
        });
        http.Start();
    }
    std::string Target() {
        std::lock_guard lock(mutex);
        return lastTarget;
    }
    Running<httplib::Server> http;
    std::mutex mutex;
    std::string lastTarget, lastAgent;
    std::set<int> ports; // of the connections "/port" was asked on
    THostData noProxy;
};

TEST_F(HttpGetTest, BuildsTheQueryInListOrderAndLeavesEmptyValuesOut) {
    QString out;
    ASSERT_TRUE(HttpGet(http.Url("/echo"), nullptr, noProxy, out));
    EXPECT_EQ(Target(), "/echo");
    EXPECT_EQ(out, QString::fromUtf8("{\"ok\":\"caf\xc3\xa9\"}"));

    TStringListDef params;
    params.WriteString("b", "2");
    params.WriteString("a", "1");
    params.WriteString("empty", "");
    params.WriteString("name", FormEscape("x y@z"));
    ASSERT_TRUE(HttpGet(http.Url("/echo"), &params, noProxy, out));
    EXPECT_EQ(Target(), "/echo?b=2&a=1&name=x+y@z");
    std::lock_guard lock(mutex);
    EXPECT_EQ(lastAgent, UserAgent().toStdString());
}

TEST_F(HttpGetTest, CallsOneAfterAnotherShareAConnectionWhicheverThreadMakesThem) {
    http.server.set_keep_alive_max_count(100); // (the test server's own limit is 5 requests)
    QString out;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(HttpGet(http.Url("/port"), nullptr, noProxy, out));
    std::thread other([&] {
        QString answer;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(HttpGet(http.Url("/port"), nullptr, noProxy, answer));
    });
    other.join();
    std::lock_guard lock(mutex);
    EXPECT_EQ(ports.size(), 1u);
}

TEST_F(HttpGetTest, DecodesByTheDeclaredCharacterSet) {
    QString out;
    ASSERT_TRUE(HttpGet(http.Url("/latin1"), nullptr, noProxy, out));
    EXPECT_EQ(out, QString::fromUtf8("caf\xc3\xa9"));
}

TEST_F(HttpGetTest, FailuresGiveFalseAndLeaveTheOutTextAlone) {
    QString out = "untouched";
    EXPECT_FALSE(HttpGet(http.Url("/missing"), nullptr, noProxy, out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(HttpGet(http.Url("/loop"), nullptr, noProxy, out)); // more than 16 redirects
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(HttpGet(http.Url("/endless"), nullptr, noProxy, out)); // cut at 32 MiB
    EXPECT_EQ(out, "untouched");
    // A port nobody listens on: take one from a server that has stopped.
    int closedPort = 0;
    {
        Running<httplib::Server> gone;
        gone.Start();
        closedPort = gone.port;
    }
    EXPECT_FALSE(
        HttpGet(QString("http://127.0.0.1:%1/echo").arg(closedPort), nullptr, noProxy, out));
    EXPECT_EQ(out, "untouched");
}

// The reason of a failure names what failed and where, in words for the user.
TEST_F(HttpGetTest, FailuresSayWhy) {
    QString out;
    const auto reason = [&](const QString& AUrl, const THostData& AProxy = {}) {
        EXPECT_FALSE(HttpGet(AUrl, nullptr, AProxy, out)) << AUrl.toStdString();
        return LastHttpError().toStdString();
    };
    EXPECT_EQ(reason(http.Url("/missing")), "the service answered HTTP 404");
    EXPECT_EQ(reason(http.Url("/busy")), "the service answered HTTP 503: too many at once");
    int closedPort = 0;
    {
        Running<httplib::Server> gone;
        gone.Start();
        closedPort = gone.port;
    }
    EXPECT_EQ(reason(QString("http://127.0.0.1:%1/echo").arg(closedPort)),
              QString("the service at 127.0.0.1:%1 cannot be reached (connection refused)")
                  .arg(closedPort)
                  .toStdString());
    THostData deadProxy;
    deadProxy.Host = "127.0.0.1";
    deadProxy.Port = closedPort;
    deadProxy.Enabled = true;
    EXPECT_EQ(reason(http.Url("/echo"), deadProxy),
              QString("the proxy at 127.0.0.1:%1 cannot be reached (connection refused)")
                  .arg(closedPort)
                  .toStdString());
    EXPECT_TRUE(HttpGet(http.Url("/echo"), nullptr, noProxy, out));
    EXPECT_EQ(LastHttpError().toStdString(), "");
}

TEST(ServiceErrorMessage, OneShortPrintableLineOrNothing) {
    EXPECT_EQ(ServiceErrorMessage("{\"error\":\"x\",\"message\":\" no\\tsuch\\u0007 item \"}")
                  .toStdString(),
              "no such item");
    EXPECT_EQ(ServiceErrorMessage("<html>503</html>").toStdString(), "");
    EXPECT_EQ(ServiceErrorMessage("{\"message\":7}").toStdString(), "");
    const QString longOne = ServiceErrorMessage(QByteArray("{\"message\":\"") +
                                                QByteArray(500, 'a') + QByteArray("\"}"));
    EXPECT_EQ(longOne.size(), 200);
    EXPECT_TRUE(longOne.endsWith(QChar(0x2026)));
}

// However slowly an answer comes, the call ends by its deadline, and says so.
TEST_F(HttpGetTest, ATricklingAnswerEndsAtTheDeadline) {
    SetRequestDeadline(2);
    QString out = "untouched";
    EXPECT_FALSE(HttpGet(http.Url("/trickle"), nullptr, noProxy, out));
    const QString error = LastHttpError();
    SetRequestDeadline(60);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(error, "the service's answer did not arrive whole within 2 seconds");
}

TEST_F(HttpGetTest, FollowsRedirects) {
    QString out;
    ASSERT_TRUE(HttpGet(http.Url("/moved"), nullptr, noProxy, out));
    EXPECT_EQ(Target(), "/echo?from=moved");
}

TEST_F(HttpGetTest, HandsEveryCallToTheRequestLog) {
    std::vector<std::pair<QString, QString>> seen;
    SetHttpLogHook(
        [&](const QString& url, const QString& answer) { seen.emplace_back(url, answer); });
    QString out;
    TStringListDef params{"q=1"};
    HttpGet(http.Url("/echo"), &params, noProxy, out);
    HttpGet(http.Url("/missing"), nullptr, noProxy, out);
    SetHttpLogHook(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, http.Url("/echo?q=1"));
    EXPECT_EQ(seen[0].second, out);
    EXPECT_EQ(seen[1].second, "");
}

TEST_F(HttpGetTest, ProxyIsUsedOnlyWhenComplete) {
    // The "proxy" is the test server itself: a request through it arrives with the absolute URL.
    THostData proxy;
    proxy.Host = "127.0.0.1";
    proxy.Port = http.port;
    proxy.Enabled = true;
    QString out;
    ASSERT_TRUE(HttpGet("http://service.invalid/echo", nullptr, proxy, out));
    EXPECT_EQ(out, "{\"proxied\":1}");
    for (auto change : {+[](THostData& p) { p.Port = 0; }, +[](THostData& p) { p.Host.clear(); },
                        +[](THostData& p) { p.Enabled = false; }}) {
        THostData incomplete = proxy;
        change(incomplete);
        EXPECT_FALSE(HttpGet("http://service.invalid/echo", nullptr, incomplete, out));
    }
}

TEST(SslHandler, OnlyForLowerCaseHttpsUrls) {
    EXPECT_NE(UrlToSSLHandler("https://h/"), nullptr);
    EXPECT_EQ(UrlToSSLHandler("HTTPS://h/"), nullptr);
    EXPECT_EQ(UrlToSSLHandler("http://h/"), nullptr);
    EXPECT_TRUE(EnabledSSLLib());
}

TEST(HttpsGet, SelfSignedServerNeedsTheCASetting) {
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    ASSERT_TRUE(MakeSelfSignedCert(cert, key));
    RunningTls https(cert, key);
    https.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"secure\":1}", "application/json");
    });
    https.Start();
    THostData noProxy;
    QString out = "untouched";
    SetExtraCAFile(QString());
    EXPECT_FALSE(HttpGet(https.Url("/hello", "https"), nullptr, noProxy, out));
    EXPECT_EQ(out, "untouched");
    SetExtraCAFile(cert);
    EXPECT_TRUE(HttpGet(https.Url("/hello", "https"), nullptr, noProxy, out));
    EXPECT_EQ(out, "{\"secure\":1}");
    // The certificate names 127.0.0.1 and localhost only: a server at 127.0.0.2 with it is
    // refused.
    RunningTls elsewhere(cert, key);
    elsewhere.Start("127.0.0.2");
    EXPECT_FALSE(
        HttpGet(QString("https://127.0.0.2:%1/hello").arg(elsewhere.port), nullptr, noProxy, out));
    EXPECT_EQ(LastHttpError().toStdString(),
              QString("the certificate of the service at 127.0.0.2:%1 was refused (it does not "
                      "name 127.0.0.2)")
                  .arg(elsewhere.port)
                  .toStdString());
    SetExtraCAFile(QString());
    EXPECT_FALSE(HttpGet(https.Url("/hello", "https"), nullptr, noProxy, out));
    EXPECT_EQ(LastHttpError().toStdString(),
              QString("the certificate of the service at 127.0.0.1:%1 was refused "
                      "(self-signed certificate)")
                  .arg(https.port)
                  .toStdString());
}

// The certificates are read once for all connections; a CA file replaced on disk is read again
// for the next connection, and what it no longer holds is no longer trusted.
TEST(HttpsGet, ACAFileReplacedOnDiskIsReadAgain) {
    QTemporaryDir dir;
    const QString first = dir.filePath("first.pem"), second = dir.filePath("second.pem");
    const QString key1 = dir.filePath("key1.pem"), key2 = dir.filePath("key2.pem");
    ASSERT_TRUE(MakeSelfSignedCert(first, key1));
    ASSERT_TRUE(MakeSelfSignedCert(second, key2));
    const QString setting = dir.filePath("ca.pem");
    ASSERT_TRUE(QFile::copy(first, setting));
    const auto serve = [](Running<httplib::SSLServer>& AServer) {
        AServer.server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"secure\":1}", "application/json");
        });
        AServer.Start();
    };
    const auto get = [](const Running<httplib::SSLServer>& AServer) {
        QString out;
        return HttpGet(AServer.Url("/hello", "https"), nullptr, THostData(), out);
    };
    SetExtraCAFile(setting);
    RunningTls byFirst(first, key1);
    RunningTls bySecond(second, key2);
    serve(byFirst);
    serve(bySecond);
    EXPECT_TRUE(get(byFirst));
    EXPECT_FALSE(get(bySecond));

    // Replaced the way an editor or a package update replaces it: a new file renamed over it.
    const QString fresh = dir.filePath("fresh.pem");
    ASSERT_TRUE(QFile::copy(second, fresh));
    ASSERT_EQ(::rename(fresh.toLocal8Bit().constData(), setting.toLocal8Bit().constData()), 0);
    EXPECT_TRUE(get(bySecond));
    // A new connection to a server of the first certificate (the kept one is to the other port).
    RunningTls byFirstAgain(first, key1);
    serve(byFirstAgain);
    EXPECT_FALSE(get(byFirstAgain));
    SetExtraCAFile(QString());
}

// Kept connections of CA settings no longer in use give way: after the setting changed, calls
// under the new one keep their connection however many the earlier ones left idle.
TEST(HttpsGet, CallsUnderANewCASettingStillShareAConnection) {
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    ASSERT_TRUE(MakeSelfSignedCert(cert, key));
    RunningTls https(cert, key);
    std::mutex mutex;
    std::vector<int> ports;
    https.server.Get("/port", [&](const httplib::Request& req, httplib::Response& res) {
        const std::lock_guard lock(mutex);
        ports.push_back(req.remote_port);
        res.set_content("{}", "application/json");
    });
    // A thread for every connection kept, so that no call waits for an earlier one to time out.
    https.server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    https.Start();
    const auto get = [&] {
        QString out;
        return HttpGet(https.Url("/port", "https"), nullptr, THostData(), out);
    };
    // More settings, each naming the same certificate, than idle connections are kept.
    constexpr int kSettings = 9;
    for (int i = 0; i < kSettings; ++i) {
        const QString setting = dir.filePath(QString("ca-%1.pem").arg(i));
        ASSERT_TRUE(QFile::copy(cert, setting));
        SetExtraCAFile(setting);
        ASSERT_TRUE(get());
    }
    ASSERT_TRUE(get());
    SetExtraCAFile(QString());
    const std::lock_guard lock(mutex);
    ASSERT_EQ(ports.size(), size_t(kSettings + 1));
    EXPECT_EQ(ports[kSettings], ports[kSettings - 1]);
}

// A TLS session is resumed only by calls made under the extra CA file setting that its server's
// certificate was checked under: under another setting the certificate is checked again.
TEST(HttpsGet, ATlsSessionServesOnlyCallsOfTheCASettingItWasCheckedUnder) {
    QTemporaryDir dir;
    const QString certA = dir.filePath("a.pem"), keyA = dir.filePath("a-key.pem");
    const QString certB = dir.filePath("b.pem"), keyB = dir.filePath("b-key.pem");
    ASSERT_TRUE(MakeSelfSignedCert(certA, keyA));
    ASSERT_TRUE(MakeSelfSignedCert(certB, keyB));
    RunningTls byA(certA, keyA);
    RunningTls byB(certB, keyB);
    for (Running<httplib::SSLServer>* server : {&byA, &byB}) {
        // Every call opens a new connection, which may resume the session of an earlier one.
        server->server.set_keep_alive_max_count(1);
        server->server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"secure\":1}", "application/json");
        });
        server->Start();
    }
    const auto get = [](const Running<httplib::SSLServer>& AServer) {
        QString out;
        return HttpGet(AServer.Url("/hello", "https"), nullptr, THostData(), out);
    };
    const auto refusal = [](const Running<httplib::SSLServer>& AServer) {
        return QString("the certificate of the service at 127.0.0.1:%1 was refused "
                       "(self-signed certificate)")
            .arg(AServer.port)
            .toStdString();
    };

    SetExtraCAFile(certA);
    // Calls of several threads at once, each making several in turn (each on a new connection).
    std::atomic<int> succeeded = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 3; ++i)
                succeeded += get(byA) ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(succeeded, 12);
    ASSERT_GT(SSL_CTX_sess_hits(byA.server.ssl_context()), 0)
        << "no session was resumed: the calls below would show nothing";

    SetExtraCAFile(certB);
    EXPECT_FALSE(get(byA));
    EXPECT_EQ(LastHttpError().toStdString(), refusal(byA));
    EXPECT_TRUE(get(byB));
    SetExtraCAFile(certA);
    EXPECT_FALSE(get(byB));
    EXPECT_EQ(LastHttpError().toStdString(), refusal(byB));
    EXPECT_TRUE(get(byA));
    SetExtraCAFile(QString());
    EXPECT_FALSE(get(byA));
    EXPECT_EQ(LastHttpError().toStdString(), refusal(byA));
}

} // namespace
