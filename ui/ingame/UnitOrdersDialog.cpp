/*
 * Asks the player which of several possible orders was meant and returns the index of the matching
 * entry. ChooseOrderEntryWithPopup turns each entry into a sort key, a kind and a target by way of
 * GetOrderEntryOption, adds them to the dialog and runs it modally. All options must be added
 * before DoModal, because OnInitDialog sizes the popup and creates one button per option from
 * them. Since the options are sorted, the chosen one is traced back to its entry by comparing the
 * same three values.
 */
#include "ui/ingame/UnitOrdersDialog.h"

#include <algorithm>

#include "core/LanguageTable.h"
#include "objects/PoiObject.h"
#include "objects/PoiPD.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/ingame/ObjectPictures.h"

namespace {

constexpr COLORREF kUnitOrdersDialogWhite = RGB(255, 255, 255);
constexpr COLORREF kUnitOrdersDialogHover = RGB(220, 220, 220);

// The object whose picture stands for the target: a meeting point shows the
// unit it belongs to.
CPoiObject* PictureObjectOf(CPoi* target) {
    // Both casts give null for a null target, as they do for a target of neither type; the
    // option's button then gets no picture.
    if (auto* point = dynamic_cast<CPoiPD*>(target)) return point->GetTransport();
    return dynamic_cast<CPoiObject*>(target);
}

}  // namespace

CString CUnitOrderDialog_Option::GetText() const {
    CString text;
    // A kind outside these three adds no verb, so the text is the bare target name. Without a
    // target only the verb remains.
    switch (m_nKind) {
        case enumTargetEnter: text = GetLanguageText(1518, L"Enter "); break;
        case enumTargetPickUp: text = GetLanguageText(1519, L"Pickup "); break;
        case enumTargetJoin: text = GetLanguageText(1520, L"Join with "); break;
        default: break;
    }
    if (m_pTarget) text += m_pTarget->GetName();
    return text;
}

CUnitOrdersDialog::CUnitOrdersDialog(CWnd* parent) : CPopupMenuDialog(parent) {}

CUnitOrdersDialog::~CUnitOrdersDialog() {
    for (auto& button : m_OptionButtons)
        if (button->m_hWnd) button->DestroyWindow();
}

void CUnitOrdersDialog::AddOption(int sortKey, int kind, CPoi* target) {
    auto option = std::make_unique<CUnitOrderDialog_Option>(sortKey, kind, target);
    // Finds the first option with a larger key, so equal keys stay in the order added: adding keys
    // 5, 1, 5 gives 1, first 5, second 5.
    const auto at = std::upper_bound(m_Options.begin(), m_Options.end(), sortKey,
                                     [](int key, const auto& o) { return key < o->m_nSortKey; });
    m_Options.insert(at, std::move(option));
}

CString CUnitOrdersDialog::HeaderText() const {
    const CString name = m_pUnit ? m_pUnit->GetName() : CString();
    CString text;
    // The two formats take different arguments, the name alone or the number and then the name, so
    // a translation must keep the placeholders in that order.
    if (m_nUnitNumber < 2)
        text.Format(GetLanguageText(1522, L"%s Orders:"), name);
    else
        text.Format(GetLanguageText(1521, L"Unit #%d\n%s Orders:"), m_nUnitNumber, name);
    return text;
}

BOOL CUnitOrdersDialog::OnInitDialog() {
    CPopupMenuDialog::OnInitDialog();
    const CString header = HeaderText();
    const int count = static_cast<int>(m_Options.size());
    const int margin = count >= 4 ? 95 : 75;  // room for the scroll bar
    // The width fits the longest text, be it the header or an option, plus room for picture and
    // margins.
    int w = GetTextSize(header, 1000, nullptr).cx + 75;
    for (const auto& option : m_Options) w = std::max(w, GetTextWidth(option->GetText(), nullptr) + margin);
    // The popup grows up to four lines and the rest is reached by scrolling: two options give 125,
    // four or more give 205.
    const int h = kLineHeight * std::min(count, 4) + 45;
    PlaceAt(m_ptPosition.x, m_ptPosition.y, w, h);

    m_lblHeader.Create(header, WS_CHILD | WS_VISIBLE, CRect(1, 1, w - 1, 40), this, kHeaderId);
    m_lblHeader.m_nCaptionX = 60;
    m_lblHeader.m_crBackground = kUnitOrdersDialogWhite;
    if (m_pUnit) AddObjectPictureToButton(*m_pUnit, m_lblHeader, 26, 20);

    m_wndList.m_bFramed = false;
    m_wndList.Create(CRect(1, 41, w - 3, h - 42), this);
    m_wndList.CreateSubWindow();
    CWnd* content = m_wndList.m_pContent;
    int y = 0;
    UINT id = kFirstOption;
    // Ids are handed out in the order of m_Options, which lets OnCommand turn an id back into an
    // index. Each button is one pixel lower than its line, which leaves a gap between neighbours.
    for (const auto& option : m_Options) {
        auto button = std::make_unique<CBCButton>();
        button->Create(option->GetText(), WS_CHILD | WS_VISIBLE, CRect(0, y, w - 6, y + kLineHeight - 1), content, id++);
        button->m_nCaptionX = 60;
        button->m_crBackground = kUnitOrdersDialogWhite;
        button->m_crHoverBackground = kUnitOrdersDialogHover;
        button->m_bUseHoverBackground = TRUE;
        if (CPoiObject* shown = PictureObjectOf(option->m_pTarget)) AddObjectPictureToButton(*shown, *button, 26, 19);
        m_OptionButtons.push_back(std::move(button));
        y += kLineHeight;
    }
    // Leaves out the gap below the last button: three options give a height of 119.
    m_wndList.m_pContent->SetContentSize(10, y - 1);
    return TRUE;
}

BOOL CUnitOrdersDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id >= kFirstOption && id <= 20000) {
        // An id beyond the options closes the dialog with no choice. The pointer set below refers
        // into m_Options, so it must be read before the dialog is destroyed.
        m_pChosen = nullptr;
        const size_t index = id - kFirstOption;
        if (index < m_Options.size()) m_pChosen = m_Options[index].get();
        EndDialog(IDOK);
        return TRUE;
    }
    return CPopupMenuDialog::OnCommand(wParam, lParam);
}

void GetOrderEntryOption(const SOrderMenuEntry& entry, int& sortKey, int& kind) {
    // Entering is the default kind; only the pick-up and join cases replace it.
    kind = enumTargetEnter;
    switch (entry.m_iKind) {
        case enumTargetEnter: sortKey = 6; break;  // a meeting point
        case 1:
        case 2:
        case 4:
        // For these kinds the entry's number serves as the sort key itself, so changing those
        // numbers would reorder the popup.
        case 5: sortKey = entry.m_iKind; break;
        case enumTargetPickUp:
            sortKey = 7;
            kind = enumTargetPickUp;
            break;
        case enumTargetJoin:
            // A join entry without an object counts as a non-group and gets 8.
            sortKey = entry.m_pObject && entry.m_pObject->GetKind() == enumPoiUnitGroup ? 4 : 8;
            kind = enumTargetJoin;
            break;
        default: sortKey = 5; break;  // any other object
    }
}

int ChooseOrderEntryWithPopup(CPoiObject* unit, const std::vector<SOrderMenuEntry>& entries, int number,
                              int screenX, int screenY, CWnd* parent) {
    CUnitOrdersDialog dialog(parent);
    dialog.SetUnit(unit, number);
    dialog.m_ptPosition = CPoint(screenX, screenY);
    for (const SOrderMenuEntry& entry : entries) {
        int key = 0, kind = 0;
        GetOrderEntryOption(entry, key, kind);
        // A point takes precedence over an object. The search below must pick the target by the
        // same rule, or no entry would match.
        CPoi* target = entry.m_pPoint ? static_cast<CPoi*>(entry.m_pPoint) : static_cast<CPoi*>(entry.m_pObject);
        dialog.AddOption(key, kind, target);
    }
    dialog.DoModal();
    const CUnitOrderDialog_Option* chosen = dialog.GetChosenOption();
    // Covers a popup closed without a click on an option.
    if (!chosen) return -1;
    // Options are sorted: find the entry by its target and kind.
    for (size_t i = 0; i < entries.size(); ++i) {
        const CPoi* target =
            entries[i].m_pPoint ? static_cast<CPoi*>(entries[i].m_pPoint) : static_cast<CPoi*>(entries[i].m_pObject);
        int key = 0, kind = 0;
        GetOrderEntryOption(entries[i], key, kind);
        // All three values must agree, as one target can appear under several kinds. If two
        // entries agree in all of them, the first index is returned.
        if (target == chosen->m_pTarget && kind == chosen->m_nKind && key == chosen->m_nSortKey)
            return static_cast<int>(i);
    }
    return -1;
}
