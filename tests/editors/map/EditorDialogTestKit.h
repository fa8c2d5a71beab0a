// The map editor's screen over the default rules set, with no tool panels,
// for the tests of the dialogs the tools open: objects are put into the
// edited world and the dialogs run modally, driven by clicks and keys.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/CommonState.h"
#include "common/CommonStateTestKit.h"
#include "platform/gui/Edit.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "states/EditorSeams.h"
#include "states/MapEditorAppState.h"
#include "states/StatesTestKit.h"

namespace qel::editortest {

using namespace qel::gui::test;

// A frame's rectangle in OS-window coordinates.
inline CRect RectOf(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    return r;
}

class EditorDialogTest : public qel::states::test::ScreenTest {
protected:
    void SetUp() override {
        m_bKeepUserFolder = true;
        ScreenTest::SetUp();
        // The screen kit links the program's Data for suites one folder
        // deep; these lie two deep.
        const std::filesystem::path program = UseRepositoryProgramFolder();
        std::error_code ec;
        std::filesystem::remove(program / "Data", ec);
        std::filesystem::create_directory_symlink(qel::test::RepositoryData(), program / "Data", ec);
        kit = std::make_unique<qel::test::CommonStateKit>();
        SetMapEditorToolsMaker(nullptr);
        CVrelDlg& dlg = MainWindow();
        editor = new CMapEditorAppState;
        dlg.SwitchState(editor);
        Pump();
        ASSERT_NE(World(), nullptr);
        ASSERT_NE(Rules(), nullptr);
    }
    void TearDown() override {
        ScreenTest::TearDown();
        kit.reset();
    }
    CWorldDescServer* World() const { return editor->GetEditedWorld(); }
    const CUnitset* Rules() const { return g_pCommonState->GetUnitset(); }

    template <class T>
    T* Add(float x = 200.0f, float y = 200.0f) {
        auto object = std::make_unique<T>();
        T* raw = object.get();
        raw->SetPosition(x, y);
        return World()->AttachObject(std::move(object), 0) != 0 ? raw : nullptr;
    }

    // Replaces an edit's text as a user would: select all, type.
    static void Retype(CEdit& edit, const std::string& text) {
        edit.SetFocus();
        edit.SetSel(0, -1);
        if (text.empty()) PressKey(SDLK_DELETE);
        else TypeText(text);
        Pump();
    }

    std::unique_ptr<qel::test::CommonStateKit> kit;
    CMapEditorAppState* editor = nullptr;
};

}  // namespace qel::editortest
