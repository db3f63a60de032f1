// The session token and the proxy password in the desktop's keyring: a gnome-keyring-daemon on
// the test's own session bus (unlocked with a known password), the move of a token the settings
// file still holds, the settings file without secrets, `zumo`'s store being the window's, and the
// settings file as before (with one notice) while no keyring runs.
#include "ChildProcess.h"
#include "TestSupport.h"
#include "cli/lib/CliSignin.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoSecretStore.h"
#include "common/IniFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zumotest {
namespace {

class Keyring : public ::testing::Test {
protected:
    void SetUp() override {
        daemon_ = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (daemon_.isEmpty())
            GTEST_SKIP() << "gnome-keyring-daemon is not installed (scripts/install-deps "
                            "installs gnome-keyring)";
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no private session bus (ctest runs this under dbus-run-session)";
        ASSERT_FALSE(KeyringAvailable()) << "a keyring already runs on this bus";
        SetSecretFallbackNotice([this](const QString& AText) { notices_ << AText; });
    }
    void TearDown() override { SetSecretFallbackNotice({}); }

    QString Ini() const { return dir_.filePath("zumoviewer.ini"); }
    QString KeyringFolder() const { return dir_.filePath("data/keyrings"); }

    // The daemon with its files in the test's folder, its login keyring made (or unlocked) with
    // a known password.
    void StartDaemon() {
        // The password on its standard input; the shell becomes the daemon (so that stopping
        // the process stops the daemon).
        QFile password(dir_.filePath("password"));
        ASSERT_TRUE(password.open(QIODevice::WriteOnly));
        password.write("test-keyring-password");
        password.close();
        const QString script =
            QStringLiteral("exec '%1' --foreground --unlock --components=secrets < '%2'")
                .arg(daemon_, password.fileName());
        QDir().mkpath(dir_.filePath("run"));
        QFile::setPermissions(dir_.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(keyring_.spawn(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script},
                                   {.outFile = dir_.filePath("keyring.out"),
                                    .errFile = dir_.filePath("keyring.err"),
                                    .environment = {"HOME=" + dir_.filePath("home"),
                                                    "XDG_DATA_HOME=" + dir_.filePath("data"),
                                                    "XDG_RUNTIME_DIR=" + dir_.filePath("run")}}));
        ASSERT_TRUE(waitFor([] { return KeyringAvailable(); }, std::chrono::seconds(30)))
            << ReadErr().toStdString();
    }
    QString ReadErr() const {
        QFile file(dir_.filePath("keyring.err"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Whether any file of the keyring's folder holds ABytes as they are.
    bool KeyringFilesHold(const QByteArray& ABytes) const {
        QDirIterator it(KeyringFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(ABytes))
                return true;
        }
        return false;
    }

    QTemporaryDir dir_;
    QString daemon_;
    ChildProcess keyring_;
    QStringList notices_;
};

TEST_F(Keyring, SecretsMoveIntoTheKeyringAndStayInTheFileWithoutOne) {
    const QString token = QStringLiteral("token-4f1c9a77e2");
    const QString password = QStringLiteral("proxy-pass-8d2e");

    // No keyring: the file keeps the token as before, and says so once.
    ASSERT_TRUE(WriteCliStoredToken(Ini(), token));
    ASSERT_TRUE(WriteCliStoredToken(Ini(), token));
    EXPECT_EQ(TIniFile(Ini()).ReadString("Signin", "Valtoken", ""), token);
    EXPECT_EQ(ReadCliStoredSignin(Ini()).Valtoken, token);
    EXPECT_EQ(notices_, QStringList{SecretFallbackText()});
    {
        TZumoFileSystem4 fs(Ini());
        THostData proxy = fs.Proxy();
        proxy.Host = "proxy.test";
        proxy.Pass = password;
        fs.SetProxy(proxy);
        ASSERT_TRUE(fs.SaveProperty());
    }
    EXPECT_EQ(TIniFile(Ini()).ReadString("Proxy", "Password", ""), password);
    ASSERT_TRUE(OpenSecretStore(Ini())); // nothing to move to
    EXPECT_EQ(TIniFile(Ini()).ReadString("Signin", "Valtoken", ""), token);

    // A keyring runs: at the next start both move there and leave the file.
    StartDaemon();
    ASSERT_TRUE(OpenSecretStore(Ini()));
    {
        const TIniFile ini(Ini());
        EXPECT_FALSE(ini.ValueExists("Signin", "Valtoken"));
        EXPECT_FALSE(ini.ValueExists("Proxy", "Password"));
        EXPECT_EQ(ini.ReadInteger("Signin", "Type", -1), 2); // what is kept stays as chosen
        EXPECT_EQ(ini.ReadString("Proxy", "Host", ""), "proxy.test");
    }
    EXPECT_EQ(ReadCliStoredSignin(Ini()).Valtoken, token);
    EXPECT_EQ(TZumoFileSystem4(Ini()).Proxy().Pass, password);
    // Kept by the daemon in its own (encrypted) file, not in clear.
    EXPECT_FALSE(QDir(KeyringFolder()).isEmpty());
    EXPECT_FALSE(KeyringFilesHold(token.toUtf8()));
    EXPECT_FALSE(KeyringFilesHold(password.toUtf8()));

    // A new token goes to the keyring only; logging out removes it there too.
    ASSERT_TRUE(WriteCliStoredToken(Ini(), "token-second"));
    EXPECT_FALSE(TIniFile(Ini()).ValueExists("Signin", "Valtoken"));
    EXPECT_EQ(ReadCliStoredSignin(Ini()).Valtoken, "token-second");
    // Another settings file has secrets of its own.
    EXPECT_EQ(ReadCliStoredSignin(dir_.filePath("other.ini")).Valtoken, "");
    ASSERT_TRUE(DeleteCliStoredToken(Ini()));
    EXPECT_EQ(ReadCliStoredSignin(Ini()).Valtoken, "");
    EXPECT_EQ(notices_.size(), 1);

    // The keyring gone: the settings file alone, as before.
    keyring_.stop();
    ASSERT_TRUE(waitFor([] { return !KeyringAvailable(); }));
    ASSERT_TRUE(WriteCliStoredToken(Ini(), token));
    EXPECT_EQ(TIniFile(Ini()).ReadString("Signin", "Valtoken", ""), token);
    EXPECT_EQ(notices_.size(), 1); // said once in a run
}

} // namespace
} // namespace zumotest
