/*
 * Drives two modal technology screens that edit one player's research. CTechnologyDialog hosts the
 * tree: a click there replaces the research queue, or opens a description when there is no player
 * world. CTechnologyDialog2 lists researchable or known technologies above the research queue and
 * previews the hovered row on the right. In both, changed funding text goes through
 * ReadFundingLevel and ComputeResearchPoints, and the clamped level is stored in the world.
 * CollectResearchLineages supplies the option rows, and the row lists own their buttons, which are
 * rebuilt whenever the shown tab or the queue changes.
 */
#include "ui/ingame/TechnologyDialogs.h"

#include <algorithm>
#include <cwchar>
#include <functional>

#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "platform/gui/WindowSystem.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/ResearchPoints.h"
#include "rules/TechnologyDesc.h"
#include "rules/TechnologyResearchLevel.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/ObjectPictures.h"
#include "ui/ingame/ReportsWindow.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "ui/ingame/UnitTemplateDescriptionDialog.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kTechnologyDialogsWhite = RGB(255, 255, 255);
constexpr COLORREF kFundingBand = RGB(168, 174, 186);
constexpr COLORREF kQueuedRow = RGB(225, 225, 235);
constexpr COLORREF kConnectorInk = RGB(150, 150, 150);
// kMaxDepth matches CollectResearchLineages, which accepts at most two missing prerequisites plus
// the technology itself. Raising one limit without the other would cut lineages short in the table
// or leave columns empty. kTableRows caps the rows laid out, and so the button ids used for them.
constexpr int kMaxDepth = 3, kTableRows = 1000;
const wchar_t* const kSkinButton = L"Data\\Skins\\Default\\Button.bmp";


void MakeSkinButton(CBCButton& button, const CString& caption, const CRect& rect, CWnd* parent, UINT id) {
    button.Create(caption, WS_CHILD | WS_VISIBLE, rect, parent, id);
    button.AddImage(InGamePicture(kSkinButton), 0, 0, kMagenta, FALSE);
    button.m_nAlignment = 6;
    button.m_crBackground = RGB(168, 174, 184);
}

void MakeBandLabel(CBCStatic2& label, const CString& text, const CRect& rect, CWnd* parent) {
    label.CreateStatic(text, WS_CHILD | WS_VISIBLE, rect, parent);
    label.m_crBackground = kFundingBand;
}

// Null when no game screen is open; CTechnologyDialog then works as a plain browser without
// funding or queue.
CWorldDescPlayer* GameScreenWorld() { return g_pInGameScreen ? g_pInGameScreen->GetPlayerWorld() : nullptr; }

// The funding controls both dialogs share: the box, its up-down control bound to it.
void CreateFundingBox(CEdit& box, CSpinButtonCtrl& spin, const CRect& boxRect, const CRect& spinRect, CWnd* parent,
                      UINT boxId, UINT spinId, int level) {
    // The box must exist before SetBuddy, and the buddy must be set before SetPos32, because
    // UDS_SETBUDDYINT makes the up-down control write its position into the box. That is how the
    // starting level gets there.
    box.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_NUMBER, boxRect, parent, boxId);
    // UDS_NOTHOUSANDS matters to ReadFundingLevel: wcstol stops at the first character that is not
    // a digit, so a grouped "1,500" would be read as 1.
    spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, spinRect, parent, spinId);
    spin.SetBuddy(&box);
    spin.SetRange32(kMinResearchLevel, kMaxResearchLevel);
    spin.SetPos32(std::clamp(level, kMinResearchLevel, kMaxResearchLevel));
}

// The unit type that upgrades to this one, if any.
const CUnitTemplate* UpgradedFrom(const CUnitset& unitset, const CUnitTemplate& type) {
    // A linear search in which the first match wins if several types upgrade to this one. A type
    // linked to itself is skipped, so it is not reported as its own predecessor.
    for (const auto& other : unitset.GetUnitTemplates())
        if (other.get() != &type && other->GetLinkedTemplateName() == type.GetInternalName()) return other.get();
    return nullptr;
}

}  // namespace

// Empty or non-numeric text reads as 0 and is then clamped like any other number. The clamp is
// done on the long, before the cast, so a huge entry ends at kMaxResearchLevel instead of wrapping
// when narrowed to int.
int ReadFundingLevel(const CString& boxText) {
    // Typed, pasted or set from outside: anything off the curve is pulled back onto it.
    const long value = std::wcstol(boxText.GetString(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, kMinResearchLevel, kMaxResearchLevel));
}

// Builds one lineage for each technology the player could work towards: its missing prerequisites,
// then the technology itself. A lineage therefore has one to three entries, and the last is the
// one on offer. The pointers refer to records held by the unitset, which must outlive the result.
std::vector<CUnResearchedTechnologyLineage> CollectResearchLineages(const CUnitset& unitset,
                                                                    const CWorldDescPlayer& world) {
    std::vector<CUnResearchedTechnologyLineage> lineages;
    const int player = world.GetOwnPlayer();
    for (const auto& technology : unitset.GetTechnologies()) {
        const CTechnologyDesc& t = *technology;
        // Left out are basic research that enables nothing, technologies already known, those this
        // player may not have, and those without a node in the technology tree.
        if ((t.m_bBasicResearch && !t.EnablesAnything()) || world.HasTechnology(t.GetName()) ||
            !t.IsAllowedForPlayer(player) || !unitset.FindTechTreeNode(t.GetName()))
            continue;
        std::vector<CString> names;
        t.GetAllPrerequisites(names);
        std::vector<const CTechnologyDesc*> missing;
        bool offered = true;
        for (const CString& name : names) {
            if (world.HasTechnology(name)) continue;
            const CTechnologyDesc* p = unitset.FindTechnology(name);
            // One missing prerequisite that is unknown to the rules or is not basic research
            // rejects the whole technology, and so does a third missing one. The size test runs
            // before the push, so two are accepted.
            if (!p || !p->m_bBasicResearch || missing.size() == 2) {
                offered = false;
                break;
            }
            missing.push_back(p);
        }
        if (!offered) continue;
        CUnResearchedTechnologyLineage lineage;
        // Nearest first as collected: the farthest goes first in the lineage.
        lineage.m_Entries.assign(missing.rbegin(), missing.rend());
        // With missing prerequisites collected as A, B, the reversed copy gives B, A, and adding
        // the technology t gives B, A, t.
        lineage.m_Entries.push_back(&t);
        lineages.push_back(std::move(lineage));
    }
    return lineages;
}

// ---------------------------------------------------------------------------
// CTechnologyDescriptionDialog

CTechnologyDescriptionDialog::CTechnologyDescriptionDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// Releases the description window while its parent m_wndContainer still exists, whatever order the
// members are declared in.
CTechnologyDescriptionDialog::~CTechnologyDescriptionDialog() { m_pDescription.reset(); }

// m_pUnitset and m_pTechnology have to be set before DoModal, since they are read here to fill the
// description window.
BOOL CTechnologyDescriptionDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetCaption(GetLanguageText(1351, L"Technology Description"));
    ShowCloseButton(true);
    SetWindowPos(nullptr, 0, 0, 400, 500, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    m_wndContainer.Create(CRect(25, 45, 350, 400), this);
    m_pDescription = std::make_unique<CTechnologyDescriptionWindow>();
    m_pDescription->Create(CRect(2, 2, 349, 399), &m_wndContainer);
    m_pDescription->m_pUnitset = const_cast<CUnitset*>(m_pUnitset);
    m_pDescription->SetTechnology(m_pTechnology);
    AddCloseButton();
    return TRUE;
}

// ---------------------------------------------------------------------------
// CTechnologyDialog

CTechnologyDialog::CTechnologyDialog(const CUnitset* unitset, CWnd* parent)
    : CCustomDialog(134, parent), m_pUnitset(unitset) {}

CTechnologyDialog::~CTechnologyDialog() = default;

// The order matters: the world is chosen first, then the funding controls are made and read, and
// the tree comes last because it takes the points per turn worked out from the funding box.
BOOL CTechnologyDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetCaption(GetLanguageText(265, L"Technology"));
    ShowCloseButton(true);
    ShowMaximizeButton(true);
    m_bResizable = true;
    // Never taller than the program's window, whose foot holds the buttons.
    const CSize screen = qel::gui::GetScreenSize();
    SetWindowPos(nullptr, 0, 0, 775, screen.cy > 0 ? std::min(550, static_cast<int>(screen.cy)) : 550,
                 SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndContainer.Create(CRect(25, 45, W - 50, H - 100), this);
    // A caller that sets m_bWorldGiven keeps its own m_pWorld, even a null one; otherwise the game
    // screen's world is used.
    if (!m_bWorldGiven) m_pWorld = GameScreenWorld();
    if (m_pWorld) {
        // The labels are created before the funding box. OnFundingChanged checks just the box's
        // window before it writes to m_lblPoints, so the label must already be there once the box
        // exists.
        MakeBandLabel(m_lblResearching, GetLanguageText(1365, L"Researching: (Nothing)"), CRect(20, H - 38, 220, H - 22), this);
        MakeBandLabel(m_lblFunding, GetLanguageText(1366, L"Research Funding:"), CRect(220, H - 38, 320, H - 22), this);
        MakeBandLabel(m_lblPoints, GetLanguageText(1367, L"Research Points:"), CRect(400, H - 40, 550, H - 20), this);
        CreateFundingBox(m_editFunding, m_spinFunding, CRect(325, H - 39, 355, H - 22), CRect(355, H - 39, 380, H - 22),
                         this, kFundingBox, kSpin, m_pWorld->m_iResearchLevel);
    }
    // Sets m_fResearchPointsPerTurn before it is handed to the tree below. The tree has no window
    // yet, which is why OnFundingChanged tests for one.
    OnFundingChanged();
    if (m_pWorld) {
        MakeSkinButton(m_btnDetails, GetLanguageText(1307, L"Details"), CRect(W - 215, H - 45, W - 125, H - 17), this, kDetails);
        UpdateDetailsButton();
    }
    m_Tree.Create(CRect(2, 2, W - 51, H - 101), &m_wndContainer);
    // These fields are filled in before Rebuild so that the tree is built with the right rules,
    // player and research speed.
    m_Tree.m_pParent = this;
    m_Tree.m_pUnitset = m_pUnitset;
    m_Tree.m_pWorld = m_pWorld;
    m_Tree.m_bShowResearchStatus = m_pWorld != nullptr;
    m_Tree.m_fResearchPointsPerTurn = m_fResearchPointsPerTurn;
    m_Tree.Rebuild();
    if (m_pWorld) {
        // Names the rules do not know leave no mark.
        const std::vector<CString> queue = m_pWorld->GetResearchQueue();
        for (const CString& name : queue)
            if (const CTechnologyDesc* t = m_pUnitset ? m_pUnitset->FindTechnology(name) : nullptr)
                m_Tree.QueueTechnology(t);
        m_Tree.SetResearchPointsPerTurn(m_fResearchPointsPerTurn);
    }
    m_Tree.ShowWindow(SW_SHOW);
    OnResearchQueueChanged();
    AddCloseButton();
    return TRUE;
}

BOOL CTechnologyDialog::PreTranslateMessage(MSG* msg) {
    // The up-down control gets the first look at keys meant for its box; what it does not take
    // goes on to the dialog's own handling.
    if (m_spinFunding.TranslateBuddyKey(msg)) return TRUE;
    return CCustomDialog::PreTranslateMessage(msg);
}

// Applies the text of the funding box: level, points per turn, label, tree and world, then the
// resource bar once the new level is stored. An out-of-range number is clamped for use, but the
// box keeps showing what was typed.
void CTechnologyDialog::OnFundingChanged() {
    if (!m_pWorld || !m_editFunding.m_hWnd) return;
    const int level = ReadFundingLevel(m_editFunding.WindowText());
    m_fResearchPointsPerTurn = ComputeResearchPoints(level);
    // The language table's text serves as the format string, so a translation has to keep the one
    // floating-point conversion.
    m_lblPoints.SetWindowText(FormatString(GetLanguageText(1368, L"Research Points: %1.2f").GetString(), m_fResearchPointsPerTurn));
    if (m_Tree.m_hWnd) m_Tree.SetResearchPointsPerTurn(m_fResearchPointsPerTurn);
    m_pWorld->SetResearchLevel(level);
    GetInGameHooks().RefreshResourceBar();
}

void CTechnologyDialog::OnResearchQueueChanged() {
    if (!m_pWorld || !m_lblResearching.m_hWnd) return;
    const CString current = m_pWorld->GetCurrentResearch();
    m_lblResearching.SetWindowText(current.IsEmpty() ? GetLanguageText(1364, L"Researching: ( Nothing )")
                                                     : GetLanguageText(1363, L"Researching: ") + current);
}

void CTechnologyDialog::OnSelectionCleared() { UpdateDetailsButton(); }

// Details is enabled only while the selected tree button carries a technology. Without a world the
// button is not created and the call does nothing.
void CTechnologyDialog::UpdateDetailsButton() {
    if (!m_pWorld || !m_btnDetails.m_hWnd) return;
    const bool selected = m_Tree.m_pSelectedButton && m_Tree.m_pSelectedButton->m_pTechnology;
    m_btnDetails.EnableWindow(selected ? TRUE : FALSE);
    m_btnDetails.Invalidate();
}

void CTechnologyDialog::ShowDescription(const CTechnologyDesc* technology) {
    if (!technology) return;
    CTechnologyDescriptionDialog dialog(this);
    dialog.m_pUnitset = m_pUnitset;
    dialog.m_pTechnology = technology;
    dialog.DoModal();
}

void CTechnologyDialog::OnDetails() {
    if (m_Tree.m_pSelectedButton) ShowDescription(m_Tree.m_pSelectedButton->m_pTechnology);
}

// Without a world a click selects the button and opens its description. With one, it replaces the
// queue by what QueueTechnology adds for the clicked technology, provided its prerequisites are
// known and it is not yet researched.
void CTechnologyDialog::OnTreeButton(UINT id) {
    CTechButton* button = m_Tree.FindButton(id);
    if (!button) return;
    if (!m_pWorld) {
        m_Tree.SetSelectedButton(button);
        ShowDescription(button->m_pTechnology);
        return;
    }
    // The old queue is cleared from the tree before the new selection is made, so marks from the
    // previous choice do not mix with the new ones.
    m_Tree.ClearResearchQueue();
    m_Tree.SetSelectedButton(button);
    const CTechnologyDesc* t = button->m_pTechnology;
    const int player = m_pWorld->GetOwnPlayer();
    if (t && t->ArePrerequisitesKnown(player) && !m_pWorld->HasTechnology(t->GetName())) m_Tree.QueueTechnology(t);
    else m_pWorld->ClearResearchQueue();
    UpdateDetailsButton();
    GetInGameHooks().RefreshResourceBar();
}

// Routes commands by id: the fixed controls first, then the two id ranges of the tree buttons, and
// the base class for the rest.
BOOL CTechnologyDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kFundingBox) {
        if (HIWORD(wParam) == EN_CHANGE) OnFundingChanged();
        return TRUE;
    }
    if (id == kDetails) {
        OnDetails();
        return TRUE;
    }
    // Each tree button has a second command id 5000 above its own: kFirstButtonId + 5007 belongs
    // to button kFirstButtonId + 7. With a world it shows the description and leaves the queue
    // alone; without one it acts like a plain click. If no button matches, the id falls through to
    // the next test.
    if (id >= CTechnologyTreeWindow::kFirstButtonId + 5000 && id < CTechnologyTreeWindow::kFirstButtonId + 10000) {
        if (CTechButton* button = m_Tree.FindButton(id - 5000)) {
            if (m_pWorld) ShowDescription(button->m_pTechnology);
            else OnTreeButton(id - 5000);
            return TRUE;
        }
    }
    if (id >= CTechnologyTreeWindow::kFirstButtonId && m_Tree.FindButton(id)) {
        OnTreeButton(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

void CTechnologyDialog::OnSize(UINT type, int cx, int cy) {
    CCustomDialog::OnSize(type, cx, cy);
    // OnInitDialog resizes the dialog before it creates the container, so a size message can
    // arrive when there is nothing to lay out yet.
    if (!m_wndContainer.m_hWnd) return;
    m_wndContainer.SetWindowPos(nullptr, 0, 0, cx - 50, cy - 100, SWP_NOMOVE | SWP_NOZORDER);
    if (m_Tree.m_hWnd) {
        // The tree starts 2 pixels inside the container and ends 1 short of its edge, hence 3 less
        // than the container. At cx = 775 the container is 725 wide and the tree 722.
        m_Tree.SetWindowPos(nullptr, 0, 0, cx - 53, cy - 103, SWP_NOMOVE | SWP_NOZORDER);
        // The content is kept at least as large as the visible pane, while a tree that reaches
        // further keeps its own extent for scrolling.
        m_Tree.SetContentSize(std::max(m_Tree.m_nMaxX, cx - 52), std::max(m_Tree.m_nMaxY, cy - 102));
    }
    if (!m_pWorld || !m_editFunding.m_hWnd) return;
    // The controls along the foot follow the bottom edge and keep their sizes; Details also
    // follows the right edge.
    m_lblResearching.SetWindowPos(nullptr, 20, cy - 42, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_lblFunding.SetWindowPos(nullptr, 220, cy - 42, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_editFunding.SetWindowPos(nullptr, 325, cy - 39, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_spinFunding.SetWindowPos(nullptr, 355, cy - 39, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_lblPoints.SetWindowPos(nullptr, 400, cy - 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (m_btnDetails.m_hWnd) m_btnDetails.SetWindowPos(nullptr, cx - 215, cy - 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// ---------------------------------------------------------------------------
// CTechnologyDialog2

void STechnologyRowDeleter::operator()(CTechnologyRowButton* row) const {
    // A row with a window is handed over to its own destruction and must not be touched
    // afterwards. This happens when a click in the research list leads through OnListEntry to
    // BuildResearchList, which clears the very row that was clicked. A row without a window has
    // nothing that would free it later, so it is deleted here.
    if (row->GetSafeHwnd()) {
        // Its own click may be running: the layer finishes it after the message.
        row->m_bFreeWhenDestroyed = true;
        row->DestroyWindow();
    } else {
        delete row;
    }
}

CTechnologyDialog2::CTechnologyDialog2(CWnd* parent) : CCustomDialog(134, parent) {}

// Clears rows and connectors before the member destructors run, while the panes that are their
// parent windows still exist.
CTechnologyDialog2::~CTechnologyDialog2() {
    m_OptionButtons.clear();
    m_ListButtons.clear();
    m_Connectors.clear();
}

BOOL CTechnologyDialog2::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    // A unitset or world set by the caller is kept; the shared state just fills the gaps. Either
    // may still be null, and the dialog then shows empty lists.
    if (!m_pUnitset && g_pCommonState) m_pUnitset = g_pCommonState->GetUnitset();
    if (!m_pWorld && g_pCommonState) m_pWorld = g_pCommonState->GetLocalPlayerWorld();
    SetCaption(GetLanguageText(265, L"Technology"));
    ShowCloseButton(true);
    ShowMaximizeButton(true);
    m_bResizable = true;
    CRect main;
    if (g_pMainDlg && g_pMainDlg->m_hWnd) g_pMainDlg->GetWindowRect(&main);
    // As tall as the main window, at least 600, but never past the program's
    // window: a smaller one would cut off the buttons along the foot.
    const int screenHeight = qel::gui::GetScreenSize().cy;
    // A main window 900 high on a 1080 screen gives 900; one 480 high on a 540 screen is raised to
    // 600 and then cut to 540. A screen height of 0 drops the upper limit.
    const int height = screenHeight > 0 ? std::min(std::max(600, main.Height()), screenHeight) : std::max(600, main.Height());
    m_nMinWidth = 740;
    // The smallest height follows a short screen down, so the minimum does not exceed the height
    // the dialog opens with.
    m_nMinHeight = std::min(600, height);
    SetWindowPos(nullptr, main.left + 1, main.top, 740, height, SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    const int H = client.Height();

    m_wndLeft.Create(CRect(25, 45, 335, H - 215), this);
    for (auto [button, textId, english, id, left, right, offset] :
         {std::tuple{&m_btnOptionsTab, 1370, L"Research Options", kOptionsTab, 10, 145, 45},
          std::tuple{&m_btnKnownTab, 1371, L"Known Technologies", kKnownTab, 155, 310, 55}}) {
        button->Create(GetLanguageText(textId, english), WS_CHILD | WS_VISIBLE, CRect(left, 8, right, 43), &m_wndLeft, id);
        button->m_crBackground = kTechnologyDialogsWhite;
        button->m_nCaptionX = offset;
    }
    m_Outline.Create(5, 330, 43, &m_wndLeft);
    m_Outline.SetTabPosition(5, 150);
    m_wndOptions.Create(CRect(2, 47, 332, H - 263), &m_wndLeft);
    m_wndListFrame.Create(CRect(25, H - 165, 335, 110), this);
    m_lblListHeader.CreateStatic(GetLanguageText(1369, L"Research List"), WS_CHILD | WS_VISIBLE, CRect(2, 2, 334, 20),
                                 &m_wndListFrame);
    m_lblListHeader.m_crBackground = RGB(240, 240, 240);
    m_wndList.Create(CRect(2, 20, 332, 88), &m_wndListFrame);
    m_wndRight.Create(CRect(367, 45, 346, H - 100), this);
    const CRect page(2, 2, 344, H - 102);
    m_pUnitPage = MakeUnitTemplatePage();
    // The unit page may be missing. ShowDescription tests both the page and its window and falls
    // back to another page.
    if (m_pUnitPage) {
        m_pUnitPageWnd = m_pUnitPage->CreatePage(page, &m_wndRight);
        if (m_pUnitPageWnd) m_pUnitPageWnd->ShowWindow(SW_HIDE);
    }
    m_pBuildingPage = std::make_unique<CBuildingDescriptionWindow>();
    m_pBuildingPage->Create(page, &m_wndRight);
    m_pBuildingPage->m_pUnitset = const_cast<CUnitset*>(m_pUnitset);
    m_pBuildingPage->ShowWindow(SW_HIDE);
    m_pTechnologyPage = std::make_unique<CTechnologyDescriptionWindow>();
    m_pTechnologyPage->Create(page, &m_wndRight);
    m_pTechnologyPage->m_pUnitset = const_cast<CUnitset*>(m_pUnitset);
    m_pTechnologyPage->ShowWindow(SW_HIDE);

    if (m_pWorld) {
        MakeBandLabel(m_lblFunding, GetLanguageText(1366, L"Research Funding:"), CRect(20, H - 38, 118, H - 22), this);
        MakeBandLabel(m_lblPoints, GetLanguageText(1367, L"Research Points:"), CRect(190, H - 40, 340, H - 20), this);
        CreateFundingBox(m_editFunding, m_spinFunding, CRect(120, H - 39, 150, H - 22), CRect(150, H - 39, 175, H - 22),
                         this, kFundingBox, kSpin, m_pWorld->m_iResearchLevel);
        MakeSkinButton(m_btnViewTree, GetLanguageText(1372, L"View Technology Tree"), CRect(367, H - 45, 517, H - 16), this,
                       kViewTechnologyTree);
    }
    // Comes before the lists are built, because UpdateButtonText divides by the points per turn
    // set here.
    OnFundingChanged();
    BuildResearchOptions();
    BuildResearchList();
    AddCloseButton();
    // Started last: a tick can call ShowDescription, which uses the building and technology pages
    // without testing them.
    SetTimer(kPreviewTimer, kPreviewMs);
    return TRUE;
}

BOOL CTechnologyDialog2::PreTranslateMessage(MSG* msg) {
    if (m_spinFunding.TranslateBuddyKey(msg)) return TRUE;
    return CCustomDialog::PreTranslateMessage(msg);
}

// Composes the caption: name and cost without a world, cost and a completion note for a known
// technology, otherwise progress and the turns left at the current funding. It has to run again
// whenever the funding or the research state changes.
void CTechnologyDialog2::UpdateButtonText(CTechnologyRowButton& button) {
    const CTechnologyDesc* t = button.m_pTechnology;
    if (!t) return;
    CString text = t->m_bBasicResearch ? GetLanguageText(1345, L"Basic Research\n") : CString();
    text += t->GetDisplayName();
    if (!m_pWorld) {
        text += FormatString(GetLanguageText(1373, L"\n(%d Research)").GetString(), t->m_iCost);
    } else if (m_pWorld->HasTechnology(t->GetName())) {
        text += FormatString(GetLanguageText(1374, L"\n(%d Research / Complete)").GetString(), t->m_iCost);
    } else {
        const double factor = m_pWorld->HasResearchBonus(t->GetName()) ? 2.0 : 1.0;
        const double remaining = m_pWorld->GetResearchPointsRemaining(t->GetName());
        // No income counts as 1 point per turn, which avoids a division by zero. With 60 points
        // remaining, 10 per turn and the bonus factor 2, the result is 60 / 10 / 2 = 3.0 turns.
        const double points = m_fResearchPointsPerTurn > 0.0f ? m_fResearchPointsPerTurn : 1.0;
        const double turns = remaining / points / factor;
        const CString both = GetLanguageText(1376, L"\n(%1.0f%%) (%2.1f turns)");
        // With a research record the share comes from its own cost and invested points: 30 of 120
        // shows 25%. The record's cost is used here, not the one in the rules.
        if (const CTechnologyResearchLevel* record = m_pWorld->FindResearchLevel(t->GetName())) {
            const double needed = record->m_fCost > 0.0f ? record->m_fCost : 1.0;
            text += FormatString(both.GetString(), record->m_fInvestedPoints / needed * 100.0, turns);
        } else {
            // Without a record the progress is derived from what remains: cost 100 with 40
            // remaining gives 0.6 and shows 60%. Exactly 0 or 1, or anything beyond, shows the
            // turns alone.
            const double cost = t->m_iCost > 0 ? t->m_iCost : 1;
            const double done = (cost - remaining) / cost;
            if (done > 0.0 && done < 1.0) text += FormatString(both.GetString(), done * 100.0, turns);
            else text += FormatString(GetLanguageText(1375, L"\n(%2.1f turns)").GetString(), turns);
        }
    }
    button.SetWindowText(text);
}

void CTechnologyDialog2::UpdateButtonColour(CTechnologyRowButton& button) {
    const bool queued = m_pWorld && button.m_pTechnology && m_pWorld->IsInResearchQueue(button.m_pTechnology->GetName());
    button.m_crBackground = queued ? kQueuedRow : kTechnologyDialogsWhite;
    button.Invalidate();
}

// Refreshes rows in place, without rebuilding or moving them. List rows get just new text, since
// they were coloured as queued when BuildResearchList created them.
void CTechnologyDialog2::RetextOptions() {
    for (auto& row : m_OptionButtons) {
        UpdateButtonText(*row);
        UpdateButtonColour(*row);
    }
    for (auto& row : m_ListButtons) UpdateButtonText(*row);
}

// Adds one row to a pane and stores it in rows, which owns it; the returned pointer is valid until
// that list is cleared. y is a position in the scrolled content, and the pane's scroll offset
// turns it into a window position.
CTechnologyRowButton* CTechnologyDialog2::AddRow(CGeneralSubWindow& pane, std::vector<TechnologyRowPtr>& rows,
                                                 const CTechnologyDesc* technology, UINT id, int y, int indent) {
    TechnologyRowPtr row(new CTechnologyRowButton);
    row->m_pTechnology = technology;
    const int top = y - pane.m_nScrollY;
    row->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, top, 332, top + kRowHeight), &pane, id);
    row->m_crBackground = kTechnologyDialogsWhite;
    row->m_crHoverBackground = RGB(210, 210, 210);
    row->m_bUseHoverBackground = TRUE;
    row->m_nCaptionX = 66 + indent;
    if (m_pUnitset && technology) {
        // The technology's picture: its first building, else its first unit.
        const CBuildingDescription* building =
            technology->m_EnableBuildings.empty() ? nullptr : m_pUnitset->FindBuilding(technology->m_EnableBuildings[0]);
        const CUnitTemplate* unit =
            technology->m_EnableUnits.empty() ? nullptr : m_pUnitset->FindUnitTemplate(technology->m_EnableUnits[0]);
        // A unit with a bitmap is tried first, and the building's picture is used when there is
        // none. The building picture is centred on (38 + indent, 21): 40 by 30 pixels at indent 40
        // starts at (58, 6).
        if (unit && unit->GetBitmap()) {
            AddUnitPictureToButton(*unit->GetBitmap(), *row, 38 + indent, 21);
        } else if (CMaskedBitmap* picture = building ? RulesRecordPicture(building->m_strImagePath) : nullptr) {
            row->AddImage(picture, 38 + indent - picture->GetWidth() / 2, 21 - picture->GetHeight() / 2, kMagenta,
                          FALSE);
        }
    }
    UpdateButtonText(*row);
    UpdateButtonColour(*row);
    rows.push_back(std::move(row));
    return rows.back().get();
}

void CTechnologyDialog2::AddConnectorPiece(const wchar_t* picture, int x, int y, int height) {
    (void)picture;
    auto piece = std::make_unique<CBCStatic2>();
    const int top = y - m_wndOptions.m_nScrollY;
    piece->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(x, top, x + (height ? 1 : 16), top + (height ? height : 1)),
                        &m_wndOptions);
    piece->m_crBackground = kConnectorInk;
    m_Connectors.push_back(std::move(piece));
}

// Rebuilds the options pane as an indented tree in three steps: collect the lineages, arrange them
// into table rows with each parent above its children, then create buttons and connectors. The
// pane stays hidden meanwhile and must be shown again on every way out.
void CTechnologyDialog2::BuildResearchOptions() {
    m_wndOptions.ShowWindow(SW_HIDE);
    m_OptionButtons.clear();
    m_Connectors.clear();
    m_nNextOptionId = kFirstOption;
    if (!m_pUnitset || !m_pWorld) {
        m_wndOptions.ShowWindow(SW_SHOW);
        return;
    }
    std::vector<CUnResearchedTechnologyLineage> lineages = CollectResearchLineages(*m_pUnitset, *m_pWorld);
    // The table: each lineage laid diagonally from the depth where it leaves
    // the one it hangs under; a lineage equal to a start of a placed one is
    // that start and is not laid again.
    std::vector<std::array<const CTechnologyDesc*, kMaxDepth>> table;
    // Compares the first entries as a set, because two technologies may list the same
    // prerequisites in a different order: A, B, t starts with B, A. The size test comes first so
    // that begin() + start.size() stays inside the lineage.
    auto sameStart = [](const CUnResearchedTechnologyLineage& l, const std::vector<const CTechnologyDesc*>& start) {
        return l.m_Entries.size() >= start.size() &&
               std::is_permutation(start.begin(), start.end(), l.m_Entries.begin(), l.m_Entries.begin() + start.size());
    };
    // Adds one table row per entry from depth "from" on, each with a single filled column.
    // Lineages equal to the part laid so far are marked as placed, so laying A, B also settles a
    // separate lineage A.
    auto place = [&](CUnResearchedTechnologyLineage& l, size_t from) {
        l.m_bPlaced = true;
        for (size_t j = from; j < l.m_Entries.size() && j < kMaxDepth && table.size() < kTableRows; ++j) {
            std::array<const CTechnologyDesc*, kMaxDepth> row{};
            row[j] = l.m_Entries[j];
            table.push_back(row);
            const std::vector<const CTechnologyDesc*> start(l.m_Entries.begin(), l.m_Entries.begin() + j + 1);
            for (auto& other : lineages)
                if (!other.m_bPlaced && other.m_Entries.size() == start.size() && sameStart(other, start))
                    other.m_bPlaced = true;
        }
    };
    std::function<void(const std::vector<const CTechnologyDesc*>&)> hang;
    // Lays everything that continues the given start, shorter continuations first, and goes on
    // below each one found. With A laid and lineages A+B, A+C and A+B+D waiting, the rows come out
    // as A, B, D, C.
    hang = [&](const std::vector<const CTechnologyDesc*>& start) {
        for (size_t length = start.size() + 1; length <= kMaxDepth; ++length)
            for (auto& other : lineages) {
                if (other.m_bPlaced || other.m_Entries.size() != length || !sameStart(other, start)) continue;
                std::copy(start.begin(), start.end(), other.m_Entries.begin());  // reordered to match
                place(other, start.size());
                hang(other.m_Entries);
            }
    };
    for (auto& lineage : lineages) {
        if (lineage.m_bPlaced) continue;
        place(lineage, 0);
        // Goes from the full lineage back to its first entry, so children of the deepest row are
        // laid before further children of its ancestors. The loop ends when the unsigned length
        // reaches 0.
        for (size_t length = lineage.m_Entries.size(); length >= 1; --length)
            hang(std::vector<const CTechnologyDesc*>(lineage.m_Entries.begin(), lineage.m_Entries.begin() + length));
    }
    // Emission, with lines from each entry to the one it hangs under.
    int y = 0;
    // The y of the latest row at each depth. Since parents are laid before their children,
    // lastY[depth - 1] is the row to connect to.
    std::array<int, kMaxDepth> lastY{};
    for (const auto& row : table)
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            if (!row[depth]) continue;
            AddRow(m_wndOptions, m_OptionButtons, row[depth], m_nNextOptionId++, y, 40 * depth);
            if (depth > 0) {
                // The vertical line runs from the parent's y + 22 down to this row's y + 22, where
                // the short horizontal one starts. Depth 1 puts both at x = 32, depth 2 at x = 72.
                const int x = 32 + 40 * (depth - 1);
                AddConnectorPiece(nullptr, x, lastY[depth - 1] + 22, y - lastY[depth - 1]);
                AddConnectorPiece(nullptr, x, y + 22, 0);
            }
            lastY[depth] = y;
            y += kRowHeight;
        }
    m_wndOptions.SetContentSize(200, y);
    m_wndOptions.ShowWindow(SW_SHOW);
}

// Fills the same pane and the same id range as the options, in the order of the rules and without
// indent. OnCommand relies on m_bOptionsShown to tell the two contents apart.
void CTechnologyDialog2::BuildKnownTechnologies() {
    m_wndOptions.ShowWindow(SW_HIDE);
    m_OptionButtons.clear();
    m_Connectors.clear();
    m_nNextOptionId = kFirstOption;
    int y = 0;
    if (m_pUnitset && m_pWorld)
        for (const auto& t : m_pUnitset->GetTechnologies()) {
            if (!m_pWorld->HasTechnology(t->GetName())) continue;
            AddRow(m_wndOptions, m_OptionButtons, t.get(), m_nNextOptionId++, y, 0);
            y += kRowHeight;
        }
    m_wndOptions.SetContentSize(200, y);
    m_wndOptions.ShowWindow(SW_SHOW);
}

// Rebuilds the queue pane from the world's queue and keeps its scroll position. Names the rules do
// not know are skipped without using up an id, so id minus kFirstListEntry remains the index into
// m_ListButtons.
void CTechnologyDialog2::BuildResearchList() {
    const int scroll = m_wndList.m_nScrollY;
    m_ListButtons.clear();
    int y = 0;
    UINT id = kFirstListEntry;
    if (m_pWorld && m_pUnitset)
        for (const CString& name : m_pWorld->GetResearchQueue()) {
            const CTechnologyDesc* t = m_pUnitset->FindTechnology(name);
            if (!t) continue;
            // Adding scroll cancels the subtraction in AddRow: with scroll 40 the first row gets 0
            // + 40 - 40 = 0. The ScrollBy below then makes up the difference between the old
            // position and the one the pane holds after SetContentSize.
            AddRow(m_wndList, m_ListButtons, t, id++, y + scroll, 0);
            y += kRowHeight;
        }
    m_wndList.SetContentSize(10, y);
    m_wndList.ScrollBy(0, scroll - m_wndList.m_nScrollY);
}

void CTechnologyDialog2::RefreshReports() {
    if (g_pReportsWindow) g_pReportsWindow->Refresh();
    GetInGameHooks().RefreshResourceBar();
}

// Without a world or a funding box just the captions are refreshed. Otherwise the points are
// computed first, because RetextOptions shows turns based on them, and the reports follow once the
// level is stored.
void CTechnologyDialog2::OnFundingChanged() {
    if (!m_pWorld || !m_editFunding.m_hWnd) {
        RetextOptions();
        return;
    }
    const int level = ReadFundingLevel(m_editFunding.WindowText());
    m_fResearchPointsPerTurn = ComputeResearchPoints(level);
    m_lblPoints.SetWindowText(FormatString(GetLanguageText(1368, L"Research Points: %1.2f").GetString(), m_fResearchPointsPerTurn));
    m_pWorld->SetResearchLevel(level);
    RetextOptions();
    RefreshReports();
}

// Queues a technology together with its prerequisites. One that is known, queued or not allowed
// adds nothing, but the lists and reports are refreshed in any case.
void CTechnologyDialog2::OnOption(const CTechnologyDesc* t) {
    if (t && m_pWorld && t->IsAllowedForPlayer(m_pWorld->GetOwnPlayer()) && !m_pWorld->HasTechnology(t->GetName()) &&
        !m_pWorld->IsInResearchQueue(t->GetName())) {
        // Lowest total cost first, an equal one after those already listed.
        std::vector<const CTechnologyDesc*> sorted;
        auto add = [&](const CTechnologyDesc* entry) {
            auto at = std::find_if(sorted.begin(), sorted.end(), [&](const CTechnologyDesc* held) {
                return held->GetTotalCostWithPrerequisites() > entry->GetTotalCostWithPrerequisites();
            });
            sorted.insert(at, entry);
        };
        // If t totals 100 and its prerequisites 30 and 60, the list grows from 100 to 30, 100 and
        // then 30, 60, 100, so the prerequisites are queued ahead of t.
        add(t);
        std::vector<CTechnologyDesc*> prerequisites;
        t->GetPrerequisitesSortedByCost(prerequisites);
        for (const CTechnologyDesc* p : prerequisites) add(p);
        // The test at the top covered t alone; a prerequisite may already be known or queued, so
        // each entry is tested again before it is added.
        for (const CTechnologyDesc* entry : sorted)
            if (!m_pWorld->HasTechnology(entry->GetName()) && !m_pWorld->IsInResearchQueue(entry->GetName()))
                m_pWorld->AddToResearchQueue(entry->GetName());
    }
    RetextOptions();
    BuildResearchList();
    RefreshReports();
}

// Takes the technology rather than the row, because BuildResearchList destroys the clicked row
// while this runs. Pruning comes after the removal so that it works on the queue without t.
void CTechnologyDialog2::OnListEntry(const CTechnologyDesc* t) {
    if (t && m_pWorld) {
        m_pWorld->RemoveFromResearchQueue(t->GetName());
        m_pWorld->PruneResearchQueue();
    }
    BuildResearchList();
    RetextOptions();
    RefreshReports();
}

// Hides all pages first, so at most one is visible afterwards; a null technology leaves the right
// side blank.
void CTechnologyDialog2::ShowDescription(const CTechnologyDesc* t) {
    if (m_pUnitPageWnd) m_pUnitPageWnd->ShowWindow(SW_HIDE);
    m_pBuildingPage->ShowWindow(SW_HIDE);
    m_pTechnologyPage->ShowWindow(SW_HIDE);
    if (!t || !m_pUnitset) return;
    const CBuildOption* option = nullptr;
    if (!t->m_EnableBuildings.empty()) option = m_pUnitset->FindBuildOption(t->m_EnableBuildings[0]);
    // A unit's build option takes precedence over a building's, but the building stays in place
    // when the unit has no option.
    if (!t->m_EnableUnits.empty())
        if (const CBuildOption* unit = m_pUnitset->FindBuildOption(t->m_EnableUnits[0])) option = unit;
    if (option && option->GetUnitTemplate() && m_pUnitPage && m_pUnitPageWnd) {
        const CUnitTemplate* type = option->GetUnitTemplate();
        if (const CUnitTemplate* from = UpgradedFrom(*m_pUnitset, *type)) m_pUnitPage->SetUnitTemplatePair(type, from);
        else m_pUnitPage->SetUnitTemplate(type);
        m_pUnitPageWnd->ShowWindow(SW_SHOW);
    } else if (option && option->GetBuilding()) {
        m_pBuildingPage->SetBuilding(option->GetBuilding());
        m_pBuildingPage->ShowWindow(SW_SHOW);
    } else {
        m_pTechnologyPage->SetTechnology(t);
        m_pTechnologyPage->ShowWindow(SW_SHOW);
    }
}

// Polls the rows for the mouse and changes the page when a different technology is under it.
// Leaving the rows keeps the last preview, which avoids rebuilding the page on every tick.
void CTechnologyDialog2::OnTimer(uintptr_t id) {
    if (id != kPreviewTimer) {
        CCustomDialog::OnTimer(id);
        return;
    }
    for (auto* rows : {&m_OptionButtons, &m_ListButtons})
        for (auto& row : *rows)
            if (row->IsHovering() && row->m_pTechnology != m_pPreviewed) {
                m_pPreviewed = row->m_pTechnology;
                ShowDescription(m_pPreviewed);
                return;
            }
}

bool CTechnologyDialog2::OnDescriptionLink(const CString& address) {
    if (address.IsEmpty() || address == L"about:Blank") return false;
    // Pages show text from rules sets people exchange: only our own addresses go on.
    if (address.Left(5) != L"page:" && address.Left(4) != L"gen:") return false;
    // The message carries no text, so the address waits in this member until OnCommand handles
    // kOpenRulesBrowser. Posting lets the page finish its own link event before the browser opens;
    // a second link clicked before that replaces the first.
    m_strRulesBrowserAddress = address;
    PostMessage(WM_COMMAND, kOpenRulesBrowser, 0);
    return true;
}

BOOL CTechnologyDialog2::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        case kFundingBox:
            if (HIWORD(wParam) == EN_CHANGE) OnFundingChanged();
            return TRUE;
        case kViewTechnologyTree: {
            RunTechnologyTreeDialog(m_pUnitset, this);
            RetextOptions();
            BuildResearchList();
            // The tree dialog can change the stored funding level. The box must take the new value
            // before OnFundingChanged reads it, or the old text would be written back over the
            // level.
            if (m_pWorld && m_editFunding.m_hWnd)
                m_editFunding.SetWindowText(FormatString(L"%d", m_pWorld->m_iResearchLevel));
            OnFundingChanged();
            return TRUE;
        }
        case kOptionsTab:
            m_bOptionsShown = true;
            m_Outline.SetTabPosition(5, 150);
            BuildResearchOptions();
            return TRUE;
        case kKnownTab:
            m_bOptionsShown = false;
            m_Outline.SetTabPosition(150, 330);
            BuildKnownTechnologies();
            return TRUE;
        case kOpenRulesBrowser: ::OpenRulesBrowser(m_strRulesBrowserAddress); return TRUE;
        default: break;
    }
    if (id >= kFirstOption && id < kFirstOption + 10000) {
        // While the known technologies are shown, a row click is consumed without changing the
        // queue.
        if (!m_bOptionsShown) return TRUE;
        if (id >= kFirstListEntry) {
            // Rows get consecutive ids in list order, so the offset from the first id is the
            // index. An id beyond the list passes null, which leaves the queue unchanged.
            const size_t index = id - kFirstListEntry;
            OnListEntry(index < m_ListButtons.size() ? m_ListButtons[index]->m_pTechnology : nullptr);
        } else {
            const size_t index = id - kFirstOption;
            OnOption(index < m_OptionButtons.size() ? m_OptionButtons[index]->m_pTechnology : nullptr);
        }
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// Sets neither unitset nor world, so OnInitDialog takes both from the shared state. Returns when
// the dialog is closed.
void RunResearchScreen() {
    CTechnologyDialog2 dialog(g_pMainDlg);
    dialog.DoModal();
}

// The world is not passed on, so the tree dialog looks it up from the game screen; without one it
// opens as a browser.
void RunTechnologyTreeDialog(const CUnitset* unitset, CWnd* parent) {
    CTechnologyDialog dialog(unitset, parent ? parent : g_pMainDlg);
    dialog.DoModal();
}
