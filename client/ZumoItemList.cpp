#include "client/ZumoItemList.h"

#include "client/Halves.h"
#include "client/ZumoSortKeys.h"
#include "common/TextUtils.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

TZumoItemList::TZumoItemList(const TZumoItemList& AZumoItemList)
    : std::vector<std::unique_ptr<TZumoItem>>() {
    AddList(AZumoItemList);
}

void TZumoItemList::TakeList(TZumoItemList& AZumoItemList) {
    insert(end(), std::make_move_iterator(AZumoItemList.begin()),
           std::make_move_iterator(AZumoItemList.end()));
    AZumoItemList.clear();
}

int TZumoItemList::AddCopy(const TZumoItem* AZumoItem) {
    push_back(AZumoItem ? std::make_unique<TZumoItem>(*AZumoItem) : nullptr);
    return Count() - 1;
}

int TZumoItemList::Add(std::unique_ptr<TZumoItem> AZumoItem) {
    push_back(std::move(AZumoItem));
    return Count() - 1;
}

void TZumoItemList::InsertCopy(int AIndex, const TZumoItem* AZumoItem) {
    insert(begin() + AIndex, AZumoItem ? std::make_unique<TZumoItem>(*AZumoItem) : nullptr);
}

void TZumoItemList::AddList(const TZumoItemList& AZumoItemList) {
    reserve(size() + AZumoItemList.size());
    for (const auto& item : AZumoItemList)
        AddCopy(item.get());
}

bool TZumoItemList::FindItem(const TZumoItem* AFindItem, int& varIndex) const {
    for (int i = 0; i < Count(); ++i)
        if (SameZumoItem(Items(i), AFindItem)) {
            varIndex = i;
            return true;
        }
    return false;
}

namespace {

QChar AsciiUpper(QChar c) {
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

bool StartsWithChar(const TZumoItem* AItem, QChar AChar) {
    return AItem && !AItem->ItemName.isEmpty() && AsciiUpper(AItem->ItemName[0]) == AChar;
}

} // namespace

bool TZumoItemList::FindName(const QString& AItemName, int& varIndex) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i) && SameItemName(Items(i)->ItemName, AItemName)) {
            varIndex = i;
            return true;
        }
    return false;
}

bool TZumoItemList::FindItemFromInitialChar(QChar AChar, int& varIndex, int AStartIndex) const {
    for (int i = std::max(AStartIndex, 0); i < Count(); ++i)
        if (StartsWithChar(Items(i), AChar)) {
            varIndex = i;
            return true;
        }
    return false;
}

bool TZumoItemList::FindItemFromInitialCharReverse(QChar AChar, int& varIndex,
                                                   int AStartIndex) const {
    const int start = (AStartIndex < 0 || AStartIndex >= Count()) ? Count() - 1 : AStartIndex;
    for (int i = start; i >= 0; --i)
        if (StartsWithChar(Items(i), AChar)) {
            varIndex = i;
            return true;
        }
    return false;
}

int CompText(const QString& A, const QString& B, bool ALogical) {
    return ALogical ? CompareLogicalText(A, B) : CompareLocaleText(A, B);
}

namespace {

template <typename T> int Cmp(const T& a, const T& b) {
    return (a > b) - (a < b);
}

// The collation keys a sort makes itself, once per item, for the items that came without.
using SortKeys = TZumoSortKeys;

// What a comparison looks at, worked out once per item and held in the entry itself: the sort
// then never runs the collator on a comparison, nor reaches into the items (scattered over the
// heap, each a cache miss). Entries are plain values, moved as bytes.
struct SortEntry {
    const char* name; // collation keys, compared as bytes
    const char* ext;  // by type only
    qint64 number;    // size (by size) or time in milliseconds (by date)
    TZumoItem* item;
    TZumoItemType type;
};

int FolderRule(TZumoItemType A, TZumoItemType B) {
    if (A == piDirectory && B == piFile)
        return -1;
    if (A == piFile && B == piDirectory)
        return 1;
    return 0;
}

int CompareEntries(const SortEntry& A, const SortEntry& B, TZumoSortType ASortType) {
    auto names = [&] { return std::strcmp(A.name, B.name); };
    if (ASortType == psSize || ASortType == psSizeDesc) {
        const bool aFile = A.type == piFile;
        const bool bFile = B.type == piFile;
        if (aFile && bFile)
            return ASortType == psSize ? Cmp(A.number, B.number) : Cmp(B.number, A.number);
        if (!aFile && !bFile)
            return names();
        return FolderRule(A.type, B.type);
    }
    if (A.type != B.type)
        return FolderRule(A.type, B.type);
    int main = 0;
    switch (ASortType) {
    case psName:
        return names();
    case psNameDesc:
        return -names();
    case psDate:
    case psCreateDate:
        main = Cmp(A.number, B.number);
        break;
    case psDateDesc:
    case psCreateDateDesc:
        main = Cmp(B.number, A.number);
        break;
    case psType:
        main = std::strcmp(A.ext, B.ext);
        break;
    case psTypeDesc:
        main = std::strcmp(B.ext, A.ext);
        break;
    default:
        break;
    }
    return main != 0 ? main : names();
}

// A merge sort's order: the folder rule treats some pairs of different kinds as equal, which is
// not a strict weak order, and a merge sort stays within bounds whatever the comparison says.
struct TEntryLess {
    TZumoSortType SortType;
    bool operator()(const SortEntry& a, const SortEntry& b) const {
        return CompareEntries(a, b, SortType) < 0;
    }
};

// Puts runs that do not overlap in the order of their first entries, each as it is: when each
// run's last entry comes before the next one's first, all of one run comes before all of the
// next, as a stable sort has it. Only for folders and files, whose order is a strict weak one.
// False, with nothing moved, when the runs overlap (or tie) or other kinds are among them.
bool PutRunsInOrder(std::vector<SortEntry>& AEntries, const std::vector<size_t>& ABounds,
                    const TEntryLess& ALess) {
    for (const SortEntry& entry : AEntries)
        if (entry.type != piDirectory && entry.type != piFile)
            return false;
    std::vector<size_t> runs(ABounds.size() - 1);
    std::iota(runs.begin(), runs.end(), size_t(0));
    std::sort(runs.begin(), runs.end(), [&](size_t A, size_t B) {
        return ALess(AEntries[ABounds[A]], AEntries[ABounds[B]]);
    });
    for (size_t k = 1; k < runs.size(); ++k)
        if (!ALess(AEntries[ABounds[runs[k - 1] + 1] - 1], AEntries[ABounds[runs[k]]]))
            return false;
    std::vector<SortEntry> placed;
    placed.reserve(AEntries.size());
    for (const size_t run : runs)
        placed.insert(placed.end(), AEntries.begin() + qsizetype(ABounds[run]),
                      AEntries.begin() + qsizetype(ABounds[run + 1]));
    AEntries = std::move(placed);
    return true;
}

// A stable sort of AEntries that takes the runs already in order as they are. Services list
// folders by name, so a listing often comes in order, or as pages each in order (a large folder's
// pages arrive in any order): runs apart from each other are put in order, others merged pairwise,
// where a merge sort would still compare every entry on each of its many more levels. Entries
// without such runs (more than kMaxRuns) are sorted anew.
void SortByRuns(std::vector<SortEntry>& AEntries, const TEntryLess& ALess) {
    constexpr size_t kMaxRuns = 1024;
    std::vector<size_t> bounds{0};
    for (size_t i = 1; i < AEntries.size() && bounds.size() <= kMaxRuns; ++i)
        if (ALess(AEntries[i], AEntries[i - 1]))
            bounds.push_back(i);
    if (bounds.size() > kMaxRuns) {
        std::stable_sort(AEntries.begin(), AEntries.end(), ALess);
        return;
    }
    bounds.push_back(AEntries.size());
    if (bounds.size() > 2 && PutRunsInOrder(AEntries, bounds, ALess))
        return;
    // Each round merges runs 0 and 1, 2 and 3, ...: the earlier run's entry first on a tie.
    while (bounds.size() > 2) {
        std::vector<size_t> merged{0};
        for (size_t k = 0; k + 1 < bounds.size(); k += 2) {
            if (k + 2 < bounds.size()) {
                const auto begin = AEntries.begin();
                std::inplace_merge(begin + qsizetype(bounds[k]), begin + qsizetype(bounds[k + 1]),
                                   begin + qsizetype(bounds[k + 2]), ALess);
                merged.push_back(bounds[k + 2]);
            } else {
                merged.push_back(bounds[k + 1]);
            }
        }
        bounds = std::move(merged);
    }
}

// Makes the entry of the AIndex-th item, its keys added to AKeys when they must be made.
using TMakeEntry = std::function<SortEntry(size_t AIndex, SortKeys& AKeys)>;

// The entries of the items [AFrom, ATo), sorted, the keys made for them in AKeys: keys made and
// sorted by one thread.
std::vector<SortEntry> SortedEntries(size_t AFrom, size_t ATo, const TMakeEntry& AMake,
                                     const TEntryLess& ALess, SortKeys& AKeys) {
    std::vector<SortEntry> entries;
    entries.reserve(ATo - AFrom);
    for (size_t i = AFrom; i < ATo; ++i)
        entries.push_back(AMake(i, AKeys));
    SortByRuns(entries, ALess);
    return entries;
}

// AItems in sorted order. A large list is done in two halves, the second on a thread of its own,
// and the halves merged (the first half's entry first on a tie, as one stable sort has it).
void SortItems(std::vector<TZumoItem*>& AItems, TZumoSortKeyKind AKind, const TMakeEntry& AMake,
               const TEntryLess& ALess) {
    SortKeys keys[2] = {SortKeys(AKind), SortKeys(AKind)};
    const std::vector<std::vector<SortEntry>> halves =
        InHalves<std::vector<SortEntry>>(AItems.size(), 20000, [&](size_t AFrom, size_t ATo) {
            return SortedEntries(AFrom, ATo, AMake, ALess, keys[AFrom == 0 ? 0 : 1]);
        });
    const std::vector<SortEntry>& first = halves.front();
    if (halves.size() == 1) {
        for (size_t i = 0; i < first.size(); ++i)
            AItems[i] = first[i].item;
        return;
    }
    const std::vector<SortEntry>& second = halves.back();
    auto a = first.begin();
    auto b = second.begin();
    for (TZumoItem*& item : AItems)
        item =
            (b == second.end() || (a != first.end() && !ALess(*b, *a))) ? (a++)->item : (b++)->item;
}

// Whether AItems are in order already by the keys made ahead alone: every item a folder or a
// file with its keys made ahead, none coming before the one ahead of it. Among folders and files
// the order is a strict weak one, so a stable sort would leave them as they are; other kinds are
// taken as equal to all by the folder rule, so a list with them is always sorted. One pass, no
// room taken: a listing the service sent in order costs no sort.
template <typename TEntryOf>
bool InOrderAlready(const std::vector<TZumoItem*>& AItems, const TZumoSortKeys& AKeys,
                    const TEntryOf& AEntryOf, const TEntryLess& ALess) {
    SortEntry previous{};
    for (size_t i = 0; i < AItems.size(); ++i) {
        TZumoItem* item = AItems[i];
        const TZumoItemKeys* ready = AKeys.Find(i, item);
        if (!ready || (item->ItemType != piDirectory && item->ItemType != piFile))
            return false;
        const SortEntry entry =
            AEntryOf(item, TZumoSortKeys::TKeyBytes{ready->NameKey, ready->ExtKey});
        if (i > 0 && ALess(entry, previous))
            return false;
        previous = entry;
    }
    return true;
}

} // namespace

void SortZumoItemList(TZumoItemList& AList, TZumoSortType ASortType, bool ALogicalSort,
                      const TZumoSortKeys* AKeys) {
    const std::optional<TZumoSortKeyKind> kind = SortKeyKindOf(ASortType, ALogicalSort);
    if (!kind || AList.size() < 2)
        return;
    const bool bySize = ASortType == psSize || ASortType == psSizeDesc;
    const bool byCreate = ASortType == psCreateDate || ASortType == psCreateDateDesc;
    const bool byDate = byCreate || ASortType == psDate || ASortType == psDateDesc;
    // Keys made ahead serve when they are of this sort's kind and of the items they meet.
    const TZumoSortKeys* readyKeys = AKeys && AKeys->Kind() == *kind ? AKeys : nullptr;
    // The list keeps owning the items until the order is known; nulls go to the end.
    std::vector<TZumoItem*> items;
    items.reserve(AList.size());
    size_t nulls = 0;
    for (const auto& item : AList) {
        if (item)
            items.push_back(item.get());
        else
            ++nulls;
    }
    const auto entryOf = [&](TZumoItem* AItem, const TZumoSortKeys::TKeyBytes& AKeyBytes) {
        return SortEntry{AKeyBytes.Name, AKeyBytes.Ext,
                         bySize   ? AItem->Size
                         : byDate ? DateTimeToMSecs(byCreate ? AItem->CTime : AItem->MTime)
                                  : 0,
                         AItem, AItem->ItemType};
    };
    const TMakeEntry make = [&](size_t AIndex, SortKeys& AKeys) {
        TZumoItem* item = items[AIndex];
        const TZumoItemKeys* ready = readyKeys ? readyKeys->Find(AIndex, item) : nullptr;
        return entryOf(item, ready ? TZumoSortKeys::TKeyBytes{ready->NameKey, ready->ExtKey}
                                   : AKeys.MakeKeys(*item));
    };
    const TEntryLess less{ASortType};
    if (!readyKeys || !InOrderAlready(items, *readyKeys, entryOf, less))
        SortItems(items, *kind, make, less);
    for (auto& item : AList)
        (void)item.release(); // each is in items
    size_t at = 0;
    for (TZumoItem* item : items)
        AList[at++].reset(item);
    for (size_t i = 0; i < nulls; ++i)
        AList[at++].reset();
}
