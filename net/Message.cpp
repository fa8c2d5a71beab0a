/*
 * Holds the legacy message's copy and PBEM form, the sender and target list that open a CMessage2,
 * the checks on where a message came from, and the translation between target ids and player
 * numbers. Targets come from the shared directory or from the players in the game settings; either
 * may be absent, and code that needs them then adds nothing or gives its negative answer. Fields
 * of a directory target are read under the directory's lock.
 */
#include "net/Message.h"

#include "net/MessageServices.h"
#include "net/MessageTarget.h"
#include "world/WorldBuildDesc.h"

namespace {
CWorldBuildDesc* CurrentSettings() {
    IMessageCommonState* common = GetMessageServices().pCommonState;
    return common ? common->GetGameSettings() : nullptr;
}

// The lock is taken afresh for each target and held while the predicate reads the target's fields,
// so a predicate should stay short and needs no lock of its own.
template <class Pred>
void AddTargetsWhere(CIntList& list, Pred pred) {
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!directory) return;
    for (const MessageTargetPtr& t : directory->GetTargets()) {
        auto lock = directory->Lock();
        if (pred(*t)) list.AddSorted(t->m_iId);
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Legacy messages

std::unique_ptr<CMessage> CMessage::Clone() const {
    auto copy = std::make_unique<CMessage>(m_iType);
    copy->m_iSender = m_iSender;
    copy->m_iRecipient = m_iRecipient;
    copy->m_Targets.Copy(m_Targets);
    copy->m_iCurrentTarget = m_iCurrentTarget;
    copy->m_Payload = m_Payload;
    copy->m_ArrivedFrom = m_ArrivedFrom;
    copy->m_bFromPeer = m_bFromPeer;
    return copy;
}

std::string CMessage::GetPBEMEventType() const {
    if (!m_strPBEMEventType.empty()) return m_strPBEMEventType;
    return m_iType == 16 ? std::string("Orders") : std::string();
}

void CMessage::WritePBEM(CByteStream& s) const {
    s.WriteInt32(LEGACY_PBEM_MAGIC);
    s.WriteInt32(m_iSender);
    s.WriteInt32(m_iRecipient);
    m_Targets.Serialize(s);
    s.WriteInt32(m_iCurrentTarget);
    s.WriteInt32(m_iType);
    s.WriteInt32(m_Payload.GetLength());
    if (m_Payload.GetLength() > 0) s.WriteRaw(m_Payload.GetData(), m_Payload.GetLength());
}

std::unique_ptr<CMessage> CMessage::ReadPBEM(CByteStream& s) {
    if (s.GetInt32() != LEGACY_PBEM_MAGIC) return nullptr;
    s.GetInt32();  // sender and recipient come from the event
    s.GetInt32();
    // The list has no fixed size, so it must be read to reach the fields behind it, though its ids
    // are thrown away.
    CIntList ignored;
    if (!ignored.Deserialize(s)) return nullptr;
    s.GetInt32();  // delivery target
    auto message = std::make_unique<CMessage>(s.GetInt32());
    int32_t length = s.GetInt32();
    // This one overrun test covers the reads above. The length is checked before the payload is
    // sized by it: 500 stated with 20 bytes left marks the stream as overrun and gives null.
    if (s.HasOverrun() || length < 0 || length > s.GetRemaining()) {
        s.SetOverrun();
        return nullptr;
    }
    message->m_Payload.SetLength(length);
    if (length > 0 && !s.ReadRaw(message->m_Payload.GetData(), length)) return nullptr;
    message->m_Payload.SetPosition(0);
    return message;
}

// ---------------------------------------------------------------------------
// Message kinds: the shared part

void CMessage2::Write(CByteStream& s) const {
    // The recipient and the arrival fields are not written, so the receiving side has to set them.
    // Read takes these two back in the same order.
    s.WriteInt32(m_iSender);
    m_Targets.Serialize(s);
}

bool CMessage2::Read(CByteStream& s, CWorldDesc*) {
    m_iSender = s.GetInt32();
    if (!m_Targets.Deserialize(s)) return false;
    return !s.HasOverrun();
}

void CMessage2::CopyFrom(const CMessage2& other) {
    m_iSender = other.m_iSender;
    m_Targets.Copy(other.m_Targets);
    m_iRecipient = other.m_iRecipient;
    m_ArrivedFrom = other.m_ArrivedFrom;
    m_bFromPeer = other.m_bFromPeer;
}

void CMessage2::SetTargets(const CIntList& ids) { m_Targets.Copy(ids); }

void CMessage2::AddTarget(int32_t id) { m_Targets.AddSorted(id); }

void CMessage2::AddAllTargets() {
    AddTargetsWhere(m_Targets, [](const CMessageTarget_NetworkPeer&) { return true; });
}

void CMessage2::AddHumanTargets() {
    AddTargetsWhere(m_Targets, [](const CMessageTarget_NetworkPeer& t) { return t.m_iType == enumTargetHuman; });
}

void CMessage2::AddHumanNonPBEMTargets() {
    AddTargetsWhere(m_Targets, [](const CMessageTarget_NetworkPeer& t) {
        return t.m_iType == enumTargetHuman && t.m_iConnectionType != enumConnectionPBEM;
    });
}

void CMessage2::AddGamePlayerTargets() {
    CWorldBuildDesc* settings = CurrentSettings();
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!settings || !directory) return;
    for (const auto& player : settings->m_Players)
        if (player && directory->FindMessageTarget(player->m_iMessageTargetId))
            m_Targets.AddSorted(player->m_iMessageTargetId);
}

void CMessage2::AddServerTarget() {
    AddTargetsWhere(m_Targets, [](const CMessageTarget_NetworkPeer& t) { return t.m_iType == enumTargetServer; });
}

// Asks whether the connection a message came on is the one that leads to the given target. A
// message that is not from a peer passes at once.
bool CMessage0::IsSenderReachedThroughArrival(int32_t sender) const {
    if (!m_bFromPeer) return true;
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!directory || !directory->FindMessageTarget(sender)) return false;
    SystemAddress address = directory->GetTargetAddress(sender);
    // The unassigned test keeps a target without an address from matching an m_ArrivedFrom that
    // was never set.
    return !address.IsUnassigned() && address == m_ArrivedFrom;
}

bool CMessage0::IsFromHostConnection() const {
    if (!m_bFromPeer) return true;
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!directory) return false;
    MessageTargetPtr server = directory->GetServerTarget();
    if (!server) {
        // A new game's first update comes before the host's user list names
        // its server: until then the server is reached through the host of
        // the game this copy joined.
        CString hostName;
        {
            auto lock = directory->Lock();
            hostName = directory->GetOwnTarget()->m_strConnectedToGameServer;
        }
        if (!hostName.IsEmpty()) server = directory->FindMessageTargetByName(hostName);
        // When this machine is itself the host, no peer's message can have come over the host's
        // connection.
        if (!server || server == directory->GetOwnTarget()) return false;
    }
    SystemAddress address = directory->GetTargetAddress(*server);
    return !address.IsUnassigned() && address == m_ArrivedFrom;
}

// m_iSender is only what the message states, so a server type for that target is not enough: the
// message must also have come over the host's connection.
bool CMessage2::IsFromServer() const {
    CMessageTargetManager* directory = GetMessageTargetManager();
    MessageTargetPtr sender = directory ? directory->FindMessageTarget(m_iSender) : nullptr;
    if (!sender) return false;
    int32_t type;
    {
        auto lock = directory->Lock();
        type = sender->m_iType;
    }
    return type == enumTargetServer && IsFromHostConnection();
}

// ---------------------------------------------------------------------------
// Players and targets

int FindPlayerByTarget(int32_t id) {
    CWorldBuildDesc* settings = CurrentSettings();
    if (!settings || id < 1) return 0;
    for (const auto& player : settings->m_Players)
        if (player && player->m_iMessageTargetId == id) return player->m_iNumber;
    return 0;
}

// Zero and every negative number mean the server, so the -1 that TargetIdToPlayer gives for nobody
// would come back as the server's id; test for it before calling.
int32_t PlayerToTargetId(int player) {
    if (player <= 0) {
        CMessageTargetManager* directory = GetMessageTargetManager();
        return directory ? directory->GetServerId() : 0;
    }
    CWorldBuildDesc* settings = CurrentSettings();
    CPlayer* p = settings ? settings->FindPlayer(player) : nullptr;
    return p ? p->m_iMessageTargetId : 0;
}

// The player lookup comes before the server test, so 0 is returned only for a server target that
// no player uses.
int TargetIdToPlayer(int32_t id) {
    if (id == 0) return -1;
    if (int player = FindPlayerByTarget(id)) return player;
    CMessageTargetManager* directory = GetMessageTargetManager();
    MessageTargetPtr target = directory ? directory->FindMessageTarget(id) : nullptr;
    if (target) {
        auto lock = directory->Lock();
        if (target->m_iType == enumTargetServer) return 0;
    }
    return -1;
}

std::unique_ptr<CMessage0> ReadPBEMMessage(CByteStream& s) {
    s.SetPosition(0);
    // Peeking leaves the position at 0, so ReadPBEM can read and check the magic itself. A stream
    // under four bytes cannot hold it and goes to ReadMessage2.
    if (s.GetLength() >= 4 && s.PeekInt32() == LEGACY_PBEM_MAGIC) return CMessage::ReadPBEM(s);
    return ReadMessage2(s, nullptr);
}
