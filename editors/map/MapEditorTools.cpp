/*
 * Runs the map editor's tool window: a strip of file buttons, a drop-down that picks a tool set,
 * and one panel per set, of which one is shown at a time. m_ToolState holds the current tool and
 * its parameters; SetToolMode changes the tool and SyncScreen passes the state on to the editor.
 * Panels are constructed with the window object but get their own windows only in OnCreated, so
 * code that may run earlier tests m_hWnd. Saving and loading go through SaveMapTo and LoadMapFrom,
 * which also bring the editor's name and mode up to date.
 */
#include "editors/map/MapEditorTools.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>


#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "core/BCString.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorGeography.h"
#include "editors/map/MapEditorLabel.h"
#include "editors/map/MapEditorMapObject.h"
#include "editors/map/MapEditorMapSettings.h"
#include "editors/map/MapEditorPlayerTools.h"
#include "editors/map/MapFileWriter.h"
#include "platform/Clock.h"
#include "mapview/GLMapWindow2.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/Fortification.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "platform/HostServices.h"
#include "platform/TextCodec.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/PanelRule.h"
#include "toolkit/PopupWnd.h"
#include "toolkit/TextEntryDialogs.h"
#include "world/WorldBuildDesc.h"

namespace {
constexpr COLORREF kStripColour = RGB(226, 229, 235);
constexpr COLORREF kToolsWhite = RGB(255, 255, 255);
constexpr UINT kSaveMapButton = 8088, kLoadMapButton = 8087, kMapSettingsButton = 8081, kUserManualButton = 8822;
constexpr UINT kToolSetButton = 8270, kBalanceButton = 8696;

// The key identifies a set whatever the language: it travels through the popup and is compared
// with literals in ChooseToolSet, so a key changed only in the table would leave its set without a
// panel. textId and title give the text shown.
struct SToolSet {
    const wchar_t* key;
    int textId;
    const wchar_t* title;
};
constexpr SToolSet kToolSets[] = {{L"Map/Scenario", 909, L"Tools: Map/Scenario"},
                                  {L"Geography", 903, L"Tools: Geography"},
                                  {L"Map Objects", 910, L"Tools: Map Objects"},
                                  {L"Labels", 911, L"Tools: Labels"},
                                  {L"Analysis", 912, L"Tools: Analysis"}};
}  // namespace

CMapEditorToolsWindow::CMapEditorToolsWindow(CMapEditorAppState* editor, CWorldDescServer* world,
                                             CGLMapWindow2* map)
    : m_pEditor(editor), m_pWorld(world), m_pMapWindow(map) {
    m_bFramed = false;
    m_pGeography = std::make_unique<CMapEditorGeographyTools>(*this);
    m_pLabels = std::make_unique<CMapEditorLabelTools>(*this);
    m_pMapObjects = std::make_unique<CMapEditorMapObjectTools>(*this);
    m_pAnalysis = std::make_unique<CGeneralSubWindow>();
    m_pPlayers = std::make_unique<CMapEditorPlayerTools>();
    m_pPlayers->m_pWorld = m_pWorld;
    m_pPlayers->m_pMapWindow = m_pMapWindow;
    m_pPlayers->m_pEditor = m_pEditor;
    m_pPlayers->m_OnMapSettings = [this] { OnMapSettings(); };
    // The panel's "+" and "-" are this window's tools; its radios change
    // what the object panel offers.
    m_pPlayers->m_OnToolMode = [this](int mode) { SetToolMode(mode); };
    m_pPlayers->m_OnKindChanged = [this](int kind) {
        // This value lasts only when there is no editor; otherwise RelayoutMapObjectTools replaces
        // it at once with the editor's own mode.
        m_ToolState.m_bScenario = kind == 2;
        RelayoutMapObjectTools();
        if (m_pMapObjects->m_hWnd) m_pMapObjects->UpdateUnitButton();
    };
    if (m_pEditor) m_ToolState.m_bScenario = m_pEditor->IsScenarioMode();
}

CMapEditorToolsWindow::~CMapEditorToolsWindow() {
    if (m_hWnd) KillTimer(kColouringTimer);
    // The panels' windows are destroyed before the window that contains them. m_pStrip exists only
    // once CreateStrip has run, hence the null test.
    for (CWnd* panel : std::initializer_list<CWnd*>{m_pGeography.get(), m_pLabels.get(), m_pMapObjects.get(),
                                                    m_pPlayers.get(), m_pAnalysis.get(), m_pStrip.get()})
        if (panel && panel->m_hWnd) panel->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CMapEditorToolsWindow::Create(const CRect& rect, CWnd* parent) { return CGeneralWindow::Create(rect, parent); }

BOOL CMapEditorToolsWindow::OnCreated() {
    auto place = [this](CGeneralSubWindow& panel, bool shown) {
        // The height is provisional: OnSize fits the panels to the window.
        panel.Create(CRect(2, 62, 162, 438), this);
        panel.m_crBackground = kToolsWhite;
        panel.SetContentSize(100, 100);
        panel.ShowWindow(shown ? SW_SHOW : SW_HIDE);
    };
    // Geography alone starts visible, matching the caption CreateStrip gives the drop-down button.
    place(*m_pGeography, true);
    place(*m_pLabels, false);
    place(*m_pMapObjects, false);
    place(*m_pPlayers, false);
    place(*m_pAnalysis, false);
    // m_Pictures owns the bitmaps while the buttons get bare pointers, so a picture must stay in
    // the list as long as its button is used.
    m_Pictures.push_back(std::make_unique<CMaskedBitmap>());
    m_Pictures.back()->LoadImageFile(L"Data\\Skins\\Default\\Button-White-120.png", kToolsWhite, FALSE);
    m_pBalanceButton = std::make_unique<CBCButton>();
    m_pBalanceButton->Create(GetLanguageText(469, L"City/Resource Balance"), WS_CHILD | WS_VISIBLE,
                             CRect(6, 5, 127, 31), m_pAnalysis.get(), kBalanceButton);
    m_pBalanceButton->m_crBackground = kToolsWhite;
    m_pBalanceButton->AddImage(m_Pictures.back().get(), 0, 0, kMagenta, FALSE);
    m_pBalanceButton->SetTextOffsetX(7);
    CreateStrip();
    // The timer runs whatever the tool is; OnTimer decides whether a tick does anything.
    SetTimer(kColouringTimer, kColouringTickMs);
    SyncScreen();
    return TRUE;
}

void CMapEditorToolsWindow::CreateStrip() {
    m_pStrip = std::make_unique<CGeneralSubWindow>();
    m_pStrip->m_bNoScrollBars = true;
    m_pStrip->Create(CRect(2, 2, 160, 27), this);
    m_pStrip->m_crBackground = kStripColour;
    m_pRule = std::make_unique<CBCStatic2>();
    CreateRule(*m_pRule, CRect(2, 31, 164, 32), this, RGB(180, 180, 180));
    // In each entry, key is the colour passed when the picture is loaded, and x shifts the picture
    // inside its button; AddImage gets kMagenta for all four.
    const struct {
        UINT id;
        CRect rect;
        const wchar_t* picture;
        COLORREF key;
        int x;
        int textId;
        const wchar_t* tooltip;
    } kStrip[] = {{kSaveMapButton, CRect(11, 4, 36, 25), L"Data\\Skins\\Default\\File.bmp", kMagenta, 0, 102, L"Save Map"},
                  {kLoadMapButton, CRect(47, 5, 72, 26), L"Data\\Skins\\Default\\Folder.bmp", kMagenta, 0, 103, L"Load Map"},
                  {kMapSettingsButton, CRect(83, 5, 108, 26), L"Data\\Images\\GlobePage.bmp", kMagenta, 3, 902,
                   L"Map Settings"},
                  {kUserManualButton, CRect(121, 5, 146, 26), L"Data\\Images\\UI-UserManual.png", kToolsWhite, 2, 568,
                   L"User Manual"}};
    for (const auto& s : kStrip) {
        auto button = std::make_unique<CBCButton>();
        button->Create(L"", WS_CHILD | WS_VISIBLE, s.rect, m_pStrip.get(), s.id);
        button->m_crBackground = kStripColour;
        // The list stores pointers, so its growth does not move bitmaps that earlier buttons
        // already use.
        m_Pictures.push_back(std::make_unique<CMaskedBitmap>());
        m_Pictures.back()->LoadImageFile(s.picture, s.key, FALSE);
        button->AddImage(m_Pictures.back().get(), s.x, 0, kMagenta, FALSE);
        button->SetTooltipText(GetLanguageText(s.textId, s.tooltip));
        m_StripButtons.push_back(std::move(button));
    }
    m_pToolSetButton = std::make_unique<CBCButton>();
    m_pToolSetButton->Create(GetLanguageText(903, L"Tools: Geography"), WS_CHILD | WS_VISIBLE, CRect(8, 38, 162, 59),
                             this, kToolSetButton);
    m_pToolSetButton->m_crBackground = kToolsWhite;
    m_pToolSetButton->SetTextOffsetX(7);
    m_pToolSetButton->m_nPressedOffsetX = m_pToolSetButton->m_nPressedOffsetY = 0;
    m_Pictures.push_back(std::make_unique<CMaskedBitmap>());
    m_Pictures.back()->LoadImageFile(L"Data\\Skins\\Default\\DropdownButton150x21.png", kMagenta, FALSE);
    m_pToolSetButton->AddImage(m_Pictures.back().get(), 0, 0, kMagenta, FALSE);
}

// Panels start at 62 and leave 2 below, hence cy - 64, but never get less than 100: a window 500
// high gives 436, one 120 high gives 100. Panels without a window yet are skipped.
void CMapEditorToolsWindow::OnSize(UINT type, int cx, int cy) {
    CGeneralWindow::OnSize(type, cx, cy);
    // The panels take the height the editor gives the window.
    for (CGeneralSubWindow* panel : {static_cast<CGeneralSubWindow*>(m_pGeography.get()),
                                     static_cast<CGeneralSubWindow*>(m_pLabels.get()),
                                     static_cast<CGeneralSubWindow*>(m_pMapObjects.get()),
                                     static_cast<CGeneralSubWindow*>(m_pPlayers.get()), m_pAnalysis.get()})
        if (panel && panel->m_hWnd) panel->MoveWindow(2, 62, 162, std::max(100, cy - 64), TRUE);
}

// Stores the mode, passes it to the editor, then repaints the map so that what it draws for the
// old tool goes away.
void CMapEditorToolsWindow::SetToolMode(int mode) {
    m_ToolState.m_nToolMode = mode;
    SyncScreen();
    if (m_pMapWindow && m_pMapWindow->m_hWnd) m_pMapWindow->Invalidate();
}

void CMapEditorToolsWindow::SyncScreen() {
    if (!m_pEditor) return;
    m_pEditor->SetToolMode(m_ToolState.m_nToolMode);
    // The editor has one brush size for two settings. With a brush size of 5 and a colouring size
    // of 2, it gets 2 while colouring and 5 again under another tool.
    m_pEditor->SetBrushSize(m_ToolState.m_nToolMode == kToolColouring ? m_ToolState.m_nColouringBrushSize
                                                                      : m_ToolState.m_nBrushSize);
    m_pEditor->SetTracingImage(m_ToolState.m_strOverlayImagePath);
    m_pEditor->SetTracingPlacement(m_ToolState.m_fOverlayOffsetX, m_ToolState.m_fOverlayOffsetY,
                                   m_ToolState.m_fOverlayScaleX, m_ToolState.m_fOverlayScaleY,
                                   m_ToolState.m_fOverlayOpacity, m_ToolState.m_bShowOverlay);
}

void CMapEditorToolsWindow::RelayoutMapObjectTools() {
    // The editor's mode has the last word on whether this is a scenario, so callers must update
    // the editor first.
    if (m_pEditor) m_ToolState.m_bScenario = m_pEditor->IsScenarioMode();
    if (m_pMapObjects && m_pMapObjects->m_hWnd) m_pMapObjects->Layout();
}

// ---- tool sets ----

void CMapEditorToolsWindow::OnToolSetButton() {
    CRect r;
    m_pToolSetButton->GetWindowRect(&r);
    // The popup outlives this call: the choice comes back later as WM_POPUP_CHOSEN, with this
    // button's id in wParam and the set's key in m_strChosenExtra.
    auto* popup = new CGeneralPopup2(this);
    popup->m_nTextMargin = 4;
    // As wide as the button, but at least 147.
    popup->m_nWidth = std::max(147, r.Width());
    for (const SToolSet& set : kToolSets)
        popup->AddItem(CString(), GetLanguageText(set.textId, set.title), 0, 0, set.key);
    popup->ShowAt(r.left, r.bottom - 1, 200, this, kToolSetButton);
}

void CMapEditorToolsWindow::ChooseToolSet(const CString& key) {
    const SToolSet* chosen = nullptr;
    // An unknown key leaves chosen null: caption and panels stay as they are, and only the tool is
    // reset at the end.
    for (const SToolSet& set : kToolSets)
        if (key == set.key) chosen = &set;
    if (chosen) {
        m_pToolSetButton->SetWindowText(GetLanguageText(chosen->textId, chosen->title));
        const bool players = key == L"Map/Scenario", geography = key == L"Geography";
        const bool objects = key == L"Map Objects", labels = key == L"Labels", analysis = key == L"Analysis";
        // The frame marks a chosen tool, and the switch ends with none chosen, so it is cleared
        // here and in the object panel whichever set is opened.
        m_pGeography->ClearToolFrame();
        m_pGeography->ShowWindow(geography ? SW_SHOW : SW_HIDE);
        // Entering the label set starts with no label selected; opening another set runs the
        // panel's own leaving step instead.
        if (labels) {
            m_pLabels->SelectLabel(nullptr);
        } else {
            m_pLabels->OnHide();
        }
        m_pLabels->ShowWindow(labels ? SW_SHOW : SW_HIDE);
        m_pMapObjects->ClearToolFrame();
        m_pMapObjects->ShowWindow(objects ? SW_SHOW : SW_HIDE);
        // Leaving the panel returns the map to the omniscient view.
        if (players) {
            m_pPlayers->ShowWindow(SW_SHOW);
            m_pPlayers->OnShow();
        } else {
            // Visibility is tested before SW_HIDE, which would make the test fail. OnHide
            // therefore runs only when the panel is really being left, not on each switch between
            // other sets.
            if (m_pPlayers->IsWindowVisible()) m_pPlayers->OnHide();
            m_pPlayers->ShowWindow(SW_HIDE);
        }
        m_pAnalysis->ShowWindow(analysis ? SW_SHOW : SW_HIDE);
        // The objects on offer depend on the scenario mode, so the panel is laid out again on
        // being shown.
        if (objects) m_pMapObjects->Layout();
    }
    // Whatever came, no tool is active after a switch.
    SetToolMode(kToolNone);
}

// ---- commands ----

BOOL CMapEditorToolsWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != 0) return CGeneralWindow::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
        case kSaveMapButton: OnSaveMap(); return TRUE;
        case kLoadMapButton: OnLoadMap(); return TRUE;
        case kMapSettingsButton: OnMapSettings(); return TRUE;
        case kUserManualButton: OnUserManual(); return TRUE;
        case kToolSetButton: OnToolSetButton(); return TRUE;
        case kBalanceButton:
            // The action is an optional callback; without one the click is still consumed.
            if (m_CityResourceBalance) m_CityResourceBalance();
            return TRUE;
        default: return CGeneralWindow::OnCommand(wParam, lParam);
    }
}

LRESULT CMapEditorToolsWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) {
        // m_strChosenExtra is static and so shared by all popups; it is read at once, while it
        // still belongs to this choice. Messages from other popups are consumed without effect.
        if (wParam == kToolSetButton) ChooseToolSet(CGeneralPopup2::m_strChosenExtra);
        return 1;
    }
    return CGeneralWindow::WindowProc(message, wParam, lParam);
}

void CMapEditorToolsWindow::OnTimer(uintptr_t id) {
    if (id != kColouringTimer) return;
    // Repeats the colouring at the last stored position while a stroke is on, so paint goes on
    // building up under a pointer that is held still. It pauses when the pointer leaves the map.
    if (m_ToolState.m_nToolMode == kToolColouring && m_bStroke && IsPointerInsideMap()) PaintColouring(m_fLastX, m_fLastY);
}

void CMapEditorToolsWindow::OnMapSettings() {
    // A callback, if set, replaces the built-in settings steps entirely.
    if (m_MapSettings) {
        m_MapSettings();
        return;
    }
    if (!m_pWorld) return;
    // The player panel is passed only once it has a window; otherwise the steps get null.
    CMapEditorMapSettingsSteps steps(m_pEditor, m_pMapWindow, m_pPlayers->m_hWnd ? m_pPlayers.get() : nullptr);
    // Through these callbacks the steps refresh the object panel: its layout, unit button and
    // start location count. Each does nothing while that panel has no window.
    steps.m_OnRelayoutMapObjects = [this] { RelayoutMapObjectTools(); };
    steps.m_OnUpdateUnitButton = [this] {
        if (m_pMapObjects->m_hWnd) m_pMapObjects->UpdateUnitButton();
    };
    steps.m_OnUpdateStartLocations = [this] {
        if (m_pMapObjects->m_hWnd) m_pMapObjects->UpdateStartLocationCount();
    };
    RunMapSettings(*m_pWorld, steps);
}

void CMapEditorToolsWindow::OnUserManual() { OpenRulesBrowser(L"page:Contents.html"); }

void CMapEditorToolsWindow::EditMapObject(IWorldPoi& object) {
    const int mode = m_ToolState.m_nToolMode;
    // Objects can be edited only with the select or drag tool; under others the call is ignored.
    if (mode != kToolSelect && mode != kToolDrag) return;
    // Dragging opens the same editing but leaves the selection mark alone.
    if (mode == kToolSelect) object.SetSelected(true);
    switch (object.GetKind()) {
        case enumPoiCity:
        case enumPoiResourceSource:
        case enumPoiAirfield:
            if (m_EditObjectDialog) m_EditObjectDialog(object);
            return;
        // A fortification has only its name to edit here, and cancelling keeps the old one.
        case enumPoiFortification: {
            CPoiObject* fort = object.AsPoiObject();
            if (!fort) return;
            CNameDialog dialog(fort->GetName(), nullptr);
            if (dialog.DoModal() == IDOK) fort->SetName(dialog.m_strName);
            return;
        }
        case enumPoiUnit:
            if (CPoiObject* unit = object.AsPoiObject()) unit->ShowDescriptionDialog();
            return;
        default: return;
    }
}

// ---- saving and loading ----

void CMapEditorToolsWindow::OnSaveMap() {
    CLoadSaveDialog2 dialog(nullptr);
    dialog.m_bSave = true;
    // The scenario flag picks the kind of file the dialog deals with; SaveMapTo picks the format
    // by the same flag.
    dialog.m_bMaps = !m_ToolState.m_bScenario;
    dialog.m_bScenarios = m_ToolState.m_bScenario;
    if (m_pEditor) dialog.m_strFileName = m_pEditor->GetMapName();
    if (dialog.DoModal() != IDOK || dialog.m_strPath.IsEmpty()) return;
    SaveMapTo(dialog.m_strPath);
}

// Writes the edited world and, only on success, makes the path and its title the current ones. A
// failure shows the writer's text and leaves both as they were.
bool CMapEditorToolsWindow::SaveMapTo(const CString& path) {
    if (!m_pWorld) return false;
    CMapFileWriter writer(*m_pWorld, *m_pWorld->GetSettings());
    writer.SetTitle(CBCString::FileTitleFromPath(path));
    // Without a version stamp the catalogue cannot name the document, and
    // it could not be shared or told from an older copy.
    const qel::SystemTime now = qel::GetLocalSystemTime();
    // Fields are zero-padded to a fixed width, so stamps compared as text sort by time.
    writer.SetVersion(FormatString(L"%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                                   now.second));
    // The view is saved only when there is a map window: centre x, centre y, zoom, and a fourth
    // value that is always 0.
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        const CPoint centre = m_pMapWindow->GetViewCentre();
        SMapEditorView view;
        view.present = true;
        view.values[0] = static_cast<float>(centre.x);
        view.values[1] = static_cast<float>(centre.y);
        view.values[2] = m_pMapWindow->GetZoom();
        view.values[3] = 0.0f;
        writer.SetEditorView(view);
    }
    // The format follows the scenario flag, not the path's extension.
    const EMapFileSave result = m_ToolState.m_bScenario ? writer.SaveScenario(path) : writer.SaveMap(path);
    if (result != EMapFileSave::Saved) {
        qel::ShowMessageBox(CMapFileWriter::GetResultText(result, path), GetLanguageText(99, L"Warning"), MB_OK);
        return false;
    }
    m_strCurrentPath = path;
    if (m_pEditor) m_pEditor->SetMapName(CBCString::FileTitleFromPath(path));
    return true;
}

void CMapEditorToolsWindow::OnLoadMap() {
    CLoadSaveDialog2 dialog(nullptr);
    // The current mode decides what the dialog offers, whereas LoadMapFrom goes by the chosen
    // file's extension.
    dialog.m_bMaps = !m_ToolState.m_bScenario;
    dialog.m_bScenarios = m_ToolState.m_bScenario;
    if (dialog.DoModal() != IDOK || dialog.m_strPath.IsEmpty()) return;
    LoadMapFrom(dialog.m_strPath);
}

bool CMapEditorToolsWindow::LoadMapFrom(const CString& path) {
    if (!g_pCommonState || !m_pWorld) return false;
    // Whatever does not end in ".scen" is loaded as a map. The new kind stays in this local until
    // the load succeeds.
    const bool scenario = path.GetLength() >= 5 && path.Right(5) == L".scen";
    // A load clears the edited world before it reads; the world is kept in a
    // file of its own first, so a damaged file leaves it as it was.
    const bool wasScenario = m_ToolState.m_bScenario;
    // The process id keeps two running editors from sharing a snapshot. The extension follows the
    // kind of the world being replaced, which may differ from that of the file being opened.
    const std::filesystem::path snapshot =
        std::filesystem::temp_directory_path() /
        ("qel-editor-" + std::to_string(::getpid()) + (wasScenario ? "-kept.scen" : "-kept.map"));
    const CString snapshotPath(qel::Utf8ToWide(snapshot.string()));
    CMapFileWriter keeper(*m_pWorld, *m_pWorld->GetSettings());
    // Remembers whether the snapshot was written, since only then can it be read back.
    const bool kept = (wasScenario ? keeper.SaveScenario(snapshotPath) : keeper.SaveMap(snapshotPath)) ==
                      EMapFileSave::Saved;
    const bool loaded = scenario ? g_pCommonState->LoadScenario(path, CString(), CString(), nullptr)
                                 : g_pCommonState->LoadMap(path, nullptr);
    if (!loaded) {
        if (kept) {
            // Read back with the old kind's loader, as the snapshot was saved in that format.
            if (wasScenario)
                g_pCommonState->LoadScenario(snapshotPath, CString(), CString(), nullptr);
            else
                g_pCommonState->LoadMap(snapshotPath, nullptr);
        }
        // With an error code remove does not throw; a snapshot that cannot be deleted is ignored.
        std::error_code ec;
        std::filesystem::remove(snapshot, ec);
        qel::ShowMessageBox(FormatString(GetLanguageText(2944, L"Cannot load %s: the file is damaged or is not a "
                                                               L"map or scenario. The map is left as it was."),
                                         CBCString::FileNameFromPath(path).GetString()),
                            GetLanguageText(99, L"Warning"), MB_OK);
        // The failed load and the reading back have both gone through the world, so the map is
        // redrawn here too.
        if (m_pMapWindow && m_pMapWindow->m_hWnd) m_pMapWindow->m_bFullRedrawRequest = true;
        m_pWorld->m_bRedrawRequest = true;
        return false;
    }
    std::error_code ec;
    std::filesystem::remove(snapshot, ec);
    m_ToolState.m_bScenario = scenario;
    if (m_pEditor) {
        // Must come before RelayoutMapObjectTools below, which reads the mode back from the editor
        // and would otherwise restore the old one.
        m_pEditor->SetScenarioMode(scenario);
        m_pEditor->SetMapName(CBCString::FileTitleFromPath(path));
    }
    if (m_pMapWindow && m_pMapWindow->m_hWnd) {
        // The pointer is the same as before but the contents are new, so the map window is given
        // the world again and told to redraw in full.
        m_pMapWindow->SetWorld(m_pWorld);
        m_pMapWindow->m_bFullRedrawRequest = true;
    }
    m_pWorld->m_bRedrawRequest = true;
    m_strCurrentPath = path;
    // The panels show values taken from the world, so those that have windows are refreshed once
    // the load is complete.
    if (m_pGeography && m_pGeography->m_hWnd) m_pGeography->Refresh();
    // The scenario panel's counts (teams, technologies) are the loaded file's.
    if (m_pPlayers && m_pPlayers->m_hWnd) m_pPlayers->Refresh();
    RelayoutMapObjectTools();
    return true;
}
