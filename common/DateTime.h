#pragma once
// Date-times are doubles counting days since 1899-12-30 00:00, the time of day as the fraction.
// Settings spans and saved strings keep this form; these helpers convert to and from Qt.
#include <QDateTime>
#include <QString>
#include <QTimeZone>

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;
// 1970-01-01 00:00 as a date-time.
constexpr TDateTime UnixDateDelta = 25569.0;

// The date-time as a wall-clock QDateTime (the value carries no zone; it is read as UTC so that
// no daylight-saving gap can shift it).
QDateTime DateTimeToQDateTime(TDateTime AValue);
// The wall-clock date and time of a QDateTime as a date-time (its own zone's local reading).
TDateTime QDateTimeToDateTime(const QDateTime& AValue);
// Current local wall-clock time.
TDateTime Now();
// The local wall-clock reading of a moment given as seconds and milliseconds since 1970-01-01
// UTC.
TDateTime UnixToLocalDateTime(qint64 ASecs, int AMSecs);
// The moment, in milliseconds since 1970-01-01 UTC, at which the local wall clock reads AValue,
// in the zone that UnixToLocalDateTime uses (a reading that a change of offset skips or repeats
// takes one of the two offsets around the change).
qint64 LocalDateTimeToUnixMSecs(TDateTime AValue);
// Whole milliseconds of a date-time since 1899-12-30, rounded to the nearest.
qint64 DateTimeToMSecs(TDateTime AValue);
TDateTime MSecsToDateTime(qint64 AMSecs);

// Locale-independent text form: "yyyy-MM-dd", plus " HH:mm:ss" unless the time is midnight.
QString DateTimeToFixedStr(TDateTime AValue);
// Reads the fixed form, then the process locale's short-date / long-time form; false when
// neither parses.
bool TryStrToDateTime(const QString& AText, TDateTime& AResult);

// Formats with the letters of the program's date-time patterns: h hh nn ss zzz m mm d dd yy yyyy,
// "/" for the locale's date separator and ":" for its time separator; other characters copied.
QString FormatDateTime(const QString& AFormat, TDateTime AValue);

// Offset of local standard time from UTC as a signed fraction of a day (local minus UTC, positive
// east of Greenwich); daylight saving is not applied.
double GetTimeZoneBias();
double GetTimeZoneBias(const QTimeZone& AZone);

// Empty when AEmptyIfNone and AValue <= 0; otherwise AValue in ASameDay format when it falls on
// the reference's day, in ASameYear when in its year, else in AOther. A reference <= 0 means now.
QString ShortDateTime(TDateTime AValue, TDateTime AReference, bool AEmptyIfNone,
                      const QString& ASameDay, const QString& ASameYear, const QString& AOther);
