// The city dialog in a real window over a small rules set: its two forms, the
// queue and its money rule, the destroy marks, pausing, walking the cities
// that need orders, the blinking marker and the links it follows.
#include <algorithm>
#include <deque>

#include "app/AppState.h"
#include "app/TutorialWindow.h"
#include "app/VrelDlg.h"
#include "objects/CityTestKit.h"
#include "objects/ObjectServices.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/CityDialog.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/UnitTemplateDescriptionDialog.h"
#include "rules/UnitTemplate.h"
#include "rules/PictureLoader.h"
#include "rules/UnitTemplateImage.h"
#include "tests/toolkit/FrameReader.h"
#include "toolkit/ImageFilePictureLoader.h"

namespace qel::citytest {
namespace {

using namespace qel::gui::test;

// Fixture for the dialog tests: SetUp builds the rules, a city and a window session, Open puts a
// CCityDialog over the city, and the helpers click rows and read the result. The city belongs to
// player 1 and the world's m_iOwn is 1 as well, so Open gives the own form unless a test changes
// m_iOwn first. Queue reads the city itself while Option reads the dialog's rows, so a test can
// compare the model with what is shown.
class CityDialogTest : public CityTest {
protected:
    void SetUp() override {
        CityTest::SetUp();
        // Set before the session starts, so that code looking for a desktop message bus finds an
        // unusable address and the tests don't depend on the machine's desktop.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(1024, 768);
        // A failed assertion here makes gtest skip the test body but still run TearDown, which
        // therefore has to cope with a null m_dialog.
        ASSERT_TRUE(m_session->Ok());
        UseRepositoryPictures();
        AddUnit("Rifles", 20);
        CBuildingDescription* mill = AddBuilding("Mill", 40);
        mill->m_fProductionBonus = 2.0f;
        mill->m_strShortSummary = L"Grinds grain";
        CBuildingDescription* silo = AddBuilding("Silo", 30);
        silo->m_strShortSummary = L"Stores grain";
        m_pCity = AddCity(1, 10.0f);
        m_pCity->SetName(L"Avalon");
        // The order matters: the destroy toggles count the buildings in it, Mill as 0 and Silo as
        // 1. Being built already, neither is the improvement that the effects test looks for.
        m_pCity->AddBuilding(*mill);
        m_pCity->AddBuilding(*silo);
        // Same number as the city's owner, which is what gives the own form. The foreign test sets
        // 2, and 0 gives the own form too.
        w.world->m_iOwn = 1;
    }
    void TearDown() override {
        // The dialog's windows live in the session, so the dialog has to go first.
        m_dialog.reset();
        m_session.reset();
        SetFailureHandler(nullptr);
        SetProgramFolder(CString());
        CityTest::TearDown();
    }
    CCityDialog& Open(CCity* city) {
        // On a second call the new object is constructed while the old dialog still exists; the
        // assignment then deletes the old one, and the new window is created after that.
        // References from an earlier Open dangle from here on.
        m_dialog = std::make_unique<CCityDialog>(city);
        EXPECT_TRUE(m_dialog->CreateModeless(nullptr));
        Pump();
        return *m_dialog;
    }
    // Finds a row by its option name in the given dialog, or in m_dialog when none is given; a
    // test that runs its own modal dialog has to pass it, as m_dialog is null then. The row stays
    // owned by the dialog, so don't keep the pointer over a rebuild. Null means that the current
    // tab doesn't list the option.
    CCityRowButton* Option(const wchar_t* name, CCityDialog* dialog = nullptr) {
        for (const auto& row : (dialog ? dialog : m_dialog.get())->m_OptionButtons)
            if (row->m_strOptionName == name) return row.get();
        return nullptr;
    }
    std::vector<CString> Queue() const {
        std::vector<CString> names;
        for (int i = 0; i < m_pCity->GetBuildQueueCount(); ++i) names.push_back(m_pCity->GetBuildQueueItem(i));
        return names;
    }
    void ClickOption(const wchar_t* name) {
        // Looked up again on each call, because an earlier click may have rebuilt the rows. The
        // assertion below leaves this helper but not the calling test.
        CCityRowButton* row = Option(name);
        ASSERT_NE(row, nullptr) << qel::WideToUtf8(CString(name));
        ClickWindow(row);
        Pump();
    }

    // Declared before m_dialog: members are destroyed in reverse order, so the dialog would go
    // before its session even without TearDown.
    std::unique_ptr<Session> m_session;
    std::unique_ptr<CCityDialog> m_dialog;
    CCity* m_pCity = nullptr;
};

TEST_F(CityDialogTest, OwnFormListsOptionsAndShowsTheWorldMap) {
    CCityDialog& dialog = Open(m_pCity);
    EXPECT_TRUE(dialog.m_bOwnForm);
    EXPECT_EQ(RectOf(&dialog).Width(), 705);
    // Right tab 1 is the world map, the page the own form starts on; the foreign form starts on 2,
    // and the Description tab is 3.
    EXPECT_EQ(dialog.m_nRightTab, 1);
    EXPECT_TRUE(dialog.m_wndWorldMap.IsWindowVisible());
    EXPECT_NE(Option(L"<Money>"), nullptr);
    EXPECT_NE(Option(L"Rifles"), nullptr);
    EXPECT_EQ(Option(L"Mill"), nullptr);  // buildings are on the other tab
    EXPECT_TRUE(g_bCityDialogOpen);
    EXPECT_TRUE(IsModalUIOpen());  // the game screen's commands wait meanwhile
    Screenshot("city-dialog-own");
    // SendMessage runs the handler before it returns, so m_nLeftTab can be read without pumping.
    dialog.SendMessage(WM_COMMAND, CCityDialog::kShowImprovementOptions);
    EXPECT_EQ(dialog.m_nLeftTab, 1);
    // Deleting the dialog has to clear the global flag, or the game would go on believing that a
    // city dialog is open.
    m_dialog.reset();
    EXPECT_FALSE(g_bCityDialogOpen);
}

// An improvement's effects stop short of its turns: a long line is cut with
// "...".
TEST_F(CityDialogTest, ImprovementEffectsStayClearOfTheTurns) {
    // Not added to the city, so it is still offered as an option. Its two bonuses make a long
    // effects line; the ground-unit part alone is 0.2 x 10 population = 2.0.
    CBuildingDescription* barracks = AddBuilding("Barracks", 40);
    barracks->m_fGroundUnitProductionBonusXPopulation = 0.2f;
    barracks->m_fProductionBonus = 1.0f;
    CCityDialog& dialog = Open(m_pCity);
    dialog.SendMessage(WM_COMMAND, CCityDialog::kShowImprovementOptions);
    Pump();
    CCityRowButton* row = Option(L"Barracks");
    ASSERT_NE(row, nullptr);
    const CTextDesc* effects = nullptr;
    const CTextDesc* turns = nullptr;
    // The texts carry no names, so they are recognised by position: the effects at y 29, the turns
    // at (224, 22). Moving either in the row's layout means changing these numbers too.
    for (const auto& t : row->Texts()) {
        if (t->m_y == 29) effects = t.get();
        if (t->m_x == 224 && t->m_y == 22) turns = t.get();
    }
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(turns, nullptr);
    // The right edge is the start plus the measured width. With the turns at x 224, the effects
    // must end at 222 or before.
    EXPECT_LE(effects->m_x + GetTextWidth(effects->m_strText, nullptr), turns->m_x - 2)
        << qel::WideToUtf8(effects->m_strText);
    Screenshot("city-dialog-effects");
}

TEST_F(CityDialogTest, ForeignFormIsNarrowAndReadOnlyButGodsEyeSeesAll) {
    // The city's owner is 1, so this viewer is a stranger to it. Set before Open, since the form
    // is settled when the dialog is made.
    w.world->m_iOwn = 2;
    CCityDialog& dialog = Open(m_pCity);
    EXPECT_FALSE(dialog.m_bOwnForm);
    EXPECT_EQ(RectOf(&dialog).Size(), CSize(395, 500));
    EXPECT_EQ(dialog.m_nRightTab, 2);
    EXPECT_TRUE(dialog.m_OptionButtons.empty());
    // The foreign form doesn't merely hide these controls, it never creates them: GetSafeHwnd
    // gives null for a window that was not created.
    EXPECT_FALSE(dialog.m_wndQueue.GetSafeHwnd());
    EXPECT_FALSE(dialog.m_btnDescriptionTab.GetSafeHwnd());
    dialog.SendMessage(WM_COMMAND, CCityDialog::kShowImprovementOptions);  // inert
    EXPECT_EQ(dialog.m_nLeftTab, 0);
    EXPECT_TRUE(dialog.m_OptionButtons.empty());
    Screenshot("city-dialog-foreign");
    m_dialog.reset();

    w.world->m_iOwn = 0;  // the god's-eye view
    EXPECT_TRUE(Open(m_pCity).m_bOwnForm);
}

// The unit statistics page as the rules tools would install it, recording
// the template it is asked to show.
class CRecordedUnitPage : public IUnitTemplatePage {
public:
    // Keeps the address of the test's own variable, which has to outlive the page because the
    // setters write through it.
    explicit CRecordedUnitPage(const CUnitTemplate** shown) : m_pShown(shown) {}
    CWnd* CreatePage(const CRect& corners, CWnd* parent) override {
        // A plain static control is enough: the dialog needs a real window to place and show,
        // while the test looks at the recorded template.
        m_Page.CreateStatic(L"statistics", WS_CHILD | WS_VISIBLE, corners, parent);
        return &m_Page;
    }
    void SetUnitsubset(const CString&) override {}
    void SetUnitTemplate(const CUnitTemplate* unitTemplate) override { *m_pShown = unitTemplate; }
    // Records the first template of the pair and ignores the second, so both setters leave the
    // same kind of trace.
    void SetUnitTemplatePair(const CUnitTemplate* unitTemplate, const CUnitTemplate*) override {
        *m_pShown = unitTemplate;
    }

private:
    const CUnitTemplate** m_pShown;
    CBCStatic2 m_Page;
};

// The Description tab over a unit option shows that unit's statistics page.
TEST_F(CityDialogTest, TheDescriptionOfAUnitOptionIsItsStatisticsPage) {
    const CUnitTemplate* shown = nullptr;
    // Installed before Open so that the dialog finds it when it needs a page. The lambda holds a
    // reference to the local shown, hence the clearing at the end of the test.
    SetCompactUnitTemplatePageMaker([&shown] { return std::make_unique<CRecordedUnitPage>(&shown); });
    CCityDialog& dialog = Open(m_pCity);
    ClickWindow(&dialog.m_btnDescriptionTab);
    Pump();
    EXPECT_EQ(dialog.m_nRightTab, 3);
    CCityRowButton* rifles = Option(L"Rifles");
    ASSERT_NE(rifles, nullptr);
    const CPoint at = RectOf(rifles).CenterPoint();
    // Hovering rather than clicking, as a click would put Rifles in the queue. The description
    // follows the pointer once the clock has moved on, here by 200 ms.
    MouseMove(at.x, at.y);
    AdvanceClock(200);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetInternalName(), CString(L"Rifles"));
    EXPECT_TRUE(dialog.m_wndUnitDescription.IsWindowVisible());
    Screenshot("city-dialog-unit-statistics");
    // The page writes into the local shown, and m_dialog would otherwise live until TearDown,
    // after that variable is gone.
    m_dialog.reset();
    SetCompactUnitTemplatePageMaker({});
}

// A unit option and a queued unit show the unit type's picture beside their
// names, as buildings do.
TEST_F(CityDialogTest, UnitOptionsAndQueueEntriesShowTheUnitsPicture) {
    // The loader is a local, installed just for reading the picture and taken out straight after;
    // the image keeps what it has read.
    CImageFilePictureLoader loader;
    qel::SetPictureLoader(&loader);
    CUnitTemplateImage image;
    ASSERT_TRUE(image.ReadImageDesc(L"RifleInfantry"));
    qel::SetPictureLoader(nullptr);
    ASSERT_GT(image.GetPicture().GetWidth(), 10) << "the shipped picture, not the stand-in for a missing one";
    // Points at a local image, so it is set back to null before the test returns.
    context.unitPicture = &image;
    unitset.FindUnitTemplate(L"Rifles")->SetImageBase(L"RifleInfantry");
    Open(m_pCity);
    // Queues one unit, so the same picture can be looked for in an option row and in a queue row.
    ClickOption(L"Rifles");
    ASSERT_EQ(m_dialog->m_QueueButtons.size(), 1u);
    // A coloured pixel (the rows and their texts are grey) clear of the count
    // texts (x 9 and 29) and the caption (from 86 on the options, 66 in the
    // queue).
    auto pictureShows = [](CWnd* row, int left, int right) {
        // left and right are offsets inside the row; 4 px are left out at the top and bottom to
        // stay off its edges. A new frame is read on each call.
        const CRect r = RectOf(row);
        return qel::gui::test::CFrame().Any(CRect(r.left + left, r.top + 4, r.left + right, r.bottom - 4),
                                            [](int red, int green, int blue) {
                                                // The spread between the strongest and weakest
                                                // channel tells colour from grey: (120, 120, 120)
                                                // gives 0, while (160, 120, 90) gives 70 and counts.
                                                return std::max({red, green, blue}) - std::min({red, green, blue}) > 50;
                                            });
    };
    Screenshot("city-dialog-unit-pictures");
    EXPECT_FALSE(Option(L"Rifles")->Images().empty());
    EXPECT_TRUE(pictureShows(Option(L"Rifles"), 40, 80)) << "the option's picture";
    // The counter-check: if the grey row itself passed as coloured, the picture checks would prove
    // nothing.
    EXPECT_FALSE(pictureShows(Option(L"<Money>"), 40, 80)) << "money has none";
    EXPECT_TRUE(pictureShows(m_dialog->m_QueueButtons[0].get(), 16, 60)) << "the queue entry's picture";
    context.unitPicture = nullptr;
}

// Follows the queue through the rule: money twice gives one entry, Rifles then pushes it out, and
// money chosen after Rifles goes behind it. Removing the Rifles row leaves money alone.
TEST_F(CityDialogTest, MoneyStaysOnceAndLastAndAnyOtherItemReplacesIt) {
    Open(m_pCity);
    ClickOption(L"<Money>");
    ClickOption(L"<Money>");
    EXPECT_EQ(Queue(), std::vector<CString>{L"<Money>"});
    ClickOption(L"Rifles");
    EXPECT_EQ(Queue(), std::vector<CString>{L"Rifles"});
    ClickOption(L"<Money>");
    EXPECT_EQ(Queue(), (std::vector<CString>{L"Rifles", L"<Money>"}));
    ASSERT_EQ(m_dialog->m_QueueButtons.size(), 2u);
    // A queue row's click removes it; the rebuild it starts deletes the row itself.
    ClickWindow(m_dialog->m_QueueButtons[0].get());
    // The rebuild is finished by the pump, so the rows are counted after it and no pointer to the
    // clicked row is used again.
    Pump();
    EXPECT_EQ(Queue(), std::vector<CString>{L"<Money>"});
    EXPECT_EQ(m_dialog->m_QueueButtons.size(), 1u);
}

TEST_F(CityDialogTest, PausingGreysEveryQueueEntry) {
    Open(m_pCity);
    ClickOption(L"Rifles");
    // The same unit twice is two entries, unlike money, which gives the test two rows to check for
    // grey.
    ClickOption(L"Rifles");
    ClickWindow(&m_dialog->m_btnPause);
    Pump();
    // Pausing switches the city to wealth and leaves the queue as it is: both entries are still
    // there, just grey.
    EXPECT_TRUE(m_pCity->IsProducingWealth());
    ASSERT_EQ(m_dialog->m_QueueButtons.size(), 2u);
    for (const auto& row : m_dialog->m_QueueButtons) EXPECT_EQ(row->m_crText, RGB(120, 120, 120));
}

TEST_F(CityDialogTest, OneDestroyMarkThatASecondClickClears) {
    CCityDialog& dialog = Open(m_pCity);
    dialog.SendMessage(WM_COMMAND, CCityDialog::kShowCitySummary);
    Pump();
    auto toggle = [&](int k) {
        // The button's id is the first toggle's id plus the building's index in the city. It is
        // searched for on each call because a click may rebuild the page.
        CWnd* button = FindWindowById(CCityDialog::kFirstDestroyToggle + k, &dialog);
        ASSERT_NE(button, nullptr);
        ClickWindow(button);
        Pump();
    };
    toggle(0);
    EXPECT_EQ(m_pCity->GetBuildingToRemove(), CString(L"Mill"));
    // The city stores one name, so marking Silo replaces Mill rather than adding to it.
    toggle(1);
    EXPECT_EQ(m_pCity->GetBuildingToRemove(), CString(L"Silo"));
    Screenshot("city-dialog-summary");
    toggle(1);
    // An empty name stands for no mark.
    EXPECT_EQ(m_pCity->GetBuildingToRemove(), CString());
}

TEST_F(CityDialogTest, CancelKeepsTheQueueAndWalkModeVisitsCitiesEndingThisTurn) {
    CCity* second = AddCity(1, 5.0f);
    second->SetName(L"Brigadoon");
    CCity* busy = AddCity(1, 5.0f);
    busy->AddBuildOrder(L"Rifles");  // four turns of work: passed over
    // The busy city comes first on purpose: its Rifles need 20 / 5 = 4 turns, so the dialog has to
    // skip it and ask again to reach the second city.
    std::deque<CCity*> walk{busy, second};
    // Registered before DoModal, which blocks; the script runs while the dialog is up and has to
    // close it.
    ScriptModal([&](CWnd* wnd) {
        auto* dialog = dynamic_cast<CCityDialog*>(wnd);
        ASSERT_NE(dialog, nullptr);
        ClickWindow(Option(L"Rifles", dialog));
        Pump();
        dialog->OnCancel();  // walk on: the next city with a queue ending this turn
        EXPECT_EQ(dialog->m_pCity, second);
        EXPECT_TRUE(second->IsSelected());
        // The next city shows its own (empty) queue; beside the option, the
        // count of Rifles queued in all his cities: this one's and the busy one's.
        EXPECT_TRUE(dialog->m_QueueButtons.empty());
        CCityRowButton* rifles = Option(L"Rifles", dialog);
        ASSERT_NE(rifles, nullptr);
        std::vector<CString> counts;
        for (const auto& text : rifles->Texts())
            if (text->m_x < 20 && text->m_y == 15) counts.push_back(text->m_strText);
        // One in the first city, queued by the click above, and one in the busy city make 2. The
        // city now shown adds none.
        EXPECT_EQ(counts, std::vector<CString>{L"2"});
        dialog->OnOK();  // none left: closes
    });
    CCityDialog dialog(m_pCity);
    dialog.m_bWalkCitiesNeedingOrders = true;
    // Hands out the cities in order and null at the end. It doesn't test their queues: leaving out
    // the busy city is the dialog's work.
    dialog.m_pfnNextCityNeedingOrders = [&]() -> CCity* {
        if (walk.empty()) return nullptr;
        CCity* next = walk.front();
        walk.pop_front();
        return next;
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Moving on with Cancel didn't undo the order given in the first city.
    EXPECT_EQ(Queue(), std::vector<CString>{L"Rifles"});
}

// The dialog's OK is the tutorial's city-orders step: the page moves on once
// the city's queue holds what the page asks for.
TEST_F(CityDialogTest, OkIsTheTutorialsCityOrdersStep) {
    // Stands in for the game behind the tutorial. The build queue question is the one answered
    // from real data; the others return fixed empty or false answers.
    struct SQueues : ITutorialGame {
        CCity* city = nullptr;
        CString GetUnitTemplateName(int, bool) override { return CString(); }
        bool HasAttackOrderOnResource(int) override { return false; }
        bool HasOrderWithDestination(int) override { return false; }
        bool ResearchQueueHolds(const CString&) override { return false; }
        bool BuildQueueHolds(int id, const CString& name) override {
            // Without a city, or for another city's id, the answer is no, so an order elsewhere
            // can't complete the step.
            if (!city || city->GetId() != id) return false;
            for (int i = 0; i < city->GetBuildQueueCount(); ++i)
                if (city->GetBuildQueueItem(i) == name) return true;
            return false;
        }
    } queues;
    queues.city = m_pCity;
    g_pTutorialGame = &queues;
    g_bTutorialActive = true;
    g_nTutorialPage = 1;
    g_strTutorialTrigger = L"GiveCityOrdersToBuild-InfantryClass1";
    CCityDialog& dialog = Open(m_pCity);
    dialog.OnOK();
    // Kept in a variable and checked at the end, after the globals are put back, because
    // g_pTutorialGame points at the local queues.
    const int untouched = g_nTutorialPage;
    m_pCity->AddBuildOrder(L"Infantry (Class 1)");
    // Replaces the first dialog, so the reference named dialog must not be used below this line.
    CCityDialog& again = Open(m_pCity);
    again.OnOK();
    const int moved = g_nTutorialPage;
    g_bTutorialActive = false;
    g_strTutorialTrigger.Empty();
    g_pTutorialGame = nullptr;
    EXPECT_EQ(untouched, 1) << "no infantry queued yet";
    EXPECT_EQ(moved, 2);
}

TEST_F(CityDialogTest, TheMarkerBlinksEvery700ms) {
    CCityDialog& dialog = Open(m_pCity);
    CRect marker = RectOf(&dialog.m_lblMarker);
    const CPoint at = marker.CenterPoint();
    const COLORREF first = Probe(at.x, at.y);
    // One interval flips the marker and a second one flips it back, so the third reading has to
    // equal the first.
    AdvanceClock(700);
    const COLORREF second = Probe(at.x, at.y);
    AdvanceClock(700);
    EXPECT_NE(first, second);
    EXPECT_EQ(Probe(at.x, at.y), first);
    // One of the two phases is pure red; which of them comes first is left open.
    EXPECT_TRUE(first == RGB(255, 0, 0) || second == RGB(255, 0, 0));
}

TEST_F(CityDialogTest, OnlyTheProgramsOwnAddressesReachTheRulesBrowser) {
    CCityDialog& dialog = Open(m_pCity);
    // The refused addresses go first, while the stored address is still empty: that is how the
    // loop can tell that a refusal leaves it alone. An accepted one would stay stored.
    for (const wchar_t* refused : {L"file:x.html", L"http://x", L"", L"about:Blank"}) {
        EXPECT_FALSE(dialog.OnDescriptionLink(refused)) << qel::WideToUtf8(CString(refused));
        EXPECT_TRUE(dialog.m_strRulesBrowserAddress.IsEmpty());
    }
    EXPECT_TRUE(dialog.OnDescriptionLink(L"page:Contents.html"));
    EXPECT_EQ(dialog.m_strRulesBrowserAddress, CString(L"page:Contents.html"));
    EXPECT_TRUE(dialog.OnDescriptionLink(L"gen:BuildingList"));
}

// The city's own operation (the map's double click calls it) opens the dialog.
TEST_F(CityDialogTest, TheCitysOwnOperationOpensItsDialog) {
    // Connects the city's operation with the dialogs. It is undone before the result is checked,
    // so that later tests start without the connection.
    InstallInGameDialogs();
    bool opened = false;
    ScriptModal([&](CWnd* wnd) {
        auto* dialog = dynamic_cast<CCityDialog*>(wnd);
        opened = dialog && dialog->m_pCity == m_pCity;
        // ShowDescriptionDialog returns once the modal dialog is closed, so the script has to
        // press OK itself.
        if (dialog) dialog->OnOK();
    });
    m_pCity->ShowDescriptionDialog();
    UninstallInGameDialogs();
    EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace qel::citytest
