// CPreferences: the user's interface preferences, the game screen's hot keys
// and the remembered places of two resizable dialogs, kept in "Profile.ini"
// ([Preferences], [WindowSizes], [Hotkeys]). Every setter writes its key at
// once. Flags read as true unless their text begins with "0". Keys are Windows
// virtual-key codes, so bindings stored in the file stay valid.
#pragma once

#include "core/LongAndLongList.h"
#include "platform/String.h"

// A dialog's place on the screen (right and bottom exclusive).
struct SDialogRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const SDialogRect&, const SDialogRect&) = default;
};

// Timer of the main window that polls play-by-email games.
constexpr int kPBEMUpdateTimerId = 1029;

// Hot-key commands of the game screen.
constexpr int ID_HOTKEY_CITY_LIST = 9913;
constexpr int ID_HOTKEY_CITY_VIEW = 9914;
constexpr int ID_HOTKEY_ZOOM_IN = 9919;
constexpr int ID_HOTKEY_ZOOM_OUT = 9920;

class CPreferences {
public:
    // Sets g_pPreferences (and clears it again when destroyed).
    CPreferences();
    ~CPreferences();
    CPreferences(const CPreferences&) = delete;
    CPreferences& operator=(const CPreferences&) = delete;

    // Reads every key from Profile.ini; missing keys take their defaults.
    void Load();

    // Flags
    bool GetPlayIntroMusic() const { return m_bPlayIntroMusic; }
    bool GetShowLowOilWarningsOnCursor() const { return m_bShowLowOilWarningsOnCursor; }
    bool GetShowTerrainUnderTheCursor() const { return m_bShowTerrainUnderTheCursor; }
    bool GetShowMapCoordinatesOfTheCursor() const { return m_bShowMapCoordinatesOfTheCursor; }
    bool GetAutoSwitchToUnitOrdersWindow() const { return m_bAutoSwitchToUnitOrdersWindow; }
    bool GetShowYellowHighlightCircle() const { return m_bShowYellowHighlightCircle; }
    bool GetReverseMousePanning() const { return m_bReverseMousePanning; }
    bool GetAllowMouseWheelZoom() const { return m_bAllowMouseWheelZoom; }
    void SetPlayIntroMusic(bool on);
    void SetShowLowOilWarningsOnCursor(bool on);
    void SetShowTerrainUnderTheCursor(bool on);
    void SetShowMapCoordinatesOfTheCursor(bool on);
    void SetAutoSwitchToUnitOrdersWindow(bool on);
    void SetShowYellowHighlightCircle(bool on);
    void SetReverseMousePanning(bool on);
    // Written as "%f" (1.000000 or 0.000000), which reads back under the flag rule.
    void SetAllowMouseWheelZoom(bool on);

    // Values
    float GetPoiObjectSizeModifier() const { return m_fPoiObjectSizeModifier; }
    float GetGameReplaySpeed() const { return m_fGameReplaySpeed; }
    void SetGameReplaySpeed(float speed);
    // Minutes between play-by-email polls, always 1 to 60 in memory.
    int GetPBEMUpdateTimer() const { return m_nPBEMUpdateTimer; }
    // Writes the minutes as given, keeps them clamped to 1..60 and restarts the
    // main window's poll timer with the clamped value.
    void SetPBEMUpdateTimer(int minutes);

    // Dialog places. Getters clamp a placed rectangle to the screen; one whose
    // left or top is -1 was never placed and comes back as stored.
    SDialogRect GetCityListDialogRect();
    SDialogRect GetForeignRelationsDialogRect();
    // Clamp to the screen, store and write [WindowSizes].
    void SetCityListDialogRect(const SDialogRect& rect);
    void SetForeignRelationsDialogRect(const SDialogRect& rect);

    // Hot keys: (command id, key) pairs in the order Load appended them.
    // Sets the default keys, keeping the list's order; writes nothing.
    void SetDefaultHotKeys();
    // Replaces or appends one binding in memory; writes nothing.
    void SetHotKey(int command, int key);
    // The key of the command, 0 when unbound.
    int GetHotKey(int command) const;
    // The command of the first pair bound to the key, 0 when none.
    int GetCommandForKey(int key) const;
    const CLongAndLongList& GetHotKeys() const { return m_HotKeys; }

private:
    SDialogRect GetDialogRect(SDialogRect& stored);
    void SetDialogRect(SDialogRect& stored, const SDialogRect& rect, const wchar_t* name);

    bool m_bPlayIntroMusic = false;                // intro music plays
    bool m_bShowLowOilWarningsOnCursor = true;     // cursor warns of low oil
    bool m_bShowTerrainUnderTheCursor = false;     // hover text names the terrain
    bool m_bShowMapCoordinatesOfTheCursor = false; // hover text gives the map position
    bool m_bAutoSwitchToUnitOrdersWindow = true;   // selecting units shows their orders
    bool m_bShowYellowHighlightCircle = true;      // selected objects are circled
    bool m_bReverseMousePanning = false;           // panning drags the other way
    bool m_bAllowMouseWheelZoom = false;           // the wheel zooms the map
    float m_fPoiObjectSizeModifier = 1.0f;         // scale of objects on the map
    SDialogRect m_rcCityListDialog{0, 0, 780, 500};
    SDialogRect m_rcForeignRelationsDialog;
    float m_fGameReplaySpeed = 2.0f;               // replay of the last turn
    int m_nPBEMUpdateTimer = 0;                    // minutes between polls
    CLongAndLongList m_HotKeys;                    // (command id, key)
};

extern CPreferences* g_pPreferences;

// Moves a rectangle onto the screen (the main window's client area): its left
// and top edges at most 50 pixels short of the far side, its right and bottom
// at least 50. Unchanged when the screen size is unknown.
void ClampRectToScreen(SDialogRect& rect);
// The same for a screen of the given size.
void ClampRectToScreen(SDialogRect& rect, int width, int height);

// Display name of a virtual key: letters, the named keys of the default
// bindings and "Delete"; "(None)" for 0; "" for any other key.
CString GetKeyName(int key);

// The short beep of input fields that refuse a character (500 Hz, 10 ms).
void PlayBeep();
