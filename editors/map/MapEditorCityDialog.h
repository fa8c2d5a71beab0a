// CMapEditorCityDialog: the map editor's property dialog of a city (name,
// population, buildings) or of a resource site (name, resource per turn).
// Building rows change the city at once; name and numbers are written on OK.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CBuildingDescription;
class CCity;
class CEdit;
class CResourceSource;
class IWorldPoi;

class CMapEditorCityDialog : public CCustomDialog {
public:
    // The object is a city or a resource site; anything else edits nothing.
    CMapEditorCityDialog(IWorldPoi* object, CWnd* parent);
    ~CMapEditorCityDialog() override;

    // One building row: the building it stands for.
    struct SRow {
        std::unique_ptr<CBCStatic2> button;
        const CBuildingDescription* building = nullptr;
    };

    CCity* m_pCity = nullptr;
    CResourceSource* m_pResourceSource = nullptr;
    CBCStatic2 m_lblName;
    CBCStatic2 m_lblValue;
    std::unique_ptr<CEdit> m_pNameEdit;
    std::unique_ptr<CEdit> m_pValueEdit;
    CGeneralWindow m_wndBuildings;
    std::vector<SRow> m_Rows;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnButtonGroupClicked(UINT id) override;

private:
    void ShowCheck(CBCStatic2& row, bool checked);
};

// Numbers typed into the editor's dialogs: not a number reads as 0, and the
// result is kept within [low, high].
float ReadClampedFloat(const CString& text, float low, float high);
int ReadClampedInt(const CString& text, int low, int high);
