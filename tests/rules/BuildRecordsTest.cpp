/*
 * Tests what buildings, airfield improvements and build queues hold and compute once they are
 * read. Records come from XML text or from the byte writers and are checked across versions, cut
 * short and with impossible counts. The queue tests give a fake city a queue and stored
 * production, then compare costs and turns; items are found by name through the unit set of the
 * installed build context, so the fixture has to set that pointer first. The last tests weigh a
 * building for a city and look options up before and after a unit set is rebuilt.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "BuildRecordWriters.h"
#include "BuildTestUnitset.h"
#include "FakeBuildContext.h"
#include "core/ByteStream.h"
#include "platform/TextCodec.h"
#include "rules/AirfieldImprovement.h"
#include "rules/BuildCity.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildingCityValue.h"
#include "rules/CustomFieldOrder.h"
#include "rules/RulesMapObject.h"
#include "support/TestSupport.h"

using namespace buildtest;

namespace {

// A city made of plain values that a test sets before asking. Production is the same number
// whatever item or flags are passed, which keeps the expected turns a simple division.
class CFakeCity : public qel::IBuildCity {
public:
    std::vector<CString> queue;
    std::map<CString, CBuildCompletion> completions;
    float production = 10.0f;
    float population = 10.0f;
    bool inWorld = true;
    float foodBalance = 0.0f;
    float oilBalance = 0.0f;

    int GetBuildQueueCount() const override { return static_cast<int>(queue.size()); }
    CString GetBuildQueueItem(int index) const override { return queue[static_cast<size_t>(index)]; }
    // The pointer leads into the map and holds until that entry is removed; null means that no
    // production is stored under the name.
    const CBuildCompletion* FindBuildCompletionByName(const CString& name) const override {
        auto it = completions.find(name);
        return it == completions.end() ? nullptr : &it->second;
    }
    float GetProduction(bool, bool) const override { return production; }
    float GetProductionForBuildItem(const CBuildOption*, bool) const override { return production; }
    float GetPopulation() const override { return population; }
    // The balance is filled in either way; the returned inWorld tells the caller whether it may be
    // used.
    bool GetOwnerFoodBalance(float& balance) const override {
        balance = foodBalance;
        return inWorld;
    }
    bool GetOwnerOilBalance(float& balance) const override {
        balance = oilBalance;
        return inWorld;
    }
    float GetValue() const override { return 42.0f; }

    // Stores one completion per name, so a second call for the same name replaces the amount. Two
    // queue entries of one name therefore share a single record.
    void Progress(const wchar_t* name, float amount) { completions[name] = CBuildCompletion(name, amount); }
};

class CFakeObject : public qel::IRulesMapObject {
public:
    CFakeObject(int kind, bool inside, std::vector<CString> tags) : m_kind(kind), m_inside(inside), m_tags(tags) {}
    int GetKind() const override { return m_kind; }
    bool IsInsideUnit() const override { return m_inside; }
    bool HasTag(const CString& tag) const override {
        for (const CString& t : m_tags)
            if (t == tag) return true;
        return false;
    }

private:
    int m_kind;
    bool m_inside;
    std::vector<CString> m_tags;
};

// Writes the setup and reads it back into a building that belongs to the given unit set, which may
// be null where nothing has to be looked up in it. The building comes back by value and is not
// added to the set.
CBuildingDescription ReadBuilding(CUnitset* unitset, const BuildingSetup& desc, bool* ok = nullptr) {
    CByteStream s;
    WriteBuilding(s, desc);
    s.SetPosition(0);
    CBuildingDescription b(unitset);
    bool read = b.Deserialize(s);
    if (ok) *ok = read;
    else EXPECT_TRUE(read);
    return b;
}

// Money, two units and two buildings, as the current game's unit set.
class BuildQueueTest : public ::testing::Test {
protected:
    // The order of these calls fixes the option ids, which count from 1: money is 1 and Factory,
    // added last, is 5.
    void SetUp() override {
        AddMoneyOption(unitset);
        AddUnit(unitset, "Rifleman", 20);
        AddUnit(unitset, "Tank", 60, 10.0f);
        AddBuilding(unitset, "Barracks", 30);
        AddBuilding(unitset, "Factory", 60, 15);
        // Completions and queue functions take names and no unit set; they find the options
        // through this pointer.
        context.unitset = &unitset;
    }
    CUnitset unitset;
    CFakeBuildContext context;
    CFakeCity city;
};

}  // namespace

TEST(BuildingTest, TextFormDefaultsAndConversions) {
    CUnitset unitset;
    // MinPop reads as 2.5 in spite of the leading space and the trailing letter, while the water
    // flag with a space behind its 1 does not count as set.
    CBuildingDescription* b = AddBuildingXml(unitset,
        "<Building><InternalName>Port</InternalName><ProductionCost>25</ProductionCost><MinPop> 2.5x</MinPop>"
        "<View><Default>8</Default><Tag><Name>Sub</Name><View>3</View></Tag><Tag><Name>Sub</Name><View>5</View></Tag>"
        "</View><Description>a<br>b</Description><MustBeAdjacentToWater>1 </MustBeAdjacentToWater>"
        "<AllowUnitsubset><Pos>1</Pos><Unitsubset>Navy</Unitsubset></AllowUnitsubset></Building>");
    EXPECT_EQ(b->m_strInternalName, L"Port");
    EXPECT_EQ(b->m_iProductionCost, 25);
    EXPECT_EQ(b->m_iMaxCopies, 0);  // missing reads 0
    EXPECT_EQ(b->m_fMinPop, 2.5f);
    ASSERT_EQ(b->m_costs.size(), 1u);  // the iron entry is always there
    EXPECT_EQ(b->m_costs.front().m_strName, L"Iron");
    EXPECT_EQ(b->GetResourceCost(L"Iron"), 0.0f);
    EXPECT_EQ(b->GetResourceCost(L"Oil"), 0.0f);
    EXPECT_EQ(b->m_fViewDefault, 8.0f);
    ASSERT_EQ(b->m_viewRanges.size(), 1u);  // the second "Sub" replaced the first
    EXPECT_EQ(b->m_viewRanges[0].m_fRange, 5.0f);
    EXPECT_FALSE(b->m_bMustBeAdjacentToWater);  // only exactly "1" sets a flag
    EXPECT_TRUE(b->m_AllowUnitsubset.m_bPos);
    EXPECT_EQ(b->m_AllowUnitsubset.m_names, std::vector<CString>{L"Navy"});
    // An absent limit per nation reads -1, unlike the absent MaxCopies, which reads 0.
    EXPECT_EQ(b->m_iMaxPerNation, -1);
}

// The iron cost comes from a unit set as any float; the total stays a defined int.
TEST(BuildingTest, TotalCostTruncatesInsideTheIntRange) {
    // The sum is cut toward zero: 25 + 10.7 = 35.7 gives 35 and 25 - 30.5 = -5.5 gives -5. Sums
    // outside the int range stop at its ends, and a NaN cost gives 0 whatever the production part
    // is, because converting such values to int directly is undefined.
    struct Case {
        int production;
        float iron;
        int total;
    };
    const Case cases[] = {
        {25, 10.7f, 35},
        {25, -30.5f, -5},
        {0, 1e30f, std::numeric_limits<int>::max()},
        {0, -1e30f, std::numeric_limits<int>::min()},
        {7, std::nanf(""), 0},
    };
    for (const Case& c : cases) {
        CBuildingDescription b(nullptr);
        b.m_iProductionCost = c.production;
        b.m_costs.push_back(CStringAndFloat{L"Iron", c.iron});
        EXPECT_EQ(b.GetTotalCost(), c.total) << c.production << " + " << c.iron;
    }
}

TEST(BuildingTest, BinaryVersionsOfPerTurnAmountsAndDescription) {
    // A version 3 record holds per-turn amounts with the opposite sign, so a stored 5 reads as -5.
    // From version 4 on the sign is kept.
    struct Case {
        int version;
        float money;
    } cases[] = {{3, -5.0f}, {4, 5.0f}, {8, 5.0f}};
    for (const Case& c : cases) {
        BuildingSetup desc;
        desc.version = c.version;
        desc.perTurn = {{L"Money", 5.0f}};
        // Both spellings of the br tag have to come out as a line break.
        desc.description = L"a<br>b<br/>c";
        CBuildingDescription b = ReadBuilding(nullptr, desc);
        EXPECT_EQ(b.GetResourcePerTurn(L"Money"), c.money) << c.version;
        EXPECT_EQ(b.m_strDescription, L"a\nb\nc") << c.version;
        EXPECT_EQ(b.GetResourceCost(L"Iron"), 10.0f) << c.version;
        // Production 60 and iron 10 make 70 in every version, although versions 3 and 4 store the
        // iron as an integer and version 8 in the list of goods.
        EXPECT_EQ(b.GetTotalCost(), 70) << c.version;
        EXPECT_EQ(b.m_iMaxCopies, 2);
        EXPECT_TRUE(b.m_bMustBeAdjacentToWater);
    }
    BuildingSetup v8;
    v8.costs = {{L"Iron", 10.0f}, {L"Oil", 2.5f}};
    CBuildingDescription b = ReadBuilding(nullptr, v8);
    EXPECT_EQ(b.m_strUpgradeSeries, L"Industry");
    EXPECT_EQ(b.m_iSeriesLevel, 2);
    EXPECT_EQ(b.m_iMaxPerNation, 7);
    EXPECT_EQ(b.GetResourceCost(L"Oil"), 2.5f);
    // The writer's rates run from 1 to 12 and this field takes the last of them, so a rate skipped
    // or read twice would show here.
    EXPECT_EQ(b.m_fCityOilConsumptionReduction, 12.0f);

    // The oldest form: ANSI text, also for the view-range tag, and no limit per nation in the
    // record, so that field keeps -1.
    BuildingSetup v1;
    v1.version = 1;
    v1.viewRanges = {{L"Sub", 4.0f}};
    CBuildingDescription old = ReadBuilding(nullptr, v1);
    EXPECT_EQ(old.m_strExternalName, L"The Factory");
    EXPECT_EQ(old.m_iMaxPerNation, -1);
    ASSERT_EQ(old.m_viewRanges.size(), 1u);
    EXPECT_EQ(old.m_viewRanges[0].m_strTag, L"Sub");
}

TEST(BuildingTest, DamagedBinaryRecordsFail) {
    CByteStream full;
    BuildingSetup desc;
    desc.perTurn = {{L"Oil", -1.0f}};
    desc.viewRanges = {{L"Sub", 4.0f}};
    WriteBuilding(full, desc);
    // Tries each shorter length, from no bytes up to one byte less than the record. The last field
    // is a single byte, so even the longest cut has to be noticed.
    for (int cut = 0; cut < full.GetLength(); ++cut) {
        CByteStream s;
        s.WriteRaw(full.GetData(), cut);
        s.SetPosition(0);
        CBuildingDescription b(nullptr);
        EXPECT_FALSE(b.Deserialize(s)) << cut;
    }
    // A view-range count that the bytes cannot hold is refused before the loop.
    BuildingSetup huge;
    CByteStream s;
    WriteBuilding(s, huge);
    // Counts back from the end, since the fields before the count vary in length. An empty Unicode
    // text takes 2 bytes for its terminator and white.bmp takes 10 characters of 2 bytes, so the
    // count starts 1 + 2 + 20 + 2 + 4 + 4 = 33 bytes before the end. This holds only while the
    // setup has no view ranges and writer and defaults stay as they are.
    int countAt = s.GetLength() - 1 /*water*/ - 2 /*description*/ - 20 /*white*/ - 2 /*image*/ - 4 /*radar*/ - 4;
    s.SetPosition(countAt);
    // Overwrites the count in place and leaves the length of the record alone, so more than a
    // billion entries are announced with 29 bytes left.
    s.WriteInt32(0x40000000);
    s.SetPosition(0);
    CBuildingDescription b(nullptr);
    EXPECT_FALSE(b.Deserialize(s));
    EXPECT_TRUE(b.m_viewRanges.empty());
}

TEST(BuildingTest, ViewRangesForObjects) {
    CUnitset unitset;
    // The unit set knows a range for Plane, the building only one for Sub, so each case shows
    // which of the two was consulted.
    unitset.SetUnitDefaultViewRange(L"Plane", 12.0f);
    BuildingSetup desc;
    desc.viewDefault = 8.0f;
    desc.viewRanges = {{L"Sub", 3.0f}};
    CBuildingDescription b = ReadBuilding(&unitset, desc);
    // An object carried inside a unit gets 0 and anything that is neither a unit nor a unit group
    // gets the building's default of 8. For the others the building's own tags come first, then
    // those of the unit set, then the default; the group tagged Plane and Sub gets 3 and not 12.
    struct Case {
        int kind;
        bool inside;
        std::vector<CString> tags;
        float range;
    } cases[] = {
        {qel::kPoiKindUnit, false, {L"Sub"}, 3.0f},
        {qel::kPoiKindUnitGroup, false, {L"Plane", L"Sub"}, 3.0f},  // own ranges first
        {qel::kPoiKindUnit, false, {L"Plane"}, 12.0f},
        {qel::kPoiKindUnit, false, {}, 8.0f},
        {qel::kPoiKindUnit, true, {L"Sub"}, 0.0f},  // carried in a transport
        {4, false, {L"Sub"}, 8.0f},                 // a city
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.GetViewRangeFor(CFakeObject(c.kind, c.inside, c.tags)), c.range) << c.kind;
    // The largest of the building's 8 and 3 and the unit set's 12 for Plane, so the unit set has a
    // part in the maximum.
    EXPECT_EQ(b.GetMaxViewRange(), 12.0f);

    BuildingSetup plain;
    // With no range for any tag, in the building or in the unit set, the maximum is 0 even though
    // the view default is 8.
    plain.viewDefault = 8.0f;
    CUnitset empty;
    EXPECT_EQ(ReadBuilding(&empty, plain).GetMaxViewRange(), 0.0f);
}

TEST(AirfieldImprovementTest, BinaryVersionsAndViewRanges) {
    // Writes the record by hand because WriteImprovement knows only version 4. Up to version 3 the
    // costs are two integers, money and then iron; version 4 has a list of goods. Per-turn amounts
    // are there from version 2 on.
    auto write = [](int version) {
        CByteStream s;
        s.WriteByte(static_cast<uint8_t>(version));
        s.WriteUnicodeString(L"Hangar");
        s.WriteUnicodeString(L"Big Hangar");
        s.WriteUnicodeString(L"");
        WriteFilter(s, false, {});
        s.WriteFloat(40.0f);
        if (version <= 3) {
            s.WriteInt32(100);
            s.WriteInt32(20);
        } else {
            s.WriteByte(1);
            s.WriteUnicodeString(L"Oil");
            s.WriteFloat(3.0f);
        }
        if (version >= 2) {
            s.WriteByte(1);
            s.WriteUnicodeString(L"Money");
            s.WriteFloat(2.0f);
        }
        // The values 0 to 3 fill the three repair rates and then the view default, which is why
        // the default is expected to be 3.
        for (int i = 0; i < 4; ++i) s.WriteFloat(static_cast<float>(i));
        s.WriteInt32(1);
        s.WriteUnicodeString(L"Plane");
        s.WriteFloat(6.0f);
        s.WriteFloat(1.0f);
        s.WriteUnicodeString(L"");
        s.WriteUnicodeString(L"");
        s.WriteUnicodeString(L"x<br/>y");
        s.SetPosition(0);
        return s;
    };
    CByteStream v2 = write(2);
    CAirfieldImprovement old(nullptr);
    ASSERT_TRUE(old.Deserialize(v2));
    EXPECT_EQ(old.GetResourceCost(L"Money"), 100.0f);
    EXPECT_EQ(old.GetResourceCost(L"Iron"), 20.0f);
    // The older form stores the per-turn amount with the opposite sign, as old building records
    // do: the 2 in the record reads as -2 here and as 2 in version 4.
    EXPECT_EQ(old.GetResourcePerTurn(L"Money"), -2.0f);
    EXPECT_EQ(old.m_strDescription, L"x\ny");

    CByteStream v4 = write(4);
    CAirfieldImprovement current(nullptr);
    ASSERT_TRUE(current.Deserialize(v4));
    EXPECT_EQ(current.GetResourceCost(L"Oil"), 3.0f);
    EXPECT_EQ(current.GetResourcePerTurn(L"Money"), 2.0f);
    EXPECT_EQ(current.m_fViewDefault, 3.0f);
    EXPECT_EQ(current.GetViewRangeFor(CFakeObject(qel::kPoiKindUnit, false, {L"Plane"})), 6.0f);
    // A unit group gets the view default even when it carries the tag.
    EXPECT_EQ(current.GetViewRangeFor(CFakeObject(qel::kPoiKindUnitGroup, false, {L"Plane"})), 3.0f);
}

TEST_F(BuildQueueTest, OptionsAnswerForMoneyUnitsAndBuildings) {
    const CBuildOption* money = unitset.FindBuildOption(L"<Money>");
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->GetId(), 1);
    EXPECT_EQ(money->GetName(), L"<Money>");
    EXPECT_EQ(money->GetDisplayName(), L"Produce Wealth");
    EXPECT_EQ(money->FormatProductionCost(2.0f), L"*");
    EXPECT_EQ(money->GetProductionCost(), 0.0f);
    EXPECT_FALSE(money->RequiresCoastalCity());
    // The display name of a queue item is not the option's own: the option says Produce Wealth,
    // the item just Money.
    EXPECT_EQ(GetBuildItemDisplayName(L"<Money>"), L"Money");
    EXPECT_EQ(GetBuildItemDisplayName(L"Tank"), L"Tank");

    const CBuildOption* tank = unitset.FindBuildOption(L"Tank");
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->GetKind(), CBuildOption::kUnit);
    EXPECT_EQ(tank->GetUnitTemplate()->GetBuildOption(), tank);
    EXPECT_EQ(tank->GetDisplayName(), L"The Tank");
    EXPECT_EQ(tank->GetIronCost(), 10.0f);
    EXPECT_EQ(tank->GetResourceCost(L"Iron"), 10.0f);
    EXPECT_EQ(tank->GetResourceCost(L"Oil"), 0.0f);
    EXPECT_EQ(tank->GetDescription(), L"x");

    const CBuildOption* factory = unitset.FindBuildOption(L"Factory");
    ASSERT_NE(factory, nullptr);
    // Factory was the fifth option added in SetUp, after money, two units and Barracks.
    EXPECT_EQ(factory->GetId(), 5);
    EXPECT_EQ(factory->GetBuilding(), unitset.FindBuilding(L"Factory"));
    EXPECT_EQ(factory->GetIronCost(), 15.0f);
    // The argument divides the cost: 60 by 1 gives 60.0, and the Port below costs 25, which by 2
    // gives 12.5. Money shows a star in place of a number.
    EXPECT_EQ(factory->FormatProductionCost(1.0f), L"60.0");
    EXPECT_EQ(unitset.FindBuildOption(L"factory"), nullptr);

    CBuildingDescription* port = AddBuilding(unitset, "Port", 25);
    EXPECT_EQ(unitset.FindBuildOption(L"Port")->FormatProductionCost(2.0f), L"12.5");
    EXPECT_EQ(unitset.GetBuildingExternalName(L"Port"), L"The Port");
    EXPECT_EQ(port->GetTotalCost(), 25);

    // The lookup's name test answers as comparing the made names would.
    std::vector<CString> names = {CString(), L"factory", L"<Money> "};
    // Each option is tested against each name of the set and three near misses: an empty name, a
    // wrong case and a trailing space.
    for (const auto& option : unitset.GetBuildOptions()) names.push_back(option->GetName());
    for (const auto& option : unitset.GetBuildOptions())
        for (const CString& name : names)
            EXPECT_EQ(option->HasName(name), option->GetName() == name)
                << qel::WideToUtf8(option->GetName()) << " / " << qel::WideToUtf8(name);
}

TEST_F(BuildQueueTest, CostsAndTurnsAlongTheQueue) {
    // Factory stands in the queue twice, which shows that stored production counts for the first
    // entry of a name and not for the second.
    city.queue = {L"Factory", L"Barracks", L"Factory", L"<Money>", L"Tank"};
    city.Progress(L"Factory", 60.0f);  // the first Factory is paid in full
    city.Progress(L"Barracks", 12.0f);
    // What remains is the cost less the stored production plus 0.00001, and the turns are that
    // divided by the city's production of 10. Barracks: 30 - 12 = 18, so 18.00001 and 1.800001
    // turns. Money never completes and stands at a fixed 1000000, which makes 100000 turns.
    struct Case {
        int entry;
        float accumulated;
        float remaining;
        float turns;
    } cases[] = {
        {0, 60.0f, 0.00001f, 0.000001f},  // never exactly zero
        {1, 12.0f, 18.00001f, 1.800001f},
        {2, 0.0f, 60.00001f, 6.000001f},  // progress belongs to the first entry
        {3, 0.0f, 1000000.0f, 100000.0f},
        {4, 0.0f, 60.00001f, 6.000001f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GetAccumulatedProduction(c.entry, city), c.accumulated) << c.entry;
        EXPECT_FLOAT_EQ(GetRemainingProduction(c.entry, city), c.remaining) << c.entry;
        EXPECT_FLOAT_EQ(GetTurnsToBuildInCity(c.entry, city), c.turns) << c.entry;
    }
    EXPECT_GT(GetTurnsToBuildInCity(0, city), 0.0f);
    // Asks about the option and not the queue entry, so the 12 already stored is ignored: 30 / 10
    // = 3 turns. Money and unknown names give 0.
    EXPECT_FLOAT_EQ(GetBuildOptionTurns(L"Barracks", city), 3.0f);
    EXPECT_EQ(GetBuildOptionTurns(L"<Money>", city), 0.0f);
    EXPECT_EQ(GetBuildOptionTurns(L"Nothing", city), 0.0f);

    city.production = 0.0f;  // a city that produces nothing
    // Without production the division is replaced by a fixed 1000 turns, whatever the cost.
    EXPECT_EQ(GetBuildOptionTurns(L"Barracks", city), 1000.0f);
    EXPECT_EQ(GetTurnsToBuildInCity(1, city), 1000.0f);
}

TEST_F(BuildQueueTest, CompletionsNeverDivideByZero) {
    // The fraction is the stored amount over the cost, 15 / 30 = 0.5, and the turns are the rest
    // over production, (30 - 15) / 10 = 1.5. An item without a cost or without an option gives 0
    // for both, and zero production gives 1000 turns.
    struct Case {
        const wchar_t* item;
        float accumulated;
        float production;
        float fraction;
        float turns;
    } cases[] = {
        {L"Barracks", 15.0f, 10.0f, 0.5f, 1.5f},
        {L"Barracks", 15.0f, 0.0f, 0.5f, 1000.0f},  // nothing produced
        {L"<Money>", 15.0f, 10.0f, 0.0f, 0.0f},     // money has no cost
        {L"Unknown", 15.0f, 10.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CBuildCompletion completion(c.item, c.accumulated);
        city.production = c.production;
        EXPECT_FLOAT_EQ(completion.GetFractionComplete(), c.fraction) << c.item;
        EXPECT_FLOAT_EQ(completion.GetTurnsToComplete(city), c.turns) << c.item;
    }
    // A completion stores only the name and looks the option up on each call, so the answer
    // follows the unit set that the context points to at that moment.
    EXPECT_EQ(CBuildCompletion(L"Tank", 0).GetBuildOption(), unitset.FindBuildOption(L"Tank"));
    context.unitset = nullptr;  // no game: nothing is found
    EXPECT_EQ(CBuildCompletion(L"Tank", 0).GetBuildOption(), nullptr);
}

TEST(BuildCompletionTest, SaveForms) {
    CByteStream s;
    CBuildCompletion(L"Tank", 2.0f).Write(s);
    WriteNameAnsi(L"Fort", s);
    // The names are ANSI with a closing zero. The four bytes 00 00 00 40 between them are the
    // float 2.0 with its lowest byte first.
    EXPECT_EQ(qel::test::Hex(s.GetData(), static_cast<size_t>(s.GetLength())),
              "54 61 6E 6B 00 00 00 00 40 46 6F 72 74 00");
    s.SetPosition(0);
    CBuildCompletion back;
    ASSERT_TRUE(back.Read(s));
    EXPECT_EQ(back.m_strName, L"Tank");
    EXPECT_EQ(back.m_fAccumulatedProduction, 2.0f);
    CString name;
    EXPECT_TRUE(ReadNameAnsi(name, s));
    EXPECT_EQ(name, L"Fort");
    // Both records are used up by now, so a further read has to report failure.
    EXPECT_FALSE(back.Read(s));

    CCustomFieldOrder order;
    order.m_strName = L"North";
    order.m_strText = L"t";
    order.m_ids.assign({7, 10000001});
    CByteStream o;
    order.Write(o);
    o.SetPosition(0);
    CCustomFieldOrder copy;
    ASSERT_TRUE(copy.Read(o));
    EXPECT_EQ(copy.m_ids, order.m_ids);
    EXPECT_EQ(copy.m_strName, L"North");
    // A count beyond the bytes fails before any id is stored.
    CByteStream bad;
    bad.WriteAnsiString(L"a");
    bad.WriteAnsiString(L"b");
    // Announces a million ids although the stream holds just one more integer.
    bad.WriteInt32(1000000);
    bad.WriteInt32(1);
    bad.SetPosition(0);
    EXPECT_FALSE(copy.Read(bad));
    // The successful read above left two ids in copy, so an empty list shows that the failing read
    // drops the old ones too.
    EXPECT_TRUE(copy.m_ids.empty());
}

TEST(BuildingCityValueTest, WeighsABuildingForACity) {
    CUnitset unitset;
    CBuildingDescription* mill = AddBuildingXml(unitset,
        "<Building><InternalName>Mill</InternalName><ProductionCost>40</ProductionCost><IronCost>5</IronCost>"
        "<ProductionBonus>1</ProductionBonus><ProductionBonusTimesPopulation>0.5</ProductionBonusTimesPopulation>"
        "<GroundUnitProductionBonusXPopulation>0.2</GroundUnitProductionBonusXPopulation>"
        "<LandFoodProductionUptoDouble>6</LandFoodProductionUptoDouble><OilProductionUptoDouble>4"
        "</OilProductionUptoDouble><RepairAircraftRate>3</RepairAircraftRate><RadarRange>7</RadarRange></Building>");
    // Names Mill as a prerequisite, which is what puts Tank on the list of units requiring it;
    // Rifleman has none and stays out.
    CUnitTemplate* tank = AddUnitXml(unitset,
        "<Unit><InternalName>Tank</InternalName><PreReqs><PreReq>Mill</PreReq></PreReqs></Unit>");
    AddUnit(unitset, "Rifleman", 10);

    CFakeCity city;
    city.population = 10.0f;
    city.foodBalance = 9.0f;   // capped at 6
    city.oilBalance = -2.0f;   // raised to 0
    CBuildingCityValue value(&city, mill);
    EXPECT_EQ(value.m_fProductionCost, 40.0f);
    EXPECT_EQ(value.m_fIronCost, 5.0f);
    // With population 10 the production bonus is 1 + 0.5 x 10 = 6 and the ground-unit bonus is 0.2
    // x 10 = 2.
    EXPECT_FLOAT_EQ(value.m_fProductionBonus, 6.0f);
    EXPECT_FLOAT_EQ(value.m_fGroundUnitBonus, 2.0f);
    EXPECT_EQ(value.m_fRepairAircraftRate, 3.0f);
    EXPECT_EQ(value.m_fExtraFood, 6.0f);
    EXPECT_EQ(value.m_fExtraOil, 0.0f);
    EXPECT_EQ(value.m_fCityValue, 42.0f);
    EXPECT_EQ(value.m_fRadarRange, 7.0f);
    EXPECT_EQ(value.m_unitTemplatesRequiring, std::vector<CUnitTemplate*>{tank});

    // The food balance is still 9, but the city now reports that it cannot be used, so the extra
    // food is 0 and not the cap of 6.
    city.inWorld = false;  // no world: no national balance to count
    EXPECT_EQ(CBuildingCityValue(&city, mill).m_fExtraFood, 0.0f);
}

// Names are looked up over and over; each answer is the first option of the
// name in that unit set as it stands, whatever was asked of it or of another
// set before.
TEST(BuildOptionLookup, AnswersForTheSetAsItStandsNow) {
    CUnitset a;
    CUnitset b;
    AddMoneyOption(a);
    AddBuilding(a, "Mill", 10);
    AddBuilding(a, "Port", 20);
    AddBuilding(b, "Port", 30);  // the same names at other places
    AddBuilding(b, "Mill", 40);
    // Asking the two sets in turn means that a place remembered from one would be wrong for the
    // other: Mill is second in both, but Port is third in a and first in b.
    for (int round = 0; round < 2; ++round) {  // the second round answers from what was found
        EXPECT_EQ(a.FindBuildOption(L"Port")->GetProductionCost(), 20.0f);
        EXPECT_EQ(b.FindBuildOption(L"Port")->GetProductionCost(), 30.0f);
        EXPECT_EQ(a.FindBuildOption(L"Mill")->GetProductionCost(), 10.0f);
        EXPECT_EQ(b.FindBuildOption(L"Mill")->GetProductionCost(), 40.0f);
        EXPECT_EQ(b.FindBuildOption(L"<Money>"), nullptr);
    }
    // Built up again in another order: a name found at a place before may
    // stand there again, but no longer as the first of its name.
    EXPECT_EQ(a.FindBuildOption(L"Port")->GetProductionCost(), 20.0f);
    // Port was the third option before and the one that costs 35 is third again, behind Port at 25
    // and money. A remembered place alone would find a matching name there and return the wrong
    // Port.
    a.Clear();
    AddBuilding(a, "Port", 25);
    AddMoneyOption(a);
    AddBuilding(a, "Port", 35);
    EXPECT_EQ(a.FindBuildOption(L"Port")->GetProductionCost(), 25.0f);
    // Mill was found before the Clear and has not been added again, so an answer from the earlier
    // lookup must not survive.
    EXPECT_EQ(a.FindBuildOption(L"Mill"), nullptr);
    EXPECT_NE(a.FindBuildOption(L"<Money>"), nullptr);
}
