// The foreign relations dialog over a four-nation game: where the flags stand
// on the circle and which lines join them, its Teams page (empty, refreshed
// when a team is recorded), the technology matrix's order and ticks, its tabs,
// and the rectangle it keeps between openings.
#include <algorithm>

#include "app/ShellServices.h"
#include "platform/TextCodec.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "server/PlayerTechnologyList.h"
#include "server/TradeAgreement.h"
#include "tests/ui/diplomacy/RelationsTestKit.h"
#include "toolkit/BCCanvas.h"
#include "ui/diplomacy/CreateTeamDialog.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/diplomacy/ForeignRelationsDialog3.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"
#include "world/WorldServices.h"

namespace qel::gui::test {
namespace {

class ScreenOf1024 : public IShellWindow {
public:
    bool GetClientSize(int& width, int& height) const override {
        width = 1024, height = 768;
        return true;
    }
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    bool ReadFramePixels(int, int, int, int, std::vector<uint8_t>&) override { return false; }
};

class ForeignRelationsTest : public RelationsTest {
protected:
    void SetUp() override {
        RelationsTest::SetUp();
        SetShellWindow(&m_screen);
    }
    void TearDown() override {
        m_dialog.reset();
        SetShellWindow(nullptr);
        RelationsTest::TearDown();
    }
    CForeignRelationsDialog3& Open() {
        m_dialog = std::make_unique<CForeignRelationsDialog3>();
        m_dialog->CreateModeless(nullptr);
        Pump();
        return *m_dialog;
    }
    int LinesOf(COLORREF colour) const {
        const auto& lines = m_dialog->GetCanvas()->Lines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l->m_crColor == colour; }));
    }
    void Relate(int a, int b, int relation) {
        m_world->SetRelation(a, b, relation);
        m_world->SetRelation(b, a, relation);
    }
    static CString TextsOf(const CBCButton& b) {
        CString all;
        for (const auto& t : b.Texts()) all += t->m_strText + L"|";
        return all;
    }

    ScreenOf1024 m_screen;
    std::unique_ptr<CForeignRelationsDialog3> m_dialog;
};

TEST(ForeignRelationsCircle, PlayersStandClockwiseFromTheTop) {
    struct Case {
        int player, count, x, y;
    } cases[] = {{1, 4, 320, 27}, {2, 4, 450, 157}, {3, 4, 319, 287}, {4, 4, 190, 156},
                 {1, 2, 320, 27}, {2, 2, 319, 287}, {1, 1, 320, 27}};
    for (const Case& c : cases) {
        const CPoint at = CForeignRelationsDialog3::GetCirclePosition(c.player, c.count);
        EXPECT_EQ(at.x, c.x) << c.player << " of " << c.count;
        EXPECT_EQ(at.y, c.y) << c.player << " of " << c.count;
    }
}

TEST_F(ForeignRelationsTest, LinesJoinPlayersStillInTheGameByTheirRelation) {
    Relate(1, 2, enumRelationTeammate);
    auto pact = std::make_unique<CTradeAgreement>();
    pact->m_nPartyA = 1;
    pact->m_nPartyB = 2;
    pact->m_nState = CTradeAgreement::enumActive;
    pact->m_bNonAggression = true;
    pact->m_nPactEndTurn = m_world->GetCurrentTurn() + 5;
    m_world->AddTradeAgreement(std::move(pact));
    Relate(1, 3, enumRelationWar);
    Relate(2, 3, 3);                      // allies
    Relate(3, 4, enumRelationWar);        // player 4 is out: no line
    Settings().FindPlayer(4)->m_bDefeated = true;

    CForeignRelationsDialog3& dialog = Open();
    EXPECT_EQ(LinesOf(CForeignRelationsDialog3::kTeamLine), 1);
    EXPECT_GE(LinesOf(CForeignRelationsDialog3::kPactLine), 1);
    EXPECT_EQ(LinesOf(CForeignRelationsDialog3::kWarLine), 1);
    EXPECT_EQ(LinesOf(CForeignRelationsDialog3::kAllianceLine), 1);
    const CPoint out = dialog.CirclePositionNow(4, 4);
    for (const auto& line : dialog.GetCanvas()->Lines()) {
        EXPECT_FALSE(line->m_x1 == out.x && line->m_y1 == out.y);
        EXPECT_FALSE(line->m_x2 == out.x && line->m_y2 == out.y);
    }
    // Every flag stays; the death picture lies over the eliminated player's.
    const auto& images = dialog.GetCanvas()->Images();
    CMaskedBitmap* flag = DiplomacyFlag(Settings().FindPlayer(4));
    const int w = flag ? flag->GetWidth() : 0, h = flag ? flag->GetHeight() : 0;
    int deaths = 0;
    for (const auto& image : images)
        if (image->m_pBitmap == dialog.GetDeathPicture()) {
            ++deaths;
            EXPECT_EQ(image->m_x, out.x - w / 2 + 12);
            EXPECT_EQ(image->m_y, out.y - h / 2 + 6);
        }
    EXPECT_EQ(deaths, 1);
    // Each nation's name stands under its place, centred, and reads black.
    ASSERT_EQ(dialog.GetCircleNames().size(), 4u);
    for (int i = 1; i <= 4; ++i) {
        const CBCButton& name = *dialog.GetCircleNames()[static_cast<size_t>(i - 1)];
        EXPECT_EQ(name.WindowText(), Settings().FindPlayer(i)->GetName());
        CRect place;
        name.GetWindowRect(&place);
        dialog.GetCanvas()->ScreenToClient(&place);
        EXPECT_EQ(place.CenterPoint().x, dialog.CirclePositionNow(i, 4).x);
        EXPECT_GT(place.top, dialog.CirclePositionNow(i, 4).y);
    }
    if (flag) {
        EXPECT_EQ(images.size(), 5u);
    }
    dialog.ShowPage(CForeignRelationsDialog3::enumCirclePage);
    Pump();
    Screenshot("relations-circle");
}

// A war declared while the dialog is open (on its Players page) shows on the
// circle when its tab is clicked; at the dialog's first size every flag and
// name lies inside the page as shown, none below its bottom edge.
TEST_F(ForeignRelationsTest, TheCircleTabShowsTheRelationsOfNowWithEveryNameInSight) {
    CForeignRelationsDialog3& dialog = Open();
    EXPECT_EQ(LinesOf(CForeignRelationsDialog3::kWarLine), 0);
    Relate(1, 3, enumRelationWar);
    ClickWindow(FindWindowById(CForeignRelationsDialog3::kCircleTab, &dialog));
    Pump();
    ASSERT_EQ(dialog.GetShownPage(), CForeignRelationsDialog3::enumCirclePage);
    EXPECT_EQ(LinesOf(CForeignRelationsDialog3::kWarLine), 1);

    CRect page;
    dialog.GetPage(CForeignRelationsDialog3::enumCirclePage)->GetWindowRect(&page);
    ASSERT_EQ(dialog.GetCircleNames().size(), 4u);
    for (const auto& name : dialog.GetCircleNames()) {
        CRect place;
        name->GetWindowRect(&place);
        EXPECT_TRUE(page.PtInRect(place.TopLeft()) && place.bottom <= page.bottom && place.right <= page.right)
            << qel::WideToUtf8(name->WindowText()) << " lies outside the page";
    }
    // A smaller dialog draws a smaller circle, still all in sight.
    dialog.SetWindowPos(nullptr, 0, 0, 520, 420, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    dialog.GetPage(CForeignRelationsDialog3::enumCirclePage)->GetWindowRect(&page);
    for (const auto& name : dialog.GetCircleNames()) {
        CRect place;
        name->GetWindowRect(&place);
        EXPECT_LE(place.bottom, page.bottom) << qel::WideToUtf8(name->WindowText());
    }
    EXPECT_EQ(LinesOf(CForeignRelationsDialog3::kWarLine), 1);
    Screenshot("relations-circle-small");
}

TEST_F(ForeignRelationsTest, TheTeamsPageFollowsTheRecordedTeams) {
    CForeignRelationsDialog3& dialog = Open();
    ClickWindow(FindWindowById(CForeignRelationsDialog3::kTeamsTab, &dialog));
    EXPECT_EQ(dialog.GetShownPage(), CForeignRelationsDialog3::enumTeamsPage);
    EXPECT_TRUE(dialog.GetPage(CForeignRelationsDialog3::enumTeamsPage)->IsWindowVisible());
    EXPECT_FALSE(dialog.GetPage(CForeignRelationsDialog3::enumPlayersPage)->IsWindowVisible());
    EXPECT_TRUE(dialog.GetTeamRows().empty());
    ASSERT_NE(dialog.GetCreateTeamButton(), nullptr);
    EXPECT_TRUE(FindWindowByText(L"( No Teams )", &dialog));

    // A suggestion not yet accepted lists nothing; a formed team one row.
    CIntList members;
    members.AddTail(1);
    members.AddTail(3);
    m_world->GetRelations().SuggestTeam(L"s1", L"South", 1, members, 1);
    m_world->GetRelations().AddTeam(L"t1", L"North", members);
    GetWorldServices().PostForeignRelationsRefresh();  // as a world that records a team does
    Pump();
    ASSERT_EQ(dialog.GetTeamRows().size(), 1u);
    const CString texts = TextsOf(*dialog.GetTeamRows()[0]);
    EXPECT_EQ(texts, CString(L"North|Name 1|Name 3|"));
    EXPECT_FALSE(FindWindowByText(L"( No Teams )", &dialog));
    Screenshot("relations-teams");

    // Locked teams: nobody is offered Create Team.
    Settings().m_bTeamsLocked = true;
    GetWorldServices().PostForeignRelationsRefresh();
    Pump();
    EXPECT_EQ(dialog.GetCreateTeamButton(), nullptr);
    EXPECT_EQ(dialog.GetTeamRows().size(), 1u);
}

// The page is rebuilt after a proposal: the button that was clicked is
// replaced only once its click has returned.
TEST_F(ForeignRelationsTest, AProposalFromCreateTeamRebuildsThePageAfterTheClick) {
    CForeignRelationsDialog3& dialog = Open();
    ClickWindow(FindWindowById(CForeignRelationsDialog3::kTeamsTab, &dialog));
    CBCButton* create = dialog.GetCreateTeamButton();
    ASSERT_NE(create, nullptr);
    bool proposed = false;
    ScriptModal([&](CWnd* d) {
        auto& team = *static_cast<CCreateTeamDialog*>(d);
        ClickWindow(team.FindRow(3));
        team.GetNameEdit()->SetWindowText(L"East");
        team.OnOK();
        proposed = true;
    });
    ClickWindow(create);
    Pump();
    EXPECT_TRUE(proposed);
    EXPECT_NE(dialog.GetCreateTeamButton(), nullptr);
    EXPECT_TRUE(FindWindowByText(L"Create Team", &dialog));
}

// A team recorded while Create Team's dialog is open (another player's
// proposal arriving) is shown once that dialog has gone: rebuilding the page
// then would delete the button whose click is still running.
TEST_F(ForeignRelationsTest, ATeamRecordedWhileCreateTeamIsOpenShowsAfterTheClick) {
    CForeignRelationsDialog3& dialog = Open();
    ClickWindow(FindWindowById(CForeignRelationsDialog3::kTeamsTab, &dialog));
    CBCButton* create = dialog.GetCreateTeamButton();
    ASSERT_NE(create, nullptr);
    bool kept = false;
    ScriptModal([&](CWnd* d) {
        CIntList members;
        members.AddTail(2);
        members.AddTail(4);
        m_world->GetRelations().AddTeam(L"t2", L"West", members);
        GetWorldServices().PostForeignRelationsRefresh();
        Pump();  // the dialog's own loop handles the refresh
        kept = dialog.GetCreateTeamButton() == create && dialog.GetTeamRows().empty();
        static_cast<CDialog*>(d)->OnCancel();
    });
    ClickWindow(create);
    Pump();
    EXPECT_TRUE(kept);
    ASSERT_EQ(dialog.GetTeamRows().size(), 1u);
    EXPECT_EQ(TextsOf(*dialog.GetTeamRows()[0]), CString(L"West|Name 2|Name 4|"));
    EXPECT_TRUE(FindWindowByText(L"Create Team", &dialog));
}

TEST_F(ForeignRelationsTest, TechnologiesKnownByAllComeLastGreyed) {
    const auto& all = m_kit->state.GetUnitset()->GetTechnologies();
    ASSERT_GE(all.size(), 3u);
    const CString first = all[0]->GetName(), second = all[1]->GetName(), third = all[2]->GetName();
    auto known = std::make_unique<CPlayerTechnologyObjectList>();
    for (int p : {1, 2, 3}) known->SetTechnologies(p, {first});
    known->SetTechnologies(2, {first, second});
    known->SetTechnologies(4, {third});  // player 4 is out and not counted
    Settings().FindPlayer(4)->m_bResigned = true;
    m_world->SetKnownTechnologies(std::move(known));

    CForeignRelationsDialog3& dialog = Open();
    const auto& rows = dialog.GetTechnologyRows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_FALSE(rows[0]->Texts().empty());
    EXPECT_EQ(rows[0]->Texts().front()->m_strText, second);
    EXPECT_EQ(rows[0]->Images().size(), 1u);
    EXPECT_EQ(rows[1]->Texts().front()->m_strText, first);
    EXPECT_EQ(rows[1]->Texts().front()->m_crColor, RGB(90, 90, 90));
    EXPECT_EQ(rows[1]->Images().size(), 3u);
    ClickWindow(FindWindowById(CForeignRelationsDialog3::kTechnologyTab, &dialog));
    Pump();
    Screenshot("relations-technology");
}

TEST_F(ForeignRelationsTest, TheRectangleComesBackOnReopeningAndOnTheScreen) {
    CForeignRelationsDialog3& dialog = Open();
    dialog.SetWindowPos(nullptr, 40, 30, 760, 520, SWP_NOZORDER);
    dialog.OnOK();
    m_dialog.reset();
    EXPECT_EQ(m_preferences->GetForeignRelationsDialogRect(), (SDialogRect{40, 30, 800, 550}));
    CRect again = RectOf(&Open());
    EXPECT_EQ(again, CRect(40, 30, 800, 550));
    m_dialog.reset();

    m_preferences->SetForeignRelationsDialogRect(SDialogRect{3000, 2000, 3760, 2520});
    CRect placed = RectOf(&Open());
    EXPECT_LT(placed.left, 1024);  // its top-left corner on the screen again
    EXPECT_LT(placed.top, 768);
    EXPECT_GE(placed.left, 0);
    EXPECT_GE(placed.top, 0);
}

}  // namespace
}  // namespace qel::gui::test
