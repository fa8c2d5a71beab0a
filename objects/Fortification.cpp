/*
 * Keeps a fortification's name through saving and sending, and decides what it may hold and what a
 * click can select. Both stream forms put a tag, a version and the name before the data of
 * CPoiObject, so readers and writers must keep the same order. For a player,
 * MakeServerToPlayerFlat fills a record, and ApplyRecord copies it into an object after checking
 * its type.
 */
#include "objects/Fortification.h"

#include "core/ByteStream.h"
#include "rules/UnitTemplate.h"

namespace {
// A first byte of 130 or less after the tag starts the oldest form's 8-bit name.
constexpr int kFortificationOldestFormLimit = 130;
}

void CFortification_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag("Z2");
    stream.WriteInt32(2);
    stream.WriteUnicodeString(m_strName);
    CPoiObject_ServerToPlayerFlat::Serialize(stream);
}

void CFortification_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    // Version 1 and below hold an 8-bit name; Serialize writes 2 and a Unicode name.
    if (stream.GetInt32() <= 1) {
        stream.ReadAnsiString(m_strName);
    } else {
        m_strName = stream.GetUnicodeString();
    }
    CPoiObject_ServerToPlayerFlat::Deserialize(stream);
}

CFortification::CFortification() { m_nKind = enumPoiFortification; }

void CFortification::Serialize(CByteStream& stream) const {
    stream.WriteTag("Z3");
    stream.WriteByte(kVersion);
    stream.WriteUnicodeString(m_strName);
    stream.WriteUnicodeString(m_strName);
    CPoiObject::Serialize(stream);
}

void CFortification::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    // The byte is just peeked at, since in the oldest form it already belongs to the name.
    // kVersion must stay above 130, or newly written data would be taken for that form.
    if (stream.PeekByte() <= kFortificationOldestFormLimit) {
        stream.ReadAnsiString(m_strName);
    } else {
        stream.GetByte();
        // The name is stored twice. Both copies must be read to reach the base data, and the
        // second one stays.
        m_strName = stream.GetUnicodeString();
        m_strName = stream.GetUnicodeString();
    }
    CPoiObject::Deserialize(stream);
}

bool CFortification::CanContainTemplate(const CUnitTemplate& unitTemplate) {
    return unitTemplate.GetMovementTypeName() == L"Land";
}

bool CFortification::CanContain(CPoi& object) {
    auto* other = dynamic_cast<CPoiObject*>(&object);
    return other && other->IsMobileKind() && other->IsGroundUnit();
}

void CFortification::DestroyContents(int cause) {
    (void)cause;
    for (CPoiObject* object : GetCarried()) object->SetContainer(0, false);
}

void CFortification::AddSelectableObjects(std::vector<CPoiObject*>& out) {
    // An empty fortification offers itself for selection; an occupied one offers its contents
    // instead, which may in turn offer theirs.
    if (CountCarriedUnits() < 1) {
        out.push_back(this);
        return;
    }
    for (CPoiObject* object : GetCarried()) object->AddSelectableObjects(out);
}

void CFortification::FillServerToPlayerFlat(CFortification_ServerToPlayerFlat& flat, int player, int detail) const {
    CPoiObject::FillServerToPlayerFlat(flat, player, detail);
    flat.m_strName = m_strName;
}

void CFortification::ApplyServerToPlayerFlat(const CFortification_ServerToPlayerFlat& flat) {
    m_strName = flat.m_strName;
    CPoiObject::ApplyServerToPlayerFlat(flat);
}

bool CFortification::ApplyRecord(const CBaseObject_Flat& flat) {
    const auto* record = dynamic_cast<const CFortification_ServerToPlayerFlat*>(&flat);
    if (!record) return false;
    ApplyServerToPlayerFlat(*record);
    return true;
}

std::unique_ptr<CBaseObject_Flat> CFortification::MakeServerToPlayerFlat(int player, int detail, EObjectClass& listClass) const {
    auto flat = std::make_unique<CFortification_ServerToPlayerFlat>();
    FillServerToPlayerFlat(*flat, player, detail);
    listClass = EObjectClass::Fortification;
    return flat;
}
