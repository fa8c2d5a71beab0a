/*
 * Sends the names of the local documents to the web server and turns its reply into one clickable
 * row for each document with a newer version. A check runs on a worker thread; the relay reports
 * its end as a command, and OnReply hands the response to ShowReply. Row commands count up from
 * 10000 in the order of m_results, so list and rows must be rebuilt together. Updating a row
 * instead runs its listing request inside the command handler, downloads the document and rebuilds
 * the page from the names left.
 */
#include "ui/content/UpdatesWindowUpdates.h"

#include <cstdio>

#include "core/BCXMLDocument.h"
#include "core/DocumentFileName.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForFile.h"
#include "core/HeaderListing.h"
#include "core/LanguageTable.h"
#include "core/StringData.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/MessageDialogs.h"
#include "ui/content/ContentDownload.h"
#include "ui/content/ContentRequests.h"
#include "ui/content/UpdatesWindowNews.h"

// m_request refers to the object m_pRequestOwner holds, so the owner must stay declared ahead of
// it in the class: members are initialised in declaration order.
CUpdatesWindow_Updates::CUpdatesWindow_Updates()
    : m_pRelay(CContentReplyRelay::Create(this)), m_pRequestOwner(std::make_unique<CBCCurl>()), m_request(*m_pRequestOwner) {}

CUpdatesWindow_Updates::~CUpdatesWindow_Updates() {
    m_controls.Clear();
    // The worker's last call goes to the relay, never to this tab; the
    // transfer is stopped and waited for before the request is freed.
    m_request.RequestAbort();
    while (m_request.IsBusy()) qel::SleepMs(10);
    // Comes after the wait, since until then the worker may still call the relay. Once the owner
    // is reset below, m_request must not be touched.
    m_pRelay->Release();
    m_pRequestOwner.reset();
    if (m_hWnd) DestroyWindow();
}

void CUpdatesWindow_Updates::Init() {
    m_controls.Clear();
    m_results.clear();
    CBCStatic2* text = m_controls.AddLabel(this, CString(), CRect(25, 20, 500, 46), ContentTextFont());
    text->AddText(GetLanguageText(2003, L"The updates system checks for updates to maps, scenarios, and rules you have "
                                        L"on your system."),
                  1, 5);
    CBCButton* check = m_controls.AddButton(this, GetLanguageText(51, L"Check for Updates"), CRect(25, 50, 146, 76),
                                            kUpdatesCheckCommand, ContentTextFont());
    check->AddImage(ContentPicture(L"Data\\Skins\\Default\\Button-White-120.png", RGB(255, 255, 255)), 0, 0,
                    RGB(255, 255, 255), FALSE);
    check->m_nAlignment = 6;
    SetContentSize(100, 60);
}

void CUpdatesWindow_Updates::CheckForUpdates() {
    if (m_request.IsBusy()) return;
    m_strState = L"GatheringData";
    EnsureLocalFiles();
    m_request.ClearRequestFields();
    m_request.ClearResponse();
    m_request.m_pObserver = m_pRelay;
    m_request.m_iTimeout = 10;
    m_request.SetURL(GetContentPageURL("GetData_LatestSMUVersion.php"));
    m_request.AddFormFieldW("a", GetContentAppType());
    m_request.AddFormFieldW("k", GetContentAppKey());
    std::vector<CString> keys;
    CollectHeaderKeys(GetLocalFiles(), keys, false);
    int count = 0;
    for (const CString& key : keys) {
        CString author;
        SplitDocumentFileName(key, nullptr, &author);
        // A key without an author takes no number, so the fields run Thread1, Thread2 and on
        // without a gap and NumberOfFiles equals the last number.
        if (author.IsEmpty()) continue;
        ++count;
        m_request.AddFormFieldW("Thread" + std::to_string(count), key);
    }
    m_request.AddFormField("NumberOfFiles", std::to_string(count));
    // The relay hears of the start first, because the worker can finish before StartAsync returns.
    m_pRelay->Starting();
    if (m_request.m_strURL.empty() || !m_request.StartAsync()) {
        m_pRelay->StartFailed();
        // No worker will report in this case, so the tab posts the reply command to itself and
        // OnReply still ends the check.
        if (m_hWnd) PostMessage(WM_COMMAND, kContentReplyCommand);
    }
}

std::vector<CString> CUpdatesWindow_Updates::FindNewerDocuments(const std::string& reply) {
    std::vector<CString> names;
    CBCXMLDocument doc;
    doc.Parse(reply);
    for (const auto& item : doc.GetRoot().GetChildren()) {
        // OnCommand takes row commands from 10000 to 10999, so a name beyond the first 1000 would
        // have no command of its own.
        if (item->GetTag() != "x" || names.size() >= 1000) continue;
        const CString name(qel::AnsiToWide(item->GetValue()));
        CString title, author, version, kind;
        SplitDocumentFileName(name, &title, &author, &version, &kind);
        if (title.IsEmpty() || version.IsEmpty()) continue;
        // The version is left out because the lookup is by thread: title Hills, author Ann,
        // version 3 and kind map give Hills.Ann.map, and the name is kept if the newest local
        // version sorts before 3.
        const CString thread = title + L"." + author + L"." + kind;
        const CString local = GetNewestVersionText(GetLocalFiles(), thread, false);
        if (IsTextLess(local, version)) names.push_back(name);
    }
    return names;
}

void CUpdatesWindow_Updates::ShowReply(const std::string& reply) {
    m_results = FindNewerDocuments(reply);
    m_controls.Clear();
    wchar_t count[128];
    std::swprintf(count, 128, GetLanguageText(2004, L"Number of files to update: %d").GetString(),
                  static_cast<int>(m_results.size()));
    m_controls.AddLabel(this, CString(), CRect(25, 85, 500, 111), ContentTextFont())->AddText(count, 1, 5);
    int y = 110;
    // Must match the base OnCommand subtracts: the third row has command 10002 and stands for
    // m_results[2].
    UINT id = 10000;
    for (const CString& name : m_results) {
        CString title, author, version, kind;
        SplitDocumentFileName(name, &title, &author, &version, &kind);
        // A kind that is neither map nor scen is shown as rules. Title, author and version are
        // passed in that order, so a translated format must keep three %ls.
        const wchar_t* format = L"Rules: %ls (%ls): Version %ls is available";
        int textId = 2007;
        if (kind == L"map") format = L"Map: %ls (%ls): Version %ls is available", textId = 2005;
        else if (kind == L"scen") format = L"Scenario: %ls (%ls): Version %ls is available", textId = 2006;
        wchar_t text[512];
        std::swprintf(text, 512, GetLanguageText(textId, format).GetString(), title.GetString(), author.GetString(),
                      version.GetString());
        CBCButton* row = m_controls.AddButton(this, CString(), CRect(25, y, 500, y + 26), id++, ContentTextFont());
        row->AddText(text, 82, 5);
        row->AddImage(ContentPicture(L"Data\\Images\\Update.bmp"), 2, 2, kMagenta, FALSE);
        row->AddText(GetLanguageText(1985, L"Update"), 26, 5);
        row->m_nUserData1 = 1;
        row->m_strName = name;
        // Rows are 26 high but 25 apart, so neighbours overlap by one pixel. After three rows y is
        // 185 and the content height 195.
        y += 25;
    }
    // A long list scrolls.
    SetContentSize(100, std::max(60, y + 10));
    Invalidate();
}

void CUpdatesWindow_Updates::OnReply() {
    // Drops a command that comes before the first check or while a transfer still runs. Below, a
    // request that did not succeed counts as an empty reply.
    if (m_strState != L"GatheringData" || m_request.IsBusy()) return;
    ShowReply(m_request.HasSucceeded() ? m_request.GetResponseString() : std::string());
}

bool CUpdatesWindow_Updates::UpdateRow(size_t index, CString& error) {
    // The error text stays untouched here, so OnCommand shows no message for a row that is gone.
    if (index >= m_results.size()) return false;
    CString title, author, version, kind;
    SplitDocumentFileName(m_results[index], &title, &author, &version, &kind);
    // The listing of that file thread tells the file's id and size.
    CBCCurl search;
    search.SetURL(GetContentPageURL("GetData_SMUItems2.php"));
    search.AddFormFieldW("FileThread", title + L"." + author + L"." + kind);
    search.AddFormField("Maps", "1");
    search.AddFormField("Scen", "1");
    search.AddFormField("Rules", "1");
    search.AddFormFieldW("a", GetContentAppType());
    search.AddFormFieldW("k", GetContentAppKey());
    search.AddFormField("Search", "RecentlyUploaded");
    search.AddFormField("Start", "1");
    search.AddFormField("Count", "10");
    search.AddFormField("SortBy", "RecentlyUploaded");
    search.m_iTimeout = 10;
    RunContentRequest(search);
    CStringData reply;
    reply.SetSeparator("<");
    if (search.HasSucceeded()) reply.Parse(search.GetResponseString());
    for (const auto& node : reply.GetRoot().GetChildren()) {
        if (node->GetName() != "SMUItem") continue;
        auto header = CreateHeaderFromListing(*node);
        // The search names only the thread, so the entry must also have the version the row
        // offered; others are passed over.
        if (header && header->GetVersion() == version && header->m_strTitle == title) {
            if (!DownloadListedDocument(*header, error)) return false;
            // Later names move down one place, while their buttons keep the old commands until the
            // caller rebuilds the rows.
            m_results.erase(m_results.begin() + static_cast<std::ptrdiff_t>(index));
            return true;
        }
    }
    error = GetLanguageText(1953, L"Internet Connection Not Found");
    return false;
}

BOOL CUpdatesWindow_Updates::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kUpdatesCheckCommand) {
        CheckForUpdates();
        return TRUE;
    }
    if (id == kContentReplyCommand) {
        OnReply();
        return TRUE;
    }
    if (id >= 10000 && id < 11000) {
        CString error;
        if (UpdateRow(id - 10000, error)) {
            const std::vector<CString> left = m_results;
            std::string rebuilt;
            // The names left are wrapped like a server reply, so ShowReply compares them with the
            // local copies again and numbers the rows afresh.
            for (const CString& name : left) rebuilt += "<x>" + qel::WideToAnsi(name) + "</x>";
            ShowReply(rebuilt);
        } else if (!error.IsEmpty()) {
            CWarningDialog box(0, GetLanguageText(53, L"Error"), error, false, this);
            box.DoModal();
        }
        return TRUE;
    }
    return CGeneralSubWindow2::OnCommand(wParam, lParam);
}
