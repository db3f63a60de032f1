// The status bar (item counts and sizes, transfer summary, messages), the "Please wait..."
// panel, the selection as the commands see it, which commands are enabled, and the menus that
// are brought up to date as they open.
#include "client/ZumoBandwidth.h"
#include "common/SizeFormat.h"
#include "common/widgets/IniResource.h"
#include "ui/DirTreeModel.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/ScreenCursor.h"
#include "ui/StreamListModel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

void TExplorerForm::StatusText(const QString& S, int AEraseSecond) {
    StatusTimer->stop();
    SetStatusPanelText(2, S);
    // Painted now: a synchronous request may follow. (Pending events are not run here: this is
    // also called from the handler of a reading thread's event.)
    FStatusPanels[2]->repaint();
    if (AEraseSecond > 0)
        StatusTimer->start(AEraseSecond * 1000);
}

void TExplorerForm::StatusTimerTimer() {
    StatusTimer->stop();
    SetStatusPanelText(2, QString());
}

void TExplorerForm::StatusCounter(int ATotalCount) {
    SetStatusPanelText(0, ATotalCount < 0
                              ? QString()
                              : IniResourceFormat(QStringLiteral("StatusBar"),
                                                  QStringLiteral("ItemCount"), {ATotalCount}));
}

void TExplorerForm::StatusUpDown(const QString& S) {
    SetStatusPanelText(1, S);
}

void TExplorerForm::LimitTimerTimer() {
    const TBandwidthRate rate = Bandwidth().InForce();
    const QString section = QStringLiteral("StatusBar");
    const auto text = [](qint64 ARate) {
        return ARate > 0 ? BandwidthRateText(ARate) : QStringLiteral("-");
    };
    FLimitPanel->setText(
        rate.Up == rate.Down
            ? IniResourceFormat(section, QStringLiteral("BandwidthLimit"), {text(rate.Up)})
            : IniResourceFormat(section, QStringLiteral("BandwidthLimitUpDown"),
                                {text(rate.Up), text(rate.Down)}));
    FLimitPanel->setVisible(!rate.IsOff());
    // A single limit never switches: no need to look again.
    if (Bandwidth().Schedule().size() > 1)
        LimitTimer->start();
    else
        LimitTimer->stop();
}

// Panel 0: the number of items (and of selected ones) with the sizes of the files.
void TExplorerForm::ZumoItemListToStatusItemCount() {
    const int rows = FileListModel->RowCount();
    if (rows == 0) {
        // Empty while a folder is being read, else "0 Items".
        StatusCounter(ScreenCursor() == Qt::BusyCursor ? -1 : 0);
        return;
    }
    const int total = ZumoItemList.Count();
    qint64 totalSize = 0;
    for (const auto& item : ZumoItemList) {
        if (item && item->ItemType == piFile)
            totalSize += item->Size;
    }
    int selected = 0;
    qint64 selectedSize = 0;
    for (const QItemSelectionRange& range : FileListView->selectionModel()->selection()) {
        selected += range.height();
        for (int row = range.top(); row <= range.bottom() && row < total; ++row) {
            const TZumoItem* item = ZumoItemList.Items(row);
            if (item && item->ItemType == piFile)
                selectedSize += item->Size;
        }
    }
    const QString section = QStringLiteral("StatusBar");
    const QString count =
        selected <= 1 || selected == rows
            ? IniResourceFormat(section, QStringLiteral("ItemCount"), {total})
            : IniResourceFormat(section, QStringLiteral("ItemSelCount"), {selected, total});
    QString size;
    if (selectedSize > 0 && selectedSize != totalSize)
        size =
            KByte(selectedSize, false, false, false) + u'/' + KByte(totalSize, false, false, false);
    else if (totalSize > 0)
        size = KByte(totalSize, false, false, false);
    SetStatusPanelText(0, size.isEmpty() ? count : count + QStringLiteral(" - ") + size);
}

void TExplorerForm::StartWaitTimer() {
    Panel_DirLoadWait->hide();
    WaitTimer->start();
}

void TExplorerForm::WaitTimerTimer() {
    WaitTimer->stop();
    CenterDirLoadWaitPanel();
    Panel_DirLoadWait->show();
    Panel_DirLoadWait->raise();
}

void TExplorerForm::StopWaitTimer() {
    Panel_DirLoadWait->hide();
    WaitTimer->stop();
}

// The rows on the screen are drawn again from the items (the view keeps nothing of them), when
// rows AFirst to ALast are among them; rows off the screen are drawn when they come into view.
// (Telling the view about the changed rows instead would cost it a search over all rows, 100,000
// in a large folder, for each page that arrives.)
void TExplorerForm::RedrawFileList(int AFirst, int ALast) {
    const QWidget* viewport = FileListView->viewport();
    const QModelIndex top = FileListView->indexAt(QPoint(0, 0));
    const QModelIndex bottom = FileListView->indexAt(QPoint(0, viewport->height() - 1));
    if (top.isValid() && bottom.isValid() && (ALast < top.row() || AFirst > bottom.row()))
        return;
    FileListView->viewport()->update();
}

void TExplorerForm::ClearListView() {
    FileListModel->SetRowCount(0);
    FileListModel->SetExpectedCount(0);
    ClearImageList();
}

// The row the commands act on: the current row when it is selected, else the first selected
// one; -1 when none is.
int TExplorerForm::RowOfItem(const TZumoItem& AItem) const {
    for (int row = 0; row < ZumoItemList.Count(); ++row)
        if (SameZumoItem(ZumoItemList.Items(row), &AItem))
            return row;
    return -1;
}

int TExplorerForm::SelectedRow() const {
    const QItemSelectionModel* selection = FileListView->selectionModel();
    const QModelIndex current = FileListView->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    int first = -1;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (first < 0 || range.top() < first)
            first = range.top();
    }
    return first;
}

// The list's top row, 0 when it shows none.
int TExplorerForm::TopRow() const {
    const QModelIndex top = FileListView->indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : 0;
}

const TZumoItem* TExplorerForm::SelectZumoItem() const {
    if (!ZumoFs->Enabled())
        return nullptr;
    if (focusWidget() == DirTreeView) {
        const TDirTreeNode* node = SelectedTreeNode();
        return node ? node->Item() : nullptr;
    }
    if (focusWidget() == FileListView)
        return FileListModel->ItemAt(SelectedRow());
    return nullptr;
}

bool TExplorerForm::SelectZumoItems(TZumoItemList& AList, bool AFilesAndFoldersOnly) const {
    AList.clear();
    if (focusWidget() == DirTreeView) {
        if (const TZumoItem* item = SelectZumoItem())
            AList.AddCopy(item);
    } else if (focusWidget() == FileListView) {
        QModelIndexList rows = FileListView->selectionModel()->selectedRows();
        std::sort(rows.begin(), rows.end());
        for (const QModelIndex& row : rows) {
            if (const TZumoItem* item = FileListModel->ItemAt(row.row()))
                AList.AddCopy(item);
        }
    }
    if (AFilesAndFoldersOnly) {
        std::erase_if(AList, [](const std::unique_ptr<TZumoItem>& AItem) {
            return !AItem || (AItem->ItemType != piDirectory && AItem->ItemType != piFile);
        });
    }
    return !AList.empty();
}

QString TExplorerForm::SelectedFileNames() const {
    if (!FileListModel->IsComplete())
        return {};
    QModelIndexList rows = FileListView->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    QString names;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (const TZumoItem* item = FileListModel->ItemAt(it->row()))
            names += item->ItemName + QStringLiteral("\r\n");
    }
    return names;
}

bool TExplorerForm::FileListMultiSelected() const {
    const QItemSelection selection = FileListView->selectionModel()->selection();
    int count = 0;
    for (const QItemSelectionRange& range : selection)
        count += range.height();
    return count > 1;
}

void TExplorerForm::ChangeSelectTimerTimer() {
    ChangeSelectTimer->stop();
    ChangeState();
}

void TExplorerForm::ChangeState() {
    ZumoItemListToStatusItemCount();
    const bool signedIn = ZumoFs->Enabled();
    const TZumoItem* selected = SelectZumoItem();
    const TZumoItem* current = CurrentZumoItem();
    const bool inFolder =
        signedIn && current && (current->ItemType == piService || current->ItemType == piDirectory);
    const bool onItem =
        signedIn && selected && (selected->ItemType == piDirectory || selected->ItemType == piFile);
    const bool streams = signedIn && !StreamListView->isHidden() && StreamListModel->Count() > 0;

    const int streamRow = streams ? SelectedStreamRow() : -1;
    const TZumoStreamState streamState =
        streamRow >= 0 ? StreamListModel->Worker(streamRow)->State() : ptDone;

    SetCommandEnabled(Act_Signin, !signedIn && !CommandRunning());
    SetCommandEnabled(Act_Signout, signedIn);
    SetCommandEnabled(Act_Reload, signedIn);
    SetCommandEnabled(Act_Property, signedIn && selected);
    // One command's service work at a time.
    const bool commandFree = !CommandRunning();
    SetCommandEnabled(Act_MakeDirectory, inFolder && commandFree);
    for (QAction* action : {Act_Rename, Act_Delete, Act_DeleteShift})
        SetCommandEnabled(action, onItem && commandFree);
    for (QAction* action : {Act_Cut, Act_Download, Act_Copy, Act_DownloadRoot})
        SetCommandEnabled(action, onItem);
    for (QAction* action : DownloadPopupMenu->actions())
        action->setEnabled(onItem);
    SetCommandEnabled(Act_SelectAll, inFolder);
    // An upload asks about the items of its names in the folder: only a whole listing can tell.
    for (QAction* action : {Act_Paste, Act_Upload})
        SetCommandEnabled(action, inFolder && FileListModel->IsComplete());
    SetCommandEnabled(Act_ParentDirectory, signedIn && current);
    SetCommandEnabled(Act_StreamClear, streams);
    // A row held since an earlier run only resumes.
    const bool held =
        streamRow >= 0 && StreamListModel->Held(streamRow) && IsLiveStreamState(streamState);
    SetCommandEnabled(Act_StreamStart, streamRow >= 0 && streamState == ptWait && !held);
    SetCommandEnabled(Act_StreamCancel, streamRow >= 0 && IsLiveStreamState(streamState));
    const TZumoUpDownThread* streamWorker =
        streamRow >= 0 ? StreamListModel->Worker(streamRow) : nullptr;
    const bool pausable =
        streamWorker && streamWorker->CanPause() && IsLiveStreamState(streamState);
    SetCommandEnabled(Act_StreamPause, pausable && !streamWorker->Paused() && !held);
    SetCommandEnabled(Act_StreamResume, held || (pausable && streamWorker->Paused()));
    SetCommandEnabled(Act_StreamRetry, streamRow >= 0 && StreamRowRetryable(streamRow));
    for (QAction* action : {Act_StreamTop, Act_StreamUp, Act_StreamDown, Act_StreamBottom})
        SetCommandEnabled(action, streamRow >= 0 && StreamRowWaiting(streamRow));
    bool anyFailed = false;
    for (int row = 0; streams && row < StreamListModel->Count() && !anyFailed; ++row)
        anyFailed = StreamListModel->Worker(row)->State() == ptError;
    SetCommandEnabled(Act_StreamRetryFailed, anyFailed);
}

void TExplorerForm::SetCommandEnabled(QAction* AAction, bool AEnabled) {
    AAction->setEnabled(AEnabled && FHandledCommands.contains(AAction));
}

// The View menu: the Stream List and Preview checks, the recent download places.
void TExplorerForm::mn_ViewClick() {
    Act_StreamView->setChecked(!StreamListView->isHidden());
    Act_DownloadFolders->setEnabled(!DownloadPopupMenu->actions().isEmpty());
    Act_Preview->setChecked(!PreviewPanel->isHidden());
}

// The context menu of the tree and the list: the Stream List check, the recent places in its
// Download submenu.
void TExplorerForm::PopupMenu_FileListPopup() {
    Act_StreamView->setChecked(!StreamListView->isHidden());
    RebuildDownloadSubmenu(pop_DownloadRoot);
}
