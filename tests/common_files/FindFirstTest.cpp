// Folder search with wildcard patterns.
#include "common/FindFirst.h"
#include "TestFiles.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

using namespace testfiles;

namespace {

// Drains the search and sorts the names, so the comparison does not depend on the order the folder
// yields them. QString sorts by code unit, putting ".hidden" and "B.TXT" ahead of "a.txt".
QStringList Found(TFindFirst& AFind) {
    QStringList names;
    while (AFind.FileFind())
        names << AFind.SearchRec().Name;
    names.sort();
    return names;
}

// Five files of five bytes each (among them a dot-named one and one without an extension), two
// folders, and a symbolic link to d1 that is reported as a folder.
class FindFirstFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.txt", "B.TXT", "c.jpg", ".hidden", "noext"})
            ASSERT_TRUE(WriteBytes(Path(name), "12345"));
        ASSERT_TRUE(QDir().mkpath(Path("d1")));
        ASSERT_TRUE(QDir().mkpath(Path("d2.dir")));
        ASSERT_TRUE(QFile::link(Path("d1"), Path("dirlink")));
    }
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    QTemporaryDir FDir;
};

// The rows show that "*" matches hidden names and that "*.*" also matches names with no dot, such
// as "noext" and "d1". Matching ignores case: "*.txt" finds "B.TXT" and "?.JPG" finds "c.jpg". An
// exact name matches only when its kind is asked for, and with neither files nor folders requested
// nothing is found.
TEST_F(FindFirstFolder, PatternsAndKinds) {
    const struct {
        const char* Pattern;
        bool Files;
        bool Dirs;
        QStringList Names;
    } cases[] = {
        {"*", true, false, {".hidden", "B.TXT", "a.txt", "c.jpg", "noext"}},
        {"*", false, true, {"d1", "d2.dir", "dirlink"}},
        {"*.*",
         true,
         true,
         {".hidden", "B.TXT", "a.txt", "c.jpg", "d1", "d2.dir", "dirlink", "noext"}},
        {"*.txt", true, false, {"B.TXT", "a.txt"}},
        {"?.JPG", true, true, {"c.jpg"}},
        {"d*", true, false, {}},
        {"a.txt", true, true, {"a.txt"}},
        {"d1", false, true, {"d1"}},
        {"d1", true, false, {}},
        {"missing.txt", true, true, {}},
        {"*", false, false, {}},
    };
    for (const auto& c : cases) {
        TFindFirst find(Path(c.Pattern), c.Files, c.Dirs);
        EXPECT_EQ(Found(find), c.Names) << c.Pattern << " files=" << c.Files << " dirs=" << c.Dirs;
    }
}

// The eight entries are the five files plus d1, d2.dir and dirlink, and folders report size 0.
// SearchType is true when the entry has any of the given bits, so faReadOnly | faDirectory holds
// for the read-only file a.txt.
TEST_F(FindFirstFolder, SearchRecord) {
    ASSERT_TRUE(SetFileReadOnly(Path("a.txt"), true));
    SetFile_TimeStamp(Path("a.txt"), 0, 42000.5);
    TFindFirst find(Path("*"), true, true);
    int seen = 0;
    while (find.FileFind()) {
        const TSearchRec& rec = find.SearchRec();
        const QString name = rec.Name;
        EXPECT_EQ(find.SearchIsDir(), QFileInfo(Path(name)).isDir()) << name.toStdString();
        EXPECT_EQ(find.SearchType(faSymLink), name == u"dirlink") << name.toStdString();
        EXPECT_EQ(find.SearchType(faHidden), name == u".hidden") << name.toStdString();
        EXPECT_EQ(find.SearchType(faReadOnly), name == u"a.txt") << name.toStdString();
        EXPECT_EQ(rec.Size, find.SearchIsDir() ? 0 : 5) << name.toStdString();
        EXPECT_EQ(find.SearchDateTime(), GetFile_DateTime(Path(name))) << name.toStdString();
        ++seen;
    }
    EXPECT_EQ(seen, 8);
    EXPECT_FALSE(find.FileFind()); // stays at the end
    TFindFirst one(Path("a.txt"), true, false);
    ASSERT_TRUE(one.FileFind());
    EXPECT_DOUBLE_EQ(one.SearchDateTime(), 42000.5);
    EXPECT_TRUE(one.SearchType(faReadOnly | faDirectory));
}

// A folder that does not exist yields nothing, also on a repeated call. A search that is destroyed
// before it ever ran must not fail.
TEST(FindFirst, MissingFolderFindsNothing) {
    QTemporaryDir dir;
    TFindFirst find(dir.filePath("missing/*"), true, true);
    EXPECT_FALSE(find.FileFind());
    EXPECT_FALSE(find.FileFind());
    TFindFirst never(dir.filePath("*"), true, true); // destroyed without a search started
}

// Scans the real root folder, where "." and ".." would otherwise match "*" as folders.
TEST(FindFirst, DotEntriesOfTheRootAreNotReported) {
    TFindFirst find(QStringLiteral("/*"), false, true);
    while (find.FileFind()) {
        EXPECT_NE(find.SearchRec().Name, u".");
        EXPECT_NE(find.SearchRec().Name, u"..");
    }
}

// Runs the work on a thread with a 512 KiB stack and waits for it.
void RunOnSmallStack(const std::function<void()>& AWork) {
    pthread_attr_t attr;
    // Returns void so the ASSERT macros, which return from the enclosing function, can be used
    // here.
    ASSERT_EQ(::pthread_attr_init(&attr), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer pthread_create needs. The
    // std::function comes in through the void* argument, and the join keeps it alive until the
    // work has ended.
    auto run = [](void* AArg) -> void* {
        (*static_cast<const std::function<void()>*>(AArg))();
        return nullptr;
    };
    ASSERT_EQ(::pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&AWork)), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attr);
}

// Runs the search on a thread with a small stack: a search that recursed once per skipped entry
// would overflow it long before the end of 100,000 entries.
TEST(FindFirst, HundredThousandSkippedEntriesOnASmallStack) {
    QTemporaryDir dir;
    constexpr int fileCount = 100000;
    for (int i = 0; i < fileCount; ++i) {
        const QByteArray name = QFile::encodeName(dir.filePath(QString::number(i)));
        // Each file is created empty and closed straight away.
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(QDir().mkdir(dir.filePath("first")));
    ASSERT_TRUE(QDir().mkdir(dir.filePath("second")));

    QStringList folders;
    int files = 0;
    // Each search has to walk past all the entries of the other kind. The folder search skips
    // 100000 files, and the file search skips both folders, whose names match "*.*" despite having
    // no dot.
    RunOnSmallStack([&] {
        TFindFirst onlyDirs(dir.filePath("*"), false, true);
        folders = Found(onlyDirs);
        TFindFirst onlyFiles(dir.filePath("*.*"), true, false);
        while (onlyFiles.FileFind())
            ++files;
    });
    EXPECT_EQ(folders, QStringList({"first", "second"}));
    EXPECT_EQ(files, fileCount);
    // The folder is emptied through the code under test, and that result is checked too.
    EXPECT_TRUE(ForceDeleteDirectory(dir.path(), false));
}

} // namespace
