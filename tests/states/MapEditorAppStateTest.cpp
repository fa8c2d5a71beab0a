// The map editor in a real window: its empty world, the frame's place in
// both modes, the tools' circle, the road tool, scrolling by zoom, the name
// list and the caption, the map's input to the tools and leaving the editor.
#include <deque>
#include <set>

#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "server/WorldDescServer.h"
#include "states/EditorSeams.h"
#include "states/MapEditorAppState.h"
#include "states/StatesTestKit.h"
#include "toolkit/BCButton.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/ProgressDialog.h"
#include "world/MapDrawing.h"
#include "world/RoadChunk.h"

namespace qel::states::test {
namespace {

using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;
using qel::test::Narrow;

// Records the circles an overlay draws.
class CircleRecorder : public IMapDrawing {
public:
    struct SCircle {
        float x, y, radius, alpha, width;
    };
    int RenderLabelText(const CString&, int, std::unique_ptr<IMapTexture>&, std::unique_ptr<IMapTexture>&) override {
        return 0;
    }
    void DrawFrame(int, int, int, int, const CDrawColour&) override {}
    void DrawBorderMark(float, float, const CDrawColour&, float) override {}
    void DrawSprite(const CMapSprite&, float, float, const CSpriteStyle&) override { ++sprites; }
    void DrawUnitFrame(const CUnitImageFrame&, float, float, const CSpriteStyle&) override {}
    void DrawLine(const CLineVertex&, const CLineVertex&, float) override {}
    void DrawEllipse(float x, float y, float rx, float ry, float, const CDrawColour&, float alpha,
                     float width) override {
        EXPECT_EQ(rx, ry);
        circles.push_back({x, y, rx, alpha, width});
    }
    void DrawLabel(const CString&, float, float, const CDrawColour&, float, int) override {}
    int GetLabelWidth(const CString&, int) override { return 0; }
    double GetClockSeconds() override { return 0.0; }
    int GetBlinkCounter() override { return 0; }

    std::vector<SCircle> circles;
    int sprites = 0;
};

// The tool panels as the editor library would give them: a panel, and a log
// of what reached them.
class FakeTools : public IMapEditorTools {
public:
    FakeTools(CWnd* parent, const CRect& rect, std::vector<std::string>& log) : m_Log(log) {
        m_wnd.Create(L"", WS_CHILD | WS_VISIBLE, rect, parent, 0xFFFF);
    }
    ~FakeTools() override {
        if (m_wnd.m_hWnd) m_wnd.DestroyWindow();
    }
    CWnd* GetWnd() override { return &m_wnd; }
    void OnMapLButtonDown(float, float) override { m_Log.push_back("down"); }
    void OnMapMouseMove(bool, float, float) override {}
    void OnMapLButtonUp(float, float) override { m_Log.push_back("up"); }
    void EditMapObject(IWorldPoi&) override { m_Log.push_back("edit"); }
    void DeleteSelectedMapObject() override { m_Log.push_back("delete"); }
    void RefreshMapObjectLists() override { m_Log.push_back("refresh"); }
    void RefreshGeography() override { m_Log.push_back("geography"); }

private:
    CBCButton m_wnd;
    std::vector<std::string>& m_Log;
};

class MapEditorTest : public ScreenTest {
protected:
    void SetUp() override {
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        kit = std::make_unique<qel::test::CommonStateKit>();
        SetMapEditorToolsMaker([this](CMapEditorAppState&, CWorldDesc&, CGLMapWindow2*, CWnd* parent,
                                      const CRect& rect) -> std::unique_ptr<IMapEditorTools> {
            return std::make_unique<FakeTools>(parent, rect, log);
        });
        CVrelDlg& dlg = MainWindow();
        editor = new CMapEditorAppState;
        dlg.SwitchState(editor);
        Pump();
    }
    void TearDown() override {
        SetMapEditorToolsMaker(nullptr);
        ScreenTest::TearDown();
        kit.reset();
    }
    CRect ClientRect() {
        CRect r;
        m_dlg->GetClientRect(&r);
        return r;
    }
    // Every cell land, so roads may be laid anywhere.
    void MakeLand() { editor->GetEditedWorld()->GetTerrainMap()->Fill(40); }
    // The chunks reached from one over their links.
    std::set<int> Reached(int from) {
        std::set<int> seen{from};
        std::deque<int> open{from};
        while (!open.empty()) {
            CRoadChunk* chunk = editor->GetEditedWorld()->GetRoadChunk(open.front());
            open.pop_front();
            if (!chunk) continue;
            for (int link : chunk->m_Links)
                if (seen.insert(link).second) open.push_back(link);
        }
        return seen;
    }

    std::unique_ptr<qel::test::CommonStateKit> kit;
    std::vector<std::string> log;
    CMapEditorAppState* editor = nullptr;
};

TEST_F(MapEditorTest, TheEmptyWorldAndTheFrameInMapAndScenarioMode) {
    CWorldDescServer* world = editor->GetEditedWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetSettings()->m_iWorldWidth, 1000);
    EXPECT_EQ(world->GetSettings()->m_iWorldHeight, 1000);
    EXPECT_FALSE(world->GetSettings()->m_bWrapX || world->GetSettings()->m_bWrapY);
    ASSERT_EQ(world->GetCellsX(), 250);
    for (int y = 0; y < 250; y += 49)
        for (int x = 0; x < 250; x += 49) EXPECT_EQ(world->GetTerrainAtCell(x, y), 1) << x << "," << y;
    EXPECT_EQ(editor->GetMapWindow()->GetParent(), &editor->GetMapFrame());
    EXPECT_TRUE(editor->GetMapWindow()->IsWindowVisible());

    const CRect client = ClientRect();
    const CRect map = PlaceOf(&editor->GetMapFrame());
    EXPECT_EQ(map, CRect(185, 45, client.Width() - 15, 45 + client.Height() - 60));
    EXPECT_EQ(PlaceOf(editor->GetTools()->GetWnd()), CRect(15, 170, 180, client.Height() - 15));
    EXPECT_EQ(PlaceOf(editor->GetMapWindow()), CRect(2, 2, client.Width() - 218, client.Height() - 78));
    Shot("map-editor");

    editor->SetScenarioMode(true);
    const CRect scenario = PlaceOf(&editor->GetMapFrame());
    EXPECT_EQ(scenario.top, 170);
    EXPECT_EQ(scenario.Height(), map.Height() - 125);
    EXPECT_EQ(scenario.Width(), map.Width());
}

// Opening the editor walks the menu's progress window through its loading
// steps; the last, "Initializing" at 90 %, is what shows until it closes.
TEST_F(MapEditorTest, OpeningAdvancesTheProgressWindowToInitializing) {
    m_dlg->SwitchState(new CAppState);  // the first editor goes, as when leaving it
    Pump();
    g_nProgressPos = 0;
    g_strProgressText.Empty();
    CProgressDialog::Begin(L"Opening Map Editor");
    editor = new CMapEditorAppState;
    m_dlg->SwitchState(editor);
    EXPECT_EQ(g_nProgressPos, 90);
    EXPECT_EQ(g_strProgressText, CString(L"    Initializing"));
    CProgressDialog::End();
    Pump();
    EXPECT_TRUE(editor->GetMapWindow()->IsWindowVisible());
}

TEST_F(MapEditorTest, ToolCirclesFollowTheModeAndBrushSize) {
    editor->GetMapWindow()->StartMouseTracking(true);  // the pointer is over the map
    editor->OnMapMouseMove(false, 0, 0, 300.0f, 400.0f);
    const struct {
        int mode, brush;
        float radius;  // 0: no circle
    } cases[] = {{1, 1, 12}, {1, 3, 38}, {1, 5, 80}, {1, 7, 10}, {1, 0, 10}, {5, 5, 5},  {7, 5, 10},
                 {8, 1, 10}, {24, 2, 40}, {24, 4, 144}, {24, 9, 24}, {20, 5, 60}, {21, 1, 60}, {0, 5, 0}, {2, 5, 0}};
    for (const auto& c : cases) {
        CircleRecorder drawing;
        editor->SetToolMode(c.mode);
        editor->SetBrushSize(c.brush);
        {
            CMapDrawingScope scope(drawing);
            editor->DrawMapOverlay();
        }
        if (c.radius == 0.0f) {
            EXPECT_TRUE(drawing.circles.empty()) << c.mode;
            continue;
        }
        ASSERT_EQ(drawing.circles.size(), 1u) << c.mode << "/" << c.brush;
        const auto& circle = drawing.circles[0];
        EXPECT_EQ(circle.radius, c.radius) << c.mode << "/" << c.brush;
        EXPECT_EQ(circle.x, 300.0f);
        EXPECT_EQ(circle.y, 400.0f);
        EXPECT_NEAR(circle.alpha, 128.0f / 255.0f, 1e-4);
        EXPECT_EQ(circle.width, 2.0f);
    }
}

// The pointer moved onto the map and off it again: the tool's circle goes
// with it rather than staying at the map's edge.
TEST_F(MapEditorTest, NoToolCircleOnceThePointerLeavesTheMap) {
    editor->SetToolMode(1);
    editor->SetBrushSize(3);
    auto circles = [&] {
        CircleRecorder drawing;
        CMapDrawingScope scope(drawing);
        editor->DrawMapOverlay();
        return drawing.circles.size();
    };
    CRect map;
    editor->GetMapWindow()->GetWindowRect(&map);
    ASSERT_FALSE(map.IsRectEmpty());
    EXPECT_EQ(circles(), 0u) << "no pointer yet";
    qel::gui::test::MouseMove(map.CenterPoint().x, map.CenterPoint().y);
    Pump();
    EXPECT_EQ(circles(), 1u);
    qel::gui::test::MouseMove(map.left - 20, map.top + 20);  // over the tools, left of the map
    Pump();
    EXPECT_EQ(circles(), 0u);
    qel::gui::test::Screenshot("map_editor_pointer_left");
}

TEST_F(MapEditorTest, RoadToolLaysLinkedChainsAndDropsAFarNode) {
    CWorldDescServer* world = editor->GetEditedWorld();
    editor->SetToolMode(CMapEditorAppState::kRoadToolMode);
    // On water nothing happens.
    editor->RunRoadTool(100.0f, 100.0f);
    EXPECT_EQ(editor->GetSelectedRoadNode(), 0);
    EXPECT_EQ(world->GetRoadChunkCount(), 0);

    MakeLand();
    editor->RunRoadTool(100.0f, 100.0f);
    const int first = editor->GetSelectedRoadNode();
    ASSERT_NE(first, 0);
    EXPECT_EQ(world->GetRoadChunkCount(), 1);

    // A drag closer than 6 units lays nothing.
    editor->OnMapMouseMove(true, 100, 100, 104.0f, 101.0f);
    EXPECT_EQ(world->GetRoadChunkCount(), 1);
    EXPECT_EQ(editor->GetSelectedRoadNode(), first);
    // Further on, the chain reaches the mouse and its node is selected.
    editor->OnMapMouseMove(true, 100, 100, 130.0f, 100.0f);
    const int second = editor->GetSelectedRoadNode();
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(Reached(first).count(second));
    EXPECT_TRUE(Reached(second).count(first));

    // Moving more than 100 units away without the button drops the node.
    const int chunks = world->GetRoadChunkCount();
    editor->OnMapMouseMove(false, 0, 0, 260.0f, 100.0f);
    EXPECT_EQ(editor->GetSelectedRoadNode(), 0);
    EXPECT_EQ(world->GetRoadChunkCount(), chunks);

    // Two clicks: the second node is linked back to the first, both ways.
    editor->RunRoadTool(400.0f, 400.0f);
    const int a = editor->GetSelectedRoadNode();
    editor->RunRoadTool(440.0f, 420.0f);
    const int b = editor->GetSelectedRoadNode();
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_TRUE(Reached(a).count(b));
    EXPECT_TRUE(Reached(b).count(a));
    EXPECT_FALSE(Reached(a).count(first));
    for (int id : Reached(a)) {
        CRoadChunk* chunk = world->GetRoadChunk(id);
        for (int link : chunk->m_Links) {
            CRoadChunk* other = world->GetRoadChunk(link);
            ASSERT_NE(other, nullptr);
            EXPECT_TRUE(other->m_Links.Contains(id)) << id << " -> " << link;
        }
    }

    // The road node's circle of 100 units is drawn round the selection.
    editor->GetMapWindow()->StartMouseTracking(true);
    CircleRecorder drawing;
    {
        CMapDrawingScope scope(drawing);
        editor->DrawMapOverlay();
    }
    ASSERT_EQ(drawing.circles.size(), 1u);
    EXPECT_EQ(drawing.circles[0].radius, 100.0f);
}

TEST_F(MapEditorTest, ScrollButtonsMoveByAFifthOfTheViewOverTheZoom) {
    CGLMapWindow2* map = editor->GetMapWindow();
    // A narrow map, scrolled to the right edge: the step never meets the left one.
    editor->OnSize(600, 500);
    auto step = [&](float zoom) {
        map->m_fZoom = map->m_fZoomTarget = zoom;
        map->ScrollTo(map->GetContentWidth(), map->GetContentHeight() / 2);
        const int before = map->GetScrollX();
        editor->OnCommand(8741);
        return before - map->GetScrollX();
    };
    const int atOne = step(1.0f);
    const int atTwo = step(2.0f);
    EXPECT_GT(atOne, 0);
    EXPECT_NEAR(atTwo * 2, atOne, 2);
}

TEST_F(MapEditorTest, NameListAndCaption) {
    const struct {
        const wchar_t *name, *list, *result;
    } cases[] = {
        {L"", L"Alba, Brea", L"Alba, Brea"},     {L"Cora", L"", L"Cora"},
        {L"Brea", L"Alba, Brea", L"Alba, Brea"}, {L"Alba", L"Alba, Brea", L"Alba, Brea"},
        {L"Bre", L"Alba, Brea", L"Bre, Alba, Brea"}, {L"Alba, Brea", L"Alba, Brea", L"Alba, Brea, Alba, Brea"},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        editor->MergeIntoNameList(c.name, c.list);
        EXPECT_EQ(editor->GetNameList(), CString(c.result)) << Narrow(c.name) << " | " << Narrow(c.list);
    }

    CString caption;
    editor->SetMapName(L"Isles");
    m_dlg->GetWindowText(caption);
    EXPECT_TRUE(caption.Right(12) == L" - Isles.map") << Narrow(caption);
    editor->SetScenarioMode(true);
    m_dlg->GetWindowText(caption);
    EXPECT_TRUE(caption.Right(13) == L" - Isles.scen") << Narrow(caption);
    editor->SetMapName(L"");
    m_dlg->GetWindowText(caption);
    EXPECT_EQ(caption.Find(L" - "), -1);
}

TEST_F(MapEditorTest, MapInputReachesTheToolsAndLeavingReturnsTheMapWindow) {
    // A click on the map in a tool mode other than roads is the tools'.
    editor->SetToolMode(1);
    const CPoint centre = CentreOf(editor->GetMapWindow());
    qel::gui::test::Click(centre.x, centre.y);
    Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"down", "up"}));
    // The Delete key is the object tools' and is taken.
    EXPECT_TRUE(editor->OnKeyDown(VK_DELETE));
    EXPECT_FALSE(editor->OnKeyDown('A'));
    EXPECT_EQ(log.back(), "delete");

    // The close button asks, then the main menu replaces the editor.
    SetInitialAppStateMaker([]() -> CAppState* { return new CAppState; });
    CGLMapWindow2* map = editor->GetMapWindow();
    bool asked = false;
    ScriptModal([&](CWnd* dialog) {
        auto* exit = dynamic_cast<CExitGameDialog*>(dialog);
        asked = exit && exit->m_strMessage == L"Warning: This action will exit the Map Editor.";
        static_cast<CDialog*>(dialog)->EndDialog(IDOK);
    });
    m_dlg->SendMessage(WM_COMMAND, ID_CAPTION_CLOSE, 0);
    Pump();
    EXPECT_TRUE(asked);
    EXPECT_EQ(g_pMapEditorAppState, nullptr);
    EXPECT_EQ(map->GetParent(), m_dlg.get());
    EXPECT_FALSE(map->IsWindowVisible());
    EXPECT_EQ(kit->state.GetServerWorld(), nullptr);
}

}  // namespace
}  // namespace qel::states::test
