/*
 * Lays out a page of figures for one unit template, with a second template beside it when there is
 * one to compare. The setters and commands change m_pTemplate, m_pCompare or m_bUpgradeCompare,
 * and BuildPage then clears the page and builds it anew from these. After the fixed header the
 * section builders run from top to bottom, handing on y by reference as the next free line, while
 * m_nRow picks the row colours. Table cells are right-aligned at three edges: 175 for the unit,
 * 230 for the compared one and 285 for the change. The combat value rows at the end rest on
 * estimates from CAIQuickCombat instead of plain template fields.
 */
#include "ui/rules/UnitTemplateDescriptionWindow.h"

#include <algorithm>

#include "ai/AIQuickCombat.h"
#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "core/ValueChange.h"
#include "mapview/images/AppImages.h"
#include "rules/CombatUnitType.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "toolkit/BCStatic2.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/UnitListDialog.h"

namespace {

CString TemplateText(int id, const wchar_t* english) { return GetLanguageText(id, english); }

template <class... Args>
CString Formatted(int id, const wchar_t* english, const Args&... args) {
    // The text from the language table is itself the format string, so a translation must keep the
    // conversions of the English text in the same order and of the same types.
    return FormatString(TemplateText(id, english).GetString(), args...);
}

CString Number(const wchar_t* format, double value) { return FormatString(format, value); }

// The yes and no pictures of flag cells.
CMaskedBitmap* YesPicture() { return InGamePicture(L"Data\\Skins\\Default\\Check1.bmp"); }
CMaskedBitmap* NoPicture() { return InGamePicture(L"Data\\Skins\\Default\\Check2.bmp"); }

// Runs from red to green in the order of the bands of GetColorBoxBand. The constructor reads one
// entry for each element of m_ColorBoxes, so that array must not grow beyond 16 without new
// entries here.
const wchar_t* const kColorBoxFiles[16] = {
    L"Data\\Images\\ColorBox-255-0-0.bmp",   L"Data\\Images\\ColorBox-255-40-0.bmp",
    L"Data\\Images\\ColorBox-255-70-0.bmp",  L"Data\\Images\\ColorBox-255-100-0.bmp",
    L"Data\\Images\\ColorBox-255-130-0.bmp", L"Data\\Images\\ColorBox-255-160-0.bmp",
    L"Data\\Images\\ColorBox-255-190-0.bmp", L"Data\\Images\\ColorBox-255-220-0.bmp",
    L"Data\\Images\\ColorBox-255-255-0.bmp", L"Data\\Images\\ColorBox-220-255-0.bmp",
    L"Data\\Images\\ColorBox-190-255-0.bmp", L"Data\\Images\\ColorBox-160-255-0.bmp",
    L"Data\\Images\\ColorBox-130-255-0.bmp", L"Data\\Images\\ColorBox-100-255-0.bmp",
    L"Data\\Images\\ColorBox-0-255-0.bmp",   L"Data\\Images\\ColorBox-0-230-0.bmp",
};

// Null stands both for no template and for no attack on that combat type; callers treat the two
// alike, as damage, range and to-hit of 0.
const CAttackVs* AttackOn(const CUnitTemplate* t, int typeId) { return t ? t->FindAttackVs(typeId) : nullptr; }

float Fort(const CUnitTemplate& t) {
    const CUnitset* set = t.GetUnitset();
    const CCombatUnitType* type = set ? set->FindCombatUnitTypeById(t.GetCombatTypeId()) : nullptr;
    // -1 marks a unit without a known combat type; AddDefenseAndMore turns a negative factor into
    // a dash.
    return type ? type->GetFort() : -1.0f;
}

CString ToHitText(const CAttackVs* a) {
    // Tested before the zero check, so a unit that always hits is shown as such even if its
    // m_fToHit is 0.
    if (a && a->m_bAlwaysHits) return TemplateText(1913, L"AlwaysHits");
    if (!a || a->m_fToHit == 0.0f) return L"-";
    return Formatted(1914, L"%0.1f to-hit", static_cast<double>(a->m_fToHit));
}

// Just 1 and 2 have names; other values, 0 among them, appear as plain numbers.
CString SubTargetingText(int value) {
    if (value == 1) return TemplateText(920, L"Random");
    if (value == 2) return TemplateText(1807, L"Targeted");
    return FormatString(L"%d", value);
}

CString CityFigure(float toHit, double value, bool shown, const wchar_t* format) {
    if (!shown) return L"-";
    // The format must take two doubles, the first as a percentage: toHit 0.25 and value 1.5 with
    // "%1.0f%% / %0.1f" give "25% / 1.5".
    return FormatString(format, static_cast<double>(toHit * 100.0f), value);
}

}  // namespace

CUnitTemplateDescriptionWindow::CUnitTemplateDescriptionWindow() {
    // The pictures are loaded once and kept as members, because each rebuild of the page hands
    // their addresses to new rows.
    m_bmpDelta.LoadImageFile(L"Data\\Images\\Delta.bmp", kMagenta, FALSE);
    m_bmpBlankTemplate.LoadImageFile(L"Data\\Skins\\Default\\Blank64x48.bmp", kMagenta, FALSE);
    for (size_t i = 0; i < m_ColorBoxes.size(); ++i) m_ColorBoxes[i].LoadImageFile(kColorBoxFiles[i], kMagenta, FALSE);
}

CUnitTemplateDescriptionWindow::~CUnitTemplateDescriptionWindow() = default;

// Each bound is the inclusive upper end of its band, and the first that fits wins, so the bounds
// must stay in ascending order. For example 0.15 gives band 0, 0.16 gives 1, 0.50 gives 8 (the
// yellow box), and anything above 0.85 gives 15.
int CUnitTemplateDescriptionWindow::GetColorBoxBand(float x) {
    static const float bounds[15] = {0.15f, 0.19f, 0.23f, 0.27f, 0.32f, 0.37f, 0.42f, 0.47f,
                                     0.53f, 0.59f, 0.65f, 0.70f, 0.75f, 0.80f, 0.85f};
    for (int i = 0; i < 15; ++i)
        if (x <= bounds[i]) return i;
    return 15;
}

// The bitmap stays a member of the window. Bands run from 0 to 15, so m_ColorBoxes needs at least
// 16 elements.
CMaskedBitmap* CUnitTemplateDescriptionWindow::GetColorBox(float x) { return &m_ColorBoxes[GetColorBoxBand(x)]; }

// Drops the former compare unit; with upgradeCompare set, BuildPage puts the unit's upgrade target
// in its place. m_pUnitset and m_strUnitsubset have to be set before the call, since the build
// reads them. The template is held by plain pointer and must outlive its use here. Null leaves the
// page without content.
void CUnitTemplateDescriptionWindow::SetUnitTemplate(const CUnitTemplate* unitTemplate, bool upgradeCompare) {
    m_pTemplate = unitTemplate;
    m_pCompare = nullptr;
    m_bUpgradeCompare = upgradeCompare;
    BuildPage();
}

void CUnitTemplateDescriptionWindow::SetUnitTemplatePair(const CUnitTemplate* unitTemplate,
                                                         const CUnitTemplate* compare) {
    // m_bUpgradeCompare keeps its value here. While it is on, BuildPage replaces the given compare
    // unit by the upgrade target if the unit has one.
    m_pTemplate = unitTemplate;
    m_pCompare = compare;
    BuildPage();
}

// ---- Building ---------------------------------------------------------------

void CUnitTemplateDescriptionWindow::BuildPage() {
    // The old children go first, then the link ids restart at kFirstLink, so the ids do not climb
    // from one build to the next.
    ClearPage();
    m_nNextLink = kFirstLink;
    if (!m_pTemplate) return;
    // The upgrade target takes precedence over a compare unit chosen by hand, and is looked up
    // afresh at each build. A target name the unit set does not know leaves no comparison, while a
    // unit without a target keeps the present m_pCompare.
    if (m_bUpgradeCompare) {
        const CString target = m_pTemplate->GetUpgradeTemplateName(m_strUnitsubset);
        if (!target.IsEmpty()) m_pCompare = m_pUnitset ? m_pUnitset->FindUnitTemplate(target) : nullptr;
    }
    AddHeader();
    int y = 70;
    const CString notes = m_pTemplate->GetNotesText();
    if (!notes.IsEmpty()) {
        // The notes are wrapped to the label's width first and then measured, as the height
        // depends on the line breaks. A text 32 high fills 70 to 102 and puts the next y at 109, a
        // gap of 7.
        const CString wrapped = WordWrapText(notes, 295, nullptr);
        const int h = GetTextSize(wrapped, 1000, nullptr).cy;
        CBCStatic2* label = AddLabel(CRect(15, 70, 315, 70 + h), kStatsWhite);
        label->AddText(wrapped, 0, 0);
        y = h + 77;
    }
    AddUpgradeLinks(y);
    AddIdentityRows(y);
    AddCostSections(y);
    AddViewAndMovement(y);
    AddAttack(y);
    AddDefenseAndMore(y);
    AddRule(y);
    y += 16;
    AddCombatValueSection(y);
    // Has to come last: y is the full height of the page only after each builder has moved it on.
    SetContentSize(100, y + 15);
}

void CUnitTemplateDescriptionWindow::AddHeader() {
    // The header uses fixed coordinates that end at y = 63, above the 70 where BuildPage starts
    // its running y. m_pCompare may be null, which is why its button is given a blank picture and
    // the "( None )" text.
    AddTemplateButton(m_pTemplate, CRect(5, 15, 165, 63), kChooseUnit, nullptr, CString());
    CBCStatic2* compareTo = AddLabel(CRect(172, 2, 240, 16), kStatsWhite);
    compareTo->AddText(TemplateText(1898, L"Compare To:"), 5, 0);
    CBCButton* toggle = AddButton(TemplateText(1591, L"Upgrade"), CRect(240, 2, 320, 16), kToggleUpgradeCompare, kStatsWhite);
    toggle->m_nCaptionX = 18;
    toggle->AddImage(m_bUpgradeCompare ? YesPicture() : NoPicture(), 4, 2, kMagenta, FALSE);
    AddTemplateButton(m_pCompare, CRect(165, 15, 325, 63), kChooseCompareUnit, &m_bmpBlankTemplate,
                      TemplateText(366, L"( None )"));
}

void CUnitTemplateDescriptionWindow::AddUpgradeLinks(int& y) {
    if (!m_pUnitset) return;
    const CString& name = m_pTemplate->GetInternalName();
    // A template knows its upgrade target but not what upgrades to it, so the whole set is
    // searched for templates whose target, within the same unit subset, is this unit's internal
    // name. There can be several, or none.
    for (const auto& t : m_pUnitset->GetUnitTemplates()) {
        if (t->GetUpgradeTemplateName(m_strUnitsubset) != name) continue;
        CBCButton* link = AddButton(TemplateText(1899, L"Upgrades From: ") + t->GetInternalName(), CRect(14, y, 315, y + 20),
                                    m_nNextLink++, kStatsWhite);
        // The id merely numbers the links on the page; OnUnitLink finds the unit by the name kept
        // here. Ids must not pass kLastLink, or OnCommand no longer takes them for links.
        link->m_strName = t->GetInternalName();
        y += 20;
    }
    const CString target = m_pTemplate->GetUpgradeTemplateName(m_strUnitsubset);
    if (target.IsEmpty()) return;
    const double money = m_pTemplate->GetUpgradeProductionCost(CString());
    const double time = m_pTemplate->GetUpgradeTime(CString());
    CString caption;
    // Without resources the iron figure is left out, which takes a language entry of its own. Both
    // captions hold a line break, hence a button 35 high instead of 20.
    if (AreResourcesOn())
        caption = Formatted(1900, L"Upgrades To: %s\n    %1.1f Money, %1.1f Iron, %0.1f Time", target.GetString(), money,
                            static_cast<double>(m_pTemplate->GetUpgradeIronCost(CString())), time);
    else
        caption = Formatted(2194, L"Upgrades To: %s\n    %1.1f Money, %0.1f Time", target.GetString(), money, time);
    CBCButton* link = AddButton(caption, CRect(14, y, 315, y + 35), m_nNextLink++, kStatsWhite);
    link->m_strName = target;
    y += 35;
}

void CUnitTemplateDescriptionWindow::AddIdentityRows(int& y) {
    AddRule(y);
    m_nRow = 0;
    CString tags;
    for (const CUnitTag& tag : m_pTemplate->GetMyTags()) tags += (tags.IsEmpty() ? L"" : L", ") + tag.m_strTag;
    const CString lines[3] = {TemplateText(1787, L"Movement Type: ") + m_pTemplate->GetMovementUnitTypeName(),
                              TemplateText(1788, L"Combat Type: ") + m_pTemplate->GetCombatUnitTypeName(),
                              TemplateText(1901, L"Tags: ") + tags};
    for (const CString& line : lines) AddRow(line, y, 5);
    // Relies on AddRow having just appended the tags row to m_Children. If the tags were not the
    // last of the lines, the tooltip would land on another row.
    m_Children.back()->SetTooltipText(tags);
}

void CUnitTemplateDescriptionWindow::AddCostSections(int& y) {
    const CUnitTemplate* c = m_pCompare;
    const bool resources = AreResourcesOn();
    AddSection(TemplateText(360, L"Cost:"), y);
    {
        CBCStatic2* row = AddRow(TemplateText(968, L"Production"), y);
        // With no compare unit b is 0, and the texts made from it go nowhere: AddValues stops
        // after the first column when m_pCompare is null. The same holds for the zeros passed to
        // AddFigureRow further down.
        const int a = m_pTemplate->m_iProductionCost, b = c ? c->m_iProductionCost : 0;
        AddValues(row, FormatString(L"%d", a), FormatString(L"%d", b),
                  FormatValueChange(static_cast<float>(a), static_cast<float>(b)));
    }
    if (resources) AddFigureRow(TemplateText(2, L"Iron"), m_pTemplate->m_fIronCost, c ? c->m_fIronCost : 0.0f, L"%0.1f", y);

    if (resources) {
        AddSection(TemplateText(1692, L"Maintenance:"), y);
        // The rows follow the list of the shown unit; the compared one is merely asked for its
        // figure on those goods.
        for (const auto& [good, amount] : m_pTemplate->GetConsumptionList())
            AddFigureRow(FormatString(L"%s %s", good.GetString(), TemplateText(1446, L"Per Turn").GetString()), amount,
                         c ? c->GetConsumption(good) : 0.0f, L"%0.1f", y);
        // Unlike the per-turn goods above, those with an amount of 0 get no row.
        for (const auto& [good, amount] : m_pTemplate->GetActiveConsumptionList())
            if (amount != 0.0f)
                AddFigureRow(FormatString(L"%s %s", good.GetString(), TemplateText(2442, L"Per Move").GetString()), amount,
                             c ? c->GetConsumptionPerMove(good) : 0.0f, L"%0.1f", y);
    }

    AddSection(TemplateText(1904, L"Building Prerequisites:"), y);
    // Collects the prerequisites of both units without duplicates, the shown unit's first. If it
    // needs A and the other needs A and B, the rows are A with yes and yes, then B with no and yes
    // and the delta picture.
    std::vector<CString> names = m_pTemplate->GetPreReqs();
    if (c)
        for (const CString& name : c->GetPreReqs())
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    for (const CString& name : names) {
        m_nRow = 0;  // every prerequisite row has the even colour
        AddFlags(AddRow(name, y), m_pTemplate->HasPrerequisite(name), c && c->HasPrerequisite(name));
    }
    if (names.empty()) AddRow(TemplateText(58, L"( none )"), y);
}

void CUnitTemplateDescriptionWindow::AddViewAndMovement(int& y) {
    const CUnitTemplate* t = m_pTemplate;
    const CUnitTemplate* c = m_pCompare;
    AddSection(TemplateText(1882, L"View Range:"), y);
    AddFigureRow(TemplateText(351, L"(Default)"), t->m_fView, c ? c->m_fView : 0.0f, L"%0.1f", y);
    std::vector<CString> tags;
    // Keeps the first appearance of each tag, so a tag found in the set's defaults and in both
    // units' special ranges still makes one row. The rows thus start with the set's own tags.
    auto addTags = [&tags](const std::vector<CViewRange>& ranges) {
        for (const CViewRange& v : ranges)
            if (std::find(tags.begin(), tags.end(), v.m_strTag) == tags.end()) tags.push_back(v.m_strTag);
    };
    if (m_pUnitset) addTags(m_pUnitset->GetUnitDefaultViewRanges());
    addTags(t->GetSpecialViewRanges());
    if (c) addTags(c->GetSpecialViewRanges());
    for (const CString& tag : tags)
        AddFigureRow(tag, t->GetViewRangeForTag(tag, true), c ? c->GetViewRangeForTag(tag, true) : 0.0f, L"%0.1f", y);

    AddSection(TemplateText(1820, L"Movement:"), y);
    const float rate = t->GetMovementRates().GetRateFactor();
    const float compareRate = c ? c->GetMovementRates().GetRateFactor() : 0.0f;
    AddFigureRow(TemplateText(1622, L"Movement Rate"), rate, compareRate, L"%0.1f", y);
    // One land unit of the two is enough for the terrain rows; the other's cells then stay empty.
    const bool land = t->IsLandUnit() || (c && c->IsLandUnit());
    if (land) {
        AddRow(TemplateText(1905, L"Terrain Modifiers"), y);
        const std::pair<int, CString> kinds[] = {{3, TemplateText(790, L"Arctic")},   {4, TemplateText(791, L"Desert")},
                                                 {6, TemplateText(793, L"Forest")},   {11, TemplateText(2332, L"Swamp")},
                                                 {9, TemplateText(1089, L"Mountains")}, {7, TemplateText(1906, L"Road")}};
        for (const auto& [terrain, name] : kinds) {
            CBCStatic2* row = AddRow(name, y, 19);
            // A lambda cannot capture a structured binding before C++20, so the code is copied
            // into a plain variable first.
            const int kind = terrain;
            // Here a cell compares a unit with itself: its base rate against the rate on that
            // terrain. A rate of 4.0 with a factor of 0.5 is formatted as the change from 4.0 to
            // 2.0. The third column, meant for differences between the units, is left empty.
            auto change = [kind](const CUnitTemplate* u) {
                if (!u || !u->IsLandUnit()) return CString();
                const float r = u->GetMovementRates().GetRateFactor();
                return FormatValueChange(r, r * u->GetMovementRates().GetRate(kind));
            };
            AddValues(row, change(t), change(c), CString());
        }
    }
    if (t->m_bHasMovementLimit || (c && c->m_bHasMovementLimit)) {
        CBCStatic2* row = AddRow(TemplateText(1907, L"Movement Limit"), y);
        auto limit = [](const CUnitTemplate* u) {
            return !u || u->m_fMovementLimit == 0.0f ? CString(L"-") : Number(L"%0.1f", u->m_fMovementLimit);
        };
        // The row appears if either unit has a limit, but a change is worked out when both have
        // one, because "no limit" is not a number to compare with.
        const bool both = t->m_bHasMovementLimit && c && c->m_bHasMovementLimit;
        AddValues(row, limit(t), limit(c), both ? FormatValueChange(t->m_fMovementLimit, c->m_fMovementLimit) : CString());
    }
    if (t->m_fSpaceLifespan > 0.0f || (c && c->m_fSpaceLifespan > 0.0f)) {
        CBCStatic2* row = AddRow(TemplateText(2182, L"Lifespan Duration (Turns)"), y);
        auto life = [](const CUnitTemplate* u) {
            return !u || u->m_fSpaceLifespan <= 0.0f ? CString(L"-") : Number(L"%0.1f", u->m_fSpaceLifespan);
        };
        // The same rule as for the movement limit: a lifespan of 0 or less means none, shows as a
        // dash and takes part in no change.
        const bool both = t->m_fSpaceLifespan > 0.0f && c && c->m_fSpaceLifespan > 0.0f;
        AddValues(row, life(t), life(c), both ? FormatValueChange(t->m_fSpaceLifespan, c->m_fSpaceLifespan) : CString());
    }
    // Decides whether the row appears at all: units that land normally do not get it.
    // Self-destruction is enough to bring it up, yet the cells show m_bUnitCanLandAfterLaunch
    // itself.
    auto cannotLand = [](const CUnitTemplate* u) {
        return u && (u->m_bSelfDestructsOnAttack || !u->m_bUnitCanLandAfterLaunch);
    };
    if (cannotLand(t) || cannotLand(c))
        AddFlags(AddRow(TemplateText(1829, L"Can Land After Launch"), y), t->m_bUnitCanLandAfterLaunch,
                 c && c->m_bUnitCanLandAfterLaunch);
    // Waypoints are the normal case, so the row appears when at least one of the units may not use
    // them.
    if (!t->m_bUnitMovementCanInvolveWaypoints || (c && !c->m_bUnitMovementCanInvolveWaypoints))
        AddFlags(AddRow(TemplateText(1908, L"Movement Waypoints Allowed"), y), t->m_bUnitMovementCanInvolveWaypoints,
                 c && c->m_bUnitMovementCanInvolveWaypoints);
}

void CUnitTemplateDescriptionWindow::AddAttack(int& y) {
    const CUnitTemplate* t = m_pTemplate;
    const CUnitTemplate* c = m_pCompare;
    AddSection(TemplateText(1909, L"Attack:"), y);
    if (t->m_bSelfDestructsOnAttack || (c && c->m_bSelfDestructsOnAttack)) {
        AddFlags(AddRow(TemplateText(1910, L"Self Destructs On Attack"), y), t->m_bSelfDestructsOnAttack,
                 c && c->m_bSelfDestructsOnAttack);
        m_nRow = 1;
        CBCStatic2* row = AddRow(TemplateText(1911, L"Blast Radius"), y, 19);
        const float a = t->m_bSelfDestructsOnAttack ? t->m_fSelfDestructBlastRadius : 0.0f;
        const float b = c && c->m_bSelfDestructsOnAttack ? c->m_fSelfDestructBlastRadius : 0.0f;
        // A numeric change needs two radii above 0. If they differ and one of them is 0, the delta
        // picture takes its place: 2.0 against a unit that does not self-destruct shows the
        // picture, 2.0 against 3.0 the change, and equal radii neither.
        const bool differ = c && a != b;
        AddValues(row, t->m_bSelfDestructsOnAttack ? Number(L"%0.1f", a) : CString(),
                  c && c->m_bSelfDestructsOnAttack ? Number(L"%0.1f", b) : CString(),
                  differ && a > 0.0f && b > 0.0f ? FormatValueChange(a, b) : CString());
        if (differ && !(a > 0.0f && b > 0.0f)) AddDelta(row);
    }
    if (m_pUnitset) {
        for (const auto& type : m_pUnitset->GetCombatUnitTypes()) {
            const CAttackVs* a = AttackOn(t, type->GetId());
            const CAttackVs* b = AttackOn(c, type->GetId());
            const int damageA = a ? a->m_iDamage : 0, damageB = b ? b->m_iDamage : 0;
            const float rangeA = a ? a->m_fRange : 0.0f, rangeB = b ? b->m_fRange : 0.0f;
            // A damage of 1 or less on both sides is not worth a line, so the line starts at 2.
            // The range line needs a range above 0 on either side. The count of lines has to be
            // known before the row is made, since it sets the label's height: damage 5 without
            // range gives 2 lines, or 32.
            const bool damageLine = damageA > 1 || damageB > 1;
            const bool rangeLine = rangeA > 0.0f || rangeB > 0.0f;
            const int lines = 1 + (damageLine ? 1 : 0) + (rangeLine ? 1 : 0);
            CBCStatic2* row = AddRow(TemplateText(1912, L"vs ") + type->GetName(), y, 12, 16 * lines);
            y += 16 * (lines - 1);
            // If either side always hits, its m_fToHit says nothing about the real chance, so the
            // change column stays empty.
            const bool always = (a && a->m_bAlwaysHits) || (b && b->m_bAlwaysHits);
            const float hitA = a ? a->m_fToHit : 0.0f, hitB = b ? b->m_fToHit : 0.0f;
            AddValues(row, ToHitText(a), ToHitText(b), !always && hitA != hitB ? FormatValueChange(hitA, hitB) : CString());
            // The second line of the row. Range moves up to 18 when there is no damage line and
            // stands at 34 when there is one.
            int lineY = 18;
            if (damageLine) {
                AddValues(row, Formatted(1915, L"%d damage", damageA), Formatted(1915, L"%d damage", damageB),
                          damageA != damageB ? FormatIntValueChange(damageA, damageB) : CString(), lineY);
                lineY += 16;
            }
            if (rangeLine) {
                CString main, compare;
                // A range above 0 proves that its pointer is not null, as a missing attack counts
                // as range 0; that is why a and b are used here without a check. The compared text
                // takes a shorter form without "range:" for its narrower column.
                if (rangeA > 0.0f)
                    main = a->m_bSRange ? Formatted(1916, L"range: Unit+%1.0f", static_cast<double>(rangeA))
                                        : Formatted(1917, L"range: %1.0f", static_cast<double>(rangeA));
                if (rangeB > 0.0f)
                    compare = b->m_bSRange ? Formatted(1805, L"Unit+%1.0f", static_cast<double>(rangeB))
                                           : Number(L"%1.0f", rangeB);
                AddValues(row, main, compare, rangeA != rangeB ? FormatValueChange(rangeA, rangeB) : CString(), lineY);
            }
        }
    }
    AddRow(TemplateText(1918, L"vs City"), y);
    {
        CBCStatic2* row = AddRow(TemplateText(1919, L"SubTargeting"), y, 19);
        AddValues(row, SubTargetingText(t->m_iSubTargeting), c ? SubTargetingText(c->m_iSubTargeting) : CString(),
                  CString());
        // The targeting modes are codes, not amounts, so a difference is marked with the delta
        // picture instead of a change.
        if (c && c->m_iSubTargeting != t->m_iSubTargeting) AddDelta(row);
    }
    // Builds one row against cities: figure returns a unit's cell text, value the number for the
    // change column. Both are called with a non-null unit. Rows that pass change as false have
    // value never called, so their lambda returning 0 is a mere filler.
    auto cityRow = [&](const CString& label, const CString& tooltip, auto figure, auto value, bool change) {
        CBCStatic2* row = AddRow(label, y, 19);
        if (!tooltip.IsEmpty()) row->SetTooltipText(tooltip);
        AddValues(row, figure(t), c ? figure(c) : CString(),
                  change && c ? FormatValueChange(value(t), value(c)) : CString());
    };
    cityRow(
        TemplateText(1920, L"Kill Population"), TemplateText(1921, L"Hits Per Turn / Population Killed"),
        [](const CUnitTemplate* u) {
            return CityFigure(u->m_fPopulationToHit, u->m_fPopulationDeaths, u->m_fPopulationDeaths != 0.0f,
                              L"%1.0f%% / %0.1f");
        },
        [](const CUnitTemplate* u) { return u->m_fPopulationDeaths; }, true);
    // Shares the population to-hit with the row above; just the amount differs.
    cityRow(
        TemplateText(2175, L"Refugees"), CString(),
        [](const CUnitTemplate* u) {
            return CityFigure(u->m_fPopulationToHit, u->GetDamageToPopulation(), u->GetDamageToPopulation() != 0.0f,
                              L"%1.0f%% / %0.1f");
        },
        [](const CUnitTemplate* u) { return u->GetDamageToPopulation(); }, true);
    cityRow(
        TemplateText(1922, L"Destroy Buildings"), TemplateText(1923, L"Hits Per Turn / Improvements Destroyed"),
        [](const CUnitTemplate* u) {
            // The amount is an int printed with %d, so CityFigure, which passes a double on, does
            // not fit here.
            if (u->m_iDestroyBuildingsDamage == 0) return CString(L"-");
            return FormatString(L"%1.0f%% / %d", static_cast<double>(u->m_fBuildingsToHit * 100.0f),
                                u->m_iDestroyBuildingsDamage);
        },
        [](const CUnitTemplate*) { return 0.0f; }, false);
    cityRow(
        TemplateText(1924, L"Damage Production"), TemplateText(1925, L"Hits Per Turn / Production Destroyed"),
        [](const CUnitTemplate* u) {
            // There is no dash case in this row: a damage of 0 is printed as 0.
            return FormatString(L"%1.0f%% / %d", static_cast<double>(u->m_fDamageToItemsInProductionToHit01 * 100.0f),
                                u->m_iDamageToItemsInProductionDamage);
        },
        [](const CUnitTemplate*) { return 0.0f; }, false);
}

void CUnitTemplateDescriptionWindow::AddDefenseAndMore(int& y) {
    const CUnitTemplate* t = m_pTemplate;
    const CUnitTemplate* c = m_pCompare;
    AddSection(TemplateText(1864, L"Defense:"), y);
    AddFigureRow(TemplateText(1926, L"Normal Value (when moving)"), t->m_fDefenseBase, c ? c->m_fDefenseBase : 0.0f, L"%0.1f",
                 y);
    // The two conditions do not exclude each other: a land unit compared with an aircraft gets the
    // landed/docked row and the terrain rows as well.
    if (!t->IsLandUnit() || (c && !c->IsLandUnit()))
        AddFigureRow(TemplateText(1609, L"Landed/Docked"), t->m_fDefenseLOD, c ? c->m_fDefenseLOD : 0.0f, L"%0.1f", y);
    if (t->IsLandUnit() || (c && c->IsLandUnit())) {
        AddRow(TemplateText(1927, L"Terrain Modifiers (when stationary)"), y);
        const std::pair<int, CString> kinds[] = {{3, TemplateText(790, L"Arctic")},    {4, TemplateText(791, L"Desert")},
                                                 {6, TemplateText(793, L"Forest")},    {9, TemplateText(1089, L"Mountains")},
                                                 {11, TemplateText(2332, L"Swamp")},   {8, TemplateText(772, L"City")}};
        for (const auto& [terrain, name] : kinds) {
            const int kind = terrain;
            // As in the movement rows, a cell compares the unit with itself: the moving defense
            // against the one on this terrain. GetDefenseOnTerrain gives a finished value, not a
            // factor, so nothing is multiplied here.
            auto change = [kind](const CUnitTemplate* u) {
                return u ? FormatValueChange(u->m_fDefenseBase, u->GetDefenseOnTerrain(kind)) : CString();
            };
            AddValues(AddRow(name, y, 19), change(t), change(c), CString());
        }
        // Without a combat type there is no fortification factor to show.
        auto fort = [](const CUnitTemplate* u) {
            if (!u) return CString();
            const float f = Fort(*u);
            return f < 0.0f ? CString(L"-") : FormatValueChange(u->m_fDefenseBase, u->m_fDefenseBase * f);
        };
        AddValues(AddRow(TemplateText(1928, L"Fortification"), y, 19), fort(t), fort(c), CString());
        // Entrenchment is added to the base while fortification multiplies it. With a base of 4.0,
        // a fortification factor of 1.5 and an entrenched defense of 2.0 both end at 6.0.
        auto entrenched = [](const CUnitTemplate* u) {
            return u ? FormatValueChange(u->m_fDefenseBase, u->m_fDefenseBase + u->GetEntrenchedDefense()) : CString();
        };
        AddValues(AddRow(TemplateText(1502, L"Entrenched"), y, 19), entrenched(t), entrenched(c), CString());
    }

    AddRule(y);
    // No section heading precedes the HP row, so the row colours are restarted by hand.
    m_nRow = 0;
    {
        CBCStatic2* row = AddRow(TemplateText(1605, L"HP"), y);
        const int a = t->m_iMaxHP, b = c ? c->m_iMaxHP : 0;
        AddValues(row, FormatString(L"%d", a), FormatString(L"%d", b),
                  FormatValueChange(static_cast<float>(a), static_cast<float>(b)));
    }

    AddSection(TemplateText(1831, L"Special Abilities:"), y);
    {
        CBCStatic2* row = AddRow(TemplateText(1832, L"Can Build Airfields"), y);
        // Shows the building time for a unit that can build airfields and the no picture for one
        // that cannot. The picture's right edge lies 2 beyond the text column, at 177 and 232, as
        // in AddFlags.
        auto cell = [row](const CUnitTemplate* u, int right) {
            if (!u) return;
            if (u->m_bCanBuildAirfields)
                AddRightText(*row, Formatted(1516, L"%0.1f turns", static_cast<double>(u->m_fTimeToBuildAirfield)),
                             right, 2);
            else
                row->AddImage(NoPicture(), right + 2 - NoPicture()->GetWidth(), 4, kMagenta, FALSE);
        };
        cell(t, 175);
        if (c) {
            cell(c, 230);
            // A different building time counts as a difference too, even if both units can build.
            if (t->m_bCanBuildAirfields != c->m_bCanBuildAirfields || t->m_fTimeToBuildAirfield != c->m_fTimeToBuildAirfield)
                AddDelta(row);
        }
    }

    AddSection(TemplateText(1929, L"Containment:"), y);
    {
        CBCStatic2* row = AddRow(TemplateText(1930, L"My Size (in containers)"), y);
        const int a = t->m_iMySizeInContainer, b = c ? c->m_iMySizeInContainer : 0;
        AddValues(row, FormatString(L"%d", a), FormatString(L"%d", b), FormatIntValueChange(a, b));
    }
    // The pad and transport flags matter just for units that carry others, so they are skipped
    // when neither unit has any capacity.
    if (t->m_iNumberOfUnits > 0 || (c && c->m_iNumberOfUnits > 0)) {
        // Pairing each label with a member pointer lets one loop read the same flag from both
        // units.
        const std::pair<CString, bool CUnitTemplate::*> pads[] = {
            {TemplateText(1931, L"AirUnit Launching Pad"), &CUnitTemplate::m_bCanLaunchAirUnits},
            {TemplateText(1932, L"AirUnit Landing Pad"), &CUnitTemplate::m_bIsLandingPadForAirUnits},
            {TemplateText(1933, L"Dropoff GroundUnits Anywhere"), &CUnitTemplate::m_bDropoffGroundUnitsAnywhere},
            {TemplateText(1934, L"Pickup GroundUnits Anywhere"), &CUnitTemplate::m_bPickupGroundUnitsAnywhere}};
        m_nRow = 1;
        for (const auto& [label, flag] : pads) AddFlags(AddRow(label, y), t->*flag, c && c->*flag);
    }
    {
        CBCStatic2* row = AddRow(TemplateText(1935, L"Number of units I can contain"), y);
        const int a = t->m_iNumberOfUnits, b = c ? c->m_iNumberOfUnits : 0;
        AddValues(row, FormatString(L"%d", a), FormatString(L"%d", b), FormatIntValueChange(a, b));
    }
    // Joined like the building prerequisites: the shown unit's tags first, then those that the
    // compared one alone can contain.
    std::vector<CString> tags = t->GetCanContainTags();
    if (c)
        for (const CString& tag : c->GetCanContainTags())
            if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    for (const CString& tag : tags)
        AddFlags(AddRow(tag, y, 19), t->HasCanContainTag(tag), c && c->HasCanContainTag(tag));
}

// ---- Combat value -----------------------------------------------------------

void CUnitTemplateDescriptionWindow::AddCombatValueSection(int& y) {
    CBCStatic2* heading = AddLabel(CRect(15, y, 315, y + 16), kStatsWhite);
    heading->AddText(TemplateText(1937, L"Combat Value"), 5, 2);
    y += 16;
    AddLabel(CRect(15, y, 315, y + 1), kStatsRule);
    y += 1;
    // These taller rows count their colours on their own, so the first one has the colour of row 0
    // whatever m_nRow has reached.
    int row = 0;
    for (const CUnitTemplate* opponent : CombatValueOpponents()) AddCombatValueRow(*opponent, y, row);
    AddCityCombatRow(y, row);
    AddLabel(CRect(15, y, 315, y + 1), kStatsRule);
    y += 17;
}

void CUnitTemplateDescriptionWindow::AddCombatValueRow(const CUnitTemplate& opponent, int& y, int& row) {
    CBCStatic2* label = AddLabel(CRect(15, y, 315, y + 40), StatsRowColour(row));
    // Places the picture by its centre at (20, 20), the middle of the 40 high row: a centre of
    // (32, 24) puts its corner at (-12, -4).
    if (CMaskedBitmap* picture = PictureOf(&opponent); picture && picture->GetWidth() > 0)
        label->AddImage(picture, 20 - picture->GetCenterX(), 20 - picture->GetCenterY(), kMagenta, FALSE);
    const CString name = WordWrapText(opponent.GetInternalName(), 100, nullptr);
    // Centres the wrapped name on the same middle line; a text 32 high starts at 4.
    label->AddText(name, 42, 20 - GetTextSize(name, 1000, nullptr).cy / 2);

    // The times, and the compare unit's attrition and range below, start at 0. Without a compare
    // unit they stay 0, so the tests that follow need no further null check.
    float t1 = 0.0f, t2 = 0.0f;
    const float a1 = CAIQuickCombat::EstimateAttrition(m_pTemplate, &opponent, 1.0f, &t1);
    const float r1 = m_pTemplate->GetAttackRangeVs(&opponent);
    float a2 = 0.0f, r2 = 0.0f;
    if (m_pCompare) {
        a2 = CAIQuickCombat::EstimateAttrition(m_pCompare, &opponent, 1.0f, &t2);
        r2 = m_pCompare->GetAttackRangeVs(&opponent);
    }
    // An attrition of 0 on both sides means neither unit can wear this opponent down; the range
    // and time lines are then dropped even if there is a range.
    const bool fights = a1 > 0.0f || a2 > 0.0f;
    const bool rangeLine = fights && (r1 > 0.0f || r2 > 0.0f);
    const bool timeLine = fights && (t1 > 0.0f || t2 > 0.0f);
    // The y positions of the attrition, range and time lines. A row without a fight has attrition
    // alone at 14. Three lines stand at 2, 14 and 26. With two, attrition is at 5 and the other at
    // 22, which range and time can share because one of them is drawn.
    int lines[3] = {14, 0, 0};
    if (fights) {
        if (rangeLine && timeLine) lines[0] = 2, lines[1] = 14, lines[2] = 26;
        else if (rangeLine || timeLine) lines[0] = 5, lines[1] = lines[2] = 22;
        else lines[0] = 2;
    }
    label->AddText(TemplateText(1938, L"Attrition:"), 145, lines[0]);
    // Attrition is a fraction shown as a percentage: 0.40 is printed as 40, with the box of band 6
    // to its left. At 0 a dash stands in and no box is drawn.
    AddRightText(*label, a1 > 0.0f ? Number(L"%1.0f", a1 * 100.0f) : CString(L"-"), 215, lines[0]);
    if (a1 > 0.0f) label->AddImage(GetColorBox(a1), 188, lines[0] + 3, kMagenta, FALSE);
    if (m_pCompare) {
        AddRightText(*label, a2 > 0.0f ? Number(L"%1.0f", a2 * 100.0f) : CString(L"-"), 250, lines[0]);
        if (a2 > 0.0f) label->AddImage(GetColorBox(a2), 223, lines[0] + 3, kMagenta, FALSE);
        AddRightText(*label, FormatValueChange(a1, a2), 285, lines[0]);
    }
    if (rangeLine) {
        label->AddText(TemplateText(345, L"Range:"), 145, lines[1]);
        // One side is enough to bring up the line, so each cell is tested again: a unit with no
        // attrition on this opponent leaves its range and time cells empty.
        if (a1 > 0.0f) AddRightText(*label, Number(L"%1.0f", r1), 215, lines[1]);
        if (m_pCompare && a2 > 0.0f) AddRightText(*label, Number(L"%1.0f", r2), 250, lines[1]);
        if (m_pCompare) AddRightText(*label, FormatValueChange(r1, r2), 285, lines[1]);
    }
    if (timeLine) {
        label->AddText(TemplateText(1774, L"Time:"), 145, lines[2]);
        if (a1 > 0.0f) AddRightText(*label, Number(L"%0.1f", t1), 215, lines[2]);
        if (m_pCompare && a2 > 0.0f) AddRightText(*label, Number(L"%0.1f", t2), 250, lines[2]);
    }
    y += 40;
    ++row;
}

void CUnitTemplateDescriptionWindow::AddCityCombatRow(int& y, int& row) {
    const CUnitTemplate* t = m_pTemplate;
    const CUnitTemplate* c = m_pCompare;
    CBCStatic2* label = AddLabel(CRect(15, y, 315, y + 40), StatsRowColour(row));
    // The image set may not exist or may lack this city picture; the gray picture file is the
    // fallback, and without that too the row has text alone.
    CMaskedBitmap* city = g_pAppImages ? g_pAppImages->GetCityImage(5, 0) : nullptr;
    if (!city) city = InGamePicture(L"Data\\Images\\City-Med-2-Gray.bmp");
    if (city && city->GetWidth() > 0)
        label->AddImage(city, 20 - city->GetCenterX(), 20 - city->GetCenterY(), kMagenta, FALSE);
    label->AddText(TemplateText(772, L"City"), 42, 14);
    int line = 5;
    // Writes at the present value of line, which it captures by reference, so each block draws its
    // label and values first and moves line on by 16 afterwards. Figures of 0 leave their cell
    // blank.
    auto values = [&](float a, float b, const wchar_t* format) {
        if (a > 0.0f) AddRightText(*label, Number(format, a), 215, line);
        if (c && b > 0.0f) AddRightText(*label, Number(format, b), 250, line);
        if (c) AddRightText(*label, FormatValueChange(a, b), 285, line);
    };
    if (t->m_bCanCaptureCities || (c && c->m_bCanCaptureCities)) {
        label->AddText(TemplateText(1939, L"Can Capture:"), 80, line);
        line = 21;
    }
    const float rangeA = t->GetCityAttackRange(), rangeB = c ? c->GetCityAttackRange() : 0.0f;
    if (rangeA > 0.0f || rangeB > 0.0f) {
        label->AddText(TemplateText(345, L"Range:"), 80, line);
        values(rangeA, rangeB, L"%1.0f");
        line += 16;
    }
    if (t->DestroysBuildings() || (c && c->DestroysBuildings())) {
        label->AddText(TemplateText(1940, L"Buildings:"), 80, line);
        line += 16;
    }
    const float deathsA = t->m_fPopulationDeaths, deathsB = c ? c->m_fPopulationDeaths : 0.0f;
    if (deathsA > 0.0f || deathsB > 0.0f) {
        label->AddText(TemplateText(1941, L"Civilian Deaths:"), 80, line);
        values(deathsA, deathsB, L"%0.2f");
        line += 16;
    }
    const int prodA = t->m_iDamageToItemsInProductionDamage, prodB = c ? c->m_iDamageToItemsInProductionDamage : 0;
    if (prodA > 0 || prodB > 0) {
        label->AddText(TemplateText(1942, L"In-Production Damage:"), 80, line);
        values(static_cast<float>(prodA), static_cast<float>(prodB), L"%1.0f");
        line += 16;
    }
    // The label was made 40 high before the number of lines was known. By now line is the next
    // free position: two lines end at 37 and keep the 40, four end at 69 and stretch the label. y
    // moves by the same height, so the closing rule lands right below.
    const int height = std::max(40, line);
    label->SetWindowPos(nullptr, 0, 0, 300, height, SWP_NOMOVE | SWP_NOZORDER);
    y += height;
    ++row;
}

// ---- Row builders -----------------------------------------------------------

void CUnitTemplateDescriptionWindow::AddRule(int& y) {
    AddLabel(CRect(15, y, 15 + GetTableWidth(), y + 1), kStatsRule);
    y += 1;
}

// Puts the title between two rules, which moves y on by 18 in all, and restarts the row colours so
// that each table begins with the same one.
void CUnitTemplateDescriptionWindow::AddSection(const CString& title, int& y) {
    AddRule(y);
    CBCStatic2* heading = AddLabel(CRect(15, y, 15 + GetTableWidth(), y + 16), kStatsWhite);
    heading->AddText(title, 5, 2);
    y += 16;
    AddRule(y);
    m_nRow = 0;
}

CBCStatic2* CUnitTemplateDescriptionWindow::AddRow(const CString& label, int& y, int textX, int height) {
    // The counter goes up after its value is used, so consecutive calls alternate the colour; code
    // that wants a certain colour sets m_nRow before the call. The label is returned for its cells
    // to be added.
    CBCStatic2* row = AddLabel(CRect(15, y, 15 + GetTableWidth(), y + height), StatsRowColour(m_nRow++));
    if (!label.IsEmpty()) row->AddText(label, textX, 2);
    y += height;
    return row;
}

void CUnitTemplateDescriptionWindow::AddValues(CBCStatic2* row, const CString& main, const CString& compare,
                                               const CString& change, int y) {
    AddRightText(*row, main, 175, y);
    // Callers may build the compare and change texts without checking for a compare unit, as they
    // are ignored here when there is none.
    if (!m_pCompare) return;
    AddRightText(*row, compare, 230, y);
    AddRightText(*row, change, 285, y);
}

void CUnitTemplateDescriptionWindow::AddFlags(CBCStatic2* row, bool main, bool compare) {
    CMaskedBitmap* a = main ? YesPicture() : NoPicture();
    row->AddImage(a, 177 - a->GetWidth(), 4, kMagenta, FALSE);
    if (!m_pCompare) return;
    CMaskedBitmap* b = compare ? YesPicture() : NoPicture();
    row->AddImage(b, 232 - b->GetWidth(), 4, kMagenta, FALSE);
    // For flags, the delta picture takes the place of a numeric change.
    if (main != compare) AddDelta(row);
}

void CUnitTemplateDescriptionWindow::AddDelta(CBCStatic2* row) {
    if (!m_pCompare) return;
    // Lies in the change column, its right edge at 283, so a row should get either this picture or
    // a change text, not both.
    row->AddImage(&m_bmpDelta, 283 - m_bmpDelta.GetWidth(), 4, kMagenta, FALSE);
}

void CUnitTemplateDescriptionWindow::AddFigureRow(const CString& label, float main, float compare,
                                                  const wchar_t* format, int& y, int textX) {
    CBCStatic2* row = AddRow(label, y, textX);
    // The change is worked out from the figures themselves, not from the rounded texts in the two
    // columns.
    AddValues(row, Number(format, main), Number(format, compare), FormatValueChange(main, compare));
}

// ---- Commands ---------------------------------------------------------------

BOOL CUnitTemplateDescriptionWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        case kChooseUnit: OnChooseUnit(false); return TRUE;
        case kChooseCompareUnit: OnChooseUnit(true); return TRUE;
        case kToggleUpgradeCompare: OnToggleUpgradeCompare(); return TRUE;
        case kBuildPage: BuildPage(); return TRUE;
        default: break;
    }
    // The links get their ids while the page is built, so they are recognised by range instead of
    // by a case of their own.
    if (id >= kFirstLink && id <= kLastLink) {
        OnUnitLink(id);
        return TRUE;
    }
    return CStatisticsPage::OnCommand(wParam, lParam);
}

void CUnitTemplateDescriptionWindow::OnChooseUnit(bool compare) {
    if (!m_pUnitset) return;
    CUnitListDialog dialog(CString(), this);
    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    // Opens the list 5 pixels above and to the left of this window's client corner, in screen
    // coordinates.
    dialog.m_bHasPosition = true;
    dialog.m_ptPosition = CPoint(client.left - 5, client.top - 5);
    dialog.m_pUnitset = m_pUnitset;
    // Cancelling or choosing nothing leaves both templates and the page as they were; so does a
    // name the set does not know.
    if (dialog.DoModal() != IDOK || dialog.m_strResult.IsEmpty()) return;
    const CUnitTemplate* chosen = m_pUnitset->FindUnitTemplate(dialog.m_strResult);
    if (!chosen) return;
    if (compare) m_pCompare = chosen;
    else m_pTemplate = chosen;
    BuildPage();
}

void CUnitTemplateDescriptionWindow::OnToggleUpgradeCompare() {
    m_bUpgradeCompare = !m_bUpgradeCompare;
    if (!m_pTemplate) return;
    const CString target = m_pTemplate->GetUpgradeTemplateName(m_strUnitsubset);
    if (target.IsEmpty()) return;
    // Set whichever way the switch went: after switching off, the upgrade target remains as an
    // ordinary compare unit, and OnChooseUnit can then replace it.
    m_pCompare = m_pUnitset ? m_pUnitset->FindUnitTemplate(target) : nullptr;
    BuildPage();
}

void CUnitTemplateDescriptionWindow::OnUnitLink(UINT id) {
    const CBCButton* link = FindChild(id);
    if (!link || !m_pUnitset) return;
    // The template is looked up before SetUnitTemplate is called, because that clears the page the
    // link stands on. The old compare unit is dropped but the switch is passed on, so with it on
    // the new unit is compared with its own upgrade.
    if (const CUnitTemplate* t = m_pUnitset->FindUnitTemplate(link->m_strName)) SetUnitTemplate(t, m_bUpgradeCompare);
}
