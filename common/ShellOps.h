#pragma once
// Hand-offs to the desktop that need no GUI: argument strings, launcher files and the trash. None
// throws; failures come back as false. Opening documents and the clipboard are in common/desktop.
#include <QString>
#include <QStringList>

// An argument string as the program's command lines write it: arguments separated by blanks,
// one holding blanks enclosed in double quotes. A quote opens a quoted argument only at its
// start and closes it only before a blank or the end, so quotes inside a path stay literal.
QStringList SplitArgumentString(const QString& AArguments);
// The inverse: arguments joined by one blank, an empty one or one with a blank quoted.
QString JoinArgumentString(const QStringList& AArguments);

// Writes a launcher (a freedesktop ".desktop" file, Type=Application) that starts ATarget with
// the arguments of AArguments, followed by the launcher's own location as the desktop gives it
// (the "%k" field code: a path or a file URL; nothing when unknown). Its Name is the file name
// without ".desktop". True when written.
bool CreateLinkFile(const QString& ALinkFile, const QString& ATarget, const QString& AArguments);

// For an existing file whose name ends in ".desktop" (letter case ignored): reads its Exec line
// back into the target and the argument string (see JoinArgumentString). False otherwise.
bool GetLinkFileData(const QString& ALinkFile, QString& ATarget, QString& AArguments);

// Moves a file or folder to the user's trash without asking.
bool MoveRecycle(const QString& AFileName);
// Moves a file or folder that was set aside under a temporary name (APath) to the trash as the
// item it was: under the name of AOriginal and recorded as coming from there, so that restoring
// it brings it back as the user knew it. On another file system than the home trash it goes to
// that file system's trash under its present name. A link is trashed, never followed.
bool MoveRecycleAs(const QString& APath, const QString& AOriginal);
