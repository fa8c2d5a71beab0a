/*
 * Holds the settings record, the server world and the player worlds of one game, and builds, opens
 * and takes them down. NewGame fills a server world from a map, a scenario or the builder, adds
 * message targets, player worlds and computer players, sends the first updates and only then
 * starts the server's thread. OpenClientWorld makes the player side alone. Clear ends the threads
 * before it frees the data they read. The player counts go by the settings record and are 0
 * without one.
 */
#include "app/CommonState.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "ai/AIGame.h"
#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/IntList.h"
#include "core/LanguageTable.h"
#include "net/MessageManager.h"
#include "objects/CombatResolver.h"
#include "net/MessageTarget.h"
#include "objects/PoiObject.h"
#include "platform/Paths.h"
#include "mapview/images/AppImages.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilder.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"

CCommonState* g_pCommonState = nullptr;
std::atomic<int> g_nLastSaveGameSizeMB{0};

// The destructor's Clear still calls the interface given here, so that object must outlive this
// one.
CCommonState::CCommonState(IAIGame& aiGame, ICommonStateUI& ui) : m_UI(ui), m_Host(aiGame, *this) {
    g_pCommonState = this;
    g_pAIPlayerManager = &m_Host.GetManager();
}

CCommonState::~CCommonState() {
    Clear();
    if (g_pAIPlayerManager == &m_Host.GetManager()) g_pAIPlayerManager = nullptr;
    if (g_pCommonState == this) g_pCommonState = nullptr;
}

// ---------------------------------------------------------------------------
// Players and counts

CPlayer* CCommonState::GetPlayer(int playerNumber) const {
    return m_pWorldBuildDesc ? m_pWorldBuildDesc->FindPlayer(playerNumber) : nullptr;
}

CPlayer* CCommonState::GetPlayerByMessageTarget(int targetId) const {
    if (!m_pWorldBuildDesc) return nullptr;
    for (const auto& p : m_pWorldBuildDesc->m_Players)
        if (p->m_iMessageTargetId == targetId) return p.get();
    return nullptr;
}

CPlayer* CCommonState::GetPlayerByMessageTargetName(const CString& name) const {
    if (!m_pWorldBuildDesc) return nullptr;
    for (const auto& p : m_pWorldBuildDesc->m_Players)
        if (p->m_strMessageTargetName == name) return p.get();
    return nullptr;
}

int CCommonState::GetNumberOfPlayers() const {
    return m_pWorldBuildDesc ? static_cast<int>(m_pWorldBuildDesc->m_Players.size()) : 0;
}

int CCommonState::GetNumberOfPlayersInGame() const {
    int n = 0;
    if (m_pWorldBuildDesc)
        for (const auto& p : m_pWorldBuildDesc->m_Players) n += !p->IsEliminatedOrResigned();
    return n;
}

// Eliminated and resigned players count too, so a multiplayer game does not turn into a
// single-player one when a human drops out. The InGame counts leave them out.
int CCommonState::GetNumberOfHumanPlayers() const {
    int n = 0;
    if (m_pWorldBuildDesc)
        for (const auto& p : m_pWorldBuildDesc->m_Players) n += p->IsHuman();
    return n;
}

int CCommonState::GetNumberOfHumanPlayersInGame() const {
    int n = 0;
    if (m_pWorldBuildDesc)
        for (const auto& p : m_pWorldBuildDesc->m_Players) n += p->IsHuman() && !p->IsEliminatedOrResigned();
    return n;
}

int CCommonState::GetNumberOfAIPlayersInGame() const {
    int n = 0;
    if (m_pWorldBuildDesc)
        for (const auto& p : m_pWorldBuildDesc->m_Players)
            n += !p->IsHuman() && !p->IsEliminatedOrResigned();
    return n;
}

int CCommonState::GetNumberOfConnectedPlayers() const {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!m_pWorldBuildDesc || !targets) return 0;
    // On the host the server target is at hand. Elsewhere it is looked up by the name of the game
    // server that the own target is connected to; without either it stays null and no computer
    // player counts as connected.
    MessageTargetPtr server = targets->GetServerTarget();
    if (!server && targets->GetOwnTarget())
        server = targets->FindMessageTargetByName(targets->GetOwnTarget()->GetConnectedToGameServer());
    int n = 0;
    for (const auto& p : m_pWorldBuildDesc->m_Players) {
        if (p->IsEliminatedOrResigned()) continue;
        if (p->IsHuman()) {
            MessageTargetPtr target = targets->FindMessageTarget(p->m_iMessageTargetId);
            n += target && target->IsConnected();
        } else {
            // A computer player is reached through the server, so the server's connection stands
            // for his. With two connected humans, three computer players and no connected server
            // the result is 2, not 5.
            n += server && server->IsConnected();
        }
    }
    return n;
}

bool CCommonState::AreAllPlayersConnected() const {
    if (GetNumberOfHumanPlayers() <= 1) return true;
    // Both sides leave out eliminated and resigned players, so one who has left the game and
    // disconnected holds nobody up.
    return GetNumberOfConnectedPlayers() >= GetNumberOfPlayersInGame();
}

// These four need a game screen. A game with computer players alone is neither single-player nor
// multiplayer, and so has neither host nor client here.
bool CCommonState::IsSinglePlayerGame() const { return m_UI.HasGameScreen() && GetNumberOfHumanPlayers() == 1; }
bool CCommonState::IsMultiplayerGame() const { return m_UI.HasGameScreen() && GetNumberOfHumanPlayers() > 1; }
bool CCommonState::IsMultiplayerHost() const { return IsMultiplayerGame() && m_pServerWorld; }
bool CCommonState::IsMultiplayerClient() const {
    return m_UI.HasGameScreen() && GetNumberOfHumanPlayers() >= 2 && !m_pServerWorld;
}

bool CCommonState::IsHuman(int playerNumber) const {
    const CPlayer* player = GetPlayer(playerNumber);
    return player && player->IsHuman();
}

// ---------------------------------------------------------------------------
// Worlds

CWorldDescPlayer* CCommonState::GetPlayerWorld(int playerNumber) const {
    for (const auto& w : m_PlayerWorlds)
        if (w->GetOwnPlayer() == playerNumber) return w.get();
    return nullptr;
}

CWorldDescPlayer* CCommonState::FirstHumanPlayerWorld() const {
    for (const auto& w : m_PlayerWorlds)
        if (IsHuman(w->GetOwnPlayer())) return w.get();
    return nullptr;
}

CWorldDescPlayer* CCommonState::GetLocalPlayerWorld() const {
    if (CWorldDescPlayer* world = FirstHumanPlayerWorld()) return world;
    // With no human's world here the first world serves, whoever owns it; null only when there are
    // no player worlds.
    return m_PlayerWorlds.empty() ? nullptr : m_PlayerWorlds.front().get();
}

CWorldDesc* CCommonState::GetWorldForPlayer(int playerNumber) const {
    // Number 0 stands for the server itself and gives null while no server world exists.
    if (playerNumber == 0) return m_pServerWorld;
    if (CWorldDescPlayer* world = GetPlayerWorld(playerNumber)) return world;
    const CPlayer* player = GetPlayer(playerNumber);
    // CreatePlayerWorlds makes a world only for a player with a local human target, so a computer
    // player normally has none and is answered with the server's world. A human without a world
    // here gets null, as the server's world is not his to see.
    if (player && !player->IsHuman()) return m_pServerWorld;
    return nullptr;
}

CWorldDesc* CCommonState::GetWorldForMessageTarget(int targetId) const {
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr target = targets ? targets->FindMessageTarget(targetId) : nullptr;
    if (!target) return nullptr;
    if (target->GetType() == enumTargetServer) return m_pServerWorld;
    for (const auto& w : m_PlayerWorlds) {
        const CPlayer* player = GetPlayer(w->GetOwnPlayer());
        if (player && player->m_iMessageTargetId == targetId) return w.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Computer players

void CCommonState::AddAIPlayer(std::unique_ptr<CAIPlayer> player) { GetAIPlayerManager().AddAIPlayer(std::move(player)); }

CAIPlayer* CCommonState::GetAIPlayer(int playerNumber) { return GetAIPlayerManager().GetAIPlayer(playerNumber); }

void CCommonState::StopAIThread() { GetAIPlayerManager().StopThread(); }

void CCommonState::DeleteAllAIPlayers() { GetAIPlayerManager().DeleteAllAIPlayers(); }

// ---------------------------------------------------------------------------
// Life cycle

void CCommonState::SetWorldBuildDesc(std::unique_ptr<CWorldBuildDesc> settings) {
    m_pWorldBuildDesc = std::move(settings);
    if (!m_pWorldBuildDesc) return;
    const CString random = GetLanguageText(483, L"[Random]");
    for (const auto& p : m_pWorldBuildDesc->m_Players) {
        if (p->m_strName != random) continue;
        // The names are gathered anew for each random player, so the name just drawn for one is
        // already in the list passed for the next.
        std::vector<CString> names;
        m_pWorldBuildDesc->GetPlayerNames(names);
        p->m_strName = GetRandomPlayerName(CBCString::FileNameFromPath(p->m_strFlagFile), names);
    }
}

void CCommonState::SetServerWorld(CWorldDescServer* server) {
    m_pServerWorld = server;
    // The computer players' game keeps its own pointer to the server world. Setting both here
    // keeps them from pointing at different worlds, so change the server world through this method
    // only.
    GetAIPlayerManager().GetGame().SetServerWorld(server);
}

void CCommonState::CreateServerWorld(bool startThread) {
    DeleteServerWorld();
    // The server receives a bare pointer to the settings record; the record must stay alive until
    // the server world is released.
    SetServerWorld(new CWorldDescServer(m_pWorldBuildDesc.get(), &m_Host, m_Host.GetManager().GetGame().GetServerClock()));
    m_pServerWorld->CreateGrids();
    // A negative value means no fixed seed. The override is set before the thread starts, so that
    // no turn can run without it.
    if (s_iFixedTurnSeed >= 0) m_pServerWorld->SetSeedOverride(s_iFixedTurnSeed);
    if (startThread) m_pServerWorld->StartThread();
}

void CCommonState::CreatePlayerWorlds() {
    if (!m_pWorldBuildDesc) return;
    CMessageTargetManager* targets = GetMessageTargetManager();
    for (const auto& p : m_pWorldBuildDesc->m_Players) {
        if (p->m_iKind == enumPBEMPlayer || !targets) continue;
        MessageTargetPtr target = targets->FindMessageTarget(p->m_iMessageTargetId);
        // Only players seated at this machine get a world: the target must be human and its
        // connection local. Remote players are passed over, and so are players whose target is not
        // found.
        if (!target || target->GetType() != enumTargetHuman || target->GetConnectionType() != enumConnectionLocal) continue;
        m_PlayerWorlds.push_back(
            std::make_unique<CWorldDescPlayer>(m_pWorldBuildDesc.get(), p->m_iNumber, !p->IsHuman()));
        m_PlayerWorlds.back()->m_bFirstDisplay = true;
    }
}

void CCommonState::CreateAIPlayers() {
    if (!m_pWorldBuildDesc || !m_pServerWorld) return;
    CAIPlayerManager& manager = GetAIPlayerManager();
    for (const auto& p : m_pWorldBuildDesc->m_Players) {
        // A player who already has his computer player is skipped, so a repeated call adds only
        // the missing ones.
        if (p->IsHuman() || manager.GetAIPlayer(p->m_iNumber)) continue;
        manager.AddAIPlayer(std::make_unique<CAIPlayer>(manager.GetGame(), manager, p->m_iNumber, p->GetAILevel()));
    }
}

void CCommonState::CreateHostMessageTargets() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets || !m_pWorldBuildDesc) return;
    const MessageTargetPtr& own = targets->GetOwnTarget();
    const CString hostName = own ? own->GetName() : CString();
    const std::string identity = CMessageTarget_NetworkPeer::NetworkGUID();
    auto make = [&](const CString& name, int type) {
        auto target = std::make_shared<CMessageTarget_NetworkPeer>(name, type, enumConnectionLocal);
        target->SetConnectedToGameServer(hostName);
        target->m_strRakNetGUID = identity;
        return target;
    };
    MessageTargetPtr server = targets->GetServerTarget();
    // A server target that is still connected is kept. NewGame therefore calls ResetGameTargets
    // first, or the target of an earlier game would be taken over.
    if (!server || !server->IsConnected()) {
        MessageTargetPtr target = make(L"<Server>", enumTargetServer);
        target->AssignRandomId();
        targets->AddMessageTarget(target);
    }
    // In a PBEM game the computer players' targets come from CreatePBEMMessageTargets instead;
    // only the server target is made here.
    if (m_pWorldBuildDesc->IsPBEMGame()) return;
    for (const auto& p : m_pWorldBuildDesc->m_Players) {
        if (p->IsHuman()) continue;
        MessageTargetPtr target = make(p->m_strName, enumTargetAI);
        // The target takes the id that the player's record already holds, not a random one,
        // because GetPlayerByMessageTarget finds the player by comparing the two.
        target->m_iId = p->m_iMessageTargetId;
        targets->AddMessageTarget(target);
    }
}

void CCommonState::CreatePBEMMessageTargets(CWorldDescPlayer* world) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!world || !targets || !m_pWorldBuildDesc || !m_pWorldBuildDesc->IsPBEMGame()) return;
    auto add = [&](const CString& name, int type, int connection) {
        auto target = std::make_shared<CMessageTarget_NetworkPeer>(name, type, connection);
        target->AssignRandomId();
        targets->AddMessageTarget(target);
        return target->GetId();
    };
    // With a server world here, CreateHostMessageTargets has already seen to the server target,
    // and a second one would compete with it.
    if (!m_pServerWorld) add(L"Server", enumTargetServer, enumConnectionPBEM);
    // Each player's target id is rewritten: the world's own player takes this machine's id, the
    // others the random id of a target made for them. Ids read from the records before this call
    // no longer match.
    for (const auto& p : m_pWorldBuildDesc->m_Players) {
        if (p->m_iNumber == world->GetOwnPlayer())
            p->m_iMessageTargetId = targets->GetOwnId();
        else if (p->IsHuman())
            p->m_iMessageTargetId = add(L"A", enumTargetHuman, enumConnectionPBEM);
        else
            p->m_iMessageTargetId = add(L"B", enumTargetAI, m_pServerWorld ? enumConnectionLocal : enumConnectionPBEM);
    }
}

void CCommonState::LoadPlayerFlags() {
    if (!m_pWorldBuildDesc) return;
    for (const auto& p : m_pWorldBuildDesc->m_Players) p->LoadFlagSprite();
}

void CCommonState::DeleteServerWorld() {
    if (!m_pServerWorld) return;
    // An autosave may still be writing it.
    WaitForSaveWrites();
    CWorldDescServer* server = m_pServerWorld;
    // Its thread ends first: a turn it is finishing still saves the game with it.
    server->StopThread();
    // The pointers here and in the computer players' game are cleared before the release, so
    // neither is left on a released world.
    SetServerWorld(nullptr);
    CWorldDescServer::Release(server);
}

void CCommonState::Clear() {
    // A save still writing the worlds goes first; it may report to the screen.
    WaitForSaveWrites();
    // The thread ends before the computer players are deleted, since it works with them.
    StopAIThread();
    DeleteAllAIPlayers();
    // The screen lets go of its worlds while they still exist; the server world and the player
    // worlds are freed further down.
    m_UI.DetachWorlds();
    m_strCurrentFilePath.Empty();
    // The server thread reads the settings and the rules: it ends first.
    DeleteServerWorld();
    m_pUnitset = nullptr;
    m_Unitsets.clear();
    m_PlayerWorlds.clear();
    // The player worlds and the server were made with a bare pointer to this record, so it goes
    // last.
    m_pWorldBuildDesc.reset();
}

void CCommonState::ReleaseServer() {
    // The server half of Clear. Player worlds, settings and rules stay, so the game can go on here
    // without its server: a multiplayer host becomes a client by the tests above.
    StopAIThread();
    DeleteAllAIPlayers();
    DeleteServerWorld();
}

bool CCommonState::TakeServerWorld(CByteStream& world) {
    if (m_pServerWorld || !m_pWorldBuildDesc) return false;
    // The thread stays off while the stream fills the world and the derived maps are refreshed; it
    // would otherwise work on a half-read world.
    CreateServerWorld(false);
    CWorldDescServer& server = *m_pServerWorld;
    // A stream that ran short counts as a failure even when Deserialize returns true. The partly
    // read world is deleted again, so that a failed call leaves no server world behind.
    if (!server.Deserialize(world) || world.HasOverrun()) {
        DeleteServerWorld();
        return false;
    }
    server.RefreshDerivedMaps(true, true);
    server.RefreshNodeClasses();
    if (CMessageTargetManager* targets = GetMessageTargetManager())
        if (MessageTargetPtr t = targets->GetServerTarget()) server.SetServerTargetId(t->GetId());
    server.StartThread();
    CreateAIPlayers();
    GetAIPlayerManager().StartThread();
    server.InvalidateAICommonData();
    server.ReleaseAIThread();
    // Set last, when the server's thread and the computer players are in place; NewGame ends the
    // same way.
    server.m_bReady = true;
    return true;
}

namespace {

// Ascending target ids of the human players of the record other than the local one.
CIntList RemoteHumanTargets(const CWorldBuildDesc& settings, bool networkOnly) {
    // The set both sorts the ids and drops duplicates, so two players who share a target give one
    // entry.
    std::set<int> ids;
    const int local = settings.GetLocalPlayerNumber();
    for (const auto& p : settings.m_Players) {
        // With networkOnly just the players of the remote kind are taken; without it, every human
        // except the local one, whatever his kind.
        if (networkOnly ? p->m_iKind != enumRemotePlayer : (!p->IsHuman() || p->m_iNumber == local))
            continue;
        ids.insert(p->m_iMessageTargetId);
    }
    CIntList list;
    for (int id : ids) list.AddTail(id);
    return list;
}

// What the server recorded of an unowned object before anyone saw it (the
// builder placing it, the militia moving in) goes to every player who sees
// it at the start, so his first update tells its story. Server-only events
// stay with the server, owner-only ones with the owner, and an event the
// player already holds is not doubled; the copy ends with a fresh visible
// event, as the older events replay the object's state behind its present.
// An owned object's record starts with its owner's sight: nothing to hand on.
void ShareUnownedRecords(CWorldDescServer& server) {
    for (IWorldPoi* poi : server.GetAllObjects()) {
        CPoiObject* object = poi->AsPoiObject();
        const CPoiObserver* unowned = object && object->GetOwner() == 0 ? object->GetObserver(0) : nullptr;
        if (!unowned) continue;
        for (const auto& proxy : server.GetPlayerProxies()) {
            const int player = proxy->GetOwnPlayer();
            CPoiObserver* seeing = player > 0 ? object->GetObserver(player) : nullptr;
            if (!seeing || !seeing->IsVisible()) continue;
            // Events are told apart by address, not by content: a copied reference still names the
            // same event object, so one handed over before is recognised.
            std::set<const CGameEvent*> held;
            for (const auto& block : seeing->GetBlocks())
                for (const CGameEventRef& event : block->m_lstEvents) held.insert(event.Get());
            std::vector<CGameEventRef> copied;
            for (const auto& block : unowned->GetBlocks())
                for (const CGameEventRef& event : block->m_lstEvents)
                    if (event && !event->IsServerOnly() && !event->IsOwnerOnly() && !held.count(event.Get()))
                        copied.push_back(event);
            // Collecting before adding lets an observer with nothing new stay untouched; he gets
            // no extra visible event either.
            if (copied.empty()) continue;
            for (const CGameEventRef& event : copied) seeing->AddEvent(event);
            // The story ends with the object as it stands now.
            if (CGameEventRef now = seeing->MakeVisibleEvent(server.GetCurrentTime())) {
                now->MarkSentTo(0);
                seeing->AddEvent(now);
            }
        }
    }
}

}  // namespace

// Clears the identity of Human and AI targets of no player, then drops
// every Server and AI target.
void CCommonState::ResetGameTargets() {
    if (!m_pWorldBuildDesc) return;
    const CWorldBuildDesc& settings = *m_pWorldBuildDesc;
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets) return;
    for (const MessageTargetPtr& t : targets->GetTargets()) {
        if (t->GetType() != enumTargetHuman && t->GetType() != enumTargetAI) continue;
        bool ours = false;
        for (const auto& p : settings.m_Players) ours |= p->m_iMessageTargetId == t->GetId();
        // A human target stays in the list with its identity emptied, whereas AI targets are
        // removed altogether below, whether they belong to a player or not.
        if (!ours) t->m_strRakNetGUID.clear();
    }
    targets->RemoveServerTargets();
    targets->RemoveAITargets();
}

bool CCommonState::NewGame(std::unique_ptr<CWorldBuildDesc> settings) {
    if (!settings) return false;
    // Refused before anything is built: its saves could never be loaded.
    if (!CWorldDesc::IsReadableWorldSize(settings->m_iWorldWidth, settings->m_iWorldHeight)) {
        CString text;
        // The size is checked in world units but told in cells, four units to a cell: a limit of
        // 400 units would read as 100 cells.
        text.Format(L"Error: The map of %d x %d cells is larger than a game can be saved with (at most %d x %d cells). "
                    L"Choose a smaller map.",
                    settings->m_iCellsX, settings->m_iCellsY, CWorldDesc::kMaxWorldUnits / 4,
                    CWorldDesc::kMaxWorldUnits / 4);
        m_UI.ShowMessage(text);
        return false;
    }
    m_UI.RepaintNow();
    m_UI.BeginProgress(GetLanguageText(117, L"Creating Game"));
    m_strCurrentFilePath.Empty();
    g_nLastSaveGameSizeMB = 0;

    // The list is taken while the settings are still at hand, and the other players are told
    // before the long set-up begins.
    const CIntList remote = RemoteHumanTargets(*settings, false);
    if (!remote.empty() && GetMessageManager()) GetMessageManager()->SendGameStarting(remote);
    // Computer players join the record before the worlds are built, because later steps walk its
    // player list to make targets and computer players.
    settings->AddRandomComputerPlayers();

    // Takes down the previous game. The new settings are still held by the parameter, so they
    // survive it.
    Clear();
    SetWorldBuildDesc(std::move(settings));
    // This reference dies with Clear. The failure paths below therefore format their message from
    // it first and call Clear last.
    CWorldBuildDesc& record = *m_pWorldBuildDesc;
    SetUnitset(SelectUnitset(record.m_strUnitsetFileName, CString(), true));
    // Without its rules a world has no units, buildings or sight: no game.
    if (!m_pUnitset) {
        CString text;
        text.Format(L"%s %s", GetLanguageText(130, L"Error: Load failed."), record.m_strUnitsetFileName);
        m_UI.EndProgress();
        m_UI.ShowMessage(text);
        Clear();
        return false;
    }
    if (record.m_strGameId.IsEmpty()) record.m_strGameId = CWorldDesc::MakeUniqueId();

    // The server thread starts once the world is complete: building under a
    // running thread would race with it.
    CreateServerWorld(false);
    CWorldDescServer& server = *m_pServerWorld;
    server.CreatePlayerProxies();
    if (m_pUnitset) m_pUnitset->GrantFreeTechnologies();

    if (record.m_iMapKind == 1 || record.m_iMapKind == 2) {
        const CString path = GetMapsAndScenariosFolder() + record.m_strMapFileName;
        bool loaded;
        if (record.m_iMapKind == 1) {
            m_UI.SetProgressText(GetLanguageText(118, L"Loading Map"));
            const CString unitsetName = record.m_strUnitsetFileName;
            loaded = LoadMap(path, &record);
            // Loading a map may write into the record it is given. The rules are already chosen
            // and loaded, so their file name is put back, whether or not the load succeeded.
            record.m_strUnitsetFileName = unitsetName;
            if (loaded) {
                // Only a plain map (kind 1) is given start cities, free units and militia here; a
                // scenario (kind 2) is taken as it was loaded.
                server.AssignStartCities();
                server.RefreshDerivedMaps(true, true);
                server.RefreshNodeClasses();
                CWorldBuilder builder;
                builder.SetWorld(&server);
                builder.SetUnitset(m_pUnitset);
                builder.GiveFreeStartingUnits();
                builder.AddMilitiaToNeutralCities();
            }
        } else {
            m_UI.SetProgressText(GetLanguageText(119, L"Loading Scenario"));
            loaded = LoadScenario(path, CString(), CString(), &record);
        }
        if (!loaded) {
            CString text;
            text.Format(L"%s %s", GetLanguageText(130, L"Error: Load failed."), qel::DisplayPath(path));
            m_UI.EndProgress();
            m_UI.ShowMessage(text);
            Clear();
            return false;
        }
    } else {
        CWorldBuilder builder;
        builder.SetWorld(&server);
        builder.SetUnitset(m_pUnitset);
        builder.Build(true, true, true);
        // A game where a player starts without a city is no game: the map
        // was too small for the players.
        const int homeless = builder.CountPlayersWithoutCity();
        if (homeless > 0) {
            CString text;
            text.Format(L"Error: The map of %d x %d cells is too small for %d players: %d of them found no room "
                        L"for a city. Choose a larger map or fewer players.",
                        record.m_iCellsX, record.m_iCellsY, record.m_iPlayerCount, homeless);
            m_UI.EndProgress();
            m_UI.ShowMessage(text);
            Clear();
            return false;
        }
        builder.GiveFreeStartingUnits();
        server.RefreshDerivedMaps(true, true);
        server.RefreshNodeClasses();
    }

    // A scenario's technologies for its players, then the record's free
    // research (nothing while its cost limit is 0).
    if (record.m_iMapKind == 2) server.ApplyScenarioTechnologies();
    server.GrantStartingTechnologies(nullptr);

    m_UI.SetProgressText(GetNumberOfHumanPlayers() <= 1 ? GetLanguageText(121, L"Processing Data")
                                                        : GetLanguageText(122, L"Sending Data"));
    m_UI.SetProgressPosition(10);
    // A target id of -1 means none was assigned. It must be filled in before
    // CreateHostMessageTargets copies it into the player's target.
    for (const auto& p : record.m_Players)
        if (!p->IsHuman() && p->m_iMessageTargetId == -1) p->m_iMessageTargetId = GenerateRandomId();
    ResetGameTargets();
    CreateHostMessageTargets();
    // The server target may have just received a random id, so the server can be told it only now.
    if (CMessageTargetManager* targets = GetMessageTargetManager())
        if (MessageTargetPtr t = targets->GetServerTarget()) server.SetServerTargetId(t->GetId());

    CreatePlayerWorlds();
    CreateAIPlayers();
    GetAIPlayerManager().StartThread();

    for (const auto& team : record.m_Teams)
        server.GetRelations().AddTeam(CWorldDesc::MakeUniqueId(), team->m_strName, team->m_Members);
    // Comes after the teams are added, so that they are part of the relations recorded as the
    // starting ones.
    server.RecordInitialRelations();

    // Sight at the start is taken at time 0: the set-up ran before any time
    // (-1), and sight at a negative time records nothing.
    server.SetCurrentTime(0.0f);
    server.CalculateWhoCanSeeEachPoi();
    // Needs the sight just calculated, which decides who receives the records, and must precede
    // the first updates so that they carry the shared events.
    ShareUnownedRecords(server);
    for (const auto& proxy : server.GetPlayerProxies())
        if (IsHuman(proxy->GetOwnPlayer())) proxy->UpdateDiscoveredMap();
    server.SetCurrentTime(1.0f);

    m_UI.SetProgressPosition(20);
    {
        // The computer players' thread is already running, though the server's is not, so the
        // world is locked while the updates are made from it.
        std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
        m_Host.SendWorldUpdatesToPlayers(server, 3);
    }
    m_UI.SetProgressPosition(40);

    m_UI.CreateGameScreen();
    CWorldDescPlayer* shown = FirstHumanPlayerWorld();
    if (shown) m_UI.SetViewedWorld(shown->GetOwnPlayer());
    // Does nothing unless this is a PBEM game with a human's world here; it needs that world to
    // know which player takes this machine's own id.
    CreatePBEMMessageTargets(shown);
    // With no human's world nothing has been chosen for viewing yet. The first player world is
    // shown then, or 0, the server's world, when there is none.
    if (m_UI.GetViewedPlayer() < 0)
        m_UI.SetViewedWorld(m_PlayerWorlds.empty() ? 0 : m_PlayerWorlds.front()->GetOwnPlayer());
    m_UI.SwitchToGameScreen();
    m_UI.SetProgressPosition(70);

    // The world is filled, seen and sent by now, so the server's thread may take it over. Set-up
    // that changes the world belongs above this line.
    server.StartThread();
    server.InvalidateAICommonData();
    server.ReleaseAIThread();
    server.m_bReady = true;
    m_UI.EndProgress();
    return true;
}

void CCommonState::OpenClientWorld(std::unique_ptr<CWorldBuildDesc> settings) {
    if (!settings) return;
    m_UI.BeginProgress(GetLanguageText(123, L"Opening World"));
    // Leaves the server world null, and nothing below makes one; by that IsMultiplayerClient
    // recognises a client.
    Clear();
    SetWorldBuildDesc(std::move(settings));
    ResetGameTargets();
    SetUnitset(SelectUnitset(m_pWorldBuildDesc->m_strUnitsetFileName, CString(), true));
    CreatePlayerWorlds();
    m_UI.CreateGameScreen();
    CWorldDescPlayer* shown = FirstHumanPlayerWorld();
    if (shown) m_UI.SetViewedWorld(shown->GetOwnPlayer());
    m_UI.SwitchToGameScreen();
    m_UI.BeginNewTurn();
    if (shown) {
        auto line = std::make_unique<CInstantMessageLine>();
        line->m_iKind = 4;
        line->m_strText = GetLanguageText(482, L"Waiting for update from Server.");
        // The world has no content from the server yet, so the player is told what he is waiting
        // for. The world takes ownership of the line.
        shown->AddEventMessage(std::move(line));
    }
    m_UI.EndProgress();
}

// ---------------------------------------------------------------------------
// Small operations

CString CCommonState::GetCurrentFileTitle() const {
    // The path is empty for a new game and after Clear, and the title is then empty too.
    return m_strCurrentFilePath.IsEmpty() ? CString() : CBCString::FileTitleFromPath(m_strCurrentFilePath);
}

void CCommonState::SetUnitset(CUnitset* unitset) {
    // Null is stored as well: it drops the rules, and NewGame tests the member afterwards to see
    // whether the selection failed.
    m_pUnitset = unitset;
    if (!unitset) return;
    // The rules sets hold no spread of their own yet: the table's default.
    CCombatRandomTable::Get().Reseed(0.75f);
    // Rules read before the graphics bundle have no unit images, and the map
    // draws a unit's frames only from its template's image. Asked here, on
    // the main thread before any turn of the game runs.
    unitset->AttachImages();
    // Without the graphics bundle the images are left out here; LoadUnitsetImages can load them
    // later for the rules in use.
    if (g_pAppImages) unitset->LoadImages();
}

void CCommonState::LoadUnitsetImages() {
    if (m_pUnitset) m_pUnitset->LoadImages();
}
