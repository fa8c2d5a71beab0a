/*
 * Gathers a problem report and posts it to the web server. OnInitDialog creates all controls but
 * leaves the form hidden, starts the probe and a timer; OnTimer reveals the form through ShowForm
 * or reports the failure. OnSend checks the required texts, stores name and e-mail for the next
 * report and performs the request while the dialog waits. Only an accepted report ends the dialog
 * from there.
 */
#include "ui/lobby/BugReportDialog.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cinttypes>

#include "app/ShellUtilities.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "core/ProfileData.h"
#include "core/Version.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "toolkit/MessageDialogs.h"

namespace {

constexpr COLORREF kBugWhite = RGB(255, 255, 255);
constexpr UINT kBugChild = WS_CHILD;

// Kind 0 is used here for warnings and errors, kind 1 for the notice that the report was received.
void ShowBugBox(int kind, const CString& title, const CString& message) {
    CWarningDialog box(kind, title, message, false, nullptr);
    box.DoModal();
}

// Without an application object the version is put together from the version constants, so the
// text is available either way.
CString ProgramVersionText() {
    return g_pApp ? g_pApp->GetVersionString() : FormatVersionString(kVersionMajor, kVersionMinor, kVersionBuild);
}

}  // namespace

// Neither query is required to succeed: if uname fails the first line is just "Linux", and if
// sysinfo fails the second one says 0 MB.
CString GetComputerDetails() {
    CString system = L"Linux";
    utsname names{};
    if (uname(&names) == 0)
        system = FormatString(L"%hs Version %hs %hs", names.sysname, names.release, names.machine);
    unsigned long long megabytes = 0;
    struct sysinfo memory {};
    // totalram counts units of mem_unit bytes. It is widened before multiplying so that the
    // product cannot overflow a 32-bit long: 4194304 units of 4096 bytes are 17179869184 bytes,
    // and shifting by 20 gives 16384 MB.
    if (sysinfo(&memory) == 0)
        megabytes = (static_cast<unsigned long long>(memory.totalram) * memory.mem_unit) >> 20;
    CString line;
    line.Format(GetLanguageText(326, L"Total Physical Memory: %llu MB"), megabytes);
    return system + L"\n" + line;
}

CBugReportDialog::CBugReportDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CBugReportDialog::~CBugReportDialog() {
    // The probe is cancelled before anything it could still be working beside is torn down. The
    // labels go next, while their parent m_wndFrame is still there.
    m_Probe.Cancel();
    m_Labels.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CBugReportDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(320, L"Bug Report"));
    ShowHelpButton(false);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 690;
    m_nMinHeight = 540;
    SetWindowPos(nullptr, 0, 0, 690, 570, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    CRect outer;
    GetWindowRect(&outer);
    // The outer size, not the client size, places the frame and the buttons. At 690 by 570 the
    // frame spans (25, 45) to (640, 470) and Send spans (475, 525) to (565, 553).
    const int w = outer.Width(), h = outer.Height();
    m_wndFrame.Create(CRect(25, 45, w - 50, h - 100), this);
    m_bmpIcon.LoadImageFile(L"Data\\Images\\UI-FindGamesIcon.bmp", kMagenta, FALSE);
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank90.bmp", kMagenta, FALSE);

    // The one child of the frame created visible. The others lack WS_VISIBLE and wait for
    // ShowForm.
    m_lblSearching.CreateStatic(GetLanguageText(331, L"Searching for Internet Connection"), kBugChild | WS_VISIBLE,
                                CRect(215, 200, 435, 240), &m_wndFrame);
    m_lblSearching.m_crBackground = kBugWhite;
    m_lblSearching.m_nCaptionX = 50;
    m_lblSearching.m_nCaptionY = 8;
    m_lblSearching.AddImage(&m_bmpIcon, 0, 0, kMagenta, FALSE);

    // Creates a hidden fixed label owned by m_Labels. The returned pointer stays good while more
    // labels are added, because a growing vector moves the unique_ptrs and not the controls they
    // own.
    auto label = [&](int textId, const wchar_t* english, const CRect& r) {
        auto l = std::make_unique<CBCStatic2>();
        l->CreateStatic(GetLanguageText(textId, english), kBugChild, r, &m_wndFrame);
        l->m_crBackground = kBugWhite;
        m_Labels.push_back(std::move(l));
        return m_Labels.back().get();
    };
    // All four edits share kBoxId, so they are told apart by their members and not by their
    // command id.
    auto box = [&](std::unique_ptr<CEdit>& edit, const CRect& r, DWORD style, const CString& text) {
        edit = std::make_unique<CEdit>();
        edit->Create(kBugChild | WS_BORDER | WS_TABSTOP | style, r, &m_wndFrame, kBoxId);
        if (g_DefaultFont) edit->SetFont(g_DefaultFont, TRUE);
        edit->SetWindowText(text);
    };
    label(321, L"Your Name:", CRect(10, 15, 140, 38));
    // The profile key and the ini entry named here are the same pair that OnSend writes, which is
    // how an earlier report fills the box.
    box(m_editName, CRect(140, 18, 390, 35), ES_AUTOHSCROLL,
        GetProfileDataValueOrIni(L"BugSubmitName", L"BugSubmit", L"Name"));
    label(322, L"Your Email Address:", CRect(10, 45, 140, 68));
    box(m_editEmail, CRect(140, 48, 390, 65), ES_AUTOHSCROLL,
        GetProfileDataValueOrIni(L"BugSubmitEmail", L"BugSubmit", L"Email"));
    CBCStatic2* hint = label(2433,
                             L"Please enter a valid email address.  The developer can only reply if you leave a valid "
                             L"email.",
                             CRect(140, 70, 610, 90));
    hint->m_nCaptionX = 2;
    hint->m_nCaptionY = 2;
    label(323, L"Qel Version:", CRect(10, 90, 140, 113));
    // These two are members rather than entries of m_Labels, since OnSend reads their texts back
    // for the report. ShowForm therefore has to list them itself.
    for (auto [text, l, r] : {std::tuple{ProgramVersionText(), &m_lblVersion, CRect(140, 90, 610, 113)},
                              std::tuple{GetComputerDetails(), &m_lblDetails, CRect(140, 120, 610, 160)}}) {
        l->CreateStatic(text, kBugChild, r, &m_wndFrame);
        l->m_crBackground = kBugWhite;
        l->m_nCaptionX = 2;
        l->m_nCaptionY = 5;
    }
    label(324, L"Computer Details:", CRect(10, 120, 140, 143));
    label(327, L"Bug Report Title:", CRect(10, 160, 140, 183));
    box(m_editTitle, CRect(140, 163, 610, 180), ES_AUTOHSCROLL, CString());
    label(328, L"Bug Description:", CRect(10, 190, 140, 213));
    CBCStatic2* help = label(329,
                             L"In order to fix software problems, it's useful to have as much information about the "
                             L"error as possible.\n\nWhat were you doing at the time the bug occured?\nCan you reliably "
                             L"reproduce the problem?\nWhat are the exact steps which can be used to reproduce the "
                             L"problem?",
                             CRect(140, 190, 610, 265));
    help->m_nCaptionX = 2;
    help->m_nCaptionY = 5;
    // ES_WANTRETURN lets Enter start a new line in the description instead of pressing the
    // dialog's default button.
    box(m_editDescription, CRect(140, 270, 610, 455), ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL, CString());

    const struct {
        CBCButton* button;
        int textId;
        const wchar_t* english;
        CRect rect;
        UINT id;
        // Send stays hidden until the server has answered; Cancel is there from the start, so the
        // user can leave during the probe.
        bool shown;
    } buttons[] = {{&m_btnSend, 330, L"Send", CRect(w - 215, h - 45, w - 125, h - 17), kSend, false},
                   {&m_btnCancel, 137, L"Cancel", CRect(w - 115, h - 45, w - 25, h - 17), IDCANCEL, true}};
    for (const auto& b : buttons) {
        // Children of the dialog itself, not of the frame, so that a click on Send arrives in this
        // class's OnCommand.
        b.button->Create(GetLanguageText(b.textId, b.english), kBugChild | (b.shown ? WS_VISIBLE : 0), b.rect, this,
                         b.id);
        b.button->AddImage(&m_bmpButton, 0, 0, kMagenta, FALSE);
        b.button->m_nAlignment = 6;
        b.button->m_crBackground = RGB(168, 174, 186);
    }

    // The probe runs on its own thread; the timer only reads its flags.
    m_Probe.SetURL(CString(qel::Utf8ToWide(GetWebServerSettings().m_strBaseAddress + "/ServerAssets/Touch.html")));
    m_Probe.StartRequest(CBCInternetServerProxy::kTypeWorker, kTimeoutSeconds);
    SetTimer(kProbeTimer, 100);

    // Comes last because the box is modal: the probe is already running behind it, and all
    // controls exist should a timer tick show the form meanwhile.
    if (g_pApp && g_pApp->m_Version.IsLessThan(g_pApp->m_ServerVersion))
        ShowBugBox(0, GetLanguageText(99, L"Warning"),
                   GetLanguageText(332, L"You are using an old version of the application.\nThere is a newer version "
                                        L"available.\nThe bug you are reporting may have been already fixed."));
    return TRUE;
}

// Covers m_Labels and the seven controls listed below. A control added to the form must join one
// of the two, or it will stay hidden; the search label and Cancel are left alone on purpose.
void CBugReportDialog::ShowForm(bool show) {
    const int how = show ? SW_SHOW : SW_HIDE;
    for (const auto& l : m_Labels) l->ShowWindow(how);
    for (CWnd* w : std::initializer_list<CWnd*>{m_editName.get(), m_editEmail.get(), m_editTitle.get(),
                                                m_editDescription.get(), &m_lblVersion, &m_lblDetails, &m_btnSend})
        w->ShowWindow(how);
}

void CBugReportDialog::OnTimer(uintptr_t id) {
    // Other timers belong to the base class. While the probe has neither succeeded nor failed, a
    // tick does nothing and the next one asks again.
    if (id != kProbeTimer) return CCustomDialog::OnTimer(id);
    if (m_Probe.HasSucceeded()) {
        KillTimer(kProbeTimer);
        m_lblSearching.ShowWindow(SW_HIDE);
        ShowForm(true);
    } else if (m_Probe.HasFailed()) {
        // Both outcomes stop the timer, so the switch happens once. After a failure the form and
        // Send remain hidden, and the search label carries the message.
        KillTimer(kProbeTimer);
        m_lblSearching.SetWindowText(GetLanguageText(333, L"Could not connect to Qel Servers"));
        m_lblSearching.Invalidate();
    }
}

void CBugReportDialog::OnSend() {
    const CString name = m_editName->WindowText(), email = m_editEmail->WindowText();
    const CString version = m_lblVersion.WindowText(), details = m_lblDetails.WindowText();
    const CString title = m_editTitle->WindowText(), description = m_editDescription->WindowText();
    const struct {
        // References to the local copies above, which outlive this table.
        const CString& text;
        int textId;
        const wchar_t* english;
    } required[] = {{name, 2434, L"Enter your name."},
                    {email, 2435, L"Enter an email address."},
                    {title, 2436, L"Enter a title."},
                    {description, 2437, L"Enter a description."}};
    // Reports the first empty field and stops, so the user sees one box per attempt. Only the
    // length counts: a single blank passes.
    for (const auto& r : required) {
        if (!r.text.IsEmpty()) continue;
        ShowBugBox(0, GetLanguageText(53, L"Error"), GetLanguageText(r.textId, r.english));
        return;
    }
    // Name and e-mail move from the ini file to the profile data. This happens before the request,
    // so they are remembered even when sending fails.
    qel::WriteProfileString(L"BugSubmit", L"Name", L"");
    qel::WriteProfileString(L"BugSubmit", L"Email", L"");
    SetProfileDataValue(GetProfileDataPath(), L"BugSubmitName", name);
    SetProfileDataValue(GetProfileDataPath(), L"BugSubmitEmail", email);

    CBCCurl request;
    request.SetURL(GetWebServerSettings().m_strBaseAddress + "/ServerAssets/BugReport/BugReport.php");
    // The result is read straight after Perform, so the dialog waits for the server here, with the
    // same 10 seconds given as to the probe.
    request.SetTimeouts(kTimeoutSeconds);
    request.AddFormField("Name", EncodeHTMLEntities(name));
    request.AddFormField("Email", EncodeHTMLEntities(email));
    request.AddFormField("QelVersion", EncodeHTMLEntities(version));
    request.AddFormField("ComputerDetails", EncodeHTMLEntities(details));
    request.AddFormField("BugTitle", EncodeHTMLEntities(title));
    request.AddFormField("BugDetails", EncodeHTMLEntities(description));
    request.Perform();
    // An error page is no received report.
    if (request.HasSucceeded() && request.GetResponseCode() == 200) {
        ShowBugBox(1, GetLanguageText(52, L"Notification"),
                   GetLanguageText(334, L"Your Bug Report has been received."));
        EndDialog(IDOK);
        return;
    }
    // Reached both when the request itself failed and when the server answered with another code,
    // such as 404 or 500. The dialog stays open with its texts, ready for another Send.
    ShowBugBox(0, GetLanguageText(53, L"Error"), GetLanguageText(335, L"Could not connect to Qel Servers."));
}

BOOL CBugReportDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A high word of 0 is a button click. Cancel's IDCANCEL is not handled here and goes on to the
    // base class.
    if (HIWORD(wParam) == 0 && LOWORD(wParam) == kSend) {
        OnSend();
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}
