// The stream list at work against a real zumoserver: the queue and the numbers it runs at once,
// the questions when rows are added, the rows' pictures and texts (the last step of an upload), the
// commands on rows, done rows leaving, why a failed row failed, and the hand-over of a second
// start reaching the queue.
#include "ModalDriver.h"
#include "StreamTestSupport.h"
#include "common/widgets/MsgDlgForm.h"
#include "ui/AppNames.h"
#include "ui/SingleInstance.h"

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItem>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace zumotest;

namespace {

const QStringList kMany{"Home Dock", "Main Disk", "Many files"};
// Done rows stay until a test removes them.
const QString kKeepDoneRows = QStringLiteral("[ExtOptions]\nRemoveStreamList=0\n");

using col = TStreamListModel;

class StreamListTest : public StreamTest {
protected:
    static bool IsLive(const TZumoUpDownThread* AWorker) {
        return IsLiveStreamState(AWorker->State());
    }
    static QByteArray LocalBytes(const QString& APath) { return ReadTextFile(APath); }
    static QAction* Command(TExplorerForm& AForm, const char* AName) {
        return Child<QAction>(AForm, AName);
    }
    // A new remote folder of this test, opened in the window; null when either fails.
    static std::unique_ptr<TZumoItem> OpenNewFolder(TExplorerForm& AForm) {
        std::unique_ptr<TZumoItem> folder = RemoteFolder(AForm);
        if (!folder || !OpenNode(AForm, kMainDisk + QStringList{folder->ItemName}))
            return nullptr;
        return folder;
    }
    // The first row: an upload of a local file in folder ASubfolder into a new remote folder,
    // which fails because the service refuses to create the file (503); it is over on return.
    void AddRefusedUpload(TExplorerForm& AForm, const QString& ASubfolder) {
        ASSERT_NE(OpenNewFolder(AForm), nullptr);
        const QString file = Path(QStringLiteral("local/") + ASubfolder + QStringLiteral("/a.txt"));
        WriteTextFile(file, "a");
        ASSERT_TRUE(Server().setFaults({.status = 503, .statusMethod = "createFile"}));
        ASSERT_EQ(AForm.AddUploadFiles(AForm.CurrentZumoItem(), {file}), 1);
        ASSERT_TRUE(WaitRowOver(AForm, 0));
        ASSERT_TRUE(Server().clearFaults());
    }
    // A remote file that the service does not have.
    static std::unique_ptr<TZumoItem> MissingFile(const TZumoItem& ASibling) {
        auto item = std::make_unique<TZumoItem>(ASibling);
        item->ItemId = QStringLiteral("987654321");
        item->ItemName = QStringLiteral("gone.txt");
        return item;
    }
};

TEST_F(StreamListTest, DownloadsRunTwoAtATimeAndLandWithTheServicesBytes) {
    auto form = SignedInForm(kKeepDoneRows);
    TZumoItemList items = ItemsIn(*form, kMedia, {"Sample 2 MB.bin"});
    TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    TZumoItemList last = ItemsIn(*form, kMedia, {"Sample 5 MB.bin"});
    items.AddList(readme);
    items.AddList(last);
    ASSERT_EQ(items.Count(), 3);
    const QString dest = LocalFolder("two at a time");
    TStreamListModel* rows = Rows(*form);
    SetRate(400000);

    {
        ModalScript noQuestion;
        EXPECT_EQ(form->AddDownloadFiles(items, dest, false, false), 3);
    }
    // The first step started two; the third waits.
    ASSERT_EQ(rows->Count(), 3);
    EXPECT_TRUE(rows->Worker(0)->Started());
    EXPECT_TRUE(rows->Worker(1)->Started());
    EXPECT_FALSE(rows->Worker(2)->Started());
    EXPECT_EQ(rows->ImageIndex(0), 1);
    EXPECT_EQ(rows->ImageIndex(2), 0);
    EXPECT_EQ(rows->Text(2, col::colState), QStringLiteral("Wait"));
    EXPECT_EQ(rows->Text(0, col::colName), QStringLiteral("Sample 2 MB.bin"));
    EXPECT_EQ(rows->Text(0, col::colSource), items.Items(0)->Path);
    EXPECT_EQ(rows->Text(0, col::colDestination), form->ChangeProfileFolder(dest));
    EXPECT_EQ(Status(*form, 1), QStringLiteral("Download: 2 / Upload: 0"));
    EXPECT_TRUE(Streams(*form)->isVisible());
    EXPECT_EQ(form->DownloadPlaces().value(0), dest);

    // The third starts in a step after one of the two has ended; never more than two run.
    int mostRunning = 0;
    ASSERT_TRUE(waitFor([&] {
        int running = 0;
        for (int row = 0; row < 3; ++row)
            running += rows->Worker(row)->Started() && IsLive(rows->Worker(row));
        mostRunning = std::max(mostRunning, running);
        return rows->Worker(2)->Started();
    }));
    EXPECT_LE(mostRunning, 2);
    EXPECT_TRUE(!IsLive(rows->Worker(0)) || !IsLive(rows->Worker(1)));

    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(WaitRowOver(*form, row));
    SetRate(0); // for the service's bytes to compare with
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rows->Worker(row)->State(), ptDone);
        EXPECT_EQ(rows->ImageIndex(row), 2);
        EXPECT_TRUE(rows->Text(row, col::colState).startsWith(QStringLiteral("Done[")))
            << rows->Text(row, col::colState).toStdString();
        EXPECT_EQ(LocalBytes(dest + u'/' + items.Items(row)->ItemName),
                  ServiceBytes(*form, *items.Items(row)));
    }
    // 5 MB at 0.4 MB/s a connection, even in three parts: more than 3 seconds, so the average
    // rate is shown.
    EXPECT_TRUE(rows->Text(2, col::colTimeRate).endsWith(QStringLiteral("bps")))
        << rows->Text(2, col::colState).toStdString();
    EXPECT_EQ(rows->Text(2, col::colSize), QStringLiteral("5,120 KB"));
    EXPECT_TRUE(Status(*form, 1).isEmpty());
}

// A paused row keeps its place and its bytes but no longer counts as running: the queue starts
// the next waiting row in its place. Resumed, it goes on and lands with the service's bytes.
TEST_F(StreamListTest, APausedRowMakesRoomAndGoesOnWhenResumed) {
    auto form = SignedInForm(kKeepDoneRows);
    TZumoItemList items = ItemsIn(*form, kMedia, {"Sample 2 MB.bin", "Sample 5 MB.bin"});
    TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    items.AddList(readme);
    ASSERT_EQ(items.Count(), 3);
    const QString dest = LocalFolder("paused");
    TStreamListModel* rows = Rows(*form);
    SetRate(400000);
    {
        ModalScript noQuestion;
        ASSERT_EQ(form->AddDownloadFiles(items, dest, false, false), 3);
    }
    const int paused = RowNamed(*form, QStringLiteral("Sample 2 MB.bin"));
    ASSERT_GE(paused, 0);
    ASSERT_EQ(RowNamed(*form, QStringLiteral("Readme.txt")), 2);
    ASSERT_FALSE(rows->Worker(2)->Started());
    SelectRows(*form, {paused});
    Trigger(*form, "Act_StreamPause");
    EXPECT_TRUE(rows->Worker(paused)->Paused());
    EXPECT_EQ(rows->Text(paused, col::colState), QStringLiteral("Paused"));
    EXPECT_EQ(rows->ImageIndex(paused), 0);
    EXPECT_TRUE(rows->Worker(2)->Started()); // in the paused row's place

    Trigger(*form, "Act_StreamResume");
    EXPECT_FALSE(rows->Worker(paused)->Paused());
    SetRate(0);
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(WaitRowOver(*form, row));
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(rows->Worker(row)->State(), ptDone);
        EXPECT_EQ(LocalBytes(dest + u'/' + items.Items(row)->ItemName),
                  ServiceBytes(*form, *items.Items(row)));
    }
}

// A file opened from the list starts at once and counts as running; Start starts a waiting row
// whatever the numbers; Cancel ends live rows, which stay with their picture, and leaves no
// temporary file; Clear removes the rows that are over.
TEST_F(StreamListTest, OpenedFileRunsAtOnceAndCommandsActOnSelectedRows) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const QString dest = LocalFolder("commands");
    TZumoItemList more = ItemsIn(*form, kMedia, {"Sample 2 MB.bin", "Sample 5 MB.bin"});
    ASSERT_EQ(more.Count(), 2);
    SetRate(300000);

    List(*form)->setFocus();
    List(*form)->setCurrentIndex(RowIndex(*form, RowOf(*form, "Sample 8 MB.bin")));
    QTest::keyClick(List(*form), Qt::Key_Return);
    ASSERT_EQ(rows->Count(), 1);
    EXPECT_TRUE(rows->Worker(0)->Started());
    EXPECT_TRUE(rows->Worker(0)->DownloadAutoOpen());
    EXPECT_EQ(rows->ImageIndex(0), 1);
    EXPECT_EQ(rows->Text(0, col::colDestination), QStringLiteral("<Temp folder>"));
    EXPECT_TRUE(Streams(*form)->isVisible());

    EXPECT_EQ(form->AddDownloadFiles(more, dest, false, false), 2);
    ASSERT_EQ(rows->Count(), 3);
    EXPECT_TRUE(rows->Worker(1)->Started());
    EXPECT_FALSE(rows->Worker(2)->Started());

    // Start and Cancel follow the selected row's state.
    SelectRows(*form, {2});
    EXPECT_TRUE(waitFor([&] {
        return Command(*form, "Act_StreamStart")->isEnabled() &&
               Command(*form, "Act_StreamCancel")->isEnabled();
    }));
    SelectRows(*form, {0});
    EXPECT_TRUE(waitFor([&] {
        return !Command(*form, "Act_StreamStart")->isEnabled() &&
               Command(*form, "Act_StreamCancel")->isEnabled();
    }));
    SelectRows(*form, {2});
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_StreamStart")->isEnabled(); }));
    Command(*form, "Act_StreamStart")->trigger();
    EXPECT_TRUE(rows->Worker(2)->Started());
    EXPECT_EQ(Status(*form, 1), QStringLiteral("Download: 3 / Upload: 0"));

    SelectRows(*form, {0, 1, 2});
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_StreamCancel")->isEnabled(); }));
    Command(*form, "Act_StreamCancel")->trigger();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(WaitRowOver(*form, row));
        EXPECT_EQ(rows->Worker(row)->State(), ptCancel);
        EXPECT_EQ(rows->ImageIndex(row), 9);
        EXPECT_EQ(rows->Text(row, col::colState), QStringLiteral("Cancel"));
    }
    EXPECT_TRUE(
        QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QDirIterator temps(form->ZumoFileSystem()->CacheDirectory(), {"*.temp"}, QDir::Files,
                       QDirIterator::Subdirectories);
    EXPECT_FALSE(temps.hasNext()) << temps.next().toStdString();
    EXPECT_TRUE(Status(*form, 1).isEmpty());

    // Cancelled rows stay until cleared.
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_StreamClear")->isEnabled(); }));
    Command(*form, "Act_StreamClear")->trigger();
    EXPECT_EQ(rows->Count(), 0);
    EXPECT_FALSE(Streams(*form)->isVisible());
}

// Five items, of which the first, third and fifth are in the folder already: No to All at the
// first question adds the second and fourth and asks nothing more. One item is asked about with
// Yes and No only, and its check boxes go to the row; a closed box adds nothing more; a request
// that may overwrite asks nothing.
TEST_F(StreamListTest, LocalItemsInTheWayAreAskedAbout) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const TZumoItemList items = ItemsIn(*form, kMany,
                                        {"Item 000001.txt", "Item 000002.txt", "Item 000003.txt",
                                         "Item 000004.txt", "Item 000005.txt"});
    ASSERT_EQ(items.Count(), 5);
    const auto subset = [&](std::initializer_list<int> AIndexes) {
        TZumoItemList list;
        for (int i : AIndexes)
            list.AddCopy(items.Items(i));
        return list;
    };
    const auto prepare = [&](const QString& AName) {
        const QString folder = LocalFolder(AName);
        for (int i : {0, 2, 4})
            WriteTextFile(folder + u'/' + items.Items(i)->ItemName, "old");
        return folder;
    };

    const QString five = prepare("five");
    {
        ModalScript script({[&](QWidget* ADialog) {
            auto* box = qobject_cast<TMsgDlgForm*>(ADialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->findChild<QLabel*>("Message")->text(),
                      QStringLiteral("Are you sure you want to overwrite the item?\n\"Item "
                                     "000001.txt\""));
            for (TMsgDlgBtn button : {mbYes, mbNo, mbNoToAll, mbYesToAll})
                EXPECT_NE(box->Button(button), nullptr) << int(button);
            EXPECT_EQ(box->CheckBox(0)->text(), QStringLiteral("Move &Trash"));
            EXPECT_EQ(box->CheckBox(1)->text(), QStringLiteral("&Marge Folder"));
            box->Button(mbNoToAll)->click();
        }});
        EXPECT_EQ(form->AddDownloadFiles(items, five, false, false), 2);
        EXPECT_EQ(script.Shown(), 1);
    }
    ASSERT_EQ(rows->Count(), 2);
    EXPECT_EQ(rows->Text(0, col::colName), QStringLiteral("Item 000002.txt"));
    EXPECT_EQ(rows->Text(1, col::colName), QStringLiteral("Item 000004.txt"));

    const QString single = prepare("single");
    {
        ModalScript script({[&](QWidget* ADialog) {
            auto* box = qobject_cast<TMsgDlgForm*>(ADialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->Button(mbNoToAll), nullptr);
            EXPECT_EQ(box->Button(mbYesToAll), nullptr);
            box->CheckBox(0)->setChecked(true);
            box->Button(mbYes)->click();
        }});
        EXPECT_EQ(form->AddDownloadFiles(subset({2}), single, false, false), 1);
    }
    ASSERT_EQ(rows->Count(), 3);
    EXPECT_TRUE(rows->Worker(2)->DownloadMoveTrash());
    EXPECT_FALSE(rows->Worker(2)->DownloadMarge());

    const QString closed = prepare("closed");
    {
        ModalScript script({[](QWidget* ADialog) { qobject_cast<QDialog*>(ADialog)->reject(); }});
        EXPECT_EQ(form->AddDownloadFiles(subset({1, 0, 4}), closed, false, false), 1);
    }
    ASSERT_EQ(rows->Count(), 4);
    EXPECT_EQ(rows->Text(3, col::colName), QStringLiteral("Item 000002.txt"));

    const QString overwrite = prepare("overwrite");
    {
        ModalScript noQuestion;
        EXPECT_EQ(form->AddDownloadFiles(subset({0, 2, 4}), overwrite, false, true), 3);
    }
    for (int row = 0; row < rows->Count(); ++row)
        ASSERT_TRUE(WaitRowOver(*form, row));
    EXPECT_EQ(LocalBytes(five + QStringLiteral("/Item 000001.txt")), QByteArray("old"));
    EXPECT_EQ(LocalBytes(single + QStringLiteral("/Item 000003.txt")),
              ServiceBytes(*form, *items.Items(2)));
    for (int i : {0, 2, 4})
        EXPECT_EQ(LocalBytes(overwrite + u'/' + items.Items(i)->ItemName),
                  ServiceBytes(*form, *items.Items(i)));
}

// A download of a name that is being uploaded into the same folder is left out: silently when it
// is alone, with a question when others remain; and the other way round for uploads.
TEST_F(StreamListTest, ItemsOnTheirWayAreLeftOut) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    const TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    const QString big = Path(QStringLiteral("local/src/same.bin"));
    WriteTextFile(big, QByteArray(3 << 20, 'u'));
    SetRate(300000);
    EXPECT_EQ(form->AddUploadFiles(folder.get(), {big}), 1);
    ASSERT_EQ(rows->Count(), 1);
    EXPECT_TRUE(rows->Worker(0)->Started());
    EXPECT_EQ(rows->Text(0, col::colSource), form->ChangeProfileFolder(Path("local/src")));
    EXPECT_EQ(rows->Text(0, col::colDestination), folder->Path + u'/' + folder->ItemName);
    EXPECT_EQ(Status(*form, 1), QStringLiteral("Download: 0 / Upload: 1"));

    TZumoItem same(*folder);
    same.ItemType = piFile;
    same.ItemId = QStringLiteral("424242");
    same.ParentId = folder->ItemId;
    same.ItemName = QStringLiteral("SAME.bin");
    const QString dest = LocalFolder("way");
    TZumoItemList alone;
    alone.AddCopy(&same);
    {
        ModalScript noQuestion;
        EXPECT_EQ(form->AddDownloadFiles(alone, dest, false, false), 0);
    }
    TZumoItemList two;
    two.AddCopy(&same);
    two.AddList(readme);
    const auto asked = [](const char* AButton) {
        return ModalScript::Step([AButton](QWidget* ADialog) {
            EXPECT_EQ(
                ADialog->findChild<QLabel*>("Message")->text(),
                QStringLiteral(
                    "Download original is transferring.\nDo you want to continue to exclude?"));
            ADialog->findChild<QPushButton*>(QLatin1String(AButton))->click();
        });
    };
    {
        ModalScript script({asked("No")});
        EXPECT_EQ(form->AddDownloadFiles(two, dest, false, false), 0);
        EXPECT_EQ(script.Shown(), 1);
    }
    {
        ModalScript script({asked("Yes")});
        EXPECT_EQ(form->AddDownloadFiles(two, dest, false, false), 1);
    }
    EXPECT_GE(RowNamed(*form, QStringLiteral("Readme.txt")), 0);

    // The same name uploaded again into the folder, or a download of it there.
    const QString again = Path(QStringLiteral("local/other/Same.bin"));
    const QString fresh = Path(QStringLiteral("local/other/fresh.txt"));
    WriteTextFile(again, "again");
    WriteTextFile(fresh, "fresh");
    {
        ModalScript noQuestion;
        EXPECT_EQ(form->AddUploadFiles(folder.get(), {again}), 0);
    }
    {
        ModalScript script({[](QWidget* ADialog) {
            EXPECT_EQ(
                ADialog->findChild<QLabel*>("Message")->text(),
                QStringLiteral(
                    "Upload with the same name exists.\nDo you want to continue to exclude?"));
            ADialog->findChild<QPushButton*>(QStringLiteral("Yes"))->click();
        }});
        EXPECT_EQ(form->AddUploadFiles(folder.get(), {again, fresh}), 1);
    }
    EXPECT_GE(RowNamed(*form, QStringLiteral("fresh.txt")), 0);

    SelectRows(*form, {0});
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_StreamCancel")->isEnabled(); }));
    Command(*form, "Act_StreamCancel")->trigger();
    for (int row = 0; row < rows->Count(); ++row)
        ASSERT_TRUE(WaitRowOver(*form, row));
}

// Two transfers never write one place: a download to where another download is writing is left
// out (silently when alone, as any item on its way), and the first ends with the right bytes.
TEST_F(StreamListTest, ADownloadToWhereAnotherWritesIsLeftOut) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const TZumoItemList items = ItemsIn(*form, kMedia, {"Sample 2 MB.bin"});
    const QString dest = LocalFolder("one place");
    SetRate(300000);
    {
        ModalScript noQuestion;
        EXPECT_EQ(form->AddDownloadFiles(items, dest, false, false), 1);
        EXPECT_EQ(form->AddDownloadFiles(items, dest + u'/', false, true), 0);
        EXPECT_FALSE(form->AddDownload(items.Items(0), dest, false, false, false));
    }
    EXPECT_EQ(rows->Count(), 1);
    ASSERT_TRUE(WaitRowOver(*form, 0));
    SetRate(0);
    EXPECT_EQ(rows->Worker(0)->State(), ptDone);
    EXPECT_EQ(LocalBytes(dest + "/Sample 2 MB.bin"), ServiceBytes(*form, *items.Items(0)));
    // Once it is over the place is free again.
    EXPECT_TRUE(form->AddDownload(items.Items(0), dest, false, false, false));
}

// An upload over a name in the folder asks, with the merge box; the folder on the screen is read
// again when an upload into it is done.
TEST_F(StreamListTest, UploadAsksAboutAnExistingNameAndReloadsTheFolder) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const std::unique_ptr<TZumoItem> folder = OpenNewFolder(*form);
    ASSERT_NE(folder, nullptr);
    const TZumoItem* current = form->CurrentZumoItem();
    ASSERT_TRUE(SameZumoItem(current, folder.get()));

    const QString first = Path(QStringLiteral("local/one/a.txt"));
    WriteTextFile(first, "first");
    EXPECT_EQ(form->AddUploadFiles(current, {first}), 1);
    ASSERT_TRUE(WaitRowOver(*form, 0));
    EXPECT_EQ(rows->Worker(0)->State(), ptDone);
    EXPECT_EQ(rows->ImageIndex(0), 5);
    ASSERT_TRUE(waitFor([&] { return RowOf(*form, "a.txt") >= 0; }));

    const QString second = Path(QStringLiteral("local/two/a.txt"));
    const QString other = Path(QStringLiteral("local/two/b.txt"));
    WriteTextFile(second, "second");
    WriteTextFile(other, "other");
    {
        ModalScript script({[](QWidget* ADialog) {
            auto* box = qobject_cast<TMsgDlgForm*>(ADialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->findChild<QLabel*>("Message")->text(),
                      QStringLiteral("Are you sure you want to overwrite the item?\n\"a.txt\""));
            EXPECT_NE(box->Button(mbYesToAll), nullptr);
            EXPECT_EQ(box->CheckBox(0)->text(), QStringLiteral("&Marge Directory"));
            EXPECT_TRUE(box->CheckBox(0)->isChecked());
            EXPECT_EQ(box->CheckBox(1), nullptr);
            box->CheckBox(0)->setChecked(false);
            box->Button(mbYes)->click();
        }});
        EXPECT_EQ(form->AddUploadFiles(form->CurrentZumoItem(), {second, other}), 2);
    }
    ASSERT_EQ(rows->Count(), 3);
    EXPECT_FALSE(rows->Worker(1)->UploadMarge());
    EXPECT_FALSE(rows->Worker(2)->UploadMarge());
    ASSERT_TRUE(WaitRowOver(*form, 1));
    ASSERT_TRUE(WaitRowOver(*form, 2));
    ASSERT_TRUE(waitFor([&] { return RowOf(*form, "b.txt") >= 0; }));
    const TZumoItemList uploaded =
        ItemsIn(*form, kMainDisk + QStringList{folder->ItemName}, {"a.txt", "b.txt"});
    ASSERT_EQ(uploaded.Count(), 2);
    EXPECT_EQ(ServiceBytes(*form, *uploaded.Items(0)), QByteArray("second"));
    EXPECT_EQ(ServiceBytes(*form, *uploaded.Items(1)), QByteArray("other"));
}

// The question and the worker compare names alike: uploading über.txt into a folder holding
// Über.txt asks about it, and Yes replaces exactly that file.
TEST_F(StreamListTest, UploadAsksAboutANameDifferingInCaseBeyondAsciiAndReplacesThatItem) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    const QStringList path = kMainDisk + QStringList{folder->ItemName};
    ASSERT_TRUE(OpenNode(*form, path));
    const QString upper = Path(QStringLiteral("local/one/\u00dcber.txt"));
    WriteTextFile(upper, "old");
    EXPECT_EQ(form->AddUploadFiles(form->CurrentZumoItem(), {upper}), 1);
    ASSERT_TRUE(WaitRowOver(*form, 0));
    ASSERT_EQ(rows->Worker(0)->State(), ptDone);
    ASSERT_TRUE(waitFor([&] { return RowOf(*form, "\u00dcber.txt") >= 0; }));
    ASSERT_TRUE(WaitIdle(*form));

    const QString lower = Path(QStringLiteral("local/two/\u00fcber.txt"));
    WriteTextFile(lower, "new");
    {
        ModalScript script({[](QWidget* ADialog) {
            EXPECT_EQ(
                ADialog->findChild<QLabel*>("Message")->text(),
                QStringLiteral("Are you sure you want to overwrite the item?\n\"\u00fcber.txt\""));
            ADialog->findChild<QPushButton*>(QStringLiteral("Yes"))->click();
        }});
        EXPECT_EQ(form->AddUploadFiles(form->CurrentZumoItem(), {lower}), 1);
        EXPECT_EQ(script.Shown(), 1);
    }
    ASSERT_TRUE(WaitRowOver(*form, 1));
    EXPECT_EQ(rows->Worker(1)->State(), ptDone);
    ASSERT_TRUE(waitFor([&] { return RowOf(*form, "\u00fcber.txt") >= 0; }));
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(RowOf(*form, "\u00dcber.txt"), -1);
    const TZumoItemList now = ItemsIn(*form, path, {"\u00fcber.txt"});
    ASSERT_EQ(now.Count(), 1);
    EXPECT_EQ(ServiceBytes(*form, *now.Items(0)), QByteArray("new"));
}

// An upload whose bytes are all with the service while its answer is still to come says so:
// "Finishing" in place of the time left, at 100 %, until it is done. (The service's socket
// takes the small body at once; the service then reads it slowly and answers after.)
TEST_F(StreamListTest, AnUploadAwaitingTheServicesAnswerShowsFinishing) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    ASSERT_NE(OpenNewFolder(*form), nullptr);
    const QString file = Path(QStringLiteral("local/finishing/small.bin"));
    WriteTextFile(file, QByteArray(32 * 1024, 'f'));
    SetRate(4096); // some seconds until the service has read the body
    ASSERT_EQ(form->AddUploadFiles(form->CurrentZumoItem(), {file}), 1);
    ASSERT_TRUE(waitFor([&] {
        return rows->Text(0, col::colTimeRate) == QStringLiteral("Finishing");
    })) << rows->Text(0, col::colTimeRate).toStdString();
    EXPECT_EQ(rows->Text(0, col::colState), QStringLiteral("100 %"));
    EXPECT_EQ(rows->Text(0, col::colSize), QStringLiteral("32 KB"));
    EXPECT_TRUE(IsLive(rows->Worker(0)));
    ASSERT_TRUE(WaitRowOver(*form, 0));
    SetRate(0);
    EXPECT_EQ(rows->Worker(0)->State(), ptDone);
    EXPECT_TRUE(rows->Text(0, col::colState).startsWith(QStringLiteral("Done[")));
    EXPECT_NE(rows->Text(0, col::colTimeRate), QStringLiteral("Finishing"));
}

// Upload and Paste ask about the names in the folder, so they wait for its whole listing: off
// while the service holds the folder's reading back, on again once it is in.
TEST_F(StreamListTest, UploadAndPasteWaitForTheWholeListing) {
    auto form = SignedInForm();
    QAction* upload = Command(*form, "Act_Upload");
    QAction* paste = Command(*form, "Act_Paste");
    const auto enabled = [&] { return upload->isEnabled() && paste->isEnabled(); };
    const auto disabled = [&] { return !upload->isEnabled() && !paste->isEnabled(); };
    ASSERT_TRUE(OpenNode(*form, kDocuments));
    ASSERT_TRUE(waitFor(enabled));

    ASSERT_TRUE(Server().setFaults({.stallMs = 3000}));
    // Another folder, and the same one read again.
    Tree(*form)->setCurrentIndex(Node(*form, kMedia)->index());
    EXPECT_TRUE(waitFor(disabled));
    ASSERT_TRUE(Server().setFaults({}));
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(waitFor(enabled));
    ASSERT_TRUE(Server().setFaults({.stallMs = 3000}));
    Command(*form, "Act_Reload")->trigger();
    EXPECT_TRUE(waitFor(disabled));
    ASSERT_TRUE(Server().setFaults({}));
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(waitFor(enabled));
}

// Done rows keep the timer running and stay for five whole seconds after their end, then go
// (the queue's clock is the test's); failed rows stay with their picture until cleared.
TEST_F(StreamListTest, DoneRowsLeaveAfterFiveSecondsAndFailedRowsStay) {
    auto form = SignedInForm();
    TStreamListModel* rows = Rows(*form);
    auto* timer = form->findChild<QTimer*>("StreamTimer");
    TDateTime now = Now();
    rows->SetClock([&] { return now; });
    const TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    ASSERT_EQ(form->AddDownloadFiles(readme, LocalFolder("done"), false, false), 1);
    ASSERT_TRUE(WaitRowOver(*form, 0));
    ASSERT_EQ(rows->Worker(0)->State(), ptDone);
    const TDateTime end = rows->Worker(0)->EndTime();

    now = end + 3.0 / SecsPerDay;
    form->StreamTimerTimer();
    EXPECT_EQ(rows->Count(), 1);
    EXPECT_TRUE(timer->isActive());
    now = end + 5.0 / SecsPerDay;
    form->StreamTimerTimer();
    EXPECT_EQ(rows->Count(), 0);
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(Streams(*form)->isVisible());

    TZumoItemList missing;
    missing.Add(MissingFile(*readme.Items(0)));
    ASSERT_EQ(form->AddDownloadFiles(missing, LocalFolder("failed"), false, false), 1);
    ASSERT_TRUE(WaitRowOver(*form, 0));
    EXPECT_EQ(rows->Worker(0)->State(), ptError);
    EXPECT_EQ(rows->ImageIndex(0), 10);
    EXPECT_EQ(rows->Text(0, col::colState), QStringLiteral("Error"));
    now = Now() + 60.0 / SecsPerDay;
    form->StreamTimerTimer();
    EXPECT_EQ(rows->Count(), 1);
    EXPECT_FALSE(timer->isActive());
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_StreamClear")->isEnabled(); }));
    Command(*form, "Act_StreamClear")->trigger();
    EXPECT_EQ(rows->Count(), 0);
}

// A failed row says why when pointed at, on every column, and its state column keeps "Error".
TEST_F(StreamListTest, AFailedRowSaysWhyWhenPointedAt) {
    auto form = SignedInForm();
    TStreamListModel* rows = Rows(*form);
    ASSERT_NO_FATAL_FAILURE(AddRefusedUpload(*form, QStringLiteral("refused")));
    EXPECT_EQ(rows->Worker(0)->State(), ptError);
    EXPECT_EQ(rows->Text(0, col::colState), QStringLiteral("Error"));
    const QAbstractItemModel* shown = Streams(*form)->model();
    for (int column = 0; column < col::ColumnCount; ++column)
        EXPECT_EQ(shown->index(0, column).data(Qt::ToolTipRole).toString(),
                  QStringLiteral("The service answered HTTP 503: fault switch."))
            << "column " << column;
}

// Retry gives a failed or cancelled row a new worker for the same transfer, which waits for its
// turn in the row's place; Retry All Failed does so for every failed row and leaves cancelled
// ones.
TEST_F(StreamListTest, RetriedRowsRunAgainInTheirPlace) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    ASSERT_NO_FATAL_FAILURE(AddRefusedUpload(*form, QStringLiteral("retried")));
    ASSERT_EQ(rows->Worker(0)->State(), ptError);

    // A second row, a slow download cancelled at once.
    TZumoItemList media = ItemsIn(*form, kMedia, {"Sample 2 MB.bin"});
    const QString dest = LocalFolder("retried");
    SetRate(100000);
    {
        ModalScript noQuestion;
        ASSERT_EQ(form->AddDownloadFiles(media, dest, false, false), 1);
    }
    rows->Worker(1)->Cancel();
    ASSERT_TRUE(WaitRowOver(*form, 1));
    SetRate(0);

    // All failed: the upload only.
    Trigger(*form, "Act_StreamRetryFailed");
    ASSERT_TRUE(WaitRowOver(*form, 0));
    EXPECT_EQ(rows->Worker(0)->State(), ptDone);
    EXPECT_TRUE(rows->Text(0, col::colState).startsWith(QStringLiteral("Done[")));
    EXPECT_TRUE(rows->ToolTip(0).isEmpty());
    EXPECT_EQ(rows->Worker(1)->State(), ptCancel);

    // The selected cancelled row.
    SelectRows(*form, {1});
    Trigger(*form, "Act_StreamRetry");
    ASSERT_TRUE(WaitRowOver(*form, 1));
    EXPECT_EQ(rows->Worker(1)->State(), ptDone);
    EXPECT_EQ(LocalBytes(dest + QStringLiteral("/Sample 2 MB.bin")),
              ServiceBytes(*form, *media.Items(0)));
    EXPECT_EQ(rows->Count(), 2);
}

// A download whose connection keeps breaking fails with a reason that may heal: on the queue's
// clock its row counts down to the next try (5 s, a fifth more or less) and is then tried again
// by itself; a file the service does not have (404) is not.
TEST_F(StreamListTest, FailuresThatMayHealAreTriedAgainByThemselves) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    TDateTime now = 46000.5;
    rows->SetClock([&now] { return now; });
    TZumoItemList items = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    items.Add(MissingFile(*items.Items(0)));
    const QString dest = LocalFolder("retried by itself");
    ASSERT_TRUE(Server().setFaults({.dropAfterBytes = 0}));
    {
        ModalScript noQuestion;
        ASSERT_EQ(form->AddDownloadFiles(items, dest, false, false), 2);
    }
    ASSERT_TRUE(WaitRowOver(*form, 0));
    ASSERT_TRUE(WaitRowOver(*form, 1));
    ASSERT_TRUE(Server().clearFaults());
    ASSERT_EQ(rows->Worker(0)->State(), ptError);
    ASSERT_EQ(rows->Worker(1)->State(), ptError);

    form->StreamTimerTimer();
    const double waitMs = (rows->RetryAt(0) - now) * MSecsPerDay;
    EXPECT_GE(waitMs, 3999);
    EXPECT_LE(waitMs, 6001);
    EXPECT_TRUE(rows->Text(0, col::colTimeRate).startsWith(QStringLiteral("Retry in ")))
        << rows->Text(0, col::colTimeRate).toStdString();
    EXPECT_FALSE(rows->ToolTip(0).isEmpty()); // the reason stays in view
    EXPECT_EQ(rows->RetryAt(1), 0);
    EXPECT_TRUE(rows->Text(1, col::colTimeRate).isEmpty());

    // Not before its time.
    now = rows->RetryAt(0) - 1.0 / SecsPerDay;
    form->StreamTimerTimer();
    EXPECT_EQ(rows->Worker(0)->State(), ptError);
    EXPECT_EQ(rows->Text(0, col::colTimeRate), QStringLiteral("Retry in 1 sec"));

    now = rows->RetryAt(0);
    form->StreamTimerTimer();
    EXPECT_EQ(rows->AutoRetries(0), 1);
    EXPECT_TRUE(rows->Worker(0)->Started());
    ASSERT_TRUE(WaitRowOver(*form, 0));
    EXPECT_EQ(rows->Worker(0)->State(), ptDone);
    EXPECT_EQ(LocalBytes(dest + QStringLiteral("/Readme.txt")),
              ServiceBytes(*form, *items.Items(0)));
    EXPECT_EQ(rows->Worker(1)->State(), ptError);
    EXPECT_EQ(rows->AutoRetries(1), 0);
}

// Waiting rows move to the top, up, down and to the bottom (by menu command or by key in the
// stream list), and the queue starts them in their new order; rows at work stay in place.
TEST_F(StreamListTest, MovedRowsStartInTheirNewOrder) {
    auto form = SignedInForm(kKeepDoneRows + QStringLiteral("MaxDownload=1\n"));
    TStreamListModel* rows = Rows(*form);
    const TZumoItemList items =
        ItemsIn(*form, kMedia, {"Sample 2 MB.bin", "Sample 5 MB.bin", "Sample 8 MB.bin"});
    ASSERT_EQ(items.Count(), 3);
    const QString dest = LocalFolder("moved");
    SetRate(400000);
    {
        ModalScript noQuestion;
        ASSERT_EQ(form->AddDownloadFiles(items, dest, false, false), 3);
    }
    const QString first = rows->Text(0, col::colName);
    const QString second = rows->Text(1, col::colName);
    const QString third = rows->Text(2, col::colName);
    ASSERT_TRUE(rows->Worker(0)->Started());
    ASSERT_FALSE(rows->Worker(2)->Started());

    SelectRows(*form, {2});
    Trigger(*form, "Act_StreamTop");
    EXPECT_EQ(RowNamed(*form, third), 0);
    EXPECT_EQ(RowNamed(*form, first), 1); // running, it stays as it was among the others
    // The selection went with the row; a key moves it down again, past the running row.
    Streams(*form)->setFocus();
    QTest::keyClick(Streams(*form), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(RowNamed(*form, third), 1);
    Trigger(*form, "Act_StreamBottom");
    EXPECT_EQ(RowNamed(*form, third), 2);
    SelectRows(*form, {2});
    Trigger(*form, "Act_StreamUp");
    EXPECT_EQ(RowNamed(*form, third), 1);
    EXPECT_EQ(RowNamed(*form, second), 2);

    // The third of the list when added starts next, before the second.
    SetRate(0);
    ASSERT_TRUE(waitFor([&] { return rows->Worker(1)->Started(); }));
    EXPECT_FALSE(rows->Worker(2)->Started());
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(WaitRowOver(*form, row));
}

// The Download command asks for a folder and records it as the newest recent place; the 16th
// place is "&10" and downloads into its own folder; the Upload command takes several files.
TEST_F(StreamListTest, ChoosersAndRecentPlaces) {
    QString places = QStringLiteral("[DownloadPlace]\n");
    for (int i = 0; i < 15; ++i)
        places += QStringLiteral("%1=%2\n").arg(i).arg(LocalFolder(QStringLiteral("p%1").arg(i)));
    auto form = SignedInForm(kKeepDoneRows + places);
    TStreamListModel* rows = Rows(*form);
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    const TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    const QByteArray readmeBytes = ServiceBytes(*form, *readme.Items(0));
    List(*form)->setFocus();
    List(*form)->setCurrentIndex(RowIndex(*form, RowOf(*form, "Readme.txt")));

    const QString chosen = LocalFolder("chosen");
    WhenModalShown([&](QWidget* ADialog) {
        auto* dialog = qobject_cast<QFileDialog*>(ADialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(),
                  QStringLiteral("Select the folder where you want to save the file."));
        dialog->setDirectory(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_Download")->isEnabled(); }));
    Command(*form, "Act_Download")->trigger();
    ASSERT_EQ(rows->Count(), 1);
    ASSERT_TRUE(WaitRowOver(*form, 0));
    EXPECT_EQ(LocalBytes(chosen + QStringLiteral("/Readme.txt")), readmeBytes);
    ASSERT_EQ(form->DownloadPlaces().size(), 16);
    EXPECT_EQ(form->DownloadPlaces().constFirst(), chosen);

    QAction* sixteenth = Child<QMenu>(*form, "DownloadPopupMenu")->actions().value(15);
    ASSERT_NE(sixteenth, nullptr);
    EXPECT_EQ(sixteenth->text(), QStringLiteral("&10 ") + LocalFolder("p14"));
    EXPECT_TRUE(sixteenth->isEnabled());
    sixteenth->trigger();
    ASSERT_EQ(rows->Count(), 2);
    ASSERT_TRUE(WaitRowOver(*form, 1));
    EXPECT_EQ(LocalBytes(LocalFolder("p14") + QStringLiteral("/Readme.txt")), readmeBytes);
    EXPECT_EQ(form->DownloadPlaces().constFirst(), LocalFolder("p14"));

    ASSERT_TRUE(OpenNode(*form, kMainDisk + QStringList{folder->ItemName}));
    const QString source = LocalFolder("upload");
    WriteTextFile(source + QStringLiteral("/one.txt"), "one");
    WriteTextFile(source + QStringLiteral("/two words.txt"), "two");
    WhenModalShown([&](QWidget* ADialog) {
        auto* dialog = qobject_cast<QFileDialog*>(ADialog);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        dialog->setDirectory(source);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("\"one.txt\" \"two words.txt\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_Upload")->isEnabled(); }));
    Command(*form, "Act_Upload")->trigger();
    ASSERT_EQ(rows->Count(), 4);
    EXPECT_EQ(rows->Text(2, col::colName), QStringLiteral("one.txt"));
    EXPECT_EQ(rows->Text(3, col::colName), QStringLiteral("two words.txt"));
    ASSERT_TRUE(WaitRowOver(*form, 3));
    // The folder is read again once the uploads are in (its rows stay, empty, while it is read).
    EXPECT_TRUE(waitFor([&] {
        return RowNames(*form) == QStringList({"one.txt", "two words.txt"});
    })) << RowNames(*form).join(u'|').toStdString();

    // Stream List hides and shows the list.
    Command(*form, "Act_StreamView")->trigger();
    EXPECT_FALSE(Streams(*form)->isVisible());
    Command(*form, "Act_StreamView")->trigger();
    EXPECT_TRUE(Streams(*form)->isVisible());
}

// A second start's list reaches the queue: its items download into the second start's folder,
// replacing what is there without asking when it says "/overwrite". Only list files in the
// cache folder are read.
TEST_F(StreamListTest, HandedOverListReachesTheQueue) {
    auto form = SignedInForm(kKeepDoneRows);
    TStreamListModel* rows = Rows(*form);
    const TZumoItemList readme = ItemsIn(*form, kMainDisk, {"Readme.txt"});
    const QString cache = form->ZumoFileSystem()->CacheDirectory();
    const QString list = cache + QStringLiteral("/test.clip/filecopy");
    const QString stray = Path(QStringLiteral("elsewhere/filecopy"));
    WriteTextFile(list, (readme.Items(0)->DataToString() + "\r\n").toUtf8());
    WriteTextFile(stray, (readme.Items(0)->DataToString() + "\r\n").toUtf8());
    const QString dest = LocalFolder("handed over");
    WriteTextFile(dest + QStringLiteral("/Readme.txt"), "old");
    const QString other = LocalFolder("handed over too");

    const TMutexCheck sender(GuardNameOf(InstalledExe()));
    ModalScript noQuestion;
    ASSERT_TRUE(sender.PostListDDE(QStringLiteral("zumoviewer"), HandOverTopic(),
                                   {"/download", dest, "/overwrite", list}));
    ASSERT_TRUE(sender.PostListDDE(QStringLiteral("zumoviewer"), HandOverTopic(),
                                   {"/download", other, stray}));
    ASSERT_TRUE(sender.PostListDDE(QStringLiteral("zumoviewer"), HandOverTopic(),
                                   {"/download", Path("missing"), list}));
    ASSERT_TRUE(sender.PostListDDE(QStringLiteral("zumoviewer"), HandOverTopic(),
                                   {"/download", other, list}));
    // The lines arrive in order: once the last request has its row, the others were read.
    ASSERT_TRUE(waitFor([&] { return rows->Count() == 2; }));
    EXPECT_EQ(rows->Text(0, col::colDestination), form->ChangeProfileFolder(dest));
    EXPECT_EQ(rows->Text(1, col::colDestination), form->ChangeProfileFolder(other));
    ASSERT_TRUE(WaitRowOver(*form, 0));
    ASSERT_TRUE(WaitRowOver(*form, 1));
    EXPECT_EQ(LocalBytes(dest + QStringLiteral("/Readme.txt")),
              ServiceBytes(*form, *readme.Items(0)));
    EXPECT_EQ(LocalBytes(other + QStringLiteral("/Readme.txt")),
              ServiceBytes(*form, *readme.Items(0)));
}

} // namespace
