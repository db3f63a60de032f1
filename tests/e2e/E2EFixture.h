#pragma once
// A zumoserver with demo data and a client whose settings point at it, its caches in a private
// temporary folder.
#include "ZumoServerProcess.h"
#include "client/ZumoFileSystem4.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zumotest {

class E2ETest : public ::testing::Test {
protected:
    // One demo server for all tests of a suite (starting one costs a moment).
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static ZumoServerProcess& Server() { return *server_; }

    void SetUp() override;
    // A client on a fresh settings file aimed at the server; extraIni is appended to the file.
    std::unique_ptr<TZumoFileSystem4> NewClient(const QByteArray& extraIni = {});
    // NewClient, signed in as the demo user.
    std::unique_ptr<TZumoFileSystem4> SignedInClient(const QByteArray& extraIni = {});
    QString IniPath() const { return dir_.filePath("zumoviewer.ini"); }
    QString CacheBase() const { return dir_.filePath("cache"); }

    QTemporaryDir dir_;

private:
    static ZumoServerProcess* server_;
};

} // namespace zumotest
