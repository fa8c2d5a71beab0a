// The progress window and the splash on the virtual clock.
#include "platform/Random.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/ProgressDialog.h"
#include "toolkit/SplashDialog.h"

namespace qel::gui::test {
namespace {

// Drives the progress window through static calls on CProgressDialog and the splash through its
// own object, checking size, visibility, text and painted pixels. Begin and End bracket a run and
// may nest, while SetText, SetCaption and SetPosition change what is shown. Caption, text,
// position and nesting count are process-wide globals, so whatever one test leaves there would
// reach the next unless TearDown put it back. The splash test feeds the image counters by hand and
// lets ShowLoadingProgress turn them into a label.
class ProgressDialogTest : public DialogTest {
protected:
    void TearDown() override {
        // Each test starts before the first Begin of the process.
        delete g_pProgressDialog;
        g_bProgressShown = g_bProgressBar = false;
        g_nProgressNesting = g_nProgressPos = 0;
        g_strProgressCaption = g_strProgressText = L"";
        DialogTest::TearDown();
    }
    // The null test comes first, so this can also be asked before any Begin has made a window.
    static bool Visible() { return g_pProgressDialog && g_pProgressDialog->IsWindowVisible(); }
};

TEST_F(ProgressDialogTest, CallsBeforeTheFirstBeginOnlyStoreTheState) {
    CProgressDialog::SetText(L"detail");
    CProgressDialog::SetPosition(30);
    CProgressDialog::Refresh();
    CProgressDialog::End();
    // The null pointer shows that none of the four calls made the window; the text and position
    // wait in the globals.
    EXPECT_EQ(g_pProgressDialog, nullptr);
    EXPECT_EQ(g_strProgressText, CString(L"detail"));
    EXPECT_EQ(g_nProgressPos, 30);
}

TEST_F(ProgressDialogTest, WindowIsSizedForCaptionAndBar) {
    CString longCaption = L"Checking for Updates on a rather slow server  ";
    struct Case {
        CString caption;
        bool bar;
        CSize size;
    } cases[] = {
        {L"Loading", false, {200, 90}},
        {L"Loading", true, {280, 125}},
        {longCaption, false, {GetTextWidth(longCaption, nullptr) + 130, 90}},
    };
    // These two checks keep the cases on the intended side of the minimum widths: 70 + 130 = 200
    // without a bar and 150 + 130 = 280 with one. With a font that broke them, the expected sizes
    // above would no longer hold.
    ASSERT_LT(GetTextWidth(L"Loading", nullptr), 70);
    ASSERT_GT(GetTextWidth(longCaption, nullptr), 150);
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.caption.Str()));
        CProgressDialog::Begin(c.caption, c.bar);
        ASSERT_TRUE(Visible());
        EXPECT_EQ(RectOf(g_pProgressDialog).Size(), c.size);
        EXPECT_EQ(static_cast<bool>(g_pProgressDialog->m_ctlProgress.IsWindowVisible()), c.bar);
        if (c.bar) {
            EXPECT_EQ(RectOf(&g_pProgressDialog->m_ctlProgress).Width(), c.size.cx - 59);
            CProgressDialog::SetPosition(50);
            EXPECT_EQ(g_pProgressDialog->m_ctlProgress.GetPos(), 50);
            Pump();
            CRect bar = RectOf(&g_pProgressDialog->m_ctlProgress);
            CFrame shot;
            // At position 50 the fill ends near the middle of the 221 pixel bar (280 - 59), so a
            // probe 5 from the left is filled and one 5 from the right is not. The Pump before it
            // lets the new position be painted.
            EXPECT_EQ(shot.At(bar.left + 5, bar.top + 10), GetSysColor(COLOR_HIGHLIGHT));
            EXPECT_NE(shot.At(bar.right - 5, bar.top + 10), GetSysColor(COLOR_HIGHLIGHT));
            CProgressDialog::SetText(L"Sending updates");
            Pump();
            Screenshot("progress_bar");
        } else {
            Pump();
            Screenshot("progress_plain");
        }
        // Closing the run makes the next case's Begin an outermost one; a nested Begin would keep
        // the old size.
        CProgressDialog::End();
        EXPECT_FALSE(Visible());
    }
}

TEST_F(ProgressDialogTest, NestedRunsHideWithTheOutermostEnd) {
    CProgressDialog::Begin(L"Loading Game");
    CRect first = RectOf(g_pProgressDialog);
    CProgressDialog::Begin(L"Opening a World with a longer caption");
    EXPECT_EQ(RectOf(g_pProgressDialog), first);  // inner runs keep the size
    EXPECT_EQ(g_pProgressDialog->m_lblText.WindowText(), CString(L"Opening a World with a longer caption"));
    CProgressDialog::End();
    EXPECT_TRUE(Visible());
    // Two Begins and one End leave one run open, so the idle check must let the window stand even
    // after 2500.
    AdvanceClock(2500);
    EXPECT_TRUE(Visible());
    CProgressDialog::End();
    EXPECT_FALSE(Visible());
}

TEST_F(ProgressDialogTest, FullPositionHidesAtOnceAndOnlyOnce) {
    CProgressDialog::Begin(L"Building World", true);
    CProgressDialog::SetPosition(100);
    EXPECT_FALSE(Visible());
    // The flag follows the open run, not the window: it stays set after the hide and clears with
    // the last End.
    EXPECT_TRUE(g_bProgressShown);
    // A nested Begin before the next idle check does not bring it back.
    CProgressDialog::Begin(L"Opening World", true);
    EXPECT_FALSE(Visible());
    CProgressDialog::SetPosition(100);
    EXPECT_FALSE(Visible());
    CProgressDialog::End();
    CProgressDialog::End();
    EXPECT_FALSE(g_bProgressShown);
}

TEST_F(ProgressDialogTest, DetailIsASecondLineAndEqualTextsDoNotRepaint) {
    CProgressDialog::Begin(L"Loading Game");
    CProgressDialog::SetText(L"Units");
    CBCButton& label = g_pProgressDialog->m_lblText;
    EXPECT_EQ(label.WindowText(), CString(L"Loading Game\r\nUnits"));
    Pump();
    CRect r = RectOf(&label);
    // Paints a red patch straight onto the label, behind its back. The patch lasts until the label
    // repaints, so its colour tells whether a call caused a repaint.
    auto mark = [&] {
        CClientDC dc(&label);
        dc.FillSolidRect(CRect(0, 0, 6, 6), RGB(255, 0, 0));
    };
    mark();
    CProgressDialog::SetText(L"Units");
    CProgressDialog::SetCaption(L"Loading Game");
    CProgressDialog::Refresh();
    Pump();
    EXPECT_EQ(Probe(r.left + 2, r.top + 2), RGB(255, 0, 0));
    // A text that differs must wipe the patch, which also proves that the probe can see a repaint.
    CProgressDialog::SetText(L"Cities");
    Pump();
    EXPECT_NE(Probe(r.left + 2, r.top + 2), RGB(255, 0, 0));
    CProgressDialog::End();
}

TEST_F(ProgressDialogTest, IdleTimerHidesAfterAnUnbalancedEnd) {
    CProgressDialog::Begin(L"Creating Game");
    CProgressDialog::End();
    CProgressDialog::End();  // one too many: the count goes below zero
    // The count runs 1, 0, -1 and back to 0 here, so the window shows although no run counts as
    // open, and the idle timer takes it down.
    CProgressDialog::Begin(L"Saving");
    EXPECT_TRUE(Visible());
    AdvanceClock(1000);
    EXPECT_FALSE(Visible());
}

using SplashDialogTest = DialogTest;

TEST_F(SplashDialogTest, SeededDrawPicksSecondPictureAndGrowsOnce) {
    // A fixed seed makes the draw of the picture repeatable.
    qel::SRand(1);
    auto* splash = new CSplashDialog;
    g_pSplashDialog = splash;
    ASSERT_TRUE(splash->Create(nullptr));
    // The last 22 characters are exactly the file name, so the folder does not matter.
    EXPECT_TRUE(splash->m_bmpSplash.GetFileName().Right(22) == L"SplashScreen-WW264.bmp")
        << WideToUtf8(splash->m_bmpSplash.GetFileName().Str());
    EXPECT_EQ(RectOf(splash).Size(), CSize(400, 320));
    EXPECT_FALSE(splash->m_lblProgress.IsWindowVisible());
    EXPECT_TRUE(Boxes().empty());
    Pump();
    Screenshot("splash");
    g_nImagesToLoad = 10;
    for (int loaded = 1; loaded <= 3; ++loaded) {
        g_nImagesLoaded = loaded;
        splash->ShowLoadingProgress();
    }
    // Three progress calls add the 30 pixels for the label once: 320 + 30 = 350, not 410.
    EXPECT_EQ(RectOf(splash).Size(), CSize(400, 350));
    EXPECT_EQ(splash->m_nHeight, 350);
    EXPECT_EQ(RectOf(&splash->m_lineBottom).top, RectOf(splash).top + 349);
    EXPECT_TRUE(splash->m_lblProgress.IsWindowVisible());
    EXPECT_EQ(splash->m_lblProgress.WindowText(), CString(L"Loading Images (3/10)"));
    Pump();
    Screenshot("splash_loading");
    splash->DestroyWindow();
    delete splash;
    EXPECT_EQ(g_pSplashDialog, nullptr);
}

}  // namespace
}  // namespace qel::gui::test
