// The rules tools the reports panel opens, installed by the program.
#pragma once

#include "states/ReportSeams.h"

class CReportTools : public IReportTools {
public:
    void RunUnitCombatSimulator() override;
    void RunUnitAnalysis(const SUnitAnalysisPreset* preset) override;
};
