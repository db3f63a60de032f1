/*
 * Decides queue steps from plain rows, which the owner builds with QueueRowOf(worker,
 * WorkerOver(worker)) in list order. Plan counts every row first and then picks waiting rows to
 * start within the limits. It returns the indices together with the counts as they stand once
 * those rows run. TRetryRule says whether a failed worker is retried and how long to wait first.
 * ReorderedRows gives the new order when the user moves rows.
 */
#include "transfer/ZumoTransferQueue.h"

#include <QRandomGenerator>
#include <algorithm>

namespace zumotransfer {

TTransferQueueRule::TTransferQueueRule(int AMaxDownload, int AMaxUpload)
    : FMaxDownload(std::max(1, AMaxDownload)), FMaxUpload(std::max(1, AMaxUpload)) {}

TQueuePlan TTransferQueueRule::Plan(const std::vector<TQueueRow>& ARows) const {
    TQueuePlan plan;
    for (const TQueueRow& row : ARows) {
        // Finished rows count nowhere and never start.
        if (row.Phase == TQueuePhase::Over)
            continue;
        if (row.Phase == TQueuePhase::Paused) {
            ++plan.Paused;
            continue;
        }
        const bool waiting = row.Phase == TQueuePhase::Waiting;
        switch (row.Type) {
        case psDownload:
            ++(waiting ? plan.WaitingDownloads : plan.RunningDownloads);
            break;
        case psUpload:
            ++(waiting ? plan.WaitingUploads : plan.RunningUploads);
            break;
        case psTransfer:
            // Waiting and running server-side copies are counted together, since neither uses a
            // download or upload slot.
            ++plan.LiveTransfers;
            break;
        }
    }
    // Counted first, so that a row that ends early in the list makes room for a later one only
    // in the next step, never within this one.
    for (int index = 0; index < int(ARows.size()); ++index) {
        const TQueueRow& row = ARows[size_t(index)];
        if (row.Phase != TQueuePhase::Waiting)
            continue;
        if (row.Type == psTransfer) {
            // A server-side copy starts without any limit and changes no waiting or running count.
            plan.Start.push_back(index);
            continue;
        }
        const bool download = row.Type == psDownload;
        int& running = download ? plan.RunningDownloads : plan.RunningUploads;
        int& waiting = download ? plan.WaitingDownloads : plan.WaitingUploads;
        // Example with MaxDownload 2 and rows [download running, download waiting, download
        // waiting, upload waiting]. Row 1 starts, and the running downloads become 2. Row 2 is
        // skipped. Row 3 starts, since no upload is running. The result is Start {1,3}, with 2
        // downloads running, 1 waiting, 1 upload running and 0 waiting.
        if (running >= (download ? FMaxDownload : FMaxUpload))
            continue;
        plan.Start.push_back(index);
        ++running;
        --waiting;
    }
    return plan;
}

bool TRetryRule::Wanted(const TZumoUpDownThread& AWorker, int ARetries) const {
    // A worker is retried only when it ended in ptError, its failure was marked transient, and
    // fewer than MaxRetries retries have run. A MaxRetries of 0 never retries.
    return AWorker.State() == ptError && AWorker.FailureTransient() && ARetries < MaxRetries;
}

qint64 TRetryRule::WaitMs(int ARetry, double AJitter) {
    qint64 wait = kFirstWaitMs;
    // Doubling stops once the longest wait is reached. For example, retry 1 gives 5000, retry 3
    // gives 20000, and retry 7 gives 320000, capped below to 300000. ARetry of 0 or less also
    // gives 5000.
    for (int retry = 1; retry < ARetry && wait < kLongestWaitMs; ++retry)
        wait *= 2;
    wait = std::min(wait, kLongestWaitMs);
    // The jitter is clamped, so the result stays within a fifth of the wait. At retry 1, a jitter
    // of -1 gives 4000 and a jitter of 1 gives 6000.
    return wait + qint64(double(wait) * std::clamp(AJitter, -1.0, 1.0) / 5);
}

qint64 TRetryRule::RandomWaitMs(int ARetry) {
    // bounded(2.0) draws from [0, 2), so the jitter falls in [-1, 1).
    return WaitMs(ARetry, QRandomGenerator::global()->bounded(2.0) - 1.0);
}

std::vector<int> ReorderedRows(int ACount, const std::vector<int>& AMoving, TQueueMove AMove) {
    // Only the flags matter, so duplicates in AMoving act as one and a negative ACount gives an
    // empty order.
    std::vector<bool> moving(size_t(std::max(ACount, 0)), false);
    for (int row : AMoving)
        if (row >= 0 && row < ACount)
            moving[size_t(row)] = true;
    std::vector<int> order;
    order.reserve(moving.size());
    for (int row = 0; row < ACount; ++row)
        order.push_back(row);
    switch (AMove) {
    case TQueueMove::Top:
    case TQueueMove::Bottom: {
        // The moved rows as one block at that end, each group in its order.
        const bool top = AMove == TQueueMove::Top;
        // For Top, rows with moving == true come first. For Bottom, the predicate keeps the
        // unmoved rows first. stable_partition keeps the order within each group.
        std::stable_partition(order.begin(), order.end(),
                              [&](int ARow) { return moving[size_t(ARow)] == top; });
        break;
    }
    case TQueueMove::Up:
        // Scanning forward lets a block of adjacent moving rows pass the same unmoved row one
        // after another. For 4 rows with {2,3} moving, the order becomes 0,2,3,1. A moving row 0
        // has nothing above it and stays where it is.
        for (size_t at = 1; at < order.size(); ++at)
            if (moving[size_t(order[at])] && !moving[size_t(order[at - 1])])
                std::swap(order[at], order[at - 1]);
        break;
    case TQueueMove::Down:
        // This mirrors Up, scanning from the end, so a block moves down past the one unmoved row
        // below it.
        for (size_t at = order.size(); at-- > 1;)
            if (moving[size_t(order[at - 1])] && !moving[size_t(order[at])])
                std::swap(order[at], order[at - 1]);
        break;
    }
    return order;
}

bool WorkerOver(TZumoUpDownThread& AWorker) {
    if (IsLiveStreamState(AWorker.State()))
        return false;
    // A worker that never started is over as soon as its state is final, for example one cancelled
    // while waiting.
    if (!AWorker.Started())
        return true;
    if (!AWorker.isFinished())
        return false; // the state is final, but the worker is still cleaning up
    AWorker.wait();   // returns at once; orders the worker's last writes before our reads
    return true;
}

TQueueRow QueueRowOf(const TZumoUpDownThread& AWorker, bool AOver) {
    TQueueRow row;
    row.Type = AWorker.StreamType();
    if (AOver)
        row.Phase = TQueuePhase::Over;
    else if (AWorker.Paused())
        row.Phase = TQueuePhase::Paused;
    else if (AWorker.State() == ptWait && !AWorker.Started())
        row.Phase = TQueuePhase::Waiting;
    else
        row.Phase = TQueuePhase::Running;
    return row;
}

} // namespace zumotransfer
