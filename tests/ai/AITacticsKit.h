// Worlds for the tactical planners' tests: a land mass shared by three
// nations with an open sea to the east, and desires on objects that belong
// to no world (for the list and text rules that need only owners and kinds).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AIScenarioKit.h"
#include "ai/AIDesires.h"
#include "ai/AIObjects.h"
#include "ai/AIThoughtDatabase.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"

namespace qel::test {

// Player 1 (the computer player) holds a city in the west with infantry
// beside it; player 2, at war with it, a city in the east with a tank inside
// and a warship off the coast; player 3, at peace, a city in the south. An
// unowned city lies in the north, an unowned iron mine next to it. Without
// enemy units player 2 has only its city.
struct TacticsScenario : AIScenario {
    explicit TacticsScenario(bool enemyUnits = true, const MemberHook& hook = {})
        : AIScenario(Map(), {enumNoviceAI, enumRemotePlayer, enumRemotePlayer}, ScenarioTypes(), hook) {
        m_pOwnCity = AddCity(1, 6, 10);
        m_pOwnCity->SetName(L"Westhold");
        m_pInfantry = AddUnit("Infantry", 1, 8, 10);
        m_pEnemyCity = AddCity(2, 30, 10);
        m_pEnemyCity->SetName(L"Eastgate");
        if (enemyUnits) {
            m_pTank = AddUnit("Tank", 2, 30, 10, m_pEnemyCity);
            m_pWarship = AddUnit("Warship", 2, 44, 10);
        }
        m_pPeaceCity = AddCity(3, 18, 15);
        m_pPeaceCity->SetName(L"Southmere");
        m_pFreeCity = AddCity(0, 18, 5);
        m_pFreeCity->SetName(L"Nowhere");
        auto mine = std::make_unique<CResourceSource>();
        mine->SetResourceName(L"Iron");
        mine->SetResourceAmount(3);
        mine->SetPosition(20 * 4.0f + 2.0f, 5 * 4.0f + 2.0f);
        m_pMine = mine.get();
        World().AttachObject(std::move(mine), 0);
        SetRelation(1, 2, 1);
        SetRelation(1, 3, 2);
        SetRelation(2, 3, 2);
    }
    // Land in columns 3..36, open sea east of it.
    static std::vector<std::string> Map() {
        std::vector<std::string> rows(20, std::string(48, '.'));
        for (int y = 3; y < 17; ++y)
            for (int x = 3; x < 37; ++x) rows[y][x] = '#';
        rows[10][6] = rows[10][30] = rows[15][18] = rows[5][18] = 'C';
        return rows;
    }
    CAIThoughtDatabase& Thoughts() { return *Brain().GetThoughtDatabase(); }
    // Shared data, AI objects and the desires of the pass.
    void Plan() {
        Build();
        Thoughts().CreateDesires();
    }
    // The first desire of the kind aimed at the world object; null when none.
    CAIDesireSpatial* DesireOn(const CPoiObject* target, int kind) {
        for (const auto& d : Thoughts().m_Desires)
            if (auto* s = dynamic_cast<CAIDesireSpatial*>(d.get());
                s && s->GetTargetWorldObject() == target && s->GetKind() == kind)
                return s;
        return nullptr;
    }

    CCity* m_pOwnCity = nullptr;
    CUnit* m_pInfantry = nullptr;
    CCity* m_pEnemyCity = nullptr;
    CUnit* m_pTank = nullptr;
    CUnit* m_pWarship = nullptr;
    CCity* m_pPeaceCity = nullptr;
    CCity* m_pFreeCity = nullptr;
    CResourceSource* m_pMine = nullptr;
};

// Desires on objects outside any world: each target is a world object of
// its own with an owner, wrapped by an AI object.
class LooseDesires {
public:
    // A capture-city desire on a city of the owner at (x, y).
    CAIDesireSpatial* CaptureCity(int owner, float x = 0.0f, float y = 0.0f) {
        auto city = std::make_unique<CCity>();
        city->SetOwner(owner);
        city->SetPosition(x, y);
        auto ai = std::make_unique<CAICity>(nullptr);
        ai->m_pCity = city.get();
        ai->m_pPoiObject = city.get();
        ai->m_State.m_nOwner = owner;
        return Keep(std::make_unique<CAIDesireCaptureCitRes>(), std::move(ai), std::move(city), owner);
    }
    // A damage-city desire on a city of the owner.
    CAIDesireSpatial* DamageCity(int owner) {
        auto city = std::make_unique<CCity>();
        city->SetOwner(owner);
        auto ai = std::make_unique<CAICity>(nullptr);
        ai->m_pCity = city.get();
        ai->m_pPoiObject = city.get();
        ai->m_State.m_nOwner = owner;
        return Keep(std::make_unique<CAIDesireDamageCity>(), std::move(ai), std::move(city), owner);
    }
    // A destroy-unit desire on a unit of the type and owner at (x, y).
    CAIDesireSpatial* DestroyUnit(const CUnitTemplate* type, int owner, float x = 0.0f, float y = 0.0f) {
        auto unit = std::make_unique<CUnit>();
        unit->SetTemplate(type);
        unit->SetOwner(owner);
        unit->SetPosition(x, y);
        auto ai = std::make_unique<CAIUnit>(nullptr);
        ai->m_pUnit = unit.get();
        ai->m_pPoiMobile = unit.get();
        ai->m_pPoiObject = unit.get();
        ai->m_pUnitType = type;
        ai->m_State.m_nOwner = owner;
        ai->m_State.m_fX = x;
        ai->m_State.m_fY = y;
        return Keep(std::make_unique<CAIDesireDestroyUnit>(), std::move(ai), std::move(unit), owner);
    }
    // A link from one desire to another with that many land/water changes.
    static void Connect(CAIDesireSpatial* from, CAIDesireSpatial* to, int transitions) {
        auto link = std::make_unique<CAIDesireConnection>();
        link->m_pOther = to;
        link->m_nTransitions = transitions;
        from->m_Connections.push_back(std::move(link));
    }

private:
    CAIDesireSpatial* Keep(std::unique_ptr<CAIDesirePoiObject> desire, std::unique_ptr<CAIPoiObject> ai,
                           std::unique_ptr<CPoiObject> object, int owner) {
        desire->m_pTarget = ai.get();
        desire->m_nTargetOwner = owner;
        if (dynamic_cast<CAICity*>(ai.get())) object->GetPosition(ai->m_State.m_fX, ai->m_State.m_fY);
        CAIDesireSpatial* raw = desire.get();
        m_Desires.push_back(std::move(desire));
        m_AIObjects.push_back(std::move(ai));
        m_Objects.push_back(std::move(object));
        return raw;
    }
    // Desires go first: they point at the objects.
    std::vector<std::unique_ptr<CPoiObject>> m_Objects;
    std::vector<std::unique_ptr<CAIPoiObject>> m_AIObjects;
    std::vector<std::unique_ptr<CAIDesirePoiObject>> m_Desires;
};

}  // namespace qel::test
