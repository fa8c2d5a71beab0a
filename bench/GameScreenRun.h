// The real game program on a game screen, for benches that watch it from
// outside: a new ten-player game (player 1 a local person, nine Elite
// computer players, 250 x 250 cells, seed 7) saved once by this process,
// then `Qel` started on a fresh per-user folder and driven over its control
// channel as a person would: Single Player, Load Game, the game, the tip
// closed. The program logs every presented frame on a pipe
// (QEL_FRAME_LOG_FD): its time, the turn, the turn state, the replay.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/CommonState.h"
#include "common/CommonStateTestKit.h"
#include "platform/TextCodec.h"
#include "server/WorldDescServer.h"
#include "support/GamePeer.h"
#include "world/Player.h"
#include "world/WorldDescPlayer.h"

namespace qel::bench {

namespace fs = std::filesystem;

inline double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One presented frame as the program logs it.
struct SLoggedFrame {
    double seconds;
    int32_t turn;
    int32_t turnState;
    int32_t replaying;
    int32_t held;  // a held picture: the screen between two steps of a change
};

// The reading end of the frame log, read on a thread of its own.
class CFrameLog {
public:
    CFrameLog() {
        if (::pipe2(m_fds, O_CLOEXEC) != 0) m_fds[0] = m_fds[1] = -1;
    }
    ~CFrameLog() {
        CloseWriteEnd();
        if (m_reader.joinable()) m_reader.join();
        if (m_fds[0] >= 0) ::close(m_fds[0]);
    }
    int WriteEnd() const { return m_fds[1]; }
    // Once the program holds the write end: this process lets go of its own,
    // so the reader ends with the program.
    void Start() {
        CloseWriteEnd();
        if (m_fds[0] < 0) return;
        m_reader = std::thread([this] {
            SLoggedFrame frame;
            size_t have = 0;
            for (;;) {
                const ssize_t n = ::read(m_fds[0], reinterpret_cast<char*>(&frame) + have, sizeof frame - have);
                if (n <= 0) return;
                have += static_cast<size_t>(n);
                if (have < sizeof frame) continue;
                have = 0;
                std::lock_guard lock(m_mutex);
                m_frames.push_back(frame);
            }
        });
    }
    std::vector<SLoggedFrame> Frames() const {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    SLoggedFrame Last() const {
        std::lock_guard lock(m_mutex);
        return m_frames.empty() ? SLoggedFrame{} : m_frames.back();
    }
    // Polls the log until the last frame satisfies the condition (true) or
    // the time runs out.
    bool WaitFor(const std::function<bool(const SLoggedFrame&)>& done, double seconds) const {
        const double end = SteadyNow() + seconds;
        while (SteadyNow() < end) {
            if (done(Last())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done(Last());
    }

private:
    void CloseWriteEnd() {
        if (m_fds[1] >= 0) ::close(m_fds[1]);
        m_fds[1] = -1;
    }
    int m_fds[2] = {-1, -1};
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<SLoggedFrame> m_frames;
};

// The new game saved as <savedGames>/<name>, as the game in progress leaves
// it once player 1's world has its first update; empty on success, else why
// not.
inline std::string SaveTenPlayerGame(const fs::path& savedGames, const std::wstring& name) {
    std::string error;
    {
        qel::test::CommonStateKit kit(true);
        std::vector<int> kinds(10, enumEliteAI);
        kinds[0] = enumLocalPlayer;
        if (!kit.NewGame(kit.Settings(kinds, 1000), 7)) return "the new game failed";
        kit.state.StopAIThread();
        kit.state.LoadPlayerFlags();
        CWorldDescPlayer* world = kit.state.GetPlayerWorld(1);
        CWorldDescServer* server = kit.state.GetServerWorld();
        if (!world || !server) return "the new game has no world of player 1";
        qel::test::DeliverLastUpdate(*server, *world);
        if (!kit.state.SaveGame(CString(name.c_str()), false)) return "the save failed";
        kit.state.WaitForSaveWrites();
        std::error_code ec;
        fs::create_directories(savedGames, ec);
        fs::copy_file(kit.Path("SavedGames", qel::WideToUtf8(name)), savedGames / name,
                      fs::copy_options::overwrite_existing, ec);
        if (ec) error = "cannot copy the save: " + ec.message();
    }
    return error;
}

// `Qel` on a fresh per-user folder under `folder`, logging its frames, with
// the ten-player game loaded from the menu and shown at its first turn.
class CGameScreenRun {
public:
    explicit CGameScreenRun(const fs::path& folder) : m_folder(folder) {}
    ~CGameScreenRun() {
        if (m_peer) m_peer->Stop();
        m_peer.reset();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // Empty on success, else what went wrong.
    std::string Start(const std::string& screenshotDir = std::string()) {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
        const std::wstring name = L"Paced Turns.game";
        if (std::string error = SaveTenPlayerGame(m_folder / "Qel" / "SavedGames", name); !error.empty())
            return error;
        qel::test::GamePeerOptions options;
        options.program = QEL_PROGRAM;
        options.folder = m_folder;
        options.seed = 7;
        options.screenshotDir = screenshotDir.empty() ? m_folder.string() : screenshotDir;
        // Every new turn would otherwise open the dialog of each city that
        // needs orders: a person answers those; the bench is after the wait.
        options.profileExtra = "[Preferences]\nCityNeedsOrdersAutoPopups=0\n";
        if (const char* xauth = std::getenv("XAUTHORITY")) options.environment.push_back(std::string("XAUTHORITY=") + xauth);
        options.environment.push_back("QEL_FRAME_LOG_FD=" + std::to_string(m_log.WriteEnd()));
        options.inherit.push_back(m_log.WriteEnd());
        m_peer = std::make_unique<qel::test::GamePeer>(options);
        const bool started = m_peer->Start();
        m_log.Start();
        if (!started) {
            std::ifstream err(m_folder / "stderr.txt");
            std::stringstream text;
            text << err.rdbuf();
            return "Qel did not show its main menu (no display?): " + text.str();
        }
        using namespace std::chrono_literals;
        if (!ClickWhenShown("Single Player") || !ClickWhenShown("Load Game")) return "no Load Game on the menu";
        // The list's first row: the only save there.
        if (!WaitForId(10000, 60s) || !m_peer->ClickId(10000)) return "Load Game listed no game";
        if (!ClickWhenShown("Load")) return "no Load button";
        if (!m_log.WaitFor([](const SLoggedFrame& f) { return f.turn >= 1 && f.turnState == 1; }, 300.0))
            return "the game did not reach its first turn";
        // The tip of the day comes once a run, over the game.
        if (m_peer->WaitForText("Tip of the Day", 20s)) m_peer->Click("Close");
        return std::string();
    }

    qel::test::GamePeer& Peer() { return *m_peer; }
    const CFrameLog& Log() const { return m_log; }

    bool ClickWhenShown(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
        return m_peer->WaitForText(text, limit) && m_peer->Click(text);
    }
    bool WaitForId(int id, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (m_peer->FindId(id)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    fs::path m_folder;
    CFrameLog m_log;
    std::unique_ptr<qel::test::GamePeer> m_peer;
};

}  // namespace qel::bench
