// The rows of the stream list kept for a later run: written and read back in their order with
// what the next run needs, and read as outside input (cut short, oversized, bad values or
// another account's file give no rows).
#include "transfer/ZumoStreamRows.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace zumotransfer;

// Account and host written into the head of the file. Reading with another pair gives OtherOwner,
// not rows.
const TStreamRowsOwner kOwner{"user@example.com", "127.0.0.1:8443"};

// A file download filled in with every field a saved row carries. AutoOpen is set only when no
// folder is given, as for "open me.txt". The size is 64 × 1024 × 1024.
TStreamRowEntry DownloadEntry(const QString& AName, const QString& AFolder) {
    TStreamRowEntry entry{psDownload, TZumoItem()};
    entry.Item.ItemType = piFile;
    entry.Item.ItemId = "id-" + AName;
    entry.Item.DeviceId = "dev";
    entry.Item.ServiceId = "svc";
    entry.Item.ItemName = AName;
    entry.Item.Path = "/Main Disk";
    entry.Item.Size = 67108864;
    entry.Item.MTime = 46000.123456789012; // finer than the saved item keeps
    entry.Item.CTime = 45000.5;
    entry.Local = AFolder;
    entry.MoveTrash = true;
    entry.AutoOpen = AFolder.isEmpty();
    return entry;
}

// An upload into a folder item with Merge on. ReplaceId may be absent, a value or an empty string,
// and all three must read back as they were.
TStreamRowEntry UploadEntry(const QString& AFile, std::optional<QString> AReplaceId) {
    TStreamRowEntry entry{psUpload, TZumoItem()};
    entry.Item.ItemType = piDirectory;
    entry.Item.ItemId = "folder";
    entry.Item.DeviceId = "dev";
    entry.Item.ItemName = "Documents";
    entry.Local = AFile;
    entry.Merge = true;
    entry.ReplaceId = std::move(AReplaceId);
    return entry;
}

// Downloads and uploads mixed, so order is tested. One local path holds a tab, the separator of
// row fields, so the writer must encode it.
const std::vector<TStreamRowEntry> kRows = {
    DownloadEntry("big.bin", "/home/a/Downloads"),
    UploadEntry("/home/a/tab\there.txt", std::nullopt),
    DownloadEntry("open me.txt", ""),
    UploadEntry("/home/a/report.pdf", QString("old-id")),
    UploadEntry("/home/a/new.pdf", QString()),
};

TEST(StreamRows, WrittenRowsReadBackInTheirOrder) {
    QTemporaryDir dir;
    // The folder "made" does not exist yet; writing must create it.
    const QString path = dir.filePath("made/rows.streams"); // its folder is made
    ASSERT_TRUE(WriteStreamRowsText(path, StreamRowsText(kOwner, kRows)));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
    // 0x0077 covers every group and other permission bit, so only the owner may have access.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0); // the owner's only
    std::vector<TStreamRowEntry> read;
    QString why;
    ASSERT_EQ(ReadStreamRows(path, kOwner, read, why), TStreamRowsRead::Read) << why.toStdString();
    ASSERT_EQ(read.size(), kRows.size());
    for (size_t i = 0; i < kRows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].Type, kRows[i].Type);
        EXPECT_EQ(read[i].Item.ItemId, kRows[i].Item.ItemId);
        EXPECT_EQ(read[i].Item.ItemName, kRows[i].Item.ItemName);
        EXPECT_EQ(read[i].Item.ItemType, kRows[i].Item.ItemType);
        EXPECT_EQ(read[i].Local, kRows[i].Local);
        EXPECT_EQ(read[i].Merge, kRows[i].Merge);
        EXPECT_EQ(read[i].ReplaceId, kRows[i].ReplaceId);
        // Size, times and the trash and open flags are compared only for download rows.
        if (kRows[i].Type == psDownload) {
            EXPECT_EQ(read[i].Item.Size, kRows[i].Item.Size);
            EXPECT_EQ(read[i].Item.MTime, kRows[i].Item.MTime);
            EXPECT_EQ(read[i].Item.CTime, kRows[i].Item.CTime);
            EXPECT_EQ(read[i].MoveTrash, kRows[i].MoveTrash);
            EXPECT_EQ(read[i].AutoOpen, kRows[i].AutoOpen);
        }
    }
    // A missing file gives None, which differs from Bad.
    EXPECT_EQ(ReadStreamRows(dir.filePath("none"), kOwner, read, why), TStreamRowsRead::None);
}

TEST(StreamRows, AFileThatDoesNotReadGivesNoRows) {
    const QByteArray good = StreamRowsText(kOwner, kRows);
    const QByteArray oneRow = StreamRowsText(kOwner, {kRows[0]});
    const QList<QByteArray> lines = oneRow.split('\n');
    // A one-row text is three head lines, the row and a closing "end" line. withRow rebuilds that
    // file around a changed row.
    const QByteArray head = lines[0] + '\n' + lines[1] + '\n' + lines[2] + '\n';
    const QByteArray row = lines[3];
    const auto withRow = [&](const QByteArray& ARow) { return head + ARow + "\nend\n"; };
    // Replaces one tab-separated field of the valid row by its index, so the row stays whole
    // except for that field.
    const auto field = [&](int AIndex, const QByteArray& AValue) {
        QList<QByteArray> fields = row.split('\t');
        fields[AIndex] = AValue;
        return withRow(fields.join('\t'));
    };
    // 20001 copies of a valid row; only their number is wrong.
    QByteArray tooManyRows = head;
    for (int i = 0; i < 20001; ++i)
        tooManyRows += row + '\n';
    tooManyRows += "end\n";
    const struct {
        const char* name;
        QByteArray text;
        TStreamRowsRead result;
    } cases[] = {
        {"whole", good, TStreamRowsRead::Read},
        {"empty", "", TStreamRowsRead::Bad},
        {"cut short", good.left(good.size() - 20), TStreamRowsRead::Bad},
        {"cut before its end line", good.left(good.size() - 4), TStreamRowsRead::Bad},
        {"not ours", "zumostreams 2" + good.mid(13), TStreamRowsRead::Bad},
        {"oversized", good + QByteArray(16 * 1024 * 1024, 'x'), TStreamRowsRead::Bad},
        {"too many rows", tooManyRows, TStreamRowsRead::Bad},
        {"unknown kind", withRow("copy\tx"), TStreamRowsRead::Bad},
        {"missing field", withRow(row.left(row.lastIndexOf('\t'))), TStreamRowsRead::Bad},
        {"extra field", withRow(row + "\t1"), TStreamRowsRead::Bad},
        {"flag not 0 or 1", field(3, "yes"), TStreamRowsRead::Bad},
        {"size not a number", field(6, "big"), TStreamRowsRead::Bad},
        {"relative folder", field(2, "Downloads"), TStreamRowsRead::Bad},
        {"folder climbing out", field(2, "/home/a/..%2F..%2Fetc"), TStreamRowsRead::Bad},
        {"NUL in a path", field(2, "/home/a%00b"), TStreamRowsRead::Bad},
        {"not UTF-8", field(2, "/home/%FF"), TStreamRowsRead::Bad},
        {"item without an id", field(1, ""), TStreamRowsRead::Bad},
        {"other account", StreamRowsText({"other@example.com", kOwner.Host}, kRows),
         TStreamRowsRead::OtherOwner},
        {"other service", StreamRowsText({kOwner.Account, "192.0.2.1:443"}, kRows),
         TStreamRowsRead::OtherOwner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows start with one entry, so the parse must also clear them. They end with all of kRows
        // after Read and empty after any other result.
        std::vector<TStreamRowEntry> rows{kRows[0]};
        QString why;
        EXPECT_EQ(ParseStreamRows(c.text, kOwner, rows, why), c.result);
        EXPECT_EQ(rows.size(), c.result == TStreamRowsRead::Read ? kRows.size() : 0u);
        // A reason is given only for Bad; Read and OtherOwner leave it empty.
        EXPECT_EQ(why.isEmpty(), c.result != TStreamRowsRead::Bad);
    }
}

// A file name of the service becomes a local path only as one plain component.
TEST(StreamRows, ADownloadOfAnUnsafeNameIsBad) {
    // A parent step, a lone dot, a slash and an empty name each make the whole file Bad, even with
    // a valid absolute folder.
    for (const QString& name : {QString("../x"), QString("."), QString("a/b"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        std::vector<TStreamRowEntry> rows;
        QString why;
        EXPECT_EQ(ParseStreamRows(StreamRowsText(kOwner, {DownloadEntry(name, "/home/a")}), kOwner,
                                  rows, why),
                  TStreamRowsRead::Bad);
    }
}

} // namespace
