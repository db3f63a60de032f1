/*
 * Sets up the client: it finds the settings file, picks the cache base folder from the Network
 * settings and loads the remaining settings. CacheDirectory splits the cache per signed-in user.
 * GetApiUrl builds each API address, giving a matching direct-access entry precedence over the
 * item's own ApiUrl and the default host. Direct-access entries are read and replaced under
 * FSettingsLock, so request threads see either the old set or the new one.
 */
#include "client/ZumoFileSystem4.h"

#include "client/Md5Id.h"
#include "client/WebRequest.h"
#include "common/IniFile.h"
#include "common/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString ExecutablePath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without a QCoreApplication the path comes from the Linux /proc link to the running binary;
    // canonicalFilePath gives an empty text where that link does not exist.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

QString TZumoFileSystem4::DefaultIniFileName(const QString& AExecutableName) {
    // completeBaseName drops only the last suffix, so "viewer.bin" gives "viewer.ini".
    const QString exe = AExecutableName.isEmpty() ? QFileInfo(ExecutablePath()).completeBaseName()
                                                  : AExecutableName;
    return GetFolder_UserApp(QStringLiteral("Zumoviewer4"), true) + u'/' + exe +
           QStringLiteral(".ini");
}

TZumoFileSystem4::TZumoFileSystem4(const QString& AIniFileName) : FIniFileName(AIniFileName) {
    if (FIniFileName.isEmpty())
        FIniFileName = DefaultIniFileName();

    QString chosen;
    {
        // The reader lives only in this block, so it is gone before LoadProperty runs.
        const TIniFile ini(FIniFileName);
        // Type 1 puts the cache beside the executable and type 2 uses SelectCacheFolder; any other
        // value, 0 by default, leaves chosen empty.
        switch (ini.ReadInteger(QStringLiteral("Network"), QStringLiteral("CacheFolderType"), 0)) {
        case 1:
            chosen = QFileInfo(ExecutablePath()).absolutePath();
            break;
        case 2:
            chosen = ini.ReadString(QStringLiteral("Network"), QStringLiteral("SelectCacheFolder"),
                                    QString());
            break;
        default:
            break;
        }
    }
    // Without a chosen folder the caches go to the user's own cache folder (not the shared
    // temporary folder, where other users could reach them).
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir())
        chosen = GetSpecialFolder(sfCache);
    // cleanPath removes a trailing slash or doubled separators, so "/x/" and "/x" both give
    // "/x/Zumoviewer4Temp".
    FDefaultCacheDirectory = QDir::cleanPath(chosen) + QStringLiteral("/Zumoviewer4Temp");
    LoadProperty();
}

TZumoFileSystem4::~TZumoFileSystem4() = default;

QString TZumoFileSystem4::CacheDirectory() const {
    if (!Enabled())
        return FDefaultCacheDirectory;
    // The MD5 of the email gives each signed-in user a separate subfolder under the base.
    return FDefaultCacheDirectory + u'/' + MD5String(FEmail);
}

void TZumoFileSystem4::CreateUserCacheDirectory() const {
    const QString dir = CacheDirectory();
    QDir().mkpath(dir);
    // mkpath may create parents, but only the base and the user folder are made owner-only.
    for (const QString& path : {FDefaultCacheDirectory, dir})
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
}

void TZumoFileSystem4::SetDirectAccess(const TZumoDirectAccessList& AList, bool AEnabled) {
    const std::unique_lock lock(FSettingsLock);
    FDirectAccessList.Assign(AList);
    FDirectAccessEnabled = AEnabled;
}

std::optional<TZumoDirectAccess> TZumoFileSystem4::DirectAccessFor(const TZumoItem& AItem) const {
    const std::shared_lock lock(FSettingsLock);
    if (!FDirectAccessEnabled)
        return std::nullopt;
    const int index = FDirectAccessList.FindItemIndex(AItem.DeviceId, AItem.ServiceId, true);
    if (index < 0)
        return std::nullopt;
    // A copy is returned, so the caller keeps using it after the lock is released.
    return *FDirectAccessList.Items(index);
}

QString TZumoFileSystem4::GetApiUrl(const TZumoItem* AItem, bool AForceSSL) const {
    QString url = QStringLiteral("http://") + DefaultHost() + QStringLiteral("/svc/api/");
    if (AItem) {
        if (const auto entry = DirectAccessFor(*AItem)) {
            url = QStringLiteral("http://") + entry->Host() + u':' +
                  QString::number(entry->Port()) + QStringLiteral("/svc/xpl/") +
                  entry->ServiceId() + QStringLiteral("/api/");
        } else if (!AItem->ApiUrl.isEmpty()) {
            url = AItem->ApiUrl;
        }
    }
    if (FullSSL() || AForceSSL) {
        const qsizetype at = url.indexOf(QStringLiteral("http://"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            url.replace(at, 7, QStringLiteral("https://"));
    }
    // An ApiUrl without a trailing slash gets one here, so callers can append a method name
    // directly.
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}
