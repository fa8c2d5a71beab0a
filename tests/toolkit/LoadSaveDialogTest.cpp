// The load and save dialog, run modally over a small viewer that lists the
// files of a temporary document folder, driven by keys and clicks.
#include <SDL.h>

#include <memory>
#include <vector>

#include "core/DocumentFolders.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "platform/File.h"
#include "support/TestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/MessageDialogs.h"

namespace qel::gui::test {
namespace {

// Lists the folder's files of the mode's kind as one clickable row each.
class CFakeViewer : public CSMUViewerWindow {
public:
    // Stands in for the real list: picks the folder by list mode, keeps the files whose ending
    // fits, and builds one header and one row for each. The endings decide alone, so the tests can
    // use files without real contents. Rows and headers are rebuilt from nothing, which makes
    // pointers to earlier ones invalid.
    void FillList() override {
        CSMUViewerWindow::FillList();
        ++fills;
        rows.clear();
        headers.clear();
        const bool games = m_nListMode == kViewerSavedGames, rules = m_nListMode == kViewerRulesSets;
        CString folder = games ? GetSavedGamesFolder() : rules ? GetUnitsetsFolder() : GetMapsAndScenariosFolder();
        for (const CString& name : qel::ListFolder(folder, L"*.*")) {
            std::unique_ptr<CHeaderInformationForFile> h;
            if (games && name.Right(5) == L".game") h = std::make_unique<CHeaderInformationForGame>();
            else if (rules && name.Right(8) == L".unitset") h = std::make_unique<CHeaderInformationForUnitset>();
            else if (m_bShowMaps && name.Right(4) == L".map") h = std::make_unique<CHeaderInformationForMap>();
            else if (m_bShowScenarios && name.Right(5) == L".scen") h = std::make_unique<CHeaderInformationForScenario>();
            if (!h) continue;
            // The prefix goes into the file name but not into the title: with "sub/", Kept.game is
            // listed as sub/Kept.game and still shown as Kept.
            h->m_strFileName = extraPrefix + name;
            h->m_strTitle = name.Left(name.Find(L'.'));
            headers.push_back(std::move(h));
        }
        for (size_t i = 0; i < headers.size(); ++i) {
            auto row = std::make_unique<CBCStatic2>();
            // Rows are 20 high and 22 apart, so row 1 spans 26 to 46. The id, kFirstRow plus the
            // index, is what OnCommand turns back into an index.
            row->Create(headers[i]->m_strTitle, WS_CHILD | WS_VISIBLE,
                        CRect(4, 4 + 22 * static_cast<int>(i), 300, 24 + 22 * static_cast<int>(i)), this,
                        kFirstRow + static_cast<UINT>(i));
            row->m_crBackground = RGB(255, 255, 255);
            rows.push_back(std::move(row));
        }
    }
    static constexpr UINT kFirstRow = 9000;
    int fills = 0;
    CString extraPrefix;  // prepended to listed names: makes them not bare
    std::vector<std::unique_ptr<CHeaderInformationForFile>> headers;
    std::vector<std::unique_ptr<CBCStatic2>> rows;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        // The subtraction is unsigned: an id below kFirstRow wraps to a huge number, so the one
        // comparison below refuses ids on both sides of the range.
        size_t i = LOWORD(wParam) - kFirstRow;
        if (i >= headers.size()) return FALSE;
        // The header stays owned by the list. It has to be set before the callback, so the dialog
        // finds the new selection when it is told of the change.
        m_pSelectedHeader = headers[i].get();
        if (m_pCallback) m_pCallback->OnSelectionChanged();
        return TRUE;
    }
};

// Points the three document folders at a temporary folder and makes the dialog use the fake
// viewer. A test creates its files first, queues a script, then calls DoModal, which returns once
// the script has closed the dialog.
class LoadSaveDialogTest : public DialogTest {
protected:
    // The dialog is 720 x 480: a screen that shows it whole.
    LoadSaveDialogTest() {
        m_screenWidth = 800;
        m_screenHeight = 560;
    }
    void SetUp() override {
        DialogTest::SetUp();
        SetSavedGamesFolder(Folder(L"SavedGames"));
        SetMapsAndScenariosFolder(Folder(L"MapsAndScenarios"));
        SetUnitsetsFolder(Folder(L"Unitsets"));
        // The caller gets ownership of the viewer; m_viewer only looks at it and is valid as long
        // as the dialog keeps it. The prefix is copied at this point, so a test sets m_prefix
        // before the viewer is created.
        SetSMUViewerFactory([this] {
            auto viewer = std::make_unique<CFakeViewer>();
            viewer->extraPrefix = m_prefix;
            m_viewer = viewer.get();
            return viewer;
        });
    }
    // The factory captures this fixture, so it must be gone before the fixture is.
    void TearDown() override {
        SetSMUViewerFactory(nullptr);
        SetSavedGamesFolder(CString());
        SetMapsAndScenariosFolder(CString());
        SetUnitsetsFolder(CString());
        DialogTest::TearDown();
    }
    CString Folder(const wchar_t* name) {
        // Ends with a slash, so callers can append a bare file name.
        CString folder = m_dir.Path() + L"/" + name + L"/";
        qel::CreateFolder(folder);
        return folder;
    }
    void Touch(const CString& path) { ASSERT_TRUE(qel::WriteFileAtomic(path, std::string("doc"))); }
    // at() throws when the row is missing, so a short list fails the test instead of reading past
    // the end.
    void Pick(size_t row) { ClickWindow(m_viewer->rows.at(row).get()); }
    // Queues a script for the warning box that records its message and answers.
    void AnswerWarning(int code, CString* message) {
        // Must be queued before the click that opens the box, because that click does not return
        // until the box is closed. The message is written through the pointer, so the caller's
        // string has to outlive the box. A box of another class is closed too, but leaves the
        // string as it was.
        ScriptModal([code, message](CWnd* box) {
            if (auto* warning = dynamic_cast<CWarningDialog*>(box)) *message = warning->m_strMessage;
            static_cast<CDialog*>(box)->EndDialog(code);
        });
    }

    qel::test::TempDir m_dir;
    CString m_prefix;
    CFakeViewer* m_viewer = nullptr;
};

TEST_F(LoadSaveDialogTest, TypedNameKeepsOnlyValidCharactersAndEnterOrSpaceDoNothing) {
    CLoadSaveDialog2 d;
    d.m_bSave = true;
    d.m_abGameKinds[0] = true;
    // The script runs while DoModal is waiting, so it can use the dialog's controls and has to end
    // the dialog itself.
    ScriptModal([&](CWnd*) {
        EXPECT_EQ(d.WindowText(), CString(L"Save Game"));
        EXPECT_EQ(RectOf(&d).Size(), CSize(720, 480));
        EXPECT_EQ(m_viewer->m_nListMode, kViewerSavedGames);
        EXPECT_TRUE(m_viewer->m_bSaveMode);
        EXPECT_FALSE(d.m_lblValidChars.IsWindowVisible());
        d.m_editName.SetFocus();
        TypeText("a");
        TypeText(":");
        TypeText("b");
        Pump();
        EXPECT_EQ(d.m_editName.WindowText(), CString(L"ab"));
        int start = 0, end = 0;
        d.m_editName.GetSel(start, end);
        EXPECT_EQ(end, 2);
        // One beep for three typed characters: only the colon was refused. The hint label, hidden
        // at first, appears with it.
        ASSERT_EQ(Sounds().size(), 1u);
        EXPECT_EQ(Sounds()[0].hz, 200);
        EXPECT_EQ(Sounds()[0].ms, 10);
        EXPECT_TRUE(d.m_lblValidChars.IsWindowVisible());
        Screenshot("loadsave_save_hint");
        d.m_editName.SetSel(1, 1);  // a refused character inside the text keeps the caret where it was
        TypeText("#");
        TypeText("c");
        Pump();
        // The caret stood at 1 in "ab". The refused "#" must not move it, so "c" lands between the
        // two letters.
        EXPECT_EQ(d.m_editName.WindowText(), CString(L"acb"));
        EXPECT_EQ(Sounds().size(), 2u);
        // Return is tried in the name field and Return and Space on the Delete button; none of
        // them may save, delete or close.
        PressKey(SDLK_RETURN);
        d.m_btnDelete.SetFocus();
        PressKey(SDLK_SPACE);
        PressKey(SDLK_RETURN);
        Pump();
        EXPECT_TRUE(d.IsWindowVisible());
        d.m_btnCancelFile.SetFocus();
        PressKey(SDLK_SPACE);  // Space on Cancel cancels
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
}

TEST_F(LoadSaveDialogTest, LoadModeIsReadOnlyAndAPickFillsIt) {
    Touch(GetSavedGamesFolder() + L"Alpha.game");
    Touch(GetSavedGamesFolder() + L"Bravo.game");
    CLoadSaveDialog2 d;
    d.m_abGameKinds[2] = true;
    // Load mode must not show a suggested name, so the field is expected to be empty although one
    // is set.
    d.m_strFileName = L"ignored";
    ScriptModal([&](CWnd*) {
        EXPECT_EQ(d.WindowText(), CString(L"Load Game"));
        EXPECT_EQ(m_viewer->fills, 1);
        EXPECT_TRUE(m_viewer->m_abShowGames[2] && !m_viewer->m_abShowGames[0]);
        EXPECT_TRUE(d.m_editName.WindowText().IsEmpty());
        d.m_editName.SetFocus();
        TypeText("xyz");
        ClickWindow(&d.m_btnLoad);  // an empty field loads nothing
        Pump();
        EXPECT_TRUE(d.m_editName.WindowText().IsEmpty());
        EXPECT_TRUE(d.IsWindowVisible());
        // Rows follow the folder listing, so 0 is Alpha and 1 is Bravo. The field shows the title;
        // the ending comes back in m_strFileNameExt after loading.
        Pick(1);
        EXPECT_EQ(d.m_editName.WindowText(), CString(L"Bravo"));
        Screenshot("loadsave_load_pick");
        ClickWindow(&d.m_btnLoad);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    EXPECT_EQ(d.m_strFileNameExt, CString(L"Bravo.game"));
    EXPECT_EQ(d.m_strPath, GetSavedGamesFolder() + L"Bravo.game");
}

TEST_F(LoadSaveDialogTest, TitlesFollowTheKinds) {
    // The third case sets a game kind along with scenarios and expects the scenario title, so
    // scenarios take precedence. With no kind at all the title is empty.
    struct Case {
        bool maps, scenarios, game, rules;
        const wchar_t *save, *load;
    } cases[] = {
        {true, true, false, false, L"Save Scenario/Map", L"Load Scenario/Map"},
        {true, false, false, false, L"Save Map", L"Load Map"},
        {false, true, true, false, L"Save Scenario", L"Load Scenario"},
        {false, false, false, true, L"Save Rules", L"Load Rules"},
        {false, false, false, false, L"", L""},
    };
    for (const Case& c : cases) {
        for (bool save : {true, false}) {
            SCOPED_TRACE(WideToUtf8(std::wstring(save ? c.save : c.load)));
            CLoadSaveDialog2 d;
            d.m_bSave = save;
            d.m_bMaps = c.maps;
            d.m_bScenarios = c.scenarios;
            d.m_abGameKinds[1] = c.game;
            d.m_bRules = c.rules;
            ScriptModal([&](CWnd*) {
                EXPECT_EQ(d.WindowText(), CString(save ? c.save : c.load));
                if (c.maps && c.scenarios) {
                    EXPECT_TRUE(m_viewer->m_bShowBoth);
                }
                ClickWindow(&d.m_btnCancelFile);
            });
            EXPECT_EQ(d.DoModal(), IDCANCEL);
        }
    }
}

TEST_F(LoadSaveDialogTest, OverwritingAsksUnlessTheNameIsTheSuggestedOneOrARulesSet) {
    Touch(GetSavedGamesFolder() + L"Campaign.game");
    Touch(GetSavedGamesFolder() + L"Other.game");
    Touch(GetUnitsetsFolder() + L"Modern.unitset");
    // A result of IDCANCEL here means that Save left the dialog open and the script then closed it
    // with Cancel. That covers both a declined warning and a name made of refused characters only.
    struct Case {
        const char* name;
        bool rules;
        const char* typed;  // replaces the suggested "Campaign"
        bool asks;
        int answer;
        intptr_t result;
    } cases[] = {
        {"suggested name", false, nullptr, false, 0, IDOK},
        {"other existing name, OK", false, "Other", true, IDOK, IDOK},
        {"other existing name, Cancel", false, "Other", true, IDCANCEL, IDCANCEL},
        {"new name", false, "Fresh", false, 0, IDOK},
        {"rules set", true, "Modern", false, 0, IDOK},
        {"refused characters only", false, ":*?", false, 0, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLoadSaveDialog2 d;
        d.m_bSave = true;
        (c.rules ? d.m_bRules : d.m_abGameKinds[0]) = true;
        d.m_strFileName = L"Campaign";
        CString asked;
        ScriptModal([&](CWnd*) {
            EXPECT_EQ(d.m_editName.WindowText(), CString(L"Campaign"));
            // Sets the text in one go instead of key by key, so ":*?" also tests that refused
            // characters are dropped from text set by code.
            if (c.typed) d.m_editName.SetWindowText(CString(qel::Utf8ToWide(c.typed)));
            if (c.asks) AnswerWarning(c.answer, &asked);
            ClickWindow(&d.m_btnSave);
            Pump();
            // After a save that went through the dialog is closed already; otherwise it must be
            // cancelled here, or DoModal would not return.
            if (d.IsWindowVisible()) ClickWindow(&d.m_btnCancelFile);
        });
        EXPECT_EQ(d.DoModal(), c.result);
        // An answer still queued would mean that an expected warning never opened.
        EXPECT_EQ(PendingScripts(), 0u);
        if (c.asks) {
            EXPECT_EQ(asked, CString(L"Are you sure you want to overwrite an existing file?"));
        }
        if (c.result == IDOK) {
            // The dialog adds the ending of its kind: "Fresh" becomes Fresh.game, "Modern" becomes
            // Modern.unitset.
            const CString expected = CString(qel::Utf8ToWide(c.typed ? c.typed : "Campaign")) +
                                     (c.rules ? L".unitset" : L".game");
            EXPECT_EQ(d.m_strFileNameExt, expected);
            EXPECT_EQ(d.m_strPath, (c.rules ? GetUnitsetsFolder() : GetSavedGamesFolder()) + expected);
        }
    }
}

TEST_F(LoadSaveDialogTest, DeleteAsksDeletesAndRefills) {
    const CString map = GetMapsAndScenariosFolder() + L"Island.map";
    const CString scenario = GetMapsAndScenariosFolder() + L"Beachhead.scen";
    Touch(map);
    Touch(scenario);
    CLoadSaveDialog2 d;
    d.m_bSave = true;
    d.m_bMaps = d.m_bScenarios = true;
    CString asked;
    ScriptModal([&](CWnd*) {
        ClickWindow(&d.m_btnDelete);  // nothing picked: nothing asked
        ASSERT_EQ(m_viewer->rows.size(), 2u);
        // Beachhead.scen is listed before Island.map, so Island is row 1 although it was created
        // first.
        Pick(1);  // Island
        EXPECT_EQ(d.m_strFileNameExt, CString(L"Island.map"));
        // Declined first, then accepted, with the same file still picked: a declined question must
        // change neither the file nor the selection.
        AnswerWarning(IDCANCEL, &asked);
        ClickWindow(&d.m_btnDelete);
        EXPECT_TRUE(qel::FileExists(map));
        AnswerWarning(IDOK, &asked);
        ClickWindow(&d.m_btnDelete);
        EXPECT_EQ(asked, CString(L"Are you sure you want to delete [ Island ]?"));
        EXPECT_FALSE(qel::FileExists(map));
        EXPECT_TRUE(qel::FileExists(scenario));
        // One fill on opening and one after the deletion; the declined attempt does not refill.
        EXPECT_EQ(m_viewer->fills, 2);
        EXPECT_EQ(m_viewer->rows.size(), 1u);
        EXPECT_TRUE(d.m_editName.WindowText().IsEmpty());
        // Refilling destroys the headers, so a selection kept from before would point to a deleted
        // object.
        EXPECT_EQ(m_viewer->m_pSelectedHeader, nullptr);
        Screenshot("loadsave_after_delete");
        ClickWindow(&d.m_btnCancelFile);
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(PendingScripts(), 0u);
}

TEST_F(LoadSaveDialogTest, DeletingANameThatIsNotBareIsRefusedAndSaid) {
    Folder(L"SavedGames/sub");
    const CString nested = GetSavedGamesFolder() + L"sub/Kept.game";
    // The same name exists in both folders, so a delete that dropped the "sub/" part and removed
    // the outer file would be noticed too.
    Touch(GetSavedGamesFolder() + L"Kept.game");
    Touch(nested);
    m_prefix = L"sub/";
    CLoadSaveDialog2 d;
    d.m_abGameKinds[0] = true;
    CString asked, failure;
    ScriptModal([&](CWnd*) {
        Pick(0);
        // Answers are used in the order they are queued: the first box asks whether to delete, the
        // second reports that it failed.
        AnswerWarning(IDOK, &asked);
        AnswerWarning(IDOK, &failure);
        ClickWindow(&d.m_btnDelete);
        ClickWindow(&d.m_btnCancelFile);
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    EXPECT_EQ(failure, CString(L"The file [ Kept ] could not be deleted."));
    EXPECT_TRUE(qel::FileExists(nested));
    EXPECT_TRUE(qel::FileExists(GetSavedGamesFolder() + L"Kept.game"));
}

}  // namespace
}  // namespace qel::gui::test
