/*
 * Checks technologies, the tech tree and the research curve against small unit sets built in
 * memory. AddTech and AddTree write a setup to a stream, rewind it and read it back into the unit
 * set, so most tests pass through the binary reader first. FinishLoading must follow once all
 * technologies and trees are in, because total costs depend on prerequisites found through both.
 * Player and research rate tests put a CFakeBuildContext in place of the game and change its
 * fields between checks.
 */
#include <gtest/gtest.h>

#include <memory>

#include "BuildRecordWriters.h"
#include "FakeBuildContext.h"
#include "core/BCXMLDocument.h"
#include "core/ByteStream.h"
#include "rules/ResearchPoints.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/TechnologyResearchLevel.h"
#include "rules/Unitset.h"
#include "support/TestSupport.h"

using namespace buildtest;

namespace {

// The unit set owns the technology; the returned pointer is for looking at it and lasts no longer
// than the set. A failed read is reported but does not stop the test, and the technology is added
// all the same.
CTechnologyDesc* AddTech(CUnitset& unitset, const TechSetup& desc) {
    CByteStream s;
    WriteTechnology(s, desc);
    s.SetPosition(0);
    auto tech = std::make_unique<CTechnologyDesc>(&unitset);
    EXPECT_TRUE(tech->Deserialize(s)) << "technology " << desc.name.Str().size();
    // Taken before the move, which leaves tech empty.
    CTechnologyDesc* raw = tech.get();
    unitset.AddTechnology(std::move(tech));
    return raw;
}

// The new node belongs to the unit set, so the returned pointer must not be deleted. The null
// parent makes it a root.
CTechTreeNode* AddTree(CUnitset& unitset, const NodeSetup& root) {
    CByteStream s;
    WriteNode(s, root);
    s.SetPosition(0);
    CTechTreeNode* node = CTechTreeNode::Create(&unitset, nullptr);
    EXPECT_TRUE(node->Deserialize(s));
    return node;
}

// What the loader does once the records are in.
void FinishLoading(CUnitset& unitset) {
    // Starting at the roots is enough, as the counting goes down to the children: the tests find
    // counts on inner nodes and leaves too.
    for (const auto& node : unitset.GetTechTreeNodes())
        if (!node->m_pParent) node->ComputeLeafCounts();
    for (const auto& tech : unitset.GetTechnologies()) tech->ComputeTotalCost();
}

// The name must exist in the set, as the result of the search is used without a check.
std::vector<CString> Prerequisites(const CUnitset& unitset, const wchar_t* name) {
    std::vector<CString> names;
    unitset.FindTechnology(name)->GetAllPrerequisites(names);
    return names;
}

// Industry (50) -> Engines (30) -> Aircraft (40); Industry -> Chemistry (20).
class TechTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddTech(unitset, {.name = L"Industry", .cost = 50, .enableBuildings = {L"Factory"}});
        AddTech(unitset, {.name = L"Engines", .cost = 30});
        AddTech(unitset, {.name = L"Aircraft", .cost = 40, .enableUnits = {L"Fighter"}});
        AddTech(unitset, {.name = L"Chemistry", .cost = 20});
        // Added as a technology but left out of the tree below, which gives the tests one without
        // any ancestors.
        AddTech(unitset, {.name = L"Loner", .cost = 15});
        AddTree(unitset, {L"Industry", {{L"Engines", {{L"Aircraft", {}}}}, {L"Chemistry", {}}}});
        FinishLoading(unitset);
    }
    // Each test gets its own fixture object and with it a freshly loaded set, so changes do not
    // carry over.
    CUnitset unitset;
};

}  // namespace

TEST_F(TechTreeTest, AncestorsArePrerequisitesNearestFirst) {
    EXPECT_EQ(Prerequisites(unitset, L"Aircraft"), (std::vector<CString>{L"Engines", L"Industry"}));
    EXPECT_EQ(Prerequisites(unitset, L"Chemistry"), (std::vector<CString>{L"Industry"}));
    EXPECT_TRUE(Prerequisites(unitset, L"Industry").empty());
    // Not on the tree and not basic research: no prerequisites.
    EXPECT_TRUE(Prerequisites(unitset, L"Loner").empty());

    // Sorting goes by total cost, not by a technology's own cost. Industry costs 50 and Engines
    // only 30, but the totals are 50 and 50 + 30 = 80, so Industry comes first.
    std::vector<CTechnologyDesc*> sorted;
    unitset.FindTechnology(L"Aircraft")->GetPrerequisitesSortedByCost(sorted);
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0]->GetName(), L"Industry");  // 50
    EXPECT_EQ(sorted[1]->GetName(), L"Engines");   // 80
}

TEST_F(TechTreeTest, TotalCostsAddThePrerequisites) {
    struct Case {
        const wchar_t* name;
        // Each total is the own cost plus that of all ancestors: Aircraft is 40 + 30 + 50 = 120
        // and Chemistry 20 + 50 = 70. Loner has no ancestors and keeps its 15.
        int total;
    } cases[] = {{L"Industry", 50}, {L"Engines", 80}, {L"Aircraft", 120}, {L"Chemistry", 70}, {L"Loner", 15}};
    for (const Case& c : cases) {
        // Both getters have to agree on the total, own cost included.
        EXPECT_EQ(unitset.FindTechnology(c.name)->GetTotalCost(), c.total) << c.name;
        EXPECT_EQ(unitset.FindTechnology(c.name)->GetTotalCostWithPrerequisites(), c.total) << c.name;
    }
}

TEST_F(TechTreeTest, NodesListedParentsFirstWithLeafCounts) {
    const auto& nodes = unitset.GetTechTreeNodes();
    // A node is followed by its whole subtree before its next sibling, which is why Aircraft
    // stands ahead of Chemistry although it lies deeper. Loner has no node, hence four.
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0]->m_strName, L"Industry");
    EXPECT_EQ(nodes[1]->m_strName, L"Engines");
    EXPECT_EQ(nodes[2]->m_strName, L"Aircraft");
    EXPECT_EQ(nodes[3]->m_strName, L"Chemistry");
    // Counts the ends of the branches, not the direct children: Aircraft and Chemistry here, and
    // Aircraft alone below Engines.
    EXPECT_EQ(nodes[0]->m_iLeafCount, 2);
    EXPECT_EQ(nodes[1]->m_iLeafCount, 1);
    EXPECT_EQ(nodes[2]->m_pParent, nodes[1].get());
}

TEST(TechnologyTest, ExplicitPrerequisitesEachOnceEvenInACycle) {
    CUnitset unitset;
    // A and B require each other, so a search that did not remember what it had visited would
    // never end. "Missing" names no technology in the set and drops out of the result.
    AddTech(unitset, {.name = L"A", .cost = 5, .basic = true, .prereqs = {L"B", L"Missing"}});
    AddTech(unitset, {.name = L"B", .cost = 7, .basic = true, .prereqs = {L"A"}});
    AddTech(unitset, {.name = L"C", .cost = 1, .basic = true, .prereqs = {L"B", L"A"}});
    AddTree(unitset, {L"X", {{L"C", {}}}});  // the tree does not count for basic research
    FinishLoading(unitset);
    // Through the cycle A turns up in its own list, after B which leads back to it.
    EXPECT_EQ(Prerequisites(unitset, L"A"), (std::vector<CString>{L"B", L"A"}));
    EXPECT_EQ(Prerequisites(unitset, L"C"), (std::vector<CString>{L"B", L"A"}));
    // Own cost 1 plus 7 for B and 5 for A. A is reached both directly and through B but counts
    // once.
    EXPECT_EQ(unitset.FindTechnology(L"C")->GetTotalCost(), 13);
}

TEST(TechnologyTest, BinaryVersionsAndEffects) {
    CUnitset unitset;
    CTechnologyDesc* old = AddTech(unitset, {.version = 1, .name = L"Old", .seaFood = -2.0f, .enableUnits = {L"Tank"}});
    EXPECT_EQ(old->GetDisplayName(), L"Old");
    // The setup gives -2, but the technology ends up with 0.
    EXPECT_EQ(old->m_fNationalSeaFoodMultiplier, 0.0f);
    // Names are compared with case, so "tank" on the next line does not match.
    EXPECT_TRUE(old->EnablesUnit(L"Tank"));
    EXPECT_FALSE(old->EnablesUnit(L"tank"));
    EXPECT_TRUE(old->HasEffects());

    CTechnologyDesc* airfields = AddTech(unitset, {.name = L"Runways", .enableImprovements = {L"Hangar"}});
    EXPECT_TRUE(airfields->EnablesAirfieldImprovement(L"Hangar"));
    EXPECT_TRUE(airfields->EnablesAnything());

    // A food multiplier is an effect without enabling anything, so the two questions get different
    // answers here.
    CTechnologyDesc* food = AddTech(unitset, {.name = L"Farming", .landFood = 1.5f});
    EXPECT_FALSE(food->EnablesAnything());
    EXPECT_TRUE(food->HasEffects());
    CTechnologyDesc* nothing = AddTech(unitset, {.name = L"Nothing"});
    EXPECT_FALSE(nothing->HasEffects());
}

TEST(TechnologyTest, DamagedRecordsFailWithoutReadingPastTheEnd) {
    CByteStream full;
    // The lists, the basic flag and a prerequisite are filled so that cuts also fall inside
    // strings and lists, not only between plain fields.
    WriteTechnology(full, {.name = L"Radar", .enableUnits = {L"A", L"B"}, .basic = true, .prereqs = {L"X"}});
    // Every truncation fails cleanly.
    for (int cut = 0; cut < full.GetLength(); ++cut) {
        // Holds just the first cut bytes, from an empty stream up to one byte short of the full
        // record.
        CByteStream s;
        s.WriteRaw(full.GetData(), cut);
        s.SetPosition(0);
        CUnitset unitset;
        CTechnologyDesc tech(&unitset);
        EXPECT_FALSE(tech.Deserialize(s)) << cut;
    }
    // A list count far beyond the bytes is refused before anything is stored.
    CByteStream s;
    // Everything ahead of the count is well formed, so the refusal can only come from the count
    // itself.
    s.WriteByte(2);
    s.WriteUnicodeString(L"T");
    s.WriteUnicodeString(L"T");
    s.WriteInt32(10);
    s.WriteBool(false);
    s.WriteFloat(0);
    s.WriteFloat(0);
    WriteFilter(s, false, {});
    s.WriteInt32(0x7FFFFFFF);
    s.SetPosition(0);
    // No unit set is given; this read has to fail without needing one.
    CTechnologyDesc tech(nullptr);
    EXPECT_FALSE(tech.Deserialize(s));
    EXPECT_TRUE(tech.m_EnableUnits.empty());
}

TEST(TechnologyTest, TreeNestingIsBounded) {
    NodeSetup deep{L"n", {}};
    // Wraps the innermost node kMaxDepth + 5 times, which makes kMaxDepth + 6 levels, clearly over
    // the limit.
    for (int i = 0; i < CTechTreeNode::kMaxDepth + 5; ++i) deep = NodeSetup{L"n", {deep}};
    CByteStream s;
    WriteNode(s, deep);
    s.SetPosition(0);
    CUnitset unitset;
    EXPECT_FALSE(CTechTreeNode::Create(&unitset, nullptr)->Deserialize(s));

    CByteStream huge;
    huge.WriteByte(1);
    huge.WriteAnsiString(L"root");
    // Claims a million children with no bytes behind them. Only the root made by Create may be
    // left in the set afterwards.
    huge.WriteInt32(1000000);
    huge.SetPosition(0);
    CUnitset other;
    EXPECT_FALSE(CTechTreeNode::Create(&other, nullptr)->Deserialize(huge));
    EXPECT_EQ(other.GetTechTreeNodes().size(), 1u);
}

TEST(ResearchPointsTest, CurveTimesTheResearchRate) {
    struct Case {
        int level;
        float rate;
        float points;
    } cases[] = {
        {0, 1.0f, 2.0f}, {0, 2.0f, 4.0f},  {5, 1.0f, 5.6f},    {71, 1.0f, 13.9f}, {71, 0.5f, 6.95f},
        {121, 1.0f, 18.9f}, {1000, 1.0f, 38.91f}, {1000, 3.0f, 116.73f}, {-4, 1.0f, 2.0f},
    };
    // ComputeResearchPoints takes no context argument; it picks up the rate from this object,
    // which therefore has to live through the loop.
    CFakeBuildContext context;
    for (const Case& c : cases) {
        context.researchRate = c.rate;
        EXPECT_NEAR(ComputeResearchPoints(c.level), c.points, 1e-4) << c.level << " at " << c.rate;
    }
}

TEST(ResearchPointsTest, LevelForPoints) {
    CFakeBuildContext context;
    // The answer is the lowest level whose points reach the amount. Level 5 gives 5.6, so 5.5 is
    // met there, and slightly more than level 99 gives needs level 100.
    EXPECT_EQ(GetResearchLevelForPoints(2.0f), 0);
    EXPECT_EQ(GetResearchLevelForPoints(5.5f), 5);
    EXPECT_EQ(GetResearchLevelForPoints(ComputeResearchPoints(99) + 0.01f), 100);
    context.researchRate = 2.0f;
    // At rate 2 level 0 already gives 4, so the same amount of points is met at a lower level than
    // at rate 1.
    EXPECT_EQ(GetResearchLevelForPoints(4.0f), 0);
    EXPECT_EQ(GetResearchLevelForPoints(6.1f), 2);
}

TEST(ResearchPointsTest, WithoutAGameTheCurveStandsAlone) {
    // Makes sure no context is left over from another test, which could change the rate. The
    // result equals that of rate 1.
    ASSERT_EQ(qel::GetRulesContext(), nullptr);
    EXPECT_NEAR(ComputeResearchPoints(71), 13.9f, 1e-4);
}

TEST(TechnologyResearchLevelTest, SaveFormRoundTrips) {
    CTechnologyResearchLevel level;
    level.m_fInvestedPoints = 1.5f;
    level.m_fCost = 20.0f;
    level.m_strTechnology = L"Radar";
    level.m_bFinished = true;
    level.m_bNew = true;
    CByteStream s;
    level.Write(s);
    // Two little-endian floats (1.5 is 00 00 C0 3F, 20 is 00 00 A0 41), then the name in single
    // bytes with a closing zero, then the finished flag. The new flag is not stored, so 15 bytes
    // are all.
    EXPECT_EQ(qel::test::Hex(s.GetData(), static_cast<size_t>(s.GetLength())),
              "00 00 C0 3F 00 00 A0 41 52 61 64 61 72 00 01");
    s.SetPosition(0);
    CTechnologyResearchLevel back;
    ASSERT_TRUE(back.Read(s));
    EXPECT_EQ(back.m_strTechnology, L"Radar");
    EXPECT_EQ(back.m_fCost, 20.0f);
    EXPECT_TRUE(back.m_bFinished);
    // Was true when written; a level read back is not new.
    EXPECT_FALSE(back.m_bNew);
    CByteStream shortStream;
    // Four bytes cover the first float only, so reading fails at the second.
    shortStream.WriteFloat(1.0f);
    shortStream.SetPosition(0);
    EXPECT_FALSE(back.Read(shortStream));
}

TEST(TechnologyTest, PlayerKnowledgeAndPrerequisites) {
    CUnitset unitset;
    AddTech(unitset, {.name = L"Industry", .cost = 50});
    // The filter works as an exclusion here: players of the listed unitsubset are refused and
    // others are let through.
    AddTech(unitset, {.name = L"Engines", .cost = 30, .filter = {L"Rebels"}});
    AddTree(unitset, {L"Industry", {{L"Engines", {}}}});
    FinishLoading(unitset);
    const CTechnologyDesc* engines = unitset.FindTechnology(L"Engines");

    CFakeBuildContext context;
    context.players[1] = {L"Standard", true};
    context.players[2] = {L"Rebels", true};
    EXPECT_TRUE(engines->IsAllowedForPlayer(1));
    EXPECT_FALSE(engines->IsAllowedForPlayer(2));
    EXPECT_FALSE(engines->IsAllowedForPlayer(3));  // not in the game

    // No world anywhere: nothing is known.
    EXPECT_FALSE(engines->ArePrerequisitesKnown(1));
    // The shown world answers only for its own player.
    context.shownPlayer = 1;
    context.shownKnows.insert(L"Industry");
    EXPECT_TRUE(engines->ArePrerequisitesKnown(1));
    context.shownPlayer = 3;
    EXPECT_FALSE(engines->ArePrerequisitesKnown(1));
    // A server proxy takes precedence over the shown world.
    context.shownPlayer = 1;
    // From here the shown world still knows Industry, but the proxy does not, and the proxy's
    // answer counts until it learns it too.
    context.serverWorld = true;
    context.proxies.insert(1);
    EXPECT_FALSE(engines->ArePrerequisitesKnown(1));
    context.proxyKnows.insert({1, L"Industry"});
    EXPECT_TRUE(engines->ArePrerequisitesKnown(1));

    // The two questions have separate sources: the server one asks the proxy, the other the
    // player's own world. Engines can thus be known in one and still unknown in the other.
    EXPECT_FALSE(engines->IsKnownByPlayerOnServer(1));
    context.proxyKnows.insert({1, L"Engines"});
    EXPECT_TRUE(engines->IsKnownByPlayerOnServer(1));
    EXPECT_FALSE(engines->IsKnownByPlayer(1));
    context.playerWorlds.insert(1);
    context.playerWorldKnows.insert({1, L"Engines"});
    EXPECT_TRUE(engines->IsKnownByPlayer(1));
}

TEST(TechnologyTest, TextFormOfTechnologiesAndTree) {
    CBCXMLDocument doc;
    doc.Parse(
        "<TechDesc><Name>Radar</Name><Cost>40</Cost><NationalSeaFoodMultiplier>-1.5</NationalSeaFoodMultiplier>"
        "<NationalLandFoodMultiplier>0.25</NationalLandFoodMultiplier>"
        "<EnableUnits><Unit>Scout</Unit><Unit>Jet</Unit></EnableUnits>"
        "<EnableBuildings><Building>Tower</Building></EnableBuildings>"
        "<DisableUnits><Unit>Biplane</Unit></DisableUnits>"
        "<PrereqTech><Tech>Ignored</Tech></PrereqTech>"
        "<AllowUnitsubset><Pos>0</Pos><Unitsubset>Rebels</Unitsubset></AllowUnitsubset></TechDesc>"
        "<TechDesc><Name>Basic</Name><BasicResearch>1</BasicResearch><PrereqTech><Tech>Radar</Tech></PrereqTech>"
        "<DisableUnits><Building>Scout</Building></DisableUnits></TechDesc>"
        "<Tech>Root<Children><Tech>A</Tech><Tech>Radar</Tech><Tech>C</Tech></Children></Tech>");
    const auto& elements = doc.GetRoot().GetChildren();
    ASSERT_EQ(elements.size(), 3u);
    CUnitset unitset;
    // The first two elements are technologies; the third is the tree and is read further down.
    for (int i = 0; i < 2; ++i) {
        auto tech = std::make_unique<CTechnologyDesc>(&unitset);
        tech->ReadXML(elements[static_cast<size_t>(i)].get());
        unitset.AddTechnology(std::move(tech));
    }
    // The tree text only names Root. Without a technology of that name there would be no cost to
    // add to Radar.
    AddTech(unitset, {.name = L"Root", .cost = 5});
    CTechTreeNode* root = CTechTreeNode::Create(&unitset, nullptr);
    root->ReadXML(elements[2].get());
    FinishLoading(unitset);

    const CTechnologyDesc* radar = unitset.FindTechnology(L"Radar");
    EXPECT_EQ(radar->m_iCost, 40);
    EXPECT_EQ(radar->m_fNationalSeaFoodMultiplier, 0.0f);
    EXPECT_EQ(radar->m_fNationalLandFoodMultiplier, 0.25f);
    EXPECT_EQ(radar->m_EnableUnits, (std::vector<CString>{L"Scout", L"Jet"}));
    EXPECT_TRUE(radar->EnablesBuilding(L"Tower"));
    EXPECT_TRUE(radar->m_DisableUnits.empty());  // disabled units are "Building" children
    EXPECT_TRUE(radar->m_PrereqTech.empty());    // read only for basic research
    EXPECT_FALSE(radar->m_AllowUnitsubset.IsAllowed(L"Rebels"));
    // Own 40 plus 5 for Root, its parent in the tree.
    EXPECT_EQ(radar->GetTotalCost(), 45);

    const CTechnologyDesc* basic = unitset.FindTechnology(L"Basic");
    EXPECT_EQ(basic->m_iCost, 0);  // a missing number reads 0
    EXPECT_EQ(basic->m_DisableUnits, std::vector<CString>{L"Scout"});
    // Both kinds of link combine: Basic names Radar in its own list, and Radar, not being basic
    // research, brings in Root through the tree.
    EXPECT_EQ(Prerequisites(unitset, L"Basic"), (std::vector<CString>{L"Radar", L"Root"}));

    EXPECT_EQ(root->m_strName, L"Root");
    // A and C have no technology in the set, but their nodes count as leaves like any other.
    EXPECT_EQ(root->m_iLeafCount, 3);
    ASSERT_EQ(root->m_children.size(), 3u);
    EXPECT_EQ(root->m_children[1]->m_strName, L"Radar");
    // A node without children counts itself.
    EXPECT_EQ(root->m_children[1]->m_iLeafCount, 1);
}
