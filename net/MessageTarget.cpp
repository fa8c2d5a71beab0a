/*
 * Keeps the directory of message targets and decides which connection may change which entry. A
 * record received from a peer is merged in steps: its GUID is settled, records for targets of this
 * machine and those from the wrong connection are turned away, and the rest update an entry or add
 * one. Removals go through one helper that spares the own target, which the constructor puts in
 * first. The lock is recursive, so methods call each other's look-ups while holding it. Calls to
 * the network object, the notification queue and the chat screens are made outside the locks taken
 * here.
 */
#include "net/MessageTarget.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "core/ByteStream.h"
#include "core/IntList.h"
#include "core/Log.h"
#include "net/MessageManager.h"
#include "net/MessageServices.h"
#include "net/NetworkBaseObject.h"
#include "net/Notification.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "world/WorldBuildDesc.h"

namespace {
// The atomic covers only the pointer, not the object's lifetime: nothing here deletes the manager,
// so whoever installs one keeps it alive as long as other threads may use it.
std::atomic<CMessageTargetManager*> g_pMessageTargetManager{nullptr};

// The default also takes in numbers outside the enum, which can turn up because Read stores
// whatever type the stream holds.
const wchar_t* TypeName(int32_t type) {
    switch (type) {
        case enumTargetServer: return L"Server";
        case enumTargetHuman: return L"Human";
        case enumTargetAI: return L"AI";
        default: return L"Undefined";
    }
}

const wchar_t* ConnectionName(int32_t type) {
    switch (type) {
        case enumConnectionLocal: return L"Local";
        case enumConnectionDirect: return L"Direct";
        case enumConnectionProxy: return L"Proxy";
        default: return L"Undefined";
    }
}

const wchar_t* BoolText(bool b) { return b ? L"true" : L"false"; }
}  // namespace

CMessageTargetManager* GetMessageTargetManager() { return g_pMessageTargetManager.load(); }
void SetMessageTargetManager(CMessageTargetManager* manager) { g_pMessageTargetManager.store(manager); }

int32_t GenerateRandomId() {
    // Added as unsigned numbers, where wrapping past 32 bits is well defined; in signed arithmetic
    // the overflow would be undefined behaviour.
    uint32_t sum = static_cast<uint32_t>(qel::GetPerformanceCounter()) + static_cast<uint32_t>(qel::Rand()) * 100000u;
    int32_t id = static_cast<int32_t>(sum);
    if (id == INT_MIN) id = INT_MAX;  // the one value whose negation does not fit
    // With a counter of 5 and a Rand() of 30000 the sum is 3000000005, which reads as -1294967291
    // when signed and becomes 1294967291 here.
    if (id < 0) id = -id;
    // 0 stands for "no target" in GetServerId, and AddMessageTarget refuses it, so it must not
    // come out as an id.
    if (id == 0) id = qel::Rand() + 1;
    return id;
}

// ---------------------------------------------------------------------------
// One target

CMessageTarget_NetworkPeer::CMessageTarget_NetworkPeer() { AssignRandomId(); }

// Sets the skill to 0, while a target made by the default constructor keeps the 1 from the class
// definition.
CMessageTarget_NetworkPeer::CMessageTarget_NetworkPeer(const CString& name, int32_t type, int32_t connectionType)
    : m_strName(name), m_iType(type), m_iSkill(0), m_iConnectionType(connectionType) {
    AssignRandomId();
}

// The order and width of the fields must match Read exactly, as nothing in the record names them.
// Fields such as m_bInTheGame and m_bVoiceAccepted are not written and stay on this machine.
void CMessageTarget_NetworkPeer::Write(CByteStream& s) const {
    s.WriteByte(1);
    s.WriteInt32(m_iId);
    s.WriteAnsiString(m_strName);
    s.WriteInt32(m_iType);
    s.WriteAnsiString(m_strApplicationVersion);
    s.WriteInt32(m_iSkill);
    s.WriteBool(m_bInTheLANChat);
    s.WriteAnsiString(m_strConnectedToGameServer);
    s.WriteBool(m_bIsConnected);
    s.WriteInt32(m_iConnectionType);
    s.WriteStringA(m_strRakNetGUID);
    // Sent as text; true makes RakNet include the port, without which the receiver could not
    // restore the full address.
    s.WriteStringA(m_SystemAddress.ToString(true));
}

// The overrun is tested once, at the end. After a false result the fields may already be partly
// overwritten, so the caller has to discard the whole record.
bool CMessageTarget_NetworkPeer::Read(CByteStream& s) {
    s.GetByte();  // version, ignored
    m_iId = s.GetInt32();
    s.ReadAnsiString(m_strName);
    m_iType = s.GetInt32();
    s.ReadAnsiString(m_strApplicationVersion);
    m_iSkill = s.GetInt32();
    m_bInTheLANChat = s.GetBool();
    s.ReadAnsiString(m_strConnectedToGameServer);
    m_bIsConnected = s.GetBool();
    m_iConnectionType = s.GetInt32();
    m_strRakNetGUID = s.GetStringA();
    std::string address = s.GetStringA();
    // Reset first, because an empty text skips the parsing and an object that is read into twice
    // would otherwise keep its earlier address.
    m_SystemAddress = SystemAddress();
    if (!address.empty()) m_SystemAddress.SetBinaryAddress(address.c_str());
    return !s.HasOverrun();
}

std::string CMessageTarget_NetworkPeer::NetworkGUID() {
    CNetworkBaseObject* network = GetNetworkObject();
    return network ? network->GetOwnGUID() : std::string();
}

// Not const because the fallback is stored in the target and not just returned. If ownGuid is
// empty too, the field stays empty and the next call tries again.
const std::string& CMessageTarget_NetworkPeer::GetRakNetGUID(const std::string& ownGuid) {
    if (m_strRakNetGUID.empty()) m_strRakNetGUID = ownGuid;
    return m_strRakNetGUID;
}

// Takes no lock itself, so for a listed target the caller must hold the directory's lock, as
// MergeRemoteTarget does.
void CMessageTarget_NetworkPeer::FillNotification(CUserNotification& n) const {
    n.m_strName = m_strName;
    n.m_iTargetId = m_iId;
    n.m_bInTheLANChat = m_bInTheLANChat;
    n.m_strConnectedToGameServer = m_strConnectedToGameServer;
}

CString CMessageTarget_NetworkPeer::Dump() const {
    CString out;
    // The cast keeps the low 32 bits, so in a 64-bit program this tells records apart in a log but
    // is not a full address.
    out.AppendFormat(L"Ptr: %x\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    out.AppendFormat(L"Id: %d\n", m_iId);
    out.AppendFormat(L"Name: %s\n", m_strName);
    out.AppendFormat(L"Type: %s\n", TypeName(m_iType));
    out.AppendFormat(L"ApplicationVersion: %s\n", m_strApplicationVersion);
    out.AppendFormat(L"Skill: %d\n", m_iSkill);
    out.AppendFormat(L"InTheLANChat: %s\n", BoolText(m_bInTheLANChat));
    out.AppendFormat(L"ConnectedToGameServer/GameSetupChat: %s\n", m_strConnectedToGameServer);
    out.AppendFormat(L"InTheGame: %s\n", BoolText(m_bInTheGame));
    out.AppendFormat(L"IsConnected: %s\n", BoolText(m_bIsConnected));
    out.AppendFormat(L"ConnectionType: %s\n", ConnectionName(m_iConnectionType));
    // %S takes the narrow std::string texts, while %s above takes the wide CString ones; swapping
    // them would garble the line.
    out.AppendFormat(L"RakNetGUID: %S\n", m_strRakNetGUID);
    out.AppendFormat(L"SystemAddress: %S\n", m_SystemAddress.ToString(true));
    return out;
}

// ---------------------------------------------------------------------------
// The directory

CMessageTargetManager::CMessageTargetManager() {
    // The default constructor has already given it a random id. It goes straight into the list,
    // because AddMessageTarget would refuse it while its name is still empty.
    m_pOwn = std::make_shared<CMessageTarget_NetworkPeer>();
    m_pOwn->m_iType = enumTargetHuman;
    m_pOwn->m_iConnectionType = enumConnectionLocal;
    m_Targets.push_back(m_pOwn);
}

CMessageTargetManager::~CMessageTargetManager() = default;

int32_t CMessageTargetManager::GetOwnId() const {
    auto lock = Lock();
    return m_pOwn->m_iId;
}

void CMessageTargetManager::SetLocalName(const CString& name) {
    auto lock = Lock();
    m_pOwn->m_strName = name;
}

void CMessageTargetManager::SetLocalAppVersion(const CString& version) {
    auto lock = Lock();
    m_pOwn->m_strApplicationVersion = version;
}

// The predicate runs under the lock, so it should do no more than compare fields. The returned
// pointer outlives the lock, but the target's fields may be changed by another thread as soon as
// the lock is gone.
template <class Pred>
MessageTargetPtr CMessageTargetManager::FindFirst(Pred pred) const {
    auto lock = Lock();
    for (const MessageTargetPtr& t : m_Targets)
        if (pred(*t)) return t;
    return nullptr;
}

MessageTargetPtr CMessageTargetManager::FindMessageTarget(int32_t id) const {
    return FindFirst([id](const CMessageTarget_NetworkPeer& t) { return t.m_iId == id; });
}

// Names are not kept unique, so of two targets with the same name the one added earlier is found.
MessageTargetPtr CMessageTargetManager::FindMessageTargetByName(const CString& name) const {
    return FindFirst([&](const CMessageTarget_NetworkPeer& t) { return t.m_strName == name; });
}

// The type test matters because targets carried by one machine share its address: a peer's server,
// human and computer players can all match it.
MessageTargetPtr CMessageTargetManager::FindHumanTargetByAddress(const SystemAddress& address) const {
    return FindFirst([&](const CMessageTarget_NetworkPeer& t) {
        return t.m_iType == enumTargetHuman && t.m_SystemAddress == address;
    });
}

MessageTargetPtr CMessageTargetManager::FindTargetByNameAndAddress(const CString& name,
                                                                   const SystemAddress& address) const {
    return FindFirst([&](const CMessageTarget_NetworkPeer& t) {
        return t.m_strName == name && t.m_SystemAddress == address;
    });
}

MessageTargetPtr CMessageTargetManager::GetServerTarget() const {
    return FindFirst([](const CMessageTarget_NetworkPeer& t) {
        return t.m_bIsConnected && t.m_iType == enumTargetServer;
    });
}

int32_t CMessageTargetManager::GetServerId() const {
    MessageTargetPtr server = GetServerTarget();
    return server ? server->m_iId : 0;
}

// Copies the pointers and not the targets. A removal during the walk does no harm, but reading the
// fields still calls for the lock.
std::vector<MessageTargetPtr> CMessageTargetManager::GetTargets() const {
    auto lock = Lock();
    return m_Targets;
}

// For a Proxy target the host is found by name: if the target and the own target both have "HostA"
// as their game server, the address of the target named "HostA" is returned. If no such target is
// listed, the result is unassigned.
SystemAddress CMessageTargetManager::GetTargetAddress(const CMessageTarget_NetworkPeer& target) const {
    auto lock = Lock();
    if (target.m_iConnectionType == enumConnectionDirect) return target.m_SystemAddress;
    if (target.m_iConnectionType == enumConnectionProxy &&
        target.m_strConnectedToGameServer == m_pOwn->m_strConnectedToGameServer) {
        const CString& host = target.m_strConnectedToGameServer;
        if (MessageTargetPtr h = FindMessageTargetByName(host)) return h->m_SystemAddress;
    }
    return SystemAddress();
}

SystemAddress CMessageTargetManager::GetTargetAddress(int32_t id) const {
    // Held across both steps, so the target cannot change between being found and having its
    // address worked out.
    auto lock = Lock();
    MessageTargetPtr t = FindMessageTarget(id);
    return t ? GetTargetAddress(*t) : SystemAddress();
}

bool CMessageTargetManager::AddMessageTarget(MessageTargetPtr target) {
    if (!target) return false;
    auto lock = Lock();
    // The test for a listed id and the append below happen under one lock, so two threads cannot
    // both add the same id.
    if (target->m_iId < 1 || target->m_strName.IsEmpty() || FindMessageTarget(target->m_iId)) return false;
    if (IsCheckpointLogOn())
        DebugLog(FormatString(L"CMessageTargetManager::AddMessageTarget(), Name:%s, Id:%d, IP:%S", target->m_strName,
                              target->m_iId, target->m_SystemAddress.ToString(true)));
    m_Targets.push_back(std::move(target));
    return true;
}

// Decides by the listed target's current connection type, not by what the incoming record says of
// itself. It calls GetTargetAddress and reads fields, so the caller holds the lock.
bool CMessageTargetManager::IsCarriedBy(const CMessageTarget_NetworkPeer& target, const SystemAddress& from,
                                        const std::string& connectionGuid) const {
    // A cleared GUID (after closing) leaves the address to decide.
    auto ownConnection = [&] {
        // The address must always agree. The GUIDs are compared only when both are known; with
        // both known, a different GUID from the same address is refused.
        return target.m_SystemAddress == from &&
               (target.m_strRakNetGUID.empty() || connectionGuid.empty() || target.m_strRakNetGUID == connectionGuid);
    };
    if (target.m_iConnectionType == enumConnectionDirect) return ownConnection();
    if (target.m_iConnectionType == enumConnectionProxy) {
        const SystemAddress relay = GetTargetAddress(target);
        // An unassigned relay means no host was found. Without that test it would equal a sender
        // address that is unassigned too.
        return ownConnection() || (!relay.IsUnassigned() && relay == from);
    }
    // Play-by-email and undefined targets end here; Local ones are turned away by
    // MergeRemoteTarget before it asks.
    return true;
}

bool CMessageTargetManager::MergeRemoteTarget(const CMessageTarget_NetworkPeer& record, const SystemAddress& from,
                                              const std::string& connectionGuid) {
    // A working copy, since GetRakNetGUID below may fill in an empty GUID and the caller's record
    // is const.
    CMessageTarget_NetworkPeer incoming = record;
    // What the sender carries itself is carried by the connection it came on.
    if (!connectionGuid.empty() && record.m_iConnectionType == enumConnectionLocal)
        incoming.m_strRakNetGUID = connectionGuid;
    std::unique_ptr<CUserNotification> notice;
    CString log;
    log.AppendFormat(L"     %s\n", record.m_strName);
    // Fetched before the lock is taken, so the network object is not asked while the directory is
    // held.
    std::string networkGuid = CMessageTarget_NetworkPeer::NetworkGUID();
    {
        auto lock = Lock();
        MessageTargetPtr existing = FindMessageTarget(record.m_iId);
        std::string ownGuid = m_pOwn->GetRakNetGUID(networkGuid);
        // A record with no GUID of its own or from its connection takes this machine's GUID in
        // this call, so it counts as local and is skipped. The second half catches records with a
        // foreign GUID that use the id of the own target or of another Local one.
        if (incoming.GetRakNetGUID(networkGuid) == ownGuid ||
            (existing && (existing == m_pOwn || existing->m_iConnectionType == enumConnectionLocal))) {
            // This machine carries the target: a peer cannot speak for it.
            log += L"     Skipping MessageTarget (has my GUID)\n";
            DebugLog(log);
            return false;
        }
        if (existing && !IsCarriedBy(*existing, from, connectionGuid)) {
            // Only the connection that carries a target may change it, or any
            // peer could take over the host's or another player's identity.
            log.AppendFormat(L"     Dropping MessageTarget %d claimed from %S, carried by %S\n", record.m_iId,
                             from.ToString(true), existing->m_SystemAddress.ToString(true));
            DebugLog(log);
            return false;
        }
        // The view shifts by one hop: what is Local to the sender is Direct from here and is
        // reached at the address the record came from. What the sender itself reaches over a
        // connection is Proxy here and keeps the address given in the record.
        int32_t connection = record.m_iConnectionType == enumConnectionLocal ? enumConnectionDirect
                                                                             : enumConnectionProxy;
        SystemAddress address = connection == enumConnectionDirect ? from : record.m_SystemAddress;
        MessageTargetPtr target;
        if (existing) {
            log += L"     Updating Existing MessageTarget\n";
            // The old values have to be read before the assignments below; taken later, they would
            // equal the record and no change would ever be noticed.
            bool wasConnected = existing->m_bIsConnected;
            const bool wasInTheLANChat = existing->m_bInTheLANChat;
            // Type, GUID, route and address are not compared, so a change in those alone is stored
            // without a notification.
            const bool changed = existing->m_strName != record.m_strName || existing->m_iSkill != record.m_iSkill ||
                                 wasInTheLANChat != record.m_bInTheLANChat ||
                                 existing->m_strConnectedToGameServer != record.m_strConnectedToGameServer ||
                                 existing->m_strApplicationVersion != record.m_strApplicationVersion;
            // Assigned field by field, not as a whole object, so what this machine keeps for
            // itself, such as m_bVoiceAccepted, survives the update. The record's own connected
            // flag is only logged: its arrival is what counts as being connected.
            existing->m_bIsConnected = true;
            existing->m_iId = record.m_iId;
            existing->m_strName = record.m_strName;
            existing->m_iSkill = record.m_iSkill;
            existing->m_iType = record.m_iType;
            existing->m_bInTheLANChat = record.m_bInTheLANChat;
            existing->m_strConnectedToGameServer = record.m_strConnectedToGameServer;
            existing->m_strApplicationVersion = record.m_strApplicationVersion;
            existing->m_strRakNetGUID = incoming.m_strRakNetGUID;
            existing->m_iConnectionType = connection;
            existing->m_SystemAddress = address;
            target = existing;
            // A return comes before a change: a peer that reconnects under a new name causes one
            // connect notification and no change notification.
            if (!wasConnected) {
                notice = std::make_unique<CNewMessageTargetConnectNotification>();
            } else if (changed) {
                // A peer met before its user signed in announces the name
                // and the chat it entered later: the lists must follow.
                auto update = std::make_unique<CMessageTargetChangedNotification>();
                // True only on the step from outside the chat to inside. A new name while staying
                // in the chat gives false, and so does leaving it.
                update->m_bEnteredTheLANChat = !wasInTheLANChat && record.m_bInTheLANChat;
                notice = std::move(update);
            }
        } else {
            log += L"     Creating New MessageTarget\n";
            auto made = std::make_shared<CMessageTarget_NetworkPeer>(incoming);
            made->m_bIsConnected = true;
            made->m_iConnectionType = connection;
            made->m_SystemAddress = address;
            // Refuses an id below 1 or an empty name. The target then stays null, and no
            // notification is made.
            if (AddMessageTarget(made)) {
                target = made;
                notice = std::make_unique<CNewMessageTargetConnectNotification>();
            }
        }
        log.AppendFormat(L"     Connected: %s\n", BoolText(record.m_bIsConnected));
        log.AppendFormat(L"     Name: %s\n", record.m_strName);
        log.AppendFormat(L"     Id: %d\n", record.m_iId);
        log.AppendFormat(L"     InTheLANChat: %s\n", BoolText(record.m_bInTheLANChat));
        log.AppendFormat(L"     ConnectedToGameServer: %s\n", record.m_strConnectedToGameServer);
        log.AppendFormat(L"     RakNetGUID: %S\n", incoming.m_strRakNetGUID);
        log.AppendFormat(L"     SystemAddress: %S\n", address.ToString(true));
        log.AppendFormat(L"     EnumConnectionType: %s\n", ConnectionName(connection));
        // Filled while the lock is still held, because it reads the target's fields; the finished
        // notification can then be queued without the lock.
        if (notice && target) target->FillNotification(*notice);
    }
    DebugLog(log);
    if (notice) {
        // Ownership passes to the queue. Without a message manager the notification is destroyed
        // on return.
        if (CMessageManager* manager = GetMessageManager()) manager->QueueNotification(std::move(notice));
    }
    return true;
}

template <class Pred>
void CMessageTargetManager::RemoveWhere(Pred pred) {
    auto lock = Lock();
    // The own target is spared before the predicate is asked, which lets RemoveAllButOwn pass one
    // that accepts everything. Targets still held elsewhere live on through their shared pointers.
    std::erase_if(m_Targets, [&](const MessageTargetPtr& t) { return t != m_pOwn && pred(*t); });
}

void CMessageTargetManager::RemoveAITargets() {
    RemoveWhere([](const CMessageTarget_NetworkPeer& t) { return t.m_iType == enumTargetAI; });
}

void CMessageTargetManager::RemoveServerTargets() {
    RemoveWhere([](const CMessageTarget_NetworkPeer& t) { return t.m_iType == enumTargetServer; });
}

// Goes by the connection type, unlike the two removals above, so the target's own type plays no
// part.
void CMessageTargetManager::RemovePBEMTargets() {
    RemoveWhere([](const CMessageTarget_NetworkPeer& t) { return t.m_iConnectionType == enumConnectionPBEM; });
}

void CMessageTargetManager::RemoveAllButOwn() {
    RemoveWhere([](const CMessageTarget_NetworkPeer&) { return true; });
}

// Without game settings no target counts as in the game, so every Human and AI target is
// disconnected. The targets stay listed, and the own target is not exempt.
void CMessageTargetManager::DisconnectTargetsNotInGame() {
    CWorldBuildDesc* settings = nullptr;
    if (IMessageCommonState* common = GetMessageServices().pCommonState) settings = common->GetGameSettings();
    // Collected under the lock and closed after it is released, so the network object is not
    // called while the directory is held.
    std::vector<SystemAddress> toClose;
    {
        auto lock = Lock();
        for (const MessageTargetPtr& t : m_Targets) {
            if (t->m_iType != enumTargetHuman && t->m_iType != enumTargetAI) continue;
            bool inGame = false;
            if (settings)
                for (const auto& player : settings->m_Players)
                    if (player && player->m_iMessageTargetId == t->m_iId) inGame = true;
            if (inGame) continue;
            // With the GUID gone, IsCarriedBy goes by the address alone, so the same player can be
            // accepted again over a new connection with a different GUID.
            t->m_strRakNetGUID.clear();
            if (t->m_iConnectionType != enumConnectionLocal) toClose.push_back(t->m_SystemAddress);
            t->m_bIsConnected = false;
        }
    }
    if (CNetworkBaseObject* network = GetNetworkObject())
        for (const SystemAddress& address : toClose) network->CloseConnection(address, true);
}

bool CMessageTargetManager::SetConnected(int32_t id, bool connected) {
    auto lock = Lock();
    MessageTargetPtr t = FindMessageTarget(id);
    if (!t) return false;
    // Queues no notification itself. After a false, the next record merged for this target finds
    // it unconnected and queues a connect notification.
    t->m_bIsConnected = connected;
    return true;
}

void CMessageTargetManager::SetChatToAll() {
    auto lock = Lock();
    // Each of the three setters resets the other two choices, because FillChatRecipients tests
    // them in a fixed order: all, then group, then single target.
    m_bChatToAll = true;
    m_strChatGroup = CString();
    m_iChatTarget = 0;
}

void CMessageTargetManager::SetChatToTarget(int32_t id) {
    auto lock = Lock();
    m_bChatToAll = false;
    m_strChatGroup = CString();
    m_iChatTarget = id;
}

void CMessageTargetManager::SetChatToGroup(const CString& name) {
    auto lock = Lock();
    m_bChatToAll = false;
    // The name must not be empty: FillChatRecipients takes an empty group text for the
    // single-target choice and would then add the id 0 set below.
    m_strChatGroup = name;
    m_iChatTarget = 0;
}

bool CMessageTargetManager::IsChatToAll() const {
    auto lock = Lock();
    return m_bChatToAll;
}

void CMessageTargetManager::FillChatRecipients(CIntList& ids) const {
    // Cleared first, so each early return further down leaves an empty list and not the recipients
    // of an earlier call.
    ids.RemoveAll();
    CString group;
    {
        auto lock = Lock();
        if (m_bChatToAll) {
            // Takes in the own target and unconnected ones too. Targets listed with ids 40, 7 and
            // 19 come out as 7, 19, 40.
            for (const MessageTargetPtr& t : m_Targets) ids.AddSorted(t->m_iId);
            return;
        }
        if (m_strChatGroup.IsEmpty()) {
            ids.AddSorted(m_iChatTarget);
            return;
        }
        // Copied while locked, since another thread may choose different recipients once the lock
        // is released.
        group = m_strChatGroup;
    }
    // The screens are asked without the directory's lock.
    CMessageServices& services = GetMessageServices();
    std::vector<int> members;
    if (!services.pScreens || !services.pScreens->FindChatGroup(group, members)) return;
    CWorldBuildDesc* settings = services.pCommonState ? services.pCommonState->GetGameSettings() : nullptr;
    if (!settings) return;
    for (int number : members) {
        CPlayer* player = settings->FindPlayer(number);
        // Members are player numbers and have to be turned into target ids. For a group of players
        // 2 and 5, where the target of 5 is not listed, only the target of 2 is added.
        if (player && FindMessageTarget(player->m_iMessageTargetId)) ids.AddSorted(player->m_iMessageTargetId);
    }
}
