// Which of the bundle's pictures stands for each mark the map objects draw.
#include <algorithm>

#include "mapview/images/AppImages.h"
#include "world/MapDrawing.h"

// Turns a map object's abstract mark into one of the bundle's pictures, so drawing code needs to
// know only a kind, up to two numbers and a name. GetMapSprite switches on the kind and returns a
// fixed sprite or passes the numbers to a picker; GetMarkPicture does the same with interface
// bitmaps for a few kinds. What the numbers mean depends on the kind. Returned pictures belong to
// the bundle, so callers must not delete them. Fixed sprites are returned by address, so a
// non-null result does not prove that the game images are loaded.
CGLSprite* CAppImages::GetMapSprite(const CMapSprite& sprite) {
    using S = EBundleSprite;
    const int v = sprite.m_iValue;
    switch (sprite.m_kind) {
        case EMapSprite::Selection: return GetSelectionSprite();
        case EMapSprite::Ghost: return &Sprite(S::MovementNodeDead);
        case EMapSprite::CombatMark: return &Sprite(S::ZoneOfControlInCombat);
        // The clamp keeps the index inside the sixteen arrow sprites: 20 gives arrow 15 and -3
        // gives arrow 0.
        case EMapSprite::DirectionArrow: return GetDirectionArrowSprite(std::clamp(v, 0, 15));
        // Negative values become 0 before the cast; otherwise -1 would turn into a huge unsigned
        // number.
        case EMapSprite::Digit: return GetNumberImage(static_cast<unsigned>(std::max(v, 0)));
        // The second value is the maximum and the first the current amount, so the arguments go in
        // reverse order.
        case EMapSprite::HitPointBar: return GetDamageSprite(sprite.m_iValue2, v);
        // The value is a percentage and the picker takes a fraction: 50 becomes 0.5.
        case EMapSprite::UpgradeBar: return GetUpgradeSprite(static_cast<float>(v) / 100.0f);
        case EMapSprite::EntrenchedBelow: return &Sprite(S::EntrenchB);
        case EMapSprite::EntrenchedAbove: return &Sprite(S::EntrenchF);
        case EMapSprite::FieldOrderIcon:
            // These order numbers are not contiguous; 5, 7, 8 and any other unlisted number have
            // no icon, so the caller must accept null.
            switch (v) {
                case 1: return &Sprite(S::DispositionWhite);
                case 2: return &Sprite(S::DispositionYellow);
                case 3: return &Sprite(S::DispositionOrange);
                case 4: return &Sprite(S::DispositionRed);
                case 6: return &Sprite(S::DispositionDefend);
                case 9: case 10: return &Sprite(S::EntrenchSmall);
                default: return nullptr;
            }
        // Even values give the first picture and odd ones the second, so a rising counter
        // alternates between them.
        case EMapSprite::AirfieldBuilding: return &Sprite(v % 2 ? S::BuildingAirfield2 : S::BuildingAirfield1);
        case EMapSprite::ProgressPixel: return &Sprite(S::GreenBar);
        case EMapSprite::SpaceMark: return &Sprite(S::YellowArrowUp);
        case EMapSprite::FullMark: return &m_sprTransportFull;
        case EMapSprite::WarningMark: return &Sprite(S::Alert);
        case EMapSprite::OutOfFuel: return &Sprite(S::WarningOilShortage);
        case EMapSprite::ExperienceMark: return &Sprite(S::YellowDiamond);
        case EMapSprite::SpecialSymbol:
            // Find gives a position, or -1 when the text is absent, so a match at the very start
            // counts as well. Names without "Para" get the nuclear symbol.
            return &Sprite(sprite.m_strName.Find(L"Para") >= 0 ? S::ParachuteSymbol : S::NuclearSymbol);
        // CombatSprite wraps by remainder 5, so frame 7 shows sprite 2. A negative remainder would
        // index outside the array, hence the floor of 0.
        case EMapSprite::CombatMarker: return &CombatSprite(std::max(v, 0));
        case EMapSprite::PopulationMark:
        case EMapSprite::AmountMark: return GetRedNumberSprite(static_cast<unsigned>(std::max(v, 0)));
        case EMapSprite::EntrenchedPanel: return &Sprite(v ? S::EntrenchF : S::EntrenchB);
        case EMapSprite::NamedFlag: return LoadFlagBitmap(sprite.m_strName);
        case EMapSprite::SentryUntilRepaired: return &Sprite(S::EntrenchSmallRepair);
        case EMapSprite::SentryIndefinite: return &Sprite(S::EntrenchSmall);
        case EMapSprite::SentryOneTurn: return &Sprite(S::EntrenchSmallOneTurn);
        case EMapSprite::SentryTimed: return &Sprite(S::EntrenchSmallFiveTurns);
        case EMapSprite::DisbandMarker: return &Sprite(S::Death);
        case EMapSprite::MoveMarker: return &Sprite(S::Checkpoint);
        case EMapSprite::JoinMarker: return &Sprite(S::CheckpointJoin);
        case EMapSprite::AttackMarker: return &Sprite(S::Target);
        case EMapSprite::EnterMarker: return &Sprite(S::CheckpointLoad);
        case EMapSprite::ExitMarker: return &Sprite(S::CheckpointUnload);
        case EMapSprite::BuildAirfieldMarker: return &Sprite(S::Airfield2);
        case EMapSprite::UpgradeMarker: return &Sprite(S::UpgradePurple);
        case EMapSprite::TargetMarker: return &Sprite(S::Target2);
        case EMapSprite::PathDot:
            return &Sprite(v == 1 ? S::MovementNode2 : v == 2 ? S::MovementNode3 : S::MovementNode);
        // The floor here is 1, unlike the amount marks, so a hit of 0 is shown as 1.
        case EMapSprite::HitNumber: return GetRedNumberSprite(static_cast<unsigned>(std::max(v, 1)));
        case EMapSprite::DeathMarker: return &Sprite(S::Death);
        // The first value is the city's size and the second its picture variant; GetMarkPicture
        // reads them the same way.
        case EMapSprite::CityPicture: return GetCitySprite(static_cast<float>(v), sprite.m_iValue2);
        case EMapSprite::AirfieldPicture: return &Sprite(S::Airfield);
        case EMapSprite::FortificationPicture: return &Sprite(S::DefensePosition);
        case EMapSprite::ResourcePicture:
            // Names must match exactly. For food, a non-zero value selects grain and zero selects
            // fish.
            if (sprite.m_strName == L"Oil") return &Sprite(S::Oil);
            if (sprite.m_strName == L"Iron") return &Sprite(S::Iron);
            if (sprite.m_strName == L"Gold") return &Sprite(S::Gold);
            if (sprite.m_strName == L"Food") return &Sprite(v ? S::FoodGrain : S::FoodFish);
            return nullptr;
        case EMapSprite::OilDerrick: return &Sprite(v ? S::TagLand : S::TagWater);
        case EMapSprite::Smoke: return &Sprite(S::Smoke1);
        case EMapSprite::StartLocation: return &Sprite(S::StartLocation);
        case EMapSprite::CoastalMark: return &Sprite(S::Anchor);
        case EMapSprite::MoneyItem: return &Sprite(S::MoneyLarge);
        case EMapSprite::IdleMarker: return &Sprite(S::NoProduction);
        case EMapSprite::ForeignCityMarker: return &Sprite(S::ProductionUnknown);
        case EMapSprite::UnitCount: return GetUnitCountSprite(v);
        case EMapSprite::GroupFrame: return &Sprite(S::UnitGroupFrame);
        case EMapSprite::BuildingPicture:
        case EMapSprite::PlayerFlag:
        case EMapSprite::NeutralFlag: return nullptr;
    }
    // The switch has no default, so a kind without a case ends here and draws nothing.
    return nullptr;
}

// Needs the interface bitmaps, not the map sprites. Kinds outside the switch give null.
const CMaskedBitmap* CAppImages::GetMarkPicture(const CMapSprite& sprite, bool small) {
    (void)small;
    // Looks the picture up by its full path, the key it was loaded under. A bitmap of zero width
    // counts as missing, so callers get either null or something with a width.
    auto file = [&](const wchar_t* name) -> const CMaskedBitmap* {
        const CMaskedBitmap* picture = GetPicture(CString(L"Data\\Images\\") + name);
        return picture && picture->GetWidth() > 0 ? picture : nullptr;
    };
    switch (sprite.m_kind) {
        case EMapSprite::CityPicture: return GetCityImage(static_cast<float>(sprite.m_iValue), sprite.m_iValue2);
        case EMapSprite::AirfieldPicture: return file(L"Airfield-Gray.bmp");
        case EMapSprite::FortificationPicture: return file(L"DefensePosition.png");
        case EMapSprite::ResourcePicture:
            if (sprite.m_strName == L"Oil") return file(L"Oil-Gray.bmp");
            if (sprite.m_strName == L"Iron") return file(L"Iron-Gray.bmp");
            if (sprite.m_strName == L"Gold") return file(L"Gold-Gray.bmp");
            if (sprite.m_strName == L"Food") return file(sprite.m_iValue ? L"Food-Grain-Gray.bmp" : L"Food-Fish-Gray.bmp");
            return nullptr;
        default: return nullptr;
    }
}
