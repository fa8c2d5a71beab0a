// CReinforcementsDialog: the scheduled reinforcements of the edited world
// (the common state's server world), one row each, with Add, Edit and
// Delete. Every change is made in the world's list at once. A record whose
// unit type the rules set lacks is listed in grey, so that it can still be
// selected and deleted.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CReinforcementUnit;
class CWorldDescServer;

class CReinforcementsDialog : public CCustomDialog {
public:
    static constexpr UINT kAdd = 8298;
    static constexpr UINT kEdit = 8343;
    static constexpr UINT kDelete = 8085;
    static constexpr UINT kFirstRow = 10000;
    static constexpr COLORREF kUnknownTypeText = RGB(150, 150, 150);

    explicit CReinforcementsDialog(CWnd* parent);
    ~CReinforcementsDialog() override;

    struct SRow {
        std::unique_ptr<CBCStatic2> button;
        CReinforcementUnit* record = nullptr;
    };

    CGeneralWindow m_wndList;
    std::vector<SRow> m_Rows;
    CReinforcementUnit* m_pSelected = nullptr;
    CBCStatic2 m_btnAdd;
    CBCStatic2 m_btnEdit;
    CBCStatic2 m_btnDelete;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnButtonGroupClicked(UINT id) override;

private:
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void BuildRows();
    // Rebuilt after a change, the view kept at its vertical position.
    void RebuildRowsKeepingScroll();
    CMaskedBitmap m_bmpButton;
};

// The location text of a reinforcement: a city's or airfield's name, a
// reinforcement point's "Reinforcement Point: %d", or empty when the id
// names none of these.
CString ReinforcementLocationText(CWorldDescServer& world, int objectId);
