// The version check against the web-server stand-in.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/UpdaterCode.h"
#include "app/VrelApp.h"
#include "net/StandInWebServer.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

using qel::test::TempDir;

// Counts the calls so that a test can tell one report of the end from none or from several.
class CountingObserver : public CUpdaterCodeObserver {
public:
    void OnUpdaterFinished() override { ++calls; }
    int calls = 0;
};

// The program folder is an empty temporary one, so the search for updaters and the check that
// nothing was written see only what the test put there. Both the folder and the web server
// settings are global and are put back after each test.
class UpdaterCodeTest : public ::testing::Test {
protected:
    void SetUp() override { qel::SetProgramFolder(m_program.Path()); }
    void TearDown() override {
        qel::SetProgramFolder(CString());
        SetWebServerSettings(CWebServerSettings());
    }
    void PointAt(const std::string& base) {
        CWebServerSettings settings;
        settings.m_strBaseAddress = base;
        SetWebServerSettings(settings);
    }
    TempDir m_program;
};

// The outputs start as "kept" to show that an unknown program leaves them untouched instead of
// emptying them.
TEST_F(UpdaterCodeTest, ReadsTheGameProgramsVersionAndNormalisesIt) {
    CString name = L"kept", version = L"kept";
    ReadVersionInfo(L"Other.exe", name, version);
    EXPECT_EQ(name, CString(L"kept"));
    EXPECT_EQ(version, CString(L"kept"));
    ReadVersionInfo(L"Qel.exe", name, version);
    CString expected;
    expected.Format(L"%d.%d.%d", kVersionMajor, kVersionMinor, kVersionBuild);
    EXPECT_EQ(name, CString(L"Qel"));
    EXPECT_EQ(version, expected);

    CUpdaterCode updater;
    EXPECT_EQ(updater.m_strInternalName, CString(L"Qel"));
    EXPECT_EQ(updater.m_strAppFolder, m_program.Path());
    // The middle part is padded to two digits, so 1.1.20462 becomes 1.01.20462; the version read
    // from the program above is not padded.
    updater.SetProgramVersion(L"Qel", L"1.1.20462");
    EXPECT_EQ(updater.m_strVersion, CString(L"1.01.20462"));
}

TEST_F(UpdaterCodeTest, FindsTheUpdaterWithTheLargestNumber) {
    CUpdaterCode updater;
    CString name = L"x";
    int number = 0;
    // With no updater in the folder the name is emptied and the number becomes -1, so the values
    // set beforehand must not survive.
    updater.FindUpdaterProgram(name, number);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(number, -1);
    // Numbers are compared by value, so 12 beats 0007. UpdaterDebug.exe has no number, and
    // Updater99.txt would win if the extension were not checked.
    for (const wchar_t* file : {L"Updater0007.exe", L"Updater12.exe", L"UpdaterDebug.exe", L"Updater99.txt"})
        ASSERT_TRUE(qel::WriteFileAtomic(m_program.File(file), std::string("x")));
    updater.FindUpdaterProgram(name, number);
    EXPECT_EQ(name, CString(L"Updater12.exe"));
    EXPECT_EQ(number, 12);
}

TEST_F(UpdaterCodeTest, WithoutAnInternalNameNothingIsSent) {
    // A listening socket stands in for the server: it must see no connection.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    // The port stays 0, which lets the system choose a free one at bind; getsockname then tells
    // which, for the address given to the updater.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    PointAt("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));

    CUpdaterCode updater;
    updater.Start(0, nullptr);
    // Each pass leaves out one half: first the name is empty and the version is given, then the
    // name is given and the version is empty. Either gap must stop the check before it reaches the
    // network.
    for (const CString& internalName : {CString(), CString(L"Qel")}) {
        updater.SetProgramVersion(internalName, internalName.IsEmpty() ? L"1.0.1" : L"");
        updater.CheckForUpdates();
        EXPECT_EQ(updater.m_nState, kUpdaterNoVersion);
    }
    pollfd pending{listener, POLLIN, 0};
    // A connection would make the listening socket readable even though accept is never called, so
    // 0 after 200 ms means that none arrived.
    EXPECT_EQ(::poll(&pending, 1, 200), 0);
    ::close(listener);
}

TEST_F(UpdaterCodeTest, NoServerOrNoTokenIsABadReply) {
    // No server is expected on port 1, so the connection is refused at once.
    PointAt("http://127.0.0.1:1");
    CUpdaterCode updater;
    updater.Start(0, nullptr);
    updater.CheckForUpdates();
    EXPECT_EQ(updater.m_nState, kUpdaterBadReply);

    // The server offers a newer version and a file, so the empty list further down shows that
    // nothing from a reply without the token is taken over.
    StandInWebServer server({"--update-version", "9.0.0", "--update-file", "Data|a.txt|e1|5"});
    ASSERT_TRUE(server.IsRunning());
    PointAt(server.Url(""));
    updater.SetProgramVersion(L"SomeOtherProgram", L"1.0.1");  // the server answers without the token
    updater.CheckForUpdates();
    EXPECT_EQ(updater.m_nState, kUpdaterBadReply);
    EXPECT_FALSE(updater.m_bReplyValid);
    EXPECT_TRUE(updater.m_DownloadFiles.empty());
    EXPECT_FALSE(updater.IsNewVersionAvailable());
}

TEST_F(UpdaterCodeTest, CurrentVersionHasNothingToDo) {
    StandInWebServer server({"--update-version", "1.01.20462", "--update-file", "Data|a.txt|e1|5"});
    ASSERT_TRUE(server.IsRunning());
    PointAt(server.Url(""));
    CUpdaterCode updater;
    // Becomes 1.01.20462, the same text as the server's version, so the listed file is not needed
    // and the later DownloadUpdates leaves the state alone.
    updater.SetProgramVersion(L"Qel", L"1.1.20462");
    updater.Start(0, nullptr);
    updater.CheckForUpdates();
    EXPECT_EQ(updater.m_nState, kUpdaterNothingToDo);
    EXPECT_TRUE(updater.m_bReplyValid);
    EXPECT_EQ(updater.m_strNewVersion, CString(L"1.01.20462"));
    EXPECT_FALSE(updater.IsNewVersionAvailable());
    updater.DownloadUpdates(0);
    EXPECT_EQ(updater.m_nState, kUpdaterNothingToDo);
}

TEST_F(UpdaterCodeTest, NewerVersionIsSeenAndItsDownloadRefused) {
    // Each entry holds kind, name, checksum and size. Four go in and two remain: the updater, and
    // Rules.txt with the values of its last entry.
    StandInWebServer server({"--update-version", "1.2.0",                          //
                             "--update-file", "Updater|Updater13.exe|u1|100",      //
                             "--update-file", "Data|Data/Rules.txt|first|50",      //
                             "--update-file", "Data|../outside.txt|bad|5",         //
                             "--update-file", "Data|Data/Rules.txt|second|70"});
    ASSERT_TRUE(server.IsRunning());
    PointAt(server.Url(""));
    CUpdaterCode updater;
    updater.SetProgramVersion(L"Qel", L"1.1.20462");
    CountingObserver observer;
    updater.Start(0, &observer);
    updater.CheckForUpdates();
    EXPECT_EQ(updater.m_nState, kUpdaterFilesListed);
    EXPECT_EQ(updater.m_strNewVersion, CString(L"1.2.0"));
    EXPECT_TRUE(updater.IsNewVersionAvailable());
    ASSERT_EQ(updater.m_DownloadFiles.size(), 2u);  // the duplicate keeps the second, ".." is dropped
    const CDownloadFileDetails& rules = *updater.m_DownloadFiles[1];
    EXPECT_EQ(rules.m_strName, CString(L"Data/Rules.txt"));
    EXPECT_EQ(rules.m_strChecksum, "second");
    EXPECT_EQ(rules.m_nSize, 70);
    EXPECT_FALSE(rules.m_bIsUpdater);
    EXPECT_TRUE(updater.m_bUpdaterListed);
    EXPECT_EQ(updater.m_strUpdaterFileName, CString(L"Updater13.exe"));
    // 100 and not 170, although Rules.txt with its 70 bytes stays in the list.
    EXPECT_EQ(updater.m_nTotalBytes, 100);  // only the updater counts when one is listed

    updater.DownloadUpdates(0);
    EXPECT_EQ(updater.m_nState, kUpdaterRefused);
    // The observer was set before the check, so this single call covers the check and the refused
    // download together.
    EXPECT_EQ(observer.calls, 1);
    EXPECT_FALSE(updater.m_bBusy);
    EXPECT_TRUE(qel::ListFolder(m_program.Path(), L"*", true).empty());  // nothing written

    // The same server reply now gives one file instead of two, because the first argument limits
    // the list to the updater.
    updater.Start(1, nullptr);  // the updater only
    updater.CheckForUpdates();
    ASSERT_EQ(updater.m_DownloadFiles.size(), 1u);
    EXPECT_TRUE(updater.m_DownloadFiles[0]->m_bIsUpdater);
}

}  // namespace
