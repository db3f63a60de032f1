#pragma once
// Time for the transfer workers: the 32-bit millisecond tick, and the intervals the workers wait
// (retry waits, polling). The intervals keep their documented values; a test run may shorten
// them all by one factor, ZUMO_TIME_SCALE in the environment (a number above 0 and at most 1),
// read once.
#include <QtGlobal>
#include <functional>

namespace zumotransfer {

// Milliseconds of a steady clock, cut to 32 bits (wraps after about 49 days).
quint32 TickCount();
// Milliseconds from AFrom to now on that tick, across a wrap.
quint32 TicksSince(quint32 AFrom);

// The factor applied to every interval (1 unless a test run set one).
double TimeScale();
// AMsecs as it is waited for in this run; at least 1 for a positive interval.
int ScaledMs(int AMsecs);

// Sees every retry wait a worker asks for, in its documented (unscaled) milliseconds, on the
// worker's thread. For tests that check the waits; empty by default.
using TRetryWaitHook = std::function<void(int AMsecs)>;
void SetRetryWaitHook(TRetryWaitHook AHook);
void NoteRetryWait(int AMsecs);

} // namespace zumotransfer
