// Combat and movement unit types: construction, binary records and colours.
#include "core/ByteStream.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"

namespace {

// Name fields: 8-bit in the first record version, UTF-16 from the second.
CString ReadVersionedString(CByteStream& stream, int version) {
    CString s;
    if (version <= 1) stream.ReadAnsiString(s);
    else s = stream.GetUnicodeString();
    return s;
}

}  // namespace

CCombatUnitType::CCombatUnitType() { m_DefenseMult.SetAllOne(); }

void CCombatUnitType::Deserialize(CByteStream& stream) {
    // The record starts with its version, which decides the form of the names and of the landed or
    // docked type. The reads must keep this order, since each one starts where the one before
    // stopped.
    const int version = stream.GetByte();
    m_strName = ReadVersionedString(stream, version);
    m_strColor = ReadVersionedString(stream, version);
    m_bBlock = stream.GetBool();
    m_iDrawOrder = stream.GetInt32();
    m_fFort = stream.GetFloat();
    // Up to version 2 the type is stored as a name, later as an id. Only the matching member is
    // set here.
    if (version <= 2) m_strLandedOrDockedType = ReadVersionedString(stream, version);
    else m_iLandedOrDockedId = stream.GetInt32();
    m_fEntrenched = stream.GetFloat();
    m_DefenseMult.Deserialize(stream);
}

uint32_t CCombatUnitType::GetColor() const {
    struct Entry { const wchar_t* name; uint32_t r, g, b; };
    static const Entry kColors[] = {
        {L"Red", 255, 0, 0},       {L"Blue", 0, 0, 255},      {L"LightBlue", 160, 160, 255},
        {L"Green", 0, 200, 0},     {L"LightGreen", 0, 255, 0}, {L"Yellow", 200, 200, 0},
    };
    // A name outside the table keeps these zeros and gives opaque black, 0xFF000000. "LightBlue"
    // gives 0xFFA0A0FF.
    uint32_t r = 0, g = 0, b = 0;
    for (const Entry& e : kColors) {
        if (m_strColor == e.name) {
            r = e.r; g = e.g; b = e.b;
            break;
        }
    }
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

CMovementUnitType::CMovementUnitType() {
    m_MovementRateMult.SetAllOne();
    m_MaintenenceCostMult.SetAllOne();
}

void CMovementUnitType::Deserialize(CByteStream& stream) {
    const int version = stream.GetByte();
    // Only records from version 4 on carry an id, and it precedes the name.
    if (version <= 1) {
        m_strName = ReadVersionedString(stream, version);
    } else if (version <= 3) {
        m_strName = stream.GetUnicodeString();
    } else {
        m_iId = stream.GetInt32();
        m_strName = stream.GetUnicodeString();
    }
    m_iMovementType = static_cast<int8_t>(stream.GetByte());
    // A stored 0 counts as land, and this must be settled before the land test below.
    if (m_iMovementType == 0) m_iMovementType = kLand;
    // Old 11-value blocks leave land units slow in swamps.
    if (m_iMovementType == kLand) m_MovementRateMult.Set(11, 0.2f);
    // The swamp factor has to be set before this read; set afterwards, it would overwrite a value
    // read from the block.
    m_MovementRateMult.Deserialize(stream);
    m_MaintenenceCostMult.Deserialize(stream);
}
