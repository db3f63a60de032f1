/*
 * Sets up a throwaway PostgreSQL cluster for the server tests and hands out database addresses on
 * it. start() finds the newest installed server programs and makes a temporary folder, which is
 * given to another account when running as root. It then runs initdb and pg_ctl start with the
 * socket in that folder. Every program goes through run(), which collects its output into run.out.
 * createDatabase() and databaseFor() need a successful start(), since they use that folder and the
 * running server. A gtest global environment, registered only when postgresRun() is true, owns the
 * single instance that testCluster() returns.
 */
#include "PostgresCluster.h"

#include "ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QVersionNumber>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace servertest {

namespace {

// The socket's name only: nothing listens on a network port.
const QString kPort = QStringLiteral("54329");
const QString kUser = QStringLiteral("zumo");

// The newest installed server's programs (Debian keeps each version apart).
QString findBinDir() {
    // Keeps the highest version whose folder holds both initdb and pg_ctl; for example, folders 13
    // and 16 that both qualify give .../16/bin. A folder name that does not parse gives a null
    // version, which never beats the null starting value, and an empty result means none
    // qualified.
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFile::exists(bin + QStringLiteral("/initdb")) &&
            QFile::exists(bin + QStringLiteral("/pg_ctl")) && number > bestVersion) {
            best = bin;
            bestVersion = number;
        }
    }
    return best;
}

} // namespace

PostgresCluster::~PostgresCluster() {
    // Only a cluster that started is stopped. Immediate mode skips a clean shutdown, and -w waits
    // for the server to end, so the folder in dir_ is removed only after the body has run.
    if (running_)
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
            true);
}

QString PostgresCluster::run(const QString& program, const QStringList& args, bool asOwner) {
    // Standard output and error share this one file, which is read back only when the program
    // fails.
    const QString out = dir_->filePath(QStringLiteral("run.out"));
    QString path = binDir_ + QLatin1Char('/') + program;
    QStringList all = args;
    // As root, the program is started through setpriv with the owner's user and group ids and no
    // supplementary groups, so the real program becomes an argument after setpriv's options.
    // Without an owner name, asOwner changes nothing.
    if (asOwner && !ownerName_.isEmpty()) {
        const passwd* owner = ::getpwnam(ownerName_.toLocal8Bit().constData());
        if (!owner)
            return QStringLiteral("no user ") + ownerName_;
        all = QStringList{QStringLiteral("--reuid=%1").arg(owner->pw_uid),
                          QStringLiteral("--regid=%1").arg(owner->pw_gid),
                          QStringLiteral("--clear-groups"), path} +
              args;
        path = QStringLiteral("/usr/bin/setpriv");
    }
    zumotest::ChildProcess child;
    if (!child.spawn(path, all, {.outFile = out, .errFile = out, .workingDirectory = dir_->path()}))
        return QStringLiteral("cannot start ") + path;
    // Waits up to 120 s; a non-zero exit code gives a message with the code and the program's
    // captured output.
    const int code = child.waitExit(120000);
    if (code == 0)
        return {};
    QFile log(out);
    log.open(QIODevice::ReadOnly);
    return program + QStringLiteral(" failed (%1): ").arg(code) +
           QString::fromLocal8Bit(log.readAll());
}

QString PostgresCluster::start() {
    binDir_ = findBinDir();
    if (binDir_.isEmpty())
        return QStringLiteral("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; "
                              "scripts/install-deps installs it)");
    // QTemporaryDir replaces XXXXXX with a unique part and removes the folder and its contents
    // when dir_ is destroyed.
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zumo-pg-XXXXXX"));
    if (!dir_->isValid())
        return QStringLiteral("cannot make a temporary folder");
    // When running as root, the folder goes to postgres if that account exists, else to nobody, so
    // that initdb can write the data folder below it.
    if (::geteuid() == 0) {
        ownerName_ = ::getpwnam("postgres") ? QStringLiteral("postgres") : QStringLiteral("nobody");
        const passwd* owner = ::getpwnam(ownerName_.toLocal8Bit().constData());
        if (!owner ||
            ::chown(dir_->path().toLocal8Bit().constData(), owner->pw_uid, owner->pw_gid) != 0)
            return QStringLiteral("cannot give the cluster's folder to ") + ownerName_;
    }
    const QString data = dir_->filePath(QStringLiteral("data"));
    // initdb makes kUser the superuser with trust authentication, so the later createdb calls need
    // no password.
    QString failed =
        run(QStringLiteral("initdb"),
            {QStringLiteral("-D"), data, QStringLiteral("-U"), kUser,
             QStringLiteral("--auth=trust"), QStringLiteral("--no-locale"), QStringLiteral("-E"),
             QStringLiteral("UTF8"), QStringLiteral("--no-sync")},
            true);
    if (!failed.isEmpty())
        return failed;
    // Durability is not what these tests look at: no waiting for the disk.
    const QString settings = QStringLiteral("-k %1 -p %2 -c listen_addresses= -c fsync=off "
                                            "-c synchronous_commit=off -c full_page_writes=off")
                                 .arg(dir_->path(), kPort);
    // -w with -t 120 makes pg_ctl wait up to 120 s until the server accepts connections, so the
    // cluster is usable once start returns empty. The server's own log goes to server.log.
    failed = run(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), data, QStringLiteral("-l"),
                  dir_->filePath(QStringLiteral("server.log")), QStringLiteral("-o"), settings,
                  QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"),
                  QStringLiteral("start")},
                 true);
    if (!failed.isEmpty())
        return failed;
    // Set only after both steps succeed, so the destructor never tries to stop a cluster that did
    // not start.
    running_ = true;
    return {};
}

std::string PostgresCluster::createDatabase(QString* why) {
    // The counter is bumped first, so the first database ends in _1; no name repeats within one
    // cluster.
    const QString name = QStringLiteral("zumo_test_%1").arg(++databases_);
    // createdb runs as the test's own user and connects over the socket as kUser, which trust
    // authentication lets in.
    const QString failed = run(QStringLiteral("createdb"),
                               {QStringLiteral("-h"), dir_->path(), QStringLiteral("-p"), kPort,
                                QStringLiteral("-U"), kUser, name},
                               false);
    if (!failed.isEmpty()) {
        if (why)
            *why = failed;
        return {};
    }
    // The host parameter names the socket folder. For example, the second database in /tmp/x gives
    // an address ending in _2?host=/tmp/x&port=54329.
    return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
        .arg(kUser, name, dir_->path(), kPort)
        .toStdString();
}

std::string PostgresCluster::databaseFor(const QString& dataDir) {
    // An empty folder name gets a new database on every call and is not remembered.
    if (dataDir.isEmpty())
        return createDatabase();
    auto found = kept_.find(dataDir);
    // A failed creation stores the empty address as well, so later calls for that folder return
    // empty without trying again.
    if (found == kept_.end())
        found = kept_.emplace(dataDir, createDatabase()).first;
    return found->second;
}

namespace {

// A function-local static, so the instance exists whenever the environment or testCluster() first
// reaches it, whatever the order of static initialization.
std::unique_ptr<PostgresCluster>& cluster() {
    static std::unique_ptr<PostgresCluster> instance;
    return instance;
}

// Starts the cluster before the first test and stops it after the last.
class PostgresEnvironment : public ::testing::Environment {
public:
    // On failure, GTEST_SKIP returns from SetUp and leaves cluster() null; withTestDatabase then
    // gives servers an address that makes them fail to start.
    void SetUp() override {
        auto made = std::make_unique<PostgresCluster>();
        const QString why = made->start();
        if (!why.isEmpty())
            GTEST_SKIP() << "no PostgreSQL cluster for this run: " << why.toStdString();
        cluster() = std::move(made);
    }
    // Resetting runs the destructor, which stops the server before the temporary folder goes.
    void TearDown() override { cluster().reset(); }
};

// Registered during static initialization, before any test runs; gtest takes ownership of the
// environment object.
[[maybe_unused]] const auto* const registered =
    postgresRun() ? ::testing::AddGlobalTestEnvironment(new PostgresEnvironment) : nullptr;

} // namespace

bool postgresRun() {
    return qgetenv("ZUMO_TEST_DATABASE") == "postgresql";
}

PostgresCluster* testCluster() {
    return cluster().get();
}

} // namespace servertest
