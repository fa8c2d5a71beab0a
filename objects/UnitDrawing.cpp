// Mobiles and units on the map: facing, ghosts, pictures, marks, range rings
// and the view circles of planned paths.

#include "objects/UnitDrawing.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/BoolMap.h"
#include "objects/InfoLines.h"
#include "objects/ObjectServices.h"
#include "objects/OrderMarkers.h"
#include "objects/PoiObjectState.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "rules/CombatUnitType.h"
#include "rules/UnitAnimationSequence.h"
#include "rules/UnitPicture.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateImage.h"
#include "rules/Unitset.h"
#include "world/MapDrawing.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Added to the tint flags of a launched ballistic missile in DrawUnitAt, on top of the flags the
// caller passed in.
constexpr int kBlueFlag = 4;
// Tested against GetDrawFlags once a unit is removed; while the bit is set, DrawUnitOnMap leaves
// out the death animation.
constexpr int kUnitDrawingBlinkFlag = 8;
constexpr int kSelfDestructCause = 6;  // the death cause of a unit that blew itself up

// Draws the animator and sounds it once; false when it had nothing to draw.
bool DrawAnimator(CPoiAnimator& animator, IMapDrawing& drawing, int facing) {
    const bool drawn = animator.Draw(drawing, facing);
    // Runs even when Draw had nothing to show, so the result is kept first and the sound does not
    // depend on it.
    animator.PlaySoundOnce();
    return drawn;
}

// What the two values mean depends on the kind: a digit takes its number in the first, the hit
// point bar takes current and maximum, and the field order icon takes the order.
CMapSprite UnitMark(EMapSprite kind, int value = 0, int value2 = 0) { return CMapSprite{kind, value, value2, CString()}; }

void DrawMarkAt(IMapDrawing& drawing, EMapSprite kind, float x, float y, int value = 0, int value2 = 0) {
    drawing.DrawSprite(UnitMark(kind, value, value2), x, y, CSpriteStyle());
}

// The replay clock is asked only in a player's world; elsewhere the call stops early and time
// keeps what the caller put in it. Callers that want just the yes or no pass a throwaway variable.
bool IsReplaying(const CPoiObject& object, float& time) {
    const CWorldDesc* world = object.GetWorld();
    return world && world->IsPlayerWorld() && GetObjectServices().GetReplayTime(time);
}

// The time the map shows: the replay time while replaying, else the world's.
float ShownTime(const CPoiObject& object) {
    float time = 0.0f;
    if (IsReplaying(object, time)) return time;
    const CWorldDesc* world = object.GetWorld();
    return world ? world->GetCurrentTime() : 0.0f;
}

// The plain difference is set first so that it stands when the object has no world or settings.
// GetDelta takes the target before the origin, the reverse of this function's own parameters, so
// keep that order when touching the call.
void Delta(const CPoiObject& object, float fromX, float fromY, float toX, float toY, float& dx, float& dy) {
    dx = toX - fromX;
    dy = toY - fromY;
    const CWorldDesc* world = object.GetWorld();
    if (const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr) {
        settings->GetDelta(toX, toY, fromX, fromY, dx, dy);
    }
}

// Facing sector of an angle in degrees, 0 north, clockwise.
int SectorOf(float degrees) { return static_cast<int>(std::floor((degrees + 11.25f) / 22.5f)) % 16; }

// The lookup ignores case, and a name not in the table falls through to white, so a misspelt
// colour in the rules still gives a visible ring.
CDrawColour NamedColour(const CString& name) {
    struct Named {
        const wchar_t* name;
        int r, g, b;
    } static const kColours[] = {
        {L"Red", 255, 0, 0},     {L"Green", 0, 200, 0},   {L"Blue", 0, 0, 255},      {L"Yellow", 255, 255, 0},
        {L"White", 255, 255, 255}, {L"Black", 0, 0, 0},   {L"Orange", 255, 160, 0},  {L"Purple", 160, 0, 200},
        {L"Cyan", 0, 255, 255},  {L"Pink", 255, 150, 200}, {L"Brown", 150, 90, 30}, {L"Grey", 128, 128, 128},
    };
    for (const Named& c : kColours) {
        if (name.CompareNoCase(c.name) == 0) return DrawColourOf(c.r, c.g, c.b);
    }
    return DrawColourOf(255, 255, 255);
}

}  // namespace

// The result is a direction, not a speed: it may be a recorded velocity, the offset to a combat
// target or the offset to the order's next aim, so its length must not be compared between units.
// Both parts stay 0 when there is nothing to face.
void GetApparentVelocity(CPoiMobile& mobile, float& vx, float& vy) {
    vx = 0.0f;
    vy = 0.0f;
    const CWorldDesc* world = mobile.GetWorld();
    if (!world) return;
    float replay = 0.0f;
    const bool replaying = IsReplaying(mobile, replay);
    // In a player's own world, other players' units are drawn from their recorded motion instead
    // of their orders, the same source a replay uses for all units.
    const bool foreignLive = world->IsPlayerWorld() && mobile.GetOwner() != world->GetOwnPlayer();
    if (replaying || foreignLive) {
        float start = 0.0f;
        mobile.GetMotion(start, vx, vy);
        // A unit that stands still while fighting takes the offset to its target, which turns its
        // picture towards the opponent.
        if (vx == 0.0f && vy == 0.0f && !mobile.GetCombatOpponents().empty()) {
            if (CPoiObject* target = mobile.GetCombatTarget()) {
                const SMapPoint from = mobile.GetMapPosition();
                const SMapPoint to = target->GetMapPosition();
                Delta(mobile, from.x, from.y, to.x, to.y, vx, vy);
            }
        }
        return;
    }
    const CUnitOrder* order = mobile.GetCurrentUnitOrder();
    if (!order || !IsMovingNow(*order)) return;
    float aimX = order->m_fAimX;
    float aimY = order->m_fAimY;
    // A launched ballistic missile skips the short-term target and keeps the order's own aim,
    // since the first test already settles the condition. For the others, having no short-term
    // target means no apparent motion.
    if (!(mobile.IsBallisticMissile() && mobile.IsLaunched()) && !order->GetShortTermTarget(aimX, aimY)) return;
    const SMapPoint from = mobile.GetMapPosition();
    float dx = 0.0f;
    float dy = 0.0f;
    Delta(mobile, from.x, from.y, aimX, aimY, dx, dy);
    // An aim less than half a map unit away counts as reached; otherwise the tiny remainder would
    // give an arbitrary direction and the picture could spin on arrival.
    if (std::hypot(dx, dy) < 0.5f) return;
    vx = dx;
    vy = dy;
}

// Gives a sector from 0 to 15, or the default rotation when there is no direction. The moving flag
// is a separate answer: in a replay a standing fighter is turned towards its target while moving
// stays false, so no walking pictures are played.
int GetFacingFromMotion(CPoiMobile& mobile, bool& moving) {
    const int rest = mobile.GetDefaultRotation();
    float replay = 0.0f;
    const bool replaying = IsReplaying(mobile, replay);
    if (replaying) {
        float start = 0.0f, rx = 0.0f, ry = 0.0f;
        mobile.GetMotion(start, rx, ry);
        moving = rx != 0.0f || ry != 0.0f;
        if (!moving && mobile.GetCombatOpponents().empty()) return rest;
    }
    float a = 0.0f;
    float b = 0.0f;
    GetApparentVelocity(mobile, a, b);
    // Shrinks the east-west part before the angle is taken, so diagonals lean towards north and
    // south. An offset of (100, -100) becomes (62.5, -100), about 32 degrees and sector 1, where
    // the unscaled 45 degrees would give sector 2.
    a *= 0.625f;
    if (!replaying) moving = a != 0.0f || b != 0.0f;
    // For a live unit that has orders, the current order decides: if it is not a moving one, the
    // unit goes back to its default rotation whatever the velocity says.
    if (!replaying && mobile.GetOrderCount() > 0) {
        const CUnitOrder* order = mobile.GetCurrentUnitOrder();
        moving = order && IsMovingNow(*order);
        if (!moving) return rest;
    }
    if (a == 0.0f && b == 0.0f) {
        moving = false;
        return rest;
    }
    float angle = 0.0f;
    // The two axis cases are answered directly. With both parts zero already handled above, the
    // square root below cannot be zero.
    if (a == 0.0f) {
        angle = b < 0.0f ? 0.0f : 180.0f;
    } else if (b == 0.0f) {
        angle = a > 0.0f ? 90.0f : 270.0f;
    } else {
        const float s = a / std::sqrt(a * a + b * b);
        const float degrees = std::asin(s) / 3.1416f * 180.0f;
        // The arcsine covers only -90 to 90 degrees, so the sign of b picks the half, negative b
        // being north. For a = -1 and b = -1 it gives -45, which the next step lifts to 315,
        // sector 14; with b = 1 it gives 180 + 45 = 225, sector 10.
        angle = b < 0.0f ? degrees : 180.0f - degrees;
        if (angle < 0.0f) angle += 360.0f;
    }
    // Adding half a sector centres each one on its angle, and the remainder closes the circle: 350
    // degrees gives 361.25 / 22.5, rounded down to 16, which becomes sector 0.
    return SectorOf(angle);
}

// Moves the facing kept on the mobile by at most one of 16 sectors per call, so the turning speed
// follows how often the unit is drawn. Air units take the new facing at once.
int TurnTowardsFacing(CPoiMobile& mobile, int facing) {
    int shown = mobile.m_nDisplayedFacing;
    if (mobile.IsAirUnit()) {
        shown = facing;
    } else if (shown != facing) {
        bool down = false;
        if (facing >= shown) {
            // Compares the way up with the way down through 0. From 1 to 14 the way up is 13 and
            // the way down 3, so the unit turns down: 1, 0, 15, 14. An exact half turn from 0 to 8
            // goes down, while the strict test in the other branch sends 8 to 0 up.
            down = facing - shown >= std::abs(shown - facing + 16);
        } else {
            down = shown - facing < std::abs(shown - facing - 16);
        }
        // Adding 15 is one step back modulo 16; it keeps the sum from going negative, where the
        // remainder operator would yield a negative sector.
        shown = (shown + (down ? 15 : 1)) % 16;
    }
    mobile.m_nDisplayedFacing = shown;
    return shown;
}

// Opacity of the mark left where a unit was last seen. It fades with the distance the unit could
// have covered since, not with time alone, so fast units vanish sooner and one with a movement
// rate of 0 does not fade.
float GetGhostAlpha(const CPoiMobile& mobile) {
    const CWorldDesc* world = mobile.GetWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    // Without a living owner there is no ghost: an unowned unit, an unknown player and one who is
    // out of the game all give 0.
    const CPlayer* owner = settings && mobile.GetOwner() > 0 ? settings->FindPlayer(mobile.GetOwner()) : nullptr;
    if (!owner || owner->IsEliminatedOrResigned()) return 0.0f;
    float d = (ShownTime(mobile) - mobile.GetLastSeenTime()) * mobile.GetMovementRate();
    if (mobile.IsAirUnit()) d *= 2.0f;
    if (d >= 300.0f) return 0.0f;
    // Also catches a last sighting later than the shown time, as can happen when a replay shows an
    // earlier moment.
    if (d <= 0.0f) return 1.0f;
    // Falls evenly from 1 to 0.2 over the first 200 map units, holds there up to 280, then runs
    // out at 300. A distance of 100 gives 0.6, and 290 gives 0.1.
    if (d <= 200.0f) return 1.0f - 0.8f * d / 200.0f;
    if (d <= 280.0f) return 0.2f;
    return 0.2f * (300.0f - d) / 20.0f;
}

void DrawUnit(CUnit& unit, IMapDrawing& drawing, bool moving, int facing) {
    CSpriteStyle style;
    style.m_iTintFlags = unit.GetDrawFlags();
    DrawUnitAt(unit, drawing, moving, facing, unit.GetDisplayPosition(), style);
}

// Chooses one picture and draws it between the two entrenchment marks, so their order matters. The
// choice goes from the still or facing frame, through the combat frame, to a walking step, and a
// template animation that draws replaces them all. The style is a copy, so the added tint does not
// reach the caller.
void DrawUnitAt(CUnit& unit, IMapDrawing& drawing, bool moving, int facing, SMapPoint at, CSpriteStyle style) {
    const CUnitTemplate* t = unit.GetTemplate();
    if (unit.IsEntrenched()) DrawMarkAt(drawing, EMapSprite::EntrenchedBelow, at.x, at.y);
    const CUnitTemplateImage* image = t ? t->GetImage() : nullptr;
    const CUnitImageFrame* frame = nullptr;
    bool combatImage = false;
    // Kept apart from at.y because just the picture of a flying missile is lifted; the
    // entrenchment marks and the special symbol stay at the given position.
    float frameY = at.y;
    if (image && image->GetNumberOfImages() == 1) {
        if (unit.IsBallisticMissile() && unit.IsLaunched()) {
            style.m_iTintFlags |= kBlueFlag;
            const float groundX = unit.m_fBallistic[0];
            const float groundY = unit.m_fBallistic[1];
            const float height = unit.m_fBallistic[2];
            // A white line joins the ground point to the missile's height above it. Screen y grows
            // downwards, hence the subtraction.
            drawing.DrawLine(CLineVertex{groundX, groundY, DrawColourOf(255, 255, 255), 0.3f},
                             CLineVertex{groundX, groundY - height, DrawColourOf(255, 255, 255), 0.3f}, 2.0f);
            frameY = groundY - height;
        }
        frame = image->GetFrameSprite(0);
    } else if (image && image->GetNumberOfImages() == 16) {
        if (unit.GetCombatTarget() && !image->GetCombatImagePath().IsEmpty()) {
            frame = image->GetCombatFrameSprite(facing);
            combatImage = frame != nullptr;
        }
        // Falls back to the ordinary facing frame when there is no target, no combat image path or
        // no combat frame for this facing.
        if (!frame) frame = image->GetFrameSprite(facing);
    }
    if (image && moving && !combatImage) {
        const CUnitAnimationSequence& walk = image->GetMovementAnimation();
        // Both tests protect the index below, which divides by the frame time and takes a
        // remainder by the frame count.
        if (walk.GetFrameCount() > 0 && walk.GetFrameTime() > 0.0f) {
            const double length = walk.GetFrameTime();
            // The shared drawing clock picks the step, so no state is kept per unit. At 2.6
            // seconds with 0.25 seconds a frame and 8 frames, step 10 wraps to 2. A step without a
            // picture leaves the earlier frame in place.
            const auto index = static_cast<long long>(drawing.GetClockSeconds() / length) % walk.GetFrameCount();
            if (const CUnitImageFrame* step = walk.GetImage(facing, static_cast<int>(index))) frame = step;
        }
    }
    // The loop does not stop at the first animation that draws, so further template animations are
    // drawn and sounded too.
    bool animated = false;
    for (const auto& animator : unit.GetAnimators())
        if (animator->m_nKind == CPoiAnimator::enumTemplateAnimation && DrawAnimator(*animator, drawing, facing))
            animated = true;
    if (frame && !animated) drawing.DrawUnitFrame(*frame, at.x, frameY, style);
    if (unit.IsEntrenched()) DrawMarkAt(drawing, EMapSprite::EntrenchedAbove, at.x, at.y);
    if (t && t->m_iSpecialSymbol > 0) {
        drawing.DrawSprite(CMapSprite{EMapSprite::SpecialSymbol, t->m_iSpecialSymbol, 0, t->GetInternalName()},
                           at.x + 16.0f, at.y + 4.0f, CSpriteStyle());
    }
}

void DrawAirfieldProgress(CPoiMobile& mobile, IMapDrawing& drawing, float x, float y) {
    DrawMarkAt(drawing, EMapSprite::AirfieldBuilding, x - 21.0f, y - 1.0f, drawing.GetBlinkCounter() % 2);
    const float total = mobile.GetTimeToBuildAirfield();
    const float done = mobile.GetAirfieldCompletionTurn();
    const float now = ShownTime(mobile);
    int columns = 0;
    if (total > 0.0f) {
        // The start is the completion turn minus the building time. With 4 turns of building,
        // completion at 10 and the time at 7, one quarter is done: 2.75, cut to 2 of the 11
        // columns.
        columns = static_cast<int>(11.0f * (now - (done - total)) / total);
    } else if (now > done) {
        columns = 11;
    }
    // Needed because the time shown may lie before the start or after completion, which gives a
    // negative count or more than 11.
    columns = std::clamp(columns, 0, 11);
    for (int i = 0; i < columns; ++i) {
        DrawMarkAt(drawing, EMapSprite::ProgressPixel, x - 19.0f + static_cast<float>(i), y + 12.0f);
    }
}

// Handles three cases in turn: a unit out of sight, drawn as a fading ghost at most; a removed
// one, with its death animation; and a visible one. The last also updates the facing stored on the
// unit, so drawing is not free of side effects.
void DrawUnitOnMap(CUnit& unit, IMapDrawing& drawing) {
    CWorldDesc* world = unit.GetWorld();
    if (!world) return;
    if (!unit.IsShown()) {
        // No ghost for a unit carried inside a container unless it is selected, nor for an unowned
        // or removed one.
        if ((unit.GetContainer() && !unit.IsSelected()) || unit.GetOwner() == 0 || unit.IsRemoved()) return;
        const float alpha = GetGhostAlpha(unit);
        if (alpha <= 0.0f) return;
        const SMapPoint seen = unit.GetPositionSeenBy(world->GetOwnPlayer());
        CSpriteStyle style;
        style.m_fAlpha = alpha;
        drawing.DrawSprite(UnitMark(EMapSprite::Ghost), seen.x, seen.y, style);
        return;
    }
    // An unselected unit inside a container shows just its effect animations and airfield
    // progress; its picture, bars and flag are left out.
    const bool full = !unit.GetContainer() || unit.IsSelected();
    // Must come before the removed branch, because the death animation drawn there depends on the
    // animators being brought up to the current clock as well.
    unit.UpdateAnimators(drawing.GetClockSeconds());
    // A removed unit shows only its death animation; one that blew itself up leaves nothing.
    if (unit.IsRemoved()) {
        if (unit.GetDeathCause() == kSelfDestructCause || (unit.GetDrawFlags() & kUnitDrawingBlinkFlag)) return;
        for (const auto& animator : unit.GetAnimators()) DrawAnimator(*animator, drawing, -1);
        return;
    }

    bool moving = false;
    int facing = GetFacingFromMotion(unit, moving);
    // The first drawing takes the facing directly; without this the unit would visibly turn from
    // whatever value the field held.
    if (unit.m_bFacingNotSet) {
        unit.m_nDisplayedFacing = facing;
        unit.m_bFacingNotSet = false;
    } else {
        facing = TurnTowardsFacing(unit, facing);
    }
    const SMapPoint at = unit.GetDisplayPosition();
    const float x = at.x;
    const float y = at.y;
    float replay = 0.0f;
    const bool live = !IsReplaying(unit, replay);
    if (full) {
        if (!unit.GetCombatOpponents().empty()) DrawMarkAt(drawing, EMapSprite::CombatMark, x, y);
        // The arrow is left out for the player's own selected unit and in replays. Like the combat
        // mark, it is drawn before the unit and so lies beneath it.
        if (live && moving && (!unit.IsSelected() || unit.GetOwner() != world->GetOwnPlayer())) {
            DrawMarkAt(drawing, EMapSprite::DirectionArrow, x, y, facing);
        }
        DrawUnit(unit, drawing, moving, facing);
    }
    // Hit effects; an animation of the unit's own image stands in for its picture.
    for (const auto& animator : unit.GetAnimators())
        if (animator->m_nKind != CPoiAnimator::enumTemplateAnimation) DrawAnimator(*animator, drawing, -1);
    if (unit.IsBuildingAirfield()) DrawAirfieldProgress(unit, drawing, x, y);
    if (!full) return;
    if (unit.LaunchesIntoSpace()) {
        DrawMarkAt(drawing, EMapSprite::SpaceMark, x + 6.0f, y + 6.0f);
        const float lifespan = unit.GetSpaceLifespan();
        // Before launch the whole lifespan is shown; afterwards the time since launch is taken
        // off, measured on the shown clock so that replays agree.
        const float left = unit.IsLaunched() ? lifespan - (ShownTime(unit) - unit.GetLaunchTime()) : lifespan;
        // Hides the digit once the lifespan has run out, and also when a replay shows a time
        // before the launch, where the remainder would exceed the lifespan.
        if (left >= 0.0f && left <= lifespan) {
            // The small addition stops rounding error from losing a turn: 2.995 becomes 3.005 and
            // shows 3 instead of 2.
            DrawMarkAt(drawing, EMapSprite::Digit, x + 17.0f, y + 6.0f, static_cast<int>(left + 0.01f));
        }
    }
    const int carried = unit.CountCarriedUnits();
    if (carried > 0) DrawMarkAt(drawing, EMapSprite::Digit, x + 6.0f, y + 5.0f, carried);
    const int capacity = unit.GetContainerCapacity();
    if (capacity > 0 && carried == capacity) DrawMarkAt(drawing, EMapSprite::FullMark, x + 3.0f, y + 15.0f);
    DrawMarkAt(drawing, EMapSprite::HitPointBar, x - 3.0f, y + 6.0f, unit.GetHitPoints(), unit.GetMaxHitPoints());
    DrawMarkAt(drawing, EMapSprite::UpgradeBar, x - 3.0f, y + 9.0f,
               static_cast<int>(unit.GetUpgradeProgress() * 100.0f));
    DrawFlag(unit, drawing);
    // Field orders are shown just to the unit's owner in that player's own world.
    if (world->IsPlayerWorld() && unit.GetOwner() == world->GetOwnPlayer() && !unit.SelfDestructsOnAttack()) {
        DrawFieldOrderIcon(unit, drawing);
    }
}

// The still counterpart of DrawUnitOnMap for a picture surface: whole pixel positions, no
// animations, ghosts or facing, and the experience marks added.
void DrawUnitOnSurface(CUnit& unit, IPictureSurface& surface, int x, int y) {
    const CUnitTemplate* t = unit.GetTemplate();
    const CUnitPicture* picture = t ? t->GetBitmap() : nullptr;
    const bool entrenched = unit.IsEntrenched();
    if (entrenched) surface.DrawSprite(UnitMark(EMapSprite::EntrenchedBelow), x, y);
    int left = x;
    int top = y;
    if (picture) {
        // Puts the picture's centre on x, y. The hit point and upgrade bars hang on this corner,
        // while the other marks are placed from x, y; with no picture the two are the same.
        left = x - picture->GetCenterX();
        top = y - picture->GetCenterY();
        surface.DrawUnitPicture(*picture, left, top);
    }
    if (entrenched) surface.DrawSprite(UnitMark(EMapSprite::EntrenchedAbove), x, y);
    if (t && t->m_iSpecialSymbol > 0) {
        surface.DrawSprite(CMapSprite{EMapSprite::SpecialSymbol, t->m_iSpecialSymbol, 0, t->GetInternalName()},
                           x + 12, y + 6);
    }
    if (const int carried = unit.CountCarriedUnits(); carried > 0) {
        const SScreenOffset at = unit.GetSecondaryOffset();
        surface.DrawSprite(UnitMark(EMapSprite::Digit, carried), x + at.dx, y + at.dy);
        // The warning stands 13 pixels left of the digit and appears when the load is too large or
        // includes a unit that does not fit.
        if (unit.IsOverloaded() || unit.CarriesUnfitUnit()) {
            surface.DrawSprite(UnitMark(EMapSprite::WarningMark), x + at.dx - 13, y + at.dy);
        }
    }
    surface.DrawSprite(UnitMark(EMapSprite::HitPointBar, unit.GetHitPoints(), unit.GetMaxHitPoints()), left - 3, top + 6);
    surface.DrawSprite(UnitMark(EMapSprite::UpgradeBar, static_cast<int>(unit.GetUpgradeProgress() * 100.0f)), left - 3,
                       top + 9);
    const CWorldDesc* world = unit.GetWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    if (settings && unit.GetOwner() > 0 && settings->FindPlayer(unit.GetOwner())) {
        surface.DrawSprite(UnitMark(EMapSprite::PlayerFlag, unit.GetOwner()), x + 5, y - 19);
    }
    if (world && world->IsPlayerWorld() && unit.GetOwner() == world->GetOwnPlayer() && !unit.SelfDestructsOnAttack()) {
        const int order = unit.GetFieldOrder();
        if (order == 1 || order == 2) {
            surface.DrawSprite(UnitMark(EMapSprite::FieldOrderIcon, order), x + 9, y - 7);
        } else if (order == 3 || order == 4 || order == 6 || order == 9 || order == 10) {
            surface.DrawSprite(UnitMark(EMapSprite::FieldOrderIcon, order), x + 8, y - 7);
        }
    }
    const int band = unit.GetExperienceLevel();
    // At most three marks, 4 pixels apart going down, at y - 19, y - 15 and y - 11. Band 0 draws
    // none and band 5 still draws three.
    for (int i = 1; i <= std::min(band, 3); ++i) {
        surface.DrawSprite(UnitMark(EMapSprite::ExperienceMark, i), x - 19, y - 23 + 4 * i);
    }
}

void DrawSelectionMarker(CPoiMobile& mobile, IMapDrawing& drawing) {
    if (!mobile.IsShown()) return;
    const SMapPoint at = mobile.GetDisplayPosition();
    DrawMarkAt(drawing, EMapSprite::Selection, at.x, at.y);
}

void DrawFieldOrderIcon(CPoiMobile& mobile, IMapDrawing& drawing) {
    if (mobile.GetOwner() <= 0) return;
    const int order = mobile.GetFieldOrder();
    // These five orders have their icon one pixel further left than orders 1 and 2; an order in
    // neither group gets no icon.
    const bool shifted = order == 3 || order == 4 || order == 6 || order == 9 || order == 10;
    if (order != 1 && order != 2 && !shifted) return;
    const SMapPoint at = mobile.GetDisplayPosition();
    const SScreenOffset flag = mobile.GetFlagOffset();
    const float x = at.x + static_cast<float>(flag.dx + 4 - (shifted ? 1 : 0));
    const float y = at.y + static_cast<float>(flag.dy + 12);
    // Order 10 has no icon of its own here and shares that of order 9.
    DrawMarkAt(drawing, EMapSprite::FieldOrderIcon, x, y, order == 10 ? 9 : order);
}

// A null filter shows all target types, while an empty list hides every one of them. The
// installation circle is drawn before the filter is consulted and so appears either way.
void DrawAttackRanges(CUnit& unit, IMapDrawing& drawing, const std::vector<CString>* filter) {
    const CUnitTemplate* t = unit.GetTemplate();
    if (!t) return;
    const SMapPoint at = unit.GetDisplayPosition();
    // The stored range decides whether there is a circle, but the effective range gives its
    // radius; the records below follow the same rule.
    if (t->GetCitResFortAttack().m_fRange > 0.0f) {
        drawing.DrawCircle(at.x, at.y, t->GetCitResFortAttack().GetEffectiveRange(), DrawColourOf(0, 200, 0), 1.0f,
                           2.0f);
    }
    const CUnitset* unitset = t->GetUnitset();
    for (const auto& record : t->GetAttacks()) {
        if (!record || record->m_fRange <= 0.0f || !unitset) continue;
        const CCombatUnitType* type = unitset->FindCombatUnitTypeById(record->GetTargetTypeId());
        // A combat type without a colour has no ring, which lets the rules keep some types off the
        // map.
        if (!type || !type->HasColor()) continue;
        if (filter && std::find(filter->begin(), filter->end(), type->GetName()) == filter->end()) continue;
        drawing.DrawCircle(at.x, at.y, record->GetEffectiveRange(), NamedColour(type->GetColorName()), 1.0f, 2.0f);
    }
}

// With withPath the reach is measured from the end of the planned path and with the planned
// distance; without it, from the unit's present place and the distance already flown.
void DrawMovementRanges(CPoiMobile& mobile, IMapDrawing& drawing, bool withPath) {
    CWorldDesc* world = mobile.GetWorld();
    if (!world || mobile.IsRemoved()) return;
    if (mobile.GetOwner() != world->GetOwnPlayer() && !mobile.GetContainer()) return;
    float replay = 0.0f;
    if (IsReplaying(mobile, replay)) return;
    const SMapPoint here = mobile.GetDisplayPosition();
    // A space unit still on the ground has one circle, the distance to its launch point, and none
    // of the range figures below.
    if (mobile.LaunchesIntoSpace() && !mobile.IsLaunched()) {
        drawing.DrawCircle(here.x, here.y, mobile.GetSpaceLaunchDistance(), DrawColourOf(255, 255, 255), 1.0f, 2.0f);
        return;
    }
    if (!mobile.HasMovementLimit()) return;
    const float limit = mobile.GetMovementLimit();
    const float rate = mobile.GetMovementRate();
    const CWorldBuildDesc* settings = world->GetSettings();
    const float worldWidth = settings ? static_cast<float>(settings->m_iWorldWidth) : 0.0f;
    const bool wraps = settings && settings->m_bWrapX;
    auto label = [&](const CString& text, float cx, float cy, float radius, const CDrawColour& colour) {
        const float width = static_cast<float>(drawing.GetLabelWidth(text, 1));
        float x = cx + radius + 2.0f;
        // The label normally stands right of its circle. On a map that does not wrap it flips to
        // the left when it would cross the edge: with width 1000, centre 900, radius 80 and a
        // label of 30, 982 + 30 is too far, so it starts at 788.
        if (!wraps && x + width > worldWidth) x = cx - radius - 2.0f - width;
        drawing.DrawLabel(text, x, cy, colour, 1.0f, 1);
    };
    if (rate > 0.0f && limit > rate && (mobile.GetOrderCount() == 0 || !withPath)) {
        // One ring for each full turn of movement. Taking 5 off first drops a ring that would
        // nearly cover the red limit circle: a limit of 300 at rate 100 gives rings at 100 and
        // 200, while 310 gives a third at 300.
        const int rings = static_cast<int>((limit - 5.0f) / rate);
        for (int k = 1; k <= rings; ++k) {
            const float radius = static_cast<float>(k) * rate;
            const CDrawColour pale = DrawColourOf(255, 180, 180);
            drawing.DrawCircle(here.x, here.y, radius, pale, 150.0f / 255.0f, 4.0f);
            if (k <= 3) {
                CString text;
                text.Format(L"%d", k);
                label(text, here.x, here.y, radius, pale);
            }
        }
    }
    SMapPoint centre = here;
    float used = mobile.GetDistanceFlown();
    if (withPath && mobile.CanMoveThroughWaypoints()) {
        centre = {mobile.GetFinalAimX(), mobile.GetFinalAimY()};
        used = mobile.GetPlannedDistance();
    }
    const float left = limit - used;
    if (mobile.CanLandAfterLaunch()) {
        const CPoiObject* base = withPath ? mobile.GetPlannedBase() : mobile.GetLastBaseObject();
        if (base && left > 0.0f) {
            const SMapPoint home = base->GetMapPosition();
            float dx = 0.0f, dy = 0.0f;
            Delta(mobile, centre.x, centre.y, home.x, home.y, dx, dy);
            // The ellipse holds the points the unit can visit and still reach its base, with the
            // centre and the base as foci. With 100 left and the base 60 away, a is 50 and c is
            // 30, so the short half axis is 40.
            const float a = left / 2.0f;
            const float c = std::hypot(dx, dy) / 2.0f;
            // When the remaining distance does not exceed the way to the base, no detour is
            // possible and the root below would have no positive argument, so nothing is drawn.
            if (a > c) {
                drawing.DrawEllipse(centre.x + dx / 2.0f, centre.y + dy / 2.0f, a, std::sqrt(a * a - c * c),
                                    std::atan2(dy, dx) * 180.0f / 3.14159265f, DrawColourOf(255, 255, 0), 1.0f, 2.0f);
            }
        }
    }
    // The red circle is the one-way reach with no return counted, so it is wider than the ellipse.
    if (left > 0.0f) {
        const CDrawColour red = DrawColourOf(255, 0, 0);
        drawing.DrawCircle(centre.x, centre.y, left, red, 1.0f, 3.0f);
        CString text;
        text.Format(L"%d", static_cast<int>(left));
        label(text, centre.x, centre.y, left, red);
    }
    // A unit that destroys itself in its attack needs no way back, so with an attack order it gets
    // no fuel warning.
    if (mobile.GetOrderCount() > 0 && !(mobile.SelfDestructsOnAttack() && mobile.HasAttackOrder())) {
        SMapPoint dry;
        // The mark goes where the path meets the movement limit. If there is no such point but the
        // range still does not suffice for the order, it goes to the path's end instead.
        if (mobile.GetPointAtMovementLimit(dry)) {
            DrawMarkAt(drawing, EMapSprite::OutOfFuel, dry.x + 10.0f, dry.y - 6.0f);
        } else if (mobile.GetPlannedDistance() > 0.0f && !mobile.HasRangeForOrder()) {
            DrawMarkAt(drawing, EMapSprite::OutOfFuel, mobile.GetFinalAimX() + 10.0f, mobile.GetFinalAimY() - 6.0f);
        }
    }
}

// Marks in the map of circles what the player would see along the planned path and, for a unit
// that must return, on the flight home. It adds to what the map already holds.
void AddPlannedViewCircles(CPoiMobile& mobile, int player, CBoolMap& circles) {
    // Held to the end of the function, because the orders and their path points are read by
    // reference throughout.
    std::lock_guard<qel::RecursiveMutex> lock(mobile.GetLock());
    const CPoiObjectState* state = mobile.GetLocalViewState();
    // The local view state, where there is one, decides both visibility and ownership in place of
    // the unit's own fields.
    const bool visible = state ? state->m_bShown && state->m_nOwner == player
                               : mobile.IsShown() && mobile.GetOwner() == player;
    if (!visible) return;
    const float range = mobile.GetViewRange();
    // Starts at the unit's place and moves on with each path point, so the way home below begins
    // where the orders end, or at the unit itself when it has none.
    CLocation last(mobile.GetMapPosition().x, mobile.GetMapPosition().y);
    if (mobile.LaunchesIntoSpace() && !mobile.IsLaunched()) {
        const CUnitOrder* first = mobile.GetCurrentUnitOrder();
        if (first && IsMovingNow(*first)) circles.FillCircle(first->m_fAimX, first->m_fAimY, range, true);
    } else {
        for (int i = 0; i < mobile.GetOrderCount(); ++i) {
            const CUnitOrder* order = mobile.GetOrderAt(i);
            if (!order) continue;
            for (const CLocation& point : order->GetPathPoints()) {
                circles.FillCircle(point.m_fX, point.m_fY, range, true);
                last = point;
            }
        }
    }
    const CPoiObject* base = mobile.GetLastBaseObject();
    // The way home is added just for a unit with a movement limit, a known base and enough range
    // for its order.
    if (!mobile.HasMovementLimit() || !base || !mobile.HasRangeForOrder()) return;
    const SMapPoint home = base->GetMapPosition();
    float dx = 0.0f, dy = 0.0f;
    Delta(mobile, last.m_fX, last.m_fY, home.x, home.y, dx, dy);
    // One circle for each 4 map units, the last exactly on the base: 100 units give 25 steps.
    // Below 4 units the count is 0 and the loop does not run, so the division by steps never meets
    // a zero.
    const int steps = static_cast<int>(std::hypot(dx, dy) * 0.25f);
    for (int i = 1; i <= steps; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(steps);
        circles.FillCircle(last.m_fX + dx * f, last.m_fY + dy * f, range, true);
    }
}
