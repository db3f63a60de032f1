#pragma once
// The cache-info file ".file" of an item cache folder: which local files are copies of a remote
// file, the MD5 of the local copy ("local"/"hash") and the MD5 of the service's record of the
// file ("zumo"/"hash"). An ini file; changes reach the disk in Save() or on destruction.
#include "common/IniFile.h"

#include <QStringList>

class TZumoCacheInfo {
public:
    // AItemCacheFolder is the item cache folder; the file need not exist yet.
    explicit TZumoCacheInfo(const QString& AItemCacheFolder);

    QString LocalHash() const;
    void SetLocalHash(const QString& AHash);
    QString ZumoHash() const;
    void SetZumoHash(const QString& AHash);
    void DeleteZumoHash();

    // "path0", "path1", ... up to the first empty one.
    QStringList Paths() const;
    // Replaces the whole list, numbered from 0.
    void SetPaths(const QStringList& APaths);

    bool Save() { return FIni.UpdateFile(); }

private:
    TIniFile FIni;
};
