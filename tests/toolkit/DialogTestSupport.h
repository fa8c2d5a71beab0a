// The dialogs' tests read the real interface pictures: the program folder is
// pointed at a folder whose "Data" is the repository's data folder.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "toolkit/CustomDialog.h"
#include "tests/support/ProcessFolder.h"
#include "tests/toolkit/FrameReader.h"

namespace qel::gui::test {

inline void UseRepositoryPictures() {
    namespace fs = std::filesystem;
    // Frames are read back through a temporary file: one folder per process,
    // so that test processes running side by side never share it.
    static const qel::test::SProcessFolder temp("qel_dialog_tests_");
    setenv("TMPDIR", temp.path.c_str(), 1);
    // Made after TMPDIR points at the folder above, so it lies inside it.
    static const qel::test::SProcessFolder program("qel_dialog_program_");
    static const std::string folder = [] {
        fs::path data = qel::test::RepoDataFolderAbove(QEL_TEST_FIXTURES);
        // A folder left by an earlier process with this id may point elsewhere.
        std::error_code ec;
        fs::remove(program.path / "Data", ec);
        fs::create_directory_symlink(data, program.path / "Data", ec);
        return program.path.string();
    }();
    SetProgramFolder(CString(Utf8ToWide(folder)));
}

class DialogTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        UseRepositoryPictures();
    }
    void TearDown() override {
        GuiTest::TearDown();
        SetProgramFolder(CString());
    }
};

// A frame's rectangle in OS-window coordinates.
inline CRect RectOf(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    return r;
}

// Client rectangle of a child in its parent's client coordinates.
inline CRect RectInParent(CWnd* w) {
    CRect r = RectOf(w);
    w->GetParent()->ScreenToClient(&r);
    return r;
}

}  // namespace qel::gui::test
