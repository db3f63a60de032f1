// Argument strings and the trash.
#include "common/ShellOps.h"

#include "common/FileUtilsNative.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Only space and tab separate arguments; a newline or any other whitespace stays inside an
// argument.
bool IsBlank(QChar AChar) {
    return AChar == u' ' || AChar == u'\t';
}

// Index of the quote closing an argument opened at AOpen, or -1.
qsizetype ClosingQuote(const QString& AText, qsizetype AOpen) {
    // A quote followed by anything but a blank is literal. For `"a"b c"` the quote after "a" is
    // skipped and the final one closes, giving `a"b c`.
    for (qsizetype j = AOpen + 1; j < AText.size(); ++j)
        if (AText[j] == u'"' && (j + 1 == AText.size() || IsBlank(AText[j + 1])))
            return j;
    return -1;
}

} // namespace

QStringList SplitArgumentString(const QString& AArguments) {
    QStringList result;
    const qsizetype n = AArguments.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && IsBlank(AArguments[i]))
            ++i;
        if (i >= n)
            break;
        // An opening quote with no valid closing quote falls through and is read as a plain word,
        // quote included: `"ab cd` gives `"ab` and `cd`.
        if (AArguments[i] == u'"') {
            const qsizetype close = ClosingQuote(AArguments, i);
            if (close >= 0) {
                // `""` gives an empty argument, matching how JoinArgumentString writes one.
                result << AArguments.mid(i + 1, close - i - 1);
                i = close + 1;
                continue;
            }
        }
        const qsizetype begin = i;
        while (i < n && !IsBlank(AArguments[i]))
            ++i;
        result << AArguments.mid(begin, i - begin);
    }
    return result;
}

QString JoinArgumentString(const QStringList& AArguments) {
    QStringList parts;
    for (const QString& arg : AArguments) {
        // An argument starting with a quote is quoted too, so that splitting does not take its
        // quote as an opener: `"x` is written as `""x"` and reads back as `"x`.
        const bool quote =
            arg.isEmpty() || arg.startsWith(u'"') || arg.contains(u' ') || arg.contains(u'\t');
        parts << (quote ? u'"' + arg + u'"' : arg);
    }
    return parts.join(u' ');
}

namespace {

// The home trash, made when missing; empty when it cannot be.
QString HomeTrash() {
    // Qt's freedesktop trash falls back to the current folder when the home trash cannot be
    // set up (a missing data folder, as on a fresh account): make sure it exists first.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = data + QStringLiteral("/Trash");
    // If either subfolder cannot be made the result is empty, so callers fail instead of letting
    // Qt trash elsewhere.
    if (data.isEmpty() || !fileutils_native::MakePrivatePath(trash + QStringLiteral("/files")) ||
        !fileutils_native::MakePrivatePath(trash + QStringLiteral("/info")))
        return QString();
    return trash;
}

bool EntryExists(const QString& APath) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return !APath.isEmpty() && ::lstat(fileutils_native::NativePath(APath).constData(), &st) == 0;
}

} // namespace

bool MoveRecycle(const QString& AFileName) {
    if (AFileName.isEmpty() || !QFileInfo::exists(AFileName))
        return false;
    // HomeTrash is called here only so that the trash folders exist before Qt moves the file.
    return !HomeTrash().isEmpty() && QFile::moveToTrash(AFileName);
}

bool MoveRecycleAs(const QString& APath, const QString& AOriginal) {
    const QString name = QFileInfo(AOriginal).fileName();
    if (!EntryExists(APath) || name.isEmpty())
        return false;
    const QString trash = HomeTrash();
    if (trash.isEmpty())
        return false;
    // Path is percent-encoded with "/" kept, and DeletionDate is local time with no zone.
    const QByteArray info =
        "[Trash Info]\nPath=" +
        QUrl::toPercentEncoding(QFileInfo(AOriginal).absoluteFilePath(), "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() +
        "\n";
    const QByteArray from = fileutils_native::NativePath(APath);
    // The info file is made first and exclusively: it reserves the name in the trash.
    for (int n = 1; n <= 1000; ++n) {
        const QString entry = n == 1 ? name : name + u'.' + QString::number(n);
        const QByteArray infoPath = fileutils_native::NativePath(
            trash + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo"));
        // O_EXCL makes the creation fail when the entry name is taken, and O_NOFOLLOW refuses a
        // link at the info path.
        fileutils_native::TFd fd(::open(
            infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.IsOpen()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written =
            fileutils_native::WriteAll(fd.Get(), info.constData(), info.size()) && fd.Close();
        const QByteArray to =
            fileutils_native::NativePath(trash + QStringLiteral("/files/") + entry);
        // RENAME_NOREPLACE fails with EEXIST when files/ already holds the entry, and the next
        // number is then tried.
        if (written && ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                                   RENAME_NOREPLACE) == 0)
            return true;
        // errno is saved because the unlink below may change it.
        const int error = errno;
        ::unlink(infoPath.constData());
        if (!written)
            return false;
        // EXDEV means the item is on another file system than the home trash, so it is handed to
        // Qt under its present name.
        if (error == EXDEV)
            return QFile::moveToTrash(APath);
        if (error != EEXIST)
            return false;
    }
    return false;
}
