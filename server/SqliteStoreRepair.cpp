// Finding items that no folder walk reaches, at start: a loop in the parent chain (a move into
// an item's own subtree, refused now, could make one) or a missing parent. Each such group is
// put back at the top level of its service, so that its contents can be seen and removed.
#include "server/SqliteStore.h"
#include "server/TreeRepair.h"

namespace zumoserver {

std::string SqliteStore::freeTopLevelNameLocked(const std::string& serviceId,
                                                const std::string& name) {
    for (int n = 0;; ++n) {
        std::string candidate = recoveredName(name, n);
        if (!findChildLocked(serviceId, 0, candidate))
            return candidate;
    }
}

std::vector<std::string> SqliteStore::repairTree() {
    std::lock_guard lock(mutex_);
    SqliteTransaction tx(db_);
    // Everything a walk down from the top levels and from detached copy roots reaches.
    auto st = db_.prepare(
        "WITH RECURSIVE reached(id, service_id) AS (SELECT id, service_id FROM items WHERE "
        "parent_id <= 0 UNION SELECT i.id, i.service_id FROM items i JOIN reached r ON "
        "i.service_id = r.service_id AND i.parent_id = r.id) SELECT id, service_id, parent_id, "
        "name FROM items WHERE id NOT IN (SELECT id FROM reached)");
    std::unordered_map<int64_t, StrayItem> strays;
    while (st.step())
        strays[st.columnInt(0)] = StrayItem{st.columnText(1), st.columnInt(2), st.columnText(3)};

    std::vector<std::string> report;
    auto move = db_.prepare("UPDATE items SET parent_id = 0, name = ?1 WHERE id = ?2");
    for (int64_t id : strayGroupTops(strays)) {
        const StrayItem& item = strays.at(id);
        const std::string name = freeTopLevelNameLocked(item.serviceId, item.name);
        move.reset();
        move.bind(1, name).bind(2, id).run();
        report.push_back(repairReport(id, item.serviceId, name));
    }
    tx.commit();
    return report;
}

} // namespace zumoserver
