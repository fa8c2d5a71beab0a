#include "objects/TicPhases.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/ParallelFor.h"
#include "core/ReadAhead.h"
#include "objects/CombatResolver.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/PoiObjectEventBlock.h"
#include "objects/PoiObserver.h"
#include "objects/SimulationLock.h"
#include "objects/Unit.h"
#include "world/KeptObjects.h"
#include "world/WorldDesc.h"

namespace qel {

namespace {

// Waking the workers costs about a tenth of a millisecond; these steps take
// a few tenths over 2,000 objects.
constexpr std::chrono::microseconds kWorthSharing{150};
constexpr size_t kTicPhasesGrain = 128;

// The gauges are per step and per calling thread: the harness and the
// server each keep their own measure.
void Share(CShareWhenWorthIt& gauge, size_t count, EScanSharing sharing,
           const std::function<void(size_t, size_t)>& work) {
    if (sharing == EScanSharing::Always)
        ParallelFor(count, kTicPhasesGrain, work);
    else
        gauge.Run(count, kTicPhasesGrain, work);
}

// The fields a pass reads of a mobile, at the offsets the list's first mobile
// gives.
class CTicReadAhead : public qel::CReadAhead<CPoiObject, CPoiMobile::kTicReadsMax> {
public:
    CTicReadAhead(const std::vector<CPoiObject*>& objects, CPoiMobile::ETicPass pass) : CReadAhead(objects.data()) {
        for (CPoiObject* object : objects)
            if (const CPoiMobile* mobile = object->AsPoiMobile()) {
                SetCount(mobile->GetTicReads(pass, Offsets()));
                break;
            }
    }
};

// Gives each object of the list its flags (mark(object)) side by side and,
// with a store for them, notes its id. The stores are the caller's, kept
// from tic to tic for their room; the workers reach them through these
// references, as a worker's own thread_locals are other lists.
template <class Mark>
void MarkObjectsNoting(const std::vector<CPoiObject*>& objects, EScanSharing sharing, CShareWhenWorthIt& gauge,
                       CPoiMobile::ETicPass pass, std::vector<char>& marks, std::vector<int>* ids, Mark mark) {
    const size_t count = objects.size();
    // Every place is written below, on the thread that takes it: a clearing
    // here first would pull each line to this thread and back.
    marks.resize(count);
    if (ids) ids->resize(count);
    int* const idOf = ids ? ids->data() : nullptr;
    const CTicReadAhead ahead(objects, pass);
    Share(gauge, count, sharing, [&objects, &marks, idOf, &mark, ahead](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            ahead.Ask(i, end);
            if constexpr (std::is_invocable_v<Mark&, CPoiObject&, size_t>)
                marks[i] = mark(*objects[i], i);
            else
                marks[i] = mark(*objects[i]);
            if (idOf) idOf[i] = objects[i]->GetId();
        }
    });
}

// Where each object of the tic's list stands, found by id: the list is
// mostly in id order, when a search of the ids does.
class CListPlaces {
public:
    explicit CListPlaces(const std::vector<int>& ids) : m_Ids(ids), m_bAscending(std::is_sorted(ids.begin(), ids.end())) {
        if (m_bAscending) return;
        m_ById.clear();
        for (size_t i = 0; i < ids.size(); ++i) m_ById.emplace_back(ids[i], i);
        std::sort(m_ById.begin(), m_ById.end());
    }
    // The list's size when the id is not in it.
    size_t Find(int id) const {
        if (m_bAscending) {
            const auto it = std::lower_bound(m_Ids.begin(), m_Ids.end(), id);
            return it != m_Ids.end() && *it == id ? static_cast<size_t>(it - m_Ids.begin()) : m_Ids.size();
        }
        const auto it = std::lower_bound(m_ById.begin(), m_ById.end(), std::make_pair(id, size_t{0}));
        return it != m_ById.end() && it->first == id ? it->second : m_Ids.size();
    }
    // The object's place in the list, or the list's size when it is not there.
    size_t PlaceOf(const CPoiObject* object, const std::vector<CPoiObject*>& objects) const {
        const size_t place = Find(object->GetId());
        return place < objects.size() && objects[place] == object ? place : objects.size();
    }

private:
    const std::vector<int>& m_Ids;
    bool m_bAscending;
    // Kept from tic to tic for its room.
    static thread_local std::vector<std::pair<int, size_t>> m_ById;
};

thread_local std::vector<std::pair<int, size_t>> CListPlaces::m_ById;

// Places in the list still to visit after the current one, least first.
class CLateQueue {
public:
    CLateQueue() { m_Heap.clear(); }
    bool DueBy(size_t i) const { return !m_Heap.empty() && m_Heap.front() <= i; }
    size_t Pop() {
        std::pop_heap(m_Heap.begin(), m_Heap.end(), std::greater<>());
        const size_t place = m_Heap.back();
        m_Heap.pop_back();
        return place;
    }
    void Push(size_t place) {
        m_Heap.push_back(place);
        std::push_heap(m_Heap.begin(), m_Heap.end(), std::greater<>());
    }
    // Queues a place past the current one that gained work during the pass,
    // unless it is visited anyway or already queued.
    void QueueLater(std::vector<char>& marks, size_t place, size_t current, char visited, char queued) {
        if (place <= current || (marks[place] & (visited | queued))) return;
        marks[place] |= queued;
        Push(place);
    }

private:
    static thread_local std::vector<size_t> m_Heap;
};

thread_local std::vector<size_t> CLateQueue::m_Heap;

// Runs visit(i) for each place i marked with want, in list order, and for
// each place queued meanwhile through the queue; one pass at a time per
// thread.
template <class Visit>
void VisitMarked(const std::vector<char>& marks, char want, CLateQueue& late, Visit visit) {
    const size_t count = marks.size();
    size_t i = 0;
    for (;;) {
        while (i < count && !(marks[i] & want)) {
            if (late.DueBy(i)) break;
            ++i;
        }
        if (late.DueBy(i))
            i = late.Pop();
        else if (i >= count)
            break;
        visit(i);
        ++i;
    }
}

// Where a marked object's order step reads beyond the object itself.
struct SOrderStepReads {
    const void* m_pReads[CPoiMobile::kOrderStepReads];
    bool m_bMobile;  // its own fields are asked for at a mobile's offsets
};

// Asks the memory for what the order steps of the places to visit read, a
// few visits ahead: the object's fields that the tic's passes read, and its
// order's handle, the order and the next points of its path.
class COrderStepAhead {
public:
    static constexpr size_t kAhead = 6;
    // The order's lines up to its path: what its step reads lies spread over
    // the whole object.
    static constexpr size_t kOrderLines = 7;

    COrderStepAhead(const std::vector<CPoiObject*>& objects, const std::vector<size_t>& work,
                    const SOrderStepReads* reads)
        : m_Objects(objects), m_Work(work), m_pReads(reads) {
        for (CPoiObject* object : objects)
            if (const CPoiMobile* mobile = object->AsPoiMobile()) {
                for (const auto pass : {CPoiMobile::ETicPass::Start, CPoiMobile::ETicPass::Orders,
                                        CPoiMobile::ETicPass::Combat, CPoiMobile::ETicPass::Records}) {
                    std::ptrdiff_t offsets[CPoiMobile::kTicReadsMax];
                    const int n = mobile->GetTicReads(pass, offsets);
                    for (int k = 0; k < n; ++k) AddLine(offsets[k]);
                }
                AddLine(reinterpret_cast<const char*>(&mobile->GetLock()) -
                        reinterpret_cast<const char*>(static_cast<const CPoiObject*>(mobile)));
                break;
            }
        for (size_t w = 0; w < std::min(2 * kAhead, work.size()); ++w) AskOwn(w);
        for (size_t w = 0; w < std::min(kAhead, work.size()); ++w) AskFor(w);
    }
    // As the visit to the work's place w begins.
    void Visiting(size_t w) const {
        if (w + 2 * kAhead < m_Work.size()) AskOwn(w + 2 * kAhead);
        if (w + kAhead < m_Work.size()) AskFor(w + kAhead);
    }

private:
    void AddLine(std::ptrdiff_t offset) {
        const std::ptrdiff_t line = offset & ~std::ptrdiff_t{63};
        if (m_iLines == kMaxLines || std::find(m_Lines, m_Lines + m_iLines, line) != m_Lines + m_iLines) return;
        m_Lines[m_iLines++] = line;
    }
    // The object's own fields first, further ahead: the pass reads them before
    // its order's.
    void AskOwn(size_t w) const {
        if (!m_pReads[m_Work[w]].m_bMobile) return;
        const char* base = reinterpret_cast<const char*>(m_Objects[m_Work[w]]);
        for (int k = 0; k < m_iLines; ++k) __builtin_prefetch(base + m_Lines[k], 1);
    }
    void AskFor(size_t w) const {
        const SOrderStepReads& reads = m_pReads[m_Work[w]];
        __builtin_prefetch(reads.m_pReads[0]);
        __builtin_prefetch(reads.m_pReads[1]);
        if (const char* order = static_cast<const char*>(reads.m_pReads[2]))
            for (size_t k = 0; k < kOrderLines; ++k) __builtin_prefetch(order + 64 * k, 1);
        if (reads.m_pReads[3]) __builtin_prefetch(reads.m_pReads[3], 1);
        __builtin_prefetch(reads.m_pReads[4]);
        __builtin_prefetch(reads.m_pReads[5]);
    }

    static constexpr int kMaxLines = 4 * CPoiMobile::kTicReadsMax + 1;
    const std::vector<CPoiObject*>& m_Objects;
    const std::vector<size_t>& m_Work;
    const SOrderStepReads* m_pReads;
    std::ptrdiff_t m_Lines[kMaxLines] = {};
    int m_iLines = 0;
};

// Asks the memory, in stages a few objects apart, for what the movement
// records of a run of the list write: each object's fields that the pass
// reads, then its list of observers, the observers, their last blocks and
// the ends of those blocks' events, each stage reading what the one before
// asked for. Only a mobile that moved or was moving is followed past its own
// fields: most that stand still record nothing.
class CRecordAhead {
public:
    CRecordAhead(const std::vector<CPoiObject*>& objects, const CTicReadAhead& own, size_t begin, size_t end)
        : m_Objects(objects), m_Own(own), m_iEnd(end) {
        for (size_t i = begin; i < std::min(end, begin + kAhead[0]); ++i) AskOwn(i);
        for (size_t s = 1; s < kSteps; ++s)
            for (size_t i = begin; i < std::min(end, begin + kAhead[s]); ++i) Stage(s, i);
    }
    // As the visit to place i begins.
    void Visiting(size_t i) {
        if (i + kAhead[0] < m_iEnd) AskOwn(i + kAhead[0]);
        if (i + kAhead[1] < m_iEnd) Stage(1, i + kAhead[1]);
        // Mostly none of those ahead is followed.
        if (m_uFollow == 0) return;
        for (size_t s = 2; s < kSteps; ++s)
            if (i + kAhead[s] < m_iEnd) Stage(s, i + kAhead[s]);
    }

private:
    // How far ahead of the visit each stage runs. Most objects stand still
    // and take a few nanoseconds: the test whether one moved reads its own
    // fields well after they were asked for; one that moves takes a
    // microsecond or so, time enough between its later stages.
    static constexpr size_t kSteps = 7;
    static constexpr size_t kAhead[kSteps] = {16, 6, 5, 4, 3, 2, 1};
    static constexpr size_t kRing = 16;
    static_assert(kAhead[1] < kRing && kRing <= 32);
    static constexpr size_t kObserverBytes = sizeof(CPoiObserver);

    void AskOwn(size_t i) { m_Own.AskObject(m_Objects[i]); }
    void Stage(size_t stage, size_t i) {
        CPoiObject* object = m_Objects[i];
        const uint32_t bit = uint32_t{1} << (i % kRing);
        if (stage == 1) {
            const CPoiMobile* mobile = object->AsPoiMobile();
            if (mobile && mobile->MovedOrMoving()) {
                m_uFollow |= bit;
                __builtin_prefetch(&object->GetObservers());
            } else {
                m_uFollow &= ~bit;
            }
            return;
        }
        if (!(m_uFollow & bit)) return;
        if (stage == 2) {
            __builtin_prefetch(object->GetObservers().data());
            return;
        }
        for (const auto& observer : object->GetObservers()) {
            const CPoiObserver* o = observer.get();
            if (stage == 3) {
                for (size_t b = 0; b < kObserverBytes; b += 64)
                    __builtin_prefetch(reinterpret_cast<const char*>(o) + b, 1);
                continue;
            }
            const auto& blocks = o->GetBlocks();
            if (blocks.empty()) continue;
            if (stage == 4) {
                __builtin_prefetch(&blocks.back());
                continue;
            }
            const CPoiObjectEventBlock* block = blocks.back().get();
            if (stage == 5) {
                __builtin_prefetch(block, 1);
                __builtin_prefetch(&block->m_lstEvents, 1);
                continue;
            }
            const auto& events = block->m_lstEvents;
            if (events.size() < events.capacity()) __builtin_prefetch(events.data() + events.size(), 1);
        }
    }

    const std::vector<CPoiObject*>& m_Objects;
    CTicReadAhead m_Own;
    size_t m_iEnd;
    uint32_t m_uFollow = 0;  // by place modulo kRing: followed past its own fields
};

// False when the object's UpdateTic (and refuelling) would change nothing:
// a unit with no orders and no movement limit that is not flying into space.
// What a unit's UpdateTic does first (its fuel, its costs, its way home)
// all wait on one of those. Other kinds are always visited: a group's limit
// follows its members, which other objects' orders can change.
bool MayHaveOrderWork(const CPoiObject& object) {
    const CUnit* unit = object.AsUnit();
    if (!unit) return true;
    if (unit->IsRemoved()) return false;
    return unit->GetOrderCount() > 0 || unit->MayActWithoutOrders();
}

}  // namespace

void RunTicOrders(const std::vector<CPoiObject*>& objects, float time, float dt, EScanSharing sharing) {
    const size_t count = objects.size();
    constexpr char kWork = 1, kQueued = 2;
    thread_local std::vector<char> marks;
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    // A walking mobile's step waits on its order, the order's handle and its
    // path in turn, lines last written on other threads: the marking notes
    // where they lie, and the visits below ask for them a few places ahead.
    thread_local std::vector<SOrderStepReads> stepReads;
    stepReads.resize(count);
    SOrderStepReads* const reads = stepReads.data();
    MarkObjectsNoting(objects, sharing, gauge, CPoiMobile::ETicPass::Orders, marks, nullptr,
                      [reads](CPoiObject& object, size_t i) {
                          if (!MayHaveOrderWork(object)) return char{0};
                          const CPoiMobile* mobile = object.AsPoiMobile();
                          reads[i].m_bMobile = mobile != nullptr;
                          if (mobile)
                              mobile->GetOrderStepReads(reads[i].m_pReads);
                          else
                              std::fill(std::begin(reads[i].m_pReads), std::end(reads[i].m_pReads), nullptr);
                          return kWork;
                      });
    // Where a mobile that gained orders stands in the list: seldom asked, so
    // the ids are read only when first asked.
    thread_local std::vector<int> ids;
    std::optional<CListPlaces> places;
    auto placeOf = [&](const CPoiMobile* gained) {
        if (!places) {
            ids.resize(count);
            for (size_t k = 0; k < count; ++k) ids[k] = objects[k]->GetId();
            places.emplace(ids);
        }
        return places->PlaceOf(gained, objects);
    };
    CLateQueue late;
    thread_local std::vector<CPoiMobile*> gains;
    gains.clear();
    thread_local std::vector<size_t> work;
    work.clear();
    for (size_t k = 0; k < count; ++k)
        if (marks[k] & kWork) work.push_back(k);
    const COrderStepAhead ahead(objects, work, reads);
    size_t nextWork = 0;
    CPoiMobile::WatchOrderGains(&gains);
    // The visits run here, in list order: the steps share one hold of the
    // simulation lock.
    const CSimulationPass pass;
    try {
        VisitMarked(marks, kWork, late, [&](size_t i) {
            if (nextWork < work.size() && work[nextWork] == i) ahead.Visiting(nextWork++);
            CPoiObject* object = objects[i];
            if (!object->IsRemoved()) {
                object->UpdateTic(time, dt);
                if (CPoiMobile* mobile = object->AsPoiMobile(); mobile && mobile->HasMovementLimit())
                    mobile->RefuelAtBase();
            }
            for (CPoiMobile* gained : gains) {
                const size_t place = placeOf(gained);
                if (place < count) late.QueueLater(marks, place, i, kWork, kQueued);
            }
            gains.clear();
        });
    } catch (...) {
        CPoiMobile::WatchOrderGains(nullptr);
        throw;
    }
    CPoiMobile::WatchOrderGains(nullptr);
}

void StartTicObjects(const std::vector<CPoiObject*>& objects, float time, EScanSharing sharing,
                     bool rotateCombatLists, const STicCasts* casts) {
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    const CTicReadAhead ahead(objects, CPoiMobile::ETicPass::Start);
    // The workers reach the caller's arrays through the pointers.
    CPoiMobile** const mobiles = casts ? casts->mobiles : nullptr;
    CUnit** const units = casts ? casts->units : nullptr;
    Share(gauge, objects.size(), sharing,
          [&objects, time, rotateCombatLists, ahead, mobiles, units](size_t begin, size_t end) {
              for (size_t i = begin; i < end; ++i) {
                  ahead.Ask(i, end);
                  CPoiObject* object = objects[i];
                  CPoiMobile* mobile = object->AsPoiMobile();
                  if (mobile) {
                      // Written only when it moved, as the rotation below:
                      // an unwritten line stays shared among the threads.
                      const SMapPoint p = mobile->GetMapPosition();
                      const SMapPoint start = mobile->GetTicStartPosition();
                      if (std::bit_cast<uint32_t>(p.x) != std::bit_cast<uint32_t>(start.x) ||
                          std::bit_cast<uint32_t>(p.y) != std::bit_cast<uint32_t>(start.y))
                          mobile->SetTicStartPosition(p.x, p.y);
                  }
                  if (mobiles) mobiles[i] = mobile;
                  if (units) units[i] = mobile ? mobile->AsUnit() : nullptr;
                  object->RepairTic(time);
                  if (rotateCombatLists) object->RotateCombatLists();
              }
          });
}

void RotateCombatLists(const std::vector<CPoiObject*>& objects, EScanSharing sharing) {
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    Share(gauge, objects.size(), sharing, [&objects](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) objects[i]->RotateCombatLists();
    });
}

void RunTicCombat(const std::vector<CPoiObject*>& objects, float time, float dt, EScanSharing sharing,
                  bool spentSitOut) {
    const size_t count = objects.size();
    // Per object: kFights (its CombatTic has work), kPartners (its
    // UpdateCombatPartners has), kQueued (it joined the pass late).
    constexpr char kFights = 1, kPartners = 2, kQueued = 4;
    thread_local std::vector<char> marks;
    thread_local std::vector<int> ids;
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    // The ids are read through each object's link, a line of its own: they
    // are kept from the last pass while the list stands and its world has
    // listed or dropped no object since (its kept listing tells), as an
    // object leaves the listing before it goes or loses its id.
    struct SKeptList {
        std::vector<CPoiObject*> objects;
        uint64_t world = 0;
        uint64_t at = 0;
        bool valid = false;
    };
    thread_local SKeptList kept;
    thread_local SKeptObjects listing;
    const CWorldDesc* world = count ? objects.front()->GetWorld() : nullptr;
    if (world) world->KeepAllObjects(listing);
    const bool sameList = world && listing.hold && kept.valid && kept.world == listing.world &&
                          kept.at == listing.at && kept.objects == objects;
    MarkObjectsNoting(objects, sharing, gauge, CPoiMobile::ETicPass::Combat, marks, sameList ? nullptr : &ids,
                      [](CPoiObject& object) {
                          const CPoiMobile* mobile = object.AsPoiMobile();
                          const bool fights = mobile && mobile->MayFightThisTic();
                          return static_cast<char>((fights ? kFights : 0) |
                                                   (fights || object.HasCombatPartnersToUpdate() ? kPartners : 0));
                      });
    if (!sameList) {
        kept.valid = world && listing.hold;
        if (kept.valid) {
            kept.objects = objects;
            kept.world = listing.world;
            kept.at = listing.at;
        }
    }
    // The steps' look-ups of targets and partners by id find them here, a
    // thousand or so a tic, by a table of the list's places by id. The list
    // seldom changes from tic to tic: the table is kept, and made again only
    // when the ids differ. No object leaves the world during the pass (the
    // dead are only marked), so the list's object of an id is the world's.
    // Each slot holds its id with it: the ids' list was written on the
    // workers, and a look-up here touches only lines of this thread's.
    struct STable {
        struct SSlot {
            int id = 0;
            uint32_t place = 0;  // place + 1, 0 for none
        };
        std::vector<int> keptIds;
        std::vector<SSlot> slots;
        int shift = 0;
        uint32_t mask = 0;
        uint32_t Hash(int id) const { return (static_cast<uint32_t>(id) * 0x9E3779B1u) >> shift; }
        void Build(const std::vector<int>& ids) {
            keptIds = ids;
            int bits = 4;
            while ((size_t{1} << bits) < 2 * ids.size()) ++bits;
            shift = 32 - bits;
            mask = (uint32_t{1} << bits) - 1;
            slots.assign(size_t{1} << bits, SSlot{});
            for (size_t i = 0; i < ids.size(); ++i) {
                uint32_t slot = Hash(ids[i]);
                while (slots[slot].place != 0 && slots[slot].id != ids[i]) slot = (slot + 1) & mask;
                if (slots[slot].place == 0) slots[slot] = {ids[i], static_cast<uint32_t>(i + 1)};
            }
        }
        // The id's place, or count when it has none.
        size_t Find(int id, size_t count) const {
            for (uint32_t slot = Hash(id);; slot = (slot + 1) & mask) {
                const SSlot& entry = slots[slot];
                if (entry.place == 0) return count;
                if (entry.id == id) return entry.place - 1;
            }
        }
    };
    class CListObjects final : public ICombatObjects {
    public:
        CListObjects(const std::vector<CPoiObject*>& objects, const std::vector<int>& ids, STable& table, bool idsKept)
            : m_Objects(objects), m_Table(table) {
            if (!idsKept && table.keptIds != ids) table.Build(ids);
            SetCombatObjects(this);
        }
        ~CListObjects() override { SetCombatObjects(nullptr); }
        CListObjects(const CListObjects&) = delete;
        CListObjects& operator=(const CListObjects&) = delete;
        CPoiObject* Find(int id) const override {
            const size_t place = m_Table.Find(id, m_Objects.size());
            return place < m_Objects.size() ? m_Objects[place] : nullptr;
        }
        // The object's place in the list, or the list's size when it is not there.
        size_t PlaceOf(const CPoiObject* object) const {
            const size_t place = m_Table.Find(object->GetId(), m_Objects.size());
            return place < m_Objects.size() && m_Objects[place] == object ? place : m_Objects.size();
        }

    private:
        const std::vector<CPoiObject*>& m_Objects;
        const STable& m_Table;
    };
    thread_local STable table;
    const CListObjects listed(objects, ids, table, sameList);
    // The fighters and then those with partners are visited on this thread,
    // and were last read or written on others: they are asked for a few
    // ahead, from lists of their own.
    thread_local std::vector<CPoiObject*> visits;
    thread_local std::vector<size_t> visitPlaces;
    // Most objects have nothing to do: the marks are read eight at a time.
    auto listMarked = [&](char want) {
        visits.clear();
        visitPlaces.clear();
        const uint64_t wanted = 0x0101010101010101ull * static_cast<uint8_t>(want);
        for (size_t k = 0; k < count; ++k) {
            if (k % 8 == 0 && k + 8 <= count) {
                uint64_t eight = 0;
                std::memcpy(&eight, marks.data() + k, sizeof eight);
                if (!(eight & wanted)) {
                    k += 7;
                    continue;
                }
            }
            if (marks[k] & want) {
                visits.push_back(objects[k]);
                visitPlaces.push_back(k);
            }
        }
    };
    listMarked(kFights);
    const CTicReadAhead fightersAhead(visits, CPoiMobile::ETicPass::Combat);
    CLateQueue late;
    thread_local std::vector<CPoiObject*> firsts;
    firsts.clear();
    CPoiObject::WatchFirstCombatPartners(&firsts);
    try {
        // The fighters in list order, and before each the places that joined
        // late ahead of it (a late place is never a fighter's).
        for (size_t next = 0;;) {
            const size_t fighter = next < visitPlaces.size() ? visitPlaces[next] : count;
            size_t i = 0;
            if (late.DueBy(fighter)) {
                i = late.Pop();
            } else if (fighter < count) {
                i = fighter;
                fightersAhead.Ask(++next, visits.size());
            } else {
                break;
            }
            CPoiObject* object = objects[i];
            if (!object->IsRemoved() && !(spentSitOut && object->GetHitPoints() <= 0)) object->CombatTic(time, dt);
            for (CPoiObject* gained : firsts) {
                const size_t place = listed.PlaceOf(gained);
                if (place >= count) continue;
                marks[place] |= kPartners;
                late.QueueLater(marks, place, i, kFights, kQueued);
            }
            firsts.clear();
        }
    } catch (...) {
        CPoiObject::WatchFirstCombatPartners(nullptr);
        throw;
    }
    CPoiObject::WatchFirstCombatPartners(nullptr);
    listMarked(kPartners);
    const CTicReadAhead partnersAhead(visits, CPoiMobile::ETicPass::Combat);
    for (size_t k = 0; k < visits.size(); ++k) {
        partnersAhead.Ask(k, visits.size());
        visits[k]->UpdateCombatPartners(time);
    }
}

void RecordTicLocations(const std::vector<CPoiObject*>& objects, EScanSharing sharing, std::vector<char>* carried) {
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    const CTicReadAhead ahead(objects, CPoiMobile::ETicPass::Records);
    // The workers reach the caller's store through the pointer.
    char* inside = nullptr;
    if (carried) {
        carried->resize(objects.size());
        inside = carried->data();
    }
    // The first records of a turn open a block in each observer they reach,
    // each brought to the turn's start: many times the work of a later tic,
    // which the gauge, measuring those, would leave to this thread alone.
    thread_local float lastTurn = -1.0f;
    const CWorldDesc* world = objects.empty() ? nullptr : objects.front()->GetWorld();
    const float turn = world ? std::trunc(world->GetCurrentTime()) : lastTurn;
    const EScanSharing share = turn != lastTurn ? EScanSharing::Always : sharing;
    lastTurn = turn;
    Share(gauge, objects.size(), share, [&objects, &ahead, inside](size_t begin, size_t end) {
        CRecordAhead records(objects, ahead, begin, end);
        for (size_t i = begin; i < end; ++i) {
            records.Visiting(i);
            CPoiObject* object = objects[i];
            if (!object->IsRemoved()) {
                // A record leaves the object in play.
                object->RecordLocation(false, false);
                if (inside) inside[i] = object->GetContainerId() > 0 ? 1 : 0;
                continue;
            }
            if (inside) inside[i] = 0;
            float start = 0.0f, vx = 0.0f, vy = 0.0f;
            object->GetMotion(start, vx, vy);
            if (object->IsMobileKind() && (vx != 0.0f || vy != 0.0f)) object->RecordLocation(true, false);
        }
    });
}

}  // namespace qel
