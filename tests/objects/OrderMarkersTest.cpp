// Order times, whether an order moves its mobile now, the order markers and
// creeping path dots drawn on the map, and the time labels of the orders panel.
#include <gtest/gtest.h>

#include "RecordingInfoPanel.h"
#include "UnitsTestKit.h"
#include "objects/OrderMarkers.h"
#include "objects/PoiPD.h"
#include "objects/UnitOrder.h"
#include "world/FakeMapDrawing.h"
#include "world/Player.h"

using qel::test::FakeMapDrawing;

namespace {

using RecordingPanel = qel::test::RecordingInfoPanel;

class OrderMarkersTest : public qel::unittest::UnitsTest {
protected:
    // The tank stands at (100, 100), and the tests' distances are measured from there. A failed
    // ASSERT here keeps the test body from running, so the tests use the unit without checking it
    // again.
    void SetUp() override {
        UnitsTest::SetUp();
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = 1;
        w.settings.AddPlayer(std::move(player));
        unit = AddUnit(w, "Tank");
        ASSERT_NE(unit, nullptr);
        unit->SetPosition(100.0f, 100.0f);
    }
    // An order of the unit, appended to its list; the setter gives its kind.
    template <class Set>
    CUnitOrder* Give(Set set) {
        // The order knows its world and its mobile before the setter runs, so a setter may rely on
        // both. The pointer handed back is for use while the order is in the unit's list; the
        // tests drop it once they call ClearOrders.
        auto* order = new CUnitOrder;
        order->AttachToWorld(unit->GetWorld());
        order->SetPoiMobile(unit->GetId());
        set(*order);
        return unit->AppendOrder(order) ? order : nullptr;
    }

    qel::objtest::ObjectWorld w;
    CUnit* unit = nullptr;
    FakeMapDrawing drawing;
};

TEST_F(OrderMarkersTest, MovingNowByTypeAndDistanceToAim) {
    struct Case {
        int type;
        float aimDistance;
        bool moving;
    } cases[] = {
        {enumType_MoveTo, 0.0f, true},        {enumType_Attack, 0.0f, true},
        {enumType_Join, 0.0f, true},          {enumType_Enter, 1.5f, false},
        {enumType_Enter, 2.5f, true},         {enumType_BuildAirfield, 2.5f, false},
        {enumType_BuildAirfield, 3.5f, true}, {enumType_Sentry, 50.0f, false},
        {enumType_Wait, 50.0f, false},        {enumType_AutoAttackEnemyAircraft, 0.0f, true},
    };
    for (const Case& c : cases) {
        CUnitOrder* order = Give([&](CUnitOrder& o) {
            o.SetType(c.type);
            // The aim is shifted along x alone, so its distance from the tank is the case's
            // number: 2.5 puts it at 102.5.
            o.m_fAimX = 100.0f + c.aimDistance;
            o.m_fAimY = 100.0f;
        });
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(IsMovingNow(*order), c.moving) << "type " << c.type << " at " << c.aimDistance;
        unit->ClearOrders();
    }
}

TEST_F(OrderMarkersTest, OrderTimes) {
    // A sentry order counts as one turn whatever its length: 1, 5, without end or until repaired,
    // which is the case with 0 turns.
    for (int turns : {1, 5, CUnitOrder::kSentryIndefinitely, 0}) {
        CUnitOrder* sentry = Give([turns](CUnitOrder& o) { o.SetTypeSentry(turns, turns == 0); });
        EXPECT_FLOAT_EQ(GetOrderTime(*sentry), 1.0f) << turns;
        unit->ClearOrders();
    }

    auto made = std::make_unique<CPoiPD>();
    made->SetPosition(100.0f, 100.0f);
    const int pointId = w.world->AttachObject(std::move(made), 0);
    CResourceOPtr<CPoiPD> point(&w.world->GetObjectTable(), pointId);  // held as an order holds it
    CUnitOrder* enterPoint = Give([&](CUnitOrder& o) { o.SetTypeEnter(pointId); });
    // The tank already stands on the point, and entering a meeting point still costs one turn on
    // top of the way. Entering a unit, tried below from the same spot, costs the way alone.
    EXPECT_FLOAT_EQ(GetOrderTime(*enterPoint), GetMoveTime(*enterPoint) + 1.0f);
    CUnit* carrier = AddUnit(w, "Transport");
    carrier->SetPosition(100.0f, 100.0f);
    CUnitOrder* enterUnit = Give([&](CUnitOrder& o) { o.SetTypeEnter(carrier->GetId()); });
    EXPECT_FLOAT_EQ(GetOrderTime(*enterUnit), GetMoveTime(*enterUnit));
}

TEST_F(OrderMarkersTest, UpgradeTimeIsWhatIsLeftAndZeroWithoutPlayer) {
    // An upgrade target costing 401 takes 4 turns.
    AddTemplate("Tank2", "Armor", "Foot", 100, qel::unittest::El("ProductionCost", "401"));
    // The cast changes the template that the unit refers to, not the unit, because the link to the
    // upgrade target is kept there.
    const_cast<CUnitTemplate*>(unit->GetTemplate())->SetLinkedTemplateName(L"Tank2");
    unit->SetUpgradeProgress(0.5f);
    CUnitOrder* upgrade = Give([](CUnitOrder& o) { o.SetTypeUpgrade(0); });
    // Half of the 4 turns is done, so 4 * (1 - 0.5) = 2 remain.
    EXPECT_NEAR(GetOrderTime(*upgrade), 2.0f, 1e-4f);
    unit->SetOwner(3);  // no such player
    EXPECT_FLOAT_EQ(GetOrderTime(*upgrade), 0.0f);
}

TEST_F(OrderMarkersTest, MarkersByOrderKind) {
    struct Case {
        // Lambdas without captures convert to plain function pointers, which lets the table hold
        // them.
        void (*set)(CUnitOrder&);
        EMapSprite marker;
    } cases[] = {
        {[](CUnitOrder& o) { o.SetTypeSentry(0, true); }, EMapSprite::SentryUntilRepaired},
        {[](CUnitOrder& o) { o.SetTypeSentry(CUnitOrder::kSentryIndefinitely, false); }, EMapSprite::SentryIndefinite},
        {[](CUnitOrder& o) { o.SetTypeSentry(1, false); }, EMapSprite::SentryOneTurn},
        {[](CUnitOrder& o) { o.SetTypeSentry(4, false); }, EMapSprite::SentryTimed},
        {[](CUnitOrder& o) { o.SetTypeMoveTo(30.0f, 40.0f); }, EMapSprite::MoveMarker},
        {[](CUnitOrder& o) { o.SetTypeBuildAirfield(30.0f, 40.0f); }, EMapSprite::BuildAirfieldMarker},
    };
    for (const Case& c : cases) {
        CUnitOrder* order = Give(c.set);
        // The aim is filled in by hand because the sentry setters take no point, and the marker is
        // expected at the aim.
        order->m_fAimX = 30.0f;
        order->m_fAimY = 40.0f;
        drawing.Clear();
        DrawMarker(*order, drawing);
        ASSERT_EQ(drawing.sprites.size(), 1u);
        EXPECT_EQ(drawing.sprites[0].sprite.m_kind, c.marker);
        EXPECT_FLOAT_EQ(drawing.sprites[0].x, 30.0f);
        EXPECT_FLOAT_EQ(drawing.sprites[0].y, 40.0f);
        unit->ClearOrders();
    }

    // A disband order is marked where its unit stands, x 100, and not at an aim, which is left
    // unset here.
    CUnitOrder* disband = Give([](CUnitOrder& o) { o.SetTypeDisband(); });
    drawing.Clear();
    DrawMarker(*disband, drawing);
    ASSERT_EQ(drawing.sprites.size(), 1u);
    EXPECT_EQ(drawing.sprites[0].sprite.m_kind, EMapSprite::DisbandMarker);
    EXPECT_FLOAT_EQ(drawing.sprites[0].x, 100.0f);
}

TEST_F(OrderMarkersTest, AttackMarksPathEndWhenShortOfTheAim) {
    CUnitOrder* attack = Give([](CUnitOrder& o) { o.SetTypeAttackLocation(60.0f, 100.0f); });
    // The path ends at 80 and the aim is at 60, so a move marker shows where the unit stops and
    // the attack marker follows as the second sprite. With the path ending at 62, only 2 units
    // short, the move marker is left out.
    attack->GetPath().m_lstPoints = {CLocation(80.0f, 100.0f)};
    DrawMarker(*attack, drawing);
    ASSERT_EQ(drawing.sprites.size(), 2u);
    EXPECT_EQ(drawing.sprites[0].sprite.m_kind, EMapSprite::MoveMarker);
    EXPECT_FLOAT_EQ(drawing.sprites[0].x, 80.0f);
    EXPECT_EQ(drawing.sprites[1].sprite.m_kind, EMapSprite::AttackMarker);

    drawing.Clear();
    attack->GetPath().m_lstPoints = {CLocation(62.0f, 100.0f)};
    DrawMarker(*attack, drawing);
    ASSERT_EQ(drawing.sprites.size(), 1u);
    EXPECT_EQ(drawing.sprites[0].sprite.m_kind, EMapSprite::AttackMarker);
}

TEST_F(OrderMarkersTest, BlastRadiusEllipseAroundTheAim) {
    AddTemplate("Cruise", "Plane", "Jet", 1, qel::unittest::El("SelfDestructBlastRadius", "6"));
    unit->SetTemplateByName(L"Cruise");
    CUnitOrder* attack = Give([](CUnitOrder& o) { o.SetTypeAttackLocation(60.0f, 70.0f); });
    DrawRangeMarker(*attack, drawing);
    ASSERT_EQ(drawing.ellipses.size(), 1u);
    EXPECT_FLOAT_EQ(drawing.ellipses[0].x, 60.0f);
    EXPECT_FLOAT_EQ(drawing.ellipses[0].y, 70.0f);
    EXPECT_FLOAT_EQ(drawing.ellipses[0].rx, 6.0f);
    EXPECT_FLOAT_EQ(drawing.ellipses[0].ry, 6.0f);
    EXPECT_FLOAT_EQ(drawing.ellipses[0].width, 2.0f);
    ASSERT_EQ(drawing.SpritesOf(EMapSprite::TargetMarker).size(), 1u);

    drawing.Clear();
    // A template without a blast radius loses the ellipse but keeps the target marker. The drawing
    // has to be cleared first, since it collects what is drawn.
    unit->SetTemplateByName(L"Tank");
    DrawRangeMarker(*attack, drawing);
    EXPECT_TRUE(drawing.ellipses.empty());
    EXPECT_EQ(drawing.SpritesOf(EMapSprite::TargetMarker).size(), 1u);
}

TEST_F(OrderMarkersTest, PathDotsCreepAndCarryOverPathPoints) {
    CUnitOrder* move = Give([](CUnitOrder& o) { o.SetTypeMoveTo(20.0f, 0.0f); });
    move->m_fAimX = 20.0f;
    move->m_fAimY = 0.0f;
    // Draws the way from (0, 0) to the aim at (20, 0) and returns the x of each dot. DrawNodes
    // moves x on to the end of the way, so the next order's dots can start there.
    auto dotsX = [&](double clock, std::vector<CLocation> points) {
        move->GetPath().m_lstPoints = std::move(points);
        drawing.Clear();
        drawing.clockSeconds = clock;
        float x = 0.0f, y = 0.0f;
        DrawNodes(*move, drawing, x, y, 1);
        EXPECT_FLOAT_EQ(x, 20.0f);
        std::vector<float> xs;
        for (const auto& dot : drawing.sprites) {
            EXPECT_EQ(dot.sprite.m_kind, EMapSprite::PathDot);
            EXPECT_EQ(dot.sprite.m_iValue, 1);
            EXPECT_FLOAT_EQ(dot.y, -2.0f);
            xs.push_back(dot.x);
        }
        return xs;
    };
    // Dots are 8 apart and drawn 2 to the left of and above their place: places 0, 8 and 16 give
    // -2, 6 and 14, and 24 would lie past the end at 20.
    EXPECT_EQ(dotsX(0.0, {}), (std::vector<float>{-2.0f, 6.0f, 14.0f}));
    // After 0.3 seconds the places have moved by 3, to 3, 11 and 19.
    EXPECT_EQ(dotsX(0.3, {}), (std::vector<float>{1.0f, 9.0f, 17.0f}));
    // Spacing carries over from one segment to the next.
    EXPECT_EQ(dotsX(0.3, {CLocation(10.0f, 0.0f)}), (std::vector<float>{1.0f, 9.0f, 17.0f}));
    // At 10 units a second, 1.1 seconds make 11, which wraps at the spacing of 8 to 3 again. The
    // dots at 3, 11 and 19 fall into three different segments, yet stay 8 apart.
    EXPECT_EQ(dotsX(1.1, {CLocation(5.0f, 0.0f), CLocation(12.0f, 0.0f)}), (std::vector<float>{1.0f, 9.0f, 17.0f}));

    CUnitOrder* sentry = Give([](CUnitOrder& o) { o.SetTypeSentry(2, false); });
    drawing.Clear();
    float x = 3.0f, y = 4.0f;
    // A sentry order has no way to draw, so the start for the next order stays where it was.
    DrawNodes(*sentry, drawing, x, y, 0);
    EXPECT_TRUE(drawing.sprites.empty());
    EXPECT_FLOAT_EQ(x, 3.0f);
}

TEST_F(OrderMarkersTest, TimeLabelSumsTheOrdersUpToItself) {
    Give([](CUnitOrder& o) { o.SetTypeSentry(2, false); });
    CUnitOrder* second = Give([](CUnitOrder& o) { o.SetTypeSentry(3, false); });
    RecordingPanel panel;
    int width = 10;
    int row = 30;
    // Both sentries count one turn each whatever their length, so the label reads 1 + 1 = 2.0 and
    // not 2 + 3 = 5.
    AddTimeLabel(*second, panel, 4, width, row);
    ASSERT_EQ(panel.lines.size(), 1u);
    EXPECT_EQ(panel.lines[0].text, CString(L"2.0 turns"));
    EXPECT_EQ(panel.lines[0].x, 4);
    EXPECT_EQ(panel.lines[0].y, 30);
    EXPECT_EQ(panel.lines[0].width, 1000);
    EXPECT_EQ(panel.lines[0].height, 14);
    // The row moves down by the label's height, 30 + 14, ready for the next line. The width grows
    // from 10 to 65 for the 9 characters of the text.
    EXPECT_EQ(row, 44);
    EXPECT_EQ(width, 5 * 9 + 20);
}

}  // namespace
