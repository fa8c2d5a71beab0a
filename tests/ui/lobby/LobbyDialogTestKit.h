// What the lobby dialogs' tests share: a window session with the program's
// pictures, a scratch per-user folder (profile, saved games, trackers), the
// real web-server stand-in writing its request log, and warning boxes
// answered and recorded as they open.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/DocumentFolders.h"
#include "net/StandInWebServer.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/MessageDialogs.h"

namespace qel::gui::test {

// Gives each dialog test its own user folder, points the program's folder and profile settings at
// it, and puts them back afterwards. StartServer launches a web server that logs requests into
// that folder, and the LogLines helpers read the log back. ExpectBox queues a script that closes
// the next modal window and stores its text in m_boxes, which TakeBoxes hands over and empties.
// Scripts must be queued before the action that opens the box.
class LobbyDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Kept for TearDown, because the user folder is a setting shared by the whole program and
        // not part of this fixture.
        m_oldUserFolder = qel::GetUserDataFolder();
        qel::SetUserDataFolder(m_dir.Path());
        qel::SetProfileIniPath(m_dir.File(L"Profile.ini"));
        for (const wchar_t* sub : {L"SavedGames", L"PBEM"})
            std::filesystem::create_directories(qel::NativePath(m_dir.File(sub)));
        SetSavedGamesFolder(m_dir.File(L"SavedGames") + L"/");
        SetPBEMFolder(m_dir.File(L"PBEM") + L"/");
        // Only the path is fixed here; no file exists until something is logged.
        m_log = qel::NativePath(m_dir.File(L"requests.log"));
    }
    // The server stops first, then the settings that pointed at it are replaced by default ones,
    // so nothing stays aimed at a stopped server or at this test's folder.
    void TearDown() override {
        m_server.reset();
        SetWebServerSettings(CWebServerSettings());
        SetSavedGamesFolder(CString());
        SetPBEMFolder(CString());
        qel::SetProfileIniPath(CString());
        qel::SetUserDataFolder(m_oldUserFolder);
        DialogTest::TearDown();
    }
    void StartServer(std::vector<std::string> extra = {}) {
        // The log option is added to whatever the test passes, so a restarted server writes to the
        // same path.
        extra.insert(extra.end(), {"--request-log", m_log});
        // The new server starts before the assignment drops an old one, so tests that restart
        // reset m_server first.
        m_server = StartStandInForClients(extra);
        ASSERT_TRUE(m_server->IsRunning());
    }
    // Reads the file anew on each call. A missing log gives an empty list, the same as no
    // requests.
    std::vector<std::string> LogLines() const {
        std::ifstream in(m_log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string LogText() const {
        std::ifstream in(m_log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The log lines of one page.
    std::vector<std::string> LogLinesOf(const std::string& page) const {
        std::vector<std::string> lines;
        // Matches the text anywhere in the line, so pass the full page name: "NewGame.php" would
        // find both JoinNewGame.php and GetNewGame.php.
        for (const std::string& line : LogLines())
            if (line.find(page) != std::string::npos) lines.push_back(line);
        return lines;
    }
    // The next warning box records its message and is closed.
    void ExpectBox() {
        // One call covers one window. Another kind of dialog is recorded as "(not a box)" and
        // closed too, so the test fails on its comparison and does not hang.
        ScriptModal([this](CWnd* d) {
            auto* box = dynamic_cast<CWarningDialog*>(d);
            m_boxes.push_back(box ? qel::WideToUtf8(box->m_strMessage) : std::string("(not a box)"));
            static_cast<CDialog*>(d)->EndDialog(IDOK);
        });
    }
    // Emptying the list on the way out keeps boxes of an earlier step from showing up in the next
    // check.
    std::vector<std::string> TakeBoxes() { return std::exchange(m_boxes, {}); }

    qel::test::TempDir m_dir;
    CString m_oldUserFolder;
    std::string m_log;
    std::unique_ptr<StandInWebServer> m_server;
    std::vector<std::string> m_boxes;
};

}  // namespace qel::gui::test
