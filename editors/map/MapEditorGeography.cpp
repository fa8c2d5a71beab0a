/*
 * Builds the geography panel of the map editor's tools window and carries out what its buttons and
 * fields ask for. OnCreated makes the controls; clicks then arrive in OnChildCommand, typed
 * numbers in OnCommand and popup choices in WindowProc, which pass them to the methods that do the
 * work. Tool, brush and overlay settings live in the tool state reached through m_Tools, while
 * clearing and generating act on the edited world under its mutex. The frame around a tool button
 * is derived from the tool state, so ClearToolFrame has to run before that state changes and
 * SetToolFrame after it.
 */
#include "editors/map/MapEditorGeography.h"

#include <cmath>
#include <mutex>

#include "app/AppState.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorRandomMap.h"
#include "editors/map/MapEditorTools.h"
#include "mapview/GLMapWindow2.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/PanelRule.h"
#include "toolkit/PopupWnd.h"
#include "toolkit/ProgressDialog.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilder.h"

namespace {
constexpr COLORREF kGeographyWhite = RGB(255, 255, 255);
constexpr UINT kClearWaterButton = 8082, kRandomMapButton = 8083, kClearLandButton = 8084;
constexpr UINT kBrightnessButton = 8685, kAddMountainButton = 8217, kRemoveMountainButton = 8218;
constexpr UINT kBorderColourButton = 8690, kBorderAddButton = 8691, kBorderChangeButton = 8903;
constexpr UINT kBorderDeleteButton = 8692, kLoadImageButton = 8676, kShowOverlayButton = 8682;
constexpr UINT kOpacityButton = 8683;
constexpr uint8_t kClearedWater = 1, kClearedLand = 9, kClearedClass = 5;

// The brush, elevation and terrain buttons: id and the value each sets.
struct SBrushButton {
    UINT id;
    int field;  // 0 brush size, 1 elevation operation, 2 terrain kind
    int value;
};
// A button's meaning comes from this table, because the ids do not run in step with the values:
// 8069 sets terrain kind 2 while 8066 sets 4. OnToolButton reads it from id to value and
// TerrainBrushButtons from value to id, so a value must appear once per field or two buttons would
// be framed.
constexpr SBrushButton kBrushButtons[] = {
    {8055, 0, 5}, {8056, 0, 4}, {8057, 0, 3}, {8058, 0, 2}, {8059, 0, 1}, {8060, 1, 1}, {8061, 1, 2},
    {8062, 1, 3}, {8063, 1, 4}, {8064, 1, 5}, {8065, 2, 1}, {8069, 2, 2}, {8067, 2, 3}, {8066, 2, 4},
    {8068, 2, 5}, {8942, 2, 6}, {8946, 2, 7}, {8947, 2, 8}};

// Leading digits as a number (with a sign), 0 when none.
int LeadingInteger(const CString& text) {
    // Reading stops at the first character that does not fit, so "-12px" gives -12 and "px" gives
    // 0.
    const std::wstring& s = text.Str();
    size_t i = 0;
    while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
    long value = 0;
    // No digit is taken once the value has reached 100000000, which leaves at most nine
    // significant digits; 999999999 still fits the int returned.
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9' && value < 100000000; ++i) value = value * 10 + (s[i] - L'0');
    return static_cast<int>(negative ? -value : value);
}
}  // namespace

CMapEditorGeographyTools::CMapEditorGeographyTools(CMapEditorToolsWindow& tools) : m_Tools(tools) {}

CMapEditorGeographyTools::~CMapEditorGeographyTools() = default;

// Creates one button, stores it in m_Buttons and returns a reference, which lets the caller chain
// calls such as SetTextOffsetX. The reference stays good as the vector grows, since the button
// itself is on the heap. A null picture gives a button without an icon.
CBCButton& CMapEditorGeographyTools::AddButton(UINT id, const CRect& rect, const wchar_t* picture, int px, int py,
                                               const CString& caption, const CString& tooltip) {
    auto button = std::make_unique<CBCButton>();
    button->Create(caption, WS_CHILD | WS_VISIBLE, rect, this, id);
    button->m_crBackground = kGeographyWhite;
    if (picture) {
        m_Pictures.push_back(std::make_unique<CMaskedBitmap>());
        m_Pictures.back()->LoadImageFile(picture, kMagenta, FALSE);
        button->AddImage(m_Pictures.back().get(), px, py, kMagenta, FALSE);
        // m_Icons and m_IconPlaces are filled in pairs and share an index: ClearToolFrame finds
        // the picture in one and its position in the other. Adding to one without the other would
        // put icons in the wrong place.
        m_Icons.emplace_back(id, m_Pictures.back().get());
        m_IconPlaces.push_back({id, {px, py}});
    }
    if (!tooltip.IsEmpty()) button->SetTooltipText(tooltip);
    m_Buttons.push_back(std::move(button));
    return *m_Buttons.back();
}

// Searches by control id and gives null when no such button has been made, so callers test the
// result.
CBCButton* CMapEditorGeographyTools::GetButton(UINT id) const {
    for (const auto& b : m_Buttons)
        if (b->GetDlgCtrlID() == static_cast<int>(id)) return b.get();
    return nullptr;
}

CEdit* CMapEditorGeographyTools::GetField(UINT id) const {
    for (const auto& [fieldId, field] : m_Fields)
        if (fieldId == id) return field.get();
    return nullptr;
}

// Takes the id of the field beside the arrows, not the arrows' own control id, which is 1000
// higher.
CSpinButtonCtrl* CMapEditorGeographyTools::GetSpin(UINT id) const {
    for (const auto& [fieldId, spin] : m_Spins)
        if (fieldId == id) return spin.get();
    return nullptr;
}

// Makes the pictures, then the controls at fixed positions, and last brings them in line with the
// present state. The lambda picture leaves ownership in m_Pictures and returns a plain pointer;
// since the vector holds unique_ptrs, that pointer survives later additions.
BOOL CMapEditorGeographyTools::OnCreated() {
    auto picture = [this](const wchar_t* file, COLORREF key) {
        m_Pictures.push_back(std::make_unique<CMaskedBitmap>());
        m_Pictures.back()->LoadImageFile(file, key, FALSE);
        return m_Pictures.back().get();
    };
    m_pFrame26 = picture(L"Data\\Skins\\Default\\Selection26.bmp", kMagenta);
    m_pFrame34 = picture(L"Data\\Skins\\Default\\Selection34.bmp", kMagenta);
    m_pFrame50 = picture(L"Data\\Skins\\Default\\Button-White-50.png", kMagenta);
    m_pTicked = picture(L"Data\\Skins\\Default\\Check1.bmp", kMagenta);
    m_pUnticked = picture(L"Data\\Skins\\Default\\Check2.bmp", kMagenta);
    auto text = [](int id, const wchar_t* english) { return GetLanguageText(id, english); };
    auto rule = [this](const CRect& r) {
        auto line = std::make_unique<CBCStatic2>();
        CreateRule(*line, r, this, RGB(180, 180, 180));
        m_Labels.push_back(std::move(line));
    };
    AddButton(kClearWaterButton, CRect(13, 10, 40, 37), L"Data\\Images\\Map-ClearWater.bmp", 3, 1, CString(),
              text(776, L"Clear To Water"));
    AddButton(kRandomMapButton, CRect(48, 10, 75, 37), L"Data\\Images\\Map-GenerateRandom.bmp", 3, 1, CString(),
              text(777, L"Generate Random Map"));
    AddButton(kClearLandButton, CRect(83, 10, 110, 37), L"Data\\Images\\Map-ClearLand.bmp", 3, 1, CString(),
              text(778, L"Clear To Land"));
    rule(CRect(15, 40, 150, 41));
    // Looks and places are given here, but what a click sets comes from kBrushButtons, so a new
    // brush needs a row with the same id in both tables.
    const struct {
        UINT id;
        CRect rect;
        const wchar_t* picture;
        int textId;
        const wchar_t* english;
    } kBrushes[] = {
        {8055, CRect(13, 50, 40, 77), L"Data\\Skins\\Default\\Brush5.bmp", 779, L"Very Large Brush"},
        {8056, CRect(40, 50, 67, 77), L"Data\\Skins\\Default\\Brush4.bmp", 780, L"Large Brush"},
        {8057, CRect(67, 50, 94, 77), L"Data\\Skins\\Default\\Brush3.bmp", 781, L"Medium Brush"},
        {8058, CRect(94, 50, 121, 77), L"Data\\Skins\\Default\\Brush2.bmp", 782, L"Small Brush"},
        {8059, CRect(121, 50, 148, 77), L"Data\\Skins\\Default\\Brush1.bmp", 783, L"Very Small Brush"},
        {8060, CRect(13, 85, 40, 112), L"Data\\Skins\\Default\\ElevationInc2.bmp", 784, L"Increase Elevation"},
        {8061, CRect(40, 85, 67, 112), L"Data\\Skins\\Default\\ElevationInc.bmp", 785, L"Small Elevation Increase"},
        {8062, CRect(67, 85, 94, 112), L"Data\\Skins\\Default\\ElevationSame.bmp", 786, L"No Elevation Change"},
        {8063, CRect(94, 85, 121, 112), L"Data\\Skins\\Default\\ElevationDec.bmp", 787, L"Small Elevation Decrease"},
        {8064, CRect(121, 85, 148, 112), L"Data\\Skins\\Default\\ElevationDec2.bmp", 788, L"Elevation Decrease"},
        {8065, CRect(13, 120, 40, 147), L"Data\\Skins\\Default\\ElevationSame.bmp", 789, L"No Terrain Change"},
        {8069, CRect(40, 120, 67, 147), L"Data\\Skins\\Default\\Terrain-Arctic.bmp", 790, L"Arctic"},
        {8067, CRect(67, 120, 94, 147), L"Data\\Skins\\Default\\Terrain-Desert.bmp", 791, L"Desert"},
        {8066, CRect(94, 120, 121, 147), L"Data\\Skins\\Default\\Terrain-Grass.bmp", 792, L"Grass"},
        {8068, CRect(121, 120, 148, 147), L"Data\\Skins\\Default\\Terrain-Forest.bmp", 793, L"Forest"},
        {8942, CRect(40, 147, 67, 174), L"Data\\Skins\\Default\\Terrain-Swamp.bmp", 2332, L"Swamp"},
        {8946, CRect(67, 147, 94, 174), L"Data\\Skins\\Default\\Terrain-Impassible.bmp", 2942, L"Impassable"},
        {8947, CRect(94, 147, 121, 174), L"Data\\Skins\\Default\\Terrain-ImpassibleRemove.bmp", 2943,
         L"Remove Impassable"}};
    for (const auto& b : kBrushes) AddButton(b.id, b.rect, b.picture, 3, 3, CString(), text(b.textId, b.english));
    AddButton(kBrightnessButton, CRect(10, 177, 160, 204), nullptr, 0, 0, text(797, L"Elevation Brightness: 100%"),
              CString());
    rule(CRect(15, 207, 150, 208));
    AddButton(kAddMountainButton, CRect(13, 214, 48, 249), L"Data\\Images\\UI-AddMountain.bmp", 2, 4, CString(),
              text(800, L"Add Mountain"));
    AddButton(kRemoveMountainButton, CRect(48, 214, 83, 249), L"Data\\Images\\UI-RemoveMountain.bmp", 2, 4,
              CString(), text(801, L"Remove Mountain"));
    rule(CRect(15, 254, 150, 255));
    auto border = std::make_unique<CBCStatic2>();
    border->CreateStatic(text(2243, L"Map Border:"), WS_CHILD | WS_VISIBLE, CRect(8, 261, 80, 286), this);
    border->m_crBackground = kGeographyWhite;
    // The translated caption is measured, and the swatch and colour button are placed after it.
    // With a text 60 wide labelRight is 8 + 60 + 18 = 86, so the swatch spans 86 to 111 and the
    // button 111 to 161.
    const int labelRight = 8 + border->SizeWidthToContent().cx + 18;
    border->MoveWindow(8, 261, labelRight - 8, 25, TRUE);
    m_Labels.push_back(std::move(border));
    m_pSwatch = std::make_unique<CBCStatic2>();
    m_pSwatch->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(labelRight, 261, labelRight + 25, 286), this);
    // Pure green is the picture's transparent key, so the swatch's background shows through there;
    // ChooseBorderColour need change only m_crBackground to recolour it.
    m_pSwatch->AddImage(picture(L"Data\\Images\\ColorBox-0-255-0.bmp", RGB(0, 255, 0)), 0, 0, RGB(0, 255, 0), FALSE);
    m_pSwatch->m_crBackground = RGB(0, 0, 0);
    AddButton(kBorderColourButton, CRect(labelRight + 25, 261, labelRight + 75, 286), nullptr, 0, 0,
              text(802, L"Color"), CString());
    AddButton(kBorderAddButton, CRect(8, 286, 59, 312), nullptr, 0, 0, text(13, L"Add"), CString());
    AddButton(kBorderChangeButton, CRect(59, 286, 110, 312), nullptr, 0, 0, text(2244, L"Change"), CString());
    AddButton(kBorderDeleteButton, CRect(110, 286, 161, 312), nullptr, 0, 0, text(489, L"Delete"), CString());
    rule(CRect(15, 321, 150, 322));
    AddButton(kLoadImageButton, CRect(8, 331, 98, 356), L"Data\\Images\\UI-Folder2.bmp", 2, 4,
              text(803, L"Load Image"), CString())
        .SetTextOffsetX(28);
    AddButton(kShowOverlayButton, CRect(5, 356, 92, 381), nullptr, 0, 0, text(804, L"Show Overlay"), CString())
        .SetTextOffsetX(18);
    ShowOverlayTick();
    AddButton(kOpacityButton, CRect(92, 356, 157, 381), nullptr, 0, 0, text(808, L"Opacity 20%"), CString())
        .SetTextOffsetX(5);
    for (const auto& [caption, rect] : {std::pair{text(805, L"Size:"), CRect(5, 381, 40, 406)},
                                        std::pair{text(806, L"Offset:"), CRect(5, 406, 40, 431)}}) {
        auto label = std::make_unique<CBCStatic2>();
        label->CreateStatic(caption, WS_CHILD | WS_VISIBLE, rect, this);
        label->m_crBackground = kGeographyWhite;
        m_Labels.push_back(std::move(label));
    }
    // Held, the arrows step by 5, and by 10 after two seconds.
    const UDACCEL accel[] = {{0, 5}, {2, 10}};
    // Scales are shown in percent, from 20 to 800 and starting at 100, and offsets run from -3000
    // to 3000. OnOverlayEdit divides the scales by 100 on their way into the tool state.
    const struct {
        UINT id;
        CRect field, spin;
        int lower, upper, pos;
    } kFields[] = {{kScaleXField, CRect(48, 384, 78, 401), CRect(78, 383, 88, 402), 20, 800, 100},
                   {kScaleYField, CRect(98, 384, 128, 401), CRect(128, 383, 138, 402), 20, 800, 100},
                   {kOffsetXField, CRect(48, 409, 78, 426), CRect(78, 408, 88, 427), -3000, 3000, 0},
                   {kOffsetYField, CRect(98, 409, 128, 426), CRect(128, 408, 138, 427), -3000, 3000, 0}};
    // Filling a field raises EN_CHANGE just as typing does. The flag makes OnOverlayEdit ignore
    // these, or the start numbers here would overwrite the overlay offsets and scales already held
    // in the tool state.
    m_bSettingFields = true;
    for (const auto& f : kFields) {
        auto field = std::make_unique<CEdit>();
        field->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, f.field, this, f.id);
        if (g_DefaultFont) field->SetFont(g_DefaultFont, TRUE);
        auto spin = std::make_unique<CSpinButtonCtrl>();
        spin->Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, f.spin, this, f.id + 1000);
        spin->SetRange32(f.lower, f.upper);
        spin->SetAccel(2, accel);
        // The buddy is set before the position because UDS_SETBUDDYINT writes a new position into
        // the buddy's text. The range comes earlier still, as a position outside the range in
        // force is pulled back into it.
        spin->SetBuddy(field.get());
        spin->SetPos32(f.pos);
        m_Fields.emplace_back(f.id, std::move(field));
        m_Spins.emplace_back(f.id, std::move(spin));
    }
    m_bSettingFields = false;
    Refresh();
    SetToolFrame();
    return TRUE;
}

// Lists the brush buttons that match the state, one each for size, elevation and terrain. With
// size 3, elevation operation 3 and terrain kind 4 the result is 8057, 8062 and 8066. A state
// value with no row in the table adds no button.
std::vector<UINT> CMapEditorGeographyTools::TerrainBrushButtons() const {
    const CMapEditorToolState& state = m_Tools.GetToolState();
    const int values[3] = {state.m_nBrushSize, state.m_nElevationOperation, state.m_nTerrainKind};
    std::vector<UINT> ids;
    for (const SBrushButton& b : kBrushButtons)
        if (values[b.field] == b.value) ids.push_back(b.id);
    return ids;
}

// Works out from the state which buttons carry a frame now and draws them afresh without it.
// ClearImages takes away the icon along with the frame, so the icon is put back from m_Icons; the
// border buttons have none and stay bare. Call it while the state still describes the old tool, or
// the wrong buttons are cleared.
void CMapEditorGeographyTools::ClearToolFrame() {
    const int mode = m_Tools.GetToolState().m_nToolMode;
    std::vector<UINT> ids;
    if (mode == kToolTerrainBrush) ids = TerrainBrushButtons();
    if (mode == kToolAddMountain) ids = {kAddMountainButton};
    if (mode == kToolRemoveMountain) ids = {kRemoveMountainButton};
    if (mode == kToolAddBorder) ids = {kBorderAddButton};
    if (mode == kToolChangeBorderColour) ids = {kBorderChangeButton};
    if (mode == kToolDeleteBorder) ids = {kBorderDeleteButton};
    for (UINT id : ids) {
        CBCButton* button = GetButton(id);
        if (!button) continue;
        button->ClearImages();
        for (size_t i = 0; i < m_Icons.size(); ++i)
            if (m_Icons[i].first == id)
                button->AddImage(m_Icons[i].second, m_IconPlaces[i].second.first, m_IconPlaces[i].second.second,
                                 kMagenta, FALSE);
        button->Invalidate();
    }
}

// Lays the frame over the buttons of the current tool. It adds to the images already there, so
// ClearToolFrame must come first when the tool changes or frames pile up.
void CMapEditorGeographyTools::SetToolFrame() {
    const int mode = m_Tools.GetToolState().m_nToolMode;
    auto frame = [this](UINT id, CMaskedBitmap* picture) {
        if (CBCButton* button = GetButton(id)) {
            button->AddImage(picture, 0, 0, kMagenta, FALSE);
            button->Invalidate();
        }
    };
    if (mode == kToolTerrainBrush)
        for (UINT id : TerrainBrushButtons()) frame(id, m_pFrame26);
    if (mode == kToolAddMountain) frame(kAddMountainButton, m_pFrame34);
    if (mode == kToolRemoveMountain) frame(kRemoveMountainButton, m_pFrame34);
    if (mode == kToolAddBorder) frame(kBorderAddButton, m_pFrame50);
    if (mode == kToolChangeBorderColour) frame(kBorderChangeButton, m_pFrame50);
    if (mode == kToolDeleteBorder) frame(kBorderDeleteButton, m_pFrame50);
}

// Makes the clicked button's tool current. The old frames go before anything in the state changes,
// and the new ones are drawn after SetToolMode, because both steps read the state to find their
// buttons.
void CMapEditorGeographyTools::OnToolButton(UINT id) {
    ClearToolFrame();
    CMapEditorToolState& state = m_Tools.GetToolState();
    int mode = kToolNone;
    // A brush button sets its own field and leaves the other two: 8066 changes the terrain kind to
    // 4 and keeps size and elevation operation. The nested choice yields a reference, so the
    // assignment goes straight into the state.
    for (const SBrushButton& b : kBrushButtons)
        if (b.id == id) {
            (b.field == 0 ? state.m_nBrushSize : b.field == 1 ? state.m_nElevationOperation : state.m_nTerrainKind) =
                b.value;
            mode = kToolTerrainBrush;
        }
    if (id == kAddMountainButton) mode = kToolAddMountain;
    if (id == kRemoveMountainButton) mode = kToolRemoveMountain;
    if (id == kBorderAddButton) mode = kToolAddBorder;
    if (id == kBorderChangeButton) mode = kToolChangeBorderColour;
    if (id == kBorderDeleteButton) mode = kToolDeleteBorder;
    m_Tools.SetToolMode(mode);
    SetToolFrame();
}

// Asks first, then clears the whole map to land or water. Cancelling or having no world leaves
// everything as it was.
void CMapEditorGeographyTools::ClearMap(bool land) {
    CWarningDialog warning(0, GetLanguageText(99, L"Warning"),
                           GetLanguageText(827, L"This will destroy the existing map.  Continue?"), true, nullptr);
    if (warning.DoModal() != IDOK) return;
    CWorldDescServer* world = m_Tools.GetWorld();
    if (!world) return;
    g_bBusy = true;
    {
        // The mutex is held until the map name is reset, so other threads that take it do not see
        // a half cleared world.
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        CProgressDialog::Begin(land ? GetLanguageText(816, L"Clearing Map To Land")
                                    : GetLanguageText(815, L"Clearing Map To Water"),
                               true);
        ClearWorld(*world, land);
        world->m_bRedrawRequest = true;
        if (CGLMapWindow2* map = m_Tools.GetMapWindow(); map && map->m_hWnd) map->m_bFullRedrawRequest = true;
        CProgressDialog::End();
        if (CMapEditorAppState* editor = m_Tools.GetEditor()) {
            editor->SetMapName(CString());
            editor->MergeIntoNameList(CString(), CString());
        }
    }
    g_bBusy = false;
}

// Empties the world of objects, roads, line points and border history before refilling the grids.
// It takes no lock and asks nothing; ClearMap does both.
void CMapEditorGeographyTools::ClearWorld(CWorldDescServer& world, bool land) {
    world.RemoveAllObjects();
    world.DeleteAllRoadChunks();
    world.RemoveAllMapLinePoints();
    world.ClearNationalBorderHistory();
    world.GetTerrainMap()->Fill(land ? kClearedLand : kClearedWater);
    // Land type and terrain code get the same value for either choice; of the three grids only the
    // terrain map tells land from water.
    world.GetLandTypeMap()->Fill(kClearedClass);
    world.GetTerrainCodeMap()->Fill(kClearedClass);
    world.m_bRedrawRequest = true;
}

// Replaces the map with a generated one after two chances to cancel, the warning and the parameter
// dialog; until both are accepted the world is not touched.
void CMapEditorGeographyTools::OnGenerateRandomMap() {
    CWarningDialog warning(0, GetLanguageText(99, L"Warning"),
                           GetLanguageText(827, L"This will destroy the existing map.  Continue?"), true, nullptr);
    if (warning.DoModal() != IDOK) return;
    {
        CMapEditorRandomMapDialog dialog(nullptr);
        if (dialog.DoModal() != IDOK) return;
    }
    CWorldDescServer* world = m_Tools.GetWorld();
    if (!world) return;
    g_bBusy = true;
    {
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        // GetSettings gives a const object, hence the cast. The parameters have to be in the
        // world's settings before the builder gets the world.
        GetRandomMapParameters().CopyInto(const_cast<CWorldBuildDesc&>(*world->GetSettings()));
        CProgressDialog::Begin(GetLanguageText(120, L"Building World"), true);
        // The same removals as in ClearWorld but without its fills; the terrain is left to the
        // builder, and the clock goes back to 0.
        world->RemoveAllObjects();
        world->DeleteAllRoadChunks();
        world->RemoveAllMapLinePoints();
        world->ClearNationalBorderHistory();
        world->SetCurrentTime(0.0f);
        CWorldBuilder builder;
        builder.SetWorld(world);
        builder.Build(true, GetRandomMapParameters().m_nStartingIslands > 0, false);
        world->m_bRedrawRequest = true;
        if (CGLMapWindow2* map = m_Tools.GetMapWindow(); map && map->m_hWnd) map->m_bFullRedrawRequest = true;
        m_Tools.SetToolMode(kToolNone);
        if (CMapEditorAppState* editor = m_Tools.GetEditor()) {
            editor->SetMapName(CString());
            editor->MergeIntoNameList(CString(), CString());
        }
        CProgressDialog::End();
    }
    g_bBusy = false;
}

// Opens a list at the button's lower edge, overlapping it by one unit. The choice does not come
// back from here: it arrives later in WindowProc as WM_POPUP_CHOSEN with notify as wParam, so
// notify must be one of the ids handled there.
void CMapEditorGeographyTools::ShowValuePopup(UINT id, int notify, const std::vector<std::pair<CString, int>>& items) {
    CBCButton* button = GetButton(id);
    if (!button) return;
    CRect r;
    button->GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nTextMargin = 4;
    popup->m_nWidth = 10;
    for (const auto& [caption, value] : items) popup->AddItem(CString(), caption, value, 0, CString());
    popup->ShowAt(r.left, r.bottom - 1, 200, this, notify);
}

void CMapEditorGeographyTools::ChooseBrightness(int percent) {
    CWorldDescServer* world = m_Tools.GetWorld();
    if (!world) return;
    auto& settings = const_cast<CWorldBuildDesc&>(*world->GetSettings());
    const float value = static_cast<float>(percent) / 100.0f;
    // The brightness in effect rebuilds nothing.
    if (value == settings.m_fElevationBrightness) return;
    settings.m_fElevationBrightness = value;
    if (CBCButton* b = GetButton(kBrightnessButton))
        b->SetWindowText(FormatString(GetLanguageText(798, L"Elevation Brightness: %d%%"), percent));
    if (CGLMapWindow2* map = m_Tools.GetMapWindow(); map && map->m_hWnd) map->m_bFullRedrawRequest = true;
    world->m_bRedrawRequest = true;
}

void CMapEditorGeographyTools::ChooseOpacity(int percent) {
    // The state holds a fraction, 0.2 for 20 percent. As with the other overlay changes,
    // SyncScreen has to follow.
    m_Tools.GetToolState().m_fOverlayOpacity = static_cast<float>(percent) / 100.0f;
    if (CBCButton* b = GetButton(kOpacityButton))
        b->SetWindowText(FormatString(GetLanguageText(814, L"Opacity %d%%"), percent));
    m_Tools.SyncScreen();
}

// Shows the colour in the swatch and keeps it in the tools window as three fractions. Orange,
// RGB(255, 128, 0), becomes 1.0, about 0.502 and 0.0.
void CMapEditorGeographyTools::ChooseBorderColour(COLORREF colour) {
    if (m_pSwatch) {
        m_pSwatch->m_crBackground = colour;
        m_pSwatch->Invalidate();
    }
    m_Tools.m_fBorderRed = static_cast<float>(GetRValue(colour)) / 255.0f;
    m_Tools.m_fBorderGreen = static_cast<float>(GetGValue(colour)) / 255.0f;
    m_Tools.m_fBorderBlue = static_cast<float>(GetBValue(colour)) / 255.0f;
    Invalidate();
}

void CMapEditorGeographyTools::ShowOverlayTick() {
    CBCButton* button = GetButton(kShowOverlayButton);
    if (!button) return;
    // Images add up on a button, so the old tick is removed before the present one is drawn.
    button->ClearImages();
    button->AddImage(m_Tools.GetToolState().m_bShowOverlay ? m_pTicked : m_pUnticked, 5, 8, kMagenta, FALSE);
    button->Invalidate();
}

void CMapEditorGeographyTools::OnShowOverlay() {
    m_Tools.GetToolState().m_bShowOverlay = !m_Tools.GetToolState().m_bShowOverlay;
    ShowOverlayTick();
    m_Tools.SyncScreen();
}

void CMapEditorGeographyTools::OnLoadImage() {
    CString path;
    if (!m_Tools.m_ChooseOverlayFile || !m_Tools.m_ChooseOverlayFile(path) || path.IsEmpty()) return;
    // A file that is no picture is refused; the loader has said so.
    CMaskedBitmap check;
    if (!check.LoadImageFile(path, kMagenta, FALSE) || check.GetWidth() <= 0) return;
    CMapEditorToolState& state = m_Tools.GetToolState();
    // Only the path is kept; the bitmap loaded above was a test and goes at the end of this
    // method. Choosing an image also switches the overlay on, so the tick is redrawn.
    state.m_strOverlayImagePath = path;
    state.m_bShowOverlay = true;
    ShowOverlayTick();
    m_Tools.SyncScreen();
}

// Copies one typed number into the overlay state. Offsets go in as they are, while a scale is a
// percentage: 125 becomes 1.25. An emptied offset field reads as 0, and changes made by the panel
// itself are skipped through m_bSettingFields.
void CMapEditorGeographyTools::OnOverlayEdit(UINT id) {
    CEdit* field = GetField(id);
    if (!field || m_bSettingFields) return;
    const int value = LeadingInteger(field->WindowText());
    CMapEditorToolState& state = m_Tools.GetToolState();
    switch (id) {
        case kOffsetXField: state.m_fOverlayOffsetX = static_cast<float>(value); break;
        case kOffsetYField: state.m_fOverlayOffsetY = static_cast<float>(value); break;
        case kScaleXField: state.m_fOverlayScaleX = static_cast<float>(value) / 100.0f; break;
        case kScaleYField: state.m_fOverlayScaleY = static_cast<float>(value) / 100.0f; break;
        default: return;
    }
    m_Tools.SyncScreen();
}

// Brings the brightness caption and the four number fields in line with the world and the tool
// state; a scale of 1.25 shows as 125. Without a world the caption is left alone.
void CMapEditorGeographyTools::Refresh() {
    CGeneralSubWindow::Refresh();
    CWorldDescServer* world = m_Tools.GetWorld();
    if (CBCButton* b = GetButton(kBrightnessButton); b && world)
        b->SetWindowText(FormatString(GetLanguageText(799, L"Elevation Brightness: %1.0f%%"),
                                      world->GetSettings()->m_fElevationBrightness * 100.0f));
    const CMapEditorToolState& state = m_Tools.GetToolState();
    const std::pair<UINT, float> values[] = {{kOffsetXField, state.m_fOverlayOffsetX},
                                             {kOffsetYField, state.m_fOverlayOffsetY},
                                             {kScaleXField, state.m_fOverlayScaleX * 100.0f},
                                             {kScaleYField, state.m_fOverlayScaleY * 100.0f}};
    // Without the flag each SetWindowText would come back through OnCommand and store the rounded
    // text over the exact value.
    m_bSettingFields = true;
    for (const auto& [id, value] : values)
        if (CEdit* field = GetField(id)) field->SetWindowText(FormatString(L"%1.0f", value));
    m_bSettingFields = false;
}

// Takes changes in the number fields before the base class sees them. The test relies on the field
// ids lying between kOffsetXField and kScaleYField; an id in between that has no field is dropped
// by OnOverlayEdit.
BOOL CMapEditorGeographyTools::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == static_cast<UINT>(EN_CHANGE) && id >= kOffsetXField && id <= kScaleYField) {
        OnOverlayEdit(id);
        return TRUE;
    }
    return CGeneralSubWindow::OnCommand(wParam, lParam);
}

// Sends a click to its method. Actions and popups are picked in the switch, buttons that select a
// tool go on to OnToolButton, and unknown ids go to the base class.
void CMapEditorGeographyTools::OnChildCommand(UINT id) {
    switch (id) {
        case kClearWaterButton: OnClearToWater(); return;
        case kClearLandButton: OnClearToLand(); return;
        case kRandomMapButton: OnGenerateRandomMap(); return;
        case kBrightnessButton:
            ShowValuePopup(kBrightnessButton, kBrightnessButton,
                           {{GetLanguageText(794, L"Elevation Brightness: 25%"), 25},
                            {GetLanguageText(795, L"Elevation Brightness: 50%"), 50},
                            {GetLanguageText(796, L"Elevation Brightness: 75%"), 75},
                            {GetLanguageText(797, L"Elevation Brightness: 100%"), 100}});
            return;
        case kOpacityButton: {
            std::vector<std::pair<CString, int>> items;
            // Seven steps from 10 to 70 percent. The text ids run in parallel: i = 1 gives id 808
            // and the fallback "Opacity 20%", the caption OnCreated starts with.
            for (int i = 0; i < 7; ++i)
                items.emplace_back(GetLanguageText(807 + i, FormatString(L"Opacity %d%%", 10 * (i + 1))),
                                   10 * (i + 1));
            ShowValuePopup(kOpacityButton, kOpacityButton, items);
            return;
        }
        case kBorderColourButton: {
            CBCButton* button = GetButton(kBorderColourButton);
            if (!button) return;
            CRect r;
            button->GetWindowRect(&r);
            static const struct {
                int textId;
                const wchar_t* english;
                COLORREF colour;
            } kColours[] = {{817, L"Black", RGB(0, 0, 0)},          {818, L"Gray", RGB(150, 150, 150)},
                            {819, L"White", RGB(255, 255, 255)},    {820, L"Red", RGB(255, 0, 0)},
                            {821, L"Yellow", RGB(255, 255, 0)},     {822, L"White-Yellow", RGB(255, 255, 128)},
                            {823, L"Orange", RGB(255, 128, 0)},     {824, L"Green", RGB(0, 255, 0)},
                            {825, L"Dark Blue", RGB(0, 0, 100)},    {826, L"Light Blue", RGB(128, 128, 255)}};
            // Colours travel as the popup's int value. A COLORREF made by RGB uses 24 bits, so the
            // cast to int here and back in WindowProc loses nothing.
            auto* popup = new CGeneralPopup3(this);
            for (const auto& c : kColours)
                popup->AddItem(CString(), GetLanguageText(c.textId, c.english), static_cast<int>(c.colour), 0,
                               CString());
            popup->ShowAt(r.left + 26, r.top - 4, 250, this, kBorderColourButton);
            return;
        }
        case kShowOverlayButton: OnShowOverlay(); return;
        case kLoadImageButton: OnLoadImage(); return;
        default: break;
    }
    for (const SBrushButton& b : kBrushButtons)
        if (b.id == id) {
            OnToolButton(id);
            return;
        }
    if (id == kAddMountainButton || id == kRemoveMountainButton || id == kBorderAddButton ||
        id == kBorderChangeButton || id == kBorderDeleteButton) {
        OnToolButton(id);
        return;
    }
    CGeneralSubWindow::OnChildCommand(id);
}

// Receives the popup choices. The button id given as notify comes back in wParam, and the chosen
// number is read from a static member of the popup class that was shown: CGeneralPopup3 for
// colours, CGeneralPopup2 for brightness and opacity. An id not listed is still answered with 1
// and kept from the base class.
LRESULT CMapEditorGeographyTools::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) {
        switch (wParam) {
            case kBrightnessButton: ChooseBrightness(CGeneralPopup2::m_nChosenValue); break;
            case kOpacityButton: ChooseOpacity(CGeneralPopup2::m_nChosenValue); break;
            case kBorderColourButton: ChooseBorderColour(static_cast<COLORREF>(CGeneralPopup3::m_nChosenValue)); break;
            default: break;
        }
        return 1;
    }
    return CGeneralSubWindow::WindowProc(message, wParam, lParam);
}
