// CUpdatesWindow_Updates: the Updates tab. On request it sends the file
// thread of every local map, scenario and rules set to the web server on a
// worker thread and lists, when the reply arrives as command 8824, each
// document whose shared version is newer than the local copy; its row's
// Update fetches that version.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/BCCurl.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/content/ContentLook.h"

class CContentReplyRelay;
class CContentTabsOwner;

constexpr UINT kUpdatesCheckCommand = 8695;

class CUpdatesWindow_Updates : public CGeneralSubWindow2 {
public:
    CUpdatesWindow_Updates();
    // Clears the request's observer, stops it and waits for its thread.
    ~CUpdatesWindow_Updates() override;

    // The start page.
    void Init();
    // Sends the local file threads; ignored while a request runs.
    void CheckForUpdates();
    // The document file names of a reply that are newer than the local copies.
    static std::vector<CString> FindNewerDocuments(const std::string& reply);
    void ShowReply(const std::string& reply);
    // Fetches the row's newer version (its listing searched by file thread).
    bool UpdateRow(size_t index, CString& error);

    const std::vector<CString>& GetResultNames() const { return m_results; }
    bool IsRequestRunning() const { return m_request.IsBusy(); }
    const CContentControls& GetControls() const { return m_controls; }
    CBCCurl& GetRequest() { return m_request; }

    CContentTabsOwner* m_pOwner = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnReply();

    CContentReplyRelay* m_pRelay;  // the request's observer; lets go of this tab when it goes
    std::unique_ptr<CBCCurl> m_pRequestOwner;
    CBCCurl& m_request;
    CString m_strState;
    CContentControls m_controls;
    std::vector<CString> m_results;
};
