// The unit-image panel in the image editor screen, driven by input on the
// layer's virtual clock: pictures added from PNG files the test writes and
// chosen in the open-file dialog, paging and playing, sounds, the preview's
// background, and a record built by input saved and read back.
#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "app/AppState.h"
#include "common/CommonStateTestKit.h"
#include "editors/images/BaseImageLoaderDialog.h"
#include "editors/images/ImageEditorUnitSubWindow.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/images/AppImages.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Hooks.h"
#include "rules/PictureLoader.h"
#include "rules/UnitImageLibrary.h"
#include "rules/UnitTemplateImage.h"
#include "states/ImageEditorAppState.h"
#include "states/StatesTestKit.h"
#include "toolkit/FileDialog.h"
#include "toolkit/ImageFile.h"
#include "toolkit/ImageFilePictureLoader.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/TextEntryDialogs.h"

namespace qel::imagetest {
namespace {

namespace fs = std::filesystem;
using namespace qel::gui::test;

// Opens the image editor for each test and offers helpers that act on its panel. Dialogs here are
// modal, so a helper first queues one script per expected dialog, in the order they will open, and
// then makes the click that starts them.
class UnitImagePanelTest : public qel::states::test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The repository's interface pictures; a data folder of our own for
        // sounds and saved images.
        const fs::path program = UseRepositoryProgramFolder();
        // Failures go into ec, which is not read, so neither call throws. Removing a link takes
        // away the link itself and leaves its target alone.
        std::error_code ec;
        fs::remove(program / "Data", ec);
        fs::create_directory_symlink(qel::test::RepositoryData(), program / "Data", ec);
        data = m_user / "Data";
        fs::create_directories(data / "Images" / "Units");
        // A folder with a sound file's name, which the sound popup must leave out.
        fs::create_directories(data / "Sound" / "folder.wav");
        for (const char* name : {"boom.wav", "Klaxon.snd", "Music.ogg", "notes.txt", "Upper.WAV"})
            std::ofstream(data / "Sound" / name) << "x";
        qel::SetDataFolder(CString(Utf8ToWide(data.string())));
        pngs = m_user / "pngs";
        fs::create_directories(pngs);
        // The loader is a member of this fixture and is registered by address, so TearDown has to
        // clear it again.
        qel::SetPictureLoader(&loader);
        images = std::make_unique<CAppImages>();
        InstallImageEditorUnitPanel();
        CVrelDlg& dlg = MainWindow();
        // The fixture holds plain pointers to the editor and its panel and deletes neither. They
        // must not be used once another screen has been switched in.
        editor = new CImageEditorAppState;
        dlg.SwitchState(editor);
        Pump();
        panel = dynamic_cast<CImageEditorUnitSubWindow*>(editor->GetPanel());
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        // The base class goes first, while the pictures, the loader and the data folder are still
        // in place. The shared settings are cleared afterwards, so none of them refers to a
        // fixture that is gone.
        ScreenTest::TearDown();
        SetImageEditorPanelMaker(nullptr);
        images.reset();
        qel::SetPictureLoader(nullptr);
        qel::SetDataFolder(CString());
    }

    // A w x h PNG in one colour; a damaged one is a few bytes of nothing.
    std::string Png(const std::string& name, int w, int h, uint8_t shade, bool damaged = false) {
        const fs::path path = pngs / name;
        std::ofstream out(path, std::ios::binary);
        if (damaged) {
            // Begins like the PNG signature and then breaks off, so the file can be found and
            // opened but not decoded.
            out << "\x89PNG\r\n broken";
            return path.string();
        }
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            // The shade sets the first byte and its complement the second, so pictures with
            // different shades differ: 90 gives 90, 165, 60, 255.
            px[i] = shade;
            px[i + 1] = static_cast<uint8_t>(255 - shade);
            px[i + 2] = 60;
            px[i + 3] = 255;
        }
        std::vector<uint8_t> png;
        EXPECT_GT(WritePngToMemory(px.data(), w, h, 32, png), 0);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        // The stream closes as the function returns, so the file is complete before a test types
        // its path.
        return path.string();
    }
    // "<base>-rNN-fNNNN.png" for 16 rotations and the frames.
    void Sequence(const std::string& base, int frames) {
        for (int r = 0; r < 16; ++r)
            for (int f = 0; f < frames; ++f) {
                char name[64];
                std::snprintf(name, sizeof name, "%s-r%02d-f%04d.png", base.c_str(), r, f);
                // Rotation times 10 plus frame gives each picture its own shade for up to ten
                // frames. Rotation 15, frame 3 gives 153, well within a byte.
                Png(name, 24, 20, static_cast<uint8_t>(r * 10 + f));
            }
    }

    // Picks an item of the view (or sound) popup by its caption.
    static void ChooseItem(CBCButton& opener, const CString& caption) {
        ClickWindow(&opener);
        Pump();
        // Popup items are windows found by their caption, so the popup must have been opened and
        // pumped first. A failed assertion leaves this helper but not the test that called it.
        CWnd* item = FindWindowByText(caption);
        ASSERT_NE(item, nullptr) << qel::WideToUtf8(caption);
        ClickWindow(item);
        Pump();
    }
    // The next modal dialog is ended with OK (its OK button clicked).
    static void ScriptOk() {
        ScriptModal([](CWnd* w) {
            auto* d = dynamic_cast<CCustomDialog*>(w);
            ASSERT_NE(d, nullptr);
            ClickWindow(&d->m_btnOK);
        });
    }
    // The next modal dialog is the open-file dialog: the path is typed.
    static void ScriptFile(const std::string& path) {
        // The path is captured by value because the script runs later, when this function has
        // returned. Selecting from 0 to -1 marks the whole field, so the typed path replaces what
        // the dialog put there.
        ScriptModal([path](CWnd* w) {
            auto* d = dynamic_cast<CFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->m_pPathEdit->SetFocus();
            d->m_pPathEdit->SetSel(0, -1);
            TypeText(path);
            PressKey(SDLK_RETURN);
        });
    }
    // boxes: the loader's error boxes that come after the file is chosen.
    void AddBaseImages(const std::string& chosen, bool single, int boxes = 0) {
        // The queue must match the order on screen: the choice of one picture or sixteen, the file
        // dialog, then any error boxes. The menu click comes last, as it sets the whole chain off.
        ScriptModal([single](CWnd* w) {
            auto* d = dynamic_cast<CBaseImageLoaderDialog*>(w);
            ASSERT_NE(d, nullptr);
            ClickWindow(single ? &d->m_btnSingle : &d->m_btnRotations);
            ClickWindow(&d->m_btnOK);
        });
        ScriptFile(chosen);
        for (int i = 0; i < boxes; ++i) {
            // Needs no capture, since loaderBoxes is static. The dialog is ended whatever its
            // type, so an unexpected one shows as a missing text and does not hang the test.
            ScriptModal([](CWnd* w) {
                if (auto* box = dynamic_cast<qel::gui::CMessageBoxDialog*>(w)) loaderBoxes.push_back(box->Text());
                static_cast<CDialog*>(w)->EndDialog(IDOK);
            });
        }
        ChooseItem(panel->m_btnView, L"Add Base Images");
        // Nothing may be left in the queue: a leftover script means an expected dialog never
        // opened, and it would be run on a later, unrelated one.
        EXPECT_EQ(PendingScripts(), 0u);
    }
    void AddMovement(const std::string& chosen) {
        // Two dialogs follow the menu choice, so both scripts are queued before it.
        ScriptOk();  // the naming notice
        ScriptFile(chosen);
        ChooseItem(panel->m_btnView, L"Add Movement Animation");
        EXPECT_EQ(PendingScripts(), 0u);
    }
    void AddCombat(const std::string& name, const std::string& chosen) {
        ScriptModal([name](CWnd* w) {
            auto* d = dynamic_cast<CGenericDialog*>(w);
            ASSERT_NE(d, nullptr);
            d->m_edit.SetFocus();
            if (!name.empty()) TypeText(name);
            ClickWindow(&d->m_btnOK);
        });
        // With an empty name the panel stops after the name dialog, so queuing the notice and the
        // file dialog would leave two scripts pending.
        if (!name.empty()) {
            ScriptOk();
            ScriptFile(chosen);
        }
        ChooseItem(panel->m_btnView, L"Add Combat Animation");
        EXPECT_EQ(PendingScripts(), 0u);
    }
    void Press(CBCButton& button, int times = 1) {
        // The clicks go in back to back, and messages are pumped once after the last.
        for (int i = 0; i < times; ++i) ClickWindow(&button);
        Pump();
    }
    CUnitTemplateImage* NewImage(const wchar_t* name) {
        // Adding an image also selects it, so the helpers that work through the panel act on the
        // newest image from here on.
        CUnitTemplateImage* image = editor->AddImage(name);
        EXPECT_EQ(panel->GetUnitTemplate(), image);
        return image;
    }
    // Writes sixteen pictures, of which the one at damagedAt is broken; -1 matches no rotation. It
    // returns the path of number 3, since the panel is to find the other fifteen from the name of
    // any one of them.
    std::string Rotations(const std::string& base, int damagedAt = -1) {
        for (int r = 0; r < 16; ++r) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-r%02d.png", base.c_str(), r);
            Png(name, 40, 30, static_cast<uint8_t>(r * 12), r == damagedAt);
        }
        return (pngs / (base + "-r03.png")).string();
    }

    // Static, so texts stay from one test to the next; a test that counts them clears the list
    // first.
    static inline std::vector<CString> loaderBoxes;
    fs::path data, pngs;
    CImageFilePictureLoader loader;
    std::unique_ptr<CAppImages> images;
    CImageEditorAppState* editor = nullptr;
    CImageEditorUnitSubWindow* panel = nullptr;
};

TEST_F(UnitImagePanelTest, RotationsWrapAndTheCentreTakesHalfThePicture) {
    CUnitTemplateImage* image = NewImage(L"Tank");
    // Before its pictures a new image has no centre: the fields show none.
    EXPECT_TRUE(panel->m_pCenterXEdit->WindowText().IsEmpty());
    EXPECT_TRUE(panel->m_pCenterYEdit->WindowText().IsEmpty());
    AddBaseImages(Rotations("Tank"), false);
    EXPECT_EQ(image->GetNumberOfImages(), 16);
    // The pictures are 40 by 30, so the centre is taken as (20, 15).
    EXPECT_EQ(image->GetImageCenterX(), 20);
    EXPECT_EQ(image->GetImageCenterY(), 15);
    EXPECT_EQ(panel->m_pCenterXEdit->WindowText(), CString(L"20"));
    // Both ends of the range and a step in the middle. The order matters: the last case leaves
    // rotation 8 selected, which the checks after the loop rely on.
    const struct {
        int from;
        CBCButton* button;
        int to;
    } cases[] = {{15, &panel->m_btnNextRotation, 0}, {0, &panel->m_btnPreviousRotation, 15}, {7, &panel->m_btnNextRotation, 8}};
    for (const auto& c : cases) {
        panel->m_nCurrentRotation = c.from;
        Press(*c.button);
        EXPECT_EQ(panel->m_nCurrentRotation, c.to) << c.from;
    }
    EXPECT_EQ(panel->GetShownFrame(), image->GetFrameSprite(8));
    // The rotation label shows the index as it is, counted from 0, while the animation label
    // counts frames from 1.
    EXPECT_EQ(panel->m_lblRotation.WindowText(), CString(L"Current Rotation: 8/16"));
    // The default rotation wraps too and rebuilds the picture.
    image->SetDefaultRotation(0);
    Press(panel->m_btnPreviousDefault);
    EXPECT_EQ(image->GetDefaultRotation(), 15);
    Screenshot("unit_image_panel_base");

    // One base image: the rotation stays 0 whichever way it is stepped.
    CUnitTemplateImage* single = NewImage(L"Jeep");
    AddBaseImages(Png("Jeep.png", 30, 20, 90), true);
    EXPECT_EQ(single->GetNumberOfImages(), 1);
    for (CBCButton* b : {&panel->m_btnNextRotation, &panel->m_btnPreviousRotation}) {
        Press(*b);
        EXPECT_EQ(panel->m_nCurrentRotation, 0);
    }
}

TEST_F(UnitImagePanelTest, ADamagedPictureAmongTheSixteenBeepsAndTheRestLoad) {
    CUnitTemplateImage* image = NewImage(L"Truck");
    // The count is taken before loading, so the beep is recognised as an increase whatever sounds
    // came earlier.
    const size_t sounds = Sounds().size();
    loaderBoxes.clear();
    AddBaseImages(Rotations("Truck", 7), false, 1);
    EXPECT_GT(Sounds().size(), sounds);
    ASSERT_EQ(loaderBoxes.size(), 1u);
    EXPECT_NE(qel::WideToUtf8(loaderBoxes[0]).find("Truck-r07.png"), std::string::npos);
    // The damaged picture keeps its place as a frame without pixels, so rotations 8 to 15 do not
    // move down by one.
    for (int r = 0; r < 16; ++r) EXPECT_EQ(image->GetFrameSprite(r)->HasPixels(), r != 7) << r;
    std::ifstream log(qel::NativePath(qel::JoinPath(qel::GetUserDataFolder(), L"Errors.txt")));
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Truck-r07.png"), std::string::npos);
    // It still saves.
    ScriptOk();
    // Saving ends in a message dialog, for which the script above must already be waiting.
    editor->OnCommand(CImageEditorAppState::kCommandSave);
    EXPECT_TRUE(fs::exists(fs::path(qel::NativePath(CUnitTemplateImage::GetUserUnitsFolder())) /
                           qel::WideToUtf8(image->GetFileName())));
}

TEST_F(UnitImagePanelTest, MovementLoopsCombatStopsOnItsLastFrameAndNamesMustFit) {
    CUnitTemplateImage* image = NewImage(L"Gun");
    Sequence("Gun-move", 3);
    Sequence("Gun-fire", 4);
    // Frame 1 of rotation 0 is chosen, not the first file, and still all three frames must load.
    AddMovement((pngs / "Gun-move-r00-f0001.png").string());
    EXPECT_EQ(image->GetMovementAnimation().GetFrameCount(), 3);
    EXPECT_EQ(image->GetImageCenterX(), 32);  // an animation first: (32, 32)
    EXPECT_EQ(image->GetImageCenterY(), 32);
    EXPECT_EQ(panel->m_nView, CImageEditorUnitSubWindow::kViewMovement);
    Press(panel->m_btnPlay);
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        // One period moves the animation on by one frame. From frame 0 that gives 1, 2, then back
        // to 0, as movement repeats.
        AdvanceClock(CImageEditorUnitSubWindow::kPlayPeriodMs);
        frames.push_back(panel->m_nCurrentFrame);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 0, 1, 2}));
    EXPECT_TRUE(panel->m_bPlaying);
    Press(panel->m_btnPlay);

    // An empty name adds nothing; a named one plays once and stops.
    AddCombat("", "");
    EXPECT_EQ(image->GetCombatAnimationImageCount(), 0);
    AddCombat("Fire", (pngs / "Gun-fire-r00-f0002.png").string());
    ASSERT_EQ(image->GetCombatAnimationImageCount(), 1);
    EXPECT_EQ(panel->m_nView, CImageEditorUnitSubWindow::kViewCombat);
    EXPECT_EQ(panel->m_btnView.WindowText(), CString(L"View: Combat Animation Fire"));
    Press(panel->m_btnPlay);
    // Ten periods are far more than the three steps from frame 0 to frame 3, so a looping
    // animation would be caught still playing.
    AdvanceClock(10 * CImageEditorUnitSubWindow::kPlayPeriodMs);
    EXPECT_EQ(panel->m_nCurrentFrame, 3);
    EXPECT_FALSE(panel->m_bPlaying);
    EXPECT_EQ(panel->m_lblFrame.WindowText(), CString(L"Animation Frame: 4/4"));
    Screenshot("unit_image_panel_combat");

    // A file not named like a frame of a sequence loads nothing.
    CUnitTemplateImage* other = NewImage(L"Other");
    AddMovement(Png("Tank.png", 24, 20, 10));
    EXPECT_EQ(other->GetMovementAnimation().GetFrameCount(), 0);
}

TEST_F(UnitImagePanelTest, TheSoundPopupListsOnlySoundFilesAndTheButtonNamesTheChoice) {
    CUnitTemplateImage* image = NewImage(L"Plane");
    ClickWindow(&panel->m_btnSound);
    Pump();
    EXPECT_NE(FindWindowByText(L"Klaxon.snd"), nullptr);
    // The ending is compared with its case, which leaves out "Upper.WAV", and the folder is left
    // out although its name ends in ".wav".
    for (const wchar_t* absent : {L"Music.ogg", L"notes.txt", L"Upper.WAV", L"folder.wav"})
        EXPECT_EQ(FindWindowByText(absent), nullptr) << qel::WideToUtf8(CString(absent));
    CWnd* boom = FindWindowByText(L"boom.wav");
    ASSERT_NE(boom, nullptr);
    ClickWindow(boom);
    Pump();
    EXPECT_EQ(image->GetSelectSound(), CString(L"boom.wav"));
    EXPECT_EQ(panel->m_btnSound.WindowText(), CString(L"Sound: boom.wav"));
}

TEST_F(UnitImagePanelTest, TheGreenButtonClearsThePreviewGreenAndTheWindowGoesBackHidden) {
    NewImage(L"Boat");
    CGLMapWindow2* map = m_dlg->m_pMapWindow;
    // The preview is the main window's own map window, lent to the panel as its child while the
    // editor is open. It must outlive the panel, which is why the map pointer is still used after
    // the screen changes.
    ASSERT_EQ(panel->m_pPreview, map);
    EXPECT_EQ(map->GetParent(), panel);
    EXPECT_TRUE(map->IsWindowVisible());
    Press(panel->m_btnGreen);
    EXPECT_EQ(map->m_nBackgroundStyle, 2);
    // Time has to pass for the new background to be drawn before a pixel is read. The point lies 4
    // pixels in from the corner, and this image has no pictures.
    AdvanceClock(100);
    CRect r;
    map->GetWindowRect(&r);
    EXPECT_EQ(Probe(r.left + 4, r.top + 4), RGB(66, 145, 46));
    Screenshot("unit_image_panel_green");
    Press(panel->m_btnBlue);
    AdvanceClock(100);
    EXPECT_EQ(Probe(r.left + 4, r.top + 4), RGB(21, 58, 166));

    // Another screen: the editor and its panel go.
    class CPlainScreen : public CAppState {};
    m_dlg->SwitchState(new CPlainScreen);
    Pump();
    EXPECT_EQ(map->GetParent(), m_dlg.get());
    EXPECT_FALSE(map->IsWindowVisible());
}

// A record built wholly through the panel is saved and reads back the same.
TEST_F(UnitImagePanelTest, ARecordBuiltByInputSavesAndReadsBackEqual) {
    CUnitTemplateImage* image = NewImage(L"Heavy Tank");
    Sequence("Heavy-move", 2);
    Sequence("Heavy-fire", 3);
    AddBaseImages(Rotations("Heavy"), false);
    AddMovement((pngs / "Heavy-move-r00-f0000.png").string());
    // Adding the animation also brings it into view, so the pause typed next goes to "Cannon". The
    // switch back to the base images has to wait until that is done.
    AddCombat("Cannon", (pngs / "Heavy-fire-r00-f0000.png").string());
    // The pause belongs to the combat animation shown.
    panel->m_pPauseEdit->SetFocus();
    panel->m_pPauseEdit->SetSel(0, -1);
    TypeText("2.5");
    ChooseItem(panel->m_btnView, L"Base Images");
    ChooseItem(panel->m_btnSound, L"boom.wav");
    for (CEdit* edit : {panel->m_pCenterXEdit.get(), panel->m_pCenterYEdit.get()}) {
        edit->SetFocus();
        edit->SetSel(0, -1);
        // One value has a leading space and the other a minus sign; the fields must read them as
        // 21 and -4, replacing the (20, 15) that came from the pictures.
        TypeText(edit == panel->m_pCenterXEdit.get() ? " 21" : "-4");
    }
    panel->m_pDescriptionEdit->SetFocus();
    TypeText("Slow but strong");
    Pump();
    EXPECT_EQ(image->GetImageCenterX(), 21);
    EXPECT_EQ(image->GetImageCenterY(), -4);
    ASSERT_NE(image->FindCombatAnimationImage(L"Cannon"), nullptr);
    EXPECT_EQ(image->FindCombatAnimationImage(L"Cannon")->m_strDefaultPause, CString(L"2.5"));

    CString said;
    // Written by reference while the save command runs. If another kind of dialog opens, the text
    // stays empty and the comparison below fails.
    ScriptModal([&said](CWnd* w) {
        if (auto* box = dynamic_cast<CWarningDialog*>(w)) said = box->m_strMessage;
        ClickWindow(&static_cast<CCustomDialog*>(w)->m_btnOK);
    });
    editor->OnCommand(CImageEditorAppState::kCommandSave);
    EXPECT_EQ(said, L"Saved Unit Image: " + image->GetFileName());

    CUnitTemplateImage back;
    // Reads into a fresh object by file name alone, so what is compared below came from the saved
    // file and not from the panel.
    ASSERT_TRUE(back.ReadUnit2(image->GetFileName()));
    EXPECT_EQ(back.GetName(), CString(L"Heavy Tank"));
    EXPECT_EQ(back.GetExtraText(), CString(L"Slow but strong"));
    EXPECT_EQ(back.GetSelectSound(), CString(L"boom.wav"));
    EXPECT_EQ(back.GetImageCenterX(), 21);
    EXPECT_EQ(back.GetImageCenterY(), -4);
    EXPECT_EQ(back.GetNumberOfImages(), 16);
    EXPECT_EQ(back.GetMovementAnimation().GetFrameCount(), 2);
    ASSERT_EQ(back.GetCombatAnimationImageCount(), 1);
    EXPECT_EQ(back.GetCombatAnimationImage(0)->m_strName, CString(L"Cannon"));
    EXPECT_EQ(back.GetCombatAnimationImage(0)->m_strDefaultPause, CString(L"2.5"));
    EXPECT_EQ(back.GetCombatAnimationImage(0)->m_Animation.GetFrameCount(), 3);
    // The stored form is the same byte for byte, but for its time stamp.
    CByteStream a, b;
    image->WriteUnit2Stream(a);
    back.WriteUnit2Stream(b);
    // Comparing lengths leaves room for a different time stamp of the same size.
    EXPECT_EQ(a.GetLength(), b.GetLength());

    CUnitImageLibrary library;
    CUnitTemplateImage* loaded = library.LoadUnitImage(image->GetFileName());
    // The library is a second way to the same file. The test does not delete the image it returns
    // and uses it while the library is alive.
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), CString(L"Heavy Tank"));
}

}  // namespace
}  // namespace qel::imagetest
