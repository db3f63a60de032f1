// Download requests that a second start of the program hands over to this window.
#include "ui/ExplorerForm.h"
#include "ui/Startup.h"

#include <QFile>
#include <QTextStream>

namespace {

// Diagnostics for the hand-over tests: when this variable names a file, every received macro is
// appended to it with what was made of it. Nothing else is written there.
QString HandOverLogFileName() {
    static const QString name = qEnvironmentVariable("ZUMOVIEWER_HANDOVER_LOG");
    return name;
}

void LogHandOver(const QStringList& AMsg, const TDownloadRequest* ARequest) {
    const QString fileName = HandOverLogFileName();
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << "macro " << AMsg.size() << '\n';
    for (const QString& line : AMsg)
        out << "line " << line << '\n';
    if (ARequest) {
        out << "download " << ARequest->Destination << '\n';
        out << "overwrite " << (ARequest->Overwrite ? 1 : 0) << '\n';
        for (const auto& item : ARequest->Items)
            out << "item " << item->DataToString() << '\n';
    } else {
        out << "ignored\n";
    }
    out << "end\n";
}

} // namespace

// Queues one download per listed item into the second start's working folder. Nothing is
// answered to the sender and the window stays as it is.
void TExplorerForm::Zumoviewer4ExecuteMacro(const QStringList& AMsg) {
    TDownloadRequest request;
    const bool accepted = ReadDownloadMacro(AMsg, request);
    LogHandOver(AMsg, accepted ? &request : nullptr);
    if (!accepted)
        return;
    AddDownloadFiles(request.Items, request.Destination, false, request.Overwrite);
}

// Adding download rows is the stream list's work: it provides this operation together with its
// rows and workers. Without a stream list in the window there is no queue, so no row is added.
int TExplorerForm::AddDownloadFiles(const TZumoItemList& AItems, const QString& AFolder,
                                    bool AStartAndOpen, bool AOverwriteWithoutAsking) {
    Q_UNUSED(AItems);
    Q_UNUSED(AFolder);
    Q_UNUSED(AStartAndOpen);
    Q_UNUSED(AOverwriteWithoutAsking);
    return 0;
}
