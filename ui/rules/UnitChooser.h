// Choosing one unit type of a unit set: a small modal list of the set's
// templates by name. It stands in for the unit list dialog, which can take
// its place through SetUnitChooser.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "ui/rules/RetiredWindows.h"

class CUnitset;

// The chosen template's internal name; empty when the user chose none.
using UnitChooserFunction = CString (*)(const CUnitset& unitset, CWnd* parent);
CString ChooseUnitTemplateName(const CUnitset& unitset, CWnd* parent);
// Null restores the built-in list.
void SetUnitChooser(UnitChooserFunction chooser);

class CUnitChoiceDialog : public CCustomDialog {
public:
    static constexpr int kFirstRowId = 10000;

    CUnitChoiceDialog(const CUnitset& unitset, CWnd* parent = nullptr);
    ~CUnitChoiceDialog() override;
    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;

    CString m_strChosen;  // internal name, set when a row was clicked
    CGeneralWindow m_wndFrame;
    CGeneralSubWindow m_wndList;
    std::vector<std::unique_ptr<CBCButton>> m_Rows;

private:
    const CUnitset& m_Unitset;
};
