// A small unit set for the computer players' tests: one land, one water and
// one air combat type, every defence 1, so a type's rate against another is
// ToHit x Damage of its attack record.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rules/RulesTestData.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace qel::test {

struct AIAttack {
    std::string target;  // "Land", "Water" or "Air"
    float toHit = 1.0f;
    int damage = 1;
    float range = 0.0f;
};

struct AIType {
    // Not an aggregate, so short brace lists leave the traits below unnamed.
    AIType(std::string name = "", std::string element = "Land", int cost = 10, int maxHP = 10,
           float movementRate = 10.0f, float view = 60.0f, std::vector<AIAttack> attacks = {})
        : name(std::move(name)), element(std::move(element)), cost(cost), maxHP(maxHP), movementRate(movementRate),
          view(view), attacks(std::move(attacks)) {}

    std::string name;
    std::string element = "Land";  // "Land", "Water" or "Air"
    int cost = 10, maxHP = 10;
    float movementRate = 10.0f, view = 60.0f;
    std::vector<AIAttack> attacks;
    // Transport and capture traits.
    std::vector<std::string> tags, canContainTags;
    int numberOfUnits = 0, mySize = 0;
    bool captureCities = false, captureResources = false, combatUnit = true;
    float movementLimit = 0.0f;
};

// Builds the set and attaches the quick-combat records to every type.
std::unique_ptr<CUnitset> MakeAIUnitset(const std::vector<AIType>& types);
const CUnitTemplate* Type(const CUnitset& set, const std::string& name);

}  // namespace qel::test
