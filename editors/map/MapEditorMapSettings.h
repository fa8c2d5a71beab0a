// The map editor's map-settings operation (the tools window's Map Settings
// button and the Map/Scenario panel's Map Details/Players): the settings
// dialog, then, under the world's mutex and the busy flag, the scenario
// flag, the discovered areas, a resize or re-attach, and the panels again.
#pragma once

#include <functional>

class CGLMapWindow2;
class CMapEditorAppState;
class CMapEditorPlayerTools;
class CWorldDesc;

// What the operation asks of the screens around the world.
class IMapSettingsSteps {
public:
    virtual ~IMapSettingsSteps() = default;
    // The settings dialog, modal; true when the user pressed OK.
    virtual bool RunSettingsDialog() = 0;
    // The tool state's scenario flag; the editor screen lays itself out again.
    virtual void SetScenarioFlag(bool scenario) = 0;
    // The map window takes the world again and redraws.
    virtual void ReattachWorld() = 0;
    // The Map/Scenario panel's Map (1) or Scenario (2) radio.
    virtual void SelectKind(int kind) = 0;
    // The map-object panel's parts.
    virtual void RelayoutMapObjectTools() {}
    virtual void UpdateUnitButton() {}
    virtual void UpdateStartLocationCount() {}
};

// What one run did.
struct SMapSettingsOutcome {
    bool accepted = false;    // the dialog's OK
    bool resized = false;     // the world took a new size, under the progress window
    bool reattached = false;  // the map window took the world again
};

SMapSettingsOutcome RunMapSettings(CWorldDesc& world, IMapSettingsSteps& steps);

// Set while a whole-map operation changes the edited world.
bool IsMapEditorBusy();

// The steps over the editor screen, its map window and the Map/Scenario
// panel. The map-object panel belongs to the tools window, which fills the
// three hooks when it hosts this.
class CMapEditorMapSettingsSteps : public IMapSettingsSteps {
public:
    CMapEditorMapSettingsSteps(CMapEditorAppState* editor, CGLMapWindow2* map, CMapEditorPlayerTools* players)
        : m_pEditor(editor), m_pMap(map), m_pPlayers(players) {}
    bool RunSettingsDialog() override;
    void SetScenarioFlag(bool scenario) override;
    void ReattachWorld() override;
    void SelectKind(int kind) override;
    void RelayoutMapObjectTools() override {
        if (m_OnRelayoutMapObjects) m_OnRelayoutMapObjects();
    }
    void UpdateUnitButton() override {
        if (m_OnUpdateUnitButton) m_OnUpdateUnitButton();
    }
    void UpdateStartLocationCount() override {
        if (m_OnUpdateStartLocations) m_OnUpdateStartLocations();
    }

    std::function<void()> m_OnRelayoutMapObjects, m_OnUpdateUnitButton, m_OnUpdateStartLocations;

private:
    CMapEditorAppState* m_pEditor;
    CGLMapWindow2* m_pMap;
    CMapEditorPlayerTools* m_pPlayers;
};
