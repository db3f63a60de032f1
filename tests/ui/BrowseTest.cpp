// Browsing a real demo service in the main window: the tree and the list while walking devices,
// services and folders, pages of a large folder, the order by each column, the history, reload,
// status texts, failed reads, remembered selections, and closing while a read is on its way.
#include "BrowseTestSupport.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoReadDirThread.h"
#include "common/SizeFormat.h"
#include "ui/DirTreeModel.h"
#include "ui/FileListModel.h"
#include "ui/ScreenCursor.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QStandardItem>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace zumotest;

namespace {

class BrowseWindowTest : public BrowseTest {
protected:
    static QAction* Action(TExplorerForm& AForm, const char* AName) {
        return Child<QAction>(AForm, AName);
    }
    static const TZumoItem* ItemOf(QStandardItem* ANode) {
        return ANode ? static_cast<TDirTreeNode*>(ANode)->Item() : nullptr;
    }
    static QString CurrentName(TExplorerForm& AForm) {
        return AForm.CurrentZumoItem() ? AForm.CurrentZumoItem()->ItemName : QString();
    }
    // Runs a command once it is enabled and waits for the folder read it starts.
    static bool Run(TExplorerForm& AForm, const char* AAction) {
        QAction* action = Action(AForm, AAction);
        EXPECT_TRUE(waitFor([&] { return action->isEnabled(); })) << AAction;
        action->trigger();
        return WaitIdle(AForm);
    }
    static QStringList SelectedNames(TExplorerForm& AForm) {
        QModelIndexList rows = List(AForm)->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end());
        QStringList names;
        for (const QModelIndex& row : rows)
            names << row.data().toString();
        return names;
    }
    static void SelectRows(TExplorerForm& AForm, const QStringList& ANames) {
        QItemSelectionModel* selection = List(AForm)->selectionModel();
        selection->clearSelection();
        for (const QString& name : ANames) {
            selection->select(RowIndex(AForm, RowOf(AForm, name)),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
};

TEST_F(BrowseWindowTest, TreeAndListFollowTheWalkThroughDevicesServicesAndFolders) {
    auto form = SignedInForm();
    QStandardItem* top = Node(*form, {});
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text(), Server().demoEmail());
    EXPECT_EQ(ItemOf(top), nullptr);
    EXPECT_EQ(top->data(TDirTreeNode::ImageIndexRole).toInt(), 0);
    EXPECT_EQ(form->CurrentZumoItem(), nullptr);
    EXPECT_EQ(RowNames(*form), QStringList({"Home Dock", "Travel Dock"}));
    EXPECT_EQ(RowIndex(*form, 0, 1).data().toString(), QStringLiteral("<DEVICE>"));
    EXPECT_EQ(Status(*form, 0), QStringLiteral("2 Items"));
    // The first listing of the devices opens the whole tree once.
    EXPECT_TRUE(Tree(*form)->isExpanded(top->index()));
    EXPECT_EQ(ChildTexts(top), QStringList({"Home Dock", "Travel Dock"}));
    EXPECT_EQ(top->child(0)->data(TDirTreeNode::ImageIndexRole).toInt(), 1);

    ASSERT_TRUE(OpenNode(*form, {"Home Dock"}));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Home Dock"));
    EXPECT_EQ(RowNames(*form), QStringList({"Main Disk", "USB Backup"}));
    EXPECT_TRUE(RowIndex(*form, 0, 1).data().toString().contains(u'/'));
    EXPECT_EQ(Node(*form, {"Home Dock", "Main Disk"})->data(TDirTreeNode::ImageIndexRole).toInt(),
              2);

    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    // Folders first; the hidden file is not listed; files never enter the tree.
    EXPECT_EQ(RowNames(*form),
              QStringList({"Documents", "Many files", "Media", "Pictures", "Readme.txt"}));
    QStandardItem* disk = Node(*form, {"Home Dock", "Main Disk"});
    EXPECT_EQ(ChildTexts(disk), QStringList({"Documents", "Many files", "Media", "Pictures"}));
    QStandardItem* pictures = disk->child(3);
    EXPECT_NE(pictures->data(TDirTreeNode::ImageIndexRole),
              pictures->data(TDirTreeNode::SelectedIndexRole));

    // A double click on a folder row opens it; the tree selects its node when it has arrived.
    const QModelIndex row = RowIndex(*form, RowOf(*form, QStringLiteral("Pictures")));
    const QPoint at = List(*form)->visualRect(row).center();
    QTest::mouseClick(List(*form)->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List(*form)->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(List(*form)->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Pictures"));
    EXPECT_EQ(RowNames(*form),
              QStringList({"Holidays 2023", "Circles.jpg", "Ocean waves.png", "Sunset.jpg"}));
    EXPECT_EQ(Tree(*form)->currentIndex(), pictures->index());
    EXPECT_EQ(ChildTexts(pictures), QStringList({"Holidays 2023"}));

    // Enter on a folder row does the same.
    List(*form)->setFocus();
    List(*form)->selectionModel()->setCurrentIndex(
        RowIndex(*form, RowOf(*form, QStringLiteral("Holidays 2023"))),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(List(*form), Qt::Key_Return);
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Holidays 2023"));
    EXPECT_EQ(RowNames(*form), QStringList({"Beach day.jpg", "Mountains.jpg"}));

    // Opening a file queues its download, started at once; the folder stays.
    List(*form)->selectionModel()->setCurrentIndex(
        RowIndex(*form, RowOf(*form, QStringLiteral("Mountains.jpg"))),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keyClick(List(*form), Qt::Key_Enter, Qt::KeypadModifier);
    auto* streams = Child<QTreeView>(*form, "StreamListView");
    EXPECT_TRUE(streams->isVisible());
    ASSERT_EQ(streams->model()->rowCount(), 1);
    EXPECT_EQ(streams->model()->index(0, 0).data().toString(), QStringLiteral("Mountains.jpg"));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Holidays 2023"));
}

// MaxCount 1000 gives page 0 and three page threads (the last asks for a page beyond the total);
// every second request is held back, so of the three one or two pages with items stay missing
// for a while.
TEST_F(BrowseWindowTest, PagesFillTheListAsTheyArriveAndTheListIsSortedAfterTheLast) {
    auto form = SignedInForm(QStringLiteral("[Network]\nMaxCount=1000\n[FileView]\nSort=-1\n"));
    ASSERT_EQ(form->ZumoFileSystem()->MaxCount(), 1000);
    ASSERT_EQ(form->SortType(), psNameDesc);
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    auto* model = qobject_cast<TFileListModel*>(List(*form)->model());
    const auto held = [&] {
        int count = 0;
        while (model->ItemAt(count))
            ++count;
        return count;
    };

    ASSERT_TRUE(Server().setFaults({.stallMs = 5000, .stallEvery = 2}));
    Tree(*form)->setCurrentIndex(Node(*form, {"Home Dock", "Main Disk", "Many files"})->index());
    ASSERT_TRUE(waitFor([&] { return held() >= 1000; }));
    EXPECT_LT(held(), 2500);
    // Rows only for the items that arrived (a later page's rows follow within a moment: rows are
    // added in batches while pages arrive).
    EXPECT_TRUE(waitFor([&] { return model->rowCount() == held(); }))
        << model->rowCount() << " rows for " << held() << " items";
    EXPECT_FALSE(model->IsComplete());
    // In the order the service sent them until the last page is in.
    EXPECT_EQ(RowIndex(*form, 0).data().toString(), QStringLiteral("Item 000001.txt"));
    EXPECT_EQ(RowIndex(*form, 2400).data().toString(), QString());
    EXPECT_EQ(ScreenCursor(), Qt::BusyCursor);
    EXPECT_EQ(Status(*form), QStringLiteral("Read Directory..."));

    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(model->IsComplete());
    EXPECT_EQ(held(), 2500);
    EXPECT_EQ(RowIndex(*form, 0).data().toString(), QStringLiteral("Item 002500.txt"));
    EXPECT_EQ(RowIndex(*form, 2499).data().toString(), QStringLiteral("Item 000001.txt"));
    qint64 total = 0;
    for (int row = 0; row < 2500; ++row)
        total += model->ItemAt(row)->Size;
    EXPECT_TRUE(waitFor([&] {
        return Status(*form, 0) ==
               QStringLiteral("2500 Items - ") + KByte(total, false, false, false);
    }));
}

// The window takes the reading threads' items instead of copies: a folder of three pages read
// from the service, and then from the cache as one listing, shows every item once, in order.
TEST_F(BrowseWindowTest, AFolderOfPagesIsCompleteAndInOrderFromTheServiceAndFromTheCache) {
    auto form = SignedInForm(QStringLiteral("[Network]\nMaxCount=1000\nTrustCache=1\n"));
    const QStringList disk{"Home Dock", "Main Disk"};
    ASSERT_TRUE(OpenNode(*form, disk));
    auto* model = qobject_cast<TFileListModel*>(List(*form)->model());
    QStringList expected;
    for (int i = 1; i <= 2500; ++i)
        expected << QString("Item %1.txt").arg(i, 6, 10, QChar('0'));
    for (const bool fromCache : {false, true}) {
        SCOPED_TRACE(fromCache ? "cache" : "service");
        const int before = Requests(QStringLiteral("listFiles"));
        ASSERT_TRUE(OpenNode(*form, disk + QStringList{"Many files"}));
        EXPECT_TRUE(model->IsComplete());
        EXPECT_EQ(RowNames(*form), expected);
        EXPECT_EQ(Requests(QStringLiteral("listFiles")) == before, fromCache);
        ASSERT_TRUE(OpenNode(*form, disk));
    }
}

TEST_F(BrowseWindowTest, ColumnClicksChooseTheOrderWithItsStatusText) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Media"}));
    const QStringList up{"Sample 2 MB.bin", "Sample 5 MB.bin", "Sample 8 MB.bin"};
    const QStringList down{"Sample 8 MB.bin", "Sample 5 MB.bin", "Sample 2 MB.bin"};
    struct Step {
        int Column; // 1 Name, 2 Size, 3 Modify Time, 4 Create Time
        TZumoSortType Sort;
        const char* Text;
        QStringList Rows; // the older a sample, the larger
    };
    const Step steps[] = {
        {1, psNameDesc, "Descending order by Name", down},
        {2, psSize, "Order by Size", up},
        {2, psSizeDesc, "Descending order by Size", down},
        {3, psDate, "Order by Time Stamp", down},
        {3, psDateDesc, "Descending order by Time Stamp", up},
        {4, psCreateDate, "Order by Create Time", down},
        {4, psCreateDateDesc, "Descending order by Create Time", up},
        {1, psName, "Order by Name", up},
    };
    QHeaderView* header = List(*form)->header();
    auto* statusTimer = Child<QTimer>(*form, "StatusTimer");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Text);
        const int x = header->sectionViewportPosition(step.Column - 1) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        EXPECT_EQ(form->SortType(), step.Sort);
        EXPECT_EQ(Status(*form), QString::fromUtf8(step.Text));
        EXPECT_TRUE(statusTimer->isActive());
        EXPECT_EQ(statusTimer->interval(), 2000);
        EXPECT_EQ(RowNames(*form), step.Rows);
    }
    // The status text goes after its two seconds.
    EXPECT_TRUE(waitFor([&] { return Status(*form).isEmpty(); }));
}

// An order that belongs to no column (by type, from the settings file) starts the clicked
// column's ascending order.
TEST_F(BrowseWindowTest, ColumnClickFromTheTypeOrderStartsAscending) {
    auto form = SignedInForm(QStringLiteral("[FileView]\nSort=4\n"));
    ASSERT_EQ(form->SortType(), psType);
    QHeaderView* header = List(*form)->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, 5));
    EXPECT_EQ(form->SortType(), psSize);
    EXPECT_EQ(Status(*form), QStringLiteral("Order by Size"));
}

TEST_F(BrowseWindowTest, HistoryBackForwardAndParent) {
    auto form = SignedInForm();
    QAction* back = Action(*form, "Act_GoBack");
    QAction* forward = Action(*form, "Act_GoForward");
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());

    ASSERT_TRUE(OpenNode(*form, {"Home Dock"}));
    EXPECT_TRUE(back->isEnabled());
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Pictures"}));

    ASSERT_TRUE(Run(*form, "Act_GoBack"));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Main Disk"));
    EXPECT_EQ(Tree(*form)->currentIndex(), Node(*form, {"Home Dock", "Main Disk"})->index());
    EXPECT_TRUE(forward->isEnabled());
    ASSERT_TRUE(Run(*form, "Act_GoBack"));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Home Dock"));
    ASSERT_TRUE(Run(*form, "Act_GoBack"));
    EXPECT_EQ(form->CurrentZumoItem(), nullptr);
    EXPECT_EQ(RowNames(*form), QStringList({"Home Dock", "Travel Dock"}));
    EXPECT_FALSE(back->isEnabled());

    ASSERT_TRUE(Run(*form, "Act_GoForward"));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Home Dock"));
    // The mouse's forward button runs the same command.
    QTest::mouseClick(List(*form)->viewport(), Qt::ForwardButton, {}, QPoint(5, 5));
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Main Disk"));
    EXPECT_TRUE(forward->isEnabled());

    // Opening another folder drops the way forward.
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Documents"}));
    EXPECT_FALSE(forward->isEnabled());

    // Parent selects the parent node, which opens it as a new history entry.
    ASSERT_TRUE(Run(*form, "Act_ParentDirectory"));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Main Disk"));
    EXPECT_EQ(Tree(*form)->currentIndex(), Node(*form, {"Home Dock", "Main Disk"})->index());
    ASSERT_TRUE(Run(*form, "Act_GoBack"));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Documents"));
}

// A folder opened again within the trust time comes from the cache; beyond it, the cached
// listing shows at once ("Done(Cache)", kept) and the service's answer confirms it ("Done",
// erased after a second). Reload asks the service and keeps the rows and their selection.
TEST_F(BrowseWindowTest, CacheServiceAndReloadStatusTexts) {
    auto form = SignedInForm(QStringLiteral("[Network]\nTrustCache=0\n"));
    auto* statusTimer = Child<QTimer>(*form, "StatusTimer");
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    StatusRecorder status(*form);
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Documents"}));
    EXPECT_EQ(status.Texts(), QStringList({"Read Directory...", "Done"}));
    EXPECT_EQ(statusTimer->interval(), 1000);
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));

    ASSERT_TRUE(Server().setFaults({.stallMs = 3000}));
    status.Clear();
    Tree(*form)->setCurrentIndex(Node(*form, {"Home Dock", "Main Disk", "Documents"})->index());
    ASSERT_TRUE(waitFor([&] { return Status(*form) == QStringLiteral("Done(Cache)"); }));
    EXPECT_FALSE(statusTimer->isActive());
    EXPECT_EQ(RowNames(*form).size(), 4);
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(status.Texts(), QStringList({"Read Directory...", "Done(Cache)", "Done"}));
    Server().clearFaults();

    SelectRows(*form, {"Projects"});
    const int before = Requests(QStringLiteral("listFiles"));
    status.Clear();
    ASSERT_TRUE(Run(*form, "Act_Reload"));
    EXPECT_TRUE(waitFor([&] { return Requests(QStringLiteral("listFiles")) == before + 1; }));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Documents"));
    EXPECT_EQ(SelectedNames(*form), QStringList({"Projects"}));
    EXPECT_EQ(status.Texts(), QStringList({"Read Directory...", "Done"}));
}

// A folder that is gone from the service: its read fails, and its parent is read again from
// the service (which drops the gone folder from the tree).
TEST_F(BrowseWindowTest, FailedReadOpensTheParentAgainFromTheService) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Documents"}));
    TZumoFileSystem4& client = *form->ZumoFileSystem();
    const auto gone =
        client.MakeDirectory(form->CurrentZumoItem(), QStringLiteral("Gone soon"), Now(), false);
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(Run(*form, "Act_Reload"));
    ASSERT_NE(Node(*form, {"Home Dock", "Main Disk", "Documents", "Gone soon"}), nullptr);
    ASSERT_TRUE(client.Delete(gone.get(), false));

    const int before = Requests(QStringLiteral("listFiles"));
    StatusRecorder status(*form);
    Tree(*form)->setCurrentIndex(
        Node(*form, {"Home Dock", "Main Disk", "Documents", "Gone soon"})->index());
    ASSERT_TRUE(WaitIdle(*form));
    // The reason stays once the parent is shown.
    const QString failed = "Failed: the service answered HTTP 404: no such item";
    EXPECT_EQ(status.Texts(), QStringList({"Read Directory...", failed, "Read Directory...",
                                           "\"Gone soon\" " + failed}))
        << status.Texts().join(u'|').toStdString();
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Documents"));
    EXPECT_EQ(Node(*form, {"Home Dock", "Main Disk", "Documents", "Gone soon"}), nullptr);
    EXPECT_EQ(Tree(*form)->currentIndex(),
              Node(*form, {"Home Dock", "Main Disk", "Documents"})->index());
    // The gone folder, then its parent; the parent's cached listing was not used.
    EXPECT_TRUE(waitFor([&] { return Requests(QStringLiteral("listFiles")) == before + 2; }));
}

// While the service fails every call, the fallback to the parent happens once: the parent's own
// failure does not start it again.
TEST_F(BrowseWindowTest, FailedReadsDoNotRetryForEver) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Documents"}));
    ASSERT_TRUE(Server().setFaults({.status = 503}));
    const int before = Requests(QStringLiteral("listFiles"));
    Tree(*form)->setCurrentIndex(
        Node(*form, {"Home Dock", "Main Disk", "Documents", "Projects"})->index());
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(Status(*form), QStringLiteral("Failed: the service answered HTTP 503: fault switch"));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Documents"));
    EXPECT_TRUE(waitFor([&] { return Requests(QStringLiteral("listFiles")) == before + 2; }));
    // Nothing reads any more, so no further request can come.
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(form->ZumoFileSystem()->ReadThreads().Count(), 0);
    EXPECT_EQ(Requests(QStringLiteral("listFiles")), before + 2);
    EXPECT_NE(ScreenCursor(), Qt::BusyCursor);
}

// A device without services is offline: greyed with its own picture in the tree and the list,
// saying so when pointed at, and when opened.
TEST_F(BrowseWindowTest, AnOfflineDeviceLooksOfflineAndSaysSo) {
    auto form = SignedInForm();
    const QString offline = QStringLiteral("The device is offline");
    QStandardItem* travel = Node(*form, {"Travel Dock"});
    QStandardItem* home = Node(*form, {"Home Dock"});
    ASSERT_TRUE(travel && home);
    EXPECT_EQ(travel->data(TDirTreeNode::ImageIndexRole).toInt(), 6);
    EXPECT_EQ(travel->toolTip(), offline);
    EXPECT_TRUE(travel->data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(home->data(TDirTreeNode::ImageIndexRole).toInt(), 1);
    EXPECT_EQ(home->toolTip(), QString());
    EXPECT_FALSE(home->data(Qt::ForegroundRole).isValid());
    const QModelIndex row = RowIndex(*form, RowOf(*form, "Travel Dock"));
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), offline);
    EXPECT_TRUE(row.data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(RowIndex(*form, RowOf(*form, "Home Dock")).data(Qt::ForegroundRole).isValid());
    EXPECT_NE(row.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              RowIndex(*form, RowOf(*form, "Home Dock"))
                  .data(Qt::DecorationRole)
                  .value<QIcon>()
                  .cacheKey());

    ASSERT_TRUE(OpenNode(*form, {"Travel Dock"}));
    EXPECT_EQ(RowNames(*form), QStringList());
    EXPECT_EQ(Status(*form), offline);
}

// While the service is down the window settles on a folder it can read again: the folder the
// failure left current has its node selected, the reason beside "Failed", Reload enabled; once
// the service is back, Reload reads it, and a click on the folder that failed first reads that.
TEST_F(BrowseWindowTest, AFailedReadLeavesAFolderThatCanBeReadAgain) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    ASSERT_TRUE(Server().setFaults({.status = 503}));
    Tree(*form)->setCurrentIndex(Node(*form, {"Home Dock", "Main Disk", "Documents"})->index());
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(Status(*form).toStdString(), "Failed: the service answered HTTP 503: fault switch");
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Main Disk"));
    EXPECT_EQ(Tree(*form)->currentIndex(), Node(*form, {"Home Dock", "Main Disk"})->index());
    EXPECT_TRUE(waitFor([&] { return Action(*form, "Act_Reload")->isEnabled(); }));

    ASSERT_TRUE(Server().clearFaults());
    ASSERT_TRUE(Run(*form, "Act_Reload"));
    EXPECT_EQ(CurrentName(*form), QStringLiteral("Main Disk"));
    EXPECT_TRUE(RowNames(*form).contains(QStringLiteral("Documents")));
    EXPECT_EQ(Status(*form, 0).section(u' ', 0, 1), QStringLiteral("5 Items"));

    // Failing again, at the top of what can fail (the device list has no parent to fall back
    // to): a click on the node that is already selected reads it again.
    Tree(*form)->setCurrentIndex(Node(*form, {})->index());
    ASSERT_TRUE(WaitIdle(*form));
    ASSERT_EQ(form->CurrentZumoItem(), nullptr);
    ASSERT_TRUE(Server().setFaults({.status = 503}));
    ASSERT_TRUE(Run(*form, "Act_Reload"));
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(Status(*form).startsWith(QStringLiteral("Failed: ")));
    ASSERT_TRUE(Server().clearFaults());
    const int before = Requests(QStringLiteral("listDevices"));
    const QRect top = Tree(*form)->visualRect(Node(*form, {})->index());
    QTest::mouseClick(Tree(*form)->viewport(), Qt::LeftButton, {}, top.center());
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_EQ(Requests(QStringLiteral("listDevices")), before + 1);
    EXPECT_EQ(RowNames(*form), QStringList({"Home Dock", "Travel Dock"}));
}

TEST_F(BrowseWindowTest, AFolderLeftFromTheTreeGetsItsSelectionAndTopRowBack) {
    auto form = SignedInForm();
    form->resize(900, 500);
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Many files"}));
    SelectRows(*form, {"Item 000120.txt", "Item 000150.txt"});
    List(*form)->scrollTo(RowIndex(*form, 100), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(List(*form)->indexAt(QPoint(0, 0)).row(), 100);

    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Pictures"}));
    EXPECT_TRUE(SelectedNames(*form).isEmpty());
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Many files"}));
    const QStringList remembered{"Item 000120.txt", "Item 000150.txt"};
    EXPECT_TRUE(waitFor([&] { return SelectedNames(*form) == remembered; }));
    EXPECT_EQ(List(*form)->indexAt(QPoint(0, 0)).row(), 100);

    // The node keeps them: a reload selects the same rows again.
    List(*form)->clearSelection();
    ASSERT_TRUE(Run(*form, "Act_Reload"));
    EXPECT_TRUE(waitFor([&] { return SelectedNames(*form) == remembered; }));
}

// The read in flight is cut short and no reading thread is left waiting for the window.
TEST_F(BrowseWindowTest, ClosingWhileAReadStallsEndsPromptly) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock"}));
    ASSERT_TRUE(Server().setFaults({.stallMs = 30000}));
    Tree(*form)->setCurrentIndex(Node(*form, {"Home Dock", "Main Disk"})->index());
    ASSERT_TRUE(waitFor([&] { return form->ZumoFileSystem()->ReadThreads().Count() > 0; }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(CloseForm(*form));
    form.reset();
    // Far less than the stall: the request was abandoned, not waited out.
    EXPECT_LT(clock.elapsed(), 20000);
}

// Pages handed over while the window goes: their threads stop and the window is destroyed.
TEST_F(BrowseWindowTest, ClosingWhilePagesArriveEndsWithoutDeadlock) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto form = SignedInForm(QStringLiteral("[Network]\nMaxCount=50\n"));
        ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
        form->ZumoFileSystem()->ClearCache(
            ItemOf(Node(*form, {"Home Dock", "Main Disk", "Many files"})));
        Tree(*form)->setCurrentIndex(
            Node(*form, {"Home Dock", "Main Disk", "Many files"})->index());
        ASSERT_TRUE(waitFor([&] { return List(*form)->model()->rowCount() > 0; }));
        form.reset();
    }
    EXPECT_TRUE(waitFor([] {
        TZumoReadDirThread::DeleteEndedThreads();
        return TZumoReadDirThread::InstanceCount() == 0;
    }));
}

} // namespace
