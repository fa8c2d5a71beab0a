/*
 * Lists the reinforcement records of the server world and edits them in place. BuildRows makes one
 * button per record, and the selection is a pointer to the record, not to its row, so it outlives
 * the rebuild that follows each change. Add and Edit run CNewReinforcementUnitDialog and copy its
 * members into a record, Delete removes one, and all three touch the world's list or record under
 * its mutex. The world owns the records; the rows and the selection hold bare pointers, which must
 * be dropped before a record goes.
 */
#include "editors/map/ReinforcementsDialog.h"

#include <mutex>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "editors/map/NewReinforcementUnitDialog.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/PoiPD.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/ingame/ObjectPictures.h"
#include "world/Player.h"

namespace {

CWorldDescServer* ReinforcementsWorld() { return g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr; }

// Null when there is no common state, no rules set or no such type; BuildRows draws the record in
// grey in each of these cases.
const CUnitTemplate* ReinforcementTemplate(const CString& type) {
    const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    return unitset ? unitset->FindUnitTemplate(type) : nullptr;
}

}  // namespace

// A null object fails all three casts and so falls through to the empty text, which
// CNewReinforcementUnitDialog::CanAccept reads as no place. With the English text, point number 3
// gives "Reinforcement Point: 3".
CString ReinforcementLocationText(CWorldDescServer& world, int objectId) {
    CBaseObject* object = objectId != 0 ? world.GetObject(objectId) : nullptr;
    if (auto* city = dynamic_cast<CCity*>(object)) return city->GetName();
    if (auto* airfield = dynamic_cast<CAirfield*>(object)) return airfield->GetName();
    if (auto* point = dynamic_cast<CReinforcementsPoint*>(object)) {
        CString text;
        text.Format(L"%s %d", GetLanguageText(2252, L"Reinforcement Point:").GetString(), point->m_iNumber);
        return text;
    }
    return CString();
}

CReinforcementsDialog::CReinforcementsDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// The row buttons are children of the list's content window, so they are destroyed before the
// dialog's window is.
CReinforcementsDialog::~CReinforcementsDialog() {
    m_Rows.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CReinforcementsDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetCaption(GetLanguageText(2251, L"Reinforcements"));
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 480, 400, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndList.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndList.CreateSubWindow();

    // One bitmap serves all three buttons. It stays a member, and AddImage gets FALSE, so that no
    // button takes it over.
    m_bmpButton.LoadImageFile(L"Data\\Skins\\Default\\ButtonBlank70.bmp", kMagenta, FALSE);
    // Each button is 71 wide and starts 80 after the one before, which leaves a gap of 9: Add
    // spans 25 to 96 and Edit starts at 105.
    const struct {
        CBCStatic2* button;
        int textId;
        const wchar_t* english;
        UINT id;
        int left;
    } buttons[] = {{&m_btnAdd, 13, L"Add", kAdd, 25},
                   {&m_btnEdit, 861, L"Edit", kEdit, 105},
                   {&m_btnDelete, 489, L"Delete", kDelete, 185}};
    for (const auto& b : buttons) {
        b.button->Create(GetLanguageText(b.textId, b.english), WS_CHILD | WS_VISIBLE, CRect(b.left, 355, b.left + 71, 384),
                         this, b.id);
        b.button->AddImage(&m_bmpButton, 0, 0, kMagenta, FALSE);
        b.button->m_nAlignment = 6;
        b.button->m_crBackground = g_crButtonFace;
    }
    // The rows need the list's content window, so this comes after CreateSubWindow.
    BuildRows();
    AddOKButton();
    return TRUE;
}

// Makes the rows anew in the order of the world's list, with position and child id counted up
// together: the third record lies at y 80 to 120 and has the id 10002.
void CReinforcementsDialog::BuildRows() {
    // The old buttons go first, which frees their ids for the new ones.
    m_Rows.clear();
    CWorldDescServer* world = ReinforcementsWorld();
    CGeneralSubWindow* content = m_wndList.m_pContent;
    int y = 0;
    UINT id = kFirstRow;
    if (world && content) {
        for (const auto& owned : world->GetReinforcementUnits()) {
            CReinforcementUnit* record = owned.get();
            const CUnitTemplate* unitTemplate = ReinforcementTemplate(record->m_strUnitType);
            SRow row;
            row.record = record;
            row.button = std::make_unique<CBCStatic2>();
            row.button->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, y, 440, y + 40), content, id++);
            // Comparing records rather than rows brings the highlight back after a rebuild.
            row.button->m_crBackground = record == m_pSelected ? RGB(220, 220, 220) : RGB(255, 255, 255);
            if (unitTemplate) {
                if (const CUnitPicture* picture = unitTemplate->GetBitmap())
                    AddUnitPictureToButton(*picture, *row.button, 24, 20);
            }
            // The common state needs no test here: a world that is not null was obtained through
            // it.
            if (CPlayer* player = g_pCommonState->GetPlayer(record->m_iPlayer)) {
                auto* flag = new CMaskedBitmap;
                if (flag->LoadImageFile(player->GetFlagImagePath(), kMagenta, FALSE) && flag->GetWidth() > 0)
                    row.button->AddImage(flag, 32, 4, kMagenta, TRUE);
                else delete flag;
            }
            // The name stands above the type. Without a name the type stands alone, with no blank
            // line over it.
            CString unit = record->m_strUnitName;
            if (!unit.IsEmpty()) unit += L"\n";
            unit += record->m_strUnitType;
            // The measured height centres the text in the 40 pixel row: a text 26 high starts at
            // (40 - 26) / 2 = 7. The turn and place are centred in the same way by lineTop.
            const CSize size = GetTextSize(unit, 800, nullptr);
            // A type the rules set lacks: still listed, greyed, so it can be deleted.
            const COLORREF textColour = unitTemplate ? RGB(0, 0, 0) : kUnknownTypeText;
            if (CTextDesc* text = row.button->AddTextBox(unit, 55, (40 - size.cy) / 2, 800)) text->m_crColor = textColour;
            CString turn;
            turn.Format(L"%s %d", GetLanguageText(1299, L"Turn:").GetString(), record->m_iArrivalTurn);
            const int lineTop = (40 - GetTextSize(turn, 800, nullptr).cy) / 2;
            if (CTextDesc* text = row.button->AddText(turn, 200, lineTop)) text->m_crColor = textColour;
            // A place that cannot be named leaves its column blank, and the row is still listed.
            const CString place = ReinforcementLocationText(*world, record->m_iLocationId);
            if (!place.IsEmpty())
                if (CTextDesc* text = row.button->AddText(place, 280, lineTop)) text->m_crColor = textColour;
            m_Rows.push_back(std::move(row));
            y += 40;
        }
    }
    // Also reached without a world or records; the height is then 0.
    if (content) content->SetContentSize(100, y);
}

// The scroll position is read first, before the content is resized, and is applied last, when
// BuildRows has given the content its full height again.
void CReinforcementsDialog::RebuildRowsKeepingScroll() {
    CGeneralSubWindow* content = m_wndList.m_pContent;
    const int scrollY = content ? content->m_nScrollY : 0;
    if (content) content->SetContentSize(100, 100);
    BuildRows();
    if (content) content->ScrollBy(0, scrollY);
}

BOOL CReinforcementsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kAdd: OnAdd(); return TRUE;
        case kEdit: OnEdit(); return TRUE;
        case kDelete: OnDelete(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

void CReinforcementsDialog::OnButtonGroupClicked(UINT id) {
    // An id outside 10000 to 11000 leaves the selection as it is.
    if (id < kFirstRow || id > 11000) return;
    for (SRow& row : m_Rows) {
        const bool clicked = static_cast<UINT>(row.button->GetDlgCtrlID()) == id;
        const bool was = row.record == m_pSelected;
        if (clicked) m_pSelected = row.record;
        if (clicked != was) {
            row.button->m_crBackground = clicked ? RGB(220, 220, 220) : RGB(255, 255, 255);
            row.button->Invalidate();
        }
    }
}

void CReinforcementsDialog::OnAdd() {
    CWorldDescServer* world = ReinforcementsWorld();
    if (!world) return;
    // Without a selection the form keeps its own defaults: player 1, turn 2, the first template
    // and no place.
    CNewReinforcementUnitDialog dialog(this);
    if (m_pSelected) {
        // A like unit is quickly added: everything but the name.
        dialog.m_nLocation = m_pSelected->m_iLocationId;
        dialog.m_strUnitType = m_pSelected->m_strUnitType;
        dialog.m_nTurn = m_pSelected->m_iArrivalTurn;
        dialog.m_nPlayer = m_pSelected->m_iPlayer;
    }
    if (dialog.DoModal() != IDOK) return;
    // The record is filled before the mutex is taken, so the lock covers only the handover to the
    // world. It is not held while the form is open or while the rows are rebuilt.
    auto record = std::make_unique<CReinforcementUnit>();
    record->m_iLocationId = dialog.m_nLocation;
    record->m_iPlayer = dialog.m_nPlayer;
    record->m_strUnitName = dialog.m_strUnitName;
    record->m_strUnitType = dialog.m_strUnitType;
    record->m_iArrivalTurn = dialog.m_nTurn;
    {
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        world->AddReinforcementUnit(std::move(record));
    }
    RebuildRowsKeepingScroll();
}

// The selected record is changed in place, so its address stays the same and the selection and
// highlight still hold after the rebuild. Cancel leaves it untouched.
void CReinforcementsDialog::OnEdit() {
    CWorldDescServer* world = ReinforcementsWorld();
    if (!world || !m_pSelected) return;
    CNewReinforcementUnitDialog dialog(this);
    dialog.m_nLocation = m_pSelected->m_iLocationId;
    dialog.m_strUnitType = m_pSelected->m_strUnitType;
    dialog.m_nTurn = m_pSelected->m_iArrivalTurn;
    dialog.m_nPlayer = m_pSelected->m_iPlayer;
    dialog.m_strUnitName = m_pSelected->m_strUnitName;
    if (dialog.DoModal() != IDOK) return;
    {
        // All five fields change under one lock, so a thread that takes this mutex to read the
        // record cannot find it half changed.
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        m_pSelected->m_iLocationId = dialog.m_nLocation;
        m_pSelected->m_strUnitType = dialog.m_strUnitType;
        m_pSelected->m_iArrivalTurn = dialog.m_nTurn;
        m_pSelected->m_iPlayer = dialog.m_nPlayer;
        m_pSelected->m_strUnitName = dialog.m_strUnitName;
    }
    RebuildRowsKeepingScroll();
}

void CReinforcementsDialog::OnDelete() {
    CWorldDescServer* world = ReinforcementsWorld();
    if (!world || !m_pSelected) return;
    // The pointer moves to a local because the selection is cleared first; otherwise m_pSelected
    // would still name the removed record when BuildRows compares with it, or when Edit is pressed
    // next.
    CReinforcementUnit* record = m_pSelected;
    m_pSelected = nullptr;
    // The rows point at the record: they go before it does.
    m_Rows.clear();
    {
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        world->RemoveReinforcementUnit(record);
    }
    RebuildRowsKeepingScroll();
}
