// The file cache: a local copy known to equal the remote file stands in for its download, and
// every finished transfer records its local copy in the item's cache-info file.
#include "client/Md5Id.h"
#include "client/WebRequest.h"
#include "client/ZumoCache.h"
#include "client/ZumoCacheInfo.h"
#include "common/FileUtils.h"
#include "common/IniFile.h"
#include "transfer/ZumoInFlight.h"
#include "transfer/ZumoLocalFiles.h"
#include "transfer/ZumoTransferTime.h"
#include "transfer/ZumoUpDownThread.h"

#include <QFileInfo>

using namespace zumotransfer;

namespace {

const QString kFile = QStringLiteral("file");
const QString kHash = QStringLiteral("hash");

QString PathKey(int AIndex) {
    return QStringLiteral("path") + QString::number(AIndex);
}

// The service's record of a file ("getFile"); false when the call failed.
bool GetFileAnswer(const TZumoFileSystem4& AZumoFs, const TZumoItem& AItem, QString& AText) {
    TStringListDef params;
    params.WriteString(QStringLiteral("valtoken"), AZumoFs.Valtoken());
    params.WriteString(QStringLiteral("deviceid"), AItem.DeviceId);
    params.WriteString(QStringLiteral("serviceid"), AItem.ServiceId);
    params.WriteString(QStringLiteral("fileid"), AItem.ItemId);
    return HttpGet(AZumoFs.GetApiUrl(&AItem, false) + QStringLiteral("getFile"), &params,
                   AZumoFs.Proxy(), AText);
}

} // namespace

// The local copy goes into a hidden file beside the destination, which it replaces only once
// the copy is complete.
bool TZumoUpDownThread::CopyToDestination(const QString& ASource, const QString& ADest) {
    QString temp;
    TInFlightRecord record(RecordFolder(), FDownDestFolder, FDownZumoItem->ItemName);
    TLocalFd to(CreateRecordedTempFile(record, temp));
    TLocalFd from(OpenExistingFile(ASource, false));
    const qint64 size = GetFile_Size(ASource);
    bool copied = to.IsOpen() && from.IsOpen() && size >= 0 &&
                  CopyFromForThread(from.Get(), to.Get(), size) == size;
    copied = to.Close() && copied;
    QString failure; // a failed copy is not the download's failure: the download follows
    const bool placed =
        copied && !Terminated() && PlaceDownloadedFile(temp, ADest, record, failure);
    if (!temp.isEmpty() && PathExists(temp))
        DeleteFileForce(temp);
    return placed;
}

bool TZumoUpDownThread::ExecDownload_FileCache(const QString& ACacheFolder) {
    const QString infoFile = ACacheFolder + u'/' + ItemCacheExtension();
    if (!FZumoFs->UseStreamCache() || !QFileInfo(infoFile).isFile() || Terminated())
        return false;
    TIniFile ini(infoFile);
    const QString localHash = ini.ReadString(QStringLiteral("local"), kHash, QString());
    QStringList paths;
    for (int i = 0;; ++i) {
        const QString path = ini.ReadString(kFile, PathKey(i), QString());
        if (path.isEmpty())
            break;
        paths << path;
    }
    const QString zumoHash = ini.ReadString(QStringLiteral("zumo"), kHash, QString());
    if (zumoHash.isEmpty() || paths.isEmpty())
        return false;

    const QString dest = DownloadDestPath();
    bool hit = false;
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        const QString candidate = paths.at(i);
        if (!QFileInfo(candidate).isFile()) {
            paths.removeAt(i);
            continue;
        }
        if (hit)
            continue;
        QString answer;
        const bool matches = GetFileAnswer(*FZumoFs, *FDownZumoItem, answer) && !Terminated() &&
                             MD5String(answer, false) == zumoHash &&
                             MD5File(candidate) == localHash;
        if (!matches)
            continue;
        FStreamStartTickCount = TickCount();
        SetState(ptWork);
        // Local paths are compared as the file system does: with letter case.
        hit = candidate == dest || CopyToDestination(candidate, dest);
        if (hit) {
            FDoneSize = FTotalSize.load();
            SetState(ptAfterWork);
            StampDownloadTimes(dest);
        }
        FStreamEndTickCount = TickCount();
    }
    if (hit && QFileInfo(dest).isFile()) {
        if (!paths.contains(dest))
            paths << dest;
        // The numbered keys are overwritten; keys beyond the new count stay as they were.
        for (qsizetype i = 0; i < paths.size(); ++i)
            ini.WriteString(kFile, PathKey(int(i)), paths.at(i));
        ini.UpdateFile();
    }
    return hit;
}

bool TZumoUpDownThread::CreateCacheInfo(const TZumoItem* AZumoItem, const QString& AFileName) {
    if (!FZumoFs->UseStreamCache())
        return true;
    if (GetFile_Size(AFileName) > FZumoFs->UseStreamCacheMaxSize())
        return true;
    if (!QFileInfo(AFileName).isFile()) {
        Fail(QStringLiteral("%1 is gone").arg(AFileName));
        return false;
    }
    const QString folder = FZumoFs->ItemCacheDirectory(AZumoItem);
    if (!ForcePrivateDirectory(folder)) {
        Fail(MakeFolderFailure(folder, errno));
        return false;
    }
    TZumoCacheInfo info(folder);
    info.SetLocalHash(MD5File(AFileName));
    info.SetPaths({AFileName});
    QString answer;
    const bool ok = GetFileAnswer(*FZumoFs, *AZumoItem, answer);
    const QString failure = LastWebCallFailure();
    if (ok)
        info.SetZumoHash(MD5String(answer, false));
    else
        info.DeleteZumoHash();
    const bool saved = info.Save();
    if (!saved)
        Fail(QStringLiteral("cannot write the cache record in %1").arg(folder));
    else if (!ok)
        Fail(failure);
    return saved && ok;
}
