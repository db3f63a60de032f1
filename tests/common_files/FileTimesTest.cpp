// File and folder time stamps in local time.
#include "TestFiles.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace testfiles;

namespace {

// 2021-03-04 05:06:07.123, local wall clock.
const TDateTime Stamp = QDateTimeToDateTime(QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7, 123)));

// Compares time stamps as whole milliseconds rather than as exact floating values.
qint64 Ms(TDateTime AValue) {
    return DateTimeToMSecs(AValue);
}

// True when the value lies within one minute (60000 ms) of the current time, for times the file
// system sets on its own.
bool NearNow(TDateTime AValue) {
    return std::abs(Ms(AValue) - Ms(Now())) < 60000;
}

class FileTimes : public ::testing::Test {
protected:
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    QTemporaryDir FDir;
};

// The stamp is given as local wall-clock time and reads back as the same milliseconds. Qt's own
// modification time must equal that local time turned into an instant, so no time-zone offset is
// added or lost on the way.
TEST_F(FileTimes, LastWriteTimeRoundTripsInLocalTime) {
    ASSERT_TRUE(WriteBytes(Path("f"), "x"));
    SetFile_TimeStamp(Path("f"), 0, Stamp);
    EXPECT_EQ(Ms(GetFile_DateTime(Path("f"))), Ms(Stamp));
    // The file system holds the matching UTC instant.
    const QDateTime expected(QDate(2021, 3, 4), QTime(5, 6, 7, 123), Qt::LocalTime);
    EXPECT_EQ(QFileInfo(Path("f")).lastModified().toMSecsSinceEpoch(),
              expected.toMSecsSinceEpoch());
}

// Outer blanks and a trailing "/" are removed before the folder is stamped. A blank path and a
// missing name are ignored, and nothing is created for them.
TEST_F(FileTimes, SetTrimsThePathAndDropsATrailingSeparator) {
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    SetFile_TimeStamp("  " + Path("folder") + "/  ", 0, Stamp);
    EXPECT_EQ(Ms(GetFile_DateTime(Path("folder"))), Ms(Stamp));
    SetFile_TimeStamp("   ", 0, Stamp); // nothing to do, nothing happens
    SetFile_TimeStamp(Path("missing"), 0, Stamp);
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));
}

// The last access time is set to a known value first. Stamping must change only the last write
// time and leave the access time as it was.
TEST_F(FileTimes, SetKeepsTheLastAccessTime) {
    ASSERT_TRUE(WriteBytes(Path("f"), "x"));
    const QDateTime access(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    QFile file(Path("f"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(access, QFileDevice::FileAccessTime));
    file.close();
    SetFile_TimeStamp(Path("f"), 0, Stamp);
    EXPECT_EQ(QFileInfo(Path("f")).lastRead().toMSecsSinceEpoch(), access.toMSecsSinceEpoch());
}

// Missing and empty paths give 0, while a folder is accepted: the temporary folder, just made,
// gives a time near now.
TEST_F(FileTimes, NothingThereGivesZero) {
    EXPECT_EQ(GetFile_DateTime(Path("missing")), 0.0);
    EXPECT_EQ(GetFile_DateTime(""), 0.0);
    EXPECT_TRUE(NearNow(GetFile_DateTime(FDir.path()))); // folders count
}

// For both a file and a folder, the last write time equals the stamp and the access time is
// recent.
TEST_F(FileTimes, AllThreeTimesOfAFileAndAFolder) {
    ASSERT_TRUE(WriteBytes(Path("f"), "x"));
    ASSERT_TRUE(QDir().mkdir(Path("d")));
    for (const QString& name : {QStringLiteral("f"), QStringLiteral("d")}) {
        SetFile_TimeStamp(Path(name), 0, Stamp);
        TDateTime creation = 0, lastWrite = 0, lastAccess = 0;
        ASSERT_TRUE(GetFile_DateTime(Path(name), creation, lastWrite, lastAccess))
            << name.toStdString();
        EXPECT_EQ(Ms(lastWrite), Ms(Stamp));
        EXPECT_TRUE(NearNow(lastAccess));
        // Birth time where the file system keeps one, else the last-write time.
        EXPECT_TRUE(NearNow(creation) || Ms(creation) == Ms(Stamp));
    }
}

// While another descriptor holds an exclusive flock, and for a missing name, the call returns
// false and sets all three outputs to the current time. Once the lock is released, the real stamp
// is read again.
TEST_F(FileTimes, MissingOrLockedGivesNowInAllThree) {
    ASSERT_TRUE(WriteBytes(Path("busy"), "x"));
    SetFile_TimeStamp(Path("busy"), 0, Stamp);
    const int fd = ::open(QFile::encodeName(Path("busy")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0); // as String_SaveToFile holds it while writing
    for (const QString& name : {QStringLiteral("missing"), QStringLiteral("busy")}) {
        TDateTime creation = 0, lastWrite = 0, lastAccess = 0;
        EXPECT_FALSE(GetFile_DateTime(Path(name), creation, lastWrite, lastAccess));
        EXPECT_TRUE(NearNow(creation) && NearNow(lastWrite) && NearNow(lastAccess))
            << name.toStdString();
    }
    ::close(fd);
    TDateTime creation = 0, lastWrite = 0, lastAccess = 0;
    EXPECT_TRUE(GetFile_DateTime(Path("busy"), creation, lastWrite, lastAccess));
    EXPECT_EQ(Ms(lastWrite), Ms(Stamp));
}

} // namespace
