/*
 * Builds a set of callbacks that each open one modal dialog with the tools window as its parent.
 * The map settings entry stays empty, so the installer skips it and the window runs its own steps.
 */
#include "editors/map/MapEditorToolsHooks.h"

#include "editors/map/CityResourceUnitBalanceDialog.h"
#include "editors/map/MapEditorAirfieldDialog.h"
#include "editors/map/MapEditorCityDialog.h"
#include "editors/map/MapEditorTools.h"
#include "editors/map/MapEditorToolsSeam.h"
#include "objects/Airfield.h"
#include "server/WorldDescServer.h"
#include "toolkit/FileDialog.h"

SMapEditorToolsHooks MakeMapEditorToolsHooks() {
    SMapEditorToolsHooks hooks;
    hooks.editObject = [](CMapEditorToolsWindow& tools, IWorldPoi& object) {
        // The object's kind picks the dialog, and other kinds open nothing. The airfield dialog
        // takes a CAirfield, so a failed cast opens nothing either.
        if (object.GetKind() == enumPoiAirfield) {
            if (auto* airfield = dynamic_cast<CAirfield*>(&object)) CMapEditorAirfieldDialog(airfield, &tools).DoModal();
        } else if (object.GetKind() == enumPoiCity || object.GetKind() == enumPoiResourceSource) {
            CMapEditorCityDialog(&object, &tools).DoModal();
        }
    };
    hooks.chooseOverlayFile = [](CMapEditorToolsWindow& tools, CString& path) {
        CFileDialog dialog(TRUE, L"png", nullptr, 0, L"*.png|*.png||", &tools);
        // On cancel the caller's path is left as it was.
        if (dialog.DoModal() != IDOK) return false;
        path = dialog.GetPathName();
        return true;
    };
    // The map settings are the tools window's own (its panels take part).
    hooks.cityResourceBalance = [](CMapEditorToolsWindow& tools) { CCityResourceUnitBalanceDialog(&tools).DoModal(); };
    return hooks;
}
