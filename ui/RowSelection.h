#pragma once
// A selection of whole rows of a list model, collected row by row in ascending order; runs of
// neighbouring rows become one range, so that selecting many rows stays cheap.
#include <QAbstractItemModel>
#include <QItemSelection>

class TRowSelection {
public:
    explicit TRowSelection(const QAbstractItemModel& AModel) : FModel(AModel) {}

    // Rows must come in ascending order.
    void Add(int ARow);
    int Count() const { return FCount; }
    QItemSelection Selection() const;

private:
    const QAbstractItemModel& FModel;
    QList<std::pair<int, int>> FRuns; // first and last row of each run
    int FCount = 0;
};
