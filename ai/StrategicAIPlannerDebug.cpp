// The planner's pass as text for the debug log: the national scores and
// every matrix, row by row.
#include "ai/AICommonDataInterface.h"
#include "ai/AIEvaluation.h"
#include "ai/AIPlannerGame.h"
#include "ai/StrategicAIPlanner.h"
#include "core/Log.h"

namespace {

// The named cells are padded to six characters so that the columns of the relations table line up.
const wchar_t* RelationCell(int r) {
    switch (r) {
        case kRelationSelf: return L"  Self";
        case kRelationTeam: return L"  Team";
        case kRelationAlliance: return L"  Ally";
        case kRelationNeutral: return L"  Neut";
        case kRelationWar: return L"  War ";
        // An unlisted value adds nothing, not even blanks, so the later cells of that row move
        // left by one column.
        default: return L"";
    }
}

// A continued war is the plan by default, so it has no word of its own.
const wchar_t* PlanCell(int plan) {
    // The words differ in length, so the plan table has no fixed columns. A plan without a word
    // leaves no gap either, which means the position of a word in its row does not always give the
    // player number.
    switch (plan) {
        case kPlanNone: return L" None";
        case kPlanStartWar: return L" StartWar";
        case kPlanPlanWar: return L" PlanWar";
        case kPlanNeutral: return L" Neutral";
        case kPlanMakePeace: return L" MakePeace";
        case kPlanMaintainPeace: return L" MaintainPeace";
        default: return L"";
    }
}

// Prints row a, column b for players 1 to n without labels, so the player number is the position
// counted from one. Index 0 is left out.
void AppendMatrix(CString& out, const wchar_t* heading, const CPlayerMatrix<float>& m, int n) {
    out += heading;
    for (int a = 1; a <= n; ++a) {
        for (int b = 1; b <= n; ++b) out.AppendFormat(L"  %0.2f", static_cast<double>(m.Get(a, b)));
        out += L"\n";
    }
}

// Takes a callable instead of a container, so stored vectors and figures worked out on the spot
// share one loop. The callable receives player numbers from 1 to n, and each result gets its own
// line.
template <typename Value>
void AppendVector(CString& out, const wchar_t* heading, int n, Value value) {
    out += heading;
    for (int i = 1; i <= n; ++i) out.AppendFormat(L"  %0.2f\n", static_cast<double>(value(i)));
}

}  // namespace

CString CStrategicAIPlanner::GetNationalScoresText() const {
    CString out(L"\n");
    out.AppendFormat(L"AIPlayer = %d\n", m_iPlayer);
    out += L"CurrentScore\n";
    for (int i = 1; i <= m_n; ++i)
        out.AppendFormat(L"  Player: %d  PositionalScore: %0.2f\n", i, static_cast<double>(GetPositionalScore(i)));
    out.AppendFormat(L"  PercentageOfunownedCitRes %0.2f\n", static_cast<double>(GetPercentageOfUnownedCitRes()));
    out.AppendFormat(L"  Strategy_CaptureUnownedCitRes01 %0.2f\n", static_cast<double>(Strategy_CaptureUnownedCitRes01));
    out.AppendFormat(L"  Strategy_CombatOrPlanForCombat01 %0.2f\n",
                     static_cast<double>(Strategy_CombatOrPlanForCombat01));
    for (int i = 1; i <= m_n; ++i) {
        // The summary can be null. Its four figures then print as 0.00, so a row of zeros may mean
        // either no summary or no production. Accessibility comes from the planner itself and is
        // printed in both cases.
        const CAINationalSummary* s = m_Data.GetNationalSummary(i);
        out.AppendFormat(L"NationalSummary %d\n", i);
        out.AppendFormat(L"  UnitProductionValue %0.2f\n", s ? static_cast<double>(s->GetUnitProductionValue()) : 0.0);
        out.AppendFormat(L"  CityProduction      %0.2f\n", s ? static_cast<double>(s->GetCityProduction()) : 0.0);
        out.AppendFormat(L"  ResourceProduction  %0.2f\n", s ? static_cast<double>(s->GetResourceProduction()) : 0.0);
        out.AppendFormat(L"  MaintenanceCosts    %0.2f\n", s ? static_cast<double>(s->m_fMaintenanceCosts) : 0.0);
        out += L"  Accessibility\n";
        // Unlike the other loops this one starts at index 0, and it skips the player's own entry.
        // With three players, the block for player 2 lists 0, 1 and 3.
        for (int j = 0; j <= m_n; ++j)
            if (j != i) out.AppendFormat(L"    Player %d: %0.2f\n", j, static_cast<double>(GetAccessibility(i, j)));
    }
    return out;
}

// Prints the stored matrices as they stand at the call and changes nothing. The war desires appear
// in the order raw, normalized, final, so one pair can be followed through the three tables by its
// row and column.
CString CStrategicAIPlanner::GetMatricesText() const {
    const int n = m_n;
    CString out;
    out.AppendFormat(L"Player %d\n", m_iPlayer);
    AppendMatrix(out, L"Feelings\n", Feelings, n);
    out += L"Foreign Relations\n";
    for (int a = 1; a <= n; ++a) {
        for (int b = 1; b <= n; ++b) out += RelationCell(ForeignRelations.Get(a, b));
        out += L"\n";
    }
    AppendVector(out, L"Power\n", n, [this](int i) { return GetPower(i); });
    AppendMatrix(out, L"PlayerRelationsMatrix\n", PlayerRelationsMatrix, n);
    AppendMatrix(out, L"PlayerPowerAllocationMatrix\n", PlayerPowerAllocationMatrix, n);
    // This balance is worked out here and not read from a stored vector. A player with power 120
    // and 150 against it prints as -30.00.
    AppendVector(out, L"SATEMatrixPlayerPowerBalance\n", n, [this](int j) { return GetPower(j) - GetPowerAgainst(j); });
    AppendVector(out, L"ExpectedConquest\n", n, [this](int i) { return ExpectedConquest.Get(i); });
    AppendVector(out, L"ExpectedUnownedExpansion01\n", n, [this](int i) { return ExpectedUnownedExpansion01.Get(i); });
    AppendVector(out, L"SATGlobalPower\n", n, [this](int i) { return SATGlobalPower.Get(i); });
    AppendVector(out, L"ConcernThatPlayerIsTooPowerful\n", n,
                 [this](int i) { return GetConcernThatPlayerIsTooPowerful(i); });
    AppendVector(out, L"GeneralWarDesire\n", n, [this](int i) { return GeneralWarDesire.Get(i); });
    AppendMatrix(out, L"RawWarDesire\n", RawWarDesire, n);
    AppendMatrix(out, L"NormalizedWarDesire\n", NormalizedWarDesire, n);
    AppendMatrix(out, L"FinalWarDesire\n", FinalWarDesire, n);
    out += L"TopTarget()\n";
    for (int i = 1; i <= n; ++i) {
        // Set to zero first, so the line has a defined figure even if the call leaves it
        // unwritten.
        float desire = 0.0f;
        int target = GetTopTarget(i, &desire);
        out.AppendFormat(L"  Player %d wants to attack Player %d %0.2f\n", i, target, static_cast<double>(desire));
    }
    AppendMatrix(out, L"PursueFriendlyRelations\n", PursueFriendlyRelations, n);
    out += L"RelationsPlan\n";
    for (int a = 1; a <= n; ++a) {
        for (int b = 1; b <= n; ++b) out += PlanCell(RelationsPlan.Get(a, b));
        out += L"\n";
    }
    return out;
}

// Writes a heading with player and turn, then the two texts as separate log entries, so the
// heading tells which pass they belong to.
void CStrategicAIPlanner::WriteDebugTexts() const {
    if (!IsCheckpointLogOn()) return;  // the texts are long: build them only for a reader
    DebugLog(FormatString(L"StrategicAI - Player = %d, Turn %d", m_iPlayer, m_Game.GetCurrentTurn()));
    DebugLog(GetNationalScoresText());
    DebugLog(GetMatricesText());
}
