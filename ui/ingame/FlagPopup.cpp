/*
 * Drop-down pickers that turn a set of options into a list of rows and hand the picked row back
 * through globals. The Add functions fill m_Items, then Build creates the window with one button
 * per item, so the items must be complete before Build runs. A click comes back through OnCommand,
 * and ItemOfCommand maps its id to the item again. The single-choice popups copy that item to
 * their globals and close. The multi-select popup lets its rows toggle and collects them in
 * PrepareReport when the mouse is released outside.
 */
#include "ui/ingame/FlagPopup.h"

#include <algorithm>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "mapview/images/AppImages.h"
#include "net/MessageTarget.h"
#include "platform/gui/DC.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCToggleButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/GameScreenSeam.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

// One set of results serves every CFlagPopup, so the next one constructed wipes them. The owner
// has to read them while it handles the message.
CString g_strFlagPopupTitle;
CString g_strFlagPopupText;
int g_nFlagPopupValue = -1;
CString g_strFlagPopup2Title;
CString g_strFlagPopup2Text;
// The reset value differs from the -1 that the "<Edit Chat Groups>" row reports, so the two can be
// told apart.
int g_nFlagPopup2Value = -1000000;
CChatGroup* g_pFlagPopup2Group = nullptr;
std::vector<std::unique_ptr<CFlagPopup2_MultiSelectItem>> g_lstFlagPopup2MultiSelectResult;

namespace {

constexpr COLORREF kFlagPopupWhite = RGB(255, 255, 255);
constexpr COLORREF kFlagPopupHover = RGB(200, 200, 200);

// The file name without folder and its four-character extension.
CString FlagTitle(const CString& path) {
    CString name = path;
    const int slash = std::max(name.ReverseFind(L'\\'), name.ReverseFind(L'/'));
    if (slash >= 0) name = name.Mid(slash + 1);
    // "Images\Red.bmp" becomes "Red.bmp" and then "Red". A name of four characters or fewer is
    // returned whole, as there is nothing left once an extension is cut.
    return name.GetLength() > 4 ? name.Left(name.GetLength() - 4) : name;
}

// The names list is keyed by the flag's file name.
CString DisplayName(const CString& title) {
    if (!g_pCommonState) return title;
    const CString file = title + L".bmp";
    const CString name = g_pCommonState->GetFlagDisplayName(file);
    // Getting the file name itself back counts as having no entry, and the title is shown rather
    // than a name ending in ".bmp".
    return name == file ? title : name;
}

}  // namespace

// Defined here because the header only forward-declares the button and bitmap classes, and
// unique_ptr needs the complete types to delete them.
CFlagPopupBase::~CFlagPopupBase() = default;

// This row and the unowned one both carry value 0 and an empty title, so a reader of the result
// can tell them apart by the text alone.
void CFlagPopupBase::AddEveryone() { m_Items.push_back({GetLanguageText(68, L"Everyone"), CString(), 0, nullptr, nullptr}); }

void CFlagPopupBase::AddUnowned() {
    // The popup owns this picture, while the item keeps a bare pointer to it. It must therefore
    // live as long as the rows do.
    if (!m_pUnownedPicture) {
        m_pUnownedPicture = std::make_unique<CMaskedBitmap>();
        m_pUnownedPicture->LoadImageFile(L"Data\\Images\\Flags\\(Unowned).bmp", kMagenta, FALSE);
    }
    m_Items.push_back({GetLanguageText(539, L"Unowned"), CString(), 0, nullptr, m_pUnownedPicture.get()});
}

void CFlagPopupBase::AddFlags(bool skip, bool displayNames) {
    if (!g_pAppImages) return;
    for (int i = 0; i < g_pAppImages->GetFlagBitmapCount(); ++i) {
        auto* flag = const_cast<CMaskedBitmap*>(g_pAppImages->GetFlagBitmap(i));
        const CString& file = flag->GetFileName();
        if (skip && (file.Find(L"(Random).bmp") >= 0 || file.Find(L"(Unowned).bmp") >= 0)) continue;
        const CString title = FlagTitle(file);
        // The title stays the plain file title even when a display name is shown, so the owner
        // gets the same key whatever the language.
        m_Items.push_back({displayNames ? DisplayName(title) : title, title, 0, nullptr, flag});
    }
}

void CFlagPopupBase::AddMessageTargets() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets) return;
    for (const MessageTargetPtr& target : targets->GetTargets()) {
        if (!target || target->GetType() == enumTargetServer || target->GetConnectionType() == enumConnectionLocal)
            continue;
        m_Items.push_back({target->GetName(), CString(), target->GetId(), nullptr, nullptr});
    }
}

void CFlagPopupBase::AddGamePlayers(int leaveOut) {
    const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    if (!settings) return;
    // The smaller of the stated count and the real list size bounds the loop, so a count that is
    // too high can't index past the end.
    const int count = std::min(settings->m_iPlayerCount, static_cast<int>(settings->m_Players.size()));
    for (int i = 0; i < count; ++i) {
        const CPlayer& player = *settings->m_Players[static_cast<size_t>(i)];
        // Callers pass -1 to leave nobody out.
        if (player.m_iNumber == leaveOut) continue;
        CMaskedBitmap* picture = g_pAppImages ? g_pAppImages->FindFlagBitmap(FlagTitle(player.GetFlagName())) : nullptr;
        m_Items.push_back({player.GetName(), CString(), player.m_iNumber, nullptr, picture});
    }
}

void CFlagPopupBase::Build(int x, int y, int maxHeight, int width, int contentWidth, const CString& currentTitle,
                           bool displayName, bool toggles) {
    CMaskedBitmap* currentPicture = nullptr;
    if (!currentTitle.IsEmpty() && g_pAppImages) currentPicture = g_pAppImages->FindFlagBitmap(currentTitle);
    m_bHasCurrent = !currentTitle.IsEmpty();
    // Five items want 6 + 5 * 22 = 116 pixels, or 34 + 110 = 144 with the current flag on top.
    // Beyond maxHeight the list has to scroll.
    const int wanted = (m_bHasCurrent ? 34 : 6) + kRowHeight * static_cast<int>(m_Items.size());
    const int height = std::min(wanted, maxHeight);
    // On failure no rows exist and m_hWnd stays null, which is what the Create methods test for
    // their return value.
    if (!CreatePopupWindow(x, y, width)) return;
    if (m_bHasCurrent && currentPicture) {
        m_Current = {displayName ? DisplayName(currentTitle) : currentTitle, currentTitle, 0, nullptr, currentPicture};
        m_pCurrentRow = std::make_unique<CBCButton>();
        m_pCurrentRow->Create(m_Current.text, WS_CHILD | WS_VISIBLE, CRect(3, 3, 145, 25), this, kCurrentRow);
        m_pCurrentRow->m_crBackground = kFlagPopupWhite;
        m_pCurrentRow->m_nCaptionX = 29;
        m_pCurrentRow->AddImage(currentPicture, 3, 4, kMagenta, FALSE);
    }
    // The list below the current flag (from y 28), else inside the frame.
    const CRect list = m_bHasCurrent ? CRect(1, 28, width - 2, height - 30) : CRect(1, 1, width - 2, height - 2);
    m_wndList.m_bFramed = false;
    m_wndList.Create(list, this);
    m_wndList.CreateSubWindow();
    CWnd* content = m_wndList.m_pContent;
    for (size_t i = 0; i < m_Items.size(); ++i) {
        const SItem& item = m_Items[i];
        // Toggle buttons are kept through the base pointer, so m_Rows has one type for both kinds
        // and PrepareReport can ask any row for its check state.
        std::unique_ptr<CBCButton> row = toggles ? std::make_unique<CBCToggleButton>() : std::make_unique<CBCButton>();
        const int top = kRowHeight * static_cast<int>(i);
        // The id encodes the index in m_Items: the third row gets 10003. Rows and items must stay
        // in the same order for ItemOfCommand and PrepareReport to work.
        row->Create(item.text, WS_CHILD | WS_VISIBLE, CRect(0, top, 142, top + kRowHeight), content,
                    static_cast<UINT>(kFirstRow + i));
        row->m_crBackground = kFlagPopupWhite;
        row->m_crHoverBackground = kFlagPopupHover;
        row->m_bUseHoverBackground = TRUE;
        row->m_nCaptionX = 29;
        if (item.picture) row->AddImage(item.picture, 3, 4, kMagenta, FALSE);
        m_Rows.push_back(std::move(row));
    }
    m_nContentHeight = kRowHeight * static_cast<int>(m_Items.size());
    m_wndList.m_pContent->SetContentSize(contentWidth, m_nContentHeight);
    if (m_pCurrentRow) m_pCurrentRow->SetFocus();
    // Shown last, when the rows and the content size are in place.
    ShowWithHeight(height);
}

const CFlagPopupBase::SItem* CFlagPopupBase::ItemOfCommand(int id) const {
    if (id == kCurrentRow) return m_bHasCurrent ? &m_Current : nullptr;
    // Id 10003 gives index 2. Ids past the last item give null, which the callers treat as no
    // choice.
    const int i = id - kFirstRow;
    if (i < 0 || i >= static_cast<int>(m_Items.size())) return nullptr;
    return &m_Items[static_cast<size_t>(i)];
}

BOOL CFlagPopupBase::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // The whole range up to 20000 is taken here, even ids that have no row. Other commands go on
    // to the base class.
    if (id >= kCurrentRow && id <= 20000) {
        OnItemCommand(id);
        return TRUE;
    }
    return CPopupWnd::OnCommand(wParam, lParam);
}

void CFlagPopupBase::OnPaint() {
    CPopupWnd::OnPaint();
    if (!m_bHasCurrent) return;
    CClientDC dc(this);
    CPen pen(PS_SOLID, 1, RGB(160, 160, 160));
    CPen* old = dc.SelectObject(&pen);
    // The line runs between the current flag's row, which ends at y 25, and the list, which starts
    // at 28.
    dc.MoveTo(4, 27);
    dc.LineTo(144, 27);
    dc.SelectObject(old);
}

// CFlagPopup

CFlagPopup::CFlagPopup(int x, int y, int maxHeight, const CString& currentFlagFile, bool everyone, bool unowned,
                       int listKind, CWnd* owner, int notifyId)
    : CFlagPopupBase(owner, notifyId) {
    // Cleared before anything is shown, so a dismissed popup leaves "nothing chosen" behind and
    // not the previous pick.
    g_strFlagPopupTitle.Empty();
    g_strFlagPopupText.Empty();
    g_nFlagPopupValue = -1;
    if (everyone) AddEveryone();
    if (unowned) AddUnowned();
    // A list kind other than 0, 1 or 2 adds no rows beyond the two optional ones above.
    if (listKind == 0) AddFlags(false, false);
    else if (listKind == 1) AddMessageTargets();
    else if (listKind == 2) AddGamePlayers(-1);
    Build(x, y, maxHeight, 148, 123, currentFlagFile.IsEmpty() ? CString() : FlagTitle(currentFlagFile), false,
          false);
}

void CFlagPopup::OnItemCommand(int id) {
    const SItem* item = ItemOfCommand(id);
    if (!item) return;
    // The results are copied out before ReportAndClose, because the owner reads them during that
    // message and the item belongs to a popup that deletes itself. Nothing may touch the popup
    // after that call.
    g_strFlagPopupTitle = item->title;
    g_strFlagPopupText = item->text;
    g_nFlagPopupValue = item->value;
    ReportAndClose(WM_POPUP_CHOSEN);
}

// A release on the background chose nothing.
void CFlagPopup::OnReleaseInside() { ReportAndClose(WM_POPUP_DISMISSED); }

// CFlagPopup2

CFlagPopup2::CFlagPopup2() : CFlagPopupBase(nullptr, 0) {
    g_strFlagPopup2Title.Empty();
    g_strFlagPopup2Text.Empty();
    g_nFlagPopup2Value = -1000000;
    g_pFlagPopup2Group = nullptr;
}

// The option flags and m_strCurrentFlag must be set between construction and this call, since the
// rows are built from them once. The order of the tests is the order of the rows.
BOOL CFlagPopup2::Create(int x, int y, int maxHeight, CWnd* owner, int notifyId) {
    SetOwner(owner, notifyId);
    if (m_bEveryone) AddEveryone();
    if (m_bUnowned) AddUnowned();
    if (m_bFlags) AddFlags(true, true);
    if (m_bMessageTargets) AddMessageTargets();
    if (m_bGamePlayers) AddGamePlayers(-1);
    if (m_bEditChatGroups) m_Items.push_back({GetLanguageText(540, L"<Edit Chat Groups>"), CString(), -1, nullptr, nullptr});
    Build(x, y, maxHeight, 158, 130, m_strCurrentFlag, true, false);
    return m_hWnd != nullptr;
}

void CFlagPopup2::OnItemCommand(int id) {
    const SItem* item = ItemOfCommand(id);
    if (!item) return;
    g_strFlagPopup2Title = item->title;
    g_strFlagPopup2Text = item->text;
    g_nFlagPopup2Value = item->value;
    g_pFlagPopup2Group = item->group;
    ReportAndClose(WM_POPUP_CHOSEN);
}

// The globals keep the reset values from the constructor.
void CFlagPopup2::OnReleaseInside() { ReportAndClose(WM_POPUP_DISMISSED); }

// CFlagPopup2_MultiSelect

CFlagPopup2_MultiSelect::CFlagPopup2_MultiSelect() : CFlagPopupBase(nullptr, 0) {
    // The list owns its entries, so the picks of an earlier popup are destroyed here.
    g_lstFlagPopup2MultiSelectResult.clear();
}

BOOL CFlagPopup2_MultiSelect::Create(int x, int y, int maxHeight, CWnd* owner, int notifyId) {
    SetOwner(owner, notifyId);
    if (m_bEveryone) AddEveryone();
    if (m_bUnowned) AddUnowned();
    if (m_bFlags) AddFlags(true, true);
    if (m_bMessageTargets) AddMessageTargets();
    // The local player can be left out only while an in-game screen exists to name him; otherwise
    // -1 keeps everybody.
    if (m_bGamePlayers) AddGamePlayers(m_bLeaveOutLocalPlayer && g_pInGameScreen ? g_pInGameScreen->GetLocalPlayer() : -1);
    if (m_bEditChatGroups) m_Items.push_back({GetLanguageText(540, L"<Edit Chat Groups>"), CString(), -1, nullptr, nullptr});
    Build(x, y, maxHeight, 148, 123, m_strCurrentFlag, true, true);
    return m_hWnd != nullptr;
}

void CFlagPopup2_MultiSelect::OnLButtonUp(UINT flags, CPoint point) {
    const MSG* msg = GetCurrentMessage();
    // The message's own point is in screen coordinates, while the parameter is relative to the
    // window that got the event.
    const CPoint at = msg ? msg->pt : point;
    // A release inside stops here without reaching the base class, so the popup stays open for
    // more toggling.
    if (m_rcPlacement.PtInRect(at)) return;
    // Set before the base call, because PrepareReport reads it to tell this way of closing from a
    // plain dismissal.
    m_bReleasedOutside = true;
    CPopupWnd::OnLButtonUp(flags, point);
}

UINT CFlagPopup2_MultiSelect::PrepareReport(UINT message) {
    // A click outside ends the choice: the rows that are on, in row order.
    g_lstFlagPopup2MultiSelectResult.clear();
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        if (!m_Rows[i]->GetCheck()) continue;
        // The values are copied, since m_Items goes away with the popup while the owner reads this
        // list.
        auto picked = std::make_unique<CFlagPopup2_MultiSelectItem>();
        picked->m_strTitle = m_Items[i].title;
        picked->m_strText = m_Items[i].text;
        picked->m_nValue = m_Items[i].value;
        picked->m_pGroup = m_Items[i].group;
        g_lstFlagPopup2MultiSelectResult.push_back(std::move(picked));
    }
    // Closing by a release outside counts as a choice even when no row is on; the owner then finds
    // an empty list. Other ways of closing keep their message.
    return message == WM_POPUP_DISMISSED && m_bReleasedOutside ? WM_POPUP_CHOSEN : message;
}
