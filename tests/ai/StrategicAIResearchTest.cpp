/*
 * Checks how the planner turns money and personality into a research level, and which technologies
 * it queues. The planner plays player 1 of three; a test sets up the fake game, calls
 * PlanResearch, and reads the level and the queue back from that same fake.
 */
#include <gtest/gtest.h>

#include "AIPlannerFakes.h"
#include "ai/StrategicAIPlanner.h"
#include "rules/RulesTestData.h"
#include "rules/TechnologyDesc.h"

namespace {

using namespace qel::test;

class ResearchTest : public ::testing::Test {
protected:
    ResearchTest() : game(3) {
        planner = std::make_unique<CStrategicAIPlanner>(game, data, outbox, 1, 7, 101);
        planner->Init(3);
        game.knownCost = {{1, 100}, {2, 1100}, {3, 100}};
    }
    std::unique_ptr<CTechnologyDesc> Tech(const char* name, std::vector<CString> units = {}) {
        auto t = std::make_unique<CTechnologyDesc>(nullptr);
        t->m_EnableUnits = std::move(units);
        SetName(*t, name);
        return t;
    }
    static void SetName(CTechnologyDesc& t, const char* name);
    FakePlannerGame game;
    FakeCommonData data;
    RecordingOutbox outbox;
    // Declared after the fakes, so it is destroyed before the objects it was built on.
    std::unique_ptr<CStrategicAIPlanner> planner;
};

TEST_F(ResearchTest, EffortFollowsMoneyRivalsAndPersonality) {
    game.P(1).personality[5] = 1.0f;
    struct Case {
        float money;
        int level;
    } cases[] = {
        {60, 12},   // an effort of 22.5, 15.75 after the money factor, capped at money / 5
        {20, 0},    // below 25 only the reserve part counts, and that is 0 below 100
        {5000, 33}, // full effort 22.5 plus 10, rounded half away from zero
    };
    // One planner runs through the cases, so each call must replace the level left by the one
    // before.
    for (const Case& c : cases) {
        game.money = c.money;
        planner->PlanResearch();
        EXPECT_EQ(game.researchLevel, c.level) << c.money;
    }
    // The level is still 33 and the queue still holds an entry, so both must be cleared, not just
    // left alone.
    game.knowsAll = true;
    game.queue = {CString("Old")};
    planner->PlanResearch();
    EXPECT_EQ(game.researchLevel, 0);
    EXPECT_TRUE(game.queue.empty());
}

TEST_F(ResearchTest, BestValueIsQueuedAfterItsMissingPrerequisites) {
    auto cheap = Tech("Cheap"), dear = Tech("Dear");
    game.researchable = {dear.get(), cheap.get()};
    game.remaining = {{L"Cheap", 10}, {L"Dear", 100}, {L"A", 5}, {L"B", 5}, {L"C", 5}};
    game.prerequisites[L"Cheap"] = {CString("A"), CString("B"), CString("C")};
    game.known = {L"B"};
    // B is known, so the cost is 10 + 5 + 5 = 20, giving 0.5 against 0.1 for Dear.
    EXPECT_NEAR(planner->GetTechnologyValue(*cheap), 10.0f / 20.0f, 1e-5f);
    EXPECT_NEAR(planner->GetTechnologyValue(*dear), 10.0f / 100.0f, 1e-5f);
    planner->PlanResearch();
    // Missing prerequisites come before the technology, in the reverse of their listed order.
    EXPECT_EQ(game.queue, (std::vector<CString>{CString("C"), CString("A"), CString("Cheap")}));
}

void ResearchTest::SetName(CTechnologyDesc& t, const char* name) {
    CBCXMLDocument doc;
    t.ReadXML(&ParseElement(doc, std::string("<TechDesc><Name>") + name + "</Name></TechDesc>"));
}

}  // namespace
