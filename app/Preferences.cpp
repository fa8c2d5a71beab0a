/*
 * Keeps settings as typed members that Load fills from profile text and that setters change
 * together with the stored text. Reads go through ReadValue, which limits the text before it is
 * converted. Dialog rectangles also pass through ClampRectToScreen, which takes the screen size
 * from the shell window. Hot-key changes stay in the list in memory. Until Load has run, members
 * hold their initial values, several of which differ from the defaults Load applies.
 */
#include "app/Preferences.h"

#include <algorithm>

#include "app/ShellServices.h"
#include "platform/Number.h"
#include "platform/ProfileIni.h"

CPreferences* g_pPreferences = nullptr;

namespace {

const wchar_t* const kPreferences = L"Preferences";
const wchar_t* const kWindowSizes = L"WindowSizes";
const wchar_t* const kHotkeys = L"Hotkeys";

// Longest value text read, as the fixed buffers of the file's origin allowed.
constexpr int kValueLength = 99;
constexpr int kHotKeyLength = 89;

// One default binding. The same rows supply the fallback when Load finds no stored key and the
// values SetDefaultHotKeys restores.
struct HotKeyDefault {
    int command;
    const wchar_t* name;  // key in [Hotkeys]
    int key;
};

// In the order Load appends them.
constexpr HotKeyDefault kHotKeyDefaults[] = {
    {9900, L"ID_HOTKEY_CENTER_ON_SELECTED", 68},     {9901, L"ID_HOTKEY_UPGRADE", 85},
    {9902, L"ID_HOTKEY_SENTRY", 83},                 {9903, L"ID_HOTKEY_SENTRY_ONETURN", 71},
    {9904, L"ID_HOTKEY_SENTRY_UNTIL_REPAIRED", 72},  {9905, L"ID_HOTKEY_REPEAT_ORDERS", 82},
    {9906, L"ID_HOTKEY_CLEAR_ORDERS", 67},           {9907, L"ID_HOTKEY_REMOVE_LAST_ORDER", 88},
    {9926, L"ID_HOTKEY_NEXT_NEEDORDERS_UNIT", 90},   {9928, L"ID_HOTKEY_NEXT_NEEDORDERS_CITY", 70},
    {9927, L"ID_HOTKEY_TURN_SUMMARY", 87},           {9908, L"ID_HOTKEY_BEGIN_INSTANT_MESSAGE", 13},
    {9909, L"ID_HOTKEY_MESSAGES", 77},               {9910, L"ID_HOTKEY_VOICECHAT", 16},
    {9911, L"ID_HOTKEY_SHOW_PATROLS", 74},           {9912, L"ID_HOTKEY_SHOW_ALL_ORDERS", 75},
    {9913, L"ID_HOTKEY_CITY_LIST", 65},              {9914, L"ID_HOTKEY_CITY_VIEW", 86},
    {9915, L"ID_HOTKEY_RESEARCH", 84},               {9916, L"ID_HOTKEY_OPEN_MARKET_TRADE", 89},
    {9917, L"ID_HOTKEY_SUBMIT_ORDERS", 81},          {9918, L"ID_HOTKEY_ZOOM_TOGGLE", 9},
    {9919, L"ID_HOTKEY_ZOOM_IN", 188},               {9920, L"ID_HOTKEY_ZOOM_OUT", 190},
    {9921, L"ID_HOTKEY_PAN", 164},                   {9922, L"ID_HOTKEY_PAN_MAP_UP", 38},
    {9923, L"ID_HOTKEY_PAN_MAP_DOWN", 40},           {9924, L"ID_HOTKEY_PAN_MAP_RIGHT", 39},
    {9925, L"ID_HOTKEY_PAN_MAP_LEFT", 37},
};

// Cuts the text before the callers convert it, so characters past the limit have no effect on the
// value.
CString ReadValue(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, int length) {
    return qel::GetProfileString(section, key, defaultValue).Left(length);
}

// True unless the text begins with "0".
bool ReadFlag(const wchar_t* key, const wchar_t* defaultValue) {
    CString text = ReadValue(kPreferences, key, defaultValue, kValueLength);
    // Empty text counts as on, and testing it first keeps text[0] from being used on an empty
    // string. Only the first character decides: "0.000000" is off, while "1" and "no" are on.
    return text.IsEmpty() || text[0] != L'0';
}

// The default is text too, so a stored value and a missing one take the same path through
// truncation and conversion.
int ReadInt(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, int length) {
    return static_cast<int>(qel::Wtol(ReadValue(section, key, defaultValue, length).Str()));
}

float ReadFloat(const wchar_t* key, const wchar_t* defaultValue) {
    return static_cast<float>(qel::Wtof(ReadValue(kPreferences, key, defaultValue, kValueLength).Str()));
}

// Takes the member by reference so that one call changes both the running value and the stored
// text, in the form ReadFlag understands.
void WriteFlag(bool& member, bool on, const wchar_t* key) {
    member = on;
    qel::WriteProfileString(kPreferences, key, on ? L"1" : L"0");
}

void WriteInt(const wchar_t* section, const CString& key, int value) {
    qel::WriteProfileString(section, key, FormatString(L"%d", value));
}

// A poll every minute at most often, every hour at least.
int ClampPBEMMinutes(int minutes) { return std::clamp(minutes, 1, 60); }

}  // namespace

CPreferences::CPreferences() { g_pPreferences = this; }

CPreferences::~CPreferences() {
    // A later instance may have taken over the pointer; destroying an older one must not clear it.
    if (g_pPreferences == this) g_pPreferences = nullptr;
}

// Sets the poll interval without starting the window's timer; SetPBEMUpdateTimer is what starts
// it.
void CPreferences::Load() {
    m_bPlayIntroMusic = ReadFlag(L"PlayIntroMusic", L"1");
    m_bShowLowOilWarningsOnCursor = ReadFlag(L"ShowLowOilWarningsOnCursor", L"1");
    m_bShowTerrainUnderTheCursor = ReadFlag(L"ShowTerrainUnderTheCursor", L"1");
    m_bShowMapCoordinatesOfTheCursor = ReadFlag(L"ShowMapCoordinatesOfTheCursor", L"0");
    m_bAutoSwitchToUnitOrdersWindow = ReadFlag(L"AutoSwitchToUnitOrdersWindow", L"1");
    m_bShowYellowHighlightCircle = ReadFlag(L"ShowYellowHighlightCircle", L"1");
    m_bReverseMousePanning = ReadFlag(L"ReverseMousePanning", L"0");
    m_bAllowMouseWheelZoom = ReadFlag(L"AllowMouseWheelZoom", L"1");
    m_fPoiObjectSizeModifier = ReadFloat(L"PoiObjectSizeModifier", L"1.00");

    // The file holds a position and a size, so left and top must be read before right and bottom
    // are derived from them. With nothing stored, the city list gets left -1, top -1, right -1 +
    // 780 = 779 and bottom -1 + 500 = 499.
    auto readRect = [](SDialogRect& rect, const wchar_t* name, const wchar_t* width, const wchar_t* height) {
        CString prefix(name);
        rect.left = ReadInt(kWindowSizes, prefix + L"PosX", L"-1", kValueLength);
        rect.top = ReadInt(kWindowSizes, prefix + L"PosY", L"-1", kValueLength);
        rect.right = rect.left + ReadInt(kWindowSizes, prefix + L"Width", width, kValueLength);
        rect.bottom = rect.top + ReadInt(kWindowSizes, prefix + L"Height", height, kValueLength);
    };
    readRect(m_rcCityListDialog, L"CityListDialog", L"780", L"500");
    readRect(m_rcForeignRelationsDialog, L"ForeignRelationsDialog", L"710", L"500");

    m_fGameReplaySpeed = ReadFloat(L"GameReplaySpeed", L"2.00");
    // A stored 0 would poll the web server without pause: the file keeps its
    // text, the running value is clamped.
    m_nPBEMUpdateTimer = ClampPBEMMinutes(ReadInt(kPreferences, L"PBEMUpdateTimer", L"5", kValueLength));

    for (const HotKeyDefault& hotKey : kHotKeyDefaults) {
        // ReadInt takes its default as text, so key 68 is passed as "68".
        CString defaultKey = FormatString(L"%d", hotKey.key);
        m_HotKeys.SetValue(hotKey.command, ReadInt(kHotkeys, hotKey.name, defaultKey, kHotKeyLength));
    }
}

void CPreferences::SetPlayIntroMusic(bool on) { WriteFlag(m_bPlayIntroMusic, on, L"PlayIntroMusic"); }
void CPreferences::SetShowLowOilWarningsOnCursor(bool on) {
    WriteFlag(m_bShowLowOilWarningsOnCursor, on, L"ShowLowOilWarningsOnCursor");
}
void CPreferences::SetShowTerrainUnderTheCursor(bool on) {
    WriteFlag(m_bShowTerrainUnderTheCursor, on, L"ShowTerrainUnderTheCursor");
}
void CPreferences::SetShowMapCoordinatesOfTheCursor(bool on) {
    WriteFlag(m_bShowMapCoordinatesOfTheCursor, on, L"ShowMapCoordinatesOfTheCursor");
}
void CPreferences::SetAutoSwitchToUnitOrdersWindow(bool on) {
    WriteFlag(m_bAutoSwitchToUnitOrdersWindow, on, L"AutoSwitchToUnitOrdersWindow");
}
void CPreferences::SetShowYellowHighlightCircle(bool on) {
    WriteFlag(m_bShowYellowHighlightCircle, on, L"ShowYellowHighlightCircle");
}
void CPreferences::SetReverseMousePanning(bool on) { WriteFlag(m_bReverseMousePanning, on, L"ReverseMousePanning"); }

void CPreferences::SetAllowMouseWheelZoom(bool on) {
    m_bAllowMouseWheelZoom = on;
    qel::WriteProfileString(kPreferences, L"AllowMouseWheelZoom", FormatString(L"%f", on ? 1.0 : 0.0));
}

void CPreferences::SetGameReplaySpeed(float speed) {
    m_fGameReplaySpeed = speed;
    // Six decimals are written, so 2.5 becomes "2.500000"; finer digits are lost at the next Load.
    qel::WriteProfileString(kPreferences, L"GameReplaySpeed", FormatString(L"%f", static_cast<double>(speed)));
}

// For 0 minutes the file gets "0", the member 1 and the timer 1 * 60000 ms.
void CPreferences::SetPBEMUpdateTimer(int minutes) {
    WriteInt(kPreferences, L"PBEMUpdateTimer", minutes);
    m_nPBEMUpdateTimer = ClampPBEMMinutes(minutes);
    // Without an installed window no timer is started here, but the file and the member have
    // already changed.
    if (IShellWindow* window = GetShellWindow()) {
        window->KillTimer(kPBEMUpdateTimerId);
        window->SetTimer(kPBEMUpdateTimerId, m_nPBEMUpdateTimer * 60000);
    }
}

SDialogRect CPreferences::GetDialogRect(SDialogRect& stored) {
    // The clamp works on the member itself, so reading the place in a smaller window also changes
    // what is remembered, while the file keeps its numbers until the setter runs. An unplaced
    // rectangle must skip the clamp, which would turn its -1 into 0 and lose the mark.
    if (stored.left != -1 && stored.top != -1) ClampRectToScreen(stored);
    return stored;
}

void CPreferences::SetDialogRect(SDialogRect& stored, const SDialogRect& rect, const wchar_t* name) {
    stored = rect;
    // Clamping comes before the writes so that file and memory agree. In a client area 1000 wide,
    // a dialog from 980 to 1760 becomes 950 to 1000 and is stored with PosX 950 and Width 50.
    ClampRectToScreen(stored);
    CString prefix(name);
    WriteInt(kWindowSizes, prefix + L"PosX", stored.left);
    WriteInt(kWindowSizes, prefix + L"PosY", stored.top);
    WriteInt(kWindowSizes, prefix + L"Width", stored.right - stored.left);
    WriteInt(kWindowSizes, prefix + L"Height", stored.bottom - stored.top);
}

SDialogRect CPreferences::GetCityListDialogRect() { return GetDialogRect(m_rcCityListDialog); }
SDialogRect CPreferences::GetForeignRelationsDialogRect() { return GetDialogRect(m_rcForeignRelationsDialog); }
void CPreferences::SetCityListDialogRect(const SDialogRect& rect) {
    SetDialogRect(m_rcCityListDialog, rect, L"CityListDialog");
}
void CPreferences::SetForeignRelationsDialogRect(const SDialogRect& rect) {
    SetDialogRect(m_rcForeignRelationsDialog, rect, L"ForeignRelationsDialog");
}

// Resets only the commands in the table; a binding added for another command stays. The stored
// keys are not touched, so the next Load brings them back.
void CPreferences::SetDefaultHotKeys() {
    for (const HotKeyDefault& hotKey : kHotKeyDefaults) m_HotKeys.SetValue(hotKey.command, hotKey.key);
}

void CPreferences::SetHotKey(int command, int key) { m_HotKeys.SetValue(command, key); }
int CPreferences::GetHotKey(int command) const { return m_HotKeys.GetValue(command); }
// In the list the command is the key and the virtual key the value, so GetKey is the reverse
// look-up that returns a command.
int CPreferences::GetCommandForKey(int key) const { return m_HotKeys.GetKey(key); }

// Each edge moves on its own, so a rectangle that sticks out is cut instead of shifted with its
// size kept. On a screen of 800 by 600, left -100 and right 680 become 0 and 680, and left 790 and
// right 1570 become 750 and 800.
void ClampRectToScreen(SDialogRect& rect, int width, int height) {
    // One edge at a time, in this order, as the stored files expect.
    if (rect.left < 0) rect.left = 0;
    if (rect.left > width - 50) rect.left = width - 50;
    if (rect.right < 50) rect.right = 50;
    if (rect.right > width) rect.right = width;
    if (rect.top < 0) rect.top = 0;
    if (rect.top > height - 50) rect.top = height - 50;
    if (rect.bottom < 50) rect.bottom = 50;
    if (rect.bottom > height) rect.bottom = height;
}

void ClampRectToScreen(SDialogRect& rect) {
    int width = 0, height = 0;
    IShellWindow* window = GetShellWindow();
    // Both tests are needed: clamping to the initial 0 by 0 would pull a placed dialog's left edge
    // to -50 and its right edge to 0.
    if (window && window->GetClientSize(width, height)) ClampRectToScreen(rect, width, height);
}

CString GetKeyName(int key) {
    if (key >= 'A' && key <= 'Z') return CString(static_cast<wchar_t>(key));
    if (key >= 'a' && key <= 'z') return CString(static_cast<wchar_t>(key - 'a' + 'A'));
    // A key in kHotKeyDefaults that is not a letter needs its own case here, or its name comes
    // back empty.
    switch (key) {
        case 0: return L"(None)";
        case 188: return L"Comma";
        case 190: return L"Period";
        case 13: return L"Return";
        case 46: return L"Delete";
        case 9: return L"Tab";
        case 16: return L"Shift";
        case 164: return L"Left-Alt";
        case 38: return L"Up";
        case 40: return L"Down";
        case 37: return L"Left";
        case 39: return L"Right";
        default: return CString();
    }
}

void PlayBeep() { ShellBeep(500, 10); }
