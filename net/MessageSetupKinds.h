// The setup and connection message kinds: game setups announced and ended,
// users joining and leaving a host's game server, the user list, rejoining
// players, the server moving to another machine, rules sets sent between
// peers and lost peers reported.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/MessageKinds.h"
#include "net/MessageTarget.h"

// Kinds without fields of their own.
class CMessage2_NoFields : public CMessage2 {
public:
    // One Write and one Read serve each kind derived from this class, so a kind below adds just
    // its number and its Execute.
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;

protected:
    // Pure virtual, so this base cannot be created by itself and a derived kind that forgets its
    // number fails to compile when it is instantiated.
    virtual int ClassId() const = 0;
};

// Passes the number on to QEL_MESSAGE_KIND and returns the same number from ClassId(), so the two
// cannot drift apart: with (CMessage2_EndedGameSetup, 32) ClassId() gives 32. The class needs a
// base that declares a virtual ClassId(), or the override does not compile. Kinds with fields use
// it too, when a shared base handles those fields. It ends in a public section, so the Execute
// declared after it is public.
#define QEL_NO_FIELDS_KIND(Class, Id) \
    QEL_MESSAGE_KIND(Class, Id)       \
protected:                            \
    int ClassId() const override { return Id; } \
public:

class CMessage2_CreatingGameSetup : public CMessage2_NoFields {
public:
    QEL_NO_FIELDS_KIND(CMessage2_CreatingGameSetup, 31)
    void Execute(const MessageObservers& observers) override;
};

class CMessage2_EndedGameSetup : public CMessage2_NoFields {
public:
    QEL_NO_FIELDS_KIND(CMessage2_EndedGameSetup, 32)
    void Execute(const MessageObservers& observers) override;
};

class CMessage2_RequestGameSetupUsers : public CMessage2_NoFields {
public:
    QEL_NO_FIELDS_KIND(CMessage2_RequestGameSetupUsers, 36)
    void Execute(const MessageObservers& observers) override;
};

// Has fields of its own, so it overrides Write, Read and CopyFrom besides Execute. A field added
// here has to be handled in all three, or it is lost on the wire or in a copy.
class CMessage2_ConnectedToGameServer : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_ConnectedToGameServer, 33)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    int32_t m_iUserId = 0;
    CString m_strHostName;
};

// Holds the same two fields as the connected kind but shares no base with it, so a change to one
// layout does not carry over to the other.
class CMessage2_DisconnectedFromGameServer : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_DisconnectedFromGameServer, 34)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    int32_t m_iUserId = 0;
    CString m_strHostName;
};

// Nothing in the game sends it; its receipt tells the observers.
class CMessage2_LoadingMultiplayerGame : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_LoadingMultiplayerGame, 35)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    CString m_strGameName;  // the saved game being loaded
    int32_t m_iValue = 0;
    CString m_strHostName;
};

class CMessage2_GameServerUsers : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_GameServerUsers, 37)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    // The users are copies, so a queued copy carries them too.
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    // Held by value and not as MessageTargetPtr, so a later change to a listed target in the
    // directory does not alter a message that was already filled.
    std::vector<CMessageTarget_NetworkPeer> m_Users;  // copies of the records
};

// The kinds that carry one player number.
class CMessage2_PlayerNumber : public CMessage2 {
public:
    // These three handle m_iPlayer for kinds 38, 40 and 54, which is why those classes declare
    // only Execute.
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;

    int32_t m_iPlayer = 0;

protected:
    virtual int ClassId() const = 0;
};

// Expands exactly like QEL_NO_FIELDS_KIND. The difference lies in the base class,
// CMessage2_PlayerNumber, which brings the field and its reading, writing and copying.
#define QEL_PLAYER_KIND(Class, Id) QEL_NO_FIELDS_KIND(Class, Id)

class CMessage2_TransferServerNotification : public CMessage2_PlayerNumber {
public:
    QEL_PLAYER_KIND(CMessage2_TransferServerNotification, 38)
    void Execute(const MessageObservers& observers) override;
};

class CMessage2_TransferServerCompleted : public CMessage2_PlayerNumber {
public:
    QEL_PLAYER_KIND(CMessage2_TransferServerCompleted, 40)
    void Execute(const MessageObservers& observers) override;
};

class CMessage2_ReJoiningGame : public CMessage2_PlayerNumber {
public:
    QEL_PLAYER_KIND(CMessage2_ReJoiningGame, 54)
    void Execute(const MessageObservers& observers) override;
};

// Kind 39 derives from CMessage2_WithRecord, while its neighbours 38 and 40 derive from
// CMessage2_PlayerNumber: it has a record to carry and no m_iPlayer.
class CMessage2_TransferServer : public CMessage2_WithRecord {
public:
    QEL_RECORD_KIND(CMessage2_TransferServer, 39, ServerWorld)
    void Execute(const MessageObservers& observers) override;
};

// The three kinds that ask this machine to open a route to an address.
class CMessage2_ConnectAddress : public CMessage2 {
public:
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    // Execute sits in the base, and the three kinds below declare none. Whatever it does applies
    // to kinds 47, 56 and 57 alike, unless it asks ClassId() which one it is.
    void Execute(const MessageObservers& observers) override;

    SystemAddress m_Address;

protected:
    virtual int ClassId() const = 0;
};

class CMessage2_OpenRakNetConnection : public CMessage2_ConnectAddress {
public:
    QEL_NO_FIELDS_KIND(CMessage2_OpenRakNetConnection, 47)
};

class CMessage2_CreateDirectConnection : public CMessage2_ConnectAddress {
public:
    QEL_NO_FIELDS_KIND(CMessage2_CreateDirectConnection, 56)
};

class CMessage2_CreateDirectConnectionFailed : public CMessage2_ConnectAddress {
public:
    QEL_NO_FIELDS_KIND(CMessage2_CreateDirectConnectionFailed, 57)
};

// Names a file and nothing more; the content has its place in CMessage2_SendUnitsetP2P.
class CMessage2_RequestUnitsetP2P : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_RequestUnitsetP2P, 50)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    CString m_strFileName;
};

class CMessage2_SendUnitsetP2P : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_SendUnitsetP2P, 51)
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    // Stored apart from m_strContent, and nothing in this class ties the two together, so whoever
    // sets the content sets this as well: a content of 5 characters goes with 5 here.
    int32_t m_iSize = 0;  // the content's length in characters
    CString m_strFileName;
    CString m_strContent;
};

// The two kinds that report a user gone.
class CMessage2_UserGone : public CMessage2 {
public:
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;

    int32_t m_iTargetId = 0;

protected:
    virtual int ClassId() const = 0;
    // Takes the notification over by value, so the caller gives up ownership and must not use it
    // afterwards. Each of the two kinds can pass its own type derived from CUserNotification
    // through this one path.
    void ReportGone(std::unique_ptr<CUserNotification> notification);
};

class CMessage2_UserDisconnectedNotification : public CMessage2_UserGone {
public:
    QEL_NO_FIELDS_KIND(CMessage2_UserDisconnectedNotification, 52)
    void Execute(const MessageObservers& observers) override;
};

class CMessage2_UserConnectionLostNotification : public CMessage2_UserGone {
public:
    QEL_NO_FIELDS_KIND(CMessage2_UserConnectionLostNotification, 53)
    void Execute(const MessageObservers& observers) override;
};

// One (player, name, target) entry of the player-to-target matches.
struct CPlayerToMessageTargetMatch {
    int32_t m_iPlayer = 0;
    CString m_strName;
    // The default 0 matches no listed target, because the directory accepts only ids from 1
    // upwards.
    int32_t m_iTargetId = 0;
};

class CMessage2_PlayerToMessageTargetMatches : public CMessage2 {
public:
    QEL_MESSAGE_KIND(CMessage2_PlayerToMessageTargetMatches, 55)
    // Filled with one entry per player of the current game-setup record.
    CMessage2_PlayerToMessageTargetMatches();
    void Write(CByteStream& s) const override;
    bool Read(CByteStream& s, CWorldDesc* w) override;
    void CopyFrom(const CMessage2& other) override;
    void Execute(const MessageObservers& observers) override;

    void AddPlayerToMessageTargetMatch(int player, const CString& name, int targetId);
    // The constructor may already have put entries in, so a caller that wants a list of its own
    // empties it with this before adding matches.
    void DeletePlayerToMessageTargetMatches() { m_Matches.clear(); }
    // Replaces the list and does not append: a message with 2 entries that is given a list of 3
    // ends up with 3.
    void CopyPlayerToMessageTargetMatches(const std::vector<CPlayerToMessageTargetMatch>& other) { m_Matches = other; }

    std::vector<CPlayerToMessageTargetMatch> m_Matches;
};
