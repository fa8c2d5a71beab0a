/*
 * Fills a game header from world settings and checks which setting ends up in which header field.
 * The map kind decides whether the title counts as a map name or a scenario name, and the player
 * list supplies both the joined names and the play-by-mail flag.
 */
#include <gtest/gtest.h>

#include <memory>

#include "FakeWorldServices.h"
#include "world/GameHeaderSettings.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

std::unique_ptr<CPlayer> PlayerNamed(const wchar_t* name, int kind) {
    auto player = std::make_unique<CPlayer>();
    player->m_strName = name;
    player->m_iKind = kind;
    return player;
}

TEST(GameHeaderSettings, SavedGameHeaderTakesTheSettings) {
    qel::test::FakeWorldServices services;
    CWorldBuildDesc settings;
    settings.m_iMapKind = 2;
    settings.m_strMapTitle = L"Europe";
    settings.m_strUnitsetFileName = L"Modern.Jones.2.unitset";
    settings.SetWorldSize(1200, 800);
    settings.m_bWrapX = true;
    settings.AddPlayer(PlayerNamed(L"Ann", enumLocalPlayer));
    settings.AddPlayer(PlayerNamed(L"Bob", enumPBEMPlayer));
    // The count is set by hand here, next to the two players added.
    settings.m_iPlayerCount = 2;

    CHeaderInformationForGame header;
    FillGameHeaderFromSettings(header, settings);
    EXPECT_EQ(header.m_iPlayers, 2);
    EXPECT_EQ(header.m_iSecondPlayerCount, 2);
    EXPECT_EQ(header.m_strMapName, L"");
    EXPECT_EQ(header.m_strScenarioName, L"Europe");
    EXPECT_EQ(header.m_strUnitsetFileName, L"Modern.Jones.2.unitset");
    EXPECT_EQ(header.m_iWidth, settings.m_iCellsX);
    EXPECT_EQ(header.m_iHeight, settings.m_iCellsY);
    EXPECT_TRUE(header.m_bWrapLeftRight);
    EXPECT_FALSE(header.m_bWrapTopBottom);
    EXPECT_EQ(header.m_strPlayerNames, L"Ann, Bob");
    // One such player is enough, though Ann is local.
    EXPECT_TRUE(header.m_bPBEM);

    // Kind 2 gave the title to the scenario name above; kind 1 gives it to the map name, and kind
    // 0 leaves the map name empty.
    settings.m_iMapKind = 1;
    EXPECT_EQ(GetMapTitleIfMap(settings), L"Europe");
    EXPECT_EQ(GetMapTitleIfScenario(settings), L"");
    settings.m_iMapKind = 0;
    EXPECT_EQ(GetMapTitleIfMap(settings), L"");
}

}  // namespace
