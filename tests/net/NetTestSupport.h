// Fakes and a fixture for the messaging tests: a directory, a message manager,
// a headless command queue, a game-setup record, recording neighbours, a
// recording network object and a small test record for the records that other
// subsystems own.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "net/Message.h"
#include "net/MessageManager.h"
#include "net/MessageRecord.h"
#include "net/MessageServices.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "platform/MainWindowPost.h"
#include "platform/TextCodec.h"
#include "world/WorldBuildDesc.h"

namespace qel::test {

// Text of a call, for asserting on what a neighbour was asked.
template <class... A>
std::string Call(const char* name, const A&... args) {
    // The fold appends a space and the text of each argument in turn. An empty string still adds
    // its space, so Call("Chat", 7, L"") gives "Chat 7 " with a trailing blank, and expected
    // strings must contain it.
    std::string out = name;
    ((out += " " + [](const auto& v) {
          // The first matching branch is the one compiled for a type. Numbers go through
          // to_string, so a bool reads 1 or 0; wide text becomes UTF-8; a std::string passes as it
          // is; what remains, such as a const char*, must be able to construct a std::string.
          if constexpr (std::is_arithmetic_v<std::decay_t<decltype(v)>>)
              return std::to_string(v);
          else if constexpr (std::is_convertible_v<decltype(v), const CString&>)
              return WideToUtf8(CString(v).Str());
          else if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
              return v;
          else
              return std::string(v);
      }(args)),
     ...);
    return out;
}

// Stands for every record another subsystem owns: a tag, a value and a flag.
class CTestRecord : public CMessageRecord {
public:
    // Written ahead of the fields so that Read can tell when the stream stands at something other
    // than a test record.
    static constexpr int32_t kTag = 0x7E57;
    void Write(CByteStream& s) const override {
        s.WriteInt32(kTag);
        s.WriteInt32(m_iValue);
        s.WriteBool(m_bMail);
    }
    // A wrong tag returns false with both fields untouched. A stream that ends too soon also
    // returns false, but by then the fields have been assigned, so a caller must not use them
    // after a failure.
    bool Read(CByteStream& s) override {
        if (s.GetInt32() != kTag) return false;
        m_iValue = s.GetInt32();
        m_bMail = s.GetBool();
        return !s.HasOverrun();
    }
    std::unique_ptr<CMessageRecord> Duplicate() const override { return std::make_unique<CTestRecord>(*this); }
    // The turn is the stored value, which lets a test recognise a record in the log: with m_iValue
    // 12, an update for target 300 is logged as "ServerUpdate 300 12".
    int GetTurn() const override { return m_iValue; }
    int GetUpdateType() const override { return 3; }
    bool IsMailOrTradeAgreement() const override { return m_bMail; }
    // Follows the same flag as IsMailOrTradeAgreement, so a record that is not mail has an empty
    // event type.
    std::string GetPBEMEventType() const override { return m_bMail ? "Mail" : ""; }

    int32_t m_iValue = 0;
    bool m_bMail = false;
};

// Sends nothing: the calls become text in the order they arrive, and a test compares the whole
// list. Connection and NAT requests report success, so the code under test continues as if they
// had been started.
class CRecordingNetwork : public CNetworkBaseObject {
public:
    void SendMessageBlock(const CMessageTarget_NetworkPeer& t, const CMessage& m) override {
        calls.push_back(Call("MessageBlock", t.m_iId, m.m_iType));
    }
    // The log holds just the target id. The payload is copied into lastBytes, with its length so
    // that zero bytes survive, and each call replaces the one before; a test must look at it
    // before the next send.
    void SendDataBlock(const CMessageTarget_NetworkPeer& t, const CMessage2&, const CByteStream& bytes) override {
        calls.push_back(Call("DataBlock", t.m_iId));
        lastBytes.assign(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength()));
    }
    // Leaves no entry, so a shutdown cannot disturb an expected call list.
    void Shutdown() override {}
    bool ConnectTo(const SystemAddress& a) override {
        calls.push_back(Call("ConnectTo", a.ToString()));
        return true;
    }
    // The flag is left out of the text, so a test cannot tell its two values apart from the log.
    void CloseConnection(const SystemAddress& a, bool) override { calls.push_back(Call("Close", a.ToString())); }
    void SendTTL(const SystemAddress& a) override { calls.push_back(Call("TTL", a.ToString())); }
    void PingAddress(const SystemAddress& a) override { calls.push_back(Call("Ping", a.ToString())); }
    void SendLocalDetails(const SystemAddress& a) override { calls.push_back(Call("LocalDetails", a.ToString())); }
    void RequestVoiceChannel(const SystemAddress& a) override { calls.push_back(Call("Voice", a.ToString())); }
    // False until a test sets the flag, which chooses between the paths with and without a
    // facilitator.
    bool IsConnectedToFacilitator() const override { return facilitator; }
    bool OpenNAT(const RakNetGUID& g) override {
        calls.push_back(Call("OpenNAT", g.ToString()));
        return true;
    }
    std::string GetOwnGUID() const override { return "4242"; }

    std::vector<std::string> calls;
    std::string lastBytes;
    bool facilitator = false;
};

// Records every call of the four neighbours in one log.
class CRecordingNeighbours : public IMessageCommonState,
                             public IMessageTurnServer,
                             public IMessageComputerPlayers,
                             public IMessageScreens {
public:
    // Common state
    CWorldBuildDesc* GetGameSettings() override { return settings; }
    // Uses find rather than operator[] so that asking about an unknown target does not insert it;
    // such a target has EWorldKind::None.
    EWorldKind GetWorldKindForTarget(int id) override {
        auto it = worlds.find(id);
        return it == worlds.end() ? EWorldKind::None : it->second;
    }
    // Player 0 stands for the server and resolves to serverTargetId; other players are looked up
    // in the settings. An unknown player becomes target 0, which gives None unless a test has put
    // 0 in worlds.
    EWorldKind GetWorldKindForPlayer(int player) override {
        return GetWorldKindForTarget(player == 0 ? serverTargetId : PlayerTarget(player));
    }
    bool HasServerWorld() override { return serverWorld; }
    // Independent of HasServerWorld: it looks at the held flag alone and so answers true even when
    // no server world exists.
    bool IsServerWorldFree() override { return !serverWorldHeld; }
    bool IsShownWorld(int id) override { return id == shownTarget; }
    void AddEventMessage(int t, int p, int k, const CString& text) override {
        log.push_back(Call("EventMessage", t, p, k, text));
    }
    void SubmittedOrders(int t, int p, int turn) override { log.push_back(Call("Submitted", t, p, turn)); }
    void UnsubmittedOrders(int t, int p, int turn) override { log.push_back(Call("Unsubmitted", t, p, turn)); }
    // Logs the number of feelings and not their values; three floats with n = 2 for target 100
    // read "Feelings 100 2 3".
    void SetFeelings(int t, const std::vector<float>& m, int n) override {
        log.push_back(Call("Feelings", t, n, static_cast<int>(m.size())));
    }
    void SetTradeAgreementOpinion(int p, const CString& o, int v) override { log.push_back(Call("Opinion", p, o, v)); }
    // "T1" is the one agreement held, whichever target asks. Another id takes the path for an
    // unknown agreement.
    bool HoldsTradeAgreement(int, const CString& id) override { return id == CString(L"T1"); }
    void ApplyTradeResponse(int t, const CString& id, int r, int resp, int state) override {
        log.push_back(Call("PlayerTradeResponse", t, id, r, resp, state));
    }
    void IncomingTradeOffer(int t, const CMessageRecord&) override { log.push_back(Call("TradeOffer", t)); }
    void ApplyServerToPlayerUpdate(int t, CMessageRecord& u) override {
        log.push_back(Call("ServerUpdate", t, u.GetTurn()));
    }
    void ApplyTradeAgreementUpdate(int t, const CString& n, CMessageRecord&) override {
        log.push_back(Call("TradeUpdate", t, n));
    }
    // Takes ownership: the event is destroyed on return and just its turn stays in the log. The
    // pointer is dereferenced, so it must not be null.
    void AddNationalEvent(int t, std::unique_ptr<CMessageRecord> e) override {
        log.push_back(Call("NationalEvent", t, e->GetTurn()));
    }
    // The member list is logged as its size, followed by the sender.
    void SuggestTeam(int t, const CString& id, const CString& name, int turn, const std::vector<int>& m,
                     int from) override {
        log.push_back(Call("SuggestTeam", t, id, name, turn, static_cast<int>(m.size()), from));
    }
    void AnswerTeam(int t, bool accept, int from, const CString& id, const CString&) override {
        log.push_back(Call("AnswerTeam", t, accept ? 1 : 0, from, id));
    }
    bool HasLocalPlayerWorld() override { return true; }
    void AddPBEMEventResult(CPBEMGameEvent&) override { log.push_back("PBEMResult"); }
    void MarkPBEMEventResultExecuted(CPBEMGameEvent&) override { log.push_back("PBEMResultExecuted"); }
    // operator[] makes a player that was never set read as 0, and inserts that entry.
    int GetLastAppliedEventId(int player) override { return lastApplied[player]; }
    void SetLastAppliedEventId(int player, int id) override { lastApplied[player] = id; }
    // The record is dropped. What remains is the flag, so HasServerWorld answers true until
    // ReleaseServerWorld clears it.
    void TakeServerWorld(std::unique_ptr<CMessageRecord>) override {
        serverWorld = true;
        log.push_back("TakeServerWorld");
    }
    void ReleaseServerWorld() override {
        serverWorld = false;
        log.push_back("ReleaseServerWorld");
    }

    // Turn server
    int GetCurrentTurn() override { return currentTurn; }
    // A missing pair and a stored 0 both read as 2. The key is ordered, so a value set for {1, 2}
    // does not answer for {2, 1}; a test that needs both directions must set both.
    int GetRelation(int a, int b) override { return relations[{a, b}] ? relations[{a, b}] : 2; }
    void DeclareWar(int d, int t) override { log.push_back(Call("DeclareWar", d, t)); }
    void Unsubmit(int p, int turn) override { log.push_back(Call("ServerUnsubmit", p, turn)); }
    void RestartTurnTimer() override { log.push_back("ServerTurnTimer"); }
    void Resign(int p) override { log.push_back(Call("Resign", p)); }
    void QueuePlayerUpdate(std::unique_ptr<CMessageRecord> u, int sender, int p) override {
        log.push_back(Call("PlayerUpdate", sender, p, u->GetTurn()));
    }
    // The answer is the same whatever the arguments. It differs from the {1} of the legacy call
    // below, so a result also shows which of the two was taken.
    std::vector<int> ApplyTradeResponse(int from, int responder, int response, const CString& id, int r) override {
        log.push_back(Call("ServerTradeResponse", from, responder, response, id, r));
        return {1, 2};
    }
    // The state is logged as it came in and left unchanged.
    std::vector<int> ApplyLegacyTradeResponse(int from, int responder, const CString& id, int response,
                                              int& state) override {
        log.push_back(Call("LegacyTradeResponse", from, responder, id, response, state));
        return {1};
    }
    // The call is logged before the busy check, so each attempt shows up. When busy, the recipient
    // list is left untouched; otherwise it is replaced by player 2 alone.
    EMailRoute RelayMail(int from, CMessageRecord&, std::vector<int>& to) override {
        log.push_back(Call("RelayMail", from));
        if (mailBusy) return EMailRoute::Busy;
        to = {2};
        return EMailRoute::Forward;
    }
    bool mailBusy = false;  // the server world held by a turn
    bool serverWorldHeld = false;  // its lock held (a computer player's pass)

    // Computer players
    bool HasComputerPlayer(int p) override { return p == aiPlayer; }
    void QueueXMLMessageEvent(int p, int mail, int from, int reply) override {
        log.push_back(Call("XMLEvent", p, mail, from, reply));
    }
    void QueueTradeOffer(int p, const CMessageRecord&) override { log.push_back(Call("AITradeOffer", p)); }
    // Answers with a fixed opinion, "fair" and 7, and leaves no log entry, so a test sees it
    // through whatever the caller does with the two values.
    bool RespondToTradeOffer(const CMessageRecord&, CString& o, int& v) override {
        o = L"fair";
        v = 7;
        return true;
    }
    void SendTradeDesires(int p, int asking) override { log.push_back(Call("TradeDesires", p, asking)); }

    // Screens
    bool HasGameState() override { return gameState; }
    int GetShownPlayer() override { return shownPlayer; }
    void SetPaused(bool paused) override { log.push_back(Call("Paused", paused ? 1 : 0)); }
    void TurnProcessed(int turn) override { log.push_back(Call("TurnProcessed", turn)); }
    void ShowTradeOffer(const CMessageRecord&) override { log.push_back("ShowTradeOffer"); }
    // "Allies" is the one known group. Its member 9 has no entry in the fixture's settings, so
    // PlayerTarget(9) is 0 and code that walks the group meets a player without a target.
    bool FindChatGroup(const CString& name, std::vector<int>& members) override {
        if (name != CString(L"Allies")) return false;
        members = {1, 2, 9};
        return true;
    }
    void ShowNotice(const CString& text, int kind) override { log.push_back(Call("Notice", text, kind)); }
    void SetTradeDesires(const CMessageRecord&) override { log.push_back("SetTradeDesires"); }
    bool HasSetupState() override { return setupState; }
    void AddSetupChatEvent(int kind, const CString& text) override { log.push_back(Call("Chat", kind, text)); }
    // Compares the full text, port included, with joining. On a match the text "Host" is handed
    // back, as in the logged "Chat 9 Host"; otherwise text is left alone.
    bool IsJoiningAddress(const std::string& a, CString& text) override {
        if (a != joining) return false;
        text = L"Host";
        return true;
    }
    void ShowTroubleshootingNote() override { log.push_back("Troubleshooting"); }
    bool RequestedUnitset(const CString& name) override { return name == requestedUnitset; }
    void UnitsetDownloadFailed(const CString& name, const CString& message) override {
        log.push_back(Call("UnitsetFailed", name, message));
    }
    void UnitsetDownloadFinished(const CString& name, int size) override {
        log.push_back(Call("UnitsetDone", name, size));
    }
    CString GetUnitsetsFolder() override { return unitsetsFolder; }

    // Returns 0 both when no settings are attached and when the player is unknown.
    int PlayerTarget(int player) {
        CPlayer* p = settings ? settings->FindPlayer(player) : nullptr;
        return p ? p->m_iMessageTargetId : 0;
    }
    // Drains the log.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    // Not owned. It stays null until the fixture's SetUp points it at its own settings.
    CWorldBuildDesc* settings = nullptr;
    std::map<int, EWorldKind> worlds;
    std::map<std::pair<int, int>, int> relations;
    std::map<int, int> lastApplied;
    // Both screens exist by default; a test clears gameState or setupState to follow the path
    // without one.
    bool serverWorld = false, gameState = true, setupState = true;
    int serverTargetId = 0, shownTarget = 0, shownPlayer = 0, aiPlayer = 0, currentTurn = 1;
    std::string joining;
    CString requestedUnitset, unitsetsFolder;
};

// A directory, a manager, a command queue and neighbours, installed for one test.
//   own (Local Human "Me") id 100, server (Local Server) id 200,
//   peer "Bob" (Direct, 10.0.0.2:60062) id 300, "Carol" (Proxy via Bob) id 400.
// Players: 1 -> 100 (human), 2 -> 300 (human), 3 -> 400 (computer).
class NetFixture : public ::testing::Test {
protected:
    // A derived fixture that overrides this must call it first, since directory and manager are
    // null until it has run.
    void SetUp() override;
    void TearDown() override;

    // Adds a target to the directory.
    MessageTargetPtr AddTarget(int id, const wchar_t* name, int type, int connection,
                               const char* address = nullptr);
    // Write, then read back by class id.
    static std::unique_ptr<CMessage2> RoundTrip(const CMessage2& message);
    // Marks a message as having arrived from a peer address.
    static void FromPeer(CMessage0& message, const char* address) { message.SetArrivedFrom(Address(address)); }
    static SystemAddress Address(const char* text) {
        SystemAddress a;
        a.SetBinaryAddress(text);
        return a;
    }
    // Drains the manager as the main window's 8185 handler does.
    void Drain() { manager->ProcessIncoming(); }

    static constexpr const char* kBobAddress = "10.0.0.2:60062";
    CMainWindowCommandQueue window;
    // Directory and manager are held by pointer so that SetUp can create them after the window
    // queue is installed and TearDown can destroy them at a chosen point, the manager first.
    std::unique_ptr<CMessageTargetManager> directory;
    std::unique_ptr<CMessageManager> manager;
    CRecordingNetwork network;
    CRecordingNeighbours n;
    CWorldBuildDesc settings;
};

}  // namespace qel::test
