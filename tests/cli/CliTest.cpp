// The `zumo` program against the local service: signing in and out, listing, item commands,
// help, and the exit code and error line of each failure.
#include "CliFixture.h"
#include "common/IniFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zumotest {
namespace {

using Result = CliResult;

// Cli adds nothing to CliFixture; it exists to give these tests their own suite name.
class Cli : public CliFixture {};

// A service path: the device "Home Dock", then its service "Main Disk", as `ls /Home Dock` and
// `info` show below.
const QString kDisk = "/Home Dock/Main Disk";

// None of these runs is signed in, yet command-line mistakes exit with 2 rather than "not signed
// in", so the arguments are checked before any sign-in.
TEST_F(Cli, HelpAndCommandLineErrors) {
    Result r = Run({"--help"});
    EXPECT_EQ(r.code, 0);
    // The top-level help lists each command on a line of its own, indented two spaces and followed
    // by a space, which is what "\n  %1 " matches.
    for (const char* command :
         {"login", "logout", "whoami", "devices", "ls", "info", "mkdir", "rename", "rm"})
        EXPECT_TRUE(r.out.contains(QString("\n  %1 ").arg(command))) << command;
    for (const char* command : {"ls", "rm", "login"}) {
        r = Run({command, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.startsWith(QString("Usage: zumo %1").arg(command))) << command;
    }
    // -h is the short form of --help; the ls help names its --json option.
    EXPECT_TRUE(Run({"ls", "-h"}).out.contains("--json"));
    // No command at all is a usage error too; only its exit code is checked.
    EXPECT_EQ(Run({}).code, 2);
    ExpectFailure(Run({"frobnicate"}), 2, "unknown command 'frobnicate'");
    ExpectFailure(Run({"ls", "-x"}), 2, "unknown option '-x'");
    ExpectFailure(Run({"ls", "--long-ago"}), 2, "unknown option '--long-ago'");
    // ls takes at most one path and rename exactly two arguments; either count wrong exits with 2.
    ExpectFailure(Run({"ls", "/a", "/b"}), 2, "wrong number of arguments");
    ExpectFailure(Run({"rename", "/a"}), 2, "wrong number of arguments");
}

// With no token in the settings, every command that reaches the service exits with 1 and "not
// signed in"; logout does as well, having nothing to forget.
TEST_F(Cli, EveryCommandNeedsASignIn) {
    for (const QStringList& args : QList<QStringList>{{"whoami"},
                                                      {"devices"},
                                                      {"ls"},
                                                      {"info", kDisk},
                                                      {"mkdir", kDisk + "/x"},
                                                      {"rename", kDisk + "/x", "y"},
                                                      {"rm", kDisk + "/x"}})
        ExpectFailure(Run(args), 1, "not signed in");
    ExpectFailure(Run({"logout"}), 1, "not signed in");

    // A token the service does not know, and one kept under a PIN.
    TIniFile(Ini()).WriteString("Signin", "Valtoken", "no-such-token");
    // Once a token is stored, the error is no longer "not signed in" but the failed sign-in with
    // that token.
    ExpectFailure(Run({"whoami"}), 1, "signing in with the stored token failed");
    {
        // The braces end ini's lifetime before zumo runs against the same file.
        TIniFile ini(Ini());
        ini.WriteInteger("Signin", "Type", 3);
    }
    // The same unknown token under a changed sign-in type fails with the PIN message, not the
    // token message.
    ExpectFailure(Run({"ls"}), 1, "protected by a PIN");
}

TEST_F(Cli, LoginKeepsTheTokenAsTheProgramDoesAndLogoutForgetsIt) {
    // An e-mail left in the settings; the successful login below must remove it.
    TIniFile(Ini()).WriteString("Signin", "Email", "old@zumo.test");
    // Run's second argument supplies the password; a wrong one exits with 1 and "sign-in failed".
    ExpectFailure(Run({"login", server_->demoEmail()}, "wrong password"), 1, "sign-in failed");
    Result r = Run({"login", server_->demoEmail()}, server_->demoPassword());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Signed in as demo@zumo.test\n");
    {
        const TIniFile ini(Ini());
        // A successful login leaves sign-in type 2 and a non-empty Valtoken.
        EXPECT_EQ(ini.ReadInteger("Signin", "Type", -1), 2);
        EXPECT_FALSE(ini.ReadString("Signin", "Valtoken", "").isEmpty());
        // The Email key written at the start is removed, not overwritten.
        EXPECT_FALSE(ini.ValueExists("Signin", "Email"));
        EXPECT_EQ(ini.ReadString("Network", "DefaultHost", ""), server_->host()); // kept
    }
    // In Qt's permission flags 0x0077 covers every group and other bit, so the file holding the
    // token is left open to its owner only.
    EXPECT_EQ(int(QFile(Ini()).permissions() & 0x0077), 0);
    r = Run({"whoami"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "demo@zumo.test (Demo User)\n");

    r = Run({"logout"});
    EXPECT_EQ(r.code, 0);
    // logout removes the Valtoken key itself, not just its value.
    EXPECT_FALSE(TIniFile(Ini()).ValueExists("Signin", "Valtoken"));
    ExpectFailure(Run({"whoami"}), 1, "not signed in");

    // E-mail and password typed in (not a terminal here, so read as lines).
    r = Run({"login"}, QString(),
            (server_->demoEmail() + "\n" + server_->demoPassword() + "\n").toUtf8());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Both prompts go to standard error, leaving standard output for results.
    EXPECT_TRUE(r.err.contains("E-mail: ") && r.err.contains("Password: "));
    // Nothing to read: the prompt, then the error on a line of its own.
    r = Run({"login", server_->demoEmail()});
    // No password argument and nothing on standard input: the prompt is still written, and the run
    // exits with 1.
    EXPECT_EQ(r.code, 1);
    // The newline after "Password: " comes before the error, which carries the "zumo: login: "
    // prefix.
    EXPECT_EQ(r.err, "Password: \nzumo: login: no password given\n");
}

TEST_F(Cli, DevicesAndListings) {
    Login();
    Result r = Run({"devices"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Lines(r.out), QStringList({"Home Dock  (online, ZumoDock 4.2.1 LINUX GENERIC)",
                                         Lines(r.out).value(1), Lines(r.out).value(2),
                                         "Travel Dock  (offline, ZumoDock 4.0.3)"}));
    EXPECT_TRUE(Lines(r.out).value(1).startsWith("  Main Disk  "));
    EXPECT_TRUE(Lines(r.out).value(2).contains(QRegularExpression("^  USB Backup  .* free of ")));

    // ls with no path lists the devices; a device path lists its services.
    EXPECT_EQ(Run({"ls"}).out, "Home Dock\nTravel Dock\n");
    EXPECT_EQ(Run({"ls", "/Home Dock"}).out, "Main Disk\nUSB Backup\n");
    r = Run({"ls", kDisk});
    EXPECT_EQ(r.code, 0);
    // The first line of the listing is the Documents folder.
    EXPECT_TRUE(Lines(r.out).startsWith("Documents"));
    EXPECT_TRUE(r.out.contains("\nReadme.txt\n"));
    // A name starting with "." is left out unless -a is given.
    EXPECT_FALSE(r.out.contains(".hidden-settings"));
    EXPECT_TRUE(Run({"ls", "-a", kDisk}).out.contains("\n.hidden-settings\n"));

    // -la combines -l and -a; a long line is the type, the size, the date and time, then the name,
    // with two spaces between them.
    r = Run({"ls", "-la", kDisk});
    EXPECT_EQ(r.code, 0);
    // A folder's size shows as 0 B, and the time is given to the minute.
    const QRegularExpression documents(
        "^directory +0 B  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d  Documents$");
    EXPECT_TRUE(documents.match(Lines(r.out).value(0)).hasMatch()) << r.out.toStdString();
    // [-0-9: ]{16} is sixteen characters, the same date-and-time shape as in the Documents line.
    EXPECT_TRUE(r.out.contains(QRegularExpression("\nfile +176 B  [-0-9: ]{16}  Readme.txt\n")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(" .hidden-settings\n"));

    // --json prints an array of objects with name, type, path, size and mtime.
    r = Run({"ls", "--json", kDisk + "/Documents"});
    EXPECT_EQ(r.code, 0);
    const QJsonArray array = QJsonDocument::fromJson(r.out.toUtf8()).array();
    // Documents holds four items; the non-ASCII name comes through the JSON unchanged, and its
    // mtime ends in "Z", a UTC time.
    ASSERT_EQ(array.size(), 4);
    EXPECT_EQ(array[0]["name"].toString(), "Projects");
    EXPECT_EQ(array[0]["type"].toString(), "directory");
    EXPECT_EQ(array[1]["name"].toString(), "Café déjà vu.txt");
    EXPECT_EQ(array[1]["type"].toString(), "file");
    EXPECT_EQ(array[1]["path"].toString(), kDisk + "/Documents/Café déjà vu.txt");
    EXPECT_GT(array[1]["size"].toInteger(), 0);
    EXPECT_TRUE(array[1]["mtime"].toString().endsWith("Z"));

    // A file lists itself; a missing path fails.
    EXPECT_EQ(Run({"ls", kDisk + "/Readme.txt"}).out, "Readme.txt\n");
    ExpectFailure(Run({"ls", kDisk + "/Nothing here"}), 1, "no such file or folder");
    // Paths must be absolute; one without a leading "/" is refused.
    ExpectFailure(Run({"ls", "Home Dock"}), 1, "begins with \"/\"");
    // A path that runs through a file fails as "not a folder", not as missing.
    ExpectFailure(Run({"ls", kDisk + "/Readme.txt/x"}), 1, "not a folder");
}

TEST_F(Cli, Info) {
    Login();
    Result r = Run({"info", kDisk + "/Readme.txt"});
    EXPECT_EQ(r.code, 0);
    const QStringList lines = Lines(r.out);
    // Each label is padded to ten columns before its value.
    EXPECT_EQ(lines.value(0), "Name:      Readme.txt");
    EXPECT_EQ(lines.value(1), "Type:      file");
    EXPECT_EQ(lines.value(2), "Path:      " + kDisk + "/Readme.txt");
    // The size is given both in short form and as an exact byte count.
    EXPECT_TRUE(r.out.contains("\nSize:      176 B (176 bytes)\n"));
    EXPECT_TRUE(r.out.contains("\nModified:  "));

    r = Run({"info", "--json", kDisk + "/Documents"});
    EXPECT_EQ(r.code, 0);
    const QJsonObject object = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(object["name"].toString(), "Documents");
    EXPECT_EQ(object["type"].toString(), "directory");

    // A service path reports type "service" and its free space.
    r = Run({"info", kDisk});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("Type:      service\n"));
    EXPECT_TRUE(r.out.contains("\nFree:      "));
    // The root is no item; info on "/" points to the list of devices instead.
    ExpectFailure(Run({"info", "/"}), 1, "list of devices");
}

TEST_F(Cli, MakeRenameAndRemove) {
    Login();
    const QString made = kDisk + "/From the command line";
    EXPECT_EQ(Run({"mkdir", made}).code, 0);
    // mkdir on a name that exists fails with 1 rather than succeeding quietly.
    ExpectFailure(Run({"mkdir", made}), 1, "exists already");
    EXPECT_EQ(Run({"mkdir", made + "/Inner"}).code, 0);
    EXPECT_TRUE(Lines(Run({"ls", kDisk}).out).contains("From the command line"));
    // A folder straight under a device is refused: only services and folders take new folders.
    ExpectFailure(Run({"mkdir", "/Home Dock/x"}), 1, "made in a service or a folder");
    // mkdir does not create missing parents.
    ExpectFailure(Run({"mkdir", kDisk + "/No parent/x"}), 1, "no such file or folder");

    // rename takes a bare new name; the item stays in its folder, still holding Inner.
    EXPECT_EQ(Run({"rename", made, "Renamed on the command line"}).code, 0);
    const QString renamed = kDisk + "/Renamed on the command line";
    EXPECT_EQ(Run({"ls", renamed}).out, "Inner\n");
    ExpectFailure(Run({"rename", renamed, "a/b"}), 1, "without \"/\"");
    // Names the service would refuse are refused before anything is sent.
    const struct {
        QString name;
        const char* why;
    } refused[] = {{"..", "dots only"},
                   {QString("tab\there"), "control characters"},
                   {QString(256, u'n'), "at most 255 bytes"}};
    for (const auto& c : refused) {
        ExpectFailure(Run({"rename", renamed, c.name}), 1, c.why);
        ExpectFailure(Run({"mkdir", kDisk + "/" + c.name}), 1, c.why);
    }
    // A service cannot be renamed.
    ExpectFailure(Run({"rename", kDisk, "Other disk"}), 1, "only folders and files");

    // rm on a folder needs -r; even with -r a service cannot be removed.
    ExpectFailure(Run({"rm", renamed}), 1, "is a folder (use -r");
    ExpectFailure(Run({"rm", "-r", kDisk}), 1, "cannot be removed");
    EXPECT_EQ(Run({"rm", "-r", renamed}).code, 0);
    EXPECT_FALSE(Lines(Run({"ls", kDisk}).out).contains("Renamed on the command line"));
    // A second removal finds nothing, so the first one really happened.
    ExpectFailure(Run({"rm", "-r", renamed}), 1, "no such file or folder");
}

TEST_F(Cli, ServiceFailuresAreReported) {
    Login();
    // The sign-in passes; the listing that follows is refused.
    ASSERT_TRUE(server_->setFaults({.status = 503, .statusEvery = 2}));
    ExpectFailure(Run({"ls"}), 1, "the service could not be read");
    // With every request failing, even the sign-in with the stored token fails, so that is the
    // error reported instead of the failed listing.
    ASSERT_TRUE(server_->setFaults({.status = 503}));
    ExpectFailure(Run({"whoami"}), 1, "signing in with the stored token failed");
    // server_ outlives this test, so the faults are cleared before the next test uses the service.
    server_->clearFaults();
}

} // namespace
} // namespace zumotest
