// CUploadDialog works through a list of the user's documents with the web
// server, one job after another, each on a worker thread of its own: check
// whether a file is on the server, share or stop sharing it, or upload it.
// Each file has a row with its progress; a bar shows the current job.
// CUploadFile is one job.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "net/BCInternetServerProxy.h"
#include "platform/gui/ProgressBar.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"

// Commands of the dialog
constexpr UINT kUploadStartUpload = 8265;
constexpr UINT kUploadStartRefresh = 8267;
constexpr UINT kUploadStartUnshare = 8268;
constexpr UINT kUploadStartShare = 8286;
constexpr UINT kUploadStartCheck = 8815;
constexpr UINT kUploadCancel = 8213;

class CUploadFile {
public:
    // Splits the document file name and finds its local header (FileUID,
    // size and path); the account is read here, on the user-interface thread.
    explicit CUploadFile(const CString& fileName);
    // Aborts a running request and waits for the worker.
    ~CUploadFile();
    CUploadFile(const CUploadFile&) = delete;
    CUploadFile& operator=(const CUploadFile&) = delete;

    // Workers: each runs its request to the end on the calling thread and
    // leaves exactly one of succeeded, failed or cancelled.
    void RunExistsCheck();
    void RunShare();
    void RunUnshare();
    void RunUpload();
    // Starts one of the workers on a thread of its own.
    void Start(void (CUploadFile::*worker)());
    void Join();
    bool IsRunning() const { return m_bRunning; }

    // "Map: ", "Scenario: " or "Ruleset: " and the title; empty for kind 0.
    CString GetDisplayText() const;
    bool IsDone() const { return m_bSucceeded || m_bFailed || m_bCancelled; }
    bool HasSucceeded() const { return m_bSucceeded; }
    bool HasFailed() const { return m_bFailed; }
    bool WasCancelled() const { return m_bCancelled; }
    bool ExistsOnServer() const { return m_bExistsOnServer; }

    int m_nKind = 0;  // 1 map, 2 scenario, 3 rules set
    CString m_strFileName, m_strFileUID, m_strTitle, m_strAuthor, m_strVersion, m_strType;
    CString m_strLocalPath;  // empty when the catalogue does not know the file
    int m_nSize = 0;
    CBCInternetServerProxy m_request;
    std::atomic<bool> m_bCancelRequested{false};
    CBCStatic2* m_pRow = nullptr;

private:
    void RunShareRequest(const char* newValue);
    bool Send(const std::string& page);
    void Finish(bool ok);

    CString m_strAccount, m_strPassword, m_strAppType, m_strAppKey;
    std::string m_strBaseURL;
    std::atomic<bool> m_bExistsOnServer{false};
    std::atomic<bool> m_bSucceeded{false}, m_bFailed{false}, m_bCancelled{false};
    std::atomic<bool> m_bRunning{false};
    std::thread m_worker;
};

class CUploadDialog : public CCustomDialog {
public:
    explicit CUploadDialog(CWnd* parent = nullptr);
    ~CUploadDialog() override;

    void AddFile(const CString& fileName);
    CUploadFile* FindFile(const CString& fileName) const;
    BOOL CreateModeless(CWnd* parent) override;
    BOOL OnInitDialog() override;

    // Exactly one is set by the caller before the dialog opens.
    bool m_bUploadMode = false, m_bRefreshMode = false, m_bUnshareMode = false, m_bShareMode = false,
         m_bCheckMode = false;

    // State read by the opener and tests
    const std::vector<std::unique_ptr<CUploadFile>>& GetFiles() const { return m_files; }
    CUploadFile* GetCurrentJob() const { return m_pCurrent; }
    int GetFinishedCount() const { return m_nFinished; }
    bool IsStarted() const { return m_bStarted; }
    CProgressCtrl& GetProgressBar() { return m_progress; }
    CString GetCancelText() const { return m_btnCancel.WindowText(); }

    static constexpr int kRowHeight = 44;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;

private:
    void OnStart(UINT id);
    void OnCancelJobs();
    void SetRowText(CUploadFile& file, const CString& text);
    void EndCurrent(CUploadFile& file, int textId, const wchar_t* english);

    std::vector<std::unique_ptr<CUploadFile>> m_files;
    CUploadFile* m_pCurrent = nullptr;
    int m_nFinished = 0;
    bool m_bStarted = false;
    CGeneralSubWindow2 m_wndFrame;
    std::vector<std::unique_ptr<CBCStatic2>> m_rows;
    CProgressCtrl m_progress;
    CBCButton m_btnStart, m_btnCancel;
};
