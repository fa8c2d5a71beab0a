/*
 * Shows one trade agreement as two columns, what the local player offers and what is requested,
 * and edits it in place. Row labels and summary lines send the same commands, OnCommand passes
 * these to an editor, and the editor writes to the agreement and has the summary rebuilt by
 * RefreshOffer. SetTradeAgreement has to run before the dialog opens, since it works out the local
 * player's side and whether editing is allowed. The agreement is not owned and must outlive the
 * dialog. OnOffer sends it, while OnCancelTrade ends or withdraws one that can no longer be
 * edited.
 */
#include "ui/diplomacy/TradeDialog.h"

#include <algorithm>

#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "net/MessageManager.h"
#include "server/TradeAgreement.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PopupWnd.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/diplomacy/TradePickers.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kOfferWhite = RGB(255, 255, 255);
constexpr DWORD kOfferVisible = WS_CHILD | WS_VISIBLE;

struct STradeRow {
    UINT command;  // own side; the other side's is one more, the treaties share theirs
    int textId;
    const wchar_t* caption;
    bool market;  // shown with the open market
};
// The order counts: OnInitDialog adds the labels in this order and UpdatePartyControls looks up
// the market flag by the same index. Rows start at y 45 and are 25 px apart, so the eleventh
// begins at 295.
constexpr STradeRow kTradeRows[] = {
    {CTradeDialog::kMoney, 98, L"Money", true},           {CTradeDialog::kIron, 2, L"Iron", true},
    {CTradeDialog::kOil, 4, L"Oil", true},                {CTradeDialog::kFood, 3, L"Food", true},
    {CTradeDialog::kUnits, 435, L"Units", false},         {CTradeDialog::kCities, 1399, L"Cities", false},
    {CTradeDialog::kResources, 1400, L"Resources", false}, {CTradeDialog::kMap, 862, L"Map", false},
    {CTradeDialog::kTechnology, 265, L"Technology", false}, {CTradeDialog::kPeaceTreaty, 1169, L"Peace Treaty", false},
    {CTradeDialog::kAlliance, 252, L"Alliance", false},
};

// A treaty binds both sides and has one command for both columns. For the other rows the number
// after the own command has to stay free for the other side.
UINT OtherCommand(UINT command) {
    return command == CTradeDialog::kPeaceTreaty || command == CTradeDialog::kAlliance ? command : command + 1;
}

// Both commands of a good lead to the same value. Anything unknown counts as food, so callers have
// to pass goods commands only, as OnCommand does for EditGood.
int GoodOfCommand(UINT command) {
    switch (command) {
        case CTradeDialog::kMoney: case CTradeDialog::kMoney + 1: return CTradeAgreement::enumMoney;
        case CTradeDialog::kIron: case CTradeDialog::kIron + 1: return CTradeAgreement::enumIron;
        case CTradeDialog::kOil: case CTradeDialog::kOil + 1: return CTradeAgreement::enumOil;
        default: return CTradeAgreement::enumFood;
    }
}

// Without a world the stock is 0, and RefreshOffer then marks any amount the own side gives as
// over stock.
float Stock(const CWorldDescPlayer* world, int good) {
    if (!world) return 0.0f;
    switch (good) {
        case CTradeAgreement::enumMoney: return world->m_fMoney;
        case CTradeAgreement::enumIron: return world->m_fIron;
        case CTradeAgreement::enumOil: return world->m_fOil;
        default: return world->m_fFood;
    }
}

void DecorateBottomButton(CBCButton& button) {
    button.AddImage(&CCustomDialog::Skin(DialogSkin::ButtonBlank90), 0, 0, kMagenta, FALSE);
    button.m_nAlignment = 6;
}

}  // namespace

CTradeDialog::CTradeDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// Leaves the list of agreement views first, so that no refresh reaches controls already destroyed.
// The inner windows then go before m_wndSummary, m_wndContent and the dialog that hold them. The
// agreement is left alone.
CTradeDialog::~CTradeDialog() {
    UnregisterTradeAgreementView(this);
    m_SummaryButtons.clear();
    for (auto& column : m_RowLabels) column.clear();
    for (CWnd* w : {static_cast<CWnd*>(&m_btnOffer), static_cast<CWnd*>(&m_btnClear),
                    static_cast<CWnd*>(&m_btnEqualize), static_cast<CWnd*>(&m_btnCancelTrade),
                    static_cast<CWnd*>(&m_lblOwnName), static_cast<CWnd*>(&m_btnParty),
                    static_cast<CWnd*>(&m_lblOffer), static_cast<CWnd*>(&m_lblRequest)})
        if (w->m_hWnd) w->DestroyWindow();
    for (CBCButton& line : m_Frame)
        if (line.m_hWnd) line.DestroyWindow();
    if (m_wndSummary.m_hWnd) m_wndSummary.DestroyWindow();
    if (m_wndContent.m_hWnd) m_wndContent.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

// Works out from the parties which side is the local player's. With party A 3, party B 1 and local
// player 1, the own side is 1, the other side 0 and the other party 3. A local player who is not
// party A is taken as side 1.
void CTradeDialog::SetTradeAgreement(CTradeAgreement* agreement) {
    m_pAgreement = agreement;
    if (!agreement) return;
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    const int local = world ? world->GetOwnPlayer() : 0;
    m_nOwnSide = agreement->m_nPartyA == local ? 0 : 1;
    m_nOtherSide = 1 - m_nOwnSide;
    m_nOtherParty = agreement->GetParty(m_nOtherSide);
    // An agreement without content loses its id, so the button reads Offer and not Accept.
    if (agreement->IsEmpty()) agreement->m_strName.Empty();
    const int state = agreement->m_nState;
    // Waiting, active and expired agreements are read-only; any other state, such as preparing,
    // can be edited.
    m_bEditable = state != CTradeAgreement::enumWaiting && state != CTradeAgreement::enumActive &&
                  state != CTradeAgreement::enumExpired;
    m_bActive = state == CTradeAgreement::enumActive;
}

// The column has to be 0 (own) or 1 (other). A treaty's command finds a label in either column,
// other commands in their own column only; no match gives null.
CBCButton* CTradeDialog::GetRowLabel(UINT command, int column) {
    for (auto& label : m_RowLabels[column])
        if (label->GetDlgCtrlID() == static_cast<int>(command)) return label.get();
    return nullptr;
}

BOOL CTradeDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(1261, L"Trade Agreement"));
    m_bResizable = false;
    SetWindowPos(nullptr, 0, 0, 550, 500, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    const int width = client.Width(), height = client.Height();
    m_wndContent.Create(CRect(25, 45, width - 25, height - 55), this);
    m_wndContent.CreateSubWindow();
    m_wndContent.FitSubWindow();
    CWnd* content = m_wndContent.m_pContent;

    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    const CPlayer* own = DiplomacyPlayer(world ? world->GetOwnPlayer() : 0);
    m_lblOwnName.Create(own ? own->GetName() : CString(), kOfferVisible, CRect(15, 15, 120, 35), content, 1000);
    m_lblOwnName.m_crBackground = kOfferWhite;
    m_lblOwnName.SetTextOffsetX(30);
    if (CMaskedBitmap* flag = DiplomacyFlag(own)) m_lblOwnName.AddImage(flag, 5, 4, kMagenta, FALSE);
    m_btnParty.Create(CString(), kOfferVisible, CRect(375, 15, 500, 35), content, kParty);
    m_btnParty.m_crBackground = kOfferWhite;

    for (int column = 0; column < 2; ++column) {
        int y = 45;
        for (const STradeRow& row : kTradeRows) {
            auto label = std::make_unique<CBCButton>();
            // The id is the command the label sends when clicked, so it alone tells the editors
            // which side is meant.
            const UINT id = column == 0 ? row.command : OtherCommand(row.command);
            label->Create(GetLanguageText(row.textId, row.caption), kOfferVisible,
                          CRect(column == 0 ? 15 : 375, y, column == 0 ? 115 : 475, y + 20), content, id);
            label->m_crBackground = kOfferWhite;
            label->SizeWidthToContent();
            m_RowLabels[column].push_back(std::move(label));
            y += 25;
        }
    }
    m_lblOffer.Create(GetLanguageText(1401, L"You Offer:"), kOfferVisible, CRect(135, 13, 200, 33), content, 0);
    m_lblRequest.Create(GetLanguageText(1402, L"You Request:"), kOfferVisible, CRect(250, 13, 350, 33), content, 0);
    // These two are captions and are disabled so that they take no clicks.
    for (CBCButton* label : {&m_lblOffer, &m_lblRequest}) {
        label->m_crBackground = kOfferWhite;
        label->m_crText = RGB(0, 0, 0);
        label->EnableWindow(FALSE);
    }
    // Four buttons, each one pixel thick, serve as lines: two above and below the captions, at y 8
    // and 38, and two down the sides of the summary, at x 125 and 365.
    const CRect frame[4] = {CRect(125, 8, 365, 9), CRect(125, 38, 365, 39), CRect(125, 8, 126, 305),
                            CRect(365, 8, 366, 305)};
    for (int i = 0; i < 4; ++i) {
        m_Frame[i].Create(CString(), kOfferVisible, frame[i], content, 0);
        m_Frame[i].m_crBackground = RGB(0, 0, 0);
        m_Frame[i].EnableWindow(FALSE);
    }
    m_wndSummary.Create(CRect(126, 39, 365, 305), content);
    m_wndSummary.m_bFramed = false;
    m_wndSummary.CreateSubWindow();
    m_wndSummary.FitSubWindow();

    // Nothing carries comments with an offer, so the dialog offers no box for them.
    struct {
        CBCButton& button;
        UINT id;
        int textId;
        const wchar_t* caption;
        CRect rect;
    } bottom[] = {
        {m_btnOffer, kOffer, 1403, L"Offer", CRect(width - 215, height - 45, width - 125, height - 17)},
        {m_btnClear, kClear, 1404, L"Clear", CRect(25, height - 45, 115, height - 17)},
        {m_btnEqualize, kEqualize, 1405, L"Equalize", CRect(125, height - 45, 215, height - 17)},
        {m_btnCancelTrade, kCancelTrade, 1406, L"Cancel Trade",
         CRect(width - 215, height - 45, width - 125, height - 17)},
    };
    // Offer and Cancel Trade are given the same rectangle. The two checks after the loop see to it
    // that they are not both visible: Offer needs an editable agreement, Cancel Trade an active
    // one that is not editable.
    for (auto& b : bottom) {
        b.button.Create(GetLanguageText(b.textId, b.caption), kOfferVisible, b.rect, this, b.id);
        DecorateBottomButton(b.button);
    }
    if (m_bEditable || !m_bActive) m_btnCancelTrade.ShowWindow(SW_HIDE);
    if (!m_bEditable)
        for (CBCButton* b : {&m_btnOffer, &m_btnClear, &m_btnEqualize}) b->ShowWindow(SW_HIDE);
    UpdatePartyControls();
    RefreshOffer();
    ShowCloseButton(true);
    AddCloseButton();
    // Registered last, when the controls a refresh works on exist.
    RegisterTradeAgreementView(this);
    return TRUE;
}

CString CTradeDialog::GetShownAgreementId() const { return m_pAgreement ? m_pAgreement->m_strName : CString(); }

// Does nothing before the controls are made. The sides and the editable state are derived again,
// as the change may have touched the parties or the state, and then the summary is rebuilt.
void CTradeDialog::RefreshShownAgreement() {
    if (!m_pAgreement || !m_btnOffer.m_hWnd) return;
    SetTradeAgreement(m_pAgreement);
    RefreshOffer();
}

// Party 0, or a number without a player, is shown as the open market. A name starts at 30 to leave
// room for the flag, the market's caption at 5.
void CTradeDialog::SetPartyFace() {
    m_btnParty.ClearImages();
    const CPlayer* party = DiplomacyPlayer(m_nOtherParty);
    if (m_nOtherParty == 0 || !party) {
        m_btnParty.SetWindowText(GetLanguageText(174, L"Open Market"));
        m_btnParty.SetTextOffsetX(5);
    } else {
        m_btnParty.SetWindowText(party->GetName());
        m_btnParty.SetTextOffsetX(30);
        if (CMaskedBitmap* flag = DiplomacyFlag(party)) m_btnParty.AddImage(flag, 5, 4, kMagenta, FALSE);
    }
    m_btnParty.Invalidate();
}

void CTradeDialog::ShowButtonEnabled(CBCButton& button, bool enabled) {
    button.EnableWindow(enabled ? TRUE : FALSE);
    button.m_crText = enabled ? RGB(0, 0, 0) : kDisabledText;
    button.Invalidate();
}

// Adapts the dialog to the other party: the open market hides the rows it does not deal in and the
// treaty lines, and shows Equalize while editing is allowed. It has to run again after each
// rebuild of the summary, because new lines start out visible.
void CTradeDialog::UpdatePartyControls() {
    if (!m_pAgreement || !m_btnParty.m_hWnd) return;
    SetPartyFace();
    const bool market = m_nOtherParty == 0;
    for (auto& column : m_RowLabels)
        for (size_t i = 0; i < column.size(); ++i)
            column[i]->ShowWindow(market && !kTradeRows[i].market ? SW_HIDE : SW_SHOW);
    for (size_t i = 0; i < m_SummaryButtons.size(); ++i) {
        const UINT command = m_Summary[i].m_nCommand;
        if (command == kPeaceTreaty || command == kAlliance)
            m_SummaryButtons[i]->ShowWindow(market ? SW_HIDE : SW_SHOW);
    }
    if (m_bEditable) m_btnEqualize.ShowWindow(market ? SW_SHOW : SW_HIDE);
    // With a nation, any agreement that is not empty can be offered; with the market it also has
    // to be balanced. OnOffer relies on this flag.
    m_bOfferEnabled = (!market || m_pAgreement->IsOpenMarketBalanced()) && !m_pAgreement->IsEmpty();
    ShowButtonEnabled(m_btnOffer, m_bOfferEnabled);
}

// Adds to m_SummaryButtons and m_Summary together, because UpdatePartyControls uses one index for
// both. The command becomes the control's id, so a click on the line opens the editor for that
// item.
void CTradeDialog::AddSummaryLine(const CString& text, UINT command, const CRect& rect, COLORREF colour) {
    auto line = std::make_unique<CBCButton>();
    line->Create(text, kOfferVisible, rect, m_wndSummary.m_pContent, command);
    line->m_crBackground = kOfferWhite;
    line->m_crText = colour;
    m_SummaryButtons.push_back(std::move(line));
    m_Summary.push_back({text, command, rect, colour});
}

// Rebuilds the summary from the agreement instead of changing single lines. Pointers to earlier
// summary buttons are no longer valid afterwards.
void CTradeDialog::RefreshOffer() {
    if (!m_pAgreement || !m_wndSummary.m_hWnd) return;
    const CTradeAgreement& a = *m_pAgreement;
    m_SummaryButtons.clear();
    m_Summary.clear();
    // An empty id means the terms are the reader's own or were changed, so they are offered. An id
    // still in place means they stand as they were received or sent, and the button says Accept.
    m_btnOffer.SetWindowText(a.m_strName.IsEmpty() ? GetLanguageText(1403, L"Offer") : GetLanguageText(197, L"Accept"));
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    static const struct {
        int good;
        int onceId, perTurnId;
        const wchar_t* once;
        const wchar_t* perTurn;
        UINT command;
    } kGoods[] = {
        {CTradeAgreement::enumMoney, 1161, 1407, L"$%d", L"$%d / turn", kMoney},
        {CTradeAgreement::enumIron, 1163, 1408, L"%d Iron", L"%d Iron / turn", kIron},
        {CTradeAgreement::enumOil, 1165, 1409, L"%d Oil", L"%d Oil / turn", kOil},
        {CTradeAgreement::enumFood, 1167, 1410, L"%d Food", L"%d Food / turn", kFood},
    };
    int bottoms[2] = {0, 0};
    for (int column = 0; column < 2; ++column) {
        const int side = column == 0 ? m_nOwnSide : m_nOtherSide;
        const int x = column == 0 ? 5 : 124;
        const UINT offset = column == 0 ? 0 : 1;
        int y = 6;
        // Places one line and moves y on by 25, so an amount paid once and one per turn of the
        // same good land at y 6 and 31 when they come first.
        auto textLine = [&](const CString& text, UINT command, COLORREF colour) {
            AddSummaryLine(text, command, CRect(x, y, x + GetTextWidth(text, g_DefaultFont) + 10, y + 20), colour);
            y += 25;
        };
        for (const auto& g : kGoods) {
            for (int kind = 0; kind < 2; ++kind) {
                const int amount = kind ? a.PerTurn(g.good, side) : a.OneTime(g.good, side);
                if (amount == 0) continue;
                // Per-turn amounts are held against today's stock as well.
                const bool over = column == 0 && static_cast<float>(amount) > Stock(world, g.good);
                textLine(FormatString(kind ? GetLanguageText(g.perTurnId, g.perTurn) : GetLanguageText(g.onceId, g.once),
                                      amount),
                         g.command + offset, over ? kOverStock : RGB(0, 0, 0));
            }
        }
        // Puts a whole list into one control: a heading with the count, then one name per row. The
        // height is 13 px a name plus 25, so three units take 64 px. A lineWidth of 0 fits the
        // width to the text, with at least 120 px.
        auto listLine = [&](int textId, const wchar_t* english, const std::vector<CString>& names, UINT command,
                            int lineWidth) {
            if (names.empty()) return;
            CString text = FormatString(GetLanguageText(textId, english), static_cast<int>(names.size()));
            for (const CString& name : names) text += L"\n  " + name;
            const int h = 13 * static_cast<int>(names.size()) + 25;
            const CRect rect(x, y, x + (lineWidth ? lineWidth : std::max(120, GetTextWidth(text, g_DefaultFont) + 10)), y + h);
            AddSummaryLine(text, command, rect, RGB(0, 0, 0));
            y += h;
        };
        auto names = [](const CTradeAgreement::CObjectList& list) {
            std::vector<CString> out;
            // A null entry becomes an empty name, which keeps the count in the heading equal to
            // the length of the list.
            for (const auto& e : list) out.push_back(e ? e->m_strName : CString());
            return out;
        };
        listLine(1411, L"Units (%d)", names(a.m_Units[side]), kUnits + offset, 120);
        listLine(1412, L"Cities (%d)", names(a.m_Cities[side]), kCities + offset, 120);
        listLine(1413, L"Resources (%d)", names(a.m_Sites[side]), kResources + offset, 120);
        listLine(1414, L"Technology (%d)", a.m_Technologies[side], kTechnology + offset, 0);
        if (a.m_bMapView[side] || a.m_bMapCopy[side]) {
            // If both map flags are set, the ongoing transfer is the one shown.
            const CString text = a.m_bMapView[side] ? GetLanguageText(1416, L"Map (Ongoing transfer)")
                                                    : GetLanguageText(1415, L"Map (One-time transfer)");
            AddSummaryLine(text, kMap + offset, CRect(x, y, x + GetTextWidth(text, g_DefaultFont) + 10, y + 25),
                           RGB(0, 0, 0));
            y += 25;
        }
        bottoms[column] = y;
    }
    // The treaties belong to both columns and start below the longer one. With two text lines on
    // the left and one on the right the columns end at 56 and 31, so the first treaty goes to y
    // 56.
    int y = std::max({0, bottoms[0], bottoms[1]});
    if (a.m_bPeaceTreaty) {
        AddSummaryLine(GetLanguageText(1169, L"Peace Treaty"), kPeaceTreaty, CRect(18, y, 218, y + 25), RGB(0, 0, 0));
        y += 25;
    }
    if (a.m_bAlliance) {
        AddSummaryLine(GetLanguageText(252, L"Alliance"), kAlliance, CRect(18, y, 218, y + 25), RGB(0, 0, 0));
        y += 25;
    }
    m_wndSummary.m_pContent->SetContentSize(200, y);
    // Comes last because it hides treaty lines just created, which matters when the other party is
    // the market.
    UpdatePartyControls();
}

// Dropping the id marks the terms as a new offer: an edited agreement is no longer the one that
// was received. The rebuild then turns Accept back into Offer.
void CTradeDialog::Changed() {
    m_pAgreement->m_strName.Empty();
    RefreshOffer();
}

void CTradeDialog::EditGood(UINT command) {
    if (!CanEdit()) return;
    // An even distance from kMoney means the own side, an odd one the other side: kMoney + 1 gives
    // 1, the other side. This holds as long as the own commands of all four goods lie an even
    // distance apart.
    const int side = (command - kMoney) % 2 == 0 ? m_nOwnSide : m_nOtherSide;
    const int good = GoodOfCommand(command);
    // Both tables are indexed by the good's value, so these have to run from 0 to 3 in the order
    // money, iron, oil, food.
    static const int kTitles[4] = {98, 2, 4, 3};
    static const wchar_t* const kNames[4] = {L"Money", L"Iron", L"Oil", L"Food"};
    CTradeAmountDialog dialog(GetLanguageText(kTitles[good], kNames[good]), m_pAgreement->OneTime(good, side),
                              m_pAgreement->PerTurn(good, side), this);
    if (dialog.DoModal() != IDOK) return;
    // OneTime and PerTurn give references, so these lines write straight into the agreement.
    m_pAgreement->OneTime(good, side) = dialog.m_nLumpSum;
    m_pAgreement->PerTurn(good, side) = dialog.m_nPerTurn;
    Changed();
}

// Edits units, cities or resource sites of one side. The picker works on copies of the entries, so
// cancelling leaves the agreement untouched, while OK replaces the whole list with new entries of
// its own.
void CTradeDialog::EditObjects(UINT command) {
    if (!CanEdit()) return;
    const bool own = (command - kUnits) % 2 == 0;
    const int side = own ? m_nOwnSide : m_nOtherSide;
    // Takes the other side's command back to the own one, so that a single comparison per kind
    // finds the list and sets up the picker.
    const UINT base = own ? command : command - 1;
    CTradeAgreement::CObjectList& list = base == kUnits    ? m_pAgreement->m_Units[side]
                                         : base == kCities ? m_pAgreement->m_Cities[side]
                                                           : m_pAgreement->m_Sites[side];
    CTradePoiObjectDialog dialog(m_pAgreement->GetParty(side), this);
    dialog.m_bUnits = base == kUnits;
    dialog.m_bCities = base == kCities;
    dialog.m_bResources = base == kResources;
    for (const auto& entry : list)
        if (entry) dialog.m_Selection.push_back(*entry);
    if (dialog.DoModal() != IDOK) return;
    list.clear();
    for (const CPoiObjectIdAndName& entry : dialog.m_Selection)
        list.push_back(std::make_unique<CPoiObjectIdAndName>(entry));
    Changed();
}

void CTradeDialog::EditTechnology(UINT command) {
    if (!CanEdit()) return;
    const int side = command == kTechnology ? m_nOwnSide : m_nOtherSide;
    const int giver = m_pAgreement->GetParty(side);
    // The picker needs both ends of the transfer: the giver on this side and the player who would
    // receive.
    CTradeTechnologyDialog dialog(giver, m_pAgreement->GetOtherPlayer(giver), this);
    dialog.m_Selection = m_pAgreement->m_Technologies[side];
    if (dialog.DoModal() != IDOK) return;
    m_pAgreement->m_Technologies[side] = dialog.m_Selection;
    Changed();
}

void CTradeDialog::EditMap(UINT command) {
    if (!CanEdit()) return;
    const int side = command == kMap ? m_nOwnSide : m_nOtherSide;
    CTradeMapDialog dialog(m_pAgreement->m_bMapCopy[side], m_pAgreement->m_bMapView[side], this);
    if (dialog.DoModal() == IDOK) {
        m_pAgreement->m_bMapCopy[side] = dialog.m_bOneTime;
        // The two kinds of transfer exclude each other, and the one-time copy wins: with both
        // ticked, m_bMapCopy is set and m_bMapView is not.
        m_pAgreement->m_bMapView[side] = !dialog.m_bOneTime && dialog.m_bOngoing;
    }
    Changed();
}

// A treaty has one flag for both sides, so a click in either column, or on its summary line,
// switches it on or off.
void CTradeDialog::OnPeaceTreaty() {
    if (!CanEdit()) return;
    m_pAgreement->m_bPeaceTreaty = !m_pAgreement->m_bPeaceTreaty;
    Changed();
}

void CTradeDialog::OnAlliance() {
    if (!CanEdit()) return;
    m_pAgreement->m_bAlliance = !m_pAgreement->m_bAlliance;
    Changed();
}

// Offers the open market as value 0 and the other players under their numbers. The choice arrives
// later through WindowProc and OnPopupResult.
void CTradeDialog::OnChooseParty() {
    if (!CanEdit()) return;
    auto* popup = new CGeneralPopup2(this);
    popup->AddItem(CString(), GetLanguageText(174, L"Open Market"), 0, 0, CString());
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    const int local = world ? world->GetOwnPlayer() : 0;
    if (const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr)
        for (const auto& player : settings->m_Players)
            if (player && player->m_iNumber != local)
                popup->AddItem(DiplomacyFlagFile(player.get()), player->GetName(), player->m_iNumber, 0, CString());
    CRect r;
    m_btnParty.GetWindowRect(&r);
    popup->ShowAt(r.left - 4, r.top - 4, 100, this, kPartyPopup);
}

// Puts the chosen party on the side that is not the local player's. The items stay in the
// agreement: choosing the market hides rows and treaty lines here, and OnOffer clears what the
// market does not take.
void CTradeDialog::OnPopupResult(int notifyId, int value) {
    if (notifyId != kPartyPopup || !CanEdit()) return;
    m_nOtherParty = value;
    if (m_nOtherSide == 0) m_pAgreement->m_nPartyA = value;
    else m_pAgreement->m_nPartyB = value;
    UpdatePartyControls();
}

// Fixes the parties, brings a market deal into shape, checks that it can be fulfilled and then
// sends it. A failed check or a failed sending leaves the dialog open.
void CTradeDialog::OnOffer() {
    if (!CanEdit() || m_pAgreement->IsEmpty() || !m_bOfferEnabled) return;
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    if (!world) return;
    // The dialog's own idea of the parties stands, also after Clear.
    const int local = world->GetOwnPlayer();
    if (m_nOwnSide == 0) m_pAgreement->m_nPartyA = local, m_pAgreement->m_nPartyB = m_nOtherParty;
    else m_pAgreement->m_nPartyB = local, m_pAgreement->m_nPartyA = m_nOtherParty;
    if (m_nOtherParty == 0) {
        // The market takes goods only, at its own prices.
        m_pAgreement->ClearItems();
        // ComputeOpenMarketPrices treats side 0 as the trading nation, so a local player on side 1
        // is moved over first. The dialog's own side numbers have to follow, or later edits would
        // reach the wrong side.
        if (m_nOwnSide != 0) MirrorTradeAgreement(*m_pAgreement), m_nOwnSide = 0, m_nOtherSide = 1;
        m_pAgreement->ComputeOpenMarketPrices();
    }
    if (!m_pAgreement->CanBeFulfilled(*world, true, true, 1.0f)) return;
    m_strSentId = SendTradeOfferEvent(*world, *m_pAgreement);
    // An empty id means nothing was sent. The agreement then keeps its state and id, and the
    // player can try again.
    if (m_strSentId.IsEmpty()) return;
    // The record the dialog was given now stands for the offer sent.
    if (m_pAgreement->m_nState == CTradeAgreement::enumPreparing) m_pAgreement->m_nState = CTradeAgreement::enumWaiting;
    m_pAgreement->m_strName = m_strSentId;
    EndDialog(IDOK);
}

// Lets the market's prices balance the deal, which can enable Offer through RefreshOffer. With a
// nation as the other party there are no prices to apply, and nothing but the id is cleared.
void CTradeDialog::OnEqualize() {
    if (!CanEdit()) return;
    m_pAgreement->m_strName.Empty();
    if (m_nOtherParty != 0) return;
    // The record prices side 0 as the trading nation.
    if (m_nOwnSide != 0) {
        MirrorTradeAgreement(*m_pAgreement);
        m_nOwnSide = 0;
        m_nOtherSide = 1;
    }
    m_pAgreement->ComputeOpenMarketPrices();
    RefreshOffer();
}

void CTradeDialog::OnClear() {
    if (!CanEdit()) return;
    // Saved before Reset wipes them. m_nOwnSide and m_nOtherParty are not touched, so they still
    // match the parties put back below.
    const int partyA = m_pAgreement->m_nPartyA, partyB = m_pAgreement->m_nPartyB;
    m_pAgreement->Reset();
    // Reset forgets the parties too; the offer keeps its two.
    m_pAgreement->m_nPartyA = partyA;
    m_pAgreement->m_nPartyB = partyB;
    RefreshOffer();
}

// Works on read-only agreements alone, the opposite of the editing commands. The request goes to
// the server and nothing in the agreement changes here; m_bCancelRequested is set even when no
// message could be sent.
void CTradeDialog::OnCancelTrade() {
    if (!m_pAgreement || m_bEditable) return;
    m_bCancelRequested = true;
    // An active agreement ends at the next turn; an offer still waiting is withdrawn.
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    const CPlayer* own = DiplomacyPlayer(world ? world->GetOwnPlayer() : 0);
    CMessageManager* manager = GetMessageManager();
    // The response names the agreement by its id, so one without an id cannot be cancelled at the
    // server.
    if (own && manager && !m_pAgreement->m_strName.IsEmpty()) {
        const int response = m_bActive ? CTradeAgreement::enumEnd : CTradeAgreement::enumWithdraw;
        // Either party may end an active agreement, but a waiting offer can be withdrawn just by
        // party A, who made it.
        if (m_bActive || m_pAgreement->m_nPartyA == own->m_iNumber)
            manager->SendTradeAgreementResponseToServer(own->m_iMessageTargetId, response, m_pAgreement->m_strName);
    }
    EndDialog(IDOK);
}

// The editing handlers check CanEdit themselves, so a click on a read-only agreement arrives here
// and does nothing.
BOOL CTradeDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
        case kMoney: case kMoney + 1: case kIron: case kIron + 1: case kOil: case kOil + 1: case kFood: case kFood + 1:
            EditGood(id);
            return TRUE;
        case kUnits: case kUnits + 1: case kCities: case kCities + 1: case kResources: case kResources + 1:
            EditObjects(id);
            return TRUE;
        case kMap: case kMap + 1: EditMap(id); return TRUE;
        case kTechnology: case kTechnology + 1: EditTechnology(id); return TRUE;
        case kPeaceTreaty: OnPeaceTreaty(); return TRUE;
        case kAlliance: OnAlliance(); return TRUE;
        case kParty: OnChooseParty(); return TRUE;
        case kOffer: OnOffer(); return TRUE;
        case kEqualize: OnEqualize(); return TRUE;
        case kClear: OnClear(); return TRUE;
        case kCancelTrade: OnCancelTrade(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CTradeDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) {
        // The message carries the popup's id, and the choice itself is read from a static member,
        // so it has to be fetched now, before another popup overwrites it. OnPopupResult ignores
        // ids other than kPartyPopup.
        OnPopupResult(static_cast<int>(wParam), CGeneralPopup2::m_nChosenValue);
        return 1;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}
