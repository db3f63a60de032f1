/*
 * Keeps named transfer workers in rows. Add refuses a worker whose transfer is already on its way
 * in another row. Run first shows every row waiting. It then loops every 20 ms: it notes Ctrl-C
 * once and cancels, marks ended workers, starts the ones the rule plans, and reports each state
 * change. It redraws the running rows each second until all rows are over, then counts the
 * outcomes. A worker's finished signal wakes the wait, so an ending is taken up at once.
 */
#include "cli/lib/CliTransferQueue.h"

#include "transfer/ZumoOnItsWay.h"
#include "transfer/ZumoTransferQueue.h"
#include "transfer/ZumoTransferTime.h"

namespace {
// How often the queue looks at the workers (to start the next one without delay) and how often
// a terminal's block is redrawn.
constexpr int kPollMs = 20;
constexpr quint32 kDrawMs = 1000;
} // namespace

TCliTransferQueue::TCliTransferQueue(int AMaxDownload, int AMaxUpload)
    : FRule(AMaxDownload, AMaxUpload) {}

TCliTransferQueue::~TCliTransferQueue() {
    // Live workers are cancelled before the rows go, so destroying the rows waits only for
    // cancelled threads, not for whole transfers.
    CancelAll();
    FRows.clear(); // each worker waits for its thread
}

// On a refusal the worker is destroyed with the unique_ptr, and nothing is added.
bool TCliTransferQueue::Add(const QString& AName, std::unique_ptr<TZumoUpDownThread> AWorker) {
    for (const TRow& row : FRows)
        if (zumotransfer::TransferOnItsWay(*row.Worker, *AWorker))
            return false;
    // The end of a worker is taken up at once, not at the next look (the last one's ends the
    // command).
    QObject::connect(AWorker.get(), &QThread::finished, [] { TCliInterrupt::Wake(); });
    FRows.push_back(TRow{AName, std::move(AWorker)});
    return true;
}

void TCliTransferQueue::StartWaiting() {
    std::vector<zumotransfer::TQueueRow> queue;
    queue.reserve(FRows.size());
    for (const TRow& row : FRows)
        queue.push_back(zumotransfer::QueueRowOf(*row.Worker, row.Over));
    // Plan gets each row's current state and whether it is over; the indices it returns point into
    // FRows. Each chosen worker starts with SIGINT and SIGTERM blocked, so its thread never
    // receives them.
    for (int index : FRule.Plan(queue).Start) {
        TZumoUpDownThread& worker = *FRows[size_t(index)].Worker;
        TCliInterrupt::StartBlocked([&worker] { worker.start(); });
    }
}

void TCliTransferQueue::CancelAll() {
    for (TRow& row : FRows)
        if (IsLiveStreamState(row.Worker->State()))
            row.Worker->Cancel();
}

TCliQueueResult TCliTransferQueue::Run(TCliTransferView& AView, TCliInterrupt& AInterrupt) {
    TCliQueueResult result;
    // Every transfer is shown waiting before the first one starts.
    for (TRow& row : FRows) {
        const TStreamNumbers numbers = StreamNumbersOf(*row.Worker);
        row.Shown = int(numbers.State);
        AView.StateChanged({row.Name, StreamRowTexts(numbers, 0)}, false);
    }
    // Setting lastDraw one period back makes the first pass draw at once. Unsigned subtraction
    // still gives the elapsed time when the tick wraps.
    quint32 lastDraw = zumotransfer::TickCount() - kDrawMs;
    for (;;) {
        // The interrupt is handled only once; after it, no waiting worker is started.
        if (!result.Interrupted && AInterrupt.Interrupted()) {
            result.Interrupted = true;
            CancelAll();
            AView.Note(QStringLiteral("Interrupted: cancelling the transfers"));
        }
        for (TRow& row : FRows)
            if (!row.Over)
                row.Over = zumotransfer::WorkerOver(*row.Worker);
        if (!result.Interrupted)
            StartWaiting();

        const quint32 now = zumotransfer::TickCount();
        std::vector<TCliRowView> running;
        int waiting = 0;
        bool allOver = true;
        for (TRow& row : FRows) {
            const TStreamNumbers numbers = StreamNumbersOf(*row.Worker);
            // A final state is shown once the worker has ended, with its end time.
            const bool showable = row.Over || IsLiveStreamState(numbers.State);
            // Shown holds the last state reported, so each state is reported once. A final state
            // waits until the row is over, so its texts carry the end time.
            if (showable && row.Shown != int(numbers.State)) {
                row.Shown = int(numbers.State);
                AView.StateChanged({row.Name, StreamRowTexts(numbers, now)}, row.Over);
            }
            if (row.Over)
                continue;
            allOver = false;
            if (row.Worker->Started())
                running.push_back({row.Name, StreamRowTexts(numbers, now)});
            else
                ++waiting;
        }
        if (allOver)
            break;
        if (now - lastDraw >= kDrawMs) {
            AView.Draw(running, waiting);
            lastDraw = now;
        }
        AInterrupt.Wait(kPollMs);
    }

    // Every row is over here: ptDone counts as done, ptCancel as cancelled, and any other state as
    // failed. Each row that is not done adds a line with its state text.
    for (const TRow& row : FRows) {
        const TZumoStreamState state = row.Worker->State();
        if (state == ptDone) {
            ++result.Done;
            continue;
        }
        if (state == ptCancel)
            ++result.Cancelled;
        else
            ++result.Failed;
        QString line =
            row.Name + QStringLiteral(": ") + StreamRowTexts(StreamNumbersOf(*row.Worker), 0).State;
        // Only a worker in the error state adds its failure text.
        const QString failure = state == ptError ? row.Worker->Failure() : QString();
        if (!failure.isEmpty())
            line += QStringLiteral(": ") + failure;
        result.Unfinished << line;
    }
    AView.Summary(result.Done, result.Failed, result.Cancelled);
    return result;
}
