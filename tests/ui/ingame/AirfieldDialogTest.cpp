// The airfield dialog in a real window over a small rules set: the options it
// lists and which clicks queue, the queue rows that remove themselves, the
// summary, the narrow foreign form, and the improvement page's sections.
#include <algorithm>

#include "common/CommonStateTestKit.h"
#include "objects/Airfield.h"
#include "objects/CityTestKit.h"
#include "objects/ObjectServices.h"
#include "rules/AirfieldImprovement.h"
#include "rules/TechnologyDesc.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/AirfieldDialog.h"
#include "ui/ingame/AirfieldImprovementWindow.h"
#include "ui/ingame/InGameDialogs.h"

namespace qel::citytest {
namespace {

using namespace qel::gui::test;

// Runs the airfield dialog and the improvement page in real windows and checks them against the
// airfield's queue and the rules records. Two fixtures share the work: this one builds a world
// with one airfield of player 1 for the dialog, and the second, further down, shows a single
// improvement record on a page without any dialog. Dialog tests add improvements and set the world
// up first and then call Open, because the dialog builds its form and its option list from that
// state. Clicks go through the window and are pumped before the queue is read. A change made to
// the rules context after opening needs an explicit rebuild.
class AirfieldDialogTest : public CityTest {
protected:
    void SetUp() override {
        CityTest::SetUp();
        // Set before the session starts, and with overwrite on, so that the tests do not connect
        // to the desktop's own session bus.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // Turns failures reported by the toolkit into test failures. It is installed before the
        // session, so trouble while starting up is caught too.
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(1024, 768);
        ASSERT_TRUE(m_session->Ok());
        UseRepositoryPictures();
        // Makes the airfield the local player's own, which gives the full form; the test of the
        // foreign form changes this before it opens the dialog.
        w.world->m_iOwn = 1;
        m_pAirfield = w.Add<CAirfield>();
        m_pAirfield->SetOwner(1);
        m_pAirfield->SetName(L"Kestrel Field");
        m_pAirfield->SetPosition(60.0f, 60.0f);
    }
    // The dialog's windows need the session, so the dialog goes first. The failure handler stays
    // until both are gone and still reports what goes wrong while they close.
    void TearDown() override {
        m_dialog.reset();
        m_session.reset();
        SetFailureHandler(nullptr);
        SetProgramFolder(CString());
        CityTest::TearDown();
    }
    // Adds the record to the rules and also to the list of what may be built from the start. The
    // same text serves as internal and external name, so tests can use one name for both the
    // option rows and the queue. The rules own the record; the returned pointer is for later
    // changes.
    CAirfieldImprovement* AddImprovement(const char* name, float turns) {
        auto record = std::make_unique<CAirfieldImprovement>(&unitset);
        record->m_strInternalName = CString(name);
        record->m_strExternalName = CString(name);
        record->m_strShortSummary = L"Keeps aircraft flying";
        record->m_fProductionCost = turns;
        CAirfieldImprovement* raw = record.get();
        unitset.AddAirfieldImprovement(std::move(record));
        unitset.GetInitiallyBuildableAirfieldImprovements().push_back({L"Std", CString(name)});
        return raw;
    }
    // Uses EXPECT because the ASSERT macros cannot stand in a function that returns a value. A
    // second call replaces the dialog and ends the earlier reference.
    CAirfieldDialog& Open() {
        m_dialog = std::make_unique<CAirfieldDialog>(m_pAirfield, -1);
        EXPECT_TRUE(m_dialog->CreateModeless(nullptr));
        Pump();
        return *m_dialog;
    }
    // The list may hold controls that are no options, such as the (none) label, so only rows of
    // the right type are compared. Rebuilding the options replaces the rows; look a row up again
    // instead of keeping the pointer.
    CDeferredRowButton* Option(const wchar_t* name) {
        for (const auto& control : m_dialog->m_OptionButtons)
            if (auto* row = dynamic_cast<CDeferredRowButton*>(control.get()); row && row->m_strName == name) return row;
        return nullptr;
    }
    void ClickOption(const wchar_t* name) {
        CDeferredRowButton* row = Option(name);
        ASSERT_NE(row, nullptr) << qel::WideToUtf8(CString(name));
        ClickWindow(row);
        Pump();
    }
    // Returns a copy, so a result kept from before a click does not change with the queue.
    std::vector<CString> Queue() const { return m_pAirfield->GetImprovementQueue(); }

    std::unique_ptr<Session> m_session;
    std::unique_ptr<CAirfieldDialog> m_dialog;
    CAirfield* m_pAirfield = nullptr;
};

TEST_F(AirfieldDialogTest, WithNothingAllowedTheOptionsSayNone) {
    CAirfieldDialog& dialog = Open();
    ASSERT_EQ(dialog.m_OptionButtons.size(), 1u);
    // The one control must not be an option row, or a click on it could be taken for a request to
    // build.
    EXPECT_EQ(dynamic_cast<CDeferredRowButton*>(dialog.m_OptionButtons[0].get()), nullptr);
    auto* label = dynamic_cast<CBCButton*>(dialog.m_OptionButtons[0].get());
    ASSERT_TRUE(label && !label->Texts().empty());
    EXPECT_EQ(label->Texts().front()->m_strText, CString(L"(none)"));
}

// Only what the airfield may build now is queued: not one it has, not one
// that heads the queue (greyed or first), but one later in the queue again.
TEST_F(AirfieldDialogTest, ClicksQueueOnlyWhatTheAirfieldMayBuildNow) {
    AddImprovement("Tower", 2.0f);
    AddImprovement("Hangar", 3.0f);
    AddImprovement("Radar", 1.0f);
    // Built before the dialog opens, so its row is already grey when the options are first listed.
    m_pAirfield->AddImprovement(L"Radar");
    CAirfieldDialog& dialog = Open();
    ASSERT_NE(Option(L"Radar"), nullptr);
    EXPECT_EQ(Option(L"Radar")->m_crText, RGB(130, 130, 130));  // it has one: greyed
    EXPECT_EQ(Option(L"Radar")->m_crBackground, RGB(230, 230, 230));

    ClickOption(L"Radar");
    EXPECT_TRUE(Queue().empty());
    ClickOption(L"Tower");
    ClickOption(L"Tower");  // heads the queue now
    EXPECT_EQ(Queue(), std::vector<CString>{L"Tower"});
    // Tower stays at the head throughout, so neither click meets Hangar in first place and both
    // are taken.
    ClickOption(L"Hangar");
    ClickOption(L"Hangar");  // later in the queue: added again
    EXPECT_EQ(Queue(), (std::vector<CString>{L"Tower", L"Hangar", L"Hangar"}));
    ASSERT_EQ(dialog.m_QueueButtons.size(), 3u);
    Screenshot("airfield-dialog-own");

    // A queue row's click removes it; the rebuild it starts frees the row after the click.
    ClickWindow(dialog.m_QueueButtons[0].get());
    Pump();
    EXPECT_EQ(Queue(), (std::vector<CString>{L"Hangar", L"Hangar"}));
    EXPECT_EQ(dialog.m_QueueButtons.size(), 2u);
}

// What the owner's unit subset may never build is not listed; what waits
// for a technology is listed greyed and taken once the technology is known.
TEST_F(AirfieldDialogTest, ALockedImprovementShowsGreyedAndAForbiddenOneNotAtAll) {
    AddImprovement("Tower", 2.0f);
    AddImprovement("Hangar", 3.0f);
    // Takes out the entry AddImprovement has just put at the end, Hangar's, so that only the
    // technology below can unlock it. Adding Radar before this line would remove the wrong entry.
    unitset.GetInitiallyBuildableAirfieldImprovements().pop_back();
    auto jets = std::make_unique<CTechnologyDesc>(&unitset);
    jets->m_strName = L"Jets";
    jets->m_EnableAirfieldImprovements.push_back(L"Hangar");
    unitset.AddTechnology(std::move(jets));
    CAirfieldImprovement* radar = AddImprovement("Radar", 1.0f);
    // Radar may be built from the start, but its rule admits only the subset Navy, which is not
    // the owner's. That leaves it out of the list altogether instead of greying it.
    radar->m_AllowUnitsubset.m_bPos = true;
    radar->m_AllowUnitsubset.m_names = {L"Navy"};
    CAirfieldDialog& dialog = Open();
    EXPECT_EQ(Option(L"Radar"), nullptr);
    ASSERT_NE(Option(L"Hangar"), nullptr);
    EXPECT_EQ(Option(L"Hangar")->m_crText, RGB(130, 130, 130));
    ASSERT_NE(Option(L"Tower"), nullptr);
    EXPECT_NE(Option(L"Tower")->m_crText, RGB(130, 130, 130));
    Screenshot("airfield-dialog-locked");
    ClickOption(L"Hangar");
    EXPECT_TRUE(Queue().empty()) << "nothing to build it with yet";

    // The technology is granted straight in the test's context, which tells the dialog nothing;
    // hence the rebuild by hand and the fresh look at the row.
    context.playerWorlds.insert(1);
    context.playerWorldKnows.insert({1, L"Jets"});
    dialog.RebuildImprovementOptions();
    ASSERT_NE(Option(L"Hangar"), nullptr);
    EXPECT_NE(Option(L"Hangar")->m_crText, RGB(130, 130, 130));
    ClickOption(L"Hangar");
    EXPECT_EQ(Queue(), std::vector<CString>{L"Hangar"});
}

TEST_F(AirfieldDialogTest, SummaryListsTheImprovementsBelowTheProductionLines) {
    AddImprovement("Tower", 2.0f);
    m_pAirfield->AddImprovement(L"Tower");
    // The getter hands out a const list, and the test needs an amount per turn in it so that the
    // summary has production lines above the improvements.
    const_cast<CStringAndFloatList&>(unitset.GetAirfieldAmountsPerTurn()).SetValue(L"Money", -2.0f);
    CAirfieldDialog& dialog = Open();
    dialog.SendMessage(WM_COMMAND, CAirfieldDialog::kShowSummary);
    Pump();
    ASSERT_EQ(dialog.m_ImprovementButtons.size(), 1u);
    // Adding the scroll offset gives the position within the content, so the comparison holds
    // however far the summary is scrolled.
    const int withResources = RectInParent(dialog.m_ImprovementButtons[0].get()).top + dialog.m_wndSummary.m_nScrollY;
    EXPECT_GT(withResources, 47);

    w.settings.m_bResources = false;
    // Sending the command again fills the summary anew under the changed setting. Without
    // production lines the first improvement moves up to 47, the height the first measurement had
    // to exceed.
    dialog.SendMessage(WM_COMMAND, CAirfieldDialog::kShowSummary);
    Pump();
    ASSERT_EQ(dialog.m_ImprovementButtons.size(), 1u);
    EXPECT_EQ(RectInParent(dialog.m_ImprovementButtons[0].get()).top + dialog.m_wndSummary.m_nScrollY, 47);
}

TEST_F(AirfieldDialogTest, AForeignAirfieldOpensNarrowOnTheSummary) {
    AddImprovement("Tower", 2.0f);
    // The airfield still belongs to player 1, so with player 2 as the local one it is foreign.
    // This has to happen before Open, which picks the form.
    w.world->m_iOwn = 2;
    CAirfieldDialog& dialog = Open();
    EXPECT_FALSE(dialog.m_bOwnForm);
    EXPECT_EQ(RectOf(&dialog).Size(), CSize(395, 500));
    EXPECT_EQ(dialog.m_nRightTab, 2);
    // No window handle means the control was not created at all, rather than created and hidden.
    EXPECT_FALSE(dialog.m_btnDescriptionTab.GetSafeHwnd());
    EXPECT_FALSE(dialog.m_wndQueue.GetSafeHwnd());
    EXPECT_TRUE(dialog.m_OptionButtons.empty());
    Screenshot("airfield-dialog-foreign");
}

TEST_F(AirfieldDialogTest, HoveringAnOptionOnTheDescriptionTabDescribesIt) {
    AddImprovement("Tower", 2.0f);
    CAirfieldDialog& dialog = Open();
    // The description tab has to be in front before the mouse moves, as hovering is expected to
    // fill that tab.
    dialog.SendMessage(WM_COMMAND, CAirfieldDialog::kShowDescription);
    const CPoint at = RectOf(Option(L"Tower")).CenterPoint();
    MouseMove(at.x, at.y);
    // The test's clock moves only by hand, so a hover that waits for a timer needs this step to
    // take effect.
    AdvanceClock(60);
    EXPECT_EQ(dialog.m_strDescriptionName, CString(L"Tower"));
    ASSERT_TRUE(dialog.m_pDescription);
    EXPECT_TRUE(dialog.m_pDescription->IsWindowVisible());
}

TEST_F(AirfieldDialogTest, OnlyTheProgramsOwnAddressesReachTheRulesBrowser) {
    CAirfieldDialog& dialog = Open();
    for (const wchar_t* refused : {L"http://x", L"file:x.html", L"", L"about:Blank"})
        EXPECT_FALSE(dialog.OnDescriptionLink(refused)) << qel::WideToUtf8(CString(refused));
    // Checked between the refused addresses and the accepted one, to show that a refusal leaves no
    // address behind.
    EXPECT_TRUE(dialog.m_strRulesBrowserAddress.IsEmpty());
    EXPECT_TRUE(dialog.OnDescriptionLink(L"gen:BuildingList"));
}

// Without the game screen the airfield's own operation opens nothing.
TEST_F(AirfieldDialogTest, TheAirfieldsOwnOperationNeedsTheGameScreen) {
    // With the dialogs installed the call could open one; otherwise the missing dialog would say
    // nothing about the game screen.
    InstallInGameDialogs();
    m_pAirfield->ShowDescriptionDialog();  // an unscripted modal loop would fail the test
    UninstallInGameDialogs();
    EXPECT_EQ(PendingScripts(), 0u);
}

// ---------------------------------------------------------------------------

class AirfieldImprovementPage : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_owner.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 460), nullptr, 0);
        m_page.Create(CRect(10, 10, 360, 450), &m_owner);
        m_page.m_pUnitset = &m_unitset;
        m_record.m_strExternalName = L"Hangar";
        m_record.m_fProductionCost = 3.0f;
        m_record.m_costs.SetValue(L"Iron", 5.0f);
        Pump();
    }
    void TearDown() override {
        m_page.DestroyWindow();
        m_owner.DestroyWindow();
        DialogTest::TearDown();
    }
    // Hands the record to the page on each call, so changes made since SetUp are included. Empty
    // lines are dropped, which makes the last entry the last visible text.
    std::vector<CString> Shown() {
        m_page.SetAirfieldImprovement(&m_record);
        std::vector<CString> out;
        for (const CString& text : m_page.GetLineTexts())
            if (!text.IsEmpty()) out.push_back(text);
        return out;
    }
    // The lines between a heading and the next one.
    static std::vector<CString> Section(const std::vector<CString>& lines, const wchar_t* heading) {
        auto at = std::find(lines.begin(), lines.end(), CString(heading));
        std::vector<CString> out;
        if (at == lines.end()) return out;
        for (++at; at != lines.end() && at->Right(1) != L":"; ++at) out.push_back(*at);
        return out;
    }

    // Must stay above the record, whose initializer takes its address, and must outlive the page
    // that points to it.
    CUnitset m_unitset;
    CAirfieldImprovement m_record{&m_unitset};
    CRecorder m_owner;
    CAirfieldImprovementWindow m_page;
};

TEST_F(AirfieldImprovementPage, PlaceholdersStandForMissingSections) {
    const auto lines = Shown();
    EXPECT_EQ(Section(lines, L"Requirements:"), std::vector<CString>{L"( None )"});
    EXPECT_EQ(Section(lines, L"Effects:"), std::vector<CString>{L"( See Description )"});
    // An empty description keeps its heading.
    EXPECT_EQ(lines.back(), CString(L"Description:"));
    // The time comes first and the resources follow, each with one decimal.
    EXPECT_EQ(Section(lines, L"Cost:"), (std::vector<CString>{L"Time: 3.0", L"Iron: 5.0"}));
}

TEST_F(AirfieldImprovementPage, RatesTechnologiesAndDescriptionAreListed) {
    // The technology names what it enables by internal name, which SetUp leaves unset. Without
    // this line Aviation would not be found as a requirement.
    m_record.m_strInternalName = L"Hangar";
    m_record.m_fRepairAircraftRate = 2.5f;
    m_record.m_strDescription = L"Roofs for the planes.";
    auto tech = std::make_unique<CTechnologyDesc>(&m_unitset);
    tech->m_strName = L"Aviation";
    tech->m_iCost = 40;
    tech->m_EnableAirfieldImprovements.push_back(L"Hangar");
    m_unitset.AddTechnology(std::move(tech));
    const auto lines = Shown();
    EXPECT_EQ(Section(lines, L"Requirements:"), std::vector<CString>{L"Aviation (40 Research Points)"});
    EXPECT_EQ(Section(lines, L"Effects:"), std::vector<CString>{L"Aircraft Repair: 2.5 HP / turn"});
    EXPECT_EQ(lines.back(), CString(L"Roofs for the planes."));
}

TEST_F(AirfieldImprovementPage, ResourcesOffLeaveTimeAloneUnderCost) {
    // Carries the shared state the page takes its settings from, so it must stay alive until Shown
    // has run. With resources off, the 5 iron set in SetUp disappear and the time remains.
    qel::test::CommonStateKit kit;
    auto settings = std::make_unique<CWorldBuildDesc>();
    settings->m_bResources = false;
    kit.state.SetWorldBuildDesc(std::move(settings));
    EXPECT_EQ(Section(Shown(), L"Cost:"), std::vector<CString>{L"Time: 3.0"});
}

}  // namespace
}  // namespace qel::citytest
