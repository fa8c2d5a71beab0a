// How cities, airfields, resource sites, fortifications and unit groups show
// themselves on the map: each one's picture (darker when out of sight), the
// marks and figures it carries, and its flag; a city's refugee smoke, rally
// lines and close-up of its buildings; a group's lead-unit picture and the
// count of its members. The map view's builder calls these through the map
// drawing interface, as it calls the units' drawing.
#pragma once

class CAirfield;
class CCity;
class CFortification;
class CPoiObject;
class CResourceSource;
class CUnitGroup;
class IMapDrawing;
class IPictureSurface;
struct CDrawColour;

// Where the marks sit, in world units from the object's point.
namespace fixedmarks {
struct SOffset {
    int dx, dy;
};
// A city's refugee smokes.
constexpr SOffset kSmoke[3] = {{-10, -6}, {8, -10}, {-1, -16}};
// The population figure (its right edge), the building count (its left edge),
// the coastal mark and the carried-unit count.
constexpr SOffset kPopulation = {-1, 12};
constexpr SOffset kBuildingCount = {2, 12};
constexpr SOffset kCoastal = {-26, 4};
constexpr SOffset kCityCarried = {14, -14};
// An airfield's disband marker.
constexpr SOffset kDisband = {0, -4};
// An oil site's second picture.
constexpr SOffset kOilDerrick = {24, -12};
// A city's or group's name label below its point.
constexpr int kCityLabelBelow = 24;
constexpr int kGroupLabelBelow = 10;
// Each channel of an out-of-sight picture is lowered by this much.
constexpr float kCityDarken = 0.3f;
constexpr float kAirfieldDarken = 0.4f;
constexpr float kSiteDarken = 0.3f;
constexpr float kFortificationDarken = 0.4f;
// Building pictures of the close-up are this far apart per rules step.
constexpr int kBuildingStepX = 30;
constexpr int kBuildingStepY = 24;
}  // namespace fixedmarks

// The width in pixels of the number picture of a value (0..199).
int NumberPictureWidth(int value);

// Draws the object as its kind does on the map (tintFlags: the view's
// highlight, or-ed with the object's draw flags; closeUp: a city shows its
// close-up in place of its plain picture); false for a kind that is not
// drawn here.
bool DrawFixedObjectOnMap(CPoiObject& object, IMapDrawing& drawing, int tintFlags, bool closeUp);

void DrawCityOnMap(CCity& city, IMapDrawing& drawing, int tintFlags, bool closeUp);
// For the selected city of the local player, a line with an arrow to each
// rally point or target that is set.
void DrawCityRallyLines(CCity& city, IMapDrawing& drawing);
// The close-up: the buildings round the city's picture, what it builds (or,
// for a foreign city, that the viewer cannot know it) and the flag.
void DrawCityOverlay(CCity& city, IMapDrawing& drawing);
void DrawAirfieldOnMap(CAirfield& airfield, IMapDrawing& drawing, int tintFlags);
void DrawResourceSiteOnMap(CResourceSource& site, IMapDrawing& drawing, int tintFlags);
void DrawFortificationOnMap(CFortification& fortification, IMapDrawing& drawing, int tintFlags);
void DrawUnitGroupOnMap(CUnitGroup& group, IMapDrawing& drawing, int tintFlags);

// The name labels of cities and groups: the name centred below the object
// in the colour given, lowered when the object is out of sight.
void DrawNameLabel(CPoiObject& object, IMapDrawing& drawing, const CDrawColour& colour);

// The group in the unit bar: its frame, the count of its members and, for
// the local player's group, its field-order icon.
void DrawUnitGroupOnSurface(CUnitGroup& group, IPictureSurface& surface, int x, int y);
