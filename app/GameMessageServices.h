// The one start-up place of the game's messages: it files the readers of
// every record the messages carry and installs the neighbours the messages'
// receive actions call (the common state, the turn server's world, the
// computer players and, when there is one, the game screen). The program
// and the headless driver each make one after the common state and keep it
// until the message manager stops; destroying it restores what was
// installed before.
#pragma once

#include <memory>

#include "net/MessageServices.h"

class CCommonState;
class CAIMessageRouting;
class CMessageCommonState;
class CMessageTurnServer;

// The message kinds, the turn updates ("X4", "X5"), trade agreements, national
// events with mail and offers, relayed mail and trade desires. Safe to call again.
void RegisterMessageRecords();

class CGameMessageServices {
public:
    explicit CGameMessageServices(CCommonState& state, IMessageScreens* screens = nullptr);
    ~CGameMessageServices();
    CGameMessageServices(const CGameMessageServices&) = delete;
    CGameMessageServices& operator=(const CGameMessageServices&) = delete;

    // The game screen, once it exists (null: none).
    void SetScreens(IMessageScreens* screens);

private:
    std::unique_ptr<CMessageCommonState> m_pCommonState;
    std::unique_ptr<CMessageTurnServer> m_pTurnServer;
    std::unique_ptr<CAIMessageRouting> m_pComputerPlayers;
    CMessageServices m_Previous;
};
