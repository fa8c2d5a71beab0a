// The scenario's popup windows (a title and a text shown to a player at the
// start of a turn): CScenarioPopupListDialog lists the edited world's popups
// and adds, edits and deletes them; CScenarioPopupEditDialog edits one.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

// CEdit and CScenarioPopupText are only declared here, so code that includes this header can pass
// their pointers around but needs the full headers to use them.
class CEdit;
class CScenarioPopupText;

class CScenarioPopupEditDialog : public CCustomDialog {
public:
    static constexpr UINT kPlayerButton = 8168, kTurnEdit = 8981, kTitleEdit = 8981, kTextEdit = 8982;

    explicit CScenarioPopupEditDialog(CWnd* parent = nullptr);
    // Declared here and defined where CEdit is a complete type: the unique_ptr members cannot
    // delete a type that is only forward-declared.
    ~CScenarioPopupEditDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    LRESULT OnPopupResult(WPARAM notifyId);

    // Set before DoModal, read after IDOK.
    int m_nPlayer = 1;
    int m_nTurn = 1;
    CString m_strTitle;
    CString m_strText;

    CBCButton& GetPlayerButton() { return m_btnPlayer; }
    // The edit getters hand out plain pointers that the dialog still owns; they are null while no
    // control has been created.
    CEdit* GetTurnEdit() const { return m_pTurnEdit.get(); }
    CEdit* GetTitleEdit() const { return m_pTitleEdit.get(); }
    CEdit* GetTextEdit() const { return m_pTextEdit.get(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowPlayer();

    CBCStatic2 m_lblPlayer, m_lblTurn, m_lblTitle, m_lblText;
    CBCButton m_btnPlayer;
    std::unique_ptr<CEdit> m_pTurnEdit, m_pTitleEdit, m_pTextEdit;
    std::unique_ptr<CMaskedBitmap> m_pFlag;
};

class CScenarioPopupListDialog : public CCustomDialog {
public:
    static constexpr UINT kAdd = 8298, kEdit = 8343, kDelete = 8085, kFirstRow = 10000, kLastRow = 11000;

    explicit CScenarioPopupListDialog(CWnd* parent = nullptr);
    ~CScenarioPopupListDialog() override;
    BOOL OnInitDialog() override;
    void BuildRows();
    void OnButtonGroupClicked(UINT id) override;
    void OnAdd();
    void OnEdit();
    void OnDelete();

    // A view of the dialog's own buttons: callers must not keep the pointers once m_Rows is
    // changed.
    const std::vector<std::unique_ptr<CBCButton>>& GetRows() const { return m_Rows; }
    const CScenarioPopupText* GetSelected() const { return m_pSelected; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Rebuild();

    CGeneralWindow m_wndFrame;
    CBCButton m_btnAdd, m_btnEdit, m_btnDelete;
    CMaskedBitmap m_bmpButton;
    std::vector<std::unique_ptr<CBCButton>> m_Rows;
    // Members are destroyed in reverse order, so unless both are cleared by hand these pictures go
    // before the buttons in m_Rows.
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Flags;
    // Not owned. Null means that nothing is selected, and it must not outlive the popup it points
    // to.
    CScenarioPopupText* m_pSelected = nullptr;
};
