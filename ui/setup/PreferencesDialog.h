// CPreferencesDialog: sound, tip of the day, autosave, interface options, the
// map's normal zoom and the 29 hot keys on one scrolling page. It holds no
// settings of its own: every click changes the owner of the setting, which
// writes "Profile.ini" at once, so there is nothing to cancel.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEdit;
class CGeneralPopup3;
class CSlider;
class CSpinButtonCtrl;

// One hot-key row: its label, command and [Hotkeys] key.
struct SHotKeyRow {
    int textId;
    const wchar_t* label;
    int command;
    const wchar_t* iniKey;
};
// The dialog's 29 rows in their order.
extern const SHotKeyRow kHotKeyRows[29];

// The keys a hot key can take, in list order, ending with "(None)".
void AddHotKeyChoices(CGeneralPopup3& popup);

class CPreferencesDialog : public CCustomDialog {
public:
    static constexpr UINT kIntroMusic = 8784, kSoundEffects = 8192, kEffectsVolume = 8195, kGameMusic = 8720,
                          kMusicVolume = 8721, kShowTipAtStart = 8530, kShowTip = 8716, kAutosave = 8549,
                          kAutosaveTwice = 8863, kDeleteOldData = 9002, kPopupsAfterReplay = 8554,
                          kPopupsOnTrigger = 8800, kLowOil = 8841, kTerrain = 8945, kCoordinates = 8888,
                          kAutoSwitch = 8892, kHighlight = 8736, kWheelZoom = 8738, kReversePanning = 8737,
                          kFramerate = 8853, kZoomField = 1300, kZoomSpin = 1000, kResetHotKeys = 8735;
    static constexpr int kFirstHotKey = 9900, kLastHotKey = 9928;

    explicit CPreferencesDialog(CWnd* parent = nullptr);
    ~CPreferencesDialog() override;

    BOOL OnInitDialog() override;

    // Whether a switch row is on, as its owner holds it now.
    bool IsSwitchOn(UINT command) const;
    CBCButton* FindSwitch(UINT command);
    CBCButton* FindHotKeyButton(int command);

    void OnSwitch(UINT command);
    void OnVolume(UINT command);
    void OnNormalZoomChanged();
    void OnDeleteOldData();
    void OnHotKeyButton(int command);
    LRESULT OnPopupNotify(WPARAM notifyId);
    void OnResetHotKeys();
    void UpdateHotKeyColors();

    bool m_bShowTipDialog = true;
    CGeneralWindow m_wndFrame;
    std::vector<std::unique_ptr<CBCStatic2>> m_Labels;
    std::vector<std::pair<UINT, std::unique_ptr<CBCButton>>> m_Switches;
    std::unique_ptr<CSlider> m_sldEffects, m_sldMusic;
    CBCButton m_btnShowTip, m_btnDeleteOldData, m_btnReset;
    std::unique_ptr<CEdit> m_editZoom;
    std::unique_ptr<CSpinButtonCtrl> m_spinZoom;
    std::vector<std::pair<int, std::unique_ptr<CBCButton>>> m_HotKeyButtons;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CWnd* Panel();
    CBCStatic2& AddLabel(const CString& text, const CRect& rect, bool fitted);
    CBCButton& AddSwitch(UINT command, const CString& text, const CRect& rect, bool widened);
    void AddHeader(const CString& text, const CRect& rect, const wchar_t* icon, COLORREF key, int iconX,
                   int iconY, int captionY);
    void ShowSwitch(UINT command);
    void MakeWhiteButton(CBCButton& button, const CString& text, const CRect& rect, UINT id);
    int BuildHotKeys(int top);

    CMaskedBitmap m_bmpIcon, m_bmpCheckOn, m_bmpCheckOff, m_bmpWhite120, m_bmpWhite50;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Icons;
};
