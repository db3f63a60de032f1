/*
 * Small helpers for tests on the local disk: deterministic pseudo-random bytes, writing a file
 * together with its parent folders, reading a file with a marker on failure, and listing a folder
 * tree as sorted relative paths.
 */
#include "LocalFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace zumotest {

QByteArray Pattern(qint64 ASize, int ASeed) {
    QByteArray bytes(ASize, '\0');
    // Each seed gives its own start state, and each byte is the top 8 bits of the next 32-bit
    // generator step, so a given size and seed always give the same bytes.
    quint32 x = quint32(ASeed) * 2654435761u + 1;
    for (qint64 i = 0; i < ASize; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

bool WriteLocal(const QString& APath, const QByteArray& ABytes) {
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(ABytes) == ABytes.size();
}

QByteArray ReadLocal(const QString& APath) {
    QFile file(APath);
    // A file that cannot be opened reads as "<missing>", so a comparison shows it instead of
    // matching an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList LocalTree(const QString& ARoot) {
    QStringList names;
    QDirIterator it(ARoot, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Hidden entries are listed too, and folders end in "/", as in "E/" and "E/part.txt".
        names << QDir(ARoot).relativeFilePath(path) + (it.fileInfo().isDir() ? "/" : "");
    }
    names.sort();
    return names;
}

} // namespace zumotest
