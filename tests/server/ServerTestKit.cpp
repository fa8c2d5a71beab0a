/*
 * Builds a small hosted game in memory and plays the part of its players. The constructor
 * registers the record readers and installs the factory before the server exists, then fills the
 * terrain before rebuilding the geography and creating the proxies. The destructor releases the
 * server before it clears the factory. During a test, orders are made up as if sent by a player,
 * and computer players are simply marked as done for the current turn.
 */
#include "ServerTestKit.h"

#include "objects/GameEventRegistry.h"
#include "server/NationalGameEvent.h"

namespace qel::servertest {

namespace {
std::unique_ptr<CStreamObject> ReadServerFlat(CByteStream& stream, CWorldDesc*) {
    auto flat = std::make_unique<ServerFlat>();
    flat->Deserialize(stream);
    return flat;
}
}  // namespace

void RecordingHost::SendNationalEvent(CNationalGameEvent& event, int) {
    // A copy: the world deletes its events with itself, before the host goes.
    m_NationalEvents.push_back(event.Clone());
}

void RegisterServerFlatTags() {
    RegisterClassIds();
    for (const char* tag : {"X7", "XA", "X9", "XQ", "XH", "XU1"}) RegisterTagCreator(tag, &ReadServerFlat);
}

ServerGame::ServerGame(std::vector<int> kinds, int size, int seaFromX, bool wrap) {
    RegisterServerFlatTags();
    SetWorldFactory(&m_Factory);
    m_Settings.SetWorldSize(size, size);
    m_Settings.m_bWrapX = wrap;
    m_Settings.m_bWrapY = wrap;
    m_Settings.m_iPlayerCount = static_cast<int>(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = static_cast<int>(i) + 1;
        player->m_iMessageTargetId = TargetOf(player->m_iNumber);
        player->m_iKind = kinds[i];
        player->m_strName = FormatString(L"Player %d", player->m_iNumber);
        m_Settings.AddPlayer(std::move(player));
    }
    m_pServer = new CWorldDescServer(&m_Settings, &m_Host, &m_Clock);
    m_pServer->SetTurnSteps(&m_Steps);
    m_pServer->CreateGrids();
    m_pServer->GetTerrainMap()->Fill(10);
    // seaFromX is in world units and the loop divides it by 4 to get a cell: 100 makes the cells
    // from x = 25 on sea.
    if (seaFromX > 0)
        for (int y = 0; y < m_pServer->GetCellsY(); ++y)
            for (int x = seaFromX / 4; x < m_pServer->GetCellsX(); ++x) m_pServer->GetTerrainMap()->SetCell(x, y, 2);
    m_pServer->RebuildGeography();
    m_pServer->m_Calendar.m_iCurrentTurn = 1;
    m_pServer->CreatePlayerProxies();
    m_pServer->m_bReady = true;
}

ServerGame::~ServerGame() {
    CWorldDescServer::Release(m_pServer);
    SetWorldFactory(nullptr);
}

std::unique_ptr<CPlayerToServerUpdate> ServerGame::MakeUpdate(int player, int turn, int sender) {
    auto update = std::make_unique<CPlayerToServerUpdate>();
    update->m_iPlayer = player;
    update->m_iTurn = turn;
    // A sender of 0 means the player's own machine: player 2 gives target 102. Another value lets
    // a test send orders in someone else's name.
    update->m_iSenderTarget = sender ? sender : TargetOf(player);
    return update;
}

void ServerGame::SubmitComputerPlayers() {
    for (const auto& player : m_Settings.m_Players)
        if (!player->IsHuman()) Proxy(player->m_iNumber).m_iLastSubmittedTurn = m_pServer->GetCurrentTurn();
}

}  // namespace qel::servertest
