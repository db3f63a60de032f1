#pragma once
// The file list's data: a virtual table over the window's item list. The view holds only a row
// count; row i shows item i of the list, formatted only when the view draws it, so folders with
// many thousands of entries open without building anything per row. Rows beyond the items held
// (a listing whose later pages have not arrived yet) stay empty.
#include "client/ZumoItemList.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QIcon>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTimer>
#include <climits>
#include <functional>
#include <vector>

class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colName, colSize, colModifyTime, colCreateTime, colCount };
    // A row's cut mark (bool): the row is drawn dimmed (see TCutMarkDelegate).
    static constexpr int CutMarkRole = Qt::UserRole + 1;
    // The picture of a row (the window's icon list decides).
    using TIconOf = std::function<QIcon(int ARow, const TZumoItem& AItem)>;

    explicit TFileListModel(const TZumoItemList& AItems, QObject* AParent = nullptr);

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;
    bool setHeaderData(int ASection, Qt::Orientation AOrientation, const QVariant& AValue,
                       int ARole = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override;

    // The number of rows the view shows, whatever the number of items held.
    int RowCount() const { return FRowCount; }
    void SetRowCount(int ACount);
    // Takes away the row of an item that is going: ARemoveItem takes the item out of the list
    // while the view knows of the removal, so the rows below move up with their selection.
    void RemoveRow(int ARow, const std::function<void()>& ARemoveItem);
    // The number of items the listing says will come.
    void SetExpectedCount(int ACount) { FExpected = ACount; }
    // A listing is on its way: the rows are incomplete until it says how many items come.
    void ExpectListing();
    // Rows for the items held, as a listing's pages arrive: at once for the first page and the
    // last, between them at most every few tenths of a second, the pages of the meantime in one
    // insert (the view lays out all its rows after every insert). Rows kept beyond the items
    // held go at once.
    void ShowArrivedRows();
    // All rows are there: every item the listing announced has arrived and has its row.
    bool IsComplete() const { return FRowCount == FItems.Count() && FItems.Count() >= FExpected; }
    // The item of a row, or null beyond the items held.
    const TZumoItem* ItemAt(int ARow) const;
    // Draws rows again after their items changed (appended, replaced or re-sorted).
    void RowsChanged(int AFirst, int ALast);

    // The cut marks of the rows: they belong to the rows, not to the items, and go with a row.
    bool CutMark(int ARow) const;
    void SetCutMark(int ARow, bool ACut);
    void ClearCutMarks();

    // Added to the items' service times to show local times.
    void SetTimeZoneBias(double ABias) { FTimeZoneBias = ABias; }
    void SetIconProvider(TIconOf AIconOf) { FIconOf = std::move(AIconOf); }

    // A column's text for an item, as the list shows it.
    QString ColumnText(const TZumoItem& AItem, int AColumn) const;

private:
    QString LocalTimeText(TDateTime ATime) const;

    const TZumoItemList& FItems;
    int FRowCount = 0;
    std::vector<bool> FCutMarks; // one per row

    int FExpected = 0;
    QElapsedTimer FRowsShown; // since rows were last added for arrived items
    QTimer FRowsLater;
    double FTimeZoneBias = 0;
    TIconOf FIconOf;
    QStringList FTitles;
};

// Draws the rows of a view as usual, those with a cut mark dimmed: icon and text at half strength,
// as file managers show items that a paste will move.
class TCutMarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption,
               const QModelIndex& AIndex) const override;
};
