/*
 * Runs the game's main menu, from building its window to handing over to a game, an editor or the
 * multiplayer screen. Create lays out headings, hidden sub-menus and a right-hand column, then
 * posts the start-up command, which loads images and the default unitset on the first start only.
 * Hovering a heading starts a timer, and OnTimer decides which sub-menu is open. Clicks arrive as
 * numeric ids in OnCommand, which passes each to a small handler. Those handlers collect settings
 * or a file name, swap the theme music for the loading music and call g_pCommonState. SetClosing
 * must stop the menu's timers before the next screen takes over.
 */
#include "states/InitialAppState.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "app/AboutDlg.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/ShellUtilities.h"
#include "app/SoundManager.h"
#include "app/TutorialWindow.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForScenario.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "core/ProfileData.h"
#include "net/BCCurl.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "rules/Unitset.h"
#include "states/ImageEditorAppState.h"
#include "states/MapEditorAppState.h"
#include "states/MultiplayerGameSetupAppState.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "ui/ingame/StateSeams.h"
#include "ui/content/ContentBrowserSeam.h"
#include "mapview/images/AppImages.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/ProgressDialog.h"
#include "toolkit/SplashDialog.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

// The environment of this process, handed to posix_spawn so that the messenger inherits it.
extern char** environ;

// The menu now in use, or null; the constructor sets it and the destructor clears it.
CInitialAppState* g_pInitialAppState = nullptr;
// Shared by all menus of one run, so coming back to the menu does not load the images and unitset
// again or repeat the version check.
bool CInitialAppState::s_bFirstStart = true;

namespace {

constexpr COLORREF kInitialAppStateWhite = RGB(255, 255, 255);
// The first four bytes of a saved game tell which side it belongs to: a client's seat or the
// hosted game itself. ReadPBEMCommandLine and OpenPBEMGame choose the loader by them.
constexpr int32_t kClientPBEMMagic = 0x43697E74;
constexpr int32_t kHostedGameMagic = 0x1DBA0F68;
// Heading and arrow ids: outside the main window's command range, so a
// click on them reaches no state.
constexpr int kHeadingIdBase = 7000;
constexpr int kArrowIdBase = 7100;

const wchar_t* const kTankIcon = L"Data\\Images\\UI-TankIcon.bmp";
const wchar_t* const kLoadIcon = L"Data\\Images\\UI-LoadIcon.bmp";
const wchar_t* const kManualIcon = L"Data\\Images\\UI-GameManual.bmp";

// Accepts only a name that can be joined to a folder without leaving it: not empty, no separator,
// no colon and no embedded zero, which would cut a C path short. Both PBEM entry points check
// names here before touching the disk.
bool IsBareFileName(const CString& name) {
    if (name.IsEmpty() || name == L"." || name == L"..") return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        const wchar_t c = name[i];
        if (c == L'/' || c == L'\\' || c == L':' || c == 0) return false;
    }
    // Two dots in a row are refused anywhere, so "turn..2.game" fails although "turn.2.game"
    // passes.
    return name.Find(L"..") < 0;
}

// Strips the folder and the last extension for use in captions: "old\My.War.game" becomes
// "My.War".
CString FileTitle(const CString& path) {
    CString name = path;
    const int slash = std::max(name.ReverseFind(L'\\'), name.ReverseFind(L'/'));
    if (slash >= 0) name = name.Mid(slash + 1);
    const int dot = name.ReverseFind(L'.');
    // A dot in first place is not taken as the start of an extension, so ".game" stays whole
    // instead of becoming empty.
    return dot > 0 ? name.Left(dot) : name;
}

}  // namespace

SPBEMCommand ReadPBEMCommandLine(const std::vector<CString>& words, const CString& savedGamesFolder) {
    SPBEMCommand command;
    if (words.size() < 2 || words[0] != L"-PBEM" || !IsBareFileName(words[1])) return command;
    const CString& file = words[1];
    CByteStream stream;
    stream.LoadFromFile(savedGamesFolder + file);
    // The magic is a whole 32-bit number: a shorter file is not a game.
    if (stream.GetLength() < 4) return command;
    const int32_t magic = stream.GetInt32();
    if (magic == kClientPBEMMagic) {
        // A client's game is loaded by name without extension, while a hosted one keeps its full
        // file name. The cut is at the first dot: "Seat3.game" gives "Seat3".
        const int dot = file.Find(L'.');
        command.m_strName = dot >= 0 ? file.Left(dot) : file;
        // A file name that begins with a dot leaves no name here, so the kind is not set and
        // nothing gets loaded.
        if (!command.m_strName.IsEmpty()) command.m_eKind = SPBEMCommand::kClientGame;
    } else if (magic == kHostedGameMagic) {
        command.m_eKind = SPBEMCommand::kHostedGame;
        command.m_strName = file;
    }
    return command;
}

CInitialAppState::CInitialAppState() {
    g_pInitialAppState = this;
    // Being back at the menu ends the tutorial; StartTutorial raises the flag again.
    g_bTutorialActive = false;
}

CInitialAppState::~CInitialAppState() {
    // Another menu may have registered itself before this one is deleted, so the pointer is
    // cleared only if it still names this object.
    if (g_pInitialAppState == this) g_pInitialAppState = nullptr;
    // The buttons are children of the panel or its content, so they are taken down before it.
    for (auto& control : m_Controls)
        if (control->m_hWnd) control->DestroyWindow();
    m_Controls.clear();
    if (m_wndPanel.m_hWnd) m_wndPanel.DestroyWindow();
}

// Stops the head count, web and hover timers, whose ticks would otherwise reach a menu that is
// going away. On closing it also starts the state frame timer again, since OnTimer switches that
// off while the menu rests.
void CInitialAppState::SetClosing(bool closing) {
    if (g_pMainDlg && g_pMainDlg->m_hWnd) {
        g_pMainDlg->KillTimer(kTimerHeadCount);
        g_pMainDlg->KillTimer(kTimerWeb);
        g_pMainDlg->KillTimer(kTimerHover);
        // The flag has to follow the timer: left true with no timer running, it would make
        // OnButtonHover refuse to start one, and no sub-menu would open.
        m_bHoverTimerSet = false;
        // The next screen gets the state frame the menu stopped.
        if (closing) g_pMainDlg->SetTimer(kTimerStateFrame, kStateFramePeriodMs);
    }
    CAppState::SetClosing(closing);
    if (closing) FadeTheme(false);
}

// Does nothing while game music is switched off. Fading out is skipped when the theme is not
// playing, so a second call, such as one from a start handler and one from SetClosing, does no
// harm.
void CInitialAppState::FadeTheme(bool in) {
    CSoundManager* sound = g_pSoundManager;
    if (!sound || !sound->IsGameMusicOn()) return;
    if (in) sound->m_ThemeMusic.FadeIn();
    else if (sound->m_ThemeMusic.IsPlaying()) sound->m_ThemeMusic.FadeOut();
}

void CInitialAppState::FadeLoading(bool in) {
    CSoundManager* sound = g_pSoundManager;
    if (!sound || !sound->IsGameMusicOn()) return;
    if (in) sound->m_LoadingMusic.FadeIn();
    else if (sound->m_LoadingMusic.IsPlaying()) sound->m_LoadingMusic.FadeOut();
}

// The parent for every menu button: the scrolling content once the panel has one, otherwise the
// panel itself.
CWnd* CInitialAppState::Content() {
    return m_wndPanel.m_pContent ? static_cast<CWnd*>(m_wndPanel.m_pContent) : &m_wndPanel;
}

// Loads a picture and keeps it in m_Pictures, which owns it for the life of the menu. Callers get
// a plain pointer that must not be deleted; it stays valid when the list grows, because only the
// owning pointers move.
CMaskedBitmap* CInitialAppState::Picture(const CString& file) {
    auto picture = std::make_unique<CMaskedBitmap>();
    picture->LoadImageFile(file, kMagenta, FALSE);
    m_Pictures.push_back(std::move(picture));
    return m_Pictures.back().get();
}

// Measures each line of a caption apart and returns the widest, since button captions may hold a
// line break. For "Load Last Game\nWar" the result is the larger of the two widths, not their sum.
int CInitialAppState::TextWidth(const CString& text) const {
    int widest = 0;
    int start = 0;
    // The widest line of a caption.
    for (;;) {
        const int end = text.Find(L'\n', start);
        const CString line = end < 0 ? text.Mid(start) : text.Mid(start, end - start);
        widest = std::max(widest, static_cast<int>(GetTextSize(line, 1000, g_DefaultFont).cx));
        // The last line has no break after it, so it is measured before the loop ends. An empty
        // text also takes one pass.
        if (end < 0) break;
        start = end + 1;
    }
    return widest;
}

// Creates one button in the content window, stores it in m_Controls, which owns it, and returns a
// plain pointer for further set-up. The panel must exist before the first call, because Content()
// supplies the parent.
CBCButton* CInitialAppState::AddButton(const CString& caption, const CRect& rect, int id, const wchar_t* image,
                                       const wchar_t* overImage, bool subMenu) {
    auto button = std::make_unique<CBCButton>();
    // Sub-menu buttons and arrows start hidden and appear only through ShowSubMenuGroup.
    const DWORD style = WS_CHILD | (subMenu ? 0 : WS_VISIBLE);
    button->Create(caption, style, rect, Content(), static_cast<UINT>(id));
    button->m_crBackground = kInitialAppStateWhite;
    button->m_nCaptionX = subMenu ? 65 : 55;
    if (image) button->AddImage(Picture(image), 4, 0, kMagenta, FALSE);
    // Drawn as a second image on top of the first and shifted into it, as with the arrow over the
    // tank of Quick Start.
    if (overImage) button->AddImage(Picture(overImage), 14, 8, kMagenta, FALSE);
    m_Controls.push_back(std::move(button));
    return m_Controls.back().get();
}

// Returns the first button created with this id, or null. Ids are not unique: 8047 is used by
// Internet Games and by the chat button, and 0xFFFF by the title pieces and the version text.
CBCButton* CInitialAppState::FindControl(int id) const {
    for (const auto& control : m_Controls)
        if (control->m_hWnd && control->GetDlgCtrlID() == id) return control.get();
    return nullptr;
}

CBCButton* CInitialAppState::FindHeading(int group) const {
    for (const SHeading& heading : m_Headings)
        if (heading.group == group) return heading.heading;
    return nullptr;
}

// Builds the whole menu in a fixed order: the panel first, as all buttons are its children, then
// the headings, which the featured content and the observer loop need. Many positions are
// provisional until OnSize places things for the real window size.
void CInitialAppState::Create() {
    CRect client;
    g_pMainDlg->GetClientRect(&client);
    const int W = client.Width();
    // 1. The main window's frame for the menu.
    g_pMainDlg->ShowHelpButton(false);
    g_pMainDlg->ShowMinimizeButton(true);
    g_pMainDlg->ShowMaximizeButton(true);
    g_pMainDlg->ShowCloseButton(true);
    g_pMainDlg->m_nMinWidth = 790;
    g_pMainDlg->m_nMinHeight = 560;
    g_pMainDlg->SetCaption(GetLanguageText(25, L"Dravenmoor"));
    // 2. The panel and its scrolling content.
    m_wndPanel.Create(CRect(25, 45, 725, 505), g_pMainDlg);
    m_wndPanel.CreateSubWindow();
    // 3. The title strip.
    m_pTitleLeft = AddButton(L"", CRect(0, 0, 150, 117), 0xFFFF, nullptr, nullptr, false);
    m_pTitleLeft->AddImage(Picture(GetLocalizedFilePath(L"Data\\Images\\TitleLeft.bmp")), 0, 0, kMagenta, FALSE);
    m_pTitleMiddle = AddButton(L"", CRect(150, 0, 200, 117), 0xFFFF, nullptr, nullptr, false);
    // A COLORREF keeps red in its lowest byte, so 128 is RGB(128, 0, 0), a dark red.
    m_pTitleMiddle->m_crBackground = 128;
    // Only loaded here. OnSize adds it to the middle piece as often as the window's width asks
    // for.
    m_pTitleMiddlePicture = Picture(L"Data\\Images\\TitleMiddle.bmp");
    m_pTitleRight = AddButton(L"", CRect(W - 700, 0, W - 50, 117), 0xFFFF, nullptr, nullptr, false);
    m_pTitleRight->AddImage(Picture(L"Data\\Images\\TitleRight.bmp"), 0, 0, kMagenta, FALSE);
    for (CBCButton* title : {m_pTitleLeft, m_pTitleMiddle, m_pTitleRight}) title->m_nCaptionX = 0;
    // 4-5. Headings, arrows and sub-menus.
    BuildMenu(W);
    // 6. Featured content (its buttons join the Downloads group).
    ReadFeaturedItems();
    UpdateTopRatedButton();
    UpdateRecentlyAddedButton();
    // 7-8. The right-hand column.
    BuildRightColumn(W);
    ShowUpdateButtonState();
    // 9. The quote box.
    BuildQuoteBox(W, client.Height());
    // 10. The start-up step; the hover check starts when a heading is hovered.
    g_pMainDlg->PostCommand(kCommandStartup);
    // Only headings and About report hovering. The PBEM Games button is among them, because it is
    // a sub-menu item and also the heading of its own column.
    for (const SHeading& h : m_Headings) h.heading->m_pObserver = this;
    if (m_pAbout) m_pAbout->m_pObserver = this;
    // 12. Music, and the splash stays on top until the start-up step.
    FadeTheme(true);
    if (g_pSplashDialog && g_pSplashDialog->m_hWnd)
        g_pSplashDialog->SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Creates all headings with their arrows and hidden items. Sub-menus share the same area to the
// right of the headings, which works because ShowSubMenuGroup hides everything before it shows a
// group.
void CInitialAppState::BuildMenu(int /*clientWidth*/) {
    const CString lastGame = GetProfileDataValue(GetProfileDataPath(), L"LastSinglePlayerGame");
    const CString lastPBEM = GetProfileDataValue(GetProfileDataPath(), L"LastPBEMGame");
    const bool hasLast = !lastGame.IsEmpty();
    const bool hasLastPBEM = !lastPBEM.IsEmpty();
    // The "Load Last Game" items exist only when the profile names a game. Without one, the items
    // below move up by one row of 40 pixels: Start Tutorial then stands at 305 - 40 = 265 instead
    // of 305.
    const int up = hasLast ? 0 : 40;
    const int upPBEM = hasLastPBEM ? 0 : 40;
    // Fits a sub-menu button to its caption: 65 for the icon, matching the caption offset set in
    // AddButton, and 10 spare on the right. A caption 120 wide at left 200 ends at 200 + 65 + 120
    // + 10 = 395.
    auto wide = [&](const CString& caption, int left, int top, int bottom) {
        return CRect(left, top, left + 65 + TextWidth(caption) + 10, bottom);
    };
    // Makes a heading with its arrow, a grey strip between heading and sub-menu, and records both
    // in m_Headings.
    auto heading = [&](int group, const CString& caption, const CRect& rect, const wchar_t* image) {
        SHeading h;
        h.group = group;
        h.heading = AddButton(caption, rect, kHeadingIdBase + group, image, nullptr, false);
        h.arrow = AddButton(L"", CRect(190, rect.top, 200, rect.bottom), kArrowIdBase + group, nullptr, nullptr, true);
        h.arrow->m_crBackground = RGB(128, 128, 128);
        m_Headings.push_back(h);
        // This pointer leads into m_Headings and may go stale when another heading is added, so
        // each block must finish adding its items before the next push_back.
        return &m_Headings.back();
    };
    auto item = [&](SHeading* h, const CString& caption, const CRect& rect, int id, const wchar_t* image,
                    const wchar_t* over = nullptr) {
        CBCButton* b = AddButton(caption, rect, id, image, over, true);
        h->items.push_back(b);
        return b;
    };

    // Single Player
    {
        SHeading* h = heading(kGroupSinglePlayer, GetLanguageText(27, L"Single Player"), CRect(25, 145, 180, 179),
                              L"Data\\Images\\UI-Infantry.bmp");
        item(h, GetLanguageText(2346, L"Quick Start"), CRect(200, 145, 350, 179), 8952, kTankIcon,
             L"Data\\Images\\MoveTo-Icon.bmp");
        item(h, GetLanguageText(28, L"New Game"), CRect(200, 185, 350, 219), 8001, kTankIcon);
        item(h, GetLanguageText(29, L"Load Game"), CRect(200, 225, 350, 259), 8025, kLoadIcon);
        if (hasLast) {
            const CString title = FileTitle(lastGame);
            const CString caption = GetLanguageText(2470, L"Load Last Game") + L"\n" + title;
            // The button is never narrower than 375: a title 80 wide gives 275 + max(100, 90) =
            // 375, one 200 wide gives 275 + 210 = 485.
            const int width = 275 + std::max(100, TextWidth(title) + 10);
            item(h, caption, CRect(200, 265, 200 + width, 299), 8998, kLoadIcon);
        }
        item(h, GetLanguageText(30, L"Start Tutorial"), CRect(200, 305 - up, 350, 339 - up), 8032,
             L"Data\\Images\\UI-Tutorial.bmp");
        item(h, GetLanguageText(31, L"View Old Game\n(Read Only)"), CRect(200, 345 - up, 350, 379 - up), 8722,
             L"Data\\Images\\UI-UnitTimer.png");
    }
    // Multiplayer, with the play-by-email column
    {
        SHeading* h = heading(kGroupMultiplayer, GetLanguageText(32, L"Multiplayer"), CRect(25, 185, 180, 219),
                              L"Data\\Images\\UI-Flags.bmp");
        item(h, GetLanguageText(33, L"Internet Games"), CRect(200, 185, 400, 219), 8047,
             L"Data\\Images\\Servers-Internet.bmp");
        item(h, GetLanguageText(34, L"LAN Games"), CRect(200, 225, 325, 259), 8048, L"Data\\Images\\Server-LAN.bmp");
        CBCButton* pbem = item(h, GetLanguageText(2105, L"PBEM Games"), CRect(200, 265, 335, 299), 8865,
                               L"Data\\Images\\Server-PBEM.png");
        // The second level of the menu: the PBEM Games button is the heading here, and its items
        // stand in a column further right. The entry is filled as a local and stored last, so that
        // h is not used after m_Headings has grown.
        SHeading column;
        column.group = kGroupPBEM;
        column.heading = pbem;
        column.arrow = AddButton(L"", CRect(350, 265, 360, 299), kArrowIdBase + kGroupPBEM, nullptr, nullptr, true);
        column.arrow->m_crBackground = RGB(128, 128, 128);
        auto add = [&](const CString& caption, const CRect& rect, int id, const wchar_t* image) {
            column.items.push_back(AddButton(caption, rect, id, image, nullptr, true));
        };
        add(GetLanguageText(2114, L"New Game (Create)"), CRect(360, 265, 530, 299), 8866, kTankIcon);
        add(GetLanguageText(2115, L"New Game (Join)"), CRect(360, 305, 530, 339), 8867, kTankIcon);
        add(GetLanguageText(29, L"Load Game"), CRect(360, 345, 500, 379), 8868, kLoadIcon);
        if (hasLastPBEM) {
            const CString caption = GetLanguageText(2470, L"Load Last Game") + L"\n" + FileTitle(lastPBEM);
            add(caption, wide(caption, 360, 385, 419), 8997, kLoadIcon);
        }
        add(GetLanguageText(2117, L"How Does PBEM Work?"), CRect(360, 425 - upPBEM, 550, 459 - upPBEM), 8871,
            kManualIcon);
        add(GetLanguageText(2172, L"Start Qel Messenger"), CRect(360, 465 - upPBEM, 550, 499 - upPBEM), 8877,
            L"Data\\Images\\QelMessenger.png");
        m_Headings.push_back(column);
    }
    // Downloads
    {
        SHeading* h = heading(kGroupDownloads, GetLanguageText(35, L"Downloads"), CRect(25, 225, 190, 259),
                              L"Data\\Images\\UI-FindGamesIcon.bmp");
        item(h, GetLanguageText(1951, L"Share"), CRect(200, 225, 400, 259), 8932, L"Data\\Images\\UI-Share.png");
        const CString all = GetLanguageText(2292, L"User Created Downloads (All)");
        item(h, all, wide(all, 200, 265, 299), 8933, L"Data\\Images\\UI-Updates.bmp");
    }
    // Editors
    {
        SHeading* h = heading(kGroupEditors, GetLanguageText(36, L"Editors"), CRect(25, 265, 180, 299), nullptr);
        const CString map = GetLanguageText(37, L"Map/Scenario Editor");
        item(h, map, wide(map, 200, 265, 299), 8054, nullptr);
        const CString rules = GetLanguageText(38, L"Rules Editor");
        item(h, rules, wide(rules, 200, 305, 339), 8282, nullptr);
        const CString image = GetLanguageText(2255, L"Image Editor");
        item(h, image, wide(image, 200, 345, 379), 8908, kTankIcon);
    }
    // Game Manual
    {
        SHeading* h = heading(kGroupManual, GetLanguageText(39, L"Game Manual"), CRect(25, 325, 190, 359), kManualIcon);
        item(h, GetLanguageText(40, L"Table of Contents"), CRect(200, 325, 380, 359), 8698, kManualIcon);
        item(h, GetLanguageText(41, L"Quick Tour of the Game"), CRect(200, 365, 390, 399), 8699, kManualIcon);
    }
    // Bugs/Suggestions
    {
        SHeading* h = heading(kGroupBugs, GetLanguageText(42, L"Bugs/Suggestions?"), CRect(25, 385, 190, 419),
                              L"Data\\Images\\UI-ReportABug.bmp");
        item(h, GetLanguageText(2316, L"Report a Bug\nMake a Suggestion"), CRect(200, 385, 380, 419), 8098,
             L"Data\\Images\\UI-ReportABug.bmp");
        item(h, GetLanguageText(2099, L"Visit The Forums"), CRect(200, 425, 390, 459), 1000,
             L"Data\\Images\\UI-FindGamesIcon.bmp");
    }
    // Not part of m_Headings, as it has no sub-menu. Hovering it makes OnTimer close whichever
    // group is open.
    m_pAbout = AddButton(GetLanguageText(5, L"About"), CRect(25, 425, 200, 459), 8037,
                         nullptr, nullptr, false);
    m_pAbout->AddImage(Picture(GetLocalizedFilePath(L"Data\\Images\\UI-About.bmp")), 4, 0, kMagenta, FALSE);
    m_pAbout->m_nCaptionX = 55;
}

// Creates the account, update, chat, logo and version buttons. OnSize later moves them but keeps
// the sizes given here, so widths and heights are decided in this method.
void CInitialAppState::BuildRightColumn(int W) {
    // Coordinates count from the panel, which is 50 narrower than the window. At W = 1000 the
    // column runs from 784 to 927 in a panel 950 wide; OnSize uses the same 216.
    const int left = W - 216, right = W - 73;
    m_pUserAccount = AddButton(L"", CRect(left, 150, right, 203), 8649,
                               L"Data\\Images\\UserAccount-MainMenu.bmp", nullptr, false);
    ShowUserAccount();
    m_pUpdate = AddButton(GetLanguageText(46, L"Check for Updates"), CRect(left, 210, right, 238), 8695, nullptr,
                          nullptr, false);
    m_pUpdate->AddImage(Picture(L"Data\\Skins\\Default\\ButtonX-142x27.bmp"), -1, -1, kMagenta, FALSE);
    m_pUpdate->AddImage(Picture(L"Data\\Images\\UI-Updates-Small.bmp"), 8, 6, kMagenta, FALSE);
    m_pUpdate->m_nCaptionX = 30;
    // Shares id 8047 with the Internet Games item, so a click on it opens the internet lobby too.
    m_pPlayersInChat = AddButton(GetLanguageText(45, L"- Players in Chat"), CRect(left, 245, right, 273), 8047,
                                 L"Data\\Images\\ButtonX-PlayersOnlineX0.bmp", nullptr, false);
    m_pPlayersInChat->SetTooltipText(GetLanguageText(44, L"Players in the Internet chat"));
    m_pPlayersInChat->m_nCaptionX = 30;
    m_pLogo = AddButton(L"", CRect(left, 0, left + 142, 33), 1001, L"Data\\Images\\Pellwick-Logo.png", nullptr,
                        false);
    m_pLogo->AddHoverImage(Picture(L"Data\\Images\\Pellwick-Logo-Hover.png"), 0, 0, kMagenta, FALSE);
    m_pLogo->m_nCaptionX = 0;
    CString version = g_pApp ? g_pApp->GetVersionString()
                             : FormatVersionString(kVersionMajor, kVersionMinor, kVersionBuild);
    // Created at the corner and without a command of its own; OnSize puts it just above the logo.
    m_pVersion = AddButton(version, CRect(0, 0, 176, 20), 0xFFFF, nullptr, nullptr, false);
    m_pVersion->m_crText = RGB(0x46, 0x46, 0x46);
    m_pVersion->m_bTransparent = TRUE;
    m_pVersion->m_nCaptionX = 0;
}

// Writes the own message target's name below the account label, or the "none" text when there is
// no target or its name is empty.
void CInitialAppState::ShowUserAccount() {
    if (!m_pUserAccount) return;
    CString name;
    if (CMessageTargetManager* targets = GetMessageTargetManager(); targets && targets->GetOwnTarget())
        name = targets->GetOwnTarget()->GetName();
    if (name.IsEmpty()) name = GetLanguageText(58, L"( none )");
    m_pUserAccount->SetWindowText(GetLanguageText(57, L"User Account:") + L"\n" + name);
    m_pUserAccount->m_nCaptionX = 60;
}

// Paints the panel and all its children before returning, instead of waiting for the next paint
// message.
void CInitialAppState::RepaintNow() {
    if (!m_wndPanel.m_hWnd) return;
    m_wndPanel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CInitialAppState::Repaint() { RepaintNow(); }

// Places everything that depends on the window's size. It returns early until the panel exists,
// since size messages can come before Create.
void CInitialAppState::OnSize(int cx, int cy) {
    if (!m_wndPanel.m_hWnd) return;
    // Leaves 25 pixels free at the left, right and bottom and 45 at the top for the caption.
    m_wndPanel.MoveWindow(25, 45, cx - 50, cy - 70, TRUE);
    m_wndPanel.FitSubWindow();
    // Enough 120-pixel tiles to cover the middle piece, which is cx - 800 wide. At cx = 1000 that
    // is 320 / 120 = 2 tiles, 240 pixels for a width of 200. Tiles are only ever added:
    // m_nTitleTiles remembers how many are there, and a smaller window simply shows fewer of them.
    const int tiles = std::max(0, (cx - 680) / 120);
    for (; m_nTitleTiles < tiles; ++m_nTitleTiles)
        m_pTitleMiddle->AddImage(m_pTitleMiddlePicture, 120 * m_nTitleTiles, 0, kMagenta, FALSE);
    // The window may shrink to 790, where cx - 800 is negative, so the width is held at 0.
    m_pTitleMiddle->MoveWindow(150, 0, std::max(0, cx - 800), 117, TRUE);
    // Against the right edge of the panel's inside, so that the title's
    // right end shows.
    CRect inside(0, 0, cx - 50, cy - 70);
    if (CWnd* holder = m_pTitleRight->GetParent()) holder->GetClientRect(&inside);
    m_pTitleRight->MoveWindow(inside.Width() - 650, 0, 650, 117, TRUE);
    const int d = cx - 216;
    // Moves a button and keeps its size. GetWindowRect answers in screen coordinates, so only
    // width and height are taken from it.
    auto place = [](CBCButton* b, int x, int y) {
        if (!b) return;
        CRect r;
        b->GetWindowRect(&r);
        b->MoveWindow(x, y, r.Width(), r.Height(), TRUE);
    };
    place(m_pUserAccount, d, 150);
    place(m_pUpdate, d, 210);
    place(m_pPlayersInChat, d, 245);
    place(m_pLogo, d, cy - 127);
    // The text is 20 high and starts 25 above the logo, which leaves a gap of 5 pixels.
    place(m_pVersion, cx - 243, cy - 152);
    PlaceQuoteBox(cx, cy);
}

void CInitialAppState::HideSubMenus() {
    for (const SHeading& h : m_Headings) {
        if (h.arrow) h.arrow->ShowWindow(SW_HIDE);
        for (CBCButton* b : h.items) b->ShowWindow(SW_HIDE);
    }
}

// Opens one group and closes the rest, or closes all for kGroupNone. Everything is hidden first,
// because the groups overlap on the screen.
void CInitialAppState::ShowSubMenuGroup(int group) {
    m_nOpenGroup = group;
    HideSubMenus();
    if (group == kGroupNone) return;
    for (const SHeading& h : m_Headings) {
        // The PBEM column hangs from a button of the Multiplayer sub-menu, so that sub-menu has to
        // stay open beside it.
        const bool show = h.group == group || (group == kGroupPBEM && h.group == kGroupMultiplayer);
        if (!show) continue;
        if (h.arrow) h.arrow->ShowWindow(SW_SHOW);
        for (CBCButton* b : h.items) b->ShowWindow(SW_SHOW);
    }
}

// Handles the version and chat replies, puts the state frame timer to rest and, on hover ticks,
// follows the pointer. The m_bClosing test matters: without it the menu could stop the frame timer
// that SetClosing has just started for the next screen.
void CInitialAppState::OnTimer(UINT id) {
    if (id == kTimerVersionReply) ReadServerVersionReply();
    if (id == kTimerHeadCount) RequestChatHeadCount();
    if (id == kTimerWeb) ReadChatHeadCountReply();
    // Nothing of the menu moves by frames: a resting menu lets the main
    // window sleep until the next screen sets its state frame again.
    if (id == kTimerStateFrame && g_pMainDlg && !m_bClosing) g_pMainDlg->KillTimer(kTimerStateFrame);
    if (id != kTimerHover) return;
    // Once the pointer has left the headings, polling ends but the open group stays open, so that
    // the user can move across to its items. The next hover starts the timer again.
    if (!AnyHeadingHovering()) {
        if (g_pMainDlg) g_pMainDlg->KillTimer(kTimerHover);
        m_bHoverTimerSet = false;
        return;
    }
    // The order of the headings decides when two report the pointer.
    static constexpr int kOrder[] = {kGroupSinglePlayer, kGroupMultiplayer, kGroupPBEM, kGroupDownloads,
                                     kGroupEditors, kGroupManual, kGroupBugs};
    for (int group : kOrder) {
        CBCButton* heading = FindHeading(group);
        // The PBEM heading is hidden until Multiplayer is open, so a heading has to be visible to
        // count.
        if (heading && heading->IsWindowVisible() && heading->IsHovering()) {
            // A group already open is left alone; opening it again on each tick would hide and
            // show its buttons over and over.
            if (m_nOpenGroup != group) ShowSubMenuGroup(group);
            return;
        }
    }
    if (m_pAbout && m_pAbout->IsHovering() && m_nOpenGroup != kGroupNone) ShowSubMenuGroup(kGroupNone);
}

bool CInitialAppState::AnyHeadingHovering() const {
    if (m_pAbout && m_pAbout->IsHovering()) return true;
    for (const SHeading& h : m_Headings)
        if (h.heading && h.heading->IsHovering()) return true;
    return false;
}

// Starts the hover timer at the first report and ignores further ones while it runs. A closing
// menu starts none, as SetClosing has already stopped it.
void CInitialAppState::OnButtonHover(CBCButton*) {
    if (m_bHoverTimerSet || m_bClosing || !g_pMainDlg) return;
    g_pMainDlg->SetTimer(kTimerHover, kHoverPeriodMs);
    m_bHoverTimerSet = true;
}

// Loads the game images and then the default unitset. The unitset is made current before its
// images are loaded; if none is found, both steps are left out. The splash window goes last, and
// OnCommand accepts clicks from then on.
void CInitialAppState::RunStartupTasks() {
    if (g_pAppImages) g_pAppImages->LoadGameImages();
    if (g_pCommonState) {
        if (CUnitset* unitset = g_pCommonState->SelectUnitset(GetDefaultUnitsetName(), CString(), false)) {
            g_pCommonState->SetUnitset(unitset);
            g_pCommonState->LoadUnitsetImages();
        }
    }
    // Only its window goes: the main window's run may still name the splash
    // as its owner; the application deletes the object after the run.
    if (g_pSplashDialog && g_pSplashDialog->m_hWnd) g_pSplashDialog->DestroyWindow();
}

// Runs once per menu, while the heavy tasks inside run once per program. Afterwards it asks for
// the chat head count and opens a PBEM game named on the command line, if there is one.
void CInitialAppState::HandleStartupCommand() {
    if (m_bStartupHandled) return;
    m_bStartupHandled = true;
    if (s_bFirstStart) {
        if (g_pSplashDialog && g_pSplashDialog->m_hWnd)
            g_pSplashDialog->SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        RunStartupTasks();
        CheckServerVersion();
        s_bFirstStart = false;
    }
    RequestChatHeadCount();
    if (g_pApp && !g_pApp->m_bCommandLineHandled) {
        // Marked before the words are read, and kept in the application rather than in the menu,
        // so returning from the game does not open it a second time.
        g_pApp->m_bCommandLineHandled = true;
        const SPBEMCommand command = ReadPBEMCommandLine(g_pApp->m_Arguments, GetSavedGamesFolder());
        if (command.m_eKind == SPBEMCommand::kClientGame && g_pCommonState) {
            g_pCommonState->LoadGame_Client(command.m_strName, nullptr);
            return;
        }
        if (command.m_eKind == SPBEMCommand::kHostedGame && g_pCommonState) {
            g_pCommonState->LoadGame(command.m_strName, true, nullptr);
            return;
        }
    }
    // Asks again every 60000 ms, which is one minute. The PBEM branches above return first, so a
    // menu that is giving way to a game sets no such timer.
    if (g_pMainDlg) g_pMainDlg->SetTimer(kTimerHeadCount, 60000);
}

// Passes menu ids to their handlers. The start-up command is taken before the splash test, because
// it is the one that removes the splash; any other command is dropped while the splash window
// stands.
void CInitialAppState::OnCommand(int id) {
    if (id == kCommandStartup) {
        HandleStartupCommand();
        return;
    }
    if (g_pSplashDialog && g_pSplashDialog->m_hWnd) return;
    switch (id) {
        case ID_CAPTION_CLOSE: g_pMainDlg->PostMessage(WM_CLOSE); break;
        case 8952: QuickStart(); break;
        case 8001: NewGame(false); break;
        case 8866: NewGame(true); break;
        case 8867: JoinPBEMGame(); break;
        case 8098:
            if (IGameSetupDialogs* dialogs = GetGameSetupDialogs()) dialogs->RunBugReport();
            break;
        case 8025: LoadGame(); break;
        case 8998: LoadLastGame(); break;
        case 8032: StartTutorial(); break;
        case 8722: ViewOldGame(); break;
        case 8868: LoadPBEMGame(); break;
        case 8997: LoadLastPBEMGame(); break;
        case 8877: StartMessenger(); break;
        case 8037: ShowAbout(); break;
        case 8695: ManualUpdateCheck(); break;
        case 8698: OpenRulesBrowser(L"page:Contents.html"); break;
        case 8699: OpenRulesBrowser(L"page:GettingStarted.html"); break;
        case 8871: OpenRulesBrowser(L"page:PlayByEmail.html"); break;
        // A click on the empty panel closes the open sub-menu.
        case kCommandPanelClick: ShowSubMenuGroup(kGroupNone); break;
        case 8054:
            // The switch deletes this menu once the command is handled.
            CProgressDialog::Begin(GetLanguageText(54, L"Opening Map Editor"));
            g_pMainDlg->SwitchState(new CMapEditorAppState);
            CProgressDialog::End();
            break;
        case 8908: g_pMainDlg->SwitchState(new CImageEditorAppState); break;
        case 8933:
            if (IContentBrowser* content = GetContentBrowser()) content->Open(2, CString(), CString());
            break;
        case 8932:
            if (IContentBrowser* content = GetContentBrowser()) content->Open(3, CString(), CString());
            break;
        case 8934:
        case 8935:
            // A featured file: the Downloads tab searches for its thread.
            if (IContentBrowser* content = GetContentBrowser())
                content->Open(2, (id == 8934 ? m_TopRated : m_RecentlyAdded).m_strFileThread, CString());
            break;
        case 8047: OpenMultiplayer(CMultiplayerGameSetupAppState::kModeInternet); break;
        case 8048: OpenMultiplayer(CMultiplayerGameSetupAppState::kModeLAN); break;
        default: break;  // the screens and dialogs of the other commands come later
    }
}

// The common last step of Quick Start, New Game and the tutorial. It takes ownership of the
// settings, changes the music and repaints the window first, so that no remains of a dialog stay
// visible during the load.
void CInitialAppState::StartGameFromRecord(std::unique_ptr<CWorldBuildDesc> settings) {
    FadeTheme(false);
    FadeLoading(true);
    g_pMainDlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The game screen replaces this menu inside NewGame; the menu is deleted
    // once this command is handled.
    if (g_pCommonState) g_pCommonState->NewGame(std::move(settings));
    FadeLoading(false);
}

// Cancelling the dialog leaves the menu and its music as they were, since the fades begin only in
// StartGameFromRecord.
void CInitialAppState::QuickStart() {
    IGameSetupDialogs* dialogs = GetGameSetupDialogs();
    if (!dialogs) return;
    auto settings = std::make_unique<CWorldBuildDesc>();
    if (!dialogs->RunQuickStart(*settings)) return;
    StartGameFromRecord(std::move(settings));
}

void CInitialAppState::NewGame(bool pbem) {
    IGameSetupDialogs* dialogs = GetGameSetupDialogs();
    if (!dialogs) return;
    auto settings = std::make_unique<CWorldBuildDesc>();
    if (!dialogs->RunNewGame(*settings, pbem)) return;
    StartGameFromRecord(std::move(settings));
}

// Lets the user pick a game and loads it. The window is repainted right after the dialog closes,
// because the load that follows keeps this thread busy.
void CInitialAppState::LoadGame() {
    DebugLog(L"CInitialAppState::OnCommand()-ID_FILEBUTTON");
    CLoadSaveDialog2 dialog(g_pMainDlg);
    dialog.m_abGameKinds[0] = true;
    if (dialog.DoModal() != IDOK) return;
    g_pMainDlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (dialog.m_strFileNameExt.IsEmpty() || !g_pCommonState) return;
    FadeTheme(false);
    FadeLoading(true);
    g_pCommonState->LoadGame(dialog.m_strFileNameExt, true, nullptr);
    FadeLoading(false);
}

void CInitialAppState::LoadLastGame() {
    const CString name = GetProfileDataValue(GetProfileDataPath(), L"LastSinglePlayerGame");
    if (name.IsEmpty() || !g_pCommonState) return;
    FadeTheme(false);
    FadeLoading(true);
    g_pCommonState->LoadGame(name, true, nullptr);
    FadeLoading(false);
}

void CInitialAppState::LoadPBEMGame() {
    CLoadSaveDialog2 dialog(g_pMainDlg);
    dialog.m_abGameKinds[2] = true;
    if (dialog.DoModal() != IDOK) return;
    g_pMainDlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (dialog.m_strFileNameExt.IsEmpty()) return;
    // The dialog may leave the plain name empty; the title is then cut from the file name.
    const CString title = dialog.m_strFileName.IsEmpty() ? FileTitle(dialog.m_strFileNameExt) : dialog.m_strFileName;
    OpenPBEMGame(dialog.m_strFileNameExt, title);
}

void CInitialAppState::JoinPBEMGame() {
    IGameSetupDialogs* dialogs = GetGameSetupDialogs();
    CString key;
    if (!dialogs || !dialogs->RunJoinPBEMGame(key) || key.IsEmpty()) return;
    // The seat's game was saved as "<key>.game"; it opens as a client's game.
    OpenPBEMGame(key + L".game", key);
}

// Reads the profile again instead of using what BuildMenu saw. OpenPBEMGame wrote the value, so it
// is a file name with its extension.
void CInitialAppState::LoadLastPBEMGame() {
    const CString name = GetProfileDataValue(GetProfileDataPath(), L"LastPBEMGame");
    if (name.IsEmpty()) return;
    OpenPBEMGame(name, FileTitle(name));
}

// The shared way in for joined, picked and last PBEM games. A hosted game is loaded by its file
// name, a client's by clientName, so callers have to pass both.
void CInitialAppState::OpenPBEMGame(const CString& fileName, const CString& clientName) {
    // The name comes from Profile.data or the file list: a file of the saved-games folder only.
    if (!g_pCommonState || !IsBareFileName(fileName)) return;
    FadeTheme(false);
    FadeLoading(true);
    // Remembered before loading, so that the next menu offers this game under "Load Last Game".
    SetProfileDataValue(GetProfileDataPath(), L"LastPBEMGame", fileName);
    // The file's magic tells a hosted game from a client's.
    CByteStream stream;
    stream.LoadFromFile(GetSavedGamesFolder() + fileName, 4);
    // Whatever lacks the hosted magic, a missing or short file included, goes to the client
    // loader.
    if (stream.GetLength() >= 4 && stream.GetInt32() == kHostedGameMagic)
        g_pCommonState->LoadGame(fileName, true, nullptr);
    else
        g_pCommonState->LoadGame_Client(clientName, nullptr);
    FadeLoading(false);
}

// Reads the tutorial scenario into fresh settings, makes player 1 the local user and player 2 a
// novice AI, and starts it like any new game. Other players keep what the scenario gave them.
void CInitialAppState::StartTutorial() {
    if (!g_pCommonState) return;
    g_bTutorialActive = true;
    auto settings = std::make_unique<CWorldBuildDesc>();
    settings->m_iMapKind = 2;
    CHeaderInformationForScenario header;
    if (!g_pCommonState->ReadScenarioHeader(GetMapsAndScenariosFolder() + L"Tutorial.scen", &header,
                                            settings.get())) {
        // Taken back on failure, because the user stays in this menu and its constructor will not
        // run again to reset the flag.
        g_bTutorialActive = false;
        CWarningDialog warning(0, GetLanguageText(53, L"Error"),
                               GetLanguageText(731, L"The tutorial file is invalid."), false, g_pMainDlg);
        warning.DoModal();
        return;
    }
    settings->m_strMapTitle = L"Tutorial";
    settings->SetMapFileName(L"Tutorial.scen");
    for (auto& player : settings->m_Players) {
        if (player->m_iNumber == 1) {
            player->m_strName = GetLanguageText(55, L"Player 1");
            player->m_iKind = enumLocalPlayer;
            if (CMessageTargetManager* targets = GetMessageTargetManager()) {
                player->m_iMessageTargetId = targets->GetOwnId();
                if (targets->GetOwnTarget()) player->m_strMessageTargetName = targets->GetOwnTarget()->GetName();
            }
        } else if (player->m_iNumber == 2) {
            player->m_strName = GetLanguageText(56, L"Player 2");
            player->m_iKind = enumNoviceAI;
        }
    }
    StartGameFromRecord(std::move(settings));
}

// Opens an ended game for watching. The header is read before the music changes, so an unreadable
// file or a game without m_bWorldGameState ends in a warning and the menu carries on.
void CInitialAppState::ViewOldGame() {
    CLoadSaveDialog2 dialog(g_pMainDlg);
    dialog.m_abGameKinds[3] = true;
    if (dialog.DoModal() != IDOK) return;
    CHeaderInformationForGame header;
    const bool read = g_pCommonState && !dialog.m_strFileNameExt.IsEmpty() &&
                      g_pCommonState->ReadGameFileHeader(GetSavedGamesFolder() + dialog.m_strFileNameExt, header);
    if (!read || !header.m_bWorldGameState) {
        CWarningDialog warning(0, GetLanguageText(53, L"Error"),
                               GetLanguageText(732, L"Error: Only games which have ended can be viewed."), false,
                               g_pMainDlg);
        warning.DoModal();
        return;
    }
    g_pMainDlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    FadeTheme(false);
    FadeLoading(true);
    // Its turns are only watched: the server world's worker does not start.
    g_pCommonState->LoadGame(dialog.m_strFileNameExt, false, nullptr);
    FadeLoading(false);
}

// Starts the messenger program from the game's folder as a process of its own and returns at once.
// If no executable file is found there, a warning is shown instead.
void CInitialAppState::StartMessenger() {
    CString folder = g_pApp ? g_pApp->GetProgramFolder() : CString();
    if (folder.IsEmpty()) {
        char self[4096];
        // Used when the application names no folder. One byte stays free because readlink writes
        // no closing zero, which is added below. For "/opt/game/play" the folder becomes
        // "/opt/game".
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (n > 0) {
            self[n] = 0;
            std::string path(self);
            folder = CString(qel::Utf8ToWide(path.substr(0, path.rfind('/'))).c_str());
        }
    }
    const std::string program = qel::WideToUtf8(qel::JoinPath(folder, L"QelMessenger"));
    if (::access(program.c_str(), X_OK) != 0) {
        CWarningDialog warning(0, GetLanguageText(53, L"Error"),
                               L"Qel Messenger is not installed beside the game.", false, g_pMainDlg);
        warning.DoModal();
        return;
    }
    // Started on its own; the messenger ignores its two words.
    std::string arg0 = program, arg1 = "Qel", arg2 = "2";
    // The strings must outlive the posix_spawn call, so they are held in locals; the null marks
    // the end of the list.
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    pid_t pid = 0;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own separates the messenger from the game's terminal, so signals sent from
    // there do not end it together with the game.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // posix_spawn returns 0 on success and an error number otherwise. The thread that follows
    // copies the pid and uses nothing of this menu, so it may outlive it; without the wait, an
    // ended messenger would remain as a zombie while the game runs.
    if (posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environ) == 0) {
        // Reaped once it ends, without waiting here.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    }
    posix_spawnattr_destroy(&attributes);
}

// Starts the network, asks for a login name and switches to the game setup screen in internet or
// LAN mode. A cancelled login or an empty name leaves the menu open, with the network already
// started.
void CInitialAppState::OpenMultiplayer(int mode) {
    if (CNetworkBaseObject* network = GetNetworkObject()) network->Startup();
    IGameSetupDialogs* dialogs = GetGameSetupDialogs();
    CString user;
    int lanChoice = 0;
    const bool lan = mode == CMultiplayerGameSetupAppState::kModeLAN;
    if (!dialogs || !dialogs->RunChatLogin(lan ? 1 : 0, user, lanChoice) || user.IsEmpty()) return;
    // The name is set before the switch, so the next screen finds the message target already
    // carrying it.
    if (CMessageTargetManager* targets = GetMessageTargetManager()) targets->SetLocalName(user);
    // The switch deletes this menu once the command is handled.
    g_pMainDlg->SwitchState(new CMultiplayerGameSetupAppState(mode, CString(), user));
}

void CInitialAppState::ShowAbout() {
    CAboutDlg about(g_pMainDlg);
    about.DoModal();
}
