// A war fought as a new user would on the real program: a new game on a small
// one-continent map against one Novice computer player; scouts sent out, the
// ground they uncover drawn when the turn's update arrives with no input in
// between; men standing in his cities ordered by right clicks to attack the
// other nation's unit (answering "Declare War" first), another of its units
// with no question, and the nearest city not his; a land order onto the sea
// (a scout goes to the nearest coast) refused with its reason; turns ended
// until a city changes hands to him, the battles read in the turn summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <set>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

constexpr int kAttackOrder = 4;  // the order type of an attack or capture
constexpr int kTurns = 30;       // turns ended at most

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
        // The size fields take no typing: their spin arrows, held down,
        // run the size to its least, 800.
        for (int field : {8111, 8112}) {
            const ShownWindow* edit = ScrollTo(qel, setup, field, r);
            ASSERT_NE(edit, nullptr) << r.raw;
            const ShownWindow* spin = nullptr;
            for (const ShownWindow& w : r.windows)
                if (w.id == 1000 && w.top <= edit->bottom && w.bottom >= edit->top && w.left >= edit->right - 2 &&
                    (!spin || w.left < spin->left))
                    spin = &w;
            ASSERT_NE(spin, nullptr) << field << ": " << r.raw;
            qel.MoveTo(spin->CentreX(), spin->bottom - 3);
            std::this_thread::sleep_for(100ms);
            qel.Xdo("mousedown 1");
            r = qel.WaitFor([&](const ProgramReport& now) {
                const ShownWindow* w = IdInDialog(now, setup, field);
                return w && w->text == "800";
            }, 40s);
            qel.Xdo("mouseup 1");
            const ShownWindow* after = IdInDialog(r, setup, field);
            ASSERT_TRUE(after && after->text == "800") << field << ": " << r.raw;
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
    static int PickUnitInCity(QelProgram& qel, const std::set<int>& taken, size_t leave = 0) {
        ProgramReport r = qel.Read();
        std::vector<ShownObject> cities;
        for (const ShownObject* c : r.Objects("city", r.player)) cities.push_back(*c);
        for (const ShownObject& city : cities) {
            // Free: without orders; `leave` of them stay home.
            auto free = [&](const ProgramReport& now) -> const ShownTile* {
                std::vector<const ShownTile*> found;
                for (const ShownTile& t : now.tiles)
                    if (t.owner == now.player && t.kind == "unit" && !t.builder && !taken.count(t.id) &&
                        !now.orders.count(t.id))
                        found.push_back(&t);
                return found.size() > leave ? found.front() : nullptr;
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
        // The map's lines last a few seconds: those shown while waiting are kept.
        std::set<std::string> lines;
        auto note = [&](const ProgramReport& now) { lines.insert(now.mapLines.begin(), now.mapLines.end()); };
        // The hover text of an earlier rest may lie where the pointer goes:
        // the pointer rests off the map first, so the click reaches the map.
        const ProgramReport before = qel.Read();
        qel.MoveTo(before.mapLeft + 4, before.mapTop + 4);
        std::this_thread::sleep_for(300ms);
        // A nation at peace asks first: the map as it was, to hold against
        // the map once the question has gone.
        Desktop::Frame unasked;
        auto peace = before.relations.find(target.owner);
        if (peace != before.relations.end() && peace->second == 2) s_desktop->ReadFrame(unasked);
        qel.ClickAt(target.x, target.y, 3);
        auto ordered = [&](const ProgramReport& now) {
            auto it = now.orders.find(unit);
            return it != now.orders.end() &&
                   std::any_of(it->second.begin(), it->second.end(), [&](const std::pair<int, int>& o) {
                       return o.first == kAttackOrder && o.second == target.id;
                   });
        };
        // The attack-type menu: men capture, guns bombard the garrison.
        auto how = [](const ProgramReport& now) {
            const ShownWindow* way = now.Find("Destroy Garrison and then Capture Target");
            return way ? way : now.Find("Bombard Target until Garrison is Destroyed");
        };
        ProgramReport r = qel.WaitFor([&](const ProgramReport& now) {
            note(now);
            return ordered(now) || Titled(now, "Attack?") || how(now);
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
            const int okX = ok->CentreX(), okY = ok->CentreY();
            qel.Click(*ok);
            r = qel.WaitFor([&](const ProgramReport& now) {
                note(now);
                return ordered(now) || how(now);
            }, 6s);
            // The pointer rests where OK was, away from the target: the hover
            // text names nothing there, and the ground seen before stays drawn.
            std::this_thread::sleep_for(1500ms);
            const ProgramReport after = qel.Read();
            if (std::abs(okX - target.x) + std::abs(okY - target.y) > 40 && !target.name.empty())
                EXPECT_EQ(after.FindStarting(target.name), nullptr)
                    << "the hover text names " << target.name << " away from the pointer: " << after.raw;
            Desktop::Frame now;
            if (!unasked.xwd.empty() && s_desktop->ReadFrame(now)) {
                const auto [ox, oy] = qel.ScreenOrigin();
                int lit = 0, black = 0;
                for (int y = after.mapTop; y < after.mapBottom; y += 2)
                    for (int x = after.mapLeft; x < after.mapRight; x += 2)
                        if (unasked.At(ox + x, oy + y) > 0x202020) {
                            ++lit;
                            black += now.At(ox + x, oy + y) == 0;
                        }
                EXPECT_LT(black, lit / 20 + 1) << "ground drawn before the question is black after it: " << after.raw;
            }
            qel.Shot("war_trial_after_declare_war");
        }
        if (const ShownWindow* way = how(r)) {
            qel.Click(*way);
            r = qel.WaitFor([&](const ProgramReport& now) {
                note(now);
                return ordered(now);
            }, 6s);
        }
        const bool done = ordered(r);
        if (!done)
            for (const std::string& line : lines) std::cout << "map line after ordering " << unit << ": " << line << "\n";
        return done;
    }

    // The city's dialog by a double click, infantry queued there `count`
    // times (the first option naming infantry that takes), then closed.
    static void QueueInfantry(QelProgram& qel, const ShownObject& city, int count) {
        qel.ClickAt(city.x, city.y, 1, 2);
        ProgramReport r = qel.WaitFor([](const ProgramReport& now) { return Dialog(now, "Pause Production") != nullptr; }, 60s);
        const ShownWindow* dialog = Dialog(r, "Pause Production");
        ASSERT_NE(dialog, nullptr) << r.raw;
        auto rows = [](const ProgramReport& now, const ShownWindow& d, int first) {
            std::vector<ShownWindow> found;
            for (const ShownWindow* w : now.Inside(d))
                if (w->id >= first && w->id < first + 10000 && !w->disabled && w->bottom > w->top &&
                    w->top >= d.top && w->bottom <= d.bottom)
                    found.push_back(*w);
            return found;
        };
        for (int n = 0; n < count; ++n) {
            dialog = Dialog(r, "Pause Production");
            ASSERT_NE(dialog, nullptr) << r.raw;
            const size_t queued = rows(r, *dialog, 20000).size();
            bool grew = false;
            for (const ShownWindow& option : rows(r, *dialog, 10000)) {
                if (option.text.find("Infantry") == std::string::npos) continue;
                qel.Click(option);
                r = qel.WaitFor([&](const ProgramReport& now) {
                    const ShownWindow* d = Dialog(now, "Pause Production");
                    return d && rows(now, *d, 20000).size() > queued;
                }, 5s);
                dialog = Dialog(r, "Pause Production");
                grew = dialog && rows(r, *dialog, 20000).size() > queued;
                if (grew) break;
            }
            if (!grew) break;
        }
        // Then more of the last, turn after turn.
        if (const ShownWindow* repeat = r.Find("Repeat Last Build Item")) qel.Click(*repeat);
        qel.Shot("war_trial_infantry_queued");
        ASSERT_NO_FATAL_FAILURE(CloseDialog(qel, "Pause Production"));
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

TEST_F(WarTrialTest, UnitsFromHisCitiesDeclareWarAttackAndTakeACity) {
    // Seed 23: a city of no nation in sight from turn 8, the sea beside his
    // capital, the other nation's men from turn 14.
    auto qel = Launch("war", 23);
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
    // His capital builds infantry for the war.
    ASSERT_FALSE(r.Objects("city", player).empty()) << r.raw;
    ASSERT_NO_FATAL_FAILURE(QueueInfantry(*qel, *r.Objects("city", player).front(), 8));

    std::set<int> taken;

    // Scouts: two men from his cities sent out two ways, the first across
    // the map's middle, the second to the nearest edge of the map, where
    // the sea is on a one-continent map.
    std::vector<int> scouts;
    {
        r = qel->Read();
        const std::vector<const ShownObject*> cities = r.Objects("city", player);
        ASSERT_FALSE(cities.empty()) << r.raw;
        const ShownObject home = *cities[0];
        const auto [midX, midY] = r.ScreenOf(r.worldWidth / 2.0f, r.worldHeight / 2.0f);
        const auto [leftX, topY] = r.ScreenOf(0.0f, 0.0f);
        const auto [rightX, bottomY] = r.ScreenOf(static_cast<float>(r.worldWidth), static_cast<float>(r.worldHeight));
        const int toEdge[4][2] = {{leftX - home.x, 0}, {rightX - home.x, 0}, {0, topY - home.y}, {0, bottomY - home.y}};
        const auto* nearest = std::min_element(std::begin(toEdge), std::end(toEdge), [](const int* a, const int* b) {
            return std::abs(a[0]) + std::abs(a[1]) < std::abs(b[0]) + std::abs(b[1]);
        });
        // Most of the way there: the edge itself may lie off the map's window.
        const int ways[2][2] = {{midX - home.x, midY - home.y}, {(*nearest)[0] * 9 / 10, (*nearest)[1] * 9 / 10}};
        for (const auto& way : ways) {
            const int scout = PickUnitInCity(*qel, taken);
            if (!scout) break;
            taken.insert(scout);
            for (int step : {4, 3, 2, 1}) {
                const int x = home.x + way[0] * step / 4, y = home.y + way[1] * step / 4;
                qel->ClickAt(std::clamp(x, r.mapLeft + 10, r.mapRight - 10), std::clamp(y, r.mapTop + 10, r.mapBottom - 10), 3);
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
    const auto [originX, originY] = qel->ScreenOrigin();
    qel->Shot("war_trial_sight_after_update");
    int looked = 0;
    for (const ShownObject& o : r.objects)
        if (o.owner == player && std::find(scouts.begin(), scouts.end(), o.id) != scouts.end()) {
            // Well inside what it sees, clear of its own picture.
            const int radius = static_cast<int>(o.sight * r.zoom * 0.7f);
            if (radius < 10) continue;
            ++looked;
            EXPECT_EQ(WarTrialBlackAround(frame, originX + o.x, originY + o.y, radius), 0)
                << "black ground round scout " << o.id << " at " << radius << " px, the window at " << originX << ","
                << originY << ": " << r.raw;
        }
    EXPECT_GT(looked, 0) << "no scout in view after the turn: " << r.raw;

    // Turn after turn: the nearest city not his is to be taken by men from
    // his cities (new ones as his cities build them); once the other
    // nation's men come in sight, one of his men is sent on one of them
    // ("Attack?" answered with Declare War), and then another on one of them
    // without a question. Until a city changes hands to him and the sea
    // refusal has been tried.
    std::optional<ShownObject> aim;
    bool declared = false, attackedEnemy = false, fought = false, takenCity = false;
    int attackers = 0;
    bool refused = false;
    int turnsPlayed = 0;
    for (int turn = 0; turn < kTurns && !(takenCity && refused && attackedEnemy); ++turn, ++turnsPlayed) {
        r = qel->Read();
        // Once he has seen open sea, a land order onto it is refused and the
        // map says why.
        if (!refused && r.seaX >= 0) {
            const int sailor = PickUnitInCity(*qel, taken);
            if (sailor) {
                r = qel->Read();
                const auto [seaX, seaY] = r.ScreenOf(static_cast<float>(r.seaX), static_cast<float>(r.seaY));
                qel->ClickAt(seaX, seaY, 3);
                auto refusal = [](const ProgramReport& now) {
                    for (const std::string& line : now.mapLines)
                        if (line == "No land route to there" || line == "No route to there") return true;
                    return false;
                };
                r = qel->WaitFor(refusal, 5s);
                EXPECT_TRUE(refusal(r)) << "the sea at " << r.seaX << "," << r.seaY << " took a land order: " << r.raw;
                EXPECT_EQ(r.orders.count(sailor), 0u) << "the refused order is not kept: " << r.raw;
                qel->Shot("war_trial_refused");
                refused = true;
            }
        }
        // He may lose his last city to the Novice: the war is over then.
        if (Dialog(r, "End Game Results")) {
            std::cout << "the game ended on turn " << r.turn << "\n";
            break;
        }
        if (!aim && !r.Objects("city", player).empty()) {
            const ShownObject home = *r.Objects("city", player).front();
            // The nearest city of no nation (its militia the weakest), else of the other nation.
            auto nearer = [&](const ShownObject& o) {
                if (!aim) return true;
                if ((o.owner == 0) != (aim->owner == 0)) return o.owner == 0;
                return std::abs(o.x - home.x) + std::abs(o.y - home.y) < std::abs(aim->x - home.x) + std::abs(aim->y - home.y);
            };
            for (const ShownObject& o : r.objects)
                if (o.kind == "city" && o.owner != player && nearer(o)) aim = o;
        }
        const std::vector<ShownObject> enemies = WarTrialForeign(r, "unit");
        if (!enemies.empty() && (!declared || !attackedEnemy)) {
            const ShownObject target = declared ? enemies.back() : enemies.front();
            const bool atPeace = r.relations[target.owner] == 2;
            const int man = PickUnitInCity(*qel, taken);
            if (man) {
                taken.insert(man);
                bool asked = false;
                const bool ordered = OrderAttack(*qel, man, target, asked);
                r = qel->Read();
                if (!declared) {
                    EXPECT_TRUE(atPeace) << "the other nation was at war before he declared it: " << r.raw;
                    EXPECT_TRUE(asked) << "a neutral nation's unit asks first: " << r.raw;
                    EXPECT_TRUE(ordered) << "no attack order after Declare War on unit " << target.id << ": " << r.raw;
                    r = qel->WaitFor([&](const ProgramReport& now) {
                        auto it = now.relations.find(target.owner);
                        return it != now.relations.end() && it->second == 1;
                    }, 10s);
                    EXPECT_EQ(r.relations[target.owner], 1) << "at war after the answer: " << r.raw;
                    declared = true;
                    qel->Shot("war_trial_declared_and_attacking");
                } else {
                    // At war now: no question, and the order, stack or not.
                    EXPECT_FALSE(asked) << r.raw;
                    // An order refused on one unit (a stack out of reach) is tried on the next one.
                    if (!ordered) std::cout << "no attack order on enemy unit " << target.id << "\n";
                    attackedEnemy = ordered;
                }
                attackers += ordered;
            }
        }
        for (int n = 0; aim && n < 6; ++n) {
            r = qel->Read();
            std::optional<ShownObject> city;
            for (const ShownObject& o : r.objects)
                if (o.id == aim->id) city = o;
            if (!city || city->owner == player) break;
            const int man = PickUnitInCity(*qel, taken, 1);
            if (!man) break;
            taken.insert(man);
            bool asked = false;
            if (OrderAttack(*qel, man, *city, asked)) ++attackers;
        }
        {  // what he sees, for the log
            const ProgramReport t = qel->Read();
            int fc = 0, nc = 0, fu = 0;
            for (const ShownObject& o : t.objects) {
                fc += o.kind == "city" && o.owner != t.player && o.owner != 0;
                nc += o.kind == "city" && o.owner == 0;
                fu += o.kind == "unit" && o.owner != t.player && o.owner != 0;
            }
            std::cout << "turn " << t.turn << " foreignCities " << fc << " neutralCities " << nc << " foreignUnits " << fu
                      << " sea " << t.seaX << "," << t.seaY << " attackers " << attackers << " declared " << declared
                      << " refused " << refused << " aim " << (aim ? aim->id : 0) << " taken " << takenCity << std::endl;
        }
        qel->Shot("war_trial_turn_" + std::to_string(turn));
        r = EndTurn(*qel);
        r = qel->WaitFor([](const ProgramReport& now) { return !now.replaying; }, 120s);
        fought = fought || SummaryListsCombat(*qel);
        r = qel->Read();
        for (const ShownObject& o : r.objects)
            takenCity = takenCity || (aim && o.id == aim->id && o.owner == player);
        // Men whose target is gone stand idle again: they may be ordered anew.
        for (auto it = taken.begin(); it != taken.end();)
            it = r.orders.count(*it) ? std::next(it) : taken.erase(it);
    }
    std::cout << "attack and capture orders given " << attackers << "; turns played " << turnsPlayed << "\n";
    EXPECT_TRUE(declared) << "no unit of the other nation came in sight: " << r.raw;
    EXPECT_TRUE(attackedEnemy) << "no second attack order on the other nation's units: " << r.raw;
    EXPECT_TRUE(refused) << "no open sea came in sight for the land order onto it: " << r.raw;
    ASSERT_TRUE(aim) << "no city not his came in sight: " << r.raw;
    EXPECT_TRUE(fought) << "no battle in the turn summaries";
    EXPECT_TRUE(takenCity) << "city " << aim->id << " never changed hands to him: " << r.raw;
    qel->Shot(takenCity ? "war_trial_city_taken" : "war_trial_last_turn");
    CloseWithAltF4(*qel);
}

}  // namespace
