#include "ai/AITacticalStrategy.h"

CAITacticalProject2Plan::CAITacticalProject2Plan(CAITacticalProject2* project, CAITacticalProject2Strategy* strategy,
                                                 int planKind)
    : m_pProject(project), m_pStrategy(strategy), m_nPlanKind(planKind), m_Participants(this) {
    for (const auto& [x, y] : {std::pair{0.0f, 1.0f}, {5.0f, 0.4f}, {10.0f, 0.15f}, {20.0f, 0.1f}, {50.0f, 0.05f},
                               {100.0f, 0.0f}})
        m_TimeCurve.SetPoint(x, y);
    m_Battle.m_fSide2Multiplier = 1.4f;
}

CAITacticalProject2Plan::~CAITacticalProject2Plan() { m_bBeingDestroyed = true; }

IAITacticalProject* CAITacticalProject2Plan::GetProject() const { return nullptr; }
void CAITacticalProject2Plan::CreateActionIdeas() {}
void CAITacticalProject2Plan::SelectParticipants() {}
bool CAITacticalProject2Plan::AddBestBuild() { return false; }
void CAITacticalProject2Plan::UpdateValue() {}
void CAITacticalProject2Plan::UpdateValueInFull() {}
void CAITacticalProject2Plan::RunBattle() {}
void CAITacticalProject2Plan::SynchroniseArrival() {}
void CAITacticalProject2Plan::CreateTaskForces() {}
int CAITacticalProject2Plan::CountParticipants() const { return 0; }
void CAITacticalProject2Plan::GetCityTimes(const CUnitTemplate*, std::vector<CCityAndTime>&) const {}
void CAITacticalProject2Plan::SaveValue() {}
void CAITacticalProject2Plan::RestoreValue() {}

CAITacticalProject2Strategy::CAITacticalProject2Strategy(CAITacticalProject2* project, int kind)
    : m_pProject(project), m_nKind(kind), m_BestCasePlan(project, this, IAIActionPlan::kBestCase),
      m_TaskForcePlan(project, this, IAIActionPlan::kTaskForce) {}

CAITacticalProject2Strategy::~CAITacticalProject2Strategy() = default;

bool CAITacticalProject2Strategy::IncludesLocalResistance() const { return m_nKind != 5; }
bool CAITacticalProject2Strategy::IncludesPathwayResistance() const { return m_nKind != 5; }
bool CAITacticalProject2Strategy::IncludesOnTheWay() const { return m_nKind == 0 || m_nKind == 3 || m_nKind == 6; }
bool CAITacticalProject2Strategy::IsAirOnly() const { return m_nKind == 2 || m_nKind == 4; }
void CAITacticalProject2Strategy::GetDesires(std::vector<CAIDesireSpatial*>&) const {}
bool CAITacticalProject2Strategy::IsViable() { return false; }
float CAITacticalProject2Strategy::GetBestCaseValue() { return 0.0f; }
void CAITacticalProject2Strategy::CreateTaskForcesAndPredefinedSteps() {}
