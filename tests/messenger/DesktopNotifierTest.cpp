// Balloons are desktop notifications: dunst on a private session bus shows
// the title and text, and a second balloon replaces the first.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "messenger/MessengerFixture.h"
#include "messenger/SystemTray.h"

namespace {

// Returns what the command printed, or an empty string if it could not be started. The exit status
// is not looked at, so callers judge by the text.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

TEST(DesktopNotifierTest, BalloonIsANotificationThatReplacesTheLast) {
    // which prints one path per program found, so a count of 3 means all are there.
    if (Shell("which dunst dbus-daemon dunstctl | wc -l").find('3') == std::string::npos || !getenv("DISPLAY"))
        GTEST_SKIP() << "needs dunst, dbus-daemon and a display";
    // A private bus: "address\npid\n".
    const std::string bus = Shell("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
    const size_t line = bus.find('\n');
    ASSERT_NE(std::string::npos, line);
    const std::string address = bus.substr(0, line);
    const int busPid = std::stoi(bus.substr(line + 1));
    const char* oldAddress = getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = oldAddress ? oldAddress : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // The shell prints the background process's id. Sending dunst's own output elsewhere keeps it
    // from holding the pipe open, which would leave Shell reading until dunst ended.
    const int dunstPid = std::stoi(Shell("dunst >/dev/null 2>&1 & echo $!"));
    bool up = false;
    // Up to 100 tries with 50 ms between them, about 5 seconds plus the time the commands take.
    for (int i = 0; i < 100 && !up; ++i) {
        up = Shell("dunstctl is-paused 2>/dev/null").find("false") != std::string::npos;
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(up) << "dunst did not come up";
    {
        // Scoped so that the notifier is gone before the bus is stopped.
        CDesktopNotifier notifier;
        EXPECT_TRUE(notifier.Show(L"1 New Event", L"Three submitted orders", 20000));
        Shell("sleep 0.3");
        if (getenv("QEL_SCREENSHOT_DIR")) {
            const std::string dump = "/tmp/qel_notification_" + std::to_string(getpid()) + ".xwd";
            Shell("xwd -root -silent -out " + dump);
            qel::messenger_test::SaveXwdCorner(qel::messenger_test::ReadAll(CString(qel::Utf8ToWide(dump))), 420, 160,
                                               "messenger_notification");
            std::remove(dump.c_str());
        }
        EXPECT_TRUE(notifier.Show(L"2 New Events", L"One wrote\nTwo declared war", 20000));
        EXPECT_EQ("1", Shell("dunstctl count displayed").substr(0, 1)) << "the second replaces the first";
        // Closing moves the shown balloon into the history. The first was replaced rather than
        // closed, so its title must not appear there.
        Shell("dunstctl close-all; sleep 0.3");
        const std::string history = Shell("dunstctl history");
        EXPECT_NE(std::string::npos, history.find("2 New Events")) << history;
        EXPECT_NE(std::string::npos, history.find("Two declared war")) << history;
        EXPECT_EQ(std::string::npos, history.find("1 New Event\"")) << history;
    }
    kill(dunstPid, SIGTERM);
    kill(busPid, SIGTERM);
    // Puts the environment back for later tests in this process, keeping unset apart from empty.
    if (oldAddress) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
