// The editors' panels, made by the editor library above the screens: the map
// editor's tool panels and the unit-image editor's panel. The program installs
// the makers; until then the map editor runs without tools and the image
// editor shows the chosen set in a plain stand-in panel.
#pragma once

#include <functional>
#include <memory>

class CGLMapWindow2;
class CMapEditorAppState;
class CUnitTemplateImage;
class CWnd;
class CWorldDesc;
class IWorldPoi;
struct CRect;

// The map editor's tool panels. Points are world units.
class IMapEditorTools {
public:
    virtual ~IMapEditorTools() = default;
    virtual CWnd* GetWnd() = 0;
    // The map window's input outside the road tool.
    virtual void OnMapLButtonDown(float x, float y) = 0;
    virtual void OnMapMouseMove(bool leftDown, float x, float y) = 0;
    virtual void OnMapLButtonUp(float x, float y) = 0;
    // The map window's key path (the Delete key in the select tool).
    virtual void OnMapKeyDown(unsigned key) { (void)key; }
    // The city or airfield double-clicked on the map.
    virtual void EditMapObject(IWorldPoi& object) = 0;
    // The map-object tools' delete action (the Delete key).
    virtual void DeleteSelectedMapObject() = 0;
    virtual void RefreshMapObjectLists() = 0;
    // After a map or scenario file was loaded into the edited world.
    virtual void RefreshGeography() = 0;
};

using MapEditorToolsMaker = std::function<std::unique_ptr<IMapEditorTools>(
    CMapEditorAppState& editor, CWorldDesc& world, CGLMapWindow2* map, CWnd* parent, const CRect& rect)>;
// An empty maker uninstalls.
void SetMapEditorToolsMaker(MapEditorToolsMaker maker);
const MapEditorToolsMaker& GetMapEditorToolsMaker();

// The unit-image editor's panel over one image set.
class IImageEditorUnitPanel {
public:
    virtual ~IImageEditorUnitPanel() = default;
    virtual CWnd* GetWnd() = 0;
    virtual void SetUnitTemplate(CUnitTemplateImage* image) = 0;
    // The set shown, or null.
    virtual CUnitTemplateImage* GetUnitTemplate() const = 0;
    virtual void SetViewSize(int width, int height) = 0;
};

using ImageEditorPanelMaker =
    std::function<std::unique_ptr<IImageEditorUnitPanel>(CWnd* parent, const CRect& rect)>;
void SetImageEditorPanelMaker(ImageEditorPanelMaker maker);
const ImageEditorPanelMaker& GetImageEditorPanelMaker();
