/*
 * Runs a list of file jobs against the web server one after another and shows their state row by
 * row. The mode flags decide what each job does: upload, share, stop sharing, or ask whether the
 * server has the file. A job owns its request and a worker thread that blocks in Send and then
 * records one outcome; a 100 ms timer of the dialog reads that outcome, joins the worker and
 * starts the next job. Files and mode must be set before the window is created, because
 * OnInitDialog builds the rows, title and buttons from them.
 */
#include "ui/content/UploadDialog.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "core/BCXMLDocument.h"
#include "core/DocumentFileName.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForFile.h"
#include "core/LanguageTable.h"
#include "core/UploadedFiles.h"
#include "platform/TextCodec.h"
#include "ui/content/ContentLook.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/content/ContentRequests.h"

namespace {

constexpr uintptr_t kUploadTimer = 1;
// Cancel waits this many 100 ms steps at most for the running request.
constexpr int kUploadCancelSteps = 50;

}  // namespace

// ---------------------------------------------------------------- one job

CUploadFile::CUploadFile(const CString& fileName) : m_strFileName(fileName) {
    SplitDocumentFileName(fileName, &m_strTitle, &m_strAuthor, &m_strVersion, &m_strType);
    // The kind picks the row's caption and picture. Any other type matches none of these cases and
    // gets an empty caption and no picture.
    if (m_strType == L"map") m_nKind = 1;
    else if (m_strType == L"scen") m_nKind = 2;
    else if (m_strType == L"unitset") m_nKind = 3;
    // The catalogue lives only as long as this constructor, so the values needed later are copied
    // out of the header instead of keeping a pointer to it.
    CFileCatalog catalogue;
    catalogue.m_bIncludeMaps = catalogue.m_bIncludeScenarios = catalogue.m_bIncludeUnitsets = true;
    catalogue.Build();
    if (const CHeaderInformationForFile* header = catalogue.FindByFileName(fileName)) {
        m_strFileUID = header->m_strFileUID;
        m_nSize = header->m_iFileSize;
        m_strLocalPath = header->GetFullPath();
    }
    // Account, application and server settings are copied when the job is made, so the worker
    // reads the job's own copies and a later change of account does not reach a waiting job.
    m_strAccount = GetContentAccountName();
    m_strPassword = GetContentAccountPassword();
    m_strAppType = GetContentAppType();
    m_strAppKey = GetContentAppKey();
    m_strBaseURL = GetContentPageURL("");
}

CUploadFile::~CUploadFile() {
    // The flag stops a worker that has not yet started its request, and Cancel stops one that has.
    // Join must follow before the members go, since destroying a joinable std::thread ends the
    // program.
    m_bCancelRequested = true;
    m_request.Cancel();
    Join();
}

void CUploadFile::Start(void (CUploadFile::*worker)()) {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // waited for first.
    Join();
    // Set before the thread exists, so IsRunning cannot report false between the launch and the
    // worker's first step. The worker clears it last, after Finish, so a job that has stopped
    // running already has its outcome.
    m_bRunning = true;
    m_worker = std::thread([this, worker] {
        (this->*worker)();
        m_bRunning = false;
    });
}

void CUploadFile::Join() {
    // Repeated calls do nothing, as a joined thread is no longer joinable.
    if (m_worker.joinable()) m_worker.join();
}

CString CUploadFile::GetDisplayText() const {
    switch (m_nKind) {
        case 1: return GetLanguageText(498, L"Map: ") + m_strTitle;
        case 2: return GetLanguageText(499, L"Scenario: ") + m_strTitle;
        case 3: return GetLanguageText(500, L"Ruleset: ") + m_strTitle;
        default: return CString();
    }
}

// Blocks the worker until the transfer ends. The fields must be filled in beforehand. True speaks
// for the transfer alone; what the page answered is for the caller to read from the response.
bool CUploadFile::Send(const std::string& page) {
    // Only the configured server gets the account; without one nothing goes out.
    if (m_strBaseURL.empty()) return false;
    m_request.SetURL(CString(qel::Utf8ToWide(m_strBaseURL + page)));
    // Starting a request clears its abort flag: a cancel that came first ends the job here.
    if (m_bCancelRequested) return false;
    return m_request.StartRequest(CBCInternetServerProxy::kTypeSync, 60) && m_request.HasSucceeded();
}

void CUploadFile::Finish(bool ok) {
    // Sets exactly one outcome. A cancel that comes too late, after the server accepted the job,
    // leaves ok true and counts as a success unless the request itself reports that it was
    // cancelled.
    if (m_request.WasCancelled() || (m_bCancelRequested && !ok)) m_bCancelled = true;
    else if (ok) m_bSucceeded = true;
    else m_bFailed = true;
}

// Success here means that the server answered. Whether it has the file is told by
// m_bExistsOnServer alone, which stays false when the request fails.
void CUploadFile::RunExistsCheck() {
    m_bExistsOnServer = false;
    m_request.ClearRequestFields();
    m_request.AddFormField(L"FileUID", m_strFileUID);
    const bool ok = Send("FileExistsOnServer.php");
    if (ok) {
        CBCXMLDocument reply;
        reply.Parse(m_request.GetResponseData());
        m_bExistsOnServer = reply.GetRoot().GetChildValue("ExistsOnServer") == "1";
    }
    Finish(ok);
}

void CUploadFile::RunShareRequest(const char* newValue) {
    // The account goes with the request: the server lets only the owner change it.
    m_request.ClearRequestFields();
    m_request.AddFormField(L"AppType", m_strAppType);
    m_request.AddFormField(L"AppKey", m_strAppKey);
    m_request.AddFormField(L"u", m_strAccount);
    m_request.AddFormField(L"x", m_strPassword);
    // The thread has no version in it, so the change applies to the file's thread and not to one
    // version.
    const CString thread = m_strTitle + L"." + m_strAuthor + L"." + m_strType;
    m_request.AddFormField(L"FileThread", thread);
    m_request.AddFormField(L"NewValue", CString(qel::Utf8ToWide(newValue)));
    bool ok = Send("SetShareThread.php");
    if (ok) {
        CBCXMLDocument reply;
        reply.Parse(m_request.GetResponseData());
        ok = reply.GetRoot().GetChildValue("Result") == "Success";
        // The local record follows only after the server reported success, so a refused request
        // leaves it as it was. The value "1" records the thread as shared, "0" as not shared.
        if (ok) SetSharedEntry(thread, newValue[0] == '1');
    }
    Finish(ok);
}

void CUploadFile::RunShare() { RunShareRequest("1"); }
void CUploadFile::RunUnshare() { RunShareRequest("0"); }

void CUploadFile::RunUpload() {
    m_request.ClearRequestFields();
    m_request.AddFormField(L"AppType", m_strAppType);
    m_request.AddFormField(L"AppKey", m_strAppKey);
    m_request.AddFormField(L"u", m_strAccount);
    m_request.AddFormField(L"x", m_strPassword);
    m_request.AddFormField(L"FileUID", m_strFileUID);
    // A file the catalogue does not know has no path: the request fails as
    // for a file deleted meanwhile.
    // The part carries the document's own name (title.author.version.kind),
    // whatever the local file is called.
    m_request.AddFilePart(L"File", m_strLocalPath.IsEmpty() ? m_strFileName : m_strLocalPath, m_strFileName);
    bool ok = Send("UploadSMUFile.php");
    if (ok) {
        CBCXMLDocument reply;
        reply.Parse(m_request.GetResponseData());
        // A transfer that went through still fails the job when the page reports anything but
        // Success.
        ok = reply.GetRoot().GetChildValue("Result") == "Success";
    }
    Finish(ok);
}

// ---------------------------------------------------------------- the dialog

CUploadDialog::CUploadDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CUploadDialog::~CUploadDialog() {
    // Every job is told to stop before any is waited for. The window goes next, and its timer with
    // it, so no further job can start while the jobs are freed.
    for (auto& f : m_files) {
        f->m_bCancelRequested = true;
        f->m_request.Cancel();
    }
    if (m_hWnd) DestroyWindow();
    m_files.clear();  // each job waits for its worker
}

void CUploadDialog::AddFile(const CString& fileName) { m_files.push_back(std::make_unique<CUploadFile>(fileName)); }

// With the same name added twice this finds the first job. The pointer stays valid while the
// dialog holds the job, even if more files are added, because the list stores owning pointers and
// not the jobs themselves.
CUploadFile* CUploadDialog::FindFile(const CString& fileName) const {
    for (const auto& f : m_files)
        if (f->m_strFileName == fileName) return f.get();
    return nullptr;
}

BOOL CUploadDialog::CreateModeless(CWnd* parent) {
    if (!CCustomDialog::CreateModeless(parent)) return FALSE;
    CenterWindow();
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CUploadDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    // The first flag set wins, in the order upload, refresh, unshare, share, check. The buttons
    // below and OnTimer test them in the same order, so title and action agree.
    if (m_bUploadMode) SetWindowText(GetLanguageText(2008, L"Upload File?"));
    else if (m_bRefreshMode) SetWindowText(GetLanguageText(2009, L"Refresh File?"));
    else if (m_bUnshareMode) SetWindowText(GetLanguageText(2010, L"Unshare File?"));
    else if (m_bShareMode) SetWindowText(GetLanguageText(2011, L"Share File?"));
    else if (m_bCheckMode) SetWindowText(GetLanguageText(2012, L"Checking Dependencies"));
    ShowCloseButton(true);
    m_bResizable = false;
    const int count = static_cast<int>(m_files.size());
    // The window grows with the number of files up to a height of 300; beyond that the rows
    // outgrow the frame, whose content size below covers them all.
    const int width = 375, height = std::min(kRowHeight * count + 109, 300);
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();

    // The frame's size, not its far corner, is (w - 50, h - 100): the rows
    // fill it with 25 pixels left on each side.
    m_wndFrame.Create(CRect(25, 45, 25 + (w - 50), 45 + (h - 100)), this);
    m_wndFrame.SetContentSize(100, 3 + kRowHeight * count);
    for (int i = 0; i < count; ++i) {
        CUploadFile& file = *m_files[static_cast<size_t>(i)];
        auto row = std::make_unique<CBCStatic2>();
        row->CreateStatic(file.GetDisplayText(), WS_CHILD | WS_VISIBLE,
                          CRect(0, 3 + kRowHeight * i, w - 50, 3 + kRowHeight * (i + 1)), &m_wndFrame);
        row->m_crBackground = RGB(255, 255, 255);
        row->m_nCaptionX = 60;
        static const wchar_t* kKindImages[] = {L"Data\\Images\\Map.png", L"Data\\Images\\Scenario.png",
                                               L"Data\\Images\\Unitset.png"};
        // The picture is centred on the point (29, 22) of the row: one 32 pixels wide and high is
        // placed at (13, 6). If it cannot be had, the row keeps its text only.
        if (file.m_nKind >= 1 && file.m_nKind <= 3)
            if (CMaskedBitmap* image = ContentPicture(kKindImages[file.m_nKind - 1], RGB(255, 255, 255)))
                row->AddImage(image, 29 - image->GetWidth() / 2, 22 - image->GetHeight() / 2, RGB(255, 0, 255),
                              FALSE);
        // The job only borrows the row; m_rows owns it.
        file.m_pRow = row.get();
        m_rows.push_back(std::move(row));
    }

    // Created without WS_VISIBLE: in the share modes the start button covers the same place, and
    // OnStart swaps the two.
    m_progress.Create(WS_CHILD | PBS_SMOOTH, CRect(25, h - 42, 230, h - 21), this, 0);
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);

    // Stays 0 in check mode, which therefore gets neither a start nor a cancel button.
    UINT startId = 0;
    CString startText;
    CRect startRect(w - 215, h - 45, w - 125, h - 17);
    if (m_bUploadMode) {
        startId = kUploadStartUpload;
        startText = GetLanguageText(2013, L"Upload File");
    } else if (m_bRefreshMode) {
        startId = kUploadStartRefresh;
        startText = GetLanguageText(2014, L"Refresh File");
    } else if (m_bUnshareMode) {
        startId = kUploadStartUnshare;
        startText = GetLanguageText(2015, L"Stop Sharing");
        startRect = CRect(25, h - 45, 115, h - 17);
    } else if (m_bShareMode) {
        startId = kUploadStartShare;
        startText = GetLanguageText(1951, L"Share");
        startRect = CRect(25, h - 45, 115, h - 17);
    }
    if (startId) {
        for (auto [button, text, rect, id] : {std::tuple{&m_btnStart, startText, startRect, startId},
                                              std::tuple{&m_btnCancel, GetLanguageText(137, L"Cancel"),
                                                         CRect(w - 115, h - 45, w - 25, h - 17), kUploadCancel}}) {
            button->Create(text, WS_CHILD | WS_VISIBLE, rect, this, id);
            button->AddImage(ContentPicture(L"Data\\Skins\\Default\\Button-White-100.png"), 0, 0, RGB(255, 0, 255),
                             FALSE);
            button->m_nAlignment = 6;
        }
    }
    // The timer ticks from now on, but OnTimer does nothing until OnStart sets m_bStarted.
    SetTimer(kUploadTimer, 100);
    // Posted and not called, so the check begins after the dialog has finished setting itself up.
    if (m_bCheckMode) PostMessage(WM_COMMAND, kUploadStartCheck);
    return TRUE;
}

void CUploadDialog::OnStart(UINT id) {
    // A check starts without a button and leaves the progress bar hidden.
    if (id != kUploadStartCheck) {
        if (m_btnStart.m_hWnd) m_btnStart.ShowWindow(SW_HIDE);
        m_progress.ShowWindow(SW_SHOW);
    }
    m_bStarted = true;
}

void CUploadDialog::SetRowText(CUploadFile& file, const CString& text) {
    // A dependency check keeps the rows as they were.
    if (m_bCheckMode || !file.m_pRow) return;
    file.m_pRow->SetWindowText(text);
    file.m_pRow->Invalidate();
}

void CUploadDialog::EndCurrent(CUploadFile& file, int textId, const wchar_t* english) {
    // The text must hold one %s, which takes the row's caption.
    SetRowText(file, FormatString(GetLanguageText(textId, english).GetString(), file.GetDisplayText().GetString()));
    m_progress.SetPos(100);
    // Frees the place for the next job; OnTimer goes on to look for one in the same tick.
    m_pCurrent = nullptr;
}

void CUploadDialog::OnTimer(uintptr_t id) {
    if (id != kUploadTimer) return CCustomDialog::OnTimer(id);
    const bool moded = m_bUploadMode || m_bRefreshMode || m_bUnshareMode || m_bShareMode || m_bCheckMode;
    if (!moded || !m_bStarted) return;
    if (CUploadFile* job = m_pCurrent) {
        // Cancelled and failed are tested first: a refused job is never counted.
        if (job->WasCancelled()) {
            job->Join();
            EndCurrent(*job, 515, L"%s (Cancelled)");
        } else if (job->HasFailed()) {
            job->Join();
            EndCurrent(*job, 517, L"%s (Failed)");
        } else if (job->HasSucceeded()) {
            job->Join();
            EndCurrent(*job, 514, L"%s (Complete)");
            ++m_nFinished;
        } else {
            // Capped at the file's size so the bar cannot pass 100. With 250000 of 1000000 bytes
            // sent the row reads 250K/1000K and the bar stands at 25. The 64-bit type keeps sent *
            // 100 from overflowing for large files.
            const int64_t sent = std::min<int64_t>(job->m_request.GetProgressSent(), job->m_nSize);
            SetRowText(*job, FormatString(GetLanguageText(2016, L"%s (%dK/%dK)").GetString(),
                                          job->GetDisplayText().GetString(), static_cast<int>(sent / 1000),
                                          job->m_nSize / 1000));
            m_progress.SetPos(job->m_nSize > 0 ? static_cast<int>(sent * 100 / job->m_nSize) : 0);
        }
        // The job is still running, and only one may run at a time.
        if (m_pCurrent) return;
    }
    // Searches from the start each time and takes the first job that is neither done, cancelled
    // nor failed. With no files at all it falls through to the end at once.
    for (auto& f : m_files) {
        if (f->IsDone() || f->m_bCancelRequested || f->m_request.HasFailed()) continue;
        m_pCurrent = f.get();
        if (m_bUploadMode || m_bRefreshMode) f->Start(&CUploadFile::RunUpload);
        else if (m_bUnshareMode) f->Start(&CUploadFile::RunUnshare);
        else if (m_bShareMode) f->Start(&CUploadFile::RunShare);
        else f->Start(&CUploadFile::RunExistsCheck);
        return;
    }
    KillTimer(kUploadTimer);
    if (m_bUploadMode || m_bRefreshMode) {
        // The button keeps its command, so Close also runs OnCancelJobs, which finds no current
        // job and ends the dialog without waiting.
        m_btnCancel.SetWindowText(GetLanguageText(147, L"Close"));
        m_btnCancel.Invalidate();
        SetWindowText(m_bUploadMode ? GetLanguageText(2017, L"Upload Complete")
                                    : GetLanguageText(2018, L"Refresh Complete"));
        Invalidate();
    } else {
        // The other modes have no closing page to show and end by themselves.
        PostMessage(WM_COMMAND, IDOK);
    }
}

void CUploadDialog::OnCancelJobs() {
    // Stopped first, so that no further job is started once cancelling has begun.
    KillTimer(kUploadTimer);
    for (auto& f : m_files) {
        f->m_bCancelRequested = true;
        f->m_request.Cancel();
    }
    // The worker's own flag, not the request's outcome: an aborted request
    // may end as cancelled rather than failed. The wait is bounded all the same.
    if (CUploadFile* job = m_pCurrent) {
        // Waits on the dialog's own thread, so the window does not respond for up to 50 steps of
        // 100 ms, 5 seconds. A worker still busy after that is left to the job's destructor, which
        // waits without a limit.
        for (int step = 0; job->IsRunning() && step < kUploadCancelSteps; ++step)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!job->IsRunning()) {
            job->Join();
            if (job->WasCancelled()) EndCurrent(*job, 515, L"%s (Cancelled)");
            else if (job->HasFailed()) EndCurrent(*job, 517, L"%s (Failed)");
            else if (job->HasSucceeded()) {
                // The job may have got through just before the cancel; it then counts as finished
                // like any other.
                EndCurrent(*job, 514, L"%s (Complete)");
                ++m_nFinished;
            }
        }
    }
    // IDOK is passed after a cancel too, so the result code does not tell the outcome; the jobs'
    // flags and m_nFinished do.
    EndDialog(IDOK);
}

BOOL CUploadDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        case kUploadStartUpload:
        case kUploadStartRefresh:
        case kUploadStartUnshare:
        case kUploadStartShare:
        // The start commands share one path: what runs is chosen by the mode flags in OnTimer, not
        // by the command's number.
        case kUploadStartCheck: OnStart(id); return TRUE;
        case kUploadCancel: OnCancelJobs(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}
