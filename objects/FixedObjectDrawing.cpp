// Cities, airfields, resource sites, fortifications and unit groups on the
// map and in the unit bar.

#include "objects/FixedObjectDrawing.h"

#include <algorithm>
#include <cmath>

#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/CityEconomy.h"
#include "objects/Fortification.h"
#include "objects/InfoLines.h"
#include "objects/MapAnimation.h"
#include "objects/ObjectServices.h"
#include "objects/PoiAnimator.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitDrawing.h"
#include "objects/UnitGroup.h"
#include "rules/AnimationLibrary.h"
#include "rules/AnimationTemplate.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateImage.h"
#include "rules/Unitset.h"
#include "world/MapDrawing.h"
#include "world/WorldDesc.h"

using namespace fixedmarks;

namespace {

// What the two values and the name mean depends on the kind: Digit takes the number to show,
// CityPicture the population and the image variant, ResourcePicture the coastal flag and the
// good's name, BuildingPicture just an image path.
CMapSprite Mark(EMapSprite kind, int value = 0, int value2 = 0, const CString& name = CString()) {
    return CMapSprite{kind, value, value2, name};
}

void DrawMarkAt(IMapDrawing& drawing, const CMapSprite& sprite, float x, float y,
                const CSpriteStyle& style = CSpriteStyle()) {
    drawing.DrawSprite(sprite, x, y, style);
}

// The style of an object's own picture: the view's tint, darker out of sight.
CSpriteStyle PictureStyle(const CPoiObject& object, int tintFlags, float darken) {
    CSpriteStyle style;
    style.m_iTintFlags = tintFlags | object.GetDrawFlags();
    if (!object.IsShown()) style.m_fDarken = darken;
    return style;
}

// A number picture whose top-left corner is at (x, y).
void DrawNumber(IMapDrawing& drawing, int value, float x, float y, const CSpriteStyle& style = CSpriteStyle()) {
    DrawMarkAt(drawing, Mark(EMapSprite::Digit, value), x, y, style);
}

// The count of carried units at the offset, when it carries any.
void DrawCarriedCount(CPoiObject& object, IMapDrawing& drawing, float x, float y) {
    if (const int carried = object.CountCarriedUnits(); carried > 0) DrawNumber(drawing, carried, x, y);
}

void DrawAnimators(CPoiObject& object, IMapDrawing& drawing) {
    for (const auto& animator : object.GetAnimators()) animator->Draw(drawing, -1);
}

// A frame of "Image-Smoke" at the clock (shifted by the phase), or the
// bundle's smoke picture when the template is not installed.
void DrawSmoke(IMapDrawing& drawing, float x, float y, double phaseSeconds) {
    const double clock = drawing.GetClockSeconds() + phaseSeconds;
    static const CString kName(L"Image-Smoke");
    // Asked of each library once: a missing template is not looked for every frame.
    static CAnimationLibrary* asked = nullptr;
    if (CAnimationLibrary* library = GetAnimationServices().GetAnimationLibrary(); library && library != asked) {
        library->EnsureLoaded(kName);
        asked = library;
    }
    // The frame is looked up through the template source, not through the library loaded above. A
    // missing source, template or frame ends in the bundle's picture at the bottom.
    IAnimationTemplateSource* source = qel::GetAnimationTemplateSource();
    const CAnimationTemplate* smoke = source ? source->FindAnimationTemplate(kName) : nullptr;
    // A length of zero must not get past this test, because it is the divisor of the fmod below.
    if (smoke && smoke->GetLength() > 0.0) {
        // The length is in seconds, so both sides are brought to milliseconds, wrapped, and turned
        // back to seconds. At clock 2.75 with a length of 0.5, 2750 mod 500 leaves 250, so the
        // frame at 0.25 s is drawn.
        const double millis = std::floor(clock * 1000.0);
        const double length = smoke->GetLength() * 1000.0;
        const double elapsed = std::fmod(millis, length) / 1000.0;
        if (const CUnitImageFrame* frame = smoke->GetFrameImage(0, elapsed)) {
            drawing.DrawUnitFrame(*frame, x, y, CSpriteStyle());
            return;
        }
    }
    // The bundle's smoke has eight steps and runs through them once a second: at clock 1.3, 10.4
    // is cut to 10 and 10 % 8 gives step 2.
    DrawMarkAt(drawing, Mark(EMapSprite::Smoke, static_cast<int>(clock * 8.0) % 8), x, y);
}

// Counts by dividing by ten until one digit is left, so 0 counts as one digit and 120 (120, 12, 1)
// as three. A minus sign is not counted.
int CountDigits(int value) {
    int digits = 1;
    for (int v = value < 0 ? -value : value; v >= 10; v /= 10) ++digits;
    return digits;
}

// The facing (0 north, clockwise, 16 steps) of a line from one point to another.
int FacingTowards(float dx, float dy) {
    // Map y grows southwards, so dy is negated; with dx first, atan2 gives 0 for north and
    // positive angles towards the east.
    const float degrees = std::atan2(dx, -dy) * 180.0f / 3.14159265f;
    // Half a step is added so that each sector is centred on its direction: due east is 90
    // degrees, 101.25 / 22.5 = 4.5, sector 4. Angles west of north are negative and need floor,
    // not a cast: due west gives -78.75 / 22.5 = -3.5 and must become -4, not -3.
    const int sector = static_cast<int>(std::floor((degrees + 11.25f) / 22.5f));
    // The remainder of a negative sector is negative in C++, so 16 is added before the second
    // modulo; west's -4 becomes 12.
    return (sector % 16 + 16) % 16;
}

// False for a null world, so callers that test this first in an && or || chain may dereference the
// world afterwards.
bool IsLocalPlayersWorld(const CWorldDesc* world) { return world && world->IsPlayerWorld(); }

}  // namespace

// Four pixels plus six for each digit: 7 is 10 wide, 42 is 16 and 150 is 22. Callers use it to
// right-align or centre a figure, since DrawNumber places the top-left corner.
int NumberPictureWidth(int value) { return 4 + 6 * CountDigits(value); }

// The casts are tried in turn and the first kind that fits draws the object. True means that the
// kind is handled here, not that something was drawn: a removed fortification or a group without a
// lead unit also returns true.
bool DrawFixedObjectOnMap(CPoiObject& object, IMapDrawing& drawing, int tintFlags, bool closeUp) {
    if (auto* city = dynamic_cast<CCity*>(&object)) {
        DrawCityOnMap(*city, drawing, tintFlags, closeUp);
    } else if (auto* airfield = dynamic_cast<CAirfield*>(&object)) {
        DrawAirfieldOnMap(*airfield, drawing, tintFlags);
    } else if (auto* site = dynamic_cast<CResourceSource*>(&object)) {
        DrawResourceSiteOnMap(*site, drawing, tintFlags);
    } else if (auto* fortification = dynamic_cast<CFortification*>(&object)) {
        DrawFortificationOnMap(*fortification, drawing, tintFlags);
    } else if (auto* group = dynamic_cast<CUnitGroup*>(&object)) {
        DrawUnitGroupOnMap(*group, drawing, tintFlags);
    } else {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- pictures

namespace {

// Null when no picture provider is set, so whoever asks for an object's image must be ready for
// none.
const CMaskedBitmap* MarkPicture(const CMapSprite& sprite, bool small) {
    IMarkPictures* pictures = GetMarkPictures();
    return pictures ? pictures->GetMarkPicture(sprite, small) : nullptr;
}

// The population is cut to a whole number before it selects the picture, so 3.9 asks for the same
// one as 3. The map drawing builds the same key, which keeps the map and the other views alike.
CMapSprite CityPictureOf(const CCity& city) {
    return Mark(EMapSprite::CityPicture, static_cast<int>(city.GetPopulation()), city.GetImageVariant());
}

}  // namespace

const CMaskedBitmap* CCity::GetImage() const { return MarkPicture(CityPictureOf(*this), false); }
const CMaskedBitmap* CCity::GetSmallImage() const { return MarkPicture(CityPictureOf(*this), true); }
const CMaskedBitmap* CAirfield::GetImage() const { return MarkPicture(Mark(EMapSprite::AirfieldPicture), false); }
const CMaskedBitmap* CAirfield::GetSmallImage() const { return MarkPicture(Mark(EMapSprite::AirfieldPicture), true); }
const CMaskedBitmap* CFortification::GetImage() const {
    return MarkPicture(Mark(EMapSprite::FortificationPicture), false);
}
const CMaskedBitmap* CFortification::GetSmallImage() const {
    return MarkPicture(Mark(EMapSprite::FortificationPicture), true);
}
const CMaskedBitmap* CResourceSource::GetResourceIcon(const CString& good, bool coastal) {
    return MarkPicture(Mark(EMapSprite::ResourcePicture, coastal ? 1 : 0, 0, good), false);
}
const CMaskedBitmap* CResourceSource::GetSmallResourceIcon(const CString& good, bool coastal) {
    return MarkPicture(Mark(EMapSprite::ResourcePicture, coastal ? 1 : 0, 0, good), true);
}
const CMaskedBitmap* CResourceSource::GetImage() const { return GetResourceIcon(m_strResource, m_bCoastal); }
const CMaskedBitmap* CResourceSource::GetSmallImage() const { return GetSmallResourceIcon(m_strResource, m_bCoastal); }

// ---------------------------------------------------------------- cities

namespace {

// The close-up without the flag: the buildings round the picture and what the
// city builds over it.
void DrawCityCloseUp(CCity& city, IMapDrawing& drawing, const CSpriteStyle& style) {
    const SMapPoint at = city.GetMapPosition();
    const float x = at.x, y = at.y;
    const CUnitset* unitset = GetCurrentUnitset();
    const auto& owned = city.GetBuildings();
    // Walks the unitset's buildings rather than the city's own list, so the rules set the drawing
    // order within a row. A building counts as owned when the city's list holds the very same
    // description object, compared by pointer. Without a unitset no buildings appear.
    auto drawBuildings = [&](auto rowWanted) {
        if (!unitset) return;
        for (const auto& building : unitset->GetBuildings()) {
            const CBuildingDescription* b = &*building;
            if (!rowWanted(b->m_iPositionY)) continue;
            if (std::find(owned.begin(), owned.end(), b) == owned.end()) continue;
            // Rules positions are steps on a grid around the city: column 2 in row -1 lies 60 to
            // the right and 24 up.
            DrawMarkAt(drawing, Mark(EMapSprite::BuildingPicture, 0, 0, b->GetImagePath()),
                       x + static_cast<float>(b->m_iPositionX * kBuildingStepX),
                       y + static_cast<float>(b->m_iPositionY * kBuildingStepY));
        }
    };
    // The passes run from back to front: row -1, row 0, the city with its production mark, and
    // last the rows above 0. A row below -1 matches none of the three passes and is not drawn.
    drawBuildings([](int row) { return row == -1; });
    drawBuildings([](int row) { return row == 0; });
    DrawMarkAt(drawing, Mark(EMapSprite::CityPicture, static_cast<int>(city.GetPopulation()), city.GetImageVariant()),
               x, y, style);
    const CWorldDesc* world = city.GetWorld();
    // Production is hidden just when the world is a player's and the city is not that player's. In
    // a world that is not a player's, every city shows its queue.
    if (IsLocalPlayersWorld(world) && city.GetOwner() != world->GetOwnPlayer()) {
        DrawMarkAt(drawing, Mark(EMapSprite::ForeignCityMarker), x, y);
    } else if (city.GetBuildQueueCount() == 0) {
        DrawMarkAt(drawing, Mark(EMapSprite::IdleMarker), x, y);
    } else {
        const CString item = city.GetBuildQueueItem(0);
        const CBuildOption* option = unitset ? unitset->FindBuildOption(item) : nullptr;
        // An item without a build option is treated as money, which also covers a missing unitset.
        // Past this test the option is known not to be null, and the branches below rely on that.
        const bool money = !option || option->IsMoney();
        if (money) {
            DrawMarkAt(drawing, Mark(EMapSprite::MoneyItem), x, y);
        } else if (const CUnitTemplate* t = option->GetUnitTemplate()) {
            const CUnitTemplateImage* image = t->GetImage();
            // A template without an image or a first frame leaves the picture out, but the number
            // of turns below is still drawn.
            if (const CUnitImageFrame* frame = image ? image->GetFrameSprite(0) : nullptr)
                drawing.DrawUnitFrame(*frame, x, y, CSpriteStyle());
        } else if (const CBuildingDescription* b = option->GetBuilding()) {
            DrawMarkAt(drawing, Mark(EMapSprite::BuildingPicture, 0, 0, b->GetImagePath()), x, y);
        }
        const float turns = city.GetBuildOrderTurnsRemaining(0);
        if (!money && turns > 0.0f) {
            // Rounded up, so a started turn counts in full: 2.1 turns show as 3. That figure is 10
            // wide and starts 5 left of the city's point, which centres it.
            const int shown = static_cast<int>(std::ceil(turns));
            DrawNumber(drawing, shown, x - static_cast<float>(NumberPictureWidth(shown) / 2), y + 12.0f);
        }
    }
    drawBuildings([](int row) { return row > 0; });
}

}  // namespace

void DrawCityOverlay(CCity& city, IMapDrawing& drawing) {
    // The default style is passed, so here the city gets neither the view's tint nor the
    // out-of-sight darkening that DrawCityOnMap applies to the same close-up.
    DrawCityCloseUp(city, drawing, CSpriteStyle());
    DrawFlag(city, drawing);
}


void DrawCityOnMap(CCity& city, IMapDrawing& drawing, int tintFlags, bool closeUp) {
    const SMapPoint at = city.GetMapPosition();
    const float x = at.x, y = at.y;
    // Must come before DrawAnimators further down, so that the animations are drawn in their state
    // for this frame's clock.
    city.UpdateAnimators(drawing.GetClockSeconds());
    const float population = city.GetPopulation();
    const float refugees = city.GetRefugees();
    // Each of the three smokes has a fixed limit and one relative to the population, and passing
    // either is enough. With population 4 and 1.5 refugees, the first shows (1.5 > 0.5), the
    // second too (1.5 > 1.2), but not the third (1.5 is below both 3 and 1.6). This first one is
    // drawn before the city's picture, the other two after it.
    if (refugees > 0.5f || refugees > 0.1f * population)
        DrawSmoke(drawing, x + kSmoke[0].dx, y + kSmoke[0].dy, 0.0);
    if (city.IsStartLocation() && GetObjectServices().IsMapEditorRunning())
        DrawMarkAt(drawing, Mark(EMapSprite::StartLocation), x, y);
    if (closeUp) {
        DrawCityCloseUp(city, drawing, PictureStyle(city, tintFlags, kCityDarken));
    } else {
        DrawMarkAt(drawing, Mark(EMapSprite::CityPicture, static_cast<int>(population), city.GetImageVariant()), x, y,
                   PictureStyle(city, tintFlags, kCityDarken));
    }
    if (refugees > 2.0f || refugees > 0.3f * population)
        DrawSmoke(drawing, x + kSmoke[1].dx, y + kSmoke[1].dy, 0.0);
    // Shifted by half a second so that it does not move in step with the second smoke; in the
    // bundle's picture that is four of the eight steps.
    if (refugees > 3.0f || refugees > 0.4f * population)
        DrawSmoke(drawing, x + kSmoke[2].dx, y + kSmoke[2].dy, 0.5);
    DrawAnimators(city, drawing);
    const int shownPopulation = static_cast<int>(population);
    // The offset marks the figure's right edge, so its width is taken off: population 12.7 shows
    // as 12, is 16 wide and starts 17 left of the city's point.
    DrawNumber(drawing, shownPopulation, x + kPopulation.dx - NumberPictureWidth(shownPopulation),
               y + kPopulation.dy);
    if (city.IsCoastal()) DrawMarkAt(drawing, Mark(EMapSprite::CoastalMark), x + kCoastal.dx, y + kCoastal.dy);
    if (const int buildings = static_cast<int>(city.GetBuildings().size()); buildings > 0) {
        CSpriteStyle tinted;
        tinted.m_colour = CDrawColour{0.6f, 0.6f, 1.0f};
        DrawNumber(drawing, buildings, x + kBuildingCount.dx, y + kBuildingCount.dy, tinted);
    }
    DrawCarriedCount(city, drawing, x + kCityCarried.dx, y + kCityCarried.dy);
    DrawFlag(city, drawing);
    DrawCombatMarker(city, drawing);
}

void DrawCityRallyLines(CCity& city, IMapDrawing& drawing) {
    CWorldDesc* world = city.GetWorld();
    if (!world || !city.IsSelected() || city.IsRemoved() || !IsLocalPlayersWorld(world) ||
        city.GetOwner() != world->GetOwnPlayer())
        return;
    const SMapPoint from = city.GetMapPosition();
    // A target id takes precedence over the point, which is then replaced by the target's present
    // position. An id that the world no longer knows draws nothing. With id 0, a point of exactly
    // (0, 0) stands for no rally point.
    auto lineTo = [&](int targetId, SMapPoint point, const CDrawColour& colour) {
        if (targetId != 0) {
            IWorldPoi* target = world->GetPoi(targetId);
            if (!target) return;
            target->GetPosition(point.x, point.y);
        } else if (point.x == 0.0f && point.y == 0.0f) {
            return;
        }
        float dx = point.x - from.x, dy = point.y - from.y;
        world->GetDelta(point.x, point.y, from.x, from.y, dx, dy);
        // The end is built from the city's position plus the world's delta, not from the raw
        // point, so the line and the arrow's facing agree with the way the world measures the
        // distance.
        const SMapPoint to{from.x + dx, from.y + dy};
        drawing.DrawLine(CLineVertex{from.x, from.y, colour, 0.4f}, CLineVertex{to.x, to.y, colour, 0.9f}, 2.0f);
        DrawMarkAt(drawing, Mark(EMapSprite::DirectionArrow, FacingTowards(dx, dy)), to.x, to.y);
    };
    int id = 0;
    SMapPoint point;
    city.GetGroundRallyPoint(id, point);
    lineTo(id, point, DrawColourOf(90, 220, 90));
    city.GetSeaRallyPoint(id, point);
    lineTo(id, point, DrawColourOf(90, 150, 255));
    // The air rally has a target object but no free point, so an id of 0 leaves nothing to draw.
    city.GetAirRallyTarget(id);
    if (id != 0) lineTo(id, SMapPoint{}, DrawColourOf(255, 255, 255));
}

// ---------------------------------------------------------------- airfields, sites, fortifications

void DrawAirfieldOnMap(CAirfield& airfield, IMapDrawing& drawing, int tintFlags) {
    const SMapPoint at = airfield.GetMapPosition();
    // As for cities, the animators are brought to the frame's clock before DrawAnimators below
    // shows them.
    airfield.UpdateAnimators(drawing.GetClockSeconds());
    DrawMarkAt(drawing, Mark(EMapSprite::AirfieldPicture), at.x, at.y,
               PictureStyle(airfield, tintFlags, kAirfieldDarken));
    if (airfield.IsDisbanding())
        DrawMarkAt(drawing, Mark(EMapSprite::DisbandMarker), at.x + kDisband.dx, at.y + kDisband.dy);
    DrawAnimators(airfield, drawing);
    const SScreenOffset second = airfield.GetSecondaryOffset();
    DrawCarriedCount(airfield, drawing, at.x + second.dx, at.y + second.dy);
    DrawFlag(airfield, drawing);
    DrawCombatMarker(airfield, drawing);
}

void DrawResourceSiteOnMap(CResourceSource& site, IMapDrawing& drawing, int tintFlags) {
    const SMapPoint at = site.GetMapPosition();
    site.UpdateAnimators(drawing.GetClockSeconds());
    const CString good = site.GetResourceName();
    // Holds the answer of IsCoastal. It fills the same slot of the sprite as the coastal argument
    // in GetResourceIcon, so the site's map picture and its icon are chosen alike.
    const bool land = site.IsCoastal();
    DrawMarkAt(drawing, Mark(EMapSprite::ResourcePicture, land ? 1 : 0, 0, good), at.x, at.y,
               PictureStyle(site, tintFlags, kSiteDarken));
    // Oil sites get a second picture beside the first. It is passed no view tint, so the view's
    // highlight leaves it alone, while the site's own draw flags and the darkening still apply.
    if (good == L"Oil")
        DrawMarkAt(drawing, Mark(EMapSprite::OilDerrick, land ? 1 : 0), at.x + kOilDerrick.dx, at.y + kOilDerrick.dy,
                   PictureStyle(site, 0, kSiteDarken));
    DrawAnimators(site, drawing);
    // Cut to a whole number first, and the offset is then asked for that same number, so the
    // placing fits the figure shown: 3.8 is placed and drawn as 3.
    const int amount = static_cast<int>(site.GetResourceAmount());
    const SScreenOffset under = site.GetAmountOffset(amount);
    DrawNumber(drawing, amount, at.x + under.dx, at.y + under.dy + 12.0f);
    const SScreenOffset second = site.GetSecondaryOffset();
    DrawCarriedCount(site, drawing, at.x + second.dx + 6.0f, at.y + second.dy - 16.0f);
    DrawFlag(site, drawing);
    DrawCombatMarker(site, drawing);
}

void DrawFortificationOnMap(CFortification& fortification, IMapDrawing& drawing, int tintFlags) {
    if (fortification.IsRemoved()) return;
    const SMapPoint at = fortification.GetMapPosition();
    // Drawn before the picture, whereas cities, airfields and sites draw their combat marker last;
    // moving it changes which of the two lies on top.
    DrawCombatMarker(fortification, drawing);
    DrawMarkAt(drawing, Mark(EMapSprite::FortificationPicture), at.x, at.y,
               PictureStyle(fortification, tintFlags, kFortificationDarken));
    const SScreenOffset second = fortification.GetSecondaryOffset();
    DrawCarriedCount(fortification, drawing, at.x + second.dx, at.y + second.dy);
    DrawFlag(fortification, drawing);
}

// ---------------------------------------------------------------- groups

void DrawUnitGroupOnMap(CUnitGroup& group, IMapDrawing& drawing, int tintFlags) {
    CWorldDesc* world = group.GetWorld();
    // A group is shown by the picture of its lead unit, so one that carries nothing has nothing to
    // show.
    if (!world || !group.ShouldDraw() || group.IsRemoved() || group.GetCarried().empty()) return;
    CUnit* lead = group.GetLeadUnit();
    if (!lead) return;
    bool moving = false;
    int facing = GetFacingFromMotion(group, moving);
    // On the first drawing the group takes its facing at once; later ones go through
    // TurnTowardsFacing, which starts from the facing displayed so far. Drawing therefore changes
    // the group's state, and the flag must be cleared here or the group would snap to its new
    // facing every time.
    if (group.m_bFacingNotSet) {
        group.m_nDisplayedFacing = facing;
        group.m_bFacingNotSet = false;
    } else {
        facing = TurnTowardsFacing(group, facing);
    }
    const SMapPoint at = group.GetDisplayPosition();
    if (group.GetCombatTarget()) DrawMarkAt(drawing, Mark(EMapSprite::CombatMark), at.x, at.y);
    const bool ownSelected = group.IsSelected() && IsLocalPlayersWorld(world) && group.GetOwner() == world->GetOwnPlayer();
    // The arrow goes under the unit's picture, for moving groups except those the local player has
    // selected.
    if (moving && !ownSelected) DrawMarkAt(drawing, Mark(EMapSprite::DirectionArrow, facing), at.x, at.y);
    CSpriteStyle style;
    style.m_iTintFlags = tintFlags | group.GetDrawFlags();
    if (!group.IsShown()) style.m_fDarken = kCityDarken;
    // The lead unit takes the group's style, position and facing, not its own, so that the picture
    // agrees with the marks placed around the same point.
    DrawUnitAt(*lead, drawing, moving, facing, at, style);
    if (group.IsBuildingAirfield()) DrawAirfieldProgress(group, drawing, at.x, at.y);
    const SScreenOffset second = lead->GetSecondaryOffset();
    if (const int members = group.CountCarriedUnits(); members > 0) {
        // The frame comes before the count so that the number lies on top of it. Both hang on the
        // lead unit's secondary offset and so move with the kind of unit shown.
        DrawMarkAt(drawing, Mark(EMapSprite::GroupFrame), at.x + second.dx + 5.0f, at.y + second.dy + 4.0f);
        DrawMarkAt(drawing, Mark(EMapSprite::UnitCount, members), at.x + second.dx, at.y + second.dy);
    }
    DrawFlag(group, drawing);
    if (IsLocalPlayersWorld(world) && group.GetOwner() == world->GetOwnPlayer()) DrawFieldOrderIcon(group, drawing);
}

void DrawNameLabel(CPoiObject& object, IMapDrawing& drawing, const CDrawColour& colour) {
    const CString name = object.GetName();
    if (name.IsEmpty()) return;
    float below = static_cast<float>(kCityLabelBelow);
    if (auto* group = dynamic_cast<CUnitGroup*>(&object)) {
        CUnit* lead = group->GetLeadUnit();
        // A group that shows no picture gets no label either. The lead unit is also needed for the
        // offset below.
        if (!lead || !group->ShouldDraw()) return;
        // The label keeps clear of the lead unit's marks: with a secondary offset of 8 it sits 18
        // below the point, where a city's is fixed at 24.
        below = static_cast<float>(lead->GetSecondaryOffset().dy + kGroupLabelBelow);
    }
    CDrawColour shown = colour;
    if (!object.IsShown()) {
        // Lowered channels stop at zero: 0.2 becomes 0, not -0.1.
        shown.m_fRed = std::max(shown.m_fRed - 0.3f, 0.0f);
        shown.m_fGreen = std::max(shown.m_fGreen - 0.3f, 0.0f);
        shown.m_fBlue = std::max(shown.m_fBlue - 0.3f, 0.0f);
    }
    const SMapPoint at = object.GetMapPosition();
    // The label is measured with the same last argument as it is drawn with; if they differed, the
    // name would no longer be centred. A width of 41 starts 20 left of the point.
    const int width = drawing.GetLabelWidth(name, 1);
    drawing.DrawLabel(name, at.x - static_cast<float>(width / 2), at.y + below, shown, 1.0f, 1);
}

void DrawUnitGroupOnSurface(CUnitGroup& group, IPictureSurface& surface, int x, int y) {
    // The frame picture is 20 x 20, anchored on its centre.
    constexpr int w = 20, h = 20;
    // Half the size is added back because the sprite is placed by its centre. The sums come to x -
    // 15 and y - 22.
    surface.DrawSprite(Mark(EMapSprite::GroupFrame), x - w / 2 - 15 + w / 2, y - h - 12 + h / 2);
    if (const int members = group.CountCarriedUnits(); members > 0)
        surface.DrawSprite(Mark(EMapSprite::UnitCount, members), x - w / 2 + 1, y - h + 15);
    const CWorldDesc* world = group.GetWorld();
    // The count above is shown for any group, the order icon just for the local player's own. The
    // world test comes first because the world may be null.
    if (!IsLocalPlayersWorld(world) || group.GetOwner() != world->GetOwnPlayer()) return;
    const int order = group.GetFieldOrder();
    if (order == 1 || order == 2) {
        surface.DrawSprite(Mark(EMapSprite::FieldOrderIcon, order), x + 1, y - 19);
    } else if (order == 3 || order == 4 || order == 6 || order == 9 || order == 10) {
        // Order 10 shares the icon of order 9. Orders 1 and 2 sit one pixel further right than
        // these, and an order not listed here shows no icon.
        surface.DrawSprite(Mark(EMapSprite::FieldOrderIcon, order == 10 ? 9 : order), x, y - 19);
    }
}
