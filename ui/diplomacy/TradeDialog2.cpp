/*
 * Builds and runs the dialog in which the local player composes a new trade, either with another
 * nation or with the open market. Choosing or stepping to a partner writes the agreement's second
 * party, rebuilds the panels and asks the server what a computer partner thinks of the offer.
 * Answers are not returned by the calls that ask: desires are announced by a command and read from
 * a kept record, while the opinion is polled from the player's world by a timer. The agreement
 * owned by the dialog is the state shared by all these steps. Trade checks it, sends it as an
 * offer event and closes the dialog.
 */
#include "ui/diplomacy/TradeDialog2.h"

#include <algorithm>
#include <limits>

#include "ai/TradeDesires.h"
#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "server/AITradeOffers.h"
#include "server/TradeAgreement.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/PopupWnd.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "ui/diplomacy/TradeDesiresSlot.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kScreenWhite = RGB(255, 255, 255);
constexpr COLORREF kLightPanel = RGB(225, 225, 240);
constexpr COLORREF kPalePanel = RGB(240, 240, 245);
constexpr DWORD kScreenVisible = WS_CHILD | WS_VISIBLE;

// Predicate handed to StepTradePartner by the Previous and Next buttons. A number without a player
// counts as unusable, just like an eliminated or resigned one.
bool PartnerUsable(int number) {
    const CPlayer* player = DiplomacyPlayer(number);
    return player && !player->IsEliminatedOrResigned();
}

// Requests go out only where the computer players answer: not from a
// play-by-email machine that does not hold the server world.
bool MayAskComputerPlayers() {
    if (!g_pCommonState) return false;
    const CWorldBuildDesc* settings = g_pCommonState->GetWorldBuildDesc();
    // Without build settings asking is allowed. With them, only a play-by-email game on a machine
    // that lacks the server world is refused.
    return !settings || !settings->IsPBEMGame() || g_pCommonState->GetServerWorld();
}

// Without a message manager the message is dropped silently, so callers get no sign of whether it
// went out.
void SendThroughManager(CMessage2& message) {
    if (CMessageManager* manager = GetMessageManager()) manager->SendMessage2(message);
}

}  // namespace

// The word and the bar colour use separate limits, so they do not change together. An attitude of
// 0.57 is past 0.55 and reads "Positive", yet it is below 0.60 and keeps the yellow bar of the
// neutral range. Each limit belongs to the step above it: exactly 0.55 is already "Positive".
SAttitudeLook LookOfAttitude(float a) {
    SAttitudeLook look;
    if (a < 0.15f) look.m_nTextId = 273, look.m_pWord = L"Strong Hate";
    else if (a < 0.30f) look.m_nTextId = 274, look.m_pWord = L"Hateful";
    else if (a < 0.45f) look.m_nTextId = 275, look.m_pWord = L"Dislike";
    else if (a < 0.55f) look.m_nTextId = 253, look.m_pWord = L"Neutral";
    else if (a < 0.70f) look.m_nTextId = 276, look.m_pWord = L"Positive";
    else if (a < 0.85f) look.m_nTextId = 277, look.m_pWord = L"Friend";
    else look.m_nTextId = 278, look.m_pWord = L"Good Friend";
    if (a < 0.20f) look.m_crBar = RGB(255, 0, 0);
    else if (a < 0.30f) look.m_crBar = RGB(255, 80, 0);
    else if (a < 0.45f) look.m_crBar = RGB(255, 160, 0);
    else if (a < 0.60f) look.m_crBar = RGB(255, 220, 0);
    else if (a < 0.70f) look.m_crBar = RGB(210, 220, 0);
    else if (a < 0.80f) look.m_crBar = RGB(170, 220, 0);
    else if (a < 0.90f) look.m_crBar = RGB(120, 220, 0);
    else look.m_crBar = RGB(0, 220, 0);
    return look;
}

// Scales the attitude to a whole percentage in front of the word: 0.5 gives "(50) Neutral".
CString AttitudeText(float attitude) {
    const SAttitudeLook look = LookOfAttitude(attitude);
    return FormatString(L"(%1.0f) ", static_cast<double>(attitude * 100.0f)) +
           GetLanguageText(look.m_nTextId, look.m_pWord);
}

// Turns an opinion value into six gauge blocks, true meaning red. A value of -50 passes the limits
// -80 and -60 but not -40, so the first three are red; 0 or more makes all six red.
std::vector<bool> OpinionGaugeBlocks(int value) {
    static const int kLimits[6] = {-100000, -80, -60, -40, -20, 0};
    std::vector<bool> red(6);
    // The first block is red whatever the value, because the test on i stops before its limit is
    // looked at.
    for (int i = 0; i < 6; ++i) red[static_cast<size_t>(i)] = i == 0 || value >= kLimits[i];
    return red;
}

// ---------------------------------------------------------------------------

CTradeDialog2::CTradeDialog2(CWnd* parent) : CCustomDialog(134, parent), m_pAgreement(std::make_unique<CTradeAgreement>()) {
    // The offer starts as one from the local player to party 0, the open market. The opinion kept
    // in the player's world outlives a dialog, so it is reset here or an earlier dialog's answer
    // would be shown.
    m_pAgreement->m_nPartyA = LocalPlayer();
    m_pAgreement->m_nPartyB = 0;
    ClearStoredOpinion();
}

CTradeDialog2::~CTradeDialog2() {
    // Unregisters only if this dialog is still the registered one, so that a dialog which took
    // over the slot keeps receiving desires.
    if (GetTradeDesiresWindow() == this) SetTradeDesiresWindow(nullptr);
    if (m_hWnd) KillTimer(kOpinionTimer);
    // The panels are children of the content window, so both lists are released before that window
    // is destroyed, and the dialog itself goes last.
    m_Layout.clear();
    m_RetiredLayout.clear();
    if (m_wndTrade.m_hWnd) m_wndTrade.DestroyWindow();
    if (m_btnTrade.m_hWnd) m_btnTrade.DestroyWindow();
    if (m_wndContent.m_hWnd) m_wndContent.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

int CTradeDialog2::LocalPlayer() const {
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    return world ? world->GetOwnPlayer() : 0;
}

// Returns 0 both for the open market and when there is no agreement.
int CTradeDialog2::GetPartner() const { return m_pAgreement ? m_pAgreement->m_nPartyB : 0; }

// Resets the stored answer to empty text and -100, the value UpdateOpinion then shows until the
// server's next answer replaces it.
void CTradeDialog2::ClearStoredOpinion() {
    if (CWorldDescPlayer* world = g_pCommonState ? g_pCommonState->GetLocalPlayerWorld() : nullptr)
        world->SetTradeAgreementOpinion(CString(), CString(), -100);
}

BOOL CTradeDialog2::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(1417, L"New Trade Agreement"));
    m_bResizable = true;
    m_nMinWidth = 600;
    m_nMinHeight = 500;
    ShowCloseButton(true);
    // 600 high, less when the game's window is lower (never below the minimum),
    // so the Trade button stays on the screen.
    int height = 600;
    if (g_pMainDlg && g_pMainDlg->m_hWnd) {
        CRect main;
        g_pMainDlg->GetClientRect(&main);
        // A main window 550 high gives a dialog of 550, one of 400 gives the minimum 500, and one
        // of 900 gives 600. A height of zero is ignored and leaves 600.
        if (main.Height() > 0) height = std::clamp(main.Height(), m_nMinHeight, 600);
    }
    // Resizing can call OnSize before the child windows exist. PlaceBottom returns early until
    // m_bCreated is set further down.
    SetWindowPos(nullptr, 0, 0, 600, height, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    m_wndContent.Create(CRect(25, 45, client.Width() - 25, client.Height() - 55), this);
    m_wndContent.CreateSubWindow();
    m_wndContent.FitSubWindow();
    m_bmpPrevious.LoadImageFile(L"Data\\Images\\PreviousPage.bmp", kMagenta, FALSE);
    m_bmpNext.LoadImageFile(L"Data\\Images\\NextPage.bmp", kMagenta, FALSE);
    m_bmpRed.LoadImageFile(L"Data\\Images\\AI-TradeRedBlock.bmp", kMagenta, FALSE);
    m_bmpGrey.LoadImageFile(L"Data\\Images\\AI-TradeGrayBlock.bmp", kMagenta, FALSE);
    m_bmpBar.LoadImageFile(L"Data\\Skins\\Default\\ForeignRelationsBar.bmp", kMagenta, FALSE);
    m_bmpBarMarker.LoadImageFile(L"Data\\Skins\\Default\\ForeignRelationsBar-White.bmp", kMagenta, FALSE);
    m_bmpChecked.LoadImageFile(L"Data\\Skins\\Default\\Check1.bmp", kMagenta, FALSE);
    m_bmpUnchecked.LoadImageFile(L"Data\\Skins\\Default\\Check2.bmp", kMagenta, FALSE);
    m_bmpIron.LoadImageFile(L"Data\\Images\\UI-Iron.bmp", kMagenta, FALSE);
    m_bmpFood.LoadImageFile(L"Data\\Images\\UI-Food.bmp", kMagenta, FALSE);
    m_bmpOil.LoadImageFile(L"Data\\Images\\UI-Oil.bmp", kMagenta, FALSE);
    // This rectangle is provisional; PlaceBottom sets the final one once the kind of partner is
    // known.
    m_wndTrade.Create(CRect(2, 54, client.Width() - 53, client.Height() - 155), m_wndContent.m_pContent);
    m_btnTrade.Create(GetLanguageText(1066, L"Trade"), kScreenVisible,
                      CRect(client.Width() - 215, client.Height() - 45, client.Width() - 125, client.Height() - 17),
                      this, kTrade);
    m_btnTrade.AddImage(&Skin(DialogSkin::ButtonBlank90), 0, 0, kMagenta, FALSE);
    m_btnTrade.m_nAlignment = 6;
    AddCloseButton();
    // Registration and the clearing of old desires come before RebuildLayout, which may already
    // send a request whose answer has to find this window.
    SetTradeDesiresWindow(this);
    ForgetTradeDesires();
    // Must be set before RebuildLayout, which does nothing while it is false.
    m_bCreated = true;
    RebuildLayout();
    // Every 500 ms the timer has UpdateOpinion look for a new answer in the player's world.
    SetTimer(kOpinionTimer, 500);
    return TRUE;
}

// Creates a panel on the content area and hands its ownership to m_Layout; the returned pointer is
// only borrowed. It must not be used after the panel's layout has been retired and cleared. An id
// of 0 marks a panel that is only for show, and it is disabled so that it takes no clicks.
CBCButton* CTradeDialog2::AddPanel(const CRect& rect, COLORREF background, const CString& text, UINT id) {
    auto panel = std::make_unique<CBCButton>();
    panel->Create(text, kScreenVisible, rect, m_wndContent.m_pContent, id);
    panel->m_crBackground = background;
    panel->m_crText = RGB(0, 0, 0);
    if (id == 0) panel->EnableWindow(FALSE);
    m_Layout.push_back(std::move(panel));
    return m_Layout.back().get();
}

// Replaces all panels to suit the current partner. The open market gets a short layout, a human
// adds relations and desires panels, and a computer player also gets the opinion row.
void CTradeDialog2::RebuildLayout() {
    if (!m_bCreated) return;
    // The rebuild can be started by a click on one of these very panels, such as Next. Destroying
    // that button while its click is still being handled would pull it from under its own code, so
    // old panels are hidden here and freed at the following rebuild. Their ids are set to 0 so
    // that they no longer stand for a command.
    m_RetiredLayout.clear();
    for (auto& panel : m_Layout) {
        panel->ShowWindow(SW_HIDE);
        panel->SetDlgCtrlID(0);
        m_RetiredLayout.push_back(std::move(panel));
    }
    m_Layout.clear();
    // These pointers borrow from the layout just retired. Those the new layout does not create
    // stay null, which DrawDesires, PlaceBottom and UpdateOpinion take as "not shown".
    m_pPartnerButton = m_pAttitudeBar = m_pDesires = m_pOpinionLine = m_pOpinion = m_pGauge = m_pAccept = nullptr;
    m_wndContent.m_pContent->SetContentSize(100, 100);
    const int local = LocalPlayer();
    const int partner = GetPartner();
    const CPlayer* own = DiplomacyPlayer(local);
    const CPlayer* other = DiplomacyPlayer(partner);
    // SetPartner relies on this being set before it calls RequestOpinion, which asks only for
    // computer players.
    m_nPartnerKind = !other ? enumOpenMarket : other->IsHuman() ? enumHuman : enumComputer;

    auto withFlag = [&](CBCButton* button, const CPlayer* player) {
        CMaskedBitmap* flag = DiplomacyFlag(player);
        if (!flag) return;
        CString caption;
        button->GetWindowText(caption);
        const int textWidth = GetTextWidth(caption, g_DefaultFont);
        // Left of the centred name, clear of it, on either panel's own middle.
        CRect place;
        button->GetClientRect(&place);
        // On a panel 272 wide, a name 60 wide and a flag 20 wide give 136 - 30 - 20 - 6 = 80. A
        // long name would push the flag out on the left, so it stops at 2.
        const int left = place.Width() / 2 - textWidth / 2 - flag->GetWidth() - 6;
        button->AddImage(flag, std::max(2, left), 5, kMagenta, FALSE);
    };
    CBCButton* ownLabel = AddPanel(CRect(2, 2, 274, 27), kLightPanel,
                                   own ? own->GetName() : GetLanguageText(1420, L"You:"));
    ownLabel->m_nAlignment = 6;
    withFlag(ownLabel, own);
    m_pPartnerButton = AddPanel(CRect(275, 2, 510, 27), kScreenWhite,
                                other ? other->GetName() : GetLanguageText(1421, L"Open Market:"), kPartner);
    m_pPartnerButton->m_nAlignment = 6;
    withFlag(m_pPartnerButton, other);
    CBCButton* previous = AddPanel(CRect(510, 2, 530, 27), kScreenWhite, CString(), kPrevious);
    previous->AddImage(&m_bmpPrevious, 6, 6, kMagenta, FALSE);
    CBCButton* next = AddPanel(CRect(530, 2, 549, 27), kScreenWhite, CString(), kNext);
    next->AddImage(&m_bmpNext, 6, 6, kMagenta, FALSE);

    // The open market has no relations, desires or opinion, so its layout ends here with the trade
    // area starting higher, at 54 instead of 169.
    if (!other) {
        AddPanel(CRect(2, 27, 274, 52), kScreenWhite, GetLanguageText(1422, L"Sell To Open Market:"));
        AddPanel(CRect(275, 27, 549, 52), kScreenWhite, GetLanguageText(1423, L"Buy From Open Market:"));
        AddPanel(CRect(274, 2, 275, 52), RGB(0, 0, 0));
        AddPanel(CRect(2, 52, 549, 53), RGB(0, 0, 0));
        m_wndTrade.MoveWindow(CRect(2, 54, 551, 54 + 300));
        m_wndTrade.SetTradeAgreement(m_pAgreement.get());
        PlaceBottom();
        return;
    }

    // Desires are asked for once per partner. Rebuilding for the same computer player, even after
    // a visit to the open market, keeps the answer. Another partner drops it, and the marker stays
    // -1 when no request can be made, so the next rebuild tries again.
    if (partner != m_nDesiresAskedOf) {
        m_nDesiresAskedOf = -1;
        ForgetTradeDesires();
        if (m_nPartnerKind == enumComputer && MayAskComputerPlayers() && own) {
            CMessage2_RequestTradeDesires request;
            request.SetSender(own->m_iMessageTargetId);
            request.AddTarget(other->m_iMessageTargetId);
            SendThroughManager(request);
            m_nDesiresAskedOf = partner;
            ++m_nDesiresRequests;
        }
    }
    CBCButton* captions = AddPanel(CRect(2, 27, 274, 82), kLightPanel);
    captions->AddText(GetLanguageText(1424, L"Want To Buy"), 20, 35);
    captions->AddText(GetLanguageText(1425, L"Want To Sell"), 190, 35);
    CBCButton* relation = AddPanel(CRect(275, 27, 549, 82), kLightPanel);
    static const struct {
        int id;
        const wchar_t* text;
    } kRelations[5] = {{0, L""}, {1426, L"Relations: War"}, {1427, L"Relations: Neutral"},
                       {1428, L"Relations: Alliance"}, {1429, L"Relations: Teammate"}};
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    const int rel = world ? world->GetRelation(local, partner) : 0;
    // The relation value indexes the table directly. Entry 0 is a filler, and values outside 1 to
    // 4 show no text.
    if (rel >= 1 && rel <= 4) relation->AddText(GetLanguageText(kRelations[rel].id, kRelations[rel].text), 20, 10);
    relation->AddText(GetLanguageText(1424, L"Want To Buy"), 20, 35);
    relation->AddText(GetLanguageText(1425, L"Want To Sell"), 190, 35);
    // The attitude bar lies over the relation panel.
    const float attitude =
        world ? world->GetRelations().GetAttitude(partner, local) : 0.5f;
    const SAttitudeLook look = LookOfAttitude(attitude);
    m_pAttitudeBar = AddPanel(CRect(275 + 161, 27 + 8, 275 + 252, 27 + 26), look.m_crBar);
    // Maps an attitude of 0 to 1 onto x positions 3 to 89 of the 91 wide bar; 0.5 puts the marker
    // at 43 + 3 = 46.
    m_pAttitudeBar->AddImage(&m_bmpBarMarker, static_cast<int>(attitude * 86.0f) + 3, 0, kMagenta, FALSE);
    m_pAttitudeBar->AddImage(&m_bmpBar, 0, 0, kMagenta, FALSE);
    m_pAttitudeBar->AddText(AttitudeText(attitude), 5, 2);
    AddPanel(CRect(2, 82, 274, 142), kPalePanel);
    m_pDesires = AddPanel(CRect(275, 82, 549, 142), kPalePanel);
    AddPanel(CRect(2, 142, 274, 167), kScreenWhite,
             FormatString(GetLanguageText(1430, L"Sell To %s:"), other->GetName()));
    AddPanel(CRect(275, 142, 549, 167), kScreenWhite,
             FormatString(GetLanguageText(1431, L"Buy From %s:"), other->GetName()));
    AddPanel(CRect(274, 2, 275, 167), RGB(0, 0, 0));
    AddPanel(CRect(2, 167, 549, 168), RGB(0, 0, 0));
    m_wndTrade.MoveWindow(CRect(2, 169, 551, 169 + 200));
    m_wndTrade.SetTradeAgreement(m_pAgreement.get());
    // Draws an answer that is already kept; one that comes later is drawn through
    // OnDesiresArrived.
    DrawDesires();
    // These four are created together with empty rectangles, and PlaceBottom gives them their
    // place. The impossible shown value makes the first UpdateOpinion draw even if the stored text
    // is empty.
    if (m_nPartnerKind == enumComputer) {
        m_pOpinionLine = AddPanel(CRect(), RGB(180, 180, 180));
        m_pOpinion = AddPanel(CRect(), kScreenWhite);
        m_pGauge = AddPanel(CRect(), kScreenWhite);
        m_pAccept = AddPanel(CRect(), kScreenWhite, GetLanguageText(197, L"Accept"));
        m_pAccept->SetTextOffsetX(22);
        m_nShownValue = std::numeric_limits<int>::min();  // nothing drawn yet
        m_strShownText.Empty();
    }
    PlaceBottom();
    UpdateOpinion();
}

// Fits everything that depends on the dialog's size, after a rebuild and on each resize. At 600 by
// 600 the panel height is 500, so the trade area ends at 360 with a nation or 490 with the open
// market, and the opinion line lies at 370.
void CTradeDialog2::PlaceBottom() {
    if (!m_bCreated) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    m_wndContent.MoveWindow(CRect(25, 45, w - 25, h - 55));
    m_btnTrade.MoveWindow(CRect(w - 215, h - 45, w - 125, h - 17));
    const bool market = m_nPartnerKind == enumOpenMarket;
    const int top = market ? 54 : 169;
    // The panel's own coordinates: the content area starts at (25, 45).
    const int panelHeight = h - 100;
    const int tradeBottom = market ? panelHeight - 10 : panelHeight - 140;
    // Keeps the trade area at least 50 high, however low the dialog is.
    m_wndTrade.MoveWindow(CRect(2, top, w - 51, std::max(top + 50, tradeBottom)));
    // One test covers all four opinion panels, since they are created and reset together.
    if (m_pOpinionLine) {
        const int y = panelHeight - 135 + 5;
        m_pOpinionLine->MoveWindow(CRect(2, y, w - 53, y + 1));
        m_pOpinion->MoveWindow(CRect(18, y + 1, 18 + 390, y + 121));
        m_pGauge->MoveWindow(CRect(w - 190 - 50, y + 1, w - 190 - 50 + 110, y + 31));
        m_pAccept->MoveWindow(CRect(w - 120 - 50, y + 1, w - 120 - 50 + 70, y + 31));
    }
    m_wndContent.m_pContent->SetContentSize(100, 100);
}

void CTradeDialog2::SetPartner(int partner) {
    if (!m_pAgreement) return;
    // The comparison must come before m_nPartyB is overwritten, because GetPartner reads that
    // field.
    if (partner != GetPartner()) ClearStoredOpinion();  // the old partner's answer is not the new one's
    m_pAgreement->m_nPartyA = LocalPlayer();
    m_pAgreement->m_nPartyB = partner;
    m_pAgreement->m_strName.Empty();
    // The rebuild must precede the request: it sets m_nPartnerKind, which RequestOpinion tests.
    RebuildLayout();
    RequestOpinion();
}

// Lists the open market as value 0 and then the other players still in the game by number. The
// choice comes back later as WM_POPUP_CHOSEN with kPartner as its id, and OnPopupResult passes the
// value to SetPartner.
void CTradeDialog2::OnChoosePartner() {
    auto* popup = new CGeneralPopup3(this);
    popup->AddItem(CString(), GetLanguageText(174, L"Open Market"), 0, 0, CString());
    const int local = LocalPlayer();
    if (const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr)
        for (const auto& player : settings->m_Players)
            if (player && player->m_iNumber != local && !player->IsEliminatedOrResigned())
                popup->AddItem(DiplomacyFlagFile(player.get()), player->GetName(), player->m_iNumber, 0, CString());
    CRect r;
    if (m_pPartnerButton) m_pPartnerButton->GetWindowRect(&r);
    popup->ShowAt(r.left - 1, r.top + 75, 200, this, static_cast<int>(kPartner));
}

void CTradeDialog2::OnPopupResult(int notifyId, int value) {
    if (notifyId != static_cast<int>(kPartner)) return;
    SetPartner(value);
}

void CTradeDialog2::OnPreviousPartner() { SetPartner(StepTradePartner(GetPartner(), -1, LocalPlayer(), PartnerUsable)); }

void CTradeDialog2::OnNextPartner() { SetPartner(StepTradePartner(GetPartner(), +1, LocalPlayer(), PartnerUsable)); }

// Sends the current offer to the server for judgement and returns at once. Nothing is sent for the
// open market, a human partner or where computer players cannot answer. UpdateOpinion picks up the
// result later.
void CTradeDialog2::RequestOpinion() {
    const int partner = GetPartner();
    if (partner <= 0 || m_nPartnerKind != enumComputer || !MayAskComputerPlayers()) return;
    const CPlayer* own = DiplomacyPlayer(LocalPlayer());
    if (!own) return;
    CMessage2_RequestTradeAgreementOpinion request;
    auto record = std::make_unique<CTradeAgreementRecord>();
    // The message carries its own copy, so further edits of the dialog's agreement do not alter a
    // request already made.
    record->m_Agreement.CopyFrom(*m_pAgreement);
    request.m_pRecord = std::move(record);
    request.SetSender(own->m_iMessageTargetId);
    request.AddServerTarget();
    SendThroughManager(request);
    ++m_nOpinionRequests;
}

// Redraws the partner's desires from the kept answer, and leaves the panel blank when there is
// none.
void CTradeDialog2::DrawDesires() {
    if (!m_pDesires) return;
    m_pDesires->ClearTexts();
    m_pDesires->ClearImages();
    const auto* desires = dynamic_cast<const CTradeDesires*>(GetKeptTradeDesires());
    // An answer can arrive after the partner was changed, so it is shown only if it comes from the
    // current partner and was meant for the local player.
    if (!desires || desires->m_nAIPlayer != GetPartner() || desires->m_nAskingPlayer != LocalPlayer()) {
        m_pDesires->Invalidate();
        return;
    }
    if (desires->m_bAtWar) {
        const CString text = GetLanguageText(1418, L"No Information When At War");
        // 137 is half of the panel's width of 274, which centres the text.
        CTextDesc* line = m_pDesires->AddText(text, 137 - GetTextWidth(text, g_DefaultFont) / 2, 20);
        if (line) line->m_crColor = RGB(100, 100, 100);
        m_pDesires->Invalidate();
        return;
    }
    const struct {
        const CTradeDesires::Good& good;
        int textId;
        const wchar_t* text;
        CMaskedBitmap& icon;
    } goods[] = {{desires->m_Iron, 1163, L"%d Iron", m_bmpIron},
                 {desires->m_Food, 1167, L"%d Food", m_bmpFood},
                 {desires->m_Oil, 1165, L"%d Oil", m_bmpOil}};
    // Goods wanted fill the panel from the left, under "Want To Buy", and goods for sale from the
    // right, under "Want To Sell". With columns of 60, iron at +500 takes 10 to 70 and is centred
    // on 40, while oil at -200 takes 205 to 265 and is centred on 235.
    int left = 10, right = 265;
    for (const auto& g : goods) {
        if (g.good.m_nAmount == 0) continue;
        // The sign only chooses the side, so the amount is shown without it.
        const CString amount = FormatString(GetLanguageText(g.textId, g.text), std::abs(g.good.m_nAmount));
        const CString price = FormatString(GetLanguageText(1419, L"$%0.1f"), static_cast<double>(g.good.m_fFactor));
        const int width = std::max(60, GetTextWidth(amount, g_DefaultFont) + 8);
        int x = 0;
        if (g.good.m_nAmount > 0) {
            x = left;
            left += width;
        } else {
            right -= width;
            x = right;
        }
        const int centre = x + width / 2;
        // The good's icon stands over its amount.
        if (g.icon.GetWidth() > 0) m_pDesires->AddImage(&g.icon, centre - g.icon.GetWidth() / 2, 9, kMagenta, FALSE);
        m_pDesires->AddText(amount, centre - GetTextWidth(amount, g_DefaultFont) / 2, 33);
        m_pDesires->AddText(price, centre - GetTextWidth(price, g_DefaultFont) / 2, 45);
    }
    m_pDesires->Invalidate();
}

void CTradeDialog2::OnDesiresArrived() { DrawDesires(); }

// Called by the timer and after a rebuild. It compares the stored opinion with what is on the
// screen and redraws only on a difference, which avoids repainting twice a second.
void CTradeDialog2::UpdateOpinion() {
    if (m_nPartnerKind != enumComputer || !m_pGauge) return;
    CString text;
    int value = 0;
    if (const CWorldDescPlayer* world = g_pCommonState ? g_pCommonState->GetLocalPlayerWorld() : nullptr)
        world->GetTradeAgreementOpinion(CString(), text, value);
    // An empty offer has no opinion, so an answer still stored from before the goods were taken
    // out is overridden.
    const bool empty = m_pAgreement->IsEmpty();
    if (empty) {
        text.Empty();
        value = kNoOpinion;
    }
    if (text == m_strShownText && value == m_nShownValue) return;
    if (text != m_strShownText) {
        // Wrapped at 385 to fit the opinion panel, which is 390 wide.
        m_pOpinion->SetWindowText(WordWrapText(text, 385, g_DefaultFont));
        m_pOpinion->Invalidate();
    }
    m_strShownText = text;
    m_nShownValue = value;
    m_pGauge->ClearImages();
    m_pGauge->ClearTexts();
    m_pAccept->ClearImages();
    // An empty offer shows -100 with neither blocks nor a mark. A non-empty one with a stored -100
    // shows one red block and the unchecked mark.
    if (empty) {
        m_pGauge->AddText(FormatString(L"%+d", -100), 2, 11);
    } else {
        m_pGauge->AddText(FormatString(L"%+d", value), 2, 11);
        const std::vector<bool> red = OpinionGaugeBlocks(value);
        for (int i = 0; i < 6; ++i)
            m_pGauge->AddImage(red[static_cast<size_t>(i)] ? &m_bmpRed : &m_bmpGrey, 30 + 7 * i, 11, kMagenta, FALSE);
        // Zero already counts as acceptance, matching the gauge, where 0 turns the last block red.
        m_pAccept->AddImage(value >= 0 ? &m_bmpChecked : &m_bmpUnchecked, 2, 11, kMagenta, FALSE);
    }
    m_pGauge->Invalidate();
    m_pAccept->Invalidate();
}

// Sends the offer and closes the dialog. Each early return leaves the dialog open with no message,
// so the player can go on editing.
void CTradeDialog2::OnTrade() {
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    if (!world || !m_pAgreement) return;
    CTradeAgreement& a = *m_pAgreement;
    a.m_nPartyA = world->GetOwnPlayer();
    if (GetPartner() == 0) {
        // A deal with the open market needs at least one amount above zero, and its prices are
        // computed just before the checks and the sending.
        bool any = false;
        for (int v : a.m_Amounts) any |= v > 0;
        if (!any) return;
        a.ClearItems();
        a.ComputeOpenMarketPrices();
    } else if (a.IsEmpty()) {
        return;
    }
    if (!a.CanBeFulfilled(*world, true, true, 1.0f)) return;
    // An empty result means that no offer went out, so the dialog stays open.
    if (SendTradeOfferEvent(*world, a).IsEmpty()) return;
    EndDialog(IDOK);
}

BOOL CTradeDialog2::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kPartner: OnChoosePartner(); return TRUE;
        case kPrevious: OnPreviousPartner(); return TRUE;
        case kNext: OnNextPartner(); return TRUE;
        // Clearing comes before the request; the other way round, an answer that came back at once
        // would be wiped out.
        case kRequestOpinion:
            // An edit of the offer: the opinion shown was of the old one.
            ClearStoredOpinion();
            RequestOpinion();
            return TRUE;
        case kDesiresArrived: OnDesiresArrived(); return TRUE;
        case kTrade: OnTrade(); return TRUE;
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

LRESULT CTradeDialog2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The message carries only the id of the popup's purpose; the chosen value is read from the
    // popup class's static member.
    if (message == WM_POPUP_CHOSEN) {
        OnPopupResult(static_cast<int>(wParam), CGeneralPopup3::m_nChosenValue);
        return 1;
    }
    return CCustomDialog::WindowProc(message, wParam, lParam);
}

void CTradeDialog2::OnTimer(uintptr_t id) {
    if (id == kOpinionTimer) {
        UpdateOpinion();
        return;
    }
    CCustomDialog::OnTimer(id);
}

// Also runs while the dialog is still being set up, where PlaceBottom does nothing.
void CTradeDialog2::OnSize(UINT type, int cx, int cy) {
    CCustomDialog::OnSize(type, cx, cy);
    PlaceBottom();
}
