// Player restrictions and popup windows through their dialogs, by clicks and
// typing: the restriction lines and their order, players without an entry;
// a popup's defaults, its line breaks, Edit and Delete without a row, and a
// row whose player is missing.
#include "editors/map/MapEditorPlayerLimitations.h"
#include "editors/map/ScenarioPopupDialogs.h"
#include "tests/editors/map/ScenarioEditorTestKit.h"
#include "world/ScenarioPopupText.h"

namespace qel::editor::test {
namespace {

using ScenarioPanel = CMapEditorPlayerTools;

std::vector<std::wstring> RestrictionRowTexts(const CMapEditorPlayerLimitationsDialog& list) {
    std::vector<std::wstring> texts;
    for (const auto& row : list.GetRows()) texts.push_back(row->WindowText().Str());
    return texts;
}

TEST_F(ScenarioEditorTest, RestrictionsListUnderTheirPlayerWithoutGaps) {
    MakeScenario(3);
    // Player 2's entry is gone: the list goes from 1 to 3 without a gap.
    auto& players = Settings().m_Players;
    players.erase(players.begin() + 1);
    std::vector<std::wstring> texts;
    int thirdTop = 0;
    ScriptModal([&](CWnd* dialog) {
        auto* list = static_cast<CMapEditorPlayerLimitationsDialog*>(dialog);
        ScriptModal([&](CWnd* playerDialog) {
            ClickShown(L"Cannot make or accept peace offers");
            ClickShown(L"Cannot declare war");
            ClickOk(playerDialog);
        });
        // The second Edit button is player 3's.
        ClickWindow(qel::gui::test::FindWindowById(CMapEditorPlayerLimitationsDialog::kFirstEdit + 2, dialog));
        Pump();
        texts = RestrictionRowTexts(*list);
        for (const auto& row : list->GetRows())
            if (row->WindowText() == CString(L"Player 3, Name 3:")) thirdTop = qel::gui::test::RectInParent(row.get()).top;
        qel::gui::test::Screenshot("editor-restrictions");
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kRestrictions);
    const std::vector<std::wstring> expected = {L"Player 1, Name 1:", L"Edit", L"Player 3, Name 3:",
                                                L"Cannot declare war", L"Cannot make or accept peace offers", L"Edit"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(thirdTop, 10 + 22 + 30);
    EXPECT_TRUE(Settings().FindPlayer(3)->m_bCannotDeclareWar);
    EXPECT_TRUE(Settings().FindPlayer(3)->m_bCannotMakePeace);
    EXPECT_FALSE(Settings().FindPlayer(1)->m_bCannotDeclareWar);
}

TEST_F(ScenarioEditorTest, PopupsAreAddedEditedAndDeletedInTheWorld) {
    MakeScenario(2);
    const auto& popups = world->GetPopupTexts();
    ScriptModal([&](CWnd* dialog) {
        auto* list = static_cast<CScenarioPopupListDialog*>(dialog);
        // Edit and Delete without a row do nothing.
        ClickShown(L"Edit");
        ClickShown(L"Delete");
        // Add unchanged: player 1, turn 1, empty texts.
        ScriptModal([](CWnd* edit) { ClickOk(edit); });
        ClickShown(L"Add");
        // Add typed: several lines keep their breaks.
        ScriptModal([](CWnd* edit) {
            auto* popup = static_cast<CScenarioPopupEditDialog*>(edit);
            TypeInto(popup->GetTurnEdit(), "3");
            TypeInto(popup->GetTitleEdit(), "Landing");
            TypeInto(popup->GetTextEdit(), "First line\nSecond line");
            qel::gui::test::Screenshot("editor-popup-edit");
            ClickOk(edit);
        });
        ClickShown(L"Add");
        ASSERT_EQ(list->GetRows().size(), 2u);
        // The second row to player 2, through the player popup.
        ClickWindow(list->GetRows()[1].get());
        Pump();
        ScriptModal([](CWnd* edit) {
            auto* popup = static_cast<CScenarioPopupEditDialog*>(edit);
            ClickWindow(&popup->GetPlayerButton());
            Pump();
            ClickShown(L"Player 2");
            ClickOk(edit);
        });
        ClickShown(L"Edit");
        qel::gui::test::Screenshot("editor-popups");
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kPopups);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0]->m_iPlayer, 1);
    EXPECT_EQ(popups[0]->m_iTurn, 1);
    EXPECT_TRUE(popups[0]->m_strTitle.IsEmpty());
    EXPECT_TRUE(popups[0]->m_strText.IsEmpty());
    EXPECT_EQ(popups[1]->m_iPlayer, 2);
    EXPECT_EQ(popups[1]->m_iTurn, 3);
    EXPECT_EQ(popups[1]->m_strTitle, CString(L"Landing"));
    EXPECT_NE(popups[1]->m_strText.Find(L"First line"), -1);
    EXPECT_NE(popups[1]->m_strText.Find(L"\n"), -1) << qel::WideToUtf8(popups[1]->m_strText);

    // A popup of a missing player shows no flag; Delete takes the chosen one.
    auto orphan = std::make_unique<CScenarioPopupText>();
    orphan->m_iPlayer = 7;
    world->AddPopupText(std::move(orphan));
    ScriptModal([&](CWnd* dialog) {
        auto* list = static_cast<CScenarioPopupListDialog*>(dialog);
        ASSERT_EQ(list->GetRows().size(), 3u);
        EXPECT_FALSE(list->GetRows()[1]->Images().empty());
        EXPECT_TRUE(list->GetRows()[2]->Images().empty());
        ClickWindow(list->GetRows()[0].get());
        Pump();
        ClickShown(L"Delete");
        EXPECT_EQ(list->GetRows().size(), 2u);
        ClickOk(dialog);
    });
    ClickPanel(ScenarioPanel::kPopups);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0]->m_strTitle, CString(L"Landing"));
}

}  // namespace
}  // namespace qel::editor::test
