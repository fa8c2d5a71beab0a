// The tray icon with real hosts: a status-notifier watcher on a private
// session bus, and trayer docking the icon on an X server of the test's own.
// Each host sees the icon come, change with new events, toggle the window and
// come back after the host restarts; a host that goes gives the window back.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "messenger/MessengerFixture.h"

extern char** environ;

namespace {

using namespace qel;
using namespace qel::gui::test;
using namespace qel::messenger_test;

// Runs a shell command and returns what it printed on standard output. A command that prints
// nothing and a popen that fails both give an empty string, so callers read empty as "no answer".
std::string RunShell(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        // The buffer size does not limit a line: fgets hands over a longer one in pieces of up to
        // 511 characters, and these are joined again in `out`.
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

// The shell's "command -v" prints something for a tool it finds and nothing for one it doesn't, so
// empty output means missing. The tests use this to skip instead of failing on a machine without
// the hosts.
bool HaveTools(const std::vector<std::string>& tools) {
    for (const std::string& t : tools)
        if (RunShell("command -v " + t).empty()) return false;
    return true;
}

// Starts a program found through PATH and returns without waiting for it, giving its pid, or -1
// when it could not be spawned. The child gets the current environment and the open descriptors,
// so DISPLAY has to be set before trayer starts, and Xvfb can write to the pipe it is given.
pid_t Start(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers lead into the strings of `argv`, which outlive the spawn call; posix_spawnp
    // does not write to them, so the const_cast is harmless.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    return pid;
}

// Ends a child and waits until it has exited, so that what follows sees a host that is really
// gone.
void Stop(pid_t& pid) {
    // A pid of -1 would make kill signal each process the user may signal, so a child that did not
    // start, or was stopped before, has to be turned away here.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Marks the child as stopped: a test may stop trayer halfway and TearDown then calls Stop on
    // it again without effect.
    pid = -1;
}

// A stand-in for a panel's "org.kde.StatusNotifierWatcher": it takes the
// registrations and asks the item for its properties and its activation.
class TestWatcher {
public:
    // Each step needs the one before it, and a failure at any of them leaves m_ok false for the
    // test to assert on. The connection is set up as a bus client because it talks to a message
    // bus daemon, which wants a greeting first, not to a single peer.
    explicit TestWatcher(const std::string& address) {
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0)
            return;
        // The object is put in place before the name is requested: an item may register as soon as
        // the name appears on the bus, and its call must find a handler.
        if (sd_bus_add_object_vtable(m_bus, &m_slot, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                     kVtable, this) < 0)
            return;
        // With flags of 0 the request fails if the name has an owner already, so two watchers
        // can't hold it on one bus at the same time.
        m_ok = sd_bus_request_name(m_bus, "org.kde.StatusNotifierWatcher", 0) >= 0;
    }
    // Closing the connection makes the bus release the watcher's name. The tests destroy the
    // object for just that effect, to play a host that goes away.
    ~TestWatcher() {
        sd_bus_slot_unref(m_slot);
        if (m_bus) sd_bus_flush_close_unref(m_bus);
    }
    bool Ok() const { return m_ok; }
    // Handles what is waiting on the bus without blocking. One call to sd_bus_process deals with a
    // single step, so it is repeated until it returns 0 for nothing left, or a negative error.
    void Process() {
        while (m_bus && sd_bus_process(m_bus, nullptr) > 0) {
        }
    }
    const std::vector<std::string>& Registered() const { return m_items; }

    // A property of the registered item, read while the window's loop runs;
    // `read` takes the variant. False when no answer came.
    bool ItemProperty(const char* name, const std::function<void(sd_bus_message*)>& read) {
        // Lives on the stack of ItemProperty and is shared with the reply callback. `done` ends
        // the wait; `answered` tells a real reply from an error reply.
        struct Wait {
            const std::function<void(sd_bus_message*)>* read;
            bool done = false, answered = false;
        } wait{&read};
        // The slot is kept so that the call can be cancelled below.
        sd_bus_slot* call = nullptr;
        // An asynchronous call, since a blocking one would stop the window's loop, which PumpUntil
        // has to keep running meanwhile. The newest registration is the one asked, so an item must
        // have registered before this is called.
        sd_bus_call_method_async(
            m_bus, &call, m_items.back().c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
            [](sd_bus_message* reply, void* data, sd_bus_error*) {
                auto* w = static_cast<Wait*>(data);
                w->done = true;
                // An error reply has set `done` but not `answered`, so the wait ends at once and
                // the result is false.
                if (sd_bus_message_is_method_error(reply, nullptr)) return 0;
                w->answered = true;
                (*w->read)(reply);
                return 0;
            },
            &wait, "ss", "org.kde.StatusNotifierItem", name);
        PumpUntil([&] {
            Process();
            return wait.done;
        });
        // If the wait gave up before a reply came, dropping the slot cancels the call; otherwise a
        // late reply would run the callback on a `wait` that no longer exists.
        sd_bus_slot_unref(call);
        return wait.answered;
    }
    std::string ItemStatus() {
        // Stays "?" when there is no reply or it holds no string, which makes a failed comparison
        // show that the status was not read.
        std::string value = "?";
        ItemProperty("Status", [&value](sd_bus_message* m) {
            const char* s = nullptr;
            // The string belongs to the message, so it is copied before the callback returns.
            if (sd_bus_message_read(m, "v", "s", &s) >= 0) value = s;
        });
        return value;
    }

    // The host's click on the icon.
    void Activate() {
        // No callback is given, as the tests judge the click by whether the window shows or hides.
        // The two zeros are the screen position that the Activate method takes.
        sd_bus_call_method_async(m_bus, nullptr, m_items.back().c_str(), "/StatusNotifierItem",
                                 "org.kde.StatusNotifierItem", "Activate", nullptr, nullptr, "ii", 0, 0);
        // Sends the queued call now, not at the next Process.
        sd_bus_flush(m_bus);
    }

private:
    // Called from Process for each registration; `self` is the pointer given along with the
    // vtable. The service name is copied into m_items, and the item gets its empty reply in either
    // case, so it isn't left waiting.
    static int OnRegister(sd_bus_message* call, void* self, sd_bus_error*) {
        const char* service = nullptr;
        if (sd_bus_message_read(call, "s", &service) >= 0) static_cast<TestWatcher*>(self)->m_items.push_back(service);
        return sd_bus_reply_method_return(call, "");
    }
    // Tells items that a panel is present to show them. The "b" type is passed as an int in
    // sd-bus.
    static int HostRegistered(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                              sd_bus_error*) {
        return sd_bus_message_append(reply, "b", 1);
    }
    // sd-bus keeps a pointer to this table instead of copying it, so it must live longer than the
    // slot; static storage sees to that.
    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", OnRegister, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", HostRegistered, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_VTABLE_END};

    sd_bus* m_bus = nullptr;
    sd_bus_slot* m_slot = nullptr;
    bool m_ok = false;
    std::vector<std::string> m_items;
};

// Holds the private bus, X server and trayer that a test started. Each is optional: the pids start
// at -1 and the display string empty, so TearDown undoes what was really set up.
class TrayHostsTest : public MessengerWindowTest {
protected:
    void TearDown() override {
        // The base class goes first, while the bus and the X server still run; the hosts are then
        // stopped before the X server they draw on.
        MessengerWindowTest::TearDown();
        Stop(m_trayer);
        Stop(m_xserver);
        // The daemon forked itself into the background and is not a child of the test, so it is
        // signalled but can't be waited for as Stop does.
        if (m_busPid > 0) kill(m_busPid, SIGTERM);
        if (!m_display.empty()) {
            // An empty saved value stands for a DISPLAY that was not set, so the variable is
            // removed again.
            if (m_savedDisplay.empty()) unsetenv("DISPLAY");
            else setenv("DISPLAY", m_savedDisplay.c_str(), 1);
        }
    }

    // A session bus of the test's own; its address goes into the environment.
    bool StartBus() {
        // The daemon prints its address on one line and its pid on the next, then forks, which
        // lets RunShell return while the bus keeps running.
        const std::string bus = RunShell("dbus-daemon --session --fork --print-address=1 --print-pid=1");
        const size_t line = bus.find('\n');
        if (line == std::string::npos) return false;
        m_busAddress = bus.substr(0, line);
        // An output of "unix:path=/tmp/b\n4321\n" gives the address up to the first line break and
        // 4321 after it; stoi stops at the final line break.
        m_busPid = std::stoi(bus.substr(line + 1));
        setenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.c_str(), 1);
        return true;
    }

    // An X server of the test's own (its screen kept in a file), made the display.
    bool StartXServer() {
        m_frames = m_dir.File(L"screen");
        // The folder must exist before the server starts, as -fbdir makes it keep its screen file
        // there.
        CreateFolder(m_frames);
        int fds[2];
        if (pipe(fds) != 0) return false;
        // With -displayfd the server picks a free display number itself and writes it to the pipe
        // once it is ready, so tests can't collide on a number and no delay is needed.
        m_xserver = Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24", "-nolisten",
                           "tcp", "-fbdir", NativePath(m_frames)});
        // The test's copy of the write end has to be closed, or the read below would never see the
        // end of the pipe if the server quit without writing a number.
        close(fds[1]);
        // Collects the digits up to the line break: "99\n" gives "99", and the display becomes
        // ":99". If the server did not start or quit early, the string stays empty and the start
        // counts as failed.
        std::string number;
        char c = 0;
        while (m_xserver > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        if (const char* d = getenv("DISPLAY")) m_savedDisplay = d;
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
        return true;
    }

    // Needs StartXServer first, since trayer takes its display from the environment. The panel
    // sits at the right of the top edge, 120 pixels wide and 30 high, inside the area that
    // ScreenCorner saves.
    void StartTrayer() {
        m_trayer = Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                          "--height", "30", "--SetDockType", "false", "--SetPartialStrut", "false", "--tint",
                          "0xd7d7d7", "--transparent", "true", "--alpha", "0"});
    }

    // The X11 parent of a window, as xwininfo tells it.
    std::string ParentOf(unsigned long window) {
        // Asks the X server itself and not the toolkit, so that a reparenting done by trayer
        // shows. The label is 18 characters long and the id ends at the next space; no label gives
        // an empty string.
        const std::string tree = RunShell("xwininfo -tree -id " + std::to_string(window));
        const size_t at = tree.find("Parent window id: ");
        return at == std::string::npos ? std::string() : tree.substr(at + 18, tree.find(' ', at + 18) - at - 18);
    }
    std::string MapState(unsigned long window) {
        // The text after the 11 characters of "Map State: " up to the end of the line, such as
        // IsViewable or IsUnMapped; empty if the window can't be queried.
        const std::string info = RunShell("xwininfo -id " + std::to_string(window));
        const size_t at = info.find("Map State: ");
        return at == std::string::npos ? std::string() : info.substr(at + 11, info.find('\n', at) - at - 11);
    }

    // The test's X screen, its top-right corner, as a PNG.
    void ScreenCorner(const std::string& name) {
        SaveXwdCorner(ReadAll(JoinPath(m_frames, L"Xvfb_screen0")), 200, 60, name);
    }

    // Saves a tracker under the key that the tests later pass to EventIdsOf, and is called ahead
    // of Open. A failed ASSERT leaves this helper but not the test that called it.
    void SaveSeat() {
        CPBEMGameState seat;
        seat.m_strKey = L"G-P03";
        seat.m_strPassword = L"p3";
        ASSERT_TRUE(seat.SaveTracker());
    }

    std::string m_busAddress;
    int m_busPid = -1;
    pid_t m_xserver = -1, m_trayer = -1;
    std::string m_display, m_savedDisplay;
    CString m_frames;
};

// Walks one dialog through registration, an alert, two clicks, the loss of its watcher and the
// arrival of a second one. The steps build on each other's state, so their order matters.
TEST_F(TrayHostsTest, StatusNotifierItemRegistersAlertsTogglesAndFollowsItsWatcher) {
    if (!HaveTools({"dbus-daemon"})) GTEST_SKIP() << "needs dbus-daemon";
    ASSERT_TRUE(StartBus());
    // Held by pointer so that it can be destroyed in mid-test.
    auto watcher = std::make_unique<TestWatcher>(m_busAddress);
    ASSERT_TRUE(watcher->Ok());
    SaveSeat();
    Open();
    // The watcher has no thread of its own. Its connection is served between turns of the window's
    // loop; without that the dialog's registration would get no reply.
    auto pumpWith = [&](TestWatcher& w, const std::function<bool()>& done) {
        return PumpUntil([&] {
            w.Process();
            return done();
        });
    };
    ASSERT_TRUE(pumpWith(*watcher, [&] { return !watcher->Registered().empty(); }));
    EXPECT_EQ(0u, watcher->Registered().back().rfind("org.kde.StatusNotifierItem-", 0));
    // A separate wait, because the registration reaches the watcher before the dialog can have its
    // reply.
    ASSERT_TRUE(pumpWith(*watcher, [&] { return std::string(m_dlg->Tray().BackendName()) == "sni"; }));
    EXPECT_EQ("Active", watcher->ItemStatus());
    // The pictures: ARGB in network order, a byte per channel, alpha first.
    std::vector<std::pair<int, std::string>> pixmaps;
    // The property is a variant holding an array of structures: width, height and the bytes.
    // Containers are entered from the outside in, and sd-bus writes the structure type as 'r'.
    ASSERT_TRUE(watcher->ItemProperty("AttentionIconPixmap", [&pixmaps](sd_bus_message* m) {
        if (sd_bus_message_enter_container(m, 'v', "a(iiay)") < 0 || sd_bus_message_enter_container(m, 'a', "(iiay)") < 0)
            return;
        // Entering gives 0 at the end of the array. Each structure must be left again before the
        // next can be entered.
        while (sd_bus_message_enter_container(m, 'r', "iiay") > 0) {
            int width = 0, height = 0;
            const void* bytes = nullptr;
            size_t size = 0;
            sd_bus_message_read(m, "ii", &width, &height);
            sd_bus_message_read_array(m, 'y', &bytes, &size);
            // Keeps square pictures whose byte count fits, for instance 16 by 16 with 1024 bytes.
            // The bytes are copied because they belong to the message.
            if (width == height && size == static_cast<size_t>(width) * height * 4)
                pixmaps.emplace_back(width, std::string(static_cast<const char*>(bytes), size));
            sd_bus_message_exit_container(m);
        }
    }));
    ASSERT_FALSE(pixmaps.empty());
    const std::string& argb = pixmaps.front().second;
    // Looks at the first of each four bytes, the alpha. The cast is needed as char may be signed,
    // and 255 would then compare as -1.
    bool opaque = false, clear = false;
    for (size_t i = 0; i < argb.size(); i += 4) {
        opaque = opaque || static_cast<unsigned char>(argb[i]) == 255;
        clear = clear || static_cast<unsigned char>(argb[i]) == 0;
    }
    EXPECT_TRUE(opaque && clear) << "a round picture: opaque inside, clear in the corners";
    // The alert picture's red mark: a pixel far more red than green or blue.
    bool red = false;
    for (size_t i = 0; i < argb.size(); i += 4) {
        const auto c = [&](int k) { return static_cast<unsigned char>(argb[i + k]); };
        // An opaque 255, 200, 40, 40 counts as red; opaque white does not, as its green and blue
        // are not below 90.
        red = red || (c(0) == 255 && c(1) > 180 && c(2) < 90 && c(3) < 90);
    }
    EXPECT_TRUE(red);

    // A new event asks for attention.
    Upload(3, "IM", L"hello");
    // The clock is moved on and the event itself is waited for, so the status is read after the
    // news has reached the dialog.
    AdvanceClock(15 * 60000);
    ASSERT_TRUE(pumpWith(*watcher, [&] { return !m_dlg->EventIdsOf(L"G-P03").empty(); }));
    EXPECT_EQ("NeedsAttention", watcher->ItemStatus());
    CString title;
    m_dlg->GetWindowText(title);
    EXPECT_EQ(CString(L"Dravenmoor Messenger"), title) << "the count is the plain window's";

    // With a host, minimising hides the window; the host's click toggles it.
    m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kMinimizeToTray, 0);
    EXPECT_FALSE(m_dlg->IsWindowVisible());
    watcher->Activate();
    ASSERT_TRUE(pumpWith(*watcher, [&] { return m_dlg->IsWindowVisible(); }));
    EXPECT_EQ("Active", watcher->ItemStatus()) << "shown, the news is seen";
    watcher->Activate();
    ASSERT_TRUE(pumpWith(*watcher, [&] { return !m_dlg->IsWindowVisible(); }));

    // The watcher goes: the hidden window comes back, iconified.
    watcher.reset();
    // No watcher is left to serve, so the plain PumpUntil is enough.
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->IsWindowVisible(); }));
    EXPECT_TRUE(m_dlg->IsIconic());
    EXPECT_STREQ("window", m_dlg->Tray().BackendName());

    // A new watcher is registered with at once.
    TestWatcher second(m_busAddress);
    ASSERT_TRUE(second.Ok());
    ASSERT_TRUE(pumpWith(second, [&] { return !second.Registered().empty(); }));
    ASSERT_TRUE(pumpWith(second, [&] { return std::string(m_dlg->Tray().BackendName()) == "sni"; }));
}

TEST_F(TrayHostsTest, TrayerDocksTheIconADoubleClickTogglesARestartedTrayerDocksItAgain) {
    if (!HaveTools({"Xvfb", "trayer", "xdotool", "xwininfo"})) GTEST_SKIP() << "needs Xvfb, trayer, xdotool, xwininfo";
    ASSERT_TRUE(StartXServer());
    StartTrayer();
    // A positive pid says that trayer was started, not that it is ready; the wait for the "xembed"
    // backend covers the rest.
    ASSERT_GT(m_trayer, 0);
    SaveSeat();
    Open();
    ASSERT_TRUE(PumpUntil([&] { return std::string(m_dlg->Tray().BackendName()) == "xembed"; }))
        << m_dlg->Tray().BackendName();
    const unsigned long icon = m_dlg->Tray().ActiveBackend()->IconWindowId();
    // The root window's id alone, cut out by sed. An icon whose parent is still this window has
    // not been docked.
    const std::string root = RunShell("xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'");
    // Docked means that the icon's parent is known and differs from the root, and that the icon
    // and its ancestors are mapped. An empty parent counts as not yet, since the query may have
    // failed.
    ASSERT_TRUE(PumpUntil([&] {
        const std::string parent = ParentOf(icon);
        return !parent.empty() && root.find(parent) == std::string::npos && MapState(icon) == "IsViewable";
    })) << "docked: " << ParentOf(icon) << " " << MapState(icon);

    // Minimised to the tray: unmapped; a double click on the icon brings it back.
    const unsigned long frame = qel::gui::FrameX11Id(m_dlg.get());
    m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kMinimizeToTray, 0);
    Pump();
    EXPECT_EQ("IsUnMapped", MapState(frame));
    // Two clicks of button 1, 60 ms apart, at a point 8 pixels into the icon's own window, so the
    // test need not know where trayer put it.
    RunShell("xdotool mousemove --window " + std::to_string(icon) + " 8 8 click --repeat 2 --delay 60 1");
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->IsWindowVisible(); }));
    // The toolkit's idea of visible can run ahead of the X server's, so both are waited for.
    ASSERT_TRUE(PumpUntil([&] { return MapState(frame) == "IsViewable"; }));
    // The alert picture, docked.
    Upload(3, "IM", L"hello");
    AdvanceClock(15 * 60000);
    ASSERT_TRUE(PumpUntil([&] { return !m_dlg->EventIdsOf(L"G-P03").empty(); }));
    m_dlg->SendMessage(WM_COMMAND, CQelMessengerDlg::kMinimizeToTray, 0);
    Pump();
    // Drawing by another process gives the test nothing to wait on, so it allows a short time
    // before the picture is taken.
    RunShell("sleep 0.3");
    ScreenCorner("messenger_tray_docked");

    // trayer quits: the window backend takes over and gives the window back;
    // a new trayer gets the icon docked again.
    Stop(m_trayer);
    // The backend changes and the window returns as two separate conditions; the window must come
    // back iconified, not opened over the user's work.
    ASSERT_TRUE(PumpUntil([&] { return std::string(m_dlg->Tray().BackendName()) == "window"; }));
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->IsWindowVisible() && m_dlg->IsIconic(); }));
    StartTrayer();
    ASSERT_TRUE(PumpUntil([&] { return std::string(m_dlg->Tray().BackendName()) == "xembed"; }));
    // Asked for again, as the new docking need not use the earlier icon window. The root id still
    // holds, because the X server has not been restarted.
    const unsigned long again = m_dlg->Tray().ActiveBackend()->IconWindowId();
    ASSERT_TRUE(PumpUntil([&] {
        const std::string parent = ParentOf(again);
        return !parent.empty() && root.find(parent) == std::string::npos;
    }));
}

TEST_F(TrayHostsTest, WithBothHostsOneIconShowsAndTheTrayTakesOverWhenTheWatcherGoes) {
    if (!HaveTools({"dbus-daemon", "Xvfb", "trayer", "xwininfo"})) GTEST_SKIP() << "needs dbus-daemon, Xvfb, trayer";
    // Both hosts are started before Open, so the dialog has a choice between them from the
    // beginning.
    ASSERT_TRUE(StartBus());
    auto watcher = std::make_unique<TestWatcher>(m_busAddress);
    ASSERT_TRUE(watcher->Ok());
    ASSERT_TRUE(StartXServer());
    StartTrayer();
    ASSERT_GT(m_trayer, 0);
    Open();
    // Counts the windows whose quoted title appears in the whole tree below the root. Unmapped
    // ones are listed too, so 0 means that no such window exists, not just that it is hidden.
    const auto iconsInTree = [&] {
        const std::string tree = RunShell("xwininfo -root -tree");
        size_t n = 0;
        for (size_t at = tree.find("\"QelMessengerTray\""); at != std::string::npos;
             at = tree.find("\"QelMessengerTray\"", at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] {
        watcher->Process();
        return std::string(m_dlg->Tray().BackendName()) == "sni";
    }));
    EXPECT_EQ(0u, iconsInTree()) << "the status notifier shows it; nothing is docked";
    watcher.reset();
    // With trayer still running the fallback is the docked icon, where the first test, without a
    // tray, ends at "window".
    ASSERT_TRUE(PumpUntil([&] { return std::string(m_dlg->Tray().BackendName()) == "xembed"; }));
    const unsigned long icon = m_dlg->Tray().ActiveBackend()->IconWindowId();
    const std::string root = RunShell("xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'");
    ASSERT_TRUE(PumpUntil([&] {
        const std::string parent = ParentOf(icon);
        return !parent.empty() && root.find(parent) == std::string::npos;
    }));
    EXPECT_EQ(1u, iconsInTree()) << RunShell("xwininfo -root -tree");
}

}  // namespace
