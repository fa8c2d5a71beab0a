/*
 * Checks the services around the game shell: naming and finding multiplayer saves, encoding text,
 * choosing localized files, building start page addresses, moving old documents and saving
 * screenshots. Many of these functions take their folder, language, account or window from
 * process-wide settings, so a fixture or test fills those in, makes the call, and puts them back
 * afterwards. Files are real ones in temporary folders, and results are checked by listing and
 * reading them. Some parts build on others: the month names checked here also appear in the
 * expected screenshot names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/ShellServices.h"
#include "app/ShellUtilities.h"
#include "core/AppEnvironment.h"
#include "core/DocumentFolders.h"
#include "core/HTMLEntities.h"
#include "core/LanguageTable.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "toolkit/ImageFile.h"

namespace {

using qel::test::TempDir;

// The player number is padded to two digits, which is why the mask can ask for exactly two
// characters and match both P03 and P10. The mask carries the .game extension, while the other two
// functions give a bare title.
TEST(SaveGameNameTest, BuildsTheThreeForms) {
    EXPECT_EQ(GetServerSaveGameName(L"Europe", 3), L"Europe-Server-P03");
    EXPECT_EQ(GetClientSaveGameName(false, L"Europe", 10), L"Europe-Client-P10");
    EXPECT_EQ(GetClientSaveGameName(true, L"Europe", 7), L"Europe-P07");
    EXPECT_EQ(GetClientSaveGameMask(L"Europe"), L"Europe-Client-P??.game");
}

// The marker with its number takes the last 11 characters: "-Server-P03" is 1 + 6 + 1 + 3. Of the
// 17 characters in "Europe-Server-P03" the first 6 remain as the base. A longer name without a
// marker keeps its whole text as the base, and its last two digits still give the player.
TEST(SaveGameNameTest, ParsesTheMarkerAtTheEnd) {
    const struct {
        const wchar_t* name;
        const wchar_t* base;
        bool host;
        int player;
    } cases[] = {
        {L"Europe-Server-P03", L"Europe", true, 3},
        {L"Europe-Client-P10", L"Europe", false, 10},
        {L"Short-P03", L"", false, 0},               // under 11 characters
        {L"EuropeGame-P03", L"EuropeGame-P03", false, 3},  // short client form: no marker
        {L"A-Server-Pxy", L"A", true, 0},            // no digits
        {L"-Client-P05", L"", false, 5},             // empty base
    };
    for (const auto& c : cases) {
        // The outputs start with values that differ from the expected ones, so one that the parser
        // leaves untouched is noticed.
        CString base = L"stale";
        bool host = !c.host;
        int player = -1;
        ParseMultiplayerSaveGameName(c.name, &base, &host, &player);
        EXPECT_EQ(base, c.base) << qel::NativePath(c.name);
        EXPECT_EQ(host, c.host) << qel::NativePath(c.name);
        EXPECT_EQ(player, c.player) << qel::NativePath(c.name);
    }
    ParseMultiplayerSaveGameName(L"Europe-Server-P03", nullptr, nullptr, nullptr);  // outputs are optional
}

// The saved games folder is process-wide, so each test gets a fresh one and TearDown clears the
// setting before m_dir is destroyed.
class FindClientSaveGameTest : public ::testing::Test {
protected:
    void SetUp() override { SetSavedGamesFolder(m_dir.Path() + L"/"); }
    void TearDown() override { SetSavedGamesFolder(CString()); }
    void Touch(const wchar_t* name) { qel::test::WriteAll(m_dir.File(name), "x"); }
    TempDir m_dir;
};

TEST_F(FindClientSaveGameTest, FindsTheLastMatchingClientSave) {
    Touch(L"Europe-Client-P02.game");
    Touch(L"Europe-Client-P07.game");
    Touch(L"Europe-Server-P01.game");
    Touch(L"Asia-Client-P05.game");
    qel::CreateFolder(m_dir.File(L"Africa-Client-P04.game"));

    CString title;
    int player = 0;
    // Of the two Europe client saves, P07 is the answer; the server save and the Asia save do not
    // fit the mask. The title comes back without its extension, in the form
    // ParseMultiplayerSaveGameName takes.
    FindClientSaveGame(L"Europe", &title, &player);
    EXPECT_EQ(title, L"Europe-Client-P07");
    EXPECT_EQ(player, 7);

    // Both variables still hold the Europe result here, so this also shows that a search without a
    // match clears them.
    FindClientSaveGame(L"Africa", &title, &player);  // a folder is no save
    EXPECT_EQ(title, L"");
    EXPECT_EQ(player, 0);
}

TEST_F(FindClientSaveGameTest, RefusesNamesThatLeaveTheFolder) {
    TempDir outside;
    qel::test::WriteAll(outside.File(L"Secret-Client-P03.game"), "x");
    // Takes the last part of the other folder's path and reaches it through the parent, giving
    // "../name/Secret"; this relies on both temporary folders having the same parent. The save
    // there fits the client mask, so an empty answer means the name was refused.
    CString relative = L"../" + outside.Path().Mid(outside.Path().ReverseFind(L'/') + 1) + L"/Secret";
    for (const CString& name : {relative, outside.Path() + L"/Secret", CString(L"*"), CString()}) {
        CString title = L"stale";
        int player = 9;
        FindClientSaveGame(name, &title, &player);
        EXPECT_EQ(title, L"") << qel::NativePath(name);
        EXPECT_EQ(player, 0) << qel::NativePath(name);
    }
}

// June and July keep four letters while Jan and Dec have three, so cutting to a fixed length would
// not give these names. Months count from 1, and numbers outside the range give empty text.
TEST(MonthNameTest, GivesShortNamesForOneToTwelve) {
    EXPECT_EQ(GetMonthName(1), L"Jan");
    EXPECT_EQ(GetMonthName(6), L"June");
    EXPECT_EQ(GetMonthName(7), L"July");
    EXPECT_EQ(GetMonthName(12), L"Dec");
    EXPECT_EQ(GetMonthName(0), L"");
    EXPECT_EQ(GetMonthName(13), L"");
}

// A character that fits in one byte stays a byte, so U+00E9 becomes E9. Larger ones become decimal
// references of at least four digits: U+0419 is 1049, and U+0100 is 256, padded to 0256.
TEST(HTMLEntitiesTest, EncodesWideCharactersThatDecodeBack) {
    CString text = L"a\u0419\u00E9\uAC00z";
    std::string encoded = EncodeHTMLEntities(text);
    EXPECT_EQ(encoded, "a&#1049;\xE9&#44032;z");
    EXPECT_EQ(DecodeHTMLEntities(encoded), text);
    EXPECT_EQ(EncodeHTMLEntities(L"\u0100"), "&#0256;");
}

// m_table is not passed to GetLocalizedFilePath, yet setting its language changes the answer, so
// the function reaches the table through shared state.
class LocalizedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::SetProgramFolder(m_dir.Path());
        qel::CreateFolder(m_dir.File(L"Language-ru/Data"));
        qel::test::WriteAll(m_dir.File(L"Language-ru/Data/PlayerNames.txt"), "x");
    }
    void TearDown() override { qel::SetProgramFolder(CString()); }
    TempDir m_dir;
    CLanguageTable m_table;
};

TEST_F(LocalizedFileTest, TakesTheLanguageFolderWhenItHoldsTheFile) {
    m_table.SetLanguage(25);
    // The language prefix ends in a backslash and the given path begins with one, so the result
    // holds two in a row.
    EXPECT_EQ(GetLocalizedFilePath(L"\\Data\\PlayerNames.txt"), L"\\Language-ru\\\\Data\\PlayerNames.txt");
    // The Russian folder lacks this file, so the given path comes back unchanged: the choice is
    // made for each file, not once for the language.
    EXPECT_EQ(GetLocalizedFilePath(L"\\Data\\Quotes.txt"), L"\\Data\\Quotes.txt");
    // The Russian file is still there, so this shows that the current language is read again on
    // each call.
    m_table.SetLanguage(9);
    EXPECT_EQ(GetLocalizedFilePath(L"\\Data\\PlayerNames.txt"), L"\\Data\\PlayerNames.txt");
    m_table.SetLanguage(12);  // no French folder
    EXPECT_EQ(GetLocalizedFilePath(L"\\Data\\PlayerNames.txt"), L"\\Data\\PlayerNames.txt");
}

// The code for 25 also ends the folder name Language-ru used above, so the two have to stay equal.
// Other ids, such as 10, give empty text.
TEST(LanguageCodeTest, NamesTheFourLanguages) {
    EXPECT_EQ(GetLanguageCode(7), L"ge");
    EXPECT_EQ(GetLanguageCode(9), L"en");
    EXPECT_EQ(GetLanguageCode(12), L"fr");
    EXPECT_EQ(GetLanguageCode(25), L"ru");
    EXPECT_EQ(GetLanguageCode(10), L"");
}

// Values are percent-encoded as UTF-8, so one accented letter becomes the two bytes C3 A9. Left as
// it is, the & in the user name would end its value and begin a second u parameter; as %26 it
// stays part of the name.
TEST(StartPageTest, EncodesEveryValue) {
    SetWebServerAddress(L"http://127.0.0.1:8080");
    SetStartPageProgram({L"Qel", L"1.01.20462", L"0101020462"});
    g_strAccountUser = L"Jo Smith&u=admin";
    g_strAccountKey = L"k=1/2";
    EXPECT_EQ(GetUserStartPageURL(L"Jo\u00E9"),
              L"http://127.0.0.1:8080/ServerAssets/NewsAndUpdates2/StartPage.php?url=User&urlData=Jo%C3%A9"
              L"&u=Jo%20Smith%26u%3Dadmin&x=k%3D1%2F2&app=Qel&version=1.01.20462&version_str=0101020462");
    EXPECT_EQ(GetStartPageURL(L"42"),
              L"http://127.0.0.1:8080/ServerAssets/NewsAndUpdates2/StartPage.php?url=FileId&urlData=42"
              L"&u=Jo%20Smith%26u%3Dadmin&x=k%3D1%2F2&app=Qel&version=1.01.20462&version_str=0101020462");
    // The account globals, the address and the program details outlive the test, so they are reset
    // for the tests that follow.
    g_strAccountUser.Empty();
    g_strAccountKey.Empty();
    SetWebServerAddress(CString());
    SetStartPageProgram({});
}

// Copies go from m_old to m_new, while m_user serves as the user data folder. TearDown returns
// that setting to the shared test folder because m_user is destroyed with the fixture.
class CopyOldDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override { qel::SetUserDataFolder(m_user.Path()); }
    void TearDown() override { qel::SetUserDataFolder(qel::test::TestUserFolder()); }
    TempDir m_old, m_new, m_user;
};

TEST_F(CopyOldDocumentsTest, CopiesOnceAndMarksTheSources) {
    qel::test::WriteAll(m_old.File(L"Autosave2.game"), "save");
    qel::test::WriteAll(m_old.File(L"Moved.game-old"), "moved before");
    qel::test::WriteAll(m_old.File(L"Notes.txt"), "other");
    // The mask also matches names ending in -old, so marked files have to be skipped by name;
    // otherwise Moved.game-old would be copied too. The last argument asks for each copied source
    // to be renamed.
    CopyOldDocuments(m_old.Path(), L"*.game*", m_new.Path(), true);
    EXPECT_EQ(qel::ListFolder(m_new.Path(), L"*"), std::vector<CString>{L"Autosave2.game"});
    EXPECT_EQ(qel::test::ReadAll(m_new.File(L"Autosave2.game")), "save");
    EXPECT_EQ(qel::ListFolder(m_old.Path(), L"*"),
              (std::vector<CString>{L"Autosave2.game-old", L"Moved.game-old", L"Notes.txt"}));

    // A second run finds nothing left to move.
    qel::test::WriteAll(m_new.File(L"Autosave2.game"), "played since");
    // The new copy has changed since the first run. Copying again would put "save" back over it,
    // so the -old mark is what keeps newer progress.
    CopyOldDocuments(m_old.Path(), L"*.game*", m_new.Path(), true);
    EXPECT_EQ(qel::test::ReadAll(m_new.File(L"Autosave2.game")), "played since");

    // Without marking, the source stays in place.
    CopyOldDocuments(m_old.Path(), L"*.txt", m_new.Path(), false);
    EXPECT_EQ(qel::test::ReadAll(m_new.File(L"Notes.txt")), "other");
    EXPECT_EQ(qel::test::ReadAll(m_old.File(L"Notes.txt")), "other");
}

TEST_F(CopyOldDocumentsTest, FailedRenameIsLoggedAndTheCopyKept) {
    qel::test::WriteAll(m_old.File(L"Europe.game"), "save");
    // A non-empty folder under the "-old" name makes the rename fail.
    qel::CreateFolder(m_old.File(L"Europe.game-old"));
    qel::test::WriteAll(m_old.File(L"Europe.game-old/x"), "x");
    // The copy is made before the rename, so a failed rename loses nothing: both folders hold the
    // save afterwards.
    CopyOldDocuments(m_old.Path(), L"*.game*", m_new.Path(), true);
    EXPECT_EQ(qel::test::ReadAll(m_new.File(L"Europe.game")), "save");
    EXPECT_EQ(qel::test::ReadAll(m_old.File(L"Europe.game")), "save");
    EXPECT_NE(qel::test::ReadAll(GetErrorLogPath()).find("Europe.game"), std::string::npos);
}

// A frame whose pixel (x, y) is (x, y, x + y) in client coordinates.
class CGradientWindow : public IShellWindow {
public:
    bool GetClientSize(int& width, int& height) const override {
        width = 790;
        height = 560;
        return true;
    }
    void SetTimer(int, int) override {}
    void KillTimer(int) override {}
    // Rows run from the top, three bytes a pixel, with right and bottom left out, so the buffer
    // holds (right - left) * (bottom - top) * 3 bytes. Values wrap at 256, so coordinates and sums
    // compared directly have to stay below that.
    bool ReadFramePixels(int left, int top, int right, int bottom, std::vector<uint8_t>& rgb) override {
        if (!m_bReadable) return false;
        rgb.clear();
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                rgb.push_back(static_cast<uint8_t>(x));
                rgb.push_back(static_cast<uint8_t>(y));
                rgb.push_back(static_cast<uint8_t>(x + y));
            }
        return true;
    }
    bool m_bReadable = true;
};

// The user data folder, the window and the host services are all set process-wide, so TearDown has
// to detach them before the members are destroyed.
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::SetUserDataFolder(m_dir.Path());
        SetShellWindow(&m_window);
        qel::SetHostServices(&m_host);
    }
    void TearDown() override {
        qel::SetHostServices(nullptr);
        SetShellWindow(nullptr);
        qel::SetUserDataFolder(qel::test::TestUserFolder());
    }
    TempDir m_dir;
    CGradientWindow m_window;
    qel::CRecordingHostServices m_host;
};

TEST_F(ScreenshotTest, NumbersTheDaysShotsAndWritesPngs) {
    qel::SystemTime now = qel::GetLocalSystemTime();
    // The day is not padded but the count has four digits: the first shot on 5 June is
    // June5-0001.png.
    CString prefix = m_dir.Path() + L"\\Screenshots\\" + GetMonthName(now.month) + FormatString(L"%d", now.day);
    CString first = SaveScreenshot(10, 20, 40, 35);
    CString second = SaveScreenshot(0, 0, 5, 5);
    EXPECT_EQ(first, prefix + L"-0001.png");
    EXPECT_EQ(second, prefix + L"-0002.png");

    std::vector<uint8_t> pixels;
    int width = 0, height = 0, channels = 0;
    ASSERT_EQ(ReadPngFile(first, pixels, width, height, channels), 1);
    // The arguments are edges, not a size: 40 - 10 = 30 wide and 35 - 20 = 15 high.
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 15);
    ASSERT_EQ(channels, 3);
    EXPECT_EQ(pixels[0], 10);   // top-left is frame pixel (10, 20)
    EXPECT_EQ(pixels[1], 20);
    EXPECT_EQ(pixels[2], 30);
    // There are 30 * 15 * 3 = 1350 bytes, so the last pixel starts at 1347. Its third byte is 39 +
    // 34 = 73.
    size_t last = pixels.size() - 3;  // bottom-right is (39, 34)
    EXPECT_EQ(pixels[last], 39);
    EXPECT_EQ(pixels[last + 1], 34);
    EXPECT_EQ(pixels[last + 2], 73);
    ASSERT_EQ(ReadPngFile(second, pixels, width, height, channels), 1);
    EXPECT_EQ(width, 5);

    auto boxes = m_host.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, L"Saved");
    EXPECT_EQ(boxes[0].text, L"Screenshot saved as " + first);
}

// Three causes are tried one at a time, and each has to return empty text and show one message,
// hence three boxes.
TEST_F(ScreenshotTest, FailureIsReportedAndWritesNothing) {
    m_window.m_bReadable = false;
    EXPECT_EQ(SaveScreenshot(0, 0, 10, 10), L"");
    // Made readable again so that the next failure can come only from the rectangle, which is 10 -
    // 10 = 0 wide.
    m_window.m_bReadable = true;
    EXPECT_EQ(SaveScreenshot(10, 10, 10, 20), L"");  // empty rectangle
    // The folder cannot be made: a file holds its name.
    qel::test::WriteAll(m_dir.File(L"Screenshots"), "x");
    EXPECT_EQ(SaveScreenshot(0, 0, 10, 10), L"");

    auto boxes = m_host.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& box : boxes) {
        EXPECT_NE(box.caption, L"Saved");
        EXPECT_NE(box.text.Find(L"could not be saved"), -1);
    }
    EXPECT_EQ(qel::test::ReadAll(m_dir.File(L"Screenshots")), "x");
}

}  // namespace
