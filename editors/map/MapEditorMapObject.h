// CMapEditorMapObjectTools: the Map Objects panel of the map editor's tools
// window. It chooses the select, drag, road and placement tools, the nation of
// new objects and (in a scenario) the unit template of the unit tool, and acts
// on the selection: start locations, nation, flag, entrenching, properties
// and deleting. Maps have start locations; scenarios nations and units.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/GeneralSubWindow.h"

class CBCButton;
class CBCStatic2;
class CMapEditorToolsWindow;
class CMaskedBitmap;

class CMapEditorMapObjectTools : public CGeneralSubWindow {
public:
    explicit CMapEditorMapObjectTools(CMapEditorToolsWindow& tools);
    ~CMapEditorMapObjectTools() override;
    BOOL OnCreated() override;

    // Arranges the panel for a map or a scenario (the tool state's flag).
    void Layout();
    // Shows the buttons that apply to the current selection.
    void UpdateSelectionButtons();
    // Command 8085 and the Delete key: the selection removed, emptied groups
    // dissolved, the counts refreshed.
    void OnDelete();
    // Every group left with no unit goes; one with a single unit puts it into
    // the group's own container and goes.
    void RemoveEmptyGroups();
    void UpdateStartLocationCount();
    void UpdateUnitButton();
    void SetNationUnowned();
    // The frame of the current tool mode, taken off or put on.
    void ClearToolFrame();
    void SetToolFrame();
    // A tool button's command (8070 ... 8078, 8905).
    void OnToolButton(int mode);
    // The nation popup's answer (player number; 0 unowned).
    void ChooseNation(int player);
    // The unit template the unit tool places (the unit list's answer).
    bool ChooseUnitTemplate(const CString& internalName);

    CBCButton* GetButton(UINT id) const;
    CBCStatic2* GetStartLocationCaption() const { return m_pStartCaption.get(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnChildCommand(UINT id) override;

private:
    CBCButton& AddButton(UINT id, const CRect& rect, const wchar_t* picture, int px, int py, const CString& caption,
                         const CString& tooltip);
    void ShowUnitTemplate(const CString& internalName, bool lineBreak);
    void ForSelected(const std::function<void(class IWorldPoi&)>& action);
    void OnChangeCurrentUnit();
    void OnFlagPopup(UINT id, int notify, int listKind);
    void OnAutoBuildRoads();

    CMapEditorToolsWindow& m_Tools;
    std::vector<std::unique_ptr<CBCButton>> m_Buttons;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    struct SIcon {
        UINT id;
        CMaskedBitmap* picture;
        int x, y;
    };
    std::vector<SIcon> m_Icons;  // each button's own icon and its place
    std::vector<std::unique_ptr<CBCStatic2>> m_Rules;      // the two moving rules are 0 and 1
    std::unique_ptr<CBCStatic2> m_pNationLabel;
    std::unique_ptr<CBCStatic2> m_pStartCaption;
    std::unique_ptr<CMaskedBitmap> m_pUnitPicture;
    CMaskedBitmap* m_pFrame34 = nullptr;
    CMaskedBitmap* m_pFrame50 = nullptr;
    CMaskedBitmap* m_pFrame150 = nullptr;
    CMaskedBitmap* m_pFrame140 = nullptr;
};
