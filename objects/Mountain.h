// CMountain: scenery placed by the world builder or the map editor. It is
// drawn, turns the land around it into mountain terrain for movement, and
// takes no part in play.
#pragma once

#include "objects/PoiObject.h"

// "Z5": the variant, then "XS".
class CMountain_ServerToPlayerFlat : public CPoiObject_ServerToPlayerFlat {
public:
    // Tag "Z5", int32 version 1, int32 variant.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    int32_t m_nVariant = 1;
};

class CMountain : public CPoiObject {
public:
    // The passability value of a mountain cell.
    static constexpr int kMountainCell = 9;

    CMountain();

    // "Z4" (int32 variant, no version), then "Y2".
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    bool IsMobileKind() const override { return false; }
    bool IsDrawnOnMinimap() const override { return false; }
    bool IsListed() const override { return false; }
    bool IsSelectable() const override { return false; }
    const CMaskedBitmap* GetImage() const override { return nullptr; }
    const CMaskedBitmap* GetSmallImage() const override { return nullptr; }
    float GetViewRange() const override { return 0.0f; }
    float GetRangeAgainst(CPoiObject& object) override { (void)object; return 0.0f; }
    float GetMaxRange() const override { return 0.0f; }
    void AddSelectableObjects(std::vector<CPoiObject*>& out) override { (void)out; }
    EObjectClass GetObjectClass() const override { return EObjectClass::Mountain; }
    // The world registers its cities and mountains in its maps.
    void RegisterInGrid(CWorldDesc& world) override { MarkTerrain(world); }

    // Land cells of the 11 x 7 block around the mountain's cell (less the
    // corners) become mountain cells in the derived map; nothing in a world
    // that shares another world's grids.
    void MarkTerrain(CWorldDesc& world) const;
    // Which of the five pictures it shows: 2 to 5, anything else the first.
    int GetSpriteIndex() const { return m_nVariant >= 2 && m_nVariant <= 5 ? m_nVariant - 1 : 0; }

    void FillServerToPlayerFlat(CMountain_ServerToPlayerFlat& flat, int player, int detail) const;
    std::unique_ptr<CBaseObject_Flat> MakeServerToPlayerFlat(int player, int detail,
                                                             EObjectClass& listClass) const override;
    void ApplyServerToPlayerFlat(const CMountain_ServerToPlayerFlat& flat);
    // The world hands over a server record of this class.
    bool ApplyRecord(const CBaseObject_Flat& flat) override;

    int32_t m_nVariant = 1;  // 1 to 5
};
