// The map editor's city, resource site and airfield dialogs and the unit
// template picker, run modally in the editor's screen and driven by input.
#include "editors/map/MapEditorAirfieldDialog.h"
#include "editors/map/MapEditorCityDialog.h"
#include "editors/map/MapEditorSelectUnitTemplateDialog.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "rules/AirfieldImprovement.h"
#include "rules/BuildingDescription.h"
#include "rules/UnitTemplate.h"
#include "tests/editors/map/EditorDialogTestKit.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PopupWnd.h"

namespace qel::editortest {
namespace {

using PropertyDialogsTest = EditorDialogTest;

// Runs the city dialog over the object with the script.
int RunCityDialog(IWorldPoi* object, const std::function<void(CMapEditorCityDialog&)>& script) {
    // The script is registered before DoModal, which does not return until the dialog closes, so
    // each script must end with a click that closes it. The lambda's references stay valid because
    // DoModal returns before this function does. Taking an IWorldPoi lets resource sites use the
    // same helper as cities.
    CMapEditorCityDialog dialog(object, g_pMainDlg);
    ScriptModal([&](CWnd*) { script(dialog); });
    return static_cast<int>(dialog.DoModal());
}

TEST_F(PropertyDialogsTest, CityNumbersAreReadAsNumbersWithinOneTo99) {
    CCity* city = Add<CCity>();
    ASSERT_NE(city, nullptr);
    // Numbers above 99 are stored as 99 and those below 1 as 1. Text without a number and an empty
    // field also end as 1, while 12.345 lies in range and is kept unrounded.
    const struct {
        const char* typed;
        float stored;
    } cases[] = {{"150", 99.0f}, {"0.5", 1.0f}, {"abc", 1.0f}, {"", 1.0f}, {"-3", 1.0f}, {"12.345", 12.345f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(RunCityDialog(city, [&](CMapEditorCityDialog& d) {
                      Retype(*d.m_pValueEdit, c.typed);
                      ClickWindow(&d.m_btnOK);
                  }),
                  IDOK);
        EXPECT_FLOAT_EQ(city->GetPopulation(), c.stored);
    }
    // Stored as typed, shown with two decimals the next time.
    CString shown;
    // Depends on 12.345 being the last case above. The nearest float lies slightly above 12.345,
    // so two decimals give 12.35.
    RunCityDialog(city, [&](CMapEditorCityDialog& d) {
        shown = d.m_pValueEdit->WindowText();
        ClickWindow(&d.m_btnCancel);
    });
    EXPECT_EQ(shown, CString(L"12.35"));
}

TEST_F(PropertyDialogsTest, CityBuildingRowsChangeTheCityAtOnceAndCancelKeepsThem) {
    ASSERT_FALSE(Rules()->GetBuildings().empty());
    const CBuildingDescription* first = Rules()->GetBuildings().front().get();
    CCity* city = Add<CCity>();
    city->SetName(L"Harbour");
    city->SetPopulation(20.0f);
    // Filled in by the script, because the dialog is local to RunCityDialog and gone once it
    // returns.
    size_t rows = 0;
    CRect frame;
    EXPECT_EQ(RunCityDialog(city, [&](CMapEditorCityDialog& d) {
                  rows = d.m_Rows.size();
                  frame = RectOf(&d);
                  EXPECT_EQ(d.m_Rows[0].button->WindowText(), first->m_strExternalName);
                  ClickWindow(d.m_Rows[0].button.get());
                  // Checked while the dialog is still open: the row's click has changed the city
                  // without waiting for OK.
                  EXPECT_EQ(city->CountBuildingsNamed(first->m_strInternalName), 1);
                  // Name and value wait for OK, unlike the rows. After Cancel the city is still
                  // Harbour with 20, but keeps its new building.
                  Retype(*d.m_pNameEdit, "Renamed");
                  Retype(*d.m_pValueEdit, "50");
                  Screenshot("editor_city_dialog");
                  ClickWindow(&d.m_btnCancel);
              }),
              IDCANCEL);
    EXPECT_EQ(rows, Rules()->GetBuildings().size());
    EXPECT_EQ(frame.Size(), CSize(240, 295));
    EXPECT_EQ(city->CountBuildingsNamed(first->m_strInternalName), 1);
    EXPECT_EQ(city->GetName(), CString(L"Harbour"));
    EXPECT_FLOAT_EQ(city->GetPopulation(), 20.0f);

    // A checked row unchecks: every building of that name goes.
    city->AddBuildingByName(first->m_strInternalName);
    // The first run left one building and the line above adds another of the same name, so a
    // single click must take the count to 0, not just lower it by one.
    RunCityDialog(city, [&](CMapEditorCityDialog& d) {
        ClickWindow(d.m_Rows[0].button.get());
        ClickWindow(&d.m_btnOK);
    });
    EXPECT_EQ(city->CountBuildingsNamed(first->m_strInternalName), 0);
}

TEST_F(PropertyDialogsTest, ResourceSiteDialogIsShortWithoutBuildingsAndClampsItsRate) {
    CResourceSource* site = Add<CResourceSource>();
    ASSERT_NE(site, nullptr);
    const struct {
        const char* typed;
        // The last case does not fit a 32-bit integer and must still end at the upper bound of 99
        // instead of wrapping round.
        int stored;
    } cases[] = {{"abc", 1}, {"500", 99}, {"7", 7}, {"99999999999999", 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CSize size;
        // Starts as true, so the check below fails if the script never runs.
        bool buildings = true;
        RunCityDialog(site, [&](CMapEditorCityDialog& d) {
            size = RectOf(&d).Size();
            // Either a created building list window or a single row counts as having buildings.
            buildings = d.m_wndBuildings.m_hWnd != nullptr || !d.m_Rows.empty();
            Retype(*d.m_pNameEdit, "Deep Well");
            Retype(*d.m_pValueEdit, c.typed);
            ClickWindow(&d.m_btnOK);
        });
        EXPECT_EQ(size, CSize(240, 155));
        EXPECT_FALSE(buildings);
        EXPECT_EQ(site->GetIntegerRate(), c.stored);
        EXPECT_EQ(site->GetName(), CString(L"Deep Well"));
    }
}

TEST_F(PropertyDialogsTest, AirfieldImprovementToggledTwiceLeavesTheAirfieldAsItWas) {
    // The default rules set has none: two of our own.
    CUnitset* rules = g_pCommonState->GetUnitset();
    // Added before the dialog is built, because its rows are compared with the rules' list.
    // Internal and external name are the same here.
    for (const wchar_t* name : {L"Control Tower", L"Hangar"}) {
        auto improvement = std::make_unique<CAirfieldImprovement>(rules);
        improvement->m_strInternalName = improvement->m_strExternalName = name;
        rules->AddAirfieldImprovement(std::move(improvement));
    }
    const CAirfieldImprovement* first = Rules()->GetAirfieldImprovements().front().get();
    CAirfield* airfield = Add<CAirfield>();
    airfield->SetName(L"North Strip");
    CMapEditorAirfieldDialog dialog(airfield, g_pMainDlg);
    ScriptModal([&](CWnd*) {
        EXPECT_EQ(RectOf(&dialog).Size(), CSize(240, 225));
        // A fatal check, because the lines below index row 0.
        ASSERT_EQ(dialog.m_Rows.size(), Rules()->GetAirfieldImprovements().size());
        ClickWindow(dialog.m_Rows[0].button.get());
        EXPECT_EQ(airfield->CountImprovements(first->m_strInternalName), 1);
        Screenshot("editor_airfield_dialog");
        // The same row works as a switch: the first click adds the improvement at once, the second
        // takes it away.
        ClickWindow(dialog.m_Rows[0].button.get());
        EXPECT_EQ(airfield->CountImprovements(first->m_strInternalName), 0);
        Retype(*dialog.m_pNameEdit, "South Strip");
        ClickWindow(&dialog.m_btnOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(airfield->GetName(), CString(L"South Strip"));
    // The list itself must be empty, which also rules out an improvement left under another name.
    EXPECT_EQ(airfield->GetImprovements().size(), 0u);
}

// ---- Unit template picker ----

class PickerTest : public EditorDialogTest {
protected:
    // Lets the popup timer see the pointer outside, then clicks there.
    static void ClickOutside(int x, int y) {
        // The order matters: the clock moves 10 past one full period between the move and the
        // click, so the timer has already noticed the pointer outside when the click arrives.
        MouseMove(x, y);
        AdvanceClock(kPopupCapturePeriod + 10);
        Click(x, y);
        Pump();
    }
};

TEST_F(PickerTest, AnEmptyListClosesOnAnyClickWithNoChoice) {
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        CMapEditorSelectUnitTemplateDialog picker(g_pMainDlg);
        picker.m_nX = 100;
        picker.m_nY = 100;
        ScriptModal([&](CWnd*) {
            if (inside) {
                ClickWindow(&picker.m_wndContent);
            } else {
                // At 100,100 a frame of 252 by 165, the size checked in the last test, ends at
                // 352,265, so this point lies well outside it.
                ClickOutside(600, 500);
            }
        });
        // The result is IDOK even without a choice, so a caller has to look at the name or the id
        // to tell whether something was picked.
        EXPECT_EQ(picker.DoModal(), IDOK);
        EXPECT_TRUE(picker.m_strChosenName.IsEmpty());
        EXPECT_EQ(picker.m_nChosenId, 0);
    }
}

TEST_F(PickerTest, ARowClickChoosesItsInternalNameAndTheCurrentOneIsScrolledIntoView) {
    const auto& templates = Rules()->GetUnitTemplates();
    // The sixth template is used below, and the list must be longer than the view for it to scroll
    // at all.
    ASSERT_GE(templates.size(), 8u);
    const CUnitTemplate* sixth = templates[5].get();
    const struct {
        CString current;
        // Five rows of 40 come before the sixth, less 1, which makes 199. The checks use this only
        // to tell zero from nonzero, as the view may stop earlier.
        int scroll;
    } cases[] = {{L"No Such Unit", 0}, {sixth->GetExternalName(), 5 * 40 - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(qel::WideToUtf8(c.current));
        CMapEditorSelectUnitTemplateDialog picker(g_pMainDlg);
        for (const auto& t : templates) picker.AddUnitTemplate(t.get());
        // The current entry is matched by external name, while a click gives back the internal
        // one. An unknown name leaves the list at the top.
        picker.m_strCurrentName = c.current;
        picker.m_nX = 200;
        picker.m_nY = 150;
        // Neither check accepts -1, so a script that never ran cannot pass.
        int scroll = -1;
        ScriptModal([&](CWnd*) {
            scroll = picker.m_wndContent.m_nScrollY;
            if (c.scroll) Screenshot("editor_unit_picker");
            ClickOutside(700, 600);
        });
        picker.DoModal();
        // The view may stop at the end of the content; never at the top when scrolled.
        if (c.scroll == 0) {
            EXPECT_EQ(scroll, 0);
        }
        else EXPECT_GT(scroll, 0);
        // Clicking outside gives no choice, even when a current name was set.
        EXPECT_TRUE(picker.m_strChosenName.IsEmpty());
    }
    CMapEditorSelectUnitTemplateDialog picker(g_pMainDlg);
    for (const auto& t : templates) picker.AddUnitTemplate(t.get());
    picker.m_nX = 200;
    picker.m_nY = 150;
    // Row index 1 gives id 1001, so the id is not the bare index; 0 is left to mean no choice.
    ScriptModal([&](CWnd*) { ClickWindow(picker.m_Rows[1].get()); });
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(picker.m_strChosenName, templates[1]->GetInternalName());
    EXPECT_EQ(picker.m_nChosenId, 1001);
}

TEST_F(PickerTest, NearTheRightOrBottomEdgeItOpensToTheLeftOrAbove) {
    const CSize screen = PopupScreenLimits();
    const struct {
        // To the left, the popup moves by 242 although it is 252 wide, so its right edge ends 10
        // past the requested x. Above, it moves by its full height of 165 and ends exactly at the
        // requested y.
        int x, y;
        CPoint expected;
    } cases[] = {{100, 100, {100, 100}},
                 {screen.cx - 100, 100, {screen.cx - 100 - 242, 100}},
                 {100, screen.cy - 100, {100, screen.cy - 100 - 165}}};
    for (const auto& c : cases) {
        // Packs both coordinates into one number for the trace: 100,100 reads 1000100.
        SCOPED_TRACE(c.x * 10000 + c.y);
        CMapEditorSelectUnitTemplateDialog picker(g_pMainDlg);
        picker.AddUnitTemplate(Rules()->GetUnitTemplates().front().get());
        picker.m_nX = c.x;
        picker.m_nY = c.y;
        CRect frame;
        ScriptModal([&](CWnd*) {
            // Measured before the click, while the popup window still exists.
            frame = RectOf(&picker);
            ClickOutside(5, 5);
        });
        picker.DoModal();
        EXPECT_EQ(frame.TopLeft(), c.expected);
        EXPECT_EQ(frame.Size(), CSize(252, 165));
    }
}

}  // namespace
}  // namespace qel::editortest
