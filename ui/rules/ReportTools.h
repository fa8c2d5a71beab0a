// The rules tools the reports panel opens, installed by the program.
#pragma once

#include "ui/ingame/ReportSeams.h"

class CReportTools : public IReportTools {
public:
    void RunUnitCombatSimulator() override;
    void RunUnitAnalysis(const SUnitAnalysisPreset* preset) override;
};
