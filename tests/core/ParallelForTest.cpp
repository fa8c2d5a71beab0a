#include "core/ParallelFor.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class ParallelForTest : public ::testing::Test {
protected:
    void TearDown() override { qel::SetParallelThreadCount(0); }
};

// Each index is handled once, in pieces no larger than the grain, whatever
// the number of threads.
TEST_F(ParallelForTest, EachIndexIsHandledOnce) {
    for (int threads : {1, 2, 4, 8}) {
        qel::SetParallelThreadCount(threads);
        for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{1000}, size_t{4099}}) {
            std::vector<std::atomic<int>> hits(count);
            std::atomic<size_t> largest{0};
            qel::ParallelFor(count, 64, [&](size_t begin, size_t end) {
                size_t seen = largest.load();
                while (end - begin > seen && !largest.compare_exchange_weak(seen, end - begin)) {
                }
                for (size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
            });
            for (size_t i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << threads << " threads, index " << i;
            EXPECT_LE(largest.load(), 64u);
        }
    }
}

TEST_F(ParallelForTest, AnExceptionReachesTheCallerAfterTheOtherPiecesEnd) {
    qel::SetParallelThreadCount(4);
    std::atomic<int> running{0};
    EXPECT_THROW(qel::ParallelFor(100, 1,
                                  [&](size_t begin, size_t) {
                                      running.fetch_add(1);
                                      if (begin == 10) {
                                          running.fetch_sub(1);
                                          throw std::runtime_error("piece failed");
                                      }
                                      running.fetch_sub(1);
                                  }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
    // The workers serve the next call as before.
    std::atomic<int> sum{0};
    qel::ParallelFor(100, 1, [&](size_t begin, size_t) { sum.fetch_add(static_cast<int>(begin)); });
    EXPECT_EQ(sum.load(), 4950);
}

// A call from inside the work, and calls from two threads at once, all
// finish with every index handled.
TEST_F(ParallelForTest, NestedAndConcurrentCallsFinish) {
    qel::SetParallelThreadCount(4);
    std::atomic<int> inner{0};
    qel::ParallelFor(8, 1, [&](size_t, size_t) {
        qel::ParallelFor(10, 1, [&](size_t b, size_t e) { inner.fetch_add(static_cast<int>(e - b)); });
    });
    EXPECT_EQ(inner.load(), 80);

    std::atomic<long> total{0};
    auto caller = [&] {
        for (int round = 0; round < 50; ++round)
            qel::ParallelFor(200, 8, [&](size_t b, size_t e) { total.fetch_add(static_cast<long>(e - b)); });
    };
    std::thread a(caller);
    std::thread b(caller);
    a.join();
    b.join();
    EXPECT_EQ(total.load(), 2 * 50 * 200);
}

// A job started on the workers while its caller runs loops of its own (which
// share the workers with it): every index of both is handled once, whatever
// the number of threads, and the job's pieces all end before Wait returns.
TEST_F(ParallelForTest, AJobRunsBesideTheCallersLoops) {
    for (int threads : {1, 3, 8}) {
        qel::SetParallelThreadCount(threads);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> jobHits(500);
            std::vector<std::atomic<int>> ownHits(700);
            std::atomic<int> running{0};
            qel::CParallelJob job(jobHits.size(), 3, [&](size_t begin, size_t end) {
                running.fetch_add(1);
                for (size_t i = begin; i < end; ++i) jobHits[i].fetch_add(1);
                running.fetch_sub(1);
            });
            qel::ParallelFor(ownHits.size(), 16, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) ownHits[i].fetch_add(1);
            });
            job.Wait();
            EXPECT_EQ(running.load(), 0);
            for (size_t i = 0; i < jobHits.size(); ++i) ASSERT_EQ(jobHits[i].load(), 1) << threads << " threads, job " << i;
            for (size_t i = 0; i < ownHits.size(); ++i) ASSERT_EQ(ownHits[i].load(), 1) << threads << " threads, own " << i;
        }
    }
}

// A job of one piece is handed to a worker too, so that it runs beside the
// caller; with one thread it runs in Wait.
TEST_F(ParallelForTest, AJobOfOnePieceRunsOnAWorker) {
    for (int threads : {1, 2}) {
        qel::SetParallelThreadCount(threads);
        std::atomic<bool> ran{false};
        std::thread::id where;
        qel::CParallelJob job(1, 1, [&](size_t, size_t) {
            where = std::this_thread::get_id();
            ran.store(true);
        });
        // However loaded the machine, a worker gets to it within seconds.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (threads > 1 && !ran.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        job.Wait();
        ASSERT_TRUE(ran.load());
        EXPECT_EQ(where != std::this_thread::get_id(), threads > 1) << threads << " threads";
    }
}

TEST_F(ParallelForTest, AJobsExceptionReachesWait) {
    for (int threads : {1, 4}) {
        qel::SetParallelThreadCount(threads);
        qel::CParallelJob job(64, 1, [](size_t begin, size_t) {
            if (begin == 33) throw std::runtime_error("piece failed");
        });
        EXPECT_THROW(job.Wait(), std::runtime_error);
        job.Wait();  // once only
        // One never waited for ends in its destructor, the error dropped.
        { qel::CParallelJob dropped(64, 1, [](size_t, size_t) { throw std::runtime_error("lost"); }); }
        std::atomic<int> sum{0};
        qel::ParallelFor(100, 1, [&](size_t begin, size_t) { sum.fetch_add(static_cast<int>(begin)); });
        EXPECT_EQ(sum.load(), 4950) << threads << " threads";
    }
}

// A worker busy with a job that runs beside its caller goes, between two of
// its pieces, to a loop whose caller waits on it.
TEST_F(ParallelForTest, AWaitedLoopGoesBeforeAJobBesideItsCaller) {
    qel::SetParallelThreadCount(2);
    std::atomic<int> jobPieces{0};
    qel::CParallelJob job(200, 1, [&](size_t, size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        jobPieces.fetch_add(1);
    });
    // The worker is in the job before the loop opens.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (jobPieces.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> byWorker{0};
    qel::ParallelFor(8, 1, [&](size_t, size_t) {
        if (std::this_thread::get_id() != caller) byWorker.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const int jobPiecesThen = jobPieces.load();
    job.Wait();
    EXPECT_EQ(jobPieces.load(), 200);
    // Without the worker the loop would have ended long before the job.
    EXPECT_GT(byWorker.load(), 0) << "job pieces done when the loop ended: " << jobPiecesThen;
}

// Jobs opened at every kind of gap, some while workers are on call, some as
// their call ends and some after they sleep, are each done once.
TEST_F(ParallelForTest, JobsAtAnyGapAreDoneOnce) {
    qel::SetParallelThreadCount(4);
    std::vector<std::atomic<int>> hits(300);
    for (int round = 0; round < 60; ++round) {
        for (auto& hit : hits) hit.store(0);
        qel::ParallelFor(hits.size(), 4, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
        });
        for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << "round " << round << ", index " << i;
        std::this_thread::sleep_for(std::chrono::microseconds((round % 6) * 400));
    }
}

// Every worker a job asks for comes, whether it was on call when the job
// opened (it then wakes the others itself) or asleep: each piece holds its
// thread until all four threads are in one, so a wake that never came would
// leave them waiting out the time limit.
TEST_F(ParallelForTest, EveryThreadAJobNeedsComes) {
    qel::SetParallelThreadCount(4);
    for (int gap : {0, 1, 3, 30, 0, 30}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        std::atomic<int> inside{0};
        std::atomic<int> timedOut{0};
        qel::ParallelFor(4, 1, [&](size_t, size_t) {
            inside.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (inside.load() < 4) {
                if (std::chrono::steady_clock::now() > until) {
                    timedOut.fetch_add(1);
                    return;
                }
                std::this_thread::yield();
            }
        });
        EXPECT_EQ(timedOut.load(), 0) << "after a gap of " << gap << " ms";
    }
}

// The tally shows the caller's wait for a worker still in its piece, and
// counts only calls that were shared.
TEST_F(ParallelForTest, TheTallyShowsTheWaitForAWorkersPiece) {
    qel::SetParallelThreadCount(1);
    const qel::SParallelTally alone = qel::GetParallelTally();
    qel::ParallelFor(100, 1, [](size_t, size_t) {});
    EXPECT_EQ(qel::GetParallelTally().m_uJobs, alone.m_uJobs);

    qel::SetParallelThreadCount(2);
    const qel::SParallelTally before = qel::GetParallelTally();
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> workerStarted{false};
    qel::ParallelFor(2, 1, [&](size_t, size_t) {
        if (std::this_thread::get_id() != caller) {
            workerStarted.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            return;
        }
        // The other piece can only be on the worker: the caller is here.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!workerStarted.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    });
    ASSERT_TRUE(workerStarted.load());
    const qel::SParallelTally after = qel::GetParallelTally();
    EXPECT_EQ(after.m_uJobs - before.m_uJobs, 1u);
    EXPECT_EQ(after.m_uPieces - before.m_uPieces, 2u);
    EXPECT_EQ(after.m_uOwnPieces - before.m_uOwnPieces, 1u);
    EXPECT_GT(after.m_WaitSeconds - before.m_WaitSeconds, 0.0);
    // Another thread's tally is its own.
    std::thread([] { EXPECT_EQ(qel::GetParallelTally().m_uJobs, 0u); }).join();
}

// The gauge shares a step only while that is worth it: never when the step
// is quick alone, and otherwise the way that has taken less time, the other
// way tried now and then. The step here tells a shared run by its pieces.
TEST_F(ParallelForTest, AGaugeSharesAStepOnlyWhileSharingTakesLessTime) {
    qel::SetParallelThreadCount(4);
    struct SCase {
        const char* name;
        std::chrono::microseconds alone;  // a run in one piece
        std::chrono::microseconds piece;  // each of the 8 pieces of a shared run
        bool mostlyShared;
    };
    const SCase cases[] = {
        {"quick alone", std::chrono::microseconds(0), std::chrono::microseconds(0), false},
        {"slower shared", std::chrono::microseconds(300), std::chrono::microseconds(4000), false},
        {"faster shared", std::chrono::microseconds(20000), std::chrono::microseconds(0), true},
    };
    for (const SCase& test : cases) {
        qel::CShareWhenWorthIt gauge(std::chrono::microseconds(100));
        constexpr int kRuns = 64;
        int shared = 0;
        std::vector<std::atomic<int>> hits(8);
        for (int run = 0; run < kRuns; ++run) {
            for (auto& hit : hits) hit.store(0);
            std::atomic<bool> inPieces{false};
            gauge.Run(hits.size(), 1, [&](size_t begin, size_t end) {
                const bool piece = end - begin < hits.size();
                if (piece) inPieces.store(true);
                std::this_thread::sleep_for(piece ? test.piece : test.alone);
                for (size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
            });
            for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << test.name << ", run " << run;
            shared += inPieces.load() ? 1 : 0;
        }
        // One run in 16 goes the other way, and the first one or two learn the times.
        if (test.mostlyShared)
            EXPECT_GE(shared, kRuns - kRuns / 16 - 2) << test.name;
        else
            EXPECT_LE(shared, test.alone.count() == 0 ? 0 : kRuns / 16 + 1) << test.name;
    }
}

// Workers may watch for the next job a short while, but a program that has
// stopped sharing work has them asleep: over a quarter second they use next
// to no processor time (one worker that kept watching would use it all).
TEST_F(ParallelForTest, WorkersSleepOnceJobsStop) {
    qel::SetParallelThreadCount(8);
    std::atomic<long> sum{0};
    for (int round = 0; round < 20; ++round)
        qel::ParallelFor(64, 1, [&](size_t begin, size_t) { sum.fetch_add(static_cast<long>(begin)); });
    EXPECT_EQ(sum.load(), 20 * 2016);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double before = qel::GetProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_LT(qel::GetProcessCpuSeconds() - before, 0.05);
}

}  // namespace
