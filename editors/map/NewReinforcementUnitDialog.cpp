/*
 * Runs the modal form for one scheduled reinforcement. The public members are the form's state:
 * the caller fills them before DoModal, OnInitDialog shows them, and a choice in a popup goes
 * straight into the player, type or place member and onto its button. The name and turn stay in
 * their edit boxes until OnOK reads them back. Nothing here writes to the world; the accepted
 * values are left in the members for the caller to put in a record.
 */
#include "editors/map/NewReinforcementUnitDialog.h"

#include <climits>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorCityDialog.h"
#include "editors/map/ReinforcementsDialog.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/PoiPD.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Hooks.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PopupWnd.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

// Null without a common state, so each caller tests the result of these two before using it.
const CUnitset* NewReinforcementUnitset() { return g_pCommonState ? g_pCommonState->GetUnitset() : nullptr; }
CWorldDescServer* NewReinforcementWorld() { return g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr; }

}  // namespace

CNewReinforcementUnitDialog::CNewReinforcementUnitDialog(CWnd* parent) : CCustomDialog(134, parent) {
    // A type every rules set has: its own first template.
    if (const CUnitset* unitset = NewReinforcementUnitset(); unitset && !unitset->GetUnitTemplates().empty())
        m_strUnitType = unitset->GetUnitTemplates().front()->GetInternalName();
}

// A window that still exists is destroyed here, while the members that wrap its child controls are
// still alive.
CNewReinforcementUnitDialog::~CNewReinforcementUnitDialog() {
    if (m_hWnd) DestroyWindow();
}

// The place test is by text: id 0, or an id that names no city, airfield or reinforcement point,
// gives an empty text and is refused. m_nLocation starts at 0, so a fresh form cannot be accepted
// until a place is chosen.
bool CNewReinforcementUnitDialog::CanAccept() const {
    const CUnitset* unitset = NewReinforcementUnitset();
    if (!unitset || !unitset->FindUnitTemplate(m_strUnitType)) return false;
    CWorldDescServer* world = NewReinforcementWorld();
    return world && !ReinforcementLocationText(*world, m_nLocation).IsEmpty();
}

BOOL CNewReinforcementUnitDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetCaption(GetLanguageText(2251, L"Reinforcements"));
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 350, 300, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndFrame.CreateSubWindow();
    // The controls below are children of the frame's content window, so their coordinates are
    // relative to it, and the pointer is taken only after CreateSubWindow.
    CWnd* content = m_wndFrame.m_pContent;

    // The label rows are 25 pixels apart, with tops at 12, 37, 62, 87 and 112; the button or edit
    // of each row is placed by hand to match.
    auto label = [&](CBCStatic2& l, int textId, const wchar_t* english, int top) {
        l.CreateStatic(GetLanguageText(textId, english), WS_CHILD | WS_VISIBLE, CRect(5, top, 70, top + 20), content);
        l.m_crBackground = RGB(255, 255, 255);
    };
    label(m_lblPlayer, 267, L"Player:", 12);
    label(m_lblName, 14, L"Name:", 37);
    label(m_lblUnit, 553, L"Unit:", 62);
    label(m_lblLocation, 2253, L"Location:", 87);
    label(m_lblTurn, 1299, L"Turn:", 112);

    auto button = [&](CBCStatic2& b, const CRect& rect, UINT id) {
        b.Create(L"", WS_CHILD | WS_VISIBLE, rect, content, id);
        b.m_crBackground = RGB(255, 255, 255);
        b.m_crHoverBackground = RGB(220, 220, 220);
        b.m_bUseHoverBackground = TRUE;
    };
    button(m_btnPlayer, CRect(75, 10, 210, 35), kPlayerButton);
    m_btnPlayer.m_nCaptionX = 23;
    m_pNameEdit = std::make_unique<CEdit>();
    m_pNameEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, CRect(75, 39, 270, 57),
                        content, kNameEdit);
    m_pNameEdit->SetFont(GetFont());
    m_pNameEdit->SetWindowText(m_strUnitName);
    button(m_btnUnit, CRect(70, 60, 250, 85), kUnitButton);
    button(m_btnLocation, CRect(70, 85, 290, 110), kLocationButton);
    m_pTurnEdit = std::make_unique<CEdit>();
    m_pTurnEdit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(75, 114, 105, 132), content, kTurnEdit);
    m_pTurnEdit->SetFont(GetFont());
    CString turn;
    turn.Format(L"%d", m_nTurn);
    m_pTurnEdit->SetWindowText(turn);
    // The lowest row ends at 132, so a content height of 140 holds all five.
    m_wndFrame.m_pContent->SetContentSize(280, 140);

    // The three buttons were created without text; these calls fill them from the members, whether
    // those hold defaults or the caller's values.
    ShowPlayer();
    ShowUnitType();
    ShowLocation();
    AddOKCancelButtons();
    return TRUE;
}

// A number without a player returns early and leaves the button as it was.
void CNewReinforcementUnitDialog::ShowPlayer() {
    CPlayer* player = g_pCommonState ? g_pCommonState->GetPlayer(m_nPlayer) : nullptr;
    if (!player) return;
    m_btnPlayer.SetWindowText(player->GetFlagDisplayName());
    // AddImage adds to the button's pictures, so the flag of the previous player has to go first.
    m_btnPlayer.ClearImages();
    auto* flag = new CMaskedBitmap;
    // A loaded flag is handed over to the button (the last argument, TRUE). One that fails to load
    // or has no width is deleted here, since nothing else holds it.
    if (flag->LoadImageFile(player->GetFlagImagePath(), kMagenta, FALSE) && flag->GetWidth() > 0)
        m_btnPlayer.AddImage(flag, 3, 4, kMagenta, TRUE);
    else delete flag;
    m_btnPlayer.Invalidate();
}

// The button shows the internal name, which is the key FindUnitTemplate takes, while the popup
// lists the external names.
void CNewReinforcementUnitDialog::ShowUnitType() {
    m_btnUnit.SetWindowText(m_strUnitType);
    m_btnUnit.Invalidate();
}

// A dash stands for no place, the same condition under which CanAccept refuses OK.
void CNewReinforcementUnitDialog::ShowLocation() {
    CWorldDescServer* world = NewReinforcementWorld();
    const CString text = world ? ReinforcementLocationText(*world, m_nLocation) : CString();
    m_btnLocation.SetWindowText(text.IsEmpty() ? CString(L"-") : text);
    m_btnLocation.Invalidate();
}

BOOL CNewReinforcementUnitDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kPlayerButton || id == kUnitButton || id == kLocationButton) {
        OpenPopup(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CNewReinforcementUnitDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message carries the button id that OpenPopup passed to ShowAt, which tells the three
    // popups apart.
    if (message == WM_POPUP_CHOSEN) {
        OnPopupItemChosen(static_cast<UINT>(wParam));
        return 1;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// One popup class serves all three buttons, and the items differ in what they carry back: a player
// item its number, a unit item the template's internal name as the extra string, a place item its
// object id. OnPopupItemChosen must read the same field that is filled here.
void CNewReinforcementUnitDialog::OpenPopup(UINT buttonId) {
    CBCStatic2& button = buttonId == kPlayerButton ? m_btnPlayer : buttonId == kUnitButton ? m_btnUnit : m_btnLocation;
    CRect r;
    button.GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    int visibleRows = 15;
    if (buttonId == kPlayerButton) {
        visibleRows = 25;
        if (CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr)
            for (const auto& player : settings->m_Players)
                popup->AddItem(player->GetFlagImagePath(), player->GetFlagDisplayName(), player->m_iNumber, 0, CString());
    } else if (buttonId == kUnitButton) {
        if (const CUnitset* unitset = NewReinforcementUnitset())
            for (const auto& t : unitset->GetUnitTemplates())
                popup->AddItem(CString(), t->GetExternalName(), 0, 0, t->GetInternalName());
    } else if (CWorldDescServer* world = NewReinforcementWorld()) {
        const std::vector<IWorldPoi*> objects = world->GetAllObjects();
        // Adds a heading that cannot be chosen, then the objects of one class. The argument kind
        // is a null pointer passed only for its type, which decltype turns into the target of the
        // dynamic_cast; objects of other classes and removed ones are skipped.
        auto group = [&](int textId, const wchar_t* english, auto kind, auto caption) {
            popup->AddDisabledItem(CString(), GetLanguageText(textId, english), 0, 0, CString());
            for (IWorldPoi* poi : objects) {
                auto* object = dynamic_cast<decltype(kind)>(poi);
                if (!object || poi->IsRemoved()) continue;
                popup->AddItem(CString(), caption(*object), object->GetObjectId(), 0, CString());
            }
        };
        auto byName = [](auto& object) { return L"   " + object.GetName(); };
        group(1399, L"Cities", static_cast<CCity*>(nullptr), byName);
        group(1643, L"Airfields", static_cast<CAirfield*>(nullptr), byName);
        group(2254, L"Reinforcement Points", static_cast<CReinforcementsPoint*>(nullptr), [](CReinforcementsPoint& p) {
            CString text;
            text.Format(L"   %d", p.m_iNumber);
            return text;
        });
    }
    // The height is given in rows: 25 for players, 15 for units and places.
    popup->ShowAt(r.left + 16, r.top - 4, visibleRows * popup->m_nItemHeight, this, static_cast<int>(buttonId));
}

// The choice lies in static members of CGeneralPopup3, shared by all its popups, so it is copied
// into the form's own member at once.
void CNewReinforcementUnitDialog::OnPopupItemChosen(UINT notifyId) {
    switch (notifyId) {
        case kPlayerButton:
            m_nPlayer = CGeneralPopup3::m_nChosenValue;
            ShowPlayer();
            break;
        case kUnitButton:
            m_strUnitType = CGeneralPopup3::m_strChosenExtra;
            ShowUnitType();
            break;
        case kLocationButton:
            m_nLocation = CGeneralPopup3::m_nChosenValue;
            ShowLocation();
            break;
        default: break;
    }
}

void CNewReinforcementUnitDialog::OnOK() {
    // A record without a known type or a place would never arrive.
    if (!CanAccept()) {
        // The form stays open, and the name and turn members keep their old values.
        Beep(500, 10);
        return;
    }
    m_strUnitName = m_pNameEdit->WindowText();
    // The bounds are the whole int range, so zero and negative turns are not ruled out here.
    m_nTurn = ReadClampedInt(m_pTurnEdit->WindowText(), INT_MIN, INT_MAX);
    EndDialog(IDOK);
}
