// The comparison behind the "Unit Analysis" dialog: the game's attrition
// estimate of Unit X against each compared unit type.
#include <algorithm>
#include <unordered_map>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "core/FileHelpers.h"
#include "core/LanguageTable.h"
#include "core/ListSort.h"
#include "objects/Attrition.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "ui/rules/UnitsetAnalysisDialog.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kUnitsetAnalysisCalculationWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = 0xE1E1E1;
constexpr int kLeft = 510;

// GetRateFactor condenses a template's movement rates into one number, so Recalculate can tell
// which of two units is faster with a plain comparison.
float MovementRate(const CUnitTemplate& t) { return t.GetMovementRates().GetRateFactor(); }

}  // namespace

// Higher ratio goes first and, at equal ratios, the shorter time. With ratio and time both equal
// it returns true in either direction, so it is a "not after" test for CListSort and does not meet
// the strict ordering std::sort requires.
bool CUnitsetAnalysisDialog::CompareRightColumnItems(const CRightColumnItem& a, const CRightColumnItem& b) {
    return a.m_fRatio > b.m_fRatio || (a.m_fRatio == b.m_fRatio && !(a.m_fTime > b.m_fTime));
}

// Replaces the content of out with borrowed pointers to templates. The result is empty when the
// mode lacks its input: no national player, no Unit X or no category.
void CUnitsetAnalysisDialog::CollectGraphPoints(const CUnitset& unitset, std::vector<const CUnitTemplate*>& out) const {
    out.clear();
    switch (m_nGraphPoints) {
        case 0: {
            auto* world = g_pGameAppState ? dynamic_cast<CWorldDescPlayer*>(g_pGameAppState->GetWorldDesc()) : nullptr;
            // Player number 0 stands for "none chosen yet", and without a running game there is no
            // world to ask; in both cases the comparison stays empty.
            if (m_nNationalPlayer != 0 && world) world->GetNationalUnitTemplates(m_nNationalPlayer, out, &unitset);
            break;
        }
        case 2:
        case 3: {
            if (m_nGraphPoints == 3 && !m_pUnitX) break;
            // Mode 2 takes the limit typed by the user, mode 3 the research cost of Unit X. Since
            // the limit is inclusive, Unit X can itself be among the compared types.
            const int level = m_nGraphPoints == 2 ? m_nTechLevel : m_pUnitX->GetRequiredResearchCost();
            std::vector<const CUnitTemplate*> reachable;
            for (const auto& t : unitset.GetUnitTemplates())
                if (t->GetRequiredResearchCost() <= level) reachable.push_back(t.get());
            // A unit type is left out when the type it upgrades to is reachable too.
            std::unordered_map<std::wstring, int> names;
            // Counts how many reachable types bear a name, so that the next loop can look up an
            // upgrade target by name.
            for (const CUnitTemplate* t : reachable) ++names[t->GetInternalName().GetString()];
            for (const CUnitTemplate* t : reachable) {
                const CString& upgrade = t->GetLinkedTemplateName();
                auto it = upgrade.IsEmpty() ? names.end() : names.find(upgrade.GetString());
                // A type naming itself as its upgrade must not rule itself out, hence the
                // subtraction. If A upgrades to B and B is reachable, others is 1 and A is
                // dropped; if B costs too much, others is 0 and A stays; if A names itself, 1 - 1
                // = 0 and it stays.
                const int others = it == names.end() ? 0 : it->second - (upgrade == t->GetInternalName() ? 1 : 0);
                if (others <= 0) out.push_back(t);
            }
            break;
        }
        case 4:
            if (m_strCategory.IsEmpty()) break;
            for (const auto& t : unitset.GetUnitTemplates())
                if (t->GetUnitCategory() == m_strCategory) out.push_back(t.get());
            break;
        default: break;
    }
}

void CUnitsetAnalysisDialog::Recalculate() {
    // Widgets can only be created inside an existing frame, so a call before OnInitDialog has
    // built it does nothing.
    if (!m_wndFrame.m_hWnd) return;
    // The old column goes to m_Retired instead of being cleared on the spot; WindowProc frees it
    // when WM_FREE_RETIRED_WINDOWS arrives.
    m_Retired.Retire(m_RightWidgets, this);
    {
        auto title = std::make_unique<CBCStatic2>();
        title->CreateStatic(GetLanguageText(1543, L"Units ( best units on top ):"), WS_CHILD | WS_VISIBLE,
                            CRect(kLeft, 104, 645, 119), &m_wndFrame);
        title->m_crBackground = kUnitsetAnalysisCalculationWhite;
        m_RightWidgets.push_back(std::move(title));
    }
    // Points are cleared before the early return, so that without a unitset or Unit X the chart
    // shows no points from an earlier comparison.
    m_wndChart.ClearPoints();
    const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    if (!unitset || !m_pUnitX) {
        m_wndChart.Invalidate();
        return;
    }
    std::vector<const CUnitTemplate*> candidates;
    CollectGraphPoints(*unitset, candidates);
    m_wndChart.m_LeftNames.clear();
    m_wndChart.m_CentreNames.clear();
    m_wndChart.m_RightNames.clear();

    CListSort<CRightColumnItem> items(&CUnitsetAnalysisDialog::CompareRightColumnItems);
    for (const CUnitTemplate* g : candidates) {
        // The evaluated unit is the one whose performance is rated and sorted. In situation 0 the
        // user looks for a unit to beat Unit X, so the others are evaluated; otherwise Unit X is
        // evaluated against them.
        const CUnitTemplate& target = m_nSituation == 0 ? *m_pUnitX : *g;
        const CUnitTemplate& evaluated = m_nSituation == 0 ? *g : *m_pUnitX;
        int kind = 0;
        if (MovementRate(evaluated) > MovementRate(target)) kind = 1;
        if (MovementRate(evaluated) < MovementRate(target)) kind = 2;
        // This overrides the speed test: between a land and a water unit the kind is 2 even if the
        // evaluated unit is the faster one.
        if ((target.IsWaterUnit() && evaluated.IsLandUnit()) || (target.IsLandUnit() && evaluated.IsWaterUnit()))
            kind = 2;
        CAttritionCombatant x, other;
        // Entrenchment, landed or docked state and terrain belong to Unit X or to the others
        // whatever the situation; only the roles assigned below swap.
        x.SetTemplate(m_pUnitX);
        x.m_bEntrenched = m_bXEntrenched != 0;
        x.m_bLandedOrDocked = m_bXLandedOrDocked != 0;
        x.m_iTerrainIndex = m_nXTerrain;
        other.SetTemplate(g);
        other.m_bEntrenched = m_bOthersEntrenched != 0;
        other.m_bLandedOrDocked = m_bOthersLandedOrDocked != 0;
        other.m_iTerrainIndex = m_nOthersTerrain;
        const CAttritionCombatant& evaluatedSide = m_nSituation == 0 ? other : x;
        const CAttritionCombatant& targetSide = m_nSituation == 0 ? x : other;
        CAttritionResult result;
        // The evaluated side is passed as the attacker, so "attacker" in the result means the
        // evaluated unit and "defender" its target.
        CalculateAttrition(evaluatedSide, targetSide, m_nCombatRangeMode == 0, result);

        CRightColumnItem item;
        item.m_strName = g->GetInternalName();
        item.m_nKind = kind;
        if (result.m_bAttackerCanAttack) {
            item.m_bCanFight = 1;
            item.m_fRatio = result.m_fAttrition;
            item.m_fTime = result.m_fTimeToDestroyDefender;
            m_wndChart.AddPoint(item.m_strName, item.m_fRatio, item.m_fTime, kind,
                                FormatString(GetLanguageText(1545, L"Attrition %s, Time %s").GetString(),
                                             FloatAsString_SignificantDigits(item.m_fRatio),
                                             FloatAsString_SignificantDigits(item.m_fTime)));
        } else if (result.m_bDefenderCanAttack) {
            // Only the target can do damage. Ratio 0 sorts the entry below positive ratios, and
            // the chart point carries the time the target needs to destroy the evaluated unit.
            item.m_bCanFight = 1;
            item.m_fRatio = 0.0f;
            item.m_fTime = result.m_fTimeToDestroyDefender;
            const float theirs = result.m_fTimeToDestroyAttacker;
            m_wndChart.AddPoint(item.m_strName, 0.0f, theirs, kind,
                                FormatString(GetLanguageText(1544, L"Attrition 0.0, Time %s").GetString(),
                                             FloatAsString_SignificantDigits(theirs)));
        } else {
            // Neither side can attack. The entry gets no chart point, and -1 sorts it behind the
            // entries with ratio 0.
            item.m_bCanFight = 0;
            item.m_fRatio = -1.0f;
        }
        items.AddSorted(item);
    }

    const CString name = m_pUnitX->GetExternalName();
    // The left title is worded for points where only the target can attack, the right one for
    // points where only the evaluated unit can. As the roles swap with the situation, so does the
    // wording.
    if (m_nSituation == 0) {
        m_wndChart.SetLeftTitle(FormatString(
            GetLanguageText(1546, L"%s can attack these units, but they cannot attack back").GetString(), name));
        m_wndChart.SetRightTitle(
            FormatString(GetLanguageText(1547, L"Units cannot attack %s (but it can attack them)").GetString(), name));
    } else {
        m_wndChart.SetLeftTitle(
            FormatString(GetLanguageText(1548, L"Units can attack %s, and it cannot attack back").GetString(), name));
        m_wndChart.SetRightTitle(
            FormatString(GetLanguageText(1549, L"%s cannot attack these units (but they can attack)").GetString(), name));
    }
    m_wndChart.BuildNameBoxes();
    m_wndChart.Invalidate();

    int y = 124, id = kFirstRowId;
    // Starts above 1 so that a list whose best ratio is already below 1 still gets the dividing
    // line on top.
    float previous = 10000.0f;
    const CString tooltip = GetLanguageText(1550, L"Attrition: %s, Time: %s");
    for (const CRightColumnItem& item : items) {
        if (!item.m_bCanFight) continue;
        // Draws one line where the sorted ratios cross 1. With 2.0 and 0.5 it lies between them;
        // with 2.0, 1.0 and 0.5 there is none, because previous is 1.0 at the last row and the
        // grey 1.0 row marks the border instead.
        if (item.m_fRatio < 1.0f && previous > 1.0f) {
            auto line = std::make_unique<CBCStatic2>();
            line->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(kLeft, y, 649, y + 2), &m_wndFrame);
            line->m_crBackground = kGrey;
            m_RightWidgets.push_back(std::move(line));
            y += 2;
        }
        previous = item.m_fRatio;
        auto row = std::make_unique<CBCButton>();
        row->Create(item.m_strName, WS_CHILD | WS_VISIBLE, CRect(kLeft, y, 649, y + 15), &m_wndFrame,
                    static_cast<UINT>(id));
        // The number matches the control id, which OnButtonHover uses to find the row again.
        row->m_nUserData1 = id++;
        row->m_pObserver = this;
        row->m_crBackground = item.m_fRatio == 1.0f ? kGrey : kUnitsetAnalysisCalculationWhite;
        row->m_crHoverBackground = kGrey;
        row->m_bUseHoverBackground = TRUE;
        row->m_nCaptionX = 11;
        // The internal name is also the name given to AddPoint, so hovering the row can highlight
        // its point.
        row->m_strName = item.m_strName;
        row->AddImage(&PointPicture(item.m_nKind), 2, 4, kMagenta, FALSE);
        row->SetTooltipText(FormatString(tooltip.GetString(), FloatAsString_SignificantDigits(item.m_fRatio),
                                         FloatAsString_SignificantDigits(item.m_fTime)));
        m_RightWidgets.push_back(std::move(row));
        y += 15;
    }
    {
        auto label = std::make_unique<CBCStatic2>();
        label->CreateStatic(GetLanguageText(1551, L"No Combat Possible:"), WS_CHILD | WS_VISIBLE,
                            CRect(kLeft, y + 10, 645, y + 25), &m_wndFrame);
        label->m_crBackground = kUnitsetAnalysisCalculationWhite;
        m_RightWidgets.push_back(std::move(label));
        // The label takes y + 10 to y + 25, leaving 5 pixels below it. After three rows without a
        // line y is 169, the label spans 179 to 194 and the next row starts at 199.
        y += 30;
    }
    for (const CRightColumnItem& item : items) {
        if (item.m_bCanFight) continue;
        auto row = std::make_unique<CBCButton>();
        // Ids continue from the rows above, so they do not collide. These rows get no observer and
        // no m_strName, as there is no chart point to highlight.
        row->Create(item.m_strName, WS_CHILD | WS_VISIBLE, CRect(kLeft, y, 645, y + 15), &m_wndFrame,
                    static_cast<UINT>(id++));
        row->m_crBackground = kUnitsetAnalysisCalculationWhite;
        m_RightWidgets.push_back(std::move(row));
        y += 15;
    }
}
