// Closing the main window while the stream list works, against a real zumoserver: the question,
// going on in the background until the last transfer ends, cancelling, and the server-side copies
// that are recorded at close and followed again after the next sign-in.
#include "InFlightLeftovers.h"
#include "ModalDriver.h"
#include "StreamTestSupport.h"
#include "client/Md5Id.h"
#include "common/IniFile.h"
#include "common/widgets/MsgDlgForm.h"
#include "transfer/ZumoInFlight.h"
#include "transfer/ZumoTransferContinue.h"
#include "ui/WindowSystem.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTreeView>
#include <QUrlQuery>
#include <csignal>

using namespace zumotest;

namespace {

class StreamCloseTest : public StreamTest {
protected:
    void TearDown() override {
        Server().clearFaults();
        StreamTest::TearDown();
    }

    // A service API call of the demo user, answered as JSON (empty on a failure).
    static QJsonObject Call(TExplorerForm& AForm, const QString& AMethod, QUrlQuery AQuery,
                            int* AStatus = nullptr) {
        AQuery.addQueryItem(QStringLiteral("valtoken"), AForm.ZumoFileSystem()->Valtoken());
        int status = 0;
        const QByteArray body = Server().get(QStringLiteral("/svc/api/") + AMethod + u'?' +
                                                 AQuery.toString(QUrl::FullyEncoded),
                                             &status);
        if (AStatus)
            *AStatus = status;
        return QJsonDocument::fromJson(body).object();
    }
    // The state of a copy on the service: 0 at work, 1 done, else the HTTP status.
    static int CopyState(TExplorerForm& AForm, const TZumoItem& ASource, const QString& AId) {
        int status = 0;
        const QJsonObject answer = Call(AForm, QStringLiteral("transferProgress"),
                                        QUrlQuery({{"deviceid", ASource.DeviceId},
                                                   {"serviceid", ASource.ServiceId},
                                                   {"progressid", AId}}),
                                        &status);
        return status == 200 ? answer.value("done").toInt() : status;
    }
};

TEST_F(StreamCloseTest, RunningDownloadAsksAndTheWindowGoesOnUntilItEnds) {
    auto form = SignedInForm(QStringLiteral("[ExtOptions]\nRemoveStreamList=0\n"));
    QSignalSpy closed(form.get(), &TExplorerForm::Closed);
    auto* tray = Child<QSystemTrayIcon>(*form, "TrayIcon1");
    const TZumoItemList items = ItemsIn(*form, kMedia, {"Sample 2 MB.bin"});
    const QString dest = LocalFolder("background");
    SetRate(200000);
    ASSERT_EQ(form->AddDownloadFiles(items, dest, false, false), 1);

    // Cancel keeps the window as it is.
    AnswerMsgDlg("Cancel", [](TMsgDlgForm* box) {
        EXPECT_EQ(box->findChild<QLabel*>("Message")->text(),
                  QStringLiteral("There is a stream running.\nDo you want to continue in the "
                                 "task tray?"));
    });
    EXPECT_FALSE(CloseForm(*form));
    EXPECT_FALSE(form->InBackground());
    EXPECT_TRUE(form->isVisible());

    AnswerMsgDlg("Yes");
    EXPECT_FALSE(CloseForm(*form));
    EXPECT_TRUE(form->InBackground());
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_TRUE(tray->isVisible());
        EXPECT_FALSE(form->isVisible());
    } else if (WindowSystemTellsMinimised()) {
        // No notification area here (offscreen): the window waits minimised instead. (Under
        // Wayland the window cannot see itself minimised.)
        EXPECT_TRUE(form->isMinimized());
    }
    EXPECT_EQ(closed.count(), 0);
    ASSERT_EQ(Rows(*form)->Count(), 1);
    EXPECT_TRUE(IsLiveStreamState(Rows(*form)->Worker(0)->State()));

    // The window closes by itself once the download is over.
    ASSERT_TRUE(waitFor([&] { return closed.count() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(Rows(*form)->Worker(0)->State(), ptDone);
    SetRate(0);
    EXPECT_EQ(ReadTextFile(dest + QStringLiteral("/Sample 2 MB.bin")),
              ServiceBytes(*form, *items.Items(0)));
}

TEST_F(StreamCloseTest, NoCancelsTheTransfersAndCloses) {
    auto form = SignedInForm();
    QSignalSpy closed(form.get(), &TExplorerForm::Closed);
    const TZumoItemList items = ItemsIn(*form, kMedia, {"Sample 5 MB.bin", "Sample 8 MB.bin"});
    const QString dest = LocalFolder("cancelled");
    SetRate(300000);
    ASSERT_EQ(form->AddDownloadFiles(items, dest, false, false), 2);
    AnswerMsgDlg("No");
    EXPECT_TRUE(CloseForm(*form));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(Rows(*form)->Worker(0)->State(), ptCancel);
    EXPECT_EQ(Rows(*form)->Worker(1)->State(), ptCancel);
    form.reset();
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/Sample 5 MB.bin")));
}

// SIGTERM ends the program as Cancel ends each transfer: the window closes without a question,
// every transfer is cancelled, and the file a download was replacing stays whole.
TEST_F(StreamCloseTest, SigtermCancelsTheTransfersAndKeepsTheOldFile) {
    auto form = SignedInForm();
    QSignalSpy closed(form.get(), &TExplorerForm::Closed);
    const TZumoItemList items = ItemsIn(*form, kMedia, {"Sample 5 MB.bin"});
    const QString dest = LocalFolder("terminated");
    WriteTextFile(dest + QStringLiteral("/Sample 5 MB.bin"), "the old file");
    SetRate(300000);
    ASSERT_EQ(form->AddDownloadFiles(items, dest, false, true), 1);
    ASSERT_TRUE(waitFor([&] { return Rows(*form)->Worker(0)->DoneSize() > 0; }));
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return closed.count() == 1;
    }));
    form.reset(); // waits for the workers
    EXPECT_EQ(ReadTextFile(dest + QStringLiteral("/Sample 5 MB.bin")), "the old file");
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Sample 5 MB.bin"}));
}

// What runs that were killed left half placed is repaired when the window is made.
TEST_F(StreamCloseTest, LeftoversOfAKilledRunAreRepairedWhenTheWindowIsMade) {
    const QString records = zumotransfer::InFlightFolder(TZumoFileSystem4(InstalledIni()));
    const InFlightLeftovers leftovers(records, Path(QStringLiteral("killed")));
    auto form = NewForm();
    form->WaitInFlightRepair();
    leftovers.ExpectRepaired();
}

// A copy on the service listed in the transfer-continue file is followed again after sign-in (a
// row of its own), recorded again when the window closes without a question (server-side copies
// never hold the window), and left running on the service when the window goes.
TEST_F(StreamCloseTest, ServerSideCopyIsFollowedAgainAndRecordedAtClose) {
    auto form = SignedInForm();
    const TZumoItemList samples = ItemsIn(*form, kMedia, {"Sample 8 MB.bin"});
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_EQ(samples.Count(), 1);
    ASSERT_NE(folder, nullptr);
    const TZumoItem& source = *samples.Items(0);
    ASSERT_TRUE(Server().setFaults({.copyRate = 200000}));
    const QString id = Call(*form, QStringLiteral("copyFile"),
                            QUrlQuery({{"deviceid", source.DeviceId},
                                       {"serviceid", source.ServiceId},
                                       {"fileid", source.ItemId},
                                       {"dstdeviceid", folder->DeviceId},
                                       {"dstserviceid", folder->ServiceId},
                                       {"dstfileid", folder->ItemId}}))
                           .value("progressid")
                           .toString();
    ASSERT_FALSE(id.isEmpty());
    const QString file = TransferContinueFileName(*form->ZumoFileSystem());
    ASSERT_TRUE(WriteTransferContinueEntry(file, 0, source, *folder, id, false));
    form.reset();

    // The next run follows the copy after its sign-in, and deletes the file.
    form = SignedInForm();
    TStreamListModel* rows = Rows(*form);
    ASSERT_TRUE(waitFor([&] { return rows->Count() == 1; }, std::chrono::seconds(30)));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(rows->Text(0, TStreamListModel::colName), source.ItemName);
    EXPECT_EQ(rows->Text(0, TStreamListModel::colDestination),
              folder->Path + u'/' + folder->ItemName);
    EXPECT_TRUE(rows->Worker(0)->TransferContinueProgress());
    EXPECT_EQ(rows->ImageIndex(0), 7);
    EXPECT_TRUE(Streams(*form)->isVisible());
    ASSERT_TRUE(waitFor([&] { return rows->Worker(0)->State() == ptWork; }));

    {
        ModalScript noQuestion;
        EXPECT_TRUE(CloseForm(*form));
    }
    form.reset();
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadSections(), QStringList({"Transfer0"}));
    EXPECT_EQ(ini.ReadString("Transfer0", "ProgressId", {}), id);
    EXPECT_EQ(ini.ReadString("Transfer0", "SrcItem", {}), source.DataToString());
    EXPECT_EQ(ini.ReadString("Transfer0", "DestItem", {}), folder->DataToString());
    EXPECT_EQ(ini.ReadString("Transfer0", "Move", {}), QStringLiteral("0"));

    // The copy goes on; the next run follows it again.
    form = SignedInForm();
    EXPECT_EQ(CopyState(*form, source, id), 0);
    ASSERT_TRUE(Server().clearFaults());
    rows = Rows(*form);
    ASSERT_TRUE(waitFor([&] { return rows->Count() == 1; }, std::chrono::seconds(30)));
    ASSERT_TRUE(
        waitFor([&] { return rows->Worker(0)->EndOfExecute(); }, std::chrono::seconds(120)));
    EXPECT_EQ(rows->Worker(0)->State(), ptDone);
    // Followed again: done without a duration.
    EXPECT_EQ(rows->Text(0, TStreamListModel::colState), QStringLiteral("Done"));
}

} // namespace
