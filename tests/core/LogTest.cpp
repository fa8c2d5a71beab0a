/*
 * Checks two kinds of log: dated lines appended to a file by AppendLogLine, and the checkpoint
 * log, whose writers do nothing unless a global switch is on. Line makers are tested with a fixed
 * time. Files written with the current time are compared after their digits are masked. For the
 * checkpoint log the switch must be set before DebugLogOpen, which starts the file with a header
 * that the writers then add to.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "support/TestSupport.h"

using qel::test::ReadAll;

namespace {

// Month, hour, minute and second have one digit each, so the expected texts show which fields are
// padded with a zero.
qel::SystemTime At20240313090507() {
    qel::SystemTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 13;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
    return t;
}

// The text with every digit shown as '9', so dated lines compare whole.
std::string LogMaskDigits(std::string text) {
    for (char& c : text)
        if (c >= '0' && c <= '9') c = '9';
    return text;
}

std::vector<std::string> SplitCrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Only CR LF splits, so a lone LF stays inside its line. "a\r\nb" gives "a" and "b"; "a\r\n"
    // gives just "a", with no empty line after it.
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    if (start < text.size()) lines.push_back(text.substr(start));  // a last line without CR LF
    return lines;
}

// With position 0, rfind tries a match at the start only and does not search the rest.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

class CheckpointLogTest : public ::testing::Test {
protected:
    // The open log and its switch are global, so both are put back for the next test. The file is
    // closed here, before m_dir is destroyed.
    void TearDown() override {
        DebugLogClose();
        SetCheckpointLogOn(false);
    }
    qel::test::TempDir m_dir;
    // Built from m_dir, so it must stay declared after it.
    CString m_path = m_dir.File(L"checkpoint.txt");
};

}  // namespace

TEST(LogLineTest, DatedLineFormat) {
    qel::SystemTime t = At20240313090507();
    EXPECT_EQ(MakeLogLine(t, L"X"), "2024/03/13 09:05:07: X\r\n");
    // A bare LF becomes CR LF, and the accented letter becomes the one byte E9.
    EXPECT_EQ(MakeLogLine(t, L"caf\u00e9\nnext"), "2024/03/13 09:05:07: caf\xE9\r\nnext\r\n");
    // This form pads only minutes and seconds and ends in a bare LF. A null time gives zeros for
    // the date and -1 for the clock.
    EXPECT_EQ(MakeDebugLogTimeLine(&t), "2024/3/13 9:05:07\n");
    EXPECT_EQ(MakeDebugLogTimeLine(nullptr), "0/0/0 -1:-1:-1\n");
}

TEST(LogLineTest, AppendLogLineAddsOneDatedLineEachCall) {
    qel::test::TempDir dir;
    CString path = dir.File(L"Errors.txt");
    AppendLogLine(path, L"first");
    AppendLogLine(path, L"second");
    EXPECT_EQ(LogMaskDigits(ReadAll(path)), "9999/99/99 99:99:99: first\r\n9999/99/99 99:99:99: second\r\n");

    AppendLogLine(dir.File(L"missing\\Errors.txt"), L"lost");  // skipped silently
    EXPECT_FALSE(qel::FileExists(dir.File(L"missing\\Errors.txt")));
}

TEST_F(CheckpointLogTest, OffByDefaultWritesNothing) {
    EXPECT_FALSE(IsCheckpointLogOn());
    DebugLogOpen(m_path);
    DebugLog(L"a");
    DebugLogA("b");
    DebugLogBool(true);
    DebugLogValue(L"n", 1);
    DebugLogTime();
    // With the switch off, not even DebugLogOpen creates the file.
    EXPECT_FALSE(qel::FileExists(m_path));
}

TEST_F(CheckpointLogTest, HeaderThenOneLinePerWriter) {
    qel::test::WriteAll(m_path, "old contents\n");
    SetCheckpointLogOn(true);
    DebugLogOpen(m_path);
    DebugLog(L"wide \u00e9");
    DebugLogA("narrow");
    DebugLogBool(true);
    DebugLogBool(false);
    DebugLogValue(L"Units", -42);
    DebugLogTime();
    std::string text = ReadAll(m_path);  // each writer flushes, so the file is complete
    std::vector<std::string> lines = SplitCrLfLines(text);
    // Four header lines and one for each of the six writer calls.
    ASSERT_EQ(lines.size(), 10u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(LogMaskDigits(lines[0]), "9999/99/99 99:99:99 Checkpoints On");
    EXPECT_TRUE(StartsWith(lines[1], "Operating System: ")) << lines[1];
    EXPECT_NE(lines[1].find(" Version "), std::string::npos);
    EXPECT_NE(lines[1].find(" Build "), std::string::npos);
    EXPECT_TRUE(StartsWith(lines[2], "Total Physical Memory: ")) << lines[2];
    // 23 is the length of "Total Physical Memory: ", so the number starts there.
    EXPECT_GT(std::stoll(lines[2].substr(23)), 0);
    EXPECT_TRUE(StartsWith(lines[3], "Total Available Memory: ")) << lines[3];
    EXPECT_EQ(lines[3].substr(lines[3].size() - 3), " MB");
    EXPECT_EQ(lines[4], "wide \xE9");
    EXPECT_EQ(lines[5], "narrow");
    EXPECT_EQ(lines[6], "true");
    EXPECT_EQ(lines[7], "false");
    EXPECT_EQ(lines[8], "Units = -42");
    std::string time = LogMaskDigits(lines[9]);
    // Month, day and hour are not padded and the line's length varies with the clock, so only its
    // fixed start and end are compared.
    EXPECT_TRUE(StartsWith(time, "9999/9")) << lines[9];
    EXPECT_EQ(time.substr(time.size() - 6), ":99:99");
}

TEST_F(CheckpointLogTest, FileThatCannotBeOpenedTurnsTheSwitchOff) {
    SetCheckpointLogOn(true);
    DebugLogOpen(m_dir.File(L"missing\\checkpoint.txt"));
    EXPECT_FALSE(IsCheckpointLogOn());
    // After the failed open this call has no file to write to and must simply return.
    DebugLog(L"nowhere");
}
