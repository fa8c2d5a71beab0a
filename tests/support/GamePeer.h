// A real copy of the game driven from a test, for trials with two or more
// programs in one network game on 127.0.0.1.
//
// Each peer runs `Qel` as its own process with
//   - its own per-user folder (XDG_DATA_HOME = <folder>, so the program's
//     files are under <folder>/Qel) holding a "Profile.ini" written before the
//     start: [Network] bound to 127.0.0.1 on its own game port, discovery
//     pings aimed at another copy's port, [WebServer] at a stand-in;
//   - TZ, the locale (C.UTF-8) and the interface thread's seed pinned;
//   - a socket pair whose child end is named by QEL_TEST_CONTROL_FD.
// Start() returns once the main menu has been presented (QEL_READY_FD) and
// the control channel answers.
//
// The channel: the test writes one command a line; the program runs it on
// its interface thread (modal loops included) and answers "ok ..." or
// "error <why>"; a multi-line answer is "ok <n>" and n lines.
//   ping                         ok
//   find id <n> | find text <t>  ok <left> <top> <right> <bottom> <enabled 0|1>
//                                (the first shown window, topmost first;
//                                 desktop coordinates)
//   click id|text ..., rclick id|text ...   left or right click at its centre
//   clickat <x> <y>, rclickat <x> <y>
//   wheel <x> <y> <notches>      the mouse wheel there (positive: away from the user)
//   type <utf-8 text>            text input to the focused control
//   press <key>                  a key by its SDL name ("Return", "Tab", "A")
//   dump                         the shown windows and the "#" facts, as in
//                                programs/Qel/WidgetReport.h
//   tree                         every window (the test API's DumpTree)
//   screenshot <name>            <name>.png in QEL_SCREENSHOT_DIR
//   probe <x> <y>                ok <rrggbb> of the composed frame
//   game                         ok screen menu|game|other server 0|1
//                                players <n> kinds <k,...|-> shown <p> turn <t>
//   upload <count> <file>        the Share tab's upload dialog with the
//                                local document listed <count> times
//   quit                         closes the main window, asking nothing
//   close                        the window manager's close (the program asks first)
//   pid                          ok <process id>
//   detach                       ok; then the program stops listening
// Input is injected at the SDL entry (qel::gui::test), answered before it is
// handled: a click that opens a dialog does not hold up the channel. Waiting
// for a text is the test side's polling of "find".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel::test {

class ChildProcess;

struct GamePeerOptions {
    std::string program;                   // the Qel executable
    std::filesystem::path folder;          // its per-user folder (made when missing)
    std::string display;                   // DISPLAY; empty: the test's own
    unsigned seed = 1;
    std::string timeZone = "UTC";          // TZ
    std::string bindAddress = "127.0.0.1";     // its own loopback address
    unsigned short gamePort = 0;               // shared by the copies; 0: a free UDP port
    std::string discoveryHost = "127.0.0.1";   // the other copy's address
    unsigned short discoveryPort = 0;          // 0: the game port
    unsigned short facilitatorPort = 0;        // [Network] FacilitatorPort; 0: none written
    std::string webServer;                 // [WebServer] BaseAddress; empty: none written
    std::string screenshotDir;             // QEL_SCREENSHOT_DIR; empty: the test's own
    std::string profileExtra;              // more "Profile.ini" text, appended
    std::vector<std::string> environment;  // more "NAME=value" entries
    std::vector<int> inherit;              // more descriptors the program keeps open
};

struct PeerRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

struct PeerGame {
    std::string screen;      // "menu", "game" or "other"
    bool serverWorld = false;
    int players = 0;
    std::vector<int> kinds;  // EPlayerKind of players 1..n
    int shownPlayer = 0, turn = 0;
};

struct PeerReply {
    bool ok = false;
    std::string text;                // after "ok " or "error "
    std::vector<std::string> lines;  // a multi-line answer's lines
};

class GamePeer {
public:
    explicit GamePeer(GamePeerOptions options);
    ~GamePeer();
    GamePeer(const GamePeer&) = delete;
    GamePeer& operator=(const GamePeer&) = delete;

    // A UDP port on 127.0.0.1 free now (for the other copy's discovery).
    static unsigned short FreeUdpPort();

    // Writes the profile, starts the program, waits for its main menu.
    bool Start(std::chrono::seconds limit = std::chrono::seconds(180));
    bool Running();
    pid_t Pid() const;
    unsigned short GamePort() const { return m_options.gamePort; }
    const std::filesystem::path& Folder() const { return m_options.folder; }
    // The program's own per-user folder (<folder>/Qel).
    std::filesystem::path UserData() const { return m_options.folder / "Qel"; }

    // One command and its answer (not ok when the program does not answer
    // within the limit or has gone).
    PeerReply Send(const std::string& line, std::chrono::seconds limit = std::chrono::seconds(60));

    std::optional<PeerRect> Find(const std::string& text);
    std::optional<PeerRect> FindId(int id);
    bool Click(const std::string& text, int button = 1);
    bool ClickId(int id, int button = 1);
    bool ClickAt(int x, int y, int button = 1);
    bool Wheel(int x, int y, int notches);
    bool Type(const std::string& utf8);
    bool Press(const std::string& keyName);
    bool Screenshot(const std::string& name);
    std::string Dump();
    std::optional<PeerGame> Game();

    // Polls until a shown window has this text (true) or the time runs out.
    bool WaitForText(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60));
    // Polls the dump until it contains the piece.
    bool WaitForDump(const std::string& piece, std::chrono::seconds limit = std::chrono::seconds(60));

    // Asks it to close, then stops the process (SIGKILL when it lingers).
    void Stop();
    // Waits for the program to end by itself (true) or the time to run out.
    bool WaitForExit(std::chrono::seconds limit);

    // A copy another program starts (the messenger's Enter Game): `starter`
    // runs that program with the environment given (the control channel's
    // end is left open for it, and passes on to what it starts); then
    // WaitAdopted waits until a copy answers on the channel. The channel
    // lasts the starter's life: each copy it starts is taken by WaitAdopted.
    bool StartThrough(const std::function<bool(const std::vector<std::string>& environment)>& starter);
    bool WaitAdopted(std::chrono::seconds limit = std::chrono::seconds(180));

private:
    bool WriteProfile();
    std::optional<PeerRect> FindBy(const std::string& how);
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point until);

    GamePeerOptions m_options;
    std::unique_ptr<ChildProcess> m_process;
    pid_t m_adopted = -1;      // a copy another program started
    bool m_adopting = false;   // its start is awaited
    bool m_through = false;    // the channel is the starter's, kept for each copy it starts
    int m_control = -1;
    std::string m_buffer;
};

}  // namespace qel::test
