#pragma once
// What a remote folder holds, as far as an upload into it needs to know: read once when the
// upload of a folder tree comes to it (or known empty when the upload made the folder), then
// kept up to date with the items the upload makes there. Asking the service for the whole
// listing before every file made an upload of n files cost n listings of up to n items.
#include "client/ZumoItem.h"

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

namespace zumotransfer {

class TRemoteFolderIndex {
public:
    TRemoteFolderIndex() = default;
    TRemoteFolderIndex(const TRemoteFolderIndex&) = delete;
    TRemoteFolderIndex& operator=(const TRemoteFolderIndex&) = delete;

    // Any thread.
    void Add(const TZumoItem& AItem);
    // Copies of the items named AName, names compared as the service compares them.
    std::vector<TZumoItem> Namesakes(const QString& AName) const;

private:
    static QString Key(const QString& AName);

    mutable std::mutex FMutex;
    std::vector<std::unique_ptr<TZumoItem>> FItems;
    QMultiHash<QString, const TZumoItem*> FByName;
};

} // namespace zumotransfer
