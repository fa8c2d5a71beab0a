// The communication dialog over a player's world: counters, the rows of
// mail and offers, the actions of a selected offer, Reply All, mail that
// arrives while it is open, and a mail and an offer travelling between two
// players' worlds and the server world in one process.
#include <algorithm>
#include <map>

#include "app/DiplomacyWindows.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"
#include "tests/ui/diplomacy/MailTestKit.h"
#include "tests/toolkit/FrameReader.h"
#include "mapview/images/AppImages.h"
#include "ui/diplomacy/CommunicationDialog.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/diplomacy/InternalMailWindow.h"
#include "ui/diplomacy/SendMailDialog.h"
#include "world/Player.h"

namespace qel::gui::test {
namespace {

// Holds the open dialog, a second player's world where a test needs one, and a counter for deal
// names. Receive() and Offer() apply events straight to a world, so a test can lay out mail and
// agreements without going through the sending dialogs.
class CommunicationDialogTest : public MailTest {
protected:
    // The dialog may have shown the second world, so it goes first, and both go before the base
    // fixture is torn down.
    void TearDown() override {
        m_dialog.reset();
        m_second.reset();
        MailTest::TearDown();
    }
    // The view is the number of the one to start in: 0 opens the inbox, 2 the incoming offers. A
    // second call destroys the earlier dialog, and references to that one end there.
    CCommunicationDialog& Open(int view = 0) {
        m_dialog = std::make_unique<CCommunicationDialog>(view);
        m_dialog->CreateModeless(nullptr);
        Pump();
        return *m_dialog;
    }
    // A mail as the world receives it.
    CGameEvent_IMail& Receive(CWorldDescPlayer& world, int sender, std::vector<int> to, const wchar_t* subject) {
        CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
        auto& mail = static_cast<CGameEvent_IMail&>(*ref);
        mail.m_nSender = sender;
        for (int r : to) mail.m_Addressees.AddSortedFromBack(r);
        mail.SetSubject(subject);
        // The event joins the world here. The local ref ends with this function, so the reference
        // returned is good only while the world holds the event.
        mail.Apply(world);
        return mail;
    }
    // The offering player is party A, author and proposer in one. Side 0 is what A gives, here 5
    // iron once; side 1 is what B gives, and an ongoing deal adds 2 oil a turn there. The per-turn
    // amount is what sets an ongoing deal apart from a single exchange.
    CGameEvent_TradeAgreement& Offer(int from, int to, int state, bool ongoing) {
        CGameEventRef ref = MakeGameEvent<CGameEvent_TradeAgreement>();
        auto& event = static_cast<CGameEvent_TradeAgreement&>(*ref);
        CTradeAgreement& a = event.GetAgreement();
        // The counter gives each agreement of a test its own name: deal-1, deal-2 and so on.
        a.m_strName = FormatString(L"deal-%d", ++m_nDeals);
        a.m_nPartyA = from;
        a.m_nPartyB = to;
        a.m_nAuthor = from;
        a.m_nState = state;
        a.OneTime(kIron, 0) = 5;
        if (ongoing) a.PerTurn(kOil, 1) = 2;
        event.m_nProposer = from;
        event.m_nPartner = to;
        event.Apply(*m_world);
        return event;
    }
    CString ViewCaption(int view) { return Caption(m_dialog->GetViewButton(view)); }

    std::unique_ptr<CCommunicationDialog> m_dialog;
    std::unique_ptr<CWorldDescPlayer> m_second;
    int m_nDeals = 0;
};

TEST_F(CommunicationDialogTest, TheInboxCountsUnreadMailAndReadingLowersIt) {
    for (const wchar_t* s : {L"One", L"Two", L"Three"}) Receive(*m_world, 2, {1}, s);
    CCommunicationDialog& dialog = Open();
    EXPECT_EQ(ViewCaption(0), CString(L"Inbox (3)"));
    ASSERT_EQ(dialog.GetRows().size(), 3u);
    EXPECT_TRUE(dialog.GetRows()[1].m_bBold);
    // Selecting a row counts as reading it, so three unread become two. The middle row is used to
    // show that the selected mail loses its bold face, not simply the first one.
    dialog.SelectRow(CCommunicationDialog::kFirstRow + 1);
    EXPECT_EQ(ViewCaption(0), CString(L"Inbox (2)"));
    EXPECT_FALSE(dialog.GetRows()[1].m_bBold);
    EXPECT_EQ(dialog.GetRowButton(1)->m_crBackground, CCommunicationDialog::kSelected);
    EXPECT_EQ(dialog.GetRows()[1].m_strFirstColumn, CString(L"Name 2"));
    Screenshot("communication-inbox");

    // A mail arriving while the dialog is open shows without reopening.
    Receive(*m_world, 3, {1}, L"Four");
    // Receive() changes only the world. The refresh is posted, so it takes a Pump() before the
    // rows can be checked.
    PostMailViewsRefresh();
    Pump();
    EXPECT_EQ(dialog.GetRows().size(), 4u);
    // Two were still unread, and the new one makes three.
    EXPECT_EQ(ViewCaption(0), CString(L"Inbox (3)"));
}

TEST_F(CommunicationDialogTest, SentMailShowsEveryoneOrUpToFiveFlags) {
    // One local player and six others, so that ids 2 to 7 exist as recipients.
    Restart({enumLocalPlayer, enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI});
    // The 0 among the addressees is what makes this a mail to everyone: ids 4 to 7 are not listed,
    // and the row still reads "Everyone".
    Receive(*m_world, 1, {0, 1, 2, 3}, L"To all");
    // Six recipients, one more than the row has flags for, so the count below stops at 5.
    Receive(*m_world, 1, {2, 3, 4, 5, 6, 7}, L"To six");
    CCommunicationDialog& dialog = Open(1);
    // The view is also set by name, so the checks do not depend on which number it has.
    dialog.SetView(CCommunicationDialog::enumSentMail);
    ASSERT_EQ(dialog.GetRows().size(), 2u);
    EXPECT_TRUE(dialog.GetRows()[0].m_bGlobe);
    EXPECT_EQ(dialog.GetRows()[0].m_strFirstColumn, CString(L"Everyone"));
    EXPECT_EQ(dialog.GetRows()[1].m_nFlags, 5);
    dialog.SelectRow(CCommunicationDialog::kFirstRow);
    EXPECT_EQ(dialog.GetRecipientsText(), CString(L"Everyone"));
    Screenshot("communication-sent");
}

TEST_F(CommunicationDialogTest, OffersShowTheActionsOfTheirSideAndActiveCountsOnlyOngoing) {
    // One agreement for each case, seen from player 1: a waiting one received, a waiting one sent,
    // a finished one with the open market (partner 0), an active single exchange and an active
    // ongoing deal.
    Offer(2, 1, CTradeAgreement::enumWaiting, false);
    Offer(1, 2, CTradeAgreement::enumWaiting, false);
    Offer(1, 0, CTradeAgreement::enumComplete, false);
    Offer(1, 2, CTradeAgreement::enumActive, false);
    Offer(2, 1, CTradeAgreement::enumActive, true);
    CCommunicationDialog& dialog = Open(2);
    // Two agreements are active, but only the last has a per-turn amount, so the caption counts 1
    // while the view lists 2.
    EXPECT_EQ(ViewCaption(CCommunicationDialog::enumActive), CString(L"Active (1)"));
    ASSERT_FALSE(dialog.GetRows().empty());
    // Player 2 made this offer, so player 1 may answer it but not cancel it. In the sent offers
    // below, the buttons are the other way round.
    dialog.SelectRow(CCommunicationDialog::kFirstRow);
    EXPECT_EQ(dialog.GetTradeStatusText(), CString(L"Status: Waiting for your response"));
    EXPECT_NE(dialog.FindActionButton(CCommunicationDialog::kAccept), nullptr);
    EXPECT_NE(dialog.FindActionButton(CCommunicationDialog::kDecline), nullptr);
    EXPECT_EQ(dialog.FindActionButton(CCommunicationDialog::kCancelOffer), nullptr);
    Screenshot("communication-incoming-offer");

    dialog.SetView(CCommunicationDialog::enumSentOffers);
    std::vector<CString> parties;
    for (const auto& row : dialog.GetRows()) parties.push_back(row.m_strFirstColumn);
    EXPECT_NE(std::find(parties.begin(), parties.end(), CString(L"Open Market")), parties.end());
    dialog.SelectRow(CCommunicationDialog::kFirstRow);
    EXPECT_EQ(dialog.GetTradeStatusText(), CString(L"Status: Waiting for response"));
    EXPECT_NE(dialog.FindActionButton(CCommunicationDialog::kCancelOffer), nullptr);
    EXPECT_EQ(dialog.FindActionButton(CCommunicationDialog::kAccept), nullptr);
    dialog.SelectRow(CCommunicationDialog::kFirstRow + 1);
    // Heading 1 belongs to the partner's side, here the open market.
    EXPECT_EQ(dialog.GetTradeHeading(1), CString(L"From the Open Market:"));

    dialog.SetView(CCommunicationDialog::enumActive);
    EXPECT_EQ(dialog.GetRows().size(), 2u);  // listed whether ongoing or not
    dialog.SetView(CCommunicationDialog::enumFinished);
    // Only the open market deal was made with the complete state.
    EXPECT_EQ(dialog.GetRows().size(), 1u);
}

// The status box stands between x 206 and the status text at 217, and the
// text is not painted over.
TEST_F(CommunicationDialogTest, ATradeRowsColourBoxEndsBeforeItsStatusText) {
    Offer(2, 1, CTradeAgreement::enumWaiting, false);
    CCommunicationDialog& dialog = Open(2);
    ASSERT_EQ(dialog.GetRows().size(), 1u);
    Pump();
    const CRect row = RectOf(dialog.GetRowButton(0));
    // Turns offsets from the row's top left corner into frame coordinates, so the numbers below
    // hold wherever the row stands.
    auto at = [&](int left, int top, int right, int bottom) {
        return CRect(row.left + left, row.top + top, row.left + right, row.top + bottom);
    };
    // Read after Pump(), because the row has to be painted first.
    const CFrame frame;
    // White has high red and green as well; the limit on blue keeps it out, so (255, 255, 255)
    // fails and (255, 255, 0) passes.
    auto yellow = [](int r, int g, int b) { return r > 200 && g > 200 && b < 80; };
    // Looks a pixel or more inside the box's edges, so the exact border does not matter.
    EXPECT_TRUE(frame.Any(at(207, 7, 215, 15), yellow)) << "the box is drawn";
    EXPECT_FALSE(frame.Any(at(216, 0, 300, row.Height()), yellow)) << "the box reaches into the text";
    // The channels of white add up to 765 and those of black to 0. Any yellow accepted above adds
    // up to more than 400, so the box cannot pass for ink.
    const COLORREF ink = frame.Darkest(at(217, 3, 245, row.Height()));
    EXPECT_LT(GetRValue(ink) + GetGValue(ink) + GetBValue(ink), 200) << "the status text shows from x 217";
    Screenshot("communication-trade-row");
}

// A long subject is cut before the time column, which keeps its own room.
TEST_F(CommunicationDialogTest, ALongSubjectStopsShortOfTheTimeColumn) {
    // W is among the widest letters, which makes the subject much longer than its column.
    Receive(*m_world, 2, {1}, L"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    CCommunicationDialog& dialog = Open();
    ASSERT_EQ(dialog.GetRows().size(), 1u);
    Pump();
    const CRect row = RectOf(dialog.GetRowButton(0));
    const CFrame frame;
    // This strip lies just before the time column. Even its darkest pixel has to be light: a grey
    // of (190, 190, 190) adds up to 570 and would fail.
    const COLORREF gap = frame.Darkest(CRect(row.left + 377, row.top + 3, row.left + 384, row.bottom - 2));
    EXPECT_GT(GetRValue(gap) + GetGValue(gap) + GetBValue(gap), 600) << "the subject runs into the time";
    // Without this check, a row that drew no subject at all would pass the one above.
    const COLORREF subject = frame.Darkest(CRect(row.left + 210, row.top + 3, row.left + 300, row.bottom - 2));
    EXPECT_LT(GetRValue(subject) + GetGValue(subject) + GetBValue(subject), 200) << "the subject shows";
    Screenshot("communication-long-subject");
}

// The detail's From and To lines: each flag stands left of its name, the
// recipients line has a flag per recipient, and names that run past the
// line's end leave "..." in their place.
TEST_F(CommunicationDialogTest, TheMailDetailDrawsEachFlagBesideItsName) {
    Restart({enumLocalPlayer, enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI, enumNoviceAI});
    CAppImages images;
    images.LoadFlags();
    const wchar_t* flagFiles[] = {L"Brazil.bmp", L"Canada.bmp", L"China.bmp", L"Cuba.bmp",
                                  L"Finland.bmp", L"France.bmp", L"India.bmp"};
    // Player ids start at 1 and the array at 0, hence n - 1. The flags have to be set before the
    // row is selected, as the detail is laid out then.
    for (int n = 1; n <= 7; ++n) DiplomacyPlayer(n)->m_strFlagFile = flagFiles[n - 1];
    Receive(*m_world, 2, {1, 3, 4, 5, 6, 7}, L"Six of us");
    CCommunicationDialog& dialog = Open();
    struct SPiece {
        CString text;
        CRect rect;
    };
    // The values' pieces by line, top to bottom: flags and text pieces.
    auto lines = [&] {
        CBCButton& values = *dialog.GetMailValues();
        // Keyed by the top of the text line. The map runs in rising order, so callers can index
        // the result from top to bottom: 0 for From, 1 for To, 3 for Subject.
        std::map<int, std::pair<std::vector<CRect>, std::vector<SPiece>>> byLine;
        std::vector<int> textTops;
        for (const auto& t : values.Texts()) textTops.push_back(t->m_y);
        std::sort(textTops.begin(), textTops.end());
        // A flag need not share its text's y, so it goes with the nearest text top at or above it.
        // With tops 10, 30 and 50, a flag at 33 belongs to 30. One at 5 lies above all of them and
        // becomes a line of its own, which upsets the line count checked below.
        auto lineOf = [&](int y) {
            auto it = std::upper_bound(textTops.begin(), textTops.end(), y);
            return it == textTops.begin() ? y : *std::prev(it);
        };
        for (const auto& d : values.Images())
            byLine[lineOf(d->m_y)].first.push_back(
                CRect(d->m_x, d->m_y, d->m_x + d->m_pBitmap->GetWidth(), d->m_y + d->m_pBitmap->GetHeight()));
        for (const auto& t : values.Texts()) {
            // A width of 0 means no limit, and the measured width counts. Otherwise the smaller
            // one does: a text 90 wide with a limit of 60 takes up 60.
            const int width = t->m_nWidth ? std::min(t->m_nWidth, GetTextWidth(t->m_strText, nullptr))
                                          : GetTextWidth(t->m_strText, nullptr);
            byLine[t->m_y].second.push_back({t->m_strText, CRect(t->m_x, t->m_y, t->m_x + width, t->m_y + 14)});
        }
        std::vector<std::pair<std::vector<CRect>, std::vector<SPiece>>> out;
        for (auto& [y, line] : byLine) out.push_back(line);
        return out;
    };
    // Pairs flag i with name i and checks that flag, name and next flag follow each other without
    // overlap. It stops at the shorter list, so a missing flag goes unnoticed here and the counts
    // are checked separately.
    auto flagsLeftOfTheirNames = [](const std::vector<CRect>& flags, const std::vector<SPiece>& names) {
        for (size_t i = 0; i < flags.size() && i < names.size(); ++i) {
            EXPECT_LE(flags[i].right, names[i].rect.left) << "the flag covers " << qel::WideToUtf8(names[i].text);
            if (i + 1 < flags.size()) {
                EXPECT_LE(names[i].rect.right, flags[i + 1].left) << qel::WideToUtf8(names[i].text) << " runs into the next flag";
            }
        }
    };

    // No picture of the values covers a text of any line.
    auto nothingCovered = [&] {
        // Compares each picture with the texts of all lines, so a flag tall enough to reach into
        // the next line is caught too.
        CBCButton& values = *dialog.GetMailValues();
        for (const auto& d : values.Images()) {
            const CRect picture(d->m_x, d->m_y, d->m_x + d->m_pBitmap->GetWidth(), d->m_y + d->m_pBitmap->GetHeight());
            for (const auto& t : values.Texts()) {
                const int width = t->m_nWidth ? std::min(t->m_nWidth, GetTextWidth(t->m_strText, nullptr))
                                              : GetTextWidth(t->m_strText, nullptr);
                // The height matters here, unlike in lines(), where only left and right edges are
                // compared. IntersectRect is false for rectangles that merely touch, so a flag may
                // end exactly where a text starts.
                CRect text(t->m_x, t->m_y, t->m_x + width, t->m_y + 12), both;
                EXPECT_FALSE(both.IntersectRect(picture, text)) << "a picture covers " << qel::WideToUtf8(t->m_strText);
            }
        }
    };

    dialog.SelectRow(CCommunicationDialog::kFirstRow);
    Pump();
    nothingCovered();
    auto shown = lines();
    ASSERT_EQ(shown.size(), 4u);  // From, To, Date, Subject
    ASSERT_EQ(shown[0].first.size(), 1u) << "the sender's flag";
    ASSERT_EQ(shown[0].second.size(), 1u);
    EXPECT_EQ(shown[0].second[0].text, CString(L"Name 2"));
    flagsLeftOfTheirNames(shown[0].first, shown[0].second);
    std::vector<CString> names;
    for (const auto& piece : shown[1].second) names.push_back(piece.text);
    // The sender, player 2, is not among the recipients, so the names skip from 1 to 3.
    EXPECT_EQ(names, (std::vector<CString>{L"Name 1", L"Name 3", L"Name 4", L"Name 5", L"Name 6", L"Name 7"}));
    EXPECT_EQ(shown[1].first.size(), 6u) << "a flag for each recipient";
    flagsLeftOfTheirNames(shown[1].first, shown[1].second);
    EXPECT_EQ(shown[3].second[0].text, CString(L"Six of us"));
    Screenshot("communication-mail-detail");

    // Long names: flags only below x 390, names cut at 410, then "...".
    for (int n = 3; n <= 7; ++n)
        DiplomacyPlayer(n)->m_strName = FormatString(L"The Very Long Name of Nation %d", n);
    // Selecting the same row again lays the detail out afresh with the new names.
    dialog.SelectRow(CCommunicationDialog::kFirstRow);
    Pump();
    shown = lines();
    ASSERT_EQ(shown.size(), 4u);
    // These refer into shown, so they must not be used once shown is assigned again for the mail
    // to everyone.
    const auto& [flags, pieces] = shown[1];
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.back().text, CString(L"..."));
    EXPECT_EQ(pieces.back().rect.left, 422);
    EXPECT_LT(flags.size(), 6u);
    // Each name that fits has its flag, and "..." is the one piece without: three flags would mean
    // four pieces.
    EXPECT_EQ(flags.size() + 1, pieces.size());
    for (const CRect& flag : flags) EXPECT_LT(flag.left, 390);
    // Leaves out the last piece, the "..." at 422, which stands beyond the limit for names.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_LE(pieces[i].rect.right, 410) << qel::WideToUtf8(pieces[i].text);
    flagsLeftOfTheirNames(flags, pieces);
    nothingCovered();
    Screenshot("communication-mail-detail-long-names");

    // A mail to everyone: the globe and "Everyone", over nothing.
    Receive(*m_world, 2, {0, 1}, L"All of us");
    // No refresh is posted for this mail; setting the view brings it into the rows. The newer mail
    // stands below the older one, hence row 1.
    dialog.SetView(CCommunicationDialog::enumInbox);
    dialog.SelectRow(CCommunicationDialog::kFirstRow + 1);
    Pump();
    shown = lines();
    ASSERT_EQ(shown.size(), 4u);
    ASSERT_EQ(shown[1].second.size(), 1u);
    EXPECT_EQ(shown[1].second[0].text, CString(L"Everyone"));
    // The globe is a picture among the values like the flags, so it is counted in the same list.
    EXPECT_EQ(shown[1].first.size(), 1u) << "the globe";
    flagsLeftOfTheirNames(shown[1].first, shown[1].second);
    nothingCovered();    Screenshot("communication-mail-detail-everyone");
}

TEST_F(CommunicationDialogTest, ReplyAllAddressesEveryOtherParty) {
    Restart({enumLocalPlayer, enumNoviceAI, enumNoviceAI, enumNoviceAI});
    // Player 1 is reading. Replying to all takes the sender, 2, and the other recipients, 3 and 4,
    // and leaves out player 1 himself.
    Receive(*m_world, 2, {1, 3, 4}, L"Council");
    CCommunicationDialog& dialog = Open();
    dialog.SelectRow(CCommunicationDialog::kFirstRow);
    ScriptModal([](CWnd* d) {
        auto* reply = dynamic_cast<CSendMailDialog*>(d);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(Caption(reply->GetSubjectEdit()), CString(L"Re: Council"));
        // Cancelling is enough: the recipients are kept in m_LastReplyRecipients even when no
        // reply is sent.
        reply->OnCancel();
    });
    dialog.OnReply(true);
    EXPECT_EQ(Ints(dialog.m_LastReplyRecipients), (std::vector<int>{2, 3, 4}));
    // Only closes the second reply, so the common base class will do. The script is set anew for
    // the second call.
    ScriptModal([](CWnd* d) { static_cast<CCustomDialog*>(d)->OnCancel(); });
    dialog.OnReply(false);
    EXPECT_EQ(Ints(dialog.m_LastReplyRecipients), std::vector<int>{2});
}

TEST_F(CommunicationDialogTest, ALongMailStaysInItsFrameAboveTheReplyRow) {
    CString body;
    for (int line = 1; line <= 30; ++line) body += FormatString(L"Line %d of a long mail\r\n", line);
    // The text is set on the event the world already holds, and before the dialog opens, so the
    // detail shows all thirty lines.
    Receive(*m_world, 2, {1}, L"Long").SetText(body);
    CCommunicationDialog& dialog = Open();
    dialog.SelectRow(CCommunicationDialog::kFirstRow);
    Pump();
    CRect mail, reply;
    // Both rectangles are in screen coordinates, so they can be compared although they belong to
    // different windows.
    dialog.GetMailWindow().GetWindowRect(&mail);
    dialog.GetReplyButton(false)->GetWindowRect(&reply);
    EXPECT_LE(mail.bottom, reply.top);
    // Keeps the check above from passing with a frame shrunk to almost nothing.
    EXPECT_GT(mail.Height(), 60);
    // The body scrolls inside the frame instead.
    EXPECT_GT(dialog.GetMailWindow().GetLaidOutHeight(), mail.Height());
    Screenshot("communication-long-mail");
}

// Ann (player 1) and Bob (player 2) on one machine: their two worlds, the
// server world and the message manager between them.
TEST_F(CommunicationDialogTest, AMailAndAnOfferTravelBetweenTwoPlayersAndTheServer) {
    // The fixture's own world serves as Ann's, and Bob's is built beside it. The dialogs act for
    // whichever world m_state->m_pWorld points at, so it has to be switched before a dialog for
    // the other player is opened.
    CWorldDescPlayer& ann = *m_world;
    m_second = std::make_unique<CWorldDescPlayer>(&Settings(), 2, false);
    CWorldDescPlayer& bob = *m_second;
    // Plays the transport between the worlds. The event is cloned so that the two worlds do not
    // share one object, and the applied flag is cleared because the copy has not yet been applied
    // to the receiver's world.
    auto deliver = [](CNationalGameEvent& event, CWorldDescPlayer& to) {
        CGameEventRef copy = event.Clone();
        copy->m_bApplied = false;
        static_cast<CNationalGameEvent&>(*copy).Apply(to);
    };

    // Ann writes to Bob.
    auto annWrites = std::make_unique<CSendMailDialog>();
    annWrites->AddRecipient(2);
    annWrites->CreateModeless(nullptr);
    annWrites->GetSubjectEdit()->SetWindowText(L"Hello Bob");
    annWrites->GetMailWindow().GetBody()->SetWindowText(L"Iron for money?");
    annWrites->OnOK();
    // The pointer is used after the dialog is destroyed, so the event has to be held by something
    // other than the dialog.
    CGameEvent_IMail* sent = annWrites->GetSentMail();
    ASSERT_NE(sent, nullptr);
    annWrites.reset();
    deliver(*sent, bob);

    // Bob sees it bold, reads it and replies.
    m_state->m_pWorld = &bob;
    CCommunicationDialog& bobs = Open();
    EXPECT_EQ(ViewCaption(0), CString(L"Inbox (1)"));
    bobs.SelectRow(CCommunicationDialog::kFirstRow);
    EXPECT_EQ(Caption(bobs.GetMailWindow().GetBody()), CString(L"Iron for money?"));
    Screenshot("round-trip-bob-reads");
    // Filled in by the script, since the reply dialog is gone by the time OnReply() returns. It
    // stays null if the script does not run or stops early, which the check after the call
    // catches.
    CGameEvent_IMail* reply = nullptr;
    ScriptModal([&reply](CWnd* d) {
        auto* dialog = dynamic_cast<CSendMailDialog*>(d);
        ASSERT_NE(dialog, nullptr);
        dialog->GetMailWindow().GetBody()->SetWindowText(L"Yes, send an offer.");
        dialog->OnOK();
        reply = dialog->GetSentMail();
    });
    bobs.OnReply(false);
    ASSERT_NE(reply, nullptr);
    // Sending the reply also marks the mail it answers in Bob's own world.
    EXPECT_TRUE(dynamic_cast<CGameEvent_IMail*>(bob.GetReceivedMails().front())->m_bReplied);
    deliver(*reply, ann);
    ASSERT_EQ(ann.GetReceivedMails().size(), 1u);
    EXPECT_EQ(dynamic_cast<CGameEvent_IMail*>(ann.GetReceivedMails().front())->m_strSubject, CString(L"Re: Hello Bob"));
    // Bob's dialog is closed before the world pointer moves to Ann.
    m_dialog.reset();

    // Ann offers 50 Iron for 100 Money, once; the server and Bob get it.
    m_state->m_pWorld = &ann;
    CTradeAgreement offer;
    offer.m_nPartyA = 1;
    offer.m_nPartyB = 2;
    offer.OneTime(kIron, 0) = 50;
    offer.OneTime(kMoney, 1) = 100;
    // The same id finds the agreement in Bob's world later; an empty one would mean that no offer
    // was made.
    const CString id = SendTradeOfferEvent(ann, offer);
    ASSERT_FALSE(id.IsEmpty());
    // The newest of Ann's own trade events is the offer just sent.
    deliver(*dynamic_cast<CNationalGameEvent*>(ann.GetOwnTradeEvents().back()), bob);

    // Bob finds it among his incoming offers and accepts it.
    m_state->m_pWorld = &bob;
    // Bob's side of the deal is 100 Money, which 500 covers.
    bob.m_fMoney = 500.0f;
    CCommunicationDialog& incoming = Open(2);
    EXPECT_EQ(ViewCaption(CCommunicationDialog::enumIncoming), CString(L"Incoming (1)"));
    ASSERT_EQ(incoming.GetRows().size(), 1u);
    incoming.SelectRow(CCommunicationDialog::kFirstRow);
    ASSERT_NE(incoming.FindActionButton(CCommunicationDialog::kAccept), nullptr);
    Screenshot("round-trip-bob-offer");
    // Accepting only moves the offer to "Processing"; it is not complete until an answer changes
    // the record.
    incoming.OnTradeAction(CCommunicationDialog::kAccept);
    EXPECT_EQ(incoming.GetTradeStatusText(), CString(L"Status: Processing"));

    // The server's answer changes Bob's world's record of the offer, not the
    // event that brought it: the dialog shows the record.
    auto* kept = dynamic_cast<CTradeAgreement*>(bob.FindTradeAgreement(id));
    ASSERT_NE(kept, nullptr);
    // The answer is applied by hand to Bob's record, as player 2's acceptance.
    ASSERT_TRUE(kept->ApplyResponse(2, CTradeAgreement::enumAccept));
    // The record was changed outside the dialog, so the dialog is told which agreement to show
    // anew. Its status, buttons and row are checked after that.
    incoming.OnTradeAgreementChanged(id);
    EXPECT_EQ(incoming.GetTradeStatusText(), CString(L"State: Completed"));
    EXPECT_EQ(incoming.FindActionButton(CCommunicationDialog::kAccept), nullptr);
    EXPECT_EQ(incoming.GetRows()[0].m_strStatus, CString(L"Complete"));
    // The completed offer now counts among the finished ones.
    incoming.SetView(CCommunicationDialog::enumFinished);
    EXPECT_EQ(incoming.GetRows().size(), 1u);
    // TearDown() destroys Bob's world, so the pointer goes back to the fixture's own world first
    // and is not left on a destroyed one.
    m_state->m_pWorld = &ann;
}

}  // namespace
}  // namespace qel::gui::test
