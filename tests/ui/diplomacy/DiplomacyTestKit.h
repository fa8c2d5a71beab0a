// A window and a small game for the diplomacy windows' tests: a person
// (player 1, shown), a second person and a computer player, the game screen
// stood in for by a state that shows player 1's world, and a message manager
// whose sends can be read back.
#pragma once

#include <memory>

#include "app/AppState.h"
#include "common/CommonStateTestKit.h"
#include "net/MessageManager.h"
#include "server/TradeAgreement.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "world/WorldDescPlayer.h"

namespace qel::gui::test {

class CDiplomacyShownWorld : public CAppState {
public:
    CWorldDesc* GetWorldDesc() override { return m_pWorld; }
    CWorldDesc* m_pWorld = nullptr;
};

class DiplomacyTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(1024, 768);
        ASSERT_TRUE(m_session->Ok());
        UseRepositoryPictures();
        m_manager = std::make_unique<CMessageManager>();
        m_kit = std::make_unique<qel::test::CommonStateKit>();
        ASSERT_TRUE(m_kit->NewGame(m_kit->Settings({enumLocalPlayer, enumLocalPlayer, enumNoviceAI}), 5));
        m_kit->state.StopAIThread();
        m_world = m_kit->state.GetPlayerWorld(1);
        ASSERT_NE(m_world, nullptr);
        m_world->m_fMoney = 500.0f;
        m_world->m_fIron = 50.0f;
        m_world->m_fOil = 50.0f;
        m_world->m_fFood = 50.0f;
        m_state = std::make_unique<CDiplomacyShownWorld>();
        m_state->m_pWorld = m_world;
    }
    void TearDown() override {
        Pump();
        m_state.reset();
        m_kit.reset();
        m_manager.reset();
        m_session.reset();
        SetFailureHandler(nullptr);
        SetProgramFolder(CString());
    }
    CWorldBuildDesc& Settings() { return *m_kit->state.GetWorldBuildDesc(); }

    std::unique_ptr<Session> m_session;
    std::unique_ptr<CMessageManager> m_manager;
    std::unique_ptr<qel::test::CommonStateKit> m_kit;
    std::unique_ptr<CDiplomacyShownWorld> m_state;
    CWorldDescPlayer* m_world = nullptr;
};

inline constexpr int kMoney = CTradeAgreement::enumMoney, kIron = CTradeAgreement::enumIron,
                     kOil = CTradeAgreement::enumOil, kFood = CTradeAgreement::enumFood;

}  // namespace qel::gui::test
