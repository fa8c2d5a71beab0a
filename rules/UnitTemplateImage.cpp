/*
 * Loads, holds, edits and saves the pictures, frames, animations and sound names that show a unit
 * on screen. Content comes either from a text description in the image's own folder, which names
 * PNG files, or from one ".unit2" file that carries the pixels itself. The first way reads names
 * and the list picture at once and leaves frames and animations to LoadSprites; the second fills
 * everything in one pass and sets both loaded flags, so the lazy loaders then do nothing. Names
 * taken from files are checked before they become part of a path. WriteUnit2Stream and
 * ReadUnit2Stream must keep the same field order.
 */
#include "rules/UnitTemplateImage.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "core/AppEnvironment.h"
#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFileName.h"
#include "core/LanguageTable.h"
#include "core/StringData.h"
#include "core/VersionNumber.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Number.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "rules/UnitImageEnvironment.h"

namespace {

// Both folders are relative to the program folder, so a path built from them goes through
// ResolveProgramPath before this code opens or tests it.
const wchar_t kUnitsFolder[] = L"Data\\Images\\Units\\";
const wchar_t kSoundFolder[] = L"Data\\Sound\\";
constexpr int32_t kUnit2Marker = 222222;
// Largest ".unit2" file read: far above any real image, small enough to hold.
constexpr unsigned kMaxUnit2Bytes = 64u * 1024u * 1024u;
// Fewest bytes a shot animation record takes (version, four empty texts,
// the animation's fixed fields).
constexpr int kMinCombatAnimationBytes = 4 + 4 * 2 + 31;

bool Exists(const CString& programPath) { return qel::FileExists(qel::ResolveProgramPath(programPath)); }

CString UserUnitPath(const CString& name) { return qel::JoinPath(CUnitTemplateImage::GetUserUnitsFolder(), name); }

// Where long has 64 bits, a huge number in a file is held at the int limits instead of wrapping:
// 5000000000 becomes 2147483647.
int ToInt32(long v) { return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX)); }

CString Wide(const std::string& text) { return CString(qel::AnsiToWide(text)); }

// Rules files may name only bare file names: no folder separators, no drive,
// not "." or "..". Underscores, brackets and the like stay allowed: image and
// sound names of shared unit sets use them.
bool IsSafeName(const CString& name) { return IsPlainFileName(name); }

// "2024-Mar13-090507pm": the C locale's month names, 12-hour clock.
std::string MakeUnit2TimeStamp() {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const qel::SystemTime t = qel::GetLocalSystemTime();
    // The clamp keeps the month index inside the table of twelve names whatever the clock reports.
    const int month = std::clamp(t.month, 1, 12);
    // Hours 0 and 12 both leave 0 and are shown as 12; hour 21 leaves 9 and gets "pm" below.
    int hour12 = t.hour % 12;
    if (hour12 == 0) hour12 = 12;
    return FormatStringA("%04d-%s%02d-%02d%02d%02d%s", t.year, kMonths[month - 1], t.day, hour12, t.minute, t.second,
                         t.hour < 12 ? "am" : "pm");
}

// The two frame-name endings the editor accepts: "NN.png" for NN in 00..15,
// giving the path without them.
bool SplitNumberedFrameName(const CString& path, CString& rest) {
    if (path.GetLength() < 6) return false;
    // The tail is compared with each of the sixteen endings: "tank07.png" matches at i = 7 and
    // leaves "tank", while "tank16.png" matches none and leaves rest untouched.
    const CString tail = path.Right(6);
    for (int i = 0; i < 16; ++i) {
        if (tail == FormatString(L"%02d.png", i)) {
            rest = path.Left(path.GetLength() - 6);
            return true;
        }
    }
    return false;
}

// "-rNN-fNNNN.png" at the end of the path: a frame of an animation sequence.
bool SplitSequenceFrameName(const CString& path, CString& base) {
    if (path.GetLength() < 14) return false;
    // The ending has a fixed length of 14, as in "-r03-f0012.png", so its parts sit at fixed
    // places: '-' at 0, 'r' at 1, '-' at 4 and 'f' at 5. The digits between them are not compared.
    const CString tail = path.Right(14);
    if (!CBCString::EndsWith(tail, L".png") || tail[0] != L'-' || tail[1] != L'r' || tail[4] != L'-' ||
        tail[5] != L'f')
        return false;
    base = path.Left(path.GetLength() - 14);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// CUnitTemplateCombatAnimationImage

void CUnitTemplateCombatAnimationImage::Load(const CString& base, int x, int y) {
    // Name, file base and centre are set before the sequence is loaded. The base is a separate
    // argument because m_strAnimationPath may hold a mere keyword, as in
    // AddCombatAnimationFromFile; here an empty path means that there is no sequence to load.
    m_Animation.SetName(m_strAnimationPath);
    m_Animation.SetFileBase(base);
    m_Animation.SetImageCenterX(x);
    m_Animation.SetImageCenterY(y);
    if (!m_strAnimationPath.IsEmpty()) m_Animation.LoadPNGSequence();
    if (!m_strSound.IsEmpty()) m_Animation.SetSoundName(kSoundFolder + m_strSound);
}

// Read takes these fields back in the same order, so a field added here must be added there at the
// same place.
void CUnitTemplateCombatAnimationImage::Write(CByteStream& stream) const {
    stream.WriteInt32(1);
    stream.WriteUnicodeString(m_strName);
    stream.WriteUnicodeString(m_strDefaultPause);
    stream.WriteUnicodeString(m_strAnimationPath);
    stream.WriteUnicodeString(m_strSound);
    m_Animation.Write(stream);
}

bool CUnitTemplateCombatAnimationImage::Read(CByteStream& stream) {
    stream.GetInt32();  // version, not tested
    m_strName = stream.GetUnicodeString();
    m_strDefaultPause = stream.GetUnicodeString();
    m_strAnimationPath = stream.GetUnicodeString();
    m_strSound = stream.GetUnicodeString();
    // A sound goes into a path under the sound folder later: bare names only.
    if (!IsSafeName(m_strSound)) m_strSound.Empty();
    // A record cut short counts as failed even when the animation itself reports success, and
    // ReadUnit2Stream then drops the whole image.
    return m_Animation.Read(stream) && !stream.HasOverrun();
}

// ---------------------------------------------------------------------------
// CUnitTemplateImage: construction

CUnitTemplateImage::CUnitTemplateImage() = default;
CUnitTemplateImage::~CUnitTemplateImage() = default;

// Returns the content to its starting values but keeps the name and file name, so an image that
// failed to load can still be told by its name. The cleared loaded flags let the lazy loaders run
// again.
void CUnitTemplateImage::ResetContent() {
    const CString name = m_strName, fileName = m_strFileName;
    m_bNewFormat = false;
    m_strFileSuffix.Empty();
    m_strImageBasePath.Empty();
    m_strExtraText.Empty();
    m_bSpritesLoaded = m_bPictureLoaded = false;
    m_iDefaultRotation = 10;
    m_fFrequencyOfAnimation = 0.0f;
    m_strIdleAnimationPath.Empty();
    m_strIdleSound.Empty();
    m_IdleAnimation.Clear();
    m_strMovementAnimationPath.Empty();
    m_MovementAnimation.Clear();
    m_strDieAnimationPath.Empty();
    m_strDieSound.Empty();
    m_DieAnimation.Clear();
    m_strCombatImagePath.Empty();
    for (CUnitImageFrame& frame : m_CombatFrames) frame = CUnitImageFrame();
    m_CombatAnimationImages.clear();
    m_strSelectSound.Empty();
    m_Picture.Clear();
    for (CUnitImageFrame& frame : m_Frames) frame = CUnitImageFrame();
    // These are the values used when a description leaves the count and the centre out; kNoCenter
    // means that no centre has been given yet.
    m_iNumberOfImages = kMaxImages;
    m_iImageCenterX = m_iImageCenterY = kNoCenter;
    m_strName = name;
    m_strFileName = fileName;
}

// The folder follows m_strName, so the name must be set and checked before any path is built from
// it.
CString CUnitTemplateImage::GetImageFolder() const { return kUnitsFolder + m_strName + L"\\"; }

// ---------------------------------------------------------------------------
// Described images

bool CUnitTemplateImage::ReadImageDesc(const CString& name) {
    // The names are set first because ResetContent keeps them on both failure paths below. After a
    // successful load, ReadImageDescData does the parsing.
    m_strName = name;
    m_strFileName = name;
    if (!IsSafeName(name)) {
        // The name comes from a rules file; it never becomes a path.
        ResetContent();
        LogFileError(FormatString(L"Cannot open UnitTemplateImage - %s", name));
        return false;
    }
    const CString path = qel::ResolveProgramPath(kUnitsFolder + name + L"\\_ImageDesc.unit");
    CStringData desc;
    if (!desc.LoadFile(path)) {
        ResetContent();
        ReportPictureError(FormatString(GetLanguageText(133, L"Could not open file %s."), path));
        return false;
    }
    return ReadImageDescData(name, desc);
}

bool CUnitTemplateImage::ReadImageDescData(const CString& name, const CStringData& desc) {
    m_strName = name;
    m_strFileName = name;
    m_strSelectSound.Empty();
    m_strIdleAnimationPath.Empty();
    m_strMovementAnimationPath.Empty();
    m_strDieAnimationPath.Empty();
    m_strIdleSound.Empty();
    m_strDieSound.Empty();
    m_fFrequencyOfAnimation = 0.0f;
    m_IdleAnimation.Clear();
    m_MovementAnimation.Clear();
    m_DieAnimation.Clear();
    m_CombatAnimationImages.clear();
    if (!IsSafeName(name)) {
        LogFileError(FormatString(L"Cannot open UnitTemplateImage - %s", name));
        return false;
    }

    // Version 1 is the one whose Idle, Movement, Die and Combat sections are read below; with any
    // other number the image gets just its frames, picture and select sound.
    const int fileVersion = ToInt32(qel::Atol(desc.GetValue("FileVersion")));

    CVersionNumber required;
    required.Parse(Wide(desc.GetValue("ApplicationVersionRequired")));
    const CVersionNumber own = qel::GetApplicationVersion();
    // An own version with a negative major number skips this test, so the requirement is enforced
    // only when the application's version has a major number of 0 or more.
    if (own.m_iMajor >= 0 && own.IsLessThan(required)) {
        ReportPictureError(FormatString(GetLanguageText(134, L"Error: The unit \" %s \" requires a newer version of "
                                                             L"the application.  Please update."),
                                        name));
        return false;
    }

    // The defaults go in first, and a key that is missing or empty leaves its default in place.
    m_iNumberOfImages = kMaxImages;
    m_iImageCenterX = m_iImageCenterY = kNoCenter;
    m_iDefaultRotation = 10;
    const std::string centerX = desc.GetValue("ImageCenterX");
    if (!centerX.empty()) m_iImageCenterX = ToInt32(qel::Atol(centerX));
    const std::string centerY = desc.GetValue("ImageCenterY");
    if (!centerY.empty()) m_iImageCenterY = ToInt32(qel::Atol(centerY));
    const std::string count = desc.GetValue("NumberOfImages");
    // The frame arrays hold 16: any other count is brought into 1..16.
    if (!count.empty()) m_iNumberOfImages = std::clamp(ToInt32(qel::Atol(count)), 1, kMaxImages);

    const CString imageBase = Wide(desc.GetValue("ImageBase"));
    if (!IsSafeName(imageBase)) {
        m_strImageBasePath.Empty();
        LogFileError(FormatString(L"Cannot open UnitTemplateImage - %s", name));
        return false;
    }
    m_strImageBasePath = GetImageFolder() + imageBase;
    // The first frame must exist in one of the two PNG naming styles, such as "tank-0000.png" or
    // "tank-r00.png"; otherwise the image is refused before any section is read.
    if (!Exists(m_strImageBasePath + L"-0000.png") && !Exists(m_strImageBasePath + L"-r00.png")) {
        LogFileError(FormatString(L"Cannot open UnitTemplateImage - %s", name));
        return false;
    }

    const std::string rotation = desc.GetValue("DefaultRotation");
    // The value is stored as written, without a range check. Code that uses it as a frame index
    // has to test it, as GetFrameSprite and BuildPictureFromFrame do.
    if (!rotation.empty()) m_iDefaultRotation = ToInt32(qel::Atol(rotation));

    CString selectSound = Wide(desc.GetValue("OnSelectSound"));
    if (!selectSound.IsEmpty()) {
        // Both branches build a path, but SetSelectSound reduces it to the file name, so the
        // folder part does not survive.
        if (selectSound.Find(L"%Sound%") >= 0)
            selectSound.Replace(L"%Sound%", L"\\Data\\Sound\\");
        else
            selectSound = GetImageFolder() + selectSound;
        SetSelectSound(selectSound);
    }

    if (fileVersion == 1) {
        // Each value names a file base inside the image's folder.
        auto inFolder = [this](const std::string& value, CString& path) {
            const CString file = Wide(value);
            // On a refused name the target path is not touched, and the result tells the caller to
            // leave out the values that belong to that animation.
            if (!IsSafeName(file)) return false;
            path = GetImageFolder() + file;
            return true;
        };
        auto bareName = [](const std::string& value) {
            const CString file = Wide(value);
            // A refused sound name becomes an empty one, which the loaders take as no sound; the
            // animation itself stays.
            return IsSafeName(file) ? file : CString();
        };
        // The idle frequency and sound are read only when the idle animation has a usable name,
        // since they mean nothing without it.
        if (inFolder(desc.GetValue("UnitAnimation", "Idle"), m_strIdleAnimationPath)) {
            m_fFrequencyOfAnimation = static_cast<float>(qel::Atof(desc.GetValue("FrequencyOfAnimation", "Idle")));
            m_strIdleSound = bareName(desc.GetValue("UnitSound", "Idle"));
        }
        inFolder(desc.GetValue("UnitAnimation", "Movement"), m_strMovementAnimationPath);
        if (inFolder(desc.GetValue("UnitAnimation", "Die"), m_strDieAnimationPath))
            m_strDieSound = bareName(desc.GetValue("UnitSound", "Die"));
        inFolder(desc.GetValue("StaticImage", "Combat"), m_strCombatImagePath);

        if (const CStringDataItem* combat = desc.FindItem("Combat")) {
            for (const auto& child : combat->GetChildren()) {
                // The Combat section mixes the static image, already read above, with one child
                // per shot animation. The child's key becomes the name that
                // FindCombatAnimationImage looks for.
                if (child->GetName() == "StaticImage") continue;
                auto image = std::make_unique<CUnitTemplateCombatAnimationImage>();
                image->m_strName = Wide(child->GetName());
                // A key written twice counts with its first line, as everywhere else.
                if (const CStringDataItem* pause = child->FindChild("DefaultPauseBetweenAnimations"))
                    image->m_strDefaultPause = Wide(pause->GetValue());
                if (const CStringDataItem* animation = child->FindChild("UnitAnimation"))
                    inFolder(animation->GetValue(), image->m_strAnimationPath);
                if (const CStringDataItem* sound = child->FindChild("UnitAnimationSound"))
                    image->m_strSound = bareName(sound->GetValue());
                m_CombatAnimationImages.push_back(std::move(image));
            }
        }
    }
    // Just the list picture is loaded here; the frames and animations, which are many more files,
    // wait for LoadSprites.
    LoadPicture();
    return true;
}

// ---------------------------------------------------------------------------
// Pictures and frames

void CUnitTemplateImage::LoadPicture() {
    if (m_bPictureLoaded) return;
    // The flag is set before the attempt, so a missing or broken file is tried once and not at
    // every later call.
    m_bPictureLoaded = true;
    if (m_strImageBasePath.IsEmpty()) return;
    const qel::CQuietPictureErrors quiet;  // installed files: logged, drawn without
    // With the default rotation 10 the two candidates end in "-0010.png" and "-r10.png". Both are
    // tried, the second one last.
    const CString numbered = FormatString(L"%s-%04d.png", m_strImageBasePath, m_iDefaultRotation);
    if (Exists(numbered)) LoadPictureFile(numbered);
    const CString rotated = FormatString(L"%s-r%02d.png", m_strImageBasePath, m_iDefaultRotation);
    if (Exists(rotated)) LoadPictureFile(rotated);
}

void CUnitTemplateImage::LoadPictureFile(const CString& path) {
    if (CBCString::EndsWith(path, L".bmp"))
        m_Picture.Load(path);
    else if (CBCString::EndsWith(path, L".png"))
        m_Picture.LoadWithKeyColor(path, kColourLightGrey, true);
    // Magenta is also the colour that BuildPictureFromFrame gives to fully transparent pixels, so
    // pictures from both sources have their centre computed against the same background.
    m_Picture.ComputeCenter(kColourMagenta);
}

void CUnitTemplateImage::LoadSprites() {
    if (m_bSpritesLoaded) return;
    // Set first for the same reason as in LoadPicture: a failed load is not repeated.
    m_bSpritesLoaded = true;
    if (m_strImageBasePath.IsEmpty()) return;
    const qel::CQuietPictureErrors quiet;  // installed files: logged, drawn without
    LoadFrames(m_strImageBasePath);
    // A centre missing from the description is taken from the first frame, so the frames must be
    // loaded before this point and the animations after it. Loading the animations earlier would
    // hand them kNoCenter.
    if (m_iImageCenterX == kNoCenter) m_iImageCenterX = m_Frames[0].GetAnchorX();
    if (m_iImageCenterY == kNoCenter) m_iImageCenterY = m_Frames[0].GetAnchorY();

    auto loadAnimation = [this](CUnitAnimationSequence& animation, const CString& path, const CString& sound) {
        if (path.IsEmpty()) return;
        animation.SetFileBase(path);
        animation.SetImageCenterX(m_iImageCenterX);
        animation.SetImageCenterY(m_iImageCenterY);
        // The sequence is loaded once its file base and centre are known. An animation without a
        // path returned above, so its sound is not set either.
        animation.LoadPNGSequence();
        if (!sound.IsEmpty()) animation.SetSoundName(kSoundFolder + sound);
    };
    loadAnimation(m_IdleAnimation, m_strIdleAnimationPath, m_strIdleSound);
    loadAnimation(m_MovementAnimation, m_strMovementAnimationPath, CString());
    loadAnimation(m_DieAnimation, m_strDieAnimationPath, m_strDieSound);
    for (const auto& image : m_CombatAnimationImages)
        image->Load(image->m_strAnimationPath, m_iImageCenterX, m_iImageCenterY);
}

// The naming style is settled once, by which first frame exists, and then applies to the whole
// set. The tests run in a fixed order, so numbered files win over rotation files, and those over
// bitmaps.
void CUnitTemplateImage::LoadFrames(const CString& base) {
    enum class Format { None, Numbered, Rotation, Bitmap } format = Format::None;
    if (Exists(base + L"-0000.png"))
        format = Format::Numbered;
    else if (Exists(base + L"-r00.png"))
        format = Format::Rotation;
    else if (Exists(base + L"-0000-Black.bmp"))
        format = Format::Bitmap;
    const int count = std::clamp(m_iNumberOfImages, 1, kMaxImages);
    // With no style found the loop does not run and the frames stay as they were.
    for (int i = 0; format != Format::None && i < count; ++i) {
        switch (format) {
            case Format::Numbered:
                // The names are passed without an extension. Frame 7 becomes "-0007"; the count is
                // at most 16, so two digits after the fixed "00" are enough.
                m_Frames[i].LoadPng(FormatString(L"%s-00%02d", base, i), m_iImageCenterX, m_iImageCenterY);
                break;
            case Format::Rotation:
                m_Frames[i].LoadPng(FormatString(L"%s-r%02d", base, i), m_iImageCenterX, m_iImageCenterY);
                break;
            case Format::Bitmap:
                m_Frames[i].LoadBlackAndMask(FormatString(L"%s-00%02d", base, i), m_iImageCenterX, m_iImageCenterY);
                break;
            case Format::None:
                break;
        }
    }
    // Combat frames are optional and are looked for in the rotation style alone. They share the
    // count and centre of the normal frames.
    if (!m_strCombatImagePath.IsEmpty() && Exists(m_strCombatImagePath + L"-r00.png")) {
        for (int j = 0; j < count; ++j)
            m_CombatFrames[j].LoadPng(FormatString(L"%s-r%02d", m_strCombatImagePath, j), m_iImageCenterX,
                                      m_iImageCenterY);
    }
}

void CUnitTemplateImage::BuildPictureFromFrame() {
    int index;
    // A single image has just frame 0, and a full set uses the default rotation as its index. A
    // count from 2 to 15 gives no picture, so GetBitmap falls back on the default one.
    if (m_iNumberOfImages == 1)
        index = 0;
    else if (m_iNumberOfImages == kMaxImages)
        index = m_iDefaultRotation;
    else
        return;
    if (index < 0 || index >= kMaxImages) return;  // DefaultRotation from a file
    const CUnitImageFrame& frame = m_Frames[index];
    const int w = frame.GetImageWidth(), h = frame.GetImageHeight();
    m_Picture.Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The rows are taken in reverse: picture row 0 comes from frame row h - 1. Without
            // this the picture would stand on its head.
            const uint8_t* p = frame.PixelAt(x, h - 1 - y);
            const int a = p[3];
            uint32_t colour;
            // The picture has no alpha, so half-transparent pixels are blended with a grey of 200.
            // A channel of 100 with alpha 128 gives (100 * 128 + 200 * 127) / 255 = 149.
            if (a == 255)
                colour = RGBColour(p[0], p[1], p[2]);
            else if (a == 0)
                colour = kColourMagenta;
            else
                colour = RGBColour((p[0] * a + 200 * (255 - a)) / 255, (p[1] * a + 200 * (255 - a)) / 255,
                                   (p[2] * a + 200 * (255 - a)) / 255);
            m_Picture.SetPixel(x, y, colour);
        }
    }
    m_Picture.ComputeCenter(kColourMagenta);
}

// ---------------------------------------------------------------------------
// Queries and changes

const CUnitPicture* CUnitTemplateImage::GetBitmap() const {
    // This does not load anything: until LoadPicture or another loader has filled the picture,
    // callers get the default one.
    return m_Picture.IsEmpty() ? qel::GetDefaultUnitPicture() : &m_Picture;
}

const CUnitImageFrame* CUnitTemplateImage::GetFrameSprite(int rotation) const {
    // -1 asks for the default rotation. The range test comes after the replacement because that
    // default may itself come unchecked from a file. The frame returned can still be empty if
    // LoadSprites has not run.
    if (rotation == -1) rotation = m_iDefaultRotation;
    return rotation >= 0 && rotation < kMaxImages ? &m_Frames[rotation] : nullptr;
}

const CUnitImageFrame* CUnitTemplateImage::GetCombatFrameSprite(int rotation) const {
    if (rotation == -1) rotation = m_iDefaultRotation;
    return rotation >= 0 && rotation < kMaxImages ? &m_CombatFrames[rotation] : nullptr;
}

CUnitTemplateCombatAnimationImage* CUnitTemplateImage::FindCombatAnimationImage(const CString& name) const {
    // An empty name asks for the first animation. Otherwise the first match wins when names
    // repeat. The image keeps ownership, so the pointer is good only until the list is cleared.
    if (name.IsEmpty()) return m_CombatAnimationImages.empty() ? nullptr : m_CombatAnimationImages.front().get();
    for (const auto& image : m_CombatAnimationImages)
        if (image->m_strName == name) return image.get();
    return nullptr;
}

// Passes the new centre on to the frames and animations already held, since each keeps its own
// copy; changing the member alone would not move them. ReadUnit2Stream relies on this at its end.
void CUnitTemplateImage::SetImageCenterX(int x) {
    m_iImageCenterX = x;
    for (CUnitImageFrame& frame : m_Frames) frame.SetAnchorX(x);
    for (CUnitImageFrame& frame : m_CombatFrames) frame.SetAnchorX(x);
    // A movement animation without frames is left alone.
    if (m_MovementAnimation.GetFrameCount() > 0) m_MovementAnimation.SetImageCenterX(x);
    for (const auto& image : m_CombatAnimationImages) image->m_Animation.SetImageCenterX(x);
}

void CUnitTemplateImage::SetImageCenterY(int y) {
    m_iImageCenterY = y;
    for (CUnitImageFrame& frame : m_Frames) frame.SetAnchorY(y);
    for (CUnitImageFrame& frame : m_CombatFrames) frame.SetAnchorY(y);
    if (m_MovementAnimation.GetFrameCount() > 0) m_MovementAnimation.SetImageCenterY(y);
    for (const auto& image : m_CombatAnimationImages) image->m_Animation.SetImageCenterY(y);
}

void CUnitTemplateImage::SetSelectSound(const CString& path) {
    const CString file = CBCString::FileNameFromPath(path);
    // A name that fails the check is stored as empty, and PlaySelectSound then stays silent.
    m_strSelectSound = IsSafeName(file) ? file : CString();
}

void CUnitTemplateImage::PlaySelectSound() const {
    if (qel::AreSoundEffectsOn() && !m_strSelectSound.IsEmpty()) qel::GetHostServices().PlaySound(m_strSelectSound);
}

bool CUnitTemplateImage::UnitImageExists(const CString& name) {
    if (!IsSafeName(name)) return false;
    // The ending decides the kind of image: a ".unit2" file may lie in the user's folder or among
    // the installed units, while any other name must be an installed folder with a description in
    // it.
    if (CBCString::EndsWith(name, L".unit2")) return qel::FileExists(UserUnitPath(name)) || Exists(kUnitsFolder + name);
    return Exists(kUnitsFolder + name + L"\\_ImageDesc.unit");
}

// ---------------------------------------------------------------------------
// ".unit2" files

bool CUnitTemplateImage::ReadUnit2(const CString& fileName) {
    // A refused name clears the content, while a file that cannot be loaded leaves the present
    // content in place.
    if (!IsSafeName(fileName)) {
        ResetContent();
        return false;
    }
    CString name = fileName;
    if (!CBCString::EndsWith(name, L".unit2")) name += L".unit2";
    CByteStream stream;
    const CString own = UserUnitPath(name);
    // The user's own file goes before an installed one of the same name. The size limit applies to
    // both.
    if (!stream.LoadFromFile(qel::FileExists(own) ? own : qel::ResolveProgramPath(kUnitsFolder + name), kMaxUnit2Bytes))
        return false;
    stream.SetPosition(0);
    return ReadUnit2Stream(stream);
}

bool CUnitTemplateImage::ReadUnit2Stream(CByteStream& stream) {
    // Old content goes first, so that nothing from an earlier image mixes with the new. The fields
    // below follow the order of WriteUnit2Stream and cannot be skipped or swapped.
    ResetContent();
    if (stream.GetRemaining() <= 0) return false;
    m_bNewFormat = true;
    stream.GetInt32();   // version, not tested
    stream.GetStringA(); // time stamp, dropped
    m_strFileName = stream.GetUnicodeString();
    m_strName = stream.GetUnicodeString();
    m_strFileSuffix = stream.GetUnicodeString();
    m_strExtraText = stream.GetUnicodeString();

    auto fail = [this]() {
        // The names read above outlast the reset; the rest of a half-read image does not.
        ResetContent();
        return false;
    };
    // A count is sane only when its records could fit in the bytes left.
    auto countFits = [&stream](int32_t count, int minBytes) {
        // The product is made in 64 bits because a damaged count could overflow 32: 2000000000
        // records of 43 bytes need 86000000000. With 430 bytes left, at most 10 such records pass.
        return count >= 0 && static_cast<int64_t>(count) * minBytes <= stream.GetRemaining();
    };

    const int32_t sounds = stream.GetInt32();
    // Two bytes is the least that one text takes. The file may list several sounds, and each
    // replaces the one before, so the last is kept.
    if (!countFits(sounds, 2)) return fail();
    for (int i = 0; i < sounds && !stream.HasOverrun(); ++i) SetSelectSound(stream.GetUnicodeString());

    m_iDefaultRotation = stream.GetInt32();
    const int32_t images = stream.GetInt32();
    m_iImageCenterX = stream.GetInt32();
    m_iImageCenterY = stream.GetInt32();
    // The frames are stored one after the other: a count outside 1..16 cannot
    // be brought into range without losing the place in the file.
    if (stream.HasOverrun() || images < 1 || images > kMaxImages) return fail();
    m_iNumberOfImages = images;
    for (int i = 0; i < images && !stream.HasOverrun(); ++i) m_Frames[i].ReadFrom(stream);
    // Tested before the picture is built, because that step reads the pixels of a frame which a
    // cut-off file would have left incomplete.
    if (stream.HasOverrun()) return fail();
    // Needs the image count, the default rotation and the frames, which are all in place by now.
    // The file holds no list picture of its own.
    BuildPictureFromFrame();

    if (stream.GetBool()) {
        // The frames come from the stream, so this is just a non-empty mark and not a file base;
        // LoadSprites returns before using it because its flag is set below.
        m_strMovementAnimationPath = L"x";
        if (!m_MovementAnimation.Read(stream)) return fail();
    }
    stream.GetInt32();  // marker, ignored
    if (stream.GetBool()) {
        m_strCombatImagePath = L"x";
        // No separate count is stored for combat frames: there are as many as normal frames.
        for (int i = 0; i < images && !stream.HasOverrun(); ++i) m_CombatFrames[i].ReadFrom(stream);
    }
    const int32_t animations = stream.GetInt32();
    // The overrun test also covers the combat frames just read, and the count is checked before
    // any record is created.
    if (stream.HasOverrun() || !countFits(animations, kMinCombatAnimationBytes)) return fail();
    for (int i = 0; i < animations; ++i) {
        auto image = std::make_unique<CUnitTemplateCombatAnimationImage>();
        if (!image->Read(stream)) return fail();
        m_CombatAnimationImages.push_back(std::move(image));
    }
    if (stream.HasOverrun()) return fail();
    // Done last, so that the centre from the file reaches the frames and the animations read after
    // it.
    SetImageCenterX(m_iImageCenterX);
    SetImageCenterY(m_iImageCenterY);
    // The content is complete, so neither lazy loader should go looking for installed files.
    m_bSpritesLoaded = true;
    m_bPictureLoaded = true;
    return true;
}

bool CUnitTemplateImage::WriteUnit2(const CString& fileName) {
    if (!IsSafeName(fileName)) return false;
    // An image read from a description may still have no pixels in memory, and the file must carry
    // them, so both loaders run before writing.
    LoadPicture();
    LoadSprites();
    CByteStream stream;
    WriteUnit2Stream(stream);
    std::error_code ec;
    // A failure here is not reported by itself; if the folder is missing, it shows in the result
    // of SaveToFile.
    std::filesystem::create_directories(qel::NativePath(GetUserUnitsFolder()), ec);
    return stream.SaveToFile(UserUnitPath(fileName));
}

CString CUnitTemplateImage::GetUserUnitsFolder() { return qel::JoinPath(qel::GetUserDataFolder(), L"Images/Units"); }

// Writes what ReadUnit2Stream reads, in the same order. The list picture and the idle and die
// animations have no place in the format; reading makes the picture again from a frame.
void CUnitTemplateImage::WriteUnit2Stream(CByteStream& stream) const {
    stream.WriteInt32(1);
    stream.WriteStringA(MakeUnit2TimeStamp());
    stream.WriteUnicodeString(m_strFileName);
    stream.WriteUnicodeString(m_strName);
    stream.WriteUnicodeString(m_strFileSuffix);
    stream.WriteUnicodeString(m_strExtraText);
    if (m_strSelectSound.IsEmpty()) {
        stream.WriteInt32(0);
    } else {
        stream.WriteInt32(1);
        stream.WriteUnicodeString(m_strSelectSound);
    }
    // The reader refuses a count outside 1..16, so the same range is enforced here, and the loops
    // below write exactly as many frames as the count says.
    const int images = std::clamp(m_iNumberOfImages, 1, kMaxImages);
    stream.WriteInt32(m_iDefaultRotation);
    stream.WriteInt32(images);
    stream.WriteInt32(m_iImageCenterX);
    stream.WriteInt32(m_iImageCenterY);
    for (int i = 0; i < images; ++i) m_Frames[i].WriteTo(stream);
    const bool hasMovement = m_MovementAnimation.GetFrameCount() > 0;
    stream.WriteBool(hasMovement);
    if (hasMovement) m_MovementAnimation.Write(stream);
    stream.WriteInt32(kUnit2Marker);
    // The first combat frame stands for the whole set: if it has pixels, as many frames as the
    // image count are written.
    const bool hasCombatFrames = m_CombatFrames[0].HasPixels();
    stream.WriteBool(hasCombatFrames);
    if (hasCombatFrames)
        for (int i = 0; i < images; ++i) m_CombatFrames[i].WriteTo(stream);
    stream.WriteInt32(static_cast<int32_t>(m_CombatAnimationImages.size()));
    for (const auto& image : m_CombatAnimationImages) image->Write(stream);
}

// ---------------------------------------------------------------------------
// Editor operations

void CUnitTemplateImage::NewFileSuffix() {
    // Makes eight random decimal digits, leading zeros included. MakeFileName builds them into the
    // file name, so it has to be called after this for the new suffix to show.
    m_strFileSuffix.Empty();
    for (int i = 0; i < 8; ++i) m_strFileSuffix += static_cast<wchar_t>(L'0' + qel::Rand() % 10);
}

void CUnitTemplateImage::MakeFileName() {
    CString kept;
    for (int i = 0; i < m_strName.GetLength() && kept.GetLength() < 41; ++i) {
        const wchar_t c = m_strName[i];
        // Just plain letters and digits are kept, at most 41 of them, so the result is valid in a
        // path. "Big Tank #2" with the suffix 01234567 gives "BigTank2-01234567.unit2", and a name
        // with none of these characters starts with "Unit".
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')) kept += c;
    }
    m_strFileName = (kept.IsEmpty() ? CString(L"Unit") : kept) + L"-" + m_strFileSuffix + L".unit2";
}

void CUnitTemplateImage::SetFramesFromFile(const CString& path, bool single) {
    if (single) {
        // A count of 1 makes the other frames irrelevant: WriteUnit2Stream saves frame 0 alone.
        m_iNumberOfImages = 1;
        m_Frames[0].Free();
        m_Frames[0].Load(path, kNoCenter, kNoCenter);
        LoadPictureFile(path);
        return;
    }
    CString rest;
    // Any file of the set may be picked: "tank07.png" leads to "tank00.png" up to "tank15.png".
    // Other names return here, before anything has changed.
    if (!SplitNumberedFrameName(path, rest)) return;
    m_iNumberOfImages = kMaxImages;
    for (int i = 0; i < kMaxImages; ++i) {
        const CString frame = FormatString(L"%s%02d.png", rest, i);
        m_Frames[i].Free();
        // No centre is passed, unlike for the combat frames below, which take over the image's
        // current one.
        m_Frames[i].Load(frame, kNoCenter, kNoCenter);
        LoadPictureFile(frame);
    }
}

void CUnitTemplateImage::SetCombatFramesFromFile(const CString& path) {
    CString rest;
    if (!SplitNumberedFrameName(path, rest)) return;
    for (int i = 0; i < kMaxImages; ++i) {
        m_CombatFrames[i].Free();
        // The image count is not changed here, and the centre is the one in force now, so the
        // normal frames and their centre should be set first.
        m_CombatFrames[i].Load(FormatString(L"%s%02d.png", rest, i), m_iImageCenterX, m_iImageCenterY);
    }
}

void CUnitTemplateImage::SetMovementAnimationFromFile(const CString& path) {
    CString base;
    // Picking any one frame is enough: "walk-r03-f0012.png" gives the base "walk", from which the
    // sequence is loaded.
    if (!SplitSequenceFrameName(path, base)) return;
    m_MovementAnimation.SetFileBase(base);
    m_MovementAnimation.SetImageCenterX(m_iImageCenterX);
    m_MovementAnimation.SetImageCenterY(m_iImageCenterY);
    m_MovementAnimation.LoadPNGSequence();
}

void CUnitTemplateImage::AddCombatAnimationFromFile(const CString& name, const CString& path) {
    CString base;
    if (!SplitSequenceFrameName(path, base)) return;
    auto image = std::make_unique<CUnitTemplateCombatAnimationImage>();
    image->m_strName = name;
    // The name also serves as the path because Load reads the sequence only when this field is not
    // empty; the files themselves are found through base.
    image->m_strAnimationPath = name;
    image->Load(base, m_iImageCenterX, m_iImageCenterY);
    m_CombatAnimationImages.push_back(std::move(image));
}
