/*
 * Builds, lays out and takes down the in-game screen, and routes its commands. Create makes the
 * minimap, the map area, the controls and the unit bar, mostly at provisional places; OnSize then
 * runs LayoutWindows, which computes the real ones from the window's size. Controls live in one
 * owned list and are found again by their command id, the same id that OnCommand switches on. The
 * map window is only borrowed from the main window and is handed back by the destructor. Worlds
 * belong to the common state, so the screen must let go of them whenever they change or end.
 */
#include "states/GameAppState.h"
#include "states/SubmittedPlayersTooltip.h"
#include "ui/ingame/ReportSeams.h"

#include <algorithm>
#include <atomic>

#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/SoundManager.h"
#include "app/TutorialWindow.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/Minimap.h"
#include "platform/HostServices.h"
#include "net/MessageManager.h"
#include "net/MessageRecord.h"
#include "objects/Poi.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"
#include "platform/gui/WindowSystem.h"
#include "states/GameScreens.h"
#include "ui/lobby/InstantMessengerSeam.h"
#include "states/GameUnitBarHost.h"
#include "ui/ingame/StateSeams.h"
#include "mapview/images/AppImages.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCSuperScroll.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/MessageDialogs.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayer.h"

CGameAppState* g_pGameScreen = nullptr;

namespace {
// Atomic, so that GameScreenExists can be asked from another thread, which the plain pointer above
// does not allow.
std::atomic<bool> g_bGameScreenExists{false};
}

bool GameScreenExists() { return g_bGameScreenExists; }

namespace {

constexpr COLORREF kButtonBackground = 0xB7ADA8;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kScrollBarId = 1000;

CString ProfileIni() { return qel::JoinPath(qel::GetUserDataFolder(), L"Profile.ini"); }

// Only the first character counts: "1" is on, while "0", "true" and an empty text are off. The
// fallback is itself such a text, used when the key is missing.
bool ReadFlag(const wchar_t* key, const wchar_t* fallback) {
    const CString text = qel::GetPrivateProfileString(L"Preferences", key, fallback, ProfileIni());
    return !text.IsEmpty() && text[0] == L'1';
}

void WriteFlag(const wchar_t* key, bool on) {
    qel::WritePrivateProfileString(L"Preferences", key, on ? L"1" : L"0", ProfileIni());
}

// One control of the fixed table: its command, caption or tooltip, pictures
// and place at creation (an empty rectangle: the layout places it).
struct SControl {
    // Sent to OnCommand on a click and searched for by FindControl. It need not be unique:
    // CreateControls adds a second 8188.
    int id;
    // Number in the language table; 0 skips the lookup and takes the text as it stands.
    int textId;
    const wchar_t* text;
    // True creates the button without a caption and gives the text to its tooltip; false makes the
    // text the caption and sets no tooltip.
    bool tooltipOnly;
    const wchar_t* image;
    const wchar_t* disabledImage;
    CRect rect;
    bool visible;
};

// CreateControls walks the rows in order. The three sentry rows with text number 0 get their tips
// from UpdateSentryTooltips, because those tips name the current hot key; 8846 has no key and so
// keeps a fixed tip here.
const SControl kControls[] = {
    {8098, 563, L"Report Bug", true, L"Data\\Images\\UI-ReportABug-Small.bmp", nullptr, CRect(20, 137, 44, 158), true},
    {8088, 564, L"Save", true, L"Data\\Images\\UI-File.bmp", nullptr, CRect(43, 137, 67, 158), true},
    {8087, 565, L"Load", true, L"Data\\Images\\UI-Folder.bmp", L"Data\\Images\\UI-Folder-Disable.bmp",
     CRect(73, 137, 97, 158), true},
    {8028, 566, L"Game Settings", true, L"Data\\Images\\GlobePage.bmp", nullptr, CRect(105, 137, 129, 158), true},
    {8027, 567, L"Preferences", true, L"Data\\Images\\UI-Preferences.bmp", nullptr, CRect(135, 137, 159, 158), true},
    {8032, 568, L"User Manual", true, L"Data\\Images\\UI-UserManual.png", nullptr, CRect(164, 137, 188, 158), true},
    {8583, 569, L"Field Orders", false, L"Data\\Images\\FieldOrders.png", nullptr, CRect(205, 132, 378, 160), false},
    {8552, 0, L"", true, nullptr, nullptr, CRect(387, 133, 416, 159), false},  // tooltips with their keys
    {8777, 0, L"", true, nullptr, nullptr, CRect(422, 133, 451, 159), false},
    {8846, 572, L"Sentry for five turns", true, nullptr, nullptr, CRect(457, 133, 486, 159), false},
    {8778, 0, L"", true, nullptr, nullptr, CRect(492, 133, 521, 159), false},
    {8041, 574, L"Build Airfield", true, L"Data\\Images\\UI-Airfield2.bmp", L"Data\\Images\\UI-Airfield2-d.bmp",
     CRect(538, 132, 593, 160), false},
    {8136, 575, L"Upgrade Unit", true, L"Data\\Images\\Upgrade.bmp", L"Data\\Images\\Upgrade-disabled.bmp",
     CRect(595, 133, 627, 159), false},
    {8524, 576, L"Repeat Orders [R]", true, L"Data\\Images\\UI-Patrol.bmp", L"Data\\Images\\UI-Patrol-disabled.bmp",
     CRect(645, 133, 677, 159), false},
    {8039, 577, L"Clear Orders [C]", true, L"Data\\Images\\UI-Stop.bmp", L"Data\\Images\\UI-Stop-disabled.bmp",
     CRect(680, 136, 703, 160), false},
    {8733, 578, L"Remove Last Order [X]", true, L"Data\\Images\\UI-Stop-OneOrder.bmp",
     L"Data\\Images\\UI-Stop-OneOrder-disabled.bmp", CRect(710, 136, 733, 160), false},
    {8188, 579, L"Disband", true, L"Data\\Images\\UI-Disband.bmp", L"Data\\Images\\UI-Disband-disabled.bmp",
     CRect(752, 133, 782, 159), false},
    {8750, 0, L"", false, L"Data\\Skins\\Default\\Selection180x23.bmp", nullptr, CRect(245, 132, 426, 160), false},
    {8743, 581, L"Rally Point (Ground Units)", true, nullptr, nullptr, CRect(), false},
    {8744, 582, L"Rally Point (Sea Units)", true, nullptr, nullptr, CRect(), false},
    {8745, 583, L"Rally Point (Air Units)", true, nullptr, nullptr, CRect(), false},
    {8746, 584, L"Clear Rally Point", true, L"Data\\Images\\UI-Stop.bmp", L"Data\\Images\\UI-Stop-disabled.bmp",
     CRect(), false},
};

}  // namespace

// Registers the screen and reads its options, but makes no window; that is left to Create. With no
// stored value, autosave and the city dialog's tab switching are on and the double autosave is
// off. The tutorial flag is copied here, and Create later decides by the copy whether to build the
// tutorial panel.
CGameAppState::CGameAppState() {
    g_pGameScreen = this;
    g_pInGameScreen = this;
    g_bGameScreenExists = true;
    m_bTutorial = g_bTutorialActive;
    m_bAutosave = ReadFlag(L"Autosave", L"1");
    m_bAutosaveTwice = ReadFlag(L"AutosaveTwice", L"0");
    m_bCityDialogAutoSwitchTab = ReadFlag(L"CityDialogAutoSwitchTab", L"1");
    g_bCityDialogOpen = false;
    qel::SetPictureErrorBoxesQuiet(true);
    g_pTutorialGame = GameTutorialSteps();
}

// The order matters: the message sources and timers are cut off first, then the network ends, then
// the worlds go, and only then are the windows destroyed. A message or timer coming later would
// otherwise reach a screen that is half gone.
CGameAppState::~CGameAppState() {
    if (m_nNewTurnStep > 0) qel::gui::HoldPicture(false);
    g_bCityDialogOpen = false;
    qel::SetPictureErrorBoxesQuiet(false);
    // Cleared only while it still holds this screen's steps, so that steps installed by something
    // else stay in place.
    if (g_pTutorialGame == GameTutorialSteps()) g_pTutorialGame = nullptr;
    // The tooltip window was given a plain pointer to m_pSubmittedTooltip, which dies with this
    // object. It must be removed before the controls are destroyed, since FindControl passes over
    // a control that has no window.
    if (CBCButton* submitted = FindControl(9993); submitted && g_pBCTooltip2) g_pBCTooltip2->RemoveWindow(submitted);
    DestroyUnitBar();
    if (CMessageManager* messages = GetMessageManager()) messages->RemoveObserver(this);
    if (g_pMainDlg && g_pMainDlg->m_hWnd) {
        g_pMainDlg->KillTimer(1029);
        g_pMainDlg->KillTimer(1031);
        g_pMainDlg->KillTimer(19);
    }
    if (g_pTutorialPanel == this) g_pTutorialPanel = nullptr;
    // Nothing of the game's network may reach the next game or the lobby.
    EndPBEMGame();
    EndGameNetworking();
    // The game ends with its screen: threads stopped, worlds deleted.
    if (g_pCommonState) g_pCommonState->Clear();
    // The map window goes back to the main window, hidden and without a world.
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        // The map window is borrowed, so it is emptied and hidden instead of destroyed. Its scroll
        // bar pointers are cleared because the bars do not outlive this screen. The change of
        // parent has to come before m_wndMapContainer is destroyed below, as destroying a window
        // also destroys its children.
        m_pMapWindow->SetWorld(nullptr);
        m_pMapWindow->m_pHorizontalScroll = nullptr;
        m_pMapWindow->m_pVerticalScroll = nullptr;
        m_pMapWindow->ShowWindow(SW_HIDE);
        if (g_pMainDlg && g_pMainDlg->m_hWnd) m_pMapWindow->SetParent(g_pMainDlg);
    }
    m_pMapWindow = nullptr;
    if (m_pMinimap) {
        // The minimap drops its link to the map window before its own window is destroyed, so
        // nothing it does on the way out can reach the map.
        m_pMinimap->m_pMapWindow = nullptr;
        if (m_pMinimap->m_hWnd) m_pMinimap->DestroyWindow();
    }
    for (auto& control : m_Controls)
        if (control->m_hWnd) control->DestroyWindow();
    if (m_pTutorialPanel && m_pTutorialPanel->m_hWnd) m_pTutorialPanel->DestroyWindow();
    for (CBCButton* panel : {m_pReportsPanel.get(), m_pMessengerPanel.get()})
        if (panel && panel->m_hWnd) panel->DestroyWindow();
    m_pReports.reset();
    m_pMessenger.reset();
    if (m_wndMapContainer.m_hWnd) m_wndMapContainer.DestroyWindow();
    // If another game screen was constructed before this one is destroyed, the pointer and the
    // flag already speak for that one and must stay as they are.
    if (g_pGameScreen == this) {
        g_pGameScreen = nullptr;
        g_bGameScreenExists = false;
    }
    if (g_pInGameScreen == this) g_pInGameScreen = nullptr;
}

// The timer, the AI thread and the city dialog flag are dealt with whatever the argument is; only
// the fade-out of the music depends on it.
void CGameAppState::SetClosing(bool closing) {
    if (g_pMainDlg && g_pMainDlg->m_hWnd) g_pMainDlg->KillTimer(19);
    if (g_pCommonState) g_pCommonState->StopAIThread();
    g_bCityDialogOpen = false;
    CAppState::SetClosing(closing);
    if (closing) FadeInGameMusic(false);
}

// Does nothing without a sound manager or with the game music switched off. Asking for a fade in
// while the track plays leaves it alone instead of starting it over. A fade out is also started
// when a fade in is under way but the stream reports that it is not playing, or the music would go
// on rising after the screen has closed.
void CGameAppState::FadeInGameMusic(bool in) {
    CSoundManager* sound = g_pSoundManager;
    if (!sound || !sound->IsGameMusicOn()) return;
    CBCAudiereSound& music = sound->m_InGameMusic;
    // A fade in under way counts as playing: its stream may have run dry for a moment.
    if (in && !music.IsPlaying()) music.FadeIn();
    else if (!in && (music.IsPlaying() || music.GetFadeDirection() == 1)) music.FadeOut();
}

// On leaving, the global is cleared only if it is still this screen. When the next state has been
// activated first and has put itself there, its pointer survives.
bool CGameAppState::SetActive(bool active) {
    CAppState::SetActive(active);
    if (active) {
        g_pGameAppState = this;
        Tutorial_WritePage();
    } else if (g_pGameAppState == this) {
        g_pGameAppState = nullptr;
    }
    return true;
}

// Points the screen and its windows at a world, which may be null. The cast leaves m_pPlayerWorld
// null for a world that is not a player's, such as the server's in a game of computers only;
// GetPlayerNumber then gives 0 and OnCommand begins the turns itself. Called before Create it only
// stores the pointers, and CreateMapArea passes the world to the map window later.
void CGameAppState::SetViewedWorld(CWorldDesc* world, CWorldDesc* second) {
    if (const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr)
        SetGameTimer(settings->m_bUseGameTimer, settings->m_iSecondsPerTurn);
    m_pWorld = world;
    m_pSecondWorld = second;
    m_pPlayerWorld = dynamic_cast<CWorldDescPlayer*>(world);
    m_pOrderWorld = world;
    if (m_pMapWindow && m_pMapWindow->m_hWnd) m_pMapWindow->SetWorld(world);
    if (m_pUnitBar) m_pUnitBar->SetWorld(world);
}

// Takes the world away from the map and the unit bar before the screen's own pointers are cleared,
// so that no window goes on drawing a world that is about to be deleted.
void CGameAppState::DetachWorlds() {
    if (m_pMapWindow && m_pMapWindow->m_hWnd) m_pMapWindow->SetWorld(nullptr);
    if (m_pUnitBar) m_pUnitBar->SetWorld(nullptr);
    m_pWorld = m_pSecondWorld = nullptr;
    m_pPlayerWorld = nullptr;
    m_pOrderWorld = nullptr;
}

bool CGameAppState::IsPBEMGame() const {
    const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    return settings && settings->IsPBEMGame();
}

// The dereference needs no check of its own: IsPBEMGame is true only when the common state exists,
// and the && stops before it otherwise. The host is the machine that also runs the server's world.
bool CGameAppState::IsPBEMHost() const { return IsPBEMGame() && g_pCommonState->GetServerWorld() != nullptr; }

int CGameAppState::GetPlayerNumber() const { return m_pPlayerWorld ? m_pPlayerWorld->GetOwnPlayer() : 0; }

void CGameAppState::DeselectAllObjects() {
    if (m_pWorld) m_pWorld->DeselectAllObjects();
}

void CGameAppState::ClearSelectionList() {
    if (m_pWorld) m_pWorld->ClearSelectionList();
}

// Loads a picture once and hands out the same bitmap afterwards. m_PictureNames and m_Pictures run
// in parallel, so entry i of one belongs to entry i of the other and both must grow together. The
// bitmaps are held by pointer, which keeps a returned address valid when the list grows. The
// result of loading is not looked at, so a file that failed stays cached and is not tried again.
CMaskedBitmap* CGameAppState::Picture(const CString& file) {
    // Indicators ask again at every change: one bitmap per file.
    for (size_t i = 0; i < m_PictureNames.size(); ++i)
        if (m_PictureNames[i] == file) return m_Pictures[i].get();
    m_PictureNames.push_back(file);
    auto picture = std::make_unique<CMaskedBitmap>();
    picture->LoadImageFile(file, kMagenta, FALSE);
    m_Pictures.push_back(std::move(picture));
    return m_Pictures.back().get();
}

// The list owns the button and the caller gets a plain pointer, good until the screen is
// destroyed. The order of the calls counts, because FindControl returns the first match.
CBCButton* CGameAppState::AddControl(const CString& caption, const CRect& rect, int id, CWnd* parent, bool visible) {
    auto button = std::make_unique<CBCButton>();
    button->Create(caption, WS_CHILD | (visible ? WS_VISIBLE : 0), rect, parent, static_cast<UINT>(id));
    button->m_crBackground = kButtonBackground;
    m_Controls.push_back(std::move(button));
    return m_Controls.back().get();
}

// Returns the first live control with the id, or null. Of two controls sharing an id the later one
// cannot be reached this way and needs a pointer of its own, as m_pAirfieldDisband is for 8188.
CBCButton* CGameAppState::FindControl(int id) const {
    for (const auto& control : m_Controls)
        if (control->m_hWnd && control->GetDlgCtrlID() == id) return control.get();
    return nullptr;
}

// Null, like the previous button below, when there is no tutorial panel and again after
// ExitTutorial has moved the buttons out.
CWnd* CGameAppState::GetNextButton() { return m_pTutorialNext.get(); }

CWnd* CGameAppState::GetPrevButton() { return m_pTutorialPrev.get(); }

void CGameAppState::Create() {
    CRect client;
    g_pMainDlg->GetClientRect(&client);
    m_nWidth = client.Width();
    m_nHeight = client.Height();
    // The old value is put back at the end instead of false, so a caller that was already busy
    // stays busy.
    const bool wasBusy = g_bBusy;
    g_bBusy = true;
    g_pMainDlg->ShowHelpButton(false);
    g_pMainDlg->ShowMinimizeButton(true);
    g_pMainDlg->ShowMaximizeButton(true);
    g_pMainDlg->ShowCloseButton(true);
    // 2. The minimap and its picture.
    m_pMinimapPicture = std::make_unique<CMaskedBitmap>();
    {
        CClientDC dc(g_pMainDlg);
        // The size matches the minimap's rectangle below: 148 - 44 and 135 - 31 both give 104.
        // Change them together.
        m_pMinimapPicture->CreateCompatibleBitmap(&dc, 104, 104);
    }
    m_pMinimap = std::make_unique<CMinimap>();
    m_pMinimap->Create(CRect(44, 31, 148, 135), g_pMainDlg);
    m_pMinimap->m_pPicture = m_pMinimapPicture.get();
    // 3. The reports panel's and the message panel's places (their panels come later).
    m_pReportsPanel = std::make_unique<CBCButton>();
    m_pReportsPanel->Create(L"", WS_CHILD, CRect(15, kMapTop, 200, 400), g_pMainDlg, 0xFFFF);
    m_pReportsPanel->m_crBackground = kWhite;
    m_pMessengerPanel = std::make_unique<CBCButton>();
    m_pMessengerPanel->Create(L"", WS_CHILD | WS_VISIBLE, CRect(15, 400, 200, 440), g_pMainDlg, 0xFFFF);
    m_pMessengerPanel->m_crBackground = kWhite;
    // No maker may be installed, and a maker may return nothing. In both cases the pointer stays
    // null and the plain white panel made above keeps the place.
    if (ReportsPanelMaker maker = GetReportsPanelMaker()) m_pReports = maker(*this, g_pMainDlg, CRect(15, kMapTop, 200, 400));
    if (InstantMessengerBarMaker maker = GetInstantMessengerBarMaker()) {
        m_pMessenger = maker(g_pMainDlg, CRect(15, 400, 200, 440));
        if (m_pMessenger) m_pMessengerPanel->ShowWindow(SW_HIDE);
    }
    // 4-5. The map area.
    CreateMapArea();
    // 6. The game's pictures.
    if (g_pAppImages) g_pAppImages->LoadGameImages();
    // 7-9. The controls and the unit bar.
    CreateControls();
    CreateUnitBar();
    // 11. The tutorial panel.
    if (m_bTutorial) CreateTutorialPanel();
    // 12. The tutorial starts with the game.
    if (m_pWorld && m_pWorld->GetCurrentTurn() == 1) Tutorial_Start();
    // 14. The reports panel is shown (its empty place while none is made).
    m_pReportsPanel->ShowWindow(m_pReports ? SW_HIDE : SW_SHOW);
    RestartGameTimer();
    UpdateSubmitButton();
    // Registered only after the controls exist, so that a message handled by this screen finds
    // them. The destructor takes the registration back.
    if (CMessageManager* messages = GetMessageManager()) messages->AddObserver(this);
    // 13. Play-by-email: the seats tracked, their files read, a check and the polling started.
    StartPBEMGame();
    g_bBusy = wasBusy;
}

void CGameAppState::CreateMapArea() {
    m_wndMapContainer.Create(CRect(m_nLeftColumnWidth, kMapTop, 200, 200), g_pMainDlg);
    // The four scroll arrows.
    static const struct {
        int id;
        const wchar_t* picture;
    } kArrows[] = {{8739, L"Data\\Images\\ScrollUp.png"},
                   {8740, L"Data\\Images\\ScrollDown.png"},
                   {8741, L"Data\\Images\\ScrollLeft.png"},
                   {8742, L"Data\\Images\\ScrollRight.png"}};
    // The arrows are children of the map container, so PlaceMapArea gives their places relative to
    // it and not to the main window.
    for (const auto& arrow : kArrows) {
        CBCButton* button = AddControl(L"", CRect(0, 0, 17, 17), arrow.id, &m_wndMapContainer, true);
        button->m_crBackground = kWhite;
        button->AddImage(Picture(arrow.picture), 0, 0, kMagenta, FALSE);
    }
    // The call also fills the two scroll bar members, which PlaceMapArea uses. It receives
    // m_pWorld because SetViewedWorld may have run before there was a map window to tell.
    m_pMapWindow = LendMainMapWindow(m_wndMapContainer, m_pWorld, kScrollBarId, m_pVerticalScroll, m_pHorizontalScroll);
    if (!m_pMapWindow) return;
    m_pMinimap->m_pMapWindow = m_pMapWindow;
}

// Writes the current key names into the sentry tips, so it can be run again after the hot keys
// have changed. The looked-up text serves as the format, so a translation must keep exactly one
// %s.
void CGameAppState::UpdateSentryTooltips() {
    static const struct {
        int id, textId, hotKey;
        const wchar_t* text;
    } kSentries[] = {
        {8552, 570, 9902, L"Sentry [%s]\n(Sentried units do not show up in the 'needs orders' list.)"},
        {8777, 571, 9903, L"Sentry for one turn [%s]\n(Sentried units do not show up in the 'needs orders' list.)"},
        {8778, 573, 9904, L"Sentry until repaired [%s]\n(Sentried units do not show up in the 'needs orders' list.)"},
    };
    for (const auto& s : kSentries) {
        CBCButton* button = FindControl(s.id);
        if (!button) continue;
        const int key = g_pPreferences ? g_pPreferences->GetHotKey(s.hotKey) : 0;
        CString tip;
        tip.Format(GetLanguageText(s.textId, s.text), GetKeyName(key).GetString());
        button->SetTooltipText(tip);
    }
}

void CGameAppState::CreateControls() {
    const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    // Without settings the game counts as one with resources. Money is shown either way; iron, oil
    // and food are hidden when resources are off.
    const bool resources = !settings || settings->m_bResources;
    // The resource bar.
    static const struct {
        int id, textId;
        const wchar_t* tip;
        const wchar_t* picture;
    } kResources[] = {{8040, 98, L"Money", L"Data\\Images\\UI-Money.bmp"},
                      {8074, 2, L"Iron", L"Data\\Images\\UI-Iron.bmp"},
                      {8075, 4, L"Oil", L"Data\\Images\\UI-Oil.bmp"},
                      {8076, 3, L"Food", L"Data\\Images\\UI-Food.bmp"}};
    for (const auto& r : kResources) {
        const bool visible = r.id == 8040 || resources;
        CBCButton* button = AddControl(L"", CRect(), r.id, g_pMainDlg, visible);
        button->SetTooltipText(GetLanguageText(r.textId, r.tip));
        button->AddImage(Picture(r.picture), 2, 5, kMagenta, FALSE);
        button->m_nCaptionX = 30;
    }
    // The play-by-email controls, sized by the layout of such a game.
    CBCButton* check = AddControl(GetLanguageText(2536, L"Check For\nPBEM Updates"), CRect(0, 0, 0, 0), 8936,
                                  g_pMainDlg, IsPBEMGame());
    check->AddImage(Picture(L"Data\\Images\\Server-PBEM-Refresh.png"), 2, 2, kMagenta, FALSE);
    check->m_nCaptionX = 30;  // the text right of the 24-pixel picture, not over it
    CBCButton* process = AddControl(GetLanguageText(2119, L"Process Turn"), CRect(0, 0, 0, 0), 8873, g_pMainDlg,
                                    IsPBEMHost());
    process->SetTooltipText(GetLanguageText(2300, L"This is a PBEM function.\nThe game-host can process the turn "
                                                  L"whether\nor not all players have submitted their turns."));
    CBCButton* nextTurn = AddControl(L"", CRect(), 9990, g_pMainDlg, true);
    nextTurn->AddImage(Picture(L"Data\\Images\\UI-NextTurn.bmp"), 3, 1, kMagenta, FALSE);
    CBCButton* endTurn = AddControl(GetLanguageText(562, L"End Turn"), CRect(), 8009, g_pMainDlg, true);
    endTurn->SetTooltipText(GetLanguageText(562, L"End Turn"));
    endTurn->m_nAlignment = 6;
    CBCButton* downloads = AddControl(L"", CRect(), 9991, g_pMainDlg, IsPBEMGame());
    downloads->AddImage(Picture(L"Data\\Images\\PBEM-Downloads.png"), 0, 0, kMagenta, FALSE);
    CBCButton* uploads = AddControl(L"", CRect(), 9992, g_pMainDlg, IsPBEMGame());
    uploads->AddImage(Picture(L"Data\\Images\\PBEM-Uploads.png"), 0, 0, kMagenta, FALSE);
    CBCButton* submitted = AddControl(L"", CRect(), 9993, g_pMainDlg, true);  // the submission indicator
    // The content comes from this screen through the captured pointer when the tooltip asks for
    // it, so the tooltip must not be used after the screen is gone.
    m_pSubmittedTooltip = std::make_unique<CSubmittedPlayersTooltip>(
        [this] { return SubmittedPlayersTooltipContent(); }, Picture(L"Data\\Images\\SubmittedTick.png"));
    if (g_pBCTooltip2) g_pBCTooltip2->SetTooltipOwner(submitted, m_pSubmittedTooltip.get());
    // The file buttons, the unit commands and the city's production.
    for (const SControl& c : kControls) {
        const CString text = c.textId ? GetLanguageText(c.textId, c.text) : CString(c.text);
        CBCButton* button = AddControl(c.tooltipOnly ? CString() : text, c.rect, c.id, g_pMainDlg, c.visible);
        if (c.tooltipOnly) button->SetTooltipText(text);
        if (c.image) button->AddImage(Picture(c.image), c.id == 8583 ? 4 : 0, c.id == 8583 ? 4 : 0, kMagenta, FALSE);
        if (c.id == 8583) button->m_nCaptionX = 30;
    }
    UpdateSentryTooltips();
    // The second airfield disband and the production label.
    CBCButton* disband = AddControl(L"", CRect(205, 133, 235, 159), 8188, g_pMainDlg, false);
    disband->SetTooltipText(GetLanguageText(579, L"Disband"));
    disband->AddImage(Picture(L"Data\\Images\\UI-Disband.bmp"), 0, 0, kMagenta, FALSE);
    m_pAirfieldDisband = disband;
    m_pBuildLabel = AddControl(GetLanguageText(580, L"Build:"), CRect(205, 136, 245, 156), 0xFFFF, g_pMainDlg, false);
    // One-pixel lines standing in the gaps between the groups of the table. For example, 381 lies
    // between Field Orders, which ends at 378, and the first sentry button at 387; 635 lies
    // between the upgrade button's 627 and the repeat button's 645. Moving a group means moving
    // its line.
    for (int x : {381, 525, 635, 743, 788}) {
        CBCButton* line = AddControl(L"", CRect(x, 140, x + 1, 155), 0xFFFF, g_pMainDlg, false);
        line->m_crBackground = RGB(0x78, 0x78, 0x78);
        m_Separators.push_back(line);
    }
    // 8. The computer players' controls, only in a game of computer players.
    if (g_pCommonState && g_pCommonState->GetNumberOfHumanPlayers() == 0) {
        AddControl(GetLanguageText(2120, L"Allow AI Processing"), CRect(205, 134, 335, 158), 8842, g_pMainDlg, true)
            ->SetCheck(1, FALSE);
        AddControl(GetLanguageText(2121, L"Allow Turn Processing"), CRect(340, 134, 470, 158), 8662, g_pMainDlg, true)
            ->SetCheck(1, FALSE);
        AddControl(L"State: AI is Paused", CRect(475, 134, 645, 158), 9994, g_pMainDlg, true);
    }
    // 9. The research bar, the autosave label and the drag handles.
    CBCButton* research = AddControl(GetLanguageText(585, L"Need Research Orders"), CRect(), 8127, g_pMainDlg, false);
    research->SetTooltipText(GetLanguageText(586, L"Research Orders [T]"));
    research->AddImage(Picture(L"Data\\Images\\TechProgressBar-1.png"), 0, 0, kMagenta, FALSE);
    CBCButton* rate = AddControl(L"", CRect(), 8672, g_pMainDlg, false);
    rate->AddImage(Picture(L"Data\\Images\\TechProgressBar-2.png"), 0, 0, kMagenta, FALSE);
    AddControl(L"", CRect(), 8673, g_pMainDlg, false)
        ->AddImage(Picture(L"Data\\Images\\TechProgressBarInc.png"), 0, 0, kMagenta, FALSE);
    AddControl(L"", CRect(), 8674, g_pMainDlg, false)
        ->AddImage(Picture(L"Data\\Images\\TechProgressBarDec.png"), 0, 0, kMagenta, FALSE);
    m_pAutosaveLabel = AddControl(GetLanguageText(587, L"Autosave"), CRect(), 9995, g_pMainDlg, false);
    m_pAutosaveLabel->m_crText = kWhite;
    m_pDragHandleV = AddControl(L"", CRect(), 8004, g_pMainDlg, false);
    m_pDragHandleV->AddImage(Picture(L"Data\\Images\\UI-Resizer.bmp"), 0, 0, kMagenta, FALSE);
    m_pDragHandleH = AddControl(L"", CRect(), 8003, g_pMainDlg, false);
    m_pDragHandleH->AddImage(Picture(L"Data\\Images\\UI-Resizer.bmp"), 0, 0, kMagenta, FALSE);
}

void CGameAppState::CreateTutorialPanel() {
    m_pTutorialPanel = std::make_unique<CGeneralWindow>();
    m_pTutorialPanel->Create(CRect(m_nWidth - 250, kMapTop, 234, 300), g_pMainDlg);
    m_pTutorialTitle = std::make_unique<CBCButton>();
    m_pTutorialTitle->Create(GetLanguageText(588, L"Tutorial"), WS_CHILD | WS_VISIBLE, CRect(0, 0, 230, 20),
                             m_pTutorialPanel.get(), 0xFFFF);
    m_pTutorialTitle->m_crBackground = kButtonBackground;
    m_pTutorialView = std::make_unique<CTutorialWindow>();
    m_pTutorialView->CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(0, 20, 230, 200), m_pTutorialPanel.get(), 1001);
    // All three buttons start at the same place and are spread out by LayoutWindows. They are
    // children of the panel, so their coordinates count from its corner.
    auto button = [&](std::unique_ptr<CBCButton>& b, int id, int textId, const wchar_t* text) {
        b = std::make_unique<CBCButton>();
        b->Create(GetLanguageText(textId, text), WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 22), m_pTutorialPanel.get(),
                  static_cast<UINT>(id));
        b->m_crBackground = kButtonBackground;
        b->m_nAlignment = 6;
    };
    button(m_pTutorialPrev, 8036, 589, L"< Prev");
    button(m_pTutorialNext, 8035, 590, L"Next >");
    button(m_pTutorialExit, kCommandExitTutorial, 591, L"Exit Tutorial");
    // Published last, once the buttons exist that GetNextButton and GetPrevButton hand out.
    g_pTutorialPanel = this;
}

// The map is told its client size only after the layout has moved it, and a postponed centring
// comes last because it depends on the size of the view.
void CGameAppState::OnSize(int width, int height) {
    m_nWidth = width;
    m_nHeight = height;
    LayoutWindows();
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        CRect r;
        m_pMapWindow->GetClientRect(&r);
        m_pMapWindow->OnViewSizeChanged(r.Width(), r.Height());
    }
    if (m_bCentrePending) CentreOnOwnCities();
}

// Places the map, its bars and its arrows in a container A wide. With A = 800 and a window height
// of 768 the container is 800 x 593 and the map 780 x 573 at (2, 2). The vertical bar runs from 19
// to 560, where the down arrow starts (768 - 208); the horizontal one runs from 19 to 767, where
// the right arrow starts (800 - 33). The offsets depend on each other and have to change together.
void CGameAppState::PlaceMapArea(int A) {
    const int H = m_nHeight;
    m_wndMapContainer.MoveWindow(m_nLeftColumnWidth, kMapTop, A, H - 175, TRUE);
    if (m_pMapWindow && m_pMapWindow->m_hWnd) m_pMapWindow->MoveWindow(2, 2, A - 20, H - 195, TRUE);
    auto place = [&](int id, int x, int y) {
        if (CBCButton* b = FindControl(id)) b->MoveWindow(x, y, 17, 17, TRUE);
    };
    place(8739, A - 18, 2);
    place(8740, A - 18, H - 208);
    place(8741, 2, H - 193);
    place(8742, A - 33, H - 193);
    m_pVerticalScroll->MoveWindow(A - 18, 19, 18, H - 227, TRUE);
    m_pHorizontalScroll->MoveWindow(19, H - 193, A - 52, 18, TRUE);
    // The thumbs are worked out again after the move, since their size and place follow from the
    // length of the bar.
    m_pVerticalScroll->UpdateThumb();
    m_pHorizontalScroll->UpdateThumb();
}

void CGameAppState::LayoutWindows() {
    // A size can arrive before Create has made anything. Beyond this check the panels, handles and
    // fixed controls are used without further tests, so Create must have finished.
    if (!m_wndMapContainer.m_hWnd) return;
    const int W = m_nWidth, H = m_nHeight;
    // The map gets what the left column, a margin of 15 and the tutorial panel leave over: a
    // window 1024 wide with a column of 200 and no tutorial gives 809. After ExitTutorial the
    // panel pointer is null and its width returns to the map.
    const int A = W - m_nLeftColumnWidth - 15 - (m_pTutorialPanel ? kTutorialWidth : 0);
    // 1. The map area.
    PlaceMapArea(A);
    // 2. The tutorial panel.
    if (m_pTutorialPanel) {
        m_pTutorialPanel->MoveWindow(W - 250, kMapTop, 234, H - 210, TRUE);
        m_pTutorialView->MoveWindow(0, 0, 230, H - 235, TRUE);
        const int panelHeight = H - 210;
        m_pTutorialPrev->MoveWindow(10, panelHeight - 250, 100, 22, TRUE);
        m_pTutorialNext->MoveWindow(120, panelHeight - 175, 100, 22, TRUE);
        m_pTutorialExit->MoveWindow(60, panelHeight - 95, 110, 22, TRUE);
    }
    // 3. The left column.
    const int D = H - 175 - (m_bInstantMessengerRoom ? 46 : 0);
    m_pReportsPanel->MoveWindow(15, kMapTop, m_nLeftColumnWidth - 20, D, TRUE);
    if (m_pReports) m_pReports->GetPanelWindow()->MoveWindow(15, kMapTop, m_nLeftColumnWidth - 20, D, TRUE);
    m_pMessengerPanel->MoveWindow(15, D + 164, m_nLeftColumnWidth - 20, 40, TRUE);
    if (m_pMessenger) m_pMessenger->GetBarWindow()->MoveWindow(15, D + 164, m_nLeftColumnWidth - 20, 40, TRUE);
    m_pDragHandleV->MoveWindow(m_nLeftColumnWidth - 4, D / 2 + 140, 4, 40, TRUE);
    m_pDragHandleH->MoveWindow((m_nLeftColumnWidth - 20) / 2 - 5, m_nSplitterY + 161, 41, 4, TRUE);
    m_pDragHandleV->ShowWindow(SW_HIDE);
    m_pDragHandleH->ShowWindow(SW_HIDE);
    // 4. The resource bar.
    const int R = IsPBEMGame() ? (IsPBEMHost() ? 365 : 285) : 160;
    // Each of the four resource boxes gets an equal share of the rest, but at least 80. At 1024
    // wide in an ordinary game that is (1024 - 160 - 185) / 4 = 169; for a play-by-email host at
    // 640 the share would be 22, so 80 is used.
    const int Q = std::max(80, (W - R - 185) / 4);
    const int resources[4] = {8040, 8074, 8075, 8076};
    for (int i = 0; i < 4; ++i) {
        if (CBCButton* b = FindControl(resources[i])) b->MoveWindow(185 + i * Q, 32, Q - 2, 29, TRUE);
        m_strResourceText[i].Empty();  // the next refresh sizes them to their texts again
    }
    // 5. Right of the resource bar.
    int x = W - R + 5;
    if (IsPBEMGame()) {
        FindControl(8936)->MoveWindow(x, 33, 120, 27, TRUE);
        x += 125;
    }
    FindControl(9990)->MoveWindow(x, 35, 30, 25, TRUE);
    if (IsPBEMHost()) FindControl(8873)->MoveWindow(x + 30, 35, 80, 25, TRUE);
    FindControl(8009)->MoveWindow(W - 125, 35, 90, 25, TRUE);
    FindControl(9993)->MoveWindow(W - 34, 35, 25, 25, TRUE);
    FindControl(9991)->MoveWindow(W - 265, 6, 100, 20, TRUE);
    FindControl(9992)->MoveWindow(W - 150, 6, 100, 20, TRUE);
    PlaceUnitBar();
    // 6. The second row.
    m_pAutosaveLabel->MoveWindow(W - 305, 134, 85, 20, TRUE);
    FindControl(8127)->MoveWindow(W - 214, 134, 135, 25, TRUE);
    FindControl(8672)->MoveWindow(W - 76, 134, 40, 25, TRUE);
    FindControl(8673)->MoveWindow(W - 34, 134, 12, 12, TRUE);
    FindControl(8674)->MoveWindow(W - 34, 146, 12, 12, TRUE);
}

// Removes the tutorial in the middle of a game. The window objects are destroyed as windows but
// kept in the retired list, because the command can come from the exit button itself, whose object
// must survive until its click has been handled. The children go before the panel that contains
// them. A second call finds null pointers and retires nothing.
void CGameAppState::ExitTutorial() {
    g_bTutorialActive = false;
    m_bTutorial = false;
    if (g_pTutorialPanel == this) g_pTutorialPanel = nullptr;
    auto retire = [this](auto& window) {
        if (!window) return;
        if (window->m_hWnd) window->DestroyWindow();
        m_RetiredTutorialWindows.push_back(std::move(window));
    };
    retire(m_pTutorialPrev);
    retire(m_pTutorialNext);
    retire(m_pTutorialExit);
    retire(m_pTutorialTitle);
    retire(m_pTutorialView);
    retire(m_pTutorialPanel);
    // Must follow the retiring: it reads the now empty panel pointer to widen the map, and the map
    // is then told its new size.
    LayoutWindows();
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        CRect r;
        m_pMapWindow->GetClientRect(&r);
        m_pMapWindow->OnViewSizeChanged(r.Width(), r.Height());
    }
    // The panel's place is painted again (the map and the columns moved over it).
    if (g_pMainDlg) g_pMainDlg->Invalidate();
}

void CGameAppState::OnCommand(int id) {
    switch (id) {
        case kCommandExitTutorial: ExitTutorial(); break;
        // The caption's close button leaves the game for the main menu; the
        // screen goes once this command is handled.
        case ID_CAPTION_CLOSE: LeaveGame(); break;
        case 8035: Tutorial_NextPage(); break;
        case 8036: Tutorial_PreviousPage(); break;
        case CGameScreenUI::kCommandAutosaveLabel:
            if (g_pGameScreenUI) g_pGameScreenUI->ApplyAutosaveLabel();
            break;
        case kCommandEndTurn: OnSubmitTurn(id); break;
        case kCommandTurnProcessing: ApplyTurnProcessing(); break;
        case kCommandNewTurnStep: ContinueNewTurn(); break;
        // A world without a player of its own (computers only) begins its
        // turns here; a player's world begins them with its update.
        case kCommandServerTurnBegun:
            if (!m_pPlayerWorld) BeginNewTurn(nullptr);
            else UpdateSubmitButton();
            break;
        case kCommandPBEMNoNewEvents:
            // Reached when the check found nothing new. The turn goes out only if the player's
            // submission was waiting for this check; a check made for its own sake submits
            // nothing.
            if (m_bSubmitAfterPBEMCheck) SubmitTurn(kCommandEndTurn);
            break;
        case kCommandPBEMNewEvents:
            if (!m_bSubmitAfterPBEMCheck) break;
            // Everything is reset before the dialog opens, since a modal dialog keeps handling
            // messages. A second report of new events arriving meanwhile finds the flag cleared
            // and opens no second box.
            m_bSubmitAfterPBEMCheck = false;
            SetPBEMCheckAwaited(false);
            // The turn was never sent: it stays open for the new events.
            if (m_nTurnState == 2) m_nTurnState = 1;
            UpdateSubmitButton();
            {
                CWarningDialog box(
                    0, GetLanguageText(52, L"Notification"),
                    GetLanguageText(2537, L"New updates have been downloaded, so your 'Submit Turn' orders has been "
                                          L"ignored.\nThis is so that you can react to the new updates before "
                                          L"submitting your turn.\nPress 'Submit Turn' again to submit your turn."),
                    false);
                box.DoModal();
            }
            break;
        case 8711:
            m_bCityPopupPending = false;
            OnOpenCityNeedingOrders();
            break;
        case 8039:
        case 8733:
        case 8524:
        case 8552:
        case 8777:
        case 8846:
        case 8778: ApplyCommandToSelection(id); break;
        case 8188: OnDisband(); break;
        case 8041:
            // Mode 4 places an airfield; pressing the button again goes back to mode 0. The check
            // mark follows the mode in force after the call, not the one asked for.
            SetClickMode(m_nClickMode == 4 ? 0 : 4);
            if (CBCButton* b = FindControl(8041)) b->SetCheck(m_nClickMode == 4 ? 1 : 0, TRUE);
            break;
        case 8743:
        case 8744:
        case 8745: {
            // The ids 8743 to 8745 give modes 1 to 3 for ground, sea and air. With mode 1 on,
            // pressing 8744 sets mode 2, and the loop below clears the mark of 8743 and sets that
            // of 8744. Pressing 8744 again returns to mode 0 and clears all three.
            const int mode = id - 8742;
            SetClickMode(m_nClickMode == mode ? 0 : mode);
            for (int i = 0; i < 3; ++i)
                if (CBCButton* b = FindControl(8743 + i)) b->SetCheck(m_nClickMode == i + 1 ? 1 : 0, TRUE);
            break;
        }
        case 9926: SelectNextIdleUnit(); break;
        case 8583: OpenFieldOrdersMenu(); break;
        default: OnMoreCommand(id); break;
    }
}

// This setter and the two below store the choice at once, under the same key the constructor
// reads, so the next game screen starts with it.
void CGameAppState::SetAutosave(bool on) {
    m_bAutosave = on;
    WriteFlag(L"Autosave", on);
}

void CGameAppState::SetAutosaveTwice(bool on) {
    m_bAutosaveTwice = on;
    WriteFlag(L"AutosaveTwice", on);
}

void CGameAppState::SetCityDialogAutoSwitchTab(bool on) {
    m_bCityDialogAutoSwitchTab = on;
    WriteFlag(L"CityDialogAutoSwitchTab", on);
}

void CGameAppState::ShowAutosaveLabel(bool show) {
    if (m_pAutosaveLabel && m_pAutosaveLabel->m_hWnd) m_pAutosaveLabel->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// Changes only the text, for example to "Autosave 40%" in English; showing and hiding the label is
// left to ShowAutosaveLabel. The percentage is written as given, without limiting it to 100.
void CGameAppState::SetAutosaveProgress(int percent) {
    if (!m_pAutosaveLabel || !m_pAutosaveLabel->m_hWnd) return;
    m_pAutosaveLabel->SetWindowText(FormatString(L"%s %d%%", GetLanguageText(587, L"Autosave").GetString(), percent));
}
