// CMapEditorGeographyTools: the Geography panel of the map editor's tools
// window, shown when the editor opens. It clears the map to water or land,
// generates a random map, chooses the terrain brush (size, elevation and
// terrain), the mountain and border tools and the border colour, sets the
// elevation brightness, and lays a picture over the map as an overlay.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/GeneralSubWindow.h"

class CBCButton;
class CBCStatic2;
class CEdit;
class CMapEditorToolsWindow;
class CMaskedBitmap;
class CSpinButtonCtrl;

class CMapEditorGeographyTools : public CGeneralSubWindow {
public:
    static constexpr UINT kOffsetXField = 8678, kOffsetYField = 8679, kScaleXField = 8680, kScaleYField = 8681;

    explicit CMapEditorGeographyTools(CMapEditorToolsWindow& tools);
    ~CMapEditorGeographyTools() override;
    BOOL OnCreated() override;

    // The brightness caption and the four overlay fields from the current values.
    void Refresh() override;
    void ClearToolFrame();
    void SetToolFrame();
    // A tool button's command (brush, elevation, terrain, mountain, border).
    void OnToolButton(UINT id);

    // The three map-wide commands; each asks first (answer IDOK to go on).
    void OnClearToWater() { ClearMap(false); }
    void OnClearToLand() { ClearMap(true); }
    void OnGenerateRandomMap();
    // Clear To Land or Water without asking: no object, road or border point
    // left, every cell of height 9 (land) or 1 (water) and class 5.
    static void ClearWorld(class CWorldDescServer& world, bool land);
    // The popups' answers.
    void ChooseBrightness(int percent);
    void ChooseOpacity(int percent);
    void ChooseBorderColour(COLORREF colour);
    void OnShowOverlay();
    void OnLoadImage();

    CBCButton* GetButton(UINT id) const;
    CEdit* GetField(UINT id) const;
    CSpinButtonCtrl* GetSpin(UINT id) const;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnChildCommand(UINT id) override;

private:
    CBCButton& AddButton(UINT id, const CRect& rect, const wchar_t* picture, int px, int py, const CString& caption,
                         const CString& tooltip);
    void ClearMap(bool land);
    void OnOverlayEdit(UINT id);
    void ShowValuePopup(UINT id, int notify, const std::vector<std::pair<CString, int>>& items);
    void ShowOverlayTick();
    // The buttons of the current brush size, elevation operation and terrain kind.
    std::vector<UINT> TerrainBrushButtons() const;

    CMapEditorToolsWindow& m_Tools;
    std::vector<std::unique_ptr<CBCButton>> m_Buttons;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    std::vector<std::pair<UINT, CMaskedBitmap*>> m_Icons;
    std::vector<std::pair<UINT, std::pair<int, int>>> m_IconPlaces;
    std::vector<std::unique_ptr<CBCStatic2>> m_Labels;
    std::unique_ptr<CBCStatic2> m_pSwatch;
    std::vector<std::pair<UINT, std::unique_ptr<CEdit>>> m_Fields;
    std::vector<std::pair<UINT, std::unique_ptr<CSpinButtonCtrl>>> m_Spins;
    CMaskedBitmap* m_pFrame26 = nullptr;
    CMaskedBitmap* m_pFrame34 = nullptr;
    CMaskedBitmap* m_pFrame50 = nullptr;
    CMaskedBitmap* m_pTicked = nullptr;
    CMaskedBitmap* m_pUnticked = nullptr;
    bool m_bSettingFields = false;  // Refresh writes the fields: no edits from it
};
