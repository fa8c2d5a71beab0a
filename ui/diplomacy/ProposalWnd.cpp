/*
 * Shows one trade agreement as two columns of offered items, shared clauses below them, and a
 * status part with the buttons that fit its state. Layout is the centre: it throws away the
 * controls and rebuilds them from m_pAgreement. While the agreement is being prepared, a click on
 * an item or a choice in the Edit popup ends in OnEditItem, which changes the agreement and calls
 * Changed to lay it out again. Answers go through Respond, which sends one response to the server
 * for each agreement shown. A counter offer edits a copy in a new mail and leaves the shown
 * agreement as it is.
 */
#include "ui/diplomacy/ProposalWnd.h"

#include <algorithm>

#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "server/AITradeOffers.h"
#include "server/TradeAgreement.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/PopupWnd.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/diplomacy/SendMailDialog.h"
#include "ui/ingame/DiplomacyDialogs.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr DWORD kProposalVisible = WS_CHILD | WS_VISIBLE;
constexpr int kProposalLineHeight = 40;

struct SProposalGood {
    int good;
    UINT command;
    int onceId, perTurnId;
    const wchar_t* once;
    const wchar_t* perTurn;
    int titleId;
    const wchar_t* title;
};
// OnEditItem finds a row by (command - 8145) / 2, so the rows must stay in command order with a
// step of two: 8149 gives row 2, oil. The command listed is the one for the own side; the other
// side uses the next number up.
constexpr SProposalGood kProposalGoods[] = {
    {CTradeAgreement::enumMoney, 8145, 1161, 1162, L"$%d", L"$%d / Turn", 98, L"Money"},
    {CTradeAgreement::enumIron, 8147, 1163, 1164, L"%d Iron", L"%d Iron / Turn", 2, L"Iron"},
    {CTradeAgreement::enumOil, 8149, 1165, 1166, L"%d Oil", L"%d Oil / Turn", 4, L"Oil"},
    {CTradeAgreement::enumFood, 8151, 1167, 1168, L"%d Food", L"%d Food / Turn", 3, L"Food"},
};

// Any good other than money, iron and oil is taken as food, so a new kind of good needs its own
// case here.
float ProposalStock(const CWorldDescPlayer& world, int good) {
    switch (good) {
        case CTradeAgreement::enumMoney: return world.m_fMoney;
        case CTradeAgreement::enumIron: return world.m_fIron;
        case CTradeAgreement::enumOil: return world.m_fOil;
        default: return world.m_fFood;
    }
}


int ProposalLocalPlayer() {
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    return world ? world->GetOwnPlayer() : 0;
}

// A number with no player behind it counts as not a computer, so no opinion is asked for it and
// its header keeps the wider form.
bool ProposalIsComputer(int number) {
    const CPlayer* player = DiplomacyPlayer(number);
    return player && !player->IsHuman();
}

}  // namespace

CProposalWnd::CProposalWnd() = default;

CProposalWnd::~CProposalWnd() {
    // The child buttons are released while their parent window still exists; the window itself
    // goes last.
    m_Controls.clear();
    m_pHelp.reset();
    for (auto& line : m_Frame) line.reset();
    if (m_hWnd) DestroyWindow();
}

BOOL CProposalWnd::Create(const CRect& rect, CWnd* parent) {
    if (!CGeneralSubWindow::Create(rect, parent)) return FALSE;
    m_crBackground = RGB(255, 255, 255);
    // The pictures are loaded once and handed to buttons by address, so they have to live as long
    // as the buttons that show them.
    m_bmpHelp.LoadImageFile(L"Data\\Images\\Help.bmp", kMagenta, FALSE);
    m_bmpX2Circle.LoadImageFile(L"Data\\Images\\X2Circle.png", RGB(255, 255, 255), FALSE);
    m_bmpCheck1.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    // The help button is kept apart from m_Controls, so it survives the clearing at the start of
    // each Layout. For the same reason FindControl does not find it.
    m_pHelp = std::make_unique<CBCButton>();
    m_pHelp->Create(CString(), kProposalVisible, CRect(382, 5, 400, 25), this, kHelp);
    m_pHelp->m_crBackground = kLight;
    m_pHelp->AddImage(&m_bmpHelp, 3, 3, kMagenta, FALSE);
    return TRUE;
}

CBCButton* CProposalWnd::AddControl(const CString& text, UINT id, const CRect& rect, COLORREF background) {
    auto control = std::make_unique<CBCButton>();
    control->Create(text, kProposalVisible, rect, this, id);
    control->m_crBackground = background;
    // Id 0 marks a plain label: it is disabled so that it takes no clicks. The returned pointer
    // belongs to m_Controls and is good only until the next Layout.
    if (id == 0) control->EnableWindow(FALSE);
    m_Controls.push_back(std::move(control));
    return m_Controls.back().get();
}

CBCButton* CProposalWnd::FindControl(UINT id) const {
    for (const auto& control : m_Controls)
        if (control->GetDlgCtrlID() == static_cast<int>(id)) return control.get();
    return nullptr;
}

void CProposalWnd::SetAnswersLive(bool live) {
    if (m_bAnswersLive == live) return;
    m_bAnswersLive = live;
    // The answer buttons get their ids and colours when they are built, so a change of the flag
    // needs a new layout to show.
    if (m_pAgreement) Layout();
}

bool CProposalWnd::IsPreparing() const {
    return m_pAgreement && m_pAgreement->m_nState == CTradeAgreement::enumPreparing;
}

// The three parts are set by Layout. A preparing agreement with one item line in its longer column
// has 35 + 40 for items, 0 for status and 32 for the Edit row, which with the margin of 30 gives
// 137.
int CProposalWnd::GetHeight() const { return m_nItemsHeight + m_nStatusHeight + m_nEditHeight + 30; }

void CProposalWnd::ShowAgreement(CTradeAgreement* agreement) {
    m_pAgreement = agreement;
    // Arms Respond again, since it disarms itself after one answer. Only the pointer is kept, so
    // the agreement must stay alive while it is shown; null clears the panel.
    m_bCanRespond = true;
    m_nLastResponse = 0;
    Layout();
}

void CProposalWnd::Layout() {
    m_Controls.clear();
    m_Lines.clear();
    m_strStatus.Empty();
    // The heights are reset before the window test, so GetHeight gives just its margin of 30 when
    // there is no window or no agreement.
    m_nItemsHeight = m_nStatusHeight = m_nEditHeight = 0;
    if (!m_hWnd) return;
    for (auto& line : m_Frame) line.reset();
    const CRect frame[3] = {CRect(0, 0, kWidth, 1), CRect(0, 0, 1, 2000), CRect(kWidth - 1, 0, kWidth, 2000)};
    for (int i = 0; i < 3; ++i) {
        m_Frame[i] = std::make_unique<CBCButton>();
        m_Frame[i]->Create(CString(), kProposalVisible, frame[i], this, 0);
        m_Frame[i]->m_crBackground = kGrey;
        m_Frame[i]->EnableWindow(FALSE);
    }
    CTradeAgreement* a = m_pAgreement;
    if (!a) {
        // The listener is told about an empty panel too, so that it can take back the space the
        // last agreement used.
        if (m_OnLayout) m_OnLayout();
        return;
    }
    const int local = ProposalLocalPlayer();
    // Side 1 is the own side only if the local player is party 1 and not also party 0. In every
    // other case, including an agreement between two other parties, side 0 is treated as own and
    // takes the left column.
    m_nOwnSide = a->GetParty(1) == local && a->GetParty(0) != local ? 1 : 0;
    m_nOtherSide = 1 - m_nOwnSide;
    const bool active = a->m_nState == CTradeAgreement::enumActive;
    const COLORREF normalText = active ? kGrey : RGB(0, 0, 0);
    const bool checkStock = a->m_nState == CTradeAgreement::enumPreparing || a->m_nState == CTradeAgreement::enumWaiting;
    CWorldDescPlayer* world = DiplomacyPlayerWorld();

    int bottoms[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const int left = side == m_nOwnSide ? 5 : 205;
        const int right = left + 195;
        const int party = a->GetParty(side);
        const CPlayer* player = DiplomacyPlayer(party);
        const bool computer = ProposalIsComputer(party);
        int y = 0;
        const CString header = party == 0 ? GetLanguageText(1153, L"Open Market Offers:")
                                          : FormatString(GetLanguageText(1152, L"%s Offers:"),
                                                         player ? player->GetName() : CString());
        CBCButton* head = AddControl(header, 0, CRect(left + 12, y + 6, right - (computer ? 40 : 20), y + 26), kLight);
        head->SetTextOffsetX(35);
        head->m_crText = RGB(0, 0, 0);
        if (CMaskedBitmap* flag = DiplomacyFlag(player)) head->AddImage(flag, 3, 4, kMagenta, FALSE);
        // This runs on every layout of an agreement in preparation, so each edit asks the server
        // afresh for the computer player's opinion. The message carries its own copy of the
        // agreement, which later edits here cannot change.
        if (computer && IsPreparing()) {
            if (const CPlayer* own = DiplomacyPlayer(local); own && GetMessageManager()) {
                CMessage2_RequestTradeAgreementOpinion request;
                auto record = std::make_unique<CTradeAgreementRecord>();
                record->m_Agreement.CopyFrom(*a);
                request.m_pRecord = std::move(record);
                request.SetSender(own->m_iMessageTargetId);
                request.AddServerTarget();
                GetMessageManager()->SendMessage2(request);
            }
        }
        y += 35;
        // Marks apply only to what the local player's own side gives.
        const bool ownGoods = checkStock && world && party == world->GetOwnPlayer() && party > 0;
        // Adds one row to the current column and moves y down by 40, so the order of the calls is
        // the order on screen. Each row is also recorded in m_Lines with its side and mark. A
        // marked row gets the kMarked text colour and the circle picture.
        auto line = [&](const CString& text, UINT command, bool marked, CMaskedBitmap* picture) {
            CBCButton* b = AddControl(text, command, CRect(left, y, right, y + kProposalLineHeight), kLight);
            b->SetTextOffsetX(60);
            b->m_crText = marked ? kMarked : normalText;
            if (picture) b->AddImage(picture, 24, 10, kMagenta, FALSE);
            if (marked) b->AddImage(&m_bmpX2Circle, 0, 18, RGB(255, 255, 255), FALSE);
            m_Lines.push_back({text, command, side, marked});
            y += kProposalLineHeight;
        };
        // The other side's commands are one above the own side's: iron is 8147 in the own column
        // and 8148 in the other. OnEditItem reads the side back from this, so both places must
        // agree.
        const UINT shift = side == m_nOwnSide ? 0 : 1;
        for (int target : a->m_AttackTargets[side]) {
            const CPlayer* victim = DiplomacyPlayer(target);
            line(FormatString(GetLanguageText(1154, L"Agreement to attack\n%s"), victim ? victim->GetName() : CString()),
                 8155 + shift, false, DiplomacyFlag(victim));
        }
        // An item counts as lost if the player's world no longer has the object or shows another
        // owner. The object is looked up again on each layout, so the mark follows the world and
        // not the state when the offer was made.
        auto lost = [&](const CPoiObjectIdAndName& entry) {
            if (!ownGoods) return false;
            IWorldPoi* poi = world->GetPoi(entry.m_iId);
            return !poi || poi->GetOwner() != party;
        };
        for (const auto& city : a->m_Cities[side])
            if (city)
                line(FormatString(GetLanguageText(1155, L"City: %s\n(%d Production)"), city->m_strName, city->m_iValue),
                     8155 + shift, lost(*city), nullptr);
        for (const auto& site : a->m_Sites[side])
            if (site)
                line(FormatString(GetLanguageText(1156, L"Resource: %s\n(%d Production)"), site->m_strName,
                                  site->m_iValue),
                     8157 + shift, lost(*site), nullptr);
        for (const auto& unit : a->m_Units[side])
            if (unit) line(FormatString(GetLanguageText(1157, L"Unit: %s"), unit->m_strName), 8153 + shift, lost(*unit), nullptr);
        for (const CString& tech : a->m_Technologies[side])
            line(FormatString(GetLanguageText(1158, L"Technology Hint:\n%s"), tech), 8161 + shift, false, nullptr);
        // A copy of the map takes precedence over the ongoing view, so a side shows at most one
        // map row even if both flags are set.
        if (a->m_bMapCopy[side]) line(GetLanguageText(1159, L"Copy of Map"), 8159 + shift, false, nullptr);
        else if (a->m_bMapView[side]) line(GetLanguageText(1160, L"Ongoing View of Map"), 8159 + shift, false, nullptr);
        for (const SProposalGood& g : kProposalGoods) {
            for (int kind = 0; kind < 2; ++kind) {
                const int amount = kind ? a->PerTurn(g.good, side) : a->OneTime(g.good, side);
                if (amount == 0) continue;
                // An amount equal to the stock is not marked: with 500 money in stock, 500 passes
                // and 501 is marked. The per-turn amount is held against the same current stock,
                // and each amount is tested alone, not their sum.
                const bool over = ownGoods && static_cast<float>(amount) > ProposalStock(*world, g.good);
                line(FormatString(kind ? GetLanguageText(g.perTurnId, g.perTurn) : GetLanguageText(g.onceId, g.once),
                                  amount),
                     g.command + shift, over, nullptr);
            }
        }
        bottoms[side] = y;
    }
    // The clauses start below the longer column. With two rows on one side and one on the other,
    // the columns end at 35 + 80 = 115 and 35 + 40 = 75, so y becomes 115.
    int y = std::max(bottoms[0], bottoms[1]);
    auto clause = [&](const CString& text, UINT command) {
        CBCButton* b = AddControl(text, command, CRect(60, y, 360, y + kProposalLineHeight), kLight);
        b->SetTextOffsetX(60);
        b->m_crText = normalText;
        // Side -1 records that a clause binds both parties and belongs to neither column.
        m_Lines.push_back({text, command, -1, false});
        y += kProposalLineHeight;
    };
    if (a->m_bPeaceTreaty) clause(GetLanguageText(1169, L"Peace Treaty"), kPeaceTreaty);
    if (a->m_bNonAggression)
        clause(FormatString(GetLanguageText(1170, L"Non-Aggression Pact until turn %d ( secret )"), a->m_nPactEndTurn),
               kPact);
    if (a->m_bAlliance) clause(GetLanguageText(252, L"Alliance"), kAlliance);
    m_nItemsHeight = y;

    if (IsPreparing()) {
        // Each Edit button sits under the column it changes, and its id later tells
        // ShowAddItemPopup and OnPopupResult which side is meant.
        for (UINT id : {kAddOwn, kAddOther}) {
            const int x = id == kAddOwn ? 15 : 215;
            CBCButton* edit = AddControl(GetLanguageText(861, L"Edit"), id, CRect(x, y + 4, x + 91, y + 28), kLight);
            edit->AddImage(&CCustomDialog::Skin(DialogSkin::ButtonBlank90), 0, 0, kMagenta, FALSE);
            edit->m_nAlignment = 6;
        }
        m_nEditHeight = 32;
        y += 32;
    }

    // The status part.
    const int statusTop = y;
    if (!a->IsEmpty()) AddControl(CString(), 0, CRect(0, y, kWidth, y + 1), kGrey);
    const int state = a->m_nState;
    const bool proposer = a->m_nAuthor == local;
    const int currentTurn = DiplomacyCurrentTurn();
    bool wide = true;
    switch (state) {
        case CTradeAgreement::enumWaiting:
            // A waiting offer has three faces: its author can only withdraw it, a reader on any
            // turn but the offer's own sees it as expired, and a reader on that turn gets the
            // answer buttons. The expired text comes from comparing turns; m_nState itself is
            // still waiting.
            if (proposer) {
                m_strStatus = GetLanguageText(1171, L"Status: Waiting for Approval from other player.");
                CBCButton* b = AddControl(GetLanguageText(200, L"Cancel Offer"), kCancelOffer,
                                          CRect(281, y + 4, 402, y + 28), RGB(240, 240, 240));
                b->m_nAlignment = 6;
                wide = false;
            } else if (currentTurn != a->m_nOfferTurn) {
                m_strStatus = FormatString(GetLanguageText(1175, L"Status: Expired ( only available on turn %d )"),
                                           a->m_nOfferTurn);
            } else {
                struct {
                    UINT id;
                    int textId;
                    const wchar_t* text;
                    int left;
                } answers[] = {{kAccept, 1172, L"I Accept", 4}, {kDecline, 1173, L"No, Thanks", 99},
                               {kRefuse, 1174, L"No Way", 194}};
                // Without a known world nothing can be checked, so accepting stays possible. When
                // the check fails, only the Accept button is disabled; the reader can still
                // decline or refuse.
                const bool canPay = !world || a->CanBeFulfilled(*world, true, true, 1.0f);
                for (const auto& answer : answers) {
                    const CString text = L"\"" + GetLanguageText(answer.textId, answer.text) + L"\"";
                    // When answers are not live the buttons are made with id 0, which turns them
                    // into disabled labels that send no command.
                    CBCButton* b = AddControl(text, m_bAnswersLive ? answer.id : 0,
                                              CRect(answer.left, y + 4, answer.left + 91, y + 28),
                                              m_bAnswersLive ? RGB(240, 240, 240) : RGB(255, 255, 255));
                    b->m_nAlignment = 6;
                    if (m_bAnswersLive && answer.id == kAccept && !canPay) {
                        b->EnableWindow(FALSE);
                        b->m_crText = kGrey;
                    }
                }
                m_nStatusHeight = 32;
                y += 32;
            }
            break;
        case CTradeAgreement::enumExpired: m_strStatus = GetLanguageText(1176, L"Status: Offer has Expired."); break;
        case CTradeAgreement::enumDeclined: m_strStatus = GetLanguageText(1177, L"Status: Offer was Declined."); break;
        case CTradeAgreement::enumCancelled:
            m_strStatus = GetLanguageText(1178, L"Status: Offer has been Cancelled.");
            break;
        case CTradeAgreement::enumEnded: m_strStatus = GetLanguageText(1179, L"Status: Agreement has ended."); break;
        case CTradeAgreement::enumComplete: m_strStatus = GetLanguageText(1181, L"Status: Completed."); break;
        case CTradeAgreement::enumActive: {
            m_strStatus = GetLanguageText(1180, L"Status: Agreement is Active.");
            CBCButton* b = AddControl(GetLanguageText(199, L"End Agreement"), kEndAgreement,
                                      CRect(281, y + 4, 402, y + 28), RGB(240, 240, 240));
            b->m_nAlignment = 6;
            wide = false;
            break;
        }
        default: break;
    }
    if (!m_strStatus.IsEmpty()) {
        // When a button shares the row, the text stops at 280 because the button starts at 281;
        // otherwise it may run to 400.
        CBCButton* status = AddControl(m_strStatus, 0, CRect(24, y + 6, wide ? 400 : 280, y + 26), RGB(255, 255, 255));
        status->m_crText = RGB(0, 0, 0);
        y += 30;
    }
    // Measured from statusTop, so it covers whatever the state added: 30 for a status text, 32 for
    // the answer buttons, 0 while preparing.
    m_nStatusHeight = y - statusTop;
    SetContentSize(kWidth, y);
    Invalidate();
    // Called last, so that the listener reads the finished heights and content size.
    if (m_OnLayout) m_OnLayout();
}

void CProposalWnd::Changed() {
    // Respond refuses an agreement without a name, so an edited one cannot be answered under the
    // name it had before. Callers must have checked that there is an agreement.
    m_pAgreement->m_strName.Empty();
    Layout();
}

void CProposalWnd::ShowAddItemPopup(UINT command) {
    if (!IsPreparing()) return;
    CTradeAgreement& a = *m_pAgreement;
    const int side = command == kAddOwn ? m_nOwnSide : m_nOtherSide;
    const int otherParty = a.GetParty(m_nOtherSide);
    const bool withPlayer = otherParty > 0;
    auto* popup = new CGeneralPopup3(this);
    m_PopupKeys.clear();
    const CString ticked = L"Data\\Skins\\Default\\Check1.bmp";
    // A tick shows that the side already has something of that kind. The key, not the translated
    // label, is what comes back in OnPopupResult, so the two lists of keys must match. m_PopupKeys
    // records what was offered and whether it could be chosen.
    auto item = [&](bool has, const CString& label, const CString& key, bool enabled) {
        if (enabled) popup->AddItem(has ? ticked : CString(), label, 0, 0, key);
        else popup->AddDisabledItem(CString(), label, 0, 0, key);
        m_PopupKeys.emplace_back(key, enabled);
    };
    // Party 0 is the open market, which gets the four goods and none of the objects, technologies,
    // maps or treaties.
    if (withPlayer) {
        item(!a.m_Cities[side].empty(), GetLanguageText(772, L"City"), L"City", true);
        item(!a.m_Sites[side].empty(), GetLanguageText(773, L"Resource"), L"Resource", true);
        item(!a.m_Units[side].empty(), GetLanguageText(854, L"Unit"), L"Unit", true);
        const CWorldDescPlayer* world = DiplomacyPlayerWorld();
        // Only the own side's knowledge is on record here.
        const bool knowsAny = !world || a.GetParty(side) != world->GetOwnPlayer() ||
                              !world->GetCompletedTechnologies().empty() || !world->GetBonusTechnologies().empty();
        item(!a.m_Technologies[side].empty(), GetLanguageText(1182, L"Technology Hint"), L"Technology", knowsAny);
        item(a.m_bMapCopy[side] || a.m_bMapView[side], GetLanguageText(1183, L"Map Information"), L"Map Information",
             true);
    }
    static const struct {
        int textId;
        const wchar_t* key;
    } goods[] = {{98, L"Money"}, {2, L"Iron"}, {4, L"Oil"}, {3, L"Food"}};
    // The index is also passed as the number of the good, so the rows above must follow the
    // agreement's own numbering of goods.
    for (int g = 0; g < 4; ++g)
        item(a.OneTime(g, side) != 0 || a.PerTurn(g, side) != 0, GetLanguageText(goods[g].textId, goods[g].key),
             goods[g].key, true);
    if (withPlayer) {
        const CWorldDescPlayer* world = DiplomacyPlayerWorld();
        // Only a pair of players at war, relation 1, can choose a peace treaty. Otherwise the
        // entry is still listed, but disabled and without a tick.
        const bool atWar = world && world->GetRelation(a.GetParty(0), a.GetParty(1)) == 1;
        if (atWar)
            item(a.m_bPeaceTreaty, GetLanguageText(1184, L"Peace Treaty (End Current War)"), L"Peace Treaty", true);
        else item(false, GetLanguageText(1169, L"Peace Treaty"), L"Peace Treaty", false);
        item(a.m_bNonAggression, GetLanguageText(1185, L"Non-Aggression Pact (secret)"), L"Non-Aggression Pact", true);
        item(a.m_bAlliance, GetLanguageText(252, L"Alliance"), L"Alliance", true);
    }
    CRect r(0, 0, 0, 0);
    if (CBCButton* edit = FindControl(command)) edit->GetWindowRect(&r);
    // The Edit button's command travels as the notify id, which is how OnPopupResult learns the
    // side. The popup opens at the button's lower left corner.
    popup->ShowAt(r.left, r.bottom, 270, this, static_cast<int>(command));
}

void CProposalWnd::OnPopupResult(int notifyId, const CString& key) {
    if (notifyId != static_cast<int>(kAddOwn) && notifyId != static_cast<int>(kAddOther)) return;
    static const struct {
        const wchar_t* key;
        UINT own;
        bool sided;
    } keys[] = {{L"Money", 8145, true},   {L"Iron", 8147, true},        {L"Oil", 8149, true},
                {L"Food", 8151, true},    {L"City", 8155, true},        {L"Resource", 8157, true},
                {L"Unit", 8153, true},    {L"Technology", 8161, true},  {L"Map Information", 8159, true},
                {L"Peace Treaty", kPeaceTreaty, false}, {L"Non-Aggression Pact", kPact, false},
                {L"Alliance", kAlliance, false}};
    for (const auto& k : keys)
        if (key == k.key) {
            // Choosing Iron from the other side's popup gives 8147 + 1 = 8148. The three clauses
            // have no side and keep their single command.
            const UINT command = k.own + (k.sided && notifyId == static_cast<int>(kAddOther) ? 1 : 0);
            // Posted and not called directly, so the popup's notification returns before an
            // editing dialog opens. WindowProc picks the command up again.
            PostMessage(WM_COMMAND, command, 0);
            return;
        }
}

void CProposalWnd::OnEditItem(UINT command) {
    if (!IsPreparing()) return;
    CTradeAgreement& a = *m_pAgreement;
    IDiplomacyDialogs& dialogs = GetDiplomacyDialogs();
    if (command == kPeaceTreaty || command == kAlliance) {
        bool& flag = command == kPeaceTreaty ? a.m_bPeaceTreaty : a.m_bAlliance;
        // These two clauses have no details to ask for, so choosing one again takes it away.
        flag = !flag;
        Changed();
        return;
    }
    if (command == kPact) {
        EditNonAggressionPact();
        return;
    }
    // For 8148 the difference is 3, which is odd, so the other side is meant; base becomes 8147
    // and the goods row (8147 - 8145) / 2 = 1, iron.
    const bool own = (command - 8145) % 2 == 0;
    const int side = own ? m_nOwnSide : m_nOtherSide;
    const UINT base = own ? command : command - 1;
    if (base <= 8151) {
        const SProposalGood& g = kProposalGoods[(base - 8145) / 2];
        // The dialog works on copies, so leaving it without confirming changes nothing and keeps
        // the agreement's name.
        int once = a.OneTime(g.good, side), perTurn = a.PerTurn(g.good, side);
        if (!dialogs.EditTradeAmounts(this, GetLanguageText(g.titleId, g.title), once, perTurn)) return;
        a.OneTime(g.good, side) = once;
        a.PerTurn(g.good, side) = perTurn;
        Changed();
        return;
    }
    if (a.GetParty(m_nOtherSide) <= 0) return;  // the market trades goods only
    if (base == 8153 || base == 8155 || base == 8157) {
        CTradeAgreement::CObjectList& list = base == 8153 ? a.m_Units[side] : base == 8155 ? a.m_Cities[side] : a.m_Sites[side];
        const int mode = base == 8153   ? IDiplomacyDialogs::enumUnits
                         : base == 8155 ? IDiplomacyDialogs::enumCities
                                        : IDiplomacyDialogs::enumResourceSites;
        // The dialog gets a plain copy of the current choice, without null entries. The list is
        // replaced only after it is confirmed, with newly made entries that the agreement owns.
        std::vector<CPoiObjectIdAndName> chosen;
        for (const auto& entry : list)
            if (entry) chosen.push_back(*entry);
        if (!dialogs.ChooseTradeObjects(this, a.GetParty(side), mode, chosen)) return;
        list.clear();
        for (const CPoiObjectIdAndName& entry : chosen) list.push_back(std::make_unique<CPoiObjectIdAndName>(entry));
        Changed();
    } else if (base == 8161) {
        std::vector<CString> names = a.m_Technologies[side];
        if (!dialogs.ChooseTechnologies(this, a.GetParty(side), a.GetParty(1 - side), names)) return;
        a.m_Technologies[side] = names;
        Changed();
    } else if (base == 8159) {
        int choice = 0;
        if (dialogs.ChooseMapInformation(this, a.m_bMapCopy[side], a.m_bMapView[side], choice)) {
            // Choice 1 is the copy and 2 the ongoing view; any other value clears both, so the two
            // flags are never set together here.
            a.m_bMapCopy[side] = choice == 1;
            a.m_bMapView[side] = choice == 2;
        }
        Changed();
    }
}

void CProposalWnd::EditNonAggressionPact() {
    if (!IsPreparing()) return;
    CTradeAgreement& a = *m_pAgreement;
    const int turn = DiplomacyCurrentTurn();
    const int earliest = turn + 1;
    // An existing pact is offered with its present end turn. A new one gets a multiple of five 16
    // to 20 turns ahead: on turn 13, 33 / 5 * 5 gives 30.
    const int proposed = a.m_bNonAggression ? a.m_nPactEndTurn : (turn + 20) / 5 * 5;
    int chosen = proposed;
    if (GetDiplomacyDialogs().ChooseNonAggressionPactEnd(this, earliest, proposed, chosen)) {
        a.m_bNonAggression = true;
        // An end turn that is too early is raised: on turn 13 a choice of 0 becomes 14.
        a.m_nPactEndTurn = std::max(earliest, chosen);
    } else {
        // Leaving the dialog without confirming removes the pact, even one that was agreed on in
        // an earlier edit.
        a.m_bNonAggression = false;
        a.m_nPactEndTurn = 0;
    }
    Changed();
}

bool CProposalWnd::Respond(int response) {
    if (!m_bCanRespond || !m_pAgreement || m_pAgreement->m_strName.IsEmpty()) return false;
    const CPlayer* own = DiplomacyPlayer(ProposalLocalPlayer());
    CMessageManager* manager = GetMessageManager();
    if (!own || !manager) return false;
    // Disarmed only once sending is certain to be tried, so a call that fails the tests above can
    // be repeated. The agreement's state is not touched here; the server gets only the response
    // and the name.
    m_bCanRespond = false;
    m_nLastResponse = response;
    manager->SendTradeAgreementResponseToServer(own->m_iMessageTargetId, response, m_pAgreement->m_strName);
    return true;
}

void CProposalWnd::OnAccept() {
    if (!m_bAnswersLive || !m_bCanRespond) return;
    if (CBCButton* accept = FindControl(kAccept)) {
        accept->SetWindowText(GetLanguageText(1186, L"Processing..."));
        // Paints the new text at once, before the response is sent, and not when the next paint
        // message is handled.
        accept->UpdateWindow();
    }
    Respond(CTradeAgreement::enumAccept);
}

void CProposalWnd::OnDecline() {
    if (m_bAnswersLive) Respond(CTradeAgreement::enumDecline);
}

void CProposalWnd::OnRefuse() {
    if (m_bAnswersLive) Respond(CTradeAgreement::enumRefuse);
}

// Withdrawing and ending do not depend on m_bAnswersLive, which governs only the reader's three
// answers.
void CProposalWnd::OnCancelOffer() { Respond(CTradeAgreement::enumWithdraw); }

void CProposalWnd::OnEndAgreement() { Respond(CTradeAgreement::enumEnd); }

void CProposalWnd::OnCounterOffer() {
    if (!m_pAgreement || m_pAgreement->m_nState != CTradeAgreement::enumWaiting) return;
    const int local = ProposalLocalPlayer();
    auto counter = std::make_unique<CTradeAgreement>();
    // The copy becomes a fresh draft: no name, the local player as author, the current turn and no
    // responses from either side. The shown offer stays intact in case the mail is not sent.
    counter->CopyFrom(*m_pAgreement);
    counter->m_strName.Empty();
    counter->m_nAuthor = local;
    counter->m_nOfferTurn = DiplomacyCurrentTurn();
    counter->m_nState = CTradeAgreement::enumPreparing;
    counter->m_nResponse[0] = counter->m_nResponse[1] = 0;
    const int recipient = m_pAgreement->GetParty(0) != local ? m_pAgreement->GetParty(0) : m_pAgreement->GetParty(1);
    const CString subject = GetLanguageText(182, L"Re: ") + m_strMailSubject;
    // The shown offer is declined only when the mail call reports success; otherwise it can still
    // be answered.
    if (RunSendMailWithAgreement(GetParent(), recipient, subject, std::move(counter)))
        Respond(CTradeAgreement::enumDecline);
}

void CProposalWnd::OnChildCommand(UINT id) {
    switch (id) {
        case kAddOwn: case kAddOther: ShowAddItemPopup(id); return;
        case kAccept: OnAccept(); return;
        case kDecline: OnDecline(); return;
        case kRefuse: OnRefuse(); return;
        case kCancelOffer: OnCancelOffer(); return;
        case kEndAgreement: OnEndAgreement(); return;
        case kCounterOffer: OnCounterOffer(); return;
        case kHelp: OpenRulesBrowser(L"page:TradeAgreement.html"); return;
        default: break;
    }
    if ((id >= 8145 && id <= 8164) || id == kPact) {
        OnEditItem(id);
        return;
    }
    CGeneralSubWindow::OnChildCommand(id);
}

LRESULT CProposalWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) {
        // The popup leaves the chosen key in a static member, and wParam carries the notify id
        // given to ShowAt.
        OnPopupResult(static_cast<int>(wParam), CGeneralPopup3::m_strChosenExtra);
        return 1;
    }
    if (message == WM_POPUP_DISMISSED) return 1;
    // A zero lParam marks a command that comes from no control, such as the one OnPopupResult
    // posts; a control's own notification carries its window handle there.
    if (message == WM_COMMAND && lParam == 0) {
        const UINT id = LOWORD(wParam);
        if ((id >= 8145 && id <= 8164) || id == kPact) {
            OnEditItem(id);
            return 0;
        }
    }
    return CGeneralSubWindow::WindowProc(message, wParam, lParam);
}
