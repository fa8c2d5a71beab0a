// Information lines of map objects, their pictures in panels, and their flag
// and combat marker on the map.

#include "objects/InfoLines.h"

#include <algorithm>
#include <cmath>

#include "core/FileHelpers.h"
#include "core/LanguageTable.h"
#include "core/ValueChange.h"
#include "objects/City.h"
#include "objects/CityEconomy.h"
#include "objects/InfoPanel.h"
#include "objects/PoiObjectState.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "rules/AttackVs.h"
#include "rules/BuildingDescription.h"
#include "rules/CombatUnitType.h"
#include "rules/UnitPicture.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "world/MapDrawing.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

constexpr int kLineX = 4;
constexpr int kLineHeight = 14;

// Adds one row and moves y down to the next. The row itself is given a width of 1000; the width
// the panel needs is gathered in the last argument, which can only grow. With a detail text 120
// wide, the margin of 14 raises a width of 100 to 134.
void AddTextLine(IInfoPanel& panel, const CString& text, uint32_t colour, int style, int& y, int& width) {
    panel.AddLine(kLineX, y, 1000, kLineHeight, text, colour, style);
    width = std::max(width, panel.GetTextWidth(text, style) + (style == enumInfoTitle ? 9 : 14));
    y += kLineHeight;
}

void AddTitle(IInfoPanel& panel, const CString& text, int& y, int& width) {
    AddTextLine(panel, text, panel.GetDefaultTextColour(), enumInfoTitle, y, width);
}

void AddDetail(IInfoPanel& panel, const CString& text, int& y, int& width) {
    AddTextLine(panel, text, panel.GetDefaultTextColour(), enumInfoDetail, y, width);
}

// The text from the language table is itself the format string, so a translation has to take the
// same arguments, in the same order and of the same types, as the English text beside it.
template <class... Args>
CString Formatted(int id, const wchar_t* english, const Args&... args) {
    CString text;
    text.Format(GetLanguageText(id, english), args...);
    return text;
}

// Null for an object without a world, for a world without settings and for numbers of 0 or below.
// Callers also use the result as the test for whether an owner has a flag to show.
const CPlayer* PlayerOf(const CPoiObject& object, int number) {
    const CWorldDesc* world = object.GetWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    return settings && number > 0 ? settings->FindPlayer(number) : nullptr;
}

// Empty at full strength. Otherwise it starts with a space, so that callers can append it straight
// to a name: 7 of 10 gives " (7/10)".
CString HitPointSuffix(const CPoiObject& object) {
    CString text;
    if (object.GetHitPoints() != object.GetMaxHitPoints()) {
        text.Format(L" (%d/%d)", object.GetHitPoints(), object.GetMaxHitPoints());
    }
    return text;
}

void AddCityLines(CCity& city, IInfoPanel& panel, int& width, int& y) {
    AddTitle(panel, city.GetName(), y, width);
    if (const CUnitset* unitset = GetCurrentUnitset()) {
        for (const auto& building : unitset->GetBuildings()) {
            if (!building) continue;
            const int count = city.CountBuildings(*building);
            if (count < 1) continue;
            CString text = building->m_strExternalName;
            // A single building shows its bare name; from two on, the count goes in front.
            if (count >= 2) text.Format(L"%d %s", count, building->m_strExternalName);
            AddDetail(panel, text, y, width);
        }
    }
    const CWorldDesc* world = city.GetWorld();
    // What a city is building is shown to its owner. A world whose own player is 0 passes this
    // test too and shows the orders of any city.
    if (world && world->GetOwnPlayer() != 0 && !city.IsOwnedByLocalPlayer()) return;
    if (city.GetBuildQueueCount() == 0) {
        AddTextLine(panel, GetLanguageText(1078, L"No Build Orders"), infocolour::kNoBuildOrders, enumInfoDetail, y,
                    width);
        return;
    }
    // The order at the head of the queue is the one shown; later ones are not listed.
    const CString item = city.GetBuildQueueItem(0);
    // This name marks an order for money and is compared literally, so it must not be translated.
    // Half the production is shown as the income: a production of 9 reads $4.5.
    if (item == CString(L"<Money>")) {
        AddDetail(panel, Formatted(629, L"Money ($%0.1f/Turn)", 0.5 * city.GetProduction(false, true)), y, width);
    } else {
        AddDetail(panel,
                  Formatted(1079, L"%s (%0.1f Turns)", item,
                            static_cast<double>(city.GetBuildOrderTurnsRemaining(0))),
                  y, width);
    }
}

// The defence line of a unit standing still, or "".
CString PlaceLine(CUnit& unit, const CUnitTemplate& unitTemplate) {
    const float base = unitTemplate.m_fDefenseBase;
    // Keeps the bare place name when there is no change to report. The landed and docked cases
    // below differ: without a change they leave the whole line empty.
    auto withChange = [&](const CString& place, float value) {
        const CString change = FormatValueChange(base, value);
        if (change.IsEmpty()) return place;
        return place + Formatted(1086, L" (%s Defense)", change);
    };
    CString line;
    if (unit.IsAirUnit() && unit.IsLanded()) {
        const CString change = FormatValueChange(base, unitTemplate.m_fDefenseLOD);
        if (!change.IsEmpty()) line = Formatted(1083, L"Landed (%s Defense)", change);
    } else if (unit.IsSeaUnit() && unit.IsLanded()) {
        const CString change = FormatValueChange(base, unitTemplate.m_fDefenseLOD);
        if (!change.IsEmpty()) line = Formatted(1084, L"Docked (%s Defense)", change);
    } else if (unit.IsGroundUnit() && unit.IsInFortification()) {
        // The fortification factor belongs to the unit's combat type. A base defence of 2 with a
        // factor of 1.5 is shown as the change from 2 to 3; without a unit set or a known type the
        // factor is 1 and the base stands.
        const CUnitset* unitset = GetCurrentUnitset();
        const CCombatUnitType* type =
            unitset ? unitset->FindCombatUnitType(unitTemplate.GetCombatUnitTypeName()) : nullptr;
        line = withChange(GetLanguageText(1085, L"Inside Fortification"), base * (type ? type->GetFort() : 1.0f));
    } else if (unit.IsGroundUnit()) {
        const int kind = unit.GetTerrainKindHere();
        CString place;
        // A terrain kind not listed here leaves the place empty, and the unit then gets no place
        // line at all.
        switch (kind) {
        case 8: place = GetLanguageText(1087, L"Inside City"); break;
        case 6: place = GetLanguageText(793, L"Forest"); break;
        case 5: place = GetLanguageText(1088, L"Plains"); break;
        case 4: place = GetLanguageText(791, L"Desert"); break;
        case 3: place = GetLanguageText(790, L"Arctic"); break;
        case 9: place = GetLanguageText(1089, L"Mountains"); break;
        case 11: place = GetLanguageText(2332, L"Swamp"); break;
        default: break;
        }
        if (!place.IsEmpty()) line = withChange(place, unitTemplate.GetDefenseOnTerrain(kind));
    }
    return line;
}

// Serves units and other mobiles alike, so the unit and its template may each be null. The title,
// experience and airfield lines cope with that; the rest comes after the check that both are
// there.
void AddMobileLines(CPoiMobile& mobile, IInfoPanel& panel, int& width, int& y) {
    auto* unit = dynamic_cast<CUnit*>(&mobile);
    const CUnitTemplate* unitTemplate = unit ? unit->GetTemplate() : nullptr;
    CString title;
    if (!unit) {
        title = mobile.GetName();
        if (title.IsEmpty()) title = GetLanguageText(1081, L"Group");
    } else if (unitTemplate) {
        const CString own = unit->GetName();
        title = unitTemplate->GetExternalName();
        // A unit with a name of its own shows it above the template's name, which makes a title of
        // two lines. The hit points then follow the template's name on the second one.
        if (!own.IsEmpty() && own != title) title.Format(L"%s\n%s", own, unitTemplate->GetExternalName());
        title += HitPointSuffix(mobile);
    } else {
        title = unit->GetName() + HitPointSuffix(mobile);
    }
    int textWidth = 0;
    int textHeight = 0;
    // The title can run over several lines, so it is measured here and y later moves by the
    // measured height plus 1 instead of the fixed row height.
    panel.GetTextSize(title, enumInfoTitle, 800, textWidth, textHeight);
    const int owner = mobile.GetOwner();
    const bool flagged = PlayerOf(mobile, owner) != nullptr;
    // The text starts further right when a flag is drawn in front of it, which needs an owner
    // known to the world settings.
    const int textX = flagged ? 22 : 4;
    if (flagged) {
        panel.AddLineWithFlag(textX, y, textWidth, textHeight, title, panel.GetDefaultTextColour(), enumInfoTitle,
                              owner, 3, 2);
    } else {
        panel.AddLine(textX, y, textWidth, textHeight, title, panel.GetDefaultTextColour(), enumInfoTitle);
    }
    y += textHeight + 1;
    width = std::max(width, textX + textWidth + 5);

    if (unit) {
        const CString level = unit->GetExperienceLevelName();
        if (!level.IsEmpty()) {
            // The multiplier becomes a signed percentage with its fraction cut off: 1.25 gives 125
            // - 100, shown as "+25%".
            const CString bonus =
                Formatted(2371, L"(%+d%% Attack)", static_cast<int>(unit->GetExperienceMultiplier() * 100.0f - 100.0f));
            CString text;
            text.Format(L"%s %s %s", GetLanguageText(2370, L"Experience:"), level, bonus);
            AddDetail(panel, text, y, width);
        }
    }
    if (mobile.IsBuildingAirfield()) {
        AddDetail(panel,
                  Formatted(1082, L"Building Airfield (Turn %1.1f)",
                            static_cast<double>(mobile.GetAirfieldCompletionTurn())),
                  y, width);
    }
    if (!unit || !unitTemplate) return;
    // Place and entrenchment count for a unit standing still, so a moving one shows neither.
    if (!unit->IsMoving()) {
        const CString place = PlaceLine(*unit, *unitTemplate);
        if (!place.IsEmpty()) AddDetail(panel, place, y, width);
        if (unit->IsEntrenched()) {
            // The entrenched multiplier is an increase on top of 1, not a whole factor: 0.5 is
            // shown as the change from 1.0 to 1.5.
            const CString change = FormatValueChange(1.0f, 1.0f + unitTemplate->GetEntrenchedMultiplier());
            if (!change.IsEmpty()) AddDetail(panel, Formatted(1090, L"Entrenched (%s Defense)", change), y, width);
        }
    }
    if (unit->IsOverloaded()) AddDetail(panel, GetLanguageText(1091, L"Overloaded (cannot move)"), y, width);
    if (unit->CarriesUnfitUnit()) {
        AddDetail(panel, GetLanguageText(1092, L"Illegal Units Inside (cannot move)"), y, width);
    }
    // Progress is a fraction of the whole upgrade, and 0 means that there is no line. With a time
    // of 4 turns, 0.5 reads "50%, 2.0/4.0 Turns". The percentage stops at 99 so that an upgrade
    // still listed does not read as complete.
    const float progress = unit->GetUpgradeProgress();
    if (progress > 0.0f) {
        const CPlayer* player = PlayerOf(*unit, owner);
        const float time = unitTemplate->GetUpgradeTime(player ? player->GetUnitsubset() : CString());
        AddDetail(panel,
                  Formatted(1093, L"Upgrade: %1.0f%%, %1.1f/%1.1f Turns",
                            static_cast<double>(std::min(progress * 100.0f, 99.0f)),
                            static_cast<double>(progress * time), static_cast<double>(time)),
                  y, width);
    }
}

void AddCarriedLines(CPoiObject& object, IInfoPanel& panel, int& width, int& y) {
    // Checked before the separator is added, so that an object carrying no units does not end in a
    // loose line.
    if (object.CountCarriedUnits() < 1) return;
    AddSeparatorLine(panel, y);
    // Goes one level deep: a carried unit is named, but what it carries itself is not listed.
    for (CPoiObject* carried : object.GetCarried()) {
        // A group without units is left out, though it is still among the carried objects.
        if (carried->GetKind() == enumPoiUnitGroup && carried->CountCarriedUnits() < 1) continue;
        AddTextLine(panel, carried->GetName() + HitPointSuffix(*carried), infocolour::kCarried, enumInfoDetail, y,
                    width);
    }
}

// The object and what is inside it, opening containers.
void CollectTargets(CPoiObject& object, std::vector<CPoiObject*>& out) {
    // The object comes first, then each carried object followed by its own contents. A
    // fortification holding a unit that carries another unit gives three entries in that order.
    // Kinds not tested below are added but not opened.
    out.push_back(&object);
    const int kind = object.GetKind();
    if (kind != enumPoiCity && kind != enumPoiAirfield && kind != enumPoiFortification && kind != enumPoiUnitGroup &&
        kind != enumPoiUnit) {
        return;
    }
    for (CPoiObject* carried : object.GetCarried()) CollectTargets(*carried, out);
}

// Estimates a fight between the one selected unit and the object the panel describes, with all
// that is inside it. It works in three steps: find a single attacker, sort the targets into
// cities, airfields and units, then decide whether there is anything to show. The separator and
// heading are added after that decision, so an early return leaves the panel untouched.
void AddCombatEstimates(CPoiObject& object, IInfoPanel& panel, int& width, int& y) {
    CWorldDesc* world = object.GetWorld();
    if (!world) return;
    std::vector<CPoiObject*> selected;
    for (IWorldPoi* poi : world->GetAllObjects()) {
        auto* candidate = dynamic_cast<CPoiObject*>(poi);
        if (!candidate || !candidate->IsSelected() || candidate->IsRemoved()) continue;
        // One selected object of the same owner ends the whole estimate, even if others selected
        // belong to someone else.
        if (candidate->GetOwner() == object.GetOwner()) return;
        candidate->AddSelectableObjects(selected);
    }
    CUnit* attacker = nullptr;
    for (CPoiObject* each : selected) {
        auto* unit = dynamic_cast<CUnit*>(each);
        // The same unit may turn up more than once in the list and still counts as one. A second,
        // different unit ends the estimate, as the lines below speak of a single attacker.
        if (!unit || unit == attacker) continue;
        if (attacker) return;
        attacker = unit;
    }
    if (!attacker || !attacker->GetTemplate()) return;

    std::vector<CPoiObject*> targets;
    CollectTargets(object, targets);
    int cities = 0;
    int airfields = 0;
    std::vector<CUnit*> units;
    for (CPoiObject* target : targets) {
        if (target->GetKind() == enumPoiCity) ++cities;
        if (target->GetKind() == enumPoiAirfield) ++airfields;
        if (auto* unit = dynamic_cast<CUnit*>(target); unit && unit != attacker) units.push_back(unit);
    }
    const bool air = attacker->IsAirUnit();
    const bool surface = attacker->IsGroundUnit() || attacker->IsSeaUnit();
    if (!air && !surface) return;
    bool shown = false;
    // An airfield among the targets rules out the estimates. Units without a city are enough by
    // themselves, and a city without units needs an attacker that can damage cities. For a city
    // with units, a ground or sea attacker is enough, while an air unit must be able to damage
    // cities or have attack records.
    if (airfields == 0) {
        if (cities == 0) {
            shown = !units.empty();
        } else if (units.empty()) {
            shown = attacker->CanDamageCities();
        } else {
            shown = surface || attacker->CanDamageCities() || attacker->HasAttackRecords();
        }
    }
    if (!shown) return;
    AddSeparatorLine(panel, y);
    AddHeadingLine(panel,
                   surface ? GetLanguageText(1094, L"Rough Combat Estimates Per Turn:")
                           : GetLanguageText(1095, L"Rough Combat Estimates:"),
                   y, width);
    // The three blocks keep this order in the panel: what the attacker suffers, what the city
    // suffers, what each unit suffers.
    if (!units.empty()) AddDamageToAttackerLine(panel, *attacker, units, y, width);
    if (cities > 0 && attacker->CanDamageCities()) AddCityDamageLines(panel, *attacker, y, width);
    if (!units.empty()) AddDamageToTargetLines(panel, *attacker, units, y, width);
}

CString DamageText(float damage, const CString& name) {
    return Formatted(1103, L"%s Damage to %s", FloatAsString_SignificantDigits(damage), name);
}

}  // namespace

// A separator is a row without text, 2 high and in its own colour. It moves y by 2 instead of a
// whole row and leaves the width alone.
void AddSeparatorLine(IInfoPanel& panel, int& y) {
    panel.AddLine(kLineX, y + 1, 1000, 2, CString(), infocolour::kSeparator, enumInfoDetail);
    y += 2;
}

void AddHeadingLine(IInfoPanel& panel, const CString& text, int& y, int& width) {
    panel.AddLine(kLineX, y, 1000, kLineHeight, text, infocolour::kHeading, enumInfoTitle);
    width = std::max(width, panel.GetTextWidth(text, enumInfoTitle) + 10);
    y += kLineHeight;
}

// Adds up what all the targets together do to the attacker and shows it as one line, or none when
// the sum is 0. Targets without an attack record against the attacker add nothing.
void AddDamageToAttackerLine(IInfoPanel& panel, CUnit& attacker, const std::vector<CUnit*>& targets, int& y,
                             int& width) {
    const CUnitTemplate* attackerTemplate = attacker.GetTemplate();
    if (!attackerTemplate) return;
    const float defence = attackerTemplate->GetDefaultTerrainDefense();
    float sum = 0.0f;
    for (CUnit* target : targets) {
        const CAttackVs* record = target->GetAttackVsCombatType(attacker, attacker.IsLanded());
        if (!record) continue;
        // The chance to hit is divided by the defence, and a defence of 0 counts as a sure hit,
        // which also keeps the division from being by zero. A damage of 4 with a chance of 0.5
        // against a defence of 2 adds 4 * 0.25 = 1.
        const float f = record->m_bAlwaysHits || defence == 0.0f ? 1.0f : record->m_fToHit / defence;
        // One target's damage is limited to the attacker's full hit points before the factor is
        // applied; the sum over several targets has no such limit.
        sum += static_cast<float>(std::min(record->m_iDamage, attacker.GetMaxHitPoints())) * f;
    }
    if (sum > 0.0f) {
        AddTextLine(panel, DamageText(sum, attacker.GetName()), infocolour::kDamageToAttacker, enumInfoDetail, y,
                    width);
    }
}

// The reverse of AddDamageToAttackerLine: the attacker's record against each target, with one line
// per target instead of a sum, and the target's defence multiplier as the divisor.
void AddDamageToTargetLines(IInfoPanel& panel, CUnit& attacker, const std::vector<CUnit*>& targets, int& y,
                            int& width) {
    for (CUnit* target : targets) {
        const CAttackVs* record = attacker.GetAttackVsCombatType(*target, target->IsLanded());
        if (!record) continue;
        const float multiplier = target->GetDefenseMultiplier();
        float f = record->m_bAlwaysHits || multiplier == 0.0f ? 1.0f : record->m_fToHit / multiplier;
        // For an air attacker the factor stops at 1; for others it may go above. A damage of 6
        // against a target with 4 hit points at most counts as 4, and with a factor of 1.5 it
        // shows 4 for an air unit and 6 for a ground unit.
        if (attacker.IsAirUnit()) f = std::min(f, 1.0f);
        const int m = std::min(record->m_iDamage, target->GetMaxHitPoints());
        if (m >= 1) AddDetail(panel, DamageText(static_cast<float>(m) * f, target->GetName()), y, width);
    }
}

void AddCityDamageLines(IInfoPanel& panel, CUnit& attacker, int& y, int& width) {
    const CUnitTemplate* t = attacker.GetTemplate();
    if (!t) return;
    // One row made of two texts: the chance at the left edge and the effect 40 further right. The
    // 40 is therefore part of the width: an effect text 150 wide needs 40 + 150 + 9 = 199. A
    // chance of 0.25 reads "25%".
    auto line = [&](float chance, const CString& text) {
        CString percent;
        percent.Format(L"%1.0f%%", static_cast<double>(chance * 100.0f));
        panel.AddLine(kLineX, y, 1000, kLineHeight, percent, infocolour::kPercentage, enumInfoTitle);
        panel.AddLine(kLineX + 40, y, 1000, kLineHeight, text, infocolour::kHeading, enumInfoTitle);
        width = std::max(width, 40 + panel.GetTextWidth(text, enumInfoTitle) + 9);
        y += kLineHeight;
    };
    if (t->DestroysBuildings()) {
        CString text;
        // The number picks the wording: 1 has its own singular text, and above 99 the text says
        // all instead of giving a figure.
        if (t->m_iDestroyBuildingsDamage == 1) {
            text = GetLanguageText(1098, L"1 Improvement Destroyed");
        } else if (t->m_iDestroyBuildingsDamage > 99) {
            text = GetLanguageText(1099, L"All Improvements Destroyed");
        } else {
            text = Formatted(1100, L"%d Improvements Destroyed", t->m_iDestroyBuildingsDamage);
        }
        line(t->m_fBuildingsToHit, text);
    }
    if (t->m_fPopulationDeaths > 0.0f) {
        line(t->m_fPopulationToHit,
             Formatted(243, L"%0.2f Population Killed", static_cast<double>(t->m_fPopulationDeaths)));
    }
    if (t->m_iDamageToItemsInProductionDamage > 0) {
        line(t->m_fDamageToItemsInProductionToHit01,
             Formatted(1101, L"%d Damage to Current Production", t->m_iDamageToItemsInProductionDamage));
    }
}

// Fills the panel from top to bottom: the object's own lines, then what it carries, then the
// combat estimates. Each step continues at the y the one before it left, so the order of the calls
// is the order on screen. Both width and y are the caller's and are carried on from their incoming
// values.
void BuildInfoLines(CPoiObject& object, IInfoPanel& panel, int& width, int& y) {
    int widest = width;
    switch (object.GetKind()) {
    case enumPoiCity:
        if (auto* city = dynamic_cast<CCity*>(&object)) AddCityLines(*city, panel, widest, y);
        break;
    case enumPoiResourceSource:
        AddTitle(panel, object.GetName(), y, widest);
        if (auto* site = dynamic_cast<CResourceSource*>(&object)) {
            AddDetail(panel, Formatted(1080, L"%d %s / turn", site->GetIntegerRate(), site->GetResourceName()), y,
                      widest);
        }
        break;
    case enumPoiAirfield:
    case enumPoiFortification:
        AddTitle(panel, object.GetName(), y, widest);
        break;
    // Units and groups come through here. An object that is no mobile gets no lines of its own,
    // but the carried and combat lines below still apply to it.
    default:
        if (auto* mobile = dynamic_cast<CPoiMobile*>(&object)) AddMobileLines(*mobile, panel, widest, y);
        break;
    }
    AddCarriedLines(object, panel, widest, y);
    AddCombatEstimates(object, panel, widest, y);
    if (y >= 1) y += 1;
    width = std::max(width, widest);
}

// Pictures

namespace {

// For sprites that need no name. Those that carry one, such as the named flag, are built directly
// as a CMapSprite.
CMapSprite InfoMark(EMapSprite kind, int value = 0, int value2 = 0) { return CMapSprite{kind, value, value2, CString()}; }

bool IsOwnedByKnownPlayer(const CPoiObject& object) { return PlayerOf(object, object.GetOwner()) != nullptr; }

// Draws the marks that go over a picture, each at an offset the object itself supplies from x and
// y. They come last in DrawPictureAt, as anything drawn later could cover them.
void DrawMarks(CPoiObject& object, IPictureSurface& surface, int x, int y) {
    if (auto* city = dynamic_cast<CCity*>(&object)) {
        const SScreenOffset at = object.GetSizeOffset();
        // The population is cut to a whole number, so 7.9 is handed over as 7.
        surface.DrawSprite(InfoMark(EMapSprite::PopulationMark, static_cast<int>(city->GetPopulation())), x + at.dx,
                           y + at.dy);
    } else if (auto* site = dynamic_cast<CResourceSource*>(&object)) {
        const SScreenOffset at = object.GetSizeOffset();
        surface.DrawSprite(InfoMark(EMapSprite::AmountMark, site->GetIntegerRate()), x + at.dx, y + at.dy);
    }
    if (const int carried = object.CountCarriedUnits(); carried > 0) {
        const SScreenOffset at = object.GetSecondaryOffset();
        surface.DrawSprite(InfoMark(EMapSprite::Digit, carried), x + at.dx, y + at.dy);
    }
    if (auto* unit = dynamic_cast<CUnit*>(&object)) {
        const SScreenOffset at = object.GetHealthBarOffset();
        surface.DrawSprite(InfoMark(EMapSprite::HitPointBar, unit->GetHitPoints(), unit->GetMaxHitPoints()), x + at.dx,
                           y + at.dy);
        // Shares the offset of the hit point bar and sits 3 lower. The progress is passed in whole
        // percent, 0.5 as 50, and the sprite is requested at 0 too.
        surface.DrawSprite(InfoMark(EMapSprite::UpgradeBar, static_cast<int>(unit->GetUpgradeProgress() * 100.0f)),
                           x + at.dx, y + at.dy + 3);
    }
    if (IsOwnedByKnownPlayer(object)) {
        const SScreenOffset at = object.GetFlagOffset();
        surface.DrawSprite(InfoMark(EMapSprite::PlayerFlag, object.GetOwner()), x + at.dx, y + at.dy);
    }
}

bool SeenEntrenched(CPoiObject& object) {
    // The local player's view of the object comes first, so that the picture agrees with what that
    // player has seen. The object's present state is used when there is no such view.
    const CPoiObjectState* state = object.GetLocalViewState();
    return state ? state->m_bEntrenched : object.IsEntrenched();
}

// The entrenched panel has two parts, 0 drawn beneath the picture and 1 over it, so the picture
// has to be drawn between them. With byCentre, x and y are the middle of the picture; otherwise
// the middle lies 18 to the right and 18 down.
void DrawPictureAt(CPoiObject& object, IPictureSurface& surface, int x, int y, bool byCentre) {
    const bool entrenched = SeenEntrenched(object);
    if (entrenched) surface.DrawSprite(InfoMark(EMapSprite::EntrenchedPanel, 0), x, y);
    // An image of the object's own takes precedence; the template's picture is tried for a unit
    // that has none.
    if (const CMaskedBitmap* image = object.GetImage()) {
        if (byCentre) {
            surface.DrawBitmapCentred(*image, x, y);
        } else {
            surface.DrawBitmapCentred(*image, x + 18, y + 18);
        }
    } else if (auto* unit = dynamic_cast<CUnit*>(&object)) {
        const CUnitPicture* picture = unit->GetTemplate() ? unit->GetTemplate()->GetBitmap() : nullptr;
        if (picture) {
            const int cx = byCentre ? x : x + 18;
            const int cy = byCentre ? y : y + 18;
            // A unit picture is placed by its corner, so its own centre is subtracted: with the
            // middle at 118 and a centre of 20, it starts at 98.
            surface.DrawUnitPicture(*picture, cx - picture->GetCenterX(), cy - picture->GetCenterY());
        }
    }
    if (entrenched) surface.DrawSprite(InfoMark(EMapSprite::EntrenchedPanel, 1), x, y);
    DrawMarks(object, surface, x, y);
}

}  // namespace

void DrawPicture(CPoiObject& object, IPictureSurface& surface, int x, int y) {
    DrawPictureAt(object, surface, x, y, false);
}

// Differs from DrawPicture in taking x and y as the middle of the picture. The flag itself comes
// from DrawMarks in both.
void DrawPictureWithFlag(CPoiObject& object, IPictureSurface& surface, int x, int y) {
    DrawPictureAt(object, surface, x, y, true);
}

void DrawOnSurface(CPoiObject& object, IPictureSurface& surface, int x, int y) {
    // Draws the bare image without marks or panel. A unit without an image of its own draws
    // nothing here, as the template's picture is not tried.
    if (const CMaskedBitmap* image = object.GetImage()) surface.DrawBitmapCentred(*image, x, y);
}

namespace {

// The flag sprite the object shows, or false for none.
bool FlagSprite(CPoiObject& object, CMapSprite& sprite) {
    // The named flag needs both a name and a flag player equal to the owner. A name that goes with
    // another player is passed over, and the owner's ordinary flag is tried instead.
    if (object.GetFlagPlayer() == object.GetOwner() && !object.GetFlagName().IsEmpty()) {
        sprite = CMapSprite{EMapSprite::NamedFlag, object.GetOwner(), 0, object.GetFlagName()};
        return true;
    }
    if (object.GetOwner() > 0 && IsOwnedByKnownPlayer(object)) {
        sprite = InfoMark(EMapSprite::PlayerFlag, object.GetOwner());
        return true;
    }
    return false;
}

}  // namespace

// Chooses the sprite as DrawFlagOnSurface does, but takes the place from the object's map position
// instead of from the caller.
void DrawFlag(CPoiObject& object, IMapDrawing& drawing) {
    CMapSprite sprite;
    if (!FlagSprite(object, sprite)) return;
    const SMapPoint at = object.GetMapPosition();
    const SScreenOffset offset = object.GetFlagOffset();
    drawing.DrawSprite(sprite, at.x + static_cast<float>(offset.dx), at.y + static_cast<float>(offset.dy),
                       CSpriteStyle());
}

void DrawFlagOnSurface(CPoiObject& object, IPictureSurface& surface, int x, int y) {
    CMapSprite sprite;
    if (!FlagSprite(object, sprite)) return;
    const SScreenOffset offset = object.GetFlagOffset();
    surface.DrawSprite(sprite, x + offset.dx, y + offset.dy);
}

void DrawCombatMarker(CPoiObject& object, IMapDrawing& drawing) {
    const CWorldDesc* world = object.GetWorld();
    const CPoiObjectState* state = object.GetLocalViewState();
    // A combat time of 0 or less stands for no combat. The time comes from the local player's
    // view, so without one there is no marker.
    if (!world || !state || state->m_tLastCombat <= 0.0f) return;
    // The marker is shown for the turn just before the current one: a combat at 12.7 falls in turn
    // 12 and is marked while the current turn is 13.
    if (static_cast<int>(std::floor(state->m_tLastCombat)) != world->GetCurrentTurn() - 1) return;
    // The marker blinks in a cycle of 1500 milliseconds: 1000 shown as five frames of 200 each,
    // then 500 hidden. At a phase of 730 the frame is 3. The clock alone drives it, so markers
    // drawn at the same clock time are in step.
    const auto phase = static_cast<long long>(drawing.GetClockSeconds() * 1000.0) % 1500;
    if (phase >= 1000) return;
    const SMapPoint at = object.GetMapPosition();
    drawing.DrawSprite(InfoMark(EMapSprite::CombatMarker, static_cast<int>(phase / 200)), at.x, at.y, CSpriteStyle());
}

// Draws from the record alone, without a live object, so the kind, size, name and flag player must
// already be filled in. The parts are layered as in DrawPictureAt, with the picture between the
// two entrenched panels.
void DrawStateIcon(const SStateIconRecord& record, IPictureSurface& surface) {
    const int x = record.m_iX;
    const int y = record.m_iY;
    if (record.m_bEntrenched) surface.DrawSprite(InfoMark(EMapSprite::EntrenchedPanel, 0), x, y);
    if (record.m_iKind == enumPoiCity) {
        surface.DrawSprite(InfoMark(EMapSprite::PopulationMark, record.m_iSize), x, y);
    } else if (record.m_iKind == enumPoiResourceSource) {
        surface.DrawSprite(CMapSprite{EMapSprite::AmountMark, record.m_iSize, 0, record.m_strName}, x, y);
    } else if (record.m_iKind == enumPoiUnit) {
        const CUnitset* unitset = GetCurrentUnitset();
        // For a unit the record's name is the key to its template. If no template is found, the
        // picture and symbol are left out, but the panels and the flag are still drawn.
        const CUnitTemplate* t = unitset ? unitset->FindUnitTemplate(record.m_strName) : nullptr;
        if (const CUnitPicture* picture = t ? t->GetBitmap() : nullptr) {
            surface.DrawUnitPicture(*picture, x - picture->GetCenterX(), y - picture->GetCenterY());
        }
        if (t && t->m_iSpecialSymbol > 0) {
            surface.DrawSprite(CMapSprite{EMapSprite::SpecialSymbol, t->m_iSpecialSymbol, 0, t->GetInternalName()},
                               x + 17, y + 6);
        }
    }
    if (record.m_bEntrenched) surface.DrawSprite(InfoMark(EMapSprite::EntrenchedPanel, 1), x, y);
    // A flag player of 0 or below gets the neutral flag here, whereas FlagSprite may show no flag
    // at all. The offset is fixed, as there is no object to ask for one.
    surface.DrawSprite(record.m_iFlagPlayer > 0 ? InfoMark(EMapSprite::PlayerFlag, record.m_iFlagPlayer)
                                                : InfoMark(EMapSprite::NeutralFlag),
                       x + 12, y - 17);
}
