// The player world's save section.
#include <algorithm>

#include "core/ByteStream.h"
#include "world/SaveReading.h"
#include "world/WorldDescPlayer.h"

namespace {

using qel::save::Fail;
using qel::save::ReadCount;
using qel::save::ReadNames;
using qel::save::WriteNames;

// The national summary's form when the world holds none: its tag and no records.
void WriteEmptySummary(CByteStream& stream) {
    // Matches what ReadRecords expects when there is no IPlayerWorldRecords: it skips one string,
    // then accepts only a count of 0.
    stream.WriteTag("Z1");
    stream.WriteInt32(0);
}

}  // namespace

// Holds the world's mutex for the whole write, so that the sections come from one state. Fields go
// out without names or lengths, so their order must stay in step with Deserialize, ReadOwnSection
// and ReadRecords; a new field needs a higher kVersion and a version test on the reading side.
void CWorldDescPlayer::Serialize(CByteStream& stream) const {
    qel::ScopedLock lock(GetMutex());
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_iPlayer);
    stream.WriteInt32(m_iLastSubmittedTurn);
    stream.WriteInt32(m_iLastReceivedTurn);
    stream.WriteBool(m_bGameOver);
    for (float store : {m_fOil, m_fFood, m_fIron, m_fMoney}) stream.WriteFloat(store);
    // Four filler floats keep the layout; ReadOwnSection reads and drops them.
    for (int i = 0; i < 4; ++i) stream.WriteFloat(0.0f);
    stream.WriteInt32(m_iResearchLevel);
    WriteNames(stream, m_ResearchQueue);
    WriteNames(stream, m_Bonus);
    qel::save::WriteRecords(stream, m_Progress);
    WriteNames(stream, m_Completed);
    stream.WriteInt32(m_iFreeProduction);
    stream.WriteInt32(m_iFreeResearch);
    // A missing list is written as a bare 0, the one value ReadRecords accepts in this place when
    // it has no records object.
    if (m_pKnownTechnologies)
        m_pKnownTechnologies->Serialize(stream);
    else
        stream.WriteInt32(0);
    qel::save::WriteRecords(stream, m_CustomFieldOrders);
    stream.WriteInt32(m_SneakAttacks.GetCount());
    for (int32_t player : m_SneakAttacks) stream.WriteInt32(player);
    stream.WriteInt32(static_cast<int32_t>(m_MessageLines.size()));
    for (const auto& line : m_MessageLines) line->Serialize(stream);
    if (m_pNationalSummary)
        m_pNationalSummary->Serialize(stream);
    else
        WriteEmptySummary(stream);
    stream.WriteInt32(static_cast<int32_t>(m_AIAttackRecords.size()));
    for (const auto& record : m_AIAttackRecords) record->Serialize(stream);
    stream.WriteInt32(static_cast<int32_t>(m_ChatGroups.size()));
    for (const auto& group : m_ChatGroups) group->Serialize(stream);
    stream.WriteInt32(m_iSharedSightMask);
    CWorldDesc::Serialize(stream);
    stream.WriteInt32(kWorldMarker);
    // The computer player's record lives outside this world, so a bool goes first to tell the
    // reader whether one follows.
    IPlayerWorldRecords* records = GetPlayerWorldRecords();
    const IWorldRecord* computerPlayer = records ? records->FindComputerPlayer(m_iPlayer) : nullptr;
    stream.WriteBool(computerPlayer != nullptr);
    if (computerPlayer) computerPlayer->Serialize(stream);
    stream.WriteInt32(kEndMarker);
}

// Fills the world in place as it reads, so after a false return some members are already
// overwritten and the world must not be used.
bool CWorldDescPlayer::Deserialize(CByteStream& stream) {
    qel::ScopedLock lock(GetMutex());
    int32_t version = stream.GetInt32();
    int32_t player = version;
    if (stream.HasOverrun()) return false;
    // The oldest saves begin with the player number itself. A first number up to
    // kLastUnversionedPlayer is therefore the player of a version 1 save; a greater one is the
    // version, and the player follows it.
    if (version <= kLastUnversionedPlayer) {
        version = 1;
    } else {
        if (version > kVersion) return Fail(stream);
        player = stream.GetInt32();
    }
    if (player < 1 || player > 10) return Fail(stream);
    m_iPlayer = player;
    // Object ids start in a block of the player's own: player 3 begins at 3 * kPlayerIdBlock + 1.
    GetObjectTable().SetNextId(player * kPlayerIdBlock + 1);
    if (!ReadOwnSection(stream, version) || !ReadRecords(stream, version)) return false;
    if (!CWorldDesc::Deserialize(stream)) return false;
    (void)stream.GetInt32();  // marker
    const bool hasComputerPlayer = stream.GetBool();
    if (stream.HasOverrun()) return false;
    if (hasComputerPlayer) {
        // Only the records object can read this record, so without one the load fails.
        IPlayerWorldRecords* records = GetPlayerWorldRecords();
        if (!records || !records->ReadComputerPlayer(stream, m_iPlayer)) return Fail(stream);
    }
    (void)stream.GetInt32();  // marker
    if (stream.HasOverrun()) return false;
    // The end time is not in the save; the last received turn stands in for it.
    if (m_bGameOver) m_fGameEndTime = static_cast<float>(m_iLastReceivedTurn);
    // Must come after CWorldDesc::Deserialize, since it sorts the events of the loaded world.
    RebuildTradeEventLists();
    return true;
}

bool CWorldDescPlayer::ReadOwnSection(CByteStream& stream, int version) {
    m_iLastSubmittedTurn = stream.GetInt32();
    m_iLastReceivedTurn = stream.GetInt32();
    // The version test comes first so that no byte is taken from a save older than 22, which holds
    // no such flag.
    m_bGameOver = version >= 22 && stream.GetBool();
    m_fOil = stream.GetFloat();
    m_fFood = stream.GetFloat();
    m_fIron = stream.GetFloat();
    m_fMoney = stream.GetFloat();
    for (int i = 0; i < 4; ++i) (void)stream.GetFloat();
    m_iResearchLevel = stream.GetInt32();
    if (!ReadNames(stream, m_ResearchQueue)) return false;
    // Cleared here because a save before version 20 has no bonus list to replace the old content.
    m_Bonus.clear();
    if (version >= 20 && !ReadNames(stream, m_Bonus)) return false;
    if (!qel::save::ReadRecords(stream, 9, m_Progress)) return false;
    if (!ReadNames(stream, m_Completed)) return false;
    // Older saves leave both values as they were before the load.
    if (version >= 23) {
        m_iFreeProduction = stream.GetInt32();
        m_iFreeResearch = stream.GetInt32();
    }
    return !stream.HasOverrun();
}

// Reads the part from the known technologies to the shared sight mask. Without a records object it
// still loads a save whose technology list, summary and attack records are all empty.
bool CWorldDescPlayer::ReadRecords(CByteStream& stream, int version) {
    IPlayerWorldRecords* records = GetPlayerWorldRecords();
    int32_t count = 0;
    if (records) {
        m_pKnownTechnologies = records->ReadTechnologyList(stream);
        if (!m_pKnownTechnologies) return Fail(stream);
    } else if (!ReadCount(stream, 1, count) || count != 0) {
        return Fail(stream);
    }
    if (!qel::save::ReadRecords(stream, 4, m_CustomFieldOrders)) return false;
    // Emptied before the version test, so that a save older than 21 ends with no entries.
    m_SneakAttacks.RemoveAll();
    if (version >= 21) {
        if (!ReadCount(stream, 4, count)) return false;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t player = stream.GetInt32();
            if (player < 1 || player > 10) return Fail(stream);
            // Repeated players are dropped: 5, 3, 5 leaves one 5 and one 3.
            if (!m_SneakAttacks.Contains(player)) m_SneakAttacks.AddSorted(player);
        }
    }
    m_MessageLines.clear();
    if (version >= 24) {
        if (!ReadCount(stream, 2, count)) return false;
        for (int32_t i = 0; i < count; ++i) {
            auto line = std::make_unique<CInstantMessageLine>();
            if (!line->Deserialize(stream)) return Fail(stream);
            m_MessageLines.push_back(std::move(line));
        }
    }
    if (records) {
        m_pNationalSummary = records->ReadNationalSummary(stream);
        if (!m_pNationalSummary) return Fail(stream);
    } else {
        (void)stream.GetStringA();
        if (!ReadCount(stream, 1, count) || count != 0) return Fail(stream);
    }
    if (!ReadCount(stream, 1, count)) return false;
    // Guards the loop below, which calls records without a test of its own.
    if (count > 0 && !records) return Fail(stream);
    m_AIAttackRecords.clear();
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<IWorldRecord> record = records->ReadAIAttackRecord(stream);
        if (!record) return Fail(stream);
        m_AIAttackRecords.push_back(std::move(record));
    }
    if (!ReadCount(stream, 4, count)) return false;
    m_ChatGroups.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto group = std::make_unique<CChatGroup>();
        if (!group->Deserialize(stream)) return Fail(stream);
        m_ChatGroups.push_back(std::move(group));
    }
    m_iSharedSightMask = stream.GetInt32();
    return !stream.HasOverrun();
}

// Splits the trade agreements among the national events by maker: this player's own and everyone
// else's. Both lists borrow plain pointers from the event list, so they are valid only while those
// events live.
void CWorldDescPlayer::RebuildTradeEventLists() {
    m_OwnTradeEvents.clear();
    m_ForeignTradeEvents.clear();
    for (const auto& event : GetNationalEvents()) {
        const auto* trade = dynamic_cast<const IPlayerWorldEvent*>(event.get());
        // Events of another type fail the cast and count as maker 0, which is skipped.
        const int maker = trade ? trade->GetTradeAgreementMaker() : 0;
        if (maker == 0) continue;
        (maker == m_iPlayer ? m_OwnTradeEvents : m_ForeignTradeEvents).push_back(event.get());
    }
}
