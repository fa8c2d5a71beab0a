/*
 * Edits a world's settings record through an embedded panel. OnInitDialog fills the panel from the
 * record and OnOK writes it back; each finds the record anew through SettingsOfState.
 */
#include "editors/map/MapEditorSettingsDialog.h"

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "world/WorldBuildDesc.h"

using namespace qel::editor;

namespace {

// The state's own world comes first, then the shared edited settings. The result may be null, so
// callers check it. The cast is needed because the world hands its settings out read-only.
CWorldBuildDesc* SettingsOfState(CMapEditorAppState* state) {
    CWorldDesc* world = state ? state->GetWorldDesc() : nullptr;
    if (world && world->GetSettings()) return const_cast<CWorldBuildDesc*>(world->GetSettings());
    return EditedSettings();
}

}  // namespace

CMapEditorSettingsDialog::CMapEditorSettingsDialog(CMapEditorAppState* state, CWnd* parent)
    : CCustomDialog(134, parent), m_pState(state) {}

CMapEditorSettingsDialog::~CMapEditorSettingsDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CMapEditorSettingsDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareEditorDialog(*this, GetLanguageText(902, L"Map Settings"), 452, 542);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_Panel.Create(CRect(2, 2, client.Width() - 51, client.Height() - 101), &m_wndFrame);
    const bool scenario = m_pState ? m_pState->IsScenarioMode() : false;
    m_Panel.m_nMode = scenario ? kScenarioMode : kMapMode;
    m_Panel.CreateControls();
    if (CWorldBuildDesc* settings = SettingsOfState(m_pState)) m_Panel.SetSettings(*settings);
    AddOKCancelButtons();
    return TRUE;
}

void CMapEditorSettingsDialog::OnOK() {
    if (CWorldBuildDesc* settings = SettingsOfState(m_pState)) {
        m_Panel.GetSettings(*settings);
        // Tested after the panel is written back, so the kind now in the record decides.
        if (settings->m_iMapKind == 2 && g_pCommonState) g_pCommonState->LoadPlayerFlags();
    }
    EndDialog(IDOK);
}
