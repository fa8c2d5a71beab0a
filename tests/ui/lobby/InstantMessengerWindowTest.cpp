// The instant-message bar and its log: the microphone by the number of
// people and by push-to-talk, what a sent message reaches (the sender
// included) and with which recipient kind, the typed text's limit, and the
// log's newest 401 lines with the mail line that opens.
#include <SDL.h>

#include <algorithm>
#include <map>
#include <string>

#include "app/GameMessageServices.h"
#include "core/IntList.h"
#include "states/GameScreens.h"
#include "tests/ui/lobby/LobbyTestSupport.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCTooltipOwner.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/lobby/InstantMessengerWindow.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace qel::gui::test {
namespace {

// Drives the messenger bar and the log dialog with real clicks and key presses in a game built
// from a list of player kinds. A test calls Game, then Open, then acts. What was sent is checked
// from two sides: network.sent holds the copies that went to peers, and received.lines holds what
// the local message manager gave its observers. The log tests fill the local player's world with
// lines first and check the dialog from a script that runs while it is modal.
const wchar_t* const kMessengerFlags[] = {L"Brazil.bmp", L"Canada.bmp", L"China.bmp", L"Cuba.bmp"};

// The tooltips the buttons set, by window.
class MessengerTooltips : public ITooltipManager {
public:
    // Installs itself in the global pointer and keeps the previous manager, which the destructor
    // puts back. Nested instances therefore have to be destroyed in reverse order of creation.
    MessengerTooltips() : m_pOld(std::exchange(g_pBCTooltip2, this)) {}
    ~MessengerTooltips() override { g_pBCTooltip2 = m_pOld; }
    void RelayEvent(const MSG*) override {}
    void SetTooltipText(CWnd* wnd, const CString& text) override { texts[wnd] = text; }
    void SetTooltipOwner(CWnd*, CBCTooltip2Owner*) override {}
    void RemoveWindow(CWnd* wnd) override { texts.erase(wnd); }
    // Holds the last text set for each window. Reading through operator[] adds an empty entry for
    // an unknown window, so "no tooltip" and "empty tooltip" look the same to a test.
    std::map<CWnd*, CString> texts;

private:
    ITooltipManager* m_pOld;
};

// What reaches this machine's observers.
class ReceivedTexts : public CMessageManagerObserver {
public:
    void OnTextMessage(CMessage_TextMessage* m) override {
        // Flattens a message to "recipient channel scope text", so that one string comparison
        // covers all four. An id of 12 with channel 4, scope 3 and "hi" becomes "12 4 3 hi".
        lines.push_back(std::to_string(m->GetRecipient()) + " " + std::to_string(m->m_iChannel) + " " +
                        std::to_string(m->m_iScope) + " " + WideToUtf8(m->m_strText));
    }
    std::vector<std::string> lines;
};

class InstantMessengerTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        // Comes after the base SetUp because it reads kit->state. The services keep company with
        // m_screens, which is declared before them and so is destroyed after them.
        m_pGameServices = std::make_unique<CGameMessageServices>(kit->state, &m_screens);
        manager.AddObserver(&received);
    }
    void TearDown() override {
        // Undoes SetUp in reverse. The observer is a member of this fixture and dies before the
        // base class members, so it must leave the manager first. The bar goes before the base
        // TearDown because it was created inside frame.
        manager.RemoveObserver(&received);
        bar.reset();
        m_pGameServices.reset();
        LobbyTest::TearDown();
    }
    // Player 1 is this machine's person; every other human kind is a peer named after his number.
    void Game(const std::vector<int>& kinds) {
        auto settings = kit->Settings(kinds);
        for (auto& p : settings->m_Players) {
            // Player numbers start at 1, so player 1 gets Brazil.bmp, player 4 Cuba.bmp, and
            // player 5 would wrap round to Brazil.bmp again.
            p->SetFlagFile(kMessengerFlags[(p->m_iNumber - 1) % 4]);
            if (p->m_iKind != enumRemotePlayer) continue;
            const std::string address = "10.0.0." + std::to_string(p->m_iNumber);
            // Ties the player to a network peer by storing the peer's target id. Player 2 is Bob
            // and every other remote player is Cid, so a game with more than two remote players
            // would have peers sharing a name.
            p->m_iMessageTargetId = AddPeer(p->m_iNumber == 2 ? L"Bob" : L"Cid", address.c_str())->GetId();
            p->m_strName = p->m_iNumber == 2 ? L"Bob" : L"Cid";
        }
        // Hands the settings over, so every change to the players has to be made above. The worlds
        // are created afterwards, once the state has its description.
        kit->state.SetWorldBuildDesc(std::move(settings));
        kit->state.CreatePlayerWorlds();
    }
    CInstantMessengerWindow& Open() {
        bar = std::make_unique<CInstantMessengerWindow>();
        bar->Create(CRect(10, 600, 195, 640), frame.get());
        Pump();
        return *bar;
    }
    CString MicrophonePicture() const {
        // The first image is taken as the microphone's state picture. A button without images
        // gives an empty name, which matches none of the expected file names.
        const auto& images = bar->m_pMicrophone->Images();
        return images.empty() ? CString() : images.front()->m_pBitmap->GetFileName();
    }
    static bool EndsWith(const CString& s, const wchar_t* tail) {
        const std::wstring w = s.GetString(), t = tail;
        // The length check comes first because the subtraction is unsigned: a name shorter than
        // the tail would wrap to a huge offset and make compare throw.
        return w.size() >= t.size() && w.compare(w.size() - t.size(), t.size(), t) == 0;
    }
    // Dereferences without a check, so Game must have run before.
    CWorldDescPlayer& LocalWorld() { return *kit->state.GetLocalPlayerWorld(); }
    int PeerId(int player) { return kit->state.GetPlayer(player)->m_iMessageTargetId; }
    // Types into the write popup and presses Enter.
    void Write(const std::string& text) {
        ClickWindow(bar->m_pWrite.get());
        Pump();
        // A failing ASSERT leaves this helper but not the calling test, which would go on to its
        // own checks with nothing sent.
        ASSERT_TRUE(CEditBoxPopup::m_bOpen);
        TypeText(text);
        PressKey(SDLK_RETURN);
        Pump();
        // The tests read network.sent and received.lines straight after Write, so delivery is
        // completed here.
        Drain();
    }

    MessengerTooltips tooltips;
    CGameMessageScreens m_screens;
    std::unique_ptr<CGameMessageServices> m_pGameServices;
    ReceivedTexts received;
    std::unique_ptr<CInstantMessengerWindow> bar;
};

TEST_F(InstantMessengerTest, OneHumanGetsTheDisabledMicrophoneThatDoesNothing) {
    Game({enumLocalPlayer, enumNoviceAI});
    CInstantMessengerWindow& b = Open();
    EXPECT_FALSE(b.m_bVoiceAvailable);
    EXPECT_TRUE(EndsWith(MicrophonePicture(), L"Microphone-Disabled.bmp"));
    EXPECT_TRUE(tooltips.texts[b.m_pMicrophone.get()].IsEmpty());
    // The disabled picture must not shift under a press, as that would make it look like a working
    // button.
    EXPECT_EQ(b.m_pMicrophone->m_nPressedOffsetX, 0);
    ClickWindow(b.m_pMicrophone.get());
    // Tries the second way to switch on as well, so neither the click nor the key may start a
    // transmission.
    b.SetPushToTalk(true);
    Pump();
    EXPECT_FALSE(b.IsMicrophoneOn());
    EXPECT_FALSE(network.transmitting);
    EXPECT_TRUE(EndsWith(MicrophonePicture(), L"Microphone-Disabled.bmp"));
}

TEST_F(InstantMessengerTest, PushToTalkSwitchesTheMicrophoneUnlessTheButtonTurnedItOn) {
    Game({enumLocalPlayer, enumRemotePlayer});
    CInstantMessengerWindow& b = Open();
    ASSERT_TRUE(b.m_bVoiceAvailable);
    EXPECT_EQ(tooltips.texts[b.m_pMicrophone.get()], CString(L"Microphone (click image or hold SHIFT)"));
    EXPECT_TRUE(EndsWith(MicrophonePicture(), L"MicrophoneOff.bmp"));

    b.SetPushToTalk(true);
    EXPECT_TRUE(network.transmitting);
    EXPECT_TRUE(EndsWith(MicrophonePicture(), L"Microphone.bmp"));
    // The handler is given a null message here, so it has to work without reading its argument.
    b.OnLocalVoiceStart(nullptr);
    EXPECT_TRUE(EndsWith(MicrophonePicture(), L"Microphone-Speaking.bmp"));
    b.OnLocalVoiceStop(nullptr);
    b.SetPushToTalk(false);
    EXPECT_FALSE(network.transmitting);
    EXPECT_TRUE(EndsWith(MicrophonePicture(), L"MicrophoneOff.bmp"));

    // Switched on by the button, the key's release leaves it on.
    ClickWindow(b.m_pMicrophone.get());
    Pump();
    ASSERT_TRUE(b.m_bMicrophoneToggledOn);
    EXPECT_TRUE(network.transmitting);
    // A full press and release while the button holds the microphone on. The release must not end
    // a transmission that the key did not start.
    b.SetPushToTalk(true);
    b.SetPushToTalk(false);
    EXPECT_TRUE(network.transmitting);
    EXPECT_TRUE(b.IsMicrophoneOn());
    ClickWindow(b.m_pMicrophone.get());
    Pump();
    EXPECT_FALSE(network.transmitting);
}

TEST_F(InstantMessengerTest, AMessageReachesItsRecipientsAndTheSenderWithItsRecipientKind) {
    Game({enumLocalPlayer, enumRemotePlayer, enumRemotePlayer});
    auto group = std::make_unique<CChatGroup>();
    group->m_strName = L"Allies";
    // The group holds the local player and player 3, who is Cid. Bob is left out so that a message
    // sent to everyone by mistake would show.
    group->m_Players.AddSorted(1);
    group->m_Players.AddSorted(3);
    LocalWorld().AddChatGroup(std::move(group));
    CInstantMessengerWindow& b = Open();
    const std::string own = std::to_string(OwnId());

    // Everyone (the start): both peers and the sender, kind 3.
    Write("hello all");
    // Sorting makes the comparison independent of that order.
    std::sort(network.sent.begin(), network.sent.end());  // sent in the order of the random target ids
    EXPECT_EQ(network.sent, (std::vector<std::string>{"Bob: text 4 3 hello all", "Cid: text 4 3 hello all"}));
    EXPECT_EQ(received.lines, std::vector<std::string>{own + " 4 3 hello all"});

    // One player, picked from the popup: Bob alone, and the sender.
    network.sent.clear();
    received.lines.clear();
    ClickWindow(b.m_pRecipient.get());
    Pump();
    ASSERT_TRUE(CGeneralPopup3::m_bOpen);
    CWnd* bobRow = FindWindowByText(L"Bob");
    ASSERT_NE(bobRow, nullptr);
    ClickWindow(bobRow);
    Pump();
    EXPECT_EQ(b.GetRecipientKind(), 1);
    CString caption;
    b.m_pRecipient->GetWindowText(caption);
    EXPECT_EQ(caption, CString(L"Bob"));
    Write("psst");
    EXPECT_EQ(network.sent, std::vector<std::string>{"Bob: text 4 1 psst"});
    EXPECT_EQ(received.lines, std::vector<std::string>{own + " 4 1 psst"});

    // A chat group: its name on the button, its members (and the sender), kind 2.
    network.sent.clear();
    received.lines.clear();
    // Calls the handler directly instead of going through the popup. The third argument becomes
    // the button's caption, not the longer second one.
    b.OnRecipientChosen(-2, L"Group: Allies", L"Allies");
    b.m_pRecipient->GetWindowText(caption);
    EXPECT_EQ(caption, CString(L"Allies"));
    Write("group talk");
    // Player 1 belongs to the group too, yet no network copy is made for him; his own copy appears
    // in received.lines below.
    EXPECT_EQ(network.sent, std::vector<std::string>{"Cid: text 4 2 group talk"});
    EXPECT_EQ(received.lines, std::vector<std::string>{own + " 4 2 group talk"});
    Screenshot(frame.get(), "instant_messenger_bar_group");

    // Nothing typed, nothing sent.
    network.sent.clear();
    b.SendInstantMessage(CString());
    Drain();
    EXPECT_TRUE(network.sent.empty());
}

TEST_F(InstantMessengerTest, TheRecipientPopupNeedsAPersonOverTheNetwork) {
    Game({enumLocalPlayer, enumNoviceAI});
    CInstantMessengerWindow& b = Open();
    ClickWindow(b.m_pRecipient.get());
    Pump();
    EXPECT_FALSE(CGeneralPopup3::m_bOpen);
}

TEST_F(InstantMessengerTest, TheWritePopupTakesNoTwoHundredAndFiftyFirstCharacter) {
    Game({enumLocalPlayer, enumRemotePlayer});
    Open();
    // Types one character more than fits. The message is still sent, cut to the first 250
    // characters, rather than refused.
    Write(std::string(251, 'x'));
    ASSERT_EQ(network.sent.size(), 1u);
    EXPECT_EQ(network.sent[0], "Bob: text 4 3 " + std::string(250, 'x'));
}

class InstantMessageLogTest : public InstantMessengerTest {
protected:
    void AddLines(int count) {
        for (int i = 1; i <= count; ++i) {
            auto line = std::make_unique<CInstantMessageLine>();
            line->m_strTimeOfDay = L"09:15am";
            line->m_iSender = i % 3;
            line->m_iKind = 1 + i % 9;
            line->m_strText = FormatString(L"Line %d", i);
            LocalWorld().AddEventMessage(std::move(line));
        }
    }
};

TEST_F(InstantMessageLogTest, FourHundredAndFiftyLinesShowTheNewest401ScrolledToTheEnd) {
    Game({enumLocalPlayer, enumRemotePlayer});
    AddLines(450);
    CInstantMessengerLogDialog log;
    log.m_pWorld = &LocalWorld();
    // The script is registered before DoModal, which blocks until EndDialog is called from inside
    // it.
    ScriptModal([&](CWnd*) {
        ASSERT_EQ(log.m_Lines.size(), 401u);
        const auto& texts = log.m_Lines.front().m_pControl->Texts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts.back()->m_strText, CString(L"Line 50"));
        EXPECT_EQ(log.m_Lines.back().m_pControl->Texts().back()->m_strText, CString(L"Line 450"));
        CGeneralSubWindow* area = log.m_wndContent.m_pContent;
        EXPECT_EQ(area->m_nContentHeight, log.m_nContentHeight);
        // The lower edge of the view reaches the end of the content, which is what scrolled to the
        // end means whatever the line height.
        EXPECT_GE(area->m_nScrollY + area->m_nViewHeight, area->m_nContentHeight);
        Screenshot(&log, "instant_message_log");
        log.EndDialog(IDOK);
    });
    log.DoModal();
}

TEST_F(InstantMessageLogTest, ALineWithAMailOpensItAndOneWithOnlyASecondTextDoesNothing) {
    Game({enumLocalPlayer, enumRemotePlayer});
    // Its address serves as a non-null data pointer, which is what sets this line apart from the
    // other two. The test never reads the value.
    int mailMarker = 0;
    auto mail = std::make_unique<CInstantMessageLine>();
    mail->m_iKind = 7;
    mail->m_strText = L"New mail from Bob";
    mail->m_pData = &mailMarker;
    // Taken before the line is moved into the world. Moving a unique_ptr leaves the object where
    // it is, so the address can be compared at the end.
    const CInstantMessageLine* mailLine = mail.get();
    auto reference = std::make_unique<CInstantMessageLine>();
    reference->m_iKind = 2;
    reference->m_strText = L"See the trade";
    reference->m_strReference = L"agreement-7";
    LocalWorld().AddEventMessage(std::move(mail));
    LocalWorld().AddEventMessage(std::move(reference));
    AddLines(1);
    std::vector<const CInstantMessageLine*> opened;
    SetInstantMessengerHooks({{}, [&](CWnd*, const CInstantMessageLine& line) { opened.push_back(&line); }});
    CInstantMessengerLogDialog log;
    log.m_pWorld = &LocalWorld();
    ScriptModal([&](CWnd*) {
        ASSERT_EQ(log.m_Lines.size(), 3u);
        // Control ids follow the position in the log, starting at kFirstLineId.
        EXPECT_EQ(log.m_Lines[0].m_pControl->GetDlgCtrlID(), CInstantMessengerLogDialog::kFirstLineId);
        EXPECT_EQ(log.m_Lines[1].m_pControl->GetDlgCtrlID(), CInstantMessengerLogDialog::kFirstLineId + 1);
        EXPECT_EQ(log.m_Lines[2].m_pLine, nullptr);  // a plain line is a label
        // This line has a reference text but no data pointer, so it has an id and takes the click
        // without calling the hook.
        ClickWindow(log.m_Lines[1].m_pControl.get());
        Pump();
        EXPECT_TRUE(opened.empty());
        ClickWindow(log.m_Lines[0].m_pControl.get());
        Pump();
        log.EndDialog(IDOK);
    });
    log.DoModal();
    // The hook captures the local vector by reference, so it is taken out before that vector goes
    // out of scope.
    SetInstantMessengerHooks({});
    EXPECT_EQ(opened, std::vector<const CInstantMessageLine*>{mailLine});
}

TEST_F(InstantMessageLogTest, WithoutAPlayerWorldTheLogOpensEmpty) {
    CInstantMessengerLogDialog log;
    // Neither Game nor the test sets a world, so the dialog has to open and close with a null
    // pointer.
    ASSERT_EQ(log.m_pWorld, nullptr);
    ScriptModal([&](CWnd*) {
        EXPECT_TRUE(log.m_Lines.empty());
        log.EndDialog(IDOK);
    });
    log.DoModal();
}

}  // namespace
}  // namespace qel::gui::test
