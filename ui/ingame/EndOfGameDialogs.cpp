/*
 * Builds two modal notices, one for the end of the whole game and one for a player who drops out
 * while it goes on. Callers fill in the public fields first, because OnInitDialog reads them once
 * to choose picture, title and text and then lays everything out from top to bottom on one label.
 * Players are looked up by number through the common state, with fallback names and flags where
 * that finds nothing. ShowPlayerLostNotice connects the second dialog to the running game once
 * InstallPlayerLostNotice has registered it.
 */
#include "ui/ingame/EndOfGameDialogs.h"

#include <algorithm>

#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/ShellUtilities.h"
#include "core/LanguageTable.h"
#include "mapview/images/AppImages.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGamePictures.h"
#include "world/EndGameState.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {
constexpr COLORREF kEndOfGameDialogsWhite = RGB(255, 255, 255);


const CPlayer* FindPlayer(int number) {
    // Null is a normal answer here, both without a common state and for a number it does not know,
    // so callers test it before use.
    if (!g_pCommonState) return nullptr;
    return g_pCommonState->GetPlayer(number);
}

// The player's flag from the bundle, else the named fallback.
CMaskedBitmap* FlagOf(const CPlayer* player, const wchar_t* fallback) {
    // The bundle is searched by flag name without extension, so "China.bmp" is looked up as
    // "China". A known player whose flag is not found gets the unowned flag; the caller's fallback
    // serves only when there is no player at all.
    if (player && g_pAppImages) {
        CString title = player->GetFlagName();
        if (title.Right(4) == L".bmp") title = title.Left(title.GetLength() - 4);
        if (CMaskedBitmap* flag = g_pAppImages->FindFlagBitmap(title)) return flag;
    }
    return InGamePicture(player ? CString(L"Data\\Images\\Flags\\(Unowned).bmp") : CString(fallback));
}

// The face name comes from the language table, so a translation can choose another font; Arial is
// the default. Both dialogs call this before they add text that points at the font.
void CreateTitleFont(CFont& font) {
    font.CreateFont(21, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, GetLanguageText(2077, L"Arial").GetString());
}

// Without a game screen this is player 0, not an invalid number.
int LocalPlayer() { return g_pInGameScreen ? g_pInGameScreen->GetLocalPlayer() : 0; }
}  // namespace

// ---------------------------------------------------------------------------

CEndOfGameDialog::CEndOfGameDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CEndOfGameDialog::~CEndOfGameDialog() {
    // The window goes while the label, font and bitmap members still exist, since members are
    // destroyed only after this body has run.
    if (m_hWnd) DestroyWindow();
}

BOOL CEndOfGameDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    const CString caption = GetLanguageText(2088, L"End Game Results");
    SetCaption(caption);
    ShowCloseButton(true);
    SetWindowPos(nullptr, 0, 0, 550, 450, SWP_NOMOVE | SWP_NOZORDER);
    m_wndContainer.Create(CRect(25, 45, 500, 353), this);
    m_wndContainer.CreateSubWindow();
    CreateTitleFont(m_fontTitle);

    // The state may be null. kind is then 0, so none of the branches below that read the state is
    // entered, and the dialog opens without title, message or player lists.
    const CEndGameState* state = m_pEndGameState;
    const bool winner = state && state->m_Winners.Contains(m_nLocalPlayer);
    const wchar_t* picture = nullptr;
    CString title, message;
    const int kind = state ? state->m_iEndKind : 0;
    // Reads the state without a test, so it may be called only where kind is 3, which implies a
    // state.
    const auto endedOn = [&] {
        CString s;
        s.Format(GetLanguageText(2089, L"The game automatically ended on turn %d.").GetString(), state->m_iEndTurn);
        return s;
    };
    // Winning is tested first, so the branches after it deal only with players who are not among
    // the winners. Each kind has its own message: 1 for defeated enemies, 2 for the share of the
    // population, 3 for the turn the game ended on.
    if (kind >= 1 && kind <= 3 && winner) {
        picture = L"Data\\Images\\PlayerWon2.png";
        title = GetLanguageText(1071, L"Congratulations! You won!");
        if (kind == 1) message = GetLanguageText(1070, L"You have defeated your enemies, and now reign supreme.");
        if (kind == 2)
            message.Format(GetLanguageText(2091, L"You control %d%% of the population, and now reign supreme.").GetString(),
                           state->m_iPopulationShare);
        if (kind == 3) message = endedOn();
    } else if (kind == 1 && state->GetOutcome(m_nLocalPlayer) == CEndGameState::enumDefeated) {
        picture = L"Data\\Images\\PlayerLost2-Defeated.png";
        title = GetLanguageText(1074, L"You have lost.");
        message = GetLanguageText(2092, L"Your nation lies in ruins, occupied by a foreign power.");
    } else if (kind == 1) {
        // For kind 1 every outcome other than defeated ends up here, and the message stays empty
        // because the title says it all.
        picture = L"Data\\Images\\PlayerLost2-Resigned.png";
        title = GetLanguageText(1075, L"You have resigned.");
    } else if (kind == 2 || kind == 3) {
        picture = L"Data\\Images\\PlayerLost2-Resigned.png";
        title = GetLanguageText(1074, L"You have lost.");
        if (kind == 3) {
            message = endedOn();
        } else {
            // A winning team is named first, else the first winner, else "XXX" when that player
            // cannot be found. With neither a team name nor winners the name stays empty.
            CString name = state->m_strTeamName;
            if (name.IsEmpty() && !state->m_Winners.empty()) {
                const CPlayer* first = FindPlayer(state->m_Winners.front());
                name = first ? first->GetName() : CString(L"XXX");
            }
            message.Format(GetLanguageText(2090, L"%s controls %d%% of the population.").GetString(), name.GetString(),
                           state->m_iPopulationShare);
        }
    }

    // The label goes into the container's inner content window when there is one, else straight
    // into the container.
    CWnd* area = m_wndContainer.m_pContent ? static_cast<CWnd*>(m_wndContainer.m_pContent) : &m_wndContainer;
    m_lblResult.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 350), area);
    m_lblResult.m_crBackground = kEndOfGameDialogsWhite;
    // The picture stays null when no branch above matched; a missing or unreadable file likewise
    // leaves just the white label with its text.
    if (picture && m_bmpResult.LoadImageFile(picture, kEndOfGameDialogsWhite, FALSE))
        m_lblResult.AddImage(&m_bmpResult, 0, 0, kEndOfGameDialogsWhite, FALSE);

    int y = 20;
    const CString wrappedTitle = WordWrapText(title, 300, &m_fontTitle);
    m_lblResult.AddText(wrappedTitle, 175, y)->m_pFont = &m_fontTitle;
    // Text is wrapped before it is measured, so longer translations push down what follows. A
    // title 24 high puts the message at 20 + 24 + 20 = 64.
    y += GetTextSize(wrappedTitle, 305, &m_fontTitle).cy + 20;
    if (!message.IsEmpty()) {
        const CString wrapped = WordWrapText(message, 300, nullptr);
        m_lblResult.AddText(wrapped, 175, y);
        y += GetTextSize(wrapped, 300, nullptr).cy + 15;
    } else {
        y += 15;
    }

    if (state) {
        CString heading;
        // A single winner gets the plain heading even if a team name is set; the team appears only
        // when the number of winners is not one.
        if (state->m_Winners.GetCount() == 1)
            heading = GetLanguageText(2093, L"Winner:");
        else if (state->m_strTeamName.IsEmpty())
            heading = GetLanguageText(2094, L"Winners:");
        else
            heading.Format(GetLanguageText(2095, L"Winners (%s):").GetString(), state->m_strTeamName.GetString());
        m_lblResult.AddText(heading, 175, y);
        y += 20;
        // The floor of 0.1 keeps AddPlayerRow from dividing by zero when nobody has any population
        // left.
        const float total = state->m_fTotalPopulation > 0.1f ? state->m_fTotalPopulation : 0.1f;
        for (const int player : state->m_Winners) {
            AddPlayerRow(player, y, total, L"Data\\Images\\Flags\\China.bmp", CString());
            y += 20;
        }
        m_lblResult.AddText(GetLanguageText(2096, L"Losers:"), 175, y);
        y += 20;
        for (const int player : state->m_Losers) {
            const int outcome = state->GetOutcome(player);
            CString status;
            if (outcome == CEndGameState::enumResigned) status = L", Resigned";
            if (outcome == CEndGameState::enumDefeated) status = L", Defeated";
            const int turn = state->GetOutcomeTurn(player);
            // The turn is added only for a real outcome and a turn from 1 to 999999. A loser who
            // resigned on turn 12 reads "Name, Resigned, Turn 12" with the default texts.
            if (outcome >= 1 && turn >= 1 && turn <= 999999) {
                CString on;
                on.Format(GetLanguageText(734, L"Turn %d").GetString(), turn);
                status += L", " + on;
            }
            AddPlayerRow(player, y, total, L"Data\\Images\\Flags\\Finland.bmp", status);
            y += 20;
        }
    }

    m_btnScreenshot.Create(GetLanguageText(2123, L"Grab Screenshot"), WS_CHILD | WS_VISIBLE, CRect(25, 405, 135, 433), this,
                           kGrabScreenshot);
    m_btnScreenshot.m_crBackground = RGB(168, 174, 186);
    m_btnScreenshot.m_nAlignment = 6;
    AddCloseButton();
    return TRUE;
}

// Reads m_pEndGameState without a test, so it may be called only while a state is set, as
// OnInitDialog does.
void CEndOfGameDialog::AddPlayerRow(int number, int y, float total, const wchar_t* fallbackFlag,
                                    const CString& status) {
    const CPlayer* player = FindPlayer(number);
    if (CMaskedBitmap* flag = FlagOf(player, fallbackFlag)) m_lblResult.AddImage(flag, 185, y + 1, kMagenta, FALSE);
    CString name;
    if (player)
        name = player->GetName();
    else
        name.Format(L"Player %d", number);
    m_lblResult.AddText(name + status, 207, y);
    const float population = m_pEndGameState->GetPopulation(number);
    // Players without population get no share text. With 25 of a total of 80 the row reads "(31%)
    // 25.0 Population".
    if (population > 0.0f) {
        CString share;
        share.Format(L"(%1.0f%%) %0.1f Population", static_cast<double>(population * 100.0f / total),
                     static_cast<double>(population));
        // Subtracting the text width makes the shares end at x 460 whatever their length: a text
        // 120 wide starts at 340.
        m_lblResult.AddText(share, 460 - GetTextWidth(share, nullptr), y);
    }
}

CString CEndOfGameDialog::OnGrabScreenshot() {
    // GetWindowRect gives screen coordinates, which is what SaveScreenshot is passed. The result
    // is also kept in m_strLastScreenshot, since OnCommand drops the return value.
    CRect r;
    GetWindowRect(&r);
    m_strLastScreenshot = SaveScreenshot(r.left, r.top, r.right, r.bottom);
    return m_strLastScreenshot;
}

BOOL CEndOfGameDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kGrabScreenshot) {
        OnGrabScreenshot();
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------

CPlayerHasLostDialog::CPlayerHasLostDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CPlayerHasLostDialog::~CPlayerHasLostDialog() {
    // As in the other dialog, the window must go before the members its label uses.
    if (m_hWnd) DestroyWindow();
}

void CPlayerHasLostDialog::AddPlayer(int player) {
    // lower_bound finds the first number not below the new one. With 2 and 5 listed, 3 goes in
    // before 5, and a second 5 changes nothing. The lowest number is therefore in front, and that
    // is the player the notice names.
    const auto at = std::lower_bound(m_Players.begin(), m_Players.end(), player);
    if (at == m_Players.end() || *at != player) m_Players.insert(at, player);
}

bool CPlayerHasLostDialog::IncludesLocalPlayer() const {
    // A negative m_nLocalPlayer means the number is asked from the game screen at each call; 0 and
    // above override it.
    const int local = m_nLocalPlayer >= 0 ? m_nLocalPlayer : LocalPlayer();
    return std::find(m_Players.begin(), m_Players.end(), local) != m_Players.end();
}

BOOL CPlayerHasLostDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    ShowCloseButton(true);
    SetWindowPos(nullptr, 0, 0, 450, 338, SWP_NOMOVE | SWP_NOZORDER);
    m_wndContainer.Create(CRect(25, 45, 400, 238), this);
    m_wndContainer.CreateSubWindow();
    m_bmpFlagOutline.LoadImageFile(L"Data\\Images\\FlagOutline.png", kEndOfGameDialogsWhite, FALSE);
    CreateTitleFont(m_fontTitle);

    CString caption, text;
    const wchar_t* picture = L"Data\\Images\\PlayerLost-Resigned.png";
    // Only the first listed player is named and shown with a flag, however many were added.
    const CPlayer* first = m_Players.empty() ? nullptr : FindPlayer(m_Players.front());
    if (IncludesLocalPlayer()) {
        caption = GetLanguageText(1069, L"You Lost");
        // Resigning takes precedence when both flags are set, here and in the branch for other
        // players. With neither flag set, the local player is told he resigned, another player
        // that he was defeated.
        if (m_bDefeated && !m_bResigned) {
            picture = L"Data\\Images\\PlayerLost-Defeated.png";
            text = GetLanguageText(2098, L"You have lost.\nYour nation lies in ruins,\noccupied by a foreign power.");
        } else {
            text = GetLanguageText(1075, L"You have resigned.");
        }
    } else {
        caption = m_bResigned ? GetLanguageText(672, L"Resigned") : GetLanguageText(239, L"Defeated");
        // When the player cannot be found the text stays empty, and the notice shows just its
        // caption and picture.
        if (first) {
            const CString format =
                m_bResigned ? GetLanguageText(1077, L"%s has resigned.") : GetLanguageText(1076, L"%s has been defeated.");
            text.Format(format.GetString(), first->GetName().GetString());
        }
    }
    SetCaption(caption);

    CWnd* area = m_wndContainer.m_pContent ? static_cast<CWnd*>(m_wndContainer.m_pContent) : &m_wndContainer;
    m_lblPicture.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 235), area, 1000);
    m_lblPicture.m_crBackground = kEndOfGameDialogsWhite;
    if (m_bmpPicture.LoadImageFile(picture, kEndOfGameDialogsWhite, FALSE)) m_lblPicture.AddImage(&m_bmpPicture, 0, 0, kEndOfGameDialogsWhite, FALSE);
    // Another player's notice has his flag 4 pixels inside the outline, with the text moved right
    // to x 40 to leave room. The local player's text starts at 20 without a flag.
    if (!IncludesLocalPlayer() && first) {
        m_lblPicture.AddImage(&m_bmpFlagOutline, 16, 15, kEndOfGameDialogsWhite, FALSE);
        if (CMaskedBitmap* flag = FlagOf(first, L"Data\\Images\\Flags\\(Unowned).bmp"))
            m_lblPicture.AddImage(flag, 20, 19, kMagenta, FALSE);
        if (!text.IsEmpty()) m_lblPicture.AddText(text, 40, 14)->m_pFont = &m_fontTitle;
    } else if (!text.IsEmpty()) {
        m_lblPicture.AddText(text, 20, 10)->m_pFont = &m_fontTitle;
    }
    AddCloseButton();
    return TRUE;
}

// ---------------------------------------------------------------------------

namespace {
// Shows the notice for a player who left the game, while it goes on.
void ShowPlayerLostNotice(int number) {
    const CPlayer* player = FindPlayer(number);
    // Without a game screen nothing is shown, so a game that runs without one is not held up by a
    // modal dialog.
    if (!player || !g_pInGameScreen) return;
    CPlayerHasLostDialog dialog;
    dialog.AddPlayer(number);
    // Exactly one of the two flags is set: whoever left without resigning counts as defeated.
    // m_nLocalPlayer stays -1, so the dialog asks the game screen who is local.
    dialog.m_bResigned = player->m_bResigned;
    dialog.m_bDefeated = !player->m_bResigned;
    dialog.DoModal();
}
}  // namespace

// Only a function pointer is handed over. Player and screen are looked up when the notice is
// shown, so this can run before a game exists.
void InstallPlayerLostNotice() { SetPlayerLostNotice(&ShowPlayerLostNotice); }
