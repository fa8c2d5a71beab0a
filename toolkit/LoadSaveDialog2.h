// CLoadSaveDialog2: the program's one file dialog. It lists the user's own
// documents of one kind (saved games, maps and scenarios, or rules sets) in
// the embedded viewer, lets the user pick one, type a name when saving, or
// delete one, and hands the chosen name back. The caller sets the mode before
// DoModal and does the loading or saving itself.
#pragma once

#include <memory>

#include "platform/gui/Edit.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/SMUViewerWindow.h"

constexpr UINT IDC_FILE_DELETE = 8085;
constexpr UINT IDC_FILE_LOAD = 8087;
constexpr UINT IDC_FILE_SAVE = 8088;
constexpr UINT IDC_FILE_NAME = 8263;

class CLoadSaveDialog2 : public CCustomDialog, public CSMUViewerWindowCallbackObject {
public:
    explicit CLoadSaveDialog2(CWnd* parent = nullptr);
    ~CLoadSaveDialog2() override;

    BOOL OnInitDialog() override;
    // IDOK alone (Enter, Space) does nothing: only Load and Save end with OK.
    void OnOK() override {}
    // The viewer's pick: fills the results and the name field.
    void OnSelectionChanged() override { OnFileSelected(); }
    void OnFileSelected();

    void OnSave();
    void OnLoad();
    void OnDelete();
    void OnNameChange();

    bool m_bSave = false;
    bool m_abGameKinds[4] = {};  // any one set: a saved-games dialog
    bool m_bMaps = false;
    bool m_bScenarios = false;
    bool m_bRules = false;
    CString m_strFileName;       // suggested name (save mode), later the picked title
    CString m_strName;           // the typed name after cleaning
    CString m_strFileNameExt;    // the chosen file's name with extension
    CString m_strPath;           // its full path
    CString m_strRulesFileName;  // the standard file name of a picked rules set
    CMaskedBitmap m_bmpIcon;
    CBCStatic2 m_btnDelete;
    CBCStatic2 m_btnSave;
    CBCStatic2 m_btnLoad;
    CEdit m_editName;
    CBCStatic2 m_lblValidChars;
    CBCStatic2 m_btnCancelFile;
    CGeneralWindow m_wndArea;
    std::unique_ptr<CSMUViewerWindow> m_wndViewer;  // made by the installed factory

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    bool AnyGameKind() const;
    void MakeButton(CBCStatic2& button, const CString& text, const CRect& rect, UINT id);
};
