/*
 * Lays out the rules figures of a single unit template as a scrolling column of labels, from cost
 * and upkeep down to a combat table and buttons for the templates that upgrade into it. Setting a
 * template, or the rebuild command, runs BuildPage, which clears the page and creates its controls
 * afresh from m_pTemplate. A vertical position y is passed by reference from row to row, so the
 * order of the calls is the order on screen. The combat rows also share a row counter for their
 * alternating colours. Wording comes from the language table with an English text beside each id.
 */
#include "ui/rules/UnitTemplateDescriptionWindow2.h"

#include <algorithm>

#include "ai/AIQuickCombat.h"
#include "core/LanguageTable.h"
#include "core/ValueChange.h"
#include "mapview/images/AppImages.h"
#include "rules/CombatUnitType.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "toolkit/BCStatic2.h"
#include "ui/ingame/InGamePictures.h"

namespace {

CString Template2Text(int id, const wchar_t* english) { return GetLanguageText(id, english); }

// The looked-up text is itself the format string, so a translation must keep placeholders that
// match the arguments in type and order.
template <class... Args>
CString UnitTemplateDescriptionWindow2Formatted(int id, const wchar_t* english, const Args&... args) {
    return FormatString(Template2Text(id, english).GetString(), args...);
}

// The separator goes in once something has been written, so an empty list gives an empty string
// and leading empty parts add no separator. "A" and "B" with ", " give "A, B".
CString Join(const std::vector<CString>& parts, const wchar_t* separator) {
    CString out;
    for (const CString& part : parts) {
        if (!out.IsEmpty()) out += separator;
        out += part;
    }
    return out;
}

// Builds the tooltip text for land units, one line per situation, each setting the defence there
// against the same base value. BuildPage hangs it on the terrain modifiers line.
CString DefenceModifiers(const CUnitTemplate& t) {
    const float base = t.m_fDefenseBase;
    std::vector<CString> lines = {UnitTemplateDescriptionWindow2Formatted(343, L"Combat Type: %s", t.GetCombatUnitTypeName().GetString()),
                                  Template2Text(1927, L"Terrain Modifiers (when stationary)")};
    // Pairs the terrain number given to GetDefenseOnTerrain with its label. The order here is the
    // order in the tooltip, which is why City, number 8, comes after 11.
    const std::pair<int, CString> kinds[] = {{3, Template2Text(790, L"Arctic")},  {4, Template2Text(791, L"Desert")},
                                             {6, Template2Text(793, L"Forest")},  {9, Template2Text(1089, L"Mountains")},
                                             {11, Template2Text(2332, L"Swamp")}, {8, Template2Text(772, L"City")}};
    for (const auto& [kind, name] : kinds) lines.push_back(name + L" " + FormatValueChange(base, t.GetDefenseOnTerrain(kind)));
    // The fortification factor belongs to the combat type, which is reached through the unitset.
    // If either lookup gives null, the line shows "-" in place of a figure.
    const CUnitset* set = t.GetUnitset();
    const CCombatUnitType* type = set ? set->FindCombatUnitTypeById(t.GetCombatTypeId()) : nullptr;
    lines.push_back(Template2Text(1928, L"Fortification") + L" " +
                    (type ? FormatValueChange(base, base * type->GetFort()) : CString(L"-")));
    // Entrenchment is added to the base while fortification multiplies it: with a base of 2, a
    // fort factor of 1.5 compares 3 with 2, and an entrenched bonus of 1 also compares 3 with 2.
    lines.push_back(Template2Text(1502, L"Entrenched") + L" " + FormatValueChange(base, base + t.GetEntrenchedDefense()));
    return Join(lines, L"\n");
}

}  // namespace

// The icon is loaded once and reused by later rebuilds. BuildPage needs its width to size the
// terrain modifiers line.
CUnitTemplateDescriptionWindow2::CUnitTemplateDescriptionWindow2() {
    m_bmpInfo.LoadImageFile(L"Data\\Images\\Info2.png", kMagenta, FALSE);
}

CUnitTemplateDescriptionWindow2::~CUnitTemplateDescriptionWindow2() = default;

// Upper bounds are inclusive and tested in rising order, so 0.37 is still orange, 0.38 is yellow
// and anything above 0.59 is green.
const wchar_t* CUnitTemplateDescriptionWindow2::GetGradeSquareFile(float x) {
    if (x <= 0.27f) return L"Data\\Images\\SquareRed.bmp";
    if (x <= 0.37f) return L"Data\\Images\\SquareOrange.bmp";
    if (x <= 0.47f) return L"Data\\Images\\SquareYellow.bmp";
    if (x <= 0.59f) return L"Data\\Images\\SquareGreenYellow.bmp";
    return L"Data\\Images\\SquareGreen.bmp";
}

CMaskedBitmap* CUnitTemplateDescriptionWindow2::GetGradeSquare(float x) { return InGamePicture(GetGradeSquareFile(x)); }

// The pointer is kept and read again on later rebuilds, so the template must stay alive while it
// is set here. Null leaves an empty page.
void CUnitTemplateDescriptionWindow2::SetUnitTemplate(const CUnitTemplate* unitTemplate) {
    m_pTemplate = unitTemplate;
    BuildPage();
}

// Adds one 16-pixel line, as wide as its text plus 25, and moves y below it. The label is returned
// so that a caller can widen it or add an image and tooltip.
CBCStatic2* CUnitTemplateDescriptionWindow2::AddLine(const CString& text, int& y, int x) {
    CBCStatic2* line = AddLabel(CRect(x, y, x + GetTextWidth(text, nullptr) + 25, y + 16), kStatsWhite);
    line->AddText(text, 5, 2);
    y += 16;
    return line;
}

// Clearing comes before the null check, so removing the template also removes the old rows.
void CUnitTemplateDescriptionWindow2::BuildPage() {
    ClearPage();
    const CUnitTemplate* t = m_pTemplate;
    if (!t) return;
    AddTemplateButton(t, CRect(5, 5, 265, 53), 8078, nullptr, CString());
    int y = 60;
    const CString notes = t->GetNotesText();
    if (!notes.IsEmpty()) {
        // The notes are wrapped before they are measured, because the label's height and the start
        // of the rows below both depend on the line breaks. With a height of 28 the label ends at
        // 88 and the next row starts at 95, a gap of 7.
        const CString wrapped = WordWrapText(notes, 295, nullptr);
        const int h = GetTextSize(wrapped, 1000, nullptr).cy;
        AddLabel(CRect(15, 60, 315, 60 + h), kStatsWhite)->AddText(wrapped, 0, 0);
        y = h + 67;
    }

    // Costs of zero are left out of the list. With neither cost present the line still appears,
    // holding just its heading.
    std::vector<CString> cost;
    if (t->m_iProductionCost > 0) cost.push_back(UnitTemplateDescriptionWindow2Formatted(2476, L"%d Production", t->m_iProductionCost));
    if (t->m_fIronCost > 0.0f) cost.push_back(UnitTemplateDescriptionWindow2Formatted(2477, L"%0.1f Iron", static_cast<double>(t->m_fIronCost)));
    AddLine(Template2Text(360, L"Cost:") + L" " + Join(cost, L", "), y);

    // Two lists feed one line: ordinary consumption is shown per turn, active consumption per
    // move. Amounts of zero or less are skipped.
    std::vector<CString> upkeep;
    for (const auto& [good, amount] : t->GetConsumptionList())
        if (amount > 0.0f) upkeep.push_back(UnitTemplateDescriptionWindow2Formatted(2480, L"%0.1f %s/turn", static_cast<double>(amount), good.GetString()));
    for (const auto& [good, amount] : t->GetActiveConsumptionList())
        if (amount > 0.0f) upkeep.push_back(UnitTemplateDescriptionWindow2Formatted(2481, L"%0.1f %s/move", static_cast<double>(amount), good.GetString()));
    AddLine(Template2Text(1692, L"Maintenance:") + L" " + Join(upkeep, L", "), y);

    if (!t->GetPreReqs().empty()) AddLine(Template2Text(1904, L"Building Prerequisites:") + L" " + Join(t->GetPreReqs(), L", "), y);

    CString view = Template2Text(1882, L"View Range:") + L" " + FormatString(L"%0.1f", static_cast<double>(t->m_fView));
    // Collects the tags to report, the unitset's defaults first and then the template's special
    // ones not yet listed, so a tag found in both is shown once. Just the names are gathered here;
    // the range itself is asked of the template below.
    std::vector<CString> tags;
    if (m_pUnitset)
        for (const CViewRange& v : m_pUnitset->GetUnitDefaultViewRanges()) tags.push_back(v.m_strTag);
    for (const CViewRange& v : t->GetSpecialViewRanges())
        if (std::find(tags.begin(), tags.end(), v.m_strTag) == tags.end()) tags.push_back(v.m_strTag);
    if (!tags.empty()) {
        view += L". ";
        for (const CString& tag : tags) {
            const float range = t->GetViewRangeForTag(tag, true);
            // A range of exactly zero is worded as being unable to see the tag instead of being
            // printed as 0.
            view += range == 0.0f ? UnitTemplateDescriptionWindow2Formatted(2482, L"Cannot see %s. ", tag.GetString())
                                  : FormatString(L"%s: %1.0f. ", tag.GetString(), static_cast<double>(range));
        }
    }
    AddLine(view, y);
    AddLine(FormatString(L"%s %1.0f", Template2Text(1822, L"Movement Rate:").GetString(),
                         static_cast<double>(t->GetMovementRates().GetRateFactor())),
            y);
    if (t->m_bHasMovementLimit)
        AddLine(FormatString(L"%s %1.0f", Template2Text(1827, L"Movement Limit:").GetString(),
                             static_cast<double>(t->m_fMovementLimit)),
                y);
    if (t->m_fSpaceLifespan > 0.0f)
        AddLine(UnitTemplateDescriptionWindow2Formatted(2483, L"Lifespan Duration: %0.1f Turns", static_cast<double>(t->m_fSpaceLifespan)), y);
    // Either condition alone is enough for this line, so a unit that self-destructs gets it
    // whatever its landing flag says.
    if (t->m_bSelfDestructsOnAttack || !t->m_bUnitCanLandAfterLaunch)
        AddLine(Template2Text(2485, L"Cannot Land After Launch"), y, 12);
    if (!t->m_bUnitMovementCanInvolveWaypoints) AddLine(Template2Text(2486, L"No Movement Waypoints Allowed"), y, 12);
    AddLine(FormatString(L"%s %d", Template2Text(1895, L"HP:").GetString(), t->m_iMaxHP), y);
    if (t->m_bSelfDestructsOnAttack) {
        CString line = Template2Text(1910, L"Self Destructs On Attack");
        if (t->m_fSelfDestructBlastRadius > 0.0f)
            line += L", " + UnitTemplateDescriptionWindow2Formatted(2487, L"Blast Radius: %1.0f", static_cast<double>(t->m_fSelfDestructBlastRadius));
        AddLine(line, y);
    }
    // Units that are not land units have a single alternative defence value, which fits on the
    // line. Land units have one per terrain, so theirs go into a tooltip marked by the info icon.
    if (!t->IsLandUnit()) {
        AddLine(Template2Text(2491, L"Terrain Defense Modifiers") + L"   " + Template2Text(1609, L"Landed/Docked") + L" " +
                    FormatValueChange(t->m_fDefenseBase, t->m_fDefenseLOD),
                y);
    } else {
        const CString text = Template2Text(2491, L"Terrain Defense Modifiers") + L"  (" +
                             UnitTemplateDescriptionWindow2Formatted(343, L"Combat Type: %s", t->GetCombatUnitTypeName().GetString()) + L")";
        CBCStatic2* line = AddLine(text, y);
        const int width = GetTextWidth(text, nullptr);
        // AddLine sized the label for the text alone, so it is widened to make room for the icon;
        // the flags keep its position and stacking order. For a text 200 wide and an icon 12 wide,
        // the label becomes 247 and the icon spans 215 to 227.
        line->SetWindowPos(nullptr, 0, 0, width + 25 + 10 + m_bmpInfo.GetWidth(), 16, SWP_NOMOVE | SWP_NOZORDER);
        line->AddImage(&m_bmpInfo, 5 + width + 10, 2, kMagenta, FALSE);
        line->SetTooltipText(DefenceModifiers(*t));
    }

    AddCombatValueSection(y);

    // This test repeats the three conditions inside, so the heading does not appear without an
    // entry. A new ability has to be added in both places.
    if (t->m_bCanBuildAirfields || t->m_iMySizeInContainer != 1 || t->m_iNumberOfUnits > 0) {
        AddLine(Template2Text(1831, L"Special Abilities:"), y);
        if (t->m_bCanBuildAirfields)
            AddLine(UnitTemplateDescriptionWindow2Formatted(2488, L"Can Build Airfields, %0.1f Turns", static_cast<double>(t->m_fTimeToBuildAirfield)),
                    y, 19);
        if (t->m_iMySizeInContainer != 1)
            AddLine(UnitTemplateDescriptionWindow2Formatted(2490, L"My Size in containers: %d", t->m_iMySizeInContainer), y, 19);
        if (t->m_iNumberOfUnits > 0)
            AddLine(UnitTemplateDescriptionWindow2Formatted(2489, L"Number of units I can contain: %d", t->m_iNumberOfUnits), y, 19);
    }
    if (m_pUnitset) {
        // Upgrades are stored on the older template, so its predecessors are found by scanning the
        // unitset for templates whose upgrade, under the current unitsubset, names this one.
        // Button ids count up from kFirstLink, the range OnCommand recognises.
        UINT id = kFirstLink;
        for (const auto& other : m_pUnitset->GetUnitTemplates()) {
            if (other->GetUpgradeTemplateName(m_strUnitsubset) != t->GetInternalName()) continue;
            AddButton(Template2Text(1899, L"Upgrades From: ") + other->GetInternalName(), CRect(14, y, 315, y + 20), id++,
                      kStatsWhite);
            y += 20;
        }
    }
    SetContentSize(100, y + 15);
}

// Draws the heading, a rule, one row per opponent, the city row and a closing rule. The row
// counter runs on into the city row so the colours keep alternating; the final step of 17 is the
// rule plus a 16-pixel gap.
void CUnitTemplateDescriptionWindow2::AddCombatValueSection(int& y) {
    AddLabel(CRect(15, y, 315, y + 16), kStatsWhite)->AddText(Template2Text(2484, L"Combat Value Against:"), 5, 2);
    y += 16;
    AddLabel(CRect(15, y, 315, y + 1), kStatsRule);
    y += 1;
    int row = 0;
    for (const CUnitTemplate* opponent : CombatValueOpponents()) AddCombatValueRow(*opponent, y, row);
    AddCityCombatRow(y, row);
    AddLabel(CRect(15, y, 315, y + 1), kStatsRule);
    y += 17;
}

// Fills a fixed 40-pixel row: grade square at the left, picture centred on x 40, name from 67 and
// figures from 175. Wrapping the name at 100 ends it by 167, clear of the figures.
void CUnitTemplateDescriptionWindow2::AddCombatValueRow(const CUnitTemplate& opponent, int& y, int& row) {
    const CUnitTemplate* t = m_pTemplate;
    CBCStatic2* label = AddLabel(CRect(15, y, 315, y + 40), StatsRowColour(row));
    if (CMaskedBitmap* picture = PictureOf(&opponent); picture && picture->GetWidth() > 0)
        label->AddImage(picture, 40 - picture->GetCenterX(), 20 - picture->GetCenterY(), kMagenta, FALSE);
    const CString name = WordWrapText(opponent.GetInternalName(), 100, nullptr);
    label->AddText(name, 67, 20 - GetTextSize(name, 1000, nullptr).cy / 2);

    std::vector<CString> lines;
    // The view range is mentioned just where it differs from the template's general one, which the
    // page has already given. Zero greys the row.
    const float view = t->GetViewRangeFor(&opponent);
    if (view != t->m_fView) {
        if (view != 0.0f) {
            lines.push_back(UnitTemplateDescriptionWindow2Formatted(2501, L"View Range: %1.0f", static_cast<double>(view)));
        } else {
            lines.push_back(Template2Text(2502, L"Can't See"));
            label->m_crText = RGB(130, 130, 130);
        }
    }
    // Computed for self-destructing air units too, although they show no effectiveness figure,
    // because the attack range line below depends on it.
    const float a = CAIQuickCombat::EstimateAttrition(t, &opponent, 1.0f);
    if (t->IsAirUnit() && t->m_bSelfDestructsOnAttack) {
        const CAttackVs* attack = t->GetAttackVsTarget(12, &opponent, false);
        if (attack && attack->m_iDamage >= 1) {
            const float defence = opponent.GetDefaultTerrainDefense();
            // Attack strength over defence, capped at 1: 1.5 against 2 shows 75%, 3 against 2
            // shows 100%. A defence of zero counts as a certain hit, which also avoids the
            // division.
            float toHit = defence > 0.0f ? std::min(1.0f, attack->m_fToHit / defence) : 1.0f;
            if (attack->m_bAlwaysHits) toHit = 1.0f;
            lines.push_back(UnitTemplateDescriptionWindow2Formatted(2509, L"To-Hit: %1.0f%%", static_cast<double>(toHit * 100.0f)));
            lines.push_back(UnitTemplateDescriptionWindow2Formatted(2508, L"Damage: %d HP", attack->m_iDamage));
        }
    } else if (a > 0.0f) {
        // The cast cuts off the fraction, while the square is chosen from the full value: 0.456
        // prints as 45% and gets the yellow square.
        lines.push_back(UnitTemplateDescriptionWindow2Formatted(2492, L"Cost Effectiveness: %d%%", static_cast<int>(a * 100.0f)));
        label->AddImage(GetGradeSquare(a), 5, 15, kMagenta, FALSE);
    }
    const float range = t->GetAttackRangeVs(&opponent);
    if (a > 0.0f && range > 0.0f) lines.push_back(UnitTemplateDescriptionWindow2Formatted(2493, L"Attack Range: %d", static_cast<int>(range)));
    if (!lines.empty()) {
        const CString block = Join(lines, L"\n");
        CTextDesc* text = label->AddText(block, 175, 20 - GetTextSize(block, 1000, nullptr).cy / 2);
        // The label's text colour doubles as the mark left by the view check above, and carries
        // the grey over to the figures.
        if (label->m_crText == RGB(130, 130, 130)) text->m_crColor = RGB(130, 130, 130);
    }
    y += 40;
    ++row;
}

// Gathers the text before creating the label, since this row, unlike the opponents' rows, grows
// with its content.
void CUnitTemplateDescriptionWindow2::AddCityCombatRow(int& y, int& row) {
    const CUnitTemplate* t = m_pTemplate;
    const bool missile = t->m_bSelfDestructsOnAttack;
    std::vector<CString> lines;
    if (t->m_bCanCaptureCities) lines.push_back(Template2Text(2494, L"Can Capture Cities"));
    if (t->GetCityAttackRange() > 0.0f)
        lines.push_back(UnitTemplateDescriptionWindow2Formatted(2493, L"Attack Range: %d", static_cast<int>(t->GetCityAttackRange())));
    if (t->DestroysBuildings()) {
        // The same stored value is read in two ways: 0.35 is a 35% chance for a unit that
        // self-destructs, and 0.35 hits per turn for others. The population and production lines
        // below follow this too.
        const CString chance =
            missile ? UnitTemplateDescriptionWindow2Formatted(2504, L"Can Destroy Buildings: %1.0f%% Chance", static_cast<double>(t->m_fBuildingsToHit * 100.0f))
                    : UnitTemplateDescriptionWindow2Formatted(2495, L"Can Destroy Buildings: %0.2f hits/turn", static_cast<double>(t->m_fBuildingsToHit));
        lines.push_back(chance + L"   " + UnitTemplateDescriptionWindow2Formatted(2505, L"Buildings Destroyed: %d", t->m_iDestroyBuildingsDamage));
    }
    if (t->m_fPopulationToHit > 0.0f) {
        CString line = missile ? UnitTemplateDescriptionWindow2Formatted(2503, L"Population Hit: %1.0f%% Chance", static_cast<double>(t->m_fPopulationToHit * 100.0f))
                               : UnitTemplateDescriptionWindow2Formatted(2497, L"Population Hits: %0.2f hits/turn", static_cast<double>(t->m_fPopulationToHit));
        // Deaths and refugees are appended to the population line, so they appear just when the
        // population can be hit at all.
        if (t->m_fPopulationDeaths > 0.0f)
            line += L"   " + UnitTemplateDescriptionWindow2Formatted(2500, L"%0.2f Civilian Deaths", static_cast<double>(t->m_fPopulationDeaths));
        if (t->GetDamageToPopulation() != 0.0f)
            line += L"   " + UnitTemplateDescriptionWindow2Formatted(2496, L"%0.2f Refugees Created", static_cast<double>(t->GetDamageToPopulation()));
        lines.push_back(line);
    }
    if (t->m_iDamageToItemsInProductionDamage > 0) {
        const double chance = t->m_fDamageToItemsInProductionToHit01;
        lines.push_back((missile ? UnitTemplateDescriptionWindow2Formatted(2506, L"In-Production: %1.0f%% Chance", chance * 100.0)
                                 : UnitTemplateDescriptionWindow2Formatted(2498, L"In-Production: %0.2f hits/turn", chance)) +
                        L"   " + UnitTemplateDescriptionWindow2Formatted(2507, L"%d Production Destroyed", t->m_iDamageToItemsInProductionDamage));
    }
    const CString block = Join(lines, L"\n");
    const int textHeight = block.IsEmpty() ? 0 : GetTextSize(block, 1000, nullptr).cy;
    // At least as tall as an opponent's row, otherwise the text plus 4 pixels above and below:
    // text 70 high gives a row of 78.
    const int height = std::max(40, textHeight + 8);
    CBCStatic2* label = AddLabel(CRect(15, y, 315, y + height), StatsRowColour(row));
    CMaskedBitmap* city = g_pAppImages ? g_pAppImages->GetCityImage(5, 0) : nullptr;
    // Used when the application images are not available or hold no picture for this city.
    if (!city) city = InGamePicture(L"Data\\Images\\City-Med-2-Gray.bmp");
    if (city && city->GetWidth() > 0)
        label->AddImage(city, 40 - city->GetCenterX(), 20 - city->GetCenterY(), kMagenta, FALSE);
    // Repeats the conditions of the lines above except city capture. Those longer lines start at x
    // 100 for more room, while a row with capture alone keeps to the opponents' column at 175.
    const bool strikes = t->GetCityAttackRange() > 0.0f || t->DestroysBuildings() || t->m_fPopulationToHit > 0.0f ||
                         t->m_iDamageToItemsInProductionDamage > 0;
    // The square here is a plain yes, without grading: green if the unit can strike or capture a
    // city, otherwise absent.
    if (strikes || t->m_bCanCaptureCities) label->AddImage(InGamePicture(L"Data\\Images\\SquareGreen.bmp"), 5, 15, kMagenta, FALSE);
    if (!block.IsEmpty()) label->AddText(block, strikes ? 100 : 175, (height - textHeight) / 2);
    y += height;
    ++row;
}

// Handles the rebuild command and the link range, both ends included. Other commands, among them
// 8078 from the template button at the top of the page, go on to the base class.
BOOL CUnitTemplateDescriptionWindow2::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kBuildPage) {
        BuildPage();
        return TRUE;
    }
    if (id >= kFirstLink && id <= kLastLink) return TRUE;  // the links do nothing here
    return CStatisticsPage::OnCommand(wParam, lParam);
}
