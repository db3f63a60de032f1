/*
 * Add extends the last run when ARow follows it, else starts a new one. Selection turns each run
 * into one range across all columns.
 */
#include "ui/RowSelection.h"

void TRowSelection::Add(int ARow) {
    ++FCount;
    if (!FRuns.isEmpty() && FRuns.last().second + 1 == ARow)
        FRuns.last().second = ARow;
    else
        FRuns.append({ARow, ARow});
}

QItemSelection TRowSelection::Selection() const {
    QItemSelection selection;
    const int lastColumn = FModel.columnCount() - 1;
    for (const auto& [first, last] : FRuns)
        selection.select(FModel.index(first, 0), FModel.index(last, lastColumn));
    return selection;
}
