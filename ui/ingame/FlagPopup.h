// The flag pickers: drop-down popups listing flags, players, message targets
// and chat groups. CFlagPopup and CFlagPopup2 report one choice, and
// CFlagPopup2_MultiSelect the rows left on when the user clicks outside.
// The choice stays in the class's result globals; the owner gets
// WM_POPUP_CHOSEN (or WM_POPUP_DISMISSED) with its notify id and reads them
// while it handles that message. The popups delete themselves.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/PopupWnd.h"

class CBCButton;
class CChatGroup;
class CMaskedBitmap;

// One picked row of the multi-select popup.
struct CFlagPopup2_MultiSelectItem {
    CString m_strTitle;
    CString m_strText;
    int m_nValue = 0;
    CChatGroup* m_pGroup = nullptr;
};

extern CString g_strFlagPopupTitle;
extern CString g_strFlagPopupText;
extern int g_nFlagPopupValue;
extern CString g_strFlagPopup2Title;
extern CString g_strFlagPopup2Text;
extern int g_nFlagPopup2Value;
extern CChatGroup* g_pFlagPopup2Group;
extern std::vector<std::unique_ptr<CFlagPopup2_MultiSelectItem>> g_lstFlagPopup2MultiSelectResult;

// What the three share: building the rows and the list, and the choice.
class CFlagPopupBase : public CPopupWnd {
public:
    static constexpr int kRowHeight = 22;
    static constexpr int kFirstRow = 10001;
    static constexpr int kCurrentRow = 10000;

    // The rows' buttons in order (the current flag's row is not among them).
    const std::vector<std::unique_ptr<CBCButton>>& GetRows() const { return m_Rows; }
    CGeneralWindow& GetList() { return m_wndList; }
    int GetContentHeight() const { return m_nContentHeight; }

protected:
    struct SItem {
        CString text, title;
        int value = 0;
        CChatGroup* group = nullptr;
        CMaskedBitmap* picture = nullptr;
    };
    CFlagPopupBase(CWnd* owner, int notifyId) : CPopupWnd(owner, notifyId) {}
    ~CFlagPopupBase() override;
    // Flags of the image set; with skip, "(Random)" and "(Unowned)" are left out.
    void AddFlags(bool skip, bool displayNames);
    void AddMessageTargets();
    void AddGamePlayers(int leaveOut);
    void AddEveryone();
    void AddUnowned();
    // Creates the popup with its rows and shows it.
    void Build(int x, int y, int maxHeight, int width, int contentWidth, const CString& currentTitle,
               bool displayName, bool toggles);
    const SItem* ItemOfCommand(int id) const;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    virtual void OnItemCommand(int id) = 0;
    void OnPaint() override;

    std::vector<SItem> m_Items;
    std::vector<std::unique_ptr<CBCButton>> m_Rows;
    std::unique_ptr<CBCButton> m_pCurrentRow;
    SItem m_Current;
    bool m_bHasCurrent = false;
    CGeneralWindow m_wndList;
    int m_nContentHeight = 0;
    std::unique_ptr<CMaskedBitmap> m_pUnownedPicture;
};

class CFlagPopup : public CFlagPopupBase {
public:
    // List kind 0 flags, 1 message targets, 2 game players. Shown at once.
    CFlagPopup(int x, int y, int maxHeight, const CString& currentFlagFile, bool everyone, bool unowned, int listKind,
               CWnd* owner, int notifyId);

protected:
    void OnItemCommand(int id) override;
    void OnReleaseInside() override;
};

class CFlagPopup2 : public CFlagPopupBase {
public:
    CFlagPopup2();
    // Builds the rows the options ask for and shows the popup.
    BOOL Create(int x, int y, int maxHeight, CWnd* owner, int notifyId);
    using CWnd::Create;

    bool m_bEveryone = false;
    bool m_bUnowned = false;
    bool m_bChatGroups = false;
    bool m_bEditChatGroups = false;
    bool m_bFlags = false;
    bool m_bMessageTargets = false;
    bool m_bGamePlayers = false;
    CString m_strCurrentFlag;  // a title; empty: no top row

protected:
    void OnItemCommand(int id) override;
    void OnReleaseInside() override;
};

class CFlagPopup2_MultiSelect : public CFlagPopupBase {
public:
    CFlagPopup2_MultiSelect();
    BOOL Create(int x, int y, int maxHeight, CWnd* owner, int notifyId);
    using CWnd::Create;

    bool m_bEveryone = false;
    bool m_bUnowned = false;
    bool m_bLeaveOutLocalPlayer = false;
    bool m_bChatGroups = false;
    bool m_bEditChatGroups = false;
    bool m_bFlags = false;
    bool m_bMessageTargets = false;
    bool m_bGamePlayers = false;
    CString m_strCurrentFlag;

protected:
    void OnItemCommand(int) override {}
    // Rows only toggle; a release outside reports the rows that are on.
    void OnReleaseInside() override {}
    void OnLButtonUp(UINT flags, CPoint point) override;
    UINT PrepareReport(UINT message) override;
    bool m_bReleasedOutside = false;
};
