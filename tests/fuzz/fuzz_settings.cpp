// Reads game settings ("XV"), player records ("Xf"), relation blocks and team
// sections from arbitrary bytes. Nothing may leave the buffer, and whatever
// reads back must save and read again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ByteStream.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"
#include "world/WorldBuildDesc.h"

namespace {

// Copies by explicit length, so zero bytes are kept and comparing two results also compares their
// lengths.
std::string BytesOf(const CByteStream& s) {
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

// Saves the record, loads that into a fresh one and saves again; the two saves must match. The
// input itself is not compared, so a record may be saved in another form than it was read from.
// Comparing bytes also spares T an equality operator and lets NaN values pass.
template <typename T>
void CheckRoundTrip(const T& record) {
    CByteStream first;
    record.Serialize(first);
    first.SetPosition(0);
    T again;
    if (!again.Deserialize(first)) std::abort();
    CByteStream second;
    again.Serialize(second);
    if (BytesOf(first) != BytesOf(second)) std::abort();
}

// Asks with coordinates at and just past the edges, for whatever size the input gave: the width
// itself as an x, the cell counts as a cell, and a point at x = -1 and y = height to wrap.
void Exercise(const CWorldBuildDesc& s) {
    float dx = 0, dy = 0;
    s.GetDelta(1.0f, 2.0f, static_cast<float>(s.m_iWorldWidth), 3.0f, dx, dy);
    s.GetDistance(0.0f, 0.0f, static_cast<float>(s.m_iWorldWidth) - 1, static_cast<float>(s.m_iWorldHeight) - 1);
    s.GetCellDistance(0, 0, s.m_iCellsX, s.m_iCellsY);
    int x = -1, y = s.m_iWorldHeight;
    s.WrapPoint(x, y);
    s.GetGameDescription();
    s.GetLocalPlayerNumber();
    s.GetRemainingPlayerCount();
}

// Asks about all 144 ordered pairs of 0 to 11, so each pair comes in both orders and each number
// also meets itself.
void Exercise(const CPlayerRelations& r) {
    for (int a = 0; a <= 11; ++a)
        for (int b = 0; b <= 11; ++b) {
            r.GetRelation(a, b);
            r.GetAttitudeText(a, b);
            r.AreTeammates(a, b);
        }
    for (const auto& team : r.GetTeams()) team->GetDescription();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CByteStream s;
    s.WriteRaw(data + 1, static_cast<int>(size - 1));
    s.SetPosition(0);
    switch (data[0] % 4) {
    case 0: {
        CWorldBuildDesc settings;
        if (settings.Deserialize(s)) {
            Exercise(settings);
            CheckRoundTrip(settings);
        }
        // This global outlives the input, so it is cleared whether or not the load succeeded, and
        // only after the round trip. Otherwise one input could change how the next behaves.
        g_bSettingsReadAtVersion15 = false;
        break;
    }
    case 1: {
        CPlayer player;
        if (player.Deserialize(s)) {
            player.GetDescription();
            player.IsLocalPlayer();
            CheckRoundTrip(player);
        }
        break;
    }
    case 2: {
        CPlayerRelations relations;
        if (relations.Deserialize(s)) {
            Exercise(relations);
            // Done before the round trip, so the state that gets saved is the recomputed one.
            relations.RecomputeTeammates();
            CheckRoundTrip(relations);
        }
        break;
    }
    case 3: {
        CPlayerTeam team;
        if (team.Deserialize(s)) {
            team.GetDescription();
            team.HaveAllMembersAccepted();
            CheckRoundTrip(team);
        }
        break;
    }
    }
    return 0;
}
