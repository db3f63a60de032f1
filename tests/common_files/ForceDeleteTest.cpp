// Recursive folder deletion.
#include "TestFiles.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace testfiles;

namespace {

class ForceDelete : public ::testing::Test {
protected:
    QString Path(const QString& AName) const { return FDir.filePath(AName); }

    // A tree with nested folders, hidden and read-only files.
    void MakeTree(const QString& ARoot) {
        ASSERT_TRUE(QDir().mkpath(ARoot + "/sub/deeper"));
        ASSERT_TRUE(QDir().mkpath(ARoot + "/empty"));
        for (const char* name : {"/a.txt", "/.hidden", "/sub/b.bin", "/sub/deeper/c"})
            ASSERT_TRUE(WriteBytes(ARoot + name, "x"));
        // Read-only files at two depths show that the flag does not stop the deletion.
        ASSERT_TRUE(SetFileReadOnly(ARoot + "/sub/deeper/c", true));
        ASSERT_TRUE(SetFileReadOnly(ARoot + "/a.txt", true));
    }

    static QStringList Entries(const QString& AFolder) {
        return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot);
    }

    QTemporaryDir FDir;
};

// With the contents-only flag, everything below the folder goes, including hidden and read-only
// files and the nested folders, but the folder itself remains.
TEST_F(ForceDelete, ContentsOnlyEmptiesTheFolderAndKeepsIt) {
    MakeTree(Path("root"));
    EXPECT_TRUE(ForceDeleteDirectory(Path("root"), true));
    EXPECT_TRUE(QFileInfo(Path("root")).isDir());
    EXPECT_TRUE(Entries(Path("root")).isEmpty());
}

// A trailing separator on the path is accepted.
TEST_F(ForceDelete, WholeFolderGoes) {
    MakeTree(Path("root"));
    EXPECT_TRUE(ForceDeleteDirectory(Path("root") + "/", false));
    EXPECT_FALSE(QFileInfo::exists(Path("root")));
}

// The current folder is set to the temporary one, so if an empty path were taken as the current
// folder, "keep" would vanish. Both modes must return false and touch nothing.
TEST_F(ForceDelete, EmptyPathTouchesNothing) {
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    ASSERT_TRUE(WriteBytes(Path("keep"), "x"));
    EXPECT_FALSE(ForceDeleteDirectory("", false));
    EXPECT_FALSE(ForceDeleteDirectory("", true));
    QDir::setCurrent(cwd);
    EXPECT_EQ(Entries(FDir.path()), QStringList({"keep"}));
}

// A missing folder has no contents, so emptying it succeeds, while removing it fails.
TEST_F(ForceDelete, MissingFolder) {
    EXPECT_TRUE(ForceDeleteDirectory(Path("missing"), true)); // nothing inside to delete
    EXPECT_FALSE(ForceDeleteDirectory(Path("missing"), false));
}

// A link to an outside folder, a link to an outside file inside a subfolder, and a dangling link
// are each removed as links, and the outside file survives.
TEST_F(ForceDelete, LinksInsideAreRemovedNotFollowed) {
    QTemporaryDir outside;
    ASSERT_TRUE(WriteBytes(outside.filePath("precious"), "x"));
    ASSERT_TRUE(QDir().mkpath(Path("root/sub")));
    ASSERT_TRUE(QFile::link(outside.path(), Path("root/dirlink")));
    ASSERT_TRUE(QFile::link(outside.filePath("precious"), Path("root/sub/filelink")));
    ASSERT_TRUE(QFile::link(Path("root/gone"), Path("root/dangling")));
    EXPECT_TRUE(ForceDeleteDirectory(Path("root"), false));
    EXPECT_FALSE(QFileInfo::exists(Path("root")));
    EXPECT_EQ(Entries(outside.path()), QStringList({"precious"}));
}

// A link passed as the folder itself is removed as a link. Its target keeps its four entries:
// a.txt, .hidden, sub and empty.
TEST_F(ForceDelete, AFolderThatIsALinkGoesAsALink) {
    MakeTree(Path("target"));
    ASSERT_TRUE(QFile::link(Path("target"), Path("link")));
    EXPECT_TRUE(ForceDeleteDirectory(Path("link"), false));
    EXPECT_FALSE(QFileInfo(Path("link")).isSymLink());
    EXPECT_EQ(Entries(Path("target")).size(), 4);
    // Asked for the contents only, the folder the link names is emptied.
    ASSERT_TRUE(QFile::link(Path("target"), Path("link")));
    EXPECT_TRUE(ForceDeleteDirectory(Path("link"), true));
    EXPECT_TRUE(Entries(Path("target")).isEmpty());
    EXPECT_TRUE(QFileInfo(Path("link")).isSymLink());
}

// Makes a file that cannot be deleted: for an ordinary user its folder is write-protected; the
// superuser is stopped only by the immutable flag (where the file system has one).
class TUndeletable {
public:
    // For an ordinary user, the folder loses its write bits (0555), which stops removing its
    // entries. For the superuser, the file gets the immutable flag through FS_IOC_GETFLAGS and
    // FS_IOC_SETFLAGS. FActive records whether either step worked, so a test can skip where
    // neither does.
    explicit TUndeletable(const QString& AFile) : FFile(AFile), FFolder(QFileInfo(AFile).path()) {
        if (::geteuid() != 0) {
            FActive = Chmod(FFolder, 0555);
            return;
        }
        FFd = ::open(QFile::encodeName(AFile).constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (FFd >= 0 && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            FActive = ::ioctl(FFd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    // Undoes the constructor so the temporary folder can be removed. It either clears the
    // immutable flag and closes the descriptor, or gives the folder back its write bits with 0755.
    ~TUndeletable() {
        if (FFd >= 0) {
            int flags = 0;
            if (FActive && ::ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(FFd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(FFd);
        } else if (FActive) {
            Chmod(FFolder, 0755);
        }
    }
    bool Active() const { return FActive; }

private:
    QString FFile;
    QString FFolder;
    // Stays -1 on the ordinary-user path, which is how the destructor tells the two paths apart.
    int FFd = -1;
    bool FActive = false;
};

// The whole-folder delete must return false and leave the stuck file and the folders above it in
// place.
TEST_F(ForceDelete, StopsAtTheFirstFailureAndLeavesTheRest) {
    ASSERT_TRUE(QDir().mkpath(Path("root/stuck")));
    ASSERT_TRUE(WriteBytes(Path("root/stuck/file"), "x"));
    TUndeletable stuck(Path("root/stuck/file"));
    if (!stuck.Active())
        GTEST_SKIP() << "no way to make a file undeletable here";
    EXPECT_FALSE(ForceDeleteDirectory(Path("root"), false));
    EXPECT_TRUE(QFileInfo::exists(Path("root/stuck/file")));
    EXPECT_TRUE(QFileInfo(Path("root")).isDir());
}

} // namespace
