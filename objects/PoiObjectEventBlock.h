// CPoiObjectEventBlock: the events of one object that one player witnessed
// within one turn, with what the player knew at the start of that turn. The
// block holds a reference on each of its events.
#pragma once

#include <cstddef>
#include <vector>

#include "objects/EventMemory.h"
#include "objects/GameEvent.h"
#include "objects/PoiObjectState.h"

class CByteStream;
class CWorldDesc;

class CPoiObjectEventBlock {
public:
    explicit CPoiObjectEventBlock(int turnIndex = 0) : m_nTurnIndex(turnIndex) {}
    virtual ~CPoiObjectEventBlock() = default;
    // Made by the ten thousand each turn, like the events (EventMemory.h).
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

    // Saving: int32 turn index, the snapshot, int32 event count, the events.
    virtual void Write(CByteStream& stream) const;
    // False (stream marked bad) on a count beyond the bytes left, a bad
    // snapshot or an event the reader cannot build; a discarded event is left out.
    virtual bool Read(CByteStream& stream, CWorldDesc* pWorld);

    int32_t m_nTurnIndex = 0;              // the integer part of the events' times
    CPoiObjectState m_stateStart;          // what the player knew at the start of the turn
    // In the order recorded; the lists take their memory where the events do.
    std::vector<CGameEventRef, qel::CEventAllocator<CGameEventRef>> m_lstEvents;
};
