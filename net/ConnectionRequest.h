// Lobby notes that ask this machine to connect to another ("RequestConnection"
// and "*P*RequestConnection"). Anyone in the lobby can send one, so a note is
// acted on only while this machine hosts a lobby game or joins the game of
// the note's sender, and only when it names a plain IPv4 address (never a
// host name to be looked up). Everything else is logged and dropped.
#pragma once

#include "platform/String.h"
#include "platform/raknet/RakNetTypes.h"

class CNetworkBaseObject;
class CQelInternetMessage;

// What this machine is doing in the lobby when a note arrives.
struct SConnectionRequestContext {
    CString m_strLocalUser;           // the lobby name of this user
    bool m_bHostingLobbyGame = false;  // this machine hosts a game listed in the lobby
    CString m_strJoiningHost;         // the lobby user whose game this machine joins; empty when none
};

enum class EConnectionRequestVerdict {
    Connect,           // the address is to be connected to
    NotARequest,       // another kind of note
    NotForThisUser,    // it names another user
    NotInAGame,        // neither hosting nor joining its sender
    NotPlainAddress,   // not a dotted IPv4 address
};

// Reads the note: either two lines (the user who should connect, the address)
// or, delivered privately to this user, the address as its first tab field.
EConnectionRequestVerdict CheckConnectionRequest(const CQelInternetMessage& note,
                                                 const SConnectionRequestContext& context, SystemAddress& address);

// Checks the note, logs it, and connects the network object unless it is
// already connected there. True when a connection was started.
bool ActOnConnectionRequest(const CQelInternetMessage& note, const SConnectionRequestContext& context,
                            CNetworkBaseObject* network);
