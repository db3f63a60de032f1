// Remote items: saved strings, service times, comparisons and the clock text.
#include "client/ZumoItem.h"

#include <gtest/gtest.h>

namespace {

// Builds a directory item with a fixed id, so tests that vary only the name get saved strings that
// differ only in the ItemName entry.
TZumoItem Named(const QString& name) {
    TZumoItem item;
    item.ItemType = piDirectory;
    item.ItemId = "17";
    item.ItemName = name;
    return item;
}

// The expected list shows that a default item writes only entries that have a non-empty value.
// String fields left empty, such as ItemId and ItemName, are absent. Numbers, times and both flags
// are written even when they are zero or false.
TEST(ZumoItem, FreshItemSavesExactlyItsNonEmptyEntries) {
    const TZumoItem fresh;
    TStringListDef list;
    SaveStrToStrListValue(fresh.DataToString(), list);
    QStringList names;
    // NameOf keeps the part of each saved line before its '='. The comparison therefore checks
    // which entries appear and in what order, not their values.
    for (const QString& line : list)
        names << TStringListDef::NameOf(line);
    EXPECT_EQ(names, (QStringList{"ItemType", "CTime", "MTime", "OrigTime", "Size", "FreeSpace",
                                  "TotalSpace", "OnLan", "Online", "ReadDateTime"}));
    EXPECT_EQ(list.ReadString("ItemType", ""), "0");
    EXPECT_EQ(list.ReadString("OnLan", ""), "0");
    // Online false is written out explicitly. Reading it back must keep false rather than fall to
    // true, the value an absent entry gives in the next test.
    const TZumoItem back(fresh.DataToString());
    EXPECT_FALSE(back.Online);
    EXPECT_EQ(back.ItemType, piNone);
}

// A string without an Online entry reads as online. An empty string leaves every field at its
// initial value.
TEST(ZumoItem, MissingOnlineReadsTrueAndEmptyLineGivesInitialItem) {
    EXPECT_TRUE(TZumoItem(QString("ItemType=4;ItemId=9")).Online);
    const TZumoItem empty{QString()};
    EXPECT_EQ(empty.ItemType, piNone);
    EXPECT_TRUE(empty.Online);
    EXPECT_TRUE(empty.ItemId.isEmpty());
    EXPECT_EQ(empty.Size, 0);
}

TEST(ZumoItem, NamesRoundTripThroughQuotingAndEscapes) {
    // Each name carries one hazard for the saved form: the ';' separator, quotes, line feeds,
    // tabs, carriage returns, backslashes, edge blanks, '=' and non-ASCII letters.
    const char* names[] = {"a;b",    "say \"hi\";now", "say \"hi\"", "two\nlines", "tab\there",
                           "cr\rlf", "back\\\\slash",  " spaced ",   "=eq=",       "é ü"};
    for (const char* name : names) {
        const TZumoItem item = Named(QString::fromUtf8(name));
        const TZumoItem back(item.DataToString());
        EXPECT_EQ(back.ItemName, item.ItemName) << name;
        // The saved string must stay on one line, so a line feed in a name has to be written as an
        // escape rather than as itself.
        EXPECT_FALSE(item.DataToString().contains(u'\n')) << name;
    }
}

TEST(ZumoItem, SemicolonValueIsQuotedAsAWholeEntry) {
    // Quotes wrap the whole "name=value" entry and are used only when the value holds ';'. A quote
    // inside a quoted entry is doubled, as in x""y, while a quote in an unquoted entry stays
    // single.
    EXPECT_TRUE(Named("a;b").DataToString().startsWith("ItemType=3;ItemId=17;\"ItemName=a;b\""));
    EXPECT_TRUE(Named("x\"y").DataToString().contains(";ItemName=x\"y;"));
    EXPECT_TRUE(Named("x\"y;z").DataToString().contains(";\"ItemName=x\"\"y;z\";"));
}

TEST(ZumoItem, EveryFieldOfTheSavedStringRoundTrips) {
    // Every saved field gets a non-default value, including a Size above 32 bits and Online false.
    // A field that is lost or cut short on the way back changes the second saved string.
    TZumoItem item;
    item.ItemType = piService;
    item.ItemId = "s1";
    item.ItemName = "Photos";
    item.ApiUrl = "http://h:1/svc/api/";
    item.DeviceId = "d1";
    item.ServiceId = "s1";
    item.ParentId = "d1";
    item.ThumbnailId = "t";
    item.PreviewId = "p";
    item.CTime = 42005.5;               // 2015-01-01 12:00:00
    item.MTime = 42005.0 + 1.0 / 86400; // 00:00:01
    item.OrigTime = 42005.0;
    item.Size = 1LL << 40;
    item.FreeSpace = 5;
    item.TotalSpace = 7;
    item.OnLan = true;
    item.Online = false;
    item.DeviceVersion = "LINUX GENERIC 1.0";
    item.ReadDateTime = 45000.25;
    item.Path = "Dev/x";
    const TZumoItem back(item.DataToString());
    // Comparing the two saved strings checks every field at once. The typed checks below cover the
    // parsing back into numbers, flags and the enum.
    EXPECT_EQ(back.DataToString(), item.DataToString());
    EXPECT_EQ(back.ItemType, piService);
    EXPECT_EQ(back.Size, 1LL << 40);
    EXPECT_TRUE(back.OnLan);
    EXPECT_FALSE(back.Online);
    // Times are compared at millisecond resolution rather than as raw doubles. 1/86400 of a day is
    // one second, so MTime lies one second after midnight.
    EXPECT_EQ(DateTimeToMSecs(back.MTime), DateTimeToMSecs(item.MTime));
    EXPECT_EQ(DateTimeToMSecs(back.CTime), DateTimeToMSecs(item.CTime));
}

// Entry names match without regard to case. A value that does not parse leaves its field at the
// default: Size and CTime stay 0, and Online stays true.
TEST(ZumoItem, ReadingMatchesNamesWithoutCaseAndToleratesJunk) {
    const TZumoItem item(
        QString("itemid=5;ITEMTYPE=4;Size=abc;OnLan=true;Online=maybe;CTime=junk"));
    EXPECT_EQ(item.ItemId, "5");
    EXPECT_EQ(item.ItemType, piFile);
    EXPECT_EQ(item.Size, 0);
    EXPECT_TRUE(item.OnLan);
    EXPECT_TRUE(item.Online);
    EXPECT_EQ(item.CTime, 0);
    // A type number outside the known types falls back to piNone.
    EXPECT_EQ(TZumoItem(QString("ItemType=9")).ItemType, piNone);
    // When a name appears twice, the later entry wins.
    EXPECT_EQ(TZumoItem(QString("ItemId=1;ItemId=2")).ItemId, "2");
    // When reading, backslash followed by N stands for a line feed.
    EXPECT_EQ(TZumoItem(QString("ItemName=A\\N")).ItemName, "A\n");
}

// A copy keeps the selection state but leaves TypeStr empty and TempBool false, whatever the
// source held.
TEST(ZumoItem, CopyLeavesTypeStrAndTempBool) {
    TZumoItem item = Named("x");
    item.TypeStr = "1";
    item.TempBool = true;
    item.SelectedItemName = "child";
    item.SelectedTopIndex = 99;
    const TZumoItem copy(item);
    EXPECT_TRUE(copy.TypeStr.isEmpty());
    EXPECT_FALSE(copy.TempBool);
    EXPECT_EQ(copy.SelectedItemName, "child");
    EXPECT_EQ(copy.SelectedTopIndex, 99);
    // Named sets piDirectory, which ItemTypeString turns into "Directory".
    EXPECT_EQ(copy.ItemTypeString(), "Directory");
}

TEST(ZumoTime, ReadsAndWritesMillisecondText) {
    // The zumo time text holds milliseconds since the Unix epoch, and UnixDateDelta is that epoch
    // as a day count. Empty text, "123", a value of 2^31 seconds and text that is not a number all
    // map to UnixDateDelta.
    const TDateTime newYear2015 =
        QDateTimeToDateTime(QDateTime(QDate(2015, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(ZumoTimeToDateTime(u"1420070400000"), newYear2015);
    EXPECT_EQ(ZumoTimeToDateTime(u""), UnixDateDelta);
    EXPECT_EQ(ZumoTimeToDateTime(u"123"), UnixDateDelta);
    EXPECT_EQ(ZumoTimeToDateTime(u"2147483648000"), UnixDateDelta);
    EXPECT_EQ(ZumoTimeToDateTime(u"abc000"), UnixDateDelta);
    // Writing cuts off the fraction of a second instead of rounding it. The extra 750 ms gives the
    // same text as midnight, and -1.5 s writes as -1000, not -2000.
    const TDateTime withMs = newYear2015 + 750 / MSecsPerDay;
    EXPECT_EQ(DateTimeToZumoTime(withMs, false), "1420070400000");
    EXPECT_EQ(DateTimeToZumoTime(UnixDateDelta - 1.5 / 86400, false), "-1000");
    // With the flag true, the value is treated as offset by GetTimeZoneBias. Adding the bias first
    // therefore yields the plain UTC text.
    const QString bias = DateTimeToZumoTime(newYear2015 + GetTimeZoneBias(), true);
    EXPECT_EQ(bias, "1420070400000");
}

TEST(ZumoItem, SameItemAndSameParent) {
    // Two items with the same id and name but different types are not the same item. Two nulls
    // count as the same, while one null and one item do not.
    TZumoItem dir = Named("d");
    TZumoItem file = Named("d");
    file.ItemType = piFile;
    EXPECT_FALSE(SameZumoItem(&dir, &file));
    EXPECT_TRUE(SameZumoItem(nullptr, nullptr));
    EXPECT_FALSE(SameZumoItem(&dir, nullptr));
    EXPECT_TRUE(SameZumoItem(&dir, &dir));

    TZumoItem device;
    device.ItemType = piDevice;
    device.ItemId = device.DeviceId = "dev";
    TZumoItem service;
    service.ItemType = piService;
    service.ItemId = service.ServiceId = "svc";
    service.DeviceId = "dev";
    service.ParentId = "dev";
    // A null parent stands for the top level. The device, whose ParentId is empty, belongs there,
    // and the service, whose ParentId names the device, does not.
    EXPECT_TRUE(SameParentItem(nullptr, &device));
    EXPECT_FALSE(SameParentItem(nullptr, &service));
    EXPECT_FALSE(SameParentItem(&device, &service));
    EXPECT_FALSE(SameParentItem(&device, nullptr));
    TZumoItem child = Named("c");
    child.DeviceId = "dev";
    child.ServiceId = "svc";
    child.ParentId = "svc";
    // The child's ParentId equals the service's id, so the service is taken as its parent.
    EXPECT_TRUE(SameParentItem(&service, &child));
}

// The one comparison behind every "an item of that name is there" check: the overwrite
// questions of the window and of zumo, and the upload worker's own check.
TEST(SameItemName, FoldsCaseAcrossUnicodeOnComposedNames) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Case folds across Latin, accented and Greek letters, and composed and decomposed forms
    // match. However, ß does not expand to ss, a missing mark makes names differ, and a trailing
    // blank counts.
    const Case cases[] = {
        {"report.txt", "report.txt", true},       // identical
        {"Report.TXT", "report.txt", true},       // ASCII case
        {"\u00fcber.txt", "\u00dcber.txt", true}, // über / Über
        {"\u00c9CLAIR", "\u00e9clair", true},     // ÉCLAIR / éclair
        {"\u0394\u03b5\u03bb\u03c4\u03b1", "\u03b4\u0395\u039b\u03a4\u0391", true}, // Greek
        {"u\u0308ber.txt", "\u00fcber.txt", true}, // decomposed / composed ü
        {"U\u0308BER.txt", "\u00fcber.txt", true}, // decomposed Ü / composed ü
        {"stra\u00dfe", "STRASSE", false},         // ß is not folded to ss
        {"stra\u00dfe", "strasse", false},
        {"uber.txt", "\u00fcber.txt", false}, // a mark is not ignored
        {"report.txt", "report.txt ", false}, // a blank counts
        {"report.txt", "rapport.txt", false}, // different
        {"", "", true},
        {"a", "", false},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(SameItemName(a, b), c.same) << c.a << " / " << c.b;
        // Swapping the arguments catches a comparison that folds or composes only one of its
        // sides.
        EXPECT_EQ(SameItemName(b, a), c.same) << c.b << " / " << c.a;
    }
}

// An hour or more is written as h:mm:ss, a minute or more as m:ss, and less than a minute as the
// seconds followed by the given suffix. For example, 3605 gives 1:00:05.
TEST(SecToHourMin, ShortClockTexts) {
    struct Case {
        int secs;
        const char* text;
        int h, m, s;
    };
    const Case cases[] = {{3605, "1:00:05", 1, 0, 5},
                          {125, "2:05", 0, 2, 5},
                          {7, "7 sec", 0, 0, 7},
                          {0, "0 sec", 0, 0, 0}};
    for (const auto& c : cases) {
        // The outputs start at -1 to show that all three are written even when they come out zero.
        int h = -1, m = -1, s = -1;
        EXPECT_EQ(SecToHourMin(c.secs, h, m, s, " sec").toStdString(), c.text);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
    }
}

} // namespace
