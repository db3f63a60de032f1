/*
 * Starts the program. It sets the application's identity, then checks for TLS support through a
 * replaceable hook and stops with exit code 1 if that support is missing. It then takes the
 * single-instance guard. The first instance runs the main window's event loop. A later start
 * builds a forwarding list from its command line and posts it to the running instance, under a
 * name taken from the executable. ReadDownloadMacro is the receiving side, turning such a list
 * back into a download request.
 */
#include "ui/Startup.h"

#include "client/WebRequest.h"
#include "common/AppInfo.h"
#include "common/FileUtils.h"
#include "common/desktop/DesktopOpen.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/IniResource.h"
#include "common/widgets/MsgDlg.h"
#include "transfer/ZumoLocalFiles.h"
#include "ui/AppNames.h"
#include "ui/ClipFiles.h"
#include "ui/DebugForm.h"
#include "ui/ExplorerForm.h"
#include "ui/IconSources.h"
#include "ui/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <malloc.h>

namespace {

const QString kDownloadKeyword = QStringLiteral("/download");
const QString kOverwriteFlag = QStringLiteral("/overwrite");

// The name the running instance offers its channel under: the executable's file name without
// anything from its first ".".
QString ServiceName() {
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // indexOf gives -1 when there is no dot, and left(-1) returns the whole name, so "viewer"
    // stays "viewer" while "viewer.bin.x" becomes "viewer".
    return name.left(name.indexOf(u'.'));
}

// The memory still held when the program ends, for "/debug" runs.
void ReportMemoryAtEnd() {
    // mallinfo2 is glibc's heap summary; uordblks plus hblkhd counts both ordinary allocations and
    // separately mapped blocks.
    const struct mallinfo2 info = mallinfo2();
    std::fprintf(stderr, "zumoviewer: %zu bytes in use at program end (%zu in mapped blocks)\n",
                 info.uordblks + info.hblkhd, info.hblkhd);
}

int RunFirstInstance(const QStringList& AArguments) {
    ChooseIconTheme();
    // Quitting is driven by the form's Closed signal, not by the last window closing; the queued
    // connection lets quit run after the Closed emission has returned.
    QApplication::setQuitOnLastWindowClosed(false);
    TExplorerForm form(QCoreApplication::applicationFilePath(), AArguments);
    SetApplicationMainForm(&form);
    // The request log window, hidden until Debug > Debug Window shows it; it goes before the
    // main window.
    TDebugForm log;
    QObject::connect(&form, &TExplorerForm::Closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    const int result = QApplication::exec();
    SetApplicationMainForm(nullptr);
    return result;
}

} // namespace

bool IsDebugArgument(const QStringList& AArguments) {
    return !AArguments.isEmpty() &&
           AArguments.constFirst().compare(QStringLiteral("/debug"), Qt::CaseInsensitive) == 0;
}

bool IsForwardedArgument(const QString& AArgument) {
    if (AArgument.compare(kOverwriteFlag, Qt::CaseInsensitive) == 0)
        return true;
    // With no "/" lastIndexOf gives -1 and mid(0) keeps the whole argument; "/tmp/FileCut" yields
    // "FileCut", which matches, while "/overwrite" yields "overwrite" and is caught by the check
    // above.
    const QString name = AArgument.mid(AArgument.lastIndexOf(u'/') + 1);
    return name.compare(QStringLiteral("filecopy"), Qt::CaseInsensitive) == 0 ||
           name.compare(QStringLiteral("filecut"), Qt::CaseInsensitive) == 0;
}

QString LauncherFolder(const QStringList& AArguments) {
    for (auto it = AArguments.crbegin(); it != AArguments.crend(); ++it) {
        const QUrl url(*it);
        // A file URL is turned into its local path; any other argument is tried as a path exactly
        // as given.
        const QString path = url.isLocalFile() ? url.toLocalFile() : *it;
        const QFileInfo launcher(path);
        if (path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive) && launcher.isFile())
            return launcher.absolutePath();
    }
    return {};
}

QStringList BuildForwardingList(const QStringList& AArguments, const QString& AWorkingDirectory) {
    const QString launcherFolder = LauncherFolder(AArguments);
    QStringList lines{kDownloadKeyword,
                      launcherFolder.isEmpty() ? AWorkingDirectory : launcherFolder};
    for (const QString& argument : AArguments) {
        if (IsForwardedArgument(argument))
            lines << argument;
    }
    return lines;
}

bool ReadDownloadMacro(const QStringList& AMsg, const QString& AListFolder,
                       TDownloadRequest& ARequest) {
    // ARequest is written only after these checks pass, so a rejected macro leaves it as it was.
    if (AMsg.size() < 3 || AMsg.at(0).compare(kDownloadKeyword, Qt::CaseInsensitive) != 0)
        return false;
    if (!QFileInfo(AMsg.at(1)).isDir())
        return false;
    ARequest.Destination = AMsg.at(1);
    ARequest.Items.clear();
    ARequest.Overwrite = false;
    // Lines from the third on are either the overwrite flag, wherever it stands, or list files; a
    // request whose lists add nothing still returns true with no items.
    for (qsizetype i = 2; i < AMsg.size(); ++i) {
        const QString& line = AMsg.at(i);
        if (line.compare(kOverwriteFlag, Qt::CaseInsensitive) == 0) {
            ARequest.Overwrite = true;
            continue;
        }
        if (QFileInfo(line).isFile() && zumotransfer::LiesInside(AListFolder, line))
            ReadListFile(line, ARequest.Items);
    }
    return true;
}

QString SupportSiteUrl() {
    return QStringLiteral("https://packages.debian.org/bookworm/libcurl4");
}

int ZumoviewerMain(const QStringList& AArguments, const TStartupHooks& AHooks) {
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvosoft"));
    QCoreApplication::setApplicationName(ApplicationTitle());
    QCoreApplication::setApplicationVersion(GetApplicationVersion());
    // The installed desktop entry's name, which desktops match the windows with.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zumoviewer.Zumoviewer"));

    const bool debug = IsDebugArgument(AArguments);

    // An unset hook falls back to the client's own check, so tests can fake a missing TLS library.
    const bool tls = AHooks.EnabledSSLLib ? AHooks.EnabledSSLLib() : EnabledSSLLib();
    if (!tls) {
        if (MsgDlg(IniResourceString(QStringLiteral("Dialogs"), QStringLiteral("DllNotFound")),
                   mtWarning, mbYesNo) == mrYes) {
            if (AHooks.OpenSupportSite)
                AHooks.OpenSupportSite(SupportSiteUrl());
            else
                ShellExec(SupportSiteUrl(), QString(), false);
        }
        // The program ends with 1 whether or not the user chose to open the page.
        return 1;
    }

    int result = 0;
    {
        // The guard lives only in this block, so it is released before the memory report runs.
        const TMutexCheck mutexCheck;
        if (!mutexCheck.AlreadyExists()) {
            result = RunFirstInstance(AArguments);
        } else if (!AArguments.isEmpty()) {
            // The result is not looked at: a second start ends either way.
            const QStringList lines = BuildForwardingList(AArguments, QDir::currentPath());
            // The first two lines are always present, so more than two means at least one
            // forwarded argument; a second start with none sends nothing and exits with 0.
            if (lines.size() > 2)
                mutexCheck.PostListDDE(ServiceName(), HandOverTopic(), lines);
        }
    }
    if (debug)
        ReportMemoryAtEnd();
    return result;
}
