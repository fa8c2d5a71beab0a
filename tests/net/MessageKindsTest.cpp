// Receive actions of the game-play kinds against recording neighbours.
#include <gtest/gtest.h>

#include <functional>

#include "NetTestSupport.h"
#include "net/MessageKinds.h"

namespace qel::test {
namespace {

class MessageKindsTest : public NetFixture {
protected:
    // Runs the receive action as the drain does, for one recipient.
    void Deliver(CMessage2& m, int sender, int recipient, const char* fromPeer = nullptr) {
        m.SetSender(sender);
        m.SetRecipient(recipient);
        if (fromPeer) FromPeer(m, fromPeer);
        m.Execute(manager->GetObservers());
    }
};

TEST_F(MessageKindsTest, PlayByEmailTextsNameTheSender) {
    CMessage_TextMessage text;
    text.m_strText = L"hello";
    text.SetSender(555);  // no player
    EXPECT_EQ(text.GetPBEMSummary(), CString(L": hello"));
    text.SetSender(300);
    EXPECT_EQ(text.GetPBEMSummary(), CString(L"Bert: hello"));
    CMessage2_PlayerUnSubmittedTurn turn;
    turn.m_iPlayer = 2, turn.m_iTurn = 5;
    EXPECT_EQ(turn.GetPBEMSummary(), CString(L"Bert Unsubmitted Turn 5"));
    turn.m_iPlayer = 8;
    EXPECT_EQ(turn.GetPBEMSummary(), CString());
}

TEST_F(MessageKindsTest, SubmissionsReachPlayerWorldsAndUnsubmitsOnlyFromTheirPlayer) {
    n.worlds[100] = EWorldKind::Player;
    n.worlds[200] = EWorldKind::Server;
    n.currentTurn = 5;
    CMessage2_PlayerSubmittedTurn submitted;
    submitted.m_iPlayer = 2, submitted.m_iTurn = 5;
    Deliver(submitted, 300, 100);
    CMessage2_PlayerUnSubmittedTurn unsubmitted;
    unsubmitted.m_iPlayer = 2, unsubmitted.m_iTurn = 5;
    Deliver(unsubmitted, 400, 100);  // player 2's target is 300, not 400
    Deliver(unsubmitted, 300, 100);
    Deliver(unsubmitted, 300, 200);
    unsubmitted.m_iTurn = 4;
    Deliver(unsubmitted, 300, 200);  // not the server's turn
    EXPECT_EQ(n.Take(),
              (std::vector<std::string>{"Submitted 100 2 5", "Unsubmitted 100 2 5", "ServerUnsubmit 2 5"}));
}

TEST_F(MessageKindsTest, DeclarationsOfWarBetweenTeammatesOrStandingEnemiesChangeNothing) {
    n.worlds[200] = EWorldKind::Server;
    struct Case {
        int forth, back, declarer;  // relations 2 <-> 3, declarer's target
        bool declared;
    };
    const Case cases[] = {
        {2, 2, 300, true},   // neutral
        {4, 2, 300, false},  // teammate one way
        {2, 4, 300, false},  // teammate the other way
        {1, 1, 300, false},  // a human already at war both ways
        {1, 1, 400, true},   // a computer player may declare again
        {1, 2, 300, true},
    };
    for (const Case& c : cases) {
        int declarer = c.declarer == 300 ? 2 : 3;
        int target = declarer == 2 ? 3 : 2;
        n.relations[{declarer, target}] = c.forth;
        n.relations[{target, declarer}] = c.back;
        CMessage2_DeclareWarMessage m;
        m.m_iTargetPlayer = target;
        Deliver(m, c.declarer, 200);
        std::vector<std::string> log = n.Take();
        EXPECT_EQ(!log.empty(), c.declared) << c.forth << c.back << c.declarer;
        n.relations.clear();
    }
}

TEST_F(MessageKindsTest, ServerOnlyKindsNeedTheServerOnTheHostsConnection) {
    n.worlds[100] = EWorldKind::Player;
    n.shownTarget = 100;
    CMessage2_PauseGameTimer pause;
    pause.m_bPaused = true;
    Deliver(pause, 300, 100);  // a player target may not pause
    EXPECT_TRUE(n.Take().empty());
    Deliver(pause, 200, 100);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"Paused 1", "EventMessage 100 0 4 Game is Paused"}));

    // The server target is Local here: a peer that claims to be it is ignored.
    CMessage2_ForeignRelationsFeelings feelings;
    feelings.m_iSize = 2;
    feelings.m_Feelings = {1, 2, 3, 4};
    Deliver(feelings, 200, 100, kBobAddress);
    EXPECT_TRUE(n.Take().empty());
    CMessage2_ForeignRelationsFeelings local;
    local.m_iSize = 2;
    local.m_Feelings = {1, 2, 3, 4};
    Deliver(local, 200, 100);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"Feelings 100 2 4"}));
}

TEST_F(MessageKindsTest, TagTextNotesActOnlyWhenTheyMayAct) {
    n.serverWorld = true;
    n.aiPlayer = 3;
    struct Case {
        const char* xml;
        int sender, recipient;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"<MGroup>GameTime</MGroup><MType>TurnStart</MType><Turn>3</Turn>", 300, 100, {}},
        {"<MGroup>GameTime</MGroup><MType>TurnStart</MType><Turn>3</Turn>", 200, 100, {"ServerTurnTimer"}},
        {"<MGroup>IMail</MGroup><MType>Reply</MType><IMailId>7</IMailId><Reply>2</Reply>", 300, 400,
         {"XMLEvent 3 7 2 2"}},
        {"<MGroup>IMail</MGroup><MType>Reply</MType><IMailId>7</IMailId><Reply>0</Reply>", 300, 400, {}},
        {"<MGroup>IMail</MGroup><MType>Reply</MType><IMailId>0</IMailId><Reply>2</Reply>", 300, 400, {}},
        {"<MGroup>IMail</MGroup><MType>Reply</MType><IMailId>7</IMailId><Reply>2</Reply>", 300, 100, {}},
        {"<MGroup>Other</MGroup>", 200, 100, {}},
    };
    for (const Case& c : cases) {
        CMessage2_GenericXML m;
        m.m_strXML = c.xml;
        Deliver(m, c.sender, c.recipient);
        std::vector<std::string> log = n.Take();
        if (!log.empty() && log[0] == "ServerTurnTimer") log.erase(log.begin());
        EXPECT_EQ(log, c.log) << c.xml;
    }
    // The game screen's timer restarts on a turn start from the server.
    CMessage2_GenericXML start;
    start.m_strXML = "<MGroup>GameTime</MGroup><MType>TurnStart</MType>";
    n.serverWorld = false;
    Deliver(start, 200, 100);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"ServerTurnTimer"}));  // the fake screen and server share one log
}

TEST_F(MessageKindsTest, TeamNoticeShowsForTheShownPlayer) {
    n.shownPlayer = 1;
    CMessage2_GenericXML m;
    m.m_strXML = "<MGroup>Team</MGroup><MType>SuggestedTeam-Response</MType><Name>Blue</Name>"
                 "<Reason>TeamHasExpired</Reason>";
    Deliver(m, 200, 300);  // not the shown player's target
    EXPECT_TRUE(n.Take().empty());
    Deliver(m, 200, 100);
    EXPECT_EQ(n.Take(),
              (std::vector<std::string>{"Notice Error: Your opportunity to join team 'Blue' has expired. 0"}));
}

TEST_F(MessageKindsTest, ServerTakesOnlyMailAndTradeOffersAmongNationalEvents) {
    n.worlds[200] = EWorldKind::Server;
    n.worlds[100] = EWorldKind::Player;
    auto event = [](bool mail) {
        CMessage2_NationalGameEvent m;
        auto r = std::make_unique<CTestRecord>();
        r->m_iValue = mail ? 1 : 2;
        r->m_bMail = mail;
        m.m_pRecord = std::move(r);
        return m;
    };
    CMessage2_NationalGameEvent declaration = event(false), mail = event(true), toPlayer = event(false);
    EXPECT_EQ(mail.GetPBEMEventType(), "Mail");
    Deliver(declaration, 200, 200);
    Deliver(mail, 300, 200);
    Deliver(toPlayer, 200, 100);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"NationalEvent 200 1", "NationalEvent 100 2"}));
    // A player's world takes treaties and results only from the server; mail from anyone.
    CMessage2_NationalGameEvent forged = event(false), posing = event(false), peerMail = event(true);
    Deliver(forged, 300, 100);
    Deliver(posing, 200, 100, kBobAddress);  // names the server but came from Bob's connection
    Deliver(peerMail, 300, 100);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"NationalEvent 100 1"}));
}

TEST_F(MessageKindsTest, TradeResponsesAndOpinionsTravelThroughTheServer) {
    n.serverWorld = true;
    n.worlds[100] = EWorldKind::Player;
    CMessage2_TradeAgreementResponse response;
    response.m_iResponder = 2, response.m_iResponse = 1, response.m_strAgreementId = L"T1";
    Deliver(response, 300, 200, kBobAddress);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"ServerTradeResponse 2 2 1 T1 300"}));
    // Each party is told: the local player's copy is queued, Bert's goes over the network.
    EXPECT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300"}));
    Drain();
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"PlayerTradeResponse 100 T1 2 1 -1"}));

    CMessage2_RequestTradeAgreementOpinion ask;
    ask.m_pRecord = std::make_unique<CTestRecord>();
    Deliver(ask, 100, 200);
    Drain();
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"Opinion 1 fair 7"}));

    CMessage2_TradeAgreementOpinion forged;
    forged.m_strOpinion = L"bad";
    Deliver(forged, 300, 100);
    EXPECT_TRUE(n.Take().empty());
}

TEST_F(MessageKindsTest, MailIsRelayedByTheServerToItsRecipients) {
    n.worlds[200] = EWorldKind::Server;
    CMessage2_InternalMail mail;
    mail.m_pRecord = std::make_unique<CTestRecord>();
    Deliver(mail, 100, 200);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"RelayMail 1"}));
    EXPECT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300"}));  // player 2
    Deliver(mail, 999, 200);  // no such sender
    EXPECT_TRUE(n.Take().empty());
}

TEST_F(MessageKindsTest, AMailReplyTravelsToTheMailsSenderAndReadsBackAsSent) {
    EXPECT_EQ(MakeMailReplyText(7, 2),
              CString(L"<MGroup>IMail</MGroup><MType>Reply</MType><IMailId>7</IMailId><Reply>2</Reply>"));
    SendMailReply(7, 2, 300);
    ASSERT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300"}));
    CByteStream bytes;
    bytes.WriteRaw(network.lastBytes.data(), static_cast<int>(network.lastBytes.size()));
    bytes.SetPosition(0);
    std::unique_ptr<CMessage2> sent = ReadMessage2(bytes, nullptr);
    auto* reply = dynamic_cast<CMessage2_GenericXML*>(sent.get());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->m_strXML, "<MGroup>IMail</MGroup><MType>Reply</MType><IMailId>7</IMailId><Reply>2</Reply>");
    EXPECT_EQ(reply->GetSender(), 100);
    network.calls.clear();
    SendMailReply(7, 2, 0);  // the sender has no target
    EXPECT_TRUE(network.calls.empty());
}

TEST_F(MessageKindsTest, MailWaitsWhileTheServerWorldIsBusyAndIsRoutedAfterwards) {
    n.worlds[200] = EWorldKind::Server;
    n.mailBusy = true;
    {
        CMessage2_InternalMail mail;
        mail.m_pRecord = std::make_unique<CTestRecord>();
        Deliver(mail, 100, 200);
    }
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"RelayMail 1"}));
    EXPECT_TRUE(network.calls.empty());
    EXPECT_EQ(manager->DeferredCount(), 1u);
    Drain();  // nothing queued meanwhile: the waiting mail is not retried in a loop
    EXPECT_TRUE(n.Take().empty());

    n.mailBusy = false;  // the turn ended
    manager->RetryDeferred();
    EXPECT_EQ(manager->DeferredCount(), 0u);
    Drain();
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"RelayMail 1"}));
    EXPECT_EQ(network.calls, (std::vector<std::string>{"DataBlock 300"}));
}

// In the program a war or a mail for the server world waits for a later
// frame while a computer player's pass holds the world, in order; elsewhere
// (headless drains) it waits for the lock as before.
TEST_F(MessageKindsTest, WarAndMailWaitForAFreeServerWorldInTheProgramOnly) {
    n.worlds[200] = EWorldKind::Server;
    n.relations[{2, 3}] = n.relations[{3, 2}] = 2;
    auto deliverBoth = [&] {
        CMessage2_DeclareWarMessage war;
        war.m_iTargetPlayer = 3;
        Deliver(war, 300, 200);
        CMessage2_NationalGameEvent mail;
        auto record = std::make_unique<CTestRecord>();
        record->m_bMail = true;
        mail.m_pRecord = std::move(record);
        Deliver(mail, 300, 200);
    };
    const std::vector<std::string> carried = {"DeclareWar 2 3", "NationalEvent 200 0"};
    n.serverWorldHeld = true;
    deliverBoth();
    EXPECT_EQ(n.Take(), carried) << "headless: carried out at once";

    manager->SetDefersServerWorldWaits(true);
    deliverBoth();
    EXPECT_TRUE(n.Take().empty());
    EXPECT_EQ(manager->DeferredCount(), 2u);
    manager->RetryDeferred();
    Drain();
    EXPECT_TRUE(n.Take().empty()) << "still held: back for another frame";
    n.serverWorldHeld = false;
    manager->RetryDeferred();
    Drain();
    EXPECT_EQ(n.Take(), carried);
    EXPECT_EQ(manager->DeferredCount(), 0u);
    manager->SetDefersServerWorldWaits(false);
}

TEST_F(MessageKindsTest, TeamSuggestionsGoToHumansAndTheServer) {
    n.worlds[100] = EWorldKind::Player;
    n.worlds[200] = EWorldKind::Server;
    n.worlds[400] = EWorldKind::Player;
    CMessage2_PlayerTeamSuggested suggest;
    suggest.m_strTeamId = L"B1", suggest.m_strTeamName = L"Blue", suggest.m_iTurn = 3, suggest.m_Members = {1, 2};
    Deliver(suggest, 300, 100);
    Deliver(suggest, 300, 200);
    Deliver(suggest, 300, 400);  // a computer player's own world
    CMessage2_PlayerTeamSuggestedResponse answer;
    answer.m_bApproved = true, answer.m_strTeamId = L"B1";
    Deliver(answer, 300, 100);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"SuggestTeam 100 B1 Blue 3 2 2", "SuggestTeam 200 B1 Blue 3 2 2",
                                                  "AnswerTeam 100 1 2 B1"}));
}

TEST_F(MessageKindsTest, TradeDesiresAreAskedOfComputerPlayersOnly) {
    n.aiPlayer = 3;
    CMessage2_RequestTradeDesires ask;
    Deliver(ask, 100, 300);
    Deliver(ask, 100, 400);
    CMessage2_TradeDesires desires;
    desires.m_pRecord = std::make_unique<CTestRecord>();
    Deliver(desires, 400, 100);
    EXPECT_EQ(n.Take(), (std::vector<std::string>{"TradeDesires 3 1", "SetTradeDesires"}));
}

}  // namespace
}  // namespace qel::test

namespace qel::test {
namespace {

// Every kind that acts for its sender: the same message from Bob's own
// connection acts, from any other it does nothing.
TEST_F(MessageKindsTest, KindsThatActForTheirSenderNeedTheSendersConnection) {
    n.worlds[100] = EWorldKind::Player;
    n.worlds[200] = EWorldKind::Server;
    n.serverWorld = true;
    n.aiPlayer = 1;
    n.currentTurn = 5;
    auto withRecord = [](auto m, bool mail) {
        auto record = std::make_unique<CTestRecord>();
        record->m_bMail = mail;
        m->m_pRecord = std::move(record);
        return m;
    };
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CMessage2>()> make;
        int recipient;
    };
    const Case cases[] = {
        {"mail (10)", [&] { return withRecord(std::make_unique<CMessage2_InternalMail>(), true); }, 200},
        {"unsubmit (12)",
         [] {
             auto m = std::make_unique<CMessage2_PlayerUnSubmittedTurn>();
             m->m_iPlayer = 2, m->m_iTurn = 5;
             return m;
         },
         200},
        {"submit (11)",
         [] {
             auto m = std::make_unique<CMessage2_PlayerSubmittedTurn>();
             m->m_iPlayer = 2, m->m_iTurn = 5;
             return m;
         },
         100},
        {"national event (30)", [&] { return withRecord(std::make_unique<CMessage2_NationalGameEvent>(), true); }, 100},
        {"trade opinion asked (45)",
         [&] { return withRecord(std::make_unique<CMessage2_RequestTradeAgreementOpinion>(), false); }, 200},
        {"trade desires asked (59)", [] { return std::make_unique<CMessage2_RequestTradeDesires>(); }, 100},
        {"team suggested (62)",
         [] {
             auto m = std::make_unique<CMessage2_PlayerTeamSuggested>();
             m->m_strTeamId = L"T";
             m->m_Members = {1, 2};
             return m;
         },
         100},
        {"team answer (63)",
         [] {
             auto m = std::make_unique<CMessage2_PlayerTeamSuggestedResponse>();
             m->m_strTeamId = L"T";
             return m;
         },
         100},
        {"chat (4)",
         [] {
             auto m = std::make_unique<CMessage_TextMessage>();
             m->m_strText = L"hi";
             return m;
         },
         100},
    };
    struct Chat : CMessageManagerObserver {
        void OnTextMessage(CMessage_TextMessage*) override { ++texts; }
        int texts = 0;
    } chat;
    manager->AddObserver(&chat);
    for (const Case& c : cases) {
        std::unique_ptr<CMessage2> forged = c.make(), real = c.make();
        network.calls.clear();
        Deliver(*forged, 300, c.recipient, "10.6.6.6:60062");
        EXPECT_TRUE(n.Take().empty() && network.calls.empty()) << c.what;
        EXPECT_EQ(chat.texts, 0) << c.what;
        Deliver(*real, 300, c.recipient, kBobAddress);
        EXPECT_TRUE(!n.Take().empty() || !network.calls.empty() || chat.texts == 1) << c.what;
    }
    manager->RemoveObserver(&chat);
}

}  // namespace
}  // namespace qel::test
