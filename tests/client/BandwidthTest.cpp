// Bandwidth limits: the timetable's form, the token bucket on a clock the test moves, and the
// limiter switching rates at the timetable's times.
#include "client/ZumoBandwidth.h"
#include "client/ZumoFileSystem4.h"
#include "common/IniFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

struct ParseCase {
    const char* text;
    TBandwidthSchedule schedule;
};

TEST(BandwidthSchedule, GoodFormsRead) {
    const ParseCase cases[] = {
        {"", {}},
        {"   ", {}},
        {"off", {{0, {0, 0}}}},
        {"512k", {{0, {512 * KiB, 512 * KiB}}}},
        {"512", {{0, {512 * KiB, 512 * KiB}}}},
        {"2M", {{0, {2 * MiB, 2 * MiB}}}},
        {"1.5M", {{0, {3 * MiB / 2, 3 * MiB / 2}}}},
        {"900B", {{0, {900, 900}}}},
        {"1G", {{0, {1024 * MiB, 1024 * MiB}}}},
        {"10M:off", {{0, {10 * MiB, 0}}}},
        {"off:256K", {{0, {0, 256 * KiB}}}},
        {"08:00,512k 12:00,10M 23:00,off",
         {{480, {512 * KiB, 512 * KiB}}, {720, {10 * MiB, 10 * MiB}}, {1380, {0, 0}}}},
        // Any order and any spacing; kept in the order of the day.
        {"  23:59,1M:2M\t00:00,off  ", {{0, {0, 0}}, {1439, {MiB, 2 * MiB}}}},
    };
    for (const ParseCase& c : cases) {
        TBandwidthSchedule schedule{{5, {1, 1}}};
        QString error;
        EXPECT_TRUE(ParseBandwidthSchedule(QString::fromUtf8(c.text), schedule, error))
            << c.text << ": " << error.toStdString();
        EXPECT_EQ(schedule, c.schedule) << c.text;
        EXPECT_TRUE(error.isEmpty()) << c.text;
    }
}

struct ErrorCase {
    const char* text;
    const char* saying; // a part of the error
};

TEST(BandwidthSchedule, BadFormsGiveAClearError) {
    const ErrorCase cases[] = {
        {"fast", "\"fast\" is not a rate"},
        {"0", "write \"off\" for no limit"},
        {"0.0001B", "write \"off\" for no limit"},
        {"-1M", "\"-1M\" is not a rate"},
        {"5T", "\"5T\" is not a rate"},
        {"1M:2M:3M", "has more than UP:DOWN"},
        {"2000000G", "too large"},
        {"08:00,512k 1M", "\"1M\": each entry of a timetable is HH:MM,LIMIT"},
        {"24:00,1M", "\"24:00\" is not a time from 00:00 to 23:59"},
        {"12:60,1M", "\"12:60\" is not a time"},
        {"8:00,1M", "\"8:00\" is not a time"},
        {"08:00,", "\"08:00,\": \"\" is not a rate"},
        {"08:00,1M 08:00,off", "the time 08:00 comes twice"},
        {"08:00,1M,2M", "\"1M,2M\" is not a rate"},
    };
    for (const ErrorCase& c : cases) {
        TBandwidthSchedule schedule{{5, {1, 1}}};
        const TBandwidthSchedule before = schedule;
        QString error;
        EXPECT_FALSE(ParseBandwidthSchedule(QString::fromUtf8(c.text), schedule, error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.saying)))
            << c.text << " gave: " << error.toStdString();
        EXPECT_EQ(schedule, before) << c.text; // untouched after a refusal
    }
}

TEST(BandwidthSchedule, TheLastEntryWhoseTimeHasComeHolds) {
    TBandwidthSchedule schedule;
    QString error;
    ASSERT_TRUE(ParseBandwidthSchedule("08:00,512k 12:00,10M:1M 23:00,off", schedule, error));
    const struct {
        int minute;
        TBandwidthRate rate;
    } cases[] = {
        {0, {}},                       // before 08:00: yesterday's 23:00 entry
        {479, {}},                     // 07:59
        {480, {512 * KiB, 512 * KiB}}, // 08:00
        {719, {512 * KiB, 512 * KiB}},
        {720, {10 * MiB, MiB}},
        {1379, {10 * MiB, MiB}},
        {1380, {}},
        {1439, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BandwidthRateAt(schedule, c.minute), c.rate) << c.minute;
    EXPECT_EQ(BandwidthRateAt({}, 600), TBandwidthRate{});
}

TEST(BandwidthSchedule, RatesReadForTheUser) {
    EXPECT_EQ(BandwidthRateText(900), "900 B/s");
    EXPECT_EQ(BandwidthRateText(512 * KiB), "512 KiB/s");
    EXPECT_EQ(BandwidthRateText(10 * MiB), "10 MiB/s");
    EXPECT_EQ(BandwidthRateText(3 * MiB / 2), "1.5 MiB/s");
}

// A clock the test moves by hand.
struct FakeClock {
    std::chrono::nanoseconds now{1s};
    TTokenBucket::TClock Fn() {
        return [this] { return now; };
    }
};

TEST(TokenBucket, WithoutARateEverythingGoes) {
    FakeClock clock;
    TTokenBucket bucket(clock.Fn());
    EXPECT_TRUE(bucket.TakeWhole(100 * MiB));
    EXPECT_EQ(bucket.TakeUpTo(100 * MiB), 100 * MiB);
    EXPECT_EQ(bucket.Delay(), 0ns);
}

TEST(TokenBucket, SendersGetTheRateAndNoMore) {
    FakeClock clock;
    TTokenBucket bucket(clock.Fn());
    bucket.SetRate(MiB);
    // A fresh limit starts empty: nothing above the rate at its start.
    EXPECT_EQ(bucket.TakeUpTo(MiB), 0);
    EXPECT_GT(bucket.Delay(), 0ns);
    EXPECT_LE(bucket.Delay(), 1us);
    // Ten seconds in steps of 10 ms: ten seconds' worth and nothing more.
    qint64 sent = 0;
    for (int step = 0; step < 1000; ++step) {
        clock.now += 10ms;
        sent += bucket.TakeUpTo(64 * KiB);
    }
    EXPECT_NEAR(double(sent), 10.0 * MiB, 2.0);
    // An idle second saves no more than half a second's worth.
    clock.now += 1s;
    EXPECT_EQ(bucket.TakeUpTo(MiB), MiB / 2);
}

TEST(TokenBucket, AWholeBlockPutsTheBucketInDebtAndTheDelayPaysIt) {
    FakeClock clock;
    TTokenBucket bucket(clock.Fn());
    bucket.SetRate(MiB);
    EXPECT_FALSE(bucket.TakeWhole(1)); // empty at the start
    clock.now += 100ms;
    // A tenth of a second saved, and a block of half a second more taken.
    EXPECT_TRUE(bucket.TakeWhole(MiB / 10 + 512 * KiB));
    EXPECT_FALSE(bucket.TakeWhole(1));
    EXPECT_NEAR(std::chrono::duration<double>(bucket.Delay()).count(), 0.5, 1e-3);
    clock.now += 499ms;
    EXPECT_FALSE(bucket.TakeWhole(1));
    clock.now += 2ms;
    EXPECT_EQ(bucket.Delay(), 0ns);
    EXPECT_TRUE(bucket.TakeWhole(1));
}

TEST(TokenBucket, ManyBlocksAverageTheRate) {
    FakeClock clock;
    TTokenBucket bucket(clock.Fn());
    bucket.SetRate(2 * MiB);
    qint64 taken = 0;
    // A receiver that waits as long as it is told between blocks of 512 KiB.
    while (clock.now < 11s) {
        if (bucket.TakeWhole(512 * KiB))
            taken += 512 * KiB;
        else
            clock.now += bucket.Delay();
    }
    // Ten seconds at 2 MiB/s, give or take the one block in debt.
    EXPECT_GE(taken, 20 * MiB - 512 * KiB);
    EXPECT_LE(taken, 20 * MiB + 512 * KiB);
}

TEST(TokenBucket, ANewRateAppliesAtOnceAndKeepsTheDebt) {
    FakeClock clock;
    TTokenBucket bucket(clock.Fn());
    bucket.SetRate(MiB);
    clock.now += 100ms;
    ASSERT_TRUE(bucket.TakeWhole(MiB / 10 + MiB)); // a second in debt
    bucket.SetRate(2 * MiB);                       // now half a second
    EXPECT_NEAR(std::chrono::duration<double>(bucket.Delay()).count(), 0.5, 1e-3);
    bucket.SetRate(0); // lifted: everything goes again
    EXPECT_EQ(bucket.Delay(), 0ns);
    EXPECT_TRUE(bucket.TakeWhole(MiB));
}

TEST(BandwidthLimiter, SwitchesAtTheTimetablesTimesWithinASecond) {
    FakeClock clock;
    int minute = 7 * 60 + 59;
    TBandwidthLimiter limiter(clock.Fn(), [&] { return minute; });
    TBandwidthSchedule schedule;
    QString error;
    ASSERT_TRUE(ParseBandwidthSchedule("08:00,512k:1M 23:00,off", schedule, error));
    limiter.SetSchedule(schedule);
    EXPECT_EQ(limiter.InForce(), TBandwidthRate{});
    EXPECT_EQ(limiter.Down().Rate(), 0);
    minute = 8 * 60;
    clock.now += 1s;
    EXPECT_EQ(limiter.InForce(), (TBandwidthRate{512 * KiB, MiB}));
    EXPECT_EQ(limiter.Up().Rate(), 512 * KiB);
    EXPECT_EQ(limiter.Down().Rate(), MiB);
    // A new timetable is in force at once, with no time passing.
    limiter.SetSchedule({{0, {KiB, 2 * KiB}}});
    EXPECT_EQ(limiter.Down().Rate(), 2 * KiB);
    limiter.SetSchedule({});
    EXPECT_EQ(limiter.Down().Rate(), 0);
}

TEST(BandwidthLimiter, TheClientKeepsTheTimetableInItsSettings) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("zumoviewer.ini");
    {
        TZumoFileSystem4 fs(ini);
        QString error;
        EXPECT_FALSE(fs.SetBandwidthLimit("25:00,1M", &error));
        EXPECT_TRUE(error.contains("25:00")) << error.toStdString();
        ASSERT_TRUE(fs.SetBandwidthLimit("  00:00,3M   12:00,3M ", &error));
        EXPECT_EQ(fs.BandwidthLimit(), "00:00,3M 12:00,3M");
        EXPECT_EQ(Bandwidth().Down().Rate(), 3 * MiB);
        ASSERT_TRUE(fs.SaveProperty());
    }
    EXPECT_EQ(TIniFile(ini).ReadString("Network", "BandwidthLimit", ""), "00:00,3M 12:00,3M");
    Bandwidth().SetSchedule({});
    {
        TZumoFileSystem4 fs(ini);
        EXPECT_EQ(Bandwidth().Up().Rate(), 3 * MiB); // in force from the settings
    }
    // A text that is no timetable limits nothing and stays for the user to correct.
    TIniFile file(ini);
    file.WriteString("Network", "BandwidthLimit", "soon,1M");
    ASSERT_TRUE(file.UpdateFile());
    TZumoFileSystem4 fs(ini);
    EXPECT_EQ(Bandwidth().Up().Rate(), 0);
    EXPECT_EQ(fs.BandwidthLimit(), "soon,1M");
    Bandwidth().SetSchedule({});
}

} // namespace
