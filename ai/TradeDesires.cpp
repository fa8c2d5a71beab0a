/*
 * Writes the trade desires record to a byte stream and reads it back in the same field order. The
 * version comes first, and Read accepts only the version that Write produces, so a change of
 * layout needs a new number.
 */
#include "ai/TradeDesires.h"

#include "core/ByteStream.h"

namespace {
constexpr int16_t kVersion = 1;
}

void CTradeDesires::Write(CByteStream& stream) const {
    stream.WriteInt16(kVersion);
    stream.WriteInt32(m_nAIPlayer);
    stream.WriteInt32(m_nAskingPlayer);
    stream.WriteBool(m_bAtWar);
    for (const Good* g : {&m_Oil, &m_Iron, &m_Food}) {
        stream.WriteInt32(g->m_nAmount);
        stream.WriteFloat(g->m_fFactor);
    }
    stream.WriteFloat(m_fReserved);
}

bool CTradeDesires::Read(CByteStream& stream) {
    // Filled separately and copied over only at the end, so a short stream cannot leave the record
    // half changed.
    CTradeDesires r;
    int16_t version = 0;
    stream.ReadInt16(version);
    if (stream.HasOverrun() || version != kVersion) return false;
    stream.ReadInt32(r.m_nAIPlayer);
    stream.ReadInt32(r.m_nAskingPlayer);
    stream.ReadBool(r.m_bAtWar);
    for (Good* g : {&r.m_Oil, &r.m_Iron, &r.m_Food}) {
        stream.ReadInt32(g->m_nAmount);
        stream.ReadFloat(g->m_fFactor);
    }
    stream.ReadFloat(r.m_fReserved);
    if (stream.HasOverrun()) return false;
    *this = r;
    return true;
}

std::unique_ptr<CMessageRecord> CTradeDesires::Duplicate() const { return std::make_unique<CTradeDesires>(*this); }

// Must run before a message carrying this record is to be created by type.
void CTradeDesires::InstallFactory() {
    SetMessageRecordFactory(EMessageRecord::TradeDesires,
                            []() -> std::unique_ptr<CMessageRecord> { return std::make_unique<CTradeDesires>(); });
}
