// The research curve: research points per turn for a nation's research
// spending level, scaled by the game settings' research rate, and its inverse.
#pragma once

// The research spending levels a nation may choose; anything else came from
// a damaged or forged record.
constexpr int kMinResearchLevel = 0;
constexpr int kMaxResearchLevel = 999;
constexpr bool IsValidResearchLevel(int level) { return level >= kMinResearchLevel && level <= kMaxResearchLevel; }

// Points per turn at a spending level (flat beyond the curve's ends), times
// the settings' research rate when a settings record exists.
float ComputeResearchPoints(int level);
// The smallest level 0..99 whose points reach the given points; 100 when none does.
int GetResearchLevelForPoints(float points);
