/*
 * Helpers that reach a main window's stream list and file list from outside and drive them the way
 * a user would. The stream view is found by its object name, and its model is reached through that
 * view. Items to transfer are copied out of the window's own file list after the folder is opened,
 * so tests hand the window items exactly as it listed them. SelectRows and Trigger then act on
 * those rows through the view's selection and the window's actions. ServiceBytes and SetRate talk
 * to the suite's shared server directly, bypassing the window.
 */
#include "StreamTestSupport.h"

#include "ChildProcess.h"

#include "transfer/ZumoHttpBody.h"
#include "ui/FileListModel.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTreeView>

namespace zumotest {

QTreeView* StreamTest::Streams(TExplorerForm& AForm) {
    return AForm.findChild<QTreeView*>(QStringLiteral("StreamListView"));
}

TStreamListModel* StreamTest::Rows(TExplorerForm& AForm) {
    return dynamic_cast<TStreamListModel*>(Streams(AForm)->model());
}

int StreamTest::RowNamed(TExplorerForm& AForm, const QString& AName) {
    TStreamListModel* rows = Rows(AForm);
    // Linear scan by caption; the first match wins when two rows share a name.
    for (int row = 0; row < rows->Count(); ++row) {
        if (rows->Text(row, TStreamListModel::colName) == AName)
            return row;
    }
    return -1;
}

TZumoItemList StreamTest::ItemsIn(TExplorerForm& AForm, const QStringList& APath,
                                  const QStringList& ANames) {
    TZumoItemList items;
    EXPECT_TRUE(OpenNode(AForm, APath)) << APath.join(u'/').toStdString();
    const auto* model = dynamic_cast<const TFileListModel*>(List(AForm)->model());
    for (const QString& name : ANames) {
        const int row = RowOf(AForm, name);
        EXPECT_GE(row, 0) << name.toStdString();
        // A missing name fails the test through EXPECT but is skipped here, so the list may hold
        // fewer items than ANames; callers check Count().
        if (row >= 0 && model->ItemAt(row))
            items.AddCopy(model->ItemAt(row));
    }
    return items;
}

bool StreamTest::WaitRowOver(TExplorerForm& AForm, int ARow, std::chrono::milliseconds ADeadline) {
    TStreamListModel* rows = Rows(AForm);
    // The count check comes first so that Worker() is never asked for a row that has not been
    // added yet.
    return waitFor([&] { return ARow < rows->Count() && rows->Worker(ARow)->EndOfExecute(); },
                   ADeadline);
}

void StreamTest::SelectRows(TExplorerForm& AForm, const QList<int>& ARows) {
    QTreeView* view = Streams(AForm);
    // Clearing first keeps an earlier selection from adding to this one.
    view->clearSelection();
    for (int row : ARows) {
        view->selectionModel()->select(Rows(AForm)->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // NoUpdate makes the first given row current without changing the selection that was just
    // built.
    if (!ARows.isEmpty())
        view->selectionModel()->setCurrentIndex(Rows(AForm)->index(ARows.first(), 0),
                                                QItemSelectionModel::NoUpdate);
}

QByteArray StreamTest::ServiceBytes(TExplorerForm& AForm, const TZumoItem& AFile) {
    const QString url = zumotransfer::ContentUrl(*AForm.ZumoFileSystem(), AFile, AFile.ItemId);
    int status = 0;
    // ContentUrl yields a full URL; only the part from "/svc/" on is passed to the shared server.
    const QByteArray body = Server().get(url.mid(url.indexOf(QStringLiteral("/svc/"))), &status);
    // Any other status becomes text such as "<status 404>", so a failed fetch shows up readably in
    // a byte comparison.
    return status == 200 ? body : QByteArray("<status ") + QByteArray::number(status) + '>';
}

std::unique_ptr<TZumoItem> StreamTest::RemoteFolder(TExplorerForm& AForm, const QString& ASuffix) {
    TZumoItemList disks =
        ItemsIn(AForm, {QStringLiteral("Home Dock")}, {QStringLiteral("Main Disk")});
    if (disks.empty())
        return nullptr;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Using the current test's name gives each test in the suite its own folder on the shared
    // server.
    auto folder = AForm.ZumoFileSystem()->MakeDirectory(
        disks.Items(0), QString::fromUtf8(test->name()) + ASuffix, Now(), true);
    EXPECT_NE(folder, nullptr);
    return folder;
}

void StreamTest::SetRate(qint64 ABytesPerSecond) {
    // Because this is a void helper, a failed ASSERT returns only from here; the calling test
    // carries on.
    ASSERT_TRUE(Server().setFaults({.rateLimit = ABytesPerSecond}));
}

QString StreamTest::LocalFolder(const QString& AName) {
    const QString folder = Path(QStringLiteral("local/") + AName);
    QDir().mkpath(folder);
    return folder;
}

void StreamTest::Trigger(TExplorerForm& AForm, const char* AName) {
    QAction* action = Child<QAction>(AForm, AName);
    EXPECT_TRUE(waitFor([&] { return action->isEnabled(); })) << AName;
    action->trigger();
}

int StreamTest::RunTool(const QString& AProgram, const QStringList& AArguments, QByteArray* AOutput,
                        const QString& AWorkingDirectory) {
    const QString out = Path(QStringLiteral("tool-output"));
    // Removing the old output keeps a previous tool's text from being read if this one writes
    // nothing.
    QFile::remove(out);
    ChildProcess tool;
    EXPECT_TRUE(tool.spawn(AProgram, AArguments,
                           {.outFile = out,
                            .errFile = Path(QStringLiteral("tool-errors")),
                            .workingDirectory = AWorkingDirectory}))
        << AProgram.toStdString();
    EXPECT_TRUE(waitFor([&] { return !tool.isRunning(); }, std::chrono::seconds(30)))
        << AProgram.toStdString();
    if (AOutput)
        *AOutput = ReadTextFile(out);
    // The wait above already saw the process end, so one second is enough to collect the exit
    // code.
    const int code = tool.waitExit(1000);
    EXPECT_EQ(code, 0) << AProgram.toStdString() << ": "
                       << ReadTextFile(Path(QStringLiteral("tool-errors"))).toStdString();
    return code;
}

} // namespace zumotest
