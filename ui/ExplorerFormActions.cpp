// The main window's commands: every action with its caption, hint and shortcut, the main menu,
// the context menus, the tool bar, and the menus of recent download places.
#include "ui/ApplicationEvents.h"
#include "ui/ExplorerForm.h"
#include "ui/SingleInstance.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// A picture from the desktop's icon theme, else the style's own.
QIcon ThemeIcon(const QWidget* AWidget, const char* AName, QStyle::StandardPixmap AFallback) {
    // fromTheme gives a null icon when the desktop theme has no picture of that name; only then
    // does the widget's style supply AFallback.
    const QIcon icon = QIcon::fromTheme(QLatin1String(AName));
    return icon.isNull() ? AWidget->style()->standardIcon(AFallback) : icon;
}

// The object name lets the menu be found by name later; AParent owns the menu, so it is deleted
// with its parent.
QMenu* NewMenu(QWidget* AParent, const char* AName, const QString& ATitle) {
    auto* menu = new QMenu(ATitle, AParent);
    menu->setObjectName(QLatin1String(AName));
    return menu;
}

// Adds the actions in order; a null one is a separator.
void AddActions(QMenu* AMenu, std::initializer_list<QAction*> AActions) {
    // Separators and actions keep the order of the list, so {A, nullptr, B} gives A, a separating
    // line, then B.
    for (QAction* action : AActions) {
        if (action)
            AMenu->addAction(action);
        else
            AMenu->addSeparator();
    }
}

// The caption of recent download place I (0-based): "&", the 1-based position in upper-case
// hexadecimal, a blank and the folder.
QString DownloadPlaceCaption(int AIndex, const QString& AFolder) {
    // The ampersand makes the first digit the entry's mnemonic. For example, index 0 gives "&1 "
    // before the folder and index 9 gives "&A ". Index 15, the sixteenth place, gives "&10", whose
    // mnemonic is again 1.
    return u'&' + QString::number(AIndex + 1, 16).toUpper() + u' ' + AFolder;
}

} // namespace

// Every command comes from one table row. The loop makes the action, adds it to the window and
// stores it in the member the row names. Each Act_ member must therefore have a row before
// CreateMainMenu, CreatePopupMenus or CreateToolBar read it; those functions would otherwise use a
// null pointer.
void TExplorerForm::CreateActions() {
    struct TActionDef {
        // A pointer to the TExplorerForm field that receives the action made from this row.
        QAction* TExplorerForm::*Member;
        const char* Name;
        const char* Caption;
        const char* Hint;
        const char* Shortcut;
        const char* Icon;
        // SP_CustomBase in this column stands for no style picture.
        QStyle::StandardPixmap Fallback;
    };
    static const TActionDef defs[] = {
        {&TExplorerForm::Act_Signin, "Act_Signin", "&Sign-in...", "Sign-in", "", "system-users",
         QStyle::SP_DialogOkButton},
        {&TExplorerForm::Act_MakeDirectory, "Act_MakeDirectory", "&Make Directory",
         "Make Directory", "Ctrl+K", "folder-new", QStyle::SP_FileDialogNewFolder},
        {&TExplorerForm::Act_Rename, "Act_Rename", "&Rename...", "Rename", "F2",
         "document-properties", QStyle::SP_FileDialogDetailedView},
        {&TExplorerForm::Act_Delete, "Act_Delete", "&Delete...", "Delete", "Delete", "edit-delete",
         QStyle::SP_TrashIcon},
        {&TExplorerForm::Act_DeleteShift, "Act_DeleteShift", "&Delete...", "Delete", "Shift+Delete",
         "", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_Property, "Act_Property", "&Property", "Property", "Alt+Return",
         "document-properties", QStyle::SP_FileDialogInfoView},
        {&TExplorerForm::Act_Signout, "Act_Signout", "Sign&out", "Sign-out", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_Exit, "Act_Exit", "E&xit", "Exit", "", "application-exit",
         QStyle::SP_DialogCloseButton},
        {&TExplorerForm::Act_Cut, "Act_Cut", "Cu&t", "Cut", "Ctrl+X", "edit-cut",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_Copy, "Act_Copy", "&Copy", "Copy", "Ctrl+C", "edit-copy",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_Paste, "Act_Paste", "&Paste", "Paste", "Ctrl+V", "edit-paste",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_SelectFind, "Act_SelectFind", "Select &Find", "", "Ctrl+F",
         "edit-find", QStyle::SP_FileDialogContentsView},
        {&TExplorerForm::Act_SelectAll, "Act_SelectAll", "Select &All", "Select All", "Ctrl+A",
         "edit-select-all", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_GoBack, "Act_GoBack", "&Back", "Go Back", "Alt+Left", "go-previous",
         QStyle::SP_ArrowBack},
        {&TExplorerForm::Act_GoForward, "Act_GoForward", "&Forward", "Go Forward", "Alt+Right",
         "go-next", QStyle::SP_ArrowForward},
        {&TExplorerForm::Act_ParentDirectory, "Act_ParentDirectory", "Parent &Directory",
         "Parent Directory", "Backspace", "go-up", QStyle::SP_FileDialogToParent},
        {&TExplorerForm::Act_DownloadFolders, "Act_DownloadFolders", "&Open Download Folder", "",
         "", "", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamView, "Act_StreamView", "&Stream List", "Stream List", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_Preview, "Act_Preview", "&Preview", "", "Alt+P", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_Reload, "Act_Reload", "&Reload", "Reload", "F5", "view-refresh",
         QStyle::SP_BrowserReload},
        {&TExplorerForm::Act_DownloadRoot, "Act_DownloadRoot", "&Download", "", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_Download, "Act_Download", "&Download...", "Download", "Ctrl+D",
         "document-save", QStyle::SP_DialogSaveButton},
        {&TExplorerForm::Act_Upload, "Act_Upload", "&Upload...", "Upload", "Ctrl+U",
         "document-send", QStyle::SP_ArrowUp},
        {&TExplorerForm::Act_StreamClear, "Act_StreamClear", "Clear Stream &List",
         "Clear Stream List", "Ctrl+E", "edit-clear", QStyle::SP_DialogResetButton},
        {&TExplorerForm::Act_StreamStart, "Act_StreamStart", "&Start", "Start Stream", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamCancel, "Act_StreamCancel", "&Cancel", "Cancel Stream", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamPause, "Act_StreamPause", "&Pause", "Pause Stream", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamResume, "Act_StreamResume", "&Resume", "Resume Stream", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamRetry, "Act_StreamRetry", "Re&try", "Retry Stream", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamRetryFailed, "Act_StreamRetryFailed", "Retry &All Failed",
         "Retry All Failed Streams", "", "", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamTop, "Act_StreamTop", "Move to &Top", "Move to Top", "Ctrl+Home",
         "", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamUp, "Act_StreamUp", "Move &Up", "Move Up", "Ctrl+Up", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamDown, "Act_StreamDown", "Move Do&wn", "Move Down", "Ctrl+Down",
         "", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_StreamBottom, "Act_StreamBottom", "Move to &Bottom", "Move to Bottom",
         "Ctrl+End", "", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_Option, "Act_Option", "&Option...", "Option", "F11",
         "preferences-system", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_DirectAccess, "Act_DirectAccess", "&Direct Access...", "Direct Access",
         "Ctrl+F11", "", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_ClearCache, "Act_ClearCache", "&Clear Cache...", "", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_About, "Act_About", "&About...", "", "", "", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_DebugWindow1, "Act_DebugWindow1", "Debug &Window", "", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_ExecDirectory, "Act_ExecDirectory", "&Execute Folder", "", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_ConfigDirectory, "Act_ConfigDirectory", "C&onfig Folder", "", "", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_CacheDirectory, "Act_CacheDirectory", "&Temporary Folder", "", "", "",
         QStyle::SP_CustomBase},
        // The orders of the file list's column titles, for the keyboard; bound to no menu item.
        {&TExplorerForm::Act_OrderByName, "Act_OrderByName", "Order by &Name", "", "Ctrl+1", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_OrderBySize, "Act_OrderBySize", "Order by &Size", "", "Ctrl+2", "",
         QStyle::SP_CustomBase},
        {&TExplorerForm::Act_OrderByTimeStamp, "Act_OrderByTimeStamp", "Order by &Time Stamp", "",
         "Ctrl+3", "", QStyle::SP_CustomBase},
        {&TExplorerForm::Act_OrderByCreateTime, "Act_OrderByCreateTime", "Order by &Create Time",
         "", "Ctrl+4", "", QStyle::SP_CustomBase},
    };
    // The actions are made in table order and become children of the window, which deletes them.
    for (const TActionDef& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.Caption), this);
        action->setObjectName(QLatin1String(def.Name));
        action->setToolTip(QString::fromUtf8(def.Hint));
        // The first character is the terminator exactly when the text is empty, so an empty
        // Shortcut sets no key.
        if (*def.Shortcut)
            action->setShortcut(QKeySequence::fromString(QLatin1String(def.Shortcut)));
        // A theme name comes with its style fallback. Without a theme name, a row gets a style
        // picture only when its Fallback is not SP_CustomBase; otherwise the action has no icon.
        if (*def.Icon)
            action->setIcon(ThemeIcon(this, def.Icon, def.Fallback));
        else if (def.Fallback != QStyle::SP_CustomBase)
            action->setIcon(style()->standardIcon(def.Fallback));
        // The window holds every command, so that its shortcut works wherever the focus is,
        // also for the commands that are bound to no menu item.
        addAction(action);
        // Writes the new action into the field the row points to, so the row for "Act_Reload"
        // fills Act_Reload.
        this->*def.Member = action;
    }
    // Alt with either Enter key.
    Act_Property->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    // Checkable, so triggering either command flips its checked state and its menu entry shows a
    // check mark.
    Act_StreamView->setCheckable(true);
    Act_Preview->setCheckable(true);
}

// Needs CreateActions to have run, since every Act_ member is read here. The six menus get their
// entries first and are put on the bar in one pass at the end.
void TExplorerForm::CreateMainMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    mn_File = NewMenu(bar, "mn_File", QStringLiteral("&File"));
    AddActions(mn_File, {Act_Signin, nullptr, Act_MakeDirectory, Act_Rename, Act_Delete, nullptr,
                         Act_Property, nullptr, Act_Signout, Act_Exit});

    mn_Edit = NewMenu(bar, "mn_Edit", QStringLiteral("&Edit"));
    AddActions(mn_Edit, {Act_Cut, Act_Copy, Act_Paste, nullptr, Act_SelectFind, Act_SelectAll});

    mn_View = NewMenu(bar, "mn_View", QStringLiteral("&View"));
    // The View menu's Open Download Folder entry opens this submenu. ConnectActions refills it
    // each time it is about to show, from DownloadPlaceList.
    mn_DownloadFolders = NewMenu(mn_View, "mn_DownloadFolders", Act_DownloadFolders->text());
    Act_DownloadFolders->setMenu(mn_DownloadFolders);
    AddActions(mn_View,
               {Act_GoBack, Act_GoForward, Act_ParentDirectory, nullptr, Act_DownloadFolders,
                Act_StreamView, nullptr, Act_Preview, nullptr, Act_Reload});

    mn_Stream = NewMenu(bar, "mn_Stream", QStringLiteral("&Stream"));
    mn_DownloadRoot = NewMenu(mn_Stream, "mn_DownloadRoot", Act_DownloadRoot->text());
    // Download and a separator are its first two entries. RebuildDownloadSubmenu keeps those two
    // and appends the recent places after them.
    AddActions(mn_DownloadRoot, {Act_Download, nullptr});
    Act_DownloadRoot->setMenu(mn_DownloadRoot);
    AddActions(mn_Stream, {Act_DownloadRoot, Act_Upload, nullptr, Act_StreamClear, nullptr,
                           Act_StreamStart, Act_StreamCancel, Act_StreamPause, Act_StreamResume,
                           nullptr, Act_StreamRetry, Act_StreamRetryFailed, nullptr, Act_StreamTop,
                           Act_StreamUp, Act_StreamDown, Act_StreamBottom});

    mn_Tools = NewMenu(bar, "mn_Tools", QStringLiteral("&Tools"));
    AddActions(mn_Tools, {Act_Option, Act_DirectAccess, Act_ClearCache, nullptr, Act_About});

    mn_Debug = NewMenu(bar, "mn_Debug", QStringLiteral("&Debug"));
    AddActions(mn_Debug, {Act_DebugWindow1, nullptr, Act_ExecDirectory, Act_ConfigDirectory,
                          Act_CacheDirectory});

    // All six menus, the Debug menu included, go onto the bar here in this order.
    for (QMenu* menu : {mn_File, mn_Edit, mn_View, mn_Stream, mn_Tools, mn_Debug})
        bar->addMenu(menu);
}

void TExplorerForm::CreatePopupMenus() {
    // Holds one entry per recent download place, made by RebuildDownloadPopupMenu. It serves as
    // the Download tool button's drop-down and supplies the entries that RebuildDownloadSubmenu
    // appends.
    DownloadPopupMenu = NewMenu(this, "DownloadPopupMenu", QString());

    // A second menu item bound to Act_DownloadRoot: it follows the command's caption and state.
    PopupMenu_FileList = NewMenu(this, "PopupMenu_FileList", QString());
    // Built like mn_DownloadRoot, with Download and a separator first, so RebuildDownloadSubmenu
    // can serve both menus.
    pop_DownloadRoot = NewMenu(PopupMenu_FileList, "pop_DownloadRoot", Act_DownloadRoot->text());
    AddActions(pop_DownloadRoot, {Act_Download, nullptr});
    // The submenu's own menu action is not Act_DownloadRoot, so its text and enabled state have to
    // be copied over. QAction::changed fires only on later changes, so the lambda is also called
    // once right away for the starting state.
    const auto follow = [this] {
        pop_DownloadRoot->menuAction()->setText(Act_DownloadRoot->text());
        pop_DownloadRoot->menuAction()->setEnabled(Act_DownloadRoot->isEnabled());
    };
    connect(Act_DownloadRoot, &QAction::changed, this, follow);
    follow();
    PopupMenu_FileList->addMenu(pop_DownloadRoot);
    AddActions(PopupMenu_FileList,
               {Act_Upload, nullptr, Act_Cut, Act_Copy, Act_Paste, nullptr, Act_MakeDirectory,
                Act_Rename, Act_Delete, nullptr, Act_Property, nullptr, Act_SelectAll});

    PopupMenu_StreamList = NewMenu(this, "PopupMenu_StreamList", QString());
    // The caption is taken from Act_DownloadFolders once, at creation; it does not follow later
    // changes of that command.
    pop_DownloadFolder =
        NewMenu(PopupMenu_StreamList, "pop_DownloadFolder", Act_DownloadFolders->text());
    AddActions(PopupMenu_StreamList,
               {Act_StreamStart, Act_StreamCancel, Act_StreamPause, Act_StreamResume, nullptr,
                Act_StreamRetry, Act_StreamRetryFailed, nullptr, Act_StreamTop, Act_StreamUp,
                Act_StreamDown, Act_StreamBottom, nullptr, Act_StreamClear, nullptr});
    PopupMenu_StreamList->addMenu(pop_DownloadFolder);
    AddActions(PopupMenu_StreamList, {nullptr, Act_StreamView});
}

// A fixed bar: it cannot be moved or floated, and hiding its toggle action keeps it out of the
// window's tool bar context menu.
void TExplorerForm::CreateToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->toggleViewAction()->setVisible(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setIconSize(QSize(22, 22));
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // A split button: a click runs Act_Download and the arrow opens DownloadPopupMenu.
    // CreatePopupMenus must have run first, or the button gets a null menu.
    FDownloadToolButton = new QToolButton(ToolBar1);
    FDownloadToolButton->setDefaultAction(Act_Download);
    FDownloadToolButton->setMenu(DownloadPopupMenu);
    FDownloadToolButton->setPopupMode(QToolButton::MenuButtonPopup);
    FDownloadToolButton->setAutoRaise(true);

    ToolBar1->addAction(Act_Signin);
    ToolBar1->addSeparator();
    ToolBar1->addActions({Act_GoBack, Act_GoForward, Act_ParentDirectory});
    ToolBar1->addSeparator();
    ToolBar1->addActions({Act_Cut, Act_Copy, Act_Paste});
    ToolBar1->addSeparator();
    ToolBar1->addAction(Act_Reload);
    ToolBar1->addSeparator();
    ToolBar1->addActions({Act_MakeDirectory, Act_Rename, Act_Delete});
    ToolBar1->addSeparator();
    ToolBar1->addAction(Act_Upload);
    // Added as a widget so that the split button stands between Upload and Clear Stream List.
    ToolBar1->addWidget(FDownloadToolButton);
    ToolBar1->addSeparator();
    ToolBar1->addAction(Act_StreamClear);
}

// Connects what this window does by itself, browsing and sign-in (ConnectBrowsing), the stream
// list (ConnectStreamList), the item commands (ConnectItemCommands) and the preview pane
// (ConnectPreview). The commands whose handlers come with the other concerns (clipboard, dialogs)
// are connected there; until then they stay disabled. Of the rest,
// ChangeState decides those that depend on the state of the window.
void TExplorerForm::ConnectActions() {
    // CreateActions added every command to the window, so this loop disables them all. The
    // commands listed below are then enabled, and the rest wait for their own Connect functions or
    // ChangeState.
    for (QAction* action : actions())
        action->setEnabled(false);
    // Each pair here is connected through ConnectCommand and enabled at once.
    const std::pair<QAction*, void (TExplorerForm::*)()> own[] = {
        {Act_Exit, &TExplorerForm::Act_ExitExecute},
        {Act_ClearCache, &TExplorerForm::Act_ClearCacheExecute},
        {Act_ExecDirectory, &TExplorerForm::Act_ExecDirectoryExecute},
        {Act_ConfigDirectory, &TExplorerForm::Act_ConfigDirectoryExecute},
        {Act_CacheDirectory, &TExplorerForm::Act_CacheDirectoryExecute},
        {Act_DebugWindow1, &TExplorerForm::Act_DebugWindow1Execute},
        {Act_DirectAccess, &TExplorerForm::Act_DirectAccessExecute},
        {Act_Option, &TExplorerForm::Act_OptionExecute},
    };
    for (const auto& [action, handler] : own) {
        ConnectCommand(action, handler);
        action->setEnabled(true);
    }

    // The application-wide back and forward signals fire the same commands as the menu items and
    // tool buttons.
    connect(ApplicationEvents1, &TApplicationEvents::Activate, this,
            &TExplorerForm::ApplicationEvents1Activate);
    connect(ApplicationEvents1, &TApplicationEvents::GoBack, Act_GoBack, &QAction::trigger);
    connect(ApplicationEvents1, &TApplicationEvents::GoForward, Act_GoForward, &QAction::trigger);
    // Download requests handed over by a second start of the program arrive through this
    // connection.
    connect(Zumoviewer4, &THandOverServer::ExecuteMacro, this,
            &TExplorerForm::Zumoviewer4ExecuteMacro);

    ConnectBrowsing();
    ConnectStreamList();
    ConnectItemCommands();
    ConnectPreview();
    ConnectClipboard();
    ConnectDrag();

    // The tree and the file list share their context menu.
    for (QTreeView* view : {DirTreeView, FileListView}) {
        // Both views scroll, so APos is in their viewport's coordinates. The view is captured so
        // that the position is mapped to the screen from the viewport of the view that asked.
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& APos) {
            PopupMenu_FileList->popup(view->viewport()->mapToGlobal(APos));
        });
    }

    // The recent places open in the file browser from the View menu.
    connect(mn_DownloadFolders, &QMenu::aboutToShow, this,
            [this] { FillDownloadFolderMenu(mn_DownloadFolders); });
}

// Example: with Download, a separator and three places, the loop removes indices 4, 3 and 2, and
// the current places are then appended. The removed actions are only detached; DownloadPopupMenu
// still owns them.
void TExplorerForm::RebuildDownloadSubmenu(QMenu* AMenu) {
    const QList<QAction*> entries = AMenu->actions();
    // The loop walks a copy of the list from its end, so the indices still to visit stay valid as
    // entries are taken out.
    for (qsizetype i = entries.size() - 1; i >= 2; --i)
        AMenu->removeAction(entries.at(i));
    // The same action objects are shared with DownloadPopupMenu, not copied, so an entry's enabled
    // state and handler are the same in both menus.
    AMenu->addActions(DownloadPopupMenu->actions());
}

void TExplorerForm::ConnectCommand(QAction* AAction, void (TExplorerForm::*AHandler)()) {
    // Connecting the same action twice would run its handler twice per trigger, even though the
    // set keeps only one entry.
    connect(AAction, &QAction::triggered, this, AHandler);
    FHandledCommands.insert(AAction);
}

// One entry per recent place, each opening its folder in the file browser.
void TExplorerForm::FillDownloadFolderMenu(QMenu* AMenu) {
    // clear deletes the entries that the menu made and owns, so each opening rebuilds the list
    // without leaving stale entries.
    AMenu->clear();
    for (int i = 0; i < DownloadPlaceList.size(); ++i) {
        // The folder is captured by value, so each entry opens its own place even if the list
        // changes later.
        const QString folder = DownloadPlaceList.at(i);
        QAction* entry = AMenu->addAction(DownloadPlaceCaption(i, folder));
        connect(entry, &QAction::triggered, this,
                [this, folder] { mn_DownloadFolderVisibleClick(folder); });
    }
    // Disabled with no places, so the submenu never opens empty.
    AMenu->menuAction()->setEnabled(!DownloadPlaceList.isEmpty());
}

void TExplorerForm::AddDownloadPlace(const QString& AFolder) {
    // Walking from the end keeps the indices still to visit valid after removeAt. Every entry at
    // index 15 or beyond is dropped, and so is any match of AFolder ignoring case. Inserting
    // AFolder at the front then leaves at most 16 entries. Example: [a, B, c] with "b" gives [b,
    // a, c].
    for (qsizetype i = DownloadPlaceList.size() - 1; i >= 0; --i) {
        if (i >= 15 || (!AFolder.isEmpty() &&
                        DownloadPlaceList.at(i).compare(AFolder, Qt::CaseInsensitive) == 0))
            DownloadPlaceList.removeAt(i);
    }
    // An empty AFolder only trims the list to 15 entries and rebuilds the menu.
    if (!AFolder.isEmpty())
        DownloadPlaceList.insert(0, AFolder);
    // Only the tool button's menu is rebuilt here; mn_DownloadFolders refills itself each time it
    // opens.
    RebuildDownloadPopupMenu();
}

// One entry per recent place, downloading the selected items into it; enabled as the Download
// command is.
void TExplorerForm::RebuildDownloadPopupMenu() {
    // Deleting an entry also takes it out of the Download submenus that show it.
    qDeleteAll(DownloadPopupMenu->actions());
    for (int i = 0; i < DownloadPlaceList.size(); ++i) {
        const QString folder = DownloadPlaceList.at(i);
        // DownloadPopupMenu is the parent, so an entry lives until the next rebuild deletes it or
        // the menu goes.
        auto* entry = new QAction(DownloadPlaceCaption(i, folder), DownloadPopupMenu);
        // The folder is also stored on the entry; the triggered handler uses its own captured
        // copy.
        entry->setData(folder);
        // The enabled state is copied from Act_Download once, when the entry is built; nothing
        // here makes it follow later changes.
        entry->setEnabled(Act_Download->isEnabled());
        connect(entry, &QAction::triggered, this,
                [this, folder] { mn_DownloadFromListClick(folder); });
        DownloadPopupMenu->addAction(entry);
    }
    // The View menu's Open Download Folder entry is enabled only while at least one place is
    // recorded.
    Act_DownloadFolders->setEnabled(!DownloadPlaceList.isEmpty());
}
