/*
 * Formats byte counts in K, M and G units, where M and G are each 1000 times the unit below rather
 * than 1024. KByte moves to the next unit once the size passes one of it, while the wide forms
 * keep the smaller unit until the size passes 100 of the next. Both use UnitCount for the whole
 * units with their rounding and Grouped for the locale's digit grouping.
 */
#include "common/SizeFormat.h"

#include <QLocale>

namespace {

constexpr qint64 UnitK = 1024;
constexpr qint64 UnitM = 1024000;
constexpr qint64 UnitG = 1024000000;

QString Grouped(qint64 AValue) {
    QLocale locale;
    // Clearing OmitGroupSeparator forces group separators even for a locale whose default omits
    // them, so 1234 becomes "1,234" under English.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(AValue);
}

// Whole units, plus one when the size is not a multiple of the rounding step (1024 bytes for K
// and M, 1024000 bytes for G).
qint64 UnitCount(qint64 ASize, qint64 AUnit) {
    // Example of the rounding: 1536 bytes in K is 1536 / 1024 = 1, and 1536 % 1024 = 512 is not
    // zero, so the count is 2, giving "2 KB".
    const qint64 step = AUnit == UnitG ? UnitM : UnitK;
    return ASize / AUnit + (ASize % step != 0 ? 1 : 0);
}

QString WideSize(qint64 ASize, bool AAllowM, bool AAllowG, const QString& AUnit, bool ASmallK,
                 bool ABinaryWords) {
    const QString i = ABinaryWords ? QStringLiteral("i") : QString();
    // The comparisons are strict, so a size of exactly 100 G is still shown in M.
    if (AAllowG && ASize > 100 * UnitG)
        return Grouped(UnitCount(ASize, UnitG)) + QStringLiteral(" G") + i + AUnit;
    if (AAllowM && ASize > 100 * UnitM)
        return Grouped(UnitCount(ASize, UnitM)) + QStringLiteral(" M") + i + AUnit;
    // Up to 102400 bytes the plain number is printed, without group separators.
    if (ASize <= 100 * UnitK)
        return QString::number(ASize) + u' ' + AUnit;
    return Grouped(UnitCount(ASize, UnitK)) +
           (ASmallK ? QStringLiteral(" k") : QStringLiteral(" K")) + i + AUnit;
}

} // namespace

QString IntToCommaStr(qint64 AValue) {
    return AValue == 0 ? QStringLiteral("0") : Grouped(AValue);
}

QString KByte(qint64 ASize, bool AAllowMB, bool AAllowGB, bool ANoSpace) {
    const QString s = ANoSpace ? QString() : QStringLiteral(" ");
    if (AAllowGB && ASize > UnitG)
        return Grouped(UnitCount(ASize, UnitG)) + s + QStringLiteral("GB");
    if (AAllowMB && ASize > UnitM)
        return Grouped(UnitCount(ASize, UnitM)) + s + QStringLiteral("MB");
    // A negative size passes none of the unit thresholds above and gives an empty string.
    if (ASize < 0)
        return QString();
    // Up to and including one K stays in bytes, so 1024 gives "1024 B".
    if (ASize <= UnitK)
        return QString::number(ASize) + s + QStringLiteral("B");
    return Grouped(UnitCount(ASize, UnitK)) + s + QStringLiteral("KB");
}

QString KByteWide(qint64 ASize, bool AAllowM, bool AAllowG, const QString& AUnit, bool ASmallK) {
    return WideSize(ASize, AAllowM, AAllowG, AUnit, ASmallK, false);
}

QString MiByteWide(qint64 ASize, bool AAllowM, bool AAllowG, const QString& AUnit, bool ASmallK) {
    return WideSize(ASize, AAllowM, AAllowG, AUnit, ASmallK, true);
}
