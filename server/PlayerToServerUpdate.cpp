/*
 * Writes one player's orders for a turn to a byte stream and reads them back on the other side.
 * Both directions walk the fields in the same order: header, research, sneak attacks, field
 * orders, then the flat lists in the order of one shared class table. Reading checks each count
 * against the bytes left before looping on it. Field orders are raw pointers, so a flag tells
 * whether this object must free them; reading sets it, and handing the orders out empties the
 * list.
 */
#include "server/PlayerToServerUpdate.h"

#include "core/ByteStream.h"
#include "core/ObjectReader.h"
#include "rules/CustomFieldOrder.h"
#include "rules/ResearchPoints.h"
#include "world/BaseObject.h"

const EObjectClass CPlayerToServerUpdate::kFlatClasses[6] = {
    EObjectClass::Unit, EObjectClass::UnitOrder, EObjectClass::UnitGroup,
    EObjectClass::PoiPD, EObjectClass::City, EObjectClass::Airfield,
};

namespace {
// The fewest bytes a counted element can take: a narrow text is at least its
// NUL, a field order two texts and a count, a flat its tag and NUL.
constexpr int kMinText = 1;
// Two empty texts of 1 byte and a 4-byte count make 6.
constexpr int kMinFieldOrder = 2 * kMinText + 4;
constexpr int kMinFlat = 3;

bool CountFits(CByteStream& stream, int count, int minBytes) {
    // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 10 bytes
    // left and 4 per element the limit is 10 / 4 = 2, so a count of 3 is refused.
    if (stream.HasOverrun() || count < 0 || count > stream.GetRemaining() / minBytes) {
        stream.SetOverrun();
        return false;
    }
    return true;
}
}  // namespace

CPlayerToServerUpdate::~CPlayerToServerUpdate() {
    // Without the flag the orders belong to someone else and are only pointed at, so deleting them
    // here would free them twice.
    if (m_bOwnsFieldOrders)
        for (CCustomFieldOrder* order : m_CustomFieldOrders) delete order;
    m_CustomFieldOrders.clear();
}

std::vector<std::unique_ptr<CCustomFieldOrder>> CPlayerToServerUpdate::TakeFieldOrders() {
    std::vector<std::unique_ptr<CCustomFieldOrder>> out;
    if (m_bOwnsFieldOrders)
        for (CCustomFieldOrder* order : m_CustomFieldOrders) out.emplace_back(order);
    // The new owners hold the pointers now, so the destructor must not find them again. When the
    // update does not own its orders the list is still emptied, but the result is empty too.
    m_CustomFieldOrders.clear();
    return out;
}

void CPlayerToServerUpdate::Write(CByteStream& stream) const {
    stream.WriteTag("X5");
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_iPlayer);
    stream.WriteInt32(m_iTurn);
    stream.WriteInt32(m_iResearchLevel);
    stream.WriteInt32(static_cast<int32_t>(m_ResearchQueue.size()));
    for (const CString& name : m_ResearchQueue) stream.WriteAnsiString(name);
    stream.WriteInt32(m_SneakAttacks.GetCount());
    for (int32_t player : m_SneakAttacks) stream.WriteInt32(player);
    stream.WriteInt32(static_cast<int32_t>(m_CustomFieldOrders.size()));
    for (const CCustomFieldOrder* order : m_CustomFieldOrders) order->Write(stream);
    for (EObjectClass objectClass : kFlatClasses) {
        const auto& flats = Flats(objectClass);
        stream.WriteInt32(static_cast<int32_t>(flats.size()));
        for (const auto& flat : flats) flat->Serialize(stream);
    }
}

bool CPlayerToServerUpdate::Read(CByteStream& stream) {
    stream.GetStringA();  // the tag
    const int version = stream.GetInt32();
    if (stream.HasOverrun() || version < 1) return false;
    // Version 1 has no player field, so the number set beforehand stays.
    if (version >= 2) m_iPlayer = stream.GetInt32();
    m_iTurn = stream.GetInt32();
    m_iResearchLevel = stream.GetInt32();
    // The server spends level x money each step: a level outside the rules' is refused.
    if (!IsValidResearchLevel(m_iResearchLevel)) {
        stream.SetOverrun();
        return false;
    }
    int count = stream.GetInt32();
    if (!CountFits(stream, count, kMinText)) return false;
    for (int i = 0; i < count; ++i) {
        CString name;
        stream.ReadAnsiString(name);
        m_ResearchQueue.push_back(name);
    }
    count = stream.GetInt32();
    if (!CountFits(stream, count, 4)) return false;
    m_SneakAttacks.RemoveAll();
    for (int i = 0; i < count; ++i) m_SneakAttacks.AddTail(stream.GetInt32());
    count = stream.GetInt32();
    if (!CountFits(stream, count, kMinFieldOrder)) return false;
    // Set before the first order is stored, so that a failure halfway still lets the destructor
    // free those already read.
    m_bOwnsFieldOrders = true;
    for (int i = 0; i < count; ++i) {
        auto order = std::make_unique<CCustomFieldOrder>();
        if (!order->Read(stream)) {
            stream.SetOverrun();
            return false;
        }
        m_CustomFieldOrders.push_back(order.release());
    }
    for (EObjectClass objectClass : kFlatClasses) {
        count = stream.GetInt32();
        if (!CountFits(stream, count, kMinFlat)) return false;
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<CStreamObject> object = ReadObject(stream, nullptr);
            auto* flat = dynamic_cast<CBaseObject_Flat*>(object.get());
            if (!flat || stream.HasOverrun()) {
                stream.SetOverrun();
                return false;
            }
            // Ownership passes from the stream object pointer to the flat list. On the failure
            // path above, the object is still held and is freed on return.
            object.release();
            Flats(objectClass).emplace_back(flat);
        }
    }
    return !stream.HasOverrun();
}

// Copies by writing and reading back, so the copy gets field orders of its own even if this update
// only borrows them. Content the reader refuses, such as an invalid research level, gives null.
std::unique_ptr<CMessageRecord> CPlayerToServerUpdate::Duplicate() const {
    CByteStream stream;
    Write(stream);
    stream.SetPosition(0);
    auto copy = std::make_unique<CPlayerToServerUpdate>();
    if (!copy->Read(stream)) return nullptr;
    // The stream form does not carry this field, so it is copied by hand.
    copy->m_iSenderTarget = m_iSenderTarget;
    return copy;
}

void RegisterPlayerToServerUpdateRecord() {
    SetMessageRecordFactory(EMessageRecord::PlayerToServerUpdate,
                            []() -> std::unique_ptr<CMessageRecord> { return std::make_unique<CPlayerToServerUpdate>(); });
}
