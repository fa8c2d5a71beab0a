// The replay bar in a real window: where a click or drag seeks, the span of
// the replayed turns, pausing, the caption, and that a busy world is left alone.
#include <atomic>
#include <memory>
#include <thread>

#include "platform/gui/WindowSystem.h"
#include "states/GameScreens.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/ReplayLastTurn.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace qel::gui::test {
namespace {

constexpr int kBarX = 20, kBarY = 40;

class ReplayBarTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_settings.SetWorldSize(64, 64);
        m_world = std::make_unique<CWorldDesc>(&m_settings, false);
        m_owner.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 200), nullptr, 0);
        m_bar.Create(L"", WS_CHILD | WS_VISIBLE, CRect(kBarX, kBarY, kBarX + 203, kBarY + 24), &m_owner, 500);
        m_bar.Setup();
        m_bar.SetWorld(m_world.get());
        m_bar.LinkToWorld();
        Pump();
    }
    void TearDown() override {
        m_bar.DestroyWindow();
        m_owner.DestroyWindow();
        DialogTest::TearDown();
    }
    // A replay under way at the turn, paused at the time.
    void Replaying(int turn, float time, bool paused = true) {
        m_world->m_Calendar.m_iCurrentTurn = turn;
        m_world->m_bReplayMode = true;
        m_world->m_bReplayPaused = paused;
        m_world->ExchangeReplayTime(time);
        m_bar.UpdateDisplay();
    }
    void ClickBar(int x) { Click(kBarX + x, kBarY + 8); }
    int KnobX() const {
        for (const auto& image : m_bar.Images())
            if (image->m_pBitmap->GetFileName().Find(L"Thumb") >= 0) return image->m_x;
        return -1;
    }
    CString Caption() const { return m_bar.Texts().empty() ? CString() : m_bar.Texts().front()->m_strText; }

    CWorldBuildDesc m_settings;
    std::unique_ptr<CWorldDesc> m_world;
    CRecorder m_owner;
    CReplayLastTurn m_bar;
};

TEST_F(ReplayBarTest, ALinkedBarIsTheMapsReplayControlUntilItGoes) {
    IMapGameState& map = GetAppMapGameState();
    EXPECT_EQ(map.GetReplayControl(), static_cast<IMapReplayControl*>(&m_bar));
    {
        CReplayLastTurn other;
        other.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 203, 20), &m_owner, 501);
        other.Setup();
        other.LinkToWorld();
        EXPECT_EQ(map.GetReplayControl(), static_cast<IMapReplayControl*>(&other));
        g_pReplayLastTurn = nullptr;  // its panel lets go of this pointer first
        other.DestroyWindow();
    }
    // The map window plays on at speed 1, never through the freed bar.
    EXPECT_EQ(map.GetReplayControl(), nullptr);
}

TEST_F(ReplayBarTest, AClickOnTheTrackSeeksThereAndPauses) {
    struct Case {
        int span, turn, x;
        float time;
        int knobX;
    };
    const Case cases[] = {
        {1, 12, 61, 11.5f, 55},           // the middle of the one turn before
        {1, 12, 115, 11.99f, 104},        // right of the track acts as its end
        {1, 12, 4, 11.0f, 5},             // left of it: the span start
        {1000000, 20, 11, 1.0f, 5},       // the entire game spans 19 turns from 1
        {1000000, 20, 61, 10.5f, 55},
        {5, 3, 61, 2.0f, 55},             // a span is never more than the turns before
    };
    for (const Case& c : cases) {
        m_bar.SetTurnsToReplay(c.span);
        Replaying(c.turn, static_cast<float>(c.turn) - 0.5f, false);
        ClickBar(c.x);
        EXPECT_NEAR(m_world->GetReplayTime(), c.time, 1e-4) << c.x;
        EXPECT_TRUE(m_world->m_bReplayPaused);
        EXPECT_TRUE(m_world->m_bReplayMode);
        EXPECT_EQ(KnobX(), c.knobX) << c.x;
    }
    Screenshot("replay-bar-paused");
}

TEST_F(ReplayBarTest, ThePlayButtonTogglesAndAnIdleBarStartsAtTheSpanStart) {
    m_bar.SetTurnsToReplay(2);
    m_world->m_Calendar.m_iCurrentTurn = 12;
    m_world->ExchangeReplayTime(12.0f);  // at the turn's start, as a new turn leaves it
    m_bar.UpdateDisplay();
    EXPECT_EQ(KnobX(), -1);  // no replay: no knob, no caption
    EXPECT_TRUE(Caption().IsEmpty());
    ClickBar(40);
    EXPECT_TRUE(m_world->m_bReplayMode);
    EXPECT_FALSE(m_world->m_bReplayPaused);
    EXPECT_FLOAT_EQ(m_world->GetReplayTime(), 10.0f);

    m_world->ExchangeReplayTime(10.75f);
    ClickBar(125);
    EXPECT_TRUE(m_world->m_bReplayPaused);
    EXPECT_FLOAT_EQ(m_world->GetReplayTime(), 10.75f);  // not moved
    ClickBar(121);
    EXPECT_FALSE(m_world->m_bReplayPaused);
    EXPECT_FLOAT_EQ(m_world->GetReplayTime(), 10.75f);
}

TEST_F(ReplayBarTest, AtTurnOneAClickOnlySwitchesTheReplayOn) {
    m_world->m_Calendar.m_iCurrentTurn = 1;
    m_world->ExchangeReplayTime(-1.0f);
    ClickBar(61);
    EXPECT_TRUE(m_world->m_bReplayMode);
    EXPECT_FLOAT_EQ(m_world->GetReplayTime(), -1.0f);
}

TEST_F(ReplayBarTest, DraggingFollowsThePointer) {
    m_bar.SetTurnsToReplay(1);
    Replaying(12, 11.2f);
    MouseDown(kBarX + 31, kBarY + 8);
    EXPECT_NEAR(m_world->GetReplayTime(), 11.2f, 1e-4);
    MouseMove(kBarX + 81, kBarY + 8);
    EXPECT_NEAR(m_world->GetReplayTime(), 11.7f, 1e-4);
    MouseUp(kBarX + 81, kBarY + 8);
    EXPECT_NEAR(m_world->GetReplayTime(), 11.7f, 1e-4);
    EXPECT_FALSE(m_bar.m_bDragging);
}

TEST_F(ReplayBarTest, CaptionsShowTheTimeOrTheWholeTurn) {
    Replaying(12, 11.5f);
    EXPECT_EQ(Caption(), CString(L"11.50"));

    CReplayLastTurn own;  // the national summary's kind: its own values
    own.m_bShowFraction = false;
    own.m_fPosition = 11.9f;
    own.m_nEndTurn = 13;
    own.UpdateDisplay();
    ASSERT_FALSE(own.Texts().empty());
    EXPECT_EQ(own.Texts().front()->m_strText, CString(L"Turn 11"));
    // At its end turn the bar is idle: no caption.
    own.m_fPosition = 13.0f;
    own.UpdateDisplay();
    EXPECT_TRUE(own.Texts().empty());
}

// The turn server holds the world for a whole turn: a seek then waits for
// another click rather than moving objects under it.
TEST_F(ReplayBarTest, WhileAnotherThreadHoldsTheWorldNothingChanges) {
    m_bar.SetTurnsToReplay(1);
    Replaying(12, 11.2f, false);
    std::atomic<bool> held{false}, release{false};
    std::thread server([&] {
        qel::ScopedLock lock(m_world->GetMutex());
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    ClickBar(61);
    ClickBar(125);
    release = true;
    server.join();
    EXPECT_FLOAT_EQ(m_world->GetReplayTime(), 11.2f);
    EXPECT_FALSE(m_world->m_bReplayPaused);
    ClickBar(61);  // free again
    EXPECT_NEAR(m_world->GetReplayTime(), 11.5f, 1e-4);
}

}  // namespace
}  // namespace qel::gui::test
