/*
 * Maps each folder id onto one of Qt's standard locations and passes its writable path through
 * ExtractDirectoryPath. The config-folder helper builds on that path and can create the subfolder.
 */
#include "common/SpecialFolders.h"

#include "common/FileUtils.h"
#include "common/FileUtilsNative.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QStandardPaths::StandardLocation LocationOf(TSpecialFolderId AFolderId) {
    switch (AFolderId) {
    case sfAppData:
        return QStandardPaths::GenericConfigLocation;
    case sfLocalAppData:
        return QStandardPaths::GenericDataLocation;
    case sfProfile:
        return QStandardPaths::HomeLocation;
    case sfDesktop:
        return QStandardPaths::DesktopLocation;
    case sfPersonal:
        return QStandardPaths::DocumentsLocation;
    case sfMyPictures:
        return QStandardPaths::PicturesLocation;
    case sfMyMusic:
        return QStandardPaths::MusicLocation;
    case sfMyVideo:
        return QStandardPaths::MoviesLocation;
    case sfDownloads:
        return QStandardPaths::DownloadLocation;
    case sfCache:
        return QStandardPaths::GenericCacheLocation;
    }
    // Reached only for a value outside the enumeration; such a value falls back to the home
    // folder.
    return QStandardPaths::HomeLocation;
}

} // namespace

QString GetSpecialFolder(TSpecialFolderId AFolderId) {
    return ExtractDirectoryPath(QStandardPaths::writableLocation(LocationOf(AFolderId)));
}

QString GetFolder_UserApp(const QString& ASubFolder, bool ACreate) {
    // An empty ASubFolder leaves the result ending in a separator.
    const QString folder = GetSpecialFolder(sfAppData) + u'/' + ASubFolder;
    // The result of MakePrivatePath is ignored, so the path is returned even when it could not be
    // made.
    if (ACreate && !QFileInfo(folder).isDir())
        fileutils_native::MakePrivatePath(folder);
    return folder;
}

QString GetFolder_Temp() {
    // A separator is appended to QDir::tempPath here, since the header promises a result that ends
    // in one.
    return QDir::tempPath() + u'/';
}

QString GetFolder_Profile() {
    return QDir::homePath();
}
