#pragma once
// Text tests and changes, number parsing, natural-order comparison and Unicode normalisation.
#include <QCollatorSortKey>
#include <QString>
#include <QStringList>

// Removes leading and trailing blanks and control characters (code points up to U+0020).
QString TrimBlanks(const QString& AText);

bool StrIsNull(const QString& AText, bool ATrim);
bool StrIsNotNull(const QString& AText, bool ATrim);
// True when every text is not empty (true for an empty list).
bool StrIsNotNull(const QStringList& ATexts, bool ATrim);
// Replaces the first (or every, with AAll) occurrence of AOld by ANew.
QString StrReplace(const QString& AText, const QString& AOld, const QString& ANew,
                   bool ACaseSensitive, bool AAll);
QString BoolToString(bool AValue, const QString& ATrue, const QString& AFalse);
// Trimmed text, in double quotes when it holds a blank (or a comma, with AAlsoComma).
QString IncludeSpaceDQuote(const QString& AText, bool AAlsoComma);

enum TNORM_FORM {
    NormalizationOther,
    NormalizationC,
    NormalizationD,
    NormalizationKC,
    NormalizationKD
};

// Normalization form C of the text.
QString UnicodeCompositionStr(const QString& AText);
bool MecsNormalize(const QString& AText, QString& AResult, TNORM_FORM AForm);

// Natural order: digit runs by numeric value, other characters without regard to letter case.
int CompareLogicalText(const QString& A, const QString& B);
// Case-insensitive comparison in the user's locale collation.
int CompareLocaleText(const QString& A, const QString& B);

// Sort keys whose byte order equals CompareLogicalText / CompareLocaleText, for sorting many
// names: comparing two keys with compare() gives the same sign as comparing the texts.
QCollatorSortKey LogicalSortKey(const QString& AText);
QCollatorSortKey LocaleSortKey(const QString& AText);
// The same keys as bytes, compared with strcmp: the key of AText (logical or locale order) with
// its closing zero written to ABuffer; returns its length with the zero. A length over ACapacity
// means it did not fit and ABuffer holds nothing usable.
int SortKeyBytes(const QString& AText, bool ALogical, char* ABuffer, int ACapacity);

// Strict decimal parsing (optional sign, digits, surrounding blanks allowed); false when the text
// is not a number or does not fit.
bool TryStrToInt(const QString& AText, int& AValue);
bool TryStrToInt64(const QString& AText, qint64& AValue);
// The same on a part of a text, which need not be copied out first.
bool TryStrToInt(QStringView AText, int& AValue);
// A number (non-zero is true) or the words True / False in any letter case.
bool TryStrToBool(const QString& AText, bool& AValue);
// Boolean as the program's lists write it: "-1" for true, "0" for false.
inline QString BoolToStr(bool AValue) {
    return AValue ? QStringLiteral("-1") : QStringLiteral("0");
}
