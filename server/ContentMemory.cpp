#include "server/ContentMemory.h"

namespace zumoserver {

void ContentMemory::sync(const Version& version) {
    if (version == version_)
        return;
    access_.clear();
    items_.clear();
    version_ = version;
}

std::string ContentMemory::accessKey(const std::string& tokenHash, const std::string& deviceId,
                                     const std::string& serviceId) {
    // Ids hold no slash; the token hash is hex.
    std::string key;
    key.reserve(tokenHash.size() + deviceId.size() + serviceId.size() + 2);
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
    if (access_.size() >= kLimit)
        access_.clear();
    const std::string key = accessKey(tokenHash, deviceId, access.service.id);
    access_.insert_or_assign(key, std::move(access));
}

const Item* ContentMemory::item(const std::string& serviceId, int64_t id) const {
    const auto found = items_.find(itemKey(serviceId, id));
    return found == items_.end() ? nullptr : &found->second;
}

void ContentMemory::keepItem(const Item& item) {
    if (items_.size() >= kLimit)
        items_.clear();
    items_.insert_or_assign(itemKey(item.serviceId, item.id), item);
}

} // namespace zumoserver
