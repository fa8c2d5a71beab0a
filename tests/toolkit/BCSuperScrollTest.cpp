// The map's skinned scroll bar: the thumb built of tiles for a target's
// position and view, and clicks and drags turned into scrolling.
#include <string>
#include <vector>

#include "tests/platform/gui/GuiTestSupport.h"
#include "tests/toolkit/ToolkitPicturesFake.h"
#include "toolkit/BCSuperScroll.h"

namespace qel::gui::test {
namespace {

using BCSuperScrollTest = GuiTest;

// Tests set the public fields and the getters hand them to the bar. ScrollBy only records its
// arguments and leaves x and y alone, so the thumb's figures stay fixed while a test clicks and
// drags.
class CFakeMap : public ISuperScrollTarget {
public:
    int GetContentWidth() const override { return contentW; }
    int GetContentHeight() const override { return contentH; }
    int GetScrollX() const override { return x; }
    int GetScrollY() const override { return y; }
    int GetViewWidth() const override { return viewW; }
    int GetViewHeight() const override { return viewH; }
    float GetZoom() const override { return zoom; }
    bool WrapsX() const override { return wrapX; }
    bool WrapsY() const override { return wrapY; }
    void ScrollBy(int dx, int dy) override { scrolls.push_back({dx, dy}); }

    // By default half of the content is in view, which makes a thumb of 200 px on a 400 px bar.
    int contentW = 1000, contentH = 1000, x = 0, y = 0, viewW = 500, viewH = 500;
    float zoom = 1.0f;
    bool wrapX = false, wrapY = false;
    std::vector<std::pair<int, int>> scrolls;
};

// The number in a name is the length of the piece in pixels along the bar: in the lists below a
// piece 80 at position 2 is followed by the next one at 82.
const wchar_t* const kTileNames[] = {
    L"Data\\Images\\ScrollbarTopEdge.png",     L"Data\\Images\\ScrollbarBottomEdge.png",
    L"Data\\Images\\ScrollbarTopBottom80.png", L"Data\\Images\\ScrollbarTopBottom20.png",
    L"Data\\Images\\ScrollbarTopBottom8.png",  L"Data\\Images\\ScrollbarTopBottom2.png",
    L"Data\\Images\\ScrollbarLeftEdge.png",    L"Data\\Images\\ScrollbarRightEdge.png",
    L"Data\\Images\\ScrollbarLeftRight80.png", L"Data\\Images\\ScrollbarLeftRight20.png",
    L"Data\\Images\\ScrollbarLeftRight8.png",  L"Data\\Images\\ScrollbarLeftRight2.png",
};

// The bar is declared last and so destroyed first, while the map it points to, the pictures and
// the parent window still exist.
struct BCSuperScrollFixture {
    CRecorder frame;
    CFakeToolkitPictures pictures;
    CFakeMap map;
    CBCSuperScroll bar;
    BCSuperScrollFixture(int orientation = CBCSuperScroll::kVertical) {
        frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        for (const wchar_t* name : kTileNames) pictures.Add(name, 18, 2, RGB(0, 0, 255));
        bar.m_pTarget = &map;
        bar.m_nOrientation = orientation;
        // Both bars are 400 px long and 18 px thick, so the same arithmetic holds for either
        // direction.
        CRect r = orientation == CBCSuperScroll::kVertical ? CRect(600, 0, 618, 400) : CRect(0, 440, 400, 458);
        bar.Create(L"", WS_CHILD | WS_VISIBLE, r, &frame, 50);
    }
    // The thumb as "Name@position" entries, with short tile names.
    std::vector<std::string> Thumb() const {
        std::vector<std::string> out;
        for (const auto& d : bar.Images()) {
            std::string name = WideToUtf8(pictures.NameOf(d->m_pBitmap));
            // "Scrollbar" has nine letters and ".png" four: Data\Images\ScrollbarTopBottom80.png
            // becomes TopBottom80.
            name = name.substr(name.find("Scrollbar") + 9);
            name = name.substr(0, name.size() - 4);
            bool vertical = bar.m_nOrientation == CBCSuperScroll::kVertical;
            // Tiles may only be offset along the bar; across it each one must sit at 0.
            EXPECT_EQ(vertical ? d->m_x : d->m_y, 0);
            out.push_back(name + "@" + std::to_string(vertical ? d->m_y : d->m_x));
        }
        return out;
    }
};

using Tiles = std::vector<std::string>;

// The thumb starts at position x 400 / 1000 and is view / zoom x 400 / 1000 long, at least 20. One
// edge goes at the start and one at start + length; the body from start + 2 is filled with the
// largest piece that still fits. Zoomed example: start 250 x 0.4 = 100, length 500 / 2 x 0.4 =
// 100, and the 98 px from 102 to 200 take 80 + 8 + 8 + 2. The wrapped thumb runs from 360 to 460,
// so it is built as 360..400 and 0..60, each part with its own edges.
TEST_F(BCSuperScrollTest, ThumbTilesFollowPositionViewAndZoom) {
    struct Case {
        const char* what;
        int position, view;
        float zoom;
        bool wraps;
        Tiles thumb;
    } cases[] = {
        // 400 px bar, 1000 units of content.
        {"content fits the view", 0, 1000, 1.0f, false,
         {"TopEdge@0", "TopBottom80@2", "TopBottom80@82", "TopBottom80@162", "TopBottom80@242", "TopBottom20@322",
          "TopBottom20@342", "TopBottom20@362", "TopBottom8@382", "TopBottom8@390", "TopBottom2@398",
          "BottomEdge@400"}},
        {"a tiny view still gives 20 px", 500, 5, 1.0f, false,
         {"TopEdge@200", "TopBottom8@202", "TopBottom8@210", "TopBottom2@218", "BottomEdge@220"}},
        {"zoomed in shows less", 250, 500, 2.0f, false,
         {"TopEdge@100", "TopBottom80@102", "TopBottom8@182", "TopBottom8@190", "TopBottom2@198",
          "BottomEdge@200"}},
        {"a wrapped thumb runs on at the top", 900, 250, 1.0f, true,
         {"TopEdge@360", "TopBottom20@362", "TopBottom8@382", "TopBottom8@390", "TopBottom2@398", "BottomEdge@400",
          "TopEdge@0", "TopBottom20@2", "TopBottom20@22", "TopBottom8@42", "TopBottom8@50", "TopBottom2@58",
          "BottomEdge@60"}},
        {"unwrapped, the same thumb stops at the end", 900, 250, 1.0f, false,
         {"TopEdge@360", "TopBottom20@362", "TopBottom8@382", "TopBottom8@390", "TopBottom2@398", "BottomEdge@400"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bar for each case, as a thumb left over from the case before could hide an update
        // that did nothing.
        BCSuperScrollFixture f;
        f.map.y = c.position;
        f.map.viewH = c.view;
        f.map.zoom = c.zoom;
        f.map.wrapY = c.wraps;
        // The map does not announce changes to its fields; the bar picks them up in this call.
        f.bar.UpdateThumb();
        EXPECT_EQ(f.Thumb(), c.thumb);
    }
}

TEST_F(BCSuperScrollTest, HorizontalThumbAndUnchangedOrUnusableFigures) {
    BCSuperScrollFixture f(CBCSuperScroll::kHorizontal);
    f.map.x = 250;
    f.map.viewW = 100;
    f.bar.UpdateThumb();
    // 250 x 0.4 = 100 is the start and 100 x 0.4 = 40 the length; the 38 px from 102 to 140 take
    // 20 + 8 + 8 + 2.
    EXPECT_EQ(f.Thumb(), (Tiles{"LeftEdge@100", "LeftRight20@102", "LeftRight8@122", "LeftRight8@130",
                                "LeftRight2@138", "RightEdge@140"}));
    // The same thumb again: the tiles stay as they are.
    const CBitmapDesc* first = f.bar.Images().front().get();
    f.bar.UpdateThumb();
    // The same address means the existing tile was kept, not replaced by an equal one.
    EXPECT_EQ(f.bar.Images().front().get(), first);
    // No content or no zoom: nothing to divide by, the thumb stays.
    for (auto spoil : {+[](CFakeMap& m) { m.contentW = 0; }, +[](CFakeMap& m) { m.zoom = 0.0f; }}) {
        // Restored at the end of the round, so that each round spoils one figure only.
        CFakeMap saved = f.map;
        spoil(f.map);
        // A changed position gives the bar a reason to recompute, so that the check for unusable
        // figures is really reached.
        f.map.x = 600;
        f.bar.UpdateThumb();
        // Six tiles: the two edges and the four body pieces listed above.
        EXPECT_EQ(f.bar.Images().size(), 6u);
        // With usable figures this click, left of the thumb's start at 100, would scroll; here it
        // must be ignored too.
        MouseDown(10, 450);
        MouseUp(10, 450);
        EXPECT_TRUE(f.map.scrolls.empty());
        f.map = saved;
    }
    // Without a target nothing happens.
    f.bar.m_pTarget = nullptr;
    f.bar.UpdateThumb();
    EXPECT_EQ(f.bar.Images().size(), 6u);
}

// The thumb starts at 250 x 400 / 1000 = 100 and is 500 / 2 x 400 / 1000 = 100 long. At zoom 2 the
// view shows 250 units, so half a view is 125. Wrapped, a click at 390 is 190 past the end but
// only 110 before the start, which comes round again at 500, so it scrolls back; 250 is 50 past
// the end and scrolls on.
TEST_F(BCSuperScrollTest, ClicksBesideTheThumbScrollHalfAViewAndDraggingScales) {
    // Thumb over 100..200 of the 400 px bar.
    struct Case {
        const char* what;
        int clickY;
        bool wraps;
        std::vector<std::pair<int, int>> scrolls;
        bool drags;
    } cases[] = {
        {"before the thumb", 50, false, {{0, -125}}, false},
        {"after the thumb", 300, false, {{0, 125}}, false},
        {"on the thumb", 150, false, {}, true},
        // Wrapped: the nearer end decides. 390 is nearer the start across the seam.
        {"wrapped, near the start", 390, true, {{0, -125}}, false},
        {"wrapped, near the end", 250, true, {{0, 125}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BCSuperScrollFixture f;
        f.map.y = 250;
        f.map.viewH = 500;
        f.map.zoom = 2.0f;
        f.map.wrapY = c.wraps;
        f.bar.UpdateThumb();
        Pump();
        MouseDown(609, c.clickY);
        // Checked before the release: a click beside the thumb scrolls on the press already.
        EXPECT_EQ(f.map.scrolls, c.scrolls);
        // Only a press on the thumb begins a drag; a click that scrolled must not leave the bar
        // dragging.
        EXPECT_EQ(f.bar.m_bDragging, c.drags ? 1 : 0);
        MouseUp(609, c.clickY);
    }
    // A thumb running past the end, grabbed at its wrapped part.
    BCSuperScrollFixture w;
    // The start is 360 and the length 100, so 60 px continue at the top of the bar and a press at
    // 30 hits the thumb.
    w.map.y = 900;
    w.map.viewH = 250;
    w.map.wrapY = true;
    w.bar.UpdateThumb();
    Pump();
    MouseDown(609, 30);
    EXPECT_EQ(w.bar.m_bDragging, 1);
    MouseUp(609, 30);

    // Dragging scrolls by the content's share of the bar (1000 / 400), also
    // with the pointer off the bar; the release adds its last unscaled step.
    BCSuperScrollFixture d;
    // With the default view of 500 the thumb covers 100..300, so the press at 200 grabs it.
    d.map.y = 250;
    d.bar.UpdateThumb();
    Pump();
    MouseDown(609, 200);
    MouseMove(609, 210);
    // Seven pixels back are -17.5 units, recorded as -17: the fraction is cut towards zero. Each
    // step counts from the previous pointer position, not from the press.
    MouseMove(100, 203);
    // The pointer has not moved since the last step, so the release records {0, 0}.
    MouseUp(100, 203);
    EXPECT_EQ(d.map.scrolls, (std::vector<std::pair<int, int>>{{0, 25}, {0, -17}, {0, 0}}));
    EXPECT_EQ(d.bar.m_bDragging, 0);
    MouseMove(609, 300);
    // Still three entries: after the release the pointer moves without scrolling.
    EXPECT_EQ(d.map.scrolls.size(), 3u);
}

TEST_F(BCSuperScrollTest, RealTilesDrawTheThumb) {
    CRecorder frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    CFakeToolkitPictures pictures(true);
    CFakeMap map;
    // The wrapped thumb again, 360..400 and 0..60: the probes at 20 and 380 hit its two parts and
    // the one at 200 the gap.
    map.y = 900;
    map.viewH = 250;
    map.wrapY = true;
    CBCSuperScroll bar;
    bar.m_pTarget = &map;
    // A known colour to compare with; the probes need not know the colours of the tiles.
    bar.m_crBackground = RGB(40, 40, 40);
    bar.Create(L"", WS_CHILD | WS_VISIBLE, CRect(600, 0, 618, 400), &frame, 51);
    bar.UpdateThumb();
    Pump();
    Screenshot("variants_superscroll");
    // The thumb's body shows at both ends of the bar, not in its middle.
    EXPECT_NE(Probe(609, 20), RGB(40, 40, 40));
    EXPECT_NE(Probe(609, 380), RGB(40, 40, 40));
    EXPECT_EQ(Probe(609, 200), RGB(40, 40, 40));
}

}  // namespace
}  // namespace qel::gui::test
