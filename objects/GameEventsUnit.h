// Upkeep events of units and mobiles: repairs, upgrades and the start and
// end of airfield building.
#pragma once

#include <cstdint>

#include "objects/GameEvent.h"
#include "platform/String.h"

// A repair of one hit point ("Z8"); old saves only, read back and applied.
class CGameEventRepair : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Repair; }
};

// A repair to a new strength ("Za", byte version 1, int32 strength).
class CGameEventRepair2 : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Repair2; }

    int32_t m_nStrength = 0;
};

// A unit becomes a unit of another template ("YF", narrow template name).
// A template the rules lack, on the unit or its snapshot, changes nothing.
class CGameEventUpgrade : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Upgrade; }

    CString m_strTemplateName;
};

// A mobile starts or stops building an airfield ("Z9", bool, float).
class CGameEventBeginOrEndBuildingAirfield : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::BeginOrEndBuildingAirfield; }

    bool m_bBuilding = false;
    float m_fStart = 0.0f;
};
