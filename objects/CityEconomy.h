// What cities, airfields and sites read of their owner's economy: the rules
// set of the running game, the owner's national record and stocks on the
// server (his proxy) or on his own world, and his player settings.
#pragma once

#include "objects/PoiObject.h"
#include "platform/String.h"
#include "rules/RulesMapObject.h"

class CNationalResources;
class CPoiObject;
class CUnitset;
class CWorldDescPlayerProxy;

// The running game's unit set, or null.
CUnitset* GetCurrentUnitset();
// On the server world, the proxy of the object's owner; else null.
CWorldDescPlayerProxy* GetProxyOf(const CPoiObject& object);
// The owner's national record: his proxy's on the server, the world's own on
// his player world; null otherwise (and for unowned objects).
CNationalResources* GetNationalOf(const CPoiObject& object);

// Factors of the owner's economy; 1.0 where no record applies.
float GetOwnerPopulationGrowth(const CPoiObject& object);
// The product of the money, oil and food production factors.
float GetOwnerResourceBonus(const CPoiObject& object);
float GetOwnerIronSupplyFactor(const CPoiObject& object);
// The share of a good the owner can supply, from his national record's
// stock factors (below 0.99: a shortage; 1.0 at most and without a record).
float GetOwnerSupplyRatio(const CPoiObject& object, const CString& good);
// The owner's production multiplier from the game's player table.
float GetOwnerPlayerBonus(const CPoiObject& object);
// A computer player's level changes what its cities make: Novice 0.7,
// Elite 1.3, everyone else 1.0.
float GetOwnerLevelFactor(const CPoiObject& object);
// The game keeps stocks of goods (its resource setting).
bool AreResourcesOn(const CPoiObject& object);
// Changes the owner's stock of the good (server); nothing elsewhere.
void AddToOwnerStock(const CPoiObject& object, const CString& good, float amount);
// AddToOwnerStock of money, without naming the good.
void AddMoneyToOwnerStock(const CPoiObject& object, float amount);
// The owner's net change per turn of the good; false without a record.
bool GetOwnerNetChange(const CPoiObject& object, const CString& good, float& balance);

// A map object as the view-range queries of buildings and improvements see it.
class CRulesObjectView : public qel::IRulesMapObject {
public:
    explicit CRulesObjectView(const CPoiObject& object) : m_Object(object) {}
    int GetKind() const override { return m_Object.GetKind(); }
    bool IsInsideUnit() const override { return m_Object.IsInsideUnit(); }
    bool HasTag(const CString& tag) const override { return m_Object.HasTag(tag); }

private:
    const CPoiObject& m_Object;
};
