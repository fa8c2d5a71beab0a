// Gives the map editor screen its tools window: installs the maker of the
// screen's tool panels (the program calls it once at start-up).
#pragma once

class CMapEditorToolsWindow;
class IWorldPoi;

#include <functional>

// Installs the maker; the hooks, when given, go to every tools window made:
// the city/resource/airfield dialogs and the overlay picture's file dialog
// (both from the editor dialogs), and the map settings.
struct SMapEditorToolsHooks {
    std::function<void(CMapEditorToolsWindow& tools, IWorldPoi& object)> editObject;
    std::function<bool(CMapEditorToolsWindow& tools, class CString& path)> chooseOverlayFile;
    std::function<void(CMapEditorToolsWindow& tools)> mapSettings;
    std::function<void(CMapEditorToolsWindow& tools)> cityResourceBalance;
};
void InstallMapEditorTools(SMapEditorToolsHooks hooks = {});
// The tools window of the editor screen now open, or null.
CMapEditorToolsWindow* GetOpenMapEditorTools();
