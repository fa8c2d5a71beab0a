// The game in progress beyond new games and saves: the first-display flag
// and the proxies' update turn after a load, the display records of play-by-email events that
// the local world keeps and saves, and a server world handed over by the host.
#include <gtest/gtest.h>


#include "CommonStateTestKit.h"
#include "ai/AIPlayerManager.h"
#include "app/GameMessageServices.h"
#include "app/MessageCommonState.h"
#include "core/ByteStream.h"
#include "net/PBEMGameEvent.h"
#include "server/WorldDescServer.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"

using namespace qel::test;

namespace {

TEST(GameStateStartTest, NewGamesWorldsWaitForTheirFirstDisplay) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    // Two players but one world: the list holds a world for the person at this machine and none
    // for the computer player.
    ASSERT_EQ(kit.state.GetPlayerWorlds().size(), 1u);
    EXPECT_TRUE(kit.state.GetPlayerWorlds()[0]->m_bFirstDisplay);
}

TEST(GameStateStartTest, PlayByEmailDisplayRecordsAreKeptMarkedAndSaved) {
    CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    CMessageCommonState common(kit.state);
    CPBEMGameEvent event;
    event.m_iEventId = 17;
    event.m_strEventType = "Mail";
    event.m_iStatus = CPBEMGameEvent::kRead;
    // The record is added as read and then marked executed, so each status is seen once before the
    // save.
    common.AddPBEMEventResult(event);
    CWorldDescPlayer* world = kit.state.GetLocalPlayerWorld();
    ASSERT_EQ(world->GetPbemResults().size(), 1u);
    auto* record = dynamic_cast<CWorldPBEMEventResult*>(world->GetPbemResults()[0].get());
    ASSERT_NE(record, nullptr);
    // The event points at the very record in the world's list, not at a copy. The checks on
    // `record` after the marking rely on that, as they read it without looking it up again.
    EXPECT_EQ(event.m_pDisplayRecord, static_cast<CPBEMGameEventResult*>(record));
    EXPECT_EQ(record->m_iEventId, 17);
    EXPECT_EQ(record->m_strEventType, CString(L"Mail"));
    EXPECT_EQ(record->m_iStatus, CPBEMGameEvent::kRead);
    common.MarkPBEMEventResultExecuted(event);
    EXPECT_EQ(record->m_iStatus, CPBEMGameEvent::kExecuted);

    // The proxies' last update turn is set by the first turn's update.
    EXPECT_NE(kit.state.GetServerWorld()->GetPlayerProxy(1)->m_iSecondInt, 0);
    // Saved only after the marking, so the loaded record has to show kExecuted; kRead would mean
    // the change never reached the file.
    ASSERT_TRUE(kit.state.SaveGame(L"Records.game", false));
    // Cleared on the old world after the save: a true flag after the load then can't be a leftover
    // of the new game.
    world->m_bFirstDisplay = false;
    ASSERT_TRUE(kit.state.LoadGame(L"Records.game", false, nullptr));
    // World and record are both looked up again, since pointers taken before the load may not
    // outlive it.
    world = kit.state.GetLocalPlayerWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_TRUE(world->m_bFirstDisplay);
    // Non-zero before the save and 0 now: the load starts the proxy's update turn over instead of
    // carrying it on.
    EXPECT_EQ(kit.state.GetServerWorld()->GetPlayerProxy(1)->m_iSecondInt, 0);
    ASSERT_EQ(world->GetPbemResults().size(), 1u);
    record = dynamic_cast<CWorldPBEMEventResult*>(world->GetPbemResults()[0].get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_iEventId, 17);
    EXPECT_EQ(record->m_strEventType, CString(L"Mail"));
    EXPECT_EQ(record->m_iStatus, CPBEMGameEvent::kExecuted);
}

TEST(GameStateStartTest, DamagedDisplayRecordsDoNotRead) {
    CPBEMGameEventResult good;
    good.m_iEventId = 5;
    CByteStream whole;
    good.Write(whole);
    // The cuts leave an empty stream, the first byte alone, six bytes, and all but the last byte.
    // Each must give null, not a half-filled record.
    for (int cut : {0, 1, 6, whole.GetLength() - 1}) {
        CByteStream stream;
        stream.WriteRaw(whole.GetData(), cut);
        stream.SetPosition(0);
        EXPECT_EQ(CWorldPBEMEventResult::ReadFrom(stream), nullptr) << cut;
    }
    CByteStream wrongVersion;
    // Only the first byte differs from the good record, so the refusal can come from nothing else.
    wrongVersion.WriteByte(9);
    wrongVersion.WriteRaw(whole.GetData() + 1, whole.GetLength() - 1);
    wrongVersion.SetPosition(0);
    EXPECT_EQ(CWorldPBEMEventResult::ReadFrom(wrongVersion), nullptr);
    // Writing left the position at the end, hence the rewind. Reading the untouched bytes shows
    // that the nulls above come from the damage.
    whole.SetPosition(0);
    auto read = CWorldPBEMEventResult::ReadFrom(whole);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_iEventId, 5);
}

// The host's world as it travels: its record written and read back.
std::unique_ptr<CMessageRecord> Travelled(const CWorldDesc& world) {
    CByteStream wire;
    CServerWorldRecord::FromWorld(world)->Write(wire);
    // Without the rewind the read would start behind the last byte written.
    wire.SetPosition(0);
    return ReadMessageRecord(EMessageRecord::ServerWorld, wire);
}

TEST(GameStateHandOverTest, TheNewHostTakesAndStartsTheSentServerWorld) {
    // Done before Travelled, which has the record read back by its kind.
    RegisterMessageRecords();
    std::unique_ptr<CMessageRecord> sent;
    size_t objects = 0;
    {
        // The host lives only in this block. The record and the object count outlive it, so the
        // client works from the sent data with no host world left to lean on.
        CommonStateKit host;
        ASSERT_TRUE(host.NewGame(host.Settings({enumLocalPlayer, enumNoviceAI})));
        objects = host.state.GetServerWorld()->GetAllObjects().size();
        sent = Travelled(*host.state.GetServerWorld());
        ASSERT_NE(sent, nullptr);
    }
    CommonStateKit client;
    client.state.OpenClientWorld(client.Settings({enumLocalPlayer, enumNoviceAI}));
    ASSERT_EQ(client.state.GetServerWorld(), nullptr);
    CMessageCommonState common(client.state);
    // Duplicated before the hand-over, because the first call takes ownership of `sent` and the
    // refusal below needs a second valid world.
    std::unique_ptr<CMessageRecord> copy = sent->Duplicate();

    common.TakeServerWorld(std::move(sent));
    CWorldDescServer* server = client.state.GetServerWorld();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->GetAllObjects().size(), objects);
    EXPECT_TRUE(server->IsThreadRunning());
    EXPECT_TRUE(server->m_bReady);
    // Player 2 is the computer player in the settings; taking the world also sets up and starts
    // the computer players here.
    EXPECT_NE(client.state.GetAIPlayer(2), nullptr);
    EXPECT_TRUE(client.state.GetAIPlayerManager().IsRunning());

    // A second world is refused while one is held.
    common.TakeServerWorld(std::move(copy));
    // The same pointer as before: the held world was neither replaced nor rebuilt.
    EXPECT_EQ(client.state.GetServerWorld(), server);

    // Damaged bytes leave no server world.
    client.state.ReleaseServer();
    // The release comes first, or the record would be refused because a world is held, whatever
    // its bytes.
    auto damaged = std::make_unique<CServerWorldRecord>();
    damaged->m_strWorld = std::string(40, '\x7f');
    common.TakeServerWorld(std::move(damaged));
    EXPECT_EQ(client.state.GetServerWorld(), nullptr);
}

}  // namespace
