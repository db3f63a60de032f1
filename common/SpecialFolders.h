#pragma once
// The user's standard folders.
#include <QString>

enum TSpecialFolderId {
    sfAppData,      // roaming application data: the user's config folder (~/.config)
    sfLocalAppData, // local application data (~/.local/share)
    sfProfile,      // home folder
    sfDesktop,
    sfPersonal, // documents
    sfMyPictures,
    sfMyMusic,
    sfMyVideo,
    sfDownloads,
    sfCache, // the user's cache folder (~/.cache)
};

// The folder's path without a trailing separator, or "" when the platform has none.
QString GetSpecialFolder(TSpecialFolderId AFolderId);

// The config folder, a separator and ASubFolder. With ACreate a missing folder is made with its
// missing parents, each private to the user (mode 0700).
QString GetFolder_UserApp(const QString& ASubFolder, bool ACreate);

// The temporary-files folder, ending in a separator.
QString GetFolder_Temp();

// The home folder, without a trailing separator.
QString GetFolder_Profile();
