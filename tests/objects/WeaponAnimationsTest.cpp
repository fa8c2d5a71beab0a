// Weapon animations on a clock the test drives, drawn into a recording map
// drawing: shell arcs, tracer bursts, beams and missiles, the stored records
// and what a unit's attack queues on the authoritative world.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "UnitsTestKit.h"
#include "core/AffineMatrix.h"
#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/WeaponAnimations.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "rules/AnimationLibrary.h"
#include "rules/AnimationTemplate.h"
#include "support/TestSupport.h"
#include "world/FakeMapDrawing.h"

namespace {

using qel::objtest::ObjectWorld;
using qel::objtest::TestObject;
using qel::test::FakeMapDrawing;

class Services : public IAnimationServices, public IAnimationTemplateSource {
public:
    Services() {
        auto boom = std::make_unique<CAnimationTemplate>();
        boom->SetName(L"Boom");
        boom->AllocateGrid(1, 30);
        m_boom = std::move(boom);
        // Both registrations hold a plain pointer to this object, and the destructor resets them
        // to null rather than to an earlier value, so two of these must not overlap in one test.
        SetAnimationServices(this);
        qel::SetAnimationTemplateSource(this);
    }
    ~Services() override {
        qel::SetAnimationTemplateSource(nullptr);
        SetAnimationServices(nullptr);
    }
    double GetClockSeconds() override { return clock; }
    CAnimationLibrary* GetAnimationLibrary() override { return &library; }
    CWorldDesc* GetAuthoritativeWorld() override { return world; }
    CAnimationTemplate* FindAnimationTemplate(const CString& name) override {
        // Only "Boom" resolves. A null for other names is what lets a test name an explosion that
        // does not exist.
        return name == L"Boom" ? m_boom.get() : nullptr;
    }
    CAnimationTemplate* LoadAnimationTemplate(const CString&) override { return nullptr; }

    double clock = 10.0;
    CAnimationLibrary library;
    // Null unless a test sets it; AttackAnimationTest points it at its own world so that attacks
    // have somewhere to queue their animations.
    CWorldDesc* world = nullptr;

private:
    std::unique_ptr<CAnimationTemplate> m_boom;
};

// Keeps the pose of each missile marker on top of what the base drawing records, so a test can
// count the markers and compare their matrices.
class MissileRecordingDrawing : public FakeMapDrawing {
public:
    void DrawMissileMarker(const CAffineMatrix& pose) override { missiles.push_back(pose); }
    std::vector<CAffineMatrix> missiles;
};

// Starts the animation at clock 10 and draws one frame e seconds later.
template <class T>
FakeMapDrawing DrawAfter(T& animation, double e) {
    FakeMapDrawing drawing;
    // The offset counts from the animation's own start clock, so Start must have run first.
    // Drawing changes the animation, for example by clearing m_bFirstFrame, which is why it is
    // taken by non-const reference.
    animation.DrawAt(drawing, animation.m_dStartClock + e);
    return drawing;
}

// Sets the two end points directly. Call it before Start or SetFlightFromDistance, since the
// flight is worked out from the distance between them.
template <class T>
void Aim(T& animation, float x0, float y0, float x1, float y1) {
    animation.m_ptLaunch = {x0, y0};
    animation.m_ptTarget = {x1, y1};
}

// Checks one frame of the shell in detail, then sweeps offsets over the whole time window to find
// where drawing starts and stops.
TEST(WeaponAnimationTest, ArtilleryShellArcsUntilItLandsPastTheTarget) {
    Services s;
    CArtilleryAnimation shell;
    Aim(shell, 100, 300, 200, 300);  // 100 units: drawn while the distance flown is below 120
    shell.Start();
    EXPECT_DOUBLE_EQ(shell.m_dEndClock - shell.m_dStartClock, 0.5);
    EXPECT_TRUE(shell.m_bFirstFrame);

    const FakeMapDrawing early = DrawAfter(shell, 0.2);
    EXPECT_FALSE(shell.m_bFirstFrame);
    ASSERT_EQ(early.lines.size(), 7u);
    // The front 65 units along, raised by the arc; whole units; fading greys behind.
    const auto& front = early.lines[0];
    EXPECT_EQ(front.from.m_fX, 165.0f);
    const float f = 65.0f / 110.1f;
    // With f about 0.59 the arc lifts the front by about 22.7 units, so y is 277.3 and is cut to
    // 277. The lift is subtracted because up on the map is towards smaller y.
    EXPECT_EQ(front.from.m_fY, std::trunc(300.0f - std::sqrt(22.0f) * 20.0f * f * (1.0f - f)));
    EXPECT_FLOAT_EQ(front.width, 3.0f);
    EXPECT_FLOAT_EQ(front.from.m_fAlpha, 0.8f);
    EXPECT_FLOAT_EQ(front.from.m_colour.m_fRed, 0.8f);
    EXPECT_FLOAT_EQ(early.lines[6].to.m_fAlpha, 0.08f);
    EXPECT_FLOAT_EQ(early.lines[6].to.m_colour.m_fRed, 0.0f);

    // The shell vanishes between 0.425 and 0.432 s, once it has flown too far, although its window
    // runs to 0.5 s: 0.49 is inside the window and still empty. The last two rows lie just after
    // the end and just before the start.
    const struct {
        double e;
        size_t lines;
    } cases[] = {{0.0, 7}, {0.425, 7}, {0.432, 0}, {0.49, 0}, {0.51, 0}, {-0.01, 0}};
    for (const auto& c : cases) EXPECT_EQ(DrawAfter(shell, c.e).lines.size(), c.lines) << c.e;
}

// Tracers fly at 800 units a second, and shot 2 leaves 0.2 s after shot 1. Each visible tracer is
// three lines, so the line count tells how many shots are in the air.
TEST(WeaponAnimationTest, GunBurstsAlternateTracersAndFadePastTheTarget) {
    Services s;
    CGunAnimation burst;
    burst.m_iShots = 2;
    Aim(burst, 100, 100, 400, 100);
    burst.Start();
    EXPECT_NEAR(burst.m_dEndClock - burst.m_dStartClock, 0.4, 1e-6);

    // At 0.25 s shot 1 is 200 units out (black), shot 2 40 units (white).
    const FakeMapDrawing both = DrawAfter(burst, 0.25);
    ASSERT_EQ(both.lines.size(), 6u);
    EXPECT_FLOAT_EQ(both.lines[0].from.m_colour.m_fRed, 0.0f);
    EXPECT_EQ(both.lines[0].from.m_fX, 98.0f + 200.0f);  // shot 1 starts at (-2, +2)
    EXPECT_EQ(both.lines[0].from.m_fY, 102.0f);
    EXPECT_EQ(both.lines[0].to.m_fX, 98.0f + 194.0f);
    EXPECT_FLOAT_EQ(both.lines[0].from.m_fAlpha, 0.8f);
    EXPECT_FLOAT_EQ(both.lines[1].from.m_fAlpha, 0.4f);
    EXPECT_FLOAT_EQ(both.lines[2].from.m_fAlpha, 0.2f);
    EXPECT_FLOAT_EQ(both.lines[3].from.m_colour.m_fRed, 1.0f);
    EXPECT_EQ(both.lines[3].from.m_fX, 98.0f + 40.0f);  // shot 2 starts at (-2, -2)
    EXPECT_EQ(both.lines[3].from.m_fY, 98.0f);
    // At 0.1 s the second shot has not been fired, so only one tracer is drawn.
    EXPECT_EQ(DrawAfter(burst, 0.1).lines.size(), 3u);
    EXPECT_TRUE(DrawAfter(burst, 0.41).lines.empty());

    // A tracer 10 units past a target 100 away fades to 20/30 of its alpha.
    CGunAnimation single;
    single.m_iShots = 1;
    Aim(single, 0, 0, 0, 100);
    single.Start();
    // Moving the end out by a second keeps the time window from hiding the tracer, so the two
    // checks below depend on distance alone.
    single.m_dEndClock += 1.0;
    const FakeMapDrawing past = DrawAfter(single, 110.0 / 800.0);
    ASSERT_EQ(past.lines.size(), 3u);
    EXPECT_NEAR(past.lines[0].from.m_fAlpha, 0.8f * 20.0f / 30.0f, 1e-4);
    // At 131 units the tracer is 31 past the target, beyond the 30 units over which it fades.
    EXPECT_TRUE(DrawAfter(single, 131.0 / 800.0).lines.empty());
}

// The short beam, 30 units, goes out between 0.155 and 0.165 s, while the long one, 150 units, is
// still drawn at 0.199 s. At offset 0 there is no beam yet.
TEST(WeaponAnimationTest, LaserBeamIsCutWhenItsTailReachesTheTarget) {
    Services s;
    const struct {
        float distance;
        double e;
        bool drawn;
    } cases[] = {{30, 0.03, true}, {30, 0.155, true}, {30, 0.165, false}, {150, 0.199, true}, {150, 0.21, false},
                 {150, 0.0, false}};
    for (const auto& c : cases) {
        CLaserAnimation laser;
        Aim(laser, 500, 500, 500 + c.distance, 500);
        laser.Start();
        const FakeMapDrawing d = DrawAfter(laser, c.e);
        ASSERT_EQ(d.lines.size(), c.drawn ? 5u : 0u) << c.distance << " " << c.e;
        // An undrawn beam has no lines, so the indexed checks below would read past the end of an
        // empty vector.
        if (!c.drawn) continue;
        const float widths[] = {9, 5, 5, 5, 3};
        for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(d.lines[i].width, widths[i]);
        EXPECT_FLOAT_EQ(d.lines[0].from.m_colour.m_fRed, 1.0f);
        EXPECT_FLOAT_EQ(d.lines[0].from.m_fAlpha, 0.5f);
        EXPECT_FLOAT_EQ(d.lines[4].from.m_colour.m_fGreen, 1.0f);
    }
    // Seen along the beam, not only at its midpoint.
    CWorldBuildDesc settings;
    settings.SetWorldSize(1000, 1000);
    CLaserAnimation laser;
    Aim(laser, 100, 100, 500, 100);
    // Both viewpoints are about 180 units from the midpoint (300, 100) but only 50 and 60 from the
    // nearest part of the beam, so a test of the midpoint alone would fail the first check.
    EXPECT_TRUE(laser.IsVisibleFrom(settings, 120, 150, 45));
    EXPECT_FALSE(laser.IsVisibleFrom(settings, 120, 160, 45));
}

// Follows one missile from its flight settings through a frame in the air to its arrival, with a
// second, absurdly fast missile in between to check that smoke stays bounded.
TEST(WeaponAnimationTest, MissileFliesSmokesAndExplodesOnArrival) {
    Services s;
    ObjectWorld w(false, 1);
    CMissileAnimation missile;
    // The smoke goes into this world's animation list. The missile itself is a local object and is
    // not in that list, so the list holds only puffs.
    missile.AttachToMapWorld(w.world.get());
    Aim(missile, 100, 100, 300, 100);
    // Set on purpose, so that the check below shows SetFlightFromDistance turning it off.
    missile.m_desc.m_bBallistic = true;
    missile.SetFlightFromDistance();
    EXPECT_EQ(missile.m_desc.m_iLaunchHeight, 8);
    EXPECT_FLOAT_EQ(missile.m_desc.m_fInitialRate, 800.0f);
    EXPECT_FLOAT_EQ(missile.m_desc.m_fMaximumRate, 1800.0f);
    EXPECT_FLOAT_EQ(missile.m_desc.m_fAcceleration, 500.0f);
    EXPECT_FLOAT_EQ(missile.m_desc.m_fPeakElevation, 90.0f);
    EXPECT_FALSE(missile.m_desc.m_bBallistic);
    CAffineMatrix point;
    // These two calls bracket the arrival time between 0.215 and 0.217 s. The frame at 0.1 s is
    // therefore in flight and the one at 0.3 s is after arrival.
    EXPECT_TRUE(missile.m_desc.ComputeFlightPoint(*w.world, 100, 100, 300, 100, 0.215, point));
    EXPECT_FALSE(missile.m_desc.ComputeFlightPoint(*w.world, 100, 100, 300, 100, 0.217, point));

    missile.SetExplosionName(L"Blast");
    missile.Start();
    EXPECT_TRUE(missile.m_bFlying);
    MissileRecordingDrawing drawing;
    missile.DrawAt(drawing, missile.m_dStartClock + 0.1);
    ASSERT_EQ(drawing.missiles.size(), 1u);
    // Drawn with its height folded into y and its model scaled down.
    CMissileDesc desc = missile.m_desc;
    CAffineMatrix expected;
    ASSERT_TRUE(desc.ComputeFlightPoint(*w.world, 100, 100, 300, 100, 0.1, expected));
    EXPECT_FLOAT_EQ(drawing.missiles[0].m_fT[0], expected.m_fT[0]);
    // The map is flat, so height becomes a shift up the screen: y loses the z value and z itself
    // becomes 0.
    EXPECT_FLOAT_EQ(drawing.missiles[0].m_fT[1], expected.m_fT[1] - expected.m_fT[2]);
    EXPECT_FLOAT_EQ(drawing.missiles[0].m_fT[2], 0.0f);
    EXPECT_FLOAT_EQ(drawing.missiles[0].m_fM[0][0], 0.7f * expected.m_fM[0][0]);
    // A puff every 5 units at full speed: 0.1 s / (5 / 1800 s), short of the end.
    const size_t puffs = w.world->GetAnimations().size();
    EXPECT_NEAR(static_cast<double>(puffs), 36.0, 1.0);
    for (const auto& a : w.world->GetAnimations()) EXPECT_NE(dynamic_cast<CSmokePuff*>(a.get()), nullptr);

    // A speed too great for the clock's precision neither hangs nor floods the world.
    CMissileAnimation fast;
    fast.AttachToMapWorld(w.world.get());
    Aim(fast, 100, 100, 300, 100);
    fast.m_desc.m_fInitialRate = 1.0f;
    // At this speed a puff every 5 units means a step of 5e-18 s. Near clock 10 a double cannot
    // resolve less than about 2e-15 s, so adding the step would leave the time unchanged and a
    // plain loop would never end.
    fast.m_desc.m_fMaximumRate = 1e18f;
    fast.Start();
    fast.DrawAt(drawing, fast.m_dStartClock + 0.1);
    EXPECT_LE(w.world->GetAnimations().size() - puffs, 401u);
    // The fast missile may have added markers of its own. Starting again from exactly one entry
    // lets the size checks below show that the arrived missile adds none.
    drawing.missiles.clear();
    drawing.missiles.push_back(expected);

    // Arrival: no more flying; the explosion is not known, so nothing spawns.
    missile.DrawAt(drawing, missile.m_dStartClock + 0.3);
    EXPECT_FALSE(missile.m_bFlying);
    EXPECT_EQ(drawing.missiles.size(), 1u);
    missile.DrawAt(drawing, missile.m_dStartClock + 0.4);
    EXPECT_EQ(drawing.missiles.size(), 1u);
}

// Writes six animations to one stream and reads them back by class. The numbers given to the
// launch, target and id fields differ, so two swapped fields would show up.
TEST(WeaponAnimationTest, StoredWeaponsComeBackThroughTheObjectReader) {
    // The reader creates each object from its stored class, so the classes must be registered
    // before anything is read.
    RegisterMapAnimationClasses();
    CArtilleryAnimation shell;
    Aim(shell, 1, 2, 3, 4);
    shell.m_fStartGameTime = 2.5f;
    shell.SetPosition(2, 3);
    CGunAnimation gun;
    Aim(gun, 5, 6, 7, 8);
    gun.m_bReserved = true;
    gun.m_iShots = 2;
    gun.m_fShotInterval = 0.3f;
    gun.m_iLauncherId = 11;
    gun.m_iTargetId = 12;
    gun.m_uSeenBy = 0x5;
    CLaserAnimation laser;
    Aim(laser, 9, 10, 11, 12);
    laser.m_iLauncherId = 13;
    laser.m_iTargetId = 14;
    CMissileAnimation missile;
    Aim(missile, 15, 16, 17, 18);
    missile.m_iLauncherId = 19;
    missile.m_iTargetId = 20;
    missile.m_desc.m_bTrackTarget = true;
    missile.m_desc.m_fPeakElevation = 42.0f;
    missile.SetExplosionName(L"Blast");
    CAnimation sequence;
    sequence.Init(L"Fire", 1.0f, 3.0f, 4.0f);
    CFlashAnimation flash;
    flash.InitFlash(L"Image-Flash", 1.0f, 20.0f, 1.0f, 5.0f, 6.0f);

    CByteStream stream;
    for (const CAnimationBase* a : std::initializer_list<const CAnimationBase*>{&shell, &gun, &laser, &missile,
                                                                                 &sequence, &flash})
        a->Serialize(stream);
    stream.SetPosition(0);
    std::vector<std::unique_ptr<CStreamObject>> read;
    for (int i = 0; i < 6; ++i) read.push_back(stream.ReadObject(nullptr));
    // Nothing left over means the six reads together consumed exactly what the six writes
    // produced.
    EXPECT_EQ(stream.GetRemaining(), 0);

    auto* rShell = dynamic_cast<CArtilleryAnimation*>(read[0].get());
    auto* rGun = dynamic_cast<CGunAnimation*>(read[1].get());
    auto* rLaser = dynamic_cast<CLaserAnimation*>(read[2].get());
    auto* rMissile = dynamic_cast<CMissileAnimation*>(read[3].get());
    // Stops the test here if a cast failed, because the checks below dereference all four
    // pointers.
    ASSERT_TRUE(rShell && rGun && rLaser && rMissile);
    EXPECT_NE(dynamic_cast<CAnimation*>(read[4].get()), nullptr);
    EXPECT_NE(dynamic_cast<CFlashAnimation*>(read[5].get()), nullptr);
    EXPECT_EQ(rShell->m_ptTarget.y, 4.0f);
    EXPECT_EQ(rShell->GetStartTime(), 2.5f);
    EXPECT_EQ(rShell->GetMapPosition().y, 3.0f);
    EXPECT_TRUE(rGun->m_bReserved);
    EXPECT_EQ(rGun->m_iShots, 2);
    EXPECT_EQ(rGun->m_fShotInterval, 0.3f);
    EXPECT_EQ(rGun->m_iLauncherId, 11);
    EXPECT_EQ(rGun->m_iTargetId, 12);
    EXPECT_EQ(rGun->m_ptLaunch.x, 5.0f);
    EXPECT_EQ(rGun->m_uSeenBy, 0x5u);
    EXPECT_EQ(rLaser->m_iLauncherId, 13);
    EXPECT_EQ(rLaser->m_ptTarget.x, 11.0f);
    EXPECT_EQ(rMissile->m_iTargetId, 20);
    EXPECT_TRUE(rMissile->m_desc.m_bTrackTarget);
    EXPECT_EQ(rMissile->m_desc.m_fPeakElevation, 42.0f);
    EXPECT_EQ(rMissile->m_strExplosion, CString(L"Blast"));
    EXPECT_FALSE(rMissile->m_bFlying);

    // Every record cut short reads as nothing, without leaving the buffer.
    for (const CAnimationBase* a : std::initializer_list<const CAnimationBase*>{&shell, &gun, &laser, &missile}) {
        CByteStream whole;
        a->Serialize(whole);
        // Tries each proper prefix from one byte up to one short of the full record, so a cut can
        // fall inside any field. The result must be null, not a half-filled object.
        for (int cut = 1; cut < whole.GetLength(); ++cut) {
            CByteStream part;
            // GetByte moves the read position, so the whole record is rewound before each new
            // copy.
            whole.SetPosition(0);
            for (int i = 0; i < cut; ++i) part.WriteByte(whole.GetByte());
            part.SetPosition(0);
            EXPECT_EQ(part.ReadObject(nullptr), nullptr) << cut;
        }
    }
    // A damaged shot count is refused rather than looped over.
    CGunAnimation wild;
    wild.m_iShots = 2000000000;
    CByteStream wildStream;
    wild.Serialize(wildStream);
    wildStream.SetPosition(0);
    EXPECT_EQ(wildStream.ReadObject(nullptr), nullptr);
}

// A unit template whose city attack names the "Shot" record; the record's
// keyword is set per case.
class AttackAnimationTest : public qel::unittest::UnitsTest {
protected:
    // The base runs first because AddTemplate needs its unit set. The data folder and the file
    // must then exist before EnsureLoaded looks for "Hit".
    void SetUp() override {
        UnitsTest::SetUp();
        qel::SetDataFolder(m_dir.Path());
        qel::CreateFolder(m_dir.File(L"Images"));
        qel::CreateFolder(m_dir.File(L"Images/Animations"));
        // "Hit" is a compound around "Boom", the one template Services knows. That is why the
        // impact found in the world later is named "Boom" and not "Hit".
        qel::test::WriteAll(m_dir.File(L"Images/Animations/Hit.animation"),
                            "<Compound><Name>Hit</Name><SubAnim><Name>Boom</Name></SubAnim></Compound>");
        m_services.library.EnsureLoaded(L"Hit");
        m_services.world = m_world.world.get();
        using qel::unittest::El;
        // The names form a chain: the city attack refers to "Shot", the "Shot" record refers to
        // "Hit" as its target animation, and the test fills in the weapon keyword.
        m_template = AddTemplate(
            "Gunner", "Armor", "Foot", 10,
            El("UTCombatAnim", El("Name", "Shot") + El("AnimationPauses", "0.5") + El("TargetAnimation", "Hit")) +
                El("CitResFort", El("AttackVs", El("Animation", "Shot") + El("Damage", "1"))));
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the data folder is reset while the temporary
        // directory still exists.
        qel::SetDataFolder(CString());
        UnitsTest::TearDown();
    }
    qel::test::TempDir m_dir;
    // Differs only by case from the base's m_Services, which finds unit templates; this one serves
    // the animations.
    Services m_services;
    ObjectWorld m_world;
    CUnitTemplate* m_template = nullptr;
};

TEST_F(AttackAnimationTest, KeywordsPickTheWeaponAndTheImpactFollows) {
    CUnit* gunner = AddUnit(m_world, "Gunner", 2);
    ASSERT_NE(gunner, nullptr);
    gunner->SetPosition(100, 100);
    auto* city = m_world.Add(enumPoiCity, 3, 300.0f, 100.0f);
    // Points into the template itself, so changing the keyword here changes what the gunner's next
    // attack uses.
    CUnitTemplateCombatAnimationDesc* record = m_template->FindCombatAnimationDesc(L"Shot");
    ASSERT_NE(record, nullptr);

    const struct {
        const wchar_t* keyword;
        int shots;  // of a gun; 0 other kinds
        bool weapon;
        // A missile adds no separate impact because it carries the explosion name itself. Unknown
        // and empty keywords show no weapon, yet the impact still plays.
        bool impact;
    } cases[] = {{L"Artillery", 0, true, true}, {L"GunBurstx1", 1, true, true}, {L"GunBurstx2", 2, true, true},
                 {L"MachineGun", 4, true, true}, {L"Laser", 0, true, true},     {L"Missile", 0, true, false},
                 {L"Trebuchet", 0, false, true}, {L"", 0, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.keyword).size() << " chars, case " << (&c - cases));
        record->m_strIntermediateKeyword = c.keyword;
        const size_t before = m_world.world->GetAnimations().size();
        // Each case attacks at the same time, 4.0, so the end time left by the previous case has
        // to be cleared or this attack would be suppressed.
        gunner->m_tAttackAnimationEnd = 0.0f;
        gunner->StartPendingAnimation(4.0f, city);
        EXPECT_GE(gunner->m_tAttackAnimationEnd, 4.0f);
        const auto& all = m_world.world->GetAnimations();
        ASSERT_EQ(all.size() - before, static_cast<size_t>(c.weapon) + static_cast<size_t>(c.impact));
        // New animations are appended, so this is the first one of this attack: the weapon if
        // there is one, otherwise the impact. The impact, when present, is last.
        auto* first = all[before].get();
        EXPECT_EQ(first->GetStartTime(), 4.0f);
        if (c.shots) {
            auto* gun = dynamic_cast<CGunAnimation*>(first);
            ASSERT_NE(gun, nullptr);
            EXPECT_EQ(gun->m_iShots, c.shots);
            EXPECT_EQ(gun->m_iTargetId, city->GetId());
            EXPECT_FLOAT_EQ(gun->GetMapPosition().x, 200.0f);  // the midpoint
        }
        if (c.keyword == std::wstring(L"Missile")) {
            auto* missile = dynamic_cast<CMissileAnimation*>(first);
            ASSERT_NE(missile, nullptr);
            EXPECT_EQ(missile->m_strExplosion, CString(L"Hit"));
            EXPECT_GT(missile->m_desc.m_fInitialRate, 780.0f);  // about 200 units apart
        }
        if (c.impact) {
            auto* impact = dynamic_cast<CAnimation*>(all.back().get());
            ASSERT_NE(impact, nullptr);
            EXPECT_EQ(impact->m_strName, CString(L"Boom"));
            // One bit per player: the gunner's owner is 2, so only bit 2 is set and the bit of the
            // city's owner, 3, is not.
            EXPECT_EQ(impact->m_uSeenBy, 1u << 2);
        }
    }
    // While the last attack still plays, nothing more is shown.
    const size_t before = m_world.world->GetAnimations().size();
    // The record still has the empty keyword of the last case, which would add one impact, so an
    // unchanged count shows that the attack was held back 0.005 before the end.
    gunner->StartPendingAnimation(gunner->m_tAttackAnimationEnd - 0.005f, city);
    EXPECT_EQ(m_world.world->GetAnimations().size(), before);
}

}  // namespace
