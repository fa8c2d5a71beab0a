// Unit-type maxima, the militia and regular weight scalers, and how soon a
// transport could be somewhere.
#include <gtest/gtest.h>

#include <cmath>

#include "AITestUnitset.h"
#include "ai/AIUnitTypeMaxima.h"

namespace {

using namespace qel::test;

// Maxima are kept apart for land, water and air: the tanks beat the rifles in both rate and hit
// points, while the frigate and the fighter stand alone in theirs.
TEST(AIUnitTypeMaxima, BestValuesByElement) {
    auto type = [](const char* name, const char* element, int hp, float rate) {
        AIType t;
        t.name = name;
        t.element = element;
        t.maxHP = hp;
        t.movementRate = rate;
        return t;
    };
    auto set = MakeAIUnitset({type("Rifles", "Land", 12, 8.0f), type("Tanks", "Land", 40, 14.0f),
                              type("Frigate", "Water", 60, 20.0f), type("Fighter", "Air", 25, 60.0f)});
    CAIUnitTypeMaxima m;
    EXPECT_EQ(m.GetBestTransportRate(), 0.0f);  // no types
    // Tanks are named twice on purpose; adding a type already held does nothing.
    for (const char* name : {"Rifles", "Tanks", "Frigate", "Fighter", "Tanks"}) m.Add(Type(*set, name));
    ASSERT_EQ(m.GetTypes().size(), 4u);  // added once
    m.Compute();
    EXPECT_FLOAT_EQ(m.m_fLandRate, 14.0f);
    EXPECT_FLOAT_EQ(m.m_fLandHP, 40.0f);
    EXPECT_FLOAT_EQ(m.m_fWaterRate, 20.0f);
    EXPECT_FLOAT_EQ(m.m_fWaterHP, 60.0f);
    EXPECT_FLOAT_EQ(m.m_fAirRate, 60.0f);
    EXPECT_FLOAT_EQ(m.m_fAirHP, 25.0f);
    EXPECT_EQ(m.m_fUnreached[24], 1000000.0f);
    EXPECT_EQ(m.GetBestTransportRate(), 0.0f);  // none carries land units
    EXPECT_EQ(m.GetBestCapturingShipRate(), 0.0f);

    // A new type makes the maxima stale.
    m.Add(Type(*set, "Rifles"));
    // Rifles were already held, so the computed maxima stay good. After Clear() the same type
    // counts as new and they have to be computed again.
    EXPECT_TRUE(m.m_bComputed);
    m.Clear();
    m.Add(Type(*set, "Rifles"));
    EXPECT_FALSE(m.m_bComputed);
    m.Compute();
    // The old values must not linger: the land rate falls from 14 to 8, and the air rate from 60
    // to 0 with no aircraft left.
    EXPECT_FLOAT_EQ(m.m_fLandRate, 8.0f);
    EXPECT_FLOAT_EQ(m.m_fAirRate, 0.0f);

    // An empty wanted vector takes no types.
    CAICapabilityVector empty;
    // Rebuild() also drops what was held before, here the rifles.
    m.Rebuild(empty, {Type(*set, "Tanks")});
    EXPECT_TRUE(m.GetTypes().empty());
}

TEST(AIWeightScaler, MilitiaAndRegularsScaleApart) {
    AIType m, t;
    m.name = "Militia";
    t.name = "Tanks";
    auto set = MakeAIUnitset({m, t});
    const CUnitTemplate* militia = Type(*set, "Militia");
    const CUnitTemplate* tanks = Type(*set, "Tanks");
    // Every entry starts at 1, so after scaling each one shows the factor it was given. Entries
    // are numbered from 1 up to and including kEntries.
    auto vector = [&] {
        CAICapabilityVector v;
        for (int e = 1; e <= CAICapabilityVector::kEntries; ++e) v.Set(e, 1.0f);
        v.m_UnitTypes.Add(militia, 1.0f);
        v.m_UnitTypes.Add(tanks, 1.0f);
        return v;
    };
    const std::vector<CString> militiaList = {CString(L"Militia")};

    CAICapabilityVector v = vector();
    CAIWeightScaler first(2.0f, &v, 3.0f);
    first.ScaleMilitia(militiaList);
    // The value is 2 x 3 = 6, but the vector's entries are multiplied by the first number alone,
    // so they come to 2.
    EXPECT_FLOAT_EQ(first.GetValue(), 6.0f);
    for (int e : {1, 10, 15}) EXPECT_FLOAT_EQ(v.Get(e), 2.0f) << e;
    EXPECT_FLOAT_EQ(v.Get(2), 1.0f);
    EXPECT_FLOAT_EQ(v.m_UnitTypes.Get(militia), 2.0f);
    EXPECT_FLOAT_EQ(v.m_UnitTypes.Get(tanks), 1.0f);

    // The first scaler changed the vector in place, so the regulars begin with a new one.
    v = vector();
    CAIWeightScaler second(0.5f, &v);
    second.ScaleRegulars(militiaList);
    // Entry 1 was scaled with the militia above and so stays at 1 here, while entry 2 does the
    // opposite.
    EXPECT_FLOAT_EQ(v.Get(1), 1.0f);
    EXPECT_FLOAT_EQ(v.Get(2), 0.5f);
    EXPECT_FLOAT_EQ(v.Get(14), 1.0f);  // airfield builders are in neither group
    EXPECT_FLOAT_EQ(v.m_UnitTypes.Get(militia), 1.0f);
    EXPECT_FLOAT_EQ(v.m_UnitTypes.Get(tanks), 0.5f);

    v = vector();
    CAIWeightScaler(0.5f, &v).ScaleRegulars({});  // no militia list: every type is regular
    EXPECT_FLOAT_EQ(v.m_UnitTypes.Get(militia), 0.5f);
}

// The time is distance over rate, plus the building time for a transport still to be built, and
// the smallest one wins.
TEST(AITransportAvailability, NearestTransportOrTheSoonestBuilt) {
    const AIDistanceFunction distance = [](float x1, float y1, float x2, float y2) {
        return std::hypot(x2 - x1, y2 - y1);
    };
    CAITransportOptions options;
    // With nothing to choose from, the answer is a very large time instead of an error.
    EXPECT_EQ(GetTransportAvailabilityTime(0, 0, options, distance), 1000000.0f);
    options.m_Transports.push_back({100, 0, 10});  // 10 turns away
    // It is nearer than the first, but its rate of 0 would mean dividing by zero, so it is passed
    // over.
    options.m_Transports.push_back({5, 0, 0});     // cannot move
    EXPECT_FLOAT_EQ(GetTransportAvailabilityTime(0, 0, options, distance), 10.0f);
    // A city 40 away building a rate-10 transport in 3 turns: 4 + 3.
    CAITransportOptions::City city;
    city.m_fX = 40;
    city.m_Builds = {{10, 3}, {0, 0}};
    options.m_Cities.push_back(city);
    EXPECT_FLOAT_EQ(GetTransportAvailabilityTime(0, 0, options, distance), 7.0f);
    // One whose trip alone is no better is not considered.
    options.m_Cities[0].m_Builds = {{4, 0}};
    // 40 / 4 = 10 is no better than the 10 turns of the transport already there, so the answer
    // goes back to 10.
    EXPECT_FLOAT_EQ(GetTransportAvailabilityTime(0, 0, options, distance), 10.0f);
}

}  // namespace
