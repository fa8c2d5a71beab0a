// The application's window tests read the real interface pictures: the
// program folder is pointed at a folder whose "Data" is the repository's.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "tests/support/ProcessFolder.h"

namespace qel::gui::test {

inline std::string UseRepositoryProgramFolder() {
    namespace fs = std::filesystem;
    static const qel::test::SProcessFolder program("qel_app_program_");
    static const std::string folder = [] {
        fs::path data = fs::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data";
        // A folder left by an earlier process with this id may point elsewhere.
        std::error_code ec;
        fs::remove(program.path / "Data", ec);
        fs::create_directory_symlink(data, program.path / "Data", ec);
        return program.path.string();
    }();
    SetProgramFolder(CString(Utf8ToWide(folder)));
    return folder;
}

}  // namespace qel::gui::test
