/*
 * Checks the stored form of a small key/value file and how its load, get and set functions behave
 * on top of it. Some tests compare raw bytes on disk, others go through set and read the result
 * back, and the rest feed in damaged files or make writes fail. Each test gets a new fixture, so
 * it starts with its own temporary folder and no profile file in it.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "core/ByteStream.h"
#include "core/ProfileData.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

using qel::test::Bytes;
using qel::test::Hex;
using qel::test::ReadAll;

namespace {

class ProfileDataTest : public ::testing::Test {
protected:
    // The registered pointer is to a fixture member, so TearDown has to clear it before that
    // member is destroyed.
    void SetUp() override { qel::SetHostServices(&m_host); }
    void TearDown() override { qel::SetHostServices(nullptr); }

    // Starts from an empty list, since a list that already holds pairs would not be filled. EXPECT
    // is used because ASSERT macros cannot return from a function with a result.
    std::vector<CStringAndString> Load() {
        std::vector<CStringAndString> pairs;
        EXPECT_TRUE(LoadProfileData(m_path, pairs));
        return pairs;
    }

    qel::test::TempDir m_dir;
    // Initialised from m_dir, so it must stay declared after it.
    CString m_path = m_dir.File(L"Profile.data");
    qel::CRecordingHostServices m_host;
};

// UTF-16LE bytes of an ASCII text with its terminator, as hex.
std::string WideHex(const std::string& ascii) {
    // The count constructor keeps the zero bytes, which a plain literal would lose. "k" gives 6B
    // 00 00 00.
    return Hex(qel::ToUtf16LEBytes(std::wstring(ascii.begin(), ascii.end())) + std::string(2, '\0'));
}

}  // namespace

TEST_F(ProfileDataTest, FirstValueCreatesTheFile) {
    EXPECT_EQ(GetProfileDataValue(m_path, L"DefaultPlayerName"), L"");
    ASSERT_TRUE(SetProfileDataValue(m_path, L"DefaultPlayerName", L"Ann"));
    // Four header bytes, then key and value, each closed by a 16-bit zero; no pair count is
    // stored. Here that is 4 + 36 + 8 = 48 bytes.
    EXPECT_EQ(Hex(ReadAll(m_path)), "FF FE 01 00 " + WideHex("DefaultPlayerName") + " " + WideHex("Ann"));
}

TEST_F(ProfileDataTest, EveryKeyReadsBackInOrderOfFirstSetting) {
    const wchar_t* keys[] = {L"LastPBEMGame", L"LastSinglePlayerGame", L"DefaultPlayerName", L"BugSubmitName",
                             L"BugSubmitEmail"};
    for (const wchar_t* key : keys) ASSERT_TRUE(SetProfileDataValue(m_path, key, CString(L"v-") + key));
    // Replacing keeps the position; a key differing only in case is another key.
    ASSERT_TRUE(SetProfileDataValue(m_path, L"LastSinglePlayerGame", L"Europe \u00e9\U0001F600"));
    ASSERT_TRUE(SetProfileDataValue(m_path, L"lastpbemgame", L"lower"));
    ASSERT_TRUE(SetProfileDataValue(m_path, L"BugSubmitEmail", L""));

    std::vector<CStringAndString> pairs = Load();
    // Five keys plus the lower-case one: the replacement added no pair, and the emptied
    // BugSubmitEmail kept its own.
    ASSERT_EQ(pairs.size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(pairs[i].m_strFirst, keys[i]);
    EXPECT_EQ(pairs[5].m_strFirst, L"lastpbemgame");
    EXPECT_EQ(GetProfileDataValue(m_path, L"LastPBEMGame"), L"v-LastPBEMGame");
    EXPECT_EQ(GetProfileDataValue(m_path, L"lastpbemgame"), L"lower");
    // The last character lies beyond 16 bits, so it is stored as a surrogate pair and must be
    // joined again on reading.
    EXPECT_EQ(GetProfileDataValue(m_path, L"LastSinglePlayerGame"), L"Europe \u00e9\U0001F600");
    EXPECT_EQ(GetProfileDataValue(m_path, L"DefaultPlayerName"), L"v-DefaultPlayerName");
    EXPECT_EQ(GetProfileDataValue(m_path, L"BugSubmitName"), L"v-BugSubmitName");
    EXPECT_EQ(GetProfileDataValue(m_path, L"BugSubmitEmail"), L"");
    // A missing key reads the same as an empty value; only the loaded list tells them apart.
    EXPECT_EQ(GetProfileDataValue(m_path, L"Missing"), L"");
}

TEST_F(ProfileDataTest, ReaderSkipsMarkAndVersionAndDropsACutPair) {
    struct Case {
        const char* name;
        std::string bytes;
        // Complete pairs expected. In "value cut off", 76 00 is a "v" without its terminator, so
        // k2 is dropped too.
        size_t pairs;
    } cases[] = {
        {"empty file", "", 0},
        {"one byte", "FF", 0},
        {"other mark and version", "00 00 07 00 " + WideHex("k") + " " + WideHex("v"), 1},
        {"value cut off", "FF FE 01 00 " + WideHex("k") + " " + WideHex("v") + " " + WideHex("k2") + " 76 00", 1},
        {"key without value", "FF FE 01 00 " + WideHex("k") + " " + WideHex("v") + " " + WideHex("k2"), 1},
        {"odd last byte", "FF FE 01 00 " + WideHex("k") + " " + WideHex("v") + " 41", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qel::test::WriteAll(m_path, Bytes(c.bytes));
        // Load also expects success, so even an empty or one-byte file counts as readable.
        std::vector<CStringAndString> pairs = Load();
        ASSERT_EQ(pairs.size(), c.pairs);
        if (c.pairs) {
            EXPECT_EQ(pairs[0].m_strFirst, L"k");
            EXPECT_EQ(pairs[0].m_strSecond, L"v");
        }
    }
}

TEST_F(ProfileDataTest, ListThatHoldsPairsIsLeftAlone) {
    ASSERT_TRUE(SetProfileDataValue(m_path, L"a", L"1"));
    std::vector<CStringAndString> pairs{CStringAndString(L"x", L"y")};
    EXPECT_TRUE(LoadProfileData(m_path, pairs));
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].m_strFirst, L"x");
}

TEST_F(ProfileDataTest, FailedWritesAreReportedAndLoseNothing) {
    // The target's folder is missing.
    EXPECT_FALSE(SetProfileDataValue(m_dir.File(L"missing\\Profile.data"), L"k", L"v"));
    EXPECT_FALSE(qel::FileExists(m_dir.File(L"missing\\Profile.data")));

    // The path is a folder: it can be neither read nor replaced.
    ASSERT_TRUE(qel::CreateFolder(m_dir.File(L"folder")));
    // Shared by both failing loads: had the first left a pair in it, the second would return true
    // without reading.
    std::vector<CStringAndString> pairs;
    EXPECT_FALSE(LoadProfileData(m_dir.File(L"folder"), pairs));
    EXPECT_FALSE(SetProfileDataValue(m_dir.File(L"folder"), L"k", L"v"));
    EXPECT_TRUE(qel::IsDirectory(m_dir.File(L"folder")));

    // A file that exists but cannot be read (here: too large to load) is not
    // replaced by one holding only the new key.
    const CString huge = m_dir.File(L"Huge.data");
    qel::test::WriteAll(huge, "FF");
    std::filesystem::resize_file(qel::NativePath(huge), 5ull << 30);
    EXPECT_FALSE(LoadProfileData(huge, pairs));
    EXPECT_FALSE(SetProfileDataValue(huge, L"k", L"v"));
    EXPECT_EQ(qel::GetFileSize(huge), 5ll << 30);
    // Must go before the file count at the end, which allows only Profile.data.
    qel::DeleteFile(huge);

    // The disk fills up while the new file is written (tests run as root, so a
    // file-size limit stands in for a full or read-only disk).
    ASSERT_TRUE(SetProfileDataValue(m_path, L"LastPBEMGame", L"Game1"));
    ASSERT_TRUE(SetProfileDataValue(m_path, L"DefaultPlayerName", L"Ann"));
    const std::string before = ReadAll(m_path);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process; ignored, the oversized write just returns an
    // error.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit drops, so it can be raised again. The header and first key alone need 4
    // + 26 = 30 bytes, so the write cannot fit.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Checked only after limit and handler are restored, so a failed check cannot leave them in
    // force for later tests.
    bool written = SetProfileDataValue(m_path, L"DefaultPlayerName", L"A much longer player name");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadAll(m_path), before);
    EXPECT_EQ(qel::ListFolder(m_dir.Path(), L"*.*").size(), 1u);  // no temporary file left behind
    EXPECT_EQ(GetProfileDataValue(m_path, L"DefaultPlayerName"), L"Ann");
}

TEST_F(ProfileDataTest, DefaultPathIsInTheUserFolder) {
    EXPECT_EQ(GetProfileDataPath(), qel::JoinPath(qel::test::TestUserFolder(), L"Profile.data"));
}
