/*
 * Keeps one player's view of the game world: it is filled from the server's world, answers
 * questions about that player's research, stores and messages, and turns his orders into an update
 * for the server. InitFromServerWorld copies most records by writing them to a stream and reading
 * them back, so the two worlds own separate objects. The research methods combine the queue, the
 * progress records, the bonus list and the known-technology list with costs and prerequisites from
 * Rules(). The national figures are held in m_National and are recomputed from the four stores
 * under the world mutex. SubmitOrders builds the turn's update and passes it to the world
 * services.
 */
#include "world/WorldDescPlayer.h"

#include "world/NationalAccounting.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "core/ObjectReader.h"
#include "rules/ResearchPoints.h"
#include "rules/RulesBuildContext.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/FloatToInt.h"
#include "world/MapNodeGrid.h"
#include "world/NationalAccounting.h"
#include "world/Player.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldServices.h"

namespace {

bool Contains(const std::vector<CString>& list, const CString& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A copy of a record through its save form, read by the given reader.
template <class Reader>
auto CopyThroughStream(const IWorldRecord& record, Reader read) {
    CByteStream stream;
    record.Serialize(stream);
    // The reader has to start at the first byte written, so the stream is rewound between the two
    // steps.
    stream.SetPosition(0);
    return read(stream);
}

// Map sizes (world units) whose path grid is kept between turns.
bool KeepsPathGrid(int width, int height) {
    // The caller multiplies cells by 4, so 1000 by 1000 here means a map of 250 by 250 cells.
    // Width and height are not interchangeable: 1800 by 1200 matches, 1200 by 1800 does not.
    return (width == 1000 && height == 1000) || (width == 1800 && height == 1200) ||
           (width == 1200 && height == 1200);
}

}  // namespace

// Formats the local time with strftime and then lowers only the letters A to Z, so digits and the
// colon pass through: five past three in the afternoon gives "03:05pm" where the locale's marker
// is PM.
CString TimeOfDayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%I:%M%p", &local);
    CString result;
    for (const char* c = text; *c; ++c)
        result += static_cast<wchar_t>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    return result;
}


CWorldDescPlayer::CWorldDescPlayer(const CWorldBuildDesc* settings, int player, bool computerPlayer)
    : CWorldDesc(settings, computerPlayer), m_iPlayer(player) {
    // Only a computer player looks for the server world. If there is one in this process he uses
    // its grids instead of holding his own; in every other case the world creates its own set.
    CWorldDesc* main = computerPlayer ? GetWorldServices().GetServerWorld() : nullptr;
    if (main)
        ShareMainWorldGrids(main);
    else
        CreateGrids();
    // Each player's new objects are numbered from his own block, so that ids given out in
    // different player worlds do not collide. Player 3 starts at 3 * kPlayerIdBlock + 1.
    GetObjectTable().SetNextId(player * kPlayerIdBlock + 1);
}

CWorldDescPlayer::~CWorldDescPlayer() {
    DebugLog(FormatString(L"CWorldDescPlayer::~CWorldDescPlayer() this=%x",
                          static_cast<unsigned>(reinterpret_cast<uintptr_t>(this))));
}

// Identity

bool CWorldDescPlayer::TestPlayerBit(int bit, int player) const {
    (void)player;
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined. The shift binds tighter than the mask: with a mask of 6, bits 1 and 2
    // answer true and bit 0 false. The player argument plays no part, since the world holds just
    // its own player's mask.
    return bit >= 0 && bit < 32 && (m_iSharedSightMask >> bit & 1) != 0;
}

// Answers for the own player only, and only while something is queued. On false the caller's level
// is left as it was.
bool CWorldDescPlayer::GetActiveResearchLevel(int player, int& level) const {
    if (player != m_iPlayer || m_ResearchQueue.empty()) return false;
    level = m_iResearchLevel;
    return true;
}

CPlayer* CWorldDescPlayer::GetPlayer() const {
    // Looked up afresh on each call, so callers must be ready for null when there are no settings
    // or no entry for this number.
    return GetSettings() ? GetSettings()->FindPlayer(m_iPlayer) : nullptr;
}

CString CWorldDescPlayer::GetPlayerUnitSubset() const {
    const CPlayer* player = GetPlayer();
    return player ? player->GetUnitsubset() : CString();
}

bool CWorldDescPlayer::IsOutOfGame() const {
    const CPlayer* player = GetPlayer();
    // A player who resigned or was defeated is out even while the game goes on for the others.
    // Without a player entry only m_bGameOver decides.
    return m_bGameOver || (player && (player->m_bResigned || player->m_bDefeated));
}

void CWorldDescPlayer::SetResourceWarningsSuppressed(bool suppressed) {
    // Set in turn 12, this stores 17; a stored 0 stands for no suppression.
    m_iResourceWarningTurn = suppressed ? GetCurrentTurn() + 5 : 0;
}

void CWorldDescPlayer::SetGameOver(float endTime) {
    m_bGameOver = true;
    m_fGameEndTime = endTime;
}

// Research

const IResearchRules& CWorldDescPlayer::Rules() const { return m_pRules ? *m_pRules : GetGameResearchRules(); }

CString CWorldDescPlayer::GetCurrentResearch() const {
    // The front of the queue is the technology in work; an empty name means that nothing is being
    // researched.
    return m_ResearchQueue.empty() ? CString() : m_ResearchQueue.front();
}

bool CWorldDescPlayer::IsInResearchQueue(const CString& name) const { return Contains(m_ResearchQueue, name); }

void CWorldDescPlayer::RemoveFromResearchQueue(const CString& name) {
    // Removes every occurrence, which matters because AddToResearchQueue does not prevent
    // duplicates.
    m_ResearchQueue.erase(std::remove(m_ResearchQueue.begin(), m_ResearchQueue.end(), name), m_ResearchQueue.end());
}

bool CWorldDescPlayer::HasResearchBonus(const CString& name) const { return Contains(m_Bonus, name); }

bool CWorldDescPlayer::HasTechnology(const CString& name) const {
    // Until a known-technology list has been set, nothing counts as known.
    return m_pKnownTechnologies && m_pKnownTechnologies->HasTechnology(m_iPlayer, name);
}

// The record stays owned by m_Progress, so the pointer must not be kept across a
// SetResearchProgress for the same name, which frees it.
CTechnologyResearchLevel* CWorldDescPlayer::FindResearchLevel(const CString& name) const {
    for (const auto& record : m_Progress)
        if (record->m_strTechnology == name) return record.get();
    return nullptr;
}

void CWorldDescPlayer::SetResearchProgress(std::unique_ptr<CTechnologyResearchLevel> record) {
    if (!record) return;
    // The old records go before the new one is added; the other way round this test would match
    // the new record too and delete it.
    std::erase_if(m_Progress, [&](const auto& held) { return held->m_strTechnology == record->m_strTechnology; });
    m_Progress.push_back(std::move(record));
}

float CWorldDescPlayer::GetResearchPointsInvested(const CString& name) const {
    float cost = 0.0f;
    // A known technology counts as fully paid, which makes its remaining points come out as 0. If
    // the rules have no cost for it, both figures are 0.
    if (HasTechnology(name)) return Rules().GetCost(name, cost) ? cost : 0.0f;
    const CTechnologyResearchLevel* record = FindResearchLevel(name);
    // Only an unfinished record contributes its points; a missing or finished one reads 0.
    return record && !record->m_bFinished ? record->m_fInvestedPoints : 0.0f;
}

float CWorldDescPlayer::GetResearchPointsRemaining(const CString& name) const {
    float cost = 0.0f;
    // A technology without a cost in the rules is treated as costing nothing.
    if (!Rules().GetCost(name, cost)) cost = 0.0f;
    return cost - GetResearchPointsInvested(name);
}

float CWorldDescPlayer::GetResearchQueuePoints() const {
    float total = 0.0f;
    for (const CString& name : m_ResearchQueue) {
        const float remaining = GetResearchPointsRemaining(name);
        // Two queued technologies with 40 points left each, one of them with a bonus, add up to 20
        // + 40 = 60.
        total += HasResearchBonus(name) ? remaining / 2.0f : remaining;
    }
    return total;
}

// Adds up the turns of the queue's entries as if they were worked on one after the other at the
// present research level, fractions included.
float CWorldDescPlayer::GetResearchQueueTurns() const {
    const float rate = ComputeResearchPoints(m_iResearchLevel);
    // Nothing researched per turn: a queue with work left never ends.
    constexpr float kNever = 1000000.0f;
    float turns = 0.0f;
    for (const CString& name : m_ResearchQueue) {
        const float remaining = GetResearchPointsRemaining(name);
        // Doubling the rate has the same effect as the halved points in GetResearchQueuePoints: at
        // 10 points a turn, 30 remaining points take 3 turns, or 1.5 with a bonus.
        const float perTurn = HasResearchBonus(name) ? 2.0f * rate : rate;
        // Guards the division when the level yields no points. An entry with nothing left to pay
        // then adds no turns, while one with work left adds kNever.
        if (perTurn > 0.0f)
            turns += remaining / perTurn;
        else if (remaining > 0.0f)
            turns += kNever;
    }
    return turns;
}

void CWorldDescPlayer::GetFreeResearch(int& pool, int& left) const {
    pool = left = 0;
    if (m_iFreeResearch < 1) return;
    pool = m_iFreeResearch;
    // With a pool of 50 and 30.5 points still queued, 19.5 is cut to 19. A queue that needs more
    // than the pool leaves 0, not a negative number.
    left = std::max(0, TruncateToInt(static_cast<float>(pool) - GetResearchQueuePoints()));
}

// Works like GetFreeResearch, but sets the pool against the production that all of the player's
// own cities still need, added together.
void CWorldDescPlayer::GetFreeProduction(int& pool, int& left) const {
    pool = left = 0;
    if (m_iFreeProduction < 1) return;
    float needed = 0.0f;
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->GetKind() == enumPoiCity && poi->GetOwner() == m_iPlayer)
            if (const auto* city = dynamic_cast<const IPlayerWorldObject*>(poi))
                needed += city->GetProductionStillNeeded();
    pool = m_iFreeProduction;
    left = std::max(0, TruncateToInt(static_cast<float>(pool) - needed));
}

bool CWorldDescPlayer::IsAllowedAndUnknown(const CString& name) const {
    return Rules().IsAllowedForPlayer(m_iPlayer, name) && !HasTechnology(name);
}

// Looks for one technology that the player may research and does not know. The one found is
// remembered in m_strResearchHint, so the next call can usually answer from that single name
// without testing the whole list.
bool CWorldDescPlayer::IsAllResearched() {
    if (m_bAllResearched) return true;
    std::vector<CString> all;
    Rules().CollectTechnologies(all);
    // The hint may be outdated, because the technology can have become known since or be absent
    // from the present rules, so it is tested again before it is used.
    if (!m_strResearchHint.IsEmpty() && Contains(all, m_strResearchHint) && IsAllowedAndUnknown(m_strResearchHint))
        return false;
    for (const CString& name : all) {
        if (IsAllowedAndUnknown(name)) {
            m_strResearchHint = name;
            return false;
        }
    }
    // A positive answer is remembered and ends later calls at the first line, as well as those of
    // IsAllResearchedOrQueued.
    m_bAllResearched = true;
    return true;
}

// Searches as IsAllResearched does and shares its hint, but a queued technology also counts as
// dealt with. The positive answer is not stored in m_bAllResearched, because a technology can
// leave the queue again without having been learned.
bool CWorldDescPlayer::IsAllResearchedOrQueued() {
    if (m_bAllResearched) return true;
    std::vector<CString> all;
    Rules().CollectTechnologies(all);
    auto open = [&](const CString& name) { return IsAllowedAndUnknown(name) && !IsInResearchQueue(name); };
    if (!m_strResearchHint.IsEmpty() && Contains(all, m_strResearchHint) && open(m_strResearchHint)) return false;
    for (const CString& name : all) {
        if (open(name)) {
            m_strResearchHint = name;
            return false;
        }
    }
    return true;
}

bool CWorldDescPlayer::NeedsResearchOrders() {
    std::vector<CString> all;
    Rules().CollectTechnologies(all);
    // This has to come before IsAllResearched: with an empty list that method would find nothing
    // open and set m_bAllResearched for good.
    if (all.empty()) return false;
    if (m_ResearchQueue.empty()) return !IsAllResearched();
    // Asks for orders already when the queue will run dry within the coming turn and something is
    // left to add. At 10 points a turn, 9 remaining points give 0.9 turns and ask; 10 points give
    // 1.0 and do not.
    if (GetResearchQueueTurns() <= 0.99f) return !IsAllResearchedOrQueued();
    return false;
}

bool CWorldDescPlayer::PrerequisitesKnown(const CString& name) const {
    std::vector<CString> prerequisites;
    Rules().CollectPrerequisites(name, prerequisites);
    // A technology without prerequisites passes, since all_of is true for an empty range.
    return std::all_of(prerequisites.begin(), prerequisites.end(),
                       [this](const CString& prerequisite) { return HasTechnology(prerequisite); });
}

// Goes through the queue from the front and keeps the order of what stays. If B needs A and A is
// not known, the queue A, B stays whole, while B, A loses B. When an entry is dropped, later ones
// that rely on it go too, unless they are known to have it already.
void CWorldDescPlayer::PruneResearchQueue() {
    std::vector<CString> kept;
    for (const CString& name : m_ResearchQueue) {
        bool keep = Rules().IsAllowedForPlayer(m_iPlayer, name) && PrerequisitesKnown(name);
        if (!keep) {
            std::vector<CString> prerequisites;
            Rules().CollectPrerequisites(name, prerequisites);
            keep = std::all_of(prerequisites.begin(), prerequisites.end(), [&](const CString& prerequisite) {
                // Only names already in kept count, meaning entries that stand earlier in the
                // queue and have survived themselves.
                return HasTechnology(prerequisite) || Contains(kept, prerequisite);
            });
        }
        if (keep) kept.push_back(name);
    }
    m_ResearchQueue = std::move(kept);
}

// Works in three steps: collect candidate names, reduce them to distinct templates allowed for the
// subset, then leave out those replaced by their linked template. The pointers handed out still
// belong to the unit set.
void CWorldDescPlayer::GetAvailableUnitTemplates(int player, std::vector<const CUnitTemplate*>& out,
                                                 const CUnitset* unitset) const {
    out.clear();
    if (!unitset) {
        const IRulesBuildContext* context = qel::GetRulesBuildContext();
        unitset = context ? context->GetCurrentUnitset() : nullptr;
    }
    const CPlayer* entry = GetSettings() ? GetSettings()->FindPlayer(player) : nullptr;
    // The output list was cleared before, so a missing unit set or player gives an empty list and
    // not old contents.
    if (!unitset || !entry) return;
    const CString subset = entry->GetUnitsubset();
    std::vector<CString> candidates;
    for (const CUnitsubsetValue& value : unitset->GetInitiallyBuildableUnits())
        if ((value.m_strUnitsubset == subset || value.m_strUnitsubset.IsEmpty()) &&
            unitset->FindUnitTemplate(value.m_strName))
            candidates.push_back(value.m_strName);
    for (const auto& technology : unitset->GetTechnologies())
        if (m_pKnownTechnologies && m_pKnownTechnologies->HasTechnology(player, technology->GetName()))
            candidates.insert(candidates.end(), technology->m_EnableUnits.begin(), technology->m_EnableUnits.end());
    std::vector<const CUnitTemplate*> kept;
    for (const CString& name : candidates) {
        const CUnitTemplate* unit = unitset->FindUnitTemplate(name);
        // Names enabled by a technology have not been checked yet, so a missing template is
        // skipped here. The same unit may come from the initial list and from several
        // technologies; comparing pointers keeps it once.
        if (unit && unitset->IsUnitTemplateAllowedForUnitsubset(subset, name) &&
            std::find(kept.begin(), kept.end(), unit) == kept.end())
            kept.push_back(unit);
    }
    for (const CUnitTemplate* unit : kept) {
        // The search runs over kept and not over out, so the result does not depend on order. If A
        // links to B and B links to C and all three are kept, only C remains. A template that
        // links to itself is not dropped for it.
        const bool linkedKept = std::any_of(kept.begin(), kept.end(), [&](const CUnitTemplate* other) {
            return other != unit && other->GetInternalName() == unit->GetLinkedTemplateName();
        });
        if (!linkedKept) out.push_back(unit);
    }
}

void CWorldDescPlayer::GetNationalUnitTemplates(int player, std::vector<const CUnitTemplate*>& out,
                                                const CUnitset* unitset) const {
    out.clear();
    if (!unitset) {
        const IRulesBuildContext* context = qel::GetRulesBuildContext();
        unitset = context ? context->GetCurrentUnitset() : nullptr;
    }
    const CPlayer* entry = GetSettings() ? GetSettings()->FindPlayer(player) : nullptr;
    // As in GetAvailableUnitTemplates, the caller gets an empty list when the unit set or the
    // player is missing.
    if (!unitset || !entry) return;
    const CString subset = entry->GetUnitsubset();
    for (const auto& unit : unitset->GetUnitTemplates())
        if (unitset->IsUnitTemplateAllowedForUnitsubset(subset, unit->GetInternalName())) out.push_back(unit.get());
}

// Stores and national figures

float CWorldDescPlayer::GetOilProduction() const { return m_National.GetProductionPerTurn().GetValue(L"Oil"); }
// These getters calculate nothing; they read m_National as the last update left it, so a change to
// the stores shows only after the figures are updated.
float CWorldDescPlayer::GetOilConsumption() const { return m_National.GetConsumptionPerTurn().GetValue(L"Oil"); }
float CWorldDescPlayer::GetOilNetChange() const { return m_National.GetNetChangePerTurn().GetValue(L"Oil"); }
float CWorldDescPlayer::GetFoodProduction() const { return m_National.GetProductionPerTurn().GetValue(L"Food"); }
float CWorldDescPlayer::GetFoodConsumption() const { return m_National.GetConsumptionPerTurn().GetValue(L"Food"); }
float CWorldDescPlayer::GetFoodNetChange() const { return m_National.GetNetChangePerTurn().GetValue(L"Food"); }
float CWorldDescPlayer::GetIronProduction() const { return m_National.GetProductionPerTurn().GetValue(L"Iron"); }
float CWorldDescPlayer::GetIronConsumption() const { return m_National.GetConsumptionPerTurn().GetValue(L"Iron"); }
float CWorldDescPlayer::GetIronNetChange() const { return m_National.GetNetChangePerTurn().GetValue(L"Iron"); }
float CWorldDescPlayer::GetMoneyProduction() const { return m_National.GetProductionPerTurn().GetValue(L"Money"); }
float CWorldDescPlayer::GetMoneyConsumption() const {
    return m_National.GetConsumptionPerTurn().GetValue(L"Money");
}
float CWorldDescPlayer::GetMoneyNetChange() const { return m_National.GetNetChangePerTurn().GetValue(L"Money"); }

void CWorldDescPlayer::UpdateNationalResources() {
    // The lock covers reading the four stores as well as recomputing, so that all four belong to
    // the same state of the world.
    qel::ScopedLock lock(GetMutex());
    CStringAndFloatList stocks;
    stocks.SetValue(L"Money", m_fMoney);
    stocks.SetValue(L"Iron", m_fIron);
    stocks.SetValue(L"Food", m_fFood);
    stocks.SetValue(L"Oil", m_fOil);
    m_National.Recompute(*this, m_iPlayer, stocks);
}

void CWorldDescPlayer::ForecastOwnTurn(const CString& good, STurnForecast& forecast) const {
    ForecastTurn(m_iPlayer, good, forecast);
    // The server stops research that money below 2 cannot pay for, and pays
    // only until the queue is done.
    if (m_fMoney < 2.0f) forecast.m_fResearch = 0.0f;
    // A queue that needs 0.25 turns pays only a quarter of a turn, so a forecast of 40 becomes 10.
    // With a full turn or more of work the factor stays 1.
    if (forecast.m_fResearch > 0.0f) forecast.m_fResearch *= std::min(1.0f, GetResearchQueueTurns());
}

void CWorldDescPlayer::UpdateNationalSummary() {
    // UpdateNationalResources takes the same lock again while this one is held, so the world mutex
    // must allow repeated locking by one thread.
    qel::ScopedLock lock(GetMutex());
    // The forecasts are written over the recomputed figures, so this call has to come before the
    // loop.
    UpdateNationalResources();
    for (const wchar_t* good : {L"Money", L"Iron", L"Oil", L"Food"}) {
        STurnForecast forecast;
        ForecastOwnTurn(good, forecast);
        m_National.SetForecast(good, forecast.Gains(), forecast.Costs());
    }
}

// Diplomacy, messages and lists

void CWorldDescPlayer::SetSneakAttackAllowed(int player, bool allowed) {
    if (allowed) {
        // The test keeps each player in the list once, however often permission is given.
        if (!m_SneakAttacks.Contains(player)) m_SneakAttacks.AddSorted(player);
    } else {
        m_SneakAttacks.Remove(player);
    }
}

// Only one opinion is held at a time; a new one replaces the last, whatever its name.
void CWorldDescPlayer::SetTradeAgreementOpinion(const CString& name, const CString& text, int value) {
    m_strOpinionName = name;
    m_strOpinionText = text;
    m_iOpinionValue = value;
}

void CWorldDescPlayer::GetTradeAgreementOpinion(const CString& name, CString& text, int& value) const {
    // Asking for any name but the stored one gives an empty text and 0, so an old opinion is not
    // shown for another agreement.
    const bool same = name == m_strOpinionName;
    text = same ? m_strOpinionText : CString();
    value = same ? m_iOpinionValue : 0;
}

void CWorldDescPlayer::AddEventMessage(std::unique_ptr<CInstantMessageLine> line) {
    if (!line) return;
    IWorldServices& services = GetWorldServices();
    int shown = 0;
    // The line must be shown before it is moved into the list, because the pointer is null
    // afterwards. It is kept even when it is not shown.
    if (services.GetGameScreenPlayer(shown) && services.IsLocalPlayerWorld(this)) services.ShowMessageLine(*line);
    m_MessageLines.push_back(std::move(line));
}

void CWorldDescPlayer::AddMail(INationalGameEvent* mail) {
    if (!mail) return;
    // Only the world on display makes the sound; mail for another world is stored silently.
    if (GetWorldServices().IsShownWorld(this)) GetWorldServices().PlayPaperShuffle();
    // Only the pointer is stored, so the event must stay in the national-event list for as long as
    // it is listed here.
    m_ReceivedMails.push_back(mail);
}

void CWorldDescPlayer::AddForeignTradeEvent(INationalGameEvent* event) {
    if (!event) return;
    if (GetWorldServices().IsShownWorld(this)) GetWorldServices().PlayPaperShuffle();
    m_ForeignTradeEvents.push_back(event);
}

void CWorldDescPlayer::AddChatGroup(std::unique_ptr<CChatGroup> group) {
    if (group) m_ChatGroups.push_back(std::move(group));
}

void CWorldDescPlayer::RemoveChatGroup(const CChatGroup* group) {
    // Groups are matched by address, not by content. The group is freed here, so the caller's
    // pointer is dead afterwards.
    std::erase_if(m_ChatGroups, [group](const std::unique_ptr<CChatGroup>& g) { return g.get() == group; });
}

// Returns the first match, since AddCustomFieldOrder accepts a second order of the same name. The
// world keeps ownership.
CCustomFieldOrder* CWorldDescPlayer::FindCustomFieldOrder(const CString& name) const {
    for (const auto& order : m_CustomFieldOrders)
        if (order->m_strName == name) return order.get();
    return nullptr;
}

void CWorldDescPlayer::AddCustomFieldOrder(std::unique_ptr<CCustomFieldOrder> order) {
    if (order) m_CustomFieldOrders.push_back(std::move(order));
}

void CWorldDescPlayer::RemoveCustomFieldOrder(CCustomFieldOrder* order) {
    // Frees the order if it is held here; a pointer that is not in the list changes nothing.
    std::erase_if(m_CustomFieldOrders, [order](const auto& held) { return held.get() == order; });
}

void CWorldDescPlayer::AddSubmitLine(int player, int turn, int textId, const wchar_t* english) {
    const CPlayer* entry = GetSettings() ? GetSettings()->FindPlayer(player) : nullptr;
    // Computer players produce no message line.
    if (!entry || !entry->IsHuman()) return;
    auto line = std::make_unique<CInstantMessageLine>();
    line->m_strTimeOfDay = TimeOfDayText();
    line->m_iSender = player;
    line->m_iKind = 4;
    // The arguments are passed as name, then turn, so any translated text must use its
    // placeholders in that order.
    line->m_strText.Format(GetLanguageText(textId, english), entry->GetName(), turn);
    AddEventMessage(std::move(line));
}

void CWorldDescPlayer::OnPlayerSubmittedOrders(int player, int turn) {
    CPlayer* entry = GetSettings() ? GetSettings()->FindPlayer(player) : nullptr;
    if (entry && entry->IsHuman()) {
        AddSubmitLine(player, turn, 2073, L"%s has submitted orders (turn %d).");
        GetWorldServices().OnPlayerSubmitted(player, turn);
        // A notice about another turn still gets its message line but must not change the player's
        // state for the current turn.
        if (turn == GetCurrentTurn()) entry->m_iLastSubmittedTurn = turn;
    }
    // The display is refreshed for computer players too, as this stands outside the test for a
    // human.
    if (GetWorldServices().IsShownWorld(this)) GetWorldServices().UpdateSubmittedTurnsDisplay();
}

void CWorldDescPlayer::OnPlayerUnsubmittedOrders(int player, int turn) {
    CPlayer* entry = GetSettings() ? GetSettings()->FindPlayer(player) : nullptr;
    if (entry && entry->IsHuman()) {
        AddSubmitLine(player, turn, 2074, L"%s has unsubmitted orders (turn %d).");
        // Puts the player back to having submitted only the turn before: withdrawn in turn 7, the
        // field becomes 6.
        if (turn == GetCurrentTurn()) entry->m_iLastSubmittedTurn = turn - 1;
    }
    if (GetWorldServices().IsShownWorld(this)) GetWorldServices().UpdateSubmittedTurnsDisplay();
}

void CWorldDescPlayer::CheckAllMobileOrders() {
    // The flag has to be lowered again on every way out, so an early return added to the loop
    // would leave the world marked busy.
    m_bBusy = true;
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->IsMobile())
            if (auto* object = dynamic_cast<IPlayerWorldObject*>(poi)) object->CheckOrders();
    m_bBusy = false;
}

// Turn orders

void CWorldDescPlayer::BuildPlayerToServerUpdate(CPlayerToServerUpdateContent& update) {
    // The turn counts as submitted from the moment the update is built, before it is sent.
    m_iLastSubmittedTurn = GetCurrentTurn();
    update.m_iPlayer = m_iPlayer;
    update.m_iTurn = GetCurrentTurn();
    update.m_iResearchLevel = m_iResearchLevel;
    update.m_ResearchQueue = m_ResearchQueue;
    update.m_SneakAttacks.Copy(m_SneakAttacks);
    // The update receives plain pointers to orders this world still owns, so it must be used
    // before m_CustomFieldOrders changes.
    for (const auto& order : m_CustomFieldOrders) update.m_CustomFieldOrders.push_back(order.get());

    // The objects in table order: the map objects and the orders they carry.
    std::vector<CBaseObject*> objects;
    for (IWorldPoi* poi : GetAllObjects()) {
        objects.push_back(poi);
        std::vector<IWorldOrder*> orders;
        poi->CollectOrders(orders);
        objects.insert(objects.end(), orders.begin(), orders.end());
    }
    // Sorting by id gives the table order and also puts repeated entries side by side, which
    // std::unique needs to remove them.
    std::sort(objects.begin(), objects.end(), [](CBaseObject* a, CBaseObject* b) { return a->GetId() < b->GetId(); });
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    for (CBaseObject* object : objects) {
        const auto* source = dynamic_cast<const IPlayerWorldObject*>(object);
        if (!source) continue;
        EObjectClass listClass = EObjectClass::Other;
        // The object itself chooses the list through listClass; a null result means it has nothing
        // to send.
        std::unique_ptr<CBaseObject_Flat> flat = source->MakePlayerToServerFlat(m_iPlayer, listClass);
        if (flat) update.Flats(listClass).push_back(std::move(flat));
    }

    // Only a grid of its own may be cleared; a shared one is still in use by the server world.
    if (CMapNodeGrid* grid = GetMapNodeGrid(); grid && !SharesMainGrids())
        if (!KeepsPathGrid(GetCellsX() * 4, GetCellsY() * 4)) grid->Clear();
}

void CWorldDescPlayer::SubmitOrders() {
    IWorldServices& services = GetWorldServices();
    std::unique_ptr<CPlayerToServerUpdateContent> update = services.CreatePlayerToServerUpdate();
    // Leaving before the build keeps m_iLastSubmittedTurn unchanged when there is no update to
    // fill.
    if (!update) return;
    BuildPlayerToServerUpdate(*update);
    const CPlayer* player = GetPlayer();
    services.SendPlayerToServerUpdate(player ? player->m_iMessageTargetId : -1, *update);
}

void CWorldDescPlayer::InitFromServerWorld() {
    IWorldServices& services = GetWorldServices();
    CWorldDesc* server = services.GetServerWorld();
    CWorldDescPlayerProxy* proxy = server ? services.GetPlayerProxy(m_iPlayer) : nullptr;
    if (proxy) InitFromServerWorld(*server, *proxy);
}

// Fills stores and research first, then relations, events, objects, terrain and agreements, and
// rebuilds derived data at the end. GetWorldServices supplies the other players' proxies for the
// known technologies.
void CWorldDescPlayer::InitFromServerWorld(CWorldDesc& server, CWorldDescPlayerProxy& proxy) {
    IWorldServices& services = GetWorldServices();
    // With the server in turn 8 this gives 7, while the turn received becomes 8: the player has
    // the current turn but has not yet sent orders for it.
    m_iLastSubmittedTurn = server.GetCurrentTurn() - 1;
    m_iLastReceivedTurn = server.GetCurrentTurn();
    m_bGameOver = server.IsGameOver();

    m_fOil = proxy.GetStore(L"Oil");
    m_fFood = proxy.GetStore(L"Food");
    m_fIron = proxy.GetStore(L"Iron");
    m_fMoney = proxy.GetStore(L"Money");
    m_fCivilianDeaths = 0.0f;
    m_fFoodSupply = m_fIronSupply = m_fOilSupply = 1.0f;
    m_iFreeProduction = proxy.m_iFreeProduction;
    m_iFreeResearch = proxy.m_iFreeResearch;
    m_iResearchLevel = proxy.m_iResearchLevel;
    m_ResearchQueue = proxy.m_ResearchQueue;
    m_Progress.clear();
    for (const auto& record : proxy.m_Progress) {
        CByteStream stream;
        record->Write(stream);
        stream.SetPosition(0);
        auto copy = std::make_unique<CTechnologyResearchLevel>();
        // A record that cannot be read back is left out, and the rest are still taken.
        if (copy->Read(stream)) m_Progress.push_back(std::move(copy));
    }
    m_iSharedSightMask = proxy.m_iSharedSightMask;
    m_CustomFieldOrders.clear();
    // Each order is copied, because this world and the proxy both own theirs and free them
    // separately.
    for (const auto& order : proxy.m_CustomFieldOrders) m_CustomFieldOrders.push_back(std::make_unique<CCustomFieldOrder>(*order));
    m_SneakAttacks.Copy(proxy.m_SneakAttacks);

    IPlayerWorldRecords* records = GetPlayerWorldRecords();
    if (records) {
        if (auto list = records->CreateTechnologyList()) {
            for (int player = 1; player <= 10; ++player)
                if (CWorldDescPlayerProxy* other = services.GetPlayerProxy(player)) list->SetTechnologies(player, other->m_Known);
            // Sets the own entry from the given proxy in any case, even if the player's number
            // lies outside 1 to 10 or the services returned no proxy for it.
            list->SetTechnologies(m_iPlayer, proxy.m_Known);
            m_pKnownTechnologies = std::move(list);
        }
    }
    SetCurrentTime(server.GetCurrentTime());
    m_Calendar = server.m_Calendar;
    GetRelations().CopyFrom(server.GetRelations());

    // A number outside 0 to 31 gives an empty mask, so no event or animation matches and no
    // invalid shift takes place. Player 3 gets the value 8.
    const uint32_t bit = m_iPlayer >= 0 && m_iPlayer < 32 ? 1u << m_iPlayer : 0u;
    for (const auto& event : server.GetNationalEvents()) {
        const auto* addressed = dynamic_cast<const IPlayerWorldEvent*>(event.get());
        if (!addressed || !(addressed->GetRecipientMask() & bit)) continue;
        CByteStream stream;
        event->Serialize(stream);
        stream.SetPosition(0);
        std::unique_ptr<CStreamObject> copy = ReadObject(stream, this);
        if (auto* national = dynamic_cast<INationalGameEvent*>(copy.get())) {
            // Ownership is released only after the cast has succeeded; an object of another type
            // stays with copy and is freed there.
            copy.release();
            AddNationalEvent(std::unique_ptr<INationalGameEvent>(national));
        }
    }
    for (const auto& animation : server.GetAnimations()) {
        const auto* addressed = dynamic_cast<const IPlayerWorldAnimation*>(animation.get());
        if (!addressed || !(addressed->GetRecipientMask() & bit)) continue;
        CByteStream stream;
        animation->Serialize(stream);
        stream.SetPosition(0);
        std::unique_ptr<CStreamObject> copy = ReadObject(stream, this);
        if (auto* own = dynamic_cast<IWorldAnimation*>(copy.get())) {
            copy.release();
            AddAnimation(std::unique_ptr<IWorldAnimation>(own));
        }
    }

    // The objects, each through its save form; copies keep only this
    // player's observer record.
    std::vector<CBaseObject*> objects;
    for (IWorldPoi* poi : server.GetAllObjects()) {
        objects.push_back(poi);
        std::vector<IWorldOrder*> orders;
        poi->CollectOrders(orders);
        objects.insert(objects.end(), orders.begin(), orders.end());
    }
    for (CBaseObject* object : objects) {
        // Skips an id that this world already holds, which also covers an object that was
        // collected twice.
        if (GetObject(object->GetId())) continue;
        CByteStream stream;
        object->Serialize(stream);
        stream.SetPosition(0);
        std::unique_ptr<CStreamObject> read = ReadObject(stream, this);
        auto* copy = dynamic_cast<CBaseObject*>(read.get());
        if (!copy) continue;
        read.release();
        std::unique_ptr<CBaseObject> owned(copy);
        if (auto* observed = dynamic_cast<IPlayerWorldObject*>(copy)) observed->KeepOnlyObserver(m_iPlayer);
        // The copy is attached under the server's id, so both sides mean the same object by the
        // same number.
        AttachObject(std::move(owned), object->GetId());
    }
    SeekToTurnStart();

    // The discovered cells' terrain, the sight, agreements, replay and roads.
    const CBitGrid& discovered = proxy.GetDiscoveredCells();
    const CMapNodeGrid* serverGrid = server.GetMapNodeGrid();
    for (int y = 0; y < std::min(discovered.GetHeight(), GetCellsY()); ++y) {
        for (int x = 0; x < std::min(discovered.GetWidth(), GetCellsX()); ++x) {
            // Cells the player has not discovered keep what this world already has and are not
            // filled from the server.
            if (!discovered.GetCell(x, y)) continue;
            GetTerrainMap()->SetCell(x, y, server.GetTerrainMap()->GetCell(x, y));
            GetLandTypeMap()->SetCell(x, y, server.GetLandTypeMap()->GetCell(x, y));
            GetTerrainCodeMap()->SetCell(x, y, server.GetTerrainCodeMap()->GetCell(x, y));
            const CTerrainNode* node = serverGrid ? serverGrid->GetNode(x, y) : nullptr;
            if (!node) continue;
            // A road chunk can be met from more than one cell, so it is stored only if its id is
            // not held yet.
            for (const auto& road : node->m_RoadNodes)
                if (road->m_pChunk && !GetRoadChunk(road->m_pChunk->m_iId))
                    StoreRoadChunk(std::make_unique<CRoadChunk>(*road->m_pChunk));
        }
    }
    // The sight is taken over only when both maps have the same size; otherwise the present one
    // stays.
    if (proxy.GetSightMap().GetWidth() == GetVisibleAreaMap().GetWidth() &&
        proxy.GetSightMap().GetHeight() == GetVisibleAreaMap().GetHeight())
        GetVisibleAreaMap().CopyFrom(proxy.GetSightMap());
    if (records) {
        for (const auto& agreement : server.GetTradeAgreements()) {
            const CTradeAgreementFacts facts = agreement->GetFacts();
            // The player receives only agreements in which he is one of the two parties.
            if (facts.m_iFirstParty != m_iPlayer && facts.m_iSecondParty != m_iPlayer) continue;
            if (auto copy = records->CopyTradeAgreement(*agreement)) AddTradeAgreement(std::move(copy));
        }
    }
    if (proxy.m_pReplayList)
        if (IWorldFactory* factory = GetWorldFactory())
            if (auto copy = CopyThroughStream(*proxy.m_pReplayList, [&](CByteStream& s) { return factory->ReadReplayList(s); }))
                SetReplayList(std::move(copy));

    // These two steps come after the terrain, roads and objects so that they work on the filled
    // world.
    RefreshNodeClasses();
    RebuildGeography();
    m_bMapResize = false;
}
