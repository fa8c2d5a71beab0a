/*
 * Runs the map editor screen around one server world, which belongs to the common state and is
 * only pointed to here. Create makes that world empty, borrows the main window's map view to show
 * it, and adds the minimap, unit bar and tool panels. OnSize keeps the window size and Layout
 * places everything from it, again whenever scenario mode changes. Map input goes to the road tool
 * in road mode and otherwise mostly to the tool panels. The destructor detaches the views before
 * the common state lets the world go.
 */
#include "states/MapEditorAppState.h"

#include <algorithm>

#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/Minimap.h"
#include "mapview/images/AppImages.h"
#include "objects/PoiObject.h"
#include "server/WorldDescServer.h"
#include "states/EditorSeams.h"
#include "states/GameScreens.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCSuperScroll.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/ProgressDialog.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "ui/ingame/StateSeams.h"
#include "ui/ingame/UnitBar.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"

CMapEditorAppState* g_pMapEditorAppState = nullptr;

namespace {
constexpr COLORREF kMapEditorAppStateWhite = RGB(255, 255, 255);
constexpr int kMapEditorAppStateScrollBarId = 8743;
// Terrain kind of an empty editor world (what "Clear To Water" paints).
constexpr uint8_t kEmptyTerrain = 1;
// Both distances are measured from the selected road node to the pointer, in the world's own
// units; OnMapMouseMove uses them to decide when to run the tool and when to let go of the node.
constexpr float kRoadStepDistance = 6.0f;
constexpr float kRoadNodeDropDistance = 100.0f;
}  // namespace

// The unit bar of a scenario lists the edited world's selection.
class CMapEditorAppState::CEditorUnitBarHost : public IUnitBarHost {
public:
    // The host keeps a reference to the editor, which is valid because the editor owns the host.
    // The destructor removes the bar itself first, while the host it calls still exists.
    explicit CEditorUnitBarHost(CMapEditorAppState& editor) : m_Editor(editor) {}
    void GetUnitBarObjects(std::vector<CPoiObject*>& out) override {
        // Without a world nothing is added. Otherwise the selection is read afresh from the world
        // on each call, so no second list has to be kept in step.
        if (!m_Editor.m_pWorld) return;
        for (IWorldPoi* poi : m_Editor.m_pWorld->GetAllObjects())
            if (poi->IsSelected())
                if (CPoiObject* object = poi->AsPoiObject()) out.push_back(object);
    }
    int GetUnitBarViewer() override { return 0; }
    void DeselectAllObjects() override { m_Editor.DeselectAllObjects(); }
    void OnUnitBarSelectionChanged() override {}
    void OnUnitBarGroupChanged() override {}
    void OnUnitBarDoubleClick(CPoiObject& object) override { m_Editor.OnMapDoubleClick(object); }

private:
    CMapEditorAppState& m_Editor;
};

CMapEditorAppState::CMapEditorAppState() { g_pMapEditorAppState = this; }

CMapEditorAppState::~CMapEditorAppState() {
    // Cleared only if it still points here, so that an editor constructed in the meantime keeps
    // its own registration.
    if (g_pMapEditorAppState == this) g_pMapEditorAppState = nullptr;
    // An empty title means that Create saved none, and the caption is then left alone.
    if (g_pMainDlg && g_pMainDlg->m_hWnd && !m_strCallerTitle.IsEmpty()) g_pMainDlg->SetCaptionText(m_strCallerTitle);
    // The bar and the tools were both handed the world, so they go before it does.
    m_pUnitBar.reset();
    m_pTools.reset();
    // The map window goes back to the main window, hidden and without a world,
    // before the world it shows is deleted.
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        m_pMapWindow->SetWorld(nullptr);
        // The map window outlives this editor and must not keep pointers to the scroll bars used
        // here.
        m_pMapWindow->m_pHorizontalScroll = nullptr;
        m_pMapWindow->m_pVerticalScroll = nullptr;
        m_pMapWindow->ShowWindow(SW_HIDE);
        // Destroying a window destroys its children too. Without a new parent the borrowed map
        // window would be lost with the map frame below.
        if (g_pMainDlg && g_pMainDlg->m_hWnd) m_pMapWindow->SetParent(g_pMainDlg);
    }
    m_pMapWindow = nullptr;
    if (m_pMinimap) {
        m_pMinimap->m_pMapWindow = nullptr;
        if (m_pMinimap->m_hWnd) m_pMinimap->DestroyWindow();
    }
    // This releases the world, so every view must have let go of it by now.
    if (g_pCommonState) g_pCommonState->Clear();
    m_pWorld = nullptr;
    m_pTracingImage.reset();
    for (auto& button : m_ScrollButtons)
        if (button->m_hWnd) button->DestroyWindow();
    if (m_wndMapFrame.m_hWnd) m_wndMapFrame.DestroyWindow();
}

void CMapEditorAppState::Create() {
    // Saved before SetMapName changes the caption further down; the destructor puts it back.
    if (g_pMainDlg && g_pMainDlg->m_hWnd) m_strCallerTitle = g_pMainDlg->WindowText();
    // 1. The empty world: 1000 x 1000 units, no wrap, all of terrain kind 1.
    if (g_pCommonState) {
        auto settings = std::make_unique<CWorldBuildDesc>();
        settings->m_iMapKind = 1;
        settings->SetWorldSize(1000, 1000);
        settings->m_bWrapX = false;
        settings->m_bWrapY = false;
        g_pCommonState->SetWorldBuildDesc(std::move(settings));
        g_pCommonState->CreateServerWorld(false);
        // Without a common state the pointer stays null, which is why the methods below test it
        // before use.
        m_pWorld = g_pCommonState->GetServerWorld();
        if (m_pWorld && m_pWorld->GetTerrainMap()) m_pWorld->GetTerrainMap()->Fill(kEmptyTerrain);
    }
    // 2. Caption buttons.
    const bool wasLoading = g_bLoading;
    // The previous value is kept and put back at the end rather than set to false, so a load that
    // was already under way is not reported as finished.
    g_bLoading = true;
    g_pMainDlg->ShowHelpButton(true);
    g_pMainDlg->ShowMinimizeButton(true);
    g_pMainDlg->ShowMaximizeButton(true);
    g_pMainDlg->ShowCloseButton(true);
    // 3-5. The map frame, the minimap and the borrowed map window.
    m_pMinimapPicture = std::make_unique<CMaskedBitmap>();
    {
        CClientDC dc(g_pMainDlg);
        // The picture is as large as the minimap's rectangle: 148 - 44 and 135 - 31 are both 104.
        m_pMinimapPicture->CreateCompatibleBitmap(&dc, 104, 104);
    }
    m_pMinimap = std::make_unique<CMinimap>();
    m_pMinimap->Create(CRect(44, 31, 148, 135), g_pMainDlg);
    m_pMinimap->m_pPicture = m_pMinimapPicture.get();
    // The minimap has to exist by now, because CreateMapFrame links it to the map window.
    CreateMapFrame();
    // 6. The unit bar (shown in scenario mode only).
    if (IInGameDialogs* dialogs = GetInGameDialogs()) {
        // The host comes first, since the bar is built with a reference to it.
        m_pUnitBarHost = std::make_unique<CEditorUnitBarHost>(*this);
        m_pUnitBar = dialogs->MakeUnitBar(*m_pUnitBarHost, CRect(150, 48, 800, 141), g_pMainDlg);
        if (m_pUnitBar) m_pUnitBar->SetWorld(m_pWorld);
    }
    // 7. The tool panels.
    if (const MapEditorToolsMaker& maker = GetMapEditorToolsMaker(); maker && m_pWorld)
        m_pTools = maker(*this, *m_pWorld, m_pMapWindow, g_pMainDlg, CRect(15, 170, kLeftColumn - 20, 400));
    // 8. Pictures and the default rules set with its unit images, each step
    // shown in the progress window the main menu opened.
    CProgressDialog::SetPositionAndText(40, GetLanguageText(766, L"    Loading Basic Textures"));
    if (g_pAppImages) g_pAppImages->LoadGameImages();
    CProgressDialog::SetPositionAndText(60, GetLanguageText(767, L"    Loading Rules"));
    // Null when there is no common state or no such rules set; the unit images are then skipped.
    // The set must be made current before LoadUnitsetImages, which takes no argument to name it.
    CUnitset* unitset = g_pCommonState ? g_pCommonState->SelectUnitset(GetDefaultUnitsetName(), CString(), false) : nullptr;
    if (unitset) g_pCommonState->SetUnitset(unitset);
    CProgressDialog::SetPositionAndText(70, GetLanguageText(768, L"    Loading Unit Images"));
    if (unitset) g_pCommonState->LoadUnitsetImages();
    CProgressDialog::SetPositionAndText(90, GetLanguageText(769, L"    Initializing"));
    // 9. No tracing image yet.
    m_strTracingRequested.Empty();
    m_strTracingLoaded.Empty();
    // An empty name gives the caption without a map name until one is set.
    SetMapName(CString());
    g_bLoading = wasLoading;
}

void CMapEditorAppState::CreateMapFrame() {
    // This rectangle is only a start; Layout moves the frame to its real place.
    m_wndMapFrame.Create(CRect(kLeftColumn, 45, 200, 200), g_pMainDlg);
    static const struct {
        int id;
        const wchar_t* picture;
    } kArrows[] = {{8739, L"Data\\Images\\ScrollUp.png"},
                   {8740, L"Data\\Images\\ScrollDown.png"},
                   {8741, L"Data\\Images\\ScrollLeft.png"},
                   {8742, L"Data\\Images\\ScrollRight.png"}};
    for (size_t i = 0; i < std::size(kArrows); ++i) {
        auto button = std::make_unique<CBCButton>();
        button->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 17, 17), &m_wndMapFrame, static_cast<UINT>(kArrows[i].id));
        button->m_crBackground = kMapEditorAppStateWhite;
        m_pScrollPictures[i] = std::make_unique<CMaskedBitmap>();
        m_pScrollPictures[i]->LoadImageFile(kArrows[i].picture, kMagenta, FALSE);
        // The button gets a plain pointer while m_pScrollPictures owns the picture, so the
        // pictures must not be replaced while the buttons are in use.
        button->AddImage(m_pScrollPictures[i].get(), 0, 0, kMagenta, FALSE);
        m_ScrollButtons.push_back(std::move(button));
    }
    m_pMapWindow = LendMainMapWindow(m_wndMapFrame, m_pWorld, kMapEditorAppStateScrollBarId, m_pVerticalScroll, m_pHorizontalScroll);
    if (!m_pMapWindow) return;
    m_pMinimap->m_pMapWindow = m_pMapWindow;
}

CWnd* CMapEditorAppState::GetUnitBarWnd() const { return m_pUnitBar ? m_pUnitBar->GetWnd() : nullptr; }

void CMapEditorAppState::OnSize(int width, int height) {
    // The size is kept because SetScenarioMode runs Layout again without a size event.
    m_nWidth = width;
    m_nHeight = height;
    Layout();
}

void CMapEditorAppState::Layout() {
    // A size that arrives before Create is only remembered, since there is nothing to place yet.
    if (!m_wndMapFrame.m_hWnd) return;
    const int W = m_nWidth, H = m_nHeight, L = kLeftColumn;
    // Scenario mode moves the frame down to make room for the unit bar, and both modes end 15
    // above the bottom. For a height of 800 the frame runs from 45 for 740, or from 170 for 615,
    // and both end at 785.
    const int top = m_bScenario ? 170 : 45;
    const int h = m_bScenario ? H - 185 : H - 60;
    if (CWnd* bar = GetUnitBarWnd(); bar && bar->m_hWnd) {
        if (m_bScenario) {
            bar->MoveWindow(180, 62, W - 195, 69, TRUE);
            bar->ShowWindow(SW_SHOW);
        } else {
            bar->ShowWindow(SW_HIDE);
        }
    }
    m_wndMapFrame.MoveWindow(L, top, W - L - 15, h, TRUE);
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        // The view starts 2 inside the frame and ends where the scroll bars begin: at W - L - 33
        // across and h - 18 down. Each bar is 18 thick and so reaches the frame's edge.
        m_pMapWindow->MoveWindow(2, 2, W - L - 35, h - 20, TRUE);
        m_pMapWindow->OnViewSizeChanged(W - L - 35, h - 20);
    }
    const struct {
        int id, x, y;
    } kButtons[] = {{8739, W - L - 33, 2}, {8740, W - L - 33, h - 33}, {8741, 2, h - 18}, {8742, W - L - 48, h - 18}};
    for (const auto& b : kButtons)
        for (auto& button : m_ScrollButtons)
            if (button->GetDlgCtrlID() == b.id) button->MoveWindow(b.x, b.y, 17, 17, TRUE);
    // The bar fills the space between its two arrow buttons: the upper one covers 2 to 19 and the
    // lower one starts at h - 33, which is 19 + (h - 52). The horizontal bar follows the same
    // rule.
    m_pVerticalScroll->MoveWindow(W - L - 33, 19, 18, h - 52, TRUE);
    m_pHorizontalScroll->MoveWindow(19, h - 18, W - L - 67, 18, TRUE);
    // The thumbs depend on the new lengths, so this comes after the moves.
    m_pVerticalScroll->UpdateThumb();
    m_pHorizontalScroll->UpdateThumb();
    if (m_pTools && m_pTools->GetWnd() && m_pTools->GetWnd()->m_hWnd)
        m_pTools->GetWnd()->MoveWindow(15, 170, L - 20, H - 185, TRUE);
}

void CMapEditorAppState::SetScenarioMode(bool scenario) {
    m_bScenario = scenario;
    Layout();
    // The name is the same, but the caption's ending changes between ".map" and ".scen".
    SetMapName(m_strMapName);
}

void CMapEditorAppState::ScrollMap(float fx, float fy) {
    if (!m_pMapWindow || !m_pMapWindow->m_hWnd) return;
    // A zoom of zero or less counts as 1, so the division below cannot fail.
    const float zoom = m_pMapWindow->GetZoom() > 0 ? m_pMapWindow->GetZoom() : 1.0f;
    // The step is a share of the visible area turned into world units: 0.2 of a view 800 wide at
    // zoom 2 is 0.2 * 800 / 2 = 80.
    m_pMapWindow->ScrollBy(static_cast<int>(fx * m_pMapWindow->GetViewWidth() / zoom),
                           static_cast<int>(fy * m_pMapWindow->GetViewHeight() / zoom));
}

void CMapEditorAppState::OnCommand(int id) {
    switch (id) {
        case 8739: ScrollMap(0.0f, -0.2f); break;
        case 8740: ScrollMap(0.0f, 0.2f); break;
        case 8741: ScrollMap(-0.2f, 0.0f); break;
        case 8742: ScrollMap(0.2f, 0.0f); break;
        case ID_HELP: OpenRulesBrowser(L"page:MapEditor-Interface.html"); break;
        case ID_CAPTION_CLOSE: LeaveEditor(); break;
        default: break;  // the tool panels' own commands
    }
}

void CMapEditorAppState::LeaveEditor() {
    CExitGameDialog exit(GetLanguageText(770, L"Warning: This action will exit the Map Editor."), g_pMainDlg);
    // Anything but OK keeps the editor open with nothing changed.
    if (exit.DoModal() != IDOK) return;
    if (exit.m_nChoice == 1) {
        // Posting only queues the message, so this handler returns before the window starts to
        // close.
        g_pMainDlg->PostMessage(WM_CLOSE);
        return;
    }
    // The switch deletes this editor once the command is handled: nothing after it.
    g_pMainDlg->ShowMainMenu();
}

bool CMapEditorAppState::OnKeyDown(UINT virtualKey) {
    if (virtualKey != VK_DELETE) return false;
    if (m_pTools) m_pTools->DeleteSelectedMapObject();
    // Delete counts as handled even when there are no tool panels; all other keys are left to the
    // caller.
    return true;
}

void CMapEditorAppState::DeselectAllObjects() {
    if (m_pWorld) m_pWorld->DeselectAllObjects();
}

void CMapEditorAppState::ClearSelectionList() {
    if (m_pWorld) m_pWorld->ClearSelectionList();
}

CWorldDesc* CMapEditorAppState::GetWorldDesc() { return m_pWorld; }

void CMapEditorAppState::SetMapName(const CString& name) {
    m_strMapName = name;
    CString caption = GetLanguageText(26, L"Dravenmoor");
    if (!name.IsEmpty()) {
        CString suffix;
        // With the name "Isle" the ending is " - Isle.scen" in scenario mode and " - Isle.map"
        // otherwise.
        suffix.Format(L" - %s.%s", name.GetString(), m_bScenario ? L"scen" : L"map");
        caption += suffix;
    }
    if (g_pMainDlg && g_pMainDlg->m_hWnd) g_pMainDlg->SetCaptionText(caption);
}

// Puts the name in front of the list unless it is already there: "C" with "A, B" gives "C, A, B",
// while "B" leaves "A, B" as it is. If either is empty, the other becomes the result.
void CMapEditorAppState::MergeIntoNameList(const CString& name, const CString& list) {
    if (name.IsEmpty()) {
        m_strNameList = list;
        return;
    }
    if (list.IsEmpty()) {
        m_strNameList = name;
        return;
    }
    int start = 0;
    while (start <= list.GetLength()) {
        int end = list.Find(L", ", start);
        if (end < 0) end = list.GetLength();
        // Whole entries are compared, so "Ann" is not taken as present because of "Joanna".
        if (list.Mid(start, end - start) == name) {
            m_strNameList = list;
            return;
        }
        // Skips the two characters of the separator. For "A, B" the starts are 0, 3 and then 6,
        // which is past the length of 4 and ends the loop.
        start = end + 2;
    }
    m_strNameList = name + L", " + list;
}

void CMapEditorAppState::OnWorldLoaded() {
    if (m_pTools) m_pTools->RefreshGeography();
}

void CMapEditorAppState::SetTracingPlacement(float left, float top, float scaleX, float scaleY, float opacity,
                                             bool show) {
    m_fTracingLeft = left;
    m_fTracingTop = top;
    m_fTracingScaleX = scaleX;
    m_fTracingScaleY = scaleY;
    m_fTracingOpacity = opacity;
    m_bShowTracing = show;
}

// Map input

void CMapEditorAppState::OnMapMouseMove(bool leftDown, float, float, float x, float y) {
    m_fMouseX = x;
    m_fMouseY = y;
    m_bMouseOnMap = true;
    // The pointer's place is recorded above in every mode; only the road tool is handled here.
    if (m_nToolMode != kRoadToolMode) {
        if (m_pTools) m_pTools->OnMapMouseMove(leftDown, x, y);
        return;
    }
    if (m_nSelectedRoadNode == 0 || !m_pWorld) return;
    // The node is kept by its number, 0 meaning none, and looked up on each move. If it has been
    // removed in the meantime, the selection is dropped instead of used.
    CRoadChunk* node = m_pWorld->GetRoadChunk(m_nSelectedRoadNode);
    if (!node) {
        m_nSelectedRoadNode = 0;
        return;
    }
    const float distance = m_pWorld->GetDistance(node->m_Location.m_fX, node->m_Location.m_fY, x, y);
    // This holds with the button up as well. With the button down, a distance of 4 does nothing,
    // 30 runs the road tool, and 120 lets go of the node.
    if (distance > kRoadNodeDropDistance) {
        m_nSelectedRoadNode = 0;
        return;
    }
    if (leftDown && distance > kRoadStepDistance) RunRoadTool(x, y);
}

void CMapEditorAppState::OnMapLButtonDown(UINT, int x, int y) {
    if (!m_pMapWindow) return;
    // Button events arrive in view coordinates and must be converted, whereas OnMapMouseMove is
    // already given world coordinates.
    const CPoint p = m_pMapWindow->ScreenToWorld(x, y);
    if (m_nToolMode == kRoadToolMode) {
        RunRoadTool(static_cast<float>(p.x), static_cast<float>(p.y));
        return;
    }
    if (m_pTools) m_pTools->OnMapLButtonDown(static_cast<float>(p.x), static_cast<float>(p.y));
}

void CMapEditorAppState::OnMapLButtonUp(UINT, int x, int y) {
    // There is no road mode branch here, so the tool panels are told of a release in every mode.
    if (!m_pMapWindow || !m_pTools) return;
    const CPoint p = m_pMapWindow->ScreenToWorld(x, y);
    m_pTools->OnMapLButtonUp(static_cast<float>(p.x), static_cast<float>(p.y));
}

void CMapEditorAppState::OnMapDoubleClick(IWorldPoi& object) {
    if (m_pTools) m_pTools->EditMapObject(object);
}

void CMapEditorAppState::AfterMapOrders() {
    if (m_pTools) m_pTools->RefreshMapObjectLists();
}

void CMapEditorAppState::OnMapKeyDown(UINT key) {
    if (key != VK_DELETE) return;
    // The units go before the tool panels see the key, and the lists are refreshed last, so they
    // show the world after both.
    if (m_nToolMode == kUnitDeleteToolMode) DeleteSelectedUnits();
    if (m_pTools) {
        m_pTools->OnMapKeyDown(key);
        m_pTools->RefreshMapObjectLists();
    }
}

void CMapEditorAppState::DeleteSelectedUnits() {
    if (!m_pWorld) return;
    // Numbers are collected first, so the walk over the world's objects is over before anything is
    // removed. Each number is then looked up again, because an earlier removal may have taken that
    // unit along.
    std::vector<int> doomed;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects())
        if (poi->GetKind() == enumPoiUnit && poi->IsSelected() && !poi->IsRemoved()) doomed.push_back(poi->GetObjectId());
    // A unit's removal takes the units it carries with it.
    for (int id : doomed)
        if (m_pWorld->GetPoi(id)) m_pWorld->RemoveObject(id);
}
