#include "common/DateTime.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <ctime>
#include <mutex>

namespace {

const QDateTime& Epoch() {
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return epoch;
}

// The locale's date separator, taken from its short date format ("/" without a locale, whose
// short form spells the month out).
QChar LocaleDateSeparator() {
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return u'/';
    const QString fmt = locale.dateFormat(QLocale::ShortFormat);
    for (QChar c : fmt)
        if (!c.isLetter() && c != u'\'')
            return c;
    return u'/';
}

QChar LocaleTimeSeparator() {
    const QString fmt = QLocale().timeFormat(QLocale::ShortFormat);
    for (QChar c : fmt)
        if (!c.isLetter() && c != u'\'')
            return c;
    return u':';
}

// The locale's long time format without a zone name: saved times carry none.
QString LocaleLongTimeFormat() {
    QString fmt = QLocale().timeFormat(QLocale::LongFormat);
    fmt.remove(u't');
    return fmt.trimmed();
}

} // namespace

qint64 DateTimeToMSecs(TDateTime AValue) {
    return std::llround(AValue * MSecsPerDay);
}

TDateTime MSecsToDateTime(qint64 AMSecs) {
    return double(AMSecs) / MSecsPerDay;
}

QDateTime DateTimeToQDateTime(TDateTime AValue) {
    return Epoch().addMSecs(DateTimeToMSecs(AValue));
}

TDateTime QDateTimeToDateTime(const QDateTime& AValue) {
    // Take the wall-clock reading in the value's own zone and count from the epoch as if UTC.
    const QDateTime wall(AValue.date(), AValue.time(), Qt::UTC);
    return MSecsToDateTime(Epoch().msecsTo(wall));
}

namespace {

// The local zone's offset from UTC in seconds at the moment ASecs; false when the C library
// cannot tell. The zone is the one the C library last read: Qt's conversions to and from local
// time check the zone file under a process-wide lock on every call, which the threads of a
// folder of small files (asking several times per file) queued on. Qt's own conversions
// elsewhere read it again.
bool LocalOffsetAt(qint64 ASecs, qint64& varOffset) {
    static std::once_flag once;
    std::call_once(once, [] { ::tzset(); });
    const time_t secs = time_t(ASecs);
    tm local{};
    if (qint64(secs) != ASecs || !::localtime_r(&secs, &local))
        return false;
    varOffset = qint64(local.tm_gmtoff);
    return true;
}

} // namespace

TDateTime UnixToLocalDateTime(qint64 ASecs, int AMSecs) {
    qint64 offset = 0;
    if (!LocalOffsetAt(ASecs, offset))
        return QDateTimeToDateTime(
            QDateTime::fromMSecsSinceEpoch(ASecs * 1000 + AMSecs, Qt::LocalTime));
    return UnixDateDelta + MSecsToDateTime((ASecs + offset) * 1000 + AMSecs);
}

qint64 LocalDateTimeToUnixMSecs(TDateTime AValue) {
    // The wall-clock reading counted as if it were UTC, then moved by the offset in force at the
    // moment it names: the offset at the reading taken as UTC first (which lies within a day of
    // it), then the offset at the moment that gives.
    const qint64 wall = DateTimeToMSecs(AValue) - DateTimeToMSecs(UnixDateDelta);
    const qint64 wallSecs = wall >= 0 ? wall / 1000 : -((-wall + 999) / 1000);
    qint64 first = 0, second = 0;
    if (!LocalOffsetAt(wallSecs, first) || !LocalOffsetAt(wallSecs - first, second)) {
        const QDateTime reading = DateTimeToQDateTime(AValue);
        return QDateTime(reading.date(), reading.time(), Qt::LocalTime).toMSecsSinceEpoch();
    }
    return wall - 1000 * second;
}

TDateTime Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return UnixToLocalDateTime(now.tv_sec, int(now.tv_nsec / 1000000));
}

QString DateTimeToFixedStr(TDateTime AValue) {
    const QDateTime dt = DateTimeToQDateTime(AValue);
    if (dt.time() == QTime(0, 0))
        return dt.toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool TryStrToDateTime(const QString& AText, TDateTime& AResult) {
    const QString text = AText.trimmed();
    if (text.isEmpty())
        return false;
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (!dt.isValid()) {
        const QLocale loc;
        const QString dateFmt = loc.dateFormat(QLocale::ShortFormat);
        dt = loc.toDateTime(text, dateFmt + u' ' + LocaleLongTimeFormat());
        if (!dt.isValid()) {
            const QDate d = loc.toDate(text, dateFmt);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
    }
    if (!dt.isValid())
        return false;
    AResult = QDateTimeToDateTime(dt);
    return true;
}

QString FormatDateTime(const QString& AFormat, TDateTime AValue) {
    const QDateTime dt = DateTimeToQDateTime(AValue);
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    const int n = AFormat.size();
    auto run = [&](int i, QChar c) {
        int k = i;
        while (k < n && AFormat[k].toLower() == c)
            ++k;
        return k - i;
    };
    for (int i = 0; i < n;) {
        const QChar c = AFormat[i].toLower();
        const int len = run(i, c);
        auto num = [](int v, int width) { return QString::number(v).rightJustified(width, u'0'); };
        if (c == u'h') {
            out += len >= 2 ? num(t.hour(), 2) : QString::number(t.hour());
            i += std::min(len, 2);
        } else if (c == u'n') {
            out += len >= 2 ? num(t.minute(), 2) : QString::number(t.minute());
            i += std::min(len, 2);
        } else if (c == u's') {
            out += len >= 2 ? num(t.second(), 2) : QString::number(t.second());
            i += std::min(len, 2);
        } else if (c == u'z') {
            out += len >= 3 ? num(t.msec(), 3) : QString::number(t.msec());
            i += len >= 3 ? 3 : 1;
        } else if (c == u'm') {
            out += len >= 2 ? num(d.month(), 2) : QString::number(d.month());
            i += std::min(len, 2);
        } else if (c == u'd') {
            out += len >= 2 ? num(d.day(), 2) : QString::number(d.day());
            i += std::min(len, 2);
        } else if (c == u'y') {
            out += len >= 4 ? num(d.year(), 4) : num(d.year() % 100, 2);
            i += len >= 4 ? 4 : std::min(len, 2);
        } else if (AFormat[i] == u'/') {
            out += LocaleDateSeparator();
            ++i;
        } else if (AFormat[i] == u':') {
            out += LocaleTimeSeparator();
            ++i;
        } else {
            out += AFormat[i];
            ++i;
        }
    }
    return out;
}

double GetTimeZoneBias(const QTimeZone& AZone) {
    return AZone.standardTimeOffset(QDateTime::currentDateTimeUtc()) / SecsPerDay;
}

double GetTimeZoneBias() {
    return GetTimeZoneBias(QTimeZone::systemTimeZone());
}

QString ShortDateTime(TDateTime AValue, TDateTime AReference, bool AEmptyIfNone,
                      const QString& ASameDay, const QString& ASameYear, const QString& AOther) {
    if (AEmptyIfNone && AValue <= 0)
        return QString();
    const TDateTime reference = AReference > 0 ? AReference : Now();
    const QDate day = DateTimeToQDateTime(AValue).date();
    const QDate refDay = DateTimeToQDateTime(reference).date();
    if (day == refDay)
        return FormatDateTime(ASameDay, AValue);
    if (day.year() == refDay.year())
        return FormatDateTime(ASameYear, AValue);
    return FormatDateTime(AOther, AValue);
}
