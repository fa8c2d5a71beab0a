// A real window session for the screens: the repository's pictures, a
// scratch per-user folder, the main window made on demand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppState.h"
#include "app/VrelDlg.h"
#include "mapview/images/AppImages.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/TestApi.h"
#include "tests/app/AppTestSupport.h"

namespace qel::states::test {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        qel::gui::test::SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<qel::gui::test::Session>(m_nWidth, m_nHeight);
        ASSERT_TRUE(m_session->Ok());
        std::filesystem::current_path(qel::gui::test::UseRepositoryProgramFolder());
        m_user = std::filesystem::temp_directory_path() / ("qel_states_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_user);
        std::filesystem::create_directories(m_user);
        if (!m_bKeepUserFolder) SetUserDataFolder(CString(Utf8ToWide(m_user.string())));
    }
    void TearDown() override {
        if (m_dlg) {
            if (m_dlg->IsWindow()) m_dlg->SendMessage(WM_CLOSE);
            if (m_dlg->IsWindow()) m_dlg->DestroyWindow();
            m_dlg.reset();
        }
        SetInitialAppStateMaker(nullptr);
        m_session.reset();
        qel::gui::test::SetFailureHandler(nullptr);
        if (!m_bKeepUserFolder) SetUserDataFolder(CString());
        SetProgramFolder(CString());
        std::error_code ec;
        std::filesystem::remove_all(m_user, ec);
    }
    // The main window at the session's size.
    CVrelDlg& MainWindow() {
        m_dlg = std::make_unique<CVrelDlg>();
        EXPECT_TRUE(m_dlg->CreateModeless(nullptr));
        m_dlg->SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOZORDER);
        qel::gui::test::Pump();
        return *m_dlg;
    }
    static void Shot(const std::string& name) { qel::gui::test::Screenshot(name); }

    int m_nWidth = 1024, m_nHeight = 768;
    bool m_bKeepUserFolder = false;  // a common-state kit sets the folder itself
    std::unique_ptr<qel::gui::test::Session> m_session;
    std::unique_ptr<CVrelDlg> m_dlg;
    std::filesystem::path m_user;
};

// The game's pictures for a suite of game screens, read once: decoding them
// is a large part of each screen's set-up, and no test changes them. The
// suite frees them when it ends (TearDownTestSuite); the window whose GL
// context holds their textures stays open between its tests.
inline std::unique_ptr<CAppImages>& SuiteGameImagesSlot() {
    static std::unique_ptr<CAppImages> images;
    return images;
}
inline CAppImages& SuiteGameImages() {
    std::unique_ptr<CAppImages>& images = SuiteGameImagesSlot();
    if (!images) {
        images = std::make_unique<CAppImages>();
        images->LoadAll();
        images->LoadGameImages();
    }
    return *images;
}
inline void FreeSuiteGameImages() { SuiteGameImagesSlot().reset(); }

// A child's rectangle in its parent's client coordinates.
inline CRect PlaceOf(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    w->GetParent()->ScreenToClient(&r);
    return r;
}

inline CPoint CentreOf(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    return r.CenterPoint();
}

}  // namespace qel::states::test
