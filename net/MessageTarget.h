// Message targets: everything a message can be addressed to (the local user,
// remote users, the game server, computer players, play-by-email players),
// and CMessageTargetManager, the one directory of them that routing, relaying,
// voice and the chat screens read.
//
// The directory is shared by the user-interface, network and audio threads.
// One mutex guards the list and every target's fields: look-ups hand out
// shared pointers (a removal never frees a target someone still holds), and
// whoever reads or changes a target's fields holds Lock().
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/raknet/RakNetTypes.h"

class CByteStream;
class CIntList;
class CUserNotification;

// Target kinds (Type).
enum EMessageTargetType : int32_t {
    enumTargetUndefined = 0,
    enumTargetServer = 1,
    enumTargetHuman = 3,
    enumTargetAI = 4,
};

// How a target is reached (ConnectionType).
enum EConnectionType : int32_t {
    enumConnectionUndefined = 0,
    enumConnectionLocal = 1,   // on this machine
    enumConnectionDirect = 2,  // over its own connection
    enumConnectionProxy = 3,   // through the host
    enumConnectionPBEM = 4,    // by play-by-email
};

// A new random target id: the performance counter's low 32 bits plus
// rand() x 100000, made positive; never 0.
int32_t GenerateRandomId();

class CMessageTarget_NetworkPeer {
public:
    // Construction: a new target gets a random id.
    CMessageTarget_NetworkPeer();
    CMessageTarget_NetworkPeer(const CString& name, int32_t type, int32_t connectionType);
    virtual ~CMessageTarget_NetworkPeer() = default;
    CMessageTarget_NetworkPeer(const CMessageTarget_NetworkPeer&) = default;
    CMessageTarget_NetworkPeer& operator=(const CMessageTarget_NetworkPeer&) = default;

    void AssignRandomId() { m_iId = GenerateRandomId(); }

    // Wire form (the user record of the game-server user list): version 1.
    void Write(CByteStream& stream) const;
    // False when the record is cut short (the stream is then marked overrun).
    bool Read(CByteStream& stream);

    // Accessors
    int32_t GetId() const { return m_iId; }
    const CString& GetName() const { return m_strName; }
    int32_t GetType() const { return m_iType; }
    int32_t GetConnectionType() const { return m_iConnectionType; }
    bool IsConnected() const { return m_bIsConnected; }
    void SetIsConnected(bool connected) { m_bIsConnected = connected; }
    const CString& GetConnectedToGameServer() const { return m_strConnectedToGameServer; }
    void SetConnectedToGameServer(const CString& host) { m_strConnectedToGameServer = host; }
    // The GUID text; an empty one is first set to this machine's own GUID, so a
    // target without a GUID counts as carried by this machine.
    const std::string& GetRakNetGUID() { return GetRakNetGUID(NetworkGUID()); }
    // The same with this machine's GUID fetched beforehand, for callers that
    // hold the directory's lock (the network object is not asked under it).
    const std::string& GetRakNetGUID(const std::string& ownGuid);
    // This machine's GUID from the network object ("" without one).
    static std::string NetworkGUID();
    // The host of the game this user is in is himself.
    bool IsOwnGameServer() const { return m_strConnectedToGameServer == m_strName; }
    // Copies name, id, LAN-chat flag and game-server text into a notification.
    void FillNotification(CUserNotification& notification) const;

    // Several lines describing the record, for the debug log.
    CString Dump() const;

    int32_t m_iId = 0;                   // positive
    CString m_strName;                   // display name; "<Server>" for a local server
    int32_t m_iType = enumTargetUndefined;
    CString m_strApplicationVersion;     // program version of the machine that carries it
    int32_t m_iSkill = 1;
    bool m_bInTheLANChat = false;
    CString m_strConnectedToGameServer;  // Name of the host this user joined; empty when none
    bool m_bInTheGame = false;
    std::vector<CString> m_List1, m_List2;  // carried, unused by messaging
    CString m_strText;                   // carried, unused by messaging
    bool m_bIsConnected = true;
    bool m_bVoiceAccepted = true;        // voice from this target is played while set
    bool m_bFlag1 = false, m_bFlag2 = false;  // carried, unused by messaging
    int32_t m_iValue = 0;                // carried, unused by messaging
    int32_t m_iConnectionType = enumConnectionUndefined;
    std::string m_strRakNetGUID;         // GUID of the machine that carries it; may be empty
    SystemAddress m_SystemAddress;       // that machine's address; unassigned until known
};

using MessageTargetPtr = std::shared_ptr<CMessageTarget_NetworkPeer>;

class CMessageTargetManager {
public:
    CMessageTargetManager();
    ~CMessageTargetManager();
    CMessageTargetManager(const CMessageTargetManager&) = delete;
    CMessageTargetManager& operator=(const CMessageTargetManager&) = delete;

    // Guard for reading or changing targets' fields (re-entrant).
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(m_mutex); }

    // The local user's own target (first in the list, never removed)
    const MessageTargetPtr& GetOwnTarget() const { return m_pOwn; }
    int32_t GetOwnId() const;
    void SetLocalName(const CString& name);
    void SetLocalAppVersion(const CString& version);

    // Look-ups: the first match from the head, or null
    MessageTargetPtr FindMessageTarget(int32_t id) const;
    MessageTargetPtr FindMessageTargetByName(const CString& name) const;
    MessageTargetPtr FindHumanTargetByAddress(const SystemAddress& address) const;
    MessageTargetPtr FindTargetByNameAndAddress(const CString& name, const SystemAddress& address) const;
    // The first connected Server target, and its id (0 when none).
    MessageTargetPtr GetServerTarget() const;
    int32_t GetServerId() const;
    // Every target, in list order, for walking without the lock.
    std::vector<MessageTargetPtr> GetTargets() const;
    // The address a target's messages go to (unassigned for Local, play-by-email
    // and unknown targets): Direct its own; Proxy the host's when it is in
    // the own target's game.
    SystemAddress GetTargetAddress(const CMessageTarget_NetworkPeer& target) const;
    SystemAddress GetTargetAddress(int32_t id) const;

    // Changes
    // Appends the target unless its id is below 1, its name empty or its id
    // listed; false then (the caller keeps the refused target).
    bool AddMessageTarget(MessageTargetPtr target);
    // Merges the sender's view of one of its Local targets, received from the
    // given address over the connection with the given GUID ("" when not known;
    // see the .cpp). Queues a "new target" notification when the target was
    // added or became connected. False when the record was dropped.
    bool MergeRemoteTarget(const CMessageTarget_NetworkPeer& record, const SystemAddress& from,
                           const std::string& connectionGuid = std::string());
    void RemoveAITargets();
    void RemoveServerTargets();
    // The stand-ins of a play-by-email game's seats.
    void RemovePBEMTargets();
    void RemoveAllButOwn();
    // Drops every Human or AI target that no player of the current game uses:
    // GUID cleared, its connection closed (unless Local), marked not connected.
    void DisconnectTargetsNotInGame();
    // Marks a target (not) connected; false when it is not listed.
    bool SetConnected(int32_t id, bool connected);

    // Chat recipients
    void SetChatToAll();
    void SetChatToTarget(int32_t id);
    void SetChatToGroup(const CString& name);
    // Fills the list (ascending, no duplicates) with the chosen recipients.
    void FillChatRecipients(CIntList& ids) const;
    bool IsChatToAll() const;

private:
    template <class Pred>
    MessageTargetPtr FindFirst(Pred pred) const;
    // The connection from that address and GUID carries the listed target: its
    // own for a Direct one; its own or its host's for a Proxy one.
    bool IsCarriedBy(const CMessageTarget_NetworkPeer& target, const SystemAddress& from,
                     const std::string& connectionGuid) const;
    template <class Pred>
    void RemoveWhere(Pred pred);

    mutable std::recursive_mutex m_mutex;    // guards everything below and the targets' fields
    MessageTargetPtr m_pOwn;                 // the local user
    std::vector<MessageTargetPtr> m_Targets; // insertion order; the own target first
    bool m_bChatToAll = true;                // chat goes to every target
    CString m_strChatGroup;                  // else to this chat group's members
    int32_t m_iChatTarget = 0;               // else to this single target
};

// The program's directory (null until one is installed; tests install their own).
CMessageTargetManager* GetMessageTargetManager();
void SetMessageTargetManager(CMessageTargetManager* manager);
