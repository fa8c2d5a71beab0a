// qel-headless: a game of computer players only, without a window, for
// timing and for checking that a seed always plays the same game.
//   qel-headless --players N --size WxH --turns N --seed N [--level 1..3] [--landform 0..6] [--no-sleeps]
#include <cstdio>
#include <string>
#include <vector>

#include "bench/HeadlessGame.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CHeadlessOptions options;
    std::string error;
    if (!ParseHeadlessOptions(args, options, error)) {
        std::fprintf(stderr,
                     "qel-headless: %s\nusage: qel-headless --players N --size WxH --turns N --seed N "
                     "[--level 1..3] [--landform 0..6] [--no-sleeps]\n",
                     error.c_str());
        return 2;
    }
    const CHeadlessResult result = RunHeadlessGame(options, stdout);
    if (!result.m_bFinished) {
        std::fprintf(stderr, "qel-headless: %s\n", result.m_strError.empty() ? "the game did not end" : result.m_strError.c_str());
        return 1;
    }
    return 0;
}
