/*
 * Stores owned copies of remote items and indexes them by a composed, case-folded name, all under
 * one mutex; Namesakes looks up that key, keeps only the entries SameItemName accepts and returns
 * copies of them.
 */
#include "transfer/ZumoFolderIndex.h"

#include "common/TextUtils.h"

namespace zumotransfer {

QString TRemoteFolderIndex::Key(const QString& AName) {
    return UnicodeCompositionStr(AName).toCaseFolded();
}

void TRemoteFolderIndex::Add(const TZumoItem& AItem) {
    auto copy = std::make_unique<TZumoItem>(AItem);
    const std::lock_guard lock(FMutex);
    // The raw pointer stays valid after the move below, because moving the unique_ptr leaves the
    // item itself where it is.
    FByName.insert(Key(copy->ItemName), copy.get());
    FItems.push_back(std::move(copy));
}

std::vector<TZumoItem> TRemoteFolderIndex::Namesakes(const QString& AName) const {
    std::vector<TZumoItem> found;
    const QString key = Key(AName);
    const std::lock_guard lock(FMutex);
    for (auto it = FByName.constFind(key); it != FByName.cend() && it.key() == key; ++it)
        if (SameItemName(it.value()->ItemName, AName))
            found.push_back(*it.value());
    return found;
}

} // namespace zumotransfer
