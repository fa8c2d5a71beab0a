/*
 * Checks the record of played games: ranks computed from results, updates to a game's entry, and
 * saving and loading. A history holds users and each user holds results, both created on first
 * lookup. Loading accepts the binary form and the older tag text; saving produces the binary form.
 * A file that is neither, or whose counts do not fit its length, is moved aside under another
 * name, so that the next save cannot destroy it.
 */
#include <gtest/gtest.h>

#include <climits>

#include "HeaderTestSupport.h"
#include "core/AppEnvironment.h"
#include "core/ByteStream.h"
#include "core/GameHistory.h"
#include "platform/File.h"
#include "platform/Paths.h"

using qel::test::ReadAll;
using qel::test::WriteAll;

namespace {

// Gives each file test a user folder for the history file, the error log and the backups. The rank
// and record tests need no files and use plain TEST.
class GameHistoryTest : public qel::test::UserFolderTest {};

struct GameCase {
    int turn;
    int h;
    int ai;
    int r;
};

// Builds a user from table rows. Each row needs its own id, because FindOrAddResult returns the
// existing entry for a known id and 200 equal games would shrink to one.
CGameHistory_User UserWith(const std::vector<GameCase>& games) {
    CGameHistory_User user;
    int id = 0;
    for (const GameCase& g : games) {
        CGameHistory_GameResult* result = user.FindOrAddResult(FormatString(L"g%d", id++));
        result->m_iTurn = g.turn;
        result->m_iH = g.h;
        result->m_iAI = g.ai;
        result->m_iR = g.r;
    }
    return user;
}

TEST(GameHistoryRank, ScoresGivePrivateToGeneral) {
    struct Case {
        const char* what;
        std::vector<GameCase> games;
        int rank;
    };
    // A game of 40 turns with one human counts 1 whether lost or unfinished, so the limits can be
    // reached with whole games: 8, 25 and 50 of them just reach the next rank. A win adds to that:
    // 1 + sqrt(4.5) is about 3.1, still below 8. Games of 9 turns add nothing. The damaged rows
    // guard the arithmetic against zero, negative and overflowing counts.
    const std::vector<Case> cases = {
        {"no games", {}, 1},
        {"one won game, 2 humans and 3 computers: 1 + sqrt(4.5)", {{40, 2, 3, 1}}, 1},
        {"score exactly 8", std::vector<GameCase>(8, {40, 1, 0, -1}), 2},
        {"just below 8", std::vector<GameCase>(7, {40, 1, 0, -1}), 1},
        {"200 unwon games of 40 turns", std::vector<GameCase>(200, {40, 1, 0, 0}), 5},
        {"short games count nothing, even won", std::vector<GameCase>(500, {9, 2, 9, 1}), 1},
        {"25 is Captain", std::vector<GameCase>(25, {40, 1, 0, 0}), 3},
        {"50 is Colonel", std::vector<GameCase>(50, {40, 1, 0, 0}), 4},
        {"no humans in a damaged record", std::vector<GameCase>(3, {40, 0, 0, 1}), 1},
        {"lowest human count in a damaged record", {{40, INT_MIN, 0, 1}}, 1},
        {"highest counts in a damaged record", {{INT_MAX, INT_MAX, INT_MAX, 1}}, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(UserWith(c.games).GetRank(), c.rank) << c.what;

    const std::pair<int, const wchar_t*> names[] = {{1, L"Private"}, {2, L"Lieutenant"}, {3, L"Captain"},
                                                     {4, L"Colonel"}, {5, L"General"},    {0, L"Undefined"},
                                                     {6, L"Undefined"}};
    for (const auto& [rank, name] : names) EXPECT_EQ(GetRankName(rank), name);
    EXPECT_EQ(GetRankImageIndex(1), 0);
    EXPECT_EQ(GetRankImageIndex(5), 4);
    // The index is the rank minus one, and a rank outside 1 to 5 falls back to the first image.
    EXPECT_EQ(GetRankImageIndex(9), 0);
}

TEST(GameHistoryRecords, FindOrAddAndTheCallersUpdates) {
    CGameHistory history;
    CGameHistory_User* ann = history.FindOrAddUser(L"Ann");
    EXPECT_EQ(history.FindOrAddUser(L"Ann"), ann);
    // Names are compared with their case. Adding this second user must not move the first, because
    // the pointer ann is used again below.
    EXPECT_NE(history.FindOrAddUser(L"ann"), ann);
    EXPECT_EQ(history.m_users.size(), 2u);

    CGameHistory_GameResult* game = ann->FindOrAddResult(L"id-1");
    EXPECT_EQ(ann->FindOrAddResult(L"id-1"), game);
    EXPECT_EQ(game->m_iTurn, 0);
    EXPECT_EQ(game->m_strDate, L"");
    // The turn only rises while the time adds up: turns 5 and 3 leave 5, and 60 + 30 seconds leave
    // 90.
    game->RecordProgress(5, 60);
    game->RecordProgress(3, 30);
    EXPECT_EQ(game->m_iTurn, 5);
    EXPECT_EQ(game->m_iTime, 90);
    // A damaged record near the top of the range stops there.
    const std::pair<int, int> timeCases[] = {{INT_MAX - 10, INT_MAX}, {INT_MAX, INT_MAX}, {-5, 25}};
    for (const auto& [stored, expected] : timeCases) {
        CGameHistory_GameResult result;
        result.m_iTime = stored;
        result.RecordProgress(1, 30);
        EXPECT_EQ(result.m_iTime, expected) << stored;
    }
    game->RecordWinner(false);
    game->RecordWinner(true);
    // The first recorded outcome stands, so a later win does not turn the loss into 1.
    EXPECT_EQ(game->m_iR, -1);
}

TEST_F(GameHistoryTest, SavesAndLoadsTheBinaryForm) {
    CGameHistory history;
    CGameHistory_User* ann = FindOrAddUser(history, L"\u0416Ann");
    CGameHistory_GameResult* game = ann->FindOrAddResult(L"uid");
    game->m_strDate = L"15:30, Jan 05, 2009";
    game->m_iTurn = 40;
    game->m_iTime = 3600;
    game->m_iH = 2;
    game->m_iAI = 3;
    game->m_iR = 1;
    FindOrAddUser(history, L"Bob");
    ASSERT_TRUE(SaveGameHistory(history));

    std::string bytes = ReadAll(GetGameHistoryPath());
    // The form starts with the byte 1 and the user count as a little-endian int32, here 2. The
    // last two bytes already belong to the first user.
    EXPECT_EQ(qel::test::Hex(bytes.substr(0, 7)), "01 02 00 00 00 01 00");
    CGameHistory back;
    LoadGameHistory(back);
    EXPECT_FALSE(back.m_bUnreadable);
    ASSERT_EQ(back.m_users.size(), 2u);
    EXPECT_EQ(back.m_users[0]->m_strName, L"\u0416Ann");
    ASSERT_EQ(back.m_users[0]->m_results.size(), 1u);
    const CGameHistory_GameResult& r = *back.m_users[0]->m_results[0];
    EXPECT_EQ(r.m_strId, L"uid");
    EXPECT_EQ(r.m_strDate, L"15:30, Jan 05, 2009");
    EXPECT_EQ(r.m_iTurn, 40);
    EXPECT_EQ(r.m_iTime, 3600);
    EXPECT_EQ(r.m_iH, 2);
    EXPECT_EQ(r.m_iAI, 3);
    EXPECT_EQ(r.m_iR, 1);
    EXPECT_TRUE(back.m_users[1]->m_results.empty());
    // Writing the loaded history again gives the same length, so no field was lost or added on the
    // way.
    EXPECT_EQ(back.WriteBinary().GetLength(), static_cast<int>(bytes.size()));
}

TEST_F(GameHistoryTest, TagTextIsReadAndRewrittenAsBinary) {
    WriteAll(GetGameHistoryPath(),
             "<U><Name>Ann</Name><G><id>a</id><date>d</date><turn>40</turn><time>100</time><h>2</h><ai>3</ai>"
             "<r>1</r></G><G><id>b</id></G></U><X></X><U><Name>Bob</Name></U>");
    CGameHistory history;
    LoadGameHistory(history);
    ASSERT_FALSE(history.m_bUnreadable);
    ASSERT_EQ(history.m_users.size(), 2u);
    ASSERT_EQ(history.m_users[0]->m_results.size(), 2u);
    EXPECT_EQ(history.m_users[0]->m_results[0]->m_iAI, 3);
    // Fields missing from a game element keep their defaults; unknown elements such as X are
    // passed over.
    EXPECT_EQ(history.m_users[0]->m_results[1]->m_iTurn, 0);
    EXPECT_EQ(history.m_users[1]->m_strName, L"Bob");
    ASSERT_TRUE(SaveGameHistory(history));
    EXPECT_EQ(ReadAll(GetGameHistoryPath())[0], '\x01');
}

TEST_F(GameHistoryTest, MissingFileIsEmptyAndSaves) {
    CGameHistory history;
    LoadGameHistory(history);
    EXPECT_TRUE(history.m_users.empty());
    EXPECT_FALSE(history.m_bUnreadable);
    FindOrAddUser(history, L"Ann");
    EXPECT_TRUE(SaveGameHistory(history));
}

// A damaged file is kept under a dated name and a fresh history starts, so
// later games are saved again.
TEST_F(GameHistoryTest, DamagedFilesAreMovedAsideAndHistoryStartsAfresh) {
    CGameHistory good;
    FindOrAddUser(good, L"Ann")->FindOrAddResult(L"x")->m_iTurn = 12;
    // A valid file with one user and one result is the starting point, so each damaged copy
    // differs in one place and tests one check.
    CByteStream written = good.WriteBinary();
    std::string full(reinterpret_cast<const char*>(written.GetData()), static_cast<size_t>(written.GetLength()));
    std::string hugeCount = full;
    // Byte 0 is the form and bytes 1 to 4 are the user count. Setting the lowest to FF and the
    // highest to 7F claims 2130706687 users, which must be refused before memory is reserved for
    // them.
    hugeCount[1] = '\xFF';
    hugeCount[4] = '\x7F';
    std::string hugeResults = full;
    hugeResults[1 + 4 + 2 + 8] = '\xFF';
    // Tag text opens with '<', byte 60, so byte 61 tests the value just beside it.
    const std::pair<const char*, std::string> damaged[] = {
        {"first byte 61", std::string("=garbage")},
        {"first byte 127", std::string("\x7F")},
        {"cut short", full.substr(0, full.size() - 3)},
        {"user count past the bytes", hugeCount},
        {"result count past the bytes", hugeResults},
        {"negative user count", std::string("\x01\xFF\xFF\xFF\xFF", 5)},
    };
    const CString path = GetGameHistoryPath();
    const CString folder = qel::GetUserDataFolder();
    for (const auto& [what, bytes] : damaged) {
        WriteAll(path, bytes);
        CGameHistory history;
        LoadGameHistory(history);
        // The file was moved away successfully, so the history is not marked unreadable and may be
        // saved.
        EXPECT_FALSE(history.m_bUnreadable) << what;
        EXPECT_TRUE(history.m_users.empty()) << what;
        const std::vector<CString> kept = qel::ListFolder(folder, L"GameHistory.data.damaged-*");
        ASSERT_EQ(kept.size(), 1u) << what;
        EXPECT_EQ(ReadAll(qel::JoinPath(folder, kept[0])), bytes) << what;
        EXPECT_NE(ReadAll(GetErrorLogPath()).find("GameHistory.data.damaged-"), std::string::npos) << what;
        // The log and, at the end of the round, the backup are deleted. Otherwise the next round
        // would find an old log entry and two backups.
        qel::DeleteFile(GetErrorLogPath());
        FindOrAddUser(history, L"New");
        EXPECT_TRUE(SaveGameHistory(history)) << what;
        CGameHistory again;
        LoadGameHistory(again);
        ASSERT_EQ(again.m_users.size(), 1u) << what;
        EXPECT_EQ(again.m_users[0]->m_strName, CString(L"New"));
        qel::DeleteFile(qel::JoinPath(folder, kept[0]));
    }

    // A second damaged file in the same second does not replace the first backup.
    const int64_t now = 1700000000;
    EXPECT_NE(GetDamagedGameHistoryPath(path, now, 0), GetDamagedGameHistoryPath(path, now, 1));
    // The time lies in November 2023 in every zone, so the name goes on with "20" wherever the
    // test runs.
    EXPECT_EQ(GetDamagedGameHistoryPath(path, now, 0).Find(path + L".damaged-20"), 0);
}

TEST_F(GameHistoryTest, TagTextWithoutUsersIsAnEmptyHistory) {
    // The opening '<' makes this tag text. Having no users is not damage, so no backup is made.
    WriteAll(GetGameHistoryPath(), "<Nothing/>");
    CGameHistory history;
    LoadGameHistory(history);
    EXPECT_FALSE(history.m_bUnreadable);
    EXPECT_TRUE(history.m_users.empty());
    EXPECT_TRUE(qel::ListFolder(qel::GetUserDataFolder(), L"GameHistory.data.damaged-*").empty());
}

}  // namespace
