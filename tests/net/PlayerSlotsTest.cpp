// Who may take a dropped player's slot, and which lobby notes make this
// machine connect somewhere.
#include <gtest/gtest.h>

#include "net/ConnectionRequest.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "net/PlayerPeerIds.h"
#include "net/QelInternetRoom.h"
#include "platform/TextCodec.h"
#include "world/WorldBuildDesc.h"

namespace {

MessageTargetPtr Remote(int id, const wchar_t* name, const char* guid) {
    auto t = std::make_shared<CMessageTarget_NetworkPeer>(name, enumTargetHuman, enumConnectionDirect);
    t->m_iId = id;
    t->m_strRakNetGUID = guid;
    return t;
}

void AddPlayer(CWorldBuildDesc& settings, int number, const wchar_t* targetName, int targetId) {
    auto p = std::make_unique<CPlayer>();
    p->m_iNumber = number;
    p->m_strName = targetName;
    p->m_strMessageTargetName = targetName;
    p->m_iMessageTargetId = targetId;
    p->m_iKind = enumRemotePlayer;
    settings.AddPlayer(std::move(p));
}

// A newcomer gets a slot back just when its name and its network id both match what was remembered
// and the slot's own peer is gone. RebindNewcomer gives the player number, or 0 when no slot fits.
TEST(PlayerPeerIdsTest, ADroppedSlotGoesBackOnlyToTheSameMachine) {
    CMessageTargetManager directory;
    CWorldBuildDesc settings;
    AddPlayer(settings, 2, L"Bob", 500);
    AddPlayer(settings, 3, L"Carol", 600);
    ASSERT_TRUE(directory.AddMessageTarget(Remote(500, L"Bob", "111")));
    ASSERT_TRUE(directory.AddMessageTarget(Remote(600, L"Carol", "222")));
    CPlayerPeerIds ids;
    // The ids must be remembered while both peers are connected, since once Bob has dropped out
    // the directory no longer holds the entry with his id.
    ids.Remember(settings, directory);
    EXPECT_EQ(ids.GetPeerId(2), "111");

    // Bob drops out; Carol stays.
    directory.RemoveAllButOwn();
    ASSERT_TRUE(directory.AddMessageTarget(Remote(600, L"Carol", "222")));
    const struct {
        int newId;
        const wchar_t* name;
        const char* guid;
        int player;  // whose slot it takes
    } cases[] = {
        {701, L"Bob", "999", 0},    // Bob's name from another machine
        {702, L"Carol", "222", 0},  // Carol is still connected
        {703, L"Bobby", "111", 0},  // Bob's machine under another name
        {704, L"Bob", "", 0},       // no network id at all
        {705, L"Bob", "111", 2},    // Bob again
    };
    for (const auto& c : cases) {
        // The newcomers of earlier cases stay in the directory. The real Bob comes last because
        // his success changes the settings that the refused cases rely on.
        ASSERT_TRUE(directory.AddMessageTarget(Remote(c.newId, c.name, c.guid)));
        EXPECT_EQ(ids.RebindNewcomer(settings, directory, c.name, c.newId), c.player) << c.newId;
    }
    EXPECT_EQ(settings.FindPlayer(2)->m_iMessageTargetId, 705);
    EXPECT_EQ(settings.FindPlayer(3)->m_iMessageTargetId, 600);
}

// Opens no connection: it notes the address without its port and reports success, so a test can
// count the attempts.
class RecordingNetwork : public CNetworkBaseObject {
public:
    void Shutdown() override {}
    bool ConnectTo(const SystemAddress& address) override {
        connected.push_back(address.ToString(false));
        return true;
    }
    std::vector<std::string> connected;
};

// Covers two kinds of request. The one with *P* has the address before a tab; the other has the
// addressed user on the first line and the address on the second, so a text without alice there is
// not for this user. Three-part addresses, host names and the broadcast address are refused even
// while hosting.
TEST(ConnectionRequestTest, OnlyWhileHostingOrJoiningTheSenderAndOnlyToPlainAddresses) {
    const SConnectionRequestContext idle{L"alice", false, CString()};
    const SConnectionRequestContext hosting{L"alice", true, CString()};
    // While joining, a request counts when it comes from the user being joined: bob is accepted
    // and eve gets NotInAGame.
    const SConnectionRequestContext joiningBob{L"alice", false, L"bob"};
    const struct {
        const wchar_t* kind;
        const wchar_t* sender;
        const wchar_t* text;
        const SConnectionRequestContext* context;
        EConnectionRequestVerdict verdict;
        const char* address;
    } cases[] = {
        {L"*P*RequestConnection", L"bob", L"10.1.2.3\t77", &hosting, EConnectionRequestVerdict::Connect, "10.1.2.3"},
        {L"*P*RequestConnection", L"bob", L"10.1.2.3\t77", &joiningBob, EConnectionRequestVerdict::Connect, ""},
        {L"RequestConnection", L"bob", L"alice\n10.1.2.4", &joiningBob, EConnectionRequestVerdict::Connect, ""},
        {L"*P*RequestConnection", L"bob", L"10.1.2.3\t77", &idle, EConnectionRequestVerdict::NotInAGame, ""},
        {L"*P*RequestConnection", L"eve", L"10.1.2.3\t77", &joiningBob, EConnectionRequestVerdict::NotInAGame, ""},
        {L"RequestConnection", L"bob", L"carol\n10.1.2.4", &hosting, EConnectionRequestVerdict::NotForThisUser, ""},
        {L"RequestConnection", L"bob", L"10.1.2.4", &hosting, EConnectionRequestVerdict::NotForThisUser, ""},
        {L"*P*RequestConnection", L"bob", L"evil.example.com", &hosting, EConnectionRequestVerdict::NotPlainAddress, ""},
        {L"*P*RequestConnection", L"bob", L"10.1.2\t77", &hosting, EConnectionRequestVerdict::NotPlainAddress, ""},
        {L"*P*RequestConnection", L"bob", L"255.255.255.255", &hosting, EConnectionRequestVerdict::NotPlainAddress, ""},
        {L"Message", L"bob", L"hello", &hosting, EConnectionRequestVerdict::NotARequest, ""},
    };
    for (const auto& c : cases) {
        CQelInternetMessage note;
        note.m_strKind = c.kind;
        note.m_strSender = c.sender;
        note.m_strText = c.text;
        SystemAddress address;
        EXPECT_EQ(CheckConnectionRequest(note, *c.context, address), c.verdict) << qel::WideToUtf8(CString(c.text));
        // An empty entry means that the address is not compared in that row, not that it must be
        // empty.
        if (*c.address) {
            EXPECT_EQ(address.ToString(false), c.address);
        }
        RecordingNetwork network;
        // A new network for each row makes the count belong to that row: one attempt for Connect,
        // none for the other verdicts.
        EXPECT_EQ(ActOnConnectionRequest(note, *c.context, &network), c.verdict == EConnectionRequestVerdict::Connect);
        EXPECT_EQ(network.connected.size(), c.verdict == EConnectionRequestVerdict::Connect ? 1u : 0u);
    }
}

}  // namespace
