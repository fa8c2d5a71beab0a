/*
 * Collects idle units into one counted entry per type and offers the entries as a popup of picture
 * buttons. The caller adds the units and sets position and height before running the dialog, since
 * widths and buttons are worked out once, at initialisation. A button's id carries its entry's
 * index, which is how a click finds the chosen type again.
 */
#include "ui/ingame/IdleUnitsDialog.h"

#include <algorithm>

#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/ingame/ObjectPictures.h"

namespace {

// The type's place in its unit set (types without one go last).
size_t PlaceOf(const CUnitTemplate* type) {
    const CUnitset* unitset = type ? type->GetUnitset() : nullptr;
    if (!unitset) return SIZE_MAX;
    const auto& all = unitset->GetUnitTemplates();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == type) return i;
    return SIZE_MAX;
}

}  // namespace

CIdleUnitsDialog::CIdleUnitsDialog(CWnd* parent) : CPopupMenuDialog(parent) {}

CIdleUnitsDialog::~CIdleUnitsDialog() = default;

void CIdleUnitsDialog::AddUnit(const CUnitTemplate* type) {
    if (!type) return;
    for (auto& entry : m_Entries)
        if (entry->m_pTemplate == type) {
            ++entry->m_nCount;
            return;
        }
    const size_t place = PlaceOf(type);
    // Inserts before the first entry with a greater place, which keeps the list sorted: with
    // places 2 and 5 present, place 3 goes between them. A type without a place has SIZE_MAX,
    // which nothing exceeds, so it lands at the end.
    auto at = std::find_if(m_Entries.begin(), m_Entries.end(),
                           [&](const auto& entry) { return PlaceOf(entry->m_pTemplate) > place; });
    m_Entries.insert(at, std::make_unique<CUnitTemplateAndLong>(type, 1));
}

CString CIdleUnitsDialog::EntryText(const CUnitTemplateAndLong& entry) {
    CString text;
    text.Format(L"%d  %s", static_cast<int>(entry.m_nCount), entry.m_pTemplate->GetExternalName().GetString());
    return text;
}

BOOL CIdleUnitsDialog::OnInitDialog() {
    CPopupMenuDialog::OnInitDialog();
    // Rows are 40 high. At height 400, nine rows need 365 and fit, while ten need 405 and scroll,
    // which widens the popup by 20.
    const bool scrolls = 40 * static_cast<int>(m_Entries.size()) + 5 > m_nHeight;
    int w = 0;
    for (const auto& entry : m_Entries) w = std::max(w, GetTextWidth(EntryText(*entry), nullptr) + (scrolls ? 95 : 75));
    m_nWidth = w;
    PlaceAt(m_ptPosition.x, m_ptPosition.y, w, m_nHeight);

    m_wndList.m_bFramed = false;
    m_wndList.Create(CRect(1, 1, w - 3, m_nHeight - 3), this);
    m_wndList.CreateSubWindow();
    CWnd* content = m_wndList.m_pContent;
    int y = 0;
    UINT id = kFirstEntry;
    for (const auto& entry : m_Entries) {
        auto button = std::make_unique<CBCButton>();
        // Ids count up in entry order, and OnCommand relies on this to turn an id back into an
        // index.
        button->Create(EntryText(*entry), WS_CHILD | WS_VISIBLE, CRect(0, y, w - 6, y + 39), content, id++);
        button->m_nCaptionX = 60;
        button->m_crBackground = RGB(255, 255, 255);
        button->m_crHoverBackground = RGB(220, 220, 220);
        button->m_bUseHoverBackground = TRUE;
        if (const CUnitPicture* picture = entry->m_pTemplate->GetBitmap())
            AddUnitPictureToButton(*picture, *button, 30, 20);
        m_Buttons.push_back(std::move(button));
        y += 40;
    }
    m_wndList.m_pContent->SetContentSize(10, y - 1);
    return TRUE;
}

BOOL CIdleUnitsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id >= kFirstEntry && id <= 20000) {
        // Cleared first, so an id in the range but past the last entry closes the dialog with
        // nothing chosen.
        m_pChosen = nullptr;
        const size_t index = id - kFirstEntry;
        if (index < m_Entries.size()) m_pChosen = m_Entries[index]->m_pTemplate;
        EndDialog(IDOK);
        return TRUE;
    }
    return CPopupMenuDialog::OnCommand(wParam, lParam);
}
