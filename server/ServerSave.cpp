// The server world's save section "Xh": the base world ("Xg") inside it, then
// the end of the game, one proxy per player, the players' last and accepted
// updates, the territory maps, the interactions and the scenario's
// technologies and reinforcements.
//
// The reader collects the server's own records aside and hands them over only
// once the whole section has read, so a bad save adds nothing to the server.
#include <memory>
#include <vector>

#include "core/ByteStream.h"
#include "core/Log.h"
#include "objects/PoiPD.h"
#include "platform/Mutex.h"
#include "server/PlayerToServerUpdate.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/SmallGameReplayItem.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/SaveReading.h"
#include "world/WorldBuildDesc.h"

using qel::save::Fail;
using qel::save::ReadCount;

namespace {

// Smallest bytes each record of a list can take, for the count checks.
constexpr int kMinUpdateBytes = 4;
constexpr int kMinAgreementBytes = 8;
constexpr int kMinTechBytes = 5;           // player, empty name
constexpr int kMinReinforcementBytes = 17;  // version, two ints, two empty texts, turn

bool IsHumanPlayer(const CWorldBuildDesc* settings, int number) {
    if (!settings) return false;
    for (const auto& player : settings->m_Players)
        if (player->m_iNumber == number) return player->IsHuman();
    return false;
}

void WriteTerritory(CByteStream& stream, const CTerritoryMap& map) {
    stream.WriteInt32(map.m_iTurn);
    map.m_Owner.SerializeRle2(stream);
    map.m_Strength.SerializeRle2(stream);
}

bool ReadTerritory(CByteStream& stream, CTerritoryMap& map) {
    map.m_iTurn = stream.GetInt32();
    if (stream.HasOverrun() || !map.m_Owner.DeserializeRle2(stream) || !map.m_Strength.DeserializeRle2(stream))
        return Fail(stream);
    if (map.m_Owner.GetWidth() != map.m_Strength.GetWidth() || map.m_Owner.GetHeight() != map.m_Strength.GetHeight())
        return Fail(stream);
    return true;
}

// Takes over a map read aside (maps cannot be copied, only their cells).
void TakeTerritory(CTerritoryMap& to, const CTerritoryMap& from) {
    to.m_iTurn = from.m_iTurn;
    for (auto [target, source] : {std::pair{&to.m_Owner, &from.m_Owner}, std::pair{&to.m_Strength, &from.m_Strength}}) {
        if (source->GetWidth() == 0 || source->GetHeight() == 0) {
            target->Free();
            continue;
        }
        target->Create(source->GetWidth(), source->GetHeight());
        target->CopyFrom(*source);
    }
}

}  // namespace

void CWorldDescServer::Serialize(CByteStream& stream) const {
    qel::ScopedLock lock(GetMutex());
    stream.WriteTag("Xh");
    stream.WriteInt32(kSaveVersion);
    CWorldDesc::Serialize(stream);
    stream.WriteBool(m_bGameOver);
    m_EndGameState.Serialize(stream);
    DebugLog(FormatString(L"CWorldDescServer::Serialize  A-%d", stream.GetPosition()));

    const int players = GetPlayerCount();
    stream.WriteInt32(players);
    const int proxiesStart = stream.GetPosition();
    for (int number = 1; number <= players; ++number) {
        if (const CWorldDescPlayerProxy* proxy = GetPlayerProxy(number)) {
            proxy->Serialize(stream);
        } else {
            // Every player gets a section so that the load finds them by position.
            auto& self = const_cast<CWorldDescServer&>(*this);
            CWorldDescPlayerProxy(self, number, !IsHumanPlayer(GetSettings(), number)).Serialize(stream);
        }
    }
    DebugLog(FormatString(L"CWorldDescServer::Serialize  B-%d", stream.GetPosition() - proxiesStart));

    qel::save::WriteRecords(stream, m_LastUpdates);
    // Orders already accepted are kept only where a player mails his turn in.
    if (IsPlayByEmailGame()) {
        qel::save::WriteRecords(stream, m_AcceptedUpdates);
    } else {
        stream.WriteInt32(0);
    }
    WriteTerritory(stream, m_Territory);
    WriteTerritory(stream, m_PreviousTerritory);
    WritePlayerInteractions(stream, m_Interactions);

    stream.WriteInt32(static_cast<int32_t>(m_PlayerTechs.size()));
    for (const auto& tech : m_PlayerTechs) {
        stream.WriteInt32(tech->m_iPlayer);
        stream.WriteAnsiString(tech->m_strName);
    }
    qel::save::WriteRecords(stream, m_ReinforcementUnits);
}

bool CWorldDescServer::Deserialize(CByteStream& stream) {
    (void)stream.GetStringA();
    const int version = stream.GetInt32();
    if (stream.HasOverrun() || version < 1 || version > kSaveVersion) return Fail(stream);
    if (!CWorldDesc::Deserialize(stream)) return Fail(stream);

    const bool gameOver = stream.GetBool();
    CEndGameState endState;
    if (version > 3 && !endState.Deserialize(stream)) return Fail(stream);

    // A save with more players than the game's settings is not this game's.
    const int32_t players = stream.GetInt32();
    if (stream.HasOverrun() || players < 0 || players > GetPlayerCount()) return Fail(stream);
    std::vector<std::unique_ptr<CWorldDescPlayerProxy>> proxies;
    for (int number = 1; number <= players; ++number) {
        auto proxy = std::make_unique<CWorldDescPlayerProxy>(*this, number, !IsHumanPlayer(GetSettings(), number));
        if (!proxy->Deserialize(stream) || proxy->GetOwnPlayer() != number) return Fail(stream);
        proxies.push_back(std::move(proxy));
    }

    std::vector<std::unique_ptr<CServerToPlayerUpdate>> lastUpdates;
    if (version > 1 && !qel::save::ReadRecords(stream, kMinUpdateBytes, lastUpdates)) return false;
    std::vector<std::unique_ptr<CPlayerToServerUpdate>> acceptedUpdates;
    if (version > 4 && !qel::save::ReadRecords(stream, kMinUpdateBytes, acceptedUpdates)) return false;

    CTerritoryMap territory;
    CTerritoryMap previousTerritory;
    if (version > 2 && (!ReadTerritory(stream, territory) || !ReadTerritory(stream, previousTerritory))) return false;

    if (version <= 6) {
        // Agreements were once kept here; they are read and dropped.
        int32_t count = 0;
        if (!ReadCount(stream, kMinAgreementBytes, count)) return false;
        for (int32_t i = 0; i < count; ++i) {
            CTradeAgreement agreement;
            agreement.Read(stream);
            if (stream.HasOverrun()) return false;
        }
    }

    CPlayerInteractionList interactions;
    if (!ReadPlayerInteractions(stream, interactions)) return Fail(stream);

    std::vector<std::unique_ptr<CPlayerTech>> techs;
    int32_t count = 0;
    if (!ReadCount(stream, kMinTechBytes, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto tech = std::make_unique<CPlayerTech>();
        tech->m_iPlayer = stream.GetInt32();
        stream.ReadAnsiString(tech->m_strName);
        if (stream.HasOverrun()) return false;
        techs.push_back(std::move(tech));
    }

    std::vector<std::unique_ptr<CReinforcementUnit>> reinforcements;
    if (version > 5 && !qel::save::ReadRecords(stream, kMinReinforcementBytes, reinforcements)) return false;

    // Everything read: the server takes it over.
    if (gameOver) m_bGameOver = true;
    m_EndGameState.CopyFrom(endState);
    for (auto& proxy : proxies) {
        if (!proxy->m_pReplayList) proxy->m_pReplayList = std::make_unique<CSmallGameReplayItemList>();
        std::erase_if(m_PlayerProxies, [&](const auto& p) { return p->GetOwnPlayer() == proxy->GetOwnPlayer(); });
        m_PlayerProxies.push_back(std::move(proxy));
    }
    for (auto& update : lastUpdates) m_LastUpdates.push_back(std::move(update));
    for (auto& update : acceptedUpdates) m_AcceptedUpdates.push_back(std::move(update));
    if (version > 2) {
        TakeTerritory(m_Territory, territory);
        TakeTerritory(m_PreviousTerritory, previousTerritory);
    }
    for (auto& interaction : interactions) m_Interactions.push_back(std::move(interaction));
    for (auto& tech : techs) m_PlayerTechs.push_back(std::move(tech));
    for (auto& unit : reinforcements) m_ReinforcementUnits.push_back(std::move(unit));
    // The cities attached before the regions were built: work their flags out again.
    UpdateCoastalFlags();
    return true;
}
