#pragma once
// Bandwidth limits: one token bucket per direction shared by every transfer of the process, and
// the timetable that says which limits are in force at which time of day.
//
// Timetable form: entries separated by spaces, each "HH:MM,LIMIT" (a single LIMIT alone means
// all day). LIMIT is "off", a rate for both directions, or "UP:DOWN" with either side "off".
// A rate is a number with an optional unit: B (bytes), k or K (KiB, the default), M (MiB),
// G (GiB), per second; fractions are allowed ("1.5M"). The entry in force is the last one whose
// time has come today; before the first, the day's last entry still holds.
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

// Bytes per second for each direction; 0 means no limit.
struct TBandwidthRate {
    qint64 Up = 0;
    qint64 Down = 0;
    bool operator==(const TBandwidthRate&) const = default;
    bool IsOff() const { return Up == 0 && Down == 0; }
};

struct TBandwidthEntry {
    int Minute = 0; // minutes after midnight, 0 to 1439
    TBandwidthRate Rate;
    bool operator==(const TBandwidthEntry&) const = default;
};

// Entries in order of their time; empty means no limit at any time.
using TBandwidthSchedule = std::vector<TBandwidthEntry>;

// Reads a timetable (see above); blank text is an empty timetable. False with the reason in
// AError (naming the entry at fault) when the text is not of that form.
bool ParseBandwidthSchedule(const QString& AText, TBandwidthSchedule& ASchedule, QString& AError);
// The limits in force at AMinute (minutes after midnight).
TBandwidthRate BandwidthRateAt(const TBandwidthSchedule& ASchedule, int AMinute);
// A rate for the user: "512 KiB/s", "10 MiB/s", "1.5 MiB/s", "900 B/s".
QString BandwidthRateText(qint64 ABytesPerSecond);

// A token bucket on a steady clock: the rate's bytes flow in every second, up to a store of half
// a second's (at least 64 KiB), so that takers that come late (a busy machine) catch up; a fresh
// limit starts empty. Thread-safe.
class TTokenBucket {
public:
    using TClock = std::function<std::chrono::nanoseconds()>;
    // AClock: a steady clock (the default: std::chrono::steady_clock).
    explicit TTokenBucket(TClock AClock = {});

    // 0: no limit. The tokens saved (or owed) are kept, cut to the new burst.
    void SetRate(qint64 ABytesPerSecond);
    qint64 Rate() const;

    // For bytes that come in pieces the taker cannot split (a received block): true when there
    // is any token, and then all of ABytes are taken, the bucket going into debt for the rest;
    // false when the bucket is empty or owes (nothing is taken).
    bool TakeWhole(qint64 ABytes);
    // For bytes the taker may cut (a block to send): how many of AWanted may go now (0 while the
    // bucket is empty or owes), taken from the bucket.
    qint64 TakeUpTo(qint64 AWanted);
    // How long until a token is there again (zero: now, or no limit).
    std::chrono::nanoseconds Delay();

private:
    void RefillLocked();
    qint64 BurstLocked() const;

    mutable std::mutex FMutex;
    TClock FClock;
    qint64 FRate = 0;
    double FTokens = 0; // below zero: owed
    std::chrono::nanoseconds FLast{0};
};

// The process's limits: the two buckets and the timetable that sets their rates. A new
// timetable takes effect at once; the time of day is looked at again every 250 ms while bytes
// move, so a switch in the timetable reaches running transfers within a second.
class TBandwidthLimiter {
public:
    // Minutes after midnight, local time (the default: the system clock).
    using TMinuteClock = std::function<int()>;
    explicit TBandwidthLimiter(TTokenBucket::TClock AClock = {}, TMinuteClock AMinuteClock = {});

    void SetSchedule(TBandwidthSchedule ASchedule);
    TBandwidthSchedule Schedule() const;
    // The limits in force now.
    TBandwidthRate InForce();

    TTokenBucket& Up();
    TTokenBucket& Down();

private:
    void RefreshLocked(bool AForce);

    mutable std::mutex FMutex;
    TTokenBucket::TClock FClock;
    TMinuteClock FMinuteClock;
    TBandwidthSchedule FSchedule;
    TBandwidthRate FInForce;
    std::chrono::nanoseconds FChecked{-1};
    TTokenBucket FUp;
    TTokenBucket FDown;
};

// The one limiter every transfer of this process shares.
TBandwidthLimiter& Bandwidth();
