// The random-map parameters and CMapEditorRandomMapDialog ("Generate Map"),
// which sets them. The parameters live for the whole run of the program and
// are copied into the edited world's settings before a map is generated; every
// control writes its value at once, so Cancel keeps what was moved.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CBCButton;
class CBCStatic2;
class CSlider;
class CWorldBuildDesc;

struct SRandomMapParameters {
    int m_nLayout = 0;           // 0 Small Islands .. 4 Large Continents, 6 Pangea
    int m_nStartingIslands = 0;  // 0 .. 10
    int m_nLandDensity = 50;     // percent, 20 .. 80
    float m_fRainfall = 0.5f;    // 0 .. 1
    float m_fMountains = 0.7f;   // 0 .. 1
    int m_nCities = 0;           // abundances, percent -50 .. +49
    int m_nGold = 0;
    int m_nFood = 0;
    int m_nIron = 0;
    int m_nOil = 0;

    // Into the settings' random-map fields.
    void CopyInto(CWorldBuildDesc& settings) const;
};

// The program's one set of parameters.
SRandomMapParameters& GetRandomMapParameters();

class CMapEditorRandomMapDialog : public CCustomDialog {
public:
    static constexpr UINT kLayoutButton = 8647, kIslandsButton = 8726;
    static constexpr UINT kLandSlider = 8780, kRainSlider = 8781, kMountainSlider = 8782, kCitySlider = 8783;
    static constexpr UINT kGoldSlider = 8837, kFoodSlider = 8838, kIronSlider = 8839, kOilSlider = 8840;

    explicit CMapEditorRandomMapDialog(CWnd* parent);
    ~CMapEditorRandomMapDialog() override;
    BOOL OnInitDialog() override;

    // A slider moved to the position: its parameter and label.
    void OnSlider(UINT command, int position);
    // The popups' answers.
    void ChooseLayout(int data);
    void ChooseStartingIslands(int number);

    // The label text of a row for the current parameters.
    static CString RowText(UINT command);
    CBCButton* GetLayoutButton() const { return m_pLayout.get(); }
    CBCButton* GetIslandsButton() const { return m_pIslands.get(); }
    CSlider* GetSlider(UINT command) const;
    CBCStatic2* GetRowLabel(UINT command) const;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OpenPopup(UINT button, int rows, int width, int dx);

    CGeneralWindow m_wndFrame;
    std::unique_ptr<CBCStatic2> m_pGeographyLabel;
    std::unique_ptr<CBCButton> m_pLayout;
    std::unique_ptr<CBCButton> m_pIslands;
    std::vector<std::pair<UINT, std::unique_ptr<CBCStatic2>>> m_RowLabels;
    std::vector<std::pair<UINT, std::unique_ptr<CSlider>>> m_Sliders;
};
