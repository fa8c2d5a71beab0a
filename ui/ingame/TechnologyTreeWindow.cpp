/*
 * Turns a rules set's technology tree into child windows. Rebuild goes through the roots, and
 * AddNode recursively places a button per node with connector pieces towards its children, giving
 * a subtree as many rows as it has leaves. Captions and colours are derived afresh from the
 * player's world, so a queue change is written to the world first and the affected buttons are
 * refreshed after it. The host has to set the rules set, the world and the status flag before
 * Rebuild, because buttons look up their technology while being created. Pointers to buttons last
 * only until the next Rebuild.
 */
#include "ui/ingame/TechnologyTreeWindow.h"

#include <algorithm>

#include "core/LanguageTable.h"
#include "rules/BuildingDescription.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/TechnologyResearchLevel.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/ObjectPictures.h"
#include "world/WorldDescPlayer.h"

namespace {

// Widest subset label in pixels; FitLabel shortens anything wider, which also bounds how far a
// label can stretch its button.
constexpr int kMaxLabelWidth = 180;

// Indexed by EConnector, so the order must match the enum. Entry 0 is empty because the enum
// starts at 1.
const wchar_t* const kConnectorFiles[6] = {nullptr,
                                           L"Data\\Images\\Tech0111.bmp",
                                           L"Data\\Images\\Tech0101.bmp",
                                           L"Data\\Images\\Tech1010.bmp",
                                           L"Data\\Images\\Tech1100.bmp",
                                           L"Data\\Images\\Tech1110.bmp"};


// The unit subsets that may research it: "( None )", their list when only
// some may, empty when all may.
CString SubsetLabel(const CUnitset* unitset, const CTechnologyDesc* technology) {
    if (!unitset || !technology) return CString();
    CString allowed;
    int count = 0;
    const auto& names = unitset->GetUnitsubsetNames();
    for (const CString& name : names)
        if (technology->m_AllowUnitsubset.IsAllowed(name)) {
            // The old count decides the comma: none before the first name, one before each later
            // name.
            if (count++) allowed += L", ";
            allowed += name;
        }
    // Tested before the comparison below, so a rules set without any subset names also gives this
    // text.
    if (count == 0) return GetLanguageText(366, L"( None )");
    return count < static_cast<int>(names.size()) ? allowed : CString();
}

// Cut by four characters at a time, with "...", while wider than 180 px.
CString FitLabel(CString label) {
    // The four characters cut include the dots of the previous pass, so dots don't pile up: 10
    // characters become 6 plus "...", then 5 plus "...". The loop only shrinks the label while the
    // language table's text for the dots is shorter than four characters.
    while (GetTextWidth(label, nullptr) > kMaxLabelWidth && label.GetLength() > 4)
        label = label.Left(label.GetLength() - 4) + GetLanguageText(1344, L"...");
    return label;
}

// True as soon as one enabled building is closed to at least one subset. Names the rules set
// doesn't know are skipped, and enabled units play no part.
bool EnablesRestrictedBuilding(const CUnitset* unitset, const CTechnologyDesc& technology) {
    if (!unitset) return false;
    for (const CString& name : technology.m_EnableBuildings)
        if (const CBuildingDescription* building = unitset->FindBuilding(name))
            for (const CString& subset : unitset->GetUnitsubsetNames())
                if (!building->m_AllowUnitsubset.IsAllowed(subset)) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// CTechButton

BOOL CTechButton::Create(CTechnologyTreeWindow* owner, CTechTreeNode* node, int x, int y, CWnd* parent, UINT id) {
    m_pTreeWindow = owner;
    m_pNode = node;
    const CUnitset* unitset = owner->m_pUnitset;
    // Stays null when the node's name matches no technology; the button then shows the node's own
    // name, without pictures or research state.
    m_pTechnology = unitset ? unitset->FindTechnology(node->m_strName) : nullptr;
    const CString caption = owner->GetButtonText(node);
    m_strSubsetLabel = FitLabel(SubsetLabel(unitset, m_pTechnology));
    const int records = m_pTechnology ? static_cast<int>(m_pTechnology->m_EnableUnits.size() +
                                                         m_pTechnology->m_EnableBuildings.size())
                                      : 0;
    // Leaves room for the pictures SetState puts left of the caption. With two records the caption
    // starts at 88, while the picture centres lie at 58 and 30.
    const int captionX = records == 0 ? 10 : 24 * records + 40;
    const CSize text = GetTextSize(caption, 800, nullptr);
    m_nTextWidth = std::max(static_cast<int>(text.cx), 70);
    m_nWidth = captionX + m_nTextWidth + 25;
    // The tab's left piece starts 16 px before its text, so 17 px extra keeps it inside a button
    // whose caption is shorter than the label.
    if (!m_strSubsetLabel.IsEmpty()) m_nWidth = std::max(m_nWidth, GetTextWidth(m_strSubsetLabel, nullptr) + 17);
    // 15 + 54 = 69 px, less than the 80 px row, so buttons in neighbouring rows don't touch.
    m_nHeight = kTop + 54;
    if (!CBCButton::Create(caption, WS_CHILD | WS_VISIBLE, CRect(x, y, x + m_nWidth, y + m_nHeight), parent, id))
        return FALSE;
    m_crBackground = RGB(255, 255, 255);
    m_nCaptionX = captionX;
    // Centres the caption on the artwork, whatever its number of lines: a text 32 px high starts
    // at 25 and has its middle at 41, next to the artwork's middle at 42.
    m_nCaptionY = kTop - text.cy / 2 + 26;
    // Has to come last, since the pictures are placed from the size, technology and label set
    // above. AddNode replaces the plain state through UpdateButtonState.
    SetState(kPlain);
    return TRUE;
}

// Rebuilds the button's whole picture list, so calling it with the unchanged state is the way to
// show a new highlight flag.
void CTechButton::SetState(int state) {
    m_nState = state;
    ClearImages();
    static const wchar_t* const kSuffix[4] = {L"", L"-R", L"-Y", L"-B"};
    // The suffix order follows the state constants: plain, queued, available, known. The clamp
    // keeps an out-of-range state from reading past the table.
    const CString suffix = kSuffix[std::clamp(state, 0, 3)];
    auto corner = [&](const wchar_t* name, int x, int y) {
        // The corner's picture in the state's colour, e.g. "UI-ButtonShaded-UL-R.bmp".
        const CString file = CString(L"UI-ButtonShaded-") + name + suffix + L".bmp";
        AddImage(InGamePicture(CString(L"Data\\Images\\") + file), x, y, kMagenta, FALSE);
    };
    corner(L"UL", 0, kTop);
    if (m_bHighlighted) {
        CMaskedBitmap* line = InGamePicture(L"Data\\Images\\UI-HorizontalLine-Solid-120.bmp");
        CMaskedBitmap* column = InGamePicture(L"Data\\Images\\UI-VerticalLine-Solid.bmp");
        AddImage(line, 4, kTop + 4, kMagenta, FALSE);
        AddImage(line, 4, m_nHeight - 6, kMagenta, FALSE);
        AddImage(column, 4, kTop + 4, kMagenta, FALSE);
        AddImage(column, m_nWidth - 6, kTop + 4, kMagenta, FALSE);
    }
    corner(L"UR", m_nWidth - 5, kTop);
    corner(L"BL", 0, m_nHeight - 5);
    corner(L"BR", m_nWidth - 5, m_nHeight - 5);
    if (m_pTechnology && m_pTreeWindow && m_pTreeWindow->m_pUnitset) {
        const CUnitset& unitset = *m_pTreeWindow->m_pUnitset;
        const int n = static_cast<int>(m_pTechnology->m_EnableUnits.size() + m_pTechnology->m_EnableBuildings.size());
        const int middle = (kTop + m_nHeight) / 2;
        // Runs on from the buildings into the units, so both share one row filled from right to
        // left. With three records the centres are 84, 56 and 28. A name that isn't found still
        // uses up its place and leaves a gap.
        int k = 0;
        for (const CString& name : m_pTechnology->m_EnableBuildings) {
            const int cx = 26 * n + 6 - 28 * k++;
            if (const CBuildingDescription* b = unitset.FindBuilding(name))
                if (CMaskedBitmap* picture = RulesRecordPicture(b->m_strImagePath))
                    AddImage(picture, cx - picture->GetWidth() / 2, middle - picture->GetHeight() / 2, kMagenta, FALSE);
        }
        for (const CString& name : m_pTechnology->m_EnableUnits) {
            const int cx = 26 * n + 6 - 28 * k++;
            if (const CUnitTemplate* t = unitset.FindUnitTemplate(name))
                if (const CUnitPicture* picture = t->GetBitmap()) AddUnitPictureToButton(*picture, *this, cx, middle);
        }
    }
    // The tab label is added again below; without this each state change would add another copy.
    ClearTexts();
    if (!m_strSubsetLabel.IsEmpty()) {
        const int width = GetTextWidth(m_strSubsetLabel, nullptr);
        // Everything on the tab is measured from the right edge: on a button 200 px wide with a 60
        // px label, the left piece starts at 124 and the text runs from 132 to 192.
        AddImage(InGamePicture(L"Data\\Images\\UI-TechButtonUnitsubset-Left.bmp"), m_nWidth - width - 16, 0, kMagenta,
                 FALSE);
        CMaskedBitmap* right = InGamePicture(L"Data\\Images\\UI-TechButtonUnitsubset-Right.bmp");
        AddImage(right, m_nWidth - right->GetWidth(), 0, kMagenta, FALSE);
        AddText(m_strSubsetLabel, m_nWidth - width - 8, 2);
    }
    if (m_pTechnology && EnablesRestrictedBuilding(m_pTreeWindow ? m_pTreeWindow->m_pUnitset : nullptr, *m_pTechnology))
        AddImage(InGamePicture(L"Data\\Images\\TechTreeAsterisk.png"), m_nWidth - 16, kTop + 5, kMagenta, FALSE);
    if (m_hWnd) Invalidate();
}

// ---------------------------------------------------------------------------
// CTechnologyTreeWindow

CTechnologyTreeWindow::CTechnologyTreeWindow() = default;

// The connector pieces were given addresses inside m_connectorBitmaps. That array is declared
// after m_connectors and would be destroyed before it, so the pieces have to go here, while the
// bitmaps still exist.
CTechnologyTreeWindow::~CTechnologyTreeWindow() {
    m_buttons.clear();
    m_connectors.clear();
}

BOOL CTechnologyTreeWindow::Create(const CRect& rect, CWnd* parent) {
    if (!CGeneralSubWindow2::Create(rect, parent)) return FALSE;
    ShowWindow(SW_HIDE);
    // Starts at 1 because entry 0 has no file. The bitmaps are loaded once and serve all connector
    // pieces of every later Rebuild.
    for (size_t i = 1; i < m_connectorBitmaps.size(); ++i) m_connectorBitmaps[i].Load(kConnectorFiles[i]);
    return TRUE;
}

void CTechnologyTreeWindow::OnSize(UINT type, int cx, int cy) {
    CGeneralSubWindow2::OnSize(type, cx, cy);
    LayoutChildren();
}

// Player 0 stands in when there is no world; UpdateButtonState, the one caller, asks only after
// checking that there is one.
int CTechnologyTreeWindow::ViewingPlayer() const { return m_pWorld ? m_pWorld->GetOwnPlayer() : 0; }

// Accepts null, so callers can pass a button's technology without checking whether the node had
// one.
bool CTechnologyTreeWindow::IsQueued(const CTechnologyDesc* technology) const {
    return technology && m_pWorld && m_pWorld->IsInResearchQueue(technology->GetName());
}

void CTechnologyTreeWindow::Rebuild() {
    const bool visible = m_hWnd && IsWindowVisible();
    // Hidden while the children are replaced, and shown again at the end only if it was visible
    // before.
    if (m_hWnd) ShowWindow(SW_HIDE);
    // Dropped before the buttons are destroyed, as it would otherwise point to a freed one. The
    // parent isn't told.
    m_pSelectedButton = nullptr;
    m_buttons.clear();
    m_connectors.clear();
    m_nMaxX = m_nMaxY = 0;
    // Read before the content size changes, so that ScrollBy below can return to the old position
    // from whatever offset the resizing leaves.
    const int scrollX = m_nScrollX, scrollY = m_nScrollY;
    SetContentSize(100, 100);
    // Numbering restarts, so an id may belong to another technology after a rebuild.
    m_nNextId = kFirstButtonId;
    int y = 30;
    if (m_pUnitset)
        for (const auto& node : m_pUnitset->GetTechTreeNodes()) {
            if (node->m_pParent || node->m_bHidden) continue;
            // Must precede AddNode, which spaces the rows by the leaf counts. A root with three
            // leaves at y = 30 takes 240 px, and the next root starts at 270.
            node->ComputeLeafCounts();
            AddNode(node.get(), 20, y);
            y += node->m_iLeafCount * kRowHeight;
        }
    SetContentSize(m_nMaxX, m_nMaxY);
    ScrollBy(scrollX - m_nScrollX, scrollY - m_nScrollY);
    if (visible) ShowWindow(SW_SHOW);
}

void CTechnologyTreeWindow::AddConnector(int left, int top, EConnector kind) {
    auto piece = std::make_unique<CBCStatic2>();
    piece->CreateStatic(L"", WS_CHILD | WS_VISIBLE,
                        CRect(left, top - m_nScrollY, left + kConnectorWidth, top - m_nScrollY + kConnectorHeight), this);
    piece->m_crBackground = RGB(255, 255, 255);
    piece->AddImage(&m_connectorBitmaps[kind], 0, 0, kMagenta, FALSE);
    // Kept on the piece so that ConnectorKind can read the kind back.
    piece->m_nUserData1 = kind;
    m_connectors.push_back(std::move(piece));
}

CTechnologyTreeWindow::EConnector CTechnologyTreeWindow::ConnectorKind(const CBCStatic2& piece) {
    return static_cast<EConnector>(piece.m_nUserData1);
}

void CTechnologyTreeWindow::AddNode(CTechTreeNode* node, int x, int y) {
    auto button = std::make_unique<CTechButton>();
    const UINT id = m_nNextId++;
    // Layout coordinates become window coordinates by subtracting the scroll offset. The button
    // starts 20 px above y and its artwork 15 px below its own top, so for y = 30 the artwork
    // spans 25 to 79, and its middle lies near that of the 40 px connector starting at y.
    button->Create(this, node, x - m_nScrollX, y - 20 - m_nScrollY, this, id);
    // Left and right clicks arrive as different commands, e.g. 10000 and 15000 for the first
    // button. The two ranges stay apart for up to 5000 buttons.
    button->m_nRightClickCommand = static_cast<int>(id) + 5000;
    button->m_nUserData1 = id;
    button->m_strName = button->m_pTechnology ? button->m_pTechnology->GetName() : node->m_strName;
    // Remains valid while the recursion below grows m_buttons: the vector moves its unique_ptrs,
    // not the buttons.
    CTechButton* added = button.get();
    m_buttons.push_back(std::move(button));
    RefreshButtonText(added);
    UpdateButtonState(added);

    m_nMaxY = std::max(m_nMaxY, y + kRowHeight);
    m_nMaxX = std::max(m_nMaxX, x + added->m_nWidth + 40);
    const int right = x + added->m_nWidth;
    int childY = y;
    const size_t count = node->m_children.size();
    for (size_t i = 0; i < count; ++i) {
        CTechTreeNode* child = node->m_children[i];
        const bool more = i + 1 < count;
        // An only child gets a straight line. Of several, the first branches downwards, the middle
        // ones pass the line on and the last ends it: three children give k0111, k1110, k1100.
        AddConnector(right, childY, i == 0 ? (more ? k0111 : k0101) : (more ? k1110 : k1100));
        // Carries the vertical line past this child's subtree to the next sibling. The child's own
        // piece covers the first 40 px; with two leaves, pieces at 40, 80 and 120 fill the rest of
        // the 160 px.
        if (more)
            for (int j = 0; j < child->m_iLeafCount; ++j) {
                const int o = childY + 40 + kRowHeight * j;
                if (j > 0) AddConnector(right, o - 40, k1010);
                AddConnector(right, o, k1010);
            }
        AddNode(child, right + kConnectorWidth, childY);
        childY += child->m_iLeafCount * kRowHeight;
    }
}

// Takes the left-click id; a right-click command needs its 5000 subtracted first. Null when no
// button has the id.
CTechButton* CTechnologyTreeWindow::FindButton(UINT id) const {
    for (const auto& b : m_buttons)
        if (b->GetDlgCtrlID() == static_cast<int>(id)) return b.get();
    return nullptr;
}

// Gives the first match in layout order, parents before their children, or null.
CTechButton* CTechnologyTreeWindow::FindButtonByName(const CString& technology) const {
    for (const auto& b : m_buttons)
        if (b->m_strName == technology) return b.get();
    return nullptr;
}

void CTechnologyTreeWindow::SetResearchPointsPerTurn(float points) {
    m_fResearchPointsPerTurn = points;
    for (const auto& b : m_buttons)
        if (IsQueued(b->m_pTechnology)) RefreshButtonText(b.get());
}

void CTechnologyTreeWindow::QueueTechnology(const CTechnologyDesc* technology) {
    if (technology && m_pWorld && !m_pWorld->IsInResearchQueue(technology->GetName())) {
        m_pWorld->AddToResearchQueue(technology->GetName());
        // Runs after the world has changed, because state and caption are read back from its
        // queue. The loop doesn't stop at the first match, so a technology that appears at several
        // nodes is updated at each.
        for (const auto& b : m_buttons)
            if (b->m_pTechnology == technology) {
                UpdateButtonState(b.get());
                RefreshButtonText(b.get());
            }
    }
    if (m_pParent) m_pParent->OnResearchQueueChanged();
}

void CTechnologyTreeWindow::ClearResearchQueue() {
    // Collected before the queue is emptied; afterwards IsQueued would no longer find the buttons
    // that need redrawing.
    std::vector<CTechButton*> queued;
    for (const auto& b : m_buttons)
        if (IsQueued(b->m_pTechnology)) queued.push_back(b.get());
    if (m_pWorld) m_pWorld->ClearResearchQueue();
    for (CTechButton* b : queued) {
        UpdateButtonState(b);
        RefreshButtonText(b);
    }
    if (m_pParent) m_pParent->OnResearchQueueChanged();
}

// Null just removes the highlight. Otherwise the button must belong to m_buttons, since the
// pointer is kept and used again at the next change.
void CTechnologyTreeWindow::SetSelectedButton(CTechButton* button) {
    if (m_pSelectedButton) {
        m_pSelectedButton->m_bHighlighted = false;
        m_pSelectedButton->SetState(m_pSelectedButton->m_nState);
    }
    m_pSelectedButton = button;
    if (button) {
        button->m_bHighlighted = true;
        button->SetState(button->m_nState);
    }
}

void CTechnologyTreeWindow::UpdateButtonState(CTechButton* button) {
    if (!button) return;
    int state = CTechButton::kPlain;
    const CTechnologyDesc* t = button->m_pTechnology;
    if (m_bShowResearchStatus && t && m_pWorld) {
        // The order decides: a queued technology shows as queued even if the player has it or
        // could research it. One with unknown prerequisites stays plain.
        if (m_pWorld->IsInResearchQueue(t->GetName())) state = CTechButton::kQueued;
        else if (m_pWorld->HasTechnology(t->GetName())) state = CTechButton::kKnown;
        else if (t->ArePrerequisitesKnown(ViewingPlayer())) state = CTechButton::kAvailable;
    }
    button->SetState(state);
}

void CTechnologyTreeWindow::RefreshButtonText(CTechButton* button) {
    // Changes the caption only; the width measured in Create stays until the next Rebuild.
    if (button && button->m_hWnd) button->SetWindowText(GetButtonText(button->m_pNode));
}

CString CTechnologyTreeWindow::GetButtonText(const CTechTreeNode* node) const {
    if (!node) return CString();
    const CTechnologyDesc* t = m_pUnitset ? m_pUnitset->FindTechnology(node->m_strName) : nullptr;
    if (!t) return node->m_strName;
    CString text = t->m_bBasicResearch ? GetLanguageText(1345, L"Basic Research\n") : CString();
    text += t->GetDisplayName();
    // Without a status or a world there is no progress to report, so the caption gives the plain
    // cost.
    if (!m_bShowResearchStatus || !m_pWorld) {
        text += FormatString(GetLanguageText(1373, L"\n(%d Research)").GetString(), t->m_iCost);
        return text;
    }
    const float remaining = m_pWorld->GetResearchPointsRemaining(t->GetName());
    // At least 1, so a free technology doesn't cause a division by zero below.
    const float cost = t->m_iCost > 0 ? static_cast<float>(t->m_iCost) : 1.0f;
    // With a cost of 40 and 10 points remaining, done is 0.75; at 4 points per turn the caption
    // reads 75% and 2.5 turns.
    const float done = (cost - remaining) / cost;
    const double turns = m_fResearchPointsPerTurn > 0.0f ? remaining / m_fResearchPointsPerTurn : 0.0;
    // A research record takes precedence: its finished flag decides, not the points remaining, and
    // an unfinished one shows its share even at 0%.
    if (const CTechnologyResearchLevel* record = m_pWorld->FindResearchLevel(t->GetName())) {
        if (record->m_bFinished) return text + GetLanguageText(1347, L"\n(Complete)");
        return text + FormatString(GetLanguageText(1376, L"\n(%1.0f%%) (%2.1f turns)").GetString(), done * 100.0, turns);
    }
    if (remaining <= 0.0f) return text + GetLanguageText(1347, L"\n(Complete)");
    // Without a record the share appears only for queued or partly researched technologies; the
    // others show just the turns.
    if (IsQueued(t) || (done > 0.0f && done < 1.0f))
        return text + FormatString(GetLanguageText(1377, L"\n(%1.0f%%) (%2.1f turn)").GetString(), done * 100.0, turns);
    return text + FormatString(GetLanguageText(1375, L"\n(%2.1f turns)").GetString(), turns);
}

// Reached by clicks beside the buttons, which are child windows and get their own mouse messages.
// Such a click drops the selection and, with research status on, empties the player's research
// queue.
void CTechnologyTreeWindow::OnLButtonDown(UINT flags, CPoint point) {
    CGeneralSubWindow2::OnLButtonDown(flags, point);
    if (m_pSelectedButton) {
        SetSelectedButton(nullptr);
        if (m_pParent) m_pParent->OnSelectionCleared();
    }
    // A tree shown as a mere picture must not touch the queue, even when a world is set.
    if (!m_bShowResearchStatus) return;
    ClearResearchQueue();
    if (m_pParent) m_pParent->OnResearchQueueChanged();
}
