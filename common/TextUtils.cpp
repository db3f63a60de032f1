/*
 * Text helpers for trimming, replacing, quoting, Unicode normalisation, locale-aware comparison
 * and sort keys, and strict parsing of numbers and booleans. Comparisons and Qt sort keys go
 * through two per-thread QCollators that ignore letter case, one of which orders digit runs by
 * their value. SortKeyBytes makes ICU byte keys from a matching per-thread pair of ICU collators.
 * The parsers trim their input first and reject empty text, so a missing value falls back to the
 * caller's default.
 */
#include "common/TextUtils.h"

#include <QCollator>
#include <QLocale>
#include <limits>
#include <unicode/ucol.h>

namespace {

// AText without the blanks and control characters at either end; no text is made.
QStringView TrimmedView(QStringView AText) {
    qsizetype begin = 0;
    qsizetype end = AText.size();
    // Every character at or below U+0020 is trimmed, which covers tab, newline, carriage return
    // and NUL as well as space.
    while (begin < end && AText[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && AText[end - 1].unicode() <= 0x20)
        --end;
    return AText.sliced(begin, end - begin);
}

} // namespace

QString TrimBlanks(const QString& AText) {
    const QStringView text = TrimmedView(AText);
    // When nothing was trimmed, the input string is returned as it is instead of building a new
    // one.
    return text.size() == AText.size() ? AText : text.toString();
}

bool StrIsNull(const QString& AText, bool ATrim) {
    return ATrim ? TrimBlanks(AText).isEmpty() : AText.isEmpty();
}

bool StrIsNotNull(const QString& AText, bool ATrim) {
    return !StrIsNull(AText, ATrim);
}

bool StrIsNotNull(const QStringList& ATexts, bool ATrim) {
    for (const QString& t : ATexts)
        if (StrIsNull(t, ATrim))
            return false;
    return true;
}

QString StrReplace(const QString& AText, const QString& AOld, const QString& ANew,
                   bool ACaseSensitive, bool AAll) {
    // An empty AOld returns the text unchanged rather than inserting ANew between characters.
    if (AOld.isEmpty())
        return AText;
    const Qt::CaseSensitivity cs = ACaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (AAll) {
        QString result = AText;
        return result.replace(AOld, ANew, cs);
    }
    // Without AAll, only the first occurrence is replaced.
    const qsizetype at = AText.indexOf(AOld, 0, cs);
    if (at < 0)
        return AText;
    QString result = AText;
    return result.replace(at, AOld.size(), ANew);
}

QString BoolToString(bool AValue, const QString& ATrue, const QString& AFalse) {
    return AValue ? ATrue : AFalse;
}

QString IncludeSpaceDQuote(const QString& AText, bool AAlsoComma) {
    const QString text = TrimBlanks(AText);
    if (text.contains(u' ') || (AAlsoComma && text.contains(u',')))
        return u'"' + text + u'"';
    return text;
}

QString UnicodeCompositionStr(const QString& AText) {
    return AText.normalized(QString::NormalizationForm_C);
}

bool MecsNormalize(const QString& AText, QString& AResult, TNORM_FORM AForm) {
    QString::NormalizationForm form;
    switch (AForm) {
    case NormalizationC:
        form = QString::NormalizationForm_C;
        break;
    case NormalizationD:
        form = QString::NormalizationForm_D;
        break;
    case NormalizationKC:
        form = QString::NormalizationForm_KC;
        break;
    case NormalizationKD:
        form = QString::NormalizationForm_KD;
        break;
    default:
        // For an unknown form AResult is left untouched.
        return false;
    }
    AResult = AText.normalized(form);
    return true;
}

namespace {

// The user's locale for collation. Qt compares code points under the C locale and ignores the
// numeric mode there, so a process without a locale collates as English.
QLocale CollationLocale() {
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
}

// Collators are not safe to share between threads; each thread keeps its own pair, built for the
// locale the process runs in.
QCollator& LogicalCollator() {
    // The collator is built once per thread, on first use, so a locale change made later is not
    // seen by that thread.
    thread_local QCollator collator = [] {
        QCollator c{CollationLocale()};
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

QCollator& LocaleCollator() {
    thread_local QCollator collator = [] {
        QCollator c{CollationLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Collator comparisons may return any magnitude; this reduces the result to -1, 0 or 1.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

} // namespace

int CompareLogicalText(const QString& A, const QString& B) {
    return Sign(LogicalCollator().compare(A, B));
}

int CompareLocaleText(const QString& A, const QString& B) {
    return Sign(LocaleCollator().compare(A, B));
}

// A sort key can only be compared with keys made by the same collator, so logical and locale keys
// must not be mixed.
QCollatorSortKey LogicalSortKey(const QString& AText) {
    return LogicalCollator().sortKey(AText);
}

QCollatorSortKey LocaleSortKey(const QString& AText) {
    return LocaleCollator().sortKey(AText);
}

namespace {

// The collators of the keys made as bytes: ICU's, set up as QCollator sets up the collators above
// (normalisation on, accents but not letter case, digit runs by value when logical, punctuation
// not ignored), so that their keys order the texts as those collators compare them. One pair per
// thread, like those.
UCollator* ByteKeyCollator(bool ALogical) {
    struct TCollator {
        UCollator* Collator = nullptr;
        bool Tried = false;
        ~TCollator() {
            if (Collator)
                ucol_close(Collator);
        }
    };
    thread_local TCollator logical;
    thread_local TCollator locale;
    TCollator& c = ALogical ? logical : locale;
    // Tried is set before the collator is opened, so a failed open is not retried and the null
    // collator stays in the cache.
    if (!c.Tried) {
        c.Tried = true;
        UErrorCode status = U_ZERO_ERROR;
        // ICU takes the locale name with underscores, so the BCP 47 name "en-US" becomes "en_US".
        const QByteArray name = CollationLocale().bcp47Name().replace(u'-', u'_').toLatin1();
        UCollator* collator = ucol_open(name.constData(), &status);
        ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, ALogical ? UCOL_ON : UCOL_OFF, &status);
        ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        // A failure in the open or in any attribute call throws the whole collator away.
        if (U_FAILURE(status) && collator) {
            ucol_close(collator);
            collator = nullptr;
        }
        c.Collator = collator;
    }
    return c.Collator;
}

} // namespace

int SortKeyBytes(const QString& AText, bool ALogical, char* ABuffer, int ACapacity) {
    UCollator* collator = ByteKeyCollator(ALogical);
    // ucol_getSortKey returns the length the key needs; a result above ACapacity means the buffer
    // was too small to hold the whole key.
    const int size =
        collator
            ? ucol_getSortKey(collator, reinterpret_cast<const UChar*>(AText.utf16()),
                              int(AText.size()), reinterpret_cast<uint8_t*>(ABuffer), ACapacity)
            : 0;
    // A size of zero means no key was made, and the fallback below is used.
    if (size > 0)
        return size;
    // No collator: every text orders alike.
    if (ACapacity > 0)
        ABuffer[0] = 0;
    // The fallback key is a single zero byte, which is written only when the buffer has room for
    // it.
    return 1;
}

namespace {

template <typename T> bool ParseDecimal(QStringView AText, T& AValue) {
    const QStringView text = TrimmedView(AText);
    if (text.isEmpty())
        return false;
    bool ok = false;
    // Only base-10 integers parse, so "1.5" and "0x10" fail. A value outside the range of T, such
    // as "3000000000" for int, is rejected by the check below.
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        return false;
    AValue = T(v);
    return true;
}

} // namespace

bool TryStrToInt(const QString& AText, int& AValue) {
    return ParseDecimal(AText, AValue);
}

bool TryStrToInt64(const QString& AText, qint64& AValue) {
    return ParseDecimal(AText, AValue);
}

bool TryStrToInt(QStringView AText, int& AValue) {
    return ParseDecimal(AText, AValue);
}

bool TryStrToBool(const QString& AText, bool& AValue) {
    const QString text = TrimBlanks(AText);
    bool ok = false;
    // Any number in C-locale form is accepted, with zero meaning false: "0" and "0.0" give false
    // and "2" gives true. After that only "true" and "false" are accepted, in any letter case, so
    // "yes" fails.
    const double number = QLocale::c().toDouble(text, &ok);
    if (ok) {
        AValue = number != 0;
        return true;
    }
    if (text.compare(u"true", Qt::CaseInsensitive) == 0) {
        AValue = true;
        return true;
    }
    if (text.compare(u"false", Qt::CaseInsensitive) == 0) {
        AValue = false;
        return true;
    }
    return false;
}
