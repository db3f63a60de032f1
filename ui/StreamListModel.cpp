/*
 * Keeps the stream list's rows in a vector and presents them to views as a flat table. Each row
 * owns its worker and holds texts, a picture index, a tooltip and retry state, all set from
 * outside. Every setter compares before storing and emits dataChanged only on a real change, for
 * the role it touched. All removal goes through DisposeWorker, which cancels a waiting or live
 * worker and gives a live one a bounded wait. It destroys the worker only after views have been
 * told the rows are gone.
 */
#include "ui/StreamListModel.h"

#include "transfer/ZumoTransferQueue.h"

namespace {

// After cancelling a worker at work, how long the GUI thread gives it to end by itself before
// its destruction waits for the rest.
constexpr unsigned long kCancelWaitMs = 500;

} // namespace

TStreamListModel::TStreamListModel(QObject* AParent)
    : QAbstractTableModel(AParent), FTitles{QStringLiteral("Name"),
                                            QStringLiteral("Source"),
                                            QStringLiteral("Destination"),
                                            QStringLiteral("Connection"),
                                            QStringLiteral("Size"),
                                            QStringLiteral("Time/Rate"),
                                            QStringLiteral("State")},
      FClock([] { return Now(); }) {}

TStreamListModel::~TStreamListModel() {
    // With a predicate that picks every row, the whole list goes in a single removal before the
    // workers are disposed.
    DeleteRowsIf([](int) { return true; });
}

int TStreamListModel::AddRow(std::unique_ptr<TZumoUpDownThread> AWorker, const QString& AName,
                             const QString& ASource, const QString& ADestination, int AImageIndex) {
    // The new row's index is the count before insertion; beginInsertRows and endInsertRows bracket
    // the push_back so views never see a count that disagrees with the rows.
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    TRow added;
    added.Worker = std::move(AWorker);
    added.Texts[colName] = AName;
    added.Texts[colSource] = ASource;
    added.Texts[colDestination] = ADestination;
    added.ImageIndex = AImageIndex;
    FRows.push_back(std::move(added));
    endInsertRows();
    return row;
}

void TStreamListModel::SetText(int ARow, int AColumn, const QString& AText) {
    QString& text = FRows[size_t(ARow)].Texts[size_t(AColumn)];
    if (text == AText)
        return;
    text = AText;
    const QModelIndex cell = index(ARow, AColumn);
    Q_EMIT dataChanged(cell, cell, {Qt::DisplayRole});
}

void TStreamListModel::SetImageIndex(int ARow, int AIndex) {
    int& image = FRows[size_t(ARow)].ImageIndex;
    if (image == AIndex)
        return;
    image = AIndex;
    const QModelIndex cell = index(ARow, colName);
    Q_EMIT dataChanged(cell, cell, {Qt::DecorationRole});
}

void TStreamListModel::SetToolTip(int ARow, const QString& AText) {
    QString& tip = FRows[size_t(ARow)].ToolTip;
    if (tip == AText)
        return;
    tip = AText;
    // The tooltip belongs to every cell of the row, so the change covers all columns.
    Q_EMIT dataChanged(index(ARow, 0), index(ARow, ColumnCount - 1), {Qt::ToolTipRole});
}

bool TStreamListModel::Stopped(int ARow) const {
    const TZumoUpDownThread& worker = *Worker(ARow);
    // A row counts as stopped only while live; a held row whose worker is already over is not
    // stopped.
    return IsLiveStreamState(worker.State()) && (Held(ARow) || worker.Paused());
}

bool TStreamListModel::Finished(int ARow) const {
    return zumotransfer::WorkerOver(*Worker(ARow));
}

void TStreamListModel::ReplaceWorker(int ARow, std::unique_ptr<TZumoUpDownThread> AWorker,
                                     bool AAutomatic) {
    TRow& row = FRows[size_t(ARow)];
    // The old worker is taken out first and disposed last, after the row already holds its new
    // worker and cleared texts, so any wait happens on a row that is already consistent.
    std::unique_ptr<TZumoUpDownThread> old = std::move(row.Worker);
    row.Worker = std::move(AWorker);
    // Example: two automatic retries in a row give 1, then 2; a retry the user asks for sets the
    // count back to 0.
    row.AutoRetries = AAutomatic ? row.AutoRetries + 1 : 0;
    row.RetryAt = 0;
    // Only the columns from colConnection on are cleared; name, source and destination stay.
    for (int column = colConnection; column < ColumnCount; ++column)
        SetText(ARow, column, QString());
    SetToolTip(ARow, QString());
    DisposeWorker(std::move(old));
}

void TStreamListModel::Reorder(const std::vector<int>& AOrder) {
    // A list of the wrong length is ignored, and no layout signal is emitted.
    if (AOrder.size() != FRows.size())
        return;
    Q_EMIT layoutAboutToBeChanged();
    std::vector<int> newRowOf(AOrder.size());
    std::vector<TRow> rows;
    rows.reserve(FRows.size());
    // newRowOf is the inverse of AOrder: for AOrder {2, 0, 1}, old row 2 becomes row 0, old row 0
    // becomes row 1, so newRowOf is {1, 2, 0}.
    for (size_t at = 0; at < AOrder.size(); ++at) {
        newRowOf[size_t(AOrder[at])] = int(at);
        rows.push_back(std::move(FRows[size_t(AOrder[at])]));
    }
    FRows = std::move(rows);
    // Persistent indexes, such as a view's selection, still hold old row numbers here and are
    // moved to the new ones before layoutChanged.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << this->index(newRowOf[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

void TStreamListModel::DisposeWorker(std::unique_ptr<TZumoUpDownThread> AWorker) {
    const TZumoStreamState state = AWorker->State();
    // A waiting worker is cancelled without a wait, and a live one gets up to kCancelWaitMs to end
    // by itself; a worker in any other state is destroyed at once.
    if (state == ptWait) {
        AWorker->Cancel();
    } else if (IsLiveStreamState(state)) {
        AWorker->Cancel();
        AWorker->wait(kCancelWaitMs);
    }
    AWorker.reset();
}

void TStreamListModel::DeleteRow(int ARow) {
    beginRemoveRows(QModelIndex(), ARow, ARow);
    // The worker is moved out before erase so it outlives the row, and it is disposed only after
    // endRemoveRows, so views are updated before any wait.
    std::unique_ptr<TZumoUpDownThread> worker = std::move(FRows[size_t(ARow)].Worker);
    FRows.erase(FRows.begin() + ARow);
    endRemoveRows();
    DisposeWorker(std::move(worker));
}

// Runs of neighbouring rows leave the list in one step each, so that clearing thousands of rows
// does not shift the rest once per row.
void TStreamListModel::DeleteRowsIf(const std::function<bool(int ARow)>& APredicate) {
    // Rows are scanned from the end, so removing a run at and after first leaves unchanged every
    // lower index the predicate is still asked about; the row just below a run may be asked twice.
    for (int last = Count() - 1; last >= 0; --last) {
        if (!APredicate(last))
            continue;
        // Example: with six rows and rows 2 to 4 picked, last is 4 and first walks back to 2, all
        // three go in one removal, and the scan resumes at row 1.
        int first = last;
        while (first > 0 && APredicate(first - 1))
            --first;
        std::vector<std::unique_ptr<TZumoUpDownThread>> workers;
        beginRemoveRows(QModelIndex(), first, last);
        for (int row = last; row >= first; --row)
            workers.push_back(std::move(FRows[size_t(row)].Worker));
        FRows.erase(FRows.begin() + first, FRows.begin() + last + 1);
        endRemoveRows();
        for (auto& worker : workers)
            DisposeWorker(std::move(worker));
        last = first;
    }
}

std::vector<TServerTransferRecord> TStreamListModel::WorkingServerTransfers() const {
    std::vector<TServerTransferRecord> records;
    for (auto it = FRows.crbegin(); it != FRows.crend(); ++it) {
        const TZumoUpDownThread& worker = *it->Worker;
        if (worker.StreamType() != psTransfer || worker.State() != ptWork)
            continue;
        TServerTransferRecord record;
        // Each item is copied into a new object, so a record does not point into the worker; a
        // missing item leaves its pointer null.
        if (worker.TransferSourceItem())
            record.SrcItem = std::make_unique<TZumoItem>(*worker.TransferSourceItem());
        if (worker.TransferDestItem())
            record.DestItem = std::make_unique<TZumoItem>(*worker.TransferDestItem());
        record.ProgressId = worker.TransferProgressId();
        record.Move = worker.TransferMove();
        records.push_back(std::move(record));
    }
    return records;
}

int TStreamListModel::RunningRowCount() const {
    int count = 0;
    for (int row = 0; row < Count(); ++row) {
        const TZumoUpDownThread& worker = *Worker(row);
        // Server-side transfers are left out of the count, and so are held or paused rows.
        if (worker.StreamType() != psTransfer && IsLiveStreamState(worker.State()) && !Stopped(row))
            ++count;
    }
    return count;
}

void TStreamListModel::CancelUnfinishedRows() {
    for (int row = Count() - 1; row >= 0; --row) {
        if (IsLiveStreamState(Worker(row)->State()) && !Stopped(row))
            Worker(row)->Cancel();
    }
}

void TStreamListModel::EndMonitoringServerTransfers() {
    for (TRow& row : FRows) {
        // Only live server-side transfers are told to stop being followed; every other row is left
        // untouched.
        if (row.Worker->StreamType() == psTransfer && IsLiveStreamState(row.Worker->State()))
            row.Worker->EndMonitoring();
    }
}

int TStreamListModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : Count();
}

int TStreamListModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : ColumnCount;
}

QVariant TStreamListModel::data(const QModelIndex& AIndex, int ARole) const {
    // Indexes outside the rows or columns give an empty value.
    if (!AIndex.isValid() || AIndex.row() >= Count() || AIndex.column() >= ColumnCount)
        return {};
    const TRow& row = FRows[size_t(AIndex.row())];
    switch (ARole) {
    case Qt::DisplayRole:
        return row.Texts[size_t(AIndex.column())];
    case Qt::DecorationRole:
        // Only the name column shows a picture, and only for an index inside FImages; the empty
        // icon at index 6 is returned as it is.
        if (AIndex.column() == colName && row.ImageIndex >= 0 && row.ImageIndex < FImages.size())
            return FImages.at(row.ImageIndex);
        return {};
    case Qt::TextAlignmentRole:
        // Connection, size, time/rate and state are right-aligned, in the cells and in the header
        // alike.
        if (AIndex.column() >= colConnection)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ToolTipRole:
        // An empty tooltip is returned as an invalid value, so no tooltip appears.
        return row.ToolTip.isEmpty() ? QVariant() : QVariant(row.ToolTip);
    default:
        return {};
    }
}

QVariant TStreamListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= ColumnCount)
        return {};
    if (ARole == Qt::DisplayRole)
        return FTitles[size_t(ASection)];
    if (ARole == Qt::TextAlignmentRole && ASection >= colConnection)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

bool TStreamListModel::setHeaderData(int ASection, Qt::Orientation AOrientation,
                                     const QVariant& AValue, int ARole) {
    // Only in-range horizontal titles set with the display or edit role are accepted; anything
    // else returns false and changes nothing.
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= ColumnCount ||
        (ARole != Qt::DisplayRole && ARole != Qt::EditRole))
        return false;
    FTitles[size_t(ASection)] = AValue.toString();
    Q_EMIT headerDataChanged(Qt::Horizontal, ASection, ASection);
    return true;
}
