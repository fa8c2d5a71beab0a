// CAttackVs: the attack of a unit template against one combat unit type, or
// against cities, resource sites, fortifications and airfields.
#pragma once

#include <cstdint>

#include "platform/String.h"

class CBCXMLItem;
class CByteStream;
class CUnitTemplate;

class CAttackVs {
public:
    CAttackVs() = default;
    explicit CAttackVs(CUnitTemplate* owner) : m_pOwner(owner) {}

    // Reading (the owner is set first)
    void ReadXML(const CBCXMLItem& element);
    void Read(CByteStream& stream);

    // Target
    // "" gives -1; a name the owner's unit set knows gives its id; an
    // unknown name keeps the id.
    void SetTargetType(const CString& name);
    CString GetTargetTypeName() const;
    int GetTargetTypeId() const { return m_iTargetTypeId; }
    void SetTargetTypeId(int id) { m_iTargetTypeId = id; }

    // Combat
    // Damage, plus the extra damage when the percent roll succeeds.
    int RollDamage() const;
    // Range + 40 with SRange; else Range, but at least 5.
    float GetEffectiveRange() const;
    // Damage per shot to be expected: (Damage + EDamageP% of EDamage) x ToHit.
    float GetExpectedDamage() const;
    bool IsOwnerAirUnit() const;
    // Positions in world units; closer than 45 by the game's distance rule.
    bool IsWithinCloseRange(float x1, float y1, float x2, float y2) const;
    // Mode 2: closer than 5; other modes: closer than the effective range + 5.
    bool IsInRange(int mode, float x1, float y1, float x2, float y2) const;
    // The same two tests at a distance by the game's rule already found.
    static bool IsCloseAt(float distance) { return distance < 45.0f; }
    bool IsInRangeAt(int mode, float distance) const {
        return mode == 2 ? distance < 5.0f : distance < GetEffectiveRange() + 5.0f;
    }

    CUnitTemplate* GetOwner() const { return m_pOwner; }
    void SetOwner(CUnitTemplate* owner) { m_pOwner = owner; }

    // Fields (read as the rules name them)
    CString m_strAnimation;   // name of one of the owner's combat animations
    float m_fToHit = 0.0f;    // chance per shot to hit
    bool m_bAlwaysHits = false;
    int32_t m_iDamage = 0;
    int32_t m_iEDamageP = 0;  // chance, in percent, of extra damage
    int32_t m_iEDamage = 0;   // extra damage
    bool m_bSRange = false;   // long range: Range + 40
    float m_fRange = 0.0f;
    float m_fRateOfFire = 100.0f;
    int32_t m_iP = 0;         // 1 to 5 after a read

private:
    CUnitTemplate* m_pOwner = nullptr; // not owned
    int m_iTargetTypeId = 0;           // -1 when the record names no type
};

namespace qel {
// Distance in world units between two positions by the game's rule: both are
// reduced to cells, measured in cells (wrap-aware when a game is set up) and
// scaled back by 4.
float GetRulesDistance(float x1, float y1, float x2, float y2);
// The same between two cells (the positions' coordinates x 0.25, truncated).
float GetRulesDistanceOfCells(int cx1, int cy1, int cx2, int cy2);
}  // namespace qel
