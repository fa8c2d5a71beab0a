// The events' memory: pieces of every size, reuse on the thread that gave
// them back, hand-on between threads, lists of events, and events made and
// freed on different threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "objects/EventMemory.h"
#include "objects/GameEventsSight.h"

namespace {

using qel::AllocateEventMemory;
using qel::FreeEventMemory;

TEST(EventMemoryTest, PiecesAreAlignedWholeAndApartAndComeBackToTheirThread) {
    for (size_t size : {size_t{1}, size_t{16}, size_t{17}, size_t{48}, size_t{352}, qel::kLargestEventPiece,
                        qel::kLargestEventPiece + 1, size_t{4096}}) {
        SCOPED_TRACE(size);
        std::vector<char*> pieces;
        for (int k = 0; k < 40; ++k) {
            auto* piece = static_cast<char*>(AllocateEventMemory(size));
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(piece) % 16, 0u);
            std::memset(piece, k, size);
            pieces.push_back(piece);
        }
        // Each piece kept what was written into it: none overlaps another.
        for (int k = 0; k < 40; ++k)
            EXPECT_TRUE(std::all_of(pieces[k], pieces[k] + size, [k](char c) { return c == static_cast<char>(k); }));
        for (char* piece : pieces) FreeEventMemory(piece, size);
        if (size <= qel::kLargestEventPiece) {
            // The piece given back last is the first given again.
            void* again = AllocateEventMemory(size);
            EXPECT_EQ(again, static_cast<void*>(pieces.back()));
            FreeEventMemory(again, size);
        }
    }
}

// Far more pieces than the chunks kept ready ahead hold: those handed out
// from ready chunks and from chunks mapped on the spot never overlap.
TEST(EventMemoryTest, PiecesBeyondTheReadyChunksStayApart) {
    constexpr size_t kSize = 496;  // a size class no other test uses
    constexpr size_t kCount = 40000;  // some 19 MB
    std::vector<uint64_t*> pieces;
    pieces.reserve(kCount);
    for (size_t k = 0; k < kCount; ++k) {
        auto* piece = static_cast<uint64_t*>(AllocateEventMemory(kSize));
        piece[0] = k;
        piece[kSize / sizeof(uint64_t) - 1] = ~k;
        pieces.push_back(piece);
    }
    for (size_t k = 0; k < kCount; ++k) {
        ASSERT_EQ(pieces[k][0], k);
        ASSERT_EQ(pieces[k][kSize / sizeof(uint64_t) - 1], ~k);
    }
    for (uint64_t* piece : pieces) FreeEventMemory(piece, kSize);
}

// A block's list of events grows from the small pieces to the ordinary heap
// and back as it is copied, keeping its events and their references.
TEST(EventMemoryTest, EventListsKeepTheirEventsAcrossEverySize) {
    const int before = CGameEvent::GetLiveCount();
    {
        std::vector<CGameEventRef, qel::CEventAllocator<CGameEventRef>> events;
        for (int k = 0; k < 200; ++k) {
            auto event = MakeGameEvent<CGameEventLocationAndMovement>();
            static_cast<CGameEventLocationAndMovement*>(event.Get())->m_fX = static_cast<float>(k);
            events.push_back(event);
        }
        auto copy = events;
        events.resize(3);
        events.shrink_to_fit();
        for (int k = 0; k < 200; ++k) {
            float x = 0.0f, y = 0.0f;
            ASSERT_TRUE(copy[k]->GetEventPosition(x, y));
            ASSERT_EQ(x, static_cast<float>(k));
        }
        EXPECT_EQ(CGameEvent::GetLiveCount(), before + 200);
    }
    EXPECT_EQ(CGameEvent::GetLiveCount(), before);
}

// Pieces one thread takes and another gives back: whether the giver hands
// them on in batches as it keeps too many, or as it ends, a third thread
// finds them again before it carves new ones.
TEST(EventMemoryTest, PiecesGivenBackOnAnotherThreadAreTakenAgain) {
    struct Case {
        const char* name;
        size_t size;  // a size class no other test uses
        int count;
    };
    const Case cases[] = {{"handed on as the thread ends", 464, 100}, {"handed on in batches", 480, 9000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<void*> pieces;
        std::thread([&] {
            for (int k = 0; k < c.count; ++k) pieces.push_back(AllocateEventMemory(c.size));
        }).join();
        std::thread([&] {
            for (void* piece : pieces) FreeEventMemory(piece, c.size);
        }).join();
        const std::set<void*> given(pieces.begin(), pieces.end());
        ASSERT_EQ(given.size(), pieces.size());
        int found = 0;
        std::thread([&] {
            std::vector<void*> again;
            for (int k = 0; k < c.count; ++k) again.push_back(AllocateEventMemory(c.size));
            for (void* piece : again) found += given.count(piece) ? 1 : 0;
            for (void* piece : again) FreeEventMemory(piece, c.size);
        }).join();
        EXPECT_GE(found, c.count / 2);
    }
}

TEST(EventMemoryTest, EventsMadeOnWorkersAndLetGoElsewhereAreAllFreed) {
    const int before = CGameEvent::GetLiveCount();
    const int movesBefore = CGameEventLocationAndMovement::GetLiveCount();
    constexpr int kThreads = 4;
    constexpr int kEach = 3000;
    std::vector<std::vector<CGameEventRef>> made(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&made, t] {
            for (int k = 0; k < kEach; ++k) {
                auto event = MakeGameEvent<CGameEventLocationAndMovement>();
                static_cast<CGameEventLocationAndMovement*>(event.Get())->m_fX = static_cast<float>(k);
                made[t].push_back(event);
            }
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(CGameEvent::GetLiveCount(), before + kThreads * kEach);
    EXPECT_EQ(CGameEventLocationAndMovement::GetLiveCount(), movesBefore + kThreads * kEach);
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kEach; ++k) {
            float x = 0.0f, y = 0.0f;
            ASSERT_TRUE(made[t][k]->GetEventPosition(x, y));
            ASSERT_EQ(x, static_cast<float>(k));
        }
    // Let go on one worker each for the others' events.
    workers.clear();
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&made, t] { made[(t + 1) % kThreads].clear(); });
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(CGameEvent::GetLiveCount(), before);
    EXPECT_EQ(CGameEventLocationAndMovement::GetLiveCount(), movesBefore);
}

}  // namespace
