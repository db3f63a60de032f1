/*
 * Records read-directory events raised on reading threads, rebuilds from them the names a window
 * would show, and waits until a client's reading threads have ended and been deleted. The
 * recorder's handler runs on the reading threads while the test thread copies the events out, so
 * every access to the event list goes through one mutex. The fixture's helpers walk down by item
 * names with waited reads, make folders and files through the client or the service, and count
 * service calls by reading the service's log up to a marker call of their own.
 */
#include "ReadDirSupport.h"

#include "TestSupport.h"
#include "client/WebRequest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QUuid>

namespace zumotest {

// Everything is copied into the event (names rather than item pointers), and the live thread count
// is sampled at the moment of the event. AOnEvent runs after the lock is released, so it may call
// back into the client, such as bumping the event tag, without holding the recorder's mutex.
TOnZumoReadDirectory ReadRecorder::Handler(std::function<void(const ReadEvent&, bool&)> AOnEvent) {
    return [this, AOnEvent](TZumoReadDirThread* Sender, bool WebResult, bool IsCache,
                            const TZumoItem*, const TZumoItemList* ItemList, int Offset,
                            int TotalCount, bool& varCancel) {
        ReadEvent event;
        event.sender = Sender;
        event.thread = QThread::currentThread();
        event.webResult = WebResult;
        event.isCache = IsCache;
        event.hasList = ItemList != nullptr;
        if (ItemList)
            for (const auto& item : *ItemList)
                event.names << item->ItemName;
        event.offset = Offset;
        event.total = TotalCount;
        event.liveThreads = TZumoReadDirThread::InstanceCount();
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        if (AOnEvent)
            AOnEvent(event, varCancel);
    };
}

// Returns a copy, so callers can iterate while reading threads keep appending.
std::vector<ReadEvent> ReadRecorder::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

int ReadRecorder::Count() const {
    std::lock_guard lock(mutex_);
    return int(events_.size());
}

void ReadRecorder::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

// Lists without items are skipped, so an unchanged answer leaves the names in place. Example: a
// cached list of 25, then service page 0 with 10 names and pages 1 to 3 with 5 each: page 0 drops
// the cached names and the later pages add to it, giving 25 again.
QStringList ReadRecorder::Shown() const {
    QStringList shown;
    for (const ReadEvent& event : Events()) {
        if (!event.hasList)
            continue;
        if (event.offset == 0)
            shown = event.names;
        else
            shown << event.names;
    }
    return shown;
}

// Two stages, each with its own full deadline: first the client's thread list is empty, then ended
// threads are deleted until no instance is left. If the first stage times out, the second is not
// attempted.
bool WaitReadsIdle(TZumoFileSystem4& AFs, std::chrono::milliseconds ADeadline) {
    return waitFor([&] { return AFs.ReadThreads().Count() == 0; }, ADeadline) &&
           waitFor(
               [] {
                   TZumoReadDirThread::DeleteEndedThreads();
                   return TZumoReadDirThread::InstanceCount() == 0;
               },
               ADeadline);
}

void ReadDirTest::TearDown() {
    // The clients are gone by now; their threads must have ended and deleted themselves.
    EXPECT_TRUE(waitFor([] {
        TZumoReadDirThread::DeleteEndedThreads();
        return TZumoReadDirThread::InstanceCount() == 0;
    })) << "a reading thread was left over";
}

// Each name costs a waited read of the current parent, with null for the device list at the start.
// The first exact match becomes the next parent; a failed read or a missing name gives null.
std::unique_ptr<TZumoItem> ReadDirTest::Find(TZumoFileSystem4& AFs, const QStringList& ANames) {
    std::unique_ptr<TZumoItem> parent;
    for (const QString& name : ANames) {
        TZumoItemList list;
        if (TZumoReadDirThread::ReadWaited(&AFs, parent.get(), false, list) != 0)
            return nullptr;
        int index = -1;
        for (int i = 0; i < list.Count() && index < 0; ++i)
            if (list.Items(i)->ItemName == name)
                index = i;
        if (index < 0)
            return nullptr;
        parent = std::make_unique<TZumoItem>(*list.Items(index));
        // TypeStr is set explicitly from the listed item.
        parent->TypeStr = list.Items(index)->TypeStr;
    }
    return parent;
}

std::unique_ptr<TZumoItem> ReadDirTest::MakeFolderWithItems(TZumoFileSystem4& AFs,
                                                            const TZumoItem& AParent,
                                                            const QString& AName, int ACount) {
    auto folder = AFs.MakeDirectory(&AParent, AName, 0, false);
    if (!folder)
        return nullptr;
    // Names are padded to three digits, "Sub 001", so sorting by name matches sorting by number up
    // to 999.
    for (int i = 1; i <= ACount; ++i)
        if (!AFs.MakeDirectory(folder.get(), QString("Sub %1").arg(i, 3, 10, QChar('0')), 0, false))
            return nullptr;
    return folder;
}

std::unique_ptr<TZumoItem>
ReadDirTest::MakeEmptyFile(TZumoFileSystem4& AFs, const TZumoItem& AParent, const QString& AName) {
    // A service's top level is addressed as parent 0; any other parent by its ItemId. The token
    // and the name are form-escaped.
    const QString query =
        QString("/svc/api/createFile?valtoken=%1&deviceid=%2&serviceid=%3&filename=%4&type=0"
                "&parentid=%5")
            .arg(FormEscape(AFs.Valtoken()), AParent.DeviceId, AParent.ServiceId, FormEscape(AName),
                 AParent.ItemType == piService ? QString("0") : AParent.ItemId);
    int status = 0;
    Server().get(query, &status);
    if (status != 200)
        return nullptr;
    TZumoItemList list;
    // The parent is read again so the new file is returned as the client lists it.
    if (TZumoReadDirThread::ReadWaited(&AFs, &AParent, false, list) != 0)
        return nullptr;
    // The item of exactly this name: the folder may hold another that differs in letter case.
    for (const auto& item : list)
        if (item && item->ItemName == AName)
            return std::make_unique<TZumoItem>(*item);
    return nullptr;
}

QStringList ReadDirTest::ApiCallLines(const QString& AMethod) {
    // A marker call logged after every call made before it, so the count is complete.
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Server().get("/svc/api/noSuchMethod?marker=" + marker);
    waitFor([&] { return Server().logText().contains(marker); }, std::chrono::seconds(20));
    QStringList lines;
    // Matching "/api/" plus the method plus "?" keeps the marker call out of the count, and with
    // it a method whose name merely starts with AMethod.
    for (const QString& line : Server().logText().split(u'\n'))
        if (line.contains("/api/" + AMethod + "?"))
            lines << line;
    return lines;
}

int ReadDirTest::ApiCalls(const QString& AMethod) {
    return int(ApiCallLines(AMethod).size());
}

} // namespace zumotest
