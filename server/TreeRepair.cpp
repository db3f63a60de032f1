/*
 * Finds where each group of stray items begins by following parent links inside the stray map
 * only, and builds the name and the report line for a group that is moved back to the top level.
 */
#include "server/TreeRepair.h"

#include <unordered_set>

namespace zumoserver {

std::vector<int64_t> strayGroupTops(const std::unordered_map<int64_t, StrayItem>& strays) {
    std::vector<int64_t> tops;
    std::unordered_set<int64_t> settled;
    for (const auto& [start, unused] : strays) {
        std::unordered_set<int64_t> path;
        int64_t id = start;
        // Items are marked settled across all walks, so each item is visited once; a walk that
        // reaches an item an earlier walk settled adds no top, because that group's top is already
        // recorded. The order of tops follows the map's iteration order.
        while (!settled.count(id)) {
            settled.insert(id);
            path.insert(id);
            const StrayItem& item = strays.at(id);
            const auto parent = strays.find(item.parentId);
            if (parent == strays.end() || parent->second.serviceId != item.serviceId) {
                tops.push_back(id);
                break;
            }
            // A parent already on this walk's path means a loop, and the loop is cut at that
            // parent. For example, for 5→6→5 starting at 5, the top is 5.
            if (path.count(parent->first)) {
                tops.push_back(parent->first);
                break;
            }
            id = parent->first;
        }
    }
    return tops;
}

std::string recoveredName(const std::string& name, int n) {
    if (n == 0)
        return name;
    const std::string suffix = n == 1 ? " (recovered)" : " (recovered " + std::to_string(n) + ")";
    std::string candidate = name + suffix;
    // The size is counted in bytes, and only the suffix is kept for long names: for n 2 the result
    // is "recovered (recovered 2)".
    if (candidate.size() > 255)
        candidate = "recovered" + suffix;
    return candidate;
}

std::string repairReport(int64_t id, const std::string& serviceId, const std::string& name) {
    return "item " + std::to_string(id) + " of service " + serviceId +
           " was cut off from its folders; it is now \"" + name + "\" at the top level";
}

} // namespace zumoserver
