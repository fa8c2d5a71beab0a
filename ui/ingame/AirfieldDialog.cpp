/*
 * Builds and runs the modal form for one airfield and writes each order straight into that
 * airfield. Setup fixes the form's width and height first, because both columns are laid out from
 * them, and then fills the lists. A click arrives through OnCommand, is sorted by its number range
 * in OnButtonGroupClicked, changes the airfield's queue and ends in a rebuild of the affected
 * lists, so the rows mirror the airfield's state as of the last rebuild. Timers drive the rest:
 * hovering over a row picks the description, and the map marker blinks. Pages that want the rules
 * browser store an address and post a command to the dialog.
 */
#include "ui/ingame/AirfieldDialog.h"

#include <algorithm>
#include <map>

#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "objects/Airfield.h"
#include "objects/CityEconomy.h"
#include "rules/AirfieldImprovement.h"
#include "rules/RulesBuildContext.h"
#include "rules/Unitset.h"
#include "ui/ingame/AirfieldImprovementWindow.h"
#include "ui/ingame/CityDialog.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/StateSeams.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kHover = RGB(220, 220, 220);
constexpr COLORREF kHeld = RGB(230, 230, 230);
constexpr COLORREF kGreyText = RGB(130, 130, 130);
constexpr COLORREF kStrip = RGB(240, 240, 240);
constexpr UINT kDescriptionTimer = 10, kMarkerTimer = 11, kDotTimer = 12, kShowTimer = 13;

CString Text(int id, const wchar_t* english) { return GetLanguageText(id, english); }

// Prefers the unit set of the active rules build context and falls back to the common state's one.
// The result can be null when neither has one, so callers test it before use.
CUnitset* CurrentUnitset() {
    if (const IRulesBuildContext* context = qel::GetRulesBuildContext())
        if (CUnitset* unitset = context->GetCurrentUnitset()) return unitset;
    return g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
}

void MakeTab(CBCButton& button, const CString& text, const CRect& rect, CWnd* parent, UINT id) {
    button.Create(text, WS_CHILD | WS_VISIBLE, rect, parent, id);
    button.m_crBackground = kWhite;
    button.m_nAlignment = 6;
}

// Expects a number that is already formatted; the unit word comes from the language table, with
// its leading space in the English text.
CString Turns(const CString& value) { return value + Text(444, L" Turns"); }

CString Tenths(float value) {
    CString s;
    s.Format(L"%0.1f", static_cast<double>(value));
    return s;
}
}  // namespace

// Does nothing without a game screen. The offset -1 makes OnInitDialog take its fixed 500 high
// layout instead of lining the form up with the main window.
void RunAirfieldDialog(CAirfield& airfield) {
    if (!g_pInGameScreen) return;
    CAirfieldDialog dialog(&airfield, -1, g_pMainDlg);
    dialog.DoModal();
}

CAirfieldDialog::CAirfieldDialog(CAirfield* airfield, int xOffset, CWnd* parent)
    : CCustomDialog(134, parent), m_pAirfield(airfield), m_nXOffset(xOffset) {}

// The row lists are emptied while their parent windows still exist, and only then is the dialog's
// own window destroyed. The closing command is posted, not sent, so the main window handles it
// after this destructor has returned.
CAirfieldDialog::~CAirfieldDialog() {
    if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->RefreshReports();
    m_OptionButtons.clear();
    m_QueueButtons.clear();
    m_ImprovementButtons.clear();
    if (m_hWnd) DestroyWindow();
    // The game screen goes on to the next city that needs orders.
    if (g_pMainDlg && g_pMainDlg->IsWindow()) g_pMainDlg->PostMessage(WM_COMMAND, 8711, 0);
}

// Gives null both when there is no unit set and when the set does not know the name. The record
// belongs to the unit set and must not be deleted here.
const CAirfieldImprovement* CAirfieldDialog::FindImprovement(const CString& name) const {
    CUnitset* unitset = CurrentUnitset();
    return unitset ? unitset->FindAirfieldImprovement(name) : nullptr;
}

// The order matters: tab positions, m_bOwnForm and m_nHeight are set before the columns are
// created, because the column code reads all three.
BOOL CAirfieldDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    m_bmpInProduction.LoadImageFile(L"Data\\Images\\InProduction.bmp", kMagenta, FALSE);
    const int w1 = GetTextWidth(Text(431, L"World Map"), nullptr);
    const int w2 = GetTextWidth(Text(1642, L"Summary"), nullptr);
    const int w3 = GetTextWidth(Text(433, L"Description"), nullptr);
    // Each entry is the right edge of one tab and the left edge of the next, and entry 0 stays at
    // 5. With text widths 60, 50 and 70 the edges become 87, 159 and 251, so a longer translation
    // pushes the later tabs to the right.
    m_nRightTabX[1] = w1 + 27;
    m_nRightTabX[2] = m_nRightTabX[1] + w2 + 22;
    m_nRightTabX[3] = m_nRightTabX[2] + w3 + 22;

    const CWorldDesc* world = m_pAirfield->GetWorld();
    // Viewer 0 stands for nobody in particular and gets the full form, as the owner does; a
    // missing world is treated the same way.
    const int viewer = world ? world->GetOwnPlayer() : 0;
    m_bOwnForm = viewer == 0 || m_pAirfield->GetOwner() == viewer;
    const int width = m_bOwnForm ? 705 : 395;
    CRect main(0, 0, 1024, 768);
    if (g_pMainDlg && g_pMainDlg->IsWindow()) g_pMainDlg->GetWindowRect(&main);
    // The tall form needs a large enough main window and an offset that is not negative. A main
    // window 768 high gives a form of 608, placed 160 below its top edge. Otherwise the height is
    // 500 and SWP_NOMOVE leaves the position as it was.
    if (m_bOwnForm && main.Width() > 820 && main.Height() > 650 && m_nXOffset >= 0) {
        m_nHeight = main.Height() - 160;
        SetWindowPos(nullptr, main.left + m_nXOffset, main.top + 160, width, m_nHeight, SWP_NOZORDER);
    } else {
        m_nHeight = 500;
        SetWindowPos(nullptr, 0, 0, width, 500, SWP_NOMOVE | SWP_NOZORDER);
    }
    m_bResizable = false;
    ShowCloseButton(true);
    SetCaption(m_pAirfield->GetName());

    if (m_bOwnForm) CreateOwnColumn();
    CreateRightColumn(m_bOwnForm ? 335 : 25);
    if (m_bOwnForm) {
        const int h = m_nHeight;
        m_btnAutoSwitch.m_nHeight = 20;
        m_btnAutoSwitch.Create(Text(440, L"Automatically switch to description tab"), WS_CHILD | WS_VISIBLE,
                               CRect(335, h - 41, 535, h - 21), this, kAutoSwitchTab);
        // The toggle shows a setting held by the game screen, not by this dialog, so it carries
        // over to the next dialog opened.
        m_btnAutoSwitch.SetCheck(g_pInGameScreen && g_pInGameScreen->IsCityDialogAutoSwitchTab() ? 1 : 0, FALSE);
        RebuildImprovementQueue();
        SelectRightTab(1);
    } else {
        // The narrow form starts on the Summary; it has neither the left column nor a Description
        // tab.
        SelectRightTab(2);
    }
    AddCloseButton();
    // The description timer polls for the hovered row about twenty times a second and the marker
    // timer blinks. The dot timer stops itself on its first tick, and the show timer stops once
    // the window is visible.
    SetTimer(kDescriptionTimer, 50);
    SetTimer(kMarkerTimer, 700);
    SetTimer(kDotTimer, 50);
    SetTimer(kShowTimer, 1000);
    return TRUE;
}

// Used only for the full form. The options window must exist before the closing rebuild, which
// gives up without it; the production queue is filled later by OnInitDialog.
void CAirfieldDialog::CreateOwnColumn() {
    const int h = m_nHeight;
    m_wndLeft.Create(CRect(25, 39, 305, h - 213), this);
    m_lblBuildOptions.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(2, 2, 304, 21), &m_wndLeft);
    m_lblBuildOptions.m_crBackground = kStrip;
    m_lblBuildOptions.AddText(Text(2291, L"Build Options"), 4, 2);
    m_wndOptions.Create(CRect(2, 22, 304, 22 + h - 238), &m_wndLeft);

    m_wndProduction.Create(CRect(25, h - 170, 305, 120), this);
    m_lblInProduction.CreateStatic(Text(437, L"In Production:"), WS_CHILD | WS_VISIBLE, CRect(2, 2, 200, 21),
                                   &m_wndProduction);
    m_lblCompleted.CreateStatic(Text(438, L"Completed:"), WS_CHILD | WS_VISIBLE, CRect(201, 2, 304, 21),
                                &m_wndProduction);
    for (CBCStatic2* label : {&m_lblInProduction, &m_lblCompleted}) label->m_crBackground = kStrip;
    m_wndQueue.Create(CRect(2, 22, 304, 119), &m_wndProduction);
    RebuildImprovementOptions();
}

// x is the column's left edge: 335 beside the owner's lists, or 25 when it stands alone. The three
// pages share the same area under the tabs, and SelectRightTab decides which one shows.
void CAirfieldDialog::CreateRightColumn(int x) {
    const int h = m_nHeight;
    m_wndRight.Create(CRect(x, 39, 346, h - 89), this);
    MakeTab(m_btnWorldMapTab, Text(431, L"World Map"), CRect(m_nRightTabX[0] + 8, 8, m_nRightTabX[1] - 5, 43),
            &m_wndRight, kShowWorldMap);
    MakeTab(m_btnSummaryTab, Text(1642, L"Summary"), CRect(m_nRightTabX[1] + 8, 8, m_nRightTabX[2] - 5, 43),
            &m_wndRight, kShowSummary);
    if (m_bOwnForm)
        MakeTab(m_btnDescriptionTab, Text(433, L"Description"), CRect(m_nRightTabX[2] + 8, 8, m_nRightTabX[3] - 5, 43),
                &m_wndRight, kShowDescription);
    m_RightOutline.Create(0, 346, 7, &m_wndRight);

    m_wndWorldMap.Create(CRect(2, 46, 343, h - 138), &m_wndRight);
    m_lblMap.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(20, 30, 322, 332), &m_wndWorldMap);
    m_lblMap.m_crBackground = RGB(0, 0, 0);
    m_lblMarker.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 6), &m_wndWorldMap);
    m_lblMarker.m_crBackground = RGB(255, 0, 0);
    // The picture comes first because it sets the map's size and offsets, from which PlaceMarker
    // computes its position.
    BuildMapPicture();
    PlaceMarker();

    m_wndSummary.Create(CRect(2, 46, 345, 46 + h - 136), &m_wndRight);
    m_lblSummary.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(10, 5, 300, 79), &m_wndSummary);
    m_lblSummary.m_crBackground = kWhite;
    m_lblSummary.m_nCaptionX = 62;
    m_lblSummary.m_nCaptionY = 18;
    m_pDescription = std::make_unique<CAirfieldImprovementWindow>();
    m_pDescription->m_pUnitset = CurrentUnitset();
    m_pDescription->Create(CRect(2, 46, 347, 46 + h - 90), &m_wndRight);
    // Both pages start hidden; OnInitDialog selects the first tab once everything has been
    // created.
    m_wndSummary.ShowWindow(SW_HIDE);
    m_pDescription->ShowWindow(SW_HIDE);
}

// Without a world, or when the picture cannot be built, the label keeps its black background and
// nothing is added. The label is given the address of m_bmpMap, so a later change to the bitmap's
// pixels shows after a repaint.
void CAirfieldDialog::BuildMapPicture() {
    CWorldDesc* world = m_pAirfield->GetWorld();
    if (!world) return;
    if (!BuildWorldMapPicture(*world, m_bmpMap, m_nMapWidth, m_nMapHeight, m_nMapOffsetX, m_nMapOffsetY)) return;
    m_lblMap.ClearImages();
    m_lblMap.AddImage(&m_bmpMap, m_nMapOffsetX, m_nMapOffsetY, kMagenta, FALSE);
}

// Scales the world position to map pixels and adds the label's corner (20, 30) and the picture's
// offset, since the marker is a sibling of the label. With a world 200 wide, a map 300 wide, no
// offset and x = 100, the left edge is 20 + 150 - 1 = 169. A world size of zero or less is turned
// away to avoid dividing by it.
void CAirfieldDialog::PlaceMarker() {
    const CWorldDesc* world = m_pAirfield->GetWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    if (!settings || settings->m_iWorldWidth <= 0 || settings->m_iWorldHeight <= 0) return;
    float x = 0, y = 0;
    m_pAirfield->GetPosition(x, y);
    const int mx = 20 + m_nMapOffsetX + static_cast<int>(x * m_nMapWidth / settings->m_iWorldWidth) - 1;
    const int my = 30 + m_nMapOffsetY + static_cast<int>(y * m_nMapHeight / settings->m_iWorldHeight) - 1;
    m_lblMarker.MoveWindow(mx, my, 5, 6);
}

// Paints the airfield's spot into the map bitmap itself, so it stays until the picture is built
// again. The coordinates are those of the bitmap, which is why the offsets used by PlaceMarker are
// absent here.
void CAirfieldDialog::DrawAirfieldDot() {
    const CWorldDesc* world = m_pAirfield->GetWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    if (!settings || m_bmpMap.IsNull() || settings->m_iWorldWidth <= 0 || settings->m_iWorldHeight <= 0) return;
    float x = 0, y = 0;
    m_pAirfield->GetPosition(x, y);
    const int cx = static_cast<int>(x * m_nMapWidth / settings->m_iWorldWidth);
    const int cy = static_cast<int>(y * m_nMapHeight / settings->m_iWorldHeight);
    for (int dy = -3; dy <= 4; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            // Leaves out the four corners of the 7 by 8 block, so that 52 pixels give a rounded
            // spot.
            if ((dx == -3 || dx == 3) && (dy == -3 || dy == 4)) continue;
            const int px = cx + dx, py = cy + dy;
            // An airfield near the map's edge has part of its spot outside the bitmap; those
            // pixels are skipped.
            if (px >= 0 && py >= 0 && px < m_nMapWidth && py < m_nMapHeight) m_bmpMap.SetPixel(px, py, kWhite);
        }
    m_lblMap.Invalidate(FALSE);
}

// The caller takes ownership and must put the row into one of the row lists. y is a window
// coordinate, so callers subtract the scroll position first.
CDeferredRowButton* CAirfieldDialog::MakeRow(CWnd* parent, UINT id, int y, int width, int height) {
    auto* row = new CDeferredRowButton;
    row->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, y, width, y + height), parent, id);
    row->m_crBackground = kWhite;
    row->m_crHoverBackground = kHover;
    row->m_bUseHoverBackground = TRUE;
    row->m_nPressedOffsetX = row->m_nPressedOffsetY = 0;
    return row;
}

// Frees and recreates every row, so no pointer to an option row may be kept across a call. The
// rows are cleared even when the options window does not exist, as in the narrow form.
void CAirfieldDialog::RebuildImprovementOptions() {
    m_OptionButtons.clear();
    CUnitset* unitset = CurrentUnitset();
    if (!m_wndOptions.GetSafeHwnd()) return;
    // Counts over the player's airfields: queued entries and improvements had.
    std::map<std::wstring, int> queued, had;
    if (const CWorldDesc* world = m_pAirfield->GetWorld()) {
        const int player = world->GetOwnPlayer();
        for (IWorldPoi* poi : world->GetAllObjects()) {
            const auto* airfield = dynamic_cast<const CAirfield*>(poi);
            // Counts the viewer's airfields, or those of this airfield's owner when the viewer is
            // 0.
            if (!airfield || airfield->GetOwner() != (player ? player : m_pAirfield->GetOwner())) continue;
            for (const CString& name : airfield->GetImprovementQueue()) ++queued[name.GetString()];
            for (const CAirfieldImprovement* record : airfield->GetImprovements())
                if (record) ++had[record->m_strInternalName.GetString()];
        }
    }
    int y = 0;
    UINT id = kFirstOption;
    if (unitset) {
        for (const auto& owned : unitset->GetAirfieldImprovements()) {
            const CAirfieldImprovement& improvement = *owned;
            const CString& name = improvement.m_strInternalName;
            bool hidden = false;
            // Two separate answers come back: a hidden improvement gets no row and uses up no id,
            // while one that is known but cannot be built now is listed in grey. A grey row can
            // still be clicked; AddImprovement then refuses it.
            const bool buildable = m_pAirfield->CanBuildImprovement(name, false, &hidden);
            if (hidden) continue;
            // y counts from the top of the whole list. With y = 88 and the list scrolled by 44,
            // the row is created at 44.
            CDeferredRowButton* row = MakeRow(&m_wndOptions, id++, y - m_wndOptions.m_nScrollY, 302);
            m_OptionButtons.emplace_back(row);
            row->m_strName = name;
            row->SetWindowText(improvement.m_strExternalName);
            row->m_nCaptionX = 86;
            if (!buildable) row->m_crText = kGreyText;
            if (y == 0) row->AddImage(&m_bmpInProduction, 3, 2, kMagenta, FALSE);
            CString n;
            // The number of queued entries is centred on x = 9 and the number of finished ones on
            // x = 29; a zero is not shown.
            if (const int q = queued[name.GetString()]; q >= 1) {
                n.Format(L"%d", q);
                row->AddText(n, 9 - GetTextWidth(n, nullptr) / 2, 15);
            }
            if (const int c = had[name.GetString()]; c >= 1) {
                n.Format(L"%d", c);
                row->AddText(n, 29 - GetTextWidth(n, nullptr) / 2, 15);
            }
            const float time = improvement.m_fProductionCost;
            const float progress = m_pAirfield->GetImprovementProgress(name);
            // Shows the remaining and the full time once work has begun: a cost of 10 with
            // progress 4 reads "6.0/10.0 Turns", and without progress just "10.0 Turns".
            row->AddText(Turns(progress > 0.0f ? Tenths(time - progress) + L"/" + Tenths(time) : Tenths(time)), 204, 15);
            if (CMaskedBitmap* picture = RulesRecordPicture(improvement.m_strImagePath))
                row->AddImage(picture, 58 - picture->GetWidth() / 2, 21 - picture->GetHeight() / 2, kMagenta, FALSE);
            // Marks what this airfield already has or is working on first, the same two cases in
            // which AddImprovement refuses a click.
            if (m_pAirfield->CountImprovements(name) > 0 || m_pAirfield->IsFirstQueuedImprovement(name))
                row->m_crBackground = kHeld;
            y += kRowHeight;
        }
    }
    // An empty list gets a plain label in place of a row. This list can therefore hold something
    // that is not a row button, which is why its readers use dynamic_cast.
    if (m_OptionButtons.empty()) {
        auto* none = new CBCStatic2;
        m_OptionButtons.emplace_back(none);
        none->CreateStatic(L"", WS_CHILD | WS_VISIBLE,
                           CRect(0, 20 - m_wndOptions.m_nScrollY, 304, 64 - m_wndOptions.m_nScrollY), &m_wndOptions);
        none->m_crBackground = kWhite;
        none->AddText(Text(991, L"(none)"), 10, 14);
        y = 64;
    }
    // The scroll position is read before the content size changes and put back within the new
    // limits, so the list does not jump after each order. Ten rows are 440 high; in a view of 300
    // the position can be 140 at most.
    const int scroll = m_wndOptions.m_nScrollY;
    m_wndOptions.SetContentSize(302, y);
    m_wndOptions.m_nScrollY = std::min(scroll, std::max(0, y - m_wndOptions.m_nViewHeight));
}

// Gives each row an id made from its place in the queue: the third entry is 20002. Removal turns
// the id back into that index, so this must run after every change to the queue.
void CAirfieldDialog::RebuildImprovementQueue() {
    m_QueueButtons.clear();
    if (!m_wndQueue.GetSafeHwnd()) return;
    const std::vector<CString>& queue = m_pAirfield->GetImprovementQueue();
    int y = 0;
    for (size_t i = 0; i < queue.size(); ++i, y += kRowHeight) {
        CDeferredRowButton* row =
            MakeRow(&m_wndQueue, kFirstQueueEntry + static_cast<UINT>(i), y - m_wndQueue.m_nScrollY, 302);
        m_QueueButtons.emplace_back(row);
        row->m_strName = queue[i];
        const CAirfieldImprovement* improvement = FindImprovement(queue[i]);
        // A queued name that the unit set does not know is shown as it stands, without picture or
        // time, and its row can still be clicked to remove it.
        row->SetWindowText(improvement ? improvement->m_strExternalName : queue[i]);
        row->m_nCaptionX = 66;
        if (!improvement) continue;
        if (CMaskedBitmap* picture = RulesRecordPicture(improvement->m_strImagePath))
            row->AddImage(picture, 34 - picture->GetWidth() / 2, 22 - picture->GetHeight() / 2, kMagenta, FALSE);
        const float total = m_pAirfield->GetQueuedImprovementCost(static_cast<int>(i));
        const float remaining = m_pAirfield->GetRemainingImprovementCost(static_cast<int>(i));
        // Untouched entries show one number; one with 5.5 of 8 turns left reads "5.5/8.0 Turns".
        row->AddText(Turns(total == remaining ? Tenths(total) : Tenths(remaining) + L"/" + Tenths(total)), 204, 15);
    }
    const int scroll = m_wndQueue.m_nScrollY;
    m_wndQueue.SetContentSize(302, y);
    m_wndQueue.m_nScrollY = std::min(scroll, std::max(0, y - m_wndQueue.m_nViewHeight));
}

// Builds the page afresh from the airfield: a heading label on top, then one row for each
// improvement it has. SelectRightTab calls it each time the Summary is chosen, so the page needs
// no update while another tab is showing.
void CAirfieldDialog::RebuildSummary() {
    m_ImprovementButtons.clear();
    m_lblSummary.ClearTexts();
    m_lblSummary.ClearImages();
    m_lblSummary.SetWindowText(m_pAirfield->GetName());
    if (const CMaskedBitmap* picture = m_pAirfield->GetImage())
        m_lblSummary.AddImage(const_cast<CMaskedBitmap*>(picture), 2, 2, kMagenta, FALSE);
    CUnitset* unitset = CurrentUnitset();
    int height = 47;
    if (AreResourcesOn(*m_pAirfield)) {  // the airfield's game
        m_lblSummary.AddText(Text(2428, L"Production / Consumption:"), 62, 40);
        int k = 0;
        if (unitset)
            for (const CStringAndFloat& entry : unitset->GetAirfieldAmountsPerTurn()) {
                CString line;
                line.Format(L"%+1.1f %s %s", static_cast<double>(entry.m_fValue), entry.m_strName.GetString(),
                            Text(1446, L"Per Turn").GetString());
                m_lblSummary.AddText(line, 72, 55 + 15 * k++);
            }
        // The heading grows with its lines, which start at 55 and are 15 apart: two amounts give a
        // height of 92. Without resources it stays 47. The rows below start at this height.
        height = 55 + 15 * k + 7;
    }
    m_lblSummary.MoveWindow(10, 5 - m_wndSummary.m_nScrollY, 300, height);
    int y = height;
    UINT id = kFirstImprovement;
    if (unitset) {
        for (const auto& owned : unitset->GetAirfieldImprovements()) {
            const CAirfieldImprovement& improvement = *owned;
            if (m_pAirfield->CountImprovements(improvement.m_strInternalName) < 1) continue;
            CString text = improvement.m_strExternalName + L": " + improvement.m_strShortSummary;
            for (const CStringAndFloat& entry : improvement.m_perTurn) {
                CString line;
                line.Format(L"\n    %+1.1f %s %s", static_cast<double>(entry.m_fValue), entry.m_strName.GetString(),
                            Text(1446, L"Per Turn").GetString());
                text += line;
            }
            // The text is wrapped before it is measured, so the height is that of the lines
            // actually shown.
            text = WordWrapText(text, 253, nullptr);
            // Leaves 10 pixels of room around the text but never goes below 40: a text 15 high
            // gives 40, one 55 high gives 65.
            const int rowHeight = std::max(40, static_cast<int>(GetTextSize(text, 253, nullptr).cy) + 10);
            CDeferredRowButton* row = MakeRow(&m_wndSummary, id++, y - m_wndSummary.m_nScrollY, 315, rowHeight);
            // MakeRow places rows at x = 0; here they are moved in by 10 to line up with the
            // heading.
            row->MoveWindow(10, y - m_wndSummary.m_nScrollY, 315, rowHeight);
            m_ImprovementButtons.emplace_back(row);
            row->m_strName = improvement.m_strInternalName;
            row->SetWindowText(text);
            row->m_nCaptionX = 64;
            if (CMaskedBitmap* picture = RulesRecordPicture(improvement.m_strImagePath))
                row->AddImage(picture, 32 - picture->GetWidth() / 2, 19 - picture->GetHeight() / 2, kMagenta, FALSE);
            y += rowHeight;
        }
    }
    m_wndSummary.SetContentSize(330, y + 10);
}

// The name is remembered before it is looked up. If it is empty or unknown, the other two pages
// are hidden and the description window is left as it is.
void CAirfieldDialog::ShowImprovementDescription(const CString& name) {
    m_strDescriptionName = name;
    m_wndWorldMap.ShowWindow(SW_HIDE);
    m_wndSummary.ShowWindow(SW_HIDE);
    const CAirfieldImprovement* improvement = FindImprovement(name);
    if (!m_pDescription || !improvement) return;
    m_pDescription->m_pUnitset = CurrentUnitset();
    m_pDescription->SetAirfieldImprovement(improvement);
    m_pDescription->ShowWindow(SW_SHOW);
}

// tab must be 1 to 3, because it also picks the two edges between which the outline is opened. The
// Description is handled first and returns early, since its own method hides the other pages.
void CAirfieldDialog::SelectRightTab(int tab) {
    m_nRightTab = tab;
    m_RightOutline.SetTabPosition(m_nRightTabX[tab - 1], m_nRightTabX[tab]);
    if (tab == 3) {
        ShowImprovementDescription(m_strDescriptionName);
        return;
    }
    if (m_pDescription) m_pDescription->ShowWindow(SW_HIDE);
    if (tab == 1) {
        m_wndSummary.ShowWindow(SW_HIDE);
        m_wndWorldMap.ShowWindow(SW_SHOW);
    } else {
        m_wndWorldMap.ShowWindow(SW_HIDE);
        RebuildSummary();
        m_wndSummary.ShowWindow(SW_SHOW);
    }
}

// A click on a row only asks; the airfield's state is checked again here before anything is
// queued. After a successful order both lists are rebuilt, because the options also show the queue
// counts and the held colour. The resource bar is refreshed even if the order was refused.
void CAirfieldDialog::AddImprovement(const CString& name) {
    const CAirfieldImprovement* improvement = FindImprovement(name);
    // As in the city dialog: only what the airfield may build now is queued.
    if (improvement && !improvement->m_strInternalName.IsEmpty() && m_pAirfield->CountImprovements(name) < 1 &&
        !m_pAirfield->IsFirstQueuedImprovement(name) && m_pAirfield->CanBuildImprovement(name, false)) {
        m_pAirfield->QueueImprovement(improvement->m_strInternalName);
        RebuildImprovementQueue();
        RebuildImprovementOptions();
    }
    GetInGameHooks().RefreshResourceBar();
}

// The id alone tells what was pressed: from 10000 an option to order, from 20000 a queue entry to
// remove, from 30000 an improvement on the Summary. The gaps leave room for 10000 rows in each of
// the first two lists.
void CAirfieldDialog::OnButtonGroupClicked(UINT id) {
    if (id >= kFirstOption && id < kFirstQueueEntry) {
        for (const auto& control : m_OptionButtons)
            if (auto* row = dynamic_cast<CDeferredRowButton*>(control.get());
                row && row->GetDlgCtrlID() == static_cast<int>(id)) {
                const CString name = row->m_strName;  // the rebuild frees the row
                AddImprovement(name);
                return;
            }
        return;
    }
    // The upper limit is the number of rows now shown, so an id beyond the list never becomes a
    // queue index.
    if (id >= kFirstQueueEntry && id < kFirstQueueEntry + m_QueueButtons.size()) {
        m_pAirfield->RemoveQueuedImprovementAt(static_cast<int>(id - kFirstQueueEntry));
        RebuildImprovementQueue();
        RebuildImprovementOptions();
        GetInGameHooks().RefreshResourceBar();
        return;
    }
    if (id >= kFirstImprovement && id < kFirstImprovement + 1000) {
        // The address is stored first because the posted command carries no text; OnCommand reads
        // it from the member when the message arrives.
        m_strRulesBrowserAddress = L"gen:BuildingList";
        PostMessage(WM_COMMAND, kOpenRulesBrowser, 0);
        if (IInGameDialogs* dialogs = GetInGameDialogs()) dialogs->RefreshReports();
        return;
    }
    CCustomDialog::OnButtonGroupClicked(id);
}

// An address such as "gen:BuildingList" is stored and the browser command posted, so the browser
// opens after the page's own callback has returned. An empty or blank address gives false and
// leaves the stored one unchanged.
bool CAirfieldDialog::OnDescriptionLink(const CString& address) {
    if (address.IsEmpty() || address == L"about:Blank") return false;
    // Pages show text from rules sets people exchange: only our own addresses go on.
    if (address.Left(5) != L"page:" && address.Left(4) != L"gen:") return false;
    m_strRulesBrowserAddress = address;
    PostMessage(WM_COMMAND, kOpenRulesBrowser, 0);
    return true;
}

BOOL CAirfieldDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        case kShowWorldMap: SelectRightTab(1); return TRUE;
        case kShowSummary: SelectRightTab(2); return TRUE;
        case kShowDescription:
            // The command counts as handled in the narrow form too, but has no effect there.
            if (m_bOwnForm) SelectRightTab(3);
            return TRUE;
        case kOpenRulesBrowser: GetInGameHooks().OpenRulesBrowser(m_strRulesBrowserAddress); return TRUE;
        case kAutoSwitchTab:
            if (g_pInGameScreen) g_pInGameScreen->SetCityDialogAutoSwitchTab(m_btnAutoSwitch.GetCheck() != 0);
            return TRUE;
        case kRefreshResourceBar: GetInGameHooks().RefreshResourceBar(); return TRUE;
        default: break;
    }
    // Covers the ids of all three row lists, 10000 to 30999. The fixed commands above are all
    // below 10000, so the two groups cannot collide.
    if (id >= kFirstOption && id < kFirstImprovement + 1000) {
        OnButtonGroupClicked(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CAirfieldDialog::OnTimer(uintptr_t id) {
    switch (id) {
        case kDescriptionTimer: {
            const bool autoSwitch = g_pInGameScreen && g_pInGameScreen->IsCityDialogAutoSwitchTab();
            // Hovering changes the description when that tab is already open, or from another tab
            // if automatic switching is on.
            if (!m_bOwnForm || (m_nRightTab != 3 && !autoSwitch)) return;
            CString hovered;
            for (const auto* list : {&m_OptionButtons, &m_QueueButtons})
                for (const auto& control : *list)
                    if (auto* row = dynamic_cast<CDeferredRowButton*>(control.get()); row && row->IsHovering())
                        hovered = row->m_strName;
            // With the pointer over no row, the last description stays, so the player can move
            // across to read it.
            if (hovered.IsEmpty()) return;
            if (hovered != m_strDescriptionName && m_nRightTab == 3) ShowImprovementDescription(hovered);
            // The name is stored before the tab is switched, because SelectRightTab(3) shows
            // whatever name is stored. On the open tab the page is reloaded only when the name has
            // changed, not on every tick.
            m_strDescriptionName = hovered;
            if (m_nRightTab != 3) SelectRightTab(3);
            return;
        }
        case kMarkerTimer:
            m_bMarkerPhase = !m_bMarkerPhase;
            m_lblMarker.m_crBackground = m_bMarkerPhase ? RGB(255, 0, 0) : RGB(0, 0, 0);
            m_lblMarker.Invalidate(FALSE);
            return;
        case kDotTimer:
            // Stopped before drawing, so the spot is painted once.
            KillTimer(kDotTimer);
            DrawAirfieldDot();
            return;
        case kShowTimer:
            // Keeps trying once a second: the timer ends on the first tick that finds the window
            // visible, and until then each tick asks for it to be shown.
            if (IsWindowVisible()) KillTimer(kShowTimer);
            ShowWindow(SW_SHOW);
            return;
        default: CCustomDialog::OnTimer(id);
    }
}

// The orders are already in the airfield by now, so closing only brings the unit orders panel up
// to date.
void CAirfieldDialog::OnOK() {
    GetInGameHooks().UpdateUnitOrdersPanel();
    EndDialog(IDOK);
}

void CAirfieldDialog::OnCancel() { EndDialog(IDCANCEL); }
