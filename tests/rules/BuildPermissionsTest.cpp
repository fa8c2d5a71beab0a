/*
 * Tests who may build what: the unitsubset filters, the entries buildable from the start, the
 * known technologies and the upgrades together decide whether a player gets a unit, a building or
 * an airfield improvement. The fixture fills one unit set and a fake build context; a test then
 * changes what that context reports as known and asks the unit set again, so many answers depend
 * on the statements above them in the same test. The later tests follow technologies to their
 * icons, obsolete units and prerequisites, and check how the rules find the installed build
 * context.
 */
#include <gtest/gtest.h>

#include <memory>

#include "BuildRecordWriters.h"
#include "BuildTestUnitset.h"
#include "FakeBuildContext.h"
#include "core/ByteStream.h"
#include "rules/AirfieldImprovement.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitsubsetFilter.h"

using namespace buildtest;

namespace {

// With pos true the names are the only ones allowed; with pos false they are the ones shut out, so
// an empty list then allows everybody. The owner supplies the unitsubset names against which
// counting and the allowed-for-all question are measured.
CUnitsubsetFilter Filter(CUnitset* owner, bool pos, std::vector<CString> names) {
    CUnitsubsetFilter f(owner);
    f.m_bPos = pos;
    f.m_names = std::move(names);
    return f;
}

// Sends the setup through the binary writer and Deserialize, so the technologies of these tests
// arrive the way a stored record does. The raw pointer is taken before the move and points to the
// object the unit set then owns; the caller must not delete it.
CTechnologyDesc* AddTechnology(CUnitset& unitset, const TechSetup& desc) {
    CByteStream s;
    WriteTechnology(s, desc);
    // Writing leaves the position behind the record, so reading has to start again from 0.
    s.SetPosition(0);
    auto tech = std::make_unique<CTechnologyDesc>(&unitset);
    EXPECT_TRUE(tech->Deserialize(s));
    CTechnologyDesc* raw = tech.get();
    unitset.AddTechnology(std::move(tech));
    return raw;
}

// Unitsubsets Standard, Rebels and Navy; player 1 Standard (human), 2 Rebels
// (computer), 3 with the empty unitsubset.
class PermissionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* name : {L"Standard", L"Rebels", L"Navy"}) unitset.AddUnitsubsetName(name);
        AddMoneyOption(unitset);
        AddUnit(unitset, "Rifleman", 10);
        AddUnit(unitset, "Tank", 60);
        AddUnit(unitset, "Panzer", 80);
        AddBuilding(unitset, "Barracks", 30);
        AddBuilding(unitset, "Factory", 60);
        // Makes Panzer the upgrade of Tank: once a player can build Panzer, Tank drops out of that
        // player's choices.
        unitset.FindUnitTemplate(L"Tank")->SetLinkedTemplateName(L"Panzer");
        // For players 1 and 2 Tank comes with Industry and Panzer only with Armour, so a test can
        // open the Tank first and its upgrade afterwards.
        AddTechnology(unitset, {.name = L"Industry", .enableUnits = {L"Tank"}, .enableBuildings = {L"Factory"}});
        AddTechnology(unitset, {.name = L"Armour", .enableUnits = {L"Panzer"}});
        AddTechnology(unitset, {.name = L"Secret", .filter = {L"Standard", L"Navy"}, .filterPos = true});
        unitset.GetInitiallyBuildableUnits().push_back({L"Standard", L"Rifleman"});
        unitset.GetInitiallyBuildableUnits().push_back({L"", L"Tank"});  // an AllSubsets entry
        unitset.GetInitiallyBuildableBuildings().push_back({L"Standard", L"Barracks"});
        context.players[1] = {L"Standard", true};
        context.players[2] = {L"Rebels", false};
        context.players[3] = {L"", true};
    }
    // Asks through the build option, the route that also takes money and can be told to ignore
    // upgrades. The direct unit call can answer differently, as it does for a player who is not in
    // the game.
    bool CanBuild(int player, const wchar_t* option, bool ignoreUpgrades = false) {
        return unitset.CanPlayerBuild(player, unitset.FindBuildOption(option), ignoreUpgrades);
    }
    CUnitset unitset;
    CFakeBuildContext context;
};

}  // namespace

TEST(UnitsubsetFilterTest, AllowedAndCounted) {
    CUnitset unitset;
    for (const wchar_t* name : {L"A", L"B", L"C"}) unitset.AddUnitsubsetName(name);
    // Z is not a name of the unit set, so a negative list lets it through but it never adds to the
    // count: shutting out B leaves A and C, count 2. The positive list of A, B and C is allowed
    // for all although Z is refused, because only the owner's three names are weighed.
    struct Case {
        bool pos;
        std::vector<CString> names;
        bool allowsB;
        bool allowsOther;
        int count;
        bool all;
    } cases[] = {
        {false, {}, true, true, 3, true},
        {true, {}, false, false, 0, false},
        {true, {L"B"}, true, false, 1, false},
        {false, {L"B"}, false, true, 2, false},
        {true, {L"A", L"B", L"C"}, true, false, 3, true},
        {false, {L"b"}, true, true, 3, true},  // names are case-sensitive
    };
    for (const Case& c : cases) {
        CUnitsubsetFilter f = Filter(&unitset, c.pos, c.names);
        EXPECT_EQ(f.IsAllowed(L"B"), c.allowsB);
        EXPECT_EQ(f.IsAllowed(L"Z"), c.allowsOther);
        EXPECT_EQ(f.CountAllowedUnitsubsets(), c.count);
        EXPECT_EQ(f.IsAllowedForAll(), c.all);
    }
    // The same empty positive list gave false above; with an owner that has no unitsubset names
    // nobody is left out, and it gives true.
    CUnitset none;
    EXPECT_TRUE(Filter(&none, true, {}).IsAllowedForAll());  // no names to allow
}

TEST(UnitsubsetFilterTest, BinaryFormAndBadCounts) {
    CByteStream s;
    WriteFilter(s, true, {L"Navy", L"Rebels"});
    s.SetPosition(0);
    CUnitsubsetFilter f;
    ASSERT_TRUE(f.Deserialize(s));
    EXPECT_TRUE(f.m_bPos);
    EXPECT_EQ(f.m_names, (std::vector<CString>{L"Navy", L"Rebels"}));

    CByteStream bad;
    bad.WriteByte(1);
    bad.WriteBool(false);
    // A count of -1 stands where the number of names belongs. Reading has to fail on it instead of
    // using it as a length, and the name list stays empty.
    bad.WriteInt32(-1);
    bad.SetPosition(0);
    CUnitsubsetFilter g;
    EXPECT_FALSE(g.Deserialize(bad));
    EXPECT_TRUE(g.m_names.empty());
}

TEST_F(PermissionsTest, TechnologyUnitsubsetTexts) {
    // A positive list is shown as its names, a negative one with "All except" in front. With no
    // names in the list the flag alone chooses between the texts for all and for none.
    AddTechnology(unitset, {.name = L"Second", .filter = {L"Rebels"}, .filterPos = true});
    AddTechnology(unitset, {.name = L"NotSecond", .filter = {L"Rebels"}});
    AddTechnology(unitset, {.name = L"Nobody", .filterPos = true});
    EXPECT_EQ(unitset.GetTechnologyUnitsubsetText(L"Second"), L"Rebels");
    EXPECT_EQ(unitset.GetTechnologyUnitsubsetText(L"NotSecond"), L"All except Rebels");
    EXPECT_EQ(unitset.GetTechnologyUnitsubsetText(L"Secret"), L"Standard, Navy");
    EXPECT_EQ(unitset.GetTechnologyUnitsubsetText(L"Industry"), L"( All )");
    EXPECT_EQ(unitset.GetTechnologyUnitsubsetText(L"Nobody"), L"( None )");
    // An unknown technology gives an empty text, which keeps it apart from one that exists but is
    // allowed to nobody.
    EXPECT_EQ(unitset.GetTechnologyUnitsubsetText(L"Missing"), L"");

    EXPECT_TRUE(unitset.IsTechnologyAllowedForAllUnitsubsets(L"Industry"));
    // For an unknown technology the for-all and the for-none question both answer false, so
    // neither may be used as the opposite of the other.
    EXPECT_FALSE(unitset.IsTechnologyAllowedForAllUnitsubsets(L"Missing"));
    EXPECT_TRUE(unitset.IsTechnologyAllowedForNoUnitsubset(L"Nobody"));
    EXPECT_FALSE(unitset.IsTechnologyAllowedForNoUnitsubset(L"Missing"));
    EXPECT_TRUE(unitset.IsTechnologyAllowedForUnitsubset(L"Navy", L"Secret"));
    EXPECT_FALSE(unitset.IsTechnologyAllowedForUnitsubset(L"Rebels", L"Secret"));
    EXPECT_EQ(unitset.GetTechnologyFilter(L"Missing"), nullptr);
    // Compares addresses: the filter handed out is the building's own member, not a copy of it.
    EXPECT_EQ(unitset.GetBuildingFilter(L"Factory"), &unitset.FindBuilding(L"Factory")->m_AllowUnitsubset);
}

TEST_F(PermissionsTest, UnitsFromTheStartAndThroughTechnologies) {
    // Money and unknown players.
    EXPECT_TRUE(CanBuild(1, L"<Money>"));
    // The route through the option lets an unknown player build, while the direct unit call
    // refuses the same player.
    EXPECT_TRUE(CanBuild(9, L"Panzer"));  // a player not in the game
    EXPECT_FALSE(unitset.CanPlayerBuildUnit(9, L"Rifleman"));
    // Initially buildable for the player's own unitsubset only.
    EXPECT_TRUE(CanBuild(1, L"Rifleman"));
    EXPECT_FALSE(CanBuild(2, L"Rifleman"));
    // An AllSubsets entry applies only to players of the empty unitsubset.
    EXPECT_FALSE(unitset.CanPlayerBuildUnit(1, L"Tank"));
    EXPECT_TRUE(unitset.CanPlayerBuildUnit(3, L"Tank"));
    EXPECT_TRUE(unitset.IsInitiallyBuildableUnit(L"", unitset.FindUnitTemplate(L"Tank")));
    // The empty name of the entry is compared as it stands and is no wildcard, so Standard does
    // not match it.
    EXPECT_FALSE(unitset.IsInitiallyBuildableUnit(L"Standard", unitset.FindUnitTemplate(L"Tank")));

    // Without any world a technology is known nowhere.
    EXPECT_FALSE(CanBuild(1, L"Tank"));
    // On a client the first player world's record counts.
    context.firstWorldKnows.insert({1, L"Industry"});
    EXPECT_TRUE(CanBuild(1, L"Tank"));
    // On the host the server's record counts, and only it.
    context.serverWorld = true;
    // Industry is still in firstWorldKnows here, so the refusal shows that a host does not fall
    // back to the client's record.
    EXPECT_FALSE(CanBuild(1, L"Tank"));
    context.proxyKnows.insert({1, L"Industry"});
    EXPECT_TRUE(CanBuild(1, L"Tank"));
    // Once the upgrade is buildable the Tank leaves the choices, unless upgrades are ignored.
    context.proxyKnows.insert({1, L"Armour"});
    // Armour opens Panzer, the linked upgrade of Tank. Passing true skips that check and leaves
    // the question whether Tank itself is open, which Industry answers.
    EXPECT_FALSE(CanBuild(1, L"Tank"));
    EXPECT_TRUE(CanBuild(1, L"Tank", true));
    EXPECT_TRUE(CanBuild(1, L"Panzer"));
    // A unitsubset upgrade of the player's unitsubset replaces the plain upgrade target.
    unitset.FindUnitTemplate(L"Tank")->SetUnitsubsetUpgrade(L"Standard", L"Rifleman");
    EXPECT_FALSE(CanBuild(1, L"Tank"));
    // While Armour is known, Panzer could also be what hides the Tank. Without it Rifleman is the
    // only buildable target left, so the next answer can come only from the unitsubset upgrade.
    context.proxyKnows.erase({1, L"Armour"});
    EXPECT_FALSE(CanBuild(1, L"Tank"));  // Rifleman, its upgrade here, is buildable from the start
}

TEST_F(PermissionsTest, UnitsOutsideTheirUnitsubsets) {
    // The XML gives no Pos element, and the filter then reads as a list of the excluded: Standard
    // is barred and Rebels is not.
    AddUnitXml(unitset,
               "<Unit><InternalName>Junk</InternalName><AllowUnitsubset><Unitsubset>Standard</Unitsubset>"
               "</AllowUnitsubset></Unit>");
    // Both unitsubsets list Junk as buildable from the start, so the filter alone makes players 1
    // and 2 differ.
    unitset.GetInitiallyBuildableUnits().push_back({L"Standard", L"Junk"});
    unitset.GetInitiallyBuildableUnits().push_back({L"Rebels", L"Junk"});
    EXPECT_FALSE(CanBuild(1, L"Junk"));  // listed, but excluded for Standard
    EXPECT_TRUE(CanBuild(2, L"Junk"));
    EXPECT_FALSE(unitset.IsUnitTemplateAllowedForUnitsubset(L"Standard", L"Junk"));
    EXPECT_FALSE(unitset.IsUnitTemplateAllowedForUnitsubset(L"Standard", L"Missing"));
    // Scrap has no filter names of its own; it counts as restricted because the unit it enables is
    // barred to Standard. Industry enables Tank and Factory, which are open to all.
    AddTechnology(unitset, {.name = L"Scrap", .enableUnits = {L"Junk"}});
    EXPECT_TRUE(unitset.FindTechnology(L"Scrap")->IsRestrictedForSomeUnitsubset());
    EXPECT_FALSE(unitset.FindTechnology(L"Industry")->IsRestrictedForSomeUnitsubset());
}

TEST_F(PermissionsTest, BuildingsAndImprovements) {
    EXPECT_TRUE(CanBuild(1, L"Barracks"));
    EXPECT_FALSE(CanBuild(2, L"Barracks"));
    EXPECT_FALSE(unitset.CanPlayerBuildBuilding(9, L"Barracks"));
    EXPECT_FALSE(unitset.CanPlayerBuildBuilding(1, L"Missing"));

    // A human player's own world.
    EXPECT_FALSE(CanBuild(1, L"Factory"));
    context.playerWorlds.insert(1);
    context.playerWorldKnows.insert({1, L"Industry"});
    EXPECT_TRUE(CanBuild(1, L"Factory"));
    // A computer player's world does not count; its proxy does.
    context.playerWorlds.insert(2);
    context.playerWorldKnows.insert({2, L"Industry"});
    EXPECT_FALSE(CanBuild(2, L"Factory"));
    context.serverWorld = true;
    // The record in player 2's own world is still there and was ignored. What opens the Factory is
    // the server world together with a proxy that knows Industry.
    context.proxies.insert(2);
    context.proxyKnows.insert({2, L"Industry"});
    EXPECT_TRUE(CanBuild(2, L"Factory"));
    // A building not allowed for the unitsubset stays out whatever is known.
    unitset.FindBuilding(L"Factory")->m_AllowUnitsubset = Filter(&unitset, false, {L"Rebels"});
    EXPECT_FALSE(CanBuild(2, L"Factory"));
    // Player 1 still builds through the own world's record, although serverWorld is on and the
    // proxy sets hold nothing for that player.
    EXPECT_TRUE(CanBuild(1, L"Factory"));

    auto hangar = std::make_unique<CAirfieldImprovement>(&unitset);
    hangar->m_strInternalName = L"Hangar";
    const CAirfieldImprovement* raw = hangar.get();
    unitset.AddAirfieldImprovement(std::move(hangar));
    EXPECT_FALSE(unitset.CanPlayerBuildAirfieldImprovement(1, nullptr));
    EXPECT_FALSE(unitset.CanPlayerBuildAirfieldImprovement(1, raw));
    // The entry opens the Hangar for Standard without any technology. Player 2 belongs to Rebels
    // and has to wait for Runways below.
    unitset.GetInitiallyBuildableAirfieldImprovements().push_back({L"Standard", L"Hangar"});
    EXPECT_TRUE(unitset.CanPlayerBuildAirfieldImprovement(1, raw));
    AddTechnology(unitset, {.name = L"Runways", .enableImprovements = {L"Hangar"}});
    EXPECT_FALSE(unitset.CanPlayerBuildAirfieldImprovement(2, raw));
    context.proxyKnows.insert({2, L"Runways"});
    EXPECT_TRUE(unitset.CanPlayerBuildAirfieldImprovement(2, raw));
    EXPECT_EQ(unitset.GetAirfieldImprovementExternalName(L"Hangar"), L"");
}

TEST_F(PermissionsTest, FreeTechnologiesGoToTheirUnitsubset) {
    // A second Standard player, a computer this time, shows that free technologies go to human and
    // computer players alike.
    context.players[4] = {L"Standard", false};
    unitset.GetFreeTechnologies().push_back({L"Standard", L"Industry"});
    unitset.GetFreeTechnologies().push_back({L"Standard", L"Unknown"});
    unitset.GetFreeTechnologies().push_back({L"", L"Armour"});
    unitset.GrantFreeTechnologies();
    using Given = std::vector<std::pair<int, CString>>;
    // Entries are handled in list order and players by number within each entry, hence 1 and 4 for
    // Industry before 3 for Armour. Unknown names no technology and gives nothing, and the empty
    // unitsubset matches player 3 alone, not everyone.
    EXPECT_EQ(context.given, (Given{{1, L"Industry"}, {4, L"Industry"}, {3, L"Armour"}}));
}

namespace {
// Pictures made by a graphics layer that remembers the file each came from.
class CNamedPicture : public qel::CRulesPicture {
public:
    explicit CNamedPicture(CString path, bool keyWhite) : m_path(std::move(path)), m_keyWhite(keyWhite) {}
    CString m_path;
    bool m_keyWhite;
};

// Keeps the path and the keyWhite flag of each load in the picture itself, so a test can tell
// which image was asked for and how. The two fixed pictures are members, so pointers to them last
// only as long as the context.
class CPictureContext : public CFakeBuildContext {
public:
    std::shared_ptr<qel::CRulesPicture> LoadPicture(const CString& path, bool keyWhite) override {
        return std::make_shared<CNamedPicture>(path, keyWhite);
    }
    const qel::CRulesPicture* GetDefaultTechnologyPicture() const override { return &defaultPicture; }
    const qel::CRulesPicture* GetMoneyPicture() const override { return &money; }
    CNamedPicture defaultPicture{L"default", false};
    CNamedPicture money{L"money", false};
};

// A null picture, or one of another type, fails the cast and gives the "(none)" text, so tests can
// compare without a null check. That string is static because a reference to it is returned.
const CString& PathOf(const qel::CRulesPicture* picture) {
    static const CString none = L"(none)";
    const auto* named = dynamic_cast<const CNamedPicture*>(picture);
    return named ? named->m_path : none;
}
}  // namespace

TEST(TechnologyEffectsTest, IconsObsoleteUnitsAndRequiredTechnologies) {
    CPictureContext context;
    CUnitset unitset;
    AddMoneyOption(unitset);
    CBuildingDescription* tower = AddBuildingXml(
        unitset, "<Building><InternalName>Tower</InternalName><ImagePath>Data\\tower.png</ImagePath></Building>");
    CBuildingDescription* wall = AddBuildingXml(
        unitset, "<Building><InternalName>Wall</InternalName><ImagePath>Data\\wall.bmp</ImagePath></Building>");
    // Old reaches New through its linked template, Older only through the upgrade for Rebels.
    // Either link is enough for Modern, which enables New, to make the unit obsolete.
    AddUnit(unitset, "Old", 10)->SetLinkedTemplateName(L"New");
    AddUnit(unitset, "Older", 10)->SetUnitsubsetUpgrade(L"Rebels", L"New");
    AddUnit(unitset, "New", 20);
    AddTechnology(unitset, {.name = L"Base", .cost = 5});
    // Missing names no building, so the icon search passes over it and takes Wall, the next in the
    // list. Base enables nothing: it answers with the default picture when asked with true and
    // with null otherwise.
    AddTechnology(unitset, {.name = L"Walls", .cost = 7, .enableBuildings = {L"Missing", L"Wall", L"Tower"},
                            .basic = true, .prereqs = {L"Base"}});
    AddTechnology(unitset, {.name = L"Towers", .enableBuildings = {L"Tower"}});
    AddTechnology(unitset, {.name = L"Modern", .enableUnits = {L"New"}});

    EXPECT_EQ(PathOf(unitset.FindTechnology(L"Walls")->GetIconImage(false)), L"Data\\wall.bmp");
    EXPECT_EQ(PathOf(unitset.FindTechnology(L"Base")->GetIconImage(true)), L"default");
    EXPECT_EQ(unitset.FindTechnology(L"Base")->GetIconImage(false), nullptr);
    EXPECT_TRUE(dynamic_cast<const CNamedPicture*>(tower->GetPicture())->m_keyWhite);
    EXPECT_FALSE(dynamic_cast<const CNamedPicture*>(wall->GetPicture())->m_keyWhite);
    EXPECT_EQ(PathOf(unitset.FindBuildOption(L"<Money>")->GetImage()), L"money");
    EXPECT_EQ(PathOf(unitset.FindBuildOption(L"Tower")->GetImage()), L"Data\\tower.png");

    std::vector<CString> obsolete;
    unitset.FindTechnology(L"Modern")->GetObsoletedUnitNames(obsolete);
    EXPECT_EQ(obsolete, (std::vector<CString>{L"The Old", L"The Older"}));

    std::vector<CString> required;
    tower->ListRequiredTechnologies(required);
    // Walls enables Tower and is followed at once by its own prerequisite Base; Towers, the second
    // technology that enables Tower, comes after both.
    EXPECT_EQ(required, (std::vector<CString>{L"Walls", L"Base", L"Towers"}));
    // The list starts with New in it, so an empty result shows that the call drops what the caller
    // passed in. No unit here requires Tower.
    std::vector<CUnitTemplate*> requiring{unitset.FindUnitTemplate(L"New")};
    tower->ListUnitTemplatesRequiring(requiring);
    EXPECT_TRUE(requiring.empty());
}

// The rules reach the build context through the installed rules context:
// found when that context is one, null when it is a plain one or none.
TEST(RulesBuildContextTest, FoundOnlyWhenTheInstalledContextIsOne) {
    struct PlainContext : IRulesContext {
        bool GetCellDistance(int, int, int, int, float&) const override { return false; }
    } plain;
    // The installed context is shared by the whole process, so it is kept and put back at the end;
    // plain is a local and must not stay installed after this test.
    IRulesContext* previous = qel::GetRulesContext();
    qel::SetRulesContext(nullptr);
    EXPECT_EQ(qel::GetRulesBuildContext(), nullptr);
    qel::SetRulesContext(&plain);
    EXPECT_EQ(qel::GetRulesBuildContext(), nullptr);
    {
        // The inner scope ends the fake before the saved context is restored, so the restore has
        // the last word on what is installed.
        CFakeBuildContext build;  // installs itself
        EXPECT_EQ(qel::GetRulesBuildContext(), &build);
    }
    qel::SetRulesContext(previous);
}
