/*
 * Shows one trade agreement as two columns of buttons, one per party, and lets the player change
 * it while it is still being prepared. SetTradeAgreement stores the agreement and rebuilds the
 * controls, either as a fixed open market table or as a list of what two players offer. Clicks
 * arrive in OnChildCommand as command ids, go to an editing method and change the agreement
 * directly; the method then redraws or rebuilds and posts kOfferChanged to the parent. A column is
 * a place on screen and a side is a party of the agreement, and m_nSide maps the first to the
 * second. Code that touches the agreement relies on an IsEditable or null check made beforehand.
 */
#include "ui/ingame/TradeWindow.h"

#include <algorithm>
#include <cwctype>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "objects/PoiObject.h"
#include "objects/ResourceSource.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/TradeAgreement.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/DiplomacyDialogs.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/ObjectPictures.h"
#include "mapview/images/AppImages.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/EditBoxPopup.h"
#include "toolkit/GeneralPopup2.h"
#include "world/Player.h"
#include "world/PlayerUpdates.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {
constexpr COLORREF kTradeWindowWhite = RGB(255, 255, 255);
constexpr COLORREF kOngoing = RGB(235, 235, 235);
constexpr COLORREF kTradeWindowBand = RGB(225, 225, 225);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int kTradeWindowRowHeight = 40;
// The right column's left edge must stay non-zero and the left column's zero, because AddAmountRow
// tells the columns apart by testing column.left.
constexpr int kColumnLeft[2] = {0, 273};
constexpr int kColumnRight[2] = {270, 549};
// These values also serve as array indexes in the order money, iron, oil, food. The stocks, names
// and title ids further down are laid out in that order, and several loops run over 0 to 3, so
// renumbering a good means reordering those tables.
constexpr int kGoodIron = CTradeAgreement::enumIron, kGoodOil = CTradeAgreement::enumOil,
              kGoodFood = CTradeAgreement::enumFood, kGoodMoney = CTradeAgreement::enumMoney;


// First command of each good's four amount commands (one-time left, right, per turn left, right).
UINT AmountCommandBase(int good) {
    // The order of the blocks here is money, iron, food, oil, which differs from the index order
    // of the goods. DecodeAmountCommand repeats it in its own table, and the two must change
    // together.
    switch (good) {
        case kGoodMoney: return 8755;
        case kGoodIron: return 8759;
        case kGoodFood: return 8763;
        default: return 8767;  // oil
    }
}

// Reverses the sum that AddAmountRow makes. Iron per turn in the right column is 8759 + 2 + 1 =
// 8762; here the offset is 7, so 7 / 4 = 1 picks iron, 7 % 4 / 2 = 1 means per turn and 7 % 2 = 1
// means the right column. The result is a column, which callers still have to turn into a side
// through m_nSide. The outputs stay untouched when it returns false.
bool DecodeAmountCommand(UINT command, int& good, int& kind, int& column) {
    if (command < 8755 || command > 8770) return false;
    const UINT offset = command - 8755;
    static constexpr int kGoods[4] = {kGoodMoney, kGoodIron, kGoodFood, kGoodOil};
    good = kGoods[offset / 4];
    kind = static_cast<int>(offset % 4) / 2;
    column = static_cast<int>(offset % 2);
    return true;
}

const wchar_t* IconFile(int good) {
    switch (good) {
        case kGoodMoney: return L"Data\\Images\\UI-Money.bmp";
        case kGoodIron: return L"Data\\Images\\UI-Iron.bmp";
        case kGoodOil: return L"Data\\Images\\UI-Oil.bmp";
        default: return L"Data\\Images\\UI-Food.bmp";
    }
}

// One-time money gets no label, since RedrawAmount already puts a currency prefix before the
// figure.
CString AmountLabel(int good, int kind) {
    switch (good) {
        case kGoodMoney: return kind ? GetLanguageText(1446, L"Per Turn") : CString();
        case kGoodIron: return kind ? GetLanguageText(1444, L"Iron Per Turn") : GetLanguageText(2, L"Iron");
        case kGoodOil: return kind ? GetLanguageText(1445, L"Oil Per Turn") : GetLanguageText(4, L"Oil");
        default: return kind ? GetLanguageText(1443, L"Food Per Turn") : GetLanguageText(3, L"Food");
    }
}

// The index is not checked, so the good has to be within 0 to 3.
const wchar_t* GoodName(int good) {
    static constexpr const wchar_t* kNames[4] = {L"Money", L"Iron", L"Oil", L"Food"};
    return kNames[good];
}

// The world the current screen shows (the game screen's), or null.
CWorldDesc* TradeWindowShownWorld() {
    // The main dialog's current state wins; the global state is used when there is no dialog or
    // the dialog has no state yet.
    CAppState* state = g_pMainDlg && g_pMainDlg->GetCurrentState() ? g_pMainDlg->GetCurrentState() : g_pCurrentAppState;
    return state ? state->GetWorldDesc() : nullptr;
}

// Null when there is no common state, so callers test the result before using it.
CWorldDescPlayer* LocalWorld() { return g_pCommonState ? g_pCommonState->GetLocalPlayerWorld() : nullptr; }

const CWorldBuildDesc* Settings() { return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr; }

// A typed amount: blanks trimmed, the leading decimal number (0 when the
// text does not start with one), kept inside 0 .. the largest amount.
int ParseTypedAmount(CString text) {
    text.Trim();
    const std::wstring s = text.GetString();
    size_t i = 0;
    bool negative = false;
    // The sign is consumed here, so "+12" reads as 12, while "-12" is recognised as negative and
    // ends up as 0 rather than as 12.
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
    long long value = 0;
    bool digits = false;
    for (; i < s.size() && std::iswdigit(s[i]); ++i) {
        digits = true;
        // Capping after each digit, not at the end, keeps a very long run of digits from
        // overflowing. Once the cap is reached, further digits leave the value there.
        value = std::min<long long>(value * 10 + (s[i] - L'0'), CTradeWindow::kMaxAmount);
    }
    if (!digits || negative) return 0;
    return static_cast<int>(value);
}
}  // namespace

// Releases a control held in m_Controls. A row or drag button that still has a window is flagged
// and destroyed but not deleted here, which leaves freeing the object to the button itself. This
// matters because a click on a row can lead through OnChildCommand to SetTradeAgreement, which
// clears the very list the clicked row is in. Deleting such a button here as well would free it
// twice.
void STradeControlDeleter::operator()(CWnd* control) const {
    if (control->GetSafeHwnd()) {
        if (auto* row = dynamic_cast<CTradeRowButton*>(control)) {
            row->m_bFreeWhenDestroyed = true;
            row->DestroyWindow();
            return;
        }
        if (auto* drag = dynamic_cast<CTradeDragButton*>(control)) {
            drag->m_bFreeWhenDestroyed = true;
            drag->DestroyWindow();
            return;
        }
    }
    // Reached by controls of other types and by buttons without a window, for which no window
    // destruction will follow to free them.
    delete control;
}

// Paired with the unregistering in the destructor, so the registered pointer does not outlast the
// window.
CTradeWindow::CTradeWindow() { RegisterTradeAgreementView(this); }

BOOL CTradeWindow::OnCreated() {
    // These bitmaps are members because the rows are given their addresses through AddImage. They
    // are loaded before the base class finishes creation.
    m_bmpNotOwned.LoadImageFile(L"Data\\Images\\X2Circle.png", kMagenta, FALSE);
    m_bmpAddFace.LoadImageFile(L"Data\\Skins\\Default\\Button-White-60.png", kMagenta, FALSE);
    m_bmpMinus.LoadImageFile(L"Data\\Images\\TradeMinus1.bmp", kMagenta, FALSE);
    m_bmpUpDown.LoadImageFile(L"Data\\Images\\TradeUpDown.bmp", kMagenta, FALSE);
    m_bmpPlus.LoadImageFile(L"Data\\Images\\TradePlus1.bmp", kMagenta, FALSE);
    m_bmpEmpty.LoadImageFile(L"Data\\Images\\TradeEmpty.bmp", kMagenta, FALSE);
    return CGeneralSubWindow2::OnCreated();
}

CTradeWindow::~CTradeWindow() {
    UnregisterTradeAgreementView(this);
    // Clearing the controls in the destructor body releases them before the member bitmaps they
    // were given are destroyed.
    DeleteControls();
}

// The agreement's name acts as its id. The result is empty when nothing is shown, and also after
// an edit that cleared the name.
CString CTradeWindow::GetShownAgreementId() const { return m_pAgreement ? m_pAgreement->m_strName : CString(); }

// Falls back to 0 when there is no local world; 0 is also the party B number that marks an open
// market deal.
int CTradeWindow::LocalPlayer() const {
    const CWorldDescPlayer* world = LocalWorld();
    return world ? world->GetOwnPlayer() : 0;
}

// Doubles as the null check for m_pAgreement, so the editing methods can dereference the pointer
// once this returns true.
bool CTradeWindow::IsEditable() const { return m_pAgreement && m_pAgreement->m_nState == CTradeAgreement::enumPreparing; }

// Returns a reference into the agreement, so assigning to it changes the offer at once. It takes a
// side, not a column, and needs a non-null m_pAgreement.
int& CTradeWindow::Amount(int good, int kind, int side) {
    return kind ? m_pAgreement->PerTurn(good, side) : m_pAgreement->OneTime(good, side);
}

// m_pDisplays and m_pAddButtons only point at controls that m_Controls owns. They are reset
// together with it, because RedrawAmount, EditAmount and ShowAddItemPopup take a non-null entry to
// mean that the control exists.
void CTradeWindow::DeleteControls() {
    m_Controls.clear();
    for (auto& good : m_pDisplays)
        for (auto& kind : good)
            for (auto& side : kind) side = nullptr;
    m_pAddButtons[0] = m_pAddButtons[1] = nullptr;
}

// Takes ownership before the window is created and appends at the end. BuildPartner relies on that
// order when it reaches for m_Controls.back() to decorate the row it has just added.
template <class T> T* CTradeWindow::AddControl(T* control) {
    m_Controls.emplace_back(control);
    return control;
}

// The rectangle is given in content coordinates and moved here by the scroll offset. Callers must
// not subtract the offset themselves, unlike the code that creates statics and amount controls
// directly.
CTradeRowButton* CTradeWindow::MakeButton(const CString& caption, const CRect& rect, UINT id, COLORREF colour) {
    auto* button = AddControl(new CTradeRowButton);
    CRect shown = rect;
    shown.OffsetRect(-m_nScrollX, -m_nScrollY);
    button->Create(caption, WS_CHILD | WS_VISIBLE, shown, this, id);
    button->m_crBackground = colour;
    button->m_nPressedOffsetX = button->m_nPressedOffsetY = 0;
    return button;
}

// ---------------------------------------------------------------------------
// Rebuild

void CTradeWindow::SetTradeAgreement(CTradeAgreement* agreement) {
    // The pointer is kept but not owned; nothing here deletes the agreement. Passing null leaves
    // an empty window. Passing the agreement already shown is the normal way to refresh after an
    // edit.
    m_pAgreement = agreement;
    // Restarting the ids is possible because the old controls go away just below, before any new
    // one asks for an id.
    m_nNextId = kFirstControlId;
    SetContentSize(100, 100);
    DeleteControls();
    if (!m_pAgreement) return;
    const int local = LocalPlayer();
    // Side 0 is party A, the one making the offer. When the local player is party A the columns
    // map to sides 0 and 1; otherwise they are swapped, so a player who receives an offer as party
    // B still finds their own side on the left.
    const bool offering = local == m_pAgreement->m_nPartyA;
    m_nSide[0] = offering ? 0 : 1;
    m_nSide[1] = offering ? 1 : 0;
    const int rightPlayer = m_pAgreement->GetParty(m_nSide[1]);
    const CPlayer* partner = g_pCommonState && rightPlayer > 0 ? g_pCommonState->GetPlayer(rightPlayer) : nullptr;
    // A right-hand party of 0, or one for which no player is found, is treated as the open market.
    m_nPartnerKind = !partner ? enumOpenMarket : partner->IsHuman() ? enumHuman : enumComputer;
    int height = 0;
    if (m_nPartnerKind == enumOpenMarket) {
        // The market is side 1 whoever looks.
        m_nSide[0] = 0;
        m_nSide[1] = 1;
        height = BuildOpenMarket();
    } else {
        height = BuildPartner();
    }
    SetContentSize(100, height);
}

// The band is 20 high and does not move the columns itself; callers add the 20 to each column's y.
void CTradeWindow::AddBand(int y) {
    auto* band = AddControl(new CBCStatic2);
    band->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, y - m_nScrollY, 548, y + 20 - m_nScrollY), this);
    band->m_crBackground = kTradeWindowBand;
    band->AddText(GetLanguageText(1441, L"Ongoing Trade:"), 20, 3);
}

// Adds one good's row and moves the column down by 40. The clickable display takes the first 160
// pixels, and the stepping controls follow it when controls is true. The display's id is the
// amount command, so a click on it opens the edit box through EditAmount.
void CTradeWindow::AddAmountRow(SColumn& column, int good, int kind, bool controls) {
    const COLORREF colour = kind ? kOngoing : kTradeWindowWhite;
    const UINT command = AmountCommandBase(good) + static_cast<UINT>(kind * 2 + (column.left ? 1 : 0));
    CTradeRowButton* row = MakeButton(L"", CRect(column.left, column.y, column.left + 160, column.y + kTradeWindowRowHeight),
                                      command, colour);
    row->m_Tag = {good, kind, column.side, 0};
    row->m_nCaptionX = 55;
    // The picture is centred on x = 34, so a 20 pixel wide icon starts at 24. Iron is centred 4
    // pixels lower than the other goods.
    CMaskedBitmap* icon = InGamePicture(IconFile(good));
    if (icon && icon->GetWidth() > 0)
        row->AddImage(icon, 34 - icon->GetWidth() / 2, (good == kGoodIron ? 24 : 20) - icon->GetHeight() / 2, kMagenta,
                      FALSE);
    // Has to come before RedrawAmount, which finds the button through this table and does nothing
    // while the entry is null.
    m_pDisplays[good][kind][column.side] = row;
    if (controls) AddAmountControls(colour, column.left, column.y, command);
    RedrawAmount(good, kind, column.side);
    column.y += kTradeWindowRowHeight;
}

// Lays out minus, drag, plus and a blank filler from x = 160 to 274, edge to edge, so the row's
// colour runs on without a gap. The row command is decoded again to fill the tag, which tells
// OnAmountStep which amount to change. Ids come from m_nNextId and mean nothing beyond the current
// build.
void CTradeWindow::AddAmountControls(COLORREF colour, int left, int y, UINT rowCommand) {
    int good = 0, kind = 0, column = 0;
    if (!DecodeAmountCommand(rowCommand, good, kind, column)) return;
    // Step 0 stays on the drag button, whose change is worked out from mouse movement; minus and
    // plus overwrite it with -1 and 1.
    const STradeRowTag tag{good, kind, m_nSide[column], 0};
    auto place = [&](int from, int to) { return CRect(left + from, y - m_nScrollY, left + to, y + kTradeWindowRowHeight - m_nScrollY); };

    auto* minus = AddControl(new CTradeRowButton);
    minus->Create(L"", WS_CHILD | WS_VISIBLE, place(160, 185), this, m_nNextId++);
    minus->m_Tag = tag;
    minus->m_Tag.m_nStep = -1;
    minus->m_crBackground = colour;
    minus->AddImage(&m_bmpMinus, 0, 11, kMagenta, FALSE);

    auto* drag = AddControl(new CTradeDragButton);
    const UINT dragId = m_nNextId++;
    drag->Create(L"", WS_CHILD | WS_VISIBLE, place(185, 209), this, dragId);
    drag->m_Tag = tag;
    drag->m_crBackground = colour;
    // The drag button gets its target and command explicitly, and the command equals its own id,
    // so OnChildCommand can find the button again by that number.
    drag->m_pTarget = this;
    drag->m_nCommand = static_cast<int>(dragId);
    drag->AddImage(&m_bmpUpDown, 0, 11, kMagenta, FALSE);

    auto* plus = AddControl(new CTradeRowButton);
    plus->Create(L"", WS_CHILD | WS_VISIBLE, place(209, 234), this, m_nNextId++);
    plus->m_Tag = tag;
    plus->m_Tag.m_nStep = 1;
    plus->m_crBackground = colour;
    plus->AddImage(&m_bmpPlus, 0, 11, kMagenta, FALSE);

    auto* blank = AddControl(new CBCStatic2);
    blank->CreateStatic(L"", WS_CHILD | WS_VISIBLE, place(234, 274), this);
    blank->m_crBackground = colour;
}

void CTradeWindow::UpdateAmountDisplay(CBCButton* display, bool perTurn, const CString& prefix, const CString& label,
                                       int amount, int available) {
    if (!display) return;
    display->m_crBackground = perTurn ? kOngoing : kTradeWindowWhite;
    // The same button is refreshed many times, so the two pictures are taken off before being
    // added again; otherwise they would pile up with each change.
    display->RemoveImage(&m_bmpEmpty);
    CMaskedBitmap* warning = InGamePicture(L"Data\\Images\\Alert2.png");
    display->RemoveImage(warning);
    display->AddImage(&m_bmpEmpty, 50, 11, kMagenta, FALSE);
    // The warning is limited to the party that writes the offer, and only while it can still be
    // changed.
    const bool overStock = IsEditable() && LocalPlayer() == m_pAgreement->m_nPartyA && amount > available;
    if (overStock) display->AddImage(warning, 42, 13, kMagenta, FALSE);
    display->ClearTexts();
    if (amount != 0) {
        CString text;
        text.Format(L"%s%d", prefix.GetString(), amount);
        // Centres the figure on x = 65: text 30 pixels wide starts at 50. A zero amount shows no
        // figure, only the label.
        display->AddText(text, 65 - GetTextWidth(text, nullptr) / 2, 13)->m_crColor = overStock ? kRed : RGB(0, 0, 0);
    }
    if (!label.IsEmpty()) display->AddText(label, 85, 13);
    display->SetWindowText(L"");
    display->Invalidate(FALSE);
}

// Repaints one amount without rebuilding. Combinations that have no row are skipped, so callers
// may loop over all goods, kinds and sides.
void CTradeWindow::RedrawAmount(int good, int kind, int side) {
    CBCButton* display = m_pDisplays[good][kind][side];
    if (!display || !m_pAgreement) return;
    // Only side 0 is measured against the local player's stock. The other side gets the largest
    // amount as its limit, which an amount clamped by the editing methods cannot exceed.
    int available = kMaxAmount;
    if (side == 0) {
        const CWorldDescPlayer* world = LocalWorld();
        const float stocks[4] = {world ? world->m_fMoney : 0.0f, world ? world->m_fIron : 0.0f,
                                 world ? world->m_fOil : 0.0f, world ? world->m_fFood : 0.0f};
        // The fraction is dropped, so a stock of 99.7 counts as 99 and an offer of 100 is marked
        // as too much.
        available = static_cast<int>(stocks[good]);
    }
    const CString prefix = good == kGoodMoney ? GetLanguageText(1442, L"$") : CString();
    UpdateAmountDisplay(display, kind == 1, prefix, AmountLabel(good, kind), Amount(good, kind, side), available);
}

// Shows a row for each good in both columns even when its amount is zero, unlike BuildPartner,
// since the player trades by raising these amounts. With resources on, the height is 4 rows of 40,
// a band of 20 and 4 more rows, or 340; with resources off it is 40 + 20 + 40 = 100.
int CTradeWindow::BuildOpenMarket() {
    const bool resources = AreResourcesOn();
    SColumn columns[2];
    for (int c = 0; c < 2; ++c) columns[c] = {kColumnLeft[c], kColumnRight[c], c, 0};
    for (int kind = 0; kind < 2; ++kind) {
        if (kind == 1) {
            AddBand(columns[0].y);
            for (SColumn& column : columns) column.y += 20;
        }
        for (SColumn& column : columns) {
            if (resources)
                for (int good : {kGoodIron, kGoodOil, kGoodFood}) AddAmountRow(column, good, kind, true);
            // Money has no stepping controls here because ComputeOpenMarketPrices sets it.
            AddAmountRow(column, kGoodMoney, kind, false);
        }
    }
    return std::max(columns[0].y, columns[1].y);
}

// Adds one full-width row and moves the column down by 40. The command reopens the matching
// chooser when the row is clicked.
void CTradeWindow::AddObjectRow(SColumn& column, const CString& text, CMaskedBitmap* icon, UINT command,
                                bool checkOwner, int objectId, COLORREF colour, int captionX) {
    CTradeRowButton* row =
        MakeButton(text, CRect(column.left, column.y, column.right, column.y + kTradeWindowRowHeight), command, colour);
    row->m_nCaptionX = captionX;
    if (icon && icon->GetWidth() > 0)
        row->AddImage(icon, 34 - icon->GetWidth() / 2, 20 - icon->GetHeight() / 2, kMagenta, FALSE);
    if (checkOwner) {
        CWorldDescPlayer* world = LocalWorld();
        // An object that the local player's world does not contain gives null and is left
        // unmarked; only one that is found with a different owner gets the cross and the red text.
        const auto* object = world ? dynamic_cast<const CPoiObject*>(world->GetObject(objectId)) : nullptr;
        // Given away or lost since the offer was written.
        if (object && object->GetOwner() != world->GetOwnPlayer()) {
            row->AddImage(&m_bmpNotOwned, 0, 18, kMagenta, FALSE);
            row->m_crText = RGB(200, 0, 0);
            row->m_crHoverText = RGB(220, 60, 60);
            row->m_bUseHoverText = TRUE;
        }
    }
    column.y += kTradeWindowRowHeight;
}

// Lists only what the agreement contains, from top to bottom: one-time goods and objects for each
// side, treaties across both columns, the ongoing section, and the Add buttons while the offer can
// be edited. The returned height is the bottom of the lower column.
int CTradeWindow::BuildPartner() {
    const bool resources = AreResourcesOn();
    const bool editable = IsEditable();
    const CTradeAgreement& a = *m_pAgreement;
    const int local = LocalPlayer();
    CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    SColumn columns[2];
    for (int c = 0; c < 2; ++c) columns[c] = {kColumnLeft[c], kColumnRight[c], m_nSide[c], 0};

    for (int c = 0; c < 2; ++c) {
        SColumn& column = columns[c];
        const int s = column.side;
        // Ownership is checked only for what the local player is giving.
        const bool ownColumn = a.GetParty(s) == local;
        if (resources)
            for (int good : {kGoodIron, kGoodOil, kGoodFood})
                if (a.OneTime(good, s) >= 1) AddAmountRow(column, good, 0, editable);
        if (a.OneTime(kGoodMoney, s) >= 1) AddAmountRow(column, kGoodMoney, 0, editable);
        for (int target : a.m_AttackTargets[s]) {
            const CPlayer* player = g_pCommonState ? g_pCommonState->GetPlayer(target) : nullptr;
            if (!player) continue;
            CString text;
            text.Format(GetLanguageText(1154, L"Agreement to attack\n%s").GetString(), player->GetName().GetString());
            CMaskedBitmap* flag = g_pAppImages ? g_pAppImages->FindFlagBitmap(player->GetFlagName()) : nullptr;
            AddObjectRow(column, text, flag, 0, false, 0);
        }
        for (const auto& city : a.m_Cities[s]) {
            CString text;
            text.Format(GetLanguageText(1155, L"City: %s\n(%d Production)").GetString(), city->m_strName.GetString(),
                        city->m_iValue);
            // The lower id of each pair belongs to the left column and the higher to the right.
            // OnChildCommand subtracts the lower one to get the column back, so 8156 - 8155 = 1 is
            // the right column.
            AddObjectRow(column, text, InGamePicture(L"Data\\Images\\City-Small-1-Black.bmp"), c ? 8156 : 8155,
                         ownColumn, city->m_iId);
        }
        for (const auto& site : a.m_Sites[s]) {
            CString text;
            text.Format(GetLanguageText(1156, L"Resource: %s\n(%d Production)").GetString(), site->m_strName.GetString(),
                        site->m_iValue);
            auto* icon = const_cast<CMaskedBitmap*>(CResourceSource::GetResourceIcon(site->m_strText, site->m_bFlag));
            AddObjectRow(column, text, icon, c ? 8158 : 8157, ownColumn, site->m_iId);
        }
        for (const auto& unit : a.m_Units[s]) {
            CString text;
            text.Format(GetLanguageText(1157, L"Unit: %s").GetString(), unit->m_strName.GetString());
            AddObjectRow(column, text, nullptr, c ? 8154 : 8153, ownColumn, unit->m_iId);
            const CUnitTemplate* type = unitset ? unitset->FindUnitTemplate(unit->m_strText) : nullptr;
            // The last control in the list is the unit row added just above, so nothing may be
            // added in between. A unit whose template or picture is missing keeps a row with text
            // only.
            if (const CUnitPicture* picture = type ? type->GetBitmap() : nullptr)
                AddUnitPictureToButton(*picture, *static_cast<CBCButton*>(m_Controls.back().get()), 34, 20);
        }
        for (const CString& tech : a.m_Technologies[s]) {
            CString text;
            text.Format(GetLanguageText(1158, L"Technology Hint:\n%s").GetString(), tech.GetString());
            const int before = column.y;
            AddObjectRow(column, text, InGamePicture(L"Data\\Images\\UI-Microscope.bmp"), c ? 8162 : 8161, false, 0);
            if (auto* row = dynamic_cast<CTradeRowButton*>(m_Controls.back().get()); row && before < column.y)
                row->AddImage(InGamePicture(L"Data\\Images\\TechTreeAsterisk.png"), 9, 15, kMagenta, FALSE);
        }
        if (a.m_bMapCopy[s])
            AddObjectRow(column, GetLanguageText(1433, L"Map Peek"), InGamePicture(L"Data\\Images\\Map.bmp"), c ? 8160 : 8159,
                         false, 0, kTradeWindowWhite, 55);
    }

    // Treaties below the taller column.
    int y = std::max(columns[0].y, columns[1].y);
    // Captures y by reference, so each treaty added moves the next one down by 40.
    auto treaty = [&](const CString& text, UINT command) {
        CTradeRowButton* row = MakeButton(text, CRect(80, y, 549, y + kTradeWindowRowHeight), command, kTradeWindowWhite);
        row->m_nCaptionX = 60;
        CMaskedBitmap* icon = InGamePicture(L"Data\\Images\\UI-Agreement.bmp");
        if (icon && icon->GetWidth() > 0)
            row->AddImage(icon, 34 - icon->GetWidth() / 2, 20 - icon->GetHeight() / 2, kMagenta, FALSE);
        y += kTradeWindowRowHeight;
    };
    if (a.m_bPeaceTreaty) treaty(GetLanguageText(1169, L"Peace Treaty"), 8163);
    if (a.m_bNonAggression) {
        CString text;
        text.Format(GetLanguageText(1170, L"Non-Aggression Pact until turn %d ( secret )").GetString(), a.m_nPactEndTurn);
        treaty(text, 8547);
    }
    if (a.m_bAlliance) treaty(GetLanguageText(252, L"Alliance"), 8164);
    // Both columns continue from the same height below the treaties, even if one of them had fewer
    // rows above.
    for (SColumn& column : columns) column.y = y;

    // The ongoing section appears when either side gives a map view or at least 1 per turn of some
    // good.
    bool ongoing = a.m_bMapView[0] || a.m_bMapView[1];
    for (int good = 0; good < 4; ++good)
        for (int s = 0; s < 2; ++s) ongoing = ongoing || a.PerTurn(good, s) >= 1;
    if (ongoing) {
        AddBand(y);
        for (SColumn& column : columns) column.y += 20;
        for (int c = 0; c < 2; ++c) {
            SColumn& column = columns[c];
            const int s = column.side;
            if (resources)
                for (int good : {kGoodIron, kGoodOil, kGoodFood})
                    if (a.PerTurn(good, s) >= 1) AddAmountRow(column, good, 1, editable);
            if (a.PerTurn(kGoodMoney, s) >= 1) AddAmountRow(column, kGoodMoney, 1, editable);
            if (a.m_bMapView[s])
                AddObjectRow(column, GetLanguageText(1435, L"Ongoing Map View"), InGamePicture(L"Data\\Images\\Map.bmp"),
                             c ? 8160 : 8159, false, 0, kOngoing, 55);
        }
        // Levels the columns by filling the space under the shorter one in the ongoing colour.
        // With three rows on the left and one on the right, the filler on the right is 80 high.
        const int tallest = std::max(columns[0].y, columns[1].y);
        for (int c = 0; c < 2; ++c) {
            if (columns[c].y < tallest) {
                auto* fill = AddControl(new CBCStatic2);
                fill->CreateStatic(L"", WS_CHILD | WS_VISIBLE,
                                   CRect(c ? 273 : 0, columns[c].y - m_nScrollY, c ? 549 : 273, tallest - m_nScrollY),
                                   this);
                fill->m_crBackground = kOngoing;
            }
            columns[c].y = tallest;
        }
    }

    // Without these buttons the m_pAddButtons entries stay null, which makes ShowAddItemPopup
    // return at once. Both columns have the same y at this point, so the two buttons line up.
    if (editable) {
        for (int c = 0; c < 2; ++c) {
            const int left = c ? 298 : 23;
            CTradeRowButton* add = MakeButton(GetLanguageText(13, L"Add"), CRect(left, columns[c].y + 5, left + 61, columns[c].y + 31),
                                              c ? kAddRight : kAddLeft, kTradeWindowWhite);
            add->m_nAlignment = 6;
            add->AddImage(&m_bmpAddFace, 0, 0, kMagenta, FALSE);
            m_pAddButtons[c] = add;
            columns[c].y += 35;
        }
    }
    return std::max(columns[0].y, columns[1].y);
}

// Looks up a stepping control by what it changes: step -1 is minus, 1 is plus and 0 is the drag
// button.
CWnd* CTradeWindow::FindAmountControl(int good, int kind, int side, int step) const {
    for (const auto& control : m_Controls) {
        const STradeRowTag* tag = nullptr;
        // The wide display rows also carry step 0, but their ids come from AmountCommandBase and
        // not from m_nNextId. This test passes over them, so that step 0 finds the drag button.
        if (auto* row = dynamic_cast<CTradeRowButton*>(control.get()); row && row->GetDlgCtrlID() >= static_cast<int>(kFirstControlId))
            tag = &row->m_Tag;
        else if (auto* drag = dynamic_cast<CTradeDragButton*>(control.get()))
            tag = &drag->m_Tag;
        if (tag && tag->m_nGood == good && tag->m_nKind == kind && tag->m_nSide == side && tag->m_nStep == step)
            return control.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Editing

void CTradeWindow::NotifyOfferChanged() {
    // Posted rather than sent, so the parent reacts after the current handler has returned.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_COMMAND, kOfferChanged, 0);
}

// Cancels out goods that are both bought and sold, then prices the rest and repaints all amounts.
// The flags choose which kinds are netted. It addresses sides 0 and 1 directly, which is right for
// the open market, where they match the columns.
void CTradeWindow::NetAndPrice(bool oneTime, bool perTurn) {
    for (int kind = 0; kind < 2; ++kind) {
        if ((kind == 0 && !oneTime) || (kind == 1 && !perTurn)) continue;
        for (int good : {kGoodIron, kGoodFood, kGoodOil}) {
            int& given = Amount(good, kind, 0);
            int& received = Amount(good, kind, 1);
            if (given > 0 && received > 0) {
                // Giving 30 iron and receiving 12 becomes giving 18 and receiving 0. This has to
                // happen before pricing, so that only the difference is priced.
                const int common = std::min(given, received);
                given -= common;
                received -= common;
            }
        }
    }
    m_pAgreement->ComputeOpenMarketPrices();
    for (int kind = 0; kind < 2; ++kind)
        for (int good = 0; good < 4; ++good)
            for (int side = 0; side < 2; ++side) RedrawAmount(good, kind, side);
}

// Applies one click or one drag movement to an amount. It repaints the existing row instead of
// calling SetTradeAgreement, which would destroy the control that is being used. A row stepped
// down to 0 therefore stays visible until the next rebuild. The caller must have checked
// IsEditable.
void CTradeWindow::OnAmountStep(CWnd* control, const STradeRowTag& tag) {
    if (tag.m_nGood < 0) return;
    if (tag.m_nGood != kGoodMoney && !AreResourcesOn()) return;
    int delta = tag.m_nStep;
    if (auto* drag = dynamic_cast<CTradeDragButton*>(control)) {
        // Screen y grows downwards, so moving from 200 to 193 adds 7.
        delta = drag->m_nStartY - drag->m_nCurrentY;  // up adds
        // Moving the start point makes the next message count only new movement; otherwise the
        // distance already applied would be added again.
        drag->m_nStartY = drag->m_nCurrentY;
    }
    int& amount = Amount(tag.m_nGood, tag.m_nKind, tag.m_nSide);
    const int before = amount;
    amount = std::clamp(amount + delta, 0, kMaxAmount);
    // A step that hits a limit, such as minus at 0, changes nothing, so the parent is not
    // notified.
    if (amount == before) return;
    RedrawAmount(tag.m_nGood, tag.m_nKind, tag.m_nSide);
    if (m_pAgreement->m_nPartyB == 0 && AreResourcesOn()) NetAndPrice(true, true);
    NotifyOfferChanged();
}

// Opens a small edit box over the figure in the row. The box is given the row's command as its id,
// and OnPopupResult decodes that same number to learn which amount was typed.
void CTradeWindow::EditAmount(UINT command) {
    int good = 0, kind = 0, column = 0;
    if (!IsEditable() || !DecodeAmountCommand(command, good, kind, column)) return;
    if (good == kGoodMoney && m_pAgreement->m_nPartyB == 0) return;  // the market prices money
    if (good != kGoodMoney && !AreResourcesOn()) return;
    CBCButton* display = m_pDisplays[good][kind][m_nSide[column]];
    if (!display) return;
    CRect r;
    display->GetWindowRect(&r);
    auto* popup = new CEditBoxPopup(r.left + 46, r.top + 7, 40, this, static_cast<int>(command));
    // A click elsewhere takes the typed amount as Enter does; Escape drops it.
    CString text;
    text.Format(L"%d", Amount(good, kind, m_nSide[column]));
    popup->SetText(text);
    popup->Show();
}

// Receives the results of both the Add menu and the amount box and tells them apart by id. The
// editable state is checked again because the agreement may have changed while the popup was open.
LRESULT CTradeWindow::OnPopupResult(UINT notifyId) {
    if (!IsEditable()) return 1;
    if (notifyId == kAddLeft || notifyId == kAddRight) {
        const int c = notifyId == kAddLeft ? 0 : 1;
        const CString key = CGeneralPopup3::m_strChosenExtra;
        const bool resources = AreResourcesOn();
        // The keys are fixed, untranslated words and must match those given to AddItem in
        // ShowAddItemPopup. The treaties use the same command for both columns because they bind
        // both parties.
        static const struct {
            const wchar_t* key;
            UINT left, right;
            bool resource;
        } kItems[] = {{L"Money", 8145, 8146, false},      {L"Iron", 8147, 8148, true},
                      {L"Oil", 8149, 8150, true},         {L"Food", 8151, 8152, true},
                      {L"City", 8155, 8156, false},       {L"Resource", 8157, 8158, false},
                      {L"Unit", 8153, 8154, false},       {L"Technology", 8161, 8162, false},
                      {L"Map Information", 8159, 8160, false}, {L"Peace Treaty", 8163, 8163, false},
                      {L"Non-Aggression Pact", 8547, 8547, false}, {L"Alliance", 8164, 8164, false}};
        // The command is posted, not called, so this popup message is finished before a dialog
        // opens.
        for (const auto& item : kItems)
            if (key == item.key && (!item.resource || resources)) PostMessage(WM_COMMAND, c ? item.right : item.left, 0);
        return 1;
    }
    int good = 0, kind = 0, column = 0;
    if (!DecodeAmountCommand(notifyId, good, kind, column)) return 1;
    if (good != kGoodMoney && !AreResourcesOn()) return 1;
    // A field emptied and left keeps its amount.
    if (CString typed = CEditBoxPopup::m_strText; typed.Trim().IsEmpty()) return 1;
    const int value = ParseTypedAmount(CEditBoxPopup::m_strText);
    const int side = m_nSide[column];
    int& amount = Amount(good, kind, side);
    // An unchanged value leaves the agreement's name alone and sends no notification.
    if (value == amount) return 1;
    amount = value;
    // The name is what GetShownAgreementId reports, so once it is cleared the edited offer no
    // longer answers to its old id.
    m_pAgreement->m_strName.Empty();
    // Only the edited kind is netted; the other kind keeps its amounts on both sides.
    if (m_pAgreement->m_nPartyB == 0) NetAndPrice(kind == 0, kind == 1);
    // A full rebuild is needed here because a partner offer shows only amounts of 1 or more, so
    // typing 0 has to remove the row.
    SetTradeAgreement(m_pAgreement);
    NotifyOfferChanged();
    return 1;
}

// Builds the Add menu for one column and ticks what that side already offers. The choice comes
// back through OnPopupResult, and the id passed to ShowAt tells it which column was meant.
void CTradeWindow::ShowAddItemPopup(int column) {
    if (!IsEditable() || !m_pAddButtons[column]) return;
    const CTradeAgreement& a = *m_pAgreement;
    const int s = m_nSide[column];
    const bool partner = m_nPartnerKind != enumOpenMarket;
    const CString check = L"Data\\Skins\\Default\\Check1.bmp";
    auto* popup = new CGeneralPopup3(this);
    popup->m_nWidth = 370;
    auto add = [&](const CString& key, const CString& caption, bool checked) {
        popup->AddItem(checked ? check : CString(), caption, 0, 0, key);
    };
    auto anyGood = [&](int good) { return a.OneTime(good, s) > 0 || a.PerTurn(good, s) > 0; };
    if (partner) {
        add(L"City", GetLanguageText(772, L"City"), !a.m_Cities[s].empty());
        add(L"Resource", GetLanguageText(773, L"Resource"), !a.m_Sites[s].empty());
        add(L"Unit", GetLanguageText(854, L"Unit"), !a.m_Units[s].empty());
        // The technology entry is greyed out when that side knows none and none is in the offer.
        // One known technology is enough, so the search stops at the first.
        bool knowsAny = false;
        const CWorldDescPlayer* world = LocalWorld();
        const IPlayerTechnologyList* known = world ? world->GetKnownTechnologies() : nullptr;
        if (known && g_pCommonState && g_pCommonState->GetUnitset())
            for (const auto& tech : g_pCommonState->GetUnitset()->GetTechnologies())
                if (known->HasTechnology(a.GetParty(s), tech->GetName())) {
                    knowsAny = true;
                    break;
                }
        if (a.m_Technologies[s].empty() && !knowsAny)
            popup->AddDisabledItem(CString(), GetLanguageText(1182, L"Technology Hint"), 0, 0, L"Technology");
        else
            add(L"Technology", GetLanguageText(1182, L"Technology Hint"), !a.m_Technologies[s].empty());
        add(L"Map Information", GetLanguageText(1183, L"Map Information"), a.m_bMapCopy[s] || a.m_bMapView[s]);
        add(L"Money", GetLanguageText(98, L"Money"), anyGood(kGoodMoney));
    }
    if (AreResourcesOn()) {
        add(L"Iron", GetLanguageText(2, L"Iron"), anyGood(kGoodIron));
        add(L"Oil", GetLanguageText(4, L"Oil"), anyGood(kGoodOil));
        add(L"Food", GetLanguageText(3, L"Food"), anyGood(kGoodFood));
    }
    const CWorldBuildDesc* settings = Settings();
    // Permanent war takes all three treaties out of the menu.
    const bool locked = settings && settings->m_bPermanentWar;
    if (partner && !locked) {
        if (const CWorldDesc* world = TradeWindowShownWorld()) {
            // Relation 1 is the state of war that the caption refers to; with any other relation
            // the peace entry is shown disabled.
            if (world->GetRelation(a.m_nPartyA, a.m_nPartyB) == 1)
                add(L"Peace Treaty", GetLanguageText(1184, L"Peace Treaty (End Current War)"), a.m_bPeaceTreaty);
            else
                popup->AddDisabledItem(CString(), GetLanguageText(1169, L"Peace Treaty"), 0, 0, CString());
        }
        add(L"Non-Aggression Pact", GetLanguageText(1185, L"Non-Aggression Pact (secret)"), a.m_bNonAggression);
        add(L"Alliance", GetLanguageText(252, L"Alliance"), a.m_bAlliance);
    }
    CRect button, window;
    m_pAddButtons[column]->GetWindowRect(&button);
    GetWindowRect(&window);
    popup->ShowAt(button.left - 4, window.bottom - 60, 600, this, static_cast<int>(column ? kAddRight : kAddLeft));
}

void CTradeWindow::EditGoodAmounts(int good, int column) {
    if (!IsEditable()) return;
    // The market sets the price in money, so money is refused there; the other goods are refused
    // when resources are off.
    if (good == kGoodMoney ? m_nPartnerKind == enumOpenMarket : !AreResourcesOn()) return;
    const int s = m_nSide[column];
    static constexpr int kTitleIds[4] = {98, 2, 4, 3};
    // The dialog works on copies, so cancelling leaves the agreement as it was.
    int oneTime = Amount(good, 0, s), perTurn = Amount(good, 1, s);
    if (!GetDiplomacyDialogs().EditTradeAmounts(this, GetLanguageText(kTitleIds[good], GoodName(good)), oneTime, perTurn)) return;
    // Checked again because the agreement may have been replaced or sent while the dialog was
    // open.
    if (!m_pAgreement || !IsEditable()) return;
    Amount(good, 0, s) = std::clamp(oneTime, 0, kMaxAmount);
    Amount(good, 1, s) = std::clamp(perTurn, 0, kMaxAmount);
    m_pAgreement->m_strName.Empty();
    SetTradeAgreement(m_pAgreement);
    NotifyOfferChanged();
}

// Modes other than units and cities fall through to the resource sites. The dialog receives a copy
// of the list, and the agreement's own list is replaced only when the choice is accepted.
void CTradeWindow::EditObjects(int mode, int column) {
    if (!IsEditable()) return;
    const int s = m_nSide[column];
    CTradeAgreement::CObjectList& list = mode == IDiplomacyDialogs::enumUnits    ? m_pAgreement->m_Units[s]
                                         : mode == IDiplomacyDialogs::enumCities ? m_pAgreement->m_Cities[s]
                                                                                 : m_pAgreement->m_Sites[s];
    std::vector<CPoiObjectIdAndName> chosen;
    for (const auto& item : list) chosen.push_back(*item);
    if (!GetDiplomacyDialogs().ChooseTradeObjects(this, m_pAgreement->GetParty(s), mode, chosen)) return;
    list.clear();
    // The old entries were freed by clear, so each chosen item gets a new object owned by the
    // agreement.
    for (const auto& item : chosen) list.push_back(std::make_unique<CPoiObjectIdAndName>(item));
    m_pAgreement->m_strName.Empty();
    SetTradeAgreement(m_pAgreement);
    NotifyOfferChanged();
}

// The dialog is told both who gives the technology and who receives it, and edits a copy of the
// names, which is stored only on acceptance.
void CTradeWindow::EditTechnologies(int column) {
    if (!IsEditable()) return;
    const int s = m_nSide[column];
    const int player = m_pAgreement->GetParty(s);
    std::vector<CString> names = m_pAgreement->m_Technologies[s];
    if (!GetDiplomacyDialogs().ChooseTechnologies(this, player, m_pAgreement->GetOtherPlayer(player), names)) return;
    m_pAgreement->m_Technologies[s] = names;
    m_pAgreement->m_strName.Empty();
    SetTradeAgreement(m_pAgreement);
    NotifyOfferChanged();
}

void CTradeWindow::EditMapInformation(int column) {
    if (!IsEditable()) return;
    const int s = m_nSide[column];
    int choice = 0;
    const bool ok =
        GetDiplomacyDialogs().ChooseMapInformation(this, m_pAgreement->m_bMapCopy[s], m_pAgreement->m_bMapView[s], choice);
    m_pAgreement->m_strName.Empty();
    if (!ok) return;
    // At most one of the two flags ends up set: 1 gives a single copy, 2 an ongoing view, and any
    // other accepted choice clears both.
    m_pAgreement->m_bMapCopy[s] = choice == 1;
    m_pAgreement->m_bMapView[s] = choice == 2;
    SetTradeAgreement(m_pAgreement);
    NotifyOfferChanged();
}

// The treaty's row carries the same command as its menu entry, so clicking the row withdraws the
// treaty again.
void CTradeWindow::TogglePeaceTreaty() {
    if (!IsEditable()) return;
    m_pAgreement->m_bPeaceTreaty = !m_pAgreement->m_bPeaceTreaty;
    SetTradeAgreement(m_pAgreement);
    NotifyOfferChanged();
}

// Works as the peace treaty does: the menu entry adds the alliance and a click on its row removes
// it.
void CTradeWindow::ToggleAlliance() {
    if (!IsEditable()) return;
    m_pAgreement->m_bAlliance = !m_pAgreement->m_bAlliance;
    SetTradeAgreement(m_pAgreement);
    NotifyOfferChanged();
}

void CTradeWindow::EditNonAggressionPact() {
    if (!IsEditable()) return;
    const CWorldDesc* world = TradeWindowShownWorld();
    // The small addition guards against a time stored just below a whole number: 11.9999 becomes
    // 12.0004 and gives turn 12 instead of 11.
    const int turn = world ? static_cast<int>(world->GetCurrentTime() + 0.0005f) : 0;
    const int earliest = turn + 1;
    // Proposes a multiple of 5 that is 16 to 20 turns ahead. On turn 12, 32 / 5 = 6 and 6 * 5 =
    // 30. A pact already in the offer proposes its own end turn instead.
    int proposed = world ? (turn + 20) / 5 * 5 : 0;
    if (m_pAgreement->m_bNonAggression) proposed = m_pAgreement->m_nPactEndTurn;
    int chosen = proposed;
    if (GetDiplomacyDialogs().ChooseNonAggressionPactEnd(this, earliest, proposed, chosen)) {
        m_pAgreement->m_bNonAggression = true;
        // An end turn that is not in the future is raised to the next turn, so choosing 5 on turn
        // 12 gives 13.
        m_pAgreement->m_nPactEndTurn = std::max(earliest, chosen);
    } else {
        // A false result removes the pact, including one that was already in the offer.
        m_pAgreement->m_bNonAggression = false;
        m_pAgreement->m_nPactEndTurn = 0;
    }
    SetTradeAgreement(m_pAgreement);
    NotifyOfferChanged();
}

// Sorts commands into three groups: ids handed out by m_nNextId for the stepping controls, the 16
// amount commands, and fixed ids for menus and choosers. Ids it does not know go to the base
// class.
void CTradeWindow::OnChildCommand(UINT id) {
    if (id >= kFirstControlId && id <= 11000) {
        if (!IsEditable()) return;
        // The id alone says nothing about the good, so the control is looked up and its tag is
        // passed on. The first match ends the search.
        for (const auto& control : m_Controls) {
            if (control->GetDlgCtrlID() != static_cast<int>(id)) continue;
            if (auto* row = dynamic_cast<CTradeRowButton*>(control.get())) OnAmountStep(row, row->m_Tag);
            else if (auto* drag = dynamic_cast<CTradeDragButton*>(control.get())) OnAmountStep(drag, drag->m_Tag);
            return;
        }
        return;
    }
    if (id >= 8755 && id <= 8770) {
        EditAmount(id);
        return;
    }
    switch (id) {
        case kAddLeft: ShowAddItemPopup(0); return;
        case kAddRight: ShowAddItemPopup(1); return;
        case 8145: case 8146: EditGoodAmounts(kGoodMoney, id - 8145); return;
        // Subtracting the lower id of a pair yields the column: 8148 - 8147 = 1 edits iron on the
        // right.
        case 8147: case 8148: EditGoodAmounts(kGoodIron, id - 8147); return;
        case 8149: case 8150: EditGoodAmounts(kGoodOil, id - 8149); return;
        case 8151: case 8152: EditGoodAmounts(kGoodFood, id - 8151); return;
        case 8153: case 8154: EditObjects(IDiplomacyDialogs::enumUnits, id - 8153); return;
        case 8155: case 8156: EditObjects(IDiplomacyDialogs::enumCities, id - 8155); return;
        case 8157: case 8158: EditObjects(IDiplomacyDialogs::enumResourceSites, id - 8157); return;
        case 8159: case 8160: EditMapInformation(id - 8159); return;
        case 8161: case 8162: EditTechnologies(id - 8161); return;
        case 8163: TogglePeaceTreaty(); return;
        case 8547: EditNonAggressionPact(); return;
        case 8164: ToggleAlliance(); return;
        default: break;
    }
    CGeneralSubWindow2::OnChildCommand(id);
}

LRESULT CTradeWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) return OnPopupResult(static_cast<UINT>(wParam));
    // A dismissed popup changes nothing, so the message is simply marked as handled.
    if (message == WM_POPUP_DISMISSED) return 1;
    return CGeneralSubWindow2::WindowProc(message, wParam, lParam);
}
