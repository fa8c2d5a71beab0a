/*
 * Assembles and dismantles the surroundings a messaging test runs in. SetUp installs a factory for
 * each record kind, then the window queue, directory, manager and network through global setters,
 * and points the four service interfaces at one recorder. It then fills the directory and the game
 * settings so that players 1, 2 and 3 map to targets 100, 300 and 400. TearDown detaches each
 * global before the object behind it goes away, so the order of its lines matters.
 */
#include "NetTestSupport.h"

namespace qel::test {

namespace {
std::unique_ptr<CMessageRecord> MakeTestRecord() { return std::make_unique<CTestRecord>(); }
}  // namespace

void NetFixture::SetUp() {
    for (int kind = 0; kind < static_cast<int>(EMessageRecord::Count); ++kind)
        SetMessageRecordFactory(static_cast<EMessageRecord>(kind), &MakeTestRecord);
    SetMainWindowPost(&window);
    directory = std::make_unique<CMessageTargetManager>();
    SetMessageTargetManager(directory.get());
    manager = std::make_unique<CMessageManager>();
    SetMessageManager(manager.get());
    SetNetworkObject(&network);
    CMessageServices& services = GetMessageServices();
    services.pCommonState = &n;
    services.pTurnServer = &n;
    services.pComputerPlayers = &n;
    services.pScreens = &n;
    n.settings = &settings;

    {
        // The lock covers just the edits to the own target and ends with this block, before
        // AddTarget calls into the directory again.
        auto lock = directory->Lock();
        directory->GetOwnTarget()->m_iId = 100;
        directory->GetOwnTarget()->m_strName = L"Me";
    }
    AddTarget(200, L"<Server>", enumTargetServer, enumConnectionLocal);
    AddTarget(300, L"Bob", enumTargetHuman, enumConnectionDirect, kBobAddress);
    MessageTargetPtr carol = AddTarget(400, L"Carol", enumTargetAI, enumConnectionProxy);
    // Bob is the game server's name for Carol, the own target and himself, so by default the own
    // target "Me" is not the host. A test that needs to host sets its own value to L"Me".
    carol->m_strConnectedToGameServer = L"Bob";
    directory->GetOwnTarget()->m_strConnectedToGameServer = L"Bob";
    directory->FindMessageTarget(300)->m_strConnectedToGameServer = L"Bob";
    n.serverTargetId = 200;

    const int targets[] = {100, 300, 400};
    const int kinds[] = {enumLocalPlayer, enumRemotePlayer, enumComputerPlayer};
    const wchar_t* names[] = {L"Anna", L"Bert", L"Cleo"};
    for (int i = 0; i < 3; ++i) {
        auto player = std::make_unique<CPlayer>(i + 1, names[i], 0, kinds[i], L"", L"");
        player->m_iMessageTargetId = targets[i];
        settings.AddPlayer(std::move(player));
    }
    settings.m_iPlayerCount = 3;
    settings.m_strGameName = L"Game";
    // Empties the queue, so nothing posted during setup is still pending when the test body
    // starts.
    window.Drain();
}

void NetFixture::TearDown() {
    CMessageServices& services = GetMessageServices();
    // A fresh value replaces the four pointers to n, which dies with the fixture while the
    // services object lives on.
    services = CMessageServices();
    SetNetworkObject(nullptr);
    SetMessageManager(nullptr);
    manager.reset();
    SetMessageTargetManager(nullptr);
    directory.reset();
    SetMainWindowPost(nullptr);
    for (int kind = 0; kind < static_cast<int>(EMessageRecord::Count); ++kind)
        SetMessageRecordFactory(static_cast<EMessageRecord>(kind), nullptr);
}

MessageTargetPtr NetFixture::AddTarget(int id, const wchar_t* name, int type, int connection, const char* address) {
    auto t = std::make_shared<CMessageTarget_NetworkPeer>(name, type, connection);
    t->m_iId = id;
    if (address) t->m_SystemAddress = Address(address);
    // A refused target fails the test but does not stop it; the caller still gets the object.
    EXPECT_TRUE(directory->AddMessageTarget(t));
    return t;
}

std::unique_ptr<CMessage2> NetFixture::RoundTrip(const CMessage2& message) {
    CByteStream s;
    message.Write(s);
    // Writing leaves the position at the end, so the stream must be rewound before reading.
    s.SetPosition(0);
    return ReadMessage2(s, nullptr);
}

}  // namespace qel::test
