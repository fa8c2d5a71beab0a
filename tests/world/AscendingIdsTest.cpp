// The world's list of object ids, against an ordered set doing the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "world/AscendingIds.h"

namespace {

std::vector<int> Listed(const CAscendingIds& ids) {
    std::vector<int> out;
    ids.ForEach([&](int id) { out.push_back(id); });
    return out;
}

// Ids come mostly ascending, some lower (a player's block, a load), some go
// and come back; gaps pile up past half the list and are closed.
TEST(AscendingIdsTest, WalksTheSameIdsAsAnOrderedSetThroughInsertsRemovalsAndReturns) {
    CAscendingIds ids;
    std::set<int> model;
    uint32_t state = 12345;
    auto next = [&state](uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % below);
    };
    int top = 0;
    for (int step = 0; step < 5000; ++step) {
        const int kind = next(10);
        int id = 0;
        if (kind < 5) {
            id = ++top;  // the next new id
            ids.Insert(id);
            model.insert(id);
        } else if (kind < 6) {
            id = 1 + next(static_cast<uint32_t>(top + 50));  // any id, maybe held, maybe above all
            ids.Insert(id);
            model.insert(id);
            top = std::max(top, id);
        } else {
            id = 1 + next(static_cast<uint32_t>(top + 1));
            ids.Erase(id);
            model.erase(id);
        }
        ASSERT_EQ(ids.Size(), model.size()) << "step " << step << " id " << id;
        if (step % 97 == 0) ASSERT_EQ(Listed(ids), std::vector<int>(model.begin(), model.end())) << "step " << step;
    }
    EXPECT_EQ(Listed(ids), std::vector<int>(model.begin(), model.end()));

    // Ids not above 0 are never held; Clear empties it.
    ids.Insert(0);
    ids.Insert(-4);
    ids.Erase(-4);
    EXPECT_EQ(ids.Size(), model.size());
    ids.Clear();
    EXPECT_EQ(ids.Size(), 0u);
    EXPECT_TRUE(Listed(ids).empty());
}

}  // namespace
