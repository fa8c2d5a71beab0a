// CHtmlCtrl: a child window that shows HTML pages: the tips, the tutorial,
// the manual and the content pages. Pages are laid out by litehtml and drawn
// with the window layer's fonts. The control works offline: it loads only
// "about:blank" and files on this machine; any other address is refused.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/Wnd.h"

class CUnitset;

// Mixed into classes that drive an HTML control.
class CHtmlCallbackObject {
public:
    virtual ~CHtmlCallbackObject() = default;
    // A page has completed.
    virtual void OnPageLoaded(const CString& title) { (void)title; }
    // False cancels the navigation (the host is then not told of it).
    virtual bool OnBeforeNavigate(const CString& address) { (void)address; return true; }
    // May rewrite the body of a completed page before it shows.
    virtual void EditPageHtml(CString& bodyHtml) { (void)bodyHtml; }
};

// What completed pages need of the rest of the program: the rules set a page
// names and the manual's placeholders. The program installs its own; without
// one no rules set is found and placeholders stay as written.
class IHtmlPageServices {
public:
    virtual ~IHtmlPageServices() = default;
    // The current rules set for "Current", else the rules set of that name.
    virtual const CUnitset* SelectUnitset(const CString& name) = 0;
    // The text with the manual's placeholders filled in for the rules set
    // (which may be null).
    virtual CString ExpandManualPlaceholders(const CString& text, const CUnitset* unitset) = 0;
    // A data file's path for the current language ("\Data\x.html").
    virtual CString GetLocalizedFilePath(const CString& path) = 0;
};
extern IHtmlPageServices* g_pHtmlPageServices;

// The window that shows the manual's pages: it is told the title of each page
// its control completes.
class IHtmlPageTitleTarget {
public:
    virtual ~IHtmlPageTitleTarget() = default;
    virtual void SetPageTitle(const CString& title) = 0;
};

// Notification codes of HTMLCTRLNOTIFY.
constexpr UINT HTMLN_BEFORENAVIGATE = 1;
constexpr UINT HTMLN_DOCUMENTCOMPLETE = 2;

// Sent with WM_NOTIFY, wParam the control id.
struct HTMLCTRLNOTIFY {
    NMHDR hdr;
    CString strAddress;
    int32_t bCancel = 0;  // code 1 only: set non-zero to cancel
};

namespace qel::html {
class CPage;
}

class CHtmlCtrl : public CWnd {
public:
    CHtmlCtrl();
    ~CHtmlCtrl() override;

    // Creates the control as a child and starts loading the blank page.
    BOOL CreateCtrl(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // Keeps the text; writes it at once (and returns false) when the blank
    // page has completed, else returns true and it is written then.
    bool SetHtml(const CString& text);
    // Writes m_strHtml as the page; always false.
    bool WriteHtml();

    // Navigation. The address is "about:blank", a local file ("file://" or
    // a plain path; relative ones against the current page's folder, else the
    // program folder), optionally with "?query" and "#part". The page loads
    // when the message loop next runs.
    void Navigate(const CString& address);
    void GoBack();
    void GoForward();
    const CString& GetLocationURL() const { return m_strAddress; }

    // The body's inner HTML and the title of the page as it shows now.
    CString GetBodyHtml() const;
    CString GetTitle() const;
    // Height of the laid-out page in pixels.
    int GetPageHeight() const;
    // Scrolls the page (vertical pixels), kept inside the page.
    void ScrollTo(int y);
    int GetScrollY() const { return m_nScrollY; }

    CHtmlCallbackObject* m_pCallback = nullptr;
    CString m_strTitle;
    bool m_bCanGoForward = false;
    bool m_bCanGoBack = false;
    bool m_bHideScrollBars = false;
    CString m_strHtml;
    bool m_bBlankLoaded = false;

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    // The browser's events.
    virtual void OnBeforeNavigate2(const CString& address, bool* cancel);
    virtual void OnDocumentComplete(const CString& address);
    virtual void OnCommandStateChange(long command, bool enabled);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnVScroll(UINT code, UINT pos, CWnd* scrollBar) override;

private:
    friend class qel::html::CPage;
    // Loads the pending address (posted by Navigate).
    void CompleteNavigation();
    // Replaces the page by the source, laid out for the window's width.
    void ShowSource(const CString& source, const CString& baseFolder);
    void SetScrollNo();
    void Relayout();
    void UpdateScrollBar();
    void UpdateCommandState();
    // The file behind a loadable address, or empty when it is refused.
    CString FileOfAddress(const CString& address) const;

    std::unique_ptr<qel::html::CPage> m_page;
    CString m_strAddress;          // of the page showing
    CString m_strPending;          // address being loaded
    int m_nPendingHistory = -1;
    std::vector<CString> m_history;
    int m_nHistory = -1;           // index of the page showing
    int m_nScrollY = 0;
    bool m_bSizing = false;
};
