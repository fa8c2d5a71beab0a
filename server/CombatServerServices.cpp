/*
 * Connects the combat code to the server world through the ICombatServices hooks. Attack
 * permission and value tallies go through ProxyOf to the player's proxy, while a sneak attack
 * becomes a national event. In a world that is not a CWorldDescServer, the tallies are skipped and
 * no target counts as open.
 */
#include "server/CombatServerServices.h"

#include "objects/CombatResolver.h"
#include "server/NationalGameEvent.h"
#include "server/WorldDescServer.h"

namespace {

// Null for a world of another type and for player numbers of zero or below, so callers must test
// the result.
CWorldDescPlayerProxy* ProxyOf(CWorldDesc& world, int player) {
    auto* server = dynamic_cast<CWorldDescServer*>(&world);
    return server && player > 0 ? server->GetPlayerProxy(player) : nullptr;
}

class CServerCombatServices : public ICombatServices {
public:
    void SneakAttack(CWorldDesc& world, int attacker, int victim) override {
        ICombatServices::SneakAttack(world, attacker, victim);
        if (!dynamic_cast<CWorldDescServer*>(&world)) return;
        CGameEventRef event = MakeGameEvent<CNationalGameEvent_SneakAttack>();
        auto& sneak = static_cast<CNationalGameEvent_SneakAttack&>(*event);
        sneak.m_fTime = world.GetCurrentTime();
        sneak.m_iFirst = attacker;
        sneak.m_iSecond = victim;
        sneak.SetRecipientsAllAndServer(world.GetSettings());
        sneak.AddToWorld(world);
    }
    void NoteAirAttack(CWorldDesc& world, int player, float time) override {
        if (auto* server = dynamic_cast<CWorldDescServer*>(&world)) server->RecordFirstCombatTime(player, time);
    }
    bool IsOpenToAttack(CWorldDesc& world, int attacker, int victim) override {
        CWorldDescPlayerProxy* proxy = ProxyOf(world, attacker);
        // The permission is one-way: the attacker's own list must name the victim, and an attacker
        // without a proxy gets false.
        return proxy && proxy->m_SneakAttacks.Contains(victim);
    }
    // The tallies: [0] lost, [1] destroyed.
    void AddValueDestroyed(CWorldDesc& world, int player, double value) override {
        if (CWorldDescPlayerProxy* proxy = ProxyOf(world, player)) proxy->m_Doubles[1] += value;
    }
    void AddValueLost(CWorldDesc& world, int player, double value) override {
        if (CWorldDescPlayerProxy* proxy = ProxyOf(world, player)) proxy->m_Doubles[0] += value;
    }
};

}  // namespace

void qel::InstallServerCombatServices() {
    // Static storage keeps the object alive after this function returns, as the installed pointer
    // requires.
    static CServerCombatServices services;
    if (&GetCombatServices() != &services) SetCombatServices(&services);
}
