/*
 * Lays out two small dialogs that share a frame, a prompt and an edit box, and differ in how the
 * window is placed and where the box begins. OnInitDialog fills the box from the caller's string,
 * and OnOK copies it back. The window must get its size before CreateArea, which measures the
 * client rectangle.
 */
#include "toolkit/TextEntryDialogs.h"

#include <algorithm>

#include "core/LanguageTable.h"
#include "platform/gui/Font.h"

namespace {

constexpr int kTextEntryDialogsWidth = 260, kHeight = 152;
constexpr int kEditRight = 190;  // the edit field always ends here in the area

// Shared frame: Close only, fixed size, the framed area for the prompt.
void SetUpFrame(CCustomDialog& dialog, const CString& title) {
    dialog.SetWindowText(title);
    dialog.ShowMinimizeButton(false);
    dialog.ShowMaximizeButton(false);
    dialog.ShowCloseButton(true);
    dialog.m_bResizable = false;
    dialog.m_nMinWidth = 353;
    dialog.m_nMinHeight = 520;
}

void CreateArea(CCustomDialog& dialog, CGeneralWindow& area) {
    CRect client;
    dialog.GetClientRect(&client);
    area.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), &dialog);
}

void CreateEdit(CEdit& edit, int left, CWnd* area, const CString& text) {
    edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(left, 18, kEditRight, 35), area,
                IDC_ENTRY_EDIT);
    edit.SetFont(CFont::DefaultGuiFont());
    edit.SetWindowText(text);
}

void MakePrompt(CBCStatic2& label, const CString& text, const CRect& rect, CWnd* area) {
    label.CreateStatic(text, WS_CHILD | WS_VISIBLE, rect, area);
    label.m_crBackground = RGB(255, 255, 255);
}

}  // namespace

// ---- CGenericDialog ----

CGenericDialog::CGenericDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CGenericDialog::~CGenericDialog() {
    // The window goes here, while the member controls still exist; they are destroyed after this
    // body.
    if (m_hWnd) DestroyWindow();
}

BOOL CGenericDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetUpFrame(*this, m_strTitle);
    // Zero in both means that no place was asked for. Otherwise negative values are raised to 0,
    // so (-5, 40) opens at (0, 40).
    if (m_nPosX != 0 || m_nPosY != 0)
        SetWindowPos(nullptr, std::max(m_nPosX, 0), std::max(m_nPosY, 0), kTextEntryDialogsWidth, kHeight, SWP_NOZORDER);
    else
        SetWindowPos(nullptr, 0, 0, kTextEntryDialogsWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
    CreateArea(*this, m_wndArea);
    // A prompt 60 pixels wide gets a label from 10 to 78 and an edit box from 80 to 190: a longer
    // prompt takes its room from the box.
    const int d = GetTextWidth(m_strPrompt, nullptr);
    MakePrompt(m_lblPrompt, m_strPrompt, CRect(10, 15, d + 18, 38), &m_wndArea);
    CreateEdit(m_edit, d + 20, &m_wndArea, m_strText);
    AddOKCancelButtons();
    // The box takes typing at once, without a click into it first.
    m_edit.SetFocus();
    // FALSE says that the focus is already set; TRUE would let the dialog give it to its first
    // control.
    return FALSE;
}

void CGenericDialog::OnOK() {
    // Read before the base class closes the dialog, while the edit window still exists.
    m_strText = m_edit.WindowText();
    CCustomDialog::OnOK();
}

// ---- CNameDialog ----

CNameDialog::CNameDialog(const CString& name, CWnd* parent) : CCustomDialog(134, parent), m_strName(name) {}

CNameDialog::~CNameDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CNameDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetUpFrame(*this, GetLanguageText(491, L"Name"));
    SetWindowPos(nullptr, 0, 0, kTextEntryDialogsWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
    CreateArea(*this, m_wndArea);
    // The width of 20 is provisional: SizeToContent fits the label to the translated text, while
    // the box keeps its left edge at 51.
    MakePrompt(m_lblPrompt, GetLanguageText(14, L"Name:"), CRect(10, 15, 30, 38), &m_wndArea);
    m_lblPrompt.SizeToContent();
    CreateEdit(m_edit, 51, &m_wndArea, m_strName);
    AddOKCancelButtons();
    m_edit.SetFocus();
    return FALSE;
}

void CNameDialog::OnOK() {
    m_strName = m_edit.WindowText();
    CCustomDialog::OnOK();
}
