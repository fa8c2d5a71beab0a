#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

TEST(ListSortTest, SortOrdersAnyListAndLeavesAnOrderedOneAlone) {
    auto atLeast = [](const Item& a, const Item& b) { return a.first >= b.first; };
    std::mt19937 random(7);
    // Sizes around the gap thresholds, with many equal values.
    for (int size : {0, 1, 2, 3, 4, 9, 31, 100, 257}) {
        CListSort<Item> list;
        std::vector<float> values;
        for (int i = 0; i < size; ++i) {
            values.push_back(static_cast<float>(random() % 20));
            list.AddTail({values.back(), 'x'});
        }
        list.Sort(atLeast);
        std::sort(values.begin(), values.end(), std::greater<>());
        std::vector<float> sorted;
        for (const Item& i : list) sorted.push_back(i.first);
        EXPECT_EQ(sorted, values) << size;
    }
    // In order already, equal elements keep their places.
    CListSort<Item> ordered(atLeast);
    for (Item i : {Item{5, 'a'}, Item{5, 'b'}, Item{1, 'c'}}) ordered.AddTail(i);
    ordered.Sort();
    EXPECT_EQ(Labels(ordered), (std::vector<char>{'a', 'b', 'c'}));
    // A test that is false for equals must not sort for ever.
    CListSort<Item> strict;
    for (Item i : {Item{1, 'a'}, Item{1, 'b'}, Item{3, 'c'}}) strict.AddTail(i);
    strict.Sort([](const Item& a, const Item& b) { return a.first > b.first; });
    EXPECT_EQ(strict.GetHead().second, 'c');
}

}  // namespace
