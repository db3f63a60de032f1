#pragma once
// The texts of one transfer as a transfer queue shows them: sessions, size, remaining time or
// average rate, and the state. Made from one reading of a worker's public numbers, so that a row
// never mixes two moments. The window's stream list and the command line share them.
#include "transfer/ZumoUpDownThread.h"

#include <QString>

// A worker's public numbers, each read once.
struct TStreamNumbers {
    TZumoStreamState State = ptWait;
    qint64 TotalSize = -1;
    qint64 DoneSize = 0;
    int SessionCount = 0;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    quint32 StreamStartTickCount = 0;
    quint32 StreamEndTickCount = 0;
    bool TransferContinueProgress = false;
    bool Paused = false; // held by Pause while live
};

TStreamNumbers StreamNumbersOf(const TZumoUpDownThread& AWorker);

// The state texts and the seconds word. "Work" takes the percentage for "%d", "Done" the
// duration for "%s"; "%%" is a percent sign.
struct TStreamStateTexts {
    QString Wait = QStringLiteral("Wait");
    QString BeforeWork = QStringLiteral("Before Work");
    QString Work = QStringLiteral("%d %%");
    QString AfterWork = QStringLiteral("After Wait");
    QString Done = QStringLiteral("Done[%s]");
    QString DoneSimple = QStringLiteral("Done");
    QString Cancel = QStringLiteral("Cancel");
    QString Error = QStringLiteral("Error");
    QString TransferCheckError = QStringLiteral("No Monitor");
    QString Sec = QStringLiteral("sec");
    // In place of the remaining time once every byte has moved and the work is not over yet
    // (the service's answer to an upload, the last steps of a transfer).
    QString Finishing = QStringLiteral("Finishing");
    // A live transfer held by Pause, in place of its state.
    QString Paused = QStringLiteral("Paused");
    // A failed transfer that is tried again by itself: the wait left for "%s".
    QString RetryIn = QStringLiteral("Retry in %s");
};

struct TStreamRowTexts {
    QString Connection; // sessions moving bytes, empty when none
    QString Size;
    // Remaining time while bytes move, "Finishing" once they all have, the average rate when done.
    QString TimeRate;
    QString State;
};

// The time-or-rate text of a failed row that is tried again in AMsecs.
QString RetryCountdownText(qint64 AMsecs, const TStreamStateTexts& ATexts = {});

// The texts at tick ANowTick (the transfer workers' millisecond tick); the built-in English
// state texts unless others are given.
TStreamRowTexts StreamRowTexts(const TStreamNumbers& ANumbers, quint32 ANowTick,
                               const TStreamStateTexts& ATexts = {});
