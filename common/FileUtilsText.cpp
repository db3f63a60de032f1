// Whole-file text I/O: UTF-16LE without byte-order mark, or 8-bit (UTF-8) text.
#include "common/FileUtils.h"

#include "common/FileUtilsNative.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

using namespace fileutils_native;

namespace {

// Reads from the current position to end of file into AData, clearing it first. Folders are
// refused up front, st_size only sizes the reservation, and a read interrupted by a signal is
// retried, so a true result means end of file was reached.
bool ReadAll(int AFd, QByteArray& AData) {
    struct stat st;
    if (::fstat(AFd, &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    AData.clear();
    AData.reserve(qsizetype(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(AFd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        AData.append(buffer, n);
    }
}

} // namespace

// Each UTF-16 unit becomes two little-endian bytes with no byte-order mark, so "Hi" is written as
// 48 00 69 00. Mode 0600 applies only when the file is created. The non-blocking exclusive lock
// makes a second writer fail at once instead of waiting. The close result is returned, so a late
// write error still counts as failure.
bool String_SaveToFile(const QString& AFileName, const QString& AText, bool AAppend) {
    if (AFileName.isEmpty())
        return false;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (AAppend ? O_APPEND : 0);
    TFd fd(::open(NativePath(AFileName).constData(), flags, 0600));
    if (!fd.IsOpen())
        return false;
    // Lock before truncating, so that a writer that loses the race leaves the other's content.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    if (!AAppend && ::ftruncate(fd.Get(), 0) != 0)
        return false;
    QByteArray bytes(AText.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(AText.utf16(), AText.size(), bytes.data());
    if (!WriteAll(fd.Get(), bytes.constData(), bytes.size()))
        return false;
    return fd.Close();
}

// Writes into a hidden sibling named "." + name + "." + a random base-36 number, so the rename
// stays within one folder. Only a name clash (EEXIST) retries, up to 100 times, and any other open
// error fails. A failed write, close or rename removes the temporary file, and the target stays as
// it was. A name whose last component is empty, such as one ending in "/", is refused.
bool String_ReplaceFile(const QString& AFileName, const QString& AText) {
    const QFileInfo target(AFileName);
    if (AFileName.isEmpty() || target.fileName().isEmpty())
        return false;
    QByteArray temp;
    TFd fd;
    for (int attempt = 0; attempt < 100 && !fd.IsOpen(); ++attempt) {
        temp = NativePath(target.path() + QStringLiteral("/.") + target.fileName() + u'.' +
                          QString::number(QRandomGenerator::global()->generate64(), 36));
        fd.Reset(
            ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.IsOpen() && errno != EEXIST)
            return false;
    }
    QByteArray bytes(AText.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(AText.utf16(), AText.size(), bytes.data());
    const bool written = fd.IsOpen() && WriteAll(fd.Get(), bytes.constData(), bytes.size());
    if (fd.Close() && written && ::rename(temp.constData(), NativePath(AFileName).constData()) == 0)
        return true;
    if (!temp.isEmpty())
        ::unlink(temp.constData());
    return false;
}

// AText is emptied first, so every failure leaves it empty. With AAnsi the bytes are decoded as
// UTF-8. Otherwise byte pairs form little-endian UTF-16 units, so a 5-byte file gives 2 units.
bool String_LoadFromFile(const QString& AFileName, QString& AText, bool AAnsi) {
    AText.clear();
    if (AFileName.isEmpty())
        return false;
    TFd fd(::open(NativePath(AFileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    QByteArray data;
    if (!fd.IsOpen() || !ReadAll(fd.Get(), data))
        return false;
    if (AAnsi) {
        AText = QString::fromUtf8(data);
        return true;
    }
    // A trailing odd byte is not a whole code unit and is dropped.
    const qsizetype units = data.size() / 2;
    AText.resize(units);
    qFromLittleEndian<char16_t>(data.constData(), units, AText.data());
    return true;
}
