// Direct-access entries and their comma-separated text form.
#include "client/ZumoDirectAccess.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectAccess, TextForm) {
    // A default entry writes six fields: empty ids, host and caption, port 1000 and enabled as 0.
    EXPECT_EQ(TZumoDirectAccess().DataToString(), ",,,1000,0,");
    TZumoDirectAccess entry;
    entry.SetDeviceId("d1");
    entry.SetServiceId("s1");
    entry.SetHost("host1");
    entry.SetPort(3333);
    entry.SetEnabled(true);
    entry.SetCaption("Home");
    // Enabled is written as -1, not 1.
    EXPECT_EQ(entry.DataToString(), "d1,s1,host1,3333,-1,Home");
    entry.SetCaption("Home, \"sweet\"");
    // A caption holding a comma or quote is wrapped in quotes, each inner quote doubled.
    EXPECT_EQ(entry.DataToString(), "d1,s1,host1,3333,-1,\"Home, \"\"sweet\"\"\"");
    const TZumoDirectAccess back(entry.DataToString());
    EXPECT_EQ(back.Caption(), entry.Caption());
    EXPECT_EQ(back.Port(), 3333);
    EXPECT_TRUE(back.Enabled());
    EXPECT_TRUE(back.EnabledData());
}

TEST(DirectAccess, ReadingOddLines) {
    // A port that is not a number falls back to the default 1000.
    EXPECT_EQ(TZumoDirectAccess(QString("d1,s1,host1,abc,0,x")).Port(), 1000);
    // A line of three fields instead of six leaves every field unset, so the port is 0 rather than
    // 1000.
    const TZumoDirectAccess wrongCount(QString("d1,s1,host1"));
    EXPECT_EQ(wrongCount.Port(), 0);
    EXPECT_TRUE(wrongCount.DeviceId().isEmpty());
    EXPECT_FALSE(wrongCount.EnabledData());
    // The enabled field also accepts the word True.
    EXPECT_TRUE(TZumoDirectAccess(QString("d,s,h,1,True,c")).Enabled());

    // A line whose enabled field cannot be read is skipped alone.
    TZumoDirectAccessList list;
    // The rejected line returns -1 and is not added, so the next line gets index 0.
    EXPECT_EQ(list.AddFromString("d,s,h,1,maybe,c"), -1);
    EXPECT_EQ(list.AddFromString("d,s,h,1,0,c"), 0);
    EXPECT_EQ(list.Count(), 1);
}

TEST(DirectAccess, LookupSkipsIncompleteEntriesAndTakesTheFirst) {
    TZumoDirectAccessList list;
    list.AddFromString("d1,s1, ,80,-1,no host");
    list.AddFromString("d1,s1,first,81,-1,a");
    list.AddFromString("d1,s1,second,82,-1,b");
    list.AddFromString("d1,s2,off,83,0,c");
    // With true, entry 0 is passed over for its host of one space, and of entries 1 and 2 the
    // first wins.
    EXPECT_EQ(list.FindItemIndex("d1", "s1", true), 1);
    EXPECT_EQ(list.FindItemIndex("d1", "s1", false), 0);
    // The s2 entry is disabled, so it is found only when the flag is false.
    EXPECT_EQ(list.FindItemIndex("d1", "s2", true), -1);
    EXPECT_EQ(list.FindItemIndex("d1", "s2", false), 3);
    // Device ids are compared with letter case.
    EXPECT_EQ(list.FindItemIndex("D1", "s1", false), -1);
}

} // namespace
