/*
 * Checks the -debug switch, the paths of the log files and what gets written to them. The tests
 * share process-wide state, the switch and the files in the test user folder, so the fixture
 * clears both logs before a test and turns the switch off after it. Log lines carry the current
 * time, so MaskDigits turns their digits into nines before they are compared with kStamp.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppEnvironment.h"
#include "core/Log.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

using qel::test::ReadAll;

namespace {
// Deleting the logs first lets a test read a missing file as "nothing was written", and a file's
// whole content as its own output.
class AppEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::DeleteFile(GetDebugTracePath());
        qel::DeleteFile(GetErrorLogPath());
    }
    void TearDown() override { SetDebugSwitch(false); }
};

// The text with every digit shown as '9', so dated lines compare whole.
std::string MaskDigits(std::string text) {
    for (char& c : text)
        if (c >= '0' && c <= '9') c = '9';
    return text;
}
const std::string kStamp = "9999/99/99 99:99:99: ";
}  // namespace

TEST_F(AppEnvironmentTest, DebugSwitchFromTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        bool on;
    } cases[] = {
        {{"qel", "-debug"}, true},
        {{"qel", "-PBEM", "x.game", "-Debug"}, true},
        {{"qel", "-DEBUG"}, true},
        {{"qel", "-DeBuG"}, false},
        {{"qel", "--debug"}, false},
        {{"qel", "debug"}, false},
        {{"-debug"}, false},  // the program's own name
        {{}, false},
    };
    for (const Case& c : cases) {
        // Reset for each case, or a case expecting false could inherit true from the one before.
        SetDebugSwitch(false);
        ReadDebugSwitch(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(IsDebugSwitchOn(), c.on) << (c.args.size() > 1 ? c.args[1] : "");
    }
}

TEST_F(AppEnvironmentTest, LogsLiveInTheUserFolder) {
    CString folder = qel::test::TestUserFolder();
    EXPECT_EQ(GetErrorLogPath(), qel::JoinPath(folder, L"Errors.txt"));
    EXPECT_EQ(GetDebugTracePath(), qel::JoinPath(folder, L"Debug.txt"));
    EXPECT_EQ(GetCheckpointLogPath(), qel::JoinPath(folder, L"checkpoint.txt"));
}

TEST_F(AppEnvironmentTest, StartUpRecreatesTheTraceFile) {
    // The old line must be gone afterwards: the comparison covers the whole file, so appending
    // would fail it.
    qel::test::WriteAll(GetDebugTracePath(), "left over from the last run\r\n");
    StartApplicationLogs();
    EXPECT_EQ(MaskDigits(ReadAll(GetDebugTracePath())),
              "This file is used for debugging the application.  It is temporary, and can be deleted.\r\n" + kStamp +
                  "CVrelApp::CVrelApp()\r\n");
    EXPECT_FALSE(qel::FileExists(GetCheckpointLogPath()));  // its switch stays off
}

TEST_F(AppEnvironmentTest, TracesNeedTheSwitchErrorsDoNot) {
    DebugTrace(L"hidden");
    // The error is logged while the switch is still off, yet line and stamp are expected below.
    LogFileError(L"Data\\Images\\x.bmp");
    EXPECT_FALSE(qel::FileExists(GetDebugTracePath()));
    SetDebugSwitch(true);
    DebugTrace(L"shown");
    EXPECT_EQ(MaskDigits(ReadAll(GetDebugTracePath())), kStamp + "shown\r\n");
    EXPECT_EQ(MaskDigits(ReadAll(GetErrorLogPath())), kStamp + "Data\\Images\\x.bmp\r\n");
}
