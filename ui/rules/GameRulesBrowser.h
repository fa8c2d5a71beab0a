// CGameRulesBrowser: the game manual. A modal, resizable dialog around an
// HTML view that shows the manual's pages ("page:Name.html") and pages it
// generates from a unit set ("gen:UnitsetSummary", "gen:UnitList", ...).
// Lists and tables show in native panes: the browser writes a small marker
// page to the cache folder, remembers which pane that page stands for, and
// switches to the pane when the page completes, so Back and Forward work
// over panes too. The view stays offline: only files under the program and
// per-user folders load inside it; the product's web pages open in the
// user's browser and every other address is dropped.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/HtmlCtrl.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/rules/RetiredWindows.h"

class CBuildingDescriptionWindow;
class CTechnologyDescriptionWindow;
class CUnitTemplate;
class CUnitTemplateDescriptionWindow;
class CUnitset;

class CGameRulesBrowser : public CCustomDialog, public CBCButtonObserver, public IHtmlPageTitleTarget {
public:
    explicit CGameRulesBrowser(CWnd* parent = nullptr);
    ~CGameRulesBrowser() override;

    // Opening
    // The address OnInitDialog opens; set before DoModal.
    void SetStartPage(const CString& address) { m_strStartPage = address; }
    BOOL OnInitDialog() override;
    // The dispatcher of the address grammar: true when the browser took the
    // address (and the view must not load it itself).
    bool HandleAddress(const CString& address);
    bool OpenAddress(const CString& address) { return HandleAddress(address); }
    // The next cache page of this dialog: its own prefix, then 1, 2, ...
    CString MakeCachePageName();

    // Panes
    // Title before the first "|", rules after it (hidden without one).
    void SetPageTitle(const CString& title) override;
    // 1 page, 2 unit list, 3 technology list, 4 building list, 5 terrain table.
    void SetViewMode(int mode);
    void LayoutPanes();
    void UpdateNavigationButtons();

    // Generated pages (empty without a unit set)
    CString BuildRulesetSummaryPage(const CUnitset* unitset) const;
    CString BuildUnitListPage(const CUnitset* unitset) const;
    CString BuildBuildingListPage(const CUnitset* unitset) const;
    CString BuildTechnologyListPage(const CUnitset* unitset) const;
    CString BuildTerrainSummaryPage(const CUnitset* unitset) const;
    // The native panes (nothing without a unit set)
    void FillUnitList(const CUnitset* unitset);
    void FillBuildingList(const CUnitset* unitset);
    void FillTechnologyList(const CUnitset* unitset);
    void FillTerrainSummary(const CUnitset* unitset);
    // A list row was entered: it is highlighted and its item described.
    void OnButtonHover(CBCButton* button) override;

    // Reading the browser (tests and hosts)
    int GetViewMode() const { return m_nViewMode; }
    CHtmlCtrl& GetHtmlView() { return m_wndHtml; }
    CUnitset* GetBrowserUnitset() const { return m_pBrowserUnitset; }
    // The rules set pages without a named one show: the game's; without a
    // game (the main menu), the one chosen in this browser, else the
    // installed default.
    CUnitset* GetShownUnitset();
    const std::vector<std::unique_ptr<CBCButton>>& GetItemRows() const { return m_ItemRows; }
    const std::vector<std::unique_ptr<CBCButton>>& GetTerrainWidgets() const { return m_TerrainWidgets; }
    CBCButton* GetHoveredRow() const { return m_pHoveredRow; }
    CUnitTemplateDescriptionWindow& GetUnitDescription() { return *m_pUnitDescription; }
    CBCStatic2& GetTitleBox() { return m_lblTitle; }
    CBCStatic2& GetRulesBox() { return m_lblRules; }
    CGeneralWindow& GetListFrame() { return m_wndListFrame; }
    CGeneralWindow& GetTerrainFrame() { return m_wndTerrainFrame; }
    CGeneralWindow& GetPageFrame() { return m_wndPageFrame; }

    // Commands
    static constexpr UINT kBack = 8604, kForward = 8605, kContents = 8038, kCurrentRules = 8710,
                          kTechnologyTree = 8239, kHtmlView = 1001, kRowId = 10000;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnDocumentComplete(const CString& address);
    // A generated page of the unit set written to the next cache page and shown.
    void OpenGeneratedPage(const CString& base, CUnitset* unitset);
    // A short page naming the file that was not found.
    void ShowMissingPage(const CString& file);
    // Writes the text as the next cache page, remembers its pane and shows it.
    void ShowCachePage(const CString& text, int mode);
    // A local address (a path or "file://"), canonical; empty for any other.
    static CString LocalFileOf(const CString& address);
    // Whether a canonical path lies inside the program, per-user or cache folder.
    static bool IsInsideOwnFolders(const CString& canonicalPath);
    CString MarkerPage(const CUnitset* unitset, const CString& pageName, const wchar_t* marker) const;
    void DeleteListWidgets();
    CBCButton* AddItemRow(const CString& caption, const CString& lookupName, CMaskedBitmap* picture, int index);
    CMaskedBitmap* UnitPicture(const CUnitTemplate* unitTemplate);
    void ShowDescription(int mode, bool show);

    CMaskedBitmap m_bmpCaption;
    CBCButton m_btnBack, m_btnForward, m_btnContents, m_btnCurrentRules;
    CMaskedBitmap m_bmpBack2, m_bmpBack1, m_bmpForward2, m_bmpForward1;
    CMaskedBitmap m_bmpContents, m_bmpCurrentRules, m_bmpPage;
    CBCStatic2 m_lblTitle;
    CBCStatic2 m_lblRules;
    CString m_strStartPage;
    int m_nViewMode = 0;
    CGeneralWindow m_wndPageFrame;
    CHtmlCtrl m_wndHtml;
    CBCButton* m_pHoveredRow = nullptr;
    CGeneralWindow m_wndListFrame;
    CGeneralWindow m_wndDescriptionFrame;
    std::unique_ptr<CUnitTemplateDescriptionWindow> m_pUnitDescription;
    std::unique_ptr<CBuildingDescriptionWindow> m_pBuildingDescription;
    std::unique_ptr<CTechnologyDescriptionWindow> m_pTechnologyDescription;
    CGeneralWindow m_wndTerrainFrame;
    std::vector<std::unique_ptr<CBCButton>> m_ItemRows;
    std::vector<std::unique_ptr<CBCButton>> m_TerrainWidgets;
    CRetiredWindows m_Retired;
    int m_nPageCounter = 0;
    int m_nDialogNumber = 0;  // the prefix of this dialog's cache pages
    CUnitset* m_pBrowserUnitset = nullptr;
    // The pane each cache page this dialog wrote stands for.
    std::map<std::wstring, int> m_PageModes;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;  // of rows and terrain labels
};

// Fills the manual's placeholders (folders and the installed rules sets) in a
// page text; the unit set is not read.
void ExpandManualPlaceholders(const CUnitset* unitset, CString& text);
// Text with "&", "<", ">" and quotes escaped for HTML.
CString EscapeHtml(const CString& text);
// Sort predicates: by internal name (ordinal; equal names keep their order
// when inserted after the last equal), and by position in the unit set.
bool CompareUnitTemplatesByInternalName(const CUnitTemplate* a, const CUnitTemplate* b);
bool CompareUnitTemplatesByOrder(const CUnitTemplate* a, const CUnitTemplate* b);
