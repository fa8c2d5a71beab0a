/*
 * Runs the game manual as a small browser over files on disk and pages generated from a rules set.
 * OnNotify offers the view's navigations to the address code; HandleAddress either deals with an
 * address itself or lets the view load it. A generated page is written to the cache by
 * ShowCachePage, which records in m_PageModes which panes belong to it. When the view has loaded a
 * page, OnDocumentComplete looks that record up and SetViewMode swaps the panes, so lists are
 * filled before the page loads and shown after it. The rules set last named by an address is kept
 * in m_pBrowserUnitset.
 */
#include "ui/rules/GameRulesBrowser.h"

#include <atomic>
#include <filesystem>

#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/ShellUtilities.h"
#include "core/BCString.h"
#include "core/DocumentFolders.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForFile.h"
#include "core/FileHelpers.h"
#include "core/LanguageTable.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "rules/InstalledUnitsets.h"
#include "core/DocumentFileName.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/TechnologyDialogs.h"
#include "ui/rules/UnitTemplateDescriptionWindow.h"
#include "toolkit/WebLink.h"

namespace {

CString Text(int id, const wchar_t* english) { return GetLanguageText(id, english); }

// Each browser's cache pages carry the number of the dialog, so browsers
// opened inside one another never overwrite each other's pages.
std::atomic<int> g_nextDialogNumber{1};

// The name after "unitset=" in the query, up to "&", with "%20" as blanks.
CString UnitsetNameOfQuery(const CString& query) {
    // The 8 added below is the length of "unitset=". From "unitset=My%20Rules&x=1" the result is
    // "My Rules"; escapes other than "%20" stay as they are.
    const int at = query.Find(L"unitset=");
    if (at < 0) return CString();
    CString name = query.Mid(at + 8);
    const int amp = name.Find(L'&');
    if (amp >= 0) name = name.Left(amp);
    name.Replace(L"%20", L" ");
    return name;
}

// Tells "gen:UnitList" from a path. A text without a colon gives -1 and fails the first test, and
// a slash before the colon fails the loop, so "Data/a:b" is a path.
bool HasAddressScheme(const CString& address) {
    const int colon = address.Find(L':');
    if (colon < 2) return false;  // "C:" is a drive
    for (int i = 0; i < colon; ++i) {
        const wchar_t c = address[i];
        if (!iswalnum(c) && c != L'+' && c != L'-' && c != L'.') return false;
    }
    return true;
}

// Separators and "." and ".." resolved by the text alone: the program's own
// folders may be links (the data folder beside a build is one).
std::filesystem::path Canonical(const CString& path) {
    const std::filesystem::path p(qel::NativePath(path));
    // A relative path gives an empty result, which callers take as no usable path.
    return p.is_absolute() ? p.lexically_normal() : std::filesystem::path();
}

CString FromPath(const std::filesystem::path& p) { return CString(qel::Utf8ToWide(p.string())); }

// Compares whole path components and not characters, so "/games/app2" is not inside "/games/app".
// The path must already have been through Canonical.
bool IsInside(const std::filesystem::path& path, const CString& folder) {
    if (folder.IsEmpty()) return false;
    const std::filesystem::path root = Canonical(folder);
    if (root.empty()) return false;
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the trailing separator of a folder
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// The product's site: the web server's address, with or without its scheme.
bool IsProductSiteAddress(const CString& address, CString& link) {
    const CString site = GetWebServerAddress();
    // Needed because every address would begin with an empty site.
    if (site.IsEmpty()) return false;
    CString bare = site;
    const int scheme = bare.Find(L"://");
    if (scheme >= 0) bare = bare.Mid(scheme + 3);
    if (CBCString::StartsWith(address, site)) {
        link = address;
        return true;
    }
    if (CBCString::StartsWith(address, bare)) {
        // An address given without a scheme takes the site's own, or http when the site has none
        // either.
        link = (scheme >= 0 ? site.Left(scheme + 3) : CString(L"http://")) + address;
        return true;
    }
    return false;
}

CString DecodeTitle(const CString& title) {
    CString out = title;
    out.Replace(L"&lt;", L"<");
    out.Replace(L"&gt;", L">");
    out.Replace(L"&quot;", L"\"");
    out.Replace(L"&#39;", L"'");
    // "&amp;" comes last, so "&amp;lt;" ends as the text "&lt;" and is not decoded a second time
    // into "<".
    out.Replace(L"&amp;", L"&");
    return out;
}

}  // namespace

// ---- Shared helpers ---------------------------------------------------------

CString EscapeHtml(const CString& text) {
    CString out = text;
    // "&" must be replaced first; otherwise the "&" of "&lt;" would itself be escaped and the
    // reader would see "&lt;" in place of "<".
    out.Replace(L"&", L"&amp;");
    out.Replace(L"<", L"&lt;");
    out.Replace(L">", L"&gt;");
    out.Replace(L"\"", L"&quot;");
    out.Replace(L"'", L"&#39;");
    return out;
}

bool CompareUnitTemplatesByInternalName(const CUnitTemplate* a, const CUnitTemplate* b) {
    return a->GetInternalName().Compare(b->GetInternalName()) <= 0;
}

bool CompareUnitTemplatesByOrder(const CUnitTemplate* a, const CUnitTemplate* b) {
    return a->m_iListNumber <= b->m_iListNumber;
}

void ExpandManualPlaceholders(const CUnitset*, CString& text) {
    const CString program = qel::GetProgramFolder();
    CString unitsets = GetUnitsetsFolder();
    // Trailing separators are cut because the replacements below bring their own slash.
    while (!unitsets.IsEmpty() && (unitsets.Right(1) == L"\\" || unitsets.Right(1) == L"/"))
        unitsets = unitsets.Left(unitsets.GetLength() - 1);
    text.Replace(L"%GameManualDir%", program + L"/Data/GameManual/");
    text.Replace(L"%DataImages%", program + L"/Data/Images/");
    text.Replace(L"%PathToSkins%", program + L"/Data/Skins/Default/");
    text.Replace(L"%Pages%", unitsets + L"/Official/Pages/");
    text.Replace(L"%Units%", unitsets + L"/Official/Units/");
    text.Replace(L"%UnitImages%", program + L"/Data/Images/Units/");
    text.Replace(L"%BaseDir%", program);
    const wchar_t* const list = L"<%ExtraUnitsetsListForGameManualContents%>";
    // The list of installed rules sets is put together only for a page that asks for it.
    if (text.Find(list) < 0) return;
    CString links;
    for (const CInstalledUnitset& entry : GetInstalledUnitsets()) {
        CString title, author;
        SplitDocumentFileName(entry.m_strFileName, &title, &author);
        // The break goes before each entry but the first, so none is left at the end.
        if (!links.IsEmpty()) links += L"<br>";
        // Names come from rules files players exchange: escaped like any text.
        links += L"<a href= \"gen:UnitsetSummary?unitset=" + EscapeHtml(entry.m_strFileName) + L"\">Rules: " +
                 EscapeHtml(title) + L" (" + EscapeHtml(author) + L")</a>";
    }
    text.Replace(list, links);
}

// ---- The dialog -------------------------------------------------------------

CGameRulesBrowser::CGameRulesBrowser(CWnd* parent)
    : CCustomDialog(134, parent), m_nDialogNumber(g_nextDialogNumber++) {
    // Null when no game has a rules set; GetShownUnitset then chooses the default one when it is
    // first needed.
    m_pBrowserUnitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    // The contents page lists the installed rules sets.
    if (GetInstalledUnitsets().empty()) BuildInstalledUnitsetList();
    // Only the objects are made here. Their windows need the description frame and follow in
    // OnInitDialog.
    m_pUnitDescription = std::make_unique<CUnitTemplateDescriptionWindow>();
    m_pBuildingDescription = std::make_unique<CBuildingDescriptionWindow>();
    m_pTechnologyDescription = std::make_unique<CTechnologyDescriptionWindow>();
}

CGameRulesBrowser::~CGameRulesBrowser() {
    // Freed in the body, while the dialog's other members still exist; those are destroyed only
    // after the body has run.
    m_ItemRows.clear();
    m_TerrainWidgets.clear();
    m_Retired.Free();
}

BOOL CGameRulesBrowser::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetCaption(Text(39, L"Game Manual"));
    m_bmpCaption.LoadImageFile(L"Data\\Skins\\Default\\UL-GameRules.bmp", kMagenta, FALSE);
    m_pIcon = &m_bmpCaption;
    ShowHelpButton(false);
    ShowMinimizeButton(true);
    ShowMaximizeButton(true);
    ShowCloseButton(true);
    m_bResizable = true;
    m_nMinWidth = 730;
    m_nMinHeight = 500;

    const COLORREF white = 0xFFFFFF;
    m_bmpBack2.LoadImageFile(L"Data\\Images\\Browser-Back2.png", white, FALSE);
    m_bmpBack1.LoadImageFile(L"Data\\Images\\Browser-Back1.png", white, FALSE);
    m_bmpForward2.LoadImageFile(L"Data\\Images\\Browser-Forward2.png", white, FALSE);
    m_bmpForward1.LoadImageFile(L"Data\\Images\\Browser-Forward1.png", white, FALSE);
    m_bmpContents.LoadImageFile(L"Data\\Images\\UI-GameManual-Purple.bmp", kMagenta, FALSE);
    m_bmpCurrentRules.LoadImageFile(L"Data\\Images\\Unitset2.png", g_crButtonFace, FALSE);
    m_bmpPage.LoadImageFile(L"Data\\Images\\Page.bmp", kMagenta, FALSE);

    auto button = [this](CBCButton& b, const CRect& rect, UINT id, CMaskedBitmap& picture, int x, int y) {
        b.Create(L"", WS_CHILD | WS_VISIBLE, rect, this, id);
        b.m_crBackground = g_crButtonFace;
        b.AddImage(&picture, x, y, kMagenta, FALSE);
    };
    // Back and Forward start with the pictures for "nowhere to go"; UpdateNavigationButtons
    // changes them once the view has a history.
    button(m_btnBack, CRect(25, 35, 65, 68), kBack, m_bmpBack1, 0, 0);
    button(m_btnForward, CRect(67, 35, 107, 68), kForward, m_bmpForward1, 0, 0);
    button(m_btnContents, CRect(120, 35, 155, 65), kContents, m_bmpContents, 2, 4);
    m_btnContents.SetTooltipText(Text(683, L"Contents"));
    button(m_btnCurrentRules, CRect(155, 34, 197, 65), kCurrentRules, m_bmpCurrentRules, 0, 0);
    m_btnCurrentRules.SetTooltipText(Text(684, L"Current Rules"));

    m_lblTitle.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(205, 38, 505, 60), this);
    m_lblTitle.AddImage(&m_bmpPage, 5, 4, kMagenta, FALSE);
    m_lblTitle.m_crBackground = white;
    m_lblTitle.m_nCaptionX = 21;
    m_lblTitle.m_nCaptionY = 5;
    m_lblRules.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(505, 38, 705, 60), this);
    m_lblRules.m_crBackground = 0xEBEBEB;
    m_lblRules.m_nCaptionX = 6;
    m_lblRules.m_nCaptionY = 5;

    // Beside the parent's corner, then centred on it.
    CRect parent;
    // Without a parent the rectangle is the window's own size, so the sums below come to 0, 0.
    // Over a parent 1000 wide the window starts 135 to the right of its left edge.
    if (CWnd* owner = GetParent()) owner->GetWindowRect(&parent);
    else parent = CRect(0, 0, 730, 500);
    MoveWindow(parent.left + (parent.Width() - 730) / 2, parent.top + (parent.Height() - 500) / 2, 730, 500);

    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    m_wndPageFrame.Create(CRect(25, 75, w - 50, h - 100), this);
    // Every navigation the view starts while it is made (its blank page) is its own.
    m_wndHtml.CreateCtrl(WS_CHILD | WS_VISIBLE, CRect(2, 2, w - 51, h - 101), &m_wndPageFrame, kHtmlView);
    // The list, description and terrain frames start hidden; SetViewMode brings them out when a
    // page that needs them has loaded.
    m_wndListFrame.m_bVisible = false;
    m_wndListFrame.Create(CRect(25, 75, w - 50, h - 100), this);
    m_wndListFrame.CreateSubWindow();
    m_wndDescriptionFrame.m_bVisible = false;
    m_wndDescriptionFrame.Create(CRect(25, 75, w - 50, h - 100), this);
    // The three description pages share one frame and ShowDescription shows one at a time. The 300
    // by 300 given here is provisional, as LayoutPanes sets the real size.
    for (CGeneralSubWindow* page : {static_cast<CGeneralSubWindow*>(m_pUnitDescription.get()),
                                    static_cast<CGeneralSubWindow*>(m_pBuildingDescription.get()),
                                    static_cast<CGeneralSubWindow*>(m_pTechnologyDescription.get())}) {
        page->CGeneralSubWindow::Create(CRect(2, 2, 300, 300), &m_wndDescriptionFrame);
        page->ShowWindow(SW_HIDE);
    }
    m_wndTerrainFrame.m_bVisible = false;
    m_wndTerrainFrame.Create(CRect(2, 2, 300, 300), this);
    m_wndTerrainFrame.CreateSubWindow();

    // OpenAddress comes first, since the start page may be an address the dialog handles itself;
    // the view loads it only when OpenAddress declines.
    if (!m_strStartPage.IsEmpty() && !OpenAddress(m_strStartPage)) m_wndHtml.Navigate(m_strStartPage);
    UpdateNavigationButtons();
    LayoutPanes();
    // Comes last because OnNotify takes mode 0 to mean that the view is still being made and lets
    // its blank page through.
    SetViewMode(1);
    return TRUE;
}

void CGameRulesBrowser::OnSize(UINT type, int cx, int cy) {
    // A size message can arrive before OnInitDialog has made the frames, and there is nothing to
    // move then.
    if (m_wndPageFrame.m_hWnd) {
        m_wndPageFrame.MoveWindow(25, 75, cx - 50, cy - 101);
        LayoutPanes();
    }
    CCustomDialog::OnSize(type, cx, cy);
}

void CGameRulesBrowser::LayoutPanes() {
    if (!m_wndPageFrame.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    m_wndHtml.MoveWindow(2, 4, w - 55, h - 107);
    // The list and the description share the width. In a client area 730 wide the list runs from
    // 25 to 355 and the description from 360 to 705, leaving 5 between them and 25 at the right.
    // Hidden panes are placed too, so they are right when shown.
    m_wndListFrame.MoveWindow(25, 75, w - 400, h - 100);
    m_wndListFrame.FitSubWindow();
    m_wndDescriptionFrame.MoveWindow(w - 370, 75, 345, h - 100);
    for (CGeneralSubWindow* page : {static_cast<CGeneralSubWindow*>(m_pUnitDescription.get()),
                                    static_cast<CGeneralSubWindow*>(m_pBuildingDescription.get()),
                                    static_cast<CGeneralSubWindow*>(m_pTechnologyDescription.get())}) {
        page->MoveWindow(2, 2, 342, h - 103);
        page->OnViewSizeChanged(345, h - 100);
        page->ScrollBy(0, 0);
    }
    m_wndTerrainFrame.MoveWindow(25, 75, w - 50, h - 100);
    m_wndTerrainFrame.FitSubWindow();
}

// Modes 2, 3 and 4 share the list and description frames and differ in the page inside: units,
// technologies or buildings. Any other mode would act on the building page, so SetViewMode calls
// this for those three only.
void CGameRulesBrowser::ShowDescription(int mode, bool show) {
    CWnd* page = mode == 2   ? static_cast<CWnd*>(m_pUnitDescription.get())
                 : mode == 3 ? static_cast<CWnd*>(m_pTechnologyDescription.get())
                             : static_cast<CWnd*>(m_pBuildingDescription.get());
    const int how = show ? SW_SHOW : SW_HIDE;
    m_wndListFrame.ShowWindow(how);
    m_wndDescriptionFrame.ShowWindow(how);
    page->ShowWindow(how);
}

void CGameRulesBrowser::SetViewMode(int mode) {
    if (mode == m_nViewMode || mode < 1 || mode > 5) return;
    auto show = [this](int which, bool visible) {
        if (which == 1) m_wndPageFrame.ShowWindow(visible ? SW_SHOW : SW_HIDE);
        else if (which == 5) m_wndTerrainFrame.ShowWindow(visible ? SW_SHOW : SW_HIDE);
        else if (which >= 2 && which <= 4) ShowDescription(which, visible);
    };
    // The old mode is hidden before the new one is shown. From units (2) to buildings (4) both use
    // the same two frames, and the reverse order would hide what had just been shown.
    show(m_nViewMode, false);
    show(mode, true);
    m_nViewMode = mode;
    // The row under the mouse belonged to the panes shown before, so it is forgotten when a list
    // or the terrain summary takes over.
    if (mode != 1) m_pHoveredRow = nullptr;
}

void CGameRulesBrowser::UpdateNavigationButtons() {
    // The pictures are cleared first, since AddImage adds to those already there.
    m_btnBack.ClearImages();
    m_btnBack.AddImage(m_wndHtml.m_bCanGoBack ? &m_bmpBack2 : &m_bmpBack1, 0, 0, kMagenta, FALSE);
    m_btnForward.ClearImages();
    m_btnForward.AddImage(m_wndHtml.m_bCanGoForward ? &m_bmpForward2 : &m_bmpForward1, 0, 0, kMagenta, FALSE);
    m_btnBack.Invalidate(FALSE);
    m_btnForward.Invalidate(FALSE);
}

// A title such as "Tanks|My Rules" is split at the bar into the page's name and the rules set's
// name, and the halves are decoded after the split.
void CGameRulesBrowser::SetPageTitle(const CString& title) {
    const int bar = title.Find(L'|');
    const CString left = DecodeTitle(bar < 0 ? title : title.Left(bar));
    const CString right = DecodeTitle(bar < 0 ? CString() : title.Mid(bar + 1));
    if (!right.IsEmpty()) {
        // The two labels always fill 205 to 705. A right half 60 wide gives a title 410 wide
        // ending at 615, and a rules label from 615 that is 90 wide. Without a right half the
        // title takes all 500.
        const int d = GetTextWidth(right, nullptr);
        m_lblTitle.SetWindowPos(nullptr, 0, 0, 470 - d, 22, SWP_NOMOVE | SWP_NOZORDER);
        m_lblRules.SetWindowPos(nullptr, 675 - d, 38, d + 30, 22, SWP_NOZORDER);
        m_lblRules.ShowWindow(SW_SHOW);
    } else {
        m_lblTitle.SetWindowPos(nullptr, 0, 0, 500, 22, SWP_NOMOVE | SWP_NOZORDER);
        m_lblRules.ShowWindow(SW_HIDE);
    }
    m_lblTitle.SetWindowText(left);
    m_lblRules.SetWindowText(right);
    m_lblTitle.Invalidate(FALSE);
    m_lblRules.Invalidate(FALSE);
}

CString CGameRulesBrowser::MakeCachePageName() {
    // Counting up first gives each page its own file, so an earlier page the user may go back to
    // is not overwritten. Dialog 2 with the counter at 5 writes "Manual2-5.html". The cache folder
    // must end in a separator, as none is added.
    ++m_nPageCounter;
    return FormatString(L"%sManual%d-%d.html", GetCacheFolder().GetString(), m_nDialogNumber, m_nPageCounter);
}

// ---- Addresses --------------------------------------------------------------

CString CGameRulesBrowser::LocalFileOf(const CString& address) {
    CString path = address;
    if (path.Left(7).CompareNoCase(L"file://") == 0) path = path.Mid(7);
    else if (HasAddressScheme(path)) return CString();
    // The query and the anchor are not part of the file's name, so "Data/a.html#top" is looked up
    // as "Data/a.html".
    const int cut = path.FindOneOf(L"?#");
    if (cut >= 0) path = path.Left(cut);
    if (path.IsEmpty()) return CString();
    // A relative address is meant from the program's folder, not from the process's current one.
    if (path[0] != L'/' && path[0] != L'\\') path = qel::JoinPath(qel::GetProgramFolder(), path);
    return FromPath(Canonical(path));
}

bool CGameRulesBrowser::IsInsideOwnFolders(const CString& canonicalPath) {
    // The path must be resolved already: IsInside would compare a remaining ".." as an ordinary
    // name.
    const std::filesystem::path path = qel::NativePath(canonicalPath);
    return IsInside(path, qel::GetProgramFolder()) || IsInside(path, qel::GetDataFolder()) ||
           IsInside(path, qel::GetUserDataFolder()) || IsInside(path, GetCacheFolder());
}

// True means the address has been dealt with here, even if nothing was done, and the view must not
// load it. False is returned in one case, an existing file inside the program's or the user's
// folders.
bool CGameRulesBrowser::HandleAddress(const CString& address) {
    CString base = address, query;
    if (const int q = address.Find(L'?'); q >= 0) {
        base = address.Left(q);
        query = address.Mid(q + 1);
    }
    // 1. The unit set the address names, else the game's (at the menu, the
    // chosen or default one).
    CUnitset* unitset = GetShownUnitset();
    const CString name = UnitsetNameOfQuery(query);
    if (!name.IsEmpty()) {
        // The named set replaces the remembered one even when it cannot be selected, which leaves
        // null; the generated pages then come without their lists.
        unitset = g_pCommonState ? g_pCommonState->SelectUnitset(name, CString(), true) : nullptr;
        m_pBrowserUnitset = unitset;
    }
    if (base == L"gen:TechnologyTree") {
        m_pBrowserUnitset = unitset;
        // Posted and not run at once, so the tree's dialog opens after the navigation notice has
        // returned. The message carries no rules set, which is why it is stored first.
        PostMessage(WM_COMMAND, kTechnologyTree, 0);
        return true;
    }
    // Local files: only those inside the program's and the user's folders,
    // once "..", "." and separators are resolved.
    const CString file = LocalFileOf(address);
    if (!file.IsEmpty()) {
        if (!IsInsideOwnFolders(file)) return true;
        if (qel::FileExists(file)) return false;
        ShowMissingPage(file);
        return true;
    }
    // Until the view has its window, only links to the site are followed; the addresses below need
    // the view.
    if (!m_wndHtml.m_hWnd) {
        CString link;
        if (IsProductSiteAddress(address, link)) qel::OpenWebLink(link);
        return true;
    }
    if (CBCString::StartsWith(address, L"app:LinkToUnitset") && address.Find(L"FileId=") >= 0) {
        const CString id = address.Mid(address.Find(L"FileId=") + 7);
        if (!id.IsEmpty()) {
            // Built anew for each click, so a rules set installed while the manual is open is
            // found.
            CFileCatalog catalog;
            catalog.m_bIncludeUnitsets = true;
            catalog.Build();
            // The shipped rules set's name carries no version: it is found by its file name.
            bool local = catalog.FindByFileName(id) != nullptr;
            // The second search goes by file name and ignores case.
            for (const auto& h : catalog.GetHeaders()) local = local || h->m_strFileName.CompareNoCase(id) == 0;
            if (local)
                OpenAddress(FormatString(L"gen:UnitsetSummary?unitset=%s", id.GetString()));
            else
                qel::OpenWebLink(GetStartPageURL(id));  // the server's pages open in the user's browser
            return true;
        }
    }
    if (CBCString::StartsWith(address, L"app:DownloadFile?") || CBCString::StartsWith(address, L"app:AddFileIdComment?"))
        return true;
    if (CBCString::StartsWith(address, L"page:")) {
        // "page:Contents.html" names a file under Data\GameManual, or its translated counterpart.
        // The name may contain "..", so the finished path is resolved and checked like any other
        // file.
        const CString page = address.Mid(5);
        const CString manual = L"\\Data\\GameManual\\" + page;
        const CString localized = GetLocalizedFilePath(manual);
        const CString target = FromPath(std::filesystem::path(qel::NativePath(qel::GetProgramFolder() + localized)));
        const CString pageFile = LocalFileOf(target);
        if (pageFile.IsEmpty() || !IsInsideOwnFolders(pageFile)) return true;
        if (!qel::FileExists(pageFile)) ShowMissingPage(page);
        else m_wndHtml.Navigate(target);
        return true;
    }
    if (base == L"gen:UnitsetSummary" || base == L"gen:UnitsetTerrainSummary" || base == L"gen:TechnologyList" ||
        base == L"gen:UnitList" || base == L"gen:BuildingList") {
        OpenGeneratedPage(base, unitset);
        return true;
    }
    if (address == L"about:Blank") return true;
    CString link;
    // What is left is opened in the user's browser if it belongs to the site and is otherwise
    // dropped.
    if (IsProductSiteAddress(address, link)) qel::OpenWebLink(link);
    return true;
}

// Builds the page's text and fills the matching list at the same time, but does not show the list:
// the mode travels with the page and takes effect when it has loaded.
void CGameRulesBrowser::OpenGeneratedPage(const CString& base, CUnitset* unitset) {
    CString text;
    int mode = 1;
    if (base == L"gen:UnitsetSummary") {
        text = BuildRulesetSummaryPage(unitset);
    } else if (base == L"gen:UnitList") {
        text = BuildUnitListPage(unitset);
        FillUnitList(unitset);
        mode = 2;
    } else if (base == L"gen:TechnologyList") {
        text = BuildTechnologyListPage(unitset);
        FillTechnologyList(unitset);
        mode = 3;
    } else if (base == L"gen:BuildingList") {
        text = BuildBuildingListPage(unitset);
        FillBuildingList(unitset);
        // The caller passes five page names, so what remains here is the terrain summary.
        mode = 4;
    } else {
        text = BuildTerrainSummaryPage(unitset);
        FillTerrainSummary(unitset);
        mode = 5;
    }
    // Without a rules set the list would be empty, so the page itself is shown in its place.
    if (!unitset) mode = 1;
    // Run on the finished text, so placeholders that came in from the rules set's own descriptions
    // are filled in as well.
    ExpandManualPlaceholders(unitset, text);
    ShowCachePage(text, mode);
}

// The name comes from a link, so it is escaped before it is put into the page.
void CGameRulesBrowser::ShowMissingPage(const CString& file) {
    const CString heading = Text(9101, L"Page not found");
    const CString text = L"<html><title>" + heading + L"</title><body><h3>" + heading + L"</h3><p>" +
                         EscapeHtml(file) + L"</p></body></html>";
    ShowCachePage(text, 1);
}

void CGameRulesBrowser::ShowCachePage(const CString& text, int mode) {
    const CString name = FromPath(std::filesystem::path(qel::NativePath(MakeCachePageName())));
    if (!WriteUnicodeTextFile(name, text)) return;  // the write reported itself
    // Recorded before the navigation starts, so OnDocumentComplete finds it. The key is the
    // resolved path, the same form LocalFileOf gives for the address the view reports.
    m_PageModes[FromPath(Canonical(name)).Str()] = mode;
    m_wndHtml.Navigate(name);
}

// ---- Notifications and commands ---------------------------------------------

BOOL CGameRulesBrowser::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* nm = reinterpret_cast<HTMLCTRLNOTIFY*>(lParam);
    if (nm && nm->hdr.idFrom == kHtmlView) {
        if (nm->hdr.code == HTMLN_BEFORENAVIGATE) {
            // The view's own blank page while it is made is let through.
            if (m_nViewMode == 0 && nm->strAddress == L"About:Blank") return TRUE;
            // Cancelling stops only this navigation. A page that HandleAddress opened in its place
            // is a navigation of its own.
            if (OpenAddress(nm->strAddress)) nm->bCancel = 1;
            return TRUE;
        }
        if (nm->hdr.code == HTMLN_DOCUMENTCOMPLETE) {
            OnDocumentComplete(nm->strAddress);
            return TRUE;
        }
    }
    return CCustomDialog::OnNotify(wParam, lParam, result);
}

// The panes follow the page that has actually loaded, so Back and Forward switch them as well as
// links do.
void CGameRulesBrowser::OnDocumentComplete(const CString& address) {
    int mode = 1;
    const CString file = LocalFileOf(address);
    // An address that is no file gives an empty name, is not in the map, and falls through to the
    // search for markers.
    auto known = m_PageModes.find(file.Str());
    if (known != m_PageModes.end()) {
        mode = known->second;
    } else {
        // A marker page this dialog did not write (an older cache page).
        CString body = m_wndHtml.GetBodyHtml();
        // Lowered because the view may report the tag names in another case than the page was
        // written in.
        body.MakeLower();
        if (body.Find(L"<showunitlist>") >= 0) mode = 2;
        else if (body.Find(L"<showtechlist>") >= 0) mode = 3;
        else if (body.Find(L"<showterrainunitsummarylist>") >= 0) mode = 5;
        else if (body.Find(L"<showbuildinglist>") >= 0) mode = 4;
    }
    SetViewMode(mode);
    UpdateNavigationButtons();
}

CUnitset* CGameRulesBrowser::GetShownUnitset() {
    if (!g_pCommonState) return nullptr;
    // A game's own rules set always wins. Without one, the set last chosen in the manual is used,
    // and the default is selected once and then remembered.
    if (CUnitset* game = g_pCommonState->GetUnitset()) return game;
    if (!m_pBrowserUnitset) m_pBrowserUnitset = g_pCommonState->SelectUnitset(GetDefaultUnitsetName(), CString(), false);
    return m_pBrowserUnitset;
}

BOOL CGameRulesBrowser::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kBack: m_wndHtml.GoBack(); return TRUE;
        case kForward: m_wndHtml.GoForward(); return TRUE;
        // Given to the view as an address, so the button takes the same path as a link on a page.
        case kContents: m_wndHtml.Navigate(L"page:Contents.html"); return TRUE;
        case kCurrentRules:
            if (CUnitset* shown = GetShownUnitset())
                m_wndHtml.Navigate(L"gen:UnitsetSummary?unitset=" + shown->GetFileName());
            return TRUE;
        case kTechnologyTree:
            // Prefers the set HandleAddress stored just before it posted this command, so the tree
            // matches the page whose link was followed.
            RunTechnologyTreeDialog(m_pBrowserUnitset ? m_pBrowserUnitset : GetShownUnitset(), this);
            return TRUE;
        default: break;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// Handling this message frees the retired windows on a separate pass of the message loop, when a
// posted one arrives, and not inside the handler of a window that is being replaced.
LRESULT CGameRulesBrowser::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_FREE_RETIRED_WINDOWS) {
        m_Retired.Free();
        return 0;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}
