// CPBEMMessageManager: the program's play-by-email client of the web server.
// It keeps the tracked games of the game being played, turns outgoing
// messages into ".event_out" files and uploads them one at a time, asks which
// events wait for the tracked seats, downloads them one by one into ".event"
// files and hands them to the message manager.
//
// Replies are parsed on the request threads while the user-interface thread
// reads the lists, so one mutex guards every list, the upload queue and the
// counters. Event files hold no password: a re-queued file takes its seat's
// from the tracker.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/BCCurl.h"
#include "net/PBEMGameState.h"
#include "net/PlayByEmailClient.h"
#include "platform/String.h"

class CPBEMGameEvent;

class CPBEMMessageManager : public CPlayByEmailClient, public CBCCurlObserver {
public:
    // Pause between two uploads, and the longest pause after repeated unexplained failures.
    static constexpr int kUploadPauseMs = 1000;
    static constexpr int kMaxUploadPauseMs = 60000;
    // Downloads of one event per world before it is given up.
    static constexpr int kMaxDownloads = 6;

    CPBEMMessageManager();
    // Stops the request threads that report to it and waits for them.
    ~CPBEMMessageManager() override;
    CPBEMMessageManager(const CPBEMMessageManager&) = delete;
    CPBEMMessageManager& operator=(const CPBEMMessageManager&) = delete;

    // Set-up, in the order the game screen calls it
    void Reset();
    void AddTrackedGameName(const CString& key);
    void RefreshTrackedGames();
    void SetTrackAll(bool trackAll);
    bool IsTrackedGame(const CString& key) const;
    // The version text written into event texts and checked in received ones.
    void SetAppVersion(const CString& version);

    // The tray program's client: its own check endpoint and time-outs, one
    // download counter for the process, events of tracked seats only (never
    // an id it already has), and no uploads. Set before the first request.
    void SetMessengerMode(bool messenger);
    // Tray program: a game the server verified is written to its tracker (an
    // existing tracker wins) with the players' flags, then tracked.
    bool AddVerifiedGame(const CString& key, const CString& password, const CString& flagName,
                         const std::string& encryption, const std::vector<std::pair<int, CString>>& playerFlags);
    // Tray program: the game is no longer tracked and its tracker is moved to
    // "<key>.pbem_tracker-old", never over an older one.
    void RemoveTrackedGame(const CString& key);
    // Copies of the tracked records, in list order.
    std::vector<CPBEMGameState> GetTrackedGames();

    // Requests
    // Non-zero when the check started; 0 when a check or download runs (nothing is sent).
    int CheckPBEMEvents(CBCCurlObserver* observer);
    // Starts the download of the next queued event unless a request runs.
    void GetPBEMEvents(CBCCurlObserver* observer);
    // A check or download reported to its observer: parse and forget it.
    void HandleRequestFinished(CBCCurl* request) override;
    // The same for whichever check or download is pending (the tray program's
    // window learns only that one finished).
    void HandlePendingRequestFinished();
    void UploadEvent() override;
    // Synchronous; the reply is not used.
    void SendAllTurnsSubmitted();

    // Files
    void ScanIncomingEventFiles();
    void LoadPendingUploads();
    void DeleteProcessedEventFiles();

    // Replies (public for the tests and fuzzers)
    void ParseCheckReply(const std::string& reply);
    void ParseDownloadReply(const std::string& reply);

    // Upload replies (CBCCurlObserver)
    void OnDataReceived(CBCCurl*) override {}
    void OnRequestFinished(CBCCurl* request) override;

    // CPlayByEmailClient
    void QueueOutgoingEvent(const CString& gameName, const CString& password, bool fromServer, int fromPlayer,
                            bool toServer, int toPlayer, const std::string& eventType, const CString& summary,
                            const std::string& data1, const std::string& data) override;
    CString GetPassword(const CString& key) override;
    bool HasReceivedEvents() override;
    std::vector<std::shared_ptr<CPBEMGameEvent>> TakeReceivedEvents() override;
    CPBEMEventInfo DescribeEvent(const CPBEMGameEvent& event) override;
    void SetEventStatus(CPBEMGameEvent& event, int status) override;
    bool IsEventProcessed(int eventId) override;
    void MarkEventProcessed(const CString& fileName, int eventId) override;
    bool IsTooNew() override { return m_bTooNew; }

    bool IsEventReceived(int32_t eventId);
    void RaiseHighestEventId(const CString& key, int32_t eventId);
    void RemoveFromDownloadQueue(int32_t eventId);

    // What the game screen shows
    struct Counters {
        int queuedUploads = 0, uploaded = 0, toDownload = 0, downloaded = 0;
    };
    Counters GetCounters();
    // A copy of a tracked game's record (false when the key is not tracked).
    bool GetTrackedGame(const CString& key, CPBEMGameState& out);
    bool IsRequestRunning();
    bool IsUploadRunning();
    // Event ids of the download queue, in order.
    std::vector<int32_t> GetDownloadQueue();
    // Local event ids of the queued uploads, in queue order, with their failed flags.
    std::vector<std::pair<CString, bool>> GetUploadQueue();

private:
    using EventList = std::vector<std::unique_ptr<CPBEMGameEvent>>;
    // The "PlayerKey" blocks of a reply; each event's id and its counted texts.
    using EventHandler = void (CPBEMMessageManager::*)(int32_t id, std::vector<std::string>& texts);
    enum class ReplyHeader { BadToken, BadVersion, Good };
    ReplyHeader ParseReplyBlocks(const std::string& reply, int textsPerEvent, EventHandler handler);
    void OnCheckedEvent(int32_t id, std::vector<std::string>& texts);
    void OnDownloadedEvent(int32_t id, std::vector<std::string>& texts);

    static std::unique_ptr<CBCCurl> MakeRequest(const char* name, const char* endpoint, int timeout);
    bool IsTrackedLocked(const CString& key) const;
    bool IsExecutedLocked(int32_t id) const;
    bool IsReceivedLocked(int32_t id) const;
    void UpdateTrackersFromReceived();
    void WaitForUploadTurn();

    mutable std::recursive_mutex m_lock;  // guards everything below
    CString m_strVersion;
    std::atomic<bool> m_bTooNew{false};
    CPBEMGameStateList m_trackedGames;
    CPBEMGameEvent* m_pCurrentUpload = nullptr;  // in the upload queue
    std::vector<CString> m_scannedFiles;
    EventList m_downloadQueue;                             // ascending event id
    std::vector<std::shared_ptr<CPBEMGameEvent>> m_received;  // ascending event id
    std::vector<CString> m_executedFiles;
    std::vector<int32_t> m_executedIds;
    Counters m_counters;
    EventList m_uploadQueue;  // ascending local event id
    std::unique_ptr<CBCCurl> m_pRequest;  // the check or download in flight
    std::vector<CString> m_namesToTrack;
    bool m_bTrackAll = false;
    bool m_bMessenger = false;
    std::map<int32_t, int> m_attempts;  // tray program: download replies per event id
    int m_iLocalEventCounter = 0;
    int m_iUploadPauseMs = kUploadPauseMs;  // doubles after unexplained failures
    uint32_t m_uUploadNotBefore = 0;        // clock time the next upload may start
    std::atomic<bool> m_bStopping{false};
    std::atomic<int> m_iUploadThreads{0};   // upload requests reporting to this manager
    std::atomic<int> m_iParsingReplies{0};  // check or download replies being read
};
