// The trade offer dialog over a small game: its button caption, the rows the
// open market hides, the market's prices, the summary's marks and sizes, and
// what Offer, Clear and Cancel Trade leave behind.
#include "platform/gui/Edit.h"
#include "server/GameEventsMail.h"
#include "tests/ui/diplomacy/DiplomacyTestKit.h"
#include "ui/diplomacy/DiplomacyDialogsInstall.h"
#include "ui/diplomacy/TradeDialog.h"
#include "ui/ingame/TradeWindow.h"

namespace qel::gui::test {
namespace {

// Drives the trade dialog through its handlers and checks the agreement record, the window texts
// and the trade events that result. The fixture owns one agreement and the dialog edits it through
// a pointer, so a test fills the record, calls Open and reads the changes straight from the
// record. Open overwrites the parties and the state and replaces the previous dialog, which ends
// any reference an earlier Open returned. The local player is 1: side 0 is his when he is party A,
// side 1 when he is party B. The last test goes through a trade window with a record of its own.
class TradeDialogTest : public DiplomacyTest {
protected:
    void TearDown() override {
        m_dialog.reset();
        DiplomacyTest::TearDown();
    }
    // Opens the dialog modeless on the test's agreement.
    CTradeDialog& Open(int partyA, int partyB, int state = CTradeAgreement::enumPreparing) {
        m_agreement.m_nPartyA = partyA;
        m_agreement.m_nPartyB = partyB;
        m_agreement.m_nState = state;
        m_dialog = std::make_unique<CTradeDialog>();
        m_dialog->SetTradeAgreement(&m_agreement);
        m_dialog->CreateModeless(nullptr);
        Pump();
        return *m_dialog;
    }
    // Matches the whole text of a line, including the line breaks of a list, and gives null when
    // none fits. The result points into the dialog's summary, so read it before anything changes
    // the offer.
    const CTradeDialog::SSummaryLine* Line(const wchar_t* text) {
        for (const auto& line : m_dialog->GetSummary())
            if (line.m_strText == CString(text)) return &line;
        return nullptr;
    }
    CString OfferCaption() {
        CString text;
        m_dialog->GetOfferButton().GetWindowText(text);
        return text;
    }

    CTradeAgreement m_agreement;
    std::unique_ptr<CTradeDialog> m_dialog;
};

// The two alliance presses cancel each other out, yet the id stays cleared and the caption stays
// Offer. What counts is that an edit took place, not whether the terms differ from those received.
TEST_F(TradeDialogTest, AnUnchangedReceivedOfferReadsAcceptUntilAnyChange) {
    m_agreement.m_strName = L"received";
    m_agreement.OneTime(kIron, 0) = 5;
    CTradeDialog& dialog = Open(2, 1, CTradeAgreement::enumDeclined);
    EXPECT_EQ(dialog.GetOwnSide(), 1);
    EXPECT_EQ(dialog.GetOtherParty(), 2);
    EXPECT_EQ(OfferCaption(), CString(L"Accept"));
    dialog.OnAlliance();
    dialog.OnAlliance();
    EXPECT_FALSE(m_agreement.m_bAlliance);
    EXPECT_TRUE(m_agreement.m_strName.IsEmpty());
    EXPECT_EQ(OfferCaption(), CString(L"Offer"));

    // An empty record loses its id at once.
    m_agreement = CTradeAgreement();
    m_agreement.m_strName = L"empty";
    Open(2, 1, CTradeAgreement::enumDeclined);
    EXPECT_TRUE(m_agreement.m_strName.IsEmpty());
}

TEST_F(TradeDialogTest, TheOpenMarketHidesEverythingButTheGoods) {
    m_agreement.m_bPeaceTreaty = true;
    CTradeDialog& dialog = Open(1, 2);
    // Checked before the switch, so that the hidden rows further down are known to come from
    // choosing the market.
    ASSERT_NE(dialog.GetRowLabel(CTradeDialog::kUnits, 0), nullptr);
    EXPECT_TRUE(dialog.GetRowLabel(CTradeDialog::kUnits, 0)->IsWindowVisible());
    // Party 0 is the open market; the call stands in for a choice in the party popup.
    dialog.OnPopupResult(CTradeDialog::kPartyPopup, 0);
    for (int column = 0; column < 2; ++column) {
        // A row's label in the second column has the id of the first column plus one. The treaty
        // row is the exception: it is looked up under the same id in both columns.
        const UINT shift = column;
        for (UINT id : {CTradeDialog::kMoney, CTradeDialog::kIron, CTradeDialog::kOil, CTradeDialog::kFood})
            EXPECT_TRUE(dialog.GetRowLabel(id + shift, column)->IsWindowVisible()) << id;
        for (UINT id : {CTradeDialog::kUnits, CTradeDialog::kCities, CTradeDialog::kResources, CTradeDialog::kMap,
                        CTradeDialog::kTechnology})
            EXPECT_FALSE(dialog.GetRowLabel(id + shift, column)->IsWindowVisible()) << id;
        EXPECT_FALSE(dialog.GetRowLabel(CTradeDialog::kPeaceTreaty, column)->IsWindowVisible());
    }
    EXPECT_EQ(m_agreement.m_nPartyB, 0);
    EXPECT_TRUE(m_agreement.m_bPeaceTreaty);  // kept in the record, only hidden
    CString party;
    dialog.GetPartyButton().GetWindowText(party);
    EXPECT_EQ(party, CString(L"Open Market"));
    Screenshot("trade-offer-open-market");
}

TEST_F(TradeDialogTest, EqualizePricesTheMarketAndOnlyABalancedOfferMayGo) {
    struct Case {
        int sellIron, sellFood, buyOil;
        // The expected sums fit a price of 1 for iron or food sold and 3 for oil bought. Selling
        // 10 iron brings 10 from the market; 5 food against 4 oil leaves 12 - 5 = 7 for side 0 to
        // pay; 3 iron against 1 oil is even, so nobody pays.
        int paidBySide0, paidBySide1;
    } cases[] = {{10, 0, 0, 0, 10}, {0, 5, 4, 7, 0}, {3, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sellIron << " " << c.sellFood << " " << c.buyOil);
        // The record outlives each dialog, so without this the goods and money of the previous
        // case would carry over.
        m_agreement = CTradeAgreement();
        m_agreement.OneTime(kIron, 0) = c.sellIron;
        m_agreement.OneTime(kFood, 0) = c.sellFood;
        m_agreement.OneTime(kOil, 1) = c.buyOil;
        // 99 fits none of the cases, so the offer starts out unbalanced even where no money is
        // due. Equalize has to replace this amount, not add to it, and leave the other side at 0.
        m_agreement.OneTime(kMoney, 1) = 99;  // wrong money
        CTradeDialog& dialog = Open(1, 0);
        EXPECT_FALSE(dialog.IsOfferEnabled());
        EXPECT_EQ(dialog.GetOfferButton().m_crText, CTradeDialog::kDisabledText);
        dialog.OnEqualize();
        EXPECT_EQ(m_agreement.OneTime(kMoney, 0), c.paidBySide0);
        EXPECT_EQ(m_agreement.OneTime(kMoney, 1), c.paidBySide1);
        EXPECT_TRUE(dialog.IsOfferEnabled());
    }
}

TEST_F(TradeDialogTest, TheSummaryMarksOverStockAndSizesItsLists) {
    // Each line is held against the stock by itself: 60 is more than 50 and is marked, while 20
    // stays black although both together make 80.
    m_agreement.PerTurn(kIron, 0) = 60;  // 50 in stock: red although paid per turn
    m_agreement.OneTime(kIron, 0) = 20;
    for (const wchar_t* name : {L"Alpha", L"Beta", L"Gamma"}) {
        auto city = std::make_unique<CPoiObjectIdAndName>();
        city->m_strName = name;
        m_agreement.m_Cities[0].push_back(std::move(city));
    }
    // Both map flags are set on side 1, but the line expected below names only the ongoing
    // transfer.
    m_agreement.m_bMapCopy[1] = m_agreement.m_bMapView[1] = true;
    Open(1, 2);
    ASSERT_NE(Line(L"60 Iron / turn"), nullptr);
    EXPECT_EQ(Line(L"60 Iron / turn")->m_crText, CTradeDialog::kOverStock);
    EXPECT_EQ(Line(L"20 Iron")->m_crText, RGB(0, 0, 0));
    const auto* cities = Line(L"Cities (3)\n  Alpha\n  Beta\n  Gamma");
    ASSERT_NE(cities, nullptr);
    // The heading and three names make four rows of text, 4 * 16 = 64 high.
    EXPECT_EQ(cities->m_rect.Height(), 64);
    EXPECT_EQ(cities->m_nCommand, CTradeDialog::kCities);
    const auto* map = Line(L"Map (Ongoing transfer)");
    ASSERT_NE(map, nullptr);
    // The command carries the side as well: the base id for side 0, as with the cities above, and
    // one more for side 1.
    EXPECT_EQ(map->m_nCommand, CTradeDialog::kMap + 1);
    EXPECT_EQ(map->m_rect.left, 124);  // the other side's column
    Screenshot("trade-offer-partner");
}

TEST_F(TradeDialogTest, OfferSendsAnAnswerableOfferToThePartnerAlsoAfterClear) {
    m_agreement.OneTime(kMoney, 0) = 40;
    CTradeDialog& dialog = Open(1, 2);
    dialog.OnClear();
    EXPECT_EQ(m_agreement.m_nPartyA, 1);  // the offer keeps its parties
    EXPECT_EQ(m_agreement.m_nPartyB, 2);
    EXPECT_EQ(m_agreement.OneTime(kMoney, 0), 0);
    // Written straight into the record, behind the dialog's back, so RefreshOffer has to follow
    // before the offer is sent.
    m_agreement.OneTime(kIron, 0) = 10;
    dialog.RefreshOffer();
    // Counted first because the world may already hold events; only the growth by one matters.
    const size_t before = m_world->GetOwnTradeEvents().size();
    dialog.OnOffer();
    // The record had no id before, so this one was given on sending. The event must carry the same
    // id, which ties a later answer to this offer.
    ASSERT_FALSE(dialog.GetSentOfferId().IsEmpty());
    ASSERT_EQ(m_world->GetOwnTradeEvents().size(), before + 1);
    auto* event = dynamic_cast<CGameEvent_TradeAgreement*>(m_world->GetOwnTradeEvents().back());
    ASSERT_NE(event, nullptr);
    const CTradeAgreement& sent = event->GetAgreement();
    EXPECT_EQ(sent.m_nPartyA, 1);
    EXPECT_EQ(sent.m_nPartyB, 2);
    EXPECT_EQ(event->m_nPartner, 2);
    EXPECT_EQ(sent.m_nState, CTradeAgreement::enumWaiting);  // waiting for the partner's answer
    EXPECT_EQ(sent.m_strName, dialog.GetSentOfferId());
    EXPECT_EQ(sent.OneTime(kIron, 0), 10);
    EXPECT_EQ(m_agreement.m_nState, CTradeAgreement::enumWaiting);

    // A received offer sent back: the local player becomes the offering side.
    m_agreement = CTradeAgreement();
    // The local player is party B here, so the 5 oil on side 1 are what he gives. On sending, the
    // sides change places along with the parties, and the oil moves to side 0.
    m_agreement.OneTime(kOil, 1) = 5;
    CTradeDialog& back = Open(2, 1, CTradeAgreement::enumDeclined);
    back.OnOffer();
    auto* second = dynamic_cast<CGameEvent_TradeAgreement*>(m_world->GetOwnTradeEvents().back());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetAgreement().m_nPartyA, 1);
    // Also shows that this is the new event: the first one has party A 1 too, but it carried iron
    // and no oil.
    EXPECT_EQ(second->GetAgreement().OneTime(kOil, 0), 5);
}

TEST_F(TradeDialogTest, OnlyAnOfferNotEditableCanBeCancelled) {
    m_agreement.m_strName = L"deal";
    m_agreement.PerTurn(kIron, 0) = 2;
    CTradeDialog& active = Open(1, 2, CTradeAgreement::enumActive);
    EXPECT_FALSE(active.IsEditable());
    active.OnAlliance();  // nothing is edited here
    EXPECT_FALSE(m_agreement.m_bAlliance);
    active.OnCancelTrade();
    EXPECT_TRUE(active.IsCancelRequested());

    // The same record opened again with the state set back to preparing; there is no trade under
    // way to cancel, so the press has no effect.
    CTradeDialog& fresh = Open(1, 2);
    fresh.OnCancelTrade();
    EXPECT_FALSE(fresh.IsCancelRequested());
}

// At turn 7 the proposal is (7 + 20) / 5 * 5 = 25 in whole numbers. The pact dialog itself hands
// back a typed 3 unchanged, so it is the trade window that raises it to 8, the turn after the
// current one.
TEST_F(TradeDialogTest, ThePactDialogThroughTheTradeWindowKeepsTheEarliestTurn) {
    InstallDiplomacyDialogs();
    m_world->SetCurrentTime(7.0f);
    // Declared before the window that keeps its address, so it is destroyed after it.
    CTradeAgreement agreement;
    agreement.m_nPartyA = 1;
    agreement.m_nPartyB = 2;
    CCustomDialog host;
    host.CreateModeless(nullptr);
    CTradeWindow window;
    window.Create(CRect(0, 30, 500, 400), &host);
    window.SetTradeAgreement(&agreement);
    // Has to be set up before the pact is edited, because that call does not return until the
    // modal dialog has been closed, and the script is what closes it.
    ScriptModal([](CWnd* d) {
        auto* edit = dynamic_cast<CEdit*>(FindWindowById(8729, d));
        ASSERT_NE(edit, nullptr);
        CString proposed;
        edit->GetWindowText(proposed);
        EXPECT_EQ(proposed, CString(L"25"));
        edit->SetWindowText(L"3");
        static_cast<CCustomDialog*>(d)->OnOK();
    });
    window.EditNonAggressionPact();
    EXPECT_TRUE(agreement.m_bNonAggression);
    EXPECT_EQ(agreement.m_nPactEndTurn, 8);
    // The child window goes before its host, and both go before the dialogs are uninstalled.
    window.DestroyWindow();
    host.DestroyWindow();
    UninstallDiplomacyDialogs();
}

}  // namespace
}  // namespace qel::gui::test
