// The clip folder behind a cut, copy or drag: its name, the list file in row order, the launcher
// the desktop accepts, and which launchers count as the program's own when pasted back.
#include "ui/ClipFiles.h"
#include "ChildProcess.h"
#include "UiTestSupport.h"
#include "common/ShellOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace zumotest;

namespace {

class ClipFilesTest : public UiTest {
protected:
    static std::unique_ptr<TZumoItem> Item(TZumoItemType AType, const QString& AId,
                                           const QString& AName) {
        auto item = std::make_unique<TZumoItem>();
        item->ItemType = AType;
        item->ItemId = AId;
        item->ItemName = AName;
        item->Path = QStringLiteral("/Home Dock/Main Disk");
        return item;
    }
    QString Cache() const { return Path(QStringLiteral("cache dir")); }
};

TEST_F(ClipFilesTest, NamesFollowTheTimeAndTheLowestRow) {
    const QDateTime time(QDate(2026, 12, 13), QTime(14, 4, 11, 7));
    EXPECT_EQ(ClipFolderName(time), QStringLiteral("65b36617c17e4aae1e5eff79653fa7dc.clip"));
    EXPECT_EQ(ClipLinkName("report.pdf", 3), "report.pdf (+2) download from zumo.desktop");
    EXPECT_EQ(ClipLinkName("Photos", 1), "Photos download from zumo.desktop");
}

// A name from the service becomes one plain file name: no separator, no control character, no
// leading dot, and short enough for the file system with the launcher's own words.
TEST_F(ClipFilesTest, LauncherNamesAreOnePlainFileName) {
    const struct {
        QString Name;
        QString Link;
    } cases[] = {
        {"../../../../x", "___.._.._.._x download from zumo.desktop"},
        {"..", "__ download from zumo.desktop"},
        {".hidden", "_hidden download from zumo.desktop"},
        {"a/b\nc\td\x7f"
         "\xc2\x85"
         "e",
         "a_b_c_d__e download from zumo.desktop"},
        {"a.b..c", "a.b..c download from zumo.desktop"},
        {"", " download from zumo.desktop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipLinkName(c.Name, 1), c.Link) << c.Name.toStdString();

    // 200 two-byte letters and a four-byte one are cut whole, to at most 255 bytes in all.
    const QString longName = QString(200, QChar(0xe9)) + QString::fromUcs4(U"\U0001F600");
    const QString link = ClipLinkName(longName, 12);
    EXPECT_LE(link.toUtf8().size(), 255);
    EXPECT_TRUE(link.endsWith(QStringLiteral(" (+11) download from zumo.desktop")));
    EXPECT_EQ(QString::fromUtf8(link.toUtf8()), link);

    // Made in earnest, the launcher lies in its clip folder.
    TZumoItemList items;
    items.Add(Item(piFile, "id-1", "../../x"));
    TClipFiles files;
    ASSERT_TRUE(CreateClipFiles(Cache(), QDateTime::currentDateTime(), false, items,
                                Path(QStringLiteral("bin/zumoviewer")), files));
    EXPECT_EQ(QFileInfo(files.LinkFile).absolutePath(), files.Folder);
    EXPECT_TRUE(QFileInfo(files.LinkFile).isFile());
}

// Three rows in row order: the list file holds them top to bottom, the launcher is named after the
// lowest, passes the desktop's validator and starts the program with the list file and its own
// location.
TEST_F(ClipFilesTest, ACopyMakesTheListFileAndALauncherTheDesktopAccepts) {
    TZumoItemList items;
    items.Add(Item(piFile, "id-2", "b \"quoted\".txt"));
    items.Add(Item(piDirectory, "id-5", "Fotos \u00fcber"));
    items.Add(Item(piFile, "id-9", "report.pdf"));
    const QString exe = Path(QStringLiteral("bin dir/zumoviewer"));
    const QDateTime now = QDateTime::currentDateTime();
    TClipFiles files;
    ASSERT_TRUE(CreateClipFiles(Cache(), now, false, items, exe, files));
    EXPECT_EQ(files.Folder, Cache() + u'/' + ClipFolderName(now));
    EXPECT_EQ(files.ListFile, files.Folder + QStringLiteral("/filecopy"));
    EXPECT_EQ(QFileInfo(files.LinkFile).fileName(),
              QStringLiteral("report.pdf (+2) download from zumo.desktop"));

    TZumoItemList read;
    ASSERT_TRUE(ReadListFile(files.ListFile, read));
    ASSERT_EQ(read.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read.Items(i)->DataToString(), items.Items(i)->DataToString());

    QString target, arguments;
    ASSERT_TRUE(GetLinkFileData(files.LinkFile, target, arguments));
    EXPECT_EQ(target, exe);
    EXPECT_EQ(SplitArgumentString(arguments), QStringList{files.ListFile});
    EXPECT_TRUE(ReadTextFile(files.LinkFile).contains(" %k\n"));
    EXPECT_EQ(ListFileOfLink(files.LinkFile, Cache()), files.ListFile);
    EXPECT_FALSE(IsCutListFile(files.ListFile));

    ChildProcess validate;
    const QString report = Path(QStringLiteral("validate.txt"));
    ASSERT_TRUE(validate.spawn(QStringLiteral("/usr/bin/desktop-file-validate"), {files.LinkFile},
                               {.outFile = report, .errFile = report}));
    EXPECT_EQ(validate.waitExit(30000), 0) << ReadTextFile(report).toStdString();
    EXPECT_EQ(ReadTextFile(report), QByteArray());

    // A cut names its list file so.
    TClipFiles cut;
    ASSERT_TRUE(CreateClipFiles(Cache(), now.addMSecs(1), true, items, exe, cut));
    EXPECT_TRUE(IsCutListFile(cut.ListFile));
    EXPECT_EQ(QFileInfo(cut.ListFile).fileName(), QStringLiteral("filecut"));
    EXPECT_NE(cut.Folder, files.Folder);

    TClipFiles none;
    EXPECT_FALSE(CreateClipFiles(Cache(), now, false, TZumoItemList(), exe, none));
    WriteTextFile(Path("blocked"), "a file where the cache folder should be");
    EXPECT_FALSE(CreateClipFiles(Path("blocked"), now, false, items, exe, none));
}

// Only a launcher whose one argument is an existing file inside the cache folder is the
// program's own; every other file is uploaded as it is.
TEST_F(ClipFilesTest, OnlyLaunchersOfListFilesInTheCacheAreTheProgramsOwn) {
    const QString list = Cache() + QStringLiteral("/a.clip/filecut");
    const QString outside = Path(QStringLiteral("cache dir2/a.clip/filecut"));
    const QString linked = Cache() + QStringLiteral("/b.clip/filecut");
    WriteTextFile(list, "");
    WriteTextFile(outside, "");
    QDir().mkpath(QFileInfo(linked).path());
    ASSERT_TRUE(QFile::link(outside, linked));
    struct Case {
        QString Name;
        QString Arguments;
        bool Own;
    };
    const Case cases[] = {
        {"own.desktop", JoinArgumentString({list}), true},
        {"OWN.DESKTOP", JoinArgumentString({list}), true},
        {"gone.desktop", JoinArgumentString({Cache() + "/a.clip/filecopy"}), false},
        {"outside.desktop", JoinArgumentString({outside}), false},
        {"linked.desktop", JoinArgumentString({linked}), false},
        {"dotdot.desktop", JoinArgumentString({Cache() + "/../cache dir2/a.clip/filecut"}), false},
        {"two.desktop", JoinArgumentString({list, list}), false},
        {"none.desktop", QString(), false},
        {"folder.desktop", JoinArgumentString({Cache() + "/a.clip"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        const QString link = Path("links/" + c.Name);
        QDir().mkpath(Path("links"));
        ASSERT_TRUE(CreateLinkFile(link, "/usr/bin/zumoviewer", c.Arguments));
        EXPECT_EQ(ListFileOfLink(link, Cache()).isEmpty(), !c.Own);
    }
    // Not a launcher at all.
    WriteTextFile(Path("links/own.txt"), ReadTextFile(Path("links/own.desktop")));
    EXPECT_TRUE(ListFileOfLink(Path("links/own.txt"), Cache()).isEmpty());
    EXPECT_TRUE(ListFileOfLink(Path("links/own.desktop"), QString()).isEmpty());
}

// A list file comes from outside: lines that are no file or folder of a service add nothing, and
// the others still count.
TEST_F(ClipFilesTest, BadLinesOfAListFileFailAlone) {
    const QString list = Path(QStringLiteral("list/filecopy"));
    WriteTextFile(list, (Item(piFile, "id-1", "one")->DataToString() + "\r\njunk\n\n" +
                         Item(piService, "id-s", "Main Disk")->DataToString() + "\n" +
                         Item(piFile, "", "no id")->DataToString() + "\r" +
                         Item(piDirectory, "id-2", "two")->DataToString())
                            .toUtf8());
    TZumoItemList items;
    ASSERT_TRUE(ReadListFile(list, items));
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Items(0)->ItemId, "id-1");
    EXPECT_EQ(items.Items(1)->ItemId, "id-2");
    EXPECT_FALSE(ReadListFile(Path("list/missing"), items));
}

} // namespace
