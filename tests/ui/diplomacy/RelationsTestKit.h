// A window and a four-nation game for the relations dialogs' tests: three
// people at this machine (player 1 shown) and a computer player, the game's
// messages carried by a real message manager, and preferences on the
// scratch profile.
#pragma once

#include <memory>

#include "app/GameMessageServices.h"
#include "app/Preferences.h"
#include "common/CommonStateTestKit.h"
#include "net/MessageManager.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "world/WorldDescPlayer.h"

namespace qel::gui::test {

class RelationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(1024, 768);
        ASSERT_TRUE(m_session->Ok());
        UseRepositoryPictures();
        m_manager = std::make_unique<CMessageManager>();
        SetMessageManager(m_manager.get());
        m_kit = std::make_unique<qel::test::CommonStateKit>();
        m_services = std::make_unique<CGameMessageServices>(m_kit->state);
        ASSERT_TRUE(m_kit->NewGame(
            m_kit->Settings({enumLocalPlayer, enumLocalPlayer, enumLocalPlayer, enumLocalPlayer}), 5));
        m_kit->state.StopAIThread();
        m_world = m_kit->state.GetPlayerWorld(1);
        ASSERT_NE(m_world, nullptr);
        m_preferences = std::make_unique<CPreferences>();
    }
    void TearDown() override {
        Pump();
        Drain();
        m_preferences.reset();
        m_kit->state.Clear();
        m_services.reset();
        m_kit.reset();
        SetMessageManager(nullptr);
        m_manager.reset();
        m_session.reset();
        SetFailureHandler(nullptr);
        SetProgramFolder(CString());
    }
    // Carries out what the messages sent so far bring (there is no main window to post to).
    void Drain() {
        for (int i = 0; i < 10 && !m_manager->AreQueuesEmpty(); ++i) m_manager->ExecuteQueued();
    }
    CWorldBuildDesc& Settings() { return *m_kit->state.GetWorldBuildDesc(); }
    int TargetOf(int player) { return m_kit->state.GetPlayer(player)->m_iMessageTargetId; }

    std::unique_ptr<Session> m_session;
    std::unique_ptr<CMessageManager> m_manager;
    std::unique_ptr<qel::test::CommonStateKit> m_kit;
    std::unique_ptr<CGameMessageServices> m_services;
    std::unique_ptr<CPreferences> m_preferences;
    CWorldDescPlayer* m_world = nullptr;
};

}  // namespace qel::gui::test
