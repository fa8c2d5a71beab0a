/*
 * Shows one player's mail and trade agreements in six views that share a list and a detail area.
 * SetView picks a view, FillList makes one row for each event from EventsOfView, and DrawRow
 * paints a row; a click passes through OnCommand and SelectRow to SelectMail or SelectTrade, which
 * fill the detail. Rows and selections are plain pointers to events the dialog does not own.
 * Answers to a trade are only sent to the server: the status and buttons follow when
 * OnTradeAgreementChanged is called. Agreement states are read through CurrentAgreement.
 */
#include "ui/diplomacy/CommunicationDialog.h"

#include <algorithm>

#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "net/MessageManager.h"
#include "server/GameEventsMail.h"
#include "server/TradeAgreement.h"
#include "ui/ingame/ReportSeams.h"
#include "ui/diplomacy/ChatGroupDialog.h"
#include "ui/diplomacy/DiplomacyWorld.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/diplomacy/InternalMailWindow.h"
#include "ui/diplomacy/ProposalWnd.h"
#include "ui/diplomacy/SendMailDialog.h"
#include "ui/ingame/DiplomacyDialogs.h"
#include "ui/ingame/TradeWindow.h"
#include "world/Player.h"
#include "world/WorldDescPlayer.h"

// The open dialog, or null; set once the controls exist, cleared by the destructor, and passed on
// by SendMailWithAgreement.
CCommunicationDialog* CCommunicationDialog::s_pOpen = nullptr;

namespace {

constexpr DWORD kCommVisible = WS_CHILD | WS_VISIBLE;
constexpr COLORREF kCommWhite = RGB(255, 255, 255);
// The mail detail's values: "From:", "To:", "Date:" and "Subject:" lines,
// names right of their flags; the recipients line draws flags below x 390,
// names up to 410, and "..." at 422 for those left out.
constexpr int kMailHeaderLines = 4;
constexpr int kMailNameX = 23;
constexpr int kRecipientFlagsEnd = 390, kRecipientNamesEnd = 410, kRecipientLineEnd = 420;
constexpr int kCommRowHeight = 20;
constexpr int kCommListHeight = 170;

// The panels are placed by their corner and size (left, top, width, height).
CRect CommPlacement(const CRect& r) { return CRect(r.left, r.top, r.Width(), r.Height()); }

struct SCommViewLook {
    int textId;
    const wchar_t* text;
};
// Indexed by view number, so the order must match the view enum, kViewCommands and the button
// positions in OnInitDialog: two mail views, then four trade views.
constexpr SCommViewLook kCommViewLooks[6] = {{155, L"Inbox"},    {156, L"Sent "},   {203, L"Incoming"},
                                             {158, L"Sent"},     {159, L"Active"},  {160, L"Completed"}};

struct SCommRowStatus {
    int textId;
    const wchar_t* text;
    int box;  // 0 none, 1 green, 2 yellow, 3 red
};
// A state not listed gives text id 0 and box 0, which DrawRow takes as no status text and no
// coloured box.
SCommRowStatus CommRowStatus(int state) {
    switch (state) {
        case 2: return {175, L"Waiting For Response", 2};
        case 3: return {177, L"Declined", 3};
        case 4: return {159, L"Active", 1};
        case 5: return {178, L"Expired", 0};
        case 6: return {179, L"Cancelled", 0};
        case 7: return {180, L"Ended", 0};
        case 8: return {176, L"Complete", 1};
        case 9: return {181, L"Failed", 3};
        default: return {0, L"", 0};
    }
}

// States 2, 3 and 6 are worded for the side that reads them, the others alike for both. An unknown
// state gives an empty text, which clears the line.
CString CommTradeStatusLine(int state, bool proposer) {
    switch (state) {
        case 2:
            return proposer ? GetLanguageText(186, L"Status: Waiting for response")
                            : GetLanguageText(194, L"Status: Waiting for your response");
        case 3:
            return proposer ? GetLanguageText(187, L"State: Offer was declined")
                            : GetLanguageText(195, L"State: You declined this offer");
        case 4: return GetLanguageText(188, L"State: Active");
        case 5: return GetLanguageText(189, L"State: Offer has expired");
        case 6:
            return proposer ? GetLanguageText(190, L"State: You cancelled this offer")
                            : GetLanguageText(196, L"State: Offer has been cancelled");
        case 7: return GetLanguageText(191, L"State: Agreement has ended");
        case 8: return GetLanguageText(192, L"State: Completed");
        case 9: return GetLanguageText(193, L"State: Failed (incapable of completing trade)");
        default: return CString();
    }
}

// Null without an application object, the same value UpdateCounters sets for a plain caption.
CFont* CommBoldFont() { return g_pApp ? &g_pApp->m_Font14Bold : nullptr; }

}  // namespace

CCommunicationDialog::CCommunicationDialog(int firstView, CWnd* parent) : CCustomDialog(134, parent), m_nView(firstView) {
    // The player is fixed here for the life of the dialog; World() compares against this number
    // later. The first view is only stored, and OnInitDialog applies it.
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    m_nLocalPlayer = world ? world->GetOwnPlayer() : 0;
}

// Unregisters first, so that no notice reaches a dialog whose controls are already going. After
// that children go before the windows that hold them, and the dialog's own window comes last.
CCommunicationDialog::~CCommunicationDialog() {
    if (s_pOpen == this) s_pOpen = nullptr;
    UnregisterTradeAgreementView(this);
    UnregisterMailView(this);
    m_RowButtons.clear();
    m_ActionButtons.clear();
    m_pMailWindow.reset();
    m_pTradeWindow.reset();
    m_Fixed.clear();
    m_pList.reset();
    for (CWnd* w : {static_cast<CWnd*>(&m_wndLeft), static_cast<CWnd*>(&m_wndRight)})
        if (w->m_hWnd) w->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

// Gives null once the shown world belongs to another player than the one the dialog was opened
// for. Callers then list nothing instead of mixing two players' mail.
CWorldDescPlayer* CCommunicationDialog::World() const {
    CWorldDescPlayer* world = DiplomacyPlayerWorld();
    return world && world->GetOwnPlayer() == m_nLocalPlayer ? world : nullptr;
}

// The list passed in owns the button. The returned pointer survives growth of the vector, which
// moves only the unique_ptrs, and ends when that list is cleared.
CBCButton* CCommunicationDialog::MakeButton(std::vector<std::unique_ptr<CBCButton>>& list, CWnd* parent,
                                            const CString& text, UINT id, const CRect& rect, COLORREF background) {
    auto button = std::make_unique<CBCButton>();
    button->Create(text, kCommVisible, rect, parent, id);
    button->m_crBackground = background;
    list.push_back(std::move(button));
    return list.back().get();
}

BOOL CCommunicationDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetWindowText(GetLanguageText(153, L"Messages"));
    ShowCloseButton(true);
    m_nMinWidth = 650;
    m_nMinHeight = 500;
    SetWindowPos(nullptr, 0, 0, 725, 500, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect client;
    GetClientRect(&client);
    const int width = client.Width(), height = client.Height();

    m_bmpWhite70.LoadImageFile(L"Data\\Skins\\Default\\Button-White-70.png", kCommWhite, FALSE);
    m_bmpWhite100.LoadImageFile(L"Data\\Skins\\Default\\Button-White-100.png", kCommWhite, FALSE);
    m_bmpGreen.LoadImageFile(L"Data\\Images\\ColorBox-0-255-0.bmp", kMagenta, FALSE);
    m_bmpYellow.LoadImageFile(L"Data\\Images\\ColorBox-255-255-0.bmp", kMagenta, FALSE);
    m_bmpRed.LoadImageFile(L"Data\\Images\\ColorBox-255-0-0.bmp", kMagenta, FALSE);
    m_bmpMessage.LoadImageFile(L"Data\\Images\\Message.bmp", kMagenta, FALSE);
    m_bmpReply.LoadImageFile(L"Data\\Images\\MessageReply.bmp", kMagenta, FALSE);
    m_bmpGlobe.LoadImageFile(L"Data\\Images\\Globe.bmp", kMagenta, FALSE);

    // The left column: the six views.
    m_wndLeft.Create(CommPlacement(CRect(25, 45, 25 + 120, height - 55)), this);
    m_wndLeft.CreateSubWindow();
    m_wndLeft.FitSubWindow();
    CWnd* left = m_wndLeft.m_pContent;
    // Labels are disabled buttons with id 0, so they take no clicks; the black text is set
    // explicitly.
    auto label = [&](CWnd* parent, const CString& text, const CRect& r) {
        CBCButton* b = MakeButton(m_Fixed, parent, text, 0, r, kCommWhite);
        b->EnableWindow(FALSE);
        b->m_crText = RGB(0, 0, 0);
        return b;
    };
    label(left, GetLanguageText(154, L"Mail"), CRect(5, 5, 117, 25));
    label(left, GetLanguageText(157, L"Trade Agreements"), CRect(5, 65, 117, 85));
    // Rows are 20 high: two views below the "Mail" heading at 5, four below "Trade Agreements" at
    // 65.
    const int tops[6] = {25, 45, 85, 105, 125, 145};
    for (int v = 0; v < 6; ++v) {
        m_pViewButtons[v] = MakeButton(m_Fixed, left, GetLanguageText(kCommViewLooks[v].textId, kCommViewLooks[v].text),
                                       kViewCommands[v], CRect(15, tops[v], 117, tops[v] + 20), kCommWhite);
        m_pViewButtons[v]->SetTextOffsetX(5);
    }
    m_pViewButtons[enumIncoming]->SetWindowText(GetLanguageText(155, L"Inbox"));

    // The right area: titles, list and detail.
    const int rightWidth = width - 174;
    m_wndRight.Create(CommPlacement(CRect(147, 45, 147 + rightWidth, height - 55)), this);
    m_wndRight.CreateSubWindow();
    m_wndRight.FitSubWindow();
    CWnd* right = m_wndRight.m_pContent;
    CBCButton* header = label(right, CString(), CRect(0, 0, rightWidth, 20));
    header->m_crBackground = RGB(240, 240, 240);
    header->AddImage(&m_bmpMessage, 10, 4, kMagenta, FALSE);
    const int titleX[3] = {30, 205, 386};
    for (int i = 0; i < 3; ++i) {
        m_pTitles[i] = label(right, CString(), CRect(titleX[i], 2, titleX[i] + 150, 18));
        m_pTitles[i]->m_crBackground = RGB(240, 240, 240);
    }
    m_pList = std::make_unique<CGeneralWindow>();
    m_pList->m_bFramed = false;
    m_pList->Create(CommPlacement(CRect(0, 20, rightWidth - 4, 20 + kCommListHeight)), right);
    m_pList->CreateSubWindow();
    m_pList->FitSubWindow();

    // The list ends at 20 + 170, so the detail starts at 195. The right area is height - 100 tall
    // (from 45 to height - 55), so detailBottom leaves 8 pixels free below the detail.
    const int detailTop = 20 + kCommListHeight + 5;
    const int detailBottom = height - 100 - 8;
    // SelectMail measures this caption to find the height of a line, so it must keep
    // kMailHeaderLines lines, in translations too.
    m_pMailHeader = label(right, GetLanguageText(162, L"From:\r\nTo:\r\nDate:\r\nSubject:"),
                          CRect(5, detailTop, 60, detailTop + 56));
    m_pMailValues = label(right, CString(), CRect(60, detailTop, rightWidth - 10, detailTop + 56));
    m_pMailWindow = std::make_unique<CInternalMailWindow>();
    m_pMailWindow->Create(CommPlacement(CRect(0, detailTop + 58, rightWidth - 4, detailBottom - 34)), right, true, false);
    m_pReply = MakeButton(m_Fixed, right, GetLanguageText(163, L"Reply"), kReply,
                          CRect(10, detailBottom - 30, 75, detailBottom - 8), RGB(240, 240, 240));
    m_pReplyAll = MakeButton(m_Fixed, right, GetLanguageText(164, L"Reply All"), kReplyAll,
                             CRect(90, detailBottom - 30, 170, detailBottom - 8), RGB(240, 240, 240));
    for (CBCButton* b : {m_pReply, m_pReplyAll}) {
        b->AddImage(&m_bmpReply, 3, 0, kMagenta, FALSE);
        b->SetTextOffsetX(22);
    }
    m_pTradeHeadings = label(right, CString(), CRect(0, detailTop, rightWidth - 4, detailTop + 20));
    m_pTradeStatus = label(right, GetLanguageText(161, L"Status: Completed"),
                           CRect(5, detailBottom - 30, rightWidth - 350, detailBottom - 8));
    m_pTradeWindow = std::make_unique<CTradeWindow>();
    m_pTradeWindow->Create(CRect(0, detailTop + 22, rightWidth - 4, detailBottom - 34), right);
    m_pActionHost = std::make_unique<CGeneralWindow>();
    m_pActionHost->m_bFramed = false;
    m_pActionHost->Create(CommPlacement(CRect(rightWidth - 360, detailBottom - 33, rightWidth - 4, detailBottom - 1)), right);
    m_pActionHost->CreateSubWindow();
    m_pActionHost->FitSubWindow();
    // BuildStatusArea creates its buttons in this content window, so it can replace them without
    // touching the fixed controls.
    m_pActionArea = m_pActionHost->m_pContent;
    if (m_pActionArea) m_pActionArea->m_crBackground = RGB(240, 240, 240);
    // Mail and trade details take up the same space. Both start hidden, and selecting a row hides
    // one before it shows the other.
    ShowMailDetail(false);
    ShowTradeDetail(false);

    // The bottom row.
    struct {
        UINT id;
        int textId;
        const wchar_t* text;
        int x;
    } bottom[] = {{kEditGroups, 165, L"Edit Groups", width - 425},
                  {kNewMessage, 166, L"New Message", width - 325},
                  {kNewTrade, 167, L"New Trade", width - 225}};
    for (const auto& b : bottom) {
        CBCButton* button = MakeButton(m_Fixed, this, GetLanguageText(b.textId, b.text), b.id,
                                       CRect(b.x, height - 45, b.x + 90, height - 17), RGB(168, 174, 186));
        button->AddImage(&CCustomDialog::Skin(DialogSkin::ButtonBlank90), 0, 0, kMagenta, FALSE);
        button->m_nAlignment = 6;
    }
    AddCloseButton();
    UpdateCounters();

    // Comes after all controls have been made, because a notice to a registered view updates the
    // counters, the rows and the mail window.
    s_pOpen = this;
    RegisterTradeAgreementView(this);
    RegisterMailView(this);

    CWorldDescPlayer* world = World();
    // A mail asked for is opened in the view that lists it, received mails being searched before
    // sent ones. This applies only when the first view is the inbox; otherwise the requested view
    // is simply shown.
    if (m_nView == enumInbox && m_pMailToOpen && world) {
        const auto& received = world->GetReceivedMails();
        const auto& sent = world->GetSentMails();
        CGameEvent_IMail* mail = m_pMailToOpen;
        if (std::find(received.begin(), received.end(), mail) != received.end()) SetView(enumInbox);
        else if (std::find(sent.begin(), sent.end(), mail) != sent.end()) SetView(enumSentMail);
        else SetView(enumInbox);
        // Must follow SetView, which clears the selected mail and hides the detail.
        SelectMail(mail);
    } else {
        SetView(m_nView);
    }
    return TRUE;
}

void CCommunicationDialog::ShowMailDetail(bool show) {
    const int cmd = show ? SW_SHOW : SW_HIDE;
    for (CWnd* w : {static_cast<CWnd*>(m_pMailHeader), static_cast<CWnd*>(m_pMailValues),
                    static_cast<CWnd*>(m_pMailWindow.get()), static_cast<CWnd*>(m_pReply),
                    static_cast<CWnd*>(m_pReplyAll)})
        if (w && w->m_hWnd) w->ShowWindow(cmd);
}

void CCommunicationDialog::ShowTradeDetail(bool show) {
    const int cmd = show ? SW_SHOW : SW_HIDE;
    for (CWnd* w : {static_cast<CWnd*>(m_pTradeHeadings), static_cast<CWnd*>(m_pTradeStatus),
                    static_cast<CWnd*>(m_pTradeWindow.get()), static_cast<CWnd*>(m_pActionHost.get())})
        if (w && w->m_hWnd) w->ShowWindow(cmd);
}

// An event carries an agreement of its own, but the one the world keeps under the same name takes
// precedence. The event's is used when there is no world, no agreement of that name or one of
// another type. The result is a reference to either of them, not a copy.
CTradeAgreement& CCommunicationDialog::CurrentAgreement(CGameEvent_TradeAgreement& trade) const {
    CWorldDescPlayer* world = World();
    ITradeAgreement* kept = world ? world->FindTradeAgreement(trade.GetAgreement().m_strName) : nullptr;
    if (auto* agreement = dynamic_cast<CTradeAgreement*>(kept)) return *agreement;
    return trade.GetAgreement();
}

std::vector<INationalGameEvent*> CCommunicationDialog::EventsOfView(int view) const {
    CWorldDescPlayer* world = World();
    if (!world) return {};
    switch (view) {
        case enumInbox: return world->GetReceivedMails();
        case enumSentMail: return world->GetSentMails();
        case enumIncoming: return world->GetForeignTradeEvents();
        case enumSentOffers: return world->GetOwnTradeEvents();
        default: break;
    }
    // The last two views have no ready list and are picked from all national events by state.
    // Complete, ended and failed agreements count as completed; one in any other state, such as
    // waiting or declined, appears in neither view.
    std::vector<INationalGameEvent*> out;
    for (const auto& event : world->GetNationalEvents()) {
        auto* trade = dynamic_cast<CGameEvent_TradeAgreement*>(event.get());
        if (!trade) continue;
        const int state = CurrentAgreement(*trade).m_nState;
        const bool wanted = view == enumActive ? state == CTradeAgreement::enumActive
                                               : state == CTradeAgreement::enumComplete ||
                                                     state == CTradeAgreement::enumEnded ||
                                                     state == CTradeAgreement::enumFailed;
        if (wanted) out.push_back(trade);
    }
    return out;
}

void CCommunicationDialog::SetView(int view) {
    if (view < 0 || view > 5) return;
    m_nView = view;
    // Relies on the two mail views having the lowest numbers, as do SelectRow and OnMailChanged.
    const bool mailView = view <= enumSentMail;
    const struct {
        int id;
        const wchar_t* text;
    } titles[2][3] = {{{168, L"From"}, {169, L"Subject"}, {170, L"Time"}},
                      {{172, L"Trade With"}, {173, L"Status"}, {170, L"Time"}}};
    for (int i = 0; i < 3; ++i) {
        const auto& t = titles[mailView ? 0 : 1][i];
        CString text = GetLanguageText(t.id, t.text);
        // Sent mails show their recipients in the first column, so its title changes from "From"
        // to "To".
        if (view == enumSentMail && i == 0) text = GetLanguageText(171, L"To");
        m_pTitles[i]->SetWindowText(text);
        m_pTitles[i]->Invalidate();
    }
    for (int v = 0; v < 6; ++v) {
        m_pViewButtons[v]->m_crBackground = v == view ? kSelected : kCommWhite;
        m_pViewButtons[v]->Invalidate();
    }
    m_pMailWindow->SetAnswersLive(view == enumInbox || view == enumIncoming || view == enumActive);
    ShowMailDetail(false);
    ShowTradeDetail(false);
    // Has to come before FillList, since DrawRow colours the row that matches the selection. Only
    // the selection of the kind now shown is cleared: going from the inbox to the active trades
    // leaves m_pSelectedMail as it was.
    if (mailView) m_pSelectedMail = nullptr;
    else m_pSelectedTrade = nullptr;
    FillList(false);
}

// m_RowButtons and m_Rows run in parallel: entry i of both belongs to the same event, and its
// button has the id kFirstRow + i. They are emptied and filled together, and SelectRow depends on
// that to get from an id to its event.
void CCommunicationDialog::FillList(bool keepScroll) {
    m_RowButtons.clear();
    m_Rows.clear();
    CGeneralSubWindow* list = m_pList ? m_pList->m_pContent : nullptr;
    if (!list) return;
    const std::vector<INationalGameEvent*> events = EventsOfView(m_nView);
    CRect client;
    GetClientRect(&client);
    const int width = client.Width() - 100;
    for (size_t i = 0; i < events.size(); ++i) {
        const int y = kCommRowHeight * static_cast<int>(i);
        MakeButton(m_RowButtons, list, CString(), kFirstRow + static_cast<UINT>(i), CRect(0, y, width, y + kCommRowHeight),
                   kCommWhite);
        SRow row;
        row.m_pEvent = events[i];
        m_Rows.push_back(row);
        // Only now do both lists have entry i; DrawRow returns without painting if either is
        // short.
        DrawRow(i);
    }
    const int contentHeight = kCommRowHeight * static_cast<int>(events.size());
    list->SetContentSize(450, contentHeight);
    // Choosing a view moves to the end of its list, while a refill after a change keeps the
    // reader's place. Twelve rows make 240 pixels of content in a list 170 high.
    if (!keepScroll) list->ScrollTo(0, contentHeight);
    list->Invalidate();
}

namespace {
constexpr int kMailTimeX = 385;  // the mail rows' time column
}  // namespace

// Paints one row from the current state of its event and can be called again at any time:
// pictures, texts and the row's own fields are reset first. Those fields record what was drawn.
void CCommunicationDialog::DrawRow(size_t i) {
    if (i >= m_Rows.size() || i >= m_RowButtons.size()) return;
    SRow& row = m_Rows[i];
    CBCButton& b = *m_RowButtons[i];
    b.ClearImages();
    b.ClearTexts();
    row.m_nFlags = 0;
    row.m_bGlobe = false;
    row.m_strFirstColumn.Empty();
    row.m_strStatus.Empty();
    // A width of 0 means a single text with no box to limit it. The font depends on row.m_bBold,
    // so that has to be set before the first call.
    auto text = [&](const CString& t, int x, int w) {
        CTextDesc* desc = w ? b.AddTextBox(t, x, 3, w) : b.AddText(t, x, 3);
        if (desc && row.m_bBold) desc->m_pFont = CommBoldFont();
    };
    // A number without a player entry leaves the column blank. m_nFlags counts the player even
    // when there is no flag picture to draw.
    auto flagAndName = [&](int number) {
        const CPlayer* player = DiplomacyPlayer(number);
        if (!player) return;
        if (CMaskedBitmap* flag = DiplomacyFlag(player)) b.AddImage(flag, 30, 4, kMagenta, FALSE);
        ++row.m_nFlags;
        row.m_strFirstColumn = player->GetName();
        text(row.m_strFirstColumn, 50, 150);
    };
    if (auto* mail = dynamic_cast<CGameEvent_IMail*>(row.m_pEvent)) {
        row.m_bBold = !mail->m_bRead;
        b.AddImage(mail->m_bReplied ? &m_bmpReply : &m_bmpMessage, mail->m_bReplied ? 3 : 10, mail->m_bReplied ? 0 : 4,
                   kMagenta, FALSE);
        // A mail of one's own shows whom it went to, a received one who sent it. Addressee 0
        // stands for everyone and gets the globe instead of a flag.
        if (mail->m_nSender == m_nLocalPlayer) {
            if (mail->m_Addressees.Contains(0)) {
                b.AddImage(&m_bmpGlobe, 30, 3, kMagenta, FALSE);
                row.m_bGlobe = true;
                row.m_strFirstColumn = GetLanguageText(68, L"Everyone");
                text(row.m_strFirstColumn, 50, 150);
            } else if (mail->m_Addressees.size() == 1) {
                flagAndName(mail->m_Addressees.front());
            } else {
                // Several recipients get flags without names, five at most, at x = 30, 50, 70, 90
                // and 110. A number without a player entry uses up neither a place nor the count.
                // m_strFirstColumn stays empty in this case.
                int x = 30;
                for (int number : mail->m_Addressees) {
                    if (row.m_nFlags >= 5) break;
                    const CPlayer* player = DiplomacyPlayer(number);
                    if (!player) continue;
                    if (CMaskedBitmap* flag = DiplomacyFlag(player)) b.AddImage(flag, x, 4, kMagenta, FALSE);
                    ++row.m_nFlags;
                    x += 20;
                }
            }
        } else {
            flagAndName(mail->m_nSender);
        }
        // Cut short of the time column, with a gap.
        text(mail->m_strSubject, 205, kMailTimeX - 205 - 10);
        // The event's title fills the time column; width 0 leaves it uncut.
        text(mail->GetTitle(), kMailTimeX, 0);
        b.m_crBackground = mail == m_pSelectedMail ? kSelected : kCommWhite;
    } else if (auto* trade = dynamic_cast<CGameEvent_TradeAgreement*>(row.m_pEvent)) {
        row.m_bBold = !trade->m_bRead;
        b.AddImage(trade->m_bAnswered ? &m_bmpReply : &m_bmpMessage, trade->m_bAnswered ? 3 : 10,
                   trade->m_bAnswered ? 0 : 4, kMagenta, FALSE);
        const CTradeAgreement& a = CurrentAgreement(*trade);
        const int other = a.GetOtherPlayer(m_nLocalPlayer);
        // An agreement without a second player is an offer on the open market.
        if (other <= 0) {
            row.m_strFirstColumn = GetLanguageText(174, L"Open Market");
            text(row.m_strFirstColumn, 50, 150);
        } else {
            flagAndName(other);
        }
        const SCommRowStatus status = CommRowStatus(a.m_nState);
        if (status.textId) {
            row.m_strStatus = GetLanguageText(status.textId, status.text);
            text(row.m_strStatus, 217, 165);
        }
        // Indexed by SCommRowStatus::box; entry 0 is null, so no box is drawn for states such as
        // expired or ended.
        CMaskedBitmap* boxes[4] = {nullptr, &m_bmpGreen, &m_bmpYellow, &m_bmpRed};
        if (boxes[status.box]) b.AddImage(boxes[status.box], 206, 6, kMagenta, FALSE);
        text(trade->GetTitle(), 385, 0);
        b.m_crBackground = trade == m_pSelectedTrade ? kSelected : kCommWhite;
    }
    b.Invalidate();
}

// Counts unread mails, unread foreign offers and running agreements, and writes the numbers into
// three view buttons. Without a world, or before the buttons exist, it changes nothing.
void CCommunicationDialog::UpdateCounters() {
    CWorldDescPlayer* world = World();
    if (!world || !m_pViewButtons[0]) return;
    int unread = 0, unviewed = 0, active = 0;
    for (INationalGameEvent* event : world->GetReceivedMails())
        if (auto* mail = dynamic_cast<CGameEvent_IMail*>(event); mail && !mail->m_bRead) ++unread;
    for (INationalGameEvent* event : world->GetForeignTradeEvents())
        if (auto* trade = dynamic_cast<CGameEvent_TradeAgreement*>(event); trade && !trade->m_bRead) ++unviewed;
    // Own and foreign agreements both count, but only when active and also ongoing. The active
    // view tests the state alone, so it may list more rows than this number.
    for (const auto* events : {&world->GetForeignTradeEvents(), &world->GetOwnTradeEvents()})
        for (INationalGameEvent* event : *events)
            if (auto* trade = dynamic_cast<CGameEvent_TradeAgreement*>(event);
                trade && CurrentAgreement(*trade).m_nState == CTradeAgreement::enumActive &&
                CurrentAgreement(*trade).IsOngoing())
                ++active;
    // Three unread mails give "Inbox (3)", none gives the plain "Inbox". The text for countId
    // serves as the format, so each translation needs exactly one %d. Bold marks things not yet
    // read, so the active count stays plain.
    auto set = [](CBCButton* b, int count, int countId, const wchar_t* countText, int plainId, const wchar_t* plain,
                  bool bold) {
        if (count > 0) {
            b->SetWindowText(FormatString(GetLanguageText(countId, countText), count));
            b->m_pCaptionFont = bold ? CommBoldFont() : nullptr;
        } else {
            b->SetWindowText(GetLanguageText(plainId, plain));
            b->m_pCaptionFont = nullptr;
        }
        b->Invalidate();
    };
    set(m_pViewButtons[enumInbox], unread, 201, L"Inbox (%d)", 155, L"Inbox", true);
    set(m_pViewButtons[enumIncoming], unviewed, 202, L"Incoming (%d)", 203, L"Incoming", true);
    set(m_pViewButtons[enumActive], active, 204, L"Active (%d)", 159, L"Active", false);
}

void CCommunicationDialog::SelectRow(UINT id) {
    // An id below kFirstRow would wrap round to a very large number, so the one test below catches
    // it as well as an id past the last row.
    const size_t i = id - kFirstRow;
    if (i >= m_Rows.size()) return;
    INationalGameEvent* event = m_Rows[i].m_pEvent;
    if (m_nView <= enumSentMail) {
        // The cast gives null for an event of another kind, which SelectMail ignores, as
        // SelectTrade does in the branch below.
        SelectMail(dynamic_cast<CGameEvent_IMail*>(event));
        if (m_nView == enumInbox) {
            // Selecting has just marked the event as read, so the unread number changes. Sent
            // mails and the remaining trade views have no unread counter and skip this.
            UpdateCounters();
            RequestMailAndTradeRefresh();
        }
    } else {
        SelectTrade(dynamic_cast<CGameEvent_TradeAgreement*>(event));
        if (m_nView == enumIncoming) {
            UpdateCounters();
            RequestMailAndTradeRefresh();
        }
    }
}

// Fills the detail for a mail, marks it as read and repaints the list. Null leaves everything as
// it was.
void CCommunicationDialog::SelectMail(CGameEvent_IMail* mail) {
    if (!mail) return;
    ShowTradeDetail(false);
    m_pSelectedMail = mail;
    const CPlayer* sender = DiplomacyPlayer(mail->m_nSender);
    m_pMailValues->ClearImages();
    m_pMailValues->ClearTexts();
    m_pMailValues->SetWindowText(CString());
    // Each value stands on the line of its heading, whose caption is centred
    // in the same height.
    CString headings;
    m_pMailHeader->GetWindowText(headings);
    CRect values;
    m_pMailValues->GetClientRect(&values);
    const int lineHeight = GetTextSize(headings, 1000, nullptr).cy / kMailHeaderLines;
    const int top = (values.Height() - lineHeight * kMailHeaderLines) / 2;
    const int fromY = top, toY = top + lineHeight;
    // A sender without a player entry leaves the "From" line blank.
    if (sender) {
        if (CMaskedBitmap* flag = DiplomacyFlag(sender)) m_pMailValues->AddImage(flag, 3, fromY + 1, kMagenta, FALSE);
        m_pMailValues->AddText(sender->GetName(), kMailNameX, fromY);
    }
    // The recipients line: everyone, or each recipient that has a player entry.
    m_strRecipientsText.Empty();
    if (mail->m_Addressees.Contains(0)) {
        m_strRecipientsText = GetLanguageText(68, L"Everyone");
        m_pMailValues->AddImage(&m_bmpGlobe, 3, toY, kMagenta, FALSE);
        m_pMailValues->AddText(m_strRecipientsText, kMailNameX, toY);
    } else {
        int x = 3;
        bool more = false;
        for (int number : mail->m_Addressees) {
            const CPlayer* p = DiplomacyPlayer(number);
            if (!p) continue;
            // Tested before drawing, so "..." is added only when a further recipient with a player
            // entry is really left out.
            if (x >= kRecipientFlagsEnd) {
                more = true;
                break;
            }
            if (CMaskedBitmap* flag = DiplomacyFlag(p)) m_pMailValues->AddImage(flag, x, toY + 1, kMagenta, FALSE);
            const CString name = p->GetName();
            const int nameWidth = GetTextWidth(name, nullptr);
            // The name starts 20 right of its flag. The first one has 410 - 23 = 387 pixels; x is
            // at most 389 here, so at least 1 pixel remains and the width never becomes 0 or
            // negative.
            const int room = kRecipientNamesEnd - (x + 20);
            m_pMailValues->AddTextBox(name, x + 20, toY, room);
            if (!m_strRecipientsText.IsEmpty()) m_strRecipientsText += L", ";
            // The kept text takes each name in full, even when the one drawn is cut, but it ends
            // with the last name drawn.
            m_strRecipientsText += name;
            if (nameWidth > room) {
                more = true;
                break;
            }
            // 20 for the flag and 9 as a gap: after a name 60 wide, the next flag stands at 3 + 60
            // + 29 = 92.
            x += nameWidth + 29;
        }
        if (more) m_pMailValues->AddText(L"...", kRecipientLineEnd + 2, toY);
    }
    // The pictures stand taller than a line: the date and subject keep to the
    // names' column so that none is drawn over.
    m_pMailValues->AddText(mail->GetTitle(), kMailNameX, top + 2 * lineHeight);
    m_pMailValues->AddText(mail->m_strSubject, kMailNameX, top + 3 * lineHeight);
    m_pMailValues->Invalidate();
    m_pMailWindow->SetMail(mail);
    // Set before the rows are drawn, so that this one loses its bold type. All rows are repainted
    // because the one selected before has to lose its background as well.
    mail->m_bRead = true;
    for (size_t i = 0; i < m_Rows.size(); ++i) DrawRow(i);
    ShowMailDetail(true);
}

// The mask keeps the index at 0 or 1: 0 is the own side's heading, 1 the other party's.
CString CCommunicationDialog::GetTradeHeading(int which) const { return m_strHeadings[which & 1]; }

void CCommunicationDialog::SelectTrade(CGameEvent_TradeAgreement* trade) {
    if (!trade) return;
    ShowMailDetail(false);
    m_pSelectedTrade = trade;
    // A reference on purpose, as the address of this agreement is handed to the trade window
    // below.
    CTradeAgreement& a = CurrentAgreement(*trade);
    const CPlayer* own = DiplomacyPlayer(m_nLocalPlayer);
    const int other = a.GetOtherPlayer(m_nLocalPlayer);
    const CPlayer* party = DiplomacyPlayer(other);
    m_strHeadings[0] = (own ? own->GetName() : CString()) + GetLanguageText(184, L" Offers:");
    // A party without a player entry is headed like the open market, which also keeps the null
    // pointer from being used for a name.
    m_strHeadings[1] = other <= 0 || !party ? GetLanguageText(185, L"From the Open Market:")
                                            : party->GetName() + GetLanguageText(184, L" Offers:");
    m_pTradeHeadings->ClearImages();
    m_pTradeHeadings->ClearTexts();
    if (CMaskedBitmap* flag = DiplomacyFlag(own)) m_pTradeHeadings->AddImage(flag, 30, 4, kMagenta, FALSE);
    m_pTradeHeadings->AddText(m_strHeadings[0], 53, 3);
    if (CMaskedBitmap* flag = other > 0 ? DiplomacyFlag(party) : nullptr)
        m_pTradeHeadings->AddImage(flag, 305, 4, kMagenta, FALSE);
    m_pTradeHeadings->AddText(m_strHeadings[1], 328, 3);
    m_pTradeHeadings->Invalidate();
    trade->m_bRead = true;
    for (size_t i = 0; i < m_Rows.size(); ++i) DrawRow(i);
    // Works from m_pSelectedTrade, which therefore has to be set beforehand.
    BuildStatusArea();
    m_pTradeWindow->SetTradeAgreement(&a);
    ShowTradeDetail(true);
}

CString CCommunicationDialog::GetTradeStatusText() const {
    CString text;
    if (m_pTradeStatus) m_pTradeStatus->GetWindowText(text);
    return text;
}

// Null when the selected agreement's state offers no such button.
CBCButton* CCommunicationDialog::FindActionButton(UINT id) const {
    for (const auto& b : m_ActionButtons)
        if (b->GetDlgCtrlID() == static_cast<int>(id)) return b.get();
    return nullptr;
}

// Makes the status line and the buttons afresh from the agreement's state and the player's side.
// While an offer waits, the receiver gets Accept and Decline and the proposer Cancel Offer; an
// active agreement gives both sides End Agreement, and any other state no button. Without a
// selection the old buttons are still removed.
void CCommunicationDialog::BuildStatusArea() {
    m_ActionButtons.clear();
    if (!m_pSelectedTrade || !m_pActionArea) return;
    const CTradeAgreement& a = CurrentAgreement(*m_pSelectedTrade);
    const bool proposer = a.m_nAuthor == m_nLocalPlayer;
    m_pTradeStatus->SetWindowText(CommTradeStatusLine(a.m_nState, proposer));
    m_pTradeStatus->Invalidate();
    CRect area;
    m_pActionArea->GetClientRect(&area);
    const int width = area.Width();
    auto action = [&](UINT id, int textId, const wchar_t* text, int x, int w, CMaskedBitmap* face) {
        CBCButton* b = MakeButton(m_ActionButtons, m_pActionArea, GetLanguageText(textId, text), id,
                                  CRect(x, 3, x + w, 29), RGB(240, 240, 240));
        b->AddImage(face, 0, 0, kCommWhite, FALSE);
        b->m_nAlignment = 6;
    };
    // Positions count back from the right edge: Accept starts at width - 150, Decline at width -
    // 70, and the single buttons below at width - 110.
    if (a.m_nState == CTradeAgreement::enumWaiting && !proposer) {
        action(kAccept, 197, L"Accept", width - 340 + 190, 71, &m_bmpWhite70);
        action(kDecline, 198, L"Decline", width - 340 + 270, 71, &m_bmpWhite70);
    }
    if (a.m_nState == CTradeAgreement::enumActive)
        action(kEndAgreement, 199, L"End Agreement", width - 290 + 180, 101, &m_bmpWhite100);
    if (a.m_nState == CTradeAgreement::enumWaiting && proposer)
        action(kCancelOffer, 200, L"Cancel Offer", width - 290 + 180, 101, &m_bmpWhite100);
}

// Turns the button into a response code and sends it with the agreement's name. The agreement
// itself is not changed here, and nothing is sent without an own player, a message manager or a
// name.
void CCommunicationDialog::OnTradeAction(UINT id) {
    if (!m_pSelectedTrade) return;
    const CTradeAgreement& a = CurrentAgreement(*m_pSelectedTrade);
    const CPlayer* own = DiplomacyPlayer(m_nLocalPlayer);
    CMessageManager* manager = GetMessageManager();
    if (!own || !manager || a.m_strName.IsEmpty()) return;
    int code = 0;
    switch (id) {
        case kAccept:
            code = CTradeAgreement::enumAccept;
            // Stays until BuildStatusArea writes the line again, normally when
            // OnTradeAgreementChanged reports this agreement.
            m_pTradeStatus->SetWindowText(GetLanguageText(183, L"Status: Processing"));
            m_pTradeStatus->Invalidate();
            break;
        case kDecline: code = CTradeAgreement::enumDecline; break;
        case kEndAgreement: code = CTradeAgreement::enumEnd; break;
        case kCancelOffer: code = CTradeAgreement::enumWithdraw; break;
        default: return;
    }
    // A copy, so the name holds even if the agreement behind the reference changes during the
    // call.
    const CString agreementId = a.m_strName;
    manager->SendTradeAgreementResponseToServer(own->m_iMessageTargetId, code, agreementId);
}

void CCommunicationDialog::OnReply(bool all) {
    CGameEvent_IMail* mail = m_pSelectedMail;
    if (!mail) return;
    CSendMailDialog dialog(this);
    m_LastReplyRecipients = CIntList();
    // Everyone concerned except the player: for player 2, a mail from 1 to 2 and 3 is answered to
    // 1 and 3.
    if (all) {
        for (int party : {static_cast<int>(mail->m_nSender)})
            if (party != m_nLocalPlayer) dialog.AddRecipient(party);
        for (int party : mail->m_Addressees)
            if (party != m_nLocalPlayer) dialog.AddRecipient(party);
    } else if (mail->m_nSender == m_nLocalPlayer && !mail->m_Addressees.empty()) {
        // A plain reply to one's own mail goes to its first recipient, since replying to the
        // sender would address the player himself.
        dialog.AddRecipient(mail->m_Addressees.front());
    } else {
        dialog.AddRecipient(mail->m_nSender);
    }
    // Taken before the dialog runs, so it holds the recipients suggested and not later changes by
    // the user.
    m_LastReplyRecipients = dialog.GetRecipients();
    dialog.SetSubject(GetLanguageText(182, L"Re: ") + mail->m_strSubject);
    dialog.m_pMailAnswered = mail;
    if (const CTradeAgreement* agreement = mail->GetAgreement()) {
        // The reply gets its own copy, so that editing it leaves the agreement in the answered
        // mail as it was.
        auto copy = std::make_unique<CTradeAgreement>();
        copy->CopyFrom(*agreement);
        dialog.SetAgreement(std::move(copy));
        dialog.m_bAttachAtStart = true;
    }
    dialog.DoModal();
    // The answered mail's picture depends on m_bReplied, so the inbox is drawn again at the same
    // scroll position.
    if (m_nView == enumInbox) FillList(true);
}

// The counters change whichever view is open, but the list is refilled only when it shows the
// inbox. The selection is kept, so its row is highlighted again.
void CCommunicationDialog::OnMailArrived() {
    UpdateCounters();
    if (m_nView == enumInbox) FillList(true);
}

void CCommunicationDialog::OnMailSent() {
    if (m_nView == enumSentMail) FillList(true);
}

void CCommunicationDialog::OnMailChanged(CGameEvent_IMail* mail) {
    if (m_nView > enumSentMail) return;
    for (const SRow& row : m_Rows)
        if (row.m_pEvent == mail) {
            // FillList empties m_Rows, the very list being walked, so the loop must end here.
            FillList(true);
            return;
        }
}

// Matches by agreement name, since several events can carry the same agreement. Matching rows are
// repainted in place rather than refilled, so no row joins or leaves the view here. A proposal
// shown in the mail window is brought up to date as well.
void CCommunicationDialog::OnTradeAgreementChanged(const CString& agreementId) {
    UpdateCounters();
    if (m_pSelectedTrade && m_pSelectedTrade->GetAgreement().m_strName == agreementId) BuildStatusArea();
    for (size_t i = 0; i < m_Rows.size(); ++i)
        if (auto* trade = dynamic_cast<CGameEvent_TradeAgreement*>(m_Rows[i].m_pEvent);
            trade && trade->GetAgreement().m_strName == agreementId)
            DrawRow(i);
    CProposalWnd& proposal = m_pMailWindow->GetProposalWnd();
    if (CTradeAgreement* shown = proposal.GetAgreement(); shown && shown->m_strName == agreementId)
        proposal.ShowAgreement(shown);
}

bool CCommunicationDialog::SendMailWithAgreement(int recipient, const CString& subject,
                                                 std::unique_ptr<CTradeAgreement> agreement) {
    // Ownership of the agreement passes on with the call. s_pOpen is null when no such dialog is
    // open.
    return RunSendMailWithAgreement(s_pOpen, recipient, subject, std::move(agreement));
}

BOOL CCommunicationDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    for (int v = 0; v < 6; ++v)
        if (id == kViewCommands[v]) {
            SetView(v);
            return TRUE;
        }
    // kLastRow itself is included; SelectRow still checks the id against the rows that exist.
    if (id >= kFirstRow && id <= kLastRow) {
        SelectRow(id);
        return TRUE;
    }
    switch (id) {
        case kReply: OnReply(false); return TRUE;
        case kReplyAll: OnReply(true); return TRUE;
        case kNewMessage: {
            CSendMailDialog dialog(this);
            dialog.DoModal();
            return TRUE;
        }
        case kNewTrade: GetDiplomacyDialogs().OpenNewTradeAgreement(this); return TRUE;
        case kEditGroups: {
            CChatGroupDialog dialog(nullptr);
            dialog.DoModal();
            return TRUE;
        }
        case kAccept: case kDecline: case kEndAgreement: case kCancelOffer: OnTradeAction(id); return TRUE;
        // Both are called because either mail list may have changed. Each refills only its own
        // view, so the list is built once at most, and the counters are updated in any case.
        case kMailViewsRefreshCommand:
            OnMailArrived();
            OnMailSent();
            return TRUE;
        default: break;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}
