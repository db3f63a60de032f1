#include "transfer/ZumoInFlight.h"

#include "client/ZumoCache.h"
#include "client/ZumoFileSystem4.h"
#include "common/FileUtils.h"
#include "common/ShellOps.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoResume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zumotransfer {

namespace {

// The time mark of a download's temporary name: "yyyymmdd_hhnnsszzz.temp".
const QString kTimeMark = QStringLiteral("\\d{8}_\\d{9}\\.temp");
const QString kRecordSuffix = QStringLiteral(".rec");

QByteArray Native(const QString& APath) {
    return QFile::encodeName(APath);
}

// lstat of the path: the entry itself, a link not followed. Zero mode when nothing is there.
mode_t EntryMode(const QString& APath) {
    struct stat st {};
    return ::lstat(Native(APath).constData(), &st) == 0 ? st.st_mode : 0;
}

// A recorded destination folder is taken only as an absolute, clean path of a real folder that
// is reached without links (its canonical path is itself).
bool IsPlainFolder(const QString& AFolder) {
    return QDir::isAbsolutePath(AFolder) && QDir::cleanPath(AFolder) == AFolder &&
           QFileInfo(AFolder).canonicalFilePath() == AFolder && S_ISDIR(EntryMode(AFolder));
}

struct TRecordFields {
    QString Folder, Name, Temp, Aside;
    bool Placed = false;
};

TRecordFields ParseRecord(const QByteArray& AText) {
    TRecordFields fields;
    for (const QByteArray& line : AText.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "folder")
            fields.Folder = value;
        else if (key == "name")
            fields.Name = value;
        else if (key == "temp")
            fields.Temp = value;
        else if (key == "aside")
            fields.Aside = value;
        else if (key == "placed")
            fields.Placed = value == u"1";
    }
    return fields;
}

// Settles what one record names; false when an old item had to be left where it is.
bool RepairRecord(const QString& ARecordFolder, const TRecordFields& AFields, bool AMoveTrash,
                  TInFlightRepair& varResult) {
    if (!IsSafePathComponent(AFields.Name) || !IsPlainFolder(AFields.Folder))
        return true; // not the program's own record: nothing is touched
    const QString folder = AFields.Folder + u'/';
    // A temporary file that a later `zumo get --continue` goes on from stays; a download of the
    // same destination without it removes the file.
    if (IsHiddenTempName(AFields.Temp) && S_ISREG(EntryMode(folder + AFields.Temp)) &&
        !ResumeNeedsTemp(ARecordFolder, AFields.Folder, AFields.Name, AFields.Temp) &&
        ::unlink(Native(folder + AFields.Temp).constData()) == 0)
        ++varResult.Removed;
    if (!IsAsideName(AFields.Aside, AFields.Name))
        return true;
    const QString aside = folder + AFields.Aside;
    const QString place = folder + AFields.Name;
    if (EntryMode(aside) == 0)
        return true;
    if (EntryMode(place) == 0) {
        if (!RenameNoReplace(aside, place))
            return false;
        ++varResult.Restored;
        return true;
    }
    // The place is taken: by the complete new item, after which the old one goes; or by a new
    // folder the killed run had not finished, next to which the old one stays.
    if (!AFields.Placed || !DisposeOfSetAside(aside, place, AMoveTrash))
        return false;
    ++varResult.Removed;
    return true;
}

std::atomic<int> gRecordCounter{0};

// The record folder is made private once a run, not before every placement (a folder of small
// files places one file after another); one removed meanwhile is made again.
bool RecordFolderReady(const QString& AFolder, bool AMakeAgain) {
    static std::mutex mutex;
    static QSet<QString> ready;
    const std::lock_guard lock(mutex);
    if (!AMakeAgain && ready.contains(AFolder))
        return true;
    if (!ForcePrivateDirectory(AFolder))
        return false;
    ready.insert(AFolder);
    return true;
}

// A new record file under a name the repair does not read.
int OpenNewRecord(const QString& APath) {
    return ::open(Native(APath).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0600);
}

} // namespace

QString InFlightFolder(const TZumoFileSystem4& AZumoFs) {
    const QString folder = AZumoFs.ApplicationDirectory();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/inflight");
}

QString AsideName(const QString& AName, const QString& ATempName) {
    return u'.' + AName + u'.' + ATempName + QStringLiteral(".old");
}

bool IsAsideName(const QString& AEntry, const QString& AName) {
    const QString prefix = u'.' + AName + u'.';
    if (AName.isEmpty() || !AEntry.startsWith(prefix))
        return false;
    static const QRegularExpression mark(QStringLiteral("\\A") + kTimeMark +
                                         QStringLiteral("\\.old\\z"));
    return mark.match(AEntry.mid(prefix.size())).hasMatch();
}

bool IsHiddenTempName(const QString& AEntry) {
    static const QRegularExpression name(QStringLiteral("\\A\\.") + kTimeMark +
                                         QStringLiteral("\\z"));
    return name.match(AEntry).hasMatch();
}

bool DisposeOfSetAside(const QString& AAside, const QString& AOriginal, bool AMoveTrash) {
    if (AMoveTrash)
        return MoveRecycleAs(AAside, AOriginal);
    if (S_ISDIR(EntryMode(AAside)))
        return ForceDeleteDirectory(AAside, false);
    return ::unlink(Native(AAside).constData()) == 0;
}

namespace {

// Made under a name the repair does not read, locked, and only then given its name: a repair
// never sees a record before its writer holds it. Its text comes with the first entry noted (an
// empty record names nothing to repair). False when it could not be made.
bool MakeRecordFile(const QString& ARecordFolder, zumo::TUniqueFd& varFd, QString& varPath) {
    if (ARecordFolder.isEmpty() || !RecordFolderReady(ARecordFolder, false))
        return false;
    const QString base = ARecordFolder + u'/' + QString::number(::getpid()) + u'-' +
                         QString::number(++gRecordCounter);
    zumo::TUniqueFd fd(OpenNewRecord(base + QStringLiteral(".new")));
    if (!fd.IsOpen() && errno == ENOENT && RecordFolderReady(ARecordFolder, true))
        fd = zumo::TUniqueFd(OpenNewRecord(base + QStringLiteral(".new")));
    if (!fd.IsOpen())
        return false;
    if (::flock(fd.Get(), LOCK_EX) != 0 ||
        ::rename(Native(base + QStringLiteral(".new")).constData(),
                 Native(base + kRecordSuffix).constData()) != 0) {
        ::unlink(Native(base + QStringLiteral(".new")).constData());
        return false;
    }
    varFd = std::move(fd);
    varPath = base + kRecordSuffix;
    return true;
}

thread_local TInFlightSlot* tSlot = nullptr;

} // namespace

TInFlightSlot::TInFlightSlot() : FOuter(tSlot) {
    tSlot = this;
}

TInFlightSlot::~TInFlightSlot() {
    tSlot = FOuter;
    if (FFd.IsOpen())
        ::unlink(Native(FPath).constData());
}

bool TInFlightSlot::Take(const QString& ARecordFolder) {
    if (FInUse || (FFd.IsOpen() && FRecordFolder != ARecordFolder))
        return false;
    if (!FFd.IsOpen() && !MakeRecordFile(ARecordFolder, FFd, FPath))
        return false;
    FRecordFolder = ARecordFolder;
    FInUse = true;
    return true;
}

QString TInFlightSlot::CanonicalFolder(const QString& AFolder) {
    struct stat st {};
    if (::stat(Native(AFolder).constData(), &st) != 0)
        return QString();
    if (AFolder == FFolder && st.st_dev == FFolderDevice && st.st_ino == FFolderInode)
        return FCanonical;
    FCanonical = QFileInfo(AFolder).canonicalFilePath();
    FFolder = AFolder;
    FFolderDevice = st.st_dev;
    FFolderInode = st.st_ino;
    return FCanonical;
}

TInFlightRecord::TInFlightRecord(const QString& ARecordFolder, const QString& ADestFolder,
                                 const QString& AName)
    : FFolder(tSlot && !ARecordFolder.isEmpty() ? tSlot->CanonicalFolder(ADestFolder)
                                                : QFileInfo(ADestFolder).canonicalFilePath()),
      FName(AName) {
    // The folder is recorded as it is reached without links: the repair takes no other.
    if (FFolder.isEmpty())
        return;
    if (tSlot && tSlot->Take(ARecordFolder)) {
        FSlot = tSlot;
        return;
    }
    MakeRecordFile(ARecordFolder, FFd, FPath);
}

TInFlightRecord::~TInFlightRecord() {
    if (FSlot) {
        // The thread's record names nothing until its next placement.
        FFolder.clear();
        FName.clear();
        FTemp.clear();
        FAside.clear();
        Write();
        FSlot->FInUse = false;
    } else if (FFd.IsOpen()) {
        ::unlink(Native(FPath).constData());
    }
}

void TInFlightRecord::NoteTemp(const QString& AEntry) {
    FTemp = AEntry;
    Write();
}

void TInFlightRecord::NoteAside(const QString& AEntry) {
    FAside = AEntry;
    Write();
}

void TInFlightRecord::NotePlaced() {
    FPlaced = true;
    // Only an old item set aside makes this worth recording (the repair then lets it go).
    if (!FAside.isEmpty())
        Write();
}

void TInFlightRecord::Write() {
    const int fd = FSlot ? FSlot->FFd.Get() : FFd.Get();
    qsizetype& written = FSlot ? FSlot->FWritten : FWritten;
    if (fd < 0)
        return;
    QByteArray text;
    if (!FName.isEmpty())
        text = "folder=" + FFolder.toUtf8() + "\nname=" + FName.toUtf8() +
               "\ntemp=" + FTemp.toUtf8() + "\naside=" + FAside.toUtf8() +
               "\nplaced=" + (FPlaced ? "1" : "0") + "\n";
    // Written over the last text, never cut to nothing first: ext4 writes a file emptied by a
    // truncation out to the disk at its close, a wait on the disk for every file downloaded. A
    // shorter text is padded with empty lines, which the repair skips.
    if (text.size() < written)
        text.append(written - text.size(), '\n');
    if (::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size())
        return; // a record that could not be written only leaves less to repair
    written = text.size();
}

TInFlightRepair RepairInFlight(const QString& ARecordFolder, bool AMoveTrash) {
    TInFlightRepair result;
    if (ARecordFolder.isEmpty() || !S_ISDIR(EntryMode(ARecordFolder)))
        return result;
    const QStringList names =
        QDir(ARecordFolder)
            .entryList({u'*' + kRecordSuffix, QStringLiteral("*.new")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = ARecordFolder + u'/' + name;
        zumo::TUniqueFd fd(
            ::open(Native(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Its writer still runs (this program or another): its placement is its own.
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (!name.endsWith(kRecordSuffix)) { // a record its writer never finished making
            ::unlink(Native(path).constData());
            continue;
        }
        QByteArray text(qMin<qint64>(st.st_size, 64 * 1024), '\0');
        if (::pread(fd.Get(), text.data(), size_t(text.size()), 0) != text.size())
            continue;
        if (RepairRecord(ARecordFolder, ParseRecord(text), AMoveTrash, result))
            ::unlink(Native(path).constData());
        else
            ++result.Left;
    }
    return result;
}

} // namespace zumotransfer

namespace zumotransfer {

TInFlightRepair RepairInFlight(const TZumoFileSystem4& AZumoFs) {
    return RepairInFlight(InFlightFolder(AZumoFs), AZumoFs.DownloadMoveTrash());
}

} // namespace zumotransfer
