// The stream list at work: one step of the queue (states, pictures and texts of the rows, starts
// within the numbers allowed, removal of done rows), the commands on its rows, its menus, opening
// what a row brought, and the server-side copies followed again after sign-in.
#include "client/HttpFailure.h"
#include "common/FileUtils.h"
#include "common/desktop/DesktopOpen.h"
#include "common/widgets/FormatText.h"
#include "common/widgets/IniResource.h"
#include "transfer/ZumoStreamText.h"
#include "transfer/ZumoTransferContinue.h"
#include "transfer/ZumoTransferFactory.h"
#include "transfer/ZumoTransferQueue.h"
#include "transfer/ZumoTransferTime.h"
#include "ui/EventHook.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/StreamIcons.h"
#include "ui/StreamListModel.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace {

// A done row stays this many whole seconds before it is removed by itself.
constexpr qint64 kDoneRowSeconds = 5;
// After the last transfer of a window that went on in the background, it closes this much later.
constexpr int kBackgroundCloseMs = 500;

int LiveImage(TZumoStreamType AType, bool AWaiting) {
    switch (AType) {
    case psUpload:
        return AWaiting ? iiUploadWait : iiUpload;
    case psDownload:
        return AWaiting ? iiDownloadWait : iiDownload;
    case psTransfer:
        break;
    }
    return iiTransfer;
}

int DoneImage(TZumoStreamType AType) {
    switch (AType) {
    case psUpload:
        return iiUploadDone;
    case psDownload:
        return iiDownloadDone;
    case psTransfer:
        break;
    }
    return iiTransferDone;
}

} // namespace

void TExplorerForm::ConnectStreamList() {
    const std::pair<QAction*, void (TExplorerForm::*)()> commands[] = {
        {Act_Download, &TExplorerForm::Act_DownloadExecute},
        {Act_Upload, &TExplorerForm::Act_UploadExecute},
        {Act_StreamStart, &TExplorerForm::Act_StreamStartExecute},
        {Act_StreamCancel, &TExplorerForm::Act_StreamCancelExecute},
        {Act_StreamPause, &TExplorerForm::Act_StreamPauseExecute},
        {Act_StreamResume, &TExplorerForm::Act_StreamResumeExecute},
        {Act_StreamRetry, &TExplorerForm::Act_StreamRetryExecute},
        {Act_StreamRetryFailed, &TExplorerForm::Act_StreamRetryFailedExecute},
        {Act_StreamTop, &TExplorerForm::Act_StreamTopExecute},
        {Act_StreamUp, &TExplorerForm::Act_StreamUpExecute},
        {Act_StreamDown, &TExplorerForm::Act_StreamDownExecute},
        {Act_StreamBottom, &TExplorerForm::Act_StreamBottomExecute},
        {Act_StreamClear, &TExplorerForm::Act_StreamClearExecute},
        {Act_StreamView, &TExplorerForm::Act_StreamViewExecute},
    };
    for (const auto& [action, handler] : commands)
        ConnectCommand(action, handler);
    // These two only hold submenus.
    FHandledCommands.insert(Act_DownloadRoot);
    FHandledCommands.insert(Act_DownloadFolders);
    Act_StreamView->setEnabled(true);
    // The keys that move rows act in the stream list only (elsewhere they move the cursor).
    for (QAction* action : {Act_StreamTop, Act_StreamUp, Act_StreamDown, Act_StreamBottom}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        StreamListView->addAction(action);
    }

    connect(StreamTimer, &QTimer::timeout, this, &TExplorerForm::StreamTimerTimer);
    connect(TransferContinueTimer, &QTimer::timeout, this,
            &TExplorerForm::TransferContinueTimerTimer);
    connect(StreamListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TExplorerForm::StreamListViewChange);
    connect(StreamListView, &QAbstractItemView::doubleClicked, this,
            &TExplorerForm::StreamListViewDblClick);
    // Enter on a row does what a double click does.
    new TEventHook(StreamListView, [this](QEvent* AEvent) {
        if (!IsPlainEnterKey(AEvent))
            return false;
        StreamListViewDblClick();
        return true;
    });
    connect(StreamListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& APos) {
        PopupMenu_StreamList->popup(StreamListView->viewport()->mapToGlobal(APos));
    });
    connect(PopupMenu_StreamList, &QMenu::aboutToShow, this,
            &TExplorerForm::PopupMenu_StreamListPopup);
    connect(mn_Stream, &QMenu::aboutToShow, this, &TExplorerForm::mn_StreamClick);
}

void TExplorerForm::StreamTimerTimer() {
    StreamTimer->stop();
    int recentlyDone = 0, oldDone = 0, retrying = 0;
    bool reload = false, pausedClosing = false;
    const TDateTime now = StreamListModel->Clock()();
    // Whole seconds, counted from the milliseconds so that a day fraction's rounding does not
    // lose one.
    const auto secondsSinceEnd = [now](const TZumoUpDownThread* AWorker) {
        const qint64 msecs = std::llround((now - AWorker->EndTime()) * MSecsPerDay);
        return msecs >= 0 ? msecs / 1000 : -((999 - msecs) / 1000);
    };

    std::vector<zumotransfer::TQueueRow> queue;
    queue.reserve(size_t(StreamListModel->Count()));
    for (int row = 0; row < StreamListModel->Count(); ++row) {
        TZumoUpDownThread* worker = StreamListModel->Worker(row);
        // Over means every number is final; a worker whose state is final but whose thread is
        // still ending counts as running until the next step.
        const bool over = StreamListModel->Finished(row);
        TStreamNumbers numbers = StreamNumbersOf(*worker);
        const TZumoStreamType type = worker->StreamType();
        queue.push_back(zumotransfer::QueueRowOf(*worker, over));
        // A row held since an earlier run waits for Resume, as a paused one does.
        if (!over && StreamListModel->Held(row)) {
            numbers.Paused = true;
            queue.back().Phase = zumotransfer::TQueuePhase::Paused;
        }
        if (over && !worker->EndOfExecute())
            DropCancelledBytes(row);
        if (!over) {
            const zumotransfer::TQueuePhase phase = queue.back().Phase;
            StreamListModel->SetImageIndex(
                row, LiveImage(type, phase != zumotransfer::TQueuePhase::Running));
            // A paused row is looked at until its connections have closed.
            pausedClosing = pausedClosing || (phase == zumotransfer::TQueuePhase::Paused &&
                                              numbers.SessionCount > 0);
        } else if (numbers.State == ptDone) {
            StreamListModel->SetImageIndex(row, DoneImage(type));
            if (FAutoStreamClear)
                ++(secondsSinceEnd(worker) < kDoneRowSeconds ? recentlyDone : oldDone);
        }

        // A failure that is tried again by itself does not end the row's part of the batch.
        const bool retryWanted =
            over && FRetryRule.Wanted(*worker, StreamListModel->AutoRetries(row));
        if (!worker->EndOfExecute() && (over || IsLiveStreamState(numbers.State))) {
            ShowStreamRow(row, numbers, over, reload);
            if (over && !retryWanted)
                FTransferBatch.Ended(type, numbers.State,
                                     type == psDownload ? worker->DownloadSaveFolder() : QString());
        }
        if (retryWanted) {
            if (AutoRetryStreamRow(row, now))
                queue.back() = zumotransfer::QueueRowOf(*StreamListModel->Worker(row), false);
            else
                ++retrying;
        }
    }

    const zumotransfer::TQueuePlan plan =
        zumotransfer::TTransferQueueRule(FDownloadMaxCount, FUploadMaxCount).Plan(queue);
    for (int row : plan.Start) {
        TZumoUpDownThread* worker = StreamListModel->Worker(row);
        worker->start();
        StreamListModel->SetImageIndex(row, LiveImage(worker->StreamType(), false));
        StreamListView->scrollTo(StreamListModel->index(row, 0));
    }

    if (FAutoStreamClear && oldDone > 0) {
        StreamListModel->DeleteRowsIf([&](int ARow) {
            const TZumoUpDownThread* worker = StreamListModel->Worker(ARow);
            return worker->State() == ptDone && StreamListModel->Finished(ARow) &&
                   secondsSinceEnd(worker) > kDoneRowSeconds - 1;
        });
    }

    if (!plan.AnyLive() && retrying == 0)
        NotifyTransferBatch();

    StatusUpDown(plan.RunningDownloads > 0 || plan.RunningUploads > 0
                     ? FormatText(QStringLiteral("Download: %d / Upload: %d"),
                                  {plan.RunningDownloads, plan.RunningUploads})
                     : QString());

    if (plan.AnyLive() || recentlyDone > 0 || pausedClosing || retrying > 0)
        StreamTimer->start();

    if (FInBackground && !StreamTimer->isActive()) {
        // Nothing is left to do: the window that went on in the background closes (unless a new
        // transfer came meanwhile).
        QTimer::singleShot(kBackgroundCloseMs, this, [this] {
            if (FInBackground && !StreamTimer->isActive())
                close();
        });
    } else if (reload) {
        Act_ReloadExecute();
    }

    if (StreamListModel->Count() == 0)
        ShowStreamList(false);
    SaveStreamRows();
}

void TExplorerForm::ShowStreamRow(int ARow, const TStreamNumbers& ANumbers, bool AOver,
                                  bool& varReload) {
    TZumoUpDownThread* worker = StreamListModel->Worker(ARow);
    if (ANumbers.State == ptCancel)
        StreamListModel->SetImageIndex(ARow, iiCancel);
    else if (ANumbers.State == ptError)
        StreamListModel->SetImageIndex(ARow, iiError);
    else if (ANumbers.State == ptTransferCheckError)
        StreamListModel->SetImageIndex(ARow, iiTransferCheckError);
    const TStreamRowTexts texts = UpDownThreadToStateStr(ANumbers);
    StreamListModel->SetText(ARow, TStreamListModel::colConnection, texts.Connection);
    StreamListModel->SetText(ARow, TStreamListModel::colSize, texts.Size);
    StreamListModel->SetText(ARow, TStreamListModel::colTimeRate, texts.TimeRate);
    // The state column keeps its short text; why a transfer failed shows when pointing at its
    // row.
    StreamListModel->SetToolTip(ARow, ANumbers.State == ptError ? FailureSentence(worker->Failure())
                                                                : QString());
    if (texts.State != StreamListModel->Text(ARow, TStreamListModel::colState)) {
        StreamListModel->SetText(ARow, TStreamListModel::colState, texts.State);
        if (!varReload && (ANumbers.State == ptDone || ANumbers.State == ptCancel))
            varReload = StreamRowNeedsReload(*worker);
    }
    if (AOver)
        worker->SetEndOfExecute(true);
}

bool TExplorerForm::AutoRetryStreamRow(int ARow, TDateTime ANow) {
    TDateTime at = StreamListModel->RetryAt(ARow);
    if (at == 0) {
        const qint64 wait =
            zumotransfer::TRetryRule::RandomWaitMs(StreamListModel->AutoRetries(ARow) + 1);
        at = ANow + double(wait) / MSecsPerDay;
        StreamListModel->SetRetryAt(ARow, at);
    }
    const qint64 left = std::llround((at - ANow) * MSecsPerDay);
    if (left > 0) {
        StreamListModel->SetText(ARow, TStreamListModel::colTimeRate,
                                 RetryCountdownText(left, StreamStateTexts()));
        return false;
    }
    StreamListModel->ReplaceWorker(ARow, StreamListModel->Worker(ARow)->Renewed(), true);
    return true;
}

// The texts of a row from one reading of its worker's numbers.
TStreamRowTexts TExplorerForm::UpDownThreadToStateStr(const TStreamNumbers& ANumbers) const {
    return StreamRowTexts(ANumbers, zumotransfer::TickCount(), StreamStateTexts());
}

TStreamStateTexts TExplorerForm::StreamStateTexts() const {
    TStreamStateTexts texts;
    texts.Wait = StrWait;
    texts.BeforeWork = StrBeforeWork;
    texts.Work = StrWork;
    texts.AfterWork = StrAfterWork;
    texts.Done = StrDone;
    texts.DoneSimple = StrDoneSimple;
    texts.Cancel = StrCancel;
    texts.Error = StrError;
    texts.TransferCheckError = StrTransferCheckError;
    texts.Sec = SecString;
    texts.Finishing = IniResourceString(QStringLiteral("StreamState"), QStringLiteral("Finishing"));
    texts.Paused = IniResourceString(QStringLiteral("StreamState"), QStringLiteral("Paused"));
    texts.RetryIn = IniResourceString(QStringLiteral("StreamState"), QStringLiteral("RetryIn"));
    return texts;
}

// Whether a transfer that has just ended changed the folder on the screen.
bool TExplorerForm::StreamRowNeedsReload(const TZumoUpDownThread& AWorker) const {
    const TZumoItem* current = CurrentZumoItem();
    switch (AWorker.StreamType()) {
    case psUpload:
        return SameZumoItem(current, AWorker.UploadParentItem());
    case psTransfer:
        return SameZumoItem(current, AWorker.TransferDestItem()) ||
               (AWorker.TransferMove() && SameParentItem(current, AWorker.TransferSourceItem()));
    case psDownload:
        break;
    }
    return false;
}

int TExplorerForm::SelectedStreamRow() const {
    const QItemSelectionModel* selection = StreamListView->selectionModel();
    const QModelIndex current = StreamListView->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty())
        return -1;
    return std::min_element(rows.begin(), rows.end())->row();
}

// The selected rows from the last to the first.
QList<int> TExplorerForm::SelectedStreamRows() const {
    QList<int> rows;
    for (const QModelIndex& index : StreamListView->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    return rows;
}

void TExplorerForm::Act_DownloadExecute() {
    mn_DownloadFromListClick(QString());
}

// AFolder empty: the user chooses the folder.
void TExplorerForm::mn_DownloadFromListClick(const QString& AFolder) {
    const TZumoItem* selected = SelectZumoItem();
    if (!ZumoFs->Enabled() || !selected ||
        (selected->ItemType != piDirectory && selected->ItemType != piFile))
        return;
    TZumoItemList items;
    if (!SelectZumoItems(items, true))
        return;
    QString folder = AFolder;
    if (folder.isEmpty()) {
        folder = QFileDialog::getExistingDirectory(
            this, IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("SelectDirectory")),
            DownloadPlaceList.value(0));
        if (folder.isEmpty())
            return;
    }
    AddDownloadFiles(items, folder, false, false);
}

void TExplorerForm::Act_UploadExecute() {
    const TZumoItem* current = CurrentZumoItem();
    if (!ZumoFs->Enabled() || !current || !FileListModel->IsComplete() ||
        (current->ItemType != piService && current->ItemType != piDirectory))
        return;
    const TZumoItem parent = *current;
    const QStringList files =
        QFileDialog::getOpenFileNames(this, QString(), QString(), QStringLiteral("All(*.*) (*)"));
    if (!files.isEmpty())
        AddUploadFiles(&parent, files);
}

void TExplorerForm::Act_StreamStartExecute() {
    StreamTimer->stop();
    for (int row : SelectedStreamRows()) {
        TZumoUpDownThread* worker = StreamListModel->Worker(row);
        if (worker->State() == ptWait && !worker->Started() && !StreamListModel->Stopped(row))
            worker->start();
    }
    StreamTimerTimer();
}

void TExplorerForm::Act_StreamCancelExecute() {
    StreamTimer->stop();
    for (int row : SelectedStreamRows()) {
        TZumoUpDownThread* worker = StreamListModel->Worker(row);
        if (IsLiveStreamState(worker->State()))
            worker->Cancel();
    }
    StreamTimerTimer();
}

// Pause closes the rows' connections and keeps their bytes; the queue then starts others in
// their place. Resume lets them go on by range (a waiting one waits for its turn again).
void TExplorerForm::Act_StreamPauseExecute() {
    StreamTimer->stop();
    for (int row : SelectedStreamRows()) {
        TZumoUpDownThread* worker = StreamListModel->Worker(row);
        if (IsLiveStreamState(worker->State()))
            worker->Pause();
    }
    StreamTimerTimer();
    ChangeSelectStart();
}

void TExplorerForm::Act_StreamResumeExecute() {
    StreamTimer->stop();
    for (int row : SelectedStreamRows()) {
        StreamListModel->SetHeld(row, false);
        StreamListModel->Worker(row)->Resume();
    }
    StreamTimerTimer();
    ChangeSelectStart();
}

bool TExplorerForm::StreamRowRetryable(int ARow) const {
    const TZumoStreamState state = StreamListModel->Worker(ARow)->State();
    return (state == ptError || state == ptCancel) && StreamListModel->Finished(ARow);
}

// A row tried again keeps its place and waits for its turn like a new one.
void TExplorerForm::RetryStreamRows(const std::function<bool(int ARow)>& APredicate) {
    StreamTimer->stop();
    for (int row = 0; row < StreamListModel->Count(); ++row)
        if (StreamRowRetryable(row) && APredicate(row))
            StreamListModel->ReplaceWorker(row, StreamListModel->Worker(row)->Renewed());
    StreamTimerTimer();
    ChangeSelectStart();
}

void TExplorerForm::Act_StreamRetryExecute() {
    const QList<int> selected = SelectedStreamRows();
    RetryStreamRows([&selected](int ARow) { return selected.contains(ARow); });
}

void TExplorerForm::Act_StreamRetryFailedExecute() {
    RetryStreamRows([this](int ARow) { return StreamListModel->Worker(ARow)->State() == ptError; });
}

bool TExplorerForm::StreamRowWaiting(int ARow) const {
    const TZumoUpDownThread* worker = StreamListModel->Worker(ARow);
    return !worker->Started() && worker->State() == ptWait;
}

void TExplorerForm::MoveStreamRows(zumotransfer::TQueueMove AMove) {
    std::vector<int> moving;
    for (int row : SelectedStreamRows())
        if (StreamRowWaiting(row))
            moving.push_back(row);
    if (moving.empty())
        return;
    StreamListModel->Reorder(zumotransfer::ReorderedRows(StreamListModel->Count(), moving, AMove));
    SaveStreamRows();
    const QModelIndex current = StreamListView->currentIndex();
    if (current.isValid())
        StreamListView->scrollTo(current);
    ChangeSelectStart();
}

void TExplorerForm::Act_StreamClearExecute() {
    StreamTimer->stop();
    StreamListModel->DeleteRowsIf([this](int ARow) { return StreamListModel->Finished(ARow); });
    StreamTimerTimer();
}

// The command's check mark has just been toggled.
void TExplorerForm::Act_StreamViewExecute() {
    ShowStreamList(Act_StreamView->isChecked());
    ChangeSelectStart();
}

void TExplorerForm::mn_DownloadFolderVisibleClick(const QString& AFolder) {
    ShellExec(AFolder, QString(), true);
}

void TExplorerForm::mn_StreamClick() {
    RebuildDownloadSubmenu(mn_DownloadRoot);
}

void TExplorerForm::PopupMenu_StreamListPopup() {
    FillDownloadFolderMenu(pop_DownloadFolder);
    Act_StreamView->setChecked(!StreamListView->isHidden());
}

void TExplorerForm::StreamListViewChange() {
    ChangeSelectStart();
}

// Shows what the row brought: the uploaded or downloaded file selected in the file manager, or
// a file opened when done opened once more.
void TExplorerForm::StreamListViewDblClick() {
    const int row = SelectedStreamRow();
    if (row < 0)
        return;
    const TZumoUpDownThread* worker = StreamListModel->Worker(row);
    QString path;
    switch (worker->StreamType()) {
    case psUpload:
        path = worker->UploadFileName();
        break;
    case psDownload:
        if (!worker->DownloadZumoItem())
            return;
        path = worker->DownloadSaveFolder() + u'/' + worker->DownloadZumoItem()->ItemName;
        if (worker->DownloadAutoOpen()) {
            if (worker->State() == ptDone)
                ShellExec(path, QString(), true);
            return;
        }
        break;
    case psTransfer:
        return;
    }
    const QFileInfo local(path);
    if (local.exists())
        ShowInFileManager(path);
    else if (QFileInfo(local.absolutePath()).isDir())
        ShellExec(local.absolutePath(), QString(), true);
}

// Follows again, once after each sign-in, the server-side copies that were at work when the
// window last closed.
void TExplorerForm::TransferContinueTimerTimer() {
    TransferContinueTimer->stop();
    const QString fileName = TransferContinueFileName(*ZumoFs);
    if (!ZumoFs->Enabled() || !QFileInfo(fileName).isFile())
        return;
    int added = 0;
    for (const TZumoTransferContinueEntry& entry : ReadTransferContinueFile(fileName)) {
        StreamListModel->AddRow(Transfer(ZumoFs.get(), &entry.SrcItem, &entry.DestItem, entry.Move,
                                         true, entry.ProgressId),
                                entry.SrcItem.ItemName, entry.SrcItem.Path,
                                entry.DestItem.Path + u'/' + entry.DestItem.ItemName, iiTransfer);
        ++added;
    }
    if (added > 0) {
        ShowStreamList(true);
        StreamTimer->stop();
        StreamTimer->start();
    }
    DeleteTransferContinueFile(*ZumoFs);
}
