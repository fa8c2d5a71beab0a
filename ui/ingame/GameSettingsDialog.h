// CGameSettingsDialog: the settings of the game being played, shown (not
// edited) in the new-game screen's map settings panel. The panel belongs to
// the game-setup library, which installs its maker; until then the dialog
// shows an empty frame.
#pragma once

#include <functional>
#include <memory>

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CWorldBuildDesc;

// The map settings panel as the dialog holds it.
class IMapSettingsPanel {
public:
    virtual ~IMapSettingsPanel() = default;
    virtual CWnd* GetWnd() = 0;
    // Mode 3 shows the settings of a running game.
    virtual void SetMode(int mode) = 0;
    virtual void SetSettings(const CWorldBuildDesc& settings) = 0;
    virtual void CreateControls() = 0;
};

using MapSettingsPanelMaker = std::function<std::unique_ptr<IMapSettingsPanel>(CWnd* parent, const CRect& rect)>;
// An empty maker uninstalls.
void SetMapSettingsPanelMaker(MapSettingsPanelMaker maker);

class CGameSettingsDialog : public CCustomDialog {
public:
    static constexpr int kRunningGameMode = 3;

    explicit CGameSettingsDialog(CWnd* parent = nullptr);
    ~CGameSettingsDialog() override;

    // The record shown; kept by the caller while the dialog is open.
    void SetSettings(const CWorldBuildDesc* settings) { m_pSettings = settings; }
    BOOL OnInitDialog() override;

    IMapSettingsPanel* GetPanel() const { return m_pPanel.get(); }
    CGeneralWindow& GetContainer() { return m_wndContainer; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    const CWorldBuildDesc* m_pSettings = nullptr;
    CMaskedBitmap m_bmpIcon;
    CGeneralWindow m_wndContainer;
    std::unique_ptr<IMapSettingsPanel> m_pPanel;
};
