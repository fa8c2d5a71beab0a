/*
 * Fills a headless turn harness with producing cities, walking units and fighting pairs at random
 * places, and folds the state a world holds after its turns into one comparable digest. The
 * constructor builds the harness first, because that seeds the generator the coordinates are drawn
 * from, then adds cities, walkers and pairs in that fixed order. A step hooked into the combat
 * phase keeps the pairs engaged while the caller runs turns, after which DigestWorld walks the
 * objects and the players' stores.
 */
#include "support/ObjectsTurnGame.h"

#include <cstring>

#include "core/ByteStream.h"
#include "objects/City.h"
#include "objects/CombatResolver.h"
#include "objects/GameEvent.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObserver.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "platform/Random.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayerProxy.h"

namespace qel::harness {

namespace {

// Draws in tenths and keeps 20 units clear of each edge: for size 1000 the span is 960, the
// remainder runs from 0 to 9599 and the result from 20.0 to 979.9. The size must be above 40, or
// the modulus is not positive.
float RandomCoordinate(float size) {
    const int span = static_cast<int>(size) - 40;
    return 20.0f + static_cast<float>(qel::Rand() % (span * 10)) / 10.0f;
}

// True only when the unit took the order and RecomputePath then succeeded, so the caller counts
// only walkers with a planned path.
bool MoveTo(CUnit& unit, float x, float y) {
    auto* order = new CUnitOrder;
    order->AttachToWorld(unit.GetWorld());
    order->SetPoiMobile(unit.GetId());
    order->SetTypeMoveTo(x, y);
    if (!unit.AppendOrder(order)) return false;
    return order->RecomputePath();
}

// FNV-1a over raw bytes.
class CHash {
public:
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) m_uValue = (m_uValue ^ p[i]) * 1099511628211ull;
    }
    // Hashes the value's own bytes, so T must be a plain type without padding. Floats count by
    // their bits: 0.0 and -0.0 differ.
    template <class T>
    void Add(T value) {
        Bytes(&value, sizeof value);
    }
    uint64_t Get() const { return m_uValue; }

private:
    uint64_t m_uValue = 14695981039346656037ull;
};

}  // namespace

CObjectsTurnGame::CObjectsTurnGame(const SObjectsTurnOptions& options) {
    SHarnessOptions harness;
    harness.m_iWidth = options.m_iSize;
    harness.m_iHeight = options.m_iSize;
    harness.m_iPlayers = options.m_iPlayers;
    harness.m_uSeed = options.m_uSeed;
    harness.m_bAlwaysShare = options.m_bAlwaysShare;
    m_pHarness = std::make_unique<CTurnHarness>(harness);
    // The table is reached through a static accessor, not through the harness, so each game sets
    // it anew with the same value.
    CCombatRandomTable::Get().Reseed(0.75f);
    const float size = static_cast<float>(options.m_iSize);
    const int players = options.m_iPlayers;
    const wchar_t* kinds[] = {L"Light Tank", L"Rifle Infantry", L"Battle Tank", L"Mechanised Infantry"};
    for (int i = 0; i < options.m_iCities; ++i) {
        auto city = std::make_unique<CCity>();
        city->SetOwner(1 + i % players);
        // x is drawn in a statement of its own because C++ leaves the order of argument evaluation
        // open; two draws inside one call could swap x and y between compilers.
        const float x = RandomCoordinate(size);
        city->SetPosition(x, RandomCoordinate(size));
        city->SetPopulation(10.0f);
        city->AddBuildOrder(L"Rifle Infantry");
        m_pHarness->AddObject(std::move(city));
    }
    for (int i = 0; i < options.m_iWalkers; ++i) {
        const float x = RandomCoordinate(size);
        const float y = RandomCoordinate(size);
        CUnit* unit = m_pHarness->AddUnit(kinds[i % 4], 1 + i % players, x, y);
        // Skipping here also skips the two draws for the target, so a unit that could not be added
        // shifts all later placements.
        if (!unit) continue;
        const float tx = RandomCoordinate(size);
        if (MoveTo(*unit, tx, RandomCoordinate(size))) ++m_iWalking;
    }
    for (int i = 0; i < options.m_iFighterPairs; ++i) {
        const float x = RandomCoordinate(size);
        const float y = RandomCoordinate(size);
        CUnit* a = m_pHarness->AddUnit(kinds[i % 4], 1 + i % players, x, y);
        // The partner belongs to the next player, wrapping round: with four players, pair 3 is
        // owned by 4 and 1.
        CUnit* b = m_pHarness->AddUnit(kinds[(i + 1) % 4], 1 + (i + 1) % players, x + 4.0f, y);
        if (!a || !b) continue;
        // They fight on for the whole run.
        a->SetHitPoints(1000000);
        b->SetHitPoints(1000000);
        // The world owns the units and the pair only points at them; the combat step asks
        // IsRemoved() through these pointers.
        m_Pairs.emplace_back(a, b);
    }
    // Runs each tic just before RunTicCombat. The partner is named again every time because the
    // start of a tic rotates the combat lists. The step captures this, so the game must stay at
    // the address where it was built.
    m_pHarness->AddStep(EHarnessStep::Combat, [this](CTurnHarness&, int, float) {
        for (auto& [a, b] : m_Pairs)
            if (!a->IsRemoved() && !b->IsRemoved()) a->AddCombatPartnerThisTic(b->GetId());
    });
}

SWorldDigest DigestWorld(CTurnHarness& harness) {
    SWorldDigest out;
    CHash hash;
    CByteStream bytes;  // one block for the hundred thousand events
    // The hash depends on the order of visiting, so equal digests need the objects listed in the
    // same order.
    for (IWorldPoi* poi : harness.GetWorld().GetAllObjects()) {
        auto* object = dynamic_cast<CPoiObject*>(poi);
        if (!object) continue;
        ++out.m_iObjects;
        hash.Add(object->GetId());
        hash.Add(object->GetKind());
        hash.Add(object->GetOwner());
        hash.Add(object->IsRemoved());
        if (object->IsRemoved()) ++out.m_iRemoved;
        const SMapPoint at = object->GetMapPosition();
        hash.Add(at.x);
        hash.Add(at.y);
        hash.Add(object->GetHitPoints());
        hash.Add(object->GetPopulation());
        for (int id : object->GetCombatOpponents()) hash.Add(id);
        for (int id : object->GetBlockingThisTic()) hash.Add(id);
        if (auto* unit = dynamic_cast<CUnit*>(object)) hash.Add(unit->GetExperience());
        if (auto* mobile = dynamic_cast<CPoiMobile*>(object)) {
            const int orders = mobile->GetOrderCount();
            out.m_iOrders += orders;
            hash.Add(orders);
            for (int i = 0; i < orders; ++i)
                if (const CUnitOrder* order = mobile->GetOrderAt(i)) {
                    hash.Add(order->GetType());
                    // A path enters by its number of points, not by their coordinates.
                    hash.Add(static_cast<int>(order->GetPathPoints().size()));
                }
        }
        for (const auto& observer : object->GetObservers()) {
            hash.Add(observer->GetPlayer());
            for (const auto& block : observer->GetBlocks())
                for (const CGameEventRef& event : block->m_lstEvents) {
                    // Counted per observer: an event held by two observers adds two.
                    ++out.m_iEvents;
                    const EGameEventKind kind = event->GetKind();
                    if (kind == EGameEventKind::BeginCombat || kind == EGameEventKind::CombatHit ||
                        kind == EGameEventKind::EndCombat || kind == EGameEventKind::Death)
                        ++out.m_iCombatEvents;
                    // Both resets are needed so that the stream holds this event alone when its
                    // bytes are hashed.
                    bytes.SetPosition(0);
                    bytes.SetLength(0);
                    event->Write(bytes);
                    hash.Bytes(bytes.GetData(), static_cast<size_t>(bytes.GetLength()));
                }
        }
    }
    // Players count from 1 and GetProxy gives null past the last, which ends the loop: with four
    // players, at p = 5.
    for (int p = 1;; ++p) {
        CWorldDescPlayerProxy* proxy = harness.GetProxy(p);
        if (!proxy) break;
        for (const wchar_t* good : {L"Money", L"Iron", L"Oil", L"Food"}) hash.Add(proxy->GetStore(good));
    }
    out.m_uHash = hash.Get();
    return out;
}

}  // namespace qel::harness
