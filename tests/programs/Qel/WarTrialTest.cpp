// A war fought as a new user would on the real program: a new game on a small
// one-continent map against one Novice computer player; scouts sent out, the
// ground they uncover drawn when the turn's update arrives with no input in
// between; men standing in his cities ordered by right clicks to attack the
// other nation's unit (answering "Declare War" first), another of its units
// and its city; a land order onto the sea refused with its reason; turns
// ended until a city changes hands to him or the other nation is gone, the
// battles read in the turn summary and the city's owner in the game's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

constexpr int kAttackOrder = 4;  // the order type of an attack or capture

class WarTrialTest : public TrialFixture {
public:
    // The frame is read back pixel by pixel: the desktop keeps its screen in a file.
    static void SetUpTestSuite() {
        s_screenInFile = true;
        TrialFixture::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        TrialFixture::TearDownTestSuite();
        s_screenInFile = false;
    }

protected:
    // Main menu, New Game: a random map 800 x 800, one continent, two
    // players, the second a Novice AI; the name typed; the game screen.
    static void NewGame(QelProgram& qel) {
        const std::string setup = "Game Setup";
        ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(qel, "Single Player", "New Game"));
        ProgramReport r = qel.WaitFor([&](const ProgramReport& now) { return IdInDialog(now, setup, 8019) != nullptr; }, 60s);
        ASSERT_NE(IdInDialog(r, setup, 8019), nullptr) << r.raw;
        ASSERT_NO_FATAL_FAILURE(ChooseFor(qel, setup, 8019, "Generate Random Map", "Generate Random Map"));
        ASSERT_NO_FATAL_FAILURE(ChooseFor(qel, setup, 8012, "2", "Number of Players: 2"));
        ASSERT_NO_FATAL_FAILURE(ChooseFor(qel, setup, 20021, "Novice AI", "Novice AI"));
        ASSERT_NO_FATAL_FAILURE(ChooseFor(qel, setup, 8647, "Pangea", "Pangea"));
        for (int field : {8111, 8112}) {
            auto typed = [&](const ProgramReport& now) {
                const ShownWindow* w = IdInDialog(now, setup, field);
                return w && w->text == "800";
            };
            for (int attempt = 0; attempt < 3 && !typed(r); ++attempt) {
                const ShownWindow* edit = ScrollTo(qel, setup, field, r);
                ASSERT_NE(edit, nullptr) << r.raw;
                qel.Click(*edit);
                qel.Key("ctrl+a BackSpace");
                qel.Type("800");
                r = qel.WaitFor(typed, 10s);
            }
            ASSERT_TRUE(typed(r)) << field << ": " << r.raw;
        }
        qel.Shot("war_trial_setup");
        const ShownWindow* dialog = Titled(r, setup);
        ASSERT_NE(dialog, nullptr) << r.raw;
        const ShownWindow* ok = Inside(r, *dialog, "OK");
        ASSERT_NE(ok, nullptr) << r.raw;
        qel.Click(*ok);
        r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Choose a Player Name") != nullptr; }, 60s);
        const ShownWindow* prompt = Dialog(r, "Choose a Player Name");
        ASSERT_NE(prompt, nullptr) << r.raw;
        auto named = [](const ProgramReport& now) {
            const ShownWindow* d = Dialog(now, "Choose a Player Name");
            const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
            return e && e->text == "Ann";
        };
        for (int attempt = 0; attempt < 3 && !named(r); ++attempt) {
            prompt = Dialog(r, "Choose a Player Name");
            ASSERT_NE(prompt, nullptr) << r.raw;
            const ShownWindow* edit = EditInside(r, *prompt);
            ASSERT_NE(edit, nullptr) << r.raw;
            qel.Click(*edit);
            qel.Key("ctrl+a BackSpace");
            qel.Type("Ann");
            r = qel.WaitFor(named, 10s);
        }
        ASSERT_TRUE(named(r)) << r.raw;
        prompt = Dialog(r, "Choose a Player Name");
        ok = Inside(r, *prompt, "OK");
        ASSERT_NE(ok, nullptr) << r.raw;
        qel.Click(*ok);
        r = qel.WaitFor([](const ProgramReport& now) { return now.screen == "game" && now.turn >= 1 && now.turnState == 1; },
                        240s);
        ASSERT_EQ(r.screen, "game") << r.raw;
        r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Tip of the Day") != nullptr; }, 20s);
        if (const ShownWindow* tip = Dialog(r, "Tip of the Day")) {
            const ShownWindow* close = Inside(r, *tip, "Close");
            ASSERT_NE(close, nullptr) << r.raw;
            qel.Click(*close);
            qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Tip of the Day") == nullptr; }, 30s);
        }
        ASSERT_NO_FATAL_FAILURE(CloseCityDialogs(qel));
    }

    // A unit of his standing in one of his cities, without orders and not
    // among those taken, picked from the unit bar; its id, or 0.
    static int PickUnitInCity(QelProgram& qel, const std::set<int>& taken) {
        ProgramReport r = qel.Read();
        std::vector<ShownObject> cities;
        for (const ShownObject* c : r.Objects("city", r.player)) cities.push_back(*c);
        for (const ShownObject& city : cities) {
            auto free = [&](const ProgramReport& now) -> const ShownTile* {
                for (const ShownTile& t : now.tiles)
                    if (t.owner == now.player && t.kind == "unit" && !taken.count(t.id) && !now.orders.count(t.id))
                        return &t;
                return nullptr;
            };
            qel.ClickAt(city.x, city.y);
            r = qel.WaitFor([&](const ProgramReport& now) { return free(now) || now.Selected(city.id); }, 10s);
            if (!free(r)) r = qel.WaitFor([&](const ProgramReport& now) { return free(now) != nullptr; }, 2s);
            const ShownTile* tile = free(r);
            if (!tile) continue;
            const int id = tile->id;
            qel.ClickAt(tile->CentreX(), tile->CentreY());
            r = qel.WaitFor([&](const ProgramReport& now) {
                const ShownTile* t = now.Tile(id);
                return t && t->selected;
            }, 10s);
            const ShownTile* picked = r.Tile(id);
            if (picked && picked->selected) return id;
        }
        return 0;
    }

    // A right click on the object; "Attack?" answered with Declare War when
    // it asks, the attack type dialog with the capture when it opens. Whether
    // the unit then holds an attack on it.
    static bool OrderAttack(QelProgram& qel, int unit, const ShownObject& target, bool& asked) {
        qel.ClickAt(target.x, target.y, 3);
        auto ordered = [&](const ProgramReport& now) {
            auto it = now.orders.find(unit);
            return it != now.orders.end() &&
                   std::any_of(it->second.begin(), it->second.end(), [&](const std::pair<int, int>& o) {
                       return o.first == kAttackOrder && o.second == target.id;
                   });
        };
        ProgramReport r = qel.WaitFor([&](const ProgramReport& now) {
            return ordered(now) || Titled(now, "Attack?") || now.Find("Destroy Garrison and then Capture Target");
        }, 6s);
        if (const ShownWindow* war = Titled(r, "Attack?")) {
            asked = true;
            qel.Shot("war_trial_declare_war");
            const ShownWindow* declare = Inside(r, *war, "Declare War");
            const ShownWindow* ok = Inside(r, *war, "OK");
            EXPECT_TRUE(declare && ok) << r.raw;
            if (!declare || !ok) return false;
            qel.Click(*declare);
            std::this_thread::sleep_for(300ms);
            qel.Click(*ok);
            r = qel.WaitFor([&](const ProgramReport& now) {
                return ordered(now) || now.Find("Destroy Garrison and then Capture Target");
            }, 6s);
        }
        if (const ShownWindow* capture = r.Find("Destroy Garrison and then Capture Target")) {
            qel.Click(*capture);
            r = qel.WaitFor(ordered, 6s);
        }
        return ordered(r);
    }

    // The turn summary's tab; whether it lists a fight.
    static bool SummaryListsCombat(QelProgram& qel) {
        ProgramReport r = qel.Read();
        for (int tries = 0; tries < 3 && !r.FindId(8948); ++tries) {
            if (const ShownWindow* tab = r.FindId(8889)) qel.Click(*tab);
            r = qel.WaitFor([](const ProgramReport& now) { return now.FindId(8948) != nullptr; }, 5s);
        }
        return r.Find("Combat Reports") != nullptr;
    }
};

// What is not his: the other nation's units and cities in view.
std::vector<ShownObject> WarTrialForeign(const ProgramReport& r, const std::string& kind) {
    std::vector<ShownObject> found;
    for (const ShownObject& o : r.objects)
        if (o.kind == kind && o.owner != r.player && o.owner != 0) found.push_back(o);
    return found;
}

// Black pixels on a ring round a point, 16 probes.
int WarTrialBlackAround(const Desktop::Frame& frame, int x, int y, int radius) {
    int black = 0;
    for (int k = 0; k < 16; ++k) {
        const double a = k * 0.39269908169872414;  // a sixteenth of a turn
        black += frame.At(x + static_cast<int>(std::lround(radius * std::cos(a))),
                          y + static_cast<int>(std::lround(radius * std::sin(a)))) == 0;
    }
    return black;
}

TEST_F(WarTrialTest, UnitsFromHisCitiesAttackAndTakeTheOtherNationsCity) {
    auto qel = Launch("war", 37);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(NewGame(*qel));
    ASSERT_NO_FATAL_FAILURE(ChooseReplaySpeed(*qel, "x20"));
    ProgramReport r = qel->Read();
    const int player = r.player;
    // The whole small map in view.
    qel->MoveTo((r.mapLeft + r.mapRight) / 2, (r.mapTop + r.mapBottom) / 2);
    for (int step = 0; step < 3; ++step) ZoomOut(*qel);
    r = qel->Read();
    ASSERT_GT(r.worldWidth, 0) << r.raw;
    qel->Shot("war_trial_start");

    // A land order onto the open sea off the map's corners is refused, and
    // the map says why.
    std::set<int> taken;
    const int sailor = PickUnitInCity(*qel, taken);
    ASSERT_NE(sailor, 0) << r.raw;
    bool refused = false;
    for (const auto& [wx, wy] : std::vector<std::pair<float, float>>{
             {6.0f, 6.0f}, {r.worldWidth - 6.0f, 6.0f}, {6.0f, r.worldHeight - 6.0f}, {r.worldWidth - 6.0f, r.worldHeight - 6.0f}}) {
        r = qel->Read();
        const auto [sx, sy] = r.ScreenOf(wx, wy);
        qel->ClickAt(sx, sy, 3);
        r = qel->WaitFor([](const ProgramReport& now) {
            return std::find(now.mapLines.begin(), now.mapLines.end(), "No land route to there") != now.mapLines.end();
        }, 3s);
        if (std::find(r.mapLines.begin(), r.mapLines.end(), "No land route to there") != r.mapLines.end()) {
            refused = true;
            break;
        }
    }
    EXPECT_TRUE(refused) << "no corner of the map refused a land order: " << r.raw;
    EXPECT_EQ(r.orders.count(sailor), 0u) << "the refused order is not kept: " << r.raw;
    qel->Shot("war_trial_refused");

    // Scouts: from each city one man sent across the map's middle, away from home.
    std::vector<int> scouts;
    {
        r = qel->Read();
        const std::vector<const ShownObject*> cities = r.Objects("city", player);
        ASSERT_FALSE(cities.empty()) << r.raw;
        int homeX = 0, homeY = 0;
        for (const ShownObject* c : cities) {
            homeX += c->x;
            homeY += c->y;
        }
        homeX /= static_cast<int>(cities.size());
        homeY /= static_cast<int>(cities.size());
        const auto [midX, midY] = r.ScreenOf(r.worldWidth / 2.0f, r.worldHeight / 2.0f);
        for (int n = 0; n < 2; ++n) {
            const int scout = PickUnitInCity(*qel, taken);
            if (!scout) break;
            taken.insert(scout);
            for (int step : {3, 2, 1}) {
                const int x = midX + (midX - homeX) * step / 2 + (n ? 40 : -40), y = midY + (midY - homeY) * step / 2;
                qel->ClickAt(std::clamp(x, r.mapLeft + 20, r.mapRight - 20), std::clamp(y, r.mapTop + 20, r.mapBottom - 20), 3);
                r = qel->WaitFor([&](const ProgramReport& now) { return now.orders.count(scout) > 0; }, 4s);
                if (r.orders.count(scout)) break;
            }
            if (r.orders.count(scout)) scouts.push_back(scout);
        }
    }
    ASSERT_FALSE(scouts.empty()) << "no scout took an order: " << r.raw;
    qel->Shot("war_trial_scouts");

    // The first turn's end: once the update has come and its replay has run,
    // the ground round the scouts, first seen this turn, is drawn, with no
    // input since End Turn.
    r = EndTurn(*qel);
    r = qel->WaitFor([](const ProgramReport& now) { return !now.replaying && !now.busy && now.undrawnSightRows >= 0; },
                     120s);
    std::this_thread::sleep_for(500ms);
    r = qel->Read();
    EXPECT_EQ(r.undrawnSightRows, 0) << "sight the map has not drawn: " << r.raw;
    Desktop::Frame frame;
    ASSERT_TRUE(s_desktop->ReadFrame(frame));
    qel->Shot("war_trial_sight_after_update");
    int looked = 0;
    for (const ShownObject& o : r.objects)
        if (o.owner == player && std::find(scouts.begin(), scouts.end(), o.id) != scouts.end()) {
            // Well inside what it sees, clear of its own picture.
            const int radius = static_cast<int>(o.sight * r.zoom * 0.7f);
            if (radius < 10) continue;
            ++looked;
            EXPECT_EQ(WarTrialBlackAround(frame, o.x, o.y, radius), 0)
                << "black ground round scout " << o.id << " at " << radius << " px: " << r.raw;
        }
    EXPECT_GT(looked, 0) << "no scout in view after the turn: " << r.raw;

    // Turns go by until the other nation's men and a city of theirs are in sight.
    for (int turn = 0; turn < 12 && (WarTrialForeign(r, "unit").empty() || WarTrialForeign(r, "city").empty()); ++turn) {
        r = EndTurn(*qel);
        r = qel->WaitFor([](const ProgramReport& now) { return !now.replaying; }, 120s);
    }
    ASSERT_FALSE(WarTrialForeign(r, "unit").empty()) << "no foreign unit seen: " << r.raw;
    ASSERT_FALSE(WarTrialForeign(r, "city").empty()) << "no foreign city seen: " << r.raw;
    const int other = WarTrialForeign(r, "city")[0].owner;
    EXPECT_EQ(r.relations[other], 2) << "at peace until he declares war: " << r.raw;
    qel->Shot("war_trial_contact");

    // A man in one of his cities on the other nation's unit: "Attack?" is
    // answered with Declare War, and the attack is ordered.
    bool asked = false;
    int attackers = 0;
    {
        const int man = PickUnitInCity(*qel, taken);
        ASSERT_NE(man, 0) << r.raw;
        taken.insert(man);
        r = qel->Read();
        const std::vector<ShownObject> units = WarTrialForeign(r, "unit");
        ASSERT_FALSE(units.empty()) << r.raw;
        EXPECT_TRUE(OrderAttack(*qel, man, units[0], asked)) << qel->Read().raw;
        EXPECT_TRUE(asked) << "a neutral nation's unit asks first";
        r = qel->WaitFor([&](const ProgramReport& now) {
            auto it = now.relations.find(other);
            return it != now.relations.end() && it->second == 1;
        }, 10s);
        EXPECT_EQ(r.relations[other], 1) << "at war after the answer: " << r.raw;
        ++attackers;
    }
    qel->Shot("war_trial_attack_ordered");
    // Another on an enemy unit now: no question.
    {
        const int man = PickUnitInCity(*qel, taken);
        if (man) {
            taken.insert(man);
            r = qel->Read();
            const std::vector<ShownObject> units = WarTrialForeign(r, "unit");
            if (!units.empty()) {
                bool askedAgain = false;
                EXPECT_TRUE(OrderAttack(*qel, man, units.back(), askedAgain)) << qel->Read().raw;
                EXPECT_FALSE(askedAgain);
                ++attackers;
            }
        }
    }

    // The rest of his men from his cities on the enemy's city, turn after
    // turn (new ones as his cities build them), until a city changes hands
    // or the other nation is gone.
    const ShownObject aim = WarTrialForeign(r, "city")[0];
    std::set<int> theirs;  // every city of theirs seen
    bool fought = false, taken_city = false;
    for (int turn = 0; turn < 40 && !taken_city; ++turn) {
        for (int n = 0; n < 8; ++n) {
            const int man = PickUnitInCity(*qel, taken);
            if (!man) break;
            taken.insert(man);
            r = qel->Read();
            std::optional<ShownObject> city;
            for (const ShownObject& o : r.objects)
                if (o.id == aim.id) city = o;
            if (!city || city->owner == player) break;
            bool ignored = false;
            if (OrderAttack(*qel, man, *city, ignored)) ++attackers;
        }
        qel->Shot("war_trial_turn_" + std::to_string(turn));
        r = EndTurn(*qel);
        r = qel->WaitFor([](const ProgramReport& now) { return !now.replaying; }, 120s);
        fought = fought || SummaryListsCombat(*qel);
        r = qel->Read();
        for (const ShownObject& o : WarTrialForeign(r, "city")) theirs.insert(o.id);
        theirs.insert(aim.id);
        for (const ShownObject& o : r.objects)
            taken_city = taken_city || (o.kind == "city" && o.owner == player && theirs.count(o.id));
        // Men who lost their target stand idle again: they may be ordered anew.
        for (auto it = taken.begin(); it != taken.end();)
            it = r.orders.count(*it) ? std::next(it) : taken.erase(it);
    }
    EXPECT_GT(attackers, 2) << r.raw;
    EXPECT_TRUE(fought) << "no battle in the turn summaries";
    EXPECT_TRUE(taken_city) << "the enemy's city is still theirs: " << r.raw;
    qel->Shot("war_trial_city_taken");
    CloseWithAltF4(*qel);
}

}  // namespace
