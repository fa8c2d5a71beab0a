// The turn's parallel steps (each person's discovered map, who sees each
// object, the spread of territory) give the same turn with one thread as with
// several.
#include <algorithm>

#include "ServerTestKit.h"

#include "core/BitGrid.h"
#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/ParallelFor.h"
#include "objects/GameEventKinds.h"
#include "objects/PoiObserver.h"
#include "world/WorldDescPlayerProxy.h"

using namespace qel::servertest;

namespace {

// The maps' cells in rows, 1 for a set cell, read from their stores rather
// than cell by cell: the two runs gather several million cells.
std::vector<uint8_t> BitsOf(const CBitGrid& grid) {
    const size_t cells = static_cast<size_t>(grid.GetWidth()) * static_cast<size_t>(grid.GetHeight());
    std::vector<uint8_t> bits(cells);
    const uint8_t* raw = grid.GetBits();
    for (size_t i = 0; raw && i < cells; ++i) bits[i] = (raw[i / 8] >> (i % 8)) & 1u;
    return bits;
}

std::vector<uint8_t> BytesOf(const CByteMap& map) {
    const size_t cells = static_cast<size_t>(map.GetWidth()) * static_cast<size_t>(map.GetHeight());
    const uint8_t* raw = map.GetCells();
    return raw ? std::vector<uint8_t>(raw, raw + cells) : std::vector<uint8_t>(cells);
}

std::vector<uint8_t> BitsOf(const CBoolMap& map) {
    const size_t width = static_cast<size_t>(map.GetWidth());
    std::vector<uint8_t> bits(width * static_cast<size_t>(map.GetHeight()));
    for (int y = 0; y < map.GetHeight(); ++y)
        for (const CBoolMapRun& run : map.GetRow(y))
            for (int x = std::max(0, static_cast<int>(run.m_iStart)); x <= run.m_iEnd && x < map.GetWidth(); ++x)
                bits[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = 1;
    return bits;
}

struct STurnRecord {
    std::vector<std::vector<uint8_t>> maps;               // per person: discovered, owner range, sight
    std::vector<std::vector<uint8_t>> territory;          // owners and strengths
    std::vector<std::vector<std::pair<int, int>>> fresh;  // per person: new cells in their order
    std::vector<std::tuple<int, int, int, float>> events;  // object, player, kind, time
    std::vector<std::pair<int, std::vector<uint8_t>>> updates;
    bool operator==(const STurnRecord&) const = default;
};

// Four people and one computer player on a wrapping map; 300 units of mixed
// sight walk (drawing on the turn's seed), among cities, unowned sites and
// enough unowned fortifications that who-sees shares its work.
STurnRecord PlayTurns(int threads) {
    qel::SetParallelThreadCount(threads);
    RegisterGameEventKinds();
    ServerGame game({enumLocalPlayer, enumRemotePlayer, enumEliteAI, enumRemotePlayer, enumRemotePlayer}, 800, 0,
                    true);
    game.World().SetSeedOverride(5);
    game.m_Host.m_bBuildUpdates = true;
    // The settings carry the game's stamp, made from the clock: sent already.
    for (int p = 1; p <= 5; ++p) game.Proxy(p).m_bSettingsSent = true;
    qel::SRand(31);
    auto spot = [] { return 10.0f + static_cast<float>(qel::Rand() % 380); };
    // x is drawn before y in a statement of its own: compilers work out a
    // call's arguments in different orders.
    auto add = [&](int kind, int owner) {
        const float x = spot();
        return game.Add(kind, owner, x, spot());
    };
    for (int i = 0; i < 300; ++i) {
        ServerObject* unit = add(enumPoiUnit, 1 + i % 5);
        unit->m_fView = static_cast<float>(15 + qel::Rand() % 60);
    }
    for (int i = 0; i < 30; ++i) add(i % 3 == 0 ? enumPoiResourceSource : enumPoiCity, i % 6);
    // Unowned fortifications enough for who-sees to share its work among the threads.
    for (int i = 0; i < 720; ++i) add(enumPoiFortification, 0);

    STurnRecord record;
    for (int turn = 0; turn < 2; ++turn) {
        game.World().ProcessTurn();
        for (int p : {1, 2, 4, 5}) {
            CWorldDescPlayerProxy& proxy = game.Proxy(p);
            record.maps.push_back(BitsOf(proxy.GetDiscoveredCells()));
            record.maps.push_back(BitsOf(proxy.GetOwnerRangeCells()));
            record.maps.push_back(BitsOf(proxy.GetSightMap()));
            record.fresh.emplace_back(proxy.GetNewCells().begin(), proxy.GetNewCells().end());
        }
        record.territory.push_back(BytesOf(game.World().GetTerritory().m_Owner));
        record.territory.push_back(BytesOf(game.World().GetTerritory().m_Strength));
        game.World().SendWorldUpdatesToPlayers(enumTurnUpdate);
    }
    for (IWorldPoi* poi : game.World().GetAllObjects()) {
        const CPoiObject* object = poi->AsPoiObject();
        for (int p = 0; p <= 5; ++p)
            if (const CPoiObserver* observer = object->GetObserver(p))
                for (const auto& block : observer->GetBlocks())
                    for (const CGameEventRef& event : block->m_lstEvents)
                        record.events.emplace_back(poi->GetId(), p, static_cast<int>(event->GetKind()), event->m_fTime);
    }
    for (const auto& [target, bytes] : game.m_Host.m_SentUpdates) {
        const uint8_t* data = bytes.GetData();
        record.updates.emplace_back(target, std::vector<uint8_t>(data, data + bytes.GetLength()));
    }
    qel::SetParallelThreadCount(0);
    return record;
}

// FNV-1a over the maps, territory, new cells and events, in order. The
// update bytes are left out: they carry the data folder's path.
uint64_t DigestOf(const STurnRecord& record) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](int64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= static_cast<uint64_t>(value >> (8 * i)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    for (const auto& parts : {record.maps, record.territory})
        for (const auto& part : parts) {
            add(static_cast<int64_t>(part.size()));
            for (uint8_t v : part) add(v);
        }
    for (const auto& cells : record.fresh) {
        add(static_cast<int64_t>(cells.size()));
        for (const auto& [x, y] : cells) add(x * 65536 + y);
    }
    for (const auto& [object, player, kind, time] : record.events) {
        add(object);
        add(player);
        add(kind);
        add(static_cast<int64_t>(time * 1000.0f));
    }
    return hash;
}

}  // namespace

TEST(TurnThreadsTest, OneThreadAndSeveralPlayTheSameTurns) {
    const STurnRecord one = PlayTurns(1);
    const STurnRecord four = PlayTurns(4);
    // The case must exercise the steps: new cells and sight events each turn.
    ASSERT_EQ(one.fresh.size(), 8u);
    for (const auto& cells : one.fresh) EXPECT_FALSE(cells.empty());
    EXPECT_GT(one.events.size(), 1000u);
    EXPECT_FALSE(one.updates.empty());
    EXPECT_GT(std::count_if(one.territory[0].begin(), one.territory[0].end(), [](uint8_t o) { return o > 0; }), 500);
    EXPECT_TRUE(one.maps == four.maps);
    EXPECT_TRUE(one.territory == four.territory);
    EXPECT_TRUE(one.fresh == four.fresh);
    EXPECT_TRUE(one.events == four.events);
    EXPECT_TRUE(one.updates == four.updates);
    // Recorded from the turn whose steps ran one player and one object after
    // another: the maps, territory and events stay exactly those.
    EXPECT_EQ(DigestOf(one), 0x9e00264285529f74ull) << std::hex << DigestOf(one);
}
