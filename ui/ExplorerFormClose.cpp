// Closing the main window: the question while transfers run, going on in the background with the
// notification-area icon, the record of server-side transfers still at work, and the clean-up
// when the window is destroyed.
#include "client/ZumoSecretStore.h"
#include "common/FileUtils.h"
#include "common/widgets/IniResource.h"
#include "common/widgets/MsgDlg.h"
#include "transfer/ZumoTransferContinue.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/StreamListModel.h"
#include "ui/WindowSystem.h"

#include <QCloseEvent>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

namespace {

// After cancelling the transfers at close, their threads get this long to notice before the
// window and the client go.
constexpr unsigned long kCancelGraceMs = 1000;

} // namespace

void TExplorerForm::closeEvent(QCloseEvent* AEvent) {
    if (!FormCloseQuery()) {
        AEvent->ignore();
        return;
    }
    FormClose();
    AEvent->accept();
    Q_EMIT Closed();
}

// Whether the window may close. Server-side transfers at work are recorded first, so that they
// are followed again after the next sign-in; they never keep the window open.
bool TExplorerForm::FormCloseQuery() {
    const std::vector<TServerTransferRecord> transfers = StreamListModel->WorkingServerTransfers();
    if (ZumoFs->Enabled() && !transfers.empty())
        WriteTransferContinueFile(transfers);
    if (StreamListModel->RunningRowCount() == 0)
        return true;
    // Ended by a signal: every transfer is cancelled, as by the user; the destruction of the rows
    // waits until each has put back what it was replacing.
    if (FTerminating) {
        StreamListModel->CancelUnfinishedRows();
        return true;
    }

    switch (MsgDlg(IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("StreamCloseQuery")),
                   mtConfirmation, mbYesNoCancel, this)) {
    case mrYes:
        GoToBackground();
        return false;
    case mrNo:
        StreamListModel->CancelUnfinishedRows();
        QThread::msleep(kCancelGraceMs);
        return true;
    default:
        return false;
    }
}

// One "Transfer<n>" section per transfer, the file opened once per record and not emptied first.
void TExplorerForm::WriteTransferContinueFile(const std::vector<TServerTransferRecord>& ARecords) {
    const QString fileName = TransferContinueFileName(*ZumoFs);
    for (size_t i = 0; i < ARecords.size(); ++i) {
        const TServerTransferRecord& record = ARecords[i];
        WriteTransferContinueEntry(fileName, int(i), record.SrcItem ? *record.SrcItem : TZumoItem(),
                                   record.DestItem ? *record.DestItem : TZumoItem(),
                                   record.ProgressId, record.Move);
    }
}

// The transfers go on; the window leaves the screen for the notification area. A desktop without
// one gets the window minimised instead, so that it can always be brought back.
void TExplorerForm::GoToBackground() {
    FInBackground = true;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon1->show();
        hide();
    } else {
        showMinimized();
    }
}

void TExplorerForm::TrayIcon1Click() {
    if (!FInBackground)
        return;
    FInBackground = false;
    TrayIcon1->hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWindow();
}

// A window minimised for want of a notification area is back once the user restores it. Where the
// window system does not say so (Wayland reports the window restored the moment it is minimised),
// it stays in the background and closes by itself when the last transfer is over.
void TExplorerForm::changeEvent(QEvent* AEvent) {
    QMainWindow::changeEvent(AEvent);
    if (AEvent->type() == QEvent::WindowStateChange && FInBackground && !TrayIcon1->isVisible() &&
        isVisible() && !isMinimized() && WindowSystemTellsMinimised())
        FInBackground = false;
}

void TExplorerForm::FormClose() {
    SavePositionInfo();
}

TExplorerForm::~TExplorerForm() {
    FormDestroy();
}

// Frees the window's own state, runs the cache clean-up options and frees the client. Closing
// saved the layout; the client's settings are saved only by the dialogs that change them.
void TExplorerForm::FormDestroy() {
    SetSecretFallbackNotice({});
    // No reading thread may be left waiting for this window when the client goes, and no worker
    // may outlive it: the rows go first. Copies that the transfer-continue file follows go on
    // running on the service.
    CloseClientEvents();
    RemoveTerminationSignals();
    if (FRepairThread)
        FRepairThread->wait();
    StreamListModel->EndMonitoringServerTransfers();
    // The rows not done stay for the next run, their bytes with them (ending their workers keeps
    // what arrived); those cancelled at close give their bytes up once their threads are over.
    SaveStreamRows();
    for (int row = 0; row < StreamListModel->Count(); ++row) {
        if (StreamListModel->Worker(row)->State() == ptCancel) {
            StreamListModel->Worker(row)->wait();
            DropCancelledBytes(row);
        }
    }
    StreamListModel->DeleteRowsIf([](int) { return true; });
    for (QTimer* timer : {FileSelectTimer, StatusTimer, ChangeSelectTimer, WaitTimer, StreamTimer,
                          TransferContinueTimer, LimitTimer, GiveBackTimer})
        timer->stop();

    FCurrentZumoItem.reset();
    FClipbordParentZumo.reset();
    IconIndexList.clear();
    ZumoListGoBack.clear();
    ZumoListGoForward.clear();
    // The list's rows are drawn from the items: no row may outlive them.
    FileListModel->SetRowCount(0);
    ZumoItemList.clear();
    DownloadPlaceList.clear();
    PreviewBitmap = QImage();

    bool deleteAll = false;
    QString cacheDirectory;
    if (ZumoFs->Enabled()) {
        cacheDirectory = ZumoFs->CacheDirectory();
        const TStringListDef& options = ZumoFs->ExtOptions();
        deleteAll = options.ReadBool(QStringLiteral("DeleteCacheTempAll"), false);
        if (!deleteAll) {
            if (options.ReadBool(QStringLiteral("DeleteTempFile"), false))
                ZumoFs->EraseFileCache();
            if (options.ReadBool(QStringLiteral("DeleteExpiredCache"), true))
                ZumoFs->EraseOldCache();
        }
    }
    ZumoFs.reset();
    if (deleteAll)
        ForceDeleteDirectory(cacheDirectory, false);
}
