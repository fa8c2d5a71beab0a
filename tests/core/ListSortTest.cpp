#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/ListSort.h"

namespace {

using Item = std::pair<float, char>;  // (value, label)

std::vector<char> Labels(const CListSort<Item>& list) {
    std::vector<char> out;
    for (const Item& i : list) out.push_back(i.second);
    return out;
}

TEST(ListSortTest, LargestFirstKeepsEqualsInInsertionOrder) {
    // An element may precede another when its value is at least the other's.
    CListSort<Item> list([](const Item& a, const Item& b) { return a.first >= b.first; });
    for (Item i : {Item{2, 'a'}, Item{5, 'b'}, Item{2, 'c'}, Item{9, 'd'}, Item{5, 'e'}, Item{1, 'f'}})
        list.AddSorted(i);
    EXPECT_EQ(Labels(list), (std::vector<char>{'d', 'b', 'e', 'a', 'c', 'f'}));

    CListSort<Item> plain;  // no test: insertion order
    plain.AddSorted({3, 'x'});
    plain.AddSorted({7, 'y'});
    EXPECT_EQ(Labels(plain), (std::vector<char>{'x', 'y'}));
}

}  // namespace
