// CUnitListDialog ("Unit List"): a modal chooser of one unit type of the
// rules set, filtered by unit subset, by unit category and optionally by what
// may be built at the start of a game. The filters and the list's scroll
// position are kept for the rest of the program run.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CUnitset;
class CUnitTemplate;

// The filters every unit list shares for the program run.
struct SUnitListFilters {
    CString m_strUnitsubset;   // empty: all
    CString m_strCategory;     // empty: all
    bool m_bInitialOnly = false;
    int m_nScrollY = 0;        // the list's last scroll position
};
SUnitListFilters& GetUnitListFilters();

// Whether the unit list shows the type under the filters.
bool IsListedInUnitList(const CUnitset& unitset, const CUnitTemplate& type, const SUnitListFilters& filters);

class CUnitListDialog : public CCustomDialog {
public:
    static constexpr UINT kInitialOnly = 8284;
    static constexpr UINT kCategoryFilter = 8285;
    static constexpr UINT kUnitsubsetFilter = 8289;
    static constexpr UINT kFirstUnit = 10000;
    static constexpr int kRowHeight = 44;

    // The subset filter becomes the shared one.
    explicit CUnitListDialog(const CString& unitsubsetFilter, CWnd* parent = nullptr);
    ~CUnitListDialog() override;

    BOOL OnInitDialog() override;
    void BuildList();
    void OnInitialOnly();
    void OnCategoryFilter();
    void OnUnitsubsetFilter();
    void OnUnitButton(UINT id);
    void OnOK() override;
    LRESULT OnPopupResult(WPARAM notifyId);

    const std::vector<std::unique_ptr<CBCButton>>& GetUnitButtons() const { return m_UnitButtons; }
    // The internal names of the listed types, in list order.
    std::vector<CString> GetListedNames() const;

    CString m_strResult;              // the chosen type's internal name; empty when none
    CUnitset* m_pUnitset = nullptr;   // the common state's when not set
    bool m_bHasPosition = false;
    CPoint m_ptPosition;
    CBCStatic2 m_lblUnitsubset;
    CBCStatic2 m_lblCategory;
    CBCStatic2 m_lblInitialOnly;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateFilterLines();
    void UpdateInitialOnlyImage();

    CGeneralWindow m_wndList;
    std::vector<std::unique_ptr<CBCButton>> m_UnitButtons;
    std::vector<CString> m_ButtonNames;  // internal names beside the buttons
};
