#pragma once
// Opening documents, folders and programs through the desktop. None throws; failures come back as
// false.
#include <QString>
#include <QThread>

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
