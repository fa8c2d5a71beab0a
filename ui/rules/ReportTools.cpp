/*
 * Runs the combat simulator and the unit analysis as modal dialogs, copying a preset into the
 * analysis before it opens.
 */
#include "ui/rules/ReportTools.h"

#include "ui/rules/UnitCombatSandboxDialog.h"
#include "ui/rules/UnitsetAnalysisDialog.h"

void CReportTools::RunUnitCombatSimulator() {
    CUnitCombatSandboxDialog dialog(nullptr);
    dialog.DoModal();
}

void CReportTools::RunUnitAnalysis(const SUnitAnalysisPreset* preset) {
    CUnitsetAnalysisDialog dialog(nullptr);
    if (preset && preset->m_pUnitX) {
        dialog.SetUnitX(preset->m_pUnitX);
        dialog.m_nSituation = preset->m_bOwnUnit ? 1 : 0;
        // Entrenchment and the landed or docked state are copied only when the preset's unit is
        // not an own one.
        if (!preset->m_bOwnUnit) {
            dialog.m_bXEntrenched = preset->m_bEntrenched;
            dialog.m_bXLandedOrDocked = preset->m_bLandedOrDocked;
        }
        dialog.m_nXTerrain = preset->m_nTerrain;
    }
    dialog.DoModal();
}
