// The end-of-game and player-lost notices: the winners' heading, the rows of
// known and unknown players, the shares of a population of 0, the pictures
// and the screenshot the dialog saves of itself.
#include <filesystem>

#include "app/ShellServices.h"
#include "common/CommonStateTestKit.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/ImageFile.h"
#include "ui/ingame/EndOfGameDialogs.h"
#include "world/EndGameState.h"

namespace qel::gui::test {
namespace {

using Texts = std::vector<CString>;

// Opens the two notices about finished games and lost players and compares the texts, pictures and
// captions they build with the expected ones. The kit supplies settings with players 1 to 3, whose
// names appear in the rows. For the end-of-game dialog a test first fills the shared state, then
// calls Open, and reads the pieces of the result label through TextsOf and Has. The player-lost
// dialog takes its players and its reason directly, before it is created.
class EndOfGameTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        kit.state.SetWorldBuildDesc(kit.Settings({enumLocalPlayer, enumNoviceAI, enumNoviceAI}));
    }
    // The dialog gets a pointer to the fixture's state, so the state must be filled before this
    // call and must outlive the dialog. A failed creation is noted with EXPECT_TRUE because
    // ASSERT_TRUE cannot be used in a function that returns a value.
    std::unique_ptr<CEndOfGameDialog> Open(int local) {
        auto dialog = std::make_unique<CEndOfGameDialog>();
        dialog->m_nLocalPlayer = local;
        dialog->m_pEndGameState = &state;
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        Pump();
        return dialog;
    }
    static Texts TextsOf(const CBCButton& label) {
        Texts out;
        for (const auto& t : label.Texts()) out.push_back(t->m_strText);
        return out;
    }
    static bool Has(const Texts& texts, const CString& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    qel::test::CommonStateKit kit;
    CEndGameState state;
};

TEST_F(EndOfGameTest, TheWinnersHeadingFollowsTheirNumberAndTeam) {
    struct Case {
        std::vector<int> winners;
        const wchar_t* team;
        const wchar_t* heading;
    };
    const Case cases[] = {{{1}, L"", L"Winner:"}, {{1, 2}, L"", L"Winners:"}, {{1, 2}, L"Blue", L"Winners (Blue):"}};
    for (const Case& c : cases) {
        // AddTail appends, so without a fresh state the second case would hold the winners 1, 1
        // and 2.
        state = CEndGameState();
        state.m_iEndKind = CEndGameState::enumConquest;
        for (int w : c.winners) state.m_Winners.AddTail(w);
        state.m_strTeamName = c.team;
        auto dialog = Open(1);
        const Texts texts = TextsOf(dialog->m_lblResult);
        EXPECT_TRUE(Has(texts, c.heading)) << qel::WideToUtf8(CString(c.heading));
        EXPECT_TRUE(Has(texts, L"Congratulations! You won!"));
        EXPECT_EQ(dialog->m_lblResult.Texts().front()->m_pFont, &dialog->m_fontTitle);  // the title's 21-px font
    }
}

TEST_F(EndOfGameTest, RowsOfKnownAndUnknownPlayersAndAPopulationOfZero) {
    state.m_iEndKind = CEndGameState::enumPopulation;
    state.m_iPopulationShare = 80;
    state.m_Winners.AddTail(2);
    state.m_Winners.AddTail(7);  // not in the game's settings
    state.m_Losers.AddTail(1);
    state.m_Losers.AddTail(3);
    state.m_Losers.AddTail(9);
    // A player with an outcome gets it and the turn after the name, as in "Name 1, Defeated, Turn
    // 12". Player 3 below has enumNone, and the row is just the name.
    state.SetOutcome(1, CEndGameState::enumDefeated, 12);
    state.SetOutcome(3, CEndGameState::enumNone, 0);
    // With the total at 0 the share is 8.0 / 0.1 = 80, which is shown as 8000%.
    state.SetPopulation(2, 8.0f, 0.0f);
    state.m_fTotalPopulation = 0.0f;  // shares then divide by 0.1
    auto dialog = Open(1);
    const Texts texts = TextsOf(dialog->m_lblResult);
    for (const wchar_t* line : {L"You have lost.", L"Name 2 controls 80% of the population.", L"Winners:", L"Name 2",
                                L"Player 7", L"(8000%) 8.0 Population", L"Losers:", L"Name 1, Defeated, Turn 12",
                                L"Name 3", L"Player 9"})
        EXPECT_TRUE(Has(texts, line)) << qel::WideToUtf8(CString(line));
    // The capital P matters: the sentence "controls 80% of the population." is not counted. That
    // leaves the row of player 2, the one player given a population.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const CString& t) { return t.Find(L"Population") >= 0; }), 1);
    bool china = false, finland = false;
    // The flags are collected with |= so that a picture found early is not forgotten when later
    // ones have other file names.
    for (const auto& image : dialog->m_lblResult.Images()) {
        china |= image->m_pBitmap->GetFileName().Find(L"China.bmp") >= 0;
        finland |= image->m_pBitmap->GetFileName().Find(L"Finland.bmp") >= 0;
    }
    EXPECT_TRUE(china);
    EXPECT_TRUE(finland);
    Screenshot("end-of-game-lost");
}

TEST_F(EndOfGameTest, GrabScreenshotWritesAPictureOfTheDialog) {
    state.m_iEndKind = CEndGameState::enumEndTurn;
    state.m_iEndTurn = 3;
    state.m_Winners.AddTail(1);
    state.SetPopulation(1, 4.0f, 0.0f);
    // 4.0 of 8.0 gives the "(50%)" expected below.
    state.m_fTotalPopulation = 8.0f;
    SetShellWindow(&GetMainWindowShell());  // the program's own
    auto dialog = Open(1);
    EXPECT_TRUE(Has(TextsOf(dialog->m_lblResult), L"The game automatically ended on turn 3."));
    EXPECT_TRUE(Has(TextsOf(dialog->m_lblResult), L"(50%) 4.0 Population"));
    Screenshot("end-of-game-won");
    // The answer has to be queued before the click, because the box is modal and would otherwise
    // wait inside the click.
    AnswerModal(IDOK);  // the box that names the file
    ClickWindow(&dialog->m_btnScreenshot);
    Pump();
    ASSERT_FALSE(dialog->m_strLastScreenshot.IsEmpty());
    CImageFile image;
    // Reading the file back shows that a picture that can be loaded was written, not just that a
    // name was stored. The size checks below then expect the whole 550 by 450 dialog.
    ASSERT_TRUE(image.Load(dialog->m_strLastScreenshot, false, kMagenta));
    EXPECT_EQ(image.GetWidth(), 550);
    EXPECT_EQ(image.GetHeight(), 450);
    // The shell window is global state, so it is taken back here for the tests that follow.
    SetShellWindow(nullptr);
}

TEST_F(EndOfGameTest, PlayerLostNoticesForTheLocalPlayerAndAnother) {
    CPlayerHasLostDialog local;
    local.m_nLocalPlayer = 1;
    // The numbers go in as 3, 1, 3 and come out as {1, 3}: the list is kept sorted and a repeated
    // player is ignored.
    local.AddPlayer(3);
    local.AddPlayer(1);
    local.AddPlayer(3);
    EXPECT_EQ(local.m_Players, (std::vector<int>{1, 3}));
    local.m_bDefeated = true;
    ASSERT_TRUE(local.CreateModeless(nullptr));
    Pump();
    EXPECT_EQ(local.m_strCaption, CString(L"You Lost"));
    // The local player is among the losers, so the text speaks to "you" and does not name player
    // 3, who is also in the list.
    EXPECT_EQ(TextsOf(local.m_lblPicture),
              Texts{L"You have lost.\nYour nation lies in ruins,\noccupied by a foreign power."});
    Screenshot("player-lost-local");
    local.DestroyWindow();

    // Here the local player 1 is not in the list, so the caption gives the reason and the text
    // names the player who resigned.
    CPlayerHasLostDialog other;
    other.m_nLocalPlayer = 1;
    other.AddPlayer(2);
    other.m_bResigned = true;
    ASSERT_TRUE(other.CreateModeless(nullptr));
    Pump();
    EXPECT_EQ(other.m_strCaption, CString(L"Resigned"));
    EXPECT_EQ(TextsOf(other.m_lblPicture), Texts{L"Name 2 has resigned."});
    Screenshot("player-lost-other");
    other.DestroyWindow();
}

}  // namespace
}  // namespace qel::gui::test
