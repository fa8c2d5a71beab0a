// CUnitTemplateDescriptionDialog ("Unit Description"): one unit's name, hit
// points and experience above the statistics page of its unit type. Its
// owner may rename it; in the map editor its hit points and experience are
// edited too (applied when their box loses the focus and on OK). Without a
// unit it shows the unit type's page alone.
//
// The statistics page belongs to the rules tools, which sit above these
// dialogs: they install a maker of pages here (IUnitTemplatePage).
#pragma once

#include <functional>
#include <memory>

#include "platform/String.h"
#include "platform/gui/Edit.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CUnit;
class CUnitTemplate;
class CUnitset;

// A unit type's statistics page as the in-game dialogs embed it.
class IUnitTemplatePage {
public:
    virtual ~IUnitTemplatePage() = default;
    // Created on corners inside the parent; the page's window.
    virtual CWnd* CreatePage(const CRect& corners, CWnd* parent) = 0;
    virtual void SetUnitsubset(const CString& unitsubset) = 0;
    virtual void SetUnitTemplate(const CUnitTemplate* unitTemplate) = 0;
    virtual void SetUnitTemplatePair(const CUnitTemplate* unitTemplate, const CUnitTemplate* compare) = 0;
};
using UnitTemplatePageMaker = std::function<std::unique_ptr<IUnitTemplatePage>()>;
// An empty maker uninstalls.
void SetUnitTemplatePageMaker(UnitTemplatePageMaker maker);
// Null while no maker is installed.
std::unique_ptr<IUnitTemplatePage> MakeUnitTemplatePage();
// The compact page of short sentences the city dialog shows for a unit in
// production; installed the same way.
void SetCompactUnitTemplatePageMaker(UnitTemplatePageMaker maker);
std::unique_ptr<IUnitTemplatePage> MakeCompactUnitTemplatePage();

// Whether the map editor is the current screen (its units' hit points and
// experience may be edited); false until the editor installs its answer.
void SetMapEditorScreenQuery(std::function<bool()> query);
bool IsMapEditorScreenCurrent();

class CUnitTemplateDescriptionDialog : public CCustomDialog {
public:
    static constexpr UINT kNameBox = 8306, kHitPointsBox = 1300, kExperienceBox = 1301;

    explicit CUnitTemplateDescriptionDialog(CWnd* parent = nullptr);
    ~CUnitTemplateDescriptionDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    void SetUnitsubset(const CString& unitsubset) { m_strUnitsubset = unitsubset; }
    void SetUnitTemplateName(const CString& name) { m_strUnitTemplateName = name; }
    // The boxes' values to the unit, clamped: 1 to the maximum hit points, experience from 0.
    void ApplyHitPoints();
    void ApplyExperience();

    // Inputs
    bool m_bNameEditable = false;
    bool m_bStatsEditable = false;
    CUnit* m_pUnit = nullptr;          // not owned; may be null
    const CUnitset* m_pUnitset = nullptr;
    CString m_strUnitsubset;
    CString m_strUnitTemplateName;

    // Controls
    CGeneralWindow m_wndContainer;
    CBCStatic2 m_lblName, m_lblHitPoints, m_lblHitPointsOf, m_lblExperience;
    CEdit m_editName, m_editHitPoints, m_editExperience;
    std::unique_ptr<IUnitTemplatePage> m_pPage;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// What CUnit::ShowDescriptionDialog opens: the unit's dialog with the local
// player's view (the owner's in the map editor).
void RunUnitDescriptionDialog(CUnit& unit);
