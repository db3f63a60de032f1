#pragma once
// Helpers for tests of directory reading: a receiver that records every event, the list a window
// would show from those events, waiting until a client's reading threads have ended and deleted
// themselves, and counting the calls the local service received.
#include "E2EFixture.h"
#include "client/ZumoReadDirThread.h"

#include <QStringList>
#include <mutex>
#include <vector>

namespace zumotest {

struct ReadEvent {
    const TZumoReadDirThread* sender = nullptr;
    const QThread* thread = nullptr; // the thread the event was raised on
    bool webResult = false;
    bool isCache = false;
    bool hasList = false;
    QStringList names; // of the list, in order
    int offset = 0;
    int total = 0;
    int liveThreads = 0; // reading-thread objects alive at that moment
};

class ReadRecorder {
public:
    // The receiver to give the client; AOnEvent (optional) runs after recording, on the reading
    // thread, and may set the cancel flag.
    TOnZumoReadDirectory Handler(std::function<void(const ReadEvent&, bool&)> AOnEvent = {});
    std::vector<ReadEvent> Events() const;
    int Count() const;
    void Clear();
    // The names a window would show: a list at offset 0 replaces, above 0 appends.
    QStringList Shown() const;

private:
    mutable std::mutex mutex_;
    std::vector<ReadEvent> events_;
};

// Waits until the client has no reading thread left and every self-deleting one is deleted.
bool WaitReadsIdle(TZumoFileSystem4& AFs,
                   std::chrono::milliseconds ADeadline = std::chrono::seconds(60));

// A fixture that checks after each test that no reading thread is left over.
class ReadDirTest : public E2ETest {
protected:
    void TearDown() override;
    // Waited read of a folder; the item named ANames[0] inside AParent, then ANames[1] inside it,
    // and so on (null parent: from the device list).
    std::unique_ptr<TZumoItem> Find(TZumoFileSystem4& AFs, const QStringList& ANames);
    // The service "Main Disk" of "Home Dock", and a folder in it by path.
    std::unique_ptr<TZumoItem> MainDisk(TZumoFileSystem4& AFs) {
        return Find(AFs, {"Home Dock", "Main Disk"});
    }
    // A new folder in AParent holding ACount sub-folders "Sub 001", "Sub 002", ...
    std::unique_ptr<TZumoItem> MakeFolderWithItems(TZumoFileSystem4& AFs, const TZumoItem& AParent,
                                                   const QString& AName, int ACount);
    // A new empty file in folder AParent (made through the API, as uploads do).
    std::unique_ptr<TZumoItem> MakeEmptyFile(TZumoFileSystem4& AFs, const TZumoItem& AParent,
                                             const QString& AName);
    // Calls of an API method the service has logged so far (all calls before this one).
    int ApiCalls(const QString& AMethod);
    // The log lines of calls of AMethod, oldest first.
    QStringList ApiCallLines(const QString& AMethod);
};

} // namespace zumotest
