/*
 * Checks that settings survive the trip between a CPreferences object and its ini file, and that
 * out-of-range values are brought into range on the way. The fixture points the process-wide
 * profile path at a temporary folder and installs a fake main window, so a test can seed keys,
 * call Load, and compare the getters with the raw stored text. Seeding has to come before Load,
 * which copies the file into the object. The fake window supplies the screen size for clamping and
 * records the timer calls. The plain tests for key names, tip pages, rectangles and the beep hook
 * need no such setup.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/Preferences.h"
#include "app/ShellServices.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace {

// A main window of a fixed client size that remembers its timer calls.
class CFakeShellWindow : public IShellWindow {
public:
    // With 1280 by 1024, a dialog's left edge is held to 1230 at most and its top to 974, because
    // 50 pixels have to stay on the screen.
    bool GetClientSize(int& width, int& height) const override {
        width = m_width;
        height = m_height;
        return true;
    }
    void SetTimer(int id, int milliseconds) override { m_timers.push_back({id, milliseconds}); }
    void KillTimer(int id) override { m_killed.push_back(id); }
    bool ReadFramePixels(int, int, int, int, std::vector<uint8_t>&) override { return false; }

    int m_width = 1280, m_height = 1024;
    std::vector<std::pair<int, int>> m_timers;  // (id, period) in call order
    std::vector<int> m_killed;
};

// The profile path and the shell window are process-wide, so TearDown has to undo both while m_dir
// and m_window still exist. Otherwise a later test would reach a destroyed window.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::SetProfileIniPath(m_dir.File(L"Profile.ini"));
        SetShellWindow(&m_window);
    }
    void TearDown() override {
        SetShellWindow(nullptr);
        qel::SetProfileIniPath(CString());
    }
    CString Stored(const wchar_t* section, const wchar_t* key) {
        // The fallback differs from the values the tests expect, so a key that was not written
        // fails the comparison.
        return qel::GetProfileString(section, key, L"<missing>");
    }

    qel::test::TempDir m_dir;
    CFakeShellWindow m_window;
};

TEST_F(PreferencesTest, FreshProfileGivesTheDefaults) {
    CPreferences prefs;
    // The constructor alone makes the object the global one; this holds before Load is called.
    EXPECT_EQ(g_pPreferences, &prefs);
    prefs.Load();
    EXPECT_TRUE(prefs.GetPlayIntroMusic());
    EXPECT_TRUE(prefs.GetShowTerrainUnderTheCursor());
    EXPECT_FALSE(prefs.GetShowMapCoordinatesOfTheCursor());
    EXPECT_FALSE(prefs.GetReverseMousePanning());
    EXPECT_TRUE(prefs.GetAllowMouseWheelZoom());
    EXPECT_FLOAT_EQ(prefs.GetPoiObjectSizeModifier(), 1.0f);
    EXPECT_FLOAT_EQ(prefs.GetGameReplaySpeed(), 2.0f);
    EXPECT_EQ(prefs.GetPBEMUpdateTimer(), 5);

    EXPECT_EQ(prefs.GetHotKeys().GetCount(), 29);
    EXPECT_EQ(prefs.GetHotKey(ID_HOTKEY_ZOOM_IN), 188);
    EXPECT_EQ(prefs.GetHotKey(ID_HOTKEY_ZOOM_OUT), 190);
    EXPECT_EQ(GetKeyName(prefs.GetHotKey(ID_HOTKEY_ZOOM_IN)), L"Comma");
    EXPECT_EQ(GetKeyName(prefs.GetHotKey(ID_HOTKEY_ZOOM_OUT)), L"Period");
    // Appended in reading order: the next-needs-orders keys come before turn summary.
    std::vector<int> firstCommands;
    for (const CLongAndLong& pair : prefs.GetHotKeys()) firstCommands.push_back(pair.m_iKey);
    // Keeps the first 12 commands. A shorter list would be padded with zeros here and fail the
    // comparison.
    firstCommands.resize(12);
    EXPECT_EQ(firstCommands, (std::vector<int>{9900, 9901, 9902, 9903, 9904, 9905, 9906, 9907, 9926, 9928, 9927, 9908}));

    // Never placed: returned as stored, not clamped.
    EXPECT_EQ(prefs.GetCityListDialogRect(), (SDialogRect{-1, -1, 779, 499}));
    // The far edges are the -1 position plus the default size, so 709 and 499 stand for 710 by
    // 500.
    EXPECT_EQ(prefs.GetForeignRelationsDialogRect(), (SDialogRect{-1, -1, 709, 499}));
}

TEST_F(PreferencesTest, StoredKeyIsFoundForTheEarliestCommand) {
    qel::WriteProfileString(L"Hotkeys", L"ID_HOTKEY_CITY_LIST", L"86");
    qel::WriteProfileString(L"Hotkeys", L"ID_HOTKEY_PAN", L"not a key");
    CPreferences prefs;
    prefs.Load();
    // The list is searched from the front, so the earlier of two commands sharing a key wins.
    // Storing 86 for the city list makes it clash with the city view, whose default is also 86,
    // and looking up key 86 then gives the city list.
    EXPECT_EQ(prefs.GetHotKey(ID_HOTKEY_CITY_LIST), 86);
    EXPECT_EQ(prefs.GetHotKey(ID_HOTKEY_CITY_VIEW), 86);
    EXPECT_EQ(prefs.GetCommandForKey(86), ID_HOTKEY_CITY_LIST);
    // Text that is not a number loads as key 0, which means no key; the default of 164 does not
    // step in. In the other direction, a key that no command holds gives command 0.
    EXPECT_EQ(prefs.GetHotKey(9921), 0);
    EXPECT_EQ(prefs.GetCommandForKey(500), 0);

    prefs.SetHotKey(ID_HOTKEY_CITY_VIEW, 0);
    // Command 12345 is not in the list, so setting it appends an entry and the count goes from 29
    // to 30. A listed command such as the city view is changed in place.
    prefs.SetHotKey(12345, 300);
    EXPECT_EQ(prefs.GetCommandForKey(300), 12345);
    EXPECT_EQ(prefs.GetHotKey(ID_HOTKEY_CITY_VIEW), 0);

    // Defaults come back in place; the list keeps its order and length, and nothing is written.
    prefs.SetDefaultHotKeys();
    EXPECT_EQ(prefs.GetHotKey(ID_HOTKEY_CITY_LIST), 65);
    EXPECT_EQ(prefs.GetHotKey(ID_HOTKEY_CITY_VIEW), 86);
    EXPECT_EQ(prefs.GetHotKey(9921), 164);
    EXPECT_EQ(prefs.GetHotKeys().GetCount(), 30);
    EXPECT_EQ(prefs.GetHotKeys().front().m_iKey, 9900);
    EXPECT_EQ(Stored(L"Hotkeys", L"ID_HOTKEY_CITY_LIST"), L"86");
}

// The tips promise only keys the game binds by default: a letter in bold is a
// hot key, and no tip offers a Ctrl chord (the game has none).
TEST(KeyNameTest, TipPagesNameOnlyBoundKeys) {
    CPreferences prefs;
    // Load is left out, so the pages are held against the built-in bindings and not against a
    // stored choice.
    prefs.SetDefaultHotKeys();
    const std::filesystem::path tips =
        std::filesystem::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data" / "TipOfTheDay";
    int letters = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tips)) {
        std::ifstream in(entry.path());
        const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(page.find("Ctrl"), std::string::npos) << entry.path();
        for (size_t at = page.find("<b>"); at != std::string::npos; at = page.find("<b>", at + 3)) {
            // A match is exactly one character between the tags, 8 characters in all: with the
            // opening tag at 0, the letter is at 3 and the closing tag fills 4 to 7. The size test
            // must come first, since compare throws when its start lies past the end of the page.
            if (page.size() < at + 8 || page.compare(at + 4, 4, "</b>") != 0) continue;
            const char key = page[at + 3];
            if (key < 'A' || key > 'Z') continue;
            ++letters;
            // A capital letter's character code equals its key code, so V is looked up as 86.
            EXPECT_NE(prefs.GetCommandForKey(key), 0) << key << " in " << entry.path();
        }
    }
    // Keeps the test from passing on nothing: if the markup changed and no letter matched, the
    // check in the loop would not run.
    EXPECT_GE(letters, 6) << "the hot-key tip names the keys";
}

TEST(KeyNameTest, NamesLettersAndTheBoundKeys) {
    // Key codes are not character codes: the comma key is 188, while 44, the comma character, has
    // no name. 64 and 91 sit just outside A to Z and pin both ends of the letter range. Code 0 has
    // a name of its own, unlike the unknown codes, which give empty text.
    const std::pair<int, const wchar_t*> cases[] = {
        {65, L"A"},      {90, L"Z"},         {97, L"A"},      {122, L"Z"},    {0, L"(None)"},
        {188, L"Comma"}, {190, L"Period"},   {13, L"Return"}, {46, L"Delete"}, {9, L"Tab"},
        {16, L"Shift"},  {164, L"Left-Alt"}, {38, L"Up"},     {40, L"Down"},  {37, L"Left"},
        {39, L"Right"},  {44, L""},          {64, L""},       {91, L""},      {-1, L""},
    };
    for (const auto& [key, name] : cases) EXPECT_EQ(GetKeyName(key), name) << key;
}

// The timer and the getter use minutes held to 1 through 60, while the file keeps the number asked
// for. For 90 the file gets "90", the timer period is 60 * 60000 = 3600000 ms, and the getter
// gives 60.
TEST_F(PreferencesTest, PBEMTimerIsClampedButStoredAsGiven) {
    CPreferences prefs;
    const struct {
        int minutes;
        const wchar_t* stored;
        int period;
    } cases[] = {{0, L"0", 60000}, {90, L"90", 3600000}, {7, L"7", 420000}};
    for (const auto& c : cases) {
        // The window keeps adding to its records, so without clearing them the count of one timer
        // call would fail from the second case on.
        m_window.m_timers.clear();
        m_window.m_killed.clear();
        prefs.SetPBEMUpdateTimer(c.minutes);
        EXPECT_EQ(Stored(L"Preferences", L"PBEMUpdateTimer"), c.stored);
        EXPECT_EQ(m_window.m_killed, std::vector<int>{kPBEMUpdateTimerId});
        ASSERT_EQ(m_window.m_timers.size(), 1u);
        EXPECT_EQ(m_window.m_timers[0], std::make_pair(kPBEMUpdateTimerId, c.period));
        EXPECT_EQ(prefs.GetPBEMUpdateTimer(), c.period / 60000);

        // The next start clamps the stored text the same way and leaves it as it is.
        CPreferences reloaded;
        reloaded.Load();
        EXPECT_EQ(reloaded.GetPBEMUpdateTimer(), c.period / 60000);
        EXPECT_EQ(Stored(L"Preferences", L"PBEMUpdateTimer"), c.stored);
    }
}

TEST_F(PreferencesTest, DialogRectsAreKeptOnTheScreen) {
    qel::WriteProfileString(L"WindowSizes", L"CityListDialogPosX", L"5000");
    qel::WriteProfileString(L"WindowSizes", L"CityListDialogPosY", L"100");
    CPreferences prefs;
    prefs.Load();
    // X 5000 lies past the screen, so left is pulled to 1280 - 50 = 1230 and right to 1280. Bottom
    // is Y 100 plus the default height of 500.
    EXPECT_EQ(prefs.GetCityListDialogRect(), (SDialogRect{1230, 100, 1280, 600}));

    // The setter clamps first and then writes a position and a size, not edges: bottom 2000
    // becomes 1024, so the stored height is 1024 - 40 = 984.
    prefs.SetForeignRelationsDialogRect({-30, 40, 700, 2000});
    EXPECT_EQ(prefs.GetForeignRelationsDialogRect(), (SDialogRect{0, 40, 700, 1024}));
    EXPECT_EQ(Stored(L"WindowSizes", L"ForeignRelationsDialogPosX"), L"0");
    EXPECT_EQ(Stored(L"WindowSizes", L"ForeignRelationsDialogPosY"), L"40");
    EXPECT_EQ(Stored(L"WindowSizes", L"ForeignRelationsDialogWidth"), L"700");
    EXPECT_EQ(Stored(L"WindowSizes", L"ForeignRelationsDialogHeight"), L"984");

    // Without a main window there is no screen to clamp to.
    SetShellWindow(nullptr);
    SDialogRect far{5000, 5000, 5100, 5100};
    ClampRectToScreen(far);
    EXPECT_EQ(far, (SDialogRect{5000, 5000, 5100, 5100}));
}

TEST(ClampRectToScreenTest, EdgesAreTestedInOrder) {
    const struct {
        SDialogRect in, out;
    } cases[] = {
        {{10, 10, 300, 200}, {10, 10, 300, 200}},     // inside: unchanged
        {{-10, -20, 30, 40}, {0, 0, 50, 50}},         // small near the origin
        {{1270, 1000, 1400, 1100}, {1230, 974, 1280, 1024}},
        {{2000, 0, 10, 10}, {1230, 0, 50, 50}},       // right is not made to follow left
    };
    for (const auto& c : cases) {
        SDialogRect rect = c.in;
        ClampRectToScreen(rect, 1280, 1024);
        EXPECT_EQ(rect, c.out) << c.in.left << "," << c.in.top;
    }
}

TEST_F(PreferencesTest, SettersWriteKeysThatLoadReadsBack) {
    {
        // This object is gone before the checks, so the second one can learn the values only from
        // the file.
        CPreferences prefs;
        prefs.Load();
        prefs.SetPlayIntroMusic(false);
        prefs.SetShowLowOilWarningsOnCursor(false);
        prefs.SetShowTerrainUnderTheCursor(false);
        prefs.SetShowMapCoordinatesOfTheCursor(true);
        prefs.SetAutoSwitchToUnitOrdersWindow(false);
        prefs.SetShowYellowHighlightCircle(false);
        prefs.SetReverseMousePanning(true);
        prefs.SetAllowMouseWheelZoom(false);
        prefs.SetGameReplaySpeed(0.5f);
        prefs.SetCityListDialogRect({20, 30, 820, 530});
    }
    // This flag is written in the form of a float and ReverseMousePanning as a digit. Load reads
    // both, because the first character decides: "0.000000" begins with 0 and is off.
    EXPECT_EQ(Stored(L"Preferences", L"AllowMouseWheelZoom"), L"0.000000");
    EXPECT_EQ(Stored(L"Preferences", L"ReverseMousePanning"), L"1");
    EXPECT_EQ(Stored(L"Preferences", L"GameReplaySpeed"), L"0.500000");

    CPreferences prefs;
    prefs.Load();
    EXPECT_FALSE(prefs.GetPlayIntroMusic());
    EXPECT_FALSE(prefs.GetShowLowOilWarningsOnCursor());
    EXPECT_FALSE(prefs.GetShowTerrainUnderTheCursor());
    EXPECT_TRUE(prefs.GetShowMapCoordinatesOfTheCursor());
    EXPECT_FALSE(prefs.GetAutoSwitchToUnitOrdersWindow());
    EXPECT_FALSE(prefs.GetShowYellowHighlightCircle());
    EXPECT_TRUE(prefs.GetReverseMousePanning());
    EXPECT_FALSE(prefs.GetAllowMouseWheelZoom());
    EXPECT_FLOAT_EQ(prefs.GetGameReplaySpeed(), 0.5f);
    EXPECT_EQ(prefs.GetCityListDialogRect(), (SDialogRect{20, 30, 820, 530}));

    prefs.SetAllowMouseWheelZoom(true);
    EXPECT_EQ(Stored(L"Preferences", L"AllowMouseWheelZoom"), L"1.000000");
}

// Reading the text as a number instead would turn "yes" and the empty text off, which are on by
// this rule.
TEST_F(PreferencesTest, FlagIsTrueUnlessItsTextBeginsWithZero) {
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"", true},  {L"1", true},         {L"yes", true}, {L"1.000000", true},
        {L"0", false}, {L"0.000000", false}, {L"00", false}, {L"0abc", false},
    };
    for (const auto& [text, expected] : cases) {
        qel::WriteProfileString(L"Preferences", L"ShowYellowHighlightCircle", text);
        CPreferences prefs;
        prefs.Load();
        EXPECT_EQ(prefs.GetShowYellowHighlightCircle(), expected) << qel::WideToUtf8(CString(text));
    }
}

TEST(PlayBeepTest, SoundsThroughTheInstalledHook) {
    std::vector<std::pair<int, int>> beeps;
    // The hook captures beeps by reference, so it has to be removed before that vector goes out of
    // scope.
    SetBeepHook([&beeps](int frequency, int milliseconds) { beeps.push_back({frequency, milliseconds}); });
    PlayBeep();
    SetBeepHook(nullptr);
    PlayBeep();  // silent without a hook
    EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>{{500, 10}}));
}

}  // namespace
