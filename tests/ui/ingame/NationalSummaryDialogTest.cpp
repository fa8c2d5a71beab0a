// The national summary over a real new game: the units page's counts, the
// income rows with their incomplete-data mark and a total without
// production, the server world's "View As:", and the history's steps.
#include <algorithm>

#include <SDL.h>

#include "common/CommonStateTestKit.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/NationalSummaryDialog.h"
#include "world/WorldDescPlayer.h"

namespace qel::gui::test {
namespace {

std::string Narrow(const CString& s) { return qel::test::Narrow(s); }

// The texts keep the order of the row's columns, so tests can address a column by its index.
std::vector<std::string> TextsOf(const CBCButton& row) {
    std::vector<std::string> out;
    for (const auto& t : row.Texts()) out.push_back(Narrow(t->m_strText));
    return out;
}

class NationalSummaryTest : public DialogTest {
protected:
    // The list holds one kind per player, in player order. If there is no world for player 1, the
    // update is simply not delivered.
    void NewGame(const std::vector<int>& kinds) {
        ASSERT_TRUE(kit.NewGame(kit.Settings(kinds, 600), 5));
        kit.state.StopAIThread();
        if (CWorldDescPlayer* world = kit.state.GetPlayerWorld(1))
            qel::test::DeliverLastUpdate(*kit.state.GetServerWorld(), *world);
    }
    // A modeless dialog returns control at once, so the test can read members and send commands
    // between steps. The caller owns the dialog.
    std::unique_ptr<CNationalSummaryDialog> Open() {
        auto dialog = std::make_unique<CNationalSummaryDialog>();
        // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        Pump();
        return dialog;
    }
    // The rows of the current page that name a player (its flag and name).
    static std::vector<CBCButton*> PlayerRows(CNationalSummaryDialog& d) {
        std::vector<CBCButton*> out;
        // A player row is known by its seven texts: the name, production, four goods and the total
        // on the income page. If a column is added or dropped, this number must change too.
        for (const auto& row : d.m_Rows)
            if (row->Texts().size() == 7) out.push_back(row.get());
        return out;
    }
    qel::test::CommonStateKit kit;
};

TEST_F(NationalSummaryTest, PagesOfAPlayerWorldShowWhatHeMayKnow) {
    NewGame({enumLocalPlayer, enumNoviceAI, enumNoviceAI});
    auto dialog = Open();
    ASSERT_EQ(dialog->m_pWorld, kit.state.GetPlayerWorld(1));
    EXPECT_FALSE(dialog->m_bServerWorld);
    EXPECT_EQ(dialog->m_nViewedPlayer, 1);

    // Units: his starting units are deployed; nothing else shows a count,
    // never a 0.
    int unitRows = 0;
    for (const auto& row : dialog->m_Rows) {
        CString name;
        row->GetWindowText(name);
        // Rows without a name or without any text carry no counts and are passed over.
        if (name.IsEmpty() || row->Texts().empty()) continue;
        ++unitRows;
        for (const std::string& t : TextsOf(*row)) EXPECT_NE(t, "0") << Narrow(name);
    }
    // At least one row must have been examined, or the loop above would pass without checking
    // anything.
    EXPECT_GE(unitRows, 1);
    Screenshot("national-summary-units");

    // The tabs are driven by their command ids, as a click on them would do. Pages count from 0:
    // improvements is 1, income 2, collected 3 and history 4.
    dialog->SendMessage(WM_COMMAND, CNationalSummaryDialog::kImprovementsTab, 0);
    Pump();
    EXPECT_EQ(dialog->m_nPage, 1);
    Screenshot("national-summary-improvements");

    dialog->SendMessage(WM_COMMAND, CNationalSummaryDialog::kIncomeTab, 0);
    Pump();
    const auto rows = PlayerRows(*dialog);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto texts = TextsOf(*rows[i]);
        // Row 0 is the viewer himself, whose data is complete. The two rivals must carry the mark.
        const bool incomplete = texts[0].find("(*Incomplete Data)") != std::string::npos;
        EXPECT_EQ(incomplete, i != 0) << texts[0];
        // Total is gold, iron, oil and food: production stays out.
        const int goods = std::stoi(texts[2]) + std::stoi(texts[3]) + std::stoi(texts[4]) + std::stoi(texts[5]);
        EXPECT_EQ(std::stoi(texts[6]), goods) << texts[0];
    }
    // Column 1 is production. Because it is above 0 here, a total that wrongly included it would
    // have failed the sum check for this row.
    EXPECT_GT(std::stoi(TextsOf(*rows[0])[1]), 0) << "his cities produce";
    // A null handle means the label's window does not exist, not just that it is hidden.
    EXPECT_FALSE(dialog->m_lblFirstTurn.m_hWnd) << "no turn labels at turn 1";
    Screenshot("national-summary-income");

    dialog->SendMessage(WM_COMMAND, CNationalSummaryDialog::kCollectedTab, 0);
    Pump();
    EXPECT_EQ(dialog->m_nPage, 3);

    dialog->SendMessage(WM_COMMAND, CNationalSummaryDialog::kHistoryTab, 0);
    Pump();
    // The page just chosen shows, and the income page opened earlier must be hidden again.
    EXPECT_TRUE(dialog->m_Pages[4].IsWindowVisible());
    EXPECT_FALSE(dialog->m_Pages[2].IsWindowVisible());
    Screenshot("national-summary-history");
}

TEST_F(NationalSummaryTest, ComputersOnlyReadTheServerWorldAsAChosenPlayer) {
    NewGame({enumNoviceAI, enumNoviceAI});
    auto dialog = Open();
    // With no local player in the game the dialog falls back to the server world and starts by
    // viewing player 1.
    ASSERT_EQ(dialog->m_pWorld, kit.state.GetServerWorld());
    EXPECT_TRUE(dialog->m_bServerWorld);
    EXPECT_EQ(dialog->m_nViewedPlayer, 1);
    CString line;
    dialog->m_lblViewAs.GetWindowText(line);
    EXPECT_EQ(Narrow(line), "View As: Player 1, Name 1");

    dialog->SendMessage(WM_COMMAND, CNationalSummaryDialog::kIncomeTab, 0);
    Pump();
    for (CBCButton* row : PlayerRows(*dialog))
        EXPECT_EQ(TextsOf(*row)[0].find("Incomplete"), std::string::npos) << "the server world knows all";
    dialog->SetViewedPlayer(2);
    dialog->m_lblViewAs.GetWindowText(line);
    EXPECT_EQ(Narrow(line), "View As: Player 2, Name 2");
    // Changing the viewed player must keep the income page open and not return to the first one.
    EXPECT_EQ(dialog->m_nPage, 2);
    Screenshot("national-summary-view-as");

    dialog->SendMessage(WM_COMMAND, CNationalSummaryDialog::kCollectedTab, 0);
    Pump();
    const auto rows = PlayerRows(*dialog);
    ASSERT_EQ(rows.size(), 1u) << "the viewed player's record alone while nobody has lost";
    EXPECT_EQ(TextsOf(*rows[0])[0], "Name 2");
    Screenshot("national-summary-collected");
}

TEST_F(NationalSummaryTest, TheHistoryStepsOneTurnPerTickAndStopsAtItsEnd) {
    NewGame({enumLocalPlayer, enumNoviceAI});
    auto dialog = Open();
    CReplayLastTurn& bar = dialog->m_ReplayBar;
    EXPECT_FALSE(bar.m_bPlaying);
    // The bar is put straight into a playing state from turn 1 to turn 3, so no timer or real
    // history is needed.
    bar.m_fPosition = 1.0f;
    bar.m_nEndTurn = 3;
    bar.m_bPlaying = true;
    bar.m_bPaused = false;
    std::vector<float> positions;
    for (int i = 0; i < 4; ++i) {
        dialog->StepHistory();
        positions.push_back(bar.m_fPosition);
    }
    // Each step adds one turn: 1 becomes 2, then 3. The third and fourth steps find the end
    // reached and leave the position at 3, and playing is switched off.
    EXPECT_EQ(positions, (std::vector<float>{2.0f, 3.0f, 3.0f, 3.0f}));
    EXPECT_FALSE(bar.m_bPlaying);
    bar.m_bPlaying = true;
    // Playing and paused are set together here, and paused wins: the position stays at 1.5.
    bar.m_bPaused = true;
    bar.m_fPosition = 1.5f;
    dialog->StepHistory();
    EXPECT_EQ(bar.m_fPosition, 1.5f) << "paused";
}

TEST_F(NationalSummaryTest, FitsAShortScreenAndItsHistoryScrollsIntoView) {
    // The smallest main window (790 x 560) and a smaller screen still.
    struct Case {
        int width, height;
        const char* shot;
    };
    NewGame({enumLocalPlayer, enumNoviceAI});
    for (const Case& c : {Case{790, 560, "national-summary-smallest-window"}, Case{640, 480, nullptr}}) {
        SCOPED_TRACE(c.height);
        // The window is resized before the dialog opens, so the dialog is laid out for the small
        // size from the start.
        ResizeOsWindowAsUser(c.width, c.height);
        auto dialog = Open();
        const CRect frame = RectOf(dialog.get());
        // PtInRect leaves out the right and bottom edges, so only the top left corner is tested
        // with it and the far edges are compared by value.
        EXPECT_TRUE(CRect(0, 0, c.width, c.height).PtInRect(frame.TopLeft()));
        EXPECT_LE(frame.right, c.width);
        EXPECT_LE(frame.bottom, c.height);
        const CRect container = RectOf(&dialog->m_wndContainer);
        EXPECT_EQ(frame.bottom - container.bottom, 55) << "the foot under the pages keeps its height";
        // Every page must end at least 50 above the bottom of the frame, hidden pages included.
        for (auto& page : dialog->m_Pages) EXPECT_LE(RectOf(&page).bottom, frame.bottom - 50);

        dialog->SendMessage(WM_COMMAND, CNationalSummaryDialog::kHistoryTab, 0);
        Pump();
        CGeneralSubWindow2& history = dialog->m_Pages[4];
        ASSERT_TRUE(history.IsWindowVisible());
        // Scrolling far down must bring the end of the page into view, so the replay bar's bottom
        // lies no lower than the page's own. The same distance back up restores the view for the
        // picture.
        history.ScrollBy(0, 1000);
        Pump();
        EXPECT_LE(RectOf(&dialog->m_ReplayBar).bottom, RectOf(&history).bottom) << "the bar can be reached";
        history.ScrollBy(0, -1000);
        Pump();
        if (c.shot) Screenshot(c.shot);
    }
}

// It changes nothing: its Close button under the pages and Escape both end
// it, as the caption's X does.
TEST_F(NationalSummaryTest, CloseUnderThePagesAndEscapeEndIt) {
    NewGame({enumLocalPlayer, enumNoviceAI});
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        // This is set only inside the script, so checking it after DoModal also proves that the
        // script got as far as finding the button.
        bool shown = false;
        ScriptModal([&](CWnd* wnd) {
            auto* dialog = dynamic_cast<CNationalSummaryDialog*>(wnd);
            ASSERT_NE(dialog, nullptr);
            CWnd* close = FindWindowByText(L"Close", dialog);
            ASSERT_NE(close, nullptr);
            // Visibility is read before the dialog is ended, while the button still exists.
            shown = close->IsWindowVisible();
            const CRect button = RectOf(close), frame = RectOf(dialog);
            EXPECT_GE(button.top, RectOf(&dialog->m_wndContainer).bottom) << "below the pages";
            // Two opposite corners inside the frame mean that the whole button is inside it.
            EXPECT_TRUE(frame.PtInRect(button.TopLeft()) && frame.PtInRect(button.BottomRight()));
            if (!escape) Screenshot("national-summary-close");
            if (escape) PressKey(SDLK_ESCAPE);
            else ClickWindow(close);
        });
        CNationalSummaryDialog dialog(nullptr);
        // Both ways out give IDCANCEL, so a caller cannot tell them apart.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(shown);
    }
}

// Players 1 to 19 have colours of their own. The numbers just outside on either side, 0 and 20,
// both give the same fallback colour.
TEST(PlayerColours, FollowTheTableAndOneColourBeyondIt) {
    EXPECT_EQ(GetPlayerColor(1), RGB(255, 0, 0));
    EXPECT_EQ(GetPlayerColor(7), RGB(0, 0, 0));
    EXPECT_EQ(GetPlayerColor(19), RGB(128, 255, 0));
    EXPECT_EQ(GetPlayerColor(0), RGB(128, 255, 255));
    EXPECT_EQ(GetPlayerColor(20), RGB(128, 255, 255));
}

}  // namespace
}  // namespace qel::gui::test
