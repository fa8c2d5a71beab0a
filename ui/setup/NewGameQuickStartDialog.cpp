/*
 * Collects a few choices and turns them into a complete settings record for a random game.
 * OnInitDialog builds the controls and sets the defaults. A click on one of the choice buttons
 * reaches OnCommand, which opens a popup or a file dialog; a popup's answer comes back later as
 * WM_POPUP_CHOSEN, and its handler stores the choice in a member and refreshes the button. OnOK
 * then reads those members and writes the record, drawing terrain, size and players from the
 * shared random generator. The opener must set m_pSettings before OK is pressed, because without
 * it the dialog closes and stores nothing.
 */
#include "ui/setup/NewGameQuickStartDialog.h"

#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/VrelApp.h"
#include "core/DocumentFileName.h"
#include "core/FileHelpers.h"
#include "core/LanguageTable.h"
#include "mapview/images/AppImages.h"
#include "net/MessageTarget.h"
#include "platform/Random.h"
#include "rules/Unitset.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/LoadSaveDialog2.h"
#include "ui/ingame/FlagPopup.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr COLORREF kNewGameQuickStartDialogWhite = RGB(255, 255, 255);

// The caption offset of 44 leaves room for a picture on the left. The map size label is the one
// that gets a picture, but sharing the offset keeps the four row captions in line.
void NewGameQuickStartDialogMakeLabel(CBCStatic2& label, const CString& text, const CRect& rect, CWnd* parent) {
    label.CreateStatic(text, WS_CHILD | WS_VISIBLE, rect, parent);
    label.m_crBackground = kNewGameQuickStartDialogWhite;
    label.m_nCaptionX = 44;
}

void NewGameQuickStartDialogMakeButton(CBCButton& button, const CString& text, const CRect& rect, CWnd* parent, UINT id) {
    button.Create(text, WS_CHILD | WS_VISIBLE, rect, parent, id);
    button.m_crBackground = kNewGameQuickStartDialogWhite;
}

// Gives an empty text when there is no target manager or no own target yet; the name field then
// starts blank, and OnOK will not accept it until something is typed.
CString NewGameQuickStartDialogOwnName() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    return targets && targets->GetOwnTarget() ? targets->GetOwnTarget()->GetName() : CString();
}

}  // namespace

const wchar_t* const CNewGameQuickStartDialog::kComputerFlags[7] = {
    L"Germany (Axis)", L"United States", L"United Kingdom", L"Russia (USSR)", L"European Union", L"Japan (War Flag)",
    L"France"};

// The early return also protects the modulo from a zero count. Because the picked element is
// erased, repeated calls on the same list cannot return the same entry twice, and OnOK relies on
// that for the flags.
CString PickRandomString(std::vector<CString>& list) {
    if (list.empty()) return CString();
    const size_t i = static_cast<size_t>(qel::Rand()) % list.size();
    CString picked = list[i];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    return picked;
}

CNewGameQuickStartDialog::CNewGameQuickStartDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// The window is destroyed here while the control members still exist; C++ destroys the members
// after this body has run.
CNewGameQuickStartDialog::~CNewGameQuickStartDialog() {
    if (m_hWnd) DestroyWindow();
}

CString CNewGameQuickStartDialog::MapSizeCaption(int id) {
    switch (id) {
        case 1: return GetLanguageText(2349, L"Small (approximately 1000x1000)");
        case 2: return GetLanguageText(2350, L"Medium (approximately 1400x1400)");
        case 3: return GetLanguageText(2351, L"Large (approximately 1800x1800)");
        default: return CString();
    }
}

CString CNewGameQuickStartDialog::DifficultyCaption(int id) {
    switch (id) {
        case 1: return GetLanguageText(2352, L"Easy");
        case 2: return GetLanguageText(2353, L"Medium");
        case 3: return GetLanguageText(2354, L"Hard");
        case 4: return GetLanguageText(2355, L"Very Hard");
        default: return CString();
    }
}

// The frame comes first because the controls are created as its children. Size and difficulty are
// put back to 1 to agree with the captions the two buttons are created with.
BOOL CNewGameQuickStartDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(2346, L"Quick Start"));
    SetCaption(GetLanguageText(2346, L"Quick Start"));
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 380, 292, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    m_wndFrame.Create(CRect(25, 45, W - 50, H - 100), this);
    m_nMapSize = 1;
    m_nDifficulty = 1;

    // The text is wrapped by hand to W - 90 so that its height can be measured; that height then
    // decides where the rows below start.
    const CString description = WordWrapText(
        GetLanguageText(2358, L"The Quick Start window skips past most of the typical game settings, and sets up a "
                              L"random-map with some random terrain and random AI players."),
        W - 90, g_DefaultFont);
    const int T = GetTextSize(description, 1000, g_DefaultFont).cy;
    m_lblDescription.CreateStatic(description, WS_CHILD | WS_VISIBLE, CRect(2, 2, W - 51, T + 12), &m_wndFrame);
    m_lblDescription.m_crBackground = RGB(225, 225, 225);
    m_lblDescription.m_nCaptionX = 18;

    // The rows hang from the measured height T, so a longer translation pushes them down instead
    // of overlapping them. With T = 60 they start at 82, 117, 147 and 177.
    const int y0 = T + 22, y1 = y0 + 35, y2 = y1 + 30, y3 = y2 + 30;
    NewGameQuickStartDialogMakeLabel(m_lblMapSize, GetLanguageText(2347, L"Map Size:"), CRect(20, y0, 115, y0 + 30), &m_wndFrame);
    m_bmpMap.LoadImageFile(L"Data\\Images\\Map.bmp", kMagenta, FALSE);
    m_lblMapSize.AddImage(&m_bmpMap, 0, 0, kMagenta, FALSE);
    NewGameQuickStartDialogMakeButton(m_btnMapSize, MapSizeCaption(1), CRect(115, y0, 400, y0 + 30), &m_wndFrame, kMapSizeButton);
    NewGameQuickStartDialogMakeLabel(m_lblDifficulty, GetLanguageText(2348, L"Difficulty:"), CRect(20, y1, 115, y1 + 20), &m_wndFrame);
    NewGameQuickStartDialogMakeButton(m_btnDifficulty, DifficultyCaption(1), CRect(115, y1, 400, y1 + 20), &m_wndFrame, kDifficultyButton);
    NewGameQuickStartDialogMakeLabel(m_lblRules, GetLanguageText(959, L"Rules:"), CRect(20, y2, 115, y2 + 20), &m_wndFrame);
    NewGameQuickStartDialogMakeButton(m_btnRules, L"", CRect(115, y2, 400, y2 + 20), &m_wndFrame, kRulesButton);
    NewGameQuickStartDialogMakeLabel(m_lblPlayer, GetLanguageText(267, L"Player:"), CRect(20, y3, 115, y3 + 20), &m_wndFrame);
    NewGameQuickStartDialogMakeButton(m_btnFlag, L"", CRect(115, y3, 145, y3 + 20), &m_wndFrame, kFlagButton);

    // The rules name must be stored before UpdateRulesButton, which builds the caption from
    // m_strRules; the button itself was created with an empty text.
    m_strRules = GetDefaultUnitsetName();
    UpdateRulesButton();
    m_strFlag = L"United States";
    m_pFlagBitmap = g_pAppImages ? g_pAppImages->FindFlagBitmap(m_strFlag) : nullptr;
    if (m_pFlagBitmap) m_btnFlag.AddImage(m_pFlagBitmap, 5, 4, kMagenta, FALSE);

    m_editName.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(145, y3 + 1, 295, y3 + 18), &m_wndFrame, kNameEdit);
    if (g_DefaultFont) m_editName.SetFont(g_DefaultFont, TRUE);
    m_editName.SetWindowText(NewGameQuickStartDialogOwnName());
    AddOKCancelButtons();
    return TRUE;
}

BOOL CNewGameQuickStartDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kFlagButton: OnChooseFlag(); return TRUE;
        case kMapSizeButton: OnChooseMapSize(); return TRUE;
        case kDifficultyButton: OnChooseDifficulty(); return TRUE;
        case kRulesButton: OnChooseRules(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

// Popups answer with a message rather than a return value. Its wParam carries the button id handed
// over when the popup was opened, and that id selects the case in OnPopupResult.
LRESULT CNewGameQuickStartDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

// The dialog keeps no pointer to the popup, so everything it needs later has to come from the
// message and the popup's global result. The popup opens 30 pixels in from the button's left edge,
// at half its height.
void CNewGameQuickStartDialog::OnChooseFlag() {
    CRect r;
    m_btnFlag.GetWindowRect(&r);
    auto* popup = new CFlagPopup2;
    popup->m_bFlags = true;
    popup->Create(r.left + 30, r.top + r.Height() / 2, 180, this, kFlagButton);
}

// The three sizes, offered as the difficulty button offers its levels.
void CNewGameQuickStartDialog::OnChooseMapSize() {
    CRect r;
    m_btnMapSize.GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 10;
    // The id is stored as the item's value, so the chosen value can be used directly as
    // m_nMapSize. A fourth size would need this bound, MapSizeCaption and the size calculation in
    // OnOK changed together.
    for (int id = 1; id <= 3; ++id) popup->AddItem(CString(), MapSizeCaption(id), id, 0, CString());
    popup->ShowAt(r.left + 30, r.top + r.Height() / 2, 200, this, kMapSizeButton);
}

void CNewGameQuickStartDialog::OnChooseDifficulty() {
    CRect r;
    m_btnDifficulty.GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 10;
    for (int id = 1; id <= 4; ++id) popup->AddItem(CString(), DifficultyCaption(id), id, 0, CString());
    popup->ShowAt(r.left + 30, r.top + r.Height() / 2, 200, this, kDifficultyButton);
}

// The chosen value is a static of the popup class and the flag title is a global, so both are
// copied into the dialog's members here, before another popup can replace them. An empty flag
// title keeps the earlier flag.
LRESULT CNewGameQuickStartDialog::OnPopupResult(WPARAM notifyId) {
    switch (notifyId) {
        case kFlagButton:
            if (!g_strFlagPopup2Title.IsEmpty()) {
                m_strFlag = g_strFlagPopup2Title;
                UpdateFlagImage();
            }
            break;
        case kMapSizeButton:
            m_nMapSize = CGeneralPopup3::m_nChosenValue;
            m_btnMapSize.SetWindowText(MapSizeCaption(m_nMapSize));
            m_btnMapSize.Invalidate();
            break;
        case kDifficultyButton: {
            const CString caption = DifficultyCaption(CGeneralPopup3::m_nChosenValue);
            m_nDifficulty = CGeneralPopup3::m_nChosenValue;
            if (!caption.IsEmpty()) {
                m_btnDifficulty.SetWindowText(caption);
                m_btnDifficulty.Invalidate();
            }
            break;
        }
        default: break;
    }
    return 1;
}

// The old picture is cleared before the new one is looked up, since AddImage adds to what the
// button already shows. If no bitmap is found for the name, the button is left without a picture,
// but m_strFlag still holds the choice.
void CNewGameQuickStartDialog::UpdateFlagImage() {
    if (m_pFlagBitmap) {
        m_btnFlag.ClearImages();
        m_pFlagBitmap = nullptr;
    }
    m_pFlagBitmap = g_pAppImages ? g_pAppImages->FindFlagBitmap(m_strFlag) : nullptr;
    if (m_pFlagBitmap) m_btnFlag.AddImage(m_pFlagBitmap, 5, 4, kMagenta, FALSE);
    m_btnFlag.Invalidate();
}

void CNewGameQuickStartDialog::OnChooseRules() {
    CLoadSaveDialog2 dialog(nullptr);
    dialog.m_bRules = true;
    if (dialog.DoModal() != IDOK) return;
    // The rules file name has priority and the general file name is the fallback. If both are
    // empty, the current rules stay as they are.
    const CString name = !dialog.m_strRulesFileName.IsEmpty() ? dialog.m_strRulesFileName : dialog.m_strFileNameExt;
    if (!name.IsEmpty()) SelectRules(name);
}

// When the set can be selected, it also becomes the application's current unitset, and the name
// kept is the one the set itself reports. Otherwise the name is kept as given, and OnOK will try
// to select it again by that name.
void CNewGameQuickStartDialog::SelectRules(const CString& name) {
    CUnitset* unitset = g_pCommonState ? g_pCommonState->SelectUnitset(name, CString(), true) : nullptr;
    if (unitset) {
        g_pCommonState->SetUnitset(unitset);
        m_strRules = unitset->GetFileName();
    } else {
        m_strRules = name;
    }
    UpdateRulesButton();
}

// Builds the caption from the two parts of the file name. A title "Classic" with author "Ann"
// gives "Classic (Ann)"; without an author it gives "Classic (Local)".
CString CNewGameQuickStartDialog::GetRulesDisplayName() const {
    CString title, author;
    SplitDocumentFileName(m_strRules, &title, &author);
    if (!author.IsEmpty()) return FormatString(L"%s (%s)", title.GetString(), author.GetString());
    return FormatString(L"%s %s", title.GetString(), GetLanguageText(2356, L"(Local)").GetString());
}

void CNewGameQuickStartDialog::UpdateRulesButton() {
    m_btnRules.SetWindowText(m_strRules.IsEmpty() ? GetLanguageText(991, L"(none)") : GetRulesDisplayName());
    m_btnRules.RedrawWindow();
}

// Without a settings record the dialog ends with IDOK at once, before the name is looked at. With
// one, an empty name keeps the dialog open. A valid name is also passed on as the local message
// name and the application's default player name.
void CNewGameQuickStartDialog::OnOK() {
    if (!m_pSettings) {
        EndDialog(IDOK);
        return;
    }
    CString name;
    m_editName.GetWindowText(name);
    if (name.IsEmpty()) return;
    if (CMessageTargetManager* targets = GetMessageTargetManager()) targets->SetLocalName(name);
    if (g_pApp) g_pApp->SetDefaultPlayerName(name);

    // These are starting values, several of which are replaced below; the 1000x1000 size stays
    // only if m_nMapSize is outside 1 to 3. The old players are deleted so that a record used
    // before does not keep them beside the new ones.
    CWorldBuildDesc& s = *m_pSettings;
    s.SetWorldSize(1000, 1000);
    s.m_iMapKind = 0;
    s.m_bWrapX = s.m_bWrapY = false;
    s.DeletePlayers();
    s.m_iPlayerCount = 2;
    s.m_iLandForm = 0;
    s.m_iVisibilityMode = 0;
    s.m_strUnitsetFileName = m_strRules;

    // Random terrain, each value drawn in this order.
    static const int kDensity[4] = {35, 40, 50, 60};
    static const float kRainfall[4] = {0.2f, 0.4f, 0.6f, 0.8f};
    static const float kMountains[4] = {0.2f, 0.6f, 0.7f, 0.9f};
    s.m_iLandForm = qel::Rand() % 3;
    s.m_iLandDensity = kDensity[qel::Rand() % 4];
    s.m_fRainfall = kRainfall[qel::Rand() % 4];
    s.m_fMountains = kMountains[qel::Rand() % 4];
    // Draws 0 to 2 give no wrapping, 3 wraps X alone, and 4 wraps both directions. Wrapping in Y
    // alone cannot occur.
    const int wrap = qel::Rand() % 5;
    s.m_bWrapX = wrap >= 3;
    s.m_bWrapY = wrap == 4;
    // Each side is the base or one more, times 200: small gives 1000 or 1200, medium 1400 or 1600,
    // large 1800 or 2000. The height is drawn before the width, so a medium map with draws 1 and 0
    // becomes 1400 wide and 1600 high.
    const int base = m_nMapSize == 1 ? 5 : m_nMapSize == 2 ? 7 : m_nMapSize == 3 ? 9 : 0;
    if (base) {
        const int height = (base + qel::Rand() % 2) * 200;
        const int width = (base + qel::Rand() % 2) * 200;
        s.SetWorldSize(width, height);
    }

    // Levels 3 and 4 use the same AI kind and differ in the production multiplier. It is drawn
    // once, so all computer players of a game share it. Level 1, like any unknown value, keeps the
    // novice AI at 1.0.
    int kind = enumNoviceAI;
    float multiplier = 1.0f;
    switch (m_nDifficulty) {
        case 2: kind = enumVeteranAI; break;
        case 3: kind = enumEliteAI; multiplier = RandomFloat(1.0f, 1.1f); break;
        case 4: kind = enumEliteAI; multiplier = RandomFloat(1.4f, 1.6f); break;
        default: break;
    }
    // Free research runs from 30 to 70 in tens and free production from 100 to 240 in twenties.
    // Two or three computer players are drawn, which makes three or four players in all.
    s.m_iFreeResearch = (3 + qel::Rand() % 5) * 10;
    s.m_iFreeProduction = (5 + qel::Rand() % 8) * 20;
    const int computers = 2 + qel::Rand() % 2;
    s.m_iPlayerCount = computers + 1;

    CUnitset* unitset = g_pCommonState ? g_pCommonState->SelectUnitset(m_strRules, CString(), false) : nullptr;
    // Returns a new list on each call, so a pick shortens just that copy and several players may
    // end up with the same subset. Without a unitset, all players get "Standard".
    auto subsets = [&] { return unitset ? unitset->GetUnitsubsetNames() : std::vector<CString>(); };
    CString localSubset = L"Standard";
    if (unitset) {
        std::vector<CString> names = subsets();
        localSubset = PickRandomString(names);
    }
    auto local = std::make_unique<CPlayer>();
    // The person at this computer is player 1 and is added first; the computer players are
    // numbered from 2. The fields are filled before AddPlayer, because the move gives the object
    // away.
    local->m_iNumber = 1;
    local->m_strName = name;
    local->m_iKind = enumLocalPlayer;
    local->SetFlagFile(FormatString(L"%s.bmp", m_strFlag.GetString()));
    local->m_strUnitsubset = localSubset;
    if (CMessageTargetManager* targets = GetMessageTargetManager()) local->m_iMessageTargetId = targets->GetOwnId();
    s.AddPlayer(std::move(local));

    std::vector<CString> flags(std::begin(kComputerFlags), std::end(kComputerFlags));
    std::vector<CString> names{name};  // taken: each player's name is his own
    for (int i = 0; i < computers; ++i) {
        CString flag = PickRandomString(flags);
        // The first pick has already left the list and its entries are all different, so one
        // further pick is enough to avoid the person's flag. Three computer players use at most
        // four of the seven entries, so the list cannot run out here.
        if (flag == m_strFlag) flag = PickRandomString(flags);
        CString subset = localSubset;
        if (unitset) {
            // This list of subset names hides the outer names inside this block. The push_back
            // further down again means the outer list, the player names already taken.
            std::vector<CString> names = subsets();
            subset = PickRandomString(names);
        }
        const CString flagFile = flag + L".bmp";
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = i + 2;
        player->m_strName = g_pCommonState ? g_pCommonState->GetRandomPlayerName(flagFile, names) : flag;
        names.push_back(player->m_strName);
        player->m_iKind = kind;
        player->SetFlagFile(flagFile);
        player->m_strUnitsubset = subset;
        player->m_fProductionMultiplier = multiplier;
        s.AddPlayer(std::move(player));
    }
    s.m_iPlayerCount = computers + 1;
    EndDialog(IDOK);
}
