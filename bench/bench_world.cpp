// World figures: FindPath for 1,000 random land routes on a 250 x 250-cell
// world, and a save plus load of a world holding 2,000 objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "platform/Random.h"
#include "rules/MovementRates.h"
#include "world/MapNodeGrid.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// A plain map object saved under the tag "B1".
class BenchPoi : public IWorldPoi {
public:
    BenchPoi(float x = 0.0f, float y = 0.0f) : m_fX(x), m_fY(y) {}
    int GetKind() const override { return enumPoiUnit; }
    void GetPosition(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
    }
    void Serialize(CByteStream& stream) const override {
        stream.WriteTag("B1");
        stream.WriteFloat(m_fX);
        stream.WriteFloat(m_fY);
        CBaseObject::Serialize(stream);
    }
    // Reads in the order Serialize writes: the tag, which is dropped, then x, y and the base part.
    // A change to one must be made in the other.
    void Deserialize(CByteStream& stream) override {
        (void)stream.GetStringA();
        m_fX = stream.GetFloat();
        m_fY = stream.GetFloat();
        CBaseObject::Deserialize(stream);
    }
    float m_fX;
    float m_fY;
};

void RegisterBenchTag() {
    // The static's initialiser runs once, so the tag is registered a single time however often the
    // benchmark is entered.
    static const bool done = RegisterTagCreator("B1", [](CByteStream& s, CWorldDesc* w) -> std::unique_ptr<CStreamObject> {
        auto poi = std::make_unique<BenchPoi>();
        poi->SetWorld(w);
        poi->Deserialize(s);
        return poi;
    });
    (void)done;
}

// A 1000 x 1000-unit world: land with lakes and a sea strip, its geography built.
struct BenchWorld {
    BenchWorld() {
        settings.SetWorldSize(1000, 1000);
        world = std::make_unique<CWorldDesc>(&settings, false);
        world->CreateGrids();
        qel::SRand(12345);
        for (int x = 0; x < 250; ++x) {
            for (int y = 0; y < 250; ++y) {
                // The strip covers columns 120 to 125 from row 31 to the last, leaving rows 0 to
                // 30 as the land bridge between the two halves.
                const bool sea = x >= 120 && x < 126 && y > 30;
                // In 25 x 25-cell blocks whose block numbers add up to a multiple of 3, the middle
                // 7 x 7 cells are lake: block (1, 2) gets columns 34 to 40 and rows 59 to 65.
                const bool lake = (x / 25 + y / 25) % 3 == 0 && x % 25 > 8 && x % 25 < 16 && y % 25 > 8 && y % 25 < 16;
                // Water cells draw no terrain number, so changing the water's shape shifts the
                // random values of the cells after it.
                world->SetTerrain(x, y, sea || lake ? 4 : 10 + qel::Rand() % 5);
                world->SetLandType(x, y, 3 + qel::Rand() % 4);
            }
        }
        world->RefreshDerivedMaps(true, true);
        world->RebuildGeography();
    }
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDesc> world;
};

void BM_FindPathLandRoutes(benchmark::State& state) {
    BenchWorld b;
    CMovementRates rates;
    rates.SetPresetLand();
    std::vector<float> ends;
    qel::SRand(99);
    // Four floats make a route (start x, y, end x, y), so 4000 give 1000 routes. Dividing by 4
    // turns units into cells: 999 falls in cell 249, the last.
    while (ends.size() < 4000) {
        const float x = static_cast<float>(qel::Rand() % 1000);
        const float y = static_cast<float>(qel::Rand() % 1000);
        if (b.world->IsLandCell(static_cast<int>(x / 4), static_cast<int>(y / 4))) {
            ends.push_back(x);
            ends.push_back(y);
        }
    }
    size_t found = 0;
    std::vector<CLocation> path;
    for (auto _ : state) {
        for (size_t i = 0; i < ends.size(); i += 4) {
            path.clear();
            b.world->FindPath(0, rates, 1e9f, ends[i], ends[i + 1], ends[i + 2], ends[i + 3], 0.0f, false, path);
            found += !path.empty();
        }
    }
    state.counters["routes"] = 1000;
    // found adds up over every pass, so dividing by the passes gives the routes found out of 1000.
    state.counters["found"] = static_cast<double>(found) / state.iterations();
}
BENCHMARK(BM_FindPathLandRoutes)->Unit(benchmark::kMillisecond);

void BM_SaveAndLoad2000Objects(benchmark::State& state) {
    RegisterBenchTag();
    BenchWorld b;
    // Spreads the objects over the world: object 1 lies at (1, 0), object 1000 at (0, 500) and
    // object 1999 at (999, 999).
    for (int i = 0; i < 2000; ++i)
        b.world->AttachObject(std::make_unique<BenchPoi>(static_cast<float>(i % 1000), static_cast<float>(i / 2)), 0);
    size_t bytes = 0;
    for (auto _ : state) {
        CByteStream s;
        b.world->Serialize(s);
        s.SetPosition(0);
        CWorldDesc loaded(&b.settings, false);
        loaded.CreateGrids();
        if (!loaded.Deserialize(s)) state.SkipWithError("load failed");
        bytes = static_cast<size_t>(s.GetLength());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveAndLoad2000Objects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
