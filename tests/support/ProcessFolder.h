// A temporary folder of this process's own, taken away when the process ends,
// so that test runs leave nothing behind. Links in it go, not what they name.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace qel::test {

struct SProcessFolder {
    std::filesystem::path path;
    // temp/<prefix><process id>
    explicit SProcessFolder(const std::string& prefix)
        : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~SProcessFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    SProcessFolder(const SProcessFolder&) = delete;
    SProcessFolder& operator=(const SProcessFolder&) = delete;
};

// The repository's data folder: beside tests/ in the first folder above
// `from` (a suite's fixtures path) that holds both, whatever the suite's depth.
inline std::filesystem::path RepoDataFolderAbove(std::filesystem::path from) {
    while (from.has_parent_path() && from != from.parent_path()) {
        from = from.parent_path();
        if (std::filesystem::is_directory(from / "data") && std::filesystem::is_directory(from / "tests"))
            return from / "data";
    }
    return {};
}

}  // namespace qel::test
