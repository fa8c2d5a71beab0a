// CMapEditorToolsWindow: the narrow window at the left of the map editor. A
// strip of file and help buttons, the tool-set button and the panel of the
// chosen tool set; it receives the map's pointer and key input from the
// editor screen and applies the current tool to the edited world, saves and
// loads maps and scenarios, and drives the colouring brush on a 100 ms timer.
// The tool actions live in MapEditorMapMouse.cpp.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "editors/map/MapEditorToolState.h"
#include "toolkit/GeneralWindow.h"

class CBCButton;
class CBCStatic2;
class CGeneralSubWindow;
class CGLMapWindow2;
class CMapEditorAppState;
class CMapEditorGeographyTools;
class CMapEditorLabelTools;
class CMapEditorMapObjectTools;
class CMapEditorPlayerTools;
class CMaskedBitmap;
class CPoiObject;
class CWorldDesc;
class CWorldDescServer;
class IWorldPoi;

class CMapEditorToolsWindow : public CGeneralWindow {
public:
    static constexpr UINT kColouringTimer = 1032;
    static constexpr UINT kColouringTickMs = 100;

    // The screen may be null (tests drive the window over a world alone).
    CMapEditorToolsWindow(CMapEditorAppState* editor, CWorldDescServer* world, CGLMapWindow2* map);
    ~CMapEditorToolsWindow() override;

    // Creation: the strip, the panels and the timer.
    BOOL Create(const CRect& rect, CWnd* parent) override;
    BOOL OnCreated() override;

    // Entry points of the editor screen (world units).
    void OnMapLButtonDown(float x, float y);
    // leftDown: the left button is held.
    void OnMapMouseMove(bool leftDown, float x, float y);
    void OnMapLButtonUp(float x, float y);
    void OnMapKeyDown(UINT key);
    void EditMapObject(IWorldPoi& object);
    void RelayoutMapObjectTools();

    // The tool steps (MapEditorMapMouse.cpp).
    void PaintColouring(float x, float y);
    void RemoveRoadNodesNear(float x, float y, float radius);
    void RemoveRoadNodesOnWater(float x, float y, float radius);
    void AddMountainAt(float x, float y);
    void RemoveMountainsNear(float x, float y);
    void AddBorderPoint(float x, float y);
    void RecolourBorderPoints(float x, float y);
    void RemoveBorderPoints(float x, float y);
    void MarkDiscoveredArea(float x, float y);
    void ClearDiscoveredArea(float x, float y);
    bool CanPlaceObjectAt(IWorldPoi& object, float x, float y) const;
    // Every selected object removed, then the selection buttons.
    void DeleteSelectedObjects();

    // Tool state
    CMapEditorToolState& GetToolState() { return m_ToolState; }
    // Sets the mode (and tells the screen, which lays roads in mode 4).
    void SetToolMode(int mode);
    // Pushes the brush and overlay fields to the screen's drawing.
    void SyncScreen();
    // The border colour of the geography panel (0..1).
    float m_fBorderRed = 0.0f, m_fBorderGreen = 0.0f, m_fBorderBlue = 0.0f;

    // Save Map and Load Map (commands 8088, 8087). The path forms save or load
    // that file without the file dialog; both tell the user of a failure.
    void OnSaveMap();
    void OnLoadMap();
    bool SaveMapTo(const CString& path);
    bool LoadMapFrom(const CString& path);

    // Map Settings (8081) and the Map/Scenario panel's Map Details/Players:
    // the hook when one is installed, else the settings dialog and the steps
    // over this window's panels.
    void OnMapSettings();

    // Hooks the program installs: the city/resource/airfield dialogs, the
    // overlay picture's file dialog, the map settings and the balance report.
    std::function<void(IWorldPoi& object)> m_EditObjectDialog;
    std::function<bool(CString& path)> m_ChooseOverlayFile;
    std::function<void()> m_MapSettings;
    std::function<void()> m_CityResourceBalance;

    // Parts (null before Create).
    CMapEditorGeographyTools* GetGeographyTools() const { return m_pGeography.get(); }
    CMapEditorLabelTools* GetLabelTools() const { return m_pLabels.get(); }
    CMapEditorMapObjectTools* GetMapObjectTools() const { return m_pMapObjects.get(); }
    CMapEditorPlayerTools* GetPlayerTools() const { return m_pPlayers.get(); }
    CGeneralSubWindow* GetAnalysisPanel() const { return m_pAnalysis.get(); }
    CBCButton* GetToolSetButton() const { return m_pToolSetButton.get(); }
    CWorldDescServer* GetWorld() const { return m_pWorld; }
    CGLMapWindow2* GetMapWindow() const { return m_pMapWindow; }
    CMapEditorAppState* GetEditor() const { return m_pEditor; }
    // The objects the rubber band marks now (ids).
    const std::set<int>& GetBandMarks() const { return m_BandMarks; }
    // The label being moved by the Edit Label tool, or null.
    float GetLastPointerX() const { return m_fLastX; }
    float GetLastPointerY() const { return m_fLastY; }
    bool IsStroking() const { return m_bStroke; }

    // Switches the tool set by its key ("Geography", "Map Objects", ...) as
    // the popup's answer does.
    void ChooseToolSet(const CString& key);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void CreateStrip();
    void OnToolSetButton();
    void OnUserManual();
    // Steps shared by the pointer handlers.
    void RunTerrainBrush(float x, float y);
    void RunPlacement(float x, float y);
    void RunUnitPlacement(float x, float y);
    void RunSelectClick(float x, float y);
    void RunBandDrag(float x, float y);
    void CommitBand();
    void RunDragMove(float x, float y);
    void RunBorderDrag(float x, float y);
    void RunNewLabel(float x, float y);
    void RunEditLabelClick(float x, float y);
    void AddReinforcementPoint(float x, float y);
    // After an edit: the cells refreshed (server world only), the world marked
    // changed and the region redrawn.
    void RefreshCells(int x0, int x1, int y0, int y1);
    void MarkChanged();
    void Redraw(float x0, float x1, float y0, float y1);
    void RemoveObjectsOnWrongTerrain();
    void FailureSound();
    bool IsPointerInsideMap() const;
    void RepaintUnitBar();

    CMapEditorAppState* m_pEditor;  // not owned
    CWorldDescServer* m_pWorld;     // not owned
    CGLMapWindow2* m_pMapWindow;    // not owned
    CMapEditorToolState m_ToolState;

    std::unique_ptr<CGeneralSubWindow> m_pStrip;
    std::unique_ptr<CBCStatic2> m_pRule;
    std::vector<std::unique_ptr<CBCButton>> m_StripButtons;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    std::unique_ptr<CBCButton> m_pToolSetButton;
    std::unique_ptr<CBCButton> m_pBalanceButton;
    std::unique_ptr<CMapEditorGeographyTools> m_pGeography;
    std::unique_ptr<CMapEditorLabelTools> m_pLabels;
    std::unique_ptr<CMapEditorMapObjectTools> m_pMapObjects;
    std::unique_ptr<CMapEditorPlayerTools> m_pPlayers;
    std::unique_ptr<CGeneralSubWindow> m_pAnalysis;

    float m_fLastX = 0.0f, m_fLastY = 0.0f;  // the pointer, brought into the map
    bool m_bPointerSeen = false;
    bool m_bStroke = false;                   // the left button is down on the map
    bool m_bInMove = false;                   // a move step is running
    int m_nDraggedId = 0;                     // the dragged object
    float m_fDragX = 0.0f, m_fDragY = 0.0f;
    float m_fBrushX = 0.0f, m_fBrushY = 0.0f;  // the terrain brush's last stamp
    float m_fBandX = 0.0f, m_fBandY = 0.0f;   // where the rubber band began
    std::set<int> m_BandMarks;
    float m_fBorderX = 0.0f, m_fBorderY = 0.0f;  // the last border point
    CString m_strCurrentPath;                 // the file saved or loaded last
};
