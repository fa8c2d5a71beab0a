// The editors tried as a designer would, in the real program: from the main
// menu's Editors the map editor opens, a brush stroke dragged over the map
// raises land, the map is saved as "Isles", cleared to water, and loaded
// again with the same terrain; the editors are left for the menu, and an
// image set is added and saved. Driven by xdotool, PNGs in QEL_SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <thread>

#include "programs/Qel/QelDriver.h"

namespace {

using namespace qel_desktop;
using namespace std::chrono_literals;

// The editor's own report line: the sum of the terrain heights, the objects
// in play and the map's name; terrain -1 while the editor is not shown.
struct EditorFacts {
    long long terrain = -1;
    int objects = -1;
    std::string name;
};

EditorFacts ReadEditor(const ProgramReport& r) {
    EditorFacts facts;
    std::istringstream in(r.raw);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#editor ", 0) != 0) continue;
        std::istringstream words(line.substr(8));
        std::string word;
        words >> word >> facts.terrain >> word >> facts.objects >> word;
        std::getline(words, facts.name);
        if (!facts.name.empty() && facts.name[0] == ' ') facts.name.erase(0, 1);
    }
    return facts;
}

class MapEditorTrialTest : public TrialFixture {
protected:
    // The file dialog's top window, by its title.
    static const ShownWindow* FileDialog(const ProgramReport& r, const std::string& title) {
        for (const ShownWindow& w : r.windows)
            if (w.depth == 0 && w.text == title) return &w;
        return nullptr;
    }
    static fs::path FindSaved(const fs::path& folder, const std::string& name) {
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().filename() == name) return entry.path();
        return {};
    }
};

TEST_F(MapEditorTrialTest, ABrushStrokeIsSavedAndLoadedAgain) {
    auto qel = Launch("map_editor", 29);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Editors", "Map/Scenario Editor"));
    ProgramReport r = qel->WaitFor(
        [](const ProgramReport& now) {
            return now.screen == "editor" && now.mapRight > now.mapLeft && ReadEditor(now).terrain >= 0;
        },
        120s);
    ASSERT_EQ(r.screen, "editor") << r.raw;
    const long long blank = ReadEditor(r).terrain;
    qel->Shot("map_editor_trial_opened");

    // The very large brush raising grass land, dragged across the map's middle.
    for (int id : {8055, 8060, 8066}) {
        r = qel->WaitFor([id](const ProgramReport& now) { return now.FindId(id) != nullptr; }, 30s);
        const ShownWindow* button = r.FindId(id);
        ASSERT_NE(button, nullptr) << "no brush button " << id << ": " << r.raw;
        qel->Click(*button);
    }
    const int cx = (r.mapLeft + r.mapRight) / 2, cy = (r.mapTop + r.mapBottom) / 2;
    qel->MoveTo(cx - 80, cy);
    std::this_thread::sleep_for(100ms);
    qel->Xdo("mousedown 1");
    for (int step = 0; step <= 16; ++step) {
        qel->MoveTo(cx - 80 + step * 10, cy + (step % 4) * 5);
        std::this_thread::sleep_for(60ms);
    }
    qel->Xdo("mouseup 1");
    r = qel->WaitFor([blank](const ProgramReport& now) { return ReadEditor(now).terrain > blank; }, 30s);
    const long long painted = ReadEditor(r).terrain;
    ASSERT_GT(painted, blank) << "the stroke raised nothing: " << r.raw;
    std::this_thread::sleep_for(2s);  // the map redraws the stroke's rectangle
    qel->Shot("map_editor_trial_painted");

    // Save Map as "Isles".
    const ShownWindow* save = r.FindId(8088);
    ASSERT_NE(save, nullptr) << r.raw;
    qel->Click(*save);
    r = qel->WaitFor([](const ProgramReport& now) { return FileDialog(now, "Save Map") != nullptr; }, 60s);
    const ShownWindow* dialog = FileDialog(r, "Save Map");
    ASSERT_NE(dialog, nullptr) << r.raw;
    const ShownWindow* name = EditInside(r, *dialog);
    ASSERT_NE(name, nullptr) << r.raw;
    qel->Click(*name);
    qel->Key("ctrl+a BackSpace");
    qel->Type("Isles");
    r = qel->WaitFor([](const ProgramReport& now) {
        const ShownWindow* d = FileDialog(now, "Save Map");
        const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
        return e && e->text == "Isles";
    }, 30s);
    dialog = FileDialog(r, "Save Map");
    ASSERT_NE(dialog, nullptr) << r.raw;
    qel->Shot("map_editor_trial_save_dialog");
    const ShownWindow* saveButton = Inside(r, *dialog, "Save");
    ASSERT_NE(saveButton, nullptr) << r.raw;
    qel->Click(*saveButton);
    r = qel->WaitFor([](const ProgramReport& now) { return ReadEditor(now).name == "Isles"; }, 60s);
    ASSERT_EQ(FileDialog(r, "Save Map"), nullptr) << r.raw;
    EXPECT_EQ(ReadEditor(r).name, "Isles") << r.raw;
    const fs::path saved = FindSaved(qel->UserFolder(), "Isles.map");
    ASSERT_FALSE(saved.empty()) << "no Isles.map under the user's folder";
    EXPECT_GT(fs::file_size(saved), 100u);

    // Clear To Water, so the load has something to bring back.
    const ShownWindow* clear = r.FindId(8082);
    ASSERT_NE(clear, nullptr) << r.raw;
    qel->Click(*clear);
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "destroy the existing map") != nullptr; }, 30s);
    ASSERT_NO_FATAL_FAILURE(CloseDialog(*qel, "destroy the existing map", "OK"));
    r = qel->WaitFor([painted](const ProgramReport& now) {
        const long long t = ReadEditor(now).terrain;
        return t >= 0 && t != painted;
    }, 60s);
    ASSERT_NE(ReadEditor(r).terrain, painted) << r.raw;
    qel->Shot("map_editor_trial_cleared");

    // Load Map lists "Isles" first (the most recent); loaded, the stroke is back.
    const ShownWindow* load = r.FindId(8087);
    ASSERT_NE(load, nullptr) << r.raw;
    qel->Click(*load);
    r = qel->WaitFor([](const ProgramReport& now) { return FileDialog(now, "Load Map") && now.FindId(10000); }, 60s);
    // The rows draw their names themselves: each is picked until the name
    // field reads "Isles".
    auto picked = [](const ProgramReport& now) {
        const ShownWindow* d = FileDialog(now, "Load Map");
        const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
        return e && e->text == "Isles";
    };
    for (int row = 10000; row < 10010 && !picked(r); ++row) {
        const ShownWindow* entry = r.FindId(row);
        if (!entry) break;
        qel->Click(*entry);
        r = qel->WaitFor(picked, 5s);
    }
    ASSERT_TRUE(picked(r)) << "no row of Isles: " << r.raw;
    dialog = FileDialog(r, "Load Map");
    ASSERT_NE(dialog, nullptr) << r.raw;
    qel->Shot("map_editor_trial_load_dialog");
    const ShownWindow* loadButton = Inside(r, *dialog, "Load");
    ASSERT_NE(loadButton, nullptr) << r.raw;
    qel->Click(*loadButton);
    r = qel->WaitFor([](const ProgramReport& now) { return FileDialog(now, "Load Map") == nullptr; }, 60s);
    r = qel->WaitFor([painted](const ProgramReport& now) { return ReadEditor(now).terrain == painted; }, 60s);
    EXPECT_EQ(ReadEditor(r).terrain, painted) << r.raw;
    EXPECT_EQ(ReadEditor(r).name, "Isles") << r.raw;
    qel->Shot("map_editor_trial_loaded");
    CloseWithAltF4(*qel);
}

// Both editors as a new user meets them: the map editor opened and left for
// the menu through its close button, then the unit-image editor with one
// image set added by name and saved. The saved set goes to the user's own
// unit images; the program runs on a read-only copy of its data folder.
// A tooltip comes up beside the control the pointer rests on: after one has
// shown, resting on another control shows that one's text at its place.
TEST_F(MapEditorTrialTest, TooltipsComeUpBesideEachControlRestedOn) {
    auto qel = Launch("tooltips", 33);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Editors", "Map/Scenario Editor"));
    constexpr int kSave = 8088, kSettings = 8081;
    ProgramReport r = qel->WaitFor(
        [](const ProgramReport& now) { return now.screen == "editor" && now.FindId(kSave) && now.FindId(kSettings); },
        120s);
    ASSERT_EQ(r.screen, "editor") << r.raw;
    auto tip = [](const ProgramReport& now, const std::string& text) -> const ShownWindow* {
        for (const ShownWindow& w : now.windows)
            if (w.depth == 0 && w.kind == "QelTooltip" && now.Find(text)) return &w;
        return nullptr;
    };
    const struct {
        int id;
        const char* text;
        bool maximise;  // the window maximised first, so every control moves
    } controls[] = {{kSave, "Save Map", false},          {kSettings, "Map Settings", false},
                    {8055, "Very Large Brush", false}, {8056, "Large Brush", false},
                    {8055, "Very Large Brush", true},  {kSave, "Save Map", false}};
    for (const auto& c : controls) {
        if (c.maximise) {
            const int width = MainWindow(r) ? MainWindow(r)->right - MainWindow(r)->left : 0;
            const ShownWindow* maximise = r.FindId(992);
            ASSERT_NE(maximise, nullptr) << r.raw;
            qel->Click(*maximise);
            r = qel->WaitFor([width](const ProgramReport& now) {
                return MainWindow(now) && MainWindow(now)->right - MainWindow(now)->left > width;
            }, 60s);
        }
        const ShownWindow* control = r.FindId(c.id);
        ASSERT_NE(control, nullptr) << r.raw;
        const int x = control->CentreX(), y = control->CentreY();
        qel->MoveTo(x, y);
        r = qel->WaitFor([&](const ProgramReport& now) { return tip(now, c.text) != nullptr; }, 20s);
        const ShownWindow* shown = tip(r, c.text);
        ASSERT_NE(shown, nullptr) << c.text << ": " << r.raw;
        qel->Shot(std::string("tooltips_trial_") + std::to_string(&c - controls));
        // Just below the pointer (20 pixels down, as the tooltip places itself).
        EXPECT_NEAR(shown->left, x, 6) << c.text << ": " << r.raw;
        EXPECT_NEAR(shown->top, y + 20, 6) << c.text << ": " << r.raw;
    }
    CloseWithAltF4(*qel);
}

// Clip Map asked for a map that keeps nothing of the old one says so in its
// own words, and the clip dialog stays for another try.
TEST_F(MapEditorTrialTest, ClipMapRefusesAClipThatKeepsNothing) {
    auto qel = Launch("clip", 35);
    ASSERT_TRUE(qel) << "the main menu never showed";
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Editors", "Map/Scenario Editor"));
    ProgramReport r =
        qel->WaitFor([](const ProgramReport& now) { return now.screen == "editor" && now.FindId(8270); }, 120s);
    const ShownWindow* sets = r.FindId(8270);
    ASSERT_NE(sets, nullptr) << r.raw;
    qel->Click(*sets);
    ASSERT_NO_FATAL_FAILURE(ChooseInPopup(*qel, "-", "Tools: Map/Scenario"));
    r = qel->WaitFor([](const ProgramReport& now) { return now.FindId(8904) != nullptr; }, 30s);
    const ShownWindow* clip = r.FindId(8904);
    ASSERT_NE(clip, nullptr) << r.raw;
    qel->Click(*clip);
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Clip Map") != nullptr; }, 30s);
    const ShownWindow* dialog = Dialog(r, "Clip Map");
    ASSERT_NE(dialog, nullptr) << r.raw;
    // The fields from the top: New X first.
    auto newXField = [](const ProgramReport& now, const ShownWindow& d) {
        const ShownWindow* top = nullptr;
        for (const ShownWindow* w : now.Inside(d))
            if ((w->kind == "EDIT" || w->kind.find("Edit") != std::string::npos) && (!top || w->top < top->top)) top = w;
        return top;
    };
    const ShownWindow* newX = newXField(r, *dialog);
    ASSERT_NE(newX, nullptr) << r.raw;
    qel->Click(*newX);
    qel->Key("ctrl+a BackSpace");
    qel->Type("1000");
    r = qel->WaitFor([&](const ProgramReport& now) {
        const ShownWindow* d = Dialog(now, "Clip Map");
        const ShownWindow* e = d ? newXField(now, *d) : nullptr;
        return e && e->text == "1000";
    }, 30s);
    qel->Shot("clip_trial_typed");
    dialog = Dialog(r, "Clip Map");
    ASSERT_NE(dialog, nullptr) << r.raw;
    ASSERT_EQ(newXField(r, *dialog)->text, "1000") << r.raw;
    const ShownWindow* ok = Inside(r, *dialog, "OK");
    ASSERT_NE(ok, nullptr) << r.raw;
    qel->Click(*ok);
    const std::string refusal = "The new map would keep nothing of the old one.";
    auto refused = [&](const ProgramReport& now) {
        for (const ShownWindow& w : now.windows)
            if (w.text == refusal || w.saying == refusal) return true;
        return false;
    };
    r = qel->WaitFor(refused, 30s);
    ASSERT_TRUE(refused(r)) << r.raw;
    qel->Shot("clip_trial_refused");
    CloseWithAltF4(*qel);
}

TEST_F(MapEditorTrialTest, TheEditorsOpenAndLeaveAndAnImageSetIsSaved) {
    const fs::path data = s_folder / "editors_data";
    std::error_code ec;
    fs::permissions(data / "Images" / "Units", fs::perms::owner_all, fs::perm_options::add, ec);  // an earlier run's
    fs::remove_all(data);
    fs::copy(fs::path(QEL_PROGRAM).parent_path() / "Data", data, fs::copy_options::recursive);
    const fs::path shipped = data / "Images" / "Units";
    fs::permissions(shipped, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto qel = Launch("editors", 31, {"QEL_DATA_DIR=" + data.string()});
    ASSERT_TRUE(qel) << "the main menu never showed";
    qel->Shot("editors_trial_menu");  // the quote box beside the menu
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Editors", "Map/Scenario Editor"));
    ProgramReport r = qel->WaitFor(
        [](const ProgramReport& now) { return now.screen == "editor" && ReadEditor(now).terrain >= 0; }, 120s);
    ASSERT_EQ(r.screen, "editor") << r.raw;
    qel->Shot("editors_trial_map_editor");
    ASSERT_NO_FATAL_FAILURE(LeaveToMenu(*qel, "editors_trial_map_editor"));
    qel->Shot("editors_trial_back_at_menu");
    r = qel->Read();
    ASSERT_NE(MainWindow(r), nullptr) << r.raw;
    EXPECT_EQ(MainWindow(r)->text.find(" - "), std::string::npos) << "the editor's title stayed: " << r.raw;

    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu(*qel, "Editors", "Image Editor"));
    constexpr int kAdd = 8298, kSaveImage = 8088;
    r = qel->WaitFor([](const ProgramReport& now) { return now.FindId(kAdd) && now.FindId(kSaveImage); }, 120s);
    const ShownWindow* add = r.FindId(kAdd);
    ASSERT_NE(add, nullptr) << r.raw;
    qel->Shot("editors_trial_image_editor");
    qel->Click(*add);
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "New Unit Image") != nullptr; }, 60s);
    const ShownWindow* dialog = Dialog(r, "New Unit Image");
    ASSERT_NE(dialog, nullptr) << r.raw;
    const ShownWindow* name = EditInside(r, *dialog);
    ASSERT_NE(name, nullptr) << r.raw;
    qel->Click(*name);
    qel->Type("Scout Car");
    r = qel->WaitFor([](const ProgramReport& now) {
        const ShownWindow* d = Dialog(now, "New Unit Image");
        const ShownWindow* e = d ? EditInside(now, *d) : nullptr;
        return e && e->text == "Scout Car";
    }, 30s);
    qel->Shot("editors_trial_image_name");
    ASSERT_NO_FATAL_FAILURE(CloseDialog(*qel, "New Unit Image", "OK"));
    r = qel->WaitFor([](const ProgramReport& now) { return now.Find("Scout Car") != nullptr; }, 60s);
    ASSERT_NE(r.Find("Scout Car"), nullptr) << "the new set is not listed: " << r.raw;
    qel->Shot("editors_trial_image_added");

    const ShownWindow* save = r.FindId(kSaveImage);
    ASSERT_NE(save, nullptr) << r.raw;
    qel->Click(*save);
    r = qel->WaitFor([](const ProgramReport& now) { return Dialog(now, "Saved Unit Image") != nullptr; }, 60s);
    ASSERT_NE(Dialog(r, "Saved Unit Image"), nullptr) << r.raw;
    qel->Shot("editors_trial_image_saved");
    ASSERT_NO_FATAL_FAILURE(CloseDialog(*qel, "Saved Unit Image"));
    // Only the name's letters and digits make the file's name.
    const fs::path units = qel->UserFolder() / "Qel" / "Images" / "Units";
    std::vector<fs::path> saved;
    if (fs::is_directory(units))
        for (const auto& entry : fs::directory_iterator(units)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("ScoutCar-", 0) == 0 && entry.path().extension() == ".unit2") saved.push_back(entry.path());
        }
    ASSERT_EQ(saved.size(), 1u) << "no ScoutCar-*.unit2 in " << units;
    EXPECT_GT(fs::file_size(saved.front()), 0u);
    CloseWithAltF4(*qel);
    fs::permissions(shipped, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
