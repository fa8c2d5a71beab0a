// Saved games: the host form (settings, server world, the local people's
// worlds) and the play-by-email client form, their header readers, and the
// autosave rotation, turn copies and play-by-email backups around a save.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "ai/AIGame.h"
#include "ai/AIPlayerManager.h"
#include "app/CommonState.h"
#include "app/ShellUtilities.h"
#include "app/VrelApp.h"
#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/HeaderInformationForGame.h"
#include "core/IntList.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "core/ProfileData.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"
#include "net/PBEMMessageManager.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "rules/Unitset.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/WorldDescServer.h"
#include "world/GameHeaderSettings.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

// The first int32 of a save tells its form. LoadGame takes the host form alone; LoadGame_Client
// and ReadGameFileHeader take both and choose the preamble to read by it.
constexpr int32_t kHostGameMagic = 0x1DBA0F68;
constexpr int32_t kClientGameMagic = 0x43697E74;
constexpr int kSaveVersion = 2;
// FinishSaveBytes overwrites exactly this many bytes in place, so the text from
// GetFixedChecksumText has to be this long both as placeholder and as final value; otherwise the
// patch would spill into the content or leave old characters behind.
constexpr int kChecksumLength = 80;
// The header readers load with this limit so that looking at a save does not pull in its worlds.
// Whatever they read has to lie within it: a header that grows past it overruns the stream, and
// the file is refused.
constexpr unsigned kSavesHeaderReadLimit = 30000;


CString ApplicationVersionText() {
    // The running application's version comes first; without an application object the compiled-in
    // numbers are used, so a save can be written either way.
    if (g_pApp) return g_pApp->m_Version.ToString();
    CString text;
    text.Format(L"%d.%d.%d", kVersionMajor, kVersionMinor, kVersionBuild);
    return text;
}

// Version, application version (version 2 on) and integrity text of a host-form file.
void SkipHostPreamble(CByteStream& stream) {
    // Expects the stream just behind the magic and leaves it at the header. The strings are read
    // merely to move past them: a version 1 file has one, a version 2 file two.
    const int version = stream.GetInt32();
    if (version >= 2) (void)stream.GetStringA();
    (void)stream.GetStringA();
}

// The first int32 of the file, or 0 when it cannot be read.
int32_t PeekFileMagic(const CString& path) {
    std::string bytes;
    // Asks for four bytes, not the whole save. The 0 returned on failure matches neither magic, so
    // the callers' comparisons turn away an absent or short file without a test of their own.
    if (!qel::ReadFileBytes(path, bytes, 4) || bytes.size() < 4) return 0;
    int32_t magic = 0;
    std::memcpy(&magic, bytes.data(), 4);
    return magic;
}

bool RenameFile(const CString& from, const CString& to) {
    return std::rename(qel::NativePath(from).c_str(), qel::NativePath(to).c_str()) == 0;
}

// A multiplayer game's turn copies beside its save: the previous turn's and
// this one's are kept, every other is deleted; this turn's copy is made once.
void WriteTurnCopy(const CString& folder, const CString& saveName, const CString& path, int serverTurn) {
    // Runs after the save itself is on disk, since it copies that file. For turn 12, "-Turn11" and
    // "-Turn12" stay and "-Turn10" goes; so does a "-Turn13" left over from before an earlier turn
    // was loaded.
    CString previous, current;
    previous.Format(L"%s-Turn%d", path, serverTurn - 1);
    current.Format(L"%s-Turn%d", path, serverTurn);
    const CString previousName = CBCString::FileNameFromPath(previous);
    const CString currentName = CBCString::FileNameFromPath(current);
    bool haveCurrent = false;
    for (const CString& name : qel::ListFolder(folder, saveName + L"-Turn*")) {
        if (name == previousName) continue;
        if (name == currentName) {
            // A second save in the same turn finds the copy here and leaves it alone, so the copy
            // shows the game as first saved in that turn.
            haveCurrent = true;
            continue;
        }
        qel::DeleteFile(folder + name);
    }
    if (!haveCurrent) {
        // The error code overload keeps a failed copy from throwing: the save is already written,
        // and the copy is an extra.
        std::error_code ec;
        std::filesystem::copy_file(qel::NativePath(path), qel::NativePath(current),
                                   std::filesystem::copy_options::skip_existing, ec);
    }
}

// The name is appended directly to the saved games folder, so one with a separator, or a dot name,
// could lead out of it. An empty name would give the folder itself.
bool IsSafeSaveName(const CString& name) {
    return !name.IsEmpty() && name.Find(L'/') < 0 && name.Find(L'\\') < 0 && name != L"." && name != L"..";
}

// The byte length of the last game written: the next one reserves room for
// it at once, since the stream grows in small steps (copying all it holds).
std::atomic<int> g_iLastSaveBytes{0};

// Writes an autosave's bytes to disk off the thread that made them, one at a
// time: a new write (or a read of the folder) first waits for the last. The
// written stream's block is kept for the next save, which so touches no new
// memory.
class CSaveWriter {
public:
    ~CSaveWriter() {
        {
            // Waits for the write in hand before asking the thread to stop, so a save already
            // handed over still reaches the disk when the program ends. The flag is set under the
            // mutex so that Run cannot miss it between its test and its sleep.
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Done.wait(lock, [this] { return !m_bBusy; });
            m_bStop = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable()) m_Thread.join();
    }
    void Start(std::function<void(CByteStream&)> write, CByteStream&& stream) {
        // Blocks while an earlier write is in hand, then moves the job and its bytes in and
        // returns before they are written. The busy flag is set under the same lock as the job, so
        // the worker never sees one without the other.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return !m_bBusy; });
        // One thread for every write: starting one per save cost the turn
        // server's thread more than a small save's writing.
        if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
        m_Write = std::move(write);
        m_Bytes = std::move(stream);
        m_bBusy = true;
        // Unlocking first lets the woken thread take the mutex at once instead of waking just to
        // wait for it.
        lock.unlock();
        m_Wake.notify_one();
    }
    void Wait() {
        // Not to be called from inside a write function: the busy flag stays set until that
        // function returns, so the worker would wait for itself.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [this] { return !m_bBusy; });
    }
    // An empty stream, with the last written one's room when there is one.
    CByteStream TakeSpare() {
        // The spare has its own mutex, so taking it does not wait for a write. While the worker
        // still holds the block, or before the first write, the caller gets a plain empty stream.
        std::lock_guard<std::mutex> lock(m_SpareMutex);
        CByteStream stream = std::move(m_Spare);
        // A moved-from stream is put back into a known empty state, so a second call before the
        // next write finds a usable one.
        m_Spare = CByteStream();
        return stream;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            m_Wake.wait(lock, [this] { return m_bBusy || m_bStop; });
            // Busy is tested rather than stop, so a job handed over is done first and the thread
            // ends once none is left.
            if (!m_bBusy) return;
            std::function<void(CByteStream&)> write = std::move(m_Write);
            CByteStream bytes = std::move(m_Bytes);
            // The mutex is free during the slow work, so Start and Wait can get in and sleep on
            // m_Done. The busy flag, still set, is what keeps a second job from replacing this
            // one.
            lock.unlock();
            write(bytes);
            bytes.SetLength(0);
            bytes.SetPosition(0);
            {
                // The block goes back before the busy flag is cleared. SaveGame waits for the
                // writer and then takes the spare, so in this order it finds the room of the write
                // it waited for.
                std::lock_guard<std::mutex> spare(m_SpareMutex);
                m_Spare = std::move(bytes);
            }
            lock.lock();
            m_bBusy = false;
            m_Done.notify_all();
        }
    }
    std::mutex m_Mutex;
    std::condition_variable m_Wake;  // a write was handed over, or the end
    std::condition_variable m_Done;  // the write in hand is done
    bool m_bBusy = false;            // a write is handed over and not done
    bool m_bStop = false;
    std::function<void(CByteStream&)> m_Write;
    CByteStream m_Bytes;
    std::thread m_Thread;
    std::mutex m_SpareMutex;
    CByteStream m_Spare;
};

CSaveWriter& SaveWriter() {
    // Made on first use and destroyed at program exit, where its destructor finishes the last
    // write. Waiting on it before any save costs no thread, as Start creates that.
    static CSaveWriter writer;
    return writer;
}

}  // namespace

void CCommonState::WaitForSaveWrites() { SaveWriter().Wait(); }

namespace {

// The writer's process id of "<name>.tmp<pid>_<n>", or 0 when the name is not of that form.
pid_t TemporaryFileWriter(const std::string& name) {
    // The last ".tmp" counts, so a save whose own name contains one is still split correctly.
    // "A.game.tmp412_3" leaves "412_3", with the bar at 3 and process id 412. A name with nothing
    // before ".tmp" is refused.
    const size_t at = name.rfind(".tmp");
    if (at == std::string::npos || at == 0) return 0;
    const std::string rest = name.substr(at + 4);
    const size_t bar = rest.find('_');
    if (bar == 0 || bar == std::string::npos || bar + 1 == rest.size()) return 0;
    // Only the first underscore is exempt, so a second one, a sign or a trailing letter makes the
    // name foreign, and the file is left alone.
    for (size_t i = 0; i < rest.size(); ++i)
        if (i != bar && !std::isdigit(static_cast<unsigned char>(rest[i]))) return 0;
    long pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + bar, pid);
    // An id too large for the type is refused, not cut down to some other process's. Zero and
    // negatives must not get through either: kill takes them as process groups.
    if (error != std::errc() || end != rest.data() + bar || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return 0;
    return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and just tests whether the process exists. EPERM means it exists but
// belongs to another user, so it counts as running. The test for our own id comes first and keeps
// files this run is writing.
bool IsProcessRunning(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

int RemoveStaleTemporaryFiles(const CString& folder) {
    int removed = 0;
    for (const CString& name : qel::ListFolder(folder, L"*.tmp*_*")) {
        const pid_t writer = TemporaryFileWriter(qel::WideToUtf8(name.Str()));
        // A file goes when its name has our form and its writer is gone. If the system has given
        // the id to a new process, the file stays until a later sweep finds that id free.
        if (writer == 0 || IsProcessRunning(writer)) continue;
        if (qel::DeleteFile(qel::JoinPath(folder, name))) ++removed;
    }
    return removed;
}

int RemoveStaleTemporaryFiles() {
    // The user data folder is swept by itself, besides the folders below; the result is the sum of
    // files actually deleted over all of them.
    int removed = RemoveStaleTemporaryFiles(qel::GetUserDataFolder());
    // Every folder the program writes whole files into.
    for (const CString& folder : {GetSavedGamesFolder(), GetMapsAndScenariosFolder(), GetUnitsetsFolder(),
                                  GetPBEMFolder(), GetCacheFolder()})
        removed += RemoveStaleTemporaryFiles(folder);
    return removed;
}

bool CCommonState::SaveGame(const CString& requestedName, bool autosave) {
    // Nothing has been held or shown yet, so this refusal needs no undoing. Every return further
    // down has to give back the hold, the label or progress display and, for an autosave, the
    // suspension.
    if (!IsSafeSaveName(requestedName) || !m_pWorldBuildDesc) return false;
    // The rotation below and the write replace files a last write may still hold.
    WaitForSaveWrites();
    CAIPlayerManager& manager = GetAIPlayerManager();
    // Set before the idle wait below, so players that come to rest stay there while the worlds are
    // read. It is released by giveUp, at the end of this method, or by the save thread when the
    // server world is written there.
    manager.SetSaveHold(true);
    CWorldBuildDesc& settings = *m_pWorldBuildDesc;
    const CString folder = GetSavedGamesFolder();
    // A scenario's autosave (the tutorial's too) keeps apart from the
    // player's own game's, which it would otherwise replace, and is not the
    // game Load Last Game continues.
    const bool scenarioAutosave = autosave && settings.m_iMapKind == 2 && requestedName == kAutosaveName;
    const CString saveName = scenarioAutosave ? CString(kScenarioAutosaveName) : requestedName;
    const CString path = folder + saveName;

    if (autosave && !scenarioAutosave && m_UI.HasGameScreen() && m_UI.IsAutosaveTwice() &&
        qel::FileExists(folder + kAutosaveName)) {
        // The older autosave is removed, then the last one takes its name, so the write that
        // follows creates the autosave afresh and two turns remain on disk.
        qel::DeleteFile(folder + L"Autosave2.game");
        RenameFile(folder + kAutosaveName, folder + L"Autosave2.game");
    }
    if (settings.IsPBEMGame())
        SetProfileDataValue(GetProfileDataPath(), L"LastPBEMGame", saveName);
    else if (GetNumberOfHumanPlayers() == 1 && !scenarioAutosave)
        SetProfileDataValue(GetProfileDataPath(), L"LastSinglePlayerGame", saveName);

    // The first local player's world stands for the game in the header; a host without local
    // players uses the server world. With neither it is null, the turn is saved as 0 and the
    // header gets no map preview.
    CWorldDesc* reference = m_PlayerWorlds.empty() ? static_cast<CWorldDesc*>(m_pServerWorld)
                                                   : static_cast<CWorldDesc*>(m_PlayerWorlds.front().get());
    const bool showLabel = autosave && m_UI.HasGameScreen() && reference && reference->GetCurrentTurn() > 1;
    auto progress = [&](int position) {
        if (!autosave)
            m_UI.SetProgressPosition(position);
        else if (m_UI.HasGameScreen())
            m_UI.SetAutosaveProgress(position);
    };
    if (showLabel) m_UI.ShowAutosaveLabel(true);
    if (!autosave) {
        CString caption;
        caption.Format(GetLanguageText(125, L"Saving Game (%s)"), saveName);
        m_UI.BeginProgress(caption);
        m_UI.SetProgressPosition(0);
        m_UI.RepaintNow();
    }
    // The computer players rest under the save's hold before anything is
    // written; a thread that does not come to rest in time costs this save,
    // not the game (the waiting thread may be the one it needs).
    auto giveUp = [&] {
        // Shared by both idle waits. Up to either of them the game has gone into memory alone, so
        // giving up leaves no half-written file.
        DebugLog(FormatString(L"CCommonState::SaveGame() - Skipped (%s): the computer players did not pause",
                              saveName));
        if (showLabel) m_UI.ShowAutosaveLabel(false);
        if (!autosave) {
            m_UI.EndProgress();
            m_UI.ShowMessage(L"Error: Save failed.  The computer players did not pause in time.");
        }
        manager.SetSaveHold(false);
        if (autosave) manager.SetSuspended(false);
        return false;
    };
    if (!manager.WaitUntilIdle()) return giveUp();

    CByteStream stream = SaveWriter().TakeSpare();
    const int lastBytes = g_iLastSaveBytes;
    // At least 8 MB, or the last size plus a quarter if that is more: after a save of 40,000,000
    // bytes 50,000,000 are reserved, after one of 4 MB still 8 MB.
    stream.Reserve(std::max(8 << 20, lastBytes + lastBytes / 4));
    if (!autosave) m_strCurrentFilePath = path;
    stream.WriteInt32(kHostGameMagic);
    stream.WriteInt32(kSaveVersion);
    stream.WriteAnsiString(ApplicationVersionText());
    // The checksum cannot be known yet, so the text for an empty string holds its place.
    // FinishSaveBytes patches it at this position and computes it from contentStart on, so it does
    // not cover itself.
    const int checksumAt = stream.GetPosition();
    stream.WriteStringA(CBCString::GetFixedChecksumText(std::string()));
    const int contentStart = stream.GetPosition();

    CHeaderInformationForGame header;
    const int turn = reference ? reference->GetCurrentTurn() : 0;
    // The settings get the turn before the header is filled and before they are serialized, so
    // both parts of the file agree on it.
    settings.m_iGameTurn = turn;
    FillGameHeaderFromSettings(header, settings);
    header.m_iCurrentTurn = turn;
    header.m_bHosted = m_pServerWorld != nullptr;
    header.m_strTitle = CBCString::TextBefore(saveName, L".game");
    header.m_strFileName = saveName;
    header.SetVersion(GetDateTimeStamp());
    header.m_strFileUID = settings.m_strGameId;
    if (!m_PlayerWorlds.empty()) {
        CWorldDescPlayer& first = *m_PlayerWorlds.front();
        const CPlayer* player = GetPlayer(first.GetOwnPlayer());
        header.m_bLocalPlayerOut = player && player->IsEliminatedOrResigned();
        header.m_bWorldGameState = first.IsGameOver();
        header.m_iLocalPlayerNumber = first.GetOwnPlayer();
        if (player) header.SetPlayerName(player->m_strName);
    } else if (m_pServerWorld) {
        header.m_bWorldGameState = m_pServerWorld->IsGameOver();
    }
    if (reference) {
        int w = 0, h = 0;
        CString cells;
        reference->BuildMapPreviewText(240, 100, w, h, cells);
        // The header takes the preview if the text has one character for each cell; any other
        // length would not fit the width and height stored with it.
        if (cells.GetLength() == w * h) header.SetMapPreview(w, h, qel::WideToUtf8(cells));
    }
    header.Write(stream);
    progress(20);

    settings.Serialize(stream);

    // The player worlds are small and the interface thread's own: written
    // now, joined after the server world's bytes.
    const bool beside = autosave && s_bSerializesAutosavesBeside && m_pServerWorld && !settings.IsPBEMGame();
    // The file order is fixed: server world first, then the count and the local worlds. When the
    // server world is left to the save thread, the later part goes into a stream of its own and is
    // appended there.
    if (!beside) {
        WriteServerWorld(stream);
        progress(50);
    }
    CByteStream players;
    CByteStream& humanStream = beside ? players : stream;
    int humanWorlds = 0;
    // The count is written ahead of the worlds, so it has to use the same test as the loop below;
    // otherwise the loader would read too many or too few.
    for (const auto& w : m_PlayerWorlds) humanWorlds += IsHuman(w->GetOwnPlayer());
    humanStream.WriteInt32(humanWorlds);
    if (!manager.WaitUntilIdle()) return giveUp();
    int i = 0;
    for (const auto& w : m_PlayerWorlds) {
        if (!IsHuman(w->GetOwnPlayer())) continue;
        ++i;
        humanStream.WriteInt32(w->GetOwnPlayer());
        // Moves from 50 to 90 over the worlds: two of them give 70 and 90. The count cannot be
        // zero inside the loop, and the max keeps the division valid regardless.
        if (!beside) progress(50 + 40 * i / std::max(humanWorlds, 1));
        std::lock_guard<qel::RecursiveMutex> lock(w->GetMutex());
        w->Serialize(humanStream);
    }

    const bool multiplayer = GetNumberOfHumanPlayers() > 1;
    const bool playByEmail = settings.IsPBEMGame();
    const int serverTurn = m_pServerWorld ? m_pServerWorld->GetCurrentTurn() : 0;
    // The write function may run after this method has returned, so it takes the names and flags
    // as copies. The interface is the exception: it is reached by reference and has to outlive the
    // write.
    ICommonStateUI& ui = m_UI;
    // The file work after the game is in memory: it reads nothing of the game.
    auto write = [&ui, path, folder, saveName, multiplayer, playByEmail, serverTurn](CByteStream& bytes) {
        if (multiplayer && playByEmail) {
            CString backup;
            backup.Format(L"%s-Backup", path);
            // The former backup goes first, then the current save takes its name, so the file of
            // the previous save stays beside the new one.
            qel::DeleteFile(backup);
            if (qel::FileExists(path)) RenameFile(path, backup);
        }
        // Written through a temporary file: a failed write keeps the old save.
        if (!bytes.SaveToFile(path)) {
            CString text;
            text.Format(GetLanguageText(129, L"Error: Save failed.  Could not write to %s"), qel::DisplayPath(path));
            ui.ShowMessage(text);
            return false;
        }
        if (multiplayer && !playByEmail) WriteTurnCopy(folder, saveName, path, serverTurn);
        return true;
    };
    if (beside) {
        // The server world (most of the bytes) is written on the save thread
        // while the screen goes on drawing: the computer players stay held
        // and the turn server waits for this turn's orders, so nothing
        // changes it; anything that would waits for its lock.
        SaveWriter().Start(
            [this, &manager, &ui, showLabel, checksumAt, contentStart, write,
             players = std::make_shared<CByteStream>(std::move(players))](CByteStream& bytes) {
                // Same order as in the file: the server world goes behind the settings, then the
                // finished player part, and the checksum last, as it has to cover both. The player
                // part is held by a shared pointer because std::function needs a closure it can
                // copy.
                WriteServerWorld(bytes);
                bytes.WriteRaw(players->GetData(), players->GetLength());
                FinishSaveBytes(bytes, checksumAt, contentStart);
                (void)write(bytes);
                // These three steps belong to the end of the save and run here, after the write,
                // because this method returned long before. Releasing the hold earlier would let
                // the computer players change the server world while it is read.
                if (showLabel) ui.ShowAutosaveLabel(false);
                manager.SetSaveHold(false);
                manager.SetSuspended(false);
            },
            std::move(stream));
        // True here means the save was handed over. A write that fails later is reported through
        // the interface, not through this result.
        return true;
    }
    FinishSaveBytes(stream, checksumAt, contentStart);
    // An autosave's file is written by the worker while the game goes on; a
    // play-by-email game's event files wait for their save below.
    bool written = true;
    // Here the bytes are complete, so the hold below can end while the worker writes. This
    // autosave also returns true on handing over; a player's save and a play-by-email save return
    // the result of the write itself.
    if (autosave && !playByEmail)
        SaveWriter().Start([write](CByteStream& bytes) { (void)write(bytes); }, std::move(stream));
    else
        written = write(stream);

    if (showLabel) m_UI.ShowAutosaveLabel(false);
    if (!autosave) m_UI.EndProgress();
    manager.SetSaveHold(false);
    if (settings.IsPBEMGame())
        if (CMessageManager* messages = GetMessageManager())
            if (auto* pbem = dynamic_cast<CPBEMMessageManager*>(messages->GetPBEMClient()))
                pbem->DeleteProcessedEventFiles();
    if (autosave) manager.SetSuspended(false);
    return written;
}

void CCommonState::WriteServerWorld(CByteStream& stream) {
    // The flag, 1 or 0, tells the loaders whether a world follows; they refuse other values. This
    // may run on the save thread, so the world's lock is taken around reading it.
    if (!m_pServerWorld) {
        stream.WriteInt32(0);
        return;
    }
    stream.WriteInt32(1);
    std::lock_guard<qel::RecursiveMutex> lock(m_pServerWorld->GetMutex());
    m_pServerWorld->Serialize(stream);
}

void CCommonState::FinishSaveBytes(CByteStream& stream, int checksumAt, int contentStart) {
    // Call this after the last content byte, as later bytes would not be covered. The end is noted
    // first because patching moves the position back into the preamble; it is then restored.
    const std::string checksum = CBCString::GetFixedChecksumText(stream.GetData(), contentStart, stream.GetLength());
    const int end = stream.GetLength();
    stream.SetPosition(checksumAt);
    stream.WriteRaw(checksum.data(), kChecksumLength);
    stream.SetPosition(end);
    // Whole megabytes, rounded down: 7,000,000 bytes give 6. The exact size kept below is what the
    // next save's reservation uses.
    g_nLastSaveGameSizeMB = stream.GetLength() >> 20;
    g_iLastSaveBytes = stream.GetLength();
}

bool CCommonState::SaveMultiplayerGame(const CString& title, int localPlayer, bool host, bool playByEmail) {
    CString name;
    // The name maker can refuse; then the title stands in the message, since there is no file name
    // to show. Otherwise this is a player's save, with progress shown and the file written before
    // it returns.
    if (!MakeMultiplayerSaveGameName(host, playByEmail, title, localPlayer, name)) {
        CString text;
        text.Format(GetLanguageText(129, L"Error: Save failed.  Could not write to %s"), title);
        m_UI.ShowMessage(text);
        return false;
    }
    return SaveGame(name, false);
}

bool CCommonState::FailLoad() {
    // For failures after the old game is gone: whatever was half loaded is cleared too, leaving no
    // game instead of part of one. The progress display closes before the message appears.
    Clear();
    m_UI.EndProgress();
    m_UI.ShowMessage(GetLanguageText(130, L"Error: Load failed."));
    return false;
}

bool CCommonState::LoadGame(const CString& saveName, bool startServer, const CWorldBuildDesc* setup) {
    if (saveName.IsEmpty()) return false;
    m_UI.BeginProgress(GetLanguageText(124, L"Loading Game"));
    const CString path = GetSavedGamesFolder() + saveName;
    WaitForSaveWrites();
    // A file that is not a readable game leaves the running game as it was.
    CHeaderInformationForGame peek;
    CByteStream stream;
    // Each test runs only if those before it passed, so a refused name is never opened. The header
    // is read once here as a trial, because past Clear there is no going back to the running game.
    if (!IsSafeSaveName(saveName) || PeekFileMagic(path) != kHostGameMagic || !ReadGameFileHeader(path, peek) ||
        !stream.LoadFromFile(path)) {
        m_UI.EndProgress();
        m_UI.ShowMessage(GetLanguageText(130, L"Error: Load failed."));
        return false;
    }
    Clear();
    auto fail = [this] { return FailLoad(); };
    // Past the magic already checked. From here the reads must mirror the order SaveGame writes:
    // preamble, header, settings, server flag and world, count, player worlds.
    stream.SetPosition(4);
    g_nLastSaveGameSizeMB = stream.GetLength() >> 20;
    g_iLastSaveBytes = stream.GetLength();
    SkipHostPreamble(stream);
    CHeaderInformationForGame header;
    header.m_strFileName = saveName;
    auto settings = std::make_unique<CWorldBuildDesc>();
    if (!header.Read(stream) || !settings->Deserialize(stream) || stream.HasOverrun()) return fail();
    m_strCurrentFilePath = path;
    if (setup) settings->CopyMessageTargetsFrom(*setup);
    for (const auto& p : settings->m_Players)
        if (!p->IsHuman()) {
            // A computer player saved without a message target gets a fresh id here; one that has
            // an id keeps it.
            if (p->m_iMessageTargetId == -1) p->m_iMessageTargetId = GenerateRandomId();
            p->m_iLastSubmittedTurn = 0;
        }
    CMessageTargetManager* targets = GetMessageTargetManager();
    // A set, so a target that serves several remote players is told once that the game is
    // starting.
    std::set<int> remote;
    for (const auto& p : settings->m_Players) {
        if (p->m_iKind == enumRemotePlayer) remote.insert(p->m_iMessageTargetId);
        if (p->m_iKind == enumLocalPlayer && targets) p->m_iMessageTargetId = targets->GetOwnId();
    }
    if (!remote.empty() && GetMessageManager()) {
        CIntList list;
        for (int id : remote) list.AddTail(id);
        GetMessageManager()->SendGameStarting(list);
    }

    CUnitset* unitset = SelectUnitset(settings->m_strUnitsetFileName, CString(), true);
    SetUnitset(unitset);
    LoadUnitsetImages();
    // The unitset chosen may not be the one the save names. The settings then take over its file
    // name and id, so a later save refers to the unitset in use.
    if (unitset && settings->m_strUnitsetTitle != unitset->GetFileUID()) {
        settings->m_strUnitsetFileName = unitset->GetFileName();
        settings->m_strUnitsetTitle = unitset->GetFileUID();
    }
    // The settings move into the common state here and the local pointer is empty afterwards; the
    // worlds below are built on m_pWorldBuildDesc.
    SetWorldBuildDesc(std::move(settings));
    m_UI.SetProgressPosition(20);

    const int32_t serverFlag = stream.GetInt32();
    if (serverFlag == 1) {
        CreateServerWorld(false);
        // Reading the world rebuilt its derived maps, node classes and regions.
        if (!m_pServerWorld->Deserialize(stream)) return fail();
    } else if (serverFlag != 0) {
        return fail();
    }
    m_UI.SetProgressPosition(50);

    const int32_t count = stream.GetInt32();
    // Checked before the loop, so a damaged count is refused instead of driving it. Zero is valid:
    // a host may have no local player.
    if (count < 0 || count > 10 || stream.HasOverrun()) return fail();
    for (int i = 0; i < count; ++i) {
        const int32_t number = stream.GetInt32();
        const CPlayer* player = GetPlayer(number);
        // A number must belong to a player in the settings and may appear once; a second world for
        // the same player fails the load.
        if (!player || GetPlayerWorld(number)) return fail();
        auto world = std::make_unique<CWorldDescPlayer>(m_pWorldBuildDesc.get(), number, !player->IsHuman());
        world->m_bFirstDisplay = true;
        // The reloaded world has had no update from this run's server yet.
        if (CWorldDescPlayerProxy* proxy = m_pServerWorld ? m_pServerWorld->GetPlayerProxy(number) : nullptr)
            proxy->m_iSecondInt = 0;
        if (!world->Deserialize(stream)) return fail();
        if (player->IsHuman()) world->SeekToTurnStart();
        m_PlayerWorlds.push_back(std::move(world));
    }
    // Computer players' worlds are accepted in the file and have to be read to reach what follows,
    // but they are not kept.
    std::erase_if(m_PlayerWorlds, [&](const auto& w) { return !IsHuman(w->GetOwnPlayer()); });

    ResetGameTargets();
    if (m_pServerWorld) CreateHostMessageTargets();
    CWorldDescPlayer* shown = FirstHumanPlayerWorld();
    CreatePBEMMessageTargets(shown);
    m_UI.SetProgressPosition(75);

    if (m_UI.HasGameScreen()) {
        LoadPlayerFlags();
        if (shown) m_UI.SetViewedWorld(shown->GetOwnPlayer());
    } else {
        // Without a game screen one is made, told whose world to show and then switched to; an
        // existing one just needs new flags and another world.
        m_UI.CreateGameScreen();
        m_UI.SetViewedWorld(shown ? shown->GetOwnPlayer() : 0);
        m_UI.SwitchToGameScreen();
    }
    if (setup && m_pServerWorld)
        for (const auto& p : setup->m_Players) {
            // Picks remote players whose last submitted turn is not the setup's: at setup turn 12
            // a player at 11 is sent the last update again, while one at 12 or at 0 is passed
            // over.
            if (p->m_iKind != enumRemotePlayer || p->m_iLastSubmittedTurn <= 0 ||
                p->m_iLastSubmittedTurn == setup->m_iGameTurn)
                continue;
            if (CServerToPlayerUpdate* update = m_pServerWorld->FindLastUpdate(p->m_iNumber))
                if (GetMessageManager()) GetMessageManager()->SendServerToPlayerUpdate(p->m_iMessageTargetId, *update);
        }
    m_UI.SetGameRunning(startServer);
    m_UI.SetProgressPosition(90);
    // The computer players' thread runs before the turn begins on screen; the players themselves
    // and the server thread follow after it. The server world is marked ready last, when
    // everything it works with has been started.
    if (startServer && m_pServerWorld) GetAIPlayerManager().StartThread();
    m_UI.BeginNewTurn();
    if (startServer && m_pServerWorld) {
        CreateAIPlayers();
        m_pServerWorld->StartThread();
        m_pServerWorld->ReleaseAIThread();
        m_pServerWorld->m_bReady = true;
    }
    m_UI.EndProgress();
    return true;
}

bool CCommonState::LoadGame_Client(const CString& saveName, const std::vector<CPlayerTargetMatch>* connections) {
    m_UI.BeginProgress(GetLanguageText(124, L"Loading Game"));
    const CString path = GetSavedGamesFolder() + saveName + L".game";
    // Unlike LoadGame this clears first, so a failed load here leaves no running game. The name
    // comes without its extension, which is added above.
    Clear();
    WaitForSaveWrites();
    auto fail = [this] { return FailLoad(); };
    const int32_t magic = IsSafeSaveName(saveName) ? PeekFileMagic(path) : 0;
    CByteStream stream;
    if ((magic != kClientGameMagic && magic != kHostGameMagic) || !stream.LoadFromFile(path)) return fail();
    stream.SetPosition(4);
    if (magic == kClientGameMagic) {
        (void)stream.GetInt32();
        (void)stream.GetStringA();
    } else {
        SkipHostPreamble(stream);
    }
    CHeaderInformationForGame header;
    auto settings = std::make_unique<CWorldBuildDesc>();
    if (!header.Read(stream) || !settings->Deserialize(stream) || stream.HasOverrun()) return fail();
    m_strCurrentFilePath = path;
    SetUnitset(SelectUnitset(settings->m_strUnitsetFileName, CString(), true));
    // Connections apply to the host form and are put into the settings before the message targets
    // are built from them. A match for a player the game does not have is skipped.
    if (magic == kHostGameMagic && connections)
        for (const CPlayerTargetMatch& match : *connections)
            if (CPlayer* p = settings->FindPlayer(match.m_iPlayer)) {
                p->m_strMessageTargetName = match.m_strTargetName;
                p->m_iMessageTargetId = match.m_iTargetId;
            }
    SetWorldBuildDesc(std::move(settings));
    ResetGameTargets();

    if (magic == kClientGameMagic) {
        const int32_t number = stream.GetInt32();
        if (!GetPlayer(number)) return fail();
        // The client form stores no world, just the player's number and the server's last update.
        // An empty world is made and the update applied to it once the screen exists.
        m_PlayerWorlds.push_back(std::make_unique<CWorldDescPlayer>(m_pWorldBuildDesc.get(), number, false));
        CWorldDescPlayer* world = m_PlayerWorlds.back().get();
        world->m_bFirstDisplay = true;
        CreatePBEMMessageTargets(world);
        CServerToPlayerUpdate update;
        if (!update.Read(stream) || stream.HasOverrun()) return fail();
        m_UI.CreateGameScreen();
        m_UI.SetViewedWorld(number);
        m_UI.SwitchToGameScreen();
        world->ServerToPlayerUpdate(update);
    } else {
        m_UI.SetProgressPosition(20);
        // A client's own save holds no server world; a host's is read past.
        const int32_t serverFlag = stream.GetInt32();
        if (serverFlag == 1) {
            // SaveGame puts no length ahead of the server world, so reading it into a temporary is
            // how the stream gets to the player worlds. The temporary is gone at the end of this
            // block.
            CWorldDescServer skipped(m_pWorldBuildDesc.get());
            if (!skipped.Deserialize(stream)) return fail();
        } else if (serverFlag != 0) {
            return fail();
        }
        const int32_t count = stream.GetInt32();
        if (count < 0 || count > 10 || stream.HasOverrun()) return fail();
        for (int i = 0; i < count; ++i) {
            const int32_t number = stream.GetInt32();
            if (!GetPlayer(number) || GetPlayerWorld(number)) return fail();
            auto world = std::make_unique<CWorldDescPlayer>(m_pWorldBuildDesc.get(), number, false);
            world->m_bFirstDisplay = true;
            if (!world->Deserialize(stream)) return fail();
            world->SeekToTurnStart();
            m_PlayerWorlds.push_back(std::move(world));
        }
        m_UI.SetProgressPosition(75);
        CWorldDescPlayer* shown = FirstHumanPlayerWorld();
        m_UI.CreateGameScreen();
        if (shown) m_UI.SetViewedWorld(shown->GetOwnPlayer());
        CreatePBEMMessageTargets(shown);
        m_UI.SwitchToGameScreen();
    }
    m_UI.BeginNewTurn();
    m_UI.EndProgress();
    return true;
}

bool CCommonState::ReadGameFileHeader(const CString& path, CHeaderInformationForGame& header) {
    // The writer may be replacing or renaming saves, so a reader waits until the folder is
    // settled. On failure the header may already be partly filled and should not be used.
    WaitForSaveWrites();
    CByteStream stream;
    if (!stream.LoadFromFile(path, kSavesHeaderReadLimit) || stream.GetLength() < 4) return false;
    const int32_t magic = stream.GetInt32();
    if (magic == kClientGameMagic) {
        (void)stream.GetInt32();
        (void)stream.GetStringA();
    } else if (magic == kHostGameMagic) {
        SkipHostPreamble(stream);
    } else {
        return false;
    }
    header.m_strFileName = CBCString::FileNameFromPath(path);
    return header.Read(stream) && !stream.HasOverrun();
}

bool CCommonState::ReadHostGameHeader(const CString& path, CHeaderInformationForGame* header,
                                      CWorldBuildDesc* settings) {
    WaitForSaveWrites();
    CByteStream stream;
    if (!stream.LoadFromFile(path, kSavesHeaderReadLimit) || stream.GetLength() < 4) return false;
    if (stream.GetInt32() != kHostGameMagic) return false;
    SkipHostPreamble(stream);
    CHeaderInformationForGame temporary;
    // Either output may be null. The header is read in any case, into a temporary if the caller
    // wants none, because the settings lie behind it in the file.
    CHeaderInformationForGame& target = header ? *header : temporary;
    target.m_strFileName = CBCString::FileNameFromPath(path);
    if (!target.Read(stream) || stream.HasOverrun()) return false;
    if (settings && !settings->Deserialize(stream)) return false;
    return true;
}
