// The icon list of the folder tree and the file list: the designed pictures, the folder icons,
// and one picture per file extension fetched when a row first needs it.
#include "ui/DesignedIcons.h"
#include "ui/ExplorerForm.h"
#include "ui/IconSources.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QStyle>

namespace {

// The file-type pictures are dropped when the list grows beyond this.
constexpr int kMaxImageCount = 100;

} // namespace

// Designed pictures: the top node, a device, a service, a folder closed and open, any file while
// file-type icons are off, an offline device (DesignedIcons.h).
void TExplorerForm::CreateIconImageList() {
    const auto themed = [this](const char* AName, QStyle::StandardPixmap AFallback) {
        return QIcon::fromTheme(QLatin1String(AName), style()->standardIcon(AFallback));
    };
    const QIcon device = themed("computer", QStyle::SP_ComputerIcon);
    IconImageList = {themed("avatar-default", QStyle::SP_DirHomeIcon),
                     device,
                     themed("drive-harddisk", QStyle::SP_DriveHDIcon),
                     themed("folder", QStyle::SP_DirClosedIcon),
                     themed("folder-open", QStyle::SP_DirOpenIcon),
                     themed("text-x-generic", QStyle::SP_FileIcon),
                     DisabledLookIcon(device)};
}

// The system's folder pictures, closed and open, after the designed ones.
void TExplorerForm::SetDefaultFolderIcon() {
    const QFileIconProvider provider;
    const QIcon closed = provider.icon(QFileIconProvider::Folder);
    IconImageList << closed << QIcon::fromTheme(QStringLiteral("folder-open"), closed);
    ImgIdx_Folder = int(IconImageList.size()) - 2;
    ImgIdx_FolderOpen = int(IconImageList.size()) - 1;
}

QIcon TExplorerForm::FileRowIcon(int ARow, const TZumoItem& AItem) {
    Q_UNUSED(ARow);
    switch (AItem.ItemType) {
    case piDevice:
        return IconImageList.at(AItem.Online ? DesignedIcon::Device : DesignedIcon::DeviceOffline);
    case piService:
        return IconImageList.at(DesignedIcon::Service);
    case piDirectory:
        return IconImageList.at(ImgIdx_Folder);
    case piFile:
        return IconImageList.at(ListViewFileToImageIndex(AItem));
    case piNone:
        break;
    }
    return {};
}

// The picture of a file's type, by its lower-case extension (with the dot), looked up from the
// name alone without touching any disk, and kept once per extension.
int TExplorerForm::ListViewFileToImageIndex(const TZumoItem& AItem) {
    if (!FUseFileIcon)
        return DesignedIcon::File;
    const qsizetype dot = AItem.ItemName.lastIndexOf(u'.');
    // A name without an extension is kept under "." (the extension of a name ending in a dot).
    const QString ext = dot >= 0 ? AItem.ItemName.mid(dot).toLower() : QStringLiteral(".");
    const int known = IconIndexList.ReadInteger(ext, -1);
    if (known >= 0 && known < IconImageList.size())
        return known;
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(AItem.ItemName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName(), IconImageList.at(DesignedIcon::File));
    IconImageList << icon;
    const int index = int(IconImageList.size()) - 1;
    IconIndexList.WriteInteger(ext, index);
    return index;
}

void TExplorerForm::ClearImageList() {
    if (IconImageList.size() <= kMaxImageCount)
        return;
    IconIndexList.clear();
    IconImageList.resize(DefaultIconMaxCount + 1);
}
