// "Bug Report" against the web-server stand-in: the reachability probe that
// decides between the form and the failure text, the required fields in
// order, what the post carries and when a report counts as received.
#include <chrono>
#include <thread>

#include "core/ProfileData.h"
#include "platform/gui/Edit.h"
#include "tests/ui/lobby/LobbyDialogTestKit.h"
#include "ui/lobby/BugReportDialog.h"

namespace qel::gui::test {
namespace {

class BugReportTest : public LobbyDialogTest {
protected:
    // Opens the dialog and lets the probe end and the 100 ms timer see it.
    CBugReportDialog& Open() {
        // The server or its settings must be in place before this, as the probe starts with the
        // dialog.
        dialog = std::make_unique<CBugReportDialog>();
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        // The probe runs beside the test, so this waits in real time, 2000 rounds of 10 ms or
        // about 20 seconds at most. The dialog's timer follows the test's clock instead, which is
        // why that is moved on separately.
        for (int waited = 0; !dialog->m_Probe.IsFinished() && waited < 20000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        AdvanceClock(100);
        return *dialog;
    }
    // Overwrites all four boxes, including a name and e-mail the dialog remembered from before.
    void Fill(const wchar_t* name, const wchar_t* email, const wchar_t* title, const wchar_t* description) {
        dialog->m_editName->SetWindowText(name);
        dialog->m_editEmail->SetWindowText(email);
        dialog->m_editTitle->SetWindowText(title);
        dialog->m_editDescription->SetWindowText(description);
    }
    // Kept by the fixture, so the controls can still be read after a successful send has hidden
    // the dialog.
    std::unique_ptr<CBugReportDialog> dialog;
};

TEST_F(BugReportTest, AReachableServerShowsTheFormFilledFromTheLastReport) {
    StartServer();
    // The name is put in the newer store and the e-mail in the older one, to show that the form
    // reads both.
    SetProfileDataValue(GetProfileDataPath(), L"BugSubmitName", L"Ann");
    qel::WriteProfileString(L"BugSubmit", L"Email", L"old@example.org");  // an older program's store
    CBugReportDialog& d = Open();
    EXPECT_FALSE(d.m_lblSearching.IsWindowVisible());
    EXPECT_TRUE(d.m_editName->IsWindowVisible());
    EXPECT_TRUE(d.m_btnSend.IsWindowVisible());
    EXPECT_EQ(d.m_editName->WindowText(), CString(L"Ann"));
    EXPECT_EQ(d.m_editEmail->WindowText(), CString(L"old@example.org"));
    EXPECT_NE(d.m_lblDetails.WindowText().Find(L"Total Physical Memory: "), -1);
    Screenshot("bug_report_form");
}

TEST_F(BugReportTest, AnUnreachableServerLeavesOnlyTheFailureText) {
    CWebServerSettings nowhere;
    // Nothing is expected to listen on port 1 of the own machine, so the probe ends without a
    // connection.
    nowhere.m_strBaseAddress = "http://127.0.0.1:1";
    SetWebServerSettings(nowhere);
    CBugReportDialog& d = Open();
    // The label that announced the search stays and now carries the failure text. Cancel is left
    // so that the dialog can be closed.
    EXPECT_TRUE(d.m_lblSearching.IsWindowVisible());
    EXPECT_EQ(d.m_lblSearching.WindowText(), CString(L"Could not connect to Qel Servers"));
    EXPECT_FALSE(d.m_editName->IsWindowVisible());
    EXPECT_FALSE(d.m_btnSend.IsWindowVisible());
    EXPECT_TRUE(d.m_btnCancel.IsWindowVisible());
    Screenshot("bug_report_no_server");
}

TEST_F(BugReportTest, TheFirstEmptyFieldIsNamedAndNothingIsSent) {
    StartServer();
    Open();
    // Each case leaves one or more fields empty and the box must name the first: in the second
    // both e-mail and title are missing, and the e-mail is asked for.
    const struct {
        const wchar_t *name, *email, *title, *description;
        const char* box;
    } cases[] = {{L"", L"", L"", L"", "Enter your name."},
                 {L"Ann", L"", L"", L"x", "Enter an email address."},
                 {L"Ann", L"a@b", L"", L"x", "Enter a title."},
                 {L"Ann", L"a@b", L"T", L"", "Enter a description."}};
    for (const auto& c : cases) {
        Fill(c.name, c.email, c.title, c.description);
        // Announced beforehand, because the message box comes up inside OnSend.
        ExpectBox();
        dialog->OnSend();
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.box});
    }
    EXPECT_TRUE(LogLinesOf("BugReport.php").empty());
    // Three of the cases had a name filled in, so this shows that a refused report does not store
    // it either.
    EXPECT_TRUE(GetProfileDataValue(GetProfileDataPath(), L"BugSubmitName").IsEmpty());
}

TEST_F(BugReportTest, TheReportReachesTheServerInOrderWithWideCharactersAsEntities) {
    StartServer();
    // An old entry, there to show that a sent report removes it.
    qel::WriteProfileString(L"BugSubmit", L"Name", L"Old");
    CBugReportDialog& d = Open();
    Fill(L"Ann", L"ann@example.org", L"Crash", L"Map \x263A gone");  // a character above 255
    ExpectBox();
    d.OnSend();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Your Bug Report has been received."});
    EXPECT_FALSE(d.IsWindowVisible());
    ASSERT_EQ(LogLinesOf("BugReport.php").size(), 1u);
    // As this text holds a line break, the request covers more than one line of the log and is
    // searched for in the whole text below.
    const std::string details = qel::WideToUtf8(d.m_lblDetails.WindowText());  // two lines
    // The fields are compared in the order they are posted. Hexadecimal 263A is 9786 in decimal,
    // so that character has to arrive as &#9786;.
    const std::string sent = "POST\t/ServerAssets/BugReport/BugReport.php\tName=Ann\tEmail=ann@example.org\tQelVersion=" +
                            qel::WideToUtf8(d.m_lblVersion.WindowText()) + "\tComputerDetails=" + details +
                            "\tBugTitle=Crash\tBugDetails=Map &#9786; gone\n";
    EXPECT_NE(LogText().find(sent), std::string::npos) << LogText();
    // The name and e-mail move from Profile.ini to Profile.data.
    EXPECT_EQ(GetProfileDataValue(GetProfileDataPath(), L"BugSubmitName"), CString(L"Ann"));
    EXPECT_EQ(GetProfileDataValue(GetProfileDataPath(), L"BugSubmitEmail"), CString(L"ann@example.org"));
    EXPECT_TRUE(qel::GetProfileString(L"BugSubmit", L"Name").IsEmpty());
}

TEST_F(BugReportTest, AnErrorReplyIsNotAReceivedReportAndTheFormStays) {
    // The server answers the probe, so the form appears, but the page that takes the report fails.
    StartServer({"--fail-page", "BugReport.php"});
    CBugReportDialog& d = Open();
    Fill(L"Ann", L"ann@example.org", L"Crash", L"Details");
    // Two rounds show that a failed attempt leaves the form usable: it stays open with its text
    // and can send again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ExpectBox();
        d.OnSend();
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"Could not connect to Qel Servers."});
        EXPECT_TRUE(d.IsWindowVisible());
        EXPECT_EQ(d.m_editTitle->WindowText(), CString(L"Crash"));
    }
    // Both posts did reach the server, so it is the error reply, not a lost connection, that
    // brings up the message.
    EXPECT_EQ(LogLinesOf("BugReport.php").size(), 2u);
}

}  // namespace
}  // namespace qel::gui::test
