// The unit set's binary loader. Every count is bounded by the bytes its
// entries take (and by a cap where they may take none) before anything is
// made, and a short or damaged record fails the load.
#include "core/ByteStream.h"
#include "rules/AirfieldImprovement.h"
#include "rules/AnalysisUnitTemplateList.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/RecordReading.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitCategory.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

using namespace qel::rules;

namespace {

constexpr int32_t kUnitsetMagic = 0x6C995134;
// Texts of a section below version 1 take no bytes, and every unitsubset name
// is copied into each of its list entries and default starting amounts, so the
// bytes left alone cannot bound what a crafted set makes grow. Real sets stay
// far below these.
constexpr int kMaxUnitsubsets = 1024;
constexpr int kMaxUnitsubsetNameLength = 256;
constexpr int kMaxNamesInList = 65536;
// Characters the unitsubset blocks' lists may hold in all (16 MB of text).
constexpr size_t kBlockListCharacters = 4u << 20;
const wchar_t* const kTooLarge = L"The binary rules set lists more, or longer, names than a rules set holds.";
const wchar_t* const kNoTypeIdLeft = L"The binary rules set holds a unit type id too large to number the next type.";

// A text of a section whose governing version is v: 8-bit for 1, UTF-16 from
// 2, and nothing at all below 1.
CString ReadVersionedText(CByteStream& stream, int version) {
    if (version < 1) return CString();
    return ReadText(stream, version == 1);
}

// Fewest bytes a text of that version takes (its terminator).
int TextBytes(int version) { return version < 1 ? 0 : (version == 1 ? 1 : 2); }

// Texts up to an empty one, each held with a copy of the unitsubset name and
// charged to budget; false when the budget runs out. Below version 1 no text
// is read, so the list ends at once.
bool ReadTextList(CByteStream& stream, int version, const CString& unitsubset, std::vector<CUnitsubsetValue>& out,
                  size_t& budget) {
    while (!stream.HasOverrun()) {
        CString name = ReadVersionedText(stream, version);
        if (name.IsEmpty()) return true;
        // The entry's own size counts too, so short names cannot slip through.
        const size_t cost = sizeof(CUnitsubsetValue) / sizeof(wchar_t) + unitsubset.GetLength() + name.GetLength();
        if (cost > budget) return false;
        budget -= cost;
        out.push_back({unitsubset, std::move(name)});
    }
    return true;
}

// int32 count and count (text tag, float range) records, appended as stored.
bool ReadViewRanges(CByteStream& stream, int version, std::vector<CViewRange>& out) {
    const int count = ReadCount32(stream, TextBytes(version) + 4);
    if (count < 0) return false;
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        CString tag = ReadVersionedText(stream, version);
        const float range = stream.GetFloat();
        out.push_back({tag, range});
    }
    return !stream.HasOverrun();
}

// int32 count and count (UTF-16 good, float amount) records, appended as stored.
bool ReadGoodAmounts(CByteStream& stream, float sign, CStringAndFloatList& out) {
    const int count = ReadCount32(stream, 2 + 4);
    if (count < 0) return false;
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        CString good = ReadText(stream, false);
        const float amount = stream.GetFloat();
        out.push_back({good, sign * amount});
    }
    return !stream.HasOverrun();
}

}  // namespace

bool CUnitset::LoadBinary(const CString& path) {
    CByteStream stream;
    if (!stream.LoadFromFile(path)) {
        Clear();
        return Fail(FormatString(L"The rules file \"%s\" cannot be read.", path));
    }
    stream.SetPosition(0);
    return ReadBinaryStream(stream);
}

bool CUnitset::ReadBinaryStream(CByteStream& stream) {
    Clear();
    if (stream.GetRemaining() < 4 || stream.GetInt32() != kUnitsetMagic)
        return Fail(L"The rules file is not a binary rules set (wrong magic number).");
    stream.GetInt32();
    ReadText(stream, true);
    if (!ReadBinaryIntegrityBlock(stream) || !ReadBinaryHeader(stream) || !ReadBinary(stream)) {
        if (m_strLoadError.IsEmpty()) m_strLoadError = L"The binary rules set is damaged or cut short.";
        return false;
    }
    if (m_unitTemplates.empty()) return Fail(L"The binary rules set holds no unit templates.");
    // The binary form carries no check the reader could fail.
    m_bChecksumVerified = true;
    return true;
}

bool CUnitset::ReadBinaryIntegrityBlock(CByteStream& stream) {
    stream.GetByte();
    for (int i = 0; i < 4; ++i) ReadText(stream, true);
    stream.GetInt32();
    return !stream.HasOverrun();
}

bool CUnitset::ReadBinaryHeader(CByteStream& stream) {
    const int version = stream.GetInt16();
    m_strFileUID = ReadVersionedText(stream, version);
    m_strTitle = ReadVersionedText(stream, version);
    m_strAuthor = ReadVersionedText(stream, version);
    m_strHeaderText4 = ReadVersionedText(stream, version);
    m_strVersion = ReadVersionedText(stream, version);
    for (int i = 0; i < 3; ++i) stream.GetInt32();  // counts of units, technologies and buildings
    m_strDescription = ReadVersionedText(stream, version);
    m_strUnitSummary = ReadVersionedText(stream, version);
    m_strTechSummary = ReadVersionedText(stream, version);
    m_strBuildingSummary = ReadVersionedText(stream, version);
    m_strTerrainSummary = ReadVersionedText(stream, version);
    int count = ReadCount32(stream, TextBytes(version), kMaxUnitsubsets);
    if (count < 0) return false;
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        m_unitsubsetNames.push_back(ReadVersionedText(stream, version));
        if (m_unitsubsetNames.back().GetLength() > kMaxUnitsubsetNameLength) return Fail(kTooLarge);
    }
    if (version >= 3) {
        count = ReadCount32(stream, 2, kMaxNamesInList);
        if (count < 0) return false;
        for (int i = 0; i < count && !stream.HasOverrun(); ++i) m_unitImageNames.push_back(ReadText(stream, false));
    }
    return !stream.HasOverrun();
}

bool CUnitset::ReadBinaryUnitsubsetBlocks(CByteStream& stream, int version) {
    // Each block holds at least its five (or six) list terminators.
    const int minBytes = version < 1 ? 1 : 5 * TextBytes(version) + (version >= 6 ? 2 : 0);
    // One block for all unitsubsets, then at most one for each.
    const int count = ReadCount32(stream, minBytes, kMaxUnitsubsets + 1);
    if (count < 0) return false;
    size_t budget = kBlockListCharacters;
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        const CString unitsubset = i > 0 ? ReadVersionedText(stream, version) : CString();
        if (unitsubset.GetLength() > kMaxUnitsubsetNameLength) return Fail(kTooLarge);
        const bool fits = ReadTextList(stream, version, unitsubset, m_freeTechnologies, budget) &&
                          ReadTextList(stream, version, unitsubset, m_freeUnits, budget) &&
                          ReadTextList(stream, version, unitsubset, m_freeLandlockedUnits, budget) &&
                          ReadTextList(stream, version, unitsubset, m_initialUnits, budget) &&
                          ReadTextList(stream, version, unitsubset, m_initialBuildings, budget) &&
                          (version < 6 || ReadTextList(stream, 2, unitsubset, m_initialAirfieldImprovements, budget));
        if (!fits) return Fail(kTooLarge);
    }
    return !stream.HasOverrun();
}

int CUnitset::ReadTypeCount(CByteStream& stream) {
    const int count = ReadCount32(stream, 1);
    if (count > kMaxUnitTypes) {
        Fail(TooManyUnitTypes());
        return -1;
    }
    return count;
}

bool CUnitset::ReadBinary(CByteStream& stream) {
    const int version = stream.GetInt32();
    if (stream.HasOverrun()) return false;
    m_fProportionValue = 0.5f;
    if (version >= 3) SetProportionValue(stream.GetFloat());

    if (!ReadBinaryUnitsubsetBlocks(stream, version)) return false;

    if (version >= 4) {
        const int count = ReadCount32(stream, 2 + 2 + 4);
        if (count < 0) return false;
        for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
            CUnitsubsetStringLongValue entry;
            entry.m_strUnitsubset = ReadText(stream, false);
            entry.m_strName = ReadText(stream, false);
            entry.m_iValue = stream.GetInt32();
            m_startingResources.push_back(entry);
        }
    } else {
        AddDefaultStartingResources();
    }

    int count = ReadTypeCount(stream);
    if (count < 0) return false;
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        auto type = std::make_unique<CCombatUnitType>();
        type->Deserialize(stream);
        if (!AddCombatUnitType(std::move(type))) return Fail(kNoTypeIdLeft);
    }
    ResolveLandedOrDockedNames();
    for (const auto& type : m_combatTypes)
        if (!FindCombatUnitTypeById(type->GetLandedOrDockedId())) type->SetLandedOrDockedId(type->GetId());

    count = ReadTypeCount(stream);
    if (count < 0) return false;
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        auto type = std::make_unique<CMovementUnitType>();
        type->Deserialize(stream);
        if (!AddMovementUnitType(std::move(type))) return Fail(kNoTypeIdLeft);
    }

    count = ReadCount32(stream, 1);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        auto category = std::make_unique<CUnitCategory>();
        if (!category->Deserialize(stream)) return false;
        AddUnitCategory(std::move(category));
    }

    m_fCityViewRange = stream.GetFloat();
    if (!ReadViewRanges(stream, version, m_cityViewRanges)) return false;
    m_fCityOilConsumption = stream.GetFloat();
    m_fCityFoodConsumption = stream.GetFloat();
    if (version >= 5) {
        m_fCityGroundRepairRate = stream.GetFloat();
        m_fCitySeaRepairRate = stream.GetFloat();
        m_fCityAirRepairRate = stream.GetFloat();
    }
    m_fResourceViewRange = stream.GetFloat();
    if (!ReadViewRanges(stream, version, m_resourceViewRanges)) return false;

    if (version >= 9) {
        if (!ReadGoodAmounts(stream, 1.0f, m_airfieldCosts)) return false;
    } else {
        m_airfieldCosts.push_back({L"Money", stream.GetFloat()});
    }
    m_fAirfieldViewRange = stream.GetFloat();
    if (!ReadViewRanges(stream, version, m_airfieldViewRanges)) return false;
    // Versions 8 and 9 stored the per-turn amounts with the opposite sign.
    if (version >= 8 && !ReadGoodAmounts(stream, version <= 9 ? -1.0f : 1.0f, m_airfieldPerTurn)) return false;
    if (!ReadViewRanges(stream, version, m_unitDefaultViewRanges)) return false;
    if (stream.HasOverrun()) return false;

    if (!ReadBinaryRecords(stream, version)) return false;

    count = ReadCount32(stream, TextBytes(version), kMaxNamesInList);
    if (count < 0) return false;
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) m_militia.push_back(ReadVersionedText(stream, version));

    if (version >= 7) {
        m_fExperiencePerTurn = stream.GetFloat();
        for (size_t level = 0; level < 4; ++level) {
            m_fExperienceThresholds[level] = stream.GetFloat();
            m_fExperienceMultipliers[level] = stream.GetFloat();
            m_strExperienceNames[level] = ReadText(stream, false);
        }
    }
    if (stream.HasOverrun()) return false;

    count = ReadCount32(stream, 1);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        auto tech = std::make_unique<CTechnologyDesc>(this);
        if (!tech->Deserialize(stream)) return false;
        AddTechnology(std::move(tech));
    }
    count = ReadCount32(stream, 1);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i)
        if (!CTechTreeNode::Create(this, nullptr)->Deserialize(stream)) return false;
    FinishTechnologies();

    ValidateUpgradeLinks();

    count = ReadCount32(stream, 1);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        auto set = std::make_unique<CAnalysisUnitTemplateList>();
        if (!set->Deserialize(stream)) return false;
        AddAnalysisSet(std::move(set));
    }
    return !stream.HasOverrun();
}

// Templates, buildings and airfield improvements, each with its build option.
bool CUnitset::ReadBinaryRecords(CByteStream& stream, int version) {
    AddMoneyBuildOption();
    int count = ReadCount32(stream, 1);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        auto unit = std::make_unique<CUnitTemplate>(this);
        if (!unit->Read(stream)) return false;
        AddTemplateWithOption(std::move(unit), i);
    }
    NumberUnitTemplates();
    MarkHardToSeeWaterUnits();

    count = ReadCount32(stream, 1);
    if (count < 0) return false;
    for (int i = 0; i < count; ++i) {
        auto building = std::make_unique<CBuildingDescription>(this);
        if (!building->Deserialize(stream)) return false;
        AddBuildingWithOption(std::move(building));
    }

    if (version >= 6) {
        count = ReadCount32(stream, 1);
        if (count < 0) return false;
        for (int i = 0; i < count; ++i) {
            auto improvement = std::make_unique<CAirfieldImprovement>(this);
            if (!improvement->Deserialize(stream)) return false;
            AddAirfieldImprovement(std::move(improvement));
        }
    }
    return !stream.HasOverrun();
}
