/*
 * Presents the unit types of a rules set as rows of picture buttons and leaves the clicked type's
 * internal name in m_strResult. The filters sit in one static struct: a click on a filter line
 * changes it, directly or through a popup whose answer comes back as WM_POPUP_CHOSEN, and
 * BuildList then makes the rows anew. BuildList fills m_UnitButtons and m_ButtonNames in step, and
 * a button's command id minus kFirstUnit is the index into both. A caller that wants a particular
 * rules set must assign m_pUnitset before the dialog opens.
 */
#include "ui/ingame/UnitListDialog.h"

#include <algorithm>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "rules/UnitCategory.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "ui/ingame/ObjectPictures.h"
#include "mapview/images/AppImages.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/PopupWnd.h"

namespace {

constexpr COLORREF kUnitListDialogWhite = RGB(255, 255, 255);
constexpr COLORREF kUnitListDialogHover = RGB(220, 220, 220);

// The prefix text must bring its own trailing space, since the filter is appended directly: with
// the fallback text, the filter "Tank" gives "Unit Category: Tank".
CString FilterLine(int allId, const wchar_t* all, int someId, const wchar_t* some, const CString& filter) {
    return filter.IsEmpty() ? GetLanguageText(allId, all) : GetLanguageText(someId, some) + filter;
}

}  // namespace

// Hands out a reference to the one instance, built on the first call, so a change made through it
// is seen by every later caller.
SUnitListFilters& GetUnitListFilters() {
    static SUnitListFilters filters;
    return filters;
}

// Both tests must pass. The subset name counts only while m_bInitialOnly is set; otherwise the
// category alone decides.
bool IsListedInUnitList(const CUnitset& unitset, const CUnitTemplate& type, const SUnitListFilters& filters) {
    if (filters.m_bInitialOnly) {
        bool granted = false;
        // A chosen subset must itself grant the type. With none chosen, one granting subset is
        // enough, and a rules set without subsets then lists nothing.
        if (!filters.m_strUnitsubset.IsEmpty()) {
            granted = unitset.IsInitiallyBuildableUnit(filters.m_strUnitsubset, &type);
        } else {
            for (const CString& subset : unitset.GetUnitsubsetNames())
                granted = granted || unitset.IsInitiallyBuildableUnit(subset, &type);
        }
        if (!granted) return false;
    }
    return filters.m_strCategory.IsEmpty() || type.GetUnitCategory() == filters.m_strCategory;
}

CUnitListDialog::CUnitListDialog(const CString& unitsubsetFilter, CWnd* parent) : CCustomDialog(134, parent) {
    // Overwrites the shared subset even with an empty string, so only the category, the
    // initial-only flag and the scroll position carry over from an earlier dialog.
    GetUnitListFilters().m_strUnitsubset = unitsubsetFilter;
}

CUnitListDialog::~CUnitListDialog() {
    // The windows go first, while the button objects behind them still exist; the vector frees
    // those afterwards.
    for (auto& button : m_UnitButtons)
        if (button->m_hWnd) button->DestroyWindow();
}

BOOL CUnitListDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    // A rules set assigned beforehand wins. If none is found either way, the list stays empty and
    // the filter popups offer just "All".
    if (!m_pUnitset && g_pCommonState) m_pUnitset = g_pCommonState->GetUnitset();
    const CString caption = GetLanguageText(1509, L"Unit List");
    SetWindowText(caption);
    SetCaption(caption);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowHelpButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    // Without a given position SWP_NOMOVE makes the zero coordinates ignored, and only the size is
    // applied.
    if (m_bHasPosition)
        SetWindowPos(nullptr, m_ptPosition.x, m_ptPosition.y, 353, 520, SWP_NOZORDER);
    else
        SetWindowPos(nullptr, 0, 0, 353, 520, SWP_NOMOVE | SWP_NOZORDER);

    // The id passed here is the one OnCommand receives on a click, so it must match a case there.
    // Lines are 20 high at steps of 22, which leaves a gap of 2.
    auto line = [this](CBCStatic2& label, int y, UINT id) {
        label.Create(L"", WS_CHILD | WS_VISIBLE, CRect(20, y, 333, y + 20), this, id);
        label.m_crBackground = kUnitListDialogWhite;
        label.m_crHoverBackground = kUnitListDialogHover;
        label.m_bUseHoverBackground = TRUE;
        label.m_nCaptionX = 8;
    };
    line(m_lblUnitsubset, 40, kUnitsubsetFilter);
    line(m_lblCategory, 62, kCategoryFilter);
    line(m_lblInitialOnly, 84, kInitialOnly);
    m_lblInitialOnly.SetWindowText(
        GetLanguageText(1514, L"Only show units available at the beginning of the game"));
    // Moves the caption from 8 to 24 to make room for the check box picture, which is placed at x
    // 4.
    m_lblInitialOnly.m_nCaptionX = 24;
    UpdateFilterLines();
    UpdateInitialOnlyImage();

    // The list window has to exist before BuildList runs, because that returns at once while
    // m_pContent is null.
    m_wndList.Create(CRect(20, 110, 313, 340), this);
    m_wndList.CreateSubWindow();
    BuildList();
    AddCloseButton();
    return TRUE;
}

void CUnitListDialog::UpdateFilterLines() {
    const SUnitListFilters& f = GetUnitListFilters();
    m_lblUnitsubset.SetWindowText(FilterLine(1510, L"Unitsubset: All", 1511, L"Unitsubset: ", f.m_strUnitsubset));
    m_lblCategory.SetWindowText(FilterLine(1512, L"Unit Category: All", 1513, L"Unit Category: ", f.m_strCategory));
    m_lblUnitsubset.Invalidate();
    m_lblCategory.Invalidate();
}

void CUnitListDialog::UpdateInitialOnlyImage() {
    // The old picture is removed first, so that the boxes for both states do not end up on the
    // line together.
    m_lblInitialOnly.ClearImages();
    CMaskedBitmap* box = GetUnitListFilters().m_bInitialOnly ? g_pCheckedBitmap : g_pUncheckedBitmap;
    if (box) m_lblInitialOnly.AddImage(box, 4, 3, kMagenta, FALSE);
    m_lblInitialOnly.SetCheck(GetUnitListFilters().m_bInitialOnly ? 1 : 0, TRUE);
    m_lblInitialOnly.Invalidate();
}

void CUnitListDialog::BuildList() {
    CGeneralSubWindow* pane = m_wndList.m_pContent;
    if (!pane) return;
    // Buttons and names are dropped together; leaving either behind would break the shared index
    // that OnUnitButton relies on.
    for (auto& button : m_UnitButtons)
        if (button->m_hWnd) button->DestroyWindow();
    m_UnitButtons.clear();
    m_ButtonNames.clear();
    // The pane stays hidden until all rows are in place, so no half-built list is shown.
    pane->ShowWindow(SW_HIDE);
    pane->SetContentSize(200, 180);
    std::vector<const CUnitTemplate*> types;
    if (m_pUnitset)
        for (const auto& t : m_pUnitset->GetUnitTemplates()) types.push_back(t.get());
    // Sorted by internal name although the buttons show the external one, so the visible captions
    // need not be in alphabetical order. Types with equal names keep the order of the rules set.
    std::stable_sort(types.begin(), types.end(), [](const CUnitTemplate* a, const CUnitTemplate* b) {
        return a->GetInternalName() < b->GetInternalName();
    });
    const SUnitListFilters& filters = GetUnitListFilters();
    int y = 0;
    UINT id = kFirstUnit;
    for (const CUnitTemplate* type : types) {
        // m_pUnitset is not null here, as types has entries only when it is set. Skipped types use
        // up neither an id nor a row: the third listed type gets id 10002 and y 88, whatever was
        // left out before it.
        if (!IsListedInUnitList(*m_pUnitset, *type, filters)) continue;
        auto button = std::make_unique<CBCButton>();
        button->Create(type->GetExternalName(), WS_CHILD | WS_VISIBLE, CRect(0, y, 300, y + kRowHeight), pane, id++);
        button->m_crBackground = kUnitListDialogWhite;
        button->m_crHoverBackground = kUnitListDialogHover;
        button->m_bUseHoverBackground = TRUE;
        button->m_nCaptionX = 66;
        if (const CUnitPicture* picture = type->GetBitmap()) AddUnitPictureToButton(*picture, *button, 33, 22);
        m_UnitButtons.push_back(std::move(button));
        m_ButtonNames.push_back(type->GetInternalName());
        y += kRowHeight;
    }
    pane->SetContentSize(200, y);
    pane->ShowWindow(SW_SHOW);
    // This class stores the scroll position only in OnOK, so a rebuild after a filter change
    // starts from that stored value and not from where the list stands now.
    pane->ScrollTo(0, filters.m_nScrollY + pane->m_nViewHeight / 2);
}

std::vector<CString> CUnitListDialog::GetListedNames() const { return m_ButtonNames; }

BOOL CUnitListDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        case kInitialOnly: OnInitialOnly(); return TRUE;
        case kCategoryFilter: OnCategoryFilter(); return TRUE;
        case kUnitsubsetFilter: OnUnitsubsetFilter(); return TRUE;
        default: break;
    }
    // The filter ids lie below kFirstUnit, so the ranges do not overlap. The upper end is only a
    // coarse limit; OnUnitButton checks the index against the real list.
    if (id >= kFirstUnit && id <= 20000) {
        OnUnitButton(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CUnitListDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// Id 10002 gives index 2. An id beyond the list leaves m_strResult as it was, but the dialog still
// closes.
void CUnitListDialog::OnUnitButton(UINT id) {
    const size_t index = id - kFirstUnit;
    if (index < m_ButtonNames.size()) m_strResult = m_ButtonNames[index];
    OnOK();
}

void CUnitListDialog::OnOK() {
    // Read before EndDialog, while the list window still exists.
    if (m_wndList.m_pContent) GetUnitListFilters().m_nScrollY = m_wndList.m_pContent->m_nScrollY;
    EndDialog(IDOK);
}

void CUnitListDialog::OnInitialOnly() {
    GetUnitListFilters().m_bInitialOnly = !GetUnitListFilters().m_bInitialOnly;
    UpdateInitialOnlyImage();
    BuildList();
}

void CUnitListDialog::OnUnitsubsetFilter() {
    CRect r;
    m_lblUnitsubset.GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nWidth = 200;
    // The last argument is what comes back as m_strChosenExtra. "All" carries an empty string,
    // which is just how the filters express "no restriction".
    popup->AddItem(CString(), GetLanguageText(1515, L"All"), 0, 0, CString());
    if (m_pUnitset)
        for (const CString& name : m_pUnitset->GetUnitsubsetNames()) popup->AddItem(CString(), name, 0, 0, name);
    popup->ShowAt(r.left + 48, r.bottom - 4, 300, this, kUnitsubsetFilter);
}

void CUnitListDialog::OnCategoryFilter() {
    CRect r;
    m_lblCategory.GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nWidth = 200;
    popup->AddItem(CString(), GetLanguageText(1515, L"All"), 0, 0, CString());
    if (m_pUnitset)
        for (const auto& category : m_pUnitset->GetUnitCategories())
            popup->AddItem(CString(), category->m_strName, 0, 0, category->m_strName);
    popup->ShowAt(r.left + 74, r.bottom - 4, 300, this, kCategoryFilter);
}

LRESULT CUnitListDialog::OnPopupResult(WPARAM notifyId) {
    SUnitListFilters& f = GetUnitListFilters();
    // notifyId is the control id that was given to ShowAt, and tells which filter the popup was
    // for. Any other id changes nothing and skips the rebuild.
    if (notifyId == kUnitsubsetFilter)
        f.m_strUnitsubset = CGeneralPopup2::m_strChosenExtra;
    else if (notifyId == kCategoryFilter)
        f.m_strCategory = CGeneralPopup2::m_strChosenExtra;
    else
        return 0;
    UpdateFilterLines();
    BuildList();
    return 0;
}
