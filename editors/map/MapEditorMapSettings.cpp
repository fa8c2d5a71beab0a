/*
 * Runs the settings dialog on the edited world, then brings the world and its screens into line
 * with the result. RunMapSettings fixes the order of the steps and reaches the editor, map window
 * and panels through IMapSettingsSteps, which CMapEditorMapSettingsSteps implements. The busy flag
 * covers the stretch that changes the world.
 */
#include "editors/map/MapEditorMapSettings.h"

#include <mutex>

#include "core/LanguageTable.h"
#include "editors/map/MapEditorPlayerTools.h"
#include "editors/map/MapEditorSettingsDialog.h"
#include "mapview/GLMapWindow2.h"
#include "platform/Mutex.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "toolkit/ProgressDialog.h"
#include "world/WorldBuildDesc.h"

namespace {

bool g_bMapSettingsBusy = false;

// Clears the busy flag however the operation leaves.
struct SMapSettingsBusy {
    SMapSettingsBusy() { g_bMapSettingsBusy = true; }
    ~SMapSettingsBusy() { g_bMapSettingsBusy = false; }
};

}  // namespace

bool IsMapEditorBusy() { return g_bMapSettingsBusy; }

SMapSettingsOutcome RunMapSettings(CWorldDesc& world, IMapSettingsSteps& steps) {
    SMapSettingsOutcome outcome;
    auto* settings = const_cast<CWorldBuildDesc*>(world.GetSettings());
    if (!settings) return outcome;
    // The dialog writes into this same record, so the old size and wrap flags must be copied
    // before it opens, or there would be nothing to compare with.
    const int oldWidth = settings->m_iWorldWidth, oldHeight = settings->m_iWorldHeight;
    const bool oldWrapX = settings->m_bWrapX, oldWrapY = settings->m_bWrapY;
    if (!steps.RunSettingsDialog()) return outcome;
    outcome.accepted = true;

    // Without a time-out: the map window only tries the lock and skips frames.
    std::lock_guard<qel::RecursiveMutex> lock(world.GetMutex());
    {
        // The inner block ends the busy state before the last panel updates, while the mutex stays
        // held until the return.
        SMapSettingsBusy busy;
        const bool scenario = settings->m_iMapKind == 2;
        steps.SetScenarioFlag(scenario);
        steps.RelayoutMapObjectTools();
        auto* server = dynamic_cast<CWorldDescServer*>(&world);
        if (server) server->SetDiscoveredMapCount(scenario ? settings->m_iPlayerCount : 0);

        const int newWidth = settings->m_iWorldWidth, newHeight = settings->m_iWorldHeight;
        // Going from 100 by 100 to 120 by 100, the record returns to 100 by 100 and ClipMap gets
        // 0, 0, 120, 100. This branch re-attaches too, so a wrap change made along with a resize
        // is covered.
        if ((newWidth != oldWidth || newHeight != oldHeight) && server) {
            CProgressDialog::Begin(GetLanguageText(908, L"Resizing Map"), true);
            // The dialog already stored the new size; the clip compares
            // against the record, so it takes the old size back first.
            settings->SetWorldSize(oldWidth, oldHeight);
            server->ClipMap(0, 0, newWidth, newHeight);
            // The map window learns the new size.
            steps.ReattachWorld();
            steps.UpdateUnitButton();
            CProgressDialog::End();
            outcome.resized = true;
            outcome.reattached = true;
        } else if (settings->m_bWrapX != oldWrapX || settings->m_bWrapY != oldWrapY) {
            steps.ReattachWorld();
            outcome.reattached = true;
        }
    }
    steps.SelectKind(settings->m_iMapKind == 2 ? 2 : 1);
    steps.UpdateStartLocationCount();
    return outcome;
}

bool CMapEditorMapSettingsSteps::RunSettingsDialog() {
    CMapEditorSettingsDialog dialog(m_pEditor, nullptr);
    return dialog.DoModal() == IDOK;
}

void CMapEditorMapSettingsSteps::SetScenarioFlag(bool scenario) {
    if (m_pEditor) m_pEditor->SetScenarioMode(scenario);
}

void CMapEditorMapSettingsSteps::ReattachWorld() {
    // The world comes from the editor state, not from RunMapSettings, so both pointers are needed;
    // if either is null nothing happens.
    if (!m_pMap || !m_pEditor) return;
    m_pMap->SetWorld(m_pEditor->GetWorldDesc());
    m_pMap->m_bFullRedrawRequest = true;
    m_pMap->Invalidate();
}

void CMapEditorMapSettingsSteps::SelectKind(int kind) {
    if (m_pPlayers) m_pPlayers->OnKindRadio(kind);
}
