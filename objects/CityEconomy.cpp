/*
 * Answers questions about the economy behind a map object by finding the record that fits the
 * world the object is in. One lookup yields the national data, from the owner's proxy on the
 * server or else from a player world that belongs to that owner. The other yields the owner's
 * entry in the game settings. The factor readers fall back to a neutral 1.0 when their lookup
 * finds nothing, while stock changes go through the proxy alone and so have no effect away from
 * the server.
 */
#include "objects/CityEconomy.h"

#include <algorithm>

#include "objects/PoiObject.h"
#include "rules/NationalResources.h"
#include "rules/RulesBuildContext.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldServices.h"

namespace {
constexpr float kNoviceFactor = 0.7f;
constexpr float kEliteFactor = 1.3f;

// Looks up the owner's settings entry; owner ids of 0 and below count as unowned and give null, as
// does an object without a world.
const CPlayer* OwnerOf(const CPoiObject& object) {
    const CWorldDesc* world = object.GetWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    return settings && object.GetOwner() > 0 ? settings->FindPlayer(object.GetOwner()) : nullptr;
}
}  // namespace

CUnitset* GetCurrentUnitset() {
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    return context ? context->GetCurrentUnitset() : nullptr;
}

CWorldDescPlayerProxy* GetProxyOf(const CPoiObject& object) {
    const CWorldDesc* world = object.GetWorld();
    if (!world || !world->IsServerWorld() || object.GetOwner() <= 0) return nullptr;
    return GetWorldServices().GetPlayerProxy(object.GetOwner());
}

CNationalResources* GetNationalOf(const CPoiObject& object) {
    if (CWorldDescPlayerProxy* proxy = GetProxyOf(object)) return &proxy->GetNationalData();
    // A player world's national data describes its own player, so an object of another owner gets
    // null here.
    auto* player = dynamic_cast<CWorldDescPlayer*>(object.GetWorld());
    if (player && object.GetOwner() > 0 && player->GetOwnPlayer() == object.GetOwner()) return &player->GetNationalData();
    return nullptr;
}

float GetOwnerPopulationGrowth(const CPoiObject& object) {
    const CNationalResources* national = GetNationalOf(object);
    return national ? national->m_fPopulationGrowthFactor : 1.0f;
}

float GetOwnerResourceBonus(const CPoiObject& object) {
    const CNationalResources* national = GetNationalOf(object);
    if (!national) return 1.0f;
    // The factors multiply: 1.2 for money, 1.0 for oil and 0.5 for food give 0.6.
    return national->m_fMoneyProductionFactor * national->m_fOilProductionFactor * national->m_fFoodProductionFactor;
}

float GetOwnerIronSupplyFactor(const CPoiObject& object) {
    // The proxy's own getter takes precedence on the server; the national field serves a player
    // world.
    if (CWorldDescPlayerProxy* proxy = GetProxyOf(object)) return proxy->GetIronSupplyFactor();
    const CNationalResources* national = GetNationalOf(object);
    return national ? national->m_fIronProductionFactor : 1.0f;
}

float GetOwnerSupplyRatio(const CPoiObject& object, const CString& good) {
    const CNationalResources* national = GetNationalOf(object);
    if (!national) return 1.0f;
    // The first entry of that name decides. A factor of 1.4 is cut to 1.0, so a surplus gives no
    // bonus, and an unlisted good counts as fully supplied.
    for (const CStringAndFloat& entry : national->GetStockFactors())
        if (entry.m_strName == good) return std::min(1.0f, entry.m_fValue);
    return 1.0f;
}

float GetOwnerPlayerBonus(const CPoiObject& object) {
    const CPlayer* player = OwnerOf(object);
    return player ? player->m_fProductionMultiplier : 1.0f;
}

float GetOwnerLevelFactor(const CPoiObject& object) {
    const CPlayer* player = OwnerOf(object);
    if (!player) return 1.0f;
    if (player->m_iKind == enumNoviceAI) return kNoviceFactor;
    if (player->m_iKind == enumEliteAI) return kEliteFactor;
    return 1.0f;
}

bool AreResourcesOn(const CPoiObject& object) {
    const CWorldDesc* world = object.GetWorld();
    return world && world->GetSettings() && world->GetSettings()->m_bResources;
}

void AddToOwnerStock(const CPoiObject& object, const CString& good, float amount) {
    // Negative amounts pass through: production charges goods that way.
    if (amount == 0.0f) return;
    if (CWorldDescPlayerProxy* proxy = GetProxyOf(object)) proxy->AddResource(good, amount);
}

void AddMoneyToOwnerStock(const CPoiObject& object, float amount) {
    if (amount == 0.0f) return;
    if (CWorldDescPlayerProxy* proxy = GetProxyOf(object)) proxy->AddMoney(amount);
}

bool GetOwnerNetChange(const CPoiObject& object, const CString& good, float& balance) {
    const CNationalResources* national = GetNationalOf(object);
    // The caller's balance stays untouched here, so the result must be checked before using it.
    if (!national) return false;
    balance = national->GetNetChangePerTurn().GetValue(good);
    return true;
}
