// The game-settings panel in a real window over a common state with the
// default rules set: its modes, player rows, maps, calendar, rules modifiers
// and the dialogs it opens, driven by clicks, keys and scripted modal loops.
#include <SDL2/SDL.h>

#include <filesystem>
#include <fstream>

#include "common/CommonStateTestKit.h"
#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "mapview/images/AppImages.h"
#include "net/MessageTarget.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "platform/gui/WindowSystem.h"
#include "rules/Unitset.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/PopupWnd.h"
#include "toolkit/TextEntryDialogs.h"
#include "ui/ingame/FlagPopup.h"
#include "ui/setup/MapSettingsDialogs.h"
#include "ui/setup/MapSettingsWindow.h"
#include "ui/setup/SetupDialogs.h"
#include "ui/ingame/GameSettingsDialog.h"
#include "world/PlayerTeamSetup.h"
#include "world/WorldBuildDesc.h"

namespace qel::gui::test {
namespace {

// The first number in a file, which tells a map from a scenario. MapBytes writes one of the two
// and picks the matching header.
constexpr int32_t kMapMagic = 0x37B8AEFA, kScenarioMagic = 0x11779F2C;

// The defaults describe a map the panel accepts, so a test names just the fields that matter to
// it. Designated initializers must keep the order in which the fields are declared.
struct MapFixture {
    int startLocations = 8;
    int width = 1600, height = 1200;
    // 10 is accepted for a map and 11 is refused as newer; a scenario may carry 12.
    int version = 10;
    int visibility = 0;
    bool wrapX = false;
    bool scenario = false;  // a scenario's magic and header, with money and a team of players 1 and 2
};

// The part of a map file the panel reads: preamble, header and settings.
CByteStream MapBytes(const MapFixture& map) {
    // The settings part of a map file is a serialized world record, so the bytes come from the
    // record's own Serialize and cannot drift from the layout it reads.
    CWorldBuildDesc settings;
    settings.SetWorldSize(map.width, map.height);
    // Start locations are written as players numbered from 1. The panel takes its number of places
    // from them: 8 here gives 8 places.
    for (int p = 1; p <= map.startLocations; ++p) {
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = p;
        player->m_iKind = enumNoviceAI;
        if (map.scenario) {
            player->m_strName = FormatString(L"Baron %d", p);
            // Each player gets a different sum, 100 for the first and 200 for the second, so
            // swapped players would be noticed.
            player->m_iStartingMoney = 100 * p;
        }
        settings.AddPlayer(std::move(player));
    }
    if (map.scenario) {
        auto team = std::make_unique<CPlayerTeamSetup>();
        team->m_strName = L"Allies";
        team->m_Members.AddTail(1);
        team->m_Members.AddTail(2);
        settings.m_Teams.push_back(std::move(team));
    }
    settings.m_iPlayerCount = map.startLocations;
    settings.m_iVisibilityMode = map.visibility;
    settings.m_bWrapX = map.wrapX;
    settings.m_strDescription = L"A test map";
    CByteStream s;
    // The writes from here on follow the order in which the panel reads them: magic, version,
    // version text, checksum text, header, settings. Moving one shifts everything after it.
    s.WriteInt32(map.scenario ? kScenarioMagic : kMapMagic);
    s.WriteInt32(map.version);
    s.WriteAnsiString(L"1.0.1");
    s.WriteStringA(CBCString::GetFixedChecksumText(std::string()));
    // The header type has to agree with the magic written above, as the two kinds of file have
    // different headers.
    if (map.scenario) {
        CHeaderInformationForScenario header;
        header.m_strTitle = L"Test";
        header.Write(s);
    } else {
        CHeaderInformationForMap header;
        header.m_strTitle = L"Test";
        header.Write(s);
    }
    settings.Serialize(s);
    return s;
}

// Puts the file where the panel looks for maps. A failed ASSERT here returns from this helper
// alone: the test is marked as failed but its next line still runs.
void WriteMap(const CString& name, const MapFixture& map) {
    ASSERT_TRUE(MapBytes(map).SaveToFile(GetMapsAndScenariosFolder() + name));
}

// Writes the bytes as they are, for damaged files. Binary mode prevents line-end changes, and a
// std::string is written by its length, so zero bytes survive.
void WriteRawFile(const CString& name, const std::string& bytes) {
    std::ofstream out(qel::NativePath(GetMapsAndScenariosFolder() + name), std::ios::binary);
    out << bytes;
}

// The shown window with that text in the topmost frame that has one (a
// popup's row before a panel button of the same caption).
CWnd* FindShownText(const CString& text) {
    const auto& tops = GetDesktopWindow()->GetChildren();
    // The desktop keeps its topmost frame last, so the search runs backwards to meet an open popup
    // before the panel beneath it.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        if (!(*it)->IsWindowVisible()) continue;
        CWnd* w = FindWindowByText(text, *it);
        // A frame may hold the text in a hidden window. That is not a hit, and the search goes on
        // to the next frame below.
        if (w && w->IsWindowVisible()) return w;
    }
    return nullptr;
}

// Clicks the shown window with that text (a popup row, a button), first
// wheeling a long popup until the row is in view.
void ClickText(const CString& text) {
    CWnd* w = FindShownText(text);
    // This stops the helper and not its caller. A test that cannot go on without the click wraps
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(w, nullptr) << WideToUtf8(text);
    CWnd* top = w->GetTopLevelParent();
    // Both rectangles are read afresh on each pass because wheeling moves the row. The limit of 40
    // ends the loop for a row that can never be brought into view.
    for (int i = 0; i < 40; ++i) {
        CRect frame, row;
        top->GetWindowRect(&frame);
        w->GetWindowRect(&row);
        if (row.top >= frame.top && row.bottom <= frame.bottom) break;
        // A row below the frame needs a wheel step down, -1; one above it needs a step up, 1.
        Wheel(frame.CenterPoint().x, frame.CenterPoint().y, row.bottom > frame.bottom ? -1 : 1);
        Pump();
    }
    ClickWindow(w);
    Pump();
}

// Runs the panel against a demo map written by the fixture, so the number of places is known to be
// 8. Tests click through the panel and its popups and then look at its members and captions.
class MapSettingsTest : public DialogTest {
protected:
    // A taller window: the whole panel in view, so every button takes clicks.
    MapSettingsTest() {
        // The size is given in the constructor so that it stands before SetUp runs and the base
        // opens its window.
        m_screenWidth = 900;
        m_screenHeight = 1060;
    }
    void SetUp() override {
        DialogTest::SetUp();
        m_images.LoadFlags();
        // Must be on disk before the first Open, since creating the controls loads it.
        WriteMap(L"DemoMap.map", MapFixture{});
        qel::SRand(7);
    }
    void TearDown() override {
        // Child before parent, and both before the base removes what they run on.
        m_panel.reset();
        m_frame.reset();
        DialogTest::TearDown();
    }
    // Returns a panel as a user finds it after opening, with the demo map loaded. A second call
    // destroys the first panel, so references to it or to its rows must not be used afterwards.
    CMapSettingsWindow& Open(int mode, int players = 2) {
        m_panel.reset();
        m_frame = std::make_unique<CRecorder>();
        m_frame->CreateEx(0, L"Host", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 1060), nullptr, 0);
        m_panel = std::make_unique<CMapSettingsWindow>();
        // The player count precedes the creation of the controls, which lay out the player table
        // for it.
        m_panel->m_nPlayerCount = players;
        m_panel->Create(CRect(0, 0, 440, 1050), m_frame.get());
        m_panel->m_nMode = mode;
        m_panel->CreateControls();
        Pump();
        // Setting up may itself mark the panel as changed. Clearing the flag last means that a
        // test sees just the changes it makes.
        m_panel->m_bChanged = false;
        return *m_panel;
    }
    qel::test::CommonStateKit kit;
    CAppImages m_images;
    std::unique_ptr<CRecorder> m_frame;
    std::unique_ptr<CMapSettingsWindow> m_panel;
};

// A control without a window handle was never created and counts as hidden; the handle is tested
// first so that the visibility query runs on real windows alone.
bool Shown(CWnd& w) { return w.m_hWnd && w.IsWindowVisible(); }

// Windows without a parent: the host frame and any popup or dialog open.
int TopLevelWindows() {
    // Counts the lines of the window dump that are indented by exactly two spaces. Deeper lines
    // have a third space and are children; the desktop's own line has none.
    int n = 0;
    std::string tree = DumpTree();
    size_t start = 0;
    while (start < tree.size()) {
        size_t end = tree.find('\n', start);
        if (end == std::string::npos) end = tree.size();
        // Depth 1: two spaces under the desktop's line.
        n += end > start + 2 && tree.compare(start, 2, "  ") == 0 && tree[start + 2] != ' ';
        // Steps over the line break. After a last line without one, start passes the end of the
        // text and the loop stops.
        start = end + 1;
    }
    return n;
}

// A popup row with that text is on screen.
bool PopupOffers(const CString& text) { return FindShownText(text) != nullptr; }

void ClosePopups() {
    // A copy of the list, because destroying a window changes the desktop's list of children while
    // the loop is running.
    const std::vector<CWnd*> tops = GetDesktopWindow()->GetChildren();
    for (CWnd* w : tops)
        if (dynamic_cast<CPopupList*>(w) || dynamic_cast<CPopupWnd*>(w)) w->DestroyWindow();
    Pump();
}

// Builds a new panel for each of the 3 map kinds in each of the 8 modes and compares what it shows
// and does with the table of codes.
TEST_F(MapSettingsTest, SectionsAndCommandsFollowTheModeAndMapKind) {
    // Codes: 1 on, 0 off, R random map only, N not a scenario, M map or scenario.
    const int modes[] = {0, 8, 1, 2, 3, 4, 6, 7};
    struct Row {
        const char* what;
        // Read by position, not by mode number: the second character belongs to mode 8. In
        // "10111100" the 0 there says that mode 8 has no time limits.
        const char* codes;  // per mode in the order above
        // Reports what the panel shows or does. The rows run one after another on the same panel,
        // so a reader that flips a switch or opens a popup has to undo it before it returns.
        std::function<bool(CMapSettingsWindow&)> read;
    };
    const Row rows[] = {
        {"map-type button shown", "00000011", [](auto& p) { return Shown(p.m_btnMapType); }},
        {"map button shown", "11111100", [](auto& p) { return Shown(p.m_btnMap); }},
        {"description shown", "MMMMMM11", [](auto& p) { return Shown(*p.m_editDescription); }},
        {"width spin enabled", "RRR00011", [](auto& p) { return p.m_spinWidth->IsWindowEnabled() != 0; }},
        {"map-is-known shown", "11111101", [](auto& p) { return Shown(p.m_btnMapIsKnown); }},
        {"geography shown", "RRRRRR00", [](auto& p) { return Shown(p.m_btnGeography); }},
        {"densities shown", "11111100", [](auto& p) { return Shown(p.m_btnDensities); }},
        {"calendar shown", "11111101", [](auto& p) { return Shown(p.m_btnCalendarMode); }},
        {"time limits shown", "10111100", [](auto& p) { return Shown(p.m_btnUseTimer); }},
        {"rules shown", "11111101", [](auto& p) { return Shown(p.m_btnRules); }},
        {"players shown", "11111101", [](auto& p) { return Shown(p.m_PlayerTable); }},
        {"random AI button shown", "11111100", [](auto& p) { return Shown(p.m_btnRandomAI); }},
        {"name column shown", "00000001", [](auto& p) { return Shown(p.m_lblHeaders[2]); }},
        {"kind column shown", "11111100", [](auto& p) { return Shown(p.m_lblHeaders[1]); }},
        // Commands that act: a switch flips, a popup opens.
        {"wrap toggles", "RRR00011",
         [](auto& p) {
             const bool before = p.m_bWrapLeftRight;
             // The command is sent straight to the panel and not by a click, so the handler must
             // itself refuse it in modes where the button is hidden or disabled.
             p.SendMessage(WM_COMMAND, CMapSettingsWindow::kWrapX, 0);
             const bool acted = p.m_bWrapLeftRight != before;
             if (acted) p.SetWrapLeftRight(before);
             return acted;
         }},
        {"map-is-known toggles", "11100011",
         [](auto& p) {
             const bool before = p.m_bMapIsKnown;
             p.SendMessage(WM_COMMAND, CMapSettingsWindow::kMapIsKnown, 0);
             const bool acted = p.m_bMapIsKnown != before;
             if (acted) p.SetMapIsKnown(before);
             return acted;
         }},
        {"densities popup", "11100000",
         [](auto& p) {
             p.SendMessage(WM_COMMAND, CMapSettingsWindow::kDensities, 0);
             Pump();
             const bool open = PopupOffers(L"Custom Density");
             // A popup left open would be found by the next row's text search and could pass for
             // its own.
             if (open) ClosePopups();
             return open;
         }},
        {"player-count popup", "NNN00011",
         [](auto& p) {
             p.SendMessage(WM_COMMAND, CMapSettingsWindow::kPlayerCount, 0);
             Pump();
             const bool open = PopupOffers(L"3");
             if (open) ClosePopups();
             return open;
         }},
        {"timer toggles", "10100011",
         [](auto& p) {
             const bool before = p.m_bUseGameTimer;
             p.SendMessage(WM_COMMAND, CMapSettingsWindow::kUseTimer, 0);
             const bool acted = p.m_bUseGameTimer != before;
             // Sending the same command again flips the timer back, which leaves the panel as the
             // next row expects it.
             if (acted) p.SendMessage(WM_COMMAND, CMapSettingsWindow::kUseTimer, 0);
             return acted;
         }},
    };
    for (int kind = 0; kind <= 2; ++kind) {
        for (size_t m = 0; m < std::size(modes); ++m) {
            CMapSettingsWindow& panel = Open(modes[m]);
            // The kind is set by hand after the demo map has loaded, which covers scenarios and
            // random maps without a file for each; RefreshControls then applies it.
            panel.m_nMapKind = kind;
            panel.RefreshControls();
            Pump();
            if (kind == 1 && (modes[m] == 1 || modes[m] == 7))
                Screenshot("settings_panel_mode" + std::to_string(modes[m]));
            for (const Row& row : rows) {
                const char code = row.codes[m];
                // R holds for kind 0, N for kinds 0 and 1, M for kinds 1 and 2. An unknown letter
                // counts as off, just like 0.
                const bool expected = code == '1' || (code == 'R' && kind == 0) || (code == 'N' && kind != 2) ||
                                      (code == 'M' && kind != 0);
                EXPECT_EQ(row.read(panel), expected) << row.what << ", mode " << modes[m] << ", map kind " << kind;
            }
        }
    }
}

// Clicks each visible child of the panel and of its player table in mode 3, where the settings are
// on view and must not be altered.
TEST_F(MapSettingsTest, InTheInGameViewNoClickChangesAnythingOrOpensAPopup) {
    CMapSettingsWindow& panel = Open(3, 4);
    const int width = panel.m_nWidth;
    // The targets are gathered before the first click. The table's buttons are its own children,
    // so a second loop is needed to reach them.
    std::vector<CWnd*> targets;
    for (CWnd* child : panel.GetChildren())
        if (child->IsWindowVisible()) targets.push_back(child);
    for (CWnd* child : panel.m_PlayerTable.GetChildren())
        if (child->IsWindowVisible()) targets.push_back(child);
    // Guards against a test that passes because it found hardly anything to click.
    ASSERT_GT(targets.size(), 30u);
    const int windows = TopLevelWindows();
    for (CWnd* w : targets) {
        ClickWindow(w);
        Pump();
        EXPECT_EQ(PendingScripts(), 0u);
        EXPECT_FALSE(CGeneralPopup3::m_bOpen);
        EXPECT_FALSE(CEditBoxPopup::m_bOpen);
        // The two flags above cover two kinds of popup. Comparing the number of top-level windows
        // catches any other window a click might open.
        EXPECT_EQ(TopLevelWindows(), windows) << WideToUtf8(w->WindowText());
    }
    EXPECT_FALSE(panel.m_bChanged);
    EXPECT_EQ(panel.m_nWidth, width);
    EXPECT_TRUE(Boxes().empty());
    Screenshot("settings_panel_mode3");
}

TEST_F(MapSettingsTest, FivePlayersGrowTheTableAndMoveWhatIsBelow) {
    CMapSettingsWindow& panel = Open(0);
    // Row 7 lies beyond the two players in the game. It is marked here to show later that a change
    // of the count does not reset unused rows.
    panel.FindRow(7)->m_fProduction = 1.3f;
    CRect tableBefore = RectOf(&panel.m_PlayerTable), aiBefore = RectOf(&panel.m_btnRandomAI);
    ClickWindow(&panel.m_btnPlayerCount);
    ClickText(L"5");
    EXPECT_EQ(panel.m_nPlayerCount, 5);
    EXPECT_EQ(panel.m_btnPlayerCount.WindowText(), CString(L"Number of Players: 5"));
    CRect table = RectOf(&panel.m_PlayerTable), ai = RectOf(&panel.m_btnRandomAI);
    // Three added players move the button below by 60, which is 20 a row. Five rows take 100 of
    // the 120, leaving 20 above them.
    EXPECT_EQ(table.Height(), 120);
    EXPECT_EQ(table.top, tableBefore.top);
    EXPECT_EQ(ai.top - aiBefore.top, 60);
    EXPECT_TRUE(panel.m_bChanged);
    // Rows past the count keep their settings.
    EXPECT_EQ(panel.m_Rows.size(), 10u);
    EXPECT_FLOAT_EQ(panel.FindRow(7)->m_fProduction, 1.3f);
    // Each check box shows whole inside its button.
    for (CBCButton* b : {&panel.m_btnWrapX, &panel.m_btnWrapY, &panel.m_btnMapIsKnown}) {
        ASSERT_EQ(b->Images().size(), 1u);
        const CBitmapDesc& box = *b->Images().front();
        // The image's lower edge, its offset plus its height, must not pass the button's height,
        // or the box would be cut off.
        EXPECT_LE(box.m_y + box.m_pBitmap->GetHeight(), RectOf(b).Height()) << WideToUtf8(b->WindowText());
    }
    Screenshot("settings_panel_mode0");
}

// The rules row names the set under its label, with a version only where
// the file name has one (the shipped set's has none).
TEST_F(MapSettingsTest, TheRulesRowNamesTheSetAndItsVersionWhenTheFileHasOne) {
    for (int mode : {1, 2}) {  // a network game's host and client
        CMapSettingsWindow& p = Open(mode);
        SCOPED_TRACE(mode);
        EXPECT_TRUE(Shown(p.m_lblRules));
        EXPECT_TRUE(Shown(p.m_btnRules));
        EXPECT_EQ(p.m_btnRules.WindowText(), CString(L"Official 1900-2030 (Pellwick)"));
        CRect button;
        p.m_btnRules.GetClientRect(&button);
        // The caption is measured as drawn text, so a longer set name that no longer fits its
        // button fails here.
        EXPECT_GE(button.Width(), GetTextWidth(p.m_btnRules.WindowText(), nullptr));
    }
    // The file name is split at its dots into name, maker and version. An empty or absent maker
    // reads as Local, and without a number the version is left out: "Mine..2.unitset" has no maker
    // but has version 2.
    const struct {
        const wchar_t *file, *caption;
    } cases[] = {
        {L"Mine.Ann.3.unitset", L"Mine (Ann) Version 3"},
        {L"Mine..2.unitset", L"Mine (Local) Version 2"},
        {L"Mine.Ann.unitset", L"Mine (Ann)"},
        {L"Mine.unitset", L"Mine (Local)"},
    };
    for (const auto& c : cases) {
        // The caption is worked out from the name alone, so setting the member on the panel left
        // open by the loop above is enough.
        m_panel->m_strUnitsetName = c.file;
        EXPECT_EQ(m_panel->GetRulesCaption(), CString(c.caption)) << qel::WideToUtf8(CString(c.file));
    }
}

TEST_F(MapSettingsTest, SectionTitlesStandClearOfTheirIcons) {
    CMapSettingsWindow& panel = Open(0);
    for (CBCStatic2* title : {&panel.m_lblCalendar, &panel.m_lblTimeLimits}) {
        SCOPED_TRACE(WideToUtf8(title->WindowText()));
        ASSERT_TRUE(Shown(*title));
        ASSERT_EQ(title->Images().size(), 1u);
        const CBitmapDesc& icon = *title->Images().front();
        ASSERT_GT(icon.m_pBitmap->GetWidth(), 0);
        // At least 4 pixels must separate icon and caption: an icon at 2 that is 16 wide needs a
        // caption starting at 22 or later.
        EXPECT_GE(title->m_nCaptionX, icon.m_x + icon.m_pBitmap->GetWidth() + 4);
        // The icon stands whole inside its title, not cut off at the bottom.
        EXPECT_LE(icon.m_y + icon.m_pBitmap->GetHeight(), RectOf(title).Height());
        // Measured in the title's own font, since a width taken in another font could hide a
        // caption that runs past the edge.
        EXPECT_LE(title->m_nCaptionX + GetTextWidth(title->WindowText(), title->m_pCaptionFont),
                  RectOf(title).Width());
    }
    Screenshot("settings_panel_section_titles");
}

// Works through the cells of the player rows in one game of four. Later steps build on earlier
// ones: the flag check at the end relies on the flag picked for row 2.
TEST_F(MapSettingsTest, RowsChangeByTheirButtonsAndPopups) {
    CMapSettingsWindow& panel = Open(0, 4);
    CMapSettingsPlayer& local = *panel.FindRow(1);
    CMapSettingsPlayer& computer = *panel.FindRow(2);
    EXPECT_EQ(local.m_nKind, 0);
    EXPECT_EQ(local.m_strName, CString(L"Me"));
    EXPECT_EQ(computer.m_nKind, 3);
    EXPECT_FALSE(computer.m_strName.IsEmpty());

    // A computer row's name is fixed in mode 0; the local row's is typed. (The
    // name column is hidden in mode 0: the commands come as its buttons send them.)
    panel.OnChildCommand(computer.ButtonId(2));
    EXPECT_FALSE(CEditBoxPopup::m_bOpen);
    panel.OnChildCommand(local.ButtonId(2));
    Pump();
    ASSERT_TRUE(CEditBoxPopup::m_bOpen);
    // One Backspace removes both letters of "Me", which requires the popup to open with the old
    // name selected.
    PressKey(SDLK_BACKSPACE);
    TypeText("Ada");
    PressKey(SDLK_RETURN);
    Pump();
    EXPECT_EQ(local.m_strName, CString(L"Ada"));
    EXPECT_EQ(local.m_btnName.WindowText(), CString(L"Ada"));

    // "Local Player" on row 3 takes the local user from row 1.
    CMapSettingsPlayer& third = *panel.FindRow(3);
    // A game in mode 0 has a single local user. Giving row 3 that kind must therefore turn row 1
    // into a computer player with no target and a newly generated name.
    ClickWindow(&third.m_btnKind);
    ClickText(L"Local Player");
    EXPECT_EQ(third.m_nKind, 0);
    EXPECT_EQ(third.m_strName, CString(L"Me"));
    EXPECT_EQ(local.m_nKind, 3);
    EXPECT_EQ(local.m_nTargetId, -1);
    EXPECT_TRUE(local.m_strTargetName.IsEmpty());
    EXPECT_FALSE(local.m_strName.IsEmpty());
    // The old name has to go with the user, or two rows would be called "Me".
    EXPECT_NE(local.m_strName, CString(L"Me"));
    EXPECT_EQ(local.m_btnKind.WindowText(), CString(L"Novice AI - ") + local.m_strName);

    // Production: "150%" gives 1.5.
    ClickWindow(&computer.m_btnProduction);
    ClickText(L"150%");
    EXPECT_FLOAT_EQ(computer.m_fProduction, 1.5f);
    EXPECT_EQ(computer.m_btnProduction.WindowText(), CString(L"150%"));

    // A flag from the picker.
    ClickWindow(&computer.m_btnFlag);
    ClickText(L"Canada");
    // The picker lists flags without their extension, while the row stores the full file name.
    EXPECT_EQ(computer.m_strFlag, CString(L"Canada.bmp"));

    // Equal flags count only among the players in the game.
    panel.FindRow(8)->m_strFlag = panel.FindRow(9)->m_strFlag = L"Sweden.bmp";
    EXPECT_FALSE(panel.HasDuplicateFlags());
    // Row 2 received this flag from the picker above, and both rows are in the game, so now it is
    // a conflict.
    third.m_strFlag = L"Canada.bmp";
    EXPECT_TRUE(panel.HasDuplicateFlags());
    EXPECT_EQ(panel.CountLocalPlayers(), 1);
    EXPECT_EQ(panel.CountHumanPlayers(), 1);
}

TEST_F(MapSettingsTest, APlayByEmailPlayerIsAskedForAName) {
    CMapSettingsWindow& panel = Open(8, 3);
    CMapSettingsPlayer& row = *panel.FindRow(2);
    CString title;
    // The script has to be queued before the click: the dialog runs its own modal loop, and
    // nothing after the click executes until that loop ends.
    ScriptModal([&](CWnd* d) {
        auto* dialog = static_cast<CGenericDialog*>(d);
        title = dialog->m_strTitle;
        dialog->m_edit.SetWindowText(L"Grace");
        dialog->OnOK();
    });
    ClickWindow(&row.m_btnKind);
    ClickText(L"PBEM Player");
    Pump();
    // Zero means that the queued script was used, so the name dialog really opened.
    EXPECT_EQ(PendingScripts(), 0u);
    EXPECT_EQ(title, CString(L"Player Name:"));
    EXPECT_EQ(row.m_nKind, 6);
    EXPECT_EQ(row.m_strName, CString(L"Grace"));
    // The typed name also becomes the target name, the one that identifies the player for
    // messages.
    EXPECT_EQ(row.m_strTargetName, CString(L"Grace"));
}

TEST_F(MapSettingsTest, TheKindPopupOfAHostListsItsUsersAndGreysOlderVersions) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    ASSERT_NE(targets, nullptr);
    // Registers a connected user. The last argument names the host whose game the user has joined,
    // and the version decides whether the row can be chosen.
    auto add = [&](const wchar_t* name, int connection, const wchar_t* version, const wchar_t* joined) {
        auto t = std::make_shared<CMessageTarget_NetworkPeer>(name, enumTargetHuman, connection);
        t->AssignRandomId();
        t->m_strApplicationVersion = version;
        t->SetConnectedToGameServer(joined);
        targets->AddMessageTarget(t);
        return t;
    };
    // This machine counts as joined to "Me". Bob and Old have joined the same host and are listed;
    // Elsewhere has joined "Other" and is left out.
    targets->GetOwnTarget()->SetConnectedToGameServer(L"Me");
    const CString own = targets->GetOwnTarget()->m_strApplicationVersion;
    add(L"Bob", enumConnectionDirect, own.GetString(), L"Me");
    add(L"Old", enumConnectionDirect, L"0.0.1", L"Me");
    add(L"Elsewhere", enumConnectionDirect, own.GetString(), L"Other");
    CMapSettingsWindow& panel = Open(1, 3);
    ClickWindow(&panel.FindRow(2)->m_btnKind);
    EXPECT_TRUE(PopupOffers(L"Remote Player - Bob"));
    EXPECT_FALSE(PopupOffers(L"Remote Player - Elsewhere"));
    CWnd* old = FindShownText(L"Remote Player - Old");
    ASSERT_NE(old, nullptr);
    // A user with another version stays visible but disabled, so that the host can see who is
    // there and why that player cannot be picked.
    EXPECT_FALSE(old->IsWindowEnabled());
    auto* oldRow = dynamic_cast<CBCButton*>(old);
    ASSERT_NE(oldRow, nullptr);
    bool alert = false;
    // The images are searched by file name, as the row may carry others besides the warning sign.
    for (const auto& image : oldRow->Images())
        alert = alert || (image->m_pBitmap && image->m_pBitmap->GetFileName().Find(L"Alert2.png") >= 0);
    EXPECT_TRUE(alert);
    ClickText(L"Remote Player - Bob");
    EXPECT_EQ(panel.FindRow(2)->m_nKind, 1);
    EXPECT_EQ(panel.FindRow(2)->m_strName, CString(L"Bob"));
}

// Follows the size fields through both states: free on a random map, fixed on a loaded one. The
// recommendation line changes from a size estimate to the map's number of places.
TEST_F(MapSettingsTest, RandomMapSizesRecommendPlayersAndMapsFixTheSize) {
    CMapSettingsWindow& panel = Open(0);
    EXPECT_EQ(panel.m_nMapKind, 1);  // the demo map
    EXPECT_EQ(panel.m_btnMap.WindowText(), CString(L"Load Map: DemoMap"));
    EXPECT_FALSE(panel.m_spinWidth->IsWindowEnabled());

    ClickWindow(&panel.m_btnMap);
    ClickText(L"Generate Random Map");
    EXPECT_EQ(panel.m_nMapKind, 0);
    EXPECT_TRUE(panel.m_spinWidth->IsWindowEnabled());
    const struct {
        int width, height;
        const wchar_t* text;
    } cases[] = {{1000, 1000, L"(Recommended: 3 or fewer)"}, {4000, 3200, L"(Recommended: 10 or fewer)"},
                 {800, 800, L"(Recommended: 2 or fewer)"}};
    for (const auto& c : cases) {
        // Moving the spin alone must update the panel's size and its recommendation, without a
        // separate refresh.
        panel.m_spinWidth->SetPos32(c.width);
        panel.m_spinHeight->SetPos32(c.height);
        EXPECT_EQ(panel.m_nWidth, c.width);
        EXPECT_EQ(panel.m_nHeight, c.height);
        EXPECT_EQ(panel.m_lblRecommended.WindowText(), CString(c.text));
    }
    // The spins hold the sizes in range.
    panel.m_spinWidth->SetPos32(9000);
    panel.m_spinHeight->SetPos32(100);
    EXPECT_EQ(panel.m_nWidth, 4000);
    EXPECT_EQ(panel.m_nHeight, 800);

    // Each new panel starts on the demo map again, so the free size from the random map above must
    // not carry over.
    for (int mode : {0, 1, 8}) {
        CMapSettingsWindow& p = Open(mode);
        EXPECT_EQ(p.m_nMapKind, 1);
        EXPECT_FALSE(p.m_spinWidth->IsWindowEnabled()) << mode;
        EXPECT_FALSE(p.m_spinHeight->IsWindowEnabled()) << mode;
        EXPECT_EQ(p.m_lblRecommended.WindowText(), CString(L"(Upto 8 Players)"));
    }

    CMapSettingsWindow& p = Open(0);
    p.m_nCitiesDensity = 10;
    p.m_nOilDensity = -20;
    // The members were set directly, so the caption has to be refreshed by hand. Densities left at
    // 0 are not mentioned in it.
    p.ShowDensities();
    EXPECT_EQ(p.m_btnDensities.WindowText(), CString(L"Cities +10%, Oil -20%"));
    p.m_nDensityMode = 2;
    ClickWindow(&p.m_btnDensities);
    ClickText(L"Normal Density");
    EXPECT_EQ(p.m_nCitiesDensity, 0);
    EXPECT_EQ(p.m_nOilDensity, 0);
    EXPECT_EQ(p.m_btnDensities.WindowText(), CString(L"Normal Density"));
    EXPECT_EQ(p.GetSummaryText(), CString(L"Map: DemoMap, Official 1900-2030 (Pellwick), 2 Players"));
}

// LoadMap has to judge a file completely before it touches the panel. A refusal partway would
// otherwise leave the new map's values mixed with the old map's name.
TEST_F(MapSettingsTest, BadMapFilesAreRefusedWithTheirBoxAndKeepThePreviousMap) {
    std::string good;
    {
        CByteStream s = MapBytes(MapFixture{});
        good.assign(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
    }
    WriteRawFile(L"Empty.map", "");
    // The first 40 bytes of a good map: it begins correctly and breaks off, which the reader must
    // notice by itself.
    WriteRawFile(L"Short.map", good.substr(0, 40));
    WriteMap(L"Newer.map", MapFixture{.version = 11});
    WriteMap(L"None.map", MapFixture{.startLocations = 0});
    WriteMap(L"One.map", MapFixture{.startLocations = 1});
    const CString invalid = L"This file is invalid.  You may need a newer version of the application.";
    const struct {
        const wchar_t* file;
        CString message;
    } cases[] = {{L"Empty.map", invalid},
                 {L"Short.map", invalid},
                 {L"Newer.map", invalid},
                 {L"None.map", L"This map contains no Start Locations.  It cannot be played."},
                 {L"One.map", L"This map contains only one Start Location.  It cannot be played."},
                 {L"Missing.map", L"The map \"Missing.map\" was not found."}};
    // Eight players fill the demo map's eight places, so a refused map with fewer places would
    // betray itself by lowering either number.
    CMapSettingsWindow& panel = Open(0, 8);
    for (const auto& c : cases) {
        CString shown;
        // LoadMap shows its warning in a modal dialog, so the text is picked up from inside the
        // loop. The string is reset for each case, so a missing box leaves it empty and fails the
        // comparison.
        ScriptModal([&](CWnd* d) {
            shown = static_cast<CWarningDialog*>(d)->m_strMessage;
            static_cast<CDialog*>(d)->EndDialog(IDOK);
        });
        panel.m_bChanged = false;
        EXPECT_FALSE(panel.LoadMap(c.file));
        EXPECT_EQ(shown, c.message) << WideToUtf8(std::wstring(c.file));
        EXPECT_EQ(panel.m_strMapFileName, CString(L"DemoMap.map"));
        EXPECT_EQ(panel.m_nMaxPlayers, 8);
        EXPECT_EQ(panel.m_nPlayerCount, 8);
        EXPECT_FALSE(panel.m_bChanged);
    }
    // Six start locations lower eight players to six; the count popup offers 2 to 6.
    WriteMap(L"Six.map", MapFixture{.startLocations = 6, .width = 2000, .height = 1600, .visibility = 1, .wrapX = true});
    // The accepted map replaces everything the refused ones had to leave alone, and it cuts the
    // eight players to its six places.
    ASSERT_TRUE(panel.LoadMap(L"Six.map"));
    EXPECT_EQ(panel.m_nPlayerCount, 6);
    EXPECT_EQ(panel.m_nMaxPlayers, 6);
    EXPECT_EQ(panel.m_nWidth, 2000);
    EXPECT_EQ(panel.m_editWidth->WindowText(), CString(L"2000"));
    EXPECT_TRUE(panel.m_bMapIsKnown);  // from the map's visibility mode
    EXPECT_TRUE(panel.m_bWrapLeftRight);
    EXPECT_EQ(panel.m_strDescription, CString(L"A test map"));
    ClickWindow(&panel.m_btnPlayerCount);
    EXPECT_TRUE(PopupOffers(L"6"));
    EXPECT_FALSE(PopupOffers(L"7"));
    ClosePopups();
}

// A scenario is offered beside the maps in the map button's popup; chosen,
// it brings its players, their money and its team into the record a new
// game is started from.
TEST_F(MapSettingsTest, AScenarioIsChosenFromTheMapPopupWithItsPlayersAndTeams) {
    // Version 12 would be too new for a map, where 11 is already refused, so this also shows that
    // scenarios have their own limit.
    WriteMap(L"Twin Cities.scen", MapFixture{.startLocations = 2, .version = 12, .scenario = true});
    CMapSettingsWindow& panel = Open(0, 8);
    ClickWindow(&panel.m_btnMap);
    Pump();
    EXPECT_TRUE(PopupOffers(L"DemoMap"));
    // Without the click the checks below mean nothing, so a failure inside the helper has to end
    // the test here.
    ASSERT_NO_FATAL_FAILURE(ClickText(L"Twin Cities"));
    EXPECT_EQ(panel.m_nMapKind, 2);
    EXPECT_EQ(panel.m_strMapFileName, CString(L"Twin Cities.scen"));
    EXPECT_EQ(panel.m_btnMap.WindowText(), CString(L"Load Scenario: Twin Cities"));
    // The panel was opened with eight players; the scenario's two start locations bring both the
    // count and the limit down to two.
    EXPECT_EQ(panel.m_nPlayerCount, 2);
    EXPECT_EQ(panel.m_nMaxPlayers, 2);
    ASSERT_EQ(panel.m_Teams.size(), 1u);

    // A new game is built from this record and not from the panel, so players, money and team are
    // checked again after GetSettings.
    CWorldBuildDesc record;
    panel.GetSettings(record);
    EXPECT_EQ(record.m_iMapKind, 2);
    EXPECT_EQ(record.m_strMapFileName, CString(L"Twin Cities.scen"));
    ASSERT_EQ(record.m_iPlayerCount, 2);
    for (int p = 1; p <= 2; ++p) {
        const CPlayer* player = record.FindPlayer(p);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->m_strName, FormatString(L"Baron %d", p));
        EXPECT_EQ(player->m_iStartingMoney, 100 * p);
    }
    ASSERT_EQ(record.m_Teams.size(), 1u);
    EXPECT_EQ(record.m_Teams[0]->m_strName, CString(L"Allies"));
    EXPECT_EQ(record.m_Teams[0]->m_Members.size(), 2u);
}

TEST_F(MapSettingsTest, CalendarAndTimer) {
    CMapSettingsWindow& panel = Open(0);
    ClickWindow(&panel.m_btnCalendarMode);
    ClickText(L"Date");
    ASSERT_TRUE(Shown(panel.m_btnDay));
    ClickWindow(&panel.m_btnDay);
    ClickText(L"31");
    ClickWindow(&panel.m_btnMonth);
    ClickText(L"February");
    // The 31st does not exist in February, so the day drops to 28. Changing to April must not
    // bring the old day back, as the panel keeps no memory of it.
    EXPECT_EQ(panel.m_nStartDay, 28);
    ClickWindow(&panel.m_btnMonth);
    ClickText(L"April");
    EXPECT_EQ(panel.m_nStartDay, 28);
    ClickWindow(&panel.m_btnTurnLength);
    ClickText(L"1 Year/Turn");
    EXPECT_EQ(panel.m_nDaysPerTurn, 365);
    EXPECT_EQ(panel.m_btnTurnLength.WindowText(), CString(L"1 Year/Turn"));

    const struct {
        const char* typed;
        int year;
    } years[] = {{"0", 1}, {"abc", 1}, {"12345", 9999}, {"1944", 1944}};
    // Years are held between 1 and 9999. Text without a number counts as 0 and so becomes 1.
    for (const auto& y : years) {
        ClickWindow(&panel.m_btnYear);
        ASSERT_TRUE(CEditBoxPopup::m_bOpen);
        // Six presses are more than the longest year needs, so the field is empty whatever the
        // previous case left in it.
        for (int i = 0; i < 6; ++i) PressKey(SDLK_BACKSPACE);
        TypeText(y.typed);
        PressKey(SDLK_RETURN);
        Pump();
        EXPECT_EQ(panel.m_nStartYear, y.year) << y.typed;
    }
    ClickWindow(&panel.m_btnCalendarMode);
    ClickText(L"Turn Number");
    EXPECT_FALSE(Shown(panel.m_btnDay));
    // Turning to turn numbers hides the day but keeps its value, so a return to dates finds it
    // again.
    EXPECT_EQ(panel.m_nStartDay, 28);

    // The seconds spin stops at its ends; its field takes typing, kept to the
    // range when the focus leaves it.
    ClickWindow(&panel.m_btnUseTimer);
    ASSERT_TRUE(panel.m_bUseGameTimer);
    ASSERT_TRUE(Shown(*panel.m_spinSeconds));
    // One above the lower limit: the first of the three clicks on the bottom arrow reaches 30 and
    // the others must change nothing.
    panel.m_spinSeconds->SetPos32(31);
    CRect spin = RectOf(panel.m_spinSeconds.get());
    for (int i = 0; i < 3; ++i) Click(spin.CenterPoint().x, spin.bottom - 3);
    EXPECT_EQ(panel.m_nSecondsPerTurn, 30);
    // Two below the upper limit, followed by four clicks on the top arrow: 599, 600, and then no
    // further.
    panel.m_spinSeconds->SetPos32(598);
    for (int i = 0; i < 4; ++i) Click(spin.CenterPoint().x, spin.top + 3);
    EXPECT_EQ(panel.m_nSecondsPerTurn, 600);
    ClickWindow(panel.m_editSeconds.get());
    PressKey(SDLK_END);
    // Removes the three digits of 600 so that the 7 stands alone.
    for (int i = 0; i < 3; ++i) PressKey(SDLK_BACKSPACE);
    TypeText("7");
    EXPECT_EQ(panel.m_editSeconds->WindowText(), CString(L"7"));
    // While the field has the focus the number is taken as typed, even below 30. Raising it at
    // once would make a number such as 70 impossible to type.
    EXPECT_EQ(panel.m_nSecondsPerTurn, 7);
    // Any other field would do; the click is there to take the focus away, which triggers the
    // correction to 30.
    ClickWindow(panel.m_editWidth.get());
    EXPECT_EQ(panel.m_editSeconds->WindowText(), CString(L"30"));
    EXPECT_EQ(panel.m_nSecondsPerTurn, 30);

    CMapSettingsWindow& pbem = Open(8);
    EXPECT_FALSE(Shown(pbem.m_btnUseTimer));
    // The button is hidden in this mode, so the command is sent directly to show that the handler
    // refuses it as well.
    pbem.SendMessage(WM_COMMAND, CMapSettingsWindow::kUseTimer, 0);
    EXPECT_FALSE(pbem.m_bUseGameTimer);
}

// Goes through the modifiers dialog twice, first cancelling and then confirming. Each dialog works
// on its own copy, which is handed up one level at a time and only on OK.
TEST_F(MapSettingsTest, RulesModifiersThroughNestedDialogs) {
    CMapSettingsWindow& panel = Open(0, 4);
    EXPECT_EQ(panel.m_btnRulesModifiers.WindowText(), CString(L"Rules Modifiers: (None)"));
    for (auto& line : panel.m_lblModifier) EXPECT_FALSE(Shown(line));

    // Cancel at the deepest level, then in the dialog: nothing reaches the panel.
    ScriptModal([&](CWnd* d) {
        auto* dialog = static_cast<CMapSettingsRulesModifiersDialog*>(d);
        // Scripts are nested like the dialogs: each is queued from inside the one above, just
        // before the click that opens its dialog. Queued earlier, it could be taken by the wrong
        // dialog.
        ScriptModal([&](CWnd* teams) {
            ScriptModal([](CWnd* name) {
                static_cast<CGenericDialog*>(name)->m_edit.SetWindowText(L"Reds");
                static_cast<CDialog*>(name)->EndDialog(IDCANCEL);
            });
            auto* t = static_cast<CInitialTeamsDialog*>(teams);
            ClickWindow(t->m_RowButtons[0].get());
            ClickText(L"Add Team");
            Pump();
            // Cancelling the name must not leave a team without a name behind.
            EXPECT_TRUE(t->m_Teams.empty());
            t->EndDialog(IDCANCEL);
        });
        ClickWindow(&dialog->m_btnTeams);
        // A change made in the dialog before it is cancelled; the panel's own flag is checked
        // below and must still be false.
        ClickWindow(&dialog->m_btnAllAtWar);
        dialog->EndDialog(IDCANCEL);
    });
    ClickWindow(&panel.m_btnRulesModifiers);
    // No script left over proves that the nested dialogs did open. Otherwise the unchanged panel
    // would prove nothing.
    EXPECT_EQ(PendingScripts(), 0u);
    EXPECT_FALSE(panel.m_bAllAtWar);
    EXPECT_FALSE(panel.m_bChanged);

    // OK after edits at every depth.
    ScriptModal([&](CWnd* d) {
        auto* dialog = static_cast<CMapSettingsRulesModifiersDialog*>(d);
        // A team made, and a memberless one that is never counted.
        ScriptModal([&](CWnd* teams) {
            ScriptModal([](CWnd* name) {
                static_cast<CGenericDialog*>(name)->m_edit.SetWindowText(L"Reds");
                static_cast<CGenericDialog*>(name)->OnOK();
            });
            auto* t = static_cast<CInitialTeamsDialog*>(teams);
            // Button 1 belongs to player 2, as the buttons are counted from 0 and the players from
            // 1.
            ClickWindow(t->m_RowButtons[1].get());
            ClickText(L"Add Team");
            Pump();
            auto empty = std::make_unique<CPlayerTeamSetup>();
            empty->m_strName = L"Blues";
            t->m_Teams.push_back(std::move(empty));
            Screenshot("settings_initial_teams");
            t->EndDialog(IDOK);
        });
        ClickWindow(&dialog->m_btnTeams);
        // The dialog holds two teams now, but the caption counts those with members, so it says 1.
        EXPECT_EQ(dialog->m_btnTeams.WindowText(), CString(L"Teams: 1"));
        // "Custom" starting cities opens the per-player dialog.
        ScriptModal([&](CWnd* cities) {
            auto* c = static_cast<CMapSettingsCustomNumberOfCitiesDialog*>(cities);
            // This array is indexed by the player number itself, unlike the team buttons: entry 2
            // ends up in row 2 of the panel.
            ClickWindow(&c->m_aCityButtons[2]);
            ClickText(L"4 Cities");
            EXPECT_EQ(c->m_anStartingCities[2], 4);
            c->EndDialog(IDOK);
        });
        ClickWindow(&dialog->m_btnStartingCities);
        ClickText(L"Custom");
        Pump();
        EXPECT_EQ(dialog->m_nStartingCities, 2);
        ClickWindow(&dialog->m_btnResearchRate);
        ClickText(L"150%");
        EXPECT_EQ(dialog->m_btnResearchRate.WindowText(), CString(L"Research Rate: 150%"));
        // A negative number and plain text both have to arrive in the panel as 0.
        dialog->m_editFreeResearch->SetWindowText(L"-5");
        dialog->m_editFreeProduction->SetWindowText(L"abc");
        Screenshot("settings_rules_modifiers");
        // Goes through the dialog's own OK handling, which takes over the typed fields before it
        // closes.
        dialog->OnOK();
    });
    ClickWindow(&panel.m_btnRulesModifiers);
    EXPECT_EQ(PendingScripts(), 0u);
    EXPECT_FLOAT_EQ(panel.m_fResearchRate, 1.5f);
    EXPECT_EQ(panel.m_nFreeResearch, 0);
    EXPECT_EQ(panel.m_nFreeProduction, 0);
    EXPECT_EQ(panel.FindRow(2)->m_nOwnStartingCities, 4);
    // Both teams are handed over, including the one without members; only the caption leaves it
    // out.
    ASSERT_EQ(panel.m_Teams.size(), 2u);
    EXPECT_TRUE(panel.HasTeams());
    EXPECT_EQ(panel.m_lblModifier[1].WindowText(), CString(L"Teams: 1"));
    EXPECT_TRUE(Shown(panel.m_lblModifier[1]));
    EXPECT_TRUE(Shown(panel.m_lblModifier[2]));  // row 2's own count
    EXPECT_TRUE(Shown(panel.m_lblModifier[9]));
    EXPECT_EQ(panel.m_btnRulesModifiers.WindowText(), CString(L"Rules Modifiers"));
    EXPECT_TRUE(panel.m_bChanged);
}

// Runs the same edits twice, cancelled and confirmed, so the two outcomes differ by nothing but
// the way the dialog was closed.
TEST_F(MapSettingsTest, RandomComputerPlayersAndDensitiesComeBackOnlyAfterOK) {
    CMapSettingsWindow& panel = Open(0);
    auto script = [](bool ok) {
        ScriptModal([ok](CWnd* d) {
            auto* dialog = static_cast<CAddRandomNumberOfAIPlayersDialog*>(d);
            ClickWindow(&dialog->m_btnMinimum);
            ClickText(L"5");
            ClickWindow(&dialog->m_btnMaximum);
            ClickText(L"3");
            // The minimum was set to 5 before the maximum became 3. The minimum is pulled down
            // with it, so the pair never crosses.
            EXPECT_EQ(dialog->m_nMinRandomAI, 3);
            EXPECT_EQ(dialog->m_nMaxRandomAI, 3);
            ClickWindow(&dialog->m_btnProduction);
            ClickText(L"120%");
            dialog->EndDialog(ok ? IDOK : IDCANCEL);
        });
    };
    script(false);
    ClickWindow(&panel.m_btnRandomAI);
    EXPECT_EQ(panel.m_nMaxRandomAI, 0);
    EXPECT_EQ(panel.m_btnRandomAI.WindowText(), CString(L"Add Random Number of AI Players"));
    script(true);
    ClickWindow(&panel.m_btnRandomAI);
    EXPECT_EQ(panel.m_nMinRandomAI, 3);
    EXPECT_EQ(panel.m_nMaxRandomAI, 3);
    EXPECT_FLOAT_EQ(panel.m_fRandomAIProduction, 1.2f);
    // With equal limits the caption gives a single number instead of a range.
    EXPECT_EQ(panel.m_btnRandomAI.WindowText(), CString(L"3 Novice AI"));

    ScriptModal([](CWnd* d) {
        auto* dialog = static_cast<CCityAndResourceDensityDialog*>(d);
        EXPECT_EQ(dialog->m_btnDensity[0].WindowText(), CString(L"Cities: +0%"));
        // Entry 4 is oil, as the panel's value shows afterwards; entry 0 is cities.
        ClickWindow(&dialog->m_btnDensity[4]);
        ClickText(L"-20%");
        dialog->EndDialog(IDOK);
    });
    ClickWindow(&panel.m_btnDensities);
    ClickText(L"Custom Density");
    // The popup choice leads to a dialog. Pumping lets that dialog open and its script finish
    // before the results are read.
    Pump();
    EXPECT_EQ(panel.m_nOilDensity, -20);
    EXPECT_EQ(panel.m_btnDensities.WindowText(), CString(L"Oil -20%"));

    // A scenario takes no random computer players.
    panel.m_nMapKind = 2;
    panel.RefreshControls();
    ClickWindow(&panel.m_btnRandomAI);
    EXPECT_EQ(PendingScripts(), 0u);
}

// Written to hold for any rules set: the expected behaviour is worked out from the number of unit
// subsets it has.
TEST_F(MapSettingsTest, UnitsButtonsFollowTheRulesSet) {
    CMapSettingsWindow& panel = Open(0);
    CUnitset* unitset = kit.state.GetUnitset();
    ASSERT_NE(unitset, nullptr);
    const auto& names = unitset->GetUnitsubsetNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(panel.FindRow(2)->m_strUnitsubset, names.front());
    EXPECT_EQ(panel.FindRow(2)->m_btnUnits.WindowText(), FormatString(L"(1) %s", names.front().GetString()));
    // With a single subset there is nothing to choose, so the button's text is grey.
    EXPECT_EQ(panel.FindRow(2)->m_btnUnits.m_crText == RGB(100, 100, 100), names.size() <= 1);
    const int windows = TopLevelWindows();
    ClickWindow(&panel.FindRow(2)->m_btnUnits);
    // The click may open a popup only when there is a choice; both sides of the comparison must
    // agree in either case.
    EXPECT_EQ(TopLevelWindows() > windows, names.size() > 1);
    ClosePopups();
}


// Game setup gives the in-game Game Settings dialog its panel: the running
// game's record, shown in mode 3 with its size fields read-only.
TEST_F(MapSettingsTest, TheGameSettingsDialogShowsTheRunningGamesSettings) {
    // Declared before the dialog so that it is still there when DoModal runs and the panel is
    // asked for.
    CSetupInGameDialogs dialogs;
    auto record = kit.Settings({enumLocalPlayer, enumNoviceAI}, 1600);
    record->m_iWorldWidth = 1600;
    record->m_iWorldHeight = 1200;
    // Filled in by the script. Still null at the end, it means that the dialog never came up or
    // had no settings panel in it.
    CMapSettingsWindow* shown = nullptr;
    ScriptModal([&](CWnd* wnd) {
        auto* dialog = static_cast<CGameSettingsDialog*>(wnd);
        ASSERT_NE(dialog->GetPanel(), nullptr) << "the dialog is an empty frame";
        // The dialog knows its panel only through an interface, so the cast confirms that it is
        // the same window class the setup screens use.
        shown = dynamic_cast<CMapSettingsWindow*>(dialog->GetPanel()->GetWnd());
        ASSERT_NE(shown, nullptr);
        Pump();
        EXPECT_EQ(shown->m_nMode, 3);
        EXPECT_TRUE(shown->IsWindowVisible());
        EXPECT_EQ(shown->m_editWidth->WindowText(), CString(L"1600"));
        EXPECT_EQ(shown->m_editHeight->WindowText(), CString(L"1200"));
        EXPECT_TRUE(shown->m_editWidth->GetStyle() & ES_READONLY);
        Screenshot("game_settings_running_game");
        dialog->EndDialog(IDOK);
    });
    CGameSettingsDialog dialog(nullptr);
    dialog.SetSettings(record.get());
    dialog.DoModal();
    EXPECT_NE(shown, nullptr);
}

// A new user with the real pointer and keys: a random map, the width spin's
// arrow held down, a flag from the picker and a team made in the teams
// dialog; the widgets then agree with the panel's record.
TEST_F(MapSettingsTest, XdotoolANewUserSetsUpAGame) {
    // Needs a real X display and the tool, so the test is skipped, not failed, on machines without
    // them.
    if (!getenv("DISPLAY") || system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "no X display or xdotool";
    CMapSettingsWindow& panel = Open(0, 3);
    UseRealPointer(true);
    Pump();
    ASSERT_NE(X11WindowId(), 0u);
    const std::string id = std::to_string(X11WindowId());
    // Input from the other process arrives at some later moment, so each step is followed by a
    // wait. It pumps messages for up to 500 rounds of 10 ms, about 5 seconds, and tests the
    // condition once more at the end.
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            Pump();
            SDL_Delay(10);
        }
        return done();
    };
    auto xdo = [&](const std::string& what) { return system(("xdotool " + what).c_str()); };
    // Gives the pointer move to a control's centre. Positions are relative to the program's own
    // window, so its place on the screen does not matter.
    auto at = [&](CWnd* w) {
        CRect r = RectOf(w);
        return " mousemove --window " + id + " " + std::to_string(r.CenterPoint().x) + " " +
               std::to_string(r.CenterPoint().y);
    };
    auto click = [&](CWnd* w) { return xdo("windowraise " + id + at(w) + " click 1"); };

    // The map popup to "Generate Random Map".
    ASSERT_EQ(click(&panel.m_btnMap), 0);
    ASSERT_TRUE(waitFor([] { return FindShownText(L"Generate Random Map") != nullptr; }));
    ASSERT_EQ(click(FindShownText(L"Generate Random Map")), 0);
    ASSERT_TRUE(waitFor([&] { return panel.m_nMapKind == 0; }));
    ASSERT_TRUE(panel.m_spinWidth->IsWindowEnabled());

    // The width spin's up arrow held until the field reads 2400 or more.
    CRect spin = RectOf(panel.m_spinWidth.get());
    // Three pixels below the top edge is the up arrow. The button is pressed here and released
    // further down, so the spin repeats in between.
    ASSERT_EQ(xdo("mousemove --window " + id + " " + std::to_string(spin.CenterPoint().x) + " " +
                  std::to_string(spin.top + 3) + " mousedown 1"),
              0);
    // The capture shows that the press has arrived. Moving the clock before that would repeat
    // nothing.
    ASSERT_TRUE(waitFor([&] { return GetCapture() == panel.m_spinWidth.get(); }));
    // The repeat runs on the test clock, 100 ms a step, so real time does not influence it. The
    // loop ends soon after 2400, and the check below allows an overshoot of 10.
    for (int i = 0; i < 400 && panel.m_nWidth < 2400; ++i) AdvanceClock(100);
    ASSERT_EQ(xdo("mouseup 1"), 0);
    ASSERT_TRUE(waitFor([] { return GetCapture() == nullptr; }));
    EXPECT_GE(panel.m_nWidth, 2400);
    EXPECT_LE(panel.m_nWidth, 2410);
    EXPECT_EQ(panel.m_editWidth->WindowText(), FormatString(L"%d", panel.m_nWidth));
    EXPECT_EQ(panel.m_spinWidth->GetPos32(), panel.m_nWidth);

    // Typed: the height takes digits and Backspace at once; a number below
    // the range typed into the width is kept to it when the focus leaves.
    ASSERT_EQ(click(panel.m_editHeight.get()), 0);
    ASSERT_TRUE(waitFor([&] { return GetFocus() == panel.m_editHeight.get(); }));
    // Four Backspaces from the end clear a four-digit height before the new digits are typed.
    ASSERT_EQ(xdo("windowfocus --sync " + id + " key End BackSpace BackSpace BackSpace BackSpace type 1234"), 0);
    ASSERT_TRUE(waitFor([&] { return panel.m_nHeight == 1234; })) << panel.m_nHeight;
    ASSERT_EQ(click(panel.m_editWidth.get()), 0);
    ASSERT_TRUE(waitFor([&] { return GetFocus() == panel.m_editWidth.get(); }));
    ASSERT_EQ(xdo("windowfocus --sync " + id + " key End BackSpace BackSpace BackSpace BackSpace type 95"), 0);
    ASSERT_TRUE(waitFor([&] { return panel.m_nWidth == 95; })) << panel.m_nWidth;
    // Focusing the height makes the width lose the focus, and only then is 95 raised to the lower
    // limit of 800.
    ASSERT_EQ(click(panel.m_editHeight.get()), 0);
    ASSERT_TRUE(waitFor([&] { return panel.m_nWidth == 800; })) << panel.m_nWidth;
    EXPECT_EQ(panel.m_editWidth->WindowText(), CString(L"800"));
    EXPECT_EQ(panel.m_nHeight, 1234);

    // A flag from the picker.
    CMapSettingsPlayer& row = *panel.FindRow(2);
    ASSERT_EQ(click(&row.m_btnFlag), 0);
    ASSERT_TRUE(waitFor([] { return FindShownText(L"Canada") != nullptr; }));
    ASSERT_EQ(click(FindShownText(L"Canada")), 0);
    ASSERT_TRUE(waitFor([&] { return row.m_strFlag == CString(L"Canada.bmp"); }));

    // "Add Team" in the initial-teams dialog, reached from the rules modifiers.
    ScriptModal([&](CWnd* d) {
        auto* dialog = static_cast<CMapSettingsRulesModifiersDialog*>(d);
        ScriptModal([&](CWnd* teams) {
            auto* t = static_cast<CInitialTeamsDialog*>(teams);
            ScriptModal([&](CWnd* name) {
                auto* entry = static_cast<CGenericDialog*>(name);
                // Typed keys go to whichever field has the focus, so it is set explicitly before
                // the tool types.
                entry->m_edit.SetFocus();
                EXPECT_EQ(xdo("windowfocus --sync " + id + " type Reds"), 0);
                EXPECT_TRUE(waitFor([&] { return entry->m_edit.WindowText() == CString(L"Reds"); }));
                EXPECT_EQ(xdo("key Return"), 0);
                // Return is handled some time after the command has come back. The script waits
                // until the dialog's window is gone so that it does not end while the dialog is
                // still open.
                waitFor([&] { return !entry->m_hWnd; });
            });
            EXPECT_EQ(click(t->m_RowButtons[1].get()), 0);
            EXPECT_TRUE(waitFor([] { return FindShownText(L"Add Team") != nullptr; }));
            EXPECT_EQ(click(FindShownText(L"Add Team")), 0);
            EXPECT_TRUE(waitFor([&] { return !t->m_Teams.empty(); }));
            Screenshot("settings_add_team");
            t->EndDialog(IDOK);
        });
        EXPECT_EQ(click(&dialog->m_btnTeams), 0);
        // The teams reach this dialog when the inner one closes with OK. Confirming earlier would
        // send the panel an empty list.
        EXPECT_TRUE(waitFor([&] { return !dialog->m_Teams.empty(); }));
        dialog->OnOK();
    });
    ASSERT_EQ(click(&panel.m_btnRulesModifiers), 0);
    ASSERT_TRUE(waitFor([&] { return !panel.m_Teams.empty(); }));
    // The remaining checks only read state, so simulated input is restored first.
    UseRealPointer(false);
    EXPECT_EQ(PendingScripts(), 0u);
    ASSERT_EQ(panel.m_Teams.size(), 1u);
    EXPECT_EQ(panel.m_Teams[0]->m_strName, CString(L"Reds"));
    // The second row's button was clicked, so the team must contain player 2.
    EXPECT_TRUE(panel.m_Teams[0]->m_Members.Contains(2));
    EXPECT_EQ(panel.m_lblModifier[1].WindowText(), CString(L"Teams: 1"));
    EXPECT_TRUE(Shown(panel.m_lblModifier[1]));
}

}  // namespace
}  // namespace qel::gui::test
