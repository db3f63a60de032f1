/*
 * Holds one opener pointer atomically so threads can set and read it; OpenDocument returns false
 * until one is set.
 */
#include "transfer/DocumentOpener.h"

#include <atomic>

namespace {
std::atomic<TDocumentOpener> GOpener{nullptr};
} // namespace

void SetDocumentOpener(TDocumentOpener AOpener) {
    GOpener.store(AOpener);
}

bool OpenDocument(const QString& APath) {
    const TDocumentOpener opener = GOpener.load();
    if (!opener)
        return false;
    opener(APath);
    return true;
}
