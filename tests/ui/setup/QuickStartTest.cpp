// The quick-start dialog in a real window over a common state with the
// default rules set: the record its OK fills, seeded, and its buttons.
#include <set>

#include "common/CommonStateTestKit.h"
#include "mapview/images/AppImages.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/GeneralPopup2.h"
#include "ui/ingame/FlagPopup.h"
#include "ui/setup/NewGameQuickStartDialog.h"

namespace qel::gui::test {
namespace {

// The dialog is modeless here, so a test can call its OnOK directly and look at the record as soon
// as the call returns.
class QuickStartTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_images.LoadFlags();
    }
    // The dialog, made modeless over the record.
    std::unique_ptr<CNewGameQuickStartDialog> Open(CWorldBuildDesc& record) {
        // The record is set before the window is made, and the dialog keeps only a pointer to it.
        // Callers declare the record first so that it outlives the dialog.
        auto dialog = std::make_unique<CNewGameQuickStartDialog>();
        dialog->m_pSettings = &record;
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        Pump();
        return dialog;
    }
    // Clicks the popup row with that caption.
    static void ChooseRow(const CString& caption) {
        // Searches by caption, so the popup must already be open. A failed assertion leaves only
        // this helper, and the calling test goes on.
        CWnd* row = FindWindowByText(caption);
        ASSERT_NE(row, nullptr) << WideToUtf8(caption);
        ClickWindow(row);
        Pump();
    }
    qel::test::CommonStateKit kit;
    CAppImages m_images;
};

TEST_F(QuickStartTest, OKFillsARandomGameOfTheChosenDifficultyAndSize) {
    // Names enough for three computer players and no more, one of them the player's own.
    kit.state.ReadPlayerNames(L"Ada\r\nBea\r\nCyd\r\nDot\r\n");
    // Collect what forty seeds produce, so the end of the test can check that each allowed value
    // really turns up.
    std::set<int> counts, widths, heights;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        CWorldBuildDesc record;
        auto dialog = Open(record);
        dialog->m_strFlag = L"Germany (Axis)";
        dialog->m_nDifficulty = 3;  // Hard
        dialog->m_editName.SetWindowText(L"Ada");
        // Seeded after the dialog is open, so the draws made by OK depend on this seed alone.
        qel::SRand(seed);
        dialog->OnOK();
        ASSERT_EQ(record.m_iPlayerCount, static_cast<int>(record.m_Players.size()));
        counts.insert(record.m_iPlayerCount);
        // The player and two or three computers. Four names less the player's own "Ada" leave
        // three, just enough for the larger game.
        EXPECT_TRUE(record.m_iPlayerCount == 3 || record.m_iPlayerCount == 4) << seed;
        const CPlayer& me = *record.m_Players[0];
        EXPECT_EQ(me.m_iNumber, 1);
        EXPECT_EQ(me.m_iKind, enumLocalPlayer);
        EXPECT_EQ(me.m_strName, CString(L"Ada"));
        EXPECT_EQ(me.GetFlagName(), CString(L"Germany (Axis).bmp"));
        // A repeated name would make the set smaller than the player list.
        std::set<std::wstring> names;
        for (const auto& player : record.m_Players) names.insert(player->m_strName.GetString());
        EXPECT_EQ(names.size(), record.m_Players.size()) << "two players of one name, seed " << seed;
        // Negative means no computer has been seen yet. The first one sets the value and each
        // later one must equal it.
        float multiplier = -1;
        for (size_t i = 1; i < record.m_Players.size(); ++i) {
            const CPlayer& ai = *record.m_Players[i];
            EXPECT_EQ(ai.m_iNumber, static_cast<int>(i) + 1);
            EXPECT_EQ(ai.m_iKind, enumEliteAI);
            EXPECT_NE(ai.GetFlagName(), me.GetFlagName()) << seed;
            EXPECT_GE(ai.m_fProductionMultiplier, 1.0f);
            EXPECT_LE(ai.m_fProductionMultiplier, 1.1f);
            if (multiplier >= 0) {
                EXPECT_EQ(ai.m_fProductionMultiplier, multiplier) << "one multiplier for all";
            }
            multiplier = ai.m_fProductionMultiplier;
        }
        // Small: each axis 1000 or 1200 on its own; cells a quarter.
        widths.insert(record.m_iWorldWidth);
        heights.insert(record.m_iWorldHeight);
        EXPECT_TRUE(record.m_iWorldWidth == 1000 || record.m_iWorldWidth == 1200) << seed;
        EXPECT_TRUE(record.m_iWorldHeight == 1000 || record.m_iWorldHeight == 1200) << seed;
        // A width of 1000 gives 250 cells and 1200 gives 300.
        EXPECT_EQ(record.m_iCellsX * 4, record.m_iWorldWidth);
        EXPECT_GE(record.m_iFreeResearch, 30);
        EXPECT_LE(record.m_iFreeResearch, 70);
        EXPECT_GE(record.m_iFreeProduction, 100);
        EXPECT_LE(record.m_iFreeProduction, 240);
        EXPECT_EQ(record.m_strUnitsetFileName, CString(qel::test::CommonStateKit::kDefaultUnitset));
    }
    // Equality checks both ways: no other value came up, and none of the allowed ones was missed.
    EXPECT_EQ(counts, (std::set<int>{3, 4}));
    EXPECT_EQ(widths, (std::set<int>{1000, 1200}));
    EXPECT_EQ(heights, (std::set<int>{1000, 1200}));
}

// The ranges do not overlap, so a record filled for the wrong size fails whatever the random draw
// was.
TEST_F(QuickStartTest, EachSizeFromTheMapSizeButtonLandsInTheRecord) {
    const struct {
        int id;
        int low, high;
    } sizes[] = {{1, 1000, 1200}, {2, 1400, 1600}, {3, 1800, 2000}};
    for (const auto& size : sizes) {
        CWorldBuildDesc record;
        auto dialog = Open(record);
        ClickWindow(&dialog->m_btnMapSize);
        Pump();
        // The dialog's own caption function finds the row and checks the button, so rewording a
        // caption does not break the test.
        ChooseRow(CNewGameQuickStartDialog::MapSizeCaption(size.id));
        EXPECT_EQ(dialog->m_nMapSize, size.id);
        CString caption;
        dialog->m_btnMapSize.GetWindowText(caption);
        EXPECT_EQ(caption, CNewGameQuickStartDialog::MapSizeCaption(size.id));
        // OK fills nothing while the name is empty.
        dialog->m_editName.SetWindowText(L"Ada");
        dialog->OnOK();
        EXPECT_GE(record.m_iWorldWidth, size.low);
        EXPECT_LE(record.m_iWorldWidth, size.high);
        EXPECT_GE(record.m_iWorldHeight, size.low);
        EXPECT_LE(record.m_iWorldHeight, size.high);
        if (size.id == 3) Screenshot("quick-start");
    }
}

TEST_F(QuickStartTest, TheFlagPickerSetsTheFlagAndAnEmptyNameStartsNothing) {
    CWorldBuildDesc record;
    auto dialog = Open(record);
    EXPECT_EQ(dialog->m_strFlag, CString(L"United States"));
    ClickWindow(&dialog->m_btnFlag);
    Pump();
    ChooseRow(L"Brazil");
    EXPECT_EQ(dialog->m_strFlag, CString(L"Brazil"));
    // Picking a flag must load its picture along with the name.
    EXPECT_NE(dialog->m_pFlagBitmap, nullptr);

    dialog->m_editName.SetWindowText(L"");
    dialog->OnOK();
    // With no name OK returns with the window still there and not one player written to the
    // record.
    EXPECT_TRUE(dialog->IsWindow());
    EXPECT_TRUE(record.m_Players.empty());
}

// The loop ends only because each call removes the element it returns. Three different strings
// from a list of three mean that each was taken once.
TEST(PickRandomStringTest, TakesOneElementOutAndAnEmptyListGivesNothing) {
    std::vector<CString> list{L"a", L"b", L"c"};
    std::set<std::wstring> seen;
    qel::SRand(3);
    while (!list.empty()) seen.insert(PickRandomString(list).GetString());
    EXPECT_EQ(seen.size(), 3u);
    // An empty list gives an empty string and stays empty.
    EXPECT_EQ(PickRandomString(list), CString());
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace qel::gui::test
