// CMapEditorLabelTools: the Labels panel of the map editor's tools window. It
// chooses the New Label and Edit Label tools, edits the chosen label's text,
// size and opacity, deletes it, and holds the map-colouring brush's colours
// and size.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/GeneralSubWindow.h"

class CBCButton;
class CBCStatic2;
class CEdit;
class CMapEditorToolsWindow;
class CMapLabel;
class CMaskedBitmap;

class CMapEditorLabelTools : public CGeneralSubWindow {
public:
    explicit CMapEditorLabelTools(CMapEditorToolsWindow& tools);
    ~CMapEditorLabelTools() override;
    BOOL OnCreated() override;

    // Makes the label (or none) the edited one and shows its text, size and opacity.
    void SelectLabel(CMapLabel* label);
    CMapLabel* GetEditedLabel() const { return m_pLabel; }
    // Leaving the panel: the tool buttons lose their look, the label is forgotten.
    void OnHide();
    void OnNewLabel();
    void OnEditLabel();
    // The size and opacity captions from the edited label.
    void RefreshCaptions();

    CEdit* GetTextField() const { return m_pText.get(); }
    CBCStatic2* GetSizeCaption() const { return m_pSizeCaption.get(); }
    CBCStatic2* GetOpacityCaption() const { return m_pOpacityCaption.get(); }
    CBCButton* GetColouringSizeButton() const { return m_pColouringSize.get(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnChildCommand(UINT id) override;

private:
    CBCButton& AddButton(const CString& caption, const CRect& rect, UINT id);
    void OnColouringSizeButton();

    CMapEditorToolsWindow& m_Tools;
    CMapLabel* m_pLabel = nullptr;  // the world's
    std::vector<std::unique_ptr<CBCButton>> m_Buttons;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    CMaskedBitmap* m_pSelectedLook = nullptr;
    CBCButton* m_pNewLabel = nullptr;
    CBCButton* m_pEditLabel = nullptr;
    std::unique_ptr<CEdit> m_pText;
    std::unique_ptr<CBCStatic2> m_pSizeCaption;
    std::unique_ptr<CBCStatic2> m_pOpacityCaption;
    std::unique_ptr<CBCButton> m_pColouringSize;
    std::vector<std::unique_ptr<CBCStatic2>> m_Labels;
};
