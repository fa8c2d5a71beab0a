// The map window's right click and hover text: a right click gives the
// selected cities their rally points and the selected mobiles their orders
// against the object or point under the cursor; a resting cursor shows what
// lies there (orders ending near it, the object, or terrain and location).
#include <algorithm>

#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/LanguageTable.h"
#include "mapview/MapHoverText.h"
#include "mapview/GLMapWindow2.h"
#include "objects/InfoLines.h"
#include "objects/InfoPanel.h"
#include "objects/OrderMarkers.h"
#include "objects/PoiObject.h"
#include "objects/UnitOrder.h"
#include "platform/Mutex.h"
#include "toolkit/BCTooltip2.h"
#include "toolkit/EditBoxPopup.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

constexpr int kLineHeight = 14;

// Information lines as labels of the tooltip's content panel.
class CTooltipInfoPanel : public IInfoPanel {
public:
    explicit CTooltipInfoPanel(CBCTooltip2& tip) : m_Tip(tip) {}
    void AddLine(int x, int y, int width, int height, const CString& text, uint32_t colour, int) override {
        CBCButton* label = m_Tip.AddLabel(text, CRect(x, y, x + width, y + height), m_Tip.m_crTipBackground);
        label->m_crText = m_Tip.ReadableTextColour(colour);
        label->m_nCaptionX = 4;
        label->m_nCaptionY = 1;
    }
    void AddLineWithFlag(int x, int y, int width, int height, const CString& text, uint32_t colour, int style, int,
                         int, int) override {
        AddLine(x, y, width, height, text, colour, style);
    }
    int GetTextWidth(const CString& text, int) override { return ::GetTextWidth(text, nullptr); }
    void GetTextSize(const CString& text, int, int maxWidth, int& width, int& height) override {
        const CSize size = ::GetTextSize(text, maxWidth, nullptr);
        width = size.cx;
        height = size.cy;
    }
    uint32_t GetDefaultTextColour() override { return RGB(0, 0, 0); }

private:
    CBCTooltip2& m_Tip;
};

// The terrain text of a cell's terrain type; empty for types without one.
CString TerrainText(int terrain) {
    switch (terrain) {
        case 1:
        case 2: return GetLanguageText(1736, L"Water");
        case 3: return GetLanguageText(790, L"Arctic");
        case 4: return GetLanguageText(791, L"Desert");
        case 5: return GetLanguageText(1088, L"Plains");
        case 6: return GetLanguageText(793, L"Forest");
        case 8: return GetLanguageText(1087, L"Inside City");
        case 9: return GetLanguageText(1089, L"Mountains");
        case 11: return GetLanguageText(2332, L"Swamp");
        default: return CString();
    }
}

// Whether the ground at the world point is drawn for the viewer: ground no
// unit of his has seen is black, and its name would tell what lies there.
bool GLMapWindowOrdersGroundSeen(CWorldDesc& world, int x, int y) {
    const CWorldBuildDesc* settings = world.GetSettings();
    if (world.GetViewPlayer() == 0 || world.IsServerWorld() ||
        (settings && (settings->m_iVisibilityMode == 1 || settings->m_iVisibilityMode == 2)))
        return true;
    const CBoolMap& seen = world.GetVisibleAreaMap();
    return x >= 0 && y >= 0 && x < seen.GetWidth() && y < seen.GetHeight() && seen.IsSet(x, y);
}

}  // namespace

void AddObjectHoverText(CBCTooltip2& tip, CPoiObject& object, int& width, int& row) {
    CTooltipInfoPanel panel(tip);
    BuildInfoLines(object, panel, width, row);
}

void CGLMapWindow2::SetRallyPoints(IMapScreen& game, int mapMode, float x, float y) {
    const int viewer = game.GetViewingPlayer();
    if (viewer <= 0 || mapMode < 1 || mapMode > 3) return;
    IWorldPoi* target = nullptr;
    const int mode = RallyPointMode(mapMode, x, y, &target);
    const int targetId = target ? target->GetObjectId() : 0;
    float tx = x, ty = y;
    if (target) target->GetPosition(tx, ty);
    for (IWorldPoi* city : m_pWorld->GetAllObjects()) {
        if (city->GetKind() != enumPoiCity || !city->IsSelected() || city->GetOwner() != viewer) continue;
        if (mapMode == 3 || mode != 1)
            game.SetRallyPoint(*city, mapMode, targetId, tx, ty);
        else
            game.ClearRallyPoint(*city, mapMode);
    }
}

void CGLMapWindow2::GiveOrders(IMapScreen* game, float x, float y, bool append) {
    IMapScreen* screen = game ? game : m_pGameState ? m_pGameState->GetMapEditor() : nullptr;
    if (!screen) return;
    // Outside a non-wrapping map no mobile is ordered.
    if (x < 0.0f || y < 0.0f || x >= static_cast<float>(WorldWidth()) || y >= static_cast<float>(WorldHeight()))
        return;
    CPoint cursor;
    GetCursorPos(&cursor);
    const int viewer = screen->GetViewingPlayer();
    const bool ignoreObjects = game && game->GetMapMode() == 4;
    int number = 1;
    for (IWorldPoi* mobile : m_pWorld->GetAllObjects()) {
        if (!mobile->IsSelected() || (mobile->GetOwner() != viewer && viewer != 0) || mobile->IsRemoved() ||
            !mobile->IsMobile())
            continue;
        // A target of a player at peace asks first: no answer keeps the old orders.
        if (IWorldPoi* under = ignoreObjects ? nullptr : m_pWorld->TryFindObjectAt(x, y, true)) {
            IWorldPoi* resolved = screen->ResolveOrderTarget(*under);
            if (resolved && resolved != mobile && !screen->SettleOrderTarget(*mobile, *resolved)) continue;
        }
        if (!append || !screen->CanQueueOrders(*mobile)) screen->ClearOrders(*mobile);
        IWorldPoi* target = m_pWorld->TryFindObjectAt(x, y, true);
        if (target && screen->EvaluateTarget(*mobile, *target, append) == 1) {
            // Something else under the cursor may take the order.
            std::vector<IWorldPoi*> under;
            m_pWorld->GetObjectsAt(x, y, under);
            for (IWorldPoi* other : under) {
                if (screen->EvaluateTarget(*mobile, *other, append) != 1) {
                    target = other;
                    break;
                }
            }
        }
        if (ignoreObjects) target = nullptr;
        if (target) target = screen->ResolveOrderTarget(*target);
        if (target == mobile) {
            screen->ClearOrders(*mobile);
            continue;
        }
        if (target)
            screen->IssueOrderAgainst(*mobile, *target, cursor.x, cursor.y, number++);
        else
            screen->IssueMoveTo(*mobile, x, y);
    }
}

void CGLMapWindow2::OnRButtonDown(UINT flags, CPoint point) {
    if (!m_pWorld || m_pWorld->m_bReplayMode) return;
    IMapScreen* game = m_pGameState ? m_pGameState->GetGameScreen() : nullptr;
    if (game && !game->AcceptsMapOrders()) return;
    const CPoint p = ScreenToWorldWrapped(point.x, point.y);
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    const bool append = (flags & MK_CONTROL) != 0 || GetKeyState(VK_CONTROL) < 0;
    if (game) SetRallyPoints(*game, game->GetMapMode(), x, y);
    GiveOrders(game, x, y, append);

    m_bVisibilityRefreshRequest = true;
    if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (game) game->AfterMapOrders();
    if (IMapScreen* editor = m_pGameState ? m_pGameState->GetMapEditor() : nullptr) editor->AfterMapOrders();
}

void CGLMapWindow2::ShowCustomTooltip(CWnd*, int cursorX, int cursorY) {
    if (CBCTooltip2::m_bShown || !m_pWorld) return;
    qel::ScopedLock lock(m_pWorld->GetMutex(), 0);
    if (!lock.IsLocked()) return;  // the next rest tries again
    CBCTooltip2* tip = CBCTooltip2::GetInstance();
    if (!tip) return;
    // The pointer may have come back over the map with no move reaching it
    // (a dialog or menu opened by the last click took the moves): the text
    // names what lies under the pointer now, not where the map last saw it.
    CPoint pointer(cursorX, cursorY);
    ScreenToClient(&pointer);
    m_LastMouse = pointer;
    const CPoint p = ScreenToWorldWrapped(m_LastMouse.x, m_LastMouse.y);
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    IWorldPoi* under = m_pWorld->FindObjectAt(x, y, false);
    CPoiObject* hovered = under ? under->AsPoiObject() : nullptr;
    const int top = cursorY + m_nTooltipOffsetY;
    int width = 0, row = 0;
    CTooltipInfoPanel panel(*tip);
    auto addLine = [&](const CString& text, int height) {
        panel.AddLine(0, row, 1000, height, text, RGB(0, 0, 0), enumInfoLabel);
        width = std::max(width, ::GetTextWidth(text, nullptr) + 9);
        row += height;
    };

    IMapScreen* game = m_pGameState ? m_pGameState->GetGameScreen() : nullptr;
    if (game && game->GetMapMode() == 5) {
        CString text;
        text.Format(L"Distance %1.0f", static_cast<double>(game->GetMeasuredDistance()));
        addLine(text, kLineHeight);
    } else {
        std::vector<IWorldOrder*> orders;
        m_pWorld->GetOrdersNear(x, y, orders);
        int orderLines = 0;
        for (IWorldOrder* order : orders) {
            if (const auto* unitOrder = dynamic_cast<const CUnitOrder*>(order)) {
                AddTimeLabel(*unitOrder, panel, 0, width, row);
                ++orderLines;
            }
        }
        if (orderLines > 0 && hovered) tip->AddSeparator(row);
        if (hovered) {
            AddObjectHoverText(*tip, *hovered, width, row);
        } else if (!GetCapture() && !CEditBoxPopup::m_bOpen) {
            CString text;
            IMapApplication& app = Application();
            if (app.ShowTerrainUnderTheCursor() && GLMapWindowOrdersGroundSeen(*m_pWorld, p.x, p.y)) {
                int cx = static_cast<int>(x * 0.25f), cy = static_cast<int>(y * 0.25f);
                // The terrain kinds (water, city, mountains), not the climates.
                const CByteMap* types = m_pWorld->GetTerrainCodeMap();
                if (types && m_pWorld->WrapCell(cx, cy) && cx < types->GetWidth() && cy < types->GetHeight())
                    text = TerrainText(types->GetCell(cx, cy));
            }
            if (app.ShowMapCoordinatesOfTheCursor()) {
                if (!text.IsEmpty()) text += L"\n";
                CString location;
                location.Format(L"Location %d,%d", p.x, p.y);
                text += location;
            }
            if (!text.IsEmpty()) addLine(text, ::GetTextSize(text, 800, nullptr).cy + 1);
        }
    }

    tip->m_nTipWidth = width;
    tip->m_nTipHeight = row;
    if (width <= 0 || row <= 0) return;
    // The map's hover text stays where the cursor is, even near the edges.
    tip->SetWindowPos(&wndTop, cursorX, top, width + 1, row + 2, 0);
    tip->m_ContentPanel.SetWindowPos(nullptr, 0, 0, width - 1, row, SWP_NOMOVE | SWP_NOZORDER);
    tip->ShowWindow(SW_SHOW);
    CBCTooltip2::m_bShown = true;
}
