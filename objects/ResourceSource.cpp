/*
 * Holds a resource site's good, amount and coastal flag, and answers from them what the site
 * yields and which units it may hold. On the server world IsCoastal works the flag out again, and
 * FillServerToPlayerFlat goes through it, so the flat record takes a fresh value to the receiving
 * site, where ApplyRecord stores it. Saved sites use a separate layout with wide text, and the
 * reader still takes the older 8-bit one. Ranges come from the current unitset and are 0 without
 * one.
 */
#include "objects/ResourceSource.h"

#include <algorithm>
#include <atomic>

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/LanguageTable.h"
#include "objects/CityEconomy.h"
#include "objects/FixedObjectDrawing.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "rules/UnitsetRecords.h"
#include "world/WorldDesc.h"

// "XW"

void CResourceSource_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CResourceSource_ServerToPlayerFlat);
    stream.WriteInt32(2);
    stream.WriteAnsiString(m_strName);
    stream.WriteAnsiString(m_strResource);
    stream.WriteBool(m_bCoastal);
    stream.WriteInt32(m_nAmount);
    stream.WriteInt32(m_nReserved1);
    stream.WriteInt32(m_nReserved2);
    CPoiObject_ServerToPlayerFlat::Serialize(stream);
}

void CResourceSource_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    stream.GetInt32();
    stream.ReadAnsiString(m_strName);
    stream.ReadAnsiString(m_strResource);
    m_bCoastal = stream.GetBool();
    m_nAmount = stream.GetInt32();
    m_nReserved1 = stream.GetInt32();
    m_nReserved2 = stream.GetInt32();
    // On short data the base section is not read, though the fields above have already been
    // overwritten.
    if (stream.HasOverrun()) return;
    CPoiObject_ServerToPlayerFlat::Deserialize(stream);
}

// CResourceSource

CResourceSource::CResourceSource() {
    m_nKind = enumPoiResourceSource;
    m_strName = GetLanguageText(426, L"No Name");
    m_nHitPoints = 1;
}

void CResourceSource::Serialize(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CResourceSource);
    stream.WriteByte(kVersion);
    stream.WriteUnicodeString(m_strName);
    stream.WriteUnicodeString(m_strResource);
    stream.WriteBool(m_bCoastal);
    stream.WriteInt32(m_nAmount);
    stream.WriteInt32(m_nReserved1);
    stream.WriteInt32(m_nReserved2);
    CPoiObject::Serialize(stream);
}

void CResourceSource::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    // The byte is only peeked at because in an old record it belongs to the name: a 12 stays in
    // the stream for ReadAnsiString, while 131 or more is taken out as the version. From the
    // coastal flag on, both layouts are the same.
    if (stream.PeekByte() < kVersion) {
        stream.ReadAnsiString(m_strName);
        stream.ReadAnsiString(m_strResource);
    } else {
        stream.GetByte();
        m_strName = stream.GetUnicodeString();
        m_strResource = stream.GetUnicodeString();
    }
    m_bCoastal = stream.GetBool();
    m_nAmount = stream.GetInt32();
    m_nReserved1 = stream.GetInt32();
    m_nReserved2 = stream.GetInt32();
    if (stream.HasOverrun()) return;
    CPoiObject::Deserialize(stream);
}

bool CResourceSource::IsCoastal() const {
    // Kept for CanContain; computer players' plans ask side by side, so the
    // flag is written only when it changes and read atomically.
    std::atomic_ref<bool> coastal(m_bCoastal);
    if (m_pWorld && m_pWorld->IsServerWorld()) {
        const bool now = CPoi::IsCoastal();
        // Relaxed order is enough because no other data is handed over through this flag; the
        // atomic access just keeps side-by-side calls from racing on it.
        if (coastal.load(std::memory_order_relaxed) != now) coastal.store(now, std::memory_order_relaxed);
        return now;
    }
    return coastal.load(std::memory_order_relaxed);
}

// Reads the kept flag without a new land test, so on the server world the answer is as fresh as
// the last IsCoastal call or stored value. CanContain does the same for live objects.
bool CResourceSource::CanContainTemplate(const CUnitTemplate& unitTemplate) {
    return m_bCoastal ? unitTemplate.IsLandUnit() : unitTemplate.IsWaterUnit();
}

bool CResourceSource::CanContain(CPoi& object) {
    auto* other = dynamic_cast<CPoiObject*>(&object);
    if (!other || !other->IsMobileKind()) return false;
    return m_bCoastal ? other->IsGroundUnit() : other->IsSeaUnit();
}

float CResourceSource::GetViewRange() const {
    const CUnitset* unitset = GetCurrentUnitset();
    return unitset ? unitset->GetResourceViewRange() : 0.0f;
}

// The stored good is a fixed key that must match exactly; only the text returned follows the
// language.
CString CResourceSource::GetResourceDisplayName() const {
    if (m_strResource == L"Gold") return GetLanguageText(1, L"Gold");
    if (m_strResource == L"Iron") return GetLanguageText(2, L"Iron");
    if (m_strResource == L"Food") return GetLanguageText(3, L"Food");
    if (m_strResource == L"Oil") return GetLanguageText(4, L"Oil");
    return L"(Error)";
}

CString CResourceSource::GetDescription() const {
    return FormatString(L"%s (%d %s)", m_strName, m_nAmount, GetResourceDisplayName());
}

// A gold site answers to "Money" and not to "Gold". With amount 20 and dt 0.5 it gives 10 for
// "Money" and 0 for "Gold"; an oil site with the same amount gives 10 for "Oil".
float CResourceSource::GetProductionRate(const CString& good, float dt) const {
    const CString produced = m_strResource == L"Gold" ? CString(L"Money") : m_strResource;
    return good == produced ? static_cast<float>(m_nAmount) * dt : 0.0f;
}

// A group counts as its best member, found by calling this again for each one, and an empty group
// gives 0. For a single object the first entry whose tag it has decides, even if a later one is
// longer: with matching entries of 5 and then 9 the result is 5.
float CResourceSource::GetRangeAgainst(CPoiObject& object) {
    if (object.GetKind() == enumPoiUnitGroup) {
        float best = 0.0f;
        for (CPoiObject* member : object.GetCarried()) best = std::max(best, GetRangeAgainst(*member));
        return best;
    }
    if (const CUnitset* unitset = GetCurrentUnitset())
        for (const CViewRange& entry : unitset->GetResourceViewRanges())
            if (object.HasTag(entry.m_strTag)) return entry.m_fRange;
    return GetViewRange();
}

// Must stay an upper bound for GetRangeAgainst, since GetSightReach returns it. A new source of
// range there has to be counted here too.
float CResourceSource::GetMaxRange() const {
    float best = GetViewRange();
    if (const CUnitset* unitset = GetCurrentUnitset())
        for (const CViewRange& entry : unitset->GetResourceViewRanges()) best = std::max(best, entry.m_fRange);
    return best;
}

// An empty site offers itself. An occupied one offers what it carries instead, and each carried
// object adds its own entries.
void CResourceSource::AddSelectableObjects(std::vector<CPoiObject*>& out) {
    if (CountCarriedUnits() < 1) {
        out.push_back(this);
        return;
    }
    for (CPoiObject* object : GetCarried())
        if (!object->IsRemoved()) object->AddSelectableObjects(out);
}

void CResourceSource::FillServerToPlayerFlat(CResourceSource_ServerToPlayerFlat& flat, int player, int detail) const {
    CPoiObject::FillServerToPlayerFlat(flat, player, detail);
    flat.m_strName = m_strName;
    flat.m_strResource = m_strResource;
    // Calls IsCoastal instead of copying the member, so the server's land test runs before the
    // value is sent.
    flat.m_bCoastal = IsCoastal();
    flat.m_nAmount = m_nAmount;
    flat.m_nReserved1 = m_nReserved1;
    flat.m_nReserved2 = m_nReserved2;
}

void CResourceSource::ApplyServerToPlayerFlat(const CResourceSource_ServerToPlayerFlat& flat) {
    m_strName = flat.m_strName;
    m_strResource = flat.m_strResource;
    m_bCoastal = flat.m_bCoastal;
    m_nAmount = flat.m_nAmount;
    m_nReserved1 = flat.m_nReserved1;
    m_nReserved2 = flat.m_nReserved2;
    CPoiObject::ApplyServerToPlayerFlat(flat);
}

// A record of another type, even the plain CPoiObject one, changes nothing and returns false.
bool CResourceSource::ApplyRecord(const CBaseObject_Flat& flat) {
    const auto* record = dynamic_cast<const CResourceSource_ServerToPlayerFlat*>(&flat);
    if (!record) return false;
    ApplyServerToPlayerFlat(*record);
    return true;
}

std::unique_ptr<CBaseObject_Flat> CResourceSource::MakeServerToPlayerFlat(int player, int detail, EObjectClass& listClass) const {
    auto flat = std::make_unique<CResourceSource_ServerToPlayerFlat>();
    FillServerToPlayerFlat(*flat, player, detail);
    listClass = EObjectClass::ResourceSource;
    return flat;
}

// Integer division drops the half: widths 14 and 15 both give -7.
SScreenOffset CResourceSource::GetAmountOffset(int amount) { return {-NumberPictureWidth(amount) / 2, 3}; }
