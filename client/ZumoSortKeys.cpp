#include "client/ZumoSortKeys.h"

#include "client/Halves.h"
#include "common/TextUtils.h"

#include <iterator>

namespace {

// The extension with its dot; empty when there is no dot after the last backslash or colon.
QString ExtensionOf(const QString& AName) {
    const qsizetype dot = AName.lastIndexOf(u'.');
    const qsizetype delim = std::max(AName.lastIndexOf(u'\\'), AName.lastIndexOf(u':'));
    return (dot < 0 || dot < delim) ? QString() : AName.mid(dot);
}

std::vector<TZumoItemKeys> KeysOf(const TZumoItemList& AList, size_t AFrom, size_t ATo,
                                  TZumoSortKeyKind AKind) {
    std::vector<TZumoItemKeys> keys;
    keys.reserve(ATo - AFrom);
    for (size_t i = AFrom; i < ATo; ++i) {
        if (const TZumoItem* item = AList[i].get())
            keys.push_back(MakeItemKeys(*item, AKind));
    }
    return keys;
}

} // namespace

std::optional<TZumoSortKeyKind> SortKeyKindOf(TZumoSortType ASortType, bool ALogicalSort) {
    if (ASortType == psNone)
        return std::nullopt;
    return TZumoSortKeyKind{ALogicalSort, ASortType == psType || ASortType == psTypeDesc};
}

TZumoItemKeys MakeItemKeys(const TZumoItem& AItem, TZumoSortKeyKind AKind) {
    const QString& name = AItem.ItemName;
    return TZumoItemKeys{&AItem, name, AKind.Logical ? LogicalSortKey(name) : LocaleSortKey(name),
                         AKind.WithExts ? std::optional(LocaleSortKey(ExtensionOf(name)))
                                        : std::nullopt};
}

TZumoSortKeys::TZumoSortKeys(const TZumoItemList& AList, TZumoSortKeyKind AKind) : FKind(AKind) {
    std::vector<std::vector<TZumoItemKeys>> halves =
        InHalves<std::vector<TZumoItemKeys>>(AList.size(), 20000, [&](size_t AFrom, size_t ATo) {
            return KeysOf(AList, AFrom, ATo, AKind);
        });
    FKeys = std::move(halves.front());
    if (halves.size() == 2) {
        FKeys.reserve(FKeys.size() + halves.back().size());
        std::move(halves.back().begin(), halves.back().end(), std::back_inserter(FKeys));
    }
}

void TZumoSortKeys::Restart(TZumoSortKeyKind AKind, size_t AReserve) {
    FKind = AKind;
    FStopped = false;
    FKeys.clear();
    FKeys.shrink_to_fit();
    FKeys.reserve(AReserve);
}

void TZumoSortKeys::Append(TZumoSortKeys* APage) {
    if (FStopped || !APage || !(APage->FKind == FKind)) {
        FStopped = true;
        return;
    }
    if (FKeys.empty() && FKeys.capacity() <= APage->FKeys.size()) {
        FKeys = std::move(APage->FKeys);
        return;
    }
    std::move(APage->FKeys.begin(), APage->FKeys.end(), std::back_inserter(FKeys));
    APage->FKeys.clear();
}

const TZumoItemKeys* TZumoSortKeys::Find(size_t AIndex, const TZumoItem* AItem) const {
    if (AIndex >= FKeys.size() || !FKeys[AIndex].Serves(AItem))
        return nullptr;
    return &FKeys[AIndex];
}
