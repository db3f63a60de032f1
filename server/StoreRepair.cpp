// Finding items that no folder walk reaches, at start: a loop in the parent chain (a move into
// an item's own subtree, refused now, could make one) or a missing parent. Each such group is
// put back at the top level of its service, so that its contents can be seen and removed.
#include "server/Store.h"

#include <unordered_map>
#include <unordered_set>

namespace zumoserver {

namespace {

struct Stray {
    std::string serviceId;
    int64_t parentId = 0;
    std::string name;
};

} // namespace

std::string Store::freeTopLevelNameLocked(const std::string& serviceId, const std::string& name) {
    if (!findChildLocked(serviceId, 0, name))
        return name;
    for (int n = 1;; ++n) {
        const std::string suffix =
            n == 1 ? " (recovered)" : " (recovered " + std::to_string(n) + ")";
        std::string candidate = name + suffix;
        if (candidate.size() > 255)
            candidate = "recovered" + suffix;
        if (!findChildLocked(serviceId, 0, candidate))
            return candidate;
    }
}

std::vector<std::string> Store::repairTree() {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    // Everything a walk down from the top levels and from detached copy roots reaches.
    auto st = db_.prepare(
        "WITH RECURSIVE reached(id, service_id) AS (SELECT id, service_id FROM items WHERE "
        "parent_id <= 0 UNION SELECT i.id, i.service_id FROM items i JOIN reached r ON "
        "i.service_id = r.service_id AND i.parent_id = r.id) SELECT id, service_id, parent_id, "
        "name FROM items WHERE id NOT IN (SELECT id FROM reached)");
    std::unordered_map<int64_t, Stray> strays;
    while (st.step())
        strays[st.columnInt(0)] = Stray{st.columnText(1), st.columnInt(2), st.columnText(3)};

    // From each stray item up its parents: the walk ends at an item whose parent is missing (the
    // group's top), or comes back to an item it passed (a loop, cut there).
    std::vector<int64_t> tops;
    std::unordered_set<int64_t> settled;
    for (const auto& [start, unused] : strays) {
        std::unordered_set<int64_t> path;
        int64_t id = start;
        while (!settled.count(id)) {
            settled.insert(id);
            path.insert(id);
            const Stray& item = strays.at(id);
            const auto parent = strays.find(item.parentId);
            if (parent == strays.end() || parent->second.serviceId != item.serviceId) {
                tops.push_back(id);
                break;
            }
            if (path.count(parent->first)) {
                tops.push_back(parent->first);
                break;
            }
            id = parent->first;
        }
    }
    std::vector<std::string> report;
    auto move = db_.prepare("UPDATE items SET parent_id = 0, name = ?1 WHERE id = ?2");
    for (int64_t id : tops) {
        const Stray& item = strays.at(id);
        const std::string name = freeTopLevelNameLocked(item.serviceId, item.name);
        move.reset();
        move.bind(1, name).bind(2, id).run();
        report.push_back("item " + std::to_string(id) + " of service " + item.serviceId +
                         " was cut off from its folders; it is now \"" + name +
                         "\" at the top level");
    }
    tx.commit();
    return report;
}

} // namespace zumoserver
