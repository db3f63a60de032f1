/*
 * Keeps the view's row count apart from the item list it reads, so rows exist only as far as
 * SetRowCount, ShowArrivedRows and RemoveRow have announced them to the view, and cells are
 * formatted from the item at that index only when asked. While a listing arrives, ExpectListing
 * marks the rows incomplete, SetExpectedCount gives the count to wait for, and ShowArrivedRows
 * batches inserts using an elapsed timer and a single-shot timer. Cut marks live in a vector that
 * is resized or erased inside every row insert or removal, so it always has one entry per row.
 * TCutMarkDelegate reads CutMarkRole and paints those rows at half opacity.
 */
#include "ui/FileListModel.h"

#include "common/DateTime.h"
#include "common/SizeFormat.h"
#include "common/widgets/IniResource.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>

namespace {

// How often rows are added while a listing's pages arrive.
constexpr int kArrivedRowsEvery = 200;

} // namespace

// FItems is held by reference, so the item list must outlive the model; the titles follow the
// TColumn order.
TFileListModel::TFileListModel(const TZumoItemList& AItems, QObject* AParent)
    : QAbstractTableModel(AParent),
      FItems(AItems), FTitles{QStringLiteral("Name"), QStringLiteral("Size"),
                              QStringLiteral("Modify Time"), QStringLiteral("Create Time")} {
    FRowsLater.setSingleShot(true);
    // Fires once the batching interval has run out; restarting FRowsShown begins the next
    // interval.
    connect(&FRowsLater, &QTimer::timeout, this, [this] {
        // Only ever more rows: the items may have gone meanwhile (another folder's listing).
        if (FItems.Count() > FRowCount) {
            SetRowCount(FItems.Count());
            FRowsShown.start();
        }
    });
}

int TFileListModel::rowCount(const QModelIndex& AParent) const {
    // A flat table: any valid parent has no rows or columns below it.
    return AParent.isValid() ? 0 : FRowCount;
}

int TFileListModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : colCount;
}

const TZumoItem* TFileListModel::ItemAt(int ARow) const {
    // Rows kept beyond the items held get null here, so their cells stay empty.
    if (ARow < 0 || ARow >= FItems.Count())
        return nullptr;
    return FItems.Items(ARow);
}

QString TFileListModel::LocalTimeText(TDateTime ATime) const {
    return ShortDateTime(ATime + FTimeZoneBias, 0, true, QStringLiteral("h:nn"),
                         QStringLiteral("m/dd hh:nn"), QStringLiteral("yyyy/mm/dd hh:nn"));
}

QString TFileListModel::ColumnText(const TZumoItem& AItem, int AColumn) const {
    if (AColumn == colName)
        return AItem.ItemName;
    switch (AItem.ItemType) {
    case piDevice:
        return AColumn == colSize ? QStringLiteral("<DEVICE>") : QString();
    case piService:
        if (AColumn != colSize)
            return {};
        // Used space is total minus free: a total of 100 with 40 free shows 60 before the slash
        // and 100 after it.
        return KByte(AItem.TotalSpace - AItem.FreeSpace, true, true, false) + u'/' +
               KByte(AItem.TotalSpace, true, true, false);
    case piDirectory:
    case piFile:
        if (AColumn == colSize) {
            return AItem.ItemType == piDirectory ? QStringLiteral("<DIR>")
                                                 : KByte(AItem.Size, false, false, false);
        }
        // The only column left is the create time, which shows CTime.
        return LocalTimeText(AColumn == colModifyTime ? AItem.MTime : AItem.CTime);
    case piNone:
        return AColumn == colSize ? QStringLiteral("<NONE>") : QString();
    }
    return {};
}

QVariant TFileListModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid())
        return {};
    const int column = AIndex.column();
    // Alignment and the cut mark are answered before the item lookup, so rows without an item
    // still align and dim.
    if (ARole == Qt::TextAlignmentRole) {
        return column == colName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                 : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (ARole == CutMarkRole)
        return CutMark(AIndex.row());
    const TZumoItem* item = ItemAt(AIndex.row());
    if (!item)
        return {};
    switch (ARole) {
    case Qt::DisplayRole:
        return ColumnText(*item, column);
    case Qt::DecorationRole:
        // Only the name column has an icon, and only when a provider is set and the item has a
        // type.
        if (column == colName && FIconOf && item->ItemType != piNone)
            return FIconOf(AIndex.row(), *item);
        return {};
    // An offline device reads greyed, and says why when pointed at.
    case Qt::ForegroundRole:
        if (item->ItemType == piDevice && !item->Online)
            return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::ToolTipRole:
        if (item->ItemType == piDevice && !item->Online)
            return IniResourceString(QStringLiteral("StatusBar"), QStringLiteral("DeviceOffline"));
        return {};
    default:
        return {};
    }
}

QVariant TFileListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= colCount)
        return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
    if (ARole == Qt::DisplayRole)
        return FTitles.at(ASection);
    if (ARole == Qt::TextAlignmentRole) {
        return ASection == colName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

bool TFileListModel::setHeaderData(int ASection, Qt::Orientation AOrientation,
                                   const QVariant& AValue, int ARole) {
    // Only display or edit titles of existing horizontal sections can be changed; anything else is
    // refused.
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= colCount ||
        (ARole != Qt::DisplayRole && ARole != Qt::EditRole))
        return false;
    FTitles[ASection] = AValue.toString();
    Q_EMIT headerDataChanged(AOrientation, ASection, ASection);
    return true;
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid())
        return Qt::NoItemFlags;
    // No editable flag, so the view never starts editing a cell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TFileListModel::SetRowCount(int ACount) {
    // A negative count becomes 0. Going from 10 rows to 4 removes rows 4 to 9; going from 4 to 10
    // appends rows 4 to 9. The marks are resized between begin and end, so they match the row
    // count whenever the view asks.
    ACount = qMax(0, ACount);
    if (ACount < FRowCount) {
        beginRemoveRows(QModelIndex(), ACount, FRowCount - 1);
        FRowCount = ACount;
        FCutMarks.resize(size_t(ACount));
        endRemoveRows();
    } else if (ACount > FRowCount) {
        beginInsertRows(QModelIndex(), FRowCount, ACount - 1);
        FRowCount = ACount;
        FCutMarks.resize(size_t(ACount));
        endInsertRows();
    }
}

void TFileListModel::ExpectListing() {
    // INT_MAX keeps IsComplete false until SetExpectedCount; invalidating FRowsShown lets the
    // first page show at once.
    FExpected = INT_MAX;
    FRowsLater.stop();
    FRowsShown.invalidate();
}

void TFileListModel::ShowArrivedRows() {
    const int count = FItems.Count();
    // Delays only while rows would be added, the announced count has not been reached, and the
    // last insert was under 200 ms ago. If the last insert was 150 ms ago, a 50 ms timer starts;
    // arrivals in the meantime leave it running. Otherwise the rows are set now, shrinking
    // included.
    if (count > FRowCount && count < FExpected && FRowsShown.isValid() &&
        FRowsShown.elapsed() < kArrivedRowsEvery) {
        if (!FRowsLater.isActive())
            FRowsLater.start(int(kArrivedRowsEvery - FRowsShown.elapsed()));
        return;
    }
    FRowsLater.stop();
    if (count > FRowCount)
        FRowsShown.start();
    SetRowCount(count);
}

void TFileListModel::RemoveRow(int ARow, const std::function<void()>& ARemoveItem) {
    if (ARow < 0 || ARow >= FRowCount)
        return;
    beginRemoveRows(QModelIndex(), ARow, ARow);
    // The item goes while the view knows of the removal, and the row count and marks then shrink
    // to match it.
    ARemoveItem();
    --FRowCount;
    FCutMarks.erase(FCutMarks.begin() + ARow);
    // One item fewer to come, or the list would never be complete again.
    FExpected = qMax(0, FExpected - 1);
    endRemoveRows();
}

void TFileListModel::RowsChanged(int AFirst, int ALast) {
    // The range is clamped to existing rows: 5 to 20 with 10 rows becomes 5 to 9; an empty range
    // signals nothing.
    AFirst = qMax(0, AFirst);
    ALast = qMin(ALast, FRowCount - 1);
    if (AFirst > ALast)
        return;
    Q_EMIT dataChanged(index(AFirst, 0), index(ALast, colCount - 1));
}

bool TFileListModel::CutMark(int ARow) const {
    return ARow >= 0 && ARow < FRowCount && FCutMarks[size_t(ARow)];
}

void TFileListModel::SetCutMark(int ARow, bool ACut) {
    // An unchanged mark signals nothing.
    if (ARow < 0 || ARow >= FRowCount || FCutMarks[size_t(ARow)] == ACut)
        return;
    FCutMarks[size_t(ARow)] = ACut;
    Q_EMIT dataChanged(index(ARow, 0), index(ARow, colCount - 1), {CutMarkRole});
}

void TFileListModel::ClearCutMarks() {
    // The signal covers only the first to the last marked row. With marks on rows 3 and 7, the
    // reverse search gives rend minus last = 8, so bottom is 7.
    const auto first = std::find(FCutMarks.begin(), FCutMarks.end(), true);
    if (first == FCutMarks.end())
        return;
    const auto last = std::find(FCutMarks.rbegin(), FCutMarks.rend(), true);
    const int top = int(first - FCutMarks.begin());
    const int bottom = int(FCutMarks.rend() - last) - 1;
    std::fill(FCutMarks.begin(), FCutMarks.end(), false);
    Q_EMIT dataChanged(index(top, 0), index(bottom, colCount - 1), {CutMarkRole});
}

void TCutMarkDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
                             const QModelIndex& AIndex) const {
    // The opacity is set inside save and restore, so it does not carry over to the rows painted
    // after this one.
    if (!AIndex.data(TFileListModel::CutMarkRole).toBool()) {
        QStyledItemDelegate::paint(APainter, AOption, AIndex);
        return;
    }
    APainter->save();
    APainter->setOpacity(0.5);
    QStyledItemDelegate::paint(APainter, AOption, AIndex);
    APainter->restore();
}
