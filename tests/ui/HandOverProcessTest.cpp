// Two real processes of the built program against a real zumoserver: a second start hands its
// list of items to the running instance and ends, and the items arrive in the second start's
// folder with the service's bytes; copies at different paths run side by side; the guard goes
// with its process.
#include "ChildProcess.h"
#include "UiTestSupport.h"
#include "ZumoServerProcess.h"
#include "client/ZumoReadDirThread.h"
#include "transfer/ZumoHttpBody.h"
#include "ui/AppNames.h"
#include "ui/SingleInstance.h"

#include <QDir>
#include <QFile>

using namespace zumotest;

namespace {

class HandOverProcessTest : public UiServerTest {
protected:
    QString ProgramPath() const { return binaryDir() + QStringLiteral("/app/zumoviewer"); }

    // The program with this test's private folders, on the offscreen platform. (Started with
    // posix_spawn: a QProcess child would run the thread sanitizer's fork hooks in this process.)
    std::unique_ptr<ChildProcess> Start(const QString& AExe, const QStringList& AArguments,
                                        const QString& AWorkingDirectory) {
        auto process = std::make_unique<ChildProcess>();
        EXPECT_TRUE(process->spawn(AExe, AArguments,
                                   {.workingDirectory = AWorkingDirectory,
                                    .environment = {QStringLiteral("QT_QPA_PLATFORM=offscreen")}}))
            << AExe.toStdString();
        return process;
    }

    // A first instance holds the guard (its lock file names its process) and serves its
    // channel.
    bool WaitServing(const QString& AExe, const ChildProcess& AProcess) {
        const QString guard = GuardNameOf(AExe);
        const QByteArray pid = QByteArray::number(AProcess.pid());
        return waitFor(
                   [&] {
                       const QByteArray lock = ReadTextFile(GuardLockFileName(guard));
                       return (lock.split('\n').value(0) == pid &&
                               QFileInfo::exists(HandOverChannelName(HandOverTopic(), guard))) ||
                              !AProcess.isRunning();
                   },
                   std::chrono::seconds(60)) &&
               AProcess.isRunning();
    }

    // A second start ends by itself, successfully.
    void RunToEnd(const QString& AExe, const QStringList& AArguments, const QString& ADir) {
        auto process = Start(AExe, AArguments, ADir);
        EXPECT_EQ(process->waitExit(60000), 0) << AArguments.join(u' ').toStdString();
    }

    static void Stop(ChildProcess& AProcess) { AProcess.stop(true); }

    // The names in a local folder.
    static QStringList Names(const QString& AFolder) {
        return QDir(AFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                       QDir::Name);
    }
};

TEST_F(HandOverProcessTest, SecondStartHandsItsItemsToTheFirstAndEnds) {
    const QString exe = ProgramPath();
    ASSERT_TRUE(QFileInfo(exe).isExecutable()) << exe.toStdString();
    // The installed program keeps its settings in the config folder; it signs in with a kept
    // token when it starts. This test's client shares the settings, so also the cache folder.
    const QString ini = InstalledIni();
    WriteTextFile(ini, QString("[Network]\nDefaultHost=%1\nCAFile=%2\n")
                           .arg(server_->host(), server_->caFile())
                           .toUtf8());
    TZumoFileSystem4 client(ini);
    ASSERT_TRUE(client.SignIn(server_->demoEmail(), server_->demoPassword()));
    TZumoItemList devices, services, files;
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(&client, nullptr, false, devices), 0);
    ASSERT_FALSE(devices.empty());
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(&client, devices.Items(0), false, services), 0);
    ASSERT_FALSE(services.empty());
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(&client, services.Items(0), false, files), 0);
    // Readme.txt at the top and a file of Documents.
    TZumoItemList documents;
    int readme = -1, folder = -1;
    ASSERT_TRUE(files.FindName(QStringLiteral("Readme.txt"), readme));
    ASSERT_TRUE(files.FindName(QStringLiteral("Documents"), folder));
    ASSERT_EQ(TZumoReadDirThread::ReadWaited(&client, files.Items(folder), false, documents), 0);
    QStringList lines;
    QList<QByteArray> bytes;
    const auto firstFile = std::find_if(documents.begin(), documents.end(), [](const auto& AItem) {
        return AItem->ItemType == piFile;
    });
    ASSERT_NE(firstFile, documents.end());
    for (const TZumoItem* item : {files.Items(readme), firstFile->get()}) {
        ASSERT_EQ(item->ItemType, piFile);
        lines << item->DataToString();
        const QString url = zumotransfer::ContentUrl(client, *item, item->ItemId);
        bytes << server_->get(url.mid(url.indexOf(QStringLiteral("/svc/"))));
    }
    ASSERT_EQ(lines.size(), 2);
    const QString name1 = TZumoItem(lines.at(0)).ItemName;
    const QString name2 = TZumoItem(lines.at(1)).ItemName;
    const QString list = client.CacheDirectory() + QStringLiteral("/test.clip/filecopy");
    WriteTextFile(list, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    WriteTextFile(ini, QString("[Network]\nDefaultHost=%1\nCAFile=%2\n[Signin]\nType=2\n"
                               "Valtoken=%3\n")
                           .arg(server_->host(), server_->caFile(), client.Valtoken())
                           .toUtf8());
    const QString dest = Path(QStringLiteral("dest folder"));
    QDir().mkpath(dest);
    WriteTextFile(dest + u'/' + name1, "old");

    auto first = Start(exe, {}, Path("home"));
    ASSERT_TRUE(WaitServing(exe, *first));
    // Signing in with the kept token asks "getUser" and holds the window until it is answered,
    // so a request that comes after that call is read signed in.
    const auto signedIn = [](int ACount) {
        return waitFor(
            [&] { return server_->logText().count(QStringLiteral("/getUser?")) >= ACount; },
            std::chrono::seconds(60));
    };
    ASSERT_TRUE(signedIn(1));

    // Nothing to forward: these starts end and send nothing.
    RunToEnd(exe, {}, dest);
    RunToEnd(exe, {"/debug", Path("clip/filecut.txt"), "filecopy2"}, dest);
    // A request that may overwrite: the items arrive in the working folder of the second start,
    // the one in the way replaced without a question.
    RunToEnd(exe, {"/overwrite", list}, dest);
    ASSERT_TRUE(waitFor(
        [&] {
            return ReadTextFile(dest + u'/' + name1) == bytes.at(0) &&
                   ReadTextFile(dest + u'/' + name2) == bytes.at(1);
        },
        std::chrono::seconds(60)))
        << Names(dest).join(u',').toStdString();
    QStringList expected{name1, name2};
    expected.sort();
    EXPECT_EQ(Names(dest), expected);
    EXPECT_EQ(first->isRunning(), true);

    // A copy at another path runs as a first instance of its own.
    const QString copy = Path(QStringLiteral("other/zumoviewer"));
    QDir().mkpath(QFileInfo(copy).path());
    ASSERT_TRUE(QFile::copy(exe, copy));
    auto second = Start(copy, {}, Path("home"));
    EXPECT_TRUE(WaitServing(copy, *second));
    EXPECT_EQ(first->isRunning(), true);
    Stop(*second);

    // The guard goes with its process: after the first instance is gone, the next start is a
    // first instance again, and serves in place of the channel the killed one left behind.
    Stop(*first);
    auto again = Start(exe, {}, Path("home"));
    ASSERT_TRUE(WaitServing(exe, *again));
    const QString dest2 = Path(QStringLiteral("dest two"));
    QDir().mkpath(dest2);
    ASSERT_TRUE(signedIn(2));
    RunToEnd(exe, {list}, dest2);
    EXPECT_TRUE(waitFor([&] { return ReadTextFile(dest2 + u'/' + name2) == bytes.at(1); },
                        std::chrono::seconds(60)));
    EXPECT_EQ(again->isRunning(), true);
    Stop(*again);
}

} // namespace
