#pragma once
// What every store does to repair its folder tree at start, apart from reading and writing it:
// finding the groups of items that no walk from the top reaches, and naming them anew.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zumoserver {

struct StrayItem {
    std::string serviceId;
    int64_t parentId = 0;
    std::string name;
};

// The top of each group of stray items (by id): where the walk up from an item ends at a
// missing parent, or the item where it comes back to one it passed (a loop, cut there).
std::vector<int64_t> strayGroupTops(const std::unordered_map<int64_t, StrayItem>& strays);

// The `n`th name (from 0: the name itself) tried for a recovered item at the top level.
std::string recoveredName(const std::string& name, int n);

// The line of report for a group put back at the top level.
std::string repairReport(int64_t id, const std::string& serviceId, const std::string& name);

} // namespace zumoserver
