/*
 * Builds the display texts of a transfer row. StreamNumbersOf takes a snapshot of a worker's
 * numbers, and StreamRowTexts turns the snapshot, the current tick and a set of state texts into
 * connection count, size, time or rate, and state. A state text may hold one "%d" or "%s" that
 * Filled replaces. Times go through SecToHourMin and sizes through KByte. RetryCountdownText fills
 * the retry text with whole seconds, rounded up.
 */
#include "transfer/ZumoStreamText.h"

#include "client/ZumoItem.h"
#include "common/SizeFormat.h"

#include <climits>

namespace {

QString Seconds(qint64 ASeconds, const QString& ASec) {
    int hour = 0, minute = 0, second = 0;
    // Clamping keeps a huge or negative count from wrapping when it becomes an int.
    return SecToHourMin(int(qBound(qint64(0), ASeconds, qint64(INT_MAX))), hour, minute, second,
                        u' ' + ASec);
}

// "%d" and "%s" of a state text filled once, "%%" made "%".
QString Filled(const QString& AText, const QString& AValue) {
    QString result;
    bool filled = false;
    // Only the first "%d" or "%s" is replaced: with AValue "42", "%d%% of %d" becomes "42% of %d";
    // a lone '%' at the end is copied.
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText.at(i);
        if (c == u'%' && i + 1 < AText.size()) {
            const QChar next = AText.at(i + 1);
            if (next == u'%') {
                result += u'%';
                ++i;
                continue;
            }
            if ((next == u'd' || next == u's') && !filled) {
                result += AValue;
                filled = true;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString SizeText(const TStreamNumbers& A) {
    // With the total unknown, only the bytes so far are shown.
    if (A.TotalSize <= 0)
        return A.DoneSize > 0 ? KByte(A.DoneSize, false, false, false) : QString();
    if (A.DoneSize == A.TotalSize)
        return KByte(A.TotalSize, false, false, false);
    return KByte(A.DoneSize, false, false, false) + u'/' + KByte(A.TotalSize, false, false, false);
}

QString RemainingText(const TStreamNumbers& A, quint32 ANowTick, const QString& ASec) {
    // No estimate when the total is unknown, all bytes are in, or the progress is a
    // transfer-continue one.
    if (A.TotalSize <= 0 || A.DoneSize >= A.TotalSize || A.TransferContinueProgress)
        return QString();
    // Unsigned subtraction stays right across a wrap of the 32-bit tick count.
    const quint32 elapsed = ANowTick - A.StreamStartTickCount;
    if (elapsed <= 3000)
        return QString();
    // Integer bytes per millisecond: 5,000,000 bytes in 10,000 ms gives 500, so 5,000,000
    // remaining bytes take (5,000,000 + 499,999) / 500,000 = 10 seconds.
    const qint64 rate = A.DoneSize / qint64(elapsed); // bytes per millisecond
    if (rate <= 0)
        return QString();
    const qint64 perSecond = rate * 1000;
    return Seconds((A.TotalSize - A.DoneSize + perSecond - 1) / perSecond, ASec);
}

} // namespace

QString RetryCountdownText(qint64 AMsecs, const TStreamStateTexts& ATexts) {
    // Rounded up: 1001 ms shows as 2 seconds; a negative time shows as 0.
    return Filled(ATexts.RetryIn, Seconds((qMax<qint64>(AMsecs, 0) + 999) / 1000, ATexts.Sec));
}

TStreamNumbers StreamNumbersOf(const TZumoUpDownThread& AWorker) {
    TStreamNumbers n;
    n.State = AWorker.State();
    n.TotalSize = AWorker.TotalSize();
    n.DoneSize = AWorker.DoneSize();
    n.SessionCount = AWorker.SessionCount();
    n.StartTime = AWorker.StartTime();
    n.EndTime = AWorker.EndTime();
    n.StreamStartTickCount = AWorker.StreamStartTickCount();
    n.StreamEndTickCount = AWorker.StreamEndTickCount();
    n.TransferContinueProgress = AWorker.TransferContinueProgress();
    // A pause shows only while the state is live.
    n.Paused = AWorker.Paused() && IsLiveStreamState(n.State);
    return n;
}

TStreamRowTexts StreamRowTexts(const TStreamNumbers& A, quint32 ANowTick,
                               const TStreamStateTexts& T) {
    TStreamRowTexts texts;
    if (A.SessionCount > 0)
        texts.Connection = QString::number(A.SessionCount);
    texts.Size = SizeText(A);
    // All bytes are in but the worker still works, so the finishing text replaces the estimate.
    texts.TimeRate = A.State == ptWork && A.TotalSize > 0 && A.DoneSize >= A.TotalSize
                         ? T.Finishing
                         : RemainingText(A, ANowTick, T.Sec);
    switch (A.State) {
    case ptWait:
        texts.State = T.Wait;
        break;
    case ptBeforeWork:
        texts.State = T.BeforeWork;
        break;
    case ptWork:
        // For example 250 of 1000 bytes fills in 25.
        texts.State = A.TotalSize > 0
                          ? Filled(T.Work, QString::number(A.DoneSize * 100 / A.TotalSize))
                          : QString();
        break;
    case ptAfterWork:
        texts.State = T.AfterWork;
        break;
    case ptDone: {
        if (A.TransferContinueProgress) {
            texts.State = T.DoneSimple;
            break;
        }
        const qint64 seconds = (DateTimeToMSecs(A.EndTime) - DateTimeToMSecs(A.StartTime)) / 1000;
        texts.State = Filled(T.Done, Seconds(seconds, T.Sec));
        // Bits per second over the stream ticks: 1,000,000 bytes in 4000 ms gives 1,000,000 * 8000
        // / 4000 = 2,000,000.
        if (seconds >= 3 && A.TotalSize > 0 && A.StreamStartTickCount < A.StreamEndTickCount)
            texts.TimeRate = KByteWide(A.TotalSize * 8000 /
                                           qint64(A.StreamEndTickCount - A.StreamStartTickCount),
                                       false, false, QString(), true) +
                             QStringLiteral("bps");
        break;
    }
    case ptCancel:
        texts.State = T.Cancel;
        break;
    case ptError:
        texts.State = T.Error;
        break;
    case ptTransferCheckError:
        texts.State = T.TransferCheckError;
        break;
    }
    // A pause overrides any state text and clears the time or rate.
    if (A.Paused) {
        texts.State = T.Paused;
        texts.TimeRate.clear();
    }
    return texts;
}
