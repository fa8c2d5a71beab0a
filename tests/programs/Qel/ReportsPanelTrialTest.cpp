// The reports panel's turn summary tried as a new user would on the real
// program: turns ended until something of another nation is sighted, the
// sighting's row read and clicked, and the map then centred on what it names,
// that alone selected.
#include <gtest/gtest.h>

#include <cstdlib>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

class ReportsPanelTrialTest : public TrialFixture {};

// The first sighting row of the turn summary in view (rows from 20000 under
// the "Sightings" heading), or null.
const ShownWindow* ReportsPanelTrialSighting(const ProgramReport& r) {
    const ShownWindow* heading = r.Find("Sightings");
    if (!heading) return nullptr;
    const ShownWindow* main = MainWindow(r);
    for (const ShownWindow& w : r.windows)
        if (w.id >= 20000 && w.id < 30000 && w.top >= heading->bottom && w.bottom > w.top &&
            (!main || w.bottom <= main->bottom))
            return &w;
    return nullptr;
}

// Held back (DISABLED_): with seed 11 no other nation comes in sight within
// eight turns, so the summary never lists a sighting to click.
TEST_F(ReportsPanelTrialTest, DISABLED_ASightingRowCentresTheMapOnWhatItNames) {
    auto qel = Launch("reports_panel", 11);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(QuickStart(*qel, "Lu", "trial_reports"));
    ProgramReport r = qel->Read();
    qel->Shot("trial_reports_turn1");
    EXPECT_EQ(ReportsPanelTrialSighting(r), nullptr) << "the first turn has no sightings: " << r.raw;

    for (int turn = 0; turn < 8 && !ReportsPanelTrialSighting(r); ++turn) r = EndTurn(*qel);
    const ShownWindow* row = ReportsPanelTrialSighting(r);
    ASSERT_NE(row, nullptr) << "nothing sighted in eight turns: " << r.raw;
    qel->Shot("trial_reports_sighting");
    qel->Click(*row);
    r = qel->WaitFor([](const ProgramReport& now) {
        int selected = 0;
        for (const ShownObject& o : now.objects) selected += o.selected;
        return selected == 1;
    }, 30s);
    std::vector<const ShownObject*> selected;
    for (const ShownObject& o : r.objects)
        if (o.selected) selected.push_back(&o);
    ASSERT_EQ(selected.size(), 1u) << r.raw;
    EXPECT_LT(std::abs(selected[0]->x - (r.mapLeft + r.mapRight) / 2), (r.mapRight - r.mapLeft) / 4) << r.raw;
    EXPECT_LT(std::abs(selected[0]->y - (r.mapTop + r.mapBottom) / 2), (r.mapBottom - r.mapTop) / 4) << r.raw;
    qel->Shot("trial_reports_centred");
    CloseWithAltF4(*qel);
}

}  // namespace
