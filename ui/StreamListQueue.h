#pragma once
// What the main window asks of its transfer queue (the stream list) when it is about to close.
// The stream list implements it; the window only decides from the answers.
#include "client/ZumoItem.h"

#include <QString>
#include <memory>
#include <vector>

// A server-side copy or move that is still at work: recorded at close so that it is followed
// again after the next sign-in.
struct TServerTransferRecord {
    std::unique_ptr<TZumoItem> SrcItem;
    std::unique_ptr<TZumoItem> DestItem;
    QString ProgressId;
    bool Move = false;
};

class TStreamListQueue {
public:
    virtual ~TStreamListQueue() = default;

    // The rows of server-side transfers whose state is "at work", from the last row to the
    // first.
    virtual std::vector<TServerTransferRecord> WorkingServerTransfers() const = 0;
    // The rows whose state is before done (waiting, before work, at work, after work); rows of
    // server-side transfers never count.
    virtual int RunningRowCount() const = 0;
    // Cancels every row whose state is before done, server-side transfers included.
    virtual void CancelUnfinishedRows() = 0;

    // The selected row waits to be started / is live (waiting, before work, at work, after
    // work): the Start and Cancel commands are enabled by these.
    virtual bool SelectedRowWaiting() const { return false; }
    virtual bool SelectedRowLive() const { return false; }
};
