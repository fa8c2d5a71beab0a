// What a person waits after End Turn in a game of computer players, with the
// game's own pacing, in the real program: `Qel` shows the ten-player game
// (one person, nine Elite computer players, 250 x 250 cells, seed 7) on its
// game screen in a real window, and this program presses End Turn ten times
// over the control channel, each time once the new turn is there and its
// replay is over. From the program's log of presented frames it reports each
// turn's wait (from the press to the first frame of the new turn giving
// orders), the frames drawn meanwhile and the longest gap between two, beside
// the goals (0.8 s; a frame at least every 25 ms). Needs a display (Xvfb).
// Arguments: the number of turns (10), a folder for the last screenshot.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/GameScreenRun.h"

namespace {

using qel::bench::SLoggedFrame;
using qel::bench::SteadyNow;

constexpr double kGoalWaitSeconds = 0.8;
constexpr double kGoalGapMs = 25.0;

struct STurnWait {
    int turn = 0;
    double wait = 0.0;
    size_t frames = 0;
    double longestGapMs = 0.0;
};

// The frames between two moments, and the longest stretch without one
// (the moments count as the ends of the first and last stretch).
STurnWait Measure(const std::vector<SLoggedFrame>& frames, double from, double to) {
    STurnWait w;
    w.wait = to - from;
    double last = from;
    for (const SLoggedFrame& f : frames) {
        if (f.seconds < from || f.seconds > to) continue;
        ++w.frames;
        w.longestGapMs = std::max(w.longestGapMs, 1000.0 * (f.seconds - last));
        last = f.seconds;
    }
    w.longestGapMs = std::max(w.longestGapMs, 1000.0 * (to - last));
    return w;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

}  // namespace

int main(int argc, char** argv) {
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string shots = argc > 2 ? argv[2] : std::string();
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_paced_turns: needs a display (run under xvfb-run)\n");
        return 2;
    }
    const std::string loadBefore = LoadAverage();
    qel::bench::CGameScreenRun run(qel::bench::fs::temp_directory_path() /
                                   ("qel_bench_paced_" + std::to_string(::getpid())));
    if (const std::string error = run.Start(shots); !error.empty()) {
        std::fprintf(stderr, "bench_paced_turns: %s\n", error.c_str());
        return 1;
    }
    qel::test::GamePeer& qel = run.Peer();
    const qel::bench::CFrameLog& log = run.Log();
    std::vector<STurnWait> waits;
    std::vector<std::pair<double, double>> spans;
    double lastPress = 0.0;
    for (int i = 0; i < turns; ++i) {
        // A press during the last turn's replay is ignored, as it is for a
        // person. The new turn's walk over the cities needing orders opens a
        // city's dialog a second after the turn is shown: a person closes each
        // (not part of the wait).
        auto ready = [](const SLoggedFrame& f) { return f.turnState == 1 && !f.replaying && !f.held; };
        bool settled = false;
        for (int tries = 0; tries < 30 && !settled; ++tries) {
            if (!log.WaitFor(ready, 300.0)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            settled = true;
            for (int shown = 0; shown < 20 && qel.Find("Pause Production"); ++shown) {
                qel.Click("Close");
                settled = false;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            settled = settled && ready(log.Last());
        }
        if (!settled) {
            std::fprintf(stderr, "bench_paced_turns: turn %d never came to giving orders\n", log.Last().turn);
            return 1;
        }
        const int turn = log.Last().turn;
        // Presses closer than 1.5 s are taken as one.
        while (SteadyNow() < lastPress + 1.6) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!qel.ClickId(8009)) {
            std::fprintf(stderr, "bench_paced_turns: no End Turn button\n");
            return 1;
        }
        double pressed = lastPress = SteadyNow();
        // Orders left ungiven bring a warning first: its Submit Turn is the press.
        const double warnUntil = SteadyNow() + 3.0;
        while (log.Last().turnState == 1 && log.Last().turn == turn && SteadyNow() < warnUntil) {
            if (qel.Find("Submit Turn")) {
                qel.Click("Submit Turn");
                pressed = SteadyNow();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The new turn is there with its first frame that is not the old picture held.
        auto begun = [turn](const SLoggedFrame& f) { return f.turn > turn && f.turnState == 1 && !f.held; };
        if (!log.WaitFor(begun, 60.0)) {
            std::fprintf(stderr, "bench_paced_turns: turn %d did not end (state %d)\n%s\n", turn,
                         log.Last().turnState, qel.Dump().c_str());
            if (!shots.empty()) qel.Screenshot("paced_turns_stuck");
            std::ifstream ini(qel.UserData() / "Profile.ini");
            std::string line;
            while (std::getline(ini, line)) std::fprintf(stderr, "ini: %s\n", line.c_str());
            return 1;
        }
        double shown = log.Last().seconds;
        for (const SLoggedFrame& f : log.Frames())
            if (f.seconds >= pressed && begun(f)) {
                shown = f.seconds;
                break;
            }
        spans.emplace_back(pressed, shown);
        STurnWait w = Measure(log.Frames(), pressed, shown);
        w.turn = turn;
        waits.push_back(w);
        std::printf("turn %3d: wait %.3f s, %zu frames, longest gap %.1f ms\n", w.turn, w.wait, w.frames,
                    w.longestGapMs);
        if (std::getenv("QEL_PACED_GAPS")) {
            // Each long gap: where in the wait it ended and what the frame after it showed.
            double last = pressed;
            for (const SLoggedFrame& f : log.Frames()) {
                if (f.seconds < pressed || f.seconds > shown) continue;
                if (1000.0 * (f.seconds - last) > kGoalGapMs)
                    std::printf("    gap %.1f ms ending %.0f ms after the press (turn %d, state %d%s)\n",
                                1000.0 * (f.seconds - last), 1000.0 * (f.seconds - pressed), f.turn, f.turnState,
                                f.held ? ", held" : "");
                last = f.seconds;
            }
        }
        std::fflush(stdout);
    }
    if (!shots.empty()) qel.Screenshot("paced_turns_end");
    std::vector<double> sorted;
    double longestGap = 0.0;
    size_t frames = 0;
    for (const STurnWait& w : waits) {
        sorted.push_back(w.wait);
        longestGap = std::max(longestGap, w.longestGapMs);
        frames += w.frames;
    }
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double s : sorted) sum += s;
    // Gaps between frames over the whole run, replays and waits alike.
    const std::vector<SLoggedFrame> all = log.Frames();
    size_t over = 0, total = 0;
    for (const auto& [from, to] : spans) {
        double last = from;
        for (const SLoggedFrame& f : all) {
            if (f.seconds < from || f.seconds > to) continue;
            ++total;
            if (1000.0 * (f.seconds - last) > kGoalGapMs) ++over;
            last = f.seconds;
        }
    }
    const double max = sorted.back();
    std::printf("paced turn wait: min %.3f, median %.3f, mean %.3f, max %.3f s over %zu turns (goal: at most %.1f s) %s\n",
                sorted.front(), sorted[sorted.size() / 2], sum / static_cast<double>(sorted.size()), max,
                sorted.size(), kGoalWaitSeconds, max <= kGoalWaitSeconds ? "met" : "NOT met");
    std::printf("frames while waiting: %zu, longest gap %.1f ms, gaps over %.0f ms: %zu of %zu (goal: a frame at "
                "least every %.0f ms) %s\n",
                frames, longestGap, kGoalGapMs, over, total, kGoalGapMs, longestGap <= kGoalGapMs ? "met" : "NOT met");
    std::printf("machine load (1 min) before %s, after %s\n", loadBefore.c_str(), LoadAverage().c_str());
    return 0;
}
