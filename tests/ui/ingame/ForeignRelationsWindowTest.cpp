// The foreign relations table in a test dialog over a small game: its
// blocks, the attitude bar, the relation columns, the action buttons and
// what they send, and the rebuilds the relations notices start.
#include "common/CommonStateTestKit.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "server/GameEventsMail.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/MessageDialogs.h"
#include "ui/ingame/ForeignRelationsPlayersWindow.h"
#include "world/PlayerRelations.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldServices.h"

namespace qel::gui::test {
namespace {

// Shows the foreign relations table inside a small host dialog and checks its blocks, bars,
// columns and action buttons against a game with three players. The tests change the relations or
// settings in the kit's game, have the table rebuilt, and search its row controls for texts,
// colours and tags. Action clicks run through the real dialogs, answered by scripts queued
// beforehand. Outgoing messages pass through a hook that notes war declarations. The last test
// leaves the rebuild to the notices instead of calling it.
class CRelationsHost : public CCustomDialog {
public:
    CRelationsHost() : CCustomDialog(134, nullptr) {}
    BOOL OnInitDialog() override {
        // The base class sets up the dialog first. The host then gets its size before the table is
        // created, so that the table's rectangle fits inside it.
        CCustomDialog::OnInitDialog();
        SetWindowPos(nullptr, 0, 0, 700, 420, SWP_NOZORDER);
        m_Table.Create(CRect(10, 40, 690, 400), this);
        m_Table.ShowWindow(SW_SHOW);
        return TRUE;
    }
    CForeignRelationsPlayersWindow m_Table;
};

// Sets up its own session instead of using DialogTest, because the message manager and the game
// have to be created between the session and the table, and taken down in the opposite order.
class ForeignRelationsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This address keeps the process from connecting to a desktop session bus, so the run does
        // not depend on one being there.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // Failures reported through the handler become test failures. This is what makes a box
        // that no script answers fail the test instead of passing unnoticed.
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(1024, 768);
        ASSERT_TRUE(m_session->Ok());
        UseRepositoryPictures();
        m_manager = std::make_unique<CMessageManager>();
        m_kit = std::make_unique<qel::test::CommonStateKit>();
        ASSERT_TRUE(m_kit->NewGame(m_kit->Settings({enumLocalPlayer, enumNoviceAI, enumNoviceAI}), 5));
        m_kit->state.StopAIThread();
        m_world = m_kit->state.GetPlayerWorld(1);
        ASSERT_NE(m_world, nullptr);
        // Sets the six ordered pairs of different players to neutral, so that each test starts
        // from known relations whatever the new game chose.
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b)
                if (a != b) m_world->GetRelations().SetRelation(a, b, enumRelationNeutral);
        Open();
    }
    void TearDown() override {
        // The table works on the kit's world, so its host goes first. Pump then handles what is
        // still queued while the game and the manager exist, and the session goes after everything
        // that uses it.
        m_host.reset();
        Pump();
        m_kit.reset();
        m_manager.reset();
        m_session.reset();
        SetFailureHandler(nullptr);
        SetProgramFolder(CString());
    }
    void Open() {
        m_host = std::make_unique<CRelationsHost>();
        m_host->CreateModeless(nullptr);
        // The hook can be set once the host has been created. It copies the sender and the target
        // out of the message, because the reference is good just for the call; other kinds of
        // message are ignored.
        Table().m_pfnSend = [this](CMessage2& message) {
            if (auto* war = dynamic_cast<CMessage2_DeclareWarMessage*>(&message))
                m_declarations.push_back({war->GetSender(), war->m_iTargetPlayer});
        };
        Pump();
    }
    CForeignRelationsPlayersWindow& Table() { return m_host->m_Table; }
    CWorldBuildDesc& Settings() { return *m_kit->state.GetWorldBuildDesc(); }
    // Adds the player to the settings only. The table does not show the new block until it is
    // rebuilt.
    void AddPlayer(int number, int kind) {
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = number;
        player->m_iKind = kind;
        player->m_strName.Format(L"Name %d", number);
        Settings().AddPlayer(std::move(player));
    }
    // A relation is stored for each direction separately, so both are set to keep the two sides in
    // agreement.
    void SetRelation(int a, int b, int relation) {
        m_world->GetRelations().SetRelation(a, b, relation);
        m_world->GetRelations().SetRelation(b, a, relation);
    }
    // Every text of the table's rows.
    std::vector<CString> Texts() {
        // Collects the texts of all blocks in one list, so a match tells that a text is shown but
        // not for which player.
        std::vector<CString> out;
        for (const auto& control : Table().GetRowControls())
            if (auto* button = dynamic_cast<CBCButton*>(control.get()))
                for (const auto& text : button->Texts()) out.push_back(text->m_strText);
        return out;
    }
    // Compares whole texts: "War" does not match "War (1): Name 3". The tests depend on this to
    // tell a player's own relation from the column entries.
    bool Shows(const CString& text) {
        const auto texts = Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The bar part filled in the colour, if any.
    CWnd* FilledBar(COLORREF colour) {
        for (const auto& control : Table().GetRowControls())
            if (auto* label = dynamic_cast<CBCStatic2*>(control.get()); label && label->m_crBackground == colour)
                return label;
        return nullptr;
    }
    // The button is looked up by player and tag at each call, because a rebuild may have replaced
    // the controls since the last click.
    void ClickAction(int player, const wchar_t* tag) {
        CBCButton* button = Table().FindAction(player, tag);
        ASSERT_NE(button, nullptr) << qel::WideToUtf8(CString(tag));
        ClickWindow(button);
        Pump();
    }

    std::unique_ptr<Session> m_session;
    std::unique_ptr<CMessageManager> m_manager;
    std::unique_ptr<qel::test::CommonStateKit> m_kit;
    CWorldDescPlayer* m_world = nullptr;
    std::unique_ptr<CRelationsHost> m_host;
    std::vector<std::pair<int, int>> m_declarations;  // sender target, player
};

TEST_F(ForeignRelationsWindowTest, OneBlockPerOtherPlayerAndTenPlayersScroll) {
    // The local player gets no block, so three players give two.
    EXPECT_EQ(Table().GetBlockCount(), 2);
    Screenshot("relations-three-players");
    // Adds players 4 to 10, which makes ten in all and therefore nine blocks.
    for (int number = 4; number <= 10; ++number) AddPlayer(number, enumNoviceAI);
    Table().Rebuild();
    Pump();
    EXPECT_EQ(Table().GetBlockCount(), 9);
    EXPECT_GT(Table().GetRows().m_nContentHeight, Table().GetRows().m_nViewHeight);
    EXPECT_TRUE(Table().GetRows().m_bScrollableV);
}

TEST_F(ForeignRelationsWindowTest, ComputerPlayersShowTheirAttitudeAsABar) {
    // A low attitude of player 2 towards player 1 is expected to fill the bar in red.
    m_world->GetRelations().SetAttitude(2, 1, 0.1f);
    AddPlayer(4, enumRemotePlayer);
    Table().Rebuild();
    Pump();
    CWnd* bar = FilledBar(RGB(255, 0, 0));
    ASSERT_NE(bar, nullptr);
    const CPoint at = RectOf(bar).CenterPoint();
    // Reads the pixel on the screen at the bar's centre, so the test also notices a bar that has
    // the right colour set but is hidden or not painted.
    EXPECT_EQ(Probe(at.x, at.y), RGB(255, 0, 0));
    // Two computer players have bars, the person none (the frames are grey).
    int frames = 0;
    for (const auto& control : Table().GetRowControls())
        if (auto* label = dynamic_cast<CBCStatic2*>(control.get()); label && label->m_crBackground == RGB(128, 128, 128))
            ++frames;
    EXPECT_EQ(frames, 2);
}

TEST_F(ForeignRelationsWindowTest, RelationColumnsNameTheRelations) {
    // The war is between the two other players. A column heading carries the number of players and
    // then their names, so it appears as "War (1): Name 3" for player 2, while empty columns end
    // in "(0)".
    SetRelation(2, 3, enumRelationWar);
    Table().Rebuild();
    EXPECT_TRUE(Shows(L"Neutral"));
    EXPECT_TRUE(Shows(L"Alliance (0)"));
    EXPECT_TRUE(Shows(L"War (1): Name 3"));
    EXPECT_TRUE(Shows(L"Teammates (0)"));
}

TEST_F(ForeignRelationsWindowTest, AtWarDeclaringAndSneakingAreOff) {
    SetRelation(1, 2, enumRelationWar);
    Table().Rebuild();
    Pump();
    CBCButton* declare = Table().FindAction(2, L"DeclareWar");
    CBCButton* sneak = Table().FindAction(2, L"SneakAttack");
    ASSERT_TRUE(declare && sneak);
    EXPECT_FALSE(declare->IsWindowEnabled());
    EXPECT_FALSE(sneak->IsWindowEnabled());
    EXPECT_EQ(sneak->Images().size(), 1u);  // the face only, no on/off mark
    EXPECT_TRUE(Table().FindAction(3, L"DeclareWar")->IsWindowEnabled());
    // Player 3 is still neutral, so this button carries both the face and the on/off mark.
    EXPECT_EQ(Table().FindAction(3, L"SneakAttack")->Images().size(), 2u);
}

TEST_F(ForeignRelationsWindowTest, SneakAttackTurnsOnAndOffWithItsNotice) {
    std::vector<CString> notices;
    // Two clicks follow, each opening a notice, so two scripts are queued. They are used in turn
    // and collect the messages in the order of the clicks.
    for (int i = 0; i < 2; ++i)
        ScriptModal([&](CWnd* wnd) {
            auto* box = dynamic_cast<CWarningDialog*>(wnd);
            ASSERT_NE(box, nullptr);
            notices.push_back(box->m_strMessage);
            box->EndDialog(IDOK);
        });
    ClickAction(2, L"SneakAttack");
    EXPECT_TRUE(m_world->IsSneakAttackAllowed(2));
    // The button is fetched anew and its second user value is 1 while sneak attacks are on, so the
    // display is checked as well as the world.
    EXPECT_EQ(Table().FindAction(2, L"SneakAttack")->m_nUserData2, 1);
    ClickAction(2, L"SneakAttack");
    EXPECT_FALSE(m_world->IsSneakAttackAllowed(2));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], CString(L"Sneak Attacks are now turned on against Name 2.\nYou may give your units orders to attack."));
    EXPECT_EQ(notices[1],
              CString(L"Sneak Attacks are now turned off against Name 2.\nYour units will not engage in combat with this player."));
}

TEST_F(ForeignRelationsWindowTest, DeclaringWarMailsEveryoneAndTellsTheServerOnce) {
    ScriptModal([](CWnd* wnd) {
        auto* box = dynamic_cast<CWarningDialog*>(wnd);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->m_strMessage, CString(L"Are you sure you want to declare war on Name 2?"));
        box->EndDialog(IDOK);
    });
    ClickAction(2, L"DeclareWar");
    ASSERT_EQ(m_declarations.size(), 1u);
    // The sender is the player's message target id, whereas the target is given as a plain player
    // number. The two must not be mixed up when the message is read.
    EXPECT_EQ(m_declarations[0].first, m_world->GetPlayer()->m_iMessageTargetId);
    EXPECT_EQ(m_declarations[0].second, 2);
    // Looks through both the sent and the received mails, since either list may hold it, and keeps
    // the last mail found.
    const CGameEvent_IMail* mail = nullptr;
    for (const auto* list : {&m_world->GetSentMails(), &m_world->GetReceivedMails()})
        for (INationalGameEvent* event : *list)
            if (auto* m = dynamic_cast<const CGameEvent_IMail*>(event)) mail = m;
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->m_strSubject, CString(L"Declaration of War against Name 2"));
    EXPECT_EQ(mail->m_strBody, CString(L"Name 1 has declared war on Name 2."));
    // Player 3 has no part in the war but is told about it too; the sender is not among the
    // addressees.
    EXPECT_TRUE(mail->IsAddressee(2) && mail->IsAddressee(3));
    EXPECT_FALSE(mail->IsAddressee(1));
    // The table changes no relation itself.
    EXPECT_EQ(m_world->GetRelation(1, 2), enumRelationNeutral);

    // Cancelling the question sends nothing: the count stays at the 1 from the first declaration.
    AnswerModal(IDCANCEL);
    ClickAction(3, L"DeclareWar");
    EXPECT_EQ(m_declarations.size(), 1u);
}

TEST_F(ForeignRelationsWindowTest, TheLockAndTheScenarioKeepWarsFromBeingDeclared) {
    Settings().m_bPermanentWar = true;
    ClickAction(2, L"DeclareWar");  // no box: an unscripted one would fail the test
    EXPECT_TRUE(m_declarations.empty());

    // The lock is taken off first, so that the scenario's restriction alone stops the declaration.
    // Unlike the lock, it tells the player why.
    Settings().m_bPermanentWar = false;
    m_world->GetPlayer()->m_bCannotDeclareWar = true;
    CString shown;
    ScriptModal([&](CWnd* wnd) {
        auto* box = dynamic_cast<CWarningDialog*>(wnd);
        ASSERT_NE(box, nullptr);
        shown = box->m_strMessage;
        box->EndDialog(IDOK);
    });
    ClickAction(2, L"DeclareWar");
    EXPECT_EQ(shown, CString(L"Scenario Restrictions prevent you from declaring war."));
    EXPECT_TRUE(m_declarations.empty());
}

TEST_F(ForeignRelationsWindowTest, RelationsNoticesRebuildTheBlocks) {
    // At this point the exact text "War" is absent, because the columns show it with a count, as
    // in "War (0)".
    EXPECT_FALSE(Shows(L"War"));
    SetRelation(1, 2, enumRelationWar);
    // The observers are called directly, so the table is rebuilt before the call returns and the
    // check needs no Pump.
    for (CMessageManagerObserver* observer : GetMessageManager()->GetObservers()) observer->OnForeignRelationsFeelings();
    EXPECT_TRUE(Shows(L"War"));

    SetRelation(1, 2, enumRelationAlliance);
    GetWorldServices().PostForeignRelationsRefresh();  // as the turn server's thread does: posted
    EXPECT_FALSE(Shows(L"Alliance"));
    // The posted refresh is delivered here. Until then the table still shows the old relation, as
    // the check before it expects.
    Pump();
    EXPECT_TRUE(Shows(L"Alliance"));
}

}  // namespace
}  // namespace qel::gui::test
