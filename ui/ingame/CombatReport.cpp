/*
 * Turns one combat record into a coloured row button with caption, picture and tooltip. CreateRow
 * gathers the opponents, composes the caption from the deaths and losses, derives the height from
 * its line count and then builds the button. Objects are looked up in the world by id on each
 * call, so one that has left it still gets a row, without name or picture. Set m_nRowId before
 * calling CreateRow, because the button and its double-click command take their ids from it.
 */
#include "ui/ingame/CombatReport.h"

#include "ui/ingame/ReportsTexts.h"

#include <algorithm>

#include "core/LanguageTable.h"
#include "objects/PoiObject.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"
#include "toolkit/BCButton.h"
#include "ui/ingame/ObjectPictures.h"
#include "ui/ingame/ReportsTexts.h"
#include "world/WorldDesc.h"

namespace {

constexpr COLORREF kCombatReportWhite = RGB(255, 255, 255);
constexpr COLORREF kLightRed = RGB(255, 210, 210);

// The break goes only between lines, so a row whose object was not found does not start with a
// blank one.
void AppendLine(CString& text, const CString& line) {
    if (!text.IsEmpty()) text += L"\n";
    text += line;
}

CPoiObject* FindObject(CWorldDesc& world, int id) {
    IWorldPoi* poi = world.GetPoi(id);
    return poi ? poi->AsPoiObject() : nullptr;
}

}  // namespace

CCombatReport::CCombatReport(const CPoiCombatRecord& record) : m_Record(record) {}

CCombatReport::~CCombatReport() = default;

void CCombatReport::CollectOpponents(std::vector<int>& ids) const {
    auto add = [&](int id) {
        if (id == m_Record.m_nObjectId) return;
        // The binary search needs a list that is already sorted when passed in. Adding 5 to {3, 9}
        // gives {3, 5, 9}; adding 9 again changes nothing.
        auto at = std::lower_bound(ids.begin(), ids.end(), id);
        if (at == ids.end() || *at != id) ids.insert(at, id);
    };
    for (const CGameEventRef& event : m_Record.m_CombatHitEvents) {
        const SCombatHitFacts* hit = event ? event->GetCombatHit() : nullptr;
        if (!hit) continue;
        add(hit->m_iAttackerId);
        add(hit->m_iTargetId);
    }
}

int CCombatReport::CreateRow(CWorldDesc& world, CWnd* parent, int x, int y) {
    std::vector<int> opponents;
    CollectOpponents(opponents);

    CPoiObject* object = FindObject(world, m_Record.m_nObjectId);
    auto* unit = dynamic_cast<CUnit*>(object);
    CString text;
    if (unit && unit->GetTemplate())
        text = unit->GetTemplate()->GetExternalName();
    else if (object)
        text = object->GetName();
    COLORREF colour = kCombatReportWhite;
    bool anyLine = false;

    // The death line: the last death event walked decides.
    CString death;
    for (const CGameEventRef& event : m_Record.m_DeathEvents) {
        if (!event) continue;
        // The colour is not reset between events: a red set by cause 3 or 4 stays even if a later
        // event replaces the text. A cause without a case leaves the earlier text standing.
        switch (event->GetDeathCause()) {
            case 1: death = GetLanguageText(235, L"Ran Out of Fuel"); break;
            case 2: death = GetLanguageText(178, L"Expired"); break;
            case 6: death = GetLanguageText(236, L"Self-Destructed"); break;
            case 3:
                colour = kLightRed;
                // The specific words need a live, mobile object; one that is gone, immobile or
                // marked with -1 hit points lost is just "Destroyed".
                if (!object || !object->IsMobile() || m_Record.m_nHitPointsLost == -1) {
                    death = GetLanguageText(237, L"Destroyed");
                } else {
                    if (object->IsAirUnit()) death = GetLanguageText(238, L"Shot Down");
                    if (object->IsGroundUnit()) death = GetLanguageText(239, L"Defeated");
                    if (object->IsSeaUnit()) death = GetLanguageText(240, L"Sunk");
                }
                break;
            case 4:
                death = GetLanguageText(237, L"Destroyed");
                colour = kLightRed;
                break;
            case 5: death = GetLanguageText(241, L"Disbanded"); break;
            default: break;
        }
    }
    if (!death.IsEmpty()) {
        AppendLine(text, death);
        anyLine = true;
    }
    // Every loss sets the line, the colour and the flag together, so the fallback caption below
    // cannot appear beside one.
    auto loss = [&](const CString& line) {
        AppendLine(text, line);
        colour = kLightRed;
        anyLine = true;
    };
    if (m_Record.m_bCaptured) loss(GetLanguageText(242, L"Was Captured"));
    if (m_Record.m_fPopulationKilled > 0.0f) {
        CString line;
        line.Format(GetLanguageText(243, L"%0.2f Population Killed"), m_Record.m_fPopulationKilled);
        loss(line);
    }
    for (const CString& building : m_Record.m_DestroyedBuildings) {
        CString line;
        line.Format(GetLanguageText(244, L"%s Destroyed"), building.GetString());
        loss(line);
    }
    if (m_Record.m_fProductionDamage > 0.0f) {
        CString line;
        line.Format(GetLanguageText(245, L"-%1.0f Current Production"), m_Record.m_fProductionDamage);
        loss(line);
    }
    // Damage is mentioned only for an object without death events, and the -1 mark fails the test
    // too.
    if (m_Record.m_nHitPointsLost > 0 && m_Record.m_DeathEvents.empty()) {
        CString line;
        line.Format(GetLanguageText(246, L"Took %d Damage"), m_Record.m_nHitPointsLost);
        loss(line);
    }
    if (!anyLine) AppendLine(text, GetLanguageText(247, L"In Combat"));

    // Fitting comes before the line count, since the height must match the caption actually shown.
    // The 58 is the caption offset set on the button below.
    text = FitReportCaption(text, x, 58);
    int lines = 1;
    for (int i = 0; i < text.GetLength(); ++i) lines += text[i] == L'\n';
    // One or two lines keep the minimum of 41; three need 13 * 3 + 5 = 44.
    const int height = std::max(41, 13 * lines + 5);

    // The pointer borrows a bitmap from the old row's images, so it is cleared before that row is
    // destroyed by the assignment below.
    m_pImage = nullptr;
    m_pRow = std::make_unique<CBCButton>();
    m_pRow->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, y, x + 200, y + height), parent, m_nRowId);
    m_pRow->m_crBackground = colour;
    m_pRow->m_nCaptionX = 58;
    m_pRow->SetAllowDoubleClick(m_nRowId + 10000);

    CString tooltip = text;
    std::vector<int> unknown;
    for (int id : opponents) {
        CPoiObject* other = FindObject(world, id);
        if (!other) {
            // Ids no longer in the world are set aside, so that their lines follow the named
            // opponents, one line per id. Objects with an empty name are left out.
            unknown.push_back(id);
            continue;
        }
        const CString name = other->GetName();
        if (!name.IsEmpty()) tooltip += L"\n  " + name;
    }
    for (size_t i = 0; i < unknown.size(); ++i) tooltip += L"\n" + GetLanguageText(250, L"  Unknown Attacker");

    if (object) {
        AddObjectPictureToButton(*object, *m_pRow, 26, 19);
        // The picture may not have been added, so the list is checked before its last entry is
        // taken.
        if (!m_pRow->Images().empty()) m_pImage = m_pRow->Images().back()->m_pBitmap;
    }
    m_strTooltip = tooltip;
    m_pRow->SetTooltipText(tooltip);
    return height;
}
