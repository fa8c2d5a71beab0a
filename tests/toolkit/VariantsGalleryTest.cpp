// Every widget of the toolkit, normal, hovered, pressed and disabled, with the
// repository's pictures, saved as one screenshot for people to look at.
#include <functional>
#include <string>

#include "tests/platform/gui/GuiTestSupport.h"
#include "tests/toolkit/FrameReader.h"
#include "tests/toolkit/ToolkitPicturesFake.h"
#include "toolkit/BCButtonURL.h"
#include "toolkit/BCCustomDrawnButton.h"
#include "toolkit/BCDragButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/BCSuperScroll.h"
#include "toolkit/BCToggleButton.h"
#include "toolkit/Slider.h"
#include "toolkit/TabOutline.h"

namespace qel::gui::test {
namespace {

using VariantsGalleryTest = GuiTest;

// Builds a grid of toolkit widgets in one 640 x 480 frame, a row per kind and a column per state,
// saves it as a screenshot and checks that the button widgets painted something. The column number
// doubles as the State value: a row's make callback builds the widget and stores its state, then
// its create callback gives it a window. CShown turns that state into hover and press flags at
// each draw, while the disabled column uses EnableWindow. The tab outlines are kept in a list of
// their own, outside the pixel check.
enum State { kNormal, kHovered, kPressed, kDisabled };
// Indexed by the column number, so the order must match State.
const wchar_t* const kStateNames[] = {L"normal", L"hovered", L"pressed", L"disabled"};

// Shows a state without the pointer: only one widget can be under it at a time.
template <class T>
class CShown : public T {
public:
    // Set before the window is created, so the first paint already uses it. Normal and disabled
    // change nothing in DrawItem.
    State state = kNormal;
    void DrawItem(DRAWITEMSTRUCT* dis) override {
        // The base class depends on T, so its member is only found through this->.
        if (state == kHovered) this->m_bHovering = TRUE;
        if (state == kPressed) {
            // A pressed widget counts as hovered too, since a real press has the pointer over it.
            this->m_bHovering = TRUE;
            // Adds the bit and keeps the other flags the caller passed in.
            dis->itemState |= ODS_SELECTED;
        }
        T::DrawItem(dis);
    }
};

// Fixed figures for the scroll bars: across, 400 of 1000 units are in view from 300 on, so the
// view spans 300 to 700 with content left over on both sides.
class CMapStandIn : public ISuperScrollTarget {
public:
    int GetContentWidth() const override { return 1000; }
    int GetContentHeight() const override { return 1000; }
    int GetScrollX() const override { return 300; }
    int GetScrollY() const override { return 0; }
    int GetViewWidth() const override { return 400; }
    int GetViewHeight() const override { return 400; }
    float GetZoom() const override { return 1.0f; }
    bool WrapsX() const override { return false; }
    bool WrapsY() const override { return false; }
    // Ignores the request, so the reported position stays at 300.
    void ScrollBy(int, int) override {}
};

// Locals are destroyed in reverse order, so the widgets go before the map, the pictures and the
// frame they were built with. Keep the declarations in this order.
TEST_F(VariantsGalleryTest, EveryWidgetInEveryState) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    // With true, "Data\Images\Globe.bmp" is loaded from Images/Globe.bmp in the repository's data
    // folder on first use. The other columns then get the same cached bitmap.
    CFakeToolkitPictures pictures(true);
    CMapStandIn map;
    // Columns start at x = 110, 242, 374 and 506 and are 120 wide, so the last ends at 626. Nine
    // rows of 44 from y = 26 put the tab outlines at 422, still inside the frame.
    constexpr int kLeft = 110, kColumn = 132, kTop = 26, kRow = 44;
    std::vector<std::unique_ptr<CStatic>> headings;
    auto heading = [&](const wchar_t* text, const CRect& r) {
        headings.push_back(std::make_unique<CStatic>());
        headings.back()->Create(text, WS_CHILD | WS_VISIBLE, r, &frame);
    };
    for (int s = 0; s < 4; ++s)
        heading(kStateNames[s], CRect(kLeft + s * kColumn, 4, kLeft + s * kColumn + 120, 20));

    std::vector<std::unique_ptr<CBCButton>> widgets;
    std::vector<std::unique_ptr<CTabOutline>> tabs;
    int row = 0;
    // Adds one row: a widget per state, made and set up by the callbacks.
    auto addRow = [&](const wchar_t* name, int height, const std::function<std::unique_ptr<CBCButton>(State)>& make,
                      const std::function<void(CBCButton&, const CRect&)>& create) {
        const int y = kTop + row * kRow;
        heading(name, CRect(4, y + 4, kLeft - 4, y + 24));
        for (int s = 0; s < 4; ++s) {
            auto w = make(State(s));
            create(*w, CRect(kLeft + s * kColumn, y, kLeft + s * kColumn + 120, y + height));
            // Comes after create because there must be a window to disable.
            if (s == kDisabled) w->EnableWindow(FALSE);
            widgets.push_back(std::move(w));
        }
        ++row;
    };
    auto plainCreate = [&](const wchar_t* caption) {
        // The caption is captured by value: it is a parameter of the outer lambda and is gone by
        // the time the inner one runs.
        return [&frame, caption](CBCButton& w, const CRect& r) {
            w.Create(caption, WS_CHILD | WS_VISIBLE, r, &frame, 100);
        };
    };
    // Takes a generic pointer because the state member belongs to CShown, not to CBCButton. The
    // returned pointer owns the widget.
    auto shown = [](auto* w, State s) {
        w->state = s;
        return std::unique_ptr<CBCButton>(w);
    };

    addRow(L"CBCButton", 28,
           [&](State s) {
               auto* b = new CShown<CBCButton>;
               b->m_nBorderStyle = 0;
               b->AddPlacedImage(pictures.GetPicture(L"Data\\Images\\Globe.bmp"), 2, kMagenta, FALSE);
               return shown(b, s);
           },
           plainCreate(L"Button"));
    addRow(L"CBCButton flat", 28,
           [&](State s) {
               auto* b = new CShown<CBCButton>;
               b->m_nBorderStyle = 2;
               b->m_nAlignment = 6;
               b->m_bUseHoverBackground = TRUE;
               b->m_crHoverBackground = RGB(200, 220, 255);
               return shown(b, s);
           },
           plainCreate(L"Flat"));
    // The downcast holds because the make callback of this same row built a CBCStatic2.
    addRow(L"CBCStatic2", 24, [&](State s) { return shown(new CShown<CBCStatic2>, s); },
           [&](CBCButton& w, const CRect& r) { static_cast<CBCStatic2&>(w).CreateStatic(L"Label", WS_CHILD | WS_VISIBLE, r, &frame); });
    addRow(L"CBCToggleButton", 20,
           [&](State s) {
               auto* t = new CShown<CBCToggleButton>;
               return shown(t, s);
           },
           [&](CBCButton& w, const CRect& r) {
               w.Create(L"Toggle", WS_CHILD | WS_VISIBLE, r, &frame, 101);
               // The callback gets no state, so it tells the column by its left edge: 374 and 506,
               // pressed and disabled, are checked, while 110 and 242 are not.
               if (r.left >= kLeft + 2 * kColumn) w.SetCheck(1, TRUE);
           });
    addRow(L"CSlider", 20, [&](State s) { return shown(new CShown<CSlider>, s); },
           [&](CBCButton& w, const CRect& r) {
               w.Create(L"", WS_CHILD | WS_VISIBLE, r, &frame, 102);
               auto& slider = static_cast<CSlider&>(w);
               slider.m_nValue = 60;
               slider.Setup();
           });
    addRow(L"CBCDragButton", 28,
           [&](State s) {
               auto* d = new CShown<CBCDragButton>;
               d->m_nBorderStyle = 1;
               d->m_nAlignment = 6;
               return shown(d, s);
           },
           plainCreate(L"Drag"));
    addRow(L"CBCButtonURL", 24,
           [&](State s) {
               auto* u = new CShown<CBCButtonURL>;
               u->m_crText = RGB(0, 0, 200);
               u->m_crHoverText = RGB(90, 90, 255);
               u->SetURL(L"https://example.org");
               return shown(u, s);
           },
           plainCreate(L"example.org"));
    addRow(L"CBCCustom...", 28,
           [&](State s) {
               auto* c = new CShown<CBCCustomDrawnButton>;
               c->AddFixedImage(pictures.GetPicture(L"Data\\Skins\\Default\\ButtonBlank110.bmp"), 0, 0, kMagenta, FALSE);
               return shown(c, s);
           },
           plainCreate(L"Outlined"));
    addRow(L"CBCSuperScroll", 18,
           [&](State s) {
               auto* bar = new CShown<CBCSuperScroll>;
               // The four bars share one map by address, so it has to outlive them.
               bar->m_pTarget = &map;
               bar->m_nOrientation = CBCSuperScroll::kHorizontal;
               bar->m_crBackground = RGB(60, 60, 60);
               return shown(bar, s);
           },
           [&](CBCButton& w, const CRect& r) {
               w.Create(L"", WS_CHILD | WS_VISIBLE, r, &frame, 103);
               // Runs last, when target, orientation and window are all in place.
               static_cast<CBCSuperScroll&>(w).UpdateThumb();
           });
    // The tab outline is five labels; one outline per column.
    {
        const int y = kTop + row * kRow;
        heading(L"CTabOutline", CRect(4, y + 4, kLeft - 4, y + 24));
        for (int s = 0; s < 4; ++s) {
            tabs.push_back(std::make_unique<CTabOutline>());
            const int left = kLeft + s * kColumn;
            tabs.back()->Create(left, left + 120, y, &frame);
            // The tab moves 10 pixels right per column, from 20..80 to 50..110 within the
            // 120-pixel outline. No hover or press is forced here.
            tabs.back()->SetTabPosition(left + 20 + s * 10, left + 80 + s * 10);
            if (s == kDisabled)
                for (CBCStatic2* piece : {&tabs.back()->m_LeftBase, &tabs.back()->m_Top, &tabs.back()->m_RightBase})
                    piece->EnableWindow(FALSE);
        }
    }
    // Parks the pointer right of the last column, which ends at 626, so no widget is really
    // hovered in the picture.
    MouseMove(639, 479);
    // Lets pending paints run before the screen is saved and read.
    Pump();
    Screenshot("variants_gallery");

    // Every widget drew something of its own in every state: its area is not
    // just the gallery's background.
    CFrame shot;
    for (auto& w : widgets) {
        CRect r;
        // Screen coordinates, which match the screenshot's pixels.
        w->GetWindowRect(&r);
        bool drawn = false;
        // Looks at every second pixel both ways and stops at the first one that differs from the
        // background.
        for (int y = r.top; y < r.bottom && !drawn; y += 2)
            for (int x = r.left; x < r.right && !drawn; x += 2) drawn = shot.At(x, y) != RGB(200, 210, 220);
        EXPECT_TRUE(drawn) << WideToUtf8(w->WindowText()) << " at " << r.left << "," << r.top;
    }
}

}  // namespace
}  // namespace qel::gui::test
