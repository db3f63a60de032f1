#pragma once
// The clipboard's and a drop's file list, in the forms file managers read and write.
#include <QString>
#include <QStringList>

class QMimeData;

// Puts one existing file or folder on the clipboard as a file list that file managers paste
// (text/uri-list and x-special/gnome-copied-files). GUI thread of a GUI application only.
bool CopyFileToClipbord(const QString& AFileName);

// The file list of local files or folders as file managers take it from the clipboard or a
// drop: text/uri-list, and x-special/gnome-copied-files saying "copy". Owned by the caller.
QMimeData* FileListMimeData(const QStringList& AFileNames);

// The local paths of a file list (text/uri-list, else x-special/gnome-copied-files), in order.
QStringList FileListPaths(const QMimeData* AData);

// Clears AList and appends the local paths of the clipboard's file list in order; true when at
// least one was found. GUI thread of a GUI application only.
bool GetFilesFromClipbord(QStringList& AList);
