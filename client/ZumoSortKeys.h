#pragma once
// The collation keys of a sort, made for items ahead of it: a listing's pages are keyed on the
// threads that read them, while later pages are still on their way, and the sort after the last
// page only compares bytes.
#include "client/ZumoItemList.h"

#include <QCollatorSortKey>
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

// One item's keys and the name they were made of: they serve the item only while its name is
// still that text (held here, so that no later text can take its place in memory).
struct TZumoItemKeys {
    const TZumoItem* Item;
    QString Name;
    QCollatorSortKey NameKey;
    std::optional<QCollatorSortKey> ExtKey; // by type only

    bool Serves(const TZumoItem* AItem) const {
        return AItem == Item && AItem->ItemName.constData() == Name.constData() &&
               AItem->ItemName.size() == Name.size();
    }
};

TZumoItemKeys MakeItemKeys(const TZumoItem& AItem, TZumoSortKeyKind AKind);

// The keys of a list's items that are not null, in the list's order.
class TZumoSortKeys {
public:
    TZumoSortKeys() = default;
    // The keys of AList's items; a large list is keyed in two halves, one on a thread of its own.
    TZumoSortKeys(const TZumoItemList& AList, TZumoSortKeyKind AKind);

    // Starts the keys of a new list: none yet, the pages to come of kind AKind.
    void Restart(TZumoSortKeyKind AKind, size_t AReserve);
    // Appends the keys of the list's next items. Keys of another kind, or none (null), leave the
    // keys of every later item to the sort.
    void Append(TZumoSortKeys* APage);
    void Clear() { Restart({}, 0); }

    TZumoSortKeyKind Kind() const { return FKind; }
    size_t Count() const { return FKeys.size(); }
    // The keys of the AIndex-th item that is not null, when they serve AItem.
    const TZumoItemKeys* Find(size_t AIndex, const TZumoItem* AItem) const;

private:
    TZumoSortKeyKind FKind;
    bool FStopped = false;
    std::vector<TZumoItemKeys> FKeys;
};
