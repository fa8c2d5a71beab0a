// CAppImages: the graphics bundle, the one holder of the program's fixed
// pictures. Interface bitmaps and flags load at start-up (LoadAll); the map's
// sprites, textures and every unit folder load once when a screen first needs
// them (LoadGameImages). Pickers hand out members by number, fraction, size
// class or running time, so drawing never looks a picture up by name. Unit
// images and animation templates are cached by name. Pictures live until the
// program ends. User-interface thread only.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapview/gl/GLSprite.h"
#include "mapview/gl/GLTexture.h"
#include "platform/String.h"
#include "rules/AnimationTemplate.h"
#include "rules/UnitImageLibrary.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/ToolkitPictures.h"
#include "world/MapDrawing.h"

class CAppImages;
class CUnitTemplateImage;

extern CAppImages* g_pAppImages;
// The toolkit's check-box pictures, set while the bundle loads.
extern CMaskedBitmap* g_pCheckedBitmap;
extern CMaskedBitmap* g_pUncheckedBitmap;

// The single map sprites of the game images, in load order.
enum class EBundleSprite {
    TagLand, TagWater, WarningOilLow, WarningOilShortage,
    Oil, FoodGrain, FoodFish, Iron, Gold,
    EntrenchB, EntrenchF, Airfield, Airfield2,
    DefensePosition, MoneyLarge, ProductionUnknown, ProductionCircle, NoProduction, Smoke1,
    CheckpointDead, PDPoint, PDLandPoint, CheckpointPDDropoff, CheckpointPDPickup, PDPointFull,
    Checkpoint, CheckpointJoin, CheckpointLoad, CheckpointUnload, Target, Target2,
    Bombard, ArtilleryShell,
    MovementNode, MovementNode2, MovementNode3, MovementNodeDead, MovementNodeWhite,
    ZoneOfControlInCombat, BuildingAirfield1, BuildingAirfield2, GreenBar,
    WhiteDiamond, WhiteCircle,
    EntrenchSmall, EntrenchSmallOneTurn, EntrenchSmallFiveTurns, EntrenchSmallRepair, UpgradePurple,
    YellowArrowUp, YellowArrowDown, YellowDiamond, MapColoring, AIAnnotation, BlackCircleMask, Death,
    Chat, Add, Alert, ClockBmp, ClockPng, Info, Message, TargetSmall, Trade, SpeakerOn, Anchor,
    StartLocation, ReinforcementsSmall, NationalBorder, NationalBorder3, NuclearSymbol, ParachuteSymbol,
    DispositionWhite, DispositionYellow, DispositionOrange, DispositionRed, DispositionDefend,
    NewRoadChunkIndicator, NewRoadChunkIndicatorLast, ZoneOfControl, MultipleUnits,
    UnitGroupFrame,
    kCount
};

class CAppImages : public IToolkitPictures, public IAnimationTemplateSource, public IMarkPictures {
public:
    static constexpr int kNumbers = 200;
    static constexpr int kUnitCounts = 21;  // 1..19 and Plus at 20
    static constexpr int kRedNumbers = 11;
    static constexpr int kTerrainKinds = 6;  // Arctic, Desert, Grass, Forest, Swamp, Water

    // Empty pictures and lists; becomes g_pAppImages and the template source.
    CAppImages();
    ~CAppImages() override;
    CAppImages(const CAppImages&) = delete;
    CAppImages& operator=(const CAppImages&) = delete;

    // Loading
    // The flag bitmaps, then every interface bitmap (start-up, once).
    void LoadAll();
    // The map's sprites and textures, then every unit folder, with progress;
    // only the first call does anything.
    void LoadGameImages();
    bool AreGameImagesLoaded() const { return m_bGameImagesLoaded; }
    // The flag bitmaps alone (the first step of LoadAll).
    void LoadFlags();

    // Flags
    // The flag bitmap whose file is "<name>.bmp" in the flag folder; null if none.
    CMaskedBitmap* FindFlagBitmap(const CString& name) const;
    // The sprite of "Data\Images\Flags\<name>.bmp", made at the first request;
    // null for a name that is not a bare file name.
    CGLSprite* LoadFlagBitmap(const CString& name);
    int GetFlagBitmapCount() const { return static_cast<int>(m_lstFlagBitmaps.size()); }
    const CMaskedBitmap* GetFlagBitmap(int i) const { return m_lstFlagBitmaps[static_cast<size_t>(i)].get(); }

    // Unit images (cached by the name asked for)
    CUnitTemplateImage* FindUnitImage(const CString& name) const { return m_lstUnitImages.FindUnitImage(name); }
    // Never null: a name that cannot be read gives an empty image (default picture).
    CUnitTemplateImage* LoadUnitImage(const CString& name) { return m_lstUnitImages.LoadUnitImage(name); }
    // Every ".unit2" file of the units folder.
    void LoadAllUnitImageFiles();
    const CUnitImageLibrary& GetUnitImages() const { return m_lstUnitImages; }
    CUnitImageLibrary& GetUnitImages() { return m_lstUnitImages; }

    // Animation templates (cached by name for the program's life)
    // The first template of that name, case-sensitive; null if none.
    CAnimationTemplate* FindAnimationTemplate(const CString& name) override;
    // A new template read from "Data\Images\Animations\<name>\_ImageDesc.anim"
    // and its frames, appended to the cache (also when no frame was found).
    // Null, with "Error: Could not open file %s", when the description cannot
    // be opened or the name is not a bare folder name.
    CAnimationTemplate* LoadAnimationTemplate(const CString& name) override;
    int GetAnimationTemplateCount() const { return static_cast<int>(m_lstAnimationTemplates.size()); }

    // Pickers
    // The selection ring's frame at the running time (a new frame every 60 ms).
    CGLSprite* GetSelectionSprite();
    CGLSprite* GetSelectionSpriteAt(double runningSeconds);
    CGLSprite* GetDirectionArrowSprite(int index);
    CGLSprite* GetRedNumberSprite(unsigned n);
    CMaskedBitmap* GetUnitCountBitmap(int n);
    CGLSprite* GetUnitCountSprite(int n);
    CMaskedBitmap* GetNumberBitmap(unsigned n);
    CGLSprite* GetNumberImage(unsigned n);
    CMaskedBitmap* GetDamageBitmap(int maximum, int current);
    CGLSprite* GetDamageSprite(int maximum, int current);
    CMaskedBitmap* GetUpgradeBitmap(float fraction);
    CGLSprite* GetUpgradeSprite(float fraction);
    CMaskedBitmap* GetCityImage(float size, int variant);
    CGLSprite* GetCitySprite(float size, int variant);
    // Step 0..5 of the damage and upgrade series; -1 for none.
    static int DamageStep(int maximum, int current);
    static int UpgradeStep(float fraction);
    // 0 big, 1 medium, 2 small.
    static int CitySizeClass(float size);

    // The picture of a mark the map objects draw, once the game images are
    // loaded; null for marks the bundle has no picture for (player flags:
    // the caller knows the player's flag name).
    CGLSprite* GetMapSprite(const CMapSprite& sprite);
    // IMarkPictures: the interface bitmaps of the fixed objects' pictures
    // (their small ones are the same pictures).
    const CMaskedBitmap* GetMarkPicture(const CMapSprite& sprite, bool small) override;

    CGLSprite& Sprite(EBundleSprite which) { return m_sprites[static_cast<size_t>(which)]; }
    CGLSprite& CombatSprite(int frame) { return m_sprCombat[static_cast<size_t>(frame % 5)]; }
    CGLSprite& MountainSprite(int i) { return m_sprMountain[static_cast<size_t>(i % 5)]; }
    CGLSprite& OrderSprite(int i) { return m_sprOrders2[static_cast<size_t>(i % 9)]; }
    CGLTexture& WhiteTexture() { return m_texWhite; }
    // Blue, green, red, alpha; always 256 x 256 once the game images are loaded.
    CGLTexture& TerrainTexture(int kind) { return m_texTerrain[static_cast<size_t>(kind)]; }
    // Blue, green, red of each terrain kind's flat stand-in.
    static const uint8_t kFlatTerrain[kTerrainKinds][3];
    // Keeps a terrain texture that is 256 x 256 with pixels; anything else
    // becomes a flat one of the kind's colour, and false.
    static bool CheckTerrainTexture(CGLTexture& texture, int kind);
    CMaskedBitmap* GetDefaultUnitBitmap() { return &m_bmpDefaultUnit; }

    // Fixed labels centred below (x, y), colour 0xRRGGBB; rendered at first use.
    void DrawReturnHomeRangeLabel(float x, float y, int colour);
    void DrawMovementLimitLabel(float x, float y, int colour);
    void DrawOneTurnLabel(float x, float y, int colour);
    void DrawTwoTurnsLabel(float x, float y, int colour);
    void DrawThreeTurnsLabel(float x, float y, int colour);

    // IToolkitPictures: an interface bitmap by the file it was loaded from
    // ("Data\Images\UI-ReplayTurn.bmp"); null when the bundle has none.
    CMaskedBitmap* GetPicture(const CString& fileName) override;

    // Where the running time comes from (seconds); the application sets it.
    double (*m_pfnRunningTime)() = nullptr;

private:
    enum ELabel { LabelReturnHome, LabelMovementLimit, LabelOneTurn, LabelTwoTurns, LabelThreeTurns, kLabels };
    void LoadInterfaceBitmaps();
    CMaskedBitmap& LoadBitmap(CMaskedBitmap& bitmap, const CString& path);
    CMaskedBitmap& LoadListBitmap(const CString& path);
    void LoadFirstPhase();
    void LoadSecondPhase();
    void LoadUnitFolders();
    void ReportProgress();
    void DrawLabel(ELabel label, float x, float y, int colour);

    CUnitImageLibrary m_lstUnitImages;
    std::vector<std::unique_ptr<CAnimationTemplate>> m_lstAnimationTemplates;
    bool m_bGameImagesLoaded = false;

    // Interface bitmaps
    CMaskedBitmap m_bmpDefaultUnit;  // "UI-Yield2.png"
    std::array<CMaskedBitmap, 6> m_bmpDamage, m_bmpUpgrade;
    std::array<CMaskedBitmap, 9> m_bmpCity;  // big, medium, small; variants 1..3
    std::array<CMaskedBitmap, kRedNumbers> m_bmpRedNumber;
    std::array<CMaskedBitmap, kUnitCounts> m_bmpUnitCount;
    std::array<CMaskedBitmap, kNumbers> m_bmpNumber;
    CMaskedBitmap m_bmpNumberPlus;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_bmpOthers;  // the rest of the start-up list, in order
    std::map<std::wstring, CMaskedBitmap*> m_bitmapsByFile;   // every interface bitmap by its path

    // Flags
    std::vector<std::unique_ptr<CMaskedBitmap>> m_lstFlagBitmaps;  // ascending by file name
    struct SFlagSprite {
        CString m_strPath;
        std::unique_ptr<CGLSprite> m_pSprite;
    };
    std::vector<SFlagSprite> m_lstFlagSprites;

    // Map sprites and textures
    std::array<CGLSprite, kRedNumbers> m_sprRedNumber;
    std::array<CGLSprite, kUnitCounts> m_sprUnitCount;
    CGLSprite m_sprTransportFull;
    std::array<CGLSprite, kNumbers> m_sprNumber;
    CGLSprite m_sprNumberPlus;
    std::array<CGLSprite, 16> m_sprSelection;
    std::array<CGLSprite, 9> m_sprCity;
    std::array<CGLSprite, 16> m_sprDirectionArrow;
    std::array<CGLSprite, 6> m_sprDamage, m_sprUpgrade;
    CGLTexture m_texWhite;
    std::array<CGLSprite, 5> m_sprCombat;
    std::array<CGLSprite, 9> m_sprOrders2;
    std::array<CGLTexture, kTerrainKinds> m_texTerrain;
    std::array<CGLSprite, 5> m_sprMountain;
    std::array<CGLSprite, static_cast<size_t>(EBundleSprite::kCount)> m_sprites;

    // Fixed labels
    std::array<CGLTexture, kLabels> m_texLabels;
    std::array<int, kLabels> m_iLabelWidths{};
};
