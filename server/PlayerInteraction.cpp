/*
 * Holds records of what passed between players and turns them into changes of the feelings matrix.
 * ReadPlayerInteraction picks the object by class id and lets its Read take the header, version
 * and fields. Apply then changes cells indexed by two player numbers: wars, teams and alliances
 * act with fixed strength, while the other kinds fade with age through Decay. Some kinds replace
 * or reshape a value where others add to it, so the result depends on the order in which records
 * are applied. The relations matrix is passed along, but no kind here changes it.
 */
#include "server/PlayerInteraction.h"

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/PiecewiseLinearFunction.h"

namespace {

// Feelings cells off the matrix (player numbers out of range in a loaded
// record) read 0 and are not written.
void AddTo(CMatrix2DOf<float>& feelings, int x, int y, float amount) {
    feelings.Set(x, y, feelings.Get(x, y) + amount);
}

// War cools a feeling: a warm one drops to 0.25, a lukewarm one is halved
// after the drop, a cold one only takes the drop.
void WarTransform(CMatrix2DOf<float>& feelings, int x, int y, float drop) {
    if (!feelings.IsInside(x, y)) return;
    const float value = feelings.At(x, y) - drop;
    // With a drop of 0.15, 0.9 becomes 0.75 and then 0.25, 0.5 becomes 0.35 and then 0.175, and
    // 0.1 becomes -0.05 and stays there. Halving 0.5 also gives 0.25, so the cases meet without a
    // jump and no result is above 0.25.
    feelings.At(x, y) = value > 0.5f ? 0.25f : (value > 0.0f ? value / 2.0f : value);
}

int AgeOf(int turn, int recorded) { return turn - recorded; }

// The form of the two war kinds: version 1, turn, a, b; another version holds nothing more.
void ReadVersionOneTurnPair(int version, CByteStream& stream, int32_t& turn, int32_t& a, int32_t& b) {
    if (version != 1) return;
    turn = stream.GetInt32();
    a = stream.GetInt32();
    b = stream.GetInt32();
}

void WritePair(CByteStream& stream, int a, int b) {
    stream.WriteInt32(a);
    stream.WriteInt32(b);
}

}  // namespace

// ---------------------------------------------------------------------------
// The base

int CPlayerInteraction::GetClassId() const { return ClassId::CPlayerInteraction; }

// The base form is the 4-byte class id alone, with no version byte, so Read only skips the id.
void CPlayerInteraction::Write(CByteStream& stream) const { stream.WriteClassId(GetClassId()); }

void CPlayerInteraction::Read(CByteStream& stream) { stream.SkipClassId(GetClassId()); }

void CPlayerInteraction::Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const {
    (void)turn;
    (void)relations;
    (void)feelings;
}

// Full amount below span, then a straight fall to half at twice span, then amount * span / age,
// which shrinks on without a cut-off. The pieces meet at both joints. With amount 0.2 and span 10,
// age 5 gives 0.2, age 15 gives 0.15, age 20 gives 0.1 and age 40 gives 0.05. span must be above
// 0.
float CPlayerInteraction::Decay(int age, float amount, float span) {
    const float a = static_cast<float>(age);
    if (a < span) return amount;
    if (a < 2.0f * span) return amount * (1.0f - (a - span) / (2.0f * span));
    return amount * span / a;
}

int CPlayerInteraction::ReadHeaderAndVersion(CByteStream& stream) {
    // A class id header starts with a 0 byte, while the versions written here are 1 or 2, so one
    // peek tells whether the header is still there. A record can thus be read with its header or
    // after it was consumed.
    if (stream.GetRemaining() > 0 && stream.PeekByte() == 0) stream.GetInt32();
    return stream.GetByte();
}

void CPlayerInteraction::WriteHeader(CByteStream& stream, int version) const {
    stream.WriteClassId(GetClassId());
    // Keep versions within 1 to 255: the cast leaves just the low byte, and ReadHeaderAndVersion
    // would take a 0 for a header once the real one has been consumed.
    stream.WriteByte(static_cast<uint8_t>(version));
}

void CPlayerInteraction::WriteTurnPair(CByteStream& stream, int version, int a, int b) const {
    WriteHeader(stream, version);
    stream.WriteInt32(m_nTurn);
    WritePair(stream, a, b);
}

// ---------------------------------------------------------------------------
// Wars

int CPlayerInteraction_DeclaredWar::GetClassId() const { return ClassId::CPlayerInteraction_DeclaredWar; }

void CPlayerInteraction_DeclaredWar::Write(CByteStream& stream) const { WriteTurnPair(stream, 1, m_nA, m_nB); }

void CPlayerInteraction_DeclaredWar::Read(CByteStream& stream) {
    ReadVersionOneTurnPair(ReadHeaderAndVersion(stream), stream, m_nTurn, m_nA, m_nB);
}

void CPlayerInteraction_DeclaredWar::Apply(int, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>& feelings) const {
    // Both directions cool alike and the record's age plays no part: 0.6 falls to 0.45 and ends at
    // 0.225 on each side.
    WarTransform(feelings, m_nB, m_nA, 0.15f);
    WarTransform(feelings, m_nA, m_nB, 0.15f);
}

int CPlayerInteraction_BeginWar::GetClassId() const { return ClassId::CPlayerInteraction_BeginWar; }

void CPlayerInteraction_BeginWar::Write(CByteStream& stream) const { WriteTurnPair(stream, 1, m_nA, m_nB); }

void CPlayerInteraction_BeginWar::Read(CByteStream& stream) {
    ReadVersionOneTurnPair(ReadHeaderAndVersion(stream), stream, m_nTurn, m_nA, m_nB);
}

void CPlayerInteraction_BeginWar::Apply(int, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>& feelings) const {
    WarTransform(feelings, m_nB, m_nA, 0.1f);
    WarTransform(feelings, m_nA, m_nB, 0.1f);
}

int CPlayerInteraction_SneakAttack::GetClassId() const { return ClassId::CPlayerInteraction_SneakAttack; }

void CPlayerInteraction_SneakAttack::Write(CByteStream& stream) const { WriteTurnPair(stream, 2, m_nA, m_nB); }

void CPlayerInteraction_SneakAttack::Read(CByteStream& stream) {
    const int version = ReadHeaderAndVersion(stream);
    // Version 1 has no turn in the stream, so turn 1 is assumed; reading one would shift both
    // player numbers.
    m_nTurn = version == 1 ? 1 : stream.GetInt32();
    m_nA = stream.GetInt32();
    m_nB = stream.GetInt32();
}

void CPlayerInteraction_SneakAttack::Apply(int, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>& feelings) const {
    // The victim's feelings turn hostile whatever they were.
    static const CPiecewiseLinearFunction victim = [] {
        CPiecewiseLinearFunction f;
        // Between the points the curve is linear: 0.25 gives -0.4 and 0.5 gives -0.3, the mildest
        // outcome, while both 0 and 1 give -0.5.
        f.SetPoint(0.0f, -0.5f);
        f.SetPoint(0.5f, -0.3f);
        f.SetPoint(1.0f, -0.5f);
        return f;
    }();
    if (feelings.IsInside(m_nB, m_nA)) feelings.At(m_nB, m_nA) = victim.GetValue(feelings.At(m_nB, m_nA));
    WarTransform(feelings, m_nA, m_nB, 0.2f);
}

// ---------------------------------------------------------------------------
// Teams and alliances

int CPlayerInteraction_CreatedTeam::GetClassId() const { return ClassId::CPlayerInteraction_CreatedTeam; }

void CPlayerInteraction_CreatedTeam::Write(CByteStream& stream) const {
    WriteHeader(stream, 1);
    stream.WriteInt32(m_nTurn);
    stream.WriteInt32(m_Members.GetCount());
    for (int member : m_Members) stream.WriteInt32(member);
}

void CPlayerInteraction_CreatedTeam::Read(CByteStream& stream) {
    if (ReadHeaderAndVersion(stream) != 1) return;
    m_nTurn = stream.GetInt32();
    const int count = stream.GetInt32();
    // Dividing the bytes left avoids the overflow that count * 4 could have: with 11 bytes left,
    // at most 2 members pass. A bad count ends the read before a member is added.
    if (count < 0 || count > stream.GetRemaining() / 4) {
        stream.SetOverrun();
        return;
    }
    for (int i = 0; i < count; ++i) m_Members.AddTail(stream.GetInt32());
}

void CPlayerInteraction_CreatedTeam::Apply(int, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>& feelings) const {
    // Visits each pair in both orders and skips a member's own cell. The 1000 replaces the old
    // feeling, and a war record applied later brings it down to 0.25 at once.
    for (int x : m_Members)
        for (int y : m_Members)
            if (x != y) feelings.Set(x, y, 1000.0f);
}

int CPlayerInteraction_CreatedAlliance::GetClassId() const { return ClassId::CPlayerInteraction_CreatedAlliance; }

void CPlayerInteraction_CreatedAlliance::Write(CByteStream& stream) const {
    WriteHeader(stream, 2);
    WritePair(stream, m_nA, m_nB);
    // The turn comes last because version 1 ends after the pair; Read takes it only from later
    // versions.
    stream.WriteInt32(m_nTurn);
}

void CPlayerInteraction_CreatedAlliance::Read(CByteStream& stream) {
    const int version = ReadHeaderAndVersion(stream);
    m_nA = stream.GetInt32();
    m_nB = stream.GetInt32();
    if (version > 1) m_nTurn = stream.GetInt32();
}

void CPlayerInteraction_CreatedAlliance::Apply(int, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>& feelings) const {
    AddTo(feelings, m_nA, m_nB, 0.2f);
    AddTo(feelings, m_nB, m_nA, 0.2f);
}

// ---------------------------------------------------------------------------
// Fading kinds

int CPlayerInteraction_Trade::GetClassId() const { return ClassId::CPlayerInteraction_Trade; }

void CPlayerInteraction_Trade::Write(CByteStream& stream) const {
    WriteHeader(stream, 2);
    stream.WriteInt32(m_nTurn);
    WritePair(stream, m_nA, m_nB);
    stream.WriteAnsiString(m_strName);
    stream.WriteInt32(m_nValue);
    WritePair(stream, m_nRow, m_nColumn);
    stream.WriteFloat(m_fBonus);
}

void CPlayerInteraction_Trade::Read(CByteStream& stream) {
    const int version = ReadHeaderAndVersion(stream);
    m_nTurn = stream.GetInt32();
    m_nA = stream.GetInt32();
    m_nB = stream.GetInt32();
    // The older form has two more values here; they are read and dropped to reach m_nValue. Name,
    // row, column and bonus keep the values they had.
    if (version == 1) {
        (void)stream.GetInt32();
        (void)stream.GetFloat();
        m_nValue = stream.GetInt32();
        return;
    }
    stream.ReadAnsiString(m_strName);
    m_nValue = stream.GetInt32();
    m_nRow = stream.GetInt32();
    m_nColumn = stream.GetInt32();
    m_fBonus = stream.GetFloat();
}

void CPlayerInteraction_Trade::Apply(int turn, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>& feelings) const {
    // m_fBonus is in hundredths: 20 adds 0.2 while fresh. Only the one cell named by row and
    // column changes, not its mirror.
    AddTo(feelings, m_nRow, m_nColumn, Decay(AgeOf(turn, m_nTurn), m_fBonus / 100.0f, kSpan));
}

int CPlayerInteraction_AskedToJoinInWar::GetClassId() const { return ClassId::CPlayerInteraction_AskedToJoinInWar; }

void CPlayerInteraction_AskedToJoinInWar::Write(CByteStream& stream) const {
    WriteHeader(stream, 1);
    WritePair(stream, m_nA, m_nB);
    stream.WriteInt32(m_nResponse);
}

void CPlayerInteraction_AskedToJoinInWar::Read(CByteStream& stream) {
    (void)ReadHeaderAndVersion(stream);
    m_nA = stream.GetInt32();
    m_nB = stream.GetInt32();
    m_nResponse = stream.GetInt32();
}

void CPlayerInteraction_AskedToJoinInWar::Apply(int turn, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>& feelings) const {
    // Answer 1 warms the cell, 2 cools it slightly, 3 cools it as much as 1 warms it; another
    // value adds 0.
    const float amount = m_nResponse == 1 ? 0.2f : m_nResponse == 2 ? -0.05f : m_nResponse == 3 ? -0.2f : 0.0f;
    AddTo(feelings, m_nA, m_nB, Decay(AgeOf(turn, m_nTurn), amount, kSpan));
}

int CPlayerInteraction_Combat::GetClassId() const { return ClassId::CPlayerInteraction_Combat; }

void CPlayerInteraction_Combat::Write(CByteStream& stream) const {
    WriteHeader(stream, 1);
    WritePair(stream, m_nA, m_nB);
    WritePair(stream, m_nP, m_nQ);
}

void CPlayerInteraction_Combat::Read(CByteStream& stream) {
    (void)ReadHeaderAndVersion(stream);
    m_nA = stream.GetInt32();
    m_nB = stream.GetInt32();
    m_nP = stream.GetInt32();
    m_nQ = stream.GetInt32();
}

void CPlayerInteraction_Combat::Apply(int turn, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>& feelings) const {
    // m_nP weighs ten times as much as m_nQ: 2 and 10 give 0.1 + 0.05, so -0.15. The casts keep
    // the fractions an integer division would lose.
    const float amount = -(static_cast<float>(m_nQ) / 200.0f + static_cast<float>(m_nP) / 20.0f);
    AddTo(feelings, m_nB, m_nA, Decay(AgeOf(turn, m_nTurn), amount, kSpan));
}

int CPlayerInteraction_BorderViolation::GetClassId() const { return ClassId::CPlayerInteraction_BorderViolation; }

void CPlayerInteraction_BorderViolation::Write(CByteStream& stream) const {
    WriteHeader(stream, 1);
    stream.WriteInt32(m_nTurn);
    WritePair(stream, m_nA, m_nB);
    stream.WriteFloat(m_fScore);
}

void CPlayerInteraction_BorderViolation::Read(CByteStream& stream) {
    (void)ReadHeaderAndVersion(stream);
    m_nTurn = stream.GetInt32();
    m_nA = stream.GetInt32();
    m_nB = stream.GetInt32();
    m_fScore = stream.GetFloat();
}

void CPlayerInteraction_BorderViolation::Apply(int turn, CMatrix2DOf<int32_t>&, CMatrix2DOf<float>& feelings) const {
    // The sign is turned here, so a positive score cools the feeling: 15 takes off 0.15 while
    // fresh.
    AddTo(feelings, m_nB, m_nA, Decay(AgeOf(turn, m_nTurn), -m_fScore / 100.0f, kSpan));
}

// ---------------------------------------------------------------------------
// Reading any kind

std::unique_ptr<CPlayerInteraction> CreatePlayerInteraction(int classId) {
    // A kind needs a case here to be readable; without one ReadPlayerInteraction marks the stream
    // bad. The object comes back blank for its Read to fill.
    switch (classId) {
        case ClassId::CPlayerInteraction_DeclaredWar: return std::make_unique<CPlayerInteraction_DeclaredWar>();
        case ClassId::CPlayerInteraction_BeginWar: return std::make_unique<CPlayerInteraction_BeginWar>();
        case ClassId::CPlayerInteraction_CreatedTeam: return std::make_unique<CPlayerInteraction_CreatedTeam>();
        case ClassId::CPlayerInteraction_Trade: return std::make_unique<CPlayerInteraction_Trade>();
        case ClassId::CPlayerInteraction: return std::make_unique<CPlayerInteraction>();
        case ClassId::CPlayerInteraction_CreatedAlliance: return std::make_unique<CPlayerInteraction_CreatedAlliance>();
        case ClassId::CPlayerInteraction_AskedToJoinInWar:
            return std::make_unique<CPlayerInteraction_AskedToJoinInWar>();
        case ClassId::CPlayerInteraction_SneakAttack: return std::make_unique<CPlayerInteraction_SneakAttack>();
        case ClassId::CPlayerInteraction_Combat: return std::make_unique<CPlayerInteraction_Combat>();
        case ClassId::CPlayerInteraction_BorderViolation:
            return std::make_unique<CPlayerInteraction_BorderViolation>();
        default: return nullptr;
    }
}

std::unique_ptr<CPlayerInteraction> ReadPlayerInteraction(CByteStream& stream) {
    // The header is the class id shifted left by 8: its low byte is 0.
    if (stream.GetRemaining() < 4 || stream.PeekByte() != 0) {
        stream.SetOverrun();
        return nullptr;
    }
    // Only peeked, because the record's own Read consumes the header. Id 5 stands in the stream as
    // 1280, and 1280 >> 8 gives 5 again.
    auto record = CreatePlayerInteraction(stream.PeekInt32() >> 8);
    if (!record) {
        stream.SetOverrun();
        return nullptr;
    }
    record->Read(stream);
    if (stream.HasOverrun()) return nullptr;
    return record;
}

void WritePlayerInteractions(CByteStream& stream, const CPlayerInteractionList& list) {
    stream.WriteInt32(static_cast<int32_t>(list.size()));
    for (const auto& record : list) record->Write(stream);
}

bool ReadPlayerInteractions(CByteStream& stream, CPlayerInteractionList& list) {
    const int count = stream.GetInt32();
    // The smallest record is its 4-byte header.
    if (stream.HasOverrun() || count < 0 || count > stream.GetRemaining() / 4) {
        stream.SetOverrun();
        return false;
    }
    // Collected apart so that a failure partway leaves list as it was; only a complete read is
    // appended, after what list already holds.
    CPlayerInteractionList read;
    for (int i = 0; i < count; ++i) {
        auto record = ReadPlayerInteraction(stream);
        if (!record) return false;
        read.push_back(std::move(record));
    }
    for (auto& record : read) list.push_back(std::move(record));
    return true;
}
