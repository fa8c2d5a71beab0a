// The finders of land units and ships. Both plan every step over the AI
// regions and roads with the step's pathway set; the ground finder marks the
// steps that need a transport, the sea finder chooses where its ship picks
// passengers up and sets them down.
#pragma once

#include "ai/AIUnitPathway.h"

class CAIGroundUnitPathwayFinder : public CAIUnitPathwayFinder {
public:
    explicit CAIGroundUnitPathwayFinder(CAIUnit& unit) : CAIUnitPathwayFinder(unit) {}
    // A land unit carries no one.
    bool PlanTransportStep(Step&) override { return false; }
    void BuildStepPaths() override;
    void CalculateResult() override;
    // Each step starts at the previous step's target, the first at the unit.
    void RefreshStepStarts();

private:
    // The step's transport plans its pickup and drop-off again.
    void RefreshTransport(Step& step);
};

class CAISeaUnitPathwayFinder : public CAIUnitPathwayFinder {
public:
    explicit CAISeaUnitPathwayFinder(CAIUnit& unit) : CAIUnitPathwayFinder(unit) {}
    bool PlanTransportStep(Step& step) override;
    void BuildStepPaths() override;
    void CalculateResult() override;
    // Starts chained again and distances along each step's pathway set.
    void RefreshSeaSteps();

private:
    bool PlanPickup(Step& pickup);
    bool PlanDropOff(Step& dropOff);
    // No city region of another player.
    bool IsRegionAllowed(const CPathfinderPoint* point) const;
    // Walks a passenger's way back from the winning item into a leg; the
    // first land, city or road point met is the landing point.
    CPathfinderPoint* RebuildLeg(Step& passenger, const CRegionPathwayItem& winner, bool leg1);
    // The transport step's target at the water side of the landing point.
    void SetMeetingTarget(Step& step, int water, const CPathfinderPoint* landing);
    // The ship's set before the step: the previous step's pathway set, or the ship's reach map.
    const CRegionPathwaySet& ShipSetBefore(Step& step);
};
