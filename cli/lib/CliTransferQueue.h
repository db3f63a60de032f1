#pragma once
// The transfer queue of the command line: the program's queue rule (TTransferQueueRule), driven
// by polling the workers' public state from the calling thread. Workers never call back.
#include "cli/lib/CliInterrupt.h"
#include "cli/lib/CliTransferView.h"
#include "transfer/ZumoTransferQueue.h"
#include "transfer/ZumoUpDownThread.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TCliQueueResult {
    int Done = 0;
    int Failed = 0; // ended in an error state (or its server-side copy was lost from sight)
    int Cancelled = 0;
    bool Interrupted = false;
    // "NAME: STATE" of every transfer that did not end done, and ": REASON" for a failed one.
    QStringList Unfinished;
    bool AllDone() const { return Failed == 0 && Cancelled == 0 && !Interrupted; }
};

class TCliTransferQueue {
public:
    // Limits below 1 count as 1, so that the queue always moves.
    TCliTransferQueue(int AMaxDownload, int AMaxUpload);
    // Cancels and ends what is still running.
    ~TCliTransferQueue();
    TCliTransferQueue(const TCliTransferQueue&) = delete;
    TCliTransferQueue& operator=(const TCliTransferQueue&) = delete;

    // AWorker must not have been started. Two transfers never write one place: a worker that
    // another one in the queue stands in the way of is refused (and dropped), and false returns.
    bool Add(const QString& AName, std::unique_ptr<TZumoUpDownThread> AWorker);
    int Count() const { return int(FRows.size()); }

    // Runs until every transfer has ended. Ctrl-C cancels every transfer that has not ended (the
    // workers remove their temporary files and half-sent remote files), and the run still waits
    // for their threads.
    TCliQueueResult Run(TCliTransferView& AView, TCliInterrupt& AInterrupt);

private:
    struct TRow {
        QString Name;
        std::unique_ptr<TZumoUpDownThread> Worker;
        int Shown = -1; // the state last shown, -1 before the first
        bool Over = false;
    };

    void StartWaiting();
    void CancelAll();

    zumotransfer::TTransferQueueRule FRule;
    std::vector<TRow> FRows;
};
