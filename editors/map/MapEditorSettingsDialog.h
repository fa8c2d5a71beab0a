// CMapEditorSettingsDialog ("Map Settings"): the edited world's settings
// record through the game-settings panel in its map-editor mode.
#pragma once

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "ui/setup/MapSettingsWindow.h"

class CMapEditorAppState;

class CMapEditorSettingsDialog : public CCustomDialog {
public:
    static constexpr int kMapMode = 6, kScenarioMode = 7;

    // The state is not owned; null edits the common state's server world.
    explicit CMapEditorSettingsDialog(CMapEditorAppState* state, CWnd* parent = nullptr);
    ~CMapEditorSettingsDialog() override;
    BOOL OnInitDialog() override;
    // Writes the panel back; a scenario's players' flags are read again.
    void OnOK() override;

    CMapSettingsWindow& GetPanel() { return m_Panel; }

private:
    CMapEditorAppState* m_pState;
    CGeneralWindow m_wndFrame;
    CMapSettingsWindow m_Panel;
};
