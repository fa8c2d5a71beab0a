// City and production events: completed production, a city's population at
// the end of a turn, starvation, and the old availability records that saves
// still hold.
#pragma once

#include <cstdint>

#include "objects/GameEvent.h"
#include "platform/String.h"

// A completed item of old saves ("YD"); read and replayed only.
class CGameEventBuildComplete : public CGameEvent {
public:
    // "YD", the name (narrow), the id, base tail.
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    bool IsOwnerOnly() const override { return true; }
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::BuildComplete; }

    CString m_strName;  // the item (unit template or build option)
    int32_t m_nId = 0;  // the new unit, or the city for a building
};

// A completed item (class id 65): recorded on the city.
class CGameEventBuildComplete2 : public CGameEventBuildComplete {
public:
    // Class id 65, byte 1, the name (UTF-16), the id, base tail.
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    EGameEventKind GetKind() const override { return EGameEventKind::BuildComplete2; }
};

// A city's population ("Z7"); code 3 from the end-of-turn record.
class CGameEventPopulationChange : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    // A city takes the new population.
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::PopulationChange; }

    int32_t m_nCode = 3;
    float m_fPopulation = 0.0f;
    float m_fNewPopulation = 0.0f;
};

// A city's starvation since the last report ("Xi").
class CGameEventStarvation2 : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    // A city takes the population.
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Starvation2; }

    int32_t m_nCityId = 0;
    float m_fStarved = 0.0f;
    float m_fPopulation = 0.0f;
};

// The old starvation record ("Xa"): same form; the object reader drops it.
class CGameEventStarvation : public CGameEventStarvation2 {
public:
    void Write(CByteStream& stream) const override;
    EGameEventKind GetKind() const override { return EGameEventKind::Starvation; }
};

// The availability records of old saves: an int32 and a float, no effect.
class CGameEventAvailability : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override { (void)object; (void)state; }

    int32_t m_nValue = 0;
    float m_fAmount = 0.0f;

protected:
    virtual const char* GetTag() const = 0;
};

class CGameEventFoodAvailability : public CGameEventAvailability {
public:
    EGameEventKind GetKind() const override { return EGameEventKind::FoodAvailability; }

protected:
    const char* GetTag() const override;
};

class CGameEventOilAvailability : public CGameEventAvailability {
public:
    EGameEventKind GetKind() const override { return EGameEventKind::OilAvailability; }

protected:
    const char* GetTag() const override;
};

class CGameEventIronAvailability : public CGameEventAvailability {
public:
    EGameEventKind GetKind() const override { return EGameEventKind::IronAvailability; }

protected:
    const char* GetTag() const override;
};

// Files the city kinds with the object reader.
void RegisterCityGameEventKinds();
