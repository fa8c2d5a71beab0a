// The information lines of a map object (the panel shown when the mouse rests
// on it, with rough combat estimates against the selected unit), and the
// object's picture with its marks in panels, its flag and blinking combat
// marker on the map.
#pragma once

#include <vector>

#include "platform/String.h"

class CPoiObject;
class CUnit;
class IInfoPanel;
class IMapDrawing;
class IPictureSurface;

// Lines' colours (0x00BBGGRR).
namespace infocolour {
constexpr uint32_t Rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}
constexpr uint32_t kSeparator = Rgb(180, 180, 180);
constexpr uint32_t kHeading = Rgb(255, 225, 225);
constexpr uint32_t kNoBuildOrders = Rgb(235, 235, 180);
constexpr uint32_t kCarried = Rgb(245, 245, 250);
constexpr uint32_t kDamageToAttacker = Rgb(190, 190, 190);
constexpr uint32_t kPercentage = Rgb(255, 255, 255);
}  // namespace infocolour

// Appends the object's lines at y (moving it down) and widens width to hold them.
void BuildInfoLines(CPoiObject& object, IInfoPanel& panel, int& width, int& y);
void AddSeparatorLine(IInfoPanel& panel, int& y);
void AddHeadingLine(IInfoPanel& panel, const CString& text, int& y, int& width);
// The estimate lines of a fight between the attacker and the target units.
void AddDamageToAttackerLine(IInfoPanel& panel, CUnit& attacker, const std::vector<CUnit*>& targets, int& y,
                             int& width);
void AddDamageToTargetLines(IInfoPanel& panel, CUnit& attacker, const std::vector<CUnit*>& targets, int& y,
                            int& width);
void AddCityDamageLines(IInfoPanel& panel, CUnit& attacker, int& y, int& width);

// The object's picture and marks with the top-left of its 36-pixel cell at (x, y).
void DrawPicture(CPoiObject& object, IPictureSurface& surface, int x, int y);
// The same with the picture placed by its visible centre.
void DrawPictureWithFlag(CPoiObject& object, IPictureSurface& surface, int x, int y);
// The picture centred on (x, y), magenta transparent.
void DrawOnSurface(CPoiObject& object, IPictureSurface& surface, int x, int y);
// The flag at the object's position and flag offset on the map.
void DrawFlag(CPoiObject& object, IMapDrawing& drawing);
void DrawFlagOnSurface(CPoiObject& object, IPictureSurface& surface, int x, int y);
// Cities, airfields, fortifications and sites fought over last turn blink.
void DrawCombatMarker(CPoiObject& object, IMapDrawing& drawing);

// What the trade window knows of an object it shows.
struct SStateIconRecord {
    int m_iKind = 0;        // 4 city, 7 resource site, 12 unit
    int m_iSize = 0;        // a city's population, a site's amount
    CString m_strName;      // a site's resource, a unit's template
    int m_iFlagPlayer = 0;  // 0: the neutral flag
    int m_iX = 0;
    int m_iY = 0;
    bool m_bEntrenched = false;
};
void DrawStateIcon(const SStateIconRecord& record, IPictureSurface& surface);
