/*
 * Turns an in-memory description of a unitset into the two forms a unitset is loaded from, and a
 * loaded set back into a description. SmallUnitset fills a UnitsetSetup with small, cross-linked
 * data, UnitsetText renders such a record as XML, and WriteUnitsetBinary writes it as a stream
 * whose layout follows the version numbers in BinaryExtras. DescribeUnitset goes the other way,
 * from a CUnitset to the same two records, so that a loaded set can be written out again. The
 * binary form carries no field names: the order of the writes is the format, and it must match the
 * reader step by step.
 */
#include "UnitsetFiles.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/String.h"
#include "platform/TextCodec.h"
#include "rules/AirfieldImprovement.h"
#include "rules/AnalysisUnitTemplateList.h"
#include "rules/AttackVs.h"
#include "rules/BuildingDescription.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitCategory.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateCombatAnimationDesc.h"
#include "rules/Unitset.h"

namespace unitsettest {

namespace {

// Nine significant digits are enough for a float to come back from text with exactly the same
// value, so tests can compare numbers after a round trip.
std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// The value goes in as it stands, which is what lets calls nest to build a tree. Nothing is
// escaped, so plain text passed here must not contain characters such as < or &.
std::string El(const std::string& tag, const std::string& value) { return "<" + tag + ">" + value + "</" + tag + ">"; }
std::string El(const std::string& tag, float v) { return El(tag, Num(v)); }
std::string Narrow(const CString& s) { return qel::WideToAnsi(s); }

// Returns sibling elements without a wrapper, because the callers place them directly beside
// DefaultViewRange. An empty list gives an empty string.
std::string RangesXml(const std::vector<RangeSetup>& ranges) {
    std::string x;
    for (const RangeSetup& r : ranges) x += El("SpecialViewRange", El("Range", r.range) + El("UnitTag", r.tag));
    return x;
}

std::string NamesXml(const std::string& tag, const std::vector<std::string>& names) {
    std::string x;
    for (const std::string& n : names) x += El(tag, n);
    return x;
}

// Same as above for the buildtest records, which hold their names as CString.
std::string NamesXml(const std::string& tag, const std::vector<CString>& names) {
    std::string x;
    for (const CString& n : names) x += El(tag, Narrow(n));
    return x;
}

// The name is bare text in front of Children, not an element of its own. A leaf still gets an
// empty Children element, so Radar with the child Sonar becomes
// <Tech>Radar<Children><Tech>Sonar<Children></Children></Tech></Children></Tech>.
std::string NodeXml(const buildtest::NodeSetup& node) {
    std::string children;
    for (const auto& c : node.children) children += NodeXml(c);
    return "<Tech>" + Narrow(node.name) + El("Children", children) + "</Tech>";
}

// The text form has one cost field besides production, so of the costs list just the Iron amount
// is written, cut to a whole number: 20.0 becomes 20. Without an Iron entry it is 0, and with
// several the last one wins.
std::string BuildingXml(const buildtest::BuildingSetup& b) {
    float iron = 0.0f;
    for (const auto& [good, amount] : b.costs)
        if (good == L"Iron") iron = amount;
    // The default range comes first, then one Tag element per special range, all inside the same
    // View element.
    std::string view = El("Default", b.viewDefault);
    for (const auto& [tag, range] : b.viewRanges) view += El("Tag", El("Name", Narrow(tag)) + El("View", range));
    return El("Building", El("InternalName", Narrow(b.name)) + El("ExternalName", "The " + Narrow(b.name)) +
                              El("ShortSummary", "summary") + El("ProductionCost", std::to_string(b.productionCost)) +
                              El("IronCost", std::to_string(static_cast<int>(iron))) + El("View", view) +
                              El("ImagePath", "Data\\Images\\Buildings\\" + Narrow(b.name) + ".png") +
                              El("Description", Narrow(b.description)));
}

std::string TechXml(const buildtest::TechSetup& t) {
    return El("TechDesc", El("Name", Narrow(t.name)) + El("Cost", std::to_string(t.cost)) +
                              El("BasicResearch", t.basic ? "1" : "0") +
                              El("EnableUnits", NamesXml("Unit", t.enableUnits)) +
                              El("EnableBuildings", NamesXml("Building", t.enableBuildings)) +
                              El("DisableUnits", NamesXml("Building", t.disableUnits)) +
                              El("PrereqTech", NamesXml("Tech", t.prereqs)));
}

// Texts of a section whose governing version is v.
struct VersionedWriter {
    // Held by reference, so that the writer shares the stream position with the direct writes made
    // between its calls.
    CByteStream& out;
    int version;
    // Below version 1 nothing at all is written, version 1 uses ANSI text, and version 2 and later
    // use Unicode text.
    void Text(const std::string& s) const {
        if (version < 1) return;
        if (version == 1) out.WriteAnsiString(CString(s));
        else out.WriteUnicodeString(CString(s));
    }
    // The list has no count and ends with an empty text, so {"Radar"} is written as "Radar" and
    // then "". An empty name inside the list would look like its end to a reader that stops at the
    // first empty text.
    void List(const std::vector<std::string>& names) const {
        for (const std::string& n : names) Text(n);
        Text("");
    }
    // Unlike List, this starts with a count and needs no terminator. The count and the floats are
    // written at every version; only the form of the tag depends on it.
    void Ranges(const std::vector<RangeSetup>& ranges) const {
        out.WriteInt32(static_cast<int32_t>(ranges.size()));
        for (const RangeSetup& r : ranges) {
            Text(r.tag);
            out.WriteFloat(r.range);
        }
    }
};

// Good names are Unicode here whatever the version, so this takes the stream itself and not a
// VersionedWriter.
void WriteGoods(CByteStream& out, const std::vector<std::pair<std::string, float>>& goods) {
    out.WriteInt32(static_cast<int32_t>(goods.size()));
    for (const auto& [good, amount] : goods) {
        out.WriteUnicodeString(CString(good));
        out.WriteFloat(amount);
    }
}

}  // namespace

// Names and ids refer to each other across the whole record: a change to a name, or to the order
// of the combat types, has to be carried through to the templates, blocks, technologies and
// analysis sets that mention it. Links that are broken on purpose are marked where they are set.
UnitsetSetup SmallUnitset() {
    UnitsetSetup s;
    s.unitsubsets = {"Standard", "Naval"};
    // The first block applies to all unitsubsets and has no name; the later ones are named after
    // an entry of unitsubsets. Rifleman is initially buildable both in the first block and in
    // Standard, so the same unit reaches Standard by two ways.
    s.blocks = {
        {"", {"Radar"}, {"Rifleman", "Cruiser"}, {"Rifleman"}, {"Rifleman"}, {"Factory"}, {}},
        {"Standard", {}, {"Tank"}, {}, {"Tank", "Rifleman"}, {"Factory", "Dock"}, {}},
        {"Naval", {"Sonar"}, {"Cruiser"}, {}, {"Cruiser"}, {"Dock"}, {}},
    };
    // The ids that units use count from 1 in this order: Infantry 1, Armor 2, Ship 3, Docked 4.
    // Ship refers to its docked form both by name and by the id 4, so Docked must stay in fourth
    // place.
    s.combatTypes = {
        {"Infantry", "Green", "", false, 1, 2.0f, 1.5f, 0, {1, 0.5f, 0.5f, 1.2f, 0.9f, 1, 1.5f, 1, 2, 2.5f, 1}},
        {"Armor", "Red", "", true, 2, 1.5f, 1.25f, 0, {1, 0, 0.25f, 0.8f, 1.1f, 1, 0.7f, 1, 1.2f, 0.6f, 1}},
        {"Ship", "Blue", "Docked", false, 3, 1, 0, 4, {1, 1.3f, 1.1f, 0, 0, 0, 0, 0, 0.5f, 0, 0}},
        {"Docked", "Blue", "", false, 4, 1, 0, 0, {1, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0}},
    };
    // These records carry their id as the first value, and it agrees with their position counted
    // from 1. Each has eleven rate values and eleven cost values.
    s.movementTypes = {
        {1, "Foot", "Land", {1, 0, 0, 1, 1, 1, 0.5f, 2, 1, 0.5f, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {2, "Sea", "Water", {1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {3, "Jet", "Air", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    s.categories = {{"Ground", true}, {"Naval", false}};
    // The tag Sub is carried by the Submarine template below, while no template here has the tag
    // Air.
    s.cityRanges = {{"Sub", 3.0f}, {"Air", 30.0f}};
    s.resourceRanges = {{"Sub", 2.0f}};
    s.airfieldRanges = {{"Air", 40.0f}};
    s.unitRanges = {{"Sub", 5.0f}};

    // Fills in what the units have in common. Combat and movement type are each given as a name
    // and an id, and the caller must pass a pair that agrees with the lists above, such as "Ship"
    // with 3.
    auto unit = [](const std::string& name, const std::string& combat, int combatId, const std::string& movement,
                   int movementId, int cost) {
        TemplateSetup t;
        t.internalName = name;
        t.externalName = "The " + name;
        t.imageBase = name + "Image";
        t.combatType = combat;
        t.combatTypeId = combatId;
        t.movementType = movement;
        t.movementTypeId = movementId;
        // Derived from the movement type's name. None of the five units below moves as Jet, so all
        // of them are ground or sea units.
        t.air = movement == "Jet";
        t.productionCost = cost;
        t.maxHP = 5;
        t.defenseBase = 2.0f;
        t.hasCitResFort = true;
        return t;
    };
    TemplateSetup rifleman = unit("Rifleman", "Infantry", 1, "Foot", 1, 40);
    rifleman.tags = {"Infantry"};
    rifleman.canAttack = true;
    // The target is given by name and by id as well, here Infantry with 1.
    rifleman.attacks = {{"Infantry", 1, "", 3.0f, 100.0f, 5.0f, false, false, 1, 0, 0, 1}};
    rifleman.upgradeTo = "Rifleman";  // itself: cleared
    TemplateSetup tank = unit("Tank", "Armor", 2, "Foot", 1, 120);
    tank.canAttack = true;
    tank.attacks = {{"Infantry", 1, "", 6.0f, 100.0f, 5.0f, false, false, 2, 0, 0, 1},
                    {"Armor", 2, "", 4.0f, 100.0f, 30.0f, false, false, 2, 0, 0, 1}};
    // HeavyTank stands after Tank in the template list, so this link points forward and can be
    // resolved only once the later template has been read.
    tank.upgradeTo = "HeavyTank";
    tank.unitsubsetUpgrades = {{"Naval", "Rifleman"}, {"Standard", "Ghost"}};  // Ghost: Standard entry removed
    TemplateSetup heavy = unit("HeavyTank", "Armor", 2, "Foot", 1, 300);
    heavy.upgradeTo = "Nothing";  // unknown: cleared
    TemplateSetup cruiser = unit("Cruiser", "Ship", 3, "Sea", 2, 200);
    cruiser.tags = {"Ship"};
    TemplateSetup sub = unit("Submarine", "Ship", 3, "Sea", 2, 150);
    sub.tags = {"Sub"};
    // The order in which the templates are written by both forms, and so the order in which a
    // reader meets them.
    s.templates = {rifleman, tank, heavy, cruiser, sub};

    buildtest::BuildingSetup factory;
    factory.name = L"Factory";
    factory.description = L"Makes things";
    factory.viewRanges = {{L"Sub", 4.0f}};
    buildtest::BuildingSetup dock;
    dock.name = L"Dock";
    // Production cost and goods are separate: Dock costs 80 production and, through the list, 20
    // Iron. Factory sets neither and keeps the defaults.
    dock.productionCost = 80;
    dock.costs = {{L"Iron", 20.0f}};
    s.buildings = {factory, dock};
    s.militia = {"Rifleman"};

    buildtest::TechSetup radar;
    radar.name = L"Radar";
    radar.cost = 30;
    // Dock is also initially buildable in the Standard and Naval blocks, so this technology
    // enables something that is already available there.
    radar.enableBuildings = {L"Dock"};
    buildtest::TechSetup sonar;
    sonar.name = L"Sonar";
    sonar.cost = 50;
    // Submarine and HeavyTank appear in none of the blocks, so a technology is the one thing here
    // that enables them. Tank, by contrast, is both in the Standard block and enabled by Armour.
    sonar.enableUnits = {L"Submarine"};
    buildtest::TechSetup armour;
    armour.name = L"Armour";
    armour.cost = 70;
    armour.enableUnits = {L"Tank", L"HeavyTank"};
    s.technologies = {radar, sonar, armour};
    // A single root, Radar, with two leaves. Each name must match one of the technologies above.
    s.tree = {{L"Radar", {{L"Sonar", {}}, {L"Armour", {}}}}};
    s.analysisSets = {{"Land", {"Rifleman", "Tank"}}, {"Sea", {"Cruiser", "Submarine"}}};
    return s;
}

// Only the UnitsetSetup is rendered, so nothing from BinaryExtras reaches the text. The fourth
// header text and the initial improvements of a block are left out as well, although the record
// has fields for them.
std::string UnitsetText(const UnitsetSetup& s) {
    std::string header = El("Title", s.title) + El("Author", s.author) + El("FileUID", s.fileUID) +
                         El("Version", s.version) + El("AppVersion", "1.0") + El("Description", s.description) +
                         El("UnitSummary", s.unitSummary) + El("TechSummary", s.techSummary) +
                         El("BuildingSummary", s.buildingSummary) + El("TerrainSummary", s.terrainSummary) +
                         El("Unitsubsets", NamesXml("Unitsubset", s.unitsubsets));
    std::string blocks;
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        const BlockSetup& b = s.blocks[i];
        // The position decides what a block is: index 0 becomes AllSubsets and gets no Name even
        // if the record has one, and later blocks become Subset elements with a Name.
        std::string content = (i > 0 ? El("Name", b.name) : std::string()) +
                              El("Free", NamesXml("Tech", b.freeTech) + NamesXml("Unit", b.freeUnits) +
                                             NamesXml("Unit-Landlocked", b.freeLandlocked)) +
                              El("InitialCanBuild", NamesXml("Unit", b.initialUnits) +
                                                        NamesXml("Building", b.initialBuildings));
        blocks += El(i == 0 ? "AllSubsets" : "Subset", content);
    }
    std::string body = El("UnitSubsets", blocks);
    std::string combat, movement, categories, units, buildings, techs, tree, analysis;
    for (const auto& c : s.combatTypes) combat += qel::test::CombatTypeXml(c);
    for (const auto& m : s.movementTypes) movement += qel::test::MovementTypeXml(m);
    for (const auto& [name, flag] : s.categories)
        categories += El("Cat", El("Name", name) + El("FieldOrder", flag ? "1" : "0"));
    for (const auto& t : s.templates) units += qel::test::TemplateXml(t);
    for (const auto& b : s.buildings) buildings += BuildingXml(b);
    for (const auto& t : s.technologies) techs += TechXml(t);
    for (const auto& n : s.tree) tree += NodeXml(n);
    for (const auto& [name, names] : s.analysisSets) analysis += El("Analysis", El("Name", name) + NamesXml("Unit", names));
    body += El("CombatUnitTypes", combat) + El("MovementUnitTypes", movement) + El("UnitCategories", categories);
    // The city has three single values around its list of special ranges, whose elements sit
    // directly in CityDescription.
    body += El("CityDescription", El("DefaultViewRange", s.cityView) + RangesXml(s.cityRanges) +
                                      El("OilConsumption", s.cityOil) + El("FoodConsumption", s.cityFood));
    body += El("ResourceDescription", El("DefaultViewRange", s.resourceView) + RangesXml(s.resourceRanges));
    body += El("AirfieldDescription",
               El("Cost", s.airfieldCost) + El("DefaultViewRange", s.airfieldView) + RangesXml(s.airfieldRanges));
    body += El("UnitDefaults", RangesXml(s.unitRanges));
    body += El("Units", units) + El("Buildings", buildings) + El("Militia", NamesXml("Unit", s.militia)) +
            El("Technology", techs) + El("TechTree", tree) + El("AnalysisSet", analysis);
    // The line breaks put white space between the elements, so a reader of this text must cope
    // with more than elements below Unitset.
    return El("Unitset", "\n" + El("Header", header) + "\n" + El("Body", body) + "\n") + "\n";
}

// The header and the body have separate version numbers, and each field group below is written
// only from the version that has it. To test an older layout, lower the version in x and leave the
// record as it is: data that layout has no place for is simply not written.
void WriteUnitsetBinary(CByteStream& out, const UnitsetSetup& s, const BinaryExtras& x) {
    out.WriteInt32(0x6C995134);
    out.WriteInt32(1);
    out.WriteAnsiString(L"frame");
    out.WriteByte(1);  // integrity block, skipped by the reader
    for (int i = 0; i < 4; ++i) out.WriteAnsiString(L"sum");
    out.WriteInt32(0);

    // Texts in the header follow the header version, and those written through b further down
    // follow the body version, so the two parts can use different encodings in one stream.
    const VersionedWriter h{out, x.headerVersion};
    // The header version takes 16 bits, while the body version below takes 32.
    out.WriteInt16(static_cast<int16_t>(x.headerVersion));
    for (const std::string& t : {s.fileUID, s.title, s.author, s.fourthHeaderText, s.version}) h.Text(t);
    // These three counts belong to the header. The body writes a count again in front of each
    // list.
    out.WriteInt32(static_cast<int32_t>(s.templates.size()));
    out.WriteInt32(static_cast<int32_t>(s.technologies.size()));
    out.WriteInt32(static_cast<int32_t>(s.buildings.size()));
    for (const std::string& t : {s.description, s.unitSummary, s.techSummary, s.buildingSummary, s.terrainSummary})
        h.Text(t);
    // Zero means the real number of names. Any other value is written instead, while the names
    // that follow stay the same, so a test can make the count disagree with the data.
    out.WriteInt32(x.unitsubsetCount ? x.unitsubsetCount : static_cast<int32_t>(s.unitsubsets.size()));
    for (const std::string& n : s.unitsubsets) h.Text(n);
    if (x.headerVersion >= 3) {
        out.WriteInt32(static_cast<int32_t>(x.imageNames.size()));
        for (const std::string& n : x.imageNames) out.WriteUnicodeString(CString(n));
    }

    const int v = x.bodyVersion;
    const VersionedWriter b{out, v};
    out.WriteInt32(v);
    // Sits between the version and the block count, so a reader that gets the version limit wrong
    // misreads everything after it.
    if (v >= 3) out.WriteFloat(x.proportion);
    out.WriteInt32(static_cast<int32_t>(s.blocks.size()));
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        const BlockSetup& block = s.blocks[i];
        // The first block has no name in the stream, because its position already marks it as the
        // one for all unitsubsets.
        if (i > 0) b.Text(block.name);
        b.List(block.freeTech);
        b.List(block.freeUnits);
        b.List(block.freeLandlocked);
        b.List(block.initialUnits);
        b.List(block.initialBuildings);
        // Blocks have this sixth list only from body version 6 on, and its texts are Unicode.
        if (v >= 6) VersionedWriter{out, 2}.List(block.initialImprovements);
    }
    if (v >= 4) {
        // An empty list stands for a default: 100 each of Money, Iron, Oil and Food for every
        // unitsubset. With the two unitsubsets of SmallUnitset that makes 2 x 4 = 8 records.
        std::vector<std::pair<std::pair<std::string, std::string>, int>> resources = x.startingResources;
        if (resources.empty())
            for (const std::string& u : s.unitsubsets)
                for (const char* good : {"Money", "Iron", "Oil", "Food"}) resources.push_back({{u, good}, 100});
        out.WriteInt32(static_cast<int32_t>(resources.size()));
        for (const auto& [key, amount] : resources) {
            out.WriteUnicodeString(CString(key.first));
            out.WriteUnicodeString(CString(key.second));
            out.WriteInt32(amount);
        }
    }
    out.WriteInt32(static_cast<int32_t>(s.combatTypes.size()));
    for (const auto& c : s.combatTypes) qel::test::WriteCombatType(out, c);
    out.WriteInt32(static_cast<int32_t>(s.movementTypes.size()));
    for (const auto& m : s.movementTypes) qel::test::WriteMovementType(out, m);
    out.WriteInt32(static_cast<int32_t>(s.categories.size()));
    for (const auto& [name, flag] : s.categories) {
        // Each category starts with a version byte of its own, so its name is Unicode whatever the
        // body version is.
        out.WriteByte(2);
        out.WriteUnicodeString(CString(name));
        out.WriteBool(flag);
    }
    out.WriteFloat(s.cityView);
    b.Ranges(s.cityRanges);
    out.WriteFloat(s.cityOil);
    out.WriteFloat(s.cityFood);
    if (v >= 5)
        for (float r : x.repair) out.WriteFloat(r);
    out.WriteFloat(s.resourceView);
    b.Ranges(s.resourceRanges);
    // From version 9 on the airfield cost is a list of goods, here one entry named Money; before
    // that it is a bare float. The same number is stored either way, but the bytes differ in
    // length.
    if (v >= 9) WriteGoods(out, {{"Money", s.airfieldCost}});
    else out.WriteFloat(s.airfieldCost);
    out.WriteFloat(s.airfieldView);
    b.Ranges(s.airfieldRanges);
    // Comes after the special ranges and not next to the cost, and exists one version earlier than
    // the cost list.
    if (v >= 8) WriteGoods(out, x.airfieldPerTurn);
    b.Ranges(s.unitRanges);
    // Works like unitsubsetCount: zero writes the real size, any other value replaces it without
    // changing the templates that follow. The count in the header is not affected.
    out.WriteInt32(x.templateCount ? x.templateCount : static_cast<int32_t>(s.templates.size()));
    for (const auto& t : s.templates) qel::test::WriteTemplate(out, t);
    out.WriteInt32(static_cast<int32_t>(s.buildings.size()));
    for (const auto& bld : s.buildings) buildtest::WriteBuilding(out, bld);
    if (v >= 6) {
        out.WriteInt32(static_cast<int32_t>(x.improvements.size()));
        for (const auto& i : x.improvements) buildtest::WriteImprovement(out, i);
    }
    out.WriteInt32(static_cast<int32_t>(s.militia.size()));
    for (const std::string& m : s.militia) b.Text(m);
    if (v >= 7) {
        out.WriteFloat(x.experiencePerTurn);
        // Threshold, multiplier and name are interleaved level by level; they are not three
        // separate runs of four values.
        for (int i = 0; i < 4; ++i) {
            out.WriteFloat(x.thresholds[i]);
            out.WriteFloat(x.multipliers[i]);
            out.WriteUnicodeString(CString(x.levelNames[i]));
        }
    }
    out.WriteInt32(static_cast<int32_t>(s.technologies.size()));
    for (const auto& t : s.technologies) buildtest::WriteTechnology(out, t);
    // Counts the root nodes only, since the children are held inside their parents.
    out.WriteInt32(static_cast<int32_t>(s.tree.size()));
    for (const auto& n : s.tree) buildtest::WriteNode(out, n);
    out.WriteInt32(static_cast<int32_t>(s.analysisSets.size()));
    for (const auto& [name, names] : s.analysisSets) {
        // The analysis sets keep their own version byte and ANSI texts at every body version, so
        // they do not go through b.
        out.WriteByte(1);
        out.WriteAnsiString(CString(name));
        out.WriteInt32(static_cast<int32_t>(names.size()));
        for (const std::string& n : names) out.WriteAnsiString(CString(n));
    }
}

}  // namespace unitsettest

namespace unitsettest {

namespace {

std::string Narrowed(const CString& s) { return qel::WideToAnsi(s); }

// Keeps order and duplicates, so the lists can be compared or written again one to one.
std::vector<std::string> NarrowedList(const std::vector<CString>& names) {
    std::vector<std::string> out;
    for (const CString& n : names) out.push_back(Narrowed(n));
    return out;
}

std::vector<RangeSetup> RangeSetups(const std::vector<CViewRange>& ranges) {
    std::vector<RangeSetup> out;
    for (const CViewRange& r : ranges) out.push_back({Narrowed(r.m_strTag), r.m_fRange});
    return out;
}

// Goes by kCount, so the result has as many entries as the class, which need not be the eleven
// that SmallUnitset lists.
std::vector<float> Multipliers(const CTerrainMultipliers& m) {
    std::vector<float> out;
    for (int i = 0; i < CTerrainMultipliers::kCount; ++i) out.push_back(m.Get(i));
    return out;
}

// The names stay CString because the buildtest records that receive them hold them in that form.
std::vector<std::pair<CString, float>> Amounts(const CStringAndFloatList& list) {
    std::vector<std::pair<CString, float>> out;
    for (const CStringAndFloat& v : list) out.push_back({v.m_strName, v.m_fValue});
    return out;
}

// The target is taken by id alone; its name, which SmallUnitset also supplies, keeps its default.
qel::test::AttackSetup AttackOf(const CAttackVs& a) {
    qel::test::AttackSetup s;
    s.targetId = a.GetTargetTypeId();
    s.animation = Narrowed(a.m_strAnimation);
    s.toHit = a.m_fToHit;
    s.rateOfFire = a.m_fRateOfFire;
    s.range = a.m_fRange;
    s.alwaysHits = a.m_bAlwaysHits;
    s.sRange = a.m_bSRange;
    s.damage = a.m_iDamage;
    s.eDamage = a.m_iEDamage;
    s.eDamageP = a.m_iEDamageP;
    s.p = a.m_iP;
    return s;
}

// Describes the template as it stands after loading. Combat and movement type are taken as ids,
// and the matching name fields keep their defaults, as does hasCitResFort. A field added to
// TemplateSetup must be copied here too, or it silently falls back to its default in a described
// set.
TemplateSetup TemplateOf(const CUnitTemplate& t) {
    TemplateSetup s;
    s.internalName = Narrowed(t.GetInternalName());
    s.externalName = Narrowed(t.GetExternalName());
    s.imageBase = Narrowed(t.GetImageBase());
    s.notes = Narrowed(t.m_strNotesText);
    s.unitCat = Narrowed(t.GetUnitCategory());
    s.combatTypeId = t.GetCombatTypeId();
    s.movementTypeId = t.GetMovementTypeId();
    s.air = t.IsAirUnit();
    s.specialSymbol = t.m_iSpecialSymbol;
    s.productionCost = t.m_iProductionCost;
    s.maxHP = t.m_iMaxHP;
    s.subTargeting = t.m_iSubTargeting;
    s.ironCost = t.m_fIronCost;
    // Goods are looked up by name, and from two different places: food from the general
    // consumption, oil from the active consumption.
    s.food = t.GetConsumption(L"Food");
    s.oil = t.GetActiveConsumption(L"Oil");
    s.movementRate = t.GetMovementRates().GetRateFactor();
    s.movementLimit = t.m_fMovementLimit;
    s.radarRange = t.m_fRadarRange;
    s.view = t.m_fView;
    for (const CViewRange& r : t.GetSpecialViewRanges()) s.viewRanges.push_back({Narrowed(r.m_strTag), r.m_fRange});
    for (const CUnitTag& tag : t.GetMyTags()) s.tags.push_back(Narrowed(tag.m_strTag));
    s.prereqs = NarrowedList(t.GetPreReqs());
    s.canContainTags = NarrowedList(t.GetCanContainTags());
    s.mySize = t.m_iMySizeInContainer;
    s.numberOfUnits = t.m_iNumberOfUnits;
    s.dropoff = t.m_bDropoffGroundUnitsAnywhere;
    s.pickup = t.m_bPickupGroundUnitsAnywhere;
    s.launchAir = t.m_bCanLaunchAirUnits;
    s.landingPad = t.m_bIsLandingPadForAirUnits;
    s.combatUnit = t.m_bCombatUnit;
    s.canAttack = t.m_bCanAttack;
    s.rearm = t.m_bAutomaticallyRearmEveryTurn;
    s.captureCities = t.m_bCanCaptureCities;
    s.captureResources = t.m_bCanCaptureResources;
    s.captureAirfields = t.m_bCanCaptureAirfields;
    s.damageAirfields = t.m_bCanDamageAirfields;
    s.destroyAirfields = t.m_bCanDestroyAirfields;
    s.selfDestructs = t.m_bSelfDestructsOnAttack;
    s.tracksTarget = t.m_bTracksTarget;
    s.canLandAfterLaunch = t.m_bUnitCanLandAfterLaunch;
    s.waypoints = t.m_bUnitMovementCanInvolveWaypoints;
    s.blastRadius = t.m_fSelfDestructBlastRadius;
    s.populationToHit = t.m_fPopulationToHit;
    s.populationDeaths = t.m_fPopulationDeaths;
    s.buildingsToHit = t.m_fBuildingsToHit;
    s.itemsToHit = t.m_fDamageToItemsInProductionToHit01;
    s.destroyBuildings = t.m_iDestroyBuildingsDamage;
    s.itemsDamage = t.m_iDamageToItemsInProductionDamage;
    // The second field of an animation record is filled with an empty text, so the values after it
    // keep their places in the positional initialiser.
    for (const auto& a : t.GetCombatAnimationDescs())
        s.animations.push_back({Narrowed(a->m_strName), std::string(), Narrowed(a->m_strAnimationKeyword),
                                Narrowed(a->m_strIntermediateKeyword), Narrowed(a->m_strTargetAnimation),
                                a->GetPauses()});
    s.citResFort = AttackOf(t.GetCitResFortAttack());
    for (const auto& a : t.GetAttacks()) s.attacks.push_back(AttackOf(*a));
    s.canEntrench = t.m_bCanEntrench;
    s.timeToEntrench = t.m_fTimeToEntrench;
    s.defenseBase = t.m_fDefenseBase;
    s.defenseLOD = t.m_fDefenseLOD;
    s.canBuildAirfields = t.m_bCanBuildAirfields;
    s.timeToBuildAirfield = t.m_fTimeToBuildAirfield;
    s.airRepair = t.m_fAirUnitRepairRate;
    s.seaRepair = t.m_fSeaUnitRepairRate;
    s.landRepair = t.m_fLandUnitRepairRate;
    s.cargo = t.m_fCargoCapacity;
    s.freighter = t.m_bFreighter;
    // This is the link as the loaded template holds it, which can differ from what was written:
    // Rifleman in SmallUnitset names itself, and that link is cleared.
    s.upgradeTo = Narrowed(t.GetLinkedTemplateName());
    for (const CUnitsubsetUpgradeTo& u : t.GetUnitsubsetUpgrades())
        s.unitsubsetUpgrades.push_back({Narrowed(u.m_strUnitsubset), Narrowed(u.m_strTo)});
    // The flag and the names form one filter, so they are copied together.
    s.filterPos = t.GetUnitsubsetFilter().m_bPos;
    s.filter = NarrowedList(t.GetUnitsubsetFilter().m_names);
    s.launchesIntoSpace = t.m_bLaunchesIntoSpace;
    s.spaceLaunchDistance = t.m_fSpaceLaunchDistance;
    s.spaceLifespan = t.m_fSpaceLifespan;
    s.ballisticMissile = t.m_bIsABallisticMissile;
    s.refugeesPerHit = t.GetRefugeesPerHit();
    return s;
}

buildtest::ImprovementSetup ImprovementOf(const CAirfieldImprovement& i) {
    buildtest::ImprovementSetup s;
    s.name = i.m_strInternalName;
    s.externalName = i.m_strExternalName;
    s.shortSummary = i.m_strShortSummary;
    s.filterPos = i.m_AllowUnitsubset.m_bPos;
    s.filter = i.m_AllowUnitsubset.m_names;
    s.productionCost = i.m_fProductionCost;
    s.costs = Amounts(i.m_costs);
    s.perTurn = Amounts(i.m_perTurn);
    // The order here is ground, aircraft, sea. The city rates in DescribeUnitset go ground, sea,
    // air, so the two arrays must not be copied into each other by index.
    s.repair[0] = i.m_fRepairGroundUnitRate;
    s.repair[1] = i.m_fRepairAircraftRate;
    s.repair[2] = i.m_fRepairSeaUnitRate;
    s.viewDefault = i.m_fViewDefault;
    for (const CViewRange& r : i.m_viewRanges) s.viewRanges.push_back({r.m_strTag, r.m_fRange});
    s.radarRange = i.m_fRadarRange;
    s.imagePath = i.m_strImagePath;
    s.whiteImagePath = i.m_strWhiteImagePath;
    s.description = i.m_strDescription;
    return s;
}

buildtest::BuildingSetup BuildingOf(const CBuildingDescription& b) {
    buildtest::BuildingSetup s;
    s.name = b.m_strInternalName;
    s.externalName = b.m_strExternalName;
    s.shortSummary = b.m_strShortSummary;
    s.filterPos = b.m_AllowUnitsubset.m_bPos;
    s.filter = b.m_AllowUnitsubset.m_names;
    s.productionCost = b.m_iProductionCost;
    // All goods are kept here, while the XML form of a building carries only Iron.
    s.costs = Amounts(b.m_costs);
    s.perTurn = Amounts(b.m_perTurn);
    s.upgradeSeries = b.m_strUpgradeSeries;
    s.seriesLevel = b.m_iSeriesLevel;
    s.positionX = b.m_iPositionX;
    s.positionY = b.m_iPositionY;
    s.minPop = b.m_fMinPop;
    s.maxCopies = b.m_iMaxCopies;
    s.maxPerNation = b.m_iMaxPerNation;
    s.flag = b.m_bFlag;
    // Twelve values known only by their position. The order has to stay as it is, because a value
    // inserted or moved would shift the meaning of those after it without any error.
    s.rates = {b.m_fRepairGroundUnitRate,
               b.m_fRepairAircraftRate,
               b.m_fRepairSeaUnitRate,
               b.m_fProductionBonus,
               b.m_fProductionBonusTimesPopulation,
               b.m_fGroundUnitProductionBonusXPopulation,
               b.m_fSeaUnitProductionBonusXPopulation,
               b.m_fAirUnitProductionBonusXPopulation,
               b.m_fLandFoodProductionUptoDouble,
               b.m_fFoodProvidedToUnitsInCity,
               b.m_fOilProductionUptoDouble,
               b.m_fCityOilConsumptionReduction};
    s.viewDefault = b.m_fViewDefault;
    for (const CViewRange& r : b.m_viewRanges) s.viewRanges.push_back({r.m_strTag, r.m_fRange});
    s.radarRange = b.m_fRadarRange;
    s.imagePath = b.m_strImagePath;
    s.whiteImagePath = b.m_strWhiteImagePath;
    s.description = b.m_strDescription;
    s.adjacentToWater = b.m_bMustBeAdjacentToWater;
    return s;
}

buildtest::TechSetup TechnologyOf(const CTechnologyDesc& t) {
    buildtest::TechSetup s;
    s.name = t.m_strName;
    s.displayName = t.m_strDisplayName;
    s.cost = t.m_iCost;
    s.landFood = t.m_fNationalLandFoodMultiplier;
    s.seaFood = t.m_fNationalSeaFoodMultiplier;
    s.enableUnits = t.m_EnableUnits;
    s.enableBuildings = t.m_EnableBuildings;
    s.disableUnits = t.m_DisableUnits;
    s.enableImprovements = t.m_EnableAirfieldImprovements;
    s.furtherNames = t.m_FurtherNames;
    s.basic = t.m_bBasicResearch;
    s.prereqs = t.m_PrereqTech;
    s.filterPos = t.m_AllowUnitsubset.m_bPos;
    s.filter = t.m_AllowUnitsubset.m_names;
    return s;
}

// Copies the node and everything below it by recursion, so the result owns its data and does not
// depend on the loaded set. The recursion ends at nodes without children and needs a tree free of
// cycles.
buildtest::NodeSetup NodeOf(const CTechTreeNode& node) {
    buildtest::NodeSetup s{node.m_strName, {}};
    for (const CTechTreeNode* child : node.m_children) s.children.push_back(NodeOf(*child));
    return s;
}

}  // namespace

// Both results are reset first, so whatever the caller had in them is lost. Version numbers and
// the two count overrides are not part of a loaded set and stay at their defaults; a caller who
// wants another layout must set them after this call.
void DescribeUnitset(const CUnitset& set, UnitsetSetup& s, BinaryExtras& x) {
    s = UnitsetSetup();
    x = BinaryExtras();
    s.title = Narrowed(set.GetTitle());
    s.author = Narrowed(set.GetAuthor());
    s.version = Narrowed(set.GetVersion());
    s.fileUID = Narrowed(set.GetFileUID());
    s.description = Narrowed(set.GetDescription());
    s.unitSummary = Narrowed(set.GetUnitSummary());
    s.techSummary = Narrowed(set.GetTechSummary());
    s.buildingSummary = Narrowed(set.GetBuildingSummary());
    s.terrainSummary = Narrowed(set.GetTerrainSummary());
    s.fourthHeaderText = Narrowed(set.GetFourthHeaderText());
    s.unitsubsets = NarrowedList(set.GetUnitsubsetNames());
    x.imageNames = NarrowedList(set.GetUnitImageNames());

    // The lists are kept flat; each block holds the entries of its unitsubset,
    // the AllSubsets block first and the others in the header's order.
    std::vector<CString> blockNames{CString()};
    // Adds a name only once and keeps the order of first appearance, which fixes the order of the
    // blocks.
    auto addBlockName = [&](const CString& name) {
        if (std::find(blockNames.begin(), blockNames.end(), name) == blockNames.end()) blockNames.push_back(name);
    };
    // For SmallUnitset this gives the empty name, Standard and Naval, the same order as its
    // blocks.
    for (const CString& name : set.GetUnitsubsetNames()) addBlockName(name);
    const std::vector<CUnitsubsetValue>* lists[] = {&set.GetFreeTechnologies(), &set.GetFreeUnits(),
                                                    &set.GetFreeLandlockedUnits(), &set.GetInitiallyBuildableUnits(),
                                                    &set.GetInitiallyBuildableBuildings(),
                                                    &set.GetInitiallyBuildableAirfieldImprovements()};
    // A unitsubset that occurs in a list but not in the header gets a block at the end, so its
    // entries are not dropped.
    for (const auto* list : lists)
        for (const CUnitsubsetValue& v : *list) addBlockName(v.m_strUnitsubset);
    for (const CString& name : blockNames) {
        BlockSetup block;
        block.name = Narrowed(name);
        // Matched with lists by index: entry i here receives the names from entry i there, so both
        // arrays must keep the same order and length.
        std::vector<std::string>* targets[] = {&block.freeTech,     &block.freeUnits,        &block.freeLandlocked,
                                               &block.initialUnits, &block.initialBuildings, &block.initialImprovements};
        // Goes through every list once per block and picks the entries of that unitsubset. Their
        // order within the list is kept.
        for (size_t i = 0; i < std::size(lists); ++i)
            for (const CUnitsubsetValue& v : *lists[i])
                if (v.m_strUnitsubset == name) targets[i]->push_back(Narrowed(v.m_strName));
        s.blocks.push_back(block);
    }
    for (const CUnitsubsetStringLongValue& v : set.GetStartingResources())
        x.startingResources.push_back({{Narrowed(v.m_strUnitsubset), Narrowed(v.m_strName)}, v.m_iValue});

    for (const auto& c : set.GetCombatUnitTypes())
        s.combatTypes.push_back({Narrowed(c->GetName()), Narrowed(c->GetColorName()),
                                 Narrowed(c->GetLandedOrDockedType()), c->IsBlock(), c->GetDrawOrder(), c->GetFort(),
                                 c->GetEntrenched(), c->GetLandedOrDockedId(), Multipliers(c->GetDefenseMult())});
    for (const auto& m : set.GetMovementUnitTypes()) {
        // The number is turned back into the text that the setup uses. Anything but air and water
        // becomes Land, in line with the reader, which also falls back to land.
        const int kind = m->GetMovementType();
        s.movementTypes.push_back({m->GetId(), Narrowed(m->GetName()),
                                   kind == CMovementUnitType::kAir ? "Air" : kind == CMovementUnitType::kWater ? "Water" : "Land",
                                   Multipliers(m->GetMovementRateMult()), Multipliers(m->GetMaintenenceCostMult())});
    }
    for (const auto& c : set.GetUnitCategories()) s.categories.push_back({Narrowed(c->m_strName), c->m_bFieldOrder});

    s.cityView = set.GetCityViewRange();
    s.cityOil = set.GetCityOilConsumption();
    s.cityFood = set.GetCityFoodConsumption();
    s.resourceView = set.GetResourceViewRange();
    // Only the Money part of the cost fits into the record's single number, and the writer puts it
    // back under that same name.
    s.airfieldCost = set.GetAirfieldCost(L"Money");
    s.airfieldView = set.GetAirfieldViewRange();
    s.cityRanges = RangeSetups(set.GetCityViewRanges());
    s.resourceRanges = RangeSetups(set.GetResourceViewRanges());
    s.airfieldRanges = RangeSetups(set.GetAirfieldViewRanges());
    s.unitRanges = RangeSetups(set.GetUnitDefaultViewRanges());
    x.proportion = set.GetProportionValue();
    // The order is ground, sea, air, and the writer sends the array out in index order.
    x.repair[0] = set.GetCityGroundRepairRate();
    x.repair[1] = set.GetCitySeaRepairRate();
    x.repair[2] = set.GetCityAirRepairRate();
    for (const CStringAndFloat& v : set.GetAirfieldAmountsPerTurn()) x.airfieldPerTurn.push_back({Narrowed(v.m_strName), v.m_fValue});
    x.experiencePerTurn = set.GetExperiencePerTurn();
    // The same four levels that the writer puts out from body version 7 on.
    for (int level = 0; level < 4; ++level) {
        x.thresholds[level] = set.GetExperienceThreshold(level);
        x.multipliers[level] = set.GetExperienceMultiplierByLevel(level);
        x.levelNames[level] = Narrowed(set.GetExperienceLevelName(level));
    }

    for (const auto& t : set.GetUnitTemplates()) s.templates.push_back(TemplateOf(*t));
    for (const auto& b : set.GetBuildings()) s.buildings.push_back(BuildingOf(*b));
    for (const auto& i : set.GetAirfieldImprovements()) x.improvements.push_back(ImprovementOf(*i));
    s.militia = NarrowedList(set.GetMilitia());
    for (const auto& t : set.GetTechnologies()) s.technologies.push_back(TechnologyOf(*t));
    // Only nodes without a parent start a tree. The others are reached through their parent's
    // children in NodeOf, and without this test they would appear a second time as roots.
    for (const auto& node : set.GetTechTreeNodes())
        if (!node->m_pParent) s.tree.push_back(NodeOf(*node));
    for (const auto& a : set.GetAnalysisSets()) s.analysisSets.push_back({Narrowed(a->m_strName), NarrowedList(a->m_names)});
}

}  // namespace unitsettest
