// The objects' turn of the benchmark at any scale, on the headless turn
// harness: a square world of four players at war, walkers on long MoveTo
// orders, pairs that fight on for the whole run, and producing cities, all
// placed from the seed. Also a digest of everything a turn leaves behind, so
// that two ways of running the same seeded turns can be held to one result.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "support/TurnHarness.h"

class CUnit;

namespace qel::harness {

struct SObjectsTurnOptions {
    int m_iWalkers = 1800;
    int m_iFighterPairs = 100;
    int m_iCities = 200;
    int m_iSize = 1000;  // world units a side
    int m_iPlayers = 4;
    unsigned m_uSeed = 1;
    bool m_bAlwaysShare = false;  // SHarnessOptions::m_bAlwaysShare
};

class CObjectsTurnGame {
public:
    explicit CObjectsTurnGame(const SObjectsTurnOptions& options = SObjectsTurnOptions());

    CTurnHarness& GetHarness() { return *m_pHarness; }
    int GetWalking() const { return m_iWalking; }
    size_t GetFightingPairs() const { return m_Pairs.size(); }

private:
    std::unique_ptr<CTurnHarness> m_pHarness;
    std::vector<std::pair<CUnit*, CUnit*>> m_Pairs;
    int m_iWalking = 0;
};

// What the objects hold after some turns: every object's kind, owner, place,
// hit points, population, orders and combat partners, every event each
// observer holds (kind and time), and the players' stores, folded into one
// hash; the counts are there to show what differs when the hash does.
struct SWorldDigest {
    uint64_t m_uHash = 0;
    int m_iObjects = 0;
    int m_iRemoved = 0;
    int m_iOrders = 0;
    int m_iEvents = 0;
    int m_iCombatEvents = 0;

    bool operator==(const SWorldDigest&) const = default;
};

SWorldDigest DigestWorld(CTurnHarness& harness);

}  // namespace qel::harness
