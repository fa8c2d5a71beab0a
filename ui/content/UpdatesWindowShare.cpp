/*
 * Lists the signed-in user's own documents, local and on the server, and lets the user share,
 * unshare or upload them. FetchSharedFiles fills m_serverFiles, MergeLists copies the local
 * headers into m_localFiles and joins both in m_combined, and RebuildRows makes the visible rows
 * from that. m_combined, the rows and the details pane hold plain pointers into the two owning
 * lists, so they must be emptied or moved before an entry is freed. Without an account only a
 * notice and a login button exist.
 */
#include "ui/content/UpdatesWindowShare.h"

#include "core/BCXMLDocument.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForFile.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/HeaderListing.h"
#include "core/LanguageTable.h"
#include "core/RemoteSMUFilesCache.h"
#include "core/StringData.h"
#include "core/UploadedFiles.h"
#include "net/BCCurl.h"
#include "platform/TextCodec.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"
#include "ui/content/ContentRequests.h"
#include "ui/content/ContentSignInDialog.h"
#include "ui/content/UpdatesDialog3.h"
#include "ui/content/UploadDialog.h"

namespace {

constexpr uintptr_t kShareTimer = 10;
// Message on which WindowProc calls OnPopupChosen; wParam holds the id of the control the popup
// belongs to.
constexpr UINT kSharePopupChosen = 0x1F50;

// One way to sort: the key kept in m_strSortKey, and two captions with their language ids, one for
// the popup entry and one for the sort button.
struct CShareSortChoice {
    const wchar_t* key;
    int itemId;
    const wchar_t* item;
    int buttonId;
    const wchar_t* button;
};
// The order here is the order in the popup. Each key must also be known to RebuildRows, or
// choosing it leaves the list unsorted.
const CShareSortChoice kShareSortChoices[] = {
    {L"RecentlySaved", 1302, L"Recently Saved", 2000, L"Sort By: Recently Saved"},
    {L"RecentlyUploaded", 1315, L"Recently Uploaded", 1979, L"Sort By: Recently Uploaded"},
    {L"MostPopular", 1968, L"Most Popular", 1963, L"Sort By: Most Popular"},
    {L"Alphabetically", 2001, L"Alphabetically", 2002, L"Sort By: Alphabetically"},
};

// A copy of a header of its own kind.
std::unique_ptr<CHeaderInformationForFile> CopyShareHeader(const CHeaderInformationForFile& header) {
    // The kind text picks the class of the new header. A kind that yields no header gives null,
    // and callers skip that document.
    auto copy = MakeHeaderForListingType(header.GetKindText());
    if (copy) copy->CopyAll(header);
    return copy;
}

bool IsShareKindShown(const CHeaderInformationForFile& h, bool maps, bool scenarios, bool rules) {
    switch (h.GetKind()) {
        case kHeaderKindMap: return maps;
        case kHeaderKindScenario: return scenarios;
        case kHeaderKindUnitset: return rules;
        default: return false;
    }
}

}  // namespace

// Runs the upload dialog in check mode and reads the result after it closes. A file the dialog
// does not hold counts as not on the server.
bool RunShareDependencyCheck(CWnd* parent, const CString& fileName) {
    CUploadDialog dialog(parent);
    dialog.m_bCheckMode = true;
    dialog.AddFile(fileName);
    dialog.DoModal();
    const CUploadFile* file = dialog.FindFile(fileName);
    return file && file->ExistsOnServer();
}

// The result of the first name alone decides the return value, so the document itself must come
// first and the files it depends on after it.
bool RunShareUpload(CWnd* parent, const std::vector<CString>& fileNames) {
    if (fileNames.empty()) return false;
    CUploadDialog dialog(parent);
    dialog.m_bUploadMode = true;
    for (const CString& name : fileNames) dialog.AddFile(name);
    dialog.DoModal();
    const CUploadFile* file = dialog.FindFile(fileNames.front());
    return file && file->HasSucceeded();
}

CUpdatesWindow_Share::CUpdatesWindow_Share() = default;

// The details pane and the rows let go of their headers here, before the entry lists that own them
// are destroyed as members.
CUpdatesWindow_Share::~CUpdatesWindow_Share() {
    if (m_hWnd) KillTimer(kShareTimer);
    m_wndDetails.SetFileHeader(nullptr);
    m_rows.clear();
}

void CUpdatesWindow_Share::ShowToggle(CBCButton& toggle, bool on) {
    // Images add up on a button, so the old check mark must go before the new one is added.
    toggle.ClearImages();
    toggle.AddImage(ContentPicture(on ? L"Data\\Skins\\Default\\Check1.bmp" : L"Data\\Skins\\Default\\Check2.bmp"), 5,
                    5, kMagenta, FALSE);
    toggle.Invalidate();
}

// Builds one of two layouts, depending on whether an account name exists. SignIn calls it a second
// time, when the account is known and the full layout follows. m_pDialog has to be set before
// that, or the details pane gets no observer.
void CUpdatesWindow_Share::CreateControls() {
    m_strAccount = GetContentAccountName();
    CRect client;
    GetClientRect(&client);
    if (m_strAccount.IsEmpty()) {
        const CString notice = GetLanguageText(1998, L"Must be signed-in to share files");
        // The label is as wide as its text plus 10 and stands 20 left of the middle: with a client
        // width of 600 and w = 200 it runs from 180 to 380.
        const int w = GetTextWidth(notice, ContentTextFont()) + 10;
        m_lblNotice.CreateStatic(notice, WS_CHILD | WS_VISIBLE,
                                 CRect((client.Width() - w) / 2 - 20, 100, (client.Width() - w) / 2 - 20 + w, 125),
                                 this);
        m_lblNotice.m_crBackground = RGB(255, 255, 255);
        m_btnSignIn.Create(GetLanguageText(763, L"Login"), WS_CHILD | WS_VISIBLE,
                           CRect(client.Width() / 2 - 60, 135, client.Width() / 2 + 10, 163), this, kShareSignIn);
        m_btnSignIn.AddImage(ContentPicture(L"Data\\Skins\\Default\\ButtonBlank70.bmp"), 0, 0, kMagenta, FALSE);
        m_btnSignIn.m_nAlignment = 6;
        m_btnSignIn.m_crBackground = RGB(255, 255, 255);
        return;
    }
    auto make = [this](CBCButton& b, const CString& text, const CRect& r, UINT id) {
        b.Create(text, WS_CHILD | WS_VISIBLE, r, this, id);
        b.m_crBackground = RGB(255, 255, 255);
    };
    m_lblFiles.CreateStatic(GetLanguageText(1999, L"Files:"), WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 30), this);
    m_lblFiles.m_crBackground = RGB(255, 255, 255);
    make(m_btnMaps, GetLanguageText(1960, L"Maps"), CRect(45, 10, 98, 30), kShareToggleMaps);
    make(m_btnScenarios, GetLanguageText(1961, L"Scenarios"), CRect(98, 10, 170, 30), kShareToggleScenarios);
    make(m_btnRules, GetLanguageText(1962, L"Rules"), CRect(170, 10, 250, 30), kShareToggleRules);
    for (CBCButton* toggle : {&m_btnMaps, &m_btnScenarios, &m_btnRules}) toggle->m_nCaptionX = 22;
    ShowToggle(m_btnMaps, m_bMaps);
    ShowToggle(m_btnScenarios, m_bScenarios);
    ShowToggle(m_btnRules, m_bRules);
    make(m_btnSort, GetLanguageText(2000, L"Sort By: Recently Saved"), CRect(10, 32, 295, 52), kShareSort);
    for (CBCStatic2* line : {&m_lblLine, &m_lblDivider}) {
        // Size and place are only placeholders; Layout below sets them.
        line->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1, 1), this);
        line->m_crBackground = RGB(210, 210, 210);
    }
    m_wndList.Create(CRect(0, 56, 100, 100), this);
    m_wndList.SetContentSize(100, 100);
    m_wndDetails.Create(CRect(0, 0, 261, 200), this);
    if (m_pDialog) m_wndDetails.m_pObserver = m_pDialog;
    Layout();
    SetTimer(kShareTimer, 1000);
}

// Serves both layouts, as it moves only the windows that exist. Example for a client width of 800:
// the list is 537 wide, the divider stands at 537, the details pane runs from 539 to 800, and rows
// get 517, which is 20 less than the list.
void CUpdatesWindow_Share::Layout() {
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    if (m_lblNotice.m_hWnd) {
        CRect r;
        // The rectangle is read for its width and height only; its position is not used.
        m_lblNotice.GetWindowRect(&r);
        m_lblNotice.MoveWindow((w - r.Width()) / 2 - 20, 100, r.Width(), r.Height());
        if (m_btnSignIn.m_hWnd) m_btnSignIn.MoveWindow(w / 2 - 60, 135, 70, 28);
    }
    if (!m_wndList.m_hWnd) return;
    m_lblLine.MoveWindow(0, 55, std::max(10, w - 263), 1);
    m_lblDivider.MoveWindow(w - 263, 0, 1, h);
    m_wndList.MoveWindow(0, 56, std::max(10, w - 263), std::max(10, h - 56));
    m_wndDetails.MoveWindow(w - 261, 0, 261, h);
    m_nRowWidth = w - 283;
    m_uRelayoutDeadline = qel::gui::GetTickCount() + 1000;
    // Zero means that no new row layout is pending, so a tick count that wraps to exactly 0 is
    // moved to 1.
    if (m_uRelayoutDeadline == 0) m_uRelayoutDeadline = 1;
}

void CUpdatesWindow_Share::OnTimer(uintptr_t id) {
    if (id != kShareTimer) return CGeneralSubWindow2::OnTimer(id);
    if (m_uRelayoutDeadline == 0) return;
    if (static_cast<int32_t>(qel::gui::GetTickCount() - m_uRelayoutDeadline) >= 0) return;
    // Rows whose document went away in RefreshLocalCopies have no header and are left alone.
    for (auto& row : m_rows)
        if (row->m_pHeader) row->Layout(m_nRowWidth);
    m_uRelayoutDeadline = 0;
}

// Loads on first use only. The flag is set before the fetch, so a failed fetch is not repeated on
// the next activation; the local files are merged and shown in either case.
void CUpdatesWindow_Share::Activate() {
    if (m_strAccount.IsEmpty() || m_bLoaded) return;
    m_bLoaded = true;
    FetchSharedFiles();
    MergeLists();
    RebuildRows();
}

// Closing the dialog with OK is not enough: without an account name afterwards the tab stays as it
// is. CreateControls reads the account again and then builds the full layout, whose list Activate
// fills.
bool CUpdatesWindow_Share::SignIn() {
    CContentSignInDialog dialog(this);
    if (dialog.DoModal() != IDOK || GetContentAccountName().IsEmpty()) return false;
    // Hidden, not destroyed: the click that got here is still the button's.
    m_btnSignIn.ShowWindow(SW_HIDE);
    m_lblNotice.ShowWindow(SW_HIDE);
    CreateControls();
    Activate();
    return true;
}

void CUpdatesWindow_Share::FetchSharedFiles() {
    // The pointers in m_combined lead into m_serverFiles, which is cleared below, so this list is
    // emptied first.
    m_combined.RemoveAll();
    EnsureLocalFiles();
    // With m_combined empty this takes the rows off the list and clears the details pane, so
    // neither shows a server entry while those are freed.
    RebuildRows();
    m_serverFiles.clear();
    CBCCurl request;
    request.SetURL(GetContentPageURL("GetData_SMUItems.php"));
    request.AddFormFieldW("Author", m_strAccount);
    request.AddFormField("ReturnAllFiles", "1");
    request.m_iTimeout = 10;
    RunContentRequest(request);
    // On any failure from here on m_serverFiles stays empty, and the tab goes on with local files
    // alone.
    if (!request.HasSucceeded()) return;
    CStringData reply;
    reply.Parse(request.GetResponseString());
    const CStringDataItem& root = reply.GetRoot();
    const CStringDataItem* success = root.FindChild("Success");
    if (!success || success->GetValue() != "true") return;
    for (const auto& node : root.GetChildren()) {
        // Other nodes, such as "Success", are passed over, and at most 1000 entries are kept.
        if (node->GetName() != "SMUItem" || m_serverFiles.size() >= 1000) continue;
        auto entry = std::make_unique<CShareEntry>();
        entry->header = CreateHeaderFromListing(*node);
        if (!entry->header) continue;
        entry->header->m_bValid = true;
        if (const CStringDataItem* date = node->FindChild("OriginalUploadDate"))
            entry->marks.m_strUploadDate = CString(qel::AnsiToWide(date->GetValue()));
        entry->marks.m_bOnServer = true;
        // Holds for a document with no local copy. If there is one, CompareWithLocal works out the
        // state on the local entry instead.
        entry->marks.m_bServerCurrent = true;
        m_serverFiles.push_back(std::move(entry));
    }
}

// The thread is the file name without its version, so all versions of a document share it. The
// result stays valid only until m_localFiles is filled again.
CShareEntry* CUpdatesWindow_Share::FindLocalEntry(const CString& thread) const {
    for (const auto& e : m_localFiles)
        if (e->header->MakeFileNameWithoutVersion() == thread) return e.get();
    return nullptr;
}

// Joins a server entry with its local copy so that the document gets one row. Without a local copy
// the server entry itself goes into m_combined; otherwise the local entry, already in that list,
// takes over the server's data. m_localFiles must therefore be complete before the first call.
void CUpdatesWindow_Share::CompareWithLocal(CShareEntry& server) {
    CShareEntry* local = FindLocalEntry(server.header->MakeFileNameWithoutVersion());
    if (!local) {
        server.local = false;
        m_combined.AddTail(&server);
        return;
    }
    CContentMarks& m = local->marks;
    m.m_bOnServer = true;
    // Exactly one of the three flags is set below. Versions are compared as text: local "0412"
    // against server "0415" sets m_bServerNewer, and equal texts set m_bServerCurrent.
    m.m_bServerCurrent = m.m_bLocalNewer = m.m_bServerNewer = false;
    const CString localVersion = local->header->GetVersion(), serverVersion = server.header->GetVersion();
    if (IsTextLess(serverVersion, localVersion)) m.m_bLocalNewer = true;
    else if (IsTextLess(localVersion, serverVersion)) m.m_bServerNewer = true;
    else m.m_bServerCurrent = true;
    local->header->CopyListingFields(*server.header);
    m.m_strUploadDate = server.marks.m_strUploadDate;
}

// Local entries go in first, then each server entry is matched against them. The reverse order
// would give a document that exists in both places two rows.
void CUpdatesWindow_Share::MergeLists() {
    m_combined.RemoveAll();
    // The newest local version of each document, as copies of the tab's own:
    // the process-wide list may be rebuilt while the dialog is open.
    m_localFiles.clear();
    std::vector<CString> threads;
    CollectHeaderKeys(GetLocalFiles(), threads, false);
    CRemoteSMUFilesCache& cache = GetRemoteSMUFilesCache();
    for (const CString& thread : threads) {
        const CHeaderInformationForFile* header = FindNewestHeader(GetLocalFiles(), thread, false);
        if (!header) continue;
        auto entry = std::make_unique<CShareEntry>();
        entry->header = CopyShareHeader(*header);
        if (!entry->header) continue;
        entry->local = true;
        entry->header->m_bShared = IsSharedEntry(thread);
        entry->marks.m_iMyVote = cache.GetValue(m_strAccount, thread);
        // The pointer stays good after the move and when the vector grows, since the entry itself
        // does not change its address.
        m_combined.AddTail(entry.get());
        m_localFiles.push_back(std::move(entry));
    }
    for (auto& server : m_serverFiles) {
        server->marks.m_iMyVote = cache.GetValue(m_strAccount, server->header->MakeFileNameWithoutVersion());
        CompareWithLocal(*server);
    }
}

// Makes the rows anew from m_combined, sorted and filtered, without asking the server. It also
// closes the details pane, because the document shown there may no longer be in the list or may be
// about to be freed.
void CUpdatesWindow_Share::RebuildRows() {
    ++m_nRebuilds;
    m_wndDetails.SetFileHeader(nullptr);
    m_wndDetails.BuildPage();
    // Replaced rows lose their window now but are freed only at the next rebuild, so a caller
    // still working with a row object survives one rebuild.
    m_retiredRows.clear();
    for (auto& row : m_rows) {
        if (row->m_pButton && row->m_pButton->m_hWnd) row->m_pButton->DestroyWindow();
        m_retiredRows.push_back(std::move(row));
    }
    m_rows.clear();
    if (!m_wndList.m_hWnd) return;
    m_wndList.SetContentSize(100, 100);
    using Precedes = CListSort<CShareEntry*>::Precedes;
    // Each test says whether a may stand before b, and equal entries answer true. That is no
    // strict order, so these must not be handed to std::sort. Titles run upwards; versions, upload
    // dates and scores run downwards: version "5" comes before "3" as "5" is not less than "3".
    Precedes precedes;
    if (m_strSortKey == L"Alphabetically")
        precedes = [](CShareEntry* a, CShareEntry* b) { return !IsTextLess(b->header->GetTitle(), a->header->GetTitle()); };
    else if (m_strSortKey == L"RecentlySaved")
        precedes = [](CShareEntry* a, CShareEntry* b) { return !IsTextLess(a->header->GetVersion(), b->header->GetVersion()); };
    else if (m_strSortKey == L"RecentlyUploaded")
        precedes = [](CShareEntry* a, CShareEntry* b) { return !IsTextLess(a->marks.m_strUploadDate, b->marks.m_strUploadDate); };
    else if (m_strSortKey == L"MostPopular")
        precedes = [](CShareEntry* a, CShareEntry* b) { return a->header->m_fScore >= b->header->m_fScore; };
    // An unknown sort key leaves the order of the merge: local entries first, then those found
    // only on the server.
    if (precedes) m_combined.Sort(precedes);
    int y = 0;
    for (CShareEntry* entry : m_combined) {
        const CHeaderInformationForFile& h = *entry->header;
        // A document without an author counts as the user's own; one with another author's name is
        // left out.
        if (!h.m_strAuthor.IsEmpty() && h.m_strAuthor != m_strAccount) continue;
        if (!IsShareKindShown(h, m_bMaps, m_bScenarios, m_bRules)) continue;
        auto row = std::make_unique<CUpdatesWindow_FileItem>();
        row->m_pHeader = entry->header.get();
        row->m_pMarks = &entry->marks;
        row->m_bListing = true;
        row->m_bCompare = false;
        // The id carries the row's index, which OnRowCommand gets back by subtracting
        // kShareFirstRow. It is taken before push_back, so the first row has index 0.
        y += row->Create(y, m_nRowWidth, &m_wndList, kShareFirstRow + static_cast<UINT>(m_rows.size()));
        m_rows.push_back(std::move(row));
    }
    m_wndList.SetContentSize(100, y);
    m_wndList.Invalidate();
}

// Finds the owner by the header's address, not its name, as a local and a server entry can carry
// the same name. A row without a header gives null.
CShareEntry* CUpdatesWindow_Share::EntryOf(const CUpdatesWindow_FileItem& row) const {
    for (const auto& e : m_localFiles)
        if (e->header.get() == row.m_pHeader) return e.get();
    for (const auto& e : m_serverFiles)
        if (e->header.get() == row.m_pHeader) return e.get();
    return nullptr;
}

// Reads the local files again and moves existing rows to the new copies in place, without making
// new rows. Row indexes and row references therefore stay valid, which Share relies on while an
// upload is under way. The old copies live in oldLocal until nothing refers to them.
void CUpdatesWindow_Share::RefreshLocalCopies() {
    RebuildLocalFiles();
    std::vector<CUpdatesWindow_FileItem*> switched;
    // New copies of the local documents; rows move to them.
    std::vector<std::unique_ptr<CShareEntry>> oldLocal = std::move(m_localFiles);
    m_localFiles.clear();
    std::vector<CString> threads;
    CollectHeaderKeys(GetLocalFiles(), threads, false);
    for (const CString& thread : threads) {
        const CHeaderInformationForFile* header = FindNewestHeader(GetLocalFiles(), thread, false);
        if (!header) continue;
        auto entry = std::make_unique<CShareEntry>();
        entry->header = CopyShareHeader(*header);
        if (!entry->header) continue;
        entry->local = true;
        entry->header->m_bShared = IsSharedEntry(thread);
        // Vote, upload date and server state are carried over by thread. A document that is new
        // here starts with default marks.
        for (const auto& old : oldLocal)
            if (old->header->MakeFileNameWithoutVersion() == thread) entry->marks = old->marks;
        m_localFiles.push_back(std::move(entry));
    }
    for (auto& row : m_rows) {
        if (!row->m_pHeader) continue;
        const CString thread = row->m_pHeader->MakeFileNameWithoutVersion();
        CShareEntry* local = FindLocalEntry(thread);
        if (!local) continue;
        // A row that showed a local copy moves to the new one whatever its version. A row showing
        // server version "5" stays there if the local version is also "5", and moves if it is "6".
        bool wasLocal = false;
        for (const auto& old : oldLocal) wasLocal = wasLocal || old->header.get() == row->m_pHeader;
        // A server file's row moves only to a newer local copy.
        if (!wasLocal && !IsTextLess(row->m_pHeader->GetVersion(), local->header->GetVersion())) continue;
        row->m_pHeader = local->header.get();
        row->m_pMarks = &local->marks;
        switched.push_back(row.get());
    }
    // The combined list is made again from the new copies; the old ones go
    // once nothing points at them.
    m_combined.RemoveAll();
    for (auto& e : m_localFiles) m_combined.AddTail(e.get());
    // Works out the version flags again, since a new local copy may have another version than the
    // one its marks came from.
    for (auto& server : m_serverFiles) CompareWithLocal(*server);
    // The pane may point at a header in oldLocal, so it is emptied whichever document it shows.
    if (m_wndDetails.GetFileHeader()) {
        m_wndDetails.SetFileHeader(nullptr);
        m_wndDetails.BuildPage();
    }
    for (auto& row : m_rows) {
        // A row is kept only if its header is owned by one of the two current lists. This catches
        // rows of deleted local files, which found no new copy above.
        bool dangling = true;
        for (const auto& e : m_localFiles) dangling = dangling && e->header.get() != row->m_pHeader;
        for (const auto& e : m_serverFiles) dangling = dangling && e->header.get() != row->m_pHeader;
        if (dangling) {  // its document went: the row shows nothing more
            row->m_pButton->ShowWindow(SW_HIDE);
            row->m_pHeader = nullptr;
            row->m_pMarks = nullptr;
        }
    }
    oldLocal.clear();
    // Laid out last, as the marks they draw from were settled by CompareWithLocal after the rows
    // moved.
    for (CUpdatesWindow_FileItem* row : switched)
        if (row->m_pHeader) row->Layout(row->m_nWidth);
}

// The server decides: the shared list and the header's flag change only after it answers
// "Success", so a false result leaves the local state as it was. The caller supplies the thread,
// because Share and Unshare choose its author part differently.
bool CUpdatesWindow_Share::SendShare(CShareEntry& entry, const CString& thread, bool share) {
    CBCCurl request;
    request.SetURL(GetContentPageURL("SetShareThread2.php"));
    if (request.m_strURL.empty()) return false;
    request.AddFormFieldW("AppType", GetContentAppType());
    request.AddFormFieldW("AppKey", GetContentAppKey());
    request.AddFormFieldW("u", m_strAccount);
    request.AddFormFieldW("x", GetContentAccountPassword());
    request.AddFormFieldW("FileThread", thread);
    request.AddFormField("NewValue", share ? "1" : "0");
    request.m_iTimeout = 10;
    RunContentRequest(request);
    if (!request.HasSucceeded()) return false;
    CBCXMLDocument reply;
    reply.Parse(request.GetResponseString());
    if (reply.GetRoot().GetChildValue("Result") != "Success") return false;
    SetSharedEntry(thread, share);
    entry.header->m_bShared = share;
    return true;
}

// Makes sure the server has the document, then marks it as shared. A document already on the
// server is shared without an upload, even if the local version is newer.
bool CUpdatesWindow_Share::Share(size_t index) {
    if (index >= m_rows.size() || !m_rows[index]->m_pHeader) return false;
    CUpdatesWindow_FileItem& row = *m_rows[index];
    CShareEntry* entry = EntryOf(row);
    if (!entry) return false;
    if (!entry->marks.m_bLocalNewer && !entry->marks.m_bOnServer) {
        // Only a file the server now has can be shared.
        if (!UploadFile(index)) return false;
        // The upload refreshed the local copies: the row holds the new one.
        entry = EntryOf(row);
        // If the document went away during the refresh, the row's header is null and no entry is
        // found.
        if (!entry) return false;
        // Set by hand, because the server list is not fetched again here and the new copy took
        // over the marks from before the upload.
        entry->marks.m_bOnServer = true;
        entry->marks.m_bServerCurrent = true;
    }
    const CHeaderInformationForFile& h = *entry->header;
    // The thread is title, account and kind text joined by dots, so title "Hills" and account
    // "user1" give a name that begins with "Hills.user1.".
    if (!SendShare(*entry, h.GetTitle() + L"." + m_strAccount + L"." + h.GetKindText(), true)) return false;
    row.Layout(row.m_nWidth);
    return true;
}

bool CUpdatesWindow_Share::Unshare(size_t index) {
    if (index >= m_rows.size() || !m_rows[index]->m_pHeader) return false;
    CUpdatesWindow_FileItem& row = *m_rows[index];
    CShareEntry* entry = EntryOf(row);
    if (!entry) return false;
    const CHeaderInformationForFile& h = *entry->header;
    // The author recorded in the file comes first, then its first author, as the row may be shared
    // under either name.
    const CString author = h.m_strAuthor.IsEmpty() ? h.m_strFirstAuthor : h.m_strAuthor;
    if (!SendShare(*entry, h.GetTitle() + L"." + author + L"." + h.GetKindText(), false)) return false;
    row.Layout(row.m_nWidth);
    return true;
}

// Finds the local document that belongs to the row, adds the ruleset a scenario needs, and runs
// the upload. The row may show a server entry, so the match goes by title, kind and author and not
// by address. False means that nothing fitted, that the ruleset is missing, or that the upload
// failed.
bool CUpdatesWindow_Share::UploadFile(size_t index) {
    if (index >= m_rows.size() || !m_rows[index]->m_pHeader) return false;
    const CHeaderInformationForFile& rowHeader = *m_rows[index]->m_pHeader;
    const CString g = rowHeader.m_strAuthor.IsEmpty() ? rowHeader.m_strFirstAuthor : rowHeader.m_strAuthor;
    const CHeaderInformationForFile* match = nullptr;
    for (const auto& e : m_localFiles) {
        const CHeaderInformationForFile& h = *e->header;
        if (h.GetTitle() != rowHeader.GetTitle() || h.GetKindText() != rowHeader.GetKindText()) continue;
        // With a known author g, a file fits if its author is g, if it has no author but g as
        // first author, or if it names nobody and g is the signed-in account. With no known
        // author, only files that name nobody fit.
        bool fits;
        if (!g.IsEmpty())
            fits = h.m_strAuthor == g || (h.m_strAuthor.IsEmpty() && h.m_strFirstAuthor == g) ||
                   (h.m_strAuthor.IsEmpty() && h.m_strFirstAuthor.IsEmpty() && g == m_strAccount);
        else
            fits = h.m_strAuthor.IsEmpty() && h.m_strFirstAuthor.IsEmpty();
        if (!fits) continue;
        if (!match || g.IsEmpty() || IsTextLess(match->GetVersion(), h.GetVersion())) match = &h;
    }
    if (!match) return false;
    // The document goes first, since RunShareUpload judges success by the first name.
    std::vector<CString> names{match->MakeFileName()};
    if (match->GetKind() == kHeaderKindScenario) {
        const auto& scenario = static_cast<const CHeaderInformationForScenario&>(*match);
        const CHeaderInformationForFile* rules = FindUnitsetByFileUIDInList(GetLocalFiles(), scenario.m_strUnitsetId);
        // The ruleset is looked up by its id first and by file name only if that fails. An empty
        // file name is not compared, or it would match any ruleset without a name.
        if (!rules)
            for (const auto& h : GetLocalFiles())
                if (h->GetKind() == kHeaderKindUnitset && !scenario.m_strUnitsetFileName.IsEmpty() &&
                    h->GetFileName() == scenario.m_strUnitsetFileName)
                    rules = h.get();
        if (!rules) {
            CWarningDialog box(0, GetLanguageText(53, L"Error"),
                               GetLanguageText(135, L"Error: This scenario depends on a ruleset that doesn't exist on "
                                                    L"your local system."),
                               false, this);
            box.DoModal();
            return false;
        }
        // The ruleset is uploaded along with the scenario only if the server does not have it yet.
        if (!RunShareDependencyCheck(this, rules->MakeFileName())) names.push_back(rules->MakeFileName());
    }
    const bool ok = RunShareUpload(this, names);
    // match points into m_localFiles, which a refresh replaces, so it must not be used after this
    // call.
    if (ok && m_pDialog) m_pDialog->OnFileChanged(match->MakeFileNameWithoutVersion());
    return ok;
}

// Takes over the sort key and the matching button caption, then sorts the rows anew. Popups of
// other controls are ignored.
void CUpdatesWindow_Share::OnPopupChosen(UINT notifyId, const CString& key) {
    if (notifyId != kShareSort) return;
    for (const auto& c : kShareSortChoices) {
        if (key != c.key) continue;
        m_strSortKey = c.key;
        m_btnSort.SetWindowText(GetLanguageText(c.buttonId, c.button));
        m_btnSort.Invalidate();
    }
    RebuildRows();
}

// A row is a single button, so the click position decides what is meant. Share, unshare and upload
// are tried in that order, each with its own condition on author and state; a click outside the
// action areas opens the document in the details pane.
void CUpdatesWindow_Share::OnRowCommand(UINT id) {
    // An id below kShareFirstRow would wrap to a huge index, which the range test on the next line
    // turns away.
    const size_t index = id - kShareFirstRow;
    if (index >= m_rows.size() || !m_rows[index]->m_pHeader) return;
    CUpdatesWindow_FileItem& row = *m_rows[index];
    const CHeaderInformationForFile& h = *row.m_pHeader;
    const CPoint p = row.m_pButton->m_ptLastClick;
    // Strictly inside: a click on an area's border belongs to no action.
    auto inside = [&](int action) {
        const CRect& a = row.m_aActionAreas[action];
        return !a.IsRectEmpty() && a.left < p.x && p.x < a.right && a.top < p.y && p.y < a.bottom;
    };
    const bool ownAuthor = h.m_strAuthor.IsEmpty() || h.m_strAuthor == m_strAccount;
    if (inside(CUpdatesWindow_FileItem::kShare) && ownAuthor && !h.m_bShared) {
        Share(index);
        return;
    }
    // Unsharing is also open to the first author of a document that now carries another author's
    // name.
    if (inside(CUpdatesWindow_FileItem::kShared) && h.m_bShared &&
        (ownAuthor || h.m_strFirstAuthor == m_strAccount)) {
        Unshare(index);
        return;
    }
    if (inside(CUpdatesWindow_FileItem::kReUpload) && ownAuthor) {
        UploadFile(index);
        return;
    }
    // This also stops clicks inside an area whose condition failed above, so that they do not open
    // the details instead.
    for (int a = 0; a < CUpdatesWindow_FileItem::kActionCount; ++a)
        if (row.m_aActionAreas[a].PtInRect(p)) return;  // on an action's edge: nothing
    // The pane keeps pointers into the entry, which is why RebuildRows and RefreshLocalCopies
    // empty it.
    m_wndDetails.SetFileHeader(row.m_pHeader, row.m_pMarks);
    m_wndDetails.BuildPage();
}

BOOL CUpdatesWindow_Share::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        // The three toggles work alike: flip the flag, redraw the check mark, and filter
        // m_combined again without a new request.
        case kShareToggleMaps:
            m_bMaps = !m_bMaps;
            ShowToggle(m_btnMaps, m_bMaps);
            RebuildRows();
            return TRUE;
        case kShareToggleScenarios:
            m_bScenarios = !m_bScenarios;
            ShowToggle(m_btnScenarios, m_bScenarios);
            RebuildRows();
            return TRUE;
        case kShareToggleRules:
            m_bRules = !m_bRules;
            ShowToggle(m_btnRules, m_bRules);
            RebuildRows();
            return TRUE;
        case kShareSignIn:
            SignIn();
            return TRUE;
        case kShareSort: {
            auto* popup = new CGeneralPopup3(this);
            // Each entry carries its sort key as extra text, which OnPopupChosen receives once the
            // user has chosen.
            for (size_t i = 0; i < std::size(kShareSortChoices); ++i)
                popup->AddItem(CString(), GetLanguageText(kShareSortChoices[i].itemId, kShareSortChoices[i].item),
                               static_cast<int>(i), 0, kShareSortChoices[i].key);
            CRect r;
            m_btnSort.GetWindowRect(&r);
            popup->m_nWidth = 200;
            // The popup opens slightly inside the button, placed from its window rectangle. The
            // last argument is the id that OnPopupChosen checks for.
            popup->ShowAt(r.left + 30, r.top + 8, 400, this, static_cast<int>(kShareSort));
            return TRUE;
        }
        default: break;
    }
    // Covers row indexes 0 to 999.
    if (id >= kShareFirstRow && id < kShareFirstRow + 1000) {
        OnRowCommand(id);
        return TRUE;
    }
    return CGeneralSubWindow2::OnCommand(wParam, lParam);
}

// The message itself has only the control's id; the chosen key is read from the popup class's
// static member, so it must be handled before another popup changes that.
LRESULT CUpdatesWindow_Share::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSharePopupChosen) {
        OnPopupChosen(static_cast<UINT>(wParam), CGeneralPopup3::m_strChosenExtra);
        return 0;
    }
    return CGeneralSubWindow2::WindowProc(message, wParam, lParam);
}
