// CImageEditorAppState: the unit-image editor. The left column lists every
// unit image set the program holds, one button each; the right panel edits
// the chosen set. Add makes a new set, Save Image writes the shown set.
#pragma once

#include <memory>
#include <vector>

#include "app/AppState.h"
#include "platform/String.h"
#include "toolkit/GeneralWindow.h"

class CBCButton;
class CUnitTemplateImage;
class IImageEditorUnitPanel;

class CImageEditorAppState : public CAppState {
public:
    static constexpr int kCommandAdd = 8298;
    static constexpr int kCommandSave = 8088;
    static constexpr int kFirstImageButton = 10000;
    static constexpr int kLastImageButton = 11999;
    static constexpr COLORREF kSelectedBackground = 0xDCDCDC;

    CImageEditorAppState();
    ~CImageEditorAppState() override;

    void Create() override;
    void OnSize(int width, int height) override;
    void OnCommand(int id) override;

    // Add with the name the dialog gave: the new set, or null for an empty name.
    CUnitTemplateImage* AddImage(const CString& name);
    void SaveImage();
    void SelectImageButton(int id);
    void BuildImageList();

    CUnitTemplateImage* GetSelected() const { return m_pSelected; }
    IImageEditorUnitPanel* GetPanel() const { return m_pPanel.get(); }
    CGeneralWindow& GetListPanel() { return m_wndList; }
    CGeneralWindow& GetEditorPanel() { return m_wndEditor; }
    const std::vector<std::unique_ptr<CBCButton>>& GetImageButtons() const { return m_ImageButtons; }
    CBCButton* GetAddButton() const { return m_pAdd.get(); }
    CBCButton* GetSaveButton() const { return m_pSave.get(); }

    // While set, the image buttons' commands do nothing.
    bool m_bBlockImageButtons = false;

private:
    class CStandInPanel;
    void AddFromDialog();
    void LeaveEditor();

    int m_nWidth = 0, m_nHeight = 0;
    CGeneralWindow m_wndList;
    CGeneralWindow m_wndEditor;
    std::unique_ptr<IImageEditorUnitPanel> m_pPanel;
    std::unique_ptr<CBCButton> m_pAdd;
    std::unique_ptr<CBCButton> m_pSave;
    std::vector<std::unique_ptr<CBCButton>> m_ImageButtons;
    std::vector<CUnitTemplateImage*> m_ButtonImages;  // by button, parallel
    CUnitTemplateImage* m_pSelected = nullptr;
    CString m_strUnused;
    CString m_strCallerTitle;  // the main window's title before the editor, given back when it goes
    CString m_strCallerCaption;  // and its caption strip's second caption
};

extern CImageEditorAppState* g_pImageEditorAppState;
// Set while the image editor lives (the sprite code reads it).
extern bool g_bImageEditorActive;
