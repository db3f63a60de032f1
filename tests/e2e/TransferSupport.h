#pragma once
// Helpers for the end-to-end transfer tests: a fresh remote folder per test, files put on the
// service with known bytes, the service's logged content requests, and local file helpers. The
// process gets a private home (the trash) before anything reads it.
#include "ReadDirSupport.h"
#include "TestSupport.h"
#include "transfer/ZumoTransferFactory.h"

#include "LocalFiles.h"
#include <QByteArray>
#include <QStringList>
#include <mutex>
#include <vector>

namespace zumotest {

using zumotest::LocalTree;
using zumotest::Pattern;
using zumotest::ReadLocal;
using zumotest::WriteLocal;

class TransferTest : public ReadDirTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A client signed in as the demo user (extraIni appended to its settings).
    std::unique_ptr<TZumoFileSystem4> Client(const QByteArray& extraIni = {});
    // A new, empty remote folder named after the test inside "Main Disk" (or AService).
    std::unique_ptr<TZumoItem> RemoteFolder(TZumoFileSystem4& AFs, const QString& ASuffix = {},
                                            const TZumoItem* AService = nullptr);
    // A new remote file with these bytes in folder AParent.
    std::unique_ptr<TZumoItem> PutFile(TZumoFileSystem4& AFs, const TZumoItem& AParent,
                                       const QString& AName, const QByteArray& ABytes);
    // Replaces the body of an existing remote file.
    bool PutBody(TZumoFileSystem4& AFs, const TZumoItem& AFile, const QByteArray& ABytes);
    // The item named AName in AParent, read from the service; null when there is none.
    std::unique_ptr<TZumoItem> Child(TZumoFileSystem4& AFs, const TZumoItem& AParent,
                                     const QString& AName);
    QStringList ChildNames(TZumoFileSystem4& AFs, const TZumoItem& AParent);
    // The file's bytes as the service holds them.
    QByteArray RemoteBytes(TZumoFileSystem4& AFs, const TZumoItem& AFile);
    // Content requests (AMethod "GET" or "PUT") of a file the service logged so far, oldest
    // first: "... GET /svc/files/***/<device>/<service>/<id> <status> <bytes> <ms>".
    QStringList ContentLines(const TZumoItem& AFile, const QString& AMethod);

    // Waits until the worker's thread has ended.
    static bool WaitEnded(TZumoUpDownThread& AWorker,
                          std::chrono::milliseconds ADeadline = std::chrono::seconds(120));
    // The names under a local folder, relative, sorted, folders ending in "/".
    // The trash of the private home.
    static QString TrashFiles();

    QTemporaryDir local_;
};

// A transfer test with a signed-in client and a new, empty remote folder of its own.
class TransferFolderTest : public TransferTest {
protected:
    void SetUp() override;

    std::unique_ptr<TZumoFileSystem4> fs;
    std::unique_ptr<TZumoItem> folder;
};

// Records the retry waits the workers ask for while it exists.
class RetryWaitRecorder {
public:
    RetryWaitRecorder();
    ~RetryWaitRecorder();
    std::vector<int> Waits() const;

private:
    mutable std::mutex mutex_;
    std::vector<int> waits_;
};

} // namespace zumotest
