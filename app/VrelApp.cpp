/*
 * Starts the program, runs its main window and takes everything down again. The constructor
 * settles the folders and fills a new user folder, because the profile, logs and later loading
 * depend on those paths. InitInstance then sets up network, splash screen, sound, pictures, fonts
 * and settings in that order, and enters the modal main window only if AcquireInstanceLock agrees.
 * Other parts reach the application through g_pApp and the folder globals, which are set here.
 */
#include "app/VrelApp.h"

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "rules/PictureLoader.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "app/CommonState.h"
#include "app/SoundHook.h"
#include "app/SoundManager.h"
#include "app/Preferences.h"
#include "app/VrelDlg.h"
#include "core/AppEnvironment.h"
#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "core/ProfileData.h"
#include "core/Stopwatch.h"
#include "net/BCRakNetObject.h"
#include "net/NetworkProfile.h"
#include "net/MessageTarget.h"
#include "net/PBEMGameHost.h"
#include "net/PBEMDataStore.h"
#include "net/PBEMMessageManager.h"
#include "platform/Clock.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "platform/File.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/SplashDialog.h"

CVrelApp* g_pApp = nullptr;
CString g_strProgramFolder;
CString g_strPBEMFolder;
CString g_strUserDataFolder;
CFont* g_DefaultFont = nullptr;
bool g_bCityNeedsOrdersAutoPopups = true;
bool g_bShowFramerate = false;

namespace fs = std::filesystem;

namespace {

fs::path NativeOf(const CString& path) { return fs::path(qel::NativePath(path)); }

// Recognises documents that CopyDocuments has already handed over, so they are not copied a second
// time.
bool EndsWithOld(const std::string& name) { return name.size() >= 4 && name.compare(name.size() - 4, 4, "-old") == 0; }

// Copies every file of `from` whose name passes `match` into `to`; with
// `markOld` the source gets the suffix "-old" once copied.
void CopyDocuments(const fs::path& from, const fs::path& to, bool (*match)(const std::string&), bool markOld) {
    // The error_code forms throw nothing: a missing source folder simply ends the loop before its
    // first round.
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        // The "-old" test also covers files renamed by this very loop, which the directory
        // iterator may still come across.
        if (EndsWithOld(name) || !match(name)) continue;
        std::error_code copyError;
        fs::copy_file(it->path(), to / name, fs::copy_options::overwrite_existing, copyError);
        // A source that could not be copied keeps its name: nothing is lost.
        if (markOld && !copyError) {
            std::error_code renameError;
            fs::rename(it->path(), it->path().string() + "-old", renameError);
        }
    }
}

// ".game" may stand anywhere in the name, so a file called "x.game.bak" is taken too.
bool IsSavedGame(const std::string& name) { return name.find(".game") != std::string::npos; }
bool IsAnyFile(const std::string&) { return true; }
bool IsUnitset(const std::string& name) {
    // ".unitset" has 8 characters; asking for more than 8 leaves out a file that consists of the
    // suffix alone.
    return name.size() > 8 && name.compare(name.size() - 8, 8, ".unitset") == 0;
}

// Depends on g_strUserDataFolder, so it gives the right path only after the constructor has set
// that global.
CString ProfileIniPath() { return qel::JoinPath(g_strUserDataFolder, L"Profile.ini"); }

// The skinned warning box with Yes and No in place of OK and Cancel.
class CYesNoWarningDialog : public CWarningDialog {
public:
    using CWarningDialog::CWarningDialog;
    // The captions are changed after the base class has set up the box. Only the texts differ: Yes
    // still ends the box with IDOK, which AskInstanceQuestion tests.
    BOOL OnInitDialog() override {
        const BOOL result = CWarningDialog::OnInitDialog();
        if (m_btnOK.m_hWnd) m_btnOK.SetWindowText(L"Yes");
        if (m_btnCancel.m_hWnd) m_btnCancel.SetWindowText(L"No");
        return result;
    }
};

// The start-up's boxes look like every other box of the program.
void ShowInstanceWarning(const CString& text) {
    CWarningDialog box(0, L"Qel", text, false);
    box.DoModal();
}

bool AskInstanceQuestion(const CString& text) {
    CYesNoWarningDialog box(0, L"Qel", text, true);
    return box.DoModal() == IDOK;
}

}  // namespace

CString FormatVersionString(int major, int minor, int build) { return CVersionNumber(major, minor, build).ToString(); }

// Fills a user folder that has just been created; the constructor calls it in that case only,
// since it overwrites files of the same name. Errors are passed over, so a file the program folder
// lacks does not stop the rest.
void RunFirstRunSetUp(const CString& programFolder, const CString& userFolder) {
    const fs::path program = NativeOf(programFolder);
    const fs::path user = NativeOf(userFolder);
    std::error_code ec;
    // The folders come first because copying a file does not create the folder it goes into.
    for (const char* sub : {"SavedGames", "PBEM", "Unitsets", "MapsAndScenarios", "Cache"})
        fs::create_directories(user / sub, ec);
    for (const char* file : {"Profile.ini", "Profile.data", "LastGameSettings.data", "GameHistory.data"})
        fs::copy_file(program / file, user / file, fs::copy_options::overwrite_existing, ec);
    fs::copy_file(program / "Data" / "Cache" / "style.css", user / "Cache" / "style.css",
                  fs::copy_options::overwrite_existing, ec);
    // Saved games and play-by-email files are the player's own and move over, their sources being
    // marked "-old". Unit sets and maps are copied below with the sources left as they are.
    CopyDocuments(program / "SavedGames", user / "SavedGames", IsSavedGame, true);
    CopyDocuments(program / "PBEM", user / "PBEM", IsAnyFile, true);
    CopyDocuments(program / "Data" / "Unitsets", user / "Unitsets", IsUnitset, false);
    // The maps from the Data folder follow after this, so they win when both folders hold the same
    // name.
    CopyDocuments(program / "MapsAndScenarios", user / "MapsAndScenarios", IsAnyFile, false);
    // The shipped maps, as the rules sets above.
    CopyDocuments(program / "Data" / "MapsAndScenarios", user / "MapsAndScenarios", IsAnyFile, false);
}

// Runs at every start, unlike the first-run copy, so a user folder without the tutorial scenario
// gets it too. A tutorial already there is left untouched.
void CopyMissingTutorial(const CString& programFolder, const CString& userFolder) {
    const fs::path target = NativeOf(userFolder) / "MapsAndScenarios" / "Tutorial.scen";
    std::error_code ec;
    if (fs::exists(target, ec)) return;
    // The first source that is a regular file is used and ends the search, even if copying it
    // fails.
    for (const fs::path& source : {NativeOf(programFolder) / "MapsAndScenarios" / "Tutorial.scen",
                                   NativeOf(programFolder) / "Data" / "MapsAndScenarios" / "Tutorial.scen"}) {
        if (!fs::is_regular_file(source, ec)) continue;
        // A user folder from an earlier start may lack this subfolder, as only the first run
        // creates it.
        fs::create_directories(target.parent_path(), ec);
        fs::copy_file(source, target, fs::copy_options::skip_existing, ec);
        return;
    }
}

// Every field is padded with zeros to a fixed width, month 3 becoming "03", so stamps sort as text
// in order of local time.
CString GetDateTimeStamp() {
    const qel::SystemTime t = qel::GetLocalSystemTime();
    return FormatString(L"%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

CString GetFlagFileName(int index) {
    static const wchar_t* const kFlags[20] = {
        L"United States.bmp", L"Germany (Axis).bmp",   L"France.bmp",
        L"Russia (USSR).bmp", L"Japan (War Flag).bmp", L"United Kingdom.bmp",
        L"China.bmp",         L"Italy (Axis).bmp",     L"Australia.bmp",
        L"Poland.bmp",        L"South Africa (Allied).bmp", L"Canada (Allied).bmp",
        L"Romania (Axis).bmp", L"Brazil.bmp",          L"Mexico.bmp",
        L"Netherlands.bmp",   L"India.bmp",            L"Norway.bmp",
        L"Sweden.bmp",        L"Egypt.bmp"};
    // Valid indexes are 0 to 19; anything else gives an empty name instead of reading outside the
    // table.
    return index >= 0 && index < 20 ? CString(kFlags[index]) : CString();
}

// Takes the seed from the text if all of it reads as a decimal number, else from the clock. "42"
// gives 42 and also fixes the turn seed; "42x", an empty text or null uses the clock and leaves
// the turn seed unfixed. The seed in use is returned.
unsigned SeedInterfaceRandom(const char* fixedSeed) {
    unsigned seed = 0;
    char* end = nullptr;
    if (fixedSeed && *fixedSeed) {
        const unsigned long value = std::strtoul(fixedSeed, &end, 10);
        if (*end == '\0') seed = static_cast<unsigned>(value);
    }
    // `end` stays null when there was no text to parse, so null means "no seed given" and a
    // character left over means "not a number".
    const bool fixed = end && *end == '\0';
    // The mask keeps a fixed turn seed from going negative, as -1 stands for "not fixed".
    // 4294967295 becomes 2147483647 here, while SRand below gets the full value.
    CCommonState::SetFixedTurnSeed(fixed ? static_cast<int>(seed & 0x7FFFFFFFu) : -1);
    if (!end || *end != '\0') {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        seed = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    qel::SRand(seed);
    return seed;
}

// The order matters: the folder paths come first, then the files copied into them, and then the
// globals that the profile path is built from.
CVrelApp::CVrelApp() {
    g_pApp = this;
    m_strProgramFolder = qel::GetProgramFolder();
    g_strProgramFolder = m_strProgramFolder;
    // Also reports whether the folder was created just now, which decides on the first-run copying
    // below.
    m_strUserDataFolder = qel::GetUserDataFolder(&m_bUserFolderCreated);
    const CString user = m_strUserDataFolder + L"/";
    m_strSavedGamesFolder = user + L"SavedGames/";
    m_strPBEMFolder = user + L"PBEM/";
    m_strUnitsetsFolder = user + L"Unitsets/";
    m_strMapsAndScenariosFolder = user + L"MapsAndScenarios/";
    m_strCacheFolder = user + L"Cache/";
    if (m_bUserFolderCreated) RunFirstRunSetUp(m_strProgramFolder, m_strUserDataFolder);
    CopyMissingTutorial(m_strProgramFolder, m_strUserDataFolder);
    g_strPBEMFolder = m_strPBEMFolder;
    // Has to be set before the profile path is needed, because ProfileIniPath reads this global
    // and not the member.
    g_strUserDataFolder = m_strUserDataFolder;
    // The profile that the lobby client and the chat sign-in read and write.
    if (qel::GetProfileIniPath().IsEmpty()) qel::SetProfileIniPath(ProfileIniPath());
    StartApplicationLogs();
    MigratePBEMDataStore();
    g_pMapDrawingHost = this;
    // AcquireInstanceLock waits through this pointer, so the way of waiting can be exchanged
    // without touching the lock code.
    m_pfnSleep = [](uint32_t ms) { qel::SleepMs(static_cast<int>(ms)); };
}

CVrelApp::~CVrelApp() {
    ReleaseInstanceLock();
    // The global network pointer is cleared before the object is destroyed, and only if it still
    // points to this one, so nobody is left with a dangling pointer.
    if (m_pNetwork && GetNetworkObject() == m_pNetwork.get()) SetNetworkObject(nullptr);
    m_pNetwork.reset();
    ConnectSoundHook(false);
    for (HCURSOR& cursor : m_hResourceCursors) {
        if (cursor) DestroyCursor(cursor);
        cursor = nullptr;
    }
    // Both globals are cleared only if they still name this object; a later owner keeps its
    // registration.
    if (g_pMapDrawingHost == this) g_pMapDrawingHost = nullptr;
    if (g_pApp == this) g_pApp = nullptr;
}

CString CVrelApp::GetVersionString() const { return FormatVersionString(m_nVersionMajor, m_nVersionMinor, m_nVersionBuild); }

void CVrelApp::GetVersionNumbers(int& major, int& minor, int& build) const {
    major = m_nVersionMajor;
    minor = m_nVersionMinor;
    build = m_nVersionBuild;
}

// The number is kept even without a language table, so GetLanguageCode works either way.
void CVrelApp::SetLanguage(int language) {
    m_nLanguage = language;
    if (g_pLanguageTable) g_pLanguageTable->SetLanguage(language);
}

CString CVrelApp::GetLanguageCode() const {
    switch (m_nLanguage) {
        case 7: return L"ge";
        case 9: return L"en";
        case 12: return L"fr";
        case 25: return L"ru";
        // An id without a code gives an empty text, which callers have to expect.
        default: return CString();
    }
}

// The first call starts the clock and returns 0, as a start time of 0.0 means "not started". With
// a first call at 100.5 seconds, a call at 103.0 returns 2.5.
double CVrelApp::UpdateRunningTime() {
    const double now = GetTimeInSeconds();
    if (m_dStartTime == 0.0) m_dStartTime = now;
    m_dRunningTime = now - m_dStartTime;
    return m_dRunningTime;
}

// Like the preference queries after it, answers false as long as no preferences object exists.
bool CVrelApp::AllowMouseWheelZoom() const { return g_pPreferences && g_pPreferences->GetAllowMouseWheelZoom(); }

bool CVrelApp::ShowTerrainUnderTheCursor() const {
    return g_pPreferences && g_pPreferences->GetShowTerrainUnderTheCursor();
}

bool CVrelApp::ShowMapCoordinatesOfTheCursor() const {
    return g_pPreferences && g_pPreferences->GetShowMapCoordinatesOfTheCursor();
}

bool CVrelApp::ReverseMousePanning() const { return g_pPreferences && g_pPreferences->GetReverseMousePanning(); }

bool CVrelApp::IsPanKeyHeld() const {
    constexpr int kHotKeyPan = 9921;
    const int key = g_pPreferences ? g_pPreferences->GetHotKey(kHotKeyPan) : 0;
    // A key of 0 means no key is assigned. GetKeyState returns a negative value while the key is
    // down, as its top bit is then set.
    return key > 0 && GetKeyState(key) < 0;
}

// The id table and the cursor array run in parallel. Null comes back for an unknown id and also
// for a picture that could not be loaded.
HCURSOR CVrelApp::GetResourceCursor(int resourceId) const {
    for (int i = 0; i < 14; ++i)
        if (kResourceCursorIds[i] == resourceId) return m_hResourceCursors[i];
    return nullptr;
}

// Looks in Profile.data first, then in DataFile.data, and falls back to "Player". Although const,
// it may write to disk: a name found in DataFile.data is stored in Profile.data, so the next call
// stops at the first step. The fallback is not stored.
CString CVrelApp::GetDefaultPlayerName() const {
    const CString profileData = qel::JoinPath(m_strUserDataFolder, L"Profile.data");
    CString name = GetProfileDataValue(profileData, L"DefaultPlayerName");
    if (!name.IsEmpty()) return name;
    CByteStream stream;
    if (!stream.LoadFromFileUntranslated(qel::JoinPath(m_strUserDataFolder, L"DataFile.data"))) return L"Player";
    // The name follows a 32-bit number that is read only to move past it.
    stream.GetInt32();
    name = stream.GetUnicodeString();
    if (name.IsEmpty()) return L"Player";
    SetProfileDataValue(profileData, L"DefaultPlayerName", name);
    return name;
}

void CVrelApp::SetDefaultPlayerName(const CString& name) {
    SetProfileDataValue(qel::JoinPath(m_strUserDataFolder, L"Profile.data"), L"DefaultPlayerName", name);
}

void CVrelApp::LoadCursorsAndSkins() {
    // "HotSpots.txt" holds a line "<id> <x> <y>" for each cursor picture.
    std::map<int, std::pair<int, int>> hotSpots;
    std::string text;
    // The file may be missing; every cursor then gets the hot spot 0, 0.
    if (qel::ReadFileBytes(L"Data/Cursors/HotSpots.txt", text, 64 * 1024)) {
        // Reading stops at the first entry that is not three numbers, keeping those before it. A
        // repeated id takes its last line.
        std::istringstream lines(text);
        int id = 0, x = 0, y = 0;
        while (lines >> id >> x >> y) hotSpots[id] = {x, y};
    }
    for (int i = 0; i < 14; ++i) {
        const int id = kResourceCursorIds[i];
        const auto spot = hotSpots.count(id) ? hotSpots[id] : std::pair<int, int>{0, 0};
        // An earlier cursor is released first, so loading again does not leak handles.
        if (m_hResourceCursors[i]) DestroyCursor(m_hResourceCursors[i]);
        m_hResourceCursors[i] =
            LoadCursorFromPng(FormatString(L"Data/Cursors/Cursor%d.png", id), spot.first, spot.second);
        if (!m_hResourceCursors[i]) DebugLog(FormatString(L"Cursor %d could not be loaded", id));
    }
    m_DialogBackground.Load(L"Data\\Skins\\Default\\DialogBackground.bmp");
}

void CVrelApp::SuspendMapDrawing(int framesToSkip) {
    m_bSuspendMapDrawing = true;
    m_nMapFramesToSkip = framesToSkip;
}

// Must run before the main window opens, as its screens draw with these fonts.
void CVrelApp::CreateFonts() {
    const wchar_t* face = L"Liberation Sans";
    // Holds the arguments all the fonts share, so each line below states only height, weight,
    // italic, underline and smoothing.
    auto make = [face](CFont& font, int height, int weight, BYTE italic, BYTE underline, BYTE quality) {
        font.CreateFont(height, 0, 0, 0, weight, italic, underline, 0, DEFAULT_CHARSET, 0,
                        0, quality, 0x20, face);
    };
    make(m_Font14Bold, 14, 700, 0, 0, DEFAULT_QUALITY);
    make(m_Font14NoAA, 14, 400, 0, 0, NONANTIALIASED_QUALITY);
    make(m_Font14BoldNoAA, 14, 700, 0, 0, NONANTIALIASED_QUALITY);
    make(m_Font14Italic, 14, 400, 1, 0, DEFAULT_QUALITY);
    make(m_Font13, 13, 400, 0, 0, DEFAULT_QUALITY);
    make(m_Font16, 16, 400, 0, 0, DEFAULT_QUALITY);
    make(m_Font18, 18, 400, 0, 0, DEFAULT_QUALITY);
    make(m_Font24, 24, 400, 0, 0, DEFAULT_QUALITY);
    make(m_Font31, 31, 400, 0, 0, DEFAULT_QUALITY);
    make(m_Font58, 58, 400, 0, 0, DEFAULT_QUALITY);
    const int labelHeights[4] = {12, 14, 16, 20};
    for (int i = 0; i < 4; ++i) make(m_MapLabelFonts[i], labelHeights[i], 700, 0, 0, DEFAULT_QUALITY);
    make(m_Font14Underline, 14, 400, 0, 1, DEFAULT_QUALITY);
}

// Returns true if the program may go on, which does not always mean that it holds the lock: the
// player can agree to a second copy.
bool CVrelApp::AcquireInstanceLock() {
    const std::string path = qel::NativePath(qel::JoinPath(m_strUserDataFolder, L"Qel.lock"));
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor; it would
    // otherwise hold the lock after this one has ended. The file's content plays no part, so one
    // left over from an earlier run blocks nothing.
    m_lockFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        ShowInstanceWarning(L"Error: A copy of the application is already open (1).");
        return false;
    }
    const uint32_t start = qel::gui::GetTickCount();
    // LOCK_NB makes the call return at once, so the loop itself sets the limit: a try about every
    // 10 ms for one second. That gives a copy that is just closing time to let go.
    while (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (qel::gui::GetTickCount() - start >= 1000) {
            const bool second = AskInstanceQuestion(
                L"Error: A copy of the application is already open.\n\nAre you sure you want to open a second copy "
                L"of the application?\n(It's recommended that you answer 'No'.)");
            // The descriptor stays open without a lock here; ReleaseInstanceLock closes it later
            // all the same.
            if (second) return true;
            ReleaseInstanceLock();
            return false;
        }
        m_pfnSleep(10);
    }
    return true;
}

// Closing the descriptor drops the lock. The -1 makes further calls harmless, which is needed
// because InitInstance and the destructor both call this.
void CVrelApp::ReleaseInstanceLock() {
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}

// The manager is started before the hook is connected, so sounds arriving through the hook find it
// in place.
void CVrelApp::StartSound() {
    StartSoundManager(&GetLayerSoundClock());
    ConnectSoundHook(true);
}

// Blocks until the main window is closed; InitInstance then goes on with the shutdown.
void CVrelApp::RunMainWindow(CVrelDlg& dlg) { dlg.DoModal(); }

void CVrelApp::LoadFlagNames() {
    if (g_pCommonState) g_pCommonState->LoadFlagNames();
}

void CVrelApp::LoadPlayerNames() {
    if (g_pCommonState) g_pCommonState->LoadPlayerNames();
}

std::unique_ptr<CBCRakNetObject> CVrelApp::CreateNetwork() {
    BCRakNetSettings settings;
    ReadNetworkProfile(settings, ProfileIniPath());
    // Set after the profile has been read, so the build's own version stands whatever the profile
    // contains.
    settings.appVersion = qel::WideToUtf8(GetVersionString());
    return std::make_unique<CBCRakNetObject>(std::move(settings));
}

void CVrelApp::LoadGraphicsBundle() {
    // Unit frames and map sprites read their files through the rules' loader.
    static CImageFilePictureLoader loader;
    // The loader is registered by address and is static for that reason: it must outlive this
    // call. It has to be in place before LoadAll below.
    qel::SetPictureLoader(&loader);
    // Asks g_pApp at each call instead of capturing this object, so it gives 0.0 once the
    // application is gone.
    m_AppImages.m_pfnRunningTime = [] { return g_pApp ? g_pApp->m_dRunningTime : 0.0; };
    m_AppImages.LoadAll();
}

// Runs the whole program, from start-up to shutdown, before it returns. The result is false on
// every path, the customary sign that no message loop should follow.
bool CVrelApp::InitInstance(int argc, const char* const* argv) {
    // The program folder is the working folder: data paths are relative to it.
    std::error_code ec;
    // Must come before the first relative path is used, such as "Data/Cursors/HotSpots.txt". A
    // failure is not reported.
    fs::current_path(NativeOf(m_strProgramFolder), ec);
    std::string commandLine;
    m_Arguments.clear();
    // Starts at 1 because argv[0] is the program itself. The joined text serves only the log;
    // m_Arguments keeps the arguments apart, so blanks inside one survive.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
        m_Arguments.push_back(CString(qel::Utf8ToWide(argv[i]).c_str()));
    }
    ReadDebugSwitch(argc, argv);
    AppendLogLine(GetDebugTracePath(),
                  L"CVrelApp::InitInstance(), Command Line: " + CString(qel::Utf8ToWide(commandLine)));
    m_Version.Parse(GetVersionString());
    if (m_pPBEMMessages) m_pPBEMMessages->SetAppVersion(m_Version.ToCompactString());
    DebugTrace(L"CVrelApp::InitInstance(), Version " + m_Version.ToString());
    RegisterClassIds();
    m_pNetwork = CreateNetwork();
    // The lobby panels, the setup and the message manager reach it only here.
    SetNetworkObject(m_pNetwork.get());
    SetLanguage(kLanguageEnglish);
    m_DefaultGuiFont = CFont::DefaultGuiFont();
    g_DefaultFont = m_DefaultGuiFont;

    g_pSplashDialog = new CSplashDialog;
    g_pSplashDialog->Create(nullptr);
    g_pSplashDialog->ShowWindow(SW_SHOW);
    // Paints the splash at once, since the loading that follows keeps this thread busy before the
    // main window's loop starts.
    qel::gui::UpdateNow();

    StartSound();
    LoadGraphicsBundle();
    LoadFlagNames();
    LoadCursorsAndSkins();

    CVrelDlg dlg;
    // The dialog lives on this function's stack, so the pointer is valid only until it is set back
    // to null near the end.
    m_pMainDlg = &dlg;
    CreateFonts();
    m_hSizeNSCursor = LoadSystemCursor(IDC_SIZENS);
    m_hSizeWECursor = LoadSystemCursor(IDC_SIZEWE);
    if (CMessageTargetManager* targets = GetMessageTargetManager()) {
        targets->SetLocalName(GetDefaultPlayerName());
        targets->SetLocalAppVersion(GetVersionString());
    }
    // A missing entry reads as "1", so the popups are on by default, and any value other than
    // exactly "1" turns them off.
    g_bCityNeedsOrdersAutoPopups =
        qel::GetPrivateProfileString(L"Preferences", L"CityNeedsOrdersAutoPopups", L"1", ProfileIniPath()) == L"1";
    // Off by default. Only the first character counts here, so "10" switches the display on,
    // whereas the popup setting above would take "10" as off.
    g_bShowFramerate =
        qel::GetPrivateProfileString(L"Debug", L"ShowFramerate", L"0", ProfileIniPath()).Left(1) == L"1";
    if (g_pPreferences) g_pPreferences->Load();
    // The web server of the lobby, the content browser and play-by-email.
    LoadWebServerSettings();
    {
        // The lobby tells the others this version: their lists mark only a different one.
        CWebServerSettings web = GetWebServerSettings();
        // Changes a copy and stores it back, which keeps the address and other settings just
        // loaded. Loading after this step could replace the version again.
        web.m_strAppVersion = qel::WideToUtf8(GetVersionString());
        SetWebServerSettings(web);
    }
    LoadPlayerNames();
    // Without a stored entry the server's version is parsed from "0".
    m_ServerVersion.Parse(qel::GetPrivateProfileString(L"Updates", L"ServerVersion", L"0", ProfileIniPath()));

    // The main window has the lobby client only for the time it runs; the link is cut again below
    // before the network shuts down.
    SetMainWindowLobbyClient(m_pLobbyClient);
    if (AcquireInstanceLock()) {
        RemoveStaleTemporaryFiles();  // what crashed saves left behind
        RunMainWindow(dlg);
    }
    // Reached with and without the main window having run; after a refused start there is nothing
    // left to close and the call does nothing.
    ReleaseInstanceLock();
    SetMainWindowLobbyClient(nullptr);
    // Shut down while the dialog object still exists. The network object itself stays until the
    // destructor.
    if (m_pNetwork) m_pNetwork->Shutdown();
    // Only needed if a window is still there after the modal run.
    if (dlg.IsWindow()) dlg.DestroyWindow();
    // The music the closing screens began to fade out stops now: the sound
    // manager outlives main, its fader must not run on into the process's exit.
    if (g_pSoundManager) g_pSoundManager->FinishFades();
    // Cleared before the dialog goes out of scope, so m_pMainDlg never points to a destroyed
    // object.
    m_pMainDlg = nullptr;
    // Left up when the main window never came up.
    CloseSplashDialog();
    return false;
}
