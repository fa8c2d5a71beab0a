/*
 * Loads and owns the program's pictures and hands them out by name, number or game state. Creating
 * the object publishes it through globals; LoadAll then reads the flags and the start-up list into
 * masked bitmaps, while LoadGameImages runs once to load the map's sprites, terrain and unit
 * images in phases that report progress. Many pictures exist twice, as a bitmap and as a sprite,
 * in arrays with the same index order, so one step function can serve both. Callers receive plain
 * pointers to pictures that stay owned here.
 */
#include "mapview/images/AppImages.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "core/AppEnvironment.h"
#include "core/DocumentFileName.h"
#include "core/LanguageTable.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/HostServices.h"
#include "platform/gui/WindowSystem.h"
#include "rules/UnitImageEnvironment.h"
#include "rules/UnitTemplateImage.h"
#include "mapview/images/AnimationDesc.h"
#include "toolkit/ProgressDialog.h"
#include "toolkit/SplashDialog.h"

// Set by the constructor and cleared by the destructor if it still names that object.
CAppImages* g_pAppImages = nullptr;
// Both check box pictures are borrowed from the list bitmaps; they stay null until
// LoadInterfaceBitmaps reaches their entries.
CMaskedBitmap* g_pCheckedBitmap = nullptr;
CMaskedBitmap* g_pUncheckedBitmap = nullptr;

namespace {

// Red and blue are equal here, so the value reads the same as 0xRRGGBB and as a COLORREF, which
// holds its bytes in the opposite order.
constexpr uint32_t kMagentaKey = 0xFF00FF;
// The folder constants end in a separator because file names are appended directly, and LoadBitmap
// cuts off exactly this many characters to get back to the list name.
const wchar_t kImages[] = L"Data\\Images\\";
const wchar_t kSkin[] = L"Data\\Skins\\Default\\";
const wchar_t kFlags[] = L"Data\\Images\\Flags\\";
const wchar_t kUnits[] = L"Data\\Images\\Units\\";

// Markers in the start-up list where a numbered series is loaded.
const wchar_t kDamageUpgradeSeries[] = L"#DamageUpgrade";
// LoadInterfaceBitmaps compares entries with the markers before it builds a path, so a marker is
// not opened as a file.
const wchar_t kNumberSeries[] = L"#Numbers";

// The start-up list after the flags; "S:" marks the skin folder.
const wchar_t* const kListA[] = {
    L"UI-Yield2.png", kDamageUpgradeSeries, L"UI-Microscope.bmp", L"TreeLineHorizontal.bmp",
    L"TreeLineVertical.bmp", L"TechTreeAsterisk.png", L"CityFighterIcon.bmp", L"Infantry1.png",
    L"UI-TankIcon.bmp", L"UnitGroup.bmp", L"UnitGroup2.png", L"ErrorSign.png", L"S:CheckGray.bmp",
    L"S:Check1.bmp", L"S:Check2.bmp", L"S:Check-Disabled.bmp", L"S:Check-RedX.bmp",
    L"UI-radiobutton-unchecked.bmp", L"UI-radiobutton-checked.bmp", L"DownArrow.bmp", L"Globe.bmp",
    L"Globe_w.bmp", L"ChatTo.bmp", L"Microphone.bmp", L"Microphone-Disabled.bmp", L"Microphone-Speaking.bmp",
    L"MicrophoneOff.bmp", L"Speaker.bmp", L"SpeakerOn.bmp", L"SpeakerOff.bmp", L"MessageReply.bmp",
    L"Proposal.bmp", L"S:WhiteBox90.bmp", L"S:WhiteBox120.bmp", L"UI-EditorIcon.bmp", L"UnitsetEditor2.png",
    L"UI-Agreement.bmp", L"UI-Messages.bmp", L"Calendar.png", L"GreenPlus.bmp", L"Info2.png",
    L"FlagNeutral.png", L"NuclearSymbol.png", L"ParachuteSymbol.png", L"PlayersDoneX.bmp",
    L"PlayersDoneXBlue.bmp", L"PlayersDoneXRed.bmp", L"RankSmall.bmp", L"PlayerRank-Small-1.png",
    L"PlayerRank-Small-2.png", L"PlayerRank-Small-3.png", L"PlayerRank-Small-4.png", L"PlayerRank-Small-5.png",
    L"Orders-MoveTo.png", L"Orders-Recon.png", L"Orders-AttackWeaker.png", L"Orders-AttackAll.png",
    L"Orders-AttackGround.png", L"Orders-AttackAircraft.png", L"Orders-AttackAntiAircraft.png",
    L"Orders-AttackSeaUnits.png", L"Orders-AttackAsterisk.png", L"Orders-MoveTo2.png", L"Orders-Recon2.png",
    L"Orders-AttackWeaker2.png", L"Orders-AttackAll2.png", L"Orders-AttackGround2.png",
    L"Orders-AttackAircraft2.png", L"Orders-AttackAntiAir2.png", L"Orders-AttackSeaUnits2.png",
    L"Orders-AttackAsterisk2.png", L"Entrench-Small-Gray.png", L"Entrench-Small-Gray-OneTurn.png",
    L"Entrench-Small-Gray-FiveTurns.png", L"Entrench-Small-Gray-Repair.png",
    L"Entrench-Small-Gray-Repair-Disabled.png", L"S:TabUpperLeft.bmp", L"S:TabUpperRight.bmp",
    L"S:TabCurve1.bmp", L"S:TabCurve2.bmp", L"WarningIcon.bmp", L"IconCheck.bmp", L"ScrollUp.png",
    L"ScrollDown.png", L"ScrollRight.png", L"ScrollLeft.png", L"ScrollbarTopEdge.png",
    L"ScrollbarBottomEdge.png", L"ScrollbarRightEdge.png", L"ScrollbarLeftEdge.png",
    L"ScrollbarTopBottom2.png", L"ScrollbarTopBottom8.png", L"ScrollbarTopBottom20.png",
    L"ScrollbarTopBottom80.png", L"ScrollbarLeftRight2.png", L"ScrollbarLeftRight8.png",
    L"ScrollbarLeftRight20.png", L"ScrollbarLeftRight80.png", L"Add.bmp", L"Alert.bmp", L"Alert2.png",
    L"Chat.bmp", L"Clock.bmp", L"Death.png", L"Message.bmp", L"Info_w.bmp", L"Target2.bmp", L"Trade.bmp",
    L"City-Big-1-Gray.bmp", L"City-Big-2-Gray.bmp", L"City-Big-3-Gray.bmp", L"City-Med-1-Gray.bmp",
    L"City-Med-2-Gray.bmp", L"City-Med-3-Gray.bmp", L"City-Small-1-Gray.bmp", L"City-Small-2-Gray.bmp",
    L"City-Small-3-Gray.bmp", L"EntrenchB-Gray.bmp", L"EntrenchF-Gray.bmp", kNumberSeries, L"Illegal.bmp",
    L"S:Gray230-20x50.png", L"SquareDarkBlue.bmp", L"SquareBlue.bmp", L"SquareLightBlue.bmp",
    L"SquareYellow.bmp", L"SquareRed.bmp", L"SquareOrange.bmp", L"SquareGray.bmp", L"SquareWhite.bmp",
    L"SquareGreen.bmp", L"SquareGreenYellow.bmp", L"MoveTo-Icon.bmp", L"Attack-Icon.bmp",
    L"Upgrade-Purple.bmp", L"BuildingAirfield3.png", L"HealthIcon.bmp", L"UI-ProductionMap.bmp",
    L"UI-CityList.bmp", L"UI-ForeignRelations.bmp", L"UI-AirRangeMap.bmp", L"UI-NoOrders.bmp",
    L"Map.gif.bmp", L"UI-Yield.png", L"Oil-Gray.bmp", L"Food-Grain-Gray.bmp", L"Food-Fish-Gray.bmp",
    L"Iron-Gray.bmp", L"Gold-Gray.bmp", L"0xStars.bmp", L"05Stars.bmp", L"10Stars.bmp", L"15Stars.bmp",
    L"20Stars.bmp", L"25Stars.bmp", L"30Stars.bmp", L"35Stars.bmp", L"40Stars.bmp", L"45Stars.bmp",
    L"50Stars.bmp", L"MyVote.bmp", L"Download.bmp", L"Download-Disabled.bmp", L"DownloadDetails.bmp",
    L"Update.bmp", L"Share1.bmp", L"Share2.bmp", L"Refresh.bmp", L"Airfield-Gray.bmp",
    L"Buildings\\Factory.png", L"DefensePosition.png", L"UI-NextTurn_w.bmp", L"UI-ReplayTurn.bmp",
    L"UI-ReplayTurn-Thumb.bmp", L"UI-ReplayTurn-Play.bmp", L"UI-ReplayTurn-Pause.bmp", L"Money-Large.bmp",
    L"CheckpointGrayBackground.bmp", L"DispositionBig-White.bmp", L"Disposition-White.bmp",
    L"DispositionBig-White-disabled.bmp", L"DispositionBig-Yellow.bmp", L"Disposition-Yellow.bmp",
    L"DispositionBig-Yellow-disabled.bmp", L"DispositionBig-Orange.bmp", L"Disposition-Orange.bmp",
    L"DispositionBig-Orange-disabled.bmp", L"DispositionBig-Red.bmp", L"Disposition-Red.bmp",
    L"DispositionBig-Red-disabled.bmp", L"DispositionBig-Defend.bmp", L"Disposition-Defend.bmp",
    L"DispositionBig-Defend-disabled.bmp", L"S:ButtonBlank70.bmp", L"S:ButtonBlank80.bmp",
    L"S:ButtonBlank90.bmp", L"S:ButtonBlank110.bmp", L"S:ButtonBlank150.bmp",
    L"UI-TechButtonUnitsubset-Left.bmp", L"UI-TechButtonUnitsubset-Right.bmp", L"UI-ButtonShaded-UL.bmp",
    L"UI-ButtonShaded-UR.bmp", L"UI-ButtonShaded-BL.bmp", L"UI-ButtonShaded-BR.bmp",
    L"UI-ButtonShaded-UL-Y.bmp", L"UI-ButtonShaded-UR-Y.bmp", L"UI-ButtonShaded-BL-Y.bmp",
    L"UI-ButtonShaded-BR-Y.bmp", L"UI-ButtonShaded-UL-R.bmp", L"UI-ButtonShaded-UR-R.bmp",
    L"UI-ButtonShaded-BL-R.bmp", L"UI-ButtonShaded-BR-R.bmp", L"UI-ButtonShaded-UL-B.bmp",
    L"UI-ButtonShaded-UR-B.bmp", L"UI-ButtonShaded-BL-B.bmp", L"UI-ButtonShaded-BR-B.bmp",
    L"UI-HorizontalLine-Solid-120.bmp", L"UI-HorizontalLine-Solid-200.bmp", L"UI-HorizontalLine-c220.bmp",
    L"UI-VerticalLine-Solid.bmp", L"UI-VerticalLine-c220.bmp", L"UI-TileStart.bmp",
    L"UI-TileStart-Highlight.bmp", L"UI-TileStart-Selected.bmp", L"UI-TileStart-Selected-Highlight.bmp",
    L"UI-TileMiddle.bmp", L"UI-TileMiddle-Highlight.bmp", L"UI-TileMiddle-Selected.bmp",
    L"UI-TileMiddle-Selected-Highlight.bmp", L"UI-TileEnd.bmp", L"UI-TileEnd-Highlight.bmp",
    L"UI-TileEnd-Selected.bmp", L"UI-TileEnd-Selected-Highlight.bmp", L"UI-TileWhole.bmp",
    L"UI-TileWhole-Highlight.bmp", L"UI-TileWhole-Selected.bmp", L"UI-TileWhole-Selected-Highlight.bmp",
    L"S:DialogIconNews.bmp", L"S:DialogIconNone.bmp", L"S:DialogIconNone_Square.bmp", L"S:DialogTop.bmp",
    L"S:DialogSaveButton.bmp", L"S:DialogSaveButtonHover.bmp", L"S:DialogPreferencesButton.bmp",
    L"S:DialogPreferencesButtonHover.bmp", L"S:DialogHelpButton.bmp", L"S:DialogHelpButtonHover.bmp",
    L"S:DialogMinimizeButton.bmp", L"S:DialogMinimizeButtonHover.bmp", L"S:DialogMaximizeButton.bmp",
    L"S:DialogMaximizeButtonHover.bmp", L"S:DialogCloseButton.bmp", L"S:DialogCloseButtonHover.bmp",
    L"S:DialogTopDivider.bmp", L"S:DialogTopDivider_NoBorder.bmp", L"S:ButtonClose.bmp",
    L"S:ButtonCloseHover.bmp", L"S:ButtonMaximize.bmp", L"S:ButtonMaxHover.bmp", L"S:ButtonMinimize.bmp",
    L"S:ButtonMinHover.bmp", L"S:ButtonHelp.bmp", L"S:ButtonHelpHover.bmp", L"S:Corner-UpperLeft.bmp",
    L"S:Corner-UpperRight.bmp", L"S:Corner-LowerRight.bmp", L"S:Corner-LowerLeft.bmp",
};

// Key colour and flag of a ".png" of the start-up list.
struct SPngKey {
    COLORREF colour;
    // Passed on unchanged to LoadWithKeyColor.
    BOOL flag;
};

// Expects the name as the start-up list has it, without the "S:" mark or the image or skin folder,
// but with a subfolder such as "Buildings\". The first matching rule wins, and a name no rule
// knows gets magenta with FALSE. A new PNG in the list that needs another key must be added here.
SPngKey PngKeyOf(const CString& file) {
    const std::wstring f = file.GetString();
    auto is = [&](std::initializer_list<const wchar_t*> names) {
        return std::any_of(names.begin(), names.end(), [&](const wchar_t* n) { return f == n; });
    };
    auto starts = [&](const wchar_t* prefix) { return f.rfind(prefix, 0) == 0; };
    if (is({L"UI-Yield2.png", L"UnitsetEditor2.png", L"Calendar.png", L"Info2.png", L"FlagNeutral.png",
            L"UI-Yield.png"}))
        return {RGB(255, 255, 255), FALSE};
    if (is({L"BuildingAirfield3.png", L"Buildings\\Factory.png"})) return {RGB(255, 255, 255), TRUE};
    if (is({L"Alert2.png"})) return {RGB(255, 0, 255), TRUE};
    if (is({L"Death.png"})) return {RGB(190, 190, 190), TRUE};
    // The ending tells the two sets of order pictures apart: "Orders-Recon2.png" gets grey 200
    // with TRUE, "Orders-Recon.png" black with FALSE.
    if (starts(L"Orders-"))
        return f.size() > 5 && f.compare(f.size() - 5, 5, L"2.png") == 0 ? SPngKey{RGB(200, 200, 200), TRUE}
                                                                         : SPngKey{RGB(0, 0, 0), FALSE};
    if (starts(L"Entrench-Small-Gray") || f == L"DefensePosition.png") return {RGB(200, 200, 200), TRUE};
    if (is({L"UnitGroup2.png", L"ErrorSign.png", L"Gray230-20x50.png"})) return {RGB(0, 0, 0), FALSE};
    return {RGB(255, 0, 255), FALSE};
}

CString ImagePath(const CString& file) { return CString(kImages) + file; }

// The file name after the last separator of either kind.
CString BareFileName(const CString& path) { return path.Mid(std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/')) + 1); }

}  // namespace

// The object registers itself before any picture is loaded, so a lookup made before LoadAll finds
// empty lists. The toolkit's pointer is set later, in LoadAll.
CAppImages::CAppImages() {
    g_pAppImages = this;
    qel::SetAnimationTemplateSource(this);
    SetMarkPictures(this);
}

// A global is reset only where it still points here, so another object that has taken over a role
// keeps it.
CAppImages::~CAppImages() {
    if (qel::GetAnimationTemplateSource() == this) qel::SetAnimationTemplateSource(nullptr);
    if (GetMarkPictures() == this) SetMarkPictures(nullptr);
    if (g_pToolkitPictures == this) g_pToolkitPictures = nullptr;
    if (g_pAppImages == this) g_pAppImages = nullptr;
    // LoadInterfaceBitmaps points these at bitmaps held in m_bmpOthers, which are destroyed along
    // with this object.
    g_pCheckedBitmap = g_pUncheckedBitmap = nullptr;
}

// ---------------------------------------------------------------- start-up

void CAppImages::LoadAll() {
    // The toolkit gets its pointer last, when the pictures it may ask for through GetPicture are
    // already in the map.
    LoadFlags();
    LoadInterfaceBitmaps();
    g_pToolkitPictures = this;
}

void CAppImages::LoadFlags() {
    const CString folder(kFlags);
    const CString real = qel::ResolveProgramPath(folder);
    // The folder is listed and read by its resolved path. Flags are loaded straight into their own
    // list and are not entered in m_bitmapsByFile, so GetPicture does not find them;
    // FindFlagBitmap does.
    for (const CString& name : qel::ListFolder(real, L"*.*")) {
        const CString path = folder + name;
        if (qel::IsDirectory(qel::JoinPath(real, name))) continue;
        if (name.GetLength() < 4 || name.Right(4) != L".bmp") continue;
        auto bitmap = std::make_unique<CMaskedBitmap>();
        bitmap->Load(qel::JoinPath(real, name));
        // Ordinal order of the whole names: capitals before small letters.
        const std::wstring key = name.GetString();
        // Finds the first held flag whose name sorts after the new one. Inserting in front of it
        // keeps the list in order whatever order ListFolder returns: with "A.bmp" and "C.bmp"
        // held, "B.bmp" goes before "C.bmp". If none sorts later, the new flag goes to the end.
        auto at = std::find_if(m_lstFlagBitmaps.begin(), m_lstFlagBitmaps.end(), [&](const auto& held) {
            return std::wstring(BareFileName(held->GetFileName()).GetString()) > key;
        });
        m_lstFlagBitmaps.insert(at, std::move(bitmap));
    }
}

// Loads into a bitmap the caller owns and records its address under the given path. The bitmap
// must therefore neither move nor be destroyed while the map can be asked for it.
CMaskedBitmap& CAppImages::LoadBitmap(CMaskedBitmap& bitmap, const CString& path) {
    // The data folder may lie apart from the program (QEL_DATA_DIR).
    const CString real = qel::ResolveProgramPath(path);
    const int length = path.GetLength();
    if (length >= 4 && path.Right(4) == L".png") {
        const CString images(kImages), skin(kSkin);
        // PngKeyOf knows list names only, so whichever known folder the path starts with is cut
        // off; "Data\Skins\Default\Gray230-20x50.png" becomes "Gray230-20x50.png". A path in
        // neither folder is passed whole.
        const int prefix = path.Left(images.GetLength()) == images ? images.GetLength()
                           : path.Left(skin.GetLength()) == skin   ? skin.GetLength()
                                                                   : 0;
        const SPngKey key = PngKeyOf(path.Mid(prefix));
        bitmap.LoadWithKeyColor(real, key.colour, key.flag);
    } else {
        bitmap.Load(real);
    }
    // The key is the path as given, not the resolved one, so lookups do not depend on where the
    // data folder lies. Loading the same path again redirects the entry to the newer bitmap.
    m_bitmapsByFile[path.GetString()] = &bitmap;
    return bitmap;
}

// Each bitmap has its own allocation, so the addresses kept in m_bitmapsByFile and in the two
// check box globals stay valid while the list grows.
CMaskedBitmap& CAppImages::LoadListBitmap(const CString& path) {
    m_bmpOthers.push_back(std::make_unique<CMaskedBitmap>());
    return LoadBitmap(*m_bmpOthers.back(), path);
}

void CAppImages::LoadInterfaceBitmaps() {
    // Counts the city pictures in list order, which is Big 1 to 3, Med 1 to 3, Small 1 to 3.
    // GetCityImage computes its index from that order, so moving or adding such entries in the
    // list changes which city is shown.
    int city = 0;
    for (const wchar_t* entry : kListA) {
        // As a wstring the entry is compared with the markers by its text; comparing the raw
        // pointers would not do that.
        const std::wstring e = entry;
        if (e == kDamageUpgradeSeries) {
            // Six pictures of each kind, matching the steps 0 to 5 that DamageStep and UpgradeStep
            // return.
            for (int i = 0; i < 6; ++i) {
                LoadBitmap(m_bmpDamage[static_cast<size_t>(i)], ImagePath(FormatString(L"Damage-%d.bmp", i)));
                LoadBitmap(m_bmpUpgrade[static_cast<size_t>(i)], ImagePath(FormatString(L"Upgrade-%d.bmp", i)));
            }
            continue;
        }
        if (e == kNumberSeries) {
            for (int i = 0; i < kRedNumbers; ++i)
                LoadBitmap(m_bmpRedNumber[static_cast<size_t>(i)], ImagePath(FormatString(L"NumberRed%d.bmp", i)));
            // Slot 0 is left unloaded, and GetUnitCountBitmap returns null for counts below 1.
            // Slots 1 to 19 show the exact number and slot 20 the plus picture for 20 or more.
            for (int i = 1; i < 20; ++i)
                LoadBitmap(m_bmpUnitCount[static_cast<size_t>(i)],
                           ImagePath(FormatString(L"NumberOfUnits%d.bmp", i)));
            LoadBitmap(m_bmpUnitCount[20], ImagePath(L"NumberOfUnitsPlus.bmp"));
            for (int i = 0; i < kNumbers; ++i)
                LoadBitmap(m_bmpNumber[static_cast<size_t>(i)], ImagePath(FormatString(L"Number%d.bmp", i)));
            LoadBitmap(m_bmpNumberPlus, ImagePath(L"NumberPlus.bmp"));
            continue;
        }
        const bool skin = e.rfind(L"S:", 0) == 0;
        // "S:Check1.bmp" becomes "Data\Skins\Default\Check1.bmp"; an entry without the mark is
        // taken from the images folder.
        const CString path = skin ? CString(kSkin) + CString(e.substr(2)) : ImagePath(CString(e));
        if (e == L"UI-Yield2.png") {
            LoadBitmap(m_bmpDefaultUnit, path);
        } else if (e.rfind(L"City-", 0) == 0 && e.find(L"-Gray.bmp") != std::wstring::npos) {
            CMaskedBitmap& bitmap = LoadBitmap(m_bmpCity[static_cast<size_t>(city++)], path);
            // Runs after the load because the centre is worked out from the picture itself.
            bitmap.ComputeCenter(kMagenta);
        } else {
            CMaskedBitmap& bitmap = LoadListBitmap(path);
            // The names are compared with their "S:" mark, since e still holds the whole list
            // entry.
            if (e == L"S:Check1.bmp") g_pCheckedBitmap = &bitmap;
            if (e == L"S:Check2.bmp") g_pUncheckedBitmap = &bitmap;
        }
    }
}

// ---------------------------------------------------------------- flags

CMaskedBitmap* CAppImages::FindFlagBitmap(const CString& name) const {
    // An empty name would otherwise match a file called just ".bmp".
    if (name.IsEmpty()) return nullptr;
    for (const auto& bitmap : m_lstFlagBitmaps) {
        // The file must be exactly the name and a four-character extension.
        const CString bare = BareFileName(bitmap->GetFileName());
        // The length test keeps longer names out: "Red" accepts "Red.bmp", with 3 + 4 characters,
        // but not "Redland.bmp".
        if (bare.GetLength() == name.GetLength() + 4 && bare.Left(name.GetLength()) == name) return bitmap.get();
    }
    return nullptr;
}

CGLSprite* CAppImages::LoadFlagBitmap(const CString& name) {
    // Flag names reach us from settings and peers: bare names only.
    if (!IsPlainFileName(name + L".bmp")) return nullptr;
    // The full path serves as the cache key, so asking again for the same flag returns the sprite
    // already held.
    const CString path = CString(kFlags) + name + L".bmp";
    for (const SFlagSprite& held : m_lstFlagSprites)
        if (held.m_strPath == path) return held.m_pSprite.get();
    SFlagSprite entry{path, std::make_unique<CGLSprite>()};
    // The result is not tested: the entry is kept either way, so a flag whose file cannot be read
    // is not tried again at each request, and the caller still gets a sprite.
    entry.m_pSprite->LoadIfEmpty(path, kMagentaKey, 0, 0);
    m_lstFlagSprites.push_back(std::move(entry));
    // The sprite has its own allocation, so the pointer stays good when later flags make the list
    // grow.
    return m_lstFlagSprites.back().m_pSprite.get();
}

// Takes the unresolved path exactly as LoadBitmap got it, for example "Data\Images\Globe.bmp". An
// unknown path gives null and loads nothing.
CMaskedBitmap* CAppImages::GetPicture(const CString& fileName) {
    auto found = m_bitmapsByFile.find(fileName.GetString());
    return found == m_bitmapsByFile.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------- unit images

void CAppImages::LoadAllUnitImageFiles() {
    // The shipped images, then the user's own (one of the same name is read
    // from the user's folder, once).
    std::set<std::wstring> seen;
    // The set takes a name once, so a file present in both folders is loaded a single time.
    // Folders are ruled out first and do not use up a name. LoadUnitImage receives the bare name,
    // not the folder it was found in.
    for (const CString& folder : {qel::ResolveProgramPath(CString(kUnits)), CUnitTemplateImage::GetUserUnitsFolder()})
        for (const CString& name : qel::ListFolder(folder, L"*.unit2"))
            if (!qel::IsDirectory(qel::JoinPath(folder, name)) && seen.insert(name.GetString()).second) LoadUnitImage(name);
}

// ---------------------------------------------------------------- animations

CAnimationTemplate* CAppImages::FindAnimationTemplate(const CString& name) {
    // Searches from the oldest template on, so of two with the same name the earlier one is
    // returned. Nothing is loaded here; null tells the caller that the name is not held.
    for (const auto& animation : m_lstAnimationTemplates)
        if (animation->GetName() == name) return animation.get();
    return nullptr;
}

CAnimationTemplate* CAppImages::LoadAnimationTemplate(const CString& name) {
    const CString path = CString(L"Data\\Images\\Animations\\") + name + L"\\_ImageDesc.anim";
    std::string bytes;
    // Names come from shared rules sets: one folder below the animations only.
    if (!IsPlainFileName(name) || !qel::ReadFileBytes(qel::ResolveProgramPath(path), bytes, 1 << 20)) {
        // Reached for a refused name as well as for an unreadable file. The name is tested first,
        // so a refused one does not get as far as the read.
        qel::ShowMessageBox(FormatString(GetLanguageText(148, L"Error: Could not open file %s").GetString(),
                                         qel::ResolveProgramPath(path)));
        return nullptr;
    }
    const SAnimationDesc desc = ParseAnimationDesc(name, DecodeAnimationDescText(bytes));
    auto animation = std::make_unique<CAnimationTemplate>();
    animation->SetName(name);
    animation->SetFileBase(desc.m_strFileBase);
    animation->SetImageCenterX(desc.m_iImageCenterX);
    animation->SetImageCenterY(desc.m_iImageCenterY);
    animation->SetFrameTime(desc.m_fFrameTime);
    animation->SetDrawOrder(desc.m_iDrawOrder);
    animation->SetCycles(desc.m_bCyclesInfinitely);
    animation->SetSoundName(desc.m_strSound);
    // Takes no arguments and so relies on what the setters above stored; it has to come after
    // them.
    animation->LoadPNGSequence();
    m_lstAnimationTemplates.push_back(std::move(animation));
    // The move has left the local pointer empty, so the address is taken from the list. Loading
    // does not look for a template of the same name; FindAnimationTemplate does that.
    return m_lstAnimationTemplates.back().get();
}

// ---------------------------------------------------------------- game images

void CAppImages::ReportProgress() {
    CProgressDialog::Refresh();
    // The splash dialog may be absent, while the progress dialog is refreshed through a static
    // call that needs no object.
    if (g_pSplashDialog) g_pSplashDialog->ShowLoadingProgress();
}

void CAppImages::LoadGameImages() {
    if (m_bGameImagesLoaded) return;
    // Set before the work starts, so a call that arrives during loading returns at once, just like
    // one made afterwards.
    m_bGameImagesLoaded = true;
    g_nImagesLoaded = 0;
    // The two phases count as five steps each out of ten. LoadUnitFolders then starts the counters
    // again with a total of its own.
    g_nImagesToLoad = 10;
    ReportProgress();
    LoadFirstPhase();
    g_nImagesLoaded = 5;
    ReportProgress();
    LoadSecondPhase();
    g_nImagesLoaded = 10;
    ReportProgress();
    LoadUnitFolders();
}

void CAppImages::LoadFirstPhase() {
    // These sprites come from the same files as the start-up bitmaps and use the same indices, so
    // a number selects the same picture in either form.
    for (int i = 0; i < kRedNumbers; ++i)
        m_sprRedNumber[static_cast<size_t>(i)].LoadIfEmptyNoKey(ImagePath(FormatString(L"NumberRed%d.bmp", i)), 0, 0);
    for (int i = 1; i < 20; ++i)
        m_sprUnitCount[static_cast<size_t>(i)].LoadIfEmptyNoKey(ImagePath(FormatString(L"NumberOfUnits%d.bmp", i)),
                                                                0, 0);
    m_sprUnitCount[20].LoadIfEmptyNoKey(ImagePath(L"NumberOfUnitsPlus.bmp"), 0, 0);
    m_sprTransportFull.LoadIfEmptyNoKey(ImagePath(L"TransportFull.bmp"), 0, 0);
    for (int i = 0; i < kNumbers; ++i)
        m_sprNumber[static_cast<size_t>(i)].LoadIfEmptyNoKey(ImagePath(FormatString(L"Number%d.bmp", i)), 0, 0);
    m_sprNumberPlus.LoadIfEmptyNoKey(ImagePath(L"NumberPlus.bmp"), 0, 0);
    // The sixteen frames of the selection animation, "Selection-0000" to "Selection-0015", which
    // GetSelectionSpriteAt steps through in this order.
    for (int i = 0; i < 16; ++i)
        m_sprSelection[static_cast<size_t>(i)].LoadWithMask(ImagePath(FormatString(L"Selection-00%02d-Black.bmp", i)),
                                                            ImagePath(FormatString(L"Selection-00%02d-Mask.bmp", i)),
                                                            24, 18);
}

void CAppImages::LoadSecondPhase() {
    using S = EBundleSprite;
    // The short loaders below differ in how transparency is given. This one names no key colour.
    auto plain = [&](S s, const wchar_t* file, int ax = 0, int ay = 0) {
        Sprite(s).LoadIfEmptyNoKey(ImagePath(file), ax, ay);
    };
    // Treats magenta as the key colour, whatever the file type.
    auto keyed = [&](S s, const wchar_t* file, int ax = 0, int ay = 0) {
        Sprite(s).LoadIfEmpty(ImagePath(file), kMagentaKey, ax, ay);
    };
    // Passes a base name without ending, such as "Oil", and leaves the names of the two files to
    // the sprite.
    auto pair = [&](CGLSprite& sprite, const CString& base, int ax, int ay) {
        sprite.LoadBlackAndMask(ImagePath(base), ax, ay);
    };
    // For pairs whose colour and mask files are both named outright, as with "Airfield-Black.bmp"
    // and "Airfield-Mask2.bmp".
    auto masked = [&](CGLSprite& sprite, const wchar_t* colour, const wchar_t* mask, int ax, int ay) {
        sprite.LoadWithMask(ImagePath(colour), ImagePath(mask), ax, ay);
    };
    // These pictures contain text, so a hook may swap the path for one in the user's language;
    // without a hook the standard file is used.
    auto localized = [&](S s, const wchar_t* file) {
        const CString path = ImagePath(file);
        Sprite(s).LoadIfEmptyNoKey(g_pfnLocalizedFilePath ? g_pfnLocalizedFilePath(path) : path, 0, 0);
    };

    plain(S::TagLand, L"TagLand.bmp");
    plain(S::TagWater, L"TagWater.bmp");
    localized(S::WarningOilLow, L"WarningOilLow.png");
    localized(S::WarningOilShortage, L"WarningOilShortage.png");
    pair(Sprite(S::Oil), L"Oil", 24, 23);
    pair(Sprite(S::FoodGrain), L"Food-Grain", 24, 23);
    pair(Sprite(S::FoodFish), L"Food-Fish", 999, 999);
    pair(Sprite(S::Iron), L"Iron", 24, 18);
    pair(Sprite(S::Gold), L"Gold", 24, 18);
    // The order has to match CitySizeClass, where 0 is the largest. With s = 1 and v = 2 the index
    // is 1 * 3 + 2 - 1 = 4, which holds "City-Med-2".
    const wchar_t* const sizes[3] = {L"Big", L"Med", L"Small"};
    for (int s = 0; s < 3; ++s)
        for (int v = 1; v <= 3; ++v)
            pair(m_sprCity[static_cast<size_t>(s * 3 + v - 1)], FormatString(L"City-%s-%d", sizes[s], v), 24, 25);
    pair(Sprite(S::EntrenchB), L"EntrenchB", 24, 18);
    pair(Sprite(S::EntrenchF), L"EntrenchF", 24, 18);
    pair(Sprite(S::Airfield), L"Airfield", 24, 18);
    masked(Sprite(S::Airfield2), L"Airfield-Black.bmp", L"Airfield-Mask2.bmp", 24, 18);
    // The name has no ending here, unlike in the calls around it.
    Sprite(S::DefensePosition).LoadPng(ImagePath(L"DefensePosition"), 32, 24);
    masked(Sprite(S::MoneyLarge), L"Money-Large.bmp", L"Money-Large-Mask.bmp", 15, 17);
    masked(Sprite(S::ProductionUnknown), L"ProductionUnknown-Large.bmp", L"ProductionUnknown-Large_a.bmp", 16, 18);
    plain(S::ProductionCircle, L"ProductionCircle.png", 16, 18);
    masked(Sprite(S::NoProduction), L"NoProduction-Large.bmp", L"NoProduction-Large_a.bmp", 16, 19);
    keyed(S::Smoke1, L"Smoke1.bmp", 10, 23);
    masked(Sprite(S::CheckpointDead), L"CheckpointDead-Black.bmp", L"CheckpointDead-Mask.bmp", 24, 18);
    masked(Sprite(S::PDPoint), L"PDPoint-Black.bmp", L"PDPoint-Mask.bmp", 24, 18);
    plain(S::PDLandPoint, L"PDLandPoint.png", 8, 8);
    masked(Sprite(S::CheckpointPDDropoff), L"MI-CheckpointPDDropoff.bmp", L"MI-CheckpointPDDropoff_a.bmp", 0, 0);
    masked(Sprite(S::CheckpointPDPickup), L"MI-CheckpointPDPickup.bmp", L"MI-CheckpointPDPickup_a.bmp", 0, 0);
    masked(Sprite(S::PDPointFull), L"PDPointFull-Black.bmp", L"PDPointFull-Mask.bmp", 24, 18);
    masked(Sprite(S::Checkpoint), L"Checkpoint-Black.bmp", L"Checkpoint-Mask.bmp", 24, 18);
    plain(S::CheckpointJoin, L"CheckpointJoin.png", 24, 18);
    plain(S::CheckpointLoad, L"CheckpointLoad.png", 24, 18);
    plain(S::CheckpointUnload, L"CheckpointUnload.png", 24, 18);
    masked(Sprite(S::Target), L"Target-Black.bmp", L"Target-Mask.bmp", 24, 18);
    masked(Sprite(S::Target2), L"Target2-Black.bmp", L"Target2-Mask.bmp", 24, 18);
    plain(S::Bombard, L"Bombard.png");
    plain(S::ArtilleryShell, L"ArtilleryShell.png", 4, 4);
    keyed(S::MovementNode, L"MI-MovementNode.bmp");
    keyed(S::MovementNode2, L"MI-MovementNode2.bmp");
    keyed(S::MovementNode3, L"MI-MovementNode3.bmp");
    keyed(S::MovementNodeDead, L"MI-MovementNodeDead.bmp");
    keyed(S::MovementNodeWhite, L"MI-MovementNode-White.bmp");
    // Sixteen arrows, the same range that GetDirectionArrowSprite accepts.
    for (int i = 0; i < 16; ++i)
        m_sprDirectionArrow[static_cast<size_t>(i)].LoadWithMask(
            ImagePath(FormatString(L"DirectionArrow-00%02d-Black.bmp", i)),
            ImagePath(FormatString(L"DirectionArrow-00%02d-Mask.bmp", i)), 48, 36);
    for (int i = 0; i < 6; ++i) {
        m_sprDamage[static_cast<size_t>(i)].LoadIfEmptyNoKey(ImagePath(FormatString(L"Damage-%d.bmp", i)), 0, 0);
        m_sprUpgrade[static_cast<size_t>(i)].LoadIfEmptyNoKey(ImagePath(FormatString(L"Upgrade-%d.bmp", i)), 0, 0);
    }
    // Made in memory from opaque white, so it depends on no file.
    m_texWhite.Init(2, 2);
    m_texWhite.Fill(255, 255, 255, 255);
    masked(Sprite(S::ZoneOfControlInCombat), L"ZoneOfControl-InCombat-Black.bmp", L"ZoneOfControl-InCombat-Mask.bmp",
           32, 24);
    plain(S::BuildingAirfield1, L"BuildingAirfield1.png");
    plain(S::BuildingAirfield2, L"BuildingAirfield2.png");
    plain(S::GreenBar, L"GreenBar-2px.bmp");
    // The five stages share one colour picture and differ only in their masks, "Combat1_a.bmp" to
    // "Combat5_a.bmp".
    for (int i = 0; i < 5; ++i)
        m_sprCombat[static_cast<size_t>(i)].LoadWithMask(ImagePath(L"Combat1.bmp"),
                                                         ImagePath(FormatString(L"Combat%d_a.bmp", i + 1)), 25, 12);
    plain(S::WhiteDiamond, L"WhiteDiamond.png", 42, 42);
    plain(S::WhiteCircle, L"WhiteCircle.png", 32, 32);
    // The position in this list is the index into m_sprOrders2, so the order must not change on
    // its own.
    const wchar_t* const orders[9] = {L"MoveTo",         L"Recon",         L"AttackWeaker",
                                      L"AttackAll",      L"AttackGround",  L"AttackAircraft",
                                      L"AttackAntiAir",  L"AttackSeaUnits", L"AttackAsterisk"};
    for (int i = 0; i < 9; ++i)
        m_sprOrders2[static_cast<size_t>(i)].LoadIfEmptyNoKey(ImagePath(FormatString(L"Orders-%s2.png", orders[i])),
                                                              0, 0);
    // The key here is magenta, although PngKeyOf gives grey 200 for the bitmap of the same file; a
    // change to one does not reach the other.
    keyed(S::EntrenchSmall, L"Entrench-Small-Gray.png", 11, 7);
    keyed(S::EntrenchSmallOneTurn, L"Entrench-Small-Gray-OneTurn.png", 11, 12);
    keyed(S::EntrenchSmallFiveTurns, L"Entrench-Small-Gray-FiveTurns.png", 11, 12);
    keyed(S::EntrenchSmallRepair, L"Entrench-Small-Gray-Repair.png", 11, 15);
    keyed(S::UpgradePurple, L"Upgrade-Purple.bmp", 8, 17);
    plain(S::YellowArrowUp, L"YellowArrowUp.png");
    plain(S::YellowArrowDown, L"YellowArrowDown.png");
    plain(S::YellowDiamond, L"YellowDiamond.png", 6, 6);
    plain(S::MapColoring, L"MapColoring.png", 32, 32);
    plain(S::AIAnnotation, L"AIAnnotation.png", 50, 50);
    plain(S::BlackCircleMask, L"BlackCircleMask.png", 16, 16);
    plain(S::Death, L"Death.png", 10, 14);
    plain(S::Chat, L"Chat.png");
    plain(S::Add, L"Add.png");
    plain(S::Alert, L"Alert.png");
    keyed(S::ClockBmp, L"Clock.bmp");
    plain(S::ClockPng, L"Clock.png");
    plain(S::Info, L"Info.png");
    keyed(S::Message, L"Message.bmp");
    keyed(S::TargetSmall, L"Target.bmp");
    plain(S::Trade, L"Trade.png");
    plain(S::SpeakerOn, L"SpeakerOn.png");
    keyed(S::Anchor, L"Anchor.bmp");
    masked(Sprite(S::StartLocation), L"StartLocation-Black.bmp", L"StartLocation-Mask.bmp", 32, 24);
    plain(S::ReinforcementsSmall, L"Reinforcements-Small.png", 7, 17);
    keyed(S::NationalBorder, L"NationalBorder.bmp", 1, 1);
    keyed(S::NationalBorder3, L"NationalBorder3.bmp", 1, 1);
    plain(S::NuclearSymbol, L"NuclearSymbol.png");
    plain(S::ParachuteSymbol, L"ParachuteSymbol.png");
    keyed(S::DispositionWhite, L"Disposition-White.bmp");
    keyed(S::DispositionYellow, L"Disposition-Yellow.bmp");
    keyed(S::DispositionOrange, L"Disposition-Orange.bmp");
    keyed(S::DispositionRed, L"Disposition-Red.bmp");
    keyed(S::DispositionDefend, L"Disposition-Defend.bmp");
    // The order fixes the terrain index and must agree with the rows of kFlatTerrain.
    const wchar_t* const terrain[kTerrainKinds] = {L"Arctic", L"Desert", L"Grass", L"Forest", L"Swamp", L"Water"};
    for (int i = 0; i < kTerrainKinds; ++i) {
        CGLTexture& texture = m_texTerrain[static_cast<size_t>(i)];
        const CString path = ImagePath(FormatString(L"Terrain\\%s.bmp", terrain[i]));
        // A missing file was reported by the load; a wrong size is logged here.
        const bool loaded = texture.LoadFromFile(path, 0, 0);
        // The check has to stand first: it also fills in the flat colour, and with the operands
        // swapped a missing file would skip it and leave the texture unusable.
        if (!CheckTerrainTexture(texture, i) && loaded)
            LogFileError(FormatString(L"Error Loading File: %s is not 256 x 256", path));
    }
    for (int i = 0; i < 5; ++i)
        m_sprMountain[static_cast<size_t>(i)].LoadIfEmptyNoKey(
            ImagePath(FormatString(L"Terrain-Mountain%d.png", i + 1)), 22, 23);
    plain(S::NewRoadChunkIndicator, L"NewRoadChunkIndicator.png", 3, 3);
    plain(S::NewRoadChunkIndicatorLast, L"NewRoadChunkIndicator-Last.png", 3, 3);
    masked(Sprite(S::ZoneOfControl), L"ZoneOfControl-Black.bmp", L"ZoneOfControl-Mask.bmp", 32, 24);
    plain(S::MultipleUnits, L"MultipleUnits.png", 31, 17);
    plain(S::UnitGroupFrame, L"UnitGroup2.png", 10, 10);
}

// One row for each terrain kind, in the order of the names in LoadSecondPhase. The bytes go to
// Fill as they stand, blue first.
const uint8_t CAppImages::kFlatTerrain[kTerrainKinds][3] = {
    {235, 235, 230}, {120, 190, 215}, {60, 150, 90}, {40, 100, 45}, {70, 110, 95}, {150, 90, 40}};

// Returns true and leaves the texture alone when it is exactly 256 x 256. Otherwise the whole
// content is replaced by the flat colour, so a 128 x 128 picture is not stretched but lost, and
// the caller can rely on the size either way.
bool CAppImages::CheckTerrainTexture(CGLTexture& texture, int kind) {
    constexpr int kSize = 256;
    if (texture.GetWidth() == kSize && texture.GetHeight() == kSize) return true;
    // Clamping keeps the lookup inside the table for a kind out of range.
    const uint8_t* bgr = kFlatTerrain[std::clamp(kind, 0, kTerrainKinds - 1)];
    texture.Init(kSize, kSize);
    // Held as a file-loaded texture: blue, green, red, alpha.
    texture.Fill(bgr[0], bgr[1], bgr[2], 255);
    return false;
}

void CAppImages::LoadUnitFolders() {
    const CString real = qel::ResolveProgramPath(CString(kUnits));
    std::vector<CString> names;
    // The names are collected before anything is loaded, because the progress display needs the
    // total first. Plain files in the folder are left out and not counted.
    for (const CString& name : qel::ListFolder(real, L"*.*", true))
        if (qel::IsDirectory(qel::JoinPath(real, name))) names.push_back(name);
    g_nImagesLoaded = 0;
    g_nImagesToLoad = static_cast<int>(names.size());
    for (const CString& name : names) {
        LoadUnitImage(name);
        // Counted after the load, so the display reaches the full total only when the last folder
        // is done.
        ++g_nImagesLoaded;
        ReportProgress();
    }
}

// ---------------------------------------------------------------- pickers

CGLSprite* CAppImages::GetSelectionSprite() {
    // Without a clock hook the system tick count serves. Dividing by 1000.0 keeps the fraction of
    // a second, which the frame choice needs.
    const double seconds = m_pfnRunningTime ? m_pfnRunningTime() : qel::gui::GetTickCount() / 1000.0;
    return GetSelectionSpriteAt(seconds);
}

CGLSprite* CAppImages::GetSelectionSpriteAt(double runningSeconds) {
    // The step through a 64-bit integer lets a large or negative time wrap; converting such a
    // double straight to uint32_t is undefined.
    const auto ms = static_cast<uint32_t>(static_cast<int64_t>(runningSeconds * 1000));
    // Each frame lasts 60 ms and the cycle 960 ms. At 1.5 seconds, 1500 / 60 = 25 and 25 % 16 = 9,
    // so frame 9 is shown.
    return &m_sprSelection[(ms / 60) % 16];
}

CGLSprite* CAppImages::GetDirectionArrowSprite(int index) {
    // An index out of range gives null instead of the nearest arrow, so callers must test the
    // result.
    if (index < 0 || index > 15) return nullptr;
    return &m_sprDirectionArrow[static_cast<size_t>(index)];
}

// Numbers above 10 show picture 10. A negative int passed in becomes a huge unsigned value and
// ends there too.
CGLSprite* CAppImages::GetRedNumberSprite(unsigned n) { return &m_sprRedNumber[std::min(n, 10u)]; }

CMaskedBitmap* CAppImages::GetUnitCountBitmap(int n) {
    // No picture for 0 or less; from 20 on it is the plus picture in slot 20.
    return n <= 0 ? nullptr : &m_bmpUnitCount[static_cast<size_t>(std::min(n, 20))];
}

CGLSprite* CAppImages::GetUnitCountSprite(int n) {
    return n <= 0 ? nullptr : &m_sprUnitCount[static_cast<size_t>(std::min(n, 20))];
}

// Values above 199 show picture 199, and the sprite version below does the same.
CMaskedBitmap* CAppImages::GetNumberBitmap(unsigned n) { return &m_bmpNumber[std::min(n, 199u)]; }

CGLSprite* CAppImages::GetNumberImage(unsigned n) { return &m_sprNumber[std::min(n, 199u)]; }

int CAppImages::DamageStep(int maximum, int current) {
    // -1 means nothing to show: the unit is undamaged, or the maximum is unusable and would lead
    // to a division by zero.
    if (maximum <= 0 || current >= maximum) return -1;
    // Step 5 is kept for exactly 0, so a unit with a little strength left shows at most step 4.
    if (current == 0) return 5;
    // Both sides are made float because integer division would give 0 for every partly damaged
    // unit. With 3 of 10 left, r is 0.3 and the step is 3; a higher step means more damage.
    const float r = static_cast<float>(current) / static_cast<float>(maximum);
    if (r < 0.2f) return 4;
    if (r < 0.4f) return 3;
    if (r < 0.6f) return 2;
    if (r < 0.8f) return 1;
    return 0;
}

// Unlike damage, the step rises with the fraction: 0.5 gives 3 and 1.0 gives 5. Exactly 0 has no
// picture, and a negative value has picture 0 to itself.
int CAppImages::UpgradeStep(float f) {
    if (f == 0) return -1;
    if (f < 0) return 0;
    if (f < 0.2f) return 1;
    if (f < 0.4f) return 2;
    if (f < 0.6f) return 3;
    if (f < 0.8f) return 4;
    if (f <= 1.0f) return 5;
    // Reached for fractions above 1 and for NaN, which fails the comparisons above; the callers
    // turn -1 into null.
    return -1;
}

// Sizes below 8 are class 2, from 8 to below 12 class 1, and from 12 up class 0, the order in
// which the city pictures are stored.
int CAppImages::CitySizeClass(float size) { return size < 8 ? 2 : size < 12 ? 1 : 0; }

CMaskedBitmap* CAppImages::GetDamageBitmap(int maximum, int current) {
    const int step = DamageStep(maximum, current);
    return step < 0 ? nullptr : &m_bmpDamage[static_cast<size_t>(step)];
}

CGLSprite* CAppImages::GetDamageSprite(int maximum, int current) {
    // The same step as for the bitmap, so list and map agree on a unit's state.
    const int step = DamageStep(maximum, current);
    return step < 0 ? nullptr : &m_sprDamage[static_cast<size_t>(step)];
}

CMaskedBitmap* CAppImages::GetUpgradeBitmap(float fraction) {
    const int step = UpgradeStep(fraction);
    return step < 0 ? nullptr : &m_bmpUpgrade[static_cast<size_t>(step)];
}

CGLSprite* CAppImages::GetUpgradeSprite(float fraction) {
    const int step = UpgradeStep(fraction);
    return step < 0 ? nullptr : &m_sprUpgrade[static_cast<size_t>(step)];
}

CMaskedBitmap* CAppImages::GetCityImage(float size, int variant) {
    // The remainder is taken before abs, so any int gives a variant from 0 to 2: -4 % 3 is -1,
    // which becomes 1. A city of size 9 with variant 4 gets 1 * 3 + 1 = 4, the second medium
    // picture.
    return &m_bmpCity[static_cast<size_t>(CitySizeClass(size) * 3 + std::abs(variant % 3))];
}

CGLSprite* CAppImages::GetCitySprite(float size, int variant) {
    return &m_sprCity[static_cast<size_t>(CitySizeClass(size) * 3 + std::abs(variant % 3))];
}

// ---------------------------------------------------------------- labels

void CAppImages::DrawLabel(ELabel label, float x, float y, int colour) {
    CGLTexture& texture = m_texLabels[label];
    int& width = m_iLabelWidths[label];
    // A height of 0 marks a label not rendered yet. The text is looked up and rendered at the
    // first draw and then kept, so a later change of language does not alter a label already made.
    if (texture.GetHeight() == 0) {
        CString text;
        switch (label) {
            case LabelReturnHome: text = GetLanguageText(2516, L"Return Home Range"); break;
            case LabelMovementLimit: text = GetLanguageText(1907, L"Movement Limit"); break;
            case LabelOneTurn: text = GetLanguageText(620, L"1 Turn"); break;
            case LabelTwoTurns: text = FormatString(GetLanguageText(1566, L"%d Turns").GetString(), 2); break;
            // Stands for three turns; two and three turns share one translated pattern and differ
            // in the number put into it.
            default: text = FormatString(GetLanguageText(1566, L"%d Turns").GetString(), 3); break;
        }
        // The width is kept beside the texture because later draws skip the rendering but still
        // need it for centring.
        width = texture.RenderText(text);
    }
    // The colour is read as 0xRRGGBB: 0xFF8000 gives 1.0, about 0.5 and 0. It is applied at
    // drawing time, so one rendered label serves in any colour.
    const qel::mapgl::Tint tint{((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                                (colour & 0xFF) / 255.0f};
    // Half the text width is subtracted to centre the label on x; the division is of integers, so
    // a width of 45 shifts it by 22.
    texture.DrawWrapped(x - width / 2, y + 10, tint, 1.0f);
}

// The five public label calls differ only in the slot they name, and each slot holds its own
// texture and width.
void CAppImages::DrawReturnHomeRangeLabel(float x, float y, int colour) { DrawLabel(LabelReturnHome, x, y, colour); }
void CAppImages::DrawMovementLimitLabel(float x, float y, int colour) { DrawLabel(LabelMovementLimit, x, y, colour); }
void CAppImages::DrawOneTurnLabel(float x, float y, int colour) { DrawLabel(LabelOneTurn, x, y, colour); }
void CAppImages::DrawTwoTurnsLabel(float x, float y, int colour) { DrawLabel(LabelTwoTurns, x, y, colour); }
void CAppImages::DrawThreeTurnsLabel(float x, float y, int colour) { DrawLabel(LabelThreeTurns, x, y, colour); }
