// Every "Data\..." picture the screens name exists with exactly that case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Searches the .cpp files lying directly in three screen folders for wide string literals that
// start with Data, turns each into a path and walks it from the repository root one name at a
// time. Names are compared as text, so a file system that ignores case can't hide a mismatch.
TEST(ScreenPicturesTest, EveryDataNameOfTheScreensExistsWithExactCase) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path();
    // The pattern reads source text, where one separator is spelled as two backslashes, so it asks
    // for two before each name.
    const std::regex literal(R"re(L"(Data(\\\\[^"\\]+)+)")re");
    int names = 0;
    for (const char* folder : {"states", "ui/ingame", "ui/setup"}) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            if (entry.path().extension() != ".cpp") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (auto it = std::sregex_iterator(source.begin(), source.end(), literal); it != std::sregex_iterator();
                 ++it) {
                std::string name = (*it)[1].str();
                std::string path;
                for (size_t i = 0; i < name.size(); ++i) {
                    if (name[i] == '\\') {
                        path += '/';
                        ++i;  // the escape's second backslash
                    } else {
                        path += name[i];
                    }
                }
                // "Data/..." lies in the repository's "data" folder; every
                // folder on the way must match by case too.
                fs::path at = root / "data";
                bool found = true;
                // Drops the five characters of "Data/": "Data/A/b.bmp" leaves the parts "A" and
                // "b.bmp".
                std::stringstream parts(path.substr(5));
                for (std::string part; std::getline(parts, part, '/');) {
                    bool match = false;
                    // Listing something that is no folder would throw. After a missing part the
                    // walk goes on, but found stays false.
                    if (fs::is_directory(at))
                        for (const auto& child : fs::directory_iterator(at))
                            if (child.path().filename().string() == part) match = true;
                    found = found && match;
                    at /= part;
                }
                EXPECT_TRUE(found) << path << " named in " << entry.path().filename();
                ++names;
            }
        }
    }
    // Without this floor, a wrong root or pattern that matched nothing would pass.
    EXPECT_GT(names, 60);
}

}  // namespace
