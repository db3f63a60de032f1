// The main window as a whole: installed and portable mode, its title, its components, commands
// and menus, its timers, the mouse's back and forward buttons, the Tools commands.
#include "ModalDriver.h"
#include "UiTestSupport.h"
#include "common/AppInfo.h"
#include "common/IniFile.h"
#include "common/widgets/MsgDlgForm.h"
#include "ui/StreamIcons.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>

using namespace zumotest;

namespace {

// The entries of a menu by caption, "-" for a separator.
QStringList MenuEntries(const QMenu* AMenu) {
    // Captions keep their '&' access-key markers, so the expected lists must include them.
    QStringList entries;
    for (const QAction* action : AMenu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
}

class ExplorerFormTest : public UiTest {};

// The executable's name and its first argument decide portable mode, debug mode, the title and
// where the settings file lives. Installed mode uses config/Zumoviewer4/ with the executable's
// name and case kept. Portable mode puts the file next to the executable, replacing any extension,
// so zumoviewer.bin gives zumoviewer.ini.
TEST_F(ExplorerFormTest, ExecutableNameChoosesInstalledOrPortableModeAndTitle) {
    struct Case {
        const char* Exe;
        QStringList Arguments;
        bool Portable;
        bool Debug;
        const char* Ini; // relative to the test folder
    };
    // "/debug" in any letter case turns on debug mode as the first argument. After "/overwrite" it
    // does not, as the last case shows.
    const Case cases[] = {
        {"bin/zumoviewer", {}, false, false, "config/Zumoviewer4/zumoviewer.ini"},
        {"bin/ZumoViewer", {}, false, false, "config/Zumoviewer4/ZumoViewer.ini"},
        {"portable/zumo-portable", {}, true, false, "portable/zumo-portable.ini"},
        {"portable/zumoviewer.bin", {}, true, false, "portable/zumoviewer.ini"},
        {"bin/zumoviewer", {"/DEBUG"}, false, true, "config/Zumoviewer4/zumoviewer.ini"},
        {"portable/zumo-portable", {"/debug", "x"}, true, true, "portable/zumo-portable.ini"},
        {"portable/zumo-portable",
         {"/overwrite", "/debug"},
         true,
         false,
         "portable/zumo-portable.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Exe);
        auto form = NewForm(Path(QLatin1String(c.Exe)), c.Arguments);
        // The expected title is built piece by piece. For a portable debug run it is "Zumoviewer
        // Portable <version> - x64".
        QString title = QStringLiteral("Zumoviewer");
        if (c.Portable)
            title += QStringLiteral(" Portable");
        if (c.Debug)
            title += u' ' + GetApplicationVersion();
        title += QStringLiteral(" - x64");
        EXPECT_EQ(form->windowTitle(), title);
        EXPECT_EQ(form->IsPortable(), c.Portable);
        EXPECT_EQ(form->DebugMode(), c.Debug);
        // The Debug menu is listed in the menu bar in every mode, but its action is visible only
        // in debug mode.
        EXPECT_EQ(Child<QMenu>(*form, "mn_Debug")->menuAction()->isVisible(), c.Debug);
        EXPECT_EQ(form->ZumoFileSystem()->IniFileName(), Path(QLatin1String(c.Ini)));

        // Closing writes the layout into that very file.
        ShowForm(*form);
        ASSERT_TRUE(CloseForm(*form));
        // Reads State from the case's own file. The value 1 proves the window wrote its layout
        // there and not into another file.
        const TIniFile ini(Path(QLatin1String(c.Ini)));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("ExplorerForm"), QStringLiteral("State"), -1), 1);
    }
}

// The menu bar lists &Debug in every mode because only the visibility of its action changes.
// Entries are compared by caption with "-" for separators.
TEST_F(ExplorerFormTest, MenusHoldTheirCommandsInOrder) {
    auto form = NewForm();
    QStringList titles;
    for (const QAction* action : form->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Stream", "&Tools", "&Debug"}));

    // mn_DownloadRoot and pop_DownloadRoot hold only their fixed head here, because no download
    // place is stored yet.
    const std::pair<const char*, QStringList> menus[] = {
        {"mn_File",
         {"&Sign-in...", "-", "&Make Directory", "&Rename...", "&Delete...", "-", "&Property", "-",
          "Sign&out", "E&xit"}},
        {"mn_Edit", {"Cu&t", "&Copy", "&Paste", "-", "Select &Find", "Select &All"}},
        {"mn_View",
         {"&Back", "&Forward", "Parent &Directory", "-", "&Open Download Folder", "&Stream List",
          "-", "&Preview", "-", "&Reload"}},
        {"mn_Stream",
         {"&Download", "&Upload...", "-", "Clear Stream &List", "-", "&Start", "&Cancel", "&Pause",
          "&Resume", "-", "Re&try", "Retry &All Failed", "-", "Move to &Top", "Move &Up",
          "Move Do&wn", "Move to &Bottom"}},
        {"mn_DownloadRoot", {"&Download...", "-"}},
        {"mn_Tools", {"&Option...", "&Direct Access...", "&Clear Cache...", "-", "&About..."}},
        {"mn_Debug",
         {"Debug &Window", "-", "&Execute Folder", "C&onfig Folder", "&Temporary Folder"}},
        {"PopupMenu_FileList",
         {"&Download", "&Upload...", "-", "Cu&t", "&Copy", "&Paste", "-", "&Make Directory",
          "&Rename...", "&Delete...", "-", "&Property", "-", "Select &All"}},
        {"pop_DownloadRoot", {"&Download...", "-"}},
    };
    for (const auto& [name, entries] : menus)
        EXPECT_EQ(MenuEntries(Child<QMenu>(*form, name)), entries) << name;

    // The Download entries of both menus hold the Download submenu.
    EXPECT_EQ(Child<QAction>(*form, "Act_DownloadRoot")->menu(),
              Child<QMenu>(*form, "mn_DownloadRoot"));
    EXPECT_EQ(Child<QAction>(*form, "Act_DownloadFolders")->menu(),
              Child<QMenu>(*form, "mn_DownloadFolders"));
}

// Lists the toolbar's buttons by their command's object name. The Download button is a widget
// action wrapping a QToolButton, so its name is taken from that button's default action.
TEST_F(ExplorerFormTest, ToolBarButtonsShowTheirCommandsAndTheDownloadDropDown) {
    auto form = NewForm();
    auto* bar = Child<QToolBar>(*form, "ToolBar1");
    QStringList buttons;
    QToolButton* download = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            buttons << QStringLiteral("-");
        } else if (auto* holder = qobject_cast<QWidgetAction*>(action)) {
            download = qobject_cast<QToolButton*>(bar->widgetForAction(holder));
            ASSERT_NE(download, nullptr);
            buttons << download->defaultAction()->objectName();
        } else {
            buttons << action->objectName();
            // A button shows its command's hint as its tooltip.
            EXPECT_EQ(qobject_cast<QToolButton*>(bar->widgetForAction(action))->toolTip(),
                      action->toolTip());
        }
    }
    EXPECT_EQ(buttons, QStringList({"Act_Signin",
                                    "-",
                                    "Act_GoBack",
                                    "Act_GoForward",
                                    "Act_ParentDirectory",
                                    "-",
                                    "Act_Cut",
                                    "Act_Copy",
                                    "Act_Paste",
                                    "-",
                                    "Act_Reload",
                                    "-",
                                    "Act_MakeDirectory",
                                    "Act_Rename",
                                    "Act_Delete",
                                    "-",
                                    "Act_Upload",
                                    "Act_Download",
                                    "-",
                                    "Act_StreamClear"}));
    ASSERT_NE(download, nullptr);
    // MenuButtonPopup means the button runs Download when clicked and opens DownloadPopupMenu from
    // its arrow.
    EXPECT_EQ(download->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(download->menu(), Child<QMenu>(*form, "DownloadPopupMenu"));
    EXPECT_EQ(download->toolTip(), QStringLiteral("Download"));
}

// Each command's key sequence and tooltip. An empty shortcut means the command has none, and an
// empty hint means the tooltip is not checked.
TEST_F(ExplorerFormTest, CommandsCarryTheirShortcutsAndHints) {
    auto form = NewForm();
    const std::tuple<const char*, const char*, const char*> commands[] = {
        {"Act_MakeDirectory", "Ctrl+K", "Make Directory"},
        {"Act_Rename", "F2", "Rename"},
        {"Act_Delete", "Del", "Delete"},
        {"Act_DeleteShift", "Shift+Del", "Delete"},
        {"Act_Property", "Alt+Return", "Property"},
        {"Act_Cut", "Ctrl+X", "Cut"},
        {"Act_Copy", "Ctrl+C", "Copy"},
        {"Act_Paste", "Ctrl+V", "Paste"},
        {"Act_SelectFind", "Ctrl+F", ""},
        {"Act_SelectAll", "Ctrl+A", "Select All"},
        {"Act_GoBack", "Alt+Left", "Go Back"},
        {"Act_GoForward", "Alt+Right", "Go Forward"},
        {"Act_ParentDirectory", "Backspace", "Parent Directory"},
        {"Act_Preview", "Alt+P", ""},
        {"Act_Reload", "F5", "Reload"},
        {"Act_Download", "Ctrl+D", "Download"},
        {"Act_Upload", "Ctrl+U", "Upload"},
        {"Act_StreamClear", "Ctrl+E", "Clear Stream List"},
        {"Act_StreamStart", "", "Start Stream"},
        {"Act_StreamCancel", "", "Cancel Stream"},
        {"Act_Option", "F11", "Option"},
        {"Act_DirectAccess", "Ctrl+F11", "Direct Access"},
        {"Act_Signout", "", "Sign-out"},
    };
    for (const auto& [name, shortcut, hint] : commands) {
        const auto* action = Child<QAction>(*form, name);
        // PortableText gives the same spelling on every platform, such as "Ctrl+K" or
        // "Alt+Return". A command with no shortcut gives an empty string.
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), QLatin1String(shortcut))
            << name;
        if (*hint) {
            EXPECT_EQ(action->toolTip(), QLatin1String(hint)) << name;
        }
    }
    // Act_DeleteShift sits in no menu, but its shortcut works: the window holds every command.
    EXPECT_TRUE(form->actions().contains(Child<QAction>(*form, "Act_DeleteShift")));
    // Act_Property has a second shortcut besides Alt+Return; shortcut() returns only the first.
    EXPECT_EQ(Child<QAction>(*form, "Act_Property")->shortcuts().size(), 2);
}

// The first loop only looks up each name; nothing about those objects is asserted.
TEST_F(ExplorerFormTest, ComponentsAreThereWithTheirDesignedSettings) {
    auto form = NewForm();
    for (const char* name :
         {"ToolBar1", "DirTreeView", "Splitter1", "FileListView", "Splitter_Preview",
          "PreviewPanel", "PreviewImage", "Splitter2", "StreamListView", "StatusBar1",
          "Panel_DirLoadWait", "TrayIcon1", "Zumoviewer4", "ApplicationEvents1",
          "PopupMenu_FileList", "PopupMenu_StreamList", "DownloadPopupMenu"})
        Child<QObject>(*form, name);

    auto* tree = Child<QTreeView>(*form, "DirTreeView");
    EXPECT_EQ(tree->indentation(), 19);
    EXPECT_EQ(tree->minimumSize(), QSize(140, 140));
    EXPECT_EQ(Child<QTreeView>(*form, "FileListView")->minimumSize(), QSize(260, 140));
    EXPECT_EQ(Child<QTreeView>(*form, "StreamListView")->minimumHeight(), 82);
    EXPECT_EQ(Child<QLabel>(*form, "Panel_DirLoadWait")->text(), QStringLiteral("Please wait..."));
    EXPECT_EQ(Child<QLabel>(*form, "PreviewPanel")->text(),
              QStringLiteral("Select a file to preview."));

    // The stream list has seven columns, 0 to 6. The settings file keeps widths only under
    // ColWidth1 to ColWidth6, because column 0 takes the width that remains.
    const auto* streamModel = Child<QTreeView>(*form, "StreamListView")->model();
    QStringList streamTitles;
    for (int i = 0; i < streamModel->columnCount(); ++i)
        streamTitles << streamModel->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(streamTitles, QStringList({"Name", "Source", "Destination", "Connection", "Size",
                                         "Time/Rate", "State"}));
    // The stream list starts with no rows.
    EXPECT_EQ(streamModel->rowCount(), 0);

    ShowForm(*form);
    // Hidden at first: the preview pane, the stream list, the wait panel, the tray icon.
    EXPECT_FALSE(Child<QLabel>(*form, "PreviewPanel")->isVisible());
    EXPECT_FALSE(Child<QTreeView>(*form, "StreamListView")->isVisible());
    EXPECT_FALSE(Child<QLabel>(*form, "Panel_DirLoadWait")->isVisible());
    EXPECT_FALSE(Child<QSystemTrayIcon>(*form, "TrayIcon1")->isVisible());
    // The views use the status bar's font.
    const QFont statusFont = form->statusBar()->font();
    EXPECT_EQ(Child<QTreeView>(*form, "FileListView")->font().family(), statusFont.family());
    EXPECT_EQ(Child<QTreeView>(*form, "FileListView")->font().pointSizeF(),
              statusFont.pointSizeF());
}

// Every state of a stream-list row has a picture of its own (index 6 is not used).
TEST_F(ExplorerFormTest, StreamRowPicturesDifferForEveryState) {
    // There are 12 icons. Each one except index 6 is drawn at 16x16 and compared with every icon
    // drawn before it, so the 11 images make 55 pairs that must all differ.
    const QList<QIcon> images = CreateStreamImageList();
    ASSERT_EQ(images.size(), 12);
    QList<QImage> drawn;
    for (int i = 0; i < 12; ++i) {
        if (i == 6)
            continue;
        const QImage image = images.at(i).pixmap(16, 16).toImage();
        EXPECT_FALSE(image.isNull()) << i;
        for (qsizetype j = 0; j < drawn.size(); ++j)
            EXPECT_NE(image, drawn.at(j)) << i << " " << j;
        drawn << image;
    }
}

// Expected intervals in milliseconds. StatusTimer has an interval of 0, so it fires on the next
// pass of the event loop once started.
TEST_F(ExplorerFormTest, TimersHaveTheirIntervalsAndOnlyTheCommandStateTimerRuns) {
    auto form = NewForm();
    const std::pair<const char*, int> timers[] = {
        {"FileSelectTimer", 300}, {"ChangeSelectTimer", 200},      {"WaitTimer", 3200},
        {"StreamTimer", 1000},    {"TransferContinueTimer", 3000}, {"StatusTimer", 0}};
    for (const auto& [name, interval] : timers) {
        const auto* timer = Child<QTimer>(*form, name);
        EXPECT_EQ(timer->interval(), interval) << name;
        // Creation restarts the command-state timer; the others wait for their work.
        EXPECT_EQ(timer->isActive(), QByteArray(name) == "ChangeSelectTimer") << name;
    }
}

// The wait panel must sit at the centre of the file list, using integer halves. For a 600x400 list
// and a 200x50 panel, that is (200, 175). The check is polled because the layout settles after the
// resize.
TEST_F(ExplorerFormTest, WaitPanelIsCentredOverTheFileListWhenTheWindowResizes) {
    auto form = NewForm();
    ShowForm(*form);
    form->resize(900, 700);
    auto* list = Child<QTreeView>(*form, "FileListView");
    auto* panel = Child<QLabel>(*form, "Panel_DirLoadWait");
    ASSERT_TRUE(waitFor([&] {
        return panel->pos() ==
               QPoint((list->width() - panel->width()) / 2, (list->height() - panel->height()) / 2);
    }));
    // A positive x shows the panel is narrower than the list, so the centring was not trivially
    // zero.
    EXPECT_GT(panel->pos().x(), 0);
}

// The mouse's back and forward buttons, and the keyboard's, work like the history commands in
// every part of the window.
TEST_F(ExplorerFormTest, BackAndForwardButtonsRunTheHistoryCommandsAnywhereInTheWindow) {
    auto form = NewForm();
    ShowForm(*form);
    auto* back = Child<QAction>(*form, "Act_GoBack");
    auto* forward = Child<QAction>(*form, "Act_GoForward");
    // Browsing enables them once there is history; here the test does.
    back->setEnabled(true);
    forward->setEnabled(true);
    // The spies count how often each history command fires, whichever button or key fires it.
    QSignalSpy backs(back, &QAction::triggered);
    QSignalSpy forwards(forward, &QAction::triggered);

    // One back click and one forward click in each of the four places give four triggers of each
    // command.
    QWidget* places[] = {Child<QTreeView>(*form, "FileListView")->viewport(),
                         Child<QTreeView>(*form, "DirTreeView")->viewport(),
                         Child<QToolBar>(*form, "ToolBar1"), form->statusBar()};
    for (QWidget* place : places) {
        QTest::mouseClick(place, Qt::BackButton, {}, QPoint(5, 5));
        QTest::mouseClick(place, Qt::ForwardButton, {}, QPoint(5, 5));
    }
    EXPECT_EQ(backs.count(), 4);
    EXPECT_EQ(forwards.count(), 4);

    // The keyboard's Back and Forward keys, pressed in two different views, add one trigger each,
    // making five of each.
    QTest::keyClick(Child<QTreeView>(*form, "FileListView"), Qt::Key_Back);
    QTest::keyClick(Child<QTreeView>(*form, "DirTreeView"), Qt::Key_Forward);
    EXPECT_EQ(backs.count(), 5);
    EXPECT_EQ(forwards.count(), 5);

    // Without history the commands are off and the buttons do nothing.
    back->setEnabled(false);
    // With Act_GoBack disabled, a back click no longer triggers it, so the count stays at 5.
    QTest::mouseClick(places[0], Qt::BackButton, {}, QPoint(5, 5));
    EXPECT_EQ(backs.count(), 5);
}

// A path under the home folder is shown relative to it, with "home/" cut off. The home folder
// itself, "homex/y" (which has no separator after home) and other paths are kept whole. The match
// is case-sensitive, so the upper-cased home is not shortened.
TEST_F(ExplorerFormTest, ChangeProfileFolderShortensPathsInsideTheHomeFolder) {
    auto form = NewForm();
    const QString home = QDir::homePath();
    const std::pair<QString, QString> cases[] = {
        {home + "/Downloads/a", "Downloads/a"},
        {home + "/x", "x"},
        {home, home},
        {home + "x/y", home + "x/y"},
        {"/srv/data", "/srv/data"},
        {home.toUpper() + "/x", home.toUpper() + "/x"},
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ(form->ChangeProfileFolder(path), shown) << path.toStdString();
}

// The name under [View]/Style is matched without regard to case. Fusion is applied, while
// "Windows" and an unknown name leave the platform's style in place.
TEST_F(ExplorerFormTest, VisualStyleFromTheSettingsFile) {
    const QString platformStyle = QApplication::style()->name();
    const std::pair<const char*, QString> cases[] = {
        {"Fusion", QStringLiteral("fusion")},
        {"Windows", platformStyle},
        {"NoSuchStyle", platformStyle},
        {"fusion", QStringLiteral("fusion")},
    };
    for (const auto& [setting, expected] : cases) {
        // Resetting to the platform style before each case keeps one case's style from making the
        // next one pass.
        QApplication::setStyle(platformStyle);
        WriteTextFile(InstalledIni(), QByteArray("[View]\nStyle=") + setting + '\n');
        auto form = NewForm();
        // Style names are compared in lower case because their letter case can differ from the
        // name in the file.
        EXPECT_EQ(QApplication::style()->name().toLower(), expected.toLower()) << setting;
    }
    // The application's style is shared by the whole process, so it is put back for the tests that
    // follow.
    QApplication::setStyle(platformStyle);
}

// Clear Cache asks a Yes/No question without a Cancel button. "No" leaves the cache folder's
// contents in place, and "Yes" deletes them but keeps the folder itself.
TEST_F(ExplorerFormTest, ClearCacheEmptiesTheCacheFolderOnYes) {
    auto form = NewForm();
    ShowForm(*form);
    const QString cache = form->ZumoFileSystem()->CacheDirectory();
    EXPECT_EQ(cache, CacheBase());
    auto* clearCache = Child<QAction>(*form, "Act_ClearCache");

    // "No" runs first so that the files are there to be kept. Both files are written again before
    // each answer.
    for (const char* answer : {"No", "Yes"}) {
        WriteTextFile(cache + "/abc/listing", "x");
        WriteTextFile(cache + "/file.bin", "y");
        // The answer is arranged before the command runs, because the command asks its question
        // while trigger() is running. The callback also checks the message text and which buttons
        // the box offers.
        AnswerMsgDlg(QLatin1String(answer), [](TMsgDlgForm* box) {
            EXPECT_EQ(box->findChild<QLabel*>("Message")->text(),
                      QStringLiteral("Are you sure you want to delete the cache of all?"));
            EXPECT_NE(box->Button(mbYes), nullptr);
            EXPECT_NE(box->Button(mbNo), nullptr);
            EXPECT_EQ(box->Button(mbCancel), nullptr);
        });
        clearCache->trigger();
        const bool cleared = QByteArray(answer) == "Yes";
        EXPECT_EQ(QFileInfo::exists(cache + "/abc/listing"), !cleared) << answer;
        EXPECT_EQ(QFileInfo::exists(cache + "/file.bin"), !cleared) << answer;
        EXPECT_TRUE(QFileInfo(cache).isDir());
    }
}

TEST_F(ExplorerFormTest, ExitClosesTheWindow) {
    auto form = NewForm();
    ShowForm(*form);
    // Exit must emit Closed exactly once and hide the window.
    QSignalSpy closed(form.get(), &TExplorerForm::Closed);
    Child<QAction>(*form, "Act_Exit")->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(form->isVisible());
}

} // namespace
