// The record of a cut-off download: written and read back, and read as outside input (anything
// malformed, oversized or not tiling the file is no record).
#include "transfer/ZumoResume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace zumotransfer;

// Header shared by the malformed cases below: an id, a size of 100 bytes, a modification time and
// a temporary-file name. Each case appends part lines or changes one header field, so that one
// change is the only thing that can make it fail.
const QByteArray kHead = "id=item-1\nsize=100\nmtime=45000.5\ntemp=.20261214_060700123.temp\n";

// Writes raw bytes with no checks, so a test can place text that the record writer would never
// produce. Returns false if the file does not open or fewer bytes are written.
bool WriteText(const QString& APath, const QByteArray& AText) {
    QFile file(APath);
    return file.open(QIODevice::WriteOnly) && file.write(AText) == AText.size();
}

TEST(ResumeRecord, WrittenRecordsReadBackWhole) {
    QTemporaryDir dir;
    const QString path = ResumeRecordPath(dir.path(), "/home/a/Downloads", "big.bin");
    // Two file names in the same folder must give different record paths, or two cut-off downloads
    // would share one record.
    EXPECT_NE(path, ResumeRecordPath(dir.path(), "/home/a/Downloads", "other.bin"));
    // Parts are start, last byte (-1 for the open last part) and done. They tile bytes 0 to 99 as
    // 0–32, 33–65 and 66–end. The middle part's done of 66 is one past its last byte, so a
    // finished part is accepted.
    const TResumeRecord record{"item-1",
                               100,
                               45000.123456789,
                               ".20261214_060700123.temp",
                               {{0, 32, 10}, {33, 65, 66}, {66, -1, 99}}};
    ASSERT_TRUE(WriteResumeRecord(path, record));
    TResumeRecord read;
    ASSERT_TRUE(ReadResumeRecord(path, read));
    EXPECT_EQ(read.ItemId, record.ItemId);
    EXPECT_EQ(read.Size, record.Size);
    // Compared with EXPECT_EQ on a double, so the written time must keep enough digits to read
    // back exactly.
    EXPECT_EQ(read.MTime, record.MTime);
    EXPECT_EQ(read.Temp, record.Temp);
    ASSERT_EQ(read.Parts.size(), 3u);
    EXPECT_EQ(read.Parts[1].Start, 33);
    EXPECT_EQ(read.Parts[1].Done, 66);
    EXPECT_TRUE(ResumeNeedsTemp(dir.path(), "/home/a/Downloads", "big.bin", record.Temp));
    EXPECT_FALSE(ResumeNeedsTemp(dir.path(), "/home/a/Downloads", "big.bin", ".other.temp"));
    // Same name and temp but another download folder: no record answers for it, so no temp is
    // needed.
    EXPECT_FALSE(ResumeNeedsTemp(dir.path(), "/home/a", "big.bin", record.Temp));
}

TEST(ResumeRecord, AnythingMalformedIsNoRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.resume");
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"whole", kHead + "part=0,-1,40\n"},
        {"no parts", kHead},
        {"unknown key", kHead + "part=0,-1,40\nx=1\n"},
        {"line without a key", kHead + "part=0,-1,40\nnonsense\n"},
        {"no id", kHead.mid(10) + "part=0,-1,40\n"},
        {"temp not ours",
         QByteArray(kHead).replace(".20261214_060700123.temp", "../etc/passwd") + "part=0,-1,40\n"},
        {"done past the end", kHead + "part=0,-1,101\n"},
        {"done before the start", kHead + "part=0,49,0\npart=50,-1,40\n"},
        {"a gap", kHead + "part=0,49,0\npart=60,-1,60\n"},
        {"an overlap", kHead + "part=0,49,0\npart=40,-1,40\n"},
        {"last part closed", kHead + "part=0,99,0\n"},
        {"open part not last", kHead + "part=0,-1,0\npart=50,-1,50\n"},
        {"not a number", kHead + "part=0,-1,4x\n"},
        {"two fields", kHead + "part=0,-1\n"},
        {"negative size", QByteArray(kHead).replace("size=100", "size=-5") + "part=0,-1,0\n"},
        {"oversized", kHead + "part=0,-1,40\n" + QByteArray(20000, '\n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteText(path, c.text));
        TResumeRecord record;
        // Only the case named "whole" may read, so renaming it would flip this check.
        EXPECT_EQ(ReadResumeRecord(path, record), std::string(c.name) == "whole");
    }
    // More parts than any split has.
    QByteArray many = QByteArray(kHead).replace("size=100", "size=1000");
    // 65 parts of 10 bytes over a 1000-byte size, the last one open. For example, k=3 gives
    // part=30,39,30. They tile the file, so only the count of parts is wrong.
    for (int k = 0; k < 65; ++k)
        many += "part=" + QByteArray::number(k * 10) + ',' +
                (k == 64 ? QByteArray("-1") : QByteArray::number(k * 10 + 9)) + ',' +
                QByteArray::number(k * 10) + '\n';
    ASSERT_TRUE(WriteText(path, many));
    TResumeRecord record;
    EXPECT_FALSE(ReadResumeRecord(path, record));
    // A file that does not exist is no record as well.
    EXPECT_FALSE(ReadResumeRecord(dir.filePath("missing.resume"), record));
}

TEST(ResumeRecord, DroppingRemovesOnlyTheProgramsOwnTemporaryFile) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("down");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString temp = folder + "/.20261214_060700123.temp";
    ASSERT_TRUE(WriteText(temp, "partial"));
    const QString path = dir.filePath("r.resume");
    // The record names the temp file just made, with 7 bytes done, the length of its text.
    ASSERT_TRUE(WriteText(path, kHead + "part=0,-1,7\n"));
    DropResume(path, folder);
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_FALSE(QFile::exists(path));
    // A record naming something else removes only itself.
    const QString other = folder + "/keep.txt";
    ASSERT_TRUE(WriteText(other, "mine"));
    // The temp field names an ordinary file, so DropResume may delete the record but must leave
    // keep.txt.
    ASSERT_TRUE(WriteText(path, QByteArray(kHead).replace(".20261214_060700123.temp", "keep.txt") +
                                    "part=0,-1,0\n"));
    DropResume(path, folder);
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(path));
}

// A temporary file that a running download holds is seen as held by anyone else.
TEST(ResumeRecord, AHeldTemporaryFileIsSeenAsHeld) {
    QTemporaryDir dir;
    const QString temp = dir.filePath(".20261214_060700123.temp");
    ASSERT_TRUE(WriteText(temp, "partial"));
    // A temp file that only exists, with no one holding it, is not held.
    EXPECT_FALSE(TempFileHeld(temp));
    {
        QFile holder(temp);
        ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
        // The hold is placed on the open handle, yet the check goes by path, as another process
        // would.
        HoldTempFile(holder.handle());
        EXPECT_TRUE(TempFileHeld(temp));
    }
    // The holder's QFile closed at the end of the block, so the hold is gone.
    EXPECT_FALSE(TempFileHeld(temp));
    EXPECT_FALSE(TempFileHeld(dir.filePath("missing.temp")));
}

} // namespace
