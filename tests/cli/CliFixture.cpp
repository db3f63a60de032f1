/*
 * Runs the `zumo` program against one zumoserver shared by every test of a suite. The server is
 * started in demo mode before the suite and deleted after it, and each test writes a fresh
 * settings file that points at that server, its CA file and the test's own folder. Run and Start
 * launch the program with `--config` and an environment built by Environment, which gives the
 * program a private home. ExpectFailure checks the exit code and the single error line.
 */
#include "CliFixture.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace zumotest {

// Null outside a running suite, and shared by every test in it.
ZumoServerProcess* CliFixture::server_ = nullptr;

void CliFixture::SetUpTestSuite() {
    server_ = new ZumoServerProcess({.demo = true});
    ASSERT_TRUE(server_->start()) << server_->logText().toStdString();
}

void CliFixture::TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
}

void CliFixture::SetUp() {
    // The server is shared, so faults set by an earlier test would otherwise carry over into this
    // one.
    ASSERT_TRUE(server_->clearFaults());
    ASSERT_TRUE(QDir().mkpath(Home()));
    QFile file(Ini());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening with WriteOnly truncates the file, so each test starts from these values alone.
    file.write(QString("[Network]\nDefaultHost=%1\nCAFile=%2\nCacheFolderType=2\n"
                       "SelectCacheFolder=%3\n")
                   .arg(server_->host(), server_->caFile(), dir_.path())
                   .toUtf8());
}

QProcessEnvironment CliFixture::Environment(const QString& password,
                                            const QProcessEnvironment& extraEnv) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited password is dropped so that only the password passed in applies.
    env.remove("ZUMO_PASSWORD");
    env.remove("ZUMO_TIME_SCALE"); // the program's own waits, unless a test asks otherwise
    if (!password.isEmpty())
        env.insert("ZUMO_PASSWORD", password);
    env.insert("HOME", Home());
    env.insert("XDG_DATA_HOME", Home() + "/.local/share");
    env.insert("XDG_CACHE_HOME", Home() + "/.cache");
    env.insert("XDG_CONFIG_HOME", Home() + "/.config");
    // The extras are inserted last, so they override the home paths and can set ZUMO_TIME_SCALE
    // again.
    env.insert(extraEnv);
    return env;
}

void CliFixture::Start(QProcess& process, const QStringList& args,
                       const QProcessEnvironment& extraEnv) {
    process.setProcessEnvironment(Environment(QString(), extraEnv));
    process.start(binaryDir() + "/cli/zumo", QStringList{"--config", Ini()} + args);
    // With stdin closed, the program sees end of input straight away.
    if (process.waitForStarted(20000))
        process.closeWriteChannel();
}

CliResult CliFixture::Run(const QStringList& args, const QString& password, const QByteArray& input,
                          const QProcessEnvironment& extraEnv) {
    QProcess process;
    process.setProcessEnvironment(Environment(password, extraEnv));
    process.start(binaryDir() + "/cli/zumo", QStringList{"--config", Ini()} + args);
    CliResult result;
    // If the program did not start within 20 s, the result keeps code -1 and empty output.
    if (!process.waitForStarted(20000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    // A run that hangs for more than 120 s is killed, and a killed or crashed run reports code -1.
    if (!process.waitForFinished(120000))
        process.kill();
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void CliFixture::Login() {
    const CliResult r = Run({"login", server_->demoEmail()}, server_->demoPassword());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
}

void CliFixture::ExpectFailure(const CliResult& r, int code, const QString& text) {
    EXPECT_EQ(r.code, code);
    // The trimmed error stream must split into exactly one line.
    const QStringList lines = r.err.trimmed().split('\n');
    EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
    EXPECT_TRUE(lines.value(0).startsWith("zumo: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(text)) << r.err.toStdString();
}

} // namespace zumotest
