// The friend store: lists kept apart per account, once per name, in a file
// that a failed write or a damaged line does not spoil.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/TextCodec.h"
#include "ui/lobby/FriendList.h"

namespace {

namespace fs = std::filesystem;

class FriendListTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("qel_friends_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        file = folder / "Friends.txt";
    }
    void TearDown() override { fs::remove_all(folder); }
    CFriendList Store() const { return CFriendList(CString(qel::Utf8ToWide(file.string()).c_str())); }
    std::string Text() const {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path folder, file;
};

TEST_F(FriendListTest, EachAccountKeepsItsOwnFriendsOnce) {
    CFriendList store = Store();
    EXPECT_TRUE(store.Read(L"Ann").empty());  // no file yet
    EXPECT_TRUE(store.Add(L"Ann", L"Bob"));
    EXPECT_TRUE(store.Add(L"Ann", L"Cy & Co"));
    EXPECT_TRUE(store.Add(L"Ann", L"Bob"));  // already there
    EXPECT_TRUE(store.Add(L"Dee", L"Bob"));
    // A second store on the same file sees what the first kept.
    CFriendList again = Store();
    EXPECT_EQ(again.Read(L"Ann"), (std::vector<CString>{L"Bob", L"Cy & Co"}));
    EXPECT_TRUE(again.Contains(L"Dee", L"Bob"));
    EXPECT_FALSE(again.Contains(L"Dee", L"Cy & Co"));
    EXPECT_TRUE(again.Remove(L"Ann", L"Bob"));
    EXPECT_TRUE(again.Remove(L"Ann", L"Nobody"));
    EXPECT_EQ(store.Read(L"Ann"), std::vector<CString>{L"Cy & Co"});
    EXPECT_EQ(store.Read(L"Dee"), std::vector<CString>{L"Bob"});
}

TEST_F(FriendListTest, NamesThatCannotBeKeptAreRefusedAndDamageIsSkipped) {
    CFriendList store = Store();
    ASSERT_TRUE(store.Add(L"Ann", L"Bob"));
    for (const wchar_t* bad : {L"", L"Tab\there", L"Two\nlines"}) {
        EXPECT_FALSE(store.Add(L"Ann", bad));
        EXPECT_FALSE(store.Add(bad, L"Bob"));
    }
    {
        std::ofstream out(file, std::ios::app);
        out << "no tab on this line\n\tBob\nAnn\tEve\n";
    }
    EXPECT_EQ(store.Read(L"Ann"), (std::vector<CString>{L"Bob", L"Eve"}));
    EXPECT_NE(Text().find("no tab on this line"), std::string::npos);  // left as it is until the next change
}

TEST_F(FriendListTest, AFailedWriteLeavesTheOldListWhole) {
    CFriendList store = Store();
    ASSERT_TRUE(store.Add(L"Ann", L"Bob"));
    const std::string before = Text();
    // The new list is written beside the old one first: block that name.
    fs::create_directories(file.string() + ".new" + std::to_string(::getpid()));
    EXPECT_FALSE(store.Add(L"Ann", L"Eve"));
    EXPECT_FALSE(store.Remove(L"Ann", L"Bob"));
    EXPECT_EQ(Text(), before);
    EXPECT_EQ(store.Read(L"Ann"), std::vector<CString>{L"Bob"});
}

}  // namespace
