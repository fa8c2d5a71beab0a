#include "platform/ProfileIni.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(ProfileIni, TwoProcessesWritingLoseNoKey) {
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
    }
}
