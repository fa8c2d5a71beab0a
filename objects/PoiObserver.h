// CPoiObserver: one player's knowledge of one object: the current snapshot
// and the witnessed events, one block per turn (ascending, growing only at
// the newest end). Player 0's observer is the server's full record. The
// object owns its observers; the observer points back at it without owning
// (an owning link would keep the object alive forever).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "objects/GameEvent.h"
#include "objects/PoiObjectEventBlock.h"
#include "objects/PoiObjectState.h"

class CByteStream;
class CPoiObject;
class CWorldDesc;

class CPoiObserver {
public:
    CPoiObserver(int player, CPoiObject* object);
    virtual ~CPoiObserver();
    CPoiObserver(const CPoiObserver&) = delete;
    CPoiObserver& operator=(const CPoiObserver&) = delete;
    // A turn's first sightings make them by the thousand, each with its first
    // block and event: they take their memory where those do (EventMemory.h).
    static void* operator new(size_t size);
    static void operator delete(void* observer, size_t size) noexcept;

    // Saving ("Y5" version 2; reads 1-2). False, stream marked bad, on bad data.
    virtual void Write(CByteStream& stream) const;
    virtual bool Read(CByteStream& stream, CWorldDesc* pWorld);

    // Recording
    // Appends the event to the block of its turn and applies it to the state;
    // an event of a turn older than the newest block without its own block is dropped.
    void AddEvent(const CGameEventRef& event);
    // Records a visible, not-visible or ghost event when sight changed; with
    // hideOwner a visible event describes the object without its owner.
    void UpdateVisibility(float time, bool visible, bool lostKind, bool hideOwner = false);
    // A visible event describing the live object now (null without a maker).
    CGameEventRef MakeVisibleEvent(float time, bool hideOwner = false);

    // Blocks
    CPoiObjectEventBlock* GetOrAddBlock(int turnIndex);
    CPoiObjectEventBlock* FindBlock(int turnIndex) const;
    CPoiObjectEventBlock* FindBlockAtOrBefore(int turnIndex) const;
    // Drops the oldest blocks of turns up to lastTurn, keeping at least one.
    void PurgeBlocksUpTo(int lastTurn);
    const std::vector<std::unique_ptr<CPoiObjectEventBlock>>& GetBlocks() const { return m_lstBlocks; }

    // Replay: brings the state forward to the time from the recorded blocks.
    void ReplayStateToTime(float time, CPoiObjectState& state) const;

    // Queries
    float GetLostSightTime() const;
    const CGameEvent* GetLastVisibleEvent() const;
    const CGameEvent* GetLastCombatHit() const;
    const CGameEvent* GetFirstVisibleEvent() const;
    int GetFirstEventTurn() const;
    float GetFirstEventTime() const;
    bool WasVisibleInTurn(int turnIndex) const;
    void CollectBuildComplete2Events(int turnIndex, std::vector<const CGameEvent*>& out) const;
    // Now while it sees the object, else when sight was last lost.
    float GetCurrentTime() const;

    int GetPlayer() const { return m_nPlayer; }
    CPoiObject* GetObject() const { return m_pObject; }
    CPoiObjectState& GetState() { return m_state; }
    const CPoiObjectState& GetState() const { return m_state; }
    float GetLatestTime() const { return m_fLatestTime; }
    bool IsVisible() const { return m_bVisible; }
    bool GetLostKind() const { return m_bLostKind; }

    bool m_bVisibleAtTurnStart = false;  // copied from visible when a turn begins on the server

private:
    const CGameEvent* FindNewest(EGameEventKind kind) const;

    int32_t m_nPlayer;                  // 0: the server's own record
    CPoiObject* m_pObject;              // the observed object; it owns this observer
    CPoiObjectState m_state;            // the player's current snapshot
    float m_fLatestTime = 0.0f;         // largest event time added
    bool m_bReserved = false;           // saved and loaded, nothing else
    bool m_bVisible = false;            // the player sees the object now
    bool m_bLostKind = false;           // true: sight fully lost; false: a ghost kept
    std::vector<std::unique_ptr<CPoiObjectEventBlock>> m_lstBlocks;  // ascending turn index
};
