// IAICommonData: the per-turn data all computer players share (the national
// summaries and the world's production values). The AI common data rebuilds
// it once per turn and implements this; the planners only read it.
#pragma once

class CAINationalSummary;

class IAICommonData {
public:
    virtual ~IAICommonData() = default;
    // Null for a player without a summary.
    virtual const CAINationalSummary* GetNationalSummary(int player) const = 0;
    // Production points of every city plus the output of every resource site,
    // and the part of it no player owns.
    virtual float GetWorldProductionValue() const = 0;
    virtual float GetUnownedProductionValue() const = 0;
    // False while a rebuild runs.
    virtual bool IsReady() const = 0;
};
