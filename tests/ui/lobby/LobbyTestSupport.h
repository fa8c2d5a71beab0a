// What the lobby panels' tests share: a window session with the repository's
// pictures, a common state with its message-target directory ("Me"), the
// program's message manager, and a network that records what leaves for
// peers and which addresses are dialled or pinged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/CommonStateTestKit.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/MessageSetupKinds.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "platform/TextCodec.h"
#include "tests/toolkit/DialogTestSupport.h"

namespace qel::gui::test {

// Replaces the network under the lobby panels with one that only records calls, and provides the
// fixture that installs it. LobbyTest registers this object and a message manager globally, then
// creates a host window for the panels. Panels call out through the registered network, and tests
// read the lists and counters here. Incoming traffic is played by adding peers to the kit's target
// directory and running the manager's queues with Drain.
class LobbyNetwork : public CNetworkBaseObject {
public:
    void Shutdown() override {}
    // A text message to Bob on channel 2, scope 0, saying "hi" is stored as "Bob: text 2 0 hi";
    // other kinds become "Bob: other". The encoded stream is ignored.
    void SendDataBlock(const CMessageTarget_NetworkPeer& target, const CMessage2& message,
                       const CByteStream&) override {
        std::string text = "other";
        if (auto* m = dynamic_cast<const CMessage_TextMessage*>(&message))
            text = "text " + std::to_string(m->m_iChannel) + " " + std::to_string(m->m_iScope) + " " +
                   WideToUtf8(m->m_strText);
        sent.push_back(WideToUtf8(target.GetName()) + ": " + text);
    }
    // Each dial succeeds at once. The address goes into dialled as the record of the attempt and
    // into connected, where IsConnected looks it up.
    bool ConnectTo(const SystemAddress& address) override {
        dialled.push_back(address.ToString(true));
        connected.push_back(address.ToString(true));
        return true;
    }
    SystemAddress WithGamePort(const SystemAddress& address) const override {
        SystemAddress a = address;
        // Port 0xFFFF stands for "not given" and is replaced by gamePort; a real one such as 60062
        // is kept.
        if (a.port == 0xFFFF) a.port = gamePort;
        return a;
    }
    bool IsConnected(const SystemAddress& address) const override {
        // Compared as text with the port included, so the same machine on another port is not
        // connected.
        for (const std::string& a : connected)
            if (a == address.ToString(true)) return true;
        return false;
    }
    void PingLANBroadcast() override { ++pings; }
    void SendLocalDetails(const SystemAddress& address) override { announced.push_back(address.ToString(true)); }
    void SetVoiceTransmit(bool on) override { transmitting = on; }

    // Entries stay in call order and pile up until a test clears the list, so clear it before
    // checking a later step.
    std::vector<std::string> sent, dialled, connected, announced;
    unsigned short gamePort = 60000;
    int pings = 0;
    bool transmitting = false;
};

// Base fixture of the panel tests. It owns the manager and network it registers, so both must be
// unregistered before it goes.
class LobbyTest : public DialogTest {
protected:
    LobbyTest() {
        // Set in the constructor so that the size is in place before SetUp runs; it matches the
        // host window made there.
        m_screenWidth = 1000;
        m_screenHeight = 700;
    }
    void SetUp() override {
        DialogTest::SetUp();
        kit = std::make_unique<qel::test::CommonStateKit>();
        // The manager and network are installed before any window is created, so panels find them
        // from the start.
        SetMessageManager(&manager);
        SetNetworkObject(&network);
        frame = std::make_unique<CRecorder>();
        frame->CreateEx(0, L"Host", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 700), nullptr, 0);
    }
    void TearDown() override {
        // The window goes while network and manager are still registered, since closing panels may
        // still use them. Derived fixtures destroy their own panels or dialogs before calling
        // this.
        frame.reset();
        SetNetworkObject(nullptr);
        SetMessageManager(nullptr);
        kit.reset();
        DialogTest::TearDown();
    }
    MessageTargetPtr AddPeer(const wchar_t* name, const char* address) {
        auto target = std::make_shared<CMessageTarget_NetworkPeer>(name, enumTargetHuman, enumConnectionDirect);
        // The id is set before the target enters the directory. The directory and the caller then
        // share one object, so a test can change the peer after adding it.
        target->AssignRandomId();
        target->m_SystemAddress.SetBinaryAddress(address);
        kit->targets.AddMessageTarget(target);
        return target;
    }
    int OwnId() const { return kit->targets.GetOwnId(); }
    void SetOwnSetup(const CString& host) {
        // The lock lasts to the end of the function and covers both finding the own target and
        // changing it.
        auto lock = kit->targets.Lock();
        kit->targets.GetOwnTarget()->SetConnectedToGameServer(host);
    }
    void Drain() {
        // Running a message may queue another, so this repeats until the queues are empty. Ten
        // rounds are the limit, so messages that keep triggering each other cannot hang the test.
        for (int i = 0; i < 10 && !manager.AreQueuesEmpty(); ++i) manager.ExecuteQueued();
        Pump();
    }

    std::unique_ptr<qel::test::CommonStateKit> kit;
    CMessageManager manager;
    LobbyNetwork network;
    std::unique_ptr<CRecorder> frame;
};

}  // namespace qel::gui::test
