// The research dialogs over a new game on the default rules: which
// technologies are offered, a tree click that makes one technology the
// research (or none), an option that queues its prerequisites cheapest
// first, the list and the Known tab, the funding box and its up-down
// control, the bonus, the preview and three nested modal loops.
#include <SDL.h>

#include <algorithm>
#include <cwchar>

#include "common/CommonStateTestKit.h"
#include "platform/gui/WindowSystem.h"
#include "rules/ResearchPoints.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/TechnologyDialogs.h"
#include "world/WorldDescPlayer.h"

namespace qel::gui::test::technologydialogs {
namespace {

// Works the research screen, the technology tree and the description dialog over a new game, and
// checks their effect on the research queue and funding level of player 1's world. Most tests open
// a dialog modeless, so they can read its members and send it commands by control id. SendMessage
// returns after the command is handled, which lets a test check the queue at once. The nested-loop
// test instead queues one script per dialog, and each script opens the next dialog from inside its
// own.
std::string Narrow(const CString& s) { return qel::test::Narrow(s); }

// One new game for each test. The world and unitset pointers come from kit.state and must not be
// used after kit is gone.
class TechnologyDialogsTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI}, 600), 5));
        kit.state.StopAIThread();
        world = kit.state.GetPlayerWorld(1);
        ASSERT_NE(world, nullptr);
        qel::test::DeliverLastUpdate(*kit.state.GetServerWorld(), *world);
        unitset = kit.state.GetUnitset();
        ASSERT_NE(unitset, nullptr);
    }
    // Passes no world, so the screen has to find it by itself, unlike OpenTree. The check is an
    // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<CTechnologyDialog2> OpenResearch() {
        auto dialog = std::make_unique<CTechnologyDialog2>();
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        Pump();
        return dialog;
    }
    std::unique_ptr<CTechnologyDialog> OpenTree() {
        auto dialog = std::make_unique<CTechnologyDialog>(unitset);
        // The world and the flag that says it was given are set before the window is created, so
        // the tree is built against this world.
        dialog->m_pWorld = world;
        dialog->m_bWorldGiven = true;
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        Pump();
        return dialog;
    }
    static CString Caption(CWnd& w) {
        CString text;
        w.GetWindowText(text);
        return text;
    }
    // The "(%2.1f turns)" figure at the end of a row's caption.
    static double Turns(CWnd& row) {
        const std::string text = Narrow(Caption(row));
        // Searching from the end skips parentheses in the technology's name. From "(12.5 turns)"
        // stod reads 12.5 and stops at the space. Without a parenthesis the result is -1, which
        // the caller's test for more than 0 rejects.
        const size_t open = text.rfind('(');
        return open == std::string::npos ? -1.0 : std::stod(text.substr(open + 1));
    }

    qel::test::CommonStateKit kit;
    CWorldDescPlayer* world = nullptr;
    CUnitset* unitset = nullptr;
};

// A program window shorter than the screens' usual 600 px: both screens fit
// in it, so the buttons along their foot can still be clicked.
TEST_F(TechnologyDialogsTest, BothScreensFitAShortProgramWindow) {
    const int height = qel::gui::GetScreenSize().cy;
    // In a window of 600 pixels or more the checks below would prove nothing about a short one.
    ASSERT_LT(height, 600);
    auto research = OpenResearch();
    EXPECT_LE(RectOf(research.get()).bottom, height);
    EXPECT_LE(RectOf(&research->m_btnViewTree).bottom, height);
    auto tree = OpenTree();
    EXPECT_LE(RectOf(tree.get()).bottom, height);
    EXPECT_LE(RectOf(&tree->m_btnDetails).bottom, height);
}

TEST_F(TechnologyDialogsTest, OptionsNeedAtMostTwoMissingBasicPrerequisites) {
    // A separate rules set, so the technologies of the default rules cannot turn up among the
    // offers.
    CUnitset rules;
    // Adds a technology and a tree node of the same name and returns the node, so that it can
    // serve as the parent of a later one. The parent's child list is filled here by hand.
    auto add = [&](const wchar_t* name, bool basic, std::vector<CString> prerequisites, bool enables,
                   CTechTreeNode* parent = nullptr) {
        auto t = std::make_unique<CTechnologyDesc>(&rules);
        t->m_strName = t->m_strDisplayName = name;
        t->m_bBasicResearch = basic;
        t->m_PrereqTech = std::move(prerequisites);
        if (enables) t->m_EnableUnits = {L"Rifles"};
        rules.AddTechnology(std::move(t));
        CTechTreeNode* node = CTechTreeNode::Create(&rules, parent);
        node->m_strName = name;
        if (parent) parent->m_children.push_back(node);
        return node;
    };
    for (const wchar_t* b : {L"B1", L"B2", L"B3"}) add(b, true, {}, true);
    add(L"Idle", true, {}, false);                     // basic research that enables nothing
    add(L"Two", true, {L"B1", L"B2"}, true);           // two missing: offered after them
    add(L"Three", true, {L"B1", L"B2", L"B3"}, true);  // three missing: not offered
    // The inner call is an argument and runs first, so Root exists before Child is hung under it.
    add(L"Child", false, {}, true, add(L"Root", false, {}, true));  // its missing parent is not basic
    std::vector<std::string> offered;
    for (const auto& lineage : CollectResearchLineages(rules, *world)) {
        std::string entries;
        for (const CTechnologyDesc* t : lineage.m_Entries) entries += Narrow(t->GetName()) + " ";
        offered.push_back(entries);
    }
    // Each string is one offer, its missing prerequisites first and the offered technology last,
    // as in "B2 B1 Two". Idle, Three and Child leave no string at all. Root shows that a
    // technology need not be basic itself when nothing is missing before it.
    EXPECT_EQ(offered, (std::vector<std::string>{"B1 ", "B2 ", "B3 ", "B2 B1 Two ", "Root "}));
}

TEST_F(TechnologyDialogsTest, ATreeClickMakesOneTechnologyTheResearchOrNone) {
    auto dialog = OpenTree();
    CTechnologyTreeWindow& tree = dialog->m_Tree;
    CTechButton* available = nullptr;
    CTechButton* locked = nullptr;
    for (const auto& b : tree.m_buttons) {
        if (!available && b->m_nState == CTechButton::kAvailable) available = b.get();
        // The plain state alone is not enough to call a button locked, so known technologies are
        // ruled out by asking the world.
        if (!locked && b->m_nState == CTechButton::kPlain && b->m_pTechnology &&
            !world->HasTechnology(b->m_pTechnology->GetName()))
            locked = b.get();
    }
    ASSERT_NE(available, nullptr);
    ASSERT_NE(locked, nullptr);
    Screenshot("technology-tree-dialog");
    // Both are queued beforehand, so the click below has to replace the whole queue; merely adding
    // to it or leaving it alone would fail.
    world->AddToResearchQueue(locked->m_pTechnology->GetName());
    world->AddToResearchQueue(available->m_pTechnology->GetName());

    dialog->SendMessage(WM_COMMAND, available->GetDlgCtrlID(), 0);
    EXPECT_EQ(world->GetResearchQueue(), std::vector<CString>{available->m_pTechnology->GetName()});
    EXPECT_EQ(available->m_nState, CTechButton::kQueued);
    EXPECT_EQ(Caption(dialog->m_lblResearching), L"Researching: " + available->m_pTechnology->GetName());
    EXPECT_TRUE(dialog->m_btnDetails.IsWindowEnabled());

    // Clicking a technology that cannot be researched yet empties the queue, but the button still
    // becomes the selected one.
    dialog->SendMessage(WM_COMMAND, locked->GetDlgCtrlID(), 0);
    EXPECT_TRUE(world->GetResearchQueue().empty());
    EXPECT_EQ(available->m_nState, CTechButton::kAvailable);
    EXPECT_EQ(Caption(dialog->m_lblResearching), L"Researching: ( Nothing )");
    EXPECT_EQ(tree.m_pSelectedButton, locked);
}

// A joined player's copy holds no server world: the tree tests research
// against the world its game screen shows, and only that world.
TEST_F(TechnologyDialogsTest, AJoinedPlayersTreeClickQueuesResearchAgainstTheShownWorld) {
    // The player's world and the unit set stay usable after this; only the server's side is gone.
    kit.state.ReleaseServer();
    ASSERT_EQ(kit.state.GetServerWorld(), nullptr);
    // Looks for a technology at the top of the tree that the player does not know. The search goes
    // on when a node has no technology of its name.
    const CTechnologyDesc* root = nullptr;
    for (const auto& node : unitset->GetTechTreeNodes())
        if (!node->m_pParent && !world->HasTechnology(node->m_strName))
            if ((root = unitset->FindTechnology(node->m_strName))) break;
    ASSERT_NE(root, nullptr);
    // With neither a server world nor a game screen there is nothing to test against, so the
    // answer is no.
    kit.ui.screen = false;
    EXPECT_FALSE(root->ArePrerequisitesKnown(1));
    kit.ui.screen = true;
    kit.ui.viewed = 2;  // another player's world, not held here
    EXPECT_FALSE(root->ArePrerequisitesKnown(1));
    kit.ui.viewed = 1;
    EXPECT_TRUE(root->ArePrerequisitesKnown(1));
    // The player asked about must be the one shown: 1 with 1 viewed passes, while 1 with 2 viewed
    // and 2 with 1 viewed both fail.
    EXPECT_FALSE(root->ArePrerequisitesKnown(2));

    auto dialog = OpenTree();
    CTechButton* button = nullptr;
    for (const auto& b : dialog->m_Tree.m_buttons)
        if (b->m_pTechnology == root) button = b.get();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->m_nState, CTechButton::kAvailable);
    dialog->SendMessage(WM_COMMAND, button->GetDlgCtrlID(), 0);
    EXPECT_EQ(world->GetResearchQueue(), std::vector<CString>{root->GetName()});
    EXPECT_EQ(Caption(dialog->m_lblResearching), L"Researching: " + root->GetName());
}

TEST_F(TechnologyDialogsTest, AnOptionQueuesItsPrerequisitesCheapestFirstAndNeverTwice) {
    auto dialog = OpenResearch();
    // An option shown under another: it has missing prerequisites.
    CTechnologyRowButton* deep = nullptr;
    // A caption further right than 66 marks an indented row. The loop does not stop at the first,
    // so the last such row is used.
    for (const auto& row : dialog->m_OptionButtons)
        if (row->m_nCaptionX > 66) deep = row.get();
    ASSERT_NE(deep, nullptr) << "the default rules have basic research behind basic research";
    const CTechnologyDesc* target = deep->m_pTechnology;
    Screenshot("research-screen");

    dialog->SendMessage(WM_COMMAND, deep->GetDlgCtrlID(), 0);
    // A copy, since the later steps compare the changed queue with this state.
    const std::vector<CString> queue = world->GetResearchQueue();
    // At least one prerequisite and the option itself.
    ASSERT_GE(queue.size(), 2u);
    EXPECT_EQ(queue.back(), target->GetName());
    // Neighbours are compared, so equal costs may stand in either order. Writing i + 1 < size
    // avoids subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < queue.size(); ++i)
        EXPECT_LE(unitset->FindTechnology(queue[i])->GetTotalCostWithPrerequisites(),
                  unitset->FindTechnology(queue[i + 1])->GetTotalCostWithPrerequisites());
    for (const CString& name : queue) EXPECT_FALSE(world->HasTechnology(name)) << Narrow(name);
    EXPECT_EQ(dialog->m_ListButtons.size(), queue.size());
    // Compares two yes-or-no answers: the first row has the tinted background exactly when it is
    // queued, whichever of the two applies under these rules.
    EXPECT_EQ(dialog->m_OptionButtons.front()->m_crBackground == RGB(225, 225, 235),
              world->IsInResearchQueue(dialog->m_OptionButtons.front()->m_pTechnology->GetName()));

    for (const auto& row : dialog->m_OptionButtons)  // every queued option once more
        if (world->IsInResearchQueue(row->m_pTechnology->GetName()))
            dialog->SendMessage(WM_COMMAND, row->GetDlgCtrlID(), 0);
    EXPECT_EQ(world->GetResearchQueue(), queue);
    Screenshot("research-screen-queued");

    // On the Known tab the list ignores clicks.
    dialog->SendMessage(WM_COMMAND, CTechnologyDialog2::kKnownTab, 0);
    EXPECT_FALSE(dialog->m_bOptionsShown);
    dialog->SendMessage(WM_COMMAND, CTechnologyDialog2::kFirstListEntry, 0);
    EXPECT_EQ(world->GetResearchQueue(), queue);
    // Back to the options, because the list would ignore the click that follows.
    dialog->SendMessage(WM_COMMAND, CTechnologyDialog2::kOptionsTab, 0);

    // Taking the first prerequisite off drops what needed it; the rebuild its
    // click starts frees the clicked row only after the message.
    ClickWindow(dialog->m_ListButtons.front().get());
    Pump();
    EXPECT_FALSE(world->IsInResearchQueue(queue.front()));
    // The target was queued last and needs the entry just removed, so it cannot stay.
    EXPECT_FALSE(world->IsInResearchQueue(target->GetName()));
}

TEST_F(TechnologyDialogsTest, FundingIsKeptOnTheCurveAndStepsByOne) {
    auto dialog = OpenResearch();
    CEdit& box = dialog->m_editFunding;
    box.SetWindowText(L"5000");
    // Setting the text is enough to update the world: 5000 is held to the upper limit of 999, and
    // -3 below to the lower limit of 0.
    EXPECT_EQ(world->m_iResearchLevel, 999);
    box.SetWindowText(L"-3");  // what a paste from elsewhere may leave
    EXPECT_EQ(world->m_iResearchLevel, 0);
    // The points are worked out from the limited level 0, not from the -3 that was entered.
    EXPECT_EQ(Caption(dialog->m_lblPoints),
              FormatString(L"Research Points: %1.2f", static_cast<double>(ComputeResearchPoints(0))));
    box.SetWindowText(L"7");
    box.SetFocus();
    // With the whole text selected, any letter let through would replace the 7, so an unchanged
    // caption shows that both were refused.
    box.SetSel(0, -1);
    TypeText("ab");  // digits only
    EXPECT_EQ(Caption(box), L"7");
    EXPECT_EQ(world->m_iResearchLevel, 7);

    // The arrow keys step the level by one while the box has the focus: 7, 8, 9 and back to 8.
    PressKey(SDLK_UP);
    EXPECT_EQ(Caption(box), L"8");
    PressKey(SDLK_UP);
    EXPECT_EQ(Caption(box), L"9");
    PressKey(SDLK_DOWN);
    EXPECT_EQ(Caption(box), L"8");
    EXPECT_EQ(world->m_iResearchLevel, 8);
    const CRect spin = RectOf(&dialog->m_spinFunding);
    // Two pixels below the top edge lies the upper arrow, which takes 8 to 9.
    Click(spin.CenterPoint().x, spin.top + 2);
    EXPECT_EQ(world->m_iResearchLevel, 9);
    box.SetWindowText(L"999");
    // A step up at the limit leaves 999 as it is.
    PressKey(SDLK_UP);
    EXPECT_EQ(world->m_iResearchLevel, 999);
}

TEST_F(TechnologyDialogsTest, ABonusHalvesTheTurnsAndThePreviewFollowsThePointer) {
    // Funding is set before the screen opens, so the row shows a number of turns above zero that
    // can be halved.
    world->SetResearchLevel(20);
    auto dialog = OpenResearch();
    ASSERT_FALSE(dialog->m_OptionButtons.empty());
    CTechnologyRowButton& row = *dialog->m_OptionButtons.front();
    const double turns = Turns(row);
    ASSERT_GT(turns, 0.0) << Narrow(Caption(row));
    world->GetBonusTechnologiesRef().push_back(row.m_pTechnology->GetName());
    // The captions are finished texts, so the new bonus shows only once they are written again.
    // The row object stays the same.
    dialog->RetextOptions();
    // Captions carry one decimal, so half a figure may not be shown exactly: 12.5 / 2 = 6.25
    // appears as 6.2 or 6.3, off by 0.05.
    EXPECT_NEAR(Turns(row), turns / 2, 0.051);

    EXPECT_EQ(dialog->m_pPreviewed, nullptr);
    const CRect r = RectOf(&row);
    MouseMove(r.CenterPoint().x, r.CenterPoint().y);
    Pump();
    // The pointer move is pumped first, so the preview's delay is already running when the clock
    // jumps by its full length.
    AdvanceClock(CTechnologyDialog2::kPreviewMs);
    EXPECT_EQ(dialog->m_pPreviewed, row.m_pTechnology);
    // Which page opens depends on what the first option enables. A technology that enables units
    // is accepted without asking for either page.
    const bool shown = dialog->m_pTechnologyPage->IsWindowVisible() || dialog->m_pBuildingPage->IsWindowVisible() ||
                       !row.m_pTechnology->m_EnableUnits.empty();
    EXPECT_TRUE(shown);
    Screenshot("research-screen-preview");
}

TEST_F(TechnologyDialogsTest, TheResearchScreenTheTreeAndADescriptionStandThreeLoopsDeep) {
    int depth = 0;
    // The scripts are queued in the order in which the dialogs open. A failed ASSERT leaves only
    // its own script, so depth counts the dialogs that really had the expected type.
    ScriptModal([&](CWnd* wnd) {
        auto* research = dynamic_cast<CTechnologyDialog2*>(wnd);
        ASSERT_NE(research, nullptr);
        ++depth;
        // Returns only after the tree has closed, and the tree likewise waits for the description.
        // The dialogs therefore end from the innermost outwards.
        research->SendMessage(WM_COMMAND, CTechnologyDialog2::kViewTechnologyTree, 0);
        research->EndDialog(IDOK);
    });
    ScriptModal([&](CWnd* wnd) {
        auto* tree = dynamic_cast<CTechnologyDialog*>(wnd);
        ASSERT_NE(tree, nullptr);
        ++depth;
        ASSERT_FALSE(tree->m_Tree.m_buttons.empty());
        // The button's id plus 5000 asks for its description; the bare id is the click that
        // selects research.
        tree->SendMessage(WM_COMMAND, tree->m_Tree.m_buttons.front()->GetDlgCtrlID() + 5000, 0);
        tree->EndDialog(IDOK);
    });
    ScriptModal([&](CWnd* wnd) {
        auto* description = dynamic_cast<CTechnologyDescriptionDialog*>(wnd);
        ASSERT_NE(description, nullptr);
        ++depth;
        EXPECT_FALSE(description->m_pDescription->GetLineTexts().empty());
        Screenshot("technology-description");
        description->EndDialog(IDOK);
    });
    RunResearchScreen();
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(PendingScripts(), 0u);
}

TEST_F(TechnologyDialogsTest, OnlyTheProgramsOwnAddressesReachTheRulesBrowser) {
    auto dialog = OpenResearch();
    EXPECT_FALSE(dialog->OnDescriptionLink(L"http://x"));
    EXPECT_FALSE(dialog->OnDescriptionLink(L"file:///etc/passwd"));
    EXPECT_FALSE(dialog->OnDescriptionLink(L"about:Blank"));
    // Only this address is accepted, and it is also kept for the rules browser. The web, file and
    // about addresses above are refused.
    EXPECT_TRUE(dialog->OnDescriptionLink(L"page:Technology.html"));
    EXPECT_EQ(dialog->m_strRulesBrowserAddress, L"page:Technology.html");
    EXPECT_EQ(ReadFundingLevel(L"abc"), 0);
    // The number is too large for a 32-bit integer, so it must end at the limit and not wrap round
    // to some other value.
    EXPECT_EQ(ReadFundingLevel(L"99999999999999"), 999);
}

}  // namespace
}  // namespace qel::gui::test::technologydialogs
