#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <thread>
#include <vector>

#include "core/MillisecondTimer.h"
#include "core/Stopwatch.h"
#include "platform/Clock.h"

TEST(StopwatchTest, DecimalPlacesFollowTheFrequency) {
    struct Case {
        int64_t frequency;
        int places;
    } cases[] = {{3579545, 7}, {1000000000, 9}, {1000, 3}, {1001, 3}, {1024, 4}, {10, 1}, {1, 0}};
    for (const Case& c : cases) EXPECT_EQ(CStopwatch::GetDecimalPlaces(c.frequency), c.places) << c.frequency;
}

TEST(StopwatchTest, SecondsAreTruncatedToTheResolvedDecimals) {
    EXPECT_DOUBLE_EQ(CStopwatch::TicksToSeconds(35795, 3579545), 0.0099998);
    EXPECT_DOUBLE_EQ(CStopwatch::TicksToSeconds(1234567891, 1000000000), 1.234567891);
    EXPECT_DOUBLE_EQ(CStopwatch::TicksToSeconds(1999, 1000), 1.999);
    EXPECT_DOUBLE_EQ(CStopwatch::TicksToSeconds(0, 1000000000), 0.0);
    // From 10^4 s at 1 GHz the value times 10^9 passes 1e13: the plain quotient.
    EXPECT_DOUBLE_EQ(CStopwatch::TicksToSeconds(12345678901234, 1000000000), 12345678901234.0 / 1e9);
}

TEST(StopwatchTest, ResumeAccumulatesAndStartRestarts) {
    CStopwatch watch;
    watch.Start();
    qel::SleepMs(2);
    uint32_t first = watch.Stop();
    watch.Resume();
    qel::SleepMs(2);
    uint32_t second = watch.Stop();
    EXPECT_GT(first, 0u);
    EXPECT_GT(second, 0u);
    EXPECT_EQ(watch.GetTicks(), static_cast<int64_t>(first) + second);
    EXPECT_DOUBLE_EQ(watch.GetSeconds(), CStopwatch::TicksToSeconds(watch.GetTicks(), GetStopwatchFrequency()));

    watch.Start();
    uint32_t alone = watch.Stop();
    EXPECT_EQ(watch.GetTicks(), static_cast<int64_t>(alone));
}

TEST(StopwatchTest, StopAndResumeHandsOnWithoutLosingOrDoublingTime) {
    CStopwatch outer, first, second;
    outer.Start();
    first.Start();
    qel::SleepMs(2);
    const uint32_t firstPart = first.StopAndResume(second);
    qel::SleepMs(2);
    second.Stop();
    outer.Stop();
    EXPECT_EQ(first.GetTicks(), static_cast<int64_t>(firstPart));
    const int64_t twoMs = GetStopwatchFrequency() / 500;
    EXPECT_GE(first.GetTicks(), twoMs);
    EXPECT_GE(second.GetTicks(), twoMs);
    // One read ends the first and starts the second: together they fit in
    // the outer interval.
    EXPECT_LE(first.GetTicks() + second.GetTicks(), outer.GetTicks());

    // The second is a resume: what it held before stays.
    const int64_t held = second.GetTicks();
    first.Resume();
    first.StopAndResume(second);
    second.Stop();
    EXPECT_GE(second.GetTicks(), held);
}

TEST(StopwatchTest, YieldsAtMostOncePerTimeSlice) {
    CStopwatch watch;
    const int64_t slice = GetStopwatchFrequency() / 100;
    qel::SleepMs(12);  // past any earlier yield of this thread
    const int64_t before = GetStopwatchYieldCount();
    const int64_t from = GetPerformanceCount();
    watch.Start();
    EXPECT_EQ(GetStopwatchYieldCount() - before, 1);
    for (int i = 0; i < 2000; ++i) {
        watch.Resume();
        watch.Stop();
    }
    // Only a thread held up for a whole slice may yield again.
    const int64_t slices = (GetPerformanceCount() - from) / slice;
    EXPECT_LE(GetStopwatchYieldCount() - before, 1 + slices);

    qel::SleepMs(12);
    const int64_t later = GetStopwatchYieldCount();
    watch.Resume();
    EXPECT_EQ(GetStopwatchYieldCount() - later, 1);
}

TEST(StopwatchTest, CalibratesOnceFromManyThreads) {
    std::vector<std::thread> threads;
    std::vector<int64_t> ticks(8);
    // All threads make their first stopwatch at once.
    std::latch start(static_cast<std::ptrdiff_t>(ticks.size()));
    for (size_t i = 0; i < ticks.size(); ++i)
        threads.emplace_back([&ticks, &start, i] {
            start.arrive_and_wait();
            CStopwatch watch;
            watch.Start();
            watch.Stop();
            ticks[i] = watch.GetTicks();
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(GetStopwatchCalibrationCount(), 1);
    for (int64_t t : ticks) EXPECT_GE(t, 0);
    EXPECT_EQ(GetStopwatchFrequency(), qel::GetPerformanceFrequency());
    double a = GetTimeInSeconds();
    double b = GetTimeInSeconds();
    EXPECT_LE(a, b);
    EXPECT_GT(GetPerformanceCount(), 0);
}

// The cycle stopwatch times the same spans as the counter's, in the same
// seconds, and hands one step on to the next without losing or doubling time.
TEST(CycleStopwatchTest, AgreesWithTheCounterAndHandsOn) {
    CStopwatch outer;
    CCycleStopwatch first, second, whole;
    // Both kinds yield first now, so neither yields inside the other's span.
    outer.Start();
    whole.Resume();
    outer.Start();
    whole.Resume();
    first.Resume();
    qel::SleepMs(3);
    first.StopAndResume(second);
    qel::SleepMs(3);
    second.Stop();
    whole.Stop();
    outer.Stop();
    EXPECT_GE(first.GetSeconds(), 0.003 * 0.95);
    EXPECT_GE(second.GetSeconds(), 0.003 * 0.95);
    EXPECT_LE(first.GetTicks() + second.GetTicks(), whole.GetTicks());
    // A wrong rate would show here. A busy machine can hold the thread up
    // between the two watches' reads for longer than the span itself: the
    // span is timed again, and a wrong rate fails every try.
    double wholeSeconds = whole.GetSeconds();
    double outerSeconds = outer.GetSeconds();
    for (int again = 0; again < 5 && std::abs(wholeSeconds - outerSeconds) > 0.1 * outerSeconds; ++again) {
        CStopwatch outerAgain;
        CCycleStopwatch wholeAgain;
        outerAgain.Start();
        wholeAgain.Resume();
        outerAgain.Start();
        wholeAgain.Resume();
        qel::SleepMs(6);
        wholeAgain.Stop();
        outerAgain.Stop();
        wholeSeconds = wholeAgain.GetSeconds();
        outerSeconds = outerAgain.GetSeconds();
    }
    EXPECT_NEAR(wholeSeconds, outerSeconds, 0.1 * outerSeconds);

    // A resume keeps what the watch held.
    const int64_t held = second.GetTicks();
    second.Resume();
    second.Stop();
    EXPECT_GE(second.GetTicks(), held);
}

TEST(CycleStopwatchTest, YieldsAtMostOncePerTimeSlice) {
    CCycleStopwatch watch;
    const int64_t slice = GetCycleFrequency() / 100;
    qel::SleepMs(12);
    const int64_t before = GetStopwatchYieldCount();
    const int64_t from = GetCycleCount();
    watch.Resume();
    watch.Stop();
    for (int i = 0; i < 2000; ++i) {
        watch.Resume();
        watch.Stop();
    }
    const int64_t slices = (GetCycleCount() - from) / slice;
    EXPECT_LE(GetStopwatchYieldCount() - before, 1 + slices);

    qel::SleepMs(12);
    const int64_t later = GetStopwatchYieldCount();
    watch.Resume();
    EXPECT_EQ(GetStopwatchYieldCount() - later, 1);
}

TEST(MillisecondTimerTest, ResumeAccumulates) {
    CMillisecondTimer timer;
    EXPECT_EQ(timer.GetMilliseconds(), 0u);
    timer.Start();
    qel::SleepMs(3);
    uint32_t first = timer.Stop();
    timer.Resume();
    qel::SleepMs(3);
    uint32_t second = timer.Stop();
    EXPECT_GE(first, 3u);
    EXPECT_GE(second, 3u);
    EXPECT_EQ(timer.GetMilliseconds(), first + second);
    timer.Start();
    EXPECT_EQ(timer.GetMilliseconds(), 0u);
}
