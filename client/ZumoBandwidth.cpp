/*
 * Parses the bandwidth timetable into entries sorted by minute and picks the rate in force at a
 * minute of the day. It also formats rates for the user and meters bytes through token buckets. A
 * bucket refills lazily from the clock time elapsed at each call, so no timer runs.
 * TBandwidthLimiter holds the timetable and one bucket per direction. Each call to Up, Down or
 * InForce reads the minute of day again, at most every 250 ms, and passes a changed rate to both
 * buckets through SetRate while the limiter's mutex is held. Bandwidth() gives the single
 * process-wide limiter.
 */
#include "client/ZumoBandwidth.h"

#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
constexpr qint64 kGiB = 1024 * kMiB;
// Far above any link, and far below an overflow of the bucket's arithmetic.
constexpr qint64 kMaxRate = 1024 * kGiB;
// The floor of the bucket's store. At 16 KiB/s half a second is 8 KiB, so the store is 64 KiB.
constexpr qint64 kMinBurst = 64 * kKiB;
constexpr auto kRecheck = std::chrono::milliseconds(250);

// Only differences of this value are used, so the steady clock's epoch does not matter.
std::chrono::nanoseconds SteadyNow() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

int LocalMinute() {
    const QTime now = QTime::currentTime();
    return now.hour() * 60 + now.minute();
}

// One rate: "off", or a positive number with an optional unit.
bool ParseRate(const QString& AText, qint64& ARate, QString& AError) {
    if (AText.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        ARate = 0;
        return true;
    }
    // Digits with an optional fraction and at most one unit letter. Signs, spaces and exponents do
    // not match.
    static const QRegularExpression form(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)([BkKMG]?)$"));
    const QRegularExpressionMatch match = form.match(AText);
    if (!match.hasMatch()) {
        AError = QStringLiteral("\"%1\" is not a rate (a number with B, k, M or G, or \"off\")")
                     .arg(AText);
        return false;
    }
    const QString unit = match.captured(2);
    // Any unit other than B, M or G (k, K or none) counts as KiB. For example, "1.5M" gives 1.5 ×
    // 1048576 = 1572864.
    const qint64 factor = unit == u"B" ? 1 : unit == u"M" ? kMiB : unit == u"G" ? kGiB : kKiB;
    const double bytes = match.captured(1).toDouble() * double(factor);
    // The check runs on the double before conversion, which keeps llround within range.
    if (bytes > double(kMaxRate)) {
        AError = QStringLiteral("\"%1\" is too large a rate").arg(AText);
        return false;
    }
    ARate = qint64(std::llround(bytes));
    // Rates that round to zero bytes are refused; for example, "0.0004B" gives 0.
    if (ARate < 1) {
        AError = QStringLiteral("\"%1\" is no rate; write \"off\" for no limit").arg(AText);
        return false;
    }
    return true;
}

// "RATE" for both directions or "UP:DOWN".
bool ParseLimit(const QString& AText, TBandwidthRate& ARate, QString& AError) {
    // "512:off" gives Up 524288 and Down 0. An empty side, as in ":", fails in ParseRate.
    const QStringList sides = AText.split(u':');
    if (sides.size() > 2) {
        AError = QStringLiteral("\"%1\" has more than UP:DOWN").arg(AText);
        return false;
    }
    if (!ParseRate(sides.first(), ARate.Up, AError))
        return false;
    if (sides.size() == 1) {
        ARate.Down = ARate.Up;
        return true;
    }
    return ParseRate(sides.last(), ARate.Down, AError);
}

// "HH:MM" from 00:00 to 23:59.
bool ParseMinute(const QString& AText, int& AMinute) {
    // Two digits on each side are required, so "9:00" is refused.
    static const QRegularExpression form(QStringLiteral("^([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(AText);
    if (!match.hasMatch())
        return false;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return false;
    AMinute = hour * 60 + minute;
    return true;
}

} // namespace

bool ParseBandwidthSchedule(const QString& AText, TBandwidthSchedule& ASchedule, QString& AError) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Blank text gives no words: the loop is skipped and an empty timetable is returned with true.
    const QStringList words = AText.split(spaces, Qt::SkipEmptyParts);
    TBandwidthSchedule schedule;
    // A single word without a comma becomes one entry at minute 0. For example, "2M" gives {0,
    // {2097152, 2097152}}.
    if (words.size() == 1 && !words.first().contains(u',')) {
        TBandwidthRate rate;
        if (!ParseLimit(words.first(), rate, AError))
            return false;
        ASchedule = {{0, rate}};
        return true;
    }
    for (const QString& word : words) {
        // The split is at the first comma, so "08:00,1M:off" has the limit "1M:off".
        const qsizetype comma = word.indexOf(u',');
        if (comma < 0) {
            AError = QStringLiteral("\"%1\": each entry of a timetable is HH:MM,LIMIT").arg(word);
            return false;
        }
        TBandwidthEntry entry;
        if (!ParseMinute(word.left(comma), entry.Minute)) {
            AError = QStringLiteral("\"%1\": \"%2\" is not a time from 00:00 to 23:59")
                         .arg(word, word.left(comma));
            return false;
        }
        QString why;
        if (!ParseLimit(word.mid(comma + 1), entry.Rate, why)) {
            AError = QStringLiteral("\"%1\": %2").arg(word, why);
            return false;
        }
        const bool taken = std::any_of(schedule.begin(), schedule.end(), [&](const auto& AOther) {
            return AOther.Minute == entry.Minute;
        });
        if (taken) {
            AError = QStringLiteral("\"%1\": the time %2 comes twice").arg(word, word.left(comma));
            return false;
        }
        schedule.push_back(entry);
    }
    // Sorting lets BandwidthRateAt's forward scan end on the latest entry that has passed.
    std::sort(schedule.begin(), schedule.end(),
              [](const auto& A, const auto& B) { return A.Minute < B.Minute; });
    ASchedule = std::move(schedule);
    return true;
}

TBandwidthRate BandwidthRateAt(const TBandwidthSchedule& ASchedule, int AMinute) {
    if (ASchedule.empty())
        return {};
    // Before the day's first entry the last one of the day before still holds.
    TBandwidthRate rate = ASchedule.back().Rate;
    // With entries at 08:00 (A) and 18:00 (B), minute 420 (07:00) matches none and keeps B, while
    // 720 (12:00) gives A.
    for (const TBandwidthEntry& entry : ASchedule)
        if (entry.Minute <= AMinute)
            rate = entry.Rate;
    return rate;
}

// The largest unit the rate reaches is chosen, with four significant digits. For example, 1572864
// gives "1.5 MiB/s", and 900 gives "900 B/s".
QString BandwidthRateText(qint64 ABytesPerSecond) {
    const auto scaled = [&](qint64 AUnit, const char* AName) {
        const double value = double(ABytesPerSecond) / double(AUnit);
        return QStringLiteral("%1 %2/s").arg(QString::number(value, 'g', 4), QLatin1String(AName));
    };
    if (ABytesPerSecond >= kGiB)
        return scaled(kGiB, "GiB");
    if (ABytesPerSecond >= kMiB)
        return scaled(kMiB, "MiB");
    if (ABytesPerSecond >= kKiB)
        return scaled(kKiB, "KiB");
    return QStringLiteral("%1 B/s").arg(ABytesPerSecond);
}

// Setting FLast here makes the first refill count from construction.
TTokenBucket::TTokenBucket(TClock AClock) : FClock(AClock ? std::move(AClock) : SteadyNow) {
    FLast = FClock();
}

qint64 TTokenBucket::BurstLocked() const {
    return std::max(FRate / 2, kMinBurst);
}

// Tokens grow by elapsed seconds × rate, up to the store. At 1 MiB/s, 0.1 s adds 104857.6 tokens.
// FLast advances even while there is no limit, so unlimited time earns nothing later, and a debt
// is repaid by the same inflow.
void TTokenBucket::RefillLocked() {
    const std::chrono::nanoseconds now = FClock();
    const double seconds = std::chrono::duration<double>(now - FLast).count();
    FLast = now;
    if (FRate > 0 && seconds > 0)
        FTokens = std::min(FTokens + seconds * double(FRate), double(BurstLocked()));
}

void TTokenBucket::SetRate(qint64 ABytesPerSecond) {
    const std::lock_guard lock(FMutex);
    // The refill runs first, so time already passed is credited at the old rate.
    RefillLocked();
    const bool wasOff = FRate == 0;
    FRate = std::clamp<qint64>(ABytesPerSecond, 0, kMaxRate);
    if (wasOff)
        FTokens = 0; // a fresh limit starts empty: no burst above it at its start
    // A lower rate cuts the saved tokens to its store, while a debt stays as it is.
    FTokens = std::min(FTokens, double(BurstLocked()));
}

qint64 TTokenBucket::Rate() const {
    const std::lock_guard lock(FMutex);
    return FRate;
}

bool TTokenBucket::TakeWhole(qint64 ABytes) {
    const std::lock_guard lock(FMutex);
    if (FRate == 0)
        return true;
    RefillLocked();
    if (FTokens <= 0)
        return false;
    // This can go below zero: 1000 tokens minus a 65536-byte block leaves -64536.
    FTokens -= double(ABytes);
    return true;
}

qint64 TTokenBucket::TakeUpTo(qint64 AWanted) {
    const std::lock_guard lock(FMutex);
    if (FRate == 0)
        return AWanted;
    RefillLocked();
    // The grant is the whole-number part of the tokens, so 0.7 tokens grants nothing.
    if (FTokens < 1)
        return 0;
    const qint64 granted = std::min<qint64>(AWanted, qint64(FTokens));
    FTokens -= double(granted);
    return granted;
}

std::chrono::nanoseconds TTokenBucket::Delay() {
    const std::lock_guard lock(FMutex);
    if (FRate == 0)
        return {};
    RefillLocked();
    if (FTokens >= 1)
        return {};
    // This is the time for the tokens to reach 1. From -64536 at 65536 B/s that is 64537 / 65536 ≈
    // 0.985 s, rounded up to whole nanoseconds.
    const double seconds = (1 - FTokens) / double(FRate);
    return std::chrono::nanoseconds(qint64(std::ceil(seconds * 1e9)));
}

// Each bucket receives AClock as given and falls back to the steady clock itself when it is empty.
TBandwidthLimiter::TBandwidthLimiter(TTokenBucket::TClock AClock, TMinuteClock AMinuteClock)
    : FClock(AClock ? AClock : SteadyNow),
      FMinuteClock(AMinuteClock ? std::move(AMinuteClock) : LocalMinute), FUp(AClock),
      FDown(AClock) {}

// FChecked at -1 means never checked. An unchanged rate leaves the buckets alone, keeping their
// saved tokens. A forced refresh always sets both rates.
void TBandwidthLimiter::RefreshLocked(bool AForce) {
    const std::chrono::nanoseconds now = FClock();
    if (!AForce && FChecked.count() >= 0 && now - FChecked < kRecheck)
        return;
    FChecked = now;
    const TBandwidthRate rate = BandwidthRateAt(FSchedule, FMinuteClock());
    if (!AForce && rate == FInForce)
        return;
    FInForce = rate;
    FUp.SetRate(rate.Up);
    FDown.SetRate(rate.Down);
}

void TBandwidthLimiter::SetSchedule(TBandwidthSchedule ASchedule) {
    const std::lock_guard lock(FMutex);
    FSchedule = std::move(ASchedule);
    RefreshLocked(true);
}

TBandwidthSchedule TBandwidthLimiter::Schedule() const {
    const std::lock_guard lock(FMutex);
    return FSchedule;
}

TBandwidthRate TBandwidthLimiter::InForce() {
    const std::lock_guard lock(FMutex);
    RefreshLocked(false);
    return FInForce;
}

// The reference outlives the limiter's lock, because the bucket guards itself with its own mutex.
TTokenBucket& TBandwidthLimiter::Up() {
    const std::lock_guard lock(FMutex);
    RefreshLocked(false);
    return FUp;
}

TTokenBucket& TBandwidthLimiter::Down() {
    const std::lock_guard lock(FMutex);
    RefreshLocked(false);
    return FDown;
}

// Built on first use, with the default clocks.
TBandwidthLimiter& Bandwidth() {
    static TBandwidthLimiter limiter;
    return limiter;
}
