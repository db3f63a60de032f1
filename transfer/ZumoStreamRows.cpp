/*
 * Turns the unfinished rows of a transfer queue into a line-based text file and back.
 * StreamRowEntryOf takes an entry from a worker, and StreamRowsText writes the entries as a magic
 * line, an account line, a host line, one tab-separated line per row and a closing "end" line.
 * WriteStreamRowsText stores that text with mode 0600. Reading goes the other way: ReadStreamRows
 * checks the file with lstat and a size bound, then ParseStreamRows checks the ending, header,
 * owner, row count and every field, and one bad line rejects the whole file. WorkerOfEntry then
 * rebuilds a waiting worker from each entry.
 */
#include "transfer/ZumoStreamRows.h"

#include "client/Md5Id.h"
#include "client/WebRequest.h"
#include "client/ZumoCache.h"
#include "client/ZumoFileSystem4.h"
#include "common/FileUtilsNative.h"
#include "transfer/ZumoTransferFactory.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <sys/stat.h>

namespace zumotransfer {

namespace {

// Bounds both the size checked with lstat and the bytes read; reading one byte more lets
// ParseStreamRows notice a file that grew past the bound after the check.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
// The most row lines allowed after the three header lines.
constexpr size_t kMaxRows = 20000;
// The first line of every file; text with another first line is refused.
const QByteArray kMagic = "zumostreams 1";

// Percent-encoding turns tabs and newlines inside the text into escapes, so a field never splits a
// row or a line.
QByteArray Field(const QString& AText) {
    return AText.toUtf8().toPercentEncoding();
}

QByteArray Flag(bool A) {
    return A ? "1" : "0";
}

// With 17 significant digits a double comes back bit for bit, so the saved times compare exactly.
QByteArray Number(double AValue) {
    return QByteArray::number(AValue, 'g', 17);
}

// Only "1" and "0" read; anything else, such as "true", sets varFlag false and fails.
bool ReadFlag(const QByteArray& AText, bool& varFlag) {
    varFlag = AText == "1";
    return varFlag || AText == "0";
}

bool ReadText(const QByteArray& AText, QString& varText) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(AText);
    varText = QString::fromUtf8(bytes);
    // Text that is not UTF-8 does not come back as it was; a NUL cuts a path short.
    return varText.toUtf8() == bytes && !varText.contains(QChar(0));
}

// A local path of a row: absolute and plain (empty only where AEmptyAllowed).
bool LocalPathOk(const QString& APath, bool AEmptyAllowed) {
    if (APath.isEmpty())
        return AEmptyAllowed;
    // Splitting on '/' finds ".." only as a whole component: "/a/../b" fails, while "/a/..b"
    // passes.
    return APath.startsWith(u'/') && !APath.split(u'/').contains(QStringLiteral(".."));
}

// An entry of AType for the saved item in AText; none when it does not read or has no id.
std::optional<TStreamRowEntry> EntryOfItem(TZumoStreamType AType, const QByteArray& AText) {
    QString saved;
    if (!ReadText(AText, saved))
        return std::nullopt;
    // The item is rebuilt from its saved string; a row without an item id or a device id is
    // refused.
    TStreamRowEntry entry{AType, TZumoItem(saved)};
    if (entry.Item.ItemId.isEmpty() || entry.Item.DeviceId.isEmpty())
        return std::nullopt;
    return entry;
}

// "download", item, folder, trash, merge, open, size, modify time, creation time. The saved
// item keeps times to the second; the record of the bytes on disk compares them exactly.
std::optional<TStreamRowEntry> ParseDownload(const QList<QByteArray>& AFields) {
    // Any field count but nine gives no entry, so the later indexes never run past the list.
    std::optional<TStreamRowEntry> entry =
        AFields.size() == 9 ? EntryOfItem(psDownload, AFields[1]) : std::nullopt;
    if (!entry || !ReadText(AFields[2], entry->Local) || !LocalPathOk(entry->Local, true) ||
        !ReadFlag(AFields[3], entry->MoveTrash) || !ReadFlag(AFields[4], entry->Merge) ||
        !ReadFlag(AFields[5], entry->AutoOpen))
        return std::nullopt;
    bool sizeOk = false, mtimeOk = false, ctimeOk = false;
    TZumoItem& item = entry->Item;
    item.Size = AFields[6].toLongLong(&sizeOk);
    item.MTime = AFields[7].toDouble(&mtimeOk);
    item.CTime = AFields[8].toDouble(&ctimeOk);
    // A size of -1 passes but nothing lower; only files and folders download, and the item name
    // must pass IsSafePathComponent.
    if (!sizeOk || !mtimeOk || !ctimeOk || item.Size < -1 ||
        (item.ItemType != piFile && item.ItemType != piDirectory) ||
        !IsSafePathComponent(item.ItemName))
        return std::nullopt;
    return entry;
}

// "upload", remote folder, local file, merge, whether a replaced id is given, the id.
std::optional<TStreamRowEntry> ParseUpload(const QList<QByteArray>& AFields) {
    std::optional<TStreamRowEntry> entry =
        AFields.size() == 6 ? EntryOfItem(psUpload, AFields[1]) : std::nullopt;
    bool replaceGiven = false;
    QString replaceId;
    // Unlike a download, an upload needs a non-empty local path, and its target item must be of
    // type piService or piDirectory.
    if (!entry || !ReadText(AFields[2], entry->Local) || !LocalPathOk(entry->Local, false) ||
        !ReadFlag(AFields[3], entry->Merge) || !ReadFlag(AFields[4], replaceGiven) ||
        !ReadText(AFields[5], replaceId) ||
        (entry->Item.ItemType != piService && entry->Item.ItemType != piDirectory))
        return std::nullopt;
    // The id is kept only when its flag is "1", so the empty text written for no replacement stays
    // apart from an empty id that was given.
    if (replaceGiven)
        entry->ReplaceId = replaceId;
    return entry;
}

// Stores the reason and returns Bad, so each refusal is a single return.
TStreamRowsRead Bad(QString& varWhy, const QString& AWhy) {
    varWhy = AWhy;
    return TStreamRowsRead::Bad;
}

} // namespace

QString StreamRowsFileName(const TZumoFileSystem4& AZumoFs) {
    // The empty name makes WriteStreamRowsText return false and ReadStreamRows return None.
    if (!AZumoFs.Enabled())
        return QString();
    // One file per account and service.
    const TStreamRowsOwner owner = StreamRowsOwner(AZumoFs);
    // The name is the MD5String of account, newline and host, so each account and host pair gets a
    // file of its own.
    return QDir(AZumoFs.ApplicationDirectory())
        .filePath(MD5String(owner.Account + u'\n' + owner.Host, false) +
                  QStringLiteral(".streams"));
}

TStreamRowsOwner StreamRowsOwner(const TZumoFileSystem4& AZumoFs) {
    return {AZumoFs.Email(), DefaultHost()};
}

std::optional<TStreamRowEntry> StreamRowEntryOf(const TZumoUpDownThread& AWorker) {
    switch (AWorker.StreamType()) {
    case psDownload: {
        const std::unique_ptr<TZumoItem> item = AWorker.DownloadItemCopy();
        if (!item)
            return std::nullopt;
        TStreamRowEntry entry{psDownload, *item};
        // A download to the temporary folder saves an empty Local, which ParseDownload accepts.
        entry.Local = AWorker.DownloadToTemp() ? QString() : AWorker.DownloadSaveFolder();
        entry.MoveTrash = AWorker.DownloadMoveTrash();
        entry.Merge = AWorker.DownloadMarge();
        entry.AutoOpen = AWorker.DownloadAutoOpen();
        return entry;
    }
    case psUpload: {
        if (!AWorker.UploadParentItem())
            return std::nullopt;
        TStreamRowEntry entry{psUpload, TZumoItem(*AWorker.UploadParentItem())};
        entry.Local = AWorker.UploadFileName();
        entry.Merge = AWorker.UploadMarge();
        entry.ReplaceId = AWorker.UploadReplaceId();
        return entry;
    }
    // A server-side transfer has no row.
    case psTransfer:
        break;
    }
    return std::nullopt;
}

std::unique_ptr<TZumoUpDownThread> WorkerOfEntry(TZumoFileSystem4* AZumoFs,
                                                 const TStreamRowEntry& AEntry) {
    if (AEntry.Type == psUpload)
        return Upload(AZumoFs, &AEntry.Item, AEntry.Local, AEntry.Merge, false, AEntry.ReplaceId);
    const bool file = AEntry.Item.ItemType == piFile;
    std::unique_ptr<TZumoUpDownThread> worker =
        Download(AZumoFs, &AEntry.Item, AEntry.Local, AEntry.MoveTrash, AEntry.Merge, false,
                 AEntry.AutoOpen, file);
    // Only a file download is told to go on from an earlier run; a folder download gets false.
    worker->SetDownloadContinue(file);
    return worker;
}

QByteArray StreamRowsText(const TStreamRowsOwner& AOwner,
                          const std::vector<TStreamRowEntry>& ARows) {
    // For example "zumostreams 1", then "account<TAB>x", then "host<TAB>y", each ending in a
    // newline.
    QByteArray text =
        kMagic + "\naccount\t" + Field(AOwner.Account) + "\nhost\t" + Field(AOwner.Host) + '\n';
    for (const TStreamRowEntry& row : ARows) {
        const QByteArray item = Field(row.Item.DataToString());
        if (row.Type == psUpload) {
            // Six fields, the count ParseUpload requires.
            text += "upload\t" + item + '\t' + Field(row.Local) + '\t' + Flag(row.Merge) + '\t' +
                    Flag(row.ReplaceId.has_value()) + '\t' +
                    Field(row.ReplaceId.value_or(QString())) + '\n';
        } else {
            // Nine fields, the count ParseDownload requires.
            text += "download\t" + item + '\t' + Field(row.Local) + '\t' + Flag(row.MoveTrash) +
                    '\t' + Flag(row.Merge) + '\t' + Flag(row.AutoOpen) + '\t' +
                    QByteArray::number(row.Item.Size) + '\t' + Number(row.Item.MTime) + '\t' +
                    Number(row.Item.CTime) + '\n';
        }
    }
    // The closing line is what ParseStreamRows takes as proof that the text was written to its
    // end.
    return text + "end\n";
}

bool WriteStreamRowsText(const QString& APath, const QByteArray& AText) {
    // The folder is everything before the last '/'; it is forced to exist before the file replaces
    // the old one.
    return !APath.isEmpty() && ForcePrivateDirectory(APath.left(APath.lastIndexOf(u'/'))) &&
           fileutils_native::WriteFileReplacing(APath, AText, 0600);
}

TStreamRowsRead ReadStreamRows(const QString& APath, const TStreamRowsOwner& AOwner,
                               std::vector<TStreamRowEntry>& varRows, QString& varWhy) {
    varRows.clear();
    const QByteArray path = QFile::encodeName(APath);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at the path fails S_ISREG below and is
    // refused.
    if (APath.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return TStreamRowsRead::None;
    if (!S_ISREG(st.st_mode))
        return Bad(varWhy, QStringLiteral("not a regular file"));
    if (st.st_size > kMaxFileBytes)
        return Bad(varWhy, QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes));
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return Bad(varWhy, file.errorString());
    return ParseStreamRows(file.read(kMaxFileBytes + 1), AOwner, varRows, varWhy);
}

TStreamRowsRead ParseStreamRows(const QByteArray& AText, const TStreamRowsOwner& AOwner,
                                std::vector<TStreamRowEntry>& varRows, QString& varWhy) {
    varRows.clear();
    // Checked again for callers that pass text directly.
    if (AText.size() > kMaxFileBytes)
        return Bad(varWhy, QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes));
    // Only a file that was written to its end counts: "end" is its last line.
    if (!AText.endsWith("\nend\n"))
        return Bad(varWhy, QStringLiteral("it is cut short"));
    // "...\nend\n" splits into pieces ending in "end" and an empty piece; the two removals below
    // drop both.
    QList<QByteArray> lines = AText.split('\n');
    lines.removeLast(); // after the last newline
    lines.removeLast(); // "end"
    // Exactly three lines is a valid list with no rows.
    if (lines.size() < 3 || lines[0] != kMagic)
        return Bad(varWhy, QStringLiteral("it is no list of transfers of this program"));
    TStreamRowsOwner owner;
    const QList<QByteArray> account = lines[1].split('\t');
    const QList<QByteArray> host = lines[2].split('\t');
    if (account.size() != 2 || account[0] != "account" || !ReadText(account[1], owner.Account) ||
        host.size() != 2 || host[0] != "host" || !ReadText(host[1], owner.Host))
        return Bad(varWhy, QStringLiteral("its account or service cannot be read"));
    // Another owner returns before any row is checked and sets no reason.
    if (!(owner == AOwner))
        return TStreamRowsRead::OtherOwner;
    // With three header lines, 20003 lines hold 20000 rows and pass; 20004 lines fail.
    if (size_t(lines.size() - 3) > kMaxRows)
        return Bad(varWhy, QStringLiteral("more than %1 rows").arg(kMaxRows));
    std::vector<TStreamRowEntry> rows;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        // split always gives at least one piece, so fields[0] exists even for an empty line, which
        // matches neither kind and fails.
        const std::optional<TStreamRowEntry> entry = fields[0] == "download" ? ParseDownload(fields)
                                                     : fields[0] == "upload" ? ParseUpload(fields)
                                                                             : std::nullopt;
        if (!entry)
            return Bad(varWhy, QStringLiteral("line %1 is not a transfer").arg(i + 1));
        rows.push_back(*entry);
    }
    // varRows is set only after every line has read, so a failure part way leaves it empty.
    varRows = std::move(rows);
    return TStreamRowsRead::Read;
}

} // namespace zumotransfer
