// CCommunicationDialog ("Messages"): the player's mail and trade agreements
// in six views (received and sent mail, incoming and sent offers, active and
// finished agreements) as rows; a selected row shows its mail or agreement
// below with what can be done with it. It only reads the player world's
// lists, marks entries read or viewed and sends trade responses. While open
// it is the open communication dialog: new mail and changed agreements
// refresh it.
#pragma once

#include <memory>
#include <vector>

#include "app/DiplomacyWindows.h"
#include "core/IntList.h"
#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CGameEvent_IMail;
class CGameEvent_TradeAgreement;
class CInternalMailWindow;
class CTradeAgreement;
class CTradeWindow;
class CWorldDescPlayer;
class INationalGameEvent;

class CCommunicationDialog : public CCustomDialog, public ITradeAgreementView {
public:
    enum EView { enumInbox = 0, enumSentMail, enumIncoming, enumSentOffers, enumActive, enumFinished };
    static constexpr UINT kViewCommands[6] = {2001, 2002, 8634, 8635, 2003, 8556};
    static constexpr UINT kFirstRow = 10000, kLastRow = 20000;
    static constexpr UINT kReply = 2005, kReplyAll = 2006, kNewMessage = 8208, kNewTrade = 8772, kEditGroups = 8125;
    static constexpr UINT kAccept = 8103, kDecline = 2013, kEndAgreement = 2016, kCancelOffer = 2017;
    static constexpr COLORREF kSelected = RGB(220, 220, 220);

    CCommunicationDialog(int firstView, CWnd* parent = nullptr);
    ~CCommunicationDialog() override;
    BOOL OnInitDialog() override;
    CGameEvent_IMail* m_pMailToOpen = nullptr;

    void SetView(int view);
    int GetView() const { return m_nView; }
    void SelectRow(UINT id);
    void SelectMail(CGameEvent_IMail* mail);
    void SelectTrade(CGameEvent_TradeAgreement* trade);
    void UpdateCounters();
    void OnReply(bool all);
    void OnTradeAction(UINT id);

    // Refreshes through the open dialog.
    void OnMailArrived();
    void OnMailSent();
    void OnMailChanged(CGameEvent_IMail* mail);
    void OnTradeAgreementChanged(const CString& agreementId) override;
    static CCommunicationDialog* GetOpen() { return s_pOpen; }
    // The send-mail dialog with one recipient and the agreement attached; true when sent.
    static bool SendMailWithAgreement(int recipient, const CString& subject, std::unique_ptr<CTradeAgreement> agreement);

    // What is shown, for its readers.
    struct SRow {
        INationalGameEvent* m_pEvent = nullptr;
        bool m_bBold = false;
        CString m_strFirstColumn;  // the name, "Everyone" or "Open Market"
        int m_nFlags = 0;          // flags drawn in the first column
        bool m_bGlobe = false;
        CString m_strStatus;
    };
    const std::vector<SRow>& GetRows() const { return m_Rows; }
    CBCButton* GetRowButton(size_t i) const { return i < m_RowButtons.size() ? m_RowButtons[i].get() : nullptr; }
    CBCButton* GetViewButton(int view) const { return m_pViewButtons[view]; }
    CBCButton* FindActionButton(UINT id) const;
    CString GetTradeStatusText() const;
    CString GetRecipientsText() const { return m_strRecipientsText; }
    // The mail detail's values: flags as images, names and texts as text pieces.
    CBCButton* GetMailValues() const { return m_pMailValues; }
    CInternalMailWindow& GetMailWindow() { return *m_pMailWindow; }
    CBCButton* GetReplyButton(bool all) const { return all ? m_pReplyAll : m_pReply; }
    CGameEvent_IMail* GetSelectedMail() const { return m_pSelectedMail; }
    CGameEvent_TradeAgreement* GetSelectedTrade() const { return m_pSelectedTrade; }
    CString GetTradeHeading(int which) const;
    // The recipients and agreement the last Reply or Reply All opened with (tests).
    CIntList m_LastReplyRecipients;

    // ITradeAgreementView
    CString GetShownAgreementId() const override { return CString(); }
    void RefreshShownAgreement() override {}

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CWorldDescPlayer* World() const;
    // The world's record of the offer, which answers and turns keep up to
    // date; the event keeps the offer as it was sent.
    CTradeAgreement& CurrentAgreement(CGameEvent_TradeAgreement& trade) const;
    std::vector<INationalGameEvent*> EventsOfView(int view) const;
    void FillList(bool keepScroll);
    void DrawRow(size_t i);
    void BuildStatusArea();
    void ShowMailDetail(bool show);
    void ShowTradeDetail(bool show);
    CBCButton* MakeButton(std::vector<std::unique_ptr<CBCButton>>& list, CWnd* parent, const CString& text, UINT id,
                          const CRect& rect, COLORREF background);

    static CCommunicationDialog* s_pOpen;
    int m_nView;
    int m_nLocalPlayer = 0;
    CGameEvent_IMail* m_pSelectedMail = nullptr;
    CGameEvent_TradeAgreement* m_pSelectedTrade = nullptr;
    CString m_strRecipientsText;
    std::vector<SRow> m_Rows;
    std::vector<std::unique_ptr<CBCButton>> m_RowButtons, m_ActionButtons, m_Fixed;
    CBCButton* m_pViewButtons[6] = {};
    CBCButton* m_pTitles[3] = {};
    CBCButton* m_pMailHeader = nullptr;
    CBCButton* m_pMailValues = nullptr;
    CBCButton* m_pReply = nullptr;
    CBCButton* m_pReplyAll = nullptr;
    CBCButton* m_pTradeStatus = nullptr;
    CBCButton* m_pTradeHeadings = nullptr;
    CGeneralWindow m_wndLeft, m_wndRight;
    std::unique_ptr<CGeneralWindow> m_pList;
    std::unique_ptr<CInternalMailWindow> m_pMailWindow;
    std::unique_ptr<CTradeWindow> m_pTradeWindow;
    CGeneralSubWindow* m_pActionArea = nullptr;
    std::unique_ptr<CGeneralWindow> m_pActionHost;
    CMaskedBitmap m_bmpWhite70, m_bmpWhite100, m_bmpGreen, m_bmpYellow, m_bmpRed, m_bmpMessage, m_bmpReply, m_bmpGlobe;
    CString m_strHeadings[2];
};
