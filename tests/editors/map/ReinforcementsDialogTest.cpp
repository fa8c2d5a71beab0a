// The reinforcements list and the dialog of one reinforcement, run modally in
// the map editor's screen over its world's list.
#include "editors/map/NewReinforcementUnitDialog.h"
#include "editors/map/ReinforcementsDialog.h"
#include "objects/City.h"
#include "objects/PoiPD.h"
#include "rules/UnitTemplate.h"
#include "tests/editors/map/EditorDialogTestKit.h"
#include "toolkit/GeneralPopup2.h"

namespace qel::editortest {
namespace {

// Each test works through nested scripts. A callback handed to ScriptModal waits until a modal
// dialog opens and then drives it, so a script is queued before the DoModal or the click that
// opens its dialog. The outer script handles the list, an inner one the dialog of a single
// reinforcement, and both end by clicking OK. Checks inside a script look at the open dialogs;
// checks after DoModal look at the world's records. The fixture's city gives the records a place
// to arrive at.
class ReinforcementsTest : public EditorDialogTest {
protected:
    void SetUp() override {
        EditorDialogTest::SetUp();
        city = Add<CCity>(300.0f, 300.0f);
        city->SetName(L"Harbour");
    }
    // This is the world's own list and not a copy, so an index means something else once a record
    // has been added or deleted.
    const std::vector<std::unique_ptr<CReinforcementUnit>>& Records() const { return World()->GetReinforcementUnits(); }
    // The record belongs to player 2, while a new reinforcement starts with player 1; a copied
    // player can thus be told from the default.
    CReinforcementUnit* AddRecord(const CString& type, int location, int turn, const CString& name = L"") {
        auto record = std::make_unique<CReinforcementUnit>();
        record->m_strUnitType = type;
        record->m_iLocationId = location;
        record->m_iArrivalTurn = turn;
        record->m_iPlayer = 2;
        record->m_strUnitName = name;
        // The plain pointer is taken before the move empties the unique_ptr. The world owns the
        // record from then on.
        CReinforcementUnit* raw = record.get();
        World()->AddReinforcementUnit(std::move(record));
        return raw;
    }
    // The texts come in the order name and type, turn, place. A place that can't be found adds no
    // entry, so such a row gives two texts instead of three.
    static std::vector<std::string> RowTexts(const CReinforcementsDialog& d, size_t row) {
        std::vector<std::string> out;
        for (const auto& t : d.m_Rows[row].button->Texts()) out.push_back(qel::WideToUtf8(t->m_strText));
        return out;
    }
    static void ChoosePopupItem(const wchar_t* caption) {
        CWnd* item = FindWindowByText(caption);
        // A failed ASSERT leaves just this helper; the calling script goes on with its next line.
        ASSERT_NE(item, nullptr) << qel::WideToUtf8(CString(caption));
        ClickWindow(item);
        Pump();
    }
    CString FirstType() const { return Rules()->GetUnitTemplates().front()->GetInternalName(); }

    CCity* city = nullptr;
};

TEST_F(ReinforcementsTest, AddWithoutASelectionStartsFromDefaultsAndNeedsAPlace) {
    CReinforcementsDialog list(g_pMainDlg);
    ScriptModal([&](CWnd*) {
        // Queued before the click on Add, since that click opens the dialog this script has to
        // drive and close.
        ScriptModal([&](CWnd* opened) {
            auto* d = dynamic_cast<CNewReinforcementUnitDialog*>(opened);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->m_nPlayer, 1);
            // With no row selected the unit is the first template of the rules set, the turn is 2
            // and the place is a dash.
            EXPECT_EQ(d->m_btnUnit.WindowText(), FirstType());
            EXPECT_EQ(d->m_btnLocation.WindowText(), CString(L"-"));
            EXPECT_EQ(d->m_pTurnEdit->WindowText(), CString(L"2"));
            // No place yet: OK is refused with a beep.
            const size_t beeps = Sounds().size();
            ClickWindow(&d->m_btnOK);
            EXPECT_TRUE(d->IsWindowVisible());
            EXPECT_GT(Sounds().size(), beeps);
            ClickWindow(&d->m_btnLocation);
            // The popup item is indented by three spaces, and the caption has to match with them;
            // the button then shows the bare name.
            ChoosePopupItem(L"   Harbour");
            EXPECT_EQ(d->m_btnLocation.WindowText(), CString(L"Harbour"));
            Retype(*d->m_pNameEdit, "First Guards");
            Retype(*d->m_pTurnEdit, "7");
            Screenshot("editor_new_reinforcement");
            ClickWindow(&d->m_btnOK);
        });
        ClickWindow(&list.m_btnAdd);
        Pump();
        // Stops the script here if the row is missing, because RowTexts indexes the rows without a
        // check.
        ASSERT_EQ(list.m_Rows.size(), 1u);
        const std::vector<std::string> texts = RowTexts(list, 0);
        ASSERT_EQ(texts.size(), 3u);
        // Name and type share one text, split by a line break: "First Guards", then the type's
        // internal name.
        EXPECT_EQ(texts[0], "First Guards\n" + qel::WideToUtf8(FirstType()));
        EXPECT_EQ(texts[1], "Turn: 7");
        EXPECT_EQ(texts[2], "Harbour");
        Screenshot("editor_reinforcements");
        ClickWindow(&list.m_btnOK);
    });
    EXPECT_EQ(list.DoModal(), IDOK);
    ASSERT_EQ(Records().size(), 1u);
    const CReinforcementUnit& r = *Records()[0];
    EXPECT_EQ(r.m_iPlayer, 1);
    EXPECT_EQ(r.m_strUnitType, FirstType());
    // The place is stored as the city's object id; the name "Harbour" is just what the dialogs
    // show for it.
    EXPECT_EQ(r.m_iLocationId, city->GetObjectId());
    EXPECT_EQ(r.m_iArrivalTurn, 7);
    EXPECT_EQ(r.m_strUnitName, CString(L"First Guards"));
}

TEST_F(ReinforcementsTest, AddWithASelectionCopiesAllButTheName) {
    // The third template, player 2 and turn 5 each differ from the defaults (first template,
    // player 1, turn 2), so a dialog that ignored the selection would fail the checks below. The
    // rules set needs at least three templates.
    const CString type = Rules()->GetUnitTemplates()[2]->GetInternalName();
    AddRecord(type, city->GetObjectId(), 5, L"Old Guard");
    CReinforcementsDialog list(g_pMainDlg);
    ScriptModal([&](CWnd*) {
        ClickWindow(list.m_Rows[0].button.get());
        // The grey background marks the row as selected, which is what Add copies from.
        EXPECT_EQ(list.m_Rows[0].button->m_crBackground, RGB(220, 220, 220));
        ScriptModal([&](CWnd* opened) {
            auto* d = dynamic_cast<CNewReinforcementUnitDialog*>(opened);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->m_nPlayer, 2);
            EXPECT_EQ(d->m_strUnitType, type);
            EXPECT_EQ(d->m_btnLocation.WindowText(), CString(L"Harbour"));
            EXPECT_EQ(d->m_pTurnEdit->WindowText(), CString(L"5"));
            // The name is the one field left blank: "Old Guard" stays with the first record.
            EXPECT_TRUE(d->m_pNameEdit->WindowText().IsEmpty());
            ClickWindow(&d->m_btnOK);
        });
        ClickWindow(&list.m_btnAdd);
        Pump();
        EXPECT_EQ(list.m_Rows.size(), 2u);
        ClickWindow(&list.m_btnOK);
    });
    list.DoModal();
    ASSERT_EQ(Records().size(), 2u);
    // The new record stands after the one it was copied from, so it is at index 1.
    EXPECT_EQ(Records()[1]->m_strUnitType, type);
    EXPECT_EQ(Records()[1]->m_iArrivalTurn, 5);
    EXPECT_TRUE(Records()[1]->m_strUnitName.IsEmpty());
}

TEST_F(ReinforcementsTest, EditAndDeleteNeedASelection) {
    AddRecord(FirstType(), city->GetObjectId(), 3, L"Scouts");
    CReinforcementsDialog list(g_pMainDlg);
    ScriptModal([&](CWnd*) {
        // Nothing selected: neither opens a dialog nor changes the list.
        ClickWindow(&list.m_btnEdit);
        ClickWindow(&list.m_btnDelete);
        Pump();
        EXPECT_EQ(Records().size(), 1u);
        // The outer script is already running and no inner one is queued yet, so the count is zero
        // at this point.
        EXPECT_EQ(PendingScripts(), 0u);
        ClickWindow(list.m_Rows[0].button.get());
        ScriptModal([&](CWnd* opened) {
            auto* d = dynamic_cast<CNewReinforcementUnitDialog*>(opened);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->m_pNameEdit->WindowText(), CString(L"Scouts"));
            Retype(*d->m_pTurnEdit, "9");
            ClickWindow(&d->m_btnOK);
        });
        ClickWindow(&list.m_btnEdit);
        Pump();
        // Read while the list is still open: the dialog's OK has already changed the turn from 3
        // to 9 in the world, before the list's own OK.
        EXPECT_EQ(Records()[0]->m_iArrivalTurn, 9);
        // No second click on the row is needed, as the selection outlasts the edit.
        ClickWindow(&list.m_btnDelete);
        Pump();
        EXPECT_TRUE(list.m_Rows.empty());
        // The selection has to go with its record; otherwise a later Edit or Delete would work on
        // a deleted one.
        EXPECT_EQ(list.m_pSelected, nullptr);
        ClickWindow(&list.m_btnOK);
    });
    list.DoModal();
    EXPECT_TRUE(Records().empty());
}

TEST_F(ReinforcementsTest, ALostPlaceShowsNoTextAndAnUnknownTypeIsGreyButDeletable) {
    auto* point = Add<CReinforcementsPoint>(100.0f, 100.0f);
    point->m_iNumber = 4;
    CCity* gone = Add<CCity>(400.0f, 400.0f);
    AddRecord(FirstType(), point->GetObjectId(), 2);
    AddRecord(FirstType(), gone->GetObjectId(), 2);
    AddRecord(L"No Such Unit", city->GetObjectId(), 2);
    // Removed after its record was made, so that the record keeps an id that leads to no object.
    World()->RemoveObject(gone->GetObjectId());
    CReinforcementsDialog list(g_pMainDlg);
    ScriptModal([&](CWnd*) {
        ASSERT_EQ(list.m_Rows.size(), 3u);
        // The place text of a reinforcement point is built from its number, here 4.
        EXPECT_EQ(RowTexts(list, 0).back(), "Reinforcement Point: 4");
        EXPECT_EQ(RowTexts(list, 1).size(), 2u);  // unit and turn: no place
        // The colour is checked on the first text, the one holding the unit type. The row is still
        // listed and can be selected.
        EXPECT_EQ(list.m_Rows[2].button->Texts().front()->m_crColor, CReinforcementsDialog::kUnknownTypeText);
        ClickWindow(list.m_Rows[2].button.get());
        ClickWindow(&list.m_btnDelete);
        Pump();
        ClickWindow(&list.m_btnOK);
    });
    list.DoModal();
    ASSERT_EQ(Records().size(), 2u);
    // Both remaining records have the known type, which shows that the deleted one was the chosen
    // third row and not a neighbour.
    for (const auto& r : Records()) EXPECT_EQ(r->m_strUnitType, FirstType());
}

// Runs the single dialog without the list; its fields are filled before DoModal, as the list would
// otherwise do.
TEST_F(ReinforcementsTest, AnUnknownTypeIsRefusedUntilAKnownOneIsChosen) {
    CNewReinforcementUnitDialog d(g_pMainDlg);
    d.m_strUnitType = L"Infantry (Class 1)";  // not in the default rules set
    // With a valid place set, the unknown type is the remaining reason for OK to be refused.
    d.m_nLocation = city->GetObjectId();
    // Guards the premise: if the rules set ever gained this type, the test would stop here instead
    // of failing in a confusing way.
    ASSERT_EQ(Rules()->FindUnitTemplate(d.m_strUnitType), nullptr);
    ScriptModal([&](CWnd*) {
        ClickWindow(&d.m_btnOK);
        EXPECT_TRUE(d.IsWindowVisible());
        ClickWindow(&d.m_btnUnit);
        // The popup offers external names while the dialog keeps the internal one, hence the
        // different getter in the last check.
        ChoosePopupItem(Rules()->GetUnitTemplates()[1]->GetExternalName());
        ClickWindow(&d.m_btnOK);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.m_strUnitType, Rules()->GetUnitTemplates()[1]->GetInternalName());
}

}  // namespace
}  // namespace qel::editortest
