#pragma once
// Hand-offs to the desktop: launcher files, the clipboard's file list, the trash and opening
// documents. None throws; failures come back as false.
#include <QString>
#include <QStringList>
#include <QThread>

class QMimeData;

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

// Moves a file or folder to the user's trash without asking.
bool MoveRecycle(const QString& AFileName);
// Moves a file or folder that was set aside under a temporary name (APath) to the trash as the
// item it was: under the name of AOriginal and recorded as coming from there, so that restoring
// it brings it back as the user knew it. On another file system than the home trash it goes to
// that file system's trash under its present name. A link is trashed, never followed.
bool MoveRecycleAs(const QString& APath, const QString& AOriginal);

// Opens a document, folder or web address with its associated program; with AParameter the
// file is a program started with those arguments. With AInThread a self-deleting
// TShellExecuteThread does it and true returns at once; otherwise true when the desktop (or
// the program start) accepted it.
bool ShellExec(const QString& AFileName, const QString& AParameter, bool AInThread);

// Shows a local file or folder selected in the desktop's file manager (ShowItems of
// org.freedesktop.FileManager1 on the session bus); when no file manager answers, the folder that
// holds it is opened instead. Returns at once; the GUI thread of a GUI application only.
void ShowInFileManager(const QString& APath);

// Runs ShellExec off the calling thread and deletes itself when done.
class TShellExecuteThread : public QThread {
public:
    TShellExecuteThread();

    QString FileName() const { return FExecFile; }
    void SetFileName(const QString& AValue) { FExecFile = AValue; }
    QString Parameter() const { return FParam; }
    void SetParameter(const QString& AValue) { FParam = AValue; }

protected:
    void run() override;

private:
    QString FExecFile;
    QString FParam;
};
