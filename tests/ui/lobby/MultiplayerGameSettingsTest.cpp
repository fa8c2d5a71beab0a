// The multiplayer setup panel over a recording of what it sends and starts:
// acceptance and the start for host and clients, loaded-game claims (honest,
// forged and repeated), a game name that would leave the saved-games
// folder, the rules download and the users list's version mark.
#include <filesystem>
#include <fstream>

#include "core/DocumentFolders.h"
#include "core/IntList.h"
#include "net/Notification.h"
#include "tests/ui/lobby/LobbyTestSupport.h"
#include "ui/lobby/LANChatSubWindow.h"
#include "ui/lobby/MultiplayerGameSettingsSubWindow.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::gui::test {
namespace {

// Drives the setup panel by calling its handlers directly and compares what it asks of the outside
// with expected lines of text. The recorder stands in for the network, the message boxes and the
// game start, turning nearly every call into one line of a log. The fixture owns that log, since
// the panel takes the recorder itself. Each test opens the panel as host or client, which empties
// the log, then fills rows or passes in records and signals, and at last reads the log, the rows,
// the buttons and the chat.
class RecordingActions : public ISetupPanelActions {
public:
    // Both lists belong to the fixture and are held by reference, so they must outlive the panel
    // that owns this object.
    RecordingActions(std::vector<std::string>& log, std::vector<int>& computerIds)
        : log(log), computerIds(computerIds) {}
    void SendGameSettings(int recipient, const CWorldBuildDesc& s) override {
        log.push_back("settings to " + std::to_string(recipient));
        NoteComputerIds(s);
    }
    // The target id of every computer player of a record sent or started.
    void NoteComputerIds(const CWorldBuildDesc& s) {
        // Calls append and never replace, so one computer player in three records leaves three
        // entries, in the order the records came.
        for (const auto& p : s.m_Players)
            if (!p->IsHuman()) computerIds.push_back(p->m_iMessageTargetId);
    }
    void SendHostAccepted(const CIntList& recipients) override {
        std::string ids;
        // Each id brings its own leading space: the one recipient 5 gives "accepted to 5", and an
        // empty list gives "accepted to".
        for (int id : recipients) ids += " " + std::to_string(id);
        log.push_back("accepted to" + ids);
    }
    void SendHostWithdrew() override { log.push_back("host withdrew"); }
    void SendConfirmed() override { log.push_back("confirmed"); }
    void SendWithdrew() override { log.push_back("withdrew"); }
    void SendLoadedGameClaim(const CString& game, int player, const CString& user, int turn) override {
        log.push_back("claim " + WideToUtf8(game) + " " + std::to_string(player) + " " + WideToUtf8(user) + " " +
                      std::to_string(turn));
    }
    void SendRulesRequest(int hostId, const CString& file) override {
        log.push_back("rules " + WideToUtf8(file) + " from " + std::to_string(hostId));
    }
    void SendGameServerUsers(int) override { log.push_back("users"); }
    void CloseMultiplayerConnections() override { log.push_back("close connections"); }
    void StartNewGame(std::unique_ptr<CWorldBuildDesc> s) override {
        log.push_back("new game of " + std::to_string(s->m_Players.size()));
        NoteComputerIds(*s);
    }
    void LoadHostGame(const CString& file, std::unique_ptr<CWorldBuildDesc>) override {
        log.push_back("load " + WideToUtf8(file));
    }
    void OpenClientWorld(std::unique_ptr<CWorldBuildDesc>) override { log.push_back("client world"); }
    void LoadClientGame(const CString& save, const std::vector<CPlayerTargetMatch>&) override {
        log.push_back("client load " + WideToUtf8(save));
    }
    // The path is ignored: whatever is asked for, the answer is player 2's client save at turn 7,
    // so a claim made from it ends in that turn.
    bool ReadSavedGame(const CString&, CWorldBuildDesc&, CString& title, int& turn, CString&) override {
        title = L"Spring-Client-P02";
        turn = 7;
        return true;
    }
    // An empty name counts as present, so records made without rules cause no download request.
    // One named set is also on hand; the rest are missing.
    bool HasRulesSet(const CString& file) override { return file.IsEmpty() || file == L"Standard.Qel.1.unitset"; }
    void ShowError(const CString&, const CString& text) override { log.push_back("box " + WideToUtf8(text)); }
    // Says yes, so that a host without other people goes on to accept. The logged line shows that
    // the question was asked.
    bool AskSinglePlayer() override {
        log.push_back("single player?");
        return true;
    }
    void UpdateLobbyGame(const CString&, const CString&, const CString&) override {}
    void LoadingLobbyGame(const CString&, const CString&, const CString&) override {}
    std::vector<std::string>& log;
    std::vector<int>& computerIds;
};

class SetupPanelTest : public LobbyTest {
protected:
    // The panel goes first, because its parent is the frame of the base fixture.
    void TearDown() override {
        panel.reset();
        LobbyTest::TearDown();
    }
    // The local user is Me in both roles. The name handed to SetOwnSetup is the host's, Me or Ann,
    // which is why the client tests add a peer called Ann.
    CMultiplayerGameSettingsSubWindow& Open(bool host) {
        SetOwnSetup(host ? L"Me" : L"Ann");
        panel = std::make_unique<CMultiplayerGameSettingsSubWindow>(std::make_unique<RecordingActions>(log, computerIds));
        panel->ShowHostControls(host);
        panel->CreatePanel(nullptr, CRect(0, 0, 990, 650), frame.get());
        Pump();
        // Drops whatever creating the panel logged, so a test sees only its own steps. The list of
        // computer ids is not emptied here.
        log.clear();
        return *panel;
    }
    // Rows 1.. with their users ("" a computer player).
    void SetRows(std::initializer_list<std::pair<const wchar_t*, int>> rows) {
        // Writes straight into the panel's rows, with no message sent and no handler run, and
        // clears the acceptance of each row it fills.
        CMapSettingsWindow& s = panel->m_Settings;
        s.m_nPlayerCount = static_cast<int>(rows.size());
        int i = 0;
        for (const auto& [name, id] : rows) {
            CMapSettingsPlayer& row = *s.m_Rows[i++];
            // A name makes the row a person, kind 1. An empty name makes it a computer player,
            // kind 4, whose given id is ignored: {L"", 0} ends with target id -1.
            row.m_nKind = *name ? 1 : 4;
            row.m_strTargetName = name;
            row.m_nTargetId = *name ? id : -1;
            row.m_bAccepted = false;
        }
    }
    std::vector<bool> Accepted() const {
        std::vector<bool> flags;
        // Stops at the player count, so the flags of rows beyond it stay out of the comparison.
        for (int i = 0; i < panel->m_Settings.m_nPlayerCount; ++i) flags.push_back(panel->m_Settings.m_Rows[i]->m_bAccepted);
        return flags;
    }
    // The record has no players and, by default, no rules name, so a test adds just what its case
    // needs.
    std::shared_ptr<CWorldBuildDesc> Record(const wchar_t* game, const wchar_t* rules = L"") {
        auto record = std::make_shared<CWorldBuildDesc>();
        record->m_strGameName = game;
        record->m_strUnitsetFileName = rules;
        return record;
    }

    std::vector<std::string> log;
    std::vector<int> computerIds;
    // Declared after the lists its recorder refers to, so that it is destroyed before them.
    std::unique_ptr<CMultiplayerGameSettingsSubWindow> panel;
};

// Accepting does not start the game by itself. The host is among the recipients of its own
// acceptance, and the start waits until signal 9 arrives from that id.
TEST_F(SetupPanelTest, AHostAloneStartsOnceItsOwnAcceptanceComesBack) {
    CMultiplayerGameSettingsSubWindow& p = Open(true);
    SetRows({{L"Me", OwnId()}, {L"", 0}});
    p.OnAcceptSettings();
    // The order is part of the check: the question, then the settings, then the acceptance, so
    // that it applies to settings already sent.
    EXPECT_EQ(log, (std::vector<std::string>{"single player?", "settings to 0", "accepted to " + std::to_string(OwnId())}));
    // Mode 2 means the host has accepted; taking that back returns the panel to mode 1.
    EXPECT_EQ(p.m_Settings.m_nMode, 2);
    EXPECT_FALSE(p.m_pLoadButton->IsWindowVisible());
    EXPECT_TRUE(p.m_pCancelButton->IsWindowVisible());
    EXPECT_FALSE(p.m_pSettings->m_strAuxText.IsEmpty());
    log.clear();
    p.OnSetupSignal9(OwnId());  // its own message, back through the local queue
    Pump();
    // The log was emptied before the signal, so the exact match also rules out a second start or
    // another copy of the settings.
    EXPECT_EQ(log, (std::vector<std::string>{"new game of 2"}));
    EXPECT_EQ(p.m_pSettings, nullptr);
}

// The host gives its computer players their ids on accepting; a copy of the
// settings sent later, and the game started, keep them, or the people's
// copies would send to those players under ids nobody has.
TEST_F(SetupPanelTest, AComputerPlayersIdGivenOnAcceptingGoesOutWithEveryLaterCopyAndTheStart) {
    MessageTargetPtr bob = AddPeer(L"Bob", "10.0.0.2:60062");
    CMultiplayerGameSettingsSubWindow& p = Open(true);
    SetRows({{L"Me", OwnId()}, {L"Bob", bob->GetId()}, {L"", 0}});
    p.OnAcceptSettings();
    // One entry means one copy of the settings with one computer player. It is an ASSERT because
    // front() on an empty list is undefined.
    ASSERT_EQ(computerIds.size(), 1u);
    const int id = computerIds.front();
    EXPECT_GT(id, 0);
    p.m_Settings.m_bChanged = true;  // Bob's acceptance shown: the timer sends the settings again
    p.OnSettingsTimer();
    // Bob's confirmation and the host's own returned acceptance complete the people's rows; the
    // computer player's row holds nothing up.
    p.OnSetupSignal11(bob->GetId());
    p.OnSetupSignal9(OwnId());
    Pump();
    ASSERT_EQ(std::count(log.begin(), log.end(), "new game of 3"), 1) << ::testing::PrintToString(log);
    // The three entries are the copy sent on accepting, the copy sent by the timer and the started
    // record. A fresh id in one of them would break the match.
    EXPECT_EQ(computerIds, (std::vector<int>{id, id, id}));
}

// Two rows share Bob's name and id, so his one signal 11 marks the first and leaves the second
// open.
TEST_F(SetupPanelTest, AcceptanceMarksTheFirstRowOfANameAndSurvivesTheHostsCancel) {
    MessageTargetPtr bob = AddPeer(L"Bob", "10.0.0.2:60062");
    MessageTargetPtr cy = AddPeer(L"Cy", "10.0.0.3:60062");
    CMultiplayerGameSettingsSubWindow& p = Open(true);
    SetRows({{L"Me", OwnId()}, {L"Bob", bob->GetId()}, {L"Bob", bob->GetId()}, {L"Cy", cy->GetId()}});
    p.OnSetupSignal11(bob->GetId());
    EXPECT_EQ(Accepted(), (std::vector<bool>{false, true, false, false}));
    p.OnSetupSignal11(999);  // nobody the directory knows
    EXPECT_EQ(Accepted(), (std::vector<bool>{false, true, false, false}));

    // Accepting marks the host's own row as well, which is why the first flag is set below without
    // a signal 9 from the test.
    p.OnAcceptSettings();
    p.OnSetupSignal11(cy->GetId());
    EXPECT_EQ(Accepted(), (std::vector<bool>{true, true, false, true}));
    // Taking back the host's acceptance keeps what Bob and Cy gave: once the host accepts again,
    // their flags are set without new signals.
    p.OnCancelAcceptance();
    EXPECT_EQ(p.m_Settings.m_nMode, 1);
    EXPECT_EQ(log.back(), "host withdrew");
    p.OnAcceptSettings();
    EXPECT_EQ(Accepted(), (std::vector<bool>{true, true, false, true}));
    Pump();
    EXPECT_EQ(std::count(log.begin(), log.end(), "new game of 4"), 0);  // Bob's second row still waits
}

// One panel goes through both cases: first the local user has no row, then the rows are filled
// again with one for Me.
TEST_F(SetupPanelTest, AClientWithoutARowGetsNoButtonsAndLeavesOnceAllAccepted) {
    MessageTargetPtr ann = AddPeer(L"Ann", "10.0.0.2:60062");
    MessageTargetPtr bob = AddPeer(L"Bob", "10.0.0.3:60062");
    CMultiplayerGameSettingsSubWindow& p = Open(false);
    // The joiner hears what he waits for, and why no button comes.
    p.ShowJoinHint();
    ASSERT_FALSE(p.m_Chat.m_Lines.empty());
    EXPECT_NE(p.m_Chat.LineText(*p.m_Chat.m_Lines.back()).Find(L"gives you a player slot"), -1);
    SetRows({{L"Ann", ann->GetId()}, {L"Bob", bob->GetId()}});
    // Signal 9 from Ann also counts as the acceptance of her own row, so only Bob's is still
    // missing.
    p.OnSetupSignal9(ann->GetId());
    EXPECT_FALSE(p.m_pAcceptButton->IsWindowVisible());
    EXPECT_NE(p.m_Chat.LineText(*p.m_Chat.m_Lines.back()).Find(L"you have no player slot"), -1);
    EXPECT_TRUE(log.empty());
    // Bob's was the last one missing. The game can begin without the local user, whose panel then
    // closes its connections.
    p.OnSetupSignal11(bob->GetId());
    EXPECT_EQ(log, (std::vector<std::string>{"close connections"}));

    // With a row, the host's acceptance brings the button, and Accept confirms.
    SetRows({{L"Ann", ann->GetId()}, {L"Me", OwnId()}});
    log.clear();
    p.OnSetupSignal9(ann->GetId());
    EXPECT_TRUE(p.m_pAcceptButton->IsWindowVisible());
    p.OnAcceptSettings();
    EXPECT_EQ(log, (std::vector<std::string>{"confirmed"}));
    EXPECT_TRUE(p.m_pCancelButton->IsWindowVisible());
    // Signal 10 from the host takes its acceptance back, and with it goes the Cancel button that
    // the client's own confirmation had brought.
    p.OnSetupSignal10(ann->GetId());
    EXPECT_FALSE(p.m_pAcceptButton->IsWindowVisible());
    EXPECT_FALSE(p.m_pCancelButton->IsWindowVisible());
}

TEST_F(SetupPanelTest, AClientClaimsItsRowOfALoadedGameOnceAndNeverOutsideItsFolder) {
    AddPeer(L"Ann", "10.0.0.2:60062");
    // A claim needs a save in the local folder, named after the game, then -Client-P and the
    // player number: Spring with P02 makes the claim for player 2.
    std::ofstream(qel::NativePath(GetSavedGamesFolder() + L"Spring-Client-P02.game")) << "x";
    CMultiplayerGameSettingsSubWindow& p = Open(false);
    p.OnGameSettings(Record(L"Spring"), 0);
    // Hosts send their settings again whenever they change, so the same game must not bring a
    // second claim.
    p.OnGameSettings(Record(L"Spring"), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"claim Spring 2 Me 7"}));

    log.clear();
    auto outside = Record(L"../x");
    // A row of the local user's own, number 2, so that the empty log below is not merely due to
    // having no player to load for.
    auto mine = std::make_unique<CPlayer>();
    mine->m_iNumber = 2;
    mine->m_iKind = 1;
    mine->m_strMessageTargetName = L"Me";
    outside->m_Players.push_back(std::move(mine));
    p.OnGameSettings(outside, 0);
    // Neither the settings nor joining the running game may lead to a save named after ../x, so
    // there is no claim and no client load.
    p.OnJoinStartedGame();
    EXPECT_TRUE(log.empty());
}

TEST_F(SetupPanelTest, AClaimGivesAFreeRowToItsSenderOnly) {
    MessageTargetPtr bob = AddPeer(L"Bob", "10.0.0.2:60062");
    MessageTargetPtr cy = AddPeer(L"Cy", "10.0.0.3:60062");
    CMultiplayerGameSettingsSubWindow& p = Open(true);
    // The loaded save is called Spring-Server-P01, while claims give the plain game name, Spring,
    // and have the same turn, 7.
    p.m_Settings.SetLoadedGame(L"Spring-Server-P01", 7);
    SetRows({{L"Me", OwnId()}, {L"", 0}, {L"", 0}});
    // SetRows made these computer players. Kind 1 with an empty name turns them into people's rows
    // that nobody holds yet.
    p.m_Settings.m_Rows[1]->m_nKind = 1;
    p.m_Settings.m_Rows[2]->m_nKind = 1;
    // The claim names Mallory; the row goes to Bob, who sent it.
    p.OnSetupGameReply(L"Spring", 2, L"Mallory", bob->GetId(), 7);
    // Player numbers start at 1, so player 2 is m_Rows[1]. Both the name and the id must be those
    // of the sender.
    EXPECT_EQ(p.m_Settings.m_Rows[1]->m_strTargetName, CString(L"Bob"));
    EXPECT_EQ(p.m_Settings.m_Rows[1]->m_nTargetId, bob->GetId());
    // Bob's row is not Cy's to take; another game's claim is nobody's.
    p.OnSetupGameReply(L"Spring", 2, L"Cy", cy->GetId(), 7);
    p.OnSetupGameReply(L"Autumn", 3, L"Cy", cy->GetId(), 7);
    EXPECT_EQ(p.m_Settings.m_Rows[1]->m_strTargetName, CString(L"Bob"));
    EXPECT_TRUE(p.m_Settings.m_Rows[2]->m_strTargetName.IsEmpty());
    // The same claim with the right game name goes through, so it was the name that held the
    // Autumn one back.
    p.OnSetupGameReply(L"Spring", 3, L"Cy", cy->GetId(), 7);
    EXPECT_EQ(p.m_Settings.m_Rows[2]->m_strTargetName, CString(L"Cy"));
}

TEST_F(SetupPanelTest, AMissingRulesSetIsAskedForOnceAndItsDownloadShown) {
    MessageTargetPtr ann = AddPeer(L"Ann", "10.0.0.2:60062");
    CMultiplayerGameSettingsSubWindow& p = Open(false);
    const CString rules = L"Desert.Zed.2.unitset";
    p.OnGameSettings(Record(L"", rules), 0);
    // Comes while the first request is still open, so it must not ask again.
    p.OnGameSettings(Record(L"", rules), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"rules Desert.Zed.2.unitset from " + std::to_string(ann->GetId())}));
    EXPECT_TRUE(p.IsRulesRequested(rules));
    // The parts of the file name are shown apart: Desert.Zed.2.unitset gives Desert, then Zed in
    // brackets, then version 2.
    EXPECT_EQ(p.m_Chat.LineText(*p.m_Chat.m_Lines.back()), CString(L"Downloading Rules: Desert (Zed) Version 2"));
    // The size is cut to whole Kb and not rounded up: 12999 shows as 12.
    p.OnRulesDownloadComplete(rules, 12999);
    EXPECT_EQ(p.m_Chat.LineText(*p.m_Chat.m_Lines.back()), CString(L"Download Complete (12 Kb)"));
    // Completion ends the request, so the set no longer counts as asked for.
    EXPECT_FALSE(p.IsRulesRequested(rules));
    Screenshot("setup_client_rules_download");
}

TEST_F(SetupPanelTest, TheUsersListMarksOtherVersionsAndDoublesAmpersands) {
    kit->targets.SetLocalAppVersion(L"1.2.3");
    struct Case {
        const wchar_t* theirs;
        int textId;  // 0 none, 756 older, 757 newer
    };
    // Against the local 1.2.3, 1.2.2 is older in its third part and 1.3 newer in its second,
    // though it has fewer parts. A leading zero alone, as in 01.2.3, also gets the newer text.
    const Case cases[] = {{L"1.2.3", 0}, {L"1.2.2", 756}, {L"1.3", 757}, {L"01.2.3", 757}};
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(CString(c.theirs)));
        const CString text = VersionWarningText(c.theirs);
        if (c.textId == 0) {
            EXPECT_TRUE(text.IsEmpty());
        }
        if (c.textId == 756) {
            EXPECT_NE(text.Find(L"older version (1.2.2)"), -1);
        }
        if (c.textId == 757) {
            EXPECT_NE(text.Find(L"newer version"), -1);
        }
    }
    MessageTargetPtr bob = AddPeer(L"B&B", "10.0.0.2:60062");
    {
        // Guards the two writes to the shared target. The block ends before the panel opens, so
        // the lock is not held while the list is built.
        auto lock = kit->targets.Lock();
        bob->m_strApplicationVersion = L"1.2.2";
        bob->SetConnectedToGameServer(L"Me");
    }
    CMultiplayerGameSettingsSubWindow& p = Open(true);
    p.RefreshUsersList();
    // One button for the local user and one for Bob, whose button is the second.
    ASSERT_EQ(p.m_UserButtons.size(), 2u);
    CString caption;
    p.m_UserButtons[1]->GetWindowText(caption);
    // A single ampersand in a button caption marks the next letter as a shortcut and is not drawn,
    // so the name needs it doubled to show as B&B.
    EXPECT_EQ(caption, CString(L"B&&B"));
    EXPECT_EQ(p.m_UserButtons[1]->Images().size(), 2u);  // rank and the version mark
    Screenshot("setup_host");
}

}  // namespace
}  // namespace qel::gui::test
