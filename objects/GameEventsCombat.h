// The combat, containment and life events: fighting, damage, destruction,
// moves in and out of containers, take-off and entrenchment.
#pragma once

#include <cstdint>

#include "objects/GameEvent.h"

// A pair of ids: the object and its opponent (begin and end of combat).
class CGameEventCombatPair : public CGameEvent {
public:
    void GetCombatIds(int& objectId, int& opponentId) const override {
        objectId = m_nObjectId;
        opponentId = m_nOpponentId;
    }

    int32_t m_nObjectId = 0;
    int32_t m_nOpponentId = 0;

protected:
    // Tag, object id, opponent id, base tail.
    void WritePair(CByteStream& stream, const char* tag) const;
    void ReadPair(CByteStream& stream);
};

// Combat begins ("YG"). The object adds the opponent to its combat list.
class CGameEventBeginCombat : public CGameEventCombatPair {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override { ReadPair(stream); }
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::BeginCombat; }
};

// Combat ends ("YH"). The object drops both ids (never its own).
class CGameEventEndCombat : public CGameEventCombatPair {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override { ReadPair(stream); }
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::EndCombat; }
};

// A combat between two participants, from older saves ("XK").
class CGameEventCombatOccurred : public CGameEvent {
public:
    // "XK", first id, second id, two unused int32, base tail.
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::CombatOccurred; }

    int32_t m_nFirstId = 0;
    int32_t m_nSecondId = 0;
    int32_t m_nUnused1 = 0;
    int32_t m_nUnused2 = 0;
};

// One hit of the combat on its target ("XJ"). Hit kinds: 0 city effects only,
// 1 damaged, 2 captured, 3 destroyed.
class CGameEventCombatHit : public CGameEvent {
public:
    static constexpr int32_t kVersionMarker = -10;
    static constexpr uint8_t kVersion = 2;

    // "XJ", int32 -10, byte 2, attacker, target, hit points before and after,
    // hit kind (byte), population before and after, lost population before
    // and after (from version 2), building count and names (narrow),
    // production damage, two reserved int32, base tail. A record without the
    // -10 marker is version 1.
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    // A damaging hit flashes on its target.
    void PlayEffect(CPoiObject& object) override;
    EGameEventKind GetKind() const override { return EGameEventKind::CombatHit; }
    const SCombatHitFacts* GetCombatHit() const override { return &m_Hit; }

    SCombatHitFacts m_Hit;
    int32_t m_nReserved1 = 0;
    int32_t m_nReserved2 = 0;
};

// The object is destroyed ("XO"); the object stores the cause and is removed.
class CGameEventDeath : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Death; }
    int GetDeathCause() const override { return m_nCause; }

    // 1 out of fuel, 2 lifespan over, 3 destroyed, 4 destroyed while landed,
    // 5 disbanded, 6 self-destruction.
    int32_t m_nCause = 0;
};

// A container change in the older form ("XN"): the moving object, its new
// container (0 none) and where it stands.
class CGameEventContainment : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Containment; }
    bool GetEventPosition(float& x, float& y) const override;

    int32_t m_nMovingId = 0;
    int32_t m_nNewContainerId = 0;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

// A container change (class id 66), applied alike to the moving object and
// to its old and new containers: the objects are looked up by id in the
// world, the applied object only leads to the world.
class CGameEventContainment2 : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Containment2; }
    bool GetEventPosition(float& x, float& y) const override;

    int32_t m_nMovingId = 0;
    int32_t m_nOldContainerId = 0;  // 0: none
    int32_t m_nNewContainerId = 0;  // 0: none
    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

// Take-off ("Z6"); the object marks itself launched.
class CGameEventLaunch : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Launch; }
};

// The entrenched mark changes ("YE").
class CGameEventEntrenched : public CGameEvent {
public:
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::Entrenched; }
    bool GetEntrenchedMark() const override { return m_bEntrenched; }

    bool m_bEntrenched = false;
};
