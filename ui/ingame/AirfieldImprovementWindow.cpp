/*
 * Builds the page of one airfield improvement from top to bottom as child lines: header, cost,
 * requirements, effects and description. SetAirfieldImprovement stores the record and rebuilds at
 * once, and a running y carries the position from section to section. The record is read only
 * while building, so a change to it shows after another RebuildContent.
 */
#include "ui/ingame/AirfieldImprovementWindow.h"

#include <vector>

#include "core/LanguageTable.h"
#include "rules/AirfieldImprovement.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "toolkit/BCStatic2.h"

namespace {
CString AirfieldImprovementWindowText(int id, const wchar_t* english) { return GetLanguageText(id, english); }

// The text is itself the format, so a translation under id has to keep exactly one floating-point
// conversion: a rate of 2.5 with the English aircraft text gives "Aircraft Repair: 2.5 HP / turn".
CString RateLine(int id, const wchar_t* english, float rate) {
    CString s;
    s.Format(AirfieldImprovementWindowText(id, english).GetString(), static_cast<double>(rate));
    return s;
}
}  // namespace

// Set m_pUnitset before this call: the rebuild reads it for the research points, and without it
// the technologies appear by name alone.
void CAirfieldImprovementWindow::SetAirfieldImprovement(const CAirfieldImprovement* improvement) {
    m_pImprovement = improvement;
    RebuildContent();
}

void CAirfieldImprovementWindow::RebuildContent() {
    // Done ahead of the null test, so a null improvement leaves an empty page instead of the
    // previous one.
    SetContentSize(1, 1);
    DeleteLines();
    const CAirfieldImprovement* a = m_pImprovement;
    if (!a) return;
    AddHeader(a->m_strExternalName, RulesRecordPicture(a->m_strImagePath), 10);
    int y = 65;

    AddHeading(AirfieldImprovementWindowText(360, L"Cost:"), y);
    CString time;
    time.Format(L"%s %0.1f", AirfieldImprovementWindowText(1774, L"Time:").GetString(), static_cast<double>(a->m_fProductionCost));
    AddItem(time, y);
    if (AreResourcesOn()) {
        for (const CStringAndFloat& cost : a->m_costs) {
            CString line;
            line.Format(L"%s: %0.1f", cost.m_strName.GetString(), static_cast<double>(cost.m_fValue));
            AddItem(line, y);
        }
    }

    y += 16;
    AddHeading(AirfieldImprovementWindowText(362, L"Requirements:"), y);
    std::vector<CString> names;
    a->ListRequiredTechnologies(names);
    for (const CString& name : names) {
        const CTechnologyDesc* tech = m_pUnitset ? m_pUnitset->FindTechnology(name) : nullptr;
        CString line = name;
        if (tech) line.Format(AirfieldImprovementWindowText(365, L"%s (%d Research Points)").GetString(), name.GetString(), tech->m_iCost);
        AddItem(line, y);
    }
    if (names.empty()) AddItem(AirfieldImprovementWindowText(366, L"( None )"), y);

    y += 16;
    AddHeading(AirfieldImprovementWindowText(367, L"Effects:"), y);
    bool effect = false;
    if (a->m_fRepairAircraftRate > 0.0f) {
        AddItem(RateLine(374, L"Aircraft Repair: %2.1f HP / turn", a->m_fRepairAircraftRate), y);
        effect = true;
    }
    if (a->m_fRepairGroundUnitRate > 0.0f) {
        AddItem(RateLine(375, L"Ground Unit Repair: %2.1f HP / turn", a->m_fRepairGroundUnitRate), y);
        effect = true;
    }
    if (a->m_fRepairSeaUnitRate > 0.0f) {
        AddItem(RateLine(376, L"Sea Unit Repair: %2.1f HP / turn", a->m_fRepairSeaUnitRate), y);
        effect = true;
    }
    // Stands in when no rate is above zero, so the heading is not left without a line.
    if (!effect) AddItem(AirfieldImprovementWindowText(383, L"( See Description )"), y);

    y += 16;
    AddHeading(AirfieldImprovementWindowText(384, L"Description:"), y);
    if (!a->m_strDescription.IsEmpty()) {
        const CString wrapped = WordWrapText(a->m_strDescription, 280, nullptr);
        // Measured on the wrapped text with the same width of 280, so the height matches the lines
        // AddText receives; the label itself is 285 wide (22 to 307).
        const int height = GetTextSize(wrapped, 280, nullptr).cy;
        auto* label = new CBCStatic2;
        m_children.emplace_back(label);
        label->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(22, y + 2, 307, y + 2 + height),
                            this);
        label->m_crBackground = RGB(255, 255, 255);
        label->AddText(wrapped, 0, 0);
        y += height;
    }
    SetContentSize(100, y + 15);
}
