// The field-order editor over a new game: the empty list, New through the
// name dialog (nothing for an empty name, repeated names allowed), the
// categories' check boxes and Delete.
#include "common/CommonStateTestKit.h"
#include "rules/CustomFieldOrder.h"
#include "rules/UnitCategory.h"
#include "rules/Unitset.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/TextEntryDialogs.h"
#include "ui/ingame/FieldOrdersDialog.h"
#include "world/WorldDescPlayer.h"

namespace qel::gui::test::fieldorders {
namespace {

// Drives the field-order editor with real clicks and checks what arrives in the world of player 1.
// SetUp starts a game with two players and opens the dialog on it. New() scripts the name dialog
// and presses the button, after which Names() reads the orders straight from the world, so the
// tests compare the stored data with the buttons and the selection the dialog shows.
class FieldOrdersDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI}, 600), 5));
        // With the AI thread stopped, it does not work on the game while the tests change and read
        // the player's world.
        kit.state.StopAIThread();
        world = kit.state.GetPlayerWorld(1);
        ASSERT_NE(world, nullptr);
        // The tests click the category buttons 0 and 1, so they need at least two categories.
        ASSERT_GE(kit.state.GetUnitset()->GetUnitCategories().size(), 2u);
        dialog = std::make_unique<CCreateAndEditFieldOrdersDialog>();
        ASSERT_TRUE(dialog->CreateModeless(nullptr));
        Pump();
    }
    // New, answering the name dialog with the text (or cancelling it).
    void New(const char* name, int answer = IDOK) {
        // The script must be in place before the click, since the name dialog is modal. The
        // capture by value copies the pointer and not the characters, which is enough because the
        // callers pass string literals.
        ScriptModal([=](CWnd* wnd) {
            auto* ask = dynamic_cast<CGenericDialog*>(wnd);
            ASSERT_NE(ask, nullptr);
            ask->m_edit.SetWindowText(CString(qel::Utf8ToWide(name).c_str()));
            // OnOK takes the dialog's own path for accepting the text. EndDialog closes it with
            // the given answer without going through that path.
            if (answer == IDOK) ask->OnOK();
            else ask->EndDialog(answer);
        });
        ClickWindow(&dialog->m_btnNew);
        Pump();
    }
    std::vector<CString> Names() const {
        std::vector<CString> out;
        for (const auto& order : world->GetCustomFieldOrders()) out.push_back(order->m_strName);
        return out;
    }

    // Declared before the dialog, so it is destroyed after it. The world pointer refers to an
    // object inside the kit's state and does not own it.
    qel::test::CommonStateKit kit;
    CWorldDescPlayer* world = nullptr;
    std::unique_ptr<CCreateAndEditFieldOrdersDialog> dialog;
};

TEST_F(FieldOrdersDialogTest, NoneAtFirstAndNewNeedsAName) {
    EXPECT_TRUE(dialog->m_lblNone.IsWindowVisible());
    EXPECT_FALSE(dialog->m_btnDelete.IsWindowEnabled());
    EXPECT_TRUE(dialog->m_CategoryButtons.empty());
    Screenshot("field-orders-empty");

    // Neither an empty name with OK nor a good name with Cancel may leave an order behind.
    New("");
    New("North", IDCANCEL);
    EXPECT_TRUE(Names().empty());
    New("North");
    New("North");
    EXPECT_EQ(Names(), (std::vector<CString>{L"North", L"North"}));
    EXPECT_FALSE(dialog->m_lblNone.IsWindowVisible());
    // Both orders are called "North", so the pointer is compared: the newest order is the one
    // selected.
    ASSERT_EQ(dialog->m_pSelected, world->GetCustomFieldOrders().back().get());
    EXPECT_EQ(dialog->m_FieldOrderButtons.back()->m_crBackground, CCreateAndEditFieldOrdersDialog::kSelected);
    EXPECT_TRUE(dialog->m_btnDelete.IsWindowEnabled());
    EXPECT_EQ(dialog->m_CategoryButtons.size(), kit.state.GetUnitset()->GetUnitCategories().size());
}

TEST_F(FieldOrdersDialogTest, CategoriesToggleAndDeleteEmptiesThePanel) {
    New("Raiders");
    CCustomFieldOrder* order = dialog->m_pSelected;
    ASSERT_NE(order, nullptr);
    const CString first = dialog->m_CategoryButtons[0]->m_strName;
    const CString second = dialog->m_CategoryButtons[1]->m_strName;
    // The second category is clicked first, and the list is expected as {second, first}: it
    // follows the order of the clicks, not that of the buttons.
    ClickWindow(dialog->m_CategoryButtons[1].get());
    ClickWindow(dialog->m_CategoryButtons[0].get());
    Pump();
    EXPECT_EQ(std::vector<CString>(order->m_Categories.begin(), order->m_Categories.end()),
              (std::vector<CString>{second, first}));
    Screenshot("field-orders-categories");
    // Two clicks turn the category off and on again. A count of 2 afterwards shows that it was not
    // added twice.
    ClickWindow(dialog->m_CategoryButtons[0].get());
    ClickWindow(dialog->m_CategoryButtons[0].get());
    Pump();
    EXPECT_TRUE(order->m_Categories.Contains(first));
    EXPECT_EQ(order->m_Categories.GetCount(), 2);

    // Selecting the other order and back keeps the ticks.
    New("Guards");
    // Button 0 belongs to "Raiders", the order made first. Creating "Guards" had moved the
    // selection away from it.
    ClickWindow(dialog->m_FieldOrderButtons[0].get());
    Pump();
    EXPECT_EQ(dialog->m_pSelected, order);
    EXPECT_EQ(dialog->m_FieldOrderButtons[1]->m_crBackground, RGB(255, 255, 255));

    // Delete removes the selected order, "Raiders". The order pointer is not used after this, as
    // its record has left the world's list.
    ClickWindow(&dialog->m_btnDelete);
    Pump();
    EXPECT_EQ(Names(), std::vector<CString>{L"Guards"});
    // "Guards" still exists, but the selection does not pass to it, so the category panel is empty
    // and Delete is off.
    EXPECT_EQ(dialog->m_pSelected, nullptr);
    EXPECT_TRUE(dialog->m_CategoryButtons.empty());
    EXPECT_FALSE(dialog->m_btnDelete.IsWindowEnabled());
}

}  // namespace
}  // namespace qel::gui::test::fieldorders
