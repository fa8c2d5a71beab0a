// The sight and placement events: the first known state of an object, the
// moments a player gains and loses sight of it, its moves, and whole
// snapshots. Together they let an observer rebuild where an object was and
// what it looked like at any moment of a recorded turn.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/IntList.h"
#include "core/SpreadCount.h"
#include "objects/GameEvent.h"
#include "objects/PoiObjectState.h"
#include "platform/String.h"

// Counts the live instances of the kind that holds one.
template <class TKind>
class CLiveInstanceCount {
public:
    CLiveInstanceCount() { s_Live.Add(1); }
    CLiveInstanceCount(const CLiveInstanceCount&) { s_Live.Add(1); }
    CLiveInstanceCount& operator=(const CLiveInstanceCount&) = default;
    ~CLiveInstanceCount() { s_Live.Add(-1); }
    static int Get() { return static_cast<int>(s_Live.Get()); }

private:
    // Movement records are made on every thread at once.
    static inline qel::CSpreadCount s_Live;
};

// The object's first known state, from older saves ("YC"; server only).
class CGameEventInitialState : public CGameEvent {
public:
    static constexpr int32_t kVersionMarker = 1000;

    // "YC", int32 1000, owner, flag player, flag name (UTF-16), container,
    // launched, population, resource amount, template name (narrow), hit
    // points, x, y, base tail. A first int32 below 1000 is the owner of a
    // record without flag.
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    bool IsServerOnly() const override { return true; }
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::InitialState; }

    int32_t m_nOwner = 0;
    int32_t m_nFlagPlayer = -1;  // -1: the owner's own flag
    CString m_strFlagName;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fPopulation = 0.0f;
    float m_fResourceAmount = 0.0f;
    int32_t m_nContainer = 0;    // 0: none
    bool m_bLaunched = false;
    CString m_strTemplateName;
    int32_t m_nHitPoints = 0;
};

// The object's full visible state when a player's sight begins ("XL").
class CGameEventVisible : public CGameEvent {
public:
    static constexpr uint8_t kVersion = 3;

    // "XL", byte 3, x, y, movement start, vx, vy, container, carried ids,
    // owner, flag player and flag name (from version 3), hit points, launched,
    // coastal (from version 2), population, resource amount, entrenched,
    // building airfield, airfield start, template name, base tail.
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Visible; }
    bool GetEventPosition(float& x, float& y) const override;
    void GetEventVelocity(float& vx, float& vy) const override;

    // Describes the object as the snapshot does (the observers' visible event).
    void DescribeFrom(const CPoiObjectState& state);

    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fMoveStartTime = 0.0f;
    float m_fVelocityX = 0.0f;
    float m_fVelocityY = 0.0f;
    int32_t m_nContainer = 0;
    CIntList m_lstCarried;       // ascending ids
    int32_t m_nOwner = 0;
    int32_t m_nFlagPlayer = -1;
    CString m_strFlagName;
    int32_t m_nHitPoints = 0;
    bool m_bLaunched = false;
    bool m_bCityCoastal = false;
    float m_fPopulation = 0.0f;
    float m_fResourceAmount = 0.0f;
    bool m_bEntrenched = false;
    bool m_bBuildingAirfield = false;
    float m_fAirfieldStart = 0.0f;
    CString m_strTemplateName;
};

// Sight lost, nothing kept ("XM"). The object clears its ghost mark.
class CGameEventNonVisible : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::NonVisible; }
};

// Sight lost, the last known position kept ("Xe"). The object sets its ghost mark.
class CGameEventBlueGhostVisible : public CGameEventNonVisible {
public:
    void Write(CByteStream& stream) const override;
    EGameEventKind GetKind() const override { return EGameEventKind::BlueGhostVisible; }
};

// A position (class id 3).
class CGameEventLocation : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Location; }
    bool GetEventPosition(float& x, float& y) const override;
    // Instances alive in the process.
    static int GetLiveCount() { return CLiveInstanceCount<CGameEventLocation>::Get(); }

    float m_fX = 0.0f;
    float m_fY = 0.0f;

private:
    CLiveInstanceCount<CGameEventLocation> m_LiveCount;
};

// A three-dimensional placement of 12 floats (class id 13): the position,
// then three axis rows; the events only copy them.
class CGameEventLocation3D : public CGameEvent {
public:
    CGameEventLocation3D();

    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Location3D; }

    float m_fPlacement[12];  // identity: zeros with 1.0 closing each row of four
};

// A position and a velocity (class id 100). The object starts the movement.
class CGameEventLocationAndMovement : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::LocationAndMovement; }
    bool GetEventPosition(float& x, float& y) const override;
    void GetEventVelocity(float& vx, float& vy) const override;
    static int GetLiveCount() { return CLiveInstanceCount<CGameEventLocationAndMovement>::Get(); }

    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fVelocityX = 0.0f;
    float m_fVelocityY = 0.0f;

private:
    CLiveInstanceCount<CGameEventLocationAndMovement> m_LiveCount;
};

// A whole snapshot ("YM"), as a trade hands units to the other party.
class CGameEventPoiObjectState : public CGameEvent {
public:
    static constexpr uint8_t kVersion = 1;

    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::PoiObjectState; }

    CPoiObjectState m_state;
};
