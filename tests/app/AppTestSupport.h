// The application's window tests read the real interface pictures: the
// program folder is pointed at a folder whose "Data" is the repository's.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace qel::gui::test {

inline std::string UseRepositoryProgramFolder() {
    namespace fs = std::filesystem;
    static const std::string folder = [] {
        fs::path data = fs::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path() / "data";
        fs::path program = fs::temp_directory_path() / ("qel_app_program_" + std::to_string(::getpid()));
        fs::create_directories(program);
        // A folder left by an earlier process with this id may point elsewhere.
        std::error_code ec;
        fs::remove(program / "Data", ec);
        fs::create_directory_symlink(data, program / "Data", ec);
        return program.string();
    }();
    SetProgramFolder(CString(Utf8ToWide(folder)));
    return folder;
}

}  // namespace qel::gui::test
