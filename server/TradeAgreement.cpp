/*
 * Stores a two-party deal, moves it to and from a byte stream, and carries it out on the server.
 * Side 0 is party A and side 1 is party B, and whatever is listed under a side is what that side
 * gives; party number 0 stands for the open market. ApplyResponse drives the state from waiting to
 * its outcome but moves nothing. ExecuteTradeAgreement does the moving: it first runs the balance,
 * soundness and stock checks, and only then exchanges goods, maps, objects and technologies,
 * applies the treaty clauses and sends the results.
 */
#include "server/TradeAgreement.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "objects/GameEventsSight.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/PoiObserver.h"
#include "platform/Mutex.h"
#include "server/NationalGameEvent.h"
#include "server/ServerHost.h"
#include "server/TurnSteps.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/SaveReading.h"
#include "world/WorldDescPlayer.h"

namespace {

// The position here is the good index passed to OneTime and PerTurn. Money has to stay first,
// because ExecuteTradeAgreement moves only entry 0 when the resources setting is off.
const wchar_t* const kGoodNames[4] = {L"Money", L"Iron", L"Oil", L"Food"};

// The order of the values matters: the alliance clause tests for a relation below kTradeAlliance,
// so both war and neutral are raised by it.
constexpr int kTradeWar = 1;
constexpr int kTradeNeutral = 2;
constexpr int kTradeAlliance = 3;

// The smallest element on the stream: the old form with two empty texts.
constexpr int kMinElementBytes = 22;

bool IsTradeHumanKind(int kind) { return kind == enumLocalPlayer || kind == enumRemotePlayer || kind == enumPBEMPlayer; }

// Deep copy, since the lists own their elements through unique_ptr. The target is emptied first,
// so passing the same list twice would lose everything.
void CopyList(const CTradeAgreement::CObjectList& from, CTradeAgreement::CObjectList& to) {
    to.clear();
    for (const auto& element : from) to.push_back(std::make_unique<CPoiObjectIdAndName>(*element));
}

// List numbers follow the array order units, cities, sites used by CanBeFulfilled and
// ExecuteTradeAgreement; keep all three in step.
int KindOfList(int list) { return list == 0 ? enumPoiUnit : list == 1 ? enumPoiCity : enumPoiResourceSource; }

// The object of the element when it is still a map object of the list's
// class owned by the player.
IWorldPoi* FindOwned(CWorldDesc& world, const CPoiObjectIdAndName& element, int list, int owner) {
    // Only the id is used for the lookup. The owner and kind stored in the element are not
    // consulted, so a stale record is judged by the object as it is now.
    IWorldPoi* poi = world.GetPoi(element.m_iId);
    if (!poi || poi->IsRemoved() || poi->GetOwner() != owner) return nullptr;
    const int kind = poi->GetKind();
    // The unit list also takes unit groups; the other two lists accept exactly one kind.
    const bool fits = list == 0 ? (kind == enumPoiUnit || kind == enumPoiUnitGroup) : kind == KindOfList(list);
    return fits ? poi : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The record

CTradeAgreement::CTradeAgreement() { Reset(); }

// Writes the marked form. The field order must match ReadElement exactly, because nothing but the
// leading marker describes the layout.
void CTradeAgreement::WriteElement(CByteStream& stream, const CPoiObjectIdAndName& element) {
    stream.WriteInt32(kElementMarker);
    stream.WriteInt32(element.m_iOwner);
    stream.WriteInt32(element.m_iKind);
    stream.WriteFloat(element.m_fTime);
    stream.WriteInt32(element.m_iId);
    stream.WriteAnsiString(element.m_strName);
    stream.WriteInt32(element.m_iValue);
    stream.WriteBool(element.m_bFlag);
    stream.WriteAnsiString(element.m_strText);
}

bool CTradeAgreement::ReadElement(CByteStream& stream, CPoiObjectIdAndName& element) {
    const int first = stream.GetInt32();
    // The old form has no marker and begins with the owner, so the first integer is either one.
    // This works as long as owner numbers stay below kElementMarker.
    const bool marked = first >= kElementMarker;
    element.m_iOwner = marked ? stream.GetInt32() : first;
    element.m_iKind = stream.GetInt32();
    element.m_fTime = stream.GetFloat();
    element.m_iId = stream.GetInt32();
    stream.ReadAnsiString(element.m_strName);
    element.m_iValue = stream.GetInt32();
    // The old form does not carry this flag; the element then keeps the value it was constructed
    // with.
    if (marked) element.m_bFlag = stream.GetBool();
    stream.ReadAnsiString(element.m_strText);
    // Overrun is tested once, after all fields, so on false the element may hold meaningless
    // values and should be dropped.
    return !stream.HasOverrun();
}

// Read consumes these fields in the same order. A new field needs a higher kVersion and a version
// test in Read, as was done for the pact end turn.
void CTradeAgreement::Write(CByteStream& stream) const {
    stream.WriteTag("YL");
    stream.WriteInt32(kVersion);
    stream.WriteAnsiString(m_strName);
    stream.WriteInt32(m_nState);
    stream.WriteInt32(m_nOfferTurn);
    stream.WriteBool(m_bFlag1);
    stream.WriteInt32(m_nPartyA);
    stream.WriteInt32(m_nPartyB);
    stream.WriteInt32(m_nValue);
    for (int32_t amount : m_Amounts) stream.WriteInt32(amount);
    // Each member is an array of two lists, so the stream holds units of A, units of B, then
    // cities and sites likewise, each list led by its count.
    for (const CObjectList* lists : {m_Units, m_Cities, m_Sites}) {
        for (int side = 0; side < 2; ++side) {
            stream.WriteInt32(static_cast<int32_t>(lists[side].size()));
            for (const auto& element : lists[side]) WriteElement(stream, *element);
        }
    }
    qel::save::WriteNames(stream, m_Technologies[0]);
    qel::save::WriteNames(stream, m_Technologies[1]);
    for (bool flag : {m_bMapCopy[0], m_bMapCopy[1], m_bMapView[0], m_bMapView[1], m_bFlag2, m_bPeaceTreaty,
                      m_bNonAggression})
        stream.WriteBool(flag);
    stream.WriteInt32(m_nPactEndTurn);
    stream.WriteBool(m_bAlliance);
    qel::save::WriteInts(stream, m_AttackTargets[0]);
    qel::save::WriteInts(stream, m_AttackTargets[1]);
    stream.WriteInt32(m_nAuthor);
    stream.WriteInt32(m_nResponse[0]);
    stream.WriteInt32(m_nResponse[1]);
}

// Expects a freshly reset record: objects are appended to the lists without clearing them. There
// is no result; a bad count or element ends the reading, and the later fields keep their earlier
// values.
void CTradeAgreement::Read(CByteStream& stream) {
    (void)stream.GetStringA();  // the tag, not checked
    const int version = stream.GetInt32();
    stream.ReadAnsiString(m_strName);
    m_nState = stream.GetInt32();
    m_nOfferTurn = stream.GetInt32();
    m_bFlag1 = stream.GetBool();
    m_nPartyA = stream.GetInt32();
    m_nPartyB = stream.GetInt32();
    m_nValue = stream.GetInt32();
    for (int32_t& amount : m_Amounts) amount = stream.GetInt32();
    for (CObjectList* lists : {m_Units, m_Cities, m_Sites}) {
        for (int side = 0; side < 2; ++side) {
            int32_t count = 0;
            // The old form's size is the right minimum, as either form may follow: five four-byte
            // fields make 20, plus one byte for each of the two empty texts. The marked form is
            // longer by its marker and flag.
            if (!qel::save::ReadCount(stream, kMinElementBytes, count)) return;
            for (int i = 0; i < count; ++i) {
                auto element = std::make_unique<CPoiObjectIdAndName>();
                if (!ReadElement(stream, *element)) return;
                lists[side].push_back(std::move(element));
            }
        }
    }
    if (!qel::save::ReadNames(stream, m_Technologies[0]) || !qel::save::ReadNames(stream, m_Technologies[1])) return;
    for (bool* flag : {&m_bMapCopy[0], &m_bMapCopy[1], &m_bMapView[0], &m_bMapView[1], &m_bFlag2, &m_bPeaceTreaty,
                       &m_bNonAggression})
        *flag = stream.GetBool();
    // Streams below version 2 have no end turn here. Reading it anyway would shift every later
    // field.
    if (version >= 2) m_nPactEndTurn = stream.GetInt32();
    m_bAlliance = stream.GetBool();
    if (!qel::save::ReadInts(stream, m_AttackTargets[0]) || !qel::save::ReadInts(stream, m_AttackTargets[1])) return;
    m_nAuthor = stream.GetInt32();
    m_nResponse[0] = stream.GetInt32();
    m_nResponse[1] = stream.GetInt32();
}

// Members are copied by hand because the lists of unique_ptr rule out a default copy. A new member
// must be added here as well as in Write and Read.
void CTradeAgreement::CopyFrom(const CTradeAgreement& other) {
    // Without this, CopyList would clear the very lists it is about to copy from.
    if (&other == this) return;
    m_strName = other.m_strName;
    m_nState = other.m_nState;
    m_nOfferTurn = other.m_nOfferTurn;
    m_bFlag1 = other.m_bFlag1;
    m_bFlag2 = other.m_bFlag2;
    m_nPartyA = other.m_nPartyA;
    m_nPartyB = other.m_nPartyB;
    m_nValue = other.m_nValue;
    std::copy(std::begin(other.m_Amounts), std::end(other.m_Amounts), std::begin(m_Amounts));
    for (int side = 0; side < 2; ++side) {
        CopyList(other.m_Units[side], m_Units[side]);
        CopyList(other.m_Cities[side], m_Cities[side]);
        CopyList(other.m_Sites[side], m_Sites[side]);
        m_bMapCopy[side] = other.m_bMapCopy[side];
        m_bMapView[side] = other.m_bMapView[side];
        m_Technologies[side] = other.m_Technologies[side];
        m_AttackTargets[side] = other.m_AttackTargets[side];
        m_nResponse[side] = other.m_nResponse[side];
    }
    m_bPeaceTreaty = other.m_bPeaceTreaty;
    m_bNonAggression = other.m_bNonAggression;
    m_nPactEndTurn = other.m_nPactEndTurn;
    m_bAlliance = other.m_bAlliance;
    m_nAuthor = other.m_nAuthor;
}

// State, offer turn, m_bFlag1 and author are not touched here; a caller reusing a record has to
// set those itself.
void CTradeAgreement::Reset() {
    m_strName.Empty();
    m_nPartyA = m_nPartyB = 0;
    m_nValue = 0;
    std::fill(std::begin(m_Amounts), std::end(m_Amounts), 0);
    ClearItems();
    m_nResponse[0] = m_nResponse[1] = 0;
    m_bFlag2 = true;
}

// Empties what is exchanged apart from the goods amounts, and keeps name, parties and responses.
void CTradeAgreement::ClearItems() {
    for (int side = 0; side < 2; ++side) {
        m_Units[side].clear();
        m_Cities[side].clear();
        m_Sites[side].clear();
        m_bMapCopy[side] = m_bMapView[side] = false;
        m_Technologies[side].clear();
        m_AttackTargets[side].clear();
    }
    m_bPeaceTreaty = m_bNonAggression = m_bAlliance = false;
    m_nPactEndTurn = 0;
}

// A result of 0 means either that the party has not answered yet or that the player is no party at
// all.
int CTradeAgreement::GetResponseOf(int player) const {
    if (player == m_nPartyA) return m_nResponse[0];
    if (player == m_nPartyB) return m_nResponse[1];
    return 0;
}

// Records the answer without checking it or changing the state, and ignores outsiders.
// ApplyResponse is the path that enforces the rules.
void CTradeAgreement::SetResponse(int player, int response) {
    if (player == m_nPartyA)
        m_nResponse[0] = response;
    else if (player == m_nPartyB)
        m_nResponse[1] = response;
}

bool CTradeAgreement::HasOngoingAmounts() const {
    for (int good = 0; good < 4; ++good)
        if (PerTurn(good, 0) != 0 || PerTurn(good, 1) != 0) return true;
    return false;
}

// Decides whether an accepted deal becomes active or is complete at once. A peace treaty does not
// count, since it takes effect a single time, and a map view counts only if its giver is a real
// player.
bool CTradeAgreement::IsOngoing() const {
    return HasOngoingAmounts() || (m_nPartyA != 0 && m_bMapView[0]) || (m_nPartyB != 0 && m_bMapView[1]) ||
           m_bNonAggression || m_bAlliance;
}

bool CTradeAgreement::IsEmpty() const {
    if (std::any_of(std::begin(m_Amounts), std::end(m_Amounts), [](int32_t a) { return a != 0; })) return false;
    for (int side = 0; side < 2; ++side) {
        // Items listed under the open market's side do not make the deal non-empty.
        if (GetParty(side) == 0) continue;
        if (!m_Units[side].empty() || !m_Cities[side].empty() || !m_Sites[side].empty() ||
            !m_Technologies[side].empty() || m_bMapCopy[side] || m_bMapView[side] || !m_AttackTargets[side].empty())
            return false;
    }
    // Treaty clauses need two real players, so against the open market they count as nothing.
    return !(m_nPartyA != 0 && m_nPartyB != 0 && (m_bPeaceTreaty || m_bNonAggression || m_bAlliance));
}

void CTradeAgreement::AddOngoingFlows(int player, std::vector<std::pair<CString, float>>& totals) const {
    // Only active deals flow; a waiting or ended one adds nothing to the totals.
    if (m_nState != enumActive || (player != m_nPartyA && player != m_nPartyB)) return;
    for (auto& [name, total] : totals) {
        for (int good = 0; good < 4; ++good) {
            if (name != kGoodNames[good]) continue;
            const float a = static_cast<float>(PerTurn(good, 0));
            const float b = static_cast<float>(PerTurn(good, 1));
            // What a party gives is subtracted and what it receives is added. If A gives 10 Iron a
            // turn and B gives 4, A's total changes by -10 + 4 = -6 and B's by 10 - 4 = +6.
            total += player == m_nPartyA ? -a : a;
            total += player == m_nPartyB ? -b : b;
        }
    }
}

void CTradeAgreement::ComputeOpenMarketPrices() {
    // The market sells at 3 Money a unit and buys at 1.
    for (bool perTurn : {false, true}) {
        // Returns a reference, so the assignments to Money below write straight into the stored
        // amounts.
        auto amount = [&](int good, int side) -> int32_t& { return perTurn ? PerTurn(good, side) : OneTime(good, side); };
        const int32_t sold = amount(enumFood, 0) + amount(enumOil, 0) + amount(enumIron, 0);
        const int32_t bought = amount(enumFood, 1) + amount(enumOil, 1) + amount(enumIron, 1);
        // Side 0 sells to the market and side 1 is what it buys there. Selling 10 Oil and buying 5
        // Iron gives 10 - 15 = -5, so the player pays 5 Money; selling 20 instead gives 5, which
        // the market pays. Any Money entered earlier is overwritten.
        const int32_t g = sold - 3 * bought;
        amount(enumMoney, 0) = g < 1 ? -g : 0;
        amount(enumMoney, 1) = g < 1 ? 0 : g;
    }
}

// Checks the prices ComputeOpenMarketPrices sets, separately for one-time and per-turn amounts,
// and demands exact equality. For 10 Oil plus 5 Money against 5 Iron, both sides come to 15.
bool CTradeAgreement::IsOpenMarketBalanced() const {
    for (bool perTurn : {false, true}) {
        auto amount = [&](int good, int side) { return perTurn ? PerTurn(good, side) : OneTime(good, side); };
        // Summed in 64 bits so that large amounts, tripled on the other side, cannot wrap around
        // and appear equal.
        const int64_t a = int64_t{amount(enumFood, 0)} + amount(enumOil, 0) + amount(enumIron, 0) + amount(enumMoney, 0);
        const int64_t b = 3 * (int64_t{amount(enumFood, 1)} + amount(enumOil, 1) + amount(enumIron, 1)) +
                          amount(enumMoney, 1);
        if (a != b) return false;
    }
    return true;
}

// Accepts only the listed transitions. On false neither the state nor the responses have changed,
// so a late or repeated answer has no effect.
bool CTradeAgreement::ApplyResponse(int player, int response) {
    const bool partyA = player == m_nPartyA;
    if (!partyA && player != m_nPartyB) return false;
    const int own = GetResponseOf(player);
    const int other = GetOtherResponse(player);
    int next = 0;
    // The offering side must already be recorded as accepting; the other party's acceptance then
    // closes the deal. Withdrawing likewise works only for a side that has accepted while the
    // other has not answered.
    if (m_nState == enumWaiting && own == 0 && response == enumAccept && other == enumAccept)
        next = IsOngoing() ? enumActive : enumComplete;
    else if (m_nState == enumWaiting && own == 0 && (response == enumDecline || response == enumRefuse) &&
             other == enumAccept)
        next = enumDeclined;
    else if (m_nState == enumWaiting && own == enumAccept && response == enumWithdraw && other == 0)
        next = enumCancelled;
    else if (m_nState == enumActive && response == enumEnd)
        next = enumEnded;
    // 0 is used as the mark for no permitted transition.
    if (next == 0) return false;
    SetResponse(player, response);
    m_nState = next;
    return true;
}

// The factor scales only the per-turn amounts: with 30 Iron a turn and a factor of 3, a stock of
// 90 is required. One-time and per-turn needs are each compared with the whole stock, not added
// together.
bool CTradeAgreement::CanBeFulfilled(CWorldDesc& world, bool oneTime, bool ongoing, float factor) const {
    auto sideHolds = [&](int side, auto stock) {
        for (int good = 0; good < 4; ++good) {
            const float have = stock(kGoodNames[good]);
            if (ongoing && have < static_cast<float>(PerTurn(good, side)) * factor) return false;
            if (oneTime && have < static_cast<float>(OneTime(good, side))) return false;
        }
        // Objects change hands only once, so they are checked just for the one-time part.
        if (!oneTime) return true;
        const CObjectList* lists[3] = {&m_Units[side], &m_Cities[side], &m_Sites[side]};
        for (int list = 0; list < 3; ++list)
            for (const auto& element : *lists[list])
                if (!FindOwned(world, *element, list, GetParty(side))) return false;
        return true;
    };
    if (auto* server = dynamic_cast<CWorldDescServer*>(&world)) {
        for (int side = 0; side < 2; ++side) {
            // A side without a proxy, such as the open market, is not checked and counts as able
            // to deliver.
            CWorldDescPlayerProxy* proxy = GetParty(side) != 0 ? server->GetPlayerProxy(GetParty(side)) : nullptr;
            if (proxy && !sideHolds(side, [proxy](const wchar_t* good) { return proxy->GetStore(good); }))
                return false;
        }
        return true;
    }
    if (auto* player = dynamic_cast<CWorldDescPlayer*>(&world)) {
        const int own = player->GetOwnPlayer();
        // A player's world holds only his own stock, so just his side is tested. For a deal he is
        // not part of the answer is true.
        const int side = own == m_nPartyA ? 0 : own == m_nPartyB ? 1 : -1;
        if (side < 0 || own == 0) return true;
        return sideHolds(side, [player](const wchar_t* good) {
            const CString name(good);
            if (name == L"Money") return player->m_fMoney;
            if (name == L"Iron") return player->m_fIron;
            if (name == L"Oil") return player->m_fOil;
            return player->m_fFood;
        });
    }
    return true;
}

bool CTradeAgreement::IsSound(const CWorldDescServer& server) const {
    // A negative amount would pass the stock comparison and then pull goods from the receiver, so
    // it is refused here.
    if (std::any_of(std::begin(m_Amounts), std::end(m_Amounts), [](int32_t a) { return a < 0; })) return false;
    for (int side = 0; side < 2; ++side) {
        if (m_Technologies[side].empty()) continue;
        const int giver = GetParty(side);
        // A technology can be given only by a real player who has it; the open market can offer
        // none.
        for (const CString& tech : m_Technologies[side])
            if (giver == 0 || !server.PlayerHasTechnology(giver, tech)) return false;
    }
    return true;
}

// Appends copies to the output without clearing it, so the identities of several agreements can be
// gathered in one vector.
void CTradeAgreement::CollectSideIdentities(int player, std::vector<CPoiObjectIdAndName>& out) const {
    const int side = player == m_nPartyA ? 0 : player == m_nPartyB ? 1 : -1;
    if (side < 0) return;
    for (const CObjectList* list : {&m_Units[side], &m_Cities[side], &m_Sites[side]})
        for (const auto& element : *list) out.push_back(*element);
}

CTradeAgreementFacts CTradeAgreement::GetFacts() const {
    CTradeAgreementFacts facts;
    facts.m_iState = m_nState;
    facts.m_iFirstParty = m_nPartyA;
    facts.m_iSecondParty = m_nPartyB;
    // The relations' sight sharing reads the ongoing views.
    facts.m_bFirstMapCopy = m_bMapView[0];
    facts.m_bSecondMapCopy = m_bMapView[1];
    facts.m_bNonAggression = m_bNonAggression;
    facts.m_iPactEndTurn = m_nPactEndTurn;
    // Despite its name, this fact covers everything IsOngoing accepts, including map views, pacts
    // and alliances.
    facts.m_bOngoingAmounts = IsOngoing();
    return facts;
}

int CTradeAgreement::GetOngoingAmount(int side, const CString& good) const {
    if (side < 0 || side > 1) return 0;
    for (int g = 0; g < 4; ++g)
        if (good == kGoodNames[g]) return PerTurn(g, side);
    return 0;
}

// ---------------------------------------------------------------------------
// The server carries agreements out

namespace {

// Gives the receiver what the giver's map shows: the cells he lacks and the
// objects he has never seen.
void ShareMapKnowledge(CWorldDescServer& server, CWorldDescPlayerProxy& receiver, CWorldDescPlayerProxy& giver) {
    receiver.ShareDiscoveredMap(giver);
    const float now = server.GetCurrentTime();
    for (IWorldPoi* poi : server.GetAllObjects()) {
        auto* object = dynamic_cast<CPoiObject*>(poi);
        if (!object || poi->GetKind() == enumPoiAirfield || poi->IsRemoved()) continue;
        CPoiObserver* theirs = object->GetObserver(giver.GetOwnPlayer());
        // Only objects the giver has observed and the receiver has not are passed on; existing
        // knowledge of the receiver is never overwritten.
        if (!theirs || object->GetObserver(receiver.GetOwnPlayer())) continue;
        CGameEventRef ref = MakeGameEvent<CGameEventPoiObjectState>();
        auto& event = static_cast<CGameEventPoiObjectState&>(*ref);
        // The receiver gets one snapshot of the giver's knowledge as of now, not the giver's
        // history of the object.
        theirs->ReplayStateToTime(now, event.m_state);
        event.m_fTime = now;
        object->GetOrAddObserver(receiver.GetOwnPlayer())->AddEvent(ref);
    }
}

// Whether carrying the agreement out can change who sees what: objects that
// change hands and shared maps do; goods, technologies and treaty clauses do
// not. The market deals the computer players make every turn move goods only.
bool ChangesSight(const CTradeAgreement& agreement) {
    for (int side = 0; side < 2; ++side)
        if (!agreement.m_Units[side].empty() || !agreement.m_Cities[side].empty() ||
            !agreement.m_Sites[side].empty() || agreement.m_bMapCopy[side] || agreement.m_bMapView[side])
            return true;
    return false;
}

}  // namespace

bool CWorldDescServer::ExecuteTradeAgreement(int requesterTarget, CTradeAgreement& agreement) {
    const CWorldBuildDesc* settings = GetSettings();
    const CPlayer* partyA = settings ? settings->FindPlayer(agreement.m_nPartyA) : nullptr;
    // Only human players' market deals must match the fixed prices; those of other player kinds
    // skip this check.
    if (agreement.m_nPartyB == 0 && partyA && IsTradeHumanKind(partyA->m_iKind) && !agreement.IsOpenMarketBalanced())
        return false;
    // The factor of 0 waives the per-turn amounts, though a negative stock still fails. All
    // refusals happen before the first change, so false leaves the world as it was.
    if (!agreement.IsSound(*this) || !agreement.CanBeFulfilled(*this, true, true, 0.0f)) return false;

    const float now = GetCurrentTime();
    const int goods = settings && settings->m_bResources ? 4 : 1;
    const bool changesSight = ChangesSight(agreement);
    // In each pass i is the receiver and j the giver. The market has no proxy, so its pass is
    // skipped and its goods are neither stored nor used up.
    for (int i = 0; i < 2; ++i) {
        const int j = 1 - i;
        const int party = agreement.GetParty(i);
        CWorldDescPlayerProxy* proxy = party != 0 ? GetPlayerProxy(party) : nullptr;
        if (!proxy) continue;
        // If A gives 50 Iron for 200 Money from B, the first pass adds 200 Money to A and takes 50
        // Iron, and the second does the reverse for B.
        for (int good = 0; good < goods; ++good)
            proxy->AddResource(kGoodNames[good], static_cast<float>(agreement.OneTime(good, j)));
        for (int good = 0; good < goods; ++good)
            proxy->AddResource(kGoodNames[good], -static_cast<float>(agreement.OneTime(good, i)));

        const int other = agreement.GetParty(j);
        CWorldDescPlayerProxy* giver = other != 0 ? GetPlayerProxy(other) : nullptr;
        if (giver && (agreement.m_bMapCopy[j] || agreement.m_bMapView[j])) ShareMapKnowledge(*this, *proxy, *giver);

        const CTradeAgreement::CObjectList* lists[3] = {&agreement.m_Units[j], &agreement.m_Cities[j],
                                                        &agreement.m_Sites[j]};
        for (int list = 0; list < 3; ++list) {
            for (const auto& element : *lists[list]) {
                // Looked up again because ownership changes during the loop: an object listed
                // twice already belongs to the receiver the second time and is skipped.
                IWorldPoi* poi = FindOwned(*this, *element, list, other);
                if (!poi) continue;
                // Has to run before the transfer, while the city still belongs to the giver.
                if (list == 1) m_pSteps->RemoveMarkedBuildings(*poi);
                poi->TransferOwnership(party, now);
                // Orders given by the former owner must not carry on under the new one.
                if (auto* mobile = dynamic_cast<CPoiMobile*>(poi)) mobile->ClearOrders();
            }
        }
        if (changesSight) {
            UpdateSightSharing();
            CalculateWhoCanSeeEachPoi();
        }

        // The receiver gets a research bonus, not the finished technology, and none if he already
        // has either. The giver loses nothing.
        for (const CString& tech : agreement.m_Technologies[j])
            if (!proxy->HasTechnology(tech) && !proxy->HasResearchBonus(tech)) proxy->AddResearchBonus(tech);
    }

    // The treaty clauses, once.
    const int a = agreement.m_nPartyA;
    const int b = agreement.m_nPartyB;
    if (GetPlayerProxy(a) && GetPlayerProxy(b)) {
        auto announce = [&](CGameEventRef ref, uint32_t recipients) {
            auto& treaty = static_cast<CNationalGameEvent_Treaty&>(*ref);
            treaty.m_fTime = now;
            treaty.m_iFirst = a;
            treaty.m_iSecond = b;
            treaty.m_uRecipients = recipients;
            treaty.AddToWorld(*this);
            m_pHost->SendNationalEvent(treaty, m_iServerTargetId);
        };
        // Bit n stands for player n, and bit 0 is always set. Players 1 and 3 give 1 + 2 + 8 = 11.
        // Numbers above 31 do not fit the mask and are left out.
        uint32_t all = 1u;
        if (settings)
            for (const auto& player : settings->m_Players)
                if (player && player->m_iNumber > 0 && player->m_iNumber < 32) all |= 1u << player->m_iNumber;
        // Peace comes before the alliance clause on purpose: once allied, the two would no longer
        // be at war and the peace would go unannounced.
        if (agreement.m_bPeaceTreaty && GetRelation(a, b) == kTradeWar) {
            announce(MakeGameEvent<CNationalGameEvent_PeaceAgreement>(), all);
            SetRelation(a, b, kTradeNeutral);
            SetRelation(b, a, kTradeNeutral);
        }
        if (agreement.m_bNonAggression) {
            // Unlike peace and alliance, a pact is announced only to the two parties and bit 0,
            // even if they were not at war. It ends a war but leaves a better relation alone.
            announce(MakeGameEvent<CNationalGameEvent_NonAggressionPact>(), 1u | 1u << a | 1u << b);
            if (GetRelation(a, b) == kTradeWar) {
                SetRelation(a, b, kTradeNeutral);
                SetRelation(b, a, kTradeNeutral);
            }
        }
        if (agreement.m_bAlliance && GetRelation(a, b) < kTradeAlliance) {
            announce(MakeGameEvent<CNationalGameEvent_AllianceFormed>(), all);
            SetRelation(a, b, kTradeAlliance);
            SetRelation(b, a, kTradeAlliance);
        }
    }

    // Only human parties are sent the result; the market and the other player kinds are passed
    // over.
    for (int party : {a, b}) {
        const CPlayer* record = settings && party > 0 ? settings->FindPlayer(party) : nullptr;
        if (record && IsTradeHumanKind(record->m_iKind))
            m_pHost->SendTradeAgreementResult(*this, party, requesterTarget, agreement.m_strName);
    }
    return true;
}

bool CWorldDescServer::ReceiveTradeAgreementResponse(int senderTarget, const CString& name, int response) {
    const CPlayer* sender = GetPlayerByMessageTarget(senderTarget);
    std::vector<int> parties;
    // The answering player is derived from the message target, not from anything in the answer. An
    // unknown sender or a rejected answer sends no messages.
    if (!sender || !AnswerTradeAgreement(sender->m_iNumber, name, response, senderTarget, parties)) return false;
    // Fetched after the answer is applied, so the messages carry the new state, or 0 if no
    // agreement of that name is found.
    const ITradeAgreement* agreement = FindTradeAgreement(name);
    const int state = agreement ? dynamic_cast<const CTradeAgreement&>(*agreement).m_nState : 0;
    for (int party : parties)
        if (const CPlayer* record = GetSettings()->FindPlayer(party))
            m_pHost->SendLegacyTradeAgreementResponse(record->m_iMessageTargetId, senderTarget, name, response, state);
    return true;
}
