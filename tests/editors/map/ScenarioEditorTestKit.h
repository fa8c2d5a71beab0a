// The map editor in a real window with the Map/Scenario panel as its tools,
// over a common state with the default rules set; a scenario of a few
// flagged players to set up; finding, clicking and typing into what a person
// sees in the editor's dialogs.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "app/VrelDlg.h"
#include "common/CommonStateTestKit.h"
#include "editors/map/MapEditorPlayerTools.h"
#include "platform/gui/Edit.h"
#include "platform/gui/TestApi.h"
#include "platform/gui/WindowSystem.h"
#include "server/WorldDescServer.h"
#include "states/EditorSeams.h"
#include "states/MapEditorAppState.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace qel::editor::test {

using qel::gui::test::ClickWindow;
using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;

// The panel alone, as the tools window hosts it.
class PlayerToolsHost : public IMapEditorTools {
public:
    // The panel gets its world, map and editor before its window is created, so that they are
    // there for anything creation sets off.
    PlayerToolsHost(CMapEditorAppState& editor, CWorldDesc& world, CGLMapWindow2* map, CWnd* parent,
                    const CRect& rect) {
        m_Panel.m_pWorld = &world;
        m_Panel.m_pMapWindow = map;
        m_Panel.m_pEditor = &editor;
        // CRect takes edges and not sizes: the right edge stays at 162 and the bottom at 438
        // wherever the left and top are. A left of 0 gives a width of 162, a left of 10 gives 152.
        m_Panel.Create(CRect(rect.left, rect.top, 162, 438), parent);
    }
    // The panel is a member of this host, so the pointer is good for as long as the host lives.
    CWnd* GetWnd() override { return &m_Panel; }
    // Map input and object editing do nothing here; the tests work with the panel and its dialogs.
    void OnMapLButtonDown(float, float) override {}
    void OnMapMouseMove(bool, float, float) override {}
    void OnMapLButtonUp(float, float) override {}
    void EditMapObject(IWorldPoi&) override {}
    void DeleteSelectedMapObject() override {}
    void RefreshMapObjectLists() override {}
    void RefreshGeography() override {}
    CMapEditorPlayerTools m_Panel;
};

// The shown window with that text in the topmost frame that has one.
inline CWnd* FindShown(const CString& text) {
    const auto& tops = qel::gui::GetDesktopWindow()->GetChildren();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        // Hidden frames are passed over, so a closed dialog that still exists can't answer for the
        // one on screen.
        if (!(*it)->IsWindowVisible()) continue;
        CWnd* w = qel::gui::test::FindWindowByText(text, *it);
        // If the match in this frame is hidden, the search goes on to the next frame below and
        // doesn't look for a second match in this one.
        if (w && w->IsWindowVisible()) return w;
    }
    return nullptr;
}

inline void ClickShown(const CString& text) {
    CWnd* w = FindShown(text);
    // A missing window fails the test with its text in the message, but ASSERT returns from this
    // helper alone.
    ASSERT_NE(w, nullptr) << qel::WideToUtf8(text);
    ClickWindow(w);
    Pump();
}

// Replaces an edit's text as a person would: click, select all, type.
inline void TypeInto(CWnd* edit, const std::string& text) {
    ASSERT_NE(edit, nullptr);
    ClickWindow(edit);
    Pump();
    // 0 to -1 selects the whole text, and the Delete key then empties the field, so an empty
    // string leaves it blank.
    edit->SendMessage(EM_SETSEL, 0, -1);
    qel::gui::test::PressKey(SDLK_DELETE);
    // Sent one char at a time because a line break has to arrive as the Return key: "a\nb" becomes
    // a, Return, b. Text should be plain ASCII, since a character of several bytes would be split.
    for (char c : text) {
        if (c == '\n') qel::gui::test::PressKey(SDLK_RETURN);
        else qel::gui::test::TypeText(std::string(1, c));
    }
    Pump();
}

inline void ClickOk(CWnd* dialog) {
    // The cast is not checked: the caller must pass a window that really is a CCustomDialog.
    auto* d = static_cast<CCustomDialog*>(dialog);
    ClickWindow(&d->m_btnOK);
    Pump();
}

// Owns the session, the common state and the main dialog. The editor state, world and tools are
// plain pointers into what those build, set in SetUp and good until TearDown closes the dialog.
class ScenarioEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        // Installed before the session starts, so that trouble in the test window system counts as
        // a test failure from the beginning.
        qel::gui::test::SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
        m_session = std::make_unique<qel::gui::test::Session>(1024, 768);
        ASSERT_TRUE(m_session->Ok());
        qel::gui::test::UseRepositoryPictures();
        kit = std::make_unique<qel::test::CommonStateKit>();
        // Must be in place before SwitchState, during which the editor state makes its tools. The
        // plain pointer is kept before the host is handed over to its owner.
        SetMapEditorToolsMaker([this](CMapEditorAppState& editor, CWorldDesc& world, CGLMapWindow2* map, CWnd* parent,
                                      const CRect& rect) -> std::unique_ptr<IMapEditorTools> {
            auto host = std::make_unique<PlayerToolsHost>(editor, world, map, parent, rect);
            tools = host.get();
            return host;
        });
        m_dlg = std::make_unique<CVrelDlg>();
        ASSERT_TRUE(m_dlg->CreateModeless(nullptr));
        m_dlg->SetWindowPos(nullptr, 0, 0, 1024, 768, SWP_NOZORDER);
        Pump();
        editor = new CMapEditorAppState;
        m_dlg->SwitchState(editor);
        Pump();
        // Shows that the maker above was really called; Panel() depends on it.
        ASSERT_NE(tools, nullptr);
        world = editor->GetEditedWorld();
        ASSERT_NE(world, nullptr);
    }
    // Takes things down in reverse: the dialog goes while the session and common state still
    // exist, and the maker is cleared because it holds this fixture. The failure handler outlives
    // the session, so errors on closing are still reported. googletest also calls this after a
    // failed SetUp, hence the check for a missing dialog.
    void TearDown() override {
        if (m_dlg) {
            if (m_dlg->IsWindow()) m_dlg->SendMessage(WM_CLOSE);
            // A second step for the case that WM_CLOSE left the window standing.
            if (m_dlg->IsWindow()) m_dlg->DestroyWindow();
            m_dlg.reset();
        }
        SetMapEditorToolsMaker(nullptr);
        m_session.reset();
        qel::gui::test::SetFailureHandler(nullptr);
        SetProgramFolder(CString());
        kit.reset();
    }

    CMapEditorPlayerTools& Panel() { return tools->m_Panel; }
    // The world hands out its settings as const; the cast lets the tests change them in place, so
    // the dialogs see the change.
    CWorldBuildDesc& Settings() { return *const_cast<CWorldBuildDesc*>(world->GetSettings()); }

    // The edited world becomes a scenario of n players with flags and names.
    void MakeScenario(int n) {
        static const wchar_t* const kFlags[] = {L"Canada.bmp", L"Brazil.bmp", L"France.bmp", L"China.bmp",
                                                L"India.bmp", L"Cuba.bmp", L"Finland.bmp", L"Sweden.bmp",
                                                L"Spain.bmp", L"Portugal.bmp"};
        CWorldBuildDesc& settings = Settings();
        // Emptied first, so the scenario has exactly n players whatever the world held before.
        settings.m_Players.clear();
        for (int p = 1; p <= n; ++p) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = p;
            player->m_iKind = p == 1 ? enumLocalPlayer : enumNoviceAI;
            player->m_strName = FormatString(L"Name %d", p);
            // Player 1 takes index 0 and player 10 index 9; an eleventh would start over at
            // Canada.
            player->m_strFlagFile = kFlags[(p - 1) % 10];
            settings.AddPlayer(std::move(player));
        }
        // The count is kept apart from the player list, so both have to be set to agree.
        settings.m_iPlayerCount = n;
        settings.m_strUnitsetFileName = qel::test::CommonStateKit::kDefaultUnitset;
        ClickPanel(CMapEditorPlayerTools::kScenarioRadio);
        world->SetDiscoveredMapCount(n);
    }
    // If the button opens a modal dialog, its script must be queued before this call.
    void ClickPanel(UINT id) {
        ClickWindow(&Panel().Button(id));
        Pump();
    }

    std::unique_ptr<qel::gui::test::Session> m_session;
    std::unique_ptr<qel::test::CommonStateKit> kit;
    std::unique_ptr<CVrelDlg> m_dlg;
    CMapEditorAppState* editor = nullptr;
    CWorldDescServer* world = nullptr;
    PlayerToolsHost* tools = nullptr;
};

}  // namespace qel::editor::test
