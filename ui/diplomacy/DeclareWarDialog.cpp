/*
 * Asks how to open hostilities, with two buttons acting as a radio pair. m_nChoice is the only
 * state: the click handlers set it and ShowChoice redraws both buttons from it, so one box is
 * ticked and the other is not. It starts at 1, so confirming without a click means declaring war,
 * and a caller has to check for IDOK before reading it.
 */
#include "ui/diplomacy/DeclareWarDialog.h"

#include "core/LanguageTable.h"

namespace {
constexpr COLORREF kDeclareWarGrey = RGB(168, 174, 184);
}

CDeclareWarOrSneakAttackDialog::CDeclareWarOrSneakAttackDialog(const CString& playerName, CWnd* parent)
    : CCustomDialog(134, parent), m_strPlayerName(playerName) {}

CDeclareWarOrSneakAttackDialog::~CDeclareWarOrSneakAttackDialog() {
    // The child windows go before the dialog window; the handle test covers a dialog that was
    // never opened.
    for (CWnd* w : {static_cast<CWnd*>(&m_wndWarning), static_cast<CWnd*>(&m_btnSneakAttack),
                    static_cast<CWnd*>(&m_btnDeclareWar), static_cast<CWnd*>(&m_lblQuestion)})
        if (w->m_hWnd) w->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CDeclareWarOrSneakAttackDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(494, L"Attack?"));
    m_nMinWidth = 350;
    m_nMinHeight = 220;
    m_bmpChecked.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpUnchecked.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    m_bmpWarning.LoadImageFile(L"Data\\Images\\WarningIcon.bmp", kMagenta, FALSE);

    CString question;
    question.Format(GetLanguageText(495, L"Attack %s?").GetString(), m_strPlayerName.GetString());
    m_lblQuestion.Create(question, WS_CHILD | WS_VISIBLE, CRect(75, 55, 250, 75), this, 0);
    m_lblQuestion.m_crBackground = kDeclareWarGrey;
    m_lblQuestion.m_crText = RGB(0, 0, 0);
    m_lblQuestion.EnableWindow(FALSE);
    m_lblQuestion.SizeToContent();

    // The table holds references, so the loop below creates and styles the member buttons
    // themselves and not copies.
    struct {
        CBCButton& button;
        UINT id;
        int top, textId;
        const wchar_t* caption;
    } choices[] = {{m_btnDeclareWar, kDeclareWar, 80, 291, L"Declare War"},
                   {m_btnSneakAttack, kSneakAttack, 105, 292, L"Sneak Attack"}};
    for (auto& c : choices) {
        c.button.Create(GetLanguageText(c.textId, c.caption), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                        CRect(100, c.top, 250, c.top + 20), this, c.id);
        c.button.m_crBackground = kDeclareWarGrey;
        c.button.m_crText = RGB(0, 0, 0);
        c.button.SetTextOffsetX(13);
    }
    // Has to follow the creation loop, because ShowChoice skips buttons without a window. It
    // precedes SizeToContent so that the buttons already hold their pictures when they are sized.
    ShowChoice();
    for (CBCButton* b : {&m_btnDeclareWar, &m_btnSneakAttack}) b->SizeToContent();

    SetWindowPos(nullptr, 0, 0, 250, 190, SWP_NOMOVE | SWP_NOZORDER);
    m_wndWarning.CreateBitmapWindow(WS_VISIBLE, CRect(30, 45, 73, 88), this, 65535);
    // The window is given the address of a member picture, which has to outlive it; the destructor
    // destroys the window while the members still exist.
    m_wndWarning.m_pBitmap = &m_bmpWarning;
    m_wndWarning.m_crBackground = kDeclareWarGrey;
    AddOKCancelButtons();
    return TRUE;
}

void CDeclareWarOrSneakAttackDialog::ShowChoice() {
    for (auto [button, on] : {std::pair<CBCButton*, bool>{&m_btnDeclareWar, m_nChoice == 1},
                              {&m_btnSneakAttack, m_nChoice == 0}}) {
        // Lets the choice be set before the windows exist: the value is then recorded and
        // OnInitDialog draws it later.
        if (!button->m_hWnd) continue;
        // Clearing everything is fine here because the tick box is the only picture these buttons
        // carry.
        button->ClearImages();
        button->AddImage(on ? &m_bmpChecked : &m_bmpUnchecked, 0, 7, kMagenta, FALSE);
        button->Invalidate();
    }
}

void CDeclareWarOrSneakAttackDialog::OnDeclareWar() {
    m_nChoice = 1;
    ShowChoice();
}

void CDeclareWarOrSneakAttackDialog::OnSneakAttack() {
    m_nChoice = 0;
    ShowChoice();
}

BOOL CDeclareWarOrSneakAttackDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kDeclareWar: OnDeclareWar(); return TRUE;
        case kSneakAttack: OnSneakAttack(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}
