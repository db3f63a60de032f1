// `zumo get`, `put`, `cp` and `mv` against the local service: byte-identical results, split
// sessions as the service sees them, copies and moves inside and across services, the progress
// lines on a pipe, items in the way, and the errors before anything moves.
#include "CliTransferSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace zumotest {
namespace {

// One put with three sources: the folder arrives with its whole tree, including the empty folder
// and the empty file, and the two single files land beside it.
TEST_F(CliTransfer, FilesAndFolderTreesGoUpAndComeBackUnchanged) {
    // A tree with an empty folder, an empty file, names outside ASCII and a file over 1 MB.
    const QString tree = Local("up/Tree");
    // Pattern gives bytes of a known length, so each stored body can be compared byte for byte.
    const QList<QPair<QString, QByteArray>> files{
        {"a.txt", Pattern(1000, 1)},
        {"empty.bin", {}},
        {"Sub/b.bin", Pattern(1500000, 2)},
        {"Sub/Deeper/Café déjà vu.txt", Pattern(77, 3)},
    };
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(WriteLocal(tree + '/' + name, bytes));
    ASSERT_TRUE(QDir().mkpath(tree + "/Empty folder"));
    const QString single = Local("up/single.bin");
    ASSERT_TRUE(WriteLocal(single, Pattern(300000, 4)));
    const QString second = Local("up/second.txt");
    ASSERT_TRUE(WriteLocal(second, "second\n"));

    CliResult r = Run({"put", tree, single, second, Remote()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // A successful put on a pipe writes nothing to standard error.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(RemoteNames(Remote()), QStringList({"Tree", "second.txt", "single.bin"}));
    EXPECT_EQ(RemoteNames(Remote("Tree")),
              QStringList({"Empty folder", "Sub", "a.txt", "empty.bin"}));
    // The uploads are checked against the bodies the service stores, not against a download, so
    // each direction is tested on its own.
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(Stored(Remote("Tree/" + name)), bytes) << name.toStdString();
    EXPECT_EQ(Stored(Remote("single.bin")), ReadLocal(single));

    // Back down: a folder tree with -r, and two files in one command.
    const QString down = Local("down");
    // get -r places the folder itself under down, giving down/Tree.
    r = Run({"get", "-r", Remote("Tree"), down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // LocalTree lists the empty folder too, so it must arrive as well.
    EXPECT_EQ(LocalTree(down + "/Tree"), LocalTree(tree));
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(ReadLocal(down + "/Tree/" + name), bytes) << name.toStdString();
    r = Run({"get", Remote("single.bin"), Remote("second.txt"), down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(ReadLocal(down + "/single.bin"), ReadLocal(single));
    EXPECT_EQ(ReadLocal(down + "/second.txt"), "second\n");
    // No .temp file remains anywhere under the test's folder once the downloads are done.
    EXPECT_EQ(TempFiles(dir_.path()), QStringList());
}

// The settings' limit (1 KiB/s would hold this file for minutes) gives way to the command
// line's for this run, and stays in the settings file.
TEST_F(CliTransfer, TheBandwidthLimitOfTheCommandLineHoldsForItsRun) {
    const QString big = Local("up/big.bin");
    ASSERT_TRUE(WriteLocal(big, Pattern(300000, 5)));
    ASSERT_EQ(Run({"put", big, Remote()}).code, 0);
    // config set writes a 1k limit into the settings file.
    ASSERT_EQ(Run({"config", "set", "Network", "BandwidthLimit", "1k"}).code, 0);
    const QString down = Local("down");
    // --bwlimit takes a schedule of space-separated time,limit entries; every entry here is off,
    // so this download finishes without the settings' limit.
    CliResult r = Run({"--bwlimit", "08:00,off 20:00,off:off", "get", Remote("big.bin"), down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(ReadLocal(down + "/big.bin"), ReadLocal(big));
    // --bwlimit=off is the same option written as one word.
    r = Run({"--bwlimit=off", "get", Remote("big.bin"), Local("down2")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The command line's limit was never saved; the settings still read 1k.
    EXPECT_EQ(Run({"config", "get", "Network", "BandwidthLimit"}).out, "1k\n");
    // A bad schedule is a usage error (2); the message names both the entry and the time that is
    // outside 00:00 to 23:59.
    ExpectFailure(Run({"--bwlimit", "08:00,1M 24:00,off", "get", Remote("big.bin"), down}), 2,
                  "--bwlimit: \"24:00,off\": \"24:00\" is not a time from 00:00 to 23:59");
}

TEST_F(CliTransfer, ProgressOnAPipeIsOneLinePerStateAndASummary) {
    const QString down = Local("down");
    const CliResult r = Run({"get", kDisk + "/Readme.txt", down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3) << r.out.toStdString();
    // The first line is the queued state, the second to last Done with the size and duration, and
    // the last the summary.
    EXPECT_EQ(lines.first(), "Readme.txt  Wait");
    EXPECT_TRUE(QRegularExpression("^Readme.txt  176 B  Done\\[\\d+ sec\\]$")
                    .match(lines.at(lines.size() - 2))
                    .hasMatch())
        << r.out.toStdString();
    EXPECT_EQ(lines.last(), "Transfers: 1 done, 0 failed, 0 cancelled");
    // The lines in between may show the start, percentages or the finishing state; any of them may
    // be missing, so only their form is checked.
    const QRegularExpression between("^Readme.txt  (.*Before Work|.*\\d+ %.*|.*After Wait)$");
    for (qsizetype i = 1; i + 2 < lines.size(); ++i)
        EXPECT_TRUE(between.match(lines.at(i)).hasMatch()) << lines.at(i).toStdString();
    // No escape sequences are written on a pipe.
    EXPECT_FALSE(r.out.contains('\x1b'));
    // A set as large as the list means no line appears twice.
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), lines.size()); // each state once
    EXPECT_EQ(QFileInfo(down + "/Readme.txt").size(), 176);
}

TEST_F(CliTransfer, OnATerminalTheRunningTransfersAreRedrawnInPlace) {
    // `script` runs the program on a pseudo-terminal.
    const QStringList words{binaryDir() + "/cli/zumo",
                            "--config",
                            Ini(),
                            "get",
                            kDisk + "/Readme.txt",
                            kDisk + "/Documents/Café déjà vu.txt",
                            Local("down")};
    QStringList quoted;
    // script -c hands the line to a shell, so each word goes in single quotes, with a quote inside
    // written as '\'': for example, it's becomes 'it'\''s'.
    for (QString word : words)
        quoted << "'" + word.replace("'", "'\\''") + "'";
    QProcess process;
    process.setProcessEnvironment(Environment(QString(), QProcessEnvironment()));
    // util-linux script: -q quiet, -e exit with the child's code, -c run the command; the
    // typescript goes to /dev/null.
    process.start("script", {"-qec", quoted.join(' '), "/dev/null"});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // The block of running transfers was drawn, then cleared for what came after it.
    EXPECT_TRUE(out.contains(QRegularExpression("\x1b\\[[12]A\r\x1b\\[J"))) << out.toStdString();
    QString plain = out;
    // Dropping the cursor and clear sequences and the carriage returns leaves the lines as they
    // were written.
    plain.remove(QRegularExpression("\x1b\\[\\d*[AJ]")).remove('\r');
    const QStringList lines = Lines(plain);
    EXPECT_EQ(lines.last(), "Transfers: 2 done, 0 failed, 0 cancelled");
    // However often the block was redrawn, each file has exactly one Done line; the size may
    // contain thousands separators.
    for (const QString name : {"Readme.txt", "Café déjà vu.txt"})
        EXPECT_EQ(lines
                      .filter(QRegularExpression("^" + QRegularExpression::escape(name) +
                                                 " +[0-9,]+ B +Done\\[\\d+ sec\\]$"))
                      .size(),
                  1)
            << plain.toStdString();
}

TEST_F(CliTransfer, SplitSessionsAsTheServiceSeesThem) {
    // The demo device's version is excluded from split uploads by default; not here.
    AppendIni("[UploadRange]\nExcludeZumoVersions=no such version\n");
    // 3000001 bytes do not divide by three: the parts hold 1000000 bytes and one of them a byte
    // more.
    const QByteArray bytes = Pattern(3000001, 5);
    const QString source = Local("big.bin");
    ASSERT_TRUE(WriteLocal(source, bytes));
    // --min-split-size 1000 lets the three-part split apply to this file.
    CliResult r = Run({"put", "--split", "3", "--min-split-size", "1000", source, Remote()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString remote = Remote("big.bin");
    // Three PUT requests for the file show that the upload was split.
    EXPECT_EQ(ContentLines(remote, "PUT").size(), 3);
    EXPECT_EQ(Stored(remote), bytes);

    // Split downloads are answered 206 (Partial Content) and a single download 200; a minimum of
    // 3000002, one byte over the file size, turns the split off.
    struct Case {
        QStringList options;
        int requests;
        QString status;
    } cases[] = {
        {{"--split", "3"}, 3, " 206 "},
        {{"--split=1"}, 1, " 200 "},
        {{"--split", "3", "--min-split-size", "3000002"}, 1, " 200 "}, // smaller than the minimum
    };
    // seen counts the GET lines of earlier cases, since ContentLines returns every logged request
    // from the oldest on.
    int seen = 0;
    for (const Case& c : cases) {
        const QString down = Local("down" + QString::number(seen));
        r = Run(QStringList{"get"} + c.options + QStringList{remote, down});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(ReadLocal(down + "/big.bin"), bytes) << c.options.join(' ').toStdString();
        const QStringList lines = ContentLines(remote, "GET").mid(seen);
        seen += int(lines.size());
        EXPECT_EQ(lines.size(), c.requests) << c.options.join(' ').toStdString();
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(c.status)) << line.toStdString();
        // Only big.bin is in the folder: no hidden or partial files are left from the split.
        EXPECT_EQ(QDir(down).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"big.bin"}));
    }
    // The settings file keeps its own values.
    EXPECT_FALSE(ReadLocal(Ini()).contains("SplitCount"));
}

TEST_F(CliTransfer, CopyAndMoveInsideAServiceAndAcrossServices) {
    const QByteArray one = Pattern(200000, 6), two = Pattern(3000, 7), inner = Pattern(5000, 8);
    ASSERT_TRUE(WriteLocal(Local("A/one.bin"), one));
    ASSERT_TRUE(WriteLocal(Local("A/two.bin"), two));
    ASSERT_TRUE(WriteLocal(Local("A/Folder/inner.bin"), inner));
    ASSERT_EQ(Run({"put", Local("A"), Remote()}).code, 0);
    ASSERT_EQ(Run({"mkdir", Remote("B")}).code, 0);
    const QString across = kBackup + "/CopyAndMove from the command line";
    ASSERT_EQ(Run({"mkdir", across}).code, 0);

    // Inside one service: a copy, and a move (one request on the service).
    CliResult r = Run({"cp", Remote("A/one.bin"), Remote("A/Folder"), Remote("B")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Two sources, a file and a folder, sent to one destination are counted as two transfers.
    EXPECT_TRUE(Lines(r.out).contains("Transfers: 2 done, 0 failed, 0 cancelled"));
    r = Run({"mv", Remote("A/two.bin"), Remote("B")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // After the move two.bin is gone from A and present in B.
    EXPECT_EQ(RemoteNames(Remote("A")), QStringList({"Folder", "one.bin"}));
    EXPECT_EQ(RemoteNames(Remote("B")), QStringList({"Folder", "one.bin", "two.bin"}));
    EXPECT_EQ(Stored(Remote("B/one.bin")), one);
    EXPECT_EQ(Stored(Remote("B/two.bin")), two);
    EXPECT_EQ(Stored(Remote("B/Folder/inner.bin")), inner);

    // Across services: a copy of a folder, and a move (a copy, then the source goes).
    r = Run({"cp", Remote("A/Folder"), across});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = Run({"mv", Remote("A/one.bin"), across});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The move across services removed one.bin from A once it was copied.
    EXPECT_EQ(RemoteNames(Remote("A")), QStringList({"Folder"}));
    EXPECT_EQ(RemoteNames(across), QStringList({"Folder", "one.bin"}));
    EXPECT_EQ(Stored(across + "/one.bin"), one);
    EXPECT_EQ(Stored(across + "/Folder/inner.bin"), inner);

    // cp refuses a destination that already holds the name.
    ExpectFailure(Run({"cp", Remote("B/one.bin"), Remote("B")}), 1, "one.bin is already in");
    // A folder cannot be moved into its own subfolder.
    ExpectFailure(Run({"mv", Remote("B"), Remote("B/Folder")}), 1, "into itself");
    // The last argument must be a service or a folder; a file is refused.
    ExpectFailure(Run({"cp", Remote("B/one.bin"), Remote("B/two.bin")}), 1,
                  "not a service or folder");
    // A device is not an item that can be moved.
    ExpectFailure(Run({"mv", "/Home Dock", Remote("A")}), 1, "only folders and files");
    // The folder on the backup service lies outside Remote(), so the test removes it itself.
    EXPECT_EQ(Run({"rm", "-r", across}).code, 0);
}

TEST_F(CliTransfer, AnItemInTheWayStopsTheCommandUnlessAFlagSaysWhatToDo) {
    ASSERT_TRUE(WriteLocal(Local("up/Folder/new.txt"), "new folder file\n"));
    ASSERT_TRUE(WriteLocal(Local("up/file.txt"), "new file\n"));
    ASSERT_EQ(Run({"put", Local("up/Folder"), Local("up/file.txt"), Remote()}).code, 0);
    // Remote only exists only on the service; Other holds a copy of file.txt.
    ASSERT_EQ(Run({"mkdir", Remote("Folder/Remote only")}).code, 0);
    ASSERT_EQ(Run({"mkdir", Remote("Other")}).code, 0);
    ASSERT_EQ(Run({"put", Local("up/file.txt"), Remote("Other")}).code, 0);
    // The local sources now differ from what was uploaded, so later uploads can be told apart by
    // content.
    ASSERT_TRUE(WriteLocal(Local("up/Folder/new.txt"), "newer folder file\n"));
    ASSERT_TRUE(WriteLocal(Local("up/file.txt"), "newer file\n"));
    const QString down = Local("down");
    // down already holds a folder and a file in the way of the downloads.
    ASSERT_TRUE(WriteLocal(down + "/Folder/old.txt", "kept locally\n"));
    ASSERT_TRUE(WriteLocal(down + "/file.txt", "old local file\n"));

    // Refused before anything moves, whatever else the command names.
    ExpectFailure(Run({"get", Remote("file.txt"), down}), 1,
                  down + "/file.txt exists (use --overwrite to replace it)");
    // Readme.txt could be written, but Folder is in the way, so the whole command stops; the tree
    // check below shows that no Readme.txt appeared.
    ExpectFailure(Run({"get", "-r", kDisk + "/Readme.txt", Remote("Folder"), down}), 1,
                  "exists (use --overwrite to replace it, or --merge to add to it)");
    // --merge applies only to folders; a file in the way still asks for --overwrite.
    ExpectFailure(Run({"get", "--merge", Remote("file.txt"), down}), 1, "use --overwrite");
    ExpectFailure(Run({"put", Local("up/file.txt"), Remote()}), 1,
                  Remote("file.txt") + " exists (use --overwrite");
    ExpectFailure(Run({"put", Local("up/Folder"), Remote()}), 1, "or --merge");
    ExpectFailure(Run({"cp", Remote("file.txt"), Remote("Other")}), 1,
                  Remote("Other/file.txt") + " exists (use --overwrite to replace it)");
    // None of the refused commands changed anything, locally or on the service.
    EXPECT_EQ(LocalTree(down), QStringList({"Folder/", "Folder/old.txt", "file.txt"}));
    EXPECT_EQ(ReadLocal(down + "/file.txt"), "old local file\n");
    EXPECT_EQ(Stored(Remote("file.txt")), "new file\n");

    // Downloads: merged into, then replaced.
    CliResult r = Run({"get", "-r", "--merge", Remote("Folder"), down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Merge kept old.txt and added what the service has.
    EXPECT_EQ(LocalTree(down + "/Folder"), QStringList({"Remote only/", "new.txt", "old.txt"}));
    EXPECT_EQ(ReadLocal(down + "/Folder/new.txt"), "new folder file\n");
    // --overwrite replaces the folder as a whole, so old.txt is gone.
    r = Run({"get", "-r", "--overwrite", Remote("Folder"), Remote("file.txt"), down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(LocalTree(down),
              QStringList({"Folder/", "Folder/Remote only/", "Folder/new.txt", "file.txt"}));
    EXPECT_EQ(ReadLocal(down + "/file.txt"), "new file\n");
    // A file where the folder goes, and a folder where the file goes.
    const QString swapped = Local("swapped");
    // Here the kinds are swapped, a file named Folder and a folder named file.txt; --overwrite
    // replaces each with an item of the other kind.
    ASSERT_TRUE(WriteLocal(swapped + "/Folder", "a file\n"));
    ASSERT_TRUE(WriteLocal(swapped + "/file.txt/inside.txt", "a folder\n"));
    r = Run({"get", "-r", "--overwrite", Remote("Folder"), Remote("file.txt"), swapped});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(LocalTree(swapped),
              QStringList({"Folder/", "Folder/Remote only/", "Folder/new.txt", "file.txt"}));

    // Uploads: merged into (what only the service has stays), then replaced.
    r = Run({"put", "--merge", Local("up/Folder"), Remote()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Merge kept Remote only, which has no local counterpart.
    EXPECT_EQ(RemoteNames(Remote("Folder")), QStringList({"Remote only", "new.txt"}));
    EXPECT_EQ(Stored(Remote("Folder/new.txt")), "newer folder file\n");
    r = Run({"put", "--overwrite", Local("up/Folder"), Local("up/file.txt"), Remote()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // --overwrite replaced the remote folder, and Remote only went with it.
    EXPECT_EQ(RemoteNames(Remote("Folder")), QStringList({"new.txt"}));
    EXPECT_EQ(Stored(Remote("file.txt")), "newer file\n");
    // Nothing hidden stays behind from the replacements.
    EXPECT_EQ(RemoteNames(Remote()), QStringList({"Folder", "Other", "file.txt"}));

    // A server-side copy: the service replaces the item.
    r = Run({"cp", "--overwrite", Remote("file.txt"), Remote("Other")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Stored(Remote("Other/file.txt")), "newer file\n");
}

// zumo compares names as the window's question and the upload worker do: über.txt meets
// Über.txt, and --overwrite replaces exactly that file.
TEST_F(CliTransfer, NamesDifferingInLetterCaseBeyondAsciiNameTheSameItem) {
    ASSERT_TRUE(WriteLocal(Local("old/\u00dcber.txt"), "old\n"));
    ASSERT_EQ(Run({"put", Local("old/\u00dcber.txt"), Remote()}).code, 0);
    ASSERT_TRUE(WriteLocal(Local("new/\u00fcber.txt"), "new\n"));
    // The error names the existing item in its stored case, Über.txt.
    ExpectFailure(Run({"put", Local("new/\u00fcber.txt"), Remote()}), 1,
                  Remote("\u00dcber.txt") + " exists (use --overwrite");
    const CliResult r = Run({"put", "--overwrite", Local("new/\u00fcber.txt"), Remote()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Only one item remains, now under the new name's case.
    EXPECT_EQ(RemoteNames(Remote()), QStringList({"\u00fcber.txt"}));
    EXPECT_EQ(Stored(Remote("\u00fcber.txt")), "new\n");
}

TEST_F(CliTransfer, AReplacedLocalItemGoesToTheTrashWhenTheSettingsSaySo) {
    // This second [Download] section overrides the MoveTrash=0 that SetUp wrote, as the trash
    // check below shows.
    AppendIni("[Download]\nMoveTrash=1\n");
    const QString down = Local("down");
    ASSERT_TRUE(WriteLocal(down + "/Readme.txt", "my own notes\n"));
    const CliResult r = Run({"get", "--overwrite", kDisk + "/Readme.txt", down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QFileInfo(down + "/Readme.txt").size(), 176);
    // The trash follows the freedesktop.org layout under the fixture's home folder.
    EXPECT_EQ(ReadLocal(Home() + "/.local/share/Trash/files/Readme.txt"), "my own notes\n");
}

// Merge wins over the trash: the local folder is added to, not sent to the trash; only the file
// it replaces goes there.
TEST_F(CliTransfer, AMergedFolderStaysWhenTheTrashIsOn) {
    AppendIni("[Download]\nMoveTrash=1\n");
    ASSERT_TRUE(WriteLocal(Local("up/Folder/new.txt"), "new folder file\n"));
    ASSERT_EQ(Run({"put", Local("up/Folder"), Remote()}).code, 0);
    const QString down = Local("down");
    ASSERT_TRUE(WriteLocal(down + "/Folder/old.txt", "kept locally\n"));
    ASSERT_TRUE(WriteLocal(down + "/Folder/new.txt", "replaced\n"));
    const CliResult r = Run({"get", "-r", "--merge", Remote("Folder"), down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The folder stays where it was and keeps old.txt; only the replaced new.txt is sent to the
    // trash.
    EXPECT_EQ(LocalTree(down), QStringList({"Folder/", "Folder/new.txt", "Folder/old.txt"}));
    EXPECT_EQ(ReadLocal(down + "/Folder/old.txt"), "kept locally\n");
    EXPECT_EQ(ReadLocal(down + "/Folder/new.txt"), "new folder file\n");
    EXPECT_EQ(ReadLocal(Home() + "/.local/share/Trash/files/new.txt"), "replaced\n");
}

// A file that --overwrite replaces by a folder stays until the folder is complete: a download
// that fails leaves it as it was, with nothing beside it.
TEST_F(CliTransfer, AFileReplacedByAFolderStaysWhenTheDownloadFails) {
    ASSERT_TRUE(WriteLocal(Local("up/Folder/new.txt"), "new folder file\n"));
    ASSERT_EQ(Run({"put", Local("up/Folder"), Remote()}).code, 0);
    const QString down = Local("down");
    ASSERT_TRUE(WriteLocal(down + "/Folder", "a file of mine\n"));
    QProcessEnvironment fast;
    fast.insert("ZUMO_TIME_SCALE", "0.001");
    // With this fault set the download fails, as the exit code of 1 below shows.
    ASSERT_TRUE(server_->setFaults({.dropAfterBytes = 0}));
    const CliResult r =
        Run({"get", "-r", "--overwrite", Remote("Folder"), down}, QString(), QByteArray(), fast);
    // The faults are cleared straight after the run, before any check can end the test.
    ASSERT_TRUE(server_->clearFaults());
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    // Only the original file remains, still a file (no trailing "/"), with no partial folder or
    // temporary file beside it.
    EXPECT_EQ(LocalTree(down), QStringList({"Folder"}));
    EXPECT_EQ(ReadLocal(down + "/Folder"), "a file of mine\n");
}

TEST_F(CliTransfer, MistakesAreReportedBeforeAnythingMoves) {
    const QString down = Local("down");
    ASSERT_TRUE(WriteLocal(Local("file.txt"), "x"));
    // Each case holds the arguments, the exit code (2 for usage mistakes, 1 for the rest) and a
    // piece of the error line.
    struct Case {
        QStringList args;
        int code;
        QString error;
    } cases[] = {
        {{"get", kDisk + "/No such file", down}, 1, "no such file or folder"},
        {{"get", kDisk + "/Documents", down}, 1, "is a folder (use -r"},
        {{"get", kDisk, down}, 1, "only folders and files can be downloaded"},
        {{"get", kDisk + "/Readme.txt", Local("file.txt")}, 1, "not a folder"},
        {{"get", kDisk + "/Readme.txt", kDisk + "//Readme.txt", down},
         1,
         "two items are named Readme.txt"},
        {{"get", "--split", "0", kDisk + "/Readme.txt", down}, 1, "--split takes"},
        {{"get", "--split", "many", kDisk + "/Readme.txt", down}, 1, "--split takes"},
        {{"get", "--min-split-size", "-5", kDisk + "/Readme.txt", down}, 1, "--min-split-size"},
        {{"get", kDisk + "/Readme.txt", "--split"}, 2, "needs a value"},
        {{"get", down}, 2, "wrong number of arguments"},
        {{"put", Local("missing.txt"), Remote()}, 1, "no such file or folder"},
        {{"put", Local("file.txt"), kDisk + "/Readme.txt"}, 1, "not a service or folder"},
        {{"put", Local("file.txt"), "/Home Dock"}, 1, "not a service or folder"},
        {{"cp", kDisk + "/Nothing", Remote()}, 1, "no such file or folder"},
        {{"mv", kDisk + "/Readme.txt"}, 2, "wrong number of arguments"},
    };
    // kDisk + "//Readme.txt" names the same file with a doubled slash and is still caught as a
    // second item named Readme.txt; "--split" with nothing after it is a usage error.
    for (const Case& c : cases) {
        // SCOPED_TRACE labels any failure with the case's arguments.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ExpectFailure(Run(c.args), c.code, c.error);
    }
    // No case created the download folder or left anything in the remote folder.
    EXPECT_FALSE(QFileInfo::exists(down));
    EXPECT_EQ(RemoteNames(Remote()), QStringList());

    // Signed out, every command says so.
    ASSERT_EQ(Run({"logout"}).code, 0);
    // put takes a local source and the others a remote one; get writes to a local folder, the rest
    // to Remote().
    for (const QString command : {"get", "put", "cp", "mv"})
        ExpectFailure(Run({command, command == "put" ? Local("file.txt") : kDisk + "/Readme.txt",
                           command == "get" ? down : Remote()}),
                      1, "not signed in");
}

TEST_F(CliTransfer, EachCommandHasHelp) {
    const CliResult all = Run({"--help"});
    for (const QString command : {"get", "put", "cp", "mv"}) {
        EXPECT_TRUE(all.out.contains("\n  " + command + " ")) << command.toStdString();
        const CliResult r = Run({command, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.startsWith("Usage: zumo " + command + " ")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("--overwrite"));
        EXPECT_TRUE(r.out.contains("Ctrl-C"));
    }
    // The help for get and put shows the split options together with their value words.
    EXPECT_TRUE(Run({"get", "--help"}).out.contains("--split N"));
    EXPECT_TRUE(Run({"put", "-h"}).out.contains("--min-split-size BYTES"));
}

// A service whose data holds items named ".." (which the service itself would refuse to make):
// nothing is written for them, and `zumo` says why.
class CliHostileNames : public CliTransfer {
protected:
    // Runs once for the suite: its own service on a fresh data folder, with two stored items
    // renamed to "..." and "..", then start is called a second time.
    static void SetUpTestSuite() {
        data_ = new QTemporaryDir;
        server_ = new ZumoServerProcess({.demo = true, .dataDir = data_->path()});
        ASSERT_TRUE(server_->start()) << server_->logText().toStdString();
        ASSERT_TRUE(server_->renameStoredItems(QStringLiteral("Summary.txt"), "..."));
        ASSERT_TRUE(server_->renameStoredItems(QStringLiteral("Quarterly report.txt"), ".."));
        ASSERT_TRUE(server_->start()) << server_->logText().toStdString();
    }
    // The data folder is deleted after CliFixture's own suite teardown.
    static void TearDownTestSuite() {
        CliFixture::TearDownTestSuite();
        delete data_;
        data_ = nullptr;
    }
    // One data folder for the whole suite, owned through this pointer.
    static inline QTemporaryDir* data_ = nullptr;
};

TEST_F(CliHostileNames, NothingIsWrittenForANameThatIsNoLocalFileName) {
    const QString reports = kDisk + "/Documents/Projects/2024/Reports";
    const QString down = Local("down/inner");
    // down/inner exists beforehand, so the tree check shows that nothing was added beside it.
    ASSERT_TRUE(QDir().mkpath(down));
    // ".." cannot be the name of a local file, so its download is refused with 1.
    ExpectFailure(Run({"get", reports + "/..", down}), 1,
                  "has a name that cannot be a local file name");
    // The folder that holds it fails before anything of it is written.
    EXPECT_NE(Run({"get", "-r", reports, down}).code, 0);
    EXPECT_EQ(LocalTree(Local("down")), QStringList{"inner/"});
    // "..." is a plain name.
    const CliResult r = Run({"get", reports + "/...", down});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The item renamed "..." arrives with the body it had before the rename.
    EXPECT_EQ(ReadLocal(down + "/..."), "All is well.\n");
}

} // namespace
} // namespace zumotest
