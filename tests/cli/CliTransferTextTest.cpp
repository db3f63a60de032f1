// The transfer commands' lines without a service: the plain and terminal forms of the progress
// view, and options that take a value.
#include "cli/lib/CliCommand.h"
#include "cli/lib/CliTransferView.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

class CliTransferText : public ::testing::Test {
protected:
    // The C locale is made the default for every test, so the expected text does not depend on the
    // machine's locale settings.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
};

// In the plain form each StateChanged writes one line at once and Draw writes nothing, since a
// pipe cannot be redrawn.
TEST_F(CliTransferText, PlainLinesLeaveEmptyFieldsOut) {
    QString text;
    QTextStream out(&text);
    // False selects the plain form; the width of 0 is not used for clipping here.
    TCliTransferView view(out, false, 0);
    view.StateChanged({"a.bin", {"", "", "", "Wait"}}, false);
    view.StateChanged({"a.bin", {"3", "1 KB/2 KB", "0:05", "50 %"}}, false);
    view.Draw({{"a.bin", {"3", "1 KB/2 KB", "0:05", "50 %"}}}, 4); // nothing on a pipe
    view.StateChanged({"a.bin", {"", "2 KB", "", "Done[0 sec]"}}, true);
    view.Summary(1, 2, 3);
    // Fields are joined by two spaces and empty ones are dropped; the first field moves to the end
    // as "conn N", so {"3", ..., "50 %"} ends in "50 %  conn 3". Summary's three counts read as
    // done, failed and cancelled.
    EXPECT_EQ(text, "a.bin  Wait\n"
                    "a.bin  1 KB/2 KB  0:05  50 %  conn 3\n"
                    "a.bin  2 KB  Done[0 sec]\n"
                    "Transfers: 1 done, 2 failed, 3 cancelled\n");
}

// In the terminal form Draw writes a block of rows and then a waiting count. The next output first
// erases that block with cursor codes.
TEST_F(CliTransferText, TerminalBlockIsRedrawnInPlace) {
    QString text;
    QTextStream out(&text);
    const int width = 60;
    TCliTransferView view(out, true, width);
    const TCliRowView running{"a.bin", {"1", "1 KB/2 KB", "", "50 %"}};
    // At 100 characters, this name is longer than the width of 60, so its row must be cut and
    // marked with "...".
    const TCliRowView longName{QString(100, u'x'), {"", "", "", "Wait"}};
    view.StateChanged(running, false); // shown by the next draw, not as a line of its own
    // The second argument, 2, becomes the "2 waiting" line below the rows.
    view.Draw({running, longName}, 2);
    const QStringList first = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(first.size(), 3);
    EXPECT_TRUE(first[0].startsWith("a.bin ") && first[0].endsWith("50 %  conn 1"))
        << first[0].toStdString();
    EXPECT_TRUE(first[1].startsWith("xxxx") && first[1].contains("...")) << first[1].toStdString();
    EXPECT_EQ(first[2], "2 waiting");
    // Each clipped line stays under the width, so no line wraps and the up-count used when erasing
    // stays correct.
    for (const QString& line : first)
        EXPECT_LT(line.size(), width);

    text.clear();
    view.StateChanged({"a.bin", {"", "2 KB", "", "Done[0 sec]"}}, true);
    view.Draw({longName}, 0);
    // Up over the three lines, clear them, the finished line, then the block anew.
    EXPECT_TRUE(text.startsWith("\x1b[3A\r\x1b[J")) << text.toStdString();
    // Those codes take 8 characters: 4 + 1 + 3.
    const QStringList second = text.mid(8).split('\n', Qt::SkipEmptyParts);
    // With 0 waiting, no waiting line is drawn. That leaves only the finished line and the one
    // remaining row.
    ASSERT_EQ(second.size(), 2);
    EXPECT_TRUE(second[0].startsWith("a.bin ") && second[0].endsWith("Done[0 sec]"));
    EXPECT_TRUE(second[1].startsWith("xxxx"));

    text.clear();
    view.Summary(1, 0, 0);
    // Summary first erases the one-line block left by the last Draw, then prints the totals.
    EXPECT_EQ(text, "\x1b[1A\r\x1b[JTransfers: 1 done, 0 failed, 0 cancelled\n");
}

TEST_F(CliTransferText, OptionsWithValues) {
    TCliCommand command{"get", "", "", "", {}, 0, 9, {}};
    // "split" has no short letter and takes a value shown as N, while "recursive" ("-r") takes
    // none.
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
            // A value option is recorded both in Values and in Flags.
            EXPECT_EQ(parsed.Values.value("split"), c.split);
            EXPECT_TRUE(parsed.Flags.contains("split"));
            EXPECT_EQ(parsed.Args, c.args);
        } else {
            // For a refused line, the split field holds the expected error text.
            EXPECT_EQ(error, c.split);
        }
    }
}

} // namespace
