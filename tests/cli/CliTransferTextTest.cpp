// The transfer commands' texts and lines without a service: the row texts of a worker's numbers,
// the plain and terminal forms of the progress view, and options that take a value.
#include "cli/lib/CliCommand.h"
#include "cli/lib/CliStreamText.h"
#include "cli/lib/CliTransferView.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

class CliTransferText : public ::testing::Test {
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

TEST_F(CliTransferText, RowTextsFollowTheWorkersNumbers) {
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

TEST_F(CliTransferText, PlainLinesLeaveEmptyFieldsOut) {
    QString text;
    QTextStream out(&text);
    TCliTransferView view(out, false, 0);
    view.StateChanged({"a.bin", {"", "", "", "Wait"}}, false);
    view.StateChanged({"a.bin", {"3", "1 KB/2 KB", "0:05", "50 %"}}, false);
    view.Draw({{"a.bin", {"3", "1 KB/2 KB", "0:05", "50 %"}}}, 4); // nothing on a pipe
    view.StateChanged({"a.bin", {"", "2 KB", "", "Done[0 sec]"}}, true);
    view.Summary(1, 2, 3);
    EXPECT_EQ(text, "a.bin  Wait\n"
                    "a.bin  1 KB/2 KB  0:05  50 %  conn 3\n"
                    "a.bin  2 KB  Done[0 sec]\n"
                    "Transfers: 1 done, 2 failed, 3 cancelled\n");
}

TEST_F(CliTransferText, TerminalBlockIsRedrawnInPlace) {
    QString text;
    QTextStream out(&text);
    const int width = 60;
    TCliTransferView view(out, true, width);
    const TCliRowView running{"a.bin", {"1", "1 KB/2 KB", "", "50 %"}};
    const TCliRowView longName{QString(100, u'x'), {"", "", "", "Wait"}};
    view.StateChanged(running, false); // shown by the next draw, not as a line of its own
    view.Draw({running, longName}, 2);
    const QStringList first = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(first.size(), 3);
    EXPECT_TRUE(first[0].startsWith("a.bin ") && first[0].endsWith("50 %  conn 1"))
        << first[0].toStdString();
    EXPECT_TRUE(first[1].startsWith("xxxx") && first[1].contains("...")) << first[1].toStdString();
    EXPECT_EQ(first[2], "2 waiting");
    for (const QString& line : first)
        EXPECT_LT(line.size(), width);

    text.clear();
    view.StateChanged({"a.bin", {"", "2 KB", "", "Done[0 sec]"}}, true);
    view.Draw({longName}, 0);
    // Up over the three lines, clear them, the finished line, then the block anew.
    EXPECT_TRUE(text.startsWith("\x1b[3A\r\x1b[J")) << text.toStdString();
    const QStringList second = text.mid(8).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(second.size(), 2);
    EXPECT_TRUE(second[0].startsWith("a.bin ") && second[0].endsWith("Done[0 sec]"));
    EXPECT_TRUE(second[1].startsWith("xxxx"));

    text.clear();
    view.Summary(1, 0, 0);
    EXPECT_EQ(text, "\x1b[1A\r\x1b[JTransfers: 1 done, 0 failed, 0 cancelled\n");
}

TEST_F(CliTransferText, OptionsWithValues) {
    TCliCommand command{"get", "", "", "", {}, 0, 9, {}};
    command.Options = {{u'r', "recursive", ""}, {QChar(), "split", "", "N"}};
    struct Case {
        QStringList words;
        bool ok;
        QString split; // the value, or the error's text
        QStringList args;
    } cases[] = {
        {{"--split", "3", "a", "b"}, true, "3", {"a", "b"}},
        {{"a", "--split=4", "-r", "b"}, true, "4", {"a", "b"}},
        {{"--split", "--", "a"}, true, "--", {"a"}}, // a value is taken as it is
        {{"a", "--split"}, false, "option '--split' needs a value", {}},
        {{"--recursive=1", "a"}, false, "unknown option '--recursive=1'", {}},
    };
    for (const Case& c : cases) {
        TCliParsed parsed;
        QString error;
        EXPECT_EQ(ParseCliCommandLine(command, c.words, parsed, error), c.ok)
            << c.words.join(' ').toStdString();
        if (c.ok) {
            EXPECT_EQ(parsed.Values.value("split"), c.split);
            EXPECT_TRUE(parsed.Flags.contains("split"));
            EXPECT_EQ(parsed.Args, c.args);
        } else {
            EXPECT_EQ(error, c.split);
        }
    }
}

} // namespace
