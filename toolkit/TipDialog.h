// CTipDialog: the "Tip of the Day" dialog. Shows one numbered tip page from
// "Data\TipOfTheDay\" at a time beside a picture, with Previous and Next and
// a toggle for showing tips by themselves. Its place in the tips and the
// toggle live in "Profile.ini".
#pragma once

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/HtmlCtrl.h"
#include "toolkit/MaskedBitmap.h"

// Set while a tip dialog exists: the main window treats it as an open modal element.
extern bool g_bTipDialogOpen;

class CTipDialog : public CCustomDialog {
public:
    // Shows the dialog modally at once.
    explicit CTipDialog(CWnd* parent = nullptr);
    // Stores the tip shown and whether the tips ran out.
    ~CTipDialog() override;

    // Whether tips should open by themselves: the toggle is on and the stored
    // tip's page exists.
    static bool ShouldShowTipDialog();
    static int GetCurrentTip();
    static void SetCurrentTip(int tip);

    BOOL OnInitDialog() override;
    void SetShowAtStart(bool show);
    void NextTipIndex();
    void PreviousTipIndex();
    void ShowTip();

    bool m_bShowAtStart = true;
    int m_nTip = 0;
    bool m_bRanOutOfTips = false;
    CGeneralWindow m_wndArea;
    CHtmlCtrl m_wndHtml;
    CBCStatic2 m_lblPicture;
    CMaskedBitmap m_bmpPicture;
    CBCStatic2 m_btnShowAtStart;
    CBCStatic2 m_btnPrevious;
    CBCStatic2 m_btnNext;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    // The tip page's path under the program folder ("Tip-End" for n < 0).
    static CString TipPagePath(int tip);
    void UpdateCheckBox();
    CMaskedBitmap m_bmpCheck1, m_bmpCheck2;  // when the graphics bundle has none
};
