/*
 * Asks the user what to do about a newer version and hands the answer back as a command number.
 * The installed opener builds the dialog in Ask, sets the version before DoModal so that
 * OnInitDialog can put it into the question, and afterwards reads what OnCommand recorded.
 */
#include "ui/content/GetUpdateOrViewChangesDialog.h"

#include "core/LanguageTable.h"
#include "ui/content/ContentBrowserSeam.h"
#include "ui/content/ContentLook.h"

namespace {

class CNewVersionPromptOpener : public INewVersionPrompt {
public:
    int Ask(const CString& version) override {
        CGetUpdateOrViewChangesDialog dialog(nullptr);
        dialog.SetNewVersion(version);
        dialog.DoModal();
        return dialog.GetPressedCommand();
    }
};

// Registered by address, so it has static storage and stays valid for as long as the prompt is
// installed.
CNewVersionPromptOpener g_newVersionPromptOpener;

}  // namespace

CGetUpdateOrViewChangesDialog::CGetUpdateOrViewChangesDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CGetUpdateOrViewChangesDialog::~CGetUpdateOrViewChangesDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CGetUpdateOrViewChangesDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    ShowCloseButton(true);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 390, 140, SWP_NOZORDER | SWP_NOMOVE);
    SetWindowText(GetLanguageText(686, L"Download New Version?"));
    // The language text serves as the format string, so a translation must keep one %s as the
    // place for the version.
    const CString question =
        FormatString(GetLanguageText(687, L"A new version is available.  Update to version %s?").GetString(),
                     m_strNewVersion.GetString());
    m_lblMessage.CreateStatic(question, WS_CHILD | WS_VISIBLE, CRect(35, 45, 365, 79), this);
    m_lblMessage.m_crText = RGB(255, 255, 255);
    m_lblMessage.m_nCaptionX = 45;
    m_lblMessage.AddImage(ContentPicture(L"Data\\Images\\IconCheck.bmp"), 2, 2, RGB(255, 0, 255), FALSE);
    m_lblMessage.Invalidate();
    const struct {
        CBCButton* button;
        int textId;
        const wchar_t* text;
        UINT id;
        int left, right;
        const wchar_t* image;
    } buttons[] = {
        {&m_btnViewChanges, 688, L"View Changes", kPromptViewChanges, 95, 185, L"Data\\Skins\\Default\\ButtonBlank90.bmp"},
        {&m_btnDownload, 507, L"Download", kPromptDownload, 195, 285, L"Data\\Skins\\Default\\ButtonBlank90.bmp"},
        {&m_btnCancel, 137, L"Cancel", IDCANCEL, 295, 365, L"Data\\Skins\\Default\\ButtonBlank70.bmp"},
    };
    // Each rectangle is as wide as its picture: 95 to 185 takes the 90 pixel blank, 295 to 365 the
    // 70 pixel one.
    for (const auto& b : buttons) {
        b.button->Create(GetLanguageText(b.textId, b.text), WS_CHILD | WS_VISIBLE, CRect(b.left, 95, b.right, 123),
                         this, b.id);
        b.button->m_crText = RGB(255, 255, 255);
        b.button->m_nAlignment = 6;
        b.button->AddImage(ContentPicture(b.image), 0, 0, RGB(255, 0, 255), FALSE);
        b.button->Invalidate();
    }
    return TRUE;
}

BOOL CGetUpdateOrViewChangesDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Both action buttons end the dialog with IDOK, so only the recorded command tells them apart.
    // Cancel goes to the base class and leaves the record at 0.
    if (id == kPromptViewChanges || id == kPromptDownload) {
        m_nPressedCommand = static_cast<int>(id);
        EndDialog(IDOK);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void InstallNewVersionPrompt() { SetNewVersionPrompt(&g_newVersionPromptOpener); }
void UninstallNewVersionPrompt() { SetNewVersionPrompt(nullptr); }
