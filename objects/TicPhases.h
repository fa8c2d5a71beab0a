// Steps of the tic over the tic's object list, shared over the worker threads
// where each object touches only its own state. Kept apart from either tic
// loop so that the turn server's and the headless harness's run one form of
// each step.
#pragma once

#include <vector>

#include "objects/EngagementScan.h"

class CPoiMobile;
class CPoiObject;
class CUnit;

namespace qel {

// The tic's start for every object of the list: a mobile's tic start
// position is where it stands, then each object's RepairTic. A repair reads
// only its containers' repair rates and its owner's iron store, which no
// repair changes, and records the repair among its own events.
// With rotate, each object's RotateCombatLists follows its own start in the
// same pass, for callers that run nothing between the two steps: neither
// reads what the other writes. With casts, the pass also notes each object
// as a mobile and as a unit (null where it is none) at its place in the
// arrays, which hold as many places as the list: the tic's later steps take
// them from there instead of asking every object again on one thread.
struct STicCasts {
    CPoiMobile** mobiles = nullptr;
    CUnit** units = nullptr;
};
void StartTicObjects(const std::vector<CPoiObject*>& objects, float time, EScanSharing sharing,
                     bool rotateCombatLists = false, const STicCasts* casts = nullptr);

// The tic's orders as the plain loop runs them: every live object's UpdateTic
// in list order, a mobile with a movement limit refuelling at its base after
// its own. Units with no order, no movement limit and no flight into space
// would do nothing: they are found first, on the worker threads when sharing
// pays, and skipped. A unit given its first order on the way joins the pass
// if it stands later in the list, as it would have been reached with it.
void RunTicOrders(const std::vector<CPoiObject*>& objects, float time, float dt, EScanSharing sharing);

// Every object's RotateCombatLists.
void RotateCombatLists(const std::vector<CPoiObject*>& objects, EScanSharing sharing);

// The tic's combat as the plain loops run it: every live object's CombatTic
// in list order, then every object's UpdateCombatPartners in list order.
// Those with nothing to fight and no partners to update are found first, on
// the worker threads when sharing pays, and skipped. A fight can give a
// skipped object its first partner of the tic (the defender fires back):
// such an object joins the pass if it stands later in the list, as it would
// have been reached with that partner. With spentSitOut an object left
// without hit points (though not yet removed) sits out its CombatTic too, as
// the turn server's test of the dead has it.
void RunTicCombat(const std::vector<CPoiObject*>& objects, float time, float dt, EScanSharing sharing,
                  bool spentSitOut = false);

// The movement records after the tic's combat: a live object records its
// location when it has drifted from its last record (RecordLocation(false,
// false)); a mobile removed this tic while moving records that it stopped.
// Each record goes to the object's own observers only. With carried, the
// pass also notes per place whether the object is live and in a container
// after its record (1) or not (0), for a later step that looks only at
// carried units, so that it need not visit every object again.
void RecordTicLocations(const std::vector<CPoiObject*>& objects, EScanSharing sharing,
                        std::vector<char>* carried = nullptr);

}  // namespace qel
