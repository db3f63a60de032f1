// The Tools and Debug commands of the main window, and the path shortening it offers the
// stream list.
#include "common/FileUtils.h"
#include "common/SpecialFolders.h"
#include "common/desktop/DesktopOpen.h"
#include "common/widgets/IniResource.h"
#include "common/widgets/MsgDlg.h"
#include "ui/DebugForm.h"
#include "ui/DirectAccessListForm.h"
#include "ui/ExplorerForm.h"
#include "ui/SetupForm.h"

#include <QFileInfo>

void TExplorerForm::Act_ExitExecute() {
    close();
}

// Empties the cache folder, keeping the folder itself. The lists on the screen stay as they are.
void TExplorerForm::Act_ClearCacheExecute() {
    if (MsgDlg(IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("ClearCache")),
               mtConfirmation, mbYesNo, this) != mrYes)
        return;
    ForceDeleteDirectory(ZumoFs->CacheDirectory(), true);
}

// After the options dialog: the kept sign-in data written again in the new form when its type
// changed, and the options this window keeps in fields read again. The list on the screen keeps
// its order until the next read.
void TExplorerForm::Act_OptionExecute() {
    bool signinTypeChanged = false;
    if (!SetupFormShowModal(ZumoFs.get(), signinTypeChanged, this))
        return;
    if (signinTypeChanged)
        SaveSigninInfo();
    ReadExtOptionFields();
    LimitTimerTimer();
}

// The direct-access list is edited on a copy, which replaces the client's entries in one step
// when something changed (requests may be running meanwhile); the settings are saved then.
void TExplorerForm::Act_DirectAccessExecute() {
    TZumoDirectAccessList list;
    list.Assign(ZumoFs->DirectAccessList());
    bool use = ZumoFs->DirectAccessEnabled();
    if (!DirectAccessListFormShowModal(list, use, CurrentZumoItem(), this))
        return;
    ZumoFs->SetDirectAccess(list, use);
    ZumoFs->SaveProperty();
}

// Shows or hides the request log window of this program run.
void TExplorerForm::Act_DebugWindow1Execute() {
    TDebugForm* log = DebugForm();
    if (!log)
        return;
    log->setVisible(!log->isVisible());
    if (log->isVisible()) {
        log->raise();
        log->activateWindow();
    }
}

// The three folder commands open the folder in the file browser without waiting for it.
void TExplorerForm::Act_ExecDirectoryExecute() {
    ShellExec(QFileInfo(FExecutablePath).absolutePath(), QString(), true);
}

void TExplorerForm::Act_ConfigDirectoryExecute() {
    ShellExec(QFileInfo(ZumoFs->IniFileName()).absolutePath(), QString(), true);
}

void TExplorerForm::Act_CacheDirectoryExecute() {
    ShellExec(ZumoFs->CacheDirectory(), QString(), true);
}

QString TExplorerForm::ChangeProfileFolder(const QString& APath) const {
    const QString profile = GetFolder_Profile() + u'/';
    if (APath.startsWith(profile, Qt::CaseSensitive))
        return APath.mid(profile.size());
    return APath;
}
