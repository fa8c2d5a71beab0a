// The open-file dialog run modally and driven by clicks and keys over a
// scratch folder: navigation, the filter, the chosen path, and the process's
// current folder put back however the dialog ends.
#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "platform/gui/Edit.h"
#include "tests/support/ProcessFolder.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/FileDialog.h"

namespace qel::gui::test {
namespace {

namespace fs = std::filesystem;

// Drives a real CFileDialog from inside its own modal run. Each test queues a script with
// ScriptModal and then calls DoModal, so clicks and typing happen while the dialog is open, and
// results are checked after it ends. SetUp builds a small tree of pictures and folders and makes
// its root the process's current folder, which the dialogs start from or must restore. A script
// has to end its dialog, by OK, Cancel or a double click, for DoModal to return.
class FileDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        m_root = m_folder.path / "files";
        // Leftovers at the same path would add rows to the listings the tests compare exactly.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "Units" / "Tanks");
        // "Jeep.PNG" must pass the *.png filter despite its case, and "notes.txt" must not. Each
        // temporary stream closes at the end of its statement, so the files are complete before a
        // dialog lists them.
        for (const char* name : {"Tank-r00.png", "Jeep.PNG", "notes.txt"}) std::ofstream(m_root / "Units" / name) << "x";
        std::ofstream(m_root / "Units" / "Tanks" / "Heavy.png") << "x";
        // Taken before the move below, so that TearDown can return there.
        m_start = fs::current_path();
        fs::current_path(m_root);
    }
    void TearDown() override {
        fs::current_path(m_start);
        DialogTest::TearDown();
    }
    // Folders get a trailing slash, so one comparison covers both name and kind: the parent entry
    // reads "../".
    static std::vector<std::string> Names(const CFileDialog& d) {
        std::vector<std::string> out;
        for (const auto& e : d.GetEntries()) out.push_back(WideToUtf8(e.name) + (e.folder ? "/" : ""));
        return out;
    }
    // Matches the caption as displayed, where folders stand in brackets ("[Tanks]") and files do
    // not. The row stays owned by m_Rows.
    static CBCStatic2* Row(CFileDialog& d, const wchar_t* caption) {
        for (const auto& row : d.m_Rows)
            if (row->WindowText() == caption) return row.get();
        ADD_FAILURE() << "no row " << WideToUtf8(CString(caption));
        return nullptr;
    }
    // Two clicks on the same row with no Pump here between them. If the row is missing, Row has
    // already recorded the failure.
    static void DoubleClickRow(CFileDialog& d, const wchar_t* caption) {
        CBCStatic2* row = Row(d, caption);
        if (!row) return;
        ClickWindow(row);
        ClickWindow(row);
        Pump();
    }
    static void TypePath(CFileDialog& d, const std::string& path) {
        d.m_pPathEdit->SetFocus();
        // Selects the whole old text, so that typing replaces it instead of adding to it.
        d.m_pPathEdit->SetSel(0, -1);
        TypeText(path);
        PressKey(SDLK_RETURN);
        Pump();
    }

    const qel::test::SProcessFolder m_folder{"qel_file_dialog_"};
    fs::path m_root, m_start;
};

TEST_F(FileDialogTest, TypedFolderListsItsSubfoldersAndOnlyTheFilteredFiles) {
    CFileDialog d(TRUE, L"png", nullptr, OFN_HIDEREADONLY, L"*.png|*.png||");
    ScriptModal([&](CWnd*) {
        // No starting folder was given, so the dialog opens in the current one.
        EXPECT_EQ(d.GetFolder(), CString(Utf8ToWide(m_root.string())));
        TypePath(d, (m_root / "Units").string());
        EXPECT_TRUE(d.IsWindowVisible());  // a folder is opened, not chosen
        EXPECT_EQ(Names(d), (std::vector<std::string>{"../", "Tanks/", "Jeep.PNG", "Tank-r00.png"}));
        EXPECT_EQ(d.m_Rows.size(), 4u);
        Screenshot("file_dialog");
        // A folder row opens it; ".." goes back up.
        ClickWindow(Row(d, L"[Tanks]"));
        Pump();
        EXPECT_EQ(Names(d), (std::vector<std::string>{"../", "Heavy.png"}));
        ClickWindow(Row(d, L"[..]"));
        Pump();
        EXPECT_EQ(Names(d).size(), 4u);
        // A file row fills the path box; OK chooses it.
        ClickWindow(Row(d, L"Tank-r00.png"));
        EXPECT_EQ(d.m_pPathEdit->WindowText(), CString(L"Tank-r00.png"));
        ClickWindow(&d.m_btnOK);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
    // The box held only the bare name; the full path comes from joining it to the listed folder.
    EXPECT_EQ(d.GetPathName(), CString(Utf8ToWide((m_root / "Units" / "Tank-r00.png").string())));
    EXPECT_EQ(d.GetFileName(), CString(L"Tank-r00.png"));
    EXPECT_EQ(d.GetFileExt(), CString(L"png"));
}

TEST_F(FileDialogTest, CancelAndOkBothPutTheCurrentFolderBack) {
    for (int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        CFileDialog d(TRUE, nullptr, nullptr, 0, L"*.png|*.png||");
        d.SetInitialFolder(CString(Utf8ToWide((m_root / "Units").string())));
        // The dialog has already listed "Units", so its rows are still there after this move.
        ScriptModal([&](CWnd*) {
            // Something inside the run moves the process elsewhere.
            fs::current_path(m_root / "Units" / "Tanks");
            if (answer == IDOK) {
                DoubleClickRow(d, L"Jeep.PNG");
            } else {
                ClickWindow(&d.m_btnCancel);
            }
        });
        EXPECT_EQ(d.DoModal(), answer);
        // The folder from before DoModal, neither the dialog's "Units" nor the "Tanks" set inside
        // the run.
        EXPECT_EQ(fs::current_path(), m_root);
        EXPECT_EQ(d.GetPathName().IsEmpty(), answer == IDCANCEL);
    }
}

TEST_F(FileDialogTest, AMissingPathIsRefusedWithABeepAndAnUnreadableFolderListsNothing) {
    CFileDialog d(TRUE, nullptr, nullptr, 0, L"All|*||");
    ScriptModal([&](CWnd*) {
        TypePath(d, "nowhere/at/all.png");
        EXPECT_TRUE(d.IsWindowVisible());
        ASSERT_FALSE(Sounds().empty());
        EXPECT_EQ(Sounds().back().hz, 500);
        // A folder that vanished, or a file taken for a folder, lists nothing.
        d.ListFolder(CString(Utf8ToWide((m_root / "gone").string())));
        // ListFolder is called directly, past the path box that refuses missing paths. A lone
        // parent entry counts as empty too.
        EXPECT_TRUE(d.GetEntries().empty() || Names(d) == std::vector<std::string>{"../"});
        d.ListFolder(CString(Utf8ToWide((m_root / "Units" / "notes.txt").string())));
        EXPECT_TRUE(d.GetEntries().empty() || Names(d) == std::vector<std::string>{"../"});
        ClickWindow(&d.m_btnCancel);
    });
    EXPECT_EQ(d.DoModal(), IDCANCEL);
}

}  // namespace
}  // namespace qel::gui::test
