/*
 * Keeps two directed matrices, relation states and attitudes, beside a list of teams whose members
 * get teammate states written into the state matrix. Questions about teams are answered from the
 * team list, not from the matrix, so the two can drift apart until RecomputeTeammates brings the
 * cells back in line. The agreement queries store nothing and fetch the facts from the embedding
 * world at each call. Loading collects everything in temporaries and commits only after the last
 * read has succeeded.
 */
#include "world/PlayerRelations.h"

#include <algorithm>

#include "core/ByteStream.h"
#include "core/FileHelpers.h"
#include "core/LanguageTable.h"
#include "world/Player.h"

namespace {

struct AttitudeWord {
    float below;
    int id;
    const wchar_t* english;
};
// Rows must stay sorted by rising bound, because GetAttitudeWord takes the first one whose bound
// lies above the value. A value equal to a bound belongs to the next row: 0.45 is Neutral, not
// Dislike.
constexpr AttitudeWord kAttitudeWords[] = {
    {0.15f, 273, L"Strong Hate"}, {0.30f, 274, L"Hateful"}, {0.45f, 275, L"Dislike"},
    {0.55f, 253, L"Neutral"},     {0.70f, 276, L"Positive"}, {0.85f, 277, L"Friend"},
};

// The form written is always 10 x 10; anything larger does not fit the matrices.
constexpr int kSavedSide = 10;

}  // namespace

CPlayerRelations::CPlayerRelations() {
    m_States.SetSize(kSize, kSize);
    m_Attitudes.SetSize(kSize, kSize);
    for (int a = 0; a < kSize; ++a) {
        for (int b = 0; b < kSize; ++b) {
            m_States.At(a, b) = a == b ? enumRelationSelf : enumRelationNeutral;
            // The diagonal starts at 0.5 as well, while ResetAttitudes sets it to 1.0. GetAttitude
            // answers 1.0 for a == b without reading the cell, so the difference shows only in the
            // raw values.
            m_Attitudes.At(a, b) = 0.5f;
        }
    }
}

CPlayerRelations::~CPlayerRelations() = default;

// ---------------------------------------------------------------------------
// States and attitudes

void CPlayerRelations::SetRelation(int a, int b, int state) {
    m_States.Set(a, b, state);
}

int CPlayerRelations::GetRelation(int a, int b) const {
    // The order of these tests decides the corner cases: (0, 0) gives None and (3, 0) gives War.
    // Neither reads the matrix, where row and column 0 hold ordinary start values.
    if (a == 0) return enumRelationNone;
    if (b == 0) return enumRelationWar;
    if (a == b) return enumRelationSelf;
    return m_States.Get(a, b);
}

void CPlayerRelations::SetAllAtWar() {
    // Overwrites alliance and teammate cells too, but leaves the teams alone, so a later
    // RecomputeTeammates marks the formed ones again.
    for (int a = 1; a < kSize; ++a)
        for (int b = 1; b < kSize; ++b) m_States.At(a, b) = a == b ? enumRelationSelf : enumRelationWar;
}

void CPlayerRelations::CopyStates(const CMatrix2D& states) {
    // A smaller source leaves the cells beyond its side untouched: with 6 columns only indices 0
    // to 5 are set.
    const int n = std::min(states.GetColumns(), kSize);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) m_States.Set(a, b, states.Get(a, b));
}

void CPlayerRelations::CopyAttitudes(const CMatrix2DOf<float>& attitudes) {
    const int n = std::min(attitudes.GetColumns(), kSize);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) m_Attitudes.Set(a, b, attitudes.Get(a, b));
}

void CPlayerRelations::SetAttitude(int a, int b, float value) {
    m_Attitudes.Set(a, b, value);
}

float CPlayerRelations::GetRawAttitude(int a, int b) const {
    // A pair off the matrix counts as neutral instead of being looked up.
    return m_Attitudes.IsInside(a, b) ? m_Attitudes.At(a, b) : 0.5f;
}

float CPlayerRelations::GetAttitude(int a, int b) const {
    if (a == b) return 1.0f;
    return SoftStep(0.25f, 0.75f, GetRawAttitude(a, b));
}

void CPlayerRelations::ResetAttitudes() {
    for (int a = 0; a < kSize; ++a)
        for (int b = 0; b < kSize; ++b) m_Attitudes.At(a, b) = a == b ? 1.0f : 0.5f;
}

CString CPlayerRelations::GetAttitudeWord(float attitude) {
    for (const AttitudeWord& word : kAttitudeWords)
        if (attitude < word.below) return GetLanguageText(word.id, word.english);
    // Reached from 0.85 upwards, which includes the 1.0 that GetAttitude gives for oneself.
    return GetLanguageText(278, L"Good Friend");
}

CString CPlayerRelations::GetAttitudeText(int a, int b) const {
    const float attitude = GetAttitude(a, b);
    CString text;
    // The number is rounded but the word is chosen from the unrounded value: 0.548 prints as (55)
    // and still reads Neutral, being below 0.55.
    text.Format(L"(%1.0f) ", 100.0 * attitude);
    return text + GetAttitudeWord(attitude);
}

// ---------------------------------------------------------------------------
// Teams

CPlayerTeam* CPlayerRelations::FindTeam(const CString& id) const {
    // The caller only borrows the pointer. Teams live behind unique_ptr, so it survives growth of
    // the list, but not a successful Deserialize, which replaces every team.
    for (const auto& team : m_Teams)
        if (team->m_strId == id) return team.get();
    return nullptr;
}

CPlayerTeam* CPlayerRelations::FindTeamByName(const CString& name) const {
    for (const auto& team : m_Teams)
        if (team->m_strName == name) return team.get();
    return nullptr;
}

CPlayerTeam* CPlayerRelations::AddTeam(const CString& id, const CString& name, const CIntList& members) {
    auto team = std::make_unique<CPlayerTeam>();
    team->m_strId = id;
    team->m_strName = name;
    team->m_Members.Copy(members);
    // Using the members as the accepted list makes the team formed at once. The id is not compared
    // with existing teams here, so the caller must pass an unused one: FindTeam stops at the first
    // match.
    team->m_Accepted.Copy(members);
    // Taken before the move, which leaves the local pointer null.
    CPlayerTeam* result = team.get();
    AddTeamObject(std::move(team));
    return result;
}

CPlayerTeam* CPlayerRelations::SuggestTeam(const CString& id, const CString& name, int teamNumber,
                                           const CIntList& members, int suggester) {
    if (FindTeam(id)) return nullptr;
    auto team = std::make_unique<CPlayerTeam>();
    team->m_iTeamNumber = teamNumber;
    team->m_strId = id;
    team->m_strName = name;
    team->m_Members.Copy(members);
    team->m_Accepted.AddSorted(suggester);
    team->m_Declined.Remove(suggester);
    // Appended directly and not through AddTeamObject, which would mark the members as teammates
    // before they have agreed.
    m_Teams.push_back(std::move(team));
    return m_Teams.back().get();
}

bool CPlayerRelations::AcceptTeam(int player, const CString& id, const CString& description) {
    CPlayerTeam* team = FindTeam(id);
    // The description contains name, number and members, so an answer to a proposal that has since
    // changed in one of these is refused even though the id still matches.
    if (!team || team->GetDescription() != description || !team->IsMember(player)) return false;
    team->m_Accepted.AddSorted(player);
    // Accepting and declining each take the player out of the opposite list, so a player can
    // change the answer and never stands in both through these two methods.
    team->m_Declined.Remove(player);
    // Only the last missing acceptance changes relations; until then the members keep the states
    // they had.
    if (team->HaveAllMembersAccepted()) MarkTeammates(*team);
    return true;
}

bool CPlayerRelations::DeclineTeam(int player, const CString& id, const CString& description) {
    CPlayerTeam* team = FindTeam(id);
    if (!team || team->GetDescription() != description || !team->IsMember(player)) return false;
    // Withdrawing an acceptance makes a formed team unformed, and AreTeammates follows at once.
    // The state cells are not touched here; RecomputeTeammates is the step that turns them
    // neutral.
    team->m_Accepted.Remove(player);
    team->m_Declined.AddSorted(player);
    return true;
}

void CPlayerRelations::AddTeamObject(std::unique_ptr<CPlayerTeam> team) {
    if (!team) return;
    m_Teams.push_back(std::move(team));
    MarkTeammates(*m_Teams.back());
}

void CPlayerRelations::MarkTeammatesById(const CString& id) {
    if (const CPlayerTeam* team = FindTeam(id)) MarkTeammates(*team);
}

// Visits every ordered pair, so members 3 and 5 set both (3, 5) and (5, 3). Acceptance is not
// tested here; callers that depend on it check first.
void CPlayerRelations::MarkTeammates(const CPlayerTeam& team) {
    for (int p : team.m_Members) {
        for (int q : team.m_Members) {
            if (p != q && IsValidPlayerNumber(p) && IsValidPlayerNumber(q)) m_States.At(p, q) = enumRelationTeammate;
        }
    }
}

// One shared formed team is enough. With a == b the answer is whether that player belongs to a
// formed team at all.
bool CPlayerRelations::IsInFormedTeam(int a, int b) const {
    for (const auto& team : m_Teams)
        if (team->HaveAllMembersAccepted() && team->IsMember(a) && team->IsMember(b)) return true;
    return false;
}

void CPlayerRelations::RecomputeTeammates() {
    // A team that is only proposed changes nothing: its members keep whatever
    // relation (war included) they had.
    for (const auto& team : m_Teams)
        if (team->HaveAllMembersAccepted()) MarkTeammates(*team);
    for (int a = 1; a < kSize; ++a) {
        for (int b = 1; b < kSize; ++b) {
            // Clears what earlier teams left behind. The state from before the team is not
            // remembered, so former enemies come out neutral and not at war; alliance and war
            // cells are passed over.
            if (a != b && m_States.At(a, b) == enumRelationTeammate && !IsInFormedTeam(a, b))
                m_States.At(a, b) = enumRelationNeutral;
        }
    }
}

bool CPlayerRelations::AreTeammates(int a, int b) const { return IsInFormedTeam(a, b); }

int CPlayerRelations::GetFormedTeamCount() const {
    int count = 0;
    for (const auto& team : m_Teams)
        if (team->HaveAllMembersAccepted()) ++count;
    return count;
}

// Nothing limits a player to one formed team, so the result can exceed 1.
int CPlayerRelations::GetFormedTeamCount(int player) const {
    int count = 0;
    for (const auto& team : m_Teams)
        if (team->HaveAllMembersAccepted() && team->IsMember(player)) ++count;
    return count;
}

CString CPlayerRelations::GetFormedTeamNames(int player) const {
    CString names;
    for (const auto& team : m_Teams) {
        if (!team->HaveAllMembersAccepted() || !team->IsMember(player)) continue;
        if (!names.IsEmpty()) names += L", ";
        names += team->m_strName;
    }
    return names;
}

void CPlayerRelations::CopyFrom(const CPlayerRelations& other) {
    if (&other == this) return;
    for (int a = 0; a < kSize; ++a) {
        for (int b = 0; b < kSize; ++b) {
            m_States.At(a, b) = other.m_States.At(a, b);
            m_Attitudes.At(a, b) = other.m_Attitudes.At(a, b);
        }
    }
    for (const auto& source : other.m_Teams) {
        // A team known here is updated in place, which keeps pointers to it valid. Teams that the
        // other side lacks are kept, not removed.
        if (CPlayerTeam* own = FindTeam(source->m_strId)) {
            own->CopyFrom(*source);
        } else {
            auto copy = std::make_unique<CPlayerTeam>();
            copy->CopyFrom(*source);
            // CPlayerTeam::CopyFrom leaves the number out. Without this line the new team would
            // stay at -1 and its description, which AcceptTeam and DeclineTeam compare, would
            // differ from the source's.
            copy->m_iTeamNumber = source->m_iTeamNumber;
            AddTeamObject(std::move(copy));
        }
    }
}

// ---------------------------------------------------------------------------
// Agreement queries

bool CPlayerRelations::GetMapCopyFlags(int a, int b) const {
    if (!m_pWorld) return false;
    std::vector<CTradeAgreementFacts> agreements;
    m_pWorld->GetTradeAgreementFacts(agreements);
    bool flags = false;
    for (const auto& t : agreements) {
        if (t.m_iState != 1) continue;
        // The question has a direction: does a send its map to b? For an agreement with first
        // party 2 and second party 5, (2, 5) reads the first flag and (5, 2) the second.
        if (t.m_iFirstParty == a && t.m_iSecondParty == b) flags = flags || t.m_bFirstMapCopy;
        if (t.m_iFirstParty == b && t.m_iSecondParty == a) flags = flags || t.m_bSecondMapCopy;
    }
    return flags;
}

int CPlayerRelations::GetNonAggressionPactEndTurn(int a, int b) const {
    if (!m_pWorld) return 0;
    std::vector<CTradeAgreementFacts> agreements;
    m_pWorld->GetTradeAgreementFacts(agreements);
    const int turn = m_pWorld->GetCurrentTurn();
    int endTurn = 0;
    for (const auto& t : agreements) {
        const bool pair = (t.m_iFirstParty == a && t.m_iSecondParty == b) ||
                          (t.m_iFirstParty == b && t.m_iSecondParty == a);
        // A pact must end after the current turn to count: on turn 12 an end turn of 12 is
        // skipped, while 13 is returned.
        if (t.m_iState == 4 && t.m_bNonAggression && pair && t.m_iPactEndTurn > turn) endTurn = t.m_iPactEndTurn;
    }
    return endTurn;
}

bool CPlayerRelations::HasOngoingTrade(int a, int b) const {
    if (!m_pWorld) return false;
    std::vector<CTradeAgreementFacts> agreements;
    m_pWorld->GetTradeAgreementFacts(agreements);
    for (const auto& t : agreements) {
        const bool pair = (t.m_iFirstParty == a && t.m_iSecondParty == b) ||
                          (t.m_iFirstParty == b && t.m_iSecondParty == a);
        // The pair matches in either order, so (a, b) and (b, a) give the same answer.
        if (t.m_iState == 4 && pair && t.m_bOngoingAmounts) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Saving

void CPlayerRelations::Serialize(CByteStream& stream) const {
    // Row and column 0 are not saved. The matrix part takes 4 + 100 x (1 + 4) = 504 bytes before
    // the team count.
    stream.WriteInt32(kSavedSide);
    for (int a = 1; a <= kSavedSide; ++a) {
        for (int b = 1; b <= kSavedSide; ++b) {
            stream.WriteByte(static_cast<uint8_t>(m_States.At(a, b)));
            stream.WriteFloat(m_Attitudes.At(a, b));
        }
    }
    stream.WriteInt32(static_cast<int32_t>(m_Teams.size()));
    for (const auto& team : m_Teams) team->Serialize(stream);
}

bool CPlayerRelations::Deserialize(CByteStream& stream) {
    // Marking the stream as well lets code further up notice the failure through HasOverrun.
    auto fail = [&stream]() {
        stream.SetOverrun();
        return false;
    };
    // Read everything aside first, so a bad block leaves the relations as they were.
    const int n = stream.GetInt32();
    // A smaller side is accepted: 6 fills players 1 to 6 and leaves the other cells as they were.
    // The upper bound also keeps the indices inside the local arrays.
    if (n < 0 || n > kSavedSide || stream.HasOverrun()) return fail();
    // Left uninitialised: only cells 1..n are filled, and the commit below reads just those.
    int states[kSize][kSize];
    float attitudes[kSize][kSize];
    for (int a = 1; a <= n; ++a) {
        for (int b = 1; b <= n; ++b) {
            // The byte is read back as signed, so a state of -1, written as 255, returns as -1.
            states[a][b] = static_cast<int8_t>(stream.GetByte());
            attitudes[a][b] = stream.GetFloat();
        }
    }
    // Limited by the data still there: 35 remaining bytes allow at most 3 teams.
    const int teamCount = stream.GetInt32();
    // The smallest team (the old form, empty texts and lists) takes 10 bytes.
    if (stream.HasOverrun() || teamCount < 0 || teamCount > stream.GetRemaining() / 10) return fail();
    std::vector<std::unique_ptr<CPlayerTeam>> teams;
    for (int i = 0; i < teamCount; ++i) {
        auto team = std::make_unique<CPlayerTeam>();
        if (!team->Deserialize(stream)) return fail();
        teams.push_back(std::move(team));
    }
    if (stream.HasOverrun()) return fail();

    for (int a = 1; a <= n; ++a) {
        for (int b = 1; b <= n; ++b) {
            m_States.At(a, b) = states[a][b];
            m_Attitudes.At(a, b) = attitudes[a][b];
        }
    }
    m_Teams = std::move(teams);
    // Has to follow the move, since it reads m_Teams. It settles cases where the loaded cells and
    // the loaded teams disagree.
    RecomputeTeammates();
    return true;
}
