// The map editor's tools on the map: what a click, a drag, a release or the
// Delete key does to the edited world in each tool mode.
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/CommonState.h"
#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorLabel.h"
#include "editors/map/MapEditorMapObject.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "editors/map/MapEditorTools.h"
#include "mapview/GLMapWindow2.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/Fortification.h"
#include "objects/PoiPD.h"
#include "objects/ResourceSource.h"
#include "objects/SelectionSounds.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "platform/Random.h"
#include "platform/gui/Hooks.h"
#include "rules/NameLists.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "world/MapLabel.h"
#include "world/RoadChunk.h"
#include "world/TerrainBrushes.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr int kDeleteKey = 46;  // VK_DELETE
// Heights up to 7 count as water and 8 upwards as land. Brushes, placement and the removal of
// misplaced objects share this limit through IsWaterCell.
constexpr int kHighestWater = 7;
// Compared after the vertical difference has been doubled, so the reach is 20 units sideways but
// 10 up or down.
constexpr float kMountainPickDistance = 20.0f;
constexpr float kBorderClickGap = 3.5f;
constexpr float kBorderDragGap = 3.75f;
// Samples lie closer together than one map unit, so a fast drag leaves no holes: 10 units are cut
// into 12 steps.
constexpr float kBorderSamplesPerUnit = 1.2f;
constexpr float kBorderToolRadius = 10.0f;
constexpr float kDiscoveredRadius = 60.0f;
constexpr float kRoadPickRadius = 5.0f;

// Map units to cells, four units a cell, rounded towards zero: 11.9 is in cell 2.
int CellOf(float units) { return static_cast<int>(units / 4.0f); }

bool IsWaterCell(const CWorldDesc& world, int cx, int cy) {
    return world.GetTerrainAtCell(cx, cy) <= kHighestWater;
}

// A land-bound mobile: a ground unit or a group of them.
bool IsLandMobile(IWorldPoi& poi) {
    CPoiObject* object = poi.AsPoiObject();
    return object && object->IsGroundUnit();
}
bool IsWaterMobile(IWorldPoi& poi) {
    CPoiObject* object = poi.AsPoiObject();
    return object && object->IsSeaUnit();
}

// The brush of the small-step elevation operations, with a blob radius that
// need not be whole (1.6 for the very small brush): the mask gets a disc of
// cells nearer than blobRadius + 0.25 around each drawn cell. Draws in the
// same order as the world's own brush.
void ScatterBlobs(ITerrainBrushTarget& world, int cx, int cy, int radius, float blobRadius, int step, int landType,
                  float density) {
    CBrushMask mask{};
    // For a blob radius of 1.6 the reach is 1.85 and the span 2, which takes in the centre and its
    // eight neighbours but not a cell 2 away. For 3.0 the reach is 3.25, so cells 3 straight out
    // are included.
    const float reach = blobRadius + 0.25f;
    const int span = static_cast<int>(blobRadius) + 1;
    for (int i = -radius; i <= radius; ++i) {
        for (int j = -radius; j <= radius; ++j) {
            if (!(std::sqrt(static_cast<float>(i * i + j * j)) < static_cast<float>(radius))) continue;
            // A density of 0.4 accepts draws 0 to 39 out of 100. A number is drawn only for cells
            // inside the circle, so reordering these two tests would change the random sequence.
            if (!(density * 100.0f > static_cast<float>(qel::Rand() % 100))) continue;
            // The brush centre sits at index 5 + radius of the mask, which is why the mask is
            // applied from cx - radius - 5. The margin of 5 leaves room for blobs around the
            // outermost drawn cells, whose span is at most 4.
            const int row = 5 + radius + i, column = 5 + radius + j;
            for (int r = row - span; r <= row + span; ++r)
                for (int c = column - span; c <= column + span; ++c) {
                    if (r < 0 || r >= kBrushMaskSize || c < 0 || c >= kBrushMaskSize) continue;
                    const float d = std::sqrt(static_cast<float>((r - row) * (r - row) + (c - column) * (c - column)));
                    // Cells are marked, not counted: where blobs overlap the height still changes
                    // by one step per stamp.
                    if (d < reach) mask[r * kBrushMaskSize + c] = 1;
                }
        }
    }
    // Step 0 leaves the heights alone and class -1 leaves the terrain alone, so one call can do
    // either job or both.
    if (step != 0) ApplyMaskToTerrain(world, mask, cx - radius - 5, cy - radius - 5, step);
    if (landType != -1) ApplyMaskToLandType(world, mask, cx - radius - 5, cy - radius - 5, landType);
}

}  // namespace

// Radius in cells, so size 5 reaches 18 cells or 72 map units. Entry 0 only fills the gap below
// size 1, and a size outside 1 to 5 gets 3.
int GetMapEditorBrushRadius(int brushSize) {
    static const int kRadius[] = {3, 3, 5, 9, 14, 18};
    return brushSize >= 1 && brushSize <= 5 ? kRadius[brushSize] : 3;
}

// -1 means that the brush leaves the terrain class as it is. Kinds 7 and 8 end there too, because
// they change passability and not the class.
int GetMapEditorTerrainClass(int terrainKind) {
    switch (terrainKind) {
        case 2: return 3;
        case 3: return 4;
        case 4: return 5;
        case 5: return 6;
        case 6: return 11;
        default: return -1;
    }
}

// Radius in cells; a size other than 2, 3 or 4, including the smallest, gets 6.
int GetMapEditorColouringRadius(int colouringSize) {
    switch (colouringSize) {
        case 2: return 10;
        case 3: return 18;
        case 4: return 36;
        default: return 6;
    }
}

// ---- common steps ----

void CMapEditorToolsWindow::RefreshCells(int x0, int x1, int y0, int y1) {
    if (m_pWorld && m_pWorld->IsServerWorld()) m_pWorld->RefreshDerivedMapsInRect(x0, x1, y0, y1);
}

void CMapEditorToolsWindow::MarkChanged() {
    if (m_pWorld) m_pWorld->m_bRedrawRequest = true;
}

void CMapEditorToolsWindow::Redraw(float x0, float x1, float y0, float y1) {
    if (m_pMapWindow && m_pMapWindow->m_hWnd)
        m_pMapWindow->RedrawRegion(static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0),
                                   static_cast<int>(y1));
}

void CMapEditorToolsWindow::FailureSound() { qel::gui::GetSoundHook().PlayNamed(L"TimerNotification.snd"); }

bool CMapEditorToolsWindow::IsPointerInsideMap() const {
    // Without a shown map window (tests over a world alone) the last pointer
    // position stands for a pointer inside.
    if (!m_pMapWindow || !m_pMapWindow->m_hWnd) return m_bPointerSeen;
    return m_pMapWindow->m_bMouseTracked;
}

void CMapEditorToolsWindow::RepaintUnitBar() {
    if (m_pEditor)
        if (CWnd* bar = m_pEditor->GetUnitBarWnd(); bar && bar->m_hWnd) bar->Invalidate();
}

void CMapEditorToolsWindow::OnMapLButtonDown(float x, float y) {
    if (!m_pWorld) return;
    // Moves check this flag so that brush strokes and selection bands count only when the press
    // itself was handled here.
    m_bStroke = true;
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    settings.WrapPoint(x, y);
    float clampedX = x, clampedY = y;
    const float width = static_cast<float>(settings.m_iWorldWidth), height = static_cast<float>(settings.m_iWorldHeight);
    // An axis that does not wrap keeps the point at least one unit inside the edge: on a map 400
    // wide, 399.8 becomes 399. Mountains, borders and most placements use this point, while
    // removal and selection use the unclamped one.
    if (!settings.m_bWrapX) clampedX = std::clamp(clampedX, 1.0f, width - 1.0f);
    if (!settings.m_bWrapY) clampedY = std::clamp(clampedY, 1.0f, height - 1.0f);

    switch (m_ToolState.m_nToolMode) {
        case kToolTerrainBrush:
            RunTerrainBrush(x, y);
            // The place of this first stamp is the start from which the drag measures its spacing.
            m_fBrushX = x;
            m_fBrushY = y;
            break;
        case kToolAddMountain: AddMountainAt(clampedX, clampedY); break;
        case kToolRemoveMountain: RemoveMountainsNear(x, y); break;
        case kToolRemoveRoad: RemoveRoadNodesNear(x, y, kRoadPickRadius); break;
        case kToolAddBorder:
            // A click within 3.5 units of an existing point adds none, but the start of the drag
            // is still moved there, so a border can be carried on from a line already drawn.
            if (m_pWorld->DistanceToNearestMapLinePoint(clampedX, clampedY) > kBorderClickGap)
                AddBorderPoint(clampedX, clampedY);
            m_fBorderX = clampedX;
            m_fBorderY = clampedY;
            break;
        case kToolChangeBorderColour: RecolourBorderPoints(x, y); break;
        case kToolDeleteBorder: RemoveBorderPoints(x, y); break;
        case kToolSelect: RunSelectClick(x, y); break;
        case kToolDrag:
            // Cleared first, so a press on empty ground drags nothing. The id is kept instead of
            // the pointer because the object may be gone by the next move; RunDragMove looks it up
            // again each time.
            m_nDraggedId = 0;
            if (IWorldPoi* poi = m_pWorld->TryFindObjectAt(std::trunc(x), std::trunc(y), true))
                m_nDraggedId = poi->GetObjectId();
            m_fDragX = x;
            m_fDragY = y;
            break;
        case kToolNewCity:
        case kToolNewAirfield:
        case kToolNewFortification:
        case kToolNewGold:
        case kToolNewIron:
        case kToolNewOil:
        case kToolNewFood: RunPlacement(clampedX, clampedY); break;
        case kToolNewUnit: RunUnitPlacement(clampedX, clampedY); break;
        case kToolNewReinforcementPoint: AddReinforcementPoint(x, y); break;
        case kToolMarkDiscovered: MarkDiscoveredArea(x, y); break;
        case kToolClearDiscovered: ClearDiscoveredArea(x, y); break;
        case kToolNewLabel: RunNewLabel(x, y); break;
        case kToolEditLabel: RunEditLabelClick(x, y); break;
        case kToolColouring: PaintColouring(x, y); break;
        default: break;
    }
}

void CMapEditorToolsWindow::OnMapMouseMove(bool leftDown, float x, float y) {
    if (!m_pWorld) return;
    const CLocation inside = m_pWorld->GetSettings()->GetWrappedPoint(x, y);
    // Recorded for every move, with or without a button down, before any tool gets to act.
    m_fLastX = inside.m_fX;
    m_fLastY = inside.m_fY;
    m_bPointerSeen = true;
    x = m_fLastX;
    y = m_fLastY;
    const int mode = m_ToolState.m_nToolMode;
    if (mode == kToolSelect) {
        if (leftDown && m_bStroke) RunBandDrag(x, y);
        if (m_pMapWindow && m_pMapWindow->m_hWnd) m_pMapWindow->UpdateHoverCursor();
        return;
    }
    // No test of the button is needed: RunDragMove stops when m_nDraggedId is 0, and releasing the
    // button sets it to 0.
    if (mode == kToolDrag) {
        RunDragMove(x, y);
        return;
    }
    if (!leftDown) return;
    // A move that arrives while the previous one is still being handled is skipped.
    if (m_bInMove) return;
    m_bInMove = true;
    switch (mode) {
        // Brush size 3 has a radius of 5 cells, so the next stamp waits until the pointer is 20
        // units from the last one.
        case kToolTerrainBrush:
            // Along the drag, a stamp every brush radius (4 units a cell): a
            // stroke paints a band, without piling bumps where the pointer lingers.
            if (m_bStroke && std::hypot(x - m_fBrushX, y - m_fBrushY) >=
                                 4.0f * static_cast<float>(GetMapEditorBrushRadius(m_ToolState.m_nBrushSize))) {
                RunTerrainBrush(x, y);
                m_fBrushX = x;
                m_fBrushY = y;
            }
            break;
        case kToolAddMountain: AddMountainAt(x, y); break;
        case kToolRemoveMountain: RemoveMountainsNear(x, y); break;
        case kToolRemoveRoad: RemoveRoadNodesNear(x, y, kRoadPickRadius); break;
        case kToolAddBorder: RunBorderDrag(x, y); break;
        case kToolChangeBorderColour: RecolourBorderPoints(x, y); break;
        case kToolDeleteBorder: RemoveBorderPoints(x, y); break;
        case kToolMarkDiscovered: MarkDiscoveredArea(x, y); break;
        case kToolClearDiscovered: ClearDiscoveredArea(x, y); break;
        case kToolEditLabel:
            // The selected label follows the pointer wherever the press was. The world is told
            // through MoveMapLabel after the location has been written.
            if (m_pLabels)
                if (CMapLabel* label = m_pLabels->GetEditedLabel()) {
                    label->m_Location.m_fX = x;
                    label->m_Location.m_fY = y;
                    m_pWorld->MoveMapLabel(label);
                    MarkChanged();
                }
            break;
        default: break;
    }
    // The cases above must leave by break: a return among them would leave the flag set and every
    // later drag with these tools would be ignored.
    m_bInMove = false;
}

void CMapEditorToolsWindow::OnMapLButtonUp(float, float) {
    m_bStroke = false;
    // Up to here the band has only marked objects; the release turns the marks into a selection.
    if (m_ToolState.m_nToolMode == kToolSelect) CommitBand();
    if (m_ToolState.m_nToolMode == kToolDrag) m_nDraggedId = 0;
}

void CMapEditorToolsWindow::OnMapKeyDown(UINT key) {
    if (static_cast<int>(key) != kDeleteKey || m_ToolState.m_nToolMode != kToolSelect || !m_pWorld) return;
    DeleteSelectedObjects();
}

void CMapEditorToolsWindow::DeleteSelectedObjects() {
    if (!m_pWorld) return;
    // The search starts afresh after each removal, because RemoveObject may change the list that
    // is being walked. It ends with the first pass that finds nothing to remove.
    for (bool removed = true; removed;) {
        removed = false;
        for (IWorldPoi* poi : m_pWorld->GetAllObjects())
            if (poi->IsSelected() && !poi->IsRemoved()) {
                m_pWorld->RemoveObject(poi->GetObjectId());
                removed = true;
                break;
            }
    }
    MarkChanged();
    if (m_pMapObjects && m_pMapObjects->m_hWnd) m_pMapObjects->UpdateSelectionButtons();
}

// ---- terrain ----

void CMapEditorToolsWindow::RunTerrainBrush(float x, float y) {
    CWorldDescServer& world = *m_pWorld;
    const int cx = CellOf(x), cy = CellOf(y);
    int r = GetMapEditorBrushRadius(m_ToolState.m_nBrushSize);
    const int kind = m_ToolState.m_nTerrainKind;
    const int landType = GetMapEditorTerrainClass(kind);
    const int operation = m_ToolState.m_nElevationOperation;
    const bool verySmall = m_ToolState.m_nBrushSize == 1;
    // Kind 7 sets the impassable mark and kind 8 takes it off. This is separate from the elevation
    // operation, which still runs below.
    if (kind == 7 || kind == 8) SetImpassableCircle(world, cx, cy, r, kind == 7);
    // Operations 1 and 5 raise and lower with the world's own scatter brush; 2, 3 and 4 use
    // ScatterBlobs with steps of +1, 0 and -1, so operation 3 changes only the terrain class.
    if (operation == 1 || operation == 5) {
        ScatterTerrainCircle(world, cx, cy, r, operation == 1 ? 1 : -1, landType, 40, 30);
        if (verySmall) {
            // The very small brush always lifts its centre, whatever the operation.
            PaintTerrainCircle(world, cx, cy, 2, 1, landType);
            PaintTerrainCircle(world, cx, cy, 2, 2, landType);
        }
    } else if (operation >= 2 && operation <= 4) {
        const int step = operation == 2 ? 1 : operation == 4 ? -1 : 0;
        if (verySmall) {
            // The smaller radius also replaces r for the refresh and redraw at the end, so those
            // cover only what this brush touched.
            r = 2;
            ScatterBlobs(world, cx, cy, r, 1.6f, step, landType, 0.4f);
        } else {
            ScatterBlobs(world, cx, cy, r, 3.0f, step, landType, 0.25f);
        }
    }
    // Lowering land can leave roads under water. The check is made for brush sizes 3 and up, with
    // the radius turned from cells into map units: 5 cells are 20 units.
    if ((operation == 4 || operation == 5) && m_ToolState.m_nBrushSize >= 3)
        RemoveRoadNodesOnWater(x, y, static_cast<float>(r * 4));
    // Objects are judged by the heights as they now stand, so this has to follow the brush.
    RemoveObjectsOnWrongTerrain();
    // Blobs spill past the radius, hence 5 cells more on each side. The redraw covers the same
    // area in map units: with cx 50 and r 5, cells 40 to 60 and units 160 to 240.
    RefreshCells(cx - r - 5, cx + r + 5, cy - r - 5, cy + r + 5);
    MarkChanged();
    Redraw(static_cast<float>((cx - r) * 4 - 20), static_cast<float>((cx + r) * 4 + 20),
           static_cast<float>((cy - r) * 4 - 20), static_cast<float>((cy + r) * 4 + 20));
}

// Looks through the whole world and not just the brushed area, so anything standing on the wrong
// terrain goes. The search restarts after each removal, since the list may have changed.
void CMapEditorToolsWindow::RemoveObjectsOnWrongTerrain() {
    CWorldDescServer& world = *m_pWorld;
    for (bool removed = true; removed;) {
        removed = false;
        for (IWorldPoi* poi : world.GetAllObjects()) {
            if (poi->IsRemoved()) continue;
            float px = 0, py = 0;
            poi->GetPosition(px, py);
            const bool water = IsWaterCell(world, CellOf(px), CellOf(py));
            bool doomed = false;
            switch (poi->GetKind()) {
                case enumPoiCity:
                case enumPoiAirfield:
                case enumPoiMountain: doomed = water; break;
                case enumPoiResourceSource: {
                    auto* site = dynamic_cast<CResourceSource*>(poi);
                    const CString good = site ? site->GetResourceName() : CString();
                    // Food and oil may lie in water; a source of any other good is removed there.
                    // CanPlaceObjectAt and RunPlacement treat the four goods the same way.
                    doomed = water && good != L"Food" && good != L"Oil";
                    break;
                }
                case enumPoiUnit:
                case enumPoiUnitGroup: {
                    CPoiObject* object = poi->AsPoiObject();
                    // A unit inside a container is not judged by the ground below it: land units
                    // aboard something at sea stay. Air units match neither test that follows and
                    // stay too.
                    if (!object || object->GetContainerId() != 0) break;
                    doomed = (water && IsLandMobile(*poi)) || (!water && IsWaterMobile(*poi));
                    break;
                }
                default: break;
            }
            if (doomed) {
                world.RemoveObject(poi->GetObjectId());
                removed = true;
                break;
            }
        }
    }
}

void CMapEditorToolsWindow::AddMountainAt(float x, float y) {
    if (!m_pWorld) return;
    m_pWorld->PlaceMountainNear(x, y);
    const int cx = CellOf(x), cy = CellOf(y);
    RefreshCells(cx - 12, cx + 12, cy - 12, cy + 12);
    MarkChanged();
    Redraw(x - 40, x + 40, y - 30, y + 30);
}

void CMapEditorToolsWindow::RemoveMountainsNear(float x, float y) {
    if (!m_pWorld) return;
    // Ids are gathered first and removed afterwards, so the object list does not change while it
    // is being walked.
    std::vector<int> doomed;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        if (poi->GetKind() != enumPoiMountain || poi->IsRemoved()) continue;
        float px = 0, py = 0;
        poi->GetPosition(px, py);
        float dx = 0, dy = 0;
        m_pWorld->GetSettings()->GetDelta(px, py, x, y, dx, dy);
        // A mountain 9 units above the pointer counts as 18 away and is taken; one 12 above counts
        // as 24 and stays.
        dy *= 2.0f;  // the vertical difference counts double
        if (std::sqrt(dx * dx + dy * dy) < kMountainPickDistance) doomed.push_back(poi->GetObjectId());
    }
    for (int id : doomed) m_pWorld->RemoveObject(id);
    const int cx = CellOf(x), cy = CellOf(y);
    RefreshCells(cx - 15, cx + 15, cy - 15, cy + 15);
    MarkChanged();
    Redraw(x - 40, x + 40, y - 30, y + 30);
}

namespace {

// Step 2 of the road removal: chunks near the point that are left without a
// living link go too. True when any chunk went.
bool RemoveOrphanRoadChunks(CWorldDescServer& world, float x, float y, float radius) {
    bool any = false;
    // Ids start at 1 and run up to the next free one; numbers whose chunk has been deleted give
    // null and are passed over.
    for (int id = 1; id < world.GetNextRoadChunkId(); ++id) {
        CRoadChunk* chunk = world.GetRoadChunk(id);
        if (!chunk) continue;
        const float cx = chunk->m_Location.m_fX, cy = chunk->m_Location.m_fY;
        if (std::fabs(cx - x) > radius || std::fabs(cy - y) > radius) continue;
        if (!(world.GetDistance(cx, cy, x, y) < radius)) continue;
        bool linked = false;
        // A link counts as living when its id still leads to a chunk, so links to chunks deleted a
        // moment ago do not keep this one.
        for (int link : chunk->m_Links)
            if (world.GetRoadChunk(link)) linked = true;
        if (linked) continue;
        world.DeleteRoadChunk(chunk);
        any = true;
    }
    return any;
}

}  // namespace

// Deletes the chunks within the radius and then clears up the loose ends around them.
void CMapEditorToolsWindow::RemoveRoadNodesNear(float x, float y, float radius) {
    if (!m_pWorld) return;
    bool any = false;
    for (int id = 1; id < m_pWorld->GetNextRoadChunkId(); ++id) {
        CRoadChunk* chunk = m_pWorld->GetRoadChunk(id);
        if (!chunk) continue;
        const float cx = chunk->m_Location.m_fX, cy = chunk->m_Location.m_fY;
        if (std::fabs(cx - x) > radius || std::fabs(cy - y) > radius) continue;
        if (!(m_pWorld->GetDistance(cx, cy, x, y) < radius)) continue;
        m_pWorld->DeleteRoadChunk(chunk);
        any = true;
    }
    // The second search reaches 10 units further, to find chunks just outside the circle that lost
    // their last link. The call stands left of the || because on the right it would be skipped
    // whenever the first loop had deleted something.
    any = RemoveOrphanRoadChunks(*m_pWorld, x, y, radius + 10.0f) || any;
    if (any) Redraw(x - 10, x + 10, y - 10, y + 10);
}

// Like RemoveRoadNodesNear, but takes only chunks whose cell is water. RunTerrainBrush calls it
// after lowering the ground, so the new heights decide. The follow-up for orphans does not look at
// the terrain, so a lone chunk left on the shore goes as well.
void CMapEditorToolsWindow::RemoveRoadNodesOnWater(float x, float y, float radius) {
    if (!m_pWorld) return;
    bool any = false;
    for (int id = 1; id < m_pWorld->GetNextRoadChunkId(); ++id) {
        CRoadChunk* chunk = m_pWorld->GetRoadChunk(id);
        if (!chunk) continue;
        const float cx = chunk->m_Location.m_fX, cy = chunk->m_Location.m_fY;
        if (!(m_pWorld->GetDistance(cx, cy, x, y) < radius)) continue;
        if (!IsWaterCell(*m_pWorld, CellOf(cx), CellOf(cy))) continue;
        m_pWorld->DeleteRoadChunk(chunk);
        any = true;
    }
    // Called first for the same reason as in RemoveRoadNodesNear: it must run even when chunks
    // have already been deleted.
    any = RemoveOrphanRoadChunks(*m_pWorld, x, y, radius + 10.0f) || any;
    if (any) Redraw(x - radius - 5, x + radius + 5, y - radius - 5, y + radius + 5);
}

// ---- borders, discovered areas, colouring ----

void CMapEditorToolsWindow::AddBorderPoint(float x, float y) {
    if (!m_pWorld) return;
    m_pWorld->CreateMapLinePoint(x, y, m_fBorderRed, m_fBorderGreen, m_fBorderBlue);
    MarkChanged();
}

// Lays border points along the line from the last drag position to the pointer, so their spacing
// does not depend on how often moves arrive.
void CMapEditorToolsWindow::RunBorderDrag(float x, float y) {
    float dx = 0, dy = 0;
    // The difference runs from the old position to the pointer, the short way round on a wrapping
    // map, so the line crosses the edge instead of the whole map.
    m_pWorld->GetSettings()->GetDelta(x, y, m_fBorderX, m_fBorderY, dx, dy);
    const float length = std::sqrt(dx * dx + dy * dy);
    const int n = static_cast<int>(length * kBorderSamplesPerUnit);
    for (int i = 0; i <= n; ++i) {
        // A move shorter than one sample gives n = 0; the one sample is then the starting point
        // and the division by zero is avoided. A move of 10 units gives n = 12 and 13 samples.
        const float t = n == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(n);
        float sx = std::trunc(m_fBorderX + t * dx), sy = std::trunc(m_fBorderY + t * dy);
        m_pWorld->GetSettings()->WrapPoint(sx, sy);
        // Points just added count for the next sample, so this test, and not the sampling step,
        // sets the spacing: a new point must be more than 3.75 units from every other.
        if (m_pWorld->DistanceToNearestMapLinePoint(sx, sy) > kBorderDragGap) AddBorderPoint(sx, sy);
    }
    // Moved on even when no point was added, so the next move continues from here.
    m_fBorderX = x;
    m_fBorderY = y;
}

void CMapEditorToolsWindow::RecolourBorderPoints(float x, float y) {
    if (!m_pWorld) return;
    m_pWorld->RecolourMapLinePointsNear(x, y, kBorderToolRadius, m_fBorderRed, m_fBorderGreen, m_fBorderBlue);
    MarkChanged();
}

void CMapEditorToolsWindow::RemoveBorderPoints(float x, float y) {
    if (!m_pWorld) return;
    m_pWorld->RemoveMapLinePointsNear(x, y, kBorderToolRadius);
    MarkChanged();
}

void CMapEditorToolsWindow::MarkDiscoveredArea(float x, float y) {
    // The area belongs to the player being viewed, so without one there is nothing to mark.
    if (!m_pWorld || !m_pWorld->IsServerWorld() || m_pWorld->GetViewPlayer() <= 0) return;
    if (CPlayerDiscoveredMap* area = m_pWorld->GetPlayerDiscoveredMap(m_pWorld->GetViewPlayer())) {
        area->m_Map.FillCircle(x, y, kDiscoveredRadius, true);
        // The shroud follows the viewed player's area.
        qel::editor::RefreshViewedArea(*m_pWorld);
        if (m_pMapWindow && m_pMapWindow->m_hWnd)
            m_pMapWindow->m_bVisibilityRecomputeRequest = m_pMapWindow->m_bVisibilityRefreshRequest = true;
        MarkChanged();
    }
}

// The same steps as MarkDiscoveredArea, with the circle emptied instead of filled.
void CMapEditorToolsWindow::ClearDiscoveredArea(float x, float y) {
    if (!m_pWorld || !m_pWorld->IsServerWorld() || m_pWorld->GetViewPlayer() <= 0) return;
    if (CPlayerDiscoveredMap* area = m_pWorld->GetPlayerDiscoveredMap(m_pWorld->GetViewPlayer())) {
        area->m_Map.FillCircle(x, y, kDiscoveredRadius, false);
        // The shroud follows the viewed player's area.
        qel::editor::RefreshViewedArea(*m_pWorld);
        if (m_pMapWindow && m_pMapWindow->m_hWnd)
            m_pMapWindow->m_bVisibilityRecomputeRequest = m_pMapWindow->m_bVisibilityRefreshRequest = true;
        MarkChanged();
    }
}

// Each cell holds colour and strength in one byte, as colour times 10 plus strength: 34 is colour
// 3 at strength 4, and 0 is uncoloured. Repeated strokes build the strength up or, with the
// eraser, wear it down.
void CMapEditorToolsWindow::PaintColouring(float x, float y) {
    if (!m_pWorld) return;
    CByteMap& colouring = *m_pWorld->GetMapColoringMap();
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    const int cellsX = colouring.GetWidth(), cellsY = colouring.GetHeight();
    if (cellsX <= 0 || cellsY <= 0) return;
    const int cx = CellOf(x), cy = CellOf(y);
    const int R = GetMapEditorColouringRadius(m_ToolState.m_nColouringBrushSize);
    const int colour = m_ToolState.m_nColouringColour;
    const float fr = static_cast<float>(R);
    for (int i = cx - R; i <= cx + R; ++i) {
        for (int j = cy - R; j <= cy + R; ++j) {
            const float d = std::sqrt(static_cast<float>((i - cx) * (i - cx) + (j - cy) * (j - cy)));
            if (d > fr) continue;
            int ci = i, cj = j;
            if (ci < 0 || ci >= cellsX) {
                if (!settings.m_bWrapX) continue;
                // The remainder of a negative number is negative in C++, so the width is added and
                // the remainder taken again: with 100 cells, -2 becomes 98.
                ci = ((ci % cellsX) + cellsX) % cellsX;
            }
            if (cj < 0 || cj >= cellsY) {
                if (!settings.m_bWrapY) continue;
                cj = ((cj % cellsY) + cellsY) % cellsY;
            }
            // Decides whether the strength changes in this cell, which gives the brush a ragged
            // edge. For a radius of 10 that is certain below 8.5 cells, then has a chance of
            // three, two and one in four in the bands starting at 8.5, 9 and 9.5.
            bool step;
            if (d < 0.85f * fr) step = true;
            else if (d < 0.9f * fr) step = qel::Rand() % 4 <= 2;
            else if (d < 0.95f * fr) step = qel::Rand() % 4 <= 1;
            else step = qel::Rand() % 4 == 0;
            const int byte = colouring.GetCell(ci, cj);
            int c = byte / 10, n = byte % 10;
            if (colour == 0) {
                if (!step) continue;
                --n;
                // When the last step of strength goes, the colour goes with it: 32 becomes 31, and
                // 31 becomes 0 instead of 30.
                colouring.SetCell(ci, cj, static_cast<uint8_t>(n > 0 ? c * 10 + n : 0));
            } else {
                // A different colour replaces the old one and starts again from nothing: painting
                // colour 1 over 34 gives 11, or 10 in an edge cell whose strength did not change.
                if (c != colour) {
                    c = colour;
                    n = 0;
                }
                // Strength must stay a single digit; 39 plus one would be 40 and read as colour 4.
                if (step) n = std::min(n + 1, 9);
                colouring.SetCell(ci, cj, static_cast<uint8_t>(c * 10 + n));
            }
        }
    }
    MarkChanged();
    Redraw(static_cast<float>((cx - R) * 4 - 12), static_cast<float>((cx + R) * 4 + 12),
           static_cast<float>((cy - R) * 4 - 12), static_cast<float>((cy + R) * 4 + 12));
}

// ---- selection and dragging ----

void CMapEditorToolsWindow::RunSelectClick(float x, float y) {
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // Without Control the click replaces the selection; with it the objects hit are added to those
    // already selected.
    if (!control) {
        if (m_pEditor) {
            m_pEditor->DeselectAllObjects();
            m_pEditor->ClearSelectionList();
        } else {
            m_pWorld->DeselectAllObjects();
        }
    }
    std::vector<IWorldPoi*> hits;
    m_pWorld->GetTopLevelObjectsAt(x, y, hits);
    for (IWorldPoi* poi : hits)
        if (!poi->IsRemoved()) poi->SetSelected(true);
    // The press is also the corner from which a band may be drawn. The marks are emptied so that a
    // release without a drag adds nothing.
    m_fBandX = x;
    m_fBandY = y;
    m_BandMarks.clear();
    RepaintUnitBar();
    if (m_pMapWindow && m_pMapWindow->m_hWnd) m_pMapWindow->Invalidate();
}

void CMapEditorToolsWindow::RunBandDrag(float x, float y) {
    // The marks are built anew on every move, so objects drop out when the band shrinks. Nothing
    // is selected until CommitBand.
    m_BandMarks.clear();
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    const float w = static_cast<float>(settings.m_iWorldWidth), h = static_cast<float>(settings.m_iWorldHeight);
    // The band runs from where the drag began the short way to the pointer, so
    // across the edge of a wrapping map it takes both sides.
    float dx = 0, dy = 0;
    settings.GetDelta(x, y, m_fBandX, m_fBandY, dx, dy);
    // The band may reach past the edge of the map. On a wrapping map 400 wide, from 390 to a
    // pointer at 10 dx is 20 and the band runs from 390 to 410.
    const float x0 = std::min(m_fBandX, m_fBandX + dx), x1 = std::max(m_fBandX, m_fBandX + dx);
    const float y0 = std::min(m_fBandY, m_fBandY + dy), y1 = std::max(m_fBandY, m_fBandY + dy);
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        if (poi->IsRemoved() || !poi->IsShownOnMap() || poi->GetKind() == enumPoiMountain) continue;
        CPoiObject* object = poi->AsPoiObject();
        // Objects inside a container cannot be banded; their container is marked instead if it
        // lies in the band.
        if (object && object->GetContainerId() != 0) continue;
        float px = 0, py = 0;
        poi->GetPosition(px, py);
        // Half the pick radius is allowed around the position, so touching the band is enough.
        const float reach = poi->GetPickRadius() * 0.5f;
        bool inside = false;
        // On a wrapping axis the object is also tried one map width or height to either side. In a
        // band from 390 to 410, an object at 5 is found as its copy at 405.
        for (int i = settings.m_bWrapX ? -1 : 0; i <= (settings.m_bWrapX ? 1 : 0) && !inside; ++i)
            for (int j = settings.m_bWrapY ? -1 : 0; j <= (settings.m_bWrapY ? 1 : 0) && !inside; ++j) {
                const float qx = px + static_cast<float>(i) * w, qy = py + static_cast<float>(j) * h;
                inside = qx + reach >= x0 && qx - reach <= x1 && qy + reach >= y0 && qy - reach <= y1;
            }
        if (inside) m_BandMarks.insert(poi->GetObjectId());
    }
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        m_pMapWindow->ClearBandMarks();
        m_pMapWindow->MarkObjectsInRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                                        static_cast<int>(y1));
        m_pMapWindow->Invalidate();
    }
}

void CMapEditorToolsWindow::CommitBand() {
    if (!m_pWorld) return;
    // Selection sounds are off while the band is taken over, so a large band does not play one for
    // each object. The flag must be set again before leaving.
    g_bSelectionSoundsEnabled = false;
    for (int id : m_BandMarks)
        if (IWorldPoi* poi = m_pWorld->GetPoi(id); poi && !poi->IsRemoved()) {
            poi->SetSelected(true);
            if (CPoiObject* object = poi->AsPoiObject()) object->SetHighlighted(true);
        }
    g_bSelectionSoundsEnabled = true;
    m_BandMarks.clear();
    RepaintUnitBar();
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        m_pMapWindow->ClearBandMarks();
        m_pMapWindow->UpdateCursorMode();
        m_pMapWindow->ApplyCursor();
        m_pMapWindow->Invalidate();
    }
    if (m_pMapObjects && m_pMapObjects->m_hWnd) m_pMapObjects->UpdateSelectionButtons();
}

bool CMapEditorToolsWindow::CanPlaceObjectAt(IWorldPoi& object, float x, float y) const {
    if (!m_pWorld) return false;
    const CWorldBuildDesc& settings = *m_pWorld->GetSettings();
    // Points off the map are refused before the cell is looked up.
    if (x < 0 || y < 0 || x >= static_cast<float>(settings.m_iWorldWidth) ||
        y >= static_cast<float>(settings.m_iWorldHeight))
        return false;
    const bool land = !IsWaterCell(*m_pWorld, CellOf(x), CellOf(y));
    // Tested by type before the switch on kinds, so a reinforcement point may stand on land or
    // water.
    if (dynamic_cast<CReinforcementsPoint*>(&object)) return true;
    switch (object.GetKind()) {
        case enumPoiCity:
        case enumPoiFortification:
        case enumPoiAirfield: return land;
        case enumPoiUnit:
        case enumPoiUnitGroup:
            // Air units cannot be dropped on the map at all, whether over land or water.
            if (object.IsAirUnit()) return false;
            if (IsLandMobile(object)) return land;
            if (IsWaterMobile(object)) return !land;
            return false;
        case enumPoiResourceSource: {
            auto* site = dynamic_cast<CResourceSource*>(&object);
            const CString good = site ? site->GetResourceName() : CString();
            // Gold and iron need land; the other goods may lie anywhere.
            return good == L"Gold" || good == L"Iron" ? land : true;
        }
        default: return false;
    }
}

void CMapEditorToolsWindow::RunDragMove(float x, float y) {
    if (m_nDraggedId == 0) return;
    IWorldPoi* poi = m_pWorld->GetPoi(m_nDraggedId);
    if (!poi || poi->IsRemoved()) {
        m_nDraggedId = 0;
        return;
    }
    // Over forbidden ground the object waits at the last allowed place and the drag goes on, so it
    // catches up once the pointer is back on suitable ground.
    if (!CanPlaceObjectAt(*poi, x, y)) return;
    const bool city = poi->GetKind() == enumPoiCity;
    if (city) RefreshCells(CellOf(m_fDragX) - 12, CellOf(m_fDragX) + 12, CellOf(m_fDragY) - 12, CellOf(m_fDragY) + 12);
    poi->SetPosition(x, y);
    // A mobile has movement data besides its position; this is set to the same point at the
    // current time.
    if (auto* mobile = dynamic_cast<CPoiMobile*>(poi))
        mobile->SetMovement(m_pWorld->GetCurrentTime(), x, y, 0.0f, 0.0f);
    m_fDragX = x;
    m_fDragY = y;
    if (city) RefreshCells(CellOf(x) - 12, CellOf(x) + 12, CellOf(y) - 12, CellOf(y) + 12);
    MarkChanged();
    Redraw(x - 60, x + 60, y - 60, y + 60);
}

// ---- placement ----

void CMapEditorToolsWindow::RunPlacement(float x, float y) {
    const int mode = m_ToolState.m_nToolMode;
    // Depends on the order of the tool modes: city, airfield, fortification, gold and iron must
    // come before oil and food. A new mode put among them has to respect that.
    const bool needsLand = mode <= kToolNewIron;
    if (needsLand && IsWaterCell(*m_pWorld, CellOf(x), CellOf(y))) {
        FailureSound();
        return;
    }
    const int nation = m_ToolState.m_nCurrentNation;
    std::unique_ptr<CPoiObject> object;
    switch (mode) {
        case kToolNewCity: {
            auto city = std::make_unique<CCity>();
            city->SetName(GetLanguageText(426, L"No Name"));
            city->SetPopulation(10.0f);
            object = std::move(city);
            break;
        }
        case kToolNewAirfield: {
            auto airfield = std::make_unique<CAirfield>();
            airfield->SetName(GenerateAirfieldName(*m_pWorld, nation));
            object = std::move(airfield);
            break;
        }
        case kToolNewFortification: {
            auto fort = std::make_unique<CFortification>();
            fort->SetName(GetLanguageText(426, L"No Name"));
            object = std::move(fort);
            break;
        }
        default: {
            static const wchar_t* const kGoods[] = {L"Gold", L"Iron", L"Oil", L"Food"};
            auto site = std::make_unique<CResourceSource>();
            // The four resource modes must follow each other in the order of kGoods: kToolNewOil
            // is 2 past kToolNewGold and picks "Oil".
            site->SetResourceName(kGoods[mode - kToolNewGold]);
            object = std::move(site);
            break;
        }
    }
    object->SetPosition(x, y);
    object->SetOwner(nation);
    // AttachObject takes over the ownership, so a plain pointer is kept for the work on the object
    // afterwards. An answer of 0 means that it was not added, and nothing more is done.
    CPoiObject* placed = object.get();
    if (m_pWorld->AttachObject(std::move(object), 0) == 0) return;
    if (mode == kToolNewAirfield)
        if (auto* airfield = dynamic_cast<CAirfield*>(placed)) airfield->RestoreHitPoints();
    if (mode == kToolNewCity) {
        RefreshCells(CellOf(x) - 12, CellOf(x) + 12, CellOf(y) - 12, CellOf(y) + 12);
        m_pWorld->m_bRedrawRequest2 = true;  // the objects changed
        if (m_pMapObjects && m_pMapObjects->m_hWnd) m_pMapObjects->UpdateStartLocationCount();
    }
    MarkChanged();
    Redraw(x - 40, x + 40, y - 40, y + 40);
}

// Puts a unit of the chosen template on open ground, into a container, or together with a mobile
// already there. Without a unit set or a matching template nothing happens.
void CMapEditorToolsWindow::RunUnitPlacement(float x, float y) {
    CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    const CUnitTemplate* kind = unitset ? unitset->FindUnitTemplate(m_ToolState.m_strUnitTemplate) : nullptr;
    if (!kind) return;
    const int nation = m_ToolState.m_nCurrentNation;
    // Makes a full-strength unit of the current nation and attaches it to the world. It returns
    // null when the world did not accept it, so callers must check before giving the unit a
    // container.
    auto makeUnit = [&](float ux, float uy) -> CUnit* {
        auto unit = std::make_unique<CUnit>();
        unit->SetTemplateByName(kind->GetInternalName());
        unit->SetHitPointsToMax();
        unit->SetOwner(nation);
        unit->SetPosition(ux, uy);
        unit->SetName(GenerateUnitName(*m_pWorld, nation, kind->GetUnitCategory()));
        CUnit* made = unit.get();
        if (m_pWorld->AttachObject(std::move(unit), 0) == 0) return nullptr;
        made->SetMovement(m_pWorld->GetCurrentTime(), ux, uy, 0.0f, 0.0f);
        return made;
    };
    IWorldPoi* under = m_pWorld->FindObjectAt(x, y, true);
    if (under) {
        CPoiObject* target = under->AsPoiObject();
        // Clicking on another nation's object places nothing and makes no failure sound.
        if (!target || target->GetOwner() != nation) return;
        // Being able to hold the unit comes first. Only when the target cannot does it count as a
        // mobile to group with, and then both must be of the ground or both of the sea.
        if (target->CanContainTemplate(*kind)) {
            if (CUnit* unit = makeUnit(x, y)) unit->SetContainer(target->GetObjectId(), true);
        } else if (target->IsMobile() && ((target->IsGroundUnit() && kind->IsLandUnit()) ||
                                          (target->IsSeaUnit() && kind->IsWaterUnit()))) {
            if (auto* group = dynamic_cast<CUnitGroup*>(target)) {
                if (CUnit* unit = makeUnit(x, y)) unit->SetContainer(group->GetObjectId(), true);
            } else {
                // Two single units become a new group at the place of the one already there. The
                // new unit is made first, so if that fails no empty group is left behind.
                float tx = 0, ty = 0;
                target->GetPosition(tx, ty);
                CUnit* unit = makeUnit(x, y);
                if (!unit) return;
                auto newGroup = std::make_unique<CUnitGroup>();
                newGroup->SetOwner(nation);
                newGroup->SetPosition(tx, ty);
                CUnitGroup* made = newGroup.get();
                // Read before the target moves into the group, which then takes the target's old
                // place. If the target was in container 12, the group goes into 12 and both units
                // into the group.
                const int outer = target->GetContainerId();
                if (m_pWorld->AttachObject(std::move(newGroup), 0) == 0) return;
                made->SetMovement(m_pWorld->GetCurrentTime(), tx, ty, 0.0f, 0.0f);
                made->SetContainer(outer, true);
                target->SetContainer(made->GetObjectId(), true);
                unit->SetContainer(made->GetObjectId(), true);
            }
        } else {
            return;
        }
    } else {
        const bool water = IsWaterCell(*m_pWorld, CellOf(x), CellOf(y));
        // On open ground the template must suit the terrain; one that is neither a land nor a
        // water unit fails on both and can only be placed in something that holds it.
        if (water ? !kind->IsWaterUnit() : !kind->IsLandUnit()) {
            FailureSound();
            return;
        }
        makeUnit(x, y);
    }
    MarkChanged();
    Redraw(x - 40, x + 40, y - 40, y + 40);
}

void CMapEditorToolsWindow::AddReinforcementPoint(float x, float y) {
    // The new number is one above the highest in use, and gaps are not filled: after 1, 2 and 5
    // comes 6.
    int highest = 0;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects())
        if (auto* point = dynamic_cast<CReinforcementsPoint*>(poi)) highest = std::max(highest, point->m_iNumber);
    auto point = std::make_unique<CReinforcementsPoint>();
    point->m_iNumber = highest + 1;
    point->SetPosition(x, y);
    m_pWorld->AttachObject(std::move(point), 0);
    MarkChanged();
    // The frame is taken off before the mode changes and put on again afterwards. Going back to
    // the select tool means that one click adds a single point.
    if (m_pMapObjects && m_pMapObjects->m_hWnd) m_pMapObjects->ClearToolFrame();
    SetToolMode(kToolSelect);
    if (m_pMapObjects && m_pMapObjects->m_hWnd) m_pMapObjects->SetToolFrame();
}

// ---- labels ----

void CMapEditorToolsWindow::RunNewLabel(float x, float y) {
    auto label = std::make_unique<CMapLabel>();
    label->m_strText = GetLanguageText(904, L"ABC");
    label->m_fAlpha = 0.5f;
    label->m_iSize = 1;
    label->m_Location.m_fX = x;
    label->m_Location.m_fY = y;
    CMapLabel* added = label.get();
    m_pWorld->AddMapLabel(std::move(label));
    MarkChanged();
    if (m_pLabels) {
        // The mode is switched to editing before the new label is selected. While the button of
        // this same click is still down, OnMapMouseMove therefore drags the new label along.
        m_pLabels->OnEditLabel();
        m_pLabels->SelectLabel(added);
    } else {
        SetToolMode(kToolEditLabel);
    }
}

void CMapEditorToolsWindow::RunEditLabelClick(float x, float y) {
    // The loop does not stop at the first hit, so where labels overlap the last in the list is
    // chosen. A click beside every label leaves this null, which deselects the current one.
    CMapLabel* found = nullptr;
    for (const auto& label : m_pWorld->GetMapLabels()) {
        const CLabelBounds bounds = label->GetBounds();
        if (x > static_cast<float>(bounds.m_iLeft) && x < static_cast<float>(bounds.m_iRight) &&
            y > static_cast<float>(bounds.m_iTop) && y < static_cast<float>(bounds.m_iBottom))
            found = label.get();
    }
    if (m_pLabels) m_pLabels->SelectLabel(found);
}
