#include "client/ZumoItemList.h"

#include "common/TextUtils.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <functional>
#include <future>
#include <system_error>
#include <thread>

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

// The extension with its dot; empty when there is no dot after the last backslash or colon.
QString ExtensionOf(const QString& AName) {
    const qsizetype dot = AName.lastIndexOf(u'.');
    const qsizetype delim = std::max(AName.lastIndexOf(u'\\'), AName.lastIndexOf(u':'));
    return (dot < 0 || dot < delim) ? QString() : AName.mid(dot);
}

template <typename T> int Cmp(const T& a, const T& b) {
    return (a > b) - (a < b);
}

// The collation keys of a sort, made once per item; they stay in place while the entries that
// point to them are sorted (a key has no cheap move: each copy counts references).
struct SortKeys {
    bool WithExts = false; // by type
    std::vector<QCollatorSortKey> Names;
    std::vector<QCollatorSortKey> Exts;
};

// What a comparison looks at, worked out once per item and held in the entry itself: the sort
// then never runs the collator on a comparison, nor reaches into the items (scattered over the
// heap, each a cache miss). Entries are plain values, moved as bytes.
struct SortEntry {
    const QCollatorSortKey* name;
    const QCollatorSortKey* ext; // by type only
    qint64 number;               // size (by size) or time in milliseconds (by date)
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
    auto names = [&] { return A.name->compare(*B.name); };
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
        main = A.ext->compare(*B.ext);
        break;
    case psTypeDesc:
        main = B.ext->compare(*A.ext);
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

// Makes an item's entry, its keys added to AKeys.
using TMakeEntry = std::function<SortEntry(TZumoItem*, SortKeys& AKeys)>;

// The entries of AItems[AFrom, ATo), sorted, their keys in AKeys: keys made and sorted by one
// thread.
std::vector<SortEntry> SortedEntries(const std::vector<TZumoItem*>& AItems, size_t AFrom,
                                     size_t ATo, const TMakeEntry& AMake, const TEntryLess& ALess,
                                     SortKeys& AKeys) {
    std::vector<SortEntry> entries;
    entries.reserve(ATo - AFrom);
    // Room for every key first, so that none moves once an entry points to it.
    AKeys.Names.reserve(ATo - AFrom);
    if (AKeys.WithExts)
        AKeys.Exts.reserve(ATo - AFrom);
    for (size_t i = AFrom; i < ATo; ++i)
        entries.push_back(AMake(AItems[i], AKeys));
    std::stable_sort(entries.begin(), entries.end(), ALess);
    return entries;
}

// AItems in sorted order. A large list is done in two halves, the second on a thread of its own,
// and the halves merged (the first half's entry first on a tie, as one stable sort has it): the
// collator's work, most of a sort by name, then takes half the time.
void SortItems(std::vector<TZumoItem*>& AItems, bool AWithExts, const TMakeEntry& AMake,
               const TEntryLess& ALess) {
    constexpr size_t kHalvesFrom = 20000;
    const size_t count = AItems.size();
    const size_t half = count / 2;
    SortKeys firstKeys{AWithExts, {}, {}};
    SortKeys secondKeys{AWithExts, {}, {}};
    std::future<std::vector<SortEntry>> other;
    if (count >= kHalvesFrom && std::thread::hardware_concurrency() > 1) {
        try {
            other = std::async(std::launch::async, [&] {
                return SortedEntries(AItems, half, count, AMake, ALess, secondKeys);
            });
        } catch (const std::system_error&) {
            // No thread to be had: one sort on this one.
        }
    }
    if (!other.valid()) {
        const std::vector<SortEntry> entries =
            SortedEntries(AItems, 0, count, AMake, ALess, firstKeys);
        for (size_t i = 0; i < count; ++i)
            AItems[i] = entries[i].item;
        return;
    }
    std::vector<SortEntry> first;
    {
        // The other half reads this frame's items: it is waited for whatever happens here.
        struct TWaitAtExit {
            std::future<std::vector<SortEntry>>& Future;
            ~TWaitAtExit() { Future.wait(); }
        } waitForOther{other};
        first = SortedEntries(AItems, 0, half, AMake, ALess, firstKeys);
    }
    const std::vector<SortEntry> second = other.get();
    auto a = first.begin();
    auto b = second.begin();
    for (TZumoItem*& item : AItems)
        item =
            (b == second.end() || (a != first.end() && !ALess(*b, *a))) ? (a++)->item : (b++)->item;
}

} // namespace

void SortZumoItemList(TZumoItemList& AList, TZumoSortType ASortType, bool ALogicalSort) {
    if (ASortType == psNone || AList.size() < 2)
        return;
    const bool byType = ASortType == psType || ASortType == psTypeDesc;
    const bool bySize = ASortType == psSize || ASortType == psSizeDesc;
    const bool byCreate = ASortType == psCreateDate || ASortType == psCreateDateDesc;
    const bool byDate = byCreate || ASortType == psDate || ASortType == psDateDesc;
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
    const TMakeEntry make = [&](TZumoItem* AItem, SortKeys& AKeys) {
        const QString& name = AItem->ItemName;
        AKeys.Names.push_back(ALogicalSort ? LogicalSortKey(name) : LocaleSortKey(name));
        if (byType)
            AKeys.Exts.push_back(LocaleSortKey(ExtensionOf(name)));
        return SortEntry{&AKeys.Names.back(), byType ? &AKeys.Exts.back() : nullptr,
                         bySize   ? AItem->Size
                         : byDate ? DateTimeToMSecs(byCreate ? AItem->CTime : AItem->MTime)
                                  : 0,
                         AItem, AItem->ItemType};
    };
    SortItems(items, byType, make, TEntryLess{ASortType});
    for (auto& item : AList)
        (void)item.release(); // each is in items
    size_t at = 0;
    for (TZumoItem* item : items)
        AList[at++].reset(item);
    for (size_t i = 0; i < nulls; ++i)
        AList[at++].reset();
}
