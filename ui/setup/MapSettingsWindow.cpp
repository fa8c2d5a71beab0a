/*
 * Runs the game-settings panel: it builds the controls, keeps the chosen values in members and
 * lays the sections out one below the other. A click reaches OnChildCommand or OnRowCommand, which
 * open a popup with a notify id; the choice comes back as WM_POPUP_CHOSEN, and OnPopupResult reads
 * it from the popup class's static members, stores it and calls the matching Show method. For the
 * player rows, g_pMapSettingsEditedRow carries the row from the click to the result. The mode and
 * the map kind decide through ComputeFlags what is shown and what can be edited. RefreshControls
 * lays nothing out until CreateControls has finished making the controls.
 */
#include "ui/setup/MapSettingsWindow.h"

#include <algorithm>
#include <filesystem>

#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/ShellUtilities.h"
#include "app/VrelApp.h"
#include "core/BCString.h"
#include "core/DocumentFileName.h"
#include "core/DocumentFolders.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/LanguageTable.h"
#include "net/MessageTarget.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "rules/Unitset.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/GeneralPopup.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/LoadSaveDialog2.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/PopupWnd.h"
#include "toolkit/TextEntryDialogs.h"
#include "ui/ingame/FlagPopup.h"
#include "ui/setup/MapSettingsDialogs.h"
#include "world/PlayerTeamSetup.h"
#include "world/WorldBuildDesc.h"

// The row whose popup was opened last. OnRowCommand sets it, and OnRowPopupResult and
// OnEnterPlayerName read it later, when the answer arrives. It does not own the row, so readers
// check for null and for the owner, and the window's destructor clears it.
CMapSettingsPlayer* g_pMapSettingsEditedRow = nullptr;

namespace {

constexpr COLORREF kMapSettingsWindowWhite = RGB(255, 255, 255);
constexpr UINT kMapSettingsWindowVisible = WS_CHILD | WS_VISIBLE;
// Space between a section icon and its title.
constexpr int kSectionTitleGap = 8;

// Empty when there is no target manager or it has no own target. Note that rows without a target
// also have an empty target name.
CString LocalName() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    return targets && targets->GetOwnTarget() ? targets->GetOwnTarget()->GetName() : CString();
}

// -1 stands for having no id, as in a row's m_nTargetId.
int LocalId() {
    CMessageTargetManager* targets = GetMessageTargetManager();
    return targets ? targets->GetOwnId() : -1;
}

// The name stored by the application comes first, and the network name serves when there is no
// application object.
CString DefaultPlayerName() { return g_pApp ? g_pApp->GetDefaultPlayerName() : LocalName(); }

// A decimal conversion that gives 0 for text that is not a number.
int MapSettingsWindowTextToInt(const CString& text) {
    std::wstring s = text.Str();
    size_t i = 0;
    while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
    bool negative = false;
    // The increment in the index steps over the sign, whichever of the two it is, while the
    // comparison notes whether it was a minus.
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
    long long v = 0;
    // Stops at the first character that is not a digit, so "110%" gives 110. The production popup
    // relies on this, as its choice arrives as text.
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        v = v * 10 + (s[i] - L'0');
        // The cap sits inside the loop so that v stays small enough for the next multiplication by
        // ten, however many digits follow. "99999999999" ends as 2147483647.
        if (v > 2147483647LL) v = 2147483647LL;
    }
    return static_cast<int>(negative ? -v : v);
}

// Cuts the folder off before it looks for the dot, so a dot in a folder name does no harm. Only
// the last extension goes: "Flags/Red.old.bmp" gives "Red.old".
CString FileTitle(const CString& fileName) {
    std::wstring s = fileName.Str();
    size_t slash = s.find_last_of(L"\\/");
    if (slash != std::wstring::npos) s = s.substr(slash + 1);
    size_t dot = s.rfind(L'.');
    if (dot != std::wstring::npos) s = s.substr(0, dot);
    return CString(s.c_str());
}

// Moves a control without changing its size. The window rectangle is in screen coordinates, but
// just its width and height are used, so no conversion is needed. A control placed with show set
// to false is still moved, so it is in position when another method shows it later.
void Place(CWnd& w, int x, int y, bool show = true) {
    if (!w.m_hWnd) return;
    CRect r;
    w.GetWindowRect(&r);
    w.SetWindowPos(nullptr, x, y, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    w.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void Hide(CWnd& w) {
    if (w.m_hWnd) w.ShowWindow(SW_HIDE);
}

// Compares first, because the refresh methods call this often with an unchanged text and each new
// text costs a repaint.
void SetCaption(CBCButton& button, const CString& text) {
    if (!button.m_hWnd) return;
    if (button.WindowText() != text) {
        button.SetWindowText(text);
        button.Invalidate();
    }
}

void MapSettingsWindowMakeLabel(CBCStatic2& label, const CString& text, const CRect& rect, CWnd* parent) {
    label.CreateStatic(text, kMapSettingsWindowVisible, rect, parent);
    label.m_crBackground = kMapSettingsWindowWhite;
}

void MapSettingsWindowMakeButton(CBCButton& button, const CString& text, const CRect& rect, CWnd* parent, UINT id) {
    button.Create(text, kMapSettingsWindowVisible, rect, parent, id);
    button.m_crBackground = kMapSettingsWindowWhite;
}

// These numbers are the ones kept in m_nKind and written to the record's players, so they cannot
// be renumbered here alone. 0, 1 and 6 are people, 2 to 5 belong to the computer. An unknown kind
// gives an empty text.
CString KindText(int kind) {
    switch (kind) {
        case 0: return GetLanguageText(109, L"Local Player");
        case 1: return GetLanguageText(96, L"Remote Player");
        case 2: return GetLanguageText(110, L"No AI");
        case 3: return GetLanguageText(111, L"Novice AI");
        case 4: return GetLanguageText(112, L"Veteran AI");
        case 5: return GetLanguageText(113, L"Elite AI");
        case 6: return GetLanguageText(2107, L"PBEM Player");
        default: return CString();
    }
}

// A choice offered in a popup: the id in the language table, the English text that goes with it,
// and the value the panel stores.
struct TextValue {
    int id;
    const wchar_t* english;
    int value;
};

// The order is the order in the popup, and OnPopupResult uses the choice as a position in this
// table. Position and value differ at the end: the sixth entry, Pangea, is stored as 6, while the
// seventh, Random, is stored as 5. New entries also need the range check there widened.
const TextValue kGeographies[] = {{877, L"Small Islands", 0},   {878, L"Medium Islands", 1},
                                  {879, L"Large Islands", 2},   {880, L"Small Continents", 3},
                                  {881, L"Large Continents", 4}, {882, L"Pangea", 6},
                                  {920, L"Random", 5}};

// The value is the number of days, stored as it is in m_nDaysPerTurn.
const TextValue kTurnLengths[] = {{944, L"1 Day/Turn", 1},     {945, L"2 Days/Turn", 2},
                                  {946, L"3 Days/Turn", 3},    {947, L"4 Days/Turn", 4},
                                  {948, L"5 Days/Turn", 5},    {949, L"7 Days/Turn", 7},
                                  {950, L"10 Days/Turn", 10},  {951, L"14 Days/Turn", 14},
                                  {952, L"30 Days/Turn", 30},  {953, L"60 Days/Turn", 60},
                                  {954, L"120 Days/Turn", 120}, {955, L"1 Year/Turn", 365}};

void ShowError(const CString& message) {
    CWarningDialog box(0, GetLanguageText(53, L"Error"), message, false, nullptr);
    box.DoModal();
}

// The shipped demo map, copied into the per-user folder when it lacks it
// (a person may have deleted it since the first run).
// The flag picture file, when the program has one of that name (a missing
// picture would otherwise stop the panel with a box).
bool HasFlagPicture(const CString& flag) {
    // A name that is not a plain file name is turned down before a path is built from it. The flag
    // name can come from a settings record, not just from the flag popup.
    return IsPlainFileName(flag) && qel::FileExists(qel::GetDataFolder() + L"/Images/Flags/" + flag);
}

// Gives true when the demo map is in the user's folder, whether it was there already or has just
// been copied. A file that exists is left as it is, so a changed map is not overwritten.
bool EnsureDemoMap() {
    const CString target = GetMapsAndScenariosFolder() + L"DemoMap.map";
    if (qel::FileExists(target)) return true;
    std::error_code ec;
    // With the error code a failed copy gives false instead of throwing, and the panel can go on
    // without the map.
    return std::filesystem::copy_file(qel::NativePath(qel::GetDataFolder() + L"/MapsAndScenarios/DemoMap.map"),
                                      qel::NativePath(target), ec);
}

}  // namespace

// ---- CMapSettingsPlayer ----

CMapSettingsPlayer::CMapSettingsPlayer(CMapSettingsWindow* owner, int number, const CString& flag,
                                       const CString& name, int kind, const CString& unitsubset)
    : m_pOwner(owner), m_nNumber(number) {
    // Reset gives the new row its defaults, and the arguments then replace some of them. It
    // already asks the owner for the names in use, so the owner and the number have to be set in
    // the initializer list.
    Reset();
    m_nKind = kind;
    // The text "[Random]" is a request for a generated name and not a name itself. The kind is set
    // just before, because GetGeneratedName chooses by it.
    m_strName = name == GetLanguageText(483, L"[Random]") ? GetGeneratedName() : name;
    m_strUnitsubset = unitsubset;
    m_strFlag = flag;
}

// The buttons go first, since the flag button still refers to the bitmap that is deleted after
// them.
CMapSettingsPlayer::~CMapSettingsPlayer() {
    for (CBCButton* b : {&m_btnFlag, &m_btnKind, &m_btnName, &m_btnProduction, &m_btnUnits})
        if (b->m_hWnd) b->DestroyWindow();
    delete m_pFlagBitmap;
}

// Puts the row back to a Novice computer player with the flag that belongs to its number. -1 means
// "not set" for the target, the resources and the starting cities. The fixed name is not cleared,
// so a name given by a map's record is used again by GetGeneratedName.
void CMapSettingsPlayer::Reset() {
    m_fProduction = 1.0f;
    m_nTargetId = -1;
    m_bAccepted = false;
    m_bLocked = false;
    m_nSavedTurn = 0;
    m_nKind = 3;
    m_strUnitsubset.Empty();
    std::fill(std::begin(m_anStartingResources), std::end(m_anStartingResources), -1);
    m_nOwnStartingCities = -1;
    m_abPlayerFlags[0] = m_abPlayerFlags[1] = false;
    m_strFlag = GetFlagFileName(m_nNumber - 1);
    // Stays last, because the generated name depends on the kind and the flag set above.
    m_strName = GetGeneratedName();
}

CString CMapSettingsPlayer::GetKindCaption() const {
    const CString dash = L" - ";
    switch (m_nKind) {
        case 0:
            // Mode 0 shows just the kind for the local player, without the name.
            if (m_pOwner->m_nMode == 0) return KindText(0);
            return KindText(0) + dash + m_strName;
        case 1:
            // In modes 1 and 3 the first row starts with kind 1 and this machine's own target.
            // Comparing the target name lets that row read as a local player all the same.
            return (m_strTargetName == LocalName() ? KindText(0) : KindText(1)) + dash + m_strName;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: return KindText(m_nKind) + dash + m_strName;
        default: return L"X";
    }
}

// People are called by their message target's name. A computer player keeps the fixed name of its
// record if there is one, and otherwise gets a random name that suits its flag and avoids the
// target names in use. Without the common state the name is empty.
CString CMapSettingsPlayer::GetGeneratedName() const {
    switch (m_nKind) {
        case 0:
        case 1:
        case 6: return m_strTargetName;
        case 2:
        case 3:
        case 4:
        case 5: {
            if (!m_strFixedName.IsEmpty()) return m_strFixedName;
            std::vector<CString> used;
            m_pOwner->GetRowTargetNames(used);
            // The flag is passed without its extension, so "Red.bmp" is looked up as "Red".
            return g_pCommonState ? g_pCommonState->GetRandomPlayerName(FileTitle(m_strFlag), used) : CString();
        }
        default: return CString();
    }
}

CString CMapSettingsPlayer::GetProductionCaption() const {
    // The rounding to whole numbers hides the inexact float: a factor of 1.1f is shown as "110%".
    return FormatString(L"%2.0f%%", static_cast<double>(m_fProduction) * 100.0);
}

// Makes the row's buttons as children of the table. The header takes the first 20 pixels, so row 1
// starts at 20 and row 3 at 60. The horizontal positions are provisional, as Refresh places the
// buttons by the columns in use. The numbers given to ButtonId are the column numbers that
// OnRowCommand switches on.
void CMapSettingsPlayer::CreateControls(CWnd* table) {
    const int y = m_nNumber * 20;
    // Odd rows are white and even rows light grey, which makes the lines of the table easier to
    // follow.
    const COLORREF background = (m_nNumber % 2) ? kMapSettingsWindowWhite : RGB(230, 230, 230);
    MapSettingsWindowMakeButton(m_btnFlag, L"", CRect(10, y + 1, 30, y + 17), table, ButtonId(0));
    MapSettingsWindowMakeButton(m_btnKind, GetKindCaption(), CRect(0, y + 2, 135, y + 20), table, ButtonId(1));
    MapSettingsWindowMakeButton(m_btnName, m_strName, CRect(0, y + 2, 90, y + 20), table, ButtonId(2));
    MapSettingsWindowMakeButton(m_btnProduction, GetProductionCaption(), CRect(212, y + 2, 250, y + 20), table, ButtonId(4));
    MapSettingsWindowMakeButton(m_btnUnits, L"", CRect(0, y + 2, 90, y + 20), table, ButtonId(6));
    for (CBCButton* b : {&m_btnFlag, &m_btnKind, &m_btnName, &m_btnProduction, &m_btnUnits})
        b->m_crBackground = background;
    if (g_pCommonState) m_btnFlag.SetTooltipText(g_pCommonState->GetFlagDisplayName(FileTitle(m_strFlag)));
    UpdateFlagImage();
}

// Loads the picture again only when the flag has changed, and m_strFlagBitmapFile remembers which
// file the bitmap came from. Refresh can therefore call this each time at little cost.
void CMapSettingsPlayer::UpdateFlagImage() {
    if (m_pFlagBitmap && m_strFlagBitmapFile != m_strFlag) {
        // The button must let go of the bitmap before it is deleted, or it would draw from freed
        // memory.
        if (m_btnFlag.m_hWnd) m_btnFlag.RemoveImage(m_pFlagBitmap);
        delete m_pFlagBitmap;
        m_pFlagBitmap = nullptr;
    }
    // A row without a button or without a picture file keeps a null bitmap, so code that draws the
    // flag elsewhere has to test for it.
    if (!m_pFlagBitmap && m_btnFlag.m_hWnd && HasFlagPicture(m_strFlag)) {
        m_pFlagBitmap = new CMaskedBitmap;
        m_pFlagBitmap->LoadImageFile(CString(L"Data\\Images\\Flags\\") + m_strFlag, kMagenta, FALSE);
        m_strFlagBitmapFile = m_strFlag;
        m_btnFlag.AddImage(m_pFlagBitmap, 2, 3, kMagenta, FALSE);
        m_btnFlag.Invalidate();
    }
}

void CMapSettingsPlayer::Refresh() {
    // Rows can exist before their buttons do, when SetSettings ran ahead of CreateControls.
    if (!m_btnFlag.m_hWnd) return;
    const CMapSettingsWindow::Flags& f = m_pOwner->GetFlags();
    const int y = m_nNumber * 20 + 1;
    UpdateFlagImage();
    Place(m_btnFlag, 9, y);
    if (g_pCommonState) m_btnFlag.SetTooltipText(g_pCommonState->GetFlagDisplayName(FileTitle(m_strFlag)));
    // The position moves right by the columns that are shown, in step with the headers placed in
    // RefreshControls. With kind and name shown, x goes from 162 to 252, so production stands at
    // 265 and units at 312. Changing a width here means changing it for the headers too.
    int x = 32;
    if (f.kindColumnShown) {
        SetCaption(m_btnKind, GetKindCaption());
        m_btnKind.m_crText = m_bLocked ? RGB(80, 80, 80) : RGB(80, 80, 100);
        m_btnKind.SetTextOffsetX(m_bLocked ? 17 : 0);
        Place(m_btnKind, 32, y);
        x = 162;
    } else {
        Hide(m_btnKind);
    }
    if (f.nameColumnShown) {
        SetCaption(m_btnName, m_strName);
        Place(m_btnName, x, y);
        x += 90;
    } else {
        Hide(m_btnName);
    }
    SetCaption(m_btnProduction, GetProductionCaption());
    Place(m_btnProduction, x + 13, y);
    if (f.unitsColumnShown) Place(m_btnUnits, x + 60, y);
    else Hide(m_btnUnits);
}

// ---- CMapSettingsWindow: construction and layout ----

CMapSettingsWindow::CMapSettingsWindow() {
    m_strRandomAIUnits = L"(1) Standard";
    // Starts with the rules set in use, and with the default one when none is loaded.
    CUnitset* current = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    m_strUnitsetName = current ? current->GetFileName() : GetDefaultUnitsetName();
}

CMapSettingsWindow::~CMapSettingsWindow() {
    // The rows are about to be deleted, so the global pointer must not keep one of this window's
    // rows.
    if (g_pMapSettingsEditedRow && g_pMapSettingsEditedRow->m_pOwner == this) g_pMapSettingsEditedRow = nullptr;
    // The rows are cleared while the window and the table still exist, because their destructors
    // destroy the buttons that lie on the table.
    m_Rows.clear();
    if (m_hWnd) DestroyWindow();
}

// Works out what is shown and editable from the mode, the map kind and the loaded game's name. It
// changes just m_Flags, and the controls follow in RefreshControls.
void CMapSettingsWindow::ComputeFlags() {
    Flags& f = m_Flags;
    const bool random = m_nMapKind == 0, notScenario = m_nMapKind != 2, mapFile = m_nMapKind == 1 || m_nMapKind == 2;
    const bool loaded = !m_strLoadedGameName.IsEmpty();
    // Columns: modes 0, 8, 1, 2, 3, 4, 6, 7.
    auto set = [&](bool& flag, bool m0, bool m8, bool m1, bool m2, bool m3, bool m4, bool m6, bool m7) {
        // Picks the one argument that belongs to the current mode. A call that passes the flag
        // itself as an argument leaves it unchanged in that mode.
        switch (m_nMode) {
            case 0: flag = m0; break;
            case 8: flag = m8; break;
            case 1: flag = m1; break;
            case 2: flag = m2; break;
            case 3: flag = m3; break;
            case 4: flag = m4; break;
            case 6: flag = m6; break;
            case 7: flag = m7; break;
            default: break;  // mode 5 keeps what the last run set
        }
    };
    // The table indent below is set without the helper, so this early return is what keeps it
    // unchanged in mode 5.
    if (m_nMode == 5) return;
    // Short names keep the table below readable. As an example, widthEnabled has R for modes 0, 8
    // and 1, false for 2, 3 and 4, and true for 6 and 7. The size can thus be changed for a random
    // map, but not for a map file outside modes 6 and 7.
    const bool L = loaded, R = random, N = notScenario, M = mapFile;
    set(f.loadedGameShown, L, L, L, L, L, true, false, false);
    set(f.mapTypeShown, false, false, false, false, false, false, true, true);
    set(f.mapButtonShown, true, true, true, true, true, true, false, false);
    set(f.descriptionShown, M, M, M, M, M, M, true, true);
    set(f.descriptionEditable, false, false, false, false, false, false, true, true);
    set(f.widthEnabled, R, R, R, false, false, false, true, true);
    set(f.heightEnabled, R, R, R, false, false, false, true, true);
    set(f.wrapXEditable, R, R, R, false, false, false, true, true);
    set(f.wrapYEditable, R, R, R, false, false, false, true, true);
    set(f.mapIsKnownShown, true, true, true, true, true, true, false, true);
    set(f.mapIsKnownEditable, true, true, true, false, false, false, true, true);
    set(f.geographyShown, R, R, R, R, R, R, false, false);
    set(f.geographyEditable, true, true, true, false, false, false, true, true);
    set(f.densitiesShown, true, true, true, true, true, true, false, false);
    set(f.densitiesEditable, true, true, true, false, false, false, false, false);
    set(f.calendarShown, true, true, true, true, true, true, false, true);
    set(f.calendarEditable, true, true, true, false, false, false, f.calendarEditable, true);
    set(f.timeLimitsShown, true, false, true, true, true, true, false, false);
    set(f.timeLimitsEditable, true, false, true, false, false, false, true, true);
    set(f.rulesShown, true, true, true, true, true, true, false, true);
    set(f.rulesEditable, N, N, N, false, false, false, true, true);
    set(f.modifiersEditable, true, true, true, false, false, false, true, true);
    set(f.playersShown, true, true, true, true, true, true, false, true);
    set(f.playerCountEditable, N, N, N, false, false, false, true, true);
    set(f.rowsEditable, true, true, true, false, false, false, f.rowsEditable, f.rowsEditable);
    set(f.rowKindsEditable, f.rowKindsEditable, f.rowKindsEditable, true, false, false, true, f.rowKindsEditable,
        f.rowKindsEditable);
    set(f.rowFlagsEditable, N, N, N, false, false, false, f.rowFlagsEditable, f.rowFlagsEditable);
    set(f.kindColumnShown, f.kindColumnShown, f.kindColumnShown, f.kindColumnShown, f.kindColumnShown,
        f.kindColumnShown, f.kindColumnShown, f.kindColumnShown, false);
    set(f.nameColumnShown, false, false, false, false, false, false, f.nameColumnShown, true);
    set(f.unitsColumnShown, f.unitsColumnShown, f.unitsColumnShown, f.unitsColumnShown, f.unitsColumnShown,
        f.unitsColumnShown, f.unitsColumnShown, f.unitsColumnShown, true);
    f.tableIndent = m_nMode == 7 ? 40 : 20;
    set(f.randomAIEditable, N, N, N, false, false, false, false, false);
    set(f.randomAIShown, true, true, true, true, true, true, false, false);
}

// Builds all controls at provisional positions, fills them from the members, adds the player rows
// that are still missing and then lays everything out. Values given earlier through SetSettings
// are kept, because the members and existing rows are read and not reset.
void CMapSettingsWindow::CreateControls() {
    const CString checkOn = L"Data\\Skins\\Default\\Check1.bmp", checkOff = L"Data\\Skins\\Default\\Check2.bmp";
    // The pictures are loaded before the controls are made. The labels and buttons refer to these
    // member bitmaps by address, so the bitmaps have to stay in place while the controls use them.
    m_bmpCheckOn.LoadImageFile(checkOn, kMagenta, FALSE);
    m_bmpCheckOff.LoadImageFile(checkOff, kMagenta, FALSE);
    m_bmpLoadIcon.LoadImageFile(L"Data\\Images\\UI-LoadIcon.bmp", kMagenta, FALSE);
    m_bmpMap.LoadImageFile(L"Data\\Images\\Map.bmp", kMagenta, FALSE);
    m_bmpTimer.LoadImageFile(L"Data\\Images\\UI-Timer.png", kMagenta, FALSE);
    m_bmpTank.LoadImageFile(L"Data\\Images\\UI-TankIcon.bmp", kMagenta, FALSE);
    m_bmpFlags.LoadImageFile(L"Data\\Images\\UI-Flags.bmp", kMagenta, FALSE);
    m_bmpRandomAI.LoadImageFile(L"Data\\Images\\RandomAIPlayersBox.png", kMagenta, FALSE);

    MapSettingsWindowMakeLabel(m_lblLoadIcon, L"", CRect(18, 20, 55, 50), this);
    m_lblLoadIcon.AddImage(&m_bmpLoadIcon, 0, 0, kMagenta, FALSE);
    MapSettingsWindowMakeLabel(m_lblLoadedGame, GetLanguageText(921, L"Load Game: -"), CRect(5, 5, 300, 25), this);
    MapSettingsWindowMakeLabel(m_lblCurrentTurn, GetLanguageText(922, L"Current Turn: 20"), CRect(5, 5, 200, 25), this);
    MapSettingsWindowMakeLabel(m_lblMapIcon, L"", CRect(20, 20, 55, 50), this);
    m_lblMapIcon.AddImage(&m_bmpMap, 0, 0, kMagenta, FALSE);
    MapSettingsWindowMakeLabel(m_lblMapSettings, GetLanguageText(902, L"Map Settings"), CRect(55, 22, 105, 43), this);
    m_lblMapSettings.SizeToContent();
    MapSettingsWindowMakeButton(m_btnMapType,
               m_nMode == 7 ? GetLanguageText(919, L"Map Type: Scenario") : GetLanguageText(917, L"Map Type: Map"),
               CRect(20, 20, 220, 40), this, kMapTypeButton);
    MapSettingsWindowMakeButton(m_btnMap, GetLanguageText(777, L"Generate Random Map"), CRect(75, 45, 275, 65), this, kMapButton);
    MapSettingsWindowMakeLabel(m_lblDescription, GetLanguageText(384, L"Description:"), CRect(75, 72, 175, 89), this);
    m_editDescription = std::make_unique<CEdit>();
    m_editDescription->Create(kMapSettingsWindowVisible | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                              CRect(78, 92, 360, 160), this, kDescription);

    // Holding an arrow steps by 1 at first, by 5 after two seconds and by 10 after four.
    const UDACCEL accel[] = {{0, 1}, {2, 5}, {4, 10}};
    auto makeSpin = [&](std::unique_ptr<CEdit>& field, std::unique_ptr<CSpinButtonCtrl>& spin, UINT fieldId,
                        const CRect& fieldRect, const CRect& spinRect, int lower, int upper, int pos) {
        field = std::make_unique<CEdit>();
        // Typed digits or the arrows; leaving the field keeps it to the range.
        field->Create(kMapSettingsWindowVisible | WS_BORDER | ES_NUMBER, fieldRect, this, fieldId);
        spin = std::make_unique<CSpinButtonCtrl>();
        spin->Create(kMapSettingsWindowVisible | UDS_SETBUDDYINT | UDS_NOTHOUSANDS, spinRect, this, kSpin);
        // The range and the buddy field are set before the position, so the position is kept to
        // the range and appears in the field.
        spin->SetRange32(lower, upper);
        spin->SetAccel(3, accel);
        spin->SetBuddy(field.get());
        // Filling the field sends its change message to OnCommand while later controls do not
        // exist yet. The field's pointer is already set by then, and ShowRecommendedPlayers
        // returns as long as its label has no window.
        spin->SetPos32(pos);
    };
    MapSettingsWindowMakeLabel(m_lblWidth, GetLanguageText(923, L"Width:"), CRect(73, 92, 125, 113), this);
    makeSpin(m_editWidth, m_spinWidth, kWidthField, CRect(125, 95, 165, 112), CRect(165, 94, 175, 113), 800, 4000,
             m_nWidth);
    MapSettingsWindowMakeLabel(m_lblHeight, GetLanguageText(925, L"Height:"), CRect(73, 117, 125, 138), this);
    makeSpin(m_editHeight, m_spinHeight, kHeightField, CRect(125, 120, 165, 137), CRect(165, 119, 175, 138), 800,
             3200, m_nHeight);
    // 20 high like Map Is Known: the check box at y 7 is 13 high and was cut off at 15.
    MapSettingsWindowMakeButton(m_btnWrapX, GetLanguageText(924, L"Wrap Left-Right"), CRect(235, 92, 285, 112), this, kWrapX);
    MapSettingsWindowMakeButton(m_btnWrapY, GetLanguageText(926, L"Wrap Top-Bottom"), CRect(235, 117, 285, 137), this, kWrapY);
    MapSettingsWindowMakeButton(m_btnMapIsKnown, GetLanguageText(927, L"Map Is Known"), CRect(75, 142, 125, 162), this, kMapIsKnown);
    for (CBCButton* b : {&m_btnWrapX, &m_btnWrapY, &m_btnMapIsKnown}) {
        // Leaves room at the left for the check picture that ShowCheck puts there.
        b->SetTextOffsetX(22);
        b->SizeWidthToContent();
    }
    MapSettingsWindowMakeLabel(m_lblGeography, GetLanguageText(876, L"Geography:"), CRect(78, 167, 135, 187), this);
    MapSettingsWindowMakeButton(m_btnGeography, L"", CRect(105, 167, 200, 187), this, kGeography);
    MapSettingsWindowMakeLabel(m_lblLandDensity, GetLanguageText(928, L"Land Density:"), CRect(78, 192, 160, 212), this);
    MapSettingsWindowMakeButton(m_btnLandDensity, GetLanguageText(226, L"50% (Normal)"), CRect(115, 192, 225, 212), this,
               kLandDensity);
    MapSettingsWindowMakeLabel(m_lblDensities, GetLanguageText(929, L"Cities/Resources:"), CRect(78, 217, 165, 237), this);
    MapSettingsWindowMakeButton(m_btnDensities, GetLanguageText(930, L"Normal Density"), CRect(105, 217, 325, 237), this,
               kDensities);

    MapSettingsWindowMakeLabel(m_lblCalendar, GetLanguageText(931, L"Date-Time Format"), CRect(12, 240, 172, 270), this);
    m_lblCalendar.AddImage(&m_bmpMap, 0, 0, kMagenta, FALSE);
    // The title starts clear of its icon, whatever the picture's width.
    m_lblCalendar.SetTextOffsetX(m_bmpMap.GetWidth() + kSectionTitleGap);
    MapSettingsWindowMakeButton(m_btnCalendarMode, GetLanguageText(932, L"Display: Turn Number"), CRect(75, 270, 185, 294), this,
               kCalendarMode);
    MapSettingsWindowMakeButton(m_btnMonth, GetLanguageText(940, L"September"), CRect(185, 270, 245, 294), this, kMonth);
    MapSettingsWindowMakeButton(m_btnDay, L"01", CRect(245, 270, 265, 294), this, kDay);
    MapSettingsWindowMakeButton(m_btnYear, L"1900", CRect(265, 270, 295, 294), this, kYear);
    MapSettingsWindowMakeButton(m_btnTurnLength, GetLanguageText(944, L"1 Day/Turn"), CRect(295, 270, 375, 294), this, kTurnLength);
    MapSettingsWindowMakeLabel(m_lblTimeLimits, GetLanguageText(956, L"Time Limits"), CRect(12, 300, 162, 324), this);
    m_lblTimeLimits.AddImage(&m_bmpTimer, 0, 0, kMagenta, FALSE);
    m_lblTimeLimits.SetTextOffsetX(m_bmpTimer.GetWidth() + kSectionTitleGap);
    MapSettingsWindowMakeButton(m_btnUseTimer, GetLanguageText(957, L"Use Game Timer"), CRect(12, 330, 142, 354), this, kUseTimer);
    m_btnUseTimer.SetTextOffsetX(22);
    makeSpin(m_editSeconds, m_spinSeconds, kSecondsField, CRect(150, 333, 175, 350), CRect(175, 332, 185, 351), 30,
             600, m_nSecondsPerTurn);
    MapSettingsWindowMakeLabel(m_lblSeconds, GetLanguageText(958, L"Seconds Per Turn"), CRect(190, 330, 290, 354), this);
    for (CEdit* e : {m_editDescription.get(), m_editWidth.get(), m_editHeight.get(), m_editSeconds.get()})
        if (g_DefaultFont) e->SetFont(g_DefaultFont, TRUE);

    MapSettingsWindowMakeLabel(m_lblRulesIcon, L"", CRect(12, 360, 57, 390), this);
    m_lblRulesIcon.AddImage(&m_bmpTank, 0, 0, kMagenta, FALSE);
    MapSettingsWindowMakeLabel(m_lblRules, GetLanguageText(959, L"Rules:"), CRect(55, 362, 105, 382), this);
    MapSettingsWindowMakeButton(m_btnRules, L"", CRect(77, 387, 277, 407), this, kRules);
    MapSettingsWindowMakeButton(m_btnRulesMissing, L"", CRect(77, 387, 99, 407), this, kRulesMissing);
    m_btnRulesMissing.m_crBackground = RGB(220, 60, 60);
    MapSettingsWindowMakeButton(m_btnRulesModifiers, GetLanguageText(2084, L"Rules Modifiers: (None)"), CRect(77, 412, 197, 432),
               this, kRulesModifiers);
    for (auto& line : m_lblModifier) {
        MapSettingsWindowMakeLabel(line, L"", CRect(77, 412, 367, 432), this);
        line.ShowWindow(SW_HIDE);
    }
    MapSettingsWindowMakeLabel(m_lblPlayersIcon, L"", CRect(20, 437, 55, 469), this);
    m_lblPlayersIcon.AddImage(&m_bmpFlags, 0, 0, kMagenta, FALSE);
    MapSettingsWindowMakeLabel(m_lblPlayers, GetLanguageText(263, L"Players"), CRect(55, 439, 105, 459), this);
    MapSettingsWindowMakeButton(m_btnPlayerCount, L"", CRect(77, 464, 192, 488), this, kPlayerCount);
    MapSettingsWindowMakeLabel(m_lblRecommended, GetLanguageText(964, L"(Recommended Players:"), CRect(197, 464, 397, 488), this);
    // The height is a placeholder, since RefreshControls sizes the table by the number of players
    // and the columns shown.
    m_PlayerTable.Create(L"", kMapSettingsWindowVisible, CRect(79, 492, 357, 494), this, 0xFFFF);
    MapSettingsWindowMakeButton(m_btnRandomAI, GetLanguageText(2080, L"Add Random Number of AI Players"), CRect(20, 0, 341, 25), this,
               kRandomAI);
    m_btnRandomAI.AddImage(&m_bmpRandomAI, 0, 0, kMagenta, FALSE);
    m_btnRandomAI.SetTextOffsetX(30);

    // These calls fill in the captions that were left empty or held sample text above. ShowTimer
    // uses the seconds field and its spin, so it cannot move above their creation.
    ShowGeography();
    ShowLandDensity();
    ShowDensities();
    ShowCalendarMode();
    ShowMonth();
    ShowDay();
    ShowYear();
    ShowTurnLength();
    ShowTimer();
    ShowModifierLines();
    ShowRandomAIPlayers();
    m_btnPlayerCount.SetWindowText(FormatString(GetLanguageText(963, L"Number of Players: %d"), m_nPlayerCount));
    ShowRecommendedPlayers();

    m_PlayerTable.SetRowCount(m_nPlayerCount);
    const struct {
        int id;
        const wchar_t* english;
        int left, right;
    } headers[] = {{965, L"Flag", 3, 30},         {966, L"Player", 30, 120}, {967, L"Player Name:", 120, 210},
                   {968, L"Production", 210, 270}, {435, L"Units", 290, 320}};
    for (int i = 0; i < 5; ++i) {
        MapSettingsWindowMakeLabel(m_lblHeaders[i], GetLanguageText(headers[i].id, headers[i].english),
                  CRect(headers[i].left, -1, headers[i].right + 20, 20), &m_PlayerTable);
        // The headers take the colour of the table's frame, so they read as one bar across the
        // top.
        m_lblHeaders[i].m_crBackground = m_PlayerTable.m_crFrame;
        m_lblHeaders[i].m_crText = kMapSettingsWindowWhite;
        m_lblHeaders[i].SizeWidthToContent();
    }

    // Fills the gaps up to ten rows, whatever the player count, so that raising the count later
    // finds its rows ready. Rows that SetSettings made are left alone.
    for (int number = 1; number <= 10; ++number) {
        if (FindRow(number)) continue;
        std::unique_ptr<CMapSettingsPlayer> row;
        // In these modes the first place belongs to this machine's user, as kind 0 in modes 0 and
        // 8 and as kind 1 in modes 1 and 3.
        if (number == 1 && (m_nMode == 0 || m_nMode == 8 || m_nMode == 1 || m_nMode == 3)) {
            const int kind = (m_nMode == 0 || m_nMode == 8) ? 0 : 1;
            row = std::make_unique<CMapSettingsPlayer>(this, 1, GetFlagFileName(0), CString(), kind, CString());
            // Set after the construction, because the constructor's Reset clears the target and
            // the generated name of a person is still empty at that point.
            row->m_strTargetName = LocalName();
            row->m_nTargetId = LocalId();
            row->m_strName = row->m_strTargetName;
        } else if (number == 1 && (m_nMode == 2 || m_nMode == 5)) {
            // In these modes the first row has to come from a record, so the panel can be without
            // a row 1 and FindRow(1) can give null.
            continue;
        } else {
            row = std::make_unique<CMapSettingsPlayer>(this, number, GetFlagFileName(number - 1),
                                                       GetLanguageText(483, L"[Random]"), 3, CString());
        }
        m_Rows.push_back(std::move(row));
    }
    // New rows were added behind the ones from SetSettings, so the order by number has to be
    // restored.
    std::sort(m_Rows.begin(), m_Rows.end(), [](const auto& a, const auto& b) { return a->m_nNumber < b->m_nNumber; });
    for (auto& row : m_Rows) row->CreateControls(&m_PlayerTable);
    // From here on RefreshControls may move the controls. Before this point it stops after working
    // out the flags.
    m_bCreated = true;

    // Comes after the rows have their buttons, because it checks and shows the unit subset of each
    // row.
    SetRulesSet(m_strUnitsetName);
    RefreshControls();
    ShowRulesName();
    // The in-game view keeps the map its record gave.
    if (m_nMode != 6 && m_nMode != 7 && !m_bSettingsGiven) {
        // Without a demo map to hand the panel starts on a random map.
        if (EnsureDemoMap()) LoadMap(L"DemoMap.map");
    }
}

// Lays the whole panel out from top to bottom. y runs down the page: a shown section places its
// controls and adds its height, while a hidden one adds nothing, so the sections below move up.
// Call it after any change that shows, hides or resizes a section.
void CMapSettingsWindow::RefreshControls() {
    ComputeFlags();
    if (!m_bCreated) return;
    const Flags& f = m_Flags;
    // The scroll offset is taken off at the start and added back for the content size at the end.
    // Scrolled by 100, the layout starts at -80, and if it ends at 500 the content height is 500 +
    // 100 - 10 = 590, the same as without scrolling.
    int y = 20 - m_nScrollY;

    if (f.loadedGameShown) {
        Place(m_lblLoadIcon, 16, y);
        Place(m_lblLoadedGame, 55, y + 2);
        Place(m_lblCurrentTurn, 73, y + 27);
        y += 50;
    } else {
        for (CWnd* w : std::initializer_list<CWnd*>{&m_lblLoadIcon, &m_lblLoadedGame, &m_lblCurrentTurn}) Hide(*w);
    }
    Place(m_lblMapIcon, 20, y);
    Place(m_lblMapSettings, 55, y + 2);
    y += 25;
    if (f.mapTypeShown) {
        Place(m_btnMapType, 75, y);
        y += 25;
    } else {
        Hide(m_btnMapType);
    }
    if (f.mapButtonShown) {
        Place(m_btnMap, 75, y);
        y += 25;
    } else {
        Hide(m_btnMap);
    }
    if (f.descriptionShown) {
        Place(m_lblDescription, 75, y - 1);
        Place(*m_editDescription, 80, y + 21);
        y += 97;
    } else {
        Hide(m_lblDescription);
        Hide(*m_editDescription);
    }
    Place(m_lblWidth, 75, y);
    Place(*m_editWidth, 125, y + 3);
    Place(*m_spinWidth, 165, y + 2);
    Place(m_btnWrapX, 235, y);
    Place(m_lblHeight, 75, y + 25);
    Place(*m_editHeight, 125, y + 28);
    Place(*m_spinHeight, 165, y + 27);
    Place(m_btnWrapY, 235, y + 25);
    // The spin is disabled together with its field being read-only. SpinFieldValue looks at both
    // when GetSettings decides whether to ask the spin or to read the text.
    m_spinWidth->EnableWindow(f.widthEnabled);
    m_spinHeight->EnableWindow(f.heightEnabled);
    m_editWidth->SetReadOnly(!f.widthEnabled);
    m_editHeight->SetReadOnly(!f.heightEnabled);
    y += 50;
    if (f.mapIsKnownShown) {
        Place(m_btnMapIsKnown, 75, y);
        y += 25;
    } else {
        Hide(m_btnMapIsKnown);
    }
    if (f.geographyShown) {
        Place(m_lblGeography, 75, y);
        Place(m_btnGeography, 135, y + 2);
        Place(m_lblLandDensity, 230, y);
        Place(m_btnLandDensity, 300, y + 2);
        y += 25;
    } else {
        for (CWnd* w : std::initializer_list<CWnd*>{&m_lblGeography, &m_btnGeography, &m_lblLandDensity, &m_btnLandDensity}) Hide(*w);
    }
    if (f.densitiesShown) {
        Place(m_lblDensities, 75, y);
        Place(m_btnDensities, 165, y + 2);
        y += 25;
    } else {
        Hide(m_lblDensities);
        Hide(m_btnDensities);
    }
    if (f.calendarShown) {
        Place(m_lblCalendar, 12, y);
        Place(m_btnCalendarMode, 76, y + 25);
        // The month, day, year and turn length have a meaning only when dates are displayed. In
        // the other mode they are moved but stay hidden, and the section keeps its height.
        const bool dates = m_nCalendarMode == 1;
        Place(m_btnMonth, 185, y + 25, dates);
        Place(m_btnDay, 245, y + 25, dates);
        Place(m_btnYear, 265, y + 25, dates);
        Place(m_btnTurnLength, 295, y + 25, dates);
        y += 50;
    } else {
        for (CWnd* w : std::initializer_list<CWnd*>{&m_lblCalendar, &m_btnCalendarMode, &m_btnMonth, &m_btnDay, &m_btnYear, &m_btnTurnLength})
            Hide(*w);
    }
    if (f.timeLimitsShown) {
        Place(m_lblTimeLimits, 12, y);
        Place(m_btnUseTimer, 76, y + 24);
        // The field, its spin and its label appear only while the timer is on.
        Place(*m_editSeconds, 216, y + 27, m_bUseGameTimer);
        Place(*m_spinSeconds, 241, y + 26, m_bUseGameTimer);
        Place(m_lblSeconds, 261, y + 24, m_bUseGameTimer);
        m_spinSeconds->EnableWindow(f.timeLimitsEditable);
        m_editSeconds->SetReadOnly(!f.timeLimitsEditable);
        y += 49;
    } else {
        for (CWnd* w : std::initializer_list<CWnd*>{static_cast<CWnd*>(&m_lblTimeLimits), static_cast<CWnd*>(&m_btnUseTimer),
                        static_cast<CWnd*>(m_editSeconds.get()), static_cast<CWnd*>(m_spinSeconds.get()),
                        static_cast<CWnd*>(&m_lblSeconds)})
            Hide(*w);
    }
    if (f.rulesShown) {
        Place(m_lblRulesIcon, 12, y - 2);
        Place(m_lblRules, 57, y);
        Place(m_btnRulesMissing, 55, y + 27, m_bRulesMissing);
        Place(m_btnRules, 77, y + 25);
        Place(m_btnRulesModifiers, 77, y + 50);
        int lineY = y + 75;
        // Only the modifiers that differ from the normal rules take up a line, and the next one
        // moves up into the gap. The index i must mean the same here, in ModifierLineShown and in
        // ShowModifierLines.
        for (int i = 0; i < kModifierLines; ++i) {
            if (ModifierLineShown(i)) {
                Place(m_lblModifier[i], 97, lineY);
                lineY += 25;
            } else {
                Hide(m_lblModifier[i]);
            }
        }
        y = lineY;
    } else {
        for (CWnd* w : std::initializer_list<CWnd*>{&m_lblRulesIcon, &m_lblRules, &m_btnRulesMissing, &m_btnRules, &m_btnRulesModifiers})
            Hide(*w);
        for (auto& line : m_lblModifier) Hide(line);
    }
    if (f.playersShown) {
        Place(m_lblPlayersIcon, 20, y);
        Place(m_lblPlayers, 55, y + 2);
        Place(m_btnPlayerCount, 77, y + 25);
        Place(m_lblRecommended, 197, y + 25);
        // Header columns: the table's width follows the shown ones.
        Place(m_lblHeaders[0], 3, -1);
        // The same steps as in the rows' Refresh. With just the kind column, production starts at
        // 160 and the table is 230 wide. The units column makes it 320, and the name column adds
        // 90 more.
        int x = 30;
        if (f.kindColumnShown) {
            Place(m_lblHeaders[1], 30, -1);
            x = 160;
        } else {
            Hide(m_lblHeaders[1]);
        }
        if (f.nameColumnShown) {
            Place(m_lblHeaders[2], x, -1);
            x += 90;
        } else {
            Hide(m_lblHeaders[2]);
        }
        Place(m_lblHeaders[3], x, -1);
        int end = x + 60;
        if (f.unitsColumnShown) {
            Place(m_lblHeaders[4], x + 60, -1);
            end = x + 150;
        } else {
            Hide(m_lblHeaders[4]);
        }
        // One line of 20 pixels for the header and one for each player, so four players need 100.
        const int height = m_nPlayerCount * 20 + 20;
        m_PlayerTable.SetWindowPos(nullptr, f.tableIndent + 19, y + 58, end + 10, height,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
        m_PlayerTable.ShowWindow(SW_SHOW);
        RefreshRows();
        // The 83 covers the 58 pixels above the table and 25 below it, where the button for random
        // computer players goes.
        y += height + 83;
        if (f.randomAIShown) {
            Place(m_btnRandomAI, 39, y - 22);
            y += 25;
        } else {
            Hide(m_btnRandomAI);
        }
    } else {
        for (CWnd* w : std::initializer_list<CWnd*>{&m_lblPlayersIcon, &m_lblPlayers, &m_btnPlayerCount, &m_lblRecommended,
                        static_cast<CWnd*>(&m_PlayerTable), &m_btnRandomAI})
            Hide(*w);
    }
    ShowCheck(m_btnWrapX, m_bWrapLeftRight, 0);
    ShowCheck(m_btnWrapY, m_bWrapTopBottom, 0);
    ShowCheck(m_btnMapIsKnown, m_bMapIsKnown, 6);
    // y already contains the negative scroll offset, which is added back so that scrolling does
    // not change the content height.
    SetContentSize(370, y + m_nScrollY - 10);
}

void CMapSettingsWindow::RefreshRows() {
    for (auto& row : m_Rows) row->Refresh();
}

// Shows one of the two check pictures and nothing else on the button. If the wanted picture is
// already the single one, it returns without a repaint, which matters because each layout calls
// this.
void CMapSettingsWindow::ShowCheck(CBCButton& button, bool on, int x) {
    if (!button.m_hWnd) return;
    CMaskedBitmap* want = on ? &m_bmpCheckOn : &m_bmpCheckOff;
    if (button.HasImage(want) && button.Images().size() == 1) return;
    button.ClearImages();
    button.AddImage(want, x, 7, kMagenta, FALSE);
    button.Invalidate();
}

// Stores the name and the turn even before the labels exist. The section itself appears at the
// next RefreshControls, as the flags look at whether the name is empty.
void CMapSettingsWindow::SetLoadedGame(const CString& name, int turn) {
    m_strLoadedGameName = name;
    // In modes 1 to 5 the name is that of a multiplayer save, of which only the base part is kept.
    // The other parts are not asked for.
    if (!name.IsEmpty() && m_nMode >= 1 && m_nMode <= 5) {
        CString base;
        ParseMultiplayerSaveGameName(name, &base, nullptr, nullptr);
        m_strLoadedGameName = base;
    }
    m_nLoadedGameTurn = turn;
    if (m_lblLoadedGame.m_hWnd) {
        m_lblLoadedGame.SetWindowText(
            FormatString(GetLanguageText(976, L"Load Game: %s"), m_strLoadedGameName.GetString()));
        m_lblCurrentTurn.SetWindowText(FormatString(GetLanguageText(977, L"Current Turn: %d"), m_nLoadedGameTurn));
        m_lblLoadedGame.SizeWidthToContent();
        m_lblCurrentTurn.SizeWidthToContent();
    }
}

// ---- dispatch ----

BOOL CMapSettingsWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Takes a number over while it is being typed, without a range check. Typing 1200 passes
    // through 1, 12 and 120, so the range is applied in GetSettings by way of the spin.
    if (code == static_cast<UINT>(EN_CHANGE) && (id == kWidthField || id == kHeightField || id == kSecondsField)) {
        CEdit* field = id == kWidthField ? m_editWidth.get() : id == kHeightField ? m_editHeight.get()
                                                                                   : m_editSeconds.get();
        if (!field) return TRUE;
        const int value = MapSettingsWindowTextToInt(field->WindowText());
        if (id == kSecondsField) {
            m_nSecondsPerTurn = value;
        } else {
            (id == kWidthField ? m_nWidth : m_nHeight) = value;
            // The recommended number of players on a random map depends on its area.
            ShowRecommendedPlayers();
        }
        m_bChanged = true;
        return TRUE;
    }
    if (code == static_cast<UINT>(EN_SETFOCUS) && id == kDescription) {
        // The description is kept from being edited by sending the focus on to the map button,
        // which leaves the text readable and scrollable.
        if (!m_Flags.descriptionEditable && m_btnMap.m_hWnd) m_btnMap.SetFocus();
        return TRUE;
    }
    // Nothing is stored here, because GetSettings fetches the whole text when it is needed.
    if (code == static_cast<UINT>(EN_CHANGE) && id == kDescription) return TRUE;
    return CGeneralSubWindow2::OnCommand(wParam, lParam);
}

LRESULT CMapSettingsWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The popups report here with their notify id in wParam. The choice itself is in the popup
    // class's static members.
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(wParam);
    return CGeneralSubWindow2::WindowProc(message, wParam, lParam);
}

void CMapSettingsWindow::OnVScroll(UINT code, UINT pos, CWnd* scrollBar) {
    if (scrollBar) return;  // the spins report here; they do not scroll the panel
    CGeneralSubWindow2::OnVScroll(code, pos, scrollBar);
}

// Handles the clicks on the panel's own buttons. A case first checks whether its section may be
// edited, then opens a popup or a dialog. A popup's answer does not come back here but arrives
// later in OnPopupResult under the notify id given when it was opened.
void CMapSettingsWindow::OnChildCommand(UINT id) {
    const Flags& f = m_Flags;
    CRect r;
    // Fills the shared r as well as returning it, and the cases below use r after the call. The
    // coordinates are those of the screen, as the popups expect.
    auto rectOf = [&](CWnd& w) {
        w.GetWindowRect(&r);
        return r;
    };
    // A row button's id is 20000 plus ten times the row number plus the column. 20034 is row 3,
    // column 4, and 20106 is row 10, column 6.
    if (id >= 20001 && id <= 20999) {
        OnRowCommand(static_cast<int>((id - 20000) / 10), static_cast<int>((id - 20000) % 10));
        return;
    }
    switch (id) {
        case kMapTypeButton: {
            rectOf(m_btnMapType);
            auto* popup = new CGeneralPopup(r.left + 40, r.top + 12, 95, this, 22);
            popup->AddItem(L"Map", 1);
            popup->AddItem(L"Scenario", 2);
            popup->Show();
            return;
        }
        case kMapButton:
            // Only these modes may pick another map. Elsewhere the button just shows which map is
            // set.
            if (m_nMode == 0 || m_nMode == 1 || m_nMode == 8) OnChooseMap();
            return;
        case kWrapX:
            if (f.wrapXEditable) SetWrapLeftRight(!m_bWrapLeftRight);
            return;
        case kWrapY:
            if (f.wrapYEditable) SetWrapTopBottom(!m_bWrapTopBottom);
            return;
        case kMapIsKnown:
            if (f.mapIsKnownEditable) SetMapIsKnown(!m_bMapIsKnown);
            return;
        case kGeography: {
            if (!f.geographyEditable) return;
            rectOf(m_btnGeography);
            auto* popup = new CGeneralPopup2(this);
            popup->m_nTextMargin = 10;
            popup->m_nWidth = 180;
            // The values count the entries from 1 and are not the stored geography numbers.
            // OnPopupResult turns them back through the table.
            int value = 1;
            for (const TextValue& g : kGeographies)
                popup->AddItem(CString(), GetLanguageText(g.id, g.english), value++, 0, CString());
            popup->ShowAt(r.left + 10, r.top + r.Height() / 2, 300, this, kGeography);
            return;
        }
        case kLandDensity: {
            if (!f.geographyEditable) return;
            rectOf(m_btnLandDensity);
            auto* popup = new CGeneralPopup2(this);
            popup->m_nTextMargin = 10;
            popup->m_nWidth = 190;
            // The values go into m_nLandDensity unchanged, with -1 standing for a random density.
            const TextValue items[] = {{211, L"20%", 20}, {212, L"30%", 30},          {213, L"40%", 40},
                                       {226, L"50% (Normal)", 50}, {227, L"60%", 60}, {228, L"70%", 70},
                                       {229, L"80%", 80}, {230, L"Random (30%-70%)", -1}};
            for (const TextValue& i : items)
                popup->AddItem(CString(), GetLanguageText(i.id, i.english), i.value, 0, CString());
            popup->ShowAt(r.left + 10, r.top + r.Height() / 2, 300, this, kLandDensity);
            return;
        }
        case kDensities: {
            if (!f.densitiesEditable) return;
            rectOf(m_btnDensities);
            auto* popup = new CGeneralPopup2(this);
            popup->m_nTextMargin = 10;
            popup->m_nWidth = 190;
            // The last argument is the key by which OnPopupResult tells the choices apart. It is
            // not translated, so it works in any language.
            popup->AddItem(CString(), GetLanguageText(930, L"Normal Density"), 0, 0, L"Normal");
            popup->AddItem(CString(),
                           GetLanguageText(972, L"Random Density (Cities: -30% to +30%, Res: -20% to +20%)"), 1, 0,
                           L"Random");
            popup->AddItem(CString(), GetLanguageText(973, L"Custom Density"), 2, 0, L"Custom");
            popup->ShowAt(r.left + 10, r.top + r.Height() / 2, 300, this, kDensities);
            return;
        }
        case kCustomDensities:
            // This command is posted by OnPopupResult after the choice "Custom", not sent by a
            // button of the panel.
            if (f.densitiesEditable) OnCustomDensities();
            return;
        case kCalendarMode:
        case kMonth:
        case kDay:
        case kTurnLength: {
            if (!f.calendarEditable) return;
            // The four buttons share one popup setup and differ in their entries and notify ids:
            // 23 for the display, 24 for the month, 25 for the day and 27 for the turn length.
            CBCButton& button = id == kCalendarMode ? m_btnCalendarMode
                                : id == kMonth      ? m_btnMonth
                                : id == kDay        ? m_btnDay
                                                    : m_btnTurnLength;
            rectOf(button);
            auto* popup = new CGeneralPopup2(this);
            int notify = 0;
            if (id == kCalendarMode) {
                popup->m_nTextMargin = 15;
                popup->m_nWidth = 100;
                popup->AddItem(CString(), GetLanguageText(933, L"Turn Number"), 0, 0, CString());
                popup->AddItem(CString(), GetLanguageText(934, L"Date"), 1, 0, CString());
                popup->ShowAt(r.left + 40, r.top + 12, 300, this, 23);
                return;
            }
            popup->m_nTextMargin = 12;
            popup->m_nWidth = 150;
            if (id == kMonth) {
                for (int m = 1; m <= 12; ++m) popup->AddItem(CString(), MonthName(m), m, 0, CString());
                notify = 24;
            } else if (id == kDay) {
                // Offers 31 days in any month. A day that the month does not have is cut back by
                // ClampDay once it is chosen.
                for (int d = 1; d <= 31; ++d) popup->AddItem(CString(), FormatString(L"%02d", d), d, 0, CString());
                notify = 25;
            } else {
                for (const TextValue& t : kTurnLengths)
                    popup->AddItem(CString(), GetLanguageText(t.id, t.english), t.value, 0, CString());
                notify = 27;
            }
            // The 31 days in one column, without scrolling.
            popup->ShowAt((r.left + r.right) / 2 - 10, r.top + r.Height() / 2, id == kDay ? 700 : 300, this, notify);
            return;
        }
        case kYear: {
            if (!f.calendarEditable) return;
            rectOf(m_btnYear);
            // The year is typed and not chosen, so its result comes as text under notify id 26.
            auto* popup = new CEditBoxPopup(r.left - 1, r.top - 1, 40, this, 26);
            popup->SetText(m_btnYear.WindowText());
            popup->Show();
            return;
        }
        case kUseTimer:
            if (!f.timeLimitsEditable) return;
            m_bUseGameTimer = !m_bUseGameTimer;
            ShowTimer();
            m_bChanged = true;
            return;
        case kRules: {
            if (!f.rulesEditable) return;
            CLoadSaveDialog2 dialog(nullptr);
            dialog.m_bRules = true;
            if (dialog.DoModal() != IDOK) return;
            // The dialog's rules file name is preferred, and its general file name serves when
            // that one is empty. If both are empty, the present rules stay.
            const CString name = !dialog.m_strRulesFileName.IsEmpty() ? dialog.m_strRulesFileName
                                                                       : dialog.m_strFileNameExt;
            if (!name.IsEmpty()) SetRulesSet(name);
            return;
        }
        case kRulesModifiers:
            if (f.modifiersEditable) OnRulesModifiers();
            return;
        case kRandomAI:
            if (m_nMapKind != 2 && f.randomAIEditable) OnAddRandomAIPlayers();
            return;
        case kPlayerCount: {
            if (!f.playerCountEditable) return;
            rectOf(m_btnPlayerCount);
            auto* popup = new CGeneralPopup2(this);
            popup->m_nTextMargin = 10;
            popup->m_nWidth = 140;
            // The upper end follows the map, so no player can be added for whom the map has no
            // start location.
            for (int n = 2; n <= m_nMaxPlayers; ++n) popup->AddItem(CString(), FormatString(L"%d", n), n, 0, CString());
            popup->ShowAt(r.left + 84, r.top - 2, 300, this, kPlayerCount);
            return;
        }
        // Posted by OnRowPopupResult in mode 8, so that the name is asked for after the kind
        // popup's result has been dealt with.
        case kEnterPlayerName: OnEnterPlayerName(); return;
        default: return;  // other commands stay here
    }
}

// Opens the popup for one cell of the table. The columns are 0 for the flag, 1 for the kind, 2 for
// the name, 4 for production and 6 for units, the numbers given to ButtonId. The row is noted in
// g_pMapSettingsEditedRow before the popup opens, because the result carries no row number.
void CMapSettingsWindow::OnRowCommand(int number, int column) {
    CMapSettingsPlayer* row = FindRow(number);
    if (!row || !row->m_btnFlag.m_hWnd) return;
    const Flags& f = m_Flags;
    CRect r;
    switch (column) {
        case 0: {
            if (!f.rowsEditable || !f.rowFlagsEditable) return;
            g_pMapSettingsEditedRow = row;
            row->m_btnFlag.GetWindowRect(&r);
            auto* popup = new CFlagPopup2;
            popup->m_bFlags = true;
            popup->Create(r.left + 8, r.top + 8, 180, this, 10);
            return;
        }
        case 1: {
            // Kinds can be open to change in a mode where the rest of the row is not, as in mode
            // 4. An eliminated or resigned player's row stays closed in either case.
            if (!(f.rowsEditable || f.rowKindsEditable) || row->m_bLocked) return;
            g_pMapSettingsEditedRow = row;
            row->m_btnKind.GetWindowRect(&r);
            auto* popup = new CGeneralPopup3(this);
            popup->m_nTextMargin = 10;
            popup->m_nWidth = 200;
            // The value tells the kinds apart: 0 is the local player, a positive number is a
            // message target's id, -1 to -3 are the computer levels and -10 is a player by e-mail.
            // OnRowPopupResult decodes the same numbers.
            if (m_nMode == 0 || m_nMode == 8) popup->AddItem(CString(), KindText(0), 0, 0, CString());
            if (m_nMode == 8) popup->AddItem(CString(), KindText(6), -10, 0, CString());
            if (m_nMode == 1 || m_nMode == 4) {
                CMessageTargetManager* targets = GetMessageTargetManager();
                const CString local = LocalName();
                const CString ownVersion = g_pApp ? g_pApp->GetVersionString() : CString();
                if (targets)
                    for (const MessageTargetPtr& t : targets->GetTargets()) {
                        // Lists people who are connected to this machine's game, recognised by the
                        // server name they report. Others, and targets that are not people, are
                        // passed over.
                        if (!t || t->GetType() != enumTargetHuman || t->GetConnectedToGameServer().IsEmpty() ||
                            t->GetConnectedToGameServer() != local)
                            continue;
                        // A person with another program version is still listed, so the host can
                        // see who is there, but the entry is disabled and marked with a picture.
                        // The local user is offered regardless of the version.
                        const bool sameVersion = t->m_strApplicationVersion == ownVersion;
                        const CString image = sameVersion ? CString() : CString(L"Data\\Images\\Alert2.png");
                        if (t->GetConnectionType() == enumConnectionLocal) {
                            popup->AddItem(image, KindText(0) + L" - " + t->GetName(), t->GetId(), 0, CString());
                        } else if (sameVersion) {
                            popup->AddItem(image, KindText(1) + L" - " + t->GetName(), t->GetId(), 0, CString());
                        } else {
                            popup->AddDisabledItem(image, KindText(1) + L" - " + t->GetName(), t->GetId(), 0,
                                                   CString());
                            // Makes room for the picture in front of the text.
                            popup->m_nTextMargin = 25;
                        }
                    }
            }
            popup->AddSeparator();
            popup->AddItem(CString(), KindText(3), -1, 0, CString());
            popup->AddItem(CString(), KindText(4), -2, 0, CString());
            popup->AddItem(CString(), KindText(5), -3, 0, CString());
            popup->ShowAt(r.left + 30, r.top + r.Height() / 2, 300, this, 13);
            return;
        }
        case 2: {
            // A name can be typed for any row in mode 7, and in mode 0 just for the local player.
            // In other modes the names come from the targets or are generated.
            if (!f.rowsEditable || !(m_nMode == 7 || (m_nMode == 0 && row->m_nKind == 0))) return;
            g_pMapSettingsEditedRow = row;
            row->m_btnName.GetWindowRect(&r);
            auto* popup = new CEditBoxPopup(r.left - 1, r.top - 4, 90, this, 12);
            popup->SetText(row->m_btnName.WindowText());
            popup->Show();
            return;
        }
        case 4: {
            if (!f.rowsEditable) return;
            g_pMapSettingsEditedRow = row;
            row->m_btnProduction.GetWindowRect(&r);
            auto* popup = new CGeneralPopup(r.left + 20, r.top + r.Height() / 2, 65, this, 15);
            // The result handler reads the percentage back from this text, so the number has to
            // stay at its start.
            for (int p = 50; p <= 150; p += 10) popup->AddItem(FormatString(L"%d%%", p), p);
            popup->Show();
            return;
        }
        case 6: {
            CUnitset* unitset = SelectCurrentUnitset(true);
            // With fewer than two unit subsets there is nothing to choose.
            if (!unitset || !f.rowsEditable || unitset->GetUnitsubsetNames().size() < 2) return;
            g_pMapSettingsEditedRow = row;
            row->m_btnUnits.GetWindowRect(&r);
            auto* popup = new CGeneralPopup2(this);
            popup->m_nTextMargin = 10;
            popup->m_nWidth = 120;
            int i = 1;
            for (const CString& name : unitset->GetUnitsubsetNames()) {
                // The caption has a number in front, so the plain subset name travels as the extra
                // text, and that is what the result handler stores.
                popup->AddItem(CString(), FormatString(L"(%d) %s", i, name.GetString()), i, 0, name);
                ++i;
            }
            popup->ShowAt(r.left + 20, r.top + r.Height() / 2, 300, this, 28);
            return;
        }
        default: return;  // no such button
    }
}

// Receives the answers of all popups. The numbers are the notify ids given in OnChildCommand,
// OnRowCommand and OnChooseMap, so an id has to be changed in both places. The chosen value is
// read from static members of the popup's class, which the next popup of that class would replace.
LRESULT CMapSettingsWindow::OnPopupResult(WPARAM notifyId) {
    const int id = static_cast<int>(notifyId);
    m_bChanged = true;
    switch (id) {
        case 10:
        case 12:
        case 13:
        case 15:
        case 20:
        // These ids concern one player's row, which is found through g_pMapSettingsEditedRow.
        case 28: OnRowPopupResult(id); break;
        case kPlayerCount:
            SetPlayerCount(std::clamp(CGeneralPopup2::m_nChosenValue, 2, 10));
            ShowPlayerCount();
            break;
        case kMapPopupNotify: OnMapPopupResult(); break;
        case 22:
            // The two entries are offered in fixed English in OnChildCommand, so comparing the
            // text holds in any language. The choice changes the mode as well as the map kind, and
            // with it what the panel shows.
            if (CGeneralPopup::m_strChosenText == L"Map") {
                SetCaption(m_btnMapType, GetLanguageText(917, L"Map Type: Map"));
                m_nMode = 6;
                m_nMapKind = 1;
                RefreshControls();
            } else if (CGeneralPopup::m_strChosenText == L"Scenario") {
                SetCaption(m_btnMapType, GetLanguageText(919, L"Map Type: Scenario"));
                m_nMode = 7;
                m_nMapKind = 2;
                // A scenario carries its own rules set, so an empty name is replaced by the
                // default one.
                if (m_strUnitsetName.IsEmpty()) m_strUnitsetName = GetDefaultUnitsetName();
                ShowPlayerCount();
            }
            break;
        case kGeography: {
            const int value = CGeneralPopup2::m_nChosenValue;
            // The popup counts from 1 and the table from 0. The sixth choice reads entry 5,
            // Pangea, and stores 6.
            if (value >= 1 && value <= 7) m_nGeography = kGeographies[value - 1].value;
            if (m_btnGeography.m_hWnd)
                SetCaption(m_btnGeography, value >= 1 && value <= 7 ? GeographyCaption(m_nGeography) : CString());
            break;
        }
        case kLandDensity:
            m_nLandDensity = CGeneralPopup2::m_nChosenValue;
            ShowLandDensity();
            break;
        case kDensities: {
            const CString key = CGeneralPopup2::m_strChosenExtra;
            if (key == L"Normal") {
                m_nDensityMode = 0;
                // The custom values are cleared as well, because ShowDensities lists any value
                // that is not 0 outside the random mode.
                m_nCitiesDensity = m_nGoldDensity = m_nFoodDensity = m_nIronDensity = m_nOilDensity = 0;
                ShowDensities();
            } else if (key == L"Random") {
                m_nDensityMode = 1;
                ShowDensities();
            } else if (key == L"Custom") {
                m_nDensityMode = 2;
                // Posted instead of called, so the modal dialog opens after this result has been
                // handled and not in the middle of it.
                PostMessage(WM_COMMAND, kCustomDensities, 0);
            }
            break;
        }
        case 23: {
            const int value = CGeneralPopup2::m_nChosenValue;
            if (value == 0 || value == 1) m_nCalendarMode = value;
            ShowCalendarMode();
            // The date buttons appear or disappear with the display mode, so the layout is run
            // again.
            RefreshControls();
            break;
        }
        case 24:
            m_nStartMonth = std::clamp(CGeneralPopup2::m_nChosenValue, 1, 12);
            ShowMonth();
            // A shorter month can make the day invalid: the 31st with February chosen becomes the
            // 28th.
            ClampDay();
            break;
        case 25:
            m_nStartDay = std::clamp(CGeneralPopup2::m_nChosenValue, 1, 31);
            ShowDay();
            ClampDay();
            break;
        case 26:
            // Text that is not a number converts to 0 and so becomes the year 1.
            m_nStartYear = std::clamp(MapSettingsWindowTextToInt(CEditBoxPopup::m_strText), 1, 9999);
            ShowYear();
            break;
        case 27:
            m_nDaysPerTurn = std::max(1, CGeneralPopup2::m_nChosenValue);
            ShowTurnLength();
            break;
        default: break;
    }
    return 1;
}

// Applies a popup's answer to the row noted when the popup was opened. A missing row or one of
// another settings window is ignored, as the global pointer is shared by all of them.
void CMapSettingsWindow::OnRowPopupResult(int notifyId) {
    CMapSettingsPlayer* row = g_pMapSettingsEditedRow;
    if (!row || row->m_pOwner != this) return;
    switch (notifyId) {
        case 10: {
            const CString title = g_strFlagPopup2Title;
            // Without a picture of that name the old flag stays.
            if (title.IsEmpty() || !HasFlagPicture(title + L".bmp")) return;
            row->m_strFlag = title + L".bmp";
            if (g_pCommonState) row->m_btnFlag.SetTooltipText(g_pCommonState->GetFlagDisplayName(title));
            // A random name is chosen to suit the flag, so it is drawn again. A person, or a
            // computer player with a fixed name, keeps the name they had from that source.
            row->m_strName = row->GetGeneratedName();
            row->Refresh();
            return;
        }
        case 12: {
            const CString text = CEditBoxPopup::m_strText;
            SetCaption(row->m_btnName, text);
            row->m_strName = text;
            // Typing a name into a computer player's row makes it a local player.
            if (!row->IsHuman()) {
                row->m_nKind = 0;
                SetCaption(row->m_btnKind, row->GetKindCaption());
            }
            // The name is also remembered as the application's default, from which ResetPlayerRows
            // takes it.
            if (row->IsHuman() && g_pApp) g_pApp->SetDefaultPlayerName(text);
            return;
        }
        case 13: {
            const int value = CGeneralPopup3::m_nChosenValue;
            // A value outside the known ones leaves the row's kind as it was.
            int kind = row->m_nKind, targetId = -1;
            if (value == 0) kind = 0;
            else if (value >= 1) {
                kind = 1;
                targetId = value;
            } else if (value >= -3) kind = 2 - value;  // -1, -2, -3: Novice, Veteran, Elite
            else if (value == -10) kind = 6;
            // Stored before the names are worked out, because GetGeneratedName chooses by the
            // row's kind.
            row->m_nKind = kind;
            if (kind == 0) {
                row->m_strTargetName = LocalName();
                row->m_nTargetId = LocalId();
            } else if (kind >= 2) {
                row->m_strName = row->GetGeneratedName();
                row->m_strTargetName.Empty();
                row->m_nTargetId = -1;
            }
            // A person can hold one place only. The chosen target is looked up, any other row that
            // has it goes back to a Novice computer player, and then this row takes it. When the
            // target is no longer there, none of this happens.
            if (kind == 0 || kind == 1) {
                CMessageTargetManager* targets = GetMessageTargetManager();
                MessageTargetPtr target = targets ? targets->FindMessageTarget(kind == 0 ? LocalId() : targetId)
                                                  : MessageTargetPtr();
                if (target) {
                    // Cleared first so that the loop below does not find this row itself and turn
                    // it into a computer player.
                    row->m_strTargetName.Empty();
                    row->m_nTargetId = target->GetId();
                    for (auto& other : m_Rows) {
                        if (other->m_strTargetName.IsEmpty() || other->m_strTargetName != target->GetName()) continue;
                        other->m_nKind = 3;
                        other->m_strTargetName.Empty();
                        other->m_nTargetId = -1;
                        // In the other modes the row keeps the name it had, even though the person
                        // has left it.
                        if (m_nMode == 0 || m_nMode == 1) other->m_strName = other->GetGeneratedName();
                        other->Refresh();
                    }
                    row->m_strTargetName = kind == 0 ? LocalName() : target->GetName();
                    row->m_strName = row->m_strTargetName;
                }
            }
            row->Refresh();
            // In mode 8 several people can play under names of their own, so the name is asked
            // for. The command is posted to let this result finish first.
            if (m_nMode == 8 && (kind == 0 || kind == 6)) PostMessage(WM_COMMAND, kEnterPlayerName, 0);
            return;
        }
        case 15:
            // "110%" is read as 110 and becomes the factor 1.1. The conversion stops at the
            // percent sign.
            row->m_fProduction = static_cast<float>(MapSettingsWindowTextToInt(CGeneralPopup::m_strChosenText)) / 100.0f;
            SetCaption(row->m_btnProduction, row->GetProductionCaption());
            return;
        case 20: {
            CMessageTargetManager* targets = GetMessageTargetManager();
            MessageTargetPtr target = targets ? targets->FindMessageTarget(CGeneralPopup2::m_nChosenValue)
                                              : MessageTargetPtr();
            // The person may have left while the popup was open, and the row then stays as it is.
            if (!target) return;
            row->m_strTargetName = row->m_strName = target->GetName();
            row->m_nTargetId = target->GetId();
            SetCaption(row->m_btnName, row->m_strName);
            return;
        }
        case 28:
            if (!SelectCurrentUnitset(true)) return;
            row->m_strUnitsubset = CGeneralPopup2::m_strChosenExtra;
            // Writes the caption with the subset's position in front, and checks the other rows on
            // the way.
            RefreshUnitSubsets();
            return;
        default: return;
    }
}

// Runs from a posted command, some time after the popup result, so the row pointer is checked
// again. Cancelling leaves both names as they were.
void CMapSettingsWindow::OnEnterPlayerName() {
    CMapSettingsPlayer* row = g_pMapSettingsEditedRow;
    if (!row || row->m_pOwner != this) return;
    CGenericDialog dialog(nullptr);
    dialog.m_strTitle = GetLanguageText(967, L"Player Name:");
    dialog.m_strPrompt = GetLanguageText(14, L"Name:");
    if (dialog.DoModal() != IDOK) return;
    // Both names are set, because the shown name of a person is taken from the target name when it
    // is generated again.
    row->m_strTargetName = row->m_strName = dialog.m_strText;
    row->Refresh();
}

// ---- player rows ----

CMapSettingsPlayer* CMapSettingsWindow::FindRow(int number) const {
    for (const auto& row : m_Rows)
        if (row->m_nNumber == number) return row.get();
    // A caller has to expect null: in modes 2 and 5 the first row is missing until a record brings
    // it.
    return nullptr;
}

// Searches by the message target's name, not by the name shown in the table. Computer players have
// an empty target name, so an empty argument finds the first row without a person.
CMapSettingsPlayer* CMapSettingsWindow::FindRowByName(const CString& name) const {
    for (const auto& row : m_Rows)
        if (row->m_strTargetName == name) return row.get();
    return nullptr;
}

void CMapSettingsWindow::GetRowTargetNames(std::vector<CString>& names) const {
    // The result has one entry for each row, with empty names for computer players.
    // GetGeneratedName hands it on as the list of names to avoid.
    names.clear();
    for (const auto& row : m_Rows) names.push_back(row->m_strTargetName);
}

int CMapSettingsWindow::CountHumanPlayers() const {
    int n = 0;
    // Rows above the player count still exist but do not take part, so they are left out. The
    // condition adds 1 or 0.
    for (const auto& row : m_Rows) n += row->m_nNumber <= m_nPlayerCount && row->IsHuman();
    return n;
}

int CMapSettingsWindow::CountLocalPlayers() const {
    int n = 0;
    for (const auto& row : m_Rows) n += row->m_nNumber <= m_nPlayerCount && row->m_nKind == 0;
    return n;
}

// Compares the rows in pairs and ignores those above the player count, whose default flags would
// otherwise count as duplicates of ones in play.
bool CMapSettingsWindow::HasDuplicateFlags() const {
    for (const auto& a : m_Rows)
        for (const auto& b : m_Rows)
            if (a != b && a->m_nNumber <= m_nPlayerCount && b->m_nNumber <= m_nPlayerCount &&
                a->m_strFlag == b->m_strFlag)
                return true;
    return false;
}

// Changes the stored default and the rows of local players. The buttons are not touched here and
// show the name at the next refresh.
void CMapSettingsWindow::SetLocalPlayerName(const CString& name) {
    if (g_pApp) g_pApp->SetDefaultPlayerName(name);
    for (auto& row : m_Rows)
        if (row->m_nKind == 0) row->m_strName = row->m_strTargetName = name;
}

// Puts existing rows back to their defaults, then gives the first one its role for the mode, by
// the same modes as in CreateControls. In modes 2 and 5 no special role is given. Rows that do not
// exist are not created.
void CMapSettingsWindow::ResetPlayerRows() {
    for (int number = 1; number <= 10; ++number) {
        CMapSettingsPlayer* row = FindRow(number);
        if (!row) continue;
        row->Reset();
        if (number != 1) continue;
        if (m_nMode == 0 || m_nMode == 8 || m_nMode == 1 || m_nMode == 3) {
            row->m_strName = DefaultPlayerName();
            row->m_nKind = (m_nMode == 0 || m_nMode == 8) ? 0 : 1;
            row->m_strTargetName = LocalName();
            row->m_nTargetId = LocalId();
        } else if (m_nMode == 4 || m_nMode == 6 || m_nMode == 7) {
            row->m_strName = GetLanguageText(483, L"[Random]");
            row->m_nKind = 3;
        }
    }
    RefreshRows();
}

// Gives a connected user the place with this number. Any other row that the user held goes back to
// a Novice computer player, so nobody sits in two places. The saved turn is kept for GetSettings,
// which writes it into the player's entry.
void CMapSettingsWindow::AssignPlayerRow(int number, const CString& userName, int targetId, int savedTurn) {
    CMessageTargetManager* targets = GetMessageTargetManager();
    CMapSettingsPlayer* row = FindRow(number);
    // An unknown row or a target that has gone changes nothing, so the user's earlier place is not
    // lost.
    if (!row || !targets || !targets->FindMessageTarget(targetId)) return;
    // Emptied before the search, so that a user who is given the same place again is not removed
    // from it by the loop.
    row->m_strTargetName.Empty();
    for (auto& other : m_Rows) {
        if (other->m_strTargetName.IsEmpty() || other->m_strTargetName != userName) continue;
        other->m_nKind = 3;
        other->m_strTargetName.Empty();
        if (m_nMode == 1) other->m_strName = other->GetGeneratedName();
        other->Refresh();
    }
    row->m_nSavedTurn = savedTurn;
    row->m_nKind = 1;
    row->m_strTargetName = userName;
    row->m_nTargetId = targetId;
    // Comes after the kind and the target name are set, since for a person the generated name is
    // the target name.
    if (m_nMode == 1) row->m_strName = row->GetGeneratedName();
    row->Refresh();
}

void CMapSettingsWindow::SetPlayerCount(int count) {
    // Two is the smallest game and ten the number of rows the panel makes. The map's own limit is
    // not applied here but by the callers.
    m_nPlayerCount = std::clamp(count, 2, 10);
    if (m_PlayerTable.m_hWnd) m_PlayerTable.SetRowCount(m_nPlayerCount);
}

void CMapSettingsWindow::ShowPlayerCount() {
    SetCaption(m_btnPlayerCount, FormatString(GetLanguageText(963, L"Number of Players: %d"), m_nPlayerCount));
    SetPlayerCount(m_nPlayerCount);
    // Teams and starting cities of players above the count are left out of these lines, so a new
    // count can change them. The layout then follows, as the table grows or shrinks.
    ShowModifierLines();
    RefreshControls();
}

// ---- map and world ----

void CMapSettingsWindow::OnChooseMap() {
    CRect r;
    m_btnMap.GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->m_nTextMargin = 10;
    popup->AddItem(CString(), GetLanguageText(777, L"Generate Random Map"), 0, 0, CString());
    std::vector<CString> files;
    std::error_code ec;
    // With the error code a folder that is missing or cannot be read gives an empty list, and the
    // popup then offers just the random map.
    for (const auto& entry : std::filesystem::directory_iterator(qel::NativePath(GetMapsAndScenariosFolder()), ec)) {
        // Scenarios too: the editor saves them beside the maps.
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file(ec) || (extension != ".map" && extension != ".scen")) continue;
        files.emplace_back(qel::Utf8ToWide(entry.path().filename().string()).c_str());
    }
    // The file system gives the files in no certain order.
    std::sort(files.begin(), files.end(), [](const CString& a, const CString& b) { return a.Str() < b.Str(); });
    int value = 1;
    // 0 is already taken by the random map, so the files start at 1. The file name with its
    // extension goes along as the extra text, because the caption lacks it and LoadMap needs it to
    // tell maps from scenarios.
    for (const CString& file : files) popup->AddItem(CString(), FileTitle(file), value++, 0, file);
    popup->ShowAt(r.left + 20, r.top + r.Height() / 2, 300, this, kMapPopupNotify);
}

void CMapSettingsWindow::OnMapPopupResult() {
    if (CGeneralPopup3::m_nChosenValue != 0) {
        LoadMap(CGeneralPopup3::m_strChosenExtra);
        return;
    }
    // A random map has no title or file and no limit of its own, so what an earlier map left
    // behind is cleared.
    m_nMapKind = 0;
    m_strMapTitle.Empty();
    m_strMapFileName.Empty();
    m_nMaxPlayers = 10;
    ShowMapButton();
    ShowRecommendedPlayers();
    ShowPlayerCount();
}

void CMapSettingsWindow::ShowMapButton() {
    if (!m_btnMap.m_hWnd) return;
    CString caption = GetLanguageText(777, L"Generate Random Map");
    if (m_nMapKind == 1) caption = GetLanguageText(916, L"Load Map: ") + m_strMapTitle;
    if (m_nMapKind == 2) caption = GetLanguageText(918, L"Load Scenario: ") + m_strMapTitle;
    SetCaption(m_btnMap, caption);
    m_btnMap.SizeToContent();
}

// Checks everything before it changes anything. Each failure returns false while the panel still
// shows the previous map, so members should not be set above the last check.
bool CMapSettingsWindow::LoadMap(const CString& fileName) {
    // Only a file directly in the maps folder is accepted, not a path that leads elsewhere.
    if (!IsPlainFileName(fileName)) return false;
    const CString path = GetMapsAndScenariosFolder() + fileName;
    if (!qel::FileExists(path)) {
        ShowError(FormatString(L"The map \"%s\" was not found.", fileName.GetString()));
        return false;
    }
    // Five characters is the length of ".scen", and the comparison ignores case.
    const bool scenario = fileName.Right(5).CompareNoCase(L".scen") == 0;
    CWorldBuildDesc record;
    CHeaderInformationForMap header;
    CHeaderInformationForScenario scenarioHeader;
    const bool read = g_pCommonState && (scenario ? g_pCommonState->ReadScenarioHeader(path, &scenarioHeader, &record)
                                                  : g_pCommonState->ReadMapHeader(path, &header, &record));
    // A header or record that does not read is as invalid as a newer format.
    if (!read || !(scenario ? scenarioHeader.m_bValid : header.m_bValid)) {
        ShowError(GetLanguageText(971, L"This file is invalid.  You may need a newer version of the application."));
        return false;
    }
    // For a map the stored player count is the number of its start locations.
    const int n = record.m_iPlayerCount;
    if (n <= 0) {
        ShowError(GetLanguageText(974, L"This map contains no Start Locations.  It cannot be played."));
        return false;
    }
    if (n == 1) {
        ShowError(GetLanguageText(975, L"This map contains only one Start Location.  It cannot be played."));
        return false;
    }
    if (scenario) return LoadScenarioRecord(fileName, record);
    m_nMaxPlayers = std::min(n, 10);
    // "DemoMap.map" gets the title "DemoMap".
    m_strMapTitle = CBCString::TextBefore(fileName, L".map");
    m_strMapFileName = fileName;
    m_nMapKind = 1;
    // A player without a start location could not be placed.
    if (m_nPlayerCount > m_nMaxPlayers) m_nPlayerCount = m_nMaxPlayers;
    ShowMapButton();
    m_strDescription = record.m_strDescription;
    if (m_editDescription) m_editDescription->SetWindowText(record.m_strDescription);
    m_nWidth = record.m_iWorldWidth;
    m_nHeight = record.m_iWorldHeight;
    // Through the spins, which keep their range and fill the fields (whose
    // change handlers take the values).
    if (m_spinWidth) m_spinWidth->SetPos32(m_nWidth);
    if (m_spinHeight) m_spinHeight->SetPos32(m_nHeight);
    SetMapIsKnown(record.m_iVisibilityMode != 0);
    SetWrapTopBottom(record.m_bWrapY);
    SetWrapLeftRight(record.m_bWrapX);
    // Starting resources and city numbers that an earlier scenario gave to single players do not
    // belong to this map. -1 returns them to "not set".
    for (auto& row : m_Rows) {
        std::fill(std::begin(row->m_anStartingResources), std::end(row->m_anStartingResources), -1);
        row->m_nOwnStartingCities = -1;
    }
    ShowRecommendedPlayers();
    RefreshControls();
    ShowPlayerCount();
    m_bChanged = true;
    return true;
}

// A scenario brings its own players (names, flags, starting resources),
// teams and rules set: the whole stored record is shown, as the game will
// play it, under the file's own title.
bool CMapSettingsWindow::LoadScenarioRecord(const CString& fileName, CWorldBuildDesc& record) {
    // The record is changed before SetSettings takes it over, so the panel gets the scenario's
    // kind, title and file name in the same step as its players and rules.
    record.m_iMapKind = 2;
    record.m_strMapTitle = CBCString::TextBefore(fileName, L".scen");
    record.m_strMapFileName = fileName;
    // A game name left in the record would make the panel show the section for a loaded game.
    record.m_strGameName.Empty();
    record.m_iGameTurn = 0;
    // SetSettings sets the limit for random maps only, so it has to be given here. The record's
    // count is cut to the ten rows that the panel has.
    m_nMaxPlayers = std::min(record.m_iPlayerCount, 10);
    record.m_iPlayerCount = m_nMaxPlayers;
    SetSettings(record);
    ShowMapButton();
    ShowRecommendedPlayers();
    RefreshControls();
    ShowPlayerCount();
    m_bChanged = true;
    return true;
}

// Changes the member and the check picture together. SetSettings calls it with the member's own
// value just to bring the picture up to date.
void CMapSettingsWindow::SetWrapLeftRight(bool on) {
    m_bWrapLeftRight = on;
    ShowCheck(m_btnWrapX, on, 0);
    m_bChanged = true;
}

void CMapSettingsWindow::SetWrapTopBottom(bool on) {
    m_bWrapTopBottom = on;
    ShowCheck(m_btnWrapY, on, 0);
    m_bChanged = true;
}

void CMapSettingsWindow::SetMapIsKnown(bool on) {
    m_bMapIsKnown = on;
    ShowCheck(m_btnMapIsKnown, on, 6);
    m_bChanged = true;
}

// Looks for the stored value and not for the place in the table, as the two differ: 6 gives
// "Pangea" and 5 gives "Random". An unknown value gives an empty caption.
CString CMapSettingsWindow::GeographyCaption(int geography) {
    for (const TextValue& g : kGeographies)
        if (g.value == geography) return GetLanguageText(g.id, g.english);
    return CString();
}

void CMapSettingsWindow::ShowGeography() { SetCaption(m_btnGeography, GeographyCaption(m_nGeography)); }

void CMapSettingsWindow::ShowLandDensity() {
    CString caption;
    if (m_nLandDensity == -1) caption = GetLanguageText(230, L"Random (30%-70%)");
    else caption = FormatString(L"%d%%", m_nLandDensity);
    // 50 is the normal density and is shown as "50% (Normal)", like its entry in the popup.
    if (m_nLandDensity == 50) caption += GetLanguageText(980, L" (Normal)");
    SetCaption(m_btnLandDensity, caption);
}

// Outside the random mode the caption names just the values that differ from normal. Cities at 20
// and oil at -10 give "Cities +20%, Oil -10%", and with all five at 0 it reads "Normal Density".
void CMapSettingsWindow::ShowDensities() {
    CString caption;
    if (m_nDensityMode == 1) {
        caption = GetLanguageText(981, L"Random Density");
    } else {
        const struct {
            int value, id;
            const wchar_t* english;
        } parts[] = {{m_nCitiesDensity, 982, L"Cities %+d%%"},
                     {m_nGoldDensity, 983, L"Gold %+d%%"},
                     {m_nFoodDensity, 984, L"Food %+d%%"},
                     {m_nIronDensity, 985, L"Iron %+d%%"},
                     {m_nOilDensity, 986, L"Oil %+d%%"}};
        for (const auto& p : parts) {
            if (p.value == 0) continue;
            if (!caption.IsEmpty()) caption += L", ";
            caption += FormatString(GetLanguageText(p.id, p.english), p.value);
        }
        if (!caption.IsEmpty() && m_btnDensities.m_hWnd) m_btnDensities.SetTooltipText(caption);
        if (caption.IsEmpty()) caption = GetLanguageText(930, L"Normal Density");
    }
    SetCaption(m_btnDensities, caption);
}

void CMapSettingsWindow::ShowRecommendedPlayers() {
    if (!m_lblRecommended.m_hWnd) return;
    CString text;
    if (m_nMapKind == 0) {
        // One player for every 300000 units of area, up to ten. A map of 1200 by 1000 gives 4, and
        // 2000 by 1500 gives 10. The product is worked out in 64 bits, because a number being
        // typed can be far larger than the spins allow.
        const long long n = std::min<long long>(10, static_cast<long long>(m_nWidth) * m_nHeight / 300000);
        text = FormatString(GetLanguageText(987, L"(Recommended: %d or fewer)"), static_cast<int>(n));
    } else {
        text = FormatString(GetLanguageText(988, L"(Upto %d Players)"), m_nMaxPlayers);
    }
    if (m_lblRecommended.WindowText() != text) {
        m_lblRecommended.SetWindowText(text);
        m_lblRecommended.Invalidate();
    }
}

// Builds one line from the map, the rules and the number of players, in the form "Map: DemoMap,
// Standard, 4 Players".
CString CMapSettingsWindow::GetSummaryText() const {
    CString text;
    if (m_nMapKind == 0) text = GetLanguageText(970, L"Random Map, ");
    else if (m_nMapKind == 1) text = GetLanguageText(498, L"Map: ") + m_strMapTitle + L", ";
    else text = GetLanguageText(499, L"Scenario: ") + m_strMapTitle + L", ";
    text += GetRulesTitle() + L", ";
    text += FormatString(GetLanguageText(723, L"%d Players"), m_nPlayerCount);
    return text;
}

// ---- calendar and timer ----

CString CMapSettingsWindow::MonthName(int month) {
    static const TextValue months[] = {{935, L"January", 1},  {936, L"February", 2}, {937, L"March", 3},
                                       {938, L"April", 4},    {1447, L"May", 5},     {1448, L"June", 6},
                                       {1449, L"July", 7},    {939, L"August", 8},   {940, L"September", 9},
                                       {941, L"October", 10}, {942, L"November", 11}, {943, L"December", 12}};
    // Checked before the month is used as an index into the table.
    if (month < 1 || month > 12) return CString();
    return GetLanguageText(months[month - 1].id, months[month - 1].english);
}

// One day and one year have wordings of their own. Any other number is put into the general text,
// so a record with 8 days is shown properly though the popup does not offer it.
CString CMapSettingsWindow::TurnLengthCaption(int days) {
    if (days == 1) return GetLanguageText(944, L"1 Day/Turn");
    if (days == 365) return GetLanguageText(955, L"1 Year/Turn");
    return FormatString(GetLanguageText(979, L"%d Days/Turn"), days);
}

void CMapSettingsWindow::ShowCalendarMode() {
    SetCaption(m_btnCalendarMode, m_nCalendarMode == 1 ? GetLanguageText(978, L"Display: Date")
                                                       : GetLanguageText(932, L"Display: Turn Number"));
}

void CMapSettingsWindow::ShowMonth() { SetCaption(m_btnMonth, MonthName(m_nStartMonth)); }
void CMapSettingsWindow::ShowDay() { SetCaption(m_btnDay, FormatString(L"%02d", m_nStartDay)); }
void CMapSettingsWindow::ShowYear() { SetCaption(m_btnYear, FormatString(L"%d", m_nStartYear)); }
void CMapSettingsWindow::ShowTurnLength() { SetCaption(m_btnTurnLength, TurnLengthCaption(m_nDaysPerTurn)); }

void CMapSettingsWindow::ClampDay() {
    // Place 0 lets a month of 0 pass with 31 days instead of reading outside the table. February
    // has 28 days in every year, so the year does not matter and no check is needed when it
    // changes.
    static const int kLength[13] = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int length = kLength[std::clamp(m_nStartMonth, 0, 12)];
    if (m_nStartDay > length) {
        m_nStartDay = length;
        SetCaption(m_btnDay, FormatString(L"%d", m_nStartDay));
    }
}

void CMapSettingsWindow::ShowTimer() {
    if (!m_btnUseTimer.m_hWnd) return;
    ShowCheck(m_btnUseTimer, m_bUseGameTimer, 6);
    // The spin writes the seconds into the field. While the timer is off the stored number is left
    // alone and comes back when it is switched on.
    if (m_bUseGameTimer) m_spinSeconds->SetPos32(m_nSecondsPerTurn);
    // The section itself can be hidden by the mode, so both conditions are needed. The flag is the
    // one from the last ComputeFlags.
    const int show = m_bUseGameTimer && m_Flags.timeLimitsShown ? SW_SHOW : SW_HIDE;
    m_editSeconds->ShowWindow(show);
    m_spinSeconds->ShowWindow(show);
    m_lblSeconds.ShowWindow(show);
}

// ---- rules, modifiers, random computer players ----

CUnitset* CMapSettingsWindow::SelectCurrentUnitset(bool ask) const {
    if (!g_pCommonState || m_strUnitsetName.IsEmpty()) return nullptr;
    return g_pCommonState->SelectUnitset(m_strUnitsetName, m_strUnitsetFileId, ask && m_nMode != 3);
}

// A set that is found becomes the current one of the whole program, and its own file name and id
// are stored. One that is not found leaves the wanted name in place with an empty id, so the panel
// still shows what is asked for.
void CMapSettingsWindow::SetRulesSet(const CString& fileName) {
    CUnitset* unitset = g_pCommonState ? g_pCommonState->SelectUnitset(fileName, CString(), m_nMode != 3) : nullptr;
    if (unitset) {
        g_pCommonState->SetUnitset(unitset);
        m_strUnitsetName = unitset->GetFileName();
        m_strUnitsetFileId = unitset->GetFileUID();
    } else {
        m_strUnitsetName = fileName;
        m_strUnitsetFileId.Empty();
    }
    ShowRulesName();
}

// Splits the file name into title, author and version and shows the parts that are there. A set
// without an author is called local.
CString CMapSettingsWindow::GetRulesCaption() const {
    CString title, author, version, extension;
    SplitDocumentFileName(m_strUnitsetName, &title, &author, &version, &extension);
    // A file named without a version (the shipped set is) shows no dangling "Version".
    if (version.IsEmpty())
        return author.IsEmpty() ? FormatString(L"%s (Local)", title.GetString()) : GetRulesTitle();
    if (!author.IsEmpty())
        return FormatString(GetLanguageText(990, L"%s (%s) Version %s"), title.GetString(), author.GetString(),
                            version.GetString());
    return FormatString(GetLanguageText(989, L"%s (Local) Version %s"), title.GetString(), version.GetString());
}

// The shorter form without the version, which GetSummaryText uses.
CString CMapSettingsWindow::GetRulesTitle() const {
    CString title, author;
    SplitDocumentFileName(m_strUnitsetName, &title, &author);
    if (!author.IsEmpty()) return FormatString(L"%s (%s)", title.GetString(), author.GetString());
    return title;
}

void CMapSettingsWindow::ShowRulesName() {
    if (m_btnRules.m_hWnd) {
        SetCaption(m_btnRules, m_strUnitsetName.IsEmpty() ? GetLanguageText(991, L"(none)") : GetRulesCaption());
        m_btnRules.SizeToContent();
        m_btnRules.Invalidate();
    }
    m_bChanged = true;
    // The rows' unit subsets belong to a rules set, so they are checked again whenever its name is
    // shown.
    RefreshUnitSubsets();
}

// Checks each row's unit subset against the rules set and writes its caption with the position in
// front. If the set cannot be had, the stored names are shown unchanged and not replaced, so they
// are still there once the set arrives.
void CMapSettingsWindow::RefreshUnitSubsets() {
    auto showAsIs = [&] {
        for (auto& row : m_Rows) SetCaption(row->m_btnUnits, row->m_strUnitsubset);
    };
    // Mode 3 settles for the stored names when the set is not at hand.
    if (m_nMode == 3 && !SelectCurrentUnitset(false)) {
        showAsIs();
        return;
    }
    CUnitset* unitset = SelectCurrentUnitset(true);
    if (!unitset) {
        showAsIs();
        return;
    }
    const std::vector<CString>& names = unitset->GetUnitsubsetNames();
    const CString first = names.empty() ? CString() : names.front();
    for (auto& row : m_Rows) {
        auto it = std::find(names.begin(), names.end(), row->m_strUnitsubset);
        int position = 1;
        // A subset that this set does not have is replaced by the set's first. With the names A, B
        // and C, a row with B shows "(2) B", and a row with an unknown name is given A and shows
        // "(1) A".
        if (it == names.end()) row->m_strUnitsubset = first;
        else position = static_cast<int>(it - names.begin()) + 1;
        // Grey tells that there is no choice, in line with OnRowCommand, which opens the popup for
        // two or more subsets.
        row->m_btnUnits.m_crText = names.size() <= 1 ? RGB(100, 100, 100) : RGB(0, 0, 0);
        SetCaption(row->m_btnUnits, FormatString(L"(%d) %s", position, row->m_strUnitsubset.GetString()));
        if (row->m_btnUnits.m_hWnd) row->m_btnUnits.Invalidate();
    }
}

void CMapSettingsWindow::ShowRulesMissing(bool missing) {
    // Kept in a member, because each RefreshControls places the mark again and has to know whether
    // to show it.
    m_bRulesMissing = missing;
    if (m_btnRulesMissing.m_hWnd) m_btnRulesMissing.ShowWindow(missing ? SW_SHOW : SW_HIDE);
}

// A team counts only when one of its members is in play. A team made up of players above the count
// does not bring up the line.
bool CMapSettingsWindow::HasTeams() const {
    for (const auto& team : m_Teams)
        for (int member : team->m_Members)
            if (member >= 1 && member <= m_nPlayerCount) return true;
    return false;
}

// True when the common number is not 2 or a player in play has a number other than 2. -1 is no
// number of its own, as it follows the common one.
bool CMapSettingsWindow::HasCustomStartingCities() const {
    if (m_nStartingCities != 2) return true;
    for (const auto& row : m_Rows)
        if (row->m_nNumber <= m_nPlayerCount && row->m_nOwnStartingCities != 2 && row->m_nOwnStartingCities != -1)
            return true;
    return false;
}

CString CMapSettingsWindow::VictoryCaption(int condition) {
    switch (condition) {
        case 1: return GetLanguageText(996, L"Victory: One Player/Team Left In Game");
        case 2: return GetLanguageText(997, L"Victory: One Player/Team Control 90% of Map Population");
        case 3: return GetLanguageText(998, L"Victory: One Player/Team Control 80% of Map Population");
        case 4: return GetLanguageText(999, L"Victory: One Player/Team Control 70% of Map Population");
        default: return CString();
    }
}

// Tells which lines differ from the normal rules and so deserve a place in the panel. The numbers
// match the labels that ShowModifierLines fills, and a new modifier needs an entry in both.
bool CMapSettingsWindow::ModifierLineShown(int line) const {
    switch (line) {
        case 0: return !m_bResourcesOn;
        case 1: return HasTeams();
        case 2: return HasCustomStartingCities();
        case 3: return m_bRandomCityLocations;
        case 4: return m_bAllAtWar;
        case 5: return m_nFreeResearch != 0;
        case 6: return m_nFreeProduction != 0;
        case 7: return m_nVictoryCondition != 1;
        case 8: return m_nEndTurn != 0;
        // An exact comparison works for the untouched default, as 1.0 has an exact float form.
        case 9: return m_fResearchRate != 1.0f;
        case 10: return m_nFreeResearchAllTechCost != 0;
        default: return false;
    }
}

void CMapSettingsWindow::ShowRulesModifiersLabel() {
    const bool none = m_bResourcesOn && !HasCustomStartingCities() && m_nVictoryCondition == 1 && m_nEndTurn == 0 &&
                      m_fResearchRate == 1.0f && m_nFreeResearchAllTechCost == 0;
    SetCaption(m_btnRulesModifiers, none ? GetLanguageText(2084, L"Rules Modifiers: (None)")
                                         : GetLanguageText(960, L"Rules Modifiers"));
    if (m_btnRulesModifiers.m_hWnd) m_btnRulesModifiers.SizeWidthToContent();
}

// Writes the number of teams, then each team's name followed by the flags of its members, with x
// as the running position. The tooltip lists the same teams with the players' names.
void CMapSettingsWindow::FillTeamsLine() {
    CBCStatic2& line = m_lblModifier[1];
    // The label drops its references first, because clearing m_LineImages deletes the bitmaps they
    // point to.
    line.ClearImages();
    line.ClearTexts();
    m_LineImages.clear();
    if (m_Teams.empty()) {
        line.SetWindowText(GetLanguageText(2184, L"Teams: None"));
        line.SetTooltipText(CString());
        return;
    }
    int teams = 0;
    // Teams without members are neither counted nor drawn.
    for (const auto& team : m_Teams) teams += !team->m_Members.IsEmpty();
    const CString caption = FormatString(GetLanguageText(874, L"Teams: %d"), teams);
    line.SetWindowText(caption);
    int x = GetTextWidth(caption, line.GetFont()) + 15;
    CString tooltip;
    for (const auto& team : m_Teams) {
        if (team->m_Members.IsEmpty()) continue;
        line.AddText(team->m_strName, x, 3);
        x += GetTextWidth(team->m_strName, line.GetFont()) + 4;
        tooltip += team->m_strName + L"\n";
        for (int member : team->m_Members) {
            // Members above the player count have no part in the game and are passed over.
            CMapSettingsPlayer* row = member >= 1 && member <= m_nPlayerCount ? FindRow(member) : nullptr;
            if (!row) continue;
            auto image = std::make_unique<CMaskedBitmap>();
            if (HasFlagPicture(row->m_strFlag))
                image->LoadImageFile(CString(L"Data\\Images\\Flags\\") + row->m_strFlag, kMagenta, FALSE);
            line.AddImage(image.get(), x, 4, kMagenta, FALSE);
            // The label keeps just the address, so the bitmap needs an owner for as long as it is
            // shown. Moving the pointer into the list does not move the bitmap itself.
            m_LineImages.push_back(std::move(image));
            x += 22;
            tooltip += L"   " + row->m_strName + L"\n";
        }
        x += 5;
    }
    line.SetTooltipText(tooltip);
}

// After the common number it lists just the players who differ from it, each with a flag and a
// number. With a common number of 2 and one player at 5, that player's flag and "5" follow. Each
// takes 32 pixels, the number standing 20 to the right of the flag.
void CMapSettingsWindow::FillStartingCitiesLine() {
    CBCStatic2& line = m_lblModifier[2];
    const CString caption = FormatString(GetLanguageText(2186, L"Starting Cities: %d"), m_nStartingCities);
    line.SetWindowText(caption);
    line.ClearImages();
    line.ClearTexts();
    int x = GetTextWidth(caption, line.GetFont()) + 15;
    for (const auto& row : m_Rows) {
        if (row->m_nNumber > m_nPlayerCount) continue;
        const int own = row->m_nOwnStartingCities;
        if (own == -1 || own == m_nStartingCities) continue;
        // A row without a picture still gets its number, in the same place.
        if (row->m_pFlagBitmap) line.AddImage(row->m_pFlagBitmap, x, 4, kMagenta, FALSE);
        line.AddText(FormatString(L"%d", own), x + 20, 3);
        x += 32;
    }
}

// Fills all lines, including those not shown at present. Which ones appear is decided by
// RefreshControls, so callers whose change can add or remove a line have to run that too. The
// first label stands for all, as they are created together.
void CMapSettingsWindow::ShowModifierLines() {
    if (!m_lblModifier[0].m_hWnd) return;
    ShowRulesModifiersLabel();
    m_lblModifier[0].SetWindowText(GetLanguageText(2193, L"Resources: No resources in the game"));
    FillTeamsLine();
    FillStartingCitiesLine();
    m_lblModifier[3].SetWindowText(GetLanguageText(2221, L"Random City Locations"));
    m_lblModifier[4].SetWindowText(GetLanguageText(2231, L"All Players Are Permanently At War"));
    // These two are plain yes-or-no rules with no value to show, so a check picture goes in front
    // and the text moves right to make room.
    for (int i : {3, 4}) {
        m_lblModifier[i].ClearImages();
        m_lblModifier[i].AddImage(&m_bmpCheckOn, 5, 5, kMagenta, FALSE);
        m_lblModifier[i].SetTextOffsetX(19);
    }
    m_lblModifier[5].SetWindowText(FormatString(L"%s %d", GetLanguageText(2362, L"Free Research:").GetString(),
                                                m_nFreeResearch));
    m_lblModifier[6].SetWindowText(FormatString(L"%s %d", GetLanguageText(2363, L"Free Production:").GetString(),
                                                m_nFreeProduction));
    m_lblModifier[7].SetWindowText(VictoryCaption(m_nVictoryCondition));
    m_lblModifier[8].SetWindowText(
        m_nEndTurn ? FormatString(GetLanguageText(2085, L"Game Automatically Ends On Turn: %d"), m_nEndTurn)
                   : GetLanguageText(2086, L"Game Automatically Ends On Turn: (Ignore)"));
    m_lblModifier[9].SetWindowText(FormatString(GetLanguageText(1000, L"Research Rate: %1.0f%%"),
                                                static_cast<double>(m_fResearchRate) * 100.0));
    m_lblModifier[10].SetWindowText(
        FormatString(GetLanguageText(2104, L"Free Research: All Tech with a cummulative cost of %d or less"),
                     m_nFreeResearchAllTechCost));
    for (auto& line : m_lblModifier) line.Invalidate();
}

// With both numbers at 0 the button invites the user to add players. Otherwise it shows the range,
// the level, the production and the units: 2 to 2 Novice players read "2 Novice AI", and 1 to 3
// read "1 - 3 Novice AI".
void CMapSettingsWindow::ShowRandomAIPlayers() {
    if (!m_btnRandomAI.m_hWnd) return;
    // AddText adds to what is there, so the old texts are removed first, also for the case that
    // nothing is added below.
    m_btnRandomAI.ClearTexts();
    if (m_nMinRandomAI == 0 && m_nMaxRandomAI == 0) {
        SetCaption(m_btnRandomAI, GetLanguageText(2080, L"Add Random Number of AI Players"));
        return;
    }
    const CString level = m_nRandomAIKind >= 3 && m_nRandomAIKind <= 5 ? KindText(m_nRandomAIKind) : CString();
    SetCaption(m_btnRandomAI, m_nMinRandomAI == m_nMaxRandomAI
                                  ? FormatString(L"%d %s", m_nMinRandomAI, level.GetString())
                                  : FormatString(L"%d - %d %s", m_nMinRandomAI, m_nMaxRandomAI, level.GetString()));
    m_btnRandomAI.AddText(FormatString(L"%1.0f%%", static_cast<double>(m_fRandomAIProduction) * 100.0), 180, 5);
    m_btnRandomAI.AddText(m_strRandomAIUnits, 227, 5);
    m_btnRandomAI.Invalidate();
}

// Fills the dialog from the panel, and takes all values back together after IDOK. Any other ending
// leaves the panel as it was. A value added to the dialog needs a line in both halves.
void CMapSettingsWindow::OnRulesModifiers() {
    CMapSettingsRulesModifiersDialog dialog(nullptr);
    dialog.m_pSettingsWindow = this;
    dialog.m_bResourcesOn = m_bResourcesOn;
    dialog.m_nStartingCities = m_nStartingCities;
    dialog.m_fResearchRate = m_fResearchRate;
    dialog.m_bRandomCityLocations = m_bRandomCityLocations;
    dialog.m_nFreeResearch = m_nFreeResearch;
    dialog.m_bAllAtWar = m_bAllAtWar;
    dialog.m_nFreeProduction = m_nFreeProduction;
    dialog.m_nEndTurn = m_nEndTurn;
    dialog.m_nVictoryCondition = m_nVictoryCondition;
    dialog.m_nFreeResearchAllTechCost = m_nFreeResearchAllTechCost;
    // Passes copies, so the team rows edited in the dialog are not those of the panel.
    dialog.SetTeams(m_Teams);
    if (dialog.DoModal() != IDOK) return;
    m_bResourcesOn = dialog.m_bResourcesOn;
    m_nStartingCities = dialog.m_nStartingCities;
    m_fResearchRate = dialog.m_fResearchRate;
    m_bRandomCityLocations = dialog.m_bRandomCityLocations;
    m_nFreeResearch = dialog.m_nFreeResearch;
    m_bAllAtWar = dialog.m_bAllAtWar;
    m_nFreeProduction = dialog.m_nFreeProduction;
    m_nEndTurn = dialog.m_nEndTurn;
    m_nVictoryCondition = dialog.m_nVictoryCondition;
    m_nFreeResearchAllTechCost = dialog.m_nFreeResearchAllTechCost;
    CopyTeams(dialog.m_Teams, m_Teams);
    // The lines get their new texts first, and then the layout gives room to those that are now
    // shown.
    ShowModifierLines();
    RefreshControls();
    m_bChanged = true;
}

// Takes the range, the level and the production from the dialog. The range is not checked against
// the map here, because GetSettings limits it when the record is written.
void CMapSettingsWindow::OnAddRandomAIPlayers() {
    CAddRandomNumberOfAIPlayersDialog dialog(nullptr);
    dialog.m_nMinRandomAI = m_nMinRandomAI;
    dialog.m_nMaxRandomAI = m_nMaxRandomAI;
    dialog.m_nRandomAIKind = m_nRandomAIKind;
    dialog.m_fRandomAIProduction = m_fRandomAIProduction;
    if (dialog.DoModal() != IDOK) return;
    m_nMinRandomAI = dialog.m_nMinRandomAI;
    m_nMaxRandomAI = dialog.m_nMaxRandomAI;
    m_nRandomAIKind = dialog.m_nRandomAIKind;
    m_fRandomAIProduction = dialog.m_fRandomAIProduction;
    ShowRandomAIPlayers();
    m_bChanged = true;
}

// Runs after OnPopupResult has already set the density mode to custom, so just the five values are
// exchanged. Cancelling leaves the values from before.
void CMapSettingsWindow::OnCustomDensities() {
    CCityAndResourceDensityDialog dialog(nullptr);
    dialog.m_nCitiesDensity = m_nCitiesDensity;
    dialog.m_nGoldDensity = m_nGoldDensity;
    dialog.m_nFoodDensity = m_nFoodDensity;
    dialog.m_nIronDensity = m_nIronDensity;
    dialog.m_nOilDensity = m_nOilDensity;
    if (dialog.DoModal() != IDOK) return;
    m_nCitiesDensity = dialog.m_nCitiesDensity;
    m_nGoldDensity = dialog.m_nGoldDensity;
    m_nFoodDensity = dialog.m_nFoodDensity;
    m_nIronDensity = dialog.m_nIronDensity;
    m_nOilDensity = dialog.m_nOilDensity;
    ShowDensities();
    m_bChanged = true;
}
