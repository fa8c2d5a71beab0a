// The technology tree over a hand-made rules set: rows and connector pieces
// of a root with three leaves and of a chain, hidden roots, a background
// click with research status off, and the unit-subset tab's cut label.
#include <algorithm>
#include <memory>

#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/TechnologyTreeWindow.h"

namespace qel::gui::test::techtree {
namespace {

// Lays out small hand-made technology trees and checks the buttons, connector pieces and labels
// that result. A test adds its nodes with AddNode and sets their flags, then calls Open, which
// gives the window the rules and a parent and runs Rebuild once, so the rules must be complete by
// then. Layout is read from the child windows' positions, the drawn lines from pixels. The parent
// only counts the calls it gets, which lets a test tell a cleared selection from a changed queue.
class CountingParent : public CTechnologyTreeWindowParent {
public:
    void OnResearchQueueChanged() override { ++queueChanges; }
    void OnSelectionCleared() override { ++selectionsCleared; }
    int queueChanges = 0;
    int selectionsCleared = 0;
};

class TechnologyTreeWindowTest : public DialogTest {
protected:
    CTechnologyDesc* AddTech(const wchar_t* name, int cost = 10) {
        auto t = std::make_unique<CTechnologyDesc>(&unitset);
        t->m_strName = t->m_strDisplayName = name;
        t->m_iCost = cost;
        // Taken before the move, which empties t. The unit set owns the technology from then on.
        CTechnologyDesc* raw = t.get();
        unitset.AddTechnology(std::move(t));
        return raw;
    }
    // Makes the node and a technology of the same name at the default cost of 10, and enters the
    // node in its parent's child list by hand.
    CTechTreeNode* AddNode(const wchar_t* name, CTechTreeNode* parent = nullptr) {
        CTechTreeNode* node = CTechTreeNode::Create(&unitset, parent);
        node->m_strName = name;
        if (parent) parent->m_children.push_back(node);
        AddTech(name);
        return node;
    }
    void Open() {
        frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0);
        tree.Create(CRect(10, 10, 890, 690), &frame);
        // Rebuild works from the unit set, so both pointers are set before it runs.
        tree.m_pUnitset = &unitset;
        tree.m_pParent = &parent;
        tree.Rebuild();
        tree.ShowWindow(SW_SHOW);
        Pump();
    }
    // The connector kinds in the piece's column, top to bottom, of pieces whose left edge is x.
    std::vector<int> ConnectorsAt(int x) const {
        // Pairs sort by their first member, the top edge, so the kinds come out from top to bottom
        // whatever order the pieces were made in.
        std::vector<std::pair<int, int>> found;
        for (const auto& piece : tree.m_connectors) {
            const CRect r = RectInParent(piece.get());
            if (r.left == x) found.emplace_back(r.top, CTechnologyTreeWindow::ConnectorKind(*piece));
        }
        std::sort(found.begin(), found.end());
        std::vector<int> kinds;
        for (auto [top, kind] : found) kinds.push_back(kind);
        return kinds;
    }

    CUnitset unitset;
    CWnd frame;
    CTechnologyTreeWindow tree;
    CountingParent parent;
};

using K = CTechnologyTreeWindow::EConnector;

TEST_F(TechnologyTreeWindowTest, ARootWithThreeLeavesTakesThreeRowsJoinedByItsConnectors) {
    CTechTreeNode* root = AddNode(L"Industry");
    for (const wchar_t* leaf : {L"Engines", L"Chemistry", L"Radio"}) AddNode(leaf, root);
    Open();
    ASSERT_EQ(tree.m_buttons.size(), 4u);
    const int right = RectInParent(tree.m_buttons[0].get()).right;
    // First child, pass-throughs down its row, the middle child, pass-throughs, the last.
    EXPECT_EQ(ConnectorsAt(right), (std::vector<int>{K::k0111, K::k1010, K::k1110, K::k1010, K::k1100}));
    // The leaves' tops are 10, 90 and 170, one row of 80 apart.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(RectInParent(tree.m_buttons[i].get()).top, 30 - 20 + 80 * (i - 1)) << i;
    // The last row starts at 30 + 160 = 190 and is 80 high, so the tree ends at 270.
    EXPECT_EQ(tree.m_nMaxY, 30 + 2 * 80 + 80);
    // The pieces are drawn: a line through the middle of a pass-through, none at its side.
    CRect pass;
    for (const auto& piece : tree.m_connectors)
        if (CTechnologyTreeWindow::ConnectorKind(*piece) == K::k1010) pass = RectOf(piece.get());
    EXPECT_NE(Probe(pass.left + 25, pass.top + 5), RGB(255, 255, 255));
    EXPECT_EQ(Probe(pass.left + 5, pass.top + 5), RGB(255, 255, 255));
    Screenshot("technology-tree-three-leaves");
}

TEST_F(TechnologyTreeWindowTest, AChainUsesOnlyStraightPiecesAndAHiddenRootAddsNothing) {
    CTechTreeNode* a = AddNode(L"Steam");
    AddNode(L"Rail", AddNode(L"Steel", a));
    CTechTreeNode* hidden = AddNode(L"Secret");
    AddNode(L"Secret Child", hidden);
    // Only the root is marked, yet its child gets no button either: three of the five technologies
    // are shown.
    hidden->m_bHidden = true;
    Open();
    EXPECT_EQ(tree.m_buttons.size(), 3u);
    // Three technologies side by side have two gaps, with one piece in each.
    ASSERT_EQ(tree.m_connectors.size(), 2u);
    for (const auto& piece : tree.m_connectors) EXPECT_EQ(CTechnologyTreeWindow::ConnectorKind(*piece), K::k0101);
    EXPECT_EQ(tree.m_nMaxY, 30 + 80);  // one row: the hidden root took none
}

TEST_F(TechnologyTreeWindowTest, WithoutResearchStatusABackgroundClickOnlyDeselects) {
    AddNode(L"Steam");
    Open();
    CTechButton* button = tree.m_buttons[0].get();
    tree.SetSelectedButton(button);
    EXPECT_TRUE(button->m_bHighlighted);
    CRect r = RectOf(&tree);
    // The only button stands near the top left, so a point 40 pixels inside the lower right corner
    // hits the background.
    Click(r.right - 40, r.bottom - 40);
    Pump();
    EXPECT_EQ(tree.m_pSelectedButton, nullptr);
    EXPECT_FALSE(button->m_bHighlighted);
    EXPECT_EQ(parent.selectionsCleared, 1);
    EXPECT_EQ(parent.queueChanges, 0);
    CString caption;
    button->GetWindowText(caption);
    EXPECT_EQ(caption, L"Steam\n(10 Research)");
}

TEST_F(TechnologyTreeWindowTest, ALongUnitSubsetLabelIsCutWithDots) {
    for (const wchar_t* subset : {L"Northern Federation", L"Southern Alliance of Islands", L"Eastern Kingdoms",
                                  L"Western Republics", L"Central Powers"})
        unitset.AddUnitsubsetName(subset);
    AddNode(L"Steam");
    AddNode(L"Rail");
    CTechnologyDesc* steam = unitset.FindTechnology(L"Steam");
    // Here the names listed are the ones left out. With m_bPos set, as for Rail below, they are
    // the only ones let in, so an empty list admits nobody.
    steam->m_AllowUnitsubset.m_names = {L"Western Republics"};  // excluded: the other four allowed
    CTechnologyDesc* rail = unitset.FindTechnology(L"Rail");
    rail->m_AllowUnitsubset.m_bPos = true;  // nobody listed: nobody allowed
    Open();
    const CString label = tree.m_buttons[0]->m_strSubsetLabel;
    EXPECT_EQ(label.Right(3), L"...");
    // The limit of 180 pixels holds for the finished label, dots included.
    EXPECT_LE(GetTextWidth(label, nullptr), 180);
    EXPECT_EQ(tree.m_buttons[1]->m_strSubsetLabel, L"( None )");
    Screenshot("technology-tree-subset-labels");
}

}  // namespace
}  // namespace qel::gui::test::techtree
