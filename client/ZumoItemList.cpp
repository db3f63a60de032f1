#include "client/ZumoItemList.h"

#include "common/TextUtils.h"

#include <QCollatorSortKey>
#include <algorithm>
#include <functional>
#include <future>
#include <optional>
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

// Sort keys worked out once per item, so that sorting many items does not run the collator on
// every comparison.
struct SortEntry {
    const TZumoItem* item;
    std::optional<QCollatorSortKey> name;
    std::optional<QCollatorSortKey> ext;
    qint64 msecs = 0;
};

int FolderRule(const TZumoItem& A, const TZumoItem& B) {
    if (A.ItemType == piDirectory && B.ItemType == piFile)
        return -1;
    if (A.ItemType == piFile && B.ItemType == piDirectory)
        return 1;
    return 0;
}

int CompareEntries(const SortEntry& A, const SortEntry& B, TZumoSortType ASortType) {
    const TZumoItem& a = *A.item;
    const TZumoItem& b = *B.item;
    auto names = [&] { return A.name->compare(*B.name); };
    if (ASortType == psNone)
        return 0;
    if (ASortType == psSize || ASortType == psSizeDesc) {
        const bool aFile = a.ItemType == piFile;
        const bool bFile = b.ItemType == piFile;
        if (aFile && bFile)
            return ASortType == psSize ? Cmp(a.Size, b.Size) : Cmp(b.Size, a.Size);
        if (!aFile && !bFile)
            return names();
        return FolderRule(a, b);
    }
    if (a.ItemType != b.ItemType)
        return FolderRule(a, b);
    int main = 0;
    switch (ASortType) {
    case psName:
        return names();
    case psNameDesc:
        return -names();
    case psDate:
    case psCreateDate:
        main = Cmp(A.msecs, B.msecs);
        break;
    case psDateDesc:
    case psCreateDateDesc:
        main = Cmp(B.msecs, A.msecs);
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

// Keys made and entries sorted by AKeyAndSort over [from, to). A large list is done in two halves,
// the second on a thread of its own, and the halves merged: the collator's work, most of a sort
// by name, then takes half the time.
void SortInHalves(std::vector<SortEntry>& AEntries,
                  const std::function<void(size_t, size_t)>& AKeyAndSort,
                  const std::function<bool(const SortEntry&, const SortEntry&)>& ALess) {
    constexpr size_t kHalvesFrom = 20000;
    const size_t count = AEntries.size();
    const size_t half = count / 2;
    std::future<void> other;
    if (count >= kHalvesFrom && std::thread::hardware_concurrency() > 1) {
        try {
            other = std::async(std::launch::async, [&] { AKeyAndSort(half, count); });
        } catch (const std::system_error&) {
            // No thread to be had: one sort on this one.
        }
    }
    if (!other.valid()) {
        AKeyAndSort(0, count);
        return;
    }
    {
        // The other half works on this frame's entries: it is waited for whatever happens here.
        struct TWaitAtExit {
            std::future<void>& Future;
            ~TWaitAtExit() { Future.wait(); }
        } waitForOther{other};
        AKeyAndSort(0, half);
    }
    other.get();
    std::inplace_merge(AEntries.begin(), AEntries.begin() + qsizetype(half), AEntries.end(), ALess);
}

} // namespace

void SortZumoItemList(TZumoItemList& AList, TZumoSortType ASortType, bool ALogicalSort) {
    if (ASortType == psNone || AList.size() < 2)
        return;
    const bool byType = ASortType == psType || ASortType == psTypeDesc;
    const bool byCreate = ASortType == psCreateDate || ASortType == psCreateDateDesc;
    std::vector<SortEntry> entries;
    entries.reserve(AList.size());
    std::vector<std::unique_ptr<TZumoItem>> nulls;
    for (auto& item : AList) {
        if (!item)
            nulls.push_back(nullptr); // kept, at the end
        else
            entries.push_back(SortEntry{item.release(), std::nullopt, std::nullopt, 0});
    }
    // A merge sort: the folder rule treats some pairs of different kinds as equal, which is not
    // a strict weak order, and a merge sort stays within bounds whatever the comparison says.
    const auto less = [ASortType](const SortEntry& a, const SortEntry& b) {
        return CompareEntries(a, b, ASortType) < 0;
    };
    const auto keyAndSort = [&](size_t AFrom, size_t ATo) {
        for (size_t i = AFrom; i < ATo; ++i) {
            SortEntry& e = entries[i];
            e.name =
                ALogicalSort ? LogicalSortKey(e.item->ItemName) : LocaleSortKey(e.item->ItemName);
            if (byType)
                e.ext = LocaleSortKey(ExtensionOf(e.item->ItemName));
            e.msecs = DateTimeToMSecs(byCreate ? e.item->CTime : e.item->MTime);
        }
        std::stable_sort(entries.begin() + qsizetype(AFrom), entries.begin() + qsizetype(ATo),
                         less);
    };
    SortInHalves(entries, keyAndSort, less);
    size_t at = 0;
    for (SortEntry& e : entries)
        AList[at++].reset(const_cast<TZumoItem*>(e.item));
    for (auto& n : nulls)
        AList[at++] = std::move(n);
}
