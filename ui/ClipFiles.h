#pragma once
// The files that stand for remote items on the clipboard and in a drag out of the file list: a
// clip folder in the cache folder with the list file of the items (one saved item per line, in
// row order) and a launcher that starts this program with that list file. Opened in a local
// folder, the launcher downloads the items there; pasted back into the program, it copies or
// moves them on the service.
#include "client/ZumoItemList.h"

#include <QDateTime>
#include <QString>

struct TClipFiles {
    QString Folder;   // the clip folder
    QString ListFile; // "filecut" or "filecopy" in it
    QString LinkFile; // the launcher in it
};

// The clip folder's name: the MD5 digest of the local time as "yyyymmddhhnnsszzz", ".clip".
QString ClipFolderName(const QDateTime& ALocalTime);
// "N (+K) download from zumo.desktop", " (+K)" only when there is more than one item: N is the
// name of the lowest row's item, K the number of items minus one. The name from the service is
// made one plain file name: "/", control characters and leading dots become "_", and it is cut
// to fit in 255 bytes.
QString ClipLinkName(const QString& ALastName, int ACount);

// Makes a new clip folder in ACacheDirectory for the items (in row order, top to bottom; at least
// one) with the list file of a cut or a copy and the launcher of AExecutable. False when any of
// it cannot be made; what was made then goes again.
bool CreateClipFiles(const QString& ACacheDirectory, const QDateTime& ANow, bool ACut,
                     const TZumoItemList& AItems, const QString& AExecutable, TClipFiles& AFiles);

// The list file a launcher of this program names: ALinkFile is a launcher whose data can be read
// and whose one argument is an existing file inside ACacheDirectory (links resolved, so a path
// elsewhere that merely contains the folder's name does not count). Empty otherwise.
QString ListFileOfLink(const QString& ALinkFile, const QString& ACacheDirectory);
// A list file whose name says it was made by a cut ("filecut", letter case ignored).
bool IsCutListFile(const QString& AListFile);
// Appends the items of a list file in file order. Its lines come from outside: a line that is no
// file or folder of a service adds nothing and the others still count. False when the file cannot
// be read.
bool ReadListFile(const QString& AListFile, TZumoItemList& AItems);
