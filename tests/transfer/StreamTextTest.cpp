// The texts of a transfer row made from a worker's numbers: sessions, size, remaining time or
// average rate, and the state, with the built-in texts and with texts of a language file.
#include "transfer/ZumoStreamText.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

class StreamText : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
};

// Seconds as a date-time span.
TDateTime Secs(double ASeconds) {
    return 46000.0 + ASeconds / SecsPerDay;
}

struct TextCase {
    const char* name;
    TStreamNumbers numbers;
    quint32 now;
    TStreamRowTexts expected;
};

// A paused transfer says so in place of its percentage, and shows no remaining time.
TEST_F(StreamText, APausedTransferSaysSo) {
    TStreamNumbers numbers{ptWork, 100000000, 10000000, 0, 0, 0, 1000};
    numbers.Paused = true;
    const TStreamRowTexts texts = StreamRowTexts(numbers, 11000);
    EXPECT_EQ(texts.State, QStringLiteral("Paused"));
    EXPECT_TRUE(texts.TimeRate.isEmpty());
    EXPECT_EQ(texts.Size, QStringLiteral("9,766 KB/97,657 KB"));
}

TEST_F(StreamText, RowTextsFollowTheWorkersNumbers) {
    const TextCase cases[] = {
        {"waiting", {ptWait, -1, 0}, 0, {"", "", "", "Wait"}},
        {"before work", {ptBeforeWork, 1000, 0}, 0, {"", "0 B/1000 B", "", "Before Work"}},
        // 10,000,000 of 100,000,000 after 10 s: 1,000 bytes per ms, 90 s to go.
        {"remaining time",
         {ptWork, 100000000, 10000000, 3, 0, 0, 1000},
         11000,
         {"3", "9,766 KB/97,657 KB", "1:30", "10 %"}},
        {"remaining seconds",
         {ptWork, 100000000, 60000000, 1, 0, 0, 0},
         20000,
         {"1", "58,594 KB/97,657 KB", "14 sec", "60 %"}},
        {"no time in the first 3 s",
         {ptWork, 100000000, 10000000, 1, 0, 0, 1000},
         4000,
         {"1", "9,766 KB/97,657 KB", "", "10 %"}},
        {"no time below a byte per ms",
         {ptWork, 100000000, 2000, 1, 0, 0, 0},
         5000,
         {"1", "2 KB/97,657 KB", "", "0 %"}},
        // Every byte has moved; the answer (or the last local step) is not in yet.
        {"finishing",
         {ptWork, 4194304, 4194304, 1, 0, 0, 1000},
         60000,
         {"1", "4,096 KB", "Finishing", "100 %"}},
        {"size unknown", {ptWork, 0, 5000, 1}, 0, {"1", "5 KB", "", ""}},
        {"after work", {ptAfterWork, 2048, 2048}, 0, {"", "2 KB", "", "After Wait"}},
        // 50,000,000 bytes in 5,000 ms: 80,000,000 bits per second.
        {"done with rate",
         {ptDone, 50000000, 50000000, 0, Secs(0), Secs(5), 1000, 6000},
         0,
         {"", "48,829 KB", "78,125 kbps", "Done[5 sec]"}},
        {"done with a small rate",
         {ptDone, 10000, 10000, 0, Secs(0), Secs(3), 1000, 2000},
         0,
         {"", "10 KB", "80000 bps", "Done[3 sec]"}},
        {"done under 3 s",
         {ptDone, 10000, 10000, 0, Secs(0), Secs(2.9), 1000, 2000},
         0,
         {"", "10 KB", "", "Done[2 sec]"}},
        {"done in minutes",
         {ptDone, 10000, 10000, 0, Secs(0), Secs(90), 5, 5},
         0,
         {"", "10 KB", "", "Done[1:30]"}},
        {"done, followed again",
         {ptDone, 10000, 10000, 0, Secs(0), Secs(90), 0, 9000, true},
         0,
         {"", "10 KB", "", "Done"}},
        {"cancelled", {ptCancel, 1000, 0}, 0, {"", "0 B/1000 B", "", "Cancel"}},
        {"failed", {ptError, -1, 0}, 0, {"", "", "", "Error"}},
        {"copy lost from sight", {ptTransferCheckError, 0, 0}, 0, {"", "", "", "No Monitor"}},
    };
    for (const TextCase& c : cases) {
        const TStreamRowTexts texts = StreamRowTexts(c.numbers, c.now);
        EXPECT_EQ(texts.Connection, c.expected.Connection) << c.name;
        EXPECT_EQ(texts.Size, c.expected.Size) << c.name;
        EXPECT_EQ(texts.TimeRate, c.expected.TimeRate) << c.name;
        EXPECT_EQ(texts.State, c.expected.State) << c.name;
    }
}

// The texts come from the caller: a language file's words and formats fill the same places.
TEST_F(StreamText, StateTextsComeFromTheCaller) {
    TStreamStateTexts texts;
    texts.Work = QStringLiteral("%d%% fertig");
    texts.Done = QStringLiteral("Fertig (%s)");
    texts.Sec = QStringLiteral("s");
    texts.Cancel = QStringLiteral("Abgebrochen");
    EXPECT_EQ(StreamRowTexts({ptWork, 200, 50, 1}, 0, texts).State, QStringLiteral("25% fertig"));
    EXPECT_EQ(StreamRowTexts({ptDone, 10, 10, 0, Secs(0), Secs(2)}, 0, texts).State,
              QStringLiteral("Fertig (2 s)"));
    EXPECT_EQ(StreamRowTexts({ptWork, 100000000, 10000000, 1, 0, 0, 1000}, 11000, texts).TimeRate,
              QStringLiteral("1:30"));
    EXPECT_EQ(StreamRowTexts({ptWork, 100000000, 60000000, 1, 0, 0, 0}, 20000, texts).TimeRate,
              QStringLiteral("14 s"));
    texts.Finishing = QStringLiteral("Abschluss");
    EXPECT_EQ(StreamRowTexts({ptWork, 200, 200, 1}, 0, texts).TimeRate,
              QStringLiteral("Abschluss"));
    EXPECT_EQ(StreamRowTexts({ptCancel}, 0, texts).State, QStringLiteral("Abgebrochen"));
}

} // namespace
