/*
 * Builds the table of national results, moves it through a byte stream and looks records up in it.
 * CreateNationalSummary turns the server's per-player results into records, leaving out those the
 * asking player may not see. Write and Read are mirrored pairs, for the record as for the table,
 * so a field added, dropped or moved in one must change in the other.
 */
#include "server/NationalSummary.h"

#include <limits>

#include "core/ByteStream.h"
#include "world/Player.h"
#include "world/SaveReading.h"

namespace {

// Truncates toward zero, keeping values outside int32 (and NaN) defined.
int32_t Truncate(double value) {
    // Written as a negated comparison so that NaN, for which > is false, lands here too and gives
    // 0.
    if (!(value > -2147483648.0)) return value != value ? 0 : std::numeric_limits<int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

}  // namespace

void CNationalSummary_PlayerRecord::Write(CByteStream& stream) const {
    stream.WriteInt32(m_iPlayer);
    stream.WriteAnsiString(m_strName);
    stream.WriteAnsiString(m_strFlagImage);
    stream.WriteBool(m_bInGame);
    for (int32_t value : {m_iProductionTotal, m_iLossesValue, m_iKillsValue, m_iGoldCollected, m_iIronCollected,
                          m_iOilCollected, m_iFoodCollected})
        stream.WriteInt32(value);
    stream.WriteInt32(static_cast<int32_t>(m_History.size()));
    for (float value : m_History) stream.WriteFloat(value);
}

bool CNationalSummary_PlayerRecord::Read(CByteStream& stream) {
    m_iPlayer = stream.GetInt32();
    stream.ReadAnsiString(m_strName);
    stream.ReadAnsiString(m_strFlagImage);
    m_bInGame = stream.GetBool();
    for (int32_t* value : {&m_iProductionTotal, &m_iLossesValue, &m_iKillsValue, &m_iGoldCollected, &m_iIronCollected,
                           &m_iOilCollected, &m_iFoodCollected})
        *value = stream.GetInt32();
    int32_t count = 0;
    m_History.clear();
    // The 4 is the size of one float, so the count is checked against the bytes left before memory
    // is reserved for it.
    if (!qel::save::ReadCount(stream, 4, count)) return false;
    m_History.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) m_History.push_back(stream.GetFloat());
    return !stream.HasOverrun();
}

// Copies only what Write puts out, so a field missing from the stream form would be missing from
// the copy.
void CNationalSummary_PlayerRecord::CopyFrom(const CNationalSummary_PlayerRecord& other) {
    CByteStream stream;
    other.Write(stream);
    stream.SetPosition(0);
    Read(stream);
}

void CNationalSummary::Write(CByteStream& stream) const {
    stream.WriteTag("Z1");
    qel::save::WriteRecords(stream, m_Records);
}

bool CNationalSummary::Read(CByteStream& stream) {
    m_Records.clear();
    (void)stream.GetStringA();
    // A record takes at least 39 bytes: two empty texts, a flag, nine int32.
    if (qel::save::ReadRecords(stream, 39, m_Records)) return true;
    m_Records.clear();
    return false;
}

// The record stays owned by the table, so the pointer is good only while that record is in
// m_Records.
const CNationalSummary_PlayerRecord* CNationalSummary::Find(int player) const {
    for (const auto& record : m_Records)
        if (record->m_iPlayer == player) return record.get();
    return nullptr;
}

void CreateNationalSummary(int player, const std::vector<SNationalResults>& results, CNationalSummary& summary) {
    for (const SNationalResults& proxy : results) {
        const CPlayer* entry = proxy.m_pEntry;
        const bool out = entry && entry->IsEliminatedOrResigned();
        // A null entry counts as still playing, so its results go only to that player himself or
        // to an asker of 0 or less.
        if (!(player <= 0 || proxy.m_iPlayer == player || out)) continue;
        auto record = std::make_unique<CNationalSummary_PlayerRecord>();
        record->m_iPlayer = proxy.m_iPlayer;
        record->m_bInGame = !proxy.m_bEliminated;
        if (entry) {
            record->m_strName = entry->GetName();
            // The summary goes to other machines: the path under any program
            // folder, not the host's own.
            record->m_strFlagImage = entry->GetFlagRelativePath();
        }
        double production = 0.0;
        // Starts at 1, so the oldest value stays out of the total although m_History keeps it: {5,
        // 10, 12.5} gives 22.5, stored as 22. With one value or none the total is 0.
        for (size_t i = 1; i < proxy.m_History.size(); ++i) production += proxy.m_History[i];
        record->m_iProductionTotal = Truncate(production);
        record->m_iLossesValue = Truncate(proxy.m_dLossesValue);
        record->m_iKillsValue = Truncate(proxy.m_dKillsValue);
        record->m_iGoldCollected = Truncate(proxy.m_dGold);
        record->m_iIronCollected = Truncate(proxy.m_dIron);
        record->m_iOilCollected = Truncate(proxy.m_dOil);
        record->m_iFoodCollected = Truncate(proxy.m_dFood);
        record->m_History = proxy.m_History;
        summary.m_Records.push_back(std::move(record));
    }
}

std::unique_ptr<IWorldRecord> ReadNationalSummaryRecord(CByteStream& stream) {
    auto summary = std::make_unique<CNationalSummary>();
    if (!summary->Read(stream)) return nullptr;
    return summary;
}
