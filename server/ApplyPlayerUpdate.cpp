// A player's orders reach the server world. Every record goes through the
// world's one check of what a player may send, so orders name only the
// player's own objects and new objects carry ids of his block.
#include "rules/CustomFieldOrder.h"
#include "server/PlayerToServerUpdate.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

void CWorldDescServer::ApplyPlayerToServerUpdate(CPlayerToServerUpdate& update) {
    const int player = update.m_iPlayer;
    const CPlayer* entry = GetSettings() ? GetSettings()->FindPlayer(player) : nullptr;
    CWorldDescPlayerProxy* proxy = entry ? FindProxyByMessageTarget(entry->m_iMessageTargetId) : nullptr;
    if (!proxy) return;  // the update frees its field orders with itself
    proxy->m_SneakAttacks = update.m_SneakAttacks;
    std::vector<std::unique_ptr<CCustomFieldOrder>> fieldOrders = update.TakeFieldOrders();
    proxy->ReplaceCustomFieldOrders(fieldOrders);

    // No object may be freed while its records are applied.
    HoldAllObjects(4, 1);
    for (const auto& flat : update.Flats(EObjectClass::UnitOrder)) ApplyPlayerUnitOrderRecord(player, *flat);
    for (const auto& flat : update.Flats(EObjectClass::Unit)) ApplyUnitOrders(player, *flat);
    for (const auto& flat : update.Flats(EObjectClass::UnitGroup)) ApplyUnitGroupOrders(player, *flat);
    for (const auto& flat : update.Flats(EObjectClass::PoiPD)) {
        if (!ApplyPlayerPoiPDRecord(player, *flat)) continue;
        IWorldPoi* point = GetPoi(flat->m_iId);
        if (point && !proxy->IsKnownObject(point)) proxy->AddPoi(point);
    }
    for (const auto& flat : update.Flats(EObjectClass::City)) ApplyCityOrders(player, *flat);
    for (const auto& flat : update.Flats(EObjectClass::Airfield)) ApplyAirfieldOrders(player, *flat);
    HoldAllObjects(4, -1);

    proxy->m_iResearchLevel = update.m_iResearchLevel;
    proxy->m_ResearchQueue = update.m_ResearchQueue;
}
