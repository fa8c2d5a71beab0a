// CCityListDialog: the spreadsheet of the player's cities, largest
// production first: what each builds and how far it has got, its
// improvements and the units inside it. A name selects and centres the city
// and closes the list; a production cell opens the city's dialog.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSpreadsheetWindow.h"
#include "toolkit/GeneralWindow.h"

class CBCButton;
class CBuildingDescription;
class CCity;
class IGameScreen;
class CWorldDescPlayer;

// Whether a may stand before b: the larger production first.
bool CompareCitiesByProduction(CCity* const& a, CCity* const& b);

class CCityListDialog : public CCustomDialog {
public:
    static constexpr int kRowHeight = 39;

    explicit CCityListDialog(CWnd* parent = nullptr);
    ~CCityListDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // The x of the "Units:" header and of the first unit icon for n columns.
    static int UnitsHeaderX(int columns) { return columns * 32 < 97 ? 425 : columns * 32 + 325; }
    static int UnitsStartX(int columns) { return columns * 32 < 97 ? 245 : columns * 32 + 145; }

    CWorldDescPlayer* m_pWorld = nullptr;
    IGameScreen* m_pScreen = nullptr;

    // Read by tests
    struct SCell {
        std::unique_ptr<CBCButton> button;
        CCity* city = nullptr;
        CString key;  // "CityName", "CityBuild" or "CityDetails"
    };
    const std::vector<CCity*>& GetCities() const { return m_Cities; }
    const std::vector<const CBuildingDescription*>& GetColumns() const { return m_Columns; }
    const std::vector<SCell>& GetCells() const { return m_Cells; }
    CBCStatic2& GetColumnHeader() { return m_lblColumnHeader; }
    CGeneralSpreadsheetWindow& GetSheet() { return m_Sheet; }

protected:
    void OnButtonGroupClicked(UINT id) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    // Fills the row's production cell and details label; the width it needs.
    int FillRow(CCity& city, CBCButton& production, CBCButton& details);
    void ApplyStoredRect();

    CGeneralWindow m_wndFrame;
    CGeneralSpreadsheetWindow m_Sheet;
    CBCStatic2 m_lblCorner, m_lblColumnHeader, m_lblSpare;
    std::vector<CCity*> m_Cities;
    std::vector<const CBuildingDescription*> m_Columns;
    std::vector<SCell> m_Cells;
    bool m_bOpened = false;
};
