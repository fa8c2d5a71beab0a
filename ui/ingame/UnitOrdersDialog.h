// CUnitOrdersDialog: the popup that opens at the mouse when a right-click
// order for a unit could mean several things ("Enter" a place, "Pickup" a
// unit, "Join with" a unit or group, or plainly a target). Options are kept
// in sort-key order so that places come first; the chosen one is read after
// the dialog closes (null when the player clicked elsewhere).
#pragma once

#include <memory>
#include <vector>

#include "objects/OrderTargetChoice.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralWindow.h"
#include "ui/ingame/PopupMenuDialog.h"

class CPoi;
class CPoiObject;

class CUnitOrderDialog_Option {
public:
    CUnitOrderDialog_Option(int sortKey, int kind, CPoi* target) : m_nSortKey(sortKey), m_nKind(kind), m_pTarget(target) {}
    // "Enter ", "Pickup " or "Join with " by kind, then the target's name.
    CString GetText() const;

    int m_nSortKey = 0;
    int m_nKind = 0;
    CPoi* m_pTarget = nullptr;
};

class CUnitOrdersDialog : public CPopupMenuDialog {
public:
    static constexpr UINT kHeaderId = 100;
    static constexpr UINT kFirstOption = 10000;
    static constexpr int kLineHeight = 40;

    explicit CUnitOrdersDialog(CWnd* parent = nullptr);
    ~CUnitOrdersDialog() override;

    void SetUnit(CPoiObject* unit, int number) {
        m_pUnit = unit;
        m_nUnitNumber = number;
    }
    // Keeps the options in ascending sort-key order (equal keys in the order added).
    void AddOption(int sortKey, int kind, CPoi* target);
    BOOL OnInitDialog() override;

    const std::vector<std::unique_ptr<CUnitOrderDialog_Option>>& GetOptions() const { return m_Options; }
    const std::vector<std::unique_ptr<CBCButton>>& GetOptionButtons() const { return m_OptionButtons; }
    CBCStatic2& GetHeader() { return m_lblHeader; }
    // The chosen option (owned by the dialog), or null.
    CUnitOrderDialog_Option* GetChosenOption() const { return m_pChosen; }

    CPoint m_ptPosition{500, 400};

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CString HeaderText() const;

    std::vector<std::unique_ptr<CUnitOrderDialog_Option>> m_Options;
    CPoiObject* m_pUnit = nullptr;
    int m_nUnitNumber = 0;
    CBCStatic2 m_lblHeader;
    CGeneralWindow m_wndList;
    std::vector<std::unique_ptr<CBCButton>> m_OptionButtons;
    CUnitOrderDialog_Option* m_pChosen = nullptr;
};

// The sort key and option kind of an entry of the right-click order choice:
// entering a city 1, an airfield 2, a group 4, a unit or other object 5, a
// meeting point 6; picking up 7; joining a group 4, anything else 8.
void GetOrderEntryOption(const SOrderMenuEntry& entry, int& sortKey, int& kind);
// What IOrderChoiceHost::ChooseOrderEntry opens: the popup for the unit (its
// number shown from 2 up) with one option per entry, at the screen point;
// the index of the chosen entry, or -1.
int ChooseOrderEntryWithPopup(CPoiObject* unit, const std::vector<SOrderMenuEntry>& entries, int number,
                              int screenX, int screenY, CWnd* parent = nullptr);
