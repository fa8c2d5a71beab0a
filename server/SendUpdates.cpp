// Building and sending the players' updates: what each human player may know
// after a turn, a trade agreement or the end of the game.
#include <algorithm>

#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "core/ObjectReader.h"
#include "core/Stopwatch.h"
#include "objects/PoiObject.h"
#include "objects/PoiObserver.h"
#include "objects/UnitOrder.h"
#include "rules/TechnologyResearchLevel.h"
#include "server/NationalGameEvent.h"
#include "server/NationalSummary.h"
#include "server/PlayerTechnologyList.h"
#include "server/ServerHost.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/SmallGameReplayItem.h"
#include "server/WorldDescServer.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/MapNodeGrid.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/RoadChunk.h"
#include "world/ScenarioPopupText.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr int kWorldUnitsPerCell = 4;

// A copy of a record through its own stream form (the update keeps the state
// of its turn, whatever happens to the original later).
template <class T>
std::unique_ptr<T> CopyRecord(const T& record) {
    CByteStream stream;
    record.Serialize(stream);
    // Writing leaves the cursor at the end, so it has to go back before the copy can be read. A
    // record that does not read back gives null.
    stream.SetPosition(0);
    auto copy = std::make_unique<T>();
    if (!copy->Deserialize(stream)) return nullptr;
    return copy;
}

// Whether the player's observer of the object holds an event he has not had.
bool HasUndeliveredEvent(const CPoiObserver& observer, int player) {
    // One such event is enough. Empty references in a block are passed over.
    for (const auto& block : observer.GetBlocks())
        for (const CGameEventRef& event : block->m_lstEvents)
            if (event && !event->IsSentTo(player)) return true;
    return false;
}

bool IsOwnerAlwaysSent(int kind) { return kind == enumPoiCity || kind == enumPoiAirfield; }

// Truncates to whole units first, then divides: 11.9 becomes 11, and 11 / 4 gives cell 2.
int CellOf(float worldUnits) { return static_cast<int>(worldUnits) / kWorldUnitsPerCell; }

}  // namespace

// The update stays owned by the list. The pointer dies when a newer update for the same player is
// stored.
CServerToPlayerUpdate* CWorldDescServer::FindLastUpdate(int player) const {
    for (const auto& update : m_LastUpdates)
        if (update->m_iPlayer == player) return update.get();
    return nullptr;
}

void CWorldDescServer::StoreLastUpdate(std::unique_ptr<CServerToPlayerUpdate> update) {
    if (!update) return;
    // Keeps at most one update per player. The old one must go before the push, as the comparison
    // still needs the pointer that is moved away below.
    std::erase_if(m_LastUpdates, [&](const auto& held) { return held->m_iPlayer == update->m_iPlayer; });
    m_LastUpdates.push_back(std::move(update));
}

// Fills the update with what this player may know now. Building it also changes the server's
// state: the settings flag, the marks on national events, the masks of sent animations and the
// list of new cells all record the content as delivered. A second update built straight after
// would lack those parts, so build one only when it will be sent. Without a proxy the stores,
// research, sight map and terrain cells are left at their defaults.
void CWorldDescServer::CreateServerToPlayerUpdate(int playerNumber, CServerToPlayerUpdate& update) {
    CStopwatch whole;
    whole.Start();
    const CWorldBuildDesc* settings = GetSettings();
    const CPlayer* player = settings ? settings->FindPlayer(playerNumber) : nullptr;
    const bool human = player && player->IsHuman();
    CWorldDescPlayerProxy* proxy = GetPlayerProxy(playerNumber);
    const int type = update.m_iType;
    const bool turnUpdate = type == enumTurnUpdate;

    // The full settings go out once per player, with the first update built for him; the auxiliary
    // text below goes with each update.
    if (proxy && !proxy->m_bSettingsSent && settings) {
        update.m_pSettings = CopyRecord(*settings);
        proxy->m_bSettingsSent = true;
    }

    // The first update built after a turn turns its air attacks into news.
    if (turnUpdate) {
        // The index is a player number and becomes a bit in a 32-bit mask, hence the limit of 32.
        // Entry 0 is skipped.
        for (size_t i = 1; i < m_FirstCombatTimes.size() && i < 32; ++i) {
            const float t = m_FirstCombatTimes[i];
            if (!(t > 0.0f)) continue;
            // The event is set 0.2 before the combat but not before the start of the same whole
            // unit of time. For t = 3.5 that gives 3.3; for t = 3.1 it would be 2.9, so the floor
            // of 3.01 is used instead.
            const float floor = static_cast<float>(static_cast<int>(t)) + 0.01f;
            CGameEventRef event = MakeGameEvent<CNationalGameEventAirAttack>();
            event->m_fTime = std::max(t - 0.2f, floor);
            auto& attack = static_cast<CNationalGameEventAirAttack&>(*event);
            attack.m_uRecipients = 1u << i;
            attack.AddToWorld(*this);
            // Cleared so that the updates built next for the other players do not report the same
            // attack again.
            m_FirstCombatTimes[i] = 0.0f;
        }
    }

    if (settings) update.m_strSettingsText = settings->m_strAuxText;
    update.m_iPlayer = playerNumber;
    update.m_iTurn = GetCurrentTurn();

    if (proxy) {
        update.m_fOil = proxy->GetStore(L"Oil");
        update.m_fFood = proxy->GetStore(L"Food");
        update.m_fIron = proxy->GetStore(L"Iron");
        update.m_fMoney = proxy->GetStore(L"Money");
        update.m_fCivilianDeaths = proxy->m_fCivilianDeaths;
        update.m_fOilSupply = proxy->GetOilSupplyFactor();
        update.m_fIronSupply = proxy->GetIronSupplyFactor();
        update.m_fFoodSupply = proxy->GetFoodSupplyFactor();
        update.m_iResearchLevel = proxy->m_iResearchLevel;
        update.m_ResearchQueue = proxy->m_ResearchQueue;
        update.m_iFreeResearch = proxy->m_iFreeResearch;
        update.m_iFreeProduction = proxy->m_iFreeProduction;
        // Each name goes to the head; the player's world reverses it again.
        for (const CString& name : proxy->m_Bonus)
            update.m_BonusTechnologies.insert(update.m_BonusTechnologies.begin(), name);
        update.m_CompletedTechnologies = proxy->m_Completed;
        update.m_iSharedSightMask = proxy->m_iSharedSightMask;
        for (const auto& level : proxy->m_Progress)
            if (level) update.m_ResearchProgress.push_back(std::make_unique<CTechnologyResearchLevel>(*level));
    }
    if (player && player->m_pFoodMultipliers) update.m_FoodMultipliers.CopyFrom(*player->m_pFoodMultipliers);

    // National summary: his own record and those of the players out, or
    // everyone's once the game is over.
    std::vector<SNationalResults> results;
    // The results of all proxies are gathered, whoever the update is for; the summary call below
    // gets the player number, or 0 after the end, to choose among them.
    for (const auto& each : m_PlayerProxies) {
        SNationalResults entry;
        entry.m_iPlayer = each->GetOwnPlayer();
        entry.m_pEntry = settings ? settings->FindPlayer(entry.m_iPlayer) : nullptr;
        entry.m_bEliminated = each->m_bDefeated;
        entry.m_dGold = each->m_Doubles[0];
        entry.m_dIron = each->m_Doubles[1];
        entry.m_dOil = each->m_Doubles[2];
        entry.m_dFood = each->m_Doubles[3];
        entry.m_dLossesValue = each->m_Doubles[4];
        entry.m_dKillsValue = each->m_Doubles[5];
        entry.m_History = each->m_TurnValues;
        results.push_back(std::move(entry));
    }
    auto summary = std::make_unique<CNationalSummary>();
    CreateNationalSummary(IsGameOver() ? 0 : playerNumber, results, *summary);
    update.m_pNationalSummary = std::move(summary);
    if (m_EndGameState.m_bGameOver) update.m_EndGameState.CopyFrom(m_EndGameState);

    if (turnUpdate)
        for (const auto& text : GetPopupTexts())
            if (text->m_iPlayer == playerNumber && text->m_iTurn == GetCurrentTurn())
                update.m_PopupTexts.push_back(std::make_unique<CScenarioPopupText>(*text));

    update.m_pRelations = std::make_unique<CPlayerRelations>();
    update.m_pRelations->CopyFrom(GetRelations());

    // Each national event reaches each recipient once.
    for (const auto& held : GetNationalEvents()) {
        auto* event = dynamic_cast<CNationalGameEvent*>(held.get());
        // Events that are not national ones, are meant for others or were already marked for this
        // player are passed over.
        if (!event || !event->IsRecipient(playerNumber) || event->IsSentTo(playerNumber)) continue;
        event->MarkSentTo(playerNumber);
        update.m_EventRefs.emplace_back(event);
    }

    if (human && (turnUpdate || type == enumEndOfGameUpdate) && proxy) {
        CSmallGameReplayItemList* replay = GetProxyReplayList(playerNumber);
        // After the end the player's own list is overwritten with that of the whole game. Before
        // it, the recording call runs first, so that the emptiness check and the copy below see
        // its result.
        if (IsGameOver()) {
            if (replay) replay->CopyFrom(GetSmallGameReplayList());
        } else {
            RecordReplayItems(playerNumber);
        }
        if (replay && !replay->m_Items.empty()) {
            auto copy = std::make_unique<CSmallGameReplayItemList>();
            copy->CopyFrom(*replay);
            update.m_pReplayList = std::move(copy);
        }
    }
    if (human && proxy && proxy->m_pBorders) update.m_pBorders = CopyRecord(*proxy->m_pBorders);

    // Objects: what the player has seen, when there is news of it or it is
    // his and always reported.
    const int ownDetail = turnUpdate ? enumDetailOwnTurn : enumDetailOwnOther;
    std::vector<IWorldOrder*> orders;
    for (IWorldPoi* poi : GetAllObjects()) {
        CPoiObject* object = poi->AsPoiObject();
        if (!object) continue;
        // An object without an observer for this player is left out altogether, even from the
        // proxy's known objects.
        const CPoiObserver* observer = object->GetObserver(playerNumber);
        if (!observer) continue;
        // Done before the news check, so the proxy learns of the object even when this update
        // leaves it out.
        if (proxy && !proxy->IsKnownObject(poi)) proxy->AddPoi(poi);
        const bool own = poi->GetOwner() == playerNumber;
        bool include = HasUndeliveredEvent(*observer, playerNumber);
        // The due flag is asked for even when an event already includes the object. It is not
        // asked for on other players' objects, nor on cities and airfields, which go out to their
        // owner regardless.
        if (own && (IsOwnerAlwaysSent(poi->GetKind()) || object->TakeOwnerUpdateDue())) include = true;
        if (!include) continue;
        // Mountains get the owner's turn detail whoever owns them and whatever the type of update.
        // For the rest, ownership decides first, and the update type matters only for the player's
        // own objects.
        const int detail = poi->GetKind() == enumPoiMountain ? enumDetailOwnTurn
                           : own                             ? ownDetail
                                                             : enumDetailForeign;
        EObjectClass listClass = poi->GetObjectClass();
        if (std::unique_ptr<CBaseObject_Flat> flat = object->MakeServerToPlayerFlat(playerNumber, detail, listClass))
            update.Flats(listClass).push_back(std::move(flat));
    }
    if (turnUpdate) {
        for (IWorldPoi* poi : GetAllObjects()) {
            // Orders go only to the owner of the object that holds them, and the check below also
            // requires the executing object to exist and be his.
            if (poi->GetOwner() != playerNumber) continue;
            orders.clear();
            poi->CollectOrders(orders);
            for (IWorldOrder* order : orders) {
                auto* unitOrder = dynamic_cast<CUnitOrder*>(order);
                const IWorldPoi* executor = order ? GetPoi(order->GetExecutorId()) : nullptr;
                if (!unitOrder || !executor || executor->GetOwner() != playerNumber) continue;
                auto flat = std::make_unique<CUnitOrder_Flat>();
                unitOrder->FillFlat(*flat);
                update.Flats(EObjectClass::UnitOrder).push_back(std::move(flat));
            }
        }
    }

    if (human) {
        for (const auto& held : GetAnimations()) {
            auto* animation = dynamic_cast<IPlayerWorldAnimation*>(held.get());
            // Bit n of the mask stands for player n, so player 3 is tested with bit value 8.
            if (!animation || !(animation->GetRecipientMask() >> playerNumber & 1u)) continue;
            // A first lookup creates the entry with an empty mask, meaning that nobody has had
            // this animation yet.
            uint32_t& sent = m_AnimationSentMasks[held.get()];
            if (sent >> playerNumber & 1u) continue;
            sent |= 1u << playerNumber;
            // The concrete type is not known here, so the copy goes through the stream and the
            // object reader instead of the typed copy helper.
            CByteStream stream;
            held->Serialize(stream);
            stream.SetPosition(0);
            std::unique_ptr<CStreamObject> copy = ReadObject(stream, nullptr);
            if (auto* typed = dynamic_cast<IWorldAnimation*>(copy.get())) {
                // Released only once the cast has succeeded; an object of another kind stays with
                // its pointer and is freed.
                copy.release();
                update.m_Animations.emplace_back(typed);
            }
        }
    }

    if (proxy) {
        proxy->UpdateDiscoveredMap();
        update.m_pSightMap = std::make_unique<CBoolMap>();
        update.m_pSightMap->CopyFrom(proxy->GetSightMap());
    }

    auto technologies = std::make_unique<CPlayerTechnologyObjectList>();
    // This covers every proxy, not just the receiving player, so his world can answer for the
    // others.
    CollectPlayerTechnologies(*technologies);
    update.m_pKnownTechnologies = std::move(technologies);

    CStopwatch terrain;
    terrain.Start();
    if (proxy) {
        const CMapNodeGrid* grid = GetMapNodeGrid();
        // A reference to the proxy's own list, not a copy, so clearing it below is what keeps
        // these cells out of the next update.
        auto& cells = proxy->GetNewCells();
        for (const auto& [x, y] : cells) {
            STerrainCellRecord cell;
            cell.m_iX = static_cast<int16_t>(x);
            cell.m_iY = static_cast<int16_t>(y);
            cell.m_uTerrain = GetTerrainMap()->GetCell(x, y);
            cell.m_uLandType = GetLandTypeMap()->GetCell(x, y);
            cell.m_uTerrainCode = GetTerrainCodeMap()->GetCell(x, y);
            cell.m_uMapColouring = GetMapColoringMap()->GetCell(x, y);
            // The mask may be absent or smaller than the map. Cells it does not cover keep the
            // record's default.
            const CBitGrid* impassable = GetImpassableMask();
            if (impassable && x < impassable->GetWidth() && y < impassable->GetHeight())
                cell.m_uImpassable = impassable->GetCell(x, y) ? 1 : 0;
            const CTerrainNode* node = grid ? grid->GetNode(x, y) : nullptr;
            if (node) cell.m_iCityId = static_cast<int16_t>(node->m_uCityId);
            update.m_TerrainCells.push_back(cell);
            // Roads, line points and labels go to people only. The line points and labels are
            // searched in full for each new cell, so the cost grows with the number of cells times
            // the number of items.
            if (human) {
                if (node)
                    for (const auto& road : node->m_RoadNodes)
                        if (road->m_pChunk) update.m_RoadChunks.push_back(std::make_unique<CRoadChunk>(*road->m_pChunk));
                for (const auto& point : GetMapLinePoints())
                    if (CellOf(point->m_iX) == x && CellOf(point->m_iY) == y)
                        update.m_MapLinePoints.push_back(std::make_unique<CMapLinePoint>(*point));
                for (const auto& label : GetMapLabels())
                    if (CellOf(label->m_Location.m_fX) == x && CellOf(label->m_Location.m_fY) == y)
                        if (auto copy = CopyRecord(*label)) update.m_MapLabels.push_back(std::move(copy));
            }
            proxy->RefreshCell(x, y);
        }
        cells.clear();
    }
    terrain.Stop();
    whole.Stop();
    DebugLog(FormatString(L"CWorldDescServer::CreateServerToPlayerUpdate() - EntireMethodTimer - %f, Terrain:%f",
                          whole.GetSeconds(), terrain.GetSeconds()));
}

// Builds, stores and sends an update for each human player in turn, then restarts the turn timer.
// If there are no people in the game, it saves and starts the next turn at once.
void CWorldDescServer::SendWorldUpdatesToPlayers(int type) {
    const wchar_t* typeName = type == enumTurnUpdate             ? L"TurnUpdate"
                              : type == enumTradeAgreementUpdate ? L"TradeAgreement"
                              : type == enumEndOfGameUpdate      ? L"EndOfGameUpdate"
                                                                 : L"";
    DebugLog(FormatString(L"CWorldDescServer::SendWorldUpdatesToPlayers - Type: %ls", typeName));
    CStopwatch whole;
    whole.Start();
    const CWorldBuildDesc* settings = GetSettings();

    // Computer players first, then people elsewhere, then people here.
    std::vector<CWorldDescPlayerProxy*> order;
    // Ranks 0 for a computer or unknown player, 1 for a person elsewhere and 2 for a person here.
    // If player 1 is local, 2 a computer and 3 remote, the order is 2, 3, 1; the loop below skips
    // 2, so 3 is served before 1.
    auto rank = [&](const CWorldDescPlayerProxy* proxy) {
        const CPlayer* player = settings ? settings->FindPlayer(proxy->GetOwnPlayer()) : nullptr;
        if (!player || !player->IsHuman()) return 0;
        return player->IsLocalPlayer() ? 2 : 1;
    };
    for (const auto& proxy : m_PlayerProxies) order.push_back(proxy.get());
    std::stable_sort(order.begin(), order.end(),
                     [&](const auto* a, const auto* b) { return rank(a) < rank(b); });

    // The masks are keyed by address. An entry left behind by a deleted animation could be taken
    // over by a new one at the same address, which would then count as already sent.
    std::erase_if(m_AnimationSentMasks, [&](const auto& entry) {
        return std::none_of(GetAnimations().begin(), GetAnimations().end(),
                            [&](const auto& held) { return held.get() == entry.first; });
    });
    // Only the branch without human players clears this again here; with people in the game the
    // host is still suspended when the method returns.
    m_pHost->m_bSuspended = true;
    for (CWorldDescPlayerProxy* proxy : order) {
        const int number = proxy->GetOwnPlayer();
        const CPlayer* player = settings ? settings->FindPlayer(number) : nullptr;
        if (!player || !player->IsHuman()) continue;
        m_pHost->SetProgressText(FormatString(GetLanguageText(66, L"Player %d"), number));
        m_pHost->SetProgressPosition(0);
        DebugLog(FormatString(L"CWorldDescServer::SendWorldUpdatesToPlayers - Player: %d", number));
        auto update = std::make_unique<CServerToPlayerUpdate>(type);
        CreateServerToPlayerUpdate(number, *update);
        // The reference stays good after the move, because only the ownership changes and the
        // object itself stays where it is.
        CServerToPlayerUpdate& stored = *update;
        StoreLastUpdate(std::move(update));
        m_pHost->SetProgressPosition(50);
        // A play-by-email player gets the whole new game after turn 1, and
        // every later update by mail like any other player.
        if (player->m_iKind == enumPBEMPlayer && type == enumTurnUpdate && stored.m_iTurn == 1)
            UploadPBEMNewGame(stored);
        else
            m_pHost->SendServerToPlayerUpdate(player->m_iMessageTargetId, stored);
        // Remembers for this proxy the turn of the update just sent.
        proxy->m_iSecondInt = stored.m_iTurn;
        m_pHost->SetProgressPosition(90);
        m_pHost->SetProgressText(CString());
    }

    if (!IsGameOver() && settings && settings->m_bUseGameTimer)
        m_pHost->SendGenericXML(FormatString(L"<MGroup>GameTime</MGroup><MType>TurnStart</MType><Turn>%d</Turn>",
                                             GetCurrentTurn()));
    ResetTurnTimer();

    // Missing settings count as a game without people.
    const bool anyHuman = settings && settings->GetHumanPlayerCount() > 0;
    if (!anyHuman) {
        m_pHost->SaveGame(L"Autosave.game");
        // Lifted before the new turn begins, as the host was suspended for the sending above.
        m_pHost->m_bSuspended = false;
        m_pHost->BeginNewTurn();
    }
    // Only computer players numbered 1 to 10 are reported to the host.
    if (settings)
        for (const auto& player : settings->m_Players)
            if (player && !player->IsHuman() && player->m_iNumber >= 1 && player->m_iNumber <= 10)
                m_pHost->SetComputerPlayerState(player->m_iNumber, 3);
    whole.Stop();
    DebugLog(FormatString(L"CWorldDescServer::SendWorldUpdatesToPlayers() - EntireMethodTimer - %f",
                          whole.GetSeconds()));
}

void CWorldDescServer::SendForeignRelationsFeelings() {
    const CWorldBuildDesc* settings = GetSettings();
    // One more than the player count, so player numbers index the matrix directly and row and
    // column 0 exist. Four players give n = 5 and 25 values; without settings n is 1.
    const int n = (settings ? settings->m_iPlayerCount : 0) + 1;
    std::vector<float> matrix(static_cast<size_t>(n) * n);
    const CPlayerRelations& relations = GetRelations();
    // The attitude of i towards j lands at i + j * n. With n = 5, that of player 2 towards player
    // 3 is at 2 + 15 = 17.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) matrix[static_cast<size_t>(i + j * n)] = relations.GetAttitude(i, j);
    m_pHost->SendForeignRelationsFeelings(matrix, n);
}

// Adds a record for every proxy, even one that knows nothing yet.
void CWorldDescServer::CollectPlayerTechnologies(CPlayerTechnologyObjectList& list) const {
    for (const auto& each : m_PlayerProxies) {
        CPlayerTechnologyObject& record = list.FindOrCreate(each->GetOwnPlayer());
        // Names are appended, so the list should come in empty, as it does from the update
        // builder; a filled one would hold names twice.
        record.m_Technologies.insert(record.m_Technologies.end(), each->m_Known.begin(), each->m_Known.end());
    }
}
