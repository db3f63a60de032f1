// Closing the main window: the question while transfers run, going on in the background, the
// record of server-side copies still at work (signed in against a real zumoserver), and the
// cache clean-up when the window is destroyed.
#include "ModalDriver.h"
#include "UiTestSupport.h"
#include "ZumoServerProcess.h"
#include "client/Md5Id.h"
#include "client/ZumoCache.h"
#include "common/FileUtils.h"
#include "common/IniFile.h"
#include "common/widgets/MsgDlgForm.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QSystemTrayIcon>

using namespace zumotest;

namespace {

// Stands in for the stream list, which the window asks what runs when it closes.
class TFakeStreamList : public TStreamListQueue {
public:
    std::vector<TServerTransferRecord> WorkingServerTransfers() const override {
        std::vector<TServerTransferRecord> records;
        for (const auto& [source, dest, id, move] : Transfers) {
            TServerTransferRecord record;
            record.SrcItem = std::make_unique<TZumoItem>(source);
            record.DestItem = std::make_unique<TZumoItem>(dest);
            record.ProgressId = id;
            record.Move = move;
            records.push_back(std::move(record));
        }
        return records;
    }
    int RunningRowCount() const override { return Running; }
    void CancelUnfinishedRows() override {
        ++Cancels;
        Running = 0;
    }

    int Running = 0;
    int Cancels = 0;
    std::vector<std::tuple<QString, QString, QString, bool>> Transfers;
};

class ExplorerFormCloseTest : public UiTest {
protected:
    static void SetUpTestSuite() {
        server_ = new ZumoServerProcess({.demo = true});
        ASSERT_TRUE(server_->start()) << server_->logText().toStdString();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // A window whose settings aim at the demo server, its caches in the test's folder.
    std::unique_ptr<TExplorerForm> ServerForm(const QByteArray& AExtOptions = {}) {
        WriteTextFile(InstalledIni(), QString("[Network]\nDefaultHost=%1\nCAFile=%2\n"
                                              "[ExtOptions]\nSigninStartup=0\n")
                                              .arg(server_->host(), server_->caFile())
                                              .toUtf8() +
                                          AExtOptions);
        return NewForm();
    }
    static bool SignIn(TExplorerForm& AForm) {
        return AForm.ZumoFileSystem()->SignIn(server_->demoEmail(), server_->demoPassword());
    }

    static ZumoServerProcess* server_;
};

ZumoServerProcess* ExplorerFormCloseTest::server_ = nullptr;

TEST_F(ExplorerFormCloseTest, ClosesWithoutAQuestionWhenNothingRuns) {
    TFakeStreamList streams;
    auto form = NewForm();
    form->SetStreamListQueue(&streams);
    ShowForm(*form);
    QSignalSpy closed(form.get(), &TExplorerForm::Closed);
    EXPECT_TRUE(CloseForm(*form));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(streams.Cancels, 0);
}

TEST_F(ExplorerFormCloseTest, RunningRowAsksAndYesGoesOnInTheBackground) {
    TFakeStreamList streams;
    streams.Running = 1;
    auto form = NewForm();
    form->SetStreamListQueue(&streams);
    ShowForm(*form);
    QSignalSpy closed(form.get(), &TExplorerForm::Closed);
    auto* tray = Child<QSystemTrayIcon>(*form, "TrayIcon1");

    AnswerMsgDlg("Yes", [](TMsgDlgForm* box) {
        EXPECT_EQ(box->findChild<QLabel*>("Message")->text(),
                  QStringLiteral("There is a stream running.\nDo you want to continue in the "
                                 "task tray?"));
        EXPECT_NE(box->Button(mbCancel), nullptr);
    });
    EXPECT_FALSE(CloseForm(*form));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(form->InBackground());
    EXPECT_EQ(streams.Cancels, 0);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_TRUE(tray->isVisible());
        EXPECT_FALSE(form->isVisible());
    } else {
        // No notification area here (offscreen): the window waits minimised instead.
        EXPECT_FALSE(tray->isVisible());
        EXPECT_TRUE(form->isMinimized());
    }

    // Clicking the icon brings the window back.
    form->TrayIcon1Click();
    EXPECT_FALSE(form->InBackground());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_TRUE(waitFor([&] { return form->isVisible() && !form->isMinimized(); }));

    // Cancel keeps the window as it is.
    AnswerMsgDlg("Cancel");
    EXPECT_FALSE(CloseForm(*form));
    EXPECT_FALSE(form->InBackground());
    EXPECT_TRUE(form->isVisible());

    // No cancels the transfers and closes, saving the layout.
    AnswerMsgDlg("No");
    EXPECT_TRUE(CloseForm(*form));
    EXPECT_EQ(streams.Cancels, 1);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(TIniFile(InstalledIni()).ReadInteger("ExplorerForm", "State", -1), 1);
}

TEST_F(ExplorerFormCloseTest, ServerSideCopyAtWorkIsRecordedAndDoesNotHoldTheWindow) {
    TFakeStreamList streams;
    TZumoItem source;
    source.ItemType = piFile;
    source.ItemId = QStringLiteral("src-1");
    source.ItemName = QStringLiteral("photo.jpg");
    TZumoItem dest;
    dest.ItemType = piDirectory;
    dest.ItemId = QStringLiteral("dir-9");
    dest.ItemName = QStringLiteral("Backup");
    streams.Transfers = {{source.DataToString(), dest.DataToString(), "p-42", true},
                         {dest.DataToString(), source.DataToString(), "p-43", false}};

    auto form = ServerForm();
    ASSERT_TRUE(SignIn(*form)) << server_->logText().toStdString();
    form->SetStreamListQueue(&streams);
    ShowForm(*form);
    const QString file = form->ZumoFileSystem()->ApplicationDirectory() + u'/' +
                         MD5String(server_->demoEmail()) + QStringLiteral(".transfer");
    EXPECT_TRUE(CloseForm(*form)); // no question: a modal box would fail this test

    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadSections(), QStringList({"Transfer0", "Transfer1"}));
    EXPECT_EQ(ini.ReadString("Transfer0", "SrcItem", {}), source.DataToString());
    EXPECT_EQ(ini.ReadString("Transfer0", "DestItem", {}), dest.DataToString());
    EXPECT_EQ(ini.ReadString("Transfer0", "ProgressId", {}), QStringLiteral("p-42"));
    EXPECT_EQ(ini.ReadString("Transfer0", "Move", {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString("Transfer1", "ProgressId", {}), QStringLiteral("p-43"));
    EXPECT_EQ(ini.ReadString("Transfer1", "Move", {}), QStringLiteral("0"));
}

TEST_F(ExplorerFormCloseTest, NothingIsRecordedWhileSignedOut) {
    TFakeStreamList streams;
    streams.Transfers = {{"ItemType=3;ItemId=a", "ItemType=2;ItemId=b", "p-1", false}};
    auto form = ServerForm();
    form->SetStreamListQueue(&streams);
    EXPECT_TRUE(CloseForm(*form));
    const QStringList left =
        QDir(form->ZumoFileSystem()->ApplicationDirectory()).entryList({"*.transfer"});
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// What destroying a signed-in window leaves of the user's cache folder.
TEST_F(ExplorerFormCloseTest, DestructionRunsTheCacheCleanUpOptions) {
    struct Case {
        const char* Options;
        bool FolderKept;
        bool ItemCacheKept;
        bool ExpiredKept;
    };
    const Case cases[] = {
        {"", true, true, false},
        {"DeleteTempFile=-1\n", true, false, false},
        {"DeleteExpiredCache=0\n", true, true, true},
        {"DeleteTempFile=-1\nDeleteExpiredCache=0\n", true, false, true},
        {"DeleteCacheTempAll=-1\nDeleteTempFile=0\n", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options);
        auto form = ServerForm(c.Options);
        ASSERT_TRUE(SignIn(*form));
        const QString cache = form->ZumoFileSystem()->CacheDirectory();
        const QString itemCache = cache + QStringLiteral("/0123abcd") + ItemCacheExtension();
        const QString expired = cache + QStringLiteral("/old-listing");
        WriteTextFile(itemCache + QStringLiteral("/copy.bin"), "x");
        WriteTextFile(expired, "y");
        SetFile_TimeStamp(expired, 0, Now() - 30);
        form.reset();

        EXPECT_EQ(QFileInfo(cache).isDir(), c.FolderKept);
        EXPECT_EQ(QFileInfo::exists(itemCache), c.ItemCacheKept);
        EXPECT_EQ(QFileInfo::exists(expired), c.ExpiredKept);
        ForceDeleteDirectory(CacheBase(), false);
    }
}

TEST_F(ExplorerFormCloseTest, SignedOutWindowLeavesTheCacheAlone) {
    auto form = ServerForm("DeleteCacheTempAll=-1\n");
    const QString file = CacheBase() + QStringLiteral("/kept");
    WriteTextFile(file, "z");
    form.reset();
    EXPECT_TRUE(QFileInfo::exists(file));
}

} // namespace
