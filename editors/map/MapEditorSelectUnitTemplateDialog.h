// CMapEditorSelectUnitTemplateDialog: a popup-style list of unit templates
// (picture and name) placed under a caller's button. The caller adds the
// templates, names the current one and the screen point, runs it modally and
// reads the chosen internal name (empty: nothing chosen). A click outside
// the rows closes it without a choice.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"

class CUnitTemplate;

// One entry of the list: the template (not owned) and its row's id (0 until
// the dialog numbers the rows).
struct CUnitTemplateAndId {
    const CUnitTemplate* m_pTemplate = nullptr;
    int m_nId = 0;
};

// The list's scrolling content: a release on it that no row took closes the
// dialog like one outside.
class CUnitTemplatePickerContent : public CGeneralSubWindow {
protected:
    void OnLButtonUp(UINT flags, CPoint point) override;
};

class CMapEditorSelectUnitTemplateDialog : public CCustomDialog {
public:
    static constexpr int kWidth = 252;
    static constexpr int kRowHeight = 40;
    static constexpr int kFirstRowId = 1000;

    explicit CMapEditorSelectUnitTemplateDialog(CWnd* parent);
    ~CMapEditorSelectUnitTemplateDialog() override;

    void AddUnitTemplate(const CUnitTemplate* unitTemplate);

    // Set before DoModal
    int m_nX = 500;
    int m_nY = 400;
    int m_nHeight = 165;
    CString m_strCurrentName;  // an external name; its row is scrolled into view

    // After DoModal
    int m_nChosenId = 0;
    CString m_strChosenName;  // the template's internal name

    std::vector<std::unique_ptr<CUnitTemplateAndId>> m_Entries;
    CGeneralWindow m_wndList;
    CUnitTemplatePickerContent m_wndContent;
    std::vector<std::unique_ptr<CBCStatic2>> m_Rows;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class CUnitTemplatePickerContent;
    void OnRowClicked(int id);
    // A release that chose no row.
    void CloseWithoutChoice();
};
