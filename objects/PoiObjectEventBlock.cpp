#include "objects/PoiObjectEventBlock.h"

#include "core/ByteStream.h"
#include "core/ObjectReader.h"
#include "objects/EventMemory.h"

namespace {
// Every event ends with its 9-byte base tail: a count above remaining / 9 is bad.
constexpr int kPoiObjectEventBlockSmallestEvent = 9;
}  // namespace

void* CPoiObjectEventBlock::operator new(size_t size) { return qel::NewEventObject(size); }

void CPoiObjectEventBlock::operator delete(void* block, size_t size) noexcept { qel::DeleteEventObject(block, size); }

void CPoiObjectEventBlock::Write(CByteStream& stream) const {
    stream.WriteInt32(m_nTurnIndex);
    m_stateStart.Write(stream);
    stream.WriteInt32(static_cast<int32_t>(m_lstEvents.size()));
    // The events lie scattered on the heap and a save walks every one:
    // fetch a few ahead so their loads overlap.
    constexpr size_t kAhead = 4;
    const size_t count = m_lstEvents.size();
    for (size_t i = 0; i < count && i < kAhead; ++i) __builtin_prefetch(m_lstEvents[i].Get());
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(m_lstEvents[i + kAhead].Get());
        m_lstEvents[i]->Write(stream);
    }
}

bool CPoiObjectEventBlock::Read(CByteStream& stream, CWorldDesc* pWorld) {
    m_nTurnIndex = stream.GetInt32();
    m_stateStart.Read(stream);
    const int count = stream.GetInt32();
    if (stream.HasOverrun() || count < 0 || count > stream.GetRemaining() / kPoiObjectEventBlockSmallestEvent) {
        stream.SetOverrun();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        EObjectRead status = EObjectRead::Unknown;
        CGameEventRef event = ReadGameEvent(stream, pWorld, &status);
        if (stream.HasOverrun()) return false;
        if (event) m_lstEvents.push_back(std::move(event));
    }
    return true;
}
