// CQelInternetServer: the program's client of the web server's Internet lobby
// and of its shared-file searches. It logs the user in and out, keeps the
// login alive, holds one long-running watch request whose stream of records
// it parses into users, rooms and event lines for the lobby windows, and
// sends the user's actions. Everything but the watch's transfer runs on the
// user-interface thread; timers read the web clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/BCCurl.h"
#include "net/BCInternetServerProxy.h"
#include "net/MessageTarget_InternetChatUser.h"
#include "net/QelInternetRoom.h"
#include "platform/String.h"

class CHeaderInformationForFile;
class CInternetChatSubWindow;
class CStringDataItem;

// The main window's command for "the lobby has news".
inline constexpr int kLobbyRefreshCommand = 8626;

class CQelInternetServer : public CBCInternetServerProxyObserver {
public:
    // Login states
    static constexpr int kLoggedOut = 0;
    static constexpr int kLoggingIn = 1;
    static constexpr int kLoggedIn = 2;
    // Silence on the stream after which the login counts as lost.
    static constexpr uint32_t kLoginTimeoutMs = 60000;

    CQelInternetServer();
    ~CQelInternetServer() override;
    CQelInternetServer(const CQelInternetServer&) = delete;
    CQelInternetServer& operator=(const CQelInternetServer&) = delete;

    void OnRequestFinished(CBCInternetServerProxy*) override {}

    // Login
    // Types: 1 chat name, 2 official account, 3 a hosted game (the three game texts are sent).
    bool UserLogin(int loginType, const CString& userName, const CString& password, int skill, bool remember,
                   CString& errorText, const CString& gameDescription = CString(),
                   const CString& uniqueFileId = CString(), const CString& filenamePrefix = CString());
    bool UserLogout();
    // Every 10 s from the main window.
    void RefreshConnection();
    bool IsLoggedIn();
    bool CheckLoginTimeout();
    int GetLoginState() const { return m_iLoginState; }
    // The official account of the last successful type-2 login, kept for the
    // content requests until logout; both empty otherwise. Never logged or
    // written anywhere.
    const CString& GetAccountName() const { return m_strAccountName; }
    const CString& GetAccountPassword() const { return m_strAccountPassword; }
    bool HasSignedInAccount() const { return !m_strAccountName.IsEmpty() && !m_strAccountPassword.IsEmpty(); }
    uint32_t GetLastKeepAliveTime() const { return m_uLastKeepAlive; }

    // The stream
    void WatchMessages();
    // Every second from the main window: takes what arrived and posts 8626 when there was some.
    void PollAndNotify();
    bool PollServerStream();
    // Parses the whole records of the pending text (at most maxRecords) and
    // removes them from it; true when whole records were left for later.
    bool ProcessServerStream(CString& pending, size_t maxRecords = SIZE_MAX);
    static constexpr size_t kMaxRecordsPerPoll = 2000;

    // Actions
    void AddMessage(const CString& text);
    // The expiry as "%Y-%m-%d %H:%M:%S" in GMT, the meetup as seconds since 1970.
    void AddNote2(const std::string& expireTimestampGMT, int64_t meetupTimeSecondsGMT, const CString& text);
    // Rooms and passwords go in a form post, never in the URL.
    bool ChangeRoom(const CString& room, const CString& password);
    bool AddRoom(const CString& room, const CString& password);
    // Connect and total time-out of the requests the user waits for (notes, rooms).
    static constexpr int kWaitedRequestTimeout = 10;
    void RequestConnection(int32_t userId, const CString& address);
    void AddGame(int gameState, const CString& description, const CString& uniqueFileId,
                 const CString& filenamePrefix);
    void LoadingGame(const CString& description, const CString& uniqueFileId, const CString& filenamePrefix);
    void UpdateGame(const CString& description, const CString& uniqueFileId, const CString& filenamePrefix);
    void RemoveGame();
    void CloseMultiplayerConnections();

    // Lobby windows
    void AddPanel(CInternetChatSubWindow* panel);
    void RemovePanel(CInternetChatSubWindow* panel);
    const std::vector<CInternetChatSubWindow*>& GetPanels() const { return m_panels; }

    // Shared files
    // The header for one "SMUItem" node of a search reply: a map, scenario or
    // rules-set header with the node's values; null for another node name, an
    // unknown "FileType", no title, or a title, author or version that
    // could not be part of a file name.
    static std::unique_ptr<CHeaderInformationForFile> ParseFileList(const CStringDataItem& node);

    // State the lobby windows read
    int32_t m_iServerVersion = 0;
    int64_t m_iUserId = 0;  // secret to this login: the server gives out 63-bit ids
    CString m_strUserName;
    CString m_strWindowText1, m_strWindowText2;  // kept here by the lobby windows
    CString m_strPublicAddress;
    int32_t m_iSkill = 0;
    CString m_strCurrentRoom;
    int32_t m_iTotalUsers = 0;
    std::vector<std::unique_ptr<CMessageTarget_InternetChatUser>> m_users;
    std::vector<std::unique_ptr<CQelInternetMessage>> m_events;  // arrival order
    std::vector<std::unique_ptr<CQelInternetRoom>> m_rooms;

    // Caps on what the stream may make this client keep.
    static constexpr int kMaxPendingChars = 1 << 20;
    static constexpr size_t kMaxKeptEvents = 2000, kMaxKeptUsers = 5000, kMaxKeptRooms = 500;
    static constexpr size_t kMaxSeenEventIds = 100000;

    // The watch request (tests look at it)
    CBCCurl& GetWatchRequest() { return m_watch; }

private:
    using Fields = std::vector<std::pair<CString, CString>>;
    std::string LobbyURL(const char* endpoint) const;
    // A proxy request on the calling thread (a GET with a query, or a form POST); type 1 reads the reply.
    bool SendProxy(const char* endpoint, int type, int timeout, const Fields& fields, bool asForm,
                   std::string* reply = nullptr);
    void SendHostedGame(const char* endpoint, const Fields& query);
    void ShowBox(int textId, const wchar_t* english);
    // Stream records
    void HandleRecord(const CString& record);
    void HandleEvent(const CString& value);
    void IncludeUser(const std::vector<CString>& fields);
    void SyncUserIndex();
    void IncludeRoom(const CString& name, int count, const CString& rest, bool updateExisting);

    void ForgetAccount();

    int m_iLoginState = kLoggedOut;
    CString m_strAccountName, m_strAccountPassword;  // the signed-in official account
    CBCCurl m_watch;
    CString m_strPending;
    std::unordered_set<int32_t> m_seenPublicIds, m_seenPrivateIds;  // events already taken
    // Each listed user by name (the users themselves are in m_users).
    std::unordered_map<std::wstring, CMessageTarget_InternetChatUser*> m_userByName;
    bool m_bPolling = false;
    bool m_bStreamBacklog = false;  // records wait in m_strPending for the next poll
    uint32_t m_uLastRecordTime = 0;
    uint32_t m_uServerTimeBase = 0;
    uint32_t m_uLastKeepAlive = 0;
    std::vector<CInternetChatSubWindow*> m_panels;  // not owned
};
