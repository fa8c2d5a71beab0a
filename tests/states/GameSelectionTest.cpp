// Selection on the game screen over a new game's world, driven by the
// pointer: clicks, Ctrl and the band, the panel each selection shows,
// disbanding, the field-orders entries, the walk over idle units, the cities
// that need orders, the distance tool and the fading map highlights.
#include <SDL.h>

#include <algorithm>
#include <fstream>

#include "app/TutorialWindow.h"
#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/MapWindowTestKit.h"
#include "objects/PoiMobile.h"
#include "objects/Unit.h"
#include "rules/UnitImageFrame.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateImage.h"
#include "rules/PictureLoader.h"
#include "states/GameAppState.h"
#include "states/GameScreens.h"
#include "states/StatesTestKit.h"
#include "mapview/images/AppImages.h"
#include "toolkit/BCButton.h"
#include "tests/toolkit/FrameReader.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "toolkit/MessageDialogs.h"
#include "world/PlayerRelations.h"

namespace qel::states::test {
namespace {

using qel::gui::test::KeyDown;
using qel::gui::test::KeyUp;
using qel::gui::test::MouseDown;
using qel::gui::test::MouseMove;
using qel::gui::test::MouseUp;
using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;
using qel::gui::test::SpendTime;

class GameSelectionTest : public ScreenTest {
protected:
    void SetUp() override {
        CGameAppState::s_bTipShownThisRun = true;  // no tip over the screen
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        // The program holds its picture loader and graphics bundle before it
        // reads any rules set.
        qel::SetPictureLoader(&loader);
        SuiteGameImages();
        kit = std::make_unique<qel::test::CommonStateKit>();
        ASSERT_TRUE(kit->NewGame(kit->Settings({enumLocalPlayer, enumNoviceAI}, 800), 5));
        kit->state.StopAIThread();
        world = kit->state.GetPlayerWorld(1);
        qel::test::DeliverLastUpdate(*kit->state.GetServerWorld(), *world);
        AddUnitsOutside(3);
        qel::mapview::test::FillTerrainTextures(40, 110, 40);
        CVrelDlg& dlg = MainWindow();
        screen = new CGameAppState;
        screen->SetViewedWorld(world);
        dlg.SwitchState(screen);
        Pump();
        map = screen->GetMapWindow();
    }
    void TearDown() override {
        kit->state.Clear();
        ScreenTest::TearDown();
        kit.reset();
        qel::SetPictureLoader(nullptr);
        TerrainTextures().Unload();
    }
    // The hand-made part: units of the player's first kind standing in a
    // row below his city, apart from everything.
    void AddUnitsOutside(int n) {
        const CUnitTemplate* kind = nullptr;
        float cx = 0, cy = 0;
        for (IWorldPoi* poi : world->GetAllObjects()) {
            if (poi->GetOwner() != 1) continue;
            if (auto* unit = dynamic_cast<CUnit*>(poi); unit && unit->GetTemplate()) kind = unit->GetTemplate();
            if (poi->GetKind() == enumPoiCity && cx == 0) poi->GetPosition(cx, cy);
        }
        ASSERT_NE(kind, nullptr);
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        for (int i = 0; i < n; ++i) {
            auto made = std::make_unique<CUnit>();
            made->SetTemplateByName(kind->GetInternalName());
            made->SetHitPointsToMax();
            made->SetOwner(1);
            made->SetPosition(cx - 60 + 60 * i, cy + 70);
            made->SetTicStartPosition(cx - 60 + 60 * i, cy + 70);
            outside.push_back(made.get());
            world->AttachObject(std::move(made), 0);
        }
    }
    std::vector<IWorldPoi*> Own(int kind) {
        if (kind == enumPoiUnit) return outside;
        std::vector<IWorldPoi*> out;
        for (IWorldPoi* poi : world->GetAllObjects())
            if (poi->GetKind() == kind && poi->GetOwner() == 1 && !poi->IsRemoved() && poi->IsShownOnMap())
                out.push_back(poi);
        return out;
    }
    // The screen point of a world point, the map scrolled to centre on c.
    CPoint Centre(float x, float y) {
        map->ScrollTo(static_cast<int>(x), static_cast<int>(y));
        Pump();
        CRect r;
        map->GetWindowRect(&r);
        const CPoint world0 = map->ScreenToWorldWrapped(r.Width() / 2, r.Height() / 2);
        return CPoint(r.left + r.Width() / 2 + (static_cast<int>(x) - world0.x),
                      r.top + r.Height() / 2 + (static_cast<int>(y) - world0.y));
    }
    void ClickAt(CPoint p, bool ctrl = false, bool wait = true) {
        if (ctrl) KeyDown(SDLK_LCTRL);
        if (wait) SpendTime(1000);  // never a double click
        MouseDown(p.x, p.y);
        MouseUp(p.x, p.y);
        if (ctrl) KeyUp(SDLK_LCTRL);
        Pump();
    }
    void ClickObject(IWorldPoi* poi, bool ctrl = false) {
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        // The wait first: the screen's timers may move the map meanwhile.
        SpendTime(1000);  // never a double click
        ClickAt(Centre(x, y), ctrl, false);
    }
    std::vector<IWorldPoi*> Selected() { return screen->CollectSelectedObjects(); }
    bool Visible(int id) { return screen->FindControl(id) && screen->FindControl(id)->IsWindowVisible(); }

    std::unique_ptr<qel::test::CommonStateKit> kit;
    std::vector<IWorldPoi*> outside;
    static void TearDownTestSuite() { FreeSuiteGameImages(); }

    CImageFilePictureLoader loader;
    CWorldDescPlayer* world = nullptr;
    CGameAppState* screen = nullptr;
    CGLMapWindow2* map = nullptr;
};

TEST_F(GameSelectionTest, ClicksCtrlAndTheBandSelectAndThePanelFollows) {
    const auto units = Own(enumPoiUnit);
    const auto cities = Own(enumPoiCity);
    ASSERT_GE(units.size(), 2u);
    ASSERT_FALSE(cities.empty());

    ClickObject(cities[0]);
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_EQ(screen->m_nPanelRightEdge, 525) << "a city's production and rally points";
    EXPECT_TRUE(Visible(8750));
    EXPECT_FALSE(Visible(8583));
    Shot("selection-city");

    // Ctrl adds a unit: units with a city show the unit panel only.
    ClickObject(units[0], true);
    EXPECT_EQ(Selected().size(), 2u);
    EXPECT_EQ(screen->m_nPanelRightEdge, 800);
    EXPECT_TRUE(Visible(8583));
    EXPECT_FALSE(Visible(8750));
    Shot("selection-city-and-unit");

    // A plain click elsewhere starts over; empty ground clears.
    ClickObject(units[1]);
    EXPECT_EQ(Selected(), std::vector<IWorldPoi*>{units[1]});
    float x = 0, y = 0;
    cities[0]->GetPosition(x, y);
    CPoint empty;
    bool found = false;
    CRect mapRect;
    for (int d = 40; d < 240 && !found; d += 20) {
        for (const CPoint& off : {CPoint(d, 0), CPoint(-d, 0), CPoint(0, -d), CPoint(0, d)}) {
            std::vector<IWorldPoi*> hits;
            world->GetTopLevelObjectsAt(x + off.x, y + off.y, hits);
            if (!hits.empty()) continue;
            empty = Centre(x + off.x, y + off.y);
            map->GetWindowRect(&mapRect);
            mapRect.DeflateRect(20, 20);
            if (mapRect.PtInRect(empty)) {
                found = true;
                break;
            }
        }
    }
    ASSERT_TRUE(found);
    ClickAt(empty);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(screen->m_nPanelRightEdge, 0);
    EXPECT_FALSE(Visible(8583));

    // A band round the first unit selects what lies inside it.
    units[0]->GetPosition(x, y);
    const CPoint c = Centre(x, y);
    SpendTime(1000);
    MouseDown(c.x - 30, c.y - 30);
    MouseMove(c.x, c.y);
    MouseMove(c.x + 30, c.y + 30);
    Pump();
    Shot("selection-band");
    MouseUp(c.x + 30, c.y + 30);
    Pump();
    const auto banded = Selected();
    EXPECT_NE(std::find(banded.begin(), banded.end(), units[0]), banded.end());
    EXPECT_FALSE(map->m_bShowBand);
}

// The distance tool measures from the press to the pointer while dragged and
// ends with the release; a highlight is drawn for its lifetime in frames,
// then goes.
TEST_F(GameSelectionTest, DistanceToolAndHighlightLiveOnTheMap) {
    const auto cities = Own(enumPoiCity);
    ASSERT_FALSE(cities.empty());
    float x = 0, y = 0;
    cities[0]->GetPosition(x, y);
    const CPoint c = Centre(x, y);
    const float zoom = map->GetZoom();

    // Leftwards: the distance's hover text shows right of the pointer.
    screen->SetClickMode(5);
    SpendTime(1000);
    MouseDown(c.x, c.y);
    MouseMove(c.x - 40, c.y);
    MouseMove(c.x - 90, c.y);
    Pump();
    EXPECT_NEAR(screen->GetDistanceToolLength(), 90.0f / zoom, 2.0f / zoom);
    Shot("distance-tool");
    MouseUp(c.x - 90, c.y);
    Pump();
    EXPECT_EQ(screen->m_nClickMode, 0);
    EXPECT_EQ(screen->GetDistanceToolLength(), 0.0f);

    // Each overlay pass is one frame of the highlight's life.
    screen->SetMapHighlight(x, y, 20);
    const int before = screen->GetOverlayCount();
    SpendTime(200);
    Shot("map-highlight");
    int calls = 0;
    for (; calls < 30 && screen->GetHighlightCount() > 0; ++calls) screen->DrawMapOverlay();
    EXPECT_EQ(screen->GetHighlightCount(), 0u);
    EXPECT_EQ(screen->GetOverlayCount() - before, 21) << "gone after its lifetime of 20 frames";
}

TEST(MapHighlightCurve, SizeAndOpacityFollowTheirPointsOverTheLifetime) {
    struct Case {
        int age, lifetime;
        float scale, alpha;
    };
    for (const Case& k : {Case{0, 20, 2.6f, 0.37f}, Case{4, 20, 2.48f, 0.29f}, Case{5, 20, 2.45f, 0.33f},
                          Case{6, 20, 2.42f, 0.37f}, Case{10, 20, 2.3f, 0.1f}, Case{15, 20, 2.15f, 0.05f},
                          Case{20, 20, 2.0f, 0.0f}, Case{25, 20, 2.0f, 0.0f}}) {
        EXPECT_NEAR(MapHighlightScale(k.age, k.lifetime), k.scale, 1e-4f) << k.age;
        EXPECT_NEAR(MapHighlightAlpha(k.age, k.lifetime), k.alpha, 1e-4f) << k.age;
    }
}

TEST_F(GameSelectionTest, DisbandAsksForOneUnitAndTakesMarksBackWithoutAsking) {
    const auto units = Own(enumPoiUnit);
    ASSERT_FALSE(units.empty());
    ClickObject(units[0]);
    CString asked;
    ScriptModal([&](CWnd* box) {
        if (auto* warning = dynamic_cast<CWarningDialog*>(box)) asked = warning->m_strMessage;
        static_cast<CDialog*>(box)->EndDialog(IDOK);
    });
    m_dlg->SendMessage(WM_COMMAND, 8188, 0);
    Pump();
    EXPECT_EQ(qel::test::Narrow(asked), "Are you sure you want to disband this unit?");
    EXPECT_TRUE(units[0]->AsPoiMobile()->HasDisbandOrder());

    // Pressed again: the mark goes and nothing is asked.
    m_dlg->SendMessage(WM_COMMAND, 8188, 0);
    Pump();
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
    EXPECT_FALSE(units[0]->AsPoiMobile()->HasDisbandOrder());
}

TEST_F(GameSelectionTest, FieldOrdersOfferSeaAttackAsSixAndNeverFive) {
    const auto items = screen->GetFieldOrderItems();
    std::vector<int> values;
    for (const auto& item : items) values.push_back(item.value);
    EXPECT_EQ(std::count(values.begin(), values.end(), 5), 0);
    auto sea = std::find_if(items.begin(), items.end(),
                            [](const auto& i) { return qel::test::Narrow(i.text) == "Attack Sea Units"; });
    ASSERT_NE(sea, items.end());
    EXPECT_EQ(sea->value, 6);
    EXPECT_EQ(qel::test::Narrow(items.back().text), "Create/Edit Field Order");

    // Given to the selection, the panel names it.
    const auto units = Own(enumPoiUnit);
    ASSERT_FALSE(units.empty());
    ClickObject(units[0]);
    screen->ApplyFieldOrder(6, CString());
    EXPECT_EQ(units[0]->AsPoiMobile()->GetFieldOrder(), 6);
    CString caption;
    screen->FindControl(8583)->GetWindowText(caption);
    EXPECT_EQ(qel::test::Narrow(caption), "Attack Sea Units");
}

// Default field orders read as what they do: a combat unit's attack
// (aggressive), another's do not (passive), a mixed selection neither; and
// giving field orders is the tutorial's step of that name.
TEST_F(GameSelectionTest, DefaultFieldOrdersSayAggressiveOrPassiveAndAreATutorialStep) {
    IWorldPoi* combat = nullptr;
    IWorldPoi* passive = nullptr;
    for (IWorldPoi* unit : Own(enumPoiUnit)) {
        CPoiMobile* mobile = unit->AsPoiMobile();
        if (mobile->IsCombatUnit() && !combat) combat = unit;
        if (!mobile->IsCombatUnit() && !passive) passive = unit;
    }
    ASSERT_TRUE(combat || passive);
    // Selected as the unit bar selects units inside a city.
    auto select = [&](std::vector<IWorldPoi*> units) {
        world->DeselectAllObjects();
        for (IWorldPoi* unit : units) unit->SetSelected(true);
        screen->UpdateUnitOrdersPanel();
    };
    auto caption = [&] {
        CString text;
        screen->FindControl(8583)->GetWindowText(text);
        return qel::test::Narrow(text);
    };
    g_bTutorialActive = true;
    g_nTutorialPage = 1;
    g_strTutorialTrigger = L"GiveFieldOrdersToAUnit";
    select({combat ? combat : passive});
    screen->ApplyFieldOrder(0, CString());
    const int page = g_nTutorialPage;
    g_bTutorialActive = false;
    g_strTutorialTrigger.Empty();
    EXPECT_EQ(page, 2) << "the tutorial moved on";
    if (combat) {
        select({combat});
        EXPECT_EQ(caption(), "Default (Aggressive)");
    }
    if (passive) {
        select({passive});
        screen->ApplyFieldOrder(0, CString());
        EXPECT_EQ(caption(), "Default (Passive)");
    }
    if (combat && passive) {
        select({passive, combat});
        ASSERT_EQ(Selected().size(), 2u);
        EXPECT_EQ(caption(), "Default Field Orders");
    }
}

TEST_F(GameSelectionTest, NextIdleUnitWalksEveryOneThenRestsOnePressThenStartsOver) {
    std::vector<IWorldPoi*> idle;
    world->CollectIdleUnits(idle);
    ASSERT_FALSE(idle.empty());
    const size_t n = idle.size();
    std::vector<IWorldPoi*> seen;
    for (size_t i = 0; i < n; ++i) {
        m_dlg->SendMessage(WM_COMMAND, 9926, 0);
        ASSERT_EQ(Selected().size(), 1u);
        seen.push_back(Selected()[0]);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), static_cast<std::ptrdiff_t>(n))
        << "each idle unit once";
    IWorldPoi* last = Selected()[0];
    m_dlg->SendMessage(WM_COMMAND, 9926, 0);
    EXPECT_EQ(Selected(), std::vector<IWorldPoi*>{last}) << "the press after the last selects nothing new";
    m_dlg->SendMessage(WM_COMMAND, 9926, 0);
    ASSERT_EQ(Selected().size(), 1u);
    std::vector<IWorldPoi*> sorted = idle;
    std::sort(sorted.begin(), sorted.end(), [](IWorldPoi* a, IWorldPoi* b) { return a->GetId() < b->GetId(); });
    EXPECT_EQ(Selected()[0], sorted[0]) << "starts over";
}

TEST_F(GameSelectionTest, CitiesNeedingOrdersNeverLeaveTheDialogFlagSet) {
    // An empty queue, then a queued city while no city dialog exists.
    m_dlg->SendMessage(WM_COMMAND, 8711, 0);
    EXPECT_FALSE(g_bCityDialogOpen);
    const auto cities = Own(enumPoiCity);
    ASSERT_FALSE(cities.empty());
    screen->AddCityNeedingOrders(cities[0]);
    screen->AddCityNeedingOrders(cities[0]);
    EXPECT_EQ(screen->GetCitiesNeedingOrdersCount(), 1u);
    m_dlg->SendMessage(WM_COMMAND, 8711, 0);
    EXPECT_FALSE(g_bCityDialogOpen);
    EXPECT_EQ(screen->GetCitiesNeedingOrdersCount(), 0u);
    // Commands run at once again.
    const auto units = Own(enumPoiUnit);
    ASSERT_FALSE(units.empty());
    ClickObject(units[0]);
    m_dlg->SendMessage(WM_COMMAND, 8552, 0);
    EXPECT_TRUE(units[0]->AsPoiMobile()->IsSentryIndefinitely());
}

TEST_F(GameSelectionTest, ARightClickOnANeutralCityGivesNoOrderAndKeepsTheOldOnes) {
    const auto units = Own(enumPoiUnit);
    const auto cities = Own(enumPoiCity);
    ASSERT_FALSE(units.empty());
    ASSERT_FALSE(cities.empty());
    // The city is the computer player's, at peace with ours (no war question can be asked yet).
    {
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        cities[0]->SetOwner(2);
        world->SetRelation(1, 2, enumRelationNeutral);
        world->SetRelation(2, 1, enumRelationNeutral);
    }
    SetOrderChoiceHost(&GetGameOrderChoiceHost());
    ClickObject(units[0]);
    m_dlg->SendMessage(WM_COMMAND, 8552, 0);
    ASSERT_TRUE(units[0]->AsPoiMobile()->IsSentryIndefinitely());
    const int orders = units[0]->AsPoiMobile()->GetOrderCount();
    float x = 0, y = 0;
    cities[0]->GetPosition(x, y);
    const CPoint p = Centre(x, y);
    SpendTime(1000);
    qel::gui::test::Click(p.x, p.y, 3);
    Pump();
    SetOrderChoiceHost(nullptr);
    EXPECT_EQ(units[0]->AsPoiMobile()->GetOrderCount(), orders);
    EXPECT_TRUE(units[0]->AsPoiMobile()->IsSentryIndefinitely()) << "the old order stays";
    EXPECT_EQ(world->GetRelation(1, 2), enumRelationNeutral);
}

// A unit outside a city is drawn with its template's frame, not only its
// flag and bars (the rules were read before the graphics bundle and no
// template had an image): when the units go, more pixels round it change
// than its frame has.
TEST_F(GameSelectionTest, AUnitOutsideACityDrawsItsSprite) {
    const auto units = Own(enumPoiUnit);
    ASSERT_GE(units.size(), 2u);
    const CUnitTemplateImage* image = dynamic_cast<CUnit*>(units[1])->GetTemplate()->GetImage();
    ASSERT_NE(image, nullptr) << "the template has its image from the bundle";
    size_t opaque = SIZE_MAX;
    for (int r = 0; r < image->GetNumberOfImages(); ++r) {
        const CUnitImageFrame* frame = image->GetFrameSprite(r);
        if (!frame || !frame->HasPixels()) continue;
        size_t n = 0;
        for (int y = 0; y < frame->GetImageHeight(); ++y)
            for (int x = 0; x < frame->GetImageWidth(); ++x) n += frame->PixelAt(x, y)[3] > 128;
        opaque = std::min(opaque, n);
    }
    ASSERT_NE(opaque, SIZE_MAX) << "the frames were loaded";
    ASSERT_GT(opaque, 100u);

    float x = 0, y = 0;
    units[1]->GetPosition(x, y);
    SpendTime(1000);  // the screen's timers may move the map meanwhile
    const CPoint c = Centre(x, y);
    const CRect box(c.x - 28, c.y - 32, c.x + 28, c.y + 32);  // clear of its neighbours
    std::vector<COLORREF> with;
    {
        const qel::gui::test::CFrame frame;
        for (int py = box.top; py < box.bottom; ++py)
            for (int px = box.left; px < box.right; ++px) with.push_back(frame.At(px, py));
    }
    Shot("unit-sprite-on-map");
    {
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        for (IWorldPoi* u : units) {
            float ux = 0, uy = 0;
            u->GetPosition(ux, uy);
            auto* mobile = dynamic_cast<CUnit*>(u);
            mobile->SetPosition(ux, uy + 300);
            mobile->SetTicStartPosition(ux, uy + 300);
        }
    }
    SpendTime(1000);
    ASSERT_EQ(Centre(x, y), c);
    size_t changed = 0;
    const qel::gui::test::CFrame frame;
    size_t i = 0;
    for (int py = box.top; py < box.bottom; ++py)
        for (int px = box.left; px < box.right; ++px) changed += frame.At(px, py) != with[i++];
    EXPECT_GE(changed, opaque) << "pixels the unit drew; its frame has " << opaque << " opaque";
}
}  // namespace
}  // namespace qel::states::test
