// Scenario worlds for the computer players, built in code: a server world
// drawn with GeoWorld, the AI unit set, real cities, airfields and units,
// the shared AI data rebuilt over them, and player 1's brain with its AI
// objects. The three shared worlds of the planners' tests are at the end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AIGeoTestKit.h"
#include "AITestUnitset.h"
#include "ai/AIBrain.h"
#include "ai/AICommonData.h"
#include "ai/AIObjects.h"
#include "ai/AIThoughtDatabase.h"
#include "core/ClassIds.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/GameEventKinds.h"
#include "objects/Unit.h"
#include "rules/Unitset.h"

namespace qel::test {

// Land "Infantry" (captures cities, size 1), "Tank", water "Warship" and
// "Transport" (holds 3 ground units), air "Fighter" (limit 400).
inline std::vector<AIType> ScenarioTypes() {
    std::vector<AIType> types(5);
    types[0].name = "Infantry";
    types[0].movementRate = 20.0f;
    types[0].tags = {"Ground"};
    types[0].mySize = 1;
    types[0].captureCities = true;
    types[0].attacks = {{"Land", 0.5f, 2}};
    types[1].name = "Tank";
    types[1].movementRate = 30.0f;
    types[1].maxHP = 20;
    types[1].tags = {"Ground"};
    types[1].mySize = 2;
    types[1].attacks = {{"Land", 0.8f, 3}};
    types[2].name = "Warship";
    types[2].element = "Water";
    types[2].movementRate = 40.0f;
    types[2].attacks = {{"Water", 0.8f, 3}, {"Land", 0.5f, 2}};
    types[3].name = "Transport";
    types[3].element = "Water";
    types[3].movementRate = 50.0f;
    types[3].numberOfUnits = 3;
    types[3].canContainTags = {"Ground"};
    types[3].combatUnit = false;
    types[4].name = "Fighter";
    types[4].element = "Air";
    types[4].movementRate = 100.0f;
    types[4].movementLimit = 400.0f;
    types[4].attacks = {{"Air", 0.8f, 3}, {"Land", 0.5f, 2}};
    return types;
}

class AIScenario {
public:
    static constexpr int kPlayer = 1;
    using MemberHook = std::function<void(CAIBrainMembers&)>;

    // Player 1 is the computer player whose brain is built; the hook adds
    // further brain members.
    explicit AIScenario(const std::vector<std::string>& rows,
                        std::vector<int> kinds = {enumNoviceAI, enumRemotePlayer},
                        const std::vector<AIType>& types = ScenarioTypes(), const MemberHook& hook = {})
        : m_pSet(MakeAIUnitset(types)), m_Geo(rows, false, std::move(kinds)), m_Common(&m_Geo.World()) {
        RegisterClassIds();
        RegisterGameEventKinds();
        CAIBrainMembers members;
        members.m_pObjects = std::make_unique<CAIObjectMaker>();
        auto geography = std::make_unique<CAIGeography>(m_Common, kPlayer);
        CAIObjectWorld& view = members.m_World;
        view.m_iPlayer = kPlayer;
        view.m_pWorld = &m_Geo.World();
        view.m_pRegions = &m_Common.GetAIRegionManager();
        view.m_pMultiRegions = &m_Common.GetMultiRegionManager();
        view.m_pCommonData = &m_Common;
        view.m_pCachedMaps = &geography->GetCachedMaps();
        for (const auto& t : m_pSet->GetUnitTemplates()) view.m_BuildableTypes.push_back(t.get());
        members.m_pGeography = std::move(geography);
        members.m_pThoughts = std::make_unique<CAIThoughtDatabase>();
        if (hook) hook(members);
        m_pBrain = std::make_unique<CAIBrain>(std::move(members));
    }

    CWorldDescServer& World() { return m_Geo.World(); }
    CAIBrain& Brain() { return *m_pBrain; }
    const CUnitTemplate* TypeNamed(const std::string& name) const { return Type(*m_pSet, name); }

    // Objects at the centre of a cell.
    CCity* AddCity(int owner, int cx, int cy, float population = 10.0f) {
        auto city = std::make_unique<CCity>();
        city->SetOwner(owner);
        city->SetPopulation(population);
        return Attach(std::move(city), cx, cy);
    }
    CAirfield* AddAirfield(int owner, int cx, int cy) {
        auto airfield = std::make_unique<CAirfield>();
        airfield->SetOwner(owner);
        return Attach(std::move(airfield), cx, cy);
    }
    // A unit at full hit points; inside the container when one is given.
    CUnit* AddUnit(const std::string& type, int owner, int cx, int cy, CPoiObject* container = nullptr) {
        auto unit = std::make_unique<CUnit>();
        unit->SetTemplate(TypeNamed(type));
        unit->SetHitPointsToMax();
        unit->SetOwner(owner);
        CUnit* raw = Attach(std::move(unit), cx, cy);
        if (raw && container) raw->EnterContainer(container->GetId());
        return raw;
    }
    void SetRelation(int a, int b, int state) {
        World().SetRelation(a, b, state);
        World().SetRelation(b, a, state);
    }

    // Rebuilds the shared data, then the brain's preparation: unit types,
    // AI objects and own objects.
    void Build() {
        m_pBrain->ClearTurnData();
        m_Common.Invalidate();
        m_Common.RebuildData();
        m_pBrain->SetFirstPass();
        m_pBrain->PreProcess();
    }
    template <class T = CAIPoiObject>
    T* AI(const CPoiObject* object) const {
        return object ? dynamic_cast<T*>(FindAIPoiObject(m_pBrain.get(), object->GetId())) : nullptr;
    }

    // The unit set outlives the world: units read their types while it goes.
    std::unique_ptr<CUnitset> m_pSet;
    GeoWorld m_Geo;
    CAICommonData m_Common;
    std::unique_ptr<CAIBrain> m_pBrain;

private:
    template <class T>
    T* Attach(std::unique_ptr<T> object, int cx, int cy) {
        object->SetPosition(cx * 4.0f + 2.0f, cy * 4.0f + 2.0f);
        T* raw = object.get();
        return World().AttachObject(std::move(object), 0) != 0 ? raw : nullptr;
    }
};

// One land mass: player 1's city in the west and its infantry next to
// player 2's city, which holds two tanks. The two are at war.
struct EnemyCityScenario : AIScenario {
    explicit EnemyCityScenario(const MemberHook& hook = {})
        : AIScenario(Land(), {enumNoviceAI, enumRemotePlayer}, ScenarioTypes(), hook) {
        m_pOwnCity = AddCity(1, 6, 10);
        m_pEnemyCity = AddCity(2, 30, 10);
        m_pGarrison[0] = AddUnit("Tank", 2, 30, 10, m_pEnemyCity);
        m_pGarrison[1] = AddUnit("Tank", 2, 30, 10, m_pEnemyCity);
        m_pInfantry = AddUnit("Infantry", 1, 26, 10);
        SetRelation(1, 2, 1);
    }
    static std::vector<std::string> Land() {
        std::vector<std::string> rows(20, std::string(40, '.'));
        for (int y = 3; y < 17; ++y)
            for (int x = 3; x < 37; ++x) rows[y][x] = '#';
        rows[10][6] = rows[10][30] = 'C';
        return rows;
    }
    CCity* m_pOwnCity = nullptr;
    CCity* m_pEnemyCity = nullptr;
    CUnit* m_pGarrison[2] = {};
    CUnit* m_pInfantry = nullptr;
};

// Two shores: player 1's harbour city and infantry in the west, its
// transport ship off the western coast, player 2's inland city in the east.
// At war.
struct SeaCrossingScenario : AIScenario {
    explicit SeaCrossingScenario(const MemberHook& hook = {})
        : AIScenario(Shores(), {enumNoviceAI, enumRemotePlayer}, ScenarioTypes(), hook) {
        m_pOwnCity = AddCity(1, 23, 10);
        m_pEnemyCity = AddCity(2, 45, 10);
        m_pInfantry = AddUnit("Infantry", 1, 14, 10);
        m_pTransport = AddUnit("Transport", 1, 27, 10);
        SetRelation(1, 2, 1);
    }
    static std::vector<std::string> Shores() {
        std::vector<std::string> rows(24, std::string(60, '.'));
        for (int y = 3; y < 21; ++y) {
            for (int x = 3; x < 24; ++x) rows[y][x] = '#';
            for (int x = 36; x < 57; ++x) rows[y][x] = '#';
        }
        rows[10][23] = rows[10][45] = 'C';
        return rows;
    }
    CCity* m_pOwnCity = nullptr;
    CCity* m_pEnemyCity = nullptr;
    CUnit* m_pInfantry = nullptr;
    CUnit* m_pTransport = nullptr;
};

// A long land strip with player 1's cities and an airfield 60 cells apart
// from each other, its fighter at the western city, and player 2's city at
// the eastern end. At war.
struct AirBasesScenario : AIScenario {
    explicit AirBasesScenario(const MemberHook& hook = {})
        : AIScenario(Strip(), {enumNoviceAI, enumRemotePlayer}, ScenarioTypes(), hook) {
        m_pBases[0] = AddCity(1, 5, 5);
        m_pBases[1] = AddAirfield(1, 45, 5);
        m_pBases[2] = AddCity(1, 85, 5);
        m_pEnemyCity = AddCity(2, 120, 5);
        m_pFighter = AddUnit("Fighter", 1, 5, 5, m_pBases[0]);
        SetRelation(1, 2, 1);
    }
    static std::vector<std::string> Strip() {
        std::vector<std::string> rows(10, std::string(130, '.'));
        for (int y = 2; y < 8; ++y)
            for (int x = 2; x < 128; ++x) rows[y][x] = '#';
        rows[5][5] = rows[5][85] = rows[5][120] = 'C';
        return rows;
    }
    CPoiObject* m_pBases[3] = {};
    CCity* m_pEnemyCity = nullptr;
    CUnit* m_pFighter = nullptr;
};

}  // namespace qel::test
