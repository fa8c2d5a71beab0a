// Free-space searches, nearest-object distances and the two map previews.
#include <algorithm>
#include <cmath>

#include "platform/Random.h"
#include "world/Geo.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilderObjects.h"
#include "world/WorldDesc.h"

namespace {

// Returned by the distance functions when no object matches. It is large enough that "nearer than
// 30" tests come out false, so a map without mountains does not block a search.
constexpr float kNoObject = 100000.0f;
// Draws a random search makes at most, accepted or not, so that a map without
// an acceptable cell still ends the search.
constexpr int kMaxSearchDraws = 2000;

int PlacementCellOf(float v) { return static_cast<int>(v / 4.0f); }

using SPlaced = CWorldDesc::SPlacedObject;

// Calls f for every object the searches read.
template <class F>
void ForEachPlaced(CWorldDesc& world, F&& f) {
    // While a snapshot is set it replaces the live object list completely. An object attached in
    // the meantime stays unseen by the searches until it is also pushed into the snapshot, as
    // TryPlaceMountain does.
    if (world.m_pPlacementSnapshot) {
        for (const SPlaced& placed : *world.m_pPlacementSnapshot) f(placed);
        return;
    }
    for (IWorldPoi* poi : world.GetAllObjects()) f(CWorldDesc::DescribePlaced(*poi));
}

bool HasPlaced(CWorldDesc& world) {
    return world.m_pPlacementSnapshot ? !world.m_pPlacementSnapshot->empty() : !world.GetAllObjects().empty();
}

// Mountains are left out because the searches test them separately, through
// DistanceToNearestMountain and its own minimum.
bool IsStatic(const SPlaced& o) { return !o.mobile && o.kind != enumPoiMountain; }

enum class ESpotKind { Any, Land, Water };

// Within 2 cells of an edge on an axis that does not wrap.
bool NearClosedEdge(const CWorldBuildDesc& settings, int cx, int cy) {
    // With 100 cells, the cells 0, 1, 98 and 99 count as near the edge.
    auto near = [](int v, int cells) { return v < 2 || v > cells - 3; };
    return (!settings.m_bWrapX && near(cx, settings.m_iCellsX)) || (!settings.m_bWrapY && near(cy, settings.m_iCellsY));
}

// A random cell's centre, y drawn first.
CLocation RandomCellCentre(const CWorldDesc& world, int& cx, int& cy) {
    // Swapping these two draws would give different cells for the same random sequence. The max
    // with 1 avoids a modulo by zero on an empty map. Cell 3 has its centre at 3 * 4 + 2 = 14.
    cy = qel::Rand() % std::max(1, world.GetCellsY());
    cx = qel::Rand() % std::max(1, world.GetCellsX());
    return CLocation(cx * 4 + 2.0f, cy * 4 + 2.0f);
}

// Samples random cells and keeps the one farthest from its nearest static object. If no draw
// qualifies, the caller gets a default-constructed CLocation, so the result alone does not prove
// that a spot was found.
CLocation FindSpot(CWorldDesc& world, ESpotKind kind) {
    CLocation result;
    float best = 0.0f;
    const bool noObjects = !HasPlaced(world);
    int counted = 0;
    // Two limits apply: five counted draws normally end the search, and kMaxSearchDraws ends it
    // when hardly any cell has the wanted terrain.
    for (int draw = 0; draw < kMaxSearchDraws && counted < 5; ++draw) {
        int cx = 0;
        int cy = 0;
        const CLocation spot = RandomCellCentre(world, cx, cy);
        if (NearClosedEdge(*world.GetSettings(), cx, cy)) {
            // An edge cell uses up one of the five counted draws, while wrong terrain or a close
            // mountain below does not. Two edge draws therefore leave three candidates to compare.
            ++counted;
            continue;
        }
        const bool land = world.IsLandCell(cx, cy);
        if ((kind == ESpotKind::Land && !land) || (kind == ESpotKind::Water && land)) continue;
        if (world.DistanceToNearestMountain(spot.m_fX, spot.m_fY) < 30.0f) continue;
        ++counted;
        // Without objects each candidate would have the same clearance, so the first acceptable
        // cell is as good as any later one.
        if (noObjects) return spot;
        const float clearance = world.DistanceToNearestStaticObject(spot.m_fX, spot.m_fY);
        // The strict comparison keeps the earlier spot on a tie and never accepts a clearance of
        // 0.
        if (clearance > best) {
            best = clearance;
            result = spot;
        }
    }
    return result;
}

}  // namespace

// Takes the object's position, kind and mobility at the time of the call; later moves do not reach
// the record. The record keeps a plain pointer to the object, which must outlive it. Objects that
// are not an IBuiltObject keep the default resource.
CWorldDesc::SPlacedObject CWorldDesc::DescribePlaced(IWorldPoi& poi) {
    SPlacedObject placed;
    placed.poi = &poi;
    placed.kind = poi.GetKind();
    placed.mobile = poi.IsMobile();
    poi.GetPosition(placed.x, placed.y);
    if (auto* built = dynamic_cast<IBuiltObject*>(&poi)) placed.resource = built->GetResourceName();
    return placed;
}

// Compares the cells of the two points, not the points themselves, so moving x or y within one
// cell does not change the result.
float CWorldDesc::DistanceToNearestCityOrSite(float x, float y) {
    float best = kNoObject;
    ForEachPlaced(*this, [&](const SPlaced& o) {
        if (o.kind == enumPoiCity || o.kind == enumPoiResourceSource)
            best = std::min(best, GetCellDistance(PlacementCellOf(x), PlacementCellOf(y), PlacementCellOf(o.x), PlacementCellOf(o.y)));
    });
    return best;
}

float CWorldDesc::DistanceToNearestStaticObject(float x, float y) {
    float best = kNoObject;
    ForEachPlaced(*this, [&](const SPlaced& o) {
        if (IsStatic(o)) best = std::min(best, GetCellDistance(PlacementCellOf(x), PlacementCellOf(y), PlacementCellOf(o.x), PlacementCellOf(o.y)));
    });
    return best;
}

// Skips food sources whose own cell yields no land id of 1 or more. DistanceToNearestFood differs
// twice: it counts food everywhere and measures between exact points instead of cells.
float CWorldDesc::DistanceToNearestFoodOnLand(float x, float y) {
    float best = kNoObject;
    ForEachPlaced(*this, [&](const SPlaced& o) {
        if (o.kind != enumPoiResourceSource || o.resource != L"Food") return;
        if (FindNearestLandGeoId(PlacementCellOf(o.x), PlacementCellOf(o.y), 0, 0) < 1) return;
        best = std::min(best, GetCellDistance(PlacementCellOf(x), PlacementCellOf(y), PlacementCellOf(o.x), PlacementCellOf(o.y)));
    });
    return best;
}

// Uses exact world coordinates, unlike the cell-based searches above, so its results should not be
// compared directly with theirs.
float CWorldDesc::DistanceToNearestResource(float x, float y, const wchar_t* resource) {
    float best = kNoObject;
    ForEachPlaced(*this, [&](const SPlaced& o) {
        if (o.kind == enumPoiResourceSource && o.resource == resource) best = std::min(best, GetDistance(x, y, o.x, o.y));
    });
    return best;
}

float CWorldDesc::DistanceToNearestIron(float x, float y) { return DistanceToNearestResource(x, y, L"Iron"); }
float CWorldDesc::DistanceToNearestGold(float x, float y) { return DistanceToNearestResource(x, y, L"Gold"); }
float CWorldDesc::DistanceToNearestFood(float x, float y) { return DistanceToNearestResource(x, y, L"Food"); }
float CWorldDesc::DistanceToNearestOil(float x, float y) { return DistanceToNearestResource(x, y, L"Oil"); }

float CWorldDesc::DistanceToNearestMountain(float x, float y) {
    float best = kNoObject;
    ForEachPlaced(*this, [&](const SPlaced& o) {
        if (o.kind == enumPoiMountain) best = std::min(best, GetDistance(x, y, o.x, o.y));
    });
    return best;
}

// Checks the terrain first, then the spacing to the objects in nearby, and creates the mountain
// only when both pass. A false result means that no mountain was attached, so the caller can go on
// to another position.
bool CWorldDesc::TryPlaceMountain(float x, float y, const std::vector<IWorldPoi*>& nearby) {
    const int cx = PlacementCellOf(x);
    const int cy = PlacementCellOf(y);
    for (int dx = -4; dx <= 4; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            // The footprint is 9 by 5 cells without its four corners, which makes 41 cells that
            // must all pass the terrain test.
            if ((dx == -4 || dx == 4) && (dy == -2 || dy == 2)) continue;
            int wx = cx + dx;
            int wy = cy + dy;
            // WrapCell has to come first: it rejects cells outside the map before the terrain is
            // read. A single cell at level 7 or below rejects the whole position.
            if (!WrapCell(wx, wy) || GetTerrainAtCell(wx, wy) <= 7) return false;
        }
    }
    for (IWorldPoi* poi : nearby) {
        if (poi->IsMobile()) continue;
        float ox = 0.0f, oy = 0.0f;
        poi->GetPosition(ox, oy);
        if (poi->GetKind() == enumPoiMountain) {
            // Weighting y by 2 makes the blocked zone an ellipse, 30 units to each side but only
            // 15 up and down. A mountain 20 away in x and 12 in y gives about 31.2 and is
            // accepted.
            if (std::hypot(x - ox, 2.0f * (y - oy)) < 30.0f) return false;
        } else if (std::hypot(x - ox, 1.25f * (y - oy)) < 40.0f) {
            return false;
        }
    }
    // A missing factory leaves the object null, the cast then gives null too, and the function
    // returns false without a separate check.
    IWorldFactory* factory = GetWorldFactory();
    std::unique_ptr<CBaseObject> object = factory ? factory->CreateObject(EObjectClass::Mountain) : nullptr;
    auto* mountain = dynamic_cast<IWorldPoi*>(object.get());
    if (!mountain) return false;
    if (auto* built = dynamic_cast<IBuiltObject*>(mountain)) built->SetPictureNumber(qel::Rand() % 5 + 1);
    mountain->SetPosition(x, y);
    // Ownership moves into AttachObject here, which is why the mountain pointer was taken and the
    // position set beforehand. An id of 0 means failure, and the pointer must not be used after
    // it.
    if (AttachObject(std::move(object), 0) == 0) return false;
    // Keeps an active snapshot in step with the world, so that the next placement sees this
    // mountain too.
    if (m_pPlacementSnapshot) m_pPlacementSnapshot->push_back(DescribePlaced(*mountain));
    return true;
}

// Tries the given point and then twelve positions around it, stopping at the first that
// TryPlaceMountain accepts. Objects are gathered once around the given point, and that one list
// serves every attempt.
bool CWorldDesc::PlaceMountainNear(float x, float y) {
    std::vector<IWorldPoi*> nearby;
    bool tooClose = false;
    ForEachPlaced(*this, [&](const SPlaced& o) {
        if (o.mobile) return;
        // The y difference weighs 1.5 times as much here. An object 12 units away in x is too
        // close at 12, while one 12 away in y counts as 18 and passes the limit of 16.
        const float d = std::hypot(x - o.x, 1.5f * (y - o.y));
        tooClose = tooClose || d < 16.0f;
        if (d < 60.0f) nearby.push_back(o.poi);
    });
    if (tooClose) return false;
    static constexpr int kOffsets[][2] = {{0, 0},  {4, 0},  {-4, 0}, {0, 4},  {0, -4}, {8, 4},  {8, -4},
                                          {-8, 4}, {-8, -4}, {4, 8}, {-4, 8}, {4, -8}, {-4, -8}};
    for (const auto& offset : kOffsets) {
        const float px = std::trunc(x + static_cast<float>(offset[0]));
        const float py = std::trunc(y + static_cast<float>(offset[1]));
        // The first attempt uses the exact coordinates; the shifted ones are cut to whole numbers.
        // From x = 10.7 an offset of 4 gives 14.7, which becomes 14.
        if (TryPlaceMountain(offset[0] == 0 && offset[1] == 0 ? x : px, offset[0] == 0 && offset[1] == 0 ? y : py,
                             nearby))
            return true;
    }
    return false;
}

CLocation CWorldDesc::FindOpenSpot() { return FindSpot(*this, ESpotKind::Any); }
CLocation CWorldDesc::FindOpenLandSpot() { return FindSpot(*this, ESpotKind::Land); }
CLocation CWorldDesc::FindOpenWaterSpot() { return FindSpot(*this, ESpotKind::Water); }

// Works like FindSpot with stricter terrain rules and a larger sample: up to 100 land cells out of
// at most 10000 draws. It also returns a default CLocation when nothing qualifies.
CLocation CWorldDesc::FindCitySiteSpot() {
    CLocation result;
    float best = 0.0f;
    const bool noObjects = !HasPlaced(*this);
    const CByteMap* landTypes = GetLandTypeMap();
    // WrapCell works on the lambda's own copies, so the caller's cx and cy stay unchanged. Cells
    // beyond a closed edge count as not matching.
    auto plains = [&](int x, int y) { return WrapCell(x, y) && landTypes->GetCell(x, y) == 5; };
    int counted = 0;
    for (int draw = 0; draw < kMaxSearchDraws * 5 && counted < 100; ++draw) {
        int cx = 0;
        int cy = 0;
        const CLocation spot = RandomCellCentre(*this, cx, cy);
        // Edge cells are not counted here, unlike in FindSpot, whereas land cells that fail the
        // later tests do use up one of the 100.
        if (NearClosedEdge(*m_pSettings, cx, cy) || !IsLandCell(cx, cy)) continue;
        ++counted;
        // Samples only the centre and four points of a cross, 6 cells to each side and 5 up and
        // down. The cells between them are not examined.
        if (!plains(cx, cy) || !plains(cx + 6, cy) || !plains(cx - 6, cy) || !plains(cx, cy + 5) ||
            !plains(cx, cy - 5))
            continue;
        if (DistanceToNearestMountain(spot.m_fX, spot.m_fY) < 30.0f) continue;
        if (noObjects) return spot;
        float clearance = kNoObject;
        ForEachPlaced(*this, [&](const SPlaced& o) {
            if (!IsStatic(o)) return;
            float d = GetCellDistance(cx, cy, PlacementCellOf(o.x), PlacementCellOf(o.y));
            // Food counts as three times nearer than it is, so it lowers the clearance more. Food
            // at distance 9 weighs like another object at distance 3, which steers the choice away
            // from food.
            if (o.kind == enumPoiResourceSource && o.resource == L"Food") d /= 3.0f;
            clearance = std::min(clearance, d);
        });
        if (clearance > best) {
            best = clearance;
            result = spot;
        }
    }
    return result;
}

// Looks for a point 30 units from a randomly chosen mountain, well clear of static objects. With
// fewer than 20 mountains, or when no point passes, the result is an ordinary open land spot.
CLocation CWorldDesc::FindSpotNearMountains() {
    std::vector<CLocation> mountains;
    ForEachPlaced(*this, [&](const SPlaced& o) {
        if (o.kind == enumPoiMountain) mountains.emplace_back(o.x, o.y);
    });
    if (mountains.size() < 20) return FindOpenLandSpot();
    CLocation result = FindOpenLandSpot();
    float threshold = 8.0f;
    bool found = false;
    for (int draw = 1; draw <= 12; ++draw) {
        const CLocation& mountain = mountains[static_cast<size_t>(qel::Rand()) % mountains.size()];
        const float mx = mountain.m_fX;
        const float my = mountain.m_fY;
        // The threshold rises with each accepted point, so a mountain that has less room around it
        // than the best point so far is skipped without trying its surroundings.
        if (DistanceToNearestStaticObject(mx, my) >= threshold) {
            for (int i = 0; i < 5; ++i) {
                // Gives an angle from 0.5 to 5.7 radians in steps of 0.1. Angle 0 points toward
                // smaller y, so a wedge on that side of the mountain is never tried.
                const float a = static_cast<float>(qel::Rand() % 53 + 5) / 10.0f;
                const CLocation point = m_pSettings->GetWrappedPoint(mx + 30.0f * std::sin(a), my - 30.0f * std::cos(a));
                const float u = DistanceToNearestStaticObject(point.m_fX, point.m_fY);
                const int cx = PlacementCellOf(point.m_fX);
                const int cy = PlacementCellOf(point.m_fY);
                // The chosen mountain is about 30 units away and passes the limit of 25; the test
                // is there to reject points that lie too close to another mountain.
                if (u >= threshold && DistanceToNearestMountain(point.m_fX, point.m_fY) > 25.0f &&
                    !NearClosedEdge(*m_pSettings, cx, cy) && FindNearestWaterGeoId(cx, cy, 2, 2) == 0) {
                    result = point;
                    found = true;
                    threshold = u;
                }
            }
        }
        // The twelfth draw is a last chance, made only if the first eleven found nothing.
        if (found && draw >= 11) break;
    }
    return result;
}

// Mountains count as obstacles here, unlike in DistanceToNearestStaticObject; only mobile objects
// are ignored. An object exactly at the minimum distance does not block the spot.
bool CWorldDesc::IsClearLandSpot(bool strict, float x, float y) {
    int geoId = 0;
    CGeo* geo = GetGeoAt(x, y, geoId);
    if (!geo || geo->GetType() != enumGeoLand) return false;
    const float minimum = strict ? 30.0f : 25.0f;
    bool clear = true;
    ForEachPlaced(*this, [&](const SPlaced& o) {
        if (!o.mobile && GetDeltaLength(x, y, o.x, o.y) < minimum) clear = false;
    });
    return clear;
}

// Splits the map into 4 by 4 sectors numbered row by row, and larger numbers start again at 0. On
// a map of 100 by 80 cells, sector 6 is column 2, row 1, so x is 50 to 74 and y is 20 to 39. When
// a side does not divide by 4, the leftover cells at its end are never drawn.
CLocation CWorldDesc::RandomCellInSector(int sector) {
    const int s = sector % 16;
    const int w = std::max(1, GetCellsX() / 4);
    const int h = std::max(1, GetCellsY() / 4);
    const int column = s % 4;
    const int row = s / 4;
    const int x = qel::Rand() % w + column * w;
    const int y = qel::Rand() % h + row * h;
    return CLocation(x * 4 + 2.0f, y * 4 + 2.0f);
}

// The smaller of the two ratios keeps the whole map inside the box with its proportions. A 400 by
// 400 world in a 200 by 100 box gets scale 0.25 and becomes 100 by 100.
void CWorldDesc::FitMapInBox(int width, int height, int& outWidth, int& outHeight) const {
    const float worldW = static_cast<float>(std::max(1, m_pSettings->m_iWorldWidth));
    const float worldH = static_cast<float>(std::max(1, m_pSettings->m_iWorldHeight));
    const float scale = std::min(static_cast<float>(width) / worldW, static_cast<float>(height) / worldH);
    outWidth = static_cast<int>(scale * worldW);
    outHeight = static_cast<int>(scale * worldH);
}

// Produces one character per pixel, row by row without separators, so pixel (i, j) is at j *
// outWidth + i. DrawMapPreview turns these characters into colours, and both must agree on their
// meaning.
void CWorldDesc::BuildMapPreviewText(int width, int height, int& outWidth, int& outHeight, CString& text) {
    FitMapInBox(width, height, outWidth, outHeight);
    const float worldW = static_cast<float>(std::max(1, m_pSettings->m_iWorldWidth));
    const float worldH = static_cast<float>(std::max(1, m_pSettings->m_iWorldHeight));
    const float scale = std::min(static_cast<float>(width) / worldW, static_cast<float>(height) / worldH);
    std::wstring& out = text.Str();
    out.assign(static_cast<size_t>(std::max(0, outWidth * outHeight)), L'0');
    // Must stay ahead of the loops, which divide by the scale.
    if (scale <= 0.0f) return;
    for (int j = 0; j < outHeight; ++j) {
        for (int i = 0; i < outWidth; ++i) {
            const int x = static_cast<int>(static_cast<float>(i) / scale);
            const int y = static_cast<int>(static_cast<float>(j) / scale);
            // Pixels outside the visible area keep the '0' from the initial fill.
            if (!m_VisibleArea.IsSet(x, y)) continue;
            wchar_t c = L'1';
            if (m_TerrainMap.Sample(x, y) > 7) {
                // This map is indexed by cell, while the visible area and the terrain map above
                // take world coordinates, hence the conversion.
                switch (m_TerrainCodeMap.GetCell(PlacementCellOf(static_cast<float>(x)), PlacementCellOf(static_cast<float>(y)))) {
                    case 3: c = L'5'; break;
                    case 4: c = L'3'; break;
                    case 6: c = L'4'; break;
                    case 9: c = L'6'; break;
                    default: c = L'2'; break;
                }
            }
            out[static_cast<size_t>(j * outWidth + i)] = c;
        }
    }
    // Cities come after the terrain so that their markers are not painted over. Where two markers
    // overlap, the later city wins.
    for (IWorldPoi* poi : GetAllObjects()) {
        if (poi->GetKind() != enumPoiCity) continue;
        float ox = 0.0f, oy = 0.0f;
        poi->GetPosition(ox, oy);
        const int px = static_cast<int>(ox * scale);
        const int py = static_cast<int>(oy * scale);
        const int owner = poi->GetOwner();
        const wchar_t inner = owner == 0 ? L'a' : (owner == GetOwnPlayer() ? L'8' : L'9');
        for (int dx = -2; dx <= 2; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                const bool edgeX = dx == -2 || dx == 2;
                const bool edgeY = dy == -2 || dy == 2;
                // Dropping the corners rounds the marker: 12 border pixels of '7' surround a 3 by
                // 3 core that shows the owner.
                if (edgeX && edgeY) continue;
                const int x = px + dx;
                const int y = py + dy;
                // Clipping x matters as much as y, because an x past the right side would land in
                // the next row of the flat text.
                if (x < 0 || y < 0 || x >= outWidth || y >= outHeight) continue;
                out[static_cast<size_t>(y * outWidth + x)] = (edgeX || edgeY) ? L'7' : inner;
            }
        }
    }
}

// Writes three bytes per character in the order red, green, blue. A character without a case stays
// black, which covers '0' and would also hide any new code added only to BuildMapPreviewText.
void CWorldDesc::DrawMapPreview(int width, int height, int& outWidth, int& outHeight, std::vector<uint8_t>& rgb) {
    CString text;
    BuildMapPreviewText(width, height, outWidth, outHeight, text);
    rgb.assign(static_cast<size_t>(text.GetLength()) * 3, 0);
    for (int i = 0; i < text.GetLength(); ++i) {
        uint8_t r = 0, g = 0, b = 0;
        switch (text[i]) {
            case L'1': r = 15, g = 65, b = 155; break;
            case L'2': r = 60, g = 200, b = 40; break;
            case L'3': r = 210, g = 190, b = 160; break;
            case L'4': r = 60, g = 160, b = 40; break;
            case L'5': r = 180, g = 180, b = 180; break;
            case L'6': r = 120, g = 120, b = 120; break;
            case L'7': r = 255, g = 255, b = 255; break;
            case L'8': r = 255; break;
            case L'9': b = 255; break;
            case L'a': r = 100, g = 100, b = 100; break;
            default: break;
        }
        rgb[static_cast<size_t>(i) * 3] = r;
        rgb[static_cast<size_t>(i) * 3 + 1] = g;
        rgb[static_cast<size_t>(i) * 3 + 2] = b;
    }
}
