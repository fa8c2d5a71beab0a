// The war question before an attack on a nation at peace: the two choices act
// as a radio pair, and the order code acts on the answer the installed dialog
// gives (declaration sent and war both ways, a sneak attack allowed, or
// nothing at all).
#include "objects/OrderTargetChoice.h"
#include "objects/PoiMobile.h"
#include "server/WorldDescServer.h"
#include "tests/ui/diplomacy/RelationsTestKit.h"
#include "ui/diplomacy/DeclareWarDialog.h"
#include "ui/diplomacy/DiplomacyDialogsInstall.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/ingame/DiplomacyDialogs.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"

namespace qel::gui::test {
namespace {

// The game screen's side of the order code, as far as the war question goes.
class WarQuestionHost : public IOrderChoiceHost {
public:
    // Passes the question on to the installed dialogs, without a parent window. A player who
    // cannot be found counts as a cancel, so no question is shown for him.
    int AskWarOrSneakAttack(int player) override {
        const CPlayer* attacked = DiplomacyPlayer(player);
        return attacked ? GetDiplomacyDialogs().AskWarOrSneakAttack(nullptr, attacked->GetName()) : enumWarCancel;
    }
    // Only notes the player and changes no relation, so the war the test expects has to be set by
    // the order code itself.
    void SendDeclarationOfWar(int player) override { declared.push_back(player); }
    std::vector<int> declared;
};

class DeclareWarTest : public RelationsTest {
protected:
    // The base class comes first, as it builds the window session and the game; TearDown undoes
    // the steps in reverse order.
    void SetUp() override {
        RelationsTest::SetUp();
        InstallDiplomacyDialogs();
        SetOrderChoiceHost(&m_host);
    }
    void TearDown() override {
        SetOrderChoiceHost(nullptr);
        UninstallDiplomacyDialogs();
        RelationsTest::TearDown();
    }
    // Gives the first mobile of player 1 in the server's world, or null if he has none; the test
    // asserts on that before using it.
    CPoiMobile* OwnMobile() {
        for (IWorldPoi* poi : m_kit->state.GetServerWorld()->GetAllObjects())
            if (poi->GetOwner() == 1 && poi->AsPoiMobile()) return poi->AsPoiMobile();
        return nullptr;
    }
    CPoi* ObjectOf(int owner) {
        for (IWorldPoi* poi : m_kit->state.GetServerWorld()->GetAllObjects())
            if (poi->GetOwner() == owner)
                if (auto* object = dynamic_cast<CPoi*>(poi)) return object;
        return nullptr;
    }
    WarQuestionHost m_host;
};

TEST_F(DeclareWarTest, TheTwoChoicesTickAsAPair) {
    CDeclareWarOrSneakAttackDialog dialog(L"Name 2");
    ScriptModal([](CWnd* d) {
        auto& war = *static_cast<CDeclareWarOrSneakAttackDialog*>(d);
        CString question;
        war.GetQuestion().GetWindowText(question);
        EXPECT_EQ(question, CString(L"Attack Name 2?"));
        // The state is read from the picture a button carries, since the pair is drawn with
        // images.
        auto ticked = [&](CBCButton& b) { return b.HasImage(war.GetTickedBox()); };
        EXPECT_TRUE(ticked(war.GetDeclareWarButton()));
        EXPECT_FALSE(ticked(war.GetSneakAttackButton()));
        ClickWindow(&war.GetSneakAttackButton());
        // The choice is 0 for the sneak attack and 1 for the declaration, which is also ticked
        // when the dialog opens.
        EXPECT_EQ(war.m_nChoice, 0);
        EXPECT_FALSE(ticked(war.GetDeclareWarButton()));
        EXPECT_TRUE(ticked(war.GetSneakAttackButton()));
        Screenshot("declare-war-sneak-attack");
        ClickWindow(&war.GetDeclareWarButton());
        EXPECT_EQ(war.m_nChoice, 1);
        EXPECT_TRUE(ticked(war.GetDeclareWarButton()));
        war.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(DeclareWarTest, TheOrderCodeActsOnTheAnswer) {
    CPoiMobile* mobile = OwnMobile();
    CPoi* target = ObjectOf(2);
    ASSERT_TRUE(mobile && target);
    // The fields sneak and end say what the script does; the rest is what must follow. Both
    // answers confirmed with OK settle the matter, and only the cancel leaves it unsettled, even
    // though Sneak Attack was ticked.
    struct Case {
        const char* name;
        bool sneak;
        int end;
        bool settled;
        std::vector<int> declared;
        int relation;
        bool sneakAllowed;
    } cases[] = {
        {"OK untouched", false, IDOK, true, {2}, enumRelationWar, false},
        {"Sneak Attack then OK", true, IDOK, true, {}, enumRelationNeutral, true},
        {"Sneak Attack then Cancel", true, IDCANCEL, false, {}, enumRelationNeutral, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one world, so each starts from neutral again. With a as 1 and then 2, 3
        // - a gives the other player, which sets both directions.
        for (int a : {1, 2}) m_world->SetRelation(a, 3 - a, enumRelationNeutral);
        // The second case leaves the permission on; without this reset the third would find it
        // still set.
        m_world->SetSneakAttackAllowed(2, false);
        m_host.declared.clear();
        ScriptModal([&](CWnd* d) {
            auto& war = *static_cast<CDeclareWarOrSneakAttackDialog*>(d);
            if (c.sneak) ClickWindow(&war.GetSneakAttackButton());
            if (c.end == IDOK) war.OnOK();
            else war.EndDialog(IDCANCEL);
        });
        // SettleNeutralOwner opens the question and returns only after it is answered, so the
        // script is set up beforehand.
        COrderTargetChoice choice(m_world, mobile);
        EXPECT_EQ(choice.SettleNeutralOwner(*target), c.settled);
        // No script left over proves that the question was really asked; a leftover one would run
        // in the next case's dialog.
        EXPECT_EQ(PendingScripts(), 0u);
        EXPECT_EQ(m_host.declared, c.declared);
        EXPECT_EQ(m_world->GetRelation(1, 2), c.relation);
        EXPECT_EQ(m_world->GetRelation(2, 1), c.relation);
        EXPECT_EQ(m_world->IsSneakAttackAllowed(2), c.sneakAllowed);
    }
}

}  // namespace
}  // namespace qel::gui::test
