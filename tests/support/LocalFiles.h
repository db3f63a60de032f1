#pragma once
// Local files of the transfer tests: contents made from a seed, whole files written and read,
// and a folder tree as a sorted list of relative names.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zumotest {

// ASize bytes of a fixed pseudo-random pattern chosen by ASeed.
QByteArray Pattern(qint64 ASize, int ASeed);
// Writes the file (its folders made first); true when every byte went in.
bool WriteLocal(const QString& APath, const QByteArray& ABytes);
// The file's bytes, "<missing>" when it cannot be read.
QByteArray ReadLocal(const QString& APath);
// Every file and folder below ARoot (hidden ones too), relative, folders ending in "/", sorted.
QStringList LocalTree(const QString& ARoot);

} // namespace zumotest
