// The texts and figures the city dialog shows about production: the title,
// turns and bonus of a build option row, the effects of an improvement row,
// the turns of a queue entry and the City Summary's production breakdown.
// They are estimates for the player; the turn processing decides.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

class CBuildOption;
class CBuildingDescription;
class CCity;
class CMaskedBitmap;
class CWorldDesc;

namespace citytexts {

// Titles of 136 px or more break before every "(".
constexpr int kTitleBreakWidth = 136;

// The option's display name, with money's " ($%1.1f / turn)" and an old item's " (OLD)".
CString OptionTitle(const CCity& city, const CBuildOption& option, bool old);
// "%0.1f Turns", "remaining/total Turns" for a half-built item not in the queue, "" for money.
CString OptionTurns(const CCity& city, const CBuildOption& option);
// The bonus against the population, empty within 1 %; its colour.
struct SBonus {
    CString text;
    COLORREF colour = 0;
};
SBonus OptionBonus(const CCity& city, const CBuildOption& option);

// One effect of an improvement row, with its status square (null for none).
struct SEffect {
    CString text;
    CMaskedBitmap* square = nullptr;
};
// The effects of building the improvement in the city, in order; world and
// player give the national food and oil figures (null world: none of those).
std::vector<SEffect> ImprovementEffects(const CCity& city, const CBuildingDescription& building,
                                        const CWorldDesc* world, int player);
CString JoinEffects(const std::vector<SEffect>& effects);

// The turns of queue entry i: "%0.1f Turns" or "%0.1f/%0.1f Turns"; empty for money.
CString QueueEntryTurns(const CCity& city, int index);

// One line of the City Summary breakdown, placed from the label's top left.
struct SSummaryLine {
    int x = 0, y = 0;
    CString text;
};
// The lines and the y below the last one.
std::vector<SSummaryLine> CitySummaryLines(const CCity& city, bool resources, float oilPerPopulation,
                                           float foodPerPopulation, int& bottom);

}  // namespace citytexts
