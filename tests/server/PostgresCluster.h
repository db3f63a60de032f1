#pragma once
// A private PostgreSQL cluster for the service's tests: made with the system's initdb in a
// temporary folder, reached through a Unix socket there only, and removed at the end. As root
// (PostgreSQL refuses to run as root) it runs as the "postgres" user, or "nobody".
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

namespace servertest {

class PostgresCluster {
public:
    PostgresCluster() = default;
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Makes and starts the cluster; empty when it runs, else why not.
    QString start();
    // The address of a fresh database; empty (and `why` set) when it cannot be made.
    std::string createDatabase(QString* why = nullptr);
    // The database for a data folder kept across restarts, made on first use; a fresh one for
    // an empty folder name.
    std::string databaseFor(const QString& dataDir);

private:
    // Runs a program of the PostgreSQL installation, as the cluster's owner when `asOwner`;
    // empty when it ends well, else its output.
    QString run(const QString& program, const QStringList& args, bool asOwner);

    QString binDir_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString ownerName_; // empty: the test's own user
    bool running_ = false;
    int databases_ = 0;
    std::map<QString, std::string> kept_;
};

// The cluster this test program runs its servers against; null when they use SQLite.
PostgresCluster* testCluster();
// Reads ZUMO_TEST_DATABASE: "postgresql" runs every server on the private cluster.
bool postgresRun();

} // namespace servertest
