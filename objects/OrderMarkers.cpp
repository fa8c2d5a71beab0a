// What an order answers the user interface: whether it moves its mobile now,
// how long it takes, and how it is marked on the map and in the orders panel.

#include <algorithm>
#include <cmath>

#include "core/LanguageTable.h"
#include "objects/InfoPanel.h"
#include "objects/OrderMarkers.h"
#include "objects/PoiMobile.h"
#include "objects/PoiPD.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "rules/UnitTemplate.h"
#include "world/MapDrawing.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Gap between path dots in map units. DrawNodes shifts the dots by up to 8 units as well, so the
// two values must change together.
constexpr float kDotSpacing = 8.0f;

// Null when the object has no world or the world has no settings; callers handle both cases alike.
const CWorldBuildDesc* SettingsOf(const CPoiObject& object) {
    const CWorldDesc* world = object.GetWorld();
    return world ? world->GetSettings() : nullptr;
}

// Wrap-aware distance between two points of the object's world.
float WorldDistance(const CPoiObject& object, float x1, float y1, float x2, float y2) {
    if (const CWorldBuildDesc* settings = SettingsOf(object)) return settings->GetDistance(x1, y1, x2, y2);
    // Without settings the map's width is unknown, so this is the plain straight-line distance.
    return std::hypot(x1 - x2, y1 - y2);
}

void DrawMark(IMapDrawing& drawing, EMapSprite kind, float x, float y, int value = 0) {
    drawing.DrawSprite(CMapSprite{kind, value, 0, CString()}, x, y, CSpriteStyle());
}

}  // namespace

bool IsMovingNow(const CUnitOrder& order) {
    switch (order.m_iType) {
    case enumType_MoveTo:
    case enumType_Attack:
    case enumType_Join:
        return true;
    case enumType_AutoAttackEnemyAircraft: {
        const CPoiObject* mobile = order.GetPoiMobile();
        // An order without a mobile counts as moving; with one, the answer depends on whether it
        // has landed.
        return !mobile || !mobile->IsLanded();
    }
    case enumType_Enter:
    case enumType_BuildAirfield: {
        const CPoiObject* mobile = order.GetPoiMobile();
        if (!mobile) return false;
        const SMapPoint at = mobile->GetMapPosition();
        // The mobile has arrived once it is within this many map units of the aim: 2 for entering,
        // 3 for building. At exactly that distance it no longer counts as moving.
        const float reach = order.m_iType == enumType_Enter ? 2.0f : 3.0f;
        return WorldDistance(*mobile, at.x, at.y, order.m_fAimX, order.m_fAimY) > reach;
    }
    default:
        return false;
    }
}

float GetMoveTime(const CUnitOrder& order) {
    const auto* mobile = dynamic_cast<const CPoiMobile*>(order.GetPoiMobile());
    // A mobile that goes into space has no travel time until it is launched, whatever path the
    // order holds.
    if (mobile && mobile->LaunchesIntoSpace() && !mobile->IsLaunched()) return 0.0f;
    const IOrderMobile* orderMobile = order.GetOrderMobile();
    const CMovementRates* rates = orderMobile ? orderMobile->GetMovementUnitType() : nullptr;
    return rates ? order.GetPath().GetTravelTime(*rates) : 0.0f;
}

float GetOrderTime(const CUnitOrder& order) {
    const CPoiObject* mobile = order.GetPoiMobile();
    const int type = order.m_iType;
    if (type == enumType_BuildAirfield) {
        const auto* builder = dynamic_cast<const CPoiMobile*>(mobile);
        // The travel to the site and the building time add up, since the work follows the journey.
        return GetMoveTime(order) + (builder ? builder->GetTimeToBuildAirfield() : 0.0f);
    }
    if (type == enumType_Upgrade) {
        if (const auto* unit = dynamic_cast<const CUnit*>(mobile)) {
            const CWorldBuildDesc* settings = SettingsOf(*unit);
            const CPlayer* player = settings ? settings->FindPlayer(unit->GetOwner()) : nullptr;
            const CUnitTemplate* unitTemplate = unit->GetTemplate();
            if (!player || !unitTemplate) return 0.0f;
            // Only the part still to do counts: an upgrade of 4 turns with progress 0.25 gives 4 *
            // 0.75 = 3 turns.
            return unitTemplate->GetUpgradeTime(player->GetUnitsubset()) * (1.0f - unit->GetUpgradeProgress());
        }
    }
    // Entering a meeting point costs one turn on top of the travel. A target that is not a meeting
    // point falls through to the plain travel time.
    if (type == enumType_Enter && dynamic_cast<const CPoiPD*>(order.GetTargetPoi())) return GetMoveTime(order) + 1.0f;
    // One turn whatever m_iSentryTurns says, so an indefinite sentry does not blow up the sum in
    // AddTimeLabel.
    if (type == enumType_Sentry) return 1.0f;
    return GetMoveTime(order);
}

void DrawMarker(const CUnitOrder& order, IMapDrawing& drawing) {
    const float aimX = order.m_fAimX;
    const float aimY = order.m_fAimY;
    switch (order.m_iType) {
    case enumType_Sentry: {
        EMapSprite kind = EMapSprite::SentryTimed;
        // The order of the tests sets the priority: waiting for repair hides the turn count, and a
        // count other than indefinite or 1 keeps the timed sprite.
        if (order.m_bUntilRepaired) {
            kind = EMapSprite::SentryUntilRepaired;
        } else if (order.m_iSentryTurns == CUnitOrder::kSentryIndefinitely) {
            kind = EMapSprite::SentryIndefinite;
        } else if (order.m_iSentryTurns == 1) {
            kind = EMapSprite::SentryOneTurn;
        }
        DrawMark(drawing, kind, aimX, aimY);
        break;
    }
    case enumType_Disband:
        // Disbanding happens where the mobile stands, so the marker uses its position and not the
        // aim.
        if (const CPoiObject* mobile = order.GetPoiMobile()) {
            const SMapPoint at = mobile->GetMapPosition();
            DrawMark(drawing, EMapSprite::DisbandMarker, at.x, at.y);
        }
        break;
    case enumType_MoveTo:
        if (CPoiPD* point = order.GetPoiPD()) {
            // Draw takes no drawing argument; the scope passes this one on and has to stay alive
            // around the call.
            CMapDrawingScope scope(drawing);
            point->Draw();
        } else {
            DrawMark(drawing, EMapSprite::MoveMarker, aimX, aimY);
        }
        break;
    case enumType_Join:
        DrawMark(drawing, EMapSprite::JoinMarker, aimX, aimY);
        break;
    case enumType_Attack: {
        const std::vector<CLocation>& points = order.GetPathPoints();
        const CPoiObject* mobile = order.GetPoiMobile();
        // The path of an attack may end short of its target. If the end lies more than 3 units
        // from the aim, it gets a move marker of its own next to the attack marker.
        if (!points.empty() && mobile &&
            WorldDistance(*mobile, points.back().m_fX, points.back().m_fY, aimX, aimY) > 3.0f) {
            DrawMark(drawing, EMapSprite::MoveMarker, points.back().m_fX, points.back().m_fY);
        }
        DrawMark(drawing, EMapSprite::AttackMarker, aimX, aimY);
        break;
    }
    case enumType_Enter:
    case enumType_Exit:
        // When the target is a meeting point, no marker is drawn here; the MoveTo case is where a
        // point draws itself.
        if (!dynamic_cast<const CPoiPD*>(order.GetTargetPoi())) {
            DrawMark(drawing, order.m_iType == enumType_Enter ? EMapSprite::EnterMarker : EMapSprite::ExitMarker, aimX,
                     aimY);
        }
        break;
    case enumType_BuildAirfield:
        DrawMark(drawing, EMapSprite::BuildAirfieldMarker, aimX, aimY);
        break;
    case enumType_Upgrade:
        DrawMark(drawing, EMapSprite::UpgradeMarker, aimX, aimY);
        break;
    default:
        break;
    }
}

void DrawRangeMarker(const CUnitOrder& order, IMapDrawing& drawing) {
    if (order.m_iType != enumType_Attack) return;
    const auto* mobile = dynamic_cast<const CPoiMobile*>(order.GetPoiMobile());
    const float radius = mobile ? mobile->GetSelfDestructBlastRadius() : 0.0f;
    if (radius > 0.0f) {
        drawing.DrawEllipse(order.m_fAimX, order.m_fAimY, radius, radius, 0.0f, CDrawColour{1, 1, 1}, 1.0f, 2.0f);
    }
    DrawMark(drawing, EMapSprite::TargetMarker, order.m_fAimX, order.m_fAimY);
}

void DrawNodes(const CUnitOrder& order, IMapDrawing& drawing, float& x, float& y, int style) {
    if (!order.IsMovementOrder()) return;
    const CPoiObject* mobile = order.GetPoiMobile();
    const CWorldBuildDesc* settings = mobile ? SettingsOf(*mobile) : nullptr;
    const auto milliseconds = static_cast<long long>(drawing.GetClockSeconds() * 1000.0);
    // The clock gives a phase from -8 to -1 that grows by one every 100 ms. At 12.35 s, 12350 %
    // 800 = 350, so the phase is 3 - 8 = -5 and the first dot stands at 3. After eight steps the
    // dots are back where they began, which makes the creeping look continuous.
    const int phase = static_cast<int>(milliseconds % 800) / 100 - 8;
    // Distance along the current segment at which the next dot stands.
    float next = static_cast<float>(phase) + kDotSpacing;
    float fromX = x;
    float fromY = y;
    auto walkTo = [&](float toX, float toY) {
        float dx = toX - fromX;
        float dy = toY - fromY;
        // With settings, their delta replaces the plain difference, so dots and distances follow
        // the same map geometry.
        if (settings) settings->GetDelta(toX, toY, fromX, fromY, dx, dy);
        const float length = std::hypot(dx, dy);
        // next is never negative, so a segment of length zero skips the loop and nothing is
        // divided by zero.
        for (; next < length; next += kDotSpacing) {
            const float f = next / length;
            drawing.DrawSprite(CMapSprite{EMapSprite::PathDot, style, 0, CString()},
                               std::round(fromX + dx * f - 2.0f), std::round(fromY + dy * f - 2.0f),
                               CSpriteStyle());
        }
        // Carries the rest of the gap into the next segment so the spacing stays even around
        // corners. With next at 3 and a length of 20, dots stand at 3, 11 and 19, and the next
        // segment starts with 27 - 20 = 7.
        next -= length;
        fromX = toX;
        fromY = toY;
    };
    for (const CLocation& point : order.GetPathPoints()) walkTo(point.m_fX, point.m_fY);
    walkTo(order.m_fAimX, order.m_fAimY);
    x = fromX;
    y = fromY;
}

void DrawPath(const CUnitOrder& order, IMapDrawing& drawing, int style, float& x, float& y) {
    DrawNodes(order, drawing, x, y, style);
    // DrawNodes leaves x and y alone for an order without movement, so they are set here for the
    // next order's path to start at this aim.
    x = order.m_fAimX;
    y = order.m_fAimY;
}

void AddTimeLabel(const CUnitOrder& order, IInfoPanel& panel, int x, int& width, int& row) {
    float time = 0.0f;
    const IOrderMobile* mobile = order.GetOrderMobile();
    // Sums the mobile's orders from the first up to and including this one: orders of 1.5 and 1.0
    // turns label the second with 2.5. Without a mobile the loop visits this order alone.
    for (const CUnitOrder* each = mobile ? mobile->GetFirstOrder() : &order; each;
         each = mobile ? mobile->GetOrderAfter(*each) : nullptr) {
        time += GetOrderTime(*each);
        if (each == &order) break;
    }
    CString text;
    text.Format(GetLanguageText(1516, L"%0.1f turns"), static_cast<double>(time));
    panel.AddLine(x, row, 1000, 14, text, panel.GetDefaultTextColour(), enumInfoLabel);
    width = std::max(width, panel.GetTextWidth(text, enumInfoLabel) + 20);
    row += 14;
}
