// Starting resources and free technologies through their dialogs: a cell
// asks for its number (-1, text, Cancel); ten players scroll with their
// headers; a check cell clicked twice leaves the world as it was; rows run by
// display name; a rules set without technologies gives columns only.
#include "editors/map/StartingResourcesDialog.h"
#include "editors/map/TechnologyComparisonDialog.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "tests/editors/map/ScenarioEditorTestKit.h"
#include "toolkit/TextEntryDialogs.h"

namespace qel::editor::test {
namespace {

using ScenarioPanel = CMapEditorPlayerTools;

// The sheet is opened from the panel, and a click on player 2's Iron cell opens a second box for
// the number. Both scripts are queued before the click that needs them, and the stored value is
// checked after the sheet has closed.
TEST_F(ScenarioEditorTest, AResourceCellTakesTheTypedNumber) {
    MakeScenario(2);
    struct Case {
        const char* typed;
        bool ok;
        int stored;
    };
    CPlayer& second = *Settings().FindPlayer(2);
    second.m_iStartingIron = 40;
    // The cases share one world, so each starts from the value the last one stored: 40 becomes
    // 250, then -1, and "lots" is stored as 0. The cancelled 99 must leave that 0, so its expected
    // value depends on the order.
    for (const Case& c : {Case{"250", true, 250}, Case{"-1", true, -1}, Case{"lots", true, 0},
                          Case{"99", false, 0}}) {
        SCOPED_TRACE(c.typed);
        CString caption;
        ScriptModal([&](CWnd* dialog) {
            auto* sheet = static_cast<CStartingResourcesDialog*>(dialog);
            ScriptModal([&](CWnd* box) {
                auto* ask = static_cast<CGenericDialog*>(box);
                // The box names the player in its title and the resource in its prompt, which
                // shows that the click reached the right cell.
                EXPECT_EQ(ask->m_strTitle, CString(L"Name 2"));
                EXPECT_EQ(ask->m_strPrompt, CString(L"Iron"));
                TypeInto(&ask->m_edit, c.typed);
                auto* d = static_cast<CCustomDialog*>(box);
                ClickWindow(c.ok ? &d->m_btnOK : &d->m_btnCancel);
                Pump();
            });
            ClickWindow(sheet->FindCell(2, L"Iron"));
            Pump();
            // Copied out while the sheet is open, since the cell can't be read once the dialog has
            // closed.
            caption = sheet->FindCell(2, L"Iron")->WindowText();
            qel::gui::test::Screenshot("editor-starting-resources");
            ClickOk(dialog);
        });
        ClickPanel(ScenarioPanel::kStartingResources);
        EXPECT_EQ(second.m_iStartingIron, c.stored);
        EXPECT_EQ(caption, FormatString(L"%d", c.stored));
    }
    // The neighbours in the table keep -1, the value of a new player: neither the other player's
    // iron nor this player's money has moved.
    EXPECT_EQ(Settings().FindPlayer(1)->m_iStartingIron, -1);
    EXPECT_EQ(second.m_iStartingMoney, -1);
}

TEST_F(ScenarioEditorTest, TenPlayersScrollTheResourceTableWithItsHeaders) {
    MakeScenario(10);
    // The start values fail both checks at the end if the script never runs: 0 is not above 0, and
    // -1 is not equal to 0.
    int bodyX = 0, headerX = -1;
    ScriptModal([&](CWnd* dialog) {
        CGeneralSpreadsheetWindow& sheet = static_cast<CStartingResourcesDialog*>(dialog)->GetSheet();
        const CRect body = qel::gui::test::RectOf(&sheet.m_Body);
        // Pages right on the body's horizontal bar.
        for (int i = 0; i < 3; ++i) {
            qel::gui::test::Click(body.right - 30, body.bottom - 8);
            Pump();
        }
        bodyX = sheet.m_Body.m_nScrollX;
        headerX = sheet.m_ColumnHeader.m_nScrollX;
        qel::gui::test::Screenshot("editor-starting-resources-ten");
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kStartingResources);
    // Needed beside the comparison below, which would also hold if neither part had scrolled.
    EXPECT_GT(bodyX, 0);
    EXPECT_EQ(headerX, bodyX);
}

// A long nation name widens every column: its heading is not cut.
TEST_F(ScenarioEditorTest, TheResourceColumnsAreAsWideAsTheLongestNationName) {
    MakeScenario(2);
    // Set after MakeScenario, which gives the players its own flags. The display name measured
    // below comes from this file name.
    Settings().FindPlayer(2)->m_strFlagFile = L"Japan (War Flag).bmp";
    const CString longest = Settings().FindPlayer(2)->GetFlagDisplayName();
    int cellWidth = 0;
    ScriptModal([&](CWnd* dialog) {
        auto* sheet = static_cast<CStartingResourcesDialog*>(dialog);
        // Measured in player 1's column although the long name is player 2's, so a sheet that
        // widened just the one column would fail.
        cellWidth = qel::gui::test::RectOf(sheet->FindCell(1, L"Money")).Width();
        qel::gui::test::Screenshot("editor-starting-resources-long-name");
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kStartingResources);
    // The 10 pixels are room beside the text; without them a heading exactly as wide as its column
    // would pass.
    EXPECT_GE(cellWidth, GetTextWidth(longest, nullptr) + 10) << qel::WideToUtf8(longest);
}

TEST_F(ScenarioEditorTest, AFreeTechnologyCellClickedTwiceLeavesTheWorldAsItWas) {
    MakeScenario(2);
    const CUnitset* unitset = kit->state.GetUnitset();
    ASSERT_NE(unitset, nullptr);
    ASSERT_FALSE(unitset->GetTechnologies().empty());
    std::vector<CString> rows;
    // Both flags start at the opposite of what is expected, so a script that stops early can't
    // pass.
    bool afterOne = false, afterTwo = true;
    ScriptModal([&](CWnd* dialog) {
        auto* sheet = static_cast<CTechnologyComparisonDialog*>(dialog);
        rows = sheet->GetRowNames();
        ASSERT_FALSE(rows.empty());
        CBCButton* cell = sheet->FindCell(2, rows[0]);
        ClickWindow(cell);
        Pump();
        // Asked while the dialog is open: a click changes the world at once, without waiting for
        // OK.
        afterOne = world->HasPlayerTech(2, rows[0]);
        qel::gui::test::Screenshot("editor-free-technology");
        ClickWindow(cell);
        Pump();
        afterTwo = world->HasPlayerTech(2, rows[0]);
        // One more technology, for the other player, shows that a cell affects its own player and
        // row alone. It needs at least two rows.
        ClickWindow(sheet->FindCell(1, rows[1]));
        Pump();
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kFreeTechnology);
    EXPECT_TRUE(afterOne);
    EXPECT_FALSE(afterTwo);
    EXPECT_TRUE(world->HasPlayerTech(1, rows[1]));
    EXPECT_FALSE(world->HasPlayerTech(2, rows[1]));
    // The count is 1 because the cell clicked twice no longer counts and the single click for
    // player 1 does.
    EXPECT_EQ(Panel().Button(ScenarioPanel::kFreeTechnology).WindowText(), CString(L"Free Technology: 1"));
    // Every technology has a row, in display-name order.
    ASSERT_EQ(rows.size(), unitset->GetTechnologies().size());
    // Neighbours are compared with "not greater", so equal display names are allowed.
    const auto sorted = CTechnologyComparisonDialog::SortedTechnologies(*unitset);
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(sorted[i - 1]->GetDisplayName().Str(), sorted[i]->GetDisplayName().Str());
}

TEST_F(ScenarioEditorTest, EqualTechnologyNamesBothGetRowsAndNoneGiveColumnsOnly) {
    MakeScenario(3);
    CUnitset* unitset = kit->state.GetUnitset();
    ASSERT_NE(unitset, nullptr);
    // Two technologies under one display name keep the rules set's order.
    auto& technologies = const_cast<std::vector<CUnitsetOwned<CTechnologyDesc>>&>(unitset->GetTechnologies());
    ASSERT_GE(technologies.size(), 2u);
    // Once both display names read "Zeppelins", these inner names are what tells the two apart.
    const CString firstName = technologies[0]->GetName(), secondName = technologies[1]->GetName();
    const CString oldDisplay0 = technologies[0]->GetDisplayName(), oldDisplay1 = technologies[1]->GetDisplayName();
    technologies[0]->m_strDisplayName = L"Zeppelins";
    technologies[1]->m_strDisplayName = L"Zeppelins";
    const auto sorted = CTechnologyComparisonDialog::SortedTechnologies(*unitset);
    std::vector<CString> zeppelins;
    for (const CTechnologyDesc* t : sorted)
        if (t->GetDisplayName() == CString(L"Zeppelins")) zeppelins.push_back(t->GetName());
    // The order matters here: a sort that swapped equal names would give the second name first.
    EXPECT_EQ(zeppelins, (std::vector<CString>{firstName, secondName}));
    technologies[0]->m_strDisplayName = oldDisplay0;
    technologies[1]->m_strDisplayName = oldDisplay1;

    // No rules set: the players' columns and no rows.
    kit->state.SetUnitset(nullptr);
    // Starts at 1 so that the expected 0 has to come from the dialog.
    size_t rowCount = 1;
    int columns = 0;
    ScriptModal([&](CWnd* dialog) {
        auto* sheet = static_cast<CTechnologyComparisonDialog*>(dialog);
        rowCount = sheet->GetRowNames().size();
        columns = sheet->GetColumnCount();
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kFreeTechnology);
    EXPECT_EQ(rowCount, 0u);
    // One column for each of the three players, even with no rows.
    EXPECT_EQ(columns, 3);
    // The pointer read at the start goes back, so the state has its rules set again before
    // TearDown.
    kit->state.SetUnitset(unitset);
}

}  // namespace
}  // namespace qel::editor::test
