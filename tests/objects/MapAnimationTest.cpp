// Map animations on a clock the test drives, drawn into a recording map
// drawing: timing of sequences, flashes and smoke, markers on objects,
// spawning compound descriptions, and the stored records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ObjectsTestKit.h"
#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/MapAnimation.h"
#include "objects/PoiAnimator.h"
#include "objects/Unit.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "rules/AnimationLibrary.h"
#include "rules/AnimationTemplate.h"
#include "support/TestSupport.h"
#include "world/FakeMapDrawing.h"

namespace {

using qel::objtest::TestObject;
using qel::objtest::TestWorldDesc;
using qel::test::FakeMapDrawing;

// Templates by name: "Fire" cycles, "Boom" does not (both 1 s of 30 frames),
// "Image-Flash" one frame, "Image-SmokePuff1" 0.5 s cycling.
class Templates : public IAnimationTemplateSource, public IAnimationServices {
public:
    // Adds the four templates, then registers this object as both the template source and the
    // animation services. Init, Start and the draws find names and the clock through those
    // globals, so a test needs one of these alive before its first animation.
    Templates() {
        Add(L"Fire", 30, true, 3);
        Add(L"Boom", 30, false, 0);
        Add(L"Image-Flash", 1, false, 5);
        Add(L"Image-SmokePuff1", 15, true, 0);
        qel::SetAnimationTemplateSource(this);
        SetAnimationServices(this);
    }
    // Clears both globals, so that neither is left pointing at an object that is gone when the
    // next test builds its own.
    ~Templates() override {
        SetAnimationServices(nullptr);
        qel::SetAnimationTemplateSource(nullptr);
    }
    CAnimationTemplate* FindAnimationTemplate(const CString& name) override {
        for (auto& t : m_held)
            if (t->GetName() == name) return t.get();
        return nullptr;
    }
    // Nothing is loaded on demand: a name missing from the held ones stays missing, which the
    // "Nowhere" case relies on.
    CAnimationTemplate* LoadAnimationTemplate(const CString&) override { return nullptr; }
    double GetClockSeconds() override { return clock; }
    CAnimationLibrary* GetAnimationLibrary() override { return &library; }
    CWorldDesc* GetAuthoritativeWorld() override { return world; }

    // The name must be one of the held four, because the result of the search is used without a
    // null check.
    const CUnitImageFrame* Frame(const CString& name, int f) { return FindAnimationTemplate(name)->GetImage(0, f); }

    double clock = 10.0;
    CAnimationLibrary library;
    CWorldDesc* world = nullptr;

private:
    void Add(const CString& name, int frames, bool cycles, int order) {
        auto t = std::make_unique<CAnimationTemplate>();
        t->SetName(name);
        // One row with a column for each frame, which is why Frame() asks for row 0.
        t->AllocateGrid(1, frames);
        t->SetCycles(cycles);
        t->SetDrawOrder(order);
        m_held.push_back(std::move(t));
    }
    // Owns the templates. Each sits in its own allocation, so pointers handed out by
    // FindAnimationTemplate stay valid when the vector grows.
    std::vector<std::unique_ptr<CAnimationTemplate>> m_held;
};

// What one frame at the clock draws: the frame images' alphas (none: empty).
std::vector<float> DrawAt(CAnimationBase& animation, Templates& t, double clock) {
    // Sets the shared clock first, because Draw() takes neither a time nor a drawing: the time
    // comes from the services and the recording drawing from the scope. The clock stays at this
    // value after the call.
    t.clock = clock;
    FakeMapDrawing drawing;
    {
        CMapDrawingScope scope(drawing);
        animation.Draw();
    }
    std::vector<float> alphas;
    for (const auto& draw : drawing.frameImages) alphas.push_back(draw.style.m_fAlpha);
    return alphas;
}

TEST(MapAnimationTest, CyclingAndSingleRunSequencesKeepTheirTimes) {
    Templates t;
    qel::CRecordingHostServices host;
    qel::SetHostServices(&host);
    CAnimation fire;
    fire.Init(L"Fire", 0.0f, 40.0f, 50.0f);
    fire.m_fDelay = 0.5f;
    fire.m_bAutoFinish = true;
    fire.Start();
    // Start reads the clock, still 10.0, and adds the delay of 0.5.
    EXPECT_DOUBLE_EQ(fire.m_dStartClock, 10.5);
    EXPECT_NEAR(fire.m_dEndClock, 14.0, 1e-5);
    EXPECT_EQ(fire.GetDrawLayer(), 3);
    const struct {
        double clock;
        float alpha;  // negative: nothing drawn
    } cycling[] = {{10.4, -1}, {10.75, 0.5f}, {11.2, 1}, {13.5, 0.5f}, {13.9, 0.1f}};
    // The alphas fit a fade in over the first 0.5 s and a fade out over the last second: at 10.75,
    // 0.25 / 0.5 = 0.5; at 13.9, (14.0 - 13.9) / 1 = 0.1. At 10.4 the delay has not passed, so
    // nothing is drawn.
    for (const auto& c : cycling) {
        const auto alphas = DrawAt(fire, t, c.clock);
        if (c.alpha < 0) {
            EXPECT_TRUE(alphas.empty()) << c.clock;
        } else {
            // Must be fatal, since alphas[0] is read next and the vector may be empty.
            ASSERT_EQ(alphas.size(), 1u) << c.clock;
            EXPECT_NEAR(alphas[0], c.alpha, 1e-4) << c.clock;
        }
    }
    EXPECT_FALSE(fire.m_bFinished);
    // The first draw past the end of 14.0 draws nothing and, with m_bAutoFinish set, marks the
    // animation finished. It was still unfinished after the draw at 13.9.
    EXPECT_TRUE(DrawAt(fire, t, 14.1).empty());
    EXPECT_TRUE(fire.m_bFinished);

    // A single run shows its frames for its length, then stays active empty.
    t.clock = 10.0;
    CAnimation boom;
    boom.Init(L"Boom", 0.0f, 0.0f, 0.0f);
    boom.m_fDelay = 0.5f;
    boom.Start();
    // Start at 10.5, one second of frames, and another 0.5 s before the end.
    EXPECT_NEAR(boom.m_dEndClock, 12.0, 1e-5);
    t.clock = 10.62;
    FakeMapDrawing drawing;
    boom.DrawAt(drawing, 10.62);
    ASSERT_EQ(drawing.frameImages.size(), 1u);
    // 0.12 s after the start at 30 frames a second is 3.6, cut down to frame 3.
    EXPECT_EQ(drawing.frameImages[0].frame, t.Frame(L"Boom", 3));
    // The frames run from 10.5 to 11.5: 11.45 is just inside at full alpha, while 11.7 draws
    // nothing although the animation is active until 12.0.
    EXPECT_EQ(DrawAt(boom, t, 11.45), std::vector<float>{1.0f});
    EXPECT_TRUE(DrawAt(boom, t, 11.7).empty());
    EXPECT_TRUE(boom.IsActive(11.7));
    EXPECT_FALSE(boom.IsActive(12.1));

    // Without its template nothing starts or draws.
    CAnimation missing;
    missing.Init(L"Nowhere", 0.0f, 0.0f, 0.0f);
    missing.Start();
    // Start leaves the end clock at its initial 0 when the name finds no template.
    EXPECT_EQ(missing.m_dEndClock, 0.0);
    EXPECT_TRUE(DrawAt(missing, t, 10.0).empty());
    qel::SetHostServices(nullptr);
}

TEST(MapAnimationTest, FlashesFadeAndAreTakenAwayAfterwards) {
    Templates t;
    CFlashAnimation flash;
    flash.InitFlash(L"Image-Flash", 2.0f, 20.0f, 0.0f, 100.0f, 100.0f);
    flash.m_fDelay = 3.0f;  // kept, not used
    flash.Start();
    EXPECT_DOUBLE_EQ(flash.m_dStartClock, 10.0);
    EXPECT_DOUBLE_EQ(flash.m_dEndClock, 12.0);
    FakeMapDrawing drawing;
    flash.DrawAt(drawing, 11.0);
    ASSERT_EQ(drawing.frameImages.size(), 1u);
    // Halfway through the 2 s the alpha is a quarter; a linear fade from 1 would give 0.5.
    EXPECT_NEAR(drawing.frameImages[0].style.m_fAlpha, 0.25f, 1e-5);
    EXPECT_FLOAT_EQ(drawing.frameImages[0].y, 101.0f - 11.0f);  // placed one unit down, drawn 11 up
    EXPECT_FALSE(flash.m_bFinished);
    flash.DrawAt(drawing, 12.5);
    // The drawing keeps the image from 11.0, so an unchanged count of 1 means that the draw at
    // 12.5 added nothing. The flash also finishes without the test setting m_bAutoFinish.
    EXPECT_EQ(drawing.frameImages.size(), 1u);
    EXPECT_TRUE(flash.m_bFinished);

    CFlashAnimation instant;  // a fade time of 0 starts and ends at once
    instant.InitFlash(L"Image-Flash", 0.0f, 10.0f, 0.0f, 0.0f, 0.0f);
    instant.Start();
    EXPECT_EQ(instant.m_dStartClock, instant.m_dEndClock);
}

TEST(MapAnimationTest, SmokePuffLastsFiveSecondsAboveItsPoint) {
    // Not used by name below: constructing it registers the templates. Its clock stays at 10, as
    // the puff is given its start and each draw its time.
    Templates t;
    CSmokePuff puff;
    puff.Init(20.0, 50.0f, 60.0f, 8.0f);
    FakeMapDrawing drawing;
    puff.DrawAt(drawing, 24.9);
    ASSERT_EQ(drawing.frameImages.size(), 1u);
    // The point's y of 60 less the height of 8, as y grows downwards on the map.
    EXPECT_FLOAT_EQ(drawing.frameImages[0].y, 52.0f);
    EXPECT_FALSE(puff.m_bFinished);
    puff.DrawAt(drawing, 25.1);
    EXPECT_EQ(drawing.frameImages.size(), 1u);
    EXPECT_TRUE(puff.m_bFinished);
    EXPECT_FALSE(puff.IsStoredWithWorld());
}

TEST(MapAnimationTest, MarkersBlinkRiseAndEnd) {
    Templates t;
    TestObject object(enumPoiCity, 1, 30.5f, 80.0f);
    CPoiAnimator death(&object, CPoiAnimator::enumDeathMarker, nullptr);
    int blinks = 0;
    bool wasBlinking = false;
    double clock = 100.0;
    // The first Update sets the marker's start, and the loop leaves clock at the first time Update
    // returns false. That can be up to one step of 0.05 after the true end, hence the tolerance of
    // 0.051 below.
    for (; death.Update(clock); clock += 0.05) {
        const bool blinking = (object.GetDrawFlags() & 8) != 0;
        // Counts changes from off to on, so a blink that spans several steps counts once.
        if (blinking && !wasBlinking) ++blinks;
        wasBlinking = blinking;
    }
    EXPECT_EQ(blinks, 3);
    EXPECT_NEAR(clock - 100.0, 2.5, 0.051);

    CPoiAnimator hit(&object, CPoiAnimator::enumHitMarker, nullptr);
    EXPECT_TRUE(hit.Update(50.0));
    // The marker's start was fixed at 50.0 by the first call. At exactly 4 s it still lives, and
    // at 54.1 it is over.
    EXPECT_TRUE(hit.Update(54.0));
    FakeMapDrawing drawing;
    EXPECT_TRUE(hit.Draw(drawing, 0));
    ASSERT_EQ(drawing.sprites.size(), 1u);
    EXPECT_EQ(drawing.sprites[0].sprite.m_kind, EMapSprite::HitNumber);
    EXPECT_FLOAT_EQ(drawing.sprites[0].x, 30.0f);
    EXPECT_FLOAT_EQ(drawing.sprites[0].y, 40.0f);  // 40 units up in 4 seconds
    EXPECT_FALSE(hit.Update(54.1));

    // An animation of the object's image: ends after its length once sounded.
    CPoiAnimator boom(&object, CPoiAnimator::enumTemplateAnimation, t.FindAnimationTemplate(L"Boom"));
    EXPECT_TRUE(boom.Update(5.0));
    EXPECT_TRUE(boom.Draw(drawing, 3));
    // 1.5 s in, the one second of frames is over, but Update still returns true because the sound
    // has not been played. The later call at the same clock returns false, so the sound alone
    // makes the difference.
    EXPECT_TRUE(boom.Update(6.5));
    EXPECT_FALSE(boom.Draw(drawing, 0));  // past its frames
    boom.PlaySoundOnce();
    EXPECT_FALSE(boom.Update(6.5));
    CPoiAnimator none(&object, CPoiAnimator::enumTemplateAnimation, nullptr);
    EXPECT_FALSE(none.Draw(drawing, 0));
}

// Compound descriptions in a data folder, a world of land.
class SpawnTest : public testing::Test {
protected:
    void SetUp() override {
        qel::SetDataFolder(m_dir.Path());
        qel::CreateFolder(m_dir.File(L"Images"));
        qel::CreateFolder(m_dir.File(L"Images/Animations"));
        m_settings.SetWorldSize(1000, 1000);
        // The world is given the address of m_settings, so the size is set before this and the
        // settings must outlive the world.
        m_world = std::make_unique<TestWorldDesc>(&m_settings, true, 0);
        m_world->CreateGrids();
        CByteMap* terrain = m_world->GetTerrainMap();
        for (int y = 0; y < terrain->GetHeight(); ++y)
            for (int x = 0; x < terrain->GetWidth(); ++x) terrain->SetCell(x, y, 10);
        // SpawnAnimation has no world parameter and gets it from the services.
        m_templates.world = m_world.get();
    }
    // The folder is temporary and goes with the fixture, so the global path to it is cleared.
    void TearDown() override { qel::SetDataFolder(CString()); }
    void Write(const std::string& name, const std::string& body) {
        // The file name and the Name element are made from the same text, so a description is
        // found under the name it carries.
        qel::test::WriteAll(m_dir.File(L"Images/Animations/" + CString(name.c_str()) + L".animation"),
                            "<Compound><Name>" + name + "</Name>" + body + "</Compound>");
    }
    qel::test::TempDir m_dir;
    Templates m_templates;
    CWorldBuildDesc m_settings;
    // Declared last and so destroyed first, while the settings it points to still exist.
    std::unique_ptr<TestWorldDesc> m_world;
};

TEST_F(SpawnTest, PartsBecomeAnimationsQueuedOrStarted) {
    Write("Blast", "<ExtraViewRange>40</ExtraViewRange><SubAnim><Name>Image-Flash</Name><Size>20</Size>"
                   "<Duration>1</Duration><DrawOrder>7</DrawOrder><StartTime>0.3</StartTime></SubAnim>"
                   "<SubAnim><Name>Fire</Name><OffsetX>5</OffsetX><Duration>2</Duration>"
                   "<StartTime>0.5</StartTime></SubAnim>");
    m_templates.library.EnsureLoaded(L"Blast");
    m_world->SetCurrentTime(3.25f);

    EXPECT_EQ(SpawnAnimation(3, nullptr, 100, 200, L"Blast", 4.5f), 2);
    ASSERT_EQ(m_world->GetAnimations().size(), 2u);
    auto* flash = dynamic_cast<CFlashAnimation*>(m_world->GetAnimations()[0].get());
    auto* fire = dynamic_cast<CAnimation*>(m_world->GetAnimations()[1].get());
    ASSERT_TRUE(flash && fire);
    EXPECT_EQ(flash->GetStartTime(), 3.25f);  // a flash takes the world's time
    // The part's DrawOrder of 7 replaces the 5 of the flash template.
    EXPECT_EQ(flash->GetDrawLayer(), 7);
    EXPECT_FLOAT_EQ(flash->m_fDelay, 0.3f);
    EXPECT_EQ(fire->GetStartTime(), 4.5f);
    EXPECT_FLOAT_EQ(fire->GetMapPosition().x, 105.0f);
    EXPECT_FLOAT_EQ(fire->m_fDuration, 2.0f);
    EXPECT_FLOAT_EQ(fire->GetExtraViewRange(), 40.0f);
    EXPECT_EQ(fire->m_uSeenBy, 1u << 3);
    EXPECT_EQ(fire->m_dEndClock, 0.0);  // queued, not started
    EXPECT_FALSE(fire->m_bAutoFinish);
    // The extra range of 40 adds to the viewer's 20: the animation at x 105 is 45 away from 150,
    // within 60, but 95 away from 200.
    EXPECT_TRUE(fire->IsVisibleFrom(m_settings, 150, 200, 20));
    EXPECT_FALSE(fire->IsVisibleFrom(m_settings, 200, 200, 20));

    // Started at once in a world: finished when over, then taken away.
    EXPECT_EQ(SpawnAnimationInWorld(*m_world, nullptr, 10, 10, L"Blast"), 2);
    // The two queued animations hold places 0 and 1, so the new flash is at 2 and the new sequence
    // at 3.
    auto* started = dynamic_cast<CAnimation*>(m_world->GetAnimations()[3].get());
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(started->m_bAutoFinish);
    EXPECT_EQ(started->m_uSeenBy, 0u);
    EXPECT_DOUBLE_EQ(started->m_dStartClock, 10.5);
    // Drawing past its end is what marks it finished, which the deletion needs. The new flash is
    // never drawn and stays, so four become three.
    DrawAt(*started, m_templates, 20.0);
    m_world->DeleteFinishedMapObjects();
    EXPECT_EQ(m_world->GetAnimations().size(), 3u);
    // A name no description has spawns nothing.
    EXPECT_EQ(SpawnAnimationInWorld(*m_world, nullptr, 10, 10, L"Unknown"), 0);
}

TEST_F(SpawnTest, AimAheadLeadsAMovingTargetByItsVelocity) {
    Write("Lead", "<AimAhead>0.5</AimAhead><SubAnim><Name>Boom</Name></SubAnim>");
    m_templates.library.EnsureLoaded(L"Lead");
    CUnit target;
    target.SetPosition(100.0f, 200.0f);
    target.SetMotion(0.0f, 100.0f, 200.0f, 40.0f, -20.0f);  // units a turn
    // The point 0, 0 is not used when there is a target. The lead is half a turn of its motion:
    // 100 + 0.5 * 40 = 120 and 200 - 0.5 * 20 = 190.
    ASSERT_EQ(SpawnAnimationInWorld(*m_world, &target, 0, 0, L"Lead"), 1);
    auto* boom = dynamic_cast<CAnimation*>(m_world->GetAnimations()[0].get());
    ASSERT_NE(boom, nullptr);
    const SMapPoint at = boom->GetMapPosition();
    EXPECT_FLOAT_EQ(at.x, 120.0f);
    EXPECT_FLOAT_EQ(at.y, 190.0f);
}

TEST_F(SpawnTest, LandVariantsStopAtTheFifthHop) {
    // D0 -> D1 -> ... -> D7 on land; each moves the point one unit right.
    for (int i = 0; i < 8; ++i)
        Write("D" + std::to_string(i), "<Offset>1,0</Offset><IfOnLand>D" + std::to_string(i + 1) +
                                           "</IfOnLand><SubAnim><Name>Boom</Name><OffsetY>" + std::to_string(i) +
                                           "</OffsetY></SubAnim>");
    m_templates.library.EnsureLoaded(L"D0");
    // Loading D0 brings in the whole chain it names. D7 names D8, which has no file and adds
    // nothing to the count.
    EXPECT_EQ(m_templates.library.GetCount(), 8);
    ASSERT_EQ(SpawnAnimationInWorld(*m_world, nullptr, 100, 100, L"D0"), 1);
    auto* chosen = dynamic_cast<CAnimation*>(m_world->GetAnimations()[0].get());
    ASSERT_NE(chosen, nullptr);
    EXPECT_FLOAT_EQ(chosen->GetMapPosition().x, 105.0f);  // five offsets
    EXPECT_FLOAT_EQ(chosen->GetMapPosition().y, 105.0f);  // D5's part
}

TEST_F(SpawnTest, StoredAnimationsComeBackThroughTheObjectReader) {
    // ReadObject needs the classes registered to build the right one from a stored record.
    RegisterMapAnimationClasses();
    CAnimation fire;
    fire.Init(L"Fire", 2.5f, 12.0f, 34.0f);
    fire.m_fDelay = 0.25f;
    fire.m_fDuration = 3.0f;
    fire.m_fExtraViewRange = 15.0f;
    fire.m_uSeenBy = 0x9;
    fire.m_uSecondPlayers = 0x4;
    CFlashAnimation flash;
    flash.InitFlash(L"Image-FlashSmall", 1.5f, 22.0f, 1.0f, 5.0f, 6.0f);
    flash.SetDrawOrder(4);
    CByteStream stream;
    fire.Serialize(stream);
    flash.Serialize(stream);
    stream.SetPosition(0);

    std::unique_ptr<CStreamObject> first = stream.ReadObject(m_world.get());
    auto* readFire = dynamic_cast<CAnimation*>(first.get());
    ASSERT_NE(readFire, nullptr);
    // The cast above would also accept a class derived from CAnimation, so a flash is ruled out
    // separately.
    EXPECT_EQ(dynamic_cast<CFlashAnimation*>(readFire), nullptr);
    EXPECT_EQ(readFire->m_strName, CString(L"Fire"));
    EXPECT_EQ(readFire->GetStartTime(), 2.5f);
    EXPECT_EQ(readFire->m_fDelay, 0.25f);
    EXPECT_EQ(readFire->m_fDuration, 3.0f);
    EXPECT_EQ(readFire->m_fExtraViewRange, 15.0f);
    EXPECT_EQ(readFire->m_uSeenBy, 0x9u);
    EXPECT_EQ(readFire->m_uSecondPlayers, 0x4u);
    EXPECT_FLOAT_EQ(readFire->GetMapPosition().y, 34.0f);

    std::unique_ptr<CStreamObject> second = stream.ReadObject(m_world.get());
    auto* readFlash = dynamic_cast<CFlashAnimation*>(second.get());
    ASSERT_NE(readFlash, nullptr);
    EXPECT_EQ(readFlash->m_strName, CString(L"Image-FlashSmall"));
    EXPECT_EQ(readFlash->GetDrawLayer(), 4);
    EXPECT_EQ(readFlash->m_fFlashDuration, 1.5f);
    EXPECT_EQ(readFlash->m_fSize, 22.0f);
    // InitFlash already moved y from 6 to 7 before storing, and reading must not add that unit
    // again.
    EXPECT_FLOAT_EQ(readFlash->GetMapPosition().y, 7.0f);
    // Both records were read to their last byte, so neither reader took too much or too little.
    EXPECT_EQ(stream.GetRemaining(), 0);

    // A record cut short gives nothing.
    CByteStream cut;
    fire.Serialize(cut);
    cut.SetLength(cut.GetLength() - 3);
    cut.SetPosition(0);
    EXPECT_EQ(cut.ReadObject(m_world.get()), nullptr);
}

}  // namespace
