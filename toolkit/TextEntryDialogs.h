// Small modal dialogs that ask for one line of text: CGenericDialog (title,
// prompt, text and an optional place given by the caller) and CNameDialog
// (the map editor's "Name" box). OK copies the typed text back as typed;
// Cancel leaves it as it was.
#pragma once

#include "platform/gui/Edit.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

constexpr UINT IDC_ENTRY_EDIT = 8301;

class CGenericDialog : public CCustomDialog {
public:
    explicit CGenericDialog(CWnd* parent = nullptr);
    ~CGenericDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    CString m_strTitle;
    CString m_strPrompt;
    CString m_strText;
    int m_nPosX = 0;  // with m_nPosY 0 the dialog keeps its default place
    int m_nPosY = 0;
    CGeneralWindow m_wndArea;
    CBCStatic2 m_lblPrompt;
    CEdit m_edit;
};

class CNameDialog : public CCustomDialog {
public:
    explicit CNameDialog(const CString& name, CWnd* parent = nullptr);
    ~CNameDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    CString m_strName;
    CGeneralWindow m_wndArea;
    CBCStatic2 m_lblPrompt;
    CEdit m_edit;
};
