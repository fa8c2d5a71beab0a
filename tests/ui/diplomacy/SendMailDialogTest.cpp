// The send-mail dialog: whom it opens with, the recipients line, everyone,
// the attachment that follows the recipients, and what Send refuses.
#include "platform/gui/Edit.h"
#include "server/TradeAgreement.h"
#include "tests/ui/diplomacy/MailTestKit.h"
#include "ui/diplomacy/InternalMailWindow.h"
#include "ui/diplomacy/ProposalWnd.h"
#include "ui/diplomacy/SendMailDialog.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/ingame/FlagPopup.h"
#include "world/ChatRecords.h"
#include "world/Player.h"

namespace qel::gui::test {
namespace {

// Checks how the send-mail dialog picks its recipients, carries a trade offer along and decides
// whether a mail may go. Open builds the dialog with its recipients and agreement already in
// place; the tests then change the recipients through ApplyPickedRecipients, call OnOK directly
// and look at the world's list of sent mails. A refused mail leaves that list as long as it was
// and the dialog open. The local player 1 is the writer, and recipient number 0 means everyone.
class SendMailDialogTest : public MailTest {
protected:
    void TearDown() override {
        // The dialog goes before the base class takes down the game it was opened in.
        m_dialog.reset();
        MailTest::TearDown();
    }
    // Recipients, agreement and the attach flag are set before CreateModeless, so the dialog opens
    // with them. A second call replaces the dialog, and references from the first are then
    // dangling; go through m_dialog instead.
    CSendMailDialog& Open(std::vector<int> recipients = {}, std::unique_ptr<CTradeAgreement> agreement = nullptr,
                          bool attach = false) {
        m_dialog = std::make_unique<CSendMailDialog>();
        for (int r : recipients) m_dialog->AddRecipient(r);
        if (agreement) m_dialog->SetAgreement(std::move(agreement));
        m_dialog->m_bAttachAtStart = attach;
        m_dialog->CreateModeless(nullptr);
        Pump();
        return *m_dialog;
    }
    std::vector<CString> LineTexts() {
        std::vector<CString> out;
        for (const auto& t : m_dialog->GetToButton().Texts()) out.push_back(t->m_strText);
        return out;
    }
    void Type(const wchar_t* subject, const wchar_t* body) {
        m_dialog->GetSubjectEdit()->SetWindowText(subject);
        m_dialog->GetMailWindow().GetBody()->SetWindowText(body);
    }
    // Null if nothing was sent or the last entry is no mail. The mail stays the world's; the test
    // must not delete it.
    CGameEvent_IMail* LastSent() {
        const auto& sent = m_world->GetSentMails();
        return sent.empty() ? nullptr : dynamic_cast<CGameEvent_IMail*>(sent.back());
    }
    std::unique_ptr<CSendMailDialog> m_dialog;
};

// The white content area keeps clear of the dialog's right edge and of the
// Send and Cancel row below it.
TEST_F(SendMailDialogTest, TheContentAreaLeavesTheButtonRowFree) {
    CSendMailDialog& dialog = Open({2});
    // The content area is two parents above the mail window. The first parent is checked so that a
    // changed nesting fails the assertion below instead of crashing.
    CWnd* area = dialog.GetMailWindow().GetParent() ? dialog.GetMailWindow().GetParent()->GetParent() : nullptr;
    ASSERT_NE(area, nullptr);
    CRect content, send, client, mail;
    area->GetWindowRect(&content);
    dialog.GetSendButton().GetWindowRect(&send);
    dialog.GetClientRect(&client);
    // GetWindowRect gives screen coordinates, so the client rectangle is moved to the screen
    // before the two are compared.
    dialog.ClientToScreen(&client);
    dialog.GetMailWindow().GetWindowRect(&mail);
    EXPECT_LE(content.bottom, send.top);
    EXPECT_EQ(client.right - content.right, 25);
    EXPECT_EQ(mail.Height(), 246);
    Screenshot("send-mail-layout");
}

TEST_F(SendMailDialogTest, ItOpensWithTheOnlyOtherPlayerInTheGame) {
    // Players 2 and 3 are both in: nobody is chosen, and Send does nothing.
    CSendMailDialog& dialog = Open();
    EXPECT_TRUE(dialog.GetRecipients().empty());
    EXPECT_EQ(LineTexts(), std::vector<CString>{L"( Click Here )"});
    EXPECT_EQ(dialog.GetSendButton().m_crText, RGB(100, 100, 100));
    Screenshot("send-mail-nobody");
    const size_t before = m_world->GetSentMails().size();
    // Called directly, so it is the handler itself that must refuse, not just the grey caption.
    dialog.OnOK();
    EXPECT_EQ(m_world->GetSentMails().size(), before);
    EXPECT_TRUE(dialog.IsWindowVisible());

    // With player 3 out of the game, player 2 is the one.
    DiplomacyPlayer(3)->m_bResigned = true;
    // Player 3 has to be out before this call, as the only other player is chosen on opening. It
    // also destroys the first dialog, so the checks use m_dialog.
    Open();
    EXPECT_EQ(Ints(m_dialog->GetRecipients()), std::vector<int>{2});
    EXPECT_EQ(LineTexts(), std::vector<CString>{L"Name 2"});
}

TEST_F(SendMailDialogTest, EveryoneWithPlayersIsEveryoneAndAddressesEachNumber) {
    CSendMailDialog& dialog = Open();
    CChatGroup group;
    group.m_Players.AddSortedFromBack(3);
    CFlagPopup2_MultiSelectItem everyone, two, inGroup;
    everyone.m_nValue = 0;
    two.m_nValue = 2;
    inGroup.m_pGroup = &group;
    // A group is taken apart into its members, so 2 and the group of 3 give {2, 3}. Each call
    // replaces the recipients of the one before.
    dialog.ApplyPickedRecipients({&two, &inGroup});
    EXPECT_EQ(Ints(dialog.GetRecipients()), (std::vector<int>{2, 3}));
    // Everyone swallows the single picks beside it: the list is just {0}, not {0, 2}.
    dialog.ApplyPickedRecipients({&two, &everyone});
    EXPECT_EQ(Ints(dialog.GetRecipients()), std::vector<int>{0});
    EXPECT_EQ(LineTexts(), std::vector<CString>{L"Everyone"});
    Type(L"Hello", L"To all of you.");
    dialog.OnOK();
    CGameEvent_IMail* sent = LastSent();
    ASSERT_NE(sent, nullptr);
    // On sending, the 0 is kept and each player's number is added to it, the writer's own 1
    // included.
    EXPECT_EQ(Ints(sent->m_Addressees), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(sent->m_strSubject, CString(L"Hello"));
    EXPECT_EQ(sent->GetText(), CString(L"To all of you."));
    EXPECT_EQ(sent->GetAgreement(), nullptr);
}

TEST_F(SendMailDialogTest, OnlyAnAttachedOfferMustBePayable) {
    auto agreement = std::make_unique<CTradeAgreement>();
    agreement->OneTime(kMoney, 0) = 100000;  // far above the 500 in stock
    CSendMailDialog& dialog = Open({2}, std::move(agreement), true);
    ASSERT_TRUE(dialog.IsAttached());
    EXPECT_TRUE(dialog.GetMailWindow().GetProposalWnd().IsWindowVisible());
    Type(L"Gold", L"Take it all.");
    Screenshot("send-mail-unpayable-offer");
    const size_t before = m_world->GetSentMails().size();
    dialog.OnOK();
    EXPECT_EQ(m_world->GetSentMails().size(), before);
    EXPECT_TRUE(dialog.IsWindowVisible());
    // What was typed survives the refusal, so the player can change the offer and send again.
    EXPECT_EQ(Caption(dialog.GetMailWindow().GetBody()), CString(L"Take it all."));

    // Detached, the same mail goes without it.
    dialog.SetAttachment(false);
    // The agreement's amount is unchanged; with the offer detached it no longer counts.
    dialog.OnOK();
    ASSERT_EQ(m_world->GetSentMails().size(), before + 1);
    EXPECT_EQ(LastSent()->GetAgreement(), nullptr);
    EXPECT_EQ(LastSent()->GetText(), CString(L"Take it all."));
}

TEST_F(SendMailDialogTest, AnAttachedOfferGoesAsANewOfferFromTheSender) {
    auto agreement = std::make_unique<CTradeAgreement>();
    // Name, state, author's side and turn are all left over from an earlier offer, so each check
    // below can tell whether sending renewed it.
    agreement->m_strName = L"old-id";
    agreement->m_nState = CTradeAgreement::enumDeclined;
    agreement->m_nPartyA = 2;
    agreement->m_nPartyB = 1;
    agreement->OneTime(kIron, 0) = 5;  // player 2 gives
    agreement->m_nOfferTurn = 2;
    // Set before sending, because the offer is stamped with the current turn: 4 in place of the
    // old 2.
    m_world->SetCurrentTime(4.0f);
    CSendMailDialog& dialog = Open({2}, std::move(agreement), true);
    dialog.OnOK();
    CGameEvent_IMail* sent = LastSent();
    ASSERT_NE(sent, nullptr);
    const CTradeAgreement* offer = sent->GetAgreement();
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->m_nState, CTradeAgreement::enumWaiting);
    EXPECT_FALSE(offer->m_strName.IsEmpty());
    EXPECT_NE(offer->m_strName, CString(L"old-id"));
    EXPECT_EQ(offer->m_nPartyA, 1);
    EXPECT_EQ(offer->m_nAuthor, 1);
    EXPECT_EQ(offer->m_nPartyB, 2);
    // The writer becomes party A, so the sides are swapped and the 5 iron moves from side 0 to
    // side 1, with player 2 now party B.
    EXPECT_EQ(offer->OneTime(kIron, 1), 5);  // still player 2's to give
    // Made on this turn and agreed by its writer: the recipient's Accept completes it.
    EXPECT_EQ(offer->m_nOfferTurn, 4);
    // The answer is tried on a copy, since the sent offer can only be read here.
    CTradeAgreement answered;
    answered.CopyFrom(*offer);
    EXPECT_TRUE(answered.ApplyResponse(2, CTradeAgreement::enumAccept));
    EXPECT_EQ(answered.m_nState, CTradeAgreement::enumComplete);
}

TEST_F(SendMailDialogTest, AReplyToAllOffersToTheLowestPartyUntilTheRecipientsWiden) {
    // Needs players 4 and 5 as well, and must come before Open, because it replaces m_world.
    Restart({enumLocalPlayer, enumLocalPlayer, enumLocalPlayer, enumLocalPlayer, enumLocalPlayer});
    auto agreement = std::make_unique<CTradeAgreement>();
    agreement->m_nPartyA = 5;
    agreement->m_nPartyB = 1;
    CSendMailDialog& dialog = Open({5, 3}, std::move(agreement), true);
    ASSERT_TRUE(dialog.IsAttached());
    // The agreement came from player 5, but of the recipients 5 and 3 the lower number becomes the
    // other party.
    EXPECT_EQ(dialog.GetAgreement()->m_nPartyB, 3);
    CFlagPopup2_MultiSelectItem two, four;
    two.m_nValue = 2;
    four.m_nValue = 4;
    // Neither 2 nor 4 was among the recipients before, and this pick takes the offer off.
    dialog.ApplyPickedRecipients({&two, &four});
    EXPECT_FALSE(dialog.IsAttached());
    // Back to a single recipient, which alone does not attach the offer again.
    dialog.ApplyPickedRecipients({&four});
    EXPECT_FALSE(dialog.IsAttached());  // off for good
}

}  // namespace
}  // namespace qel::gui::test
