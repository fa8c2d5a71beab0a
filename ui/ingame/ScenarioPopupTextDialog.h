// CScenarioPopupTextDialog: one text the scenario's author set for this turn,
// its title as the caption; a long text scrolls inside the fixed window.
#pragma once

#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CScenarioPopupTextDialog : public CCustomDialog {
public:
    static constexpr int kWrapWidth = 410;

    explicit CScenarioPopupTextDialog(CWnd* parent = nullptr);
    ~CScenarioPopupTextDialog() override;
    BOOL OnInitDialog() override;

    CString m_strTitle;
    CString m_strText;
    CGeneralWindow m_wndContainer;
    CBCStatic2 m_lblText;
};
