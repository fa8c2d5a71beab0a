#include "UnitsetFiles.h"

#include <cstdio>

#include "platform/String.h"
#include "platform/TextCodec.h"

namespace unitsettest {

namespace {

std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string El(const std::string& tag, const std::string& value) { return "<" + tag + ">" + value + "</" + tag + ">"; }
std::string El(const std::string& tag, float v) { return El(tag, Num(v)); }
std::string Narrow(const CString& s) { return qel::WideToAnsi(s); }

std::string RangesXml(const std::vector<RangeSpec>& ranges) {
    std::string x;
    for (const RangeSpec& r : ranges) x += El("SpecialViewRange", El("Range", r.range) + El("UnitTag", r.tag));
    return x;
}

std::string NamesXml(const std::string& tag, const std::vector<std::string>& names) {
    std::string x;
    for (const std::string& n : names) x += El(tag, n);
    return x;
}

std::string NamesXml(const std::string& tag, const std::vector<CString>& names) {
    std::string x;
    for (const CString& n : names) x += El(tag, Narrow(n));
    return x;
}

std::string NodeXml(const buildtest::NodeSpec& node) {
    std::string children;
    for (const auto& c : node.children) children += NodeXml(c);
    return "<Tech>" + Narrow(node.name) + El("Children", children) + "</Tech>";
}

std::string BuildingXml(const buildtest::BuildingSpec& b) {
    float iron = 0.0f;
    for (const auto& [good, amount] : b.costs)
        if (good == L"Iron") iron = amount;
    std::string view = El("Default", b.viewDefault);
    for (const auto& [tag, range] : b.viewRanges) view += El("Tag", El("Name", Narrow(tag)) + El("View", range));
    return El("Building", El("InternalName", Narrow(b.name)) + El("ExternalName", "The " + Narrow(b.name)) +
                              El("ShortSummary", "summary") + El("ProductionCost", std::to_string(b.productionCost)) +
                              El("IronCost", std::to_string(static_cast<int>(iron))) + El("View", view) +
                              El("ImagePath", "Data\\Images\\Buildings\\" + Narrow(b.name) + ".png") +
                              El("Description", Narrow(b.description)));
}

std::string TechXml(const buildtest::TechSpec& t) {
    return El("TechDesc", El("Name", Narrow(t.name)) + El("Cost", std::to_string(t.cost)) +
                              El("BasicResearch", t.basic ? "1" : "0") +
                              El("EnableUnits", NamesXml("Unit", t.enableUnits)) +
                              El("EnableBuildings", NamesXml("Building", t.enableBuildings)) +
                              El("DisableUnits", NamesXml("Building", t.disableUnits)) +
                              El("PrereqTech", NamesXml("Tech", t.prereqs)));
}

// Texts of a section whose governing version is v.
struct VersionedWriter {
    CByteStream& out;
    int version;
    void Text(const std::string& s) const {
        if (version < 1) return;
        if (version == 1) out.WriteAnsiString(CString(s));
        else out.WriteUnicodeString(CString(s));
    }
    void List(const std::vector<std::string>& names) const {
        for (const std::string& n : names) Text(n);
        Text("");
    }
    void Ranges(const std::vector<RangeSpec>& ranges) const {
        out.WriteInt32(static_cast<int32_t>(ranges.size()));
        for (const RangeSpec& r : ranges) {
            Text(r.tag);
            out.WriteFloat(r.range);
        }
    }
};

void WriteGoods(CByteStream& out, const std::vector<std::pair<std::string, float>>& goods) {
    out.WriteInt32(static_cast<int32_t>(goods.size()));
    for (const auto& [good, amount] : goods) {
        out.WriteUnicodeString(CString(good));
        out.WriteFloat(amount);
    }
}

}  // namespace

UnitsetSpec SmallUnitset() {
    UnitsetSpec s;
    s.unitsubsets = {"Standard", "Naval"};
    s.blocks = {
        {"", {"Radar"}, {"Rifleman", "Cruiser"}, {"Rifleman"}, {"Rifleman"}, {"Factory"}},
        {"Standard", {}, {"Tank"}, {}, {"Tank", "Rifleman"}, {"Factory", "Dock"}},
        {"Naval", {"Sonar"}, {"Cruiser"}, {}, {"Cruiser"}, {"Dock"}},
    };
    s.combatTypes = {
        {"Infantry", "Green", "", false, 1, 2.0f, 1.5f, 0, {1, 0.5f, 0.5f, 1.2f, 0.9f, 1, 1.5f, 1, 2, 2.5f, 1}},
        {"Armor", "Red", "", true, 2, 1.5f, 1.25f, 0, {1, 0, 0.25f, 0.8f, 1.1f, 1, 0.7f, 1, 1.2f, 0.6f, 1}},
        {"Ship", "Blue", "Docked", false, 3, 1, 0, 4, {1, 1.3f, 1.1f, 0, 0, 0, 0, 0, 0.5f, 0, 0}},
        {"Docked", "Blue", "", false, 4, 1, 0, 0, {1, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0}},
    };
    s.movementTypes = {
        {1, "Foot", "Land", {1, 0, 0, 1, 1, 1, 0.5f, 2, 1, 0.5f, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {2, "Sea", "Water", {1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {3, "Jet", "Air", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    s.categories = {{"Ground", true}, {"Naval", false}};
    s.cityRanges = {{"Sub", 3.0f}, {"Air", 30.0f}};
    s.resourceRanges = {{"Sub", 2.0f}};
    s.airfieldRanges = {{"Air", 40.0f}};
    s.unitRanges = {{"Sub", 5.0f}};

    auto unit = [](const std::string& name, const std::string& combat, int combatId, const std::string& movement,
                   int movementId, int cost) {
        TemplateSpec t;
        t.internalName = name;
        t.externalName = "The " + name;
        t.imageBase = name + "Image";
        t.combatType = combat;
        t.combatTypeId = combatId;
        t.movementType = movement;
        t.movementTypeId = movementId;
        t.air = movement == "Jet";
        t.productionCost = cost;
        t.maxHP = 5;
        t.defenseBase = 2.0f;
        t.hasCitResFort = true;
        return t;
    };
    TemplateSpec rifleman = unit("Rifleman", "Infantry", 1, "Foot", 1, 40);
    rifleman.tags = {"Infantry"};
    rifleman.canAttack = true;
    rifleman.attacks = {{"Infantry", 1, "", 3.0f, 100.0f, 5.0f, false, false, 1, 0, 0, 1}};
    rifleman.upgradeTo = "Rifleman";  // itself: cleared
    TemplateSpec tank = unit("Tank", "Armor", 2, "Foot", 1, 120);
    tank.canAttack = true;
    tank.attacks = {{"Infantry", 1, "", 6.0f, 100.0f, 5.0f, false, false, 2, 0, 0, 1},
                    {"Armor", 2, "", 4.0f, 100.0f, 30.0f, false, false, 2, 0, 0, 1}};
    tank.upgradeTo = "HeavyTank";
    tank.unitsubsetUpgrades = {{"Naval", "Rifleman"}, {"Standard", "Ghost"}};  // Ghost: Standard entry removed
    TemplateSpec heavy = unit("HeavyTank", "Armor", 2, "Foot", 1, 300);
    heavy.upgradeTo = "Nothing";  // unknown: cleared
    TemplateSpec cruiser = unit("Cruiser", "Ship", 3, "Sea", 2, 200);
    cruiser.tags = {"Ship"};
    TemplateSpec sub = unit("Submarine", "Ship", 3, "Sea", 2, 150);
    sub.tags = {"Sub"};
    s.templates = {rifleman, tank, heavy, cruiser, sub};

    buildtest::BuildingSpec factory;
    factory.name = L"Factory";
    factory.description = L"Makes things";
    factory.viewRanges = {{L"Sub", 4.0f}};
    buildtest::BuildingSpec dock;
    dock.name = L"Dock";
    dock.productionCost = 80;
    dock.costs = {{L"Iron", 20.0f}};
    s.buildings = {factory, dock};
    s.militia = {"Rifleman"};

    buildtest::TechSpec radar;
    radar.name = L"Radar";
    radar.cost = 30;
    radar.enableBuildings = {L"Dock"};
    buildtest::TechSpec sonar;
    sonar.name = L"Sonar";
    sonar.cost = 50;
    sonar.enableUnits = {L"Submarine"};
    buildtest::TechSpec armour;
    armour.name = L"Armour";
    armour.cost = 70;
    armour.enableUnits = {L"Tank", L"HeavyTank"};
    s.technologies = {radar, sonar, armour};
    s.tree = {{L"Radar", {{L"Sonar", {}}, {L"Armour", {}}}}};
    s.analysisSets = {{"Land", {"Rifleman", "Tank"}}, {"Sea", {"Cruiser", "Submarine"}}};
    return s;
}

std::string UnitsetText(const UnitsetSpec& s) {
    std::string header = El("Title", s.title) + El("Author", s.author) + El("FileUID", s.fileUID) +
                         El("Version", s.version) + El("AppVersion", "1.0") + El("Description", s.description) +
                         El("UnitSummary", "units") + El("TechSummary", "techs") +
                         El("BuildingSummary", "buildings") + El("TerrainSummary", "terrain") +
                         El("Unitsubsets", NamesXml("Unitsubset", s.unitsubsets));
    std::string blocks;
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        const BlockSpec& b = s.blocks[i];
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
    body += El("CityDescription", El("DefaultViewRange", s.cityView) + RangesXml(s.cityRanges) +
                                      El("OilConsumption", s.cityOil) + El("FoodConsumption", s.cityFood));
    body += El("ResourceDescription", El("DefaultViewRange", s.resourceView) + RangesXml(s.resourceRanges));
    body += El("AirfieldDescription",
               El("Cost", s.airfieldCost) + El("DefaultViewRange", s.airfieldView) + RangesXml(s.airfieldRanges));
    body += El("UnitDefaults", RangesXml(s.unitRanges));
    body += El("Units", units) + El("Buildings", buildings) + El("Militia", NamesXml("Unit", s.militia)) +
            El("Technology", techs) + El("TechTree", tree) + El("AnalysisSet", analysis);
    return El("Unitset", "\n" + El("Header", header) + "\n" + El("Body", body) + "\n") + "\n";
}

void WriteUnitsetBinary(CByteStream& out, const UnitsetSpec& s, const BinaryExtras& x) {
    out.WriteInt32(0x6C995134);
    out.WriteInt32(1);
    out.WriteAnsiString(L"frame");
    out.WriteByte(1);  // integrity block, skipped by the reader
    for (int i = 0; i < 4; ++i) out.WriteAnsiString(L"sum");
    out.WriteInt32(0);

    const VersionedWriter h{out, x.headerVersion};
    out.WriteInt16(static_cast<int16_t>(x.headerVersion));
    for (const std::string& t : {s.fileUID, s.title, s.author, std::string(), s.version}) h.Text(t);
    out.WriteInt32(static_cast<int32_t>(s.templates.size()));
    out.WriteInt32(static_cast<int32_t>(s.technologies.size()));
    out.WriteInt32(static_cast<int32_t>(s.buildings.size()));
    for (const std::string& t : {s.description, std::string("units"), std::string("techs"), std::string("buildings"),
                                 std::string("terrain")})
        h.Text(t);
    out.WriteInt32(x.unitsubsetCount ? x.unitsubsetCount : static_cast<int32_t>(s.unitsubsets.size()));
    for (const std::string& n : s.unitsubsets) h.Text(n);
    if (x.headerVersion >= 3) {
        out.WriteInt32(static_cast<int32_t>(x.imageNames.size()));
        for (const std::string& n : x.imageNames) out.WriteUnicodeString(CString(n));
    }

    const int v = x.bodyVersion;
    const VersionedWriter b{out, v};
    out.WriteInt32(v);
    if (v >= 3) out.WriteFloat(x.proportion);
    out.WriteInt32(static_cast<int32_t>(s.blocks.size()));
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        const BlockSpec& block = s.blocks[i];
        if (i > 0) b.Text(block.name);
        b.List(block.freeTech);
        b.List(block.freeUnits);
        b.List(block.freeLandlocked);
        b.List(block.initialUnits);
        b.List(block.initialBuildings);
        if (v >= 6) VersionedWriter{out, 2}.List({});
    }
    if (v >= 4) {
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
    if (v >= 9) WriteGoods(out, {{"Money", s.airfieldCost}});
    else out.WriteFloat(s.airfieldCost);
    out.WriteFloat(s.airfieldView);
    b.Ranges(s.airfieldRanges);
    if (v >= 8) WriteGoods(out, x.airfieldPerTurn);
    b.Ranges(s.unitRanges);
    out.WriteInt32(x.templateCount ? x.templateCount : static_cast<int32_t>(s.templates.size()));
    for (const auto& t : s.templates) qel::test::WriteTemplate(out, t);
    out.WriteInt32(static_cast<int32_t>(s.buildings.size()));
    for (const auto& bld : s.buildings) buildtest::WriteBuilding(out, bld);
    if (v >= 6) out.WriteInt32(0);  // airfield improvements
    out.WriteInt32(static_cast<int32_t>(s.militia.size()));
    for (const std::string& m : s.militia) b.Text(m);
    if (v >= 7) {
        out.WriteFloat(x.experiencePerTurn);
        for (int i = 0; i < 4; ++i) {
            out.WriteFloat(x.thresholds[i]);
            out.WriteFloat(x.multipliers[i]);
            out.WriteUnicodeString(CString(x.levelNames[i]));
        }
    }
    out.WriteInt32(static_cast<int32_t>(s.technologies.size()));
    for (const auto& t : s.technologies) buildtest::WriteTechnology(out, t);
    out.WriteInt32(static_cast<int32_t>(s.tree.size()));
    for (const auto& n : s.tree) buildtest::WriteNode(out, n);
    out.WriteInt32(static_cast<int32_t>(s.analysisSets.size()));
    for (const auto& [name, names] : s.analysisSets) {
        out.WriteByte(1);
        out.WriteAnsiString(CString(name));
        out.WriteInt32(static_cast<int32_t>(names.size()));
        for (const std::string& n : names) out.WriteAnsiString(CString(n));
    }
}

}  // namespace unitsettest
