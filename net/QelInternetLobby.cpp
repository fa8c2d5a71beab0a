// The lobby client's requests: login, keep-alive, the watch, chat, notes,
// rooms, connection requests and hosted games.
#include <algorithm>

#include "core/BCXMLDocument.h"
#include "core/LanguageTable.h"
#include "core/StringData.h"
#include "net/MessageServices.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "net/PBEMGameHost.h"
#include "net/QelInternetServer.h"
#include "platform/Clock.h"
#include "platform/MainWindowPost.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"

namespace {

// Sends the lobby's requests and keeps the login state they depend on. UserLogin has to come
// first: it resets the old session, posts the credentials and, on success, starts the watch
// request. PollServerStream later gathers the watch's bytes in m_strPending and hands them to
// ProcessServerStream. The user id that several requests carry arrives over that stream, not in
// the login reply, so it is 0 for a while after login. Requests go out in three ways: proxy calls
// through SendProxy, CBCCurl objects that run on their own, and local CBCCurl objects that the
// caller waits for.
constexpr const char* kLobbyPath = "/ServerAssets/InternalChat/";
constexpr int kLoginTimeout = 8;
// Shorter than the 10 s between calls of RefreshConnection, so a timer tick that comes a little
// early, say after 9500 ms, still passes.
constexpr uint32_t kKeepAliveGapMs = 9000;
constexpr uint32_t kServerTimeGapMs = 29000;
constexpr size_t kMaxRoomReplyBytes = 100000;

std::string LobbyAnsi(const CString& text) { return qel::WideToAnsi(text); }

CString Decimal(int64_t value) { return CString(std::to_wstring(value)); }

// The match is exact and case-sensitive: "True" or "1" counts as false.
bool IsKeyValueTrue(const std::string& reply, const char* key) {
    CStringData data;
    data.Parse(reply);
    return data.GetValue(key) == "true";
}

}  // namespace

CQelInternetServer::CQelInternetServer() = default;

CQelInternetServer::~CQelInternetServer() = default;  // the watch request stops itself

// Plain concatenation: kLobbyPath brings the slashes on both sides, so an endpoint is a bare name
// such as "AddGame.php".
std::string CQelInternetServer::LobbyURL(const char* endpoint) const {
    return GetWebServerSettings().m_strBaseAddress + kLobbyPath + endpoint;
}

// The reply is written only after a successful request. On failure the caller's string keeps what
// it held, so callers pass an empty one.
bool CQelInternetServer::SendProxy(const char* endpoint, int type, int timeout, const Fields& fields, bool asForm,
                                   std::string* reply) {
    CBCInternetServerProxy proxy;
    proxy.SetURL(CString(qel::Utf8ToWide(LobbyURL(endpoint))));
    for (const auto& [name, value] : fields) {
        if (asForm)
            proxy.AddFormField(name, value);
        else
            proxy.AddQueryParameter(name, value);
    }
    bool started = proxy.StartRequest(type, timeout);
    // Copied by length, so a zero byte in the reply does not cut it short, and copied here because
    // the proxy ends with this method.
    if (reply && started && proxy.HasSucceeded()) reply->assign(proxy.GetResponseData(), static_cast<size_t>(proxy.GetResponseLength()));
    return started && proxy.HasSucceeded();
}

// Without message screens the notice is dropped, so callers must still report the failure through
// their return value.
void CQelInternetServer::ShowBox(int textId, const wchar_t* english) {
    if (IMessageScreens* screens = GetMessageServices().pScreens) screens->ShowNotice(GetLanguageText(textId, english), 0);
}

// ---------------------------------------------------------------- login

bool CQelInternetServer::UserLogin(int loginType, const CString& userName, const CString& password, int skill,
                                   bool /*remember*/, CString& errorText, const CString& gameDescription,
                                   const CString& uniqueFileId, const CString& filenamePrefix) {
    m_iLoginState = kLoggingIn;
    // CheckLoginTimeout measures silence from this stamp. With an old value the new login could
    // count as timed out before the first record arrives.
    m_uLastRecordTime = GetWebClock().Now();
    errorText.Empty();
    // Done before the outcome is known, so a failed login cannot leave the previous account's name
    // and password behind.
    ForgetAccount();
    // A watch of an earlier login must not feed this one.
    if (m_watch.IsBusy()) {
        // The abort is only a request, so the loop gives the transfer up to 2000 ms to end, in
        // steps of 5 ms. The calling thread is held meanwhile.
        m_watch.RequestAbort();
        for (int waited = 0; m_watch.IsBusy() && waited < 2000; waited += 5) qel::SleepMs(5);
    }
    // Bytes already received and a half record in m_strPending belong to the old session. Left in
    // place, they would be parsed as news of this one.
    m_watch.ClearRequestFields();
    m_watch.ClearResponse();
    m_strPending.Empty();
    // Stays 0 until the stream's "YourUserId" record sets it; until then SendHostedGame sends
    // nothing.
    m_iUserId = 0;
    m_strUserName = userName;
    m_iSkill = skill;
    m_strPublicAddress.Empty();
    if (CMessageTargetManager* targets = GetMessageTargetManager()) {
        // The lock is held while the own target is looked up and its skill changed.
        auto lock = targets->Lock();
        if (targets->GetOwnTarget()) targets->GetOwnTarget()->m_iSkill = skill;
    }

    CWebServerSettings settings = GetWebServerSettings();
    CNetworkBaseObject* network = GetNetworkObject();
    Fields fields = {
        {L"LoginType", Decimal(loginType)},
        {L"Username", userName},
        {L"Password", password},
        {L"AppType", CString(qel::Utf8ToWide(settings.m_strAppType))},
        {L"Key", CString(qel::Utf8ToWide(settings.m_strAppKey))},
        {L"AppVer", CString(qel::Utf8ToWide(settings.m_strAppVersion))},
        {L"C", CString(qel::Utf8ToWide(settings.m_strCreatedStamp))},
        {L"M", CString(qel::Utf8ToWide(settings.m_strModifiedStamp))},
        {L"Skill", Decimal(skill)},
        {L"GUID", CString(network ? network->GetOwnGUID() : std::string())},
    };
    if (loginType == 3) {
        fields.emplace_back(L"GameDescription", gameDescription);
        fields.emplace_back(L"UniqueFileId", uniqueFileId);
        fields.emplace_back(L"FilenamePrefix", filenamePrefix);
    }
    std::string reply;
    // A failed request leaves errorText empty, which lets the caller tell it from a refusal, where
    // the server's own text is passed on.
    if (!SendProxy("UserLogin.php", CBCInternetServerProxy::kTypeSync, kLoginTimeout, fields, true, &reply)) {
        m_iLoginState = kLoggedOut;
        return false;
    }
    CBCXMLDocument doc;
    doc.Parse(reply);
    const CBCXMLItem& root = doc.GetRoot();
    if (root.GetChildValue("Result") != "Success") {
        errorText = CString(root.GetChildValue("TextResult"));
        return false;
    }
    m_iLoginState = kLoggedIn;
    // ForgetAccount ran above, so after a login of type 1 or 3 both texts stay empty and
    // HasSignedInAccount is false.
    if (loginType == 2) {
        m_strAccountName = userName;
        m_strAccountPassword = password;
    }
    const CString section = L"InternetChatUser";
    // Type 3 writes nothing here, so logging in for a hosted game leaves the remembered login
    // choice as it was.
    if (loginType == 1) {
        qel::WriteProfileString(section, L"LastLoginOption", L"1");
        qel::WriteProfileString(section, L"LastChatName", userName);
        qel::WriteProfileString(section, L"LastChatSkill", Decimal(skill));
    } else if (loginType == 2) {
        // The official password is not kept on disk.
        qel::WriteProfileString(section, L"LastLoginOption", L"2");
        qel::WriteProfileString(section, L"LastOfficialName", userName);
    }
    m_strPublicAddress = CString(root.GetChildValue("IPAddress"));
    // Counts the login as a sign of life, so the first keep-alive waits for the full gap.
    m_uLastKeepAlive = GetWebClock().Now();
    // Comes after the name is set and the old watch was told to stop: WatchMessages sends
    // m_strUserName and returns at once while m_watch is busy.
    WatchMessages();
    return true;
}

void CQelInternetServer::ForgetAccount() {
    m_strAccountName.Empty();
    m_strAccountPassword.Empty();
}

bool CQelInternetServer::UserLogout() {
    // The state and the account are dropped first, even when no user name is set and nothing is
    // sent to the server.
    m_iLoginState = kLoggedOut;
    ForgetAccount();
    if (m_strUserName.IsEmpty()) return false;
    // The result is ignored: the local logout goes on whether or not the server could be told.
    SendProxy("UserLogout.php", CBCInternetServerProxy::kTypeSendOnly, -1, {{L"UserId", Decimal(m_iUserId)}}, false);
    m_watch.RequestAbort();
    m_events.clear();
    // Ids are remembered per session. If they were kept, events of the next login that reuse a
    // number would be dropped as repeats.
    m_seenPublicIds.clear();
    m_seenPrivateIds.clear();
    return true;
}

void CQelInternetServer::RefreshConnection() {
    if (!IsLoggedIn()) return;
    uint32_t now = GetWebClock().Now();
    // Both gaps must have passed: with the last keep-alive 10000 ms ago but the server time base
    // 20000 ms ago, nothing is sent. The unsigned differences stay right when the clock wraps past
    // 32 bits.
    if (now - m_uLastKeepAlive <= kKeepAliveGapMs || now - m_uServerTimeBase <= kServerTimeGapMs) return;
    // Stamped before the start, so a request that fails to start also waits for the next gap
    // instead of being retried on every call.
    m_uLastKeepAlive = now;
    auto* request = new CBCCurl();
    request->SetURL(LobbyURL("RefreshConnection.php"));
    request->AddURLParameter("UserId", std::to_string(m_iUserId));
    // Once started, the request deletes itself and must not be touched again; if the start fails,
    // it is still ours to delete.
    if (!request->StartAsyncAutoDelete()) delete request;
}

bool CQelInternetServer::IsLoggedIn() { return CheckLoginTimeout(); }

// More than a query: it moves the state to kLoggedOut when the stream has been silent too long.
// Silence of exactly 60000 ms still passes, 60001 ms does not. A login in progress also returns
// true.
bool CQelInternetServer::CheckLoginTimeout() {
    if (m_iLoginState != kLoggedOut && GetWebClock().Now() - m_uLastRecordTime > kLoginTimeoutMs)
        m_iLoginState = kLoggedOut;
    return m_iLoginState != kLoggedOut;
}

// ---------------------------------------------------------------- the stream

void CQelInternetServer::WatchMessages() {
    // One watch at a time: a second call leaves the running transfer and its unread bytes alone.
    if (m_watch.IsBusy()) return;
    m_watch.ClearRequestFields();
    m_watch.ClearResponse();
    m_watch.SetURL(LobbyURL("WatchMessages.php"));
    // The watch is opened by name because the user id only becomes known through its records.
    m_watch.AddURLParameter("Username", LobbyAnsi(m_strUserName));
    m_watch.StartAsync();
}

void CQelInternetServer::PollAndNotify() {
    // The login check comes first, so after a time-out or logout the waiting bytes are not parsed
    // and no refresh is posted.
    if (IsLoggedIn() && PollServerStream()) qel::PostMainWindowCommand(kLobbyRefreshCommand);
}

bool CQelInternetServer::PollServerStream() {
    // A nested call returns at once instead of parsing m_strPending while the outer call is still
    // cutting it.
    if (m_bPolling) return false;
    m_bPolling = true;
    bool found = false;
    // The backlog flag matters when the server has gone quiet: whole records may still wait in
    // m_strPending although no new bytes came.
    if (m_watch.GetResponseSize() > 0 || m_bStreamBacklog) {
        std::string bytes;
        m_watch.AppendResponseTo(bytes);
        m_strPending += CString(bytes);
        // A flood is read a slice a poll, so no poll holds the interface long.
        m_bStreamBacklog = ProcessServerStream(m_strPending, kMaxRecordsPerPoll);
        // Arrived bytes count as news even when they do not yet complete a record.
        found = true;
    }
    m_bPolling = false;
    return found;
}

// ---------------------------------------------------------------- actions

void CQelInternetServer::AddMessage(const CString& text) {
    // Sent without waiting. No line is added to m_events here and a failure is not shown.
    auto* request = new CBCCurl();
    request->SetURL(LobbyURL("AddMessage.php"));
    request->AddFormField("UserId", std::to_string(m_iUserId));
    request->AddFormFieldW("Message", text);
    if (!request->StartAsyncAutoDelete()) delete request;
}

void CQelInternetServer::AddNote2(const std::string& expireTimestampGMT, int64_t meetupTimeSecondsGMT,
                                  const CString& text) {
    CBCCurl request;
    request.SetURL(LobbyURL("AddNote2.php"));
    // Perform holds the calling thread, so this limit bounds how long the user waits.
    request.SetTimeouts(kWaitedRequestTimeout);
    request.AddFormFieldW("User", m_strUserName);
    request.AddFormField("ExpireTimestampGMT", expireTimestampGMT);
    request.AddFormField("MeetupTimeSecondsGMT", std::to_string(meetupTimeSecondsGMT));
    request.AddFormFieldW("Text", text);
    request.Perform();
    IsKeyValueTrue(request.GetResponseString(), "Success");  // read, not used
}

bool CQelInternetServer::ChangeRoom(const CString& room, const CString& password) {
    // A form post: the password never shows in a URL that proxies and logs keep.
    CBCCurl request;
    request.SetURL(LobbyURL("ChangeRoom.php"));
    request.SetTimeouts(kWaitedRequestTimeout);
    request.AddFormFieldW("Username", m_strUserName);
    request.AddFormFieldW("NewRoom", room);
    request.AddFormFieldW("Password", password);
    request.Perform();
    // No connection is reported in a box, while a refusal by the server, such as below, just
    // returns false.
    if (!request.HasSucceeded()) {
        ShowBox(519, L"Could not connect to Dravenmoor servers.");
        return false;
    }
    std::string reply = request.GetResponseString();
    // Cut before parsing, so an oversized reply costs no more than the limit.
    if (reply.size() > kMaxRoomReplyBytes) reply.resize(kMaxRoomReplyBytes);
    if (!IsKeyValueTrue(reply, "Success")) return false;
    // A local separator line: its ids stay 0 and m_bFromStream stays false. m_strCurrentRoom is
    // not set here but by the stream's "YouEnteredRoom" record.
    auto line = std::make_unique<CQelInternetMessage>();
    line->m_strKind = L"EnterRoomBreakLine";
    line->m_strDisplayText = L"<hr>";
    m_events.push_back(std::move(line));
    return true;
}

bool CQelInternetServer::AddRoom(const CString& room, const CString& password) {
    CBCCurl request;
    request.SetURL(LobbyURL("AddRoom.php"));
    request.SetTimeouts(kWaitedRequestTimeout);
    request.AddFormFieldW("NewRoom", room);
    request.AddFormFieldW("Password", password);
    request.Perform();
    if (!request.HasSucceeded()) {
        ShowBox(519, L"Could not connect to Dravenmoor servers.");
        return false;
    }
    if (!IsKeyValueTrue(request.GetResponseString(), "Success")) {
        ShowBox(520, L"Failed to create room.");
        return false;
    }
    // The new room is entered at once, so false can also mean that the room was created but not
    // entered.
    return ChangeRoom(room, password);
}

void CQelInternetServer::RequestConnection(int32_t userId, const CString& address) {
    if (CNetworkBaseObject* network = GetNetworkObject()) {
        SystemAddress target;
        // When the address parses, the packets go out before the server passes the request on. A
        // bad address or a missing network object skips them, yet the server is still asked.
        if (target.SetBinaryAddress(LobbyAnsi(address).c_str())) {
            network->SendTTL(target);
            network->PingAddress(target);
        }
    }
    std::string reply;
    SendProxy("AddMessage_RequestConnection.php", CBCInternetServerProxy::kTypeSync, -1,
              {{L"SentFromUserId", Decimal(m_iUserId)}, {L"SendToUserId", Decimal(userId)}}, false, &reply);
}

void CQelInternetServer::SendHostedGame(const char* endpoint, const Fields& query) {
    // The server identifies the host by this id, so without one there is nothing useful to send.
    if (m_iUserId == 0) return;
    Fields fields = {{L"UserId", Decimal(m_iUserId)}};
    fields.insert(fields.end(), query.begin(), query.end());
    SendProxy(endpoint, CBCInternetServerProxy::kTypeSendOnly, -1, fields, false);
}

// Of the hosted-game requests, this one alone carries a game state. All of them go through
// SendHostedGame, which puts the user id first and does not report a result.
void CQelInternetServer::AddGame(int gameState, const CString& description, const CString& uniqueFileId,
                                 const CString& filenamePrefix) {
    SendHostedGame("AddGame.php", {{L"GameState", Decimal(gameState)},
                                   {L"GameDescription", description},
                                   {L"UniqueFileId", uniqueFileId},
                                   {L"FilenamePrefix", filenamePrefix}});
}

void CQelInternetServer::LoadingGame(const CString& description, const CString& uniqueFileId,
                                     const CString& filenamePrefix) {
    SendHostedGame("LoadingGame.php",
                   {{L"GameDescription", description}, {L"UniqueFileId", uniqueFileId}, {L"FilenamePrefix", filenamePrefix}});
}

void CQelInternetServer::UpdateGame(const CString& description, const CString& uniqueFileId,
                                    const CString& filenamePrefix) {
    SendHostedGame("UpdateGame.php",
                   {{L"GameDescription", description}, {L"UniqueFileId", uniqueFileId}, {L"FilenamePrefix", filenamePrefix}});
}

// Names no game, just the user's id that SendHostedGame adds.
void CQelInternetServer::RemoveGame() { SendHostedGame("RemoveGame.php", {}); }

// Each half is skipped on its own when its object does not exist.
void CQelInternetServer::CloseMultiplayerConnections() {
    if (CNetworkBaseObject* network = GetNetworkObject()) network->DisconnectAll();
    if (CMessageTargetManager* targets = GetMessageTargetManager()) targets->RemoveServerTargets();
}

// The pointer is not owned, so a panel must be removed before it is destroyed.
void CQelInternetServer::AddPanel(CInternetChatSubWindow* panel) { m_panels.push_back(panel); }

// Removes every entry of the panel, so one that was added twice is gone after one call; an unknown
// panel changes nothing.
void CQelInternetServer::RemovePanel(CInternetChatSubWindow* panel) { std::erase(m_panels, panel); }
