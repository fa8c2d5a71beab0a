/*
 * Checks how unit images are read from a text description, turned into sprites, and written to and
 * read from the binary ".unit2" form. A typical test builds a temporary data folder, points the
 * program at it with CImageTestScope, and then reads an image whose pictures come from the fake
 * loader. The order of these locals matters: the scope is made after the folder and so goes first,
 * which resets the global data folder, loader and host before the folder object ends. Results are
 * judged by the image's getters, the paths the loader was asked for, the recorded message boxes
 * and the text of the error log. Other tests skip the disk and build a byte stream field by field,
 * rewinding it before the read.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/AppEnvironment.h"
#include "core/ByteStream.h"
#include "core/StringData.h"
#include "core/VersionNumber.h"
#include "platform/File.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "rules/UnitImageEnvironment.h"
#include "rules/UnitImageLibrary.h"
#include "rules/UnitTemplateImage.h"
#include "support/TestSupport.h"
#include "UnitImageTestSupport.h"

using qel::test::CImageTestScope;
using qel::test::ReadAll;
using qel::test::TempDir;
using qel::test::WriteAll;

namespace {

// A data folder with one described unit image "Tank" whose description is given.
class UnitImageFolder {
public:
    // With the defaults this makes Tank-0000.png to Tank-0015.png, since the stem already holds
    // the first two digits. The stem "Tank-r" gives Tank-r00.png onwards instead, and a count of 0
    // leaves the description alone in the folder. The files hold only the text "png", which is
    // enough because the fake loader checks that a file exists and never reads it.
    explicit UnitImageFolder(const std::string& desc, int frames = 16, const CString& frameStem = L"Tank-00") {
        qel::CreateFolder(Folder());
        WriteAll(Folder() + L"/_ImageDesc.unit", desc);
        for (int i = 0; i < frames; ++i) WriteAll(Folder() + FormatString(L"/%s%02d.png", frameStem, i), "png");
        // The log is removed here so that a test reading it later finds no lines left by an
        // earlier test.
        qel::DeleteFile(GetErrorLogPath());
    }
    // The real place of the image. The image itself reports its paths as
    // Data\Images\Units\Tank\..., where Data stands for the folder that the scope installed.
    CString Folder() const { return m_dir.Path() + L"/Images/Units/Tank"; }
    const CString& Data() const { return m_dir.Path(); }
    void Add(const CString& name) { WriteAll(Folder() + L"/" + name, "png"); }

private:
    TempDir m_dir;
};

// Nesting is by tabs. Combat appears twice on purpose: as a key under StaticImage it names the
// combat frames, while as a block of its own it holds the shot animations. The StaticImage line
// inside that block must not be counted as a shot.
const std::string kTankDesc =
    "FileVersion = 1\n"
    "ImageBase = Tank\n"
    "DefaultRotation = 10\n"
    "OnSelectSound = %Sound%TankSelect.wav\n"
    "UnitAnimation\n"
    "\tIdle = Tank-Idle\n"
    "\tDie = Tank-Die\n"
    "UnitSound\n"
    "\tIdle = Engine.wav\n"
    "\tDie = Boom.wav\n"
    "FrequencyOfAnimation\n"
    "\tIdle = 0.25\n"
    "StaticImage\n"
    "\tCombat = Tank-Fight\n"
    "Combat\n"
    "\tStaticImage = Ignored\n"
    "\tMainGun\n"
    "\t\tDefaultPauseBetweenAnimations = 1.5\n"
    "\t\tUnitAnimation = Tank-Shot\n"
    "\t\tUnitAnimationSound = Gun.wav\n"
    "\t\tDefaultPauseBetweenAnimations = 3\n"  // a repeated key counts with its first line
    "\t\tUnitAnimationSound = Other.wav\n"
    "\tMachineGun\n"
    "\t\tUnitAnimation = Tank-Burst\n";

// The comparison is case-sensitive. A text shorter than the tail is refused, and an empty tail
// matches.
bool EndsWith(const CString& text, const CString& tail) {
    return text.GetLength() >= tail.GetLength() && text.Right(tail.GetLength()) == tail;
}

// Matching by tail keeps the temporary folder out of the expectation. Repeated requests count
// separately, so a result of 1 means the file was asked for exactly once.
int CountPathsEndingIn(const std::vector<CString>& paths, const CString& tail) {
    int n = 0;
    for (const CString& p : paths) n += EndsWith(p, tail) ? 1 : 0;
    return n;
}

// Looks at all sixteen slots whatever the image's own count is, so a result of 1 also shows that
// the other fifteen are empty. This relies on GetFrameSprite returning an object, not null, for an
// unused slot.
int LoadedFrames(const CUnitTemplateImage& image) {
    int n = 0;
    for (int r = 0; r < 16; ++r) n += image.GetFrameSprite(r)->HasPixels() ? 1 : 0;
    return n;
}

}  // namespace

TEST(UnitTemplateImage, DescribedImageWithSixteenFramesLoads) {
    UnitImageFolder folder(kTankDesc);
    // Together with the two files added next this makes a full grid of two rotations by two
    // frames, which the rotation and frame counts below expect. Nothing is added for Tank-Die or
    // Tank-Burst.
    for (int r = 0; r < 2; ++r) folder.Add(FormatString(L"Tank-Idle-r%02d-f0000.png", r));
    folder.Add(L"Tank-Idle-r00-f0001.png");
    folder.Add(L"Tank-Idle-r01-f0001.png");
    for (int r = 0; r < 16; ++r) folder.Add(FormatString(L"Tank-Fight-r%02d.png", r));
    // This name has its two numbers without the letters r and f, and must still be found as a
    // sequence of one frame.
    folder.Add(L"Tank-Shot-0-0000.png");
    CImageTestScope scope(folder.Data());

    CUnitTemplateImage image;
    ASSERT_TRUE(image.ReadImageDesc(L"Tank"));
    EXPECT_EQ(image.GetName(), CString(L"Tank"));
    EXPECT_EQ(image.GetImageBasePath(), CString(L"Data\\Images\\Units\\Tank\\Tank"));
    EXPECT_EQ(image.GetSelectSound(), CString(L"TankSelect.wav"));
    EXPECT_EQ(image.GetIdleSound(), CString(L"Engine.wav"));
    EXPECT_EQ(image.GetDieSound(), CString(L"Boom.wav"));
    EXPECT_FLOAT_EQ(image.GetFrequencyOfAnimation(), 0.25f);
    EXPECT_EQ(image.GetNumberOfImages(), 16);

    // The picture comes from the default rotation's frame, keyed and centred.
    EXPECT_TRUE(image.IsPictureLoaded());
    // GetBitmap hands out the image's own picture, not a copy, and gives null when no picture was
    // loaded.
    ASSERT_EQ(image.GetBitmap(), &image.GetPicture());
    EXPECT_EQ(image.GetPicture().GetWidth(), 8);
    // DefaultRotation = 10 selects this file. The count is taken before LoadSprites, which fills
    // slot 10 as well and could ask for the same file again.
    EXPECT_EQ(CountPathsEndingIn(scope.m_loader.Paths(), L"Tank-0010.png"), 1);

    image.LoadSprites();
    EXPECT_EQ(LoadedFrames(image), 16);
    // No ImageCenterX given: frame 0's anchor, half its width.
    EXPECT_EQ(image.GetImageCenterX(), 4);
    // The fake pictures are 8 x 6, so the centre falls at 8 / 2 = 4 and 6 / 2 = 3.
    EXPECT_EQ(image.GetImageCenterY(), 3);
    // A rotation of -1 stands for the default rotation, here 10, and gives the very same sprite
    // object.
    EXPECT_EQ(image.GetFrameSprite(-1), image.GetFrameSprite(10));
    EXPECT_TRUE(image.GetCombatFrameSprite(15)->HasPixels());
    EXPECT_EQ(image.GetIdleAnimation().GetRotationCount(), 2);
    EXPECT_EQ(image.GetIdleAnimation().GetFrameCount(), 2);
    EXPECT_EQ(image.GetIdleAnimation().GetSoundName(), CString(L"Data\\Sound\\Engine.wav"));

    // Shot animations in file order, StaticImage left out.
    ASSERT_EQ(image.GetCombatAnimationImageCount(), 2);
    // An empty name selects the first shot animation of the description.
    EXPECT_EQ(image.FindCombatAnimationImage(L"")->m_strName, CString(L"MainGun"));
    auto* mainGun = image.FindCombatAnimationImage(L"MainGun");
    ASSERT_NE(mainGun, nullptr);
    EXPECT_EQ(mainGun->m_strDefaultPause, CString(L"1.5"));
    EXPECT_EQ(mainGun->m_strSound, CString(L"Gun.wav"));
    // MachineGun has no picture files, yet it is still part of the count of 2 above. Only
    // MainGun's one file yields a frame.
    EXPECT_EQ(mainGun->m_Animation.GetFrameCount(), 1);
    // Shot names are matched with their case.
    EXPECT_EQ(image.FindCombatAnimationImage(L"maingun"), nullptr);

    // A missing sequence of an installed image is logged, never boxed (it may
    // be read as a game starts), and leaves that animation empty.
    EXPECT_EQ(image.GetDieAnimation().GetFrameCount(), 0);
    EXPECT_TRUE(scope.m_host.Boxes().empty());
    const std::string log = ReadAll(GetErrorLogPath());
    EXPECT_NE(log.find("Could not find file ("), std::string::npos) << log;
    EXPECT_NE(log.find("Tank-Die)"), std::string::npos) << log;
}

TEST(UnitTemplateImage, FileVersionTwoKeepsSoundButNoAnimations) {
    std::string desc = kTankDesc;
    // Both texts are 15 characters long, so the rest of the description is unchanged. If the first
    // line of kTankDesc were reworded, find would return npos and replace would throw.
    desc.replace(desc.find("FileVersion = 1"), 15, "FileVersion = 2");
    UnitImageFolder folder(desc);
    CImageTestScope scope(folder.Data());
    CUnitTemplateImage image;
    ASSERT_TRUE(image.ReadImageDesc(L"Tank"));
    EXPECT_EQ(image.GetSelectSound(), CString(L"TankSelect.wav"));
    EXPECT_TRUE(image.GetIdleAnimationPath().IsEmpty());
    EXPECT_TRUE(image.GetDieAnimationPath().IsEmpty());
    EXPECT_TRUE(image.GetCombatImagePath().IsEmpty());
    EXPECT_EQ(image.GetCombatAnimationImageCount(), 0);
}

// The count is held between 1 and 16, the size of the frame arrays. Zero and negative values
// become 1, and 99999999999, which is too big for a 32-bit integer, must end at 16 and not wrap
// round.
TEST(UnitTemplateImage, NumberOfImagesIsBroughtIntoTheFrameArrays) {
    struct Case {
        const char* value;
        int expected;
    };
    for (const Case& c : {Case{"40", 16}, Case{"17", 16}, Case{"16", 16}, Case{"1", 1}, Case{"0", 1},
                          Case{"-5", 1}, Case{"99999999999", 16}, Case{"8", 8}}) {
        SCOPED_TRACE(c.value);
        // Forty files, Tank-0000.png to Tank-0039.png, are on disk, so stopping at sixteen comes
        // from the limit and not from a missing file.
        UnitImageFolder folder(std::string("ImageBase = Tank\nNumberOfImages = ") + c.value + "\n", 40);
        CImageTestScope scope(folder.Data());
        CUnitTemplateImage image;
        ASSERT_TRUE(image.ReadImageDesc(L"Tank"));
        EXPECT_EQ(image.GetNumberOfImages(), c.expected);
        image.LoadSprites();
        EXPECT_EQ(LoadedFrames(image), c.expected);
        // Never a frame past the sixteenth.
        EXPECT_EQ(CountPathsEndingIn(scope.m_loader.Paths(), L"Tank-0016.png"), 0);
    }
}

// Refusal takes several forms. A bad image name fails at once, and a bad ImageBase fails with a
// log line. A bad animation name or die sound is dropped while the image still loads, and a select
// sound is cut down to its last part.
TEST(UnitTemplateImage, NamesFromRulesFilesNeverBecomePaths) {
    // The image name itself.
    for (const wchar_t* name : {L"../x", L"..", L"a/b", L"a\\b", L"/etc", L"C:x", L""}) {
        UnitImageFolder folder(kTankDesc);
        CImageTestScope scope(folder.Data());
        CUnitTemplateImage image;
        EXPECT_FALSE(image.ReadImageDesc(name));
        EXPECT_FALSE(image.ReadUnit2(name));
        EXPECT_FALSE(CUnitTemplateImage::UnitImageExists(name));
        // The name is turned down before a picture is asked for. It also raises no box, unlike a
        // well-formed name whose description is missing.
        EXPECT_TRUE(scope.m_loader.Paths().empty());
        EXPECT_TRUE(scope.m_host.Boxes().empty());
    }
    // ImageBase in the description.
    for (const char* base : {"../x", "..\\..\\x", "sub/Tank"}) {
        UnitImageFolder folder(std::string("ImageBase = ") + base + "\n");
        CImageTestScope scope(folder.Data());
        CUnitTemplateImage image;
        EXPECT_FALSE(image.ReadImageDesc(L"Tank"));
        // With the base path left empty, the LoadSprites call that follows has nothing to look
        // for, so the loader must still have seen no path.
        EXPECT_TRUE(image.GetImageBasePath().IsEmpty());
        image.LoadSprites();
        EXPECT_TRUE(scope.m_loader.Paths().empty());
        EXPECT_NE(ReadAll(GetErrorLogPath()).find("Cannot open UnitTemplateImage - Tank"), std::string::npos);
    }
    // Sounds and animation names.
    UnitImageFolder folder(
        "FileVersion = 1\nImageBase = Tank\nOnSelectSound = ..\\..\\..\\secret\n"
        "UnitAnimation\n\tIdle = ../../Idle\n\tDie = Die\nUnitSound\n\tDie = ../Boom.wav\n");
    CImageTestScope scope(folder.Data());
    CUnitTemplateImage image;
    ASSERT_TRUE(image.ReadImageDesc(L"Tank"));
    // Everything up to the last backslash is removed, so "..\..\..\secret" becomes "secret".
    EXPECT_EQ(image.GetSelectSound(), CString(L"secret"));
    EXPECT_TRUE(image.GetIdleAnimationPath().IsEmpty());
    // One refused entry does not spoil its neighbour: Idle in the same block was dropped, but Die
    // is kept and placed in the image's folder.
    EXPECT_EQ(image.GetDieAnimationPath(), CString(L"Data\\Images\\Units\\Tank\\Die"));
    EXPECT_TRUE(image.GetDieSound().IsEmpty());
}

TEST(UnitTemplateImage, BareNamesWithUnderscoresAndBracketsLoad) {
    TempDir dir;
    // The folder name and ImageBase differ here. The first becomes the folder part of the base
    // path and the second its last part, and both must pass the name check with their space,
    // brackets and underscores.
    const CString name = L"M1_Abrams (late)";
    const CString folder = dir.Path() + L"/Images/Units/" + name;
    qel::CreateFolder(folder);
    WriteAll(folder + L"/_ImageDesc.unit",
             "FileVersion = 1\nImageBase = M1_Abrams\nOnSelectSound = %Sound%M1_select.wav\n"
             "UnitAnimation\n\tDie = M1_Die\nUnitSound\n\tDie = Boom_1.wav\n"
             "Combat\n\tMain_Gun\n\t\tUnitAnimation = M1_Shot\n\t\tUnitAnimationSound = Gun_1.wav\n");
    for (int i = 0; i < 16; ++i) WriteAll(folder + FormatString(L"/M1_Abrams-00%02d.png", i), "png");
    CImageTestScope scope(dir.Path());
    CUnitTemplateImage image;
    ASSERT_TRUE(image.ReadImageDesc(name));
    EXPECT_TRUE(CUnitTemplateImage::UnitImageExists(name));
    EXPECT_EQ(image.GetImageBasePath(), L"Data\\Images\\Units\\" + name + L"\\M1_Abrams");
    EXPECT_EQ(image.GetSelectSound(), CString(L"M1_select.wav"));
    EXPECT_EQ(image.GetDieSound(), CString(L"Boom_1.wav"));
    ASSERT_NE(image.FindCombatAnimationImage(L"Main_Gun"), nullptr);
    EXPECT_EQ(image.FindCombatAnimationImage(L"Main_Gun")->m_strSound, CString(L"Gun_1.wav"));
    image.LoadSprites();
    EXPECT_EQ(LoadedFrames(image), 16);
}

TEST(UnitTemplateImage, SelectSoundKeepsTheFileNameEitherWay) {
    for (const char* sound : {"%Sound%Click.wav", "Click.wav", "sounds\\Click.wav"}) {
        UnitImageFolder folder(std::string("ImageBase = Tank\nOnSelectSound = ") + sound + "\n");
        CImageTestScope scope(folder.Data());
        CUnitTemplateImage image;
        ASSERT_TRUE(image.ReadImageDesc(L"Tank"));
        EXPECT_EQ(image.GetSelectSound(), CString(L"Click.wav"));

        image.PlaySelectSound();
        // The switch is held outside the image, so it must be turned on again before the next
        // round. The second call has to stay silent, which leaves one recorded sound for two
        // calls.
        qel::SetSoundEffectsOn(false);
        image.PlaySelectSound();
        qel::SetSoundEffectsOn(true);
        EXPECT_EQ(scope.m_host.Sounds(), std::vector<CString>{L"Click.wav"});
    }
}

TEST(UnitTemplateImage, FailuresAreReportedWhereTheUserOrTheLogSeesThem) {
    {  // No description: message 133 with the full path.
        UnitImageFolder folder(kTankDesc);
        CImageTestScope scope(folder.Data());
        CUnitTemplateImage image;
        EXPECT_FALSE(image.ReadImageDesc(L"Jeep"));
        // A failed assertion ends the test here, so the index below is not used on an empty list.
        ASSERT_EQ(scope.m_host.Boxes().size(), 1u);
        // The separators are mixed because the data folder and a slash take the place of the
        // leading Data\, while the rest of the path keeps its backslashes.
        EXPECT_EQ(scope.m_host.Boxes()[0].text,
                  L"Could not open file " + folder.Data() + L"/Images\\Units\\Jeep\\_ImageDesc.unit.");
        EXPECT_EQ(image.GetBitmap(), nullptr);
    }
    {  // Too new for the program: message 134; without a version set nothing is refused.
        UnitImageFolder folder("ApplicationVersionRequired = 3.5\nImageBase = Tank\n");
        CImageTestScope scope(folder.Data());
        CUnitTemplateImage loads;
        EXPECT_TRUE(loads.ReadImageDesc(L"Tank"));
        // Version 3.4.0 is below the required 3.5, so the same description that just loaded is now
        // refused.
        qel::SetApplicationVersion(CVersionNumber(3, 4, 0));
        CUnitTemplateImage refused;
        EXPECT_FALSE(refused.ReadImageDesc(L"Tank"));
        // The scope does not restore the version, so it is cleared by hand. This comes before the
        // next ASSERT, which could leave the test early and make later tests refuse images.
        qel::SetApplicationVersion(CVersionNumber());
        ASSERT_EQ(scope.m_host.Boxes().size(), 1u);
        EXPECT_EQ(scope.m_host.Boxes()[0].text,
                  CString(L"Error: The unit \" Tank \" requires a newer version of the application.  Please update."));
    }
    {  // No first frame: a dated line in Errors.txt, no box.
        UnitImageFolder folder("ImageBase = Tank\n", 0);
        CImageTestScope scope(folder.Data());
        CUnitTemplateImage image;
        EXPECT_FALSE(image.ReadImageDesc(L"Tank"));
        EXPECT_TRUE(scope.m_host.Boxes().empty());
        const std::string log = ReadAll(GetErrorLogPath());
        EXPECT_NE(log.find(": Cannot open UnitTemplateImage - Tank\r\n"), std::string::npos) << log;
        // A date that begins with a four-digit year has its first slash at index 4.
        EXPECT_EQ(log[4], '/');  // dated
    }
    {  // A frame file that cannot be read, the picture's one too: logged, no box.
        UnitImageFolder folder("ImageBase = Tank\n");
        CImageTestScope scope(folder.Data());
        // The fake loader keys broken files by bare name, so no folder is given here.
        scope.m_loader.SetBroken(L"Tank-0003.png");
        scope.m_loader.SetBroken(L"Tank-0010.png");
        CUnitTemplateImage image;
        // Reading still succeeds although the picture's own file is broken, because without a
        // DefaultRotation line the picture also comes from frame 10. Only the first frame being
        // absent makes the description fail.
        ASSERT_TRUE(image.ReadImageDesc(L"Tank"));
        image.LoadSprites();
        // Sixteen frames less the two broken ones; a bad frame does not stop those after it.
        EXPECT_EQ(LoadedFrames(image), 14);
        const std::string log = ReadAll(GetErrorLogPath());
        // The two messages differ in wording and capitals. Frame 3 is read only as a sprite, while
        // frame 10 also serves as the picture, and both texts are matched exactly.
        EXPECT_NE(log.find("Error loading file Data\\Images\\Units\\Tank\\Tank-0003.png"), std::string::npos);
        EXPECT_NE(log.find("Error Loading File: Data\\Images\\Units\\Tank\\Tank-0010.png"), std::string::npos);
        EXPECT_TRUE(scope.m_host.Boxes().empty());
        EXPECT_FALSE(qel::ArePictureErrorBoxesQuiet()) << "boxes speak again after the load";
    }
}

TEST(UnitTemplateImage, RotationAndBitmapFrameFormats) {
    {
        UnitImageFolder folder("ImageBase = Tank\nNumberOfImages = 16\nImageCenterX = 5\n", 16, L"Tank-r");
        CImageTestScope scope(folder.Data());
        CUnitTemplateImage image;
        ASSERT_TRUE(image.ReadImageDesc(L"Tank"));
        EXPECT_EQ(CountPathsEndingIn(scope.m_loader.Paths(), L"Tank-r10.png"), 1);
        image.LoadSprites();
        EXPECT_EQ(LoadedFrames(image), 16);
        // The given ImageCenterX replaces the usual half width, which would have been 4.
        EXPECT_EQ(image.GetFrameSprite(0)->GetAnchorX(), 5);
        EXPECT_EQ(image.GetImageCenterX(), 5);
    }
    {
        // Bitmap pairs are not a first frame for the description, but the
        // frame loader takes them when the image is otherwise set up.
        UnitImageFolder folder("ImageBase = Tank\nNumberOfImages = 1\n", 0);
        // ReadImageDesc needs this file as its first frame. Without it the description would be
        // refused before LoadFrames could be tried on the bitmaps.
        folder.Add(L"Tank-r00.png");
        folder.Add(L"Sub-0000-Black.bmp");
        folder.Add(L"Sub-0000-Mask.bmp");
        CImageTestScope scope(folder.Data());
        CUnitTemplateImage image;
        ASSERT_TRUE(image.ReadImageDesc(L"Tank"));
        image.LoadFrames(L"Data\\Images\\Units\\Tank\\Sub");
        EXPECT_EQ(LoadedFrames(image), 1);
        // Index 3 is the alpha of the first pixel. The fake loader gives red equal to x, so the
        // mask has red 0 in column 0.
        EXPECT_EQ(image.GetFrameSprite(0)->GetPixels()[3], 0);  // alpha from the mask's red (x = 0)
    }
}

TEST(UnitTemplateImage, PictureFromFrameBlendsOverGrey) {
    CUnitTemplateImage image;
    // Opaque red, a half-transparent colour, then a transparent pixel; the
    // image takes the frame through a one-frame ".unit2" record.
    CUnitImageFrame frame;
    frame.SetPixels(3, 1, {255, 0, 0, 255, 100, 50, 0, 128, 9, 9, 9, 0});
    CByteStream s;
    frame.WriteTo(s);
    // Build a one-frame .unit2 stream around it.
    CByteStream u;
    u.WriteInt32(1);
    u.WriteStringA("stamp");
    for (int i = 0; i < 4; ++i) u.WriteUnicodeString(L"");
    u.WriteInt32(0);
    // The first two numbers are the default rotation and the frame count. A count of 1 means that
    // exactly one frame record must follow.
    for (int v : {0, 1, 999, 999}) u.WriteInt32(v);
    // The frame record goes in with no length before it, so the reader must find its end from the
    // record's own contents.
    u.WriteRaw(s.GetData(), s.GetLength());
    u.WriteBool(false);
    u.WriteInt32(222222);
    u.WriteBool(false);
    u.WriteInt32(0);
    // Writing leaves the position at the end, so the stream must be rewound before it is read.
    u.SetPosition(0);
    ASSERT_TRUE(image.ReadUnit2Stream(u));
    CUnitPicture& p = image.GetPicture();
    ASSERT_EQ(p.GetWidth(), 2);  // the transparent column is cropped away
    EXPECT_EQ(p.GetPixel(0, 0), RGBColour(255, 0, 0));
    // Each channel is mixed with a grey of 200 by alpha 128, and the division drops the remainder:
    // red is 38200 / 255 = 149, green 31800 / 255 = 124 and blue 25400 / 255 = 99.
    EXPECT_EQ(p.GetPixel(1, 0), RGBColour((100 * 128 + 200 * 127) / 255, (50 * 128 + 200 * 127) / 255,
                                          (200 * 127) / 255));
}

TEST(UnitTemplateImage, FrameRecordBytes) {
    // 2 x 2, only the top-left pixel visible; anchor (1, 1).
    CUnitImageFrame frame;
    // Rows are stored from the bottom up, so the third pixel in the list, row 1 and column 0, is
    // the top-left one.
    frame.SetPixels(2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0});
    frame.SetAnchorX(1);
    frame.SetAnchorY(1);
    CByteStream s;
    frame.WriteTo(s);
    // The sizes are 16-bit values with the low byte first, so 2 x 2 reads 02 00 02 00. The crop
    // width lies at bytes 13 and 14, which the damaged copy below changes. Only the visible pixel
    // is kept, as the last four bytes.
    EXPECT_EQ(qel::test::Hex(s.GetData(), s.GetLength()),
              "01 02 00 02 00 01 00 01 00 00 00 00 00 01 00 01 00 00 00 FF 00 00 FF");

    // A crop larger than any frame is damage, not a picture to allocate.
    CByteStream big = s;
    // Low byte 1 and high byte 1 make 1 + 256 = 257, one more than the widest frame that a later
    // test expects to be accepted.
    big.GetData()[13] = 0x01;  // crop width 257
    big.GetData()[14] = 0x01;
    big.SetPosition(0);
    CUnitImageFrame refused;
    EXPECT_FALSE(refused.ReadFrom(big));
    EXPECT_FALSE(refused.HasPixels());

    // A visible pixel away from both edges moves the crop offset.
    CUnitImageFrame inner;
    std::vector<uint8_t> px(3 * 3 * 4, 0);
    // The offset is (1 * 3 + 1) * 4 + 3 = 19, the alpha byte. Alpha alone makes a pixel visible,
    // so the colour can stay black.
    px[(1 * 3 + 1) * 4 + 3] = 200;  // centre pixel
    inner.SetPixels(3, 3, px);
    CByteStream t;
    inner.WriteTo(t);
    t.SetPosition(0);
    CUnitImageFrame back;
    ASSERT_TRUE(back.ReadFrom(t));
    EXPECT_EQ(back.GetImageWidth(), 1);
    EXPECT_EQ(back.GetDrawOffsetX(), 1);
    EXPECT_EQ(back.GetDrawOffsetY(), 1);
    EXPECT_EQ(back.PixelAt(0, 0)[3], 200);
}

// The visible pixels of a frame by their place in the full picture (crop
// offset added), rows counted from the top.
std::map<std::pair<int, int>, std::vector<uint8_t>> PlacedPixels(const CUnitImageFrame& frame) {
    // Buffer rows run from the bottom up but the vertical crop offset counts from the top, so each
    // row is flipped inside the crop before the offset is added. A lone centre pixel of a 3 x 3
    // frame has a 1 x 1 crop and offset 1, giving 1 - 1 - 0 + 1 = 1. Transparent pixels are left
    // out, so frames cropped differently can still compare equal.
    std::map<std::pair<int, int>, std::vector<uint8_t>> placed;
    const int w = frame.GetImageWidth(), h = frame.GetImageHeight();
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = frame.PixelAt(x, row);
            if (p[3] != 0)
                placed[{x + frame.GetDrawOffsetX(), h - 1 - row + frame.GetDrawOffsetY()}] =
                    std::vector<uint8_t>(p, p + 4);
        }
    return placed;
}

TEST(UnitTemplateImage, FrameRecordsKeepEveryVisiblePixelInPlace) {
    struct Dot {
        int x, yFromTop;
    };
    struct Case {
        const char* what;
        int width, height;
        std::vector<Dot> dots;
    };
    // The cases vary which edges the visible pixels touch and where each row begins. Columns 150
    // and 255 do not fit a signed byte, so a row position held too narrowly would misplace those
    // dots.
    const Case cases[] = {
        {"away from every edge", 3, 3, {{1, 1}}},
        {"on the top row, left columns empty", 4, 2, {{2, 0}, {3, 1}}},
        {"on the left column, top rows empty", 4, 3, {{0, 2}, {1, 1}}},
        {"a row starting at column 150", 200, 2, {{0, 0}, {150, 1}, {199, 1}}},
        {"reaching column 255 from column 10", 256, 1, {{10, 0}, {255, 0}}},
        {"256 pixels wide and tall", 256, 256, {{0, 0}, {255, 255}, {255, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> px(static_cast<size_t>(c.width) * c.height * 4, 0);
        uint8_t shade = 1;
        for (const Dot& d : c.dots) {
            // Turns the row counted from the top into the bottom-up row of the buffer: with height
            // 2, a dot at 0 from the top goes into row 1.
            uint8_t* p = &px[(static_cast<size_t>(c.height - 1 - d.yFromTop) * c.width + d.x) * 4];
            // Each dot gets its own red value, so two dots that changed places would be noticed.
            p[0] = shade++;
            p[3] = 255;
        }
        CUnitImageFrame frame;
        frame.SetPixels(c.width, c.height, px);
        // Written, read, and written and read once more (an editor saving a read image).
        CUnitImageFrame once, twice;
        CByteStream s;
        frame.WriteTo(s);
        s.SetPosition(0);
        ASSERT_TRUE(once.ReadFrom(s));
        // The reader must stop exactly where the writer did. Frame records follow other fields in
        // a ".unit2" stream, so one byte too many or too few would shift all that comes after.
        EXPECT_EQ(s.GetRemaining(), 0);
        CByteStream t;
        once.WriteTo(t);
        t.SetPosition(0);
        ASSERT_TRUE(twice.ReadFrom(t));
        EXPECT_EQ(t.GetRemaining(), 0);
        EXPECT_EQ(PlacedPixels(once), PlacedPixels(frame));
        EXPECT_EQ(PlacedPixels(twice), PlacedPixels(frame));
    }
}

TEST(UnitTemplateImage, Unit2RoundTripAndRefusals) {
    std::string desc = kTankDesc;
    // These lines have no tab, so they return to the top level after the nested Combat block.
    desc += "ImageCenterX = 3\nImageCenterY = 2\n";
    UnitImageFolder folder(desc);
    for (int r = 0; r < 16; ++r) folder.Add(FormatString(L"Tank-Fight-r%02d.png", r));
    folder.Add(L"Tank-Shot-r00-f0000.png");
    folder.Add(L"Tank-Shot-r00-f0001.png");
    CImageTestScope scope(folder.Data());
    CUnitTemplateImage image;
    ASSERT_TRUE(image.ReadImageDesc(L"Tank"));
    // Naming one file of the sequence brings in the whole of it, here f0000 and f0001.
    image.SetMovementAnimationFromFile(L"Data\\Images\\Units\\Tank\\Tank-Shot-r00-f0000.png");
    ASSERT_EQ(image.GetMovementAnimation().GetFrameCount(), 2);
    // The suffix must exist before the file name is made, because MakeFileName puts it between the
    // cleaned name and ".unit2".
    image.NewFileSuffix();
    image.MakeFileName();
    ASSERT_TRUE(image.WriteUnit2(image.GetFileName()));
    // Existence is answered for both kinds of name: a written ".unit2" file and a folder with a
    // description.
    EXPECT_TRUE(CUnitTemplateImage::UnitImageExists(image.GetFileName()));
    EXPECT_TRUE(CUnitTemplateImage::UnitImageExists(L"Tank"));
    EXPECT_FALSE(CUnitTemplateImage::UnitImageExists(L"Jeep"));

    CUnitTemplateImage back;
    ASSERT_TRUE(back.ReadUnit2(image.GetFileName()));
    EXPECT_TRUE(back.IsNewFormat());
    // The record carries the frames themselves, so no LoadSprites call is needed after reading it.
    EXPECT_TRUE(back.AreSpritesLoaded());
    EXPECT_EQ(back.GetName(), CString(L"Tank"));
    EXPECT_EQ(back.GetFileSuffix(), image.GetFileSuffix());
    EXPECT_EQ(back.GetSelectSound(), CString(L"TankSelect.wav"));
    EXPECT_EQ(back.GetNumberOfImages(), 16);
    // The original path is not written. An image read back shows "x" for a movement animation or
    // combat picture that is present, so this text cannot be used to find files.
    EXPECT_EQ(back.GetMovementAnimationPath(), CString(L"x"));
    EXPECT_EQ(back.GetCombatImagePath(), CString(L"x"));
    EXPECT_EQ(back.GetMovementAnimation().GetFrameCount(), 2);
    ASSERT_EQ(back.GetCombatAnimationImageCount(), 2);
    EXPECT_EQ(back.FindCombatAnimationImage(L"MachineGun")->m_strName, CString(L"MachineGun"));
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(back.GetFrameSprite(r)->GetPixels(), image.GetFrameSprite(r)->GetPixels());
        EXPECT_EQ(back.GetFrameSprite(r)->GetAnchorX(), 3);
        EXPECT_EQ(back.GetCombatFrameSprite(r)->GetAnchorY(), 2);
    }
    EXPECT_EQ(back.GetPicture().GetWidth(), 8);  // built from frame 10

    // Written again, the bytes after the time stamp are the same.
    CByteStream a, b;
    image.WriteUnit2Stream(a);
    back.WriteUnit2Stream(b);
    // Drops the leading 32-bit number and the time stamp. The search for the stamp's closing zero
    // starts at byte 4, since the number 1 before it contains zero bytes of its own.
    auto tail = [](const CByteStream& s) {
        std::string bytes(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
        return bytes.substr(bytes.find('\0', 4) + 1);
    };
    // back's movement path is "x" and its suffix the same: only the stamp differs.
    EXPECT_EQ(tail(a), tail(b));

    // Frame count 40 (or 0) in the file: refused, image left empty.
    std::string bytes(reinterpret_cast<const char*>(a.GetData()), a.GetLength());
    // Looks for the default rotation 10 followed by the frame count 16, each as four bytes with
    // the low byte first. The length 8 must be given because the text holds zero bytes and would
    // otherwise end after the first character.
    const size_t counts = bytes.find(std::string("\x0A\0\0\0\x10\0\0\0", 8));
    ASSERT_NE(counts, std::string::npos);
    for (char bad : {'\x28', '\x00', '\x11'}) {
        std::string damaged = bytes;
        // Four bytes past the rotation is the low byte of the count, so the values tried are 40, 0
        // and 17, all outside 1 to 16.
        damaged[counts + 4] = bad;
        CByteStream in;
        in.WriteRaw(damaged.data(), static_cast<int>(damaged.size()));
        in.SetPosition(0);
        CUnitTemplateImage refused;
        EXPECT_FALSE(refused.ReadUnit2Stream(in));
        EXPECT_EQ(refused.GetBitmap(), nullptr);
        EXPECT_EQ(LoadedFrames(refused), 0);
    }
    // Every cut of the file fails cleanly.
    for (size_t n = 0; n < bytes.size(); n += 7) {
        CByteStream in;
        in.WriteRaw(bytes.data(), static_cast<int>(n));
        in.SetPosition(0);
        CUnitTemplateImage cut;
        EXPECT_FALSE(cut.ReadUnit2Stream(in)) << n;
    }
}

// Spaces, brackets and letters outside ASCII are dropped from the name. If nothing is left, "Unit"
// is used, and a long name is cut to its first 41 characters before the suffix is added.
TEST(UnitTemplateImage, EditorFileNames) {
    struct Case {
        const wchar_t* name;
        const wchar_t* expected;
    };
    for (const Case& c : {Case{L"M1 Abrams (Heavy)", L"M1AbramsHeavy-12345678.unit2"},
                          Case{L"Überpanzer é", L"berpanzer-12345678.unit2"}, Case{L"( )", L"Unit-12345678.unit2"},
                          Case{L"", L"Unit-12345678.unit2"},
                          Case{L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
                               L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO-12345678.unit2"}}) {
        CUnitTemplateImage image;
        image.SetName(c.name);
        // Set the suffix through a .unit2 record to keep it fixed.
        CByteStream s;
        s.WriteInt32(1);
        s.WriteStringA("");
        s.WriteUnicodeString(L"");
        // The name is repeated in the record because reading it replaces the one set above.
        s.WriteUnicodeString(c.name);
        s.WriteUnicodeString(L"12345678");
        s.WriteUnicodeString(L"");
        s.WriteInt32(0);
        for (int v : {0, 1, 0, 0}) s.WriteInt32(v);
        // A frame with no pixels is still a valid record, so an image with an empty picture can be
        // read.
        CUnitImageFrame().WriteTo(s);
        s.WriteBool(false);
        s.WriteInt32(222222);
        s.WriteBool(false);
        s.WriteInt32(0);
        s.SetPosition(0);
        ASSERT_TRUE(image.ReadUnit2Stream(s));
        image.MakeFileName();
        EXPECT_EQ(image.GetFileName(), CString(c.expected));
    }
    qel::SRand(5);
    CUnitTemplateImage image;
    image.NewFileSuffix();
    ASSERT_EQ(image.GetFileSuffix().GetLength(), 8);
    // SpanIncluding returns the leading run of digits, so equality with the whole text means that
    // all eight characters are digits.
    EXPECT_EQ(image.GetFileSuffix().SpanIncluding(L"0123456789"), image.GetFileSuffix());
}

TEST(UnitTemplateImage, EditorFramesFromFiles) {
    UnitImageFolder folder("ImageBase = Tank\n");
    CImageTestScope scope(folder.Data());
    CUnitTemplateImage image;
    const CString base = folder.Folder() + L"/Tank-00";
    // Tank-0017.png lies past the last frame number, 15, and must be ignored before the loader is
    // asked.
    image.SetFramesFromFile(base + L"17.png", false);  // not a frame name: nothing
    EXPECT_TRUE(scope.m_loader.Paths().empty());
    // Any one of the sixteen names stands for the set, so choosing frame 5 loads frames 0 to 15.
    image.SetFramesFromFile(base + L"05.png", false);
    EXPECT_EQ(image.GetNumberOfImages(), 16);
    EXPECT_EQ(LoadedFrames(image), 16);
    EXPECT_EQ(image.GetFrameSprite(3)->GetAnchorX(), 4);
    // With true only a single frame is wanted, and the earlier count of 16 must drop to 1.
    image.SetFramesFromFile(base + L"02.png", true);
    EXPECT_EQ(image.GetNumberOfImages(), 1);
}

TEST(UnitTemplateImage, EveryImageOfTheDefaultDataLoads) {
    const CString data = qel::test::RepoDataFolder();
    const std::vector<CString> names = qel::ListFolder(data + L"/Images/Units", L"*", true);
    // An empty or wrongly located folder would let the loop below pass without checking anything.
    ASSERT_GE(names.size(), 10u);
    // No UnitImageFolder is made here to clear the log, and the last check needs it to start
    // empty.
    qel::DeleteFile(GetErrorLogPath());
    CImageTestScope scope(data);
    for (const CString& name : names) {
        if (!qel::IsDirectory(data + L"/Images/Units/" + name)) continue;
        SCOPED_TRACE(qel::WideToUtf8(name));
        EXPECT_TRUE(CUnitTemplateImage::UnitImageExists(name));
        CUnitTemplateImage image;
        ASSERT_TRUE(image.ReadImageDesc(name));
        EXPECT_FALSE(image.GetPicture().IsEmpty());
        image.LoadSprites();
        EXPECT_EQ(LoadedFrames(image), image.GetNumberOfImages());
        EXPECT_TRUE(image.GetNumberOfImages() == 1 || image.GetNumberOfImages() == 16);
    }
    EXPECT_TRUE(scope.m_host.Boxes().empty());
    // An empty log means that no picture or animation named by the default data was reported
    // missing. The loader is the fake one, so this shows that the files exist, not that they can
    // be decoded.
    EXPECT_EQ(ReadAll(GetErrorLogPath()), "");
}

// A ".unit2" file laid out by hand from the format (the fuzzing seed, after
// its one-byte selector): the reader finds every field where the format puts it.
TEST(UnitTemplateImage, HandMadeUnit2File) {
    const std::string seed = ReadAll(CString(QEL_TEST_FIXTURES "/../../fuzz/seeds/images/unit2"));
    ASSERT_GT(seed.size(), 1u);
    CByteStream in;
    // The length is passed along because the data may hold zero bytes, and the assertion above
    // ensures that at least one byte follows the selector.
    in.WriteRaw(seed.data() + 1, static_cast<int>(seed.size() - 1));
    in.SetPosition(0);
    CUnitTemplateImage image;
    ASSERT_TRUE(image.ReadUnit2Stream(in));
    EXPECT_EQ(image.GetFileName(), CString(L"Tank-1.unit2"));
    EXPECT_EQ(image.GetName(), CString(L"Tank"));
    EXPECT_EQ(image.GetFileSuffix(), CString(L"12345678"));
    EXPECT_EQ(image.GetSelectSound(), CString(L"click.wav"));
    EXPECT_EQ(image.GetNumberOfImages(), 1);
    EXPECT_EQ(image.GetDefaultRotation(), 0);
    EXPECT_EQ(image.GetFrameSprite(0)->GetImageWidth(), 1);
    EXPECT_EQ(image.GetFrameSprite(0)->GetAnchorX(), 999);  // the centre handed to every frame
    EXPECT_EQ(image.GetPicture().GetPixel(0, 0), RGBColour(255, 0, 0));
    EXPECT_EQ(image.GetMovementAnimationPath(), CString(L"x"));
    EXPECT_EQ(image.GetMovementAnimation().GetName(), CString(L"Shot"));
    EXPECT_EQ(image.GetMovementAnimation().GetFrameCount(), 1);
    EXPECT_EQ(image.GetCombatImagePath(), CString(L"x"));
    EXPECT_TRUE(image.GetCombatFrameSprite(0)->HasPixels());
    ASSERT_EQ(image.GetCombatAnimationImageCount(), 1);
    const CUnitTemplateCombatAnimationImage* gun = image.FindCombatAnimationImage(L"Gun");
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->m_strDefaultPause, CString(L"1.5"));
    // Unlike the movement path, which comes back as "x", a shot animation keeps the path text
    // stored in the file.
    EXPECT_EQ(gun->m_strAnimationPath, CString(L"Shot"));
    EXPECT_EQ(gun->m_strSound, CString(L"Gun.wav"));
    EXPECT_EQ(in.GetRemaining(), 0);
}

TEST(UnitImageLibrary, OneImagePerNameSharedAndKept) {
    UnitImageFolder folder("ImageBase = Tank\n");
    CImageTestScope scope(folder.Data());
    CUnitImageLibrary library;
    CUnitTemplateImage* tank = library.LoadUnitImage(L"Tank");
    // The same pointer must come back, so all users of a name share one image.
    EXPECT_EQ(library.LoadUnitImage(L"Tank"), tank);
    EXPECT_EQ(tank->GetPicture().GetWidth(), 8);
    // A missing image is kept too, so it is not read (and reported) again.
    CUnitTemplateImage* jeep = library.LoadUnitImage(L"Jeep.unit2");
    EXPECT_EQ(library.LoadUnitImage(L"Jeep.unit2"), jeep);
    // A failed load still gives an object, not null, and callers tell it apart by its missing
    // bitmap.
    EXPECT_EQ(jeep->GetBitmap(), nullptr);
    // Four loads of two names leave two entries, the missing one included.
    EXPECT_EQ(library.GetCount(), 2);
    // Names are matched with their case, so "tank" does not find the entry for "Tank".
    EXPECT_EQ(library.FindUnitImage(L"tank"), nullptr);
}
