// Moving to the trash, inside the private home the test main set up.
#include "TestFiles.h"
#include "common/ShellOps.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testfiles;

namespace {

class Trash : public ::testing::Test {
protected:
    void SetUp() override {
        // The home is private (see the test main); work below it so that the home trash, not
        // a trash at the top of another file system, is the one used.
        FTrash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
        ASSERT_TRUE(FTrash.startsWith(QDir::homePath() + "/")) << FTrash.toStdString();
        FWork = QDir::homePath() + "/work";
        ASSERT_TRUE(QDir().mkpath(FWork));
    }
    void TearDown() override { QDir(FWork).removeRecursively(); }
    QString FTrash;
    QString FWork;
};

TEST_F(Trash, FileAndFolderGoToTheTrash) {
    ASSERT_TRUE(WriteBytes(FWork + "/my file.txt", "content"));
    ASSERT_TRUE(QDir().mkpath(FWork + "/folder/inner"));
    ASSERT_TRUE(WriteBytes(FWork + "/folder/inner/x", "x"));

    EXPECT_TRUE(MoveRecycle(FWork + "/my file.txt"));
    EXPECT_TRUE(MoveRecycle(FWork + "/folder/"));
    EXPECT_TRUE(QDir(FWork).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    EXPECT_EQ(ReadBytes(FTrash + "/files/my file.txt"), QByteArray("content"));
    EXPECT_EQ(ReadBytes(FTrash + "/files/folder/inner/x"), QByteArray("x"));
    EXPECT_TRUE(QFileInfo::exists(FTrash + "/info/my file.txt.trashinfo"));
    EXPECT_TRUE(QFileInfo::exists(FTrash + "/info/folder.trashinfo"));
}

TEST_F(Trash, NothingThereGivesFalse) {
    EXPECT_FALSE(MoveRecycle(FWork + "/missing"));
    EXPECT_FALSE(MoveRecycle(""));
}

} // namespace
