/*
 * Keeps store rows and small bodies while the store stays at one version, under the store's lock.
 * sync clears both maps and bumps the generation when the version differs; carryOver keeps entries
 * but still bumps it. Each map starts again once it reaches kLimit, and bodyBytes_ totals the kept
 * bodies so keepBody can stop at the byte limit.
 */
#include "server/ContentMemory.h"

namespace zumoserver {

void ContentMemory::sync(const Version& version) {
    // An unchanged version leaves the generation as it is, so what was read at it stays current.
    if (version == version_)
        return;
    access_.clear();
    clearItems();
    version_ = version;
    ++generation_;
}

void ContentMemory::carryOver(const Version& version) {
    version_ = version;
    ++generation_;
}

void ContentMemory::dropItem(const std::string& serviceId, int64_t id) {
    const auto found = items_.find(itemKey(serviceId, id));
    if (found == items_.end())
        return;
    // The total drops with the item's body, so bodyBytes_ counts only bodies still kept.
    if (found->second.body)
        bodyBytes_ -= found->second.body->size();
    items_.erase(found);
}

void ContentMemory::clearItems() {
    items_.clear();
    bodyBytes_ = 0;
}

std::string ContentMemory::accessKey(const std::string& tokenHash, const std::string& deviceId,
                                     const std::string& serviceId) {
    // Ids hold no slash; the token hash is hex.
    std::string key;
    key.reserve(tokenHash.size() + deviceId.size() + serviceId.size() + 2);
    // For example, hash "ab", device "d1" and service "s" give "ab/d1/s"; slash-free parts keep
    // keys from colliding.
    key.append(tokenHash).append(1, '/').append(deviceId).append(1, '/').append(serviceId);
    return key;
}

std::string ContentMemory::itemKey(const std::string& serviceId, int64_t id) {
    return serviceId + '/' + std::to_string(id);
}

const ContentMemory::Access* ContentMemory::access(const std::string& tokenHash,
                                                   const std::string& deviceId,
                                                   const std::string& serviceId) const {
    const auto found = access_.find(accessKey(tokenHash, deviceId, serviceId));
    return found == access_.end() ? nullptr : &found->second;
}

void ContentMemory::keepAccess(const std::string& tokenHash, const std::string& deviceId,
                               Access access) {
    // At the limit the whole map is dropped rather than one entry.
    if (access_.size() >= kLimit)
        access_.clear();
    const std::string key = accessKey(tokenHash, deviceId, access.service.id);
    access_.insert_or_assign(key, std::move(access));
}

const ContentMemory::KeptItem* ContentMemory::item(const std::string& serviceId, int64_t id) const {
    const auto found = items_.find(itemKey(serviceId, id));
    return found == items_.end() ? nullptr : &found->second;
}

void ContentMemory::keepItem(const Item& item) {
    // clearItems rather than items_.clear(), so that bodyBytes_ is reset to zero too.
    if (items_.size() >= kLimit)
        clearItems();
    auto& kept = items_[itemKey(item.serviceId, item.id)];
    // A replaced row loses its old body, and that body's bytes leave the total first.
    if (kept.body)
        bodyBytes_ -= kept.body->size();
    kept = KeptItem{item, nullptr};
}

void ContentMemory::keepBody(const std::string& serviceId, int64_t id,
                             std::shared_ptr<const std::string> body) {
    const auto found = items_.find(itemKey(serviceId, id));
    // Only an item already kept takes a body, and nothing changes when the body is over kBodyLimit
    // or would take the total past kBodyBytesLimit.
    if (found == items_.end() || !body || body->size() > kBodyLimit ||
        bodyBytes_ + body->size() > kBodyBytesLimit)
        return;
    auto& kept = found->second.body;
    if (kept)
        bodyBytes_ -= kept->size();
    bodyBytes_ += body->size();
    kept = std::move(body);
}

} // namespace zumoserver
