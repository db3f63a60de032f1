/*
 * Builds byte collation keys for a list's items and keeps them for a later sort to find by
 * position. KeyOf writes each key into large shared blocks, opening a new block only when the key
 * does not fit. Pages keyed on other threads are joined with Append after Restart, taking their
 * keys and blocks. A page of another kind stops all later appends until Restart. Find returns keys
 * only while TZumoItemKeys::Serves confirms the item and its name text are unchanged.
 */
#include "client/ZumoSortKeys.h"

#include "client/Halves.h"
#include "common/TextUtils.h"

#include <iterator>

namespace {

// The blocks the key bytes lie in (a name's key takes some 20 to 60 bytes).
constexpr size_t kKeyBlock = 16 * 1024;

// The extension with its dot; empty when there is no dot after the last backslash or colon.
QString ExtensionOf(const QString& AName) {
    const qsizetype dot = AName.lastIndexOf(u'.');
    // The dot must come after the last separator: "a.b\\c" has dot 1 and delim 3, so it has no
    // extension, while "x.tar.gz" gives ".gz".
    const qsizetype delim = std::max(AName.lastIndexOf(u'\\'), AName.lastIndexOf(u':'));
    return (dot < 0 || dot < delim) ? QString() : AName.mid(dot);
}

} // namespace

std::optional<TZumoSortKeyKind> SortKeyKindOf(TZumoSortType ASortType, bool ALogicalSort) {
    if (ASortType == psNone)
        return std::nullopt;
    // Only psType and psTypeDesc compare extensions.
    return TZumoSortKeyKind{ALogicalSort, ASortType == psType || ASortType == psTypeDesc};
}

TZumoSortKeys::TZumoSortKeys(const TZumoItemList& AList, TZumoSortKeyKind AKind) : FKind(AKind) {
    std::vector<TZumoSortKeys> halves =
        InHalves<TZumoSortKeys>(AList.size(), 20000, [&](size_t AFrom, size_t ATo) {
            TZumoSortKeys keys(AKind);
            keys.FKeys.reserve(ATo - AFrom);
            for (size_t i = AFrom; i < ATo; ++i) {
                if (const TZumoItem* item = AList[i].get())
                    keys.Add(*item);
            }
            return keys;
        });
    *this = std::move(halves.front());
    // A second half's keys follow the first's, keeping list order.
    if (halves.size() == 2)
        Append(&halves.back());
}

const char* TZumoSortKeys::KeyOf(const QString& AText, bool ALogical) {
    for (;;) {
        // SortKeyBytes writes into the free room when the key fits and returns the size it needs.
        // With no block yet (null, 0) it only measures.
        const int size = SortKeyBytes(AText, ALogical, FFree, int(FFreeSize));
        if (size_t(size) <= FFreeSize) {
            const char* key = FFree;
            FFree += size;
            FFreeSize -= size_t(size);
            return key;
        }
        // A new block holds at least 16 KiB, or the whole key if it is larger. The old block's
        // leftover room is abandoned, and the loop retries into the new block.
        FFreeSize = std::max(kKeyBlock, size_t(size));
        FBlocks.push_back(std::make_unique<char[]>(FFreeSize));
        FFree = FBlocks.back().get();
    }
}

TZumoSortKeys::TKeyBytes TZumoSortKeys::MakeKeys(const TZumoItem& AItem) {
    const QString& name = AItem.ItemName;
    return {KeyOf(name, FKind.Logical), FKind.WithExts ? KeyOf(ExtensionOf(name), false) : nullptr};
}

void TZumoSortKeys::Add(const TZumoItem& AItem) {
    const TKeyBytes keys = MakeKeys(AItem);
    FKeys.push_back(TZumoItemKeys{&AItem, AItem.ItemName, keys.Name, keys.Ext});
}

void TZumoSortKeys::Restart(TZumoSortKeyKind AKind, size_t AReserve) {
    FKind = AKind;
    FStopped = false;
    FKeys.clear();
    // Releases the old list's memory rather than keeping its capacity.
    FKeys.shrink_to_fit();
    FReserve = AReserve;
    FBlocks.clear();
    FFree = nullptr;
    FFreeSize = 0;
}

void TZumoSortKeys::Append(TZumoSortKeys* APage) {
    // Once stopped, every later page is refused as well, until Restart.
    if (FStopped || !APage || !(APage->FKind == FKind)) {
        FStopped = true;
        return;
    }
    if (FKeys.empty()) {
        FKeys = std::move(APage->FKeys);
        // The first page's vector is taken whole and then grown to FReserve, so later pages append
        // without repeated reallocation.
        FKeys.reserve(FReserve);
    } else {
        std::move(APage->FKeys.begin(), APage->FKeys.end(), std::back_inserter(FKeys));
        APage->FKeys.clear();
    }
    // The page's blocks come along; the room left in them is not used again.
    std::move(APage->FBlocks.begin(), APage->FBlocks.end(), std::back_inserter(FBlocks));
    APage->FBlocks.clear();
    APage->FFree = nullptr;
    APage->FFreeSize = 0;
}

const TZumoItemKeys* TZumoSortKeys::Find(size_t AIndex, const TZumoItem* AItem) const {
    // An out-of-range index, or keys made for another item or for an earlier name, give null.
    if (AIndex >= FKeys.size() || !FKeys[AIndex].Serves(AItem))
        return nullptr;
    return &FKeys[AIndex];
}
