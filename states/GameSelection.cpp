// The game screen's selection: clicks and the band on the map, the unit,
// city and airfield command panel rebuilt for each selection, the order
// commands, disbanding, the field-orders menu's entries, the cities that
// need orders and the walk over idle units.
#include <algorithm>
#include <cmath>

#include "app/CommonState.h"
#include "app/TutorialWindow.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/PoiMobile.h"
#include "objects/Unit.h"
#include "objects/UnitGroup.h"
#include "platform/MainWindowPost.h"
#include "platform/Mutex.h"
#include "rules/CustomFieldOrder.h"
#include "rules/UnitCategory.h"
#include "rules/Unitset.h"
#include "objects/UnitOrder.h"
#include "states/GameAppState.h"
#include "ui/ingame/ReportSeams.h"
#include "ui/ingame/StateSeams.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"
#include "world/WorldDescPlayer.h"


namespace {

constexpr UINT kCtrl = 0x0008;  // MK_CONTROL

// The unit panel's controls, shown together.
const int kUnitControls[] = {8583, 8552, 8777, 8846, 8778, 8041, 8136, 8524, 8039, 8733};
// 8750 is the production button; 8743 to 8746 are the four buttons UpdateUnitOrdersPanel places in
// a row beside it.
const int kCityControls[] = {8750, 8743, 8744, 8745, 8746};

// Removed or hidden things cannot be picked. A CPoiObject decides for itself; anything else on the
// map can be selected unless it is a mountain.
bool Selectable(IWorldPoi* poi) {
    if (!poi || poi->IsRemoved() || !poi->IsShownOnMap()) return false;
    CPoiObject* object = poi->AsPoiObject();
    return object ? object->IsSelectable() : poi->GetKind() != enumPoiMountain;
}

// Accepts null and buttons without a window, so callers can pass the result of FindControl
// unchecked.
void Show(CBCButton* b, bool show) {
    if (b && b->m_hWnd) b->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

// Player number 0 gets the selected objects of every owner, any other number only its own. If
// player 2 has selected a unit of his own and one of player 3, only the first is returned, which
// keeps the commands below from touching foreign units even though clicks can select them.
std::vector<IWorldPoi*> CGameAppState::CollectSelectedObjects() const {
    std::vector<IWorldPoi*> out;
    if (!m_pWorld) return out;
    const int player = GetPlayerNumber();
    for (IWorldPoi* poi : m_pWorld->GetAllObjects())
        if (poi->IsSelected() && !poi->IsRemoved() && (player == 0 || poi->GetOwner() == player)) out.push_back(poi);
    return out;
}

// Straight distance from the press to the pointer in map coordinates. A press at 100,100 with the
// pointer at 130,140 gives hypot(30, 40) = 50. Outside mode 5, or before the button goes down, it
// is 0.
float CGameAppState::GetDistanceToolLength() const {
    if (m_nClickMode != 5 || !m_bDistanceDrag) return 0.0f;
    return std::hypot(m_fPointerX - m_fDistanceStartX, m_fPointerY - m_fDistanceStartY);
}

void CGameAppState::SetClickMode(int mode) {
    m_nClickMode = mode;
    // Any change of mode ends a running measurement, so the tool does not resume from an old
    // starting point.
    m_bDistanceDrag = false;
}

bool CGameAppState::AcceptsMapOrders() const { return !IsGameOver(); }

void CGameAppState::OnLButtonDown(UINT flags, int x, int y) {
    // A press means the player has taken over the map, so the recentring left pending by
    // RefreshViewsForNewTurn is called off, even if the click itself leads to nothing.
    m_bCentrePending = false;
    if (!m_pWorld || !m_pMapWindow) return;
    const CPoint p = m_pMapWindow->ScreenToWorldWrapped(x, y);
    // Only the starting point is recorded here; the press then goes on to select as in any other
    // mode.
    if (m_nClickMode == 5) {
        m_bDistanceDrag = true;
        m_fDistanceStartX = static_cast<float>(p.x);
        m_fDistanceStartY = static_cast<float>(p.y);
    }
    {
        // Selection flags are changed under the world's mutex. The block ends the lock before the
        // panel is rebuilt.
        qel::ScopedLock lock(m_pWorld->GetMutex());
        // A plain click replaces the selection, while Ctrl adds to it. Objects hit are only ever
        // switched on, so a Ctrl click on a selected object leaves it selected.
        if (!(flags & kCtrl)) {
            m_pWorld->DeselectAllObjects();
            m_pWorld->ClearSelectionList();
        }
        std::vector<IWorldPoi*> hits;
        m_pWorld->GetTopLevelObjectsAt(static_cast<float>(p.x), static_cast<float>(p.y), hits);
        for (IWorldPoi* poi : hits)
            if (Selectable(poi)) poi->SetSelected(true);
    }
    m_pWorld->m_bRedrawRequest = true;
    UpdateUnitOrdersPanel();
}

void CGameAppState::OnMapMouseMove(bool leftDown, float pressX, float pressY, float x, float y) {
    // Noted before the early return, because the distance tool reads the pointer in mode 5, where
    // no band is drawn.
    m_fPointerX = x;
    m_fPointerY = y;
    if (!m_pMapWindow || !leftDown || m_nClickMode == 5) return;
    m_pMapWindow->m_bShowBand = true;
    // The marks are rebuilt on each move; otherwise objects would stay marked after the band had
    // shrunk away from them.
    m_pMapWindow->ClearBandMarks();
    m_pMapWindow->MarkObjectsInRect(static_cast<int>(pressX), static_cast<int>(pressY), static_cast<int>(x),
                                    static_cast<int>(y));
}

void CGameAppState::OnLButtonUp(UINT, int, int) {
    // The distance tool lasts for one drag, and letting go returns to the ordinary mode.
    if (m_nClickMode == 5) SetClickMode(0);
    if (!m_pWorld || !m_pMapWindow) return;
    {
        qel::ScopedLock lock(m_pWorld->GetMutex());
        // Only adds to the selection. The press has already cleared the old one unless Ctrl was
        // held, so a band with Ctrl extends what was selected before.
        for (IWorldPoi* poi : m_pWorld->GetAllObjects())
            if (m_pMapWindow->IsBandMarked(poi) && Selectable(poi)) poi->SetSelected(true);
    }
    // The marks have now become selection; left standing, they would select the same objects again
    // at the next release.
    m_pMapWindow->ClearBandMarks();
    m_pMapWindow->m_bShowBand = false;
    m_pWorld->m_bRedrawRequest = true;
    UpdateUnitOrdersPanel();
}

// The description opens even for objects that cannot be selected, provided they are a CPoi.
// Selecting here adds to what is already selected.
void CGameAppState::OnMapDoubleClick(IWorldPoi& object) {
    if (Selectable(&object)) {
        object.SetSelected(true);
        UpdateUnitOrdersPanel();
    }
    if (auto* poi = dynamic_cast<CPoi*>(&object)) poi->ShowDescriptionDialog();
}

void CGameAppState::ShowUnitControls(bool show) {
    for (int id : kUnitControls) Show(FindControl(id), show);
    // The disband toggle is not in kUnitControls, so it has to be shown and hidden along with them
    // here.
    Show(FindControl(8188), show);
    for (CBCButton* line : m_Separators) Show(line, show);
}

void CGameAppState::ShowCityControls(bool show) {
    for (int id : kCityControls) Show(FindControl(id), show);
    Show(m_pBuildLabel, show);
}

// Counts the selection in one pass, then shows a single layout: mobiles come before cities, and
// cities before airfields, so a unit selected together with a city brings up the unit panel. Call
// it after anything that changes the selection or its orders, since the buttons keep no state of
// their own in step.
void CGameAppState::UpdateUnitOrdersPanel() {
    RedrawUnitBar();
    // Airfield placement and the distance tool survive a refresh; every other mode falls back to
    // 0.
    if (m_nClickMode != 5) m_nClickMode = m_nClickMode == 4 ? 4 : 0;
    // Stays 0 when nothing is selected; each layout below sets its own right edge.
    m_nPanelRightEdge = 0;
    int cities = 0, airfields = 0, airfieldsMarked = 0, mobiles = 0, units = 0, groups = 0;
    int withOrders = 0, repeat = 0, disbanding = 0, canUpgrade = 0, damaged = 0, airfieldBuilders = 0;
    int sentry = 0, sentryTurns = 0, sentryRepaired = 0;
    int noOrders = 0, defaults = 0, defaultsPassive = 0, custom = 0;
    // Indexed by field order number. Orders 0, 9 and 10 are counted separately and negative ones
    // mean no orders, so only 1 to 8 land here.
    int kinds[11] = {};
    CString customName;
    bool customMixed = false;
    IWorldPoi* firstCity = nullptr;
    for (IWorldPoi* poi : CollectSelectedObjects()) {
        switch (poi->GetKind()) {
            case enumPoiCity:
                if (!firstCity) firstCity = poi;
                ++cities;
                break;
            case enumPoiAirfield:
                ++airfields;
                if (auto* a = dynamic_cast<CAirfield*>(poi); a && a->IsDisbanding()) ++airfieldsMarked;
                break;
            default: break;
        }
        CPoiMobile* mobile = poi->AsPoiMobile();
        if (!mobile) continue;
        ++mobiles;
        if (poi->GetKind() == enumPoiUnitGroup) ++groups;
        else ++units;
        const int order = mobile->GetFieldOrder();
        if (order < 0) ++noOrders;
        else if (order == 0) {
            // A default order attacks only with a combat unit.
            ++defaults;
            if (!mobile->IsCombatUnit()) ++defaultsPassive;
        }
        else if (order == 9 || order == 10) {
            // The old count is tested before it goes up, so the first custom order only supplies
            // the name and later ones are compared with the one before. The names A, A, B set the
            // mixed flag at the third unit.
            if (custom++ && mobile->GetCustomFieldOrder() != customName) customMixed = true;
            customName = mobile->GetCustomFieldOrder();
        } else if (order < 11) {
            ++kinds[order];
        }
        if (mobile->GetOrderCount() > 0) ++withOrders;
        if (mobile->GetRepeatOrders()) ++repeat;
        if (mobile->HasDisbandOrder()) ++disbanding;
        if (mobile->IsSentryIndefinitely()) ++sentry;
        if (mobile->IsSentryForTurns()) ++sentryTurns;
        if (mobile->IsSentryUntilRepaired()) ++sentryRepaired;
        if (mobile->CanBuildAirfields()) ++airfieldBuilders;
        // Anything that is not a CUnit adds to neither count, so such a selection alone leaves the
        // upgrade and repair buttons disabled.
        if (auto* unit = dynamic_cast<CUnit*>(poi)) {
            if (unit->CanUpgrade()) ++canUpgrade;
            if (unit->GetHitPoints() < unit->GetMaxHitPoints()) ++damaged;
        }
    }

    if (mobiles > 0) {
        ShowCityControls(false);
        Show(m_pAirfieldDisband, false);
        // Placement mode makes no sense once the selection holds nobody who can build an airfield.
        if (airfieldBuilders == 0 && m_nClickMode == 4) m_nClickMode = 0;
        if (CBCButton* build = FindControl(8041)) build->EnableWindow(airfieldBuilders > 0);
        // The field orders' caption: one kind shared by every selected mobile.
        static const struct {
            int kind, textId;
            const wchar_t* text;
        } kKinds[] = {{1, 601, L"Attack Weaker Enemy Units"},
                      {2, 602, L"Attack All Enemy Units"},
                      {3, 603, L"Attack Ground Units"},
                      {4, 604, L"Attack Air Units"},
                      {6, 605, L"Attack Sea Units"}};
        CString caption = GetLanguageText(569, L"Field Orders");
        m_bFieldOrdersEnabled = true;
        // Each test compares a count with the number of mobiles, so a caption appears only when
        // all of them agree. Two units without orders and one with a default order match none of
        // the three and fall through to the last branch.
        if (noOrders == mobiles) {
            caption = GetLanguageText(600, L"No Field Orders");
        } else if (defaults == mobiles) {
            // With three default units of which one is no combat unit, the passive count is 1,
            // neither 0 nor 3, and the neutral caption is used.
            caption = defaultsPassive == 0         ? GetLanguageText(624, L"Default (Aggressive)")
                      : defaultsPassive == mobiles ? GetLanguageText(625, L"Default (Passive)")
                                                   : GetLanguageText(599, L"Default Field Orders");
        } else if (custom == mobiles) {
            caption = customMixed ? GetLanguageText(623, L"( Mixed Custom Orders )")
                      : customName.IsEmpty() ? GetLanguageText(627, L"Custom Field Order")
                                             : customName;
        } else {
            // Assume a mixture first. Two units on Attack Air and one on Attack Sea give counts of
            // 2 and 1 against 3 mobiles, so the general caption stays, the button is disabled and
            // OpenFieldOrdersMenu refuses to open.
            m_bFieldOrdersEnabled = false;
            for (const auto& k : kKinds)
                if (kinds[k.kind] == mobiles) {
                    caption = GetLanguageText(k.textId, k.text);
                    m_bFieldOrdersEnabled = true;
                }
        }
        if (CBCButton* field = FindControl(8583)) {
            field->SetWindowText(caption);
            field->m_crText = m_bFieldOrdersEnabled ? 0 : RGB(0x50, 0x50, 0x00);
            field->EnableWindow(m_bFieldOrdersEnabled);
        }
        // A toggle looks pressed only when every selected mobile has that state; with two of three
        // units on repeat it stays up.
        auto pressed = [&](int id, bool on) {
            if (CBCButton* b = FindControl(id)) b->SetCheck(on ? 1 : 0, FALSE);
        };
        pressed(8552, sentry == mobiles);
        pressed(8777, sentryTurns == mobiles);
        pressed(8778, sentryRepaired == mobiles);
        pressed(8524, repeat == mobiles);
        pressed(8188, disbanding == mobiles);
        // Here one is enough: a single damaged unit enables the repair sentry for the whole
        // selection, and ApplyCommandToSelection later skips the healthy ones.
        auto enable = [&](int id, bool on) {
            if (CBCButton* b = FindControl(id)) b->EnableWindow(on);
        };
        enable(8778, damaged > 0);
        enable(8136, canUpgrade > 0);
        enable(8039, withOrders > 0);
        enable(8733, withOrders > 0);
        ShowUnitControls(true);
        m_nPanelRightEdge = 800;
    } else if (cities > 0) {
        ShowUnitControls(false);
        Show(m_pAirfieldDisband, false);
        if (CBCButton* production = FindControl(8750)) {
            CString text;
            // The first build item is shown for a lone city only; with several cities the button
            // stays blank, as their queues may differ.
            if (cities == 1) {
                auto* city = dynamic_cast<CCity*>(firstCity);
                text = city && city->GetBuildQueueCount() > 0 ? city->GetBuildQueueItem(0)
                                                               : GetLanguageText(628, L"no orders");
            }
            production->SetWindowText(text);
            production->MoveWindow(240, 132, 181, 28, TRUE);
        }
        if (m_pBuildLabel) m_pBuildLabel->MoveWindow(205, 132, 35, 28, TRUE);
        const int rallyX[] = {430, 460, 490, 525};
        // The ids follow one another, so 8743 + i pairs each button with its entry in rallyX.
        for (int i = 0; i < 4; ++i)
            if (CBCButton* b = FindControl(8743 + i)) b->MoveWindow(rallyX[i], 133, 29, 25, TRUE);
        ShowCityControls(true);
        m_nPanelRightEdge = 525;
    } else if (airfields > 0) {
        ShowUnitControls(false);
        ShowCityControls(false);
        // As with units, the button is pressed only if every selected airfield is marked.
        if (m_pAirfieldDisband) m_pAirfieldDisband->SetCheck(airfieldsMarked == airfields ? 1 : 0, FALSE);
        Show(m_pAirfieldDisband, true);
        m_nPanelRightEdge = 240;
    } else {
        ShowUnitControls(false);
        ShowCityControls(false);
        Show(m_pAirfieldDisband, false);
    }
    (void)units;
    (void)groups;
    if (m_pReports) {
        m_pReports->ShowSelection();
        m_pReports->RefreshRowHighlights();
    }
}

// Builds the menu as pairs of value and name that ApplyFieldOrder can use directly. Value 9
// carries a unit category's name and 10 a custom order's name; the fixed orders leave the name
// empty.
std::vector<CGameAppState::SFieldOrderItem> CGameAppState::GetFieldOrderItems() const {
    std::vector<SFieldOrderItem> items = {
        {GetLanguageText(599, L"Default Field Orders"), 0, CString(), false},
        {GetLanguageText(600, L"No Field Orders"), -1, CString(), true},
        {GetLanguageText(601, L"Attack Weaker Enemy Units"), 1, CString(), false},
        {GetLanguageText(602, L"Attack All Enemy Units"), 2, CString(), false},
        {GetLanguageText(603, L"Attack Ground Units"), 3, CString(), false},
        {GetLanguageText(604, L"Attack Air Units"), 4, CString(), false},
        {GetLanguageText(605, L"Attack Sea Units"), 6, CString(), false},
    };
    if (CUnitset* rules = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr) {
        for (const auto& category : rules->GetUnitCategories()) {
            // Only categories flagged for field orders become entries, and the menu text wraps the
            // name while the name itself is kept for the order.
            if (!category->m_bFieldOrder) continue;
            CString text;
            text.Format(GetLanguageText(606, L"Attack %s"), category->m_strName.GetString());
            items.push_back({text, 9, category->m_strName, false});
        }
    }
    if (m_pPlayerWorld) {
        // Puts one separator above the first custom order and none between the rest.
        bool first = true;
        for (const auto& order : m_pPlayerWorld->GetCustomFieldOrders()) {
            items.push_back({order->m_strName, 10, order->m_strName, first});
            first = false;
        }
    }
    // Shares value 10 with the custom orders and is told apart by its empty name alone.
    items.push_back({GetLanguageText(607, L"Create/Edit Field Order"), 10, CString(), true});
    return items;
}

void CGameAppState::OpenFieldOrdersMenu() {
    CBCButton* button = FindControl(8583);
    if (!m_pPlayerWorld || !m_bFieldOrdersEnabled || !button) return;
    static const wchar_t* const kAsterisk = L"Data\\Images\\Orders-AttackAsterisk.png";
    // Category and custom orders, values 9 and 10, have no picture of their own and fall to the
    // asterisk.
    auto image = [](int value) -> const wchar_t* {
        switch (value) {
            case 0:
            case -1: return L"Data\\Images\\FieldOrders.png";
            case 1: return L"Data\\Images\\Orders-AttackWeaker.png";
            case 2: return L"Data\\Images\\Orders-AttackAll.png";
            case 3: return L"Data\\Images\\Orders-AttackGround.png";
            case 4: return L"Data\\Images\\Orders-AttackAircraft.png";
            case 6: return L"Data\\Images\\Orders-AttackSeaUnits.png";
            default: return kAsterisk;
        }
    };
    auto* popup = new CGeneralPopup3(g_pMainDlg);  // deletes itself when it closes
    popup->m_nWidth = 400;
    for (const SFieldOrderItem& item : GetFieldOrderItems()) {
        if (item.separatorBefore) popup->AddSeparator();
        // The name goes in as the item's extra, so the choice comes back as the same pair of value
        // and name.
        popup->AddItem(image(item.value), item.text, item.value, 0, item.name);
    }
    CRect r;
    button->GetWindowRect(&r);
    // The last argument is the id that OnPopupNotify looks for in wParam; the two must agree.
    popup->ShowAt(r.left - 5, r.bottom, 600, g_pMainDlg, 8583);
}

int CGameAppState::OnPopupNotify(WPARAM wParam, LPARAM) {
    // The popup leaves the choice in static members, which the next popup can overwrite, so they
    // are read straight away.
    if (wParam == 8583) ApplyFieldOrder(CGeneralPopup3::m_nChosenValue, CGeneralPopup3::m_strChosenExtra);
    return 1;
}

void CGameAppState::ApplyFieldOrder(int value, const CString& name) {
    // This is the Create/Edit entry. It posts a command and returns, leaving the orders of the
    // selected units as they are.
    if (value == 10 && name.IsEmpty()) {
        qel::PostMainWindowCommand(8584);
        return;
    }
    const std::vector<IWorldPoi*> selected = CollectSelectedObjects();
    // The tutorial is told once for each selected mobile, before any order changes.
    for (IWorldPoi* poi : selected)
        if (poi->AsPoiMobile()) Tutorial_GiveFieldOrdersToAUnit();
    for (IWorldPoi* poi : selected)
        if (CPoiMobile* mobile = poi->AsPoiMobile()) mobile->SetFieldOrder(value, name);
    UpdateUnitOrdersPanel();
}

// Ids that the switch does not know change no orders, but the panel is still refreshed. All
// changes to orders happen under the world's mutex, which is released before the panel is rebuilt.
void CGameAppState::ApplyCommandToSelection(int id) {
    if (!m_pWorld) return;
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    std::vector<IWorldPoi*> selected = CollectSelectedObjects();
    // Decided for the whole selection before anything changes. With repeat on, off, on, the press
    // turns all three on, and the next press turns all off. Deciding inside the loop would swap
    // each unit separately and keep the mixture.
    bool anyRepeatOff = false;
    for (IWorldPoi* poi : selected)
        if (CPoiMobile* m = poi->AsPoiMobile(); m && !m->GetRepeatOrders()) anyRepeatOff = true;
    {
        qel::ScopedLock lock(m_pWorld->GetMutex());
        for (IWorldPoi* poi : selected) {
            CPoiMobile* mobile = poi->AsPoiMobile();
            // 8039 clears all orders and 8733 takes back only the last one. Both also lift an
            // airfield's disband mark, which has to happen before the test for mobiles skips it.
            if (id == 8039 || id == 8733) {
                if (auto* a = dynamic_cast<CAirfield*>(poi)) a->SetDisband(false);
                if (!mobile || mobile->GetOrderCount() == 0) continue;
                if (id == 8039) mobile->ClearOrders();
                else if (CUnitOrder* last = mobile->GetOrderAt(mobile->GetOrderCount() - 1)) mobile->RemoveOrder(*last);
                continue;
            }
            if (!mobile) continue;
            // A unit inside a group gets no sentry order of its own, and its existing orders stay
            // untouched.
            const bool inGroup = poi->GetContainer() && poi->GetContainer()->GetKind() == enumPoiUnitGroup;
            switch (id) {
                case 8524: mobile->SetRepeatOrders(anyRepeatOff); break;
                case 8552:
                case 8777:
                case 8846:
                    if (inGroup) break;
                    // Holding Ctrl keeps the orders already given; otherwise the sentry order
                    // replaces them.
                    if (!ctrl) mobile->ClearOrders();
                    if (id == 8552) mobile->OrderSentryIndefinitely();
                    else mobile->OrderSentryForTurns(id == 8777 ? 1 : 5);
                    break;
                case 8778:
                    if (inGroup) break;
                    // Tested before the orders are cleared, so a unit at full strength in a mixed
                    // selection keeps its orders. Objects that are not a CUnit pass this test.
                    if (auto* unit = dynamic_cast<CUnit*>(poi); unit && unit->GetHitPoints() >= unit->GetMaxHitPoints())
                        break;
                    if (!ctrl) mobile->ClearOrders();
                    mobile->OrderSentryUntilRepaired();
                    break;
                default: break;
            }
        }
    }
    m_pWorld->m_bRedrawRequest = true;
    UpdateUnitOrdersPanel();
}

// Works as a toggle over the whole selection. If even one object is marked, the press removes all
// marks; only with none marked does it ask and then mark everything. With one of three units
// marked, it takes a second press to disband all three.
void CGameAppState::OnDisband() {
    std::vector<IWorldPoi*> selected = CollectSelectedObjects();
    int units = 0, unitsMarked = 0, airfields = 0, airfieldsMarked = 0;
    for (IWorldPoi* poi : selected) {
        if (auto* a = dynamic_cast<CAirfield*>(poi)) {
            ++airfields;
            airfieldsMarked += a->IsDisbanding();
        } else if (CPoiMobile* m = poi->AsPoiMobile()) {
            ++units;
            unitsMarked += m->HasDisbandOrder();
        }
    }
    if (units + airfields == 0) return;
    if (unitsMarked + airfieldsMarked > 0) {
        // Pressed again: every mark goes, nothing asked.
        for (IWorldPoi* poi : selected) {
            if (auto* a = dynamic_cast<CAirfield*>(poi)) a->SetDisband(false);
            else if (CPoiMobile* m = poi->AsPoiMobile()) m->RemoveDisbandOrders();
        }
        UpdateUnitOrdersPanel();
        return;
    }
    CString text;
    // A mixture of units and airfields gets the general wording; otherwise the text follows the
    // kind and the number.
    if (units && airfields) text = GetLanguageText(608, L"Are you sure you want to disband them?");
    else if (units == 1) text = GetLanguageText(611, L"Are you sure you want to disband this unit?");
    else if (units > 1) text = GetLanguageText(612, L"Are you sure you want to disband these units?");
    else if (airfields == 1) text = GetLanguageText(609, L"Are you sure you want to disband this airfield?");
    else text = GetLanguageText(610, L"Are you sure you want to disband these airfields?");
    // The warning depends on the airfields alone, so it is also added to the question for a mixed
    // selection.
    if (airfields == 1)
        text += GetLanguageText(613, L"\n(Warning: All air units which aren't immediately moved out of this airfield "
                                     L"will also be disbanded.)");
    else if (airfields > 1)
        text += GetLanguageText(614, L"\n(Warning: All air units which aren't immediately moved out of these "
                                     L"airfields will be also disbanded.)");
    CWarningDialog ask(0, GetLanguageText(99, L"Warning"), text, true);
    // Nothing has been changed up to here, so cancelling leaves the selection unmarked.
    if (ask.DoModal() != IDOK) return;
    for (IWorldPoi* poi : selected) {
        if (auto* a = dynamic_cast<CAirfield*>(poi)) a->SetDisband(true);
        else if (CPoiMobile* m = poi->AsPoiMobile()) m->OrderDisband();
    }
    UpdateUnitOrdersPanel();
}

// Remembers for each unit the turn in which the walk last stopped at it. With idle units 4, 7 and
// 9 in turn 12, three presses select them in that order, the fourth selects nothing and sets them
// back to 11, and the fifth returns to 4. A new turn restarts the walk by itself, because the
// stored turns no longer match.
void CGameAppState::SelectNextIdleUnit() {
    if (!m_pWorld) return;
    std::vector<IWorldPoi*> idle;
    m_pWorld->CollectIdleUnits(idle);
    // Sorting by id gives each press the same order, whatever order the world lists the units in.
    std::sort(idle.begin(), idle.end(), [](IWorldPoi* a, IWorldPoi* b) { return a->GetId() < b->GetId(); });
    const int turn = m_pWorld->GetCurrentTurn();
    // Returns a reference to the unit's stored turn, first adding an unseen unit with the previous
    // turn so that it counts as not visited. Adding can move the vector's contents, so use the
    // reference at once and do not keep it past another call.
    auto visit = [&](int id) -> int& {
        for (auto& v : m_IdleVisits)
            if (v.first == id) return v.second;
        m_IdleVisits.emplace_back(id, turn - 1);
        return m_IdleVisits.back().second;
    };
    IWorldPoi* next = nullptr;
    for (IWorldPoi* poi : idle)
        if (visit(poi->GetId()) != turn) {
            next = poi;
            break;
        }
    // An empty idle list ends here too, and the current selection is then left alone.
    if (!next) {
        // Every one seen this turn: the walk starts over at the next press.
        for (IWorldPoi* poi : idle) visit(poi->GetId()) = turn - 1;
        return;
    }
    visit(next->GetId()) = turn;
    {
        qel::ScopedLock lock(m_pWorld->GetMutex());
        m_pWorld->DeselectAllObjects();
        m_pWorld->ClearSelectionList();
        next->SetSelected(true);
    }
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        float x = 0, y = 0;
        next->GetPosition(x, y);
        m_pMapWindow->ScrollTo(static_cast<int>(x), static_cast<int>(y));
    }
    UpdateUnitOrdersPanel();
}

void CGameAppState::AddCityNeedingOrders(IWorldPoi* city) {
    // Ids are kept instead of pointers, so a city that has gone by the time its turn comes is
    // simply not found. A city already waiting keeps its place and is not added twice.
    if (!city) return;
    if (std::find(m_CitiesNeedingOrders.begin(), m_CitiesNeedingOrders.end(), city->GetId()) ==
        m_CitiesNeedingOrders.end())
        m_CitiesNeedingOrders.push_back(city->GetId());
}

// Adds to whatever is still waiting from before; the list is not cleared here.
void CGameAppState::QueueCitiesNeedingOrders() {
    if (!m_pPlayerWorld || IsGameOver()) return;
    const int player = GetPlayerNumber();
    for (IWorldPoi* poi : m_pPlayerWorld->GetAllObjects())
        if (auto* city = dynamic_cast<CCity*>(poi); city && city->GetOwner() == player && city->NeedsBuildOrders())
            AddCityNeedingOrders(poi);
}

// Handles one waiting city per call: takes it off the list, selects it, scrolls to it and opens
// its dialog.
void CGameAppState::OnOpenCityNeedingOrders() {
    // This return comes before the clearing object exists, so it does not reset the flag of a
    // dialog that is already open.
    if (g_bCityDialogOpen || IsModalUIOpen()) return;
    g_bCityDialogOpen = true;
    // Every way out clears the flag, or no city would ever open again.
    struct SClear {
        ~SClear() { g_bCityDialogOpen = false; }
    } clear;
    if (!m_pWorld || m_pWorld->m_bReplayMode || m_CitiesNeedingOrders.empty()) return;
    if (g_pMainDlg) g_pMainDlg->KillTimer(19);
    const int id = m_CitiesNeedingOrders.front();
    // Taken off before it is checked, so a city that has vanished or has been given work since is
    // dropped for good. Such a call opens nothing and does not move on to the next city.
    m_CitiesNeedingOrders.erase(m_CitiesNeedingOrders.begin());
    auto* city = dynamic_cast<CCity*>(m_pWorld->GetPoi(id));
    if (!city || city->GetBuildQueueCount() > 0) return;
    {
        qel::ScopedLock lock(m_pWorld->GetMutex());
        m_pWorld->DeselectAllObjects();
        m_pWorld->ClearSelectionList();
        city->SetSelected(true);
    }
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        float x = 0, y = 0;
        city->GetPosition(x, y);
        m_pMapWindow->ScrollTo(static_cast<int>(x), static_cast<int>(y));
    }
    UpdateUnitOrdersPanel();
    if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->OpenCityDialog(*city, true);
}

// Scrolls to the average position of the player's cities: two at 100,200 and 300,400 centre the
// map on 200,300. With no cities the map stays where it is, which also avoids dividing by zero.
void CGameAppState::CentreOnOwnCities() {
    if (!m_pWorld || !m_pMapWindow || !m_pMapWindow->m_hWnd) return;
    const int player = GetPlayerNumber();
    double sx = 0, sy = 0;
    int n = 0;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        // The class and owner as this player sees them.
        if (poi->GetObjectClass() != EObjectClass::City || poi->GetViewStateOwner() != player || poi->IsRemoved())
            continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        sx += x;
        sy += y;
        ++n;
    }
    if (n > 0) m_pMapWindow->ScrollTo(static_cast<int>(sx / n), static_cast<int>(sy / n));
}

// Points the map and the unit bar at the current world, then tidies the selection. The update
// argument is not used.
void CGameAppState::RefreshViewsForNewTurn(CServerToPlayerUpdateContent*) {
    if (m_pMapWindow && m_pMapWindow->m_hWnd && m_pMapWindow->GetWorld() != m_pWorld) m_pMapWindow->SetWorld(m_pWorld);
    if (m_pUnitBar) m_pUnitBar->SetWorld(m_pWorld);
    if (m_pWorld) {
        qel::ScopedLock lock(m_pWorld->GetMutex());
        // CollectSelectedObjects skips removed objects but not hidden ones, so a unit that is no
        // longer shown would still receive commands if its mark were kept.
        for (IWorldPoi* poi : m_pWorld->GetAllObjects())
            if (poi->IsSelected() && (poi->IsRemoved() || !poi->IsShownOnMap())) poi->SetSelected(false);
        m_pWorld->m_bRedrawRequest = true;
    }
    if (m_pPlayerWorld && m_pPlayerWorld->m_bFirstDisplay) {
        // Cleared at once, so later turns leave the map where the player put it.
        m_pPlayerWorld->m_bFirstDisplay = false;
        // Again at the next sizes, until the player moves the map himself:
        // the window may not have its size yet.
        m_bCentrePending = true;
        CentreOnOwnCities();
    }
}

void CGameAppState::SetMapHighlight(float x, float y, int lifetime) {
    // One highlight at a time: a new one replaces the old, whatever lifetime it had left.
    m_Highlights.clear();
    SMapHighlight h;
    h.x = x;
    h.y = y;
    h.lifetime = lifetime;
    m_Highlights.push_back(h);
}
