// CResourcesDialog2: the modal report on one national resource ("Money",
// "Iron", "Oil" or "Food"): what it is for, what its shortage or excess does,
// its availability and effects, and two columns of where it comes from and
// where it goes, object by object, with trade agreements and totals. A click
// on an object's row closes the report and shows that object on the map,
// selected. The report is built once when the dialog opens.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "world/NationalAccounting.h"

class CWorldDescPlayer;

class CResourcesDialog2 : public CCustomDialog {
public:
    static constexpr UINT kOpenMarket = 8144;
    static constexpr UINT kFirstRowId = 10000, kLastRowId = 20000;
    // Row kinds (a row's m_nUserData2; its object id is m_nUserData1).
    static constexpr int kObjectRow = 100, kTradeRow = 101;
    static constexpr COLORREF kEvenRow = RGB(240, 240, 230), kOddRow = RGB(250, 250, 240);

    // The resource's name as the text table gives it (98, 2, 4 or 3).
    explicit CResourcesDialog2(const CString& resource, CWnd* parent = nullptr);
    // The report open now (its OnInitDialog to its end), or null.
    static CResourcesDialog2* s_pShown;
    ~CResourcesDialog2() override;

    BOOL OnInitDialog() override;
    // An object row: the map shows the object, selected alone; the dialog closes.
    void OnButtonGroupClicked(UINT id) override;
    // Builds the report anew (what was made before goes).
    void BuildReport();

    // Inputs: the resource; the world (the local player's when not set).
    CString m_strResource;
    CWorldDescPlayer* m_pWorld = nullptr;

    // What the report made, in creation order (read by tests).
    CGeneralWindow m_wndReport;
    std::vector<std::unique_ptr<CBCButton>> m_Controls;
    CBCStatic2 m_btnOpenMarket;
    CString m_strDescription;
    // The next turn of the resource that the rows show (the resource bar's
    // figure is its Net()), and the two columns' totals as shown.
    STurnForecast m_Forecast;
    double m_dProductionTotal = 0.0, m_dConsumptionTotal = 0.0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    struct SColumn {
        int x = 15;
        int y = 0;
        int counter = 0;      // row colour: 0 even, 1 odd
        double total = 0.0;
    };
    CWnd* Content();
    CBCButton* AddControl(const CString& caption, const CRect& rect, UINT id);
    static CString ValueText(double value);
    void AddValueText(CBCButton& row, const CString& value);
    COLORREF NextRowColour(SColumn& column);
    // Rows of the common mechanics.
    void AddObjectRow(SColumn& column, const CString& name, double value, int objectId);
    void AddLabelRow(SColumn& column, const CString& caption, const CString& item, double value, COLORREF colour,
                     bool advanceCounter = false);
    void AddSeparator(SColumn& column);
    void AddTotalRow(SColumn& column, double value);
    void AddTradeRows(SColumn& column, int good, bool received);
    // One object-row pass over the owned objects: what the filter yields above 0.
    template <typename Value>
    void AddObjectRows(SColumn& column, Value value);
    int AddHeaderAndDescription();
    CString DescriptionText() const;
    void BuildMoney(SColumn& production, SColumn& consumption);
    void BuildIron(SColumn& production, SColumn& consumption);
    void BuildOil(SColumn& production, SColumn& consumption);
    void BuildFood(SColumn& production, SColumn& consumption);
    void AddUnitTypeRows(SColumn& column, const CString& good);
    // What the object gains or costs of the resource over the next turn.
    double GainOf(const IWorldPoi& object) const;
    double CostOf(const IWorldPoi& object) const;
    // The object rows of every owned object the filter takes, gains or costs.
    template <typename Filter>
    void AddFlowRows(SColumn& column, bool gains, Filter filter);
    // Any part of the nation's own term the section's rows have not shown.
    void AddNationalRest(SColumn& production, SColumn& consumption, double shown);

    UINT m_nNextId = kFirstRowId;
};
