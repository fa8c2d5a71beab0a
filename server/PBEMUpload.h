// The play-by-email new-game upload: after turn 1 the host packs, for each
// play-by-email player, the game settings and that player's first update into
// a new-game file and posts it to the web server, from which the player's
// program fetches it.
//
// Posts run on the uploader's own worker, never on the turn server thread. A
// post whose reply is not a success is reported, kept and tried again.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/VersionNumber.h"
#include "platform/String.h"

class CServerToPlayerUpdate;
class CWorldBuildDesc;

// One new-game file and the fields it is posted with (8-bit texts).
struct CPBEMNewGameUpload {
    static constexpr int32_t kMagic = 0x43697E74;
    static constexpr int32_t kVersion = 1;

    std::string m_strGameName;
    int m_iPlayer = 0;
    std::string m_strVersion;  // compact form
    std::string m_strFile;     // the new-game file's bytes, unescaped
};

// Packs the new-game file of the update's player. stamp is the header's
// time stamp ("YYYYMMDD-hhmmss").
CPBEMNewGameUpload MakePBEMNewGameUpload(const CWorldBuildDesc& settings, const CServerToPlayerUpdate& update,
                                         const CVersionNumber& version, const CString& stamp);

// The program version the uploads carry (the program sets it at start).
void SetPBEMUploadProgramVersion(const CVersionNumber& version);
CVersionNumber GetPBEMUploadProgramVersion();

class CPBEMNewGameUploader {
public:
    static constexpr const char* kPath = "/ServerAssets/PBEM/UploadNewGame.php";
    static constexpr int kTimeoutSeconds = 60;

    // Called on the worker after every attempt.
    using ReportFn = std::function<void(const CPBEMNewGameUpload& upload, bool delivered)>;

    explicit CPBEMNewGameUploader(int retrySeconds = 120);
    // Stops the worker after the post in flight; what is still queued is dropped.
    ~CPBEMNewGameUploader();
    CPBEMNewGameUploader(const CPBEMNewGameUploader&) = delete;
    CPBEMNewGameUploader& operator=(const CPBEMNewGameUploader&) = delete;

    void Queue(CPBEMNewGameUpload upload);
    void SetReportHandler(ReportFn report);
    // Tries the queued posts at once instead of after the retry pause.
    void RetryNow();
    int GetPendingCount();
    // True once nothing is queued or in flight (false after the time-out).
    bool WaitUntilIdle(int milliseconds);

private:
    void Run();
    bool Post(const CPBEMNewGameUpload& upload);

    const int m_iRetrySeconds;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<CPBEMNewGameUpload> m_Queue;
    ReportFn m_Report;
    bool m_bRetryNow = false;
    bool m_bInFlight = false;
    bool m_bStop = false;
    std::thread m_Worker;
};

// The process's uploader, made on first use.
CPBEMNewGameUploader& GetPBEMNewGameUploader();
