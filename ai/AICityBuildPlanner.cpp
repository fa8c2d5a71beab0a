#include "ai/AICityBuildPlanner.h"

CAICityBuildPlanner::~CAICityBuildPlanner() = default;

void CAICityBuildPlanner::ResetBuildNeeds() {}
void CAICityBuildPlanner::PlanProduction() {}
float CAICityBuildPlanner::GetEnemyCloseness(const CAICity& city) const { (void)city; return 0.0f; }
CAIPlayer* CAICityBuildPlanner::GetPlayer() const { return nullptr; }
