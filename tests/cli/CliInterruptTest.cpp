// Transfers that do not end well: Ctrl-C while the service keeps cutting the bodies off (every
// transfer is cancelled, the waiting ones never start, nothing half-done stays behind, exit 130),
// and transfers that fail (exit 1, one error line per transfer).
#include "CliTransferSupport.h"
#include "InFlightLeftovers.h"
#include "TestSupport.h"

#include <QDir>

#include <QRegularExpression>
#include <csignal>

namespace zumotest {
namespace {

constexpr qint64 kFileSize = 4000000; // split in 3 by the default settings
constexpr qint64 kCutOff = 256 * 1024;

class CliInterrupt : public CliTransfer {
protected:
    // Starts zumo ARGS, waits until each pattern has matched a line of its output, presses
    // Ctrl-C (or sends ASignal) and waits for the program to end.
    CliResult Interrupt(const QStringList& args, const QStringList& patterns,
                        int ASignal = SIGINT) {
        QProcess process;
        Start(process, args);
        QString out;
        const bool seen = waitFor(
            [&] {
                out += QString::fromUtf8(process.readAllStandardOutput());
                for (const QString& pattern : patterns)
                    if (!QRegularExpression(pattern, QRegularExpression::MultilineOption)
                             .match(out)
                             .hasMatch())
                        return process.state() == QProcess::NotRunning;
                return true;
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(seen && process.state() == QProcess::Running) << out.toStdString();
        ::kill(pid_t(process.processId()), ASignal);
        CliResult result;
        if (!process.waitForFinished(120000))
            process.kill();
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = out + QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The program keeps its caches (and the records of its placements) in a folder of the test;
    // the folder of the records.
    QString UseOwnCacheFolder() {
        const QString cache = Local("cache");
        EXPECT_TRUE(QDir().mkpath(cache));
        AppendIni("[Network]\nCacheFolderType=2\nSelectCacheFolder=" + cache + "\n");
        return cache + "/Zumoviewer4Temp/inflight";
    }

    static QStringList LinesOf(const QString& out, const QString& name) {
        QStringList lines;
        for (const QString& line : Lines(out))
            if (line.startsWith(name + "  "))
                lines << line;
        return lines;
    }
};

// The downloads that had begun keep their temporary files for `get --continue`; the same
// command without it removes them and starts from zero.
TEST_F(CliInterrupt, CtrlCCancelsEveryDownloadAndTheNextGetLeavesNoTemporaryFile) {
    // Split in three (the default) and in one session; two run at once, the third waits.
    const QList<QStringList> variants{{}, {"--split", "1"}};
    for (qsizetype v = 0; v < variants.size(); ++v) {
        SCOPED_TRACE(variants[v].join(' ').toStdString());
        const QString folder = Remote("case " + QString::number(v));
        ASSERT_EQ(Run({"mkdir", folder}).code, 0);
        QStringList sources;
        for (int i = 1; i <= 3; ++i) {
            const QString path = Local(QString("up/f%1.bin").arg(i));
            ASSERT_TRUE(WriteLocal(path, Pattern(kFileSize, i)));
            sources << folder + QString("/f%1.bin").arg(i);
            ASSERT_EQ(Run({"put", path, folder}).code, 0);
        }
        const QString down = Local("down " + QString::number(v));
        ASSERT_TRUE(server_->setFaults({.dropAfterBytes = kCutOff}));
        const CliResult r =
            Interrupt(QStringList{"get"} + variants[v] + sources + QStringList{down},
                      {"^f1.bin  .*\\d+ %", "^f2.bin  .*\\d+ %"});
        ASSERT_TRUE(server_->clearFaults());
        ExpectFailure(r, 130, "zumo: get: interrupted");
        EXPECT_EQ(LinesOf(r.out, "f3.bin"), QStringList({"f3.bin  Wait", "f3.bin  Cancel"}));
        for (const QString name : {"f1.bin", "f2.bin"})
            EXPECT_TRUE(LinesOf(r.out, name).last().endsWith("  Cancel")) << r.out.toStdString();
        EXPECT_EQ(Lines(r.out).last(), "Transfers: 0 done, 0 failed, 3 cancelled");
        // Only hidden temporary files of the two that had begun.
        EXPECT_EQ(TempFiles(down), LocalTree(down));
        EXPECT_LE(TempFiles(down).size(), 2);
        const CliResult again = Run(QStringList{"get"} + variants[v] + sources + QStringList{down});
        ASSERT_EQ(again.code, 0) << again.err.toStdString();
        EXPECT_EQ(LocalTree(down), QStringList({"f1.bin", "f2.bin", "f3.bin"}));
        EXPECT_EQ(TempFiles(dir_.path()), QStringList());
    }
}

TEST_F(CliInterrupt, CtrlCCancelsEveryUploadAndLeavesNoRemoteFile) {
    const QString a = Local("a.bin"), b = Local("b.bin");
    ASSERT_TRUE(WriteLocal(a, Pattern(kFileSize, 1)));
    ASSERT_TRUE(WriteLocal(b, Pattern(kFileSize, 2)));
    ASSERT_TRUE(server_->setFaults({.dropAfterBytes = kCutOff}));
    // One upload at a time: b.bin waits behind a.bin.
    const CliResult r = Interrupt({"put", a, b, Remote()}, {"^a.bin  .*\\d+ %"});
    ASSERT_TRUE(server_->clearFaults());
    ExpectFailure(r, 130, "zumo: put: interrupted");
    EXPECT_EQ(LinesOf(r.out, "b.bin"), QStringList({"b.bin  Wait", "b.bin  Cancel"}));
    EXPECT_TRUE(LinesOf(r.out, "a.bin").last().endsWith("  Cancel")) << r.out.toStdString();
    EXPECT_EQ(RemoteNames(Remote()), QStringList());
}

// Replacing a remote file: Ctrl-C half-way, or a service that cuts every body off, leaves the
// old file as it was and nothing hidden beside it.
TEST_F(CliInterrupt, AnInterruptedOrFailedReplacementKeepsTheOldFile) {
    ASSERT_TRUE(WriteLocal(Local("old/f.bin"), "the old bytes"));
    ASSERT_EQ(Run({"put", Local("old/f.bin"), Remote()}).code, 0);
    ASSERT_TRUE(WriteLocal(Local("new/f.bin"), Pattern(kFileSize, 4)));
    ASSERT_TRUE(server_->setFaults({.dropAfterBytes = kCutOff}));
    const CliResult r =
        Interrupt({"put", "--overwrite", Local("new/f.bin"), Remote()}, {"^f.bin  .*\\d+ %"});
    ExpectFailure(r, 130, "zumo: put: interrupted");
    QProcessEnvironment fast;
    fast.insert("ZUMO_TIME_SCALE", "0.001");
    const CliResult failed =
        Run({"put", "--overwrite", Local("new/f.bin"), Remote()}, QString(), QByteArray(), fast);
    ASSERT_TRUE(server_->clearFaults());
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(RemoteNames(Remote()), QStringList{"f.bin"});
    EXPECT_EQ(Stored(Remote("f.bin")), "the old bytes");
}

// SIGTERM ends a download like Ctrl-C: the file it was replacing stays whole, and only what
// `get --continue` would go on from (the temporary file and its record) stays beside it, until
// the next get of the file without it.
TEST_F(CliInterrupt, SigtermLeavesTheOldFileWhole) {
    const QString records = UseOwnCacheFolder();
    ASSERT_TRUE(WriteLocal(Local("up/f.bin"), Pattern(kFileSize, 4)));
    ASSERT_EQ(Run({"put", Local("up/f.bin"), Remote()}).code, 0);
    const QString down = Local("down");
    ASSERT_TRUE(WriteLocal(down + "/f.bin", "the old file"));
    ASSERT_TRUE(server_->setFaults({.dropAfterBytes = kCutOff}));
    const CliResult r =
        Interrupt({"get", "--overwrite", Remote("f.bin"), down}, {"^f.bin  .*\\d+ %"}, SIGTERM);
    ASSERT_TRUE(server_->clearFaults());
    ExpectFailure(r, 130, "zumo: get: interrupted");
    EXPECT_EQ(ReadLocal(down + "/f.bin"), "the old file");
    const QStringList kept = TempFiles(dir_.path());
    QStringList expected = QStringList({"f.bin"}) + TempFiles(down);
    expected.sort();
    EXPECT_EQ(LocalTree(down), expected);
    EXPECT_LE(kept.size(), 1);
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    EXPECT_EQ(QDir(records).entryList(all).filter(QRegularExpression("\\.resume$")).size(),
              kept.size());
    const CliResult again = Run({"get", "--overwrite", Remote("f.bin"), down});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(ReadLocal(down + "/f.bin"), ReadLocal(Local("up/f.bin")));
    EXPECT_EQ(TempFiles(dir_.path()), QStringList());
    EXPECT_TRUE(QDir(records).isEmpty(all));
}

// What runs that were killed left half placed is repaired when zumo next starts.
TEST_F(CliInterrupt, LeftoversOfAKilledRunAreRepairedAtTheNextStart) {
    const InFlightLeftovers leftovers(UseOwnCacheFolder(), Local("killed"));
    Run({"ls", kDisk});
    leftovers.ExpectRepaired();
}

// A folder of small files killed on its way down leaves only whole files in place (the others
// fill hidden files beside their places), and the next start removes what it left half made.
TEST_F(CliInterrupt, AKilledFolderDownloadLeavesOnlyWholeFilesAndTheNextStartRepairs) {
    const QString records = UseOwnCacheFolder();
    constexpr int kFiles = 120;
    for (int i = 1; i <= kFiles; ++i)
        ASSERT_TRUE(WriteLocal(Local(QString("up/small/f%1.bin").arg(i)),
                               Pattern(1 + (i * 7919) % 16384, i)));
    ASSERT_EQ(Run({"put", Local("up/small"), Remote()}).code, 0);
    // Slow bodies: several files are on their way at any moment.
    ASSERT_TRUE(server_->setFaults({.rateLimit = 16 * 1024}));
    const QString down = Local("down");
    QProcess process;
    Start(process, {"get", "-r", Remote("small"), down});
    ASSERT_TRUE(waitFor([&] { return QDir(down + "/small").entryList(QDir::Files).size() >= 16; },
                        std::chrono::seconds(60)));
    ::kill(pid_t(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(60000));
    server_->clearFaults();

    const QStringList placed = QDir(down + "/small").entryList(QDir::Files);
    EXPECT_LT(placed.size(), kFiles);
    for (const QString& name : placed)
        EXPECT_TRUE(ReadLocal(down + "/small/" + name) == ReadLocal(Local("up/small/" + name)))
            << name.toStdString();
    EXPECT_FALSE(TempFiles(down).isEmpty());
    ASSERT_EQ(Run({"ls", kDisk}).code, 0);
    EXPECT_EQ(TempFiles(down), QStringList());
    EXPECT_TRUE(QDir(records).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(CliInterrupt, AReaderThatGoesAwayDoesNotStopTheTransfers) {
    const QByteArray bytes = Pattern(kFileSize, 3);
    ASSERT_TRUE(WriteLocal(Local("up/f.bin"), bytes));
    ASSERT_EQ(Run({"put", Local("up/f.bin"), Remote()}).code, 0);
    // As `zumo get ... | head -1`: nobody reads the progress lines any more.
    QProcess process;
    Start(process, {"get", Remote("f.bin"), Local("down")});
    process.closeReadChannel(QProcess::StandardOutput);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(ReadLocal(Local("down/f.bin")), bytes);
    EXPECT_EQ(TempFiles(dir_.path()), QStringList());
}

TEST_F(CliInterrupt, AFailedTransferEndsWithOneErrorLineAndStatusOne) {
    const QString source = Local("f.bin");
    ASSERT_TRUE(WriteLocal(source, Pattern(kFileSize, 9)));
    ASSERT_EQ(Run({"mkdir", Remote("Source")}).code, 0);
    ASSERT_EQ(Run({"put", source, Remote("Source")}).code, 0);
    const QString down = Local("down");
    // The line names the transfer, its state and why it failed.
    const QString brokeOff = QRegularExpression::escape(
        QStringLiteral(": f.bin: Error: the connection to the service at %1 broke off")
            .arg(server_->host()));
    struct Case {
        QStringList args;
        QString error;
    } cases[] = {
        {{"get", Remote("Source/f.bin"), down}, "zumo: get" + brokeOff},
        {{"put", source, Remote()}, "zumo: put" + brokeOff},
    };
    // Every body is cut off; the retries wait a thousandth of their time.
    QProcessEnvironment fast;
    fast.insert("ZUMO_TIME_SCALE", "0.001");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ASSERT_TRUE(server_->setFaults({.dropAfterBytes = kCutOff}));
        const CliResult r = Run(c.args, QString(), QByteArray(), fast);
        ASSERT_TRUE(server_->clearFaults());
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                                           c.error + QStringLiteral("( \\(.+\\))?\n")))
                        .match(r.err)
                        .hasMatch())
            << r.err.toStdString();
        EXPECT_TRUE(LinesOf(r.out, "f.bin").last().endsWith("  Error")) << r.out.toStdString();
        EXPECT_EQ(Lines(r.out).last(), "Transfers: 0 done, 1 failed, 0 cancelled");
    }
    EXPECT_EQ(LocalTree(down), QStringList());
    EXPECT_EQ(TempFiles(dir_.path()), QStringList());
}

} // namespace
} // namespace zumotest
