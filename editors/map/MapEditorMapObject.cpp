/*
 * Builds and runs the tool panel of the map editor for placing, selecting and changing map
 * objects. Tool buttons switch a mode kept in the shared tool state, while the other buttons act
 * at once on the world or on the selected objects. Controls are created once, and a layout pass
 * then positions them for scenario or plain map editing. Later updates hide and show buttons
 * according to the selection, the current nation and the unit template. Flag and nation popups
 * answer through a window message rather than a return value, so those choices finish in the
 * window procedure.
 */
#include "editors/map/MapEditorMapObject.h"

#include <functional>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorTools.h"
#include "editors/map/ReinforcementsDialog.h"
#include "mapview/GLMapWindow2.h"
#include "objects/City.h"
#include "objects/PoiObject.h"
#include "objects/UnitGroup.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/PanelRule.h"
#include "toolkit/PopupWnd.h"
#include "ui/ingame/FlagPopup.h"
#include "ui/ingame/ObjectPictures.h"
#include "ui/ingame/UnitListDialog.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilder.h"

namespace {
constexpr COLORREF kObjectPanelWhite = RGB(255, 255, 255);
constexpr UINT kSelectButton = 8070, kDragButton = 8080, kAddRoadButton = 8201, kRemoveRoadButton = 8202;
constexpr UINT kAutoRoadsButton = 8693, kNationButton = 8094, kCityButton = 8071, kAirfieldButton = 8072;
constexpr UINT kFortButton = 8271, kGoldButton = 8073, kIronButton = 8074, kOilButton = 8075, kFoodButton = 8076;
constexpr UINT kUnitButton = 8078, kChangeUnitButton = 8272, kReinforcementPointButton = 8905;
constexpr UINT kReinforcementsButton = 8906, kStartLocationButton = 8096, kChangeNationButton = 8095;
constexpr UINT kChangeFlagButton = 8937, kEntrenchButton = 8091, kPropertiesButton = 8097, kDeleteButton = 8085;
// Passed to the nation popup and returned as wParam of WM_POPUP_CHOSEN. It must differ from
// kChangeFlagButton, which serves as the other popup's value, because WindowProc tells the two
// apart by it.
constexpr int kNationNotify = 10;
// The order here is the top-to-bottom order in which Layout stacks these buttons.
// UpdateSelectionButtons also uses the list to hide them all, so a button that depends on the
// selection has to be listed here.
constexpr UINT kSelectionButtons[] = {kStartLocationButton, kChangeNationButton, kChangeFlagButton,
                                      kEntrenchButton,      kPropertiesButton,   kDeleteButton};

// The tool mode of a tool button.
int ModeOfButton(UINT id) {
    // Buttons that perform an action instead of selecting a tool fall to kToolNone, and
    // OnChildCommand relies on that to pass them on to its own switch.
    switch (id) {
        case kSelectButton: return kToolSelect;
        case kDragButton: return kToolDrag;
        case kAddRoadButton: return kToolAddRoad;
        case kRemoveRoadButton: return kToolRemoveRoad;
        case kCityButton: return kToolNewCity;
        case kAirfieldButton: return kToolNewAirfield;
        case kFortButton: return kToolNewFortification;
        case kGoldButton: return kToolNewGold;
        case kIronButton: return kToolNewIron;
        case kOilButton: return kToolNewOil;
        case kFoodButton: return kToolNewFood;
        case kUnitButton: return kToolNewUnit;
        case kReinforcementPointButton: return kToolNewReinforcementPoint;
        default: return kToolNone;
    }
}

// Inverts ModeOfButton by trying each tool button, so a new tool needs an entry in both places. A
// mode without a button gives 0; no control is created with that id, so GetButton then returns
// null and the frame methods do nothing.
UINT ButtonOfMode(int mode) {
    for (UINT id : {kSelectButton, kDragButton, kAddRoadButton, kRemoveRoadButton, kCityButton, kAirfieldButton,
                    kFortButton, kGoldButton, kIronButton, kOilButton, kFoodButton, kUnitButton,
                    kReinforcementPointButton})
        if (ModeOfButton(id) == mode) return id;
    return 0;
}

// Moves a control without changing its size. The rectangle is in screen coordinates but only its
// width and height are used, while x and y are relative to the parent. Null pointers and controls
// without a window are skipped, so callers can pass a GetButton result directly.
void PlaceAt(CWnd* wnd, int x, int y) {
    if (!wnd || !wnd->m_hWnd) return;
    CRect r;
    wnd->GetWindowRect(&r);
    wnd->MoveWindow(x, y, r.Width(), r.Height(), TRUE);
}
}  // namespace

// Only a reference is kept, so the tools window has to outlive this panel.
CMapEditorMapObjectTools::CMapEditorMapObjectTools(CMapEditorToolsWindow& tools) : m_Tools(tools) {}

CMapEditorMapObjectTools::~CMapEditorMapObjectTools() = default;

// Creates a child button of this panel and keeps it in m_Buttons. The returned reference stays
// valid when more buttons are added, because the vector holds pointers to separately allocated
// buttons.
CBCButton& CMapEditorMapObjectTools::AddButton(UINT id, const CRect& rect, const wchar_t* picture, int px, int py,
                                               const CString& caption, const CString& tooltip) {
    auto button = std::make_unique<CBCButton>();
    button->Create(caption, WS_CHILD | WS_VISIBLE, rect, this, id);
    button->m_crBackground = kObjectPanelWhite;
    // The button receives a raw pointer to the bitmap, so m_Pictures has to keep it alive. The
    // entry in m_Icons lets ClearToolFrame put the same picture back at the same offset after
    // wiping the button's images.
    if (picture) {
        m_Pictures.push_back(std::make_unique<CMaskedBitmap>());
        m_Pictures.back()->LoadImageFile(picture, kMagenta, FALSE);
        button->AddImage(m_Pictures.back().get(), px, py, kMagenta, FALSE);
        m_Icons.push_back({id, m_Pictures.back().get(), px, py});
    }
    if (!tooltip.IsEmpty()) button->SetTooltipText(tooltip);
    m_Buttons.push_back(std::move(button));
    return *m_Buttons.back();
}

CBCButton* CMapEditorMapObjectTools::GetButton(UINT id) const {
    for (const auto& b : m_Buttons)
        if (b->GetDlgCtrlID() == static_cast<int>(id)) return b.get();
    return nullptr;
}

// Creates all controls before the first Layout call. Controls with a rectangle starting at 0,0 get
// only their size here; Layout gives them their position.
BOOL CMapEditorMapObjectTools::OnCreated() {
    // Loads a bitmap into m_Pictures, which owns it, and returns a plain pointer for the frame
    // members.
    auto frame = [this](const wchar_t* file, COLORREF key) {
        m_Pictures.push_back(std::make_unique<CMaskedBitmap>());
        m_Pictures.back()->LoadImageFile(file, key, FALSE);
        return m_Pictures.back().get();
    };
    m_pFrame34 = frame(L"Data\\Skins\\Default\\Selection34.bmp", kMagenta);
    m_pFrame50 = frame(L"Data\\Skins\\Default\\Selection50x37.bmp", kMagenta);
    m_pFrame150 = frame(L"Data\\Skins\\Default\\Selection150x42.bmp", kMagenta);
    // This frame is keyed on white instead of magenta, and SetToolFrame has to pass the same key
    // when it adds it to a button.
    m_pFrame140 = frame(L"Data\\Skins\\Default\\Button-White-140.png", kObjectPanelWhite);
    auto text = [](int id, const wchar_t* english) { return GetLanguageText(id, english); };
    AddButton(kSelectButton, CRect(12, 10, 47, 45), L"Data\\Skins\\Default\\Cursor.bmp", 3, 2, CString(),
              text(836, L"Select Tool"));
    AddButton(kDragButton, CRect(47, 10, 82, 45), L"Data\\Skins\\Default\\Drag.bmp", 3, 2, CString(),
              text(837, L"Drag Tool"));
    // Appends a separator line to m_Rules. Layout finds the lines by index, so the order of these
    // calls matters: the first two stay where they are created, and indexes 2, 3 and 4 are the
    // ones it moves.
    auto rule = [this](const CRect& r) {
        auto line = std::make_unique<CBCStatic2>();
        CreateRule(*line, r, this, RGB(180, 180, 180));
        m_Rules.push_back(std::move(line));
    };
    rule(CRect(15, 50, 150, 51));
    AddButton(kAddRoadButton, CRect(12, 57, 47, 92), L"Data\\Images\\UI-AddRoad.bmp", 2, 4, CString(),
              text(838, L"Add Road"));
    AddButton(kRemoveRoadButton, CRect(47, 57, 82, 92), L"Data\\Images\\UI-RemoveRoad.bmp", 2, 4, CString(),
              text(839, L"Remove Road"));
    AddButton(kAutoRoadsButton, CRect(82, 57, 117, 92), L"Data\\Images\\UI-AddRoad2.bmp", 2, 4, CString(),
              text(840, L"Auto Build Roads"));
    rule(CRect(15, 97, 150, 98));
    m_pNationLabel = std::make_unique<CBCStatic2>();
    m_pNationLabel->CreateStatic(text(841, L"Nation:"), WS_CHILD | WS_VISIBLE, CRect(12, 105, 56, 124), this);
    m_pNationLabel->m_crBackground = kObjectPanelWhite;
    AddButton(kNationButton, CRect(57, 107, 152, 122), L"Data\\Images\\Flags\\(Unowned).bmp", 2, 2,
              text(539, L"Unowned"), CString())
        .SetTextOffsetX(25);
    AddButton(kCityButton, CRect(0, 0, 51, 38), L"Data\\Skins\\Default\\City.bmp", 0, 3, CString(),
              text(842, L"New City"));
    AddButton(kAirfieldButton, CRect(0, 0, 51, 38), L"Data\\Images\\Airfield-White.bmp", 0, 2, CString(),
              text(843, L"New Airport"));
    AddButton(kFortButton, CRect(0, 0, 51, 38), L"Data\\Images\\DefensePosition-c.png", -7, -4, CString(),
              text(844, L"New Fortification"));
    AddButton(kGoldButton, CRect(0, 0, 35, 35), L"Data\\Skins\\Default\\Gold.bmp", 3, 3, CString(),
              text(845, L"New Gold Resource"));
    AddButton(kIronButton, CRect(0, 0, 35, 35), L"Data\\Skins\\Default\\Iron.bmp", 3, 3, CString(),
              text(846, L"New Iron Resource"));
    AddButton(kOilButton, CRect(0, 0, 35, 35), L"Data\\Skins\\Default\\Oil.bmp", 3, 3, CString(),
              text(847, L"New Oil Resource"));
    AddButton(kFoodButton, CRect(0, 0, 35, 35), L"Data\\Skins\\Default\\Food.bmp", 3, 3, CString(),
              text(848, L"New Food Resource"));
    AddButton(kUnitButton, CRect(0, 0, 151, 44), nullptr, 0, 0, CString(), text(854, L"Unit")).SetTextOffsetX(55);
    AddButton(kChangeUnitButton, CRect(0, 0, 150, 20), nullptr, 0, 0, text(855, L"Change Current Unit"), CString())
        .SetTextOffsetX(10);
    AddButton(kReinforcementPointButton, CRect(0, 0, 150, 26), nullptr, 0, 0,
              text(2250, L"Add Reinforcement Point"), CString())
        .SetTextOffsetX(10);
    AddButton(kReinforcementsButton, CRect(0, 0, 150, 26), nullptr, 0, 0, text(2251, L"Reinforcements"), CString())
        .SetTextOffsetX(10);
    m_pStartCaption = std::make_unique<CBCStatic2>();
    m_pStartCaption->CreateStatic(FormatString(text(856, L"Start Locations: %d"), 0), WS_CHILD | WS_VISIBLE,
                                  CRect(0, 0, 150, 20), this);
    m_pStartCaption->m_crBackground = kObjectPanelWhite;
    rule(CRect(15, 0, 150, 1));  // above the reinforcement buttons
    rule(CRect(15, 0, 150, 1));  // above the selection buttons
    rule(CRect(15, 0, 150, 1));  // below the start-location caption
    const struct {
        UINT id;
        const wchar_t* picture;
        int px, py;
        int textId;
        const wchar_t* english;
    } kSelection[] = {{kStartLocationButton, L"Data\\Images\\StartLocation-Small.bmp", 3, 3, 850, L"Start Location"},
                      {kChangeNationButton, L"Data\\Images\\Flags\\(Unowned).bmp", 8, 5, 851, L"Change Nation"},
                      {kChangeFlagButton, L"Data\\Images\\Flags\\(Unowned).bmp", 8, 5, 2317, L"Change Flag"},
                      {kEntrenchButton, L"Data\\Images\\Entrench-Small.bmp", 3, 3, 852, L"Entrench"},
                      {kPropertiesButton, L"Data\\Skins\\Default\\Properties.bmp", 3, 3, 853, L"Properties"},
                      {kDeleteButton, L"Data\\Skins\\Default\\Delete.bmp", 3, 3, 489, L"Delete"}};
    // These buttons start hidden, since they make sense only with a selection;
    // UpdateSelectionButtons shows the fitting ones.
    for (const auto& s : kSelection) {
        CBCButton& b = AddButton(s.id, CRect(0, 0, s.id == kStartLocationButton ? 141 : 140, 21), s.picture, s.px,
                                 s.py, text(s.textId, s.english), CString());
        b.SetTextOffsetX(35);
        b.ShowWindow(SW_HIDE);
    }
    Layout();
    UpdateStartLocationCount();
    return TRUE;
}

// Positions everything below the fixed top rows, starting from a, the top of the city button row.
// With no scrolling in a scenario, a is 129, the resource row is at 174, the unit button at 214,
// and f becomes 329 and then 338 for the lower line. On a plain map a is 109, f is 194, the start
// caption sits at 200 and the lower line at 224.
void CMapEditorMapObjectTools::Layout() {
    const bool scenario = m_Tools.GetToolState().m_bScenario;
    const int scroll = m_nScrollY;
    const int a = (scenario ? 129 : 109) - scroll;
    if (m_pNationLabel) m_pNationLabel->ShowWindow(scenario ? SW_SHOW : SW_HIDE);
    if (CBCButton* nation = GetButton(kNationButton)) nation->ShowWindow(scenario ? SW_SHOW : SW_HIDE);
    PlaceAt(GetButton(kCityButton), 6, a);
    PlaceAt(GetButton(kAirfieldButton), 57, a);
    PlaceAt(GetButton(kFortButton), 108, a);
    PlaceAt(GetButton(kGoldButton), 12, a + 45);
    PlaceAt(GetButton(kIronButton), 47, a + 45);
    PlaceAt(GetButton(kOilButton), 82, a + 45);
    PlaceAt(GetButton(kFoodButton), 117, a + 45);
    int f;
    CBCStatic2* reinforcementRule = m_Rules.size() > 2 ? m_Rules[2].get() : nullptr;
    if (scenario) {
        PlaceAt(GetButton(kUnitButton), 6, a + 85);
        PlaceAt(GetButton(kChangeUnitButton), 6, a + 130);
        PlaceAt(reinforcementRule, 15, a + 153);
        PlaceAt(GetButton(kReinforcementPointButton), 6, a + 154);
        PlaceAt(GetButton(kReinforcementsButton), 6, a + 180);
        f = a + 200;
    } else {
        f = a + 85;
    }
    if (reinforcementRule) reinforcementRule->ShowWindow(scenario ? SW_SHOW : SW_HIDE);
    CBCStatic2* upper = m_Rules.size() > 3 ? m_Rules[3].get() : nullptr;
    CBCStatic2* lower = m_Rules.size() > 4 ? m_Rules[4].get() : nullptr;
    PlaceAt(upper, 15, f);
    if (scenario) {
        f += 9;
        if (m_pStartCaption) m_pStartCaption->ShowWindow(SW_HIDE);
        if (upper) upper->ShowWindow(SW_HIDE);
    } else {
        PlaceAt(m_pStartCaption.get(), 8, f + 6);
        if (m_pStartCaption) m_pStartCaption->ShowWindow(SW_SHOW);
        if (upper) upper->ShowWindow(SW_SHOW);
        f += 30;
    }
    PlaceAt(lower, 15, f);
    int y = f + 10;
    // This gives every selection button a provisional place. UpdateSelectionButtons, called at the
    // end, moves the ones it shows so that hidden buttons leave no gaps.
    for (UINT id : kSelectionButtons) {
        PlaceAt(GetButton(id), 12, y);
        y += 25;
    }
    if (scenario) {
        // A scenario layout also drops the current nation. This comes before UpdateUnitButton,
        // which then sees nation 0 and leaves the unit button hidden.
        SetNationUnowned();
        UpdateUnitButton();
    } else {
        // Outside a scenario this call only hides the four unit and reinforcement buttons.
        UpdateUnitButton();
        UpdateStartLocationCount();
    }
    UpdateSelectionButtons();
}

// Hides all selection buttons, examines the selected objects that are not removed, then stacks the
// applicable buttons 25 pixels apart. For one entrenchable unit in an unscrolled scenario, nation
// is at 342, flag at 367, entrench at 392, properties at 417 and delete at 452. Call it after
// anything that changes the selection; without a world everything stays hidden.
void CMapEditorMapObjectTools::UpdateSelectionButtons() {
    for (UINT id : kSelectionButtons)
        if (CBCButton* b = GetButton(id)) b->ShowWindow(SW_HIDE);
    CWorldDescServer* world = m_Tools.GetWorld();
    if (!world) return;
    int selected = 0;
    bool city = false, entrenchable = false;
    for (IWorldPoi* poi : world->GetAllObjects()) {
        if (!poi->IsSelected() || poi->IsRemoved()) continue;
        ++selected;
        if (poi->GetKind() == enumPoiCity) city = true;
        if (CPoiObject* object = poi->AsPoiObject(); object && poi->GetKind() == enumPoiUnit && object->CanEntrench())
            entrenchable = true;
    }
    const bool scenario = m_Tools.GetToolState().m_bScenario;
    const int scroll = m_nScrollY;
    // These starting heights lie just under the lower separator that Layout puts at 338 for a
    // scenario and 224 for a plain map, so changing Layout's offsets means adjusting them too.
    int y = scenario ? 342 : 235;
    bool other = false;
    auto show = [&](UINT id) {
        if (CBCButton* b = GetButton(id)) {
            PlaceAt(b, 7, y - scroll);
            b->ShowWindow(SW_SHOW);
        }
        y += 25;
        other = true;
    };
    if (!scenario && city) {
        show(kStartLocationButton);
        y = 260;
    }
    if (scenario && selected > 0) {
        show(kChangeNationButton);
        show(kChangeFlagButton);
    }
    if (scenario && entrenchable) show(kEntrenchButton);
    // Properties needs exactly one selected object, because its command opens the editor for a
    // single object.
    if (selected == 1) show(kPropertiesButton);
    if (selected == 0) return;
    if (CBCButton* b = GetButton(kDeleteButton)) {
        // Delete is set 10 pixels apart when other buttons stand above it. With two selected
        // objects on a plain map and no city among them, it is the only button and takes the first
        // place at 235.
        PlaceAt(b, 7, (other ? y + 10 : y) - scroll);
        b->ShowWindow(SW_SHOW);
    }
}

// Applies the action to each selected object that is not removed, then requests a redraw, even if
// nothing was selected. The action runs while the object list is being walked, so it should change
// objects in place; deletion has its own loop in OnDelete.
void CMapEditorMapObjectTools::ForSelected(const std::function<void(IWorldPoi&)>& action) {
    CWorldDescServer* world = m_Tools.GetWorld();
    if (!world) return;
    for (IWorldPoi* poi : world->GetAllObjects())
        if (poi->IsSelected() && !poi->IsRemoved()) action(*poi);
    world->m_bRedrawRequest = true;
}

void CMapEditorMapObjectTools::OnDelete() {
    CWorldDescServer* world = m_Tools.GetWorld();
    if (!world) return;
    CMapEditorAppState* editor = m_Tools.GetEditor();
    if (editor) editor->ClearSelectionList();
    // The scan starts over after every removal, so it never continues through a list that
    // RemoveObject may have changed. Deselecting the object first keeps it from being picked
    // again, which makes the loop end.
    for (bool removed = true; removed;) {
        removed = false;
        for (IWorldPoi* poi : world->GetAllObjects())
            if (poi->IsSelected() && !poi->IsRemoved()) {
                poi->SetSelected(false);
                world->RemoveObject(poi->GetObjectId());
                removed = true;
                break;
            }
    }
    if (editor) {
        editor->DeselectAllObjects();
        editor->ClearSelectionList();
        if (CWnd* bar = editor->GetUnitBarWnd(); bar && bar->m_hWnd) bar->Invalidate();
    }
    UpdateSelectionButtons();
    // Deleting units can leave groups with one unit or none, so groups are tidied after the
    // removal. The start location count also has to follow it, or deleted cities would still be
    // counted.
    RemoveEmptyGroups();
    UpdateStartLocationCount();
    world->m_bRedrawRequest = true;
    world->m_bRedrawRequest2 = true;
}

// Dissolves every group with fewer than two units. If one of two grouped units is deleted, the
// count is 1: the remaining unit moves to whatever contained the group, and the group is removed.
// The search restarts after each removal and ends when a full pass finds nothing to dissolve.
void CMapEditorMapObjectTools::RemoveEmptyGroups() {
    CWorldDescServer* world = m_Tools.GetWorld();
    if (!world) return;
    for (bool changed = true; changed;) {
        changed = false;
        for (IWorldPoi* poi : world->GetAllObjects()) {
            auto* group = dynamic_cast<CUnitGroup*>(poi);
            if (!group || group->IsRemoved()) continue;
            const int units = group->CountCarriedUnits();
            if (units > 1) continue;
            // The last unit has to leave before the group is removed, so that it no longer refers
            // to a container that is gone.
            if (units == 1) {
                for (CPoiObject* carried : group->GetCarried())
                    if (carried && !carried->IsRemoved()) carried->SetContainer(group->GetContainerId(), true);
            }
            world->RemoveObject(group->GetObjectId());
            changed = true;
            break;
        }
    }
}

// Recounts from the world instead of tracking changes, so it can be called at any time; before the
// caption window exists it does nothing, and without a world it shows 0.
void CMapEditorMapObjectTools::UpdateStartLocationCount() {
    if (!m_pStartCaption || !m_pStartCaption->m_hWnd) return;
    int count = 0;
    if (CWorldDescServer* world = m_Tools.GetWorld())
        for (IWorldPoi* poi : world->GetAllObjects())
            if (poi->GetKind() == enumPoiCity && poi->IsStartCity() && !poi->IsRemoved()) ++count;
    m_pStartCaption->SetWindowText(FormatString(GetLanguageText(856, L"Start Locations: %d"), count));
    m_pStartCaption->Invalidate();
}

// Makes a template the current one and redraws the unit button for it. An unknown name or a
// missing unitset leaves both the state and the button unchanged.
void CMapEditorMapObjectTools::ShowUnitTemplate(const CString& internalName, bool lineBreak) {
    CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    const CUnitTemplate* kind = unitset ? unitset->FindUnitTemplate(internalName) : nullptr;
    if (!kind) return;
    CMapEditorToolState& state = m_Tools.GetToolState();
    state.m_strUnitTemplate = kind->GetInternalName();
    state.m_strUnitTemplateDisplayName = kind->GetExternalName();
    CString caption = state.m_strUnitTemplateDisplayName;
    const int bracket = caption.Find(L'(');
    // Splits the caption before the first bracket, so "Tank (Heavy)" shows "(Heavy)" on a second
    // line. A name that begins with a bracket is left whole, and the tooltip keeps the unsplit
    // name.
    if (lineBreak && bracket > 0) caption = caption.Left(bracket) + L"\r\n" + caption.Mid(bracket);
    if (CBCButton* unit = GetButton(kUnitButton)) {
        // This also drops a selection frame on the button. ChooseUnitTemplate calls OnToolButton
        // afterwards, which adds the frame again.
        unit->ClearImages();
        if (const CUnitPicture* picture = kind->GetBitmap()) AddUnitPictureToButton(*picture, *unit, 30, 22);
        unit->SetWindowText(caption);
        unit->SetTooltipText(state.m_strUnitTemplateDisplayName);
        unit->Invalidate();
    }
}

void CMapEditorMapObjectTools::UpdateUnitButton() {
    const UINT kUnitTools[] = {kUnitButton, kChangeUnitButton, kReinforcementPointButton, kReinforcementsButton};
    for (UINT id : kUnitTools)
        if (CBCButton* b = GetButton(id)) b->ShowWindow(SW_HIDE);
    if (!m_Tools.GetToolState().m_bScenario) return;
    CMapEditorToolState& state = m_Tools.GetToolState();
    CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    // Falls back to the first template of the unitset only while none has been chosen, so an
    // earlier choice survives later updates. If there is no template to offer, all four buttons
    // stay hidden.
    if (state.m_strUnitTemplate.IsEmpty()) {
        if (!unitset || unitset->GetUnitTemplates().empty()) return;
        ShowUnitTemplate(unitset->GetUnitTemplates().front()->GetInternalName(), false);
    }
    for (UINT id : kUnitTools) {
        // Without a nation the unit tool has nobody to place units for.
        if (id == kUnitButton && state.m_nCurrentNation == 0) continue;
        if (CBCButton* b = GetButton(id)) b->ShowWindow(SW_SHOW);
    }
}

void CMapEditorMapObjectTools::SetNationUnowned() {
    if (CBCButton* nation = GetButton(kNationButton)) nation->SetWindowText(GetLanguageText(539, L"Unowned"));
    CMapEditorToolState& state = m_Tools.GetToolState();
    state.m_nCurrentNation = 0;
    // The unit tool cannot stay active without a nation, so the city tool takes over. The switch
    // goes through OnToolButton so that the frame moves along with the mode.
    if (state.m_nToolMode == kToolNewUnit) OnToolButton(kToolNewCity);
    if (CBCButton* unit = GetButton(kUnitButton)) unit->ShowWindow(SW_HIDE);
}

// Zero means unowned and a positive number is looked up among the players of the world's settings.
// A negative number or an unknown player keeps the current nation; the buttons are refreshed in
// every case.
void CMapEditorMapObjectTools::ChooseNation(int player) {
    if (player == 0) {
        SetNationUnowned();
    } else if (player > 0) {
        const CWorldBuildDesc* settings = m_Tools.GetWorld() ? m_Tools.GetWorld()->GetSettings() : nullptr;
        if (const CPlayer* p = settings ? settings->FindPlayer(player) : nullptr) {
            if (CBCButton* nation = GetButton(kNationButton)) nation->SetWindowText(p->GetFlagDisplayName());
            m_Tools.GetToolState().m_nCurrentNation = player;
        }
    }
    UpdateUnitButton();
    UpdateSelectionButtons();
}

// The name is checked here because ShowUnitTemplate ignores unknown names silently. On failure the
// template and the active tool stay as they were and the caller gets false.
bool CMapEditorMapObjectTools::ChooseUnitTemplate(const CString& internalName) {
    CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    if (!unitset || !unitset->FindUnitTemplate(internalName)) return false;
    ShowUnitTemplate(internalName, true);
    OnToolButton(kToolNewUnit);
    return true;
}

// Removes the frame from the button of the mode still stored in the state, so it has to run before
// the mode changes. Leaving the select tool, or pressing its button again, also clears the
// selection.
void CMapEditorMapObjectTools::ClearToolFrame() {
    const int mode = m_Tools.GetToolState().m_nToolMode;
    CBCButton* button = GetButton(ButtonOfMode(mode));
    if (!button) return;
    // Here only the frames are taken off. The unit button's picture comes from ShowUnitTemplate
    // and has no entry in m_Icons, so clearing all its images would lose it for good.
    if (mode == kToolAddRoad || mode == kToolRemoveRoad || mode == kToolNewUnit || mode == kToolNewReinforcementPoint) {
        for (CMaskedBitmap* frame : {m_pFrame34, m_pFrame150, m_pFrame140}) button->RemoveImage(frame);
    } else {
        // The remaining tool buttons are wiped completely and rebuilt from the picture recorded by
        // AddButton.
        button->ClearImages();
        for (const SIcon& icon : m_Icons)
            if (icon.id == ButtonOfMode(mode)) button->AddImage(icon.picture, icon.x, icon.y, kMagenta, FALSE);
    }
    button->Invalidate();
    if (mode == kToolSelect) {
        if (CMapEditorAppState* editor = m_Tools.GetEditor()) {
            editor->DeselectAllObjects();
            editor->ClearSelectionList();
            if (CWnd* bar = editor->GetUnitBarWnd(); bar && bar->m_hWnd) bar->Invalidate();
        } else if (m_Tools.GetWorld()) {
            m_Tools.GetWorld()->DeselectAllObjects();
        }
    }
}

// Frames the button of the current mode, so it has to run after the mode is set. The frame follows
// the button size: the small square one is the default for tools, roads and resources.
void CMapEditorMapObjectTools::SetToolFrame() {
    const int mode = m_Tools.GetToolState().m_nToolMode;
    CBCButton* button = GetButton(ButtonOfMode(mode));
    if (!button) return;
    CMaskedBitmap* frame = m_pFrame34;
    // This range test depends on the order of the tool constants. A mode inserted between these
    // two would get the wide frame as well.
    if (mode >= kToolNewCity && mode <= kToolNewFortification) frame = m_pFrame50;
    if (mode == kToolNewUnit) frame = m_pFrame150;
    if (mode == kToolNewReinforcementPoint) frame = m_pFrame140;
    button->AddImage(frame, 0, 0, mode == kToolNewReinforcementPoint ? kObjectPanelWhite : kMagenta, FALSE);
    button->Invalidate();
}

// The order matters: the old mode is needed to find the button to unframe, and the new one to find
// the button to frame.
void CMapEditorMapObjectTools::OnToolButton(int mode) {
    ClearToolFrame();
    m_Tools.SetToolMode(mode);
    SetToolFrame();
}

// A one-time action that leaves the current tool alone. The world is flagged for redraw in any
// case, the map window only if it exists.
void CMapEditorMapObjectTools::OnAutoBuildRoads() {
    CWorldDescServer* world = m_Tools.GetWorld();
    if (!world) return;
    CWorldBuilder builder;
    builder.SetWorld(world);
    builder.BuildRoads();
    world->m_bRedrawRequest = true;
    if (CGLMapWindow2* map = m_Tools.GetMapWindow(); map && map->m_hWnd) map->m_bFullRedrawRequest = true;
}

// Opens the unit list with the unit subset of the current nation, or with an empty subset when no
// nation is set. Accepting a unit also activates the unit tool through ChooseUnitTemplate;
// cancelling changes nothing.
void CMapEditorMapObjectTools::OnChangeCurrentUnit() {
    const int nation = m_Tools.GetToolState().m_nCurrentNation;
    CString subset;
    if (nation > 0 && m_Tools.GetWorld())
        if (const CPlayer* p = m_Tools.GetWorld()->GetSettings()->FindPlayer(nation)) subset = p->GetUnitsubset();
    CUnitListDialog dialog(subset, this);
    if (dialog.DoModal() != IDOK) return;
    ChooseUnitTemplate(dialog.m_strResult);
}

// Opens the popup centred on the button, in screen coordinates. The choice is not available when
// this returns: it arrives later as WM_POPUP_CHOSEN with notify as its wParam.
void CMapEditorMapObjectTools::OnFlagPopup(UINT id, int notify, int listKind) {
    CBCButton* button = GetButton(id);
    if (!button) return;
    CRect r;
    button->GetWindowRect(&r);
    new CFlagPopup((r.left + r.right) / 2, (r.top + r.bottom) / 2, 300, CString(), false, true, listKind, this, notify);
}

void CMapEditorMapObjectTools::OnChildCommand(UINT id) {
    // Tool buttons are settled first, so the switch below sees only action buttons and ids unknown
    // to this panel, which go to the base class.
    if (const int mode = ModeOfButton(id); mode != kToolNone) {
        OnToolButton(mode);
        return;
    }
    CMapEditorToolState& state = m_Tools.GetToolState();
    switch (id) {
        case kAutoRoadsButton: OnAutoBuildRoads(); return;
        case kNationButton: OnFlagPopup(kNationButton, kNationNotify, 2); return;
        case kChangeUnitButton: OnChangeCurrentUnit(); return;
        case kReinforcementsButton: {
            CReinforcementsDialog dialog(nullptr);
            dialog.DoModal();
            return;
        }
        case kStartLocationButton:
            ForSelected([](IWorldPoi& poi) {
                // Each city is toggled on its own, so a mixed selection swaps its states instead
                // of becoming uniform. Selected objects that are not cities are passed over.
                if (auto* city = dynamic_cast<CCity*>(&poi)) city->SetStartLocation(!city->IsStartLocation());
            });
            UpdateStartLocationCount();
            return;
        case kChangeNationButton:
            ForSelected([&state](IWorldPoi& poi) {
                if (CPoiObject* object = poi.AsPoiObject()) {
                    // Uses the nation last picked with the nation button, so 0 makes the objects
                    // unowned. The flag is set anew along with the owner, which replaces one
                    // picked earlier with the flag button.
                    object->SetOwner(state.m_nCurrentNation);
                    object->SetFlag(-1, CString());
                }
            });
            return;
        case kChangeFlagButton: OnFlagPopup(kChangeFlagButton, static_cast<int>(kChangeFlagButton), 0); return;
        case kEntrenchButton:
            ForSelected([](IWorldPoi& poi) {
                if (CPoiObject* object = poi.AsPoiObject(); object && object->CanEntrench())
                    object->SetEntrenched(!object->IsEntrenched());
            });
            return;
        case kPropertiesButton:
            if (CWorldDescServer* world = m_Tools.GetWorld())
                for (IWorldPoi* poi : world->GetAllObjects())
                    if (poi->IsSelected() && !poi->IsRemoved()) {
                        m_Tools.EditMapObject(*poi);
                        // Stops after the first selected object, so the list is not walked any
                        // further once the editor dialog may have changed it.
                        return;
                    }
            return;
        case kDeleteButton: OnDelete(); return;
        default: CGeneralSubWindow::OnChildCommand(id);
    }
}

// Completes the choices started by OnFlagPopup. The result is read from the popup's global
// variables, and wParam tells which button asked.
LRESULT CMapEditorMapObjectTools::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) {
        if (wParam == static_cast<WPARAM>(kNationNotify)) {
            ChooseNation(g_nFlagPopupValue);
        } else if (wParam == kChangeFlagButton) {
            const CString flag = g_strFlagPopupText;
            ForSelected([&flag](IWorldPoi& poi) {
                // Every selected object gets the chosen flag but keeps its owner, unlike the
                // change of nation, which sets both.
                if (CPoiObject* object = poi.AsPoiObject()) object->SetFlag(object->GetOwner(), flag);
            });
        }
        // Reports the message as handled even for an unknown wParam, so the base class does not
        // see it.
        return 1;
    }
    return CGeneralSubWindow::WindowProc(message, wParam, lParam);
}
