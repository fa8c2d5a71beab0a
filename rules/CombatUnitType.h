// CCombatUnitType: the class of target that attacks aim at, and the source of
// a unit's defence on each terrain, in fortifications and entrenched.
#pragma once

#include <cstdint>

#include "platform/String.h"
#include "rules/TerrainMultipliers.h"

class CBCXMLItem;
class CByteStream;

class CCombatUnitType {
public:
    CCombatUnitType();

    // Reading (the loader; the unit set gives the id afterwards)
    // One "CombatUnitType" element: every child is assigned, a missing one
    // gives "", 0 or 0.0.
    void ReadXML(const CBCXMLItem& element);
    // One binary record (versions 1 to 3).
    void Deserialize(CByteStream& stream);

    // Queries
    int GetId() const { return m_iId; }
    void SetId(int id) { m_iId = id; }
    const CString& GetName() const { return m_strName; }
    bool IsBlock() const { return m_bBlock; }
    int GetDrawOrder() const { return m_iDrawOrder; }
    float GetFort() const { return m_fFort; }
    float GetEntrenched() const { return m_fEntrenched; }
    // Id that a landed air unit or docked ship of this type presents; 0 means itself.
    int GetLandedOrDockedId() const { return m_iLandedOrDockedId; }
    void SetLandedOrDockedId(int id) { m_iLandedOrDockedId = id; }
    const CString& GetLandedOrDockedType() const { return m_strLandedOrDockedType; }
    const CString& GetColorName() const { return m_strColor; }
    bool HasColor() const { return !m_strColor.IsEmpty(); }
    // 0xAARRGGBB of the colour name ("Red", "Blue", "LightBlue", "Green",
    // "LightGreen", "Yellow"); opaque black for any other.
    uint32_t GetColor() const;
    const CTerrainMultipliers& GetDefenseMult() const { return m_DefenseMult; }
    CTerrainMultipliers& GetDefenseMult() { return m_DefenseMult; }

private:
    int m_iId = 0;                     // given by the unit set
    CString m_strName;
    bool m_bBlock = false;             // units of the type block
    int m_iDrawOrder = 0;
    float m_fFort = 1.0f;              // defence factor inside a fortification
    int m_iLandedOrDockedId = 0;       // resolved from the name by the loader
    CString m_strLandedOrDockedType;   // name as read
    float m_fEntrenched = 0.0f;        // defence factor when entrenched
    CString m_strColor;                // colour name; empty for none
    CTerrainMultipliers m_DefenseMult; // defence factor by terrain kind
};
