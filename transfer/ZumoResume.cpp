/*
 * Keeps the records of interrupted downloads. ResumeRecordPath names a record by a hash of
 * destination folder and file name. WriteResumeRecord writes key=value lines to a ".tmp" file and
 * renames it over the record. ReadResumeRecord parses them back strictly, rejecting unknown keys,
 * oversized files and parts that do not tile the size. HoldTempFile and TempFileHeld use flock so
 * another run can tell that a download is still writing its temporary file. DropResume and
 * ResumeNeedsTemp both build on ReadResumeRecord.
 */
#include "transfer/ZumoResume.h"

#include "client/ZumoCache.h"
#include "common/FileUtils.h"
#include "transfer/ZumoInFlight.h"
#include "transfer/ZumoLocalFiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zumotransfer {

namespace {

// 16 KiB: a larger file is refused before it is opened, and reading stops there.
constexpr qint64 kMaxRecordBytes = 16 * 1024;
// Checked both while parsing "part=" lines and in PartsTile.
constexpr size_t kMaxParts = 64;

QByteArray Native(const QString& APath) {
    return QFile::encodeName(APath);
}

bool ReadNumber(const QByteArray& AText, qint64& varValue) {
    bool ok = false;
    // toLongLong sets ok to false for empty text or trailing characters, so "12x" is rejected.
    varValue = AText.toLongLong(&ok);
    return ok;
}

// "start,end,done" of one part.
bool ParsePart(const QByteArray& AText, TResumePart& varPart) {
    const QList<QByteArray> fields = AText.split(',');
    // Exactly three numbers, e.g. "0,-1,4096"; a fourth field or a missing one fails.
    return fields.size() == 3 && ReadNumber(fields[0], varPart.Start) &&
           ReadNumber(fields[1], varPart.End) && ReadNumber(fields[2], varPart.Done);
}

// The parts follow each other without a gap from 0 to the size, the last one open-ended, and
// each one's finished bytes lie inside it.
bool PartsTile(const TResumeRecord& ARecord) {
    if (ARecord.Size < 0 || ARecord.Parts.empty() || ARecord.Parts.size() > kMaxParts)
        return false;
    qint64 next = 0;
    for (size_t i = 0; i < ARecord.Parts.size(); ++i) {
        const TResumePart& part = ARecord.Parts[i];
        const bool last = i + 1 == ARecord.Parts.size();
        // Only the last part stores End -1; its effective end is the last byte of the file.
        const qint64 end = last ? ARecord.Size - 1 : part.End;
        // Worked example with Size 10 and parts {0,4,5},{5,-1,7}. The first part starts at 0, is
        // not last and has End 4 ≥ 0; Done 5 ≤ 5, so next becomes 5. The last part starts at 5
        // with End -1 and effective end 9, and Done 7 lies in 5..10, so the record is accepted. An
        // empty part is allowed: Size 0 with {0,-1,0} gives end -1 = Start-1.
        if (part.Start != next || (last != (part.End < 0)) || end < part.Start - 1 ||
            part.Done < part.Start || part.Done > end + 1)
            return false;
        next = end + 1;
    }
    return true;
}

} // namespace

QString ResumeRecordPath(const QString& ARecordFolder, const QString& ADestFolder,
                         const QString& AName) {
    // An empty path means no record; writing, reading and dropping then do nothing.
    if (ARecordFolder.isEmpty())
        return QString();
    // The SHA-256 of "folder/name" in hex gives a fixed 64-character name whatever characters the
    // file name holds. One destination always maps to one record.
    const QByteArray key =
        QCryptographicHash::hash((ADestFolder + u'/' + AName).toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    return ARecordFolder + u'/' + QString::fromLatin1(key) + QStringLiteral(".resume");
}

bool WriteResumeRecord(const QString& APath, const TResumeRecord& ARecord) {
    // The record folder is everything before the last '/', and it is created private if needed.
    if (APath.isEmpty() || !ForcePrivateDirectory(APath.left(APath.lastIndexOf(u'/'))))
        return false;
    QByteArray text = "id=" + ARecord.ItemId.toUtf8() +
                      "\nsize=" + QByteArray::number(ARecord.Size) +
                      "\nmtime=" + QByteArray::number(ARecord.MTime, 'g', 17) +
                      "\ntemp=" + ARecord.Temp.toUtf8() + "\n";
    for (const TResumePart& part : ARecord.Parts)
        text += "part=" + QByteArray::number(part.Start) + ',' + QByteArray::number(part.End) +
                ',' + QByteArray::number(part.Done) + '\n';
    const QByteArray fresh = Native(APath + QStringLiteral(".tmp"));
    const int fd =
        ::open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // One write call; a short write counts as failure.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (::close(fd) != 0 || !written ||
        ::rename(fresh.constData(), Native(APath).constData()) != 0) {
        ::unlink(fresh.constData());
        return false;
    }
    return true;
}

bool ReadResumeRecord(const QString& APath, TResumeRecord& varRecord) {
    varRecord = TResumeRecord();
    if (APath.isEmpty())
        return false;
    QFile file(APath);
    struct stat st {};
    // lstat refuses a link, a non-regular file or an oversized one before anything is opened.
    if (::lstat(Native(APath).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxRecordBytes || !file.open(QIODevice::ReadOnly))
        return false;
    // Bounded again in case the file grew after lstat.
    const QByteArray text = file.read(kMaxRecordBytes);
    bool haveSize = false, haveTime = false;
    for (const QByteArray& line : text.split('\n')) {
        // An empty line is skipped, including the one after the final newline. A line with no '='
        // or starting with '=' rejects the whole record, as does an unknown key. A repeated key
        // overwrites the earlier value, except "part", which adds a part.
        const qsizetype eq = line.indexOf('=');
        if (line.isEmpty())
            continue;
        if (eq <= 0)
            return false;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "id") {
            varRecord.ItemId = QString::fromUtf8(value);
        } else if (key == "size") {
            haveSize = ReadNumber(value, varRecord.Size);
        } else if (key == "mtime") {
            varRecord.MTime = value.toDouble(&haveTime);
        } else if (key == "temp") {
            varRecord.Temp = QString::fromUtf8(value);
        } else if (key == "part") {
            TResumePart part;
            if (varRecord.Parts.size() >= kMaxParts || !ParsePart(value, part))
                return false;
            varRecord.Parts.push_back(part);
        } else {
            return false;
        }
    }
    // Every required field must be present. Temp must pass IsHiddenTempName, so DropResume later
    // unlinks only a name of that form inside the destination folder.
    return haveSize && haveTime && !varRecord.ItemId.isEmpty() &&
           IsHiddenTempName(varRecord.Temp) && PartsTile(varRecord);
}

void HoldTempFile(int AFd) {
    ::flock(AFd, LOCK_EX | LOCK_NB); // a file system without locks holds nothing
}

bool TempFileHeld(const QString& APath) {
    // O_NONBLOCK keeps the open from waiting on a pipe at that name, and O_NOFOLLOW refuses a
    // link. A missing file counts as not held.
    const int fd =
        ::open(Native(APath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held only when the shared lock is refused with EWOULDBLOCK. Any other flock error, such as
    // no lock support, counts as not held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void DropResume(const QString& APath, const QString& ADestFolder) {
    TResumeRecord record;
    if (ReadResumeRecord(APath, record)) {
        const QByteArray temp = Native(ADestFolder + u'/' + record.Temp);
        struct stat st {};
        // lstat does not follow a link, so only a regular file is removed.
        if (::lstat(temp.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(temp.constData());
    }
    // The record is removed even when it is unreadable or invalid and no temporary file was found.
    if (!APath.isEmpty())
        ::unlink(Native(APath).constData());
}

bool ResumeNeedsTemp(const QString& ARecordFolder, const QString& ADestFolder, const QString& AName,
                     const QString& ATemp) {
    TResumeRecord record;
    // An exact string comparison; an invalid or missing record needs no temporary file.
    return ReadResumeRecord(ResumeRecordPath(ARecordFolder, ADestFolder, AName), record) &&
           record.Temp == ATemp;
}

} // namespace zumotransfer
