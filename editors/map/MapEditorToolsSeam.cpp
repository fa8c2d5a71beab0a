/*
 * Connects the editor screen to its tools window. The installed maker builds a panel that owns the
 * window, binds the hooks to that window, creates it and returns the panel as IMapEditorTools,
 * through which the screen's pointer, key and refresh calls are passed on. A file-wide pointer
 * follows the panel built last, until that panel is destroyed.
 */
#include "editors/map/MapEditorToolsSeam.h"

#include <memory>

#include "editors/map/MapEditorGeography.h"
#include "editors/map/MapEditorMapObject.h"
#include "editors/map/MapEditorTools.h"
#include "server/WorldDescServer.h"
#include "states/EditorSeams.h"
#include "states/MapEditorAppState.h"

namespace {

CMapEditorToolsWindow* g_pOpenMapEditorTools = nullptr;

// The screen's view of the tools window.
class CMapEditorToolsPanel : public IMapEditorTools {
public:
    CMapEditorToolsPanel(CMapEditorAppState& editor, CWorldDescServer* world, CGLMapWindow2* map)
        : m_Window(&editor, world, map) {
        g_pOpenMapEditorTools = &m_Window;
    }
    ~CMapEditorToolsPanel() override {
        // If a new panel is built before the old one goes, the pointer already names the new
        // window and must survive this destructor.
        if (g_pOpenMapEditorTools == &m_Window) g_pOpenMapEditorTools = nullptr;
    }
    CMapEditorToolsWindow& Window() { return m_Window; }

    CWnd* GetWnd() override { return &m_Window; }
    void OnMapLButtonDown(float x, float y) override { m_Window.OnMapLButtonDown(x, y); }
    void OnMapMouseMove(bool leftDown, float x, float y) override { m_Window.OnMapMouseMove(leftDown, x, y); }
    void OnMapLButtonUp(float x, float y) override { m_Window.OnMapLButtonUp(x, y); }
    void OnMapKeyDown(unsigned key) override { m_Window.OnMapKeyDown(key); }
    void EditMapObject(IWorldPoi& object) override { m_Window.EditMapObject(object); }
    void DeleteSelectedMapObject() override {
        if (CMapEditorMapObjectTools* objects = m_Window.GetMapObjectTools()) objects->OnDelete();
    }
    void RefreshMapObjectLists() override {
        // The panel object can exist without a window handle, so both are tested before its
        // buttons are touched.
        if (CMapEditorMapObjectTools* objects = m_Window.GetMapObjectTools(); objects && objects->m_hWnd)
            objects->UpdateSelectionButtons();
    }
    void RefreshGeography() override {
        if (CMapEditorGeographyTools* geography = m_Window.GetGeographyTools(); geography && geography->m_hWnd)
            geography->Refresh();
        // Runs even when there is no geography panel to refresh.
        m_Window.RelayoutMapObjectTools();
    }

private:
    CMapEditorToolsWindow m_Window;
};

}  // namespace

CMapEditorToolsWindow* GetOpenMapEditorTools() { return g_pOpenMapEditorTools; }

void InstallMapEditorTools(SMapEditorToolsHooks hooks) {
    // The hooks are captured by value because the maker runs long after this function has
    // returned.
    SetMapEditorToolsMaker([hooks](CMapEditorAppState& editor, CWorldDesc& world, CGLMapWindow2* map, CWnd* parent,
                                   const CRect& rect) -> std::unique_ptr<IMapEditorTools> {
        // The cast gives null when the world is not a server world, and the window is then built
        // with a null world.
        auto panel = std::make_unique<CMapEditorToolsPanel>(editor, dynamic_cast<CWorldDescServer*>(&world), map);
        CMapEditorToolsWindow& window = panel->Window();
        // An empty hook is not wrapped: the wrapper would look installed to the window and throw
        // when called. Capturing the window by reference works because it lives inside the
        // heap-allocated panel, which stays put when the unique_ptr is returned, and the window
        // itself holds the lambda.
        if (hooks.editObject) window.m_EditObjectDialog = [&window, f = hooks.editObject](IWorldPoi& o) { f(window, o); };
        if (hooks.chooseOverlayFile)
            window.m_ChooseOverlayFile = [&window, f = hooks.chooseOverlayFile](CString& p) { return f(window, p); };
        if (hooks.mapSettings) window.m_MapSettings = [&window, f = hooks.mapSettings] { f(window); };
        if (hooks.cityResourceBalance)
            window.m_CityResourceBalance = [&window, f = hooks.cityResourceBalance] { f(window); };
        window.Create(rect, parent);  // (x, y, width, height), as the screen lays it out
        return panel;
    });
}
