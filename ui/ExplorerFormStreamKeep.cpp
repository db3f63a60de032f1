// The stream list's rows that are not done, kept on disk as they change, so that they come back
// held after the window closes or the program is killed; the bytes of rows the user cancelled
// are given up.
#include "transfer/ZumoOnItsWay.h"
#include "transfer/ZumoStreamRows.h"
#include "ui/ExplorerForm.h"
#include "ui/StreamListModel.h"

#include <QFile>
#include <QTimer>
#include <QtGlobal>

using namespace zumotransfer;

// After a sign-in: the rows of this account and service that an earlier run left come back
// held, in their order, after the rows there are. A file of another account or service stays as
// it is and is not written over.
void TExplorerForm::RestoreStreamRows() {
    const QString fileName = StreamRowsFileName(*ZumoFs);
    if (fileName.isEmpty() || fileName == FStreamRowsFile)
        return;
    FStreamRowsFile.clear();
    FStreamRowsText.clear();
    std::vector<TStreamRowEntry> entries;
    QString why;
    switch (ReadStreamRows(fileName, StreamRowsOwner(*ZumoFs), entries, why)) {
    case TStreamRowsRead::OtherOwner:
        return;
    case TStreamRowsRead::Bad:
        qWarning("zumoviewer: the transfers of the last run were not restored from %s: %s",
                 qUtf8Printable(fileName), qUtf8Printable(why));
        break;
    case TStreamRowsRead::None:
    case TStreamRowsRead::Read:
        break;
    }
    FStreamRowsFile = fileName;
    int added = 0;
    for (const TStreamRowEntry& entry : entries) {
        std::unique_ptr<TZumoUpDownThread> worker = WorkerOfEntry(ZumoFs.get(), entry);
        // Two transfers never write one place.
        bool onItsWay = false;
        for (int row = 0; row < StreamListModel->Count() && !onItsWay; ++row)
            onItsWay = TransferOnItsWay(*StreamListModel->Worker(row), *worker);
        if (onItsWay)
            continue;
        StreamListModel->SetHeld(AddStreamRow(std::move(worker)), true);
        ++added;
    }
    if (added > 0)
        ShowStreamList(true);
    StreamTimerTimer();
}

// Writes the rows not done (those the user cancelled or that were cancelled at close are done
// with) when they differ from what was last written; no such row removes the file.
void TExplorerForm::SaveStreamRows() {
    if (FStreamRowsFile.isEmpty() || !ZumoFs->Enabled())
        return;
    std::vector<TStreamRowEntry> entries;
    for (int row = 0; row < StreamListModel->Count(); ++row) {
        const TZumoUpDownThread& worker = *StreamListModel->Worker(row);
        if (!IsLiveStreamState(worker.State()))
            continue;
        if (std::optional<TStreamRowEntry> entry = StreamRowEntryOf(worker))
            entries.push_back(std::move(*entry));
    }
    const QByteArray text = StreamRowsText(StreamRowsOwner(*ZumoFs), entries);
    if (text == FStreamRowsText)
        return;
    const bool saved = entries.empty()
                           ? !QFile::exists(FStreamRowsFile) || QFile::remove(FStreamRowsFile)
                           : WriteStreamRowsText(FStreamRowsFile, text);
    if (saved)
        FStreamRowsText = text;
}

// A download row the user cancelled (or a held one given up) no longer wants the bytes it kept.
void TExplorerForm::DropCancelledBytes(int ARow) {
    const TZumoUpDownThread& worker = *StreamListModel->Worker(ARow);
    if (worker.State() == ptCancel && StreamListModel->Finished(ARow))
        worker.DropResumeLeftovers();
}
