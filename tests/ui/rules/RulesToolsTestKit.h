// Small hand-made unit sets for the rules tools, and a window session big
// enough for their dialogs over a common state that holds the set.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/CommonState.h"
#include "common/CommonStateTestKit.h"
#include "core/BCXMLDocument.h"
#include "objects/CombatResolver.h"
#include "platform/Random.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "tests/toolkit/DialogTestSupport.h"

namespace qel::rulestest {

inline std::string El(const std::string& tag, const std::string& value) {
    return "<" + tag + ">" + value + "</" + tag + ">";
}

inline std::string Mult(const std::string& tag, const std::string& value) {
    std::string s;
    for (int i = 0; i <= 10; ++i) s += El("i" + std::to_string(i), value);
    return El(tag, s);
}

// An attack on every combat type of the kit's sets.
inline std::string AttackAll(const std::string& fields) {
    std::string s;
    for (const char* type : {"Armor", "Ship", "Plane"}) s += El("AttackVs", El("CombatUnitType", type) + fields);
    return s;
}

// A unit set of land ("Armor"/"Foot"), water ("Ship"/"Sea") and air
// ("Plane"/"Jet") types; the tests add the templates they need.
class TestUnitset {
public:
    // armorExtra: more fields of the "Armor" type; without land movement
    // "Foot" moves on water.
    explicit TestUnitset(const std::string& armorExtra = "", bool landMovement = true)
        : m_Set(std::make_unique<CUnitset>()) {
        for (const char* name : {"Armor", "Ship", "Plane"}) {
            auto type = std::make_unique<CCombatUnitType>();
            type->ReadXML(Parse(El("CombatUnitType", El("Name", name) + Mult("DefenseMult", "1") +
                                                         El("Entrenched", "0.5") +
                                                         (name == std::string("Armor") ? armorExtra : ""))));
            m_Set->AddCombatUnitType(std::move(type));
        }
        const std::pair<const char*, const char*> moves[] = {
            {"Foot", landMovement ? "Land" : "Water"}, {"Sea", "Water"}, {"Jet", "Air"}};
        for (const auto& [name, kind] : moves) {
            auto type = std::make_unique<CMovementUnitType>();
            type->ReadXML(Parse(El("MovementUnitType", El("Name", name) + El("MovementType", kind) +
                                                           Mult("MovementRateMult", "1") +
                                                           Mult("MaintenenceCostMult", "1"))));
            m_Set->AddMovementUnitType(std::move(type));
        }
    }

    // element: 'L' land, 'W' water, 'A' air. Defence 2, cost 30, movement
    // rate 40 unless extra gives them.
    CUnitTemplate* Add(const std::string& name, char element, int hp, const std::string& extra = "") {
        const char* combat = element == 'A' ? "Plane" : element == 'W' ? "Ship" : "Armor";
        const char* movement = element == 'A' ? "Jet" : element == 'W' ? "Sea" : "Foot";
        std::string xml = El("InternalName", name) + El("ExternalName", name + " Ext") + El("CombatType", combat) +
                          El("MovementType", movement) + El("MaxHP", std::to_string(hp)) + El("DefenseBase", "2");
        if (extra.find("<MovementRate>") == std::string::npos) xml += El("MovementRate", "40");
        if (extra.find("<ProductionCost>") == std::string::npos) xml += El("ProductionCost", "30");
        auto t = std::make_unique<CUnitTemplate>(m_Set.get());
        t->ReadXML(Parse(El("Unit", xml + extra)), m_Set.get());
        CUnitTemplate* raw = t.get();
        m_Set->AddUnitTemplate(std::move(t));
        return raw;
    }

    // The reader gives every template an attack record per combat type (at
    // least 5 of reach); a disarmed one has none, so it reaches nothing.
    static CUnitTemplate* Disarm(CUnitTemplate* t) {
        while (!t->GetAttacks().empty()) t->RemoveAttackVs(t->GetAttacks().front().get());
        return t;
    }

    CUnitset* Get() const { return m_Set.get(); }

private:
    const CBCXMLItem& Parse(const std::string& text) {
        m_Doc.Parse(text);
        return *m_Doc.GetRoot().GetChildren().front();
    }
    CBCXMLDocument m_Doc;
    std::unique_ptr<CUnitset> m_Set;
};

inline void Seed(unsigned seed) {
    qel::SRand(seed);
    CCombatRandomTable::Get().Reseed(0.75f);
}

// A window the size of the game's smallest main window, pictures from the
// repository, and a common state whose current unit set the test gives.
class RulesDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        qel::gui::test::SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<qel::gui::test::Session>(1024, 768);
        ASSERT_TRUE(m_session->Ok());
        qel::gui::test::UseRepositoryPictures();
        m_kit = std::make_unique<qel::test::CommonStateKit>();
        m_kit->state.SetUnitset(m_Units.Get());
    }
    void TearDown() override {
        if (m_kit) m_kit->state.SetUnitset(nullptr);
        m_kit.reset();
        m_session.reset();
        qel::gui::test::SetFailureHandler(nullptr);
        SetProgramFolder(CString());
    }
    TestUnitset m_Units;
    std::unique_ptr<qel::gui::test::Session> m_session;
    std::unique_ptr<qel::test::CommonStateKit> m_kit;
};

}  // namespace qel::rulestest
