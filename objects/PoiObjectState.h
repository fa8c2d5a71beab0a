// CPoiObjectState: what one player knows of one map object at a moment: the
// snapshot an observer keeps current and each event block keeps for the
// start of its turn. Copied by value; saved inside "Y5" and the event blocks.
#pragma once

#include <cstdint>

#include "core/IntList.h"
#include "platform/String.h"

class CByteStream;
class CUnitTemplate;
class CWorldBuildDesc;

class CPoiObjectState {
public:
    static constexpr int kVersion = 3;

    CPoiObjectState() { Reset(); }
    // Copies every member but the template pointer (cleared) and the path points.
    CPoiObjectState(const CPoiObjectState& other) {
        Reset();
        CopyFrom(other);
    }
    CPoiObjectState& operator=(const CPoiObjectState& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }

    // Setting
    void Reset();
    void CopyFrom(const CPoiObjectState& other);
    void SetOwner(int player) { m_nOwner = player; }
    void SetFlag(int player, const CString& name) {
        m_nFlagPlayer = player;
        m_strFlagName = name;
    }
    void SetTemplateName(const CString& name);
    // Position = start + velocity x (t - start time).
    void SetMotion(float startX, float startY, float startTime, float vx, float vy);
    // Still at (x, y): start time 0, no velocity.
    void SetStill(float x, float y) { SetMotion(x, y, 0.0f, 0.0f, 0.0f); }

    // Queries
    // The unit template of the stored name (looked up once while the name stays).
    const CUnitTemplate* GetTemplate();
    // Where the known movement puts the object at t, wrapped into the map.
    void GetPositionAtTime(float t, const CWorldBuildDesc* settings, float& x, float& y) const;
    // GetPositionAtTime while shown; else where sight was lost (not wrapped).
    void GetShownPosition(float t, const CWorldBuildDesc* settings, float& x, float& y) const;

    // Saving (version 3; reads 1-3). Read marks the stream bad on a carried
    // list longer than the bytes left.
    void Write(CByteStream& stream) const;
    void Read(CByteStream& stream);

    int32_t m_nDeathCause;        // cause of the death event
    bool m_bShown;                // the player sees the object now
    float m_tLostSight;           // when sight was last lost
    bool m_bVisibleToLocal;       // counts as visible to the local player
    bool m_bAlive;                // not removed
    bool m_bEntrenched;
    int32_t m_nOwner;             // owner as known
    int32_t m_nHitPoints;
    int32_t m_nFlagPlayer;        // -1: the owner's flag
    CString m_strFlagName;
    bool m_bCityCoastal;
    float m_fPopulation;
    float m_fResourceAmount;
    float m_ptStart[2];           // position where the known movement started
    float m_fMoveStartTime;
    float m_vVelocity[2];         // world units per turn
    int32_t m_nContainer;         // 0 = none
    CIntList m_lstCarried;        // ascending ids
    int32_t m_nLastBase;
    CString m_strTemplateName;    // a unit's template InternalName
    int32_t m_nLastOpponent;      // other party of the last combat event
    float m_tLastCombat;
    CIntList m_lstOpponents;      // in combat with (not saved)
    float m_tLastEvent;           // time of the last event applied (not saved)
    bool m_bBuildingAirfield;
    float m_fAirfieldDone;        // turn at which that airfield is complete
    float m_fTrack[12];           // a mobile's cached path points (not saved)
    bool m_bLaunched;
    float m_fLaunchTime;
    float m_fLaunchValue;

private:
    const CUnitTemplate* m_pTemplate = nullptr;  // found by m_strTemplateName; not owned
    CString m_strTemplateLookedUp;               // the name m_pTemplate was found for
};
