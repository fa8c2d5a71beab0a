#include "objects/EventMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace qel {

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = kLargestEventPiece / kGranule;
// Faulted in whole when taken, in place of a fault for each page as the
// turn first writes it.
constexpr size_t kChunkBytes = size_t{256} << 10;
// The pieces of one size a thread keeps before it hands a batch on.
constexpr uint32_t kMostKept = 4096;
constexpr uint32_t kBatch = 2048;

struct SPiece {
    SPiece* m_pNext;
};

struct SBatch {
    SPiece* m_pFirst;
    uint32_t m_uCount;
};

size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / kGranule; }
size_t PieceBytes(size_t sizeClass) { return (sizeClass + 1) * kGranule; }

// What the threads share, behind one lock: the batches handed on and the
// unused rests of the chunks of threads that ended.
struct SSharedPieces {
    std::mutex m_Lock;
    std::vector<SBatch> m_Batches[kClasses];
    // Read without the lock: most allocations find none and need not take it.
    std::atomic<size_t> m_uBatchCount[kClasses] = {};
    std::vector<std::pair<char*, char*>> m_Rests;
};

// Never destroyed: pieces may still be given back while the statics go.
SSharedPieces& Shared() {
    static SSharedPieces* const shared = new SSharedPieces;
    return *shared;
}

// Chunks are cut from regions of whole large pages: the first touch of a
// chunk brings in the large page of eight, where small pages would each
// cost a fault (some 25 us on the virtual machines we run on).
constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kChunksPerRegion = kLargePage / kChunkBytes;

struct SRegion {
    std::mutex m_Lock;
    char* m_pNext = nullptr;
    size_t m_uLeft = 0;  // chunks left in the region
};

// Never destroyed, like the pieces cut from it.
SRegion& Region() {
    static SRegion* const region = new SRegion;
    return *region;
}

// A region of kLargePage bytes on a large page's edge, or null.
char* MapRegion() {
    const size_t asked = 2 * kLargePage;
    void* at = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    auto* start = static_cast<char*>(at);
    const size_t lead = (kLargePage - reinterpret_cast<uintptr_t>(start) % kLargePage) % kLargePage;
    if (lead > 0) munmap(start, lead);
    munmap(start + lead + kLargePage, asked - lead - kLargePage);
    madvise(start + lead, kLargePage, MADV_HUGEPAGE);
    return start + lead;
}

// A chunk, not yet touched.
char* MapChunk() {
    SRegion& region = Region();
    std::lock_guard<std::mutex> lock(region.m_Lock);
    if (region.m_uLeft == 0) {
        region.m_pNext = MapRegion();
        if (!region.m_pNext) return nullptr;
        region.m_uLeft = kChunksPerRegion;
    }
    char* chunk = region.m_pNext;
    region.m_pNext += kChunkBytes;
    --region.m_uLeft;
    return chunk;
}

// Writes a byte of every small page: the pages are in once it returns.
void TouchChunk(char* chunk) {
    for (size_t b = 0; b < kChunkBytes; b += 4096) static_cast<volatile char*>(chunk)[b] = 0;
}

// Chunks written once ahead of need on a helper thread. On the virtual
// machines we run on the first touch of each fresh page costs some 25 us
// even when faulted in by the kernel beforehand, and a turn's first tic
// takes some forty chunks at once (first sightings and records). The helper
// keeps this many ready and sleeps otherwise.
constexpr size_t kReadyChunks = 48;

struct SReadyChunks {
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::vector<char*> m_Chunks;
    bool m_bStarted = false;
};

// Never destroyed: the helper may still wait on it while the statics go.
SReadyChunks& Ready() {
    static SReadyChunks* const ready = new SReadyChunks;
    return *ready;
}

void KeepChunksReady(SReadyChunks& ready) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(ready.m_Lock);
            ready.m_Wake.wait(lock, [&ready] { return ready.m_Chunks.size() < kReadyChunks; });
        }
        char* chunk = MapChunk();
        if (!chunk) return;
        TouchChunk(chunk);
        std::lock_guard<std::mutex> lock(ready.m_Lock);
        ready.m_Chunks.push_back(chunk);
    }
}

char* NewChunk() {
    SReadyChunks& ready = Ready();
    {
        std::lock_guard<std::mutex> lock(ready.m_Lock);
        if (!ready.m_bStarted) {
            ready.m_bStarted = true;
            ready.m_Chunks.reserve(kReadyChunks);
            // Without a helper every chunk is simply mapped when taken.
            try {
                std::thread(KeepChunksReady, std::ref(ready)).detach();
            } catch (const std::system_error&) {
            }
        }
        if (!ready.m_Chunks.empty()) {
            char* chunk = ready.m_Chunks.back();
            ready.m_Chunks.pop_back();
            ready.m_Wake.notify_one();
            return chunk;
        }
        ready.m_Wake.notify_one();
    }
    char* chunk = MapChunk();
    if (!chunk) throw std::bad_alloc();
    TouchChunk(chunk);
    return chunk;
}

// A region of at least bytes for the caller to carve: a rest, or a new
// chunk, faulted in outside the lock.
std::pair<char*, char*> TakeRegion(SSharedPieces& shared, size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(shared.m_Lock);
        for (size_t k = shared.m_Rests.size(); k-- > 0;)
            if (static_cast<size_t>(shared.m_Rests[k].second - shared.m_Rests[k].first) >= bytes) {
                const auto rest = shared.m_Rests[k];
                shared.m_Rests.erase(shared.m_Rests.begin() + static_cast<std::ptrdiff_t>(k));
                return rest;
            }
    }
    char* chunk = NewChunk();
    return {chunk, chunk + kChunkBytes};
}

// A batch's first piece taken, the rest left as the batch; the lock is held.
SPiece* TakeFromBatchesLocked(SSharedPieces& shared, size_t sizeClass) {
    std::vector<SBatch>& batches = shared.m_Batches[sizeClass];
    if (batches.empty()) return nullptr;
    SBatch& batch = batches.back();
    SPiece* piece = batch.m_pFirst;
    batch.m_pFirst = piece->m_pNext;
    if (--batch.m_uCount == 0) {
        batches.pop_back();
        shared.m_uBatchCount[sizeClass].store(batches.size(), std::memory_order_relaxed);
    }
    return piece;
}

void AddBatchLocked(SSharedPieces& shared, size_t sizeClass, SBatch batch) {
    shared.m_Batches[sizeClass].push_back(batch);
    shared.m_uBatchCount[sizeClass].store(shared.m_Batches[sizeClass].size(), std::memory_order_relaxed);
}

// A thread's own pieces; plain data, so that reaching them costs no guard.
struct SThreadPieces {
    SPiece* m_pFree[kClasses];
    uint32_t m_uKept[kClasses];
    char* m_pNext;   // the unused rest of the thread's region
    char* m_pEnd;
    bool m_bStarted;  // the hand-back at the thread's end is set up
    bool m_bEnded;    // the thread is ending: pieces go through the shared store
};

constinit thread_local SThreadPieces t_Pieces{};

// Hands the thread's kept pieces and the rest of its region to the shared
// store as the thread ends.
struct SThreadEnd {
    SThreadEnd() = default;
    SThreadEnd(const SThreadEnd&) = delete;
    SThreadEnd& operator=(const SThreadEnd&) = delete;
    ~SThreadEnd() {
        SThreadPieces& own = t_Pieces;
        SSharedPieces& shared = Shared();
        {
            std::lock_guard<std::mutex> lock(shared.m_Lock);
            for (size_t c = 0; c < kClasses; ++c)
                if (own.m_pFree[c]) AddBatchLocked(shared, c, {own.m_pFree[c], own.m_uKept[c]});
            if (own.m_pNext != own.m_pEnd) shared.m_Rests.emplace_back(own.m_pNext, own.m_pEnd);
        }
        own = {};
        own.m_bStarted = true;
        own.m_bEnded = true;
    }
};

void StartThread(SThreadPieces& own) {
    thread_local SThreadEnd end;
    (void)end;
    own.m_bStarted = true;
}

// For a thread that is ending: straight from and to the shared store.
void* AllocateShared(size_t sizeClass) {
    SSharedPieces& shared = Shared();
    {
        std::lock_guard<std::mutex> lock(shared.m_Lock);
        if (SPiece* piece = TakeFromBatchesLocked(shared, sizeClass)) return piece;
    }
    const size_t bytes = PieceBytes(sizeClass);
    const auto [next, end] = TakeRegion(shared, bytes);
    if (static_cast<size_t>(end - next) > bytes) {
        std::lock_guard<std::mutex> lock(shared.m_Lock);
        shared.m_Rests.emplace_back(next + bytes, end);
    }
    return next;
}

void FreeShared(SPiece* piece, size_t sizeClass) {
    SSharedPieces& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.m_Lock);
    piece->m_pNext = nullptr;
    AddBatchLocked(shared, sizeClass, {piece, 1});
}

void* AllocateSlow(SThreadPieces& own, size_t sizeClass) {
    if (own.m_bEnded) return AllocateShared(sizeClass);
    if (!own.m_bStarted) StartThread(own);
    SSharedPieces& shared = Shared();
    if (shared.m_uBatchCount[sizeClass].load(std::memory_order_relaxed) > 0) {
        std::lock_guard<std::mutex> lock(shared.m_Lock);
        std::vector<SBatch>& batches = shared.m_Batches[sizeClass];
        if (!batches.empty()) {
            const SBatch batch = batches.back();
            batches.pop_back();
            shared.m_uBatchCount[sizeClass].store(batches.size(), std::memory_order_relaxed);
            SPiece* piece = batch.m_pFirst;
            own.m_pFree[sizeClass] = piece->m_pNext;
            own.m_uKept[sizeClass] = batch.m_uCount - 1;
            return piece;
        }
    }
    const size_t bytes = PieceBytes(sizeClass);
    if (static_cast<size_t>(own.m_pEnd - own.m_pNext) < bytes) {
        // What is left of the old region is smaller than a piece of this
        // size; it is dropped.
        std::tie(own.m_pNext, own.m_pEnd) = TakeRegion(shared, bytes);
    }
    char* piece = own.m_pNext;
    own.m_pNext += bytes;
    // The next pieces are written soon after: asked for now, their lines
    // come while this one is filled.
    __builtin_prefetch(own.m_pNext + 256, 1);
    return piece;
}

// Hands on a batch of the thread's kept pieces of the class.
void HandOnBatch(SThreadPieces& own, size_t sizeClass) {
    SPiece* first = own.m_pFree[sizeClass];
    SPiece* last = first;
    for (uint32_t k = 1; k < kBatch; ++k) last = last->m_pNext;
    own.m_pFree[sizeClass] = last->m_pNext;
    own.m_uKept[sizeClass] -= kBatch;
    last->m_pNext = nullptr;
    SSharedPieces& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.m_Lock);
    AddBatchLocked(shared, sizeClass, {first, kBatch});
}

}  // namespace

void* AllocateEventMemory(size_t size) {
    if (size > kLargestEventPiece) return ::operator new(size);
    const size_t sizeClass = ClassOf(size);
    SThreadPieces& own = t_Pieces;
    if (SPiece* piece = own.m_pFree[sizeClass]) {
        own.m_pFree[sizeClass] = piece->m_pNext;
        --own.m_uKept[sizeClass];
        return piece;
    }
    return AllocateSlow(own, sizeClass);
}

void FreeEventMemory(void* piece, size_t size) noexcept {
    if (!piece) return;
    if (size > kLargestEventPiece) {
        ::operator delete(piece);
        return;
    }
    const size_t sizeClass = ClassOf(size);
    SThreadPieces& own = t_Pieces;
    auto* freed = static_cast<SPiece*>(piece);
    if (own.m_bEnded) {
        FreeShared(freed, sizeClass);
        return;
    }
    // Pieces kept by a thread that never set up its hand-back would be lost
    // when it ends.
    if (!own.m_bStarted) StartThread(own);
    freed->m_pNext = own.m_pFree[sizeClass];
    own.m_pFree[sizeClass] = freed;
    if (++own.m_uKept[sizeClass] >= kMostKept) HandOnBatch(own, sizeClass);
}

}  // namespace qel
