// Where a computer player's transports can come from this turn: its own
// ships and transport aircraft, and the cities that could build them. The
// brain merges their reach into one map per transport type, from which a
// land unit's time across the sea is estimated.
#pragma once

#include "ai/AIBrainMembers.h"

class CRegionPathwaySet;

class CAITransportSources : public IAITransportSources {
public:
    void SetBrain(CAIBrain* brain) override { m_pBrain = brain; }
    std::vector<const CUnitTemplate*> GetBuildableOrFieldedUnitTypes() const override;
    std::vector<CAIPathwayTable> GetUnitTables(const CUnitTemplate* type) const override;
    std::vector<CityTable> GetCityTables(const CUnitTemplate* type) const override;

    // A multi-region pathway set as a table: one entry per point index.
    static CAIPathwayTable ToTable(const CRegionPathwaySet& set);

private:
    CAIBrain* m_pBrain = nullptr;
};
