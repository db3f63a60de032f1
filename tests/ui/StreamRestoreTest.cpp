// The stream list's rows that are not done come back at the next start of the window, against a
// real demo zumoserver: held (paused) in their order, their downloads going on from the bytes the
// last run left; closing with only paused rows asks nothing and cancels nothing; a row the user
// cancels gives its bytes up.
#include "ChildProcess.h"
#include "LocalFiles.h"
#include "ModalDriver.h"
#include "StreamTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QSignalSpy>

using namespace zumotest;

namespace {

using col = TStreamListModel::TColumn;

class StreamRestoreTest : public StreamTest {
protected:
    void TearDown() override {
        Server().clearFaults();
        StreamTest::TearDown();
    }

    // The hidden temporary files of downloads in AFolder.
    static QStringList TempFiles(const QString& AFolder) {
        return QDir(AFolder).entryList({".*.temp"}, QDir::Files | QDir::Hidden);
    }

    // Pauses the rows once each has some bytes, and waits until their connections are closed.
    static void PauseWithBytes(TExplorerForm& AForm, const QList<int>& ARows) {
        TStreamListModel* rows = Rows(AForm);
        for (int row : ARows)
            ASSERT_TRUE(waitFor([&] { return rows->Worker(row)->DoneSize() >= 500000; }));
        SelectRows(AForm, ARows);
        Trigger(AForm, "Act_StreamPause");
        for (int row : ARows)
            ASSERT_TRUE(waitFor([&] { return rows->Worker(row)->SessionCount() == 0; }));
    }
};

// Paused rows hold nothing open: the window closes at once and their bytes stay. The next run
// shows them held, in their order; resumed, they fetch only what is missing.
TEST_F(StreamRestoreTest, PausedRowsComeBackHeldAndGoOnFromTheirBytes) {
    auto form = SignedInForm();
    const QStringList names{"Sample 8 MB.bin", "Sample 5 MB.bin"};
    const TZumoItemList items = ItemsIn(*form, kMedia, names);
    ASSERT_EQ(items.Count(), 2);
    const QString dest = LocalFolder("paused");
    SetRate(1000000);
    {
        ModalScript noQuestion;
        ASSERT_EQ(form->AddDownloadFiles(items, dest, false, false), 2);
    }
    PauseWithBytes(*form, {0, 1});
    const qint64 kept = Rows(*form)->Worker(0)->DoneSize() + Rows(*form)->Worker(1)->DoneSize();
    {
        ModalScript noQuestion;
        EXPECT_TRUE(CloseForm(*form));
        EXPECT_EQ(noQuestion.Shown(), 0);
    }
    form.reset();
    EXPECT_EQ(TempFiles(dest).size(), 2);
    Server().clearFaults();

    form = SignedInForm();
    TStreamListModel* rows = Rows(*form);
    ASSERT_EQ(rows->Count(), 2);
    qint64 total = 0;
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rows->Text(row, col::colName), names[row]);
        EXPECT_TRUE(rows->Held(row));
        EXPECT_FALSE(rows->Worker(row)->Started());
        EXPECT_EQ(rows->Text(row, col::colState), QStringLiteral("Paused"));
        total += items.Items(row)->Size;
    }
    const qint64 sentBefore = Server().sentBodyBytes();
    SelectRows(*form, {0, 1});
    Trigger(*form, "Act_StreamResume");
    for (int row = 0; row < 2; ++row)
        ASSERT_TRUE(WaitRowOver(*form, row));
    EXPECT_LE(Server().sentBodyBytes() - sentBefore, total - kept);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rows->Worker(row)->State(), ptDone) << rows->Worker(row)->Failure().toStdString();
        EXPECT_EQ(ReadTextFile(dest + u'/' + names[row]), ServiceBytes(*form, *items.Items(row)));
    }
    EXPECT_EQ(TempFiles(dest), QStringList());

    // Nothing is left for a third run.
    form.reset();
    form = SignedInForm();
    EXPECT_EQ(Rows(*form)->Count(), 0);
}

// With a row running beside a paused one, closing asks; No cancels the running row (its bytes
// go) and keeps the paused one for the next run, where Cancel gives its bytes up too.
TEST_F(StreamRestoreTest, NoAtCloseCancelsOnlyTheRunningRows) {
    auto form = SignedInForm();
    const TZumoItemList first = ItemsIn(*form, kMedia, {"Sample 8 MB.bin"});
    const TZumoItemList second = ItemsIn(*form, kMedia, {"Sample 5 MB.bin"});
    ASSERT_EQ(first.Count() + second.Count(), 2);
    const QString paused = LocalFolder("paused");
    const QString running = LocalFolder("running");
    SetRate(1000000);
    ASSERT_EQ(form->AddDownloadFiles(first, paused, false, false), 1);
    PauseWithBytes(*form, {0});
    ASSERT_EQ(form->AddDownloadFiles(second, running, false, false), 1);
    ASSERT_TRUE(waitFor([&] { return Rows(*form)->Worker(1)->DoneSize() > 0; }));
    AnswerMsgDlg("No");
    EXPECT_TRUE(CloseForm(*form));
    EXPECT_EQ(Rows(*form)->Worker(1)->State(), ptCancel);
    EXPECT_TRUE(IsLiveStreamState(Rows(*form)->Worker(0)->State()));
    form.reset();
    EXPECT_EQ(TempFiles(running), QStringList());
    EXPECT_EQ(TempFiles(paused).size(), 1);

    form = SignedInForm();
    TStreamListModel* rows = Rows(*form);
    ASSERT_EQ(rows->Count(), 1);
    EXPECT_EQ(rows->Text(0, col::colName), first.Items(0)->ItemName);
    SelectRows(*form, {0});
    Trigger(*form, "Act_StreamCancel");
    ASSERT_TRUE(WaitRowOver(*form, 0));
    EXPECT_EQ(rows->Worker(0)->State(), ptCancel);
    EXPECT_EQ(TempFiles(paused), QStringList());
    form.reset();
    form = SignedInForm();
    EXPECT_EQ(Rows(*form)->Count(), 0);
}

// A window that ends while an upload and a folder download run (as at a crash, without the close
// question) leaves both rows for the next run; they come back held and, resumed, run again as new
// transfers.
TEST_F(StreamRestoreTest, UploadAndFolderRowsComeBackHeldAndRunAgain) {
    auto form = SignedInForm();
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    const TZumoItemList media = ItemsIn(*form, kMainDisk, {"Media"});
    ASSERT_EQ(media.Count(), 1);
    const QString up = LocalFolder("up") + QStringLiteral("/report.bin");
    const QByteArray bytes = Pattern(3 << 20, 9);
    WriteTextFile(up, bytes);
    const QString dest = LocalFolder("down");
    SetRate(300000);
    ASSERT_EQ(form->AddUploadFiles(folder.get(), {up}), 1);
    ASSERT_EQ(form->AddDownloadFiles(media, dest, false, false), 1);
    ASSERT_TRUE(waitFor([&] {
        return Rows(*form)->Worker(0)->DoneSize() > 0 && Rows(*form)->Worker(1)->DoneSize() > 0;
    }));
    form.reset();
    Server().clearFaults();

    form = SignedInForm();
    TStreamListModel* rows = Rows(*form);
    ASSERT_EQ(rows->Count(), 2);
    EXPECT_EQ(rows->Text(0, col::colName), QStringLiteral("report.bin"));
    EXPECT_EQ(rows->Text(1, col::colName), QStringLiteral("Media"));
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(rows->Held(row));
        EXPECT_EQ(rows->Text(row, col::colState), QStringLiteral("Paused"));
    }
    SelectRows(*form, {0, 1});
    Trigger(*form, "Act_StreamResume");
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(WaitRowOver(*form, row));
        EXPECT_EQ(rows->Worker(row)->State(), ptDone) << rows->Worker(row)->Failure().toStdString();
    }
    // The folder as the service lists it now (not as the listing cache last saw it).
    const QStringList remote{"Home Dock", "Main Disk", folder->ItemName};
    ASSERT_TRUE(OpenNode(*form, remote));
    Trigger(*form, "Act_Reload");
    ASSERT_TRUE(WaitIdle(*form));
    const TZumoItemList sent = ItemsIn(*form, remote, {QStringLiteral("report.bin")});
    ASSERT_EQ(sent.Count(), 1);
    EXPECT_TRUE(ServiceBytes(*form, *sent.Items(0)) == bytes);
    EXPECT_EQ(ReadTextFile(dest + QStringLiteral("/Media/Sample 2 MB.bin")).size(), 2048 * 1024);
}

// A window process is killed at about half of a 64 MiB split download; the window started again
// in a new process shows the row held, and Resume finishes it with the service's bytes, having
// fetched at most 55 % of the file again.
TEST_F(StreamRestoreTest, ASplitDownloadGoesOnAfterTheWindowProcessIsKilled) {
    constexpr qint64 kSize = qint64(64) << 20;
    const QByteArray bytes = Pattern(kSize, 25);
    const QString up = LocalFolder("up") + QStringLiteral("/big.bin");
    WriteTextFile(up, bytes);
    std::unique_ptr<TZumoItem> item;
    {
        auto form =
            SignedInForm(QStringLiteral("[DownloadRange]\nMinSize=1024000\nSplitCount=3\n"));
        const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
        ASSERT_NE(folder, nullptr);
        ASSERT_EQ(form->AddUploadFiles(folder.get(), {up}), 1);
        ASSERT_TRUE(WaitRowOver(*form, 0, std::chrono::seconds(180)));
        ASSERT_EQ(Rows(*form)->Worker(0)->State(), ptDone);
        const TZumoItemList found = ItemsIn(*form, {"Home Dock", "Main Disk", folder->ItemName},
                                            {QStringLiteral("big.bin")});
        ASSERT_EQ(found.Count(), 1);
        item = std::make_unique<TZumoItem>(*found.Items(0));
    }
    // The upload left the file in the client's cache: the download is to come from the service.
    ASSERT_TRUE(QDir(CacheBase()).removeRecursively());
    const QString child = binaryDir() + QStringLiteral("/tests/ui/zumo_window_child");
    const QString dest = LocalFolder("down");
    // About 5 s for the whole file over three connections.
    SetRate(4 << 20);
    const qint64 before = Server().sentBodyBytes();
    {
        ChildProcess first;
        ASSERT_TRUE(first.spawn(child, {InstalledExe(), "download", item->DataToString(), dest},
                                {.outFile = Path("first.out"), .errFile = Path("first.err")}));
        const bool half = waitFor(
            [&] {
                return Server().sentBodyBytes() - before >= kSize / 2 || !first.isRunning() ||
                       ReadTextFile(Path("first.out")).contains("over");
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(half && first.isRunning()) << ReadTextFile(Path("first.out")).toStdString()
                                               << ReadTextFile(Path("first.err")).toStdString();
        first.stop(true);
    }
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/big.bin")));
    EXPECT_EQ(TempFiles(dest).size(), 1);
    Server().clearFaults();

    const qint64 again = Server().sentBodyBytes();
    ChildProcess second;
    ASSERT_TRUE(second.spawn(child, {InstalledExe(), "resume"},
                             {.outFile = Path("second.out"), .errFile = Path("second.err")}));
    ASSERT_TRUE(waitFor([&] { return !second.isRunning(); }, std::chrono::seconds(180)));
    EXPECT_EQ(second.waitExit(1000), 0) << ReadTextFile(Path("second.err")).toStdString();
    const QByteArray said = ReadTextFile(Path("second.out"));
    EXPECT_TRUE(said.contains("rows 1 held 1")) << said.toStdString();
    EXPECT_TRUE(said.contains("done 1")) << said.toStdString();
    EXPECT_LE(Server().sentBodyBytes() - again, kSize * 55 / 100);
    EXPECT_TRUE(ReadTextFile(dest + QStringLiteral("/big.bin")) == bytes);
    EXPECT_EQ(TempFiles(dest), QStringList());
}

} // namespace
