// Proposing a team: the rows tick the members (never the proposer off), a
// proposal that is not a team sends nothing and stays open, and one that is
// goes to the server and the members with a mail to the others; then the
// whole round trip through the worlds: the suggestion recorded, the members'
// answers, and the formed team in every world.
#include <typeindex>

#include "net/MessageKinds.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "platform/gui/Edit.h"
#include "server/GameEventsMail.h"
#include "server/NationalGameEvent.h"
#include "server/WorldDescServer.h"
#include "tests/ui/diplomacy/MailTestKit.h"
#include "tests/ui/diplomacy/RelationsTestKit.h"
#include "ui/diplomacy/CreateTeamDialog.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"

namespace qel::gui::test {
namespace {

// Keeps a copy of everything that leaves for a peer.
class RecordingPeers : public CNetworkBaseObject {
public:
    // The message comes in by reference, so a clone is kept and a test can read it after the
    // sender is done with it.
    void SendDataBlock(const CMessageTarget_NetworkPeer& target, const CMessage2& message, const CByteStream&) override {
        sent.emplace_back(target.m_iId, message.Clone());
    }
    void Shutdown() override {}
    // One entry per peer and send, in sending order: a message that goes to four peers makes four
    // entries, each with its own clone.
    std::vector<std::pair<int, std::unique_ptr<CMessage2>>> sent;
};

class CreateTeamTest : public RelationsTest {
protected:
    // Runs the dialog: ticks the rows of the players, types the name, presses OK.
    // The script returns whether the dialog ended.
    int Propose(const std::vector<int>& click, const CString& name, bool& ended, CString* sentId = nullptr) {
        CCreateTeamDialog dialog;
        // The script has to be set before DoModal, which does not return until the dialog has
        // ended; the clicks therefore run inside that call.
        ScriptModal([&](CWnd* d) {
            auto& team = *static_cast<CCreateTeamDialog*>(d);
            // A click toggles its row, so a player listed twice would end up unticked.
            for (int player : click) ClickWindow(team.FindRow(player));
            team.GetNameEdit()->SetWindowText(name);
            team.OnOK();
            // Read before the fallback below closes the dialog, otherwise a refused proposal would
            // look like one that went through.
            ended = !team.m_hWnd || !team.IsWindowVisible() || team.GetSentTeamId() != CString();
            // Written only when a team was sent; after a refusal the caller's string keeps its old
            // value.
            if (!team.GetSentTeamId().IsEmpty() && sentId) *sentId = team.GetSentTeamId();
            // A refused proposal leaves the dialog open and DoModal would wait on, so the script
            // cancels it. This is how a refusal comes back as IDCANCEL.
            if (team.GetSentTeamId().IsEmpty()) team.EndDialog(IDCANCEL);
        });
        return dialog.DoModal();
    }
};

TEST_F(CreateTeamTest, TheProposerStaysTickedAndOthersToggle) {
    CCreateTeamDialog dialog;
    ScriptModal([](CWnd* d) {
        auto& team = *static_cast<CCreateTeamDialog*>(d);
        EXPECT_TRUE(team.IsTicked(1));
        EXPECT_FALSE(team.IsTicked(3));
        ClickWindow(team.FindRow(1));
        EXPECT_TRUE(team.IsTicked(1));
        // Player 3 is clicked once and stays ticked, player 4 twice and is off again, which with
        // the proposer leaves members 1 and 3.
        for (int player : {3, 4, 4}) ClickWindow(team.FindRow(player));
        EXPECT_TRUE(team.IsTicked(3));
        EXPECT_FALSE(team.IsTicked(4));
        EXPECT_EQ(Ints(team.GetMembers()), (std::vector<int>{1, 3}));
        // Typing the name, then straight on to a row: the click is the row's.
        ClickWindow(team.GetNameEdit());
        TypeText("North");
        ClickWindow(team.FindRow(4));
        EXPECT_TRUE(team.IsTicked(4));
        CString name;
        team.GetNameEdit()->GetWindowText(name);
        EXPECT_EQ(name, CString(L"North"));
        Screenshot("create-team");
        team.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(CreateTeamTest, NoNameOrALoneMemberSendsNothing) {
    RecordingPeers peers;
    SetNetworkObject(&peers);
    // The targets are made direct connections before proposing, as in the test of a valid
    // proposal, where the same setup does fill the recorder.
    for (const auto& target : m_kit->targets.GetTargets()) target->m_iConnectionType = enumConnectionDirect;
    struct Case {
        std::vector<int> click;
        const wchar_t* name;
    } cases[] = {{{3}, L""}, {{}, L"North"}};
    for (const Case& c : cases) {
        // Starts as true so that the check below also proves the script ran and set it to false.
        bool ended = true;
        EXPECT_EQ(Propose(c.click, c.name, ended), IDCANCEL);
        EXPECT_FALSE(ended);
    }
    EXPECT_TRUE(peers.sent.empty());
    // The recorder is a local of this test, so it is withdrawn before it goes out of scope.
    SetNetworkObject(nullptr);
}

TEST_F(CreateTeamTest, AProposalGoesToTheServerAndTheMembersWithAMailToTheOthers) {
    RecordingPeers peers;
    SetNetworkObject(&peers);
    for (const auto& target : m_kit->targets.GetTargets()) target->m_iConnectionType = enumConnectionDirect;
    bool ended = false;
    CString id;
    ASSERT_EQ(Propose({3, 4}, L"North", ended, &id), IDOK);
    SetNetworkObject(nullptr);

    const int server = m_kit->targets.GetServerId();
    std::vector<int> suggestionTo, mailTo;
    // Messages are told apart by their type; kinds other than the suggestion and the mail event
    // are passed over.
    for (const auto& [target, message] : peers.sent) {
        if (auto* s = dynamic_cast<CMessage2_PlayerTeamSuggested*>(message.get())) {
            suggestionTo.push_back(target);
            EXPECT_EQ(s->m_strTeamName, CString(L"North"));
            EXPECT_EQ(s->m_strTeamId, id);
            // Only 3 and 4 were clicked; the proposer is in the list because his row is ticked
            // from the start.
            EXPECT_EQ(s->m_Members, (std::vector<int32_t>{1, 3, 4}));
            EXPECT_EQ(s->m_iTurn, m_world->GetCurrentTurn());
            EXPECT_EQ(s->GetSender(), TargetOf(1));
        } else if (dynamic_cast<CMessage2_NationalGameEvent*>(message.get())) {
            mailTo.push_back(target);
        }
    }
    // The order of sending is not checked, so both sides are sorted. A peer served twice would
    // still fail, as the lists would differ in length.
    std::sort(suggestionTo.begin(), suggestionTo.end());
    std::vector<int> expected{server, TargetOf(1), TargetOf(3), TargetOf(4)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(suggestionTo, expected);
    std::sort(mailTo.begin(), mailTo.end());
    // The suggestion also goes to the proposer's own target, but the mail does not: his copy is
    // looked up in his world's sent mails below.
    expected = {server, TargetOf(3), TargetOf(4)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(mailTo, expected);

    // The proposer's own copy of the mail.
    ASSERT_FALSE(m_world->GetSentMails().empty());
    auto* mail = dynamic_cast<CGameEvent_IMail*>(m_world->GetSentMails().back());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->m_strSubject, CString(L"Suggested Team (North)"));
    EXPECT_EQ(Ints(mail->m_Addressees), (std::vector<int>{3, 4}));
    EXPECT_EQ(Ints(mail->GetSuggestedPlayers()), (std::vector<int>{1, 3, 4}));
    // The mail carries the same id as the suggestion, which ties the two together.
    EXPECT_EQ(mail->GetTeamKey(), id);
}

TEST_F(CreateTeamTest, TheSuggestionIsAnsweredAndTheTeamFormedEverywhere) {
    bool ended = false;
    CString id;
    ASSERT_EQ(Propose({3, 4}, L"North", ended, &id), IDOK);
    // Nothing may be read from the other worlds until the messages sent by the proposal have been
    // worked off.
    Drain();
    CWorldDescServer* server = m_kit->state.GetServerWorld();
    CPlayerTeam* suggested = server->GetRelations().FindTeam(id);
    ASSERT_NE(suggested, nullptr);
    EXPECT_EQ(Ints(suggested->m_Members), (std::vector<int>{1, 3, 4}));
    // Proposing counts as accepting, so of the three members only 3 and 4 still have to answer.
    EXPECT_EQ(Ints(suggested->m_Accepted), (std::vector<int>{1}));
    for (int member : {3, 4}) {
        CPlayerTeam* seen = m_kit->state.GetPlayerWorld(member)->GetRelations().FindTeam(id);
        ASSERT_NE(seen, nullptr) << member;
        EXPECT_FALSE(seen->HaveAllMembersAccepted());
    }
    // Player 2 is not a member, and his world must not learn of the suggestion.
    EXPECT_EQ(m_kit->state.GetPlayerWorld(2)->GetRelations().FindTeam(id), nullptr);

    // Accepts in a member's name: the sender is his target, and the answer goes to the server and
    // to all three members, himself included. The name is read from his own world, so the
    // suggestion must have arrived there first.
    auto answer = [&](int member) {
        CMessage2_PlayerTeamSuggestedResponse response;
        response.m_bApproved = true;
        response.m_strTeamId = id;
        response.m_strTeamName = m_kit->state.GetPlayerWorld(member)->GetRelations().FindTeam(id)->GetDescription();
        response.SetSender(TargetOf(member));
        response.AddServerTarget();
        for (int other : {1, 3, 4}) response.AddTarget(TargetOf(other));
        m_manager->SendMessage2(response);
        Drain();
    };
    // Now 1 and 3 have accepted but 4 has not; a partly accepted team must not change any
    // relation.
    answer(3);
    EXPECT_FALSE(server->GetRelations().FindTeam(id)->HaveAllMembersAccepted());
    EXPECT_NE(server->GetRelation(1, 3), enumRelationTeammate);
    answer(4);
    EXPECT_TRUE(server->GetRelations().FindTeam(id)->HaveAllMembersAccepted());
    // The pairs are asked in both directions, 1 to 3 and 4 to 1, and the outsider, player 2, must
    // not have become a teammate.
    for (CWorldDesc* world : {static_cast<CWorldDesc*>(server), static_cast<CWorldDesc*>(m_world)}) {
        EXPECT_EQ(world->GetRelation(1, 3), enumRelationTeammate);
        EXPECT_EQ(world->GetRelation(4, 1), enumRelationTeammate);
        EXPECT_NE(world->GetRelation(1, 2), enumRelationTeammate);
    }
}

}  // namespace
}  // namespace qel::gui::test
