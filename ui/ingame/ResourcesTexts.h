// The texts and figures of the resources report that need no window: titles,
// icons, the description with its effect lines, and the oil and land-food
// balances of the refinery and farm rows.
#pragma once

#include "platform/String.h"

// What the description reads of the national record.
struct SResourceFigures {
    float excessThreshold = 0.0f;
    CString status;
    float moneyProduction = 1.0f;
    float oilProduction = 1.0f;
    float oilMovement = 1.0f;
    float airLaunch = 1.0f;
    float foodGrowth = 1.0f;
    float foodProduction = 1.0f;
};

// "Money", "Iron", "Food" or "Oil" through the text table; other names as they are.
CString ResourceTitle(const CString& resource);
// The header picture's file; null for an unknown resource.
const wchar_t* ResourceIcon(const CString& resource);
// The description label's text (empty for an unknown resource).
CString ResourceDescription(const CString& resource, const SResourceFigures& figures);

// Oil fields give refineries up to their capacity: refined = min(fields,
// capacity), and each refinery's row shows share x its own capacity.
struct SRefineryBalance {
    double refined = 0.0;
    double share = 0.0;
};
SRefineryBalance ComputeRefineryBalance(double fields, double capacity);
// The share of each farm building's capacity the land food fills.
double LandFoodShare(double land, double capacity);
