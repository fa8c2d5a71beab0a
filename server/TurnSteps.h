// CTurnSteps: the object operations the turn calls, one per step, in the
// turn's order. Where the objects already carry the operation the default
// calls it; steps of kinds that arrive later (mobiles' orders and paths,
// cities' production, combat resolution, eliminations, attitudes) default to
// nothing, and the layers that bring those kinds install a subclass.
#pragma once

#include <vector>

#include "platform/String.h"

class CWorldDescServer;
class IWorldPoi;
class CPoiObject;
class CReinforcementUnit;

class CTurnSteps {
public:
    virtual ~CTurnSteps() = default;

    // Pre-loop: a mobile with a movement limit and the range for it heads
    // back to its home base; true when it was ordered back.
    virtual bool OrderBackToBase(IWorldPoi& mobile);
    // Loop set-up: a unit whose template rearms every turn gets its flag.
    virtual void SetRearmFlag(IWorldPoi& unit) { (void)unit; }
    // One production step of a city with a build queue; its production (0
    // when it has no queue or builds nothing).
    virtual float AdvanceProduction(IWorldPoi& city, float dt);
    // A city's production (both options on), for the history.
    virtual float GetCityProduction(const IWorldPoi& city);
    virtual void RemoveMarkedBuildings(IWorldPoi& city);

    // Tic steps; list is the tic's live objects.
    // Experience, the airfields asked to go (tic 1), starvation (tic 99), the
    // tic's start positions and each object's initial-tic operation.
    virtual void InitialTic(CWorldDescServer& world, const std::vector<IWorldPoi*>& list, int tic, float time);
    // Rotates each object's combat lists and notes the list's map objects,
    // in order, for the combat step (nothing in between changes the list).
    virtual void CopyCombatData(const std::vector<IWorldPoi*>& list, std::vector<CPoiObject*>& combatants);
    // Path check; true when the mobile has gone far enough since its path
    // was computed (half its view range plus 10) to have it recalculated.
    virtual bool CheckPath(IWorldPoi& mobile);
    // Recalculates the path and zeroes the distance gone since.
    virtual void RecalculatePath(IWorldPoi& mobile);
    // A mobile without a more urgent task may start an ad-hoc attack or capture.
    virtual void AdHocOrderBasedOnFieldOrders(IWorldPoi& mobile);
    // Each owned object's blocking list and combat partners, as if one after
    // another in list order (the searches run on the worker threads).
    virtual void UpdateCombatAndBlockingFlags(CWorldDescServer& world, const std::vector<IWorldPoi*>& list,
                                              float time);
    virtual void UpdatePoi(IWorldPoi& object, float time, float dt);
    // Whether PerformOrder has anything to do for the mobile (one with a
    // movement limit refuels at its base).
    virtual bool HasOrderToPerform(IWorldPoi& mobile);
    virtual void PerformOrder(IWorldPoi& mobile);
    // Every live object's combat tic in list order, then every object's
    // combat partners; each fight's attack animation is then recorded.
    virtual void ProcessCombat(const std::vector<CPoiObject*>& combatants, float time, float dt);
    virtual void RecordAttackAnimation(IWorldPoi& object, float time);
    // The movement record after combat: (1, 0) for a dead mover, (0, 0) for the living.
    virtual void RecordMovement(IWorldPoi& object, bool force, bool stop);
    // A unit inside a container of an enemy dies (cause 3).
    virtual void CheckCaptivity(IWorldPoi& unit);
    // The world's own checks (players without cities, the end of the game).
    virtual void CheckEliminations(CWorldDescServer& world);
    virtual void CheckForGameEnd(CWorldDescServer& world);

    // Post-loop
    // Creates, places and names the unit of a record at its place; null
    // when the place or template is missing.
    virtual IWorldPoi* CreateReinforcement(CWorldDescServer& world, const CReinforcementUnit& record) {
        (void)world;
        (void)record;
        return nullptr;
    }
    // Population record and production use of a city.
    virtual void FinishCityTurn(IWorldPoi& city, float time);
    virtual void RecalculateAttitudes(CWorldDescServer& world);
};
