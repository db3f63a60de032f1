/*
 * Reads and writes the cache-info ini of one item cache folder. It holds two MD5 values under the
 * "local" and "zumo" sections and the local copy paths under "file" as numbered keys path0, path1
 * and so on.
 */
#include "client/ZumoCacheInfo.h"

#include "client/ZumoCache.h"

namespace {
const QString kLocal = QStringLiteral("local");
const QString kZumo = QStringLiteral("zumo");
const QString kFile = QStringLiteral("file");
const QString kHash = QStringLiteral("hash");

QString PathKey(int AIndex) {
    return QStringLiteral("path") + QString::number(AIndex);
}
} // namespace

TZumoCacheInfo::TZumoCacheInfo(const QString& AItemCacheFolder)
    : FIni(AItemCacheFolder + u'/' + ItemCacheExtension()) {}

QString TZumoCacheInfo::LocalHash() const {
    return FIni.ReadString(kLocal, kHash, QString());
}

void TZumoCacheInfo::SetLocalHash(const QString& AHash) {
    FIni.WriteString(kLocal, kHash, AHash);
}

QString TZumoCacheInfo::ZumoHash() const {
    return FIni.ReadString(kZumo, kHash, QString());
}

void TZumoCacheInfo::SetZumoHash(const QString& AHash) {
    FIni.WriteString(kZumo, kHash, AHash);
}

void TZumoCacheInfo::DeleteZumoHash() {
    FIni.DeleteKey(kZumo, kHash);
}

QStringList TZumoCacheInfo::Paths() const {
    QStringList paths;
    for (int i = 0;; ++i) {
        // A gap ends the list: with path0 and path2 but no path1, only path0 is returned.
        const QString path = FIni.ReadString(kFile, PathKey(i), QString());
        if (path.isEmpty())
            return paths;
        paths << path;
    }
}

void TZumoCacheInfo::SetPaths(const QStringList& APaths) {
    // Clearing first drops stale keys: shrinking three paths to one would otherwise leave path1
    // and path2, and Paths would still return three.
    FIni.EraseSection(kFile);
    // Written last first, as the program always has.
    for (qsizetype i = APaths.size() - 1; i >= 0; --i)
        FIni.WriteString(kFile, PathKey(int(i)), APaths.at(i));
}
