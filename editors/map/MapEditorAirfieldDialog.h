// CMapEditorAirfieldDialog: the map editor's property dialog of an airfield
// (name, improvements). Improvement rows change the airfield at once; the
// name is written on OK.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CAirfield;
class CAirfieldImprovement;
class CEdit;

class CMapEditorAirfieldDialog : public CCustomDialog {
public:
    CMapEditorAirfieldDialog(CAirfield* airfield, CWnd* parent);
    ~CMapEditorAirfieldDialog() override;

    struct SRow {
        std::unique_ptr<CBCStatic2> button;
        const CAirfieldImprovement* improvement = nullptr;
    };

    CAirfield* m_pAirfield = nullptr;
    CBCStatic2 m_lblName;
    std::unique_ptr<CEdit> m_pNameEdit;
    CGeneralWindow m_wndImprovements;
    std::vector<SRow> m_Rows;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnButtonGroupClicked(UINT id) override;
};
