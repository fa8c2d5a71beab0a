/*
 * Loads a named news page from the web server and turns the reply into a stack of labels and
 * buttons. LoadPage starts the request on a worker, and its end comes back as a posted command, so
 * the page is built in OnPageReceived, ShowReply and BuildPage on the window's side. BuildPage
 * records the id, kind and target of each button in m_buttons, and OnChildCommand looks a click up
 * there, either loading another page or starting the update check. One request runs at a time, and
 * the relay must outlive it.
 */
#include "ui/content/UpdatesWindowNews.h"

#include "app/UpdaterCode.h"
#include "core/BCXMLDocument.h"
#include "core/LanguageTable.h"
#include "platform/Number.h"
#include "platform/TextCodec.h"
#include "platform/gui/WindowSystem.h"
#include "platform/Clock.h"
#include "ui/content/ContentRequests.h"
#include "ui/content/UpdatesWindowDownloads.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/ProgressDialog.h"

namespace {

CString FromReply(const std::string& text) { return CString(qel::AnsiToWide(text)); }

}  // namespace

// "[br]" is replaced after the loop, since the loop would drop the line feeds it makes. Blanks are
// compared with the last character kept, so "a", blank, tab, blank, "b" still gives a single blank
// between the letters.
CString CleanNewsSubText(const CString& text) {
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\t' || c == L'\n' || c == L'\r') continue;
        if (c == L' ' && !out.IsEmpty() && out[out.GetLength() - 1] == L' ') continue;
        out += c;
    }
    out.Replace(L"[br]", L"\n");
    return out;
}

// An unknown name falls back to the general news picture; an empty one gives nullptr, for which
// AddItem adds no picture at all.
const wchar_t* NewsImageFile(const CString& image) {
    if (image.IsEmpty()) return nullptr;
    if (image == L"Qel") return L"Data\\Images\\Qel.png";
    if (image == L"Map") return L"Data\\Images\\Map.bmp";
    if (image == L"Scenario") return L"Data\\Images\\Scenario.png";
    if (image == L"Rules") return L"Data\\Images\\Unitset3.png";
    return L"Data\\Images\\UI-News.png";
}

CUpdatesWindow_News::CUpdatesWindow_News() : m_pRelay(CContentReplyRelay::Create(this)) {}

// The order matters: m_request reports to m_pRelay, so the relay may be released only after the
// worker has stopped. The wait blocks the calling thread until then.
CUpdatesWindow_News::~CUpdatesWindow_News() {
    m_controls.Clear();
    m_request.RequestAbort();
    while (m_request.IsBusy()) qel::SleepMs(10);
    m_pRelay->Release();
    if (m_hWnd) DestroyWindow();
}

void CUpdatesWindow_News::LoadPage(const CString& page) {
    if (m_request.IsBusy()) return;
    m_strPage = page;
    // The request object is reused for each page, so fields and response of the previous page must
    // go before new ones are added.
    m_request.ClearRequestFields();
    m_request.ClearResponse();
    m_request.m_pObserver = m_pRelay;
    m_request.SetURL(GetContentPageURL("GetData_News.php"));
    m_request.AddFormFieldW("app", GetContentAppType());
    m_request.AddFormFieldW("version", GetContentVersionText());
    m_request.AddFormFieldW("version_str", GetContentVersionDigits());
    m_request.AddFormFieldW("k", GetContentAppKey());
    m_request.AddFormFieldW("Page", page);
    // A stalled server must not hold the tab, nor its closing.
    m_request.m_iTimeout = 10;
    m_pRelay->Starting();
    if (m_request.m_strURL.empty() || !m_request.StartAsync()) {
        m_pRelay->StartFailed();
        // A start that fails takes the same road as a reply: the posted command leads to
        // OnPageReceived after LoadPage has returned, so callers handle a single outcome.
        if (m_hWnd) PostMessage(WM_COMMAND, kContentReplyCommand);
    }
}

// The marker tells a page of the news script from any other text a server may send. Without it the
// owner hears of a failed connection, and both m_strReply and the controls stay as they were.
bool CUpdatesWindow_News::ShowReply(const std::string& reply) {
    if (reply.empty() || reply.find("<QelServerPageFound>1</QelServerPageFound>") == std::string::npos) {
        if (m_pOwner) m_pOwner->OnConnectionFailed();
        return false;
    }
    m_strReply = reply;
    BuildPage(reply);
    if (m_pOwner) m_pOwner->OnConnectionOk();
    return true;
}

void CUpdatesWindow_News::OnPageReceived() {
    if (m_request.IsBusy()) return;
    // A failed request is passed on as empty text, which ShowReply treats as a failed connection.
    ShowReply(m_request.HasSucceeded() ? m_request.GetResponseString() : std::string());
}

void CUpdatesWindow_News::BuildPage(const std::string& reply) {
    m_controls.Clear();
    m_buttons.clear();
    m_nNextId = 10000;
    int y = 20;
    CBCXMLDocument doc;
    doc.Parse(reply);
    for (const auto& item : doc.GetRoot().GetChildren()) {
        // An item uses at most two ids, so the last id given out is 10901, inside the 10000 to
        // 10999 that OnCommand passes on as page buttons.
        if (m_nNextId > 10900) break;
        if (item->GetTag() == "AddBackButton") {
            CBCButton* back = m_controls.AddButton(this, CString(), CRect(25, y, 101, y + 26), m_nNextId,
                                                   ContentTextFont());
            back->AddText(GetLanguageText(1991, L"Back"), 35, 6);
            back->AddImage(ContentPicture(L"Data\\Images\\BackButton.bmp"), 0, 0, kMagenta, FALSE);
            m_buttons.push_back({m_nNextId++, 2, FromReply(item->GetValue())});
            y += 40;
        } else if (item->GetTag() == "Item") {
            std::vector<CNewsItemSubItem> subItems;
            for (const auto& child : item->GetChildren()) {
                if (child->GetTag() != "SubItem") continue;
                CNewsItemSubItem sub;
                // The indent comes from the server; the limit of 400 still leaves 520 - 400 = 120
                // for wrapping the text in AddItem.
                sub.m_nIndent = std::clamp(static_cast<int>(qel::Atol(child->GetChildValue("i"))), 0, 400);
                sub.m_strText = FromReply(child->GetChildValue("t"));
                subItems.push_back(sub);
            }
            y += AddItem(y, FromReply(item->GetChildValue("Image")), FromReply(item->GetChildValue("Title")),
                         FromReply(item->GetChildValue("Date")), FromReply(item->GetChildValue("SubText")), subItems,
                         FromReply(item->GetChildValue("Download")), FromReply(item->GetChildValue("Details")));
        }
    }
    SetContentSize(100, y + 10);
    Invalidate();
}

// Measures first, then places, as the box needs its full height when it is created. Returns the
// height used, buttons and gap included. Example: a sub text 30 high without sub-items gives h =
// 72 and a box of 75; with a button the result is 75 + 25 + 5 = 105.
int CUpdatesWindow_News::AddItem(int y, const CString& image, const CString& title, const CString& date,
                                 const CString& subTextRaw, std::vector<CNewsItemSubItem>& subItems,
                                 const CString& download, const CString& details) {
    const CString subText = CleanNewsSubText(subTextRaw);
    const CString wrapped = subText.IsEmpty() ? CString() : WordWrapText(subText, 550, ContentTextFont());
    const int subTextHeight = wrapped.IsEmpty() ? 0 : GetTextSize(wrapped, 550, ContentTextFont()).cy;
    int h = subTextHeight + 42;
    for (CNewsItemSubItem& sub : subItems) {
        CString text = WordWrapText(sub.m_strText, std::max(20, 520 - sub.m_nIndent), ContentTextFont());
        // Wrapped lines hang four blanks in from the first one. The height is measured after this,
        // and the text box is 40 wider than the wrap width, which leaves room for the blanks.
        text.Replace(L"\n", L"\n    ");
        sub.m_strText = text;
        sub.m_nHeight = GetTextSize(text, 600, ContentTextFont()).cy;
        h += sub.m_nHeight + 2;
    }
    if (!subItems.empty()) h += 3;
    const bool grows = !subText.IsEmpty() || !subItems.empty();
    const bool buttons = !download.IsEmpty() || !details.IsEmpty();
    const int boxHeight = h + (grows ? 3 : 0);

    CBCStatic2* box = m_controls.AddLabel(this, CString(), CRect(20, y, 645, y + boxHeight), ContentTextFont());
    if (const wchar_t* file = NewsImageFile(image)) {
        CMaskedBitmap* picture = ContentPicture(file, RGB(255, 255, 255));
        // Centres the picture on height 23 of the box: one 32 high starts at 7.
        box->AddImage(picture, 5, 23 - picture->GetHeight() / 2, RGB(255, 255, 255), FALSE);
    }
    CTextDesc* t = box->AddText(title, 50, 5);
    t->m_pFont = ContentTitleFont();
    CTextDesc* d = box->AddText(date, 62, 22);
    d->m_pFont = ContentDateFont();
    d->m_crColor = RGB(100, 100, 100);
    int textY = 41;
    if (!wrapped.IsEmpty()) {
        box->AddTextBox(wrapped, 62, 41, 560);
        textY = subTextHeight + 46;
    }
    for (const CNewsItemSubItem& sub : subItems) {
        box->AddTextBox(sub.m_strText, 62 + sub.m_nIndent, textY, std::max(20, 560 - sub.m_nIndent));
        textY += sub.m_nHeight + 2;
    }
    const int top = y + boxHeight;
    if (!download.IsEmpty()) {
        CBCButton* b = m_controls.AddButton(this, CString(), CRect(82, top, 169, top + 19), m_nNextId, ContentTextFont());
        b->AddText(GetLanguageText(507, L"Download"), 24, 2);
        b->AddImage(ContentPicture(L"Data\\Images\\Download.bmp"), 0, 0, kMagenta, FALSE);
        m_buttons.push_back({m_nNextId++, 1, download});
    }
    if (!details.IsEmpty()) {
        // Details takes the place of a missing Download button; otherwise it stands 8 to the right
        // of it, at 82 + 87 + 8 = 177.
        const int left = download.IsEmpty() ? 82 : 177;
        CBCButton* b = m_controls.AddButton(this, CString(), CRect(left, top, left + 87, top + 19), m_nNextId,
                                            ContentTextFont());
        b->AddText(GetLanguageText(1307, L"Details"), 24, 2);
        b->AddImage(ContentPicture(L"Data\\Images\\DownloadDetails.bmp"), 0, 0, kMagenta, FALSE);
        m_buttons.push_back({m_nNextId++, 2, details});
    }
    return boxHeight + (buttons ? 25 : 0) + 5;
}

void CUpdatesWindow_News::OnChildCommand(UINT id) {
    for (const SPageButton& button : m_buttons) {
        if (button.id != id) continue;
        const CString target = button.target;  // the page may be rebuilt below
        if (button.kind == 1) {
            if (target == L"Download:LatestApp") RunSelfUpdateCheck();
        } else if (button.kind == 2) {
            LoadPage(target);
        }
        // Leaves at once, because m_buttons may have been refilled during the action and the loop
        // must not step on.
        return;
    }
}

void CUpdatesWindow_News::RunSelfUpdateCheck() {
    // Updates come as a new build of the program: the check tells, and nothing
    // is downloaded, written or started here.
    CProgressDialog::Begin(GetLanguageText(1992, L"Checking for Updates  "));
    CUpdaterCode updater;
    updater.Start(1, nullptr);
    updater.CheckForUpdates();
    CProgressDialog::End();
    // Without a valid reply the check ends with no message.
    if (!updater.m_bReplyValid) return;
    CString message;
    if (updater.IsNewVersionAvailable()) {
        wchar_t text[256];
        // The language entry is used as the format, so each translation must keep exactly one %ls.
        std::swprintf(text, 256, GetLanguageText(9705, L"Version %ls is available.").GetString(),
                      updater.m_strNewVersion.GetString());
        message = text;
    } else {
        message = GetLanguageText(59, L"No Updates Available");
    }
    CWarningDialog box(1, GetLanguageText(52, L"Notification"), message, false, this);
    box.DoModal();
}

BOOL CUpdatesWindow_News::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kContentReplyCommand) {
        OnPageReceived();
        return TRUE;
    }
    if (id >= 10000 && id < 11000) {
        OnChildCommand(id);
        return TRUE;
    }
    return CGeneralSubWindow2::OnCommand(wParam, lParam);
}
