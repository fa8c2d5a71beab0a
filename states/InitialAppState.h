// CInitialAppState: the main menu. One panel holds the title strip, six
// headings whose sub-menus open while the pointer rests on them (checked
// every 100 ms while a heading or About is under the pointer), the About
// button and a right-hand column. A resting menu sets no fast timer: the main
// window's state frame stops while the menu is current. Command 8730, the
// first thing the menu does, runs the program's start-up tasks once per run
// and looks at the command line once per run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralWindow.h"

class CBCCurl;
class CWorldBuildDesc;
class CBCStatic2;
class CMaskedBitmap;

// What "-PBEM <file>" asks for: the file of the saved-games folder named by
// the word after the switch, read whole.
struct SPBEMCommand {
    enum EKind { kNone, kClientGame, kHostedGame };
    EKind m_eKind = kNone;
    CString m_strName;  // client: the file name up to its first "."; hosted: the file name
};
// The command line's words (argv without the program); kNone unless the first
// word is "-PBEM" and the second a bare file name (no folder, no "..") of a
// file whose first four bytes are one of the two magic numbers.
SPBEMCommand ReadPBEMCommandLine(const std::vector<CString>& words, const CString& savedGamesFolder);

class CInitialAppState : public CAppState, private CBCButtonObserver {
public:
    // Sub-menu groups.
    enum { kGroupNone = 0, kGroupSinglePlayer = 1, kGroupMultiplayer = 2, kGroupDownloads = 3, kGroupEditors = 4,
           kGroupManual = 5, kGroupBugs = 6, kGroupPBEM = 10 };
    static constexpr UINT kTimerHover = 1011;
    static constexpr UINT kHoverPeriodMs = 100;
    static constexpr UINT kTimerHeadCount = 1023;
    static constexpr UINT kTimerWeb = 1024;
    static constexpr UINT kTimerVersionReply = 1022;
    static constexpr int kMaxHeadCountRequests = 20;
    // The version check and the chat head count: small replies, soon or never.
    static constexpr int kWebRequestTimeout = 15;
    static constexpr size_t kMaxWebReplyBytes = 64u << 10;
    static constexpr int64_t kUpdateCheckInterval = 86400;  // seconds
    static constexpr int kCommandStartup = 8730;
    static constexpr int kCommandPanelClick = 8126;

    CInitialAppState();
    ~CInitialAppState() override;

    void SetClosing(bool closing) override;
    void Create() override;
    void RepaintNow() override;
    void Repaint() override;
    void OnSize(int cx, int cy) override;
    void OnCommand(int id) override;
    void OnTimer(UINT id) override;
    // True while the hover check runs (a heading or About under the pointer).
    bool IsHoverTimerSet() const { return m_bHoverTimerSet; }

    // Start-up (once per run): the game images, the default rules set, the
    // splash taken down.
    void RunStartupTasks();
    void HideSubMenus();
    void ShowSubMenuGroup(int group);
    void ShowUserAccount();
    void ViewOldGame();

    int GetOpenGroup() const { return m_nOpenGroup; }
    // A control of the panel by its command id (headings have none), or null.
    CBCButton* FindControl(int id) const;
    CBCButton* FindHeading(int group) const;
    CGeneralWindow& GetPanel() { return m_wndPanel; }

    // News, updates, featured content and quotes
    // The stored server version against the own one, then at most once a
    // day the latest-version request.
    void CheckServerVersion();
    // Timer 1022: the latest-version reply, once it is there.
    void ReadServerVersionReply();
    // A reply's text: a version (stored, compared) and the featured items;
    // missing or broken tags change nothing.
    void ApplyServerVersionReply(const std::string& reply);
    // Command 8730 and timer 1023: at most 20 a run.
    void RequestChatHeadCount();
    // Timer 1024: the head-count reply, once it is there.
    void ReadChatHeadCountReply();
    // A reply's text: the count and names on the players-in-chat button;
    // without a count the button stays as it was.
    void ApplyChatHeadCountReply(const std::string& reply);
    void ShowUpdateButtonState();
    void UpdateTopRatedButton();
    void UpdateRecentlyAddedButton();
    // The quotes of "Data\Quotes.txt" (once, while none are held).
    void LoadQuotes();
    // Quotes from the file's text: blank lines end a quote; text after the
    // last line break is not used.
    void ReadQuotes(const CString& text);
    std::vector<CString> GetRandomQuote() const;
    bool IsUpdateAvailable() const { return m_bUpdateAvailable; }
    bool HasVersionRequest() const { return m_pVersionRequest != nullptr; }
    bool HasHeadCountRequest() const { return m_pHeadCountRequest != nullptr; }
    const std::vector<std::vector<CString>>& GetQuotes() const { return m_Quotes; }
    CBCButton* GetUpdateButton() const { return m_pUpdate; }
    CBCButton* GetPlayersInChatButton() const { return m_pPlayersInChat; }
    CBCButton* GetTopRatedButton() const { return m_pTopRated; }
    CBCButton* GetRecentlyAddedButton() const { return m_pRecentlyAdded; }
    CBCButton* GetQuoteBox() const { return m_pQuoteBox; }

    // Process-wide: the start-up tasks are still to run.
    static bool s_bFirstStart;
    // Process-wide: head-count requests started in this run.
    static int s_nHeadCountRequests;
    // Seconds since 1970 as the news checks see them; tests set their own.
    static int64_t (*s_pNow)();

private:
    // A heading or About starts hovering: the hover check runs until none does.
    void OnButtonHover(CBCButton* button) override;
    bool AnyHeadingHovering() const;

    struct SHeading {
        int group = 0;
        CBCButton* heading = nullptr;
        CBCButton* arrow = nullptr;
        std::vector<CBCButton*> items;
    };
    CWnd* Content();
    CBCButton* AddButton(const CString& caption, const CRect& rect, int id, const wchar_t* image,
                         const wchar_t* overImage, bool subMenu);
    CMaskedBitmap* Picture(const CString& file);
    int TextWidth(const CString& text) const;
    void BuildMenu(int clientWidth);
    void BuildRightColumn(int clientWidth);
    void HandleStartupCommand();
    void StartGameFromRecord(std::unique_ptr<CWorldBuildDesc> settings);
    void QuickStart();
    // Game Setup, then the game from its record.
    void NewGame(bool pbem);
    void LoadGame();
    void LoadLastGame();
    void LoadPBEMGame();
    void LoadLastPBEMGame();
    void JoinPBEMGame();
    // A play-by-email game of the saved-games folder: a hosted one loads with
    // its server world, any other as the client game of that name.
    void OpenPBEMGame(const CString& fileName, const CString& clientName);
    void StartTutorial();
    void StartMessenger();
    // Internet or LAN games: the chat login, then the multiplayer setup.
    void OpenMultiplayer(int mode);
    void ShowAbout();
    static void FadeTheme(bool in);
    static void FadeLoading(bool in);

    CGeneralWindow m_wndPanel;
    std::vector<std::unique_ptr<CBCButton>> m_Controls;  // every control, owned
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Pictures;
    std::vector<SHeading> m_Headings;
    CBCButton* m_pAbout = nullptr;
    CBCButton* m_pTitleLeft = nullptr;
    CBCButton* m_pTitleMiddle = nullptr;
    CBCButton* m_pTitleRight = nullptr;
    CMaskedBitmap* m_pTitleMiddlePicture = nullptr;
    int m_nTitleTiles = 0;
    CBCButton* m_pUserAccount = nullptr;
    CBCButton* m_pUpdate = nullptr;
    CBCButton* m_pPlayersInChat = nullptr;
    CBCButton* m_pLogo = nullptr;
    CBCButton* m_pVersion = nullptr;
    struct SFeaturedItem {
        CString m_strName, m_strAuthor, m_strFileType, m_strFileThread;
    };
    void ReadFeaturedItems();
    void BuildQuoteBox(int clientWidth, int clientHeight);
    void PlaceQuoteBox(int clientWidth, int clientHeight);
    // Creates (once) or refreshes a featured button from its item.
    CBCButton* ShowFeaturedButton(CBCButton* button, const SFeaturedItem& item, int id, int top, int headingId,
                                  const wchar_t* heading);
    void ManualUpdateCheck();

    std::unique_ptr<CBCCurl> m_pVersionRequest;
    std::unique_ptr<CBCCurl> m_pHeadCountRequest;
    SFeaturedItem m_TopRated, m_RecentlyAdded;
    CBCButton* m_pTopRated = nullptr;
    CBCButton* m_pRecentlyAdded = nullptr;
    std::vector<std::vector<CString>> m_Quotes;
    CBCButton* m_pQuoteBox = nullptr;
    int m_nQuoteWidth = 0, m_nQuoteHeight = 0;
    int m_nOpenGroup = kGroupNone;
    bool m_bUpdateAvailable = false;
    bool m_bStartupHandled = false;
    bool m_bHoverTimerSet = false;
};

extern CInitialAppState* g_pInitialAppState;
