// The item commands of the main window against a real zumoserver: new folder, rename in the list
// and in the tree, delete of several items (the listing cache, the reload, a failure half way),
// and the property sheet. Each test works in a fresh folder of its own under "Main Disk".
#include "ModalDriver.h"
#include "StreamTestSupport.h"
#include "client/WebRequest.h"
#include "client/ZumoReadDirThread.h"
#include "common/widgets/IniResource.h"
#include "ui/DirTreeModel.h"
#include "ui/FileListModel.h"
#include "ui/PropertyForm.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

using namespace zumotest;

namespace {

class ItemCommandsTest : public StreamTest {
protected:
    void TearDown() override {
        for (TPropertyForm* sheet : OpenPropertyForms())
            delete sheet;
        EXPECT_TRUE(Server().clearFaults());
        StreamTest::TearDown();
    }

    // A fresh folder named after the test with these files (empty) and sub-folders, opened in
    // the window with the list focused.
    std::unique_ptr<TZumoItem> OpenFolder(TExplorerForm& AForm, const QStringList& AFiles,
                                          const QStringList& AFolders = {}) {
        auto folder = RemoteFolder(AForm);
        if (!folder)
            return nullptr;
        TZumoFileSystem4& fs = *AForm.ZumoFileSystem();
        for (const QString& name : AFiles)
            AddServiceFile(AForm, *folder, name);
        for (const QString& name : AFolders)
            EXPECT_NE(fs.MakeDirectory(folder.get(), name, 0, false), nullptr);
        // "Main Disk" is the folder shown: read again, its new child becomes known to the tree.
        Command(AForm, "Act_Reload")->trigger();
        EXPECT_TRUE(WaitIdle(AForm));
        EXPECT_TRUE(OpenNode(AForm, {"Home Dock", "Main Disk", folder->ItemName}));
        // The rows are laid out once the listing is handed over, after the read has ended.
        EXPECT_TRUE(waitFor([&] {
            const QStringList rows = RowNames(AForm);
            return std::ranges::all_of(AFiles + AFolders,
                                       [&](const QString& AName) { return rows.contains(AName); });
        })) << RowNames(AForm).join(u'|').toStdString();
        List(AForm)->setFocus();
        return folder;
    }
    // An empty file made on the service, behind the window's back.
    static void AddServiceFile(TExplorerForm& AForm, const TZumoItem& AFolder,
                               const QString& AName) {
        int status = 0;
        Server().get(QStringLiteral("/svc/api/createFile?valtoken=%1&deviceid=%2&serviceid=%3"
                                    "&filename=%4&type=0&parentid=%5")
                         .arg(FormEscape(AForm.ZumoFileSystem()->Valtoken()), AFolder.DeviceId,
                              AFolder.ServiceId, FormEscape(AName), AFolder.ItemId),
                     &status);
        EXPECT_EQ(status, 200) << AName.toStdString();
    }
    // The names in the remote folder as the service has them now, sorted.
    static QStringList ServiceNames(TExplorerForm& AForm, const TZumoItem& AFolder) {
        TZumoItemList list;
        EXPECT_EQ(TZumoReadDirThread::ReadWaited(AForm.ZumoFileSystem(), &AFolder, false, list), 0);
        QStringList names;
        for (const auto& item : list)
            names << item->ItemName;
        names.sort();
        return names;
    }
    static QAction* Command(TExplorerForm& AForm, const char* AName) {
        return Child<QAction>(AForm, AName);
    }
    static QStringList SelectedNames(TExplorerForm& AForm) {
        QStringList names;
        for (const QModelIndex& row : List(AForm)->selectionModel()->selectedRows())
            names << row.data().toString();
        return names;
    }
    // A dialog step: types AText into the line edit and presses the button.
    static ModalScript::Step Type(const char* AEdit, const QString& AText, const char* AButton) {
        return [=](QWidget* ADialog) {
            auto* edit = ADialog->findChild<QLineEdit*>(QLatin1String(AEdit));
            ASSERT_NE(edit, nullptr) << AEdit;
            edit->setText(AText);
            ClickButton(QLatin1String(AButton))(ADialog);
        };
    }
    // A message-box step: records its text and presses the button.
    static ModalScript::Step Answer(const QString& AButton, QString* AText = nullptr) {
        return [=](QWidget* ADialog) {
            if (AText) {
                if (auto* message = ADialog->findChild<QLabel*>(QStringLiteral("Message")))
                    *AText = message->text();
            }
            ClickButton(AButton)(ADialog);
        };
    }
    // Runs the command with the dialogs answered by ASteps; false when one was not shown.
    static bool Run(TExplorerForm& AForm, const char* ACommand,
                    std::vector<ModalScript::Step> ASteps) {
        // The command's state follows the selection a moment later.
        EXPECT_TRUE(waitFor([&] { return Command(AForm, ACommand)->isEnabled(); })) << ACommand;
        ModalScript script(std::move(ASteps));
        Command(AForm, ACommand)->trigger();
        // The service work runs beside the window; its end may still ask something.
        EXPECT_TRUE(waitFor([&] { return !AForm.CommandRunning(); })) << ACommand;
        EXPECT_EQ(script.Unexpected(), 0);
        // What the command saw when its dialog did not come.
        EXPECT_TRUE(script.Done())
            << ACommand << ": focus "
            << (AForm.focusWidget() ? AForm.focusWidget()->objectName() : QStringLiteral("none"))
                   .toStdString()
            << ", selected " << SelectedNames(AForm).join(u'|').toStdString() << ", rows "
            << RowNames(AForm).join(u'|').toStdString();
        return script.Done();
    }
    // Counts the ticks of a 10 ms timer, which only tick while the GUI thread answers, and keeps
    // the longest time between two of them.
    struct Ticker {
        Ticker() {
            Clock.start();
            QObject::connect(&Timer, &QTimer::timeout, [this] {
                ++Ticks;
                Longest = std::max(Longest, Clock.restart());
            });
            Timer.start(10);
        }
        QTimer Timer;
        QElapsedTimer Clock;
        int Ticks = 0;
        qint64 Longest = 0;
    };
    static QStringList Numbered(int ACount) {
        QStringList names;
        for (int i = 0; i < ACount; ++i)
            names << QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0'));
        return names;
    }
    // The folder's listing in the cache holds exactly these names.
    static bool CacheLists(TExplorerForm& AForm, const TZumoItem& AFolder,
                           const QStringList& ANames) {
        QString text;
        TDateTime time = 0;
        if (!AForm.ZumoFileSystem()->ReadCache(&AFolder, text, time, 0, false))
            return false;
        QStringList names;
        for (const QJsonValue file :
             QJsonDocument::fromJson(text.toUtf8()).object()[QStringLiteral("files")].toArray())
            names << file[QStringLiteral("filename")].toString();
        names.sort();
        return names == ANames;
    }
    static bool Reloaded(const StatusRecorder& ARecorder) {
        return ARecorder.Texts().contains(
            IniResourceString(QStringLiteral("StatusBar"), QStringLiteral("ReadDirectory")));
    }
};

TEST_F(ItemCommandsTest, NewFolderIsMadeAndSelectedAfterTheReload) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {"a.txt"});
    ASSERT_TRUE(folder);
    ASSERT_TRUE(Run(*form, "Act_MakeDirectory",
                    {Type("LabeledEdit_CreateDirName", "New stuff", "Button_Ok")}));
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(waitFor([&] { return SelectedNames(*form) == QStringList{"New stuff"}; }))
        << SelectedNames(*form).join(u',').toStdString();
    EXPECT_EQ(ServiceNames(*form, *folder), (QStringList{"New stuff", "a.txt"}));
}

// A service that holds every answer: the window goes on answering while a folder is made and a
// file renamed, the command stays disabled meanwhile, and both are done all the same.
TEST_F(ItemCommandsTest, NewFolderAgainstASlowServiceLeavesTheWindowAnswering) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {"a.txt"});
    ASSERT_TRUE(folder);
    SelectOnly(*form, {"a.txt"});
    ASSERT_TRUE(Server().setFaults({.stallMs = 1500}));
    auto script = std::make_unique<ModalScript>(
        std::vector{Type("LabeledEdit_CreateDirName", "Slow", "Button_Ok")});
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_MakeDirectory")->isEnabled(); }));
    Command(*form, "Act_MakeDirectory")->trigger();
    ASSERT_TRUE(form->CommandRunning());
    script.reset(); // its dialog is through: the rename's below is another script's
    const Ticker ticker;
    EXPECT_FALSE(Command(*form, "Act_MakeDirectory")->isEnabled());
    // Other commands answer meanwhile: the file's property sheet opens.
    ASSERT_TRUE(Command(*form, "Act_Property")->isEnabled());
    Command(*form, "Act_Property")->trigger();
    EXPECT_EQ(OpenPropertyForms().size(), 1);
    ASSERT_TRUE(waitFor([&] { return !form->CommandRunning(); }));
    EXPECT_GE(ticker.Ticks, 20); // 1.5 s on the GUI thread's own clock
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(waitFor([&] { return SelectedNames(*form) == QStringList{"Slow"}; }));

    // Rename, held as long.
    SelectOnly(*form, {"a.txt"});
    const int ticks = ticker.Ticks;
    ModalScript rename({Type("LabeledEdit_NewName", "b.txt", "Button_OK")});
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_Rename")->isEnabled(); }));
    Command(*form, "Act_Rename")->trigger();
    ASSERT_TRUE(form->CommandRunning());
    EXPECT_FALSE(Command(*form, "Act_Rename")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !form->CommandRunning(); }));
    EXPECT_GE(ticker.Ticks - ticks, 20);
    ASSERT_TRUE(Server().clearFaults());
    EXPECT_EQ(RowNames(*form), (QStringList{"Slow", "b.txt"}));
    EXPECT_EQ(ServiceNames(*form, *folder), (QStringList{"Slow", "b.txt"}));
}

TEST_F(ItemCommandsTest, NewFolderRefusedByTheServiceSaysSo) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {});
    ASSERT_TRUE(folder);
    ASSERT_TRUE(Server().setFaults({.status = 500}));
    QString message;
    ASSERT_TRUE(Run(*form, "Act_MakeDirectory",
                    {Type("LabeledEdit_CreateDirName", "x", "Button_Ok"), Answer("OK", &message)}));
    EXPECT_EQ(message, QStringLiteral("Failed to create the directory.\n\nThe service answered "
                                      "HTTP 500: fault switch."));
    ASSERT_TRUE(Server().clearFaults());
    EXPECT_EQ(ServiceNames(*form, *folder), QStringList{});
}

// A file in the list is replaced in place; a folder in the list is read again and selected; a
// folder in the tree only changes its node.
TEST_F(ItemCommandsTest, RenameUpdatesWhereTheItemWasChosen) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {"b.txt", "c.txt"}, {"sub"});
    ASSERT_TRUE(folder);
    StatusRecorder recorder(*form);

    const int row = RowOf(*form, "b.txt");
    SelectOnly(*form, {"b.txt"});
    ASSERT_TRUE(Run(*form, "Act_Rename", {Type("LabeledEdit_NewName", "z.txt", "Button_OK")}));
    EXPECT_EQ(RowOf(*form, "z.txt"), row); // the same row: not sorted anew
    EXPECT_EQ(RowOf(*form, "b.txt"), -1);
    EXPECT_FALSE(Reloaded(recorder));
    EXPECT_TRUE(recorder.Texts().contains("\"b.txt\" -> \"z.txt\" Successfully"))
        << recorder.Texts().join(u'|').toStdString();

    SelectOnly(*form, {"sub"});
    ASSERT_TRUE(Run(*form, "Act_Rename", {Type("LabeledEdit_NewName", "sub 2", "Button_OK")}));
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(Reloaded(recorder));
    EXPECT_TRUE(waitFor([&] { return SelectedNames(*form) == QStringList{"sub 2"}; }))
        << SelectedNames(*form).join(u',').toStdString();

    // The folder itself, chosen in the tree.
    recorder.Clear();
    Tree(*form)->setFocus();
    ASSERT_TRUE(Run(*form, "Act_Rename", {Type("LabeledEdit_NewName", "Renamed", "Button_OK")}));
    EXPECT_FALSE(Reloaded(recorder));
    QStandardItem* node = Node(*form, {"Home Dock", "Main Disk", "Renamed"});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(static_cast<TDirTreeNode*>(node)->Item()->ItemName, QStringLiteral("Renamed"));
    EXPECT_EQ(static_cast<TDirTreeNode*>(node)->Item()->ItemId, folder->ItemId);
    EXPECT_EQ(ServiceNames(*form, *folder), (QStringList{"c.txt", "sub 2", "z.txt"}));
}

// The folder is read again while the dialog is open and its rows move: the renamed item's row is
// found again, and no other row takes its name.
TEST_F(ItemCommandsTest, RenameFindsItsRowAgainAfterTheDialog) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {"b.txt", "c.txt"});
    ASSERT_TRUE(folder);
    SelectOnly(*form, {"b.txt"});
    ASSERT_EQ(RowOf(*form, "b.txt"), 0);
    const auto readAgain = [&](QWidget*) {
        AddServiceFile(*form, *folder, "a.txt");
        Command(*form, "Act_Reload")->trigger();
        EXPECT_TRUE(waitFor([&] { return RowOf(*form, "a.txt") == 0 && WaitIdle(*form); }));
    };
    ASSERT_TRUE(Run(*form, "Act_Rename", {[&](QWidget* ADialog) {
        readAgain(ADialog);
        Type("LabeledEdit_NewName", "z.txt", "Button_OK")(ADialog);
    }}));
    EXPECT_EQ(RowNames(*form), (QStringList{"a.txt", "z.txt", "c.txt"}));
    EXPECT_EQ(ServiceNames(*form, *folder), (QStringList{"a.txt", "c.txt", "z.txt"}));
}

TEST_F(ItemCommandsTest, RenameRefusedByTheServiceSaysSoAndKeepsTheRow) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {"b.txt"});
    ASSERT_TRUE(folder);
    StatusRecorder recorder(*form);
    SelectOnly(*form, {"b.txt"});
    ASSERT_TRUE(Server().setFaults({.status = 500}));
    QString message;
    ASSERT_TRUE(Run(*form, "Act_Rename",
                    {Type("LabeledEdit_NewName", "z.txt", "Button_OK"), Answer("OK", &message)}));
    EXPECT_EQ(message, QStringLiteral("Failed to change the name.\n\nThe service answered HTTP "
                                      "500: fault switch."));
    EXPECT_EQ(form->StatusPanelText(2), QStringLiteral("\"b.txt\" -> \"z.txt\" Failed"));
    EXPECT_EQ(RowNames(*form), QStringList{"b.txt"});
}

// Three files: three requests, the listing cache written once (by the last), the rows taken out
// without reading the folder again. Only this folder's reads count: what else the window reads
// meanwhile is not this command's.
TEST_F(ItemCommandsTest, DeletingFilesUpdatesTheCacheOnceWithoutAReload) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {"a.txt", "b.txt", "c.txt", "keep.txt"});
    ASSERT_TRUE(folder);
    StatusRecorder recorder(*form);
    const int removes = Requests("removeFile");
    const QString ofFolder = QStringLiteral("parentid=") + folder->ItemId;
    const int lists = Requests("listFiles", ofFolder);
    const qsizetype logFrom = Server().logText().size();
    SelectOnly(*form, {"a.txt", "b.txt", "c.txt"});
    ASSERT_TRUE(Run(*form, "Act_Delete", {Answer("Yes")}));
    EXPECT_EQ(RowNames(*form), QStringList{"keep.txt"});
    EXPECT_EQ(Requests("removeFile"), removes + 3);
    EXPECT_FALSE(Reloaded(recorder));
    EXPECT_TRUE(waitFor([&] { return CacheLists(*form, *folder, {"keep.txt"}); }));
    EXPECT_EQ(Requests("listFiles", ofFolder), lists + 1)
        << Server().logText().mid(logFrom).toStdString();
    EXPECT_EQ(ServiceNames(*form, *folder), QStringList{"keep.txt"});
    EXPECT_EQ(form->StatusPanelText(0).section(u' ', 0, 1), QStringLiteral("1 Items"));
}

// Two hundred rows against a service that holds every answer: the window answers all along (the
// walk done on the GUI thread held it for the whole delete) and ends as a short delete does.
TEST_F(ItemCommandsTest, ManyDeletesAgainstASlowServiceLeaveTheWindowAnswering) {
    const QStringList names = Numbered(200);
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, names + QStringList{"keep.txt"});
    ASSERT_TRUE(folder);
    ASSERT_EQ(RowNames(*form).size(), 201);
    SelectOnly(*form, names);
    ASSERT_TRUE(Server().setFaults({.stallMs = 40}));
    const Ticker ticker;
    ModalScript script({Answer("Yes")});
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_Delete")->isEnabled(); }));
    Command(*form, "Act_Delete")->trigger();
    // 200 answers of 40 ms: 8 s at the least.
    ASSERT_TRUE(waitFor([&] { return !form->CommandRunning(); }, std::chrono::seconds(120)));
    ASSERT_TRUE(Server().clearFaults());
    EXPECT_LT(ticker.Longest, 1000);
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(RowNames(*form), QStringList{"keep.txt"});
    EXPECT_TRUE(waitFor([&] { return CacheLists(*form, *folder, {"keep.txt"}); }));
    EXPECT_EQ(ServiceNames(*form, *folder), QStringList{"keep.txt"});
}

TEST_F(ItemCommandsTest, DeletingAFileAndAFolderReadsTheFolderAgain) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {"a.txt", "keep.txt"}, {"sub"});
    ASSERT_TRUE(folder);
    StatusRecorder recorder(*form);
    SelectOnly(*form, {"sub", "a.txt"});
    ASSERT_TRUE(Run(*form, "Act_DeleteShift", {Answer("Yes")}));
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(Reloaded(recorder));
    EXPECT_EQ(RowNames(*form), QStringList{"keep.txt"});
    EXPECT_EQ(ServiceNames(*form, *folder), QStringList{"keep.txt"});
}

// Walking from the last: c goes, b fails, a is not tried.
TEST_F(ItemCommandsTest, DeleteStopsAtTheFirstFailure) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {"a.txt", "b.txt", "c.txt"});
    ASSERT_TRUE(folder);
    SelectOnly(*form, {"a.txt", "b.txt", "c.txt"});
    const int removes = Requests("removeFile");
    // Every second call of the service fails from here on: the second delete.
    ASSERT_TRUE(Server().setFaults({.status = 500, .statusEvery = 2}));
    QString message;
    ASSERT_TRUE(Run(*form, "Act_Delete", {Answer("Yes"), Answer("OK", &message)}));
    ASSERT_TRUE(Server().clearFaults());
    EXPECT_EQ(message,
              QStringLiteral("Failed to remove.\n\nThe service answered HTTP 500: fault switch."));
    EXPECT_EQ(RowNames(*form), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(Requests("removeFile"), removes + 2);
    EXPECT_EQ(ServiceNames(*form, *folder), (QStringList{"a.txt", "b.txt"}));
}

// Rows against a service that holds every answer: the status bar counts them, Escape (or Cancel
// beside the progress) after the tenth stops the walk, and exactly ten are gone: the call cut
// short is never carried out. The folder is read again and shows what the service holds.
TEST_F(ItemCommandsTest, ALongDeleteShowsItsProgressAndCanBeCancelled) {
    const QStringList names = Numbered(30);
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, names);
    ASSERT_TRUE(folder);
    ASSERT_EQ(RowNames(*form).size(), 30);
    SelectOnly(*form, names);
    StatusRecorder recorder(*form);
    int removed = 0;
    bool cancelShown = false;
    QObject::connect(List(*form)->model(), &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int AFirst, int ALast) {
                         removed += ALast - AFirst + 1;
                         if (removed != 10 || !form->CommandRunning())
                             return;
                         cancelShown =
                             Child<QToolButton>(*form, "Button_CommandCancel")->isVisible();
                         QTest::keyClick(List(*form), Qt::Key_Escape);
                     });
    ASSERT_TRUE(Server().setFaults({.stallMs = 500}));
    ModalScript script({Answer("Yes")});
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_Delete")->isEnabled(); }));
    Command(*form, "Act_Delete")->trigger();
    ASSERT_TRUE(form->CommandRunning());
    const Ticker ticker;
    // The question is gone: the window is the active one again, for Escape.
    form->activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == form.get(); }));
    ASSERT_LT(removed, 10);
    ASSERT_TRUE(waitFor([&] { return !form->CommandRunning(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(Server().clearFaults());
    EXPECT_GE(ticker.Ticks, 100); // ten answers of 500 ms, on the GUI thread's own clock
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(recorder.Texts().filter(QRegularExpression("^Deleting \\d+ of 30$")).size() > 0)
        << recorder.Texts().join(u'|').toStdString();
    // The walk goes from the last row up.
    const QStringList left = names.mid(0, 20);
    EXPECT_EQ(ServiceNames(*form, *folder), left);
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_TRUE(Reloaded(recorder));
    QStringList shown = RowNames(*form);
    shown.sort();
    EXPECT_EQ(shown, left);
    EXPECT_EQ(script.Unexpected(), 0);
}

TEST_F(ItemCommandsTest, DeleteAnsweredNoDeletesNothing) {
    auto form = SignedInForm();
    auto folder = OpenFolder(*form, {"a.txt"});
    ASSERT_TRUE(folder);
    SelectOnly(*form, {"a.txt"});
    const int removes = Requests("removeFile");
    ASSERT_TRUE(Run(*form, "Act_Delete", {Answer("No")}));
    EXPECT_EQ(Requests("removeFile"), removes);
    EXPECT_EQ(RowNames(*form), QStringList{"a.txt"});
}

// One sheet per item: asking again shows the same sheet, filled anew.
TEST_F(ItemCommandsTest, PropertyShowsOneSheetPerItem) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    List(*form)->setFocus();
    SelectOnly(*form, {"Readme.txt"});
    ASSERT_TRUE(waitFor([&] { return Command(*form, "Act_Property")->isEnabled(); }));
    Command(*form, "Act_Property")->trigger();
    Command(*form, "Act_Property")->trigger();
    const QList<TPropertyForm*> sheets = OpenPropertyForms();
    ASSERT_EQ(sheets.size(), 1);
    const QTableWidget* grid = sheets.first()->ValueListEditor_ValueList;
    QStringList values;
    for (int row = 0; row < grid->rowCount(); ++row)
        values << grid->item(row, 1)->text();
    EXPECT_TRUE(values.contains(QStringLiteral("176 bytes"))) << values.join(u'|').toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Readme.txt")));
    SelectOnly(*form, {"Media"});
    Command(*form, "Act_Property")->trigger();
    EXPECT_EQ(OpenPropertyForms().size(), 2);
}

} // namespace
