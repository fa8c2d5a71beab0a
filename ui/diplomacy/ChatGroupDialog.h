// The chat groups of the local player's world: CChatGroupDialog ("Edit
// Groups") lists the groups and, for the selected one, every other player
// with a tick for membership; it creates groups through
// CChatGroupCreateDialog ("New Group") and deletes them. Changes apply at once.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CChatGroup;
class CEdit;

class CChatGroupDialog : public CCustomDialog {
public:
    static constexpr UINT kCreate = 8120, kDelete = 8121;
    // Every listed group and player has an id of its own.
    static constexpr UINT kFirstGroup = 19000, kFirstPlayer = 20000, kIdsPerList = 1000;

    explicit CChatGroupDialog(CWnd* parent = nullptr);
    ~CChatGroupDialog() override;
    BOOL OnInitDialog() override;

    void RefreshGroupList();
    void RefreshPlayerList();
    void SelectGroup(UINT id);
    void TogglePlayer(UINT id);
    void OnCreateGroup();
    // Adds a group of that name (nothing for an empty name); the new group.
    CChatGroup* AddGroup(const CString& name);
    void OnDeleteGroup();

    CChatGroup* GetSelectedGroup() const { return m_pSelected; }
    const std::vector<std::unique_ptr<CBCButton>>& GetGroupButtons() const { return m_GroupButtons; }
    const std::vector<std::unique_ptr<CBCButton>>& GetPlayerButtons() const { return m_PlayerButtons; }
    CMaskedBitmap& Tick(bool on) { return on ? m_bmpCheck1 : m_bmpCheck2; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CGeneralWindow m_wndFrame;
    std::unique_ptr<CGeneralWindow> m_pGroupList, m_pPlayerList;
    std::vector<std::unique_ptr<CBCButton>> m_Fixed, m_GroupButtons, m_PlayerButtons;
    CChatGroup* m_pSelected = nullptr;
    CMaskedBitmap m_bmpCheck1, m_bmpCheck2;
};

class CChatGroupCreateDialog : public CCustomDialog {
public:
    static constexpr UINT kName = 8124;
    explicit CChatGroupCreateDialog(CWnd* parent = nullptr);
    ~CChatGroupCreateDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    CEdit* GetNameEdit() const { return m_pName.get(); }

    CString m_strName;

private:
    CBCButton m_lblName;
    std::unique_ptr<CEdit> m_pName;
};
