// The map editor with its tools window in a real window, driven by input:
// a new user's first map made, saved, loaded again and played; the panels'
// controls; the colouring timer; the random map dialog; bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <SDL_keycode.h>

#include "common/CommonStateTestKit.h"
#include "core/ByteMap.h"
#include "core/FileCatalog.h"
#include "core/HeaderInformationForFile.h"
#include "core/LanguageTable.h"
#include "editors/map/MapEditorGeography.h"
#include "editors/map/MapEditorLabel.h"
#include "editors/map/MapEditorMapObject.h"
#include "editors/map/MapEditorPlayerTools.h"
#include "editors/map/MapEditorRandomMap.h"
#include "editors/map/MapEditorTools.h"
#include "editors/map/MapEditorToolsSeam.h"
#include "editors/map/ReinforcementsDialog.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/Minimap.h"
#include "objects/City.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "server/WorldDescServer.h"
#include "states/EditorSeams.h"
#include "states/MapEditorAppState.h"
#include "states/StatesTestKit.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/Slider.h"
#include "platform/gui/Hooks.h"
#include "world/MapLabel.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"
#include "world/WorldBuildDesc.h"
#include "world/RoadChunk.h"
#include "tests/editors/map/ScenarioEditorTestKit.h"

namespace qel::states::test {
namespace {

using qel::gui::test::AnswerModal;
using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;
using qel::test::CountKind;
using qel::test::Narrow;

class MapEditorToolsWindowTest : public ScreenTest {
protected:
    void SetUp() override {
        m_bKeepUserFolder = true;
        m_nWidth = 1280;
        m_nHeight = 900;
        ScreenTest::SetUp();
        // This suite sits a folder deeper than the screens' own: its program
        // folder's "Data" is the repository's, found upwards.
        m_program = std::filesystem::temp_directory_path() / ("qel_editor_program_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_program);
        std::filesystem::create_directories(m_program);
        std::filesystem::create_directory_symlink(qel::test::RepositoryData(), m_program / "Data");
        std::filesystem::current_path(m_program);
        SetProgramFolder(CString(Utf8ToWide(m_program.string())));
        kit = std::make_unique<qel::test::CommonStateKit>();
        InstallMapEditorTools(
            {nullptr, [this](CMapEditorToolsWindow&, CString& path) {
                 path = overlayFile;
                 return !path.IsEmpty();
             },
             nullptr, nullptr});
        MainWindow();
        OpenEditor();
    }
    void TearDown() override {
        SetMapEditorToolsMaker(nullptr);
        ScreenTest::TearDown();
        kit.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_program, ec);
    }
    void OpenEditor() {
        if (editor) {
            // Leaving: the editor goes (with its world) before a new one opens.
            m_dlg->SwitchState(new CAppState);
            Pump();
        }
        editor = new CMapEditorAppState;
        m_dlg->SwitchState(editor);
        Pump();
        tools = GetOpenMapEditorTools();
        ASSERT_NE(tools, nullptr);
        world = editor->GetEditedWorld();
    }
    CWnd* Control(int id) {
        CWnd* wnd = qel::gui::test::FindWindowById(id, tools);
        EXPECT_NE(wnd, nullptr) << id;
        return wnd;
    }
    void Press(int id) {
        CWnd* wnd = Control(id);
        if (!wnd) return;
        qel::gui::test::ClickWindow(wnd);
        Pump();
    }
    // A point of the map, in the map window's client pixels from its corner.
    CPoint MapScreenPoint(int x, int y) {
        CRect r;
        editor->GetMapWindow()->GetWindowRect(&r);
        return CPoint(r.left + x, r.top + y);
    }
    void ClickMap(int x, int y) {
        const CPoint p = MapScreenPoint(x, y);
        qel::gui::test::MouseMove(p.x, p.y);
        qel::gui::test::Click(p.x, p.y);
        Pump();
    }
    // The map redraws on its own timer: a few frames, then the picture.
    void ShotOfMap(const std::string& name) {
        qel::gui::test::AdvanceClock(200);
        Shot(name);
    }
    // The world point under a map pixel.
    CPoint WorldAt(int x, int y) { return editor->GetMapWindow()->ScreenToWorld(x, y); }

    std::filesystem::path m_program;
    std::unique_ptr<qel::test::CommonStateKit> kit;
    CMapEditorAppState* editor = nullptr;
    CMapEditorToolsWindow* tools = nullptr;
    CWorldDescServer* world = nullptr;
    CString overlayFile;
};

// A new user's first map: land, mountains, a road and two cities, saved as
// "Isles.map", loaded again in a new editor, then played.
TEST_F(MapEditorToolsWindowTest, ANewUsersFirstMapIsMadeSavedLoadedAndPlayed) {
    ScriptModal([](CWnd* dialog) { static_cast<CDialog*>(dialog)->EndDialog(IDOK); });  // "destroy the map?"
    Press(8084);  // Clear To Land
    for (int y = 0; y < world->GetCellsY(); y += 37)
        for (int x = 0; x < world->GetCellsX(); x += 37) {
            EXPECT_EQ(world->GetTerrainAtCell(x, y), 9);
            EXPECT_EQ(world->GetLandTypeMap()->GetCell(x, y), 5);
        }
    // Raise the land with the large brush, then two mountains.
    Press(8056);
    EXPECT_EQ(tools->GetToolState().m_nToolMode, kToolTerrainBrush);
    EXPECT_EQ(tools->GetToolState().m_nBrushSize, 4);
    const CPoint brushed = WorldAt(150, 150);
    const int before = world->GetTerrainAtCell(brushed.x / 4, brushed.y / 4);
    ClickMap(150, 150);
    ClickMap(150, 150);
    EXPECT_GT(world->GetTerrainAtCell(brushed.x / 4, brushed.y / 4), before);
    Press(8217);
    ClickMap(300, 120);
    ClickMap(420, 260);
    EXPECT_EQ(CountKind(*world, enumPoiMountain), 2);

    tools->ChooseToolSet(L"Map Objects");
    Pump();
    EXPECT_EQ(tools->GetToolState().m_nToolMode, kToolNone);
    Press(8201);  // Add Road
    ClickMap(100, 300);
    ClickMap(260, 300);
    EXPECT_GT(world->GetRoadChunkCount(), 1);
    Press(8071);  // New City
    ClickMap(90, 320);
    ClickMap(280, 320);
    EXPECT_EQ(CountKind(*world, enumPoiCity), 2);
    ShotOfMap("map-editor-isles-made");

    ScriptModal([](CWnd* dialog) {
        auto* files = dynamic_cast<CLoadSaveDialog2*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_TRUE(files->m_bMaps);
        files->m_editName.SetWindowText(L"Isles");
        files->OnSave();
    });
    Press(8088);
    const std::filesystem::path saved = kit->Path("MapsAndScenarios", "Isles.map");
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(Narrow(editor->GetMapName()), "Isles");

    // Leave, come back to an empty editor, load the map again.
    OpenEditor();
    EXPECT_EQ(CountKind(*world, enumPoiCity), 0);
    ScriptModal([&](CWnd* dialog) {
        auto* files = dynamic_cast<CLoadSaveDialog2*>(dialog);
        ASSERT_NE(files, nullptr);
        files->m_editName.SetWindowText(L"Isles");
        files->m_strPath = CString(qel::Utf8ToWide(saved.string()));
        files->OnLoad();
    });
    Press(8087);
    EXPECT_EQ(CountKind(*world, enumPoiCity), 2);
    EXPECT_EQ(CountKind(*world, enumPoiMountain), 2);
    EXPECT_GT(world->GetRoadChunkCount(), 1);
    EXPECT_EQ(Narrow(editor->GetMapName()), "Isles");
    ShotOfMap("map-editor-isles-loaded");

    // A new game on it: the two cities become the players' start cities.
    for (IWorldPoi* poi : world->GetAllObjects())
        if (auto* city = dynamic_cast<CCity*>(poi)) city->SetStartLocation(true);
    ASSERT_TRUE(tools->SaveMapTo(CString(qel::Utf8ToWide(saved.string()))));
    m_dlg->SwitchState(new CAppState);
    Pump();
    editor = nullptr;
    auto settings = kit->Settings({enumNoviceAI, enumNoviceAI}, 1000);
    settings->m_iMapKind = 1;
    settings->m_strMapFileName = L"Isles.map";
    ASSERT_TRUE(kit->NewGame(std::move(settings)));
    kit->state.StopAIThread();
    EXPECT_GE(CountKind(*kit->state.GetServerWorld(), enumPoiCity, 1), 1);
    EXPECT_GE(CountKind(*kit->state.GetServerWorld(), enumPoiCity, 2), 1);
}

// Land raised with the brush shows on the minimap in its terrain's colour,
// and the untouched sea in the water's, once the map's next frames ran (the
// editor's world is the authoritative one, whose known map stays empty).
TEST_F(MapEditorToolsWindowTest, TheMinimapShowsLandPaintedWithTheBrush) {
    CMaskedBitmap* picture = editor->GetMinimap()->GetPicture();
    ASSERT_NE(picture, nullptr);
    Press(8056);
    const CPoint brushed = WorldAt(150, 150);
    for (int i = 0; i < 10 && world->GetTerrainAtCell(brushed.x / 4, brushed.y / 4) <= 7; ++i) ClickMap(150, 150);
    ASSERT_GT(world->GetTerrainAtCell(brushed.x / 4, brushed.y / 4), 7);
    ShotOfMap("map-editor-minimap-painted");
    // A 1000 x 1000 world: ten units a pixel, the area one pixel in.
    const auto pixelOf = [](int x, int y) { return CPoint(x / 10 + 1, y / 10 + 1); };
    const CPoint land = pixelOf(brushed.x, brushed.y), sea = pixelOf(900, 900);
    EXPECT_EQ(picture->GetPixel(land.x, land.y), RGB(60, 200, 40)) << "plains";
    EXPECT_EQ(picture->GetPixel(sea.x, sea.y), RGB(15, 65, 155)) << "water";
    // And the window shows it.
    CRect shown;
    editor->GetMinimap()->GetWindowRect(&shown);
    EXPECT_EQ(qel::gui::test::Probe(shown.left + land.x, shown.top + land.y), RGB(60, 200, 40));
}

// A stroke of the brush raises the land along its drag, not only where the
// button went down.
TEST_F(MapEditorToolsWindowTest, TheBrushPaintsAlongItsDrag) {
    Press(8056);
    Press(8060);
    const CPoint end = WorldAt(420, 300);
    auto heightsNear = [this](CPoint at) {
        long sum = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) sum += world->GetTerrainAtCell(at.x / 4 + dx, at.y / 4 + dy);
        return sum;
    };
    const long before = heightsNear(end);
    const CPoint from = MapScreenPoint(120, 300);
    qel::gui::test::MouseMove(from.x, from.y);
    qel::gui::test::MouseDown(from.x, from.y);
    Pump();
    for (int x = 130; x <= 420; x += 10) {
        const CPoint p = MapScreenPoint(x, 300);
        qel::gui::test::MouseMove(p.x, p.y);
        Pump();
    }
    const CPoint to = MapScreenPoint(420, 300);
    qel::gui::test::MouseUp(to.x, to.y);
    Pump();
    EXPECT_GT(heightsNear(end), before);
    ShotOfMap("map-editor-brush-stroke");
}

// A saved map carries the time of its save as its version: the catalogue
// knows it by its document name, which sharing needs.
TEST_F(MapEditorToolsWindowTest, ASavedMapIsStampedWithItsSaveTime) {
    ASSERT_TRUE(tools->SaveMapTo(kit->Folder("MapsAndScenarios") + L"Stamped.map"));
    CFileCatalog catalogue;
    catalogue.m_bIncludeMaps = true;
    catalogue.Build();
    const CHeaderInformationForFile* saved = nullptr;
    for (const auto& header : catalogue.GetHeaders())
        if (header->GetTitle() == L"Stamped") saved = header.get();
    ASSERT_NE(saved, nullptr);
    const std::string version = Narrow(saved->GetVersion());
    ASSERT_EQ(version.size(), 15u) << version;
    EXPECT_EQ(version[8], '-') << version;
    EXPECT_EQ(version.find_first_not_of("0123456789-"), std::string::npos) << version;
    EXPECT_EQ(catalogue.FindByFileName(saved->MakeFileName()), saved);
}

// A damaged file says so and leaves the edited world as it was; so does a
// save the disk refuses.
TEST_F(MapEditorToolsWindowTest, ADamagedMapIsRefusedAndTheWorldKept) {
    world->GetTerrainMap()->Fill(10);
    tools->GetToolState().m_nToolMode = kToolNewCity;
    ClickMap(200, 200);
    ASSERT_EQ(CountKind(*world, enumPoiCity), 1);
    const CString good = kit->Folder("MapsAndScenarios") + L"Good.map";
    ASSERT_TRUE(tools->SaveMapTo(good));
    std::string bytes;
    {
        std::ifstream in(kit->Path("MapsAndScenarios", "Good.map"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    {
        std::ofstream out(kit->Path("MapsAndScenarios", "Cut.map"), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * 2 / 3));
    }
    world->GetTerrainMap()->SetCell(3, 4, 17);
    CString said;
    ScriptModal([&](CWnd* box) {
        box->GetWindowText(said);
        if (auto* message = dynamic_cast<qel::gui::CMessageBoxDialog*>(box)) said = message->Text();
        static_cast<CDialog*>(box)->EndDialog(IDOK);
    });
    EXPECT_FALSE(tools->LoadMapFrom(kit->Folder("MapsAndScenarios") + L"Cut.map"));
    EXPECT_NE(said.Find(L"Cut.map"), -1) << Narrow(said);
    EXPECT_EQ(CountKind(*world, enumPoiCity), 1);
    EXPECT_EQ(world->GetTerrainAtCell(3, 4), 17);
}

TEST_F(MapEditorToolsWindowTest, PanelsTakeTheirChoicesFromInput) {
    // Geography: the brightness in effect rebuilds nothing; another does.
    CMapEditorGeographyTools& geography = *tools->GetGeographyTools();
    CGLMapWindow2& map = *editor->GetMapWindow();
    map.m_bFullRedrawRequest = false;
    geography.ChooseBrightness(100);
    EXPECT_FALSE(map.m_bFullRedrawRequest);
    geography.ChooseBrightness(50);
    EXPECT_TRUE(map.m_bFullRedrawRequest);
    EXPECT_FLOAT_EQ(world->GetSettings()->m_fElevationBrightness, 0.5f);
    EXPECT_EQ(Narrow(geography.GetButton(8685)->WindowText()), "Elevation Brightness: 50%");

    // The spins stop at their ends; typed text that is no number gives 0.
    struct SpinCase {
        UINT field;
        int start, end;
        bool up;
    };
    for (const SpinCase& c : {SpinCase{CMapEditorGeographyTools::kScaleXField, 795, 800, true},
                              SpinCase{CMapEditorGeographyTools::kScaleYField, 25, 20, false},
                              SpinCase{CMapEditorGeographyTools::kOffsetXField, 2990, 3000, true},
                              SpinCase{CMapEditorGeographyTools::kOffsetYField, -2990, -3000, false}}) {
        SCOPED_TRACE(c.field);
        CSpinButtonCtrl* spin = geography.GetSpin(c.field);
        ASSERT_NE(spin, nullptr);
        spin->SetPos32(c.start);
        CRect r;
        spin->GetWindowRect(&r);
        const int y = c.up ? r.top + 3 : r.bottom - 3;
        for (int i = 0; i < 4; ++i) {
            qel::gui::test::MouseDown(r.CenterPoint().x, y);
            qel::gui::test::MouseUp(r.CenterPoint().x, y);
            Pump();
        }
        EXPECT_EQ(spin->GetPos32(), c.end);
        EXPECT_EQ(Narrow(geography.GetField(c.field)->WindowText()), std::to_string(c.end));
    }
    EXPECT_FLOAT_EQ(tools->GetToolState().m_fOverlayScaleX, 8.0f);
    EXPECT_FLOAT_EQ(tools->GetToolState().m_fOverlayOffsetY, -3000.0f);
    geography.GetField(CMapEditorGeographyTools::kOffsetXField)->SetWindowText(L"x");
    Pump();
    EXPECT_FLOAT_EQ(tools->GetToolState().m_fOverlayOffsetX, 0.0f);

    // An overlay file that is no picture is refused.
    const std::filesystem::path notPicture = kit->Path("MapsAndScenarios", "notes.png");
    std::ofstream(notPicture) << "not a picture";
    overlayFile = CString(qel::Utf8ToWide(notPicture.string()));
    CString refusal;
    ScriptModal([&](CWnd* box) {
        if (auto* message = dynamic_cast<qel::gui::CMessageBoxDialog*>(box)) refusal = message->Text();
        static_cast<CDialog*>(box)->EndDialog(IDOK);
    });
    Press(8676);
    EXPECT_TRUE(tools->GetToolState().m_strOverlayImagePath.IsEmpty());
    EXPECT_FALSE(tools->GetToolState().m_bShowOverlay);
    EXPECT_NE(refusal.Find(L"Error Loading File"), -1) << Narrow(refusal);
    ShotOfMap("map-editor-geography");

    // Labels: a new label is edited at once; opacity steps stop at 0.2 and 1.
    tools->ChooseToolSet(L"Labels");
    Pump();
    Press(8803);
    ClickMap(300, 300);
    CMapEditorLabelTools& labels = *tools->GetLabelTools();
    ASSERT_NE(labels.GetEditedLabel(), nullptr);
    EXPECT_EQ(Narrow(labels.GetTextField()->WindowText()), "ABC");
    labels.GetEditedLabel()->m_fAlpha = 0.25f;
    Press(8809);
    EXPECT_FLOAT_EQ(labels.GetEditedLabel()->m_fAlpha, 0.2f);
    EXPECT_EQ(Narrow(labels.GetOpacityCaption()->WindowText()), "Opacity: 20%");
    labels.GetEditedLabel()->m_fAlpha = 0.95f;
    Press(8810);
    EXPECT_FLOAT_EQ(labels.GetEditedLabel()->m_fAlpha, 1.0f);
    Press(8808);
    EXPECT_EQ(Narrow(labels.GetSizeCaption()->WindowText()), "Size: 2");
    ShotOfMap("map-editor-labels");

    // Map objects: one selected object shows Properties, two hide it.
    tools->ChooseToolSet(L"Map Objects");
    Pump();
    Press(8071);
    world->GetTerrainMap()->Fill(10);
    ClickMap(200, 200);
    ClickMap(320, 200);
    ASSERT_EQ(CountKind(*world, enumPoiCity), 2);
    Press(8070);  // Select
    ClickMap(200, 200);
    CMapEditorMapObjectTools& objects = *tools->GetMapObjectTools();
    EXPECT_TRUE(objects.GetButton(8097)->IsWindowVisible());
    EXPECT_TRUE(objects.GetButton(8096)->IsWindowVisible()) << "a map's city may be a start location";
    // With Control held a click adds to the selection.
    qel::gui::test::KeyDown(SDLK_LCTRL);
    ClickMap(320, 200);
    qel::gui::test::KeyUp(SDLK_LCTRL);
    int selected = 0;
    for (IWorldPoi* poi : world->GetAllObjects()) selected += poi->IsSelected();
    EXPECT_EQ(selected, 2);
    EXPECT_FALSE(objects.GetButton(8097)->IsWindowVisible());
    EXPECT_TRUE(objects.GetButton(8085)->IsWindowVisible());
    Press(8096);
    EXPECT_EQ(Narrow(objects.GetStartLocationCaption()->WindowText()), "Start Locations: 2");
    ShotOfMap("map-editor-map-objects");

    // In a scenario, "Unowned" while the unit tool is current chooses New City.
    auto nation = std::make_unique<CPlayer>();
    nation->m_iNumber = 1;
    const_cast<CWorldBuildDesc*>(world->GetSettings())->AddPlayer(std::move(nation));
    editor->SetScenarioMode(true);
    tools->RelayoutMapObjectTools();
    Pump();
    objects.ChooseNation(1);
    Press(8078);
    EXPECT_EQ(tools->GetToolState().m_nToolMode, kToolNewUnit);
    objects.ChooseNation(0);
    EXPECT_EQ(tools->GetToolState().m_nToolMode, kToolNewCity);
    EXPECT_FALSE(objects.GetButton(8078)->IsWindowVisible());
    ShotOfMap("map-editor-scenario-objects");

    tools->ChooseToolSet(L"Analysis");
    Pump();
    EXPECT_TRUE(tools->GetAnalysisPanel()->IsWindowVisible());
    EXPECT_EQ(tools->GetToolState().m_nToolMode, kToolNone) << "every switch ends the tool";
    EXPECT_EQ(editor->GetToolMode(), kToolNone);
    ShotOfMap("map-editor-analysis");
}

// Held still inside the map, the colouring brush steps ten times a second.
// The Map/Scenario set is a panel of the tools window: chosen from the
// tool-set popup, its Scenario radio reaches the object panel, its "+" is a
// map tool that marks the viewed player's area (and the shroud with it), and
// leaving the set returns the map to the omniscient view.
TEST_F(MapEditorToolsWindowTest, TheMapScenarioPanelIsOneOfTheToolSets) {
    using qel::editor::test::ClickShown;
    using qel::gui::test::ClickWindow;
    CMapEditorPlayerTools& panel = *tools->GetPlayerTools();
    EXPECT_FALSE(panel.IsWindowVisible());
    Press(8270);
    ClickShown(GetLanguageText(909, L"Tools: Map/Scenario"));
    EXPECT_TRUE(panel.IsWindowVisible());
    EXPECT_FALSE(tools->GetGeographyTools()->IsWindowVisible());
    EXPECT_EQ(tools->GetToolSetButton()->WindowText(), GetLanguageText(909, L"Tools: Map/Scenario"));

    CWorldBuildDesc& settings = *const_cast<CWorldBuildDesc*>(world->GetSettings());
    for (int p = 1; p <= 2; ++p) {
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = p;
        player->m_iKind = p == 1 ? enumLocalPlayer : enumNoviceAI;
        player->m_strName = FormatString(L"Name %d", p);
        player->m_strFlagFile = p == 1 ? L"Canada.bmp" : L"Brazil.bmp";
        settings.AddPlayer(std::move(player));
    }
    settings.m_iPlayerCount = 2;
    ClickWindow(&panel.Button(CMapEditorPlayerTools::kScenarioRadio));
    Pump();
    EXPECT_TRUE(editor->IsScenarioMode());
    EXPECT_TRUE(tools->GetToolState().m_bScenario) << "the object panel offers units";
    world->SetDiscoveredMapCount(2);

    ClickWindow(&panel.Button(CMapEditorPlayerTools::kViewAs));
    Pump();
    ClickShown(GetLanguageText(871, L"View As:") + L" " + settings.FindPlayer(2)->GetFlagDisplayName());
    ASSERT_EQ(world->GetViewPlayer(), 2);
    ClickWindow(&panel.Button(CMapEditorPlayerTools::kMarkDiscovered));
    Pump();
    EXPECT_EQ(tools->GetToolState().m_nToolMode, kToolMarkDiscovered);
    EXPECT_EQ(editor->GetToolMode(), kToolMarkDiscovered);
    const CPoint marked = WorldAt(400, 300);
    const int farX = (marked.x + world->GetVisibleAreaMap().GetWidth() / 2) % world->GetVisibleAreaMap().GetWidth();
    ClickMap(400, 300);
    EXPECT_TRUE(world->GetPlayerDiscoveredMap(2)->m_Map.IsSet(marked.x, marked.y));
    EXPECT_FALSE(world->GetPlayerDiscoveredMap(1)->m_Map.IsSet(marked.x, marked.y));
    EXPECT_TRUE(world->GetVisibleAreaMap().IsSet(marked.x, marked.y)) << "the shroud follows the marked area";
    EXPECT_FALSE(world->GetVisibleAreaMap().IsSet(farX, marked.y));
    ShotOfMap("map-editor-map-scenario");

    // A scenario with a team, saved and loaded again: the panel counts it.
    CIntList both;
    both.AddTail(1);
    both.AddTail(2);
    CPlayerTeam* team = world->GetRelations().AddTeam(L"T1", L"Allies", both);
    const CString teamed = kit->Folder("MapsAndScenarios") + L"Teamed.scen";
    ASSERT_TRUE(tools->SaveMapTo(teamed));
    team->m_Accepted.RemoveAll();  // no longer formed
    panel.Refresh();
    EXPECT_EQ(panel.Button(CMapEditorPlayerTools::kTeams).WindowText(), CString(L"Teams: 0"));
    ASSERT_TRUE(tools->LoadMapFrom(teamed));
    world = editor->GetEditedWorld();
    EXPECT_EQ(panel.Button(CMapEditorPlayerTools::kTeams).WindowText(), CString(L"Teams: 1"));

    Press(8270);
    ClickShown(GetLanguageText(910, L"Tools: Map Objects"));
    EXPECT_FALSE(panel.IsWindowVisible());
    EXPECT_EQ(world->GetViewPlayer(), 0) << "leaving the panel shows the map omniscient";
    EXPECT_TRUE(world->GetVisibleAreaMap().IsSet(farX, marked.y));
    // The unit button shows the current unit type's picture.
    tools->GetMapObjectTools()->ChooseNation(1);
    Pump();
    EXPECT_TRUE(tools->GetMapObjectTools()->GetButton(8078)->IsWindowVisible());
    ShotOfMap("map-editor-unit-button");
    // "Reinforcements" opens the scenario's list of reinforcements.
    bool listed = false;
    ScriptModal([&listed](CWnd* opened) {
        auto* list = dynamic_cast<CReinforcementsDialog*>(opened);
        listed = list != nullptr;
        ASSERT_NE(list, nullptr);
        ClickWindow(&list->m_btnOK);
    });
    ASSERT_TRUE(tools->GetMapObjectTools()->GetButton(8906)->IsWindowVisible());
    ClickWindow(tools->GetMapObjectTools()->GetButton(8906));
    Pump();
    EXPECT_TRUE(listed);
}

TEST_F(MapEditorToolsWindowTest, ColouringTicksWhileTheButtonIsHeld) {
    tools->ChooseToolSet(L"Labels");
    Pump();
    Press(8898);  // colour 2
    EXPECT_EQ(tools->GetToolState().m_nToolMode, kToolColouring);
    const CPoint p = MapScreenPoint(200, 200);
    qel::gui::test::MouseMove(p.x, p.y);
    Pump();
    const CPoint w = WorldAt(200, 200);
    qel::gui::test::MouseDown(p.x, p.y);
    Pump();
    EXPECT_EQ(world->GetMapColoringMap()->GetCell(w.x / 4, w.y / 4), 21);
    qel::gui::test::AdvanceClock(500);
    EXPECT_EQ(world->GetMapColoringMap()->GetCell(w.x / 4, w.y / 4), 26);
    qel::gui::test::MouseUp(p.x, p.y);
    qel::gui::test::AdvanceClock(500);
    EXPECT_EQ(world->GetMapColoringMap()->GetCell(w.x / 4, w.y / 4), 26);
    ShotOfMap("map-editor-colouring");
}

TEST_F(MapEditorToolsWindowTest, TheRandomMapDialogKeepsItsParametersForTheRun) {
    GetRandomMapParameters() = SRandomMapParameters{};  // a fresh program
    std::vector<std::string> seen;
    ScriptModal([](CWnd* dialog) { static_cast<CDialog*>(dialog)->EndDialog(IDOK); });  // the warning
    ScriptModal([&](CWnd* dialog) {
        auto* d = dynamic_cast<CMapEditorRandomMapDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        qel::gui::test::Screenshot("map-editor-random-map");
        seen.push_back(Narrow(d->GetLayoutButton()->WindowText()));
        for (UINT row : {CMapEditorRandomMapDialog::kLandSlider, CMapEditorRandomMapDialog::kRainSlider,
                         CMapEditorRandomMapDialog::kMountainSlider, CMapEditorRandomMapDialog::kGoldSlider})
            seen.push_back(Narrow(d->GetRowLabel(row)->WindowText()));
        seen.push_back(Narrow(d->GetIslandsButton()->WindowText()));
        struct Case {
            UINT row;
            int position;
            const char* text;
        };
        for (const Case& c : {Case{CMapEditorRandomMapDialog::kRainSlider, 29, "Rainfall: 29 - Dry"},
                              Case{CMapEditorRandomMapDialog::kRainSlider, 30, "Rainfall: 30 - Normal"},
                              Case{CMapEditorRandomMapDialog::kOilSlider, 0, "Oil: -50% - Rare"},
                              Case{CMapEditorRandomMapDialog::kOilSlider, 99, "Oil: +49% - Abundant"},
                              Case{CMapEditorRandomMapDialog::kLandSlider, 0, "Land Density: 20%"},
                              Case{CMapEditorRandomMapDialog::kLandSlider, 99, "Land Density: 80%"}}) {
            d->OnSlider(c.row, c.position);
            EXPECT_EQ(Narrow(d->GetRowLabel(c.row)->WindowText()), c.text);
        }
        d->ChooseStartingIslands(3);
        d->EndDialog(IDCANCEL);
    });
    world->GetTerrainMap()->SetCell(5, 5, 14);
    Press(8083);
    EXPECT_EQ(seen, (std::vector<std::string>{"Small Islands", "Land Density: 50%", "Rainfall: 50 - Normal",
                                              "Mountains: 70 - Common", "Gold: +0% - Common",
                                              "Starting Player Islands: 0"}));
    EXPECT_EQ(world->GetTerrainAtCell(5, 5), 14) << "cancelled: nothing generated";

    ScriptModal([](CWnd* dialog) { static_cast<CDialog*>(dialog)->EndDialog(IDOK); });
    ScriptModal([&](CWnd* dialog) {
        auto* d = dynamic_cast<CMapEditorRandomMapDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Narrow(d->GetIslandsButton()->WindowText()), "Starting Player Islands: 3");
        d->EndDialog(IDCANCEL);
    });
    Press(8083);
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
}

}  // namespace
}  // namespace qel::states::test
