// Units on the map: facing from apparent motion, turning one step a frame,
// ghost fading, status marks and range rings, on recorded drawing calls.
#include <gtest/gtest.h>

#include "UnitsTestKit.h"
#include "objects/UnitDrawing.h"
#include "world/FakeMapDrawing.h"
#include "world/Player.h"

using qel::test::FakeMapDrawing;

namespace {

// Player 1's world with players 1 and 2.
class UnitDrawingTest : public qel::unittest::UnitsTest {
protected:
    // Makes a client-side world seen by player 1 and registers both players in its settings, since
    // the ghost test looks player 2 up there to mark him as resigned.
    UnitDrawingTest() : w(false, 1) {
        for (int number : {1, 2}) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = number;
            w.settings.AddPlayer(std::move(player));
        }
    }
    // Adds a unit that is in sight at a known place. The default of 100, 100 matters: the
    // transport test expects its digit at an offset from it.
    CUnit* Shown(const char* name, int owner, float x = 100.0f, float y = 100.0f) {
        CUnit* unit = AddUnit(w, name, owner);
        unit->SetPosition(x, y);
        unit->SetShown(true);
        return unit;
    }
    qel::objtest::ObjectWorld w;
    FakeMapDrawing drawing;
};

// Facings count sixteen steps clockwise from up the map, with y growing downwards: right is 4,
// down is 8, left is 12. The diagonals are pinned at 1 and 15, not at the 2 and 14 that an even
// split of the circle would give.
TEST_F(UnitDrawingTest, FacingFollowsTheMovementRecordOfAnotherPlayersUnit) {
    CUnit* tank = Shown("Tank", 2);
    struct Case {
        float vx, vy;
        int facing;
        bool moving;
    } cases[] = {
        {1.0f, 0.0f, 4, true},  {0.0f, 1.0f, 8, true},   {1.0f, -1.0f, 1, true},
        {0.0f, -3.0f, 0, true}, {-2.0f, 0.0f, 12, true}, {-1.0f, -1.0f, 15, true},
        {0.0f, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        tank->SetMotion(0.0f, 100.0f, 100.0f, c.vx, c.vy);
        // Starts as the opposite of the expected answer, so a function that leaves its output
        // argument untouched fails in every case.
        bool moving = !c.moving;
        EXPECT_EQ(GetFacingFromMotion(*tank, moving), c.facing) << c.vx << "," << c.vy;
        EXPECT_EQ(moving, c.moving);
    }
}

TEST_F(UnitDrawingTest, GroundUnitsTurnOneStepTheShorterWayAircraftAtOnce) {
    CUnit* tank = Shown("Tank", 1);
    // Collects the facing after each call until the target is reached. The loop ends early because
    // TurnTowardsFacing also stores the new facing in the unit; the limit of 16, one full circle,
    // stops it should the target not be reached.
    auto turns = [&](int from, int to) {
        tank->m_nDisplayedFacing = from;
        std::vector<int> steps;
        for (int i = 0; i < 16 && tank->m_nDisplayedFacing != to; ++i) steps.push_back(TurnTowardsFacing(*tank, to));
        return steps;
    };
    // From 0 to 9 is nine steps up but seven down, so it goes down through 15.
    EXPECT_EQ(turns(0, 9), (std::vector<int>{15, 14, 13, 12, 11, 10, 9}));
    EXPECT_EQ(turns(0, 8).front(), 15);  // a tie turns down
    EXPECT_EQ(turns(0, 8).size(), 8u);
    // This is a tie as well, eight steps either way, but it turns up. In both ties here the turn
    // passes the border between 15 and 0, so the direction depends on which facing has the larger
    // number.
    EXPECT_EQ(turns(9, 1), (std::vector<int>{10, 11, 12, 13, 14, 15, 0, 1}));
    CUnit* jet = Shown("Fighter", 1);
    jet->m_nDisplayedFacing = 0;
    // One call brings the aircraft to 9, where the tank above needed seven.
    EXPECT_EQ(TurnTowardsFacing(*jet, 9), 9);
}

TEST_F(UnitDrawingTest, GhostsFadeWithTheDistanceTheyMayHaveMoved) {
    CUnit* tank = Shown("Tank", 2);  // 40 units a turn
    w.world->SetCurrentTime(20.0f);
    // At 40 units a turn, 3.75 turns are 150 units, 6.25 are 250 and 7.5 are 300, where the ghost
    // is gone. The fall is not one straight line, which would give 0.5 at 150 units.
    struct Case {
        float turnsAgo, alpha;
    } cases[] = {{0.0f, 1.0f}, {3.75f, 0.4f}, {6.25f, 0.2f}, {7.25f, 0.1f}, {7.5f, 0.0f}, {10.0f, 0.0f}};
    for (const Case& c : cases) {
        tank->SetLastSeenTime(20.0f - c.turnsAgo);
        EXPECT_NEAR(GetGhostAlpha(*tank), c.alpha, 1e-4f) << c.turnsAgo;
    }
    // Goes back to an age whose alpha is 0.4, so the zero that follows can come only from the
    // owner having resigned.
    tank->SetLastSeenTime(20.0f - 3.75f);
    w.settings.FindPlayer(2)->m_bResigned = true;
    EXPECT_FLOAT_EQ(GetGhostAlpha(*tank), 0.0f);
    w.settings.FindPlayer(2)->m_bResigned = false;

    // Out of sight, it is drawn as a ghost with that alpha.
    tank->SetShown(false);
    DrawUnitOnMap(*tank, drawing);
    // The count covers all sprites, so a ghost must come without flag, digit or bar.
    ASSERT_EQ(drawing.sprites.size(), 1u);
    EXPECT_EQ(drawing.sprites[0].sprite.m_kind, EMapSprite::Ghost);
    EXPECT_NEAR(drawing.sprites[0].style.m_fAlpha, 0.4f, 1e-4f);
    drawing.Clear();
    // Ten turns at 40 units make 400, past the 300 where alpha reaches zero. Nothing may be drawn
    // then, not even a fully transparent sprite.
    tank->SetLastSeenTime(10.0f);
    DrawUnitOnMap(*tank, drawing);
    EXPECT_TRUE(drawing.sprites.empty());
}

TEST_F(UnitDrawingTest, StatusMarksOfAFullTransport) {
    CUnit* ship = Shown("Transport", 1);
    for (int i = 0; i < 3; ++i) {
        CUnit* rifle = AddUnit(w, "Rifle10", 1);
        rifle->SetPosition(100.0f, 100.0f);
        rifle->SetContainer(ship->GetId(), true);
    }
    // Makes sure that the ship really holds the three units, or the digit and the full mark below
    // would fail for another reason.
    ASSERT_EQ(ship->CountCarriedUnits(), 3);
    ship->SetHitPoints(20);
    DrawUnitOnMap(*ship, drawing);
    const auto digits = drawing.SpritesOf(EMapSprite::Digit);
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(digits[0].sprite.m_iValue, 3);
    // The digit sits 6 to the right of the ship's position and 5 below it.
    EXPECT_FLOAT_EQ(digits[0].x, 106.0f);
    EXPECT_FLOAT_EQ(digits[0].y, 105.0f);
    ASSERT_EQ(drawing.SpritesOf(EMapSprite::FullMark).size(), 1u);
    const auto bars = drawing.SpritesOf(EMapSprite::HitPointBar);
    ASSERT_EQ(bars.size(), 1u);
    // The bar carries both the current and the greatest hit points, 20 of 50, and not a ratio.
    EXPECT_EQ(bars[0].sprite.m_iValue, 20);
    EXPECT_EQ(bars[0].sprite.m_iValue2, 50);
    EXPECT_EQ(drawing.SpritesOf(EMapSprite::PlayerFlag).size(), 1u);

    // A removed unit leaves only its death animation, which is its animators'.
    drawing.Clear();
    ship->SetRemoved(true);
    DrawUnitOnMap(*ship, drawing);
    EXPECT_TRUE(drawing.sprites.empty());
}

TEST_F(UnitDrawingTest, PanelsWarnOfACargoTheTransportCannotCarry) {
    struct Case {
        const char* cargo;
        size_t warnings;
    } cases[] = {{"Rifle10", 0u}, {"Fighter", 1u}};
    for (const Case& c : cases) {
        // Each case takes a new ship, since the one before still holds its cargo and the count of
        // one would not hold.
        CUnit* ship = Shown("Transport", 1);
        CUnit* cargo = AddUnit(w, c.cargo, 1);
        cargo->SetPosition(100.0f, 100.0f);
        // SetContainer places the cargo without the test asking CanContain first, which is how the
        // fighter gets aboard a ship that cannot carry it.
        cargo->SetContainer(ship->GetId(), true);
        ASSERT_EQ(ship->CountCarriedUnits(), 1) << c.cargo;
        qel::test::FakePictureSurface surface;
        DrawUnitOnSurface(*ship, surface, 50, 50);
        size_t warnings = 0, digits = 0;
        for (const auto& draw : surface.draws) {
            warnings += draw.sprite.m_kind == EMapSprite::WarningMark;
            digits += draw.sprite.m_kind == EMapSprite::Digit;
        }
        EXPECT_EQ(warnings, c.warnings) << c.cargo;
        // A cargo that brings a warning is still counted, so the digit is there in both cases.
        EXPECT_EQ(digits, 1u) << c.cargo;
    }
}

TEST_F(UnitDrawingTest, AnimatorsShowHitsAndDeathsButNothingOfASelfDestruction) {
    CUnit* tank = Shown("Tank", 1);
    tank->AddAnimator(std::make_unique<CPoiAnimator>(tank, CPoiAnimator::enumHitMarker, nullptr));
    drawing.clockSeconds = 100.0;
    DrawUnitOnMap(*tank, drawing);
    EXPECT_EQ(drawing.SpritesOf(EMapSprite::HitNumber).size(), 1u);
    drawing.Clear();
    drawing.clockSeconds = 104.5;  // the hit marker's four seconds are over
    DrawUnitOnMap(*tank, drawing);
    EXPECT_TRUE(drawing.SpritesOf(EMapSprite::HitNumber).empty());
    // Nothing but the drawing ran in between, so drawing a unit is also what drops its finished
    // animators; it changes the unit.
    EXPECT_TRUE(tank->GetAnimators().empty());

    // The marker is drawn for a unit that died of cause 3 and held back for cause 6, though both
    // units are set up alike.
    struct Case {
        int cause;
        size_t drawn;
    } cases[] = {{3, 1u}, {6, 0u}};
    for (const Case& c : cases) {
        CUnit* dead = Shown("Tank", 2);
        dead->Die(c.cause);
        ASSERT_TRUE(dead->IsRemoved());
        ASSERT_EQ(dead->GetDeathCause(), c.cause);
        // Shown is set again after the death, so that an empty drawing for cause 6 cannot be put
        // down to the unit being out of sight.
        dead->SetShown(true);
        dead->AddAnimator(std::make_unique<CPoiAnimator>(dead, CPoiAnimator::enumHitMarker, nullptr));
        drawing.Clear();
        drawing.clockSeconds = 200.0;
        DrawUnitOnMap(*dead, drawing);
        EXPECT_EQ(drawing.SpritesOf(EMapSprite::HitNumber).size(), c.drawn) << c.cause;
        EXPECT_TRUE(drawing.SpritesOf(EMapSprite::PlayerFlag).empty()) << "no picture or marks";
        EXPECT_TRUE(drawing.frameImages.empty());
    }
}

TEST_F(UnitDrawingTest, RangeRingsOfAnAircraftWithAMovementLimit) {
    AddTemplate("Bomber", "Plane", "Jet", 10, qel::unittest::El("MovementLimit", "170"));
    CUnit* bomber = Shown("Bomber", 1);
    // 170 less the 30 flown leaves the 140 of the last ring. The rings per turn are still counted
    // from the full limit, so the fourth, at 160, lies outside it.
    bomber->AddDistanceFlown(30.0f);
    DrawMovementRanges(*bomber, drawing, false);
    // Rings of 40, 80, 120 and 160 ((170 - 5) / 40 = 4), then what is left: 140.
    ASSERT_EQ(drawing.ellipses.size(), 5u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(drawing.ellipses[k].rx, 40.0f * static_cast<float>(k + 1));
        EXPECT_FLOAT_EQ(drawing.ellipses[k].width, 4.0f);
    }
    EXPECT_FLOAT_EQ(drawing.ellipses[4].rx, 140.0f);
    EXPECT_FLOAT_EQ(drawing.ellipses[4].width, 3.0f);
    std::vector<CString> labels;
    for (const auto& label : drawing.labels) labels.push_back(label.text);
    // Five rings but four labels: the fourth turn's ring has none, and the last ring shows the
    // distance left instead of a turn number.
    EXPECT_EQ(labels, (std::vector<CString>{L"1", L"2", L"3", L"140"}));

    // Another player's aircraft shows none.
    drawing.Clear();
    // It has the same movement limit as the first bomber, so only its owner can be the reason that
    // no ring is drawn.
    CUnit* foreign = Shown("Bomber", 2);
    DrawMovementRanges(*foreign, drawing, false);
    EXPECT_TRUE(drawing.ellipses.empty());
}

}  // namespace
