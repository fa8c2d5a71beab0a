// The map window's input in a real window under the display, driven by
// injected pointer events on the virtual clock: wheel zoom steps, the
// overview's middle click, panning, events handed to the screens, band
// marks, cursor modes (also while another thread holds the world) and the
// tooltip manager's registration.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "mapview/MapWindowTestKit.h"
#include "platform/Mutex.h"
#include "platform/ProfileIni.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/Font.h"
#include "platform/gui/GuiTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/BCTooltip2.h"
#include "toolkit/BCTooltipOwner.h"

namespace qel::mapview::test {
namespace {

using qel::gui::test::AdvanceClock;
using qel::gui::test::KeyDown;
using qel::gui::test::KeyUp;
using qel::gui::test::Screenshot;
using qel::gui::test::MouseDown;
using qel::gui::test::MouseMove;
using qel::gui::test::MouseUp;
using qel::gui::test::Pump;
using qel::gui::test::SpendTime;
using qel::gui::test::Wheel;

// A map object with a fixed kind, position, owner and selection, so a test decides by constructor
// arguments which branch of the map code it reaches. m_bAir is the exception: it is public and
// starts false, and a test may turn it on after the object is attached.
class CTestPoi : public IWorldPoi {
public:
    CTestPoi(int kind, float x, float y, int owner = 1, bool selected = false)
        : m_nKind(kind), m_fX(x), m_fY(y), m_nOwner(owner), m_bSelected(selected) {}
    int GetKind() const override { return m_nKind; }
    void GetPosition(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
    }
    int GetOwner() const override { return m_nOwner; }
    bool IsSelected() const override { return m_bSelected; }
    // Mobility follows from the kind: units and unit groups count as mobile, while the cities and
    // mountains used below do not. Rally point tests therefore attach cities and order tests
    // attach units or groups.
    bool IsMobile() const override { return m_nKind == enumPoiUnit || m_nKind == enumPoiUnitGroup; }
    bool IsAirUnit() const override { return m_bAir; }
    bool m_bAir = false;

private:
    int m_nKind;
    float m_fX, m_fY;
    int m_nOwner;
    bool m_bSelected;
};

// A screen that records what the map hands it and answers the cursor's questions.
class CRecordingScreen : public IMapScreen {
public:
    CRecordingScreen(CLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // The line holds the button state, then two world points. The first is where the pointer was
    // before the move and the second where it is now, as
    // ButtonsAndMovesGoToTheScreensAsWorldPoints expects.
    void OnMapMouseMove(bool down, float px, float py, float x, float y) override {
        m_log.push_back(m_name + ".Move " + (down ? "down " : "up ") + Pt(px, py) + " " + Pt(x, y));
    }
    void OnMapLButtonDown(UINT, int x, int y) override { m_log.push_back(m_name + ".Down " + Pt(x, y)); }
    void AfterMapLButtonDown() override { m_log.push_back(m_name + ".AfterDown"); }
    void OnMapLButtonUp(UINT, int x, int y) override { m_log.push_back(m_name + ".Up " + Pt(x, y)); }
    void OnMapDoubleClick(IWorldPoi& o) override { m_log.push_back(m_name + ".Double " + std::to_string(o.GetKind())); }
    void OnMapKeyDown(UINT key) override { m_log.push_back(m_name + ".Key " + std::to_string(key)); }
    int GetMapMode() const override { return m_nMapMode; }
    int GetPlayerNumber() const override { return 1; }
    int GetLocalPlayerNumber() const override { return 1; }
    int GetViewingPlayer() const override { return 1; }
    // The two answers let a test see which question the map asked: 9 means a city was the target,
    // 1 any other object, and the default 7 from EvaluatePoint means the bare point was judged.
    int EvaluateTarget(IWorldPoi&, IWorldPoi& target, bool) override { return target.GetKind() == enumPoiCity ? 9 : 1; }
    int EvaluatePoint(IWorldPoi&, float, float, bool) override { return m_nPointMode; }
    bool AcceptsMapOrders() const override { return m_bOrders; }
    // A single unit queues orders and a group does not, so one right click with Ctrl shows both
    // outcomes in the same log.
    bool CanQueueOrders(IWorldPoi& o) override { return o.GetKind() == enumPoiUnit; }
    void ClearOrders(IWorldPoi& o) override { m_log.push_back(m_name + ".Clear " + Id(o)); }
    void IssueOrderAgainst(IWorldPoi& o, IWorldPoi& t, int, int, int n) override {
        m_log.push_back(m_name + ".Order " + Id(o) + " at " + Id(t) + " #" + std::to_string(n));
    }
    void IssueMoveTo(IWorldPoi& o, float x, float y) override {
        m_log.push_back(m_name + ".MoveTo " + Id(o) + " " + Pt(x, y));
    }
    void SetRallyPoint(IWorldPoi& c, int mode, int id, float x, float y) override {
        m_log.push_back(m_name + ".Rally" + std::to_string(mode) + " " + Id(c) + " " + std::to_string(id) + " " +
                        Pt(x, y));
    }
    void ClearRallyPoint(IWorldPoi& c, int mode) override {
        m_log.push_back(m_name + ".ClearRally" + std::to_string(mode) + " " + Id(c));
    }
    void AfterMapOrders() override { m_log.push_back(m_name + ".AfterOrders"); }
    // The fraction is there to be dropped: the measuring tooltip is expected to read "Distance
    // 123".
    float GetMeasuredDistance() const override { return 123.4f; }
    int m_nMapMode = 0;
    int m_nPointMode = 7;
    bool m_bOrders = true;

private:
    static std::string Id(IWorldPoi& o) { return std::to_string(o.GetObjectId()); }
    // Coordinates are cut toward zero, not rounded, so 200.9 is logged as 200. Expected lines can
    // then be written with whole numbers.
    static std::string Pt(float x, float y) {
        return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    }
    CLog& m_log;
    std::string m_name;
};

// Adds two switchable screens to the recording game state. Clearing m_bGame or m_bEditor makes the
// getter return null, which is how tests play the case of no open screen.
class CInputGameState : public CRecordingGameState {
public:
    // Both screens write to the log that the base class also gets. Calls to the game screen and to
    // the editor therefore keep their relative order, but a test that wants screen calls alone has
    // to filter by the "Game." or "Editor." prefix.
    CInputGameState(CLog& log, const CWorldBuildDesc* settings)
        : CRecordingGameState(log, settings), m_Game(log, "Game"), m_Editor(log, "Editor") {}
    IMapScreen* GetGameScreen() override { return m_bGame ? &m_Game : nullptr; }
    IMapScreen* GetMapEditor() override { return m_bEditor ? &m_Editor : nullptr; }
    bool m_bGame = true, m_bEditor = false;
    CRecordingScreen m_Game, m_Editor;
};

// Preferences as plain flags. By default the wheel may zoom and panning is not reversed, and a
// test changes them while the map is running.
class CInputApplication : public CTestApplication {
public:
    bool AllowMouseWheelZoom() const override { return m_bWheel; }
    bool ReverseMousePanning() const override { return m_bReverse; }
    // Two resource ids resolve to system cursors, which lets
    // CursorApplySetsTheModesCursorAndRecordsTheMode compare handles. Every other id gives null.
    HCURSOR GetResourceCursor(int id) const override {
        return id == 165 ? LoadSystemCursor(IDC_HAND) : id == 167 ? LoadSystemCursor(IDC_CROSS) : nullptr;
    }
    bool m_bWheel = true, m_bReverse = false;
};

class CRecordingTooltips : public ITooltipManager {
public:
    // Counts moves and ignores other messages, so clicks or window messages relayed by the map
    // cannot disturb the count.
    void RelayEvent(const MSG* msg) override {
        if (msg->message == WM_MOUSEMOVE) ++m_nMoves;
    }
    void SetTooltipText(CWnd*, const CString&) override {}
    void SetTooltipOwner(CWnd* wnd, CBCTooltip2Owner*) override { m_pOwnerWindow = wnd; }
    // Forgets the owner only if that very window is removed. A null owner after destruction
    // therefore proves that the map took itself off, not some other window.
    void RemoveWindow(CWnd* wnd) override {
        if (wnd == m_pOwnerWindow) m_pOwnerWindow = nullptr;
    }
    int m_nMoves = 0;
    CWnd* m_pOwnerWindow = nullptr;
};

// Holds the world's mutex on another thread while it lives.
class CBusyWorld {
public:
    // The constructor spins until the thread reports that it has the mutex. Without that wait the
    // test body could run before the lock is taken and find the world free.
    explicit CBusyWorld(CWorldDesc& world) : m_thread([&] {
        qel::ScopedLock lock(world.GetMutex());
        m_bHeld = true;
        while (!m_bRelease) std::this_thread::yield();
    }) {
        while (!m_bHeld) std::this_thread::yield();
    }
    // The thread's function ends after the flag is set and its ScopedLock gives the mutex back.
    // Because of the join, the world is free again as soon as the block holding this object is
    // left.
    ~CBusyWorld() {
        m_bRelease = true;
        m_thread.join();
    }

private:
    // The flags must stay declared before m_thread. Members are initialised in order of
    // declaration, and the thread reads both flags as soon as it starts.
    std::atomic<bool> m_bHeld{false}, m_bRelease{false};
    std::thread m_thread;
};

// Base of the map window tests: a 640 by 480 frame as parent, a 2000 by 2000 world without
// wrapping, and a map window wired to the recording application and game state. SetUp leaves the
// map window uncreated. A test calls Create, and then Show if it wants the world displayed.
class MapWindowInputTest : public qel::gui::test::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before windows are created on a display that may not be there.
        if (HasFatalFailure()) return;
        // Zoom steps are written to the profile. Pointing it at a file in the temporary directory
        // gives each test its own settings.
        qel::SetProfileIniPath(m_dir.File(L"Profile.ini"));
        m_frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        m_map.m_pApplication = &m_app;
        m_map.m_pGameState = &m_state;
        m_map.m_bNoScrollBars = true;
    }
    // The map is a child of the frame, so it goes first. The profile path is put back to empty,
    // since it is a process-wide setting that would otherwise still name this test's temporary
    // file.
    void TearDown() override {
        m_map.DestroyWindow();
        m_frame.DestroyWindow();
        qel::SetProfileIniPath(CString());
        GuiTest::TearDown();
    }
    // Kept apart from SetUp so that a derived fixture can prepare its world or tooltip window
    // first. Pump handles the messages that creation has queued.
    void Create() {
        m_map.Create(CRect(0, 0, 640, 480), &m_frame);
        Pump();
    }
    // Needs Create first. The content is 60 larger than the world in each direction, and one frame
    // period is let pass so that the window has run a frame before the test acts.
    void Show() {
        m_map.SetWorld(m_world.world.get());
        m_map.SetContentSize(2000 + 60, 2000 + 60);
        m_map.SetFocus();
        AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    }
    // Lets the zoom movement finish.
    void Settle() {
        // The limit of 12 steps keeps a zoom that fails to arrive from hanging the test. In that
        // case the loop just ends with m_fZoom still away from its target.
        for (int i = 0; i < 12 && m_map.m_fZoom != m_map.m_fZoomTarget; ++i) m_map.StepZoomAnimation();
    }
    // The default "none" equals the marker that the wheel test writes, so both a missing entry and
    // an untouched one read as nothing stored.
    CString StoredZoom() { return qel::GetProfileString(L"Zoom", L"NormalZoom", L"none"); }

    qel::test::TempDir m_dir;
    qel::gui::test::CRecorder m_frame;
    CInputApplication m_app;
    CLog m_log;
    // The order of these members matters: the game state keeps references into m_log and m_world,
    // so both must be built before it. The map window comes last and is therefore destroyed first.
    CTestWorld m_world{2000, 2000, false, false};
    CInputGameState m_state{m_log, &m_world.settings};
    CGLMapWindow2 m_map;
};

// A notch changes the zoom by 0.2 between 0.5 and 2.0, and a step that would pass 1.0 or an end
// stops there. From 0.5 the first notch gives 0.7 and the second gives 1.0 instead of 0.9; going
// down from 0.6 gives 0.5 instead of 0.4. A repeated last value in a row is a notch at the end
// that changes nothing.
TEST_F(MapWindowInputTest, WheelStepsTheNormalZoomAndStoresOnlyRealSteps) {
    Create();
    Show();
    const struct {
        float start;
        int notches;
        std::vector<float> zooms;
    } cases[] = {
        {1.0f, 1, {1.2f, 1.4f, 1.6f, 1.8f, 2.0f, 2.0f}},
        {1.0f, -1, {0.8f, 0.6f, 0.5f, 0.5f}},
        {0.5f, 1, {0.7f, 1.0f}},
        {2.0f, -1, {1.8f, 1.6f, 1.4f, 1.2f, 1.0f}},
    };
    for (const auto& c : cases) {
        m_map.m_fNormalZoom = c.start;
        for (size_t i = 0; i < c.zooms.size(); ++i) {
            const float before = m_map.m_fNormalZoom;
            // The stored value is overwritten before each notch, so anything else found afterwards
            // was written by this very step.
            qel::WriteProfileString(L"Zoom", L"NormalZoom", L"none");
            const float targetBefore = m_map.m_fZoomTarget;
            Wheel(320, 240, c.notches);
            SCOPED_TRACE(testing::Message() << "from " << c.start << " step " << i);
            EXPECT_NEAR(m_map.m_fNormalZoom, c.zooms[i], 1e-5);
            // Comparing floats exactly works because the ends are hit exactly. In the first row
            // the zoom is 2.0 before the sixth notch and 2.0 is expected after it, so neither the
            // profile nor the zoom target may change.
            if (c.zooms[i] == before) {
                EXPECT_EQ(StoredZoom(), L"none");
                EXPECT_EQ(m_map.m_fZoomTarget, targetBefore);
            } else {
                EXPECT_NE(StoredZoom(), L"none");
                EXPECT_EQ(m_map.m_fZoomTarget, m_map.m_fNormalZoom);
            }
            // Finishes the zoom movement so that the next notch starts with the window at rest.
            Settle();
        }
        // The ends and the snap land exactly.
        if (c.zooms.back() == 1.0f || c.zooms.back() == 2.0f || c.zooms.back() == 0.5f) {
            // The tolerance above would let 1.9999999 pass. An end or the snap has to be the exact
            // value, or a further notch at the end would count as a real step.
            EXPECT_EQ(m_map.m_fNormalZoom, c.zooms.back());
        }
    }
}

TEST_F(MapWindowInputTest, WheelNeedsAScreenAndThePreferenceYetZoomKeysStep) {
    Create();
    Show();
    // With neither a game screen nor an editor the wheel is ignored, although the preference
    // allows it.
    m_state.m_bGame = false;
    Wheel(320, 240, 1);
    EXPECT_EQ(m_map.m_fNormalZoom, 1.0f);
    m_state.m_bEditor = true;  // the map editor counts too
    Wheel(320, 240, 1);
    EXPECT_NEAR(m_map.m_fNormalZoom, 1.2f, 1e-6);
    m_app.m_bWheel = false;
    Wheel(320, 240, 1);
    EXPECT_NEAR(m_map.m_fNormalZoom, 1.2f, 1e-6);
    // ZoomStep is called directly with no screen open and the wheel preference off, and it still
    // steps. Both conditions belong to the wheel path, not to the step itself.
    m_state.m_bEditor = false;
    m_map.ZoomStep(120);
    EXPECT_NEAR(m_map.m_fNormalZoom, 1.4f, 1e-6);
    m_map.ZoomStep(0xFF88);  // -120 as a 16-bit value
    EXPECT_NEAR(m_map.m_fNormalZoom, 1.2f, 1e-6);
}

// The limit lies at 200 ms: a press held for 199 ms opens the overview and one held for 200 ms
// does not. The longer press comes first because it leaves the overview closed, as the next
// round's assertion needs.
TEST_F(MapWindowInputTest, ShortMiddleClickTogglesTheOverview) {
    Create();
    Show();
    const struct {
        uint32_t heldMs;
        bool overview;
    } cases[] = {{200, false}, {199, true}};
    for (const auto& c : cases) {
        ASSERT_FALSE(m_map.m_bOverviewActive);
        SpendTime(1000);  // not the second press of a double click
        MouseDown(320, 240, 2);
        SpendTime(c.heldMs);
        MouseUp(320, 240, 2);
        EXPECT_EQ(m_map.m_bOverviewActive, c.overview) << c.heldMs;
        // The drag flag has to drop on release in both cases, whether or not the press counted as
        // a click.
        EXPECT_FALSE(m_map.m_bMiddleDrag);
    }
    // A second short click in the overview zooms back in to the point.
    Settle();
    SpendTime(1000);
    MouseDown(100, 100, 2);
    MouseUp(100, 100, 2);
    EXPECT_FALSE(m_map.m_bOverviewActive);
    // The normal zoom is kept while the overview is shown, so leaving the overview has a value to
    // go back to.
    EXPECT_EQ(m_map.m_fZoomTarget, m_map.m_fNormalZoom);
}

// Three pixels to the right scroll by 6 world units, or by -6 with reversed panning. The vertical
// position must stay as it was, since the pointer moved along x alone.
TEST_F(MapWindowInputTest, MiddleDragPansTwoUnitsPerPixelAndPutsThePointerBack) {
    Create();
    Show();
    m_map.ScrollTo(1000, 1000);
    for (bool reverse : {false, true}) {
        m_app.m_bReverse = reverse;
        const int x0 = m_map.GetScrollX(), y0 = m_map.GetScrollY();
        // Puts the pointer on the press point beforehand, so that the drag below is exactly 3
        // pixels long.
        MouseMove(200, 200);
        SpendTime(1000);  // not the second press of a double click
        MouseDown(200, 200, 2);
        MouseMove(203, 200);
        EXPECT_EQ(m_map.GetScrollX() - x0, reverse ? -6 : 6);
        EXPECT_EQ(m_map.GetScrollY(), y0);
        CPoint pointer;
        GetCursorPos(&pointer);
        // The pointer is set back to the press point after the move. m_LastMouse must agree with
        // it, or the next move would be measured from the wrong place.
        EXPECT_EQ(pointer, CPoint(200, 200));
        EXPECT_EQ(m_map.m_LastMouse, CPoint(200, 200));
        // Held for longer than the 200 ms of a short click, so the release ends the drag without
        // opening the overview.
        SpendTime(500);
        MouseUp(200, 200, 2);
        EXPECT_FALSE(m_map.m_bOverviewActive);
    }
    // Without the middle button the view stays.
    const int x0 = m_map.GetScrollX();
    MouseMove(250, 200);
    EXPECT_EQ(m_map.GetScrollX(), x0);
}

// The game screen is told before the editor, and a press gives the game screen an extra AfterDown
// that the editor does not get. Moves carry world points, while presses and releases carry window
// pixels, such as 100,50.
TEST_F(MapWindowInputTest, ButtonsAndMovesGoToTheScreensAsWorldPoints) {
    Create();
    Show();
    m_map.ScrollTo(1000, 1000);
    const CPoint at = m_map.ScreenToWorld(100, 50), later = m_map.ScreenToWorld(110, 60);
    m_state.m_bEditor = true;
    MouseMove(100, 50);
    MouseDown(100, 50);
    MouseMove(110, 60);
    MouseUp(110, 60);
    auto pt = [](CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
    // The first move reports the world point of pixel 0,0 as its previous position, since the map
    // has seen no pointer before. The second starts from where the first ended.
    const CLog expected = {
        "Game.Move up " + pt(m_map.ScreenToWorld(0, 0)) + " " + pt(at),
        "Editor.Move up " + pt(m_map.ScreenToWorld(0, 0)) + " " + pt(at),
        "Game.Down 100,50", "Game.AfterDown", "Editor.Down 100,50",
        "Game.Move down " + pt(at) + " " + pt(later),
        "Editor.Move down " + pt(at) + " " + pt(later),
        "Game.Up 110,60", "Editor.Up 110,60",
    };
    // The game state writes its own lines to the same log, so the screens' lines are picked out by
    // prefix before comparing.
    CLog input;
    for (const auto& line : m_log)
        if (line.rfind("Game.", 0) == 0 || line.rfind("Editor.", 0) == 0) input.push_back(line);
    EXPECT_EQ(input, expected);

    // In the overview a left release zooms in and goes to no screen.
    m_map.EnterOverview();
    m_log.clear();
    MouseDown(300, 300);
    MouseUp(300, 300);
    EXPECT_FALSE(m_map.m_bOverviewActive);
    for (const auto& line : m_log) EXPECT_EQ(line.find(".Up"), std::string::npos) << line;
}

// An object on the band's edge is outside: x = 10 is not in a band starting at 10. In a world 1000
// wide that wraps, a band from 990 to 1010 also covers x = 5, because its copy lies at 1005.
// Without wrapping the same band misses it.
TEST_F(MapWindowInputTest, BandMarksAreExclusiveAndFollowWrappedCopies) {
    Create();
    const struct {
        bool wrapX, wrapY;
        CRect band;
        float x, y;
        bool marked;
    } cases[] = {
        {false, false, CRect(10, 10, 50, 50), 30, 30, true},
        {false, false, CRect(10, 10, 50, 50), 10, 30, false},
        {false, false, CRect(50, 50, 10, 10), 30, 30, true},  // corners in any order
        {true, false, CRect(990, 10, 1010, 50), 5, 30, true},
        {false, true, CRect(10, 990, 50, 1010), 30, 5, true},
        {false, false, CRect(990, 10, 1010, 50), 5, 30, false},
        {true, true, CRect(990, 990, 1010, 1010), 5, 5, true},
    };
    for (const auto& c : cases) {
        CTestWorld w(1000, 1000, c.wrapX, c.wrapY);
        auto object = std::make_unique<CTestPoi>(enumPoiUnit, c.x, c.y);
        // The plain pointer is taken before the move, since the world owns the object from then
        // on. It stays usable for as long as w lives.
        IWorldPoi* poi = object.get();
        w.world->AttachObject(std::move(object), 0);
        // A mountain at the same point shows that position alone is not enough: it stays unmarked
        // even in the rows where the unit is marked.
        auto mountain = std::make_unique<CTestPoi>(enumPoiMountain, c.x, c.y);
        IWorldPoi* peak = mountain.get();
        w.world->AttachObject(std::move(mountain), 0);
        m_map.SetWorld(w.world.get());
        m_map.ClearBandMarks();
        m_map.MarkObjectsInRect(c.band.left, c.band.top, c.band.right, c.band.bottom);
        EXPECT_EQ(m_map.IsBandMarked(poi), c.marked) << c.band.left << "," << c.band.top << " " << c.x << "," << c.y;
        EXPECT_FALSE(m_map.IsBandMarked(peak));
        {
            // A busy world marks nothing new and keeps the old marks.
            CBusyWorld busy(*w.world);
            // This band would cover the object in every row. For the second row, with x = 10, a
            // run that did not stop at the lock would turn the mark from false to true.
            m_map.MarkObjectsInRect(0, 0, 1000, 1000);
            EXPECT_EQ(m_map.IsBandMarked(poi), c.marked);
        }
        m_map.ClearBandMarks();
        EXPECT_FALSE(m_map.IsBandMarked(poi));
        // The world is local to this round, so the map has to let go of it before it is destroyed.
        m_map.SetWorld(nullptr);
    }
}

// Walks one map through the cursor modes in turn. The steps share the world, the selection and the
// screen's settings, so each one depends on what the earlier ones left behind, and reordering them
// changes the expected modes.
TEST_F(MapWindowInputTest, HoverCursorModesAndABusyWorldChangesNothing) {
    Create();
    CTestWorld w(1000, 1000, false, false);
    // Land on the left half of the map, water on the right.
    CByteMap* terrain = w.world->GetTerrainMap();
    // A terrain cell covers 4 world units, so the border at cell 125 lies at x = 500. The points
    // at x = 300 used below are on land and those at x = 700 on water.
    for (int y = 0; y < terrain->GetHeight(); ++y)
        for (int x = 0; x < terrain->GetWidth(); ++x) terrain->SetCell(x, y, x < 125 ? 10 : 3);
    // The selected unit of player 1 is the one whose orders the cursor asks about. It stands at
    // 900,900, away from all the points hovered over.
    auto unit = std::make_unique<CTestPoi>(enumPoiUnit, 900, 900, 1, true);
    CTestPoi* mobile = unit.get();
    w.world->AttachObject(std::move(unit), 0);
    w.world->AttachObject(std::make_unique<CTestPoi>(enumPoiCity, 200, 200, 2), 0);
    m_map.SetWorld(w.world.get());
    m_map.ScrollTo(500, 500);
    // Turns a world point into window pixels by subtracting the world point of the top left pixel,
    // which holds at one world unit per pixel. It sets m_LastMouse directly, so no pointer event
    // runs and the cursor changes through UpdateHoverCursor alone.
    auto hover = [&](int worldX, int worldY) {
        const CPoint origin = m_map.ScreenToWorld(0, 0);
        m_map.m_LastMouse = CPoint(worldX - origin.x, worldY - origin.y);
        m_map.UpdateHoverCursor();
        return m_map.m_Cursor.m_nMode;
    };
    EXPECT_EQ(hover(300, 300), 7);  // the point's order
    EXPECT_EQ(m_map.m_nTooltipOffsetY, 27);
    EXPECT_EQ(hover(200, 200), 9);  // the city's order
    // Over the same city the answer falls from 9 to 7, so the point was judged instead of the
    // object.
    m_state.m_Game.m_nMapMode = 4;  // objects ignored
    EXPECT_EQ(hover(200, 200), 7);
    // When the screen answers 0 for the point, the cursor falls back to mode 2 and the tooltip
    // offset shrinks from 27 to 20.
    m_state.m_Game.m_nPointMode = 0;
    EXPECT_EQ(hover(300, 300), 2);
    EXPECT_EQ(m_map.m_nTooltipOffsetY, 20);
    m_state.m_Game.m_nMapMode = 0;

    // A selected city's rally point: ground wants land, sea wants water.
    mobile->m_bAir = true;
    auto city = std::make_unique<CTestPoi>(enumPoiCity, 100, 100, 1, true);
    w.world->AttachObject(std::move(city), 0);
    // Mode 4 is the accepted rally point and 1 the refused one for map modes 1 and 2: map mode 1
    // accepts x = 300 on land and refuses x = 700 on water, and map mode 2 does the reverse.
    const struct {
        int mapMode, x, y, mode;
    } rally[] = {{1, 300, 300, 4}, {1, 700, 300, 1}, {2, 700, 300, 4}, {2, 300, 300, 1}, {3, 300, 300, 1}};
    for (const auto& r : rally) {
        m_state.m_Game.m_nMapMode = r.mapMode;
        EXPECT_EQ(hover(r.x, r.y), r.mode) << r.mapMode << " at " << r.x;
    }

    // Without a game screen the unit's order is not asked about, so the plain mode 2 comes back. A
    // replay shows 3 in the same place.
    m_state.m_bGame = false;
    EXPECT_EQ(hover(300, 300), 2);
    w.world->m_bReplayMode = true;
    EXPECT_EQ(hover(300, 300), 3);
    w.world->m_bReplayMode = false;
    // The last hover left mode 3 behind, so the 2 found next was set by this call. It also fills
    // in the flags that describe the selection.
    m_map.UpdateCursorMode();
    EXPECT_EQ(m_map.m_Cursor.m_nMode, 2);
    EXPECT_TRUE(m_map.m_Cursor.m_bAirUnits);
    EXPECT_TRUE(m_map.m_Cursor.m_bOwnMobiles == false && m_map.m_Cursor.m_bForeignMobiles);  // no screen: player 0
    // The selected city of player 1 counts as foreign for the same reason as the unit: neither
    // belongs to player 0.
    EXPECT_TRUE(m_map.m_Cursor.m_bForeignFixed);

    // While another thread holds the world neither mode changes.
    m_state.m_bGame = true;
    // Both values are ones that an update would replace: the selected unit is an air unit, so
    // m_bAirUnits would become true. If they survive, the busy world really stopped the update.
    m_map.m_Cursor.m_nMode = 5;
    m_map.m_Cursor.m_bAirUnits = false;
    {
        CBusyWorld busy(*w.world);
        EXPECT_EQ(hover(300, 300), 5);
        m_map.UpdateCursorMode();
        EXPECT_EQ(m_map.m_Cursor.m_nMode, 5);
        EXPECT_FALSE(m_map.m_Cursor.m_bAirUnits);
    }
    // With the lock gone the same call works again. The game screen is back and reports player 1,
    // so the unit and the city now count as own.
    m_map.UpdateCursorMode();
    EXPECT_TRUE(m_map.m_Cursor.m_bOwnMobiles && m_map.m_Cursor.m_bOwnFixed && m_map.m_Cursor.m_bAirUnits);
    EXPECT_FALSE(m_map.m_Cursor.m_bForeignMobiles || m_map.m_Cursor.m_bForeignFixed);
    m_map.SetWorld(nullptr);
}

// Works on a cursor object alone, without a map window. Mode 0 records itself but leaves the
// system cursor as it is: null at the start and still the cross at the end.
TEST_F(MapWindowInputTest, CursorApplySetsTheModesCursorAndRecordsTheMode) {
    CMapCursor cursor;
    // Removes the current cursor so that any cursor set by mode 0 would be noticed.
    SetCursor(nullptr);
    cursor.Apply(m_app);
    EXPECT_EQ(cursor.m_nAppliedMode, 0);
    EXPECT_EQ(GetCursor(), nullptr);
    // Two modes share the hand cursor, yet the applied mode must tell them apart.
    for (int mode : {11, 12}) {
        cursor.m_nMode = mode;
        cursor.Apply(m_app);
        EXPECT_EQ(GetCursor(), LoadSystemCursor(IDC_HAND)) << mode;
        EXPECT_EQ(cursor.m_nAppliedMode, mode);
    }
    cursor.m_nMode = 2;
    cursor.Apply(m_app);
    EXPECT_EQ(GetCursor(), LoadSystemCursor(IDC_CROSS));
    cursor.m_nMode = 0;
    cursor.Apply(m_app);
    EXPECT_EQ(GetCursor(), LoadSystemCursor(IDC_CROSS));
    EXPECT_EQ(cursor.m_nAppliedMode, 0);
}

// Runs first without a manager and then with one. The manager has to be in g_pBCTooltip2 before
// the second window is created, because the window registers itself during creation.
TEST_F(MapWindowInputTest, TooltipManagerGetsRelayedMovesOnlyWhenItExistsAndLosesTheWindow) {
    Create();  // no manager: moves and destruction are quiet
    MouseMove(10, 10);
    m_map.DestroyWindow();
    CRecordingTooltips tooltips;
    g_pBCTooltip2 = &tooltips;
    CGLMapWindow2 second;
    second.m_pApplication = &m_app;
    second.m_bNoScrollBars = true;
    second.Create(CRect(0, 0, 640, 480), &m_frame);
    Pump();
    EXPECT_EQ(tooltips.m_pOwnerWindow, &second);
    MouseMove(20, 20);
    MouseMove(30, 20);
    EXPECT_EQ(tooltips.m_nMoves, 2);
    // The window is destroyed while the manager is still set, so that the removal reaches it.
    second.DestroyWindow();
    EXPECT_EQ(tooltips.m_pOwnerWindow, nullptr);
    // The manager is a local object, so the global pointer must be cleared before the test returns
    // and TearDown destroys windows.
    g_pBCTooltip2 = nullptr;
}


// Right clicks and hover text on a world of land (x < 300) and water, all in view.
class MapOrdersTest : public MapWindowInputTest {
protected:
    // Fills the small world before any window shows it. With 4 world units to a cell, cell 75 is
    // the shore at x = 300. The loop takes its bounds from the terrain map and writes the other
    // two maps with them, so all three must have the same size.
    void SetUp() override {
        MapWindowInputTest::SetUp();
        if (HasFatalFailure()) return;
        CByteMap* terrain = m_small.world->GetTerrainMap();
        // The climate is plains everywhere, the terrain kinds tell land from water.
        CByteMap* types = m_small.world->GetLandTypeMap();
        CByteMap* kinds = m_small.world->GetTerrainCodeMap();
        for (int y = 0; y < terrain->GetHeight(); ++y) {
            for (int x = 0; x < terrain->GetWidth(); ++x) {
                terrain->SetCell(x, y, x < 75 ? 10 : 3);
                types->SetCell(x, y, 5);
                kinds->SetCell(x, y, x < 75 ? 5 : 1);
            }
        }
    }
    // Scrolls to the corner instead of calling Show, since the world of 600 by 440 fits into the
    // window.
    void Open() {
        Create();
        m_map.SetWorld(m_small.world.get());
        m_map.SetContentSize(600 + 60, 440 + 60);
        m_map.ScrollTo(0, 0);
    }
    // Returns the object's id, which the recording screen prints. Tests build their expected lines
    // from it rather than from fixed numbers.
    int Add(int kind, float x, float y, int owner, bool selected) {
        return m_small.world->AttachObject(std::make_unique<CTestPoi>(kind, x, y, owner, selected), 0);
    }
    CPoint ScreenOf(int worldX, int worldY) {
        const CPoint origin = m_map.ScreenToWorld(0, 0);
        return CPoint(worldX - origin.x, worldY - origin.y);
    }
    // The game screen's calls of one right click at the world point.
    CLog RightClick(int worldX, int worldY, bool ctrl = false) {
        m_log.clear();
        const CPoint at = ScreenOf(worldX, worldY);
        if (ctrl) KeyDown(SDLK_LCTRL);
        SpendTime(1000);  // not a double click
        MouseDown(at.x, at.y, 3);
        MouseUp(at.x, at.y, 3);
        if (ctrl) KeyUp(SDLK_LCTRL);
        CLog calls;
        for (const auto& line : m_log)
            if (line.rfind("Game.", 0) == 0 && line.find(".Move ") == std::string::npos) calls.push_back(line.substr(5));
        return calls;
    }
    CTestWorld m_small{600, 440, false, false};
};

// Each selected city of player 1 gets its call in the order of attachment, and AfterOrders follows
// once. The foreign city is selected too but must not appear. Map mode 1 sets on land and clears
// on water, 2 does the reverse, and 3 sets on a city and on open land.
TEST_F(MapOrdersTest, RightClickSetsRallyPointsOfOurSelectedCities) {
    Open();
    const int a = Add(enumPoiCity, 50, 50, 1, true);
    const int b = Add(enumPoiCity, 80, 150, 1, true);
    Add(enumPoiCity, 60, 250, 2, true);  // another player's
    // This city is not selected, so it gets no rally point itself. A click on it passes its id as
    // the target, while a click on open ground passes 0.
    const int ours = Add(enumPoiCity, 200, 200, 1, false);
    const std::string A = std::to_string(a), B = std::to_string(b), T = std::to_string(ours);
    const struct {
        int mapMode, x, y;
        CLog calls;
    } cases[] = {
        {1, 200, 200, {"Rally1 " + A + " " + T + " 200,200", "Rally1 " + B + " " + T + " 200,200"}},
        {1, 100, 400, {"Rally1 " + A + " 0 100,400", "Rally1 " + B + " 0 100,400"}},
        {1, 400, 400, {"ClearRally1 " + A, "ClearRally1 " + B}},
        {2, 400, 400, {"Rally2 " + A + " 0 400,400", "Rally2 " + B + " 0 400,400"}},
        {2, 100, 400, {"ClearRally2 " + A, "ClearRally2 " + B}},
        {3, 200, 200, {"Rally3 " + A + " " + T + " 200,200", "Rally3 " + B + " " + T + " 200,200"}},
        {3, 100, 400, {"Rally3 " + A + " 0 100,400", "Rally3 " + B + " 0 100,400"}},
    };
    for (const auto& c : cases) {
        m_state.m_Game.m_nMapMode = c.mapMode;
        CLog expected = c.calls;
        expected.push_back("AfterOrders");
        EXPECT_EQ(RightClick(c.x, c.y), expected) << c.mapMode << " at " << c.x << "," << c.y;
    }
    m_map.SetWorld(nullptr);
}

// Mobiles are handled in the order of attachment, and each has its old orders cleared unless Ctrl
// is held and it can queue. The order number counts orders given, not mobiles selected: when the
// unit is its own target and gets none, the group receives #1 instead of #2.
TEST_F(MapOrdersTest, RightClickOrdersOurSelectedMobiles) {
    Open();
    const int unit = Add(enumPoiUnit, 50, 50, 1, true);        // takes queued orders
    const int group = Add(enumPoiUnitGroup, 110, 50, 1, true);  // does not
    Add(enumPoiUnit, 20, 20, 2, true);                         // another player's
    const int enemy = Add(enumPoiUnit, 250, 250, 2, false);
    const std::string U = std::to_string(unit), G = std::to_string(group), E = std::to_string(enemy);

    // Against an enemy: numbered 1 and 2, old orders replaced.
    EXPECT_EQ(RightClick(250, 250), (CLog{"Clear " + U, "Order " + U + " at " + E + " #1", "Clear " + G,
                                          "Order " + G + " at " + E + " #2", "AfterOrders"}));
    // Ctrl keeps the orders of the mobile that can queue them.
    EXPECT_EQ(RightClick(300, 400, true),
              (CLog{"MoveTo " + U + " 300,400", "Clear " + G, "MoveTo " + G + " 300,400", "AfterOrders"}));
    // On a selected mobile itself: its orders go and it gets none.
    EXPECT_EQ(RightClick(50, 50), (CLog{"Clear " + U, "Clear " + U, "Clear " + G,
                                          "Order " + G + " at " + U + " #1", "AfterOrders"}));
    // Objects ignored by the map mode.
    m_state.m_Game.m_nMapMode = 4;
    // The enemy still stands at this point, but map mode 4 looks past it, so both mobiles get a
    // plain move to 250,250 instead of an order against it.
    EXPECT_EQ(RightClick(250, 250),
              (CLog{"Clear " + U, "MoveTo " + U + " 250,250", "Clear " + G, "MoveTo " + G + " 250,250", "AfterOrders"}));
    m_state.m_Game.m_nMapMode = 0;
    // Off the map no mobile is ordered.
    EXPECT_EQ(RightClick(-10, 200), CLog{"AfterOrders"});
    // A game that is over, and a replay, ignore right clicks.
    m_state.m_Game.m_bOrders = false;
    // The log must be empty altogether. A click off the map still reports AfterOrders, while a
    // refused click reports nothing.
    EXPECT_TRUE(RightClick(300, 300).empty());
    m_state.m_Game.m_bOrders = true;
    m_small.world->m_bReplayMode = true;
    EXPECT_TRUE(RightClick(300, 300).empty());
    m_small.world->m_bReplayMode = false;
    m_map.SetWorld(nullptr);
}

// The hover text through the real tooltip window.
class MapHoverTextTest : public MapOrdersTest {
protected:
    // The tooltip window is created before the map, so that the map finds it during its own
    // creation; the assertion on m_bCustomTooltip confirms this. The pointer is then parked near
    // the bottom right corner, away from the points tested.
    void SetUp() override {
        MapOrdersTest::SetUp();
        if (HasFatalFailure()) return;
        m_tip.Create(&m_frame);
        Open();
        ASSERT_TRUE(m_map.m_bCustomTooltip);
        MouseMove(630, 470);
        AdvanceClock(50);
    }
    // Takes the windows down in the order of their dependence: the map first, while the tooltip it
    // registered with still exists, then the tooltip, and the frame in the base class.
    void TearDown() override {
        m_map.SetWorld(nullptr);
        m_map.DestroyWindow();
        m_tip.DestroyWindow();
        MapOrdersTest::TearDown();
    }
    // Rests the pointer over the world point; the labels' texts, or none when nothing shows.
    std::vector<CString> RestAt(int worldX, int worldY) {
        m_tip.Hide();
        const CPoint at = ScreenOf(worldX, worldY);
        MouseMove(at.x, at.y);
        AdvanceClock(600);
        std::vector<CString> texts;
        if (!CBCTooltip2::m_bShown || !m_tip.IsWindowVisible()) return texts;
        for (const auto& label : m_tip.m_Labels) texts.push_back(label->WindowText());
        return texts;
    }
    // Adds the two hover text preferences. Tests create it as a local object, so they must set
    // m_pApplication back to m_app before they return.
    struct Prefs : CInputApplication {
        bool ShowTerrainUnderTheCursor() const override { return m_bTerrain; }
        bool ShowMapCoordinatesOfTheCursor() const override { return m_bCoordinates; }
        bool m_bTerrain = true, m_bCoordinates = true;
    };
    CBCTooltip2 m_tip;
};

TEST_F(MapHoverTextTest, TerrainAndLocationOverOpenGround) {
    Prefs prefs;
    m_map.m_pApplication = &prefs;
    EXPECT_EQ(RestAt(212, 96), (std::vector<CString>{L"Plains\nLocation 212,96"}));
    CRect r;
    m_tip.GetWindowRect(&r);
    const CPoint at = ScreenOf(212, 96);
    // The tooltip opens straight below the pointer, lowered by the offset that the current cursor
    // mode has chosen.
    EXPECT_EQ(r.TopLeft(), CPoint(at.x, at.y + m_map.m_nTooltipOffsetY));
    EXPECT_EQ(r.Height(), m_tip.m_nTipHeight + 2);
    Pump();
    Screenshot("map_hover_terrain");
    EXPECT_EQ(RestAt(500, 96), (std::vector<CString>{L"Water\nLocation 500,96"}));
    // Seen as a player, black ground (never seen by his units) is not named.
    m_small.viewed->m_nViewer = 1;
    CBoolMap& seen = m_small.world->GetVisibleAreaMap();
    // Nothing counts as seen now, so the terrain name has to go while the coordinates stay.
    seen.Fill(false);
    EXPECT_EQ(RestAt(212, 96), (std::vector<CString>{L"Location 212,96"}));
    // Marks row 96 from 200 to 220 as seen, which takes in 212,96. This map is addressed in world
    // units, unlike the terrain map with its cells of 4 units.
    seen.SetRange(96, 200, 220);
    EXPECT_EQ(RestAt(212, 96), (std::vector<CString>{L"Plains\nLocation 212,96"}));
    // With viewer 0 the seen area no longer matters, so the cases below depend on the preferences
    // alone.
    m_small.viewed->m_nViewer = 0;
    prefs.m_bTerrain = false;
    EXPECT_EQ(RestAt(212, 96), (std::vector<CString>{L"Location 212,96"}));
    prefs.m_bCoordinates = false;
    EXPECT_TRUE(RestAt(212, 96).empty());
    // Measuring: only the distance, whatever lies below.
    m_state.m_Game.m_nMapMode = 5;
    // Both preferences are off here, and the distance shows all the same.
    EXPECT_EQ(RestAt(212, 96), (std::vector<CString>{L"Distance 123"}));
    m_state.m_Game.m_nMapMode = 0;
    // While another thread holds the world nothing shows.
    prefs.m_bTerrain = true;
    {
        CBusyWorld busy(*m_small.world);
        EXPECT_TRUE(RestAt(212, 96).empty());
    }
    // The counterpart to the busy case: the same point and the same preferences give a text once
    // the lock is gone, so the lock was what kept it away.
    EXPECT_FALSE(RestAt(212, 96).empty());
    m_map.m_pApplication = &m_app;
}

// The map last saw the pointer at 212,96 on land. When the other window closes there is no further
// move event, so the map must find out for itself where the pointer is, or the text would still
// name plains.
TEST_F(MapHoverTextTest, AfterARightClickTheTextNamesWhatIsUnderThePointer) {
    Prefs prefs;
    m_map.m_pApplication = &prefs;
    const int unit = Add(enumPoiUnit, 50, 50, 1, true);
    const int enemy = Add(enumPoiUnit, 212, 96, 2, false);
    EXPECT_EQ(RightClick(212, 96), (CLog{"Clear " + std::to_string(unit), "Order " + std::to_string(unit) + " at " +
                                                                          std::to_string(enemy) + " #1",
                                         "AfterOrders"}));
    // The order's question opens over the map and takes the pointer's moves
    // until it closes with the pointer over open water.
    const CPoint water = ScreenOf(500, 300);
    CWnd question;
    // The window reaches 60 pixels to each side of the water point and 40 above and below, so the
    // move to that point lands in it and not in the map.
    question.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(water.x - 60, water.y - 40, water.x + 60, water.y + 40),
                      nullptr, 0);
    Pump();
    MouseMove(water.x, water.y);
    AdvanceClock(50);
    question.DestroyWindow();
    Pump();
    AdvanceClock(600);
    ASSERT_TRUE(CBCTooltip2::m_bShown && m_tip.IsWindowVisible());
    std::vector<CString> texts;
    for (const auto& label : m_tip.m_Labels) texts.push_back(label->WindowText());
    EXPECT_EQ(texts, (std::vector<CString>{L"Water\nLocation 500,300"}));
    CRect r;
    m_tip.GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(water.x, water.y + m_map.m_nTooltipOffsetY));
    Pump();
    Screenshot("map_hover_after_right_click");
    m_map.m_pApplication = &m_app;
}

// Text lines in the window's frames on the virtual clock.
class MapTextLinesTest : public MapWindowInputTest {
protected:
    // Runs one more frame after Show, so that each test begins with a map that is already drawing
    // and an idle clock.
    void SetUp() override {
        MapWindowInputTest::SetUp();
        if (HasFatalFailure()) return;
        Create();
        Show();
        AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    }
    uint32_t Now() { return qel::gui::test::Clock().m_now; }
    CMapTextLineList& Lines() { return m_map.m_MessageLineList; }
    // The shown lines have no index access, so this walks from the front. The index must be below
    // the number of shown lines, which the tests assert beforehand.
    CMapTextLine* Line(size_t i) {
        auto it = Lines().GetShownLines().begin();
        std::advance(it, i);
        return *it;
    }
};

// A line that is added waits until the next frame, where it is placed at 40 or below the line
// before it. A duration of 0 stands for the default of 12000 ms. The click sound plays once for
// each line.
TEST_F(MapTextLinesTest, LinesStartBelowEachOtherAndSlideOnePixelPer25Ms) {
    Lines().m_bClickSound = true;
    Lines().AddLine(0, 0, L"First", 0);
    Lines().AddLine(0, 0, L"Second line", 0);
    AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    ASSERT_EQ(Lines().GetShownLines().size(), 2u);
    EXPECT_EQ(Line(0)->m_nOffsetY, 40);
    EXPECT_EQ(Line(0)->m_nDuration, 12000);
    EXPECT_EQ(Line(1)->m_nOffsetY, 40 + Line(0)->GetLineHeight());
    int clicks = 0;
    for (const auto& sound : qel::gui::test::Sounds()) clicks += sound.name == L"UI-Click.snd" ? 1 : 0;
    EXPECT_EQ(clicks, 2);

    // The first goes; the second slides up to 40 from where it is.
    const struct {
        // A pixel is moved only while more than 25 ms are left over. From 100 ms the steps leave
        // 75, 50 and 25, which makes 3 pixels; from 101 ms they leave 76, 51, 26 and 1, which
        // makes 4. Exactly 25 ms moves nothing.
        uint32_t sinceStep;
        int moved;
    } cases[] = {{100, 3}, {101, 4}, {25, 0}};
    for (const auto& c : cases) {
        // Duration 0 with a start 10 ms ago makes the first line expire in the next frame and
        // frees the place above the second.
        Line(0)->m_nDuration = 0;
        Line(0)->m_uStartTime = Now() - 10;
        CMapTextLine* second = Line(1);
        // From 60 there are 20 pixels to go up to 40, more than any case moves, so the end of the
        // slide does not cut the result short.
        second->m_nOffsetY = 60;
        // The frame runs one period from now, and adding that period here makes the elapsed time
        // in that frame exactly sinceStep.
        second->m_uLastStepTime = Now() + CGLMapWindow2::kFramePeriodMs - c.sinceStep;
        AdvanceClock(CGLMapWindow2::kFramePeriodMs);
        ASSERT_EQ(Lines().GetShownLines().size(), 1u);
        EXPECT_EQ(second->m_nOffsetY, 60 - c.moved) << c.sinceStep;
        Lines().AddLine(0, 0, L"Again", 0);  // a new last line for the next case
        AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    }
    qel::gui::test::Screenshot("map_text_lines");
}

// Over a life of 12000 ms the fade is 1 up to 11000 and half gone at 11500. At exactly 12000 the
// line is still listed, and one millisecond later it is removed.
TEST_F(MapTextLinesTest, LinesFadeInTheirLastSecondAndGoAfterTheirTime) {
    Lines().AddMessageLine(0, 0, L"Twelve seconds", 0);
    AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    ASSERT_EQ(Lines().GetShownLines().size(), 1u);
    const CMapTextLine& line = *Line(0);
    const uint32_t start = line.m_uStartTime;
    EXPECT_EQ(CMapTextLineList::GetFade(line, start + 11000), 1.0f);
    EXPECT_FLOAT_EQ(CMapTextLineList::GetFade(line, start + 11500), 0.5f);
    // Spends just what is missing until 12000 ms after the line's own start, which is the frame
    // that showed it and not the moment it was added.
    SpendTime(start + 12000 - Now());
    Lines().RemoveExpired();
    EXPECT_EQ(Lines().GetShownLines().size(), 1u);
    SpendTime(1);
    Lines().RemoveExpired();
    EXPECT_TRUE(Lines().GetShownLines().empty());
}

TEST_F(MapTextLinesTest, OneLinePerPlayerAndExpiringSoon) {
    Lines().ShowPlayerLine(3, 0, L"Waiting", 5000);
    // The second call for player 3 finds a waiting line and adds none, and the duration of 5000
    // from the first call is the one that counts.
    Lines().ShowPlayerLine(3, 0, L"Still waiting", 9000);  // pending: unchanged
    EXPECT_EQ(Lines().GetPendingCount(), 1u);
    AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    ASSERT_EQ(Lines().GetShownLines().size(), 1u);
    EXPECT_EQ(Line(0)->m_nDuration, 5000);
    SpendTime(1000);
    Lines().ShowPlayerLine(3, 0, L"Other", 4000);  // shown: 4 s from now, old text
    EXPECT_EQ(Lines().GetPendingCount(), 0u);
    EXPECT_EQ(Line(0)->GetRemaining(Now()), 4000);
    EXPECT_EQ(Line(0)->m_strText, L"Waiting");
    // A shown line keeps 1000 ms, which is the length of the fade, so it fades out instead of
    // vanishing at once.
    Lines().ExpirePlayerLines(3);
    EXPECT_EQ(Line(0)->GetRemaining(Now()), 1000);
    CMapTextLine pending;
    pending.m_nDuration = 5000;
    // A line that has not been shown yet has nothing to fade, so its duration becomes 0.
    pending.ExpireSoon(Now());
    EXPECT_EQ(pending.m_nDuration, 0);
}

// A font far larger than the default would be cut off if the text were measured or its strip
// filled with the default font's height.
TEST_F(MapTextLinesTest, TextIsMeasuredInTheFontItIsDrawnWith) {
    CFont large;
    large.CreateFont(36, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0x20, L"Liberation Sans");
    Lines().m_pFont = &large;
    Lines().AddLine(0, 0, L"Big", 0);
    Lines().m_pFont = &large;
    AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    ASSERT_EQ(Lines().GetShownLines().size(), 1u);
    const CMapTextLine& line = *Line(0);
    EXPECT_GE(line.m_nTextHeight, 31);
    // The strip for this text is 64 rows high, which is the bound of the pixel search below.
    ASSERT_EQ(line.m_LeftTexture.GetHeight(), 64);
    EXPECT_EQ(line.GetLineHeight(), line.m_nTextHeight + 12);
    // Glyph pixels below the default font's height made it into the strip.
    int lowestGlyphRow = -1;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 256; ++c)
            if (line.m_LeftTexture.PixelAt(c, r)[3] == 255) lowestGlyphRow = std::max(lowestGlyphRow, r);
    EXPECT_GT(lowestGlyphRow, 18);
    EXPECT_LE(lowestGlyphRow, line.m_nTextHeight + 1);
}

// The thread is joined before the clock moves on, so all 50 lines are waiting when the frame takes
// them over. The second frame shows that taking them over also empties the queue: the count stays
// 50 instead of growing to 100.
TEST_F(MapTextLinesTest, LinesAddedOnAnotherThreadAppearOnce) {
    std::thread adder([this] {
        // A life of 60000 ms keeps any line from expiring within the two frames, which would hide
        // a wrong count.
        for (int i = 0; i < 50; ++i) Lines().AddLine(0, 0, L"Debug line", 60000);
    });
    adder.join();
    AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    EXPECT_EQ(Lines().GetShownLines().size(), 50u);
    AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    EXPECT_EQ(Lines().GetShownLines().size(), 50u);
    EXPECT_EQ(Lines().GetPendingCount(), 0u);
}

}  // namespace
}  // namespace qel::mapview::test
