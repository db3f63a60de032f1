#pragma once
// The `zumo` program run against the local service: one zumoserver per test suite, a settings
// file per test pointing at it, and the program started with a private home (its trash) and the
// password in the environment.
#include "ZumoServerProcess.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zumotest {

struct CliResult {
    int code = -1;
    QString out;
    QString err;
};

class CliFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    QString Ini() const { return dir_.filePath("zumoviewer.ini"); }
    // The private home of the program (its trash is under .local/share/Trash).
    QString Home() const { return dir_.filePath("home"); }

    // Runs zumo --config <ini> ARGS with ZUMO_PASSWORD (unless empty), the extra environment and
    // AInput on stdin, and waits for it.
    CliResult Run(const QStringList& args, const QString& password = QString(),
                  const QByteArray& input = QByteArray(),
                  const QProcessEnvironment& extraEnv = QProcessEnvironment());
    // Starts zumo --config <ini> ARGS without waiting (stdin closed).
    void Start(QProcess& process, const QStringList& args,
               const QProcessEnvironment& extraEnv = QProcessEnvironment());
    void Login();

    // A failure: the exit code and exactly one line "zumo: ..." on the error stream that
    // contains AText.
    static void ExpectFailure(const CliResult& r, int code, const QString& text);
    static QStringList Lines(const QString& text) { return text.split('\n', Qt::SkipEmptyParts); }

    // The program's environment: the private home, the password (unless empty), the extras.
    QProcessEnvironment Environment(const QString& password,
                                    const QProcessEnvironment& extraEnv) const;

    static ZumoServerProcess* server_;
    QTemporaryDir dir_;
};

} // namespace zumotest
