/*
 * Carries what machines tell each other around setting up a game: which host a user is with, the
 * user list, rules sets, moving the server to another machine, and which target plays which
 * player. The Write methods here put the class id first, then the kind's own fields, then the base
 * message, and Read takes them back in that order, so the two must change together. Execute runs
 * at the receiver, usually checks who is speaking, and then changes the directory or settings or
 * calls observers, screens and the common state. Changes to targets are made under the directory's
 * lock, which is released before messages are sent or observers called.
 */
#include "net/MessageSetupKinds.h"

#include "core/BCString.h"
#include "core/DocumentFileName.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "net/MessageActions.h"
#include "net/MessageManager.h"
#include "net/NetworkBaseObject.h"
#include "net/Notification.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "world/WorldBuildDesc.h"

using namespace msg;

namespace {

// Fewest bytes one user record can take on the stream.
constexpr int kMinUserRecordBytes = 24;
// Fewest bytes of one player-to-target entry.
constexpr int kMinMatchBytes = 9;

// Checks a count from the stream before memory is set aside for it. With 100 bytes left and 24 per
// record, 4 passes (96) and 5 fails (120). The product is taken in 64 bits, since a large count
// would overflow 32.
bool CountFits(CByteStream& s, int32_t n, int minBytesEach) {
    if (s.HasOverrun() || n < 0 || static_cast<int64_t>(n) * minBytesEach > s.GetRemaining()) {
        // Marks the stream as overrun, so it shows the failure itself besides the false returned
        // here.
        s.SetOverrun();
        return false;
    }
    return true;
}

// Null both when no common state is installed and when no game-setup record is current; callers
// must test for it.
CWorldBuildDesc* SetupSettings() {
    IMessageCommonState* common = Services().pCommonState;
    return common ? common->GetGameSettings() : nullptr;
}

// Which game host a user is with is said by that user, or (leaving) by the
// host he is with, each on its own connection; this machine's own user's host
// is never set from outside. A host that claimed a joiner could move anyone.
bool MaySetUsersHost(const CMessage2& m, int32_t user, const CString& hostName) {
    // A message that did not come from a peer needs no proof of its sender.
    if (!m.IsFromPeer()) return true;
    if (user == OwnId()) return false;
    const int32_t sender = m.GetSender();
    // A user speaking for himself must still come in on the connection he is reached through, or
    // another peer could use his id.
    if (sender == user) return m.IsSenderReachedThroughArrival(sender);
    CMessageTargetManager* directory = GetMessageTargetManager();
    // An empty host name finds no host, so only the user himself can then pass. Callers use this
    // to shut out the host's word.
    MessageTargetPtr host = directory && !hostName.IsEmpty() ? directory->FindMessageTargetByName(hostName) : nullptr;
    return host && host->m_iId == sender && m.IsSenderReachedThroughArrival(sender);
}

// Gives a copy taken under the lock, so the caller can use it after the lock is gone. An unknown
// user gives an empty name, the same as a user who is with no host.
CString UsersHost(int32_t user) {
    CMessageTargetManager* directory = GetMessageTargetManager();
    MessageTargetPtr target = directory ? directory->FindMessageTarget(user) : nullptr;
    if (!target) return CString();
    auto lock = directory->Lock();
    return target->m_strConnectedToGameServer;
}
}  // namespace

// ---------------------------------------------------------------------------
// Kinds without fields

void CMessage2_NoFields::Write(CByteStream& s) const {
    // ClassId() is asked of the object instead of using a fixed constant, so this one body serves
    // the different kinds built on the class.
    s.WriteClassId(ClassId());
    CMessage2::Write(s);
}

bool CMessage2_NoFields::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(ClassId());
    return CMessage2::Read(s, w);
}

void CMessage2_CreatingGameSetup::Execute(const MessageObservers& observers) {
    if (!SenderMatchesConnection()) return;
    for (CMessageManagerObserver* o : observers) o->OnCreatingGameSetup(this);
}

void CMessage2_EndedGameSetup::Execute(const MessageObservers& observers) {
    if (!SenderMatchesConnection()) return;
    for (CMessageManagerObserver* o : observers) o->OnEndedGameSetup(this);
}

// Answers a newcomer with two messages: the list of connected users goes to him, and a list
// holding only him goes to the users connected directly. Both are filled under the lock and sent
// after it.
void CMessage2_RequestGameSetupUsers::Execute(const MessageObservers&) {
    CMessageTargetManager* directory = GetMessageTargetManager();
    if (!directory) return;
    MessageTargetPtr requester = directory->FindMessageTarget(m_iSender);
    if (!SenderMatchesConnection()) return;
    CMessage2_GameServerUsers all, newcomer;
    {
        auto lock = directory->Lock();
        // Only a machine that is its own game server answers; others, and requests from a user the
        // directory does not know, are dropped quietly.
        if (!directory->GetOwnTarget()->IsOwnGameServer() || !requester) return;
        for (const MessageTargetPtr& t : directory->GetTargets()) {
            if (!t->m_bIsConnected) continue;
            // Lists only this machine's own targets and those connected straight to it; a target
            // with another connection type is left out.
            if (t->m_iConnectionType != enumConnectionLocal && t->m_iConnectionType != enumConnectionDirect) continue;
            DebugLog(FormatString(L"  %s", t->m_strName));
            // Stores a copy of the target, not the shared pointer, so later changes in the
            // directory don't reach the message being sent.
            all.m_Users.push_back(*t);
        }
        newcomer.m_Users.push_back(*requester);
        // The requester is not left out here: if he is connected directly, he is also sent the
        // list that holds only himself.
        for (const MessageTargetPtr& t : directory->GetTargets())
            if (t->m_bIsConnected && t->m_iConnectionType == enumConnectionDirect) newcomer.AddTarget(t->m_iId);
    }
    int32_t own = directory->GetOwnId();
    all.SetSender(own);
    all.AddTarget(m_iSender);
    Send(all);
    newcomer.SetSender(own);
    Send(newcomer);
}

// ---------------------------------------------------------------------------
// Joining and leaving a game server

void CMessage2_ConnectedToGameServer::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt32(m_iUserId);
    // A filler number that Read takes and throws away. Dropping it on one side only would make the
    // host name be read from the wrong place.
    s.WriteInt32(0);
    s.WriteAnsiString(m_strHostName);
    CMessage2::Write(s);
}

bool CMessage2_ConnectedToGameServer::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(kClassId);
    m_iUserId = s.GetInt32();
    s.GetInt32();
    s.ReadAnsiString(m_strHostName);
    return CMessage2::Read(s, w);
}

// A message of another kind leaves this one untouched, base part included, because the kind is
// tested before anything is copied.
void CMessage2_ConnectedToGameServer::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_ConnectedToGameServer>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_iUserId = o->m_iUserId;
    m_strHostName = o->m_strHostName;
}

void CMessage2_ConnectedToGameServer::Execute(const MessageObservers& observers) {
    // The empty host name means that, among peers, only the user himself can say he has joined; a
    // host can't claim him.
    if (!MaySetUsersHost(*this, m_iUserId, CString())) return;
    if (MessageTargetPtr user = FindTarget(m_iUserId)) {
        auto lock = GetMessageTargetManager()->Lock();
        user->SetConnectedToGameServer(m_strHostName);
    }
    // Observers are told even when the directory doesn't know the user, so they can't count on
    // finding a target for his id.
    for (CMessageManagerObserver* o : observers) o->OnConnectedToGameServer(this);
}

void CMessage2_DisconnectedFromGameServer::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt32(m_iUserId);
    s.WriteAnsiString(m_strHostName);
    CMessage2::Write(s);
}

bool CMessage2_DisconnectedFromGameServer::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(kClassId);
    m_iUserId = s.GetInt32();
    s.ReadAnsiString(m_strHostName);
    return CMessage2::Read(s, w);
}

void CMessage2_DisconnectedFromGameServer::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_DisconnectedFromGameServer>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_iUserId = o->m_iUserId;
    m_strHostName = o->m_strHostName;
}

void CMessage2_DisconnectedFromGameServer::Execute(const MessageObservers& observers) {
    // The host he leaves is the one he is with, whatever the message names.
    if (!MaySetUsersHost(*this, m_iUserId, UsersHost(m_iUserId))) return;
    if (MessageTargetPtr user = FindTarget(m_iUserId)) {
        auto lock = GetMessageTargetManager()->Lock();
        // The empty name is how a target is marked as being with no host. It is set only after the
        // check above, which needs the old name to find the host.
        user->SetConnectedToGameServer(CString());
    }
    for (CMessageManagerObserver* o : observers) o->OnDisconnectedFromGameServer(this);
}

void CMessage2_LoadingMultiplayerGame::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteAnsiString(m_strGameName);
    s.WriteInt32(m_iValue);
    s.WriteAnsiString(m_strHostName);
    CMessage2::Write(s);
}

bool CMessage2_LoadingMultiplayerGame::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(kClassId);
    s.ReadAnsiString(m_strGameName);
    m_iValue = s.GetInt32();
    s.ReadAnsiString(m_strHostName);
    return CMessage2::Read(s, w);
}

void CMessage2_LoadingMultiplayerGame::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_LoadingMultiplayerGame>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_strGameName = o->m_strGameName;
    m_iValue = o->m_iValue;
    m_strHostName = o->m_strHostName;
}

// Only passes the news to the observers; the directory and the settings stay as they are.
void CMessage2_LoadingMultiplayerGame::Execute(const MessageObservers& observers) {
    for (CMessageManagerObserver* o : observers) o->OnLoadingMultiplayerGame(this);
}

// ---------------------------------------------------------------------------
// The user list

void CMessage2_GameServerUsers::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt32(static_cast<int32_t>(m_Users.size()));
    for (const CMessageTarget_NetworkPeer& user : m_Users) user.Write(s);
    CMessage2::Write(s);
}

bool CMessage2_GameServerUsers::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(kClassId);
    int32_t n = s.GetInt32();
    // Must come before the assign below: a broken count would otherwise ask for that many records
    // at once. 1000 users need at least 24000 bytes still on the stream.
    if (!CountFits(s, n, kMinUserRecordBytes)) return false;
    m_Users.assign(static_cast<size_t>(n), CMessageTarget_NetworkPeer());
    for (CMessageTarget_NetworkPeer& user : m_Users)
        if (!user.Read(s)) return false;
    return CMessage2::Read(s, w);
}

void CMessage2_GameServerUsers::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_GameServerUsers>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_Users = o->m_Users;
}

// Merges the listed users into the directory. Each is handed over with the sender's address and
// network id, not with ones of its own, because the sender is the peer that told of them.
void CMessage2_GameServerUsers::Execute(const MessageObservers& observers) {
    CMessageTargetManager* directory = GetMessageTargetManager();
    MessageTargetPtr sender = directory ? directory->FindMessageTarget(m_iSender) : nullptr;
    if (!sender || !SenderMatchesConnection()) return;
    SystemAddress from;
    std::string guid;
    {
        // Address and id are copied together under the lock, so they belong to the same state of
        // the sender, and the merging below runs without holding it here.
        auto lock = directory->Lock();
        from = sender->m_SystemAddress;
        guid = sender->m_strRakNetGUID;
    }
    for (const CMessageTarget_NetworkPeer& user : m_Users) directory->MergeRemoteTarget(user, from, guid);
    for (CMessageManagerObserver* o : observers) o->OnGameServerUsers();
}

// ---------------------------------------------------------------------------
// Kinds with one player number

void CMessage2_PlayerNumber::Write(CByteStream& s) const {
    s.WriteClassId(ClassId());
    s.WriteInt32(m_iPlayer);
    CMessage2::Write(s);
}

bool CMessage2_PlayerNumber::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(ClassId());
    m_iPlayer = s.GetInt32();
    return CMessage2::Read(s, w);
}

void CMessage2_PlayerNumber::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_PlayerNumber>(other);
    // Several kinds share this class, so the cast alone would let one kind copy from another that
    // also holds a player number. The exact types must match.
    if (!o || typeid(*o) != typeid(*this)) return;
    CMessage2::CopyFrom(other);
    m_iPlayer = o->m_iPlayer;
}

void CMessage2_TransferServerNotification::Execute(const MessageObservers&) {
    IMessageCommonState* common = Services().pCommonState;
    if (!common || !PlayerExists(m_iPlayer) || !IsFromServer()) return;
    // Done before the world check below, so the mark is set whatever world the recipient has. The
    // completed message is later accepted only for the player marked here.
    if (CMessageManager* manager = GetMessageManager()) manager->SetServerTransferPlayer(m_iPlayer);
    if (WorldOfTarget(m_iRecipient) != EWorldKind::Player) return;
    common->AddEventMessage(
        m_iRecipient, m_iPlayer, 2,
        FormatString(GetLanguageText(1015, L"Server is being transferred to %s"), PlayerName(m_iPlayer)));
}

// Runs on the machine that becomes the host. It takes the world, then points the server and
// computer targets at itself, and only then tells everyone, so the news goes out when this machine
// can already serve.
void CMessage2_TransferServer::Execute(const MessageObservers&) {
    IMessageCommonState* common = Services().pCommonState;
    CMessageTargetManager* directory = GetMessageTargetManager();
    int recipient = FindPlayerByTarget(m_iRecipient);
    if (!common || !directory || !m_pRecord || !IsFromHostConnection()) return;
    // A machine that already holds a server world refuses another, so a repeated transfer can't
    // replace a running game.
    if (!PlayerExists(recipient) || common->HasServerWorld()) return;
    if (WorldOfTarget(m_iRecipient) == EWorldKind::Player)
        common->AddEventMessage(m_iRecipient, recipient, 2, GetLanguageText(1013, L"Constructing Server"));
    // The record is moved out, so the message no longer holds the world after this and can't be
    // carried out again.
    common->TakeServerWorld(std::move(m_pRecord));
    std::string networkGuid = CMessageTarget_NetworkPeer::NetworkGUID();
    {
        auto lock = directory->Lock();
        std::string guid = directory->GetOwnTarget()->GetRakNetGUID(networkGuid);
        for (const MessageTargetPtr& t : directory->GetTargets()) {
            if (t->m_iType != enumTargetServer && t->m_iType != enumTargetAI) continue;
            // From here on, messages to the server and computer players stay on this machine. Both
            // fields are set: one names the machine, the other says how it is reached.
            t->m_strRakNetGUID = guid;
            t->m_iConnectionType = enumConnectionLocal;
        }
    }
    CMessage2_TransferServerCompleted done;
    done.m_iPlayer = recipient;
    done.SetSender(directory->GetOwnId());
    done.AddAllTargets();
    Send(done);
}

// Points this machine's server and computer targets at the new host, and lets the server world go
// if it was held here. It may run several times on one machine, once for each local target, so the
// later runs must do no harm.
void CMessage2_TransferServerCompleted::Execute(const MessageObservers&) {
    IMessageCommonState* common = Services().pCommonState;
    CMessageTargetManager* directory = GetMessageTargetManager();
    CMessageManager* manager = GetMessageManager();
    if (!common || !directory || !manager || !PlayerExists(m_iPlayer)) return;
    // Only the transfer that runs, told by the player it goes to.
    if (m_iPlayer != manager->GetServerTransferPlayer()) return;
    if (IsFromPeer() && (m_iSender != PlayerToTargetId(m_iPlayer) || !SenderMatchesConnection())) return;
    // The transfer stays marked: each of this machine's targets gets its own copy.
    MessageTargetPtr host = directory->FindMessageTarget(PlayerToTargetId(m_iPlayer));
    if (!host) return;
    bool hostIsLocal;
    std::string networkGuid = CMessageTarget_NetworkPeer::NetworkGUID();
    {
        auto lock = directory->Lock();
        std::string guid = host->GetRakNetGUID(networkGuid);
        hostIsLocal = host->m_iConnectionType == enumConnectionLocal;
        for (const MessageTargetPtr& t : directory->GetTargets()) {
            // Targets that already carry the new host's id are skipped. On the new host they were
            // set when it took the world, so they stay local there.
            if ((t->m_iType != enumTargetServer && t->m_iType != enumTargetAI) || t->GetRakNetGUID(networkGuid) == guid)
                continue;
            // Reached as the new host is from now on: the old host's copies,
            // still Local, would keep the turns on a machine that has let the
            // server world go.
            t->m_strRakNetGUID = guid;
            t->m_iConnectionType = host->m_iConnectionType;
            t->m_SystemAddress = host->m_SystemAddress;
            t->m_strConnectedToGameServer = host->m_strConnectedToGameServer;
        }
    }
    // The new host itself must keep the world it has just taken. On the old host the first copy of
    // the message releases it, and later copies find none.
    if (common->HasServerWorld() && !hostIsLocal) common->ReleaseServerWorld();
    if (WorldOfTarget(m_iRecipient) == EWorldKind::Player)
        common->AddEventMessage(
            m_iRecipient, m_iPlayer, 2,
            FormatString(GetLanguageText(1014, L"Server has been transferred to %s"), PlayerName(m_iPlayer)));
}

// Gives a player's seat to the user who comes back. Each machine that gets the message may update
// its own settings, but only one with a game screen and the server world sends the table on.
void CMessage2_ReJoiningGame::Execute(const MessageObservers&) {
    CMessageServices& services = Services();
    CWorldBuildDesc* settings = SetupSettings();
    CPlayer* player = settings ? settings->FindPlayer(m_iPlayer) : nullptr;
    if (!player || !FindTarget(m_iSender) || !SenderMatchesConnection()) return;
    // Only a seat whose user has gone: never this machine's own, nor one
    // another connected user plays.
    if (player->m_iKind == enumLocalPlayer) return;
    // A seat that already belongs to the sender needs no check, so a repeated message passes.
    // Otherwise the present holder must be unknown to the directory or no longer connected.
    if (player->m_iMessageTargetId != m_iSender) {
        MessageTargetPtr holder = FindTarget(player->m_iMessageTargetId);
        CMessageTargetManager* directory = GetMessageTargetManager();
        if (holder && directory) {
            auto lock = directory->Lock();
            if (holder->m_bIsConnected) return;
        }
    }
    player->m_iMessageTargetId = m_iSender;
    if (!services.pScreens || !services.pCommonState || !services.pScreens->HasGameState() ||
        !services.pCommonState->HasServerWorld())
        return;
    // The constructor fills the table from the current settings, so it must run after the seat has
    // been changed above, or the old target id would be sent to everyone.
    CMessage2_PlayerToMessageTargetMatches matches;
    matches.SetSender(OwnId());
    matches.AddAllTargets();
    Send(matches);
}

// ---------------------------------------------------------------------------
// Opening a route to an address

void CMessage2_ConnectAddress::Write(CByteStream& s) const {
    s.WriteClassId(ClassId());
    // The address travels as text together with its port, since the receiver needs both to
    // connect.
    s.WriteStringA(m_Address.ToString(true));
    CMessage2::Write(s);
}

bool CMessage2_ConnectAddress::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(ClassId());
    std::string text = s.GetStringA();
    // Cleared first, so an empty text gives an unset address instead of keeping one from earlier
    // use of the object.
    m_Address = SystemAddress();
    if (!text.empty()) m_Address.SetBinaryAddress(text.c_str());
    return CMessage2::Read(s, w);
}

void CMessage2_ConnectAddress::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_ConnectAddress>(other);
    if (!o || typeid(*o) != typeid(*this)) return;
    CMessage2::CopyFrom(other);
    m_Address = o->m_Address;
}

void CMessage2_ConnectAddress::Execute(const MessageObservers&) {
    CNetworkBaseObject* network = GetNetworkObject();
    // Only the host may make this machine connect somewhere.
    if (!network || !IsFromHostConnection()) return;
    DebugLog(FormatString(L"Incoming OpenRakNetConnection - Connect To: %S\n", m_Address.ToString(true)));
    // With a facilitator the route is opened through it and the direct attempt below is skipped.
    // Without one, this machine tries the address itself.
    if (network->IsConnectedToFacilitator()) {
        network->OpenNAT(RakNetGUID());
        return;
    }
    network->SendTTL(m_Address);
    network->PingAddress(m_Address);
    network->ConnectTo(m_Address);
}

// ---------------------------------------------------------------------------
// Rules sets between peers

namespace {
// A bare rules-set file name: safe to join to the rules-set folder.
bool IsUnitsetFileName(const CString& name) {
    return !name.IsEmpty() && IsValidFileName(name) && CBCString::EndsWith(name, L".unitset");
}
}  // namespace

void CMessage2_RequestUnitsetP2P::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteAnsiString(m_strFileName);
    CMessage2::Write(s);
}

bool CMessage2_RequestUnitsetP2P::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(kClassId);
    s.ReadAnsiString(m_strFileName);
    return CMessage2::Read(s, w);
}

void CMessage2_RequestUnitsetP2P::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_RequestUnitsetP2P>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_strFileName = o->m_strFileName;
}

void CMessage2_RequestUnitsetP2P::Execute(const MessageObservers&) {
    IMessageScreens* screens = Services().pScreens;
    // The name comes from another machine and is joined to a folder path below, so it must be a
    // bare file name before any file is touched.
    if (!screens || !FindTarget(m_iRecipient) || !IsUnitsetFileName(m_strFileName)) return;
    if (!SenderMatchesConnection()) return;
    std::string bytes;
    // A file that is missing or can't be read ends the request without an answer, as does an empty
    // one; the asking machine gets no error message from here.
    if (!qel::ReadFileBytes(qel::JoinPath(screens->GetUnitsetsFolder(), m_strFileName), bytes)) return;
    CString content(qel::AnsiToWide(qel::FromTextModeLineEnds(bytes)));
    if (content.IsEmpty()) return;
    CMessage2_SendUnitsetP2P answer;
    answer.m_strFileName = m_strFileName;
    answer.m_strContent = content;
    // Counts the characters of the converted text, not the bytes on disk, because the receiver
    // compares it with the length of the text it gets. Taking the file size here could make good
    // downloads fail.
    answer.m_iSize = content.GetLength();
    answer.SetSender(OwnId());
    answer.AddTarget(m_iSender);
    Send(answer);
}

void CMessage2_SendUnitsetP2P::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt32(m_iSize);
    s.WriteAnsiString(m_strFileName);
    s.WriteAnsiString(m_strContent);
    CMessage2::Write(s);
}

bool CMessage2_SendUnitsetP2P::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(kClassId);
    m_iSize = s.GetInt32();
    s.ReadAnsiString(m_strFileName);
    s.ReadAnsiString(m_strContent);
    return CMessage2::Read(s, w);
}

void CMessage2_SendUnitsetP2P::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_SendUnitsetP2P>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_iSize = o->m_iSize;
    m_strFileName = o->m_strFileName;
    m_strContent = o->m_strContent;
}

// Checks a received rules set step by step and stores it. The first check that fails is reported
// to the setup screen with its own text, and nothing is written.
void CMessage2_SendUnitsetP2P::Execute(const MessageObservers&) {
    IMessageScreens* screens = Services().pScreens;
    if (!screens || !FindTarget(m_iRecipient) || !screens->HasSetupState()) return;
    auto fail = [&](int id, const wchar_t* text) {
        screens->UnitsetDownloadFailed(m_strFileName, GetLanguageText(id, text));
    };
    // Comes first, so a file that nobody here asked for is turned away whatever its name or
    // content.
    if (!screens->RequestedUnitset(m_strFileName)) return fail(1007, L"Error: Didn't request this unitset.");
    if (!IsValidFileName(m_strFileName) || m_strFileName.IsEmpty())
        return fail(1008, L"Error: Invalid unitset fileid.");
    if (!CBCString::EndsWith(m_strFileName, L".unitset"))
        return fail(1009, L"Error: Invalid unitset name - doesn't end with '.unitset'.");
    // Catches text that was cut or changed on the way: a stated size of 5000 with 4990 characters
    // received is refused.
    if (m_strContent.GetLength() != m_iSize) return fail(1010, L"Error: Invalid unitset size.");
    // The path is built only after the name has passed the checks above, since a name with folder
    // parts could lead outside the rules-set folder.
    CString path = qel::JoinPath(screens->GetUnitsetsFolder(), m_strFileName);
    // A file already there is never replaced, so a download can't change a rules set the user has.
    if (qel::FileExists(path)) return fail(1011, L"Error: Unitset already exists.");
    if (!qel::WriteFileAtomic(path, qel::ToTextModeLineEnds(qel::WideToAnsi(m_strContent))))
        return fail(1012, L"Error: Unitset file could not be created.");
    screens->UnitsetDownloadFinished(m_strFileName, m_iSize);
}

// ---------------------------------------------------------------------------
// Users gone

void CMessage2_UserGone::Write(CByteStream& s) const {
    s.WriteClassId(ClassId());
    s.WriteInt32(m_iTargetId);
    CMessage2::Write(s);
}

bool CMessage2_UserGone::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(ClassId());
    m_iTargetId = s.GetInt32();
    return CMessage2::Read(s, w);
}

void CMessage2_UserGone::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_UserGone>(other);
    if (!o || typeid(*o) != typeid(*this)) return;
    CMessage2::CopyFrom(other);
    m_iTargetId = o->m_iTargetId;
}

// Shared by the two kinds of leaving, which differ only in the notification they hand in. It owns
// that notification: it is queued when the user is ended, and destroyed on an early return.
void CMessage2_UserGone::ReportGone(std::unique_ptr<CUserNotification> notification) {
    CMessageTargetManager* directory = GetMessageTargetManager();
    MessageTargetPtr target = directory ? directory->FindMessageTarget(m_iTargetId) : nullptr;
    // Told only by the peer that carried the user: no one else ends him here.
    if (!target || !IsSenderReachedThroughArrival(m_iTargetId)) return;
    {
        auto lock = directory->Lock();
        // This machine's own targets can't be ended by a message from outside.
        if (target->m_iConnectionType == enumConnectionLocal) return;
        // Filled before the fields below are cleared, while the target still holds the state it
        // had when the user left.
        target->FillNotification(*notification);
        target->m_bIsConnected = false;
        target->m_bInTheLANChat = false;
        target->m_strConnectedToGameServer = CString();
    }
    // Queued after the lock is released. The directory has changed by then, even if there is no
    // manager to take the notification.
    if (CMessageManager* manager = GetMessageManager()) manager->QueueNotification(std::move(notification));
}

void CMessage2_UserDisconnectedNotification::Execute(const MessageObservers&) {
    ReportGone(std::make_unique<CUserDisconnectedNotification>());
}

void CMessage2_UserConnectionLostNotification::Execute(const MessageObservers&) {
    ReportGone(std::make_unique<CUserConnectionLostNotification>());
}

// ---------------------------------------------------------------------------
// Players and their targets

CMessage2_PlayerToMessageTargetMatches::CMessage2_PlayerToMessageTargetMatches() {
    // A new message already holds the whole table of this machine's settings, so a sender only
    // adds targets. Without settings it starts empty.
    if (CWorldBuildDesc* settings = SetupSettings())
        for (const auto& player : settings->m_Players)
            // The receiver stores the name as the player's target name: the
            // player's own name there would lose the user who plays him.
            if (player)
                AddPlayerToMessageTargetMatch(player->m_iNumber, player->m_strMessageTargetName,
                                              player->m_iMessageTargetId);
}

void CMessage2_PlayerToMessageTargetMatches::AddPlayerToMessageTargetMatch(int player, const CString& name,
                                                                           int targetId) {
    m_Matches.push_back(CPlayerToMessageTargetMatch{player, name, targetId});
}

void CMessage2_PlayerToMessageTargetMatches::Write(CByteStream& s) const {
    s.WriteClassId(kClassId);
    s.WriteInt32(static_cast<int32_t>(m_Matches.size()));
    for (const CPlayerToMessageTargetMatch& m : m_Matches) {
        // The order on the stream is player, target id, name, which is not the order of the
        // struct's fields in the call that adds an entry.
        s.WriteInt32(m.m_iPlayer);
        s.WriteInt32(m.m_iTargetId);
        s.WriteAnsiString(m.m_strName);
    }
    CMessage2::Write(s);
}

bool CMessage2_PlayerToMessageTargetMatches::Read(CByteStream& s, CWorldDesc* w) {
    s.SkipClassId(kClassId);
    int32_t n = s.GetInt32();
    // An entry is two four-byte numbers and at least one byte for the name, so 3 entries need 27
    // bytes or more.
    if (!CountFits(s, n, kMinMatchBytes)) return false;
    // Replaces the entries the constructor put in from this machine's own settings; adding to them
    // would mix the two tables.
    m_Matches.assign(static_cast<size_t>(n), CPlayerToMessageTargetMatch());
    for (CPlayerToMessageTargetMatch& m : m_Matches) {
        m.m_iPlayer = s.GetInt32();
        m.m_iTargetId = s.GetInt32();
        s.ReadAnsiString(m.m_strName);
    }
    return CMessage2::Read(s, w);
}

void CMessage2_PlayerToMessageTargetMatches::CopyFrom(const CMessage2& other) {
    const auto* o = As<CMessage2_PlayerToMessageTargetMatches>(other);
    if (!o) return;
    CMessage2::CopyFrom(other);
    m_Matches = o->m_Matches;
}

// Takes over the host's table of who plays whom. Numbers without a player here are skipped, and
// players the table doesn't list keep their old target.
void CMessage2_PlayerToMessageTargetMatches::Execute(const MessageObservers&) {
    CWorldBuildDesc* settings = SetupSettings();
    IMessageCommonState* common = Services().pCommonState;
    // The host's table: from its server over the host's connection, and
    // never taken by the host, whose own table it is.
    if (!settings || !common || common->HasServerWorld() || !IsFromServer()) return;
    for (const CPlayerToMessageTargetMatch& m : m_Matches) {
        CPlayer* player = settings->FindPlayer(m.m_iPlayer);
        if (!player) continue;
        DebugLog(FormatString(L"Player %d = MessageId %d", m.m_iPlayer, m.m_iTargetId));
        // Id and name are set together, so a player never ends up with the id of one user and the
        // name of another.
        player->m_iMessageTargetId = m.m_iTargetId;
        player->m_strMessageTargetName = m.m_strName;
    }
}
