// The tree, messages, timers and modal loops, driven through the loop.
#include <SDL.h>
#include <cairo.h>

#include <filesystem>
#include <thread>

#include "platform/TextCodec.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/PresentHook.h"
#include "tests/platform/gui/GuiTestSupport.h"

namespace qel::gui::test {
namespace {

using WindowTest = GuiTest;

TEST_F(WindowTest, ButtonClicksOnlyWhenReleasedInside) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CButton button;
    button.Create(L"Go", WS_VISIBLE, CRect(100, 100, 200, 130), &frame, 42);
    Pump();

    // Press, wander out (drawn up), back in (drawn down), release: one click.
    MouseMove(150, 115);
    MouseDown(150, 115);
    // The press takes the capture, so the moves and the release below reach the button even when
    // the pointer is outside its 100..200 by 100..130 area.
    EXPECT_EQ(GetCapture(), &button);
    EXPECT_TRUE(button.GetState() & BST_PUSHED);
    MouseMove(300, 300);
    // Leaving the area lifts the pushed state but does not end the press: the capture stays, and
    // coming back pushes the button down again.
    EXPECT_FALSE(button.GetState() & BST_PUSHED);
    MouseMove(120, 110);
    EXPECT_TRUE(button.GetState() & BST_PUSHED);
    MouseUp(120, 110);
    EXPECT_EQ(frame.Commands(), std::vector<int>{42});
    EXPECT_EQ(GetCapture(), nullptr);

    // Released outside: nothing.
    frame.log.clear();
    // The press that follows is at the same point as the first one. A second between them is
    // beyond the double-click time, so it starts afresh.
    AdvanceClock(1000);
    MouseMove(150, 115);
    MouseDown(150, 115);
    MouseMove(400, 400);
    MouseUp(400, 400);
    EXPECT_TRUE(frame.Commands().empty());
}

// A message posted while the button is held cancels the press (as opening
// a dialog does); an injected click is one press and release, so nothing
// posted meanwhile comes between them.
TEST_F(WindowTest, AnInjectedClickIsTakenWhateverWasPostedMeanwhile) {
    // Plays the part of an opening dialog: on WM_APP it sends WM_CANCELMODE to whichever window
    // holds the capture at that moment, and does nothing if none does.
    class CCanceller : public CWnd {
    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_APP)
                if (CWnd* held = GetCapture()) held->SendMessage(WM_CANCELMODE);
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };
    class CPostingButton : public CButton {
    public:
        CWnd* m_pCanceller = nullptr;

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            // Posting only queues the message, so the base class still handles this press and
            // takes the capture first. What matters is whether the loop reaches WM_APP before or
            // after the release.
            if (message == WM_LBUTTONDOWN) m_pCanceller->PostMessage(WM_APP);
            return CButton::WindowProc(message, wParam, lParam);
        }
    };
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CCanceller canceller;
    // Without WS_VISIBLE it is out of the way of the click at (150,115), yet it still receives
    // posted messages.
    canceller.CreateEx(0, L"Canceller", L"", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
    CPostingButton button;
    button.m_pCanceller = &canceller;
    button.Create(L"Send", WS_VISIBLE, CRect(100, 100, 200, 130), &frame, 43);
    Pump();
    Click(150, 115);
    // WM_APP was handled only after the release, when no window held the capture, so there was
    // nothing to cancel and the command arrived.
    EXPECT_EQ(frame.Commands(), std::vector<int>{43});
    EXPECT_EQ(GetCapture(), nullptr);
    // Pressed and released apart, the posted message does come between.
    frame.log.clear();
    AdvanceClock(1000);
    // On its own, the press lets the loop run before the release is injected. WM_APP then finds
    // the button holding the capture and cancels the press, so the release brings no command.
    MouseDown(150, 115);
    MouseUp(150, 115);
    EXPECT_TRUE(frame.Commands().empty());
}

TEST_F(WindowTest, DoubleClicksOnlyForWindowsThatAskAndWithinTimeAndDistance) {
    CRecorder frame;
    // Double clicks are opt-in by class style. The child below leaves the style off and serves as
    // the counter-example.
    frame.m_classStyle = CS_DBLCLKS;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CRecorder plain;
    plain.CreateEx(0, L"Plain", L"", WS_CHILD | WS_VISIBLE, CRect(400, 0, 640, 200), &frame, 7);
    Pump();
    // Each case gives the second click's place, its delay after a first click at (10,10), and
    // whether the two make a double click. Two pixels off each way within 100 ms still counts; 600
    // ms is too late and five pixels sideways is too far.
    struct Case {
        int x2, y2;
        uint32_t gap;
        bool dbl;
    } cases[] = {{10, 10, 100, true}, {12, 12, 100, true}, {10, 10, 600, false}, {15, 10, 100, false}};
    for (const auto& c : cases) {
        // Two quiet seconds keep the last click of one case from pairing with the first click of
        // the next.
        AdvanceClock(2000);
        frame.log.clear();
        Click(10, 10);
        AdvanceClock(c.gap);
        Click(c.x2, c.y2);
        EXPECT_EQ(frame.Count(WM_LBUTTONDBLCLK), c.dbl ? 1 : 0) << c.x2 << "," << c.y2 << " after " << c.gap;
        // The double-click message replaces the second WM_LBUTTONDOWN instead of following it: one
        // of each for a pair, two plain presses otherwise.
        EXPECT_EQ(frame.Count(WM_LBUTTONDOWN), c.dbl ? 1 : 2);
    }
    // A third quick press is a plain press again; a window without the class style never gets one.
    AdvanceClock(2000);
    frame.log.clear();
    Click(10, 10);
    Click(10, 10);
    Click(10, 10);
    // The presses arrive as down, double click, down. If the third could pair with the second, the
    // count would be 2.
    EXPECT_EQ(frame.Count(WM_LBUTTONDBLCLK), 1);
    // This point lies in the child (400..640 by 0..200), so its log alone shows these two quick
    // presses, both as plain WM_LBUTTONDOWN.
    Click(450, 50);
    Click(450, 50);
    EXPECT_EQ(plain.Count(WM_LBUTTONDBLCLK), 0);
    EXPECT_EQ(plain.Count(WM_LBUTTONDOWN), 2);
}

TEST_F(WindowTest, MouseMessagesCarryFlagsLeaveAndWheelNotches) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CRecorder child;
    child.CreateEx(0, L"Child", L"", WS_CHILD | WS_VISIBLE, CRect(50, 60, 150, 160), &frame, 5);
    Pump();
    MouseMove(70, 80);
    ASSERT_FALSE(child.log.empty());
    EXPECT_EQ(child.log.back().message, WM_MOUSEMOVE);
    // The child's corner is at (50,60), so the pointer at (70,80) is reported as (20,20).
    EXPECT_EQ(GET_X_LPARAM(child.log.back().lParam), 20);  // client coordinates
    EXPECT_EQ(GET_Y_LPARAM(child.log.back().lParam), 20);
    // A request is good for one leave. The first exit to (300,300) uses it up, and the second exit
    // goes unreported because nobody asked again.
    child.TrackMouseLeave();
    // Control goes down before the button so that the press carries MK_CONTROL beside MK_RBUTTON.
    // Button 3 is the right one in SDL's numbering.
    KeyDown(SDLK_LCTRL);
    MouseDown(70, 80, 3);
    EXPECT_EQ(child.log.back().message, WM_RBUTTONDOWN);
    EXPECT_EQ(child.log.back().wParam, MK_RBUTTON | MK_CONTROL);
    MouseUp(70, 80, 3);
    KeyUp(SDLK_LCTRL);
    MouseMove(300, 300);
    EXPECT_EQ(child.Count(WM_MOUSELEAVE), 1);
    MouseMove(70, 80);
    MouseMove(300, 300);
    EXPECT_EQ(child.Count(WM_MOUSELEAVE), 1) << "leave is reported once per request";

    // Three notches down over the child: three messages of -120; unhandled, they reach the parent.
    frame.log.clear();
    Wheel(70, 80, -3);
    ASSERT_EQ(frame.Count(WM_MOUSEWHEEL), 3);
    for (const auto& e : frame.log) {
        if (e.message == WM_MOUSEWHEEL) {
            EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(e.wParam), -120);
        }
    }
}

TEST_F(WindowTest, CaptureHolderGetsMovesOutsideIt) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CRecorder child;
    child.CreateEx(0, L"Child", L"", WS_CHILD | WS_VISIBLE, CRect(50, 60, 150, 160), &frame, 5);
    child.SetCapture();
    frame.log.clear();
    MouseMove(400, 10);
    EXPECT_EQ(frame.Count(WM_MOUSEMOVE), 0);
    ASSERT_EQ(child.log.back().message, WM_MOUSEMOVE);
    // Captured moves stay relative to the child's corner at (50,60): 400 - 50 = 350 and 10 - 60 =
    // -50. Coordinates can thus be negative and have to be read as signed values.
    EXPECT_EQ(GET_X_LPARAM(child.log.back().lParam), 350);
    EXPECT_EQ(GET_Y_LPARAM(child.log.back().lParam), -50);
    ReleaseCapture();
    // With the capture gone the window under the pointer decides again, and at (401,10) that is
    // the frame.
    MouseMove(401, 10);
    EXPECT_EQ(frame.Count(WM_MOUSEMOVE), 1);
}

TEST_F(WindowTest, WindowFromPointSkipsHiddenAndDisabled) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CRecorder low, high;
    low.CreateEx(0, L"Low", L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &frame, 1);
    high.CreateEx(0, L"High", L"", WS_CHILD | WS_VISIBLE, CRect(50, 50, 150, 150), &frame, 2);
    // The point is inside both children, whose overlap is 50..100 each way. The one created later
    // lies on top and wins.
    EXPECT_EQ(WindowFromPoint(CPoint(60, 60)), &high);
    high.ShowWindow(SW_HIDE);
    EXPECT_EQ(WindowFromPoint(CPoint(60, 60)), &low);
    // A disabled child is passed over like a hidden one, so the search falls through to the frame
    // behind it.
    low.EnableWindow(FALSE);
    EXPECT_EQ(WindowFromPoint(CPoint(60, 60)), &frame);
    EXPECT_EQ(WindowFromPoint(CPoint(100, 100)), &frame) << "right and bottom edges are outside";
}

// Counts its ticks and spends 200 ms of the test clock in each, so a 50 ms timer falls due again
// several times before the handler returns.
class CSlowTimer : public CWnd {
public:
    int fired = 0;

protected:
    void OnTimer(uintptr_t) override {
        ++fired;
        SpendTime(200);  // a handler four times slower than the timer
    }
};

TEST_F(WindowTest, SlowTimerHandlerGetsNoBacklog) {
    CSlowTimer w;
    w.CreateEx(0, L"Timer", L"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    w.SetTimer(1, 50);
    AdvanceClock(1000);
    // Each turn takes 200 ms, so about five turns fit, never twenty.
    EXPECT_GE(w.fired, 4);
    EXPECT_LE(w.fired, 6);
    w.KillTimer(1);
    // Once killed, the timer must not deliver ticks that fell due during the slow handlers, so the
    // count has to stand still for a whole second.
    int before = w.fired;
    AdvanceClock(1000);
    EXPECT_EQ(w.fired, before);
}

// Notes the test clock's time at each tick, so that tests can check when ticks came and not just
// how many there were.
class CTicker : public CWnd {
public:
    std::vector<uint32_t> ticks;

protected:
    void OnTimer(uintptr_t) override { ticks.push_back(GetTickCount()); }
};

// A frame timer whose handler takes part of its period, and once more than a period.
class CBusyTicker : public CTicker {
public:
    // Milliseconds spent by each tick's handler, in tick order. Ticks beyond the end of the list
    // take no time.
    std::vector<uint32_t> spend;

protected:
    void OnTimer(uintptr_t id) override {
        CTicker::OnTimer(id);
        // The base class has already added this tick, so the size is at least 1 and size - 1 is
        // this tick's own entry.
        if (ticks.size() <= spend.size()) SpendTime(spend[ticks.size() - 1]);
    }
};

TEST_F(WindowTest, TimerKeepsItsScheduleAndSkipsMissedTicks) {
    CBusyTicker ticker;
    ticker.CreateEx(0, L"Ticker", L"", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    // Handlers of 7 ms keep the 25 ms rhythm; one of 60 ms is served late
    // once (no burst of the two ticks it missed), then the rhythm goes on.
    ticker.spend = {7, 7, 60, 7, 7};
    // The expected times are relative to this moment, because the test clock need not start at
    // zero.
    const uint32_t start = GetTickCount();
    ticker.SetTimer(1, 25);
    AdvanceClock(200);
    std::vector<uint32_t> at;
    for (uint32_t t : ticker.ticks) at.push_back(t - start);
    // The third handler runs from 75 to 135 and misses 100 and 125. One late tick comes at 135,
    // and the next at 150, which is on the original 25 ms grid; counting anew from the late tick
    // would give 160.
    EXPECT_EQ(at, (std::vector<uint32_t>{25, 50, 75, 135, 150, 175, 200}));
}

// A dozing timer sleeps while the loop has nothing else to do: input, a
// posted message or another timer's tick brings its next tick at once, its
// own limit otherwise; then it keeps its period until it dozes again. The
// ticks of a timer that dozes wake no other (two would keep each other up).
TEST_F(WindowTest, ADozingTimerSleepsUntilSomethingElseHappens) {
    // Asks to doze again from inside each tick, because the tick that wakes a timer also ends its
    // doze. A maxMs of 0 sets no limit: below, a full second passes without a tick.
    class CDozer : public CTicker {
    public:
        uint32_t maxMs = 0;
        bool doze = true;

    protected:
        void OnTimer(uintptr_t id) override {
            CTicker::OnTimer(id);
            if (doze) DozeTimer(this, id, maxMs);
        }
    };
    CDozer a, b;
    CTicker regular;
    for (CWnd* w : {static_cast<CWnd*>(&a), static_cast<CWnd*>(&b), static_cast<CWnd*>(&regular)})
        w->CreateEx(0, L"Dozer", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0);
    Pump();
    a.SetTimer(1, 25);
    b.SetTimer(1, 25);
    // The first regular tick of both timers falls here, and its handler is what puts them to
    // sleep.
    AdvanceClock(25);
    EXPECT_TRUE(IsTimerDozing(&a, 1));
    EXPECT_TRUE(IsTimerDozing(&b, 1));
    const size_t aTicks = a.ticks.size(), bTicks = b.ticks.size();
    AdvanceClock(1000);
    EXPECT_EQ(a.ticks.size(), aTicks) << "nothing happened: no tick, and the other dozer's ticks wake nobody";
    EXPECT_EQ(b.ticks.size(), bTicks);

    const uint32_t t0 = GetTickCount();
    MouseMove(50, 50);
    Pump();
    ASSERT_EQ(a.ticks.size(), aTicks + 1) << "input";
    // The clock has not moved since t0, so the tick came with the input itself and did not wait
    // for the next 25 ms step.
    EXPECT_EQ(a.ticks.back(), t0);
    EXPECT_EQ(b.ticks.size(), bTicks + 1);
    // WM_NULL asks nothing of the window; being posted is enough to wake the timer.
    PostMessage(a.m_hWnd, WM_NULL, 0, 0);
    Pump();
    EXPECT_EQ(a.ticks.size(), aTicks + 2) << "a posted message";

    regular.SetTimer(7, 300);
    AdvanceClock(300);
    EXPECT_EQ(a.ticks.size(), aTicks + 3) << "another timer's tick";
    EXPECT_EQ(a.ticks.back(), t0 + 300);
    // Left running, this timer would tick every 300 ms and wake the dozers during the limit check
    // below.
    regular.KillTimer(7);

    // The new limit is read only when the handler next calls DozeTimer, so the message posted
    // below is needed to bring a tick that dozes again with 200 ms.
    a.maxMs = 200;
    AdvanceClock(10);
    PostMessage(a.m_hWnd, WM_NULL, 0, 0);
    Pump();
    const uint32_t t1 = GetTickCount();
    AdvanceClock(450);
    // After the tick at t1 the limit brings others at t1 + 200 and t1 + 400. The next would be at
    // t1 + 600, past the 450 ms waited.
    EXPECT_EQ(a.ticks.back() - t1, 400u) << "its limit: every 200 ms";

    // The posted message brings one more tick, and as that one does not doze the ordinary period
    // returns: 100 ms then hold four ticks of 25 ms.
    a.doze = false;
    PostMessage(a.m_hWnd, WM_NULL, 0, 0);
    Pump();
    const size_t awake = a.ticks.size();
    AdvanceClock(100);
    EXPECT_EQ(a.ticks.size(), awake + 4) << "not dozing again, it keeps its 25 ms";
    EXPECT_FALSE(IsTimerDozing(&a, 1));
}

// A screen changing in steps: while its picture is held nothing is painted,
// each step comes after a presented frame, and letting go paints what waited.
TEST_F(WindowTest, AHeldPictureIsNotPaintedAndItsStepsFollowFrames) {
    // Runs a chain of WM_APP steps in which wParam is the number of steps still to come. Each step
    // invalidates the window and books the next one behind a frame; the step with 0 lets go of the
    // picture.
    class CStepped : public CWnd {
    public:
        int paints = 0;
        std::vector<unsigned> stepFrames;  // frames presented when each step ran

    protected:
        void OnPaint() override {
            ++paints;
            ValidateRect(nullptr);
        }
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_APP) {
                stepFrames.push_back(PresentedFrameCount());
                Invalidate();
                if (wParam > 0) PostAfterNextFrame(m_hWnd, WM_APP, wParam - 1);
                else HoldPicture(false);
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        }
    };
    CStepped w;
    w.CreateEx(0, L"Stepped", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0);
    Pump();
    const int paints = w.paints;
    const unsigned frames = PresentedFrameCount();
    HoldPicture(true);
    w.Invalidate();
    // Starting at 2 gives three steps (2, 1, 0). Frames go on being counted while the picture is
    // held, which is what moves the chain along: the steps see frames + 1, + 2 and + 3.
    PostAfterNextFrame(w.m_hWnd, WM_APP, 2);
    Pump();
    EXPECT_EQ(w.stepFrames, (std::vector<unsigned>{frames + 1, frames + 2, frames + 3}));
    EXPECT_FALSE(IsPictureHeld());
    // The window was invalidated once before the chain and once in each step, yet the four
    // requests end in a single paint.
    EXPECT_EQ(w.paints, paints + 1) << "painted once, after the last step let go";

    // A dialog over a held picture is painted: the modal loop lets go.
    HoldPicture(true);
    CDialog dlg(0, &w);
    // Starts as true so that a script that never ran would fail the check.
    bool heldInside = true;
    ScriptModal([&](CWnd* d) {
        heldInside = IsPictureHeld();
        static_cast<CDialog*>(d)->EndDialog(IDOK);
    });
    dlg.DoModal();
    EXPECT_FALSE(heldInside);
}

TEST_F(WindowTest, TimersRunInsideNestedModalLoopsWhichEndInOrder) {
    CTicker ticker;
    ticker.CreateEx(0, L"Ticker", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    ticker.SetTimer(3, 100);
    std::vector<int> results;
    std::vector<size_t> ticksSeen;
    // Each dialog's script waits, opens the next one, then ends with its own code.
    std::function<void(int)> open = [&](int level) {
        CDialog dlg(0, &ticker);
        // The script has to be in place before DoModal, which runs it inside its loop. It opens
        // the next level before ending its own dialog, so three loops are nested at the deepest
        // point.
        ScriptModal([&, level](CWnd* d) {
            // The owner is disabled while a dialog is up, but its timer goes on: 300 ms bring
            // three 100 ms ticks at every level.
            EXPECT_FALSE(ticker.IsWindowEnabled());
            size_t before = ticker.ticks.size();
            AdvanceClock(300);
            ticksSeen.push_back(ticker.ticks.size() - before);
            if (level < 3) open(level + 1);
            static_cast<CDialog*>(d)->EndDialog(100 + level);
        });
        results.push_back(static_cast<int>(dlg.DoModal()));
    };
    open(1);
    // A result is stored when its DoModal returns, and the innermost loop returns first.
    EXPECT_EQ(results, (std::vector<int>{103, 102, 101}));
    for (size_t n : ticksSeen) EXPECT_EQ(n, 3u);
    EXPECT_TRUE(ticker.IsWindowEnabled());
    EXPECT_EQ(ModalDepth(), 0);
}

TEST_F(WindowTest, ModalLoopCancelsCaptureAndUnscriptedLoopFails) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    // The capture is held on entry, so the loop has something to cancel: the frame gets
    // WM_CANCELMODE once and loses the capture.
    frame.SetCapture();
    AnswerModal(IDOK);
    CDialog dlg(0, &frame);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(frame.Count(WM_CANCELMODE), 1);
    EXPECT_EQ(GetCapture(), nullptr);

    std::vector<std::string> failures;
    // Failures are collected here because the next two dialogs are meant to cause one each.
    SetFailureHandler([&](const std::string& w) { failures.push_back(w); });
    // The answer given above was used by the first dialog. This one has neither answer nor script,
    // so its loop reports a failure and ends with IDCANCEL instead of waiting for ever.
    CDialog lonely(0, &frame);
    EXPECT_EQ(lonely.DoModal(), IDCANCEL);
    EXPECT_EQ(failures.size(), 1u);
    ScriptModal([](CWnd*) {});  // leaves the loop running: fails, never hangs
    CDialog stuck(0, &frame);
    EXPECT_EQ(stuck.DoModal(), IDCANCEL);
    EXPECT_EQ(failures.size(), 2u);
}

TEST_F(WindowTest, DialogKeysAndCloseAndCentring) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    // A key of 0 stands for closing the dialog with WM_CLOSE, which has to give the same result as
    // Escape.
    struct Case {
        int key;
        int expected;
    } cases[] = {{SDLK_RETURN, IDOK}, {SDLK_ESCAPE, IDCANCEL}, {0, IDCANCEL}};
    for (const auto& c : cases) {
        CDialog dlg(0, &frame);
        dlg.m_templateSize = CSize(200, 100);
        CRect placed;
        ScriptModal([&](CWnd* d) {
            // Taken inside the script, while the dialog's window exists.
            d->GetWindowRect(&placed);
            if (c.key) PressKey(c.key);
            else d->SendMessage(WM_CLOSE);
        });
        EXPECT_EQ(dlg.DoModal(), c.expected);
        // Centred over the 640 by 480 owner: (640 - 200) / 2 = 220 and (480 - 100) / 2 = 190, with
        // the size added for the right and bottom edges.
        EXPECT_EQ(placed, CRect(220, 190, 420, 290));
    }
}

// A button that destroys its window in its own press handler and deletes itself at the end, so it
// must be made with new and not touched after the click.
class CSelfDestroyer : public CButton {
public:
    // Both pointers lead to the test's own variables, since the object cannot be asked once it is
    // deleted. They must be set before the click.
    bool* alive;
    int* handled;

protected:
    void OnLButtonDown(UINT, CPoint) override {
        DestroyWindow();
        // Still usable until the handler returns.
        *handled = GetDlgCtrlID();
    }
    void PostNcDestroy() override {
        *alive = false;
        // The flag is written before this because the pointer to it is itself a member. Nothing
        // may use the object afterwards.
        delete this;
    }
};

// Records whether a message posted by another thread during a handler runs inside that handler or
// after it.
class CPoster : public CWnd {
public:
    std::vector<std::string> order;

protected:
    void OnLButtonDown(UINT, CPoint) override {
        std::thread worker([this] { PostMessage(WM_APP + 1); });
        // Joining makes sure the message is already queued before "handler" is noted, so the order
        // tested does not depend on thread timing.
        worker.join();
        order.push_back("handler");
    }
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
        if (m == WM_APP + 1) order.push_back("post");
        return CWnd::WindowProc(m, w, l);
    }
};

TEST_F(WindowTest, DestroyInOwnHandlerAndPostsFromWorkers) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    bool alive = true;
    int handled = 0;
    auto* b = new CSelfDestroyer;
    b->alive = &alive;
    b->handled = &handled;
    b->Create(L"x", WS_VISIBLE, CRect(0, 0, 50, 50), &frame, 77);
    // The handle is copied now because b dangles after the click. IsWindow can still be asked
    // about a handle whose window is gone.
    HWND h = b->m_hWnd;
    b->PostMessage(WM_APP + 5);  // dropped: the window is gone when the loop reaches it
    Click(10, 10);
    EXPECT_FALSE(alive);
    EXPECT_EQ(handled, 77);
    EXPECT_FALSE(IsWindow(h));

    CPoster poster;
    poster.CreateEx(0, L"Poster", L"", WS_CHILD | WS_VISIBLE, CRect(100, 100, 200, 200), &frame, 1);
    Click(150, 150);
    EXPECT_EQ(poster.order, (std::vector<std::string>{"handler", "post"}));
}

TEST_F(WindowTest, ScrollWindowMovesChildrenAndTreeIsReadable) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CStatic label;
    label.Create(L"Hello", WS_VISIBLE, CRect(10, 40, 110, 60), &frame, 9);
    Pump();
    // Scrolling by -30 carries the child along: its top and bottom go from 40 and 60 to 10 and 30,
    // and the sides stay.
    frame.ScrollWindow(0, -30);
    CRect r;
    label.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(10, 10, 110, 30));
    EXPECT_EQ(FindWindowById(9), &label);
    EXPECT_EQ(FindWindowByText(L"Hello"), &label);
    std::string tree = DumpTree();
    EXPECT_NE(tree.find("STATIC id 9 \"Hello\" [10,10,110,30]"), std::string::npos) << tree;
}

TEST_F(WindowTest, BoxesInTheWindowAreRecordedAndAnswered) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    // The box is an ordinary window in the tree while its loop runs, so the script can find its
    // button by text and click it. That click decides the IDNO returned below.
    ScriptModal([](CWnd* box) {
        Screenshot("message_box");
        CWnd* no = FindWindowByText(L"No", box);
        ASSERT_NE(no, nullptr);
        ClickWindow(no);
    });
    EXPECT_EQ(ShowMessageBox(L"Overwrite the saved game?", L"Warning", MB_YESNO), IDNO);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"Overwrite the saved game?");
    // Beeps and named sounds go into one list in the order they were made, a beep with its pitch
    // and a sound with its name.
    Beep(500, 500);
    GetHostServices().PlaySound(L"Click");
    ASSERT_EQ(Sounds().size(), 2u);
    EXPECT_EQ(Sounds()[0].hz, 500);
    EXPECT_EQ(Sounds()[1].name, L"Click");
}


class CLazyPainter : public CWnd {
public:
    int paints = 0;

protected:
    void OnPaint() override { ++paints; }  // returns without drawing or validating
};

TEST_F(WindowTest, PaintValidatesEvenWhenTheHandlerReturnsEarly) {
    CLazyPainter w;
    w.CreateEx(0, L"Lazy", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0);
    Pump();  // would never return if the area stayed invalid
    EXPECT_EQ(w.paints, 1);
    AdvanceClock(1000);
    EXPECT_EQ(w.paints, 1);
    // Invalidating only marks the area; the count changes when the loop next runs.
    w.Invalidate();
    Pump();
    EXPECT_EQ(w.paints, 2);
    // "Update now" paints at once, with no loop running.
    w.RedrawWindow();
    EXPECT_EQ(w.paints, 3);
}

// Notes its name whenever it is offered a key press, and claims the press if it is the key in
// swallow. A claimed message goes no further up and is not dispatched to its target.
class CSwallower : public CRecorder {
public:
    UINT swallow = 0;
    // One list shared by the three windows, so that it shows the order in which they were asked.
    std::vector<std::string>* seen = nullptr;
    std::string name;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN) seen->push_back(name);
        return msg->message == WM_KEYDOWN && msg->wParam == swallow;
    }
};

TEST_F(WindowTest, PreTranslateMessageRunsFromTheTargetUpward) {
    std::vector<std::string> seen;
    CSwallower frame, panel, leaf;
    frame.seen = panel.seen = leaf.seen = &seen;
    frame.name = "frame";
    panel.name = "panel";
    leaf.name = "leaf";
    // A key message carries the virtual-key code, which for a letter is its capital, so 'P'
    // matches the SDLK_p pressed below.
    panel.swallow = 'P';
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    panel.CreateEx(0, L"Panel", L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 300), &frame, 1);
    leaf.CreateEx(0, L"Leaf", L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &panel, 2);
    // Keys go to the window with the focus, which makes the leaf the target from which the walk up
    // through the parents starts.
    leaf.SetFocus();
    PressKey(SDLK_q);
    EXPECT_EQ(seen, (std::vector<std::string>{"leaf", "panel", "frame"}));
    EXPECT_EQ(leaf.Count(WM_KEYDOWN), 1);
    seen.clear();
    PressKey(SDLK_p);
    // The panel claimed the key, so the frame was not asked.
    EXPECT_EQ(seen, (std::vector<std::string>{"leaf", "panel"}));
    EXPECT_EQ(leaf.Count(WM_KEYDOWN), 1) << "the panel kept it";
}

TEST_F(WindowTest, CursorOfTheWindowUnderThePointerIsShown) {
    std::string path = (std::filesystem::temp_directory_path() / "qel_cursor_test.png").string();
    cairo_surface_t* pic = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_t* cr = cairo_create(pic);
    cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(pic, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(pic);
    HCURSOR arrowPic = LoadCursorFromPng(CString(Utf8ToWide(path)), 3, 4);
    std::filesystem::remove(path);
    ASSERT_NE(arrowPic, nullptr);
    // A missing file gives a null cursor, not a failure.
    EXPECT_EQ(LoadCursorFromPng(L"/nonexistent/cursor.png", 0, 0), nullptr);

    CRecorder frame;
    frame.m_classCursor = LoadSystemCursor(IDC_SIZEWE);
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CRecorder child;
    child.m_classCursor = arrowPic;
    child.CreateEx(0, L"Child", L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 50), &frame, 1);
    MouseMove(20, 20);
    EXPECT_EQ(GetCursor(), arrowPic);
    MouseMove(100, 100);
    // Comparing handles works because asking for the same system cursor again gives the same
    // handle.
    EXPECT_EQ(GetCursor(), LoadSystemCursor(IDC_SIZEWE));
    // The child outlives the cursor, so its reference is dropped before the cursor is destroyed.
    child.m_classCursor = nullptr;
    DestroyCursor(arrowPic);
}

}  // namespace
}  // namespace qel::gui::test
