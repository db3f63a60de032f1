// The desktop notice when a batch of transfers has ended: one per batch, in place of the one
// before, and only while the user looks elsewhere. Its actions bring the window back with its
// stream list, or open the folder the downloads went to.
#include "common/desktop/DesktopOpen.h"
#include "common/widgets/IniResource.h"
#include "ui/AppNames.h"
#include "ui/ExplorerForm.h"

namespace {

// Builds every notice text from the "Notice" section, each field read under a key of the same
// name; the singular and plural forms and the failed title are separate keys, so the batch can
// choose the wording.
TBatchNoticeTexts NoticeTexts() {
    const QString section = QStringLiteral("Notice");
    const auto text = [&](const char* AKey) {
        return IniResourceString(section, QLatin1String(AKey));
    };
    TBatchNoticeTexts texts;
    texts.DownloadDone = text("DownloadDone");
    texts.DownloadsDone = text("DownloadsDone");
    texts.UploadDone = text("UploadDone");
    texts.UploadsDone = text("UploadsDone");
    texts.CopyDone = text("CopyDone");
    texts.CopiesDone = text("CopiesDone");
    texts.Failed = text("Failed");
    texts.Title = text("Title");
    texts.TitleFailed = text("TitleFailed");
    return texts;
}

// Keys the notifier hands back to NoticeAction; only kActionOpenFolder has its own branch there,
// so the default action, like any other key, brings the window back.
const QString kActionDefault = QStringLiteral("default");
const QString kActionOpenFolder = QStringLiteral("open-folder");

} // namespace

void TExplorerForm::CreateNotifier() {
    FNotifier = new TDesktopNotifier(ApplicationTitle(), this);
    connect(FNotifier, &TDesktopNotifier::ActionInvoked, this, &TExplorerForm::NoticeAction);
}

// The batch is cleared whether or not a notice is shown, so transfers that ended while the user
// was looking are not counted again in the next notice.
void TExplorerForm::NotifyTransferBatch() {
    if (FTransferBatch.IsEmpty())
        return;
    // Being in the background counts as looking elsewhere even when the window would otherwise
    // pass the other three checks.
    const bool looking = isVisible() && isActiveWindow() && !isMinimized() && !FInBackground;
    if (!looking && FTransferBatch.Notifies(TBatchNoticeMode(FNoticeMode))) {
        const TBatchNoticeTexts texts = NoticeTexts();
        const QString section = QStringLiteral("Notice");
        QList<TDesktopNotifier::TAction> actions{
            {kActionDefault, IniResourceString(section, QStringLiteral("ShowStreamList"))}};
        // Kept on the form because the action arrives later through NoticeAction; each notice sets
        // it anew, empty when the batch had no download folder.
        FNoticeFolder = FTransferBatch.DownloadFolder();
        if (!FNoticeFolder.isEmpty())
            actions.append(
                {kActionOpenFolder, IniResourceString(section, QStringLiteral("OpenFolder"))});
        FNotifier->Show(FTransferBatch.Title(texts), FTransferBatch.Body(texts), actions);
    }
    FTransferBatch.Clear();
}

void TExplorerForm::NoticeAction(const QString& AKey) {
    if (AKey == kActionOpenFolder) {
        if (!FNoticeFolder.isEmpty())
            ShellExec(FNoticeFolder, QString(), true);
        return;
    }
    // A window in the background is brought back through the tray click first; clearing only the
    // minimised bit keeps a maximised state when the window is restored.
    if (FInBackground)
        TrayIcon1Click();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    ShowStreamList(true);
}
