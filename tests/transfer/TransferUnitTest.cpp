// Ranges, file names, the chunked copy, the version and split tests, and a worker's life around
// its work.
#include "client/ZumoFileSystem4.h"
#include "common/FileUtils.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoSplit.h"
#include "transfer/ZumoTransferFactory.h"
#include "transfer/ZumoUploadPlace.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zumotransfer;

namespace {

// Each part gets 10,000,000 / 3 = 3,333,333 bytes as an inclusive start and end pair; the last
// part's end is -1, open to the end, so it also takes the spare byte, 3,333,334 in all.
TEST(SplitRanges, TenMillionBytesThreeWays) {
    const auto ranges = SplitRanges(10000000, 3);
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0], std::make_pair(qint64(0), qint64(3333332)));
    EXPECT_EQ(ranges[1], std::make_pair(qint64(3333333), qint64(6666665)));
    EXPECT_EQ(ranges[2], std::make_pair(qint64(6666666), qint64(-1)));
}

TEST(SplitRanges, LastPartTakesTheRemainder) {
    // 10 / 4 = 2 bytes a part: 0-1, 2-3, 4-5, and then 6 with an open end, which covers bytes 6 to
    // 9.
    const auto ranges = SplitRanges(10, 4); // 2, 2, 2 and 4 bytes
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[2], std::make_pair(qint64(4), qint64(5)));
    EXPECT_EQ(ranges[3], std::make_pair(qint64(6), qint64(-1)));
}

// RangeSuffix writes start and end in uppercase hex, each after an underscore: 3,333,333 is 32DCD5
// and 6,666,665 is 65B9A9; an end of -1 leaves the end out.
TEST(TransferNames, TempFileCarriesTheTimeAndPartsTheirRangeInHex) {
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{9}\\.temp$").match(DownloadTempName()).hasMatch())
        << DownloadTempName().toStdString();
    EXPECT_EQ(RangeSuffix(3333333, 6666665), "_32DCD5_65B9A9");
    EXPECT_EQ(RangeSuffix(6666666, -1), "_65B9AA");
    // Upload part files: two-digit year, an underscore, then the range mark; no extension.
    EXPECT_TRUE(QRegularExpression("^\\d{15}__0_FF$").match(UploadPartName(0, 255)).hasMatch())
        << UploadPartName(0, 255).toStdString();
    // Even a range of -1 to -1 gets a mark, "_0", after the separating underscore.
    EXPECT_TRUE(QRegularExpression("^\\d{15}__0$").match(UploadPartName(-1, -1)).hasMatch());
}

// The hidden names an upload gives a new item until it replaces the old one, and the old one
// while it is set aside: recognised as the program's own, within 255 bytes, a long name cut
// short between characters.
TEST(TransferNames, UploadTempNamesAreHiddenOwnAndShortEnough) {
    // 63 of these make 252 bytes, too many to fit whole with the dot and mark in 255 bytes, so the
    // name must be cut, and a cut inside a surrogate pair would fail the UTF-8 round trip below;
    // the leading "a" moves where that cut falls.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x81"); // 4 bytes, two UTF-16 units
    const struct {
        QString name;
        zumotransfer::TUploadTempKind kind;
        const char* mark;
    } cases[] = {
        {"report.txt", zumotransfer::TUploadTempKind::NewItem, ".zumo-upload"},
        {"Folder", zumotransfer::TUploadTempKind::OldItem, ".zumo-replaced"},
        {QString(250, u'a'), zumotransfer::TUploadTempKind::NewItem, ".zumo-upload"},
        {emoji.repeated(63), zumotransfer::TUploadTempKind::NewItem, ".zumo-upload"},
        {QStringLiteral("a") + emoji.repeated(63), zumotransfer::TUploadTempKind::OldItem,
         ".zumo-replaced"},
    };
    for (const auto& c : cases) {
        const QString temp = zumotransfer::UploadTempName(c.name, c.kind);
        SCOPED_TRACE(temp.toStdString());
        EXPECT_TRUE(temp.startsWith(u'.'));
        EXPECT_TRUE(temp.endsWith(QLatin1String(c.mark)));
        EXPECT_TRUE(zumotransfer::IsUploadTempName(temp));
        EXPECT_LE(temp.toUtf8().size(), 255);
        // Cut only between characters: the name survives the trip through UTF-8 whole.
        EXPECT_EQ(QString::fromUtf8(temp.toUtf8()), temp);
        const QRegularExpressionMatch parts =
            QRegularExpression("^\\.(.+)\\.\\d+-[0-9a-f]{4}\\.zumo-(upload|replaced)$").match(temp);
        ASSERT_TRUE(parts.hasMatch());
        EXPECT_TRUE(c.name.startsWith(parts.captured(1)));
        EXPECT_GE(parts.captured(1).size(), qMin<qsizetype>(c.name.size(), 100));
    }
    EXPECT_TRUE(zumotransfer::UploadTempName("report.txt", zumotransfer::TUploadTempKind::NewItem)
                    .startsWith(".report.txt."));
    // Two calls with the same name and kind give different names, so the number and hex part
    // change from call to call.
    EXPECT_NE(zumotransfer::UploadTempName("a", zumotransfer::TUploadTempKind::NewItem),
              zumotransfer::UploadTempName("a", zumotransfer::TUploadTempKind::NewItem));
    // Rejected: no leading dot, a bare mark, no number-and-hex part, and a mark that only begins
    // with ".zumo-upload".
    for (const char* other : {"report.txt", ".hidden", ".zumo-upload", "x.1-abcd.zumo-upload",
                              ".x.zumo-upload", ".x.1-abcd.zumo-uploaded"})
        EXPECT_FALSE(zumotransfer::IsUploadTempName(QString::fromUtf8(other))) << other;
}

// The first name offered, "taken", is an existing link; the file is not created through it (its
// target never appears), the generator is asked again, and "fresh" is created with mode 0600.
TEST(TransferNames, ExclusiveFilesAreNewPrivateAndNeverThroughALink) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link(dir.filePath("target"), dir.filePath("taken")));
    int calls = 0;
    QString path;
    const int fd = CreateExclusiveFile(
        dir.path(), [&calls] { return ++calls == 1 ? QString("taken") : QString("fresh"); }, path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(path, dir.filePath("fresh"));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("target"))); // the link was not followed
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each case sits at a step in the size rule: 500 bytes gets a buffer of its own size, exactly
// 10,240,000 gets 1,024,000, one byte more jumps to 5,120,000, which holds up to 102,400,000, and
// one byte past that gets 10,240,000; a count of 0 gets 0.
TEST(CopyFromForThread, BufferSizeFollowsTheCount) {
    struct Case {
        qint64 count, buffer;
    };
    for (const Case& c : {Case{500, 500}, Case{10240000, 1024000}, Case{10240001, 5120000},
                          Case{102400000, 5120000}, Case{102400001, 10240000}, Case{0, 0}})
        EXPECT_EQ(TZumoUpDownThread::CopyBufferSize(c.count), c.buffer) << c.count;
}

// The bytes follow a pattern so that a copy from the wrong offset shows; the source is read from
// byte 100 and the destination written from byte 10, so the copy must start at each descriptor's
// current position, not at zero.
TEST(CopyFromForThread, CopiesFromAndToTheCurrentPositions) {
    QTemporaryDir dir;
    QByteArray bytes(3000000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 1000);
    QFile source(dir.filePath("source"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(bytes);
    source.close();
    const int in = ::open(QFile::encodeName(dir.filePath("source")).constData(), O_RDONLY);
    const int out =
        ::open(QFile::encodeName(dir.filePath("dest")).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::lseek(in, 100, SEEK_SET), 100);
    ASSERT_EQ(::lseek(out, 10, SEEK_SET), 10);
    TZumoFileSystem4 fs(dir.filePath("x.ini"));
    TZumoUpDownThread worker(&fs, QString(), nullptr, false, true);
    EXPECT_EQ(worker.CopyFromForThread(in, out, 2500000), 2500000);
    // More than is left is a short read.
    EXPECT_EQ(worker.CopyFromForThread(in, out, 1000000), -1);
    ::close(in);
    ::close(out);
    QFile dest(dir.filePath("dest"));
    ASSERT_TRUE(dest.open(QIODevice::ReadOnly));
    // Nothing was written before offset 10, so those bytes read back as zeros.
    EXPECT_EQ(dest.read(10), QByteArray(10, '\0'));
    EXPECT_EQ(dest.read(2500000), bytes.mid(100, 2500000));
}

// A device is excluded when its version text holds an entry of the semicolon list, letter case
// ignored; the quoted "4.0" still matches "ZumoDock 4.0.3", while an empty list or one of empty
// entries excludes nothing.
TEST(RangeEnableVersion, ExclusionListMatchesWithoutCase) {
    TZumoItem device;
    device.DeviceVersion = "ZumoDock 4.2.1 Linux Generic";
    TZumoItem other;
    other.DeviceVersion = "ZumoDock 4.0.3";
    EXPECT_FALSE(TZumoUpDownThread::RangeEnableVersion(&device, "LINUX GENERIC"));
    EXPECT_TRUE(TZumoUpDownThread::RangeEnableVersion(&other, "LINUX GENERIC"));
    EXPECT_TRUE(TZumoUpDownThread::RangeEnableVersion(&device, ""));
    EXPECT_FALSE(TZumoUpDownThread::RangeEnableVersion(&other, "nothing;\"4.0\""));
    EXPECT_TRUE(TZumoUpDownThread::RangeEnableVersion(&other, ";;"));
}

// With the range info {1000, 3, ...}, 1000 bytes split and 999 do not; one part never splits;
// three bytes over three parts still split, two do not; a LAN item with an API address or an
// excluded device version does not split.
TEST(SplitTest, SizeCountAddressAndVersion) {
    QTemporaryDir dir;
    TZumoFileSystem4 fs(dir.filePath("x.ini"));
    TZumoItem file;
    file.DeviceVersion = "ZumoDock 4.0.3";
    const TZumoRangeInfo range{1000, 3, "LINUX GENERIC"};
    EXPECT_TRUE(SplitTest(fs, &file, 1000, range));
    EXPECT_FALSE(SplitTest(fs, &file, 999, range));
    EXPECT_FALSE(SplitTest(fs, &file, 1 << 30, TZumoRangeInfo{1000, 1, ""}));
    // Fewer bytes than parts: one session.
    EXPECT_TRUE(SplitTest(fs, &file, 3, TZumoRangeInfo{1, 3, ""}));
    EXPECT_FALSE(SplitTest(fs, &file, 2, TZumoRangeInfo{1, 3, ""}));
    TZumoItem lan(file);
    lan.OnLan = true;
    lan.ApiUrl = "http://192.0.2.1/svc/xpl/s/api/";
    EXPECT_FALSE(SplitTest(fs, &lan, 1 << 30, range));
    lan.ApiUrl.clear();
    EXPECT_TRUE(SplitTest(fs, &lan, 1 << 30, range));
    TZumoItem excluded(file);
    excluded.DeviceVersion = "ZumoDock 4.2.1 linux generic";
    EXPECT_FALSE(SplitTest(fs, &excluded, 1 << 30, range));
}

// A client whose caches live in the test's own folder.
QString PrivateIni(const QTemporaryDir& ADir) {
    QFile ini(ADir.filePath("x.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write(QString("[Network]\nCacheFolderType=2\nSelectCacheFolder=%1\n")
                      .arg(ADir.filePath("cache"))
                      .toUtf8());
    return ini.fileName();
}

// The temporary folder is declared before fs, and members are built in declaration order, so the
// folder exists when PrivateIni runs inside fs's initialiser.
class Worker : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TZumoFileSystem4 fs{PrivateIni(dir)};
    TZumoItem file = [] {
        TZumoItem item;
        item.ItemType = piFile;
        item.ItemName = "a.txt";
        item.ItemId = "1";
        item.Size = 10;
        return item;
    }();
};

// Before it starts, a download worker reports the same numbers as the "waiting" row of the text
// test: state ptWait, total size -1, nothing done.
TEST_F(Worker, WaitingWorkerShowsNothingYet) {
    auto worker = Download(&fs, &file, dir.path(), false, false, false, false);
    EXPECT_EQ(worker->State(), ptWait);
    EXPECT_EQ(worker->TotalSize(), -1);
    EXPECT_EQ(worker->DoneSize(), 0);
    EXPECT_EQ(worker->StreamType(), psDownload);
    EXPECT_FALSE(worker->Started());
    EXPECT_EQ(worker->DownloadSaveFolder(), dir.path());
    EXPECT_TRUE(worker->DownloadZumoItem() != &file); // its own copy
}

// Cancel before start() moves the worker to ptCancel, and the thread then does no work: its start
// time stays 0, the destination stays empty and no cache folder is made.
TEST_F(Worker, CancelledWhileWaitingNeverBegins) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("dest"));
    auto worker = Download(&fs, &file, dir.filePath("dest"), false, false, false, false);
    worker->Cancel();
    EXPECT_EQ(worker->State(), ptCancel);
    worker->start();
    ASSERT_TRUE(worker->wait(QDeadlineTimer(30000)));
    EXPECT_EQ(worker->State(), ptCancel);
    EXPECT_EQ(worker->StartTime(), 0);
    // The worker is destroyed before the folders are checked, so anything it would leave or clean
    // up on destruction is already settled.
    worker.reset();
    EXPECT_TRUE(QDir(dir.filePath("dest")).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cache")));
}

// Once the worker has ended in ptError, a later Cancel does not replace that state.
TEST_F(Worker, FinishedStateIsKept) {
    // Signed out: the content request fails at once, and the download fails.
    TZumoItem dir2(file);
    dir2.ItemType = piDirectory;
    auto worker = Download(&fs, &dir2, dir.path(), false, false, true, false);
    ASSERT_TRUE(worker->wait(QDeadlineTimer(30000)));
    EXPECT_EQ(worker->State(), ptError);
    worker->Cancel();
    EXPECT_EQ(worker->State(), ptError);
}

// Each name is one kind of unsafe name: the parent itself, a path out of the folder, an empty
// name, a line break and a name of 300 characters; every one ends in ptError with no file, hidden
// or not, in dest and none beside it.
TEST_F(Worker, UnsafeNamesFailBeforeAnythingIsWritten) {
    QDir(dir.path()).mkdir("dest");
    for (const QString& name : {QString(".."), QString("../escape.txt"), QString(""),
                                QString("a\nb"), QString(300, 'x')}) {
        TZumoItem bad(file);
        bad.ItemName = name;
        auto worker = Download(&fs, &bad, dir.filePath("dest"), false, false, true, false);
        ASSERT_TRUE(worker->wait(QDeadlineTimer(30000)));
        EXPECT_EQ(worker->State(), ptError) << name.toStdString();
        EXPECT_TRUE(QDir(dir.filePath("dest"))
                        .isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("escape.txt")));
    }
}

// Uploading from a path that does not exist ends in ptError.
TEST_F(Worker, UploadOfAMissingPathFails) {
    TZumoItem service;
    service.ItemType = piService;
    auto worker = Upload(&fs, &service, dir.filePath("missing"), false, true);
    ASSERT_TRUE(worker->wait(QDeadlineTimer(30000)));
    EXPECT_EQ(worker->State(), ptError);
}

// The item's parent id equals the folder's id on the same device and service, so copying or moving
// it there fails, and no progress id is ever set.
TEST_F(Worker, TransferIntoTheFolderThatHoldsItFails) {
    TZumoItem item(file);
    item.DeviceId = "d";
    item.ServiceId = "s";
    item.ParentId = "7";
    TZumoItem folder;
    folder.ItemType = piDirectory;
    folder.DeviceId = "d";
    folder.ServiceId = "s";
    folder.ItemId = "7";
    for (bool move : {false, true}) {
        auto worker = Transfer(&fs, &item, &folder, move, true);
        ASSERT_TRUE(worker->wait(QDeadlineTimer(30000)));
        EXPECT_EQ(worker->State(), ptError);
        EXPECT_TRUE(worker->TransferProgressId().isEmpty());
    }
}

// Without a picture id for the kind asked for, no preview worker is made; a preview id alone does
// not give a thumbnail worker.
TEST(PreviewFactory, NoPictureIdsNoThread) {
    QTemporaryDir dir;
    TZumoFileSystem4 fs(PrivateIni(dir));
    TZumoItem item;
    item.ItemType = piFile;
    for (auto kind : {ptpThumbnail, ptpPreview, ptpThumbnailPreview})
        EXPECT_EQ(DownloadPreviewThumbnail(&fs, &item, kind), nullptr);
    item.PreviewId = "p";
    EXPECT_EQ(DownloadPreviewThumbnail(&fs, &item, ptpThumbnail), nullptr);
}

} // namespace
