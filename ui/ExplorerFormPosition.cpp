// The layout the main window keeps in the settings file: read at creation, written when the
// window closes. Missing keys keep the designed layout.
#include "common/IniFile.h"
#include "ui/ExplorerForm.h"
#include "ui/FileListModel.h"
#include "ui/SortCodes.h"
#include "ui/WindowSystem.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

namespace {

// Section names in the settings file; the same constants serve reading and writing, so both sides
// use the same keys.
const QString kExplorerForm = QStringLiteral("ExplorerForm");
const QString kFileView = QStringLiteral("FileView");
const QString kTreeView = QStringLiteral("TreeView");
const QString kStreamView = QStringLiteral("StreamView");
const QString kDownloadPlace = QStringLiteral("DownloadPlace");

// At most this many recent download places are read back.
constexpr int kDownloadPlaceCount = 16;

// The key for one column's width, counted from 0: column 2 gives "ColWidth2".
QString ColWidthKey(int AColumn) {
    return QStringLiteral("ColWidth") + QString::number(AColumn);
}

} // namespace

// Each value is read with the current layout or field as its default, so a missing key leaves the
// designed layout as it was.
void TExplorerForm::LoadPositionInfo() {
    const TIniFile ini(ZumoFs->IniFileName());

    // The normal bounds are also taken for a maximised window, so that it returns to them when
    // it is restored.
    const int state = ini.ReadInteger(kExplorerForm, QStringLiteral("State"), 1);
    // "State" is 0 for minimised, 1 for normal and 2 for maximised; a missing key gives 1.
    if (state == 0) {
        setWindowState(Qt::WindowMinimized);
    } else {
        const QRect current = geometry();
        setGeometry(ini.ReadInteger(kExplorerForm, QStringLiteral("Left"), current.x()),
                    ini.ReadInteger(kExplorerForm, QStringLiteral("Top"), current.y()),
                    ini.ReadInteger(kExplorerForm, QStringLiteral("Width"), current.width()),
                    ini.ReadInteger(kExplorerForm, QStringLiteral("Height"), current.height()));
        if (state == 2)
            setWindowState(Qt::WindowMaximized);
    }

    // The stored code is mapped to a sort type here, but the list is not sorted at this point.
    FSortType = SettingCodeToSortType(ini.ReadInteger(kFileView, QStringLiteral("Sort"), 1));
    QHeaderView* fileHeader = FileListView->header();
    for (int column = TFileListModel::colCount - 1; column >= 0; --column) {
        fileHeader->resizeSection(column, ini.ReadInteger(kFileView, ColWidthKey(column),
                                                          fileHeader->sectionSize(column)));
    }
    FPreviewWidth = ini.ReadInteger(kFileView, QStringLiteral("PreviewWidth"), FPreviewWidth);
    // A missing key leaves the pane as designed; only a stored true triggers the action, once.
    if (ini.ReadBool(kFileView, QStringLiteral("Preview"), false))
        Act_Preview->trigger();

    FTreeWidth = ini.ReadInteger(kTreeView, QStringLiteral("Width"), FTreeWidth);

    QHeaderView* streamHeader = StreamListView->header();
    for (int column = 0; column < streamHeader->count(); ++column) {
        streamHeader->resizeSection(column, ini.ReadInteger(kStreamView, ColWidthKey(column),
                                                            streamHeader->sectionSize(column)));
    }
    FStreamListHeight = ini.ReadInteger(kStreamView, QStringLiteral("Height"), FStreamListHeight);

    // Keys "0" to "15" are read in order and missing ones are skipped, so gaps close up: keys "0"
    // and "3" give a two-entry list.
    for (int i = 0; i < kDownloadPlaceCount; ++i) {
        const QString name = QString::number(i);
        if (ini.ValueExists(kDownloadPlace, name))
            DownloadPlaceList << ini.ReadString(kDownloadPlace, name, QString());
    }
    AddDownloadPlace(QString());

    ReadExtOptionFields();
    // The pane sizes read above are applied only here, after all of them are read.
    ApplyPaneSizes();
}

void TExplorerForm::SavePositionInfo() {
    TIniFile ini(ZumoFs->IniFileName());

    // Full screen is saved as maximised. A minimised window writes no state or bounds, so the
    // values from before stay, and state 0 is never written here.
    if (isMaximized() || isFullScreen()) {
        ini.WriteInteger(kExplorerForm, QStringLiteral("State"), 2);
    } else if (!isMinimized()) {
        const QRect bounds = geometry();
        ini.WriteInteger(kExplorerForm, QStringLiteral("State"), 1);
        // Without a real place (Wayland) the one kept from an X11 session stays.
        if (WindowSystemTellsPlaces()) {
            ini.WriteInteger(kExplorerForm, QStringLiteral("Top"), bounds.y());
            ini.WriteInteger(kExplorerForm, QStringLiteral("Left"), bounds.x());
        }
        ini.WriteInteger(kExplorerForm, QStringLiteral("Width"), bounds.width());
        ini.WriteInteger(kExplorerForm, QStringLiteral("Height"), bounds.height());
    }

    // Written as a setting code, the inverse of the mapping used when loading.
    ini.WriteInteger(kFileView, QStringLiteral("Sort"), SortTypeToSettingCode(FSortType));
    const QHeaderView* fileHeader = FileListView->header();
    for (int column = 0; column < TFileListModel::colCount; ++column)
        ini.WriteInteger(kFileView, ColWidthKey(column), fileHeader->sectionSize(column));
    // Saved from the pane's actual visibility, not from the action.
    ini.WriteBool(kFileView, QStringLiteral("Preview"), !PreviewPanel->isHidden());
    ini.WriteInteger(kFileView, QStringLiteral("PreviewWidth"), PreviewWidth());

    ini.WriteInteger(kTreeView, QStringLiteral("Width"), TreeWidth());
    ini.WriteInteger(kStreamView, QStringLiteral("Height"), StreamListHeight());
    // The first column takes the remaining width; its width is not kept.
    const QHeaderView* streamHeader = StreamListView->header();
    for (int column = 1; column < streamHeader->count(); ++column) {
        const int width = streamHeader->sectionSize(column);
        // A zero width skips the key, so the width kept before stays.
        if (width > 0)
            ini.WriteInteger(kStreamView, ColWidthKey(column), width);
    }

    // The section is erased first so places beyond the current count don't linger; the entries are
    // then written as keys "0" to n-1, and loading reads back at most 16 of them.
    ini.EraseSection(kDownloadPlace);
    for (qsizetype i = DownloadPlaceList.size() - 1; i >= 0; --i)
        ini.WriteString(kDownloadPlace, QString::number(i), DownloadPlaceList.at(i));

    // Every write above reaches the settings file through this one call at the end.
    ini.UpdateFile();
}
