/*
 * Edits the custom field orders of a player's world: the left list picks an order, the right list
 * ticks the unit categories it contains. Changes go straight into the world's records, so closing
 * the dialog undoes nothing. Two pointers hold the selection: m_pSelected is the world's record,
 * m_pSelectedButton the row that shows it. After a change to the orders, the order list is rebuilt
 * first, then the categories, then the Delete button, because each step relies on what the one
 * before has set.
 */
#include "ui/ingame/FieldOrdersDialog.h"

#include <algorithm>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "rules/CustomFieldOrder.h"
#include "rules/UnitCategory.h"
#include "rules/Unitset.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/TextEntryDialogs.h"
#include "ui/ingame/InGamePictures.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kFieldOrdersDialogWhite = RGB(255, 255, 255);
const wchar_t* const kButtonPicture = L"Data\\Skins\\Default\\ButtonBlank70.bmp";

}  // namespace

CCreateAndEditFieldOrdersDialog::CCreateAndEditFieldOrdersDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CCreateAndEditFieldOrdersDialog::~CCreateAndEditFieldOrdersDialog() {
    // The row buttons are children of the list windows, so they are freed here, before the members
    // holding those windows are destroyed.
    m_FieldOrderButtons.clear();
    m_CategoryButtons.clear();
}

BOOL CCreateAndEditFieldOrdersDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    // A world or unit set given by the caller is kept; only missing ones come from the common
    // state. Either may still be null, and the methods below then show empty lists or do nothing.
    if (!m_pWorld && g_pCommonState) m_pWorld = g_pCommonState->GetLocalPlayerWorld();
    if (!m_pUnitset && g_pCommonState) m_pUnitset = g_pCommonState->GetUnitset();
    SetCaption(GetLanguageText(486, L"Create/Edit Field Orders"));
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 450;
    m_nMinHeight = 300;
    SetWindowPos(nullptr, 0, 0, 400, 350, SWP_NOMOVE | SWP_NOZORDER);

    m_wndLeft.Create(CRect(25, 45, 150, 250), this);
    m_lblFieldOrder.CreateStatic(GetLanguageText(487, L"Field Order:"), WS_CHILD | WS_VISIBLE, CRect(2, 2, 148, 21),
                                 &m_wndLeft);
    m_lblFieldOrder.m_crBackground = RGB(240, 240, 240);
    m_lblFieldOrder.m_nCaptionX = 6;
    m_wndList.Create(CRect(2, 22, 147, 227), &m_wndLeft);
    m_wndList.SetContentSize(600, 600);
    m_wndRight.Create(CRect(180, 45, 195, 250), this);
    m_wndCategories.Create(CRect(2, 2, 191, 246), &m_wndRight);

    // Both buttons come from one loop and differ only in text, id and left edge: New spans x 25 to
    // 96, Delete 105 to 176.
    for (auto [button, textId, english, id, left] :
         {std::tuple{&m_btnNew, 488, L"New", kNew, 25}, std::tuple{&m_btnDelete, 489, L"Delete", kDelete, 105}}) {
        button->Create(GetLanguageText(textId, english), WS_CHILD | WS_VISIBLE, CRect(left, 305, left + 71, 334), this,
                       id);
        button->AddImage(InGamePicture(kButtonPicture), 0, 0, kMagenta, FALSE);
        button->m_nAlignment = 6;
        button->m_crBackground = RGB(168, 174, 184);
    }
    m_btnDelete.EnableWindow(FALSE);
    m_btnDelete.m_crText = kGreyText;
    // Created hidden, and before the list is built, because RebuildFieldOrderList decides whether
    // it shows.
    m_lblNone.CreateStatic(GetLanguageText(58, L"( none )"), WS_CHILD, CRect(2, 60, 145, 100), &m_wndList);
    m_lblNone.m_crBackground = kFieldOrdersDialogWhite;
    m_lblNone.m_nAlignment = 6;
    RebuildFieldOrderList();
    AddCloseButton();
    return TRUE;
}

void CCreateAndEditFieldOrdersDialog::RebuildFieldOrderList() {
    // Clearing the buttons frees the one this points at, so it is reset first. The loop sets it
    // again if the selected order is still listed.
    m_pSelectedButton = nullptr;
    m_FieldOrderButtons.clear();
    int count = 0;
    if (m_pWorld)
        for (const auto& order : m_pWorld->GetCustomFieldOrders()) {
            auto button = std::make_unique<CBCButton>();
            // Rows are placed relative to the visible area, so the scroll offset is taken off: row
            // 4 with the list scrolled by 50 lies at 30 * 4 - 50 = 70.
            const int y = 30 * count - m_wndList.m_nScrollY;
            button->Create(order->m_strName, WS_CHILD | WS_VISIBLE, CRect(0, y, 150, y + 30), &m_wndList,
                           kFirstFieldOrder + count);
            button->m_nCaptionX = 5;
            // Orders are compared by address, not by name, so two with the same name are still
            // told apart.
            button->m_crBackground = order.get() == m_pSelected ? kSelected : kFieldOrdersDialogWhite;
            // The row's index in the world's list, by which SelectFieldOrder finds the order
            // again. It holds only until orders are added or removed, which is why both rebuild
            // the list.
            button->m_nUserData1 = count;
            if (order.get() == m_pSelected) m_pSelectedButton = button.get();
            m_FieldOrderButtons.push_back(std::move(button));
            ++count;
        }
    m_lblNone.ShowWindow(count == 0 ? SW_SHOW : SW_HIDE);
    m_wndList.SetContentSize(600, 30 * count);
}

void CCreateAndEditFieldOrdersDialog::DrawCheck(CBCButton& button, bool ticked) {
    // The old tick image is removed first, otherwise each toggle would add another on top.
    button.ClearImages();
    button.AddImage(InGamePicture(ticked ? L"Data\\Skins\\Default\\Check1.bmp" : L"Data\\Skins\\Default\\Check2.bmp"),
                    9, 8, kMagenta, FALSE);
    button.Invalidate();
}

void CCreateAndEditFieldOrdersDialog::RebuildCategoryList() {
    m_CategoryButtons.clear();
    // Without a selected order there is nothing to tick, so the list stays empty.
    if (!m_pSelected || !m_pUnitset) {
        m_wndCategories.SetContentSize(0, 0);
        return;
    }
    int count = 0;
    for (const auto& category : m_pUnitset->GetUnitCategories()) {
        auto button = std::make_unique<CBCButton>();
        const int y = 25 * count - m_wndCategories.m_nScrollY;
        button->Create(category->m_strName, WS_CHILD | WS_VISIBLE, CRect(0, y, 150, y + 25), &m_wndCategories,
                       kFirstCategory + count);
        button->m_nCaptionX = 22;
        button->m_crBackground = kFieldOrdersDialogWhite;
        // The name is the key under which the order stores the category, and OnToggleCategory
        // reads it back from the button.
        button->m_strName = category->m_strName;
        DrawCheck(*button, m_pSelected->m_Categories.Contains(category->m_strName));
        m_CategoryButtons.push_back(std::move(button));
        ++count;
    }
    m_wndCategories.SetContentSize(150, 25 * count);
}

void CCreateAndEditFieldOrdersDialog::UpdateDeleteButton() {
    // Delete is enabled only if the selected row is among the current buttons. The pointers are
    // merely compared, never followed.
    const bool listed = std::any_of(m_FieldOrderButtons.begin(), m_FieldOrderButtons.end(),
                                    [&](const auto& b) { return b.get() == m_pSelectedButton; });
    const bool enable = listed && m_pSelectedButton;
    m_btnDelete.EnableWindow(enable ? TRUE : FALSE);
    m_btnDelete.m_crText = enable ? RGB(0, 0, 0) : kGreyText;
    m_btnDelete.Invalidate();
}

void CCreateAndEditFieldOrdersDialog::SelectFieldOrder(CBCButton* button) {
    // Only the old and new rows are recoloured. Rebuilding the list here would free the very
    // button whose click is being handled.
    if (m_pSelectedButton) {
        m_pSelectedButton->m_crBackground = kFieldOrdersDialogWhite;
        m_pSelectedButton->Invalidate();
    }
    m_pSelectedButton = button;
    m_pSelected = nullptr;
    if (button && m_pWorld) {
        const auto& orders = m_pWorld->GetCustomFieldOrders();
        const auto index = static_cast<size_t>(button->m_nUserData1);
        // An index past the end leaves no order selected, and the category list is then emptied.
        if (index < orders.size()) m_pSelected = orders[index].get();
        button->m_crBackground = kSelected;
        button->Invalidate();
    }
    RebuildCategoryList();
    UpdateDeleteButton();
}

void CCreateAndEditFieldOrdersDialog::OnToggleCategory(UINT id) {
    // The subtraction is unsigned, so an id below kFirstCategory becomes a huge index and fails
    // the size test, as does one past the last row.
    const size_t index = id - kFirstCategory;
    if (!m_pSelected || index >= m_CategoryButtons.size()) return;
    CBCButton& button = *m_CategoryButtons[index];
    m_pSelected->m_Categories.Toggle(button.m_strName);
    // The tick is drawn from what the order now contains, not from the button's former look.
    DrawCheck(button, m_pSelected->m_Categories.Contains(button.m_strName));
}

void CCreateAndEditFieldOrdersDialog::AddFieldOrder(const CString& name) {
    if (name.IsEmpty() || !m_pWorld) return;
    auto order = std::make_unique<CCustomFieldOrder>();
    order->m_strName = name;
    // The address is taken before the move, since the unique_ptr is empty afterwards while the
    // world owns the order.
    CCustomFieldOrder* added = order.get();
    m_pWorld->AddCustomFieldOrder(std::move(order));
    // Set before the rebuild, so that the new row is highlighted and becomes m_pSelectedButton.
    m_pSelected = added;
    RebuildFieldOrderList();
    RebuildCategoryList();
    UpdateDeleteButton();
}

void CCreateAndEditFieldOrdersDialog::OnNewFieldOrder() {
    CGenericDialog ask(this);
    ask.m_strTitle = GetLanguageText(490, L"New Field Order");
    ask.m_strPrompt = GetLanguageText(491, L"Name");
    if (ask.DoModal() == IDOK) AddFieldOrder(ask.m_strText);
}

void CCreateAndEditFieldOrdersDialog::OnDeleteFieldOrder() {
    if (!m_pSelected || !m_pWorld) return;
    m_pWorld->RemoveCustomFieldOrder(m_pSelected);
    // The removed order must no longer be selected when the lists are rebuilt, because
    // RebuildCategoryList reads its categories.
    m_pSelected = nullptr;
    RebuildFieldOrderList();
    RebuildCategoryList();
    UpdateDeleteButton();
}

void CCreateAndEditFieldOrdersDialog::OnButtonGroupClicked(UINT id) {
    // The upper bound is the number of rows that exist, so the index is valid. The category range
    // below is a fixed 1000 ids, and OnToggleCategory checks the index itself.
    if (id >= kFirstFieldOrder && id < kFirstFieldOrder + m_FieldOrderButtons.size()) {
        SelectFieldOrder(m_FieldOrderButtons[id - kFirstFieldOrder].get());
        return;
    }
    if (id >= kFirstCategory && id < kFirstCategory + 1000) {
        OnToggleCategory(id);
        return;
    }
    CCustomDialog::OnButtonGroupClicked(id);
}

BOOL CCreateAndEditFieldOrdersDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kNew: OnNewFieldOrder(); return TRUE;
        case kDelete: OnDeleteFieldOrder(); return TRUE;
        default: break;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}
