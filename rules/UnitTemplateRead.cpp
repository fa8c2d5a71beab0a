// The binary template record. Lists are read in the writer's order; every
// count is checked against the bytes left before anything is read for it.
#include <memory>

#include "core/ByteStream.h"
#include "rules/UnitTemplate.h"

namespace {

// Texts are 8-bit in the first record version and UTF-16 from the second.
CString ReadTemplateText(CByteStream& stream, int version) {
    // The two encodings differ in terminator size as well, so a wrong version here would misplace
    // every field that follows.
    CString s;
    if (version <= 1) stream.ReadAnsiString(s);
    else s = stream.GetUnicodeString();
    return s;
}

// Smallest encoded text: the 8-bit or the UTF-16 terminator alone.
int MinTextBytes(int version) { return version <= 1 ? 1 : 2; }

// The missile movement definition that follows a ballistic missile's flag is
// consumed and dropped: version byte, two floats, an int32, two floats and
// two int32 values.
void SkipMissileMovementDef(CByteStream& stream) {
    // The values are read only to move the stream past them; without this the landing flag that
    // follows in Read() would be taken from the middle of the definition.
    stream.GetByte();
    stream.GetFloat();
    stream.GetFloat();
    stream.GetInt32();
    stream.GetFloat();
    stream.GetFloat();
    stream.GetInt32();
    stream.GetInt32();
}

}  // namespace

// Reads a list length and accepts it only if that many smallest elements fit in the bytes left
// after it. With 40 bytes left and an elementSize of 6, a count of 6 passes and 7 is rejected. An
// elementSize of zero or less is treated as 1, which keeps the division valid.
int CUnitTemplate::ReadCount(CByteStream& stream, int elementSize) {
    const int count = stream.GetInt32();
    if (count < 0 || count > stream.GetRemaining() / (elementSize > 0 ? elementSize : 1)) {
        // Marking the overrun makes Read() return false, while the zero count keeps the caller's
        // loop from running.
        stream.SetOverrun();
        return 0;
    }
    return count;
}

// Fields carry no tags, so each read must match the writer in order and width, and the version
// decides which fields exist. Tags, prerequisites, animations, attacks and upgrades are appended
// without clearing, so entries already in the template stay.
bool CUnitTemplate::Read(CByteStream& stream) {
    const int version = stream.GetInt16();
    const int minText = MinTextBytes(version);
    m_strInternalName = ReadTemplateText(stream, version);
    m_strExternalName = ReadTemplateText(stream, version);
    m_strImageBase = ReadTemplateText(stream, version);
    // The byte is taken as signed, so 0xFF becomes -1.
    m_iSpecialSymbol = static_cast<int8_t>(stream.GetByte());
    m_strNotesText = ReadTemplateText(stream, version);
    m_strUnitCat = ReadTemplateText(stream, version);

    // Types: names up to version 3, ids afterwards.
    if (version <= 3) SetCombatType(ReadTemplateText(stream, version));
    else SetCombatTypeId(stream.GetInt32());
    if (version <= 3) SetMovementType(ReadTemplateText(stream, version));
    else SetMovementTypeId(stream.GetInt32());

    ReadUnitsubsetFilter(stream);

    m_fView = stream.GetFloat();
    // Each entry is a text and a float, so from version 2 on the smallest takes 2 + 4 = 6 bytes.
    int count = ReadCount(stream, minText + 4);
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        // The tag needs its own statement: C++ does not fix the order in which arguments are
        // evaluated, so the float could otherwise be read first.
        const CString tag = ReadTemplateText(stream, version);
        SetViewRange(tag, stream.GetFloat());
    }
    m_fRadarRange = stream.GetFloat();

    count = ReadCount(stream, minText);
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        // Records before version 7 hold no condition flag, and their tags keep false.
        CUnitTag tag{ReadTemplateText(stream, version), false};
        if (version >= 7) tag.m_bCondition = stream.GetBool();
        m_MyTags.push_back(tag);
    }
    count = ReadCount(stream, minText);
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) m_PreReqs.push_back(ReadTemplateText(stream, version));

    m_iProductionCost = stream.GetInt32();
    m_fIronCost = stream.GetFloat();
    if (version <= 4) {
        // Old records store consumption as a positive amount that is kept negated.
        const float food = stream.GetFloat();
        const float oil = stream.GetFloat();
        // A stored 2.5 becomes -2.5; zero or a negative amount sets nothing, though both floats
        // are always consumed.
        if (food > 0.0f) SetConsumption(L"Food", -food);
        if (oil > 0.0f) SetActiveConsumption(L"Oil", -oil);
    } else {
        for (CConsumptionList* list : {&m_Consumption, &m_ActiveConsumption}) {
            // This branch starts at version 5, where texts are UTF-16, so the smallest good name
            // is its 2-byte terminator.
            count = ReadCount(stream, 2 + 4);
            for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
                const CString good = stream.GetUnicodeString();
                const float amount = stream.GetFloat();
                if (list == &m_Consumption) SetConsumption(good, amount);
                else SetActiveConsumption(good, amount);
            }
        }
    }

    m_iMaxHP = stream.GetInt32();
    m_MovementRates.SetRateFactor(stream.GetFloat());
    // No marker in the stream announces this block, so IsAirUnit() must already give its final
    // answer here, or all later fields shift.
    if (IsAirUnit()) {
        m_fMovementLimit = stream.GetFloat();
        // The flag is derived from the limit and not stored: zero or less means no limit.
        m_bHasMovementLimit = m_fMovementLimit > 0.0f;
        m_bLaunchesIntoSpace = stream.GetBool();
        m_fSpaceLaunchDistance = stream.GetFloat();
        m_fSpaceLifespan = stream.GetFloat();
        m_bIsABallisticMissile = stream.GetBool();
        if (m_bIsABallisticMissile) SkipMissileMovementDef(stream);
        m_bUnitCanLandAfterLaunch = stream.GetBool();
        m_bUnitMovementCanInvolveWaypoints = stream.GetBool();
    }

    m_iMySizeInContainer = stream.GetInt32();
    m_iNumberOfUnits = stream.GetInt32();
    // With a count of zero or less the record goes straight on to the combat flags, and the
    // container members keep their values.
    if (m_iNumberOfUnits > 0) {
        m_bDropoffGroundUnitsAnywhere = stream.GetBool();
        m_bPickupGroundUnitsAnywhere = stream.GetBool();
        m_bCanLaunchAirUnits = stream.GetBool();
        m_bIsLandingPadForAirUnits = stream.GetBool();
        count = ReadCount(stream, minText);
        for (int i = 0; i < count && !stream.HasOverrun(); ++i) AddCanContainTag(ReadTemplateText(stream, version));
    }

    m_bCombatUnit = stream.GetBool();
    m_bCanAttack = stream.GetBool();
    m_bAutomaticallyRearmEveryTurn = stream.GetBool();
    m_bCanCaptureCities = stream.GetBool();
    m_bCanCaptureResources = stream.GetBool();
    m_bCanCaptureAirfields = stream.GetBool();
    m_bCanDamageAirfields = stream.GetBool();
    m_bCanDestroyAirfields = stream.GetBool();
    m_bSelfDestructsOnAttack = stream.GetBool();
    m_fSelfDestructBlastRadius = stream.GetFloat();
    m_iSubTargeting = static_cast<int8_t>(stream.GetByte());
    m_bTracksTarget = stream.GetBool();
    m_fPopulationToHit = stream.GetFloat();
    m_fPopulationDeaths = stream.GetFloat();
    // Older records lack this value, so the member stays as it was.
    if (version >= 3) m_fRefugeesPerHit = stream.GetFloat();
    m_fBuildingsToHit = stream.GetFloat();
    m_iDestroyBuildingsDamage = stream.GetInt32();
    m_fDamageToItemsInProductionToHit01 = stream.GetFloat();
    m_iDamageToItemsInProductionDamage = stream.GetInt32();

    // Smallest animation record: version byte, empty name, count, three empty texts.
    count = ReadCount(stream, 1 + 1 + 4 + 3);
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        auto desc = std::make_unique<CUnitTemplateCombatAnimationDesc>(this);
        desc->Read(stream);
        m_CombatAnimations.push_back(std::move(desc));
    }

    m_CitResFortAttack.SetOwner(this);
    m_CitResFortAttack.Read(stream);
    // Set after Read() so that -1 replaces any target type the record supplied.
    m_CitResFortAttack.SetTargetTypeId(-1);

    // Smallest attack record: version byte, two empty 8-bit texts, the fixed fields.
    count = ReadCount(stream, 1 + 2 + 1 + 4 * 4 + 4 + 1 + 4 + 4);
    // The bound comes to 33 bytes per attack, so 100 bytes left admit at most 3.
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        auto attack = std::make_unique<CAttackVs>(this);
        attack->Read(stream);
        m_Attacks.push_back(std::move(attack));
    }
    // Both calls need the complete list, and removal goes first so that defaults are added against
    // the attacks that remain.
    RemoveUnknownAttacks();
    AddMissingDefaultAttacks();

    m_bCanEntrench = stream.GetBool();
    if (m_bCanEntrench) m_fTimeToEntrench = stream.GetFloat();
    m_fDefenseBase = stream.GetFloat();
    m_fDefenseLOD = stream.GetFloat();
    m_bCanBuildAirfields = stream.GetBool();
    if (m_bCanBuildAirfields) m_fTimeToBuildAirfield = stream.GetFloat();
    m_fAirUnitRepairRate = stream.GetFloat();
    if (version >= 6) {
        m_fSeaUnitRepairRate = stream.GetFloat();
        m_fLandUnitRepairRate = stream.GetFloat();
    }
    m_fCargoCapacity = stream.GetFloat();
    m_bFreighter = stream.GetBool();

    m_strUpgradeTo = ReadTemplateText(stream, version);
    count = ReadCount(stream, 2 * minText);
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        // The stream holds the target before the unitsubset, the reverse of the order in which the
        // entry is built.
        const CString target = ReadTemplateText(stream, version);
        const CString unitsubset = ReadTemplateText(stream, version);
        m_UnitsubsetUpgrades.push_back({unitsubset, target});
    }

    SetImageBase(m_strImageBase);
    // Single reads are not checked above, so this is where a short record or rejected count is
    // reported; the template is then only partly filled.
    return !stream.HasOverrun();
}
