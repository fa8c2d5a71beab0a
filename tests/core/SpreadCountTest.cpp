// A count changed by many threads at once sums every change.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/SpreadCount.h"

namespace {

TEST(SpreadCountTest, ChangesFromManyThreadsAllCount) {
    // More threads than slots: some share one.
    constexpr int kThreads = 24;
    constexpr int kEach = 20000;
    qel::CSpreadCount count;
    count.Add(5);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&count, t] {
            for (int k = 0; k < kEach; ++k) count.Add(t % 2 == 0 ? 2 : -1);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(count.Get(), 5 + int64_t{kEach} * (kThreads / 2) * (2 - 1));
}

}  // namespace
