/*
 * Runs the setup of a multiplayer game, on the host's side and on the side of those who joined.
 * The host edits rows, a timer sends changed settings to the peers, and each peer replaces its
 * copy and asks for a rules file it lacks. The host accepts first, the players confirm after that,
 * and once no human row is left open the host posts itself the start command. Peers open the world
 * when told that the game is starting. m_pSettings is the shared record: it is given up when a new
 * game starts, so most handlers test it first.
 */
#include "ui/lobby/MultiplayerGameSettingsSubWindow.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "app/ShellUtilities.h"
#include "app/VrelDlg.h"
#include "core/BCString.h"
#include "core/DocumentFileName.h"
#include "core/DocumentFolders.h"
#include "core/IntList.h"
#include "core/LanguageTable.h"
#include "net/MessageManager.h"
#include "net/MessageSetupKinds.h"
#include "net/MessageTarget.h"
#include "net/NetworkBaseObject.h"
#include "net/Notification.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/lobby/LANChatSubWindow.h"
#include "ui/lobby/LoginDialogChatroom.h"
#include "ui/lobby/MultiplayerSetupSeam.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr COLORREF kSetupWhite = RGB(255, 255, 255);
constexpr COLORREF kSetupGrey = RGB(205, 205, 205);
constexpr COLORREF kSetupLine = RGB(170, 175, 190);
constexpr UINT kSetupVisible = WS_CHILD | WS_VISIBLE;

// A copy of the local user's name, of the setup he is in (named after its host) and of his target
// id. The strings stay empty and the id 0 when there is no own target.
struct SOwnUser {
    CString name, setup;
    int id = 0;
};

SOwnUser OwnUser() {
    SOwnUser own;
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets || !targets->GetOwnTarget()) return own;
    // The fields are copied while the lock is held, so callers can use the result without holding
    // it.
    auto lock = targets->Lock();
    own.name = targets->GetOwnTarget()->GetName();
    own.setup = targets->GetOwnTarget()->GetConnectedToGameServer();
    own.id = targets->GetOwnTarget()->GetId();
    return own;
}

bool FindTargetName(int id, CString& name) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    MessageTargetPtr t = targets ? targets->FindMessageTarget(id) : nullptr;
    // A peer that is no longer in the directory gives false, and name keeps its old value.
    if (!t) return false;
    auto lock = targets->Lock();
    name = t->GetName();
    return true;
}


// A name from a peer or the lobby that stays inside the folder it is joined to.
bool IsBareFileName(const CString& name) {
    // "game1" passes. "a/b", "a\b", "..", "a..b" and an empty name are refused, so a joined path
    // cannot lead out of its folder.
    return !name.IsEmpty() && name.FindOneOf(L"/\\") < 0 && name.Find(L"..") < 0;
}

// The save base name of a new game: "2009-Mar05-011530pm".
CString NewSaveBaseName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64], ampm[8];
    std::strftime(stamp, sizeof stamp, "%Y-%b%d-%I%M%S", &local);
    std::strftime(ampm, sizeof ampm, "%p", &local);
    std::string suffix(ampm);
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return CString(qel::Utf8ToWide(std::string(stamp) + suffix));
}

}  // namespace

CString LobbyFilePrefix(const CString& gameName) {
    // Cuts a save name at its side marker: "2009-Mar05-011530pm-Server-1" gives
    // "2009-Mar05-011530pm". The client marker is looked for first, and a name with neither marker
    // comes back whole.
    int at = gameName.Find(L"-Client-");
    if (at < 0) at = gameName.Find(L"-Server-");
    return at < 0 ? gameName : gameName.Left(at);
}

bool CMultiplayerGameSettingsSubWindow::IsHost() {
    const SOwnUser own = OwnUser();
    // The host is the user whose setup bears his own name. The empty test matters: without an own
    // target both strings are empty and would compare equal.
    return !own.name.IsEmpty() && own.setup == own.name;
}

CMultiplayerGameSettingsSubWindow::CMultiplayerGameSettingsSubWindow(std::unique_ptr<ISetupPanelActions> actions)
    : m_pSettings(std::make_shared<CWorldBuildDesc>()), m_pActions(std::move(actions)) {
    m_bNoScrollBars = true;
    // Without actions from the caller the panel takes the program's own, so m_pActions can be used
    // without a test elsewhere.
    if (!m_pActions) m_pActions = MakeSetupPanelActions();
}

CMultiplayerGameSettingsSubWindow::~CMultiplayerGameSettingsSubWindow() {
    // The message manager holds plain pointers to the panel and its chat. Both have to be taken
    // out before they die, or the next notification would reach a destroyed object.
    if (CMessageManager* messages = GetMessageManager()) {
        messages->RemoveObserver(this);
        messages->RemoveObserver(&m_Chat);
    }
    // The user buttons are children of m_UsersList, so they are dropped here while that window
    // object still exists.
    m_UserButtons.clear();
}

// Builds the users list, the settings rows, the chat and the four command buttons, then starts
// listening and starts the timer. The controls come first because the notification handlers and
// the layout use them without testing each one.
BOOL CMultiplayerGameSettingsSubWindow::CreatePanel(IMultiplayerSetupScreen* owner, const CRect& rect,
                                                    CWnd* parent) {
    if (!CGeneralSubWindow::Create(rect, parent)) return FALSE;
    // 1.1
    m_pOwner = owner;
    m_bInternet = owner && owner->GetMode() == IMultiplayerSetupScreen::kModeInternet;
    auto label = [&](std::unique_ptr<CBCStatic2>& w, const CString& text, const CRect& r, COLORREF background) {
        w = std::make_unique<CBCStatic2>();
        w->CreateStatic(text, kSetupVisible, r, this);
        w->m_crBackground = background;
    };
    label(m_pUsersLabel, GetLanguageText(745, L"Users"), CRect(0, 0, 151, 23), kSetupGrey);
    m_UsersList.m_crBackground = kSetupGrey;
    m_UsersList.m_bNoScrollBars = true;
    m_UsersList.Create(CRect(0, 24, 150, 376), this);
    m_UsersList.SetContentSize(100, 100);
    label(m_pLeftSeparator, L"", CRect(151, 0, 152, 2000), kSetupLine);
    // 1.2
    m_Settings.Create(CRect(152, 1, kSettingsRight, 500), this);
    // m_bHost can have been set by ShowHostControls before the window existed, and the rows start
    // in the matching mode.
    m_Settings.m_nMode = m_bHost ? 1 : 3;
    m_Settings.CreateControls();
    // 1.3
    label(m_pRightSeparator, L"", CRect(543, 0, 544, 2000), kSetupLine);
    m_Chat.m_nMode = CChatWindow2::kModeGameSetup;
    m_Chat.m_bVoiceShown = true;
    // The last two numbers are width and height, since 200 could not be a right edge for a left
    // edge of 545. LayoutControls sets the real size below.
    m_Chat.Create(CRect(545, 0, 200, 400), this);
    m_Chat.SetVoiceAvailable(true);
    // 1.4
    struct SButton {
        std::unique_ptr<CBCButton>* button;
        UINT id;
        int textId;
        const wchar_t* text;
        CRect rect;
        const wchar_t* image;
        int ix, iy, tx;
    };
    const SButton buttons[] = {
        {&m_pAcceptButton, kAccept, 1018, L"Accept Settings", CRect(25, 0, 155, 38), L"Data\\Images\\Accept.bmp", 8,
         4, 37},
        {&m_pCancelButton, kCancelAcceptance, 1019, L"Cancel Acceptance", CRect(20, 0, 155, 38),
         L"Data\\Images\\Stop.bmp", 8, 4, 40},
        {&m_pLoadButton, kLoadGame, 29, L"Load Game", CRect(250, 0, 355, 38), L"Data\\Images\\UI-LoadIcon.bmp", 0, 4,
         42},
        {&m_pResetButton, kReset, 1020, L"Reset", CRect(250, 0, 320, 38), L"Data\\Images\\Reset.bmp", 8, 8, 35},
    };
    // The buttons are created without WS_VISIBLE, so none shows until ShowHostControls decides by
    // role.
    for (const SButton& b : buttons) {
        auto picture = std::make_unique<CMaskedBitmap>();
        picture->LoadImageFile(b.image, kMagenta, FALSE);
        *b.button = std::make_unique<CBCButton>();
        (*b.button)->Create(GetLanguageText(b.textId, b.text), WS_CHILD, b.rect, this, b.id);
        (*b.button)->AddImage(picture.get(), b.ix, b.iy, kMagenta, FALSE);
        (*b.button)->m_crBackground = kSetupWhite;
        (*b.button)->m_nCaptionX = b.tx;
        (*b.button)->m_nCaptionY = 11;
        // The button got a plain pointer with FALSE as the last argument, so the picture is kept
        // here for as long as the panel lives.
        m_Pictures.push_back(std::move(picture));
    }
    ShowHostControls(m_bHost);
    m_pCancelButton->ShowWindow(SW_HIDE);
    // 1.5
    if (CMessageManager* messages = GetMessageManager()) {
        // The chat is an observer of its own, beside the panel. The destructor takes both out
        // again.
        messages->AddObserver(this);
        messages->AddObserver(&m_Chat);
    }
    // 1.6
    CRect client;
    GetClientRect(&client);
    LayoutControls(client.Width(), client.Height());
    // Ticks every 2000 ms, so a burst of edits goes out as one message instead of one for each
    // edit.
    SetTimer(kSettingsTimer, 2000);
    m_bTimerRunning = true;
    RefreshUsersList();
    return TRUE;
}

void CMultiplayerGameSettingsSubWindow::OnSize(UINT type, int cx, int cy) {
    CGeneralSubWindow::OnSize(type, cx, cy);
    // A size message can arrive while Create is still running. The reset button is the last of the
    // four to be made, so once it exists the others do too.
    if (m_pResetButton) LayoutControls(cx, cy);
}

// The users list and the settings rows keep their widths and follow the height; the chat takes the
// remaining width. With h = 400 the rows get 358 and the buttons start at 362, which leaves their
// 38 pixels at the bottom.
void CMultiplayerGameSettingsSubWindow::LayoutControls(int w, int h) {
    // In a very low window the difference goes below zero: h = 20 gives -5, and max turns it into
    // 1.
    m_UsersList.SetWindowPos(nullptr, 0, 0, kUsersWidth, std::max(1, h - 25), SWP_NOMOVE | SWP_NOZORDER);
    m_UsersList.ReadViewSize();
    m_Settings.SetWindowPos(nullptr, 0, 0, kSettingsRight - kUsersWidth, std::max(1, h - 42),
                            SWP_NOMOVE | SWP_NOZORDER);
    m_Settings.ReadViewSize();
    m_Chat.SetWindowPos(nullptr, 0, 0, std::max(1, w - kSettingsRight - 5), std::max(1, h),
                        SWP_NOMOVE | SWP_NOZORDER);
    m_pAcceptButton->SetWindowPos(nullptr, kUsersWidth + 5, h - 38, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Accept and Cancel Acceptance share one position, so whoever shows one has to hide the other.
    m_pCancelButton->SetWindowPos(nullptr, kUsersWidth + 5, h - 38, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pLoadButton->SetWindowPos(nullptr, kUsersWidth + 160, h - 38, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_pResetButton->SetWindowPos(nullptr, kUsersWidth + 315, h - 38, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void CMultiplayerGameSettingsSubWindow::ShowHostControls(bool host) {
    // The role is stored even before the controls exist; CreatePanel reads it and calls this
    // method again.
    m_bHost = host;
    if (!m_pAcceptButton) return;
    for (CBCButton* b : {m_pAcceptButton.get(), m_pLoadButton.get(), m_pResetButton.get()})
        b->ShowWindow(host ? SW_SHOW : SW_HIDE);
    // For a guest the cancel button goes too. For a host its state is left as it is, since it
    // depends on his acceptance and not on his role.
    if (!host) m_pCancelButton->ShowWindow(SW_HIDE);
    ApplyMode(host ? 1 : 3);
}

void CMultiplayerGameSettingsSubWindow::ShowJoinHint() {
    // The hint is for guests; the host's own setup gets no such line.
    if (IsHost()) return;
    AddLine(4, CString(),
            L"You have joined the game setup. The host gives you a player slot and accepts the settings; then "
            L"press Accept Settings below.");
}

// The modes seen here are 1 for a host who edits, 2 for a new game he has accepted, 3 for a guest,
// 4 for a loaded game and 5 for a loaded game he has accepted. The start command works in modes 2
// and 5.
void CMultiplayerGameSettingsSubWindow::ApplyMode(int mode) {
    m_Settings.m_nMode = mode;
    // The mode is kept even without a window, while the refresh needs the controls.
    if (!m_Settings.m_hWnd) return;
    m_Settings.RefreshControls();
    m_Settings.ShowRulesName();
}

void CMultiplayerGameSettingsSubWindow::ResetChat() {
    m_Chat.ClearChat();
    // Needed because OnEndedGameSetup switches the chat off when a host ends his setup. Without
    // this line the next setup would begin with a dead chat.
    m_Chat.SetChatEnabled(true);
}

void CMultiplayerGameSettingsSubWindow::SetPushToTalk(bool on) {
    // A repeated call with the same state ends here, so the network object hears of changes and
    // not of repeats.
    if (on == m_bPushToTalk) return;
    m_bPushToTalk = on;
    m_Chat.m_bMicrophoneOn = on;
    m_Chat.UpdateMicrophoneButton();
    if (CNetworkBaseObject* network = GetNetworkObject()) network->SetVoiceTransmit(on);
}

bool CMultiplayerGameSettingsSubWindow::IsRulesRequested(const CString& name) const {
    return std::find(m_RequestedRules.begin(), m_RequestedRules.end(), name) != m_RequestedRules.end();
}

void CMultiplayerGameSettingsSubWindow::AddRequestedRules(const CString& name) { m_RequestedRules.push_back(name); }

void CMultiplayerGameSettingsSubWindow::RemoveRequestedRules(const CString& name) {
    // Removes each entry equal to the name, so that a later settings message can ask for the file
    // again.
    std::erase(m_RequestedRules, name);
}

void CMultiplayerGameSettingsSubWindow::AddLine(int kind, const CString& user, const CString& text) {
    m_Chat.AddLine(kind, user, CString(), text);
}

void CMultiplayerGameSettingsSubWindow::OnRulesDownloadComplete(const CString& name, int bytes) {
    // Whole thousands of bytes, rounded down: 52900 bytes show as 52 Kb.
    AddLine(25, CString(), FormatString(GetLanguageText(1030, L"Download Complete (%d Kb)").GetString(), bytes / 1000));
    RemoveRequestedRules(name);
    // The rows were filled while the rules file was missing, so they are filled again from the
    // same settings. A file that the current settings do not name needs no refresh.
    if (m_pSettings && m_pSettings->m_strUnitsetFileName == name && m_Settings.m_hWnd) {
        m_Settings.SetSettings(*m_pSettings);
        m_Settings.ShowRulesMissing(false);
    }
}

void CMultiplayerGameSettingsSubWindow::OnRulesDownloadFailed(const CString& name, const CString& reason) {
    AddLine(25, CString(), FormatString(GetLanguageText(1031, L"Download Failed. %s").GetString(), reason));
    // Taking the name off the list allows a new try: the next settings message from the host
    // requests the file again if it is still missing.
    RemoveRequestedRules(name);
}

// ---------------------------------------------------------------------------
// Users list

void CMultiplayerGameSettingsSubWindow::RefreshUsersList() {
    if (!m_UsersList.m_hWnd) return;
    // Dropped before the manager is looked up, so without a manager the list ends up empty rather
    // than out of date.
    m_UserButtons.clear();
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets) return;
    // The name of the setup the local user is in. A peer is listed when its own setup name equals
    // this one, it is connected and it is not a server.
    const CString setup = OwnUser().setup;
    int n = 0;
    for (const MessageTargetPtr& t : targets->GetTargets()) {
        CString name, version;
        int skill = 1;
        {
            // The lock covers the copying of the fields and ends before any window is created or
            // image loaded.
            auto lock = targets->Lock();
            if (!t->IsConnected() || t->GetConnectedToGameServer() != setup || t->GetType() == enumTargetServer)
                continue;
            name = t->GetName();
            version = t->m_strApplicationVersion;
            skill = t->m_iSkill;
        }
        // Rows are 24 high and move with the scroll position: the third row (n = 2) at a scroll of
        // 30 lies at 1 - 30 + 48 = 19.
        const int y = 1 - m_UsersList.m_nScrollY + 24 * n;
        auto button = std::make_unique<CBCButton>();
        button->Create(CaptionOfName(name), kSetupVisible, CRect(0, y, kUsersWidth, y + 24), &m_UsersList,
                       static_cast<UINT>(10000 + n));
        button->m_crBackground = kSetupWhite;
        button->SetTextOffsetX(28);
        auto rank = std::make_unique<CMaskedBitmap>();
        rank->LoadImageFile(RankImageFile(skill), kMagenta, FALSE);
        // The button takes the image over: release() gives up the pointer and TRUE goes along as
        // the last argument. The alert image below is handed over in the same way.
        button->AddImage(rank.release(), 10, 4, kMagenta, TRUE);
        const CString warning = VersionWarningText(version);
        if (!warning.IsEmpty()) {
            auto alert = std::make_unique<CMaskedBitmap>();
            alert->LoadImageFile(L"Data\\Images\\Alert2.png", kMagenta, FALSE);
            button->AddImage(alert.release(), 110, 4, kMagenta, TRUE);
            button->SetTooltipText(warning);
        }
        m_UserButtons.push_back(std::move(button));
        ++n;
    }
    // The height follows the number of rows: three users give 1 + 72 = 73.
    m_UsersList.SetContentSize(100, 1 + 24 * n);
}

// ---------------------------------------------------------------------------
// Commands

BOOL CMultiplayerGameSettingsSubWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Clicks on buttons and the commands this panel posts to itself have a high word of 0; other
    // notifications go to the base class.
    if (HIWORD(wParam) != 0) return CGeneralSubWindow::OnCommand(wParam, lParam);
    switch (id) {
        case kAccept: OnAcceptSettings(); return TRUE;
        case kCancelAcceptance: OnCancelAcceptance(); return TRUE;
        case kReset: OnReset(); return TRUE;
        case kLoadGame: OnLoadGame(); return TRUE;
        // No button of this panel sends this command or the next one. They are posted by
        // AfterAcceptance and OnGameStarting, so they run after the network handler has returned.
        case kStartGame: OnStartGame(); return TRUE;
        case kJoinStartedGame: OnJoinStartedGame(); return TRUE;
        default: break;
    }
    // The settings panel's own commands stay with it; nothing else goes up.
    if (id >= 10000 && id < 11000) return TRUE;
    return CGeneralSubWindow::OnCommand(wParam, lParam);
}

void CMultiplayerGameSettingsSubWindow::OnTimer(uintptr_t id) {
    if (id == kSettingsTimer) {
        OnSettingsTimer();
        return;
    }
    CGeneralSubWindow::OnTimer(id);
}

// The rows hold no computer player's target id: the ids given at the
// acceptance stay, or a copy sent later names those players under no id and
// the host starts the game under new ones.
void CMultiplayerGameSettingsSubWindow::TakeSettingsFromRows() {
    // Remembers the ids by player number before GetSettings overwrites the record. If computer
    // player 3 had id 5012, the rows bring back none, and the loop below puts 5012 in again.
    std::map<int, int> computerIds;
    for (const auto& p : m_pSettings->m_Players)
        if (!p->IsHuman() && p->m_iMessageTargetId > 0) computerIds[p->m_iNumber] = p->m_iMessageTargetId;
    m_Settings.GetSettings(*m_pSettings);
    // A slot that has become human in the meantime does not get the old computer id.
    for (const auto& p : m_pSettings->m_Players)
        if (auto kept = computerIds.find(p->m_iNumber); kept != computerIds.end() && !p->IsHuman())
            p->m_iMessageTargetId = kept->second;
}

void CMultiplayerGameSettingsSubWindow::SendSettingsTo(int recipient) {
    if (!m_pSettings) return;
    // The record is brought up to date from the rows first, so a peer gets what the host sees at
    // this moment.
    TakeSettingsFromRows();
    m_pActions->SendGameSettings(recipient, *m_pSettings);
}

void CMultiplayerGameSettingsSubWindow::OnSettingsTimer() {
    // Guests do not send. The record is null after the start of a game, so a late tick ends here
    // too.
    if (!IsHost() || !m_Settings.m_bChanged || !m_pSettings) return;
    // Cleared before the sending, so an edit made after this tick sets the flag again and goes out
    // with the next one.
    m_Settings.m_bChanged = false;
    SendSettingsTo(0);
    if (m_bInternet) {
        // An empty game name means a game not yet saved. The lobby entry then gets an empty id and
        // prefix and carries just the summary text.
        const CString& name = m_pSettings->m_strGameName;
        m_pActions->UpdateLobbyGame(m_Settings.GetSummaryText(), name.IsEmpty() ? CString() : m_pSettings->m_strGameId,
                                    name.IsEmpty() ? CString() : LobbyFilePrefix(name));
    }
}

// For a guest this confirms settings the host has accepted. For the host it checks the players,
// fixes the ids and the save name, and asks the others to confirm.
void CMultiplayerGameSettingsSubWindow::OnAcceptSettings() {
    const SOwnUser own = OwnUser();
    if (!IsHost()) {
        // The guest's own row is not marked here; the host marks it when the confirmation reaches
        // OnSetupSignal11.
        m_pActions->SendConfirmed();
        m_pAcceptButton->ShowWindow(SW_HIDE);
        m_pCancelButton->ShowWindow(SW_SHOW);
        return;
    }
    if (!m_pSettings) return;
    // The start checks.
    if (m_Settings.HasDuplicateFlags()) {
        m_pActions->ShowError(GetLanguageText(53, L"Error"), GetLanguageText(1023, L"Two players have the same flag"));
        return;
    }
    // Reads the rows directly, without saving the computer players' old ids, because the loop
    // below gives those players new ones.
    m_Settings.GetSettings(*m_pSettings);
    const int humans = m_pSettings->GetHumanPlayerCount();
    if (humans == 0) {
        m_pActions->ShowError(GetLanguageText(99, L"Warning"),
                              GetLanguageText(1024, L"There are no players in this game."));
        return;
    }
    // A game with one human is allowed, but the host has to agree to it first.
    if (humans == 1 && !m_pActions->AskSinglePlayer()) return;
    // 1. A new game gets its id and save name.
    if (m_pSettings->m_strGameName.IsEmpty()) {
        // The base name is put in m_strAuxText, and m_strGameName is not filled here. Guests rely
        // on that: an empty game name tells OnJoinStartedGame that this is a new game and not a
        // loaded one.
        m_pSettings->m_strGameId = CBCString::MakeUniqueId();
        const CString base = NewSaveBaseName();
        AddLine(4, CString(),
                FormatString(GetLanguageText(1021, L"Game will be saved as %s.").GetString(),
                             GetServerSaveGameName(base, m_pSettings->GetLocalPlayerNumber())));
        m_pSettings->m_strAuxText = base;
    }
    // 2.
    if (CMapSettingsPlayer* row = m_Settings.FindRowByName(own.name)) row->m_bAccepted = true;
    // Blocks OnReset until the host withdraws his acceptance.
    m_bAccepted = true;
    m_pAcceptButton->ShowWindow(SW_HIDE);
    m_pCancelButton->ShowWindow(SW_SHOW);
    m_pLoadButton->ShowWindow(SW_HIDE);
    m_pResetButton->ShowWindow(SW_HIDE);
    // Locks the rows into the accepted form of the current mode: 4 becomes 5 and anything else
    // becomes 2. OnStartGame later tells a loaded game from a new one by this number.
    ApplyMode(m_Settings.m_nMode == 4 ? 5 : 2);
    // 3.
    CIntList recipients;
    // Humans with a target id become recipients of the signal. Computer players get random ids
    // now, so that the copy sent below and the record the host starts from name them alike.
    for (const auto& p : m_pSettings->m_Players) {
        if (p->IsHuman()) {
            if (p->m_iMessageTargetId > 0) recipients.AddSortedFromBack(p->m_iMessageTargetId);
        } else {
            p->m_iMessageTargetId = GenerateRandomId();
        }
    }
    // 4.
    m_pActions->SendGameSettings(0, *m_pSettings);
    // The final settings leave before the signal, because the signal is what makes the Accept
    // button appear on a guest's side.
    m_pActions->SendHostAccepted(recipients);
}

// The host reopens the setup for editing and tells the others; a guest takes back just his own
// confirmation.
void CMultiplayerGameSettingsSubWindow::OnCancelAcceptance() {
    if (IsHost()) {
        if (CMapSettingsPlayer* row = m_Settings.FindRowByName(OwnUser().name)) row->m_bAccepted = false;
        m_pActions->SendHostWithdrew();
        m_bAccepted = false;
        m_pAcceptButton->ShowWindow(SW_SHOW);
        m_pCancelButton->ShowWindow(SW_HIDE);
        m_pLoadButton->ShowWindow(SW_SHOW);
        m_pResetButton->ShowWindow(SW_SHOW);
        // The reverse of the step in OnAcceptSettings: 5 goes back to 4 and anything else to 1, so
        // a loaded game stays a loaded one.
        ApplyMode(m_Settings.m_nMode == 5 ? 4 : 1);
        return;
    }
    m_pActions->SendWithdrew();
    m_pAcceptButton->ShowWindow(SW_SHOW);
    m_pCancelButton->ShowWindow(SW_HIDE);
}

void CMultiplayerGameSettingsSubWindow::OnReset() {
    // An accepted setup cannot be reset, since the others may already have confirmed it.
    if (!IsHost() || m_bAccepted || !m_pSettings) return;
    m_pSettings->ResetToDefaults();
    m_Settings.SetSettings(*m_pSettings);
    m_Settings.ResetPlayerRows();
    ApplyMode(1);
    // Nothing is sent to the peers here; the flag makes the next timer tick do it.
    m_Settings.m_bChanged = true;
    if (m_bInternet) m_pActions->LoadingLobbyGame(m_Settings.GetSummaryText(), CString(), CString());
}

void CMultiplayerGameSettingsSubWindow::OnLoadGame() {
    if (!IsHost()) return;
    CLoadSaveDialog2 dialog(this);
    dialog.m_abGameKinds[0] = true;
    // A cancelled dialog or an empty path leaves the current setup as it is.
    if (dialog.DoModal() != IDOK || dialog.m_strPath.IsEmpty()) return;
    LoadSavedGame(dialog.m_strPath);
}

void CMultiplayerGameSettingsSubWindow::LoadSavedGame(const CString& path) {
    // A local record: m_pSettings is not touched here. It takes the loaded values from the rows
    // when TakeSettingsFromRows runs before the next send.
    CWorldBuildDesc loaded;
    CString title, gameId;
    int turn = 0;
    if (!m_pActions->ReadSavedGame(path, loaded, title, turn, gameId)) return;
    // Ids and names saved with the file belong to earlier connections. They are emptied so that
    // each player can claim his slot again; OnSetupGameReply refuses a row that already bears
    // another name.
    for (auto& p : loaded.m_Players) {
        p->m_iMessageTargetId = -1;
        p->m_strMessageTargetName.Empty();
    }
    // Kept for OnStartGame, which adds ".game" to it to name the file to load.
    m_strLoadedGameTitle = title;
    m_Settings.SetSettings(loaded);
    m_Settings.SetLoadedGame(title, turn);
    m_Settings.m_nMode = 4;
    m_Settings.SetGameId(gameId);
    CString base;
    bool host = false;
    int player = 0;
    // The player number in the title says whose save this is, and that row goes to the local user.
    // It stays 0 when the title holds none, and then no row is assigned.
    ParseMultiplayerSaveGameName(title, &base, &host, &player);
    if (player > 0) {
        const SOwnUser own = OwnUser();
        m_Settings.AssignPlayerRow(player, own.name, own.id, turn);
    }
    ApplyMode(4);
    m_Settings.m_bChanged = true;
    if (m_bInternet) m_pActions->LoadingLobbyGame(m_Settings.GetSummaryText(), gameId, loaded.m_strAuxText);
}

// Hands the settings over to the new or loaded game, then sends the list of users to the remote
// peers.
void CMultiplayerGameSettingsSubWindow::OnStartGame() {
    const int mode = m_Settings.m_nMode;
    // The command was posted, so things may have changed since. If the host has withdrawn, the
    // mode is back at 1 or 4; after a first start of the game the record is gone.
    if ((mode != 2 && mode != 5) || !m_pSettings) return;
    auto record = std::make_unique<CWorldBuildDesc>();
    {
        // The record is copied by writing it to a stream and reading it back, so the game gets one
        // that shares nothing with the panel.
        CByteStream copy;
        m_pSettings->Serialize(copy);
        // Writing leaves the position at the end, so it goes back to 0 before the reading.
        copy.SetPosition(0);
        record->Deserialize(copy);
    }
    // From here on the null record tells the timer, the claims and a second start command that the
    // setup is over.
    m_pSettings.reset();
    if (mode == 2)
        m_pActions->StartNewGame(std::move(record));
    else
        m_pActions->LoadHostGame(m_strLoadedGameTitle + L".game", std::move(record));
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (!targets) return;
    // The ids are collected under the lock and the messages sent after it is released, so no send
    // runs while the directory is locked.
    std::vector<int> remote;
    {
        auto lock = targets->Lock();
        for (const MessageTargetPtr& t : targets->GetTargets())
            if (t->GetConnectionType() != enumConnectionLocal && t != targets->GetOwnTarget())
                remote.push_back(t->GetId());
    }
    for (int id : remote) m_pActions->SendGameServerUsers(id);
}

// A guest enters the started game: with an empty game name he opens a new world from the settings,
// otherwise he loads his own save of the same game.
void CMultiplayerGameSettingsSubWindow::OnJoinStartedGame() {
    if (!m_pSettings) return;
    if (m_pSettings->m_strGameName.IsEmpty()) {
        auto record = std::make_unique<CWorldBuildDesc>();
        CByteStream copy;
        m_pSettings->Serialize(copy);
        copy.SetPosition(0);
        record->Deserialize(copy);
        m_pSettings.reset();
        m_pActions->OpenClientWorld(std::move(record));
        return;
    }
    const CString own = OwnUser().name;
    int player = 0;
    for (const auto& p : m_pSettings->m_Players)
        if (p->m_strMessageTargetName == own) player = p->m_iNumber;
    // Without a slot in the settings there is no save to open, so the user stays where he is.
    if (player <= 0) return;
    const CString save = GetClientSaveGameName(false, m_pSettings->m_strGameName, player);
    // The game's name came from the host: only a bare name of the saved games folder.
    if (!IsBareFileName(m_pSettings->m_strGameName) || !IsBareFileName(save)) return;
    // Pairs the players of the save with the targets now connected, as the host's final settings
    // name them.
    std::vector<CPlayerTargetMatch> matches;
    m_pSettings->AddPlayerTargetMatches(matches);
    m_pActions->LoadClientGame(save, matches);
}

// ---------------------------------------------------------------------------
// Acceptance

bool CMultiplayerGameSettingsSubWindow::LocalUserHasRow() const {
    // Goes by name, not by target id, and looks at the rows rather than at m_pSettings.
    const CString own = OwnUser().name;
    for (const auto& row : m_Settings.m_Rows)
        if (row->IsHuman() && row->m_strTargetName == own) return true;
    return false;
}

void CMultiplayerGameSettingsSubWindow::MarkAccepted(int senderId, bool accepted) {
    CString name;
    // A signal from a sender the directory does not know changes nothing, and neither does one
    // from a user without a row.
    if (!FindTargetName(senderId, name)) return;
    if (CMapSettingsPlayer* row = m_Settings.FindRowByName(name)) row->m_bAccepted = accepted;
}

bool CMultiplayerGameSettingsSubWindow::HaveAllPlayersAccepted() {
    // The smaller number wins, so a count of 4 with 3 rows made looks at 3 and does not run past
    // the end.
    const int count = std::min<int>(m_Settings.m_nPlayerCount, static_cast<int>(m_Settings.m_Rows.size()));
    for (int i = 0; i < count; ++i) {
        const CMapSettingsPlayer& row = *m_Settings.m_Rows[i];
        // Computer players and locked rows do not hold up the start; one open human row is enough
        // to say no.
        if (row.IsHuman() && !row.m_bLocked && !row.m_bAccepted) return false;
    }
    // A true answer also stops the settings timer, so call this when a start may follow and not as
    // a mere query. The flag keeps a second call from stopping it twice.
    if (m_bTimerRunning) {
        KillTimer(kSettingsTimer);
        m_bTimerRunning = false;
    }
    return true;
}

// Runs after each acceptance on each side. The host starts the game, a guest with a slot waits for
// the start message, and a guest without one leaves the connection.
void CMultiplayerGameSettingsSubWindow::AfterAcceptance() {
    if (!HaveAllPlayersAccepted()) return;
    if (IsHost()) {
        // Posted rather than called, so the handler of the signal finishes before OnStartGame
        // gives up the record.
        PostMessage(WM_COMMAND, kStartGame, 0);
        return;
    }
    if (!LocalUserHasRow()) m_pActions->CloseMultiplayerConnections();
}

// The host has accepted. A guest with a slot now gets the Accept button, and one without a slot is
// told why he gets none.
void CMultiplayerGameSettingsSubWindow::OnSetupSignal9(int senderId) {
    MarkAccepted(senderId, true);
    if (!IsHost() && LocalUserHasRow()) {
        m_pAcceptButton->ShowWindow(SW_SHOW);
        m_pCancelButton->ShowWindow(SW_HIDE);
    } else if (!IsHost()) {
        AddLine(4, CString(), L"The host has accepted the settings, but you have no player slot: ask the host for one.");
    }
    AfterAcceptance();
}

void CMultiplayerGameSettingsSubWindow::OnSetupSignal11(int senderId) {
    // A guest's confirmation. The last one outstanding makes AfterAcceptance start the game on the
    // host's side.
    MarkAccepted(senderId, true);
    AfterAcceptance();
}

// A withdrawal opens the row again. It can only delay the start, so no check follows.
void CMultiplayerGameSettingsSubWindow::OnSetupSignal12(int senderId) { MarkAccepted(senderId, false); }

void CMultiplayerGameSettingsSubWindow::OnSetupSignal10(int) {
    if (IsHost()) return;
    // With the host's acceptance gone there is nothing to confirm, so both buttons stay hidden
    // until the next signal 9.
    m_pAcceptButton->ShowWindow(SW_HIDE);
    m_pCancelButton->ShowWindow(SW_HIDE);
}

void CMultiplayerGameSettingsSubWindow::OnGameStarting(int) {
    // Posted so that the network handler returns before the world is opened. The host is left out
    // because he starts through OnStartGame.
    if (!IsHost()) PostMessage(WM_COMMAND, kJoinStartedGame, 0);
}

// ---------------------------------------------------------------------------
// Settings from the host

void CMultiplayerGameSettingsSubWindow::OnGameSettings(std::shared_ptr<CWorldBuildDesc> settings, int) {
    // The host's own record is the source, so a copy that comes in must not replace it.
    if (IsHost() || !settings) return;
    const SOwnUser own = OwnUser();
    // 1. A loaded game: claim the own row once.
    const CString& game = settings->m_strGameName;
    // m_pSettings still holds the previous copy here, so the name differs just at the first
    // message of a game, and repeated settings do not repeat the claim. This is why the step has
    // to come before the new record is stored.
    if (!game.IsEmpty() && (!m_pSettings || m_pSettings->m_strGameName != game) && IsBareFileName(game)) {
        CString title;
        int player = 0;
        FindClientSaveGame(game, &title, &player);
        // player stays 0 when no save of this game is found. The title is checked as well, because
        // it becomes part of a path.
        if (player > 0 && IsBareFileName(title)) {
            CWorldBuildDesc saved;
            CString savedTitle, savedId;
            int turn = 0;
            if (m_pActions->ReadSavedGame(qel::JoinPath(GetSavedGamesFolder(), title + L".game"), saved, savedTitle,
                                          turn, savedId))
                m_pActions->SendLoadedGameClaim(game, player, own.name, turn);
        }
    }
    // 2.
    m_pSettings = settings;
    // The stored record is current even without a window; the rows are filled when there is one.
    if (m_Settings.m_hWnd) m_Settings.SetSettings(*settings);
    // 3-4. The rules set.
    const CString rules = settings->m_strUnitsetFileName;
    if (m_pActions->HasRulesSet(rules)) {
        if (m_Settings.m_hWnd) m_Settings.ShowRulesMissing(false);
        return;
    }
    // The settings arrive again after each change of the host's, so a rules file already asked for
    // is not requested twice. The name leaves the list when the download ends or fails.
    if (IsRulesRequested(rules) || rules.IsEmpty()) return;
    AddRequestedRules(rules);
    CString title, author, version;
    SplitDocumentFileName(rules, &title, &author, &version);
    AddLine(25, CString(),
            FormatString(GetLanguageText(1022, L"Downloading Rules: %s (%s) Version %s").GetString(), title, author,
                         version));
    CMessageTargetManager* targets = GetMessageTargetManager();
    // The rules come from the host, who is found by name since own.setup holds the name of the
    // setup's host.
    MessageTargetPtr host = targets ? targets->FindMessageTargetByName(own.setup) : nullptr;
    if (host) m_pActions->SendRulesRequest(host->GetId(), rules);
}

// A guest claims his slot in a loaded game. The claim is granted if it names the current game, the
// sender is known and has no other row, and the slot is free or already his.
void CMultiplayerGameSettingsSubWindow::OnSetupGameReply(const CString& gameName, int player, const CString&,
                                                         int senderId, int turn) {
    if (!IsHost() || !m_pSettings) return;
    // The rows may be newer than the record, for instance right after a load, so the record is
    // refreshed before the game names are compared.
    if (m_Settings.m_hWnd) TakeSettingsFromRows();
    if (m_pSettings->m_strGameName.IsEmpty() || m_pSettings->m_strGameName != gameName) return;
    // The row goes to the sender as the directory knows him, whatever name the claim carries.
    CString sender;
    if (!FindTargetName(senderId, sender)) return;
    CMapSettingsPlayer* row = m_Settings.FindRow(player);
    if (!row) return;
    // One slot for each user: a sender who already sits in another row gets no second one.
    for (const auto& other : m_Settings.m_Rows)
        if (other.get() != row && !other->m_strTargetName.IsEmpty() && other->m_strTargetName == sender) return;
    // A slot held by someone else is not taken away. A repeated claim by the same user passes and
    // assigns the row again.
    if (!row->m_strTargetName.IsEmpty() && row->m_strTargetName != sender) return;
    m_Settings.AssignPlayerRow(player, sender, senderId, turn);
    // The next timer tick sends the new assignment to the peers.
    m_Settings.m_bChanged = true;
}

// ---------------------------------------------------------------------------
// Peers

void CMultiplayerGameSettingsSubWindow::OnNewMessageTarget(CNewMessageTargetConnectNotification* n) {
    if (n && m_pOwner) {
        // Coming back to a running game: the own target is marked as being in that host's setup,
        // and the main window gets the rejoin command by post.
        if (!m_pOwner->m_strRejoinHost.IsEmpty() && n->m_strName == m_pOwner->m_strRejoinHost) {
            CMessageTargetManager* targets = GetMessageTargetManager();
            if (targets && targets->GetOwnTarget()) {
                auto lock = targets->Lock();
                targets->GetOwnTarget()->SetConnectedToGameServer(n->m_strName);
            }
            if (g_pMainDlg) g_pMainDlg->PostMessage(WM_COMMAND, kRejoinCommand, 0);
        } else if (!m_pOwner->m_strJoinHost.IsEmpty() && n->m_strName == m_pOwner->m_strJoinHost) {
            // The host asked for from the lobby has connected: his setup is joined.
            const CString host = m_pOwner->m_strJoinHost;
            // Emptied before the join, so that another notification for the same host does not
            // join again. The name was copied first because JoinGameSetup still needs it.
            m_pOwner->m_strJoinHost.Empty();
            m_pOwner->m_strJoinAddress.Empty();
            if (GetConnectedGameServer() != host) m_pOwner->JoinGameSetup(host);
        }
    }
    // A newcomer gets the settings at once; the timer would send them just after the next change.
    if (n && IsHost()) SendSettingsTo(n->m_iTargetId);
    m_Chat.Beep(true);
    RefreshUsersList();
}

void CMultiplayerGameSettingsSubWindow::OnConnectedToGameServer(CMessage2_ConnectedToGameServer* message) {
    if (!message) return;
    CString name;
    if (!FindTargetName(message->m_iUserId, name)) return;
    AddLine(15, name, CString());
    // The host's own entry into his setup comes through here as well and needs no copy of the
    // settings.
    if (message->m_iUserId != OwnUser().id && IsHost()) SendSettingsTo(message->m_iUserId);
    m_Chat.Beep(true);
    RefreshUsersList();
}

void CMultiplayerGameSettingsSubWindow::OnDisconnectedFromGameServer(CMessage2_DisconnectedFromGameServer* message) {
    if (!message) return;
    CString name;
    // The name has to be looked up in the directory, so the message of an unknown user leaves no
    // line.
    if (!FindTargetName(message->m_iUserId, name)) return;
    AddLine(17, name, CString());
    m_Chat.Beep(false);
    RefreshUsersList();
}

void CMultiplayerGameSettingsSubWindow::OnUserDisconnected(CUserDisconnectedNotification* n) {
    // A user who was in no setup leaves without a line or a sound here.
    if (!n || n->m_strConnectedToGameServer.IsEmpty()) return;
    AddLine(18, n->m_strName, CString());
    m_Chat.Beep(false);
    CMessageTargetManager* targets = GetMessageTargetManager();
    // The setup name is emptied if the target is still in the directory, and the refresh below
    // then no longer counts him among this setup's users.
    if (MessageTargetPtr t = targets ? targets->FindMessageTarget(n->m_iTargetId) : nullptr) {
        auto lock = targets->Lock();
        t->SetConnectedToGameServer(CString());
    }
    RefreshUsersList();
}

// Does the same as OnUserDisconnected, but with line kind 19 for a connection that broke off. The
// name comes from the notification, so it works when the target is already gone.
void CMultiplayerGameSettingsSubWindow::OnUserConnectionLost(CUserConnectionLostNotification* n) {
    if (!n || n->m_strConnectedToGameServer.IsEmpty()) return;
    AddLine(19, n->m_strName, CString());
    m_Chat.Beep(false);
    CMessageTargetManager* targets = GetMessageTargetManager();
    if (MessageTargetPtr t = targets ? targets->FindMessageTarget(n->m_iTargetId) : nullptr) {
        auto lock = targets->Lock();
        t->SetConnectedToGameServer(CString());
    }
    RefreshUsersList();
}

void CMultiplayerGameSettingsSubWindow::OnGameServerUsers() { RefreshUsersList(); }

void CMultiplayerGameSettingsSubWindow::OnEndedGameSetup(CMessage2_EndedGameSetup* message) {
    if (!message) return;
    CString name;
    // Reacts just to the host of the setup the user is in; another host ending his own leaves this
    // chat usable. ResetChat switches it on again.
    if (FindTargetName(message->GetSender(), name) && name == OwnUser().setup) m_Chat.SetChatEnabled(false);
}
