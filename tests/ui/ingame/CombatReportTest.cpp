// Combat rows of the turn summary and the idle-units popup over the small
// unit set: the outcome lines and their colours, the opponents in the
// tooltip, the row heights, and the popup's lines in the rules' order.
#include <memory>

#include "objects/City.h"
#include "objects/CombatRecord.h"
#include "objects/ObjectsTestKit.h"
#include "objects/UnitsTestKit.h"
#include "objects/Unit.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/CombatReport.h"
#include "ui/ingame/IdleUnitsDialog.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"

namespace qel::unittest {
namespace {

using namespace qel::gui::test;
using objtest::MakeTestEvent;

// A test event that also carries hit facts. It keeps its own copy and hands out a pointer to it,
// so the pointer is good as long as the event lives.
class HitEvent : public objtest::TestEvent {
public:
    HitEvent(float time, const SCombatHitFacts& facts) : TestEvent(EGameEventKind::CombatHit, time), m_Hit(facts) {}
    const SCombatHitFacts* GetCombatHit() const override { return &m_Hit; }
    SCombatHitFacts m_Hit;
};

// Fixture for the rows: a test adds events to an object's combat history, Row turns the resulting
// record into a CCombatReport with a real window, and the caption, colour and height are read
// back. The rows are children of m_owner and stay in m_reports until TearDown, so several can be
// compared in one test.
class CombatRowTest : public UnitsTest {
protected:
    void SetUp() override {
        UnitsTest::SetUp();
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<Session>(800, 600);
        ASSERT_TRUE(m_session->Ok());
        UseRepositoryPictures();
        // The rows need a parent window. It is wide and high enough for the 200 px rows used here.
        m_owner.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 500), nullptr, 0);
    }
    void TearDown() override {
        // Taken down from the inside out: the rows, then their parent window, then the session
        // that holds both.
        m_reports.clear();
        if (m_owner.m_hWnd) m_owner.DestroyWindow();
        m_session.reset();
        SetFailureHandler(nullptr);
        SetProgramFolder(CString());
        UnitsTest::TearDown();
    }
    static CGameEventRef Hit(int attacker, int target, int kind, int before, int after,
                             std::vector<CString> buildings = {}) {
        SCombatHitFacts f;
        f.m_iAttackerId = attacker;
        f.m_iTargetId = target;
        f.m_iHitKind = kind;
        f.m_iHitPointsBefore = before;
        f.m_iHitPointsAfter = after;
        f.m_DestroyedBuildings = std::move(buildings);
        // Time 1.5 falls in turn 1, between the 1.2 and 1.6 used for the other events, so an
        // object's events gather in one record.
        return MakeGameEvent<HitEvent>(1.5f, f);
    }
    // The object's turn-1 record as its history holds it, made into a row.
    CCombatReport& Row(CPoiObject& object, int y = 0) {
        const auto& history = object.GetCombatHistory();
        // More than one record would mean that the events were split over turns, and front() would
        // show just part of them.
        EXPECT_EQ(history.size(), 1u);
        m_reports.push_back(std::make_unique<CCombatReport>(*history.front()));
        CCombatReport& report = *m_reports.back();
        // The report is already in the list, so the first id is 20001. The double-click command is
        // the id plus 10000, here 30001.
        report.m_nRowId = 20000 + static_cast<int>(m_reports.size());
        // Each call overwrites the height, so check m_nHeight before making another row.
        m_nHeight = report.CreateRow(*w.world, &m_owner, 0, y);
        return report;
    }
    static CString Caption(const CCombatReport& report) {
        CString text;
        report.GetRow()->GetWindowText(text);
        return text;
    }

    objtest::ObjectWorld w;
    std::unique_ptr<Session> m_session;
    CWnd m_owner;
    std::vector<std::unique_ptr<CCombatReport>> m_reports;
    int m_nHeight = 0;
};

TEST_F(CombatRowTest, OutcomeLinesAndColours) {
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 210, 210);
    CUnit* tank = AddUnit(w, "Tank");
    CUnit* enemy = AddUnit(w, "Tank", 2);
    // Only in combat: the name and "In Combat" on white.
    tank->AddToCombatHistory(MakeTestEvent(EGameEventKind::BeginCombat, 1.2f));
    CCombatReport& quiet = Row(*tank);
    EXPECT_EQ(Caption(quiet), CString(L"Tank Ext\nIn Combat"));
    EXPECT_EQ(quiet.GetRow()->m_crBackground, white);
    // Two lines at 13 px plus 5 would make 31, so a short row is held at 41.
    EXPECT_EQ(m_nHeight, 41);
    EXPECT_EQ(quiet.GetRow()->m_nDoubleClickCommand, quiet.m_nRowId + 10000);

    // 30 hit points lost and alive.
    CUnit* hurt = AddUnit(w, "Tank");
    // The damage is the difference of the hit points before and after: 100 - 70 = 30.
    hurt->AddToCombatHistory(Hit(enemy->GetId(), hurt->GetId(), enumHitDamaged, 100, 70));
    CCombatReport& damaged = Row(*hurt);
    EXPECT_EQ(Caption(damaged), CString(L"Tank Ext\nTook 30 Damage"));
    EXPECT_EQ(damaged.GetRow()->m_crBackground, red);

    // An aircraft killed in combat is shot down; a dead unit shows no damage line.
    CUnit* plane = AddUnit(w, "Fighter");
    // This hit costs 60 points but must leave no trace in the caption, because the death that
    // follows replaces the damage line.
    plane->AddToCombatHistory(Hit(enemy->GetId(), plane->GetId(), enumHitDamaged, 100, 40));
    plane->AddToCombatHistory(MakeTestEvent(EGameEventKind::Death, 1.6f, 3));
    CCombatReport& shot = Row(*plane);
    EXPECT_EQ(Caption(shot), CString(L"Fighter Ext\nShot Down"));
    EXPECT_EQ(shot.GetRow()->m_crBackground, red);
    CUnit* ship = AddUnit(w, "Transport");
    ship->AddToCombatHistory(MakeTestEvent(EGameEventKind::Death, 1.6f, 3));
    // The same death event as for the plane; the wording comes from the type of unit.
    EXPECT_EQ(Caption(Row(*ship)), CString(L"Transport Ext\nSunk"));
}

TEST_F(CombatRowTest, BuildingsListedOnceAndUnknownOpponentsLast) {
    CUnit* attacker = AddUnit(w, "Tank", 2);
    attacker->SetName(L"Raider");
    CCity* city = w.Add<CCity>();
    city->SetOwner(1);
    city->SetName(L"Avalon");
    // Far enough above the ids used here that the lookup in the world finds nothing.
    const int gone = attacker->GetId() + 100;  // an attacker no longer in the world
    city->AddToCombatHistory(Hit(attacker->GetId(), city->GetId(), enumHitDamaged, 50, 45, {L"Bank"}));
    // Bank is named by both hits but listed once, while the damage adds up: 5 + 5 = 10.
    city->AddToCombatHistory(Hit(gone, city->GetId(), enumHitDamaged, 45, 40, {L"Bank", L"Mill"}));
    CCombatReport& report = Row(*city, 10);
    EXPECT_EQ(Caption(report), CString(L"Avalon\nBank Destroyed\nMill Destroyed\nTook 10 Damage"));
    EXPECT_EQ(m_nHeight, 4 * 13 + 5);

    std::vector<int> opponents;
    report.CollectOpponents(opponents);
    // The ids are collected whether or not the unit still exists; the missing name shows up in the
    // tooltip, as "Unknown Attacker".
    EXPECT_EQ(opponents, (std::vector<int>{attacker->GetId(), gone}));
    EXPECT_EQ(report.GetTooltip(),
              CString(L"Avalon\nBank Destroyed\nMill Destroyed\nTook 10 Damage\n  Raider\n  Unknown Attacker"));
    CRect r;
    report.GetRow()->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates. Turned into the owner's, they show the y of 10
    // passed to Row and the height of 57.
    m_owner.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, 10, 200, 10 + 57));
}

TEST_F(CombatRowTest, SixLinesMake83Pixels) {
    CCity* city = w.Add<CCity>();
    city->SetName(L"Avalon");
    // The hit points stay at 50, so there is no damage line: the name, the capture and four
    // buildings make six lines, 6 x 13 + 5 = 83.
    city->AddToCombatHistory(Hit(0, city->GetId(), enumHitCaptured, 50, 50, {L"Bank", L"Mill", L"Silo", L"Dock"}));
    Row(*city);
    // Name, "Was Captured" and four buildings.
    EXPECT_EQ(m_nHeight, 83);
}

TEST_F(CombatRowTest, IdlePopupCountsTypesInTheRulesOrder) {
    const CUnitTemplate* tank = m_Set->FindUnitTemplate(L"Tank");
    const CUnitTemplate* fighter = m_Set->FindUnitTemplate(L"Fighter");
    CIdleUnitsDialog dialog;
    // Added out of order: the popup keeps the unit set's order.
    for (const CUnitTemplate* type : {fighter, tank, fighter, fighter}) dialog.AddUnit(type);
    // Four units of two types give two entries; a repeated type raises its entry's count.
    ASSERT_EQ(dialog.GetEntries().size(), 2u);
    EXPECT_EQ(CIdleUnitsDialog::EntryText(*dialog.GetEntries()[0]), CString(L"1  Tank Ext"));
    EXPECT_EQ(CIdleUnitsDialog::EntryText(*dialog.GetEntries()[1]), CString(L"3  Fighter Ext"));

    // A popup taller than allowed scrolls, and each line is 20 px wider.
    auto widthAt = [&](int height) {
        // A new popup for each measurement, so that nothing carries over from the previous height.
        CIdleUnitsDialog popup;
        for (const CUnitTemplate* type : {tank, fighter}) popup.AddUnit(type);
        popup.m_nHeight = height;
        popup.m_ptPosition = CPoint(100, 100);
        int width = 0;
        ScriptModal([&](CWnd*) {
            // Read inside the script because the popup's window exists just while DoModal runs.
            width = popup.GetWidth();
            EXPECT_EQ(popup.GetButtons().size(), 2u);
            Screenshot("idle-units-popup");
            popup.EndDialog(IDCANCEL);
        });
        popup.DoModal();
        return width;
    };
    // Two lines fit into 85 px but not into 40, so the first popup scrolls and comes out 20 px
    // wider.
    EXPECT_EQ(widthAt(40), widthAt(85) + 20);
}

}  // namespace
}  // namespace qel::unittest
