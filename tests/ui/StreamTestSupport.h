#pragma once
// The stream list of a main window signed in to a real demo zumoserver: its rows, the items to
// transfer taken from the window's own listings, local folders of the test, and the service's
// bytes to compare with.
#include "BrowseTestSupport.h"
#include "ui/StreamListModel.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

namespace zumotest {

// Folders of the demo service, as paths of the folder tree.
inline const QStringList kMainDisk{"Home Dock", "Main Disk"};
inline const QStringList kDocuments{"Home Dock", "Main Disk", "Documents"};
inline const QStringList kMedia{"Home Dock", "Main Disk", "Media"};

class StreamTest : public BrowseTest {
protected:
    static QTreeView* Streams(TExplorerForm& AForm);
    static TStreamListModel* Rows(TExplorerForm& AForm);
    // The row of the worker whose caption is AName, -1 when there is none.
    static int RowNamed(TExplorerForm& AForm, const QString& AName);
    // Copies of the listed items of these names in the folder at APath (opened on the way).
    static TZumoItemList ItemsIn(TExplorerForm& AForm, const QStringList& APath,
                                 const QStringList& ANames);
    // Until the row's worker is over and a queue step has shown its final state.
    static bool WaitRowOver(TExplorerForm& AForm, int ARow,
                            std::chrono::milliseconds ADeadline = std::chrono::seconds(60));
    // Selects exactly these rows of the stream list.
    static void SelectRows(TExplorerForm& AForm, const QList<int>& ARows);
    // The bytes of a remote file as the service holds them.
    static QByteArray ServiceBytes(TExplorerForm& AForm, const TZumoItem& AFile);
    // A new remote folder under "Main Disk", named after the test plus ASuffix.
    static std::unique_ptr<TZumoItem> RemoteFolder(TExplorerForm& AForm,
                                                   const QString& ASuffix = {});
    // Limits every content transfer of the service (0: no limit).
    static void SetRate(qint64 ABytesPerSecond);

    // A fresh local folder of this test.
    QString LocalFolder(const QString& AName);

    // Triggers a command of the window once it is enabled (the commands follow the state a moment
    // after a folder was read).
    static void Trigger(TExplorerForm& AForm, const char* AName);
    // Runs a desktop tool to its end while this process goes on answering the window system (the
    // clipboard's owner must answer the tool); its exit code, its output in AOutput.
    int RunTool(const QString& AProgram, const QStringList& AArguments,
                QByteArray* AOutput = nullptr, const QString& AWorkingDirectory = {});
};

} // namespace zumotest
