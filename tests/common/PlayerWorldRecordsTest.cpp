// A player's world with the program's records: the national summary and the
// technologies it is given survive its save, and what only the server keeps
// (computer players, their attack records) is neither written nor read.
#include <gtest/gtest.h>

#include "app/PlayerWorldRecords.h"
#include "common/CommonStateTestKit.h"
#include "core/ByteStream.h"
#include "server/NationalSummary.h"
#include "world/WorldDescPlayer.h"

namespace {

class PlayerWorldRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { records.Install(); }
    void TearDown() override { records.Uninstall(); }
    CPlayerWorldRecords records;
};

TEST_F(PlayerWorldRecordsTest, APlayersWorldKeepsItsSummaryAndTechnologiesThroughItsSave) {
    qel::test::CommonStateKit kit;
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI}, 400), 5));
    kit.state.StopAIThread();
    CWorldDescPlayer* world = kit.state.GetPlayerWorld(1);
    ASSERT_NE(world, nullptr);
    qel::test::DeliverLastUpdate(*kit.state.GetServerWorld(), *world);
    ASSERT_NE(world->GetKnownTechnologies(), nullptr);
    // The update's summary is kept: at least his own row.
    const auto* summary = dynamic_cast<const CNationalSummary*>(world->GetNationalSummary());
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(summary->Find(1), nullptr);

    CByteStream saved;
    world->Serialize(saved);
    saved.SetPosition(0);
    CWorldDescPlayer loaded(kit.state.GetWorldBuildDesc(), 1, false);
    ASSERT_TRUE(loaded.Deserialize(saved));
    const auto* kept = dynamic_cast<const CNationalSummary*>(loaded.GetNationalSummary());
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->Find(1), nullptr);
    EXPECT_EQ(kept->Find(1)->m_strName, summary->Find(1)->m_strName);
    EXPECT_EQ(kept->Find(1)->m_iProductionTotal, summary->Find(1)->m_iProductionTotal);
    EXPECT_NE(loaded.GetKnownTechnologies(), nullptr);
}

TEST_F(PlayerWorldRecordsTest, RecordsOnlyTheServerKeepsAreRefused) {
    CByteStream bytes;
    bytes.WriteTag("Z1");
    bytes.WriteInt32(7);
    bytes.SetPosition(0);
    EXPECT_EQ(records.ReadAIAttackRecord(bytes), nullptr);
    EXPECT_EQ(records.FindComputerPlayer(2), nullptr);
    EXPECT_FALSE(records.ReadComputerPlayer(bytes, 2));
}

}  // namespace
