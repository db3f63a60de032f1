#pragma once
// The owning list in which remote items travel; it only ever takes copies. Entries may be null.
#include "client/ZumoItem.h"

#include <memory>
#include <vector>

enum TZumoSortType : std::uint8_t {
    psNone,
    psName,
    psNameDesc,
    psDate,
    psDateDesc,
    psType,
    psTypeDesc,
    psSize,
    psSizeDesc,
    psCreateDate,
    psCreateDateDesc
};

class TZumoItemList : public std::vector<std::unique_ptr<TZumoItem>> {
public:
    TZumoItemList() = default;
    // A list of copies of another list's items, in order.
    explicit TZumoItemList(const TZumoItemList& AZumoItemList);
    TZumoItemList& operator=(const TZumoItemList&) = delete;
    TZumoItemList(TZumoItemList&&) = default;
    TZumoItemList& operator=(TZumoItemList&&) = default;

    int Count() const { return int(size()); }
    TZumoItem* Items(int AIndex) const { return at(size_t(AIndex)).get(); }

    int AddCopy(const TZumoItem* AZumoItem);
    // Takes over an item made by the caller.
    int Add(std::unique_ptr<TZumoItem> AZumoItem);
    void InsertCopy(int AIndex, const TZumoItem* AZumoItem);
    void AddList(const TZumoItemList& AZumoItemList);
    // Appends the items of AZumoItemList themselves, which is left empty.
    void TakeList(TZumoItemList& AZumoItemList);
    void Delete(int AIndex) { erase(begin() + AIndex); }

    bool FindItem(const TZumoItem* AFindItem, int& varIndex) const;
    // The first item whose name names the same item as AItemName (SameItemName).
    bool FindName(const QString& AItemName, int& varIndex) const;
    bool FindItemFromInitialChar(QChar AChar, int& varIndex, int AStartIndex) const;
    // A negative AStartIndex starts at the last index.
    bool FindItemFromInitialCharReverse(QChar AChar, int& varIndex, int AStartIndex) const;
};

class TZumoSortKeys;
// AKeys: the collation keys made for the items ahead of the sort, if any (see ZumoSortKeys.h);
// those of another kind or of other items are left aside. The order is the same either way.
void SortZumoItemList(TZumoItemList& AList, TZumoSortType ASortType, bool ALogicalSort,
                      const TZumoSortKeys* AKeys = nullptr);
// Logical (natural) order with ALogical, else case-insensitive locale order.
int CompText(const QString& A, const QString& B, bool ALogical);
