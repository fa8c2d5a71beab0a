// Ownership and animation events: an object handed to another player (by
// trade or at the start of a game), captured, or playing a named animation.
#pragma once

#include <cstdint>

#include "objects/GameEvent.h"
#include "platform/String.h"

// The object passes to a new owner ("XX"). Adding it to an object gives the
// new owner sight of the object.
class CGameEventTransferOwnership : public CGameEvent {
public:
    // "XX", int32 new owner (0 to 10), base tail.
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    EGameEventKind GetKind() const override { return EGameEventKind::TransferOwnership; }
    int GetNewOwner() const override { return m_nNewOwner; }

    int32_t m_nNewOwner = 0;
};

// The object is captured; same form and application as a transfer, and
// every "XX" record reads back as a capture.
class CGameEventCapture : public CGameEventTransferOwnership {
public:
    EGameEventKind GetKind() const override { return EGameEventKind::Capture; }
};

// A named animation of the object (class id 15), played by mobiles.
class CGameEventPoiObjectAnimation : public CGameEvent {
public:
    // Header, name (narrow), value, second value, base tail.
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    // Plays the animation unless quiet.
    void ApplyToObject(bool quiet, CPoiObject& object) override;
    void ApplyToState(CPoiObject& object, CPoiObjectState& state) override;
    void PlayEffect(CPoiObject& object) override;
    EGameEventKind GetKind() const override { return EGameEventKind::PoiObjectAnimation; }

    CString m_strName;
    int32_t m_nValue = 0;        // the target id
    int32_t m_nSecondValue = 0;  // the facing, one of 16
};
