// The unit-image editor in a real window: the list of sets, Add with the file
// names it makes, choosing a set, and Save Image for new and old sets.
#include <filesystem>
#include <regex>

#include "mapview/images/AppImages.h"
#include "platform/Paths.h"
#include "rules/UnitImageLibrary.h"
#include "rules/UnitTemplateImage.h"
#include "states/EditorSeams.h"
#include "states/ImageEditorAppState.h"
#include "states/StatesTestKit.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/TextEntryDialogs.h"
#include "tests/toolkit/FrameReader.h"

namespace qel::states::test {
namespace {

namespace fs = std::filesystem;
using qel::gui::test::Pump;
using qel::gui::test::ScriptModal;
std::string ImageText(const CString& text) { return qel::WideToUtf8(std::wstring(text.GetString())); }

class ImageEditorTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // A data folder of our own: no image sets, and saves land here.
        data = m_user / "Data";
        fs::create_directories(data / "Images" / "Units");
        qel::SetDataFolder(CString(Utf8ToWide(data.string())));
        images = std::make_unique<CAppImages>();
        CVrelDlg& dlg = MainWindow();
        editor = new CImageEditorAppState;
        dlg.SwitchState(editor);
        Pump();
    }
    void TearDown() override {
        ScreenTest::TearDown();
        images.reset();
        qel::SetDataFolder(CString());
    }
    CRect ClientRect() {
        CRect r;
        m_dlg->GetClientRect(&r);
        return r;
    }
    // What the next modal box says; it is closed with OK.
    void ExpectBox(CString& text) {
        ScriptModal([&text](CWnd* dialog) {
            if (auto* box = dynamic_cast<CWarningDialog*>(dialog)) text = box->m_strMessage;
            static_cast<CDialog*>(dialog)->EndDialog(IDOK);
        });
    }

    fs::path data;
    std::unique_ptr<CAppImages> images;
    CImageEditorAppState* editor = nullptr;
};

TEST_F(ImageEditorTest, WithoutSetsTheListIsEmptyAndTheScreenIsLaidOut) {
    EXPECT_TRUE(editor->GetImageButtons().empty());
    CGeneralSubWindow* content = editor->GetListPanel().m_pContent;
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->m_nContentWidth, 50);
    EXPECT_EQ(content->m_nContentHeight, 2);
    const CRect client = ClientRect();
    EXPECT_EQ(PlaceOf(&editor->GetListPanel()), CRect(15, 75, 240, client.Height() - 55));
    EXPECT_EQ(PlaceOf(editor->GetAddButton()).TopLeft(), CPoint(15, client.Height() - 45));
    EXPECT_EQ(PlaceOf(editor->GetSaveButton()).TopLeft(), CPoint(245, client.Height() - 45));
    // The buttons cover no foot of the panels above them.
    EXPECT_LE(PlaceOf(&editor->GetListPanel()).bottom, PlaceOf(editor->GetAddButton()).top);
    EXPECT_LE(PlaceOf(&editor->GetEditorPanel()).bottom, PlaceOf(editor->GetSaveButton()).top);
    CString caption;
    m_dlg->GetWindowText(caption);
    EXPECT_TRUE(caption.Right(15) == L" - Image Editor") << ImageText(caption);
    // Saving with nothing shown does nothing.
    editor->OnCommand(CImageEditorAppState::kCommandSave);
    EXPECT_EQ(qel::gui::test::PendingScripts(), 0u);
}

// Left, the editor gives the main window its title back.
TEST_F(ImageEditorTest, LeavingGivesTheWindowItsTitleBack) {
    CString caption;
    m_dlg->GetWindowText(caption);
    ASSERT_GE(caption.Find(L"Image Editor"), 0);
    m_dlg->SwitchState(new CAppState);
    Pump();
    m_dlg->GetWindowText(caption);
    EXPECT_EQ(caption.Find(L"Image Editor"), -1) << ImageText(caption);
}

// What shows reads once: the caption strip holds the editor's title alone
// (not "Dravenmoor - Image Editor  Dravenmoor"), and each button's icon
// lies clear of its words ("Save Image" once had it over "ge").
TEST_F(ImageEditorTest, TheStripNamesTheEditorOnceAndTheButtonsIconsLeaveTheirWordsClear) {
    // Entered from the menu, whose strip reads "Dravenmoor".
    m_dlg->SwitchState(new CAppState);
    m_dlg->SetCaption(L"Dravenmoor");
    editor = new CImageEditorAppState;
    m_dlg->SwitchState(editor);
    m_dlg->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    Shot("image-editor-strip-and-buttons");
    CRect frame;
    m_dlg->GetWindowRect(&frame);
    const CString title = m_dlg->WindowText();
    ASSERT_GE(title.Find(L"Image Editor"), 0);
    const CRect beyond(frame.left + GetTextWidth(title, nullptr) + 40, frame.top + 4, frame.right - 150, frame.top + 20);
    auto dark = [](int red, int green, int blue) { return red + green + blue < 200; };
    EXPECT_FALSE(qel::gui::test::CFrame().Any(beyond, dark)) << "a second caption follows the title";

    for (CBCButton* button : {editor->GetAddButton(), editor->GetSaveButton()}) {
        SCOPED_TRACE(ImageText(button->WindowText()));
        ASSERT_FALSE(button->Images().empty());
        ASSERT_GT(button->Images().front()->m_pBitmap->GetWidth(), 0) << "no icon to look at";
        CRect words;
        button->GetWindowRect(&words);
        words.right = words.left + button->DrawnTextRight() + 1;
        const qel::gui::test::CFrame with;
        button->ClearImages();
        button->RedrawWindow();
        Pump();
        const qel::gui::test::CFrame without;
        int differ = 0;
        for (int y = words.top; y < words.bottom; ++y)
            for (int x = words.left; x < words.right; ++x) differ += with.At(x, y) != without.At(x, y);
        EXPECT_EQ(differ, 0) << "the icon is drawn over the words";
    }
    m_dlg->SwitchState(new CAppState);
    Pump();
    EXPECT_EQ(m_dlg->m_strCaption, CString(L"Dravenmoor")) << "the menu's caption comes back";
    editor = nullptr;
}

TEST_F(ImageEditorTest, AddMakesTheFileNameFromTheNamesLettersAndDigits) {
    const struct {
        const wchar_t* name;
        const char* pattern;  // empty: nothing is made
    } cases[] = {{L"Tank 2/b", "Tank2b-[0-9]{8}\\.unit2"},
                 {L"../", "Unit-[0-9]{8}\\.unit2"},
                 {L"!? -", "Unit-[0-9]{8}\\.unit2"},
                 {L"", ""}};
    size_t made = 0;
    for (const auto& c : cases) {
        CUnitTemplateImage* image = editor->AddImage(c.name);
        if (!*c.pattern) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        ++made;
        EXPECT_TRUE(std::regex_match(ImageText(image->GetFileName()), std::regex(c.pattern))) << ImageText(image->GetFileName());
        EXPECT_TRUE(image->IsNewFormat());
        EXPECT_EQ(editor->GetSelected(), image);
        EXPECT_EQ(editor->GetPanel()->GetUnitTemplate(), image);
    }
    // One button a set, 40 high; the newest chosen.
    ASSERT_EQ(editor->GetImageButtons().size(), made);
    EXPECT_EQ(editor->GetListPanel().m_pContent->m_nContentHeight, static_cast<int>(made) * 40 + 2);
    EXPECT_EQ(editor->GetImageButtons().back()->m_crBackground, CImageEditorAppState::kSelectedBackground);
    EXPECT_EQ(editor->GetImageButtons().front()->m_crBackground, RGB(255, 255, 255));

    // Through the dialog: the name typed becomes the new set.
    ScriptModal([](CWnd* dialog) {
        auto* ask = dynamic_cast<CGenericDialog*>(dialog);
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->m_strTitle, CString(L"New Unit Image"));
        ask->m_edit.SetWindowText(L"Scout Car");
        ask->OnOK();
    });
    editor->OnCommand(CImageEditorAppState::kCommandAdd);
    ASSERT_NE(editor->GetSelected(), nullptr);
    EXPECT_EQ(editor->GetSelected()->GetName(), CString(L"Scout Car"));
    Shot("image-editor");
}

TEST_F(ImageEditorTest, SaveWritesANewSetAndRefusesAnOldOne) {
    // A set as an older description would give it: not of the new format.
    CUnitTemplateImage* old = images->GetUnitImages().AddNewImage(L"OldStyle");
    old->SetName(L"OldStyle");
    editor->BuildImageList();
    ASSERT_FALSE(old->IsNewFormat());
    CUnitTemplateImage* made = editor->AddImage(L"Field Gun");
    ASSERT_NE(made, nullptr);

    CString said;
    ExpectBox(said);
    editor->OnCommand(CImageEditorAppState::kCommandSave);
    EXPECT_EQ(said, L"Saved Unit Image: " + made->GetFileName());
    // In the user's own folder, not the program's (which may be read-only).
    const fs::path own(qel::NativePath(CUnitTemplateImage::GetUserUnitsFolder()));
    EXPECT_TRUE(fs::exists(own / ImageText(made->GetFileName())));
    EXPECT_FALSE(fs::exists(data / "Images" / "Units" / ImageText(made->GetFileName())));
    // Read back as the image list reads it at start.
    CUnitTemplateImage again;
    EXPECT_TRUE(again.ReadUnit2(made->GetFileName()));
    EXPECT_EQ(again.GetName(), CString(L"Field Gun"));

    // Choose the old set by its button: colours follow, and it cannot be saved.
    ASSERT_EQ(editor->GetImageButtons().size(), 2u);
    CBCButton* oldButton = editor->GetImageButtons()[0].get();
    const CPoint at = CentreOf(oldButton);
    qel::gui::test::Click(at.x, at.y);
    Pump();
    EXPECT_EQ(editor->GetSelected(), old);
    EXPECT_EQ(oldButton->m_crBackground, CImageEditorAppState::kSelectedBackground);
    EXPECT_EQ(editor->GetImageButtons()[1]->m_crBackground, RGB(255, 255, 255));
    // A second click on the chosen set keeps it.
    qel::gui::test::Click(at.x, at.y);
    Pump();
    EXPECT_EQ(editor->GetSelected(), old);

    const size_t files = std::distance(fs::directory_iterator(own), fs::directory_iterator());
    ExpectBox(said);
    editor->OnCommand(CImageEditorAppState::kCommandSave);
    EXPECT_EQ(said.Find(L"Cannot Save This Unit Image"), 0);
    EXPECT_GE(said.Find(L"program's own images"), 0) << ImageText(said);
    EXPECT_EQ(std::distance(fs::directory_iterator(own), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(files));

    // The block flag keeps the buttons from choosing.
    editor->m_bBlockImageButtons = true;
    editor->OnCommand(CImageEditorAppState::kFirstImageButton + 1);
    EXPECT_EQ(editor->GetSelected(), old);
}

}  // namespace
}  // namespace qel::states::test
