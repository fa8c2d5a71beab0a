// CMapEditorAppState: the map and scenario editor. It owns an empty world made
// for editing, lends the main window's map window a frame with scroll buttons
// and bars, keeps a minimap and the editor's tool panels beside it, hands the
// map's input to the tools (laying roads itself in the road tool) and draws
// the tools' circles and a tracing image over the map.
#pragma once

#include <memory>
#include <vector>

#include "app/AppState.h"
#include "mapview/MapWindowSeams.h"
#include "platform/String.h"
#include "toolkit/GeneralWindow.h"

class CBCButton;
class CBCSuperScroll;
class CGLSprite;
class CMaskedBitmap;
class CMinimap;
class CWorldDescServer;
class IGameUnitBar;
class IMapEditorTools;
class IUnitBarHost;

class CMapEditorAppState : public CAppState, public IMapScreen {
public:
    static constexpr int kLeftColumn = 185;
    static constexpr int kSecondWidth = 240;
    static constexpr int kRoadToolMode = 4;
    static constexpr int kUnitDeleteToolMode = 9;

    CMapEditorAppState();
    ~CMapEditorAppState() override;

    // CAppState
    void Create() override;
    void OnSize(int width, int height) override;
    void OnCommand(int id) override;
    bool OnKeyDown(UINT virtualKey) override;
    CGLMapWindow2* GetMapWindow() override { return m_pMapWindow; }
    void DeselectAllObjects() override;
    void ClearSelectionList() override;
    CWorldDesc* GetWorldDesc() override;
    void DrawMapOverlay() override;

    // IMapScreen: client points of the map window, converted to world units.
    void OnMapMouseMove(bool leftDown, float pressX, float pressY, float x, float y) override;
    void OnMapLButtonDown(UINT flags, int x, int y) override;
    void OnMapLButtonUp(UINT flags, int x, int y) override;
    void OnMapDoubleClick(IWorldPoi& object) override;
    void OnMapKeyDown(UINT key) override;
    // A right click on the map: the object lists follow what it changed.
    void AfterMapOrders() override;

    // What the tools and loaders call
    // Stores the name; the caption becomes the product name and " - name.scen"
    // (or ".map").
    void SetMapName(const CString& name);
    const CString& GetMapName() const { return m_strMapName; }
    // The map's name list: the list when the name is empty, the name when the
    // list is; else the list as it is when it holds the name, or "name, list".
    void MergeIntoNameList(const CString& name, const CString& list);
    const CString& GetNameList() const { return m_strNameList; }
    void SetScenarioMode(bool scenario);
    bool IsScenarioMode() const { return m_bScenario; }
    void SetToolMode(int mode) { m_nToolMode = mode; }
    int GetToolMode() const { return m_nToolMode; }
    void SetBrushSize(int size) { m_nBrushSize = size; }
    int GetBrushSize() const { return m_nBrushSize; }
    // A map or scenario file was loaded into the edited world.
    void OnWorldLoaded();
    // The tracing image: a file to load at the next frame, its place and look.
    void SetTracingImage(const CString& file) { m_strTracingRequested = file; }
    void SetTracingPlacement(float left, float top, float scaleX, float scaleY, float opacity, bool show);

    // The road tool on a world point.
    void RunRoadTool(float x, float y);
    int GetSelectedRoadNode() const { return m_nSelectedRoadNode; }
    // The circle's radius around the mouse for the tool mode and brush size;
    // 0: none.
    static float GetToolCircleRadius(int toolMode, int brushSize);

    CWorldDescServer* GetEditedWorld() const { return m_pWorld; }
    CMinimap* GetMinimap() const { return m_pMinimap.get(); }
    IMapEditorTools* GetTools() const { return m_pTools.get(); }
    CGeneralWindow& GetMapFrame() { return m_wndMapFrame; }
    CWnd* GetUnitBarWnd() const;
    float GetMouseX() const { return m_fMouseX; }
    float GetMouseY() const { return m_fMouseY; }

private:
    class CEditorUnitBarHost;
    void CreateMapFrame();
    void Layout();
    void ScrollMap(float fx, float fy);
    void LeaveEditor();
    void DeleteSelectedUnits();
    // The road chunk of the cell of the point, made when missing; 0 off the map.
    int RoadNodeAt(float x, float y);
    void LayRoadChain(float fromX, float fromY, float toX, float toY);
    // The nearest city, airfield, resource site or fortification closer than
    // 15 units, else the nearest unit so close; false: none.
    bool FindSnapTarget(float x, float y, float& tx, float& ty) const;
    bool IsOnMap(float x, float y) const;
    void DrawTracingImage();

    CWorldDescServer* m_pWorld = nullptr;  // the common state's
    int m_nWidth = 0, m_nHeight = 0;
    CGeneralWindow m_wndMapFrame;
    std::vector<std::unique_ptr<CBCButton>> m_ScrollButtons;
    std::unique_ptr<CMaskedBitmap> m_pScrollPictures[4];
    std::unique_ptr<CBCSuperScroll> m_pVerticalScroll;
    std::unique_ptr<CBCSuperScroll> m_pHorizontalScroll;
    CGLMapWindow2* m_pMapWindow = nullptr;  // the main window's, borrowed
    std::unique_ptr<CMaskedBitmap> m_pMinimapPicture;
    std::unique_ptr<CMinimap> m_pMinimap;
    std::unique_ptr<IMapEditorTools> m_pTools;
    std::unique_ptr<IUnitBarHost> m_pUnitBarHost;
    std::unique_ptr<IGameUnitBar> m_pUnitBar;

    int m_nToolMode = 0;
    int m_nBrushSize = 5;
    int m_nToolValue1 = 4;
    int m_nToolValue2 = 0;
    float m_fMouseX = 0.0f, m_fMouseY = 0.0f;
    bool m_bMouseOnMap = false;
    int m_nSelectedRoadNode = 0;
    bool m_bScenario = false;
    CString m_strMapName;
    CString m_strCallerTitle;  // the main window's title before the editor, given back when it goes
    CString m_strNameList;

    CString m_strTracingRequested;
    CString m_strTracingLoaded;
    std::unique_ptr<CGLSprite> m_pTracingImage;
    int m_nTracingWidth = 256, m_nTracingHeight = 256;
    float m_fTracingLeft = 0.0f, m_fTracingTop = 0.0f;
    float m_fTracingScaleX = 1.0f, m_fTracingScaleY = 1.0f;
    float m_fTracingOpacity = 0.2f;
    bool m_bShowTracing = false;
};

extern CMapEditorAppState* g_pMapEditorAppState;
