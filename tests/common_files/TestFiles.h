#pragma once
// Small file helpers for the file-utility tests.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/stat.h>

namespace testfiles {

inline bool WriteBytes(const QString& APath, const QByteArray& AData) {
    QFile file(APath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(AData) == AData.size();
}

inline QByteArray ReadBytes(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Permission bits of the entry itself, or -1 when there is none.
inline int ModeOf(const QString& APath) {
    struct stat st;
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

inline bool Chmod(const QString& APath, int AMode) {
    return ::chmod(QFile::encodeName(APath).constData(), mode_t(AMode)) == 0;
}

} // namespace testfiles
