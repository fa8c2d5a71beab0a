// The real game program driven from outside as a user would: started with a
// fresh per-user folder and a seed, its state read from the report file it
// writes after each changed frame (QEL_WIDGET_REPORT), the pointer and keys
// moved with xdotool on its own display.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "programs/Qel/DesktopKit.h"

namespace qel_desktop {

// One shown window of the report.
struct ShownWindow {
    int depth = 0;
    std::string kind;  // the window class
    int id = 0;
    std::string text;  // a new line reads "\n" (two characters)
    std::string saying;  // a message box's text
    int left = 0, top = 0, right = 0, bottom = 0;
    bool disabled = false;
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

// A map object in view, at its point on the screen.
struct ShownObject {
    std::string kind;  // city, unit, group, airfield, resource
    int id = 0, owner = 0, x = 0, y = 0;
    bool selected = false;
    float sight = 0.0f;  // how far it sees (world units), for the shown player's own
    std::string name;
};

// A tile of the unit bar (a unit inside a city shows only there).
struct ShownTile {
    std::string kind;
    int id = 0, owner = 0, left = 0, top = 0, right = 0, bottom = 0;
    bool selected = false, builder = false;  // builder: it can build airfields
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

struct ProgramReport {
    std::vector<ShownWindow> windows;
    std::string screen;  // "menu", "game" or empty
    int turn = -1, turnState = -1, player = -1;
    int mapLeft = 0, mapTop = 0, mapRight = 0, mapBottom = 0;
    float zoom = 0.0f;  // the map's zoom as drawn (moving while it animates)
    int viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;  // the world's part in view
    int worldWidth = 0, worldHeight = 0;
    bool busy = false;
    int ownCities = -1;  // in the whole world
    int undrawnSightRows = -1;  // rows of the viewer's sight not yet drawn on the map
    int seaX = -1, seaY = -1;   // a world point of open sea
    int walk = 0;        // cities the new turn's walk has yet to open
    bool walkArmed = false;  // its timer will open the next one by itself
    bool cityDialogOpen = false;  // a city's dialog is open or on its way
    bool replaying = false;  // the last turn's replay runs
    long money = -1, iron = -1, oil = -1, food = -1;  // the shown player's stock
    int boxes = -1;          // message boxes the program has shown since it started
    int tutorialPage = -1;   // the tutorial's page while it runs
    std::string reportGood;  // the resources report open: its resource and its columns' totals
    double reportProduction = 0.0, reportConsumption = 0.0;
    double reportUnits = 0.0, reportSites = 0.0;  // of them, what the units use and the sites yield
    float researchInvested = -1;  // points put into the research under way
    std::string research;         // its name, empty when none
    std::vector<ShownObject> objects;
    std::vector<ShownTile> tiles;
    std::vector<std::string> mapLines;  // the text lines shown over the map
    std::map<int, int> relations;       // the shown player's relation to each other player
    // The shown player's mobiles' orders: each its type and target id.
    std::map<int, std::vector<std::pair<int, int>>> orders;
    std::string raw;

    // The first shown window with exactly this text (and class, when given).
    const ShownWindow* Find(const std::string& text, const std::string& kind = std::string()) const {
        for (const ShownWindow& w : windows)
            if (w.text == text && (kind.empty() || w.kind == kind)) return &w;
        return nullptr;
    }
    const ShownWindow* FindStarting(const std::string& prefix) const {
        for (const ShownWindow& w : windows)
            if (w.text.rfind(prefix, 0) == 0) return &w;
        return nullptr;
    }
    const ShownWindow* FindId(int id) const {
        for (const ShownWindow& w : windows)
            if (w.id == id) return &w;
        return nullptr;
    }
    const ShownWindow* FindSaying(const std::string& part) const {
        for (const ShownWindow& w : windows)
            if (w.saying.find(part) != std::string::npos) return &w;
        return nullptr;
    }
    const ShownTile* Tile(int id) const {
        for (const ShownTile& t : tiles)
            if (t.id == id) return &t;
        return nullptr;
    }
    // Whether the top-level window this window (the same kind, id, text and
    // place) lies in shows disabled with nothing else over the screen: the
    // moment after a dialog has gone, before its owner takes input again.
    bool Disabled(const ShownWindow& w) const {
        const ShownWindow* top = nullptr;
        for (size_t i = 0; i < windows.size() && !top; ++i) {
            const ShownWindow& at = windows[i];
            if (at.kind != w.kind || at.id != w.id || at.text != w.text || at.left != w.left || at.top != w.top ||
                at.right != w.right || at.bottom != w.bottom)
                continue;
            for (size_t t = i + 1; t-- > 0 && !top;)
                if (windows[t].depth == 0) top = &windows[t];
        }
        if (!top || !top->disabled) return false;
        for (const ShownWindow& other : windows)
            if (other.depth == 0 && &other != top && other.kind != "QelTooltip") return false;
        return true;
    }
    bool Selected(int id) const {
        for (const ShownObject& o : objects)
            if (o.id == id) return o.selected;
        return false;
    }
    // The screen point of a world point in view.
    std::pair<int, int> ScreenOf(float x, float y) const {
        const int vw = std::max(1, viewRight - viewLeft), vh = std::max(1, viewBottom - viewTop);
        return {mapLeft + static_cast<int>((x - viewLeft) * (mapRight - mapLeft) / vw),
                mapTop + static_cast<int>((y - viewTop) * (mapBottom - mapTop) / vh)};
    }
    std::vector<const ShownObject*> Objects(const std::string& kind, int owner) const {
        std::vector<const ShownObject*> found;
        for (const ShownObject& o : objects)
            if (o.kind == kind && o.owner == owner) found.push_back(&o);
        return found;
    }
    // The windows inside the one given (its descendants in the tree).
    std::vector<const ShownWindow*> Inside(const ShownWindow& parent) const {
        std::vector<const ShownWindow*> found;
        size_t i = static_cast<size_t>(&parent - windows.data()) + 1;
        for (; i < windows.size() && windows[i].depth > parent.depth; ++i) found.push_back(&windows[i]);
        return found;
    }

    static ProgramReport Parse(const std::string& text) {
        ProgramReport r;
        r.raw = text;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // The program's facts: "#" and a word ("#32770" is a window class).
            if (line.size() > 1 && line[0] == '#' && line[1] >= 'a' && line[1] <= 'z') {
                std::istringstream words(line.substr(1));
                std::string key;
                words >> key;
                if (key == "screen") words >> r.screen;
                else if (key == "turn") {
                    std::string w;
                    words >> r.turn >> w >> r.turnState >> w >> r.player;
                } else if (key == "map") {
                    char c;
                    std::string w;
                    words >> r.mapLeft >> c >> r.mapTop >> c >> r.mapRight >> c >> r.mapBottom >> w >> r.zoom;
                    if (words >> w && w == "view")
                        words >> r.viewLeft >> c >> r.viewTop >> c >> r.viewRight >> c >> r.viewBottom >> w >>
                            r.worldWidth >> c >> r.worldHeight;
                } else if (key == "busy") r.busy = true;
                else if (key == "replay") r.replaying = true;
                else if (key == "cities") words >> r.ownCities;
                else if (key == "undrawn") words >> r.undrawnSightRows;
                else if (key == "sea") {
                    char c;
                    words >> r.seaX >> c >> r.seaY;
                }
                else if (key == "walk") {
                    words >> r.walk;
                    for (std::string flag; words >> flag;) {
                        r.walkArmed = r.walkArmed || flag == "armed";
                        r.cityDialogOpen = r.cityDialogOpen || flag == "open";
                    }
                }
                else if (key == "stock") words >> r.money >> r.iron >> r.oil >> r.food;
                else if (key == "boxes") words >> r.boxes;
                else if (key == "tutorial") words >> r.tutorialPage;
                else if (key == "report") {
                    std::string label;
                    words >> r.reportGood >> r.reportProduction >> r.reportConsumption >> label >> r.reportUnits >>
                        label >> r.reportSites;
                }
                else if (key == "research") {
                    words >> r.researchInvested;
                    std::getline(words, r.research);
                    if (!r.research.empty() && r.research[0] == ' ') r.research.erase(0, 1);
                }
                else if (key == "object") {
                    ShownObject o;
                    std::string w;
                    char c;
                    words >> o.kind >> o.id >> w >> o.owner >> w >> o.x >> c >> o.y >> w;
                    if (w == "selected") {
                        o.selected = true;
                        words >> w;
                    }
                    if (w == "sight") words >> o.sight >> w;
                    std::getline(words, o.name);
                    if (!o.name.empty() && o.name[0] == ' ') o.name.erase(0, 1);
                    r.objects.push_back(o);
                } else if (key == "line") {
                    std::string text;
                    std::getline(words, text);
                    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
                    r.mapLines.push_back(text);
                } else if (key == "relation") {
                    int player = 0, state = 0;
                    words >> player >> state;
                    r.relations[player] = state;
                } else if (key == "orders") {
                    int id = 0;
                    words >> id;
                    for (std::string order; words >> order;)
                        r.orders[id].emplace_back(std::atoi(order.c_str()),
                                                  std::atoi(order.c_str() + order.find(':') + 1));
                } else if (key == "tile") {
                    // "#tile <kind> <id> owner <n> at l,t,r,b[ selected][ builder] name <name>"
                    ShownTile t;
                    std::string w;
                    char c;
                    words >> t.kind >> t.id >> w >> t.owner >> w >> t.left >> c >> t.top >> c >> t.right >> c >> t.bottom;
                    while (words >> w && w != "name") {
                        t.selected = t.selected || w == "selected";
                        t.builder = t.builder || w == "builder";
                    }
                    r.tiles.push_back(t);
                }
                continue;
            }
            // <indent>Class id N "text"[ saying "text"] [l,t,r,b][ disabled]
            ShownWindow w;
            const size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos) continue;
            w.depth = static_cast<int>(first / 2);
            const size_t idAt = line.find(" id ", first);
            const size_t open = line.find(" \"", idAt == std::string::npos ? first : idAt);
            const size_t box = line.rfind(" [");
            if (idAt == std::string::npos || open == std::string::npos || box == std::string::npos || box < open) continue;
            w.kind = line.substr(first, idAt - first);
            w.id = std::atoi(line.c_str() + idAt + 4);
            std::string texts = line.substr(open + 2, box - open - 3);  // inside the outer quotes
            const size_t saying = texts.find("\" saying \"");
            if (saying != std::string::npos) {
                w.saying = texts.substr(saying + 10);
                texts.resize(saying);
            }
            w.text = texts;
            if (std::sscanf(line.c_str() + box + 2, "%d,%d,%d,%d", &w.left, &w.top, &w.right, &w.bottom) != 4) continue;
            w.disabled = line.size() >= 9 && line.compare(line.size() - 9, 9, " disabled") == 0;
            r.windows.push_back(w);
        }
        return r;
    }
};

// The program on a desktop, from its start to its exit.
class QelProgram {
public:
    QelProgram(const Desktop& desktop, fs::path user) : m_desktop(desktop), m_user(std::move(user)) {}
    ~QelProgram() { Kill(); }
    QelProgram(const QelProgram&) = delete;
    QelProgram& operator=(const QelProgram&) = delete;

    // Starts it and waits for its main menu; `extra` is added to the environment.
    bool Start(unsigned seed, const std::vector<std::string>& extra = {}) {
        fs::create_directories(m_user);
        m_status = -1;  // a copy may start again on the same folder
        m_report = m_user / "shown.txt";
        int fds[2];
        if (::pipe(fds) != 0) return false;
        std::vector<std::string> env = BaseEnvironment();
        env.push_back("DISPLAY=" + m_desktop.Display());
        env.push_back("XDG_DATA_HOME=" + m_user.string());
        env.push_back("QEL_READY_FD=" + std::to_string(fds[1]));
        env.push_back("QEL_WIDGET_REPORT=" + m_report.string());
        env.push_back("QEL_SEED=" + std::to_string(seed));
        env.insert(env.end(), extra.begin(), extra.end());
        m_pid = Spawn({QEL_PROGRAM}, env);
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char byte = 0;
        const bool ready = m_pid > 0 && ::poll(&p, 1, 180000) == 1 && ::read(fds[0], &byte, 1) == 1;
        ::close(fds[0]);
        if (!ready) return false;
        const std::string id = m_desktop.Run("xdotool search --sync --onlyvisible --name '^Qel$'");
        m_window = id.substr(0, id.find('\n'));
        return !m_window.empty();
    }

#ifdef QEL_MESSENGER  // named only for the desktop tests, not for the start-up bench
    // Starts the tray program instead and waits for its first window. Its
    // frames are windows of their own: the report's places are the screen's.
    bool StartMessenger(const std::vector<std::string>& extra = {}) {
        fs::create_directories(m_user);
        m_report = m_user / "messenger_shown.txt";
        std::vector<std::string> env = BaseEnvironment();
        env.push_back("DISPLAY=" + m_desktop.Display());
        env.push_back("XDG_DATA_HOME=" + m_user.string());
        env.push_back("QEL_WIDGET_REPORT=" + m_report.string());
        env.insert(env.end(), extra.begin(), extra.end());
        m_pid = Spawn({QEL_MESSENGER}, env);
        m_window.clear();
        return m_pid > 0 && !WaitFor([](const ProgramReport& r) { return !r.windows.empty(); }).windows.empty();
    }
#endif

    // When End Turn was last pressed: the game ignores a press that follows
    // the last by less than 1.5 s.
    std::chrono::steady_clock::time_point& LastEndTurn() { return m_lastEndTurn; }

    pid_t Pid() const { return m_pid; }
    const std::string& Window() const { return m_window; }
    const fs::path& UserFolder() const { return m_user; }

    ProgramReport Read() const {
        std::ifstream in(m_report);
        std::stringstream text;
        text << in.rdbuf();
        // Polled ten times a second, mostly unchanged: parsed again only when it changed.
        if (m_lastRead.raw != text.view()) m_lastRead = ProgramReport::Parse(text.str());
        return m_lastRead;
    }

    // Polls the report until the condition holds or the time runs out; the
    // last report read either way.
    ProgramReport WaitFor(const std::function<bool(const ProgramReport&)>& done,
                          std::chrono::seconds limit = std::chrono::seconds(120)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        ProgramReport r = Read();
        while (!done(r) && std::chrono::steady_clock::now() < end && Running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            r = Read();
        }
        return r;
    }
    // Waits for a shown window with this text.
    const ShownWindow* WaitForText(const std::string& text, ProgramReport& r,
                                   std::chrono::seconds limit = std::chrono::seconds(120)) const {
        r = WaitFor([&](const ProgramReport& now) { return now.Find(text) != nullptr; }, limit);
        return r.Find(text);
    }

    bool Running() const { return m_pid > 0 && ::kill(m_pid, 0) == 0 && !Exited(); }

    // xdotool on the program's window: points are the report's (the window's client).
    void Xdo(const std::string& what) const {
        m_desktop.Run("xdotool " + what);
    }
    void MoveTo(int x, int y) const {
        const std::string where = m_window.empty() ? std::string() : "--window " + m_window + " ";
        // The location asked for after the move returns once the server has
        // made it. Not --sync: that waits for the pointer to leave where it
        // was, which a move to the same point never does (xdotool gives up
        // after 15 s).
        Xdo("mousemove " + where + std::to_string(x) + " " + std::to_string(y) + " getmouselocation");
    }
    void ClickAt(int x, int y, int button = 1, int repeat = 1) const {
        MoveTo(x, y);
        // A still pointer first, so the move and the press are two events.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Xdo("click --repeat " + std::to_string(repeat) + " --delay 80 " + std::to_string(button));
    }
    // Where the program's window (the report's origin) lies on the screen.
    std::pair<int, int> ScreenOrigin() const {
        const std::string info = m_desktop.Run("xwininfo -id " + m_window);
        int x = 0, y = 0;
        const size_t ax = info.find("Absolute upper-left X:"), ay = info.find("Absolute upper-left Y:");
        if (ax != std::string::npos) x = std::atoi(info.c_str() + ax + 22);
        if (ay != std::string::npos) y = std::atoi(info.c_str() + ay + 22);
        return {x, y};
    }
    // A click on a shown window, once it and its top-level window take
    // input: a dialog that has just gone may leave the window it was over
    // disabled for a moment.
    void Click(const ShownWindow& w, int button = 1) const {
        WaitFor([&](const ProgramReport& now) { return !now.Disabled(w); }, std::chrono::seconds(2));
        ClickAt(w.CentreX(), w.CentreY(), button);
    }
    void Key(const std::string& keys) const {
        // Without one window of its own the keys go where the focus is.
        Xdo((m_window.empty() ? std::string() : "windowactivate --sync " + m_window + " ") + "key --clearmodifiers " + keys);
    }
    void Type(const std::string& text) const { Xdo("type --delay 40 '" + text + "'"); }

    // The screen as a PNG in QEL_SCREENSHOT_DIR, once the frame shown has
    // settled; nothing, and no wait, without that folder.
    void Shot(const std::string& name) const {
        if (!std::getenv("QEL_SCREENSHOT_DIR")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_desktop.Screenshot(name);
    }

    // Waits for the exit; its status, or -1 when it still runs.
    int WaitForExit(std::chrono::seconds limit) {
        if (m_status != -1) return m_status;
        m_status = WaitExit(m_pid, limit);
        return m_status;
    }

private:
    bool Exited() const {
        int status = 0;
        if (m_status != -1) return true;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_status = status;
            return true;
        }
        return false;
    }
    void Kill() {
        if (m_pid <= 0 || m_status != -1) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

    const Desktop& m_desktop;
    fs::path m_user, m_report;
    pid_t m_pid = -1;
    mutable int m_status = -1;
    mutable ProgramReport m_lastRead;  // the report as last read
    std::string m_window;
    std::chrono::steady_clock::time_point m_lastEndTurn;
};

// What a trial finds on the screen: the main window is the top-level window
// titled "Qel" (else the largest); a dialog is any other top-level window whose text, or a text inside
// it, holds the part asked for.
inline const ShownWindow* MainWindow(const ProgramReport& r) {
    // By its title first: a dialog may be larger than the main window.
    for (const ShownWindow& w : r.windows)
        if (w.depth == 0 && w.text == "Qel") return &w;
    const ShownWindow* main = nullptr;
    for (const ShownWindow& w : r.windows)
        if (w.depth == 0 && (!main || (w.right - w.left) * (w.bottom - w.top) >
                                          (main->right - main->left) * (main->bottom - main->top)))
            main = &w;
    return main;
}

// The top-level window (not the main one) that shows this text or holds a
// window that does. A tooltip is no dialog: the one over a city names it
// before the city's dialog opens.
inline const ShownWindow* Dialog(const ProgramReport& r, const std::string& part) {
    const ShownWindow* main = MainWindow(r);
    for (const ShownWindow& w : r.windows) {
        if (w.depth != 0 || &w == main || w.kind == "QelTooltip") continue;
        if (w.text.find(part) != std::string::npos) return &w;
        for (const ShownWindow* inside : r.Inside(w))
            if (inside->text.find(part) != std::string::npos) return &w;
    }
    return nullptr;
}

// A shown window inside the given one with exactly this text (any text when
// empty) and this id (any id when negative).
inline const ShownWindow* Inside(const ProgramReport& r, const ShownWindow& parent, const std::string& text,
                                 int id = -1) {
    for (const ShownWindow* w : r.Inside(parent))
        if ((id < 0 || w->id == id) && (text.empty() || w->text == text)) return w;
    return nullptr;
}

// The research screen (the dialog with "View Technology Tree") and the
// technology tree over it (the other dialog over the game screen).
inline const ShownWindow* ResearchScreen(const ProgramReport& r) { return Dialog(r, "View Technology Tree"); }
inline const ShownWindow* TechnologyTree(const ProgramReport& r) {
    const ShownWindow* main = MainWindow(r);
    const ShownWindow* screen = ResearchScreen(r);
    for (const ShownWindow& w : r.windows)
        if (w.depth == 0 && &w != main && &w != screen && w.kind == "#32770") return &w;
    return nullptr;
}
// The tree's roots in view: its first column of technology buttons, above
// the tree's foot (the tree scrolls inside the dialog, above its buttons).
inline std::vector<ShownWindow> TechnologyTreeRoots(const ProgramReport& r, const ShownWindow& tree) {
    int firstColumn = 1 << 30;
    for (const ShownWindow* w : r.Inside(tree))
        if (w->id >= 10000 && w->id < 20000 && !w->disabled) firstColumn = std::min(firstColumn, w->left);
    std::vector<ShownWindow> roots;
    for (const ShownWindow* w : r.Inside(tree))
        if (w->id >= 10000 && w->id < 20000 && !w->disabled && w->left == firstColumn && w->top >= tree.top &&
            w->bottom <= tree.bottom - 60)
            roots.push_back(*w);
    return roots;
}

inline const ShownWindow* EditInside(const ProgramReport& r, const ShownWindow& parent) {
    for (const ShownWindow* w : r.Inside(parent))
        if (w->kind == "EDIT" || w->kind.find("Edit") != std::string::npos) return w;
    return nullptr;
}

// The trials' fixture: one desktop for the suite, the program launched on a
// fresh per-user folder, and the steps every trial takes on the way to what
// it tries (the menu, Quick Start, the new turn's dialogs, End Turn, leaving).
class TrialFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = fs::temp_directory_path() / ("qel_trials_" + std::to_string(::getpid()));
        fs::remove_all(s_folder);
        fs::create_directories(s_folder);
        s_desktop = new Desktop;
        s_ready = s_desktop->Start(s_folder, s_screenInFile);
    }
    static void TearDownTestSuite() {
        delete s_desktop;
        s_desktop = nullptr;
        std::error_code ec;
        fs::remove_all(s_folder, ec);
    }
    void SetUp() override {
        if (!s_ready) GTEST_SKIP() << "no Xvfb with openbox here";
        if (s_desktop->Run("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
    }

    // The program with a fresh per-user folder, at its main menu.
    static std::unique_ptr<QelProgram> Launch(const std::string& name, unsigned seed,
                                              const std::vector<std::string>& extra = {}) {
        // Nothing in it yet: the first run fills it (rules sets, maps).
        fs::remove_all(s_folder / name);
        fs::create_directories(s_folder / name);
        auto program = std::make_unique<QelProgram>(*s_desktop, s_folder / name);
        if (!program->Start(seed, extra)) return nullptr;
        return program;
    }

    // Points the program's web requests at the stand-in: its [WebServer]
    // BaseAddress in "Profile.ini", written while the program is closed.
    static void PointAt(const fs::path& profile, const std::string& address) {
        std::ifstream in(profile);
        std::stringstream text;
        text << in.rdbuf();
        std::string ini = text.str();
        const std::string entry = "BaseAddress=" + address + "\n";
        const size_t section = ini.find("[WebServer]");
        if (section == std::string::npos) ini += "\n[WebServer]\n" + entry;
        else ini.insert(ini.find('\n', section) + 1, entry);
        std::ofstream(profile, std::ios::trunc) << ini;
    }

    // A main-menu item under its hover heading: the pointer rests on the
    // heading until the item shows, then clicks it.
    static void ChooseFromMenu(QelProgram& qel, const std::string& heading, const std::string& item) {
        ProgramReport r;
        const ShownWindow* head = qel.WaitForText(heading, r, std::chrono::seconds(60));
        ASSERT_NE(head, nullptr) << r.raw;
        qel.MoveTo(head->CentreX(), head->CentreY());
        const ShownWindow* entry = qel.WaitForText(item, r, std::chrono::seconds(30));
        ASSERT_NE(entry, nullptr) << r.raw;
        qel.Click(*entry);
    }

    // Quick Start from the main menu with the name typed, to the game screen
    // giving the first turn's orders, the tip and the cities' dialogs answered.
    static void QuickStart(QelProgram& qel, const std::string& name, const std::string& shots) {
        using std::chrono::seconds;
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(qel, "Single Player", "Quick Start"));
        ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Quick Start") != nullptr; },
                                      seconds(60));
        const ShownWindow* dialog = Dialog(r, "Quick Start");
        ASSERT_NE(dialog, nullptr) << r.raw;
        // Keys sent before the box has the focus are lost (the name then reads
        // "PlayerEve"): the box is cleared and typed into again.
        auto typed = [&](const ProgramReport& now) {
            const ShownWindow* d = Dialog(now, "Quick Start");
            const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
            return e && e->text == name;
        };
        for (int attempt = 0; attempt < 3 && !typed(r); ++attempt) {
            dialog = Dialog(r, "Quick Start");
            ASSERT_NE(dialog, nullptr) << r.raw;
            const ShownWindow* edit = EditInside(r, *dialog);
            ASSERT_NE(edit, nullptr) << r.raw;
            qel.Click(*edit);
            qel.Key("ctrl+a BackSpace");
            qel.Type(name);
            r = qel.WaitFor(typed, seconds(attempt < 2 ? 10 : 30));
        }
        ASSERT_TRUE(typed(r)) << r.raw;
        dialog = Dialog(r, "Quick Start");
        qel.Shot(shots + "_quick_start");
        const ShownWindow* ok = Inside(r, *dialog, "OK");
        ASSERT_NE(ok, nullptr) << r.raw;
        qel.Click(*ok);
        r = qel.WaitFor([](const ProgramReport& now) { return now.screen == "game" && now.turn >= 1 && now.turnState == 1; },
                        seconds(240));
        ASSERT_EQ(r.screen, "game") << r.raw;
        ASSERT_EQ(r.turnState, 1) << r.raw;
        // The tip of the day comes once a run, over the new game.
        r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Tip of the Day") != nullptr; }, seconds(20));
        if (const ShownWindow* tip = Dialog(r, "Tip of the Day")) {
            qel.Shot(shots + "_tip");
            const ShownWindow* close = Inside(r, *tip, "Close");
            ASSERT_NE(close, nullptr) << r.raw;
            qel.Click(*close);
            r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Tip of the Day") == nullptr; }, seconds(30));
            ASSERT_EQ(Dialog(r, "Tip of the Day"), nullptr) << r.raw;
        }
        ASSERT_NO_FATAL_FAILURE(CloseCityDialogs(qel));
    }

    // A new turn opens the city dialog of each city that needs orders, one
    // after another: each is closed as it comes. The walk goes on by itself
    // while its timer runs, and a closed dialog opens the next city at once.
    // Once no dialog is open or on its way and no city waits, or cities wait
    // with the timer off (a turn that begins with the replay of the last
    // arms none) and the replay is over, no more will come; that is taken
    // only when it holds a while, as the new turn shows its number before it
    // lists its cities and arms the timer.
    static void CloseCityDialogs(QelProgram& qel) {
        using namespace std::chrono;
        auto cityDialog = [](const ProgramReport& now) { return Dialog(now, "Pause Production"); };
        auto over = [&](const ProgramReport& now) {
            const bool coming = cityDialog(now) || now.cityDialogOpen || (now.walk > 0 && now.walkArmed);
            return !coming && (now.walk == 0 || !now.replaying);
        };
        for (int shown = 0; shown < 20; ++shown) {
            std::optional<steady_clock::time_point> overSince;
            ProgramReport r = qel.WaitFor([&](const ProgramReport& now) {
                if (cityDialog(now)) return true;
                if (!over(now)) {
                    overSince.reset();
                    return false;
                }
                if (!overSince) overSince = steady_clock::now();
                return steady_clock::now() - *overSince >= (now.walk > 0 ? seconds(5) : seconds(2));
            }, seconds(60));
            const ShownWindow* dialog = cityDialog(r);
            if (!dialog) return;
            const std::string title = dialog->text;
            const ShownWindow* close = Inside(r, *dialog, "Close");
            ASSERT_NE(close, nullptr) << r.raw;
            qel.Click(*close);
            // The next city's dialog may take this one's place at once.
            qel.WaitFor([&](const ProgramReport& now) { return !now.Find(title); }, seconds(5));
        }
        FAIL() << "city dialogs kept coming";
    }

    // End Turn, the warning about orders left ungiven answered with Submit
    // Turn, then the next turn arriving back at giving orders.
    static ProgramReport EndTurn(QelProgram& qel) {
        using std::chrono::seconds;
        // The End Turn button (its caption reads "Submit Orders"); it takes no
        // click while the last turn's replay runs.
        ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return now.FindId(8009) && !now.replaying; },
                                      seconds(120));
        const int turn = r.turn;
        const ShownWindow* end = r.FindId(8009);
        EXPECT_NE(end, nullptr) << r.raw;
        if (!end) return r;
        std::this_thread::sleep_until(qel.LastEndTurn() + std::chrono::milliseconds(1600));
        qel.Click(*end);
        qel.LastEndTurn() = std::chrono::steady_clock::now();
        r = qel.WaitFor([turn](const ProgramReport& now) { return Dialog(now, "Submit Turn") || now.turn > turn; },
                        seconds(10));
        if (const ShownWindow* warning = Dialog(r, "Submit Turn")) {
            const ShownWindow* submit = Inside(r, *warning, "Submit Turn");
            EXPECT_NE(submit, nullptr) << r.raw;
            if (submit) qel.Click(*submit);
        }
        r = qel.WaitFor([turn](const ProgramReport& now) { return now.turn == turn + 1 && now.turnState == 1; },
                        seconds(240));
        EXPECT_EQ(r.turn, turn + 1) << r.raw;
        CloseCityDialogs(qel);
        return qel.Read();
    }

    // The main window's caption close: the game asks, and its first choice
    // goes back to the main menu.
    static void LeaveToMenu(QelProgram& qel, const std::string& shots) {
        using std::chrono::seconds;
        ProgramReport r = qel.Read();
        const ShownWindow* main = MainWindow(r);
        ASSERT_NE(main, nullptr) << r.raw;
        const ShownWindow* close = nullptr;
        for (const ShownWindow* w : r.Inside(*main))
            if (w->id == 990 && w->depth == main->depth + 1) close = w;
        ASSERT_NE(close, nullptr) << r.raw;
        qel.Click(*close);
        r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Return to Main Menu") != nullptr; }, seconds(60));
        const ShownWindow* ask = Dialog(r, "Return to Main Menu");
        if (!ask) qel.Shot(shots + "_no_exit_question");
        ASSERT_NE(ask, nullptr) << r.raw;
        qel.Shot(shots + "_exit_asked");
        const ShownWindow* ok = Inside(r, *ask, "OK");
        ASSERT_NE(ok, nullptr) << r.raw;
        qel.Click(*ok);
        r = qel.WaitFor([](const ProgramReport& now) { return now.screen == "menu"; }, seconds(120));
        ASSERT_EQ(r.screen, "menu") << r.raw;
    }

    // Closes a dialog by its button with this text and waits for it to go.
    static void CloseDialog(QelProgram& qel, const std::string& part, const std::string& button = "Close") {
        using std::chrono::seconds;
        ProgramReport r = qel.Read();
        const ShownWindow* dialog = Dialog(r, part);
        ASSERT_NE(dialog, nullptr) << r.raw;
        const ShownWindow* close = Inside(r, *dialog, button);
        ASSERT_NE(close, nullptr) << r.raw;
        qel.Click(*close);
        r = qel.WaitFor([&](const ProgramReport& now) { return Dialog(now, part) == nullptr; }, seconds(60));
        ASSERT_EQ(Dialog(r, part), nullptr) << r.raw;
    }

    // The top-level window (not the main one) holding a window of this id.
    static const ShownWindow* DialogWithId(const ProgramReport& r, int id) {
        const ShownWindow* main = MainWindow(r);
        for (const ShownWindow& w : r.windows) {
            if (w.depth != 0 || &w == main) continue;
            if (w.id == id) return &w;
            for (const ShownWindow* inside : r.Inside(w))
                if (inside->id == id) return &w;
        }
        return nullptr;
    }

    // Closes the dialog that holds a window of this id by its Close, OK or
    // Cancel button, else with Escape, and waits for it to go.
    static void CloseDialogWithId(QelProgram& qel, int id) {
        ProgramReport r = qel.Read();
        const ShownWindow* dialog = DialogWithId(r, id);
        ASSERT_NE(dialog, nullptr) << r.raw;
        const ShownWindow* button = nullptr;
        for (const char* caption : {"Close", "OK", "Cancel"})
            if (!button) button = Inside(r, *dialog, caption);
        if (button) qel.Click(*button);
        else qel.Key("Escape");
        r = qel.WaitFor([id](const ProgramReport& now) { return DialogWithId(now, id) == nullptr; },
                        std::chrono::seconds(60));
        ASSERT_EQ(DialogWithId(r, id), nullptr) << r.raw;
    }

    // The map zoomed out a step with the wheel (on the view's centre), once the
    // last step's animation has landed: a step taken while the view still moves
    // would start from wherever the animation had got to, so the view, and with
    // it every point clicked after, would hang on the machine's speed.
    static void ZoomOut(QelProgram& qel) {
        const ProgramReport before = qel.Read();
        float target = std::max(0.5f, before.zoom - 0.2f);
        if (target > 0.85f && target < 1.15f) target = 1.0f;
        qel.Xdo("click 5");
        const ProgramReport after = qel.WaitFor([&](const ProgramReport& now) {
            return std::abs(now.zoom - target) < 0.01f;
        }, std::chrono::seconds(10));
        EXPECT_NEAR(after.zoom, target, 0.01f) << after.raw;
    }

    // The replay bar's speed (8728) chosen from its popup, the fastest ("x20")
    // for trials that end many turns: each new turn first replays the last.
    static void ChooseReplaySpeed(QelProgram& qel, const std::string& speed) {
        ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return now.FindId(8728) != nullptr; },
                                      std::chrono::seconds(30));
        const ShownWindow* button = r.FindId(8728);
        ASSERT_NE(button, nullptr) << r.raw;
        qel.Click(*button);
        ASSERT_NO_FATAL_FAILURE(ChooseInPopup(qel, "Qel", speed));
        r = qel.WaitFor([&](const ProgramReport& now) {
            const ShownWindow* b = now.FindId(8728);
            return b && b->text == speed;
        }, std::chrono::seconds(10));
        ASSERT_NE(r.FindId(8728), nullptr) << r.raw;
        EXPECT_EQ(r.FindId(8728)->text, speed) << r.raw;
    }

    static void CloseWithAltF4(QelProgram& qel) {
        // In a game the program asks first, set to quit: its OK ends it. Over
        // a box still open (a busy loaded machine may still show one) the key
        // is not taken, so it is pressed again, as a user would.
        ProgramReport r;
        for (int attempt = 0; attempt < 6; ++attempt) {
            qel.Key("alt+F4");
            r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Exit Application"); },
                            std::chrono::seconds(10));
            if (Dialog(r, "Exit Application") || qel.WaitForExit(std::chrono::seconds(1)) != -1) break;
        }
        // Its OK is clicked again while the box still shows (a click may land
        // before the box takes input on a loaded machine).
        int status = -1;
        for (int attempt = 0; attempt < 3 && status == -1; ++attempt) {
            // The first turn's tip may come up late, over the box.
            if (const ShownWindow* tip = Dialog(r, "Show Tip of the Day"))
                if (const ShownWindow* close = Inside(r, *tip, "Close")) {
                    qel.Click(*close);
                    r = qel.WaitFor([](const ProgramReport& now) { return !Dialog(now, "Show Tip of the Day"); },
                                    std::chrono::seconds(10));
                }
            if (const ShownWindow* dialog = Dialog(r, "Exit Application"))
                if (const ShownWindow* ok = Inside(r, *dialog, "OK")) qel.Click(*ok);
            status = qel.WaitForExit(std::chrono::seconds(40));
            if (status == -1) r = qel.Read();
        }
        ASSERT_NE(status, -1) << "still running\n" << r.raw;
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a sanitizer's report or a failed exit";
    }

    // What shows of `w`: its rectangle cut by every window it lies in.
    static ShownWindow Clip(const ProgramReport& r, const ShownWindow& w) {
        ShownWindow clip = w;
        int depth = w.depth;
        for (const ShownWindow* p = &w; p-- > r.windows.data();) {
            if (p->depth != depth - 1) continue;
            depth = p->depth;
            clip.left = std::max(clip.left, p->left);
            clip.top = std::max(clip.top, p->top);
            clip.right = std::min(clip.right, p->right);
            clip.bottom = std::min(clip.bottom, p->bottom);
        }
        return clip;
    }
    // The part of the window it lies in that shows (its parent clipped).
    static ShownWindow ParentClip(const ProgramReport& r, const ShownWindow& w) {
        for (const ShownWindow* p = &w; p-- > r.windows.data();)
            if (p->depth == w.depth - 1) return Clip(r, *p);
        return w;
    }

    // The dialog titled exactly so (a tooltip may hold the same words).
    static const ShownWindow* Titled(const ProgramReport& r, const std::string& title) {
        for (const ShownWindow& w : r.windows)
            if (w.depth == 0 && w.text == title) return &w;
        return nullptr;
    }
    static const ShownWindow* IdInDialog(const ProgramReport& r, const std::string& dialog, int id) {
        const ShownWindow* d = Titled(r, dialog);
        return d ? Inside(r, *d, "", id) : nullptr;
    }

    // Wheels the scrolled panel until the window of this id shows whole.
    static const ShownWindow* ScrollTo(QelProgram& qel, const std::string& dialog, int id, ProgramReport& r) {
        for (int turn = 0; turn < 60; ++turn) {
            r = qel.Read();
            const ShownWindow* w = IdInDialog(r, dialog, id);
            if (!w) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                continue;
            }
            const ShownWindow view = ParentClip(r, *w);
            if (w->top >= view.top && w->bottom <= view.bottom) return w;
            qel.MoveTo(view.CentreX(), view.CentreY());
            qel.Xdo(std::string("click ") + (w->top < view.top ? "4" : "5"));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return nullptr;
    }

    // A row of an open popup (a top-level window other than the main window
    // and the dialog titled `owner`) with exactly this text.
    static const ShownWindow* PopupRow(const ProgramReport& r, const std::string& owner, const std::string& text,
                                       const ShownWindow** popup) {
        const ShownWindow* main = MainWindow(r);
        for (const ShownWindow& w : r.windows) {
            if (w.depth != 0 || &w == main || w.text == owner) continue;
            if (const ShownWindow* row = Inside(r, w, text)) {
                *popup = &w;
                return row;
            }
        }
        return nullptr;
    }

    // Clicks the popup row with this text, wheeling a long popup until the
    // row is in view, and waits for the popup to close.
    static void ChooseInPopup(QelProgram& qel, const std::string& owner, const std::string& text) {
        ProgramReport r;
        const ShownWindow* popup = nullptr;
        const ShownWindow* row = nullptr;
        for (int turn = 0; turn < 120 && !row; ++turn) {
            r = qel.Read();
            row = PopupRow(r, owner, text, &popup);
            if (!row) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            const ShownWindow view = ParentClip(r, *row);
            if (row->top >= view.top && row->bottom <= view.bottom) break;
            qel.MoveTo(view.CentreX(), view.CentreY());
            qel.Xdo(std::string("click ") + (row->top < view.top ? "4" : "5"));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            row = nullptr;
        }
        ASSERT_NE(row, nullptr) << "no popup row \"" << text << "\": " << r.raw;
        qel.Click(*row);
        r = qel.WaitFor([&](const ProgramReport& now) {
            const ShownWindow* p = nullptr;
            return PopupRow(now, owner, text, &p) == nullptr;
        }, std::chrono::seconds(30));
    }

    // Clicks the window of this id in the dialog (scrolled into view) and
    // chooses a row of the popup it opens; waits for its caption to start
    // with the one wanted.
    static void ChooseFor(QelProgram& qel, const std::string& dialog, int id, const std::string& choice,
                          const std::string& caption) {
        ProgramReport r;
        const ShownWindow* button = ScrollTo(qel, dialog, id, r);
        ASSERT_NE(button, nullptr) << id << ": " << r.raw;
        qel.Click(*button);
        ASSERT_NO_FATAL_FAILURE(ChooseInPopup(qel, dialog, choice));
        r = qel.WaitFor([&](const ProgramReport& now) {
            const ShownWindow* w = IdInDialog(now, dialog, id);
            return w && w->text.rfind(caption, 0) == 0;
        }, std::chrono::seconds(30));
        const ShownWindow* after = IdInDialog(r, dialog, id);
        ASSERT_NE(after, nullptr) << r.raw;
        EXPECT_EQ(after->text.rfind(caption, 0), 0u) << after->text << ": " << r.raw;
    }

    inline static bool s_screenInFile = false;  // a suite that reads pixels sets it first
    inline static fs::path s_folder;
    inline static Desktop* s_desktop = nullptr;
    inline static bool s_ready = false;
};

}  // namespace qel_desktop
