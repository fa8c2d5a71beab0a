/*
 * Draws the host's listed objects as a scrolling strip of nested tiles, a container's tile
 * enclosing those of what it carries, and turns mouse input into selection, moves between
 * containers, new groups and a group menu. Each paint rebuilds the tile records, and hit tests and
 * menu boxes read them, so they answer for the last painted picture. A press remembers the object
 * under the mouse, the release decides between click and drop, and a timer scrolls while the
 * button is held. Strip x is client x minus kButtonWidth.
 */
#include "ui/ingame/UnitBar.h"

#include <algorithm>

#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/UnitGroup.h"
#include "objects/UnitOrder.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "ui/ingame/ObjectPictures.h"
#include "world/Location.h"
#include "world/WorldDesc.h"

CUnitBar* CUnitBar::s_pUnitBar = nullptr;

namespace {

constexpr COLORREF kUnitBarBackground = RGB(84, 100, 124);
constexpr int kEdge = 36;          // both scroll buttons
constexpr float kReach = 2.0f;     // world units a drop may bridge

// [Whole, Start, Middle, End][plain, highlighted, selected, both]
const wchar_t* const kTileFiles[4][4] = {
    {L"Data\\Images\\UI-TileWhole.bmp", L"Data\\Images\\UI-TileWhole-Highlight.bmp",
     L"Data\\Images\\UI-TileWhole-Selected.bmp", L"Data\\Images\\UI-TileWhole-Selected-Highlight.bmp"},
    {L"Data\\Images\\UI-TileStart.bmp", L"Data\\Images\\UI-TileStart-Highlight.bmp",
     L"Data\\Images\\UI-TileStart-Selected.bmp", L"Data\\Images\\UI-TileStart-Selected-Highlight.bmp"},
    {L"Data\\Images\\UI-TileMiddle.bmp", L"Data\\Images\\UI-TileMiddle-Highlight.bmp",
     L"Data\\Images\\UI-TileMiddle-Selected.bmp", L"Data\\Images\\UI-TileMiddle-Selected-Highlight.bmp"},
    {L"Data\\Images\\UI-TileEnd.bmp", L"Data\\Images\\UI-TileEnd-Highlight.bmp",
     L"Data\\Images\\UI-TileEnd-Selected.bmp", L"Data\\Images\\UI-TileEnd-Selected-Highlight.bmp"},
};

bool IsGroup(const CPoiObject& object) { return object.GetKind() == enumPoiUnitGroup; }

// Anything that is not a CUnitGroup counts as Show All. A group in Summary mode is laid out like
// Show All too, because the drawing code tests only for Collapse.
int DisplayMode(const CPoiObject& object) {
    const auto* group = dynamic_cast<const CUnitGroup*>(&object);
    return group ? group->GetDisplayMode() : CUnitGroup::enumShowAll;
}

bool IsCollapsedGroup(const CPoiObject& object) {
    return IsGroup(object) && DisplayMode(object) == CUnitGroup::enumCollapse;
}

// The objects the tile shows inside itself.
std::vector<CPoiObject*> Shown(const CPoiObject& object) {
    // The result is a separate list, so a caller may move the objects to another container while
    // looping over it, as disbanding a group does.
    std::vector<CPoiObject*> out;
    for (CPoiObject* carried : object.GetCarried())
        if (carried && !carried->IsRemoved()) out.push_back(carried);
    return out;
}

// Walks up the container chain, so it finds indirect carrying too: a unit in a group aboard a ship
// is carried by both. An object does not carry itself.
bool Carries(const CPoiObject& container, const CPoiObject& object) {
    for (CPoiObject* c = object.GetContainer(); c; c = c->GetContainer())
        if (c == &container) return true;
    return false;
}

}  // namespace

CUnitBar::CUnitBar() = default;

CUnitBar::~CUnitBar() {
    // Another bar may have registered itself since, and its pointer must survive. The window is
    // destroyed here, while the buttons and bitmaps it uses still exist.
    if (s_pUnitBar == this) s_pUnitBar = nullptr;
    if (m_hWnd) DestroyWindow();
}

CMaskedBitmap* CUnitBar::LoadPicture(std::map<CString, CMaskedBitmap>& cache, const CString& name) {
    // Callers keep the returned pointer. That works because a std::map never moves its elements
    // when others are added. A name whose load failed stays cached as well and is not tried again.
    auto found = cache.find(name);
    if (found != cache.end()) return &found->second;
    CMaskedBitmap& picture = cache[name];
    picture.LoadImageFile(name, kMagenta, FALSE);
    return &picture;
}

void CUnitBar::LoadTilePictures() {
    // Static, so the tile pictures are shared between bars and outlive them; m_Tiles only points
    // into this map.
    static std::map<CString, CMaskedBitmap> tiles;
    for (int part = 0; part < 4; ++part)
        for (int state = 0; state < 4; ++state)
            m_Tiles[part][state] = LoadPicture(tiles, kTileFiles[part][state]);
}

BOOL CUnitBar::Create(const CRect& rect, CWnd* parent) {
    s_pUnitBar = this;
    LoadTilePictures();
    if (!CreateEx(0, L"QelUnitBar", L"", WS_CHILD | WS_VISIBLE, rect, parent, 0)) return FALSE;
    m_strHoverText.Empty();
    m_bmpLeft.LoadImageFile(L"Data\\Images\\Unitbar-ScrollLeft.png", kMagenta, FALSE);
    m_bmpLeftDisabled.LoadImageFile(L"Data\\Images\\Unitbar-ScrollLeft-d.png", kMagenta, FALSE);
    m_bmpRight.LoadImageFile(L"Data\\Images\\Unitbar-ScrollRight.png", kMagenta, FALSE);
    m_bmpRightDisabled.LoadImageFile(L"Data\\Images\\Unitbar-ScrollRight-d.png", kMagenta, FALSE);
    for (CBCStatic2* button : {&m_btnScrollLeft, &m_btnScrollRight}) {
        // The position is provisional: UpdateScrollButtons moves both buttons to the ends of the
        // bar during the first paint.
        button->Create(L"", WS_CHILD | WS_VISIBLE, CRect(400, 0, 418, kHeight), this,
                       button == &m_btnScrollLeft ? kScrollLeft : kScrollRight);
        button->m_crBackground = kUnitBarBackground;
    }
    // Both buttons begin with the disabled picture; UpdateScrollButtons swaps it once a paint
    // finds something to scroll to.
    m_btnScrollLeft.AddImage(&m_bmpLeftDisabled, 0, 0, kMagenta, FALSE);
    m_btnScrollRight.AddImage(&m_bmpRightDisabled, 0, 0, kMagenta, FALSE);
    SetTimer(kScrollTimer, 50);
    return TRUE;
}

void CUnitBar::SetWorld(CWorldDesc* world) {
    m_pWorld = world;
    // These pointers and the records refer to objects of the previous world. They must go before
    // Redraw, which paints at once.
    m_pHoverObject = m_pDragObject = nullptr;
    m_pMenuGroup = nullptr;
    m_Records.clear();
    Redraw();
}

void CUnitBar::GetListed(std::vector<CPoiObject*>& out) const {
    out.clear();
    if (m_pWorld && m_pHost) m_pHost->GetUnitBarObjects(out);
}

// Recursive width of a tile with everything nested in it. A plain unit is 45 wide; a unit carrying
// two plain units is 45 + (4 * 2 + 3) + 2 * 45 = 146, and a group of the same two is 30 + 11 + 90
// = 131. DrawObject's steps must stay in line with these numbers, or nested tiles would run past
// their container's frame.
int CUnitBar::MeasureWidth(CPoiObject& object) const {
    const std::vector<CPoiObject*> carried = Shown(object);
    if (IsGroup(object) && carried.empty()) return 0;
    if (IsCollapsedGroup(object)) return 75;
    int width = IsGroup(object) ? 30 : 45;
    if (!carried.empty()) {
        width += 4 * static_cast<int>(carried.size()) + 3;
        for (CPoiObject* c : carried) width += MeasureWidth(*c);
    }
    return width;
}

void CUnitBar::DrawTileBackground(CDC& dc, CPoiObject& object, int x, int y, int width) {
    const bool highlighted = object.IsHighlighted() || &object == m_pHoverObject;
    // Indexes the second dimension of kTileFiles: 0 plain, 1 highlighted, 2 selected, 3 both.
    const int state = (object.IsSelected() ? 2 : 0) + (highlighted ? 1 : 0);
    if (width <= 45) {
        CMaskedBitmap* whole = m_Tiles[0][state];
        const int shift = state == kPlain ? 1 : 0;
        if (whole) whole->DrawClipped(&dc, x + shift, y + shift, width, 42);
    } else {
        if (CMaskedBitmap* start = m_Tiles[1][state]) start->DrawClipped(&dc, x, y, 6, 42);
        if (CMaskedBitmap* middle = m_Tiles[2][state]) {
            // Repeats the middle piece in steps of 30 and clips the last one. For width 146 the
            // middle spans 136 pixels: four full pieces and one of 16, between a start of 6 and an
            // end of 4.
            for (int at = x + 6; at < x + width - 4; at += 30)
                middle->DrawClipped(&dc, at, y, std::min(30, x + width - 4 - at), 42);
        }
        if (CMaskedBitmap* end = m_Tiles[3][state]) end->DrawClipped(&dc, x + width - 4, y, 4, 42);
    }
    DrawObjectPicture(object, dc, x + 22, y + 22);
    DrawOrderPicture(dc, object, x);
}

void CUnitBar::DrawOrderPicture(CDC& dc, CPoiObject& object, int x) {
    // An object that is not mobile or has no current unit order leaves order null. It gets no
    // order picture but can still get the health icon below.
    auto* mobile = dynamic_cast<CPoiMobile*>(&object);
    const auto* order = mobile ? dynamic_cast<const CUnitOrder*>(mobile->GetCurrentOrder()) : nullptr;
    static std::map<CString, CMaskedBitmap> pictures;
    const int unitShift = IsGroup(object) ? 0 : 7;
    if (order) {
        const wchar_t* name = nullptr;
        int px = x + 9 + unitShift, py = 53;
        switch (order->GetType()) {
            case enumType_MoveTo:
            case enumType_Enter:
            case enumType_Exit:
            case enumType_Join: name = L"Data\\Images\\MoveTo-Icon.bmp"; break;
            case enumType_Attack:
                name = L"Data\\Images\\Attack-Icon.bmp";
                px = x + 8 + unitShift;
                break;
            case enumType_BuildAirfield:
                name = L"Data\\Images\\BuildingAirfield3.png";
                py = 55;
                break;
            case enumType_Upgrade:
                name = L"Data\\Images\\Upgrade-Purple.bmp";
                px = x + 8 + unitShift;
                py = 48;
                break;
            case enumType_Sentry:
                px = x + 6 + unitShift;
                // The repair flag wins over the turn count. A sentry order with a count other than
                // the three tested here leaves name null, so no picture is drawn for it.
                if (order->m_bUntilRepaired) {
                    name = L"Data\\Images\\Entrench-Small-Gray-Repair.png";
                } else if (order->m_iSentryTurns == 1000000) {
                    name = L"Data\\Images\\Entrench-Small-Gray.png";
                } else if (order->m_iSentryTurns == 1) {
                    name = L"Data\\Images\\Entrench-Small-Gray-OneTurn.png";
                    py = 48;
                } else if (order->m_iSentryTurns == 5) {
                    name = L"Data\\Images\\Entrench-Small-Gray-FiveTurns.png";
                    py = 48;
                }
                break;
            default: break;
        }
        if (name) LoadPicture(pictures, name)->DrawTransparent(&dc, px, py, kMagenta);
    }
    // A damaged unit whose container can repair it.
    CPoiObject* container = object.GetContainer();
    // The rate depends on what the damaged object is, not on what the container is. Without a
    // container it is 0, which suppresses the icon.
    const float repair = !container                ? 0.0f
                         : object.IsAirUnit()      ? container->GetAirRepairRate()
                         : object.IsSeaUnit()      ? container->GetSeaRepairRate()
                                                   : container->GetGroundRepairRate();
    if (!IsGroup(object) && object.GetHitPoints() < object.GetMaxHitPoints() && repair > 0.0f)
        LoadPicture(pictures, L"Data\\Images\\HealthIcon.bmp")->DrawTransparent(&dc, x + 31, 52, kMagenta);
}

// Draws the tile, then its carried objects on top of it, one level deeper, and returns how far the
// next sibling must move right: the width plus a gap of 4. Removed or empty groups return early
// without a record, so the mouse cannot hit them.
int CUnitBar::DrawObject(CDC& dc, CPoiObject& object, int x, int depth) {
    const int width = MeasureWidth(object);
    if (IsGroup(object) && object.IsRemoved()) return width + 4;
    const int y = 5 * depth + 2;
    const std::vector<CPoiObject*> carried = Shown(object);
    if (IsGroup(object) && carried.empty()) return width + 4;
    DrawTileBackground(dc, object, x, y, width);
    const bool collapsed = IsCollapsedGroup(object);
    // The record covers just the object's own head, not the tiles nested to its right. A collapsed
    // group has no nested tiles, so its whole width responds.
    const int right = IsGroup(object) ? (collapsed ? x + 76 : x + 29) : x + 47;
    STileRecord& record = m_Records[&object];
    record.rect = CRect(x + 1, y + 1, right, y + 42);
    record.depth = depth;
    record.group = IsGroup(object);
    if (record.group) {
        // The menu box: a small mark at the tile's bottom left.
        record.menuBox = CPoint(x + 3, y + 40);
        dc.FillSolidRect(CRect(x + 3, y + 29, x + 14, y + 40), RGB(255, 255, 255));
        CBrush frame(RGB(0, 0, 0));
        dc.FrameRect(CRect(x + 3, y + 29, x + 14, y + 40), &frame);
        dc.FillSolidRect(CRect(x + 6, y + 33, x + 11, y + 35), RGB(0, 0, 0));
    }
    if (carried.empty()) return width + 4;
    // Only the first member is pictured and none gets a record, so a collapsed group is clicked
    // and dragged as a whole.
    if (collapsed) {
        if (auto* group = dynamic_cast<CUnitGroup*>(&object); group && !carried.empty())
            DrawObjectPicture(*carried.front(), dc, x + 52, y + 22);
        return width + 4;
    }
    // A unit's first nested tile starts at x + 46 while its own record reaches to x + 47. HitTest
    // settles such overlaps by depth.
    int at = x + (IsGroup(object) ? 29 : 46);
    for (CPoiObject* c : carried) at += DrawObject(dc, *c, at, depth + 1);
    return width + 4;
}

int CUnitBar::PaintStrip(CDC& dc, int clientWidth) {
    dc.FillSolidRect(CRect(0, 0, clientWidth + 100, kHeight), kUnitBarBackground);
    dc.FillSolidRect(CRect(0, 0, clientWidth + 100, 1), RGB(0, 0, 0));
    dc.FillSolidRect(CRect(0, kHeight - 1, clientWidth + 100, kHeight), RGB(0, 0, 0));
    // Objects may have gone or moved since the last paint, so the records are built anew from what
    // is drawn now.
    m_Records.clear();
    std::vector<CPoiObject*> listed;
    GetListed(listed);
    const int visible = clientWidth - kEdge;
    int content = 0;
    for (CPoiObject* object : listed) content += MeasureWidth(*object) + 5;
    m_nContentWidth = content;
    // Pulls the offset back when the list shrinks or the window widens. With 500 pixels of content
    // and 300 visible, an offset of 250 becomes 200, so the last tile stays at the right end.
    if (content < visible)
        m_nScrollOffset = 0;
    else if (content - m_nScrollOffset < visible)
        m_nScrollOffset = content - visible;
    int x = 1 - m_nScrollOffset;
    for (CPoiObject* object : listed) x += DrawObject(dc, *object, x, 0);
    return content;
}

// Must run after PaintStrip, whose content width and corrected offset it reads. With 500 pixels of
// content, 300 visible and an offset of 200, the left button is enabled and the right one is not,
// since 500 - 200 is not more than 300.
void CUnitBar::UpdateScrollButtons(int clientWidth) {
    const int visible = clientWidth - kEdge;
    m_bLeftEnabled = m_nScrollOffset > 0;
    m_bRightEnabled = m_nContentWidth - m_nScrollOffset > visible;
    // The picture is exchanged only when the state differs from the one shown, which spares the
    // button a repaint on each paint of the bar.
    if (m_btnScrollLeft.m_hWnd && m_bLeftShown != m_bLeftEnabled) {
        m_btnScrollLeft.ClearImages();
        m_btnScrollLeft.AddImage(m_bLeftEnabled ? &m_bmpLeft : &m_bmpLeftDisabled, 0, 0, kMagenta, FALSE);
        m_bLeftShown = m_bLeftEnabled;
        m_btnScrollLeft.Invalidate();
    }
    if (m_btnScrollRight.m_hWnd && m_bRightShown != m_bRightEnabled) {
        m_btnScrollRight.ClearImages();
        m_btnScrollRight.AddImage(m_bRightEnabled ? &m_bmpRight : &m_bmpRightDisabled, 0, 0, kMagenta, FALSE);
        m_bRightShown = m_bRightEnabled;
        m_btnScrollRight.Invalidate();
    }
    // Moved only when the place changes: a move repaints the bar.
    auto place = [this](CBCStatic2& button, const CRect& at) {
        if (!button.m_hWnd) return;
        CRect now;
        // GetWindowRect gives screen coordinates, so they are converted to the bar's client area
        // before the comparison.
        button.GetWindowRect(&now);
        ScreenToClient(&now);
        if (now != at) button.MoveWindow(at, FALSE);
    };
    place(m_btnScrollLeft, CRect(0, 0, kButtonWidth, kHeight));
    place(m_btnScrollRight, CRect(clientWidth - kButtonWidth, 0, clientWidth, kHeight));
}

void CUnitBar::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int width = client.Width();
    m_nClientWidth = width;
    // The bitmap only grows, with 100 pixels to spare, so widening the window a little does not
    // need a new one each time.
    if (m_nStripWidth < width) {
        m_Strip.CreateBitmap(width + 100, kHeight);
        m_nStripWidth = width + 100;
    }
    CDC strip;
    strip.CreateCompatibleDC(&dc);
    strip.SelectObject(&m_Strip);
    PaintStrip(strip, width);
    UpdateScrollButtons(width);
    // Copies just the part between the two buttons. Strip x 0 lands at client x kButtonWidth, the
    // shift that HitTest, GetTileRect and GetMenuBoxPoint account for.
    dc.BitBlt(kButtonWidth, 0, width - kEdge, kHeight, &strip, 0, 0, SRCCOPY);
}

// UpdateWindow paints before returning, so the tile records are current again for the caller's
// next hit test.
void CUnitBar::Redraw() {
    if (!m_hWnd) return;
    Invalidate();
    UpdateWindow();
}

// Limits the offset to the content: with 500 pixels of content, 300 visible and an offset of 150,
// a step of 98 gives 248, which is cut to 200. Content that fits entirely always has offset 0.
void CUnitBar::ScrollBy(int delta) {
    const int visible = m_nClientWidth - kEdge;
    m_nScrollOffset += delta;
    if (m_nContentWidth > visible && m_nContentWidth - m_nScrollOffset < visible)
        m_nScrollOffset = m_nContentWidth - visible;
    if (m_nScrollOffset < 0 || m_nContentWidth <= visible) m_nScrollOffset = 0;
    Redraw();
}

void CUnitBar::OnTimer(uintptr_t id) {
    if (id != kScrollTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // The high bit of GetKeyState means the key is down. Holding the mouse button over a scroll
    // button moves the strip 98 pixels per tick, and this case comes before drag scrolling.
    if (m_btnScrollLeft.m_hWnd && m_btnScrollLeft.IsHovering() && (GetKeyState(VK_LBUTTON) & 0x8000)) {
        ScrollBy(-98);
        return;
    }
    if (m_btnScrollRight.m_hWnd && m_btnScrollRight.IsHovering() && (GetKeyState(VK_LBUTTON) & 0x8000)) {
        ScrollBy(98);
        return;
    }
    // Scrolling goes on only while the button is held: until the next
    // press, the timer sleeps.
    if (!m_bButtonDown) {
        if (!(GetKeyState(VK_LBUTTON) & 0x8000)) qel::gui::DozeTimer(this, kScrollTimer);
        return;
    }
    // Dragging against an edge scrolls, faster the farther past it.
    if (m_nMouseX < kButtonWidth && m_bLeftEnabled) {
        // The distance is measured from the scroll button's inner edge and can exceed its width,
        // because the capture keeps reporting the mouse outside the window. More than 80 pixels
        // doubles the step from 49 to 98.
        ScrollBy(m_nMouseX - kButtonWidth < -80 ? -98 : -49);
    } else if (m_nMouseX > m_nClientWidth - kButtonWidth && m_bRightEnabled) {
        ScrollBy(m_nMouseX - (m_nClientWidth - kButtonWidth) > 80 ? 98 : 49);
    }
}

// Finds the deepest tile under a client point, so a carried unit wins over its container where
// their rectangles meet. Points over the left scroll button hit nothing, though tiles scrolled off
// to the left may have records there.
CPoiObject* CUnitBar::HitTest(int x, int y) const {
    if (x - 17 < 0) return nullptr;
    const CPoint strip(x - kButtonWidth, y);
    CPoiObject* hit = nullptr;
    int depth = -1;
    for (const auto& [object, record] : m_Records)
        if (record.rect.PtInRect(strip) && record.depth >= depth) {
            hit = const_cast<CPoiObject*>(object);
            depth = record.depth;
        }
    return hit;
}

CRect CUnitBar::GetTileRect(const CPoiObject* object) const {
    const auto found = m_Records.find(object);
    if (found == m_Records.end()) return CRect();
    CRect r = found->second.rect;
    r.OffsetRect(kButtonWidth, 0);
    return r;
}

// Gives the bottom left corner of the menu mark in client coordinates, or (-1, -1) if the group
// was not drawn in the last paint.
CPoint CUnitBar::GetMenuBoxPoint(const CPoiObject* group) const {
    const auto found = m_Records.find(group);
    if (found == m_Records.end()) return CPoint(-1, -1);
    return CPoint(found->second.menuBox.x + kButtonWidth, found->second.menuBox.y);
}

// A viewer of 0 may drag mobile objects of any owner; other viewers only their own.
bool CUnitBar::CanDrag(CPoiObject& object) const {
    if (!m_pHost) return false;
    const int viewer = m_pHost->GetUnitBarViewer();
    return (viewer == 0 || object.GetOwner() == viewer) && object.IsMobile();
}

// The limit is inclusive: a distance of exactly 2.0 still counts.
bool CUnitBar::WithinReach(CPoiObject& dragged, CPoiObject& target) const {
    if (!m_pWorld) return false;
    return m_pWorld->GetDistanceBetween(dragged, target) <= kReach;
}

// Groups are excluded because dropping on them is joining, which CanGroup decides. The dragged
// object must fit in the space left: with capacity 10 and 7 used, a size of 3 fits and 4 does not.
bool CUnitBar::CanCarry(CPoiObject& target, CPoiObject& dragged) const {
    if (IsGroup(target) || dragged.GetContainer() == &target || !target.CanContain(dragged)) return false;
    return target.GetContainerCapacity() >= target.GetUsedCapacity() + dragged.GetSizeInContainer();
}

bool CUnitBar::CanGroup(CPoiObject& target, CPoiObject& dragged) const {
    if (!target.IsMobile() || dragged.IsAirUnit() != target.IsAirUnit()) return false;
    // Neither may be inside the other, at any depth; otherwise the move would put a container
    // inside its own contents.
    if (Carries(target, dragged) || Carries(dragged, target)) return false;
    // Already together in one group.
    CPoiObject* a = dragged.GetContainer();
    if (a && a == target.GetContainer() && IsGroup(*a)) return false;
    if (dragged.GetOwner() != target.GetOwner()) return false;
    // An existing group decides whether it takes the newcomer; between two single units, the
    // dragged one decides whether it can join.
    if (IsGroup(target)) return target.CanReceive(dragged);
    return dragged.CanJoin(target);
}

bool CUnitBar::CanUnload(CPoiObject& dragged) const {
    CPoiObject* container = dragged.GetContainer();
    return container && container->CanRelease(dragged);
}

int CUnitBar::ChooseCursor(CPoint point) const {
    if (!m_pDragObject) return kCursorPlain;
    CPoiObject& dragged = *m_pDragObject;
    if (!CanDrag(dragged)) return kCursorRefused;
    CPoiObject* target = HitTest(point.x, point.y);
    if (!target) {
        if (dragged.IsAirUnit()) return kCursorRefused;
        return CanUnload(dragged) ? kCursorUnload : kCursorRefused;
    }
    if (target == &dragged) return kCursorPlain;
    if (!WithinReach(dragged, *target)) return kCursorRefused;
    // Carrying is tested before grouping, the same order as in DropOnto. Keep the two in step, or
    // the cursor would announce a different result from the one the drop gives.
    if (CanCarry(*target, dragged)) return kCursorCarry;
    if (CanGroup(*target, dragged)) return kCursorGroup;
    return kCursorRefused;
}

void CUnitBar::ApplyCursor(CPoint point) {
    m_nCursorId = ChooseCursor(point);
    if (g_pApp) SetCursor(g_pApp->GetResourceCursor(m_nCursorId));
}

BOOL CUnitBar::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    (void)wnd;
    (void)hitTest;
    (void)message;
    // The message brings no mouse position, so the last one seen is used. Returning TRUE stops
    // Windows from setting its own cursor afterwards.
    ApplyCursor(CPoint(m_nMouseX, m_nMouseY));
    return TRUE;
}

void CUnitBar::OnMouseMove(UINT flags, CPoint point) {
    CWnd::OnMouseMove(flags, point);
    m_nMouseX = point.x;
    m_nMouseY = point.y;
    CPoiObject* hover = HitTest(point.x, point.y);
    // Repaints only when the mouse enters another tile, since the hovered tile is drawn
    // highlighted.
    if (hover != m_pHoverObject) {
        m_pHoverObject = hover;
        m_strHoverText = hover ? hover->GetDescription() : CString();
        Redraw();
    }
    ApplyCursor(point);
}

void CUnitBar::OnLButtonDown(UINT flags, CPoint point) {
    CWnd::OnLButtonDown(flags, point);
    m_nMouseX = point.x;
    m_nMouseY = point.y;
    // Clearing the selection on the press makes the toggle on release work for both cases: a plain
    // click leaves just the clicked object selected, while Ctrl adds or removes it.
    if (!(flags & MK_CONTROL) && m_pHost) m_pHost->DeselectAllObjects();
    CPoiObject* object = HitTest(point.x, point.y);
    m_bGroupMenuHit = false;
    if (object && IsGroup(*object)) {
        const CPoint box = GetMenuBoxPoint(object);
        // dy is measured upwards because the box point is its bottom left corner. The accepted
        // area, 15 by 13, is slightly larger than the 11 by 11 mark.
        const int dx = point.x - box.x, dy = box.y - point.y;
        m_bGroupMenuHit = dx >= 0 && dx <= 15 && dy >= 0 && dy <= 13;
    }
    // Remembered even if it may not be dragged, because a click must still select it; CanDrag is
    // checked on release. The capture makes sure the release arrives even when the mouse has left
    // the bar.
    m_pDragObject = object;
    m_bButtonDown = true;
    SetCapture();
}

void CUnitBar::OnLButtonDblClk(UINT flags, CPoint point) {
    CWnd::OnLButtonDblClk(flags, point);
    if (GetCapture() == this) ReleaseCapture();
    if (CPoiObject* object = HitTest(point.x, point.y); object && m_pHost) m_pHost->OnUnitBarDoubleClick(*object);
    // The button release that follows a double click then finds no dragged object, so it neither
    // toggles the selection nor drops anything.
    m_pDragObject = nullptr;
    m_bButtonDown = false;
}

void CUnitBar::OnLButtonUp(UINT flags, CPoint point) {
    CWnd::OnLButtonUp(flags, point);
    if (GetCapture() == this) ReleaseCapture();
    m_bButtonDown = false;
    // Taken and cleared first, so that paints and host calls during the drop see no drag in
    // progress.
    CPoiObject* dragged = m_pDragObject;
    m_pDragObject = nullptr;
    if (!dragged) {
        Redraw();
        return;
    }
    CPoiObject* target = HitTest(point.x, point.y);
    // Releasing on the tile where the press began is a click, not a drop. A press on the menu mark
    // opens the menu and leaves the object's selection untouched.
    if (target == dragged) {
        if (m_bGroupMenuHit) {
            if (auto* group = dynamic_cast<CUnitGroup*>(dragged)) OpenGroupMenu(*group);
        } else {
            dragged->SetSelected(!dragged->IsSelected());
            SelectionChanged();
        }
        return;
    }
    if (!CanDrag(*dragged)) return;
    if (target)
        DropOnto(*dragged, *target);
    else
        DropOnStrip(*dragged);
    ApplyCursor(point);
}

// Tries three outcomes in turn: load the dragged object into the target, add it to the target's
// existing group, or form a new group of the two. A target out of reach changes nothing.
void CUnitBar::DropOnto(CPoiObject& dragged, CPoiObject& target) {
    if (!WithinReach(dragged, target)) return;
    auto* mobile = dynamic_cast<CPoiMobile*>(&dragged);
    if (CanCarry(target, dragged)) {
        if (mobile) mobile->ClearOrders();
        dragged.MoveIntoContainer(target.GetId());
        SelectionChanged();
        return;
    }
    if (!CanGroup(target, dragged) || !m_pWorld) return;
    if (auto* existing = dynamic_cast<CUnitGroup*>(&target)) {
        if (mobile) mobile->ClearOrders();
        dragged.MoveIntoContainer(existing->GetId());
        existing->SetSelected(true);
        SelectionChanged();
        return;
    }
    auto made = std::make_unique<CUnitGroup>();
    CUnitGroup* group = made.get();
    group->SetOwner(target.GetOwner());
    // The world takes ownership here, and the raw pointer is used from then on. An id of 0 means
    // the group was not accepted; nothing has been moved yet, so leaving is enough.
    if (m_pWorld->AttachObject(std::move(made), 0) == 0) return;
    const SMapPoint at = target.GetMapPosition();
    group->PlaceAt(at.x, at.y);
    // The group must take the target's place before the target moves in. Afterwards the target's
    // container would be the group itself, and the outer container would be lost.
    group->MoveIntoContainer(target.GetContainerId());
    for (CPoiObject* member : {&target, &dragged}) {
        if (auto* m = dynamic_cast<CPoiMobile*>(member)) m->ClearOrders();
        member->MoveIntoContainer(group->GetId());
    }
    target.SetSelected(false);
    group->SetSelected(true);
    SelectionChanged();
}

// Takes an object out of its container. Air units leave at once, sea units need water at their
// position and ground units need land. An object without a container is left as it is.
void CUnitBar::DropOnStrip(CPoiObject& dragged) {
    CPoiObject* container = dragged.GetContainer();
    if (!container || !CanUnload(dragged) || !m_pWorld) return;
    const SMapPoint at = dragged.GetMapPosition();
    bool leaves = false;
    if (dragged.IsAirUnit()) {
        leaves = true;
    } else if (dragged.IsSeaUnit()) {
        leaves = m_pWorld->GetWaterGeoIdAtPoint(at.x, at.y) != 0;
    } else {
        leaves = m_pWorld->GetLandGeoIdAtPoint(at.x, at.y) != 0;
        auto* mobile = dynamic_cast<CPoiMobile*>(&dragged);
        CLocation coast;
        int geo = 0;
        // Only the answer whether such land exists is used; the order names the container to
        // leave. The unit stays aboard for now, as leaves remains false.
        if (!leaves && mobile && container->IsMobile() && m_pWorld->FindNearestMajorLand(at.x, at.y, coast, geo)) {
            // Off the coast: the unit gets off at the nearest major land.
            mobile->ClearOrders();
            auto* order = new CUnitOrder;
            order->AttachToWorld(mobile->GetWorld());
            order->SetPoiMobile(mobile->GetId());
            order->SetTypeExit(container->GetId());
            // An accepted order belongs to the unit; a refused one is still ours and must be
            // deleted.
            if (!mobile->AddOrder(order)) delete order;
        }
    }
    if (leaves) dragged.MoveIntoContainer(0);
    container->SetSelected(true);
    SelectionChanged();
}

void CUnitBar::SelectionChanged() {
    if (m_pHost) m_pHost->OnUnitBarSelectionChanged();
    Redraw();
}

void CUnitBar::OpenGroupMenu(CUnitGroup& group) {
    // The choice comes back later as a message that carries no group, so the group is remembered
    // here for ApplyGroupMenuChoice and the rename command.
    m_pMenuGroup = &group;
    const CPoint box = GetMenuBoxPoint(&group);
    CPoint screen = box;
    ClientToScreen(&screen);
    auto* menu = new CGeneralPopup3(this);
    menu->m_nTextMargin = 10;
    menu->AddItem(CString(), GetLanguageText(1451, L"Collapse"), 0, 0, CString());
    menu->AddItem(CString(), GetLanguageText(1452, L"Show All"), 0, 0, CString());
    menu->AddSeparator();
    menu->AddItem(CString(), GetLanguageText(497, L"Rename"), 0, 0, CString());
    menu->AddSeparator();
    menu->AddItem(CString(), GetLanguageText(1453, L"Disband Group"), 0, 0, CString());
    menu->ShowAt(screen.x, screen.y, 300, this, kGroupMenuNotify);
}

// Choices are recognised by their displayed text, so the text ids and defaults here must match
// those in OpenGroupMenu; an item changed in one place alone would no longer be recognised.
void CUnitBar::ApplyGroupMenuChoice(const CString& choice) {
    CUnitGroup* group = m_pMenuGroup;
    if (!group) return;
    if (choice == GetLanguageText(1451, L"Collapse")) {
        group->SetDisplayMode(CUnitGroup::enumCollapse);
    } else if (choice == L"Summary") {
        group->SetDisplayMode(CUnitGroup::enumSummary);
    } else if (choice == GetLanguageText(1452, L"Show All")) {
        group->SetDisplayMode(CUnitGroup::enumShowAll);
    } else if (choice == GetLanguageText(497, L"Rename")) {
        // Posted rather than called, so the popup's message is finished before the host starts
        // renaming; OnCommand picks it up.
        PostMessage(WM_COMMAND, kRename, 0);
    } else if (choice == GetLanguageText(1453, L"Disband Group")) {
        // Members move to whatever held the group, or into the open if that is 0, and only in the
        // open are they selected. The emptied group then measures 0 wide and is no longer drawn.
        const int outer = group->GetContainerId();
        for (CPoiObject* member : Shown(*group)) {
            member->MoveIntoContainer(outer);
            if (outer == 0) member->SetSelected(true);
        }
        Redraw();
    }
    Redraw();
    if (m_pHost) m_pHost->OnUnitBarGroupChanged();
}

BOOL CUnitBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kScrollLeft:
        case kScrollRight: return TRUE;  // the timer scrolls
        case kRename:
            if (m_pMenuGroup && m_pHost) m_pHost->RenameUnitGroup(*m_pMenuGroup);
            return TRUE;
        default: return CWnd::OnCommand(wParam, lParam);
    }
}

LRESULT CUnitBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) {
        // The message only says which menu was used; the chosen text is read from the popup's
        // static member.
        if (wParam == kGroupMenuNotify && m_pMenuGroup) ApplyGroupMenuChoice(CGeneralPopup3::m_strChosenText);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
