/*
 * Exercises animation templates (image grids, frame lookup by time, stream round trips, sound) and
 * the library that resolves a name to a template or a compound description. The file-based tests
 * write small files into a temporary folder, run the loading code over them, then check the result
 * together with what recording fakes saw: image paths requested, message boxes, template loads.
 * The template source and the sound host are installed through global setters, so each must stay
 * alive while the code under test can reach it and is unset before it goes away.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "UnitImageTestSupport.h"
#include "core/ByteStream.h"
#include "rules/AnimationLibrary.h"
#include "rules/AnimationTemplate.h"
#include "rules/UnitImageEnvironment.h"

namespace {

using qel::test::CImageTestScope;
using qel::test::TempDir;

// A data folder with "Images/Animations" made.
struct AnimationFolder {
    AnimationFolder() : scope(dir.Path()) {
        qel::CreateFolder(dir.File(L"Images"));
        qel::CreateFolder(dir.File(L"Images/Animations"));
    }
    CString Path(const CString& name) const { return dir.File(L"Images/Animations/" + name); }
    void Write(const CString& name, const std::string& text) const { qel::test::WriteAll(Path(name), text); }
    // Members are built in declaration order, so the folder exists before scope takes its path,
    // and it outlives scope on destruction. Swapping the two would pass scope the path of an
    // unbuilt object.
    TempDir dir;
    CImageTestScope scope;
};

// Templates held by name; LoadAnimationTemplate gives one for names listed as loadable.
struct FakeTemplateSource : IAnimationTemplateSource {
    // Installs itself globally for its own lifetime. The tests declare it before the library, so
    // the library is destroyed first.
    FakeTemplateSource() { qel::SetAnimationTemplateSource(this); }
    ~FakeTemplateSource() override { qel::SetAnimationTemplateSource(nullptr); }
    CAnimationTemplate* FindAnimationTemplate(const CString& name) override {
        for (const auto& t : held)
            if (t->GetName() == name) return t.get();
        return nullptr;
    }
    CAnimationTemplate* LoadAnimationTemplate(const CString& name) override {
        // Recorded before the refusal below, so failed attempts show up in loads too. Every name
        // except "Broken" yields a new template.
        loads.push_back(name);
        if (name == L"Broken") return nullptr;
        held.push_back(std::make_unique<CAnimationTemplate>());
        held.back()->SetName(name);
        return held.back().get();
    }
    // Held through unique_ptr so that pointers already handed out stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<CAnimationTemplate>> held;
    std::vector<CString> loads;
};

TEST(AnimationTemplateTest, PngSequenceNamingsGiveGridAndLoadEveryFrame) {
    AnimationFolder folder;
    // In the older naming, x has rotations 0 to 1 and frames 0 to 2, a 2 by 3 grid with two files
    // missing. Its single file in the newer naming would give only 1 by 1. The y files span 2 by
    // 2, with r01-f0001 missing.
    for (const wchar_t* file : {L"x-0-0000.png", L"x-1-0000.png", L"x-0-0001.png", L"x-0-0002.png",
                                L"x-r00-f0000.png", L"y-r00-f0000.png", L"y-r01-f0000.png", L"y-r00-f0001.png"})
        folder.Write(file, "png");

    CAnimationTemplate older;  // both namings present: the older one wins
    older.SetFileBase(L"Data\\Images\\Animations\\x");
    // Set before loading; the loaded frames take it as their anchor, which is checked below.
    older.SetImageCenterX(3);
    ASSERT_TRUE(older.LoadPNGSequence());
    EXPECT_EQ(older.GetRotationCount(), 2);
    EXPECT_EQ(older.GetFrameCount(), 3);
    // The missing x-1-0001 and x-1-0002 were asked for by name all the same.
    int asked = 0;
    for (const CString& path : folder.scope.m_loader.Paths())
        if (path.Find(L"x-1-0001.png") >= 0 || path.Find(L"x-1-0002.png") >= 0) ++asked;
    EXPECT_EQ(asked, 2);
    ASSERT_NE(older.GetImage(0, 2), nullptr);
    EXPECT_EQ(older.GetImage(0, 2)->GetAnchorX(), 3);

    CAnimationTemplate newer;
    newer.SetFileBase(L"Data\\Images\\Animations\\y");
    ASSERT_TRUE(newer.LoadPNGSequence());
    EXPECT_EQ(newer.GetRotationCount(), 2);
    EXPECT_EQ(newer.GetFrameCount(), 2);
    // No file was written for this cell, yet it still holds a frame object.
    EXPECT_TRUE(newer.GetImage(1, 1) != nullptr);

    // Gaps inside a sequence are tolerated silently; only a base with nothing to load raises a
    // message.
    EXPECT_TRUE(folder.scope.m_host.Boxes().empty());
}

TEST(AnimationTemplateTest, MissingOrEscapingBaseIsRefusedWithMessage) {
    AnimationFolder folder;
    folder.Write(L"z-0-0000.png", "png");
    // The first base matches no file, the second climbs with "..", and the last two are absolute
    // paths. All four must fail the same way and leave the grid empty.
    for (const wchar_t* base : {L"Data\\Images\\Animations\\none", L"Data\\..\\Images\\Animations\\z",
                                L"C:\\Images\\z", L"/tmp/z"}) {
        CAnimationTemplate t;
        t.SetFileBase(base);
        // Narrows the wide string character by character for the failure output, which works
        // because these bases are plain ASCII.
        EXPECT_FALSE(t.LoadPNGSequence()) << CStringA(CString(base).Str().begin(), CString(base).Str().end());
        EXPECT_EQ(t.GetFrameCount(), 0);
    }
    // One box per refused base, in loop order, so index 3 belongs to "/tmp/z". The size is
    // asserted first because the next check indexes the list.
    ASSERT_EQ(folder.scope.m_host.Boxes().size(), 4u);
    EXPECT_EQ(folder.scope.m_host.Boxes()[3].text,
              CString(L"Error: Could not find file (/tmp/z)\nCAnimationTemplate::LoadPNGSequence"));
}

TEST(AnimationTemplateTest, FrameLookupByTimeAndRotation) {
    CAnimationTemplate t;
    t.AllocateGrid(4, 10);
    const auto frame = [&t](int r, int f) { return t.GetImage(r, f); };
    struct Case {
        bool cycles;
        int rotation;
        double elapsed;
        int wantRotation, wantFrame;  // -1: no image
    };
    // With the default 30 frames a second, 0.11 s gives 3.3, so frame 3, and 0.05 s gives frame 1.
    // When cycling, 0.34 s reaches frame 10 and wraps to 0, while 0.72 s reaches 21 and wraps to
    // 1. Rotation 7 clamps to 3 and -1 to 0, but a negative time without cycling gives no image.
    const Case cases[] = {
        {false, 0, 0.0, 0, 0},    {false, 0, 0.11, 0, 3},  {false, 0, 0.34, -1, -1},  // frame 10 is past the end
        {true, 0, 0.34, 0, 0},    {true, 2, 0.72, 2, 1},   {false, 7, 0.0, 3, 0},     // rotation clamped down
        {false, -1, 0.05, 0, 1},  {false, 0, -0.5, -1, -1},
    };
    for (const Case& c : cases) {
        t.SetCycles(c.cycles);
        // The expected pointer comes from the grid itself, so the comparison checks which cell was
        // returned, not merely that there was one.
        const CUnitImageFrame* want = c.wantFrame < 0 ? nullptr : frame(c.wantRotation, c.wantFrame);
        EXPECT_EQ(t.GetFrameImage(c.rotation, c.elapsed), want) << c.cycles << " " << c.rotation << " " << c.elapsed;
    }
    EXPECT_NEAR(t.GetLength(), 10.0 / 30.0, 1e-6);

    CAnimationTemplate empty;  // a cycling template without frames has no image
    empty.SetCycles(true);
    EXPECT_EQ(empty.GetFrameImage(0, 1.0), nullptr);
}

TEST(AnimationTemplateTest, RecordRoundTripsWithAndWithoutImages) {
    CAnimationTemplate t;
    t.SetName(L"Boom");
    t.SetFileBase(L"Data\\Images\\Animations\\Boom\\Boom");
    t.SetCycles(true);
    t.SetDrawOrder(7);
    t.SetImageCenterX(-4);
    t.SetImageCenterY(12);
    t.SetSoundName(L"%Sound%\\Bang.snd");
    t.SetFrameTime(0.25f);
    // The second pass covers a template with no rotations: three frames are requested, but the
    // count read back is 0.
    for (int rotations : {2, 0}) {
        t.AllocateGrid(rotations, 3);
        if (rotations) t.SetImageCenterX(-4);
        CByteStream stream;
        t.Write(stream);
        // Writing and reading share one position, so the stream is rewound before the record is
        // read back.
        stream.SetPosition(0);
        CAnimationTemplate back;
        ASSERT_TRUE(back.Read(stream));
        EXPECT_EQ(back.GetName(), CString(L"Boom"));
        EXPECT_EQ(back.GetFileBase(), t.GetFileBase());
        EXPECT_TRUE(back.IsCycling());
        EXPECT_EQ(back.GetDrawOrder(), 7);
        EXPECT_EQ(back.GetImageCenterX(), -4);
        EXPECT_EQ(back.GetImageCenterY(), 12);
        EXPECT_EQ(back.GetSoundName(), t.GetSoundName());
        EXPECT_EQ(back.GetFrameTime(), 0.25f);
        EXPECT_EQ(back.GetRotationCount(), rotations);
        EXPECT_EQ(back.GetFrameCount(), rotations ? 3 : 0);
        // The reader must consume exactly what the writer produced; a field added to only one side
        // would tend to show up here.
        EXPECT_EQ(stream.GetRemaining(), 0);
    }
}

TEST(AnimationTemplateTest, SoundPlaysByBareNameWhenEffectsAreOn) {
    qel::CRecordingHostServices host;
    qel::SetHostServices(&host);
    CAnimationTemplate t;
    t.PlaySound();  // no sound name
    // Mixes both separators: everything up to the last slash of either kind is dropped, leaving
    // "Bang.snd".
    t.SetSoundName(L"%Sound%\\Units/Bang.snd");
    t.PlaySound();
    qel::SetSoundEffectsOn(false);
    t.PlaySound();
    // The switch is global, so it is turned back on for later tests.
    qel::SetSoundEffectsOn(true);
    // Of three calls only the second is heard: the first had no name and the third came while
    // effects were off. A non-fatal check lets the host still be unset below, before it leaves
    // scope.
    EXPECT_EQ(host.Sounds(), (std::vector<CString>{L"Bang.snd"}));
    qel::SetHostServices(nullptr);
}

TEST(AnimationLibraryTest, CompoundFileIsReadWithDefaults) {
    AnimationFolder folder;
    FakeTemplateSource source;
    // Covers lenient parsing: "40x" reads as 40, a lone "7" as the offset (7, 0), and a draw order
    // of 12.9 is cut to 12. Absent elements keep an empty string or zero.
    folder.Write(L"Blast.animation",
                 "<Compound><Name>Blast</Name><AimAhead>0.5</AimAhead><ExtraViewRange>40x</ExtraViewRange>"
                 "<IfOnWater>Splash</IfOnWater><Offset>3,-4</Offset><Offset>7</Offset>"
                 "<SubAnim><Name>Image-Flash</Name><OffsetX>1.5</OffsetX><DrawOrder>12.9</DrawOrder>"
                 "<Size>30</Size><StartTime>0.2</StartTime><Duration>1.25</Duration></SubAnim>"
                 "<SubAnim><Name>Fire</Name><OffsetY>-2</OffsetY></SubAnim></Compound>");
    CAnimationLibrary library;
    library.EnsureLoaded(L"Blast");
    const CCompoundAnimationDesc* desc = library.FindCompound(L"Blast");
    ASSERT_NE(desc, nullptr);
    EXPECT_FLOAT_EQ(desc->m_fAimAhead, 0.5f);
    EXPECT_FLOAT_EQ(desc->m_fExtraViewRange, 40.0f);
    EXPECT_EQ(desc->m_strIfOnLand, CString());
    EXPECT_EQ(desc->m_offsets, (std::vector<std::pair<int, int>>{{3, -4}, {7, 0}}));
    ASSERT_EQ(desc->m_parts.size(), 2u);
    const CSimpleAnimationDesc& flash = *desc->m_parts[0];
    EXPECT_EQ(flash.m_strName, CString(L"Image-Flash"));
    EXPECT_FLOAT_EQ(flash.m_fOffsetX, 1.5f);
    EXPECT_EQ(flash.m_iDrawOrder, 12);
    EXPECT_FLOAT_EQ(flash.m_fSize, 30.0f);
    EXPECT_FLOAT_EQ(flash.m_fStartTime, 0.2f);
    EXPECT_FLOAT_EQ(flash.m_fDuration, 1.25f);
    EXPECT_FLOAT_EQ(desc->m_parts[1]->m_fOffsetY, -2.0f);
    EXPECT_EQ(desc->m_parts[1]->m_fDuration, 0.0f);

    // The sequence after a fixed seed differs between C libraries, so either offset is accepted.
    std::srand(1);
    const auto picked = desc->PickOffset();
    EXPECT_TRUE(picked == std::make_pair(3, -4) || picked == std::make_pair(7, 0));
    // Without offsets the result is (0, 0).
    EXPECT_EQ(CCompoundAnimationDesc().PickOffset(), std::make_pair(0, 0));

    // No template files here, so the named parts and "Splash" load nothing.
    EXPECT_TRUE(source.loads.empty());
    EXPECT_EQ(library.GetCount(), 1);
    // Lookup is case-sensitive.
    EXPECT_EQ(library.FindCompound(L"blast"), nullptr);
}

TEST(AnimationLibraryTest, TemplatesComeFromTheBundleBeforeDescriptions) {
    AnimationFolder folder;
    FakeTemplateSource source;
    // A folder holding _ImageDesc.anim is what makes a name count as a template here.
    for (const wchar_t* name : {L"Fire", L"Broken"}) {
        qel::CreateFolder(folder.Path(name));
        folder.Write(CString(name) + L"/_ImageDesc.anim", "AnimationSequence=x\n");
    }
    folder.Write(L"Fire.animation", "<Compound><Name>Fire</Name></Compound>");
    folder.Write(L"Broken.animation", "<Compound><Name>Broken</Name><SubAnim><Name>Fire</Name></SubAnim></Compound>");

    CAnimationLibrary library;
    library.EnsureLoaded(L"Fire");
    library.EnsureLoaded(L"Fire");
    EXPECT_NE(library.FindTemplate(L"Fire"), nullptr);
    EXPECT_EQ(library.FindCompound(L"Fire"), nullptr);
    // A template that fails to load falls back to the description.
    library.EnsureLoaded(L"Broken");
    EXPECT_NE(library.FindCompound(L"Broken"), nullptr);
    // Fire appears once although it was requested twice and is also named by a part of Broken.
    EXPECT_EQ(source.loads, (std::vector<CString>{L"Fire", L"Broken"}));

    // Names that are not bare file names reach no file.
    for (const wchar_t* name : {L"..\\Fire", L"Images/Fire", L"", L"C:Fire"}) library.EnsureLoaded(name);
    EXPECT_EQ(source.loads.size(), 2u);
    // The path would lead back to the existing Fire.animation, so the null result comes from the
    // form of the name, not from a missing file.
    EXPECT_EQ(library.LoadCompound(L"../Animations/Fire"), nullptr);
}

TEST(AnimationLibraryTest, DescriptionsNamingEachOtherLoadOnce) {
    AnimationFolder folder;
    FakeTemplateSource source;
    // A names itself and B, and B names A again, so loading has to stop at names already handled
    // instead of recursing forever.
    folder.Write(L"A.animation", "<Compound><Name>A</Name><IfOnLand>A</IfOnLand><IfOnWater>B</IfOnWater></Compound>");
    folder.Write(L"B.animation", "<Compound><Name>B</Name><SubAnim><Name>A</Name></SubAnim></Compound>");
    folder.Write(L"Odd.animation", "<Compound><Name>Other</Name></Compound>");
    folder.Write(L"Bad.animation", "<Sequence><Name>Bad</Name></Sequence>");

    CAnimationLibrary library;
    library.EnsureLoaded(L"A");
    EXPECT_EQ(library.GetCount(), 2);
    EXPECT_NE(library.FindCompound(L"B"), nullptr);
    // A file whose "Name" differs from its file name is read once.
    library.EnsureLoaded(L"Odd");
    library.EnsureLoaded(L"Odd");
    EXPECT_EQ(library.GetCount(), 3);
    EXPECT_NE(library.FindCompound(L"Other"), nullptr);
    // The root element is not Compound, so nothing is added.
    library.EnsureLoaded(L"Bad");
    EXPECT_EQ(library.GetCount(), 3);

    // Clearing also forgets which names were tried; otherwise the next request for Odd would be
    // skipped and the count would stay 0.
    library.Clear();
    EXPECT_EQ(library.GetCount(), 0);
    library.EnsureLoaded(L"Odd");
    EXPECT_EQ(library.GetCount(), 1);
}

}  // namespace
