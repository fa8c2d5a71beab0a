/*
 * Turns plain setup structs into two shapes of the same rules record: nested tag text and a binary
 * record. The text side joins strings from the innermost element outwards, while the binary side
 * writes field by field into a CByteStream, with counts ahead of lists and no field names. Links
 * to other types go by name in the text and by id in the binary, so a setup has to fill both with
 * matching values. ParseElement turns the text into an element that can be read.
 */
#include "RulesTestData.h"

#include <cstdio>

#include "platform/String.h"

namespace qel::test {

namespace {

std::string Num(float v) {
    char buf[32];
    // Nine significant digits are enough for any float to come back from the text as exactly the
    // same value, so both forms can be compared without a tolerance.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// The value goes in as it is, without escaping. That is what lets elements nest, but a plain text
// holding < or & would be taken as markup.
std::string El(const std::string& tag, const std::string& value) { return "<" + tag + ">" + value + "</" + tag + ">"; }
// Pass a float or an int here, not a double: a double converts equally well to either overload and
// the call would not compile.
std::string El(const std::string& tag, float v) { return El(tag, Num(v)); }
std::string El(const std::string& tag, int v) { return El(tag, std::to_string(v)); }
std::string Flag(const std::string& tag, bool v) { return El(tag, std::string(v ? "1" : "0")); }

// Entries are named by their index and only those given are written: {1, 0.5} under DefenseMult
// becomes <DefenseMult><i0>1</i0><i1>0.5</i1></DefenseMult>. An empty vector leaves an empty
// element.
std::string MultXml(const std::string& tag, const std::vector<float>& values) {
    std::string s;
    for (size_t i = 0; i < values.size(); ++i) s += El("i" + std::to_string(i), values[i]);
    return El(tag, s);
}

void WriteText(CByteStream& out, const std::string& s) { out.WriteUnicodeString(CString(s)); }

// Version 2 block (12 values, entry 11 written as 1.0 like the text form leaves it).
void WriteBlock(CByteStream& out, const std::vector<float>& values) {
    out.WriteByte(2);
    // Unlike the text form this pads to a fixed length: {0.5, 2} is written as 0.5, 2, nine zeros
    // and 1. A twelfth value given by the setup replaces the 1, and further ones are dropped.
    for (int i = 0; i < 12; ++i) out.WriteFloat(i < static_cast<int>(values.size()) ? values[i] : (i == 11 ? 1.0f : 0.0f));
}

std::string AttackXml(const AttackSetup& a) {
    return El("AttackVs", El("CombatUnitType", a.target) + El("Animation", a.animation) + El("ToHit", a.toHit) +
                              Flag("AlwaysHits", a.alwaysHits) + El("Damage", a.damage) + El("EDamage", a.eDamage) +
                              El("EDamageP", a.eDamageP) + El("RateOfFire", a.rateOfFire) + Flag("SRange", a.sRange) +
                              El("Range", a.range) + El("P", a.p));
}

// Order and width of the writes are the format, as nothing in the stream names a field. The order
// is not that of AttackXml: the animation comes first and alwaysHits stands before toHit. The
// target is the id, so targetId must be set along with the name.
void WriteAttack(CByteStream& out, const AttackSetup& a) {
    out.WriteByte(3);
    out.WriteInt32(a.targetId);
    WriteText(out, a.animation);
    out.WriteBool(a.alwaysHits);
    out.WriteFloat(a.toHit);
    out.WriteInt32(a.damage);
    out.WriteInt32(a.eDamage);
    out.WriteInt32(a.eDamageP);
    out.WriteFloat(a.rateOfFire);
    out.WriteBool(a.sRange);
    out.WriteFloat(a.range);
    out.WriteInt32(a.p);
}

}  // namespace

// The landed or docked type goes in by name here and as landedId in WriteCombatType; a setup that
// fills only one of them describes two different records.
std::string CombatTypeXml(const CombatTypeSetup& s) {
    return El("CombatUnitType", El("Name", s.name) + El("Color", s.color) + Flag("Block", s.block) +
                                    El("DrawOrder", s.drawOrder) + El("Fort", s.fort) +
                                    El("LandedOrDockedType", s.landedName) + El("Entrenched", s.entrenched) +
                                    MultXml("DefenseMult", s.defense));
}

void WriteCombatType(CByteStream& out, const CombatTypeSetup& s) {
    out.WriteByte(3);
    WriteText(out, s.name);
    WriteText(out, s.color);
    out.WriteBool(s.block);
    out.WriteInt32(s.drawOrder);
    out.WriteFloat(s.fort);
    out.WriteInt32(s.landedId);
    out.WriteFloat(s.entrenched);
    WriteBlock(out, s.defense);
}

// The id has no place in the text form; only WriteMovementType stores it.
std::string MovementTypeXml(const MovementTypeSetup& s) {
    return El("MovementUnitType", El("Name", s.name) + El("MovementType", s.kind) +
                                      MultXml("MovementRateMult", s.rate) + MultXml("MaintenenceCostMult", s.upkeep));
}

void WriteMovementType(CByteStream& out, const MovementTypeSetup& s) {
    out.WriteByte(4);
    out.WriteInt32(s.id);
    WriteText(out, s.name);
    // Whatever is neither "Air" nor "Water" is written as 2, so an empty or misspelt kind passes
    // for "Land" here while the text form keeps the wrong word.
    out.WriteByte(s.kind == "Air" ? 1 : s.kind == "Water" ? 3 : 2);
    WriteBlock(out, s.rate);
    WriteBlock(out, s.upkeep);
}

std::string TemplateXml(const TemplateSetup& s) {
    std::string x = El("InternalName", s.internalName) + El("ExternalName", s.externalName) +
                    El("ImageBase", s.imageBase) + El("SpecialSymbol", s.specialSymbol) + El("NotesText", s.notes) +
                    El("UnitCat", s.unitCat) + El("CombatType", s.combatType) + El("MovementType", s.movementType);
    // View holds the default and one Tag per special range. With 60 and a range of 20 for "Sub" it
    // becomes <Default>60</Default><Tag><Name>Sub</Name><View>20</View></Tag>.
    std::string view = El("Default", s.view);
    for (const auto& [tag, range] : s.viewRanges) view += El("Tag", El("Name", tag) + El("View", range));
    x += El("View", view) + El("RadarRange", s.radarRange);
    // The lists are joined first because they end up under different parents: tags and
    // prerequisites directly in the unit, the contain tags inside CanContain further down.
    std::string tags, prereqs, contain;
    for (const auto& t : s.tags) tags += El("Tag", t);
    for (const auto& p : s.prereqs) prereqs += El("PreReq", p);
    for (const auto& t : s.canContainTags) contain += El("Tag", t);
    x += El("MyTags", tags) + El("PreReqs", prereqs);
    // The movement limit, landing and waypoint fields are written for every unit here, while the
    // binary form has them only for air units.
    x += El("ProductionCost", s.productionCost) + El("IronCost", s.ironCost) + El("FoodConsumption", s.food) +
         El("OilConsumption", s.oil) + El("MaxHP", s.maxHP) + El("MovementRate", s.movementRate) +
         El("MovementLimit", s.movementLimit) + Flag("UnitCanLandAfterLaunch", s.canLandAfterLaunch) +
         Flag("UnitMovementCanInvolveWaypoints", s.waypoints) + El("MySizeInContainer", s.mySize);
    // CanContain is present even with no room for units; the binary form leaves the whole group
    // out in that case.
    x += El("CanContain", El("NumberOfUnits", s.numberOfUnits) + Flag("DropoffGroundUnitsAnywhere", s.dropoff) +
                              Flag("PickupGroundUnitsAnywhere", s.pickup) + Flag("CanLaunchAirUnits", s.launchAir) +
                              Flag("IsLandingPadForAirUnits", s.landingPad) + El("Tags", contain));
    x += Flag("CombatUnit", s.combatUnit) + Flag("CanAttack", s.canAttack) +
         Flag("AutomaticallyRearmEveryTurn", s.rearm) + Flag("CanCaptureCities", s.captureCities) +
         Flag("CanCaptureResources", s.captureResources) + Flag("CanCaptureAirfields", s.captureAirfields) +
         Flag("CanDamageAirfields", s.damageAirfields) + Flag("CanDestroyAirfields", s.destroyAirfields) +
         Flag("SelfDestructsOnAttack", s.selfDestructs) + El("SelfDestructBlastRadius", s.blastRadius) +
         El("SubTargeting", s.subTargeting) + Flag("TracksTarget", s.tracksTarget) +
         El("PopulationToHit", s.populationToHit) + El("PopulationDeaths", s.populationDeaths) +
         El("BuildingsToHit", s.buildingsToHit) + El("DestroyBuildingsDamage", s.destroyBuildings) +
         El("DamageToItemsInProductionToHit01", s.itemsToHit) +
         El("DamageToItemsInProductionDamage", s.itemsDamage);
    // The pauses go in as raw text, whereas the binary form writes pauseValues. Nothing converts
    // one to the other, so the setup must state both alike.
    for (const auto& a : s.animations)
        x += El("UTCombatAnim", El("Name", a.name) + El("AnimationPauses", a.pauses) + El("AnimationKeyword", a.keyword) +
                                    El("IntermediateKeyword", a.intermediate) + El("TargetAnimation", a.target));
    // This element is optional in the text only. It wraps a complete AttackVs element, while the
    // ordinary attacks below stand directly in the unit without an enclosing list.
    if (s.hasCitResFort) x += El("CitResFort", AttackXml(s.citResFort));
    for (const auto& a : s.attacks) x += AttackXml(a);
    x += El("TimeToEntrench", s.timeToEntrench) + El("DefenseBase", s.defenseBase) + El("DefenseLOD", s.defenseLOD) +
         Flag("CanBuildAirfields", s.canBuildAirfields) + El("TimeToBuildAirfield", s.timeToBuildAirfield) +
         El("AirUnitRepairRate", s.airRepair) + El("CargoCapacity", s.cargo) + Flag("Freighter", s.freighter);
    // The outer To is the general upgrade and each UnitsubsetUpgrade carries its own To, so the
    // same tag occurs at two depths.
    std::string upgrade = El("To", s.upgradeTo);
    for (const auto& [subset, target] : s.unitsubsetUpgrades)
        upgrade += El("UnitsubsetUpgrade", El("Unitsubset", subset) + El("To", target));
    x += El("Upgrade", upgrade);
    return El("Unit", x);
}

// Writes the fields strictly in stream order. A field added, dropped or changed in width shifts
// everything after it, so edits here have to go together with the code that reads the record.
void WriteTemplate(CByteStream& out, const TemplateSetup& s) {
    out.WriteInt16(7);
    WriteText(out, s.internalName);
    WriteText(out, s.externalName);
    WriteText(out, s.imageBase);
    // Only the low byte is kept, so a value outside 0 to 255 wraps: 256 is written as 0.
    out.WriteByte(static_cast<uint8_t>(s.specialSymbol));
    WriteText(out, s.notes);
    WriteText(out, s.unitCat);
    out.WriteInt32(s.combatTypeId);
    out.WriteInt32(s.movementTypeId);
    out.WriteByte(1);  // unitsubset filter
    out.WriteBool(s.filterPos);
    out.WriteInt32(static_cast<int>(s.filter.size()));
    // The filter names are ANSI strings, unlike the other texts of this record, which go through
    // WriteText.
    for (const auto& n : s.filter) out.WriteAnsiString(CString(n));
    out.WriteFloat(s.view);
    out.WriteInt32(static_cast<int>(s.viewRanges.size()));
    for (const auto& [tag, range] : s.viewRanges) {
        WriteText(out, tag);
        out.WriteFloat(range);
    }
    out.WriteFloat(s.radarRange);
    out.WriteInt32(static_cast<int>(s.tags.size()));
    for (const auto& t : s.tags) {
        WriteText(out, t);
        // Each tag is followed by a flag that the setup has no field for; it is fixed to false.
        out.WriteBool(false);
    }
    out.WriteInt32(static_cast<int>(s.prereqs.size()));
    for (const auto& p : s.prereqs) WriteText(out, p);
    out.WriteInt32(s.productionCost);
    out.WriteFloat(s.ironCost);
    // Food and oil each take a 1, a name and an amount, where the text form has a single element.
    // A zero amount is written too.
    out.WriteInt32(1);
    WriteText(out, "Food");
    out.WriteFloat(s.food);
    out.WriteInt32(1);
    WriteText(out, "Oil");
    out.WriteFloat(s.oil);
    out.WriteInt32(s.maxHP);
    out.WriteFloat(s.movementRate);
    // The air flag itself is not written. It only decides whether this group is in the stream, so
    // it has to suit the kind of unit the rest of the record describes.
    if (s.air) {
        out.WriteFloat(s.movementLimit);
        out.WriteBool(s.launchesIntoSpace);
        out.WriteFloat(s.spaceLaunchDistance);
        out.WriteFloat(s.spaceLifespan);
        out.WriteBool(s.ballisticMissile);
        // The record takes 29 bytes: one byte and seven fields of four bytes each.
        if (s.ballisticMissile) {  // missile movement record, dropped by the reader
            out.WriteByte(1);
            out.WriteFloat(0.0f);
            out.WriteFloat(0.0f);
            out.WriteInt32(0);
            out.WriteFloat(0.0f);
            out.WriteFloat(0.0f);
            out.WriteInt32(0);
            out.WriteInt32(0);
        }
        out.WriteBool(s.canLandAfterLaunch);
        out.WriteBool(s.waypoints);
    }
    out.WriteInt32(s.mySize);
    out.WriteInt32(s.numberOfUnits);
    // With zero units nothing of this group is written, not even the tag count, so contain tags
    // set on such a unit appear in the text form only.
    if (s.numberOfUnits > 0) {
        out.WriteBool(s.dropoff);
        out.WriteBool(s.pickup);
        out.WriteBool(s.launchAir);
        out.WriteBool(s.landingPad);
        out.WriteInt32(static_cast<int>(s.canContainTags.size()));
        for (const auto& t : s.canContainTags) WriteText(out, t);
    }
    // The nine flags go out in exactly this order, one after the other.
    for (bool b : {s.combatUnit, s.canAttack, s.rearm, s.captureCities, s.captureResources, s.captureAirfields,
                   s.damageAirfields, s.destroyAirfields, s.selfDestructs})
        out.WriteBool(b);
    out.WriteFloat(s.blastRadius);
    out.WriteByte(static_cast<uint8_t>(s.subTargeting));
    out.WriteBool(s.tracksTarget);
    out.WriteFloat(s.populationToHit);
    out.WriteFloat(s.populationDeaths);
    // Has no counterpart in the text form, yet must stand here between the population and building
    // values.
    out.WriteFloat(s.refugeesPerHit);
    out.WriteFloat(s.buildingsToHit);
    out.WriteInt32(s.destroyBuildings);
    out.WriteFloat(s.itemsToHit);
    out.WriteInt32(s.itemsDamage);
    out.WriteInt32(static_cast<int>(s.animations.size()));
    for (const auto& a : s.animations) {
        out.WriteByte(2);
        WriteText(out, a.name);
        out.WriteInt32(static_cast<int>(a.pauseValues.size()));
        for (float p : a.pauseValues) out.WriteFloat(p);
        WriteText(out, a.keyword);
        WriteText(out, a.intermediate);
        WriteText(out, a.target);
    }
    // Written whether or not hasCitResFort is set. An untouched one goes out with its defaults,
    // such as target id -1 and rate of fire 100.
    WriteAttack(out, s.citResFort);
    out.WriteInt32(static_cast<int>(s.attacks.size()));
    for (const auto& a : s.attacks) WriteAttack(out, a);
    // A positive time implies the ability: 2 with canEntrench unset writes true and then 2. With
    // canEntrench set and no time it writes true and 0, a case the text form cannot tell apart
    // from a unit that cannot entrench.
    const bool canEntrench = s.canEntrench || s.timeToEntrench > 0.0f;
    out.WriteBool(canEntrench);
    if (canEntrench) out.WriteFloat(s.timeToEntrench);
    out.WriteFloat(s.defenseBase);
    out.WriteFloat(s.defenseLOD);
    out.WriteBool(s.canBuildAirfields);
    // Present only after a true flag, while the text form gives the time regardless.
    if (s.canBuildAirfields) out.WriteFloat(s.timeToBuildAirfield);
    out.WriteFloat(s.airRepair);
    out.WriteFloat(s.seaRepair);
    out.WriteFloat(s.landRepair);
    out.WriteFloat(s.cargo);
    out.WriteBool(s.freighter);
    WriteText(out, s.upgradeTo);
    out.WriteInt32(static_cast<int>(s.unitsubsetUpgrades.size()));
    for (const auto& [subset, target] : s.unitsubsetUpgrades) {
        // The target goes first, the reverse of the order in the pair and in the text form.
        WriteText(out, target);
        WriteText(out, subset);
    }
}

// The result refers into the document, so doc must outlive its use. Elements after the first are
// ignored.
const CBCXMLItem& ParseElement(CBCXMLDocument& doc, const std::string& text) {
    doc.Parse(text);
    // Static, so that the reference returned for a text without elements stays valid after the
    // call.
    static const CBCXMLItem kEmpty;
    const auto& children = doc.GetRoot().GetChildren();
    return children.empty() ? kEmpty : *children.front();
}

}  // namespace qel::test
