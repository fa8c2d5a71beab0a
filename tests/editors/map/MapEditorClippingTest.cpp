// Clip Map on the edited world through its dialog, typed into and clicked:
// the start values change nothing; a shift moves terrain and objects by the
// same whole cells, also one that is not a multiple of a cell; a negative one
// moves the map right; text reads 0; a rectangle off the map is refused; the
// size arrows step within their ranges.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/LanguageTable.h"
#include "editors/map/MapEditorClippingDialog.h"
#include "editors/map/MapEditorSettingsSupport.h"
#include "objects/City.h"
#include "platform/TextCodec.h"
#include "platform/gui/SpinButton.h"
#include "tests/editors/map/ScenarioEditorTestKit.h"
#include "toolkit/MessageDialogs.h"

namespace qel::editor::test {
namespace {

class ClipMapTest : public ScenarioEditorTest {
protected:
    void SetUp() override {
        ScenarioEditorTest::SetUp();
        // A marked cell with a city on it: they must stay together.
        world->GetTerrainMap()->SetCell(30, 40, 77);
        auto city = std::make_unique<CCity>();
        city->SetPosition(122.0f, 162.0f);
        cityId = world->AttachObject(std::move(city), 0);
    }
    // Types the values into the open dialog and presses OK.
    void Clip(const std::string& x, const std::string& y, std::function<void(CWnd*)> box = nullptr) {
        ScriptModal([this, x, y, box](CWnd* dialog) {
            auto* clip = static_cast<CMapEditorMapClippingDialog*>(dialog);
            TypeInto(clip->GetEdit(CMapEditorMapClippingDialog::kNewX), x);
            TypeInto(clip->GetEdit(CMapEditorMapClippingDialog::kNewY), y);
            ClickOk(dialog);
            shownX = clip->GetEdit(CMapEditorMapClippingDialog::kNewX)->WindowText();
            // A refused rectangle leaves the dialog open.
            if (box && clip->IsWindowVisible()) {
                refusedOpen = true;
                ClickWindow(&clip->m_btnCancel);
                Pump();
            }
        });
        if (box) ScriptModal(box);
        ClickPanel(CMapEditorPlayerTools::kClipMap);
        EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
    }
    // The terrain under the city.
    int TerrainUnderCity() {
        IWorldPoi* city = world->GetPoi(cityId);
        if (!city) return -1;
        float x = 0, y = 0;
        city->GetPosition(x, y);
        return world->GetTerrainAtCell(static_cast<int>(x) / 4, static_cast<int>(y) / 4);
    }

    int cityId = 0;
    CString shownX;
    bool refusedOpen = false;
};

TEST_F(ClipMapTest, TerrainAndObjectsMoveByTheSameWholeCells) {
    struct Case {
        const char* x;
        const char* y;
        const wchar_t* shown;  // the X field after OK
        float cityX, cityY;    // where the city is then
    };
    for (const Case& c : {Case{"0", "0", L"0", 122, 162}, Case{"50", "0", L"48", 74, 162},
                          Case{"-100", "-6", L"-100", 222, 166}, Case{"x", "0", L"0", 122, 162}}) {
        SCOPED_TRACE(c.x);
        TearDown();
        SetUp();
        Clip(c.x, c.y);
        EXPECT_EQ(shownX, CString(c.shown));
        IWorldPoi* city = world->GetPoi(cityId);
        ASSERT_NE(city, nullptr);
        float x = 0, y = 0;
        city->GetPosition(x, y);
        EXPECT_EQ(x, c.cityX);
        EXPECT_EQ(y, c.cityY);
        EXPECT_EQ(TerrainUnderCity(), 77);
        EXPECT_EQ(Settings().m_iWorldWidth, 1000);
        EXPECT_EQ(world->GetCellsX(), 250);
    }
}

TEST_F(ClipMapTest, ARectangleThatKeepsNothingIsRefusedAndTheWorldKept) {
    CString warned;
    // The box comes up inside the dialog's loop.
    Clip("5000", "0", [&](CWnd* box) {
        if (auto* warning = dynamic_cast<CWarningDialog*>(box)) warned = warning->m_strMessage;
        static_cast<CDialog*>(box)->EndDialog(IDOK);
    });
    EXPECT_TRUE(refusedOpen);
    EXPECT_EQ(warned, CString(L"The new map would keep nothing of the old one."));
    // Translated, the refusal keeps its own text, not "Add Reinforcement Point"'s.
    {
        const std::filesystem::path texts = std::filesystem::temp_directory_path() /
                                            ("qel_clip_texts_" + std::to_string(::getpid()) + ".txt");
        const std::u16string lines = u"\uFEFF" u"2250=Punkt\r\n2952=Nichts bleibt\r\n";
        std::ofstream(texts, std::ios::binary)
            .write(reinterpret_cast<const char*>(lines.data()), static_cast<std::streamsize>(lines.size() * 2));
        CLanguageTable german;
        german.SetLanguage(7);
        german.LoadText(CString(qel::Utf8ToWide(texts.string()).c_str()));
        std::filesystem::remove(texts);
        warned.Empty();
        Clip("5000", "0", [&](CWnd* box) {
            if (auto* warning = dynamic_cast<CWarningDialog*>(box)) warned = warning->m_strMessage;
            static_cast<CDialog*>(box)->EndDialog(IDOK);
        });
        EXPECT_EQ(warned, CString(L"Nichts bleibt"));
    }
    EXPECT_EQ(TerrainUnderCity(), 77);
    IWorldPoi* city = world->GetPoi(cityId);
    ASSERT_NE(city, nullptr);
    float x = 0, y = 0;
    city->GetPosition(x, y);
    EXPECT_EQ(x, 122.0f);
    EXPECT_EQ(world->GetCellsX(), 250);
}

TEST_F(ClipMapTest, SizeArrowsStepWithinTheirRange) {
    int afterUp = 0, atTop = 0, atBottom = 0;
    ScriptModal([&](CWnd* dialog) {
        auto* clip = static_cast<CMapEditorMapClippingDialog*>(dialog);
        CSpinButtonCtrl* spin = clip->GetSpin(CMapEditorMapClippingDialog::kNewWidth);
        CEdit* edit = clip->GetEdit(CMapEditorMapClippingDialog::kNewWidth);
        CRect r;
        spin->GetWindowRect(&r);
        auto click = [&](bool up) {
            qel::gui::test::Click(r.CenterPoint().x, up ? r.top + 3 : r.bottom - 3);
            Pump();
        };
        click(true);
        afterUp = ReadLeadingInt(edit->WindowText());
        for (int i = 0; i < 20; ++i) click(true);
        atTop = ReadLeadingInt(edit->WindowText());
        for (int i = 0; i < 20; ++i) click(false);
        atBottom = ReadLeadingInt(edit->WindowText());
        qel::gui::test::Screenshot("editor-clip-map");
        ClickWindow(&clip->m_btnCancel);
        Pump();
    });
    ClickPanel(CMapEditorPlayerTools::kClipMap);
    EXPECT_EQ(afterUp, 1200);
    EXPECT_EQ(atTop, 4000);
    EXPECT_EQ(atBottom, 800);
    EXPECT_EQ(Settings().m_iWorldWidth, 1000) << "Cancel changes nothing";
}

}  // namespace
}  // namespace qel::editor::test
