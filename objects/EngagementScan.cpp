#include "objects/EngagementScan.h"

#include <chrono>
#include <cstdint>
#include <mutex>

#include "core/ParallelFor.h"
#include "objects/NearbyObjects.h"
#include "objects/PoiMobile.h"
#include "rules/AttackVs.h"
#include "world/PoiNearbyIndex.h"
#include "world/WorldDesc.h"

namespace qel {

namespace {

// A search that meets a stale carried entry drops it, which another search
// may see: such a tic is scanned one mobile after another.
bool AnyStaleCarried(const CWorldDesc& world) {
    for (IWorldPoi* poi : world.GetAllObjects()) {
        const CPoiObject* object = poi->AsPoiObject();
        if (!object) continue;
        for (const CPoiObject* carried : object->GetCarried())
            if (!carried->IsRemoved() && carried->GetContainerId() != object->GetId()) return true;
    }
    return false;
}

constexpr size_t kGrain = 32;

// The workers share only scans that take longer than this alone.
constexpr std::chrono::microseconds kWorthSharing{400};

constexpr int kWar = 1;
constexpr int kNeutral = 2;

// What the scan asks of each object of the index, asked once per tic, so
// that most of the objects a search meets are passed over without a call.
// Kept in the index's filed order: a search reads them in runs.
struct SScanObject {
    CPoiObject* object = nullptr;
    int entry = 0;
    int id = 0;
    int moveClass = 0;
    int cellX = 0;  // the cell it stands in
    int cellY = 0;
    uint32_t seenBy = 0;   // as the index noted, players below its mask count
    int16_t kind = 0;
    bool looked = false;   // not removed, of a kind the search looks at
    bool blocker = false;  // a blocking mover, of class moveClass
};

class CScanTables {
public:
    // False when the index cannot serve the scan.
    bool Build(const CWorldDesc& world) {
        m_pWorld = &world;
        m_pIndex = world.GetNearbyIndex();
        if (!m_pIndex || !m_pIndex->IsUsable()) return false;
        const std::vector<CPoiObject*>& objects = GetIndexedObjects(*m_pIndex);
        m_iPlayers = m_pIndex->GetMaskPlayers();
        m_Objects.assign(static_cast<size_t>(m_pIndex->GetFiledCount()), SScanObject());
        for (size_t slot = 0; slot < m_Objects.size(); ++slot) {
            const int entry = m_pIndex->GetFiledEntry(static_cast<int>(slot));
            CPoiObject* object = objects[static_cast<size_t>(entry)];
            if (!object) continue;
            SScanObject& to = m_Objects[slot];
            to.object = object;
            to.entry = entry;
            to.id = object->GetId();
            to.cellX = CWorldDescBase::UnitsToCell(m_pIndex->GetX(entry));
            to.cellY = CWorldDescBase::UnitsToCell(m_pIndex->GetY(entry));
            const int kind = object->GetKind();
            to.kind = static_cast<int16_t>(kind);
            to.looked = !object->IsRemoved() && kind != enumPoiAirfield && kind != enumPoiFortification &&
                        kind != enumPoiMountain;
            if (!to.looked) continue;
            for (int p = 0; p < m_iPlayers; ++p)
                if (m_pIndex->IsSeenBy(entry, p)) to.seenBy |= 1u << p;
            if (kind == enumPoiUnit || kind == enumPoiUnitGroup)
                if (const CPoiMobile* mobile = object->AsPoiMobile(); mobile && mobile->IsBlocking()) {
                    to.blocker = true;
                    to.moveClass = mobile->GetMovementClass();
                }
        }
        m_Relations.resize(static_cast<size_t>(m_iPlayers) * static_cast<size_t>(m_iPlayers));
        for (int a = 0; a < m_iPlayers; ++a)
            for (int b = 0; b < m_iPlayers; ++b)
                m_Relations[static_cast<size_t>(a * m_iPlayers + b)] = world.GetRelation(a, b);
        return true;
    }

    // The mobile's search with the index and these tables, as the plain
    // search finds: what blocks it is decided here, and only the objects it
    // may take on are asked about.
    void Find(CPoiMobile& mobile, const SEngagementSearch& search, SEngagementFindings& found) const {
        const int owner = mobile.GetOwner();
        const bool blocking = mobile.IsBlocking();
        const int moveClass = blocking ? mobile.GetMovementClass() : 0;
        const int cellX = CWorldDescBase::UnitsToCell(search.x);
        const int cellY = CWorldDescBase::UnitsToCell(search.y);
        const int fromX = CWorldDescBase::UnitsToCell(search.from.x);
        const int fromY = CWorldDescBase::UnitsToCell(search.from.y);
        thread_local std::vector<int> blockList;
        thread_local std::vector<int> fightList;
        std::vector<int>& blocks = blockList;
        std::vector<int>& fights = fightList;
        blocks.clear();
        fights.clear();
        const bool answered = m_pIndex->ForEachWithin(
            search.x, search.y, search.radius, [owner](int other) { return other != owner; },
            [&](int slot, int, int otherOwner, float, float) {
                const SScanObject& other = m_Objects[static_cast<size_t>(slot)];
                if (!other.looked) return;
                // CPoiMobile::Blocks, of the flags noted for the tic.
                if (blocking && other.blocker && other.moveClass == moveClass) {
                    const int in = Relation(otherOwner, owner);
                    if ((in == kWar || in == kNeutral) &&
                        m_pWorld->AreCellsWithinFour(cellX, cellY, other.cellX, other.cellY))
                        blocks.push_back(slot);
                }
                if (Relation(owner, otherOwner) != kWar || !SeenBy(slot, owner)) return;
                if (search.unitReach && other.kind == enumPoiUnit &&
                    !(qel::GetRulesDistanceOfCells(fromX, fromY, other.cellX, other.cellY) < search.longest + 5.0f))
                    return;
                fights.push_back(slot);
            });
        if (!answered) {
            mobile.FindCombatAndBlocking(found);
            return;
        }
        // In object order, as the plain search finds them.
        InObjectOrder(blocks);
        for (int slot : blocks) found.blocking.push_back(m_Objects[static_cast<size_t>(slot)].id);
        InObjectOrder(fights);
        for (int slot : fights)
            mobile.TestEngagementPartner(*m_Objects[static_cast<size_t>(slot)].object, found);
    }

private:
    bool SeenBy(int slot, int player) const {
        if (player >= 0 && player < m_iPlayers)
            return (m_Objects[static_cast<size_t>(slot)].seenBy >> player & 1u) != 0;
        return m_pIndex->IsSeenBy(m_pIndex->GetFiledEntry(slot), player);
    }
    // Slots by their objects' entries; a search finds a few.
    void InObjectOrder(std::vector<int>& slots) const {
        auto entry = [this](int slot) { return m_Objects[static_cast<size_t>(slot)].entry; };
        for (size_t i = 1; i < slots.size(); ++i) {
            const int value = slots[i];
            size_t j = i;
            for (; j > 0 && entry(slots[j - 1]) > entry(value); --j) slots[j] = slots[j - 1];
            slots[j] = value;
        }
    }

    int Relation(int a, int b) const {
        if (a >= 0 && b >= 0 && a < m_iPlayers && b < m_iPlayers)
            return m_Relations[static_cast<size_t>(a * m_iPlayers + b)];
        return m_pWorld->GetRelation(a, b);
    }

    const CWorldDesc* m_pWorld = nullptr;
    const CPoiNearbyIndex* m_pIndex = nullptr;
    std::vector<SScanObject> m_Objects;  // by the index's filed slot
    int m_iPlayers = 0;
    std::vector<int> m_Relations;  // [a * m_iPlayers + b]
};

}  // namespace

namespace {

// The searches of the list's mobiles, found[i] for objects[i]; mobiles[i] the
// mobile searching (null where none does).
void FindAll(CWorldDesc& world, const std::vector<CPoiObject*>& objects, std::vector<CPoiMobile*>& mobiles,
             std::vector<SEngagementFindings>& found, EScanSharing sharing) {
    mobiles.assign(objects.size(), nullptr);
    if (found.size() < objects.size()) found.resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->GetOwner() > 0) mobiles[i] = objects[i]->AsPoiMobile();
        if (!mobiles[i]) {
            found[i].blocking.clear();
            found[i].partners.clear();
        }
    }
    thread_local CScanTables tableStore;
    CScanTables& tables = tableStore;
    // The tables are made by the first mobile that searches at all: where
    // few search, making them would cost more than the searches.
    std::once_flag made;
    bool flat = false;
    auto find = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (!mobiles[i]) continue;
            SEngagementSearch search;
            if (!mobiles[i]->BeginEngagementSearch(search, found[i])) continue;
            std::call_once(made, [&] { flat = tables.Build(world); });
            if (flat)
                tables.Find(*mobiles[i], search, found[i]);
            else
                mobiles[i]->FindCombatAndBlocking(found[i]);
        }
    };
    thread_local CShareWhenWorthIt gauge(kWorthSharing);
    if (sharing == EScanSharing::Always)
        ParallelFor(objects.size(), kGrain, find);
    else
        gauge.Run(objects.size(), kGrain, find);
}

}  // namespace

bool FindCombatAndBlocking(CWorldDesc& world, const std::vector<CPoiObject*>& objects,
                           std::vector<SEngagementFindings>& found, EScanSharing sharing) {
    if (AnyStaleCarried(world)) return false;
    std::vector<CPoiMobile*> mobiles;
    FindAll(world, objects, mobiles, found, sharing);
    found.resize(objects.size());
    return true;
}

void UpdateCombatAndBlockingFlags(CWorldDesc& world, const std::vector<CPoiObject*>& objects, float time,
                                  EScanSharing sharing) {
    if (AnyStaleCarried(world)) {
        for (CPoiObject* object : objects)
            if (object->GetOwner() > 0) object->UpdateCombatAndBlockingFlags(time);
        return;
    }
    // Kept from tic to tic, so the findings' lists keep their room; named
    // through references, as the workers' own thread_locals are other lists.
    thread_local std::vector<CPoiMobile*> mobileList;
    thread_local std::vector<SEngagementFindings> foundList;
    std::vector<CPoiMobile*>& mobiles = mobileList;
    std::vector<SEngagementFindings>& found = foundList;
    FindAll(world, objects, mobiles, found, sharing);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (mobiles[i])
            mobiles[i]->ApplyCombatAndBlocking(found[i]);
        else if (objects[i]->GetOwner() > 0)
            objects[i]->UpdateCombatAndBlockingFlags(time);
    }
}

}  // namespace qel
