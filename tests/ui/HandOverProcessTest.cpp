// Two real processes of the built program: a second start hands its lines over to the running
// instance and ends; copies at different paths run side by side; the guard goes with its process.
#include "UiTestSupport.h"
#include "ui/AppNames.h"
#include "ui/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

using namespace zumotest;

namespace {

class HandOverProcessTest : public UiTest {
protected:
    QString ProgramPath() const { return binaryDir() + QStringLiteral("/app/zumoviewer"); }

    // The program with this test's private folders, on the offscreen platform; received
    // hand-overs go to the log.
    std::unique_ptr<QProcess> Start(const QString& AExe, const QStringList& AArguments,
                                    const QString& AWorkingDirectory) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZUMOVIEWER_HANDOVER_LOG"), Log());
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(AWorkingDirectory);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(AExe, AArguments);
        EXPECT_TRUE(process->waitForStarted(20000)) << AExe.toStdString();
        return process;
    }

    // A first instance holds the guard (its lock file names its process) and serves its
    // channel.
    bool WaitServing(const QString& AExe, const QProcess& AProcess) {
        const QString guard = GuardNameOf(AExe);
        const QByteArray pid = QByteArray::number(AProcess.processId());
        return waitFor(
                   [&] {
                       const QByteArray lock = ReadTextFile(GuardLockFileName(guard));
                       return (lock.split('\n').value(0) == pid &&
                               QFileInfo::exists(HandOverChannelName(HandOverTopic(), guard))) ||
                              AProcess.state() == QProcess::NotRunning;
                   },
                   std::chrono::seconds(60)) &&
               AProcess.state() == QProcess::Running;
    }

    // A second start ends by itself, successfully.
    void RunToEnd(const QString& AExe, const QStringList& AArguments, const QString& ADir) {
        auto process = Start(AExe, AArguments, ADir);
        ASSERT_TRUE(process->waitForFinished(60000)) << AArguments.join(u' ').toStdString();
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    static void Stop(QProcess& AProcess) {
        AProcess.kill();
        AProcess.waitForFinished(20000);
    }

    QString Log() const { return Path(QStringLiteral("handover.log")); }
    QList<QStringList> LogBlocks() const {
        QList<QStringList> blocks;
        QStringList block;
        for (const QString& line : QString::fromUtf8(ReadTextFile(Log())).split(u'\n')) {
            if (line == QLatin1String("end")) {
                blocks << block;
                block.clear();
            } else if (!line.isEmpty()) {
                block << line;
            }
        }
        return blocks;
    }
};

TEST_F(HandOverProcessTest, SecondStartHandsItsLinesToTheFirstAndEnds) {
    const QString exe = ProgramPath();
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
    // The installed program keeps its settings in the config folder; it is not to sign in.
    WriteTextFile(Path("config/Zumoviewer4/zumoviewer.ini"), "[ExtOptions]\nSigninStartup=0\n");
    const QString dest = Path(QStringLiteral("dest folder"));
    QDir().mkpath(dest);
    const QString list = Path(QStringLiteral("clip/filecopy"));
    WriteTextFile(list, "ItemType=3;ItemId=f1;ItemName=one.txt\n"
                        "ItemType=3;ItemId=f2;ItemName=two.txt\n");

    auto first = Start(exe, {}, Path("home"));
    ASSERT_TRUE(WaitServing(exe, *first));

    // Nothing to forward: these starts end and send nothing.
    RunToEnd(exe, {}, dest);
    RunToEnd(exe, {"/debug", Path("clip/filecut.txt"), "filecopy2"}, dest);
    // A request: "/download", the working folder, then the arguments as given.
    RunToEnd(exe, {"/overwrite", list}, dest);
    ASSERT_TRUE(waitFor([&] { return LogBlocks().size() >= 1; }, std::chrono::seconds(60)));
    RunToEnd(exe, {"/debug", Path("clip2/FILECUT")}, dest);
    ASSERT_TRUE(waitFor([&] { return LogBlocks().size() >= 2; }, std::chrono::seconds(60)));

    const QList<QStringList> blocks = LogBlocks();
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(
        blocks.at(0),
        QStringList(
            {"macro 4", "line /download", "line " + dest, "line /overwrite", "line " + list,
             "download " + dest, "overwrite 1",
             "item " +
                 TZumoItem(QStringLiteral("ItemType=3;ItemId=f1;ItemName=one.txt")).DataToString(),
             "item " + TZumoItem(QStringLiteral("ItemType=3;ItemId=f2;ItemName=two.txt"))
                           .DataToString()}));
    // The list file of the second request does not exist: the request holds no items.
    EXPECT_EQ(blocks.at(1),
              QStringList({"macro 3", "line /download", "line " + dest,
                           "line " + Path("clip2/FILECUT"), "download " + dest, "overwrite 0"}));
    EXPECT_EQ(first->state(), QProcess::Running);

    // A copy at another path runs as a first instance of its own.
    const QString copy = Path(QStringLiteral("other/zumoviewer"));
    QDir().mkpath(QFileInfo(copy).path());
    ASSERT_TRUE(QFile::copy(exe, copy));
    auto second = Start(copy, {}, Path("home"));
    EXPECT_TRUE(WaitServing(copy, *second));
    EXPECT_EQ(first->state(), QProcess::Running);
    Stop(*second);

    // The guard goes with its process: after the first instance is gone, the next start is a
    // first instance again, and serves in place of the channel the killed one left behind.
    Stop(*first);
    auto again = Start(exe, {}, Path("home"));
    ASSERT_TRUE(WaitServing(exe, *again));
    RunToEnd(exe, {list}, dest);
    EXPECT_TRUE(waitFor([&] { return LogBlocks().size() == 3; }, std::chrono::seconds(60)));
    EXPECT_EQ(again->state(), QProcess::Running);
    Stop(*again);
}

} // namespace
