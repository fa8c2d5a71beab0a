// CMovementUnitType: whether units move through the air, over land or on
// water, their speed factor and their maintenance factor by terrain kind.
#pragma once

#include "platform/String.h"
#include "rules/TerrainMultipliers.h"

class CBCXMLItem;
class CByteStream;

class CMovementUnitType {
public:
    enum { kAir = 1, kLand = 2, kWater = 3 };

    CMovementUnitType();

    // Reading (the loader)
    // One "MovementUnitType" element; entry 11 of the factors is never read.
    void ReadXML(const CBCXMLItem& element);
    // One binary record; versions 4 and later carry the id.
    void Deserialize(CByteStream& stream);

    // Queries
    int GetId() const { return m_iId; }
    void SetId(int id) { m_iId = id; }
    const CString& GetName() const { return m_strName; }
    // 1 Air, 2 Land, 3 Water.
    int GetMovementType() const { return m_iMovementType; }
    // Entry 7 (Road) when on a road, else the entry of the index.
    float GetTerrainMultiplier(bool onRoad, int index) const {
        return m_MovementRateMult.Get(onRoad ? 7 : index);
    }
    const CTerrainMultipliers& GetMovementRateMult() const { return m_MovementRateMult; }
    const CTerrainMultipliers& GetMaintenenceCostMult() const { return m_MaintenenceCostMult; }

private:
    int m_iId = 0;
    CString m_strName;
    int m_iMovementType = kLand;
    CTerrainMultipliers m_MovementRateMult;    // speed factor by terrain kind
    CTerrainMultipliers m_MaintenenceCostMult; // upkeep factor by terrain kind
};
