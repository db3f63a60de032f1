// `zumo get --continue`: a download cut off by Ctrl-C or a kill goes on from the bytes it left,
// fetching only the missing ranges, once the item shows unchanged; an item changed in between
// is fetched again from zero and never mixed with the bytes of the old one.
#include "CliTransferSupport.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <csignal>

namespace zumotest {
namespace {

constexpr qint64 kSize = 64 * 1024 * 1024;
constexpr qint64 kRate = 12 * 1024 * 1024; // bytes per second of a connection

class CliContinue : public CliTransfer {
protected:
    // Uploads a 64 MiB file of pattern ASeed as "big.bin" (its modify time AWhen when valid).
    QByteArray PutBig(int ASeed, const QDateTime& AWhen = QDateTime()) {
        const QString path = Local(QString("up%1/big.bin").arg(ASeed));
        const QByteArray bytes = Pattern(kSize, ASeed);
        EXPECT_TRUE(WriteLocal(path, bytes));
        if (AWhen.isValid()) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadWrite) &&
                        file.setFileTime(AWhen, QFileDevice::FileModificationTime));
        }
        const CliResult r = Run({"put", "--overwrite", path, Remote()});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return bytes;
    }

    // Starts `zumo get ARGS`, sends ASignal once the service has sent half the file, and waits
    // for the program to end.
    void CutOffAtHalf(const QStringList& args, int ASignal) {
        const qint64 before = server_->sentBodyBytes();
        QProcess process;
        Start(process, args);
        const bool half = waitFor(
            [&] {
                return server_->sentBodyBytes() - before >= kSize / 2 ||
                       process.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(120));
        ASSERT_TRUE(half && process.state() == QProcess::Running)
            << process.readAllStandardError().toStdString();
        ::kill(pid_t(process.processId()), ASignal);
        ASSERT_TRUE(process.waitForFinished(60000));
    }

    // Runs `zumo get --continue ARGS`; the body bytes the service sent for it.
    qint64 Continue(QStringList args) {
        args.insert(1, "--continue");
        const qint64 before = server_->sentBodyBytes();
        const CliResult r = Run(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return server_->sentBodyBytes() - before;
    }
};

TEST_F(CliContinue, AGetCutOffGoesOnFromTheBytesItLeft) {
    const QByteArray bytes = PutBig(1);
    // Each connection is held back so that a download takes about 5 s (split in 3 by default).
    struct Case {
        const char* name;
        QStringList options;
        int signal;
    };
    const Case cases[] = {{"whole, Ctrl-C", {"--split", "1"}, SIGINT},
                          {"whole, killed", {"--split", "1"}, SIGKILL},
                          {"split, Ctrl-C", {}, SIGINT},
                          {"split, killed", {}, SIGKILL}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server_->setFaults({.rateLimit = c.options.isEmpty() ? kRate / 3 : kRate}));
        const QString down = Local(QString("down%1").arg(++n));
        const QStringList args =
            QStringList{"get"} + c.options + QStringList{Remote("big.bin"), down};
        CutOffAtHalf(args, c.signal);
        // What arrived stays beside the destination, which is not there yet.
        EXPECT_EQ(TempFiles(down).size(), 1);
        EXPECT_FALSE(QFile::exists(down + "/big.bin"));
        const qint64 again = Continue(args);
        EXPECT_LE(again, kSize * 55 / 100);
        EXPECT_TRUE(ReadLocal(down + "/big.bin") == bytes);
        EXPECT_EQ(TempFiles(down), QStringList());
    }
    server_->clearFaults();
}

TEST_F(CliContinue, AnItemChangedInBetweenStartsFromZero) {
    PutBig(2);
    ASSERT_TRUE(server_->setFaults({.rateLimit = kRate}));
    const QString down = Local("down");
    const QStringList args{"get", "--split", "1", Remote("big.bin"), down};
    CutOffAtHalf(args, SIGKILL);
    ASSERT_EQ(TempFiles(down).size(), 1);
    server_->clearFaults();
    // The same size, other bytes, another modify time.
    const QByteArray changed = PutBig(3, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_GE(Continue(args), kSize);
    EXPECT_TRUE(ReadLocal(down + "/big.bin") == changed);
    EXPECT_EQ(TempFiles(down), QStringList());
}

// Without --continue, what a cut-off run left goes and the file comes whole from zero.
TEST_F(CliContinue, AGetWithoutContinueStartsFromZeroAndRemovesTheLeftover) {
    const QByteArray bytes = PutBig(4);
    ASSERT_TRUE(server_->setFaults({.rateLimit = kRate}));
    const QString down = Local("down");
    CutOffAtHalf({"get", "--split", "1", Remote("big.bin"), down}, SIGINT);
    ASSERT_EQ(TempFiles(down).size(), 1);
    server_->clearFaults();
    const qint64 before = server_->sentBodyBytes();
    const CliResult r = Run({"get", Remote("big.bin"), down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_GE(server_->sentBodyBytes() - before, kSize);
    EXPECT_TRUE(ReadLocal(down + "/big.bin") == bytes);
    EXPECT_EQ(TempFiles(down), QStringList());
}

} // namespace
} // namespace zumotest
