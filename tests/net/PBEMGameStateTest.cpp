/*
 * Builds tracker records and game stores field by field, lets the game code read, change and save
 * them, then checks both the objects and the files left on disk. Each test points the user data
 * folder at its fixture's own temporary directory. OldRecord supplies one record; TrackerFile puts
 * a four-byte prefix before it for a single tracker, while Store puts a header and a count before
 * several. The migration tests feed such a store to MigratePBEMDataStore and look at the trackers
 * it leaves. Two tests fork, because they need a second process working on the same files.
 */
#include "net/PBEMGameState.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/AppEnvironment.h"
#include "core/ByteStream.h"
#include "net/PBEMDataStore.h"
#include "net/PBEMTestSupport.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

using qel::test::ReadAll;
using qel::test::WriteAll;

namespace {

// A tracker record of an older version, written field by field as that version had it.
std::string OldRecord(int16_t version) {
    // The fields are written without names or tags, so their order and width are the format
    // itself: moving one line makes the later fields be read from the wrong place. Versions up to
    // 2 use narrow strings throughout and have no date; from 3 on, only the encryption text and a
    // player's last text stay narrow.
    CByteStream s;
    s.WriteInt16(version);
    if (version <= 2) {
        s.WriteStringA("Alpha-P02");
        s.WriteStringA("secret");
        s.WriteInt32(5);
        s.WriteStringA("Red.bmp");
        s.WriteStringA("enc");
    } else if (version <= 6) {
        s.WriteUnicodeString(L"20240102");
        if (version == 6) s.WriteUnicodeString(L"skipped");
        s.WriteUnicodeString(L"Alpha-P02");
        s.WriteUnicodeString(L"secret");
        s.WriteInt32(5);
        s.WriteUnicodeString(L"Red.bmp");
        s.WriteStringA("enc");
        // Version 3 ends before this point, which is why its event id must load as 0. Version 4
        // has a number to skip before the id 41, and versions 5 and 6 have a flag byte there
        // instead.
        if (version == 4) {
            s.WriteInt32(999);  // skipped
            s.WriteInt32(41);
        } else if (version >= 5) {
            s.WriteByte(1);
            s.WriteInt32(41);
        }
    } else {
        s.WriteUnicodeString(L"20240102");
        s.WriteUnicodeString(L"");
        s.WriteUnicodeString(L"Alpha-P02");
        s.WriteUnicodeString(L"secret");
        s.WriteInt32(5);
        s.WriteUnicodeString(L"Red.bmp");
        s.WriteStringA("enc");
        s.WriteByte(1);
        s.WriteInt32(41);
        // The player count comes first and must equal the number of entries the loop writes, here
        // 2; a higher count would make the reader run past the end of the record.
        s.WriteInt32(2);
        for (int p : {1, 2}) {
            s.WriteInt32(p);
            s.WriteUnicodeString(L"Blue.bmp");
            s.WriteStringA("x");
        }
    }
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

// The explicit length 4 keeps the three zero bytes, since a string built from the bare literal
// would stop at the first of them.
std::string TrackerFile(int16_t version) { return std::string("\x01\0\0\0", 4) + OldRecord(version); }

CString TrackerPath(const wchar_t* key) { return CPBEMGameState::GetTrackerPath(key); }

std::unique_ptr<CPBEMGameState> Game(const wchar_t* key, const wchar_t* password) {
    auto g = std::make_unique<CPBEMGameState>();
    g->m_strKey = key;
    g->m_strPassword = password;
    return g;
}

}  // namespace

using PBEMGameState = PBEMFolderTest;

TEST_F(PBEMGameState, ReadsEveryRecordVersionAndSavesVersion8) {
    struct Case {
        int16_t version;
        const wchar_t* date;
        bool flag;
        int highestEventId;
        size_t players;
    };
    const Case cases[] = {
        {2, L"", false, 0, 0}, {3, L"20240102", false, 0, 0}, {4, L"20240102", false, 41, 0},
        {6, L"20240102", true, 41, 0}, {8, L"20240102", true, 41, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        WriteAll(TrackerPath(L"Alpha-P02"), TrackerFile(c.version));
        CPBEMGameState game;
        ASSERT_TRUE(game.LoadTracker(L"Alpha-P02"));
        EXPECT_EQ(game.m_strKey, CString(L"Alpha-P02"));
        EXPECT_EQ(game.m_strPassword, CString(L"secret"));
        EXPECT_EQ(game.m_strDateAdded, CString(c.date));
        EXPECT_EQ(game.m_iLastTurn, 5);
        EXPECT_EQ(game.m_strFlagName, CString(L"Red.bmp"));
        EXPECT_EQ(game.m_strEncryption, "enc");
        EXPECT_EQ(game.m_bFlag, c.flag);
        EXPECT_EQ(game.m_iHighestEventId, c.highestEventId);
        EXPECT_EQ(game.m_players.size(), c.players);

        ASSERT_TRUE(game.SaveTracker());
        CPBEMGameState again;
        ASSERT_TRUE(again.LoadTracker(L"Alpha-P02"));
        EXPECT_EQ(ReadAll(TrackerPath(L"Alpha-P02")).substr(0, 6), std::string("\x01\0\0\0\x08\0", 6));
        EXPECT_EQ(again.m_players.size(), c.players);
        EXPECT_EQ(again.m_iHighestEventId, c.highestEventId);
    }
}

TEST_F(PBEMGameState, SavedTrackerIsPrivateWithAnEmptyReservedText) {
    ASSERT_TRUE(Game(L"Beta-P01", L"pw")->SaveTracker());
    // Only the owner may read a file that holds a password.
    struct stat st {};
    ASSERT_EQ(::stat(qel::NativePath(TrackerPath(L"Beta-P01")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    // Record version 8, then an empty date and the two zero bytes of the reserved text.
    EXPECT_EQ(ReadAll(TrackerPath(L"Beta-P01")).substr(4, 6), std::string("\x08\0\0\0\0\0", 6));
}

TEST_F(PBEMGameState, DamagedAndUnsafeTrackersAreRefused) {
    std::string full = TrackerFile(8);
    // The cuts leave the bare prefix, the version plus one byte of the date, half the file, and
    // all but the last byte, so a record is refused even when only the end of its last player is
    // missing.
    for (size_t cut : {size_t(4), size_t(7), full.size() / 2, full.size() - 1}) {
        WriteAll(TrackerPath(L"Alpha-P02"), full.substr(0, cut));
        CPBEMGameState game;
        EXPECT_FALSE(game.LoadTracker(L"Alpha-P02")) << cut;
    }
    CPBEMGameState game;
    EXPECT_FALSE(game.LoadTracker(L"../Alpha-P02"));
    game.m_strKey = L"a/b-P01";
    EXPECT_FALSE(game.SaveTracker());
}

TEST_F(PBEMGameState, KeyParts) {
    struct Case {
        const wchar_t* key;
        const wchar_t* game;
        int player;
    };
    // A hyphen inside the game name stays in it: A-B-P10 gives A-B and 10. A key made of the
    // number part alone has an empty game name, and a number that cannot be read counts as player
    // 0.
    const Case cases[] = {{L"Alpha-P07", L"Alpha", 7}, {L"A-B-P10", L"A-B", 10}, {L"P07", L"", 7}, {L"Alpha-Pxx", L"Alpha", 0}};
    for (const Case& c : cases) {
        CPBEMGameState g;
        g.m_strKey = c.key;
        EXPECT_EQ(g.GetGameName(), CString(c.game)) << c.key;
        EXPECT_EQ(g.GetPlayerNumber(), c.player) << c.key;
    }
    CPBEMGameState g;
    g.m_iHighestEventId = 5;
    g.RaiseHighestEventId(3);
    EXPECT_EQ(g.m_iHighestEventId, 5);
    g.RaiseHighestEventId(-1);  // compared unsigned
    EXPECT_EQ(g.m_iHighestEventId, -1);
}

TEST_F(PBEMGameState, ListAddsLoadsAndLooksUp) {
    CPBEMGameStateList list;
    list.AddGame(Game(L"Alpha-P01", L""));
    EXPECT_EQ(list.GetCount(), 0);  // no password
    list.AddGame(Game(L"Alpha-P01", L"one"));
    list.AddGame(Game(L"Alpha-P01", L"two"));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.FindGame(L"Alpha-P01")->m_strPassword, CString(L"one"));

    Game(L"Alpha-P03", L"filepw")->SaveTracker();
    list.AddNewGame(L"Alpha-P03", L"given", L"", "");
    EXPECT_EQ(list.FindGame(L"Alpha-P03")->m_strPassword, CString(L"filepw"));  // the file wins
    list.AddNewGame(L"Alpha-P04", L"given", L"Red.bmp", "e");
    EXPECT_EQ(list.FindGame(L"Alpha-P04")->m_strDateAdded.GetLength(), 8);

    CPBEMGameStateList other;
    Game(L"Beta-P00", L"host")->SaveTracker();
    // This list has loaded nothing itself, so the password has to come from the tracker saved as
    // Alpha-P03. A seat without a tracker or an empty game name gives an empty password.
    EXPECT_EQ(other.GetPassword(L"Alpha", 3), CString(L"filepw"));
    EXPECT_EQ(other.GetPassword(L"Alpha", 5), CString());
    EXPECT_EQ(other.GetPassword(L"", 3), CString());
    other.DeleteAll();
    other.LoadAllTrackers();
    // Alpha-P03 and Beta-P00 are the two trackers saved above; adding Alpha-P01 and Alpha-P04 to
    // the first list wrote no file.
    EXPECT_EQ(other.GetCount(), 2);
    EXPECT_NE(other.FindGame(L"Beta-P00"), nullptr);

    UpdatePBEMGameTurn(L"Beta-P00", 12);
    CPBEMGameState read;
    ASSERT_TRUE(read.LoadTracker(L"Beta-P00"));
    EXPECT_EQ(read.m_iLastTurn, 12);
    EXPECT_EQ(read.m_strPassword, CString(L"host"));
}

TEST_F(PBEMGameState, TwoProcessesUpdatingOneTrackerLoseNoUpdate) {
    ASSERT_TRUE(Game(L"Alpha-P01", L"pw")->SaveTracker());
    constexpr int kEach = 60;
    pid_t child = fork();
    // _exit ends the child without unwinding the stack or running exit handlers, so it neither
    // deletes the temporary folder the parent still uses nor reports test results of its own.
    if (child == 0) {
        for (int i = 0; i < kEach; ++i) ModifyPBEMTracker(L"Alpha-P01", [](CPBEMGameState& g) { ++g.m_iHighestEventId; });
        _exit(0);
    }
    // The processes change different fields of the same file. If one saved a copy read before the
    // other's write, that other increment would vanish and a total would fall short. The last turn
    // starts at 1 and so ends at 61.
    for (int i = 0; i < kEach; ++i) ModifyPBEMTracker(L"Alpha-P01", [](CPBEMGameState& g) { ++g.m_iLastTurn; });
    int status = 0;
    waitpid(child, &status, 0);
    CPBEMGameState game;
    ASSERT_TRUE(game.LoadTracker(L"Alpha-P01"));
    EXPECT_EQ(game.m_iHighestEventId, kEach);
    EXPECT_EQ(game.m_iLastTurn, 1 + kEach);
}

using PBEMDataStore = PBEMFolderTest;

namespace {
std::string Store(const std::vector<std::string>& records) {
    CByteStream s;
    s.WriteByte(2);
    s.WriteInt32(0);
    s.WriteUnicodeString(L"a");
    s.WriteUnicodeString(L"b");
    s.WriteInt32(static_cast<int32_t>(records.size()));
    std::string out(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
    for (const auto& r : records) out += r;
    return out;
}
}  // namespace

TEST_F(PBEMDataStore, MigratesOnceIntoTrackers) {
    CString store = CPBEMDataStore::GetStorePath();
    CByteStream other;
    Game(L"Beta-P00", L"host")->Serialize(other);
    std::string beta(reinterpret_cast<const char*>(other.GetData()), static_cast<size_t>(other.GetLength()));
    WriteAll(store, Store({OldRecord(3), OldRecord(8), beta}));  // the second Alpha is dropped

    MigratePBEMDataStore();
    EXPECT_FALSE(qel::FileExists(store));
    EXPECT_TRUE(qel::FileExists(store + L"-old"));
    CPBEMGameState alpha;
    ASSERT_TRUE(alpha.LoadTracker(L"Alpha-P02"));
    EXPECT_EQ(alpha.m_iHighestEventId, 0);  // the version-3 record came first
    CPBEMGameState host;
    ASSERT_TRUE(host.LoadTracker(L"Beta-P00"));

    // A store beside a tracker is left untouched.
    WriteAll(store, Store({OldRecord(8)}));
    std::string before = ReadAll(store);
    MigratePBEMDataStore();
    EXPECT_EQ(ReadAll(store), before);
}

TEST_F(PBEMDataStore, HeldStoreIsLeftForTheNextStart) {
    WriteAll(CPBEMDataStore::GetStorePath(), Store({OldRecord(8)}));
    {
        CPBEMDataStore holder;  // the other program holds it
        ASSERT_TRUE(holder.Open(0));
        // The child tries to migrate while the parent holds the store, and its exit code 0 reports
        // that the store still has its name. Leaving the block destroys the holder, after which
        // the migration below succeeds.
        pid_t child = fork();
        if (child == 0) {
            MigratePBEMDataStore(100);
            _exit(qel::FileExists(CPBEMDataStore::GetStorePath()) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_TRUE(qel::ListFolder(GetPBEMFolder(), L"*.pbem_tracker").empty());
    MigratePBEMDataStore();
    EXPECT_FALSE(qel::ListFolder(GetPBEMFolder(), L"*.pbem_tracker").empty());
}

TEST_F(PBEMDataStore, DamagedStoreKeepsItsName) {
    std::string full = Store({OldRecord(8)});
    // Cutting three bytes damages the only record, so no game is read and the store must not be
    // renamed as if it had been migrated.
    WriteAll(CPBEMDataStore::GetStorePath(), full.substr(0, full.size() - 3));
    MigratePBEMDataStore();
    EXPECT_TRUE(qel::FileExists(CPBEMDataStore::GetStorePath()));
    EXPECT_FALSE(qel::FileExists(CPBEMDataStore::GetStorePath() + L"-old"));
    EXPECT_NE(ReadAll(GetErrorLogPath()).find("PBEM.data is damaged: kept, 0 game(s) read"), std::string::npos);

    CPBEMDataStore empty;
    WriteAll(CPBEMDataStore::GetStorePath(), "");
    EXPECT_TRUE(empty.Load());
    EXPECT_EQ(empty.Games().GetCount(), 0);
}
