// CMapEditorPlayerTools: the map editor's Map/Scenario panel. It switches the
// edited file between a map and a scenario, opens the map settings and clip
// dialogs and, for a scenario, the dialogs that set up its players, puts
// militia into unowned cities, and shows the map as one player sees it with
// the controls that paint that player's discovered area.
#pragma once

#include <functional>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"

class CGLMapWindow2;
class CMapEditorAppState;
class CWorldDesc;
class CWorldDescServer;

class CMapEditorPlayerTools : public CGeneralSubWindow {
public:
    static constexpr UINT kMapRadio = 8843, kScenarioRadio = 8844, kMapDetails = 8845, kClipMap = 8904,
                          kPopups = 8980, kRelations = 8141, kTeams = 8534, kRestrictions = 8798,
                          kFreeTechnology = 8531, kStartingResources = 8703, kCreateMilitia = 8575, kViewAs = 8168,
                          kMarkDiscovered = 8573, kClearDiscovered = 8574, kAddAll = 8901, kRemoveAll = 8902;
    static constexpr int kMarkToolMode = 20, kClearToolMode = 21;

    CMapEditorPlayerTools();
    ~CMapEditorPlayerTools() override;

    // Set before Create; not owned.
    CWorldDesc* m_pWorld = nullptr;
    CGLMapWindow2* m_pMapWindow = nullptr;
    CMapEditorAppState* m_pEditor = nullptr;  // the tool state and the screen's layout
    // The map-settings operation (Map Details/Players); the tools window
    // gives its own, else the panel runs it over the editor screen.
    std::function<void()> m_OnMapSettings;
    // The host's tool switch ("+" and "-"), else the editor screen's; the
    // host told of a new kind (1 map, 2 scenario).
    std::function<void(int mode)> m_OnToolMode;
    std::function<void(int kind)> m_OnKindChanged;

    BOOL OnCreated() override;
    // The Map/Scenario set was chosen or left.
    void OnShow();
    void OnHide();
    // The dynamic captions and the discovered-area controls.
    void Refresh() override;
    // The Map (1) or Scenario (2) radio.
    void OnKindRadio(int kind);
    void UpdateKindButtons();
    void OnMapDetails();
    void OnClipMap();
    void OnCreateMilitia();
    void OnViewAsButton();
    LRESULT OnPopupNotify(WPARAM notifyId);
    int GetKindMode() const { return m_nKindMode; }

    CBCButton& Button(UINT id);
    CBCStatic2& DiscoveredLabel() { return m_lblDiscovered; }

protected:
    void OnChildCommand(UINT id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct SButtonLayout;
    static const SButtonLayout kButtons[];
    CWorldDescServer* ServerWorld() const;
    void FillDiscoveredArea(bool discovered);
    void SetToolMode(int mode);
    void RebuildVisibility();
    void ShowDiscoveredControls(bool show);

    int m_nKindMode = 0;  // 1 map, 2 scenario; 0 until synchronised
    CMaskedBitmap m_bmpWide, m_bmpRadioOn, m_bmpRadioOff;
    CBCButton m_Buttons[16];
    CBCStatic2 m_lblDiscovered;
};
