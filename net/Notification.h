// Notifications: peer events that reach the message manager's observers on the
// user-interface thread (queued by the network thread, by the directory and
// by two receive actions). Kinds are told apart by their run-time type.
#pragma once

#include <cstdint>

#include "platform/String.h"
#include "platform/raknet/RakNetTypes.h"

class CNotification {
public:
    virtual ~CNotification() = default;
};

// A user-related event: who it is about.
class CUserNotification : public CNotification {
public:
    CString m_strName;                  // the user's name
    int32_t m_iTargetId = 0;            // the user's message-target id
    bool m_bInTheLANChat = false;
    CString m_strConnectedToGameServer;  // the host whose game server the user was in
};

class CUserDisconnectedNotification : public CUserNotification {};
class CUserConnectionLostNotification : public CUserNotification {};
class CNewMessageTargetConnectNotification : public CUserNotification {};
// A connected user announced new details (a name chosen at sign-in, entering
// or leaving the local-network chat, a game setup); the fields are the new ones.
class CMessageTargetChangedNotification : public CUserNotification {
public:
    bool m_bEnteredTheLANChat = false;  // was not in the local-network chat before
};

// The outcome of a connection attempt.
class CConnectAttemptNotification : public CNotification {
public:
    bool m_bFacilitator = false;     // the other side is the NAT facilitator
    SystemAddress m_SystemAddress;   // the other side (unassigned for the facilitator)
};

class CConnectAttemptSuccessNotification : public CConnectAttemptNotification {};
class CConnectAttemptFailedNotification : public CConnectAttemptNotification {};
