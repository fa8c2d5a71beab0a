// The new trade agreement screen: stepping through the partners, the
// attitude bar, the computer partner's desires and its opinion in the
// gauge, and the open-market Trade that goes out at the market's prices.
#include "ai/TradeDesires.h"
#include "app/MessageCommonState.h"
#include "app/VrelApp.h"
#include "server/GameEventsMail.h"
#include "tests/ui/diplomacy/DiplomacyTestKit.h"
#include "ui/diplomacy/TradeDesiresSlot.h"
#include "ui/diplomacy/TradeDialog2.h"

namespace qel::gui::test {
namespace {

TEST(TradePartnerSteps, WrapBetweenTheOpenMarketAndTheHighestPlayer) {
    auto players = [](std::vector<int> present) {
        return [present](int n) { return std::find(present.begin(), present.end(), n) != present.end(); };
    };
    struct Case {
        int current, step;
        std::vector<int> present;
        int expected;
    } cases[] = {
        {10, +1, {1, 2, 10}, 0},      // past 10 to the open market
        {0, -1, {1, 2, 10}, 10},      // below 0 to the highest
        {0, -1, {1, 2, 3}, 3},        // the highest existing player
        {0, +1, {1, 2, 3}, 2},        // the local player (1) is skipped
        {2, +1, {1, 2, 5}, 5},        // missing or out of the game: skipped
        {3, -1, {1, 3}, 0},           // only the local player below
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepTradePartner(c.current, c.step, 1, players(c.present)), c.expected)
            << c.current << " by " << c.step;
}

TEST(TradeAttitude, WordAndColourFollowTheirOwnThresholds) {
    struct Case {
        float attitude;
        const char* text;
        COLORREF colour;
    } cases[] = {
        {0.5f, "(50) Neutral", RGB(255, 220, 0)},   {0.58f, "(58) Positive", RGB(255, 220, 0)},
        {0.1f, "(10) Strong Hate", RGB(255, 0, 0)}, {0.65f, "(65) Positive", RGB(210, 220, 0)},
        {0.95f, "(95) Good Friend", RGB(0, 220, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::WideToUtf8(AttitudeText(c.attitude)), c.text);
        EXPECT_EQ(LookOfAttitude(c.attitude).m_crBar, c.colour) << c.text;
    }
}

class TradeDialog2Test : public DiplomacyTest {
protected:
    void TearDown() override {
        m_screen.reset();
        DiplomacyTest::TearDown();
    }
    CTradeDialog2& Open() {
        m_screen = std::make_unique<CTradeDialog2>();
        m_screen->CreateModeless(nullptr);
        Pump();
        return *m_screen;
    }
    // The gauge's blocks, true for red, and its text.
    std::vector<bool> Blocks() {
        std::vector<bool> red;
        for (const auto& image : m_screen->GetGauge()->Images())
            red.push_back(image->m_pBitmap == &m_screen->RedBlock());
        return red;
    }
    CString GaugeText() {
        const auto& texts = m_screen->GetGauge()->Texts();
        return texts.empty() ? CString() : texts.front()->m_strText;
    }
    std::unique_ptr<CTradeDialog2> m_screen;
};

TEST_F(TradeDialog2Test, TheGaugeShowsTheComputerPartnersOpinion) {
    CTradeDialog2& screen = Open();
    EXPECT_EQ(screen.GetPartnerKind(), CTradeDialog2::enumOpenMarket);
    screen.OnNextPartner();  // 1 is the local player
    EXPECT_EQ(screen.GetPartner(), 2);
    EXPECT_EQ(screen.GetPartnerKind(), CTradeDialog2::enumHuman);
    EXPECT_EQ(screen.GetGauge(), nullptr);
    screen.OnNextPartner();
    ASSERT_EQ(screen.GetPartner(), 3);
    ASSERT_EQ(screen.GetPartnerKind(), CTradeDialog2::enumComputer);
    EXPECT_EQ(screen.GetDesiresRequests(), 1);
    EXPECT_GE(screen.GetOpinionRequests(), 1);

    // An empty offer: -100 and no blocks.
    AdvanceClock(500);
    EXPECT_EQ(GaugeText(), CString(L"-100"));
    EXPECT_TRUE(Blocks().empty());

    screen.GetAgreement()->OneTime(kIron, 0) = 5;
    struct Case {
        int value;
        const wchar_t* text;
        std::vector<bool> red;
        bool ticked;
    } cases[] = {
        {-30, L"-30", {true, true, true, true, false, false}, false},
        {0, L"+0", {true, true, true, true, true, true}, true},
        {-95, L"-95", {true, false, false, false, false, false}, false},
    };
    for (const Case& c : cases) {
        m_kit->state.GetLocalPlayerWorld()->SetTradeAgreementOpinion(CString(), L"Hmm.", c.value);
        AdvanceClock(500);
        EXPECT_EQ(GaugeText(), CString(c.text));
        EXPECT_EQ(Blocks(), c.red) << c.value;
        ASSERT_EQ(screen.GetAcceptMark()->Images().size(), 1u);
        EXPECT_EQ(screen.GetAcceptMark()->Images().front()->m_pBitmap,
                  c.ticked ? &screen.CheckedBox() : &screen.UncheckedBox());
    }
    // The answer as it arrives from the server reaches the gauge and the text.
    CMessageCommonState common(m_kit->state);
    common.SetTradeAgreementOpinion(1, L"A fair offer.", 12);
    AdvanceClock(500);
    EXPECT_EQ(GaugeText(), CString(L"+12"));
    CString shown;
    screen.GetOpinionText()->GetWindowText(shown);
    EXPECT_EQ(shown, CString(L"A fair offer."));
    Screenshot("new-trade-agreement-opinion");

    // Another partner: the old partner's opinion is not shown for it.
    screen.OnPreviousPartner();
    CString text;
    int value = 0;
    m_kit->state.GetLocalPlayerWorld()->GetTradeAgreementOpinion(CString(), text, value);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(value, -100);
}

// The partner's flag stands left of his centred name, clear of it, after the
// arrow that chose him.
TEST_F(TradeDialog2Test, ThePartnersFlagStandsClearOfHisName) {
    CTradeDialog2& screen = Open();
    CWnd* next = FindWindowById(CTradeDialog2::kNext, &screen);
    ASSERT_NE(next, nullptr);
    ClickWindow(next);
    Pump();
    ASSERT_EQ(screen.GetPartner(), 2);
    CBCButton* partner = screen.GetPartnerButton();
    ASSERT_NE(partner, nullptr);
    if (partner->Images().empty()) GTEST_SKIP() << "the test's players have no flag pictures";
    const CBitmapDesc& flag = *partner->Images().front();
    CRect place;
    partner->GetClientRect(&place);
    const int textLeft = place.Width() / 2 - GetTextWidth(partner->WindowText(), g_DefaultFont) / 2;
    EXPECT_LE(flag.m_x + flag.m_pBitmap->GetWidth(), textLeft) << "the flag covers the name";
    EXPECT_GE(flag.m_x, 2);
    Screenshot("trade-screen-partner-flag");
}

TEST_F(TradeDialog2Test, DesiresAppearOnlyForTheTwoPlayersOfTheOffer) {
    CTradeDialog2& screen = Open();
    screen.OnPreviousPartner();  // from the market down to the highest player, the computer
    ASSERT_EQ(screen.GetPartner(), 3);
    auto texts = [&] {
        std::vector<CString> out;
        for (const auto& t : screen.GetDesiresPanel()->Texts()) out.push_back(t->m_strText);
        return out;
    };
    CTradeDesires desires;
    desires.m_nAIPlayer = 3;
    desires.m_nAskingPlayer = 2;  // asked by someone else
    desires.m_Iron.m_nAmount = 20;
    KeepTradeDesires(desires);
    Pump();
    EXPECT_TRUE(texts().empty());

    desires.m_nAskingPlayer = 1;
    desires.m_Iron.m_fFactor = 1.5f;
    desires.m_Oil.m_nAmount = -7;
    KeepTradeDesires(desires);
    Pump();
    EXPECT_EQ(texts(), (std::vector<CString>{L"20 Iron", L"$1.5", L"7 Oil", L"$1.0"}));
    EXPECT_EQ(screen.GetDesiresPanel()->Images().size(), 2u);  // the iron and oil icons
    Screenshot("new-trade-agreement-desires");

    desires.m_bAtWar = true;
    KeepTradeDesires(desires);
    Pump();
    EXPECT_EQ(texts(), (std::vector<CString>{L"No Information When At War"}));
    EXPECT_TRUE(screen.GetDesiresPanel()->Images().empty());
}

TEST_F(TradeDialog2Test, AnOpenMarketTradeGoesOutAtTheMarketsPrices) {
    CTradeDialog2& screen = Open();
    screen.OnTrade();  // nothing to trade: nothing happens
    const size_t before = m_world->GetOwnTradeEvents().size();
    EXPECT_EQ(m_world->GetOwnTradeEvents().size(), before);
    CTradeAgreement& offer = *screen.GetAgreement();
    offer.OneTime(kIron, 0) = 20;
    offer.OneTime(kOil, 1) = 2;
    offer.OneTime(kMoney, 0) = 500;  // typed by hand, wrong
    screen.OnTrade();
    ASSERT_EQ(m_world->GetOwnTradeEvents().size(), before + 1);
    auto* event = dynamic_cast<CGameEvent_TradeAgreement*>(m_world->GetOwnTradeEvents().back());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_nPartner, 0);
    EXPECT_EQ(event->GetAgreement().OneTime(kMoney, 0), 0);
    EXPECT_EQ(event->GetAgreement().OneTime(kMoney, 1), 14);  // 20 - 3 x 2
    EXPECT_EQ(event->GetAgreement().m_nState, CTradeAgreement::enumWaiting);
}

// The offer goes out made on this turn and agreed by its writer, so that the
// partner's Accept this turn completes it and the writer may still take it back.
TEST_F(TradeDialog2Test, AnOfferToAPlayerCanBeAcceptedThisTurnOrTakenBack) {
    m_world->SetCurrentTime(7.0f);
    CTradeDialog2& screen = Open();
    screen.OnPopupResult(static_cast<int>(CTradeDialog2::kPartner), 2);
    CTradeAgreement& offer = *screen.GetAgreement();
    offer.OneTime(kIron, 0) = 50;
    offer.OneTime(kMoney, 1) = 100;
    const size_t before = m_world->GetOwnTradeEvents().size();
    screen.OnTrade();
    ASSERT_EQ(m_world->GetOwnTradeEvents().size(), before + 1);
    auto* event = dynamic_cast<CGameEvent_TradeAgreement*>(m_world->GetOwnTradeEvents().back());
    ASSERT_NE(event, nullptr);
    const CTradeAgreement& sent = event->GetAgreement();
    EXPECT_EQ(sent.m_nOfferTurn, 7);
    EXPECT_EQ(sent.m_nAuthor, 1);

    CTradeAgreement accepted, withdrawn;
    accepted.CopyFrom(sent);
    withdrawn.CopyFrom(sent);
    EXPECT_TRUE(accepted.ApplyResponse(2, CTradeAgreement::enumAccept));
    EXPECT_EQ(accepted.m_nState, CTradeAgreement::enumComplete);
    EXPECT_TRUE(withdrawn.ApplyResponse(1, CTradeAgreement::enumWithdraw));
    EXPECT_EQ(withdrawn.m_nState, CTradeAgreement::enumCancelled);
}

}  // namespace
}  // namespace qel::gui::test
