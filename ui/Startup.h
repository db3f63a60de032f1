#pragma once
// The program's start: the command line, the check for TLS support, the single-instance guard,
// and a second start's hand-over of its download request to the running instance; and the
// reading of such a request on the receiving side.
#include "client/ZumoItemList.h"

#include <QString>
#include <QStringList>
#include <functional>

// "/debug" as the first argument (letter case ignored).
bool IsDebugArgument(const QStringList& AArguments);
// An argument that a second start forwards: "/overwrite", or a path whose file name is
// "filecopy" or "filecut" (whole names, letter case ignored).
bool IsForwardedArgument(const QString& AArgument);
// The folder of the launcher the program was started from: the last argument that names an
// existing launcher file (a path or a file URL ending in ".desktop", as the desktop puts a
// launcher's own location on its command line). Empty when there is none.
QString LauncherFolder(const QStringList& AArguments);
// The lines a second start hands over: "/download", the download folder (the folder of the
// launcher it was started from, else its working folder), then the forwarded arguments in
// command-line order, exactly as given. Worth sending only with more than two.
QStringList BuildForwardingList(const QStringList& AArguments, const QString& AWorkingDirectory);

// A received download request.
struct TDownloadRequest {
    QString Destination;    // the folder the second start asks the items to go to
    TZumoItemList Items;    // the items of its list files, in order
    bool Overwrite = false; // replace existing local items without asking
};
// Reads the lines of a received macro. False for one to ignore: fewer than three lines, a first
// line other than "/download", or a destination that is no existing folder. Only list files that
// lie inside AListFolder (the client's cache folder, where the program writes them; links
// resolved) are read; any other file, and one that is missing or unreadable, adds no items, and a
// line of a list file that is no file or folder of a service is left out.
bool ReadDownloadMacro(const QStringList& AMsg, const QString& AListFolder,
                       TDownloadRequest& ARequest);

// The web page offered when TLS support is missing.
QString SupportSiteUrl();

// What the start-up asks of the system, replaceable for tests.
struct TStartupHooks {
    std::function<bool()> EnabledSSLLib;                 // default: the client's check
    std::function<void(const QString&)> OpenSupportSite; // default: the shell's "open"
};

// Runs the program in the current QApplication with the command line AArguments (without the
// executable) and returns its exit code.
int ZumoviewerMain(const QStringList& AArguments, const TStartupHooks& AHooks = {});
