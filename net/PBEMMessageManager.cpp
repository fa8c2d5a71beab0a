/*
 * Moves play-by-email events between the tracked seats' folder and the web server. A check fills
 * the download queue, GetPBEMEvents fetches its first needed entry, and the parsed event waits in
 * m_received until TakeReceivedEvents. Checks and downloads share the slot m_pRequest, which frees
 * once HandleRequestFinished has parsed the reply. Uploads run beside it, one at a time, and a
 * finished one leads to the next after a pause. One recursive mutex guards the lists, so methods
 * may call each other while holding it; replies are awaited without it.
 */
#include "net/PBEMMessageManager.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/DocumentFolders.h"
#include "net/PBEMGameEvent.h"
#include "net/PBEMGameHost.h"
#include "net/ReplyReader.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/MainWindowPost.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

constexpr const char* kPbemPath = "/ServerAssets/PBEM/";
constexpr int kRequestTimeout = 20;
constexpr int kMessengerCheckTimeout = 10;
constexpr int kAllSubmittedTimeout = 10;
constexpr int kEventsWaitingCommand = 9003;
constexpr int kNoEventsCommand = 9004;

// Answers treated as final: OnRequestFinished marks the event failed on one of these, while other
// answers without success lead to another try.
const char* const kRefusals[] = {"<Result>GameDoesntExist</Result>", "<Result>Bad PlayerKey</Result>",
                                 "<Result>Bad Password</Result>", "<Result>Bad EventType</Result>"};

// The whole text has to be a number from 0 to 99: 07 gives 7, while an empty text, 7x, -1 and 100
// are refused. The range keeps the two-digit seat suffix of a key intact. A refusal may still have
// overwritten out, so use it only after true.
bool ParsePlayerNumber(const std::string& text, int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out <= 99;
}

// Inserts after the equal ones.
template <typename List, typename Item, typename Less>
void InsertSorted(List& list, Item item, Less less) {
    // upper_bound finds the first larger item, so the list stays sorted: 7 goes between 4 and 9,
    // and a second 7 behind the first.
    auto at = std::upper_bound(list.begin(), list.end(), item, less);
    list.insert(at, std::move(item));
}

constexpr auto ByEventId = [](const auto& a, const auto& b) { return a->m_iEventId < b->m_iEventId; };

bool ByLocalId(const std::unique_ptr<CPBEMGameEvent>& a, const std::unique_ptr<CPBEMGameEvent>& b) {
    return a->m_strLocalEventId < b->m_strLocalEventId;
}

}  // namespace

CPBEMMessageManager::CPBEMMessageManager() = default;

CPBEMMessageManager::~CPBEMMessageManager() {
    // Set before the abort below: CheckPBEMEvents, GetPBEMEvents and UploadEvent test it under the
    // lock, so none of them starts a request after that abort.
    m_bStopping = true;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_pRequest) m_pRequest->RequestAbort();
    }
    // Upload threads end their pause early once stopping is set; a check or
    // download ends within half a second of its abort.
    for (int waited = 0; waited < 5000; waited += 5) {
        // The counts are read before the lock is taken. HandleRequestFinished lowers its count
        // while holding the lock, so getting the lock afterwards means that thread has left its
        // last section that uses the manager.
        bool idle = m_iUploadThreads == 0 && m_iParsingReplies == 0;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            idle = idle && (!m_pRequest || !m_pRequest->IsBusy());
        }
        if (idle) break;
        qel::SleepMs(5);
    }
}

// ---------------------------------------------------------------- set-up

void CPBEMMessageManager::Reset() {
    // Forgets the games and the download side. The upload queue, the executed lists and a request
    // under way stay, so a reply may still arrive afterwards.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_bTrackAll = false;
    m_namesToTrack.clear();
    m_downloadQueue.clear();
    m_received.clear();
    m_trackedGames.DeleteAll();
}

void CPBEMMessageManager::AddTrackedGameName(const CString& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (std::find(m_namesToTrack.begin(), m_namesToTrack.end(), key) == m_namesToTrack.end())
        m_namesToTrack.push_back(key);
}

void CPBEMMessageManager::RefreshTrackedGames() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The list is rebuilt from the files: what only memory held is dropped, and pointers from
    // FindGame into the old list end here.
    m_trackedGames.DeleteAll();
    if (m_bTrackAll)
        m_trackedGames.LoadAllTrackers();
    else
        for (const CString& key : m_namesToTrack) m_trackedGames.LoadGame(key);
    for (const auto& game : m_trackedGames.Games())
        if (!game->m_pFlagPicture) game->LoadFlagPicture();
}

void CPBEMMessageManager::SetTrackAll(bool trackAll) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_bTrackAll = trackAll;
}

bool CPBEMMessageManager::IsTrackedGame(const CString& key) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return IsTrackedLocked(key);
}

bool CPBEMMessageManager::IsTrackedLocked(const CString& key) const {
    // Needs m_lock held. It answers from the names to track, not from the loaded records: a
    // tracked name may have no tracker yet, and AddVerifiedGame can load a record without adding
    // its name here.
    return m_bTrackAll || std::find(m_namesToTrack.begin(), m_namesToTrack.end(), key) != m_namesToTrack.end();
}

void CPBEMMessageManager::SetMessengerMode(bool messenger) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_bMessenger = messenger;
}

bool CPBEMMessageManager::AddVerifiedGame(const CString& key, const CString& password, const CString& flagName,
                                          const std::string& encryption,
                                          const std::vector<std::pair<int, CString>>& playerFlags) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!IsSafePBEMFileName(key) || m_trackedGames.FindGame(key)) return false;
    auto addPlayers = [&playerFlags](CPBEMGameState& game) {
        for (const auto& [number, flag] : playerFlags) {
            auto player = std::make_unique<CPBEMGamePlayer>();
            player->m_iPlayerNumber = number;
            player->m_strFlagName = flag;
            game.m_players.push_back(std::move(player));
        }
    };
    {
        // A temporary list builds and saves the record first, so a failed write leaves
        // m_trackedGames as it was. AddNewGame drops a record without a password, so FindGame can
        // return null here.
        CPBEMGameStateList store;
        store.AddNewGame(key, password, flagName, encryption);
        CPBEMGameState* game = store.FindGame(key);
        if (!game) return false;
        addPlayers(*game);
        if (!game->SaveTracker()) return false;
    }
    // The tracker exists now, so this loads what was just saved, players included. They are added
    // below only if the record came back without any.
    m_trackedGames.AddNewGame(key, password, flagName, encryption);
    CPBEMGameState* game = m_trackedGames.FindGame(key);
    if (!game) return false;
    if (game->m_players.empty()) addPlayers(*game);
    game->LoadFlagPicture();
    return true;
}

void CPBEMMessageManager::RemoveTrackedGame(const CString& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The record leaves memory even when the key is refused as a file name. The tracker is
    // renamed, not deleted, to a name that LoadGame and LoadAllTrackers do not look for.
    m_trackedGames.RemoveGame(key);
    if (!IsSafePBEMFileName(key)) return;
    const CString path = CPBEMGameState::GetTrackerPath(key);
    qel::RenameNoReplace(path, path + L"-old");
}

std::vector<CPBEMGameState> CPBEMMessageManager::GetTrackedGames() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<CPBEMGameState> out;
    // Records own their players through unique_ptr, so each gets new player objects, while flag
    // pictures are shared. m_bFlag is not copied, so these records are for reading, not for saving
    // as trackers.
    for (const auto& game : m_trackedGames.Games()) {
        CPBEMGameState copy;
        copy.m_strDateAdded = game->m_strDateAdded;
        copy.m_strKey = game->m_strKey;
        copy.m_strPassword = game->m_strPassword;
        copy.m_strFlagName = game->m_strFlagName;
        copy.m_pFlagPicture = game->m_pFlagPicture;
        copy.m_strEncryption = game->m_strEncryption;
        copy.m_iLastTurn = game->m_iLastTurn;
        copy.m_iHighestEventId = game->m_iHighestEventId;
        for (const auto& p : game->m_players) copy.m_players.push_back(std::make_unique<CPBEMGamePlayer>(*p));
        out.push_back(std::move(copy));
    }
    return out;
}

void CPBEMMessageManager::SetAppVersion(const CString& version) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_strVersion = version;
}

// ---------------------------------------------------------------- requests

std::unique_ptr<CBCCurl> CPBEMMessageManager::MakeRequest(const char* name, const char* endpoint, int timeout) {
    auto request = std::make_unique<CBCCurl>();
    // HandleRequestFinished and OnRequestFinished choose what to do by this name, so it must match
    // their strings exactly.
    request->m_strName = name;
    // kPbemPath brings the slash on both sides, so the base address has to end without one, as
    // LoadWebServerSettings leaves it.
    request->SetURL(GetWebServerSettings().m_strBaseAddress + kPbemPath + endpoint);
    request->m_iTimeout = timeout;
    return request;
}

int CPBEMMessageManager::CheckPBEMEvents(CBCCurlObserver* observer) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The slot stays taken until the last reply is parsed, so a check and a download do not
    // overlap. 0 tells the caller that nothing was started.
    if (m_pRequest || m_bStopping) return 0;
    auto request = m_bMessenger
                       ? MakeRequest("CheckPBEMEvents", "CheckForNewGameEvents.php", kMessengerCheckTimeout)
                       : MakeRequest("CheckPBEMEvents", "CheckForNewGameEventsToDownload.php", kRequestTimeout);
    IPBEMGameHost* host = GetPBEMGameHost();
    int i = 0;
    for (const auto& game : m_trackedGames.Games()) {
        // The tray program may have advanced the seat since it was loaded.
        CPBEMGameState onDisk;
        if (onDisk.LoadTracker(game->m_strKey)) {
            game->m_iLastTurn = std::max(game->m_iLastTurn, onDisk.m_iLastTurn);
            game->RaiseHighestEventId(onDisk.m_iHighestEventId);
        }
        int player = game->GetPlayerNumber();
        int32_t highest = game->m_iHighestEventId;
        // The host is asked while m_lock is held, so it must not wait for another thread that
        // needs the manager. A world that has executed anything replaces the record's id even with
        // a smaller one: record 12 and executed 9 sends 9, so events received but not executed are
        // asked for again. An executed id of 0 keeps the 12.
        if (IPBEMWorld* world = host ? host->GetWorldForPlayer(player) : nullptr)
            if (int32_t executed = world->GetHighestExecutedEventId(); executed != 0) highest = executed;
        std::string n = std::to_string(++i);
        request->AddFormFieldW("G" + n, game->GetGameName());
        request->AddFormField("P" + n, std::to_string(player));
        request->AddFormFieldW("Pw" + n, game->m_strPassword);
        request->AddFormField("HEventId" + n, std::to_string(highest));
    }
    request->m_pObserver = observer;
    // Stored before it starts: a worker that finishes at once and reports back waits for m_lock
    // and then finds its request in the slot.
    m_pRequest = std::move(request);
    if (!m_pRequest->StartAsync()) {
        m_pRequest.reset();
        return 0;
    }
    return 1;
}

void CPBEMMessageManager::GetPBEMEvents(CBCCurlObserver* observer) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_pRequest || m_bStopping) return;
    // Drops ids that need no download and stops at the first that does, so one call starts at most
    // one request. The queue is sorted, so the smallest id goes first; it stays queued if the
    // start fails.
    while (!m_downloadQueue.empty()) {
        CPBEMGameEvent& first = *m_downloadQueue.front();
        IPBEMWorld* world = m_bMessenger ? nullptr : first.GetTargetWorld();
        // The messenger keeps its own tally in m_attempts, while the game asks the receiving
        // world. Without a world there is no tally, and the event is not given up.
        const bool givenUp = m_bMessenger ? m_attempts[first.m_iEventId] >= kMaxDownloads
                                          : world && world->GetDownloadCount(first.m_iEventId) >= kMaxDownloads;
        if (IsReceivedLocked(first.m_iEventId) || IsExecutedLocked(first.m_iEventId) || givenUp) {
            m_downloadQueue.erase(m_downloadQueue.begin());
            continue;
        }
        auto request = MakeRequest("GetPBEMEvents", "DownloadSingleEvent.php", kRequestTimeout);
        request->AddFormField("EventId", std::to_string(first.m_iEventId));
        // The receiving seat and its password: the server hands an event only to its own seat.
        const int seat = first.m_bToServer ? 0 : first.m_iToPlayer;
        const CPBEMGameState* game = m_trackedGames.FindGame(first.GetReceiverKey());
        request->AddFormFieldW("GameName", first.m_strGameName);
        request->AddFormField("Player", std::to_string(seat));
        request->AddFormFieldW("Password", game ? game->m_strPassword : CString());
        request->m_pObserver = observer;
        m_pRequest = std::move(request);
        if (!m_pRequest->StartAsync()) m_pRequest.reset();
        return;
    }
}

void CPBEMMessageManager::HandlePendingRequestFinished() {
    CBCCurl* pending = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Only the pointer leaves the lock. HandleRequestFinished compares it with the slot before
        // using it, so a request removed in between is not touched.
        pending = m_pRequest.get();
    }
    if (pending) HandleRequestFinished(pending);
}

void CPBEMMessageManager::HandleRequestFinished(CBCCurl* request) {
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // The order of the tests matters: the pointer is compared before anything is read through
        // it, and a request that is still busy is left alone.
        if (m_bStopping || !m_pRequest || m_pRequest.get() != request || m_pRequest->IsBusy()) return;
        if (m_pRequest->m_strName != "CheckPBEMEvents" && m_pRequest->m_strName != "GetPBEMEvents") return;
        ++m_iParsingReplies;  // under the lock: the destructor then waits for the parse
    }
    // The request counts as running until its reply is parsed, so whoever
    // waits for it to end sees the queues it filled.
    std::string reply = request->GetResponseString();
    if (request->m_strName == "CheckPBEMEvents")
        ParseCheckReply(reply);
    else
        ParseDownloadReply(reply);
    // Declared outside the block so that the request is destroyed after the lock is released.
    // Moving it out is what frees the slot for the next check or download.
    std::unique_ptr<CBCCurl> finished;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_pRequest.get() == request) finished = std::move(m_pRequest);
        --m_iParsingReplies;
    }
    // The worker touches the request no more once its observer returns.
}

void CPBEMMessageManager::SendAllTurnsSubmitted() {
    auto request = MakeRequest("AllTurnsHaveBeenSubmitted", "SendMail_AllPlayersHaveSubmittedTurn.php",
                               kAllSubmittedTimeout);
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (const auto& game : m_trackedGames.Games()) {
            request->AddFormFieldW("GameName", game->GetGameName());
            request->AddFormField("FromPlayer", std::to_string(game->GetPlayerNumber()));
            request->AddFormFieldW("Password", game->m_strPassword);
        }
    }
    // Runs on the caller's thread with the lock already released, so other threads can go on using
    // the manager meanwhile.
    request->Perform();
    request->GetResponseString();
}

// ---------------------------------------------------------------- replies

CPBEMMessageManager::ReplyHeader CPBEMMessageManager::ParseReplyBlocks(const std::string& reply, int textsPerEvent,
                                                                       EventHandler handler) {
    // A reply is the reply token, Version01 and then blocks: PlayerKey, a counted text, and events
    // made of the word Event, an id and textsPerEvent counted texts. Handlers change the queues,
    // so the caller must hold m_lock. They index the texts by position, so the count has to fit
    // the handler: 7 for OnCheckedEvent, 4 for OnDownloadedEvent.
    CReplyReader r(reply);
    if (r.NextToken() != GetWebServerSettings().m_strReplyToken) return ReplyHeader::BadToken;
    if (r.NextToken() != "Version01") return ReplyHeader::BadVersion;
    std::vector<std::string> texts(static_cast<size_t>(textsPerEvent));
    while (r.NextToken() == "PlayerKey") {
        std::string seatKey;
        if (!r.NextCountedText(seatKey)) break;
        std::string token = r.NextToken();
        // A token other than Event ends the block and is used up, so the loop above then expects
        // the next PlayerKey.
        while (token == "Event") {
            int32_t id = r.NextIntToken();
            bool complete = true;
            // After the first text that fails the rest are not read. An event cut short is
            // dropped, and the events handled before it stay handled.
            for (std::string& text : texts) complete = complete && r.NextCountedText(text);
            if (!complete) return ReplyHeader::Good;
            (this->*handler)(id, texts);
            token = r.NextToken();
        }
        // token closed the block
    }
    return ReplyHeader::Good;
}

void CPBEMMessageManager::OnCheckedEvent(int32_t id, std::vector<std::string>& t) {
    // game name, from player, to server, to player, event type, data1, summary
    if (t[4] == "NewGame") return;
    auto event = std::make_unique<CPBEMGameEvent>();
    event->m_iEventId = id;
    event->m_strGameName = CString(t[0]);
    event->m_bToServer = t[2] == "1";
    event->m_strEventType = t[4];
    event->m_strData1 = t[5];
    event->m_strSummary = CString(t[6]);
    // Names from the server become file names: refuse what is no bare one.
    if (id <= 0 || !ParsePlayerNumber(t[1], event->m_iFromPlayer) || !ParsePlayerNumber(t[3], event->m_iToPlayer) ||
        !IsSafePBEMFileName(event->GetReceiverKey()))
        return;
    if (m_bMessenger) {
        // Announced again until the game's highest id passes it: take each id
        // once, and none the seat already has.
        const CPBEMGameState* game = m_trackedGames.FindGame(event->GetReceiverKey());
        // With a highest id of 12, id 12 is skipped and 13 goes on. A seat without a loaded record
        // is skipped too, since there is no password to fetch its event with.
        if (!game || id <= game->m_iHighestEventId || IsReceivedLocked(id)) return;
        for (const auto& queued : m_downloadQueue)
            if (queued->m_iEventId == id) return;
        CString file = FormatString(L"%s-%d.event", game->m_strKey, id);
        if (qel::FileExists(qel::JoinPath(GetPBEMFolder(), file))) return;
    }
    InsertSorted(m_downloadQueue, std::move(event), ByEventId);
}

void CPBEMMessageManager::ParseCheckReply(const std::string& reply) {
    bool waiting = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // A bad token leaves the queue alone and sends the game no answer. Other results go on,
        // and the answer then tells whether the queue holds anything, not whether this reply added
        // to it.
        if (ParseReplyBlocks(reply, 7, &CPBEMMessageManager::OnCheckedEvent) == ReplyHeader::BadToken) return;
        m_counters.toDownload = static_cast<int>(m_downloadQueue.size());
        waiting = !m_downloadQueue.empty();
    }
    IPBEMGameHost* host = GetPBEMGameHost();
    if (host && host->IsWaitingForCheck()) qel::PostMainWindowCommand(waiting ? kEventsWaitingCommand : kNoEventsCommand);
}

void CPBEMMessageManager::OnDownloadedEvent(int32_t id, std::vector<std::string>& t) {
    // two unused texts, the event type and the event text
    if (t[2] == "NewGame") return;
    auto event = std::make_shared<CPBEMGameEvent>();
    event->LoadFromText(id, t[3], m_strVersion);
    if (event->m_iStatus == CPBEMGameEvent::kTooNewProgram) m_bTooNew = true;
    // A damaged text names no receiver: count it for the one the check named,
    // so an event that never reads is given up after a few tries.
    auto queued = std::find_if(m_downloadQueue.begin(), m_downloadQueue.end(),
                               [id](const auto& e) { return e->m_iEventId == id; });
    const CPBEMGameEvent& receiver = queued != m_downloadQueue.end() ? **queued : *event;
    if (m_bMessenger) ++m_attempts[id];
    else if (IPBEMWorld* world = receiver.GetTargetWorld()) world->CountDownload(id);
    // An event that was not read stays in the download queue, to be tried again until
    // GetPBEMEvents gives it up.
    if (event->m_iStatus != CPBEMGameEvent::kRead) return;
    CString key = event->GetReceiverKey();
    if (m_bMessenger) {
        // The file is named after the tracked seat the event is for, never
        // after what another player wrote into it.
        const CPBEMGameState* game = m_trackedGames.FindGame(key);
        if (!game) return;
        key = game->m_strKey;
    }
    CString name = FormatString(L"%s-%d.event", key, id);
    if (!IsSafePBEMFileName(name)) return;
    // The text goes to the folder before the id leaves the queue and raises the seat's highest id,
    // because a raised id can keep the server from announcing the event again.
    WriteTextFileIfAbsent(name, t[3]);
    event->m_strFileName = name;
    // Destroys the queue entry that receiver may refer to, so receiver must not be used below.
    RemoveFromDownloadQueue(id);
    if (CPBEMGameState* game = m_trackedGames.FindGame(key)) game->RaiseHighestEventId(id);
    if (!IsReceivedLocked(id)) InsertSorted(m_received, std::move(event), ByEventId);
    m_counters.toDownload = std::max(0, m_counters.toDownload - 1);
    ++m_counters.downloaded;
}

void CPBEMMessageManager::ParseDownloadReply(const std::string& reply) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Files already in the folder go to m_received first, so IsReceivedLocked keeps a downloaded
    // copy of the same event from being listed twice.
    ScanIncomingEventFiles();
    if (ParseReplyBlocks(reply, 4, &CPBEMMessageManager::OnDownloadedEvent) == ReplyHeader::BadToken) return;
    if (!m_received.empty()) UpdateTrackersFromReceived();
}

void CPBEMMessageManager::UpdateTrackersFromReceived() {
    for (const auto& game : m_trackedGames.Games())
        for (const auto& event : m_received)
            if (event->GetReceiverKey() == game->m_strKey) game->RaiseHighestEventId(event->m_iEventId);
    for (const auto& game : m_trackedGames.Games()) {
        int32_t highest = game->m_iHighestEventId;
        // Raises the value read from disk: with 12 in memory and 15 on disk the file stays at 15,
        // so another program's progress is not undone. m_lock stays held while this waits for the
        // lock file, so other callers wait as well.
        ModifyPBEMTracker(game->m_strKey, [highest](CPBEMGameState& onDisk) { onDisk.RaiseHighestEventId(highest); });
    }
}

// ---------------------------------------------------------------- uploads

void CPBEMMessageManager::QueueOutgoingEvent(const CString& gameName, const CString& password, bool fromServer,
                                             int fromPlayer, bool toServer, int toPlayer,
                                             const std::string& eventType, const CString& summary,
                                             const std::string& data1, const std::string& data) {
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        auto event = std::make_unique<CPBEMGameEvent>();
        event->m_strLocalEventId = MakeLocalEventId(qel::GetLocalSystemTime(), ++m_iLocalEventCounter);
        CString name = FormatString(L"%s-P%02d-%s.event_out", gameName, fromPlayer, event->m_strLocalEventId);
        event->Set(0, gameName, password, fromServer, fromPlayer, toServer, toPlayer, eventType, summary, data1,
                   data.data(), static_cast<int>(data.size()));
        event->m_strVersion = m_strVersion;
        if (!IsSafePBEMFileName(name)) return;  // a game name that would leave the folder
        // Goes to disk before it is queued: if the program ends before the upload,
        // LoadPendingUploads can find the file at the next start.
        event->WriteEventFile(name);
        event->m_strFileName = name;
        InsertSorted(m_uploadQueue, std::move(event), ByLocalId);
        m_counters.queuedUploads = static_cast<int>(m_uploadQueue.size());
    }
    UploadEvent();
}

void CPBEMMessageManager::UploadEvent() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_pCurrentUpload || m_bStopping) return;
    // The signed difference survives the clock's wrap: with now at 4294967040 and the limit at 256
    // it is -512, so the pause still runs.
    if (static_cast<int32_t>(GetWebClock().Now() - m_uUploadNotBefore) < 0) return;  // a pause runs
    // Takes the first event in local id order that is neither refused nor of an untracked seat.
    // One that got no clear answer stays in place and is tried again, so those behind it do not
    // overtake it.
    auto it = std::find_if(m_uploadQueue.begin(), m_uploadQueue.end(),
                           [&](const auto& e) { return !e->m_bFailed && IsTrackedLocked(e->GetSenderKey()); });
    if (it == m_uploadQueue.end()) return;
    CPBEMGameEvent& e = **it;
    // Queued before its seat was tracked (a new game's first update): the
    // tracker has the password now.
    if (e.m_strPassword.IsEmpty())
        e.m_strPassword = m_trackedGames.GetPassword(e.m_strGameName, e.m_bFromServer ? 0 : e.m_iFromPlayer);
    auto request = MakeRequest("UploadEvent", "AddGameEvent3.php", kRequestTimeout);
    // Carries the file name to OnRequestFinished, which finds the queue entry by it.
    request->m_strUserText = e.m_strFileName;
    request->m_pObserver = this;
    request->AddFormFieldW("Password", e.m_strPassword);
    request->AddFormFieldW("GameName", e.m_strGameName);
    request->AddFormField("FromServer", e.m_bFromServer ? "1" : "0");
    request->AddFormField("FromPlayer", std::to_string(e.m_iFromPlayer));
    request->AddFormField("ToServer", e.m_bToServer ? "1" : "0");
    request->AddFormField("ToPlayer", std::to_string(e.m_iToPlayer));
    request->AddFormField("EventType", e.m_strEventType);
    request->AddFormField("EventData1", e.m_strData1);
    request->AddFormFieldW("EventSummary", e.m_strSummary);
    request->AddFormField("EventData", e.GetEventText(false));
    request->AddFormFieldW("LocalEventId", e.m_strLocalEventId);
    request->AddFormFieldW("AppVersion", m_strVersion);
    m_pCurrentUpload = &e;
    // Raised before the start so that the destructor waits for the worker from its first moment
    // on.
    ++m_iUploadThreads;
    // After a successful start the request deletes itself and running must not be touched; only a
    // failed start leaves it to be deleted here.
    CBCCurl* running = request.release();
    if (!running->StartAsyncAutoDelete()) {
        delete running;  // no worker took it
        --m_iUploadThreads;
        m_pCurrentUpload = nullptr;
    }
}

// Called when the upload has ended. It records the answer under the lock, sleeps without it and
// then tries to start the next upload itself, so the queue empties without a timer.
void CPBEMMessageManager::OnRequestFinished(CBCCurl* request) {
    if (request->m_strName != "UploadEvent") return;
    std::string reply = request->GetResponseString();
    int pause = kUploadPauseMs;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        auto it = std::find_if(m_uploadQueue.begin(), m_uploadQueue.end(),
                               [&](const auto& e) { return e->m_strFileName == request->m_strUserText; });
        if (reply.find("<Result>Success</Result>") == std::string::npos) {
            bool refused = std::any_of(std::begin(kRefusals), std::end(kRefusals),
                                       [&](const char* r) { return reply.find(r) != std::string::npos; });
            if (refused) {
                // The event stays queued as failed: UploadEvent passes it over, GetUploadQueue
                // still lists it, and its file is kept.
                if (it != m_uploadQueue.end()) (*it)->m_bFailed = true;
                m_iUploadPauseMs = kUploadPauseMs;
            } else {
                // No answer or an unexplained one: try again, waiting longer each time.
                pause = m_iUploadPauseMs;
                m_iUploadPauseMs = std::min(kMaxUploadPauseMs, m_iUploadPauseMs * 2);
            }
        } else {
            if (it != m_uploadQueue.end()) {
                // Copied because the erase destroys the event. The file goes too, or
                // LoadPendingUploads could send the event again.
                CString name = (*it)->m_strFileName;
                m_uploadQueue.erase(it);
                if (IsSafePBEMFileName(name)) qel::DeleteFile(qel::JoinPath(GetPBEMFolder(), name));
            }
            ++m_counters.uploaded;
            m_counters.queuedUploads = static_cast<int>(m_uploadQueue.size());
            m_iUploadPauseMs = kUploadPauseMs;
        }
        m_pCurrentUpload = nullptr;
        // Other threads that call UploadEvent during the sleep below are turned away by this time,
        // so they cannot cut the pause short.
        m_uUploadNotBefore = GetWebClock().Now() + static_cast<uint32_t>(pause);
    }
    GetWebClock().Sleep(pause, m_bStopping);
    UploadEvent();
    // Must stay the last use of the manager, because at zero the destructor may finish. It follows
    // UploadEvent, so the count does not reach zero while one upload hands over to the next.
    --m_iUploadThreads;
}

// ---------------------------------------------------------------- files

void CPBEMMessageManager::ScanIncomingEventFiles() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CString folder = GetPBEMFolder();
    for (const CString& name : qel::ListFolder(folder, L"*.event")) {
        if (std::find(m_scannedFiles.begin(), m_scannedFiles.end(), name) != m_scannedFiles.end()) continue;
        CString key;
        int32_t id = 0;
        if (!ParseEventFileName(name, key, id) || !m_trackedGames.FindGame(key)) continue;
        // Noted only once its seat has a record, so a file for a seat not loaded yet is looked at
        // again in the next scan, while a damaged one is not read twice.
        m_scannedFiles.push_back(name);
        auto event = std::make_shared<CPBEMGameEvent>();
        event->LoadFromFile(qel::JoinPath(folder, name), m_strVersion);
        if (IsReceivedLocked(event->m_iEventId) || IsExecutedLocked(event->m_iEventId) ||
            event->m_iStatus == CPBEMGameEvent::kDamaged)
            continue;
        RaiseHighestEventId(event->GetReceiverKey(), event->m_iEventId);
        if (!event->m_strGameName.IsEmpty() && IsTrackedLocked(event->GetReceiverKey()))
            InsertSorted(m_received, std::move(event), ByEventId);
    }
}

// Only fills the queue; a call of UploadEvent has to start the sending. Events of an untracked
// seat or without a password keep their file and are looked at again by the next call.
void CPBEMMessageManager::LoadPendingUploads() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CString folder = GetPBEMFolder();
    for (const CString& name : qel::ListFolder(folder, L"*.event_out-backup")) qel::DeleteFile(qel::JoinPath(folder, name));
    for (const CString& name : qel::ListFolder(folder, L"*.event_out")) {
        if (std::any_of(m_uploadQueue.begin(), m_uploadQueue.end(), [&](const auto& e) { return e->m_strFileName == name; }))
            continue;
        auto event = std::make_unique<CPBEMGameEvent>();
        event->m_strLocalEventId = name.Left(name.ReverseFind(L'.'));
        event->LoadFromFile(qel::JoinPath(folder, name), m_strVersion);
        if (event->m_iStatus == CPBEMGameEvent::kEmptyText || !IsTrackedLocked(event->GetSenderKey())) continue;
        if (event->m_strPassword.IsEmpty())
            event->m_strPassword = m_trackedGames.GetPassword(event->m_strGameName, event->m_bFromServer ? 0 : event->m_iFromPlayer);
        if (event->m_strPassword.IsEmpty() || event->m_strGameName.IsEmpty()) continue;
        InsertSorted(m_uploadQueue, std::move(event), ByLocalId);
        m_counters.queuedUploads = static_cast<int>(m_uploadQueue.size());
    }
}

void CPBEMMessageManager::DeleteProcessedEventFiles() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (const CString& name : m_executedFiles)
        if (IsSafePBEMFileName(name)) qel::DeleteFile(qel::JoinPath(GetPBEMFolder(), name));
    m_executedFiles.clear();
    // The ids are forgotten along with the files, so IsEventProcessed answers false for them from
    // here on.
    m_executedIds.clear();
}

// ---------------------------------------------------------------- lists

CString CPBEMMessageManager::GetPassword(const CString& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const CPBEMGameState* game = m_trackedGames.FindGame(key);
    return game ? game->m_strPassword : CString();
}

bool CPBEMMessageManager::HasReceivedEvents() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return !m_received.empty();
}

std::vector<std::shared_ptr<CPBEMGameEvent>> CPBEMMessageManager::TakeReceivedEvents() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Moves the whole list out and leaves an empty one. The ids no longer count as received, so
    // MarkEventProcessed has to record them before IsExecutedLocked can keep them from being
    // fetched again.
    return std::exchange(m_received, {});
}

CPBEMEventInfo CPBEMMessageManager::DescribeEvent(const CPBEMGameEvent& e) {
    // Taken events are shared pointers that several threads may hold, so the fields are copied
    // under the same lock that SetEventStatus writes under.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CPBEMEventInfo info;
    info.m_strGameName = e.m_strGameName;
    info.m_iEventId = e.m_iEventId;
    info.m_iStatus = e.m_iStatus;
    info.m_bToServer = e.m_bToServer;
    info.m_iFromPlayer = e.m_iFromPlayer;
    info.m_iToPlayer = e.m_iToPlayer;
    info.m_Data = e.m_data;
    info.m_strFileName = e.m_strFileName;
    return info;
}

void CPBEMMessageManager::SetEventStatus(CPBEMGameEvent& event, int status) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    event.m_iStatus = status;
}

bool CPBEMMessageManager::IsEventProcessed(int eventId) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return IsExecutedLocked(eventId);
}

void CPBEMMessageManager::MarkEventProcessed(const CString& fileName, int eventId) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_executedFiles.push_back(fileName);
    m_executedIds.push_back(eventId);
}

bool CPBEMMessageManager::IsEventReceived(int32_t eventId) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return IsReceivedLocked(eventId);
}

bool CPBEMMessageManager::IsReceivedLocked(int32_t id) const {
    return std::any_of(m_received.begin(), m_received.end(), [id](const auto& e) { return e->m_iEventId == id; });
}

bool CPBEMMessageManager::IsExecutedLocked(int32_t id) const {
    return std::find(m_executedIds.begin(), m_executedIds.end(), id) != m_executedIds.end();
}

void CPBEMMessageManager::RaiseHighestEventId(const CString& key, int32_t eventId) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (CPBEMGameState* game = m_trackedGames.FindGame(key)) game->RaiseHighestEventId(eventId);
}

void CPBEMMessageManager::RemoveFromDownloadQueue(int32_t eventId) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = std::find_if(m_downloadQueue.begin(), m_downloadQueue.end(),
                           [eventId](const auto& e) { return e->m_iEventId == eventId; });
    if (it != m_downloadQueue.end()) m_downloadQueue.erase(it);
}

CPBEMMessageManager::Counters CPBEMMessageManager::GetCounters() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_counters;
}

bool CPBEMMessageManager::GetTrackedGame(const CString& key, CPBEMGameState& out) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const CPBEMGameState* game = m_trackedGames.FindGame(key);
    if (!game) return false;
    // Fills four fields and leaves the rest of out as the caller had them.
    out.m_strKey = game->m_strKey;
    out.m_strPassword = game->m_strPassword;
    out.m_iLastTurn = game->m_iLastTurn;
    out.m_iHighestEventId = game->m_iHighestEventId;
    return true;
}

bool CPBEMMessageManager::IsRequestRunning() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Stays true after the transfer has ended until its reply is parsed, so a caller that sees
    // false after a check finds the queue already filled.
    return m_pRequest != nullptr;
}

bool CPBEMMessageManager::IsUploadRunning() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // False during the pause between uploads, even with events still queued.
    return m_pCurrentUpload != nullptr;
}

std::vector<int32_t> CPBEMMessageManager::GetDownloadQueue() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<int32_t> ids;
    for (const auto& e : m_downloadQueue) ids.push_back(e->m_iEventId);
    return ids;
}

std::vector<std::pair<CString, bool>> CPBEMMessageManager::GetUploadQueue() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<std::pair<CString, bool>> out;
    for (const auto& e : m_uploadQueue) out.emplace_back(e->m_strLocalEventId, e->m_bFailed);
    return out;
}
