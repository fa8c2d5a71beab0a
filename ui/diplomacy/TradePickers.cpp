/*
 * Four modal pickers for the terms of a trade: money amounts, map access, map objects and
 * technologies. Each is sized and centred when it opens, fills itself with controls and keeps the
 * player's choice in its own members. The object and technology pickers first build a list from
 * the world on screen, then make one button row per entry. A row's command id encodes its index,
 * so a press travels from OnCommand to OnRowPressed, which toggles the entry in the selection and
 * reshades the row. Amounts are parsed from the edit fields only when OK is pressed, while map
 * options and rows change the stored choice at once.
 */
#include "ui/diplomacy/TradePickers.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "app/AppState.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "objects/PoiObject.h"
#include "platform/gui/Edit.h"
#include "server/PlayerTechnologyList.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/ingame/ObjectPictures.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kPickerWhite = RGB(255, 255, 255);
constexpr DWORD kPickerVisible = WS_CHILD | WS_VISIBLE;

// Prefers the main dialog's current state and falls back to the global one when there is no dialog
// or it has no state. Returns null when neither exists, so callers must check before listing
// anything.
CWorldDesc* PickerShownWorld() {
    CAppState* state = g_pMainDlg && g_pMainDlg->GetCurrentState() ? g_pMainDlg->GetCurrentState() : g_pCurrentAppState;
    return state ? state->GetWorldDesc() : nullptr;
}

// The content area every picker has: (25, 45), 50 px narrower and 100 px
// lower than the client area.
void CreatePickerContent(CCustomDialog& dialog, CGeneralWindow& content) {
    // The rectangle comes from the client area as it is now, so the dialog must already have its
    // final size: call SizePicker first. A client area 340 wide, for example, gives a content area
    // from 25 to 315.
    CRect client;
    dialog.GetClientRect(&client);
    content.Create(CRect(25, 45, client.Width() - 25, client.Height() - 55), &dialog);
    content.CreateSubWindow();
    content.FitSubWindow();
}

// SWP_NOMOVE makes the two zeros irrelevant. Centring comes last because it depends on the new
// size.
void SizePicker(CCustomDialog& dialog, int width, int height) {
    dialog.m_bResizable = false;
    dialog.ShowCloseButton(true);
    dialog.ShowMinimizeButton(false);
    dialog.ShowMaximizeButton(false);
    dialog.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    dialog.CenterWindow();
}

void ShadeRow(CBCButton& row, bool chosen) {
    row.m_crBackground = chosen ? CTradePoiObjectDialog::kChosen : kPickerWhite;
    row.Invalidate();
}

}  // namespace

// ---------------------------------------------------------------------------
// Typed amounts

int ParseLumpSumText(const CString& text) {
    // Reads leading whitespace, one optional sign and then digits, stopping at the first other
    // character: "12abc" gives 12, and empty text or text without leading digits gives 0.
    const wchar_t* s = text.GetString();
    while (*s == L' ' || *s == L'\t') ++s;
    bool negative = false;
    if (*s == L'+' || *s == L'-') negative = *s++ == L'-';
    long long value = 0;
    for (; *s >= L'0' && *s <= L'9'; ++s) {
        value = value * 10 + (*s - L'0');
        // Capping after every digit, not once at the end, keeps value small enough that a very
        // long run of digits cannot overflow it. Once at the cap, further digits leave it there.
        if (value > kMaxTradeAmount) value = kMaxTradeAmount;
    }
    // Negative amounts become 0 rather than their absolute value, so "-5" gives 0.
    if (negative) return 0;
    return static_cast<int>(value);
}

// Unlike the lump sum, this accepts whatever wcstod does, including fractions and exponents, and
// drops the fraction: "2.9" gives 2 and "1e3" gives 1000, where ParseLumpSumText would read 1.
int ParsePerTurnText(const CString& text) {
    const wchar_t* s = text.GetString();
    wchar_t* end = nullptr;
    const double value = std::wcstod(s, &end);
    // end == s means nothing was parsed. NaN has to be caught here because it fails both range
    // comparisons and would reach the cast.
    if (end == s || !std::isfinite(value) || value <= 0.0) return 0;
    // The cap is applied before the cast, since converting a double outside the range of int is
    // undefined.
    if (value >= kMaxTradeAmount) return kMaxTradeAmount;
    return static_cast<int>(std::trunc(value));
}

// ---------------------------------------------------------------------------
// Amount dialog

CTradeAmountDialog::CTradeAmountDialog(const CString& title, int lumpSum, int perTurn, CWnd* parent)
    : CCustomDialog(134, parent), m_strTitle(title), m_nLumpSum(lumpSum), m_nPerTurn(perTurn) {}

// The edits exist only once OnInitDialog has run, hence the null test. Child windows go first,
// then the dialog's own window, all while the member objects are still alive.
CTradeAmountDialog::~CTradeAmountDialog() {
    for (CWnd* w : {static_cast<CWnd*>(m_pLumpSum.get()), static_cast<CWnd*>(m_pPerTurn.get()),
                    static_cast<CWnd*>(&m_lblLumpSum), static_cast<CWnd*>(&m_lblPerTurn)})
        if (w && w->m_hWnd) w->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CTradeAmountDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    SizePicker(*this, 241, 160);
    m_lblLumpSum.Create(GetLanguageText(1396, L"Lump Sum:"), kPickerVisible, CRect(45, 45, 120, 65), this, 0);
    m_lblPerTurn.Create(GetLanguageText(1397, L"Per Turn:"), kPickerVisible, CRect(45, 75, 120, 95), this, 0);
    for (CBCButton* label : {&m_lblLumpSum, &m_lblPerTurn}) {
        label->m_crBackground = g_crButtonFace;
        // The labels are buttons used as plain text; disabling them keeps them from taking clicks
        // or focus.
        label->EnableWindow(FALSE);
        label->m_crText = RGB(0, 0, 0);
    }
    m_pLumpSum = std::make_unique<CEdit>();
    m_pLumpSum->Create(kPickerVisible | WS_BORDER | WS_TABSTOP, CRect(140, 45, 190, 65), this, kLumpSumEdit);
    m_pPerTurn = std::make_unique<CEdit>();
    m_pPerTurn->Create(kPickerVisible | WS_BORDER | WS_TABSTOP, CRect(140, 75, 190, 95), this, kPerTurnEdit);
    for (CEdit* edit : {m_pLumpSum.get(), m_pPerTurn.get()})
        if (g_DefaultFont) edit->SetFont(g_DefaultFont, TRUE);
    m_pLumpSum->SetWindowText(FormatString(L"%d", m_nLumpSum));
    m_pPerTurn->SetWindowText(FormatString(L"%d", m_nPerTurn));
    AddOKCancelButtons();
    // Focus goes to the lump sum with its whole text selected, so typing replaces the old amount.
    // Returning FALSE tells the dialog code that focus is already set; TRUE would let it choose a
    // control itself.
    m_pLumpSum->SetFocus();
    m_pLumpSum->SetSel(0, -1);
    return FALSE;
}

// The fields are read before the base OnOK ends the dialog. Until then the members keep the
// amounts passed to the constructor.
void CTradeAmountDialog::OnOK() {
    CString text;
    m_pLumpSum->GetWindowText(text);
    m_nLumpSum = ParseLumpSumText(text);
    m_pPerTurn->GetWindowText(text);
    m_nPerTurn = ParsePerTurnText(text);
    CCustomDialog::OnOK();
}

// ---------------------------------------------------------------------------
// Map dialog

CTradeMapDialog::CTradeMapDialog(bool oneTime, bool ongoing, CWnd* parent)
    : CCustomDialog(134, parent), m_bOneTime(oneTime), m_bOngoing(ongoing) {}

// The buttons and labels are children of the content area, so they are destroyed before it, and
// the dialog's window goes last.
CTradeMapDialog::~CTradeMapDialog() {
    for (CWnd* w : {static_cast<CWnd*>(&m_btnPeek), static_cast<CWnd*>(&m_btnOngoing),
                    static_cast<CWnd*>(&m_lblPeek), static_cast<CWnd*>(&m_lblOngoing),
                    static_cast<CWnd*>(&m_wndContent)})
        if (w->m_hWnd) w->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CTradeMapDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(1432, L"Map Transfer"));
    SizePicker(*this, 340, 245);
    CreatePickerContent(*this, m_wndContent);
    CWnd* content = m_wndContent.m_pContent;
    m_bmpChecked.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpUnchecked.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    // One entry per option, holding references to the member controls so that the loop below
    // builds both the same way. A description starts 20 below its button's top: Map Peek's button
    // spans 10 to 30 and its text 30 to 60.
    struct {
        CBCButton& button;
        CBCButton& label;
        UINT id;
        int top, textId, descriptionId, descriptionBottom;
        const wchar_t* caption;
        const wchar_t* description;
    } options[] = {
        {m_btnPeek, m_lblPeek, kMapPeek, 10, 1433, 1434, 60, L"Map Peek",
         L"Do a one-time transfer.  Send map terrain, cities, and resources.  Don't send unit or airfield "
         L"locations."},
        {m_btnOngoing, m_lblOngoing, kOngoingView, 65, 1435, 1436, 125, L"Ongoing Map View",
         L"Send map information continuously to the other player.  This includes map terrain, cities, "
         L"resources, units, and airfields."},
    };
    for (auto& o : options) {
        o.button.Create(GetLanguageText(o.textId, o.caption), kPickerVisible, CRect(10, o.top, 200, o.top + 20),
                        content, o.id);
        o.button.m_crBackground = kPickerWhite;
        o.button.SetTextOffsetX(25);
        // Wrapping at 245 keeps the lines inside the label, which is 255 wide (25 to 280).
        const CString wrapped =
            WordWrapText(GetLanguageText(o.descriptionId, o.description), 245, g_DefaultFont);
        o.label.Create(wrapped, kPickerVisible, CRect(25, o.top + 20, 280, o.descriptionBottom), content, 0);
        o.label.m_crBackground = kPickerWhite;
        o.label.m_crText = RGB(0, 0, 0);
        o.label.EnableWindow(FALSE);
    }
    // Both buttons and both bitmaps must exist by now, as this puts the initial check marks on
    // them.
    ShowChecks();
    AddOKCancelButtons();
    return TRUE;
}

// Redraws both boxes from the two flags, so every change to a flag must be followed by a call. The
// old image is cleared first so that the new one replaces it instead of being added to it.
void CTradeMapDialog::ShowChecks() {
    for (auto [button, on] : {std::pair<CBCButton*, bool>{&m_btnPeek, m_bOneTime}, {&m_btnOngoing, m_bOngoing}}) {
        if (!button->m_hWnd) continue;
        button->ClearImages();
        button->AddImage(on ? &m_bmpChecked : &m_bmpUnchecked, 5, 5, kMagenta, FALSE);
        button->Invalidate();
    }
}

// The two options exclude each other, but both may be off. With Ongoing Map View checked, one
// press here moves the check to Map Peek, and a second press leaves neither checked.
void CTradeMapDialog::OnMapPeek() {
    m_bOneTime = !m_bOneTime;
    m_bOngoing = false;
    ShowChecks();
}

// Mirror of OnMapPeek: toggles its own flag and always clears the other.
void CTradeMapDialog::OnOngoingView() {
    m_bOngoing = !m_bOngoing;
    m_bOneTime = false;
    ShowChecks();
}

BOOL CTradeMapDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kMapPeek: OnMapPeek(); return TRUE;
        case kOngoingView: OnOngoingView(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// What the object and technology pickers list

std::vector<CPoiObjectIdAndName> ListTradeObjects(CWorldDesc& world, int player, int kind) {
    // Collects in two passes: first the objects present in the world, then the identities whose
    // object is no longer there. Order follows the world's own containers; nothing is sorted.
    std::vector<CPoiObjectIdAndName> listed;
    for (IWorldPoi* poi : world.GetAllObjects()) {
        if (!poi || poi->IsRemoved() || poi->GetKind() != kind) continue;
        CPoiObjectIdAndName entry;
        // Ownership is taken from the filled identity, not from the object, and an object whose
        // identity can't be filled is left out.
        if (!world.FillIdentity(poi->GetId(), entry) || entry.m_iOwner != player) continue;
        listed.push_back(std::move(entry));
    }
    // Objects lost from sight or destroyed are still known by their entries.
    for (const auto& known : world.GetIdentities()) {
        // Skipping ids that GetPoi still finds keeps an object from the first pass from being
        // listed again.
        if (!known || known->m_iOwner != player || known->m_iKind != kind || world.GetPoi(known->m_iId)) continue;
        listed.push_back(*known);
    }
    return listed;
}

// Lists what the giver is known to have and the receiver is not, in the giver's order and without
// duplicates. If the giver has A, B, A and the receiver has B, the result is just A. The list is
// empty unless the world is a player's world with technology records for both sides.
std::vector<CString> ListTradeTechnologies(const CWorldDesc& world, int giver, int receiver) {
    std::vector<CString> listed;
    const auto* playerWorld = dynamic_cast<const CWorldDescPlayer*>(&world);
    const auto* known = playerWorld ? dynamic_cast<const CPlayerTechnologyObjectList*>(
                                          playerWorld->GetKnownTechnologies())
                                    : nullptr;
    const CPlayerTechnologyObject* giverRecord = known ? known->Find(giver) : nullptr;
    const CPlayerTechnologyObject* receiverRecord = known ? known->Find(receiver) : nullptr;
    if (!giverRecord || !receiverRecord) return listed;
    // HasResearchBonus is asked of the shown player's world, so it is consulted only when that
    // player is the receiver. For other receivers their technology record alone decides.
    const bool receiverShown = playerWorld->GetOwnPlayer() == receiver;
    for (const CString& name : giverRecord->m_Technologies) {
        if (receiverRecord->HasTechnology(name)) continue;
        if (receiverShown && playerWorld->HasResearchBonus(name)) continue;
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) listed.push_back(name);
    }
    return listed;
}

// ---------------------------------------------------------------------------
// Object picker

CTradePoiObjectDialog::CTradePoiObjectDialog(int player, CWnd* parent) : CCustomDialog(134, parent), m_nPlayer(player) {}

// Rows and the "No Items" label are children of the content area and go before it. The label
// exists only if the list was empty.
CTradePoiObjectDialog::~CTradePoiObjectDialog() {
    for (auto& row : m_Rows)
        if (row->m_hWnd) row->DestroyWindow();
    if (m_pNoItems && m_pNoItems->m_hWnd) m_pNoItems->DestroyWindow();
    if (m_wndContent.m_hWnd) m_wndContent.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

// Units take precedence over cities, and with neither flag set the picker lists resources.
// OnInitDialog reads the flags for the title and the list, so they must be set before the dialog
// opens.
int CTradePoiObjectDialog::Kind() const {
    return m_bUnits ? enumPoiUnit : m_bCities ? enumPoiCity : enumPoiResourceSource;
}

// Compares by object id, so a changed name or other detail doesn't affect whether an entry counts
// as chosen.
bool CTradePoiObjectDialog::IsChosen(int objectId) const {
    return std::any_of(m_Selection.begin(), m_Selection.end(),
                       [&](const CPoiObjectIdAndName& e) { return e.m_iId == objectId; });
}

BOOL CTradePoiObjectDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(m_bUnits ? GetLanguageText(435, L"Units")
                  : m_bCities ? GetLanguageText(1399, L"Cities")
                              : GetLanguageText(1400, L"Resources"));
    SizePicker(*this, 350, 450);
    CreatePickerContent(*this, m_wndContent);
    CGeneralSubWindow* content = m_wndContent.m_pContent;
    int y = 0;
    if (CWorldDesc* world = PickerShownWorld()) {
        for (const CPoiObjectIdAndName& entry : ListTradeObjects(*world, m_nPlayer, Kind())) {
            auto row = std::make_unique<CTradePickerRow>();
            // Taken before the row is appended, so the id is kFirstRow plus the row's index, which
            // OnRowPressed reverses. The third row gets kFirstRow + 2 and sits at y = 80.
            const UINT id = kFirstRow + static_cast<UINT>(m_Rows.size());
            row->Create(entry.m_strName, kPickerVisible, CRect(0, y, 450, y + 40), content, id);
            row->m_nObjectId = entry.m_iId;
            row->m_strName = entry.m_strName;
            row->SetTextOffsetX(64);
            // Entries known only by their identity have no object in the world, so the cast gives
            // null and the row shows just its name.
            if (auto* object = dynamic_cast<CPoiObject*>(world->GetPoi(entry.m_iId)))
                AddObjectPictureToButton(*object, *row, 30, 20);
            // Entries already in m_Selection when the dialog opens appear shaded from the start.
            ShadeRow(*row, IsChosen(entry.m_iId));
            m_Rows.push_back(std::move(row));
            y += 40;
        }
    }
    if (m_Rows.empty()) {
        m_pNoItems = std::make_unique<CBCButton>();
        m_pNoItems->Create(GetLanguageText(1437, L"No Items"), kPickerVisible, CRect(0, 40, 300, 80), content, 0);
        m_pNoItems->m_crBackground = kPickerWhite;
        m_pNoItems->m_crText = RGB(0, 0, 0);
        m_pNoItems->m_nAlignment = 6;
        m_pNoItems->EnableWindow(FALSE);
    }
    // The height covers all rows plus a margin of 10: five rows give 210.
    content->SetContentSize(100, y + 10);
    AddOKCancelButtons();
    return TRUE;
}

void CTradePoiObjectDialog::OnRowPressed(UINT id) {
    // The subtraction is unsigned, so an id below kFirstRow wraps to a huge index and is rejected
    // by the same test as one past the end.
    const size_t index = id - kFirstRow;
    if (index >= m_Rows.size()) return;
    CTradePickerRow& row = *m_Rows[index];
    if (IsChosen(row.m_nObjectId)) {
        std::erase_if(m_Selection, [&](const CPoiObjectIdAndName& e) { return e.m_iId == row.m_nObjectId; });
        ShadeRow(row, false);
        return;
    }
    // The row keeps only id and name, so the full identity is fetched at the moment of the press.
    // If the world or the identity is unavailable, selection and shading both stay as they were.
    CPoiObjectIdAndName entry;
    CWorldDesc* world = PickerShownWorld();
    if (!world || !world->FillIdentity(row.m_nObjectId, entry)) return;
    m_Selection.push_back(std::move(entry));
    ShadeRow(row, true);
}

BOOL CTradePoiObjectDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The upper bound follows the number of rows, so with an empty list every command goes to the
    // base class.
    if (id >= kFirstRow && id < kFirstRow + m_Rows.size()) {
        OnRowPressed(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// Technology picker

CTradeTechnologyDialog::CTradeTechnologyDialog(int giver, int receiver, CWnd* parent)
    : CCustomDialog(134, parent), m_nGiver(giver), m_nReceiver(receiver) {}

// Same order as in the other pickers: rows, then their parent content area, then the dialog.
CTradeTechnologyDialog::~CTradeTechnologyDialog() {
    for (auto& row : m_Rows)
        if (row->m_hWnd) row->DestroyWindow();
    if (m_wndContent.m_hWnd) m_wndContent.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL CTradeTechnologyDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(1439, L"Trade Technology"));
    SizePicker(*this, 300, 300);
    CreatePickerContent(*this, m_wndContent);
    CGeneralSubWindow* content = m_wndContent.m_pContent;
    int y = 0;
    if (CWorldDesc* world = PickerShownWorld()) {
        // Rows are 30 high and follow the order of ListTradeTechnologies. When it returns nothing,
        // the content area simply stays blank.
        for (const CString& name : ListTradeTechnologies(*world, m_nGiver, m_nReceiver)) {
            auto row = std::make_unique<CTradePickerRow>();
            const UINT id = kFirstRow + static_cast<UINT>(m_Rows.size());
            row->Create(name, kPickerVisible, CRect(0, y, 300, y + 30), content, id);
            row->m_strName = name;
            row->SetTextOffsetX(10);
            // Technologies are identified by name, both here and in OnRowPressed, so the selection
            // is a plain list of names.
            ShadeRow(*row, std::find(m_Selection.begin(), m_Selection.end(), name) != m_Selection.end());
            m_Rows.push_back(std::move(row));
            y += 30;
        }
    }
    content->SetContentSize(100, y + 10);
    AddOKCancelButtons();
    return TRUE;
}

// Toggles the row's technology. The name stored in the row is all the selection needs, so unlike
// the object picker this never asks the world and a valid press always takes effect.
void CTradeTechnologyDialog::OnRowPressed(UINT id) {
    const size_t index = id - kFirstRow;
    if (index >= m_Rows.size()) return;
    CTradePickerRow& row = *m_Rows[index];
    if (std::find(m_Selection.begin(), m_Selection.end(), row.m_strName) != m_Selection.end()) {
        std::erase(m_Selection, row.m_strName);
        ShadeRow(row, false);
    } else {
        m_Selection.push_back(row.m_strName);
        ShadeRow(row, true);
    }
}

BOOL CTradeTechnologyDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Only ids of existing rows are handled here; the rest, such as OK and Cancel, go to the base
    // class.
    if (id >= kFirstRow && id < kFirstRow + m_Rows.size()) {
        OnRowPressed(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}
