// CCreateAndEditFieldOrdersDialog ("Create/Edit Field Orders"): the player's
// named field orders on the left, the unit categories of the selected one on
// the right as check boxes. Everything is written straight into the local
// player's world; OK and Cancel undo nothing.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"

class CCustomFieldOrder;
class CUnitset;
class CWorldDescPlayer;

class CCreateAndEditFieldOrdersDialog : public CCustomDialog {
public:
    static constexpr UINT kNew = 8283, kDelete = 8085;
    static constexpr UINT kFirstFieldOrder = 10000, kFirstCategory = 11000;
    static constexpr COLORREF kSelected = RGB(220, 220, 220), kGreyText = RGB(100, 100, 100);

    explicit CCreateAndEditFieldOrdersDialog(CWnd* parent = nullptr);
    ~CCreateAndEditFieldOrdersDialog() override;

    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;

    void RebuildFieldOrderList();
    void RebuildCategoryList();
    void UpdateDeleteButton();
    // A new field order of that name (nothing for an empty name), selected.
    void AddFieldOrder(const CString& name);

    // Inputs (the local player's world and the game's rules when not set)
    CWorldDescPlayer* m_pWorld = nullptr;
    const CUnitset* m_pUnitset = nullptr;

    // Controls and state
    CGeneralWindow m_wndLeft, m_wndRight;
    CGeneralSubWindow m_wndList, m_wndCategories;
    CBCStatic2 m_lblFieldOrder, m_lblNone;
    CBCButton m_btnNew, m_btnDelete;
    std::vector<std::unique_ptr<CBCButton>> m_FieldOrderButtons;  // m_nUserData1: index in the world's list
    std::vector<std::unique_ptr<CBCButton>> m_CategoryButtons;    // m_strName: the category
    CBCButton* m_pSelectedButton = nullptr;
    CCustomFieldOrder* m_pSelected = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnNewFieldOrder();
    void OnDeleteFieldOrder();
    void SelectFieldOrder(CBCButton* button);
    void OnToggleCategory(UINT id);
    void DrawCheck(CBCButton& button, bool ticked);
};
