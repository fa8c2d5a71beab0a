// qel-headless: a game of computer players only, without a window, for
// timing and for checking that a seed always plays the same game.
// `qel-headless --help` lists the options.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/HeadlessGame.h"

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
// Only the flag (the signal's number): the run sees it, stops its threads and
// removes its folder.
void OnStopSignal(int signal) { g_stopRequested = signal; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CHeadlessOptions options;
    std::string error;
    bool help = false;
    if (!ParseHeadlessOptions(args, options, error, help)) {
        std::fprintf(stderr, "qel-headless: %s\nrun qel-headless --help for the options\n", error.c_str());
        return 2;
    }
    if (help) {
        std::fputs(HeadlessUsage().c_str(), stdout);
        return 0;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;  // the game's threads' calls go on; the run polls the flag
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    options.m_pStopRequested = &g_stopRequested;

    if (options.m_nLeague > 0) {
        const bool finished = RunHeadlessLeague(options, options.m_nLeague, stdout);
        if (g_stopRequested) return 128 + g_stopRequested;
        return finished ? 0 : 1;
    }
    const CHeadlessResult result = RunHeadlessGame(options, stdout);
    if (result.m_bStopped) return 128 + g_stopRequested;  // as a shell reports a signal's end
    if (!result.m_bFinished) {
        std::fprintf(stderr, "qel-headless: %s\n", result.m_strError.empty() ? "the game did not end" : result.m_strError.c_str());
        return 1;
    }
    return 0;
}
