/*
 * Packs one player's new-game file and delivers it from a worker thread. UploadPBEMNewGame makes
 * the time stamp and passes the finished upload to the host object; an upload given to the
 * uploader's Queue is posted by Run. Run takes the whole queue as one round, sends each post
 * through Post with the mutex released, and puts the failures back at the front. m_Mutex guards
 * the queue, the report handler and the three flags; m_Wake rouses the worker and m_Idle those in
 * WaitUntilIdle.
 */
#include "server/PBEMUpload.h"

#include <chrono>

#include "core/ByteStream.h"
#include "core/HeaderInformationForGame.h"
#include "core/Log.h"
#include "core/StringHelpersA.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "net/PBEMGameState.h"
#include "platform/Clock.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/ServerHost.h"
#include "server/WorldDescServer.h"
#include "world/GameHeaderSettings.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

std::mutex g_VersionMutex;
CVersionNumber g_Version{1, 0, 0};

std::string Narrow(const CString& text) {
    CByteStream s;
    s.WriteAnsiString(text);
    // WriteAnsiString ends the text with a zero byte, which the - 1 leaves out; an empty text
    // gives an empty string.
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength() - 1));
}

}  // namespace

void SetPBEMUploadProgramVersion(const CVersionNumber& version) {
    std::lock_guard<std::mutex> lock(g_VersionMutex);
    g_Version = version;
}

CVersionNumber GetPBEMUploadProgramVersion() {
    std::lock_guard<std::mutex> lock(g_VersionMutex);
    return g_Version;
}

CPBEMNewGameUpload MakePBEMNewGameUpload(const CWorldBuildDesc& settings, const CServerToPlayerUpdate& update,
                                         const CVersionNumber& version, const CString& stamp) {
    const int player = update.m_iPlayer;
    CString playerName;
    for (const auto& entry : settings.m_Players)
        if (entry->m_iNumber == player) playerName = entry->m_strName;

    CHeaderInformationForGame header;
    FillGameHeaderFromSettings(header, settings);
    // The header's version slot carries the time stamp here; the program version stands on its own
    // ahead of the header.
    header.SetVersion(stamp);
    header.m_iCurrentTurn = update.m_iTurn;
    header.m_iLocalPlayerNumber = player;
    header.SetPlayerName(playerName);

    CByteStream file;
    file.WriteInt32(CPBEMNewGameUpload::kMagic);
    file.WriteInt32(CPBEMNewGameUpload::kVersion);
    file.WriteAnsiString(version.ToString());
    header.Write(file);
    settings.Serialize(file);
    file.WriteInt32(player);
    update.Write(file);

    CPBEMNewGameUpload upload;
    upload.m_strGameName = Narrow(settings.m_strAuxText.IsEmpty() ? settings.m_strGameName : settings.m_strAuxText);
    upload.m_iPlayer = player;
    upload.m_strVersion = Narrow(version.ToCompactString());
    // Given with its length because the binary file holds zero bytes, which would end a plain C
    // string.
    upload.m_strFile.assign(reinterpret_cast<const char*>(file.GetData()), static_cast<size_t>(file.GetLength()));
    return upload;
}

// Uploader

CPBEMNewGameUploader::CPBEMNewGameUploader(int retrySeconds)
    : m_iRetrySeconds(retrySeconds), m_Worker([this] { Run(); }) {}

CPBEMNewGameUploader::~CPBEMNewGameUploader() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep.
        m_bStop = true;
        if (!m_Queue.empty())
            DebugLog(FormatString(L"PBEM new-game upload: %d not delivered at shutdown", static_cast<int>(m_Queue.size())));
    }
    m_Wake.notify_all();
    // Waits out a post already under way, so this can take as long as that post's time-out.
    m_Worker.join();
}

void CPBEMNewGameUploader::Queue(CPBEMNewGameUpload upload) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.push_back(std::move(upload));
        // Also ends the pause of posts that failed before: they go out again ahead of the new one.
        m_bRetryNow = true;
    }
    m_Wake.notify_all();
}

void CPBEMNewGameUploader::SetReportHandler(ReportFn report) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Report = std::move(report);
}

void CPBEMNewGameUploader::RetryNow() {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bRetryNow = true;
    }
    m_Wake.notify_all();
}

int CPBEMNewGameUploader::GetPendingCount() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Posts taken into the current round are not counted, so this can be 0 while one is being
    // sent.
    return static_cast<int>(m_Queue.size());
}

bool CPBEMNewGameUploader::WaitUntilIdle(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Idle.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return m_Queue.empty() && !m_bInFlight; });
}

// Starts with the constructor; m_Worker is the last member, so the mutex, flags and queue used
// here already exist.
void CPBEMNewGameUploader::Run() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_bStop) {
        if (m_Queue.empty() || !m_bRetryNow) {
            m_Idle.notify_all();
            // Nothing queued: sleep until something is; a failed post waits out the retry pause.
            if (m_Queue.empty())
                m_Wake.wait(lock, [this] { return m_bStop || (!m_Queue.empty() && m_bRetryNow); });
            else
                m_Wake.wait_for(lock, std::chrono::seconds(m_iRetrySeconds), [this] { return m_bStop || m_bRetryNow; });
            // A wait that ran out leaves the flag unset; setting it here lets the next pass start
            // a round, unless m_bStop is set.
            m_bRetryNow = true;
            continue;
        }
        // Each queued post once per round, in order; failures stay for the next round.
        m_bRetryNow = false;
        // The flag is cleared before the posts are sent, so a Queue or RetryNow during the round
        // sets it again and the next round follows without the pause.
        std::deque<CPBEMNewGameUpload> round;
        round.swap(m_Queue);
        m_bInFlight = true;
        std::deque<CPBEMNewGameUpload> failed;
        while (!round.empty() && !m_bStop) {
            CPBEMNewGameUpload upload = std::move(round.front());
            round.pop_front();
            // Copied under the mutex and called without it, so the handler may itself call Queue
            // or SetReportHandler without a deadlock.
            ReportFn report = m_Report;
            lock.unlock();
            const bool delivered = Post(upload);
            if (report) report(upload, delivered);
            lock.lock();
            if (!delivered) failed.push_back(std::move(upload));
        }
        for (auto& upload : round) failed.push_back(std::move(upload));
        // Pushed from the back so the order holds: with A and B failed and C queued meanwhile, B
        // then A go in front, giving A, B, C.
        for (auto it = failed.rbegin(); it != failed.rend(); ++it) m_Queue.push_front(std::move(*it));
        m_bInFlight = false;
        m_Idle.notify_all();
    }
}

bool CPBEMNewGameUploader::Post(const CPBEMNewGameUpload& upload) {
    CBCCurl request;
    request.m_strName = "UploadPBEMNewGame";
    request.SetURL(GetWebServerSettings().m_strBaseAddress + kPath);
    request.m_iTimeout = kTimeoutSeconds;
    request.AddFormField("GameName", upload.m_strGameName);
    request.AddFormField("ToPlayer", std::to_string(upload.m_iPlayer));
    request.AddFormField("Version", upload.m_strVersion);
    request.AddFormField("EventData", EscapeTagText(upload.m_strFile));
    // The web server takes a new game only from its host: the password of the host's seat.
    CPBEMGameStateList trackers;
    request.AddFormFieldW("Password", trackers.GetPassword(CString(upload.m_strGameName), 0));
    request.Perform();
    // A completed request is not enough: a reply lacking the success mark counts as failed and the
    // post is kept.
    const bool delivered =
        request.HasSucceeded() && request.GetResponseString().find("<Result>Success</Result>") != std::string::npos;
    // The log names the game and the seat only, never the file.
    if (!delivered)
        DebugLogA(CStringA(("PBEM new-game upload failed: game \"" + upload.m_strGameName + "\", player " +
                            std::to_string(upload.m_iPlayer) + "; it will be tried again")
                               .c_str()));
    return delivered;
}

CPBEMNewGameUploader& GetPBEMNewGameUploader() {
    // The web library's global state first: what is set up first is torn down
    // last at exit, so its locks outlive the uploader's thread.
    static const bool webReady = (CBCCurl::GlobalInit(), true);
    (void)webReady;
    static CPBEMNewGameUploader uploader;
    return uploader;
}

// The server's side

void CWorldDescServer::UploadPBEMNewGame(const CServerToPlayerUpdate& update) {
    if (!GetSettings()) return;
    const qel::SystemTime t = qel::GetLocalSystemTime();
    const CString stamp =
        FormatString(L"%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    m_pHost->SendPBEMNewGameUpload(MakePBEMNewGameUpload(*GetSettings(), update, GetPBEMUploadProgramVersion(), stamp));
}
