// The server world's save: a played game reloads to the same bytes, older
// versions read, and bad saves fail whole without adding anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ServerTestKit.h"

#include "objects/GameEventKinds.h"
#include "objects/PoiPD.h"
#include "server/NationalGameEvent.h"
#include "server/PlayerInteraction.h"
#include "server/SmallGameReplayItem.h"
#include "server/TradeAgreement.h"

namespace qel::servertest {
namespace {

// The records a saved server holds: the test kit's plus the players' replay lists.
class SaveFactory : public ServerFactory {
public:
    // Gives null instead of a half-read list when Load fails, so the caller sees the failure. The
    // base factory returns null for every replay list, so a save that holds one could not be read
    // back through it.
    std::unique_ptr<IWorldRecord> ReadReplayList(CByteStream& stream) override {
        auto list = std::make_unique<CSmallGameReplayItemList>();
        return list->Load(stream) ? std::move(list) : nullptr;
    }
};

using ServerPtr = std::unique_ptr<CWorldDescServer, decltype(&CWorldDescServer::Release)>;

// Sets up one game whose kinds become players 1, 2 and 3 in that order: local, play-by-email and
// computer. Tests save that game's world and load the bytes into a second server built on the same
// settings, host and clock.
class ServerSave : public ::testing::Test {
protected:
    explicit ServerSave(std::vector<int> kinds = {enumLocalPlayer, enumPBEMPlayer, enumNoviceAI}) : game(kinds) {
        RegisterGameEventKinds();
        RegisterNationalGameEvents();
        RegisterServerToPlayerUpdateRecord();
        // The game member's constructor has already installed its own factory, so this call has to
        // come after it to replace that one.
        SetWorldFactory(&factory);
        game.World().SetReplayList(std::make_unique<CSmallGameReplayItemList>());
        // Land of a real land type, as a map file gives it.
        game.World().GetLandTypeMap()->Fill(5);
        game.World().RefreshDerivedMaps(true, false);
        // With the flag off the recording host only notes the type of a send and builds nothing;
        // the reload test needs a stored last update for player 1.
        game.m_Host.m_bBuildUpdates = true;
    }

    // A few turns of play with a record in every list the save holds.
    void Play() {
        CWorldDescServer& world = game.World();
        for (int i = 0; i < 3; ++i) {
            // Marks player 3 as submitted for the turn current at this moment, so it is repeated
            // on each pass before the turn is processed.
            game.SubmitComputerPlayers();
            world.ProcessTurn();
            world.CalculateTerritory();
        }
        world.SendWorldUpdatesToPlayers(enumTurnUpdate);
        world.AddDeclaredWarInteraction(1, 3, world.GetCurrentTurn());
        world.AddSneakAttackInteraction(3, 2);
        world.AddPlayerTech(2, L"Radar");
        world.AddPlayerTech(1, L"Jet Engines");
        auto unit = std::make_unique<CReinforcementUnit>();
        unit->m_iLocationId = 7;
        unit->m_iPlayer = 1;
        unit->m_strUnitType = L"Tank";
        unit->m_iArrivalTurn = 9;
        world.AddReinforcementUnit(std::move(unit));
        // Player 2 is the play-by-email player. With such a player in the game the save keeps
        // accepted orders, and this is the one update the reload test counts.
        world.AcceptPlayerUpdate(game.MakeUpdate(2, world.GetCurrentTurn()));
        CEndGameState end;
        end.m_iEndKind = CEndGameState::enumEndTurn;
        end.m_iEndTurn = 4;
        end.m_Winners.AddTail(1);
        world.SetGameOver(end);
    }

    // Writing leaves the position at the end; it goes back to 0 so that the result can be handed
    // straight to Deserialize.
    static CByteStream Saved(const CWorldDescServer& world) {
        CByteStream stream;
        world.Serialize(stream);
        stream.SetPosition(0);
        return stream;
    }

    // No grids or proxies are created here, unlike in ServerGame, so what a test finds after
    // Deserialize came from the bytes. Release is the deleter.
    ServerPtr FreshServer() {
        return ServerPtr(new CWorldDescServer(&game.m_Settings, &game.m_Host, &game.m_Clock), &CWorldDescServer::Release);
    }

    // Takes the whole buffer whatever the position is, so a stream that was already read still
    // compares in full.
    static std::vector<uint8_t> Bytes(const CByteStream& stream) {
        return {stream.GetData(), stream.GetData() + stream.GetLength()};
    }

    // The server's own records are all still empty.
    static void ExpectNothingAdded(const CWorldDescServer& world) {
        EXPECT_TRUE(world.GetPlayerProxies().empty());
        EXPECT_EQ(world.GetAcceptedCount(), 0);
        EXPECT_EQ(world.FindLastUpdate(1), nullptr);
        EXPECT_TRUE(world.GetInteractions().empty());
        EXPECT_TRUE(world.GetReinforcementUnits().empty());
        // Player 2 with Radar is a pair that Play() adds, so a reader that stored it before
        // noticing the bad section would be caught here.
        EXPECT_FALSE(world.HasPlayerTech(2, L"Radar"));
        EXPECT_FALSE(world.IsGameOver());
    }

    ServerGame game;
    SaveFactory factory;
};

// The field checks and the byte comparison complete each other: equal bytes alone would not reveal
// a value that both saving and loading leave out.
TEST_F(ServerSave, PlayedGameReloadsEqualAndSavesTheSameBytes) {
    Play();
    const CByteStream first = Saved(game.World());
    ServerPtr loaded = FreshServer();
    CByteStream in = first;
    ASSERT_TRUE(loaded->Deserialize(in));
    // Bytes left over would mean that the reader and the writer disagree about the layout, even if
    // the values looked right.
    EXPECT_EQ(in.GetRemaining(), 0);

    EXPECT_EQ(loaded->GetPlayerProxies().size(), 3u);
    for (int player = 1; player <= 3; ++player) {
        ASSERT_NE(loaded->GetPlayerProxy(player), nullptr);
        EXPECT_EQ(loaded->GetPlayerProxy(player)->GetOwnPlayer(), player);
    }
    EXPECT_NE(loaded->FindLastUpdate(1), nullptr);
    EXPECT_EQ(loaded->GetAcceptedCount(), 1);
    EXPECT_EQ(loaded->GetInteractions().size(), game.World().GetInteractions().size());
    EXPECT_TRUE(loaded->HasPlayerTech(2, L"Radar"));
    ASSERT_EQ(loaded->GetReinforcementUnits().size(), 1u);
    EXPECT_EQ(loaded->GetReinforcementUnits()[0]->m_strUnitType, L"Tank");
    EXPECT_EQ(loaded->GetReinforcementUnits()[0]->m_iArrivalTurn, 9);
    EXPECT_EQ(loaded->GetTerritory().m_iTurn, game.World().GetTerritory().m_iTurn);
    EXPECT_EQ(loaded->GetTerritory().m_Owner.GetWidth(), game.World().GetTerritory().m_Owner.GetWidth());
    EXPECT_TRUE(loaded->IsGameOver());
    EXPECT_EQ(loaded->GetEndGameState().m_iEndTurn, 4);

    const std::vector<uint8_t> again = Bytes(Saved(*loaded));
    const std::vector<uint8_t> once = Bytes(first);
    // The sizes must agree first, because mismatch walks the second range for the full length of
    // the first. If byte 12 differed, the check below would report 12 against the size.
    ASSERT_EQ(again.size(), once.size());
    const auto [a, b] = std::mismatch(again.begin(), again.end(), once.begin());
    EXPECT_EQ(a - again.begin(), static_cast<long>(again.size())) << "the saves differ from this byte on";
}

class ServerSaveWithoutMail : public ServerSave {
protected:
    // Neither kind is play-by-email, which is the one difference that matters to the test below.
    ServerSaveWithoutMail() : ServerSave({enumLocalPlayer, enumRemotePlayer}) {}
};

TEST_F(ServerSaveWithoutMail, AcceptedOrdersAreNotSaved) {
    game.World().AcceptPlayerUpdate(game.MakeUpdate(2, game.World().GetCurrentTurn()));
    // Shows that the order really was accepted, so the 0 after loading comes from the save and not
    // from a refused update.
    ASSERT_EQ(game.World().GetAcceptedCount(), 1);
    ServerPtr loaded = FreshServer();
    CByteStream in = Saved(game.World());
    ASSERT_TRUE(loaded->Deserialize(in));
    EXPECT_EQ(loaded->GetAcceptedCount(), 0);
    EXPECT_EQ(loaded->GetPlayerProxies().size(), 2u);
}

// A section of an older version, put together as that version wrote it.
CByteStream OldSection(CWorldDescServer& world, int version, bool withOldAgreement) {
    CByteStream s;
    s.WriteTag("Xh");
    s.WriteInt32(version);
    // The qualified call writes the base world alone; a plain call would run the server's own
    // Serialize and add a current section.
    world.CWorldDesc::Serialize(s);
    s.WriteBool(false);
    // The version tests decide which parts appear. Version 3, for example, has last updates, two
    // maps and the old agreement list, but no end-of-game state, accepted updates or
    // reinforcements.
    if (version > 3) CEndGameState().Serialize(s);
    s.WriteInt32(world.GetPlayerCount());
    for (int player = 1; player <= world.GetPlayerCount(); ++player) world.GetPlayerProxy(player)->Serialize(s);
    if (version > 1) s.WriteInt32(0);  // last updates
    if (version > 4) s.WriteInt32(0);  // accepted updates
    if (version > 2) {
        // Two maps, stamped with turns 5 and 6. The second is the one the test expects to find as
        // the previous territory.
        for (int map = 0; map < 2; ++map) {
            s.WriteInt32(5 + map);
            CByteMap owner, strength;
            owner.Create(4, 3);
            owner.Fill(2);
            strength.Create(4, 3);
            strength.Fill(60);
            owner.SerializeRle2(s);
            strength.SerializeRle2(s);
        }
    }
    if (version <= 6) {
        // Up to version 6 the count is written even when it is 0, so a reader that skipped it
        // would misplace everything after it.
        s.WriteInt32(withOldAgreement ? 1 : 0);
        if (withOldAgreement) {
            CTradeAgreement agreement;
            agreement.m_nPartyA = 1;
            agreement.m_nPartyB = 2;
            agreement.Write(s);
        }
    }
    CPlayerInteractionList interactions;
    auto war = CreatePlayerInteraction(200);
    war->m_nTurn = 2;
    interactions.push_back(std::move(war));
    WritePlayerInteractions(s, interactions);
    // One entry: player 2 knows Radar.
    s.WriteInt32(1);
    s.WriteInt32(2);
    s.WriteAnsiString(L"Radar");
    if (version > 5) {
        s.WriteInt32(1);
        CReinforcementUnit unit;
        unit.m_iArrivalTurn = 6;
        unit.Write(s);
    }
    s.SetPosition(0);
    return s;
}

TEST_F(ServerSave, OlderVersionsRead) {
    struct Case {
        int version;
        bool oldAgreement;
        int territoryTurn;  // -1: no maps in this version
        size_t reinforcements;
    };
    // Each case sits at a change of layout: 1 has neither maps nor reinforcements, 3 has maps, 6
    // adds a reinforcement and still has the old list, and 7 no longer has that list.
    for (const Case c : {Case{1, false, -1, 0}, Case{3, true, 6, 0}, Case{6, true, 6, 1}, Case{7, false, 6, 1}}) {
        SCOPED_TRACE(c.version);
        CByteStream in = OldSection(game.World(), c.version, c.oldAgreement);
        ServerPtr loaded = FreshServer();
        ASSERT_TRUE(loaded->Deserialize(in));
        EXPECT_EQ(in.GetRemaining(), 0);
        EXPECT_EQ(loaded->GetPlayerProxies().size(), 3u);
        EXPECT_EQ(loaded->GetPreviousTerritory().m_iTurn, c.territoryTurn);
        // Stays 1 with or without the old agreement: its bytes are read past and do not become an
        // interaction.
        EXPECT_EQ(loaded->GetInteractions().size(), 1u);
        EXPECT_TRUE(loaded->HasPlayerTech(2, L"Radar"));
        EXPECT_EQ(loaded->GetReinforcementUnits().size(), c.reinforcements);
    }
}

// A proxy that never got a replay list saves a lone 0 in its place; the
// factory here reads only a list's own form, so the proxy must take the 0 itself.
TEST_F(ServerSave, ProxyWithoutReplayListReadsBackTheSame) {
    CWorldDescPlayerProxy fresh(game.World(), 2, false);
    CByteStream first;
    fresh.Serialize(first);
    first.SetPosition(0);
    CWorldDescPlayerProxy loaded(game.World(), 2, false);
    ASSERT_TRUE(loaded.Deserialize(first));
    EXPECT_EQ(first.GetRemaining(), 0);
    EXPECT_EQ(loaded.GetOwnPlayer(), 2);
    CByteStream again;
    loaded.Serialize(again);
    // The 0 has to survive as "no list"; a proxy that made an empty list on reading would write a
    // different form here.
    EXPECT_EQ(Bytes(again), Bytes(first));
}

TEST_F(ServerSave, BadSectionsFailWithoutAddingAnything) {
    Play();
    const std::vector<uint8_t> good = Bytes(Saved(game.World()));
    // Finds where the base world ends by writing the same tag, version and base again and taking
    // the length. The world must not change after good was saved, or the offsets below would be
    // wrong.
    const int baseEnd = [&] {
        CByteStream s;
        s.WriteTag("Xh");
        s.WriteInt32(7);
        game.World().CWorldDesc::Serialize(s);
        return s.GetLength();
    }();
    auto patched = [&](int at, int32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The player count follows the game-over byte and the end-of-game state.
    CByteStream end;
    game.World().GetEndGameState().Serialize(end);
    // The version follows the three bytes of "Xh" and its closing 0, hence offset 3. A player
    // count of 4 is one more than this game's three.
    std::vector<Case> cases = {
        {"version 8", patched(3, 8)},
        {"version 0", patched(3, 0)},
        {"more players than the game has", patched(baseEnd + 1 + end.GetLength(), 4)},
    };
    // Every cut after the base world.
    for (size_t length = static_cast<size_t>(baseEnd); length < good.size(); length += 97)
        cases.push_back({"cut", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length))});

    // The cuts run from the bare base world in steps of 97 bytes and stay shorter than the full
    // save, so each one lacks something.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CByteStream in;
        in.WriteRaw(c.bytes.data(), static_cast<int>(c.bytes.size()));
        in.SetPosition(0);
        ServerPtr loaded = FreshServer();
        EXPECT_FALSE(loaded->Deserialize(in));
        // The overrun mark is required for a bad version or count too, not just for bytes that run
        // out.
        EXPECT_TRUE(in.HasOverrun());
        ExpectNothingAdded(*loaded);
    }
}

}  // namespace
}  // namespace qel::servertest
