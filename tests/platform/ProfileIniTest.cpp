#include "platform/ProfileIni.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

using namespace qel;
using qel::test::ReadAll;
using qel::test::TempDir;
using qel::test::WriteAll;

TEST(ProfileIni, ReadsWithWindowsSemantics) {
    TempDir dir;
    CString path = dir.File(L"Profile.ini");
    WriteAll(path,
             "; settings\r\n[InternetChatUser]\r\nLastChatName =  \"Bob Smith\" \r\nLastChatSkill=7\r\n\r\n"
             "[Other]\nKey=x\nBad=12abc\n");
    EXPECT_EQ(GetPrivateProfileString(L"internetchatuser", L"LASTCHATNAME", L"d", path), CString(L"Bob Smith"));
    EXPECT_EQ(GetPrivateProfileInt(L"InternetChatUser", L"LastChatSkill", 1, path), 7);
    EXPECT_EQ(GetPrivateProfileInt(L"Other", L"Bad", 5, path), 12);
    EXPECT_EQ(GetPrivateProfileString(L"Other", L"Missing", L"def", path), CString(L"def"));
    EXPECT_EQ(GetPrivateProfileString(L"NoSection", L"Key", L"def", path), CString(L"def"));
    EXPECT_EQ(GetPrivateProfileInt(L"Other", L"Key", 3, dir.File(L"absent.ini")), 3);
}

TEST(ProfileIni, WritesThroughKeepingOtherLines) {
    TempDir dir;
    CString path = dir.File(L"Profile.ini");
    WriteAll(path, "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(WritePrivateProfileString(L"a", L"X", L"10", path));  // replaced in place, name kept
    ASSERT_TRUE(WritePrivateProfileString(L"A", L"z", L"3", path));    // added after the last key
    ASSERT_TRUE(WritePrivateProfileString(L"New", L"k", L"v", path));  // new section at the end
    EXPECT_EQ(ReadAll(path), "; keep me\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[New]\r\nk=v\r\n");

    ASSERT_TRUE(DeletePrivateProfileKey(L"A", L"x", path));
    ASSERT_TRUE(DeletePrivateProfileSection(L"B", path));
    EXPECT_EQ(ReadAll(path), "; keep me\r\n[A]\r\nz=3\r\n\r\n[New]\r\nk=v\r\n");
}

TEST(ProfileIni, ValueWithLineBreakStaysOneKey) {
    TempDir dir;
    CString path = dir.File(L"Profile.ini");
    ASSERT_TRUE(WritePrivateProfileString(L"S", L"Name", L"evil\r\n[S]\r\nInjected=1", path));
    EXPECT_EQ(GetPrivateProfileString(L"S", L"Injected", L"none", path), CString(L"none"));
}

TEST(ProfileIni, ProgramProfilePath) {
    TempDir dir;
    SetProfileIniPath(dir.File(L"Profile.ini"));
    EXPECT_TRUE(WriteProfileInt(L"Window", L"Left", -12));
    EXPECT_EQ(GetProfileInt(L"Window", L"Left", 0), -12);
    EXPECT_EQ(GetProfileString(L"Window", L"Left"), CString(L"-12"));
    SetProfileIniPath(CString());
}

TEST(ProfileIni, TwoProcessesWritingLoseNoKeyAndLeaveNoLockFile) {
    TempDir dir;
    CString path = dir.File(L"Profile.ini");
    constexpr int kEach = 40;
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < kEach; ++i) WritePrivateProfileString(L"Child", FormatString(L"k%d", i), L"1", path);
        _exit(0);
    }
    for (int i = 0; i < kEach; ++i) WritePrivateProfileString(L"Parent", FormatString(L"k%d", i), L"1", path);
    int status = 0;
    waitpid(child, &status, 0);
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(GetPrivateProfileInt(L"Child", FormatString(L"k%d", i), 0, path), 1) << i;
        EXPECT_EQ(GetPrivateProfileInt(L"Parent", FormatString(L"k%d", i), 0, path), 1) << i;
    }    // The lock file goes with the last writer.
    EXPECT_FALSE(std::filesystem::exists(qel::NativePath(path + L".lock")));
}

// A file that is there but cannot be read is never rewritten from nothing:
// the write is refused and the file keeps its settings. The child reads as a
// user the file does not let read (root reads any file, so it drops to nobody).
TEST(ProfileIni, UnreadableFileRefusesTheWriteAndKeepsItsSettings) {
    TempDir dir;
    const CString path = dir.File(L"Profile.ini");
    const std::string kept = "[Window]\r\nLeft=10\r\n[WebServer]\r\nAddress=http://127.0.0.1:8080\r\n";
    WriteAll(path, kept);
    const std::string folder = NativePath(dir.Path());
    const std::string file = NativePath(path);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            if (chown(folder.c_str(), kNobody, kNobody) != 0 || chown(file.c_str(), kNobody, kNobody) != 0 ||
                setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(3);
        }
        if (chmod(file.c_str(), 0200) != 0) _exit(4);
        const bool written = WritePrivateProfileString(L"Test", L"Key", L"Value", path);
        _exit(written ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written over the unread file; 3, 4: no unreadable file made";
    chmod(file.c_str(), 0600);
    EXPECT_EQ(ReadAll(path), kept);

    // A missing file is an empty one: the first write makes it.
    const CString fresh = dir.File(L"New.ini");
    ASSERT_TRUE(WritePrivateProfileString(L"Test", L"Key", L"Value", fresh));
    EXPECT_EQ(ReadAll(fresh), "[Test]\r\nKey=Value\r\n");
}

// Callers ignore what a write returns: a failed one is reported once (a box
// where a person is waiting) until a write to that file succeeds again.
TEST(ProfileIni, FailedWriteIsReportedOnceUntilAWriteSucceeds) {
    TempDir dir;
    const CString path = dir.File(L"Profile.ini");
    CRecordingHostServices host;
    SetHostServices(&host);
    ASSERT_TRUE(CreateFolder(path));  // a folder where the file should be
    EXPECT_FALSE(WritePrivateProfileString(L"Window", L"x", L"1", path));
    EXPECT_FALSE(WritePrivateProfileString(L"Window", L"y", L"2", path));
    EXPECT_FALSE(DeletePrivateProfileKey(L"Window", L"x", path));
    ASSERT_EQ(host.Boxes().size(), 1u);
    const std::string text = WideToUtf8(host.Boxes()[0].text);
    EXPECT_NE(text.find(NativePath(path)), std::string::npos) << text;
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;

    ASSERT_TRUE(std::filesystem::remove(NativePath(path)));
    EXPECT_TRUE(WritePrivateProfileString(L"Window", L"x", L"1", path));
    ASSERT_TRUE(std::filesystem::remove(NativePath(path)));
    ASSERT_TRUE(CreateFolder(path));
    EXPECT_FALSE(WritePrivateProfileString(L"Window", L"x", L"1", path));
    EXPECT_EQ(host.Boxes().size(), 2u);
    SetHostServices(nullptr);
}
