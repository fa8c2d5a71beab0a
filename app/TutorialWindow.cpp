/*
 * Runs the tutorial: it picks a page from an XML text, turns its markup into HTML, writes that to
 * a temporary file and shows it in the tutorial window. A page can name a trigger, kept in
 * g_strTutorialTrigger, which the event functions at the end compare with what the player just
 * did. A match moves to the next page, and writing that page replaces the trigger. Window, buttons
 * and game state are reached through two interface pointers that may be null, and nothing advances
 * by event unless g_bTutorialActive is set.
 */
#include "app/TutorialWindow.h"

#include <filesystem>
#include <memory>

#include "app/ShellUtilities.h"
#include "app/VrelApp.h"
#include "core/BCXMLItem.h"
#include "core/FileHelpers.h"
#include "platform/Paths.h"

ITutorialPanel* g_pTutorialPanel = nullptr;
ITutorialGame* g_pTutorialGame = nullptr;
bool g_bTutorialActive = false;
// Counted from 1, while the lookup in the XML counts from 0.
int g_nTutorialPage = 1;
// The furthest page written so far; pages before it always offer the Next button.
int g_nTutorialMaxPage = 0;
CString g_strTutorialTrigger;
// Holds the whole tutorial file after the first read, so later changes on disk are not seen while
// it is filled.
CString g_strTutorialText;

namespace {

CString CacheFolder() {
    if (g_pApp) return g_pApp->GetCacheFolder();
    return qel::JoinPath(qel::GetUserDataFolder(), L"Cache");
}

bool IsTrue(const CString& value) { return value == L"true" || value == L"True" || value == L"TRUE"; }

// Replaces every image tag with the opening `tag`: "[img...]name[/img]".
void ConvertImages(CString& text, const wchar_t* tag, const CString& opening) {
    const CString close = L"[/img]";
    int at = 0;
    while ((at = text.Find(tag, at)) >= 0) {
        const int nameStart = at + static_cast<int>(wcslen(tag));
        const int end = text.Find(close, nameStart);
        if (end < 0) return;  // an opening without its closing stays as written
        CString name = text.Mid(nameStart, end - nameStart);
        // Removes characters that would end the src attribute or add a folder to the path:
        // "a/b.png" becomes "ab.png".
        for (const wchar_t* bad : {L"\"", L"\\", L"/", L":", L"<", L">"}) name.Replace(bad, L"");
        CString path = qel::GetProgramFolder() + L"\\" + GetLocalizedFilePath(FormatString(L"Data\\Images\\%s", name));
        CString html = opening + path + L"\">";
        text = text.Left(at) + html + text.Mid(end + close.GetLength());
        // Continues behind the inserted HTML, so the replacement itself is never searched.
        at += html.GetLength();
    }
}

// Also changes the awaited trigger through Tutorial_WritePage, so an event function must not test
// further triggers after calling it.
void Advance() {
    ++g_nTutorialPage;
    Tutorial_WritePage();
}

bool Waits(const wchar_t* trigger) { return g_bTutorialActive && g_strTutorialTrigger == trigger; }

CString Template(int objectId, bool ownOnly) {
    // Without a game the name is empty and matches none of the unit names the callers look for.
    return g_pTutorialGame ? g_pTutorialGame->GetUnitTemplateName(objectId, ownOnly) : CString();
}

}  // namespace

CTutorialWindow* Tutorial_GetWindow() {
    return g_bTutorialActive && g_pTutorialPanel ? g_pTutorialPanel->GetTutorialWindow() : nullptr;
}
CWnd* Tutorial_GetNextButton() {
    return g_bTutorialActive && g_pTutorialPanel ? g_pTutorialPanel->GetNextButton() : nullptr;
}
CWnd* Tutorial_GetPrevButton() {
    return g_bTutorialActive && g_pTutorialPanel ? g_pTutorialPanel->GetPrevButton() : nullptr;
}

CString Tutorial_ConvertMarkup(const CString& markup) {
    CString text = markup;
    // Angle brackets must go before the replacements below, which add their own; any HTML typed in
    // the page text thus loses its tags.
    text.Remove(L'<');
    text.Remove(L'>');
    text.Replace(L"[b]", L"<b>");
    text.Replace(L"[/b]", L"</b>");
    text.Replace(L"[br]", L"<br>");
    text.Replace(L"[centertable]",
                 L"<TABLE WIDTH=\"100%\" BORDER=0 CELLSPACING=0 CELLPADDING=0 NOF=TE><TR><TD ALIGN=\"CENTER\">");
    text.Replace(L"[/centertable]", L"</TD></TR></TABLE>");
    text.Replace(L"[action]", L"<TABLE WIDTH=\"100%\" BORDER=0 CELLSPACING=0 CELLPADDING=0><TR>"
                              L"<TD VALIGN=\"TOP\" ALIGN=\"CENTER\" WIDTH=36 ><img VSPACE=0 HSPACE=0 src=\"" +
                                  qel::GetProgramFolder() + L"\\Data\\Images\\Tutorial-Action.png\"><TD><p>");
    text.Replace(L"[/action]", L"</p></TD></TR></TABLE>");
    ConvertImages(text, L"[img align=right]", L"<img align=\"right\" src=\"");
    ConvertImages(text, L"[img align=left]", L"<img align=\"left\" src=\"");
    ConvertImages(text, L"[img]", L"<img src=\"");
    return text;
}

void Tutorial_Start() {
    // The furthest page is kept, so after a restart the pages already seen can be paged through
    // without repeating their triggers.
    g_nTutorialPage = 1;
    if (g_bTutorialActive) Tutorial_WritePage();
}

void Tutorial_WritePage() {
    if (!g_bTutorialActive) return;
    // Cleared before the early returns, so a page that cannot be shown does not leave the previous
    // page's trigger waiting.
    g_strTutorialTrigger.Empty();
    if (g_nTutorialPage >= g_nTutorialMaxPage) g_nTutorialMaxPage = g_nTutorialPage;
    CTutorialWindow* window = Tutorial_GetWindow();
    if (!window) return;
    if (g_strTutorialText.IsEmpty())
        g_strTutorialText = ReadUnicodeTextFile(
            qel::JoinPath(qel::GetProgramFolder(), GetLocalizedFilePath(L"\\Data\\Tutorial.txt").TrimLeft(L"\\")));

    CBCXMLItemUnicode root;
    root.Parse(g_strTutorialText, 0);
    const int pages = root.CountChildren(L"Page");
    bool showPrev = true, showNext = true;
    CString data;
    // A page number outside the file finds no page: the body is then empty, no trigger waits and
    // both buttons show.
    if (const CBCXMLItemUnicode* page = root.FindChild(L"Page", g_nTutorialPage - 1); page && g_nTutorialPage >= 1) {
        const CString trigger = page->GetChildValue(L"NextPageTrigger");
        showPrev = g_nTutorialPage != 1;
        // A page with a trigger hides Next until the player has been further. Page 3 with a
        // trigger hides it on the first visit, but shows it when the player returns from page 4,
        // as 3 < 4.
        showNext = g_nTutorialPage != pages && trigger.IsEmpty();
        if (g_nTutorialPage < g_nTutorialMaxPage) showNext = true;
        if (IsTrue(page->GetChildValue(L"ShowNextButton"))) showNext = true;
        // Set on revisited pages too, so the action advances them as well as the button.
        g_strTutorialTrigger = trigger;
        data = page->GetChildValue(L"Data");
    }

    CWnd* next = Tutorial_GetNextButton();
    CWnd* prev = Tutorial_GetPrevButton();
    if (!next || !prev) return;
    window->m_pCallback = window;
    const CString html = CString(L"<BODY TOPMARGIN=0 LEFTMARGIN=0 MARGINWIDTH=0 MARGINHEIGHT=0>"
                                 L"<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=6 WIDTH=\"100%\" NOF=LY>"
                                 L"<TR VALIGN=TOP ALIGN=LEFT><TD><P><style type=\"text/css\">"
                                 L"P { font-family: 'Microsoft Sans Serif', sans-serif; font-size: 8pt; "
                                 L"line-height: 13px; }</style>") +
                         Tutorial_ConvertMarkup(data) + L"</P></TD></TR></TABLE>";
    const CString folder = CacheFolder();
    std::error_code ec;
    // The error_code form reports failure without throwing, for instance when the folder cannot be
    // created.
    std::filesystem::create_directories(qel::NativePath(folder), ec);
    const CString file = qel::JoinPath(folder, L"TutorialTemp.html");
    // One file is reused for all pages, so it must be rewritten before the window navigates to it.
    WriteUnicodeTextFile(file, html);
    window->Navigate(file);
    prev->ShowWindow(showPrev ? SW_SHOW : SW_HIDE);
    next->ShowWindow(showNext ? SW_SHOW : SW_HIDE);
}

void Tutorial_NextPage() { Advance(); }

// Leaves g_nTutorialMaxPage alone, which is why the page gone back to offers Next again.
void Tutorial_PreviousPage() {
    --g_nTutorialPage;
    Tutorial_WritePage();
}

// Serves three triggers, of which only the city one looks at selected. The else-if chain lets one
// selection advance by one page at most: Advance installs the next page's trigger, which a
// separate test could match straight away.
void Tutorial_SelectAInfantry(int objectId, bool selected) {
    if (Waits(L"SelectACity")) {
        if (selected && (objectId == 1 || objectId == 2)) Advance();
    } else if (Waits(L"SelectATranport")) {
        if (Template(objectId, true) == L"Transport (Class 1)") Advance();
    } else if (Waits(L"SelectAInfantry")) {
        if (Template(objectId, true) == L"Infantry (Class 1)") Advance();
    }
}

void Tutorial_GiveTransportCoastlineMovementOrder(int unitId) {
    const CString name = Template(unitId, false);
    if (Waits(L"GiveInfantryOrdersToAttackResource")) {
        // A matching name proves that g_pTutorialGame is set, since Template returns an empty
        // string without it; the same holds for the transport test below.
        if (name == L"Infantry (Class 1)" && g_pTutorialGame->HasAttackOrderOnResource(unitId)) Advance();
    } else if (Waits(L"GiveOrdersToInfantry")) {
        if (name == L"Infantry (Class 1)") Advance();
    } else if (Waits(L"GiveOrdersToZeppelin")) {
        if (name == L"Zeppelin") Advance();
    } else if (Waits(L"GiveTransportCoastlineMovementOrder")) {
        // Accepts every name containing "Transport", whatever its class, but requires an order
        // that has a destination.
        if (name.Find(L"Transport") >= 0 && g_pTutorialGame->HasOrderWithDestination(unitId)) Advance();
    }
}

void Tutorial_GiveFieldOrdersToAUnit() {
    if (Waits(L"GiveFieldOrdersToAUnit")) Advance();
}

void Tutorial_ResearchOrdersBiplane() {
    // The queue is examined during this call, so Biplane must already be in it when the function
    // is called.
    if (Waits(L"ResearchOrders-Biplane") && g_pTutorialGame && g_pTutorialGame->ResearchQueueHolds(L"Biplane"))
        Advance();
}

// Looks for the awaited item in this city's build queue, which must already hold the new order.
void Tutorial_GiveCityOrdersToBuildBarracks(int cityId) {
    if (!g_pTutorialGame) return;
    if (Waits(L"GiveCityOrdersToBuild-InfantryClass1")) {
        if (g_pTutorialGame->BuildQueueHolds(cityId, L"Infantry (Class 1)")) Advance();
    } else if (Waits(L"GiveCityOrdersToBuild-Barracks")) {
        if (g_pTutorialGame->BuildQueueHolds(cityId, L"Barracks")) Advance();
    }
}

void Tutorial_ViewTheResourceDetailsDialog() {
    if (Waits(L"ViewTheResourceDetailsDialog")) Advance();
}

void Tutorial_OpenUnitDetailsDialog() {
    if (Waits(L"OpenUnitDetailsDialog")) Advance();
}

void Tutorial_OpenForeignRelationsDialog() {
    if (Waits(L"OpenForeignRelationsDialog")) Advance();
}

void Tutorial_PlaceUnitInsideTransport(int objectId) {
    // The trigger is tested first, so the game is asked for a name only while this page waits.
    if (Waits(L"PlaceUnitInsideTransport") && Template(objectId, false).Find(L"Transport") >= 0) Advance();
}

void Tutorial_PressSubmitOrdersButton() {
    if (Waits(L"PressSubmitOrdersButton")) Advance();
}
