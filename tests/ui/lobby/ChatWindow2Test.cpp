// The chat panel: the log trimmed at 100 lines with the view kept, lines
// re-wrapped on a resize with unchanged controls kept, the text box's sends
// by mode, received messages by channel and recipient kind, and a picture
// of every line kind.
#include <SDL.h>

#include "core/IntList.h"
#include "platform/gui/Edit.h"
#include "tests/ui/lobby/LobbyTestSupport.h"
#include "toolkit/BCButton.h"
#include "ui/lobby/ChatLines.h"
#include "ui/lobby/ChatWindow2.h"

namespace qel::gui::test {
namespace {

// Drives one chat panel placed inside the lobby test's frame. Open builds the panel, registers it
// with the manager as an observer and pumps; the tests then add lines directly, type into its box,
// or hand it a message through Receive. Results are read back from the panel's line list and the
// controls of those lines, from the box's text, and from network.sent. Layout is examined after
// Pump and outgoing messages after Drain, since neither is complete before that. The panel is
// shared through one member, which is empty until Open runs.
class ChatTest : public LobbyTest {
protected:
    // The manager was given a raw pointer, so the panel is taken off its list before it is
    // destroyed. The null check covers a test that ends before Open. The base fixture goes last
    // because the panel is a child of its frame.
    void TearDown() override {
        if (chat) manager.RemoveObserver(chat.get());
        chat.reset();
        LobbyTest::TearDown();
    }
    // Width and height are passed as the right and bottom edges of the rectangle, so the defaults
    // 420 and 300 with the origin at 10, 10 give a panel 410 by 290.
    CChatWindow2& Open(int mode, int width = 420, int height = 300) {
        chat = std::make_unique<CChatWindow2>();
        // Mode and voice flag are set ahead of Create so that they are in place when the panel is
        // built. The internet mode is the one that opens without voice.
        chat->m_nMode = mode;
        chat->m_bVoiceShown = mode != CChatWindow2::kModeInternet;
        chat->Create(CRect(10, 10, width, height), frame.get());
        manager.AddObserver(chat.get());
        Pump();
        return *chat;
    }
    CString BoxText() const {
        CString text;
        chat->m_pTextBox->GetWindowText(text);
        return text;
    }
    // A text message from a peer, as the message manager hands it over.
    void Receive(int sender, int channel, int scope, const CIntList& targets, const wchar_t* text) {
        // The message lives on the stack and goes straight to the handler, with no network in
        // between, so the panel may use the pointer only during the call.
        CMessage_TextMessage m;
        m.SetSender(sender);
        m.SetTargets(targets);
        m.m_iChannel = channel;
        m.m_iScope = scope;
        m.m_strText = text;
        chat->OnTextMessage(&m);
    }
    // An empty list gives an empty string, so a missing line fails the comparison instead of
    // reading back() of an empty vector.
    CString LastLine() const { return chat->m_Lines.empty() ? CString() : chat->LineText(*chat->m_Lines.back()); }

    std::unique_ptr<CChatWindow2> chat;
};

TEST_F(ChatTest, TheHundredAndFirstLineKeepsAHundredAndTheView) {
    CChatWindow2& c = Open(CChatWindow2::kModeLAN);
    // Exactly 100 lines fill the log without dropping one; the next AddLine is the first that has
    // to trim.
    for (int i = 1; i <= 100; ++i) c.AddLine(15, FormatString(L"User%d", i), CString(), CString());
    ASSERT_EQ(c.m_Lines.size(), 100u);
    // At the end: the view follows the newest line.
    c.AddLine(15, L"User101", CString(), CString());
    Pump();
    ASSERT_EQ(c.m_Lines.size(), 100u);
    // User1 was the oldest line and made room for User101, so the list now runs from User2 to
    // User101.
    EXPECT_EQ(c.m_Lines.front()->m_strUser, CString(L"User2"));
    // The bottom edge of the view is the scroll offset plus the view height; at or past the
    // content height means the end is showing.
    EXPECT_GE(c.m_Log.m_nScrollY + c.m_Log.m_nViewHeight, c.m_Log.m_nContentHeight);

    // Scrolled back: the lines on screen stay where they were.
    c.m_Log.ScrollBy(0, -600);
    Pump();
    const CChatMessageObject* shown = nullptr;
    // Takes the first line whose top lies at least 50 pixels below the top of the log. It is well
    // inside the view and is not the oldest line, the one the next AddLine drops.
    for (const auto& line : c.m_Lines) {
        CRect r;
        line->m_pControl->GetWindowRect(&r);
        CRect log;
        c.m_Log.GetWindowRect(&log);
        if (r.top >= log.top + 50) {
            shown = line.get();
            break;
        }
    }
    ASSERT_NE(shown, nullptr);
    CRect before;
    shown->m_pControl->GetWindowRect(&before);
    // The name is copied and the line looked up again afterwards, because adding a line changes
    // the list being searched.
    const CString who = shown->m_strUser;
    c.AddLine(15, L"User102", CString(), CString());
    Pump();
    ASSERT_EQ(c.m_Lines.size(), 100u);
    for (const auto& line : c.m_Lines)
        if (line->m_strUser == who) {
            CRect after;
            line->m_pControl->GetWindowRect(&after);
            // Dropping the oldest line moves all later ones up by its height, so the scroll offset
            // has to shrink by the same amount. With a dropped line of 20 pixels, an offset of 500
            // must become 480 for this top to stay equal.
            EXPECT_EQ(after.top, before.top);
        }
    // The view is still short of the end: a new line must not pull a reader who has scrolled back
    // down to it.
    EXPECT_LT(c.m_Log.m_nScrollY + c.m_Log.m_nViewHeight, c.m_Log.m_nContentHeight);
}

TEST_F(ChatTest, AResizeRewrapsLongLinesAndKeepsTheControlsOfShortOnes) {
    CChatWindow2& c = Open(CChatWindow2::kModeLAN, 600, 300);
    c.AddLine(15, L"Ann", CString(), CString());
    c.AddChatMessage(L"Bob", CString(),
                     L"a long message that fits the wide panel on one line but wraps once the panel is narrow");
    Pump();
    // The address is kept only to compare identity after the resize: an equal pointer means Ann's
    // control was not replaced.
    CBCButton* shortControl = c.m_Lines.front()->m_pControl.get();
    const int longHeight = c.m_Lines.back()->m_nHeight;
    const int created = c.m_nControlsCreated;
    // SWP_NOMOVE makes the two zeros for the position count for nothing; only the size changes,
    // with the width falling to 260.
    c.SetWindowPos(nullptr, 0, 0, 260, 300, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    EXPECT_EQ(c.m_Lines.front()->m_pControl.get(), shortControl);
    EXPECT_GT(c.m_Lines.back()->m_nHeight, longHeight);
    // One new control, for Bob's message that now wraps. Rebuilding Ann's line as well would make
    // it two.
    EXPECT_EQ(c.m_nControlsCreated, created + 1);
}

TEST_F(ChatTest, TypedTextIsCutAt250AndSentOnlyOnAReturn) {
    AddPeer(L"Bob", "10.0.0.2:60062");
    CChatWindow2& c = Open(CChatWindow2::kModeLAN);
    // The click gives the box the focus, which typing and the later Return depend on.
    ClickWindow(c.m_pTextBox.get());
    EXPECT_TRUE(BoxText().IsEmpty());  // the prompt goes at the first focus
    // One insertion of 300 characters goes past the limit in a single step, as a paste would, so
    // the cut has to work on the whole text and not key by key.
    c.m_pTextBox->ReplaceSel(CString(L'x', 300));
    Pump();
    EXPECT_EQ(BoxText().GetLength(), 250);
    int start = 0, end = 0;
    c.m_pTextBox->GetSel(start, end);
    // The caret must end up behind the last kept character, so that further typing continues
    // there.
    EXPECT_EQ(end, 250);
    // Checked before the Return, so that cutting the text is shown not to send it.
    EXPECT_TRUE(network.sent.empty());
    PressKey(SDLK_RETURN);
    Drain();
    ASSERT_EQ(network.sent.size(), 1u);
    // The first number follows the panel's mode: 2 for the LAN panel here, 3 for the setup chat in
    // the next test.
    EXPECT_EQ(network.sent[0], "Bob: text 2 3 " + std::string(250, 'x'));
    EXPECT_TRUE(BoxText().IsEmpty());
    // Return on an empty box sends nothing.
    PressKey(SDLK_RETURN);
    Drain();
    EXPECT_EQ(network.sent.size(), 1u);
    // A message to everyone comes back to the sender through his own target.
    ASSERT_FALSE(c.m_Lines.empty());
    EXPECT_EQ(c.m_Lines.back()->m_strUser, CString(L"Me"));
}

TEST_F(ChatTest, TheSetupChatGoesToTheSetupOnlyAndEchoesItsSender) {
    MessageTargetPtr bob = AddPeer(L"Bob", "10.0.0.2:60062");
    AddPeer(L"Cy", "10.0.0.3:60062");
    SetOwnSetup(L"Me");
    {
        // The lock covers just this change and is released at the end of the block, before the
        // panel is opened and messages are pumped.
        auto lock = kit->targets.Lock();
        // Bob's host name equals the one given to SetOwnSetup, which puts him in this setup. Cy is
        // connected too but gets no such name, so he must receive nothing.
        bob->SetConnectedToGameServer(L"Me");
    }
    CChatWindow2& c = Open(CChatWindow2::kModeGameSetup);
    ClickWindow(c.m_pTextBox.get());
    TypeText("hi");
    PressKey(SDLK_RETURN);
    Drain();
    // The whole list is compared, so an extra copy sent to Cy would fail here.
    EXPECT_EQ(network.sent, (std::vector<std::string>{"Bob: text 3 3 hi"}));
    EXPECT_EQ(LastLine(), CString(L"Me    hi"));
}

TEST_F(ChatTest, ReceivedMessagesShowByChannelAndRecipientKind) {
    MessageTargetPtr ann = AddPeer(L"Ann", "10.0.0.2:60062");
    MessageTargetPtr bob = AddPeer(L"Bob", "10.0.0.3:60062");
    CChatWindow2& c = Open(CChatWindow2::kModeLAN);
    CIntList toBob;
    // Both ids are in the list, the sender's included. With kind 1 the line must still name Bob
    // alone, which shows that Ann is left out as the recipient of her own message.
    toBob.AddSorted(ann->GetId());
    toBob.AddSorted(bob->GetId());
    // Later counts are compared with this one, so the test does not depend on the log being empty
    // after opening.
    const size_t before = c.m_Lines.size();
    Receive(ann->GetId(), 4, 3, toBob, L"in game");  // instant messages show nowhere here
    Receive(ann->GetId(), 3, 3, toBob, L"setup");
    EXPECT_EQ(c.m_Lines.size(), before);
    Receive(ann->GetId(), 2, 1, toBob, L"psst");
    EXPECT_EQ(LastLine(), CString(L"Ann -> Bob    psst"));
    Receive(ann->GetId(), 2, 2, toBob, L"team");
    EXPECT_EQ(LastLine(), CString(L"Ann -> [Group]    team"));
    Receive(ann->GetId(), 2, 3, toBob, L"salt & pepper");
    EXPECT_EQ(LastLine(), CString(L"Ann    salt & pepper"));
    // The control is given "&&", which it draws as one "&".
    EXPECT_NE(c.m_Lines.back()->m_strRenderedText.Find(L"salt && pepper"), -1);
    // No target has the id 999, so the line has no name in front; its text still shows, behind
    // three blanks.
    Receive(999, 2, 3, toBob, L"stranger");
    EXPECT_EQ(LastLine(), CString(L"   stranger"));
}

TEST_F(ChatTest, EveryLineKindShowsItsText) {
    struct Case {
        int kind;
        const wchar_t *user, *text, *shown;
    };
    // Some kinds appear more than once because their text branches: 5 on whether a user is given,
    // 15 and 17 on whether a room is, and 22 on the number in its St tag. For 22, 1 offers the
    // setup, 2 the running game, and 3 or no tag gives an empty text. Kind 21 ignores the text
    // passed in and uses its own wording.
    const Case cases[] = {
        {1, L"Ann", L"", L"Ann accepted the game settings."},
        {2, L"Game Host", L"", L"Game Host withdrew game settings acceptance."},
        {4, L"", L"Game will be saved as x.", L"Game will be saved as x."},
        {5, L"", L"a note", L"a note"},
        {5, L"Ann", L"a note", L"Note from Ann: a note"},
        {6, L"", L"", L"Failed to connect to the facilitator server."},
        {7, L"", L"", L"Connected to the facilitator server."},
        {8, L"Ann", L"", L"Connecting to game setup (Ann)"},
        {9, L"Ann", L"", L"Failed to connect (Ann)"},
        {10, L"Ann", L"Lobby", L"Ann connected to server, and entered room (Lobby)."},
        {11, L"", L"", L"You have connected to the server."},
        {14, L"", L"", L"Voicechat initialized"},
        {15, L"Ann", L"Lobby", L"Ann has entered the room (Lobby)."},
        {15, L"Ann", L"", L"Ann has entered the room."},
        {16, L"", L"", L""},
        {17, L"Ann", L"Den", L"Ann has left the room (Den)."},
        {17, L"Ann", L"", L"Ann has left the room."},
        {18, L"Ann", L"", L"Ann disconnected from server."},
        {19, L"Ann", L"", L"Ann connection lost (timed-out)."},
        {20, L"Ann", L"hello", L"Ann    hello"},
        {21, L"Ann", L"is creating a game.", L"Ann is starting a game."},
        {22, L"Ann", L"<St>1</St><FId>7</FId><FPrefix>Spring</FPrefix>",
         L"Ann is loading a game [Spring]. You are a player in this game. Click here to enter the game-setup."},
        {22, L"Ann", L"<St>2</St><FPrefix>Spring</FPrefix>",
         L"Ann is running a game [Spring]. You are a player in this game. Click here to re-enter the game."},
        {22, L"Ann", L"<St>3</St><FPrefix>Spring</FPrefix>", L""},
        {22, L"Ann", L"", L""},
        {23, L"Ann", L"", L"Ann cancelled the game setup"},
        {25, L"", L"Download Complete (12 Kb)", L"Download Complete (12 Kb)"},
    };
    CChatWindow2& c = Open(CChatWindow2::kModeLAN, 700, 660);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        // The text function is checked on its own, and the same values then go through the panel,
        // so the picture shows what was compared.
        EXPECT_EQ(ChatLineText(k.kind, k.user, CString(), k.text), CString(k.shown));
        c.AddLine(k.kind, k.user, CString(), k.text);
    }
    Pump();
    // Links (kinds 21 and 22) are buttons with ids from 11000; a click goes to the owner.
    const CChatMessageObject* link = c.FindChatMessageByControlId(CChatWindow2::kFirstLineId);
    ASSERT_NE(link, nullptr);
    // The row of kind 21 stands ahead of those of kind 22 in the table, so it takes the first link
    // id.
    EXPECT_EQ(link->m_nKind, 21);
    ClickWindow(link->m_pControl.get());
    Pump();
    EXPECT_EQ(frame->Commands().back(), static_cast<int>(CChatWindow2::kFirstLineId));
    Screenshot("chat_line_kinds");
}

// A message's "to" arrow stands in the blanks between the sender (and
// recipient) and the text, clear of both, and inside its line.
TEST_F(ChatTest, AMessagesArrowSitsBetweenTheSenderAndTheText) {
    CChatWindow2& c = Open(CChatWindow2::kModeInternet, 500, 200);
    const struct {
        const wchar_t *user, *recipient;
    } cases[] = {{L"Ann", L""}, {L"Wilhelmina", L""}, {L"Ann", L"Bob"}, {L"", L""}};
    for (const auto& k : cases) c.AddLine(20, k.user, k.recipient, L"Hello from Ann");
    Pump();
    ASSERT_EQ(c.m_Lines.size(), std::size(cases));
    for (const auto& line : c.m_Lines) {
        SCOPED_TRACE(qel::WideToUtf8(line->m_strUser + L"/" + line->m_strRecipient));
        const CString prefix = ChatMessagePrefix(line->m_strUser, line->m_strRecipient);
        CString named = prefix;
        // Without its trailing blanks the prefix ends where the names end. The difference between
        // the two widths is the room the arrow has.
        named.TrimRight();
        const CTextDesc& text = *line->m_pControl->Texts().front();
        ASSERT_EQ(line->m_pControl->Images().size(), 1u);
        const CBitmapDesc& arrow = *line->m_pControl->Images().front();
        ASSERT_NE(arrow.m_pBitmap, nullptr);
        const int left = arrow.m_x, right = arrow.m_x + arrow.m_pBitmap->GetWidth();
        // With the text at 4, names 20 pixels wide and a full prefix of 36, the arrow must lie
        // between 24 and 40. When both names are empty the names' width counts as 0.
        EXPECT_GE(left, text.m_x + (named.IsEmpty() ? 0 : GetTextWidth(named, nullptr)));
        EXPECT_LE(right, text.m_x + GetTextWidth(prefix, nullptr));
        EXPECT_GE(arrow.m_y, 0);
        EXPECT_LE(arrow.m_y + arrow.m_pBitmap->GetHeight(), line->m_nHeight);
    }
    Screenshot("chat_message_arrow");
}

TEST_F(ChatTest, ADisabledChatTakesNoTypingAndShowsItsPlaceholder) {
    AddPeer(L"Bob", "10.0.0.2:60062");
    CChatWindow2& c = Open(CChatWindow2::kModeLAN);
    c.AddLine(15, L"Bob", CString(), CString());
    // Disabled after a line is already there, so that the grey background below is checked on an
    // existing line, not just on new ones.
    c.SetChatEnabled(false);
    Pump();
    EXPECT_FALSE(c.m_pTextBox->IsWindowVisible());
    EXPECT_TRUE(c.m_pPlaceholder->IsWindowVisible());
    EXPECT_EQ(c.m_Lines.back()->m_pControl->m_crBackground, RGB(230, 230, 230));
    // The text ends in a line break and the change handler is called by hand, as if a Return had
    // been typed. Bob is connected, so an empty send list is due to the disabled state and not to
    // a lack of recipients.
    c.m_pTextBox->SetWindowText(L"hidden\r\n");
    c.OnTextChanged();
    Drain();
    EXPECT_TRUE(network.sent.empty());
    // The microphone of a panel without voice shows the grey picture and stays off.
    ClickWindow(c.m_pMicrophoneButton.get());
    EXPECT_FALSE(c.m_bMicrophoneOn);
}

}  // namespace
}  // namespace qel::gui::test
