// CUnitTemplateDescriptionWindow2: the compact statistics page of one unit
// template that the city dialog shows for a unit in production: short
// sentences instead of a table, no comparison, and the "Combat Value
// Against:" table with a grade square per opponent.
#pragma once

#include "toolkit/MaskedBitmap.h"
#include "ui/rules/StatisticsPage.h"

class CUnitTemplateDescriptionWindow2 : public CStatisticsPage {
public:
    CUnitTemplateDescriptionWindow2();
    ~CUnitTemplateDescriptionWindow2() override;

    // Shows the template (null: an empty page) and builds the page.
    void SetUnitTemplate(const CUnitTemplate* unitTemplate);
    void BuildPage();
    const CUnitTemplate* GetUnitTemplate() const { return m_pTemplate; }

    // The grade square of a cost effectiveness: red up to 0.27, then orange,
    // yellow, green-yellow, and green above 0.59 (bounds inclusive).
    static CMaskedBitmap* GetGradeSquare(float x);
    static const wchar_t* GetGradeSquareFile(float x);

    static constexpr UINT kBuildPage = 8579, kFirstLink = 10000, kLastLink = 11000;

protected:
    void AddCombatValueSection(int& y);
    void AddCombatValueRow(const CUnitTemplate& opponent, int& y, int& row);
    void AddCityCombatRow(int& y, int& row);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // A white line 16 high from x to 25 past its text.
    CBCStatic2* AddLine(const CString& text, int& y, int x = 15);

    CString m_strUnitsubset;  // the host leaves it empty
    const CUnitTemplate* m_pTemplate = nullptr;  // not owned
    CMaskedBitmap m_bmpInfo;
};
