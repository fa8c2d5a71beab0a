// A small unit set for the unit tests (land, sea and air types, a transport,
// templates of 10, 12 and 100 hit points) and the services that find its
// templates by name.
#pragma once

#include <memory>
#include <string>

#include "ObjectsTestKit.h"
#include "core/BCXMLDocument.h"
#include "objects/GameEventKinds.h"
#include "objects/Unit.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace qel::unittest {

inline std::string El(const std::string& tag, const std::string& value) {
    return "<" + tag + ">" + value + "</" + tag + ">";
}

// Multipliers i0..i10, all the same.
inline std::string Mult(const std::string& tag, const std::string& value) {
    std::string s;
    for (int i = 0; i <= 10; ++i) s += El("i" + std::to_string(i), value);
    return El(tag, s);
}

inline const CBCXMLItem& Parse(CBCXMLDocument& doc, const std::string& text) {
    doc.Parse(text);
    return *doc.GetRoot().GetChildren().front();
}

// The extra elements are appended inside <Unit>.
inline std::string UnitXml(const std::string& name, const std::string& combat, const std::string& movement,
                           int maxHp, const std::string& extra = "") {
    return El("Unit", El("InternalName", name) + El("ExternalName", name + " Ext") + El("CombatType", combat) +
                          El("MovementType", movement) + El("MaxHP", std::to_string(maxHp)) +
                          El("MovementRate", "40") + El("DefenseBase", "2") + extra);
}

inline std::unique_ptr<CUnitset> MakeUnitset() {
    auto set = std::make_unique<CUnitset>();
    CBCXMLDocument doc;
    for (const char* name : {"Armor", "Ship", "Plane"}) {
        auto type = std::make_unique<CCombatUnitType>();
        type->ReadXML(Parse(doc, El("CombatUnitType", El("Name", name) + El("Block", "1") + El("Entrenched", "0.5") +
                                                           Mult("DefenseMult", "1"))));
        set->AddCombatUnitType(std::move(type));
    }
    const std::pair<const char*, const char*> moves[] = {{"Foot", "Land"}, {"Sea", "Water"}, {"Jet", "Air"}};
    for (const auto& [name, kind] : moves) {
        auto type = std::make_unique<CMovementUnitType>();
        type->ReadXML(Parse(doc, El("MovementUnitType", El("Name", name) + El("MovementType", kind) +
                                                             Mult("MovementRateMult", "1") +
                                                             Mult("MaintenenceCostMult", "1"))));
        set->AddMovementUnitType(std::move(type));
    }
    const std::string ground = El("MyTags", El("Tag", "Ground"));
    const std::string units[] = {
        UnitXml("Tank", "Armor", "Foot", 100, ground + El("MySizeInContainer", "2")),
        UnitXml("Rifle10", "Armor", "Foot", 10, ground + El("IronCost", "20")),
        UnitXml("Rifle12", "Armor", "Foot", 12, ground),
        UnitXml("Fighter", "Plane", "Jet", 100, El("MyTags", El("Tag", "AirTag"))),
        UnitXml("Transport", "Ship", "Sea", 50,
                El("CanContain", El("NumberOfUnits", "3") + El("Tags", El("Tag", "Ground")))),
    };
    for (const std::string& xml : units) {
        auto t = std::make_unique<CUnitTemplate>(set.get());
        t->ReadXML(Parse(doc, xml), set.get());
        set->AddUnitTemplate(std::move(t));
    }
    return set;
}

// Sight services of the objects' tests that also find the set's templates.
class UnitServices : public objtest::FakeObjectServices {
public:
    const CUnitTemplate* FindUnitTemplate(const CString& name) override {
        return m_pSet ? m_pSet->FindUnitTemplate(name) : nullptr;
    }
    CUnitset* m_pSet = nullptr;
};

// The real event kinds, the unit set and its services for one test.
class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClassIds();
        RegisterGameEventKinds();
        m_Set = MakeUnitset();
        m_Services.m_pSet = m_Set.get();
        SetObjectServices(&m_Services);
    }
    void TearDown() override {
        SetGameEventMaker(nullptr);
        SetObjectServices(nullptr);
    }

    // A further template of the set; the extra elements go inside <Unit>.
    CUnitTemplate* AddTemplate(const std::string& name, const std::string& combat, const std::string& movement,
                               int maxHp, const std::string& extra) {
        CBCXMLDocument doc;
        auto added = std::make_unique<CUnitTemplate>(m_Set.get());
        added->ReadXML(Parse(doc, UnitXml(name, combat, movement, maxHp, extra)), m_Set.get());
        CUnitTemplate* raw = added.get();
        m_Set->AddUnitTemplate(std::move(added));
        return raw;
    }

    // A unit of the template at full hit points, attached to the world.
    CUnit* AddUnit(objtest::ObjectWorld& w, const char* templateName, int owner = 1) {
        auto unit = std::make_unique<CUnit>();
        unit->SetTemplateByName(CString(templateName));
        unit->SetHitPointsToMax();
        unit->SetOwner(owner);
        CUnit* raw = unit.get();
        return w.world->AttachObject(std::move(unit), 0) != 0 ? raw : nullptr;
    }

    std::unique_ptr<CUnitset> m_Set;
    UnitServices m_Services;
};

}  // namespace qel::unittest
