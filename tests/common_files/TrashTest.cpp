// Moving to the trash, inside the private home the test main set up.
#include "TestFiles.h"
#include "common/ShellOps.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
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

// An item set aside under a temporary name goes to the trash as the item it was: its own name,
// recorded as coming from its own place; a second one of that name gets a name of its own.
TEST_F(Trash, ASetAsideItemGoesUnderItsOriginalName) {
    ASSERT_TRUE(WriteBytes(FWork + "/.report.txt.1.temp.old", "first"));
    ASSERT_TRUE(WriteBytes(FWork + "/.report.txt.2.temp.old", "second"));
    EXPECT_TRUE(MoveRecycleAs(FWork + "/.report.txt.1.temp.old", FWork + "/report.txt"));
    EXPECT_TRUE(MoveRecycleAs(FWork + "/.report.txt.2.temp.old", FWork + "/report.txt"));
    EXPECT_TRUE(QDir(FWork).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(ReadBytes(FTrash + "/files/report.txt"), QByteArray("first"));
    EXPECT_EQ(ReadBytes(FTrash + "/files/report.txt.2"), QByteArray("second"));
    const QByteArray info = ReadBytes(FTrash + "/info/report.txt.trashinfo");
    EXPECT_TRUE(
        info.contains("\nPath=" + QUrl::toPercentEncoding(FWork + "/report.txt", "/") + "\n"))
        << info.toStdString();
    EXPECT_FALSE(MoveRecycleAs(FWork + "/missing", FWork + "/report.txt"));
}

TEST_F(Trash, NothingThereGivesFalse) {
    EXPECT_FALSE(MoveRecycle(FWork + "/missing"));
    EXPECT_FALSE(MoveRecycle(""));
}

} // namespace
