/*
 * Builds one tall panel of switches, sliders, a zoom field and hotkey buttons, and applies a
 * change as soon as its control reports it, so nothing is collected for OK. Clicks arrive in
 * OnCommand; a switch is read by IsSwitchOn, flipped by OnSwitch and redrawn by ShowSwitch from
 * the state that then holds. The settings live mostly outside the dialog, in the preferences
 * object, the sound manager, the game screen and a few globals, and missing objects are tolerated.
 * Hotkey choices return from a popup as WM_POPUP_CHOSEN, are written to the profile at once, and
 * lead to a new conflict check over all hotkey buttons. OnInitDialog must load the bitmaps and
 * create the panel before it adds controls.
 */
#include "ui/setup/PreferencesDialog.h"

#include <cmath>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/SoundManager.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "platform/Mutex.h"
#include "platform/ProfileIni.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "server/WorldDescServer.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/PopupWnd.h"
#include "toolkit/Slider.h"
#include "toolkit/TipDialog.h"
#include "ui/ingame/GameScreenSeam.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kPreferencesDialogWhite = RGB(255, 255, 255);
// Background of a hotkey button whose key is bound to more than one command.
constexpr COLORREF kConflict = RGB(255, 180, 180);
constexpr UINT kPreferencesDialogVisible = WS_CHILD | WS_VISIBLE;
const wchar_t* const kPreferences = L"Preferences";
// How long Delete Old Data waits for a world the turn thread may hold.
constexpr int kWorldLockMs = 2000;

// A stored switch that counts as on unless its text begins with "0".
bool ReadUnlessZero(const wchar_t* key, const wchar_t* fallback) {
    // Looks at the first character alone: "0" and "0.5" count as off, while "1", "yes" and an
    // empty text count as on.
    return qel::GetProfileString(kPreferences, key, fallback).Left(1) != L"0";
}

// Gives null both when there is no application state and when the current one is not a game
// screen, so callers have to test the result before using it.
IGameScreen* GameScreen() { return dynamic_cast<IGameScreen*>(g_pGameAppState); }

CGLMapWindow2* MapWindow() { return g_pGameAppState ? g_pGameAppState->GetMapWindow() : nullptr; }

}  // namespace

// The order here is the order on the panel, and BuildHotKeys puts its extra gaps at fixed row
// indices, so an inserted row shifts the groups. The command numbers do not follow the row order;
// code therefore searches by command and never computes an index from it. The last column is the
// key name under [Hotkeys] in the profile.
const SHotKeyRow kHotKeyRows[29] = {
    {1125, L"Center On Selected Items:", 9900, L"ID_HOTKEY_CENTER_ON_SELECTED"},
    {1126, L"Upgrade:", 9901, L"ID_HOTKEY_UPGRADE"},
    {1127, L"Repeat Orders:", 9905, L"ID_HOTKEY_REPEAT_ORDERS"},
    {1128, L"Sentry:", 9902, L"ID_HOTKEY_SENTRY"},
    {1129, L"Sentry One Turn:", 9903, L"ID_HOTKEY_SENTRY_ONETURN"},
    {1130, L"Sentry Until Repaired:", 9904, L"ID_HOTKEY_SENTRY_UNTIL_REPAIRED"},
    {1131, L"Clear Orders:", 9906, L"ID_HOTKEY_CLEAR_ORDERS"},
    {1132, L"Remove Last Order:", 9907, L"ID_HOTKEY_REMOVE_LAST_ORDER"},
    {1133, L"Jump To Next 'Needs Orders' Unit:", 9926, L"ID_HOTKEY_NEXT_NEEDORDERS_UNIT"},
    {2528, L"Jump To Next 'Needs Orders' City:", 9928, L"ID_HOTKEY_NEXT_NEEDORDERS_CITY"},
    {2336, L"Turn Summary:", 9927, L"ID_HOTKEY_TURN_SUMMARY"},
    {1134, L"Begin Instant Message:", 9908, L"ID_HOTKEY_BEGIN_INSTANT_MESSAGE"},
    {1135, L"Messages:", 9909, L"ID_HOTKEY_MESSAGES"},
    {1136, L"Voicechat (hold key):", 9910, L"ID_HOTKEY_VOICECHAT"},
    {1137, L"Show Patrols:", 9911, L"ID_HOTKEY_SHOW_PATROLS"},
    {1138, L"Show All Orders:", 9912, L"ID_HOTKEY_SHOW_ALL_ORDERS"},
    {1139, L"City Build View:", 9914, L"ID_HOTKEY_CITY_VIEW"},
    {1140, L"City List:", 9913, L"ID_HOTKEY_CITY_LIST"},
    {1141, L"Research / Technology:", 9915, L"ID_HOTKEY_RESEARCH"},
    {1142, L"Open Market Trade:", 9916, L"ID_HOTKEY_OPEN_MARKET_TRADE"},
    {1143, L"Submit Orders:", 9917, L"ID_HOTKEY_SUBMIT_ORDERS"},
    {1144, L"Zoom Toggle:", 9918, L"ID_HOTKEY_ZOOM_TOGGLE"},
    {1145, L"Zoom In:", 9919, L"ID_HOTKEY_ZOOM_IN"},
    {1146, L"Zoom Out:", 9920, L"ID_HOTKEY_ZOOM_OUT"},
    {1147, L"Pan Map (hold + move mouse):", 9921, L"ID_HOTKEY_PAN"},
    {1148, L"Pan Map Up:", 9922, L"ID_HOTKEY_PAN_MAP_UP"},
    {1149, L"Pan Map Down:", 9923, L"ID_HOTKEY_PAN_MAP_DOWN"},
    {1150, L"Pan Map Left:", 9925, L"ID_HOTKEY_PAN_MAP_LEFT"},
    {1151, L"Pan Map Right:", 9924, L"ID_HOTKEY_PAN_MAP_RIGHT"},
};

// For letters the character and the Windows virtual key code are the same number, so the loop can
// run over characters. The code is stored as the item's value and its name as the text, which
// OnPopupNotify later copies to the button. The final 0 is the one entry that UpdateHotKeyColors
// leaves out of the conflict check.
void AddHotKeyChoices(CGeneralPopup3& popup) {
    auto add = [&](int key) { popup.AddItem(CString(), GetKeyName(key), key, 0, CString()); };
    for (int key = 'A'; key <= 'Z'; ++key) add(key);
    for (int key : {188, 190, 13, 46, 9, 16, 38, 40, 37, 39, 0}) add(key);
}

CPreferencesDialog::CPreferencesDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CPreferencesDialog::~CPreferencesDialog() {
    // Children first: the panel and frame go with the dialog's window.
    m_HotKeyButtons.clear();
    m_Switches.clear();
    m_Labels.clear();
    if (m_hWnd) DestroyWindow();
}

// Parent of the controls on the page. OnInitDialog calls CreateSubWindow on the frame before the
// first helper uses this.
CWnd* CPreferencesDialog::Panel() { return m_wndFrame.m_pContent; }

// The labels are held by pointer, so the returned reference stays valid when the vector grows.
// With fitted set, the right edge of rect is a starting value that the text's own width replaces.
CBCStatic2& CPreferencesDialog::AddLabel(const CString& text, const CRect& rect, bool fitted) {
    auto label = std::make_unique<CBCStatic2>();
    label->CreateStatic(text, kPreferencesDialogVisible, rect, Panel());
    label->m_crBackground = kPreferencesDialogWhite;
    if (fitted) label->SizeWidthToContent();
    m_Labels.push_back(std::move(label));
    return *m_Labels.back();
}

// A captionY of -1 leaves the label's own vertical position unchanged. The caption moves 32 pixels
// to the right to make room for the icon, even when the icon cannot be loaded.
void CPreferencesDialog::AddHeader(const CString& text, const CRect& rect, const wchar_t* icon, COLORREF key,
                                   int iconX, int iconY, int captionY) {
    CBCStatic2& header = AddLabel(text, rect, false);
    auto image = std::make_unique<CMaskedBitmap>();
    if (image->LoadImageFile(icon, key, FALSE)) header.AddImage(image.get(), iconX, iconY, key, FALSE);
    // The header was given a bare pointer to the image, so the dialog keeps the image itself in
    // m_Icons instead of letting it end with this function.
    m_Icons.push_back(std::move(image));
    header.m_nCaptionX = 32;
    if (captionY >= 0) header.m_nCaptionY = captionY;
}

CBCButton& CPreferencesDialog::AddSwitch(UINT command, const CString& text, const CRect& rect, bool widened) {
    auto button = std::make_unique<CBCButton>();
    button->Create(text, kPreferencesDialogVisible, rect, Panel(), command);
    button->m_crBackground = kPreferencesDialogWhite;
    button->SetTextOffsetX(20);
    if (widened) button->SizeWidthToContent();
    // The button must be in the list before ShowSwitch runs, because ShowSwitch finds it by
    // command and would otherwise return without drawing the check mark. The text offset of 20
    // above leaves the space for that mark.
    m_Switches.emplace_back(command, std::move(button));
    ShowSwitch(command);
    return *m_Switches.back().second;
}

// Needs m_bmpWhite120 already loaded and the panel created, as the background picture is added
// right after the button.
void CPreferencesDialog::MakeWhiteButton(CBCButton& button, const CString& text, const CRect& rect, UINT id) {
    button.Create(text, kPreferencesDialogVisible, rect, Panel(), id);
    button.m_crBackground = kPreferencesDialogWhite;
    button.AddImage(&m_bmpWhite120, 0, 0, kPreferencesDialogWhite, FALSE);
    button.m_nAlignment = 6;
}

// Null means that the id does not belong to a switch. OnCommand uses this to tell switches from
// other commands.
CBCButton* CPreferencesDialog::FindSwitch(UINT command) {
    for (auto& [id, button] : m_Switches)
        if (id == command) return button.get();
    return nullptr;
}

CBCButton* CPreferencesDialog::FindHotKeyButton(int command) {
    for (auto& [id, button] : m_HotKeyButtons)
        if (id == command) return button.get();
    return nullptr;
}

// Reads the present state from wherever it is kept, with no copy in the dialog except the tip
// flag. A missing object counts as off. The two popup switches are opposite readings of one
// global, so exactly one of them shows as checked.
bool CPreferencesDialog::IsSwitchOn(UINT command) const {
    const CPreferences* p = g_pPreferences;
    const CSoundManager* sound = g_pSoundManager;
    const IGameScreen* game = GameScreen();
    switch (command) {
        case kIntroMusic: return p && p->GetPlayIntroMusic();
        case kSoundEffects: return sound && sound->IsSoundEffectsOn();
        case kGameMusic: return sound && sound->IsGameMusicOn();
        case kShowTipAtStart: return m_bShowTipDialog;
        case kAutosave: return game && game->IsAutosave();
        case kAutosaveTwice: return game && game->IsAutosaveTwice();
        case kPopupsAfterReplay: return g_bCityNeedsOrdersAutoPopups;
        case kPopupsOnTrigger: return !g_bCityNeedsOrdersAutoPopups;
        case kLowOil: return p && p->GetShowLowOilWarningsOnCursor();
        case kTerrain: return p && p->GetShowTerrainUnderTheCursor();
        case kCoordinates: return p && p->GetShowMapCoordinatesOfTheCursor();
        case kAutoSwitch: return p && p->GetAutoSwitchToUnitOrdersWindow();
        case kHighlight: return p && p->GetShowYellowHighlightCircle();
        case kWheelZoom: return p && p->GetAllowMouseWheelZoom();
        case kReversePanning: return p && p->GetReverseMousePanning();
        case kFramerate: return g_bShowFramerate;
        default: return false;
    }
}

// The old images are cleared first, because AddImage adds a picture and the previous mark would
// remain beneath the new one.
void CPreferencesDialog::ShowSwitch(UINT command) {
    CBCButton* button = FindSwitch(command);
    if (!button) return;
    button->ClearImages();
    button->AddImage(IsSwitchOn(command) ? &m_bmpCheckOn : &m_bmpCheckOff, 5, 5, kMagenta, FALSE);
    button->Invalidate();
}

// The order matters: frame and panel, then bitmaps, then the tip flag, then the controls.
// AddSwitch draws its mark straight away and so needs both the check bitmaps and the stored
// states.
BOOL CPreferencesDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString title = GetLanguageText(567, L"Preferences");
    SetWindowText(title);
    if (m_bmpIcon.LoadImageFile(L"Data\\Skins\\Default\\DialogIconPreferences.bmp", kMagenta, FALSE))
        m_pIcon = &m_bmpIcon;
    ShowHelpButton(false);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 450, 500, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndFrame.CreateSubWindow();
    m_bmpCheckOn.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpCheckOff.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    m_bmpWhite120.LoadImageFile(L"Data\\Skins\\Default\\Button-White-120.png", kPreferencesDialogWhite, FALSE);
    m_bmpWhite50.LoadImageFile(L"Data\\Skins\\Default\\Button-White-50x21.png", kMagenta, FALSE);
    m_bShowTipDialog = ReadUnlessZero(L"ShowTipDialog", L"1");

    // Sound
    AddHeader(GetLanguageText(1106, L"Sound Settings"), CRect(10, 10, 120, 33), L"Data\\Images\\SpeakerOn.bmp",
              kMagenta, 0, 0, -1);
    AddSwitch(kIntroMusic, GetLanguageText(1107, L"Intro Music"), CRect(50, 35, 150, 55), false);
    AddSwitch(kSoundEffects, GetLanguageText(1108, L"Sound Effects"), CRect(50, 60, 150, 80), false);
    AddLabel(GetLanguageText(1109, L"Volume"), CRect(150, 60, 210, 80), false);
    AddSwitch(kGameMusic, GetLanguageText(1110, L"Game Music"), CRect(50, 85, 150, 105), false);
    AddLabel(GetLanguageText(1109, L"Volume"), CRect(150, 85, 210, 105), false);
    // A volume from 0 to 1 becomes a slider position from 0 to 99, cut to a whole number: 0.7
    // gives 69 and 0.2 gives 19. The command is also the control id, by which OnVolume tells the
    // two sliders apart.
    auto makeSlider = [&](std::unique_ptr<CSlider>& slider, const CRect& rect, UINT command, float volume) {
        slider = std::make_unique<CSlider>();
        slider->Create(L"", kPreferencesDialogVisible, rect, Panel(), command);
        slider->Setup();
        slider->m_nValue = static_cast<int>(volume * 99.0f);
        slider->m_nUserData2 = static_cast<intptr_t>(command);
        slider->Refresh();
    };
    // The fallback volumes set the slider position when there is no sound manager; moving the
    // slider then changes nothing, since OnVolume returns at once.
    makeSlider(m_sldEffects, CRect(210, 59, 332, 80), kEffectsVolume,
               g_pSoundManager ? g_pSoundManager->GetSoundEffectsVolume() : 0.7f);
    makeSlider(m_sldMusic, CRect(210, 84, 332, 105), kMusicVolume,
               g_pSoundManager ? g_pSoundManager->GetGameMusicVolume() : 0.2f);

    // Tip of the day
    AddHeader(GetLanguageText(1111, L"Tip of the Day"), CRect(10, 115, 120, 138),
              L"Data\\Images\\TipOfTheDay-Lightbulb.png", kPreferencesDialogWhite, 0, 0, -1);
    AddSwitch(kShowTipAtStart, GetLanguageText(1112, L"Show 'Tip of the Day' on Game Startup"),
              CRect(50, 140, 150, 160), true);
    MakeWhiteButton(m_btnShowTip, GetLanguageText(1113, L"Show Tip of the Day"), CRect(55, 165, 176, 191), kShowTip);

    // Autosave
    AddHeader(GetLanguageText(587, L"Autosave"), CRect(10, 200, 120, 230), L"Data\\Images\\UI-LoadIcon.bmp", kMagenta,
              0, 0, 5);
    AddSwitch(kAutosave, GetLanguageText(1114, L"Autosave Game Each Turn"), CRect(50, 225, 150, 245), true);
    AddSwitch(kAutosaveTwice, GetLanguageText(2103, L"Keep Two Autosaves"), CRect(50, 250, 150, 270), true);
    const CString explanation = WordWrapText(
        FormatString(GetLanguageText(2530, L"'Delete Old Data' will remove all the data older than 10 turns old. "
                                           L"This is useful if your save-game file is getting overly large. However, "
                                           L"you lose the ability to replay game data older than that.\n(Last "
                                           L"Save-Game File Size: %d MB)"),
                     g_nLastSaveGameSizeMB.load()),
        310, g_DefaultFont);
    // The height of the wrapped explanation moves everything below it, so a longer translation
    // does not run into the button. With H = 80 the button spans 360 to 386 and the interface
    // section starts at Y = 390.
    const int H = GetTextSize(explanation, 400, g_DefaultFont).cy;
    AddLabel(explanation, CRect(50, 270, 370, 280 + H), false);
    MakeWhiteButton(m_btnDeleteOldData, GetLanguageText(2529, L"Delete Old Data"), CRect(55, 280 + H, 176, 306 + H),
                    kDeleteOldData);

    // Interface
    const int Y = 310 + H;
    AddHeader(GetLanguageText(1115, L"Interface"), CRect(10, Y, 120, Y + 30), L"Data\\Images\\UI-Interface.png",
              kMagenta, 3, 1, 5);
    AddLabel(GetLanguageText(1116, L"'City Needs Orders' Popups:"), CRect(50, Y + 25, 150, Y + 45), true);
    AddSwitch(kPopupsAfterReplay, GetLanguageText(1117, L"Show Each Turn After Turn Replay"),
              CRect(66, Y + 50, 166, Y + 70), true);
    AddSwitch(kPopupsOnTrigger, GetLanguageText(1118, L"Show After Clicking 'Trigger City Popups'"),
              CRect(66, Y + 75, 166, Y + 95), true);
    const struct {
        UINT command;
        int textId;
        const wchar_t* english;
    } rows[] = {{kLowOil, 1119, L"Show 'Low Oil' Warnings on the Cursor"},
                {kTerrain, 2334, L"Show Terrain under the Cursor"},
                {kCoordinates, 2229, L"Show Map Coordinates of the Cursor"},
                {kAutoSwitch, 2230, L"Automatically Switch to Unit Orders Window"},
                {kHighlight, 1120, L"Show Yellow Highlight Circle When Items Are Selected"},
                {kWheelZoom, 1121, L"Mouse Wheel Zoom-in/Zoom-out"},
                {kReversePanning, 1122, L"Reverse Mouse Panning"},
                {kFramerate, 2079, L"Show Framerate"}};
    // The eight rows are 25 pixels apart; the last runs from Y + 275 to Y + 295, just above the
    // zoom row at Y + 300. A further row needs the loop bound and the positions below changed too.
    for (int k = 0; k < 8; ++k)
        AddSwitch(rows[k].command, GetLanguageText(rows[k].textId, rows[k].english),
                  CRect(50, Y + 100 + 25 * k, 150, Y + 120 + 25 * k), true);

    // Normal zoom: the arrows' first position already runs the change handler.
    AddLabel(GetLanguageText(1123, L"Normal Zoom Level"), CRect(50, Y + 300, 125, Y + 320), true);
    m_editZoom = std::make_unique<CEdit>();
    // The field is read-only, so the arrows are the player's way to change it, and typed text
    // cannot leave their range.
    m_editZoom->Create(kPreferencesDialogVisible | WS_BORDER | ES_READONLY, CRect(155, Y + 301, 185, Y + 318), Panel(), kZoomField);
    if (g_DefaultFont) m_editZoom->SetFont(g_DefaultFont, TRUE);
    m_spinZoom = std::make_unique<CSpinButtonCtrl>();
    m_spinZoom->Create(kPreferencesDialogVisible | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, CRect(185, Y + 300, 195, Y + 319), Panel(),
                       kZoomSpin);
    // The range is in percent, so the normal zoom goes from 0.5 to 2.0. It is set before the
    // position because an up-down control keeps its position inside the range it has at that
    // moment.
    m_spinZoom->SetRange32(50, 200);
    // One entry that applies from the first second: a step is 10 percent however long the arrow is
    // held.
    const UDACCEL accel[1] = {{0, 10}};
    m_spinZoom->SetAccel(1, accel);
    // Read before the field exists: its first text would store a zoom.
    const CGLMapWindow2* map = MapWindow();
    // The conversion to int cuts off the fraction, so the small addition keeps a value just under
    // a whole percent from losing one. A zoom of 0.6999 gives 70 this way, where it would
    // otherwise give 69.
    m_spinZoom->SetPos32(static_cast<int>(((map ? map->m_fNormalZoom : 1.0f) + 0.001f) * 100.0f));
    m_spinZoom->SetBuddy(m_editZoom.get());
    // A buddy already showing that number is not written again, yet opening
    // must store and apply the normal zoom.
    OnNormalZoomChanged();

    // BuildHotKeys returns the top of its last row, and 25 more pixels take in that row. Without
    // the right content size the lower rows would lie outside the panel's known extent.
    const int last = BuildHotKeys(Y + 325);
    if (auto* panel = dynamic_cast<CGeneralSubWindow*>(Panel())) panel->SetContentSize(100, last + 25);
    AddOKButton();
    return TRUE;
}

// Returns the top of the last row, from which the caller works out the panel's height. The first
// row starts 25 below top, 28 steps of 25 follow, and four gaps add 5 each, so the result is top +
// 745.
int CPreferencesDialog::BuildHotKeys(int top) {
    AddLabel(GetLanguageText(1124, L"Hotkeys:"), CRect(50, top, 125, top + 20), true);
    m_btnReset.Create(GetLanguageText(1020, L"Reset"), kPreferencesDialogVisible, CRect(185, top - 1, 236, top + 21), Panel(),
                      kResetHotKeys);
    m_btnReset.m_crBackground = kPreferencesDialogWhite;
    m_btnReset.AddImage(&m_bmpWhite50, -1, -1, kMagenta, FALSE);
    m_btnReset.m_nAlignment = 6;
    int y = top + 25;
    for (int row = 0; row < 29; ++row) {
        // Small gaps divide the rows into groups; the indices point at the messages, city view,
        // zoom and pan rows that begin a new group.
        if (row == 11 || row == 16 || row == 21 || row == 24) y += 5;
        const SHotKeyRow& r = kHotKeyRows[row];
        AddLabel(GetLanguageText(r.textId, r.label), CRect(65, y, 125, y + 20), true);
        auto button = std::make_unique<CBCButton>();
        const int key = g_pPreferences ? g_pPreferences->GetHotKey(r.command) : 0;
        // The command number doubles as the control id. OnCommand can therefore recognise a hotkey
        // button by its id range and pass the id on unchanged.
        button->Create(GetKeyName(key), kPreferencesDialogVisible, CRect(250, y - 1, 301, y + 21), Panel(),
                       static_cast<UINT>(r.command));
        button->m_crBackground = kPreferencesDialogWhite;
        button->AddImage(&m_bmpWhite50, -1, -1, kMagenta, FALSE);
        button->m_nAlignment = 6;
        m_HotKeyButtons.emplace_back(r.command, std::move(button));
        if (row < 28) y += 25;
    }
    UpdateHotKeyColors();
    return y;
}

BOOL CPreferencesDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Only notifications with code 0, which is a button click, are handled below; the rest go to
    // the base class.
    if (HIWORD(wParam) != 0) return CCustomDialog::OnCommand(wParam, lParam);
    if (static_cast<int>(id) >= kFirstHotKey && static_cast<int>(id) <= kLastHotKey) {
        OnHotKeyButton(static_cast<int>(id));
        return TRUE;
    }
    switch (id) {
        case kEffectsVolume:
        case kMusicVolume: OnVolume(id); return TRUE;
        case kZoomField: OnNormalZoomChanged(); return TRUE;
        case kShowTip: {
            CTipDialog tip(nullptr);  // shown modally by its constructor
            return TRUE;
        }
        case kDeleteOldData: OnDeleteOldData(); return TRUE;
        case kResetHotKeys: OnResetHotKeys(); return TRUE;
        default: break;
    }
    // Switches are recognised by lookup, so a new one needs no case here, but it does need one in
    // IsSwitchOn and one in OnSwitch.
    if (FindSwitch(id)) {
        OnSwitch(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// The popup's wParam is the hotkey command that OnHotKeyButton passed to ShowAt.
LRESULT CPreferencesDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupNotify(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

void CPreferencesDialog::OnSwitch(UINT command) {
    CPreferences* p = g_pPreferences;
    CSoundManager* sound = g_pSoundManager;
    IGameScreen* game = GameScreen();
    // The state is read once before anything changes, and the setters below receive its opposite.
    // ShowSwitch at the end reads it again, so the mark shows what is really in force; if the
    // object is missing, the old mark is drawn again.
    const bool on = IsSwitchOn(command);
    switch (command) {
        case kIntroMusic:
            if (!p) return;
            p->SetPlayIntroMusic(!on);
            // Switching the music off also silences the theme or loading music now playing.
            // Switching it on starts nothing here.
            if (!p->GetPlayIntroMusic() && sound) {
                if (sound->m_ThemeMusic.IsPlaying()) sound->m_ThemeMusic.Stop();
                if (sound->m_LoadingMusic.IsPlaying()) sound->m_LoadingMusic.Stop();
            }
            break;
        case kSoundEffects:
            if (sound) sound->SetSoundEffectsOn(!on);
            break;
        case kGameMusic:
            if (!sound) return;
            sound->SetGameMusicOn(!on);
            if (sound->IsGameMusicOn()) {
                // Play is called only if the music is not already running, so that a playing piece
                // is not started again.
                if (!(sound->m_InGameMusic.HasStream() && sound->m_InGameMusic.IsPlaying())) sound->m_InGameMusic.Play();
            } else if (sound->m_InGameMusic.IsPlaying()) {
                sound->m_InGameMusic.Stop();
            }
            break;
        case kShowTipAtStart:
            if (!g_pGameAppState) return;
            m_bShowTipDialog = !m_bShowTipDialog;
            qel::WriteProfileString(kPreferences, L"ShowTipDialog", m_bShowTipDialog ? L"1" : L"0");
            // The tips start again from the first at the next start.
            if (m_bShowTipDialog) qel::WriteProfileString(kPreferences, L"RanOutOfTips", L"0");
            break;
        case kAutosave:
            if (game) game->SetAutosave(!on);
            break;
        case kAutosaveTwice:
            if (game) game->SetAutosaveTwice(!on);
            break;
        case kPopupsAfterReplay:
        case kPopupsOnTrigger:
            // These two act as a pair of radio buttons: a click selects its own meaning instead of
            // flipping it, so clicking the checked one leaves it checked. Both marks are redrawn
            // because one click can change both, and the return skips the single redraw below.
            g_bCityNeedsOrdersAutoPopups = command == kPopupsAfterReplay;
            qel::WriteProfileString(kPreferences, L"CityNeedsOrdersAutoPopups",
                                    g_bCityNeedsOrdersAutoPopups ? L"1" : L"0");
            ShowSwitch(kPopupsAfterReplay);
            ShowSwitch(kPopupsOnTrigger);
            return;
        case kLowOil:
            if (p) p->SetShowLowOilWarningsOnCursor(!on);
            break;
        case kTerrain:
            if (p) p->SetShowTerrainUnderTheCursor(!on);
            break;
        case kCoordinates:
            if (p) p->SetShowMapCoordinatesOfTheCursor(!on);
            break;
        case kAutoSwitch:
            if (p) p->SetAutoSwitchToUnitOrdersWindow(!on);
            break;
        case kHighlight:
            if (p) p->SetShowYellowHighlightCircle(!on);
            break;
        case kWheelZoom:
            if (p) p->SetAllowMouseWheelZoom(!on);
            break;
        case kReversePanning:
            if (p) p->SetReverseMousePanning(!on);
            break;
        case kFramerate:
            // For this run only: the next start reads [Debug] again.
            g_bShowFramerate = !g_bShowFramerate;
            break;
        default: return;
    }
    ShowSwitch(command);
}

// Reverses the scaling used when the sliders were made: position 99 gives 1.0 and 0 gives silence.
// The whole-number position is coarser than the volume, so 69 gives about 0.697 where 0.7 was set.
void CPreferencesDialog::OnVolume(UINT command) {
    if (!g_pSoundManager) return;
    CSlider& slider = command == kEffectsVolume ? *m_sldEffects : *m_sldMusic;
    const float volume = static_cast<float>(slider.m_nValue) / 99.0f;
    if (command == kEffectsVolume) g_pSoundManager->SetSoundEffectsVolume(volume);
    else g_pSoundManager->SetGameMusicVolume(volume);
}

// Without a map window there is no zoom to store, so opening the dialog outside a game changes
// nothing here.
void CPreferencesDialog::OnNormalZoomChanged() {
    CGLMapWindow2* map = MapWindow();
    if (!map || !m_editZoom) return;
    // The field holds percent: "150" becomes 1.5. It must already contain a number at this point,
    // because an empty text would read as 0.
    const float zoom = static_cast<float>(std::wcstol(m_editZoom->WindowText().GetString(), nullptr, 10)) / 100.0f;
    map->SaveZoom(zoom);
    // The present centre is passed on so that the new zoom is aimed at the place the player is
    // already looking at.
    const CPoint centre = map->GetViewCentre();
    map->ZoomToPoint(centre.x, centre.y);
}

void CPreferencesDialog::OnDeleteOldData() {
    // Old replays cannot come back, so the player confirms first.
    CWarningDialog confirm(0, GetLanguageText(99, L"Warning"),
                           GetLanguageText(2529, L"Delete Old Data") + L"?\n\n" +
                               FormatString(GetLanguageText(2530, L"'Delete Old Data' will remove all the data older "
                                                                  L"than 10 turns old. This is useful if your "
                                                                  L"save-game file is getting overly large. However, "
                                                                  L"you lose the ability to replay game data older "
                                                                  L"than that.\n(Last Save-Game File Size: %d MB)"),
                                            g_nLastSaveGameSizeMB.load()),
                           true, nullptr);
    // Anything but OK ends the function before a world is touched, and so does a missing common
    // state.
    if (confirm.DoModal() != IDOK || !g_pCommonState) return;
    std::vector<CString> left;
    // The turn thread holds a world for a whole turn: a world that stays busy
    // is left alone rather than freezing the screen.
    auto purge = [&](CWorldDesc& world, const CString& name) {
        // The limit applies to each world separately: with a server world and four player worlds
        // all busy, the wait could reach ten seconds. The lock ends with this lambda, so no two
        // worlds are held by it at the same time.
        qel::ScopedLock lock(world.GetMutex(), kWorldLockMs);
        if (!lock.IsLocked()) {
            left.push_back(name);
            return;
        }
        // The 10 matches the ten turns promised in the warning text; a change to one needs the
        // other changed as well.
        world.PurgeOldEventBlocks(-1, 10);
    };
    if (CWorldDescServer* server = g_pCommonState->GetServerWorld()) purge(*server, L"the server's world");
    for (const auto& world : g_pCommonState->GetPlayerWorlds())
        purge(*world, FormatString(L"the world of player %d", world->GetOwnPlayer()));
    // An empty list means that each world was locked and purged, and no message follows. Otherwise
    // the skipped worlds are named in one sentence, joined by commas, such as "the server's world,
    // the world of player 2".
    if (left.empty()) return;
    CString text = L"Old data was not deleted from ";
    for (size_t i = 0; i < left.size(); ++i) text += (i ? L", " : L"") + left[i];
    text += L": the game was busy with it.  Try again after the turn.";
    CWarningDialog box(0, GetLanguageText(53, L"Error"), text, false, nullptr);
    box.DoModal();
}

void CPreferencesDialog::OnHotKeyButton(int command) {
    CBCButton* button = FindHotKeyButton(command);
    if (!button) return;
    CRect r;
    button->GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(nullptr);
    AddHotKeyChoices(*popup);
    // The map panning command gets one more choice than the other commands, appended after the
    // common list.
    if (command == 9921) popup->AddItem(CString(), GetKeyName(164), 164, 0, CString());
    // The command is handed over as the notify id, which is how OnPopupNotify learns which binding
    // was chosen.
    popup->ShowAt(r.left + 8, r.top + 4, 200, this, command);
}

// Takes the key and its caption from the popup class's static results, so they must be used before
// another popup replaces them. The binding changes in memory first, then the matching row's button
// and profile entry follow. The colours are worked out for all buttons, since one new key can
// create a conflict elsewhere or end one.
LRESULT CPreferencesDialog::OnPopupNotify(WPARAM notifyId) {
    const int command = static_cast<int>(notifyId);
    const int key = CGeneralPopup3::m_nChosenValue;
    if (command >= kFirstHotKey && command <= kLastHotKey && g_pPreferences) g_pPreferences->SetHotKey(command, key);
    for (const SHotKeyRow& row : kHotKeyRows) {
        if (row.command != command) continue;
        if (CBCButton* button = FindHotKeyButton(command)) {
            button->SetWindowText(CGeneralPopup3::m_strChosenText);
            button->Invalidate();
        }
        // The preferences object keeps bindings in memory only.
        qel::WriteProfileString(L"Hotkeys", row.iniKey, FormatString(L"%d", key));
    }
    UpdateHotKeyColors();
    return 1;
}

// The defaults are set first and then read back command by command, so the table here needs no
// default keys of its own. Each row is also written to the profile, because otherwise the old
// bindings would remain stored there.
void CPreferencesDialog::OnResetHotKeys() {
    if (!g_pPreferences) return;
    g_pPreferences->SetDefaultHotKeys();
    for (const SHotKeyRow& row : kHotKeyRows) {
        const int key = g_pPreferences->GetHotKey(row.command);
        if (CBCButton* button = FindHotKeyButton(row.command)) {
            button->SetWindowText(GetKeyName(key));
            button->Invalidate();
        }
        qel::WriteProfileString(L"Hotkeys", row.iniKey, FormatString(L"%d", key));
    }
    UpdateHotKeyColors();
}

void CPreferencesDialog::UpdateHotKeyColors() {
    for (auto& [command, button] : m_HotKeyButtons) {
        const int key = g_pPreferences ? g_pPreferences->GetHotKey(command) : 0;
        // The count includes the command's own binding, so a conflict starts at two. If two
        // commands both use S, the count is 2 and both buttons are coloured. Key 0 is left out, so
        // several commands may share it without being marked.
        const bool conflict = key != 0 && g_pPreferences && g_pPreferences->GetHotKeys().CountValue(key) > 1;
        button->m_crBackground = conflict ? kConflict : kPreferencesDialogWhite;
        button->Invalidate();
    }
}
