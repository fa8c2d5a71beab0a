// The mail window: answering a computer player's options once, the team
// suggestion's status over the turns and the clock, the empty mail, and the
// row of a location that no longer exists.
#include "objects/City.h"
#include "platform/gui/Edit.h"
#include "tests/ui/diplomacy/MailTestKit.h"
#include "ui/diplomacy/InternalMailWindow.h"
#include "ui/diplomacy/ProposalWnd.h"
#include "world/PlayerTeam.h"

namespace qel::gui::test {
namespace {

class InternalMailWindowTest : public MailTest {
protected:
    void SetUp() override {
        MailTest::SetUp();
        m_wnd = std::make_unique<CInternalMailWindow>();
        m_wnd->Create(CRect(10, 40, 500, 400), m_host.get(), true, false);
    }
    void TearDown() override {
        m_wnd.reset();
        MailTest::TearDown();
    }
    std::unique_ptr<CInternalMailWindow> m_wnd;
};

TEST_F(InternalMailWindowTest, OnlyTheFirstPickedOptionIsAnswered) {
    CGameEvent_IMail& mail = NewMail(3);
    mail.AddResponseOption(4, L"Yes");
    mail.AddResponseOption(7, L"Maybe");
    mail.AddResponseOption(9, L"No");
    m_wnd->SetMail(&mail);
    const auto& options = m_wnd->GetOptionButtons();
    ASSERT_EQ(options.size(), 3u);
    for (const auto& b : options) EXPECT_TRUE(b->HasImage(&m_wnd->Picture(CInternalMailWindow::enumEmpty)));
    EXPECT_TRUE(m_wnd->GetOptionsBox().IsWindowVisible());
    Screenshot("mail-options");

    m_wnd->OnOption(CInternalMailWindow::kFirstOption + 1);
    m_wnd->OnOption(CInternalMailWindow::kFirstOption + 2);
    EXPECT_EQ(mail.m_nValueC, 7);
    EXPECT_TRUE(mail.m_bReplied);
    for (size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i]->HasImage(&m_wnd->Picture(CInternalMailWindow::enumTicked)) != FALSE, i == 1) << i;
        EXPECT_FALSE(options[i]->HasImage(&m_wnd->Picture(CInternalMailWindow::enumEmpty)));
    }
    // Shown again, the answer stays ticked alone.
    m_wnd->SetMail(&mail);
    EXPECT_TRUE(m_wnd->GetOptionButtons()[1]->HasImage(&m_wnd->Picture(CInternalMailWindow::enumTicked)));
    EXPECT_TRUE(m_wnd->GetOptionButtons()[0]->Images().empty());
}

TEST_F(InternalMailWindowTest, TheSuggestionExpiresWithItsTurnAndShowsTheTeamOnlyFromTheNext) {
    CIntList members;
    for (int p : {1, 2}) members.AddSortedFromBack(p);
    CPlayerTeam* team = m_world->GetRelations().AddTeam(L"team-x", L"North", members);
    ASSERT_NE(team, nullptr);
    team->m_Accepted = CIntList();  // a suggestion: nobody has answered yet
    SetTurn(5);
    CGameEvent_IMail& mail = NewMail(2);
    mail.m_nTurn = 5;
    mail.SetTeamSuggestion(L"team-x", members);
    m_wnd->SetMail(&mail);
    ASSERT_NE(m_wnd->GetAcceptButton(), nullptr);
    EXPECT_TRUE(m_wnd->GetAcceptButton()->IsWindowVisible());
    EXPECT_FALSE(m_wnd->GetSuggestionLabel()->IsWindowVisible());
    ASSERT_EQ(m_wnd->GetMemberRows().size(), 2u);
    Screenshot("mail-team-suggestion");

    // The last member accepts: the answers go at the next tick, no status yet.
    team->m_Accepted.AddSortedFromBack(2);
    team->m_Accepted.AddSortedFromBack(1);
    EXPECT_TRUE(m_wnd->GetAcceptButton()->IsWindowVisible());
    AdvanceClock(100);
    EXPECT_FALSE(m_wnd->GetAcceptButton()->IsWindowVisible());
    EXPECT_FALSE(m_wnd->GetDeclineButton()->IsWindowVisible());
    EXPECT_FALSE(m_wnd->GetSuggestionLabel()->IsWindowVisible());
    EXPECT_TRUE(m_wnd->GetMemberRows()[0]->HasImage(&m_wnd->Picture(CInternalMailWindow::enumTicked)));
    SetTurn(6);
    AdvanceClock(100);
    EXPECT_TRUE(m_wnd->GetSuggestionLabel()->IsWindowVisible());
    EXPECT_EQ(Caption(m_wnd->GetSuggestionLabel()), CString(L"Team Created"));

    // A suggestion of an earlier turn never completed: expired, no answers.
    team->m_Accepted = CIntList();
    team->m_Declined.AddSortedFromBack(2);
    m_wnd->SetMail(&mail);
    EXPECT_EQ(Caption(m_wnd->GetSuggestionLabel()), CString(L"Status: Expired ( only available on turn 5 )"));
    EXPECT_FALSE(m_wnd->GetAcceptButton()->IsWindowVisible());
    EXPECT_TRUE(m_wnd->GetMemberRows()[1]->HasImage(&m_wnd->Picture(CInternalMailWindow::enumRedX)));
    // Answers to a suggestion out of its turn change nothing.
    m_wnd->OnAcceptTeam();
    EXPECT_FALSE(team->m_Accepted.Contains(1));
}

// A copy that joined the game has the turn before its game time catches up
// with it: a suggestion of this turn can still be answered there.
TEST_F(InternalMailWindowTest, ASuggestionOfThisTurnIsAnsweredWhileTheGameTimeLagsBehind) {
    CIntList members;
    for (int p : {1, 2}) members.AddSortedFromBack(p);
    CPlayerTeam* team = m_world->GetRelations().AddTeam(L"team-y", L"South", members);
    ASSERT_NE(team, nullptr);
    team->m_Accepted = CIntList();
    m_world->SetCurrentTime(0.0f);
    m_world->m_Calendar.m_iCurrentTurn = 1;  // as a joined copy's world record brings it
    CGameEvent_IMail& mail = NewMail(2);
    mail.m_nTurn = 1;
    mail.SetTeamSuggestion(L"team-y", members);
    m_wnd->SetMail(&mail);
    ASSERT_NE(m_wnd->GetAcceptButton(), nullptr);
    EXPECT_TRUE(m_wnd->GetAcceptButton()->IsWindowVisible());
    EXPECT_FALSE(m_wnd->GetSuggestionLabel()->IsWindowVisible());
}

TEST_F(InternalMailWindowTest, AnEmptyMailFillsTheViewAndAMissingLocationLeavesAnEmptyRow) {
    CGameEvent_IMail& empty = NewMail(2);
    m_wnd->SetMail(&empty);
    CRect client;
    m_wnd->GetClientRect(&client);
    EXPECT_GE(m_wnd->GetLaidOutHeight(), client.Height() - 15 + 10);
    EXPECT_FALSE(m_wnd->GetProposalWnd().IsWindowVisible());

    // A location whose object is gone leaves its row empty and makes no button.
    CGameEvent_IMail& mail = NewMail(2);
    mail.m_FirstIds.AddTail(999999);
    m_wnd->SetMail(&mail);
    EXPECT_TRUE(m_wnd->GetLocationButtons().empty());
    EXPECT_EQ(RectOf(&m_wnd->GetLocationsBox()).Height(), 40 + 20);

    // A city's row shows its picture beside its name.
    auto city = std::make_unique<CCity>();
    city->SetName(L"Harbour");
    city->SetPosition(100.0f, 100.0f);
    const int cityId = m_world->AttachObject(std::move(city), 0);
    ASSERT_NE(cityId, 0);
    CGameEvent_IMail& located = NewMail(2);
    located.m_FirstIds.AddTail(cityId);
    m_wnd->SetMail(&located);
    ASSERT_EQ(m_wnd->GetLocationButtons().size(), 1u);
    EXPECT_EQ(m_wnd->GetLocationButtons()[0]->Images().size(), 1u);
    Screenshot("mail-window-location");
}

}  // namespace
}  // namespace qel::gui::test
