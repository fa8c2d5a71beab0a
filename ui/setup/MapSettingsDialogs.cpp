/*
 * Runs the small dialogs in which map settings are chosen mostly from popup lists. A click reaches
 * OnCommand, which shows a popup; the choice comes back through WindowProc as WM_POPUP_CHOSEN, and
 * OnPopupResult reads it from the popup class's static fields, stores it in a member and refreshes
 * the captions. Dialogs therefore need their members set before they open, and results are read
 * from those members afterwards. The rules dialog opens the city and team dialogs on working
 * values, takes these over only on IDOK, and writes the players' own city numbers to the settings
 * window in OnOK.
 */
#include "ui/setup/MapSettingsDialogs.h"

#include <algorithm>

#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "platform/gui/Edit.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "toolkit/TextEntryDialogs.h"
#include "ui/setup/MapSettingsWindow.h"
#include "world/PlayerTeamSetup.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr UINT kVisible = WS_CHILD | WS_VISIBLE;

void MakeButton(CBCButton& button, const CString& text, const CRect& rect, CWnd* parent, UINT id) {
    button.Create(text, kVisible, rect, parent, id);
    button.m_crBackground = kWhite;
}

void MakeLabel(CBCStatic2& label, const CString& text, const CRect& rect, CWnd* parent) {
    label.CreateStatic(text, kVisible, rect, parent);
    label.m_crBackground = kWhite;
}

// Does nothing until the button has a window, so the caption updates have an effect only after the
// controls are created.
void SetButtonText(CBCButton& button, const CString& text) {
    if (!button.m_hWnd) return;
    button.SetWindowText(text);
    button.Invalidate();
}

// Text that is not a number gives 0.
int TextToInt(const CString& text) {
    // Skips leading spaces, takes one optional sign and reads digits up to the first other
    // character: "  -12ab" gives -12, while "abc" and an empty text give 0.
    std::wstring s = text.Str();
    size_t i = 0;
    while (i < s.size() && s[i] == L' ') ++i;
    bool negative = false;
    // The index moves past the sign in the same step; a plus leaves the number positive.
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
    long long v = 0;
    // Capping after each digit keeps v from overflowing however long the text is. "99999999999"
    // ends as 2147483647, which still fits an int with either sign.
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) v = std::min(v * 10 + (s[i] - L'0'), 2147483647LL);
    return static_cast<int>(negative ? -v : v);
}

// Kinds other than 3 to 5 give an empty text, which UpdateCaptions takes as a sign to leave the
// level button alone.
CString LevelName(int kind) {
    switch (kind) {
        case 3: return GetLanguageText(111, L"Novice AI");
        case 4: return GetLanguageText(112, L"Veteran AI");
        case 5: return GetLanguageText(113, L"Elite AI");
        default: return CString();
    }
}

// The frame window of a small settings dialog, inside its client area.
void MakeFrame(CCustomDialog& dialog, CGeneralWindow& frame, int width, int height) {
    // The resize comes first because the frame is derived from the resulting client area.
    // SWP_NOMOVE makes the two zeros for the position irrelevant.
    dialog.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    dialog.GetClientRect(&client);
    frame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), &dialog);
}

void PrepareDialog(CCustomDialog& dialog, const CString& title) {
    dialog.SetWindowText(title);
    dialog.ShowMinimizeButton(false);
    dialog.ShowMaximizeButton(false);
    dialog.ShowCloseButton(true);
}

// The popup is created on the heap and the callers here do not delete it. They add items, call
// ShowAt and let the choice arrive as a message.
CGeneralPopup2* NewListPopup(CWnd* owner) {
    auto* popup = new CGeneralPopup2(owner);
    popup->m_nTextMargin = 10;
    return popup;
}

}  // namespace

// Makes new team objects holding the name and the member numbers, so later edits to one list do
// not reach the other. The result is built aside and moved in last, which lets both arguments be
// the same list. Entries of the source must not be null.
void CopyTeams(const TeamList& from, TeamList& to) {
    TeamList copy;
    for (const auto& team : from) {
        auto t = std::make_unique<CPlayerTeamSetup>();
        t->m_strName = team->m_strName;
        t->m_Members.Copy(team->m_Members);
        copy.push_back(std::move(t));
    }
    to = std::move(copy);
}

// ---- CMapSettingsRulesModifiersDialog ----

CMapSettingsRulesModifiersDialog::CMapSettingsRulesModifiersDialog(CWnd* parent) : CCustomDialog(134, parent) {
    // -1 means that a player has no own number and follows m_nStartingCities. Entries are indexed
    // by player number from 1, so entry 0 stands for no player.
    std::fill(std::begin(m_anStartingCities), std::end(m_anStartingCities), -1);
}

// A window that is still open is destroyed here, while the controls and bitmaps held as members
// still exist.
CMapSettingsRulesModifiersDialog::~CMapSettingsRulesModifiersDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CMapSettingsRulesModifiersDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareDialog(*this, GetLanguageText(960, L"Rules Modifiers"));
    m_bResizable = false;
    // City numbers come from the settings window and replace what the caller set. A player without
    // a row gets -1, the same as one without an own number. The other settings are shown as they
    // stand in the members.
    if (m_pSettingsWindow) {
        m_nStartingCities = m_pSettingsWindow->m_nStartingCities;
        for (int p = 1; p <= 10; ++p) {
            CMapSettingsPlayer* row = m_pSettingsWindow->FindRow(p);
            m_anStartingCities[p] = row ? row->m_nOwnStartingCities : -1;
        }
    }
    MakeFrame(*this, m_wndFrame, 440, 430);
    // The bitmaps are members, so the addresses handed to AddImage stay valid as long as the
    // dialog object. They are loaded before UpdateChecks first puts a check picture on a button.
    m_bmpFlags.LoadImageFile(L"Data\\Images\\UI-Flags.bmp", kMagenta, FALSE);
    m_bmpMicroscope.LoadImageFile(L"Data\\Images\\UI-Microscope.bmp", kMagenta, FALSE);
    m_bmpCheckOn.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpCheckOff.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    // The sections are taller than the frame: they scroll inside it.
    m_wndFrame.CreateSubWindow();
    // If the frame has no content window, the controls are placed directly on the frame.
    CWnd* area = m_wndFrame.m_pContent ? static_cast<CWnd*>(m_wndFrame.m_pContent) : &m_wndFrame;
    MakeLabel(m_lblImage1, L"", CRect(7, 11, 40, 51), area);
    m_lblImage1.AddImage(&m_bmpFlags, 2, 0, kMagenta, FALSE);
    MakeLabel(m_lblHeader1, GetLanguageText(2183, L"Begin Game State"), CRect(40, 15, 330, 40), area);
    MakeButton(m_btnTeams, L"", CRect(55, 40, 460, 63), area, kTeams);
    MakeButton(m_btnResources, L"", CRect(45, 65, 330, 88), area, kResources);
    m_btnResources.SetTextOffsetX(15);
    MakeButton(m_btnStartingCities, L"", CRect(55, 90, 330, 113), area, kStartingCities);
    MakeButton(m_btnRandomCities, GetLanguageText(2221, L"Random City Locations"), CRect(55, 115, 330, 138), area,
               kRandomCities);
    MakeButton(m_btnAllAtWar, GetLanguageText(2231, L"All Players Are Permanently At War"),
               CRect(55, 140, 330, 163), area, kAllAtWar);
    m_btnRandomCities.SetTextOffsetX(19);
    m_btnAllAtWar.SetTextOffsetX(19);
    MakeLabel(m_lblFreeResearch, GetLanguageText(2362, L"Free Research:"), CRect(55, 165, 155, 188), area);
    m_editFreeResearch = std::make_unique<CEdit>();
    m_editFreeResearch->Create(kVisible | WS_BORDER, CRect(155, 168, 190, 185), area, kFreeResearchEdit);
    MakeLabel(m_lblFreeProduction, GetLanguageText(2363, L"Free Production:"), CRect(55, 190, 155, 213), area);
    m_editFreeProduction = std::make_unique<CEdit>();
    m_editFreeProduction->Create(kVisible | WS_BORDER, CRect(155, 193, 190, 210), area, kFreeResearchEdit);
    for (CEdit* e : {m_editFreeResearch.get(), m_editFreeProduction.get()})
        if (g_DefaultFont) e->SetFont(g_DefaultFont, TRUE);
    m_editFreeResearch->SetWindowText(FormatString(L"%d", m_nFreeResearch));
    m_editFreeProduction->SetWindowText(FormatString(L"%d", m_nFreeProduction));
    MakeLabel(m_lblHeader2, GetLanguageText(2187, L"Victory Conditions"), CRect(40, 215, 330, 240), area);
    MakeButton(m_btnVictory, L"", CRect(55, 240, 330, 263), area, kVictory);
    MakeButton(m_btnEndTurn, L"", CRect(55, 265, 330, 288), area, kEndTurn);
    MakeLabel(m_lblImage3, L"", CRect(10, 288, 40, 322), area);
    m_lblImage3.AddImage(&m_bmpMicroscope, 2, 0, kMagenta, FALSE);
    MakeLabel(m_lblHeader3, GetLanguageText(2188, L"Research"), CRect(40, 290, 330, 315), area);
    MakeButton(m_btnResearchRate, L"", CRect(55, 315, 270, 338), area, kResearchRate);
    MakeButton(m_btnFreeResearchCost, L"", CRect(55, 340, 410, 363), area, kFreeResearchCost);

    // Several buttons were created with empty captions; these calls fill them in. They must follow
    // the creation, since SetButtonText ignores a button without a window and two of the updates
    // measure text in the button's font.
    UpdateTeamsButton();
    UpdateResourcesButton();
    UpdateStartingCitiesButton();
    UpdateChecks();
    UpdateVictoryButton();
    UpdateEndTurnButton();
    UpdateResearchRateButton();
    UpdateFreeResearchCostButton();
    // The last button ends at y = 363, so 375 leaves 12 pixels below it. Another section
    // underneath needs a larger height here.
    if (m_wndFrame.m_pContent) m_wndFrame.m_pContent->SetContentSize(100, 375);
    AddOKCancelButtons();
    return TRUE;
}

void CMapSettingsRulesModifiersDialog::UpdateResourcesButton() {
    SetButtonText(m_btnResources, m_bResourcesOn ? GetLanguageText(2192, L"Resources: Normal")
                                              : GetLanguageText(2193, L"Resources: No resources in the game"));
}

void CMapSettingsRulesModifiersDialog::UpdateChecks() {
    for (auto [button, on] : {std::pair{&m_btnRandomCities, m_bRandomCityLocations}, std::pair{&m_btnAllAtWar, m_bAllAtWar}}) {
        // Without clearing, each click would add one more picture over the earlier ones.
        button->ClearImages();
        button->AddImage(on ? &m_bmpCheckOn : &m_bmpCheckOff, 5, 7, kMagenta, FALSE);
        button->Invalidate();
    }
}

void CMapSettingsRulesModifiersDialog::UpdateVictoryButton() {
    SetButtonText(m_btnVictory, CMapSettingsWindow::VictoryCaption(m_nVictoryCondition));
}

void CMapSettingsRulesModifiersDialog::UpdateEndTurnButton() {
    // 0 stands for no automatic end and is the value behind the popup's "(Ignore)" item.
    SetButtonText(m_btnEndTurn, m_nEndTurn
                                 ? FormatString(GetLanguageText(2085, L"Game Automatically Ends On Turn: %d"), m_nEndTurn)
                                 : GetLanguageText(2086, L"Game Automatically Ends On Turn: (Ignore)"));
}

void CMapSettingsRulesModifiersDialog::UpdateResearchRateButton() {
    // The rate is stored as a factor, 1.0 being 100%. Formatting with no decimals rounds: 0.7 as a
    // float gives slightly less than 70 after the multiplication and still shows as 70%, where
    // cutting off would show 69%.
    SetButtonText(m_btnResearchRate, FormatString(GetLanguageText(1000, L"Research Rate: %1.0f%%"),
                                               static_cast<double>(m_fResearchRate) * 100.0));
}

void CMapSettingsRulesModifiersDialog::UpdateFreeResearchCostButton() {
    SetButtonText(m_btnFreeResearchCost,
               FormatString(GetLanguageText(2104, L"Free Research: All Tech with a cummulative cost of %d or less"),
                            m_nFreeResearchAllTechCost));
}

// Puts the general number in the caption and, behind it, a flag and number for players whose own
// number differs. Old pictures and texts are cleared first, or they would remain beside the new
// ones.
void CMapSettingsRulesModifiersDialog::UpdateStartingCitiesButton() {
    const CString caption = FormatString(GetLanguageText(2186, L"Starting Cities: %d"), m_nStartingCities);
    SetButtonText(m_btnStartingCities, caption);
    m_btnStartingCities.ClearImages();
    m_btnStartingCities.ClearTexts();
    if (!m_pSettingsWindow) return;
    // With a caption 100 pixels wide the first flag stands at 115 and its number at 135; the next
    // player's flag follows at 147.
    int x = GetTextWidth(caption, m_btnStartingCities.GetFont()) + 15;
    for (int p = 1; p <= m_pSettingsWindow->m_nPlayerCount; ++p) {
        const int own = m_anStartingCities[p];
        if (own == -1 || own == m_nStartingCities) continue;
        CMapSettingsPlayer* row = m_pSettingsWindow->FindRow(p);
        if (row && row->m_pFlagBitmap) m_btnStartingCities.AddImage(row->m_pFlagBitmap, x, 6, kMagenta, FALSE);
        m_btnStartingCities.AddText(FormatString(L"%d", own), x + 20, 5);
        x += 32;
    }
}

// Lists the teams that have members, each name followed by its players' flags. A team list that
// holds only empty teams reads "Teams: 0", while "Teams: None" is kept for an empty list.
void CMapSettingsRulesModifiersDialog::UpdateTeamsButton() {
    m_btnTeams.ClearImages();
    m_btnTeams.ClearTexts();
    if (m_Teams.empty()) {
        SetButtonText(m_btnTeams, GetLanguageText(2184, L"Teams: None"));
        return;
    }
    int teams = 0;
    // The negated test adds 1 for a team with members and 0 for an empty one.
    for (const auto& team : m_Teams) teams += !team->m_Members.IsEmpty();
    const CString caption = FormatString(GetLanguageText(874, L"Teams: %d"), teams);
    SetButtonText(m_btnTeams, caption);
    // x runs along the button. With a caption 60 wide the first name stands at 75; if that name is
    // 30 wide, its two flags stand at 109 and 131 and the next team starts at 158.
    int x = GetTextWidth(caption, m_btnTeams.GetFont()) + 15;
    for (const auto& team : m_Teams) {
        if (team->m_Members.IsEmpty()) continue;
        m_btnTeams.AddText(team->m_strName, x, 5);
        x += GetTextWidth(team->m_strName, m_btnTeams.GetFont()) + 4;
        for (int n : team->m_Members) {
            CMapSettingsPlayer* row =
                m_pSettingsWindow && n >= 1 && n <= m_pSettingsWindow->m_nPlayerCount ? m_pSettingsWindow->FindRow(n)
                                                                                       : nullptr;
            // A number outside the current players, or one without a row, takes no room. A row
            // that merely lacks a flag picture still takes its 22 pixels.
            if (!row) continue;
            if (row->m_pFlagBitmap) m_btnTeams.AddImage(row->m_pFlagBitmap, x, 6, kMagenta, FALSE);
            x += 22;
        }
        x += 5;
    }
}

// Builds the list for one setting. The button supplies only the position, and the id doubles as
// the popup's notify id, so OnPopupResult can switch on the same constants as OnCommand.
void CMapSettingsRulesModifiersDialog::ShowPopup(CBCButton& button, UINT id) {
    CRect r;
    button.GetWindowRect(&r);
    CGeneralPopup2* popup = NewListPopup(this);
    auto add = [&](const CString& caption, int value, const CString& extra = CString()) {
        popup->AddItem(CString(), caption, value, 0, extra);
    };
    switch (id) {
        case kStartingCities:
            for (int n = 1; n <= 4; ++n) add(FormatString(L"%d", n), n);
            // The extra text marks this item and is not translated, so OnPopupResult recognises it
            // in any language. The value -1 is not stored as a city number.
            add(GetLanguageText(2189, L"Custom"), -1, L"Custom");
            break;
        case kVictory:
            add(GetLanguageText(992, L"One Player/Team Left In Game"), 1);
            add(GetLanguageText(993, L"One Player/Team Control 90% of Map Population"), 2);
            add(GetLanguageText(994, L"One Player/Team Control 80% of Map Population"), 3);
            add(GetLanguageText(995, L"One Player/Team Control 70% of Map Population"), 4);
            break;
        case kEndTurn:
            add(GetLanguageText(2087, L"(Ignore)"), 0);
            for (int t : {100, 125, 150, 175, 200, 250, 300, 350, 400, 450, 500}) add(FormatString(L"%d", t), t);
            break;
        case kResearchRate:
            // The values are whole percentages; OnPopupResult divides them by 100 to get the
            // stored factor.
            for (int r2 = 10; r2 <= 150; r2 += 10) add(FormatString(L"%d%%", r2), r2);
            break;
        case kFreeResearchCost:
            for (int c = 0; c <= 200; c += 25) add(FormatString(L"%d", c), c);
            break;
        default: break;
    }
    popup->ShowAt(r.left + 84, r.bottom - 2, 240, this, static_cast<int>(id));
}

BOOL CMapSettingsRulesModifiersDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // A nonzero high word is a notification code, such as those an edit control sends while text
    // is typed. These go to the base class so that they cannot be taken for a button click.
    if (HIWORD(wParam) != 0) return CCustomDialog::OnCommand(wParam, lParam);
    switch (id) {
        case kResources:
            m_bResourcesOn = !m_bResourcesOn;
            UpdateResourcesButton();
            return TRUE;
        case kRandomCities:
            m_bRandomCityLocations = !m_bRandomCityLocations;
            UpdateChecks();
            return TRUE;
        case kAllAtWar:
            m_bAllAtWar = !m_bAllAtWar;
            UpdateChecks();
            return TRUE;
        case kStartingCities: ShowPopup(m_btnStartingCities, id); return TRUE;
        case kVictory: ShowPopup(m_btnVictory, id); return TRUE;
        case kEndTurn: ShowPopup(m_btnEndTurn, id); return TRUE;
        case kResearchRate: ShowPopup(m_btnResearchRate, id); return TRUE;
        case kFreeResearchCost: ShowPopup(m_btnFreeResearchCost, id); return TRUE;
        // This command comes from the "Custom" item, posted by OnPopupResult, not from a button of
        // its own.
        case kCustomCities: OnCustomStartingCities(); return TRUE;
        case kTeams: OnEditTeams(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CMapSettingsRulesModifiersDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// The chosen value lies in static fields shared by the popups of this class, so it is picked up
// here at once, before another popup can be used. The notify id tells which setting it belongs to.
LRESULT CMapSettingsRulesModifiersDialog::OnPopupResult(WPARAM notifyId) {
    const int v = CGeneralPopup2::m_nChosenValue;
    switch (notifyId) {
        case kStartingCities:
            if (CGeneralPopup2::m_strChosenExtra == L"Custom") {
                // Posting lets this handler return before the modal dialog opens. A direct call
                // would run that dialog's message loop inside the handling of the popup's message.
                PostMessage(WM_COMMAND, kCustomCities, 0);
            } else {
                // The players' own numbers stay as they are. If one of them is 3 and the general
                // number becomes 3, its flag just disappears from the button and returns when the
                // general number changes again.
                m_nStartingCities = v;
                UpdateStartingCitiesButton();
            }
            break;
        case kEndTurn:
            m_nEndTurn = v;
            UpdateEndTurnButton();
            break;
        case kVictory:
            // A value outside 1 to 4 leaves the earlier condition in place.
            if (v >= 1 && v <= 4) m_nVictoryCondition = v;
            UpdateVictoryButton();
            break;
        case kResearchRate:
            m_fResearchRate = static_cast<float>(v) / 100.0f;
            UpdateResearchRateButton();
            break;
        case kFreeResearchCost:
            m_nFreeResearchAllTechCost = v;
            UpdateFreeResearchCostButton();
            break;
        default: break;
    }
    return 1;
}

// The dialog works on a copy of the numbers, so leaving it by anything but OK changes nothing
// here. The settings window's rows are not touched until this dialog's own OnOK.
void CMapSettingsRulesModifiersDialog::OnCustomStartingCities() {
    CMapSettingsCustomNumberOfCitiesDialog dialog(nullptr);
    dialog.m_nStartingCities = m_nStartingCities;
    dialog.m_pSettingsWindow = m_pSettingsWindow;
    std::copy(std::begin(m_anStartingCities), std::end(m_anStartingCities), std::begin(dialog.m_anStartingCities));
    if (dialog.DoModal() != IDOK) return;
    for (int p = 1; p <= 10; ++p) m_anStartingCities[p] = dialog.m_anStartingCities[p];
    UpdateStartingCitiesButton();
}

void CMapSettingsRulesModifiersDialog::OnEditTeams() {
    CInitialTeamsDialog dialog(nullptr);
    dialog.m_pSettingsWindow = m_pSettingsWindow;
    dialog.SetTeams(m_Teams);
    if (dialog.DoModal() != IDOK) return;
    // A deep copy is taken because the dialog and the teams it owns disappear when this function
    // returns.
    CopyTeams(dialog.m_Teams, m_Teams);
    UpdateTeamsButton();
}

// Reads the two edit fields, which are not followed while the user types; negative numbers become
// 0, as does text without a leading number. The own city numbers go to the rows that exist, with
// -1 passed on unchanged. The remaining choices stay in the dialog's members.
void CMapSettingsRulesModifiersDialog::OnOK() {
    m_nFreeResearch = std::max(0, TextToInt(m_editFreeResearch->WindowText()));
    m_nFreeProduction = std::max(0, TextToInt(m_editFreeProduction->WindowText()));
    if (m_pSettingsWindow)
        for (int p = 1; p <= 10; ++p)
            if (CMapSettingsPlayer* row = m_pSettingsWindow->FindRow(p)) row->m_nOwnStartingCities = m_anStartingCities[p];
    EndDialog(IDOK);
}

// ---- CMapSettingsCustomNumberOfCitiesDialog ----

CMapSettingsCustomNumberOfCitiesDialog::CMapSettingsCustomNumberOfCitiesDialog(CWnd* parent)
    : CCustomDialog(134, parent) {}

CMapSettingsCustomNumberOfCitiesDialog::~CMapSettingsCustomNumberOfCitiesDialog() {
    if (m_hWnd) DestroyWindow();
}

// The settings window and the city numbers must be assigned before DoModal, since BuildRows reads
// them here.
BOOL CMapSettingsCustomNumberOfCitiesDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    m_bResizable = false;
    SetCaption(GetLanguageText(1399, L"Cities"));
    SetWindowText(GetLanguageText(1399, L"Cities"));
    ShowCloseButton(true);
    MakeFrame(*this, m_wndFrame, 300, 370);
    BuildRows();
    AddOKCancelButtons();
    return TRUE;
}

// Makes one line per player that has a row. Labels are made anew, while the buttons sit in a fixed
// array indexed by player number and are created only once. Players without a row leave no gap,
// because y moves on only after a line is placed.
void CMapSettingsCustomNumberOfCitiesDialog::BuildRows() {
    m_Labels.clear();
    if (!m_pSettingsWindow) return;
    int y = 10;
    for (int p = 1; p <= m_pSettingsWindow->m_nPlayerCount && p <= 10; ++p) {
        CMapSettingsPlayer* row = m_pSettingsWindow->FindRow(p);
        if (!row) continue;
        auto label = std::make_unique<CBCStatic2>();
        MakeLabel(*label, FormatString(GetLanguageText(858, L"Player %d, %s:"), p, row->m_strName.GetString()),
                  CRect(10, y, 150, y + 20), &m_wndFrame);
        if (row->m_pFlagBitmap) label->AddImage(row->m_pFlagBitmap, 2, 4, kMagenta, FALSE);
        label->SetTextOffsetX(25);
        m_Labels.push_back(std::move(label));
        // A player at -1 is shown with the general number, but the array keeps the -1. With a
        // general number of 2 the button reads "2 Cities" and the player goes on following the
        // general number.
        const int count = m_anStartingCities[p] == -1 ? m_nStartingCities : m_anStartingCities[p];
        CBCButton& button = m_aCityButtons[p];
        if (!button.m_hWnd)
            MakeButton(button, L"", CRect(150, y, 220, y + 20), &m_wndFrame, static_cast<UINT>(1000 + p));
        SetButtonText(button, FormatString(GetLanguageText(2190, L"%d Cities"), count));
        y += 25;
    }
}

BOOL CMapSettingsCustomNumberOfCitiesDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == 0 && id >= 1001 && id <= 1010) {
        // Button ids are 1000 plus the player number, so 1003 is player 3. The number is
        // remembered because the popup answers with the same notify id, 8879, for every player.
        m_nCurrentPlayer = static_cast<int>(id - 1000);
        CRect r;
        m_aCityButtons[m_nCurrentPlayer].GetWindowRect(&r);
        CGeneralPopup2* popup = NewListPopup(this);
        for (int n = 1; n <= 4; ++n)
            popup->AddItem(CString(), FormatString(GetLanguageText(2190, L"%d Cities"), n), n, 0, CString());
        popup->ShowAt(r.left + 20, r.bottom - 2, 240, this, 8879);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CMapSettingsCustomNumberOfCitiesDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// Stores the choice as the player's own number, held within 1 to 4. This happens even when it
// equals the general number, so the player keeps it if the general number changes later.
LRESULT CMapSettingsCustomNumberOfCitiesDialog::OnPopupResult(WPARAM notifyId) {
    if (notifyId == 8879 && m_nCurrentPlayer >= 1 && m_nCurrentPlayer <= 10) {
        m_anStartingCities[m_nCurrentPlayer] = std::clamp(CGeneralPopup2::m_nChosenValue, 1, 4);
        SetButtonText(m_aCityButtons[m_nCurrentPlayer],
                   FormatString(GetLanguageText(2190, L"%d Cities"), m_anStartingCities[m_nCurrentPlayer]));
    }
    return 1;
}

// ---- CInitialTeamsDialog ----

CInitialTeamsDialog::CInitialTeamsDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CInitialTeamsDialog::~CInitialTeamsDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CInitialTeamsDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareDialog(*this, GetLanguageText(257, L"Teams"));
    m_bResizable = false;
    MakeFrame(*this, m_wndFrame, 360, 350);
    MakeLabel(m_lblPlayers, GetLanguageText(264, L"Players:"), CRect(2, 2, 160, 25), &m_wndFrame);
    MakeLabel(m_lblTeam, GetLanguageText(260, L"Team:"), CRect(160, 2, 309, 25), &m_wndFrame);
    // Replaces the white that MakeLabel has just set, to make the two column headings stand out
    // from the rows.
    m_lblPlayers.m_crBackground = m_lblTeam.m_crBackground = RGB(220, 220, 220);
    BuildRows();
    AddOKCancelButtons();
    return TRUE;
}

// Throws the row buttons away and makes them again from the team list, so it has to be called
// after each change to a membership. A player number without a row still gets a button, but one
// without flag and name.
void CInitialTeamsDialog::BuildRows() {
    m_RowButtons.clear();
    if (!m_pSettingsWindow) return;
    int y = 25;
    for (int p = 1; p <= m_pSettingsWindow->m_nPlayerCount && p <= 10; ++p) {
        CMapSettingsPlayer* row = m_pSettingsWindow->FindRow(p);
        auto button = std::make_unique<CBCButton>();
        MakeButton(*button, L"", CRect(5, y, 305, y + 22), &m_wndFrame, static_cast<UINT>(1000 + p));
        y += 22;
        if (row) {
            if (row->m_pFlagBitmap) button->AddImage(row->m_pFlagBitmap, 5, 5, kMagenta, FALSE);
            button->AddText(row->m_strName, 27, 4);
        }
        // Names are joined by a space if a player is in more than one team: "Red Blue". With no
        // team the button shows the "( No Team )" text.
        CString teams;
        for (const auto& team : m_Teams)
            if (team->m_Members.Contains(p)) teams += (teams.IsEmpty() ? CString() : CString(L" ")) + team->m_strName;
        button->AddText(teams.IsEmpty() ? GetLanguageText(2208, L"( No Team )") : teams, 160, 4);
        m_RowButtons.push_back(std::move(button));
    }
}

// Handles the posted command for creating a team and the clicks on player rows. An id in the row
// range that matches no existing button is consumed without any effect.
BOOL CInitialTeamsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == 0 && id == kCreateTeam) {
        OnCreateTeam();
        return TRUE;
    }
    if (HIWORD(wParam) == 0 && id >= 1000 && id <= 1011) {
        for (const auto& button : m_RowButtons) {
            if (button->GetDlgCtrlID() != static_cast<int>(id)) continue;
            // Remembered for OnPopupResult and OnCreateTeam, which have no other way to know whose
            // team is being changed.
            m_nCurrentPlayer = static_cast<int>(id - 1000);
            CRect r;
            button->GetWindowRect(&r);
            auto* popup = new CGeneralPopup3(this);
            popup->m_nTextMargin = 10;
            popup->AddItem(CString(), GetLanguageText(2208, L"( No Team )"), 0, 0, CString());
            // Existing teams share the value 1 and are told apart by their text, which is why
            // OnPopupResult compares names. Value 0 takes the player out of the teams and 2 asks
            // for a new one.
            for (const auto& team : m_Teams) popup->AddItem(CString(), team->m_strName, 1, 0, CString());
            popup->AddSeparator();
            popup->AddItem(CString(), GetLanguageText(2209, L"Add Team"), 2, 0, CString());
            popup->ShowAt(r.left + 160, r.top + 4, 200, this, kTeamPopupNotify);
            return TRUE;
        }
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

LRESULT CInitialTeamsDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// Changes the memberships of the remembered player. A team that loses its last member stays in the
// list and can still be chosen; the rules dialog leaves it out of its caption.
LRESULT CInitialTeamsDialog::OnPopupResult(WPARAM notifyId) {
    if (notifyId != static_cast<WPARAM>(kTeamPopupNotify)) return 1;
    const int p = m_nCurrentPlayer;
    switch (CGeneralPopup3::m_nChosenValue) {
        case 0:
            for (auto& team : m_Teams) team->m_Members.Remove(p);
            BuildRows();
            break;
        case 1: {
            const CString chosen = CGeneralPopup3::m_strChosenText;
            for (auto& team : m_Teams) {
                // One pass takes the player out of the other teams and puts him into the chosen
                // one. The Contains test prevents a double entry when he picks the team he is
                // already in.
                if (team->m_strName != chosen) team->m_Members.Remove(p);
                else if (!team->m_Members.Contains(p)) team->m_Members.AddSortedFromBack(p);
            }
            BuildRows();
            break;
        }
        // Posted for the same reason as the custom cities command: the name dialog should open
        // after this handler has returned.
        case 2: PostMessage(WM_COMMAND, kCreateTeam, 0); break;
        default: break;
    }
    return 1;
}

// Asks for a name and moves the remembered player into that team. On cancel or with an empty name
// it returns before any membership has changed.
void CInitialTeamsDialog::OnCreateTeam() {
    CGenericDialog dialog(nullptr);
    dialog.m_strTitle = GetLanguageText(262, L"Create Team");
    dialog.m_strPrompt = GetLanguageText(14, L"Name:");
    if (dialog.DoModal() != IDOK || dialog.m_strText.IsEmpty()) return;
    const int p = m_nCurrentPlayer;
    // Taking the player out everywhere first means he can be added below without a test for a
    // double entry.
    for (auto& team : m_Teams) team->m_Members.Remove(p);
    bool found = false;
    for (auto& team : m_Teams)
        if (team->m_strName == dialog.m_strText) {
            team->m_Members.AddSortedFromBack(p);
            found = true;
        }
    // An existing name makes the player join that team. A second team of the same name would be
    // indistinguishable in OnPopupResult, which finds teams by name.
    if (!found) {
        auto team = std::make_unique<CPlayerTeamSetup>();
        team->m_strName = dialog.m_strText;
        team->m_Members.AddTail(p);
        m_Teams.push_back(std::move(team));
    }
    BuildRows();
}

// ---- CAddRandomNumberOfAIPlayersDialog ----

CAddRandomNumberOfAIPlayersDialog::CAddRandomNumberOfAIPlayersDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CAddRandomNumberOfAIPlayersDialog::~CAddRandomNumberOfAIPlayersDialog() {
    if (m_hWnd) DestroyWindow();
}

BOOL CAddRandomNumberOfAIPlayersDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareDialog(*this, GetLanguageText(2080, L"Add Random Number of AI Players"));
    m_bResizable = false;
    MakeFrame(*this, m_wndFrame, 300, 250);
    MakeButton(m_btnMinimum, L"", CRect(15, 15, 225, 38), &m_wndFrame, kMinimum);
    MakeButton(m_btnMaximum, L"", CRect(15, 40, 225, 63), &m_wndFrame, kMaximum);
    MakeButton(m_btnLevel, L"", CRect(15, 65, 205, 88), &m_wndFrame, kLevel);
    MakeButton(m_btnProduction, L"", CRect(15, 90, 205, 113), &m_wndFrame, kProduction);
    MakeButton(m_btnUnits, GetLanguageText(435, L"Units") + L": (1) Standard", CRect(15, 115, 205, 138), &m_wndFrame,
               kUnits);
    UpdateCaptions();
    AddOKCancelButtons();
    return TRUE;
}

// Rewrites the captions together, since changing the minimum can also change the maximum and the
// other way round. The level caption is skipped for a kind that LevelName does not know.
void CAddRandomNumberOfAIPlayersDialog::UpdateCaptions() {
    SetButtonText(m_btnMinimum,
               FormatString(GetLanguageText(2082, L"Minimum Number of Additional Players: %d"), m_nMinRandomAI));
    SetButtonText(m_btnMaximum,
               FormatString(GetLanguageText(2083, L"Maximum Number of Additional Players: %d"), m_nMaxRandomAI));
    const CString level = LevelName(m_nRandomAIKind);
    if (!level.IsEmpty()) SetButtonText(m_btnLevel, GetLanguageText(2081, L"AI Intelligence:") + L" " + level);
    SetButtonText(m_btnProduction, FormatString(L"%s %1.0f%%", GetLanguageText(463, L"Production:").GetString(),
                                             static_cast<double>(m_fRandomAIProduction) * 100.0));
}

BOOL CAddRandomNumberOfAIPlayersDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Lets through only the ids that open a list. The button choice below relies on this, as its
    // last branch takes anything left over for production.
    if (HIWORD(wParam) != 0 || (id != kMinimum && id != kMaximum && id != kLevel && id != kProduction))
        return CCustomDialog::OnCommand(wParam, lParam);
    CBCButton& button = id == kMinimum ? m_btnMinimum : id == kMaximum ? m_btnMaximum : id == kLevel ? m_btnLevel
                                                                                                      : m_btnProduction;
    CRect r;
    button.GetWindowRect(&r);
    CGeneralPopup2* popup = NewListPopup(this);
    if (id == kMinimum || id == kMaximum) {
        for (int n = 0; n <= 9; ++n) popup->AddItem(CString(), FormatString(L"%d", n), n, 0, CString());
        popup->ShowAt(r.right - 30, r.top - 2, 230, this, static_cast<int>(id));
    } else if (id == kLevel) {
        // The values are the kinds that LevelName knows, so the same number gives the item's text
        // and is stored when chosen.
        for (int k = 3; k <= 5; ++k) popup->AddItem(CString(), LevelName(k), k, 0, CString());
        popup->ShowAt(r.left + 60, r.top - 2, 90, this, static_cast<int>(id));
    } else {
        for (int p = 50; p <= 150; p += 10) popup->AddItem(CString(), FormatString(L"%d%%", p), p, 0, CString());
        popup->ShowAt(r.left + 50, r.top - 2, 300, this, static_cast<int>(id));
    }
    return TRUE;
}

LRESULT CAddRandomNumberOfAIPlayersDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// Keeps the minimum no greater than the maximum by moving the other limit along. From 2 and 3,
// choosing a minimum of 5 gives 5 and 5; choosing a maximum of 1 instead gives 1 and 1.
LRESULT CAddRandomNumberOfAIPlayersDialog::OnPopupResult(WPARAM notifyId) {
    const int v = CGeneralPopup2::m_nChosenValue;
    switch (notifyId) {
        case kMinimum:
            m_nMinRandomAI = v;
            m_nMaxRandomAI = std::max(m_nMaxRandomAI, v);
            break;
        case kMaximum:
            m_nMaxRandomAI = v;
            m_nMinRandomAI = std::min(m_nMinRandomAI, v);
            break;
        case kLevel: m_nRandomAIKind = v; break;
        // The list offers whole percentages, but the member is a factor: 120 is stored as 1.2 and
        // turned back into 120% for the caption.
        case kProduction: m_fRandomAIProduction = static_cast<float>(v) / 100.0f; break;
        default: return 1;
    }
    UpdateCaptions();
    return 1;
}

// ---- CCityAndResourceDensityDialog ----

CCityAndResourceDensityDialog::CCityAndResourceDensityDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CCityAndResourceDensityDialog::~CCityAndResourceDensityDialog() {
    if (m_hWnd) DestroyWindow();
}

// Ties five consecutive ids to their members. Null for any other id doubles as the range test in
// OnCommand and OnPopupResult. The order must agree with the button array and with the texts in
// UpdateCaptions.
int* CCityAndResourceDensityDialog::Member(UINT id) {
    switch (id) {
        case kCities: return &m_nCitiesDensity;
        case kCities + 1: return &m_nGoldDensity;
        case kCities + 2: return &m_nFoodDensity;
        case kCities + 3: return &m_nIronDensity;
        case kCities + 4: return &m_nOilDensity;
        default: return nullptr;
    }
}

BOOL CCityAndResourceDensityDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    PrepareDialog(*this, GetLanguageText(430, L"City/Resource Density"));
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 240, 240, SWP_NOMOVE | SWP_NOZORDER);
    m_wndFrame.Create(CRect(25, 45, 190, 140), this);
    // Button i gets the id kCities + i, which Member and OnCommand rely on. The buttons are 22
    // high at steps of 24, so the last one runs from y = 106 to 128.
    for (int i = 0; i < 5; ++i)
        MakeButton(m_btnDensity[i], L"", CRect(10, 10 + 24 * i, 120, 32 + 24 * i), &m_wndFrame,
                   kCities + static_cast<UINT>(i));
    UpdateCaptions();
    AddOKCancelButtons();
    return TRUE;
}

// Entry i of the texts belongs to id kCities + i. The plus in the format prints the sign of
// positive numbers too: 20 appears as "+20%" and 0 as "+0%". Member cannot return null for these
// five ids.
void CCityAndResourceDensityDialog::UpdateCaptions() {
    static const struct {
        int id;
        const wchar_t* english;
    } texts[5] = {{138, L"Cities: %+d%%"}, {139, L"Gold: %+d%%"}, {140, L"Food: %+d%%"}, {141, L"Iron: %+d%%"},
                  {142, L"Oil: %+d%%"}};
    for (int i = 0; i < 5; ++i)
        SetButtonText(m_btnDensity[i], FormatString(GetLanguageText(texts[i].id, texts[i].english),
                                                 *Member(kCities + static_cast<UINT>(i))));
}

BOOL CCityAndResourceDensityDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != 0 || !Member(id)) return CCustomDialog::OnCommand(wParam, lParam);
    CRect r;
    // Member has accepted the id, so the difference is a valid index from 0 to 4.
    m_btnDensity[id - kCities].GetWindowRect(&r);
    CGeneralPopup2* popup = NewListPopup(this);
    for (int v = -50; v <= 50; v += 10) popup->AddItem(CString(), FormatString(L"%+d%%", v), v, 0, CString());
    popup->ShowAt(r.left + 10, r.top, 300, this, static_cast<int>(id));
    return TRUE;
}

LRESULT CCityAndResourceDensityDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// The notify id is the id of the clicked button, so Member finds the value to change. The
// percentage from -50 to 50 is stored as a whole number, without the division used for the
// production factor. An unknown id changes nothing.
LRESULT CCityAndResourceDensityDialog::OnPopupResult(WPARAM notifyId) {
    if (int* member = Member(static_cast<UINT>(notifyId))) {
        *member = CGeneralPopup2::m_nChosenValue;
        UpdateCaptions();
    }
    return 1;
}
