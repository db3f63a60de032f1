#pragma once
// The program's one main window and the owner of the one service client for the whole run: the
// folder tree on the left, the file list in the middle, the preview pane on the right, the
// transfer queue (the stream list) along the bottom and the status bar, with the commands of the
// menus, the context menus and the tool bar.
//
// The class is one, its implementation is split by concern:
//   ExplorerFormCreate.cpp    creation, showing, resizing, application events
//   ExplorerFormLayout.cpp    the components, the panes and their sizes
//   ExplorerFormActions.cpp   the commands, menus, tool bar and download-place menus
//   ExplorerFormStreamAdd.cpp adding download and upload rows to the stream list
//   ExplorerFormStream.cpp    the stream list's queue step, its row texts and its commands
//   ExplorerFormPosition.cpp  the layout remembered in the settings file
//   ExplorerFormClose.cpp     closing, the notification-area icon, destruction
//   ExplorerFormTools.cpp     the Tools and Debug commands
//   ExplorerFormHandOver.cpp  download requests handed over by a second start
//   ExplorerFormIcons.cpp     the icon list of the tree and the file list
//   ExplorerFormBrowse.cpp    opening folders, the listings from the reading threads, the tree
//   ExplorerFormNavigate.cpp  history, parent, reload, opening rows, type-ahead, find, order
//   ExplorerFormStatus.cpp    the status bar, the wait panel, the selection, command states
//   ExplorerFormNotice.cpp    the desktop notice when a batch of transfers has ended
//   ExplorerFormSignin.cpp    sign-in, the sign-in data kept, sign-out
//   ExplorerFormItems.cpp     new folder, rename, delete, the property sheet, About
//   ExplorerFormPreview.cpp   the preview pane
//   ExplorerFormClipboard.cpp cut, copy and paste through the desktop's clipboard
//   ExplorerFormDrag.cpp      dragging items out of the list, dropping local files in
#include "client/ZumoFileSystem4.h"
#include "client/ZumoItemList.h"
#include "client/ZumoJob.h"
#include "client/ZumoSortKeys.h"
#include "common/StringListDef.h"
#include "common/desktop/DesktopNotify.h"
#include "transfer/ZumoBatchNotice.h"
#include "transfer/ZumoTransferQueue.h"
#include "ui/ClipFiles.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QMouseEvent;
class QPersistentModelIndex;
class QLabel;
class QMenu;
class QSplitter;
class QStandardItemModel;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TApplicationEvents;
class TDirTreeModel;
class TDirTreeNode;
class TFileListModel;
class QItemSelection;
class TGuiHandOver;
class THandOverServer;
class TReadDirHandOver;
class TStreamListModel;
class TZumoReadDirThread;
class TZumoUpDownThread;
struct TStreamNumbers;
struct TStreamRowTexts;
struct TStreamStateTexts;
struct TServerTransferRecord;

class TExplorerForm : public QMainWindow {
    Q_OBJECT
public:
    // AExecutablePath is the running executable: its name decides between the installed and the
    // portable mode. AArguments is the command line without the executable.
    TExplorerForm(const QString& AExecutablePath, const QStringList& AArguments,
                  QWidget* AParent = nullptr);
    ~TExplorerForm() override;

    // The service client.
    TZumoFileSystem4* ZumoFileSystem() const { return ZumoFs.get(); }
    // Whether a command's service work (delete, new folder, rename) is still running.
    bool CommandRunning() const { return FCommandJob != nullptr; }
    // The folder shown; null for the root (the devices).
    const TZumoItem* CurrentZumoItem() const { return FCurrentZumoItem.get(); }
    void SetCurrentZumoItem(const TZumoItem* AZumoItem);
    // The folder of the last cut.
    const TZumoItem* ClipbordParentZumo() const { return FClipbordParentZumo.get(); }
    void SetClipbordParentZumo(const TZumoItem* AZumoItem);
    TZumoSortType SortType() const { return FSortType; }
    // Stores the order, sorts the list with it and draws the list again.
    void SetSortType(TZumoSortType ASortType);
    bool LogicalSort() const { return FLogicalSort; }

    // Whether the settings file lies beside the executable (any name but "zumoviewer").
    bool IsPortable() const { return FPortable; }
    // Started with "/debug": the Debug menu is shown.
    bool DebugMode() const { return FDebugMode; }

    // True while the window goes on in the background after a close with transfers running
    // (the notification-area icon is shown, or the window is minimised where there is none).
    bool InBackground() const { return FInBackground; }
    // Back from the background: the window is shown again and the icon hidden.
    void TrayIcon1Click();
    // Waits until the repair of what an interrupted earlier run left half placed, started when
    // the window was made, is over.
    void WaitInFlightRepair();

    // Panel 0 to 2 of the status bar.
    QString StatusPanelText(int APanel) const;
    void SetStatusPanelText(int APanel, const QString& AText);

    // The layout kept in the settings file: read at creation, written when the window closes.
    void LoadPositionInfo();
    void SavePositionInfo();

    // APath relative to the user's home folder when it lies inside it, else unchanged.
    QString ChangeProfileFolder(const QString& APath) const;

    // Adds one download row for a file or folder into AFolder (empty: the item cache folder, the
    // file opened when done); true when a row was added.
    bool AddDownload(const TZumoItem* AZumoItem, const QString& AFolder, bool AMoveTrash,
                     bool AMarge, bool AStartAndOpen);
    // Queues downloads of the items into AFolder, asking about items already on their way and
    // about local items in the way; returns the number of rows added.
    int AddDownloadFiles(const TZumoItemList& AItems, const QString& AFolder, bool AStartAndOpen,
                         bool AOverwriteWithoutAsking);
    // Adds one upload row for a local file or folder into the current folder; true when added.
    // AReplaceId: the item of its name the user agreed to replace (empty: none was listed).
    bool AddUpload(const TZumoItem* AParentItem, const QString& AFileName, bool AMarge,
                   const std::optional<QString>& AReplaceId = std::nullopt);
    // Queues uploads of local files and folders into AParentItem, asking about names already on
    // their way and about remote items in the way; returns the number of rows added.
    int AddUploadFiles(const TZumoItem* AParentItem, const QStringList& AFileNames);
    // One step of the transfer queue: row states and texts, starts within the numbers allowed,
    // removal of done rows, the status text; the stream timer runs while there is work.
    void StreamTimerTimer();
    // Records AFolder as the most recent download place (an empty one only trims) and rebuilds
    // the menu of recent places.
    void AddDownloadPlace(const QString& AFolder);
    const QStringList& DownloadPlaces() const { return DownloadPlaceList; }

    // Shows or hides the stream list with its splitter.
    void ShowStreamList(bool AShow);
    void StreamListPositionFix();

    // The handler of a download request handed over by a second start of the program.
    void Zumoviewer4ExecuteMacro(const QStringList& AMsg);

    // Keeps the signed-in client's sign-in data as "Signin"/"Type" says (also after the options
    // dialog changed the type).
    void SaveSigninInfo();

Q_SIGNALS:
    // The window closed (a close request was not refused); the program ends.
    void Closed();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    // Creation, in ExplorerFormCreate.cpp.
    void FormCreate();
    void ChooseSettingsMode();
    void ApplyViewFont();
    void ReadExtOptionFields();
    void ReadStateTexts();
    void ApplyVisualStyleSetting();
    void FormShown();
    void FormResize();
    void ApplicationEvents1Activate();
    void ChangeSelectStart();
    void ChangeStateForGo();

    // Components and panes, in ExplorerFormLayout.cpp.
    void CreateComponents();
    void CreateTimers();
    void CreateViews();
    void CreateStatusBar();
    void CreateTrayIcon();
    void CenterDirLoadWaitPanel();
    void ApplyPaneSizes();
    int TreeWidth() const;
    int PreviewWidth() const;
    int StreamListHeight() const;
    void SetPreviewVisible(bool AVisible);

    // Commands and menus, in ExplorerFormActions.cpp.
    void CreateActions();
    void CreateMainMenu();
    void CreatePopupMenus();
    void CreateToolBar();
    void ConnectActions();
    // Connects a command to its handler; only commands with a handler are ever enabled.
    void ConnectCommand(QAction* AAction, void (TExplorerForm::*AHandler)());
    void SetCommandEnabled(QAction* AAction, bool AEnabled);
    void RebuildDownloadPopupMenu();
    void FillDownloadFolderMenu(QMenu* AMenu);
    // A Download submenu: its first two entries, then the recent places.
    void RebuildDownloadSubmenu(QMenu* AMenu);

    // Adding rows, in ExplorerFormStreamAdd.cpp.
    // Appends a row for a download or upload worker, with its texts; its index.
    int AddStreamRow(std::unique_ptr<TZumoUpDownThread> AWorker);
    bool DownloadOnItsWay(const TZumoItem& AZumoItem, const QString& AFolder) const;
    bool UploadOnItsWay(const TZumoItem* AParentItem, const QString& AName) const;

    // The queue, its texts and commands, in ExplorerFormStream.cpp.
    void ConnectStreamList();
    TStreamRowTexts UpDownThreadToStateStr(const TStreamNumbers& ANumbers) const;
    // The state texts of the language file.
    TStreamStateTexts StreamStateTexts() const;
    // The texts, picture and tooltip of a row not yet frozen, from one reading of its worker;
    // freezes it once it is over. Tells when the folder shown needs a reload.
    void ShowStreamRow(int ARow, const TStreamNumbers& ANumbers, bool AOver, bool& varReload);
    // A failed row whose failure may heal, once its wait is over, gets a new worker (true);
    // until then its time column counts down to it.
    bool AutoRetryStreamRow(int ARow, TDateTime ANow);
    bool StreamRowNeedsReload(const TZumoUpDownThread& AWorker) const;
    void Act_DownloadExecute();
    void Act_UploadExecute();
    void Act_StreamStartExecute();
    void Act_StreamCancelExecute();
    void Act_StreamPauseExecute();
    void Act_StreamResumeExecute();
    void Act_StreamRetryExecute();
    void Act_StreamRetryFailedExecute();
    // Gives the rows that APredicate picks among those over a new worker for their transfer.
    void RetryStreamRows(const std::function<bool(int ARow)>& APredicate);
    void Act_StreamClearExecute();
    // Moves the selected waiting rows; the queue starts rows in list order.
    void MoveStreamRows(zumotransfer::TQueueMove AMove);
    void Act_StreamTopExecute() { MoveStreamRows(zumotransfer::TQueueMove::Top); }
    void Act_StreamUpExecute() { MoveStreamRows(zumotransfer::TQueueMove::Up); }
    void Act_StreamDownExecute() { MoveStreamRows(zumotransfer::TQueueMove::Down); }
    void Act_StreamBottomExecute() { MoveStreamRows(zumotransfer::TQueueMove::Bottom); }
    // Whether the row waits for its turn (not started, not over), and so may be moved.
    bool StreamRowWaiting(int ARow) const;
    void Act_StreamViewExecute();
    void mn_DownloadFromListClick(const QString& AFolder);
    void mn_DownloadFolderVisibleClick(const QString& AFolder);
    void mn_StreamClick();
    void PopupMenu_StreamListPopup();
    void StreamListViewChange();
    void StreamListViewDblClick();
    // The selected row of the stream list: the current one when selected, else the first
    // selected; -1 when none is.
    int SelectedStreamRow() const;
    QList<int> SelectedStreamRows() const;
    // Whether the row's transfer is over without being done, and so may be tried again.
    bool StreamRowRetryable(int ARow) const;
    void TransferContinueTimerTimer();

    // The rows not done, kept on disk for a later run, in ExplorerFormStreamKeep.cpp: brought
    // back (held) after a sign-in, written whenever they change, and the bytes of rows cancelled
    // given up.
    void RestoreStreamRows();
    void SaveStreamRows();
    void DropCancelledBytes(int ARow);

    // What interrupted runs leave, in ExplorerFormEnd.cpp: the repair of an earlier run's
    // leftovers at creation, and SIGTERM and SIGINT ending this run like Cancel.
    void StartInFlightRepair();
    void InstallTerminationSignals();
    void RemoveTerminationSignals();
    void TerminationSignalled();

    // Closing and destruction, in ExplorerFormClose.cpp.
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void GoToBackground();
    void WriteTransferContinueFile(const std::vector<TServerTransferRecord>& ARecords);

    // Tools and Debug commands, in ExplorerFormTools.cpp.
    void Act_ExitExecute();
    void Act_ClearCacheExecute();
    void Act_ExecDirectoryExecute();
    void Act_DebugWindow1Execute();
    void Act_DirectAccessExecute();
    void Act_OptionExecute();
    void Act_ConfigDirectoryExecute();
    void Act_CacheDirectoryExecute();

    // The icon list, in ExplorerFormIcons.cpp.
    void CreateIconImageList();
    void SetDefaultFolderIcon();
    QIcon FileRowIcon(int ARow, const TZumoItem& AItem);
    int ListViewFileToImageIndex(const TZumoItem& AItem);
    void ClearImageList();

    // Browsing, in ExplorerFormBrowse.cpp.
    void RouteClientEvents();
    void CloseClientEvents();
    void ConnectBrowsing();
    void ReleaseList();
    void ChangeDirectory(const TZumoItem* AZumoItem, bool AUseCache, bool AReloadOrBackFw,
                         bool ANoClearList);
    void OnZumoReadDirectory(TZumoReadDirThread* Sender, bool WebResult, bool IsCache,
                             const TZumoItem* ParentItem, TZumoItemList* ItemList,
                             TZumoSortKeys* ItemKeys, int Offset, int TotalCount, bool& varCancel);
    void MargeChildTreeNode(qint64 AEventTag, TDirTreeNode* ANode, TZumoItemList& AList);
    TDirTreeNode* FindTreeNode(const TZumoItem* AItem, TDirTreeNode* ANode) const;
    void ReadDirectoryFailed(const TZumoItem* AFolder, const QString& AReason);
    TDirTreeNode* SelectedTreeNode() const;
    void SelectTreeNode(TDirTreeNode* ANode);
    void SetNodeImages(TDirTreeNode* ANode, int ADepth, bool ASelected);
    void DirTreeViewChanging(TDirTreeNode* ANode);
    void DirTreeViewChange(TDirTreeNode* ANode);
    void ResetDirTree(const QString& AText);
    void FileSelectTimerTimer();

    // History, opening rows, type-ahead, find, order; in ExplorerFormNavigate.cpp.
    void Act_GoBackExecute();
    void Act_GoForwardExecute();
    void Act_ParentDirectoryExecute();
    void Act_ReloadExecute();
    void Act_SelectAllExecute();
    void Act_SelectFindExecute();
    int FindSelect(const QString& APattern);
    void FileListViewDblClick();
    bool FileListViewKeyDown(int AKey, Qt::KeyboardModifiers AShift);
    void FileListViewColumnClick(int AColumn);

    // Status bar, wait panel, selection, command states, menus; in ExplorerFormStatus.cpp.
    void StatusText(const QString& S, int AEraseSecond);
    void StatusTimerTimer();
    void StatusCounter(int ATotalCount);
    void StatusUpDown(const QString& S);
    // The bandwidth limit in force, on a panel of its own; looked at again every second while
    // a timetable switches limits.
    void LimitTimerTimer();
    // A batch of transfers has ended (none runs or waits any more): one desktop notice sums it
    // up while the window is not the active one. In ExplorerFormNotice.cpp.
    void NotifyTransferBatch();
    void CreateNotifier();
    void NoticeAction(const QString& AKey);
    void ZumoItemListToStatusItemCount();
    void StartWaitTimer();
    void StopWaitTimer();
    void WaitTimerTimer();
    void ClearListView();
    // Rows AFirst to ALast changed (by default all of them).
    void RedrawFileList(int AFirst = 0, int ALast = INT_MAX);
    int SelectedRow() const;
    // The row of the list that shows this item (same kind and ids), -1 when none does.
    int RowOfItem(const TZumoItem& AItem) const;
    int TopRow() const;
    const TZumoItem* SelectZumoItem() const;
    bool SelectZumoItems(TZumoItemList& AList, bool AFilesAndFoldersOnly) const;
    QString SelectedFileNames() const;
    bool FileListMultiSelected() const;
    void ChangeSelectTimerTimer();
    void ChangeState();
    void mn_ViewClick();
    void PopupMenu_FileListPopup();

    // Sign-in, in ExplorerFormSignin.cpp.
    void Act_SigninExecute();
    void SigninByDialog(QString AEmail, QString APassword, int AAttempt, const QString& AFailure);
    // Runs AAsk beside the GUI thread, then AThen here with its answer.
    void AskSignIn(std::function<TZumoSignInAnswer()> AAsk,
                   std::function<void(const TZumoSignInAnswer&)> AThen);
    // The window's side of a sign-in that succeeded.
    void SignedIn(bool ADialogUsed);
    void Act_SignoutExecute();

    // New folder, rename, delete, the property sheet, the About box; in ExplorerFormItems.cpp.
    void ConnectItemCommands();
    void Act_MakeDirectoryExecute();
    void Act_RenameExecute();
    // The window's side of a rename once the service has answered (ARenamed null: refused).
    void RenameDone(const TZumoItem& AItem, const QPersistentModelIndex& ANodeIndex, bool AFromTree,
                    const QString& ANewName, std::unique_ptr<TZumoItem> ARenamed,
                    const QString& AFailure);
    void Act_DeleteExecute();
    void Act_PropertyExecute();
    void Act_AboutExecute();
    // Runs the service work of a command beside the GUI thread (ExplorerFormCommandJob.cpp): one
    // at a time; ACaption ("Deleting %s of %s") shows its progress in the status bar while it
    // runs; AFinished runs here once the work and all it posted are through, with why the work's
    // last web call failed (empty when it did not).
    void StartCommandJob(const QString& ACaption, TZumoJob::TWork AWork,
                         std::function<void(const QString& AFailure)> AFinished);
    void CancelCommandJob();
    void ShowCommandProgress();
    // The folder selected in the tree selects the row named AName after its next reading.
    void SelectAfterReload(const QString& AName);
    // Takes the row of an item deleted on the service out of the list.
    void RemoveListItem(const TZumoItem& AItem);

    // The preview pane, in ExplorerFormPreview.cpp.
    void ConnectPreview();
    // The client's preview event, raised on the fetch threads and handed to this thread.
    TOnZumoDownloadPreviewEvent PreviewReceiver();
    void ClosePreviewEvents();
    void Act_PreviewExecute();
    void FileListViewSelectionChanged(const QItemSelection& ASelected,
                                      const QItemSelection& ADeselected);
    void FileListViewSelectItem(int ARow, bool ASelected);
    // APicture is the delivered file, decoded on the fetch thread (null when it did not decode).
    void OnDownloadPreview(const TZumoItem* ZumoItem, bool Done, const QImage& APicture,
                           bool& varCancel);
    void UpdatePreviewImage();
    void PreviewPanelResize();
    QSize PreviewClientSize() const;
    // The pane's caption, the text of AKey ("ExplorerForm" section); none for null.
    void SetPreviewCaption(const char16_t* AKey);

    // Cut, copy and paste, in ExplorerFormClipboard.cpp.
    void ConnectClipboard();
    // Makes a clip folder for the items chosen (the tree's directory when the tree has the focus,
    // else the selected rows, whose cut marks it sets for a cut and clears otherwise) and, unless
    // ALinkOnly, puts its launcher on the clipboard. AFiles are the files made (their folder is
    // the one to remove when they are not wanted).
    bool CutCopyToClipbord(bool ACut, TClipFiles& AFiles, bool ALinkOnly);
    void Act_CutExecute();
    void Act_CopyExecute();
    void CutCopyExecute(bool ACut);
    void Act_PasteExecute();
    // Copies or moves on the service, into the current folder, the items of a launcher that this
    // program made. The result carries no meaning.
    bool PasteFromLinkFile(const QString& ALinkFileName, bool AAskOverwrite);
    // After a folder read: the rows of the last cut are dimmed again while the clipboard still
    // holds it.
    void RefreshCutMarks();

    // Dragging out and dropping in, in ExplorerFormDrag.cpp.
    void ConnectDrag();
    bool FileListViewMouseDown(const QMouseEvent& AEvent);
    bool FileListViewMouseMove(const QMouseEvent& AEvent);
    void StartFileListDrag();
    // A file list of the named files of AFolder for the desktop; null when ANames is empty.
    QMimeData* GetFileListDataObject(const QString& AFolder, const QStringList& ANames) const;
    void DropAcceptChange(bool AAccept);
    void WMDropFiles(const QStringList& AFileNames);

    // Start-up facts.
    QString FExecutablePath;
    QStringList FArguments;
    bool FPortable = false;
    bool FDebugMode = false;
    QString FSettingsFileName; // empty: the client's default location

    // The service client and the window's own state.
    std::unique_ptr<TZumoFileSystem4> ZumoFs;
    TZumoItemList ZumoItemList;
    // The sort keys of a listing's items while its pages arrive; dropped once it is sorted.
    TZumoSortKeys FListKeys;
    std::unique_ptr<TZumoItem> FCurrentZumoItem;
    TZumoSortType FSortType = psName;
    bool FLogicalSort = false;
    double DefaultTimeZoneBias = 0;
    TZumoItemList ZumoListGoBack;
    TZumoItemList ZumoListGoForward;
    QString FChangeDirSelectItemName;
    int FChangeDirSelectItemTopIndex = 0;
    bool FFirstSignin = true;
    bool FFirstConnected = true;
    // The current folder's last read failed: a click on its node reads it again.
    bool FReadFailed = false;
    // Why a folder could not be opened, shown once the read of its parent in its place ends.
    QString FFallbackFailure;
    bool FAutoStreamClear = true;
    // Desktop notices for ended batches of transfers (TBatchNoticeMode), and the batch so far.
    int FNoticeMode = 0;
    TTransferBatch FTransferBatch;
    TDesktopNotifier* FNotifier = nullptr;
    // The kept token as read from the keyring (or the settings file) at start, before the window
    // showed; the first sign-in takes it from here, so that no keyring prompt comes then.
    std::optional<QString> FStartToken;
    // Where the downloads of the last notice went (its "open folder" action).
    QString FNoticeFolder;
    bool FTransferContinue = true;
    // The file the rows not done are kept in (empty: none, as before the rows of this account
    // were read), and its text as last written.
    QString FStreamRowsFile;
    QByteArray FStreamRowsText;
    int FUploadMaxCount = 1;
    int FDownloadMaxCount = 2;
    zumotransfer::TRetryRule FRetryRule;
    bool FUseFileIcon = true;
    TStringListDef IconIndexList;
    int ImgIdx_Folder = -1;
    int ImgIdx_FolderOpen = -1;
    int DefaultIconMaxCount = -1;
    QString FClipbordFileName;
    std::unique_ptr<TZumoItem> FClipbordParentZumo;
    QStringList DownloadPlaceList;
    QString StrWait, StrBeforeWork, StrWork, StrAfterWork, StrDone, StrDoneSimple, StrCancel,
        StrError, StrTransferCheckError, SecString;
    QPoint FDragStartPos;
    bool FDragFromRow = false; // the left button went down on a row of the list
    QString FFileFindStr;
    QImage PreviewBitmap;

    // Pane sizes while the panes are hidden (and before the window is first laid out).
    int FTreeWidth = 177;
    int FPreviewWidth = 200;
    int FStreamListHeight = 89;
    bool FPaneSizesApplied = false;

    // Background state after a close with transfers running.
    bool FInBackground = false;
    // The command whose service work runs beside the GUI thread, its progress caption, its
    // status-bar timer and Cancel button.
    std::unique_ptr<TZumoJob> FCommandJob;
    QString FCommandCaption;
    QTimer* FCommandTimer = nullptr;
    class QToolButton* FCommandCancel = nullptr;
    class QShortcut* FCommandEscape = nullptr; // on only while a command's work runs
    // The repair of an earlier run's leftovers, beside the GUI thread.
    std::unique_ptr<QThread> FRepairThread;
    // Set while a termination signal ends the program: the window closes without asking.
    bool FTerminating = false;
    // This window follows SIGTERM and SIGINT (one window at a time does).
    bool FOwnsTerminationSignals = false;
    class QSocketNotifier* FTerminationNotifier = nullptr;

    // The commands that have a handler (the others stay disabled).
    QSet<const QAction*> FHandledCommands;

    // The icon list of the tree and the file list (IconImageList).
    QList<QIcon> IconImageList;

    // Components.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* FDownloadToolButton = nullptr;
    QTreeView* DirTreeView = nullptr;
    TDirTreeModel* DirTreeModel = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTreeView* FileListView = nullptr;
    TFileListModel* FileListModel = nullptr;
    QSplitter* Splitter_Preview = nullptr;
    QLabel* PreviewPanel = nullptr;
    QLabel* PreviewImage = nullptr;
    QSplitter* Splitter2 = nullptr;
    QTreeView* StreamListView = nullptr;
    TStreamListModel* StreamListModel = nullptr;
    QList<QIcon> StreamImageList;
    QLabel* Panel_DirLoadWait = nullptr;
    std::array<QLabel*, 3> FStatusPanels{};
    QLabel* FLimitPanel = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    THandOverServer* Zumoviewer4 = nullptr;
    TApplicationEvents* ApplicationEvents1 = nullptr;
    // Hands the client's directory events from the reading threads to this window.
    TReadDirHandOver* FReadDirHandOver = nullptr;
    TGuiHandOver* FPreviewHandOver = nullptr;

    QTimer* FileSelectTimer = nullptr;
    QTimer* StatusTimer = nullptr;
    QTimer* ChangeSelectTimer = nullptr;
    QTimer* WaitTimer = nullptr;
    QTimer* StreamTimer = nullptr;
    QTimer* TransferContinueTimer = nullptr;
    QTimer* LimitTimer = nullptr;
    QTimer* GiveBackTimer = nullptr;

    // Menus.
    QMenu* mn_File = nullptr;
    QMenu* mn_Edit = nullptr;
    QMenu* mn_View = nullptr;
    QMenu* mn_Stream = nullptr;
    QMenu* mn_Tools = nullptr;
    QMenu* mn_Debug = nullptr;
    QMenu* mn_DownloadRoot = nullptr;
    QMenu* mn_DownloadFolders = nullptr;
    QMenu* PopupMenu_FileList = nullptr;
    QMenu* pop_DownloadRoot = nullptr;
    QMenu* PopupMenu_StreamList = nullptr;
    QMenu* pop_DownloadFolder = nullptr;
    QMenu* DownloadPopupMenu = nullptr;

    // Commands.
    QAction* Act_Signin = nullptr;
    QAction* Act_MakeDirectory = nullptr;
    QAction* Act_Rename = nullptr;
    QAction* Act_Delete = nullptr;
    QAction* Act_DeleteShift = nullptr;
    QAction* Act_Property = nullptr;
    QAction* Act_Signout = nullptr;
    QAction* Act_Exit = nullptr;
    QAction* Act_Cut = nullptr;
    QAction* Act_Copy = nullptr;
    QAction* Act_Paste = nullptr;
    QAction* Act_SelectFind = nullptr;
    QAction* Act_SelectAll = nullptr;
    QAction* Act_GoBack = nullptr;
    QAction* Act_GoForward = nullptr;
    QAction* Act_ParentDirectory = nullptr;
    QAction* Act_DownloadFolders = nullptr;
    QAction* Act_StreamView = nullptr;
    QAction* Act_Preview = nullptr;
    QAction* Act_Reload = nullptr;
    QAction* Act_DownloadRoot = nullptr;
    QAction* Act_Download = nullptr;
    QAction* Act_Upload = nullptr;
    QAction* Act_StreamClear = nullptr;
    QAction* Act_StreamStart = nullptr;
    QAction* Act_StreamCancel = nullptr;
    QAction* Act_StreamPause = nullptr;
    QAction* Act_StreamResume = nullptr;
    QAction* Act_StreamRetry = nullptr;
    QAction* Act_StreamRetryFailed = nullptr;
    QAction* Act_StreamTop = nullptr;
    QAction* Act_StreamUp = nullptr;
    QAction* Act_StreamDown = nullptr;
    QAction* Act_StreamBottom = nullptr;
    QAction* Act_Option = nullptr;
    QAction* Act_DirectAccess = nullptr;
    QAction* Act_ClearCache = nullptr;
    QAction* Act_About = nullptr;
    QAction* Act_DebugWindow1 = nullptr;
    QAction* Act_ExecDirectory = nullptr;
    QAction* Act_ConfigDirectory = nullptr;
    QAction* Act_CacheDirectory = nullptr;
    QAction* Act_OrderByName = nullptr;
    QAction* Act_OrderBySize = nullptr;
    QAction* Act_OrderByTimeStamp = nullptr;
    QAction* Act_OrderByCreateTime = nullptr;
};
