// Writes the tutorial's scenario into "MapsAndScenarios" of the folder given
// (the program's folder), from where the first run copies it to the player's.
#include <cstdio>
#include <filesystem>

#include "platform/TextCodec.h"
#include "states/TutorialScenario.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "MapsAndScenarios";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / "Tutorial.scen";
    if (!SaveTutorialScenario(CString(qel::Utf8ToWide(file.string()).c_str()))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.string().c_str());
        return 1;
    }
    return 0;
}
