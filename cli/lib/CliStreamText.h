#pragma once
// The texts of one transfer as the program's transfer queue shows them: sessions, size, remaining
// time or average rate, and the state. Made from one reading of a worker's public numbers, so that
// a line never mixes two moments.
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
};

TStreamNumbers StreamNumbersOf(const TZumoUpDownThread& AWorker);

struct TStreamRowTexts {
    QString Connection; // sessions moving bytes, empty when none
    QString Size;
    QString TimeRate; // remaining time while bytes move, the average rate when done
    QString State;
};

// The texts at tick ANowTick (the transfer workers' millisecond tick).
TStreamRowTexts StreamRowTexts(const TStreamNumbers& ANumbers, quint32 ANowTick);

// The built-in English state texts and the seconds word.
namespace clitext {
inline const QString StrWait = QStringLiteral("Wait");
inline const QString StrBeforeWork = QStringLiteral("Before Work");
inline const QString StrWork = QStringLiteral("%d %%");
inline const QString StrAfterWork = QStringLiteral("After Wait");
inline const QString StrDone = QStringLiteral("Done[%s]");
inline const QString StrDoneSimple = QStringLiteral("Done");
inline const QString StrCancel = QStringLiteral("Cancel");
inline const QString StrError = QStringLiteral("Error");
inline const QString StrTransferCheckError = QStringLiteral("No Monitor");
inline const QString SecString = QStringLiteral("sec");
} // namespace clitext
