// Applying the server's update to a player world.
#include <algorithm>

#include "core/BitGrid.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/DocumentFileName.h"
#include "core/Log.h"
#include "core/Stopwatch.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/MapNodeGrid.h"
#include "world/Player.h"
#include "world/RoadChunk.h"
#include "world/ScenarioPopupText.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldServices.h"

namespace {

// Brings one player's copy of the world up to date with what the server sent for a turn.
// ServerToPlayerUpdate refuses an update that fails IsValidUpdate before it changes the world,
// applies the rest under the world's lock, and autosaves, moves the game screen on and notifies
// the computer player once that lock is free. Applying moves many records out of the update into
// the world, so one update can be applied only once. The turn noted in m_iLastReceivedTurn is what
// AutosaveIfAllReceived compares across the local worlds, so the save has to come after the apply
// step.
const wchar_t* TypeText(int type) {
    if (type == enumTurnUpdate) return L"TurnUpdate";
    if (type == enumTradeAgreementUpdate) return L"TradeAgreement";
    return L"";
}

// The order in which the objects of an update are applied.
constexpr EObjectClass kApplyOrder[] = {
    EObjectClass::Unit,     EObjectClass::UnitGroup,     EObjectClass::City,
    EObjectClass::ResourceSource, EObjectClass::Airfield, EObjectClass::Fortification,
    EObjectClass::Mountain, EObjectClass::UnitOrder,     EObjectClass::PoiPD,
};

// Sets the application object's flag for the lifetime of the step.
class CUpdateInProgress {
public:
    CUpdateInProgress() { GetWorldServices().SetUpdateInProgress(true); }
    // Runs however the block is left, so no return path can leave the flag set.
    ~CUpdateInProgress() { GetWorldServices().SetUpdateInProgress(false); }
    // A copy's destructor would clear the flag while the first object still stands for a running
    // step.
    CUpdateInProgress(const CUpdateInProgress&) = delete;
    CUpdateInProgress& operator=(const CUpdateInProgress&) = delete;
};

}  // namespace

// Judges the whole update without changing the world, so that a refused one leaves nothing half
// applied. ApplyTerrain relies on the cell positions having passed here and tests them again only
// against the impassable mask.
bool CWorldDescPlayer::IsValidUpdate(const CServerToPlayerUpdateContent& update) const {
    if (update.m_iPlayer != m_iPlayer) return false;
    // The types are compared as a range, so this rests on the accepted ones lying between these
    // two in the enum's order.
    if (update.m_iType < enumTradeAgreementUpdate || update.m_iType > enumFullUpdate) return false;
    if (!CTurnBasedNationalBorders::IsValidTurn(update.m_iTurn)) return false;
    // Widened before multiplying so that the product cannot overflow an int. No more records than
    // cells may come: a map of 100 by 50 cells takes at most 5000.
    const long long cells = static_cast<long long>(GetCellsX()) * GetCellsY();
    if (static_cast<long long>(update.m_TerrainCells.size()) > cells) return false;
    for (const STerrainCellRecord& cell : update.m_TerrainCells)
        if (cell.m_iX < 0 || cell.m_iY < 0 || cell.m_iX >= GetCellsX() || cell.m_iY >= GetCellsY()) return false;
    for (const auto& chunk : update.m_RoadChunks)
        if (!chunk || !CRoadChunk::IsValidId(chunk->m_iId)) return false;
    // Settings are optional, and an update without them skips these tests.
    if (const CWorldBuildDesc* record = update.m_pSettings.get()) {
        if (record->m_iPlayerCount < 1 || record->m_iPlayerCount > 10) return false;
        for (const auto& entry : record->m_Players)
            if (!entry || entry->m_iNumber < 1 || entry->m_iNumber > 10) return false;
    }
    return true;
}

bool CWorldDescPlayer::ServerToPlayerUpdate(CServerToPlayerUpdateContent& update) {
    const int type = update.m_iType;
    if (!IsValidUpdate(update)) {
        DebugLog(FormatString(L"CWorldDescPlayer::ServerToPlayerUpdate() - Refused (Player %d, Recipient %d, Type: %d, Turn: %d)",
                              m_iPlayer, update.m_iPlayer, type, update.m_iTurn));
        return false;
    }
    {
        // Stays set through the save and the screen's reaction, and is cleared at the end of this
        // block, before the computer player is notified.
        CUpdateInProgress inProgress;
        DebugLog(FormatString(L"CWorldDescPlayer::ServerToPlayerUpdate() - Begin (Player %d, Type: %ls, Turn: %d->%d)",
                              m_iPlayer, TypeText(type), GetCurrentTurn(), update.m_iTurn));
        {
            qel::ScopedLock lock(GetMutex());
            DebugLogBool(true);
            ApplyUpdateUnderLock(update);
        }
        // The save takes the server world's lock and then this one, as the turn
        // server does; saving under this lock alone would invert that order.
        if (type == enumTurnUpdate) AutosaveIfAllReceived(update.m_iTurn);
        IWorldServices& services = GetWorldServices();
        int shown = 0;
        if (services.GetGameScreenPlayer(shown)) {
            // Only the world on the game screen begins a new turn, and only for a turn or
            // end-of-game update. Other worlds, and other types on the shown world, just go to the
            // start of their turn.
            if (shown == m_iPlayer && (type == enumTurnUpdate || type == enumEndOfGameUpdate))
                services.BeginNewTurn(*this, update);
            else
                SeekToTurnStart();
        }
    }
    if (type == enumTurnUpdate) GetWorldServices().NotifyComputerPlayerUpdateProcessed(m_iPlayer);
    return true;
}

void CWorldDescPlayer::ApplyUpdateUnderLock(CServerToPlayerUpdateContent& update) {
    // Paired with the call with -1 further down; a return added between the two would leave the
    // hold in place.
    HoldAllObjects(3, +1);
    CStopwatch whole;
    whole.Start();

    // Turn and time are set first, so that what is added below finds the new turn already in
    // place.
    m_Calendar.m_iCurrentTurn = update.m_iTurn;
    SetCurrentTime(static_cast<float>(update.m_iTurn));
    CWorldBuildDesc* settings = const_cast<CWorldBuildDesc*>(GetSettings());
    if (settings) settings->m_strAuxText = update.m_strSettingsText;
    TakePlayerEntries(update);

    m_EndGameState.CopyFrom(update.m_EndGameState);
    m_fOil = update.m_fOil;
    m_fFood = update.m_fFood;
    m_fIron = update.m_fIron;
    m_fMoney = update.m_fMoney;
    m_fCivilianDeaths = update.m_fCivilianDeaths;
    m_fFoodSupply = update.m_fFoodSupply;
    m_fIronSupply = update.m_fIronSupply;
    m_fOilSupply = update.m_fOilSupply;
    m_iFreeProduction = update.m_iFreeProduction;
    m_iFreeResearch = update.m_iFreeResearch;
    m_iSharedSightMask = update.m_iSharedSightMask;

    // Moving the entries out leaves spent ones in the update's list, which is cleared so that no
    // later reader meets them. The other moved lists are handled alike.
    for (auto& text : update.m_PopupTexts) AddPopupText(std::move(text));
    update.m_PopupTexts.clear();
    for (auto& chunk : update.m_RoadChunks) StoreRoadChunk(std::move(chunk));
    update.m_RoadChunks.clear();
    for (auto& point : update.m_MapLinePoints) AddMapLinePoint(std::move(point));
    update.m_MapLinePoints.clear();
    if (update.m_pBorders) {
        // Only this turn's entry is replaced. Its old players go first, so one that the update no
        // longer has does not linger.
        if (CTurnBasedNationalBorders* borders = GetOrCreateNationalBordersOfTurn(update.m_iTurn)) {
            borders->SetTurn(update.m_iTurn);
            borders->RemoveAllPlayers();
            borders->TakePlayersFrom(*update.m_pBorders);
        }
    }
    for (auto& label : update.m_MapLabels) AddMapLabel(std::move(label));
    update.m_MapLabels.clear();

    ApplyResearch(update);

    if (CPlayer* own = GetPlayer(); own && own->m_pFoodMultipliers)
        own->m_pFoodMultipliers->CopyFrom(update.m_FoodMultipliers);
    IPlayerWorldRecords* records = GetPlayerWorldRecords();
    // The summary is copied by writing it to a stream, rewinding and reading it back through the
    // world's own reader, as the replay list and known technologies are below. If the read yields
    // nothing, the old summary stays.
    if (update.m_pNationalSummary && records) {
        CByteStream stream;
        update.m_pNationalSummary->Serialize(stream);
        stream.SetPosition(0);
        if (auto copy = records->ReadNationalSummary(stream)) m_pNationalSummary = std::move(copy);
    }
    if (update.m_pReplayList) {
        if (IWorldFactory* factory = GetWorldFactory()) {
            CByteStream stream;
            update.m_pReplayList->Serialize(stream);
            stream.SetPosition(0);
            if (auto copy = factory->ReadReplayList(stream)) SetReplayList(std::move(copy));
        }
    }
    if (update.m_pRelations) GetRelations().CopyFrom(*update.m_pRelations);

    ApplyNationalEvents(update);
    ApplyObjects(update);
    for (auto& animation : update.m_Animations) {
        if (!animation) continue;
        // Has to come before the move below, after which the pointer is empty.
        if (auto* bindable = dynamic_cast<IPlayerWorldAnimation*>(animation.get())) bindable->BindTemplate();
        AddAnimation(std::move(animation));
    }
    update.m_Animations.clear();

    // Ends the hold taken at the start, now that objects and animations are in; the terrain is
    // applied without it.
    HoldAllObjects(3, -1);
    CStopwatch terrain;
    terrain.Start();
    ApplyTerrain(update);
    terrain.Stop();

    if (update.m_pKnownTechnologies && records) {
        CByteStream stream;
        update.m_pKnownTechnologies->Serialize(stream);
        stream.SetPosition(0);
        if (auto copy = records->ReadTechnologyList(stream)) m_pKnownTechnologies = std::move(copy);
    }
    // Comes after both the completed and the known technologies are replaced, so the queue is
    // tested against the state this update leaves.
    std::erase_if(m_ResearchQueue, [this](const CString& name) { return HasTechnology(name); });

    // A sight map of another size is passed over and the present one kept.
    if (const CBoolMap* sight = update.m_pSightMap.get();
        sight && sight->GetWidth() == GetVisibleAreaMap().GetWidth() &&
        sight->GetHeight() == GetVisibleAreaMap().GetHeight())
        GetVisibleAreaMap().CopyFrom(*sight);

    const CPlayer* own = GetPlayer();
    if (own && own->IsHuman()) {
        // The path grid freed after the orders went out comes back here, with
        // its cities, node classes and regions: without them every land order
        // reads as having no route.
        const CMapNodeGrid* grid = SharesMainGrids() ? nullptr : GetMapNodeGrid();
        const bool freed = grid && grid->IsEmpty();
        if (freed) RefreshDerivedMaps(false, true);
        if (freed || !update.m_TerrainCells.empty()) {
            RefreshNodeClasses();
            RebuildGeography();
        }
    }
    m_bRedrawRequest = true;
    // Left until the objects, terrain and node grid are up to date, so that orders are checked
    // against the new turn's map.
    if (update.m_iType == enumTurnUpdate) CheckAllMobileOrders();

    // Set for each type of update while the lock is still held; AutosaveIfAllReceived reads it
    // right after.
    m_iLastReceivedTurn = update.m_iTurn;
    whole.Stop();
    DebugLog(FormatString(L"CWorldDescPlayer::ServerToPlayerUpdate() - EntireMethodTimer - %f, Terrain:%f",
                          whole.GetSeconds(), terrain.GetSeconds()));
}

// Adds the players whose numbers the settings do not yet hold; entries for known players are
// dropped with the record. If the settings hold 1 and 2 and the update brings 2 and 3, only 3 is
// added.
void CWorldDescPlayer::TakePlayerEntries(CServerToPlayerUpdateContent& update) {
    CWorldBuildDesc* record = update.m_pSettings.get();
    CWorldBuildDesc* settings = const_cast<CWorldBuildDesc*>(GetSettings());
    if (!record || !settings) return;
    for (auto& entry : record->m_Players) {
        if (!entry || settings->FindPlayer(entry->m_iNumber)) continue;
        settings->m_iPlayerCount = record->m_iPlayerCount;
        // Done before the move, which leaves entry empty.
        entry->LoadFlagSprite();
        settings->m_Players.push_back(std::move(entry));
    }
    record->m_Players.clear();
    update.m_pSettings.reset();
}

void CWorldDescPlayer::ApplyResearch(CServerToPlayerUpdateContent& update) {
    // A trade agreement update leaves the research level and queue as they are; the completed,
    // bonus and progress records below are taken from each type.
    if (update.m_iType != enumTradeAgreementUpdate) {
        m_iResearchLevel = update.m_iResearchLevel;
        m_ResearchQueue = update.m_ResearchQueue;
    }
    m_Completed = update.m_CompletedTechnologies;
    // A completed technology needs no progress record, so its old one goes. The update's own
    // progress records are set only after this.
    for (const CString& name : m_Completed)
        std::erase_if(m_Progress, [&](const auto& record) { return record->m_strTechnology == name; });
    // The server put each name at the head; here again each goes to the head.
    m_Bonus.assign(update.m_BonusTechnologies.rbegin(), update.m_BonusTechnologies.rend());
    // Copied rather than moved, so the update keeps its own records.
    for (const auto& record : update.m_ResearchProgress)
        if (record) SetResearchProgress(std::make_unique<CTechnologyResearchLevel>(*record));
}

void CWorldDescPlayer::ApplyNationalEvents(CServerToPlayerUpdateContent& update) {
    for (auto& event : update.m_NationalEvents) {
        if (!event) continue;
        // The event acts on the world while this function still owns it; afterwards the pointer is
        // handed over and must not be used here.
        if (auto* own = dynamic_cast<IPlayerWorldEvent*>(event.get())) own->ApplyToPlayerWorld(*this);
        AddNationalEvent(std::move(event));
    }
    update.m_NationalEvents.clear();
}

void CWorldDescPlayer::ApplyObjects(CServerToPlayerUpdateContent& update) {
    // The outer loop goes by class, so all units are in before the first unit group, and cities
    // before the orders, whatever order the update lists them in.
    for (EObjectClass objectClass : kApplyOrder)
        for (const auto& flat : update.Flats(objectClass))
            if (flat) ApplyServerRecord(objectClass, *flat);
}

void CWorldDescPlayer::ApplyTerrain(const CServerToPlayerUpdateContent& update) {
    // A world that shares the main grids gets only its maps written here; the nodes are left
    // alone.
    CMapNodeGrid* grid = SharesMainGrids() ? nullptr : GetMapNodeGrid();
    for (const STerrainCellRecord& cell : update.m_TerrainCells) {
        const int x = cell.m_iX;
        const int y = cell.m_iY;
        GetTerrainMap()->SetCell(x, y, cell.m_uTerrain);
        GetLandTypeMap()->SetCell(x, y, cell.m_uLandType);
        GetTerrainCodeMap()->SetCell(x, y, cell.m_uTerrainCode);
        GetMapColoringMap()->SetCell(x, y, cell.m_uMapColouring);
        CBitGrid& impassable = GetImpassableMaskRef();
        // The mask's size is tested by itself, as validation compared the position only with the
        // world's cell counts.
        if (x < impassable.GetWidth() && y < impassable.GetHeight()) impassable.SetCell(x, y, cell.m_uImpassable ? 1 : 0);
        if (!grid) continue;
        if (CTerrainNode* node = grid->GetNode(x, y)) node->m_uCityId = static_cast<uint16_t>(cell.m_iCityId);
        SetNodeTerrainAt(x, y);
    }
}

// Called for each turn update, but only the last local world to reach the turn gets past the loop.
// With worlds 1 and 2 and turn 7, the update for 1 finds world 2 still at 6 and returns; the
// update for 2 finds both at 7 and goes on. Resigned and defeated players are not waited for,
// while a world with no player object is.
void CWorldDescPlayer::AutosaveIfAllReceived(int turn) {
    IWorldServices& services = GetWorldServices();
    for (CWorldDescPlayer* world : services.GetLocalPlayerWorlds()) {
        const CPlayer* player = world ? world->GetPlayer() : nullptr;
        if (!world || (player && (player->m_bResigned || player->m_bDefeated))) continue;
        DebugLog(FormatString(
            L"CWorldDescPlayer::ServerToPlayerUpdate() - HaveUpdatesBeenReceieved  - Player %d, LastTurnReceived: %d",
            world->GetOwnPlayer(), world->m_iLastReceivedTurn));
        if (world->m_iLastReceivedTurn < turn) return;
    }
    DebugLog(FormatString(L"CWorldDescPlayer::ServerToPlayerUpdate() - bAllLocalUpdatesHaveBeenReceieved  - Player - %d",
                          m_iPlayer));

    const CWorldBuildDesc* settings = GetSettings();
    if (!settings) return;
    // Counts the humans in the whole game, not just the local ones, to tell a single-player game
    // from a shared one.
    int humans = 0;
    for (const auto& player : settings->m_Players)
        if (player && player->IsHuman()) ++humans;

    // The host names the save files; a name that could leave the saved-games
    // folder gives way to the game id.
    CString base = settings->m_strAuxText;
    if (base.IsEmpty() || !IsValidFileName(base)) base = settings->m_strGameId;
    const bool validBase = !base.IsEmpty() && IsValidFileName(base);
    CString fileName;
    int shown = 0;
    // With one human or none the name is fixed, so the validity of base does not matter. Nothing
    // is saved unless a game screen player exists.
    if (humans <= 1) {
        if (!services.GetGameScreenPlayer(shown)) return;
        if (!services.IsAutosaveOn()) {
            services.ResumeComputerPlayers();
            return;
        }
        fileName = L"Autosave.game";
    } else if (!validBase) {
        DebugLog(CString(L"CWorldDescPlayer::ServerToPlayerUpdate() - Autosave skipped: no valid game name"));
        return;
    } else if (settings->IsPBEMGame()) {
        // Comes before the host and client tests, and hands the turn over instead of saving a file
        // here. With base Rhine and player 3 the name is Rhine-P03.
        services.UpdatePBEMGameTurn(FormatString(L"%ls-P%02d", base, m_iPlayer), turn);
        return;
    } else if (services.IsMultiplayerHost()) {
        // Host and client names differ, so that the two can save into one folder without
        // overwriting each other: Rhine-Server-P03.game beside Rhine-Client-P03.game.
        fileName = FormatString(L"%ls-Server-P%02d.game", base, m_iPlayer);
    } else if (services.IsMultiplayerClient()) {
        fileName = FormatString(L"%ls-Client-P%02d.game", base, m_iPlayer);
    } else {
        return;
    }
    if (!services.SaveGame(fileName)) {
        DebugLog(FormatString(L"CWorldDescPlayer::ServerToPlayerUpdate() - Autosave failed: %ls", fileName));
        // Taken only once SaveGame has returned, which keeps the lock order that the caller
        // depends on.
        qel::ScopedLock lock(GetMutex());
        auto line = std::make_unique<CInstantMessageLine>();
        line->m_iKind = 3;
        line->m_strText = FormatString(L"Autosave failed: %ls", fileName);
        AddEventMessage(std::move(line));
    }
}
