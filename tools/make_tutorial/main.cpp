// make_tutorial: writes the tutorial's scenario with the map editor's file
// writer. The rules set the tutorial names is read from the data folder's
// "Unitsets", so player 1's infantry takes its unit type from it.
//     make_tutorial <output .scen> <data folder>
// tools/make_data.py runs it for data/MapsAndScenarios/Tutorial.scen.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/CommonStateServices.h"
#include "editors/map/TutorialScenario.h"
#include "platform/TextCodec.h"
#include "rules/Unitset.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output .scen> <data folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path output(argv[1]);
    const std::filesystem::path rulesPath =
        std::filesystem::path(argv[2]) / "Unitsets" / qel::WideToUtf8(CString(kTutorialUnitset));
    CCommonStateServices services;  // the object factory the world attaches through
    services.Install();
    CUnitset rules;
    int status = 0;
    if (!rules.Load(CString(qel::Utf8ToWide(rulesPath.string()).c_str()))) {
        std::fprintf(stderr, "%s: cannot read the rules set %s\n", argv[0], rulesPath.string().c_str());
        status = 1;
    } else {
        std::error_code ec;
        if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path(), ec);
        CString error;
        if (!SaveTutorialScenario(rules, CString(qel::Utf8ToWide(output.string()).c_str()), error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], qel::WideToUtf8(error).c_str());
            status = 1;
        }
    }
    services.Uninstall();
    return status;
}
