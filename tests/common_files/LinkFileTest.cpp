// Launcher files (.desktop) written and read back.
#include "TestFiles.h"
#include "common/ShellOps.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testfiles;

namespace {

class LinkFile : public ::testing::Test {
protected:
    // Folder() must exist before each test, since creating a launcher in a missing folder fails.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(Folder())); }
    // A folder with a blank and a quote in its name, like a user's cache folder may have.
    QString Folder() const { return FDir.filePath("my \"cache\" dir"); }
    // The default name carries blanks, parentheses and a plus sign. The Name= line in the file is
    // this name without its ".desktop" suffix.
    QString Link(
        const QString& AName = QStringLiteral("report.pdf (+2) download from zumo.desktop")) const {
        return Folder() + "/" + AName;
    }
    // Splits the file on "\n" and drops empty lines, so blank lines in the output do not affect
    // the comparison.
    static QStringList Lines(const QString& APath) {
        return QString::fromUtf8(ReadBytes(APath)).split(u'\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir FDir;
};

// Targets and arguments with blanks, quotes, apostrophes, $, backquotes, backslashes, percent
// signs, empty arguments and 300-character paths must all read back unchanged. Each case
// overwrites the launcher written by the case before.
TEST_F(LinkFile, RoundTrip) {
    const struct {
        QString Target;
        QString Arguments;
    } cases[] = {
        {"/usr/bin/zumoviewer", "/home/u/.cache/zumo/ab12.clip/filecopy"},
        {"/opt/My Apps/zumo viewer", "\"/home/u/cache dir/ab12.clip/filecopy\""},
        {"/opt/it's \"here\"/zumo", "/tmp/a\"b/filecut"},
        {"/opt/a$b`c\\d/zumo", "\"/tmp/sp ace/we\"ird/filecut\""},
        {"/opt/100%/zumo", "a%%b %f 50%"},
        {"/opt/zumo", ""},
        {"/opt/zumo", "one two \"three four\" \"\""},
        {"/opt/" + QString(300, u'x') + "/zumo", "\"/tmp/" + QString(300, u'y') + " z\""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CreateLinkFile(Link(), c.Target, c.Arguments)) << c.Target.toStdString();
        QString target, arguments;
        ASSERT_TRUE(GetLinkFileData(Link(), target, arguments)) << c.Target.toStdString();
        EXPECT_EQ(target, c.Target);
        EXPECT_EQ(arguments, c.Arguments);
    }
}

// Exec holds the quoted target, the arguments as given and a trailing %k field code. The file is
// made executable by its owner.
TEST_F(LinkFile, WritesADesktopEntryAFileManagerStarts) {
    ASSERT_TRUE(CreateLinkFile(Link(), "/opt/My Apps/zumo", "\"/tmp/a b/filecopy\""));
    EXPECT_EQ(Lines(Link()), QStringList({"[Desktop Entry]", "Type=Application", "Version=1.0",
                                          "Name=report.pdf (+2) download from zumo",
                                          "Exec=\"/opt/My Apps/zumo\" \"/tmp/a b/filecopy\" %k",
                                          "Terminal=false"}));
    EXPECT_EQ(ModeOf(Link()) & 0700, 0700);
}

// Inside a quoted target, a quote, $ or backslash gets a backslash, and every backslash is then
// doubled again because Exec is a string value. A quote thus becomes \\" and a backslash becomes
// four backslashes. A percent sign becomes %% and does not force quoting, and a path with none of
// these stays unquoted.
TEST_F(LinkFile, ExecQuotingFollowsTheDesktopEntryRules) {
    const struct {
        QString Target;
        QString Exec;
    } cases[] = {
        {"/usr/bin/plain", "Exec=/usr/bin/plain %k"},
        {"/opt/a\"b", "Exec=\"/opt/a\\\\\"b\" %k"},   // \" escaped again as a string value
        {"/opt/a\\b", "Exec=\"/opt/a\\\\\\\\b\" %k"}, // a backslash takes four
        {"/opt/$x", "Exec=\"/opt/\\\\$x\" %k"},
        {"/opt/50%", "Exec=/opt/50%% %k"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CreateLinkFile(Link(), c.Target, ""));
        EXPECT_TRUE(Lines(Link()).contains(c.Exec)) << Lines(Link()).join(" | ").toStdString();
    }
}

// The suffix check ignores case. Comments, keys of other groups, a CRLF line end, blanks around
// "=" and any later Exec in the same group are passed over. Field codes such as %U are dropped, %%
// becomes %, the doubled escapes are undone, and the argument holding a blank is quoted again on
// the way out.
TEST_F(LinkFile, ReadsLaunchersWrittenElsewhere) {
    const QString path = Link("other.DESKTOP");
    ASSERT_TRUE(
        WriteBytes(path, "# made by hand\n"
                         "[Desktop Action New]\n"
                         "Exec=/wrong\n"
                         "\n"
                         "[Desktop Entry]\r\n"
                         "Name=Other\n"
                         "Exec = \"/usr/bin/my tool\" --open %U \"100%%\" \"say \\\\\"hi\\\\\"\"\n"
                         "Exec=/also/wrong\n"));
    QString target, arguments;
    ASSERT_TRUE(GetLinkFileData(path, target, arguments));
    EXPECT_EQ(target, "/usr/bin/my tool");
    EXPECT_EQ(arguments, "--open 100% \"say \"hi\"\"");
}

// A valid file under another suffix, a missing file, an entry without Exec and a folder are all
// refused, with both outputs cleared. Creating a launcher in a missing folder fails.
TEST_F(LinkFile, RefusesWhatIsNoLauncher) {
    ASSERT_TRUE(CreateLinkFile(Link(), "/usr/bin/zumoviewer", "x"));
    ASSERT_TRUE(QFile::copy(Link(), Link("copy.lnk")));
    ASSERT_TRUE(WriteBytes(Link("noexec.desktop"), "[Desktop Entry]\nName=x\n"));
    ASSERT_TRUE(QDir().mkdir(Link("folder.desktop")));
    for (const QString& name :
         {QStringLiteral("copy.lnk"), QStringLiteral("missing.desktop"),
          QStringLiteral("noexec.desktop"), QStringLiteral("folder.desktop")}) {
        QString target = "stale", arguments = "stale";
        EXPECT_FALSE(GetLinkFileData(Link(name), target, arguments)) << name.toStdString();
        EXPECT_TRUE(target.isEmpty() && arguments.isEmpty());
    }
    EXPECT_FALSE(CreateLinkFile(FDir.filePath("no/such/folder/x.desktop"), "/bin/true", ""));
}

// A symbolic link at the name is replaced by a regular file. The file it pointed to keeps its
// content, and no temporary file stays in the folder.
TEST_F(LinkFile, ReplacesALinkAtTheNameInsteadOfWritingThroughIt) {
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim");
    ASSERT_TRUE(WriteBytes(victim, "precious"));
    ASSERT_TRUE(QFile::link(victim, Link()));
    ASSERT_TRUE(CreateLinkFile(Link(), "/usr/bin/zumoviewer", "x"));
    EXPECT_FALSE(QFileInfo(Link()).isSymLink());
    EXPECT_EQ(ReadBytes(victim), QByteArray("precious"));
    EXPECT_EQ(QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QFileInfo(Link()).fileName()}));
}

// Splitting breaks on blanks and tabs. A quote closes a quoted argument only before whitespace or
// the end, so inner quotes stay literal, "" gives one empty argument, and an unclosed quote stays
// part of its word. Joining a list and splitting it again gives the same list.
TEST(ArgumentString, SplitAndJoin) {
    const struct {
        QString Text;
        QStringList Args;
    } cases[] = {
        {"", {}},
        {"  a  b\t c ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b", {"a\"b"}},
        {"\"a \"b\"", {"a \"b"}},
        {"\"\"", {""}},
        {"\"unclosed x", {"\"unclosed", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitArgumentString(c.Text), c.Args) << c.Text.toStdString();
    for (const QStringList& args : {QStringList{"a b", "c"}, QStringList{"\"quoted\""},
                                    QStringList{"", "x"}, QStringList{"a\"b c"}})
        EXPECT_EQ(SplitArgumentString(JoinArgumentString(args)), args)
            << JoinArgumentString(args).toStdString();
}

} // namespace
