// The application object: the per-user folders and the first-run copy of an
// older installation's documents, the version, the fonts, the single-instance
// lock, and the start-up that runs the main window for the program's life.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/LanguageTable.h"
#include "core/VersionNumber.h"
#include "mapview/MapWindowSeams.h"
#include "platform/String.h"
#include "platform/gui/Font.h"
#include "mapview/images/AppImages.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/MaskedBitmap.h"
#include "core/Version.h"  // the program's version

class CBCRakNetObject;
class CPBEMMessageManager;
class CQelInternetServer;
class CVrelApp;
class CVrelDlg;

extern CVrelApp* g_pApp;
extern CString g_strProgramFolder;
extern CString g_strPBEMFolder;
extern CString g_strUserDataFolder;
extern CFont* g_DefaultFont;
extern bool g_bCityNeedsOrdersAutoPopups;
// The map's frame rate is drawn; for this run only, from [Debug] ShowFramerate.
extern bool g_bShowFramerate;


// Starts the interface thread's random sequence: at `fixedSeed` (QEL_SEED's
// text) when it is a number, else at the wall clock's milliseconds, so each
// fresh start makes another Quick Start world and saying. Returns the seed.
unsigned SeedInterfaceRandom(const char* fixedSeed);

// "1.01.20462" for 1.1.20462 (two-digit minor when it is not 0), "2.0.7".
CString FormatVersionString(int major, int minor, int build);
// The first-run copy from the program folder into the per-user folder: the
// document folders, the settings files, old saved games and play-by-email
// files (sources renamed "-old"), rule sets and maps (sources kept).
void RunFirstRunSetUp(const CString& programFolder, const CString& userFolder);
// Copies the program's "Tutorial.scen" into the user's "MapsAndScenarios" when
// it is missing there (a user folder made before the tutorial shipped).
void CopyMissingTutorial(const CString& programFolder, const CString& userFolder);
// The local date and time as "20240313-090507".
CString GetDateTimeStamp();
CString GetFlagFileName(int index);

class CVrelApp : public IMapDrawingHost, public IMapApplication {
public:
    CVrelApp();
    ~CVrelApp() override;
    CVrelApp(const CVrelApp&) = delete;
    CVrelApp& operator=(const CVrelApp&) = delete;

    // The whole run; false after a normal run and after declining a second copy.
    bool InitInstance(int argc, const char* const* argv);

    CString GetProgramFolder() const { return m_strProgramFolder; }
    CString GetUserDataFolder() const { return m_strUserDataFolder; }
    CString GetSavedGamesFolder() const { return m_strSavedGamesFolder; }
    CString GetMapsAndScenariosFolder() const { return m_strMapsAndScenariosFolder; }
    CString GetUnitsetsFolder() const { return m_strUnitsetsFolder; }
    CString GetPBEMFolder() const { return m_strPBEMFolder; }
    CString GetCacheFolder() const { return m_strCacheFolder; }
    bool UserFolderWasCreated() const { return m_bUserFolderCreated; }

    CString GetInternalName() const { return m_strInternalName; }
    CString GetVersionString() const;
    CString GetVersionNumberText() const { return m_Version.ToCompactString(); }
    void GetVersionNumbers(int& major, int& minor, int& build) const;
    void SetLanguage(int language);
    CString GetLanguageCode() const;
    // Seconds since the first call; the map window calls it every frame.
    double UpdateRunningTime() override;
    CString GetDefaultPlayerName() const;
    void SetDefaultPlayerName(const CString& name);
    void LoadCursorsAndSkins();
    void SuspendMapDrawing(int framesToSkip) override;
    // The map window's view of the application.
    bool& SuspendMapDrawingFlag() override { return m_bSuspendMapDrawing; }
    int& MapFramesToSkip() override { return m_nMapFramesToSkip; }
    bool AllowMouseWheelZoom() const override;
    bool ShowFrameRate() const override { return g_bShowFramerate; }
    bool ReverseMousePanning() const override;
    bool IsPanKeyHeld() const override;
    HCURSOR GetResourceCursor(int resourceId) const override;
    bool ShowTerrainUnderTheCursor() const override;
    bool ShowMapCoordinatesOfTheCursor() const override;

    // The single-instance lock in the per-user folder. False when the user
    // declined to open a second copy (or the lock cannot be opened).
    bool AcquireInstanceLock();
    void ReleaseInstanceLock();

    bool m_bCommandLineHandled = false;
    // The command line's words as the program got them (argv after the name).
    std::vector<CString> m_Arguments;
    CVersionNumber m_Version{-1, -1, -1};
    CString m_strInternalName = L"Qel";
    int m_nVersionMajor = kVersionMajor;
    int m_nVersionMinor = kVersionMinor;
    int m_nVersionBuild = kVersionBuild;
    CVersionNumber m_ServerVersion{-1, -1, -1};
    int m_nLanguage = kLanguageEnglish;
    CFont m_Font18, m_Font24, m_Font31, m_Font58, m_Font13, m_Font16;
    CFont* m_DefaultGuiFont = nullptr;
    CFont m_Font14NoAA, m_Font14Bold, m_Font14BoldNoAA, m_Font14Italic;
    // Other screens' fonts: the map labels and the underlined link text.
    CFont m_MapLabelFonts[4];
    CFont m_Font14Underline;
    CString m_strProgramFolder;
    CString m_strUserDataFolder;
    CString m_strSavedGamesFolder, m_strMapsAndScenariosFolder, m_strUnitsetsFolder, m_strPBEMFolder,
        m_strCacheFolder;
    bool m_bSuspendMapDrawing = false;
    int m_nMapFramesToSkip = 0;
    CMaskedBitmap m_DialogBackground;
    // The graphics bundle (g_pAppImages), built with the application object.
    CAppImages m_AppImages;
    // The program's own cursors, in the order the screens index them, and
    // the system's two sizing cursors; null where a picture is missing.
    static constexpr int kResourceCursorIds[14] = {167, 152, 160, 1008, 1009, 161, 165,
                                                   199, 192, 175, 1010, 150, 1007, 198};
    HCURSOR m_hResourceCursors[14] = {};
    HCURSOR m_hSizeNSCursor = nullptr;
    HCURSOR m_hSizeWECursor = nullptr;
    double m_dRunningTime = 0.0;
    double m_dStartTime = 0.0;
    // The main window while it runs.
    CVrelDlg* m_pMainDlg = nullptr;
    // How the lock wait passes time (tests move a virtual clock).
    std::function<void(uint32_t ms)> m_pfnSleep;
    // The network object (g_pBCRakNetObject), made by InitInstance; owned.
    std::unique_ptr<CBCRakNetObject> m_pNetwork;
    // Made before the application object and kept by the caller (null: none):
    // the play-by-email client takes the version, the main window polls the lobby.
    CPBEMMessageManager* m_pPBEMMessages = nullptr;
    CQelInternetServer* m_pLobbyClient = nullptr;

protected:
    // The graphics bundle's interface bitmaps and flags.
    virtual void LoadGraphicsBundle();
    // Start-up steps that other parts of the program fill in; each does
    // nothing until then.
    virtual void LoadFlagNames();
    virtual void LoadPlayerNames();
    // The network object; tests make one that never opens a socket.
    virtual std::unique_ptr<CBCRakNetObject> CreateNetwork();
    virtual void StartSound();
    // Runs the main window; returns when it closes.
    virtual void RunMainWindow(CVrelDlg& dlg);

private:
    void CreateFonts();
    bool m_bUserFolderCreated = false;
    int m_lockFd = -1;
};
