// Text tests, number and size formatting, natural order, csv lists and date-time formatting.
#include "common/AppInfo.h"
#include "common/CsvList.h"
#include "common/DateTime.h"
#include "common/SizeFormat.h"
#include "common/TextUtils.h"

#include <QLocale>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// The figures below assume "," as thousands separator, as in the US English locale.
class Formatting : public ::testing::Test {
protected:
    // The default locale is shared by the whole process, so it is saved here and restored in
    // TearDown. Without that, later tests would run under US English.
    void SetUp() override {
        saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(saved); }
    QLocale saved;
};

struct SizeCase {
    qint64 size;
    bool mb, gb, noSpace;
    const char* expected;
};

TEST_F(Formatting, KByte) {
    // Up to 1024 the size stays in bytes. Above that, the KB count rounds up, so 1025 gives 2 KB
    // and 5000000 bytes, 4882.8 KB, give 4,883 KB. A negative size gives empty text, and noSpace
    // drops the blank before the unit.
    const SizeCase cases[] = {
        {1024, false, false, false, "1024 B"},     {1025, false, false, false, "2 KB"},
        {2048, false, false, false, "2 KB"},       {-1, false, false, false, ""},
        {500, false, false, true, "500B"},         {0, false, false, false, "0 B"},
        {1024001, true, false, false, "2 MB"},     {2048000, true, false, false, "2 MB"},
        {1536000, true, false, false, "1 MB"},     {1536001, true, false, false, "2 MB"},
        {1024000, true, false, false, "1,000 KB"}, {5000000, false, false, false, "4,883 KB"},
        {1500000000, true, true, false, "2 GB"},   {1500000000, true, false, false, "1,465 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KByte(c.size, c.mb, c.gb, c.noSpace).toStdString(), c.expected) << c.size;
}

TEST_F(Formatting, KByteWideKeepsTheSmallerUnitUpToAHundredOfTheNext) {
    // A size stays in the smaller unit up to 100 of the next unit. 102400 bytes, exactly 100 KB,
    // stay in bytes, while 102401 becomes 101 KB because the count rounds up. With both unit flags
    // false, 102400001 stays at 100,001 KB, and the last flag writes a lower-case k.
    EXPECT_EQ(KByteWide(102400, true, true, "B", false), "102400 B");
    EXPECT_EQ(KByteWide(102401, true, true, "B", false), "101 KB");
    EXPECT_EQ(KByteWide(102401, false, false, "", true), "101 k");
    EXPECT_EQ(KByteWide(102400001, true, true, "B", false), "101 MB");
    EXPECT_EQ(KByteWide(102400001, false, false, "B", false), "100,001 KB");
    EXPECT_EQ(KByteWide(102400000001LL, true, true, "B", false), "101 GB");
    EXPECT_EQ(MiByteWide(102401, true, true, "B", false), "101 KiB");
    EXPECT_EQ(MiByteWide(102401, true, true, "B", true), "101 kiB");
}

TEST_F(Formatting, IntToCommaStr) {
    // The thousands separator comes from the default locale set in SetUp.
    EXPECT_EQ(IntToCommaStr(0), "0");
    EXPECT_EQ(IntToCommaStr(999), "999");
    EXPECT_EQ(IntToCommaStr(1234567), "1,234,567");
    EXPECT_EQ(IntToCommaStr(-1234), "-1,234");
}

TEST(TextUtils, NullTestsTrimBlanksAndControls) {
    // With the flag true, blanks and control characters count as empty; with it false, only the
    // empty string does. StrIsNotNull over a list is false once any item is blank, and an empty
    // list counts as not null.
    EXPECT_TRUE(StrIsNull("", false));
    EXPECT_FALSE(StrIsNull(" \t", false));
    EXPECT_TRUE(StrIsNull(" \t\r\n", true));
    EXPECT_TRUE(StrIsNotNull(QStringList{}, true));
    EXPECT_TRUE(StrIsNotNull(QStringList{"a", "b"}, true));
    EXPECT_FALSE(StrIsNotNull(QStringList{"a", "  "}, true));
}

TEST(TextUtils, StrReplace) {
    // The fourth argument true matches case exactly, and the fifth true replaces every match
    // instead of the first. An empty pattern leaves the text as it is.
    EXPECT_EQ(StrReplace("aXbxc", "x", "-", false, true), "a-b-c");
    EXPECT_EQ(StrReplace("aXbxc", "x", "-", true, true), "aXb-c");
    EXPECT_EQ(StrReplace("aXbxc", "x", "-", false, false), "a-bxc");
    EXPECT_EQ(StrReplace("abc", "", "-", false, true), "abc");
}

TEST(TextUtils, IncludeSpaceDQuote) {
    // Edge blanks are trimmed, and quotes are added when a blank remains inside. The flag makes a
    // comma also call for quotes.
    EXPECT_EQ(IncludeSpaceDQuote("  a b  ", false), "\"a b\"");
    EXPECT_EQ(IncludeSpaceDQuote("a,b", false), "a,b");
    EXPECT_EQ(IncludeSpaceDQuote("a,b", true), "\"a,b\"");
    EXPECT_EQ(IncludeSpaceDQuote(" plain ", true), "plain");
}

TEST(TextUtils, LogicalOrderComparesDigitRunsByValueAndIgnoresCase) {
    // The logical comparison reads digit runs as numbers and ignores case, so file2 comes before
    // file10. The locale comparison reads them as characters and puts file2 after file10.
    EXPECT_LT(CompareLogicalText("file2", "file10"), 0);
    EXPECT_GT(CompareLocaleText("file2", "file10"), 0);
    EXPECT_EQ(CompareLogicalText("ABC", "abc"), 0);
    EXPECT_LT(CompareLogicalText("a", "B"), 0);
    EXPECT_LT(CompareLogicalText("x9y", "x10y"), 0);
    // Keys sort exactly like the comparison.
    EXPECT_LT(LogicalSortKey("file2").compare(LogicalSortKey("file10")), 0);
    EXPECT_EQ(LogicalSortKey("Readme").compare(LogicalSortKey("README")), 0);
}

// The byte keys order every pair of texts as the collators compare them, both orders: letter case,
// accents (composed and not), digit runs, punctuation, blanks, other scripts, the empty text.
TEST(TextUtils, ByteKeysOrderAsTheCollatorsCompare) {
    const QStringList texts{"",
                            "a",
                            "A",
                            "b",
                            "B.txt",
                            "file2",
                            "file10",
                            "File010",
                            "x9y",
                            "x10y",
                            "\u00e9t\u00e9",
                            "e\u0301te\u0301",
                            "ete",
                            "Ete",
                            "-dash",
                            "_under",
                            " space",
                            "a b",
                            "a-b",
                            "a.b",
                            "\u00df",
                            "ss",
                            "\u0416\u0443\u043a",
                            "\u65e5\u672c",
                            "0",
                            "00",
                            "007",
                            "12345678901234567890",
                            "9",
                            "~"};
    // Starts with a 4-byte buffer. SortKeyBytes returns the size its key needs, terminating zero
    // included, and when that exceeds the buffer the call is repeated with a buffer of that size.
    const auto key = [](const QString& AText, bool ALogical) {
        QByteArray bytes(4, Qt::Uninitialized);
        int size = SortKeyBytes(AText, ALogical, bytes.data(), int(bytes.size()));
        if (size > bytes.size()) {
            bytes.resize(size);
            size = SortKeyBytes(AText, ALogical, bytes.data(), int(bytes.size()));
        }
        // The last byte must be zero so that strcmp stops at the key's end. The key is returned
        // without that zero.
        EXPECT_EQ(bytes[size - 1], 0);
        return bytes.left(size - 1);
    };
    // Both strcmp and the text comparisons promise only a sign, so both results are reduced to -1,
    // 0 or 1 before comparing them.
    const auto sign = [](int AValue) { return (AValue > 0) - (AValue < 0); };
    for (const bool logical : {true, false}) {
        for (const QString& a : texts) {
            for (const QString& b : texts) {
                const int bytes =
                    sign(std::strcmp(key(a, logical).constData(), key(b, logical).constData()));
                const int texts = logical ? CompareLogicalText(a, b) : CompareLocaleText(a, b);
                EXPECT_EQ(bytes, texts)
                    << logical << " " << a.toStdString() << " | " << b.toStdString();
            }
        }
    }
}

TEST(TextUtils, NormalisationComposes) {
    // Composition joins e and the combining acute into the single letter é. MecsNormalize succeeds
    // for forms C and D, empty input included, and returns false for NormalizationOther.
    const QString decomposed = QString::fromUtf8("e\xcc\x81"); // e + combining acute
    EXPECT_EQ(UnicodeCompositionStr(decomposed), QString::fromUtf8("\xc3\xa9"));
    QString out;
    EXPECT_TRUE(MecsNormalize("", out, NormalizationC));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(MecsNormalize(QString::fromUtf8("\xc3\xa9"), out, NormalizationD));
    EXPECT_EQ(out, decomposed);
    EXPECT_FALSE(MecsNormalize("x", out, NormalizationOther));
}

TEST(TextUtils, NumberAndBooleanParsing) {
    int i = 0;
    // Blanks around the number are trimmed, but an empty text, trailing letters or a value past
    // the int range (2147483648 is 2^31) fail. The 64-bit form accepts its own maximum.
    EXPECT_TRUE(TryStrToInt(" -42 ", i));
    EXPECT_EQ(i, -42);
    EXPECT_FALSE(TryStrToInt("", i));
    EXPECT_FALSE(TryStrToInt("12a", i));
    EXPECT_FALSE(TryStrToInt("2147483648", i));
    qint64 l = 0;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", l));
    EXPECT_EQ(l, std::numeric_limits<qint64>::max());
    struct BoolCase {
        const char* text;
        bool ok, value;
    };
    // A number reads as a boolean, nonzero meaning true, and true/false match in any case. "yes"
    // and the empty text fail.
    const BoolCase cases[] = {{"-1", true, true},   {"0", true, false},     {"2", true, true},
                              {"TRUE", true, true}, {"false", true, false}, {"yes", false, false},
                              {"", false, false}};
    for (const auto& c : cases) {
        bool v = false;
        EXPECT_EQ(TryStrToBool(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(CsvList, QuotingRoundTrips) {
    struct Case {
        QChar delimiter;
        QStringList items;
        const char* text;
    };
    // Items holding the delimiter or a quote are quoted, with inner quotes doubled. One empty item
    // is written as "" so that it differs from an empty list, a trailing empty item leaves a
    // trailing delimiter, and edge blanks stay unquoted.
    const Case cases[] = {
        {u',', {"a", "b,c", "x\"y"}, "a,\"b,c\",\"x\"\"y\""},
        {u',', {""}, "\"\""},
        {u',', {}, ""},
        {u',', {"a", ""}, "a,"},
        {u',', {" a ", "b"}, " a ,b"},
        {u';', {"1;2", "x,y"}, "\"1;2\";x,y"},
    };
    for (const auto& c : cases) {
        TCsvList list(c.delimiter, u'"');
        list.append(c.items);
        EXPECT_EQ(list.CsvText().toStdString(), c.text);
        TCsvList back(c.delimiter, u'"');
        back.SetCsvText(QString::fromUtf8(c.text));
        EXPECT_EQ(QStringList(back), c.items) << c.text;
    }
}

TEST(DateTime, ConversionsKeepTheDayCountForm) {
    // Day 0 is 1899-12-30, and UnixDateDelta is the day count of 1970-01-01. The fixed text form
    // reads back equal to the millisecond.
    EXPECT_EQ(DateTimeToQDateTime(0).date(), QDate(1899, 12, 30));
    EXPECT_EQ(DateTimeToQDateTime(UnixDateDelta).date(), QDate(1970, 1, 1));
    const QDateTime dt(QDate(2015, 1, 1), QTime(12, 30, 15), Qt::UTC);
    EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(dt)), dt);
    EXPECT_EQ(DateTimeToFixedStr(0), "1899-12-30");
    TDateTime back = -1;
    ASSERT_TRUE(TryStrToDateTime(DateTimeToFixedStr(QDateTimeToDateTime(dt)), back));
    EXPECT_EQ(DateTimeToMSecs(back), DateTimeToMSecs(QDateTimeToDateTime(dt)));
    EXPECT_FALSE(TryStrToDateTime("not a date", back));
}

TEST_F(Formatting, FormatAndShortDateTime) {
    const TDateTime t =
        QDateTimeToDateTime(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3, 42), Qt::UTC));
    // In the pattern, mm is the month, nn the minutes and zzz the milliseconds, and a single
    // letter drops the leading zero.
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", t), "2024/03/07 09:05:03.042");
    EXPECT_EQ(FormatDateTime("m/d h:nn", t), "3/7 9:05");
    const TDateTime sameDay = t + 0.2;
    // The format is chosen by how far the reference time lies from t. The same day gives the first
    // format, 30 days the second and 365 days the third, while a zero time gives empty text.
    EXPECT_EQ(ShortDateTime(t, sameDay, true, "h:nn", "m/dd hh:nn", "yyyy/mm/dd hh:nn"), "9:05");
    EXPECT_EQ(ShortDateTime(t, t + 30, true, "h:nn", "m/dd hh:nn", "yyyy/mm/dd hh:nn"),
              "3/07 09:05");
    EXPECT_EQ(ShortDateTime(t, t + 365, true, "h:nn", "m/dd hh:nn", "yyyy/mm/dd hh:nn"),
              "2024/03/07 09:05");
    EXPECT_EQ(ShortDateTime(0, t, true, "h:nn", "m/dd hh:nn", "yyyy/mm/dd hh:nn"), "");
}

TEST(DateTime, WithoutALocaleTheSeparatorsAreSlashAndColon) {
    const QLocale saved;
    // Under the C locale, the '/' and ':' of the pattern come out as written.
    QLocale::setDefault(QLocale::c());
    const TDateTime t = QDateTimeToDateTime(QDateTime(QDate(2024, 3, 7), QTime(9, 5), Qt::UTC));
    EXPECT_EQ(FormatDateTime("m/dd hh:nn", t), "3/07 09:05");
    // This test uses no fixture, so the locale is restored here. EXPECT_EQ does not end the test
    // on failure, so this line always runs.
    QLocale::setDefault(saved);
}

TEST(DateTime, TimeZoneBiasIsStandardTimeOffset) {
    // The bias is a fraction of a day and uses standard time: -5 h for New York, +9 h (0.375) for
    // Tokyo and +5.5 h for Kolkata.
    EXPECT_NEAR(GetTimeZoneBias(QTimeZone("America/New_York")), -5.0 / 24, 1e-12);
    EXPECT_NEAR(GetTimeZoneBias(QTimeZone("Asia/Tokyo")), 0.375, 1e-12);
    EXPECT_NEAR(GetTimeZoneBias(QTimeZone("Asia/Kolkata")), 5.5 / 24, 1e-12);
}

TEST(AppInfo, VersionAndBitness) {
    EXPECT_FALSE(GetApplicationVersion().isEmpty());
    // This expectation holds only on a 64-bit build.
    EXPECT_TRUE(Is64bitCompile());
}

} // namespace
