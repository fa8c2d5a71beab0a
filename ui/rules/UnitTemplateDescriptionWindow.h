// CUnitTemplateDescriptionWindow: the full statistics page of one unit
// template, optionally beside a comparison template (by default the one it
// upgrades to), each figure with its change. The rules browser, the research
// screen and the unit description dialog embed it. The page ends with the
// Combat Value table: the template against the militia, every template the
// viewing player may build, and a city.
#pragma once

#include <array>

#include "toolkit/MaskedBitmap.h"
#include "ui/rules/StatisticsPage.h"

class CUnitTemplateDescriptionWindow : public CStatisticsPage {
public:
    CUnitTemplateDescriptionWindow();
    ~CUnitTemplateDescriptionWindow() override;

    // Showing templates (each rebuilds the page)
    void SetUnitsubset(const CString& unitsubset) { m_strUnitsubset = unitsubset; }
    // Shown template, no comparison; the flag says whether the upgrade
    // target becomes the comparison.
    void SetUnitTemplate(const CUnitTemplate* unitTemplate, bool upgradeCompare);
    void SetUnitTemplatePair(const CUnitTemplate* unitTemplate, const CUnitTemplate* compare);
    // Rebuilds the page from the rules (command 8579). No template: an empty page.
    void BuildPage();

    // One of the 16 colour boxes, red (0.15 and below) to green (above 0.85).
    CMaskedBitmap* GetColorBox(float x);
    // Index 0-15 of that box.
    static int GetColorBoxBand(float x);

    const CUnitTemplate* GetUnitTemplate() const { return m_pTemplate; }
    const CUnitTemplate* GetCompareTemplate() const { return m_pCompare; }
    bool GetUpgradeCompare() const { return m_bUpgradeCompare; }
    // 200, or 300 with a comparison template.
    int GetTableWidth() const { return m_pCompare ? 300 : 200; }

    // Commands of the page's own buttons
    static constexpr UINT kChooseUnit = 8078, kChooseCompareUnit = 8137, kToggleUpgradeCompare = 8420,
                          kBuildPage = 8579, kFirstLink = 10000, kLastLink = 11000;

protected:
    // The Combat Value table below y; y advances.
    void AddCombatValueSection(int& y);
    void AddCombatValueRow(const CUnitTemplate& opponent, int& y, int& row);
    void AddCityCombatRow(int& y, int& row);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnChooseUnit(bool compare);
    void OnToggleUpgradeCompare();
    void OnUnitLink(UINT id);
    // Sections of BuildPage.
    void AddHeader();
    void AddUpgradeLinks(int& y);
    void AddIdentityRows(int& y);
    void AddCostSections(int& y);
    void AddViewAndMovement(int& y);
    void AddAttack(int& y);
    void AddDefenseAndMore(int& y);
    // Row builders: a section's rule, white heading and rule; a 16-pixel row
    // with its label; the three value cells; yes/no cells with the marker.
    void AddRule(int& y);
    void AddSection(const CString& title, int& y);
    CBCStatic2* AddRow(const CString& label, int& y, int textX = 12, int height = 16);
    void AddValues(CBCStatic2* row, const CString& main, const CString& compare, const CString& change, int y = 2);
    void AddFlags(CBCStatic2* row, bool main, bool compare);
    void AddDelta(CBCStatic2* row);
    // A row of the two templates' figures with the change between them.
    void AddFigureRow(const CString& label, float main, float compare, const wchar_t* format, int& y, int textX = 12);

    CString m_strUnitsubset;
    bool m_bUpgradeCompare = true;
    const CUnitTemplate* m_pTemplate = nullptr;  // not owned
    const CUnitTemplate* m_pCompare = nullptr;   // not owned
    int m_nRow = 0;  // alternating colours of the current section
    UINT m_nNextLink = kFirstLink;

    CMaskedBitmap m_bmpDelta;
    CMaskedBitmap m_bmpBlankTemplate;
    std::array<CMaskedBitmap, 16> m_ColorBoxes;
};
