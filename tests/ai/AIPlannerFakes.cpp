// The planner tests' fakes, compiled once for every program that uses them.
#include "ai/AIPlannerFakes.h"

namespace qel::test {

// Entry 0 of players is a filler, because player numbers start at 1. A game built for 3 players
// holds four entries and reports 3, and an entry whose exists flag is off still counts.
int FakePlannerGame::GetNumberOfPlayers() const { return static_cast<int>(players.size()) - 1; }
// The range check runs before the index, so 0, negative and too large numbers give false instead
// of reading outside the vector. The predicates that start with HasPlayer rely on this.
bool FakePlannerGame::HasPlayer(int i) const { return Valid(i) && players[i].exists; }
bool FakePlannerGame::IsPlayerLive(int i) const { return HasPlayer(i) && players[i].live; }
bool FakePlannerGame::IsHuman(int i) const { return HasPlayer(i) && players[i].human; }
int FakePlannerGame::GetNumberOfPlayersInGame() const {
    int n = 0;
    // Each bool adds 0 or 1. Players that are dead or don't exist add nothing.
    for (int i = 1; i <= GetNumberOfPlayers(); ++i) n += IsPlayerLive(i);
    return n;
}
// The order is simply ascending by number. Dead players stay in the list; only those that don't
// exist are skipped.
std::vector<int> FakePlannerGame::GetPlayersInListOrder() const {
    std::vector<int> out;
    for (int i = 1; i <= GetNumberOfPlayers(); ++i)
        if (HasPlayer(i)) out.push_back(i);
    return out;
}
bool FakePlannerGame::AllPlayersPermanentlyAtWar() const { return permanentWar; }
bool FakePlannerGame::CannotDeclareWar(int i) const { return HasPlayer(i) && players[i].cannotDeclareWar; }
bool FakePlannerGame::CannotMakeOrAcceptPeace(int i) const { return HasPlayer(i) && players[i].cannotMakePeace; }
// The human flag wins: FakePlayer starts with computer set, so a test that sets only human already
// gets false here.
bool FakePlannerGame::IsComputerPlayer(int i) const { return HasPlayer(i) && players[i].computer && !players[i].human; }
// This getter and the next two index without a range check, so the caller must pass a valid player
// and, for the personality, an index from 0 to 7.
float FakePlannerGame::GetLevelAdjustment1(int i) const { return players[i].adjust1; }
float FakePlannerGame::GetLevelAdjustment2(int i) const { return players[i].adjust2; }
float FakePlannerGame::GetPersonalityValue(int i, int index) const { return players[i].personality[index]; }
// The counter is raised before it is returned, so the first id is 1 and proposals holds the last
// one given out.
int FakePlannerGame::NextProposalId() { return ++proposals; }
bool FakePlannerGame::HasServerWorld() const { return true; }
int FakePlannerGame::GetCurrentTurn() const { return turn; }
// Relations are directed: (a, b) and (b, a) are separate entries. The constructor fills each pair
// from 0 to n, so the neutral fallback serves pairs outside that range. Using find keeps the
// lookup const and adds no entry.
int FakePlannerGame::GetRelation(int a, int b) const {
    auto it = relations.find({a, b});
    return it == relations.end() ? kRelationNeutral : it->second;
}
// Only a's side changes. A test that wants both directions uses SetBoth.
void FakePlannerGame::SetRelation(int a, int b, int state) { relations[{a, b}] = state; }
// Both matrices stay as the caller passed them.
void FakePlannerGame::ApplyInteractions(int, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>&) {}
// One turnsAtWar value serves all pairs. A pair that is not at war from a's side gives -1, which
// stays distinct from a war in its turn 0.
int FakePlannerGame::GetTurnsAtWar(int a, int b) const { return GetRelation(a, b) == kRelationWar ? turnsAtWar : -1; }
float FakePlannerGame::GetAttitude(int a, int b) const {
    auto it = attitudes.find({a, b});
    return it == attitudes.end() ? 0.5f : it->second;
}
// The ids run T1, T2 and so on, from a counter separate from the proposal numbers.
CString FakePlannerGame::MakeUniqueId() { return CString(("T" + std::to_string(++ids)).c_str()); }
float FakePlannerGame::GetMoney(int) const { return money; }
float FakePlannerGame::GetResearchPointsPerTurn(int) const { return researchRate; }
float FakePlannerGame::GetKnownTechnologyCost(int player) const {
    auto it = knownCost.find(player);
    return it == knownCost.end() ? 0.0f : it->second;
}
bool FakePlannerGame::KnowsAllTechnologies(int) const { return knowsAll; }
std::vector<const CTechnologyDesc*> FakePlannerGame::GetResearchableTechnologies(int) const { return researchable; }
// The lookup goes by technology name. The caller gets a copy, empty when the test listed no
// prerequisites.
std::vector<CString> FakePlannerGame::GetAllPrerequisites(const CTechnologyDesc& tech) const {
    auto it = prerequisites.find(std::wstring(tech.GetName().GetString()));
    return it == prerequisites.end() ? std::vector<CString>{} : it->second;
}
// The player is ignored: known technologies, like the remaining points, the level and the queue,
// are shared by all players of this fake.
bool FakePlannerGame::HasTechnology(int, const CString& tech) const { return known.count(tech.GetString()) > 0; }
float FakePlannerGame::GetRemainingResearchPoints(int, const CString& tech) const {
    auto it = remaining.find(tech.GetString());
    return it == remaining.end() ? 0.0f : it->second;
}
void FakePlannerGame::SetResearchLevel(int, int level) { researchLevel = level; }
void FakePlannerGame::SetResearchQueue(int, const std::vector<CString>& q) { queue = q; }
// This counts depth and blocks nobody. Balanced calls bring locked back to 0, which a test can
// check afterwards.
void FakePlannerGame::LockWorld() { ++locked; }
void FakePlannerGame::UnlockWorld() { --locked; }
int FakePlannerGame::GetMessageTargetId(int player) const { return 100 + player; }
float FakePlannerGame::GetGoodStock(int player, const CString& good) const {
    auto it = stocks.find({player, std::wstring(good.GetString())});
    return it == stocks.end() ? 100.0f : it->second.first;
}
float FakePlannerGame::GetGoodStatus(int player, const CString& good) const {
    // Once a read happens at lock depth 0 the flag stays false, since it is combined with its old
    // value. GetGoodStock leaves it alone.
    attitudeReadLocked = attitudeReadLocked && locked > 0;
    auto it = stocks.find({player, std::wstring(good.GetString())});
    return it == stocks.end() ? 3.0f : it->second.second;
}
// The good and the unnamed number are not kept. Trades pile up in call order, while tradeBonus
// holds just the bonus of the latest one.
void FakePlannerGame::RecordTradeInteraction(int t, int a, int b, const CString&, int, int row, int column, float bonus) {
    trades.push_back({t, a, b, row, column});
    tradeBonus = bonus;
}
// The pointer leads into the map. It stays valid while other nations are added, as std::map does
// not move its entries. A player without a summary gives null.
const CAINationalSummary* FakeCommonData::GetNationalSummary(int player) const {
    auto it = summaries.find(player);
    return it == summaries.end() ? nullptr : &it->second;
}
float FakeCommonData::GetWorldProductionValue() const { return world; }
float FakeCommonData::GetUnownedProductionValue() const { return unowned; }
bool FakeCommonData::IsReady() const { return ready; }
// Declarations wait here until Drain translates and clears them; no relation changes.
void RecordingOutbox::DeclareWar(int sender, int onPlayer) { declarations.push_back({sender, onPlayer}); }
void RecordingOutbox::SendMail(const CAIMail& mail) { mails.push_back(mail); }
void RecordingOutbox::SendResign(int sender, int player) { resigns.push_back({sender, player}); }
void RecordingOutbox::SendTradeAgreementResponse(int sender, int response, const CString& name) {
    (void)sender;
    responses.push_back({response, name});
}
void RecordingOutbox::SendTradeDesires(int sender, int recipient, const CTradeDesires& d) {
    (void)sender, (void)recipient;
    desires.push_back(d);
}

}  // namespace qel::test
