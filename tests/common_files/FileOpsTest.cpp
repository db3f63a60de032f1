// Copy, move, delete, read-only handling, sizes and the path/name rules.
#include "TestFiles.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testfiles;

namespace {

// Which destination MakePair leaves before the call: None creates no "dst", Plain writes one
// holding "old", and ReadOnly does the same and then sets it read-only.
enum class TDest { None, Plain, ReadOnly };

// Shared by the parameterised and the plain fixtures through multiple inheritance. Each test
// instance gets its own temporary folder, removed with the fixture, so fixed names such as "src"
// and "dst" never meet between tests.
class FileOpsFixture {
public:
    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // Source "src" with content "source"; destination "dst" as asked, content "old".
    void MakePair(TDest ADest) {
        ASSERT_TRUE(WriteBytes(Path("src"), "source"));
        if (ADest == TDest::None)
            return;
        ASSERT_TRUE(WriteBytes(Path("dst"), "old"));
        if (ADest == TDest::ReadOnly) {
            ASSERT_TRUE(SetFileReadOnly(Path("dst"), true));
        }
    }

    // Names in the folder, so that no temporary file may stay behind.
    QStringList Entries() const {
        // Hidden and System entries are included and the dot entries left out, so a leftover
        // temporary file from a copy or move shows up in the comparison. QDir sorts by name by
        // default, which is why the expected lists are written in name order.
        return QDir(FDir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir FDir;
};

// One row of the copy table. Name becomes the test name suffix, Replace and Force go to FileCopy
// in that order, Result is its expected return value, and DestContent is what "dst" must hold
// afterwards.
struct TCopyCase {
    const char* Name;
    TDest Dest;
    bool Replace;
    bool Force;
    bool Result;
    const char* DestContent;
};

class FileCopyCases : public ::testing::TestWithParam<TCopyCase>, public FileOpsFixture {};

// Read together, the rows say this. A missing destination is created with neither flag set. An
// existing plain destination is overwritten when either Replace or Force is set. A read-only one
// is overwritten only when Force is set, whatever Replace says.
TEST_P(FileCopyCases, ResultAndDestination) {
    const TCopyCase& c = GetParam();
    MakePair(c.Dest);
    EXPECT_EQ(FileCopy(Path("src"), Path("dst"), c.Replace, c.Force), c.Result);
    EXPECT_EQ(ReadBytes(Path("dst")), QByteArray(c.DestContent));
    // The source must stay untouched whatever the outcome, and the folder must hold exactly the
    // two names, so a refused copy may not leave a partial or temporary file behind.
    EXPECT_EQ(ReadBytes(Path("src")), QByteArray("source"));
    EXPECT_EQ(Entries(), QStringList({"dst", "src"}));
}

// A read-only destination refuses a plain copy even where the kernel would allow the write
// (tests may run as root), so these cases hold for every user.
INSTANTIATE_TEST_SUITE_P(
    FileCopy, FileCopyCases,
    ::testing::Values(TCopyCase{"NewDestination", TDest::None, false, false, true, "source"},
                      TCopyCase{"ExistingKept", TDest::Plain, false, false, false, "old"},
                      TCopyCase{"ExistingReplaced", TDest::Plain, true, false, true, "source"},
                      TCopyCase{"ExistingForced", TDest::Plain, false, true, true, "source"},
                      TCopyCase{"ReadOnlyKept", TDest::ReadOnly, true, false, false, "old"},
                      TCopyCase{"ReadOnlyForced", TDest::ReadOnly, true, true, true, "source"},
                      TCopyCase{"ReadOnlyForcedNoReplace", TDest::ReadOnly, false, true, true,
                                "source"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

class FileOps : public ::testing::Test, public FileOpsFixture {};

// The mode is set to 0640 on the source, so equality on "dst" shows the mode was carried over.
// EXPECT_DOUBLE_EQ is used because the time stamp comes back as a floating value.
TEST_F(FileOps, CopyKeepsPermissionsAndLastWriteTime) {
    MakePair(TDest::None);
    ASSERT_TRUE(Chmod(Path("src"), 0640));
    SetFile_TimeStamp(Path("src"), 0, 40000.25);
    ASSERT_TRUE(FileCopy(Path("src"), Path("dst"), false, false));
    EXPECT_EQ(ModeOf(Path("dst")), 0640);
    EXPECT_DOUBLE_EQ(GetFile_DateTime(Path("dst")), 40000.25);
}

// "dst" is a symbolic link to a file in another temporary folder. The copy with Replace must
// remove the link and put a regular file in its place, leaving the file the link pointed to with
// its old content.
TEST_F(FileOps, CopyReplacesALinkInsteadOfWritingThroughIt) {
    MakePair(TDest::None);
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim");
    ASSERT_TRUE(WriteBytes(victim, "precious"));
    ASSERT_TRUE(QFile::link(victim, Path("dst")));
    EXPECT_TRUE(FileCopy(Path("src"), Path("dst"), true, false));
    EXPECT_FALSE(QFileInfo(Path("dst")).isSymLink());
    EXPECT_EQ(ReadBytes(Path("dst")), QByteArray("source"));
    EXPECT_EQ(ReadBytes(victim), QByteArray("precious"));
}

// Force must not turn a missing source into success. The existing destination keeps "old", and the
// fresh name "new" is never created, which Entries confirms.
TEST_F(FileOps, CopyOfMissingSourceFailsEvenWithForce) {
    ASSERT_TRUE(WriteBytes(Path("dst"), "old"));
    EXPECT_FALSE(FileCopy(Path("missing"), Path("dst"), true, true));
    EXPECT_EQ(ReadBytes(Path("dst")), QByteArray("old"));
    EXPECT_FALSE(FileCopy(Path("missing"), Path("new"), true, true));
    EXPECT_EQ(Entries(), QStringList({"dst"}));
}

// Rows of the move table. Unlike the copy table there is no Force flag, so Replace alone decides
// whether an existing destination is overwritten.
struct TMoveCase {
    const char* Name;
    TDest Dest;
    bool Replace;
    bool Result;
};

class MoveFileCases : public ::testing::TestWithParam<TMoveCase>, public FileOpsFixture {};

TEST_P(MoveFileCases, ResultAndBothEnds) {
    const TMoveCase& c = GetParam();
    MakePair(c.Dest);
    EXPECT_EQ(MoveFile(Path("src"), Path("dst"), c.Replace), c.Result);
    // On success the source name is gone and only "dst" remains, holding the moved content. On
    // failure both files keep their content.
    if (c.Result) {
        EXPECT_EQ(Entries(), QStringList({"dst"}));
        EXPECT_EQ(ReadBytes(Path("dst")), QByteArray("source"));
    } else {
        EXPECT_EQ(ReadBytes(Path("src")), QByteArray("source"));
        EXPECT_EQ(ReadBytes(Path("dst")), QByteArray("old"));
    }
}

// In ReadOnlyReplaced, Replace alone is enough for a move to overwrite a read-only destination,
// while the copy table needs Force for that.
INSTANTIATE_TEST_SUITE_P(MoveFile, MoveFileCases,
                         ::testing::Values(TMoveCase{"NewDestination", TDest::None, false, true},
                                           TMoveCase{"ExistingKept", TDest::Plain, false, false},
                                           TMoveCase{"ExistingReplaced", TDest::Plain, true, true},
                                           TMoveCase{"ReadOnlyKept", TDest::ReadOnly, false, false},
                                           TMoveCase{"ReadOnlyReplaced", TDest::ReadOnly, true,
                                                     true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Even with Replace set, a move from a missing source must not remove the read-only destination
// first.
TEST_F(FileOps, MoveOfAMissingSourceKeepsTheDestination) {
    ASSERT_TRUE(WriteBytes(Path("dst"), "old"));
    ASSERT_TRUE(SetFileReadOnly(Path("dst"), true));
    EXPECT_FALSE(MoveFile(Path("missing"), Path("dst"), true));
    EXPECT_EQ(ReadBytes(Path("dst")), QByteArray("old"));
}

// A non-empty folder at the destination makes the move fail despite Replace. The folder with its
// child and the source both stay.
TEST_F(FileOps, MoveOntoAFolderFailsAndKeepsBoth) {
    MakePair(TDest::None);
    ASSERT_TRUE(QDir().mkpath(Path("dst/inner")));
    EXPECT_FALSE(MoveFile(Path("src"), Path("dst"), true));
    EXPECT_TRUE(QFileInfo(Path("dst/inner")).isDir());
    EXPECT_EQ(ReadBytes(Path("src")), QByteArray("source"));
}

// Runs only where /dev/shm lies on a different device (st_dev) than the temporary folder, so the
// move cannot be a plain rename and has to copy and then delete.
TEST_F(FileOps, MoveAcrossFileSystemsCopiesThenDeletes) {
    struct stat here, shm;
    // Path("") names the temporary folder itself, so its device is the one compared.
    if (::stat("/dev/shm", &shm) != 0 ||
        ::stat(QFile::encodeName(Path("")).constData(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    QTemporaryDir other(QStringLiteral("/dev/shm/zumo-files-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    MakePair(TDest::None);
    SetFile_TimeStamp(Path("src"), 0, 41000.5);
    const QString dest = other.filePath("moved");
    ASSERT_TRUE(WriteBytes(dest, "old"));
    // The first call, without Replace, must fail on the existing destination and leave the source
    // for the second call. The second call replaces the destination; the time stamp must survive
    // the move across devices, and no helper file may stay in the destination folder.
    EXPECT_FALSE(MoveFile(Path("src"), dest, false));
    EXPECT_TRUE(MoveFile(Path("src"), dest, true));
    EXPECT_FALSE(QFile::exists(Path("src")));
    EXPECT_EQ(ReadBytes(dest), QByteArray("source"));
    EXPECT_DOUBLE_EQ(GetFile_DateTime(dest), 41000.5);
    EXPECT_EQ(QDir(other.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"moved"}));
}

// The read-only file is removed without clearing its flag first. A missing name, a folder and an
// empty path all return false, and the folder is left in place.
TEST_F(FileOps, DeleteFileForce) {
    ASSERT_TRUE(WriteBytes(Path("plain"), "x"));
    ASSERT_TRUE(WriteBytes(Path("locked"), "x"));
    ASSERT_TRUE(SetFileReadOnly(Path("locked"), true));
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    EXPECT_TRUE(DeleteFileForce(Path("plain")));
    EXPECT_TRUE(DeleteFileForce(Path("locked")));
    EXPECT_FALSE(DeleteFileForce(Path("missing")));
    EXPECT_FALSE(DeleteFileForce(Path("folder")));
    EXPECT_FALSE(DeleteFileForce(""));
    EXPECT_EQ(Entries(), QStringList({"folder"}));
}

// Setting read-only clears every write bit (0664 becomes 0444), while clearing it restores only
// the owner's write bit (0444 becomes 0644), so group write is not given back. A missing file
// reads as not read-only and cannot be set.
TEST_F(FileOps, ReadOnlyAttributeIsTheOwnersWriteBit) {
    ASSERT_TRUE(WriteBytes(Path("f"), "x"));
    ASSERT_TRUE(Chmod(Path("f"), 0664));
    EXPECT_FALSE(IsReadOnlyFile(Path("f")));
    ASSERT_TRUE(SetFileReadOnly(Path("f"), true));
    EXPECT_TRUE(IsReadOnlyFile(Path("f")));
    EXPECT_EQ(ModeOf(Path("f")), 0444);
    ASSERT_TRUE(SetFileReadOnly(Path("f"), false));
    EXPECT_FALSE(IsReadOnlyFile(Path("f")));
    EXPECT_EQ(ModeOf(Path("f")), 0644);
    EXPECT_FALSE(IsReadOnlyFile(Path("missing")));
    EXPECT_FALSE(SetFileReadOnly(Path("missing"), true));
}

// The size follows a symbolic link to its target (5 bytes). A folder and a missing name both
// report -1, which keeps them apart from an empty file at 0.
TEST_F(FileOps, GetFileSize) {
    ASSERT_TRUE(WriteBytes(Path("empty"), ""));
    ASSERT_TRUE(WriteBytes(Path("five"), "12345"));
    ASSERT_TRUE(QFile::link(Path("five"), Path("link")));
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    EXPECT_EQ(GetFile_Size(Path("empty")), 0);
    EXPECT_EQ(GetFile_Size(Path("five")), 5);
    EXPECT_EQ(GetFile_Size(Path("link")), 5);
    EXPECT_EQ(GetFile_Size(Path("folder")), -1);
    EXPECT_EQ(GetFile_Size(Path("missing")), -1);
}

// One or several trailing separators are dropped, but a lone root stays "/" and an empty path
// stays empty. Relative paths are handled the same way.
TEST(ExtractDirectoryPath, Table) {
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {{"/home/user/dir/", "/home/user/dir"},
                 {"/home/user/dir", "/home/user/dir"},
                 {"/home/user/dir//", "/home/user/dir"},
                 {"/", "/"},
                 {"", ""},
                 {"relative/", "relative"}};
    for (const auto& c : cases)
        EXPECT_EQ(ExtractDirectoryPath(c.In), QString(c.Out)) << c.In;
}

// The length limit applies to the trimmed name: 259 characters pass, 260 fail, and 259 with blanks
// around them still pass. A blank-only name, a trailing dot, ".." and each listed reserved
// character are refused.
TEST(PermitFileName, Table) {
    const struct {
        QString Name;
        bool Ok;
    } cases[] = {{"a", true},
                 {"  a  ", true},
                 {"report 2024.pdf", true},
                 {"", false},
                 {"   ", false},
                 {"name.", false},
                 {"..", false},
                 {"a:b", false},
                 {"what?", false},
                 {"a\\b", false},
                 {"a/b", false},
                 {"a*b", false},
                 {"say \"hi\"", false},
                 {"<a>", false},
                 {"a|b", false},
                 {QString(259, u'x'), true},
                 {QString(260, u'x'), false},
                 {"  " + QString(259, u'x') + "  ", true}};
    for (const auto& c : cases)
        EXPECT_EQ(PermitFileName(c.Name), c.Ok) << c.Name.toStdString();
}

// Returns the first reserved character in string order (":" before "?"), and a null QChar when
// there is none. A trailing dot is not reported here, even though PermitFileName refuses it.
TEST(ForbiddenFileNameChar, NamesTheFirst) {
    EXPECT_EQ(ForbiddenFileNameChar("a:b?c"), u':');
    EXPECT_EQ(ForbiddenFileNameChar("say \"hi\""), u'"');
    EXPECT_TRUE(ForbiddenFileNameChar("name.").isNull());
    EXPECT_TRUE(ForbiddenFileNameChar("").isNull());
}

} // namespace
