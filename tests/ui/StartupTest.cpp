// The start-up in this process: which arguments a second start forwards, how a received request
// is read, the single-instance guard, the hand-over channel into a window, and the warning when
// TLS support is missing.
#include "ui/Startup.h"
#include "ModalDriver.h"
#include "UiTestSupport.h"
#include "common/widgets/MsgDlgForm.h"
#include "ui/AppNames.h"
#include "ui/SingleInstance.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QUrl>

using namespace zumotest;

namespace {

class StartupTest : public UiTest {};

// Each case is run through BuildForwardingList with "/work/dir" as the working folder. For
// example, {"/debug", "/tmp/a/filecopy"} drops "/debug" and keeps only the list file. The cases
// show that a list file is matched by its last path part, case aside, against filecopy and
// filecut, and that "/overwrite" is matched whole, case aside. "filecut.txt", "filecopy2", a
// folder named filecopy, "-overwrite" and "/overwrite " with a trailing blank are not forwarded.
TEST_F(StartupTest, SecondStartForwardsOnlyOverwriteAndListFiles) {
    struct Case {
        QStringList Arguments;
        QStringList Forwarded;
    };
    const Case cases[] = {
        {{"/overwrite", "/tmp/x/filecopy"}, {"/overwrite", "/tmp/x/filecopy"}},
        {{"/home/u/clip/FILECUT"}, {"/home/u/clip/FILECUT"}},
        {{"/OverWrite"}, {"/OverWrite"}},
        {{"filecopy"}, {"filecopy"}},
        {{"/tmp/x/filecut.txt", "/tmp/x/filecopy2", "filecopy2"}, {}},
        {{"/debug", "/tmp/a/filecopy"}, {"/tmp/a/filecopy"}},
        {{"/tmp/filecopy/other"}, {}},
        {{"-overwrite", "overwrite", "/overwrite "}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const QStringList lines = BuildForwardingList(c.Arguments, QStringLiteral("/work/dir"));
        // Every list starts with "/download" and the given folder, even when nothing else goes
        // with it, so empty arguments still give two lines.
        EXPECT_EQ(lines, QStringList({"/download", "/work/dir"}) + c.Forwarded)
            << c.Arguments.join(u' ').toStdString();
    }
    // Only the first argument counts, and case is ignored; an empty list is no debug start.
    EXPECT_TRUE(IsDebugArgument({"/DeBuG", "x"}));
    EXPECT_FALSE(IsDebugArgument({"x", "/debug"}));
    EXPECT_FALSE(IsDebugArgument({}));
}

// Started from a launcher, the desktop puts the launcher's own location last on the command line
// (a path, maybe relative, or a file URL): the items go beside the launcher, whatever folder the
// file manager started the program in.
TEST_F(StartupTest, SecondStartFromALauncherAsksForTheLaunchersFolder) {
    const QString folder = Path(QStringLiteral("Some Folder"));
    // The launcher name has blanks, parentheses and a plus sign, so its path has to pass through
    // as it is.
    const QString launcher = folder + QStringLiteral("/a (+1) download from zumo.desktop");
    WriteTextFile(launcher, "[Desktop Entry]\n");
    const QString list = QStringLiteral("/cache/x.clip/filecopy");
    const QString url = QUrl::fromLocalFile(launcher).toString();
    struct Case {
        QStringList Arguments;
        QString Destination;
    };
    // An absolute path, a file URL and a path relative to the current folder all lead to the
    // launcher's folder. A missing launcher, a non-file URL or no last argument fall back to
    // "/work/dir". The list file is always forwarded third.
    const Case cases[] = {
        {{list, launcher}, folder},
        {{list, url}, folder},
        {{list, QStringLiteral("Some Folder/a (+1) download from zumo.desktop")}, folder},
        {{list, folder + QStringLiteral("/missing.desktop")}, QStringLiteral("/work/dir")},
        {{list, QStringLiteral("https://example.org/a.desktop")}, QStringLiteral("/work/dir")},
        {{list}, QStringLiteral("/work/dir")},
    };
    // The relative case is resolved against the current folder, so that folder is moved to the
    // scratch root here and put back after the loop.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path(QString())));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        EXPECT_EQ(BuildForwardingList(c.Arguments, QStringLiteral("/work/dir")),
                  QStringList({"/download", c.Destination, list}));
    }
    QDir::setCurrent(before);
    // A launcher alone forwards nothing worth sending.
    EXPECT_EQ(BuildForwardingList({launcher}, QStringLiteral("/work/dir")).size(), 2);
}

TEST_F(StartupTest, ReceivedRequestIsReadWithItsListFiles) {
    const QString dest = Path(QStringLiteral("dest"));
    QDir().mkpath(dest);
    TZumoItem a;
    a.ItemType = piFile;
    a.ItemId = QStringLiteral("id-a");
    a.ItemName = QStringLiteral("a.jpg");
    TZumoItem b;
    b.ItemType = piDirectory;
    b.ItemId = QStringLiteral("id-b");
    b.ItemName = QStringLiteral("Fotos \u00fcber");
    // List files are taken only from inside the cache folder (links resolved).
    const QString cache = Path(QStringLiteral("cache"));
    const QString copy = Path(QStringLiteral("cache/clip1/filecopy"));
    const QString cut = Path(QStringLiteral("cache/clip2/FileCut"));
    const QString outside = Path(QStringLiteral("elsewhere/filecopy"));
    const QString linked = Path(QStringLiteral("cache/clip4/filecopy"));
    WriteTextFile(outside, a.DataToString().toUtf8());
    QDir().mkpath(Path(QStringLiteral("cache/clip4")));
    ASSERT_TRUE(QFile::link(outside, linked));
    // The copy list holds two serialised items, each ending in CRLF; the cut list holds b alone.
    WriteTextFile(copy, (a.DataToString() + "\r\n" + b.DataToString() + "\r\n").toUtf8());
    WriteTextFile(cut, b.DataToString().toUtf8());

    struct Case {
        QStringList Msg;
        bool Accepted;
        bool Overwrite;
        QStringList Items; // item ids
    };
    // List files are read in the order given and their items appended, so cut then copy gives
    // id-b, id-a, id-b with the duplicate kept. A missing list file, one outside the cache, a link
    // leading out, a ".." escape or a folder is skipped, but the request is still accepted. A
    // missing list argument, another keyword, or a destination that is gone or is a file rejects
    // the request.
    const Case cases[] = {
        {{"/download", dest, "/overwrite", copy}, true, true, {"id-a", "id-b"}},
        {{"/DOWNLOAD", dest, cut, copy}, true, false, {"id-b", "id-a", "id-b"}},
        {{"/download", dest, copy, "/OVERWRITE"}, true, true, {"id-a", "id-b"}},
        {{"/download", dest, Path("cache/clip3/filecopy")}, true, false, {}},
        {{"/download", dest, outside}, true, false, {}},
        {{"/download", dest, linked}, true, false, {}},
        {{"/download", dest, Path("cache/clip1/../../elsewhere/filecopy")}, true, false, {}},
        {{"/download", dest, dest}, true, false, {}},
        {{"/download", dest}, false, false, {}},
        {{"/upload", dest, copy}, false, false, {}},
        {{"/download", Path("gone"), copy}, false, false, {}},
        {{"/download", copy, copy}, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Msg.join(u' ').toStdString());
        TDownloadRequest request;
        // This is an ASSERT so that a mismatch stops before fields of an unfilled request are
        // checked.
        ASSERT_EQ(ReadDownloadMacro(c.Msg, cache, request), c.Accepted);
        if (!c.Accepted)
            continue;
        EXPECT_EQ(request.Destination, dest);
        EXPECT_EQ(request.Overwrite, c.Overwrite);
        QStringList ids;
        for (const auto& item : request.Items)
            ids << item->ItemId;
        EXPECT_EQ(ids, c.Items);
    }
    // The items are read back whole, names with any characters included.
    TDownloadRequest request;
    ASSERT_TRUE(ReadDownloadMacro({"/download", dest, copy}, cache, request));
    // Without a cache folder (signed out) no list file is read.
    ASSERT_TRUE(ReadDownloadMacro({"/download", dest, copy}, QString(), request));
    EXPECT_TRUE(request.Items.empty());
    ASSERT_TRUE(ReadDownloadMacro({"/download", dest, copy}, cache, request));
    // Item 1 is b, from the second line of the copy list: its non-ASCII name and folder type
    // survive the round trip.
    EXPECT_EQ(request.Items.Items(1)->ItemName, b.ItemName);
    EXPECT_EQ(request.Items.Items(1)->ItemType, piDirectory);
}

TEST_F(StartupTest, MacroTextKeepsLinesInOrder) {
    const QStringList lines{"/download", "/home/u/Stra\u00dfe", "", "/overwrite", "x y"};
    const QByteArray text = JoinMacroLines(lines);
    // The literal is split after \x9f because a following "e" would otherwise be read as another
    // hex digit of the escape. Each line, the empty and the last one included, ends in CRLF.
    EXPECT_EQ(text, QByteArray("/download\r\n/home/u/Stra\xc3\x9f"
                               "e\r\n\r\n/overwrite\r\nx y\r\n"));
    EXPECT_EQ(SplitMacroText(text), lines);
    // Empty text gives no lines, not one empty line.
    EXPECT_TRUE(SplitMacroText({}).isEmpty());
}

TEST_F(StartupTest, GuardIsPerExecutablePath) {
    const QString exeA = Path(QStringLiteral("a/zumoviewer"));
    const QString exeB = Path(QStringLiteral("b/zumoviewer"));
    {
        // first holds the guard for this block: a second check on the same path sees it taken,
        // while another executable path gets its own name.
        TMutexCheck first(GuardNameOf(exeA));
        EXPECT_FALSE(first.AlreadyExists());
        EXPECT_TRUE(TMutexCheck(GuardNameOf(exeA)).AlreadyExists());
        EXPECT_FALSE(TMutexCheck(GuardNameOf(exeB)).AlreadyExists());
        EXPECT_TRUE(QFileInfo::exists(GuardLockFileName(GuardNameOf(exeA))));
        EXPECT_TRUE(GuardLockFileName(GuardNameOf(exeA)).startsWith(Path("runtime/")));
    }
    // Released with its holder.
    EXPECT_FALSE(TMutexCheck(GuardNameOf(exeA)).AlreadyExists());
    // Backslashes become underscores; the colon and the blanks stay.
    EXPECT_EQ(GuardNameOf(QStringLiteral("C:\\Program Files\\zumoviewer.exe")),
              QStringLiteral("C:_Program Files_zumoviewer.exe"));
}

TEST_F(StartupTest, SecondStartSendsItsRequestOrNothing) {
    // This process plays the running instance of its own executable.
    const TMutexCheck running;
    // A guard made with no arguments is this executable's own, so the ZumoviewerMain calls below
    // find it taken and act as second starts.
    ASSERT_FALSE(running.AlreadyExists());
    THandOverServer server;
    // The server listens under the default guard name before the starts, so what they forward
    // reaches the spy.
    ASSERT_TRUE(server.Serve(HandOverTopic(), DefaultGuardName()));
    QSignalSpy received(&server, &THandOverServer::ExecuteMacro);

    // The first two starts have nothing to forward and still end with 0.
    EXPECT_EQ(ZumoviewerMain({}), 0);
    EXPECT_EQ(ZumoviewerMain({"/debug", "/tmp/x/filecut.txt"}), 0);
    EXPECT_EQ(ZumoviewerMain({"/overwrite", "/tmp/x/FILECOPY"}), 0);
    ASSERT_TRUE(waitFor([&] { return received.count() >= 1; }));
    // Only the last start had anything to forward.
    ASSERT_EQ(received.count(), 1);
    // The destination sent is this process's current folder.
    EXPECT_EQ(received.at(0).at(0).toStringList(),
              QStringList({"/download", QDir::currentPath(), "/overwrite", "/tmp/x/FILECOPY"}));
}

TEST_F(StartupTest, MissingTlsSupportWarnsAndEndsEvenBesideARunningInstance) {
    // Both answers are tried, with and without another holder of the default guard.
    for (const bool running : {false, true}) {
        for (const char* answer : {"No", "Yes"}) {
            SCOPED_TRACE(answer);
            std::unique_ptr<TMutexCheck> other;
            if (running)
                other = std::make_unique<TMutexCheck>();
            QStringList opened;
            TStartupHooks hooks;
            // The hooks stand in for the library check and the site opener, so the missing-library
            // path runs without opening a browser.
            hooks.EnabledSSLLib = [] { return false; };
            hooks.OpenSupportSite = [&](const QString& AUrl) { opened << AUrl; };
            // The box is answered with the named button after its text and its No button are
            // checked; the message has a blank before its line break.
            AnswerMsgDlg(QLatin1String(answer), [](TMsgDlgForm* box) {
                EXPECT_EQ(box->findChild<QLabel*>("Message")->text(),
                          QStringLiteral("Required libraries can not be found. \nDo you want to "
                                         "open the support site?"));
                EXPECT_NE(box->Button(mbNo), nullptr);
            });
            // The start ends with a non-zero code whatever the answer, and the support site is
            // opened only on Yes.
            EXPECT_NE(ZumoviewerMain({"/overwrite", "/tmp/filecopy"}, hooks), 0);
            EXPECT_EQ(opened,
                      QByteArray(answer) == "Yes" ? QStringList{SupportSiteUrl()} : QStringList{});
        }
    }
    // No guard was taken by those starts.
    EXPECT_FALSE(TMutexCheck().AlreadyExists());
}

} // namespace
