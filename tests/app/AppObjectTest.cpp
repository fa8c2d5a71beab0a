// The application object: version texts, the first-run copy of an older
// installation, the default player name, and the single-instance lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "toolkit/MessageDialogs.h"
#include "app/VrelDlg.h"
#include "core/ByteStream.h"
#include "net/PBEMGameState.h"
#include "platform/HostServices.h"
#include "platform/Random.h"
#include "tests/app/AppTestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"

namespace qel::gui::test {
namespace {

namespace fs = std::filesystem;

// The folder tests construct the application object over throwaway folders and then look at what
// its constructor left on disk: copies, renamed originals, trackers and the error log. The lock
// tests go through InitInstance with CTestApp, which counts main window runs instead of showing
// one, so a start stopped by the lock can be told from one that went on. The user folder and the
// host services are set through free functions and outlive a test, so the fixtures reset them.
TEST(AppVersionTest, VersionTexts) {
    // A minor number of 1 is written as 01, while 0 in the next case stays a single digit; the
    // last number is never padded, as 7 shows.
    EXPECT_EQ(FormatVersionString(1, 1, 20462), L"1.01.20462");
    EXPECT_EQ(FormatVersionString(2, 0, 7), L"2.0.7");
}

// Fresh starts draw another sequence; QEL_SEED's number pins it (and the
// turns of the run's games), and text that is not a number is no seed.
TEST(AppSeedTest, ClockSeedsUnlessAFixedSeedIsGiven) {
    EXPECT_EQ(SeedInterfaceRandom("7"), 7u);
    EXPECT_EQ(CCommonState::GetFixedTurnSeed(), 7);
    // The first draw after seeding with 7; seeding with 7 again must give the same number.
    const int pinned = qel::Rand();
    SeedInterfaceRandom("7");
    EXPECT_EQ(qel::Rand(), pinned);
    const unsigned first = SeedInterfaceRandom(nullptr);
    // Seeding without a text also drops the 7 set above: -1 means that no turn seed is fixed.
    EXPECT_EQ(CCommonState::GetFixedTurnSeed(), -1);
    // Lets the clock move on, as two seeds taken at the same moment could be equal.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_NE(SeedInterfaceRandom(nullptr), first);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_NE(SeedInterfaceRandom("seven"), first);
    // Empty text must not be read as the number 0.
    EXPECT_NE(SeedInterfaceRandom(""), 0u);
    EXPECT_EQ(CCommonState::GetFixedTurnSeed(), -1);
    // Leaves the shared generator at a known point for the tests that follow.
    qel::SRand(1);
}

// Makes the missing parent folders first, since ofstream creates the file but no folders. The
// stream is a temporary, so the file is written and closed when the statement ends.
void Touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Paths relative to root in a sorted set, so two snapshots compare equal whatever order the folder
// is walked in. Only names are compared, not contents.
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
    return out;
}

class AppFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs at the same time out of each other's folders.
        m_root = fs::temp_directory_path() / ("qel_app_object_" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        m_program = m_root / "program";
        m_user = m_root / "user";
        SetProgramFolder(CString(Utf8ToWide(m_program.string())));
        // The user folder is only named here, not created: its absence is what makes the first
        // CVrelApp a first run.
        SetUserDataFolder(CString(Utf8ToWide(m_user.string())));
    }
    void TearDown() override {
        SetProgramFolder(CString());
        SetUserDataFolder(CString());
        fs::remove_all(m_root);
    }
    fs::path m_root, m_program, m_user;
};

TEST_F(AppFolderTest, FirstRunCopiesOldDocumentsOnceAndPlayerNameDefaults) {
    for (const char* f : {"Profile.ini", "Profile.data", "LastGameSettings.data", "GameHistory.data"})
        Touch(m_program / f);
    Touch(m_program / "Data" / "Cache" / "style.css");
    Touch(m_program / "SavedGames" / "Autosave2.game");
    Touch(m_program / "SavedGames" / "Old.game-old");
    Touch(m_program / "SavedGames" / "notes.txt");
    Touch(m_program / "PBEM" / "turn1.pbem");
    Touch(m_program / "Data" / "Unitsets" / "Default.unitset");
    Touch(m_program / "MapsAndScenarios" / "Island.map");
    {
        // The constructor does the copying, so the object needs no further call before the folders
        // are checked.
        CVrelApp app;
        EXPECT_TRUE(app.UserFolderWasCreated());
        // Profile.ini holds just the text x, so no name is stored and the default is returned.
        EXPECT_EQ(app.GetDefaultPlayerName(), L"Player");
    }
    for (const char* p : {"SavedGames", "PBEM", "Unitsets", "MapsAndScenarios", "Cache", "Profile.ini",
                          "Profile.data", "LastGameSettings.data", "GameHistory.data", "Cache/style.css",
                          "SavedGames/Autosave2.game", "PBEM/turn1.pbem", "Unitsets/Default.unitset",
                          "MapsAndScenarios/Island.map"})
        EXPECT_TRUE(fs::exists(m_user / p)) << p;
    EXPECT_FALSE(fs::exists(m_user / "SavedGames" / "Old.game-old"));
    EXPECT_FALSE(fs::exists(m_user / "SavedGames" / "notes.txt"));
    // Saved games and play-by-email turns are renamed in the program folder once copied, while
    // unit sets and maps keep their names there.
    EXPECT_TRUE(fs::exists(m_program / "SavedGames" / "Autosave2.game-old"));
    EXPECT_FALSE(fs::exists(m_program / "SavedGames" / "Autosave2.game"));
    EXPECT_TRUE(fs::exists(m_program / "PBEM" / "turn1.pbem-old"));
    EXPECT_TRUE(fs::exists(m_program / "Data" / "Unitsets" / "Default.unitset"));
    EXPECT_TRUE(fs::exists(m_program / "MapsAndScenarios" / "Island.map"));

    const auto programBefore = Tree(m_program);
    // Arrives after the first run. The user folder exists by now, so the second start must neither
    // copy nor rename it.
    Touch(m_program / "SavedGames" / "New.game");
    const auto userBefore = Tree(m_user);
    {
        CVrelApp again;
        EXPECT_FALSE(again.UserFolderWasCreated());
    }
    auto userAfter = Tree(m_user);
    EXPECT_EQ(userAfter, userBefore);
    EXPECT_TRUE(fs::exists(m_program / "SavedGames" / "New.game"));
}

TEST_F(AppFolderTest, PlayerNameStoredIsReadBack) {
    CVrelApp app;
    app.SetDefaultPlayerName(L"Ada");
    EXPECT_EQ(app.GetDefaultPlayerName(), L"Ada");
}

// The play-by-email store of older versions becomes tracker files at
// start-up, once; a store beside trackers is already converted, and a damaged
// one keeps its name and is reported.
TEST_F(AppFolderTest, StartUpConvertsTheOldPlayByEmailStoreOnce) {
    CByteStream bytes;
    bytes.WriteByte(0);  // store version 0: no skipped fields
    bytes.WriteInt32(1);
    CPBEMGameState game;
    game.m_strKey = L"Alpha-P02";
    game.m_strPassword = L"pw";
    game.Serialize(bytes);
    // Built with an explicit length because the data contains zero bytes: the first byte is
    // already 0, and a plain C string would end there.
    const std::string store(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength()));
    struct Case {
        const char* name;
        std::string store;
        bool trackerBefore;
        bool converted;
        bool reported;
    };
    // The damaged store lacks its last three bytes, so reading the game runs past the end.
    const Case cases[] = {
        {"old", store, false, true, false},
        {"converted", store, true, false, false},
        {"damaged", store.substr(0, store.size() - 3), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty user folder, so no tracker or error log of the case
        // before can decide the result.
        fs::remove_all(m_user);
        const fs::path pbem = m_user / "PBEM";
        Touch(pbem / "PBEM.data", c.store);
        // The tracker belongs to another game, Beta-P01: any tracker beside the store marks it as
        // converted, not just one for the game inside.
        if (c.trackerBefore) Touch(pbem / "Beta-P01.pbem_tracker");
        { CVrelApp app; }
        EXPECT_EQ(fs::exists(pbem / "Alpha-P02.pbem_tracker"), c.converted);
        EXPECT_EQ(fs::exists(pbem / "PBEM.data-old"), c.converted);
        EXPECT_EQ(fs::exists(pbem / "PBEM.data"), !c.converted);
        if (!c.converted) {
            std::ifstream in(pbem / "PBEM.data", std::ios::binary);
            // A store that is not converted must stay the same byte for byte, the damaged one
            // included.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.store);
        }
        std::ifstream errors(m_user / "Errors.txt");
        // Without an Errors.txt the stream yields nothing and the log is empty, which fits the
        // cases that expect no report.
        const std::string log(std::istreambuf_iterator<char>(errors), {});
        EXPECT_EQ(log.find("PBEM.data is damaged") != std::string::npos, c.reported) << log;
    }
}

// Start-up with the steps that need a sound device or the main window's run
// replaced.
class CTestApp : public CVrelApp {
public:
    // How often start-up got as far as the main window; 0 means it stopped before.
    int runs = 0;

protected:
    void StartSound() override {}
    void RunMainWindow(CVrelDlg&) override { ++runs; }
};

class AppLockTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        UseRepositoryProgramFolder();
        m_user = fs::temp_directory_path() / ("qel_app_lock_" + std::to_string(::getpid()));
        fs::remove_all(m_user);
        // Made here because the test opens the lock file in it before an application object
        // exists.
        fs::create_directories(m_user);
        SetUserDataFolder(CString(Utf8ToWide(m_user.string())));
        SetHostServices(&m_host);
    }
    void TearDown() override {
        SetHostServices(nullptr);
        SetUserDataFolder(CString());
        DialogTest::TearDown();
        fs::remove_all(m_user);
    }
    fs::path m_user;
    CRecordingHostServices m_host;
};

TEST_F(AppLockTest, SecondCopyWaitsASecondThenAsks) {
    const int held = ::open((m_user / "Qel.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file, not to the process, so the application's own open of
    // the same file is refused even though both are in this process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        // Asked in the program's own skinned box, answered No.
        CString asked, yes;
        ScriptModal([&](CWnd* box) {
            auto* warning = dynamic_cast<CWarningDialog*>(box);
            ASSERT_NE(warning, nullptr);
            asked = warning->m_strMessage;
            yes = warning->m_btnOK.WindowText();
            warning->EndDialog(IDCANCEL);
        });
        CTestApp app;
        // Waiting moves the test clock instead of sleeping, so the second measured below costs no
        // real time.
        app.m_pfnSleep = [](uint32_t ms) { SpendTime(ms); };
        const uint32_t start = Clock().m_now;
        const char* argv[] = {"Qel"};
        EXPECT_FALSE(app.InitInstance(1, argv));
        EXPECT_GE(Clock().m_now - start, 1000u);
        EXPECT_EQ(app.runs, 0);
        EXPECT_NE(asked.Find(L"second copy"), -1);
        EXPECT_EQ(yes, CString(L"Yes"));
        // The question must come as the program's own dialog, not as a host message box.
        EXPECT_TRUE(m_host.Boxes().empty());
    }
    {
        // Answered Yes this time: the window runs although the lock is still held.
        ScriptModal([](CWnd* box) { static_cast<CDialog*>(box)->EndDialog(IDOK); });
        CTestApp app;
        app.m_pfnSleep = [](uint32_t ms) { SpendTime(ms); };
        const char* argv[] = {"Qel"};
        app.InitInstance(1, argv);
        EXPECT_EQ(app.runs, 1);
    }
    ::close(held);
    // Free: no box, the window runs.
    m_host.Clear();
    CTestApp app;
    // An option in mixed case must not keep the window from running.
    const char* argv[] = {"Qel", "-DeBuG"};
    app.InitInstance(2, argv);
    EXPECT_EQ(app.runs, 1);
    EXPECT_TRUE(m_host.Boxes().empty());
}

}  // namespace
}  // namespace qel::gui::test
