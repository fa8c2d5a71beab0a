/*
 * Saves, reads and fills the end-of-game record. The per-player arrays go out as bare runs of
 * kPlayerSlots values with no count, so that constant is part of the saved layout, and both
 * directions must keep the same field order. Reading works on a copy that replaces the record only
 * after the last check.
 */
#include "world/EndGameState.h"

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/ObjectReader.h"

namespace {

// Winners and losers index the per-player arrays, so only real player numbers pass.
bool AllPlayerNumbers(const CIntList& list) {
    for (int32_t player : list) {
        // Stricter than IsPlayerSlot, which also lets 0 through.
        if (player < 1 || player > 10) return false;
    }
    return true;
}

}  // namespace

CEndGameState::CEndGameState() = default;

void CEndGameState::CopyFrom(const CEndGameState& other) {
    if (this != &other) *this = other;
}

void CEndGameState::Serialize(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CEndGameState);
    stream.WriteByte(kVersion);
    stream.WriteBool(m_bGameOver);
    stream.WriteInt32(m_iEndKind);
    stream.WriteInt32(m_iPopulationShare);
    stream.WriteInt32(m_iEndTurn);
    m_Winners.Serialize(stream);
    m_Losers.Serialize(stream);
    stream.WriteAnsiString(m_strTeamName);
    stream.WriteFloat(m_fTotalPopulation);
    for (uint8_t outcome : m_Outcome) stream.WriteByte(outcome);
    for (float population : m_fPopulation) stream.WriteFloat(population);
    for (float value : m_fSecondValue) stream.WriteFloat(value);
    for (int32_t turn : m_iOutcomeTurn) stream.WriteInt32(turn);
}

bool CEndGameState::Deserialize(CByteStream& stream) {
    // Read into a copy so a bad record leaves this one as it was; version 1
    // keeps the outcome bytes the record already held.
    CEndGameState read(*this);
    SkipClassId(stream, ClassId::CEndGameState);
    const int version = stream.GetByte();
    read.m_bGameOver = stream.GetBool();
    read.m_iEndKind = stream.GetInt32();
    read.m_iPopulationShare = stream.GetInt32();
    read.m_iEndTurn = stream.GetInt32();
    if (!read.m_Winners.Deserialize(stream) || !read.m_Losers.Deserialize(stream) ||
        !AllPlayerNumbers(read.m_Winners) || !AllPlayerNumbers(read.m_Losers)) {
        // Bad numbers mark the stream as a short one would, so a caller that looks only at the
        // stream, as after CreateEndGameState, sees the failure.
        stream.SetOverrun();
        return false;
    }
    stream.ReadAnsiString(read.m_strTeamName);
    read.m_fTotalPopulation = stream.GetFloat();
    if (version >= 2) {
        for (uint8_t& outcome : read.m_Outcome) outcome = stream.GetByte();
    }
    for (float& population : read.m_fPopulation) population = stream.GetFloat();
    for (float& value : read.m_fSecondValue) value = stream.GetFloat();
    for (int32_t& turn : read.m_iOutcomeTurn) turn = stream.GetInt32();
    // One test covers the plain reads above; a record cut short even in the last array is dropped
    // whole.
    if (stream.HasOverrun()) return false;
    CopyFrom(read);
    return true;
}

bool CEndGameState::SetOutcome(int player, int outcome, int turn) {
    if (!IsPlayerSlot(player)) return false;
    // Only the low 8 bits are kept: 256 would be stored as 0.
    m_Outcome[player] = static_cast<uint8_t>(outcome);
    m_iOutcomeTurn[player] = turn;
    return true;
}

bool CEndGameState::SetPopulation(int player, float population, float secondValue) {
    if (!IsPlayerSlot(player)) return false;
    m_fPopulation[player] = population;
    m_fSecondValue[player] = secondValue;
    return true;
}

std::unique_ptr<CStreamObject> CreateEndGameState(CByteStream& stream, CWorldDesc*) {
    auto state = std::make_unique<CEndGameState>();
    // The result is not passed on: after a failed read the caller gets a record with its default
    // values, and only the stream shows the overrun.
    state->Deserialize(stream);
    return state;
}
