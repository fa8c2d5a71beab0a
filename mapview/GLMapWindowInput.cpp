// The map window's pointer and keys: panning, wheel zoom and the overview,
// events handed to the game screen and the map editor, band marking, and the
// cursor mode for the point under the mouse and for the selection. The
// world's mutex is only ever tried: while the turn server holds it these
// leave everything as it was.
#include <algorithm>

#include "mapview/GLMapWindow2.h"
#include "platform/Mutex.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/BCTooltipOwner.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

constexpr UINT kPopupChosen = 0x1F50;
constexpr UINT kPopupDismissed = 0x1F51;
constexpr UINT kPopupClosed = 0x1F52;
// The limit is exclusive: a middle press of 199 ms still counts as a click, one of 200 ms does
// not.
constexpr uint32_t kOverviewClickMs = 200;

struct CPointF {
    float x, y;
};
CPointF ToFloat(const CPoint& p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

}  // namespace

LRESULT CGLMapWindow2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Popups opened over the map report here; nothing to do.
    if (message == kPopupChosen || message == kPopupDismissed || message == kPopupClosed) return 1;
    return CGLWindow::WindowProc(message, wParam, lParam);
}

BOOL CGLMapWindow2::PreTranslateMessage(MSG* msg) {
    // The tooltip sees each message before the base class, which may consume it.
    if (g_pBCTooltip2) g_pBCTooltip2->RelayEvent(msg);
    return CGLWindow::PreTranslateMessage(msg);
}

void CGLMapWindow2::OnDestroy() {
    // The shared tooltip outlives this window, so it has to drop its reference before the base
    // class finishes the teardown.
    if (g_pBCTooltip2) g_pBCTooltip2->RemoveWindow(this);
    CGLWindow::OnDestroy();
}

// The flag keeps a stream of move messages from asking for the leave message again and again.
// OnMouseLeave clears it, so the next move asks anew. Passing false only resets the flag and
// cancels no request.
void CGLMapWindow2::StartMouseTracking(bool on) {
    if (on == m_bMouseTracked) return;
    m_bMouseTracked = on;
    if (on && m_hWnd) TrackMouseLeave();
}

void CGLMapWindow2::OnMouseMove(UINT, CPoint point) {
    StartMouseTracking(true);
    const CPoint previous = m_LastMouse;
    m_LastMouse = point;
    IMapApplication& app = Application();
    // Putting the pointer back can itself cause a move message. It arrives at the stored position,
    // so the comparison with previous keeps it from scrolling a second time.
    if (!m_bOverviewActive && (m_bMiddleDrag || app.IsPanKeyHeld()) && point != previous) {
        int dx = point.x - previous.x, dy = point.y - previous.y;
        if (app.ReverseMousePanning()) {
            dx = -dx;
            dy = -dy;
        }
        // The pixel distance is doubled and passed as content units without regard to the zoom. A
        // move from (100,100) to (103,98) scrolls by (6,-4), or by (-6,4) with reversed panning.
        ScrollBy(2 * dx, 2 * dy);
        // The pointer stays where it was while the map slides under it.
        CPoint screen = previous;
        ClientToScreen(&screen);
        SetCursorPos(screen.x, screen.y);
        // Must match the restored pointer: the next move is measured from here, and the world
        // point computed below uses it with the new scroll position.
        m_LastMouse = previous;
    }
    // The press is stored in window pixels and converted on each move, so its world point shifts
    // when the view scrolls or zooms while the button is down.
    const CPointF press = ToFloat(ScreenToWorld(m_LeftPress.x, m_LeftPress.y));
    const CPointF current = ToFloat(ScreenToWorld(m_LastMouse.x, m_LastMouse.y));
    IMapScreen* screens[2] = {m_pGameState ? m_pGameState->GetGameScreen() : nullptr,
                              m_pGameState ? m_pGameState->GetMapEditor() : nullptr};
    for (IMapScreen* screen : screens) {
        if (!screen) continue;
        screen->OnMapMouseMove(m_bLeftButtonDown, press.x, press.y, current.x, current.y);
        // Hovering starts only once the zoom has arrived at its target, and only when a screen is
        // there to receive the move. Leaving the window, or a middle press or release, ends it.
        if (m_bOverviewActive && m_fZoom == m_fZoomTarget) m_bOverviewHover = true;
    }
}

void CGLMapWindow2::OnMouseLeave() {
    m_bMouseTracked = false;
    m_bOverviewHover = false;
}

void CGLMapWindow2::OnMButtonDown(UINT, CPoint) {
    m_bOverviewHover = false;
    m_uMiddlePressTime = qel::gui::GetTickCount();
    m_bMiddleDrag = true;
}

void CGLMapWindow2::OnMButtonUp(UINT, CPoint point) {
    m_bOverviewHover = false;
    m_bMiddleDrag = false;
    // A short press is a click; a longer one only ended the panning.
    if (static_cast<uint32_t>(qel::gui::GetTickCount() - m_uMiddlePressTime) >= kOverviewClickMs) return;
    if (m_bOverviewActive) {
        const CPoint p = ScreenToWorld(point.x, point.y);
        ZoomToPoint(p.x, p.y);
    } else {
        EnterOverview();
    }
}

void CGLMapWindow2::OnLButtonDown(UINT flags, CPoint point) {
    m_bLeftButtonDown = true;
    // Stored even without a game state, because OnMouseMove converts it on every move. The screens
    // get the press in window pixels here, but moves in world units.
    m_LeftPress = point;
    if (!m_pGameState) return;
    if (IMapScreen* game = m_pGameState->GetGameScreen()) {
        game->OnMapLButtonDown(flags, point.x, point.y);
        game->AfterMapLButtonDown();
    }
    if (IMapScreen* editor = m_pGameState->GetMapEditor()) editor->OnMapLButtonDown(flags, point.x, point.y);
}

void CGLMapWindow2::OnLButtonUp(UINT flags, CPoint point) {
    m_bLeftButtonDown = false;
    // In the overview the release picks the place to zoom to and goes to neither screen, although
    // OnLButtonDown has passed them the press.
    if (m_bOverviewActive) {
        m_bOverviewHover = false;
        const CPoint p = ScreenToWorld(point.x, point.y);
        ZoomToPoint(p.x, p.y);
        return;
    }
    if (!m_pGameState) return;
    if (IMapScreen* game = m_pGameState->GetGameScreen()) game->OnMapLButtonUp(flags, point.x, point.y);
    if (IMapScreen* editor = m_pGameState->GetMapEditor()) editor->OnMapLButtonUp(flags, point.x, point.y);
}

void CGLMapWindow2::OnLButtonDblClk(UINT, CPoint point) {
    if (!m_pWorld) return;
    const CPointF p = ToFloat(ScreenToWorldWrapped(point.x, point.y));
    IWorldPoi* object = m_pWorld->TryFindObjectAt(p.x, p.y, false);
    if (!object || !m_pGameState) return;
    if (IMapScreen* game = m_pGameState->GetGameScreen()) game->OnMapDoubleClick(*object);
    if (IMapScreen* editor = m_pGameState->GetMapEditor()) editor->OnMapDoubleClick(*object);
}

void CGLMapWindow2::OnKeyDown(UINT key, UINT, UINT) {
    if (!m_pGameState) return;
    if (IMapScreen* editor = m_pGameState->GetMapEditor()) editor->OnMapKeyDown(key);
}

BOOL CGLMapWindow2::OnSetCursor(CWnd* wnd, UINT, UINT) {
    // FALSE leaves the cursor to others when the message concerns another window; TRUE for our own
    // stops the default cursor from replacing ours.
    if (wnd != this) return FALSE;
    UpdateHoverCursor();
    return TRUE;
}

// Steps the normal zoom by 0.2 within 0.5 to 2.0. From 0.5 inwards it runs 0.7, then 0.9 taken as
// 1.0, then 1.2. At 0.5 outwards, 0.3 is clamped back to 0.5 and the result is false, with nothing
// saved.
bool CGLMapWindow2::StepNormalZoom(bool in) {
    float z = static_cast<float>(static_cast<double>(m_fNormalZoom) + (in ? 0.2 : -0.2));
    z = std::clamp(z, 0.5f, 2.0f);
    if (z == m_fNormalZoom) return false;
    // 0.9 and 1.1 would never come back to 1.0 exactly.
    if (z > 0.85f && z < 1.15f) z = 1.0f;
    // Zooming in aims at the point under the mouse, zooming out keeps the view's centre. The
    // stored mouse position serves the zoom keys as well, which bring no point of their own.
    const CPoint p = in ? ScreenToWorld(m_LastMouse.x, m_LastMouse.y) : GetViewCentre();
    SaveZoom(z);
    ZoomToPoint(p.x, p.y);
    return true;
}

BOOL CGLMapWindow2::OnMouseWheel(UINT, short delta, CPoint) {
    const bool screen = m_pGameState && (m_pGameState->GetGameScreen() || m_pGameState->GetMapEditor());
    // Only the sign of delta counts, so a fast turn reported as one message is still a single
    // step.
    if (screen && Application().AllowMouseWheelZoom() && delta != 0) StepNormalZoom(delta > 0);
    return TRUE;
}

void CGLMapWindow2::ZoomStep(int delta) {
    // Only the low 16 bits count, read as signed: 65416 (0xFF88) becomes -120 and zooms out.
    const auto d = static_cast<int16_t>(delta);
    if (d != 0) StepNormalZoom(d > 0);
}

void CGLMapWindow2::ClearBandMarks() { m_BandMarked.clear(); }

bool CGLMapWindow2::IsBandMarked(const IWorldPoi* object) const {
    return m_BandMarked.count(object) != 0;
}

// Adds to the marks already there; ClearBandMarks starts afresh. The corners may come in either
// order, and a rectangle without width or height marks nothing because the bounds are exclusive.
void CGLMapWindow2::MarkObjectsInRect(int x0, int y0, int x1, int y1) {
    if (!m_pWorld) return;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    {
        qel::ScopedLock lock(m_pWorld->GetMutex(), 0);
        if (!lock.IsLocked()) return;
        const int w = WorldWidth(), h = WorldHeight();
        const int copiesX = m_pWorld->WrapsX() ? 1 : 0, copiesY = m_pWorld->WrapsY() ? 1 : 0;
        for (IWorldPoi* object : m_pWorld->GetAllObjects()) {
            if (!object->IsShownOnMap() || object->IsRemoved() || object->GetKind() == enumPoiMountain) continue;
            float px = 0, py = 0;
            object->GetPosition(px, py);
            bool inside = false;
            // On a wrapping axis the rectangle is also tried one world size to either side. With a
            // width of 1000, a band from 950 to 1050 catches an object at 20 through its copy from
            // -50 to 50.
            for (int i = -copiesX; i <= copiesX && !inside; ++i) {
                for (int j = -copiesY; j <= copiesY && !inside; ++j) {
                    const float l = static_cast<float>(x0 + i * w), r = static_cast<float>(x1 + i * w);
                    const float t = static_cast<float>(y0 + j * h), b = static_cast<float>(y1 + j * h);
                    inside = l < px && px < r && t < py && py < b;
                }
            }
            if (inside) m_BandMarked.insert(object);
        }
    }
    // RDW_UPDATENOW paints before the call returns, so the inner block has released the mutex
    // first.
    if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CGLMapWindow2::UpdateCursorMode() {
    if (!m_pWorld) return;
    qel::ScopedLock lock(m_pWorld->GetMutex(), 0);
    if (!lock.IsLocked()) return;
    CMapCursor& c = m_Cursor;
    // Everything is rebuilt from the selection, so the flags are cleared only after the lock is
    // held; a failed try keeps the previous set whole.
    c.m_nReserved = 0;
    c.m_bLandUnits = c.m_bWaterUnits = c.m_bAirUnits = false;
    c.m_bForeignMobiles = c.m_bOwnMobiles = c.m_bForeignFixed = c.m_bOwnFixed = false;
    c.m_nMode = m_pWorld->m_bReplayMode ? 3 : 2;
    IMapScreen* game = m_pGameState ? m_pGameState->GetGameScreen() : nullptr;
    const int player = game ? game->GetPlayerNumber() : 0;
    for (IWorldPoi* object : m_pWorld->GetAllObjects()) {
        if (!object->IsSelected() || object->IsRemoved()) continue;
        const bool own = object->GetOwner() == player;
        if (object->IsMobile()) {
            (own ? c.m_bOwnMobiles : c.m_bForeignMobiles) = true;
            bool land = false, water = false, air = object->IsAirUnit();
            if (m_pGameState) m_pGameState->GetUnitElements(*object, land, water, air);
            // The flags add up over the selection: one land unit and one ship set both land and
            // water.
            c.m_bLandUnits |= land;
            c.m_bWaterUnits |= water;
            c.m_bAirUnits |= air;
        } else if (!game || !own) {
            c.m_bForeignFixed = true;
        } else {
            c.m_bOwnFixed = true;
        }
    }
}

// A city's rally point under the cursor: 11 on one of our places that can
// take it, 4 on suitable open ground, 1 where it cannot go.
int CGLMapWindow2::RallyPointMode(int mapMode, float x, float y, IWorldPoi** rallyTarget) {
    if (rallyTarget) *rallyTarget = nullptr;
    // 0 means no opinion, which lets UpdateHoverCursor ask the next selected object. Past this
    // line a game state, a game screen and a world are required.
    if (mapMode < 1 || mapMode > 3) return 0;
    IMapScreen* game = m_pGameState->GetGameScreen();
    IWorldPoi* target = m_pWorld->FindObjectAt(x, y, true);
    const bool ours = target && target->GetViewStateOwner() == game->GetLocalPlayerNumber();
    const int kind = ours ? target->GetKind() : 0;
    int cx = 0, cy = 0;
    if (ours) {
        float tx = 0, ty = 0;
        target->GetPosition(tx, ty);
        // The near-land and near-water tests take a quarter of the world position, truncated: 130
        // becomes 32.
        cx = static_cast<int>(tx * 0.25f);
        cy = static_cast<int>(ty * 0.25f);
    }
    bool takes = false;
    int mode = 1;
    switch (mapMode) {
        case 1:
            takes = kind == enumPoiCity || kind == enumPoiAirfield ||
                    (kind == enumPoiResourceSource && m_pWorld->IsLandNear(cx, cy, 1, 1));
            mode = m_pWorld->IsLandAtPoint(x, y) ? 4 : 1;
            break;
        case 2:
            takes = (kind == enumPoiCity && m_pGameState->HasPort(*target)) ||
                    (kind == enumPoiResourceSource && m_pWorld->IsWaterNear(cx, cy, 1, 1));
            mode = m_pWorld->IsWaterAtPoint(x, y) ? 4 : 1;
            break;
        default:
            // This mode has no suitable open ground: anything but a city or airfield of ours stays
            // at 1.
            takes = kind == enumPoiCity || kind == enumPoiAirfield;
            break;
    }
    // A place that takes the rally point wins over the ground beneath it, so 11 replaces both 4
    // and 1.
    if (!takes) return mode;
    if (rallyTarget) *rallyTarget = target;
    return 11;
}

void CGLMapWindow2::UpdateHoverCursor() {
    if (!m_pWorld) return;
    qel::ScopedLock lock(m_pWorld->GetMutex(), 0);
    if (!lock.IsLocked()) return;
    const CPointF p = ToFloat(ScreenToWorldWrapped(m_LastMouse.x, m_LastMouse.y));
    IWorldPoi* hovered = m_pWorld->FindObjectAt(p.x, p.y, true);
    m_nTooltipOffsetX = 0;
    if (m_pWorld->m_bReplayMode) {
        m_Cursor.m_nMode = 3;
        m_nTooltipOffsetY = 20;
        return;
    }
    IMapScreen* game = m_pGameState ? m_pGameState->GetGameScreen() : nullptr;
    if (!game) {
        m_Cursor.m_nMode = 2;
        m_nTooltipOffsetY = 20;
        return;
    }
    const int mapMode = game->GetMapMode();
    // In this mode units are judged by the bare point, as if nothing lay under the mouse, and
    // cities give 0.
    if (mapMode == 4) hovered = nullptr;
    const bool append = GetKeyState(VK_CONTROL) < 0;
    const int viewer = game->GetViewingPlayer();
    int retained = 0;
    for (IWorldPoi* object : m_pWorld->GetAllObjects()) {
        // A viewer below 1 belongs to no single player, so everyone's selected objects count.
        if (!object->IsSelected() || (object->GetOwner() != viewer && viewer >= 1)) continue;
        int m = 0;
        const int kind = object->GetKind();
        if (kind == enumPoiCity) {
            m = RallyPointMode(mapMode, p.x, p.y);
        } else if (kind == enumPoiUnit || kind == enumPoiUnitGroup) {
            if (hovered) {
                m = game->EvaluateTarget(*object, *hovered, append);
                // A refusal by the hovered object is not final: others at the same point are
                // asked, and the first answer other than 1 replaces it, even 0.
                if (m == 1) {
                    std::vector<IWorldPoi*> under;
                    m_pWorld->GetObjectsAt(p.x, p.y, under);
                    for (IWorldPoi* other : under) {
                        const int r = game->EvaluateTarget(*object, *other, append);
                        if (r != 1) {
                            m = r;
                            break;
                        }
                    }
                }
            } else {
                m = game->EvaluatePoint(*object, p.x, p.y, append);
            }
        }
        // The first non-zero answer in the world's object order decides. Answers of 0, 1 and 4
        // give 1; the later 4 changes nothing.
        if (retained == 0) retained = m;
    }
    m_Cursor.m_nMode = retained != 0 ? retained : 2;
    m_nTooltipOffsetY = retained != 0 ? 27 : 20;
}
