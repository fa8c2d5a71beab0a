// The unit bar in a real window over a hand-made world: tiles, drags that
// load, group and unload with their cursors, the selection, the group menu's
// choices and scrolling.
#include <algorithm>

#include "core/ClassIdRegistry.h"
#include "objects/UnitGroup.h"
#include "objects/UnitsTestKit.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "ui/ingame/UnitBar.h"

namespace qel::gui::test {
namespace {

using qel::objtest::ObjectWorld;

// Plays the screen that owns the bar: it supplies the objects, says who is looking and counts the
// notices it gets.
class TestBarHost : public IUnitBarHost {
public:
    // Objects inside a container are left out, so a carried or grouped unit gets its tile through
    // its carrier or group. The list is added to, not cleared first.
    void GetUnitBarObjects(std::vector<CPoiObject*>& out) override {
        for (CPoiObject* object : candidates)
            if (!object->GetContainer() && !object->IsRemoved()) out.push_back(object);
    }
    // The same number that AddUnit sets as owner, so the units belong to the viewer.
    int GetUnitBarViewer() override { return 1; }
    // Reaches the candidates alone. A group made by a drag is not among them until the test adds
    // it.
    void DeselectAllObjects() override {
        for (CPoiObject* object : candidates) object->SetSelected(false);
    }
    void OnUnitBarSelectionChanged() override { ++selectionChanges; }
    void OnUnitBarGroupChanged() override { ++groupChanges; }
    std::vector<CPoiObject*> candidates;
    int selectionChanges = 0;
    int groupChanges = 0;
};

// The world owns the units and the fixture keeps plain pointers to them. Tests act through the
// real mouse path in screen coordinates and then check the units, the bar's layout and the host's
// counters.
class UnitBarTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        RegisterClassIds();
        RegisterGameEventKinds();
        m_set = qel::unittest::MakeUnitset();
        m_services.m_pSet = m_set.get();
        // Registered process-wide although m_services is a fixture member, so TearDown takes it
        // back.
        SetObjectServices(&m_services);
        // A transport that may put ground units ashore anywhere.
        CBCXMLDocument doc;
        auto lander = std::make_unique<CUnitTemplate>(m_set.get());
        using qel::unittest::El;
        lander->ReadXML(qel::unittest::Parse(doc, qel::unittest::UnitXml(
                                                      "Lander", "Ship", "Sea", 50,
                                                      El("CanContain", El("NumberOfUnits", "3") +
                                                                           El("Tags", El("Tag", "Ground")) +
                                                                           El("DropoffGroundUnitsAnywhere", "1")))),
                        m_set.get());
        // Has to be in the set before AddUnit("Lander") looks the template up by name.
        m_set->AddUnitTemplate(std::move(lander));
        m_world.world->RefreshDerivedMaps(true, true);
        m_world.world->RebuildGeography();
        // The frame has no border and lies at the screen's origin, so the bar created at y 400 in
        // it also starts at y 400 on the screen.
        m_frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
        // The distances are chosen for the drag tests. The tank is 1 unit from the transport,
        // within the loading range of 2; the two rifle units share one spot; the last unit is
        // about 70.7 units away from the transport.
        transport = AddUnit("Lander", 100.0f, 100.0f);
        tank = AddUnit("Tank", 101.0f, 100.0f);
        rifleA = AddUnit("Rifle10", 100.5f, 101.0f);
        rifleB = AddUnit("Rifle12", 100.5f, 101.0f);
        farRifle = AddUnit("Rifle12", 150.0f, 150.0f);
        // This order is the order of the tiles: the transport comes first and the tank next to it.
        m_host.candidates = {transport, tank, rifleA, rifleB, farRifle};
    }
    // The bar is destroyed before the frame it is a child of, and the services are removed once
    // neither window is left to use them.
    void TearDown() override {
        m_bar.DestroyWindow();
        m_frame.DestroyWindow();
        SetObjectServices(nullptr);
        DialogTest::TearDown();
    }
    // The template is set before the hit points, whose maximum depends on it. Attaching hands the
    // unit over to the world, so the pointer is taken before the move; an id of 0 means the world
    // did not take the unit, and the result is null.
    CUnit* AddUnit(const char* type, float x, float y) {
        auto unit = std::make_unique<CUnit>();
        unit->SetTemplateByName(CString(qel::Utf8ToWide(type)));
        unit->SetHitPointsToMax();
        unit->SetOwner(1);
        CUnit* raw = unit.get();
        if (m_world.world->AttachObject(std::move(unit), 0) == 0) return nullptr;
        raw->PlaceAt(x, y);
        return raw;
    }
    // The width can be set so that the scroll test can make the strip just wide enough or one
    // pixel too narrow.
    void Open(int width = 640) {
        ASSERT_TRUE(m_bar.Create(CRect(0, 400, width, 400 + CUnitBar::kHeight), &m_frame));
        m_bar.SetHost(&m_host);
        m_bar.SetWorld(m_world.world.get());
        Pump();
    }
    // Tile rectangles are in the bar's own coordinates, while the mouse helpers take screen
    // points.
    CPoint CentreOf(const CPoiObject* object) {
        CPoint p = m_bar.GetTileRect(object).CenterPoint();
        m_bar.ClientToScreen(&p);
        return p;
    }
    // Presses on the first object's tile, moves to the point and reports the
    // cursor there, then releases.
    int Drag(const CPoiObject* from, CPoint to) {
        const CPoint start = CentreOf(from);
        MouseMove(start.x, start.y);
        MouseDown(start.x, start.y);
        // A stop halfway makes this a movement in several steps. With a target on the same tile's
        // centre nothing moves, and the call amounts to a click.
        MouseMove((start.x + to.x) / 2, (start.y + to.y) / 2);
        MouseMove(to.x, to.y);
        // Read while the button is still down, as the release ends the drag and carries it out.
        const int cursor = m_bar.GetCursorId();
        MouseUp(to.x, to.y);
        Pump();
        return cursor;
    }

    std::unique_ptr<CUnitset> m_set;
    qel::unittest::UnitServices m_services;
    ObjectWorld m_world{false, 1};
    CRecorder m_frame;
    TestBarHost m_host;
    CUnitBar m_bar;
    CUnit* transport = nullptr;
    CUnit* tank = nullptr;
    CUnit* rifleA = nullptr;
    CUnit* rifleB = nullptr;
    CUnit* farRifle = nullptr;
};

TEST_F(UnitBarTest, TilesFollowEachOtherAndCarriedUnitsSitInsideTheirCarrier) {
    Open();
    const CRect first = m_bar.GetTileRect(transport);
    EXPECT_EQ(first, CRect(20, 3, 66, 44));  // strip x 1 + 1 behind the 18-pixel button
    EXPECT_EQ(m_bar.GetTileRect(tank).left, first.left + 49);
    // Five tiles at 50 pixels make 250, which fits the 640-pixel bar, so neither scroll button is
    // enabled.
    EXPECT_EQ(m_bar.GetContentWidth(), 5 * 50);
    EXPECT_FALSE(m_bar.IsLeftScrollEnabled());
    EXPECT_FALSE(m_bar.IsRightScrollEnabled());
    // Two pixels before the first tile is x 18, which belongs to no tile.
    EXPECT_EQ(m_bar.HitTest(first.left - 2, 20), nullptr);
    Screenshot("unitbar-plain");

    tank->MoveIntoContainer(transport->GetId());
    // The unit was moved behind the bar's back, so the bar must be redrawn to lay out its tiles
    // again.
    m_bar.Redraw();
    const CRect carrier = m_bar.GetTileRect(transport), carried = m_bar.GetTileRect(tank);
    EXPECT_EQ(carried.top, carrier.top + 5);
    EXPECT_EQ(carried.left, carrier.left + 46);
    // The carrier with one unit inside takes 45 + 4 + 3 + 45 + 5 = 102 pixels, and the three other
    // tiles 150, so 252 together.
    EXPECT_EQ(m_bar.GetContentWidth(), (45 + 4 + 3 + 45 + 5) + 3 * 50);
    // The inner tile wins over the carrier's tile around it; otherwise a carried unit could not be
    // dragged out.
    EXPECT_EQ(m_bar.HitTest(carried.CenterPoint().x, carried.CenterPoint().y), tank);
}

TEST_F(UnitBarTest, DragsLoadGroupAndUnloadWithTheirCursors) {
    Open();
    // Onto a carrier within 2 units: loads.
    EXPECT_EQ(Drag(tank, CentreOf(transport)), CUnitBar::kCursorCarry);
    EXPECT_EQ(tank->GetContainer(), transport);

    // Farther than 2 units: nothing.
    EXPECT_EQ(Drag(farRifle, CentreOf(transport)), CUnitBar::kCursorRefused);
    EXPECT_EQ(farRifle->GetContainer(), nullptr);

    // Onto a unit it may join: a new group holds both, selected.
    EXPECT_EQ(Drag(rifleA, CentreOf(rifleB)), CUnitBar::kCursorGroup);
    // The drag itself creates the group, so the test finds it through its new member.
    auto* group = dynamic_cast<CUnitGroup*>(rifleA->GetContainer());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(rifleB->GetContainer(), group);
    EXPECT_TRUE(group->IsSelected());
    EXPECT_FALSE(rifleB->IsSelected());
    EXPECT_EQ(group->GetOwner(), 1);
    // Both rifle units are now in a container and so left out by the host. Without this line the
    // group and its members would have no tile.
    m_host.candidates.push_back(group);
    m_bar.Redraw();
    Screenshot("unitbar-group");

    // Out of the carrier onto the empty strip over land: unloads.
    CPoint empty(600, 430);
    // The tank is still aboard from the first drag. Unloading leaves it without a container and
    // selects the carrier, not the tank.
    EXPECT_EQ(Drag(tank, empty), CUnitBar::kCursorUnload);
    EXPECT_EQ(tank->GetContainer(), nullptr);
    EXPECT_TRUE(transport->IsSelected());
    // A lower bound, so that further notices during a drag do not fail the test.
    EXPECT_GE(m_host.selectionChanges, 3);
}

TEST_F(UnitBarTest, AClickSelectsTheTileAloneAndCtrlKeepsTheOthers) {
    Open();
    rifleA->SetSelected(true);
    // Start and end are the same point, so this is a plain click: the tank is selected, the other
    // unit loses its selection and nothing is loaded.
    EXPECT_EQ(Drag(tank, CentreOf(tank)), CUnitBar::kCursorPlain);
    EXPECT_TRUE(tank->IsSelected());
    EXPECT_FALSE(rifleA->IsSelected());
    EXPECT_EQ(tank->GetContainer(), nullptr);
    // With Ctrl held the press keeps the selection and the release toggles.
    rifleA->SetSelected(true);
    const CPoint at = CentreOf(tank);
    // Sent directly so that the message can carry the Ctrl flag. The bar starts at x 0 and y 400
    // on the screen, so taking 400 from y gives its own coordinates.
    m_bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(at.x, at.y - 400));
    m_bar.SendMessage(WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(at.x, at.y - 400));
    // The tank was still selected from the first click, so the toggle turns it off.
    EXPECT_FALSE(tank->IsSelected());
    EXPECT_TRUE(rifleA->IsSelected());
}

TEST_F(UnitBarTest, GroupMenuChoicesIncludingTheUnofferedSummary) {
    Open();
    Drag(rifleA, CentreOf(rifleB));
    auto* group = dynamic_cast<CUnitGroup*>(rifleA->GetContainer());
    ASSERT_NE(group, nullptr);
    m_host.candidates.push_back(group);
    m_bar.Redraw();
    // A click on the menu box opens the menu for the group.
    CPoint box = m_bar.GetMenuBoxPoint(group) + CPoint(5, -5);
    m_bar.ClientToScreen(&box);
    MouseMove(box.x, box.y);
    MouseDown(box.x, box.y);
    MouseUp(box.x, box.y);
    Pump();
    // The bar remembers the group whose menu is open, and ApplyGroupMenuChoice, which takes just a
    // text, acts on that group.
    ASSERT_EQ(m_bar.GetMenuGroup(), group);
    const struct {
        const wchar_t* choice;
        int mode;
    } cases[] = {{L"Collapse", 0}, {L"Summary", 1}, {L"Show All", 2}};
    for (const auto& c : cases) {
        m_bar.ApplyGroupMenuChoice(c.choice);
        EXPECT_EQ(group->GetDisplayMode(), c.mode) << qel::WideToUtf8(CString(c.choice));
    }
    group->SetDisplayMode(CUnitGroup::enumCollapse);
    m_bar.Redraw();
    // A collapsed group is 75 pixels wide, against 46 for a single unit's tile.
    EXPECT_EQ(m_bar.GetTileRect(group).Width(), 75);
    m_bar.ApplyGroupMenuChoice(L"Disband Group");
    EXPECT_EQ(rifleA->GetContainer(), nullptr);
    EXPECT_EQ(rifleB->GetContainer(), nullptr);
    EXPECT_TRUE(rifleA->IsSelected() && rifleB->IsSelected());
    // The counter has run since the bar was opened, so another step that notifies, put in before
    // this point, would change both checks.
    EXPECT_EQ(m_host.groupChanges, 4);
    // Any other popup choice is left alone.
    CGeneralPopup3::m_strChosenText = L"Collapse";
    m_bar.SendMessage(WM_POPUP_CHOSEN, 99, 0);
    EXPECT_EQ(m_host.groupChanges, 4);
}

TEST_F(UnitBarTest, AContentAsWideAsTheStripDoesNotScrollAndAWiderOneDoes) {
    m_host.candidates = {tank, rifleA, farRifle};  // 3 x 50 pixels
    for (int extra : {0, -1}) {
        // The two scroll buttons take 2 x 18 = 36 pixels. A width of 186 leaves 150 for 150 pixels
        // of tiles; 185 leaves 149, one too few.
        Open(36 + 150 + extra);
        m_bar.ScrollBy(98);
        // The 98 asked for is cut to what is hidden: 0 pixels when all fits, 1 when one is
        // missing. At that end the right button is off and the left one on.
        EXPECT_EQ(m_bar.GetScrollOffset(), extra == 0 ? 0 : 1) << extra;
        EXPECT_EQ(m_bar.IsRightScrollEnabled(), false) << extra;
        EXPECT_EQ(m_bar.IsLeftScrollEnabled(), extra != 0) << extra;
        // Open creates the same bar object again in the next round, so its window has to go first.
        m_bar.DestroyWindow();
    }
}

TEST_F(UnitBarTest, WithoutAWorldTheStripShowsNoTiles) {
    Open();
    m_bar.SetWorld(nullptr);
    // The host still has its five candidates, so it is the missing world that empties the strip.
    EXPECT_EQ(m_bar.GetContentWidth(), 0);
    EXPECT_TRUE(m_bar.GetTileRect(tank).IsRectEmpty());
    EXPECT_FALSE(m_bar.IsLeftScrollEnabled() || m_bar.IsRightScrollEnabled());
}

}  // namespace
}  // namespace qel::gui::test
