// The trade item pickers: typed amounts kept to whole numbers of 0 or more,
// the map options never both set, objects listed from the world and from
// what it remembers, technologies the receiver lacks, and the pact's end turn.
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "server/PlayerTechnologyList.h"
#include "tests/ui/diplomacy/DiplomacyTestKit.h"
#include "ui/diplomacy/NonAggressionPactDialog.h"
#include "ui/diplomacy/TradePickers.h"

namespace qel::gui::test {
namespace {

// Checks how typed amounts become numbers, then runs each picker as a modal dialog and compares
// its public members with what was pressed or typed. The modal tests share one pattern: build the
// dialog, set its inputs, register a script with ScriptModal, then call DoModal. The script must
// come first, since DoModal returns only once the script has ended the dialog. Results are read
// from the dialog object afterwards, when its window is gone. The object and technology tests also
// call the list functions directly, so the rows in the picker can be told from the list behind
// them.
TEST(TradeAmountText, KeepsWholeAmountsOfZeroOrMore) {
    // The two parsers part ways only at 1e3: the lump sum stops at the letter and gives 1, the
    // amount per turn reads the exponent and gives 1000. Both drop fractions, turn negative or
    // unreadable text into 0 and stop at 1000000.
    struct Case {
        const wchar_t* text;
        int lumpSum, perTurn;
    } cases[] = {
        {L"12abc", 12, 12}, {L"-5", 0, 0},       {L"7.99", 7, 7},         {L"1e3", 1, 1000},
        {L"abc", 0, 0},     {L"", 0, 0},         {L"99999999999", 1000000, 1000000},
        {L" 40", 40, 40},   {L"nan", 0, 0},      {L"-0.5", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLumpSumText(c.text), c.lumpSum) << qel::WideToUtf8(CString(c.text));
        EXPECT_EQ(ParsePerTurnText(c.text), c.perTurn) << qel::WideToUtf8(CString(c.text));
    }
}

// Adds nothing to its base; it only gives these tests a suite name of their own.
class TradePickersTest : public DiplomacyTest {};

TEST_F(TradePickersTest, TheAmountDialogReadsBothBoxesOnOk) {
    CTradeAmountDialog dialog(L"Iron", 3, 4);
    ScriptModal([](CWnd* d) {
        auto* lump = dynamic_cast<CEdit*>(FindWindowById(CTradeAmountDialog::kLumpSumEdit, d));
        auto* perTurn = dynamic_cast<CEdit*>(FindWindowById(CTradeAmountDialog::kPerTurnEdit, d));
        ASSERT_TRUE(lump && perTurn);
        CString text;
        lump->GetWindowText(text);
        EXPECT_EQ(text, CString(L"3"));  // the amounts it came with
        // Both texts differ from the starting 3 and 4 and need parsing, so 12 and 7 can only come
        // from reading the boxes on OK.
        lump->SetWindowText(L"12abc");
        perTurn->SetWindowText(L"7.99");
        static_cast<CTradeAmountDialog*>(d)->OnOK();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nLumpSum, 12);
    EXPECT_EQ(dialog.m_nPerTurn, 7);

    CTradeAmountDialog cancelled(L"Iron", 3, 4);
    ScriptModal([](CWnd* d) {
        dynamic_cast<CEdit*>(FindWindowById(CTradeAmountDialog::kLumpSumEdit, d))->SetWindowText(L"80");
        // Ends the dialog without going through OnOK, so the typed 80 is not taken over and the
        // lump sum stays at 3.
        static_cast<CCustomDialog*>(d)->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.m_nLumpSum, 3);
}

TEST_F(TradePickersTest, TheMapOptionsAreNeverBothSet) {
    struct Case {
        // Buttons in the order they are pressed. The same one twice switches it on and off again;
        // one after the other leaves only the last.
        std::vector<UINT> presses;
        bool oneTime, ongoing;
    } cases[] = {
        {{CTradeMapDialog::kOngoingView, CTradeMapDialog::kOngoingView}, false, false},
        {{CTradeMapDialog::kMapPeek, CTradeMapDialog::kOngoingView}, false, true},
        {{CTradeMapDialog::kOngoingView, CTradeMapDialog::kMapPeek}, true, false},
    };
    for (const Case& c : cases) {
        CTradeMapDialog dialog(false, false);
        ScriptModal([&](CWnd* d) {
            for (UINT id : c.presses) {
                CWnd* button = FindWindowById(static_cast<int>(id), d);
                ASSERT_NE(button, nullptr);
                ClickWindow(button);
                // Lets each click take effect before the next, since the outcome depends on their
                // order.
                Pump();
            }
            // OnOK is not called here, so the flags checked below must already follow from the
            // presses.
            static_cast<CCustomDialog*>(d)->EndDialog(IDOK);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_bOneTime, c.oneTime);
        EXPECT_EQ(dialog.m_bOngoing, c.ongoing);
    }
}

TEST_F(TradePickersTest, ObjectsLostFromSightAreStillListedFromWhatTheWorldRemembers) {
    for (const auto& city : ListTradeObjects(*m_world, 1, enumPoiCity)) {
        EXPECT_EQ(city.m_iOwner, 1);
        EXPECT_EQ(city.m_iKind, enumPoiCity);
    }

    auto lost = std::make_unique<CPoiObjectIdAndName>();
    lost->m_iOwner = 2;
    lost->m_iKind = enumPoiCity;
    // An id found nowhere else in this test, so IsChosen further down can refer to this city
    // alone.
    lost->m_iId = 987654;
    lost->m_strName = L"Lost City";
    m_world->RememberIdentity(std::move(lost));
    const auto listed = ListTradeObjects(*m_world, 2, enumPoiCity);
    ASSERT_FALSE(listed.empty());
    // Remembered objects are expected at the end of the list, and the picker script relies on that
    // when it takes the last row.
    EXPECT_EQ(listed.back().m_strName, CString(L"Lost City"));
    EXPECT_TRUE(ListTradeObjects(*m_world, 2, enumPoiUnit).empty());  // a city is no unit

    // In the picker: pressing a row adds it, pressing it again takes it out;
    // a chosen entry no longer listed stays chosen.
    CTradePoiObjectDialog dialog(2);
    dialog.m_bCities = true;
    CPoiObjectIdAndName gone;
    // Matches none of the listed cities, so it has no row and could only be lost if the picker
    // rebuilt the selection from its rows.
    gone.m_iId = 555;
    gone.m_strName = L"Gone";
    dialog.m_Selection.push_back(gone);
    ScriptModal([](CWnd* d) {
        auto& picker = *static_cast<CTradePoiObjectDialog*>(d);
        ASSERT_FALSE(picker.GetRows().empty());
        CTradePickerRow& row = *picker.GetRows().back();
        EXPECT_EQ(row.m_crBackground, RGB(255, 255, 255));
        ClickWindow(&row);
        Pump();
        EXPECT_EQ(row.m_crBackground, CTradePoiObjectDialog::kChosen);
        EXPECT_TRUE(picker.IsChosen(987654));
        picker.EndDialog(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The earlier choice keeps its place at the front and the pressed city is added behind it.
    ASSERT_EQ(dialog.m_Selection.size(), 2u);
    EXPECT_EQ(dialog.m_Selection[0].m_iId, 555);
    EXPECT_EQ(dialog.m_Selection[1].m_strName, CString(L"Lost City"));

    CTradePoiObjectDialog empty(2);
    // Player 2 has no units to list, as the direct call above showed, so the picker shows its
    // label for no items in place of rows.
    empty.m_bUnits = true;
    ScriptModal([](CWnd* d) {
        auto& picker = *static_cast<CTradePoiObjectDialog*>(d);
        EXPECT_TRUE(picker.GetRows().empty());
        ASSERT_NE(picker.GetNoItemsLabel(), nullptr);
        picker.EndDialog(IDOK);
    });
    EXPECT_EQ(empty.DoModal(), IDOK);
}

// Player 2 gives and player 1 receives. Of the four technologies, Tanks drops out because the
// receiver has it and Rockets because it is on the bonus list; Radar and Jets remain in the
// giver's order.
TEST_F(TradePickersTest, ATechnologyTheReceiverHoldsOrIsHelpedWithIsNeverOffered) {
    auto known = std::make_unique<CPlayerTechnologyObjectList>();
    known->SetTechnologies(2, {L"Radar", L"Jets", L"Rockets", L"Tanks"});
    known->SetTechnologies(1, {L"Tanks"});
    m_world->SetKnownTechnologies(std::move(known));
    m_world->GetBonusTechnologiesRef().push_back(L"Rockets");  // player 1 researches it at double speed
    EXPECT_EQ(ListTradeTechnologies(*m_world, 2, 1), (std::vector<CString>{L"Radar", L"Jets"}));
    // With no record of the receiver the list is empty, rather than holding everything the giver
    // knows.
    EXPECT_TRUE(ListTradeTechnologies(*m_world, 2, 3).empty());  // nothing known of player 3

    CTradeTechnologyDialog dialog(2, 1);
    // Tanks is not on offer and so has no row, but a choice made earlier must survive.
    dialog.m_Selection = {L"Tanks"};
    ScriptModal([](CWnd* d) {
        auto& picker = *static_cast<CTradeTechnologyDialog*>(d);
        ASSERT_EQ(picker.GetRows().size(), 2u);
        // The second row is Jets, as the rows follow the order of the list checked above.
        ClickWindow(picker.GetRows()[1].get());
        Pump();
        picker.EndDialog(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_Selection, (std::vector<CString>{L"Tanks", L"Jets"}));  // the held one stays chosen
}

TEST_F(TradePickersTest, ThePactDialogProposesAndTakesTheTypedTurn) {
    struct Case {
        const wchar_t* typed;  // null: left as proposed
        // The dialog returns what was typed, even below the minimum of 8 or above the upper limit
        // of 105, and 0 for text without a number. Keeping to the earliest turn is left to the
        // caller.
        int result;
    } cases[] = {{nullptr, 25}, {L"3", 3}, {L"200", 200}, {L"x", 0}};
    for (const Case& c : cases) {
        CNonAggressionPactDialog dialog;
        dialog.m_nMinimumTurn = 8;  // turn 7
        // Whole-number division rounds down to a multiple of five: 27 / 5 = 5, times 5 is 25.
        dialog.m_nInitialTurn = (7 + 20) / 5 * 5;
        ScriptModal([&](CWnd* d) {
            auto& pact = *static_cast<CNonAggressionPactDialog*>(d);
            int lower = 0, upper = 0;
            pact.GetSpin()->GetRange32(lower, upper);
            // The range belongs to the arrows of the spin button; the cases 3 and 200 show that it
            // does not bind typed text.
            EXPECT_EQ(lower, 8);
            EXPECT_EQ(upper, 105);
            UDACCEL step;
            ASSERT_EQ(pact.GetSpin()->GetAccel(1, &step), 1u);
            EXPECT_EQ(step.nInc, 5u);
            if (c.typed) pact.GetTurnEdit()->SetWindowText(c.typed);
            pact.OnOK();
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nResultTurn, c.result);
    }
}

}  // namespace
}  // namespace qel::gui::test
