// Download requests that a second start of the program hands over to this window.
#include "ui/ExplorerForm.h"
#include "ui/Startup.h"

// Queues one download per listed item into the second start's working folder. Nothing is
// answered to the sender and the window stays as it is. List files are the program's own: only
// those in the signed-in user's cache folder are read.
void TExplorerForm::Zumoviewer4ExecuteMacro(const QStringList& AMsg) {
    TDownloadRequest request;
    const QString listFolder = ZumoFs->Enabled() ? ZumoFs->CacheDirectory() : QString();
    if (!ReadDownloadMacro(AMsg, listFolder, request))
        return;
    AddDownloadFiles(request.Items, request.Destination, false, request.Overwrite);
}
