// The graphics bundle over the repository's data folder: every start-up and
// game picture loads without a report, the toolkit finds its pictures, flags
// sort and match by name, and the pickers choose by number, fraction, size
// class and time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "rules/PictureLoader.h"
#include "rules/UnitTemplateImage.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "support/TestSupport.h"
#include "mapview/images/AnimationDesc.h"
#include "mapview/TerrainTextures.h"
#include "mapview/images/AppImages.h"
#include "toolkit/SplashDialog.h"

namespace {

// Checks CAppImages, the AnimationDesc parser and the map's terrain textures against real picture
// files and small folders built in temporary directories. The fixture points process-wide settings
// (host services, user and data folders, picture loader) at its own members, and a test that needs
// other data redirects the data folder before it loads anything. Results are compared by pointer,
// by bare file name, or by the message boxes the host services recorded, so a silent load shows as
// an empty list. The parser and texture-check tests touch no files and use no fixture.
std::string RepositoryData() {
    // Each parent_path drops one component, so a fixtures path /r/a/b/c gives /r/data.
    return (std::filesystem::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data").string();
}

// A 2 x 2 24-bit picture.
void WriteBmp(const CString& path) {
    const unsigned char file[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0,
                                  0,   0,   1,  0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,   0,   0,  0, 0,  0, 9, 9, 9, 9, 9, 9, 0, 0, 9, 9, 9, 9, 9, 9, 0, 0};
    // A fatal assertion returns only from the function it stands in: after a failed write the
    // caller's loop goes on, with the test already marked as failed.
    ASSERT_TRUE(qel::WriteFileAtomic(path, file, sizeof file));
}

// Turns a pick into text that a table can hold, with a missing bitmap as "(null)". Both kinds of
// separator are searched and the later one wins. With neither present both searches give -1, and
// the + 1 makes the cut start at 0, keeping the whole name.
std::string BareName(const CMaskedBitmap* bitmap) {
    if (!bitmap) return "(null)";
    const CString& file = bitmap->GetFileName();
    return qel::WideToUtf8(file.Mid(std::max(file.ReverseFind(L'\\'), file.ReverseFind(L'/')) + 1));
}

// The globals set here point into the fixture's members, so they must be cleared in TearDown,
// before those members are destroyed. A CAppImages local to a test body is gone before TearDown
// runs, and so still has its services while it is being destroyed.
class AppImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::SetHostServices(&m_host);
        qel::SetUserDataFolder(m_user.Path());
        qel::SetDataFolder(CString(RepositoryData().c_str()));
        qel::SetPictureLoader(&m_loader);
    }
    // Undoes SetUp in reverse order. This also drops a data folder that a test redirected to its
    // own temporary directory, which no longer exists by now.
    void TearDown() override {
        qel::SetPictureLoader(nullptr);
        qel::SetDataFolder(CString());
        qel::SetUserDataFolder(CString());
        qel::SetHostServices(nullptr);
    }
    // Returns the texts rather than a count, so that a failed comparison prints what was reported.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : m_host.Boxes()) texts.push_back(qel::WideToUtf8(box.text));
        return texts;
    }

    // Gives the run an empty user folder of its own, so an Errors.txt found in it can only come
    // from this test.
    qel::test::TempDir m_user;
    qel::CRecordingHostServices m_host;
    CImageFilePictureLoader m_loader;
};

TEST_F(AppImagesTest, StartUpLoadsEveryPictureAndServesTheToolkitByFileName) {
    CAppImages images;
    // Constructing the bundle is enough to publish it; the toolkit's pointer is checked only after
    // LoadAll.
    EXPECT_EQ(g_pAppImages, &images);
    images.LoadAll();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_FALSE(qel::FileExists(m_user.File(L"Errors.txt")));
    EXPECT_EQ(g_pToolkitPictures, &images);
    CMaskedBitmap* check = images.GetPicture(L"Data\\Skins\\Default\\Check1.bmp");
    ASSERT_NE(check, nullptr);
    // Compares addresses: the lookup by file name must hand out the very bitmap the toolkit global
    // holds, not a second copy of the same file.
    EXPECT_EQ(check, g_pCheckedBitmap);
    EXPECT_EQ(images.GetPicture(L"Data\\Skins\\Default\\Check2.bmp"), g_pUncheckedBitmap);
    EXPECT_NE(images.GetPicture(L"Data\\Images\\UI-ReplayTurn-Thumb.bmp"), nullptr);
    EXPECT_NE(images.GetPicture(L"Data\\Images\\Buildings\\Factory.png"), nullptr);
    EXPECT_EQ(images.GetPicture(L"Data\\Images\\NoSuchPicture.bmp"), nullptr);
    EXPECT_GT(images.GetFlagBitmapCount(), 0);
    EXPECT_GT(images.GetDefaultUnitBitmap()->GetWidth(), 10);
}

TEST_F(AppImagesTest, BitmapPickersChooseByNumberFractionAndSize) {
    CAppImages images;
    images.LoadAll();
    // The expected name is a bare file name, or "(null)" where the picker must return no bitmap.
    struct Case {
        CMaskedBitmap* picked;
        const wchar_t* file;
    };
    // Rows sit on the edges of each range. Numbers above 199 clamp, and -1 as unsigned is the
    // largest value, so it clamps too. Damage goes by the second argument over the first: 1 of 10
    // is 0.1 and gives Damage-4, 2 of 10 is exactly 0.2 and already gives Damage-3, and from 10 of
    // 10 on there is no picture. Upgrade has no picture at 0 or above 1, but a negative value
    // gives Upgrade-0. City size changes class at 8 and by 12; the variant fits the remainder by 3
    // plus one, so 4 gives 2.
    const Case cases[] = {
        {images.GetNumberBitmap(250), L"Number199.bmp"},
        {images.GetNumberBitmap(static_cast<unsigned>(-1)), L"Number199.bmp"},
        {images.GetNumberBitmap(7), L"Number7.bmp"},
        {images.GetUnitCountBitmap(0), L"(null)"},
        {images.GetUnitCountBitmap(19), L"NumberOfUnits19.bmp"},
        {images.GetUnitCountBitmap(20), L"NumberOfUnitsPlus.bmp"},
        {images.GetUnitCountBitmap(1000), L"NumberOfUnitsPlus.bmp"},
        {images.GetDamageBitmap(10, 0), L"Damage-5.bmp"},
        {images.GetDamageBitmap(10, 1), L"Damage-4.bmp"},
        {images.GetDamageBitmap(10, 2), L"Damage-3.bmp"},  // 0.2 is not below 0.2
        {images.GetDamageBitmap(10, 9), L"Damage-0.bmp"},
        {images.GetDamageBitmap(10, 10), L"(null)"},
        {images.GetDamageBitmap(10, 12), L"(null)"},
        {images.GetUpgradeBitmap(0.0f), L"(null)"},
        {images.GetUpgradeBitmap(0.1f), L"Upgrade-1.bmp"},
        {images.GetUpgradeBitmap(0.2f), L"Upgrade-2.bmp"},
        {images.GetUpgradeBitmap(1.0f), L"Upgrade-5.bmp"},
        {images.GetUpgradeBitmap(1.01f), L"(null)"},
        {images.GetUpgradeBitmap(-0.5f), L"Upgrade-0.bmp"},
        {images.GetCityImage(7.9f, 4), L"City-Small-2-Gray.bmp"},
        {images.GetCityImage(8.0f, 0), L"City-Med-1-Gray.bmp"},
        {images.GetCityImage(12.0f, 2), L"City-Big-3-Gray.bmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(BareName(c.picked), qel::WideToUtf8(std::wstring(c.file)));
}

TEST_F(AppImagesTest, FlagsSortOrdinallyAndMatchTheWholeName) {
    qel::test::TempDir data;
    const CString flags = data.Path() + L"/Images/Flags";
    ASSERT_TRUE(qel::CreateFolder(flags));
    // The names are chosen to trip a loose match: DarkRed ends in Red, Red2 begins with it, and a
    // and B sort differently with and without regard to case.
    for (const wchar_t* name : {L"a.bmp", L"B.bmp", L"Red.bmp", L"DarkRed.bmp", L"Red2.bmp"})
        WriteBmp(flags + L"/" + name);
    ASSERT_TRUE(qel::WriteFileAtomic(flags + L"/notes.txt", std::string("not a flag")));
    // A folder whose name ends like a picture must be passed over, as must the text file, and
    // neither may cause a report.
    ASSERT_TRUE(qel::CreateFolder(flags + L"/Folder.bmp"));
    qel::SetDataFolder(data.Path());

    CAppImages images;
    images.LoadFlags();
    std::vector<std::string> order;
    for (int i = 0; i < images.GetFlagBitmapCount(); ++i) order.push_back(BareName(images.GetFlagBitmap(i)));
    // Order is by character code, so capital B (66) comes before small a (97).
    EXPECT_EQ(order, (std::vector<std::string>{"B.bmp", "DarkRed.bmp", "Red.bmp", "Red2.bmp", "a.bmp"}));
    EXPECT_EQ(BareName(images.FindFlagBitmap(L"Red")), "Red.bmp");
    EXPECT_EQ(images.FindFlagBitmap(L"Re"), nullptr);
    EXPECT_EQ(images.FindFlagBitmap(L"Green"), nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});

    CGLSprite* red = images.LoadFlagBitmap(L"Red");
    // Must stop the test here: with a null sprite the next comparison would pass on two nulls.
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(images.LoadFlagBitmap(L"Red"), red);
    EXPECT_NE(images.LoadFlagBitmap(L"DarkRed"), red);
    // A name that climbs out of the flags folder yields no sprite.
    EXPECT_EQ(images.LoadFlagBitmap(L"..\\..\\Profile"), nullptr);
}

TEST_F(AppImagesTest, GameImagesLoadOnceWithEveryUnitFolder) {
    CAppImages images;
    images.LoadGameImages();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    const CString units = qel::JoinPath(CString(RepositoryData().c_str()), L"Images/Units");
    int unitFolders = 0;
    // Counts the folders independently of the loader. The listing can hold plain files too, and
    // the bool adds 1 only for a directory.
    for (const CString& f : qel::ListFolder(units, L"*.*", true)) unitFolders += qel::IsDirectory(qel::JoinPath(units, f));
    // With no folders found, the equalities below could hold at zero and prove nothing.
    ASSERT_GT(unitFolders, 0);
    EXPECT_EQ(images.GetUnitImages().GetCount(), unitFolders);
    EXPECT_EQ(g_nImagesToLoad, unitFolders);
    EXPECT_EQ(g_nImagesLoaded, unitFolders);
    // The paired sprites read at once, with their anchors.
    EXPECT_GT(images.Sprite(EBundleSprite::Checkpoint).GetImageWidth(), 0);
    EXPECT_EQ(images.GetSelectionSpriteAt(0)->GetAnchorX(), 24);
    EXPECT_EQ(images.GetSelectionSpriteAt(0)->GetAnchorY(), 18);
    EXPECT_EQ(images.TerrainTexture(2).GetWidth(), 256);

    // Sets values no load would produce, so that if they survive, the second call did not even
    // restart the progress counters.
    g_nImagesLoaded = g_nImagesToLoad = -1;
    images.LoadGameImages();
    EXPECT_EQ(g_nImagesLoaded, -1);
    EXPECT_EQ(g_nImagesToLoad, -1);
    EXPECT_EQ(images.GetUnitImages().GetCount(), unitFolders);
}

// The check both judges and repairs: a texture it rejects is replaced in place by a 256 x 256 one
// in the flat colour of its kind, and the return value tells which happened.
TEST(TerrainTextureCheckTest, OnlyA256SquareWithPixelsIsKept) {
    const struct {
        int width, height;
        bool kept;
    } cases[] = {{256, 256, true}, {10, 10, false}, {256, 128, false}, {512, 512, false}, {0, 0, false}};
    for (const auto& c : cases) {
        CGLTexture t;
        t.Init(c.width, c.height);
        // Four different values, so that a swapped channel would show as well as a lost one.
        t.Fill(1, 2, 3, 4);
        const int kind = 4;  // swamp
        EXPECT_EQ(CAppImages::CheckTerrainTexture(t, kind), c.kept) << c.width << "x" << c.height;
        // Fatal on purpose: the probe at (255, 255) below is only valid once the size is known to
        // be 256 x 256.
        ASSERT_EQ(t.GetWidth(), 256);
        ASSERT_EQ(t.GetHeight(), 256);
        const uint8_t* flat = CAppImages::kFlatTerrain[kind];
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{255, 255}}) {
            const uint8_t* p = t.PixelAt(x, y);
            if (c.kept)
                EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{1, 2, 3, 4}));
            else
                EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{flat[0], flat[1], flat[2], 255}));
        }
    }
}

TEST_F(AppImagesTest, TheMapTakesTheBundlesTerrainTexturesAndAFlatOneForABadOne) {
    CAppImages images;
    images.LoadGameImages();
    for (int k = 0; k < CAppImages::kTerrainKinds; ++k) {
        EXPECT_EQ(images.TerrainTexture(k).GetWidth(), 256) << k;
        EXPECT_EQ(images.TerrainTexture(k).GetHeight(), 256) << k;
    }
    // Shrinks a texture the bundle has already accepted, so the map's own load has to notice the
    // wrong size and fall back to the flat colour.
    images.TerrainTexture(CTerrainTextures::Forest).Init(16, 16);  // went bad after loading
    // The map's textures are shared beyond this test, so they are dropped before loading and again
    // at the end.
    TerrainTextures().Unload();
    TerrainTextures().Load();
    // The bundle holds blue, green, red; the map's copy red, green, blue.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{17, 200}, std::pair{255, 3}}) {
        const uint8_t* from = images.TerrainTexture(CTerrainTextures::Grass).PixelAt(x, y);
        const uint8_t* to = TerrainTextures().Texel(CTerrainTextures::Grass, x, y);
        EXPECT_EQ((std::vector<int>{to[0], to[1], to[2]}), (std::vector<int>{from[2], from[1], from[0]})) << x << "," << y;
    }
    const uint8_t* flat = CAppImages::kFlatTerrain[CTerrainTextures::Forest];
    const uint8_t* forest = TerrainTextures().Texel(CTerrainTextures::Forest, 100, 100);
    // The flat colour is stored in the bundle's channel order as well, so it is reversed just like
    // a real texel.
    EXPECT_EQ((std::vector<int>{forest[0], forest[1], forest[2]}), (std::vector<int>{flat[2], flat[1], flat[0]}));
    TerrainTextures().Unload();
}

// No pictures are loaded here: the pickers return addresses of sprites that exist with the bundle
// itself, and only those addresses are compared.
TEST_F(AppImagesTest, SpritePickersClampAndTheSelectionRingStepsEvery60Ms) {
    CAppImages images;
    EXPECT_EQ(images.GetRedNumberSprite(11), images.GetRedNumberSprite(10));
    EXPECT_NE(images.GetRedNumberSprite(9), images.GetRedNumberSprite(10));
    EXPECT_EQ(images.GetNumberImage(250), images.GetNumberImage(199));
    EXPECT_EQ(images.GetNumberImage(static_cast<unsigned>(-1)), images.GetNumberImage(199));
    EXPECT_EQ(images.GetUnitCountSprite(0), nullptr);
    EXPECT_EQ(images.GetUnitCountSprite(1000), images.GetUnitCountSprite(20));
    EXPECT_EQ(images.GetDirectionArrowSprite(-1), nullptr);
    EXPECT_NE(images.GetDirectionArrowSprite(15), nullptr);
    EXPECT_EQ(images.GetDamageSprite(10, 10), nullptr);
    // Upgrade steps are 0.2 wide, so 0.1 and 0.15 share a sprite.
    EXPECT_EQ(images.GetUpgradeSprite(0.1f), images.GetUpgradeSprite(0.15f));
    EXPECT_EQ(images.GetCitySprite(7.9f, 4), images.GetCitySprite(1.0f, 1));

    // Sixteen frames of 60 ms make a cycle of 0.96 s. Time 0.900 is 15 steps in, the last frame,
    // which holds at 0.9595; 0.9605 has wrapped to frame 0. Time 1.0195 is 0.0595 into the second
    // cycle and still frame 0, while 1.0205 is 0.0605 in and so the same frame as 0.060.
    CGLSprite* frame15 = images.GetSelectionSpriteAt(0.900);
    CGLSprite* frame0 = images.GetSelectionSpriteAt(0.0);
    EXPECT_NE(frame15, frame0);
    EXPECT_EQ(images.GetSelectionSpriteAt(0.9595), frame15);
    EXPECT_EQ(images.GetSelectionSpriteAt(0.9605), frame0);
    EXPECT_EQ(images.GetSelectionSpriteAt(1.0195), frame0);
    EXPECT_EQ(images.GetSelectionSpriteAt(1.0205), images.GetSelectionSpriteAt(0.060));
}

}  // namespace

namespace {

TEST(AnimationDescTest, LinesSetTheTemplateWhateverTheSpacesButNotTabs) {
    // Line ends are mixed on purpose. The commented DrawOrder lines come after the real one, so a
    // result of 3 shows they were skipped and did not overwrite it.
    const std::wstring text =
        L"AnimationSequence = Boom\r\n"
        L"  DrawOrder  =  3  \n"
        L"\tFramesPerSecond=5\n"
        L"FramesPerSecond=20\n"
        L"// DrawOrder=9\n"
        L"//DrawOrder=9\n"
        L"AnimationSequenceImageOffsetX=12px\n"
        L"AnimationSequenceImageOffsetY=-4\n"
        L"AnimationSequenceCyclesInfinitely=True\n"
        L"AnimationSequenceSound=%Sound%Boom.snd\n"
        L"Unknown=1\n"
        L"\n";
    const SAnimationDesc d = ParseAnimationDesc(L"Blast", text);
    // The base joins the template name passed in with the sequence name from the text; frame files
    // are named after it.
    EXPECT_EQ(d.m_strFileBase, CString(L"Data\\Images\\Animations\\Blast\\Boom"));
    EXPECT_EQ(d.m_iDrawOrder, 3);
    // The rate is kept as seconds per frame: 1 / 20 = 0.05.
    EXPECT_FLOAT_EQ(d.m_fFrameTime, 0.05f);
    // Reading the number stops at the first character that is not part of it, so "12px" is 12.
    EXPECT_EQ(d.m_iImageCenterX, 12);
    EXPECT_EQ(d.m_iImageCenterY, -4);
    EXPECT_FALSE(d.m_bCyclesInfinitely) << "only \"true\" repeats";
    EXPECT_EQ(d.m_strSound, CString(L"Data\\Sound\\Boom.snd"));
    EXPECT_TRUE(ParseAnimationDesc(L"Blast", L"AnimationSequenceCyclesInfinitely=true").m_bCyclesInfinitely);
}

TEST(AnimationDescTest, SoundsFramesAndRatesFromOutsideStayInTheirFolders) {
    struct Case {
        const wchar_t* line;
        const wchar_t* sound;
        const wchar_t* base;
        float frameTime;
    };
    // Each line is parsed alone, so the columns it does not set check the defaults: empty names
    // and 1/30 s. A bare sound name lands in the template's own folder, %CommonSounds% stays
    // unexpanded, and a path with ".." leaves the field empty. Rates of zero, below zero or not
    // numeric keep the default, while a fraction counts: 1 / 2.5 = 0.4.
    const Case cases[] = {
        {L"AnimationSequenceSound=%CommonSounds%Hit.snd", L"%CommonSounds%Hit.snd", L"", 1.0f / 30},
        {L"AnimationSequenceSound=Puff.snd", L"Data\\Images\\Animations\\Blast\\Puff.snd", L"", 1.0f / 30},
        {L"AnimationSequenceSound=..\\..\\Puff.snd", L"", L"", 1.0f / 30},
        {L"AnimationSequenceSound=%Sound%..\\..\\x.snd", L"", L"", 1.0f / 30},
        {L"AnimationSequence=..\\..\\Frames", L"", L"", 1.0f / 30},
        {L"FramesPerSecond=0", L"", L"", 1.0f / 30},
        {L"FramesPerSecond=-5", L"", L"", 1.0f / 30},
        {L"FramesPerSecond=abc", L"", L"", 1.0f / 30},
        {L"FramesPerSecond=2.5", L"", L"", 0.4f},
    };
    for (const Case& c : cases) {
        const SAnimationDesc d = ParseAnimationDesc(L"Blast", c.line);
        EXPECT_EQ(d.m_strSound, CString(c.sound)) << c.line;
        EXPECT_EQ(d.m_strFileBase, CString(c.base)) << c.line;
        EXPECT_FLOAT_EQ(d.m_fFrameTime, c.frameTime) << c.line;
    }
}

}  // namespace

namespace {

TEST_F(AppImagesTest, AnimationTemplatesLoadFromTheirFolderAndAreFoundByExactName) {
    qel::test::TempDir data;
    const CString blast = data.Path() + L"/Images/Animations/Blast";
    ASSERT_TRUE(qel::CreateFolder(blast));
    ASSERT_TRUE(qel::WriteFileAtomic(blast + L"/_ImageDesc.anim",
                                     std::string("AnimationSequence = Boom\r\n\tDrawOrder=9\r\nDrawOrder=3\r\n"
                                                 "// FramesPerSecond=1\r\nFramesPerSecond=20\r\n"
                                                 "AnimationSequenceCyclesInfinitely=True\r\n"
                                                 "AnimationSequenceSound=%Sound%Boom.snd\r\n")));
    // The files hold plain text, yet the load below must report nothing, so loading a template
    // does not decode its frames. The combination 1-0001 is absent too, and both counts still come
    // out as 2.
    for (const wchar_t* frame : {L"/Boom-0-0000.png", L"/Boom-1-0000.png", L"/Boom-0-0001.png"})
        ASSERT_TRUE(qel::WriteFileAtomic(blast + frame, std::string("frame")));
    ASSERT_TRUE(qel::CreateFolder(data.Path() + L"/Images/Animations/Still"));
    ASSERT_TRUE(qel::WriteFileAtomic(data.Path() + L"/Images/Animations/Still/_ImageDesc.anim",
                                     std::string("DrawOrder=1\n")));
    qel::SetDataFolder(data.Path());

    CAppImages images;
    // The constructor registers the bundle as the template source, before anything is loaded.
    EXPECT_EQ(qel::GetAnimationTemplateSource(), &images);
    CAnimationTemplate* loaded = images.LoadAnimationTemplate(L"Blast");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(loaded->GetRotationCount(), 2);
    EXPECT_EQ(loaded->GetFrameCount(), 2);
    EXPECT_EQ(loaded->GetDrawOrder(), 3);
    EXPECT_FLOAT_EQ(loaded->GetFrameTime(), 0.05f);
    EXPECT_FALSE(loaded->IsCycling());
    EXPECT_EQ(loaded->GetSoundName(), CString(L"Data\\Sound\\Boom.snd"));
    EXPECT_EQ(images.FindAnimationTemplate(L"Blast"), loaded);
    EXPECT_EQ(images.FindAnimationTemplate(L"blast"), nullptr);
    EXPECT_NE(images.LoadAnimationTemplate(L"Blast"), loaded) << "a second load is a second template";
    // After a repeated load the first template is still the one found, so pointers obtained
    // earlier stay in step with the lookup.
    EXPECT_EQ(images.FindAnimationTemplate(L"Blast"), loaded);

    // No frames named: kept, with the loader's own report.
    CAnimationTemplate* still = images.LoadAnimationTemplate(L"Still");
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->GetFrameCount(), 0);
    EXPECT_EQ(m_host.Boxes().size(), 1u);

    // Empties the record so that the two failures below are counted from zero.
    m_host.Clear();
    EXPECT_EQ(images.LoadAnimationTemplate(L"Missing"), nullptr);
    EXPECT_EQ(images.LoadAnimationTemplate(L"..\\Blast"), nullptr);
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(BoxTexts().size(), 2u);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(BoxTexts()[0].rfind("Error: Could not open file ", 0), 0u);
    // Blast twice and Still once; the two failed loads leave no entry behind.
    EXPECT_EQ(images.GetAnimationTemplateCount(), 3);
}

}  // namespace
