/*
 * Starts one demo server for each test suite and checks before each test that it is still running,
 * clearing faults a previous test injected. Clients are built from a settings file written into
 * the test's temporary folder, pointing host, CA file and cache folder at the server and that
 * folder. Extra settings are appended after the network section.
 */
#include "E2EFixture.h"

#include <QDir>
#include <QFile>

namespace zumotest {

ZumoServerProcess* E2ETest::server_ = nullptr;

void E2ETest::SetUpTestSuite() {
    server_ = new ZumoServerProcess({.demo = true});
    ASSERT_TRUE(server_->start()) << server_->logText().toStdString();
}

void E2ETest::TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
}

void E2ETest::SetUp() {
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(server_->isRunning()) << server_->logText().toStdString();
    // Faults set through setFaults in one test must not reach the next test.
    server_->clearFaults();
}

std::unique_ptr<TZumoFileSystem4> E2ETest::NewClient(const QByteArray& extraIni) {
    QDir().mkpath(CacheBase());
    QFile ini(IniPath());
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ini.write(QString("[Network]\nDefaultHost=%1\nCAFile=%2\nCacheFolderType=2\n"
                          "SelectCacheFolder=%3\n")
                      .arg(server_->host(), server_->caFile(), CacheBase())
                      .toUtf8());
        ini.write(extraIni);
        ini.close();
    }
    return std::make_unique<TZumoFileSystem4>(IniPath());
}

std::unique_ptr<TZumoFileSystem4> E2ETest::SignedInClient(const QByteArray& extraIni) {
    auto fs = NewClient(extraIni);
    // EXPECT rather than ASSERT: a failed sign-in still returns the client, and the caller's own
    // checks then fail.
    EXPECT_TRUE(fs->SignIn(server_->demoEmail(), server_->demoPassword()))
        << server_->logText().toStdString();
    return fs;
}

} // namespace zumotest
