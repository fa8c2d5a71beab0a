// CSendMailDialog: writing an internal mail: recipients (players, a chat
// group's members or everyone), subject, body, and optionally a trade
// proposal that travels with the mail. Send builds a mail event and sends it.
// Opened empty, as a reply, or with an agreement attached (a counter-offer).
// While it exists it is the open send-mail dialog, so that a change to the
// agreement it shows lays its proposal window out again.
#pragma once

#include <memory>

#include "app/DiplomacyWindows.h"
#include "core/IntList.h"
#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEdit;
class CGameEvent_IMail;
class CInternalMailWindow;
class CTradeAgreement;
struct CFlagPopup2_MultiSelectItem;

class CSendMailDialog : public CCustomDialog, public ITradeAgreementView {
public:
    static constexpr UINT kTo = 2007, kToggleAttachment = 2009, kSubject = 1000, kBody = 1300;

    explicit CSendMailDialog(CWnd* parent = nullptr);
    ~CSendMailDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Before DoModal.
    void AddRecipient(int player);  // 0: everyone
    void SetSubject(const CString& subject) { m_strSubject = subject; }
    // The dialog takes the agreement over.
    void SetAgreement(std::unique_ptr<CTradeAgreement> agreement);
    CGameEvent_IMail* m_pMailAnswered = nullptr;
    bool m_bAttachAtStart = false;

    void SetAttachment(bool on);
    bool IsAttached() const;
    // The picked rows of the recipient popup.
    void ApplyPickedRecipients(const std::vector<const CFlagPopup2_MultiSelectItem*>& picked);
    void OnChooseRecipients();
    void DrawRecipientsLine();

    // What is shown, for its readers.
    const CIntList& GetRecipients() const { return m_Recipients; }
    CTradeAgreement* GetAgreement() const { return m_pAgreement.get(); }
    CInternalMailWindow& GetMailWindow() { return *m_pMailWindow; }
    CBCButton& GetToButton() { return m_btnTo; }
    CBCButton& GetSendButton() { return m_btnSend; }
    CEdit* GetSubjectEdit() const { return m_pSubject.get(); }
    // The mail sent by the last Send (null: none yet); stays the world's.
    CGameEvent_IMail* GetSentMail() const { return m_pSent; }
    // The open send-mail dialog, or null.
    static CSendMailDialog* GetOpen() { return s_pOpen; }

    // ITradeAgreementView
    CString GetShownAgreementId() const override;
    void RefreshShownAgreement() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static CSendMailDialog* s_pOpen;
    CIntList m_Recipients;
    CString m_strSubject;
    std::unique_ptr<CTradeAgreement> m_pAgreement;
    CGameEvent_IMail* m_pSent = nullptr;
    CGeneralWindow m_wndContent;
    std::unique_ptr<CGeneralWindow> m_pHeader;
    CBCButton m_btnTo, m_lblSubject, m_btnSend, m_btnCancel;
    CMaskedBitmap m_bmpGlobe;
    std::unique_ptr<CEdit> m_pSubject;
    std::unique_ptr<CInternalMailWindow> m_pMailWindow;
};

// Opens the send-mail dialog modally with one recipient, the subject and the
// agreement attached; true when the mail went.
bool RunSendMailWithAgreement(CWnd* parent, int recipient, const CString& subject,
                              std::unique_ptr<CTradeAgreement> agreement);
