/*
 * Shared helpers for the end-to-end transfer tests. A process-wide object points the home and XDG
 * folders at a temporary folder and scales time before any test runs. The fixture SetUp and
 * TearDown check the local folder and make sure no preview thread outlives a test. Other helpers
 * create folders and files on the local service, list them, read their bytes back over plain HTTP
 * and pick a file's request lines out of the service log. RetryWaitRecorder collects retry waits
 * through the transfer hook for as long as it lives.
 */
#include "TransferSupport.h"

#include "TestSupport.h"

#include "client/WebRequest.h"
#include "transfer/ZumoHttpBody.h"
#include "transfer/ZumoTransferTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <httplib.h>

namespace zumotest {
namespace {

// A private home for the whole process (the trash lives there), and shortened retry waits and
// polling intervals, set before main() so that nothing has read them yet.
struct ProcessSetup {
    // Declared before the constructor uses its path; the folder is removed when the object is
    // destroyed at process exit.
    QTemporaryDir home;
    ProcessSetup() {
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(".local/share")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(".cache")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
        // Set only when the variable is empty or unset, so a value given from outside wins over
        // the default.
        if (qEnvironmentVariableIsEmpty("ZUMO_TIME_SCALE"))
            qputenv("ZUMO_TIME_SCALE", "0.05");
    }
};
// A global object, so its constructor runs during static initialization, before main and before
// any library code reads these variables.
ProcessSetup gSetup;

} // namespace

void TransferTest::SetUp() {
    ReadDirTest::SetUp();
    ASSERT_TRUE(local_.isValid());
}

void TransferTest::TearDown() {
    // Sending the posted DeferredDelete events destroys threads queued with deleteLater even
    // though no event loop runs here; without that the instance count could never drop to zero.
    EXPECT_TRUE(waitFor([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return TZumoPreviewThumbnailDownloadThread::InstanceCount() == 0;
    })) << "a preview thread was left over";
    ReadDirTest::TearDown();
}

void TransferFolderTest::SetUp() {
    TransferTest::SetUp();
    fs = Client();
    folder = RemoteFolder(*fs);
    ASSERT_TRUE(folder);
}

std::unique_ptr<TZumoFileSystem4> TransferTest::Client(const QByteArray& extraIni) {
    return SignedInClient(extraIni);
}

std::unique_ptr<TZumoItem> TransferTest::RemoteFolder(TZumoFileSystem4& AFs, const QString& ASuffix,
                                                      const TZumoItem* AService) {
    std::unique_ptr<TZumoItem> disk;
    // With no service given, the folder goes on the main disk; disk owns that item so AService
    // stays valid until MakeDirectory returns.
    if (!AService) {
        disk = MainDisk(AFs);
        AService = disk.get();
    }
    if (!AService)
        return nullptr;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name, 8 hex digits of a fresh UUID and the suffix, for example
    // "CopyIsFollowedUntilDone 1a2b3c4d to", so runs and fixtures never share a folder.
    const QString name = QString("%1 %2%3")
                             .arg(info->name())
                             .arg(QUuid::createUuid().toString(QUuid::Id128).left(8))
                             .arg(ASuffix);
    return AFs.MakeDirectory(AService, name, 0, false);
}

std::unique_ptr<TZumoItem> TransferTest::PutFile(TZumoFileSystem4& AFs, const TZumoItem& AParent,
                                                 const QString& AName, const QByteArray& ABytes) {
    auto file = MakeEmptyFile(AFs, AParent, AName);
    if (!file)
        return nullptr;
    // Empty bytes send no PUT and leave the file empty; the item is then listed again so its size
    // matches what was stored.
    if (!ABytes.isEmpty() && !PutBody(AFs, *file, ABytes))
        return nullptr;
    return Child(AFs, AParent, AName);
}

bool TransferTest::PutBody(TZumoFileSystem4& AFs, const TZumoItem& AFile,
                           const QByteArray& ABytes) {
    // Only the path from "/svc/" onward is kept and sent to the local service's host; only a 200
    // answer counts as success.
    const QString url = zumotransfer::ContentUrl(AFs, AFile, AFile.ItemId);
    httplib::Client client(Server().host().toStdString());
    const QString path = url.mid(url.indexOf("/svc/"));
    const auto result = client.Put(path.toStdString(), ABytes.constData(), size_t(ABytes.size()),
                                   "application/octet-stream");
    return result && result->status == 200;
}

std::unique_ptr<TZumoItem> TransferTest::Child(TZumoFileSystem4& AFs, const TZumoItem& AParent,
                                               const QString& AName) {
    TZumoItemList list;
    // A failed listing and a missing name both give nullptr; the first match is copied so it
    // outlives the list.
    if (TZumoReadDirThread::ReadWaited(&AFs, &AParent, false, list) != 0)
        return nullptr;
    for (const auto& item : list)
        if (item && item->ItemName == AName)
            return std::make_unique<TZumoItem>(*item);
    return nullptr;
}

QStringList TransferTest::ChildNames(TZumoFileSystem4& AFs, const TZumoItem& AParent) {
    TZumoItemList list;
    QStringList names;
    // A failed listing yields an empty list, which is indistinguishable from an empty folder.
    if (TZumoReadDirThread::ReadWaited(&AFs, &AParent, false, list) == 0)
        for (const auto& item : list)
            names << item->ItemName;
    names.sort();
    return names;
}

QByteArray TransferTest::RemoteBytes(TZumoFileSystem4& AFs, const TZumoItem& AFile) {
    const QString url = zumotransfer::ContentUrl(AFs, AFile, AFile.ItemId);
    int status = 0;
    const QByteArray body = Server().get(url.mid(url.indexOf("/svc/")), &status);
    // A non-200 answer becomes text such as "<status 404>", so a comparison with the expected
    // bytes fails and shows the status.
    return status == 200 ? body : QByteArray("<status ") + QByteArray::number(status) + ">";
}

QStringList TransferTest::ContentLines(const TZumoItem& AFile, const QString& AMethod) {
    // The marker request is logged after every earlier request, so once it shows up in the log,
    // the lines being searched are complete.
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Server().get("/svc/api/noSuchMethod?marker=" + marker);
    waitFor([&] { return Server().logText().contains(marker); });
    // The trailing space stops an item id such as "12" from also matching lines for "123".
    const QString tail = QString("/%1/%2/%3 ").arg(AFile.DeviceId, AFile.ServiceId, AFile.ItemId);
    QStringList lines;
    for (const QString& line : Server().logText().split(u'\n'))
        if (line.contains(" " + AMethod + " ") && line.contains("/files/") && line.contains(tail))
            lines << line;
    return lines;
}

bool TransferTest::WaitEnded(TZumoUpDownThread& AWorker, std::chrono::milliseconds ADeadline) {
    return waitFor([&] { return AWorker.isFinished(); }, ADeadline);
}

QString TransferTest::TrashFiles() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
}

RetryWaitRecorder::RetryWaitRecorder() {
    // The hook may run on worker threads, hence the lock around the shared vector.
    zumotransfer::SetRetryWaitHook([this](int ms) {
        std::lock_guard lock(mutex_);
        waits_.push_back(ms);
    });
}

RetryWaitRecorder::~RetryWaitRecorder() {
    // Clearing the hook keeps it from calling into this object after it is gone.
    zumotransfer::SetRetryWaitHook({});
}

// Returns a copy taken under the lock, so callers read it without holding the mutex.
std::vector<int> RetryWaitRecorder::Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

} // namespace zumotest
