// What the game screen's reports panel opens from the rules tools: the unit
// combat simulator (command 8786) and Unit Analysis (command 8529). The
// program installs the tools; until then the commands do nothing.
#pragma once

class CUnitTemplate;

// Unit Analysis opened on one selected unit.
struct SUnitAnalysisPreset {
    const CUnitTemplate* m_pUnitX = nullptr;
    bool m_bOwnUnit = false;  // the viewing player's: X fights the others
    bool m_bEntrenched = false;
    bool m_bLandedOrDocked = false;
    int m_nTerrain = 5;
};

class IReportTools {
public:
    virtual ~IReportTools() = default;
    virtual void RunUnitCombatSimulator() = 0;
    // Null: no preset (not exactly one unit selected).
    virtual void RunUnitAnalysis(const SUnitAnalysisPreset* preset) = 0;
};

void SetReportTools(IReportTools* tools);
// Null while none is installed.
IReportTools* GetReportTools();
