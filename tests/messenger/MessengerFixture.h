// The messenger's window against the web-server stand-in, on the virtual
// clock, with its frames in OS windows of their own: what its tests share.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "messenger/AddGameDialog.h"
#include "messenger/QelMessengerDlg.h"
#include "net/BCCurl.h"
#include "net/PBEMGameEvent.h"
#include "net/PBEMGameState.h"
#include "net/PBEMMessageManager.h"
#include "net/StandInWebServer.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "platform/gui/TestApi.h"
#include "platform/gui/TopLevelWindows.h"
#include "support/TestSupport.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"

namespace qel::messenger_test {

using namespace qel;
using namespace qel::gui::test;

// Pumps the window (and lets request threads run) until done, for at most 15 s.
inline bool PumpUntil(const std::function<bool()>& done) {
    // The limit counts the sleeps alone, 1500 rounds of 10 ms in real time; what Pump and done
    // take comes on top. The condition is looked at after each pump, so one that already holds
    // returns after a single round without sleeping.
    for (int waited = 0; waited < 15000; waited += 10) {
        Pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last look after the final sleep, so that a condition met during it still counts.
    return done();
}

inline std::string ReadAll(const CString& path) {
    std::string bytes;
    // The outcome of the read is not passed on: the caller gets whatever bytes holds. Tests that
    // wait for a file's content therefore look at the size of the result.
    ReadFileBytes(path, bytes);
    return bytes;
}

// A screen dump in X's XWD form, its top-right corner (width x height) saved
// as a PNG in QEL_SCREENSHOT_DIR.
inline void SaveXwdCorner(const std::string& xwd, int width, int height, const std::string& name) {
    // Without the variable nothing is saved and the test is unaffected. The highest header word
    // read below is 19, which ends at byte 80, so a dump of 100 bytes or more covers them all.
    const char* dir = getenv("QEL_SCREENSHOT_DIR");
    if (!dir || xwd.size() < 100) return;
    // Puts the i-th header word together from its bytes, highest first, so the byte order of the
    // machine running the test does not matter. The unsigned bytes keep values above 127 from
    // turning negative.
    auto word = [&xwd](size_t i) {
        const auto* b = reinterpret_cast<const unsigned char*>(xwd.data()) + i * 4;
        return static_cast<uint32_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
    };
    // The header: its size, then width, height, ..., bits per pixel, bytes per line, ..., colour count.
    const uint32_t header = word(0), screenWidth = word(4), screenHeight = word(5), bitsPerPixel = word(11),
                   lineBytes = word(12), colours = word(19);
    // The pixels follow the header and the colour table of 12 bytes an entry: a header of 100
    // bytes and 256 colours put them at 100 + 3072 = 3172.
    const size_t pixels = header + colours * 12;
    const uint32_t bytesPerPixel = bitsPerPixel / 8;  // 4, or 3 on some servers; blue first
    // A dump of another depth, smaller than the corner or cut short gives no picture. The width
    // test also keeps the unsigned subtraction in the copy loop from wrapping, and the size test
    // keeps its last row inside the dump.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || screenWidth < static_cast<uint32_t>(width) ||
        screenHeight < static_cast<uint32_t>(height) || xwd.size() < pixels + static_cast<size_t>(lineBytes) * screenHeight)
        return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Row y starts lineBytes further on for each row, and the columns are the rightmost
            // ones: with a screen 1280 wide and a corner of 300, x = 0 reads column 980.
            const auto* from = reinterpret_cast<const unsigned char*>(xwd.data()) + pixels + y * lineBytes +
                               (screenWidth - static_cast<uint32_t>(width) + x) * bytesPerPixel;
            // Cairo's RGB24 takes four bytes a pixel with the last unused, even when the dump has
            // three. Its rows are a stride apart, which may be more than width * 4.
            unsigned char* to = data + y * cairo_image_surface_get_stride(s) + x * 4;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    // Cairo has to be told that the pixels were written behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, (std::string(dir) + "/" + name + ".png").c_str());
    cairo_surface_destroy(s);
}

class MessengerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // The user folder is set before the two folder getters are asked, so that what they return
        // is created under the temporary directory.
        SetUserDataFolder(m_dir.Path());
        CreateFolder(GetPBEMFolder());
        CreateFolder(GetSavedGamesFolder());
        SetProfileIniPath(m_dir.File(L"Profile.ini"));
        // The program folder: the repository's pictures beside it, and later the game.
        namespace fs = std::filesystem;
        m_program = m_dir.File(L"bin");
        CreateFolder(m_program);
        // Three steps up from the fixtures folder, then into data: /r/a/b/c gives /r/data. A
        // trailing slash in the macro would use up one of the steps.
        const fs::path data = fs::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data";
        std::error_code ec;
        // With the error code given, a link that cannot be made does not throw, and SetUp goes on.
        fs::create_directory_symlink(data, fs::path(NativePath(m_program)) / "Data", ec);
        SetProgramFolder(m_program);
        m_server = StartStandInForClients();
        ASSERT_TRUE(m_server->IsRunning());
        CBCCurl create;
        create.SetURL(m_server->Url("/ServerAssets/PBEM/AddNewGame.php"));
        // The game G has its host in seat 0 with the password "host", and players in seats 1 and
        // 3; seat 2 is left out. The tests play seat 3, whose key is G-P03 and whose password is
        // p3.
        for (auto [field, value] : {std::pair{"GameName", "G"}, {"Player0Password", "host"},
                                    {"Player1Name", "One"}, {"Player1Flag", "Canada.bmp"}, {"Player1Password", "p1"},
                                    {"Player3Name", "Three"}, {"Player3Flag", "Brazil.bmp"}, {"Player3Password", "p3"}})
            create.AddFormField(field, value);
        create.Perform();
        ASSERT_EQ("<Result>Success</Result>", create.GetResponseString());
        // A failure handed to this handler is recorded against the running test without stopping
        // it.
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    }
    // Runs even when SetUp or Open gave up half way, hence the tests for a window. The window is
    // destroyed while the session still stands, and the dialog goes before the client it was given
    // by reference. The process-wide settings are then put back for the next test.
    void TearDown() override {
        if (m_dlg && m_dlg->m_hWnd) m_dlg->DestroyWindow();
        m_session.reset();
        m_dlg.reset();
        m_client.reset();
        SetFailureHandler(nullptr);
        SetWebServerSettings(CWebServerSettings());
        SetProfileIniPath(CString());
        SetProgramFolder(CString());
        SetUserDataFolder(test::TestUserFolder());
    }

    // The window as the program opens it, its first check answered.
    void Open() {
        // The session comes first, since the window needs it, then the client, which the dialog
        // refers to. A failed ASSERT here leaves only Open, not the test that called it.
        m_session = std::make_unique<Session>(Session::Desktop{});
        ASSERT_TRUE(m_session->Ok()) << WideToUtf8(qel::gui::LastError());
        m_client = std::make_unique<CPBEMMessageManager>();
        m_dlg = std::make_unique<CQelMessengerDlg>(*m_client);
        ASSERT_TRUE(m_dlg->Create(134, nullptr));
        ASSERT_TRUE(PumpUntil([&] { return !m_client->IsRequestRunning(); }));
        Pump();
    }

    // An event from the server to a seat, as the host's game uploads it.
    void Upload(int toPlayer, const std::string& type, const wchar_t* summary) {
        // Goes over HTTP with a transfer of its own, so m_client takes no part and learns of the
        // event only at its next check. Sender 0 and the password "host" are those of the game
        // made in SetUp.
        CPBEMGameEvent e;
        const std::string data = "payload";
        e.Set(0, L"G", L"", true, 0, false, toPlayer, type, summary, "", data.data(), static_cast<int>(data.size()));
        e.m_strVersion = L"0100001";
        CBCCurl up;
        up.SetURL(m_server->Url("/ServerAssets/PBEM/AddGameEvent3.php"));
        up.AddFormField("Password", "host");
        up.AddFormField("GameName", "G");
        up.AddFormField("FromServer", "1");
        up.AddFormField("FromPlayer", "0");
        up.AddFormField("ToServer", "0");
        up.AddFormField("ToPlayer", std::to_string(toPlayer));
        up.AddFormField("EventType", type);
        up.AddFormField("EventData1", "");
        up.AddFormFieldW("EventSummary", summary);
        up.AddFormField("EventData", e.GetEventText(false));
        up.AddFormField("LocalEventId", "1");
        up.AddFormField("AppVersion", "0100001");
        up.Perform();
        ASSERT_EQ("<Result>Success</Result>", up.GetResponseString());
    }

    // Picks an item of the popup the window has open.
    void ChoosePopupItem(const wchar_t* text) {
        CWnd* item = FindWindowByText(text);
        ASSERT_NE(nullptr, item) << DumpTree();
        ClickWindow(item);
    }

    // Adds a seat through the menu and the Add Game dialog; returns the box's message.
    CString AddGame(const wchar_t* key, const wchar_t* password) {
        CString said;
        // The scripts are set before the click, because a modal dialog does not return until it
        // ends. The outer one fills in the dialog; the inner one waits for the box that OK brings
        // up, keeps its text and closes it. Without a warning box the returned text is empty.
        ScriptModal([&](CWnd* w) {
            auto* d = dynamic_cast<CAddGameDialog*>(w);
            ASSERT_NE(nullptr, d);
            EXPECT_TRUE(qel::gui::HasOsWindow(d)) << "the larger dialog has a window of its own";
            d->m_editKey.SetWindowText(key);
            d->m_editPassword.SetWindowText(password);
            ScriptModal([&](CWnd* box) {
                if (auto* b = dynamic_cast<CWarningDialog*>(box)) said = b->m_strMessage;
                dynamic_cast<CDialog*>(box)->EndDialog(IDOK);
            });
            d->SendMessage(WM_COMMAND, IDOK, 0);
            // A dialog still open after the box, as after a refused password, is cancelled here;
            // otherwise the click on the menu would not come back.
            if (d->m_hWnd && qel::gui::IsInModalLoop(d)) d->EndDialog(IDCANCEL);
        });
        ClickWindow(&m_dlg->m_btnMenu);
        ChoosePopupItem(L"Add Game");
        Pump();
        return said;
    }

    // Members are destroyed from the last to the first, so the dialog goes before the client and
    // the folder outlives everything that uses it.
    test::TempDir m_dir;
    CString m_program;
    std::unique_ptr<StandInWebServer> m_server;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<CPBEMMessageManager> m_client;
    std::unique_ptr<CQelMessengerDlg> m_dlg;
};

}  // namespace qel::messenger_test
