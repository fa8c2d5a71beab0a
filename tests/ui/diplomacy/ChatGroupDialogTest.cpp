// The chat group dialogs over the local player's world: creating, selecting,
// ticking and deleting groups, the ids of long lists, and the groups kept
// when the world is saved and read back.
#include "core/ByteStream.h"
#include "platform/gui/Edit.h"
#include "tests/ui/diplomacy/MailTestKit.h"
#include "ui/diplomacy/ChatGroupDialog.h"
#include "world/ChatRecords.h"

namespace qel::gui::test {
namespace {

// Keeps one dialog alive between the steps of a test. Open() has to come before ListedPlayers(),
// which reads m_dialog as it stands.
class ChatGroupDialogTest : public MailTest {
protected:
    // The dialog goes before the base fixture is torn down, so its window does not outlive what
    // MailTest set up.
    void TearDown() override {
        m_dialog.reset();
        MailTest::TearDown();
    }
    CChatGroupDialog& Open() {
        m_dialog = std::make_unique<CChatGroupDialog>();
        m_dialog->CreateModeless(nullptr);
        Pump();
        return *m_dialog;
    }
    // Ids come back in button order, so comparing with a vector checks the order of the list as
    // well as its members.
    std::vector<int> ListedPlayers() {
        std::vector<int> out;
        for (const auto& b : m_dialog->GetPlayerButtons()) out.push_back(static_cast<int>(b->m_nUserData3));
        return out;
    }
    std::unique_ptr<CChatGroupDialog> m_dialog;
};

TEST_F(ChatGroupDialogTest, GroupsAreMadeTickedAndDeletedInTheWorld) {
    CChatGroupDialog& dialog = Open();
    // "New Group" keeps itself open on an empty name and adds nothing.
    ScriptModal([](CWnd* d) {
        auto* create = dynamic_cast<CChatGroupCreateDialog*>(d);
        ASSERT_NE(create, nullptr);
        create->OnOK();
        EXPECT_TRUE(create->IsWindowVisible());
        create->GetNameEdit()->SetWindowText(L"Allies");
        create->OnOK();
    });
    // Runs the script above, which therefore has to be in place before this call.
    dialog.OnCreateGroup();
    dialog.AddGroup(L"");
    dialog.AddGroup(L"Rivals");
    // A reference to the world's own list: the later size and name checks see each change the
    // dialog makes.
    const auto& groups = m_world->GetChatGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->m_strName, CString(L"Allies"));
    EXPECT_EQ(groups.back()->m_strName, CString(L"Rivals"));  // the new one comes last
    EXPECT_TRUE(groups.back()->m_Players.empty());
    // Adding a group does not select it, so no group is selected until SelectGroup() below.
    EXPECT_EQ(dialog.GetSelectedGroup(), nullptr);
    EXPECT_EQ(dialog.GetGroupButtons().back()->m_crBackground, RGB(255, 255, 255));

    dialog.SelectGroup(CChatGroupDialog::kFirstGroup);
    EXPECT_EQ(dialog.GetSelectedGroup(), groups[0].get());
    EXPECT_EQ(ListedPlayers(), (std::vector<int>{2, 3}));  // never the shown player himself
    // The list is {2, 3}, so offset 1 ticks player 3.
    dialog.TogglePlayer(CChatGroupDialog::kFirstPlayer + 1);
    EXPECT_EQ(Ints(groups[0]->m_Players), std::vector<int>{3});
    EXPECT_TRUE(dialog.GetPlayerButtons()[1]->HasImage(&dialog.Tick(true)));
    Screenshot("chat-groups");
    // Two toggles cancel out: player 2 goes in and comes out again, which leaves {3}.
    dialog.TogglePlayer(CChatGroupDialog::kFirstPlayer);
    dialog.TogglePlayer(CChatGroupDialog::kFirstPlayer);
    EXPECT_EQ(Ints(groups[0]->m_Players), std::vector<int>{3});
    EXPECT_TRUE(dialog.GetPlayerButtons()[0]->HasImage(&dialog.Tick(false)));

    dialog.OnDeleteGroup();
    EXPECT_EQ(dialog.GetSelectedGroup(), nullptr);
    EXPECT_TRUE(dialog.GetPlayerButtons().empty());
    ASSERT_EQ(groups.size(), 1u);
    // With Allies gone, Rivals moves from index 1 to 0.
    EXPECT_EQ(groups[0]->m_strName, CString(L"Rivals"));
    dialog.OnDeleteGroup();  // nothing selected: nothing goes
    EXPECT_EQ(groups.size(), 1u);
}

TEST_F(ChatGroupDialogTest, TheTwentySecondGroupAnswersAndGroupsSurviveSaving) {
    CChatGroupDialog& dialog = Open();
    // The names run from G0 to G22, so offset 21 is G21, the twenty-second and not the last.
    for (int i = 0; i < 23; ++i) dialog.AddGroup(FormatString(L"G%d", i));
    ASSERT_EQ(dialog.GetGroupButtons().size(), 23u);
    dialog.SelectGroup(CChatGroupDialog::kFirstGroup + 21);
    ASSERT_NE(dialog.GetSelectedGroup(), nullptr);
    EXPECT_EQ(dialog.GetSelectedGroup()->m_strName, CString(L"G21"));
    dialog.TogglePlayer(CChatGroupDialog::kFirstPlayer);

    CByteStream saved;
    m_world->Serialize(saved);
    saved.SetPosition(0);
    // A fresh world for the same player 1, so the groups found in it can only come from the
    // stream.
    CWorldDescPlayer loaded(&Settings(), 1, false);
    ASSERT_TRUE(loaded.Deserialize(saved));
    ASSERT_EQ(loaded.GetChatGroups().size(), 23u);
    EXPECT_EQ(loaded.GetChatGroups()[21]->m_strName, CString(L"G21"));
    // Offset 0 in the player list was player 2, ticked before the save.
    EXPECT_EQ(Ints(loaded.GetChatGroups()[21]->m_Players), std::vector<int>{2});
}

}  // namespace
}  // namespace qel::gui::test
