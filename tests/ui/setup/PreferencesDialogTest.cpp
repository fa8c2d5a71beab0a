// Preferences over a fresh per-user folder: what the rows show with no
// "Profile.ini", what every click writes, the volume sliders by mouse, the
// normal zoom applied to the map window, Delete Old Data against a busy
// world, and the hot keys' list, conflicts and Reset.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/AppState.h"
#include "app/Preferences.h"
#include "app/SoundManager.h"
#include "app/VrelApp.h"
#include "common/CommonStateTestKit.h"
#include "mapview/GLMapWindow2.h"
#include "platform/ProfileIni.h"
#include "platform/gui/Edit.h"
#include "tests/ui/setup/SetupTestSupport.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/setup/PreferencesDialog.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/Slider.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/ToolkitPictures.h"

namespace qel::gui::test {
namespace {

using qel::test::CommonStateKit;

// The game screen as the dialog sees it: a map window and nothing else.
class MapOnlyState : public CAppState {
public:
    CGLMapWindow2* GetMapWindow() override { return &map; }
    CGLMapWindow2 map;
};

// The open key list has a row of that text.
bool KeyListOffers(const CString& text) {
    for (CWnd* top : GetDesktopWindow()->GetChildren())
        if (dynamic_cast<CPopupList*>(top) && top->IsWindowVisible() && FindWindowByText(text, top)) return true;
    return false;
}

// The bundle's pictures read from the data folder, so the sliders draw.
class FilePictures : public IToolkitPictures {
public:
    CMaskedBitmap* GetPicture(const CString& fileName) override {
        auto& slot = m_pictures[fileName];
        if (!slot) {
            slot = std::make_unique<CMaskedBitmap>();
            if (!slot->LoadImageFile(fileName, RGB(255, 0, 255), FALSE)) slot.reset();
        }
        return slot.get();
    }

private:
    std::map<CString, std::unique_ptr<CMaskedBitmap>> m_pictures;
};

class PreferencesTest : public DialogTest {
protected:
    PreferencesTest() {
        m_screenWidth = 900;
        m_screenHeight = 1060;
    }
    void SetUp() override {
        DialogTest::SetUp();
        qel::SetProfileIniPath(qel::GetUserDataFolder() + L"/Profile.ini");
        // A silent device: the sound manager reads its settings only with one.
        setenv("ALSOFT_DRIVERS", "null", 0);
        preferences = std::make_unique<CPreferences>();
        preferences->Load();
        sound = std::make_unique<CSoundManager>();
        state = std::make_unique<MapOnlyState>();
        state->map.m_nViewWidth = 800;
        state->map.m_nViewHeight = 600;
        state->map.m_nScrollX = 300;
        state->map.m_nScrollY = 200;
        g_pGameAppState = state.get();
        g_bShowFramerate = false;
        g_bCityNeedsOrdersAutoPopups = true;
        g_pToolkitPictures = &pictures;
    }
    void TearDown() override {
        dialog.reset();
        g_pToolkitPictures = nullptr;
        g_pGameAppState = nullptr;
        state.reset();
        sound.reset();
        preferences.reset();
        qel::SetProfileIniPath(CString());
        DialogTest::TearDown();
    }
    CPreferencesDialog& Open() {
        dialog = std::make_unique<CPreferencesDialog>();
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        dialog->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        Pump();
        return *dialog;
    }
    // Wheels the scrolling page until the control is in view, then clicks it.
    void ClickOnPage(CWnd* control) {
        CWnd* page = dialog->m_wndFrame.m_pContent;
        for (int i = 0; i < 80; ++i) {
            CRect view, r;
            page->GetWindowRect(&view);
            control->GetWindowRect(&r);
            if (r.top >= view.top && r.bottom <= view.bottom) break;
            Wheel(view.CenterPoint().x, view.CenterPoint().y, r.bottom > view.bottom ? -1 : 1);
            Pump();
        }
        ClickWindow(control);
        Pump();
    }
    static bool ShownOn(CBCButton* button) {
        return !button->Images().empty() &&
               button->Images().front()->m_pBitmap->GetFileName().Find(L"Check1.bmp") >= 0;
    }
    static CString Ini(const wchar_t* section, const wchar_t* key) {
        return qel::GetProfileString(section, key, L"(none)");
    }

    CommonStateKit kit;
    FilePictures pictures;
    std::unique_ptr<CPreferences> preferences;
    std::unique_ptr<CSoundManager> sound;
    std::unique_ptr<MapOnlyState> state;
    std::unique_ptr<CPreferencesDialog> dialog;
};

TEST_F(PreferencesTest, DefaultsShownAndEveryClickWritesItsKey) {
    state->map.m_fNormalZoom = 1.5f;
    CPreferencesDialog& d = Open();
    Screenshot("preferences_top");
    EXPECT_EQ(d.m_sldEffects->m_nValue, 69);
    EXPECT_EQ(d.m_sldMusic->m_nValue, 19);
    // Opening stores the normal zoom and zooms around the view's centre.
    EXPECT_EQ(d.m_editZoom->WindowText(), CString(L"150"));
    EXPECT_EQ(Ini(L"Zoom", L"NormalZoom").Left(3), CString(L"1.5"));
    EXPECT_FLOAT_EQ(state->map.m_fZoomTarget, 1.5f);

    const struct {
        UINT command;
        bool shownOn;
        const wchar_t* key;        // its [Preferences] key, or null when none is stored
        const wchar_t* afterClick;
    } rows[] = {
        {8784, true, L"PlayIntroMusic", L"0"},
        {8192, true, L"SoundEffectsOn", L"0"},
        {8720, true, L"GameMusicOn", L"0"},
        {8530, true, L"ShowTipDialog", L"0"},
        {8800, false, L"CityNeedsOrdersAutoPopups", L"0"},
        {8841, true, L"ShowLowOilWarningsOnCursor", L"0"},
        {8945, true, L"ShowTerrainUnderTheCursor", L"0"},
        {8888, false, L"ShowMapCoordinatesOfTheCursor", L"1"},
        {8892, true, L"AutoSwitchToUnitOrdersWindow", L"0"},
        {8736, true, L"ShowYellowHighlightCircle", L"0"},
        {8738, true, L"AllowMouseWheelZoom", L"0.000000"},
        {8737, false, L"ReverseMousePanning", L"1"},
        {8853, false, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        CBCButton* button = d.FindSwitch(row.command);
        ASSERT_NE(button, nullptr) << row.command;
        EXPECT_EQ(ShownOn(button), row.shownOn) << row.command;
        ClickOnPage(button);
        EXPECT_NE(ShownOn(button), row.shownOn) << row.command;
        if (row.key) {
            EXPECT_EQ(Ini(L"Preferences", row.key), CString(row.afterClick)) << row.command;
        }
    }
    // The pair: one of the two is on; clicking the one on writes the same again.
    EXPECT_FALSE(ShownOn(d.FindSwitch(8554)));
    ClickOnPage(d.FindSwitch(8800));
    EXPECT_EQ(Ini(L"Preferences", L"CityNeedsOrdersAutoPopups"), CString(L"0"));
    ClickOnPage(d.FindSwitch(8554));
    EXPECT_TRUE(ShownOn(d.FindSwitch(8554)));
    EXPECT_FALSE(ShownOn(d.FindSwitch(8800)));
    EXPECT_EQ(Ini(L"Preferences", L"CityNeedsOrdersAutoPopups"), CString(L"1"));
    // The frame rate is for this run only.
    EXPECT_TRUE(g_bShowFramerate);
    EXPECT_EQ(Ini(L"Debug", L"ShowFramerate"), CString(L"(none)"));
    EXPECT_EQ(Ini(L"Preferences", L"ShowFramerate"), CString(L"(none)"));
    // Tips on again start from the first.
    qel::WriteProfileString(L"Preferences", L"RanOutOfTips", L"1");
    ClickOnPage(d.FindSwitch(8530));
    EXPECT_EQ(Ini(L"Preferences", L"ShowTipDialog"), CString(L"1"));
    EXPECT_EQ(Ini(L"Preferences", L"RanOutOfTips"), CString(L"0"));
    // A new dialog reads what was written.
    Open();
    EXPECT_FALSE(ShownOn(dialog->FindSwitch(8784)));
    EXPECT_TRUE(ShownOn(dialog->FindSwitch(8888)));
}

TEST_F(PreferencesTest, DraggingASliderToItsEndsGivesSilenceAndFullVolume) {
    CPreferencesDialog& d = Open();
    CRect r;
    d.m_sldEffects->GetWindowRect(&r);
    const int y = r.CenterPoint().y;
    MouseDown(r.CenterPoint().x, y);
    // Past the track's end (it starts 11 px in and is 100 px long), yet within
    // the ten pixels the slider still takes.
    MouseMove(r.left + 115, y);
    MouseUp(r.left + 115, y);
    Pump();
    EXPECT_FLOAT_EQ(sound->GetSoundEffectsVolume(), 1.0f);
    MouseDown(r.CenterPoint().x, y);
    MouseMove(r.left, y);
    MouseUp(r.left, y);
    Pump();
    EXPECT_FLOAT_EQ(sound->GetSoundEffectsVolume(), 0.0f);
    EXPECT_EQ(Ini(L"Preferences", L"SoundEffectsVolume"), CString(L"0.000000"));
    // Stored volumes come back in a new dialog, the thumb drawn at each.
    sound->SetGameMusicVolume(0.5f);
    CPreferencesDialog& again = Open();
    EXPECT_EQ(again.m_sldEffects->m_nValue, 0);
    EXPECT_EQ(again.m_sldMusic->m_nValue, 49);
    ASSERT_EQ(again.m_sldMusic->Images().size(), 2u) << "track and thumb";
    EXPECT_EQ(again.m_sldMusic->Images().back()->m_x, 49 + 5);
}

TEST_F(PreferencesTest, DeleteOldDataAsksAndLeavesAWorldTheTurnHolds) {
    ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI})));
    CWorldDescPlayer& world = *g_pCommonState->GetPlayerWorlds().front();
    CPreferencesDialog& d = Open();

    // Cancel purges nothing and says nothing more.
    CString question;
    ScriptModal([&](CWnd* box) {
        question = static_cast<CWarningDialog*>(box)->m_strMessage;
        static_cast<CDialog*>(box)->EndDialog(IDCANCEL);
    });
    ClickOnPage(&d.m_btnDeleteOldData);
    EXPECT_EQ(question.Find(L"Delete Old Data?"), 0);
    EXPECT_EQ(PendingScripts(), 0u);

    // Another thread holds the player's world the way a turn does.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread turn([&] {
        std::lock_guard<qel::RecursiveMutex> lock(world.GetMutex());
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return held; });
    }
    CString report;
    AnswerModal(IDOK);
    ScriptModal([&](CWnd* box) {
        report = static_cast<CWarningDialog*>(box)->m_strMessage;
        static_cast<CDialog*>(box)->EndDialog(IDOK);
    });
    ClickOnPage(&d.m_btnDeleteOldData);
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    turn.join();
    EXPECT_NE(report.Find(FormatString(L"player %d", world.GetOwnPlayer())), -1) << WideToUtf8(report);
    EXPECT_EQ(report.Find(L"server"), -1);
}

TEST_F(PreferencesTest, HotKeysArePickedColouredWhenSharedAndReset) {
    qel::WriteProfileString(L"Hotkeys", L"ID_HOTKEY_MESSAGES", L"123");
    preferences->Load();
    CPreferencesDialog& d = Open();
    EXPECT_TRUE(d.FindHotKeyButton(9909)->WindowText().IsEmpty());  // a key without a name
    EXPECT_EQ(d.FindHotKeyButton(9902)->WindowText(), CString(L"S"));

    // "S" on Upgrade: both buttons light red, and S reaches Upgrade first.
    ClickOnPage(d.FindHotKeyButton(9901));
    EXPECT_FALSE(KeyListOffers(L"Left-Alt"));
    ASSERT_TRUE(ClickTopmostText(L"S"));
    EXPECT_EQ(Ini(L"Hotkeys", L"ID_HOTKEY_UPGRADE"), CString(L"83"));
    EXPECT_EQ(preferences->GetCommandForKey('S'), 9901);
    CRect upgrade;
    d.FindHotKeyButton(9901)->GetWindowRect(&upgrade);
    EXPECT_EQ(Probe(upgrade.left + 3, upgrade.top + 3), RGB(255, 180, 180));
    EXPECT_EQ(d.FindHotKeyButton(9902)->m_crBackground, RGB(255, 180, 180));
    Screenshot("preferences_hot_keys");

    // "(None)" stores 0 and is never a conflict.
    ClickOnPage(d.FindHotKeyButton(9902));
    ASSERT_TRUE(ClickTopmostText(L"(None)"));
    EXPECT_EQ(Ini(L"Hotkeys", L"ID_HOTKEY_SENTRY"), CString(L"0"));
    EXPECT_EQ(d.FindHotKeyButton(9902)->WindowText(), CString(L"(None)"));
    EXPECT_EQ(d.FindHotKeyButton(9901)->m_crBackground, RGB(255, 255, 255));

    // Only the pan key offers Left-Alt.
    ClickOnPage(d.FindHotKeyButton(9921));
    EXPECT_TRUE(KeyListOffers(L"Left-Alt"));
    ASSERT_TRUE(ClickTopmostText(L"Left-Alt"));

    ClickOnPage(&d.m_btnReset);
    for (const SHotKeyRow& row : kHotKeyRows) {
        const int key = preferences->GetHotKey(row.command);
        EXPECT_EQ(Ini(L"Hotkeys", row.iniKey), FormatString(L"%d", key)) << row.command;
        EXPECT_EQ(d.FindHotKeyButton(row.command)->WindowText(), GetKeyName(key));
        EXPECT_EQ(d.FindHotKeyButton(row.command)->m_crBackground, RGB(255, 255, 255));
    }
    EXPECT_EQ(preferences->GetHotKey(9901), 'U');
    EXPECT_EQ(preferences->GetHotKey(9909), 'M');
}

}  // namespace
}  // namespace qel::gui::test
