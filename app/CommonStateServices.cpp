/*
 * Answers the questions the rules, world, object, animation and document code ask about the
 * running game, by forwarding them to the common state behind g_pCommonState, its user interface,
 * its server world and its player worlds. Install registers the readable classes and then hands
 * this one object to six separate service slots; Uninstall empties the slots it still occupies.
 * Nothing about the game is cached here: the state is looked up again on each call, so the object
 * can be installed before a game exists and outlive one. Without a state, queries return a neutral
 * value such as false, null, 0 or an empty string, and commands mostly do nothing.
 */
#include "app/CommonStateServices.h"

#include "ai/AIMessageRouting.h"
#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "app/CommonState.h"
#include "app/DiplomacyWindows.h"
#include "app/MessageCommonState.h"
#include "app/VrelApp.h"
#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "mapview/images/AppImages.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/PBEMGameState.h"
#include "objects/GameEventKinds.h"
#include "objects/ObjectClasses.h"
#include "objects/Unit.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "server/AITradeOffers.h"
#include "server/GameEventsMail.h"
#include "server/NationalGameEvent.h"
#include "server/NationalSummary.h"
#include "server/PlayerToServerUpdate.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/SmallGameReplayItem.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldClassIds.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

CCommonState* State() { return g_pCommonState; }

// Null when there is no common state or when it holds no build description, so callers test this
// one result instead of both conditions.
const CWorldBuildDesc* Settings() { return State() ? State()->GetWorldBuildDesc() : nullptr; }

// Null in a process that holds no server world; the methods below that need the server treat that
// as "no" or as nothing to do.
CWorldDescServer* Server() { return State() ? State()->GetServerWorld() : nullptr; }

// The player world the game screen shows, or null (none shown, or the server's).
CWorldDescPlayer* ShownPlayerWorld() {
    CCommonState* state = State();
    if (!state || !state->GetUI().HasGameScreen()) return nullptr;
    const int viewed = state->GetUI().GetViewedPlayer();
    // Player 0 and negative numbers give null here, whereas GetWorldScreenPlayer accepts 0. With
    // player 0 on screen that method reports success while the technology queries below find no
    // player world.
    return viewed > 0 ? state->GetPlayerWorld(viewed) : nullptr;
}

}  // namespace

// Safe to call again after Uninstall: the slots are set on every call, the class registration runs
// once per process. The slots keep a plain pointer to this object, so it must stay alive until
// Uninstall has run.
void CCommonStateServices::Install() {
    // A function-local static is initialised on the first pass only, which keeps the registries
    // from being filled twice. The registrations come before the slots are set, so the classes are
    // known by the time anything reaches the factory.
    static const bool registered = [] {
        RegisterClassIds();
        RegisterWorldClassIds();
        RegisterObjectClasses();
        RegisterGameEventKinds();
        RegisterMapAnimationClasses();
        RegisterNationalGameEvents();
        RegisterMailAndTradeOfferEvents();
        RegisterServerToPlayerUpdateRecord();
        RegisterPlayerToServerUpdateRecord();
        return true;
    }();
    (void)registered;
    qel::SetRulesContext(this);
    SetWorldServices(this);
    SetDocumentHeaderServices(this);
    SetWorldFactory(this);
    SetObjectServices(this);
    SetAnimationServices(this);
}

// Each slot is cleared only if it still points at this object, so services installed later by
// someone else survive. Three of the getters return a reference, hence the comparison by address.
// Class registrations are left in place.
void CCommonStateServices::Uninstall() {
    if (qel::GetRulesContext() == this) qel::SetRulesContext(nullptr);
    if (&GetWorldServices() == this) SetWorldServices(nullptr);
    if (GetDocumentHeaderServices() == this) SetDocumentHeaderServices(nullptr);
    if (GetWorldFactory() == this) SetWorldFactory(nullptr);
    if (&GetObjectServices() == this) SetObjectServices(nullptr);
    if (&GetAnimationServices() == this) SetAnimationServices(nullptr);
}

double CCommonStateServices::GetClockSeconds() { return g_pApp ? g_pApp->m_dRunningTime : 0.0; }

// The library belongs to the current unitset, so the answer changes when another unitset is
// selected; null while none is loaded.
CAnimationLibrary* CCommonStateServices::GetAnimationLibrary() {
    CUnitset* unitset = State() ? State()->GetUnitset() : nullptr;
    return unitset ? &unitset->GetAnimationLibrary() : nullptr;
}

CWorldDesc* CCommonStateServices::GetAuthoritativeWorld() { return Server(); }

// ---------------------------------------------------------------------------
// Rules context

bool CCommonStateServices::GetCellDistance(int x1, int y1, int x2, int y2, float& distance) const {
    // On false, distance keeps whatever the caller had in it, so the return value has to be tested
    // first.
    const CWorldBuildDesc* settings = Settings();
    if (!settings) return false;
    distance = settings->GetCellDistance(x1, y1, x2, y2);
    return true;
}

bool CCommonStateServices::GetCellGrid(SCellGrid& grid) const {
    // CWorldBuildDesc::GetCellDistance.
    const CWorldBuildDesc* settings = Settings();
    if (!settings) return false;
    // Filled by position: width, height, wrap in x, wrap in y. Reordering the members of SCellGrid
    // would silently swap these values.
    grid = {settings->m_iCellsX, settings->m_iCellsY, settings->m_bWrapX, settings->m_bWrapY};
    return true;
}

float CCommonStateServices::GetResearchRate() const {
    const CWorldBuildDesc* settings = Settings();
    // With no game the rate is 1, which leaves a value multiplied by it unchanged.
    return settings ? settings->m_fResearchRate : 1.0f;
}

CUnitset* CCommonStateServices::GetCurrentUnitset() const { return State() ? State()->GetUnitset() : nullptr; }

CUnitTemplateImage* CCommonStateServices::LoadUnitImage(const CString& name) {
    return g_pAppImages ? g_pAppImages->LoadUnitImage(name) : nullptr;
}

// Both picture lookups share one source, so a change to LoadUnitImage affects this one as well.
CUnitTemplateImage* CCommonStateServices::FindUnitPictureImage(const CString& name) { return LoadUnitImage(name); }

bool CCommonStateServices::HasPlayer(int player) const { return State() && State()->GetPlayer(player); }

// An unknown player and a player with no subset both give an empty string; use HasPlayer to tell
// them apart.
CString CCommonStateServices::GetPlayerUnitsubset(int player) const {
    const CPlayer* p = State() ? State()->GetPlayer(player) : nullptr;
    return p ? p->m_strUnitsubset : CString();
}

// An unknown player counts as not human. The overload with the output parameter, further down,
// reports that case separately.
bool CCommonStateServices::IsHumanPlayer(int player) const {
    const CPlayer* p = State() ? State()->GetPlayer(player) : nullptr;
    return p && p->IsHuman();
}

// Returns the players' own numbers in the order of the build description, not their positions in
// the list; empty without a game.
std::vector<int> CCommonStateServices::GetPlayerNumbers() const {
    std::vector<int> numbers;
    if (const CWorldBuildDesc* settings = Settings())
        for (const auto& p : settings->m_Players) numbers.push_back(p->m_iNumber);
    return numbers;
}

bool CCommonStateServices::HasServerWorld() const { return Server() != nullptr; }

bool CCommonStateServices::ServerKnowsTechnology(int player, const CString& tech) const {
    return Server() && Server()->PlayerHasTechnology(player, tech);
}

bool CCommonStateServices::HasPlayerWorld(int player) const { return State() && State()->GetPlayerWorld(player); }

bool CCommonStateServices::PlayerWorldKnowsTechnology(int player, const CString& tech) const {
    CWorldDescPlayer* world = State() ? State()->GetPlayerWorld(player) : nullptr;
    return world && world->HasTechnology(tech);
}

// 0 means that no player world is shown. It cannot be confused with a viewed player 0, because
// ShownPlayerWorld already turns that case into null.
int CCommonStateServices::GetShownWorldPlayer() const {
    const CWorldDescPlayer* world = ShownPlayerWorld();
    return world ? world->GetOwnPlayer() : 0;
}

bool CCommonStateServices::ShownWorldKnowsTechnology(const CString& tech) const {
    const CWorldDescPlayer* world = ShownPlayerWorld();
    return world && world->HasTechnology(tech);
}

bool CCommonStateServices::HasPlayerProxy(int player) const { return Server() && Server()->GetPlayerProxy(player); }

// Asks the server world by player number, through the same call as ServerKnowsTechnology, so the
// two give the same answer.
bool CCommonStateServices::ProxyKnowsTechnology(int player, const CString& tech) const {
    return Server() && Server()->PlayerHasTechnology(player, tech);
}

void CCommonStateServices::GiveTechnology(int player, const CString& tech) {
    if (Server()) Server()->GrantTechnology(player, tech);
}

// ---------------------------------------------------------------------------
// World services

bool CCommonStateServices::FindMessageTarget(int targetId, int& connectionType) {
    // Both the manager and the target may be absent; connectionType is written only once a target
    // has been found.
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr target = targets ? targets->FindMessageTarget(targetId) : nullptr;
    if (!target) return false;
    connectionType = target->GetConnectionType();
    return true;
}

CString CCommonStateServices::GetLocalUserName() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    return targets && targets->GetOwnTarget() ? targets->GetOwnTarget()->GetName() : CString();
}

// Succeeds for 0 and above and fails for negative numbers: a viewed player of 0 gives true with
// player 0, and -1 gives false with player untouched.
bool CCommonStateServices::GetWorldScreenPlayer(int& player) {
    CCommonState* state = State();
    if (!state || !state->GetUI().HasGameScreen()) return false;
    const int shown = state->GetUI().GetViewedPlayer();
    if (shown < 0) return false;
    player = shown;
    return true;
}

// The world must reach its turn start whether or not a game is running. With a state the user
// interface takes charge of that step, otherwise the world is moved directly.
void CCommonStateServices::BeginWorldScreenTurn(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) {
    if (State()) State()->GetUI().BeginTurnUpdate(world, update);
    else world.SeekToTurnStart();
}

// The default for a user interface with no turn presentation of its own. An override replaces this
// seek, so it has to bring the world to the turn start itself.
void ICommonStateUI::BeginTurnUpdate(CWorldDescPlayer& world, CServerToPlayerUpdateContent&) { world.SeekToTurnStart(); }

// Creates the concrete record type that SendPlayerToServerUpdate casts back to; the two must stay
// in step.
std::unique_ptr<CPlayerToServerUpdateContent> CCommonStateServices::CreatePlayerToServerUpdate() {
    return std::make_unique<CPlayerToServerUpdate>();
}

void CCommonStateServices::SendPlayerToServerUpdate(int fromTarget, CPlayerToServerUpdateContent& update) {
    // The interface passes the base content, while the message manager needs the full record.
    // Content of another type makes the cast null, and then nothing is sent and no error is
    // reported.
    auto* record = dynamic_cast<CPlayerToServerUpdate*>(&update);
    CMessageManager* manager = GetMessageManager();
    if (record && manager) manager->SendPlayerToServerUpdate(fromTarget, *record);
}

void CCommonStateServices::OnPlayerSubmitted(int player, int turn) {
    if (State()) State()->GetUI().OnPlayerSubmitted(player, turn);
}

void CCommonStateServices::ShowMessageLine(const CInstantMessageLine& line) {
    if (State()) State()->GetUI().ShowMessageLine(line);
}

// The leading :: picks the free function. Without it the name would resolve to this member, which
// would call itself without end.
void CCommonStateServices::UpdatePBEMGameTurn(const CString& key, int turn) { ::UpdatePBEMGameTurn(key, turn); }

void CCommonStateServices::UpdateSubmittedTurnsDisplay() {
    if (State()) State()->GetUI().UpdateSubmittedTurnsDisplay();
}

bool CCommonStateServices::IsShownWorld(const CWorldDesc* world) {
    int shown = -1;
    // The order of the tests matters: GetWorldScreenPlayer has to fill shown before
    // GetWorldForPlayer uses it. Worlds are compared by address, so an equal copy does not count
    // as shown.
    return world && State() && GetWorldScreenPlayer(shown) && State()->GetWorldForPlayer(shown) == world;
}

bool CCommonStateServices::IsAutosaveOn() { return State() && State()->GetUI().IsAutosaveOn(); }

void CCommonStateServices::ResumeComputerPlayers() {
    if (State()) State()->GetAIPlayerManager().SetSuspended(false);
}

void CCommonStateServices::NotifyComputerPlayerUpdateProcessed(int player) {
    if (!State()) return;
    // A number with no computer player behind it is ignored, so callers need not check who
    // controls the player first.
    if (CAIPlayer* ai = State()->GetAIPlayerManager().GetAIPlayer(player)) ai->Incoming_ServerToPlayerUpdateWasProcessed();
}

void CCommonStateServices::RefreshGameScreen() {
    if (State()) State()->GetUI().RefreshGameScreen();
}

void CCommonStateServices::QueueMailForComputerPlayer(int player, INationalGameEvent& mail) {
    if (!State()) return;
    // The router is a temporary built for this one call, given the manager and the two functions
    // that read trade offers and mail. It needs a live manager, hence the early return above.
    CAIMessageRouting(State()->GetAIPlayerManager(), &ReadAITradeOffer, &ReadAIIncomingMail).QueueMailEvent(player, mail);
}

void CCommonStateServices::QueueTradeOfferForComputerPlayer(int player, INationalGameEvent& offer) {
    if (!State()) return;
    CAIMessageRouting(State()->GetAIPlayerManager(), &ReadAITradeOffer, &ReadAIIncomingMail)
        .QueueTradeOfferEvent(player, offer);
}

void CCommonStateServices::RefreshMailAndTradeEntries() {
    if (State()) State()->GetUI().RefreshMailAndTradeEntries();
    // Posted even when there is no state, unlike the user interface refresh before it.
    PostMailViewsRefresh();
}

void CCommonStateServices::PostForeignRelationsRefresh() { PostForeignRelationsTablesRefresh(); }

void CCommonStateServices::RefreshTradeWindows(const CString& agreementId) { RefreshTradeAgreementViews(agreementId); }

// Narrows GetWorldScreenPlayer to games still in progress. A shown player whose world is missing
// still passes; only a world that reports the game as over is refused, and player is then left
// unchanged.
bool CCommonStateServices::GetObjectScreenPlayer(int& player) {
    int shown = -1;
    if (!GetWorldScreenPlayer(shown)) return false;
    // State() needs no test here, since GetWorldScreenPlayer returns true only when a state
    // exists.
    const CWorldDesc* world = State()->GetWorldForPlayer(shown);
    if (world && world->IsGameOver()) return false;
    player = shown;
    return true;
}

bool CCommonStateServices::GetReplayTime(float& time) { return State() && State()->GetUI().GetReplayTime(time); }

void CCommonStateServices::OnSelectionChanged(int id, bool selected) {
    if (State()) State()->GetUI().OnSelectionChanged(id, selected);
}

CString CCommonStateServices::GetFlagDisplayName(const CString& flagTitle) {
    // Without a state the title itself serves as the display name, so the caller still has text to
    // show.
    return State() ? State()->GetFlagDisplayName(flagTitle) : flagTitle;
}

CString CCommonStateServices::GetRandomPlayerName(const CString& flagFile, const std::vector<CString>& usedNames) {
    return State() ? State()->GetRandomPlayerName(flagFile, usedNames) : CString();
}

void CCommonStateServices::GetDefaultUnitset(CString& fileName, CString& title) { GetDefaultUnitsetNames(fileName, title); }

// The world services declare this without const and the rules context with it, so both overloads
// are needed; they give the same answer.
bool CCommonStateServices::HasServerWorld() { return Server() != nullptr; }

// Lists technologies with a positive land or sea multiplier, both values copied as they are. Land
// 0.5 and sea 0 gives an entry with 0.5 and 0; a technology with 0 for both is left out.
std::vector<CFoodTechnology> CCommonStateServices::GetFoodTechnologies() {
    std::vector<CFoodTechnology> out;
    const CUnitset* set = State() ? State()->GetUnitset() : nullptr;
    if (!set) return out;
    for (const auto& tech : set->GetTechnologies())
        if (tech->m_fNationalLandFoodMultiplier > 0.0f || tech->m_fNationalSeaFoodMultiplier > 0.0f)
            out.push_back({tech->GetName(), tech->m_fNationalLandFoodMultiplier, tech->m_fNationalSeaFoodMultiplier});
    return out;
}

bool CCommonStateServices::PlayerHasTechnology(int player, const CString& technology) {
    return Server() && Server()->PlayerHasTechnology(player, technology);
}

std::unique_ptr<IFlagPicture> CCommonStateServices::CreateFlagPicture(EFlagPictureKind) { return nullptr; }

bool CCommonStateServices::IsLocalPlayerWorld(const CWorldDesc* world) {
    // The test for a null world is needed: without it, null would match a state that has no local
    // player world.
    return world && State() && State()->GetLocalPlayerWorld() == world;
}

// The pointers are borrowed from the state, which keeps ownership, so the list should not be held
// past a change of its player worlds.
std::vector<CWorldDescPlayer*> CCommonStateServices::GetLocalPlayerWorlds() {
    std::vector<CWorldDescPlayer*> worlds;
    if (State())
        for (const auto& w : State()->GetPlayerWorlds()) worlds.push_back(w.get());
    return worlds;
}

bool CCommonStateServices::IsMultiplayerHost() { return State() && State()->IsMultiplayerHost(); }

bool CCommonStateServices::IsMultiplayerClient() { return State() && State()->IsMultiplayerClient(); }

bool CCommonStateServices::SaveGame(const CString& fileName) { return State() && State()->SaveGame(fileName, true); }

CWorldDesc* CCommonStateServices::GetServerWorld() { return Server(); }

CWorldDescPlayerProxy* CCommonStateServices::GetPlayerProxy(int player) {
    return Server() ? Server()->GetPlayerProxy(player) : nullptr;
}

// ---------------------------------------------------------------------------
// Document headers

bool CCommonStateServices::ReadGameFileHeader(const CString& path, CHeaderInformationForGame& header) {
    return State() && State()->ReadGameFileHeader(path, header);
}

bool CCommonStateServices::ReadMapHeader(const CString& path, CHeaderInformationForMap& header) {
    return State() && State()->ReadMapHeader(path, &header, nullptr);
}

bool CCommonStateServices::ReadScenarioHeader(const CString& path, CHeaderInformationForScenario& header) {
    return State() && State()->ReadScenarioHeader(path, &header, nullptr);
}

bool CCommonStateServices::SelectUnitset(const CString& fileName, CString& unitsetFileName) {
    // This selects the unitset in the running state rather than merely looking it up. The name
    // handed back is the one the resulting unitset reports, which need not be spelled like the
    // request; on failure the output is not touched.
    CUnitset* set = State() ? State()->SelectUnitset(fileName, CString(), true) : nullptr;
    if (!set) return false;
    unitsetFileName = set->GetFileName();
    return true;
}

// ---------------------------------------------------------------------------
// Objects

std::unique_ptr<IWorldRecord> CCommonStateServices::ReadPbemResult(CByteStream& stream) {
    return CWorldPBEMEventResult::ReadFrom(stream);
}

std::unique_ptr<IWorldRecord> CCommonStateServices::ReadReplayList(CByteStream& stream) {
    // Three outcomes: a lone zero gives an empty list, a readable list gives its items, and a
    // failed load gives null. Callers can therefore tell "no replay" from "unreadable".
    auto list = std::make_unique<CSmallGameReplayItemList>();
    // A world without a list writes a lone 0 in its place.
    if (stream.GetRemaining() >= 4 && stream.PeekInt32() == 0) {
        (void)stream.GetInt32();
        // The four zero bytes were consumed just above, so the stream stands at whatever follows.
        // A nonzero value was only peeked at, which leaves it for Load to read as its own start.
        return list;
    }
    if (!list->Load(stream)) return nullptr;
    return list;
}

const CUnitTemplate* CCommonStateServices::FindUnitTemplate(const CString& internalName) {
    const CUnitset* set = State() ? State()->GetUnitset() : nullptr;
    return set ? set->FindUnitTemplate(internalName) : nullptr;
}

// The return value says whether the player exists and human says what it is; for an unknown player
// human is not written.
bool CCommonStateServices::IsHumanPlayer(int player, bool& human) {
    const CPlayer* p = State() ? State()->GetPlayer(player) : nullptr;
    if (!p) return false;
    human = p->IsHuman();
    return true;
}

namespace {
// Null until a notice is installed. It lives outside the class, so it is unaffected by Install and
// Uninstall.
void (*g_pfnPlayerLostNotice)(int) = nullptr;
}

// There is a single slot: a new notice replaces the previous one, and null removes it.
void SetPlayerLostNotice(void (*notice)(int player)) { g_pfnPlayerLostNotice = notice; }

void CCommonStateServices::ShowPlayerHasLost(int player) {
    if (g_pfnPlayerLostNotice) g_pfnPlayerLostNotice(player);
}
