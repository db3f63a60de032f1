#pragma once
// The start rule of a transfer queue, one rule for the window's stream list and the command
// line's queue alike: at most "MaxDownload" downloads and "MaxUpload" uploads run at once,
// waiting rows start in list order, server-side transfers start at once. The rule only decides;
// the owner of the rows reads its workers and starts the ones picked, its own way.
#include "transfer/ZumoUpDownThread.h"

#include <vector>

namespace zumotransfer {

// Where one row of a queue stands.
enum class TQueuePhase : std::uint8_t {
    Waiting, // not started yet; the queue starts it when there is room
    Running, // started and not over (its thread may still be ending)
    Paused,  // held by Pause: neither started nor counted as running
    Over     // its state is final and its thread, when it ran, has ended
};

struct TQueueRow {
    TZumoStreamType Type = psDownload;
    TQueuePhase Phase = TQueuePhase::Waiting;
};

// One step of the queue: the rows to start, in list order, and the counts once they run.
struct TQueuePlan {
    std::vector<int> Start;
    int WaitingDownloads = 0;
    int RunningDownloads = 0;
    int WaitingUploads = 0;
    int RunningUploads = 0;
    int LiveTransfers = 0; // server-side transfers not over
    int Paused = 0;
    bool AnyLive() const {
        return WaitingDownloads + RunningDownloads + WaitingUploads + RunningUploads +
                   LiveTransfers >
               0;
    }
};

class TTransferQueueRule {
public:
    // Limits below 1 count as 1, so that the queue always moves.
    TTransferQueueRule(int AMaxDownload, int AMaxUpload);
    int MaxDownload() const { return FMaxDownload; }
    int MaxUpload() const { return FMaxUpload; }

    TQueuePlan Plan(const std::vector<TQueueRow>& ARows) const;

private:
    int FMaxDownload;
    int FMaxUpload;
};

// The automatic retries of the queue: a transfer whose failure may heal (the connection, the
// service's 5xx) is tried again after 5 s, 10 s, 20 s and so on, doubling up to 5 minutes, each
// wait a fifth longer or shorter at random so that many rows failed together do not all come
// back at once; at most MaxRetries times ("AutoRetry" of the settings; 0: never).
struct TRetryRule {
    static constexpr int kDefaultRetries = 5;
    static constexpr qint64 kFirstWaitMs = 5000;
    static constexpr qint64 kLongestWaitMs = 300000;

    int MaxRetries = kDefaultRetries;

    // Whether AWorker, over, is to be tried again after ARetries automatic retries so far.
    bool Wanted(const TZumoUpDownThread& AWorker, int ARetries) const;
    // The wait before automatic retry number ARetry (1 for the first); AJitter, from -1 to 1,
    // moves it by up to a fifth.
    static qint64 WaitMs(int ARetry, double AJitter);
    // WaitMs with a jitter drawn at random.
    static qint64 RandomWaitMs(int ARetry);
};

// Moving rows of a queue (which starts its rows in list order): to the top, one place up, one
// place down, to the bottom.
enum class TQueueMove : std::uint8_t { Top, Up, Down, Bottom };

// The order of ACount rows after AMoving (row indices) move by AMove, as the old index of each
// new position. Moved rows keep their order among themselves; a row moving up or down passes
// one row that does not move, and stops at the end it reaches. Indices out of range are left out.
std::vector<int> ReorderedRows(int ACount, const std::vector<int>& AMoving, TQueueMove AMove);

// Whether AWorker is over for good: its state is final and its thread, when it ran, has ended,
// so that its end time and numbers are complete. Polling thread only.
bool WorkerOver(TZumoUpDownThread& AWorker);
// The row of AWorker, whose being over (WorkerOver) the caller has just read.
TQueueRow QueueRowOf(const TZumoUpDownThread& AWorker, bool AOver);

} // namespace zumotransfer
