/*
 * Runs the dialog of one city: build options on the left, the build queue below them, and tabs for
 * map, summary and description on the right. A city of another player gets a smaller form with map
 * and summary only. Clicks arrive through OnCommand or OnButtonGroupClicked, change the city, and
 * the row lists are then rebuilt from the city's state, so the rows hold no state of their own
 * worth saving. Row ids are a base plus an index into the row vectors, so ids and vectors must be
 * filled in step. A timer polls which row is hovered and feeds the description tab. OK and Cancel
 * may load the next city into the same dialog instead of closing it.
 */
#include "ui/ingame/CityDialog.h"

#include <algorithm>
#include <map>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/TutorialWindow.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/RulesBuildContext.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "ui/ingame/CityProductionTexts.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/ObjectPictures.h"
#include "ui/ingame/UnitTemplateDescriptionDialog.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

CCityDialog* g_pCityDialog = nullptr;

namespace {

// The text cut with "..." to fit the width.
CString CutCityRowText(const CString& text, int maxWidth) {
    // Text that fits comes back unchanged; RebuildBuildOptions compares the result with its input
    // to see whether the full text must go into the tooltip.
    if (GetTextWidth(text, nullptr) <= maxWidth) return text;
    CString cut = text;
    while (!cut.IsEmpty() && GetTextWidth(cut + L"...", nullptr) > maxWidth) cut = cut.Left(cut.GetLength() - 1);
    // When not even one character fits beside the dots, the loop has emptied cut and the result is
    // "..." alone.
    return cut + L"...";
}

}  // namespace

namespace {
constexpr COLORREF kCityDialogWhite = RGB(255, 255, 255);
constexpr COLORREF kCityDialogHover = RGB(220, 220, 220);
constexpr COLORREF kCityDialogHeld = RGB(230, 230, 230);
constexpr COLORREF kCityDialogGreyText = RGB(130, 130, 130);
constexpr COLORREF kPausedText = RGB(120, 120, 120);
// The description and marker timers go on while the dialog is open; the dot timer stops itself at
// its first tick, and the show timer once a tick finds the window visible.
constexpr UINT kCityDialogDescriptionTimer = 10, kCityDialogMarkerTimer = 11, kCityDialogDotTimer = 12, kCityDialogShowTimer = 13;

CString CityDialogText(int id, const wchar_t* english) { return GetLanguageText(id, english); }

// The option's picture centred on (x, y) of its row: a building's picture or
// a unit type's (money has none).
void AddOptionPicture(const CBuildOption& option, CBCButton& row, int x, int y) {
    if (const CBuildingDescription* b = option.GetBuilding()) {
        if (CMaskedBitmap* picture = RulesRecordPicture(b->m_strImagePath))
            row.AddImage(picture, x - picture->GetWidth() / 2, y - picture->GetHeight() / 2, kMagenta, FALSE);
    } else if (const CUnitTemplate* t = option.GetUnitTemplate()) {
        if (const CUnitPicture* picture = t->GetBitmap()) AddUnitPictureToButton(*picture, row, x, y);
    }
}

// The game's rules set, as the rules themselves find it.
CUnitset* CityDialogCurrentUnitset() {
    // The rules build context is asked first and the common state second. Both can come up empty,
    // so callers have to test the result for null.
    if (const IRulesBuildContext* context = qel::GetRulesBuildContext())
        if (CUnitset* unitset = context->GetCurrentUnitset()) return unitset;
    return g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
}

void CityDialogMakeTab(CBCButton& button, const CString& text, const CRect& rect, CWnd* parent, UINT id) {
    button.Create(text, WS_CHILD | WS_VISIBLE, rect, parent, id);
    button.m_crBackground = kCityDialogWhite;
    button.m_nAlignment = 6;
}

// The counts a row shows: queued in all the player's cities, and built
// (units of a template, or a building in his cities).
struct SCounts {
    std::map<std::wstring, int> queued, built;
    // Uses find instead of the index operator, which keeps the method const and gives 0 for a name
    // that was never counted.
    int Queued(const CString& name) const {
        auto it = queued.find(name.GetString());
        return it == queued.end() ? 0 : it->second;
    }
    int Built(const CString& name) const {
        auto it = built.find(name.GetString());
        return it == built.end() ? 0 : it->second;
    }
};

// Walks the world's objects once and tallies by name, so the option rows look their numbers up
// instead of each scanning the world again. A null world gives empty counts.
SCounts CountPlayerItems(const CWorldDesc* world, int player) {
    SCounts counts;
    if (!world) return counts;
    for (IWorldPoi* poi : world->GetAllObjects()) {
        if (poi->GetOwner() != player) continue;
        if (const auto* city = dynamic_cast<const CCity*>(poi)) {
            // Each order counts by itself: a city with the same item queued twice adds 2.
            for (const auto& order : city->GetBuildOrders()) ++counts.queued[order->GetItemName().GetString()];
            for (const CBuildingDescription* b : city->GetBuildings())
                if (b) ++counts.built[b->m_strInternalName.GetString()];
        } else if (const auto* unit = dynamic_cast<const CUnit*>(poi)) {
            // Units go into the same map as buildings, each under its rules name, which is also
            // the option name the rows look up.
            ++counts.built[unit->GetTemplateName().GetString()];
        }
    }
    return counts;
}
}  // namespace

// Lets a row vector be cleared from within a click on one of its own rows, as happens when a queue
// entry is removed. A row with a window is only destroyed as a window here and freed later; a row
// that never got one is deleted at once.
void SCityRowDeleter::operator()(CCityRowButton* row) const {
    if (row->GetSafeHwnd()) {
        // Its own click may be running: the layer finishes it after the message.
        row->m_bFreeWhenDestroyed = true;
        row->DestroyWindow();
    } else {
        delete row;
    }
}

// The global pointer is set here, so other code can find the dialog before its window exists.
CCityDialog::CCityDialog(CCity* city, CWnd* parent) : CCustomDialog(134, parent), m_pCity(city) {
    g_pCityDialog = this;
    g_bCityDialogOpen = true;
}

CCityDialog::~CCityDialog() {
    // Another dialog may have taken over the pointer since; only the one still registered resets
    // it.
    if (g_pCityDialog == this) g_pCityDialog = nullptr;
    g_bCityDialogOpen = false;
    // The rows go while their parent panels still have windows, so the deleter takes its window
    // branch for them before the dialog's own window is destroyed.
    m_OptionButtons.clear();
    m_ImprovementButtons.clear();
    m_QueueButtons.clear();
    if (m_hWnd) DestroyWindow();
    // The game screen goes on to the next city that needs orders.
    if (g_pMainDlg && g_pMainDlg->IsWindow()) g_pMainDlg->PostMessage(WM_COMMAND, 8711, 0);
}

// Null means either no rules set or a name the set does not know; the queue rows handle both by
// showing the bare name.
const CBuildOption* CCityDialog::FindOption(const CString& name) const {
    CUnitset* unitset = CityDialogCurrentUnitset();
    return unitset ? unitset->FindBuildOption(name) : nullptr;
}

void CCityDialog::SetCaptionText() {
    CString caption;
    // A translation has to keep a string followed by a floating-point number, in this order. With
    // 12.5 production the English text ends in ", 12.5 Production".
    caption.Format(CityDialogText(434, L"%s, %1.1f Production").GetString(), m_pCity->GetName().GetString(),
                   static_cast<double>(m_pCity->GetProduction(false, false)));
    SetCaption(caption);
}

// The order matters: the tab edges, m_bOwnForm and m_nHeight are worked out first because
// CreateOwnColumn and CreateRightColumn lay out their windows from them.
BOOL CCityDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    m_bmpInProduction.LoadImageFile(L"Data\\Images\\InProduction.bmp", kMagenta, FALSE);
    m_bmpDelete.LoadImageFile(L"Data\\Images\\Delete.png", kCityDialogWhite, FALSE);
    m_bmpDeath.LoadImageFile(L"Data\\Images\\Death.bmp", kMagenta, FALSE);
    const int w1 = GetTextWidth(CityDialogText(431, L"World Map"), nullptr);
    const int w2 = GetTextWidth(CityDialogText(432, L"City Summary"), nullptr);
    const int w3 = GetTextWidth(CityDialogText(433, L"Description"), nullptr);
    // Tab n lies between edges n - 1 and n, which CreateRightColumn uses for the buttons and
    // SelectRightTab for the outline. Text widths of 60, 80 and 70 give the edges 87, 189 and 281.
    m_nRightTabX[1] = w1 + 27;
    m_nRightTabX[2] = m_nRightTabX[1] + w2 + 22;
    m_nRightTabX[3] = m_nRightTabX[2] + w3 + 22;

    const CWorldDesc* world = m_pCity->GetWorld();
    const int viewer = world ? world->GetOwnPlayer() : 0;
    // A viewer of 0, which also stands for a city without a world, gets the full form whoever owns
    // the city.
    m_bOwnForm = viewer == 0 || m_pCity->GetOwner() == viewer;
    if (m_bOwnForm) {
        CRect main(0, 0, 1024, 768);
        if (g_pMainDlg && g_pMainDlg->IsWindow()) g_pMainDlg->GetWindowRect(&main);
        int x = main.left + 1, y = main.top;
        m_nHeight = main.Height();
        // A large main window keeps its top 133 pixels uncovered: at 1024 by 768 the dialog starts
        // at 133 and is 635 high. In a smaller one it takes the full height.
        if (main.Width() > 820 && main.Height() > 700) {
            x = main.left;
            y = main.top + 133;
            m_nHeight = main.Height() - 133;
        }
        SetWindowPos(nullptr, x, y, 705, m_nHeight, SWP_NOZORDER);
    } else {
        m_nHeight = 500;
        // SWP_NOMOVE makes the two zeros irrelevant: this form only changes its size and stays
        // where it is.
        SetWindowPos(nullptr, 0, 0, 395, 500, SWP_NOMOVE | SWP_NOZORDER);
    }
    m_bResizable = false;
    ShowCloseButton(true);
    SetCaptionText();

    if (m_bOwnForm) CreateOwnColumn();
    // Without the left column the right one moves to the left edge, from 335 to 25.
    CreateRightColumn(m_bOwnForm ? 335 : 25);
    if (m_bOwnForm) {
        const int y = m_nHeight - 41;
        m_btnRepeat.m_nHeight = 15;
        m_btnRepeat.Create(CityDialogText(439, L"Repeat Last Build Item"), WS_CHILD | WS_VISIBLE, CRect(25, y, 155, y + 15),
                           this, kRepeatLastBuildItem);
        m_btnRepeat.SetCheck(m_pCity->IsRepeatProduction() ? 1 : 0, FALSE);
        const CString pause = CityDialogText(2448, L"Pause Production");
        m_btnPause.m_nHeight = 15;
        m_btnPause.Create(pause, WS_CHILD | WS_VISIBLE, CRect(185, y, GetTextWidth(pause, nullptr) + 205, y + 15),
                          this, kPauseProduction);
        // Pausing is stored in the city as producing wealth, so this box reads that flag and
        // OnCommand writes it back.
        m_btnPause.SetCheck(m_pCity->IsProducingWealth() ? 1 : 0, FALSE);
        m_btnAutoSwitch.m_nHeight = 20;
        m_btnAutoSwitch.Create(CityDialogText(440, L"Automatically switch to description tab"), WS_CHILD | WS_VISIBLE,
                               CRect(335, y, 535, y + 20), this, kAutoSwitchTab);
        m_btnAutoSwitch.SetCheck(g_pInGameScreen && g_pInGameScreen->IsCityDialogAutoSwitchTab() ? 1 : 0, FALSE);
        // The options were already filled by CreateOwnColumn; the queue waits until here, when its
        // panel and the boxes exist.
        RebuildBuildQueue();
        SelectRightTab(1);
    } else {
        SelectRightTab(2);
    }
    AddCloseButton();
    SetTimer(kCityDialogDescriptionTimer, 50);
    SetTimer(kCityDialogMarkerTimer, 700);
    SetTimer(kCityDialogDotTimer, 50);
    SetTimer(kCityDialogShowTimer, 1000);
    return TRUE;
}

// Creates the tabbed option list and the production panel under it, for the player's own city
// only. RebuildBuildOptions comes last because it returns without making rows while m_wndOptions
// has no window.
void CCityDialog::CreateOwnColumn() {
    const int h = m_nHeight;
    m_wndLeftTabs.Create(CRect(25, 39, 305, h - 213), this);
    CityDialogMakeTab(m_btnUnitsTab, CityDialogText(435, L"Units"), CRect(10, 8, 95, 43), &m_wndLeftTabs, kShowUnitOptions);
    CityDialogMakeTab(m_btnImprovementsTab, CityDialogText(436, L"City Improvements"), CRect(110, 8, 265, 43), &m_wndLeftTabs,
            kShowImprovementOptions);
    m_LeftOutline.Create(0, 305, 7, &m_wndLeftTabs);
    // The same edges as in OnCommand, 5 to 100 for units and 100 to 270 for improvements; change
    // both places together.
    m_LeftOutline.SetTabPosition(5, 100);
    m_wndOptions.Create(CRect(2, 46, 304, 46 + h - 260), &m_wndLeftTabs);

    // The last two numbers work as a size, not as a corner: with a height of 635 the top is 465,
    // far below 120.
    m_wndProduction.Create(CRect(25, h - 170, 305, 120), this);
    m_lblInProduction.CreateStatic(CityDialogText(437, L"In Production:"), WS_CHILD | WS_VISIBLE, CRect(2, 2, 200, 21),
                                   &m_wndProduction);
    m_lblCompleted.CreateStatic(CityDialogText(438, L"Completed:"), WS_CHILD | WS_VISIBLE, CRect(201, 2, 304, 21),
                                &m_wndProduction);
    for (CBCStatic2* label : {&m_lblInProduction, &m_lblCompleted}) label->m_crBackground = kCityDialogWhite;
    m_wndQueue.Create(CRect(2, 22, 304, 119), &m_wndProduction);
    RebuildBuildOptions(0);
}

// The panels behind the tabs lie on top of each other at the same place. All but the map are
// hidden at the end, and from then on SelectRightTab and ShowOptionDescription decide which one is
// seen. The panels are made in both forms, so those methods need no test for the form.
void CCityDialog::CreateRightColumn(int x) {
    const int h = m_nHeight;
    m_wndRightTabs.Create(CRect(x, 39, 346, h - 89), this);
    CityDialogMakeTab(m_btnWorldMapTab, CityDialogText(431, L"World Map"), CRect(m_nRightTabX[0] + 8, 8, m_nRightTabX[1] - 5, 43),
            &m_wndRightTabs, kShowWorldMap);
    CityDialogMakeTab(m_btnSummaryTab, CityDialogText(432, L"City Summary"), CRect(m_nRightTabX[1] + 8, 8, m_nRightTabX[2] - 5, 43),
            &m_wndRightTabs, kShowCitySummary);
    if (m_bOwnForm)
        CityDialogMakeTab(m_btnDescriptionTab, CityDialogText(433, L"Description"), CRect(m_nRightTabX[2] + 8, 8, m_nRightTabX[3] - 5, 43),
                &m_wndRightTabs, kShowDescription);
    m_RightOutline.Create(0, 346, 7, &m_wndRightTabs);

    m_wndWorldMap.Create(CRect(2, 46, 343, h - 138), &m_wndRightTabs);
    // The marker is a sibling of this label, not its child, so PlaceMarker has to add the label's
    // corner (20, 30) to every map position.
    m_lblMap.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(20, 30, 322, 332), &m_wndWorldMap);
    m_lblMap.m_crBackground = RGB(0, 0, 0);
    m_lblMarker.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 6), &m_wndWorldMap);
    m_lblMarker.m_crBackground = RGB(255, 0, 0);
    // Must come before PlaceMarker, which needs the map's size and offsets from it.
    BuildMapPicture();
    PlaceMarker();

    m_wndSummary.Create(CRect(2, 46, 345, 46 + h - 136), &m_wndRightTabs);
    m_lblSummary.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(10, 5, 300, 79), &m_wndSummary);
    m_lblSummary.m_crBackground = kCityDialogWhite;
    m_lblSummary.m_nCaptionX = 62;
    m_lblSummary.m_nCaptionY = 14;

    m_wndMoney.Create(CRect(2, 46, 343, 364), &m_wndRightTabs);
    m_lblMoney.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, 5, 300, 400), &m_wndMoney);
    m_lblMoney.m_crBackground = kCityDialogWhite;
    // Filled once, as this text does not depend on the city. Without a money option the panel
    // stays blank.
    if (const CBuildOption* money = FindOption(CBuildOption::kMoneyName)) {
        m_lblMoney.AddText(money->GetDisplayName(), 64, 14);
        m_lblMoney.AddText(WordWrapText(money->GetDescription(), 280, nullptr), 15, 42);
    }
    m_wndUnitDescription.Create(CRect(2, 46, 347, 46 + h - 90), &m_wndRightTabs);
    m_lblUnitDescription.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(5, 10, 305, 400), &m_wndUnitDescription);
    m_lblUnitDescription.m_crBackground = kCityDialogWhite;
    m_pUnitPage = MakeCompactUnitTemplatePage();
    if (m_pUnitPage) m_pUnitPageWnd = m_pUnitPage->CreatePage(CRect(0, 0, 345, h - 90), &m_wndUnitDescription);
    // The page replaces the plain label. If no page window could be made, the label stays and
    // shows just the unit's name.
    if (m_pUnitPageWnd) m_lblUnitDescription.ShowWindow(SW_HIDE);
    m_pBuildingDescription = std::make_unique<CBuildingDescriptionWindow>();
    m_pBuildingDescription->m_bShowTechnologyRequirements = false;
    m_pBuildingDescription->m_pUnitset = CityDialogCurrentUnitset();
    m_pBuildingDescription->Create(CRect(2, 46, 347, 46 + h - 90), &m_wndRightTabs);
    for (CWnd* panel : {static_cast<CWnd*>(&m_wndMoney), static_cast<CWnd*>(&m_wndUnitDescription),
                        static_cast<CWnd*>(m_pBuildingDescription.get()), static_cast<CWnd*>(&m_wndSummary)})
        panel->ShowWindow(SW_HIDE);
}

// Renders the world into bitmap, at most 300 pixels asked for each way, and returns the real size
// and the offsets that centre it. On false the bitmap and the offsets are untouched, though width
// and height have been written.
bool BuildWorldMapPicture(CWorldDesc& world, CMaskedBitmap& bitmap, int& width, int& height, int& offsetX,
                          int& offsetY) {
    std::vector<uint8_t> rgb;
    world.DrawMapPreview(300, 300, width, height, rgb);
    if (width <= 0 || height <= 0) return false;
    // Sized as a masked picture first, then filled in one copy.
    bitmap.CreateCompatibleBitmap(nullptr, width, height);
    // Starting at 255 makes each pixel opaque, because the loop writes only three of the four
    // bytes. Pixel 1 copies rgb[3..5] to rgba[4..6] and leaves rgba[7] at 255.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
    // Both buffers are bounded, so a preview shorter than width times height leaves the remaining
    // pixels white instead of reading past its end.
    for (size_t i = 0; i * 3 + 2 < rgb.size() && i * 4 + 3 < rgba.size(); ++i)
        for (size_t k = 0; k < 3; ++k) rgba[i * 4 + k] = rgb[i * 3 + k];
    bitmap.CreateFromPixels(width, height, rgba.data(), width * 4, PixelFormat::RGBA);
    // Centres the picture in the label of 302 by 302: a width of 200 gives 52, a width of 300
    // gives 2.
    offsetX = (302 - width) / 2 + 1;
    offsetY = (302 - height) / 2 + 1;
    return true;
}

// Draws the picture afresh from the world, which also removes any dot DrawCityDot painted into the
// old one.
void CCityDialog::BuildMapPicture() {
    CWorldDesc* world = m_pCity->GetWorld();
    if (!world) return;
    if (!BuildWorldMapPicture(*world, m_bmpMap, m_nMapWidth, m_nMapHeight, m_nMapOffsetX, m_nMapOffsetY)) return;
    m_lblMap.ClearImages();
    // The label gets the address of m_bmpMap, and DrawCityDot later paints into that same bitmap.
    // The old entry is cleared first, as a reload would otherwise add a second image.
    m_lblMap.AddImage(&m_bmpMap, m_nMapOffsetX, m_nMapOffsetY, kMagenta, FALSE);
}

void CCityDialog::PlaceMarker() {
    const CWorldDesc* world = m_pCity->GetWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    // Both sizes are divisors below, so a world without them leaves the marker where it was.
    if (!settings || settings->m_iWorldWidth <= 0 || settings->m_iWorldHeight <= 0) return;
    float x = 0, y = 0;
    m_pCity->GetPosition(x, y);
    // Scales the world position to map pixels and moves it into the panel. With x 25 in a world
    // 100 wide, a map 300 wide and offset 2, this is 20 + 2 + 75 - 1 = 96.
    const int mx = 20 + m_nMapOffsetX + static_cast<int>(x * m_nMapWidth / settings->m_iWorldWidth) - 1;
    const int my = 30 + m_nMapOffsetY + static_cast<int>(y * m_nMapHeight / settings->m_iWorldHeight) - 1;
    m_lblMarker.MoveWindow(mx, my, 5, 6);
}

// Paints the city into the map bitmap itself, unlike the blinking marker, which is a window above
// it. The pixels therefore stay until BuildMapPicture redraws the map.
void CCityDialog::DrawCityDot() {
    const CWorldDesc* world = m_pCity->GetWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    if (!settings || m_bmpMap.IsNull() || settings->m_iWorldWidth <= 0 || settings->m_iWorldHeight <= 0) return;
    float x = 0, y = 0;
    m_pCity->GetPosition(x, y);
    const int cx = static_cast<int>(x * m_nMapWidth / settings->m_iWorldWidth);
    const int cy = static_cast<int>(y * m_nMapHeight / settings->m_iWorldHeight);
    for (int dy = -3; dy <= 4; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            // Leaves out the four corners of the block of 7 by 8 pixels, which rounds the dot.
            if ((dx == -3 || dx == 3) && (dy == -3 || dy == 4)) continue;
            const int px = cx + dx, py = cy + dy;
            // A city near the edge gets a dot cut off at the border of the map.
            if (px >= 0 && py >= 0 && px < m_nMapWidth && py < m_nMapHeight) m_bmpMap.SetPixel(px, py, kCityDialogWhite);
        }
    m_lblMap.Invalidate(FALSE);
}

// Returns a bare pointer that the caller must put into one of the row vectors, whose deleter frees
// it. The y passed in already has the panel's scroll position taken off.
CCityRowButton* CCityDialog::MakeRow(CWnd* parent, UINT id, int y, int width) {
    auto* row = new CCityRowButton;
    row->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, y, width, y + kRowHeight), parent, id);
    row->m_crBackground = kCityDialogWhite;
    row->m_crHoverBackground = kCityDialogHover;
    row->m_bUseHoverBackground = TRUE;
    row->m_nPressedOffsetX = row->m_nPressedOffsetY = 0;
    return row;
}

// Tab 0 lists units and money, tab 1 buildings. The rows are made anew on each call, so pointers
// to old rows are void afterwards.
void CCityDialog::RebuildBuildOptions(int tab) {
    m_nLeftTab = tab;
    // Comes before the tests, so a missing rules set leaves an empty list and not stale rows.
    m_OptionButtons.clear();
    CUnitset* unitset = CityDialogCurrentUnitset();
    if (!unitset || !m_wndOptions.GetSafeHwnd()) return;
    const CWorldDesc* world = m_pCity->GetWorld();
    const SCounts counts = CountPlayerItems(world, m_pCity->GetOwner());
    int y = 0;
    UINT id = kFirstOption;
    for (const auto& owned : unitset->GetBuildOptions()) {
        const CBuildOption& option = *owned;
        const int kind = option.GetKind();
        if (tab == 0 ? (kind != CBuildOption::kUnit && kind != CBuildOption::kMoney) : kind != CBuildOption::kBuilding)
            continue;
        std::vector<CString> reasons;
        bool hide = false, show = true;
        bool buildable = m_pCity->CanBuildItem(option, 0, false, &reasons, &hide, &show);
        if (!show || hide) continue;
        const CString name = option.GetName();
        bool old = false;
        // An option that fails the first check is still offered when the city holds a build
        // completion under its name and the check passes with its third argument true. OptionTitle
        // is told through old.
        if (!buildable && m_pCity->FindBuildCompletionByName(name) && m_pCity->CanBuildItem(option, 0, true)) {
            buildable = true;
            old = true;
        }
        if (option.RequiresCoastalCity() && !m_pCity->IsCityCoastal()) {
            // Put in front because the row itself shows only the first reason.
            reasons.insert(reasons.begin(), CityDialogText(443, L"Requires Coastal City"));
            buildable = false;
        }
        // The id grows only for rows really made, in step with m_OptionButtons; options skipped
        // above leave no gap, and OnButtonGroupClicked can subtract kFirstOption to get the index.
        CCityRowButton* row = MakeRow(&m_wndOptions, id++, y - m_wndOptions.m_nScrollY, 302);
        m_OptionButtons.emplace_back(row);
        row->m_pOption = &option;
        row->m_strOptionName = name;
        CString title = citytexts::OptionTitle(*m_pCity, option, old);
        CString tooltip = title;
        if (!reasons.empty()) {
            // The row shows the first reason, with "+" if there are more, and the tooltip lists
            // them all. Reasons A and B give the title lines "Name" and "A+", and the tooltip
            // lines "Name", "A," and "B".
            title += L"\n" + reasons.front() + (reasons.size() >= 2 ? L"+" : L"");
            for (size_t i = 0; i < reasons.size(); ++i) tooltip += (i ? L",\n" : L"\n") + reasons[i];
        }
        row->SetWindowText(title);
        row->SetTooltipText(tooltip);
        row->m_nCaptionX = 86;
        AddOptionPicture(option, *row, 58, 21);
        const bool held = kind == CBuildOption::kBuilding
                              ? m_pCity->CountBuildingsNamed(name) > 0 || m_pCity->HasBuildOrder(name)
                              : m_pCity->HasBuildOrder(name);
        if (!buildable) row->m_crText = kCityDialogGreyText;
        if (tab == 1 && held) row->m_crBackground = kCityDialogHeld;
        const citytexts::SBonus bonus = citytexts::OptionBonus(*m_pCity, option);
        if (!bonus.text.IsEmpty()) row->AddText(bonus.text, 224, 4)->m_crColor = bonus.colour;
        const CString turns = citytexts::OptionTurns(*m_pCity, option);
        if (!turns.IsEmpty()) row->AddText(turns, 224, 22);
        if (kind == CBuildOption::kBuilding && buildable && option.GetBuilding()) {
            const CString effects = citytexts::JoinEffects(
                citytexts::ImprovementEffects(*m_pCity, *option.GetBuilding(), world, m_pCity->GetOwner()));
            if (!effects.IsEmpty()) {
                // Clear of the turns at 224: a longer line is cut with "..."
                // and read whole in the row's tooltip.
                const CString shown = CutCityRowText(effects, turns.IsEmpty() ? 205 : 224 - 95 - 6);
                row->AddText(shown, 95, 29);
                if (shown != effects) row->SetTooltipText(tooltip + L"\n" + effects);
            }
        }
        if (tab == 0 && option.GetKind() == CBuildOption::kBuilding) continue;
        const int queued = counts.Queued(name);
        const int built = counts.Built(name);
        CString n;
        if (queued >= 1) {
            // Half the text width is taken off to centre the number on x = 9, and the built count
            // below on x = 29: a text 8 wide starts at 5. Zero counts are left blank.
            n.Format(L"%d", queued);
            row->AddText(n, 9 - GetTextWidth(n, nullptr) / 2, 15);
        }
        if (built >= 1) {
            n.Format(L"%d", built);
            row->AddText(n, 29 - GetTextWidth(n, nullptr) / 2, 15);
        }
        // Only the first row has y = 0, so the picture appears once, at the top of the list.
        if (y == 0) row->AddImage(&m_bmpInProduction, 3, 2, kMagenta, FALSE);
        y += kRowHeight;
    }
    const int scroll = m_wndOptions.m_nScrollY;
    m_wndOptions.SetContentSize(302, y);
    // Keeps the old scroll position as far as the new content allows: with content 600 and a view
    // of 400 the limit is 200, so 350 becomes 200. A list shorter than the view goes back to 0.
    m_wndOptions.m_nScrollY = std::min(scroll, std::max(0, y - m_wndOptions.m_nViewHeight));
    // Sets the final background of each row, over what the loop gave it.
    UpdateOptionHighlights();
}

// Recolours the existing rows without rebuilding them, so the hover timer can call it. The option
// now described wins over one that is built or queued.
void CCityDialog::UpdateOptionHighlights() {
    for (const auto& row : m_OptionButtons) {
        COLORREF colour = kCityDialogWhite;
        const CString& name = row->m_strOptionName;
        // Compares addresses, not names, so it relies on the options staying in place in the rules
        // set while the dialog is open.
        if (row->m_pOption && row->m_pOption == m_pDescriptionOption)
            colour = kCityDialogHover;
        else if (m_pCity->HasBuildOrder(name) || m_pCity->CountBuildingsNamed(name) > 0)
            colour = kCityDialogHeld;
        row->m_crBackground = colour;
        row->Invalidate(FALSE);
    }
}

// Row i stands for queue position i, and a click removes the order at that position. Every change
// to the queue must therefore be followed by this call, or later clicks would hit the wrong order.
void CCityDialog::RebuildBuildQueue() {
    m_QueueButtons.clear();
    if (!m_wndQueue.GetSafeHwnd()) return;
    const bool paused = m_pCity->IsProducingWealth();
    int y = 0;
    for (int i = 0; i < m_pCity->GetBuildQueueCount(); ++i, y += kRowHeight) {
        const CString name = m_pCity->GetBuildQueueItem(i);
        CCityRowButton* row = MakeRow(&m_wndQueue, kFirstQueueEntry + static_cast<UINT>(i), y - m_wndQueue.m_nScrollY, 302);
        m_QueueButtons.emplace_back(row);
        row->m_strOptionName = name;
        const CBuildOption* option = FindOption(name);
        row->m_pOption = option;
        // An order whose name the rules do not know keeps its row under the raw name, without
        // picture or turns, and can still be removed by a click.
        CString title = option ? citytexts::OptionTitle(*m_pCity, *option, false) : name;
        row->SetWindowText(title);
        row->m_nCaptionX = 66;
        row->m_crText = paused ? kPausedText : RGB(0, 0, 0);
        if (option) AddOptionPicture(*option, *row, 34, 22);
        const CString turns = option ? citytexts::QueueEntryTurns(*m_pCity, i) : CString();
        if (!turns.IsEmpty()) row->AddText(turns, 204, 15);
    }
    const int scroll = m_wndQueue.m_nScrollY;
    m_wndQueue.SetContentSize(302, y);
    m_wndQueue.m_nScrollY = std::min(scroll, std::max(0, y - m_wndQueue.m_nViewHeight));
}

// Writes the city's figures into one label and puts below it a row for each kind of building the
// city has, with a toggle that marks it for removal. SelectRightTab calls it whenever the summary
// is shown.
void CCityDialog::RebuildCitySummary() {
    m_ImprovementButtons.clear();
    m_lblSummary.ClearTexts();
    m_lblSummary.SetWindowText(m_pCity->GetName());
    CUnitset* unitset = CityDialogCurrentUnitset();
    int bottom = 0;
    // Also sets bottom, the height of the text, from which the label's size and the start of the
    // building rows follow.
    const auto lines = citytexts::CitySummaryLines(*m_pCity, AreResourcesOn(),
                                                   unitset ? unitset->GetCityOilConsumption() : 0.0f,
                                                   unitset ? unitset->GetCityFoodConsumption() : 0.0f, bottom);
    for (const auto& line : lines) m_lblSummary.AddText(line.text, line.x, line.y);
    m_lblSummary.MoveWindow(10, 5 - m_wndSummary.m_nScrollY, 300, bottom);
    int y = bottom + 20 + 5;
    UINT k = 0;
    if (unitset) {
        for (const auto& owned : unitset->GetBuildings()) {
            const CBuildingDescription& b = *owned;
            // One row per kind, however many of it the city has.
            if (m_pCity->CountBuildings(b) < 1) continue;
            CCityRowButton* row = MakeRow(&m_wndSummary, kFirstImprovement + k, y - m_wndSummary.m_nScrollY, 295);
            // MakeRow places rows at x = 0 with the common row height, so this row and its toggle
            // are moved and sized afterwards.
            row->MoveWindow(10, y - m_wndSummary.m_nScrollY, 295, 40);
            m_ImprovementButtons.emplace_back(row);
            row->m_strOptionName = b.m_strInternalName;
            row->SetWindowText(WordWrapText(b.m_strExternalName + L": " + b.m_strShortSummary, 233, nullptr));
            row->m_nCaptionX = 64;
            if (CMaskedBitmap* picture = RulesRecordPicture(b.m_strImagePath))
                row->AddImage(picture, 32 - picture->GetWidth() / 2, 19 - picture->GetHeight() / 2, kMagenta, FALSE);
            CCityRowButton* destroy = MakeRow(&m_wndSummary, kFirstDestroyToggle + k, y - m_wndSummary.m_nScrollY, 25);
            destroy->MoveWindow(305, y - m_wndSummary.m_nScrollY, 25, 30);
            // The vector alternates row and toggle: building k sits at 2k and its toggle at 2k +
            // 1. OnButtonGroupClicked depends on this order.
            m_ImprovementButtons.emplace_back(destroy);
            destroy->m_strOptionName = b.m_strInternalName;
            destroy->SetTooltipText(CityDialogText(2519, L"Destroy Improvement"));
            const bool marked = m_pCity->GetBuildingToRemove() == b.m_strInternalName;
            // Each picture needs the mask colour it was loaded with: magenta for the death
            // picture, white for the delete picture.
            destroy->AddImage(marked ? &m_bmpDeath : &m_bmpDelete, 4, 6, marked ? kMagenta : kCityDialogWhite, FALSE);
            destroy->m_nUserData1 = marked ? 1 : 0;
            ++k;
            y += 40;
        }
    }
    m_wndSummary.SetContentSize(330, y + 10);
}

// Hides all five panels and then shows the one that suits the option. Null only hides, which
// SelectRightTab uses to clear the place for the map or the summary.
void CCityDialog::ShowOptionDescription(const CBuildOption* option) {
    for (CWnd* panel : {static_cast<CWnd*>(&m_wndWorldMap), static_cast<CWnd*>(&m_wndSummary),
                        static_cast<CWnd*>(&m_wndMoney), static_cast<CWnd*>(&m_wndUnitDescription),
                        static_cast<CWnd*>(m_pBuildingDescription.get())})
        if (panel && panel->GetSafeHwnd()) panel->ShowWindow(SW_HIDE);
    if (!option) return;
    if (option->IsMoney()) {
        m_wndMoney.ShowWindow(SW_SHOW);
    } else if (const CUnitTemplate* unit = option->GetUnitTemplate()) {
        m_lblUnitDescription.SetWindowText(unit->GetExternalName());
        if (m_pUnitPage) m_pUnitPage->SetUnitTemplate(unit);
        m_wndUnitDescription.ShowWindow(SW_SHOW);
    } else if (const CBuildingDescription* b = option->GetBuilding()) {
        CUnitset* unitset = CityDialogCurrentUnitset();
        if (b->m_iSeriesLevel > 1 && unitset) {
            m_pBuildingDescription->Clear();
            // A building of a higher series level is described together with the steps before it:
            // level 3 appends levels 1, 2 and 3 in that order, and a level the rules lack is
            // passed over.
            for (int level = 1; level <= b->m_iSeriesLevel; ++level)
                if (const CBuildingDescription* step = unitset->FindBuildingByNameAndNumber(b->m_strUpgradeSeries, level))
                    m_pBuildingDescription->AppendBuilding(step);
        } else {
            m_pBuildingDescription->SetBuilding(b);
        }
        m_pBuildingDescription->ShowWindow(SW_SHOW);
    }
}

// Takes 1 for the map, 2 for the summary and 3 for the description; the value indexes the tab
// edges, so it must stay in that range.
void CCityDialog::SelectRightTab(int tab) {
    m_nRightTab = tab;
    m_RightOutline.SetTabPosition(m_nRightTabX[tab - 1], m_nRightTabX[tab]);
    if (tab == 3) {
        // Until a row has been hovered the option is null, and the tab is empty.
        ShowOptionDescription(m_pDescriptionOption);
        return;
    }
    ShowOptionDescription(nullptr);
    if (tab == 1) {
        m_wndWorldMap.ShowWindow(SW_SHOW);
    } else {
        RebuildCitySummary();
        m_wndSummary.ShowWindow(SW_SHOW);
    }
}

void CCityDialog::RemoveMoneyFromQueue() {
    // Goes backwards so that a removal does not shift the positions still to be visited: with
    // money at 0 and 2, it removes 2 and then 0.
    for (int i = m_pCity->GetBuildQueueCount() - 1; i >= 0; --i)
        if (m_pCity->GetBuildQueueItem(i) == CBuildOption::kMoneyName) m_pCity->RemoveBuildOrderAt(i);
}

// Queues an option by name if the city accepts it, and refreshes the resource bar either way.
void CCityDialog::AddOption(const CString& picked) {
    // OnButtonGroupClicked passes a reference to a string inside an option row, and
    // RebuildBuildOptions below discards that row. Work on the copy and do not read picked after
    // the rebuild.
    CString name = picked;
    if (name == CityDialogText(98, L"Money")) name = CBuildOption::kMoneyName;
    const CBuildOption* option = FindOption(name);
    if (option && !option->GetName().IsEmpty() && m_pCity->CanBuildItem(*option, 0, true)) {
        // Money gives way to whatever is picked next; picking money again leaves a single entry of
        // it.
        RemoveMoneyFromQueue();
        m_pCity->AddBuildOrder(option->GetName());
        RebuildBuildQueue();
        // The option rows show queued counts and colours, so they change along with the queue.
        RebuildBuildOptions(m_nLeftTab);
    }
    RefreshResourceBar();
}

void CCityDialog::RefreshResourceBar() { GetInGameHooks().RefreshResourceBar(); }

// Sorts a click by id range and turns the id into an index. Option and queue ids are checked
// against the present number of rows, so an id beyond the list falls through.
void CCityDialog::OnButtonGroupClicked(UINT id) {
    if (id >= kFirstOption && id < kFirstOption + m_OptionButtons.size()) {
        AddOption(m_OptionButtons[id - kFirstOption]->m_strOptionName);
        return;
    }
    if (id >= kFirstQueueEntry && id < kFirstQueueEntry + m_QueueButtons.size()) {
        m_pCity->RemoveBuildOrderAt(static_cast<int>(id - kFirstQueueEntry));
        RebuildBuildQueue();
        RebuildBuildOptions(m_nLeftTab);
        RefreshResourceBar();
        return;
    }
    if (id >= kFirstImprovement && id < kFirstDestroyToggle) {
        // Every building row opens the same list. The address waits in a member because the posted
        // command carries only an id, and the browser opens after this click has been handled.
        m_strRulesBrowserAddress = L"gen:BuildingList";
        PostMessage(WM_COMMAND, kOpenRulesBrowser, 0);
        return;
    }
    if (id >= kFirstDestroyToggle && id < kFirstDestroyToggle + 1000) {
        // Toggles are the odd entries of the vector: the toggle with offset 3 is at index 7.
        const UINT index = (id - kFirstDestroyToggle) * 2 + 1;
        if (index >= m_ImprovementButtons.size()) return;
        const CString name = m_ImprovementButtons[index]->m_strOptionName;
        // The city remembers one name, so marking a building replaces an earlier mark, and a
        // second click on the marked one clears it.
        m_pCity->SetBuildingToRemove(m_pCity->GetBuildingToRemove() == name ? CString() : name);
        RebuildCitySummary();
        return;
    }
    CCustomDialog::OnButtonGroupClicked(id);
}

// Returns true only when the address was stored and the open command posted. The prefixes are
// compared exactly, including case.
bool CCityDialog::OnDescriptionLink(const CString& address) {
    if (address.IsEmpty() || address == L"about:Blank") return false;
    // Pages show text from rules sets people exchange: only our own addresses go on.
    if (address.Left(5) != L"page:" && address.Left(4) != L"gen:") return false;
    m_strRulesBrowserAddress = address;
    PostMessage(WM_COMMAND, kOpenRulesBrowser, 0);
    return true;
}

BOOL CCityDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const bool foreign = !m_bOwnForm;
    switch (id) {
        case kShowWorldMap: SelectRightTab(1); return TRUE;
        case kShowCitySummary: SelectRightTab(2); return TRUE;
        case kShowDescription: SelectRightTab(3); return TRUE;
        case kShowUnitOptions:
        case kShowImprovementOptions:
            // The other player's form has no left column, so there is no outline or list to
            // update.
            if (foreign) return TRUE;
            m_LeftOutline.SetTabPosition(id == kShowUnitOptions ? 5 : 100, id == kShowUnitOptions ? 100 : 270);
            RebuildBuildOptions(id == kShowUnitOptions ? 0 : 1);
            return TRUE;
        case kOpenRulesBrowser: GetInGameHooks().OpenRulesBrowser(m_strRulesBrowserAddress); return TRUE;
        case kRepeatLastBuildItem: m_pCity->SetRepeatProduction(m_btnRepeat.GetCheck() != 0); return TRUE;
        case kPauseProduction:
            m_pCity->SetProduceWealth(m_btnPause.GetCheck() != 0);
            // Redraws the entries in grey or black, as the text colour is chosen when the rows are
            // made.
            RebuildBuildQueue();
            return TRUE;
        case kAutoSwitchTab:
            if (g_pInGameScreen) g_pInGameScreen->SetCityDialogAutoSwitchTab(m_btnAutoSwitch.GetCheck() != 0);
            return TRUE;
        case kRefreshResourceBar: RefreshResourceBar(); return TRUE;
        default: break;
    }
    // Hands the row ids from the first queue entry up to the last possible destroy toggle to the
    // shared click handler.
    if (id >= kFirstQueueEntry && id < kFirstDestroyToggle + 1000) {
        OnButtonGroupClicked(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CCityDialog::OnTimer(uintptr_t id) {
    switch (id) {
        case kCityDialogDescriptionTimer: {
            const bool autoSwitch = g_pInGameScreen && g_pInGameScreen->IsCityDialogAutoSwitchTab();
            // Without automatic switching, hovering matters only while the description tab is
            // open.
            if (m_nRightTab != 3 && !autoSwitch) return;
            const CBuildOption* hovered = nullptr;
            for (const auto* list : {&m_OptionButtons, &m_QueueButtons})
                for (const auto& row : *list)
                    if (row->IsHovering() && row->m_pOption) hovered = row->m_pOption;
            // Leaving the rows keeps the last description on view, so the player can move the
            // mouse over to read it.
            if (!hovered) return;
            // The timer ticks every 50 milliseconds; rebuilding only on a change spares the page
            // from being refilled each time.
            if (hovered != m_pDescriptionOption) {
                m_pDescriptionOption = hovered;
                UpdateOptionHighlights();
                if (m_nRightTab == 3) ShowOptionDescription(hovered);
            }
            // Runs even if the option is unchanged, so hovering brings back the description after
            // another tab was chosen. SelectRightTab shows m_pDescriptionOption, which is set by
            // now.
            if (m_nRightTab != 3) SelectRightTab(3);
            return;
        }
        case kCityDialogMarkerTimer:
            m_bMarkerPhase = !m_bMarkerPhase;
            m_lblMarker.m_crBackground = m_bMarkerPhase ? RGB(255, 0, 0) : RGB(0, 0, 0);
            m_lblMarker.Invalidate(FALSE);
            return;
        case kCityDialogDotTimer:
            // One drawing is enough, since the dot stays in the bitmap; ReloadCity starts the
            // timer again for a new city.
            KillTimer(kCityDialogDotTimer);
            DrawCityDot();
            return;
        case kCityDialogShowTimer:
            // Stops only when the window was already visible at the tick; otherwise it is shown
            // now and the timer stops at a later tick.
            if (IsWindowVisible()) KillTimer(kCityDialogShowTimer);
            ShowWindow(SW_SHOW);
            return;
        default: CCustomDialog::OnTimer(id);
    }
}

// Moves the dialog on to the next city whose queue is nearly done and returns true, or false when
// the caller should close. The callback has to advance on each call and end with null, or the loop
// would meet the same skipped city for ever.
bool CCityDialog::OpenNextCityNeedingOrders() {
    if (!m_bWalkCitiesNeedingOrders || !m_pfnNextCityNeedingOrders) return false;
    while (CCity* next = m_pfnNextCityNeedingOrders()) {
        // A queue with a full turn or more of work needs no orders yet: 0.5 turns stops here, 1.0
        // is skipped.
        if (next->GetTurnsToCompleteBuildQueue() >= 1.0f) continue;
        if (CWorldDesc* world = next->GetWorld()) {
            // The old selection is dropped first, so the new city ends up as the only one
            // selected.
            world->DeselectAllObjects();
            world->ClearSelectionList();
        }
        next->SetSelected(true);
        GetInGameHooks().CentreMapOn(*next);
        ReloadCity(next);
        return true;
    }
    return false;
}

void CCityDialog::ReloadCity(CCity* city) {
    // Has to be first, as everything called below reads the city from this member.
    m_pCity = city;
    SetCaptionText();
    if (m_bOwnForm) {
        RebuildBuildOptions(m_nLeftTab);
        RebuildBuildQueue();
        SelectRightTab(1);
        m_btnRepeat.SetCheck(city->IsRepeatProduction() ? 1 : 0, TRUE);
        m_btnPause.SetCheck(city->IsProducingWealth() ? 1 : 0, TRUE);
    }
    // Starts from a clean map without the previous city's dot; the one-shot timer then paints the
    // new one.
    BuildMapPicture();
    PlaceMarker();
    SetTimer(kCityDialogDotTimer, 50);
    Invalidate(TRUE);
}

void CCityDialog::OnOK() {
    // Must run before the walk, which may replace m_pCity with the next city.
    if (m_pCity) Tutorial_GiveCityOrdersToBuildBarracks(m_pCity->GetId());
    // While another city needs orders, OK loads it and the dialog stays open.
    if (OpenNextCityNeedingOrders()) return;
    GetInGameHooks().UpdateUnitOrdersPanel();
    EndDialog(IDOK);
}

// Walks on to the next city just as OK does, but leaves out the tutorial step and the update of
// the orders panel.
void CCityDialog::OnCancel() {
    if (OpenNextCityNeedingOrders()) return;
    EndDialog(IDCANCEL);
}
