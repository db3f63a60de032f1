#pragma once
// The collation keys of a sort, as bytes, made for items ahead of it: a listing's pages are keyed
// on the threads that read them, while later pages are still on their way, and the sort after
// the last page only compares bytes. The keys lie side by side in a few large blocks, not one
// heap block each.
#include "client/ZumoItemList.h"

#include <memory>
#include <optional>
#include <vector>

// Which keys a sort compares: the names' (logical or locale collation), and by type the
// extensions' too.
struct TZumoSortKeyKind {
    bool Logical = false;
    bool WithExts = false;
    bool operator==(const TZumoSortKeyKind&) const = default;
};

// The kind SortZumoItemList(.., ASortType, ALogicalSort) compares; none for psNone.
std::optional<TZumoSortKeyKind> SortKeyKindOf(TZumoSortType ASortType, bool ALogicalSort);

// One item's keys (compared with strcmp) and the name they were made of: they serve the item only
// while its name is still that text (held here, so that no later text can take its place in
// memory).
struct TZumoItemKeys {
    const TZumoItem* Item;
    QString Name;
    const char* NameKey;
    const char* ExtKey; // by type only, else null

    bool Serves(const TZumoItem* AItem) const {
        return AItem == Item && AItem->ItemName.constData() == Name.constData() &&
               AItem->ItemName.size() == Name.size();
    }
};

// The keys of a list's items that are not null, in the list's order.
class TZumoSortKeys {
public:
    explicit TZumoSortKeys(TZumoSortKeyKind AKind = {}) : FKind(AKind) {}
    // The keys of AList's items; a large list is keyed in two halves, one on a thread of its own.
    TZumoSortKeys(const TZumoItemList& AList, TZumoSortKeyKind AKind);

    // The keys of an item, made here: their bytes stay in place while the keys are held.
    struct TKeyBytes {
        const char* Name;
        const char* Ext; // by type only, else null
    };
    TKeyBytes MakeKeys(const TZumoItem& AItem);
    // Makes the keys of AItem and holds them after those held, to be found again.
    void Add(const TZumoItem& AItem);

    // Starts the keys of a new list: none yet, the pages to come of kind AKind.
    void Restart(TZumoSortKeyKind AKind, size_t AReserve);
    // Appends the keys of the list's next items, taken from APage. Keys of another kind, or none
    // (null), leave the keys of every later item to the sort.
    void Append(TZumoSortKeys* APage);
    void Clear() { Restart({}, 0); }

    TZumoSortKeyKind Kind() const { return FKind; }
    size_t Count() const { return FKeys.size(); }
    // The keys of the AIndex-th item that is not null, when they serve AItem.
    const TZumoItemKeys* Find(size_t AIndex, const TZumoItem* AItem) const;

private:
    const char* KeyOf(const QString& AText, bool ALogical);

    TZumoSortKeyKind FKind;
    bool FStopped = false;
    size_t FReserve = 0; // room for the keys of the list's pages, taken with the first
    std::vector<TZumoItemKeys> FKeys;
    std::vector<std::unique_ptr<char[]>> FBlocks;
    char* FFree = nullptr; // the room left in the last block
    size_t FFreeSize = 0;
};
