// CUpdatesWindow_News: the News tab. It asks the web server for a named news
// page on a worker thread and builds the page's items (picture, title, date,
// text, indented sub-items, Download and Details buttons) when the reply
// arrives as command 8824. Details and Back load further pages; the Download
// button of "Download:LatestApp" checks for a new version of the program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/BCCurl.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/content/ContentLook.h"

class CContentReplyRelay;
class CContentTabsOwner;

// One indented line under a news item.
struct CNewsItemSubItem {
    int m_nIndent = 0;
    CString m_strText;
    int m_nHeight = 0;
};

// The reply reached the tab (posted from the request's thread).
constexpr UINT kContentReplyCommand = 8824;

class CUpdatesWindow_News : public CGeneralSubWindow2 {
public:
    CUpdatesWindow_News();
    // Stops a running request (it ends within half a second) before going.
    ~CUpdatesWindow_News() override;

    // Asks for the page; ignored while a request of this tab runs.
    void LoadPage(const CString& page);
    // Builds the page from a reply text that carries the page marker; false
    // (the old page kept) for any other text.
    bool ShowReply(const std::string& reply);
    // The self-update check behind "Download:LatestApp".
    void RunSelfUpdateCheck();

    // State read by tests
    const CString& GetPage() const { return m_strPage; }
    bool IsRequestRunning() const { return m_request.IsBusy(); }
    const CContentControls& GetControls() const { return m_controls; }
    struct SPageButton {
        UINT id;
        int kind;  // 1 Download, 2 page link
        CString target;
    };
    const std::vector<SPageButton>& GetPageButtons() const { return m_buttons; }

    CContentTabsOwner* m_pOwner = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void BuildPage(const std::string& reply);
    int AddItem(int y, const CString& image, const CString& title, const CString& date, const CString& subText,
                std::vector<CNewsItemSubItem>& subItems, const CString& download, const CString& details);
    void OnPageReceived();
    void OnChildCommand(UINT id) override;

    CContentReplyRelay* m_pRelay;  // the request's observer; lets go of this tab when it goes
    CBCCurl m_request;
    CString m_strPage;
    std::string m_strReply;
    CContentControls m_controls;
    std::vector<SPageButton> m_buttons;
    UINT m_nNextId = 10000;
};

// The news item text as shown: tabs and line feeds dropped, runs of blanks
// shrunk to one, every "[br]" a line break.
CString CleanNewsSubText(const CString& text);
// The picture file of an item's "Image" value; empty for an empty value.
const wchar_t* NewsImageFile(const CString& image);
