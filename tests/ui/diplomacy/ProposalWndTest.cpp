// The proposal window: the status line and buttons of every state, the marks
// on what the own side can no longer give, the add-item popup's way to the
// editors, the pact's proposed end, one answer per showing and the
// counter-offer.
#include "platform/gui/Edit.h"
#include "server/TradeAgreement.h"
#include "tests/ui/diplomacy/MailTestKit.h"
#include "ui/diplomacy/DiplomacyDialogsInstall.h"
#include "ui/diplomacy/ProposalWnd.h"
#include "ui/diplomacy/SendMailDialog.h"
#include "ui/diplomacy/InternalMailWindow.h"

namespace qel::gui::test {
namespace {

// Checks what the proposal window shows and lets the player do for one agreement. The fixture puts
// a live CProposalWnd into the host dialog and fills an agreement in which player 2 gives 50 iron
// and the local player 1 gives 100 money. A test sets turn, author and amounts first and then
// calls Show, which hands the window the address of m_agreement, so edits made through the window
// land in the fixture's own object. Results are read back from the lines, the controls and the
// last response. Modal editors are answered by scripts queued before the call that opens them.
class ProposalWndTest : public MailTest {
protected:
    void SetUp() override {
        MailTest::SetUp();
        InstallDiplomacyDialogs();
        m_wnd = std::make_unique<CProposalWnd>();
        m_wnd->Create(CRect(10, 40, 10 + CProposalWnd::kWidth, 500), m_host.get());
        m_wnd->SetAnswersLive(true);
        m_agreement.m_strName = L"offer-1";
        m_agreement.m_nPartyA = 2;
        m_agreement.m_nPartyB = 1;
        m_agreement.m_nAuthor = 2;
        // The second index is the side that gives: 0 for party A, 1 for party B. With A = 2 and B
        // = 1, player 2 gives the iron and player 1 the money.
        m_agreement.OneTime(kIron, 0) = 50;
        m_agreement.OneTime(kMoney, 1) = 100;
    }
    void TearDown() override {
        // The window is a child of m_host and keeps a pointer to m_agreement, so it goes first.
        // Left to the destructors it would outlive the agreement, which is declared after it and
        // so destroyed before it.
        m_wnd.reset();
        UninstallDiplomacyDialogs();
        MailTest::TearDown();
    }
    // Each call is a new showing and forgets an answer given in the one before. Fields changed in
    // m_agreement beforehand are part of what is shown.
    CProposalWnd& Show(int state) {
        m_agreement.m_nState = state;
        m_wnd->ShowAgreement(&m_agreement);
        return *m_wnd;
    }
    // Matches the whole text, including any line break inside it, and gives null if no line has
    // it. The result points into the window's own list, so use it before the next Show.
    const CProposalWnd::SLine* Line(const wchar_t* text) const {
        for (const auto& line : m_wnd->GetLines())
            if (line.m_strText == CString(text)) return &line;
        return nullptr;
    }

    std::unique_ptr<CProposalWnd> m_wnd;
    CTradeAgreement m_agreement;
};

// State 2 needs three rows because author and offer turn decide as well. On turn 13 the writer (1)
// may only cancel, the recipient (2) gets the three answers, and an offer from turn 12 has expired
// and has no buttons although its state is still 2.
TEST_F(ProposalWndTest, EachStateShowsItsStatusAndOnlyItsButtons) {
    struct Case {
        int state, author, offerTurn;
        const wchar_t* status;
        std::vector<UINT> buttons;
    } cases[] = {
        {1, 1, 13, L"", {CProposalWnd::kAddOwn, CProposalWnd::kAddOther}},
        {2, 1, 13, L"Status: Waiting for Approval from other player.", {CProposalWnd::kCancelOffer}},
        {2, 2, 13, L"", {CProposalWnd::kAccept, CProposalWnd::kDecline, CProposalWnd::kRefuse}},
        {2, 2, 12, L"Status: Expired ( only available on turn 12 )", {}},
        {3, 2, 13, L"Status: Offer was Declined.", {}},
        {4, 2, 13, L"Status: Agreement is Active.", {CProposalWnd::kEndAgreement}},
        {5, 2, 13, L"Status: Offer has Expired.", {}},
        {6, 2, 13, L"Status: Offer has been Cancelled.", {}},
        {7, 2, 13, L"Status: Agreement has ended.", {}},
        {8, 2, 13, L"Status: Completed.", {}},
        {9, 2, 13, L"", {}},
    };
    // The buttons looked for in every row, so that one too many fails as surely as one missing. A
    // button added to the table above must be added here too, or its absence in other rows goes
    // unchecked.
    const UINT every[] = {CProposalWnd::kAddOwn,      CProposalWnd::kAddOther,     CProposalWnd::kAccept,
                          CProposalWnd::kDecline,     CProposalWnd::kRefuse,       CProposalWnd::kCancelOffer,
                          CProposalWnd::kEndAgreement};
    SetTurn(13);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " offer turn " << c.offerTurn);
        m_agreement.m_nAuthor = c.author;
        m_agreement.m_nOfferTurn = c.offerTurn;
        CProposalWnd& wnd = Show(c.state);
        EXPECT_EQ(wnd.GetStatusText(), CString(c.status));
        for (UINT id : every) {
            const bool wanted = std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
            EXPECT_EQ(wnd.FindControl(id) != nullptr, wanted) << id;
        }
        // Lines of an active agreement are grey.
        const CBCButton* iron = nullptr;
        // Takes whichever of the two ids exists, the second if both do.
        for (UINT id : {8147u, 8148u})
            if (CBCButton* b = wnd.FindControl(id)) iron = b;
        ASSERT_NE(iron, nullptr);
        EXPECT_EQ(iron->m_crText, c.state == 4 ? CProposalWnd::kGrey : RGB(0, 0, 0));
    }
    // The cancelled offer of the edge case, seen by its recipient: no way to answer it.
    Show(CTradeAgreement::enumCancelled);
    Screenshot("proposal-cancelled");
    // Author and offer turn are still those of the last row, player 2 and turn 13, the same as in
    // the row that has Accept. Only the state takes the button away.
    EXPECT_EQ(m_wnd->FindControl(CProposalWnd::kAccept), nullptr);
}

// The parties are turned round here, so side 0 is the local player's. The 100 money from SetUp
// stays on side 1 and now belongs to player 2, which is why "$100" is expected unmarked.
TEST_F(ProposalWndTest, WhatTheOwnSideCanNoLongerGiveIsMarkedRed) {
    SetTurn(3);
    // Offered on the current turn, so the waiting offer has not expired.
    m_agreement.m_nOfferTurn = 3;
    m_agreement.m_nPartyA = 1;  // the local player gives
    m_agreement.m_nPartyB = 2;
    m_agreement.m_nAuthor = 1;
    m_agreement.OneTime(kIron, 0) = 60;  // 50 in stock
    m_agreement.PerTurn(kOil, 0) = 10;   // 50 in stock
    auto lost = std::make_unique<CPoiObjectIdAndName>();
    lost->m_iId = 987654;  // no such city any more
    lost->m_strName = L"Lostburg";
    lost->m_iValue = 7;
    // The agreement owns its city entries, so lost is empty from here on.
    m_agreement.m_Cities[0].push_back(std::move(lost));
    m_agreement.OneTime(kFood, 1) = 999;  // the other side's amounts are not ours to check
    Show(CTradeAgreement::enumWaiting);
    struct Case {
        const wchar_t* text;
        bool marked;
    } cases[] = {{L"60 Iron", true}, {L"10 Oil / Turn", false}, {L"City: Lostburg\n(7 Production)", true},
                 {L"999 Food", false}, {L"$100", false}};
    for (const Case& c : cases) {
        const CProposalWnd::SLine* line = Line(c.text);
        ASSERT_NE(line, nullptr) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(line->m_bMarked, c.marked) << testing::PrintToString(std::wstring(c.text));
        CBCButton* b = nullptr;
        // The buttons are found by caption, since which id a line gets depends on the lines shown.
        // The search ends at the first match.
        for (UINT id = 8145; id <= 8162 && !b; ++id)
            if (CBCButton* candidate = m_wnd->FindControl(id); candidate && Caption(candidate) == CString(c.text)) b = candidate;
        ASSERT_NE(b, nullptr);
        // A mark shows in three places that must agree: the flag of the line, the picture on its
        // button and the colour of its caption.
        EXPECT_EQ(b->HasImage(&m_wnd->MarkPicture()) != FALSE, c.marked);
        EXPECT_EQ(b->m_crText == CProposalWnd::kMarked, c.marked);
    }
    Screenshot("proposal-marked");
}

TEST_F(ProposalWndTest, PopupKeysReachTheEditorsAndOnlyWhileBeingWritten) {
    SetTurn(7);
    // Drops the terms from SetUp, so each line found below comes from an edit made here.
    m_agreement = CTradeAgreement();
    m_agreement.m_nPartyA = 1;
    m_agreement.m_nPartyB = 2;
    // A name left from before, so that its clearing by the first edit can be seen.
    m_agreement.m_strName = L"stale";
    CProposalWnd& wnd = Show(CTradeAgreement::enumPreparing);
    wnd.ShowAddItemPopup(CProposalWnd::kAddOwn);
    Pump();
    // Not at war with player 2: the peace treaty is offered greyed.
    const auto& keys = wnd.GetPopupKeys();
    auto peace = std::find_if(keys.begin(), keys.end(), [](const auto& k) { return k.first == CString(L"Peace Treaty"); });
    ASSERT_NE(peace, keys.end());
    EXPECT_FALSE(peace->second);
    // Queued before OnPopupResult, because the editor runs modally inside that call and only a
    // waiting script can fill it in and close it.
    ScriptModal([](CWnd* d) {
        EXPECT_EQ(Caption(d), CString(L"Food"));
        auto* lump = dynamic_cast<CEdit*>(FindWindowById(8169, d));
        ASSERT_NE(lump, nullptr);
        lump->SetWindowText(L"30");
        static_cast<CCustomDialog*>(d)->OnOK();
    });
    // The popup's result is passed in directly, without a click in the menu. kAddOwn makes the
    // amount land on side 0, the local player's as party A.
    wnd.OnPopupResult(CProposalWnd::kAddOwn, L"Food");
    Pump();
    EXPECT_EQ(m_agreement.OneTime(kFood, 0), 30);
    EXPECT_TRUE(m_agreement.m_strName.IsEmpty());  // an edited offer goes out as a new one
    ASSERT_NE(Line(L"30 Food"), nullptr);

    // No script is queued: the alliance is set without an editor, and as one flag for both
    // parties, whichever side's popup it came from.
    wnd.OnPopupResult(CProposalWnd::kAddOther, L"Alliance");
    Pump();
    EXPECT_TRUE(m_agreement.m_bAlliance);

    // The pact on turn 7: 25 proposed, nothing below turn 8 taken.
    ScriptModal([](CWnd* d) {
        auto* edit = dynamic_cast<CEdit*>(FindWindowById(8729, d));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(Caption(edit), CString(L"25"));
        edit->SetWindowText(L"3");
        static_cast<CCustomDialog*>(d)->OnOK();
    });
    wnd.EditNonAggressionPact();
    EXPECT_TRUE(m_agreement.m_bNonAggression);
    // The 3 typed above is raised to 8, the turn after the current 7, rather than refused.
    EXPECT_EQ(m_agreement.m_nPactEndTurn, 8);
    ASSERT_NE(Line(L"Non-Aggression Pact until turn 8 ( secret )"), nullptr);
    Screenshot("proposal-being-written");

    // Once sent nothing is edited here.
    Show(CTradeAgreement::enumWaiting);
    wnd.OnEditItem(CProposalWnd::kAlliance);
    EXPECT_TRUE(m_agreement.m_bAlliance);
    // Both scripts have run, so the checks inside them were really made.
    EXPECT_EQ(PendingScripts(), 0u);
}

TEST_F(ProposalWndTest, OneShowingSendsOneAnswer) {
    SetTurn(13);
    m_agreement.m_nOfferTurn = 13;
    CProposalWnd& wnd = Show(CTradeAgreement::enumWaiting);
    ASSERT_NE(wnd.FindControl(CProposalWnd::kDecline), nullptr);
    // The handlers are called directly, past the buttons. Decline comes first and stays the
    // answer; Refuse and Accept after it change nothing.
    wnd.OnDecline();
    wnd.OnRefuse();
    wnd.OnAccept();
    EXPECT_EQ(wnd.GetLastResponse(), CTradeAgreement::enumDecline);
    EXPECT_FALSE(wnd.CanRespond());

    // Plain labels where the reader may not answer: nothing goes.
    wnd.SetAnswersLive(false);
    // This new showing clears the Decline recorded above, so the 0 expected below shows that the
    // second OnDecline was ignored.
    Show(CTradeAgreement::enumWaiting);
    EXPECT_EQ(wnd.FindControl(CProposalWnd::kDecline), nullptr);
    wnd.OnDecline();
    EXPECT_EQ(wnd.GetLastResponse(), 0);

    // An offer the local player cannot pay cannot be accepted.
    wnd.SetAnswersLive(true);
    // Side 1 is party B, the local player, so this is what accepting would cost him.
    m_agreement.OneTime(kMoney, 1) = 100000;
    Show(CTradeAgreement::enumWaiting);
    ASSERT_NE(wnd.FindControl(CProposalWnd::kAccept), nullptr);
    // The button is still there but disabled, unlike in the states that have no answer at all.
    EXPECT_FALSE(wnd.FindControl(CProposalWnd::kAccept)->IsWindowEnabled());
}

TEST_F(ProposalWndTest, TheCounterOfferIsANewAgreementInAReplyAndDeclinesTheShownOne) {
    SetTurn(13);
    m_agreement.m_nOfferTurn = 13;
    m_wnd->m_strMailSubject = L"Iron";
    CProposalWnd& wnd = Show(CTradeAgreement::enumWaiting);
    // The checks run while the reply is open, because the offer they look at belongs to the
    // dialog.
    ScriptModal([](CWnd* d) {
        auto* dialog = dynamic_cast<CSendMailDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Caption(dialog->GetSubjectEdit()), CString(L"Re: Iron"));
        EXPECT_EQ(Ints(dialog->GetRecipients()), std::vector<int>{2});
        ASSERT_TRUE(dialog->IsAttached());
        const CTradeAgreement& offer = *dialog->GetAgreement();
        EXPECT_EQ(offer.m_nState, CTradeAgreement::enumPreparing);
        EXPECT_TRUE(offer.m_strName.IsEmpty());
        // The local player becomes party A, so the two sides change places with their amounts: the
        // 50 iron moves from side 0 to side 1 and the 100 money from 1 to 0. Swapping only the
        // party numbers would make each player give what the other offered.
        EXPECT_EQ(offer.m_nPartyA, 1);
        EXPECT_EQ(offer.m_nPartyB, 2);
        // What player 2 offered stays his to give.
        EXPECT_EQ(offer.OneTime(kIron, 1), 50);
        EXPECT_EQ(offer.OneTime(kMoney, 0), 100);
        // Cancelled on purpose: the shown offer is declined only when the reply is sent, as the
        // checks after OnCounterOffer rely on.
        dialog->OnCancel();
    });
    wnd.OnCounterOffer();
    EXPECT_EQ(wnd.GetLastResponse(), 0);  // not sent: the shown offer stays open
    EXPECT_TRUE(wnd.CanRespond());
}

}  // namespace
}  // namespace qel::gui::test
