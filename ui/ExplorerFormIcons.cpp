// The icon list of the folder tree and the file list: the designed pictures, the folder icons,
// and one picture per file extension fetched when a row first needs it.
#include "ui/ExplorerForm.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <QStyle>

namespace {

// Designed pictures: 0 the top node, 1 a device, 2 a service, 3 and 4 a folder closed and open,
// 5 any file while file-type icons are off.
constexpr int kImgDevice = 1;
constexpr int kImgService = 2;
constexpr int kImgFile = 5;

// The file-type pictures are dropped when the list grows beyond this.
constexpr int kMaxImageCount = 100;

} // namespace

void TExplorerForm::CreateIconImageList() {
    const auto themed = [this](const char* AName, QStyle::StandardPixmap AFallback) {
        return QIcon::fromTheme(QLatin1String(AName), style()->standardIcon(AFallback));
    };
    IconImageList = {themed("avatar-default", QStyle::SP_DirHomeIcon),
                     themed("computer", QStyle::SP_ComputerIcon),
                     themed("drive-harddisk", QStyle::SP_DriveHDIcon),
                     themed("folder", QStyle::SP_DirClosedIcon),
                     themed("folder-open", QStyle::SP_DirOpenIcon),
                     themed("text-x-generic", QStyle::SP_FileIcon)};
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
        return IconImageList.at(kImgDevice);
    case piService:
        return IconImageList.at(kImgService);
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
        return kImgFile;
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
        icon = QIcon::fromTheme(type.genericIconName(), IconImageList.at(kImgFile));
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
